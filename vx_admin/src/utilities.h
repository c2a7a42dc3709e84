// utilities.h - file-system and text helpers shared by the administration tool's
// dialogs, batch verbs and file readers.  They keep no state; texts come back as
// std::string, so no caller buffer can be overrun.
#ifndef VX_ADMIN_UTILITIES_H
#define VX_ADMIN_UTILITIES_H

#include <cstddef>
#include <iterator>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The platforms the tool knows, in search order.  The platform name is what users type
// after -platform and the stem of the platform's configuration file (name.kvl); the
// library directory name names its directory under lib (lib_dir.lib).
struct TavrePlatform {
    const char *name;
    const char *lib_dir;
};

inline constexpr TavrePlatform tavre_platform[] = {
    {"hp700", "hp700"},
    {"ibmrs", "ibmrs"},
    {"solaris", "sun4Solaris"},
    {"x86_linux", "x86_linux"},
    {"pcnt", "pcnt"},
};
inline constexpr std::size_t tavre_platform_count = std::size(tavre_platform);

// Creates the directory and every missing parent: below the open library through its
// door (Tarntoc_files_create_dirs), elsewhere by path (a "/" or "\" after the first
// character ends a parent).  0 when the directory was made, -1 otherwise: an existing
// directory gives -1.
int create_dir(const std::string &path);

// Case-insensitive wildcard match of text against pattern ("?" one character, "*" any
// run).  A "*" matches at once when the text is used up, so "a*x" matches "a".
// 1 or 0; a null argument counts as empty.
int _strmatch(const char *pattern, const char *text);

// Difference of the first differing lowered characters, 0 when equal.  A null first
// argument gives -1, a null second one 1.
int _stricmp(const char *a, const char *b);

// The text with every letter lowered; keys of look-ups that ignore case.
std::string util_lowered(std::string_view text);
// Whether two texts are equal ignoring case (_stricmp's rule).
bool util_equal_nocase(const std::string &a, const std::string &b);

// One model line of a model list file: the model name (possibly empty) and the version
// words joined by single blanks.
struct ListLine {
    std::string name;
    std::string rest;
};
// None when the line is no model line (empty, a comment, or holding %PLT or %EXE).
std::optional<ListLine> parse_line(std::string_view line);

// Every model line of a model list file's text, in file order.
std::vector<ListLine> parse_model_list(std::string_view text);

// Every model line of the model list file at path, read line by line under the shared
// line cap, so that the file costs memory for its model lines only.  Open: the file
// could not be opened (errno set); Unreadable: a line over the cap, a read error or a
// model line whose words hold a control character, *problem saying so with the line
// ("line 3 is longer than ...", "line 3 holds a control character"), and nothing is
// taken from the file.
enum class ListRead { Read, Open, Unreadable };
ListRead read_model_list(const std::string &path, std::vector<ListLine> &lines, std::string *problem);

// Finds file_name in directory as given, in upper case, with ";1" appended, or both,
// as a CD file system may have stored it.  The path found, or none.
std::optional<std::string> cdfile(const std::string &directory, const std::string &file_name);

// 1 when name equals, ignoring case, a platform name of the table.
int valid_platform(const char *name);

// Copies of the platform names of the table, in table order.
std::vector<std::string> get_legal_platforms();

// Full paths (root/subdirectory/name) of the versioned entries of root/subdirectory
// that match pattern, only the newest of each family, in byte order.  Empty when
// the directory cannot be opened or holds no such entry.  The names of staged (name ->
// path of a file about to take that name) count as entries of the directory, and one
// that is chosen is given by its staged path.  unlisted, when given, tells whether the
// directory could not be listed for a reason other than its absence.
std::vector<std::string> get_file_list(const std::string &root, const std::string &subdirectory,
                                       const char *pattern,
                                       const std::map<std::string, std::string> *staged = nullptr,
                                       bool *unlisted = nullptr);

// 1 when the five characters before the name's last "." (or its end) are digits.
int file_is_versioned(const char *name);

// The first PATH directory/program that is readable and executable, or none.
std::optional<std::string> find_file_in_path(const char *program);

// Turns a file name typed by the user into an absolute path: "~", "~user", "$name" and
// "${name}" are expanded by the tool itself, nothing else of the text is interpreted.
// A failed or empty expansion warns "Bad file name: %s" and gives none.
std::optional<std::string> expand_filename(const char *name);

// Splits text at any of the separator characters, dropping empty words; at most
// max_words words are taken, the rest of the text is ignored.
std::vector<std::string> util_split_words(std::string_view text, std::string_view separators,
                                          std::size_t max_words = static_cast<std::size_t>(-1));

// The white-space characters of the C locale, for util_split_words.
inline constexpr std::string_view util_white_space = " \t\n\v\f\r";

#endif
