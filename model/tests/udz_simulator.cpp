/*
 * udz_simulator.cpp - the tests' stand-in for a mixed-language simulator over kt51's
 * second interface.
 */
#include "udz_simulator.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace udzsim {
namespace {

using kt51host::Stimulus;

/* A logic value (0 '0', 1 '1', 2 'X', 3 'L', 4 'H', 5 'W', 6 'Z', 7 'U', 8 'D') in the
 * simulator's forms: a nine-valued VHDL code, a strength byte, a word-pair bit. */
constexpr uint8_t kVhdlCode[9] = {2, 3, 1, 6, 7, 5, 4, 0, 8};
// Indexed by the same logic values as kVhdlCode. X, U and D share the byte 3, so a strength area
// cannot tell them apart.
constexpr uint8_t kStrength[9] = {0, 1, 3, 36, 119, 46, 8, 3, 3};

// Encodes one logic value in the two words: 0 and L clear both bits, 1 and H set Value only, Z
// sets Unknown only, and the rest set both. For example, Z at bit 3 gives mask 8, which is cleared
// in Value and set in Unknown.
void setPairBit(Udz_WordPair &pair, uint32_t bit, uint32_t value)
{
    const uint32_t mask = 1u << bit;
    const bool one = value == 1 || value == 4;
    const bool unknown = !(value == 0 || value == 1 || value == 3 || value == 4);
    // The conditional operator binds more loosely than ||, so the whole expression before the
    // question mark is its condition.
    pair.Value = one || (unknown && value != 6) ? pair.Value | mask : pair.Value & ~mask;
    pair.Unknown = unknown ? pair.Unknown | mask : pair.Unknown & ~mask;
}

/* The outputs the trace shows, and the port that carries each in the second interface. */
struct Shown {
    const char *name;
    uint32_t port;
};
// Each port is the first of its output; the width comes from ports_ at run time. The order here is
// also the order of the trace lines when one evaluation changes several outputs.
const Shown kShown[] = {{"POUT", kt51host::POUT0}, {"SYNC", kt51host::SYNC}, {"TMR", kt51host::TMR},
                        {"HALT", kt51host::HALT},  {"PIO", kt51host::PIO}};

} // namespace

// Throws when the library or its entry symbol cannot be found, but a refusal by the entry only
// shows in bound(). The members of udz_ then stay null, so a caller must check bound() before
// using the model.
Simulator::Simulator(const std::string &path)
{
    // If the process has already loaded this file, dlopen returns that same copy, with its state,
    // which the tests with a session library depend on.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
        throw std::runtime_error(std::string("udz simulator: ") + dlerror());
    auto entry = reinterpret_cast<Udz_Entry_fn>(dlsym(library_, UDZ_ENTRY_SYMBOL));
    if (!entry)
        throw std::runtime_error("udz simulator: no Udz_Entry in " + path);
    bound_ = entry(&namesCount_, &names_, &funcsCount_, &funcs_);
    for (uint32_t i = 0; bound_ && i < namesCount_ && i < funcsCount_; ++i) {
// Expands to one comparison per listed entry, storing the function under the member of the same
// name. Names outside the list are skipped, and listed names that are not found stay null.
#define UDZSIM_FIND(row, name, params)                                                                             \
    if (std::strcmp(names_[i], #name) == 0)                                                                        \
        udz_.name = reinterpret_cast<name##_fn>(funcs_[i]);
        UDZ_ENTRY_LIST(UDZSIM_FIND)
#undef UDZSIM_FIND
    }
}

Simulator::~Simulator()
{
    release();
    /* The library stays loaded, as a simulator keeps its model libraries. */
}

uint32_t Simulator::exchangeLogos(const char *logo)
{
    // Cleared first, so a failed exchange does not leave the answer of an earlier one.
    modelLogo_ = nullptr;
    return udz_.Udz_ExchangeLogos(logo, &modelLogo_);
}

// Only a failed creation returns early. Later steps call first and combine with ok afterwards, so
// each still runs after a failure; the instance then remains until release or the destructor.
bool Simulator::create(const NamedAttributes &attributes, int32_t unit, uint32_t id)
{
    // Host ticks per picosecond: -12 leaves 1, while -15 goes round three times and gives 1000.
    // hostTime multiplies stimulus times by it.
    factor_ = 1;
    for (int32_t u = unit; u < -12; ++u)
        factor_ *= 10;
    // Kept because saveAndRestore must restore under the same id.
    id_ = id;
    if (!udz_.Udz_Model_Create(id, nullptr, 1, &model_) || !model_)
        return false;
    bool ok = true;
    for (const auto &[name, value] : attributes) {
        uint32_t row = TVX_ROW_NONE;
        udz_.Udz_ModelMap_NameGetRow(model_, "Attribute", name.c_str(), &row);
        ok = udz_.Udz_Attribute_SetValue(model_, row, value.c_str()) && ok;
    }
    ok = udz_.Udz_Model_Initialize(model_) && ok;
    ok = udz_.Udz_Model_SetSimTimeUnit(model_, unit) && ok;
    ok = udz_.Udz_Model_EndElaboration(model_) && ok;
    for (uint32_t w : {uint32_t(kt51host::WIN_ACC), uint32_t(kt51host::WIN_PC)})
        ok = udz_.Udz_Window_SetMonitorMode(model_, w, 0, 1) && ok;
    // bindPorts stands first so that it runs even when an earlier step failed.
    return bindPorts() && ok;
}

// Rebuilds ports_ from the model map, gives each reachable input an area and notes where each
// output is read. Used after creation and again after a restore; a map without port rows counts as
// failure.
bool Simulator::bindPorts()
{
    uint32_t rows = 0;
    udz_.Udz_ModelMap_GetRowCount(model_, "Port", &rows);
    ports_.assign(rows, Port{});
    bool ok = rows != 0;
    for (uint32_t p = 0; p < rows; ++p) {
        Port &port = ports_[p];
        const char *name = nullptr;
        udz_.Udz_ModelMap_GetStringValue(model_, "Port", "Name", p, &name);
        port.name = name ? name : "?";
        udz_.Udz_ModelMap_GetUnsignedValue(model_, "Port", "Direction", p, &port.direction);
        udz_.Udz_ModelMap_GetUnsignedValue(model_, "Port", "UdzType", p, &port.type);
        udz_.Udz_ModelMap_GetUnsignedValue(model_, "Port", "UdzSize", p, &port.size);
        // Such a port has no area of its own; drive steps back from it to the port that carries
        // its bit.
        if (port.type == UDZ_TYPE_NONE)
            continue;
        // Direction 0 is an input and 1 an output. An inout is neither, so it passes both this
        // test and the one below and gets an area each way.
        if (port.direction != 1) {
            /* Inputs: a bus as word pairs, an inout as strength bytes, a bit as a VHDL code. */
            uint32_t simType = UDZ_SIM_VHDL_LOGIC;
            const void *area = nullptr;
            /* A new area starts unknown; one bound before keeps its value. */
            if (port.type == UDZ_TYPE_VECTOR) {
                simType = UDZ_SIM_WORD_PAIRS;
                // One pair holds 32 bits, rounded up: size 8 needs one pair, size 33 two. Map
                // nodes do not move and the vector is not resized later, so the address handed to
                // the model stays valid.
                if (!pairs_.count(p))
                    pairs_[p].assign((port.size + 31) / 32, Udz_WordPair{~0u, ~0u});
                area = pairs_[p].data();
            } else {
                simType = port.type == UDZ_TYPE_STRENGTH ? UDZ_SIM_STRENGTH : UDZ_SIM_VHDL_LOGIC;
                if (!codes_.count(p))
                    codes_[p].assign(port.size, simType == UDZ_SIM_STRENGTH ? kStrength[7] : kVhdlCode[7]);
                area = codes_[p].data();
            }
            ok = udz_.Udz_Port_SetInputPlaceHolder(model_, p, simType, port.size, area) && ok;
        }
        if (port.direction != 0) {
            // The place-holder belongs to the model; only the pointer is kept, and output() reads
            // through it.
            const uint32_t *area = nullptr;
            ok = udz_.Udz_Port_GetOutputPlaceHolder(model_, p, &area) && area && ok;
            outputs_[p] = area;
        }
    }
    return ok;
}

void Simulator::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release.
    if (!model_)
        return;
    udz_.Udz_Model_Release(model_, 0);
    model_ = nullptr;
}

// The order matters: save, copy, release, restore, bind. If saving fails the instance is still
// there; if restoring fails the old one is already gone.
bool Simulator::saveAndRestore()
{
    uint32_t count = 0;
    const void *const *sets = nullptr;
    const uint32_t *sizes = nullptr;
    if (!udz_.Udz_Model_Save(model_, &count, &sets, &sizes) || !sets || !sizes)
        return false;
    /* The sets are the instance's: copied before it goes. */
    std::vector<std::vector<uint8_t>> copies;
    std::vector<const void *> pointers;
    std::vector<uint32_t> copySizes(sizes, sizes + count);
    for (uint32_t i = 0; i < count; ++i) {
        // A null set gets an empty copy whatever its size says, so nothing is read through the
        // null pointer.
        const auto *bytes = static_cast<const uint8_t *>(sets[i]);
        copies.emplace_back(bytes, bytes + (bytes ? sizes[i] : 0));
    }
    // Keeps every set at its index and passes a null set on as null.
    for (uint32_t i = 0; i < count; ++i)
        pointers.push_back(sets[i] ? copies[i].data() : nullptr);
    release();
    if (!udz_.Udz_Model_Restore(id_, nullptr, 1, count, pointers.data(), copySizes.data(), &model_) || !model_)
        return false;
    /* The simulator's areas hold its nets' values as they were; the restored instance
     * holds the same, and takes them bound again. */
    outputs_.clear();
    return bindPorts();
}

// A value above 8 is written as X. A port without an input area is ignored and not listed as
// changed.
void Simulator::drive(uint32_t port, uint32_t value)
{
    if (value > 8)
        value = 2;
    /* The port that carries this bit: the bus's first port for a bit of a bus. */
    uint32_t bound = port, bit = 0;
    // Each step back over a port without a type is one bit further into the bus. With a bus
    // starting at port 10, port 12 goes to 11 and then 10, which gives bit 2 of port 10's area.
    while (bound > 0 && bound < ports_.size() && ports_[bound].type == UDZ_TYPE_NONE)
        --bound, ++bit;
    if (auto pairs = pairs_.find(bound); pairs != pairs_.end()) {
        setPairBit(pairs->second[bit / 32], bit % 32, value);
    } else if (auto codes = codes_.find(bound); codes != codes_.end() && bit < codes->second.size()) {
        codes->second[bit] = ports_[bound].type == UDZ_TYPE_STRENGTH ? kStrength[value] : kVhdlCode[value];
    } else {
        return;
    }
    // Lists the carrying port, not the bit's own. Being a set, changed_ holds it once however many
    // bits of the bus were driven.
    changed_.insert(bound);
}

std::vector<uint32_t> Simulator::output(uint32_t port) const
{
    const auto area = outputs_.find(port);
    if (area == outputs_.end() || !area->second)
        return {};
    return std::vector<uint32_t>(area->second, area->second + ports_[port].size);
}

Answer Simulator::evaluate(uint64_t time, uint64_t target, bool bounded, bool dc)
{
    Answer a;
    // The entry takes a plain array, so the set is copied out in ascending port order, then
    // emptied so that the next evaluation starts with no changes.
    const std::vector<uint32_t> changed(changed_.begin(), changed_.end());
    changed_.clear();
    const auto entry = dc ? udz_.Udz_Model_DCEvaluate : udz_.Udz_Model_Evaluate;
    // Times cross the interface as two 32-bit halves, high first: 0x100000005 is passed as 1 and
    // 5.
    a.result = entry(model_, uint32_t(time >> 32), uint32_t(time), uint32_t(target >> 32), uint32_t(target),
                     bounded ? 1 : 0, uint32_t(changed.size()), changed.data(), &a.outputs, &a.wakeups, &a.windows);
    ++evaluations_;
    uint32_t count = 0;
    const uint32_t *first = nullptr, *second = nullptr;
    udz_.Udz_Model_GetPortEvents(model_, &count, &first, &second);
    for (uint32_t i = 0; i < count; ++i)
        a.events.emplace_back(first[i], second[i]);
    udz_.Udz_Model_GetWakeupEvents(model_, &count, &first, &second);
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
    for (uint32_t i = 0; i < count; ++i)
        a.delays.push_back(uint64_t(first[i]) << 32 | second[i]);
    udz_.Udz_Model_GetWindowEvents(model_, &count, &first, &second);
    for (uint32_t i = 0; i < count; ++i)
        a.windowEvents.emplace_back(first[i], second[i]);
    if (a.outputs == 0 && a.windows == 0 && a.wakeups == 1 && !a.delays.empty()) {
        uint32_t high = 0, low = 0;
        udz_.Udz_Model_GetTime(model_, &high, &low);
        if ((uint64_t(high) << 32 | low) > time)
            ++steps_;
    }
    return a;
}

void Simulator::add(std::vector<Stimulus> stimulus)
{
    // Stable, so changes at the same time keep their given order and the last one for a port wins.
    std::stable_sort(stimulus.begin(), stimulus.end(),
                     [](const Stimulus &a, const Stimulus &b) { return a.ps < b.ps; });
    stimulus_ = std::move(stimulus);
    next_ = 0;
}

void Simulator::line(const std::string &text)
{
    char head[32];
    // The widest 64-bit time has 20 digits; with " u0 " and the terminator that is 25 characters,
    // within the 32 of head.
    std::snprintf(head, sizeof head, "%12llu u0 ", static_cast<unsigned long long>(now_));
    lines_.push_back(head + text);
}

void Simulator::record(const Answer &answer)
{
    // Collects outputs rather than ports, so several changed POUT bits give one POUT line. The
    // event's own value is not used: the line shows the whole output as it stands after the
    // evaluation.
    std::set<size_t> touched;
    for (const auto &event : answer.events)
        for (size_t g = 0; g < sizeof kShown / sizeof kShown[0]; ++g)
            if (event.first >= kShown[g].port && event.first < kShown[g].port + ports_[kShown[g].port].size)
                touched.insert(g);
    for (size_t g : touched)
        line(std::string(kShown[g].name) + "=" + kt51host::valueText(output(kShown[g].port)));
    for (const auto &[window, arrayIndex] : answer.windowEvents) {
        const uint32_t *values = nullptr;
        uint32_t width = 0;
        udz_.Udz_ModelMap_GetUnsignedValue(model_, "Window", "Width", window, &width);
        udz_.Udz_Window_GetOutputPlaceHolder(model_, window, arrayIndex, &values);
        std::vector<uint32_t> bits;
        if (values)
            bits.assign(values, values + width);
        line(kt51host::windowLabel(window, arrayIndex) + "=" + kt51host::valueText(bits));
    }
    // Delays become absolute times, and equal ones merge. A delay of 0 lands on now_ and is served
    // by the next pass of runUntil.
    for (uint64_t delay : answer.delays)
        wakes_.insert(now_ + delay);
}

void Simulator::evaluateNow(bool dc)
{
    // Applies every change due now before the one evaluation. The test is for equality, so time
    // must stop at each stimulus time, which runUntil ensures.
    for (; next_ < stimulus_.size() && hostTime(stimulus_[next_].ps) == now_; ++next_)
        drive(stimulus_[next_].port, stimulus_[next_].value);
    /* The model may run on by itself up to the simulator's own next input change; after
     * the last one, as far as it likes. */
    const bool bounded = next_ < stimulus_.size();
    const uint64_t target = bounded ? hostTime(stimulus_[next_].ps) : 0;
    record(evaluate(now_, target, bounded, dc));
}

// Runs the DC evaluation, with any changes due at time 0, and forgets wake-ups of an earlier run.
// The trace and the stimulus position are left alone.
void Simulator::start()
{
    now_ = 0;
    wakes_.clear();
    evaluateNow(true);
}

void Simulator::runUntil(uint64_t ps)
{
    const uint64_t until = hostTime(ps);
    for (;;) {
        // The set is ordered, so its first element is the earliest wake-up; UINT64_MAX means that
        // nothing is pending.
        uint64_t next = wakes_.empty() ? UINT64_MAX : *wakes_.begin();
        if (next_ < stimulus_.size())
            next = std::min(next, hostTime(stimulus_[next_].ps));
        // An event after the limit stays queued, so a later call carries on from here.
        if (next == UINT64_MAX || next > until)
            return;
        now_ = next;
        for (unsigned pass = 0;; ++pass) {
            // Stops a model that keeps asking for zero-delay wake-ups, with which now_ would never
            // advance.
            if (pass == 1000)
                throw std::runtime_error("udz simulator: more than 1000 evaluations in one time step");
            const bool stimulus = next_ < stimulus_.size() && hostTime(stimulus_[next_].ps) == now_;
            // Erased before the evaluation, so a wake-up requested again for this same time is
            // kept and found by the next pass.
            const bool due = wakes_.erase(now_) > 0;
            if (!stimulus && !due)
                break;
            evaluateNow(false);
        }
    }
}

std::string Simulator::trace() const
{
    std::string out;
    for (const std::string &l : lines_)
        out += l + "\n";
    return out;
}

} // namespace udzsim
