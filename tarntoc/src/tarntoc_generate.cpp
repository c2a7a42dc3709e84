// tarntoc_generate: table-of-contents entries generated from the installed models.
//
// Owns Tarntoc_generate_toc and its steps: the walk over a library's model directories,
// the one session of the session library that each generation call opens through tvx_EP
// to create every installed model of the tool's own platform and read its model map,
// the platform data that descriptor files (.kvd) give, the non-simulation products that
// version-data files name, the files-only mode of a purge, and the drain of session
// messages.  A fatal session message ends the tool through tarntoc_fatal_exit; nothing
// else here ends the process.  Never removes a file and never writes a TOC file.

#include "tarntoc_generate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include "subs_quote.h"
#include "tarntoc.h"
#include "tarntoc_files.h"
#include "tarntoc_internal.h"
#include "tarntoc_platform.h"
#include "tarntoc_util.h"
#include "tvx_tavre_option2.h"

namespace {

// std::exit runs static destructors and exit handlers but does not unwind the stack, so a live
// SessionModel is not destroyed on this path. That is why end_after_fatal closes the session by
// hand before calling the hook.
[[noreturn]] void default_fatal_exit(int status)
{
    std::exit(status);
}

}  // namespace

// Called with status 1 after a fatal session message. The pointer is called without a null test,
// so a replacement must be a real function; it may return, because end_after_fatal follows it with
// std::exit.
void (*tarntoc_fatal_exit)(int status) = default_fatal_exit;

namespace {

// The tables, fields and types every model's map must hold before its entry is made.
constexpr uint32_t kSchemaRows = 8;
// The three arrays are parallel: one index across them describes one required field. Index 3, for
// instance, asks for field Vendor of table TimingVer with type TVX_Index. A row added to one array
// has to be added to the others at the same place, and kSchemaRows raised with them.
constexpr const char *kSchemaTables[kSchemaRows] = {"Vendor", "Vendor", "TimingVer", "TimingVer",
                                                    "MarketingPkg", "Model", "Model", "Model"};
constexpr const char *kSchemaFields[kSchemaRows] = {"Name", "ShortName", "Name", "Vendor",
                                                    "Name", "ModelTitle", "Function", "SubFunction"};
constexpr const char *kSchemaTypes[kSchemaRows] = {"TVX_String", "TVX_String", "TVX_String", "TVX_Index",
                                                   "TVX_String", "TVX_String", "TVX_String", "TVX_String"};

// A model's vendor rows read at most.
constexpr uint32_t kVendorRows = 32;

// Codes of the session library's messages about configuration files: the drain stops at
// them without a word, as they concern the session and not the model generated.
constexpr uint32_t kConfigurationCodes[] = {89, 120, 121, 122, 124, 125, 126, 128, 131};

// Indexed directly by the severity number of a message, so the order of the entries matters. The
// null entry at index 3 makes a message of that severity print its text without a header.
constexpr const char *kSeverityHeaders[] = {"Kelvane Fatal Error\n", "Kelvane Error\n", "Kelvane Warning\n", nullptr,
                                            "Kelvane Trace\n"};

// Dereferences tvx_EP without a test, so Tarntoc_tavre_provide must have succeeded before any
// session step runs. The files-only path never comes here.
const tvx_EntryTable &tvx()
{
    return *tvx_EP;
}

// Whether a session is open, so that a fatal message met after tvx_Session_End does not
// end it a second time.
bool session_open = false;

// A fatal message of the session library: the session is ended and the tool with it.
[[noreturn]] void end_after_fatal()
{
    // The flag is cleared before the end call, and the messages that call raises are drained
    // directly instead of through checked. Going through checked could bring a second fatal
    // message back into this function. The drain's verdict is ignored because the process is
    // ending anyway.
    if (session_open) {
        session_open = false;
        if (tvx().tvx_Session_End())
            Tarntoc_tavre_messages();
    }
    tarntoc_fatal_exit(1);
    // Reached when a replaced hook returns. The function is declared noreturn, so control must not
    // get back to checked, whose callers would go on using a session that has ended.
    std::exit(1);
}

// After a session call: its messages are drained when it says some are pending.
void checked(int pending)
{
    // Zero skips the drain. Messages short of fatal are printed and control returns as usual, so a
    // caller still has to test the value it asked for, as generate_model_version does with
    // created().
    if (pending && Tarntoc_tavre_messages())
        end_after_fatal();
}

void begin_session(const std::string &root)
{
    // The result is held back until session_open is set. A fatal message from the begin call
    // itself then still closes the session, which it would not if the result were checked on the
    // spot.
    int pending = tvx().tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_GENERAL, "vx_admin");
    session_open = true;
    checked(pending);
    checked(tvx().tvx_Session_SetProductRoot(root.c_str()));
}

// The flag falls before tvx_Session_End is called, so a fatal message raised by the end itself
// exits without ending the session again. All SessionModel objects must be gone by now, since
// their destructors call into the session.
void end_session()
{
    session_open = false;
    checked(tvx().tvx_Session_End());
}

// A model created in the session; released on every path once it exists.
class SessionModel {
public:
    // An object can exist without a model: when the call stores no id, id_ keeps TVX_MODEL_NONE.
    // Callers must ask created() before they use id(), text() or rows().
    explicit SessionModel(const std::string &name)
    {
        checked(tvx().tvx_Session_CreateModel(name.c_str(), &id_));
    }
    ~SessionModel()
    {
        // A failed creation has nothing to release. The release goes through checked like other
        // session calls, so a fatal message met here ends the tool from within the destructor.
        if (id_ != TVX_MODEL_NONE)
            checked(tvx().tvx_Model_Release(id_));
    }
    // A copy would hold the same id, and the model would be released twice.
    SessionModel(const SessionModel &) = delete;
    SessionModel &operator=(const SessionModel &) = delete;

    bool created() const { return id_ != TVX_MODEL_NONE; }
    uint32_t id() const { return id_; }

    // A text cell (copied: the model owns its texts only until its next call); false for
    // none.  `check` false leaves the call's result unexamined.
    bool text(const char *table, const char *field, uint32_t row, std::string &out, bool check = true) const
    {
        const char *value = nullptr;
        // The value is copied into `out` before checked runs, because draining messages makes
        // further library calls. A missing cell empties `out`, so text left from an earlier row
        // cannot pass for this one.
        int pending = tvx().tvx_ModelMap_GetStringValue(id_, table, field, row, &value);
        out = value ? value : "";
        if (check)
            checked(pending);
        return value != nullptr;
    }
    // For cells where a missing value and an empty one mean the same: both give an empty string.
    // Where the difference matters, the form above tells them apart by its return value.
    std::string text(const char *table, const char *field, uint32_t row) const
    {
        std::string out;
        text(table, field, row, out);
        return out;
    }
    uint32_t rows(const char *table) const
    {
        // Starts at 0, so a call that stores no count makes the caller's row loop run zero times.
        uint32_t count = 0;
        checked(tvx().tvx_ModelMap_GetRowCount(id_, table, &count));
        return count;
    }

private:
    uint32_t id_ = TVX_MODEL_NONE;
};

// False covers both a path that is something else and a path that cannot be examined. A caller
// that must tell them apart passes `examined`; Tarntoc_generate_toc does so to word its messages.
// The mode in `st` is looked at after a successful stat, as it is not filled in otherwise.
bool is_directory(const std::string &path, bool *examined = nullptr)
{
    struct stat st;
    bool ok = Tarntoc_files_stat(path, st);
    if (examined)
        *examined = ok;
    return ok && S_ISDIR(st.st_mode);
}

// The entries of `directory` that are directories (links to one included); `unexamined`
// is told the path of each entry that cannot be examined.
template <class Report>
std::vector<std::string> subdirectories(const std::string &directory, const std::vector<std::string> &entries,
                                        Report unexamined)
{
    // Returns bare entry names in the order given, not paths. An entry that cannot be examined is
    // reported and left out, and the walk goes on with the next.
    std::vector<std::string> found;
    for (const std::string &entry : entries) {
        const std::string path = directory + "/" + entry;
        bool examined;
        bool is_dir = is_directory(path, &examined);
        if (!examined)
            unexamined(path);
        else if (is_dir)
            found.push_back(entry);
    }
    return found;
}

bool exists(const std::string &path)
{
    return Tarntoc_files_exists(path);
}

bool ends_with_ignoring_case(const std::string &text, const std::string &tail)
{
    // The length test comes first because it keeps the pointer arithmetic inside the string. With
    // text "Kit-ABC" and tail "abc" the comparison starts at offset 4 and matches; a tail longer
    // than the text is refused at once.
    return text.size() >= tail.size() && strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// Everything a generation call shares.
struct Generation {
    // Borrowed from the caller, who keeps ownership. The struct is filled by position in
    // Tarntoc_util_generate_toc, so the order of these first five members must agree with that
    // initializer; `platform` fills itself in.
    tarntoc_toc *toc;
    std::string root;
    bool all_platforms;
    bool files_only;
    // Empty until read_nonsimulation_list has run, which must happen before generate_all_models:
    // that walk uses it to drop product directories that hold no simulation model.
    std::vector<Tarntoc_nonsim_model> nonsim;

    const std::string platform = Tarntoc_own_platform();

    bool nonsimulation(const std::string &model) const
    {
        for (const Tarntoc_nonsim_model &entry : nonsim)
            if (entry.model == model)
                return true;
        return false;
    }
};

void read_nonsimulation_list(Generation &g)
{
    // Every version-data file whose name begins with the platform's name is read, newest per
    // product. A library without such files gives an empty list, and then no directory is held
    // back from the walk.
    std::vector<std::string> files;
    Tarntoc_generate_list_of_kvd_files(g.root, g.platform, files);
    Tarntoc_generate_list_of_nonsimulation_models(files, g.nonsim);
}

// The model's group names from <location>/<model>/<model>.grp, ended by "done".
std::vector<std::string> read_group_list(const std::string &location, const std::string &model)
{
    // A missing file is normal and gives a list holding just the end mark. A file that exists but
    // cannot be opened is reported and gives the same list, so the model is still generated.
    std::vector<std::string> groups;
    const std::string path = location + "/" + model + "/" + model + ".grp";
    if (exists(path)) {
        if (FILE *file = Tarntoc_files_open(path)) {
            std::string line;
            // Takes at most TARNTOC_MAX_GROUPS names; further lines are dropped without a message.
            // The end mark is appended after the loop and is not counted in that limit.
            while (Tarntoc_util_read_line(file, line) == SubsLineReader::Line && groups.size() < TARNTOC_MAX_GROUPS)
                groups.push_back(line);
            std::fclose(file);
        } else {
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error opening file: %s\n",
                            subs_quote(path, kSubsQuotePathLimit).c_str());
        }
    }
    groups.push_back(TARNTOC_GROUPS_END);
    return groups;
}

// The alias of the model that the first "%MOD" line of the description file names (empty
// for none); false when the file is no simulation model's.
bool read_mod_record(const std::string &mdl, std::string &alias)
{
    FILE *file = Tarntoc_files_open(mdl);
    if (!file) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open mdl file: %s\n",
                        subs_quote(mdl, kSubsQuotePathLimit).c_str());
        return false;
    }
    std::string line;
    std::vector<std::string> words;
    bool found = false;
    while (!found && Tarntoc_util_read_line(file, line) == SubsLineReader::Line) {
        if (line.find("%MOD") == std::string::npos)
            continue;
        found = true;
        // The line may carry text ahead of the key, so the words up to and including the key are
        // removed. If "%MOD" sits inside a word, as in "#%MOD a b c", no word begins with it: key
        // reaches the word count, min keeps the erase within the vector, and all words go. The
        // size test below then rejects the file.
        words = Tarntoc_util_split_words(line);
        size_t key = 0;
        while (key < words.size() && words[key].compare(0, 4, "%MOD") != 0)
            ++key;
        words.erase(words.begin(), words.begin() + static_cast<long>(std::min(key + 1, words.size())));
    }
    std::fclose(file);
    // The first line containing "%MOD" decides; later ones are not read. At least three words must
    // follow the key, since the third is used below.
    if (!found || words.size() < 3)
        return false;
    // After "%MOD foo x bar" the words are foo, x, bar and the alias is bar. After "%MOD foo x
    // foo" the third word repeats the first, so there is no alias.
    alias = words[2] != words[0] ? words[2] : std::string();
    return true;
}

// The version record of one model version, from the model's map.
std::unique_ptr<tarntoc_version> generate_version(tarntoc_toc *toc, const SessionModel &model,
                                                  const std::string &name, const std::string &platform,
                                                  const std::string &version)
{
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Generating version record for: %s/%s/%s\n", name.c_str(),
                    platform.c_str(), version.c_str());
    // The record belongs to this function until it is returned, but the vendor and marketing rows
    // it refers to go into the TOC's shared tables right away. A caller that does not keep the
    // record must give those references back, as add_version does for a duplicate.
    auto record = Tarntoc_util_new_version(version);

    struct Vendor {
        std::string name, short_name;
    };
    std::vector<Vendor> vendors;
    // The cap bounds how much a model's map can make this loop read. With 40 vendor rows, rows 0
    // to 31 are read, and a timing version that names row 35 is refused further down.
    uint32_t vendor_rows = std::min(model.rows("Vendor"), kVendorRows);
    for (uint32_t row = 0; row < vendor_rows; ++row) {
        Vendor vendor;
        model.text("Vendor", "Name", row, vendor.name, false);
        model.text("Vendor", "ShortName", row, vendor.short_name, false);
        // Pushed even when both texts are empty. The position in this vector must equal the row
        // number in the map, because timing versions refer to vendors by row.
        vendors.push_back(vendor);
    }

    uint32_t timing_rows = model.rows("TimingVer");
    for (uint32_t row = 0; row < timing_rows; ++row) {
        std::string timing;
        // A missing or empty name skips just this row; the rest of the version is still recorded.
        if (!model.text("TimingVer", "Name", row, timing) || timing.empty())
            continue;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info:   Generating timing version: %s\n", subs_quote(timing).c_str());
        uint32_t vendor = TVX_ROW_NONE;
        tvx().tvx_ModelMap_GetUnsignedValue(model.id(), "TimingVer", "Vendor", row, &vendor);
        // The index comes from the model: one beyond the rows read names no vendor.
        if (vendor >= vendors.size()) {
            Tarntoc_message(TARNTOC_LEVEL_ERROR,
                            "Warning: Timing version %s names vendor row %u, which the model map does not hold -- "
                            "ignoring this timing version.\n",
                            subs_quote(timing).c_str(), vendor);
            continue;
        }
        // The lookup is by vendor name, so versions and models that name the same vendor share one
        // row of the TOC's vendor table. A new row is made when none is found, and the entry then
        // refers to it by index.
        int index;
        if (!Tarntoc_util_find_vendor_data(toc, vendors[vendor].name, &index))
            index = Tarntoc_util_add_vendor_data(
                toc, Tarntoc_util_new_vendor_data(vendors[vendor].name, vendors[vendor].short_name));
        auto entry = Tarntoc_util_new_timing_version(timing);
        Tarntoc_util_add_vendor_data_reference(toc, entry.get(), index);
        Tarntoc_util_add_timing_version(record.get(), std::move(entry));
    }

    uint32_t marketing_rows = model.rows("MarketingPkg");
    for (uint32_t row = 0; row < marketing_rows; ++row) {
        std::string package;
        if (!model.text("MarketingPkg", "Name", row, package) || package.empty())
            continue;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info:   Generating marketing package: %s\n", subs_quote(package).c_str());
        int index;
        if (!Tarntoc_util_find_marketing_data(toc, package, &index)) {
            // A package named after the model (as its ending) is the model's own package.
            int significance = ends_with_ignoring_case(package, name) ? 1 : 0;
            index = Tarntoc_util_add_marketing_data(toc, Tarntoc_util_new_marketing_data(package, package, significance));
        }
        Tarntoc_util_add_marketing_data_reference(toc, record.get(), index);
    }
    return record;
}

// The model's record of the platform at `index`, appended when it has none yet.
tarntoc_platform *platform_record(tarntoc_toc *toc, tarntoc_model *model, int index)
{
    // `index` must come from a successful Tarntoc_generate_add_platform_data; its callers turn
    // back on a negative one. The search goes by the name in the table row, so a second version of
    // a model lands in the platform record that the first one made.
    platform_data *data = toc->platform_table.at(index);
    if (tarntoc_platform *found = Tarntoc_util_find_platform(model, data->name))
        return found;
    tarntoc_platform *platform = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
    Tarntoc_util_add_platform_data_reference(toc, platform, index);
    return platform;
}

// Adds the version unless the platform holds one of that name (the same model installed
// under models and under foundry gives the version once).
void add_version(tarntoc_toc *toc, tarntoc_platform *platform, std::unique_ptr<tarntoc_version> version)
{
    if (!Tarntoc_util_find_version(platform, version->name)) {
        Tarntoc_util_add_version(platform, std::move(version));
        return;
    }
    // The duplicate is destroyed on return, but the references it took on shared vendor and
    // marketing rows are not undone by that. They are released here first, or the tables would
    // keep counting a version that no longer exists.
    Tarntoc_util_release_version_references(toc, version.get());
}

// One version of a model through the session; 0, or 1 when it failed.
int generate_model_version(Generation &g, const std::string &location, const std::string &name,
                           const std::string &version, const std::vector<std::string> &groups)
{
    Tarntoc_trace trace("Tarntoc_generate_model_version", Tarntoc_trace::Step);
    // For location /lib/models, model foo, platform plat and version 00100 this is
    // /lib/models/foo/plat/foo00100.mdl. `version` holds just the digits that follow the model's
    // name.
    const std::string mdl = location + "/" + name + "/" + g.platform + "/" + name + version + ".mdl";
    std::string alias;
    // The description file is read before the session is touched, so a product that is no
    // simulation model costs no model creation. It returns 0, not 1: such a product is passed over
    // and must not count as a failed record.
    if (!read_mod_record(mdl, alias)) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s is not a simulation model -- ignoring.\n", name.c_str());
        return 0;
    }
    if (!alias.empty() && !Tarntoc_util_safe_name(alias)) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Unsafe alias \"%s\" in %s -- ignoring this model.\n",
                        subs_quote(alias).c_str(), subs_quote(mdl, kSubsQuotePathLimit).c_str());
        return 1;
    }

    const std::string session_name = name + ":" + version;
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "Info: tvx_Session_CreateModel ( %s )\n", session_name.c_str());
    // Lives until this function returns, whichever return is taken. The model is therefore
    // released before the next one is created and before end_session runs.
    SessionModel model(session_name);
    if (!model.created()) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: %s tvx_Session_CreateModel failed -- ignoring.\n",
                        session_name.c_str());
        return 1;
    }
    Tarntoc_message(TARNTOC_LEVEL_TRACE, "Info: CreateModel completed.\n");

    // Zeroed beforehand, so a field the check does not mark counts as missing. The loop below goes
    // through all eight rows before giving up, so that one run reports everything the map lacks.
    uint32_t results[kSchemaRows] = {};
    checked(tvx().tvx_ModelMap_CheckSchema(model.id(), kSchemaRows, kSchemaTables, kSchemaFields, kSchemaTypes,
                                           results));
    bool corrupt = false;
    for (uint32_t i = 0; i < kSchemaRows; ++i)
        if (!results[i]) {
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Model Map Check Failed: Table(%14s) Field(%12s) Type(%11s)\n",
                            kSchemaTables[i], kSchemaFields[i], kSchemaTypes[i]);
            corrupt = true;
        }
    if (corrupt) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR,
                        "Warning: Model Map file is corrupt or does not contain required data for model %s -- "
                        "ignoring this model.\n",
                        name.c_str());
        return 1;
    }

    // Settled before any record is built. Without platform data the version could not be attached
    // to anything, and generate_version would already have added vendor and marketing rows to the
    // TOC.
    int index = Tarntoc_generate_add_platform_data(g.toc, g.platform);
    if (index < 0) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Warning: Cannot find platform data for current platform \"%s\"\n",
                        g.platform.c_str());
        // Shown with the warning: without it the warning does not say what to mend.
        Tarntoc_message(TARNTOC_LEVEL_ERROR,
                        "Info: The descriptor file data/%s%s<version>.kvd with the platform's %%PLT and %%DES "
                        "records is missing.\n",
                        g.platform.c_str(), TARNTOC_DESCRIPTOR_WORD);
        return 1;
    }

    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Generating platform record for: %s/%s\n", name.c_str(),
                    g.platform.c_str());
    auto record = generate_version(g.toc, model, name, g.platform, version);
    tarntoc_model *entry = Tarntoc_util_find_model(g.toc, name);
    // Title, alias, groups and function are set when the model first enters the TOC. If it is
    // already there, through another platform's records or the other model location, those stay as
    // they are and this version is added beneath it.
    if (!entry) {
        std::string title = model.text("Model", "ModelTitle", 0);
        std::string function = model.text("Model", "Function", 0);
        std::string subfunction = model.text("Model", "SubFunction", 0);
        auto created = Tarntoc_util_new_model(name, alias, name, groups, title);
        int function_index;
        if (!Tarntoc_util_find_function_data(g.toc, function, subfunction, &function_index))
            function_index =
                Tarntoc_util_add_function_data(g.toc, Tarntoc_util_new_function_data(function, subfunction));
        Tarntoc_util_add_function_data_reference(g.toc, created.get(), function_index);
        entry = Tarntoc_util_add_model(g.toc, std::move(created));
    }
    add_version(g.toc, platform_record(g.toc, entry, index), std::move(record));
    return 0;
}

// Files-only mode: a model's platform and version records from its description files
// alone, without a session.
void generate_model_all_versions(Generation &g, const std::string &location, const std::string &name,
                                 const std::vector<std::string> &groups)
{
    Tarntoc_trace trace("Tarntoc_generate_model_all_versions", Tarntoc_trace::Step);
    // Without the platform's descriptor there is no row to attach records to, so the model is left
    // out. Nothing is reported back: this mode does not count failed models.
    int index = Tarntoc_generate_add_platform_data(g.toc, g.platform);
    if (index < 0)
        return;
    std::vector<std::string> entries;
    Tarntoc_util_list_directory(location + "/" + name + "/" + g.platform, entries);
    for (const std::string &entry : entries) {
        // The last dot decides, so foo00100.mdl passes while foo00100.mdl.bak does not.
        size_t dot = entry.rfind('.');
        if (dot == std::string::npos || entry.compare(dot, std::string::npos, ".mdl") != 0)
            continue;
        std::string version = Tarntoc_util_get_version(entry);
        if (!Tarntoc_util_safe_name(version))
            continue;
        // The model record is made when the first usable version turns up, so a platform directory
        // without one leaves no empty model in the TOC.
        tarntoc_model *model = Tarntoc_util_find_model(g.toc, name);
        if (!model) {
            auto created = Tarntoc_util_new_model(name, "", name, groups, name);
            // There is no model map to read a function from here, so the record refers to the
            // first function row if the table has any and otherwise goes without. The title
            // likewise falls back to the model's name.
            if (g.toc->function_table.count() > 0)
                Tarntoc_util_add_function_data_reference(g.toc, created.get(), 0);
            model = Tarntoc_util_add_model(g.toc, std::move(created));
        }
        add_version(g.toc, platform_record(g.toc, model, index), Tarntoc_util_new_version(version));
    }
}

// The other installed versions of a model whose newest version was generated: each gets
// its record from its description file, so that the TOC lists every version on disk
// (a purge or check must see them all).  Only the newest is created in the session: two
// versions are two copies of a model library, which one process may not run both.
void add_older_versions(Generation &g, const std::string &location, const std::string &name,
                        const std::string &generated)
{
    // The model can be absent although its newest version returned 0: that is also the result for
    // a product that is no simulation model. There is then nothing to add older versions to.
    tarntoc_model *model = Tarntoc_util_find_model(g.toc, name);
    int index = Tarntoc_generate_add_platform_data(g.toc, g.platform);
    if (!model || index < 0)
        return;
    const std::string directory = location + "/" + name + "/" + g.platform;
    std::vector<std::string> entries;
    Tarntoc_util_list_directory(directory, entries);
    for (const std::string &entry : entries) {
        // <model><five digits>.mdl, as the versions of one model are named.
        std::string version = Tarntoc_util_get_version(entry);
        std::string alias;
        // The tests on the name come first, and the file is opened last. Comparing the whole name
        // keeps out another model's file in the same directory: foobar00100.mdl does not equal
        // foo00100.mdl. The alias read here is not used, since the model's record already exists.
        if (version.empty() || entry != name + version + ".mdl" || version == generated ||
            !Tarntoc_util_safe_name(version) || !read_mod_record(directory + "/" + entry, alias))
            continue;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Adding installed version %s\n", subs_quote(version).c_str());
        add_version(g.toc, platform_record(g.toc, model, index), Tarntoc_util_new_version(version));
    }
}

// Tells a partial failure from a total one at the end of a run. The purge has removed the
// platform's old records by then, so a record found here was made during the current run.
bool has_platform_records(const tarntoc_toc *toc, const std::string &platform)
{
    for (const auto &model : toc->models)
        if (Tarntoc_util_find_platform(model.get(), platform))
            return true;
    return false;
}

// One model of a model directory; 0, 1 when it failed, -1 when generation was
// interrupted.
int generate_model(Generation &g, const std::string &location, const std::string &name, const std::string &version)
{
    Tarntoc_trace trace("Tarntoc_generate_model", Tarntoc_trace::Step);
    // The caller's handler is asked once per model, before any work on it, so an interruption
    // never leaves a model half recorded. The flag, not just the -1, is what stops
    // generate_all_models from going on to its next location.
    if (Tarntoc_EventHandler && Tarntoc_EventHandler()) {
        tarntoc_interrupted = 1;
        return -1;
    }
    std::vector<std::string> groups = read_group_list(location, name);
    Tarntoc_message(TARNTOC_LEVEL_INFO, "\n");
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Generating: %s/%s:%s\n", location.c_str(), name.c_str(),
                    version.c_str());
    const std::string directory = location + "/" + name;
    std::vector<std::string> entries;
    if (!Tarntoc_util_list_directory(directory, entries)) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Cannot read model directory: %s -- continuing.\n",
                        subs_quote(directory, kSubsQuotePathLimit).c_str());
        return 1;
    }
    // Set as soon as the tool's own platform directory is met, whatever becomes of the version in
    // it. The closing message is thus kept for models that have no such directory, and for those
    // the result stays 0.
    bool handled = false;
    int result = 0;
    for (const std::string &entry : subdirectories(directory, entries, [](const std::string &path) {
             Tarntoc_message(TARNTOC_LEVEL_ERROR,
                             "Error: Cannot read platform directory: %s -- ignoring this platform.\n",
                             subs_quote(path, kSubsQuotePathLimit).c_str());
         })) {
        const std::string path = directory + "/" + entry;
        if (entry == g.platform) {
            handled = true;
            // Files-only mode records all versions in one step and ignores `version`; no session
            // is open, so nothing after this branch may run for it.
            if (g.files_only) {
                generate_model_all_versions(g, location, name, groups);
                continue;
            }
            std::string chosen = version;
            if (chosen.empty()) {
                // An empty platform directory gets a warning but leaves the result at 0, so it
                // does not count as a failed model.
                if (Tarntoc_util_model_latest_version(location, name, g.platform, chosen) == 0) {
                    Tarntoc_message(TARNTOC_LEVEL_ERROR,
                                    "Warning: %s has %s platform directory, but has no installed versions -- "
                                    "ignoring.\n",
                                    name.c_str(), g.platform.c_str());
                    break;
                }
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Latest version %s\n", subs_quote(chosen).c_str());
                // The version becomes part of paths and a name of the TOC file.
                if (!Tarntoc_util_safe_name(chosen)) {
                    Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Unusable version \"%s\" of %s -- ignoring.\n",
                                    subs_quote(chosen).c_str(), name.c_str());
                    result = 1;
                    continue;
                }
            } else {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Generating specific version %s\n",
                                (name + ":" + chosen).c_str());
                // A version asked for that is not installed is a failure, not an empty success.
                if (!exists(path + "/" + name + chosen + ".mdl")) {
                    Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Version %s of %s is not installed for %s.\n",
                                    chosen.c_str(), name.c_str(), g.platform.c_str());
                    result = 1;
                    continue;
                }
            }
            // Older versions are added just when no version was asked for and the newest one
            // succeeded. A request for a single version leaves the other installed ones out of the
            // TOC.
            result = generate_model_version(g, location, name, chosen, groups);
            if (result == 0 && version.empty())
                add_older_versions(g, location, name, chosen);
        } else if (g.all_platforms && !g.files_only) {
            // Other platforms get a row in the platform table and nothing more: no model or
            // version record is made for them. The lookup of the latest version serves to skip
            // subdirectories that hold no installed version.
            std::string latest;
            if (Tarntoc_util_model_latest_version(location, name, entry, latest) > 0 &&
                Tarntoc_generate_add_platform_data(g.toc, entry) < 0)
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Cannot find platform data for \"%s\" -- ignoring this platform.\n",
                                subs_quote(entry).c_str());
        }
    }
    if (!handled)
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s is not installed for %s -- ignoring.\n", name.c_str(),
                        g.platform.c_str());
    return result;
}

// Every model of the library's model locations; the number that failed.
int generate_all_models(Generation &g)
{
    Tarntoc_trace trace("Tarntoc_generate_all_models", Tarntoc_trace::Step);
    int failed = 0;
    for (const char *location : Tarntoc_model_locations) {
        const std::string directory = g.root + "/" + location;
        std::vector<std::string> entries;
        // A location that cannot be listed is passed over and not counted, since a library need
        // not have all of them. The interruption flag is tested here because the break further
        // down leaves just the inner loop.
        if (tarntoc_interrupted || !Tarntoc_util_list_directory(directory, entries))
            continue;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Adding search path: %s\n", directory.c_str());
        // Filtered by name before the entries are examined, so that a product directory named in
        // the version data causes neither a stat nor a message.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string &entry) { return g.nonsimulation(entry); }),
                      entries.end());
        for (const std::string &entry : subdirectories(directory, entries, [](const std::string &path) {
                 Tarntoc_message(TARNTOC_LEVEL_ERROR, "Warning: Cannot stat: %s -- continuing\n",
                                 subs_quote(path, kSubsQuotePathLimit).c_str());
             })) {
            // The name becomes a word of the TOC file and a part of paths.
            if (!Tarntoc_util_safe_name(entry) || entry.find_first_of(" \t") != std::string::npos) {
                Tarntoc_message(TARNTOC_LEVEL_ERROR, "Warning: Unusable model directory name \"%s\" -- ignoring.\n",
                                subs_quote(entry).c_str());
                continue;
            }
            // Zero covers generated models and those passed over on purpose. An interrupted model
            // returns -1 and leaves the loop before it could be counted or reported as a failure.
            if (generate_model(g, directory, entry, "") == 0)
                continue;
            if (tarntoc_interrupted)
                break;
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Warning: Record creation failed: %s\n", entry.c_str());
            ++failed;
        }
    }
    return failed;
}

// The words of a descriptor's "%DES" line after the key: the install name and the rest
// of the line as the description.
bool split_description(const std::string &line, std::string &install_name, std::string &description)
{
    std::vector<std::string> words = Tarntoc_util_split_words(line, 3);
    if (words.size() < 3)
        return false;
    install_name = words[1];
    // The search for the install name starts behind the key, so a name that also occurs inside the
    // key is not found there. For "%DES DES Some text" the key ends at 4, the name is found at 5
    // and ends at 8, and the description starts at 9. Cutting it from the line instead of joining
    // words keeps its inner spacing.
    size_t at = line.find(words[1], line.find(words[0]) + words[0].size()) + words[1].size();
    at = line.find_first_not_of(" \t", at);
    description = line.substr(at);
    return true;
}

// Reads one descriptor file of the platform; true when its "%DES" record was found.
bool read_descriptor(const std::string &path, const std::string &platform, std::string &install_name,
                     std::string &description)
{
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Reading platform data from: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
    FILE *file = Tarntoc_files_open(path);
    if (!file) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not open file for read.\n");
        return false;
    }
    // Closes the file on all the returns below, which leave from several depths of the loop.
    std::unique_ptr<FILE, int (*)(FILE *)> closer(file, std::fclose);
    bool platform_found = false;
    std::string line;
    while (Tarntoc_util_read_line(file, line) == SubsLineReader::Line) {
        std::vector<std::string> words = Tarntoc_util_split_words(line, 2);
        if (words.empty())
            continue;
        // A first "%PLT" line met ahead of "%DES" must name the platform asked for; otherwise the
        // file is given up and the caller tries the next. Once it has matched, later "%PLT" lines
        // are passed over. Keys are compared without regard to case, the platform name exactly.
        if (!platform_found && strcasecmp(words[0].c_str(), "%PLT") == 0) {
            if (words.size() < 2) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Did not find PLT record in \"%s\"\n",
                                subs_quote(path, kSubsQuotePathLimit).c_str());
                return false;
            }
            if (words[1] != platform) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: PLT record does not match KVD file name.\n");
                Tarntoc_message(TARNTOC_LEVEL_INFO, "       PLT=\"%s\" expected \"%s\"\n", subs_quote(words[1]).c_str(),
                                platform.c_str());
                return false;
            }
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Found PLT record: \"%s\"\n", words[1].c_str());
            platform_found = true;
        } else if (strcasecmp(words[0].c_str(), "%DES") == 0) {
            if (!split_description(line, install_name, description)) {
                Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Incorrect number of arguments for DES line in KVD file.\n");
                return false;
            }
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Found DES record: \"%s\" \"%s\"\n", subs_quote(install_name).c_str(),
                            subs_quote(description).c_str());
            return true;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shared steps

int Tarntoc_generate_locate_model(const std::string &root, const std::string &model, std::string &directory,
                                  int search_path)
{
    // Candidates are tried in order and the first hit wins: KVL_PATH entries, when asked for, come
    // before the library's own locations. `directory` receives the directory that contains the
    // model, not the model's own, which is the form generate_model expects as its location.
    std::vector<std::string> candidates;
    if (search_path) {
        const char *path = std::getenv("KVL_PATH");
        std::string list = path ? path : "";
        // Splits at colons and drops empty parts. For "a::b" the steps start at 0, 2 and 3: they
        // give a, nothing and b, and start = 5 then ends the loop. An unset or empty variable
        // makes one pass and adds nothing.
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                candidates.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char *location : Tarntoc_model_locations)
        candidates.push_back(root + "/" + location);
    for (const std::string &candidate : candidates) {
        const std::string path = candidate + "/" + model;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Searching for: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
        if (is_directory(path)) {
            directory = candidate;
            return 1;
        }
    }
    directory.clear();
    return 0;
}

int Tarntoc_generate_list_of_kvd_files(const std::string &root, const std::string &prefix,
                                       std::vector<std::string> &list)
{
    // `list` is replaced, not extended, and receives full paths. An unreadable or missing data
    // directory leaves no names, so the result is an empty list and 0.
    list.clear();
    const std::string data = root + "/data";
    std::vector<std::string> names, entries;
    Tarntoc_util_list_directory(data, entries);
    for (const std::string &entry : entries)
        if (entry.find(".kvd") != std::string::npos && entry.compare(0, prefix.size(), prefix) == 0) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Adding file to KVD list: %s/%s\n",
                            subs_quote(data, kSubsQuotePathLimit).c_str(), subs_quote(entry).c_str());
            names.push_back(entry);
        }
    // Descending order puts the highest version of a product first, since five-digit numbers of
    // equal width sort as text just as they do as numbers. The loop below relies on this: it keeps
    // the first of each product and skips those that follow.
    std::sort(names.begin(), names.end(), std::greater<>());
    // Of one product's files (equal but for the five version digits) the newest counts.
    auto same_product = [](const std::string &a, const std::string &b) {
        // For abc00200.kvd and abc00100.kvd, `at` is 8 in both and the first 3 characters agree,
        // so they are one product. The test for at least 5 keeps the subtraction from wrapping
        // around on a very short name.
        size_t at = a.find(".kvd");
        return at >= 5 && at == b.find(".kvd") && a.compare(0, at - 5, b, 0, at - 5) == 0;
    };
    for (const std::string &name : names) {
        // The list holds full paths, so the directory and its slash are cut off before the names
        // are compared. Looking at the last kept entry is enough because the names are sorted.
        if (!list.empty() && same_product(list.back().substr(data.size() + 1), name))
            continue;
        list.push_back(data + "/" + name);
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Sorted KVD List: %s\n", subs_quote(list.back(), kSubsQuotePathLimit).c_str());
    }
    return static_cast<int>(list.size());
}

int Tarntoc_generate_list_of_nonsimulation_models(const std::vector<std::string> &files,
                                                  std::vector<Tarntoc_nonsim_model> &list)
{
    list.clear();
    for (const std::string &path : files) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Parsing KVD: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
        FILE *file = Tarntoc_files_open(path);
        if (!file) {
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Cannot open KVD file: %s\n",
                            subs_quote(path, kSubsQuotePathLimit).c_str());
            continue;
        }
        std::string line;
        while (Tarntoc_util_read_line(file, line) == SubsLineReader::Line) {
            // Besides skipping other text, this guarantees that the line has at least one word, so
            // words[0] below exists.
            if (line.empty() || line[0] != '%')
                continue;
            std::vector<std::string> words = Tarntoc_util_split_words(line, 4);
            if (strcasecmp(words[0].c_str(), "%MOD") != 0)
                continue;
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Found entry: %s\n", subs_quote(line).c_str());
            // The first two words after the key are kept; an entry with fewer is skipped. A file
            // that cannot be opened is reported and passed over above, so the list can be
            // incomplete without the call failing.
            if (words.size() >= 3)
                list.push_back({words[1], words[2]});
        }
        std::fclose(file);
    }
    return static_cast<int>(list.size());
}

int Tarntoc_generate_add_platform_data(tarntoc_toc *toc, const std::string &platform)
{
    Tarntoc_trace trace("Tarntoc_generate_add_platform_data", Tarntoc_trace::Step);
    int index;
    // Calling this again for a known platform is cheap and adds no second row, which is why the
    // generation steps ask for the index afresh for each model. A negative result means that no
    // usable descriptor was found and nothing was added.
    if (Tarntoc_util_find_platform_data(toc, platform, &index))
        return index;
    // These values stand for the platform "common", which needs no descriptor file. For any other
    // platform a descriptor must replace them, or the call fails.
    std::string description = "Machine Independent", install_name = "common";
    if (platform != "common") {
        std::vector<std::string> files;
        Tarntoc_generate_list_of_kvd_files(toc->file.kvl_home, platform + TARNTOC_DESCRIPTOR_WORD, files);
        bool found = false;
        // The first descriptor that yields a "%DES" record ends the search; one that cannot be
        // read or names another platform lets the next be tried.
        for (const std::string &file : files)
            if ((found = read_descriptor(file, platform, install_name, description)))
                break;
        if (!found)
            return -1;
        // The install name names the platform's directories on media.
        if (!Tarntoc_util_safe_name(install_name)) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Unsafe install name \"%s\" for platform %s.\n",
                            subs_quote(install_name).c_str(), platform.c_str());
            return -1;
        }
    }
    auto record = Tarntoc_util_new_platform_data(platform, description, platform, install_name);
    // Marks the platform as not yet fully generated. Tarntoc_util_generate_toc clears the mark for
    // the tool's own platform once its walk has come to an end.
    record->regenerate = 1;
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Adding platform_data: %s\n", platform.c_str());
    return Tarntoc_util_add_platform_data(toc, std::move(record));
}

void Tarntoc_generate_purge_platform(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_generate_purge_platform", Tarntoc_trace::Step);
    const std::string platform = Tarntoc_own_platform();
    // A copy of the pointers, because Tarntoc_util_remove_model below changes toc->models and
    // would upset a loop running over it directly.
    std::vector<tarntoc_model *> models;
    for (const auto &model : toc->models)
        models.push_back(model.get());
    for (tarntoc_model *model : models) {
        tarntoc_platform *record;
        // Repeats until the model has no record of this platform left, so duplicates from a TOC
        // read earlier go too. Shared rows are released before the record is removed, as the
        // references are read from that record.
        while ((record = Tarntoc_util_find_platform(model, platform))) {
            for (const auto &version : record->versions)
                Tarntoc_util_release_version_references(toc, version.get());
            Tarntoc_util_release_platform_data_reference(toc, record->data);
            Tarntoc_util_remove_platform(model, record);
        }
        // A model that still has another platform stays, along with its function reference. One
        // left without any platform is removed, after its function reference has been given back.
        if (model->platforms.empty()) {
            Tarntoc_util_release_function_data_reference(toc, model->function);
            Tarntoc_util_remove_model(toc, model);
        }
    }
}

bool Tarntoc_tavre_provide()
{
    // The table returned is tested for null and otherwise not used here; the session steps reach
    // the library through tvx_EP. The error text is freed after it has been printed, and free
    // accepts null when there is none.
    char *error = nullptr;
    tvx_EntryTable *table = tvx_provide(&error);
    if (!table) {
        if (error && *error)
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: tvx_provide: %s\n", subs_quote(error, kSubsQuotePathLimit).c_str());
        else
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: tvx_provide: No function table found.\n");
    }
    std::free(error);
    return table != nullptr;
}

int Tarntoc_tavre_messages()
{
    // Returns 1 for a fatal message and 0 otherwise, so the caller decides whether the tool ends.
    // The drain stops at the first fatal message and leaves later ones pending.
    const tvx_EntryTable &t = tvx();
    bool fatal = false;
    while (!fatal && t.tvx_Session_GetMessageStatus()) {
        uint32_t severity = t.tvx_Message_GetSeverity();
        // A note is released unprinted and ends the drain, like a configuration message below.
        // Messages behind it stay pending until a later call drains again.
        if (severity == TVX_SEVERITY_NOTE) {
            t.tvx_Message_Release();
            break;
        }
        uint32_t code = t.tvx_Message_GetCode();
        if (std::find(std::begin(kConfigurationCodes), std::end(kConfigurationCodes), code) !=
            std::end(kConfigurationCodes)) {
            t.tvx_Message_Release();
            break;
        }
        fatal = severity == TVX_SEVERITY_FATAL;
        // The bound is tested before the table is indexed, so a severity beyond its end prints the
        // text without a header.
        if (severity < std::size(kSeverityHeaders) && kSeverityHeaders[severity])
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "%s", kSeverityHeaders[severity]);
        uint32_t count = 0;
        const char **lines = nullptr;
        t.tvx_Message_GetText(&count, &lines);
        // The text is printed before the message is released, because the lines come from the
        // library and not from a copy. A null array or a null line is tolerated.
        for (uint32_t i = 0; lines && i < count; ++i)
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "  %s\n", lines[i] ? lines[i] : "<NULL>");
        t.tvx_Message_Release();
    }
    return fatal ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Generation

int Tarntoc_util_generate_toc(tarntoc_toc *toc, const std::string &root, const std::string &model,
                              const std::string &version, int search_path, int all_platforms)
{
    Tarntoc_trace trace("Tarntoc_util_generate_toc", Tarntoc_trace::Step);
    // Cleared at the start, or an interruption in an earlier call would make generate_all_models
    // skip its locations at once.
    tarntoc_interrupted = 0;
    // Must be set before platform data is looked up, because Tarntoc_generate_add_platform_data
    // finds the descriptor files through this field and not through `root`.
    toc->file.kvl_home = root;
    // Old records of the platform have to go first: add_version keeps the record already present
    // when names are equal, so stale ones would win over the new. A failure later in this function
    // therefore returns with the old records already gone.
    Tarntoc_generate_purge_platform(toc);
    Generation g{toc, root, all_platforms != 0, purge_generate == 1, {}};

    // Covers the whole library even if a model was named, and loads no session library. The number
    // of failed models is not used: the result is either success or interrupted.
    if (g.files_only) {
        read_nonsimulation_list(g);
        generate_all_models(g);
        return tarntoc_interrupted ? TARNTOC_E_INTERRUPTED : TARNTOC_OK;
    }

    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Calling tvx_provide to retrieve TAVRE entry points.\n");
    if (!Tarntoc_tavre_provide())
        return TARNTOC_E_TAVRE;
    read_nonsimulation_list(g);

    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Starting TAVRE Session.\n");
    begin_session(root);
    const bool single = !model.empty();
    int failed = 0;
    if (single) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Generating toc entry for single model.\n");
        std::string location;
        // The name and version become parts of paths and words of the TOC file.
        bool usable = Tarntoc_util_safe_name(model) && model.find_first_of(" \t") == std::string::npos &&
                      (version.empty() || Tarntoc_util_safe_name(version));
        // The name is checked before it is joined to any path. An unusable name and a model that
        // is not found give the same message and both count as one failure.
        if (usable && Tarntoc_generate_locate_model(root, model, location, search_path)) {
            failed = generate_model(g, location, model, version) != 0 ? 1 : 0;
        } else {
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: Cannot locate model %s\n", subs_quote(model).c_str());
            failed = 1;
        }
    } else {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Generating toc entry for all models.\n");
        failed = generate_all_models(g);
    }
    // Comes before the interruption test, so the session is closed on that path as well. The
    // models have been released by this point, as none outlives generate_model_version.
    end_session();

    if (tarntoc_interrupted) {
        Tarntoc_message(TARNTOC_LEVEL_TRACE, "Info: Generate Function interrupted!!!\n");
        return TARNTOC_E_INTERRUPTED;
    }
    if (failed)
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Warning: %d model records failed.\n", failed);
    // Reached when the walk ran to its end, even if some models failed. An interrupted run returns
    // above and leaves the mark set. The row may be missing when no model needed the platform's
    // data.
    if (platform_data *data = Tarntoc_util_find_platform_data(toc, g.platform, nullptr))
        data->regenerate = 0;
    // Models that all failed leave a TOC without the platform's records: no success, or a
    // regenerate would write an empty cache over a library full of models.
    return failed && (single || !has_platform_records(toc, g.platform)) ? TARNTOC_E_GENERATE : TARNTOC_OK;
}

int Tarntoc_generate_toc(Tarntoc_event_handler handler, tarntoc_toc *toc, const char *kvl_home, const char *model,
                         const char *version, int search_path, int all_platforms)
{
    // The body runs inside Tarntoc_guard, which is given TARNTOC_E_GENERAL as its failure code.
    // The returns within store their code in tarntoc_errno as well, so it always agrees with the
    // result of the call that set it.
    return Tarntoc_guard(TARNTOC_E_GENERAL, [&] {
        Tarntoc_trace trace("Tarntoc_generate_toc");
        // A null handler leaves the one set earlier in place, and a handler given here stays
        // installed after the call returns.
        if (handler)
            Tarntoc_EventHandler = handler;
        if (!toc) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"toc\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_NO_TOC;
        }
        if (!kvl_home) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Argument \"kvl_home\" = NULL\n");
            return tarntoc_errno = TARNTOC_E_ARGUMENT;
        }
        bool examined;
        bool is_dir = is_directory(kvl_home, &examined);
        if (!examined) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Unreadable library directory: \"%s\"\n",
                            subs_quote(kvl_home, kSubsQuotePathLimit).c_str());
            return tarntoc_errno = TARNTOC_E_KVL_HOME;
        }
        if (!is_dir) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Not a directory \"%s\"\n",
                            subs_quote(kvl_home, kSubsQuotePathLimit).c_str());
            return tarntoc_errno = TARNTOC_E_KVL_HOME;
        }
        // Every file below the root is read through the library's door, opened once here.
        if (!Tarntoc_files_library(kvl_home)) {
            Tarntoc_message(TARNTOC_LEVEL_TRACE, "Error: Unreadable library directory: \"%s\"\n",
                            subs_quote(kvl_home, kSubsQuotePathLimit).c_str());
            return tarntoc_errno = TARNTOC_E_KVL_HOME;
        }
        // Set here as well as in Tarntoc_util_generate_toc, because the kit data is read before
        // that function runs and takes nothing but the TOC as its argument.
        toc->file.kvl_home = kvl_home;
        // The kits are the root's as they are now; a TOC read earlier already holds them.
        toc->edav_table.clear();
        Tarntoc_util_read_edav_data(toc);
        // Null model and version become empty strings, which the steps below read as all models
        // and the newest version.
        int result = Tarntoc_util_generate_toc(toc, kvl_home, model ? model : "", version ? version : "",
                                               search_path, all_platforms);
        return tarntoc_errno = result;
    });
}
