// fileio.cpp - the tool's version-data, documentation-data, banner and configuration
// files.
//
// Owns the record lists kvd_db and dvd_db, the banner record and the configuration
// tables kvl_database and kvl_exe_db.  Offers their readers, the sorted insertion with
// its duplicate rules, and the writer of configuration files.  It never acts on a
// record (links, directories and installs are the install steps' work) and never
// rewrites a configuration file in place: the new text goes to a temporary file that
// is renamed over the old one.  Files are opened only through the shared safe open (a
// FIFO is never waited on) and read in lines of bounded length.

#include "fileio.h"

#include "subs_library.h"

#include "journal.h"
#include "messages.h"
#include "subs_kvl.h"
#include "subs_lines.h"
#include "subs_library.h"
#include "subs_open.h"
#include "subs_own_names.h"
#include "subs_quote.h"
#include "subs_replace.h"
#include "subs_records.h"
#include "subs_rooted.h"
#include "tarntoc_files.h"
#include "utilities.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VX_ADMIN_OWN_VENDOR
#define VX_ADMIN_OWN_VENDOR "Kelvane"
#endif

KvdList kvd_db;
KvdList dvd_db;
std::optional<BannerRecord> banner;
int own_vendor_media = 0;
const char *const tarn_own_vendor = VX_ADMIN_OWN_VENDOR;
std::vector<KvlModelRecord> kvl_database;
std::vector<KvlExeRecord> kvl_exe_db;
std::vector<std::string> kvl_problems;

namespace {

// How records of one key are ordered among themselves.
enum class KvdOrder {
    FirstValueBytes,   // by the first value, byte order
    FirstValueNoCase,  // by the first value, ignoring case
    SecondValueBytes,  // by the second value (the link path), byte order
    AfterExisting,     // always after the records already listed (file order)
    BeforeExisting,    // always before the records already listed
};

struct KvdKey {
    const char *text;
    int number;
    KvdOrder order;
    // Of two equal records, the one whose value at this index is greater in byte order
    // is kept (the older one on a tie); -1: the record read first is kept.
    int latest_value;
};

constexpr KvdKey kvd_keys[] = {
    {"%PLT", KVD_PLT, KvdOrder::FirstValueNoCase, -1},
    {"%DES", KVD_DES, KvdOrder::FirstValueNoCase, -1},
    {"%DIR", KVD_DIR, KvdOrder::FirstValueBytes, -1},
    {"%LNK", KVD_LNK, KvdOrder::SecondValueBytes, -1},
    {"%LVF", KVD_LVF, KvdOrder::FirstValueBytes, -1},
    {"%LVL", KVD_LVL, KvdOrder::SecondValueBytes, 0},
    {"%CMD", KVD_CMD, KvdOrder::SecondValueBytes, -1},
    {"%DMP", KVD_DMP, KvdOrder::FirstValueNoCase, -1},
    {"%DVO", KVD_DVO, KvdOrder::SecondValueBytes, 0},
    {"%DVR", KVD_DVR, KvdOrder::SecondValueBytes, 0},
    {"%UVO", KVD_UVO, KvdOrder::FirstValueBytes, 2},
    {"%UVR", KVD_UVR, KvdOrder::FirstValueBytes, 2},
    {"%MOD", KVD_MOD, KvdOrder::FirstValueBytes, 1},
    {"%MPC", KVD_MPC, KvdOrder::FirstValueBytes, 2},
    {"%MNU", KVD_MNU, KvdOrder::AfterExisting, -1},
};
constexpr KvdKey unknown_key = {"UNKNOWN", KVD_UNKNOWN, KvdOrder::BeforeExisting, -1};

constexpr bool keys_in_number_order()
{
    for (std::size_t i = 1; i < std::size(kvd_keys); ++i)
        if (kvd_keys[i - 1].number >= kvd_keys[i].number)
            return false;
    return true;
}
static_assert(std::size(kvd_keys) == 15 && keys_in_number_order(),
              "the key table lists the fifteen keys in the order of their numbers");

const KvdKey &kvd_key(int number)
{
    for (const KvdKey &key : kvd_keys)
        if (key.number == number)
            return key;
    return unknown_key;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Where new sorts against listed: < 0 before it, 0 equal (a duplicate), > 0 after it.
int kvd_compare(const KvdRecord &added, const KvdRecord &listed)
{
    if (added.key != listed.key)
        return added.key < listed.key ? -1 : 1;
    switch (kvd_key(added.key).order) {
    case KvdOrder::FirstValueBytes:
        return sign(added.value(0).compare(listed.value(0)));
    case KvdOrder::FirstValueNoCase:
        return sign(_stricmp(added.value(0).c_str(), listed.value(0).c_str()));
    case KvdOrder::SecondValueBytes:
        return sign(added.value(1).compare(listed.value(1)));
    case KvdOrder::AfterExisting:
        return 1;
    case KvdOrder::BeforeExisting:
        break;
    }
    return -1;
}

// Of two equal records, whether the one added replaces the one listed.
bool kvd_replaces(const KvdRecord &added, const KvdRecord &listed)
{
    int index = kvd_key(added.key).latest_value;
    return index >= 0 && added.value(index).compare(listed.value(index)) > 0;
}

// fgets with an 80-byte buffer: up to 79 characters, or through the line end.
bool read_banner_chunk(std::istream &in, std::string &chunk)
{
    chunk.clear();
    char c;
    while (chunk.size() < 79 && in.get(c)) {
        chunk += c;
        if (c == '\n')
            break;
    }
    return !chunk.empty();
}

struct BannerKey {
    const char *text;
    std::string BannerRecord::*field;
};

constexpr BannerKey banner_keys[] = {
    {"%VND", &BannerRecord::vendor},   {"%PID", &BannerRecord::product_id},
    {"%TTL", &BannerRecord::title},    {"%IMG", &BannerRecord::image},
    {"%CFG", &BannerRecord::config_file},
};

constexpr std::size_t banner_title_length = 40;

void read_banner_line(const std::string &line)
{
    std::vector<std::string> words = util_split_words(line, util_white_space);
    if (words.size() < 2) {
        std::string shown = line.substr(0, line.find_first_of("\r\n"));
        tarn_messagef(1, "Ignoring illegal banner file syntax: \"%s\"\n", subs_quote(shown).c_str());
        return;
    }
    const BannerKey *key = std::find_if(std::begin(banner_keys), std::end(banner_keys),
                                        [&](const BannerKey &k) {
                                            return _stricmp(k.text, words[0].c_str()) == 0;
                                        });
    if (key == std::end(banner_keys)) {
        tarn_messagef(1, "Ignoring unknown key in banner file: \"%s\"\n", subs_quote(words[0]).c_str());
        return;
    }
    std::string value = words[1];
    for (std::size_t i = 2; i < words.size(); ++i)
        value += " " + words[i];
    if (key->field == &BannerRecord::title && value.size() > banner_title_length)
        value.resize(banner_title_length);
    if (key->field == &BannerRecord::vendor)
        own_vendor_media = _stricmp(value.c_str(), tarn_own_vendor) == 0;
    (*banner).*(key->field) = std::move(value);
}

// The words the tool reads on a line of a configuration text (with or without its "\n"):
// the key, the name and the version when there is one; fewer than two (none taken) for a
// line beginning with "#".
std::vector<std::string> kvl_line_words(std::string_view line)
{
    if (!line.empty() && line[0] == '#')
        return {};
    return util_split_words(line, util_white_space, 3);
}

// Calls visit(begin, end of line, words) for each line of a configuration text that the
// tool reads: not beginning with "#" and holding at least two words.
template <typename Visit>
void for_each_kvl_line(const std::string &text, Visit visit)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t newline = text.find('\n', begin);
        std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::vector<std::string> words = kvl_line_words(std::string_view(text.data() + begin, end - begin));
        if (words.size() >= 2)
            visit(begin, end, words);
        begin = end;
    }
}

bool is_plt_line(const std::vector<std::string> &words)
{
    return words.size() >= 2 && words[0] == "%PLT";
}

// The first %PLT line of a configuration text: [begin, end), end after its line end.
std::optional<std::pair<std::size_t, std::size_t>> first_plt_line(const std::string &text)
{
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for_each_kvl_line(text, [&](std::size_t begin, std::size_t end,
                                const std::vector<std::string> &words) {
        if (!found && is_plt_line(words))
            found = std::make_pair(begin, end);
    });
    return found;
}

void add_model_record(const std::vector<std::string> &words, const std::string &path)
{
    auto place = std::lower_bound(
        kvl_database.begin(), kvl_database.end(), words[1],
        [](const KvlModelRecord &record, const std::string &name) { return record.name < name; });
    if (place != kvl_database.end() && place->name == words[1])
        return;
    kvl_database.insert(place, KvlModelRecord{0, words[1], words.size() > 2 ? words[2] : "", path});
}

void add_program_record(const std::vector<std::string> &words, const std::string &path)
{
    for (const KvlExeRecord &record : kvl_exe_db)
        if (_stricmp(record.name.c_str(), words[1].c_str()) == 0)
            return;
    kvl_exe_db.push_back(KvlExeRecord{words[1], words.size() > 2 ? words[2] : "", path});
}

// A regular file opened for reading as a C++ stream: a record file below the open library
// through its door (a link followed only to a place below its root), any other file (a
// medium's banner) by its path (Tarntoc_files_open_fd).
class RegularFileStream {
public:
    explicit RegularFileStream(const std::string &path)
        : fd_(Tarntoc_files_open_fd(path)), error_(fd_ < 0 ? errno : 0), buffer_(fd_ >= 0 ? fd_ : -1, std::ios::in),
          in_(&buffer_)
    {
        if (fd_ < 0)
            in_.setstate(std::ios::failbit);
    }
    // Why it could not be opened (0 when it was).
    int error() const { return error_; }
    explicit operator bool() const { return fd_ >= 0; }
    std::istream &stream() { return in_; }

private:
    int fd_;
    int error_;
    __gnu_cxx::stdio_filebuf<char> buffer_; // closes the descriptor
    std::istream in_;
};

std::string ctime_text(std::time_t when)
{
    char text[64];
    return ctime_r(&when, text) ? text : "\n";
}

} // namespace

// ---- Version-data and documentation-data records ----------------------------------

const std::string &KvdRecord::value(std::size_t i) const
{
    static const std::string none;
    return i < values.size() ? values[i] : none;
}

int kvd_key_number(const std::string &key)
{
    for (const KvdKey &k : kvd_keys)
        if (_stricmp(k.text, key.c_str()) == 0)
            return k.number;
    return KVD_UNKNOWN;
}

std::string kvd_data_to_string(const KvdRecord &record)
{
    std::string text = kvd_key(record.key).text;
    for (const std::string &value : record.values)
        text += " " + value;
    return text;
}

int insert_kvd_data(KvdList &list, const std::string &path, int line, const std::string &key,
                    const std::vector<std::string> &values)
{
    KvdRecord record;
    record.line = line;
    record.key = kvd_key_number(key);
    record.values.assign(values.begin(), values.begin() + std::min<std::size_t>(values.size(), 4));
    record.file = path;
    std::string shown = subs_quote(kvd_data_to_string(record));

    if (list.empty()) {
        tarn_messagef(2, "  First element: \"%s\"\n", shown.c_str());
        list.push_back(std::move(record));
        return 1;
    }
    auto listed = list.begin();
    int order = 1;
    while (listed != list.end() && (order = kvd_compare(record, *listed)) > 0)
        ++listed;
    if (listed == list.end()) {
        tarn_messagef(2, "  Appending: \"%s\"\n", shown.c_str());
        list.push_back(std::move(record));
        return 1;
    }
    if (order < 0) {
        tarn_messagef(2, "  Inserting: \"%s\"\n", shown.c_str());
        list.insert(listed, std::move(record));
        return 1;
    }
    if (kvd_replaces(record, *listed)) {
        tarn_messagef(2, "  Swapping in:  \"%s\"\n", shown.c_str());
        tarn_messagef(2, "  Swapping out: \"%s\"\n", subs_quote(kvd_data_to_string(*listed)).c_str());
        *listed = std::move(record);
    } else {
        tarn_messagef(2, "  Duplicate: \"%s\"\n", shown.c_str());
    }
    return 0;
}

namespace {

std::size_t refused_records = 0;

// How the install steps use a value of a record: a word kept as it is (a name, a version,
// a link's target), a path below the library's root that is read, or one where a
// directory, link or file is made.
enum class KvdUse { Word, Read, Made };

KvdUse kvd_use(int key, std::size_t index)
{
    switch (key) {
    case KVD_DIR:
        return index == 0 ? KvdUse::Made : KvdUse::Word;
    case KVD_LNK:
    case KVD_LVL:
    case KVD_DVO:
    case KVD_DVR:
        return index == 1 ? KvdUse::Made : KvdUse::Word;
    case KVD_CMD:
        return index == 0 ? KvdUse::Read : index == 1 ? KvdUse::Made : KvdUse::Word;
    case KVD_MPC:
    case KVD_UVR:
    case KVD_UVO:
        return index == 2 ? KvdUse::Read : KvdUse::Word;
    default:
        return KvdUse::Word;
    }
}

// Why a value is refused where it is read, or null.  No word may hold a control
// character (a NUL would end the name the system sees: "..\0/x" is ".."); a path must be
// relative, of components that are neither empty, "." nor ".."; and none may make one of
// the tool's own names.
const char *kvd_value_fault(int key, std::size_t index, const std::string &value)
{
    KvdUse use = kvd_use(key, index);
    if (use == KvdUse::Word)
        return subs_has_control(value) ? subs_name_fault_text(SubsNameFault::Control) : nullptr;
    SubsNameFault fault = subs_check_relative(value);
    if (fault != SubsNameFault::Good)
        return subs_name_fault_text(fault);
    if (use == KvdUse::Made && subs_is_own_name(value))
        return "names a file the tool keeps for itself";
    return nullptr;
}

// Whether a path leaves the library by its text: absolute, or with a ".." component.
bool leads_out(const std::string &value)
{
    if (!value.empty() && value[0] == '/')
        return true;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = std::min(value.find('/', start), value.size());
        if (value.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Says why the record on line number of path is refused; false when it is not.
bool refuse_record(int key, const std::vector<std::string> &values, const std::string &path, long number)
{
    for (std::size_t i = 0; i < values.size() && i < 4; ++i) {
        const char *fault = kvd_value_fault(key, i, values[i]);
        if (!fault)
            continue;
        const std::string shown = subs_quote(values[i], kSubsQuotePathLimit);
        if (kvd_use(key, i) == KvdUse::Word)
            tarn_messagef(0, "ERROR: Refusing a value that %s: %s\n", fault, shown.c_str());
        else if (!subs_has_control(values[i]) && leads_out(values[i]))
            tarn_messagef(0, "ERROR: Refusing a path outside the library: %s\n", shown.c_str());
        else
            tarn_messagef(0, "ERROR: Refusing a path that %s: %s\n", fault, shown.c_str());
        tarn_messagef(0, "       in %s, line %ld\n", subs_quote(path, kSubsQuotePathLimit).c_str(), number);
        ++refused_records;
        return true;
    }
    return false;
}

} // namespace

std::size_t kvd_refused_count()
{
    return refused_records;
}

int file_read_kvd_stream(KvdList &list, std::istream &in, const std::string &path)
{
    int added = 0;
    std::string line;
    // Whole lines (a line cut in pieces could make a record of its tail), up to a length
    // far above any real one: the file ends at a longer line.
    SubsLineReader reader(in);
    SubsLineReader::Result result;
    while ((result = reader.next(line)) == SubsLineReader::Line) {
        const int number = static_cast<int>(reader.line_number());
        if (line.empty() || line[0] == '\r' || line[0] == '#')
            continue;
        std::vector<std::string> words = util_split_words(line, util_white_space, 5);
        if (words.size() < 2 || words[0][0] != '%')
            continue;
        std::vector<std::string> values(words.begin() + 1, words.end());
        if (refuse_record(kvd_key_number(words[0]), values, path, number))
            continue;
        added += insert_kvd_data(list, path, number, words[0], values);
    }
    if (result == SubsLineReader::TooLong)
        tarn_messagef(1, "Line %ld of data file %s is longer than %zu characters: the rest is not read\n",
                      reader.line_number(), subs_quote(path, kSubsQuotePathLimit).c_str(), kSubsLineCap);
    return added;
}

// Whether the data directory or a record file of the last reading of the newest files could
// not be read for a system error.
static bool records_unreadable = false;

bool file_records_unreadable()
{
    return records_unreadable;
}

int file_read_kvd(KvdList &list, const std::string &path)
{
    tarn_messagef(1, "Reading data file: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
    RegularFileStream in(path);
    // A file listed a moment ago that cannot be opened now, or that breaks off, is no file
    // without records.
    if (!in) {
        if (in.error() != ENOENT) {
            records_unreadable = true;
            tarn_messagef(0, "*** Error: could not read %s (%s) ***\n", subs_quote(path, kSubsQuotePathLimit).c_str(),
                          std::strerror(in.error()));
        }
        return 0;
    }
    int added = file_read_kvd_stream(list, in.stream(), path);
    if (in.stream().bad()) {
        records_unreadable = true;
        tarn_messagef(0, "*** Error: could not read %s ***\n", subs_quote(path, kSubsQuotePathLimit).c_str());
    }
    return added;
}

void file_dump_kvd(const KvdList &list)
{
    if (tarn_error_level <= 1)
        return;
    tarn_message(2, "\nDumping sorted KVD database:\n");
    for (const KvdRecord &record : list)
        tarn_messagef(2, "  \"%s\"\n", kvd_data_to_string(record).c_str());
    tarn_message(2, "\n");
}

void file_free_kvd_db(KvdList &list)
{
    list.clear();
}

static const std::map<std::string, std::string> *staged_data = nullptr;

void file_set_staged_data(const std::map<std::string, std::string> *staged)
{
    staged_data = staged;
}

static std::vector<std::string> read_newest(KvdList &list, const std::string &root,
                                            const std::string &pattern, const char *announce)
{
    file_free_kvd_db(list);
    records_unreadable = false;
    bool unlisted = false;
    std::vector<std::string> files = get_file_list(root, "data", pattern.c_str(), staged_data, &unlisted);
    // A directory that cannot be listed is no directory without records.
    if (unlisted) {
        records_unreadable = true;
        tarn_messagef(0, "*** Error: could not read %s (%s) ***\n",
                      subs_quote(root + "/data", kSubsQuotePathLimit).c_str(), std::strerror(errno));
    }
    for (const std::string &file : files) {
        if (announce)
            tarn_messagef(1, announce, subs_quote(file, kSubsQuotePathLimit).c_str());
        file_read_kvd(list, file);
    }
    return files;
}

std::vector<std::string> file_read_platform_kvd(const std::string &root,
                                                const std::string &install_name,
                                                const char *announce)
{
    return read_newest(kvd_db, root, install_name + "*.kvd", announce);
}

std::vector<std::string> file_read_all_dvd(const std::string &root, const char *announce)
{
    return read_newest(dvd_db, root, "*.dvd", announce);
}

// ---- Banner of a medium ------------------------------------------------------------

void install_read_banner_stream(std::istream &in)
{
    std::string chunk;
    while (read_banner_chunk(in, chunk))
        if (chunk[0] == '%')
            read_banner_line(chunk);
}

int install_read_banner(const std::string &medium_path)
{
    banner.emplace();
    own_vendor_media = 0;
    std::optional<std::string> path = cdfile(medium_path, "banner.cfg");
    if (!path)
        return 0;
    RegularFileStream in(*path);
    if (!in)
        return 0;
    install_read_banner_stream(in.stream());
    return 1;
}

void install_free_banner()
{
    banner.reset();
}

// ---- Library configuration files ---------------------------------------------------

void file_empty_kvl_tables()
{
    kvl_database.clear();
    kvl_exe_db.clear();
    kvl_problems.clear();
}

namespace {

// The keys the tool reads, sorted as the record tokenizer wants them; the session library
// reads only %MOD and %PLT.
constexpr const char *kKvlKeys[] = {"%EXE", "%MOD", "%MPC", "%PLT"};
enum KvlKeyIndex : std::uint32_t { KVL_KEY_EXE, KVL_KEY_MOD, KVL_KEY_MPC, KVL_KEY_PLT };

// Reads the records of a configuration file with the session library's tokenizer, line by
// line, into the tables.  Every record the session library would refuse, judged by its
// own rules, is added to kvl_problems in its words; reading stops where it stops.
void read_kvl_records(FILE *in, const std::string &path, const std::string &platform)
{
    const std::string shown = subs_quote(path, kSubsQuotePathLimit);
    SubsKvlRules rules(path, platform);
    auto note = [](const std::optional<SubsKvlFault> &fault) {
        if (fault)
            kvl_problems.push_back(fault->text);
    };
    long line = 0;
    SubsLineReader::Result read = subs_read_records(
        in, 4, kKvlKeys,
        [&](SubsRecord &&record) {
            note(rules.judge(record.line, kKvlKeys[record.key], record.args).fault);
            // A key and at least one word, as the tool has always read them.
            if (record.args.empty())
                return;
            std::vector<std::string> words;
            words.reserve(record.args.size() + 1);
            words.emplace_back(kKvlKeys[record.key]);
            std::move(record.args.begin(), record.args.end(), std::back_inserter(words));
            switch (record.key) {
            case KVL_KEY_PLT:
                if (words[1] != platform)
                    tarn_warningf("Platform mismatch in file: %s", shown.c_str());
                break;
            case KVL_KEY_EXE:
            case KVL_KEY_MPC:
                add_program_record(words, path);
                break;
            case KVL_KEY_MOD:
                add_model_record(words, path);
                break;
            }
        },
        [&](std::uint32_t at, const char *key, const std::string &reason) { note(rules.refused(at, key, reason)); },
        &line);
    note(rules.unread(read, line));
}

} // namespace

std::optional<std::size_t> file_read_kvl(const std::string &text, const std::string &path,
                                         const std::string &platform)
{
    if (!text.empty()) {
        if (FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r")) {
            read_kvl_records(in, path, platform);
            std::fclose(in);
        }
    }
    if (auto plt = first_plt_line(text))
        return plt->second;
    return std::nullopt;
}

namespace {

// The library whose configuration files are read through its door (KvlLibraryScope).
const SubsLibrary *kvl_library = nullptr;

// A configuration file opened for reading: through the door when it lies in the library
// of the scope, else by its path.
FILE *kvl_open_read(const std::string &path)
{
    if (kvl_library)
        if (std::optional<std::string> relative = kvl_library->relative_of(path))
            return kvl_library->open_stream(*relative, SubsLast::FollowBeneath);
    return subs_fopen_regular(path.c_str());
}

} // namespace

KvlLibraryScope::KvlLibraryScope(const SubsLibrary &library) : saved_(kvl_library)
{
    kvl_library = &library;
}

KvlLibraryScope::~KvlLibraryScope()
{
    kvl_library = saved_;
}

int file_read_kvl_file(const std::string &path, const std::string &platform)
{
    FILE *in = kvl_open_read(path);
    if (!in) {
        // Something in place of the file that is no file: said, as the session library
        // reads no model from it either.
        if (errno == EISDIR || errno == EINVAL)
            kvl_problems.push_back("File '" + subs_quote(path, kSubsQuotePathLimit) +
                                   "' is not a regular file: no model is read from it.\n");
        return 0;
    }
    read_kvl_records(in, path, platform);
    std::fclose(in);
    return 1;
}

KvlOldFile::~KvlOldFile()
{
    if (in_)
        std::fclose(in_);
}

bool KvlOldFile::open(const std::string &path)
{
    if (in_)
        std::fclose(in_);
    text_.clear();
    text_unread_ = false;
    problem_.clear();
    in_ = kvl_open_read(path);
    return in_ != nullptr;
}

void KvlOldFile::open_text(const std::string &text)
{
    if (in_)
        std::fclose(in_);
    in_ = nullptr;
    problem_.clear();
    text_ = text;
    // An empty text is no stream at all: fmemopen takes no empty buffer.
    text_unread_ = !text_.empty() && !(in_ = fmemopen(text_.data(), text_.size(), "r"));
}

bool KvlOldFile::each_line(const std::function<bool(std::string &line, bool ended)> &visit)
{
    problem_.clear();
    too_long_ = false;
    if (text_unread_) {
        problem_ = "read error after line 0";
        return false;
    }
    if (!in_)
        return true;
    std::rewind(in_);
    SubsLineReader reader(in_);
    std::string line;
    SubsLineReader::Result read;
    while ((read = reader.next(line)) == SubsLineReader::Line) {
        // A line that ends the stream without "\n" has set the end-of-file mark.
        if (!visit(line, !std::feof(in_)))
            return true;
    }
    if (read == SubsLineReader::End)
        return true;
    too_long_ = read == SubsLineReader::TooLong;
    problem_ = too_long_ ? "line " + std::to_string(reader.line_number()) + " is longer than " +
                               std::to_string(kSubsLineCap) + " characters"
                         : "read error after line " + std::to_string(reader.line_number());
    return false;
}

std::optional<std::string> kvl_carry_over_problem(const std::string &path)
{
    KvlOldFile old;
    if (!old.open(path))
        return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
    if (old.each_line([](std::string &, bool) { return true; }))
        return std::nullopt;
    return old.problem();
}

std::string KvlRecordSet::key(KvlRecordKind kind, const std::string &name, const std::string &version)
{
    // Name and version compare as the C strings the configuration checks have always
    // compared: up to a NUL byte.
    return std::string(kind == KvlRecordKind::Program ? "p" : "m") + '\n' + util_lowered(name.c_str()) + '\n' +
           util_lowered(version.c_str());
}

void KvlRecordSet::add(KvlRecordKind kind, const std::string &name, const std::string &version)
{
    keys_.insert(key(kind, name, version));
}

bool KvlRecordSet::contains(KvlRecordKind kind, const std::string &name, const std::string &version) const
{
    return keys_.count(key(kind, name, version)) != 0;
}

bool kvl_find_records(KvlOldFile &old, const KvlRecordSet &wanted, KvlRecordSet &found)
{
    return old.each_line([&](std::string &line, bool) {
        std::vector<std::string> words = kvl_line_words(line);
        if (words.size() < 3)
            return true;
        KvlRecordKind kind;
        if (words[0] == "%EXE" || words[0] == "%MPC")
            kind = KvlRecordKind::Program;
        else if (words[0] == "%MOD")
            kind = KvlRecordKind::Model;
        else
            return true;
        if (wanted.contains(kind, words[1], words[2]))
            found.add(kind, words[1], words[2]);
        return true;
    });
}

namespace {

// path as an absolute path, against the working directory.
std::string absolute_of(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char *here = getcwd(nullptr, 0);
    std::string absolute = std::string(here ? here : ".") + "/" + path;
    std::free(here);
    return absolute;
}

// The part of path below the library at root (opened into library), or none for a path
// elsewhere or the root itself.
std::optional<std::string> below_library(SubsLibrary &library, const std::string &path, const std::string &root)
{
    if (!library.open(root))
        return std::nullopt;
    std::optional<std::string> relative = library.relative_of(absolute_of(path));
    if (!relative || relative->empty())
        return std::nullopt;
    return relative;
}

// Whether the existing regular file or the directory the open directory holds as name may
// be written by this user (a missing file may: the directory's check decides).
bool writable_at(const SubsDirectory &directory, const std::string &name)
{
    return faccessat(directory.fd(), name.c_str(), W_OK, 0) == 0 || errno == ENOENT;
}

// kvl_file_writable for a configuration file the user chose that is not below the
// library, looked at by its path.
bool outside_file_writable(const std::string &path, std::string *reason)
{
    auto refuse = [reason](const char *why) {
        if (reason)
            *reason = why;
        return false;
    };
    std::string target = path;
    if (char *resolved = realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return refuse(std::strerror(EISDIR));
        if (!S_ISREG(st.st_mode))
            return refuse("it is not a regular file");
        if (access(target.c_str(), W_OK) != 0)
            return refuse(std::strerror(errno));
    }
    std::size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    if (stat(directory.c_str(), &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return refuse(std::strerror(ENOTDIR));
    if (access(directory.c_str(), W_OK | X_OK) != 0)
        return refuse(std::strerror(errno));
    return true;
}

// The content of the link path names when it is one: a path that is not below the
// library, so wherever the link points it is no file of the library.
std::optional<std::string> outside_link_content(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::string content(4096, '\0');
    ssize_t length = readlink(path.c_str(), content.data(), content.size());
    content.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return content;
}

} // namespace

bool kvl_file_writable(const std::string &path, std::string *reason)
{
    SubsLibrary library;
    std::optional<std::string> relative = below_library(library, path, Tarntoc_files_library_root());
    if (!relative)
        return outside_file_writable(path, reason);
    std::string target;
    mode_t mode;
    SubsDirectory directory;
    const char *why = nullptr;
    if (!journal_write_target(library, *relative, target, mode) ||
        !(directory = library.directory(subs_parent_of(target))))
        why = errno == EINVAL ? "it is not a regular file" : std::strerror(errno);
    else if (!writable_at(directory, subs_last_of(target)) || faccessat(directory.fd(), ".", W_OK | X_OK, 0) != 0)
        why = std::strerror(errno);
    if (why && reason)
        *reason = why;
    return !why;
}

std::optional<std::string> kvl_link_outside(const std::string &path, const std::string &root)
{
    SubsLibrary library;
    std::optional<std::string> relative = below_library(library, path, root);
    if (!relative)
        return outside_link_content(path);
    std::optional<std::string> content = library.read_link(*relative);
    if (!content || library.resolves_inside(*relative))
        return std::nullopt;
    return content;
}

// A configuration file the user chose that is not below the library, rewritten by its
// path through a temporary file beside it.
class KvlOutsideFile {
public:
    // A link there is refused (EXDEV); a file the user may not write stays as it is, as if
    // it were written in place.
    bool open(const std::string &path)
    {
        struct stat old;
        if (lstat(path.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
            errno = EXDEV;
            return false;
        }
        if (stat(path.c_str(), &old) == 0 && access(path.c_str(), W_OK) != 0)
            return false;
        return file.open(path);
    }

    SubsReplaceFile file;
};

KvlWriter::KvlWriter() : door_file_(std::make_unique<SubsLibraryReplace>()) {}

KvlWriter::~KvlWriter() = default;

bool KvlWriter::open_in(const SubsLibrary &library, const std::string &relative)
{
    text_.clear();
    outside_file_.reset();
    through_door_ = true;
    return door_file_->open(library, relative);
}

bool KvlWriter::open(const std::string &path, const std::string &root)
{
    text_.clear();
    door_file_->discard();
    outside_file_.reset();
    library_ = std::make_unique<SubsLibrary>();
    std::optional<std::string> relative = below_library(*library_, path, root);
    through_door_ = relative.has_value();
    if (!relative) {
        outside_file_ = std::make_unique<KvlOutsideFile>();
        return outside_file_->open(path);
    }
    std::string target;
    mode_t mode;
    if (!journal_write_target(*library_, *relative, target, mode))
        return false;
    // A file the user may not write stays as it is, as if it were written in place.
    SubsDirectory directory = library_->directory(subs_parent_of(target));
    if (!directory || !writable_at(directory, subs_last_of(target)))
        return false;
    return door_file_->open(*library_, target, mode);
}

void KvlWriter::install_header(const std::string &platform, std::time_t start)
{
    text_ += "%PLT " + platform + "\n\n";
    text_ += "# Additions by Vx_Admin: " + ctime_text(start) + "\n";
}

void KvlWriter::purge_header(const std::string &platform, std::time_t start)
{
    text_ += "%PLT " + platform + "\n\n";
    text_ += "# Models removed by Vx_Admin: " + ctime_text(start);
}

void KvlWriter::record(KvlRecordKey key, const std::string &name, const std::string &version)
{
    static constexpr const char *key_texts[] = {"%MPC", "%EXE", "%MOD"};
    text_ += std::string(key_texts[static_cast<int>(key)]) + " " + name + " " + version + "\n";
}

void KvlWriter::purge_note(const std::string &model, const std::string &version)
{
    text_ += "#\tpurged: " + model + ", " + version + "\n";
}

bool KvlWriter::write(FILE *out, KvlOldFile &old, const std::vector<KvlPurgedVersion> &purged) const
{
    std::fwrite(text_.data(), 1, text_.size(), out);
    bool plt_seen = false;
    bool read = old.each_line([&](std::string &line, bool ended) {
        for (const KvlPurgedVersion &version : purged)
            if (kvl_comment_out_line(line, version.model, version.version))
                break;
        if (!plt_seen && is_plt_line(kvl_line_words(line))) {
            plt_seen = true;
            return true;
        }
        if (ended)
            line += '\n';
        return std::fwrite(line.data(), 1, line.size(), out) == line.size();
    });
    if (!read || std::ferror(out)) {
        errno = !read ? (old.too_long() ? EFBIG : EIO) : (errno ? errno : EIO);
        return false;
    }
    return true;
}

bool KvlWriter::commit(KvlOldFile &old, const std::vector<KvlPurgedVersion> &purged)
{
    return finish(old, purged, nullptr);
}

bool KvlWriter::commit_as(KvlOldFile &old, const std::string &as)
{
    return finish(old, {}, &as);
}

bool KvlWriter::finish(KvlOldFile &old, const std::vector<KvlPurgedVersion> &purged, const std::string *as)
{
    auto *outside = outside_file_ ? &outside_file_->file : nullptr;
    auto discard = [&] {
        if (through_door_)
            door_file_->discard();
        else if (outside)
            outside->discard();
    };
    int fd = through_door_ ? door_file_->fd() : outside ? outside->fd() : -1;
    FILE *out = fd < 0 ? nullptr : through_door_ ? door_file_->stream() : outside->stream();
    if (!out) {
        if (fd >= 0)
            discard();
        errno = EBADF;
        return false;
    }
    if (!write(out, old, purged)) {
        int error = errno;
        discard();
        errno = error;
        return false;
    }
    if (!through_door_)
        return outside->commit();
    return as ? door_file_->commit_as(*as) : door_file_->commit();
}

bool KvlWriter::commit(const std::string &old_text)
{
    KvlOldFile old;
    old.open_text(old_text);
    return commit(old);
}

bool kvl_has_record(const std::string &text, std::initializer_list<const char *> keys,
                    const std::string &name, const std::string &version)
{
    bool found = false;
    for_each_kvl_line(text, [&](std::size_t, std::size_t, const std::vector<std::string> &words) {
        if (found || words.size() < 3)
            return;
        for (const char *key : keys)
            if (words[0] == key && _stricmp(words[1].c_str(), name.c_str()) == 0 &&
                _stricmp(words[2].c_str(), version.c_str()) == 0)
                found = true;
    });
    return found;
}

bool kvl_comment_out_line(std::string &line, const std::string &model, const std::string &version)
{
    std::size_t key = line.find_first_not_of(" \t");
    if (key == std::string::npos || line[key] != '%')
        return false;
    std::vector<std::string> words = util_split_words(std::string_view(line).substr(key), util_white_space, 3);
    if (words.size() == 3 && _stricmp(words[0].c_str(), "%MOD") == 0 && _stricmp(words[1].c_str(), model.c_str()) == 0 &&
        words[2] == version) {
        line[key] = '#';
        return true;
    }
    return false;
}

int kvl_comment_out_model(std::string &text, const std::string &model, const std::string &version)
{
    int changed = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t newline = text.find('\n', begin);
        std::size_t end = newline == std::string::npos ? text.size() : newline + 1;
        std::string line = text.substr(begin, end - begin);
        if (kvl_comment_out_line(line, model, version)) {
            text.replace(begin, end - begin, line);
            ++changed;
        }
        begin = end;
    }
    return changed;
}
