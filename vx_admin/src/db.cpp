// db.cpp - the library directory and the in-memory databases of the administration tool.
//
// Owns the two table-of-contents holders (library and medium), the library state flags,
// the state of the incremental reader of the library's table of contents and the text
// last entered in the library dialog.  Offers the choice, check, creation and opening of
// the library (interactive and batch), the cross check of the configuration files
// against the installed models, the chooser's database and the filters' predicates.
// It draws nothing: questions, warnings, the library dialog and the status fields go
// through the message sink, so the same code serves the window and the batch verbs.

#include "db.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "subs_library.h"
#include "subs_quote.h"
#include "tarntoc_files.h"
#include "messages.h"
#include "utilities.h"

TocHolder lib_toc;
TocHolder media_toc;

int tarn_new_library = 0;
int tarn_no_library_selected = 0;
int tarn_in_install = 0;
int tarn_in_purge = 0;
int tarn_use_timing_names = 1;

const char *const db_builtin_models[4] = {"kellib", "kwelm_model", "kwelm_timing_model", "tessik"};

namespace {

// The chooser's and the configuration tables' arrays start at this size.
constexpr std::size_t initial_slots = 500;

// The text last entered in the library dialog, offered again next time.
std::string last_library_entry;

// The incremental reader of the library's table of contents.
struct LibraryReader {
    bool reading = false;  // a file is open and being read one model per call
    bool in_call = false;  // a call of read_kvl_home is running
    int step = 2;
    int percent = 0;
    int counter = 0;
};
LibraryReader reader;

// Which table-of-contents file lib_toc was read from: every writer replaces the file
// whole, so another inode or change time means another administrator wrote it.
struct TocStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    off_t size = 0;
    int error = 0;  // why it could not be looked at (ENOENT: there is none)
    bool operator==(const TocStamp &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
               size == other.size;
    }
};
TocStamp toc_stamp;

TocStamp stamp_of(const std::string &path)
{
    TocStamp stamp;
    struct stat st;
    if (!Tarntoc_files_stat(path, st)) {
        stamp.error = errno;
        return stamp;
    }
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.changed = st.st_ctim;
    stamp.size = st.st_size;
    return stamp;
}

// The root as KVL_HOME or the library dialog names it: the user's choice of a place,
// looked at by path before it is taken for a library.  Nothing below a root is reached
// this way.
bool exists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool is_directory(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A directory the tool may use as a library root: readable and searchable, and
// writable as well unless read access is enough.  access() alone would let a regular
// file with the right bits pass as a library.
bool usable_directory(const std::string &path, bool need_write)
{
    int wanted = R_OK | X_OK | (need_write ? W_OK : 0);
    return is_directory(path) && ::access(path.c_str(), wanted) == 0;
}

// Whether relative exists in the library that could be at root, looked at through that
// library's door (its links followed only inside it).
bool library_has(const std::string &root, const char *relative)
{
    SubsLibrary candidate;
    return candidate.open(root) && candidate.exists(relative, SubsLast::FollowBeneath);
}

// A templates directory without the marker kellib belongs to another generation of
// the library; a root without templates is empty or new and is accepted.
bool incompatible_library(const std::string &root)
{
    return library_has(root, "templates") && !library_has(root, "templates/kellib");
}

// The path of relative in the open library; its door (tarntoc_files) serves the path.
std::string in_library(const std::string &relative)
{
    const std::string root = db_library_root();
    Tarntoc_files_library(root);
    return root + "/" + relative;
}

std::string toc_file()
{
    return in_library("data/vx_toc.dat");
}


bool selected(const platform_data *data)
{
    return data && (data->selected & 1);
}

// The first platform of the table whose selected flag has bit 1, or none.
platform_data *first_selected_platform(const tarntoc_toc *toc)
{
    if (!toc)
        return nullptr;
    for (const auto &data : toc->platform_table)
        if (selected(data.get()))
            return data.get();
    return nullptr;
}

bool is_builtin_model(const std::string &name)
{
    for (const char *builtin : db_builtin_models)
        if (_stricmp(builtin, name.c_str()) == 0)
            return true;
    return false;
}

// A refusal of the library choice: no library, unless the user opens another one.
int refuse_library()
{
    tarn_no_library_selected = 1;
    if (!get_kvl_home())
        return 0;
    tarn_no_library_selected = 0;
    return 1;
}

// Where the catalogue stopped reading a library cache, and why: ", line N: <reason>".
std::string where_reading_stopped(int error)
{
    char reason[TARNTOC_PERROR_SIZE];
    std::string text = tarntoc_error_line > 0 ? ", line " + std::to_string(tarntoc_error_line) : std::string();
    return text + ": " + Tarntoc_perror(error, reason);
}

// The warning for a library cache the catalogue refused to open: "Can't open" when the
// file itself could not be opened; a file that opened but whose text could not be read is
// called unreadable, with the line where reading stopped.
void warn_toc_refused(const std::string &path)
{
    if (tarntoc_errno == TARNTOC_E_OPEN)
        tarn_warningf("Can't open table-of-contents file: %s", path.c_str());
    else
        tarn_warningf("Can't read table-of-contents file: %s%s", path.c_str(),
                      where_reading_stopped(tarntoc_errno).c_str());
}

// The warning for a model record of the library cache that could not be read.
void warn_toc_read_error(int error, const std::string &path)
{
    tarn_warningf("Error #%d reading table-of-contents file\n%s%s", error, path.c_str(),
                  where_reading_stopped(error).c_str());
}

void finish_library_read()
{
    if (lib_toc.toc) {
        int error = tarntoc_errno;
        if (error != 0)
            warn_toc_read_error(error, lib_toc.toc->file.filename);
        Tarntoc_close_toc(lib_toc.toc);
    }
    reader.reading = false;
}

// Timing versions and the names the chooser sorts them by.
const tarntoc_version *version_of(const tarntoc_timing_version *entry)
{
    return entry->version;
}

int compare_names(const std::string &a, const std::string &b)
{
    return _stricmp(a.c_str(), b.c_str());
}

const std::string &model_name(const tarntoc_timing_version *entry)
{
    static const std::string none;
    const tarntoc_model *model = db_entry_model(entry);
    return model ? model->name : none;
}

const std::string &version_name(const tarntoc_timing_version *entry)
{
    static const std::string none;
    const tarntoc_version *version = version_of(entry);
    return version ? version->name : none;
}

// Every timing version of the model's versions on selected platforms.
template <class Visit>
bool any_selected_timing_version(const tarntoc_model *model, Visit &&visit)
{
    if (!model)
        return false;
    for (const auto &platform : model->platforms) {
        if (!selected(platform->data))
            continue;
        for (const auto &version : platform->versions)
            for (const auto &timing : version->timing_versions)
                if (visit(*timing))
                    return true;
    }
    return false;
}

bool name_listed(const std::string &name, const std::vector<std::string> &names)
{
    for (const std::string &listed : names)
        if (util_equal_nocase(name, listed))
            return true;
    return false;
}

} // namespace

void db_free_toc(TocHolder &holder)
{
    if (holder.toc)
        Tarntoc_free_toc(&holder.toc);
    holder.entries.clear();
}

void db_initialize()
{
    if (reader.in_call)
        return;
    reader = LibraryReader{};
    file_empty_kvl_tables();
    kvl_database.reserve(initial_slots);
    kvl_exe_db.reserve(initial_slots);
    file_free_kvd_db(kvd_db);
    file_free_kvd_db(dvd_db);
    for (TocHolder *holder : {&lib_toc, &media_toc}) {
        db_free_toc(*holder);
        holder->entries.reserve(initial_slots);
    }
}

std::string db_library_root()
{
    const char *root = std::getenv("KVL_HOME");
    return root ? root : "";
}

// ---- Choosing the library ------------------------------------------------------------

bool db_library_path_usable(const std::string &root)
{
    const char *what = nullptr;
    for (unsigned char c : root) {
        if (c == ' ' || c == '\t') {
            what = "a blank";
            break;
        }
        if (c < 0x20 || c >= 0x7f) {
            what = "a control character or a character that is not printable";
            break;
        }
    }
    if (!what)
        return true;
    tarn_warningf("Error: The library path %s cannot be used: it holds %s.\nThe session library refuses a "
                  "library whose path holds blanks or characters that are not printable.\n",
                  subs_quote(root, kSubsQuotePathLimit).c_str(), what);
    return false;
}

int db_check_kvl_home(int mode)
{
    tarn_new_library = 0;
    std::string root = db_library_root();
    if (mode == 0 || root.empty())
        return refuse_library();
    // A library to change must be one the session library can use afterwards.
    if (mode == 1 && !db_library_path_usable(root)) {
        tarn_no_library_selected = 1;
        return command_line_mode ? 0 : refuse_library();
    }

    if (incompatible_library(root)) {
        wait_message("The KVL_HOME environment variable points to\nan incompatible version of the "
                     "Kelvane Library.\nYou must select a new location.");
        return refuse_library();
    }

    if (!exists(root)) {
        if (command_line_mode) {
            tarn_warningf("The KVL_HOME environment variable: %s, %s", root.c_str(), "does not exist.\n");
            tarn_no_library_selected = 1;
            return 0;
        }
        std::string question = "The KVL_HOME environment variable:\n " + root + "\n " +
                               "does not point to a directory that exists.\nDo you wish to create it?";
        if (!ask_user(question.c_str()))
            return refuse_library();
        if (create_dir(root) != 0) {
            std::string text = "Unable to create: " + root;
            wait_message(text.c_str());
            return refuse_library();
        }
        tarn_new_library = 1;
    }

    bool read_only = mode == 2;
    if (!usable_directory(root, !read_only)) {
        std::string text = "The KVL_HOME environment variable:\n " + root + "\n " +
                           (read_only ? "does not point to a readable directory."
                                      : "does not point to a read/write directory.");
        wait_message(text.c_str());
        return refuse_library();
    }

    if (!library_has(root, "models"))
        tarn_new_library = 1;
    // From here on the library's files are reached through its door.
    Tarntoc_files_library(root);
    tarn_no_library_selected = 0;
    if (!command_line_mode) {
        set_kvl_home(root);
        // The library named by KVL_HOME at start-up is said in the transcript, as one
        // chosen in the library dialog is.
        tarn_messagef(0, "Library: %s opened\n\n", root.c_str());
    }
    return 1;
}

std::string db_library_dialog_text()
{
    if (!last_library_entry.empty())
        return last_library_entry;
    std::string root = db_library_root();
    if (!root.empty())
        return root;
    char *cwd = ::getcwd(nullptr, 0);
    std::string text = cwd ? cwd : "";
    std::free(cwd);
    return text;
}

int get_kvl_home()
{
    if (command_line_mode)
        return 0;
    if (debug_level > 0)
        std::fputs("Entering get_kvl_home() function.\n", stderr);
    int result = 0;
    try {
        result = tarn_sink().library_dialog(db_library_dialog_text());
    } catch (...) {
        result = 0;
    }
    if (debug_level > 0)
        std::fprintf(stderr, "Returning from get_kvl_home(): %s\n", result ? "True" : "False");
    return result;
}

int check_kvl_home_ok(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!*text)
        return 0;
    last_library_entry = text;
    std::optional<std::string> expanded = expand_filename(text);
    if (!expanded)
        return 0;
    std::string path = *expanded;
    // Refused before anything is made: a library there could never be used.
    if (!db_library_path_usable(path))
        return 0;

    bool created = false;
    if (!exists(path)) {
        std::string question = "Directory " + path + ", does not exist.\nDo you wish to create it?";
        if (!ask_user(question.c_str()))
            return 0;
        if (create_dir(path) != 0) {
            tarn_warningf("Unable to create: %s", path.c_str());
            return 0;
        }
        created = true;
    }
    if (is_regular_file(path)) {
        std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return 0;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    if (incompatible_library(path)) {
        tarn_warningf("The path %s \npoints to an incompatible version of the Kelvane Library.\n"
                      "You must select a new location.",
                      path.c_str());
        tarn_no_library_selected = 1;
        return 0;
    }
    if (!usable_directory(path, true)) {
        tarn_warningf("The path %s:\n %s", path.c_str(), "does not point to a read/write directory.\n");
        return 0;
    }

    tarn_new_library = created || !library_has(path, "models");
    set_kvl_home(path);
    tarn_no_library_selected = 0;
    tarn_messagef(0, "Library: %s opened\n\n", path.c_str());
    file_empty_kvl_tables();
    lib_toc.entries.clear();
    return 1;
}

void check_kvl_home_cancel()
{
    tarn_no_library_selected = 1;
}

void set_kvl_home(const std::string &root)
{
    // setenv keeps its own copy, so no buffer of ours bounds the root's length.
    ::setenv("KVL_HOME", root.c_str(), 1);
    Tarntoc_files_library(root);
    if (!command_line_mode) {
        try {
            tarn_sink().show_library(root.c_str());
        } catch (...) {
        }
    }
}

// ---- Reading the library's table of contents -----------------------------------------

int read_kvl_home(int restart)
{
    if (reader.in_call)
        return 1;
    reader.in_call = true;
    struct Leave {
        ~Leave() { reader.in_call = false; }
    } leave;

    if (restart) {
        db_free_toc(lib_toc);
        reader.reading = false;
    }

    if (!lib_toc.toc) {
        std::string path = toc_file();
        toc_stamp = stamp_of(path);
        lib_toc.toc = Tarntoc_open_toc(db_library_root().c_str(), path.c_str());
        if (!lib_toc.toc) {
            warn_toc_refused(path);
            return 1;
        }
        reader.reading = true;
        // One step of 2% for each hundredth of the models announced, at least 2 models.
        reader.step = std::max(2, 2 * (lib_toc.toc->declared_model_count / 100));
        reader.percent = 0;
        reader.counter = 0;
        tarn_set_status("Reading Library...");
    } else if (!reader.reading) {
        return 1;
    } else if (!Tarntoc_read_model(lib_toc.toc)) {
        finish_library_read();
        return 1;
    }

    if (lib_toc.toc->declared_model_count > 0 && reader.counter % reader.step == 0) {
        std::string text = "Reading Library... " + std::to_string(reader.percent) + "%";
        tarn_set_status(text.c_str());
        if (reader.percent < 100)
            reader.percent += 2;
    }
    ++reader.counter;
    return 0;
}

// An error of the system (the disk, memory, descriptors) rather than of the file.
static bool system_failure(int error)
{
    return error == EIO || error == ENOSPC || error == ENOMEM || error == EMFILE || error == ENFILE;
}

int command_line_setup(int tolerant, LibraryAccess access)
{
    if (!db_check_kvl_home(1))
        return 1;
    if (!library_lock(db_library_root(), access))
        return 1;
    db_initialize();
    std::string path = toc_file();
    toc_stamp = stamp_of(path);
    if (!toc_stamp.exists) {
        // A library without a cache may be installed into; one whose cache cannot be looked
        // at is not taken for one without.
        if (tolerant && !system_failure(toc_stamp.error))
            return 0;
        std::string reason = toc_stamp.error == ENOENT ? std::string()
                                                       : std::string("\nReason: ") + std::strerror(toc_stamp.error);
        tarn_warningf("Error: can't find table-of-contents file %s%s", path.c_str(), reason.c_str());
        return 4;
    }
    tarn_message(0, "Reading Library\n");
    errno = 0;
    lib_toc.toc = Tarntoc_open_toc(db_library_root().c_str(), path.c_str());
    // A cache that is there but cannot be opened or read for a system error is never
    // taken for a missing or unusable one: the install would write it anew without the
    // models it could not read.
    if (!lib_toc.toc) {
        if (tolerant && !system_failure(errno))
            return 0;
        warn_toc_refused(path);
        return 2;
    }
    errno = 0;
    while (!interrupt_loop && Tarntoc_read_model(lib_toc.toc)) {
    }
    int error = tarntoc_errno;
    int system_error = errno;
    Tarntoc_close_toc(lib_toc.toc);
    if (error != 0) {
        warn_toc_read_error(error, path);
        if (!tolerant || system_failure(system_error))
            return 3;
    }
    return 0;
}

bool db_library_has_toc()
{
    return Tarntoc_files_exists(toc_file());
}

bool db_library_changed()
{
    return !(stamp_of(toc_file()) == toc_stamp);
}

void db_note_toc_current()
{
    toc_stamp = stamp_of(toc_file());
}

void db_note_toc_stale()
{
    toc_stamp = TocStamp{};
    toc_stamp.size = -1;
}

// ---- The cross check ----------------------------------------------------------------

int file_check_model(TocHolder &holder, tarntoc_model *model, const std::string &version)
{
    platform_data *platform = first_selected_platform(holder.toc);
    if (!platform || !model)
        return 0;
    for (const auto &record : model->platforms) {
        if (record->data != platform)
            continue;
        record->mark |= 1;
        for (const auto &candidate : record->versions) {
            if (util_equal_nocase(candidate->name, version)) {
                candidate->mark |= 1;
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

// Both lists are sorted by bytes, but names are matched without regard to case, so a
// side-by-side walk would pass over records whose case differs ("Zeta" sorts before
// "alpha").  Each model looks its records up by lowered name instead.
int file_build_database(TocHolder &holder)
{
    for (KvlModelRecord &record : kvl_database)
        record.found = 0;
    if (!holder.toc)
        return 0;

    std::unordered_map<std::string, std::vector<KvlModelRecord *>> configured;
    for (KvlModelRecord &record : kvl_database)
        configured[util_lowered(record.name)].push_back(&record);

    int found = 0;
    for (const auto &model : holder.toc->models) {
        auto records = configured.find(util_lowered(model->name));
        if (records == configured.end()) {
            model->mark &= ~1;
            continue;
        }
        for (KvlModelRecord *record : records->second) {
            if (!file_check_model(holder, model.get(), record->version))
                continue;
            model->mark |= 1;
            if (!record->found) {
                record->found = 1;
                ++found;
            }
        }
    }

    platform_data *platform = first_selected_platform(holder.toc);
    if (!platform)
        return found;
    std::string models = in_library("models/");
    for (KvlModelRecord &record : kvl_database) {
        if (record.found || !is_builtin_model(record.name))
            continue;
        std::string mdl = models + record.name + "/" + platform->name + "/" + record.name + record.version + ".mdl";
        if (Tarntoc_files_exists(mdl)) {
            record.found = 1;
            ++found;
        }
    }
    return found;
}

// ---- The chooser's database ---------------------------------------------------------

tarntoc_model *db_entry_model(const tarntoc_timing_version *entry)
{
    const tarntoc_version *version = entry ? entry->version : nullptr;
    return version && version->platform ? version->platform->model : nullptr;
}

int file_build_media_db(TocHolder &holder)
{
    holder.entries.clear();
    if (!holder.toc)
        return 0;
    int models = 0;
    for (const auto &model : holder.toc->models) {
        for (const auto &platform : model->platforms) {
            bool listed = tarn_in_install ? platform == model->platforms.front() : selected(platform->data);
            if (!listed)
                continue;
            for (const auto &version : platform->versions) {
                version->mark = 1;
                for (const auto &timing : version->timing_versions)
                    holder.entries.push_back(timing.get());
            }
        }
        model->mark = 1;
        ++models;
    }
    tarn_timing_sort(holder);
    return models;
}

void tarn_timing_sort(TocHolder &holder)
{
    bool by_timing_name = tarn_use_timing_names && tarn_in_install;
    auto less = [by_timing_name](const tarntoc_timing_version *a, const tarntoc_timing_version *b) {
        int order = 0;
        if (by_timing_name) {
            order = compare_names(a->name, b->name);
            if (order == 0)
                order = compare_names(version_name(a), version_name(b));
        } else {
            order = compare_names(model_name(a), model_name(b));
            if (order == 0)
                order = compare_names(version_name(a), version_name(b));
            if (order == 0)
                order = compare_names(a->name, b->name);
        }
        return order < 0;
    };
    std::stable_sort(holder.entries.begin(), holder.entries.end(), less);
}

// ---- The filters' predicates --------------------------------------------------------

int db_search_vendor(const tarntoc_model *model, const std::vector<std::string> &vendors)
{
    return any_selected_timing_version(model, [&](const tarntoc_timing_version &timing) {
        return timing.vendor && name_listed(timing.vendor->name, vendors);
    });
}

int db_search_function(const tarntoc_model *model, const std::vector<std::string> &items)
{
    if (!model || !model->function)
        return 0;
    for (const std::string &item : items) {
        std::size_t colon = item.find(": ");
        std::string function = item.substr(0, colon);
        if (!util_equal_nocase(model->function->name, function))
            continue;
        if (colon == std::string::npos || util_equal_nocase(model->function->description, item.substr(colon + 2)))
            return 1;
    }
    return 0;
}

int db_search_market(const tarntoc_model *model, const std::vector<std::string> &packages)
{
    return any_selected_timing_version(model, [&](const tarntoc_timing_version &timing) {
        for (const marketing_data *package : timing.version->marketing)
            if (package && name_listed(package->name, packages))
                return true;
        return false;
    });
}
