// tarntoc_util: the catalogue's records, shared tables and TOC text file.
//
// Owns the two fixed tables (platforms, core-service keys), the operations on every
// record kind (create, find, add, remove, reference counting), the small helpers the
// other catalogue modules share (allocator, version text, substitution, removal of
// files), the reader and writer of the TOC text file, the EDAV data files and the file
// lookup on ISO 9660 media.  It never decides what to purge or merge, and never talks to
// the session library.
//
// The reader refuses what it cannot trust: a section ends at the first line that cannot
// be read, a count or index outside its range fails the read, and a name that will later
// become part of a path (model, alias, install, platform, version, EDAV kit) must be a
// single safe path component.

#include "tarntoc_util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "subs_lines.h"
#include "subs_open.h"
#include "subs_quote.h"
#include "subs_remove.h"
#include "tarntoc.h"
#include "tarntoc_files.h"
#include "tarntoc_internal.h"

// ---------------------------------------------------------------------------------------
// Fixed tables

const Tarntoc_platform_info Platform[TARNTOC_PLATFORM_COUNT] = {
    {"ibmrs", "ibmrs"},         {"solaris", "sun4Solaris"}, {"sunos", "sun4SunOS"}, {"hp700", "hp700"},
    {"x86_linux", "x86_linux"}, {"decalpha", "decalpha"},   {"pcnt", "pcnt"},
};

namespace {
// Location patterns for the table below; the parts in angle brackets are placeholders and this
// module only stores the text.
constexpr const char *kLibArch = "<KVL_HOME>/lib/<platform_tavre_arch>.lib";
// Two places in one pattern, separated by " : ": the library directory of the architecture, or the
// platform directory of the model.
constexpr const char *kLibArchOrModel =
    "<KVL_HOME>/lib/<platform_tavre_arch>.lib : <model_location>/<model>/<platform>";
constexpr const char *kModelPlatform = "<model_location>/<model>/<platform>";
constexpr const char *kModel = "<model_location>/<model>";
}  // namespace

// Rows are addressed by position: Get_Core_Service_Info hands out the row index, so inserting or
// moving a row changes the index of those after it. The '%' keys are distinct, so the first match
// of a search is the sole one.
const Tarntoc_core_service_info Core_Service[TARNTOC_CORE_SERVICE_COUNT] = {
    {"E", "%CCL", "<KVL_HOME>/lib/data", 2},
    {"PDE", "%CLB", kLibArch, 2},
    {"PDE", "%LLB", kLibArch, 2},
    {"PDE", "%EXE", kLibArch, 2},
    {"PDE", "%LDB", kLibArch, 1},
    {"PDE", "%SCC", kLibArch, 1},
    {"MPDE", "%TLB", kLibArchOrModel, 2},
    {"MPDE", "%MLB", kLibArchOrModel, 2},
    {"MPDE", "%FMO", kModelPlatform, 1},
    {"MDE", "%FMD", kModel, 1},
    {"MDE", "%FXD", kModel, 1},
    {"MDE", "%MMT", kModel, 1},
    {"MDE", "%VXI", kModel, 2},
    {"MDE", "%TMD", kModel, 1},
    {"MDE", "%TMF", kModel, 1},
    {"MDE", "%TMT", kModel, 1},
    {"MDE", "%CMD", kModel, 1},
    {"MDE", "%XRF", kModel, 1},
    {"MDE", "%DOC", kModel, 1},
    {"MDE", "%SRC", "/<model_location>/<model>", 2},
};

// Scans the fixed table with an exact, case-sensitive comparison: "solaris" gives "sun4Solaris",
// while "Solaris", an unknown name or null gives null. The result points into the static table, so
// the caller must not free it.
const char *Get_Platform_Info(const char *name)
{
    if (!name)
        return nullptr;
    for (const Tarntoc_platform_info &row : Platform)
        if (std::strcmp(row.platform, name) == 0)
            return row.architecture;
    return nullptr;
}

// Answers the row index in Core_Service, for example 3 for "%EXE", or -1 for null or an unknown
// key. The key includes its '%' and must match in case. Check for -1 before indexing the table
// with the result.
int Get_Core_Service_Info(const char *key)
{
    if (!key)
        return -1;
    for (int i = 0; i < TARNTOC_CORE_SERVICE_COUNT; ++i)
        if (std::strcmp(Core_Service[i].key, key) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------
// The model list

tarntoc_model *tarntoc_model_list::insert(std::unique_ptr<tarntoc_model> model)
{
    // The end is the default place, so a model that is not less than the tail is appended without
    // a search. That keeps the building of a list from sorted input cheap.
    element pos = models_.end();
    // With models A, C, D a new B goes before C, and a second C goes before the first C. With A, C
    // a second C is appended instead, because it is not less than the tail.
    if (!models_.empty() && model->name < models_.back()->name)
        pos = first_of_name_.lower_bound(model->name)->second;  // exists: the tail is greater
    // Inserting into a std::list leaves other iterators valid, so the places stored in the models,
    // the name map and the cursor all survive. Replacing the list by a vector would break the
    // three of them.
    element placed = models_.insert(pos, std::move(model));
    (*placed)->element = placed;
    // emplace leaves an existing entry alone. The entry must then move to the new model only if
    // that model was put directly before the old first one; an appended twin has the end after it
    // and leaves the entry as it is.
    auto [first, inserted] = first_of_name_.emplace((*placed)->name, placed);
    if (!inserted && first->second == std::next(placed))
        first->second = placed;  // went before its twins
    return placed->get();
}

// Looks the name up in the map instead of walking the list, and so depends on insert and unlink
// keeping the map at the first model of each name.
tarntoc_model *tarntoc_model_list::find(const std::string &name) const
{
    auto it = first_of_name_.find(name);
    return it == first_of_name_.end() ? nullptr : it->second->get();
}

// The model must be in this list, since its stored element is used without a check;
// Tarntoc_util_remove_model tests the owner first. Ownership passes to the caller, and dropping
// the result destroys the model.
std::unique_ptr<tarntoc_model> tarntoc_model_list::unlink(tarntoc_model *model)
{
    element e = model->element;
    // The name map has to be repaired while the element still exists, because its successor is
    // needed. Equal names lie next to each other, so looking at the one element that follows is
    // enough to find a remaining twin.
    auto first = first_of_name_.find(model->name);
    if (first != first_of_name_.end() && first->second == e) {
        element after = std::next(e);
        if (after != models_.end() && (*after)->name == model->name)
            first->second = after;
        else
            first_of_name_.erase(first);
    }
    // Example: in A, B, C with the cursor on B, unlinking B sets the cursor to A, and the next
    // step gives C. If A is unlinked under the cursor, the cursor empties and the next step starts
    // at the new head, B.
    if (has_cursor_ && cursor_ == e) {
        if (e == models_.begin())
            has_cursor_ = false;
        else
            cursor_ = std::prev(e);
    }
    // The model is moved out first; erasing the element while it still owned the model would
    // destroy it.
    std::unique_ptr<tarntoc_model> out = std::move(*e);
    models_.erase(e);
    // The stored place no longer exists, and an empty owner makes Tarntoc_util_remove_model ignore
    // a model that is in no list.
    out->element = {};
    out->toc = nullptr;
    return out;
}

tarntoc_model *tarntoc_model_list::next(bool first)
{
    // On an empty list the cursor is set to the end but has_cursor_ stays false, so the end is not
    // dereferenced below.
    if (first || !has_cursor_) {
        has_cursor_ = !models_.empty();
        cursor_ = models_.begin();
    } else if (++cursor_ == models_.end()) {
        has_cursor_ = false;
    }
    return has_cursor_ ? cursor_->get() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Model-side records

std::unique_ptr<tarntoc_model> Tarntoc_util_new_model(const std::string &name, const std::string &alias,
                                                      const std::string &install_name,
                                                      const std::vector<std::string> &groups,
                                                      const std::string &title)
{
    // The model starts without a function, platforms or owner; Tarntoc_util_add_model sets the
    // owner and the place in the list.
    auto model = std::make_unique<tarntoc_model>();
    model->name = name;
    model->alias = alias;
    model->install_name = install_name;
    model->title = title;
    // Copying stops at the first "done" or after 99 names, and one "done" is then appended. Input
    // with or without its own end word therefore gives a list with exactly one, at its end: 120
    // names become 99 names and "done".
    for (const std::string &group : groups) {
        if (group == TARNTOC_GROUPS_END || model->groups.size() == TARNTOC_MAX_GROUPS)
            break;
        model->groups.push_back(group);
    }
    model->groups.push_back(TARNTOC_GROUPS_END);
    return model;
}

tarntoc_model *Tarntoc_util_find_model(const tarntoc_toc *toc, const std::string &name)
{
    return toc ? toc->models.find(name) : nullptr;
}

// Takes ownership in every case: without a TOC the model passed in is destroyed and the result is
// none. The model should be complete in its name by now, because the list sorts by it and keeps it
// in its map.
tarntoc_model *Tarntoc_util_add_model(tarntoc_toc *toc, std::unique_ptr<tarntoc_model> model)
{
    if (!toc || !model)
        return nullptr;
    // Must come before the insertion, which moves the model away from this variable.
    model->toc = toc;
    return toc->models.insert(std::move(model));
}

// The owner test keeps a model of another TOC, or one in no list, from reaching unlink. The model
// handed back by unlink is dropped here, which destroys its platforms and versions. Shared records
// do not notice this: their references have to be released beforehand.
void Tarntoc_util_remove_model(tarntoc_toc *toc, tarntoc_model *model)
{
    if (toc && model && model->toc == toc)
        toc->models.unlink(model);
}

std::unique_ptr<tarntoc_platform> Tarntoc_util_new_platform()
{
    return std::make_unique<tarntoc_platform>();
}

tarntoc_platform *Tarntoc_util_find_platform(const tarntoc_model *model, const std::string &platform_name)
{
    if (!model)
        return nullptr;
    // A platform has no data until a reference was taken for it, so such records are passed over
    // instead of dereferenced. Of several platforms with the same name the one added first is
    // answered.
    for (const auto &platform : model->platforms)
        if (platform->data && platform->data->name == platform_name)
            return platform.get();
    return nullptr;
}

// Appends without looking for a platform of the same name. The returned pointer stays valid when
// the vector grows, because the vector holds owning pointers and not the records themselves.
tarntoc_platform *Tarntoc_util_add_platform(tarntoc_model *model, std::unique_ptr<tarntoc_platform> platform)
{
    if (!model || !platform) {
        std::fputs("DEBUG: Null arg passed to Tarntoc_util_add_platform() \n", stderr);
        return nullptr;
    }
    platform->model = model;
    model->platforms.push_back(std::move(platform));
    return model->platforms.back().get();
}

namespace {
// Erases the element of `owned` that holds `record`.
template <class Rec>
void erase_owned(std::vector<std::unique_ptr<Rec>> &owned, const Rec *record)
{
    // Compares addresses, not names, so a twin with the same name is not touched. Erasing destroys
    // the record and invalidates the iterator, hence the return right after it; a record that is
    // not found changes nothing.
    for (auto it = owned.begin(); it != owned.end(); ++it)
        if (it->get() == record) {
            owned.erase(it);
            return;
        }
}
}  // namespace

// Destroys the platform with all its versions. Its reference to the shared platform record is not
// given back here, so the caller releases that and the references of the versions first.
void Tarntoc_util_remove_platform(tarntoc_model *model, tarntoc_platform *platform)
{
    if (model)
        erase_owned(model->platforms, platform);
}

std::unique_ptr<tarntoc_version> Tarntoc_util_new_version(const std::string &name)
{
    auto version = std::make_unique<tarntoc_version>();
    version->name = name;
    return version;
}

tarntoc_version *Tarntoc_util_find_version(const tarntoc_platform *platform, const std::string &name)
{
    if (!platform)
        return nullptr;
    for (const auto &version : platform->versions)
        if (version->name == name)
            return version.get();
    return nullptr;
}

// Keeps the versions in ascending order by inserting at the lower bound: adding "01001" to "01000"
// and "01002" gives position 1. A version whose name is already there goes before its twin. The
// platform and the version must exist. The position holds only until the list changes again.
int Tarntoc_util_add_version(tarntoc_platform *platform, std::unique_ptr<tarntoc_version> version)
{
    auto &versions = platform->versions;
    auto place = std::lower_bound(versions.begin(), versions.end(), version->name,
                                  [](const std::unique_ptr<tarntoc_version> &v, const std::string &name) {
                                      return v->name < name;
                                  });
    version->platform = platform;
    place = versions.insert(place, std::move(version));
    return static_cast<int>(place - versions.begin());
}

// The references the version holds are not released here; Tarntoc_util_release_version_references
// does that and needs the version still alive.
void Tarntoc_util_remove_version(tarntoc_platform *platform, tarntoc_version *version)
{
    if (platform)
        erase_owned(platform->versions, version);
}

std::unique_ptr<tarntoc_timing_version> Tarntoc_util_new_timing_version(const std::string &name)
{
    auto timing = std::make_unique<tarntoc_timing_version>();
    timing->name = name;
    return timing;
}

// Unlike versions, timing versions are not sorted: they stay in the order added, and the answer is
// the position of the last one.
int Tarntoc_util_add_timing_version(tarntoc_version *version, std::unique_ptr<tarntoc_timing_version> timing)
{
    timing->version = version;
    version->timing_versions.push_back(std::move(timing));
    return static_cast<int>(version->timing_versions.size()) - 1;
}

// ---------------------------------------------------------------------------------------
// Shared records

namespace {

// A miss needs no special case: find answers -1 and the table's at answers none for it. The index
// is optional; when asked for it becomes -1 on a miss.
template <class Rec>
Rec *find_shared(const tarntoc_table<Rec> &table, const std::string &key, int *index)
{
    int found = table.find(key);
    if (index)
        *index = found;
    return table.at(found);
}

// The record at `index`, with one more reference; none (and error 11) out of range.
template <class Rec>
Rec *take_reference(const tarntoc_table<Rec> &table, int index)
{
    // The table's at refuses negative indexes and those from count upwards, so an index read from
    // a file can be passed in directly. The references change only once the record is known to
    // exist.
    Rec *record = table.at(index);
    if (!record) {
        tarntoc_errno = TARNTOC_E_FIELD;
        return nullptr;
    }
    ++record->references;
    return record;
}

// The count does not go below 0. A record that ends at 0 and may be removed is freed at once, so
// the caller must clear its own pointer, and positions of later records move down by one. The
// position is searched by address, since several records may share one identity.
template <class Rec>
void release_reference(tarntoc_table<Rec> &table, Rec *record, bool removable_at_zero)
{
    if (!record)
        return;
    if (record->references > 0)
        --record->references;
    if (record->references == 0 && removable_at_zero) {
        int index = table.index_of(record);
        if (index >= 0)
            table.remove(index);
    }
}

// Ignores an index out of range. The reference count is not consulted, so no model-side record may
// still point at the record.
template <class Rec>
void remove_shared(tarntoc_table<Rec> &table, int index)
{
    if (table.at(index))
        table.remove(index);
}

}  // namespace

std::unique_ptr<platform_data> Tarntoc_util_new_platform_data(const std::string &name, const std::string &description,
                                                              const std::string &lib_name,
                                                              const std::string &install_name)
{
    auto record = std::make_unique<platform_data>();
    record->name = name;
    record->description = description;
    record->lib_name = lib_name;
    record->install_name = install_name;
    return record;
}

// The name alone identifies a platform, in exact case. The TOC must exist, here and in the other
// operations on shared records.
platform_data *Tarntoc_util_find_platform_data(const tarntoc_toc *toc, const std::string &name, int *index)
{
    return find_shared(toc->platform_table, name, index);
}

// Appends without testing for an equal record; callers that want no duplicates look it up first.
// The answer is the position to pass to Tarntoc_util_add_platform_data_reference, valid until a
// record is removed before it.
int Tarntoc_util_add_platform_data(tarntoc_toc *toc, std::unique_ptr<platform_data> record)
{
    return toc->platform_table.add(std::move(record));
}

void Tarntoc_util_remove_platform_data(tarntoc_toc *toc, int index)
{
    remove_shared(toc->platform_table, index);
}

// On an index out of range the platform is left as it was. A record the platform already holds is
// not released, so it should hold none when this is called.
int Tarntoc_util_add_platform_data_reference(tarntoc_toc *toc, tarntoc_platform *platform, int index)
{
    platform_data *record = take_reference(toc->platform_table, index);
    if (!record)
        return TARNTOC_E_FIELD;
    platform->data = record;
    return TARNTOC_OK;
}

// A record with regenerate set survives at 0 references, as generation adds platforms before
// anything refers to them. The test for null is needed here because the flag is read before
// release_reference makes its own test.
void Tarntoc_util_release_platform_data_reference(tarntoc_toc *toc, platform_data *record)
{
    release_reference(toc->platform_table, record, record && record->regenerate == 0);
}

std::unique_ptr<function_data> Tarntoc_util_new_function_data(const std::string &name,
                                                              const std::string &description)
{
    auto record = std::make_unique<function_data>();
    record->name = name;
    record->description = description;
    return record;
}

// Both texts make up the identity. The length prefix in the key keeps pairs apart that would join
// to the same text: "AB" with "C" gives "2:ABC", but "A" with "BC" gives "1:ABC".
function_data *Tarntoc_util_find_function_data(const tarntoc_toc *toc, const std::string &name,
                                               const std::string &description, int *index)
{
    return find_shared(toc->function_table, tarntoc_function_key(name, description), index);
}

int Tarntoc_util_add_function_data(tarntoc_toc *toc, std::unique_ptr<function_data> record)
{
    return toc->function_table.add(std::move(record));
}

void Tarntoc_util_remove_function_data(tarntoc_toc *toc, int index)
{
    remove_shared(toc->function_table, index);
}

// Follows the same rule as for platforms: nothing changes on a bad index, and a function the model
// already had keeps its count.
int Tarntoc_util_add_function_data_reference(tarntoc_toc *toc, tarntoc_model *model, int index)
{
    function_data *record = take_reference(toc->function_table, index);
    if (!record)
        return TARNTOC_E_FIELD;
    model->function = record;
    return TARNTOC_OK;
}

// The last release frees the record, so the model's function pointer must not be used afterwards.
void Tarntoc_util_release_function_data_reference(tarntoc_toc *toc, function_data *record)
{
    release_reference(toc->function_table, record, true);
}

std::unique_ptr<marketing_data> Tarntoc_util_new_marketing_data(const std::string &name,
                                                                const std::string &description, int significance)
{
    auto record = std::make_unique<marketing_data>();
    record->name = name;
    record->description = description;
    record->significance = significance;
    return record;
}

// Matches by name alone; a record with another description or significance still counts as the
// same one.
marketing_data *Tarntoc_util_find_marketing_data(const tarntoc_toc *toc, const std::string &name, int *index)
{
    return find_shared(toc->marketing_table, name, index);
}

int Tarntoc_util_add_marketing_data(tarntoc_toc *toc, std::unique_ptr<marketing_data> record)
{
    return toc->marketing_table.add(std::move(record));
}

void Tarntoc_util_remove_marketing_data(tarntoc_toc *toc, int index)
{
    remove_shared(toc->marketing_table, index);
}

// Appends to the version's list without looking for the record there, so adding one index twice
// gives two entries and two references. Count and list stay in step because
// Tarntoc_util_release_version_references releases once per entry.
int Tarntoc_util_add_marketing_data_reference(tarntoc_toc *toc, tarntoc_version *version, int index)
{
    marketing_data *record = take_reference(toc->marketing_table, index);
    if (!record)
        return TARNTOC_E_FIELD;
    version->marketing.push_back(record);
    return TARNTOC_OK;
}

void Tarntoc_util_release_marketing_data_reference(tarntoc_toc *toc, marketing_data *record)
{
    release_reference(toc->marketing_table, record, true);
}

std::unique_ptr<vendor_data> Tarntoc_util_new_vendor_data(const std::string &name, const std::string &description)
{
    auto record = std::make_unique<vendor_data>();
    record->name = name;
    record->description = description;
    return record;
}

vendor_data *Tarntoc_util_find_vendor_data(const tarntoc_toc *toc, const std::string &name, int *index)
{
    return find_shared(toc->vendor_table, name, index);
}

int Tarntoc_util_add_vendor_data(tarntoc_toc *toc, std::unique_ptr<vendor_data> record)
{
    return toc->vendor_table.add(std::move(record));
}

void Tarntoc_util_remove_vendor_data(tarntoc_toc *toc, int index)
{
    remove_shared(toc->vendor_table, index);
}

// The vendor hangs on the timing version, not on the version, so one version can refer to several
// vendors. A vendor already set is not released.
int Tarntoc_util_add_vendor_data_reference(tarntoc_toc *toc, tarntoc_timing_version *timing, int index)
{
    vendor_data *record = take_reference(toc->vendor_table, index);
    if (!record)
        return TARNTOC_E_FIELD;
    timing->vendor = record;
    return TARNTOC_OK;
}

void Tarntoc_util_release_vendor_data_reference(tarntoc_toc *toc, vendor_data *record)
{
    release_reference(toc->vendor_table, record, true);
}

// The platform stays unset, which marks the file as platform independent; a caller that needs a
// platform must set it before adding the record, as the table builds its lookup key from it.
std::unique_ptr<core_service_data> Tarntoc_util_new_core_service_data(const std::string &name,
                                                                      const std::string &version)
{
    auto record = std::make_unique<core_service_data>();
    record->name = name;
    record->version = version;
    return record;
}

// The same path can be recorded both with and without a platform, and the two do not match each
// other: "/l/a" of version 01000 has the key "4:/l/a5:01000", and for hp700 the key
// "4:/l/a5:01000Php700".
core_service_data *Tarntoc_util_find_core_service_data(const tarntoc_toc *toc, const std::string &name,
                                                       const std::string &version,
                                                       const platform_data *platform, int *index)
{
    return find_shared(toc->core_service_table, tarntoc_core_service_key(name, version, platform), index);
}

int Tarntoc_util_add_core_service_data(tarntoc_toc *toc, std::unique_ptr<core_service_data> record)
{
    return toc->core_service_table.add(std::move(record));
}

void Tarntoc_util_remove_core_service_data(tarntoc_toc *toc, int index)
{
    remove_shared(toc->core_service_table, index);
}

// The version stores the record's address, so sorting the table later does not disturb it, while
// removing the record would leave the version pointing at freed memory.
int Tarntoc_util_add_core_service_data_reference(tarntoc_toc *toc, tarntoc_version *version, int index)
{
    core_service_data *record = take_reference(toc->core_service_table, index);
    if (!record)
        return TARNTOC_E_FIELD;
    version->core_services.push_back(record);
    return TARNTOC_OK;
}

// The purge removes core-service records itself; releasing only lowers the count.
void Tarntoc_util_release_core_service_data_reference(tarntoc_toc *toc, core_service_data *record)
{
    release_reference(toc->core_service_table, record, false);
}

// Gives back what the version and its timing versions hold, and has to run before the version is
// removed. The platform's own record is not included. A second call does nothing more, since the
// lists are emptied and the vendors cleared.
void Tarntoc_util_release_version_references(tarntoc_toc *toc, tarntoc_version *version)
{
    for (core_service_data *record : version->core_services)
        Tarntoc_util_release_core_service_data_reference(toc, record);
    // Emptied at once, so that a repeated call does not lower the counts a second time.
    version->core_services.clear();
    for (const auto &timing : version->timing_versions) {
        Tarntoc_util_release_vendor_data_reference(toc, timing->vendor);
        timing->vendor = nullptr;
    }
    // A release may free the record, so the list holds dangling pointers until the clear that
    // follows; nothing may read it in between.
    for (marketing_data *record : version->marketing)
        Tarntoc_util_release_marketing_data_reference(toc, record);
    version->marketing.clear();
}

std::unique_ptr<edav_data> Tarntoc_util_new_edav_data(const std::string &name, const std::string &description,
                                                      const std::string &install_name)
{
    auto record = std::make_unique<edav_data>();
    record->name = name;
    record->description = description;
    record->install_name = install_name;
    return record;
}

// Keeps the kits sorted without regard to case, with "OTHER" in any case at the end. In "Alpha",
// "delta", "OTHER" a new "Beta" gets position 1 and "zeta" position 3 minus 1, that is 2, just
// before "OTHER". An equal name goes after those already there. Later records move up, so
// positions held from before are stale.
int Tarntoc_util_add_edav_data(tarntoc_toc *toc, std::unique_ptr<edav_data> record)
{
    auto is_other = [](const std::string &name) { return strcasecmp(name.c_str(), "OTHER") == 0; };
    tarntoc_table<edav_data> &table = toc->edav_table;
    int index = table.count();
    if (!is_other(record->name)) {
        for (int i = 0; i < table.count(); ++i) {
            const std::string &name = table.at(i)->name;
            if (is_other(name) || strcasecmp(name.c_str(), record->name.c_str()) > 0) {
                index = i;
                break;
            }
        }
    }
    return table.insert(index, std::move(record));
}

// ---------------------------------------------------------------------------------------
// Helpers

namespace {

// Ends the program with the given status and does not return. Another function can be put into
// Tarntoc_util_fatal.
void default_fatal(const char *text, int status)
{
    std::fputs(text, stderr);
    std::exit(status);
}

// The text is built in a fixed buffer on the stack, because the heap has just failed to deliver.
// The null at the end is reached only when the installed fatal function returns.
void *memory_exhausted(const char *verb, long size)
{
    char text[96];
    std::snprintf(text, sizeof text, "Fatal Error: Can not %s memory ( size = %ld )\n", verb, size);
    Tarntoc_util_fatal(text, 5);
    return nullptr;
}

}  // namespace

// Called through this pointer so that an application can end in its own way. A replacement that
// returns makes the allocators answer null, which their callers must then handle.
Tarntoc_fatal_function Tarntoc_util_fatal = default_fatal;

// A size of 0 or less gives null without the fatal path, so null does not by itself mean that
// memory ran out. The block goes back through Tarntoc_util_free.
void *Tarntoc_util_malloc(long size)
{
    if (size <= 0)
        return nullptr;
    void *block = std::malloc(static_cast<size_t>(size));
    return block ? block : memory_exhausted("allocate", size);
}

// A size of 0 or less frees the block and answers null, as the C library's realloc does.
void *Tarntoc_util_realloc(void *block, long size)
{
    if (size <= 0) {
        std::free(block);
        return nullptr;
    }
    // When this fails the old block remains allocated and, if the fatal function returns, still
    // belongs to the caller.
    void *grown = std::realloc(block, static_cast<size_t>(size));
    return grown ? grown : memory_exhausted("reallocate", size);
}

void Tarntoc_util_free(void *block)
{
    std::free(block);
}

// Changes the ASCII letters only, independent of the locale; other bytes, such as those of UTF-8
// text, pass unchanged.
std::string Tarntoc_util_str_toupper(const std::string &in)
{
    std::string out = in;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Replaces every occurrence from left to right in the caller's text. An empty pattern would match
// everywhere without end, hence the early return.
void Tarntoc_substr(std::string &text, const std::string &pattern, const std::string &replacement)
{
    if (pattern.empty())
        return;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
        text.replace(at, pattern.size(), replacement);
        // The search goes on behind the inserted text, so a replacement that contains the pattern
        // is not replaced again. With ";" and "\;" the text "a;1" becomes "a\;1" and the search
        // resumes at position 3; resuming at 1 would find the same ';' for ever.
        at += replacement.size();
    }
}

// Takes the five characters before the first '.': "abc01002.mdl" gives "01002", and "a.mdl" gives
// an empty text. They are not tested for being digits. The first '.' of the whole text counts, so
// pass the last component and not a path whose directories may hold one.
std::string Tarntoc_util_get_version(const std::string &file_name)
{
    constexpr size_t kDigits = 5;
    size_t end = file_name.find('.');
    // Without a '.', the last five characters serve if the name is longer than five; a name of
    // five or fewer characters gives an empty text, as the end of 0 fails the test below.
    if (end == std::string::npos)
        end = file_name.size() > kDigits ? file_name.size() : 0;
    return end >= kDigits ? file_name.substr(end - kDigits, kDigits) : std::string();
}

// Answers the number of .mdl files in <models_dir>/<model>/<platform> and puts the version with
// the highest number into out. A directory that cannot be listed gives 0 and an empty version, the
// same as one without such files.
int Tarntoc_util_model_latest_version(const std::string &models_dir, const std::string &model,
                                      const std::string &platform, std::string &out)
{
    out.clear();
    std::vector<std::string> entries;
    if (!Tarntoc_files_list(models_dir + "/" + model + "/" + platform, entries))
        return 0;
    int count = 0;
    // Starts below every real version, so that "00000" is taken too when it is the first one.
    long latest = -1;
    for (const std::string &entry : entries) {
        std::size_t dot = entry.find('.');
        // The extension is measured from the first '.', so a name such as "a.b.mdl" is not
        // counted.
        if (dot == std::string::npos || entry.compare(dot, std::string::npos, ".mdl") != 0)
            continue;
        ++count;
        std::string version = Tarntoc_util_get_version(entry);
        // Base 10 is stated because versions have leading zeros: "01008" must give 1008, and a
        // base of 0 would read it as octal. With equal numbers the entry listed first stays.
        long value = std::strtol(version.c_str(), nullptr, 10);
        if (value > latest) {
            latest = value;
            out = version;
        }
    }
    return count;
}

namespace {

// The removal's steps as catalogue messages.
SubsRemoveReport removal_report()
{
    // Both removal functions report through these two callbacks. Paths are quoted and shortened
    // before they enter a message. The cause comes as an error number from the remover, so the
    // message calls do not have to preserve errno.
    SubsRemoveReport report;
    report.removing = [](const std::string &path, bool directory) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, directory ? "Info: Removing directory: %s\n" : "Info: Removing file     : %s\n",
                        subs_quote(path, kSubsQuotePathLimit).c_str());
    };
    report.failed = [](const std::string &path, bool directory, int error) {
        Tarntoc_message(TARNTOC_LEVEL_ERROR,
                        directory ? "Error: Cannot remove directory: %s\n" : "Error: Cannot remove file: %s\n",
                        subs_quote(path, kSubsQuotePathLimit).c_str());
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "       %s\n", std::strerror(error));
    };
    return report;
}

}  // namespace

// An empty path is refused before it reaches the remover. Any failure is answered as -1 and its
// details go to the messages. The path is taken as it is; Tarntoc_util_remove_below ties the
// removal to a root.
int Tarntoc_util_remove(const std::string &path)
{
    if (path.empty())
        return -1;
    const SubsRemoveReport report = removal_report();
    return Tarntoc_files_remove_tree(path, &report) == 0 ? 0 : -1;
}

int Tarntoc_util_remove_below(const std::string &root, const std::string &relative)
{
    SubsRemoveReport report = removal_report();
    // The original callback is copied before the wrapper takes its place. Calling report.failed
    // from inside the wrapper would call the wrapper itself without end.
    const auto failed = report.failed;
    bool reported = false;
    report.failed = [&](const std::string &path, bool directory, int error) {
        reported = true;
        failed(path, directory, error);
    };
    // The wrapper notes whether the remover reported a failure itself. If it did not, the one
    // message below uses errno as this call left it, so nothing that may change errno can go in
    // between.
    if (subs_remove_below(root, relative, &report) == 0)
        return 0;
    // Refused before anything was removed: a step on the way is missing, a link or no
    // directory.
    if (!reported)
        failed(root + "/" + relative, false, errno);
    return -1;
}

// Decides whether a name may stand as one component of a path: it refuses an empty name, "." and
// "..", any '/' and the ASCII control characters. Blanks and bytes from 0x80 up are accepted.
bool Tarntoc_util_safe_name(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The unsigned type matters: as signed characters the bytes from 0x80 up would be negative,
    // fall below 0x20 and be refused.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool Tarntoc_util_list_directory(const std::string &path, std::vector<std::string> &entries)
{
    return Tarntoc_files_list(path, entries);
}

// ---------------------------------------------------------------------------------------
// The TOC text file: reading

SubsLineReader::Result Tarntoc_util_read_line(FILE *stream, std::string &line)
{
    // One trailing carriage return is dropped, so files with DOS line ends read the same as
    // others. Lines are not counted here; that is left to the callers, which keep the number in
    // the TOC.
    SubsLineReader::Result result = subs_read_line(stream, line);
    if (result == SubsLineReader::Line && !line.empty() && line.back() == '\r')
        line.pop_back();
    return result;
}

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Splits at runs of blanks, so no word is empty, and stops after `limit` words. What follows the
// last word taken is ignored rather than joined to it: with a limit of 2, "%GRP a b" gives "%GRP"
// and "a".
std::vector<std::string> Tarntoc_util_split_words(const std::string &line, size_t limit)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (words.size() < limit) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        if (at == line.size())
            break;
        size_t end = at;
        while (end < line.size() && !is_blank(line[end]))
            ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

namespace {

// A line holding exactly one decimal integer (blanks around it allowed).
bool parse_integer(const std::string &text, int &value)
{
    // Accepts blanks, one optional sign, digits and blanks, and nothing else: " -12 " gives -12,
    // while "", "- 5" and "12 3" are refused. The value is written only on success.
    size_t at = 0;
    while (at < text.size() && is_blank(text[at]))
        ++at;
    size_t start = at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    size_t digits = at;
    long long number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + (text[at] - '0');
        // Testing after each digit keeps the wide number from overflowing however long the line
        // is. The limit is one above the largest int, so that the magnitude of -2147483648 still
        // passes.
        if (number > 2147483648LL)
            return false;
        ++at;
    }
    if (at == digits)
        return false;
    if (text[start] == '-')
        number = -number;
    // Refuses +2147483648, which passed the limit in the loop because the sign was not yet
    // applied.
    if (number > 2147483647LL)
        return false;
    while (at < text.size() && is_blank(text[at]))
        ++at;
    if (at != text.size())
        return false;
    value = static_cast<int>(number);
    return true;
}

// A line longer than any real one: the file is refused as corrupt at that line.
void line_too_long(const tarntoc_toc *toc)
{
    // Names line_number itself and not the one before, because the counter is raised only after a
    // line was read in full.
    Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: (line:%d) Line longer than %zu characters in: %s\n",
                    toc->file.line_number, kSubsLineCap, subs_quote(toc->file.filename, kSubsQuotePathLimit).c_str());
}

// The reader of one open TOC file.  Every read counts its line and reports a failure
// with the number of the line concerned.  The first failure sticks: later reads answer
// empty values without reading, so that a section ends at its first bad line whatever
// count it declared.
class TocReader {
public:
    // The line counter lives in the TOC, so a new reader for each model continues the numbering.
    // The error does not: each reader starts without one.
    explicit TocReader(tarntoc_toc *toc) : toc_(toc) {}

    bool ok() const { return error_ == TARNTOC_OK; }
    int error() const { return error_; }
    // The number of the line read last.
    int last_line() const { return toc_->file.line_number - 1; }

    // The one place where TocReader takes a line from the stream; the other read methods build on
    // it. After a failure the returned text means nothing, so callers test ok() before they use
    // it.
    std::string text()
    {
        std::string line;
        if (!ok())
            return line;
        // In the failing cases the counter has not moved. With four lines read it stands at 5
        // while last_line() gives 4, so failed_line is set to 5 here before fail() runs, which
        // would otherwise record 4.
        switch (Tarntoc_util_read_line(toc_->file.stream, line)) {
        case SubsLineReader::Line:
            ++toc_->file.line_number;
            return line;
        case SubsLineReader::TooLong:
            line_too_long(toc_);
            toc_->file.failed_line = toc_->file.line_number;
            break;
        case SubsLineReader::Error:
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: (line:%d) Read error while reading: %s\n",
                            toc_->file.line_number, subs_quote(toc_->file.filename, kSubsQuotePathLimit).c_str());
            break;
        case SubsLineReader::End:
            Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: (line:%d) Unexpected end of file: %s\n",
                            toc_->file.line_number, subs_quote(toc_->file.filename, kSubsQuotePathLimit).c_str());
            break;
        }
        // The line that could not be read, not the one before it.
        if (!toc_->file.failed_line)
            toc_->file.failed_line = toc_->file.line_number;
        fail(TARNTOC_E_CORRUPT);
        return line;
    }

    // A text line that becomes a single path component.
    std::string name()
    {
        std::string line = text();
        check_name(line);
        return line;
    }

    // Does nothing once the reader has failed; the empty text of a failed read would otherwise be
    // reported a second time, as an unsafe name.
    void check_name(const std::string &name)
    {
        if (!ok() || Tarntoc_util_safe_name(name))
            return;
        Tarntoc_message(TARNTOC_LEVEL_ERROR, "Error: (line:%d) Table of contents holds an unsafe name: \"%s\"\n",
                        last_line(), subs_quote(name).c_str());
        fail(TARNTOC_E_CORRUPT);
    }

    // A line holding exactly one integer; -1 when it does not.
    int integer() { return integer_of(text()); }

    // For a line that was already read, such as the one that may open a group list. Since -1 is
    // also a valid integer, ok() and not the value tells whether reading worked.
    int integer_of(const std::string &line)
    {
        int value;
        if (!ok())
            return -1;
        if (parse_integer(line, value))
            return value;
        illegal(line);
        return -1;
    }

    // A count of records: an integer that is not negative; 0 when it cannot be read.
    int count()
    {
        // The count has no upper limit here and nothing is reserved for it. The loops of the
        // sections also test ok(), so a count of a million in a file of fifty lines ends at the
        // first line that is missing.
        std::string line = text();
        int value;
        if (!ok())
            return 0;
        if (parse_integer(line, value) && value >= 0)
            return value;
        illegal(line);
        return 0;
    }

    // A reference to a shared record by index; `add` answers 11 for an index out of range.
    template <class Add>
    void reference(int index, Add add)
    {
        // After a failed read the index is a meaningless -1; the first test keeps it from being
        // looked up and from producing a second message.
        if (!ok() || add(index) == TARNTOC_OK)
            return;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: (line:%d) Table of contents refers to a missing record (%d).\n",
                        last_line(), index);
        fail(TARNTOC_E_FIELD);
    }

    // A line where a model record was expected.
    void not_a_model_record(bool too_few_words)
    {
        // The caller chooses the message by the number of words. Either way the model ends with
        // TARNTOC_E_CORRUPT.
        if (too_few_words) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: (line:%d) Table of contents contains too few\n", last_line());
            Tarntoc_message(TARNTOC_LEVEL_INFO, "       parameters to model declaration record.\n");
        } else {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: (line:%d) Table of contents reader expected a\n", last_line());
            Tarntoc_message(TARNTOC_LEVEL_INFO, "       model record--but found something else.\n");
        }
        fail(TARNTOC_E_CORRUPT);
    }

private:
    void illegal(const std::string &line)
    {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: (line:%d) Illegal integer record = \"%s\"\n", last_line(),
                        subs_quote(line).c_str());
        fail(TARNTOC_E_CORRUPT);
    }

    // Sets the reader's state and the catalogue's error together. failed_line keeps the first
    // value it was given, as text() may have set it more exactly.
    void fail(int error)
    {
        error_ = error;
        tarntoc_errno = error;
        if (!toc_->file.failed_line)
            toc_->file.failed_line = last_line();
    }

    tarntoc_toc *toc_;
    int error_ = TARNTOC_OK;
};

// The reader accepts this number alone and the writer puts it into the first line. Raising it
// makes files written before answer -2 on reading.
constexpr int kTocFormatVersion = 1;
// Equals TARNTOC_MAX_GROUPS plus the end word. After 100 lines without "done" the loop ends and
// the next line is taken as the function index.
constexpr int kMaxGroupLines = 100;  // group lines read at most, "done" included

void read_platform_section(TocReader &in, tarntoc_toc *toc)
{
    // Records are appended in the order of the file, and later sections refer to them by that
    // position. Merging equal records or skipping one here would shift each index after it.
    int count = in.count();
    for (int i = 0; i < count && in.ok(); ++i) {
        std::string name = in.name();
        std::string description = in.text();
        std::string lib_name = in.text();
        std::string install_name = in.name();
        int regenerate = in.integer();
        // A record is built only when all its five lines could be read, so no half-filled platform
        // enters the table.
        if (!in.ok())
            return;
        auto record = Tarntoc_util_new_platform_data(name, description, lib_name, install_name);
        record->regenerate = regenerate;
        Tarntoc_util_add_platform_data(toc, std::move(record));
    }
}

void read_function_section(TocReader &in, tarntoc_toc *toc)
{
    int count = in.count();
    for (int i = 0; i < count && in.ok(); ++i) {
        std::string name = in.text();
        std::string description = in.text();
        if (in.ok())
            Tarntoc_util_add_function_data(toc, Tarntoc_util_new_function_data(name, description));
    }
}

void read_vendor_section(TocReader &in, tarntoc_toc *toc)
{
    int count = in.count();
    for (int i = 0; i < count && in.ok(); ++i) {
        std::string name = in.text();
        std::string description = in.text();
        if (in.ok())
            Tarntoc_util_add_vendor_data(toc, Tarntoc_util_new_vendor_data(name, description));
    }
}

void read_marketing_section(TocReader &in, tarntoc_toc *toc)
{
    int count = in.count();
    for (int i = 0; i < count && in.ok(); ++i) {
        std::string name = in.text();
        std::string description = in.text();
        int significance = in.integer();
        if (in.ok())
            Tarntoc_util_add_marketing_data(toc, Tarntoc_util_new_marketing_data(name, description, significance));
    }
}

// A platform index outside the platform section makes the file platform independent.
void read_core_service_section(TocReader &in, tarntoc_toc *toc)
{
    int count = in.count();
    for (int i = 0; i < count && in.ok(); ++i) {
        std::string name = in.text();
        std::string version = in.text();
        int platform = in.integer();
        if (!in.ok())
            return;
        auto record = Tarntoc_util_new_core_service_data(name, version);
        // An index without a record, such as -1, gives none and is no failure, unlike the
        // references of models. The platform table has to be filled already, and the platform's
        // reference count is not raised for this.
        record->platform = toc->platform_table.at(platform);
        Tarntoc_util_add_core_service_data(toc, std::move(record));
    }
}

void read_version(TocReader &in, tarntoc_toc *toc, tarntoc_platform *platform)
{
    std::string name = in.name();
    // The version joins its platform before its contents are read. If a later line fails,
    // forget_references can then find the references taken so far by walking the model. Insertion
    // is sorted, so the position is needed to get at the version again.
    int at = Tarntoc_util_add_version(platform, Tarntoc_util_new_version(name));
    tarntoc_version *version = platform->versions[static_cast<size_t>(at)].get();
    int timing_versions = in.count();
    for (int i = 0; i < timing_versions && in.ok(); ++i) {
        auto timing = Tarntoc_util_new_timing_version(in.text());
        // The integer is read before the reference is made, and an index out of range leaves the
        // vendor unset.
        in.reference(in.integer(), [&](int index) {
            return Tarntoc_util_add_vendor_data_reference(toc, timing.get(), index);
        });
        // Done even when the lines above failed: the timing version may hold a vendor reference
        // that has to be reachable for the count to be lowered.
        Tarntoc_util_add_timing_version(version, std::move(timing));
    }
    int marketing = in.count();
    for (int i = 0; i < marketing && in.ok(); ++i)
        in.reference(in.integer(), [&](int index) {
            return Tarntoc_util_add_marketing_data_reference(toc, version, index);
        });
    int core_services = in.count();
    for (int i = 0; i < core_services && in.ok(); ++i)
        in.reference(in.integer(), [&](int index) {
            return Tarntoc_util_add_core_service_data_reference(toc, version, index);
        });
}

void read_platform(TocReader &in, tarntoc_toc *toc, tarntoc_model *model)
{
    // Added to the model before its index is read, for the same reason as a version: whatever it
    // refers to must be found when the read fails. The model itself is not in the TOC yet.
    tarntoc_platform *platform = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
    in.reference(in.integer(), [&](int index) {
        return Tarntoc_util_add_platform_data_reference(toc, platform, index);
    });
    int versions = in.count();
    for (int i = 0; i < versions && in.ok(); ++i)
        read_version(in, toc, platform);
}

// A model whose read failed gives back the references it took; the records stay in
// their tables, whose positions the rest of the file still refers to.
void forget_references(tarntoc_model *model)
{
    auto forget = [](auto *record) {
        // A platform or timing version whose index could not be read has no record, hence the test
        // for null.
        if (record && record->references > 0)
            --record->references;
    };
    forget(model->function);
    for (const auto &platform : model->platforms) {
        forget(platform->data);
        for (const auto &version : platform->versions) {
            for (const auto &timing : version->timing_versions)
                forget(timing->vendor);
            for (marketing_data *record : version->marketing)
                forget(record);
            for (core_service_data *record : version->core_services)
                forget(record);
        }
    }
}

}  // namespace

// Has to be the first read of an open TOC file; Tarntoc_util_read_header_data and then
// Tarntoc_util_read_model follow. Answers the version, or -1 for a line that is too long or no
// "%VXTOC" record, -2 for another version and -3 when no line could be read.
int Tarntoc_util_read_toc_version(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_util_read_toc_version", Tarntoc_trace::Step);
    std::string line;
    switch (Tarntoc_util_read_line(toc->file.stream, line)) {
    case SubsLineReader::Line:
        break;
    case SubsLineReader::TooLong:
        line_too_long(toc);
        toc->file.failed_line = toc->file.line_number;
        return -1;
    default:
        toc->file.failed_line = toc->file.line_number;
        return -3;
    }
    ++toc->file.line_number;
    std::vector<std::string> words = Tarntoc_util_split_words(line);
    int version;
    if (words.size() != 2 || words[0] != "%VXTOC" || !parse_integer(words[1], version)) {
        // The counter has already passed this line, so the line at fault is one less; a bad first
        // line gives 1.
        toc->file.failed_line = toc->file.line_number - 1;
        return -1;
    }
    // Stored before it is compared, so that after -2 the caller can still tell which version the
    // file has.
    toc->file.read_version = version;
    tarntoc_read_version = version;
    if (version != kTocFormatVersion) {
        toc->file.failed_line = toc->file.line_number - 1;
        return -2;
    }
    return version;
}

int Tarntoc_util_read_header_data(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_util_read_header_data", Tarntoc_trace::Step);
    TocReader in(toc);
    std::string release = in.text();
    std::string source = in.text();
    std::string pip = in.text();
    // Tested before anything is set, so that a file that breaks off in these three lines leaves
    // the TOC's release, source and pip as they were.
    if (!in.ok())
        return in.error();
    Tarntoc_set_release(toc, release.c_str());
    Tarntoc_set_modelsource(toc, source.c_str());
    Tarntoc_set_pip(toc, pip.c_str());
    // The order of the sections is the order in the file and must match write_shared_sections. No
    // test is needed between them: after a failure the count of the next section reads as 0 and
    // its loop does not run.
    read_platform_section(in, toc);
    read_function_section(in, toc);
    read_vendor_section(in, toc);
    read_marketing_section(in, toc);
    read_core_service_section(in, toc);
    // Becomes 0 after any failure, so that Tarntoc_util_read_model then finds no model to read.
    toc->declared_model_count = in.count();
    // Also writes the success value, which clears an error left by an earlier call.
    tarntoc_errno = in.error();
    return in.error();
}

// Reads one model per call. The caller repeats it until the model is none: with TARNTOC_OK all
// declared models are read, with another result the read failed. Lines after the last declared
// model are left unread.
int Tarntoc_util_read_model(tarntoc_toc *toc, tarntoc_model **model)
{
    Tarntoc_trace trace("Tarntoc_util_read_model", Tarntoc_trace::Step);
    *model = nullptr;
    if (toc->file.num_models_read >= toc->declared_model_count)
        return TARNTOC_OK;
    TocReader in(toc);
    // Up to four words are looked at: the key, the name and an optional alias count, the fourth is
    // ignored.
    std::vector<std::string> words = Tarntoc_util_split_words(in.text(), 4);
    if (!in.ok())
        return in.error();
    if (words.size() < 2 || words[0] != "%MOD") {
        // A line of one word is reported as having too few, whatever the word is; a longer line
        // with another key is reported as no model record.
        in.not_a_model_record(words.size() < 2);
        return in.error();
    }
    std::string name = words[1];
    std::string alias = words.size() > 2 ? words[2] : std::string();
    in.check_name(name);
    if (!alias.empty())
        in.check_name(alias);
    std::string install_name = in.name();
    std::string title = in.text();

    // A line of two words opens the group list; anything else is the function index.
    std::vector<std::string> groups;
    // This line must be read before it is known what it is: "%GRP abc" has two words and opens a
    // group list, "12" has one and is the function index itself.
    std::string line = in.text();
    std::vector<std::string> group_words = Tarntoc_util_split_words(line, 2);
    int function_index;
    if (in.ok() && group_words.size() >= 2) {
        if (group_words[0] != "%GRP") {
            in.not_a_model_record(false);
            return in.error();
        }
        // The name in the group record replaces the one of the "%MOD" line, and so it needs the
        // same test. The writer puts the same name into both.
        name = group_words[1];
        in.check_name(name);
        for (int read = 0; read < kMaxGroupLines && in.ok(); ++read) {
            std::string group = in.text();
            if (group == TARNTOC_GROUPS_END)
                break;
            groups.push_back(group);
        }
        function_index = in.integer();
    } else {
        // The index is parsed from the line already read; reading another one here would put the
        // reader one line ahead for the rest of the file.
        function_index = in.integer_of(line);
    }
    if (!in.ok())
        return in.error();

    // The model stays in this local owner until it is complete, so the TOC's list holds only
    // models that were read to their end.
    auto built = Tarntoc_util_new_model(name, alias, install_name, groups, title);
    // Other negative values are not accepted: -2 goes to the lookup and fails as out of range.
    if (function_index != -1)  // -1: a model generated from files only has no function
        in.reference(function_index, [&](int index) {
            return Tarntoc_util_add_function_data_reference(toc, built.get(), index);
        });
    int platforms = in.count();
    for (int i = 0; i < platforms && in.ok(); ++i)
        read_platform(in, toc, built.get());
    // The counts have to be lowered by hand, because the destruction of the model at the return
    // does not touch the shared records.
    if (!in.ok()) {
        forget_references(built.get());
        return in.error();
    }
    *model = Tarntoc_util_add_model(toc, std::move(built));
    // Counts models read to the end only, and is compared with the declared number at the next
    // call.
    ++toc->file.num_models_read;
    return TARNTOC_OK;
}

// ---------------------------------------------------------------------------------------
// The TOC text file: writing

namespace {

// Writes the lines of a TOC file.  A text value is always one line: line breaks inside
// it become blanks.
class TocWriter {
public:
    explicit TocWriter(FILE *stream) : out_(stream) {}

    void text(const std::string &value)
    {
        // The usual case writes the value as it is. Only a value with a line break is copied,
        // since one extra line would shift the meaning of all that follow in a format read by line
        // position.
        if (value.find_first_of("\r\n") == std::string::npos) {
            std::fwrite(value.data(), 1, value.size(), out_);
        } else {
            std::string line = value;
            // Each break character becomes one blank, so "a\r\nb" is written with two blanks
            // between the letters.
            for (char &c : line)
                if (c == '\r' || c == '\n')
                    c = ' ';
            std::fwrite(line.data(), 1, line.size(), out_);
        }
        std::fputc('\n', out_);
    }
    void integer(long value) { std::fprintf(out_, "%ld\n", value); }
    // Every write went through and reached the file.
    bool finish() { return std::fflush(out_) == 0 && !std::ferror(out_); }

private:
    FILE *out_;
};

// Table positions of the records, as the file refers to them.
template <class Rec>
class Positions {
public:
    // A snapshot of the table taken once, so that writing does not scan the table for each
    // reference. It goes stale with any later insertion or removal.
    explicit Positions(const tarntoc_table<Rec> &table)
    {
        int index = 0;
        for (const auto &record : table)
            at_.emplace(record.get(), index++);
    }
    // -1 for none, or a record that is not in the table.
    int operator()(const Rec *record) const
    {
        auto it = at_.find(record);
        return it == at_.end() ? -1 : it->second;
    }

private:
    std::unordered_map<const Rec *, int> at_;
};

template <class Rec, class Unused>
void drop_unused(tarntoc_table<Rec> &table, Unused unused)
{
    // Runs from the end, because removing a record moves the later ones down. Those have been
    // tested already, so none is skipped.
    for (int i = table.count() - 1; i >= 0; --i)
        if (unused(*table.at(i)))
            table.remove(i);
}

struct TocPositions {
    // To be built after the unused records are dropped, otherwise the indexes would not match the
    // sections written. Core services have no member here because none are written.
    explicit TocPositions(const tarntoc_toc *toc)
        : platform(toc->platform_table), function(toc->function_table), vendor(toc->vendor_table),
          marketing(toc->marketing_table)
    {
    }
    Positions<platform_data> platform;
    Positions<function_data> function;
    Positions<vendor_data> vendor;
    Positions<marketing_data> marketing;
};

// Mirrors the reading functions line by line: each section starts with its count, and the order of
// sections and fields has to change in both places together.
void write_shared_sections(TocWriter &out, const tarntoc_toc *toc)
{
    out.integer(toc->platform_table.count());
    for (const auto &record : toc->platform_table) {
        out.text(record->name);
        out.text(record->description);
        out.text(record->lib_name);
        out.text(record->install_name);
        out.integer(record->regenerate);
    }
    out.integer(toc->function_table.count());
    for (const auto &record : toc->function_table) {
        out.text(record->name);
        out.text(record->description);
    }
    out.integer(toc->vendor_table.count());
    for (const auto &record : toc->vendor_table) {
        out.text(record->name);
        out.text(record->description);
    }
    out.integer(toc->marketing_table.count());
    for (const auto &record : toc->marketing_table) {
        out.text(record->name);
        out.text(record->description);
        out.integer(record->significance);
    }
    out.integer(0);  // core services belong to a purge in progress and are never written
}

void write_model(TocWriter &out, const tarntoc_model &model, const TocPositions &at)
{
    out.text("%MOD " + model.name + (model.alias.empty() ? "" : " " + model.alias));
    out.text(model.install_name);
    out.text(model.title);
    // A model without group names holds just "done" and gets no group record. The reader then sees
    // the function index in this place, which it tells apart by its single word.
    if (!model.groups.empty() && model.groups.front() != TARNTOC_GROUPS_END) {
        out.text("%GRP " + model.name);
        for (const std::string &group : model.groups) {
            if (group == TARNTOC_GROUPS_END)
                break;
            out.text(group);
        }
        out.text(TARNTOC_GROUPS_END);
    }
    // Gives -1 for a model without a function, the one reference for which the reader accepts this
    // value.
    out.integer(at.function(model.function));
    out.integer(static_cast<long>(model.platforms.size()));
    for (const auto &platform : model.platforms) {
        // The reader refuses -1 here, and likewise for vendors and marketing records below, so
        // these must all have their record when the TOC is written.
        out.integer(at.platform(platform->data));
        out.integer(static_cast<long>(platform->versions.size()));
        for (const auto &version : platform->versions) {
            out.text(version->name);
            out.integer(static_cast<long>(version->timing_versions.size()));
            for (const auto &timing : version->timing_versions) {
                out.text(timing->name);
                out.integer(at.vendor(timing->vendor));
            }
            out.integer(static_cast<long>(version->marketing.size()));
            for (const marketing_data *record : version->marketing)
                out.integer(at.marketing(record));
            // The number of core services of this version, always 0 to agree with the empty
            // section in the header.
            out.integer(0);
        }
    }
}

}  // namespace

// Changes the TOC before writing: records without references are freed, so positions taken earlier
// no longer hold. The stream is flushed but not closed; that is the caller's part.
int Tarntoc_util_write_toc(FILE *stream, tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_util_write_toc", Tarntoc_trace::Step);
    // Platforms still marked by generation are kept without references, by the same rule as in
    // Tarntoc_util_release_platform_data_reference.
    drop_unused(toc->platform_table,
                [](const platform_data &r) { return r.references == 0 && r.regenerate == 0; });
    drop_unused(toc->function_table, [](const function_data &r) { return r.references == 0; });
    drop_unused(toc->vendor_table, [](const vendor_data &r) { return r.references == 0; });
    drop_unused(toc->marketing_table, [](const marketing_data &r) { return r.references == 0; });

    TocWriter out(stream);
    out.text("%VXTOC " + std::to_string(kTocFormatVersion));
    out.text(toc->release);
    out.text(toc->model_source);
    out.text(toc->install_pip);
    write_shared_sections(out, toc);
    out.integer(toc->models.count());
    TocPositions at(toc);
    for (const auto &model : toc->models)
        write_model(out, *model, at);
    // One test at the end is enough, because the stream's error flag stays set after a failed
    // write.
    if (out.finish())
        return TARNTOC_OK;
    tarntoc_errno = TARNTOC_E_STREAM;
    return TARNTOC_E_STREAM;
}

// ---------------------------------------------------------------------------------------
// EDAV data files and file lookup on media

int Tarntoc_util_file_exists(const std::string &directory, const std::string &name, std::string &found,
                             std::string &shell)
{
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Checking existance: %s / %s\n", directory.c_str(), name.c_str());
    const std::string upper = Tarntoc_util_str_toupper(name);
    // ISO 9660 media may show names in upper case and with a version suffix. For "data" the order
    // is "data", "DATA", "data;1", "DATA;1", and the first that exists wins. The directory is used
    // as given, so pass one found by an earlier call.
    for (const std::string &candidate : {name, upper, name + ";1", upper + ";1"}) {
        std::string path = directory + "/" + candidate;
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Testing: %s\n", path.c_str());
        if (Tarntoc_files_exists(path)) {
            found = path;
            shell = path;
            // A shell would end the command at the ';', so in this copy "DATA;1" becomes
            // "DATA\;1". File calls need the plain path in `found`.
            Tarntoc_substr(shell, ";", "\\;");
            return 1;
        }
    }
    // Emptied on a miss, which lets a caller test the path instead of the result; the lookup of a
    // kit's data directory relies on it.
    found.clear();
    shell.clear();
    return 0;
}

namespace {

// Reads one kit file; 1 when it added a kit.
int read_edav_file(tarntoc_toc *toc, const std::string &path)
{
    Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Reading EDAV data file: %s\n",
                    subs_quote(path, kSubsQuotePathLimit).c_str());
    FILE *file = Tarntoc_files_open(path);
    if (!file) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Can not open edav dat file.\n");
        return 0;
    }
    std::string name, description, line;
    SubsLineReader::Result result;
    int number = 1;
    // The number is raised after each line that was read, so when the loop stops it names the line
    // that could not be read, as the message for an overlong line needs.
    for (; (result = Tarntoc_util_read_line(file, line)) == SubsLineReader::Line; ++number) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Line #%d: %s\n", number, subs_quote(line).c_str());
        std::vector<std::string> words = Tarntoc_util_split_words(line);
        if (words.size() < 2) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Not enough fields on line %d.\n", number);
        } else if (words[0] == "%ENM") {
            // When a key occurs more than once, the last line with it counts.
            name = words[1];
        } else if (words[0] == "%DES") {
            description = words[1];
            // The words are joined again with single blanks, so runs of blanks or tabs in the
            // description are reduced to one.
            for (size_t i = 2; i < words.size(); ++i)
                description += " " + words[i];
        } else {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: Unknown key \"%s\" on line %d.\n", subs_quote(words[0]).c_str(),
                            number);
        }
    }
    std::fclose(file);
    // An overlong line rejects the whole kit, even if name and description were read before it.
    if (result == SubsLineReader::TooLong) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Line %d longer than %zu characters in edav data file.\n", number,
                        kSubsLineCap);
        return 0;
    }
    if (name.empty() || description.empty()) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: All required fields are not in edav data file.\n");
        return 0;
    }
    // The name also serves as install name, which has to be a single path component; the reader of
    // the TOC puts platform install names to the same test.
    if (!Tarntoc_util_safe_name(name)) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Unsafe kit name in edav data file: \"%s\"\n",
                        subs_quote(name).c_str());
        return 0;
    }
    auto record = Tarntoc_util_new_edav_data(name, description, name);
    // No model-side record refers to a kit, so the single reference is set here directly.
    record->references = 1;
    Tarntoc_util_add_edav_data(toc, std::move(record));
    return 1;
}

// Reads the kit file of every kit directory below `kits`; `data_dir_of` names where the
// kit's ".dat" file lies.
template <class DataDir>
int read_kits(tarntoc_toc *toc, const std::string &kits, DataDir data_dir_of)
{
    int count = 0;
    std::vector<std::string> entries;
    // The result is not needed: when the directory cannot be listed no entries are there to read
    // and the count is 0.
    Tarntoc_util_list_directory(kits, entries);
    for (const std::string &entry : entries) {
        std::string path = kits + "/" + entry;
        struct stat st;
        if (!Tarntoc_files_stat(path, st)) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: Can not stat: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            Tarntoc_message(TARNTOC_LEVEL_INFO, "Error: File is not a directory: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
            continue;
        }
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: File: %s\n", subs_quote(path, kSubsQuotePathLimit).c_str());
        std::string data_dir = data_dir_of(entry), dat, shell;
        // An empty directory means that the kit has no data directory and is passed over without a
        // message of its own. The file is named after the kit's directory, so kit "abc" is looked
        // up as "abc.dat" and its upper-case and ";1" forms.
        if (!data_dir.empty() && Tarntoc_util_file_exists(data_dir, entry + ".dat", dat, shell))
            count += read_edav_file(toc, dat);
    }
    return count;
}

}  // namespace

// Tries two layouts below the root. In the first, "special" lists the kits and one "data"
// directory beside it holds all their files; in the second, each kit below "common/edavs" has its
// own "data". Answers the number of kits added, 0 without a root.
int Tarntoc_util_read_edav_data(tarntoc_toc *toc)
{
    Tarntoc_trace trace("Tarntoc_util_read_edav_data", Tarntoc_trace::Step);
    const std::string &root = toc->file.kvl_home;
    if (root.empty())
        return 0;
    std::string special, data, kits, shell;
    // Both directories must be there for this layout. Once they are, the second layout is not
    // tried, even if no kit was added.
    if (Tarntoc_util_file_exists(root, "special", special, shell) &&
        Tarntoc_util_file_exists(root, "data", data, shell)) {
        Tarntoc_message(TARNTOC_LEVEL_INFO, "Info: %s found\n", special.c_str());
        return read_kits(toc, special, [&](const std::string &) { return data; });
    }
    // The path is looked up as a whole, so the upper-case form tried is "COMMON/EDAVS"; a mixture
    // such as "common/EDAVS" is not found.
    if (Tarntoc_util_file_exists(root, "common/edavs", kits, shell))
        return read_kits(toc, kits, [&](const std::string &kit) {
            std::string kit_data;
            Tarntoc_util_file_exists(kits + "/" + kit, "data", kit_data, shell);
            return kit_data;
        });
    return 0;
}
