// fileio.h - the administration tool's readers and writers of its small text files:
// version-data (.kvd) and documentation-data (.dvd) files, the medium's banner.cfg,
// and the library configuration files (.kvl).
#ifndef VX_ADMIN_FILEIO_H
#define VX_ADMIN_FILEIO_H

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <list>
#include <optional>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <vector>


class SubsLibrary;

// ---- Version-data and documentation-data records ----------------------------------

// Key numbers; they also order the sorted list.  5 is not used, 0 is an unknown key.
enum KvdKeyNumber : int {
    KVD_UNKNOWN = 0,
    KVD_PLT = 1,
    KVD_DES = 2,
    KVD_DIR = 3,
    KVD_LNK = 4,
    KVD_LVF = 6,
    KVD_LVL = 7,
    KVD_CMD = 8,
    KVD_DMP = 9,
    KVD_DVO = 10,
    KVD_DVR = 11,
    KVD_UVO = 12,
    KVD_UVR = 13,
    KVD_MOD = 14,
    KVD_MPC = 15,
    KVD_MNU = 16,
};

struct KvdRecord {
    int line = 0;                    // line number in its file, from 1
    int key = KVD_UNKNOWN;           // key number
    std::vector<std::string> values; // 1 to 4 values
    std::string file;                // path of the file it was read from

    // The i-th value, empty past the last one.
    const std::string &value(std::size_t i) const;
};

// A sorted list of records: by key number, then by the key's own rule; of two equal
// records only the latest is kept.
using KvdList = std::list<KvdRecord>;

// The process-wide lists of version-data and documentation-data records.
extern KvdList kvd_db;
extern KvdList dvd_db;

// Key number of a key text (ignoring case), KVD_UNKNOWN for any other text.
int kvd_key_number(const std::string &key);

// The record as text: the key and each value after one blank ("UNKNOWN" as key text
// for an unknown key).
std::string kvd_data_to_string(const KvdRecord &record);

// Inserts one record at its sorted place (values beyond the fourth are dropped).  1 when
// added, 0 when it replaced an equal record or was dropped as a duplicate.  Reports
// each step at level 2.
int insert_kvd_data(KvdList &list, const std::string &path, int line, const std::string &key,
                    const std::vector<std::string> &values);

// Reads every record line of a .kvd or .dvd file into list; the number added.  A file
// that cannot be opened adds nothing.  A record is refused, with a message that names the
// file and the line, when a value holds a control character (a NUL included), when a
// path it names below the library's root is absolute or has an empty, "." or ".."
// component, or when a directory, link or file it makes would take one of the tool's own
// names (subs_own_names).
int file_read_kvd(KvdList &list, const std::string &path);
// The same, from an open stream; path names it in the records.
int file_read_kvd_stream(KvdList &list, std::istream &in, const std::string &path);

// The number of records the readers refused since the program started; a step that
// compares it before and after its reads knows whether one of its records was refused.
std::size_t kvd_refused_count();

// Lists the records at level 2, only when tarn_error_level is above 1.
void file_dump_kvd(const KvdList &list);

void file_free_kvd_db(KvdList &list);

// Empties kvd_db and reads into it the newest of each family of "<install name>*.kvd"
// in root/data.  The files read, in the order read.  announce, when given, is a format
// with one "%s" shown at level 1 with each file before it is read.
std::vector<std::string> file_read_platform_kvd(const std::string &root,
                                                const std::string &install_name,
                                                const char *announce = nullptr);
// Files an install has unpacked but not yet put in place in root/data (name -> path of
// the staged file): until it is called again with none, the two readers here take them
// as files of root/data.
void file_set_staged_data(const std::map<std::string, std::string> *staged);
// Whether a file of the last of the two readings here could not be read for a system
// error (it was said so).
bool file_records_unreadable();
// Empties dvd_db and reads into it the newest of each family of "*.dvd" in root/data.
std::vector<std::string> file_read_all_dvd(const std::string &root, const char *announce = nullptr);

// ---- Banner of a medium ------------------------------------------------------------

// Fields of banner.cfg; an empty text stands for a field the banner does not give.
struct BannerRecord {
    std::string vendor;
    std::string product_id;
    std::string title;
    std::string image;
    std::string config_file;
};

// The banner of the medium being installed from: none until a read, and again after
// install_free_banner.
extern std::optional<BannerRecord> banner;
// Set by the last banner read: its vendor is the own vendor (ignoring case).
extern int own_vendor_media;
// The vendor name of the media this tool's own vendor makes.
extern const char *const tarn_own_vendor;

// Starts an empty banner and reads banner.cfg of the medium into it (under any of its
// CD names).  1 when a banner file was read, else 0.
int install_read_banner(const std::string &medium_path);
// The same, from an open stream.
void install_read_banner_stream(std::istream &in);
void install_free_banner();

// ---- Library configuration files (.kvl) ----------------------------------------------

struct KvlModelRecord {
    int found = 0; // set by the library's cross check
    std::string name;
    std::string version;
    std::string file;
};

struct KvlExeRecord {
    std::string name;
    std::string version;
    std::string file;
};

// Models named by %MOD lines, sorted by name in byte order, unique (the first wins).
extern std::vector<KvlModelRecord> kvl_database;
// Programs named by %EXE and %MPC lines, unique by name ignoring case (the first wins).
extern std::vector<KvlExeRecord> kvl_exe_db;

// What the session library would refuse in the configuration files read since the
// tables were last emptied, one message each in its words and with its line, judged by
// the session library's own record rules (subs_kvl): every %MOD or %PLT record it
// refuses, a %PLT line for another platform, a line longer than the shared line cap (the
// rest of that file is not read), a read error; and something that is not a regular file
// in place of a configuration file.
extern std::vector<std::string> kvl_problems;

// Empties both configuration tables and kvl_problems.
void file_empty_kvl_tables();

// Reads the records of one configuration file, held whole in text, into the tables, with
// the session library's record rules (its tokenizer: keys in exact case, a key needs no
// blank after it, a backslash at a line's end continues the record, at most 10 words of
// at most 99 characters), and judges each %MOD and %PLT record by the session library's
// rules for that platform into kvl_problems.  A %PLT line naming another platform than
// platform warns "Platform mismatch in file: %s" with path.  The position just after the
// first %PLT line, or none.
std::optional<std::size_t> file_read_kvl(const std::string &text, const std::string &path,
                                         const std::string &platform);

// The same from the file at path, read line by line under the shared line cap, so that
// the file's size costs no memory.  1 when the file was read (perhaps only up to a line
// that is too long, which kvl_problems then names); 0 with errno set when it is not a
// regular file (also added to kvl_problems) or cannot be opened.
int file_read_kvl_file(const std::string &path, const std::string &platform);

// While an object of this class lives, configuration files inside the library are read
// through its door (file_read_kvl_file, KvlOldFile::open), relative to its open root, so
// that a link can never lead the reader out; a file outside the library is the user's
// own and is opened by its path.
class KvlLibraryScope {
public:
    explicit KvlLibraryScope(const SubsLibrary &library);
    ~KvlLibraryScope();
    KvlLibraryScope(const KvlLibraryScope &) = delete;
    KvlLibraryScope &operator=(const KvlLibraryScope &) = delete;

private:
    const SubsLibrary *saved_;
};

// Whether KvlWriter can replace the configuration file at path: an existing one must be
// a regular file the user may write, and the directory holding it (where it points, for
// a link) must take the temporary file that replaces it.  When not, reason (when given)
// receives why, as the system said it.
bool kvl_file_writable(const std::string &path, std::string *reason = nullptr);

// When path is a symbolic link that leads out of the library at root (followed as the
// system follows it, through the links below the root), the link's content; else none.
// Anyone who may write the library's data directory could plant such a link, and the
// writer would then replace a file anywhere the administrator may write.
std::optional<std::string> kvl_link_outside(const std::string &path, const std::string &root);

enum class KvlRecordKey { MPC, EXE, MOD };

// A configuration file's old text as the writers carry it into the new file, read line by
// line under the shared line cap, so that the file's size costs no memory and a line the
// session library would stop at is never cut or dropped.
class KvlOldFile {
public:
    KvlOldFile() = default;
    KvlOldFile(const KvlOldFile &) = delete;
    KvlOldFile &operator=(const KvlOldFile &) = delete;
    ~KvlOldFile();

    // Opens the file at path (not following a final FIFO or device).  False with errno set
    // when it cannot be opened as a regular file: ENOENT when there is none.
    bool open(const std::string &path);
    // The text given instead of a file.
    void open_text(const std::string &text);

    // Calls visit(line, ended) for each line from the first: the line without its "\n", and
    // whether it had one (only the last may lack it); visit answers false to stop.  True
    // when the text was read to its end or to where visit stopped; false at a line longer
    // than the shared line cap or a read error, which problem() then names.
    bool each_line(const std::function<bool(std::string &line, bool ended)> &visit);

    // "line N is longer than 1048576 characters" or "read error after line N"; empty while
    // every read went to its end.
    const std::string &problem() const { return problem_; }
    // Whether the last read stopped at a line over the cap.
    bool too_long() const { return too_long_; }

private:
    FILE *in_ = nullptr;
    bool too_long_ = false;
    std::string text_;         // the text of open_text, which in_ reads
    bool text_unread_ = false; // open_text could not make its stream
    std::string problem_;
};

// Why the configuration file at path cannot be carried over into a new one (see
// KvlOldFile::problem), or none when it can or is not there.
std::optional<std::string> kvl_carry_over_problem(const std::string &path);

// Records of a configuration text by name and version, both ignoring case: programs
// (%EXE or %MPC lines) and models (%MOD lines).
enum class KvlRecordKind { Program, Model };
class KvlRecordSet {
public:
    void add(KvlRecordKind kind, const std::string &name, const std::string &version);
    bool contains(KvlRecordKind kind, const std::string &name, const std::string &version) const;

private:
    static std::string key(KvlRecordKind kind, const std::string &name, const std::string &version);
    std::set<std::string> keys_;
};

// Which of the records in wanted a line of the old text, not commented out, holds: the key
// in exact case, then name and version (the lines kvl_has_record finds).  found holds no
// more than wanted, whatever the size of the text.  False when the text could not be read
// to its end (old.problem() says why).
bool kvl_find_records(KvlOldFile &old, const KvlRecordSet &wanted, KvlRecordSet &found);

// A model version whose %MOD lines a purge comments out.
struct KvlPurgedVersion {
    std::string model;
    std::string version;
};

// Writes the new text of a configuration file: the tool's header and lines, then the
// old text.  The file is replaced only by commit, through a temporary file beside it
// and a rename, so a failure leaves the old file as it was.  A file reached through a
// symbolic link is updated where the link points, as long as that lies in the library.
// A file below the library is written through its door; one the user chose elsewhere by
// its path.
class SubsLibraryReplace;
class KvlOutsideFile;

class KvlWriter {
public:
    KvlWriter();
    ~KvlWriter();
    KvlWriter(const KvlWriter &) = delete;
    KvlWriter &operator=(const KvlWriter &) = delete;

    // Creates the temporary file for path.  False (errno set) when it cannot be made, when
    // the file exists and the user may not write it, when something other than a regular
    // file is in its place (EISDIR, EINVAL), or (EXDEV) when path is a link that leads out
    // of the library at root.
    bool open(const std::string &path, const std::string &root);
    // Opens the new file of the configuration file relative (below the library's root)
    // through the library's door, to be kept in a stage by commit_as.  False with errno
    // set (EXDEV: a link on the way leads out of the library).
    bool open_in(const SubsLibrary &library, const std::string &relative);

    // "%PLT <platform>", then the install or purge comment with the time of start.
    void install_header(const std::string &platform, std::time_t start);
    void purge_header(const std::string &platform, std::time_t start);
    // "%MPC", "%EXE" or "%MOD" with name and version.
    void record(KvlRecordKey key, const std::string &name, const std::string &version);
    // The note that a purge removed a model version.
    void purge_note(const std::string &model, const std::string &version);

    // Appends the old text without its first %PLT line (the new header replaces it; all of
    // it when it has none), with the %MOD lines of the purged versions commented out
    // (kvl_comment_out_model), line by line, and puts the new file in place.  False (errno
    // set) when any step failed; when the old text could not be read to its end
    // (old.problem() says why; errno EFBIG for a line over the cap, else EIO) the old file
    // stays as it was.
    bool commit(KvlOldFile &old, const std::vector<KvlPurgedVersion> &purged = {});
    // Writes the same new text to out instead (a file a transaction stages); false when the
    // old text could not be read to its end (errno EFBIG or EIO) or a write failed.
    bool write(FILE *out, KvlOldFile &old, const std::vector<KvlPurgedVersion> &purged = {}) const;
    // The same with an old text held whole.
    bool commit(const std::string &old_text);
    // commit after open_in: the new file is kept under as (relative to the root, in a
    // stage) for a later rename over the configuration file.
    bool commit_as(KvlOldFile &old, const std::string &as);

private:
    bool finish(KvlOldFile &old, const std::vector<KvlPurgedVersion> &purged, const std::string *as);

    std::unique_ptr<SubsLibrary> library_;  // the door open() opened; it outlives door_file_
    std::unique_ptr<SubsLibraryReplace> door_file_;
    std::unique_ptr<KvlOutsideFile> outside_file_;
    bool through_door_ = false;
    std::string text_;
};

// Whether a line of the configuration text, not commented out, holds one of the keys
// (exact case) followed by name and version (both ignoring case).
bool kvl_has_record(const std::string &text, std::initializer_list<const char *> keys,
                    const std::string &name, const std::string &version);

// Comments out, in a configuration text, every line whose first three words are %MOD
// (ignoring case), model (ignoring case) and version (exact): its "%" becomes "#".
// The number of lines changed.
int kvl_comment_out_model(std::string &text, const std::string &model, const std::string &version);
// The same for one line (with or without its "\n"): whether it was changed.
bool kvl_comment_out_line(std::string &line, const std::string &model, const std::string &version);

#endif
