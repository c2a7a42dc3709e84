// install.cpp - installing from a distribution medium, and listing media.
//
// Owns the state of one install (the temporary directory it made, whether the unzip note
// was shown).  Offers the install steps that the install dialogs and the batch verb
// share: accepting the medium (and ending the work on it), checking the choices, unpacking the chosen models through
// the installer back end, merging what was installed into the library's table of
// contents, rewriting the configuration files and the library cache, the post-install
// program; and the batch verbs -install and -list.  Tables of contents are read only
// through the catalogue; listing writes nothing: a path that would need unpacking into a
// working directory (a file rather than a CD image) is refused.  The library's links and
// documents are install_links.cpp's.  Files the library keeps (configuration files, vx_toc.dat)
// are only ever replaced through a temporary file and a rename, so a failed write leaves
// the old file and is reported as a failure.

#include "install.h"
#include "journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <map>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdline.h"
#include "fileio.h"
#include "kelinstall_staged.h"
#include "messages.h"
#include "subs_library.h"
#include "subs_quote.h"
#include "tarntoc.h"
#include "tarntoc_platform.h"
#include "utilities.h"

namespace {

constexpr const char *kit_ids[] = {"pemb", "dravik", "qtr", "ruzd"};
constexpr const char *document_owner_ids[] = {"tavre", "kuvamodel"};

// Files of a non-production delivery in the library's data directory.
constexpr const char nonproduction_pattern[] = "*99999.*vd";

// The state of the install under way.
struct InstallState {
    // The library's temporary directory when install_setup made it, so that install_end
    // removes nothing it did not make.
    std::string temp_made;
    bool unzip_note_shown = false;
};
InstallState install_state;

// The changes of one install, prepared in its private stage and put in place together:
// the files the installer unpacked, the new configuration files and the new cache.
struct InstallPlan {
    const SubsLibrary *library = nullptr;
    std::string stage;  // relative to the root
    std::vector<std::pair<std::string, std::string>> renames;  // staged -> its place, relative to the root
    std::map<std::string, std::string> staged_files;  // place -> path of the staged file
    std::map<std::string, std::string> staged_data;   // name in data/ -> path of the staged file
};
// The plan while the configuration files and the cache are prepared, else none: they are
// then written into its stage instead of over the library's files.
InstallPlan *preparing = nullptr;

// The file the library has, or is about to have, at relative below root: its path.
std::string library_file(const std::string &root, const std::string &relative)
{
    if (preparing) {
        auto staged = preparing->staged_files.find(relative);
        if (staged != preparing->staged_files.end())
            return staged->second;
    }
    return root + "/" + relative;
}

struct TocCloser {
    void operator()(tarntoc_toc *toc) const
    {
        Tarntoc_close_toc(toc);
        Tarntoc_free_toc(&toc);
    }
};

std::string quoted(const std::string &text)
{
    return subs_quote(text, kSubsQuotePathLimit);
}

bool is_directory(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writable_directory(const std::string &path)
{
    return is_directory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool equal_nocase(const std::string &a, const std::string &b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

std::string lowered(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool selected(const platform_data &data)
{
    return (data.selected & 1) != 0;
}

const std::string &install_name_of(const platform_data &data)
{
    return data.install_name.empty() ? data.name : data.install_name;
}

// The model's platform record for a platform of its table of contents, or none.
tarntoc_platform *platform_record(const tarntoc_model &model, const platform_data *data)
{
    for (const auto &platform : model.platforms)
        if (platform->data == data)
            return platform.get();
    return nullptr;
}

// The install names of the medium's EDAVs: every one for a kit medium, else the selected.
std::vector<std::string> edav_names(const TocHolder &media, bool all)
{
    std::vector<std::string> names;
    for (const auto &edav : media.toc->edav_table)
        if (all || (edav->selected & 1))
            names.push_back(edav->install_name.empty() ? edav->name : edav->install_name);
    return names;
}

std::vector<const char *> c_strings(const std::vector<std::string> &texts)
{
    std::vector<const char *> pointers;
    for (const std::string &text : texts)
        pointers.push_back(text.c_str());
    return pointers;
}

bool kit_medium()
{
    return banner && install_is_kit(banner->product_id);
}

// "Error: " and the back end's text of an error number, as one line or more.
std::string kep_error_text(int number)
{
    char text[KEP_TEXT_SIZE];
    std::string line = std::string("Error: ") + KepPerror(number, text);
    if (line.back() != '\n')
        line += '\n';
    return line;
}

// The versions of a chosen model to install: the names chosen on any of its platform
// records (the chooser marks the versions of one record only), none for every version.
std::set<std::string> chosen_version_names(const tarntoc_model &model)
{
    std::set<std::string> names;
    for (const auto &platform : model.platforms)
        for (const auto &version : platform->versions)
            if (version->mark & INSTALL_MARK_VERSION_CHOSEN)
                names.insert(lowered(version->name));
    return names;
}

// The target of the models of a medium of source "IP".
std::string model_target(const TocHolder &media, const std::string &model_directory)
{
    const std::string root = db_library_root();
    if (equal_nocase(model_directory, "foundry"))
        return root + "/foundry";
    if (model_directory.empty() && equal_nocase(media.toc->model_source, "IP"))
        return root + "/models";
    return model_directory;
}

int install_model_versions(TocHolder &media, TocHolder &library, const std::string &directory,
                           const std::vector<std::string> &edavs)
{
    const std::string root = db_library_root();
    std::vector<const char *> edav_list = c_strings(edavs);
    int result = 0;
    tarn_message(0, "Loading models....\n");
    for (const auto &model : media.toc->models) {
        if (!(model->mark & INSTALL_MARK_CHOSEN))
            continue;
        std::set<std::string> chosen = chosen_version_names(*model);
        for (const auto &data : media.toc->platform_table) {
            if (!selected(*data))
                continue;
            tarntoc_platform *record = platform_record(*model, data.get());
            if (!record) {
                tarn_messagef(0, "*** Warning: Model %s, not found for platform %s\n", quoted(model->name).c_str(),
                              quoted(data->name).c_str());
                continue;
            }
            for (const auto &version : record->versions) {
                if (!chosen.empty() && !chosen.count(lowered(version->name)))
                    continue;
                if (interrupt_loop)
                    return 2;
                tarn_messagef(0, "Loading model: %s, version: %s, platform: %s\n", quoted(model->name).c_str(),
                              quoted(version->name).c_str(), quoted(data->name).c_str());
                int error = KepInstall(KEP_INSTALL_MODEL, model->install_name.c_str(), install_name_of(*data).c_str(),
                                       version->name.c_str(), root.c_str(), static_cast<int>(edav_list.size()),
                                       edav_list.data(), media.toc->model_source.c_str(), directory.c_str());
                if (interrupt_loop || error == KEP_E_UNZIP_INTERRUPTED)
                    return 2;
                if (error != KEP_OK) {
                    tarn_message(0, kep_error_text(error).c_str());
                    result = 3;
                    continue;
                }
                Tarntoc_merge_version(library.toc, version.get());
                version->mark = data->selected | INSTALL_MARK_VERSION_INSTALLED;
            }
        }
    }
    return result;
}

int install_platform_tools(TocHolder &media, const std::vector<std::string> &edavs)
{
    const std::string root = db_library_root();
    std::vector<const char *> edav_list = c_strings(edavs);
    int result = 0;
    tarn_message(0, "Loading tools and core service files....\n");
    for (const auto &data : media.toc->platform_table) {
        if (!selected(*data))
            continue;
        if (interrupt_loop)
            return 2;
        tarn_messagef(0, "Loading platform: %s\n", quoted(data->name).c_str());
        int error = KepInstall(KEP_INSTALL_TOOLS, nullptr, install_name_of(*data).c_str(), nullptr, root.c_str(),
                               static_cast<int>(edav_list.size()), edav_list.data(), nullptr, nullptr);
        if (interrupt_loop || error == KEP_E_UNZIP_INTERRUPTED)
            return 2;
        if (error != KEP_OK) {
            tarn_message(0, kep_error_text(error).c_str());
            result = 3;
        }
    }
    return result;
}

// The non-production files of the library's data directory.
std::vector<std::string> nonproduction_markers(const std::string &root)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir((root + "/data").c_str()), ::closedir);
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir.get()))
        if (_strmatch(nonproduction_pattern, entry->d_name))
            names.emplace_back(entry->d_name);
    return names;
}

void remove_nonproduction_markers(const std::string &root)
{
    int data = ::open((root + "/data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0)
        return;
    for (const std::string &name : nonproduction_markers(root))
        if (::unlinkat(data, name.c_str(), 0) != 0)
            tarn_messagef(0, "ERROR: Can't remove file: %s\n", quoted(root + "/data/" + name).c_str());
    ::close(data);
}

// Puts the prepared changes in place together, as one transaction of the library.  First
// every directory they go into is made (a link on the way that leads out of the library
// refuses the install) and no directory may stand where a file goes; a refusal or a kill
// up to here leaves nothing but empty directories.  Then each staged file gets a name of
// its own at the top of the stage, and the journal of the renames over their places is
// written and applied (journal.h): after a kill from then on, the next run of any writing
// verb or -check finishes them.  False after a message.
bool apply_plan(const InstallPlan &plan, LibraryTransaction &transaction)
{
    const SubsLibrary &library = *plan.library;
    for (const auto &[staged, target] : plan.renames) {
        const std::string parent = subs_parent_of(target);
        if (!parent.empty() && !library.make_directories(parent, 0755)) {
            if (errno == EXDEV)
                tarn_messagef(0, "ERROR: Refusing a path outside the library: %s\n", quoted(parent).c_str());
            else
                tarn_messagef(0, "Error: Cannot create directory: %s (%s)\n", quoted(library.shown(parent)).c_str(),
                              std::strerror(errno));
            return false;
        }
        struct stat st;
        if (library.stat(target, st) && S_ISDIR(st.st_mode)) {
            tarn_messagef(0, "Error: A directory stands where %s goes\n", quoted(library.shown(target)).c_str());
            return false;
        }
    }
    // The journal names a staged file by one name in the stage.
    int names = 0;
    for (const auto &[staged, target] : plan.renames) {
        std::string name = staged.substr(plan.stage.size() + 1);
        if (name.find('/') != std::string::npos) {
            struct stat st;
            do
                name = "file." + std::to_string(++names) + "." + subs_last_of(target);
            while (library.stat(plan.stage + "/" + name, st, SubsLast::NoFollow) || errno != ENOENT);
            if (!library.rename(staged, plan.stage + "/" + name)) {
                tarn_messagef(0, "Error: Cannot put %s in place (%s)\n", quoted(library.shown(target)).c_str(),
                              std::strerror(errno));
                return false;
            }
        }
        transaction.rename(name, target);
    }
    const LibraryTransaction::Result result = transaction.commit();
    return result == LibraryTransaction::Result::Done || result == LibraryTransaction::Result::Unchanged;
}

// The installer's files as the first changes of the plan.
void plan_staged_files(InstallPlan &plan)
{
    for (const KepStagedFile &file : Kep_staged_files()) {
        const std::string path = plan.library->shown(file.staged);
        plan.renames.emplace_back(file.staged, file.target);
        plan.staged_files[file.target] = path;
        if (subs_parent_of(file.target) == "data")
            plan.staged_data[subs_last_of(file.target)] = path;
    }
}

// Whether the plan brings a non-production file into the data directory.
bool plan_is_nonproduction(const InstallPlan &plan)
{
    for (const auto &entry : plan.staged_data)
        if (_strmatch(nonproduction_pattern, entry.first.c_str()))
            return true;
    return false;
}

constexpr const char nonproduction_box[] =
    "**********************************************************\n"
    "***                                                       \n"
    "*** Error: Non Production code delivered with this image  \n"
    "***        Exiting without updating library links.        \n"
    "***        Please contact Customer Support for assistance \n"
    "***                                                       \n"
    "**********************************************************\n";

// Whether a configuration update has written a record of that kind, name and version.
struct WrittenRecords {
    std::set<std::string> keys;
    bool add(const char *kind, const std::string &name, const std::string &version)
    {
        return keys.insert(std::string(kind) + '\n' + lowered(name) + '\n' + lowered(version)).second;
    }
};

// Writes the records the version-data files ask a configuration file for, unless the
// file names them already (configured).  0, 1 a platform mismatch, or 2 a required file missing.
int write_kvd_records(KvlWriter &writer, const KvlRecordSet &configured, const std::string &install,
                      WrittenRecords &written)
{
    const std::string root = db_library_root();
    int result = 0;
    for (const KvdRecord &record : kvd_db) {
        const std::string &name = record.value(0);
        const std::string &version = record.value(1);
        switch (record.key) {
        case KVD_PLT:
            if (!equal_nocase(name, install)) {
                tarn_warningf("Platform mismatch in file: %s", quoted(record.file).c_str());
                result = 1;
            }
            break;
        case KVD_MPC:
        case KVD_UVR:
        case KVD_UVO: {
            if (record.values.size() < 3)
                break;
            const std::string file = library_file(root, record.value(2));
            struct stat st;
            bool present = ::stat(file.c_str(), &st) == 0;
            bool runnable = present && ::access(file.c_str(), R_OK | X_OK) == 0;
            // An optional program that is missing is simply not configured.
            if (!present && record.key != KVD_UVO) {
                tarn_messagef(0, "Required file: %s, not found\n", quoted(root + "/" + record.value(2)).c_str());
                result = 2;
            }
            if (record.key == KVD_UVO && !runnable)
                break;
            if (configured.contains(KvlRecordKind::Program, name, version) || !written.add("program", name, version))
                break;
            writer.record(record.key == KVD_MPC ? KvlRecordKey::MPC : KvlRecordKey::EXE, name, version);
            break;
        }
        case KVD_MOD:
            if (record.values.size() >= 2 && !configured.contains(KvlRecordKind::Model, name, version) &&
                written.add("model", name, version))
                writer.record(KvlRecordKey::MOD, name, version);
            break;
        default:
            break;
        }
    }
    return result;
}

// The greatest installed version of every chosen model on a platform: model and version.
std::vector<std::pair<std::string, std::string>> installed_versions(const TocHolder &holder,
                                                                    const platform_data *data)
{
    std::vector<std::pair<std::string, std::string>> versions;
    for (const auto &model : holder.toc->models) {
        if (!(model->mark & INSTALL_MARK_CHOSEN))
            continue;
        tarntoc_platform *record = platform_record(*model, data);
        if (!record)
            continue;
        auto installed = std::find_if(record->versions.rbegin(), record->versions.rend(), [](const auto &version) {
            return (version->mark & INSTALL_MARK_VERSION_INSTALLED) != 0;
        });
        if (installed != record->versions.rend())
            versions.emplace_back(model->name, (*installed)->name);
    }
    return versions;
}

// A %MOD line with the greatest installed version of every chosen model, unless the file
// names it already (present).
void write_installed_models(KvlWriter &writer, const TocHolder &holder, const platform_data *data,
                            const KvlRecordSet &present, WrittenRecords &written)
{
    for (const auto &[model, version] : installed_versions(holder, data))
        if (!present.contains(KvlRecordKind::Model, model, version) && written.add("model", model, version))
            writer.record(KvlRecordKey::MOD, model, version);
}

// The records of the old configuration text that the writers above look up: as many as
// the version-data files and the installed models ask about, whatever the size of the text.
KvlRecordSet looked_up_records(const TocHolder &holder, const platform_data *data)
{
    KvlRecordSet wanted;
    for (const KvdRecord &record : kvd_db) {
        if (record.key == KVD_MPC || record.key == KVD_UVR || record.key == KVD_UVO)
            wanted.add(KvlRecordKind::Program, record.value(0), record.value(1));
        else if (record.key == KVD_MOD)
            wanted.add(KvlRecordKind::Model, record.value(0), record.value(1));
    }
    for (const auto &[model, version] : installed_versions(holder, data))
        wanted.add(KvlRecordKind::Model, model, version);
    return wanted;
}

// What failed after the unpacking, for the line that ends the install.
const char *failed_step_text(int code)
{
    switch (code) {
    case INSTALL_E_CONFIGURATION: return "a configuration file was not updated";
    case INSTALL_E_LINKS: return "a directory, link or generated file was not made";
    case INSTALL_E_CACHE: return "the library cache was not written";
    default: return "the medium's post-install program failed";
    }
}

// Keeps the first non-zero status, and the texts of every step that failed.
void note_status(int &status, bool failed, int code, std::string *failures = nullptr)
{
    if (!failed)
        return;
    if (status == INSTALL_OK)
        status = code;
    if (failures)
        *failures += (failures->empty() ? "" : "; ") + std::string(failed_step_text(code));
}

// The lines of a list, eight to a line.
std::string eight_to_a_line(const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i % 8 == 0 ? "\n " : " ";
        text += names[i];
    }
    return text;
}

// The first %MOD line of a configuration file that names the model: its version.  The file
// is read line by line up to that line; none when it names the model on no line before
// one that is too long.
std::optional<std::string> configured_version(KvlOldFile &old, const std::string &model)
{
    std::optional<std::string> version;
    old.each_line([&](std::string &line, bool) {
        std::vector<std::string> words = util_split_words(line, util_white_space, 3);
        if (words.size() >= 2 && words[0] == "%MOD" && words[1] == model)
            version = words.size() > 2 ? words[2] : std::string();
        return !version;
    });
    return version;
}

// ---- The batch install's steps ------------------------------------------------------

// Step 7: marks the models (and versions) that the list file names.
void choose_from_list(const std::vector<ListLine> &list)
{
    for (const ListLine &line : list) {
        tarntoc_model *model = nullptr;
        for (const auto &candidate : media_toc.toc->models)
            if (!model && equal_nocase(candidate->name, line.name))
                model = candidate.get();
        if (!model)
            continue;
        std::vector<std::string> versions = util_split_words(line.rest, " ");
        bool any = false;
        for (const auto &platform : model->platforms) {
            if (!platform->data || !selected(*platform->data))
                continue;
            for (const auto &version : platform->versions) {
                bool named = versions.empty() ||
                             std::any_of(versions.begin(), versions.end(),
                                         [&](const std::string &word) { return equal_nocase(word, version->name); });
                if (named) {
                    version->mark |= INSTALL_MARK_VERSION_CHOSEN;
                    any = true;
                }
            }
        }
        // A line whose versions the medium does not have chooses nothing, as a name the
        // medium does not have: installing every version instead would be wrong.
        if (any || versions.empty())
            model->mark |= INSTALL_MARK_CHOSEN;
    }
}

bool any_model_chosen()
{
    for (const auto &model : media_toc.toc->models)
        if (model->mark & INSTALL_MARK_CHOSEN)
            return true;
    return false;
}

// Ends the batch install (install_end) on every path out of it.
struct BatchInstallEnd {
    ~BatchInstallEnd() { install_end(); }
};

std::string or_null(const std::string &text)
{
    return text.empty() ? "NULL" : subs_quote(text);
}

// One model as the listing shows it, in one piece so that a large library is written in
// as few writes as it has models.
std::string model_listing(const tarntoc_model &model, bool all)
{
    std::string text = "model: " + model.name + "\n";
    for (const auto &platform : model.platforms) {
        std::string name = platform->data ? platform->data->name : std::string();
        if (!all && _stricmp(name.c_str(), Tarntoc_own_platform()) != 0)
            continue;
        text += "    platform: " + name + "\n";
        for (const auto &version : platform->versions)
            text += "        version: " + version->name + "\n";
    }
    return text;
}

// Prints every model of the table-of-contents file; 0, or 1 on failure.
int list_toc(const std::string &root, const std::string &toc_path, bool all)
{
    std::unique_ptr<tarntoc_toc, TocCloser> toc(Tarntoc_open_toc(root.c_str(), toc_path.c_str()));
    if (!toc) {
        tarn_warningf("Can't open table-of-contents file: %s", toc_path.c_str());
        return 1;
    }
    while (tarntoc_model *model = Tarntoc_read_model(toc.get()))
        tarn_message(0, model_listing(*model, all).c_str());
    if (int error = tarntoc_errno) {
        tarn_warningf("Error #%d reading table-of-contents file", error);
        return 1;
    }
    return 0;
}

} // namespace

bool install_is_kit(const std::string &product_id)
{
    return std::any_of(std::begin(kit_ids), std::end(kit_ids), [&](const char *id) { return product_id == id; });
}

bool install_owns_documents(const std::string &product_id)
{
    return install_is_kit(product_id) ||
           std::any_of(std::begin(document_owner_ids), std::end(document_owner_ids),
                       [&](const char *id) { return product_id == id; });
}

// ---- Install steps ----------------------------------------------------------------------

std::optional<std::string> install_setup(const std::string &medium_path, const std::string &medium_type,
                                         Kep_event_handler event_poll, Kep_message_handler message_handler)
{
    std::string root = db_library_root();
    std::string temp = root + "/temp";
    bool image = medium_type == "image";
    install_state.unzip_note_shown = false;
    if (!image) {
        if (::access(temp.c_str(), F_OK) != 0) {
            if (create_dir(temp) == 0)
                install_state.temp_made = temp;
        }
        struct stat info;
        if (::stat(temp.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(temp.c_str(), W_OK) != 0) {
            tarn_warningf("Can't open temporary directory %s for writing", temp.c_str());
            return std::nullopt;
        }
    }
    if (::access(medium_path.c_str(), R_OK) != 0) {
        tarn_warningf("Error: %s could not be found", medium_path.c_str());
        return std::nullopt;
    }

    char image_path[KEP_TEXT_SIZE];
    char toc_path[KEP_TEXT_SIZE];
    KepInit(event_poll, message_handler);
    KepExtract(root.c_str(), medium_path.c_str(), medium_type.c_str(), image ? nullptr : temp.c_str(), image_path,
               toc_path);
    if (Kep_errno != KEP_OK) {
        char text[KEP_TEXT_SIZE];
        tarn_warningf("Error: %s", KepPerror(Kep_errno, text));
        return std::nullopt;
    }

    install_read_banner(image_path);
    const BannerRecord &read = *banner;
    tarn_messagef(1, "Vendor = \"%s\"\n", or_null(read.vendor).c_str());
    tarn_messagef(1, "PID    = \"%s\"\n", or_null(read.product_id).c_str());
    tarn_messagef(1, "Title  = \"%s\"\n", or_null(read.title).c_str());
    tarn_messagef(1, "Image  = \"%s\"\n", or_null(read.image).c_str());
    tarn_messagef(1, "CFile  = \"%s\"\n", or_null(read.config_file).c_str());
    return std::string(toc_path);
}

void install_end()
{
    KepCleanup();
    if (!install_state.temp_made.empty())
        ::rmdir(install_state.temp_made.c_str());  // only an empty directory goes
    install_state = InstallState{};
    install_free_banner();
    tarn_in_install = 0;
}

bool install_refuse_outside_link(const std::string &path)
{
    std::optional<std::string> target = kvl_link_outside(path, db_library_root());
    if (!target)
        return false;
    tarn_warningf("ERROR: Refusing a link outside the library: %s -> %s", quoted(path).c_str(), quoted(*target).c_str());
    return true;
}

int install_check_platforms(const TocHolder &holder, const std::vector<std::string> &configuration_paths,
                            const char *none_selected)
{
    bool any = false;
    std::size_t index = 0;
    if (holder.toc) {
        for (const auto &platform : holder.toc->platform_table) {
            std::size_t i = index++;
            if (!selected(*platform))
                continue;
            any = true;
            if (i >= configuration_paths.size())
                continue;
            const std::string &path = configuration_paths[i];
            if (path.empty()) {
                tarn_warningf("No KVL file will be updated for platform: %s", quoted(platform->name).c_str());
            } else if (install_refuse_outside_link(path)) {
                return 1;
            } else if (std::string reason; !kvl_file_writable(path, &reason)) {
                tarn_warningf("Can't open file for writing: %s\nReason: %s", quoted(path).c_str(), reason.c_str());
                return 1;
            } else if (std::optional<std::string> problem = kvl_carry_over_problem(path)) {
                // Its text is carried into the new file whole or not at all: a line the
                // session library stops at is neither cut nor dropped.
                tarn_warningf("Can't read file: %s: %s", quoted(path).c_str(), problem->c_str());
                return 1;
            }
        }
    }
    if (!any) {
        tarn_warning(none_selected);
        return 1;
    }
    return 0;
}

int install_check(TocHolder &media, const std::vector<std::string> &configuration_paths)
{
    const std::string data = db_library_root() + "/data";
    if (!writable_directory(data) && (create_dir(data) != 0 || !writable_directory(data))) {
        tarn_warningf("Can't create a read/write directory: %s", quoted(data).c_str());
        return 1;
    }
    if (install_check_platforms(media, configuration_paths, "User must select at least one platform") != 0)
        return 1;
    // The install holds the library's lock: whatever staging directory is there was left
    // by a run that was killed.
    if (library_locked(LibraryAccess::Change)) {
        KepuRemoveStaging(db_library_root().c_str(), 0);
        KepuRemoveStaging((db_library_root() + "/data").c_str(), 0);
    }
    // The unzip child never sees UNZIP or UNZIPOPT (the back end leaves them out of its
    // environment); the tool's own environment stays as it is.
    if (std::getenv("UNZIP") && !install_state.unzip_note_shown) {
        tarn_message(0, "Temporary resetting environment variable UNZIP to \"\"\nto prevent conflicts during "
                        "installation process.\n\n");
        install_state.unzip_note_shown = true;
    }
    return 0;
}

int install_models(TocHolder &media, TocHolder &library, const std::string &model_directory)
{
    if (!media.toc)
        return 1;
    if (!library.toc && !(library.toc = Tarntoc_new_toc()))
        return 1;
    std::vector<std::string> edavs = edav_names(media, kit_medium());
    if (media.toc->models.count() > 0)
        return install_model_versions(media, library, model_target(media, model_directory), edavs);
    return install_platform_tools(media, edavs);
}

namespace {

// The file of the library a rewrite of path replaces, for a transaction of the library;
// none (errno set: EXDEV for a link out) when it cannot be; "" when path is outside the
// library (a file the user chose, written in place).
std::optional<std::string> staged_target(const LibraryTransaction &transaction, const std::string &path,
                                         mode_t &mode)
{
    std::optional<std::string> relative = transaction.library().relative_of(path);
    if (!relative)
        return std::string();
    std::string target;
    if (!journal_write_target(transaction.library(), *relative, target, mode))
        return std::nullopt;
    return target;
}

} // namespace

int install_update_kvl(TocHolder &holder, const std::vector<std::string> &configuration_paths, int write,
                       KvlOldText keep, LibraryTransaction *transaction)
{
    if (!write || !holder.toc)
        return 0;
    const std::string root = db_library_root();
    const std::time_t start = std::time(nullptr);
    int result = 0;
    int number = 0;
    std::size_t index = 0;
    for (const auto &data : holder.toc->platform_table) {
        std::size_t i = index++;
        if (!selected(*data) || i >= configuration_paths.size() || configuration_paths[i].empty())
            continue;
        const std::string &path = configuration_paths[i];
        const std::string &install = install_name_of(*data);

        // The old text is carried over line by line, never held whole.
        KvlOldFile old;
        if (keep == KvlOldText::Keep && !old.open(path) && errno != ENOENT) {
            tarn_messagef(0, "*** Error: could not read %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                          quoted(path).c_str(), std::strerror(errno));
            result = 3;
            continue;
        }
        file_empty_kvl_tables();
        if (keep == KvlOldText::Keep)
            file_read_kvl_file(path, install);

        const bool no_kvd = file_read_platform_kvd(root, install).empty();
        if (file_records_unreadable()) {
            tarn_message(0, "*** The KVL file will not be updated. ***\n");
            result = 3;
            file_free_kvd_db(kvd_db);
            continue;
        }
        if (no_kvd) {
            tarn_messagef(0, "*** Error: no platform kvd found in %s/data ***\n*** The kvl file will not be updated. ***\n",
                          quoted(root).c_str());
            result = 2;
            continue;
        }
        // What the old text holds of what may be written; a text that cannot be read to
        // its end is not rewritten (the check before the install refuses it already).
        KvlRecordSet present;
        if (!kvl_find_records(old, looked_up_records(holder, data.get()), present)) {
            tarn_messagef(0, "*** Error: could not read %s: %s ***\n*** The KVL file will not be updated. ***\n",
                          quoted(path).c_str(), old.problem().c_str());
            result = 3;
            file_free_kvd_db(kvd_db);
            continue;
        }
        tarn_messagef(0, "Writing: %s\n", quoted(path).c_str());
        KvlWriter writer;
        // During an install, a configuration file of the library is prepared in its stage;
        // in a transaction it is staged there; a file outside the library is written in
        // place.
        std::optional<std::string> relative = preparing ? preparing->library->relative_of(path) : std::nullopt;
        const std::string prepared = relative ? preparing->stage + "/kvl." + std::to_string(i) : std::string();
        mode_t mode = 0644;
        std::optional<std::string> target;
        if (transaction && !(target = staged_target(*transaction, path, mode)))
            errno = errno ? errno : EINVAL;
        const bool staged = target && !target->empty();
        const bool opened = transaction ? target.has_value()
                            : relative  ? writer.open_in(*preparing->library, *relative)
                                        : writer.open(path, root);
        if (!opened) {
            if (errno == EXDEV && install_refuse_outside_link(path)) {
                result = 3;
                file_free_kvd_db(kvd_db);
                continue;
            }
            tarn_messagef(0, "*** Error: could not open %s for writing ***\n*** The KVL file will not be updated. "
                             "***\nReason: %s\n",
                          quoted(path).c_str(), std::strerror(errno));
            result = 3;
            file_free_kvd_db(kvd_db);
            continue;
        }
        writer.install_header(install, start);
        tarn_messagef(2, "Processing %s KVD data:\n", quoted(data->name).c_str());
        for (const KvdRecord &record : kvd_db)
            tarn_messagef(2, "  %03d: %s\n", ++number, subs_quote(kvd_data_to_string(record)).c_str());

        WrittenRecords written;
        if (int problem = write_kvd_records(writer, present, install, written))
            result = problem;
        write_installed_models(writer, holder, data.get(), present, written);
        bool committed = false;
        if (staged)
            committed = transaction->stage_file(*target, mode, [&](FILE *out) { return writer.write(out, old); });
        else if (transaction)
            committed = writer.open(path, root) && writer.commit(old);
        else if (relative && (committed = writer.commit_as(old, prepared)))
            preparing->renames.emplace_back(prepared, *relative);
        else if (!relative)
            committed = writer.commit(old);
        if (!committed) {
            if (!old.problem().empty())
                tarn_messagef(0, "*** Error: could not read %s: %s ***\n*** The KVL file will not be updated. ***\n",
                              quoted(path).c_str(), old.problem().c_str());
            else
                tarn_messagef(0, "*** Error: could not write %s (%s) ***\n*** The KVL file will not be updated. ***\n",
                              quoted(path).c_str(), std::strerror(errno));
            result = 3;
        }
        file_free_kvd_db(kvd_db);
    }
    return result;
}

int install_update_toc(TocHolder &holder, LibraryTransaction *transaction)
{
    const std::string path = db_library_root() + "/data/vx_toc.dat";
    errno = 0;
    int error = TARNTOC_E_NO_TOC;
    if (holder.toc && transaction) {
        mode_t mode = 0644;
        std::optional<std::string> target = staged_target(*transaction, path, mode);
        if (target && !target->empty() && transaction->stage_file(*target, mode, [&](FILE *out) {
                return Tarntoc_write_toc(holder.toc, out) == TARNTOC_OK;
            }))
            return 0;
        error = TARNTOC_E_STREAM;
    } else if (holder.toc && preparing) {
        // Prepared in the install's stage, put in place with its other changes.
        const std::string prepared = preparing->stage + "/vx_toc.dat";
        SubsLibraryReplace file;
        FILE *stream = file.open(*preparing->library, "data/vx_toc.dat") ? file.stream() : nullptr;
        error = !stream ? TARNTOC_E_OPEN : Tarntoc_write_toc(holder.toc, stream);
        // Nothing but a file can be replaced by it.
        struct stat st;
        if (error == TARNTOC_OK && preparing->library->stat("data/vx_toc.dat", st) && S_ISDIR(st.st_mode)) {
            file.discard();
            errno = EISDIR;
            error = TARNTOC_E_STREAM;
        }
        if (error == TARNTOC_OK && !file.commit_as(prepared))
            error = TARNTOC_E_STREAM;
        if (error == TARNTOC_OK) {
            preparing->renames.emplace_back(prepared, "data/vx_toc.dat");
            return 0;
        }
    } else if (holder.toc) {
        error = Tarntoc_write_toc_file(holder.toc, path.c_str());
    }
    if (error == TARNTOC_OK) {
        if (&holder == &lib_toc)
            db_note_toc_current();
        return 0;
    }
    // The system's reason on a line of its own, after the message.
    std::string reason = errno != 0 ? std::string("\nReason: ") + std::strerror(errno) : std::string();
    if (error == TARNTOC_E_OPEN)
        tarn_warningf("Can't open file: %s for writing%s", quoted(path).c_str(), reason.c_str());
    else
        tarn_warningf("Problem writing file: %s%s", quoted(path).c_str(), reason.c_str());
    return 1;
}

int install_run_pip(TocHolder &media)
{
    if (!media.toc)
        return 0;
    const std::string root = db_library_root();
    std::vector<std::string> platforms;
    for (const auto &data : media.toc->platform_table)
        if (selected(*data))
            platforms.push_back(install_name_of(*data));
    std::vector<std::string> edavs = edav_names(media, false);
    std::vector<const char *> edav_list = c_strings(edavs);
    std::vector<const char *> platform_list = c_strings(platforms);
    int error = KepExecPIP(media.toc->install_pip.c_str(), root.c_str(), static_cast<int>(edav_list.size()),
                           edav_list.data(), static_cast<int>(platform_list.size()), platform_list.data());
    // No program on the medium, or nothing installed to follow up: nothing to run.
    if (error == KEP_OK || error == KEP_E_NO_PIP || error == KEP_E_NOT_INSTALLED)
        return 0;
    tarn_message(0, kep_error_text(error).c_str());
    return 4;
}

void install_summary()
{
    tarn_message(0, "Installation Summary\n");
    if (banner && !banner->title.empty())
        tarn_messagef(0, "  Installing:      %s\n", subs_quote(banner->title).c_str());
    tarn_messagef(0, "  Installing From: %s\n", quoted(tarn_media_path).c_str());
    tarn_messagef(0, "  Installing To:   %s\n", quoted(db_library_root()).c_str());
    std::string platforms = "  Platforms:       ";
    if (media_toc.toc)
        for (const auto &data : media_toc.toc->platform_table)
            if (selected(*data))
                platforms += data->name + " ";
    tarn_message(0, (subs_quote(platforms, kSubsQuotePathLimit) + "\n").c_str());
    if (banner && !own_vendor_media && !banner->vendor.empty())
        tarn_messagef(0, "  Supplied by:     %s\n", subs_quote(banner->vendor).c_str());
}

int install_run(const InstallRunOptions &options)
{
    const std::string root = db_library_root();
    if (options.graphical)
        install_summary();
    if (!internal_dev_mode)
        remove_nonproduction_markers(root);
    // Every archive is unpacked into one private stage of the library, and its files are
    // put in place together once all of them are there.
    SubsLibrary library;
    LibraryTransaction transaction(JournalVerb::Install);
    if (!library.open(root) || !transaction.begin(library)) {
        tarn_messagef(0, "Error: Cannot create the install's staging directory in %s (%s)\n",
                      quoted(root + "/data").c_str(), std::strerror(errno));
        tarn_message(0, "\nInstall did not complete!!!  Any models loaded will be ignored.\n\n");
        return INSTALL_E_ARCHIVES;
    }
    Kep_unpack_into(transaction.journal().stage);
    int models = install_models(media_toc, lib_toc, ip_model_dir);
    InstallPlan plan;
    plan.library = &library;
    plan.stage = transaction.journal().stage;
    plan_staged_files(plan);
    Kep_unpack_into("");
    if (models != 0) {
        tarn_message(0, "\nInstall did not complete!!!  Any models loaded will be ignored.\n\n");
        return INSTALL_E_ARCHIVES;
    }
    if (!internal_dev_mode && (!nonproduction_markers(root).empty() || plan_is_nonproduction(plan))) {
        tarn_message(0, nonproduction_box);
        if (options.graphical)
            tarn_message(0, "Install not completed!!!!\n\n");
        return INSTALL_E_SELECTION;
    }

    // The configuration files and the cache are prepared in the stage, as they will be
    // with the new files in place, and everything is put in place together.
    int status = INSTALL_OK;
    std::string failures;
    tarn_message(0, "Updating Configuration files\n");
    preparing = &plan;
    file_set_staged_data(&plan.staged_data);
    int configuration = install_update_kvl(media_toc, options.configuration_paths, 1);
    int cache = install_update_toc(lib_toc);
    file_set_staged_data(nullptr);
    preparing = nullptr;
    note_status(status, configuration != 0, INSTALL_E_CONFIGURATION, &failures);
    note_status(status, cache != 0, INSTALL_E_CACHE, &failures);
    // A configuration file or the cache that could not be written: nothing changes.
    if (configuration == 3 || cache != 0) {
        tarn_messagef(0, "Install incomplete: %s\n\n", failures.c_str());
        return status;
    }
    if (!apply_plan(plan, transaction)) {
        tarn_message(0, "\nInstall did not complete!!!  Any models loaded will be ignored.\n\n");
        return INSTALL_E_ARCHIVES;
    }
    db_note_toc_current();

    tarn_message(0, "Updating Library Versioned links\n");
    const int links = install_update_links(media_toc);
    tarn_message(0, "Updating Documentation files\n");
    const int documents = install_update_doc();
    note_status(status, links != 0 || documents == 2, INSTALL_E_LINKS, &failures);
    note_status(status, install_remove_links_out() != 0, INSTALL_E_LINKS, &failures);
    tarn_message(0, "Updating Library cache\n");
    note_status(status, install_run_pip(media_toc) != 0, INSTALL_E_PIP, &failures);

    if (options.rebuild_docs_menu)
        options.rebuild_docs_menu();
    install_remove_docs();
    install_remove_html();
    install_fix_vsb_HelpFileTags();
    if (kit_medium())
        install_xplatform_tools(tarn_media_path);
    // The models are unpacked either way; "complete" only when the library is in step.
    if (status == INSTALL_OK)
        tarn_message(0, "Install complete\n\n");
    else
        tarn_messagef(0, "Install incomplete: %s\n\n", failures.c_str());
    return status;
}

int install_check_selection(const tarntoc_model &model)
{
    if (!model.toc)
        return 1;
    const std::string root = db_library_root();
    int answer = 1;
    for (const auto &data : model.toc->platform_table) {
        KvlOldFile old;
        std::optional<std::string> version =
            old.open(root + "/data/" + data->name + ".kvl") ? configured_version(old, model.name) : std::nullopt;
        answer = 1;
        if (!version)
            continue;
        if (tarntoc_platform *record = platform_record(model, data.get()))
            for (const auto &known : record->versions)
                if (equal_nocase(known->name, *version))
                    answer = 0;
    }
    return answer;
}

std::string install_interacting_models(const TocHolder &media)
{
    if (!media.toc)
        return {};
    std::vector<std::string> chosen, interacting;
    for (const auto &model : media.toc->models) {
        if (!(model->mark & INSTALL_MARK_CHOSEN))
            continue;
        bool listed = false;
        for (const std::string &group : model->groups) {
            if (group == TARNTOC_GROUPS_END)
                break;
            tarntoc_model *other = media.toc->models.find(group);
            if (!other || (other->mark & INSTALL_MARK_CHOSEN) || !install_check_selection(*other))
                continue;
            if (std::find(interacting.begin(), interacting.end(), group) == interacting.end())
                interacting.push_back(group);
            listed = true;
        }
        if (listed)
            chosen.push_back(model->name);
    }
    if (interacting.empty())
        return {};
    return "The selected models -\n " + eight_to_a_line(chosen) +
           " \nhave the following models that interact with them -\n " + eight_to_a_line(interacting) +
           " \nWe recommend you install these models along with the selected \nmodels to ensure model "
           "interoperability";
}

// ---- Batch verbs ------------------------------------------------------------------------

int install_command_line(const std::string &source, const std::vector<std::string> &edavs,
                         const std::vector<std::string> &platforms, const std::optional<std::string> &list_file)
{
    const std::string root = db_library_root();
    BatchInstallEnd end;
    TarnBatchInterrupt batch_interrupt;

    // 1. The medium.
    tarn_in_install = 1;
    tarn_media_path = source;
    struct stat st;
    const char *type = ::stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? "file" : "image";
    std::optional<std::string> toc_path = install_setup(source, type, tarn_interrupt_poll, tarn_message);
    if (!toc_path)
        return INSTALL_E_MEDIUM;

    // 2, 3. Its table of contents, read whole.
    tarn_message(0, "Reading Media\n");
    db_free_toc(media_toc);
    std::string toc_root = toc_path->substr(0, toc_path->rfind('/'));
    media_toc.toc = Tarntoc_open_toc(toc_root.c_str(), toc_path->c_str());
    if (!media_toc.toc) {
        tarn_warningf("Can't open table-of-contents file: %s", quoted(*toc_path).c_str());
        return INSTALL_E_TOC_OPEN;
    }
    while (!interrupt_loop && Tarntoc_read_model(media_toc.toc)) {
    }
    int read_error = tarntoc_errno;
    Tarntoc_close_toc(media_toc.toc);
    if (read_error != TARNTOC_OK) {
        tarn_warningf("Error #%d reading table-of-contents file", read_error);
        return INSTALL_E_TOC_READ;
    }

    // 4. The model list.
    std::optional<std::vector<ListLine>> list;
    if (!list_file) {
        if (banner && banner->product_id == "tavre") {
            tarn_warning("Error: Expecting required argument: model_list_file\n");
            tarn_warning("       Check usage with: vx_admin -help\n");
            return INSTALL_E_TOC_READ;
        }
    } else {
        std::string problem;
        switch (read_model_list(*list_file, list.emplace(), &problem)) {
        case ListRead::Read:
            break;
        case ListRead::Open:
            tarn_warningf("Can't open file: %s", quoted(*list_file).c_str());
            return INSTALL_E_TOC_READ;
        case ListRead::Unreadable:
            tarn_warningf("Can't read file: %s: %s", quoted(*list_file).c_str(), problem.c_str());
            return INSTALL_E_TOC_READ;
        }
    }

    // 5, 6. The platforms and their configuration files.
    std::vector<std::string> configuration_paths;
    for (const auto &data : media_toc.toc->platform_table) {
        configuration_paths.push_back(root + "/data/" + data->name + ".kvl");
        data->selected = std::any_of(platforms.begin(), platforms.end(),
                                     [&](const std::string &name) { return equal_nocase(name, data->name); });
    }
    bool missing = false;
    for (const std::string &name : platforms) {
        bool found = false;
        for (const auto &data : media_toc.toc->platform_table)
            found = found || equal_nocase(name, data->name);
        if (!found) {
            tarn_messagef(0, "Platform: %s, not found on media\n", quoted(name).c_str());
            missing = true;
        }
    }
    if (missing)
        return INSTALL_E_PLATFORM;

    // 7. The models of the list.
    if (list)
        choose_from_list(*list);

    // 8. The EDAVs.
    missing = false;
    for (const std::string &name : edavs) {
        bool found = false;
        for (const auto &edav : media_toc.toc->edav_table) {
            if (equal_nocase(name, edav->name)) {
                edav->selected = 1;
                found = true;
            }
        }
        if (!found) {
            tarn_messagef(0, "EDAV: %s, not found on media\n", quoted(name).c_str());
            missing = true;
        }
    }
    if (missing)
        return INSTALL_E_EDAV;

    // A medium of models from which nothing was chosen would end "complete" having
    // installed nothing.
    if (media_toc.toc->models.count() > 0 && !any_model_chosen()) {
        tarn_message(0, "No models selected\n");
        return INSTALL_E_TOC_READ;
    }

    // 9, 10. The checks and the install run.
    tarn_message(0, "Checking user selections\n");
    if (install_check(media_toc, configuration_paths) != 0)
        return INSTALL_E_SELECTION;
    InstallRunOptions options;
    options.configuration_paths = std::move(configuration_paths);
    return install_run(options);
}

int list_command_line(const std::string &path, bool all)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        tarn_messagef(0, "Can't open: %s\n", path.c_str());
        return 1;
    }
    // A medium or a library is a directory.  Anything else is refused before a working
    // directory would be needed to unpack it.
    if (!S_ISDIR(info.st_mode)) {
        tarn_messagef(0, "Can't open: %s: not a directory\n", path.c_str());
        return 1;
    }
    const char *root = std::getenv("KVL_HOME");
    if (!root || !*root)
        ::setenv("KVL_HOME", "/tmp", 1);

    // An installed library is listed directly; anything else is taken for a medium.
    std::string toc_path = path + "/data/vx_toc.dat";
    bool medium = ::access(toc_path.c_str(), R_OK) != 0;
    if (medium) {
        std::optional<std::string> medium_toc = install_setup(path, "image", nullptr, tarn_message);
        if (!medium_toc) {
            install_end();
            return 1;
        }
        toc_path = *medium_toc;
    }
    int status = list_toc(path, toc_path, all);
    if (medium)
        install_end();
    return status;


}
