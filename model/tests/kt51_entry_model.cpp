/*
 * kt51_entry_model.cpp - kt51 instances driven through the model entries directly.
 */
#include "kt51_entry_model.h"

#include "fake_services.h"
#include "src/tvk_vx.h"

#include <cstring>

namespace kt51host {

// Looks up kt51's entries by name and runs model instances through them, with the fake services in
// the session library's place. An EntryModel is created or adopted, given port values and then
// evaluated; the evaluation returns counts, and the events themselves are read from the fake
// services' arrays under the model's id. Messages come from one record shared by all models, so
// each instance keeps its own reading position. The entries are held by reference and must outlive
// the models made from them.
bool bindKt51(Kt51Entries &entries, uint32_t modelId, uint32_t applicationType)
{
    return bindKt51Entry(tvk_vx, entries, modelId, applicationType);
}

bool bindKt51Entry(tvk_TemplateEntry_fn templateEntry, Kt51Entries &entries, uint32_t modelId,
                   uint32_t applicationType)
{
    uint32_t names = 0, funcs = 0;
    const char *const *nameArray = nullptr;
    const tvx_Function *funcArray = nullptr;
    void *session = nullptr;
    if (!templateEntry(modelId, applicationType, fake::GetService, &names, &nameArray, &funcs, &funcArray, &session,
                       &entries.templateData))
        return false;
    // The two arrays run in parallel, so the index of the name is that of the function; a name not
    // offered gives null.
    auto find = [&](const char *name) -> tvx_Function {
        for (uint32_t i = 0; i < names; ++i)
            if (std::strcmp(nameArray[i], name) == 0)
                return funcArray[i];
        return nullptr;
    };
// Each list row becomes one assignment: the name is turned into text for the lookup and into its
// _fn type for the cast.
#define KT51_ENTRY_BIND(row, name, params) entries.name = reinterpret_cast<name##_fn>(find(#name));
    TVK_ENTRY_LIST(KT51_ENTRY_BIND)
#undef KT51_ENTRY_BIND
    return true;
}

std::vector<const void *> SaveSets::pointers() const
{
    std::vector<const void *> p;
    // An absent set stays in the list as null, so the indexes match those of sizes(). The pointers
    // lead into data and hold only while it is unchanged.
    for (size_t i = 0; i < data.size(); ++i)
        p.push_back(present[i] ? data[i].data() : nullptr);
    return p;
}

std::vector<uint32_t> SaveSets::sizes() const
{
    std::vector<uint32_t> s;
    for (const std::vector<uint8_t> &d : data)
        s.push_back(uint32_t(d.size()));
    return s;
}

SaveSets saveSetsOf(const Kt51Entries &entries, void *modelData)
{
    uint32_t count = 0;
    const void *const *sets = nullptr;
    const uint32_t *sizes = nullptr;
    SaveSets saved;
    if (!entries.tvk_Model_Save(modelData, &count, &sets, &sizes))
        return saved;
    for (uint32_t i = 0; i < count; ++i) {
        const auto *bytes = static_cast<const uint8_t *>(sets[i]);
        // For a null set the size is ignored and an empty vector stored; present then tells it
        // from a set that is really empty.
        saved.data.emplace_back(bytes, bytes + (bytes ? sizes[i] : 0));
        saved.present.push_back(bytes != nullptr);
    }
    return saved;
}

// Messages under other keys are skipped but still move from: starting at 3 with keys 1, 2, 1 left,
// key 1 gets two texts and from becomes 6.
std::vector<std::string> messagesOf(uint32_t key, size_t &from)
{
    static const char *const kSeverity[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    std::vector<std::string> out;
    const std::vector<fake::Sent> &sent = fake::services().sent;
    for (; from < sent.size(); ++from)
        if (sent[from].key == key)
            out.push_back(std::string(kSeverity[sent[from].severity % 5]) + ": " + sent[from].text);
    return out;
}

EntryModel::EntryModel(const Kt51Entries &entries, uint32_t modelId, bool firstInstance, int32_t unit,
                       const Attributes &attributes)
    : e_(entries), id_(modelId), seen_(fake::services().sent.size())
{
    // Success with a null instance counts as failure. From here on the first failure stops the
    // remaining calls, so none of them gets a null instance.
    ok_ = e_.tvk_Model_Create(modelId, e_.templateData, firstInstance ? 1 : 0, &data_) && data_;
    for (const auto &[index, text] : attributes)
        ok_ = ok_ && e_.tvk_Attribute_SetValue(data_, index, text.c_str());
    ok_ = ok_ && e_.tvk_Model_Initialize(data_) && e_.tvk_Model_SetSimTimeUnit(data_, unit);
    for (uint32_t w : {uint32_t(WIN_ACC), uint32_t(WIN_PC)})
        ok_ = ok_ && e_.tvk_Window_SetMonitorMode(data_, w, 0, 1);
}

// Takes over the instance, so the destructor releases it; messages sent before this point are not
// reported.
EntryModel::EntryModel(const Kt51Entries &entries, uint32_t modelId, void *modelData)
    : e_(entries), id_(modelId), data_(modelData), ok_(modelData != nullptr), seen_(fake::services().sent.size())
{
}

EntryModel::~EntryModel() { release(); }

void EntryModel::release()
{
    if (data_)
        e_.tvk_Model_Release(data_, 1);
    // Clearing the pointer makes a second release, such as the destructor's after an explicit one,
    // do nothing.
    data_ = nullptr;
}

void EntryModel::setPorts(const std::vector<std::pair<uint32_t, uint32_t>> &changes)
{
    std::vector<uint32_t> ports, values;
    for (const auto &[port, value] : changes) {
        ports.push_back(port);
        values.push_back(value);
    }
    // The call stands before ok_, so it is made even after an earlier failure, which ok_ still
    // remembers.
    ok_ = e_.tvk_Model_SetPortValues(data_, uint32_t(ports.size()), ports.data(), values.data()) && ok_;
}

Reported EntryModel::evaluate(uint64_t time, bool dc)
{
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    const auto entry = dc ? e_.tvk_Model_DCEvaluate : e_.tvk_Model_Evaluate;
    ok_ = entry(data_, uint32_t(time >> 32), uint32_t(time), &outputs, &wakeups, &windows) && ok_;
    const fake::EventArrays &a = fake::services().events[id_];
    Reported r;
    for (uint32_t i = 0; i < outputs; ++i)
        r.outputs.emplace_back(a.port[i], a.value[i]);
    // Wake-ups are delays from the evaluation time, joined from two 32-bit halves: 20000 after an
    // evaluation at 30000 means 50000.
    for (uint32_t i = 0; i < wakeups; ++i)
        r.wakeups.push_back((uint64_t(a.wakeHigh[i]) << 32) | a.wakeLow[i]);
    for (uint32_t i = 0; i < windows; ++i)
        r.windows.emplace_back(a.window[i], a.arrayIndex[i]);
    return r;
}

std::vector<uint32_t> EntryModel::window(uint32_t window, uint32_t arrayIndex)
{
    uint32_t width = 0;
    e_.tvk_ModelMap_GetUnsignedValue(data_, "Window", "Width", window, &width);
    const uint32_t *values = nullptr;
    if (!e_.tvk_Window_GetValue(data_, window, arrayIndex, &values) || !values)
        return {};
    // The values hold one word per bit, lowest bit first, so the width is also the word count: a
    // 16-bit 3 reads as 1, 1 and fourteen zeros.
    return std::vector<uint32_t>(values, values + width);
}

std::vector<std::string> EntryModel::messages() { return messagesOf(id_, seen_); }

} // namespace kt51host
