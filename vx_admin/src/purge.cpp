// purge.cpp - the purge of old model versions from the open library, and -purge.
//
// Owns the steps of a purge that the purge dialogs and the batch verb share: generating a
// table of contents from the installed files when the library has none to purge from,
// starting and ending purge mode, checking the choices, loading what the catalogue needs
// to tell used support files from unused ones, purging the chosen versions (the catalogue
// removes their files and logs them in purge.log), commenting them out of the
// configuration files and writing the library cache back.  The removal itself is the
// catalogue's; this module decides which versions go and keeps the library's files in
// step with it.  Configuration files are only ever replaced whole, through a temporary
// file and a rename, once every version of their platform was handled, so an interrupted
// or failed purge never leaves one half written.  The order is what keeps the library
// whole whenever the purge stops: first the decisions (the catalogue queues the files),
// then the configuration files and the cache, which then name only what will remain,
// and only then the removals.  A dry run (NO_PURGE) and a purge over a generated table of
// contents write neither configuration files nor the cache.

#include "purge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "cmdline.h"
#include "fileio.h"
#include "install.h"
#include "journal.h"
#include "messages.h"
#include "subs_lines.h"
#include "subs_quote.h"
#include "subs_library.h"
#include "tarntoc_generate.h"
#include "tarntoc_platform.h"
#include "tarntoc_purge.h"
#include "tarntoc_util.h"
#include "utilities.h"

const char *const purge_caution_text =
    "Caution\n\nPurging models can result in the deletion of files needed \nby models not installed in $KVL_HOME "
    "or specified in      \ncustom configuration (KVL) files. Before purging models,  \nit is best to check with "
    "Kelvane users at your site    \nto see if they still need access to specific older        \nmodel versions."
    "                                           \n\nDo you want to continue?                                   \n";

namespace {

// A version the purge took out of the table of contents, and the configuration file that
// had its lines commented out ("" when none was rewritten).
struct PurgedVersion {
    std::string configuration;
    std::string install_name;
    std::string model;
    std::string platform;
    std::string version;
};


std::string quoted(const std::string &text)
{
    return subs_quote(text, kSubsQuotePathLimit);
}

bool selected(const platform_data &data)
{
    return (data.selected & 1) != 0;
}

const std::string &install_name_of(const platform_data &data)
{
    return data.install_name.empty() ? data.name : data.install_name;
}

// Of several platform records of one platform, the last one is purged.
tarntoc_platform *last_platform_record(const tarntoc_model &model, const platform_data *data)
{
    for (auto record = model.platforms.rbegin(); record != model.platforms.rend(); ++record)
        if ((*record)->data == data)
            return record->get();
    return nullptr;
}

bool has_models_and_platforms(const TocHolder &holder)
{
    return holder.toc && holder.toc->platform_table.count() > 0 && holder.toc->models.count() > 0;
}

// Keeps the first problem met.
void note(int &result, int problem)
{
    if (result == PURGE_OK)
        result = problem;
}

// ---- The purge's older record ----------------------------------------------------
//
// Earlier versions of the tool kept "<root>/data/vx_purge.pending": the versions a purge
// took out of the cache and the configuration files, and every file it was about to
// remove, written before the configuration files and the cache.  A record left by such a
// run is finished through a transaction of this tool: it is read like any journal (the
// same fields and the same rules for what a purge may remove), refused whole when a rule
// is broken, and otherwise the cache and the configuration files are prepared without the
// versions it names and the files it lists are removed.

constexpr const char *const kRecordName = kPurgeRecordPath;
constexpr const char kRecordHeader[] = "# vx_admin purge: removals not yet made";

struct PurgeRecord {
    std::vector<PurgedVersion> versions;  // configuration as written (absolute)
    std::vector<std::string> removals;    // relative to the root
    std::vector<std::string> log_entries; // one per removal
};

// Parses the record's text; false with the reason when it was not written whole by a purge.
bool parse_purge_record(const std::string &text, PurgeRecord &record, std::string &problem)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        ++number;
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        bool good = end != std::string::npos;
        if (good && number == 1) {
            good = line == kRecordHeader;
        } else if (!good || !journal_split_fields(line, fields)) {
            good = false;
        } else if (fields.size() == 6 && fields[0] == "version") {
            record.versions.push_back({fields[1], fields[2], fields[3], fields[4], fields[5]});
        } else if (fields.size() == 3 && fields[0] == "remove" && !fields[1].empty()) {
            record.removals.push_back(fields[1]);
            record.log_entries.push_back(fields[2]);
        } else {
            good = false;
        }
        if (!good) {
            problem = "not a record of this tool, line " + std::to_string(number);
            return false;
        }
    }
    if (number == 0)
        problem = "not a record of this tool, line 1";
    return number > 0;
}

// The cache without the versions of the record, staged in the transaction.  False after a
// message when it cannot be read or staged; true with nothing staged when no version of
// the record is in it.
bool stage_finished_cache(LibraryTransaction &transaction, const std::string &root, const PurgeRecord &record)
{
    const SubsLibrary &library = transaction.library();
    const std::string relative = "data/vx_toc.dat";
    const std::string path = library.shown(relative);
    if (!library.exists(relative))
        return true;
    tarntoc_toc *toc = Tarntoc_open_toc(root.c_str(), path.c_str());
    if (!toc) {
        tarn_messagef(0, "Can't open table-of-contents file: %s\n", quoted(path).c_str());
        return false;
    }
    while (Tarntoc_read_model(toc)) {
    }
    int error = tarntoc_errno;
    Tarntoc_close_toc(toc);
    bool done = error == TARNTOC_OK;
    if (!done)
        tarn_messagef(0, "Error #%d reading table-of-contents file\n", error);
    // Only the records go: the files are the record's own removals.
    Tarntoc_purge_defer_removals(toc, true);
    bool changed = false;
    for (const PurgedVersion &v : record.versions) {
        if (!done)
            break;
        auto model = std::find_if(toc->models.begin(), toc->models.end(),
                                  [&](const auto &m) { return m->name == v.model; });
        if (model == toc->models.end())
            continue;
        tarntoc_model *found = model->get();
        tarntoc_platform *platform = nullptr;
        for (auto p = found->platforms.rbegin(); p != found->platforms.rend() && !platform; ++p)
            if ((*p)->data && (*p)->data->name == v.platform)
                platform = p->get();
        tarntoc_version *version = platform ? Tarntoc_util_find_version(platform, v.version) : nullptr;
        if (!version)
            continue;
        if (Tarntoc_purge_version(toc, &found, version) != TARNTOC_OK) {
            tarn_messagef(0, "*** Problem purging model: %s, version: %s, platform: %s ***\n", quoted(v.model).c_str(),
                          quoted(v.version).c_str(), quoted(v.platform).c_str());
            done = false;
        }
        changed = true;
    }
    Tarntoc_purge_defer_removals(toc, false);
    std::string target;
    mode_t mode = 0644;
    if (done && changed &&
        (!journal_write_target(library, relative, target, mode) ||
         !transaction.stage_file(target, mode, [&](FILE *out) { return Tarntoc_write_toc(toc, out) == TARNTOC_OK; }))) {
        tarn_messagef(0, "Problem writing file: %s\n", quoted(path).c_str());
        done = false;
    }
    Tarntoc_free_toc(&toc);
    return done;
}

// The recorded versions still named by %MOD lines of their configuration files commented
// out, staged in the transaction.  False after a message when a file cannot be read or
// staged.
bool stage_finished_configurations(LibraryTransaction &transaction, const PurgeRecord &record)
{
    const SubsLibrary &library = transaction.library();
    std::vector<std::string> paths;
    for (const PurgedVersion &v : record.versions)
        if (!v.configuration.empty() && std::find(paths.begin(), paths.end(), v.configuration) == paths.end())
            paths.push_back(v.configuration);
    bool done = true;
    for (const std::string &path : paths) {
        const std::string relative = library.relative_of(path).value_or("");
        std::string target;
        mode_t mode = 0644;
        if (!journal_write_target(library, relative, target, mode)) {
            // A link out of the library is refused as every verb refuses it.
            const int error = errno;
            if (error != EXDEV || !install_refuse_outside_link(path))
                tarn_messagef(0, "*** Error: could not write %s (%s) ***\n", quoted(path).c_str(),
                              std::strerror(error));
            done = false;
            continue;
        }
        KvlOldFile old;
        if (!old.open(path))
            continue;
        // The versions of this file that a line still names, in the record's order: a
        // line counts for the first of them it names.
        std::vector<const PurgedVersion *> versions;
        for (const PurgedVersion &v : record.versions)
            if (v.configuration == path)
                versions.push_back(&v);
        std::vector<bool> named(versions.size(), false);
        bool read = old.each_line([&](std::string &line, bool) {
            for (std::size_t i = 0; i < versions.size(); ++i)
                if (kvl_comment_out_line(line, versions[i]->model, versions[i]->version)) {
                    named[i] = true;
                    break;
                }
            return true;
        });
        if (!read) {
            tarn_messagef(0, "*** Error: could not read %s: %s ***\n", quoted(path).c_str(), old.problem().c_str());
            done = false;
            continue;
        }
        std::vector<KvlPurgedVersion> purged;
        const PurgedVersion *first = nullptr;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            if (!named[i])
                continue;
            if (!first)
                first = versions[i];
            purged.push_back({versions[i]->model, versions[i]->version});
        }
        if (!first)
            continue;
        KvlWriter writer;
        writer.purge_header(first->install_name, std::time(nullptr));
        for (const KvlPurgedVersion &v : purged)
            writer.purge_note(v.model, v.version);
        if (!transaction.stage_file(target, mode, [&](FILE *out) { return writer.write(out, old, purged); })) {
            if (!old.problem().empty())
                tarn_messagef(0, "*** Error: could not read %s: %s ***\n", quoted(path).c_str(), old.problem().c_str());
            else
                tarn_messagef(0, "*** Error: could not write %s (%s) ***\n", quoted(path).c_str(),
                              std::strerror(errno));
            done = false;
        }
    }
    return done;
}

// The configuration file of one platform while its versions are purged: the old text, in
// which the purged versions are commented out, and the new text that replaces it.
class PlatformConfiguration {
public:
    // A file that cannot be read is not rewritten; a dry run and a purge over a generated
    // table of contents rewrite none.
    PlatformConfiguration(const std::string &path, const platform_data &data, std::time_t start)
        : path_(path), install_name_(install_name_of(data)), start_(start)
    {
        if (path.empty() || purge_generate || no_purge >= 1)
            return;
        // The old text is carried over line by line, never held whole.  A file that is not
        // there is not written; one that cannot be read stops the purge's changes.
        if (!old_.open(path)) {
            read_error_ = errno == ENOENT ? 0 : errno;
            return;
        }
        file_empty_kvl_tables();
        if (!file_read_kvl_file(path, install_name_) && errno != ENOENT) {
            read_error_ = errno;
            return;
        }
        open_ = true;
    }

    // The note that the version went, and its %MOD lines commented out.
    void purged(const std::string &model, const std::string &version)
    {
        if (open_)
            purged_.push_back({model, version});
    }

    // The file that gets the purged versions commented out, "" when none does.
    std::string rewritten() const { return open_ ? path_ : std::string(); }
    // The file the transaction replaces, relative to the root ("" when none, or when the
    // file is outside the library).
    const std::string &target() const { return target_; }

    // Stages the new text of a file in the library into the transaction; a file outside
    // the library (one the user chose) is written by write_outside once the library's
    // files are in place.  Nothing when no version was purged.  False after a message.
    bool stage(LibraryTransaction &transaction, int &result)
    {
        if (read_error_ != 0) {
            tarn_messagef(0, "*** Error: could not read %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                          quoted(path_).c_str(), std::strerror(read_error_));
            note(result, PURGE_E_CONFIGURATION);
            return false;
        }
        if (!open_ || purged_.empty())
            return true;
        const SubsLibrary &library = transaction.library();
        std::optional<std::string> relative = library.relative_of(path_);
        if (!relative) {
            outside_ = true;
            return true;
        }
        mode_t mode = 0644;
        if (!journal_write_target(library, *relative, target_, mode)) {
            target_.clear();
            if (errno == EXDEV && install_refuse_outside_link(path_)) {
                note(result, PURGE_E_CONFIGURATION);
                return false;
            }
            return failed(std::strerror(errno), result);
        }
        KvlWriter writer;
        header(writer);
        if (!transaction.stage_file(target_, mode, [&](FILE *out) { return writer.write(out, old_, purged_); })) {
            target_.clear();
            if (!old_.problem().empty())
                tarn_messagef(0, "*** Error: could not read %s: %s ***\n*** The KVL file will not be updated. ***\n",
                              quoted(path_).c_str(), old_.problem().c_str());
            else
                tarn_messagef(0, "*** Error: could not write %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                              quoted(path_).c_str(), std::strerror(errno));
            note(result, PURGE_E_CONFIGURATION);
            return false;
        }
        return true;
    }

    // The new text of a file outside the library in place of the old one.
    void write_outside(int &result)
    {
        if (!outside_)
            return;
        outside_ = false;
        KvlWriter writer;
        header(writer);
        if (!writer.open(path_, db_library_root())) {
            failed(std::strerror(errno), result);
            return;
        }
        if (!writer.commit(old_, purged_)) {
            tarn_messagef(0, "*** Error: could not write %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                          quoted(path_).c_str(), std::strerror(errno));
            note(result, PURGE_E_CONFIGURATION);
        }
    }

private:
    void header(KvlWriter &writer) const
    {
        writer.purge_header(install_name_, start_);
        for (const KvlPurgedVersion &v : purged_)
            writer.purge_note(v.model, v.version);
    }

    bool failed(const char *reason, int &result)
    {
        tarn_messagef(0, "*** Error: could not open %s for writing ***\n*** The KVL file will not be updated. "
                         "***\nReason: %s\n",
                      quoted(path_).c_str(), reason);
        note(result, PURGE_E_CONFIGURATION);
        return false;
    }

    std::string path_;
    std::string install_name_;
    std::time_t start_;
    KvlOldFile old_;
    std::vector<KvlPurgedVersion> purged_;
    std::string target_;
    bool open_ = false;
    bool outside_ = false;
    int read_error_ = 0;
};

// The purge under way: the versions purged and the configuration files that lose them,
// kept from the decisions (purge_models) to the transaction (purge_run).
struct PurgeState {
    std::vector<PurgedVersion> versions;
    std::vector<std::unique_ptr<PlatformConfiguration>> configurations;
};
PurgeState purge_state;

// Purges the versions of one model's platform record that are neither among its newest
// nKeepVersion nor kept by a configuration file, oldest last.  False when interrupted.
bool purge_model_versions(tarntoc_toc *toc, tarntoc_model *model, tarntoc_platform *record,
                          const platform_data &data, PlatformConfiguration &configuration, int &result)
{
    std::vector<tarntoc_version *> versions;
    for (const auto &version : record->versions)
        versions.push_back(version.get());
    const std::string name = model->name;
    for (int position = static_cast<int>(versions.size()) - nKeepVersion - 1; position >= 0 && model; --position) {
        tarntoc_version *version = versions[static_cast<std::size_t>(position)];
        if (version->mark & TARNTOC_MARK_KEEP)
            continue;
        if (interrupt_loop)
            return false;
        const std::string version_name = version->name;
        tarn_messagef(0, "Purging model: %s, version: %s, platform: %s\n", quoted(name).c_str(),
                      quoted(version_name).c_str(), quoted(data.name).c_str());
        if (Tarntoc_purge_version(toc, &model, version) != TARNTOC_OK) {
            tarn_messagef(0, "*** Problem purging model: %s, version: %s, platform: %s ***\n", quoted(name).c_str(),
                          quoted(version_name).c_str(), quoted(data.name).c_str());
            note(result, PURGE_E_INCOMPLETE);
            continue;
        }
        configuration.purged(name, version_name);
        purge_state.versions.push_back(
            {configuration.rewritten(), install_name_of(data), name, data.name, version_name});
    }
    return true;
}

// Step 5 of -purge: the models (and versions) the list file names.
void choose_from_list(tarntoc_toc *toc, const std::vector<ListLine> &list)
{
    for (const ListLine &line : list) {
        auto found = std::find_if(toc->models.begin(), toc->models.end(),
                                  [&](const auto &model) { return util_equal_nocase(model->name, line.name); });
        if (found == toc->models.end())
            continue;
        tarntoc_model *model = found->get();
        model->mark |= TARN_MODEL_CHOSEN;
        std::vector<std::string> versions = util_split_words(line.rest, " ");
        for (const auto &platform : model->platforms) {
            if (!platform->data || !selected(*platform->data))
                continue;
            for (const auto &version : platform->versions)
                if (versions.empty() || std::any_of(versions.begin(), versions.end(), [&](const std::string &word) {
                        return util_equal_nocase(word, version->name);
                    }))
                    version->mark |= TARN_VERSION_CHOSEN;
        }
    }
}

// The purge's transaction: the new configuration files and cache staged, the versions
// and the removals listed.  False after a message (the result noted) when a file could
// not be staged: nothing is changed then.
bool stage_purge(LibraryTransaction &transaction, TocHolder &holder, int &result)
{
    for (const auto &configuration : purge_state.configurations)
        if (!configuration->stage(transaction, result))
            return false;
    tarn_message(0, "Updating Library file\n");
    if (!purge_state.versions.empty() && !purge_generate && no_purge < 1 &&
        install_update_toc(holder, &transaction) != 0) {
        note(result, PURGE_E_CACHE);
        return false;
    }
    for (const PurgedVersion &v : purge_state.versions) {
        std::string configuration;
        for (const auto &c : purge_state.configurations)
            if (!v.configuration.empty() && c->rewritten() == v.configuration)
                configuration = c->target();
        transaction.version({configuration, v.install_name, v.model, v.platform, v.version});
    }
    for (const tarntoc_pending_removal &removal : holder.toc->pending_removals)
        transaction.remove(removal.relative, removal.log_entry);
    return true;
}

// Ends purge mode on every way out of -purge.
struct BatchPurgeEnd {
    TocHolder &holder;
    ~BatchPurgeEnd() { purge_end(holder); }
};

} // namespace

int purge_regenerate_toc(TocHolder &holder, Tarntoc_event_handler poll)
{
    if (!has_models_and_platforms(holder)) {
        tarn_message(0, "Regenerating TOC structure...");
        purge_generate = 1;
        holder.entries.clear();
        if (!holder.toc)
            holder.toc = Tarntoc_new_toc();
        if (holder.toc)
            Tarntoc_generate_toc(poll, holder.toc, db_library_root().c_str(), nullptr, nullptr, 0, 1);
        tarn_message(0, "done\n");
    }
    return holder.toc && holder.toc->platform_table.count() > 0 ? 0 : 1;
}

int purge_start(TocHolder &holder)
{
    if (const char *dry_run = std::getenv("NO_PURGE"))
        no_purge = static_cast<int>(std::strtol(dry_run, nullptr, 10));
    tarn_in_purge = 1;
    if (!holder.toc)
        return 1;
    for (const auto &model : holder.toc->models) {
        model->mark &= ~TARN_MODEL_CHOSEN;
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions)
                version->mark &= ~(TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED);
    }
    // The tool's own platform stands in only for a choice that was not made: a platform
    // the user did not choose is never purged beside the chosen ones.
    const auto &table = holder.toc->platform_table;
    if (std::none_of(table.begin(), table.end(), [](const auto &data) { return selected(*data); })) {
        for (const auto &data : table)
            if (util_equal_nocase(data->name, Tarntoc_own_platform()))
                data->selected |= 1;
    }
    return 0;
}

int purge_check(TocHolder &holder, const std::vector<std::string> &configuration_paths)
{
    return install_check_platforms(holder, configuration_paths, "User must select one platform");
}

void prepare_to_purge(TocHolder &holder, const std::vector<std::string> &configuration_paths)
{
    tarntoc_toc *toc = holder.toc;
    if (!toc)
        return;
    tarn_messagef(0, "Loading versioned files from: %s...\n", quoted(toc->file.kvl_home).c_str());
    Tarntoc_purge_load_all_versioned_files(toc);

    // The configuration files of the platforms being purged name the versions they keep.
    std::vector<std::string> files;
    std::size_t index = 0;
    for (const auto &data : toc->platform_table) {
        std::size_t i = index++;
        if (selected(*data) && i < configuration_paths.size())
            files.push_back(configuration_paths[i]);
    }
    tarn_message(0, "Loading user versioned files...\n");
    Tarntoc_util_load_all_user_versioned_files(toc, files);

    tarn_message(0, "Loading core service files...\n");
    Tarntoc_util_load_core_service(toc);
    Tarntoc_load_nonsimulation_models_core_service(toc);
    // The catalogue sorts the table into its groups, oldest version first, as it groups.
    Tarntoc_util_group_core_service_data(toc);
}

int purge_models(TocHolder &holder, const std::vector<std::string> &configuration_paths)
{
    tarntoc_toc *toc = holder.toc;
    if (!toc)
        return PURGE_E_REFUSED;
    // purge.log records every removal: a purge that cannot write it removes nothing, and
    // says why once instead of failing on every version.
    std::string reason;
    if (!Tarntoc_purge_log_usable(reason)) {
        tarn_messagef(0, "purge.log: %s\n", reason.c_str());
        return PURGE_E_INCOMPLETE;
    }
    prepare_to_purge(holder, configuration_paths);
    // The chooser's entries point into versions that may go now; it builds them again.
    holder.entries.clear();
    // Nothing is removed here: the removals are listed in the purge's transaction.
    Tarntoc_purge_defer_removals(toc, true);

    const std::time_t start = std::time(nullptr);
    int result = PURGE_OK;
    bool interrupted = false;
    purge_state = PurgeState{};
    for (int i = toc->platform_table.count() - 1; i >= 0 && !interrupted; --i) {
        const platform_data &data = *toc->platform_table.at(i);
        if (!selected(data) || static_cast<std::size_t>(i) >= configuration_paths.size())
            continue;
        purge_state.configurations.push_back(
            std::make_unique<PlatformConfiguration>(configuration_paths[static_cast<std::size_t>(i)], data, start));
        std::vector<tarntoc_model *> models;
        for (const auto &model : toc->models)
            if (model->mark & TARN_MODEL_CHOSEN)
                models.push_back(model.get());
        for (tarntoc_model *model : models) {
            tarntoc_platform *record = last_platform_record(*model, &data);
            if (record && !purge_model_versions(toc, model, record, data, *purge_state.configurations.back(), result)) {
                interrupted = true;
                break;
            }
        }
    }

    if (interrupted) {
        tarn_message(0, "\ninterrupted\n\n");
        note(result, PURGE_E_INCOMPLETE);
        Tarntoc_util_clean_core_service(toc);
        Tarntoc_remove_nonsimulation_models(toc);
    } else {
        tarn_message(0, "Purging non-referenced core service files...\n");
        if (Tarntoc_purge_complete(toc, nKeepVersion) != TARNTOC_OK)
            note(result, PURGE_E_INCOMPLETE);
        if (debug_level > 0)
            Tarntoc_purge_check_model(toc);
    }
    return result;
}

int purge_run(TocHolder &holder, const std::vector<std::string> &configuration_paths)
{
    tarn_message(0, "Purging models\n");
    // The configuration files in the library are read through its door.
    SubsLibrary library;
    const bool opened = library.open(db_library_root());
    std::optional<KvlLibraryScope> scope;
    if (opened)
        scope.emplace(library);
    int result = purge_models(holder, configuration_paths);
    if (result == PURGE_E_REFUSED)
        return result;
    // One transaction: the configuration files and the cache, which then name only what
    // remains, and the removals; all of them or, when a file cannot be prepared, none.
    // What was purged before an interrupt is part of it all the same.
    // A purge that changes nothing writes nothing.
    const bool removals = holder.toc && Tarntoc_purge_pending_count(holder.toc) > 0;
    const bool anything = removals || (!purge_state.versions.empty() && !purge_generate && no_purge < 1);
    LibraryTransaction transaction(JournalVerb::Purge);
    bool staged = true;
    if (!anything) {
        tarn_message(0, "Updating Library file\n");
    } else if (!opened || !transaction.begin(library)) {
        tarn_messagef(0, "*** Error: could not prepare the purge in %s (%s) ***\n*** The KVL file will not be updated. "
                         "***\n",
                      quoted(db_library_root()).c_str(), std::strerror(errno));
        note(result, PURGE_E_CONFIGURATION);
        staged = false;
    } else {
        staged = stage_purge(transaction, holder, result);
    }
    if (!staged) {
        if (removals || !purge_state.versions.empty())
            tarn_message(0, "No file was removed: the configuration files and the library cache must be written "
                            "first.\n");
        // The records of the versions that stay installed are gone from memory.
        db_note_toc_stale();
    } else {
        switch (transaction.commit()) {
        case LibraryTransaction::Result::Done:
            if (!purge_state.versions.empty() && !purge_generate && no_purge < 1 && &holder == &lib_toc)
                db_note_toc_current();
            break;
        case LibraryTransaction::Result::Unchanged:
            break;
        case LibraryTransaction::Result::NotStarted:
            note(result, PURGE_E_CONFIGURATION);
            db_note_toc_stale();
            break;
        case LibraryTransaction::Result::Failed:
            note(result, PURGE_E_INCOMPLETE);
            db_note_toc_stale();
            break;
        }
        for (const auto &configuration : purge_state.configurations)
            configuration->write_outside(result);
    }
    if (holder.toc)
        Tarntoc_purge_defer_removals(holder.toc, false);
    purge_state = PurgeState{};
    tarn_message(0, result == PURGE_OK ? "Purge complete\n\n" : "Purge incomplete\n\n");
    return result;
}

void purge_end(TocHolder &holder)
{
    tarn_in_purge = 0;
    if (purge_generate) {
        if (holder.toc) {
            int dry_run = no_purge;
            no_purge = 0;
            Tarntoc_generate_purge_platform(holder.toc);
            no_purge = dry_run;
        }
        holder.entries.clear();
        purge_generate = 0;
    }
    if (holder.toc)
        for (const auto &data : holder.toc->platform_table)
            data->selected &= ~1;
}

int purge_read_answer(int fd)
{
    for (;;) {
        char c;
        ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        if (c == 'y' || c == 'Y')
            return 1;
        if (c == 'n' || c == 'N')
            return 0;
    }
}

int purge_command_line(const std::vector<std::string> &platforms, const std::string &list_file, int answer_fd)
{
    // 1. The caution and its answer.
    tarn_message(0, purge_caution_text);
    tarn_message(0, "Yes(y)/No(n)\n");
    if (!purge_read_answer(answer_fd))
        return PURGE_E_REFUSED;

    // 2, 3. A table of contents to purge from.
    TocHolder &holder = lib_toc;
    BatchPurgeEnd end{holder};
    if (purge_regenerate_toc(holder, tarn_interrupt_poll) != 0) {
        tarn_warning("No platform data to purge\n");
        return PURGE_E_REFUSED;
    }

    // 4. The platforms and their configuration files.  A platform asked for that the
    // library lacks is said so; when none of those asked for is there, nothing is purged
    // rather than the tool's own platform in their place.
    const std::string root = db_library_root();
    std::vector<std::string> configuration_paths;
    bool any_found = false;
    for (const auto &data : holder.toc->platform_table) {
        configuration_paths.push_back(root + "/data/" + data->name + ".kvl");
        bool requested = std::any_of(platforms.begin(), platforms.end(),
                                     [&](const std::string &name) { return util_equal_nocase(name, data->name); });
        data->selected = requested ? 1 : 0;
        any_found = any_found || requested;
    }
    for (const std::string &name : platforms) {
        const auto &table = holder.toc->platform_table;
        if (std::none_of(table.begin(), table.end(),
                         [&](const auto &data) { return util_equal_nocase(name, data->name); }))
            tarn_messagef(0, "Platform: %s, not found in library\n", quoted(name).c_str());
    }
    if (!platforms.empty() && !any_found)
        return PURGE_E_REFUSED;
    if (purge_start(holder) != 0)
        return PURGE_E_REFUSED;
    if (purge_check(holder, configuration_paths) != 0)
        return PURGE_E_REFUSED;

    // 5. The models of the list.
    std::vector<ListLine> list;
    std::string problem;
    switch (read_model_list(list_file, list, &problem)) {
    case ListRead::Read:
        break;
    case ListRead::Open:
        tarn_warningf("Can't open file: %s", quoted(list_file).c_str());
        return PURGE_E_INCOMPLETE;
    case ListRead::Unreadable:
        tarn_warningf("Can't read file: %s: %s", quoted(list_file).c_str(), problem.c_str());
        return PURGE_E_INCOMPLETE;
    }
    choose_from_list(holder.toc, list);

    // 6. The purge.  A Ctrl+C stops it between versions or between support files, and
    // the configuration files and the cache still say what was removed.
    TarnBatchInterrupt batch_interrupt;
    return purge_run(holder, configuration_paths);
}

int purge_finish_recorded(const std::string &root)
{
    SubsLibrary library;
    if (!library.open(root)) {
        tarn_messagef(0, "Error: Cannot open the library %s: %s\n", quoted(root).c_str(), std::strerror(errno));
        return 1;
    }
    return purge_finish_recorded(library);
}

int purge_finish_recorded(const SubsLibrary &library)
{
    const std::string root = library.root();
    const std::string shown = quoted(library.shown(kRecordName));
    std::string text;
    PurgeRecord record;
    std::string problem;
    if (!library.read_file(kRecordName, text, SubsLast::NoFollow)) {
        if (errno == ENOENT)
            return 0;
        if (errno != ELOOP && errno != EINVAL && errno != EISDIR) {
            tarn_messagef(0, "Error: Cannot finish the purge recorded in %s: %s\n", shown.c_str(), std::strerror(errno));
            return 1;
        }
        problem = "not a regular file";
    } else {
        parse_purge_record(text, record, problem);
    }
    // The rules of a purge's journal hold for the record too.
    Journal journal;
    journal.verb = JournalVerb::Purge;
    journal.stage = std::string("data/") + kSubsLibraryStagePrefix + "record";
    for (const PurgedVersion &v : record.versions) {
        std::optional<std::string> relative = library.relative_of(v.configuration);
        if (!v.configuration.empty() && !relative && problem.empty())
            problem = "the configuration file \"" + subs_quote(v.configuration) + "\" is not in the library";
        journal.versions.push_back({relative.value_or(""), v.install_name, v.model, v.platform, v.version});
    }
    for (std::size_t i = 0; i < record.removals.size(); ++i)
        journal.operations.push_back(
            {JournalOperation::Kind::Remove, "", record.removals[i], 0, record.log_entries[i]});
    if (problem.empty())
        journal_check(journal, problem);
    if (!problem.empty()) {
        tarn_messagef(0, "Error: Cannot finish the purge recorded in %s: %s\n", shown.c_str(), problem.c_str());
        tarn_messagef(0, "Nothing of it is done; it is kept as %s.\n",
                      quoted(library.shown(kJournalRefusedPath)).c_str());
        if (!library.rename(kRecordName, kJournalRefusedPath) || !library.sync_directory("data"))
            tarn_messagef(0, "Error: %s cannot be put aside: %s\n", shown.c_str(), std::strerror(errno));
        return 1;
    }
    tarn_messagef(0, "Finishing a purge that was stopped before its removals (%s)\n", shown.c_str());
    // The record is a decision already taken: a dry-run setting of this run does not undo it.
    const int dry_run = no_purge;
    no_purge = 0;
    LibraryTransaction transaction(JournalVerb::Purge);
    bool done = transaction.begin(library);
    if (done) {
        KvlLibraryScope scope(library);
        done = stage_finished_cache(transaction, root, record) && stage_finished_configurations(transaction, record);
    }
    if (done) {
        for (const JournalVersion &v : journal.versions)
            transaction.version(v);
        for (const JournalOperation &op : journal.operations)
            transaction.remove(op.target, op.log_entry);
        LibraryTransaction::Result result = transaction.commit();
        done = result == LibraryTransaction::Result::Done || result == LibraryTransaction::Result::Unchanged;
    }
    no_purge = dry_run;
    // The record goes once its transaction is complete: finishing it again changes nothing.
    if (done && (!library.remove(kRecordName) || !library.sync_directory("data")) && errno != ENOENT)
        done = false;
    if (!done) {
        tarn_message(0, "The stopped purge is not finished: its record stays for the next run.\n\n");
        return 1;
    }
    tarn_message(0, "The stopped purge is finished.\n\n");
    return 0;
}
