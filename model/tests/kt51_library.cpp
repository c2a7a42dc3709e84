/*
 * kt51_library.cpp - the library tree of kt51 and kt51 instances driven through libtavre.
 */
#include "kt51_library.h"

#include <cstdlib>

namespace kt51host {
namespace {

// Lets the tests' host drive model instances through the session library's entry table.
// Constructing Kt51Library prepares the library tree and environment, and begin must open a
// session before instances are created. Messages of all instances arrive in one queue, which drain
// sorts into lists per model and one for the session. LibraryModel wraps a single id, turns the
// host's calls into entry calls and takes its own messages from those lists.
const char *const kSeverity[] = {"Fatal", "Error", "Warning", "Note", "Trace"};

} // namespace

Kt51Library::Kt51Library()
{
    // Values inherited from the calling shell could make runs differ between machines.
    for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
        unsetenv(name);
    tavre_test::MdlFile mdl;
    mdl.LibraryFile = "kt51.so";
    mdl.EntrySymbol = "vx_kt5101000";
    modelDir_ = tree_.InstallModel("kt51", "01000", mdl);
    tree_.PlaceLibrary(KT51_SO, modelDir_, "kt51.so");
    tree_.WriteRootKvl({tavre_test::KvlModLine("kt51", "01000")});
    // The last argument overwrites a KVL_HOME that is already set.
    setenv("KVL_HOME", tree_.Root().c_str(), 1);
}

void Kt51Library::begin(uint32_t type)
{
    tvx().tvx_Session_Begin(TVX_INTERFACE_VERSION, type, "kt51 host");
    drain();
    // Cleared after the drain, which is what moves the messages queued by Begin into session_.
    session_.clear();
}

uint32_t Kt51Library::create()
{
    // Preset, so that a call which leaves the id untouched reads as a refusal.
    uint32_t id = TVX_MODEL_NONE;
    tvx().tvx_Session_CreateModel("kt51", &id);
    return id;
}

void Kt51Library::drain()
{
    for (tavre_test::DrainedMessage &m : host_.Drain()) {
        // A severity outside the table has no name to put in front, so such a message goes to the
        // session list even if it carries a model id.
        if (m.Model == TVX_MODEL_NONE || m.Severity >= sizeof kSeverity / sizeof kSeverity[0])
            session_.push_back(std::move(m));
        else
            byModel_[m.Model].push_back(std::string(kSeverity[m.Severity]) + ": " + oneLine(m.Text));
    }
}

std::vector<std::string> Kt51Library::messagesOf(uint32_t id)
{
    drain();
    std::vector<std::string> out;
    // The swap empties the stored list, so each message is handed out once; an id without messages
    // gives an empty list.
    out.swap(byModel_[id]);
    return out;
}

std::vector<tavre_test::DrainedMessage> Kt51Library::takeSessionMessages()
{
    drain();
    std::vector<tavre_test::DrainedMessage> out;
    out.swap(session_);
    return out;
}

// The remaining calls are made even after a failure, but ok_ is only ever ANDed, so one failed
// step keeps it false.
LibraryModel::LibraryModel(Kt51Library &library, int32_t unit, const NamedAttributes &attributes) : lib_(library)
{
    const tvx_EntryTable &h = lib_.tvx();
    id_ = lib_.create();
    ok_ = id_ != TVX_MODEL_NONE && clean();
    for (const auto &[name, value] : attributes) {
        // Stays TVX_ROW_NONE if the lookup does not set it, which makes ok_ false below.
        uint32_t row = TVX_ROW_NONE;
        h.tvx_ModelMap_NameGetRow(id_, "Attribute", name.c_str(), &row);
        h.tvx_Attribute_SetValue(id_, row, value.c_str());
        ok_ = ok_ && row != TVX_ROW_NONE && clean();
    }
    h.tvx_Model_Initialize(id_);
    h.tvx_Model_SetSimTimeUnit(id_, unit);
    for (uint32_t w : {uint32_t(WIN_ACC), uint32_t(WIN_PC)})
        h.tvx_Window_SetMonitorMode(id_, w, 0, 1);
    ok_ = ok_ && clean();
}

// Makes no set-up calls, but takes over the release: the destructor releases this id too.
LibraryModel::LibraryModel(Kt51Library &library, uint32_t id) : lib_(library), id_(id), ok_(id != TVX_MODEL_NONE) {}

LibraryModel::~LibraryModel() { release(); }

void LibraryModel::release()
{
    if (id_ == TVX_MODEL_NONE)
        return;
    lib_.tvx().tvx_Model_Release(id_);
    // Files messages queued up to the release under the old id, where messagesOf can still find
    // them. Clearing id_ afterwards makes a second release, or the destructor, do nothing.
    lib_.drain();
    id_ = TVX_MODEL_NONE;
}

bool LibraryModel::clean()
{
    bool fine = true;
    for (std::string &m : lib_.messagesOf(id_)) {
        // rfind from position 0 tests for a prefix. It must run before the text is moved to
        // pending_, which keeps every message for messages().
        fine = fine && m.rfind("Fatal:", 0) != 0 && m.rfind("Error:", 0) != 0;
        pending_.push_back(std::move(m));
    }
    return fine;
}

void LibraryModel::setPorts(const std::vector<std::pair<uint32_t, uint32_t>> &changes)
{
    std::vector<uint32_t> ports, values;
    for (const auto &[port, value] : changes) {
        ports.push_back(port);
        values.push_back(value);
    }
    lib_.tvx().tvx_Model_SetPortValues(id_, uint32_t(ports.size()), ports.data(), values.data());
}

Reported LibraryModel::evaluate(uint64_t time, bool dc)
{
    const tvx_EntryTable &h = lib_.tvx();
    const auto entry = dc ? h.tvx_Model_DCEvaluate : h.tvx_Model_Evaluate;
    // The entry takes the time as high and low 32-bit words: 4294967301 is passed as 1 and 5.
    entry(id_, uint32_t(time >> 32), uint32_t(time));
    uint32_t flags = 0, count = 0;
    h.tvx_Model_CheckEvents(id_, &flags);
    Reported r;
    if (flags & TVX_EVENT_OUTPUT) {
        const uint32_t *ports = nullptr, *values = nullptr, *high = nullptr, *low = nullptr, *types = nullptr;
        h.tvx_Model_GetOutputEvents(id_, &count, &ports, &values, &high, &low, &types);
        for (uint32_t i = 0; i < count; ++i)
            r.outputs.emplace_back(ports[i], values[i]);
    }
    if (flags & TVX_EVENT_WAKEUP) {
        const uint32_t *high = nullptr, *low = nullptr;
        h.tvx_Model_GetWakeupEvents(id_, &count, &high, &low);
        // Joins the two words again, so high 1 and low 5 give 4294967301; without a high array the
        // upper half is 0.
        for (uint32_t i = 0; i < count; ++i)
            r.wakeups.push_back(uint64_t(high ? high[i] : 0) << 32 | low[i]);
    }
    if (flags & TVX_EVENT_WINDOW) {
        const uint32_t *windows = nullptr, *indexes = nullptr;
        h.tvx_Model_GetWindowEvents(id_, &count, &windows, &indexes);
        for (uint32_t i = 0; i < count; ++i)
            r.windows.emplace_back(windows[i], indexes[i]);
    }
    return r;
}

std::vector<uint32_t> LibraryModel::window(uint32_t window, uint32_t arrayIndex)
{
    const tvx_EntryTable &h = lib_.tvx();
    uint32_t width = 0;
    h.tvx_Window_GetWidth(id_, window, &width);
    const uint32_t *values = nullptr;
    h.tvx_Window_GetValue(id_, window, arrayIndex, &values);
    std::vector<uint32_t> out;
    // The values are copied before the window is released; a null pointer leaves the result empty.
    if (values)
        out.assign(values, values + width);
    h.tvx_Window_Release(id_, window, arrayIndex);
    return out;
}

std::vector<std::string> LibraryModel::messages()
{
    std::vector<std::string> out;
    // Messages set aside by clean are older, so they come first.
    out.swap(pending_);
    for (std::string &m : lib_.messagesOf(id_))
        out.push_back(std::move(m));
    return out;
}

std::string libraryGoldenTrace(const std::string &dir, int32_t unit)
{
    std::string trace = goldenTrace(dir, unit);
    const std::string note = "Note: ";
    const size_t at = trace.find(note + "Model Vendor:");
    // Only the first vendor note is changed, and an empty trace stays empty.
    if (at != std::string::npos)
        trace.insert(at + note.size(), "Model kt51: ");
    return trace;
}

// Nothing is put between messages: codes 3 and 4 with texts "a" and "b" give "3: a4: b".
std::string sessionTexts(const std::vector<tavre_test::DrainedMessage> &messages)
{
    std::string text;
    for (const tavre_test::DrainedMessage &m : messages)
        text += std::to_string(m.Code) + ": " + m.Text;
    return text;
}

} // namespace kt51host
