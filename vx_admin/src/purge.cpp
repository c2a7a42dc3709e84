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
#include "messages.h"
#include "subs_lines.h"
#include "subs_quote.h"
#include "subs_replace.h"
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

// The purge under way: how many of the catalogue's queued removals are the purged
// versions' own files (the rest are support files), and the versions purged.
struct PurgeState {
    std::size_t version_removals = 0;
    std::vector<PurgedVersion> versions;
};
PurgeState purge_state;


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

// ---- The record of the removals ----------------------------------------------------
//
// "<root>/data/vx_purge.pending" holds what a purge is about to do: the versions it takes
// out of the cache and the configuration files, and every file it removes (relative to
// the root, with its purge.log entry).  It is in place, synced, before the configuration
// files and the cache are written, and deleted once the removals are made.  A purge
// killed in between leaves it behind, and the next run that holds the library finishes
// the purge from it.  One entry per line, fields separated by tabs; a backslash, tab,
// line end or other control character inside a field is written as an escape.

constexpr const char kRecordName[] = "vx_purge.pending";
constexpr const char kRecordHeader[] = "# vx_admin purge: removals not yet made";

std::string record_path(const std::string &root)
{
    return root + "/data/" + kRecordName;
}

std::string record_escape(const std::string &field)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The fields of one line, unescaped; false when the line is not one the writer makes.
bool record_fields(const std::string &line, std::vector<std::string> &fields)
{
    fields.assign(1, std::string());
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c != '\\') {
            fields.back() += c;
        } else if (i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == 't' || line[i + 1] == 'n')) {
            ++i;
            fields.back() += line[i] == 't' ? '\t' : line[i] == 'n' ? '\n' : '\\';
        } else if (i + 3 < line.size() && line[i + 1] == 'x' && hex_value(line[i + 2]) >= 0 &&
                   hex_value(line[i + 3]) >= 0) {
            fields.back() += static_cast<char>(hex_value(line[i + 2]) * 16 + hex_value(line[i + 3]));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

struct PurgeRecord {
    std::vector<PurgedVersion> versions;
    std::vector<std::string> removals;    // relative to the root
    std::vector<std::string> log_entries; // one per removal
};

// Writes the record through a temporary file, synced and renamed into place, with the
// directory synced.  False with errno set.
bool write_purge_record(const std::string &root, const PurgeRecord &record)
{
    SubsReplaceFile file;
    if (!file.open(record_path(root)) || !file.stream())
        return false;
    FILE *out = file.stream();
    std::fprintf(out, "%s\n", kRecordHeader);
    for (const PurgedVersion &v : record.versions)
        std::fprintf(out, "version\t%s\t%s\t%s\t%s\t%s\n", record_escape(v.configuration).c_str(),
                     record_escape(v.install_name).c_str(), record_escape(v.model).c_str(),
                     record_escape(v.platform).c_str(), record_escape(v.version).c_str());
    for (std::size_t i = 0; i < record.removals.size(); ++i)
        std::fprintf(out, "remove\t%s\t%s\n", record_escape(record.removals[i]).c_str(),
                     record_escape(record.log_entries[i]).c_str());
    if (std::ferror(out)) {
        int error = errno ? errno : EIO;
        file.discard();
        errno = error;
        return false;
    }
    return file.commit();
}

// Reads the record at path; false with the reason when it cannot be read or was not
// written whole by a purge.
bool read_purge_record(const std::string &path, PurgeRecord &record, std::string &problem)
{
    FILE *in = std::fopen(path.c_str(), "re");
    if (!in) {
        problem = std::strerror(errno);
        return false;
    }
    SubsLineReader reader(in);
    std::string line;
    std::vector<std::string> fields;
    SubsLineReader::Result read = reader.next(line);
    bool good = read == SubsLineReader::Line && line == kRecordHeader;
    while (good && (read = reader.next(line)) == SubsLineReader::Line) {
        if (!record_fields(line, fields)) {
            good = false;
        } else if (fields.size() == 6 && fields[0] == "version") {
            record.versions.push_back({fields[1], fields[2], fields[3], fields[4], fields[5]});
        } else if (fields.size() == 3 && fields[0] == "remove" && !fields[1].empty()) {
            record.removals.push_back(fields[1]);
            record.log_entries.push_back(fields[2]);
        } else {
            good = false;
        }
    }
    std::fclose(in);
    if (read == SubsLineReader::Error)
        problem = "read error";
    else if (!good || read != SubsLineReader::End)
        problem = "not a record of this tool, line " + std::to_string(reader.line_number());
    return problem.empty();
}

// Deletes the record; the directory is synced so that a finished purge is not done again.
void remove_purge_record(const std::string &root)
{
    const std::string path = record_path(root);
    if (::unlink(path.c_str()) == 0)
        subs_sync_parent(path);
}

// The versions of a recorded purge still in the cache taken out of it, and the cache
// written.  False after a message when it cannot be read or written.
bool finish_cache(const std::string &root, const PurgeRecord &record)
{
    const std::string path = root + "/data/vx_toc.dat";
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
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
    if (done && changed && Tarntoc_write_toc_file(toc, path.c_str()) != TARNTOC_OK) {
        tarn_messagef(0, "Problem writing file: %s\n", quoted(path).c_str());
        done = false;
    }
    Tarntoc_free_toc(&toc);
    return done;
}

// The recorded versions still named by %MOD lines of their configuration files commented
// out.  False after a message when a file cannot be read or rewritten.
bool finish_configurations(const std::string &root, const PurgeRecord &record)
{
    std::vector<std::string> paths;
    for (const PurgedVersion &v : record.versions)
        if (!v.configuration.empty() && std::find(paths.begin(), paths.end(), v.configuration) == paths.end())
            paths.push_back(v.configuration);
    bool done = true;
    for (const std::string &path : paths) {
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
        if (!writer.open(path, root)) {
            // A link out of the library is refused as every verb refuses it.
            const int error = errno;
            if (error != EXDEV || !install_refuse_outside_link(path))
                tarn_messagef(0, "*** Error: could not write %s (%s) ***\n", quoted(path).c_str(),
                              std::strerror(error));
            done = false;
            continue;
        }
        writer.purge_header(first->install_name, std::time(nullptr));
        for (const KvlPurgedVersion &v : purged)
            writer.purge_note(v.model, v.version);
        if (!writer.commit(old, purged)) {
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
// which the purged versions are commented out, and the new file that will replace it.
class PlatformConfiguration {
public:
    // A file that cannot be read is not rewritten; a dry run and a purge over a generated
    // table of contents rewrite none.
    PlatformConfiguration(const std::string &path, const platform_data &data, std::time_t start, int &result)
        : path_(path)
    {
        if (path.empty() || purge_generate || no_purge >= 1)
            return;
        // The old text is carried over line by line, never held whole.
        if (!old_.open(path))
            return;
        file_empty_kvl_tables();
        file_read_kvl_file(path, install_name_of(data));
        if (!writer_.open(path, db_library_root())) {
            if (errno == EXDEV && install_refuse_outside_link(path)) {
                note(result, PURGE_E_CONFIGURATION);
                return;
            }
            tarn_messagef(0, "*** Error: could not open %s for writing ***\n*** The KVL file will not be updated. "
                             "***\nReason: %s\n",
                          quoted(path).c_str(), std::strerror(errno));
            note(result, PURGE_E_CONFIGURATION);
            return;
        }
        writer_.purge_header(install_name_of(data), start);
        open_ = true;
    }

    // The note that the version went, and its %MOD lines commented out.
    void purged(const std::string &model, const std::string &version)
    {
        if (!open_)
            return;
        writer_.purge_note(model, version);
        purged_.push_back({model, version});
    }

    // The file that gets the purged versions commented out, "" when none does.
    std::string rewritten() const { return open_ ? path_ : std::string(); }

    // The new file in place of the old one.
    void commit(int &result)
    {
        if (!open_)
            return;
        open_ = false;
        if (!writer_.commit(old_, purged_)) {
            if (!old_.problem().empty())
                tarn_messagef(0, "*** Error: could not read %s: %s ***\n*** The KVL file will not be updated. ***\n",
                              quoted(path_).c_str(), old_.problem().c_str());
            else
                tarn_messagef(0, "*** Error: could not write %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                              quoted(path_).c_str(), std::strerror(errno));
            note(result, PURGE_E_CONFIGURATION);
        }
    }

private:
    std::string path_;
    KvlOldFile old_;
    std::vector<KvlPurgedVersion> purged_;
    KvlWriter writer_;
    bool open_ = false;
};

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

// Writes the record of the removals queued in the holder's table of contents and of the
// versions purged, when there is anything to remove.  False after a message when it
// cannot be written.
bool purge_record_removals(TocHolder &holder)
{
    tarntoc_toc *toc = holder.toc;
    if (!toc || toc->pending_removals.empty())
        return true;
    const std::string root = db_library_root();
    PurgeRecord record;
    record.versions = purge_state.versions;
    for (const tarntoc_pending_removal &removal : toc->pending_removals) {
        record.removals.push_back(removal.relative);
        record.log_entries.push_back(removal.log_entry);
    }
    if (write_purge_record(root, record))
        return true;
    tarn_messagef(0, "*** Error: could not write %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                  quoted(record_path(root)).c_str(), std::strerror(errno));
    return false;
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
    // Nothing is removed until the configuration files and the cache name only what
    // remains (purge_remove_files).
    Tarntoc_purge_defer_removals(toc, true);

    const std::time_t start = std::time(nullptr);
    int result = PURGE_OK;
    bool interrupted = false;
    purge_state.versions.clear();
    // The configuration files are written once every removal is decided and recorded.
    std::vector<std::unique_ptr<PlatformConfiguration>> configurations;
    for (int i = toc->platform_table.count() - 1; i >= 0 && !interrupted; --i) {
        const platform_data &data = *toc->platform_table.at(i);
        if (!selected(data) || static_cast<std::size_t>(i) >= configuration_paths.size())
            continue;
        configurations.push_back(std::make_unique<PlatformConfiguration>(
            configuration_paths[static_cast<std::size_t>(i)], data, start, result));
        std::vector<tarntoc_model *> models;
        for (const auto &model : toc->models)
            if (model->mark & TARN_MODEL_CHOSEN)
                models.push_back(model.get());
        for (tarntoc_model *model : models) {
            tarntoc_platform *record = last_platform_record(*model, &data);
            if (record && !purge_model_versions(toc, model, record, data, *configurations.back(), result)) {
                interrupted = true;
                break;
            }
        }
    }
    purge_state.version_removals = Tarntoc_purge_pending_count(toc);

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
    // What is about to go is on disk before the configuration files and the cache stop
    // naming it: a purge killed from here on is finished by the next run.  What was
    // purged before an interrupt is commented out all the same.
    if (!purge_record_removals(holder)) {
        note(result, PURGE_E_CONFIGURATION);
        return result;
    }
    for (const auto &configuration : configurations)
        configuration->commit(result);
    return result;
}

int purge_remove_files(TocHolder &holder)
{
    tarntoc_toc *toc = holder.toc;
    if (!toc)
        return PURGE_OK;
    int result = PURGE_OK;
    // The purged versions' own files go whole, whatever an interrupt says: the
    // configuration files and the cache no longer name them.  Support files then go one
    // at a time until an interrupt; those left are named by nothing.
    std::size_t versions = std::min(purge_state.version_removals, Tarntoc_purge_pending_count(toc));
    std::vector<tarntoc_pending_removal> later(toc->pending_removals.begin() + static_cast<std::ptrdiff_t>(versions),
                                               toc->pending_removals.end());
    toc->pending_removals.resize(versions);
    if (Tarntoc_purge_remove_pending(toc, nullptr) != TARNTOC_OK)
        note(result, PURGE_E_INCOMPLETE);
    toc->pending_removals.insert(toc->pending_removals.end(), later.begin(), later.end());
    int error = Tarntoc_purge_remove_pending(toc, tarn_interrupt_poll);
    if (error == TARNTOC_E_INTERRUPTED)
        tarn_message(0, "\ninterrupted\n\n");
    if (error != TARNTOC_OK)
        note(result, PURGE_E_INCOMPLETE);
    Tarntoc_purge_defer_removals(toc, false);
    purge_state.version_removals = 0;
    return result;
}

int purge_update_toc(TocHolder &holder)
{
    if (purge_generate || no_purge >= 1)
        return 0;
    return install_update_toc(holder);
}

int purge_run(TocHolder &holder, const std::vector<std::string> &configuration_paths)
{
    tarn_message(0, "Purging models\n");
    int result = purge_models(holder, configuration_paths);
    if (result == PURGE_E_REFUSED)
        return result;
    // The cache is written before any file goes, also after an interrupt or a version
    // that could not be purged, so that it never names a removed version.
    bool keep_files = result == PURGE_E_CONFIGURATION;
    if (!keep_files) {
        tarn_message(0, "Updating Library file\n");
        if (purge_update_toc(holder) != 0) {
            note(result, PURGE_E_CACHE);
            keep_files = true;
        }
    }
    if (keep_files) {
        if (holder.toc && Tarntoc_purge_pending_count(holder.toc) > 0)
            tarn_message(0, "No file was removed: the configuration files and the library cache must be written "
                            "first.\n");
        if (holder.toc)
            Tarntoc_purge_defer_removals(holder.toc, false);
        // The records of the versions that stay installed are gone from memory.
        db_note_toc_stale();
    } else {
        note(result, purge_remove_files(holder));
    }
    // Done, or nothing to be done: the next run has nothing to finish.
    remove_purge_record(db_library_root());
    purge_state.versions.clear();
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

bool purge_recorded(const std::string &root)
{
    struct stat st;
    return ::lstat(record_path(root).c_str(), &st) == 0;
}

int purge_finish_recorded(const std::string &root)
{
    const std::string path = record_path(root);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    PurgeRecord record;
    std::string problem = S_ISREG(st.st_mode) ? "" : "not a regular file";
    if (!problem.empty() || !read_purge_record(path, record, problem)) {
        tarn_messagef(0, "Error: Cannot finish the purge recorded in %s: %s\n", quoted(path).c_str(), problem.c_str());
        return 1;
    }
    tarn_messagef(0, "Finishing a purge that was stopped before its removals (%s)\n", quoted(path).c_str());
    // The record is a decision already taken: a dry-run setting of this run does not undo it.
    const int dry_run = no_purge;
    no_purge = 0;
    bool done = finish_cache(root, record) && finish_configurations(root, record);
    if (done) {
        tarntoc_toc *toc = Tarntoc_new_toc();
        if (toc) {
            for (std::size_t i = 0; i < record.removals.size(); ++i)
                toc->pending_removals.push_back({root, record.removals[i], record.log_entries[i]});
            done = Tarntoc_purge_remove_pending(toc, nullptr) == TARNTOC_OK;
            Tarntoc_free_toc(&toc);
        } else {
            done = false;
        }
    }
    no_purge = dry_run;
    if (!done) {
        tarn_message(0, "The stopped purge is not finished: its record stays for the next run.\n\n");
        return 1;
    }
    remove_purge_record(root);
    tarn_message(0, "The stopped purge is finished.\n\n");
    return 0;
}
