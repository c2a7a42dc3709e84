// check.cpp - the consistency check, its reports, and the regeneration of a library's
// files from what is installed; the batch verbs -check and -regenerate.
//
// Owns the report switches, the check's configuration paths, the five reports (written
// line by line to the message sink), the run of the library's CRC check program as a
// child, and the regeneration of the table of contents, configuration files, cache and
// links.  Reports never change the library.  The check program is started through the
// child-process helper with an argument array (no shell) and stopped when interrupt_loop
// is set.  Regeneration never touches the tool's own environment: the old configuration
// file is kept under a new name in the library's data directory (a second link to it), and the
// user is told that name; the file itself is replaced only by a complete new one.

#include "check.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "install.h"
#include "journal.h"
#include "messages.h"
#include "subs_child.h"
#include "subs_copy.h"
#include "subs_replace.h"
#include "subs_quote.h"
#include "tarntoc_files.h"
#include "tarntoc_platform.h"
#include "tarntoc_util.h"
#include "utilities.h"

int check_kvl = 1;
int check_toc = 0;
int check_file = 0;
int check_crc = 0;
int check_rpt = 0;
std::vector<std::string> check_kvl_list;

const char *const check_report_rule = "========================================\n";

namespace {

// Model mark and version mark written by the library's cross check.
constexpr int kConfigured = 1;
// Blanks in place of the prefix of an alternates line.
const std::string kPrefixBlanks(25, ' ');

std::string quoted(const std::string &text)
{
    return subs_quote(text, kSubsQuotePathLimit);
}

// Whether the program is a readable regular file with an execute bit, looked at through
// the library's door: a link that leads out of the library does not count.
bool runnable_in_library(const std::string &program)
{
    int fd = Tarntoc_files_open_fd(program);
    if (fd < 0)
        return false;
    struct stat st;
    bool runnable = fstat(fd, &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    close(fd);
    return runnable;
}

bool selected(const platform_data *data)
{
    return data && (data->selected & 1);
}

// As "%-20s" shows a name: padded with blanks to 20 characters at least.
std::string padded(const std::string &text)
{
    std::string out = quoted(text);
    if (out.size() < 20)
        out.append(20 - out.size(), ' ');
    return out;
}

void say(const std::string &text)
{
    tarn_message(0, text.c_str());
}

tarntoc_platform *platform_record(const tarntoc_model &model, const platform_data *data)
{
    for (const auto &record : model.platforms)
        if (record->data == data)
            return record.get();
    return nullptr;
}

std::string joined_versions(const tarntoc_platform &record)
{
    std::string text;
    for (const auto &version : record.versions)
        text += (text.empty() ? "" : ", ") + quoted(version->name);
    return text;
}

// The reports of one check: each returns false when it was interrupted.
class Reports {
public:
    Reports(TocHolder &holder, Tarntoc_event_handler poll) : toc_(holder.toc), poll_(poll)
    {
        for (const auto &data : toc_->platform_table)
            if (selected(data.get()))
                platform_ = data.get();
        for (const auto &model : toc_->models)
            by_name_.emplace(util_lowered(model->name), model.get());
    }

    void heading() const
    {
        say(check_report_rule);
        for (const auto &data : toc_->platform_table)
            if (selected(data.get()))
                say("For platform: " + quoted(data->name) + "\n");
        say(check_report_rule);
        say("\n");
    }

    bool configuration_errors()
    {
        title("Report Configuration (KVL) errors:");
        int errors = 0;
        // What the session library refuses in the files, in its own words, each an error.
        for (const std::string &problem : kvl_problems) {
            say(problem);
            ++errors;
        }
        // An empty configuration gives designs no model at all: said in so many words, as
        // a script reading the report would otherwise see "0 errors found".
        if (kvl_database.empty() && kvl_problems.empty()) {
            say("Configuration (KVL) file empty: it names no model\n");
            ++errors;
        }
        for (const KvlModelRecord &record : kvl_database) {
            if (interrupted())
                return false;
            const tarntoc_model *model = library_model(record.name);
            if (model && !model->platforms.empty()) {
                bool newer = false;
                for (const auto &platform : model->platforms)
                    for (const auto &version : platform->versions)
                        newer = newer || _stricmp(version->name.c_str(), record.version.c_str()) > 0;
                if (record.found && !newer)
                    continue;
                ++errors;
                std::string text = "model: " + padded(record.name) + " version: " + quoted(record.version) + "\n";
                const std::string prefix = record.found ? "    newer versions:      " : "    possible alternates: ";
                bool first = true;
                for (const auto &platform : model->platforms)
                    for (const auto &version : platform->versions) {
                        text += (first ? prefix : kPrefixBlanks) + padded(model->name) + " version: " +
                                quoted(version->name) + " " + quoted(platform->data ? platform->data->name : "") + "\n";
                        first = false;
                    }
                say(text);
            } else if (!model && !record.found) {
                ++errors;
                say("model: " + padded(record.name) + " version: " + quoted(record.version) + "\n");
            }
        }
        say("\n" + std::to_string(errors) + " errors found\n\n");
        return true;
    }

    bool unconfigured_models()
    {
        title("Report for models referenced in Library and not found in Configuration (KVL) files:");
        int count = 0;
        for (const auto &model : toc_->models) {
            if (interrupted())
                return false;
            if (model->mark & kConfigured)
                continue;
            const tarntoc_platform *record = platform_ ? platform_record(*model, platform_) : nullptr;
            if (!record)
                continue;
            say("model: " + padded(model->name) + " version: " + joined_versions(*record) + "\n");
            ++count;
        }
        say("\n" + std::to_string(count) + " non-references found\n\n");
        return true;
    }

    bool configured_models()
    {
        title("List of models referenced by a Configuration (KVL) file:");
        for (const KvlModelRecord &record : kvl_database) {
            if (interrupted())
                return false;
            say("model: " + padded(record.name) + " " + quoted(record.version) + " " + quoted(record.file) + " " +
                (record.found ? "" : "**not found in library**") + "\n");
        }
        say("\n" + std::to_string(kvl_database.size()) + " models referenced\n\n");
        return true;
    }

    bool crc_check()
    {
        title("Report of CRC check:");
        const std::string program = check_crc_program();
        const std::string cannot_run = "Can't run file: " + quoted(program) + "\nCRC check aborted\n\n";
        if (!runnable_in_library(program)) {
            say(cannot_run);
            return true;
        }
        SubsChildCommand command;
        command.program = program;
        command.arguments = {"crcmdl", "-q"};
        if (platform_)
            command.arguments.push_back(platform_->name);
        command.arguments.push_back("-a");
        SubsChildWatch watch;
        watch.on_line = [](const std::string &line) {
            std::string shown = quoted(line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
            say(shown + "\n");
        };
        watch.interrupt = [this] { return interrupted(); };
        TarnBatchInterrupt batch_interrupt;
        SubsChildResult result = subs_child_run(command, watch);
        if (!result.started) {
            say(cannot_run);
            return true;
        }
        return !result.interrupted && !interrupt_loop;
    }

    bool whole_library()
    {
        // The only title that carries its own line break; each title is one line.
        title("Report of all versions of all models in the Library:");
        int total = 0;
        for (const auto &model : toc_->models) {
            if (interrupted())
                return false;
            auto record = std::find_if(model->platforms.begin(), model->platforms.end(),
                                       [](const auto &platform) { return selected(platform->data); });
            if (record == model->platforms.end())
                continue;
            say("model: " + padded(model->name) + " versions: " + joined_versions(**record) + "\n");
            total += static_cast<int>((*record)->versions.size());
        }
        say("\n" + std::to_string(total) + " total model/versions found\n\n");
        return true;
    }

private:
    static void title(const char *text)
    {
        say(check_report_rule);
        say(std::string(text) + "\n");
        say(check_report_rule);
        say("\n");
    }

    bool interrupted() const
    {
        if (poll_)
            poll_();
        return interrupt_loop != 0;
    }

    // The library's model of that name, ignoring case (the first of the list).
    const tarntoc_model *library_model(const std::string &name) const
    {
        auto found = by_name_.find(util_lowered(name));
        return found == by_name_.end() ? nullptr : found->second;
    }

    tarntoc_toc *toc_;
    Tarntoc_event_handler poll_;
    const platform_data *platform_ = nullptr;  // the report platform: the last selected
    std::unordered_map<std::string, const tarntoc_model *> by_name_;
};

void select_own_platform(tarntoc_toc *toc)
{
    for (const auto &data : toc->platform_table)
        if (util_equal_nocase(data->name, Tarntoc_own_platform()))
            data->selected |= 1;
}

// Every model chosen, with its greatest version on each selected platform as the one
// installed, for the configuration writer.
void mark_greatest_versions(tarntoc_toc *toc)
{
    for (const auto &model : toc->models) {
        model->mark |= TARN_MODEL_CHOSEN;
        for (const auto &platform : model->platforms) {
            for (const auto &version : platform->versions)
                version->mark &= ~(TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED);
            if (!selected(platform->data) || platform->versions.empty())
                continue;
            auto greatest = std::max_element(platform->versions.begin(), platform->versions.end(),
                                             [](const auto &a, const auto &b) {
                                                 return _stricmp(a->name.c_str(), b->name.c_str()) < 0;
                                             });
            (*greatest)->mark |= TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED;
        }
    }
}

// A name in the library's data directory for the backup of a platform's configuration
// file: the platform's name, six random characters and ".kvl".
std::string backup_name(const std::string &platform)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "data/" + platform;
    for (int i = 0; i < 6; ++i)
        name += letters[static_cast<unsigned>(std::rand()) % (sizeof letters - 1)];
    return name + ".kvl";
}

// Keeps a copy of the platform's configuration file under a new name in the library's
// data directory, as part of the regenerate's transaction: the copy appears only with the
// new file.  The copy is a second link to the same file in the stage where the file system
// allows (no space needed), else a copy.  Empty when there was nothing to keep or the copy
// is staged; otherwise why it cannot be, and the file is then not regenerated.
std::string keep_configuration_backup(LibraryTransaction &transaction, const std::string &platform,
                                      const std::string &path)
{
    const SubsLibrary &library = transaction.library();
    std::optional<std::string> relative = library.relative_of(path);
    std::string target;
    mode_t mode = 0644;
    if (!relative || !journal_write_target(library, *relative, target, mode))
        return std::strerror(relative ? errno : EXDEV);
    struct stat old {};
    if (!library.stat(target, old, SubsLast::NoFollow))
        return errno == ENOENT ? std::string() : std::strerror(errno);
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(::getpid()));
        seeded = true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string backup = backup_name(platform);
        struct stat st;
        if (library.stat(backup, st, SubsLast::NoFollow))
            continue;
        if (errno != ENOENT)
            return std::strerror(errno);
        if (!transaction.stage_link(target, backup)) {
            if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
                return std::strerror(errno);
            // Another file system, or one without hard links: a copy of its own.
            std::string text;
            if (!library.read_file(target, text, SubsLast::NoFollow))
                return std::strerror(errno);
            if (!transaction.stage_file(backup, mode, [&](FILE *out) {
                    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
                }))
                return std::strerror(errno);
        }
        tarn_messagef(0, "Previous configuration saved as %s\n", quoted(library.shown(backup)).c_str());
        return std::string();
    }
    return std::strerror(EEXIST);
}

} // namespace

std::string check_crc_program()
{
    return db_library_root() + "/bin/crcmdl";
}

int check_start(TocHolder &holder)
{
    if (!holder.toc)
        return 1;
    for (const auto &model : holder.toc->models) {
        model->mark &= ~(kConfigured | TARN_MODEL_CHOSEN);
        for (const auto &platform : model->platforms) {
            platform->mark &= ~kConfigured;
            for (const auto &version : platform->versions)
                version->mark &= ~(kConfigured | TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED);
        }
    }
    const auto &table = holder.toc->platform_table;
    auto any_selected = [&table] {
        return std::any_of(table.begin(), table.end(), [](const auto &data) { return selected(data.get()); });
    };
    if (!any_selected())
        select_own_platform(holder.toc);
    if (!any_selected()) {
        tarn_messagef(0, "No data found for platform: %s\nPerhaps no models are installed or the library cache is "
                         "out of date\n",
                      Tarntoc_own_platform());
        return 1;
    }
    return 0;
}

int check_read_kvl(TocHolder &holder, const std::vector<std::string> &configuration_paths)
{
    file_empty_kvl_tables();
    if (!holder.toc)
        return 1;
    std::size_t index = 0;
    for (const auto &data : holder.toc->platform_table) {
        std::size_t i = index++;
        if (!selected(data.get()) || i >= configuration_paths.size())
            continue;
        file_read_kvl_file(configuration_paths[i], data->name);
    }
    return 0;
}

int check_report(int kvl, int toc, int file, int crc, int rpt, Tarntoc_event_handler poll)
{
    if (!lib_toc.toc)
        return 1;
    file_build_database(lib_toc);
    Reports reports(lib_toc, poll);
    reports.heading();
    const std::pair<int, bool (Reports::*)()> runs[] = {
        {kvl, &Reports::configuration_errors}, {toc, &Reports::unconfigured_models},
        {file, &Reports::configured_models},   {crc, &Reports::crc_check},
        {rpt, &Reports::whole_library},
    };
    for (const auto &[on, run] : runs) {
        if (on && !(reports.*run)()) {
            say("\ninterrupted\n\n");
            return 1;
        }
    }
    say("Check complete\n");
    return 0;
}

int check_generate_toc(Tarntoc_event_handler poll)
{
    const std::string root = db_library_root();
    if (root.empty() || tarn_no_library_selected) {
        say("Please select a library.\n");
        return 1;
    }
    TocHolder &holder = lib_toc;
    if (!holder.toc)
        holder.toc = Tarntoc_new_toc();
    holder.entries.clear();
    say("++Reading library data...\n");
    int error = TARNTOC_E_MEMORY;
    if (holder.toc) {
        MessageLevelAtLeast verbose(1);
        error = Tarntoc_generate_toc(poll, holder.toc, root.c_str(), nullptr, nullptr, 0, 1);
    }
    if (error != TARNTOC_OK || !holder.toc) {
        say("\nError generating Library data.\n");
        return 2;
    }

    say("Library data complete.\n");
    say("++Generating new KVL Configuration File...\n");
    select_own_platform(holder.toc);
    mark_greatest_versions(holder.toc);

    // A configuration file that is a link out of the library stops the regenerate before
    // anything is written.
    for (const auto &data : holder.toc->platform_table)
        if (selected(data.get()) && install_refuse_outside_link(root + "/data/" + data->name + ".kvl"))
            return INSTALL_E_CONFIGURATION;

    // The configuration files, their backups and the cache change in one transaction.
    SubsLibrary library;
    LibraryTransaction transaction(JournalVerb::Regenerate);
    if (!library.open(root) || !transaction.begin(library)) {
        tarn_messagef(0, "Warning: Can't update file: %s\nReason: %s\n", quoted(root + "/data").c_str(),
                      std::strerror(errno));
        return INSTALL_E_CONFIGURATION;
    }
    KvlLibraryScope scope(library);
    int result = 0;
    std::vector<std::string> paths;
    for (const auto &data : holder.toc->platform_table) {
        std::string path;
        if (selected(data.get())) {
            path = root + "/data/" + data->name + ".kvl";
            std::string reason = Tarntoc_util_safe_name(data->name)
                                     ? keep_configuration_backup(transaction, data->name, path)
                                     : "the platform's name cannot name a file";
            if (!reason.empty()) {
                tarn_messagef(0, "Warning: Can't update file: %s\nReason: %s\n", quoted(path).c_str(), reason.c_str());
                path.clear();
                result = INSTALL_E_CONFIGURATION;
            }
        }
        paths.push_back(path);
    }
    // The new files hold only generated lines: nothing of the old text is carried over.
    // A file that could not be written leaves the library as it was.
    int written = install_update_kvl(holder, paths, 1, KvlOldText::Drop, &transaction);
    if (written == 3)
        return INSTALL_E_CONFIGURATION;
    if (written != 0)
        result = INSTALL_E_CONFIGURATION;
    if (result == 0)
        say("KVL configuration file generation complete.\n");

    say("++Writing new Library Cache...\n");
    if (install_update_toc(holder, &transaction) != 0)
        return INSTALL_E_CACHE;
    switch (transaction.commit()) {
    case LibraryTransaction::Result::Done:
    case LibraryTransaction::Result::Unchanged:
        db_note_toc_current();
        break;
    case LibraryTransaction::Result::NotStarted:
    case LibraryTransaction::Result::Failed:
        db_note_toc_stale();
        return INSTALL_E_CACHE;
    }
    say("Cache write complete.\n");
    return result;
}

int check_kvd_link()
{
    TocHolder &holder = lib_toc;
    if (!holder.toc)
        holder.toc = Tarntoc_new_toc();
    if (!holder.toc)
        return INSTALL_E_LINKS;
    if (holder.toc->platform_table.count() == 0) {
        const std::string own = Tarntoc_own_platform();
        Tarntoc_util_add_platform_data(holder.toc, Tarntoc_util_new_platform_data(own, own, own, own));
    }
    select_own_platform(holder.toc);
    say("++Regenerating Library Versioned links...\n");
    int links = install_update_links(holder);
    int docs = install_update_doc();
    if (install_remove_links_out() != 0)
        links = INSTALL_E_LINKS;
    say("Link regeneration complete.\n");
    return links != 0 || docs == 2 ? INSTALL_E_LINKS : 0;
}

int check_command_line(const std::array<int, 5> &switches, const std::vector<std::string> &configuration_paths)
{
    if (int status = check_start(lib_toc))
        return status;
    if (int status = check_read_kvl(lib_toc, configuration_paths))
        return status;
    return check_report(switches[0], switches[1], switches[2], switches[3], switches[4], tarn_interrupt_poll);
}
