// tarntoc_purge: removing models, platforms and versions from a table of contents and
// from the library that it describes.
//
// Owns Tarntoc_purge_model, Tarntoc_purge_platform and Tarntoc_purge_version.  A model's
// files are found where the library installs models, <root>/models and then
// <root>/foundry; nothing outside the library root is ever removed (checked on the
// resolved path), and a symbolic link is removed as a link, never followed.  Only what
// was removed is logged as deleted in purge.log; a removal that fails is reported and
// the TOC keeps the record.  In a dry run (`no_purge` 1 or more) nothing is removed, the
// log lists what would be, and a simulation model keeps its records.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "subs_open.h"
#include "subs_quote.h"
#include "tarntoc.h"
#include "tarntoc_internal.h"
#include "tarntoc_util.h"

namespace {

// The directories of a library root that hold models, in search order.
constexpr const char *kModelLocations[] = {"models", "foundry"};

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using LogFile = std::unique_ptr<FILE, FileCloser>;

struct PathFree {
    void operator()(char *path) const { std::free(path); }
};
using ResolvedPath = std::unique_ptr<char, PathFree>;

const char *platform_name(const tarntoc_platform *platform)
{
    return platform->data ? platform->data->name.c_str() : "";
}

bool dry_run(const tarntoc_model *model)
{
    return no_purge >= 1 && !(model->mark & TARNTOC_MARK_NONSIM);
}

// The directory of the root ("models" or "foundry") that holds the model, or empty.
std::string locate_model(const std::string &root, const std::string &model)
{
    for (const char *location : kModelLocations) {
        struct stat st;
        if (lstat((root + "/" + location + "/" + model).c_str(), &st) == 0)
            return location;
    }
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s is not installed under %s -- nothing removed.\n", model.c_str(),
                    root.c_str());
    return std::string();
}

// The directory that holds `path` lies inside the library root once every link is
// resolved.  The last component is not resolved: a link there is removed as a link.
bool inside_root(const std::string &root, const std::string &path)
{
    ResolvedPath resolved_root(realpath(root.c_str(), nullptr));
    ResolvedPath resolved_parent(realpath(path.substr(0, path.rfind('/')).c_str(), nullptr));
    if (!resolved_root || !resolved_parent)
        return false;
    std::string prefix = resolved_root.get();
    if (prefix != "/")
        prefix += "/";
    std::string parent = std::string(resolved_parent.get()) + "/";
    return parent.compare(0, prefix.size(), prefix) == 0;
}

enum class Removal { Removed, Missing, Failed };

// purge.log in the working directory, opened for appending; a FIFO in its place without
// a reader is refused rather than waited on.
FILE *open_purge_log()
{
    int fd = subs_open_write("purge.log", O_WRONLY | O_CREAT | O_APPEND, 0666);
    FILE *log = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (!log && fd >= 0)
        close(fd);
    return log;
}

// Removes root/relative (a file, or a directory with everything below it) and logs the
// removal in `log` when given.  A dry run only logs.  The removal walks from the root
// without passing through a link, so a directory swapped for one meanwhile leads nowhere.
Removal remove_from_library(const std::string &root, const std::string &relative, FILE *log)
{
    const std::string path = root + "/" + relative;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Not installed, nothing removed: %s\n", path.c_str());
            return Removal::Missing;
        }
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Cannot remove file: %s\n", path.c_str());
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "       %s\n", std::strerror(errno));
        return Removal::Failed;
    }
    if (!inside_root(root, path)) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Not inside the library, nothing removed: %s\n", path.c_str());
        return Removal::Failed;
    }
    if (no_purge < 1 && Tarntoc_util_remove_below(root, relative) != 0)
        return Removal::Failed;
    if (log)
        std::fprintf(log, "File: %s is deleted\n", path.c_str());
    return Removal::Removed;
}

// The purge names each of these as one path component below the root.
bool names_are_safe(std::initializer_list<const std::string *> names)
{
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
    for (core_service_data *record : version->core_services)
        Tarntoc_util_release_core_service_data_reference(toc, record);
    version->core_services.clear();
    if (dry_run(model))
        return;
    for (const auto &timing : version->timing_versions)
        Tarntoc_util_release_vendor_data_reference(toc, timing->vendor);
    for (marketing_data *record : version->marketing)
        Tarntoc_util_release_marketing_data_reference(toc, record);
    Tarntoc_util_remove_version(version->platform, version);
}

// Drops every version of the platform record; a dry run keeps the record with them.
// Answers whether the record itself may go.
bool drop_platform_versions(tarntoc_toc *toc, const tarntoc_model *model, tarntoc_platform *platform)
{
    std::vector<tarntoc_version *> versions;
    for (const auto &version : platform->versions)
        versions.push_back(version.get());
    for (tarntoc_version *version : versions)
        drop_version(toc, model, version);
    if (dry_run(model))
        return false;
    Tarntoc_util_release_platform_data_reference(toc, platform->data);
    return true;
}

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
    if (!location.empty() && remove_from_library(root, location + "/" + model->name, nullptr) == Removal::Failed)
        return TARNTOC_E_GENERAL;
    bool records_go = true;
    for (const auto &platform : model->platforms)
        records_go = drop_platform_versions(toc, model, platform.get()) && records_go;
    if (!records_go)
        return TARNTOC_OK;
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
    if (!location.empty() &&
        remove_from_library(root, location + "/" + model->name + "/" + platform_dir, nullptr) == Removal::Failed)
        return TARNTOC_E_GENERAL;
    if (drop_platform_versions(toc, model, platform))
        Tarntoc_util_remove_platform(model, platform);
    return TARNTOC_OK;
}

int purge_version_record(tarntoc_toc *toc, tarntoc_model **model_ref, tarntoc_version *version)
{
    tarntoc_model *model = *model_ref;
    tarntoc_platform *platform = version->platform;
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s: Purging version \"%s\" from platform \"%s\"\n", model->name.c_str(),
                    version->name.c_str(), platform_name(platform));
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
    LogFile log(open_purge_log());
    if (!log) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open purge.log file\n");
        return TARNTOC_E_OPEN;
    }
    std::string location = locate_model(root, model->name);
    if (!location.empty()) {
        std::string mdl = location + "/" + model->name + "/" + platform_dir + "/" + model->name + version->name + ".mdl";
        if (remove_from_library(root, mdl, log.get()) == Removal::Failed)
            return TARNTOC_E_GENERAL;
    }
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
        if (!version->platform || version->platform->model != *model || (*model)->toc != toc) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Version \"%s\" is not contained by specified toc.\n",
                            version->name.c_str());
            return tarntoc_errno = TARNTOC_E_VERSION;
        }
        return tarntoc_errno = purge_version_record(toc, model, version);
    });
}
