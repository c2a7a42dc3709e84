// dreller_utils.h: the helpers of the export (module dreller_utils.cpp).
//
// The export's output (every message to standard output, or to the sink a test puts in
// its place), its platform table, the newest versioned file of a family, the file and
// directory helpers it reports with its own texts, the readability check of an archived
// file, the temporary working directory, and the one way it runs the library's zip and
// unzip programs: as children with an argument vector and a working directory of their
// own, never through a shell, the export's own working directory never changed.
#ifndef DRELLER_UTILS_H
#define DRELLER_UTILS_H

#include <string>
#include <vector>

#include "subs_child.h"

// ---- Results of the export (drell_main and its steps) ----
constexpr int DRELL_OK = 0;
constexpr int DRELL_E_TOC = 1;          // TOC or document errors, temporary directory, unpacking
constexpr int DRELL_E_DIRECTORY = 2;    // image directory or archive directory
constexpr int DRELL_E_VERSIONED = 3;    // versioned file names, pipes, directory changes
constexpr int DRELL_E_MISSING = 4;      // .mdl list, missing programs or files
constexpr int DRELL_E_COPY = 5;         // copy failures, unknown platform
constexpr int DRELL_E_CREATE = 7;       // files or directories that cannot be created
constexpr int DRELL_E_PARSE = 9;        // parse failures
constexpr int DRELL_E_NOT_EXPORTABLE = 10;

// ---- Output ----------------------------------------------------------------------------

// Receives every text of the export.  The default writes it to standard output and
// flushes, so that it stays in order with what the zip program and the tool print.
using DrellOutput = void (*)(const char *text);
// Installs an output (none: the default); returns the one it replaced.
DrellOutput drell_set_output(DrellOutput output);
// Formats and sends one text.
void drell_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- Interrupt -------------------------------------------------------------------------

// The result of an export stopped by an interrupt: that of a program ended by SIGINT.
constexpr int DRELL_INTERRUPTED = 128 + 2;

// Polled while the zip or unzip program runs and before each step that starts one;
// nonzero asks the export to stop (the program gets SIGINT, then SIGTERM and SIGKILL).
using DrellInterrupt = int (*)(void);
// Installs the poll (none: the export is never interrupted); returns the one replaced.
DrellInterrupt drell_set_interrupt(DrellInterrupt poll);
// Whether the poll asks to stop now.
bool drell_interrupted();

// ---- Platforms ---------------------------------------------------------------------------

struct DrellPlatform {
    const char *name;
    const char *architecture;  // directory lib/<architecture>.lib of the library
    bool unix_like;            // gets the C shell start script, not AUTORUN.INF
};
// The export's platform table, in its order: hp700, ibmrs, solaris, x86_linux, pcnt.
extern const DrellPlatform drell_platforms[5];
// The row of a platform name, or none.
const DrellPlatform *drell_find_platform(const std::string &name);

// ---- Files -------------------------------------------------------------------------------

// Makes root the library whose files the export reads through the library's door
// (tarntoc_files): every path below it from here on.  The image, the working directory
// and paths of KVL_PATH stay outside it.
void drell_use_library(const std::string &root);

// Creates every directory along the path ('/' or '\' separated, mode 0777 less the umask)
// and the path itself; 0 when the last directory made was created, -1 otherwise.
int drell_create_dir(const std::string &path);
// Creates the directory with its parents unless it exists as a directory already; false
// when it is not a directory afterwards.
bool drell_ensure_dir(const std::string &path);
// Copies a file in blocks of 16384 bytes; a new target gets the source's mode plus owner
// write.  0, or 1 after "Error: stat error on %s\n", "Error: Cannot open %s\n", "Error:
// write error on %s\n" or "Error: read error on %s\n".
int drell_copy_file(const std::string &from, const std::string &to);
// Case-insensitive wildcard match ('?' one character, '*' any run); 1 or 0.
int drell_strmatch(const char *pattern, const char *text);
// Case-insensitive comparison; a missing left text is less, a missing right one greater.
int drell_stricmp(const char *a, const char *b);
// Full paths of the entries of root/subdirectory whose names match pattern, in directory
// order ("." and ".." never); empty when there is none or the directory cannot be read.
std::vector<std::string> drell_get_all_file_list(const std::string &root, const std::string &subdirectory,
                                                 const char *pattern);
// Checks that file (under root unless root is empty) is readable; otherwise warns
// "*** Warning: Expected %s file not found: ..." naming the kind, the file, the line and
// the file that named it, and returns 1.  0 when readable.
int drell_test(const std::string &root, const std::string &file, const std::string &kind,
               const std::string &source_file, int line);

// The newest file of a family in directory: the greatest name in byte order among the
// entries that are stem, five digits and extension ("" for none); without one, stem +
// extension itself when that exists.  The name alone, or empty.
std::string drell_newest(const std::string &directory, const std::string &stem, const std::string &extension);

// Whether a word of a record, used as a path below the library or a model directory,
// holds a ".." component.  Such a path would be stored as it stands and refused by every
// installer, so the export leaves it out.
bool drell_leaves_directory(const std::string &path);

// Lexically normal form of an absolute path: "." and ".." components and repeated '/'
// resolved without touching the file system.
std::string drell_normal_path(const std::string &path);

// ---- Temporary working directory ---------------------------------------------------------

// A fresh directory made by mkdtemp (mode 0700) in TMPDIR (default /tmp), removed with
// everything in it when the object goes; a removal that fails is reported as a warning.
class DrellTempDir {
public:
    DrellTempDir();
    ~DrellTempDir();
    DrellTempDir(const DrellTempDir &) = delete;
    DrellTempDir &operator=(const DrellTempDir &) = delete;
    // False when no directory could be made; path() then names the template tried.
    bool made() const { return made_; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
};

// ---- Outside programs --------------------------------------------------------------------

// The newest "<name>" followed by five digits, or "<name>" itself, that is an executable
// file in directory; its full path, or empty.
std::string drell_find_program(const std::string &directory, const std::string &name);

// How one run of the zip or unzip program ended.
struct DrellRun {
    SubsChildResult child;
    bool ok() const { return child.started && child.exited && child.code == 0; }
    // The exit status, or 128 + the signal that ended the program.
    int status() const { return child.exited ? child.code : 128 + child.signal; }
};

// Runs program with the argument vector (argv[0] included) in directory, the input given
// on its standard input (none: /dev/null), the file-mode mask given (-1: the tool's), and
// without the variables through which zip and unzip take options from the environment.
// Every line the program prints goes to the export's output.  A directory of the library
// is handed to the program held by the library's door; one the door cannot reach below
// the root is refused as SubsChildFailure::Directory.
DrellRun drell_run(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &directory, const std::string *input = nullptr, int file_mode_mask = -1);

#endif
