// tarntoc_purge: removing models, platforms, versions and the support files that no kept
// version needs from a table of contents and from the library that it describes.
//
// Owns Tarntoc_purge_model, Tarntoc_purge_platform and Tarntoc_purge_version, and the
// purge of versioned support files: finding them (library directories, configuration
// files, the .mdl files of installed versions and of non-simulation products), grouping
// the versions of one file, deleting the surplus and logging it in purge.log.  A model's
// files are found where the library installs models, <root>/models and then
// <root>/foundry; nothing outside the library root is ever removed (checked on the
// resolved path), and a symbolic link is removed as a link, never followed.  Only what
// was removed is logged as deleted; a removal that fails is reported and counts as an
// error.  In a dry run (`no_purge` 1 or more) nothing is removed, the log lists what
// would be, and a simulation model keeps its records.

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "subs_open.h"
#include "subs_quote.h"
#include "tarntoc.h"
#include "tarntoc_internal.h"
#include "tarntoc_generate.h"
#include "tarntoc_purge.h"
#include "tarntoc_platform.h"
#include "tarntoc_util.h"
#include "tvx_tavre_option2.h"

namespace {

// The smart pointer calls this for a non-null handle only, so a LogFile may be built straight from
// a failed open and then tested. Closing also writes out what is still buffered.
struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using LogFile = std::unique_ptr<FILE, FileCloser>;

// realpath with a null buffer returns memory from malloc, which has to go back through free and
// not delete.
struct PathFree {
    void operator()(char *path) const { std::free(path); }
};
using ResolvedPath = std::unique_ptr<char, PathFree>;

// A platform record without data yields an empty name. The pointer reaches into the shared
// platform data, so code that needs the name beyond a removal copies it into a string first.
const char *platform_name(const tarntoc_platform *platform)
{
    return platform->data ? platform->data->name.c_str() : "";
}

// Decides about records, not files: with `no_purge` at 1 a simulation model keeps its records,
// while a non-simulation product loses them as in a real run. Its files stay in both cases,
// because remove_from_library tests `no_purge` by itself.
bool dry_run(const tarntoc_model *model)
{
    return no_purge >= 1 && !(model->mark & TARNTOC_MARK_NONSIM);
}

// The directory of the root ("models" or "foundry") that holds the model, or empty.
std::string locate_model(const std::string &root, const std::string &model)
{
    // The first hit wins, so a model present in both directories is taken from "models". lstat
    // makes a dangling link count as present, which lets the link itself be removed. An empty
    // answer is no error for the callers: they skip the files and go on to the records.
    for (const char *location : Tarntoc_model_locations) {
        struct stat st;
        if (lstat((root + "/" + location + "/" + model).c_str(), &st) == 0)
            return location;
    }
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s is not installed under %s -- nothing removed.\n", model.c_str(),
                    root.c_str());
    return std::string();
}

// A path that does not exist or cannot be resolved gives an empty string, which relative_to_root
// takes as outside the root.
std::string resolved(const std::string &path)
{
    ResolvedPath result(realpath(path.c_str(), nullptr));
    return result ? std::string(result.get()) : std::string();
}

// The path of `path` relative to the resolved library root, once every link of the
// directory that holds it is resolved; false when that directory lies outside the root.
// The last component is not resolved: a link there is removed as a link.
bool relative_to_root(const std::string &root, const std::string &path, std::string &relative)
{
    const std::string resolved_root = resolved(root);
    size_t slash = path.rfind('/');
    // A bare name lies in the working directory, and a name directly below "/" has "/" as its
    // parent. For other paths the parent is what stands before the last slash.
    const std::string parent = resolved(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    if (resolved_root.empty() || parent.empty())
        return false;
    // The closing slash makes the comparison stop at a whole component: root "/lib1" becomes
    // "/lib1/", which "/lib10/models/" does not begin with. A root of "/" already ends in one and
    // gets no second.
    const std::string prefix = resolved_root == "/" ? "/" : resolved_root + "/";
    const std::string directory = parent == "/" ? "/" : parent + "/";
    if (directory.compare(0, prefix.size(), prefix) != 0)
        return false;
    // With root "/lib1" and path "/lib1/models/abc/abc01000.mdl", the directory is
    // "/lib1/models/abc/". Cutting the prefix leaves "models/abc/", and the last component
    // completes "models/abc/abc01000.mdl".
    relative = directory.substr(prefix.size()) + path.substr(slash == std::string::npos ? 0 : slash + 1);
    return true;
}

bool inside_root(const std::string &root, const std::string &path)
{
    std::string relative;
    return relative_to_root(root, path, relative);
}

// Removed also stands for a removal that a dry run only lists or that a deferring TOC has queued.
// Missing means there was nothing to remove. Outside and Failed are the two that `failed` counts
// as errors.
enum class Removal { Removed, Missing, Outside, Failed };

// purge.log in the working directory, opened for appending; a FIFO in its place without
// a reader is refused rather than waited on, and a link in its place is not followed.
FILE *open_purge_log()
{
    int fd = subs_open_write("purge.log", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666);
    FILE *log = fd >= 0 ? fdopen(fd, "a") : nullptr;
    // Until fdopen succeeds the descriptor belongs to this function; afterwards closing the stream
    // closes it too.
    if (!log && fd >= 0)
        close(fd);
    return log;
}

// Appends one entry to purge.log; false when the log cannot be opened.
bool append_purge_log(const std::string &entry)
{
    // The log is opened and closed within the call, so an entry is written out by the time the
    // caller goes on to its next step.
    LogFile log(open_purge_log());
    if (!log)
        return false;
    std::fputs(entry.c_str(), log.get());
    return true;
}

// Removes root/relative (a file, or a directory with everything below it) and writes
// log_entry (when not empty) to log; a dry run removes nothing and logs what it would
// remove.  A TOC that defers its removals queues them with their log entries instead.
// The removal walks from the root without passing through a link, so a directory swapped
// for one meanwhile leads nowhere.
Removal remove_from_library(tarntoc_toc *toc, const std::string &root, const std::string &relative, FILE *log,
                            const std::string &log_entry)
{
    const std::string path = root + "/" + relative;
    struct stat st;
    // A link is examined itself and not its target. A path that is already gone counts as Missing
    // and lets the caller drop its records; another error, such as a directory that may not be
    // searched, is a failure and keeps them.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Not installed, nothing removed: %s\n", path.c_str());
            return Removal::Missing;
        }
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Cannot remove file: %s\n", path.c_str());
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "       %s\n", std::strerror(errno));
        return Removal::Failed;
    }
    // Tested before the dry run and the queue are considered, so that a dry run reports the same
    // refusals as a real one and nothing outside the library gets into the queue.
    if (!inside_root(root, path)) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Not inside the library, nothing removed: %s\n", path.c_str());
        return Removal::Outside;
    }
    // The answer is Removed although the files are still there: the callers update their records
    // now, and Tarntoc_purge_remove_pending removes the files later. The log entry waits in the
    // queue so that it is written only once its file is gone.
    if (no_purge < 1 && toc->defer_removals) {
        toc->pending_removals.push_back({root, relative, log_entry});
        return Removal::Removed;
    }
    if (no_purge < 1 && Tarntoc_util_remove_below(root, relative) != 0)
        return Removal::Failed;
    // Reached after a successful removal or in a dry run. Directories are removed with a null log
    // and an empty entry and leave no line here.
    if (log && !log_entry.empty())
        std::fputs(log_entry.c_str(), log);
    return Removal::Removed;
}

// A removal that did not happen although the file is there.
bool failed(Removal removal)
{
    // Missing is left out on purpose: a file that is gone must not keep its record from being
    // purged.
    return removal == Removal::Failed || removal == Removal::Outside;
}

// The purge names each of these as one path component below the root.
bool names_are_safe(std::initializer_list<const std::string *> names)
{
    // Stops at the first refused name. Callers run this before they join the names into a path, so
    // a record with such a name touches neither files nor records.
    for (const std::string *name : names)
        if (!Tarntoc_util_safe_name(*name)) {
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Unsafe name, nothing removed: \"%s\"\n",
                            subs_quote(*name).c_str());
            return false;
        }
    return true;
}

// Releases the version's core-service references; then, unless a dry run keeps the
// model's records, its other references, and removes the version from its platform.
void drop_version(tarntoc_toc *toc, const tarntoc_model *model, tarntoc_version *version)
{
    // Releasing the core-service references even in a dry run lets the support files of this
    // version drop towards a count of zero, so that Completion can list them as a real purge would
    // delete them.
    if (dry_run(model)) {
        for (core_service_data *record : version->core_services)
            Tarntoc_util_release_core_service_data_reference(toc, record);
        // The list is emptied because the version stays in the TOC; a later release of the same
        // version would otherwise count these references down a second time.
        version->core_services.clear();
        return;
    }
    // The references are read from the version, so they are released before it is taken out of its
    // platform. The caller's pointer must not be used afterwards.
    Tarntoc_util_release_version_references(toc, version);
    Tarntoc_util_remove_version(version->platform, version);
}

// Drops every version of the platform record; a dry run keeps the record with them.
// Answers whether the record itself may go.
bool drop_platform_versions(tarntoc_toc *toc, const tarntoc_model *model, tarntoc_platform *platform)
{
    // The pointers are collected first because drop_version takes versions out of
    // `platform->versions`, which would upset a loop running over that list.
    std::vector<tarntoc_version *> versions;
    for (const auto &version : platform->versions)
        versions.push_back(version.get());
    for (tarntoc_version *version : versions)
        drop_version(toc, model, version);
    if (dry_run(model))
        return false;
    // Only the reference to the shared data is released here. The record itself stays until the
    // caller removes it, alone or together with its model.
    Tarntoc_util_release_platform_data_reference(toc, platform->data);
    return true;
}

// Files go before records: an unusable root, a refused name or a failed removal returns while the
// TOC still describes the model completely. When the model is removed, the caller's pointer is set
// to null; after an error or a dry run it remains valid.
int purge_model_record(tarntoc_toc *toc, tarntoc_model **model_ref)
{
    tarntoc_model *model = *model_ref;
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s: Purging model from toc.\n", model->name.c_str());
    const std::string &root = toc->file.kvl_home;
    if (root.empty()) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Invalid kvl_home. Can not delete model files.\n");
        return TARNTOC_E_KVL_HOME;
    }
    if (!names_are_safe({&model->name}))
        return TARNTOC_E_MODEL;
    std::string location = locate_model(root, model->name);
    // One removal takes the model's directory with the files of its platforms and versions. If the
    // model is not installed the test is skipped and just the records go.
    if (!location.empty() && failed(remove_from_library(toc, root, location + "/" + model->name, nullptr, "")))
        return TARNTOC_E_GENERAL;
    bool records_go = true;
    // The call stands left of `&&` so that it runs for each platform. With the operands exchanged,
    // the first platform that keeps its record would stop the others from releasing their
    // references.
    for (const auto &platform : model->platforms)
        records_go = drop_platform_versions(toc, model, platform.get()) && records_go;
    if (!records_go)
        return TARNTOC_OK;
    // The function reference is read from the model and therefore released before the model is
    // removed.
    Tarntoc_util_release_function_data_reference(toc, model->function);
    Tarntoc_util_remove_model(toc, model);
    *model_ref = nullptr;
    return TARNTOC_OK;
}

int purge_platform_record(tarntoc_toc *toc, tarntoc_model **model_ref, tarntoc_platform *platform)
{
    tarntoc_model *model = *model_ref;
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s: Purging platform \"%s\" from model.\n", model->name.c_str(),
                    platform_name(platform));
    // A model must not be left without platforms, so purging its last one purges the whole model.
    // The caller's model pointer may be null after a successful return for this reason.
    if (model->platforms.size() == 1) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: ** Last platform record in model--removing model.\n");
        return purge_model_record(toc, model_ref);
    }
    const std::string &root = toc->file.kvl_home;
    if (root.empty()) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Invalid kvl_home. Can not delete platform files.\n");
        return TARNTOC_E_KVL_HOME;
    }
    std::string platform_dir = platform_name(platform);
    if (!names_are_safe({&model->name, &platform_dir}))
        return TARNTOC_E_PLATFORM;
    std::string location = locate_model(root, model->name);
    // For model "abc" in "models" and platform "x86_linux" this removes "models/abc/x86_linux"
    // with everything below it. What else the model's directory holds stays for the other
    // platforms.
    if (!location.empty() &&
        failed(remove_from_library(toc, root, location + "/" + model->name + "/" + platform_dir, nullptr, "")))
        return TARNTOC_E_GENERAL;
    // In a dry run the answer is false and the platform stays in the model with its versions.
    if (drop_platform_versions(toc, model, platform))
        Tarntoc_util_remove_platform(model, platform);
    return TARNTOC_OK;
}

// Removes one .mdl file and then the version's record. Support files that the version used are not
// touched here; they merely lose a reference, and Tarntoc_purge_complete decides about them.
int purge_version_record(tarntoc_toc *toc, tarntoc_model **model_ref, tarntoc_version *version)
{
    tarntoc_model *model = *model_ref;
    tarntoc_platform *platform = version->platform;
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s: Purging version \"%s\" from platform \"%s\"\n", model->name.c_str(),
                    version->name.c_str(), platform_name(platform));
    // The last version takes its platform with it, and that step may go on to the model. Purging
    // the one version of a model with a single platform thus removes the model's directory and
    // clears the caller's pointer.
    if (platform->versions.size() == 1) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: ** Last version in model/platform--removing platform.\n");
        return purge_platform_record(toc, model_ref, platform);
    }
    const std::string &root = toc->file.kvl_home;
    if (root.empty()) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Invalid kvl_home. Can not delete platform files.\n");
        return TARNTOC_E_KVL_HOME;
    }
    std::string platform_dir = platform_name(platform);
    if (!names_are_safe({&model->name, &platform_dir, &version->name}))
        return TARNTOC_E_VERSION;
    // Opened before anything is removed, so that a log that cannot be written stops the purge
    // while file and record are both still there.
    LogFile log(open_purge_log());
    if (!log) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open purge.log file\n");
        return TARNTOC_E_OPEN;
    }
    std::string location = locate_model(root, model->name);
    if (!location.empty()) {
        // Model "abc", version "01000" and platform "x86_linux" under "models" give
        // "models/abc/x86_linux/abc01000.mdl". The log entry names the same file with the library
        // root in front.
        std::string mdl = location + "/" + model->name + "/" + platform_dir + "/" + model->name + version->name + ".mdl";
        if (failed(remove_from_library(toc, root, mdl, log.get(), "File: " + root + "/" + mdl + " is deleted\n")))
            return TARNTOC_E_GENERAL;
    }
    // Also reached when the model or its file was not found, so a record whose file has gone can
    // still be purged.
    drop_version(toc, model, version);
    return TARNTOC_OK;
}

// The argument checks every purge call shares; 0 when the call may go on.
int check_arguments(const tarntoc_toc *toc, tarntoc_model *const *model)
{
    if (!toc) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"toc\" = NULL\n");
        return TARNTOC_E_NO_TOC;
    }
    // The reference and the pointer behind it are both tested, because the callers read
    // `(*model)->toc` right after this check succeeds.
    if (!model || !*model) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"model\" = NULL\n");
        return TARNTOC_E_ARGUMENT;
    }
    return TARNTOC_OK;
}

}  // namespace

int Tarntoc_purge_model(tarntoc_toc *toc, tarntoc_model **model)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_purge_model");
        if (int error = check_arguments(toc, model))
            return tarntoc_errno = error;
        // A model of another TOC is refused: its references would be counted down in tables that
        // do not hold them, and its files looked for under the wrong root.
        if ((*model)->toc != toc) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Model is not contained by specified toc.\n");
            return tarntoc_errno = TARNTOC_E_MODEL;
        }
        return tarntoc_errno = purge_model_record(toc, model);
    });
}

int Tarntoc_purge_platform(tarntoc_toc *toc, tarntoc_model **model, tarntoc_platform *platform)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_purge_platform");
        if (int error = check_arguments(toc, model))
            return tarntoc_errno = error;
        if (!platform) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"platform\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        // Both links are checked, platform to model and model to TOC, since the purge changes the
        // lists and tables of all three.
        if (platform->model != *model || (*model)->toc != toc) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Platform \"%s\" is not contained by specified toc.\n",
                            platform_name(platform));
            return tarntoc_errno = TARNTOC_E_PLATFORM;
        }
        return tarntoc_errno = purge_platform_record(toc, model, platform);
    });
}

int Tarntoc_purge_version(tarntoc_toc *toc, tarntoc_model **model, tarntoc_version *version)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_purge_version");
        if (int error = check_arguments(toc, model))
            return tarntoc_errno = error;
        if (!version) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"version\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        // The platform link is tested for null first; purge_version_record follows it without a
        // further test.
        if (!version->platform || version->platform->model != *model || (*model)->toc != toc) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Version \"%s\" is not contained by specified toc.\n",
                            version->name.c_str());
            return tarntoc_errno = TARNTOC_E_VERSION;
        }
        return tarntoc_errno = purge_version_record(toc, model, version);
    });
}

// ---------------------------------------------------------------------------------------
// Versioned support files

namespace {

// A path as the versioned-name test splits it: the stem before the version digits of
// the last component, the digits (empty for a name without them) and the extension
// (from the component's last '.'; empty without one).  Files of one group share stem
// and extension, whatever digits the directories above them hold.
struct VersionedName {
    std::string stem, version, extension;
};

// "/lib1/lib/bin/tool01234.exe" splits into stem "/lib1/lib/bin/tool", version "01234" and
// extension ".exe". Exactly five digits are taken: "tool123456" has stem "tool1" and version
// "23456", while "tool1234" has no version and is all stem.
VersionedName split_versioned(const std::string &path)
{
    constexpr size_t kDigits = 5;
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a directory name is not an extension: for "/a.b/tool01234" the split falls back to
    // the end of the path, so the digits are still found.
    if (dot == std::string::npos || dot < base)
        dot = path.size();
    VersionedName name;
    name.extension = path.substr(dot);
    // With fewer than five characters before the dot the test is false at once, and the
    // subtraction below cannot wrap around. A slash is no digit, so the five characters also
    // cannot reach back into the directory part.
    bool digits = dot >= kDigits;
    for (size_t i = dot - (digits ? kDigits : 0); digits && i < dot; ++i)
        digits = path[i] >= '0' && path[i] <= '9';
    size_t stem_end = digits ? dot - kDigits : dot;
    name.stem = path.substr(0, stem_end);
    name.version = path.substr(stem_end, dot - stem_end);
    return name;
}

// True for a dangling link as well, as the link itself is the entry in question. A path that
// cannot be examined counts as absent.
bool exists_no_follow(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The record of (path, version, platform), added when the table has none.
core_service_data *core_service_record(tarntoc_toc *toc, const std::string &path, const std::string &version,
                                       platform_data *platform, int *index)
{
    // Path, version text and platform together identify a record, so one file can have several
    // records. Code that asks whether a file is in use has to compare paths, as Completion does.
    if (core_service_data *found = Tarntoc_util_find_core_service_data(toc, path, version, platform, index))
        return found;
    auto record = Tarntoc_util_new_core_service_data(path, version);
    // Set before the record enters the table, because later lookups match on the platform too.
    record->platform = platform;
    *index = Tarntoc_util_add_core_service_data(toc, std::move(record));
    return toc->core_service_table.at(*index);
}

std::string ctime_text()
{
    // The text of ctime_r ends in a newline, and the fallback is a newline as well. The log
    // heading that uses it is therefore a complete line in both cases.
    std::time_t now = std::time(nullptr);
    char text[64];
    return ctime_r(&now, text) ? text : "\n";
}

// The directories where the library's configuration files keep a platform's programs.
std::string platform_library_directory(const std::string &root, const platform_data *platform)
{
    // For "solaris" the directory is "<root>/lib/sun4Solaris.lib". A null platform or a name
    // outside the Platform table gives an empty string, which callers must test before they add a
    // file name to it.
    const char *arch = platform ? Get_Platform_Info(platform->name.c_str()) : nullptr;
    return arch ? root + "/lib/" + arch + ".lib" : std::string();
}

// Fills a location template of the Core_Service table.  The placeholders are replaced in
// one pass, so that a root or model directory that happens to hold a placeholder's text
// stays as it is.
std::string fill_template(const std::string &location, const std::string &root, const std::string &model_directory,
                          const std::string &model, const std::string &platform, const std::string &arch)
{
    // The closing ">" is part of each name, so "<model>" cannot match the beginning of
    // "<model_location>" and the order of the entries does not matter.
    const std::pair<const char *, const std::string *> values[] = {
        {"<KVL_HOME>", &root},       {"<model_location>", &model_directory},     {"<model>", &model},
        {"<platform>", &platform},   {"<platform_tavre_arch>", &arch},
    };
    std::string out;
    for (size_t at = 0; at < location.size();) {
        bool replaced = false;
        for (const auto &[name, value] : values)
            if (location.compare(at, std::strlen(name), name) == 0) {
                // The value goes to the output and the scan moves past the placeholder in the
                // template, so inserted text is not searched again. With root "/lib1" and model
                // "abc", "<KVL_HOME>/x/<model>" becomes "/lib1/x/abc".
                out += *value;
                at += std::strlen(name);
                replaced = true;
                break;
            }
        if (!replaced)
            out += location[at++];
    }
    return out;
}

// Sorts the core-service table so that each group stands together, oldest version first.
void sort_into_groups(tarntoc_toc *toc)
{
    // Stem and extension come first to bring a group together, then the version. Versions are
    // digits of one width or empty, so text order is numeric order: "00999" stands before "01000",
    // and a name without digits before both. The platform only settles ties. Positions taken from
    // the table before the sort are no longer valid.
    toc->core_service_table.sort([](const core_service_data &a, const core_service_data &b) {
        VersionedName x = split_versioned(a.name), y = split_versioned(b.name);
        if (int c = x.stem.compare(y.stem))
            return c < 0;
        if (int c = x.extension.compare(y.extension))
            return c < 0;
        if (int c = x.version.compare(y.version))
            return c < 0;
        return (a.platform ? a.platform->name : "") < (b.platform ? b.platform->name : "");
    });
}

// The runs of one group each, as [begin, end) positions of the sorted table.
std::vector<std::pair<int, int>> group_runs(const tarntoc_toc *toc)
{
    // The table must be sorted by sort_into_groups first, or one group would break into several
    // runs. Files tool00001, tool00002 and util00001 give the runs [0,2) and [2,3).
    std::vector<std::pair<int, int>> runs;
    const tarntoc_table<core_service_data> &table = toc->core_service_table;
    VersionedName previous;
    for (int i = 0; i < table.count(); ++i) {
        VersionedName name = split_versioned(table.at(i)->name);
        // The first record opens a run because there is none yet; `previous` is still blank at
        // that point and must not be relied on.
        if (runs.empty() || name.stem != previous.stem || name.extension != previous.extension)
            runs.emplace_back(i, i);
        runs.back().second = i + 1;
        previous = std::move(name);
    }
    return runs;
}

// A configuration line may name a model in another case, as the session library reads it.
tarntoc_model *find_model_any_case(const tarntoc_toc *toc, const std::string &name)
{
    // An exact match is preferred, so two models whose names differ just in case stay distinct for
    // a line that spells one of them correctly.
    if (tarntoc_model *model = Tarntoc_util_find_model(toc, name))
        return model;
    for (const auto &model : toc->models)
        if (strcasecmp(model->name.c_str(), name.c_str()) == 0)
            return model.get();
    return nullptr;
}

const char *kind_text(int kind)
{
    switch (kind) {
    case TARNTOC_VERSIONED_MODEL: return "model-versioned";
    case TARNTOC_VERSIONED_LIBRARY: return "library-versioned";
    default: return "user-versioned";
    }
}

}  // namespace

bool Tarntoc_purge_log_usable(std::string &reason)
{
    // Cleared so that an old error is not reported as the reason. If opening fails without setting
    // errno, EIO stands in. A successful test leaves purge.log behind if it did not exist.
    errno = 0;
    LogFile log(open_purge_log());
    if (log)
        return true;
    reason = std::strerror(errno ? errno : EIO);
    return false;
}

// `version` is overwritten in both cases: with the five digits and answer 1, or with an empty text
// and answer 0.
int Tarntoc_purge_file_versioned(const std::string &path, std::string &version)
{
    VersionedName name = split_versioned(path);
    version = name.version;
    return version.empty() ? 0 : 1;
}

// Records the versioned files of one directory without adding a reference. A file that no
// configuration or .mdl line claims later is therefore a candidate for deletion in
// Tarntoc_purge_complete.
void Tarntoc_purge_load_versioned_files(tarntoc_toc *toc, const std::string &directory, platform_data *platform)
{
    Tarntoc_trace trace("Tarntoc_purge_load_versioned_files", Tarntoc_trace::Step);
    std::vector<std::string> entries;
    Tarntoc_util_list_directory(directory, entries);
    for (const std::string &entry : entries) {
        const std::string path = directory + "/" + entry;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        std::string version;
        // A link to a directory is not skipped as a directory, since lstat reports the link; it is
        // recorded like a file if its name ends in a version.
        if (S_ISDIR(st.st_mode) || !Tarntoc_purge_file_versioned(path, version))
            continue;
        int index;
        core_service_record(toc, path, version, platform, &index);
    }
}

void Tarntoc_purge_load_all_versioned_files(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_purge_load_all_versioned_files", Tarntoc_trace::Step);
    const std::string &root = toc->file.kvl_home;
    // Files of these two directories are recorded without a platform. Completion::unused then lets
    // them go whichever platforms are selected, whereas files of a platform's own directory depend
    // on that platform's selection.
    Tarntoc_purge_load_versioned_files(toc, root + "/lib/bin", nullptr);
    Tarntoc_purge_load_versioned_files(toc, root + "/lib/data", nullptr);
    for (int i = 0; i < toc->platform_table.count(); ++i) {
        platform_data *platform = toc->platform_table.at(i);
        std::string directory = platform_library_directory(root, platform);
        // A platform outside the Platform table has no library directory to scan.
        if (!directory.empty())
            Tarntoc_purge_load_versioned_files(toc, directory, platform);
    }
}

// Returns -1 when the file cannot be opened or its first "%PLT" names a platform that the TOC does
// not have, otherwise 1, even if single lines could not be matched. The records are read
// completely first, because whether the file has a "%PLT" decides how its opening lines are
// treated.
int Tarntoc_util_read_kvl_file(tarntoc_toc *toc, const std::string &path)
{
    Tarntoc_trace trace("Tarntoc_util_read_kvl_file", Tarntoc_trace::Step);
    FILE *file = subs_fopen_regular(path.c_str());
    if (!file) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open kvl file: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
        return -1;
    }
    std::vector<std::vector<std::string>> records;
    std::string line;
    while (Tarntoc_util_read_line(file, line) == SubsLineReader::Line) {
        std::vector<std::string> words = Tarntoc_util_split_words(line, 4);
        // Blank lines are dropped here; is_key below reads the first word without testing for one.
        if (!words.empty())
            records.push_back(std::move(words));
    }
    std::fclose(file);
    auto is_key = [](const std::vector<std::string> &words, const char *key) {
        return strcasecmp(words[0].c_str(), key) == 0;
    };

    // Records before the first "%PLT" belong to no platform; a file without one is the
    // tool's own platform's.  A later "%PLT" changes the platform of what follows, as the
    // session library reads it.
    size_t first = 0;
    while (first < records.size() && !is_key(records[first], "%PLT"))
        ++first;
    platform_data *platform = nullptr;
    // No "%PLT" was found, so reading starts at the first record again. If the TOC lacks the
    // tool's own platform, `platform` stays null and the loop below passes over the records.
    if (first == records.size()) {
        platform = Tarntoc_util_find_platform_data(toc, Tarntoc_own_platform(), nullptr);
        first = 0;
    } else {
        const std::string name = records[first].size() > 1 ? records[first][1] : "";
        platform = Tarntoc_util_find_platform_data(toc, name, nullptr);
        if (!platform) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not find platform: %s\n", subs_quote(name).c_str());
            return -1;
        }
    }
    const std::string &root = toc->file.kvl_home;
    for (size_t i = first; i < records.size(); ++i) {
        const std::vector<std::string> &words = records[i];
        if (is_key(words, "%PLT")) {
            // An unknown platform here does not end the file: `platform` becomes null and the
            // lines are skipped until another "%PLT" names a known one.
            platform = Tarntoc_util_find_platform_data(toc, words.size() > 1 ? words[1] : "", nullptr);
            continue;
        }
        // "%EXE" and "%MOD" both need a name and a version after the key word.
        if (!platform || words.size() < 3)
            continue;
        if (is_key(words, "%EXE")) {
            std::string directory = platform_library_directory(root, platform);
            if (directory.empty())
                continue;
            // On "solaris" the line "%EXE tool 01234" means
            // "<root>/lib/sun4Solaris.lib/tool01234". On "pcnt" the file name also gets ".exe",
            // which then becomes the extension of its group.
            std::string program = directory + "/" + words[1] + words[2] + (platform->name == "pcnt" ? ".exe" : "");
            if (!exists_no_follow(program)) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Could not find file: %s \n",
                                subs_quote(program, kSubsQuotePathLimit).c_str());
                continue;
            }
            int index;
            // Path, version and platform are the values the directory scan uses for a five-digit
            // version, so the scan's record is found again and no second one arises for the file.
            core_service_data *record = core_service_record(toc, program, words[2], platform, &index);
            // The configuration names the file: it is in use, also when an earlier scan of
            // the directory made its record.
            ++record->references;
            record->versioned = TARNTOC_VERSIONED_USER;
        } else if (is_key(words, "%MOD")) {
            const std::string &name = words[1], &version_name = words[2];
            tarntoc_model *model = find_model_any_case(toc, name);
            tarntoc_platform *record = Tarntoc_util_find_platform(model, platform->name);
            tarntoc_version *version = Tarntoc_util_find_version(record, version_name);
            // The first of the three lookups that failed chooses the message, so a missing model
            // is not reported as a missing platform.
            if (!model) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Could not locate model: %s\n", subs_quote(name).c_str());
            } else if (!record) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Could not locate platform: %s for model %s\n",
                                platform->name.c_str(), subs_quote(name).c_str());
            } else if (!version) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Could not locate version: %s for model %s, platform %s\n",
                                subs_quote(version_name).c_str(), subs_quote(name).c_str(), platform->name.c_str());
            } else {
                // Every version a configuration line names stays, whichever file or line
                // names it and whatever alias it is given: a design may ask for any of them.
                version->mark |= TARNTOC_MARK_KEEP;
            }
        }
    }
    return 1;
}

void Tarntoc_util_load_all_user_versioned_files(tarntoc_toc *toc, const std::vector<std::string> &files)
{
    Tarntoc_trace trace("Tarntoc_util_load_all_user_versioned_files", Tarntoc_trace::Step);
    const char *config = std::getenv("KVL_CONFIG");
    std::string list = config ? config : "";
    for (size_t start = 0; start < list.size();) {
        // With "a.kvl::b.kvl" the ends are 5, 6 and 12: the first file is read, the empty entry
        // between the colons is skipped, and the second is read. Limiting `end` to the size ends
        // the last entry without a colon and keeps the addition below from wrapping.
        size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            Tarntoc_util_read_kvl_file(toc, list.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string &file : files)
        if (!file.empty())
            Tarntoc_util_read_kvl_file(toc, file);
}

// Reads one .mdl file and ties the version to the support files its lines name. Each line's key
// word selects a row of Core_Service, which tells which word is the file name and where to look
// for it. Returns -1 if the file cannot be opened, otherwise 0, even when some lines find no file.
int Get_core_service(tarntoc_toc *toc, const std::string &mdl, const std::string &model_directory,
                     const std::string &model, tarntoc_version *version)
{
    Tarntoc_trace trace("Get_core_service", Tarntoc_trace::Step);
    platform_data *platform = version->platform ? version->platform->data : nullptr;
    const std::string platform_text = platform ? platform->name : "";
    const char *arch = Get_Platform_Info(platform_text.c_str());
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Reading MDL File: %s\n", subs_quote(mdl, kSubsQuotePathLimit).c_str());
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "Info:   platform %s, model path %s\n", platform_text.c_str(),
                    subs_quote(model_directory, kSubsQuotePathLimit).c_str());
    FILE *file = subs_fopen_regular(mdl.c_str());
    if (!file) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open mdl file: %s\n", subs_quote(mdl, kSubsQuotePathLimit).c_str());
        // Without the file nobody knows what the version needs. The flag makes
        // Completion::protect_unread_versions keep the files that may belong to it.
        version->description_unread = true;
        return -1;
    }
    std::string line;
    while (Tarntoc_util_read_line(file, line) == SubsLineReader::Line) {
        std::vector<std::string> words = Tarntoc_util_split_words(line, 3);
        if (words.empty())
            continue;
        int key = Get_Core_Service_Info(words[0].c_str());
        if (key < 0) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not find mdl command: %s\n", subs_quote(words[0]).c_str());
            continue;
        }
        const Tarntoc_core_service_info &service = Core_Service[key];
        // The line is too short to hold the word that this command keeps its file name in.
        if (words.size() <= static_cast<size_t>(service.word))
            continue;
        const std::string &name = words[static_cast<size_t>(service.word)];
        // The template is split before it is filled in: a root holding a blank or a ':'
        // stays one directory.
        const std::string locations = service.location;
        std::string path, tried;
        // Tries the directories of the template in order and stops at the first that holds the
        // file. `tried` keeps the last candidate, which is the one the log names when none exists.
        for (size_t at = 0; path.empty() && at < locations.size();) {
            size_t end = std::min(locations.find_first_of(" :", at), locations.size());
            if (end > at) {
                // A platform outside the Platform table has no architecture name; its own name
                // takes that place in the template.
                tried = fill_template(locations.substr(at, end - at), toc->file.kvl_home, model_directory, model,
                                      platform_text, arch ? arch : platform_text) +
                        "/" + name;
                if (exists_no_follow(tried))
                    path = tried;
            }
            at = end + 1;
        }
        if (path.empty()) {
            append_purge_log("Could not locate core service file: " + tried + " \n");
            continue;
        }
        // A 'P' in the row's kind marks a file that belongs to the version's platform. Others are
        // recorded without one, so versions of several platforms can share the record.
        bool platform_file = std::strchr(service.kind, 'P') != nullptr;
        // The version the directory scan gives the same file, so that the file has one
        // record; a name that is not versioned keeps the digits before its first '.'.
        std::string digits;
        if (!Tarntoc_purge_file_versioned(path, digits))
            digits = Tarntoc_util_get_version(name);
        int index;
        core_service_data *record =
            core_service_record(toc, path, digits, platform_file ? platform : nullptr, &index);
        // Overrides what an earlier step set; Tarntoc_util_group_core_service_data then spreads
        // the kind over the file's group.
        record->versioned = TARNTOC_VERSIONED_MODEL;
        auto &refs = version->core_services;
        // Several lines of one .mdl file may lead to the same file. Counting it once per version
        // matches drop_version, which releases one reference for each record in the list.
        if (std::find(refs.begin(), refs.end(), record) == refs.end())
            Tarntoc_util_add_core_service_data_reference(toc, version, index);
    }
    std::fclose(file);
    return 0;
}

int Tarntoc_util_load_core_service(tarntoc_toc *toc)
{
    return Tarntoc_guard(1, [&] {
        Tarntoc_trace trace("Tarntoc_util_load_core_service", Tarntoc_trace::Step);
        if (!toc)
            return 1;
        // Writes the heading of this purge and at the same time proves that the log can be
        // written, before the tables are filled.
        if (!append_purge_log("Files removed by Vx_Admin on: " + ctime_text())) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open purge.log file\n");
            return 1;
        }
        const std::string &root = toc->file.kvl_home;
        for (const auto &model : toc->models) {
            std::string directory;
            // Only the library's own model directories: the purge never reaches beyond the root.
            if (!Tarntoc_util_safe_name(model->name) || !Tarntoc_generate_locate_model(root, model->name, directory, 0)) {
                append_purge_log("Can't find model: " + model->name + " ...ignoring\n");
                continue;
            }
            for (const auto &platform : model->platforms) {
                const std::string platform_dir = platform_name(platform.get());
                if (!Tarntoc_util_safe_name(platform_dir))
                    continue;
                // The path is built the way purge_version_record builds it, model name and version
                // joined. The result is not needed here: a file that cannot be opened leaves its
                // mark on the version.
                for (auto version = platform->versions.rbegin(); version != platform->versions.rend(); ++version)
                    Get_core_service(toc,
                                     directory + "/" + model->name + "/" + platform_dir + "/" + model->name +
                                         (*version)->name + ".mdl",
                                     directory, model->name, version->get());
            }
        }
        return 0;
    });
}

// Enters the products named by the "%MOD" records of the version-data files as if they were
// models, so that their support files are counted and purged like those of simulation models. The
// entries are temporary: Tarntoc_remove_nonsimulation_models takes the marked models out again at
// the end of the purge.
int Tarntoc_load_nonsimulation_models_core_service(tarntoc_toc *toc)
{
    return Tarntoc_guard(1, [&] {
        Tarntoc_trace trace("Tarntoc_load_nonsimulation_models_core_service", Tarntoc_trace::Step);
        if (!toc)
            return 1;
        // The temporary closes the log again at once; this is a test that it can be opened, made
        // before the TOC is changed.
        if (!LogFile(open_purge_log())) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open purge.log file\n");
            return 1;
        }
        const std::string &root = toc->file.kvl_home;
        for (int i = 0; i < toc->platform_table.count(); ++i) {
            const std::string platform = toc->platform_table.at(i)->name;
            std::vector<std::string> files;
            std::vector<Tarntoc_nonsim_model> products;
            Tarntoc_generate_list_of_kvd_files(root, platform, files);
            Tarntoc_generate_list_of_nonsimulation_models(files, products);
            for (const Tarntoc_nonsim_model &product : products) {
                if (!Tarntoc_util_safe_name(product.model) || !Tarntoc_util_safe_name(platform))
                    continue;
                tarntoc_model *model = Tarntoc_util_find_model(toc, product.model);
                if (!model) {
                    auto created = Tarntoc_util_new_model(product.model, "", product.model, {}, product.model);
                    // A product has no function of its own, so it refers to the first one in the
                    // table, if there is one.
                    if (toc->function_table.count() > 0)
                        Tarntoc_util_add_function_data_reference(toc, created.get(), 0);
                    model = Tarntoc_util_add_model(toc, std::move(created));
                }
                // The mark also goes on a model of that name which the TOC already held. From here
                // on dry_run does not keep its records.
                model->mark |= TARNTOC_MARK_NONSIM;
                tarntoc_platform *record = Tarntoc_util_find_platform(model, platform);
                if (!record) {
                    record = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
                    // `i` is the position of this platform in the platform table, so the new
                    // record refers to exactly the platform whose files are being read.
                    Tarntoc_util_add_platform_data_reference(toc, record, i);
                }
                std::string directory;
                if (!Tarntoc_generate_locate_model(root, product.model, directory, 0)) {
                    append_purge_log("Can't find model: " + product.model + "\n");
                    continue;
                }
                const std::string platform_dir = directory + "/" + product.model + "/" + platform;
                std::vector<std::string> entries;
                Tarntoc_util_list_directory(platform_dir, entries);
                for (const std::string &entry : entries) {
                    size_t dot = entry.rfind('.');
                    std::string name = Tarntoc_util_get_version(entry);
                    // Accepts names ending exactly in ".mdl" whose version text can serve as part
                    // of a path. For "abc01000.mdl" that text is "01000".
                    if (dot == std::string::npos || entry.compare(dot, std::string::npos, ".mdl") != 0 ||
                        !Tarntoc_util_safe_name(name))
                        continue;
                    tarntoc_version *version = Tarntoc_util_find_version(record, name);
                    if (!version) {
                        int at = Tarntoc_util_add_version(record, Tarntoc_util_new_version(name));
                        version = record->versions[static_cast<size_t>(at)].get();
                        // The version that the version-data file names is the current one of the
                        // product and is marked to be kept. Others found in the directory are
                        // recorded without the mark.
                        if (name == product.version)
                            version->mark |= TARNTOC_MARK_KEEP;
                    }
                    Get_core_service(toc, platform_dir + "/" + entry, directory, product.model, version);
                }
            }
        }
        return 0;
    });
}

// Gives the members of each group one common kind, which Completion::group later reads from the
// first member alone. It has to run after the loading steps, because the .mdl and configuration
// lines they read are what sets the kinds.
void Tarntoc_util_group_core_service_data(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_util_group_core_service_data", Tarntoc_trace::Step);
    sort_into_groups(toc);
    tarntoc_table<core_service_data> &table = toc->core_service_table;
    for (const auto &[begin, end] : group_runs(toc)) {
        int kind = TARNTOC_VERSIONED_UNKNOWN;
        for (int i = begin; i < end; ++i) {
            // One member of known kind decides for its group: if tool00001 is unknown and
            // tool00002 belongs to a model, both become model-versioned. Where members disagree,
            // the last one in version order wins.
            int member = table.at(i)->versioned;
            if (member == TARNTOC_VERSIONED_MODEL || member == TARNTOC_VERSIONED_USER)
                kind = member;
        }
        if (kind == TARNTOC_VERSIONED_UNKNOWN) {
            VersionedName name = split_versioned(table.at(begin)->name);
            // Nothing refers to the group, so the directory is asked: if "tool.exe" stands beside
            // "tool01234.exe" the group counts as the library's, otherwise as the user's.
            kind = exists_no_follow(name.stem + name.extension) ? TARNTOC_VERSIONED_LIBRARY : TARNTOC_VERSIONED_USER;
        }
        for (int i = begin; i < end; ++i)
            table.at(i)->versioned = kind;
    }
}

// The versions' lists are emptied before the table is cleared, so that no version points at a
// destroyed record. Single references need no release, since the counts vanish with the records.
void Tarntoc_util_clean_core_service(tarntoc_toc *toc)
{
    for (const auto &model : toc->models)
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions)
                version->core_services.clear();
    toc->core_service_table.clear();
}

void Tarntoc_remove_nonsimulation_models(tarntoc_toc *toc)
{
    // Collected first, because removing a model changes the list that this loop runs over.
    std::vector<tarntoc_model *> products;
    for (const auto &model : toc->models)
        if (model->mark & TARNTOC_MARK_NONSIM)
            products.push_back(model.get());
    // References are released from the inside out, versions, then platform data, then the
    // function, while the records holding them still exist. The model goes last.
    for (tarntoc_model *model : products) {
        for (const auto &platform : model->platforms) {
            for (const auto &version : platform->versions)
                Tarntoc_util_release_version_references(toc, version.get());
            Tarntoc_util_release_platform_data_reference(toc, platform->data);
        }
        Tarntoc_util_release_function_data_reference(toc, model->function);
        Tarntoc_util_remove_model(toc, model);
    }
}

namespace {

// Deleting the surplus support files of a purge.
class Completion {
public:
    // Needs a non-null TOC and an open log, neither of which it owns. The files in use are noted
    // by path once, at the start, so references must be final by now. The protected groups are
    // worked out next, and after that `group` may be called.
    Completion(tarntoc_toc *toc, FILE *log) : toc_(toc), log_(log), root_(toc->file.kvl_home)
    {
        library_ = root_ + "/lib/";
        for (const auto &record : toc->core_service_table)
            if (record->references > 0)
                in_use_.insert(record->name);
        protect_unread_versions();
    }

    int result() const { return result_; }

    // Decides about one run [begin, end) of the sorted table, with the oldest version at `begin`.
    // The order matters, because "newest" is judged by position. A group of unknown kind loses
    // nothing.
    void group(int begin, int end, int keep)
    {
        const tarntoc_table<core_service_data> &table = toc_->core_service_table;
        const core_service_data *first = table.at(begin);
        // The key has no version in it, so a single protected file keeps the other versions of its
        // group as well.
        if (protected_.count(group_key(first->name)))
            return;
        int kind = first->versioned;
        if (kind == TARNTOC_VERSIONED_MODEL) {
            // Of a model's files in the library's lib directory the newest stays.
            for (int i = begin; i < end; ++i) {
                const core_service_data *member = table.at(i);
                bool in_library = member->name.compare(0, library_.size(), library_) == 0;
                // Of tool00001 to tool00003 in "<root>/lib/", the first two may go if unused and
                // the third stays. Below a model's own directory the newest may go as well. `keep`
                // plays no part for this kind.
                if (unused(member) && (!in_library || i + 1 < end))
                    remove(member);
            }
        } else if (kind == TARNTOC_VERSIONED_LIBRARY || kind == TARNTOC_VERSIONED_USER) {
            // The newest `keep` members stay; a member in use never counts against them.
            for (int i = begin; i < end - keep; ++i)
                if (unused(table.at(i)))
                    remove(table.at(i));
        }
    }

private:
    static std::string group_key(const std::string &path)
    {
        VersionedName name = split_versioned(path);
        return tarntoc_key_part(name.stem) + name.extension;
    }

    // A file nothing uses, of no platform or of a platform chosen for the purge.
    static bool unused(const core_service_data *record)
    {
        // The lowest bit of `selected` tells that the purge covers the platform. A file of a
        // platform that was not chosen stays even when no version refers to it.
        return record->references == 0 && (!record->platform || (record->platform->selected & 1));
    }

    // A kept version whose .mdl file could not be read still needs files nobody can
    // name: its model's files and the files of its version stay.
    void protect_unread_versions()
    {
        for (const auto &model : toc_->models)
            for (const auto &platform : model->platforms)
                for (const auto &version : platform->versions) {
                    if (!version->description_unread)
                        continue;
                    Tarntoc_message(TARNTOC_LEVEL_INFO,
                                    "Info: %s version %s keeps its files: its description file could not be read.\n",
                                    model->name.c_str(), version->name.c_str());
                    for (const auto &record : toc_->core_service_table) {
                        bool in_model = false;
                        for (const char *location : Tarntoc_model_locations) {
                            std::string directory = root_ + "/" + location + "/" + model->name + "/";
                            // The closing slash in the directory keeps model "abc" from claiming
                            // the files of "abcd". Both locations are tried, since the record
                            // holds a full path.
                            in_model = in_model || record->name.compare(0, directory.size(), directory) == 0;
                        }
                        // The second test reaches files outside the model's directory that carry
                        // the version's digits, such as a program in a library directory. It may
                        // keep more than needed, which is the harmless direction.
                        if (in_model || split_versioned(record->name).version == version->name)
                            protected_.insert(group_key(record->name));
                    }
                }
    }

    void remove(const core_service_data *record)
    {
        // Another record of the same file (of another version text or platform) in use.
        if (in_use_.count(record->name))
            return;
        struct stat st;
        if (lstat(record->name.c_str(), &st) != 0 && errno == ENOENT)
            return;  // gone already, with its model's directory perhaps
        // The relative path is measured from the resolved root, which is why the removal below is
        // given resolved(root_) and not root_ itself.
        std::string relative;
        if (!relative_to_root(root_, record->name, relative)) {
            std::fprintf(log_, "File: %s is not deleted (outside library)\n", record->name.c_str());
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Not inside the library, not deleted: %s\n",
                            subs_quote(record->name, kSubsQuotePathLimit).c_str());
            return;
        }
        // remove_from_library would take a directory with everything below it. A record stands for
        // one file, so a directory that now has its name is refused and reported as an error.
        if (S_ISDIR(st.st_mode)) {
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Not a file, not deleted: %s\n",
                            subs_quote(record->name, kSubsQuotePathLimit).c_str());
            result_ = TARNTOC_E_GENERAL;
            return;
        }
        std::string entry = "File: " + record->name + " is deleted (" + kind_text(record->versioned) + ")\n";
        switch (remove_from_library(toc_, resolved(root_), relative, log_, entry)) {
        case Removal::Removed:
        case Removal::Missing:
            break;
        // The error is remembered and the remaining files are still processed, so one file that
        // resists does not stop the purge.
        case Removal::Outside:
        case Removal::Failed:
            result_ = TARNTOC_E_GENERAL;
            break;
        }
    }

    tarntoc_toc *toc_;
    FILE *log_;
    // `root_` is the root as the TOC spells it and `library_` is its lib directory with a closing
    // slash; both are compared with the beginning of record names, which are built from the same
    // spelling.
    std::string root_, library_;
    // Holds group keys without version digits, whereas `in_use_` below holds full paths.
    std::set<std::string> protected_;
    std::unordered_set<std::string> in_use_;
    int result_ = TARNTOC_OK;
};

}  // namespace

// Last step of a purge: deletes the surplus support files and then discards what the loading steps
// added to the TOC. With deferred removals a result of 0 means that the files are queued, not that
// they are gone.
int Tarntoc_purge_complete(tarntoc_toc *toc, int keep)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_purge_complete");
        if (!toc) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"toc\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        }
        int result = TARNTOC_OK;
        LogFile log(open_purge_log());
        if (!log) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open purge.log file\n");
            result = TARNTOC_E_OPEN;
        } else if (toc->file.kvl_home.empty()) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Invalid kvl_home. Can not delete core service files.\n");
            result = TARNTOC_E_KVL_HOME;
        } else {
            // Sorted again because group_runs and the choice of the newest member rely on the
            // order, and records may have been added since the last sort.
            sort_into_groups(toc);
            Completion completion(toc, log.get());
            // A negative `keep` is raised to 0; otherwise end - keep would run past the group, for
            // example to 6 for end 5 and keep -1.
            for (const auto &[begin, end] : group_runs(toc))
                completion.group(begin, end, std::max(keep, 0));
            result = completion.result();
        }
        log.reset();
        // Runs after an error too, so a failed purge leaves no temporary records behind. The
        // core-service table is cleared first: the products' versions then have empty lists, and
        // releasing their references cannot touch a destroyed record.
        Tarntoc_util_clean_core_service(toc);
        Tarntoc_remove_nonsimulation_models(toc);
        return tarntoc_errno = result;
    });
}

// Switching off also discards what is still queued, so Tarntoc_purge_remove_pending has to be
// called before that if the files are to go. A null TOC is ignored.
void Tarntoc_purge_defer_removals(tarntoc_toc *toc, bool defer)
{
    if (!toc)
        return;
    toc->defer_removals = defer;
    if (!defer)
        toc->pending_removals.clear();
}

// Counts queued removals, not files: a model's directory is one entry however much it holds. A
// null TOC counts as 0.
std::size_t Tarntoc_purge_pending_count(const tarntoc_toc *toc)
{
    return toc ? toc->pending_removals.size() : 0;
}

// Carries out the removals that remove_from_library queued, in the order they were queued.
// `interrupted` may be null; otherwise it is asked before each removal, and a nonzero answer stops
// the work between two entries.
int Tarntoc_purge_remove_pending(tarntoc_toc *toc, int (*interrupted)(void))
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_purge_remove_pending");
        if (!toc)
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        std::vector<tarntoc_pending_removal> &pending = toc->pending_removals;
        if (pending.empty())
            return tarntoc_errno = TARNTOC_OK;
        // If the log cannot be opened the queue is left as it is, so the call can be repeated.
        LogFile log(open_purge_log());
        if (!log) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open purge.log file\n");
            return tarntoc_errno = TARNTOC_E_OPEN;
        }
        int result = TARNTOC_OK;
        std::size_t done = 0;
        for (; done < pending.size(); ++done) {
            if (interrupted && interrupted()) {
                result = TARNTOC_E_INTERRUPTED;
                break;
            }
            const tarntoc_pending_removal &removal = pending[done];
            struct stat st;
            // Gone with a directory removed before it.
            if (lstat((removal.root + "/" + removal.relative).c_str(), &st) != 0 && errno == ENOENT)
                continue;
            // A failure sets the result and the loop goes on. The entry still counts as done and
            // is not tried again by a later call.
            if (Tarntoc_util_remove_below(removal.root, removal.relative) != 0) {
                result = TARNTOC_E_GENERAL;
                continue;
            }
            if (!removal.log_entry.empty()) {
                std::fputs(removal.log_entry.c_str(), log.get());
                // Written out after each entry, so that the log agrees with the library even if
                // the process ends in the middle of the queue.
                std::fflush(log.get());
            }
        }
        // Of five entries with an interruption before the third, the first two are dropped and
        // three wait for the next call.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
        return tarntoc_errno = result;
    });
}

// Asks the session library to create each recorded version of the tool's own platform and logs
// whether that worked. An invalid model does not change the result, which is 0 once the session
// has run; the verdicts are in purge.log.
int Tarntoc_purge_check_model(tarntoc_toc *toc)
{
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_purge_check_model");
        if (!toc)
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        // This fills tvx_EP, so it has to succeed before the table is used below.
        if (!Tarntoc_tavre_provide())
            return tarntoc_errno = TARNTOC_E_TAVRE;
        const tvx_EntryTable &tvx = *tvx_EP;
        // The session calls answer nonzero when messages are waiting. Passing each answer through
        // here empties them before the next call.
        auto drained = [](int pending) {
            if (pending)
                Tarntoc_tavre_messages();
        };
        drained(tvx.tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_GENERAL, "vx_admin"));
        drained(tvx.tvx_Session_SetProductRoot(toc->file.kvl_home.c_str()));
        for (const auto &model : toc->models) {
            // The tool can load models of its own platform only, so a model without a record for
            // it is passed over and gets no line in the log.
            const tarntoc_platform *platform = Tarntoc_util_find_platform(model.get(), Tarntoc_own_platform());
            if (!platform)
                continue;
            for (const auto &version : platform->versions) {
                const std::string name = model->name + ":" + version->name;
                // Set beforehand so that a call that fails without storing an id is recognized as
                // an invalid model.
                uint32_t id = TVX_MODEL_NONE;
                drained(tvx.tvx_Session_CreateModel(name.c_str(), &id));
                append_purge_log("Model " + name + (id == TVX_MODEL_NONE ? " is invalid\n\n" : " is valid\n\n"));
                // Released before the next version is created, so the session does not gather the
                // models of the whole library.
                if (id != TVX_MODEL_NONE)
                    drained(tvx.tvx_Model_Release(id));
            }
        }
        drained(tvx.tvx_Session_End());
        return tarntoc_errno = TARNTOC_OK;
    });
}
