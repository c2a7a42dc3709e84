// tarntoc_util.h: record operations, fixed tables, helpers and the TOC text file of the
// catalogue (module tarntoc_util.cpp).  Used by the other catalogue modules and by the
// parts of the administration tool that build or change records.
#ifndef TARNTOC_UTIL_H
#define TARNTOC_UTIL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "subs_lines.h"

#include "tarntoc_records.h"

// ---- Fixed tables ----

// Platform name -> architecture; a platform's library directory is <root>/lib/<arch>.lib.
struct Tarntoc_platform_info {
    const char *platform;
    const char *architecture;
};
constexpr int TARNTOC_PLATFORM_COUNT = 7;
extern const Tarntoc_platform_info Platform[TARNTOC_PLATFORM_COUNT];

// The record keys of a model description file that name support files: kind letters,
// key, location template (directories separated by " : ") and which word after the key
// is the file name.
struct Tarntoc_core_service_info {
    const char *kind;
    const char *key;
    const char *location;
    int word;
};
constexpr int TARNTOC_CORE_SERVICE_COUNT = 20;
extern const Tarntoc_core_service_info Core_Service[TARNTOC_CORE_SERVICE_COUNT];

// Architecture name of a platform, or none for an unknown one.
const char *Get_Platform_Info(const char *name);
// Index of the key in Core_Service, or -1.
int Get_Core_Service_Info(const char *key);

// ---- Records ----
// new_* copy their text arguments; add_* take ownership.  The add_*_reference functions
// name the shared record by its table index: an index out of range sets tarntoc_errno to
// 11, changes nothing and returns 11; else they return 0.  Releasing a reference lowers
// the record's count and removes it from its table at 0 (a platform_data record only
// when its regenerate value is 0 as well, a core_service_data record never); the caller
// clears its own pointer.

// A group list is copied up to its "done" (at most TARNTOC_MAX_GROUPS names) and always
// stored ended by "done".
std::unique_ptr<tarntoc_model> Tarntoc_util_new_model(const std::string &name, const std::string &alias,
                                                      const std::string &install_name,
                                                      const std::vector<std::string> &groups,
                                                      const std::string &title);
tarntoc_model *Tarntoc_util_find_model(const tarntoc_toc *toc, const std::string &name);
tarntoc_model *Tarntoc_util_add_model(tarntoc_toc *toc, std::unique_ptr<tarntoc_model> model);
// Takes the model out of the TOC's list and frees it; releases no reference.
void Tarntoc_util_remove_model(tarntoc_toc *toc, tarntoc_model *model);

std::unique_ptr<tarntoc_platform> Tarntoc_util_new_platform();
tarntoc_platform *Tarntoc_util_find_platform(const tarntoc_model *model, const std::string &platform_name);
tarntoc_platform *Tarntoc_util_add_platform(tarntoc_model *model, std::unique_ptr<tarntoc_platform> platform);
void Tarntoc_util_remove_platform(tarntoc_model *model, tarntoc_platform *platform);

std::unique_ptr<tarntoc_version> Tarntoc_util_new_version(const std::string &name);
tarntoc_version *Tarntoc_util_find_version(const tarntoc_platform *platform, const std::string &name);
int Tarntoc_util_add_version(tarntoc_platform *platform, std::unique_ptr<tarntoc_version> version);
void Tarntoc_util_remove_version(tarntoc_platform *platform, tarntoc_version *version);
// Releases every shared record the version refers to (core services, its timing
// versions' vendors, marketing packages) and empties its references.
void Tarntoc_util_release_version_references(tarntoc_toc *toc, tarntoc_version *version);

std::unique_ptr<tarntoc_timing_version> Tarntoc_util_new_timing_version(const std::string &name);
int Tarntoc_util_add_timing_version(tarntoc_version *version, std::unique_ptr<tarntoc_timing_version> timing);

std::unique_ptr<platform_data> Tarntoc_util_new_platform_data(const std::string &name, const std::string &description,
                                                              const std::string &lib_name,
                                                              const std::string &install_name);
platform_data *Tarntoc_util_find_platform_data(const tarntoc_toc *toc, const std::string &name, int *index);
int Tarntoc_util_add_platform_data(tarntoc_toc *toc, std::unique_ptr<platform_data> record);
void Tarntoc_util_remove_platform_data(tarntoc_toc *toc, int index);
int Tarntoc_util_add_platform_data_reference(tarntoc_toc *toc, tarntoc_platform *platform, int index);
void Tarntoc_util_release_platform_data_reference(tarntoc_toc *toc, platform_data *record);

std::unique_ptr<function_data> Tarntoc_util_new_function_data(const std::string &name,
                                                              const std::string &description);
function_data *Tarntoc_util_find_function_data(const tarntoc_toc *toc, const std::string &name,
                                               const std::string &description, int *index);
int Tarntoc_util_add_function_data(tarntoc_toc *toc, std::unique_ptr<function_data> record);
void Tarntoc_util_remove_function_data(tarntoc_toc *toc, int index);
int Tarntoc_util_add_function_data_reference(tarntoc_toc *toc, tarntoc_model *model, int index);
void Tarntoc_util_release_function_data_reference(tarntoc_toc *toc, function_data *record);

std::unique_ptr<marketing_data> Tarntoc_util_new_marketing_data(const std::string &name,
                                                                const std::string &description, int significance);
marketing_data *Tarntoc_util_find_marketing_data(const tarntoc_toc *toc, const std::string &name, int *index);
int Tarntoc_util_add_marketing_data(tarntoc_toc *toc, std::unique_ptr<marketing_data> record);
void Tarntoc_util_remove_marketing_data(tarntoc_toc *toc, int index);
int Tarntoc_util_add_marketing_data_reference(tarntoc_toc *toc, tarntoc_version *version, int index);
void Tarntoc_util_release_marketing_data_reference(tarntoc_toc *toc, marketing_data *record);

std::unique_ptr<vendor_data> Tarntoc_util_new_vendor_data(const std::string &name, const std::string &description);
vendor_data *Tarntoc_util_find_vendor_data(const tarntoc_toc *toc, const std::string &name, int *index);
int Tarntoc_util_add_vendor_data(tarntoc_toc *toc, std::unique_ptr<vendor_data> record);
void Tarntoc_util_remove_vendor_data(tarntoc_toc *toc, int index);
int Tarntoc_util_add_vendor_data_reference(tarntoc_toc *toc, tarntoc_timing_version *timing, int index);
void Tarntoc_util_release_vendor_data_reference(tarntoc_toc *toc, vendor_data *record);

std::unique_ptr<core_service_data> Tarntoc_util_new_core_service_data(const std::string &name,
                                                                      const std::string &version);
// Identity: name, version and platform (both none, or both with platforms of equal name).
core_service_data *Tarntoc_util_find_core_service_data(const tarntoc_toc *toc, const std::string &name,
                                                       const std::string &version,
                                                       const platform_data *platform, int *index);
int Tarntoc_util_add_core_service_data(tarntoc_toc *toc, std::unique_ptr<core_service_data> record);
void Tarntoc_util_remove_core_service_data(tarntoc_toc *toc, int index);
int Tarntoc_util_add_core_service_data_reference(tarntoc_toc *toc, tarntoc_version *version, int index);
void Tarntoc_util_release_core_service_data_reference(tarntoc_toc *toc, core_service_data *record);

std::unique_ptr<edav_data> Tarntoc_util_new_edav_data(const std::string &name, const std::string &description,
                                                      const std::string &install_name);
// Sorted by name without case; a kit named "OTHER" (any case) always stays last.
int Tarntoc_util_add_edav_data(tarntoc_toc *toc, std::unique_ptr<edav_data> record);

// ---- Helpers ----

// The catalogue's allocator: null for a size of 0 or less; on exhaustion the fatal
// function gets "Fatal Error: Can not allocate memory ( size = %d )\n" (or "reallocate")
// and status 5.  The default fatal function writes the text to standard error and ends
// the process with the status; a replacement that returns makes the call answer null.
void *Tarntoc_util_malloc(long size);
void *Tarntoc_util_realloc(void *block, long size);
void Tarntoc_util_free(void *block);
typedef void (*Tarntoc_fatal_function)(const char *text, int status);
extern Tarntoc_fatal_function Tarntoc_util_fatal;

std::string Tarntoc_util_str_toupper(const std::string &in);
// Replaces every occurrence of pattern; the search goes on after each inserted text.
void Tarntoc_substr(std::string &text, const std::string &pattern, const std::string &replacement);
// The five characters before the first '.' (the last five without one); empty when there
// are fewer than five.
std::string Tarntoc_util_get_version(const std::string &file_name);
// Counts the ".mdl" files of <models_dir>/<model>/<platform> and puts the version of
// greatest numeric value into out (the first in byte order wins a tie); 0 when the directory
// cannot be opened.
int Tarntoc_util_model_latest_version(const std::string &models_dir, const std::string &model,
                                      const std::string &platform, std::string &out);
// Removes a file, or a directory with everything below it, without following symbolic
// links, not even when a directory is swapped for a link while the removal runs.  Each
// step is reported at level 2, each failure at level 1.  0 when everything was removed;
// -1 for an empty path, one that does not exist, or any failure.
int Tarntoc_util_remove(const std::string &path);
// The same for root/relative, where no component of relative is passed through a link
// either: nothing outside root can be removed.
int Tarntoc_util_remove_below(const std::string &root, const std::string &relative);
// A name that may become one component of a path: not empty, not "." or "..", no '/'
// and no control character.
bool Tarntoc_util_safe_name(const std::string &name);
// The entries of a directory other than "." and "..", in byte order; false (and none)
// when it cannot be opened.
bool Tarntoc_util_list_directory(const std::string &path, std::vector<std::string> &entries);

// One line of an outside text file without its "\n" and a trailing "\r"; a last line
// without "\n" is a line.  A line longer than the reader's cap is refused (TooLong), not
// read on.
SubsLineReader::Result Tarntoc_util_read_line(FILE *stream, std::string &line);
// The words of a line separated by blanks (blank, tab, CR, LF, VT, FF), at most `limit`.
std::vector<std::string> Tarntoc_util_split_words(const std::string &line, size_t limit = SIZE_MAX);

// ---- The TOC text file ----

// Header check of toc->file.stream: the version (1), or -3 for an empty file, -1 for a
// first line that is not "%VXTOC" and a number, -2 for another version.
int Tarntoc_util_read_toc_version(tarntoc_toc *toc);
// The release, model source, install pip, shared sections and model count; 0 or 6.
int Tarntoc_util_read_header_data(tarntoc_toc *toc);
// Reads the next model record into the TOC: 0 with *model set (none once the declared
// count was read), or an error number with *model none.
int Tarntoc_util_read_model(tarntoc_toc *toc, tarntoc_model **model);
// Drops unreferenced shared records, then writes the TOC; 0 or 7 when a write or the
// flush of the stream failed.
int Tarntoc_util_write_toc(FILE *stream, tarntoc_toc *toc);
// Reads the EDAV data files of the TOC's root into its edav table; the number read.
int Tarntoc_util_read_edav_data(tarntoc_toc *toc);
// Looks a name up in a directory as ISO 9660 media may hold it: as it is, in upper case,
// and both with ";1" appended.  1 and the path found (and the same path with the ';'
// escaped), or 0 and both empty.  The shell path is kept for old callers only: nothing
// should hand a path to a shell.
int Tarntoc_util_file_exists(const std::string &directory, const std::string &name, std::string &found,
                             std::string &shell);

#endif
