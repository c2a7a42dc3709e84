// The scenarios and input forms of the kt51_restore fuzzer.

#include "kt51_restore_cases.h"

#include "fake_services.h"
#include "rt/qtr_rt.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace kt51host;

namespace kt51restore {

// Turns fuzz bytes into save sets. The scenarios are built once, on first use, by driving
// instances through the single binding made here and storing what they save. decode() then either
// reads sets verbatim from the input or copies a scenario's sets and applies edits until the input
// runs out. encodeRaw() writes the layout that decodeRaw() reads, so the two must change together.
const Kt51Entries &entries()
{
    static const Kt51Entries e = [] {
        Kt51Entries bound;
        fake::reset();
        if (!bindKt51(bound))
            std::abort();
        return bound;
    }();
    return e;
}

SaveSets saveOf(void *modelData) { return saveSetsOf(entries(), modelData); }

// Each trace line holds an absolute time, so two traces can be compared only if both runs start at
// the same qtr_clock.
std::string runAlone(void *modelData, uint32_t modelId)
{
    const Kt51Entries &e = entries();
    std::string trace;
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    const uint64_t from = qtrTime64(qtr_clock);
    for (uint64_t t = from + 2500; t <= from + 100000; t += 2500) {
        // The clock level follows from absolute time, not from the start: t = 105000 gives 21 % 2
        // = 1, and t = 110000 gives 0.
        if (t % 5000 == 0) {
            const uint32_t port = CLK, value = uint32_t((t / 5000) % 2);
            e.tvk_Model_SetPortValues(modelData, 1, &port, &value);
        }
        if (!e.tvk_Model_Evaluate(modelData, uint32_t(t >> 32), uint32_t(t), &outputs, &wakeups, &windows))
            continue;
        // Events are looked up by model id, so modelId must be the id the instance was made under.
        const fake::EventArrays &a = fake::services().events[modelId];
        for (uint32_t k = 0; k < outputs; ++k)
            trace += std::to_string(t) + " " + std::to_string(a.port[k]) + "=" + std::to_string(a.value[k]) + "\n";
    }
    return trace;
}

namespace {

Scenario makeScenario(unsigned index)
{
    const Kt51Entries &e = entries();
    if (index == 0) {
        void *data = nullptr;
        if (!e.tvk_Model_Create(1, e.templateData, 1, &data))
            std::abort();
        EntryModel model(e, 1, data);
        return Scenario{saveOf(model.data()), std::string()};
    }
    if (index == 1) {
        EntryModel model(e, 1, true, -12, Attributes{{0, "cpu0"}, {2, "MAX"}});
        return Scenario{saveOf(model.data()), std::string()};
    }
    Host host(-12);
    // Only the second instance is saved. Its trace stays empty, which makes the fuzzer skip the
    // comparison of later behaviour.
    if (index == 4) {
        EntryModel a(e, 1, true, -12), b(e, 2, false, -12);
        host.add("u0", a, programStimulus(0x41, 320000));
        host.add("u1", b, programStimulus(0x17, 320000));
        host.start();
        host.runUntil(150000);
        return Scenario{saveOf(b.data()), std::string()};
    }
    EntryModel model(e, 1, true, -12, Attributes{{0, "cpu0"}});
    host.add("u0", model, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(index == 2 ? 100000 : 310000);
    // The sets must be saved before runAlone(), which moves the instance on from the saved state.
    Scenario s{saveOf(model.data()), std::string()};
    s.after = runAlone(model.data(), 1);
    return s;
}

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void put32(uint8_t *p, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

/* Reads the input from front to back; past its end every read gives 0. */
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    // n must not exceed 4, since a larger shift would overrun the 32-bit value.
    uint32_t bytes(unsigned n)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    std::vector<uint8_t> take(size_t n)
    {
        // Clamping to what is left keeps a huge size field from allocating more than the input
        // holds.
        n = std::min(n, size_ - pos_);
        std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

SaveSets decodeRaw(Input &in)
{
    SaveSets sets;
    // Gives 0 to 8 sets; a count byte of 10 gives one.
    const unsigned count = in.u8() % 9;
    for (unsigned i = 0; i < count; ++i) {
        sets.present.push_back(in.u8() & 1);
        sets.data.push_back(in.take(in.bytes(4)));
    }
    return sets;
}

// Needs at least one set, because set 0 is bound before the code is read; decode() checks this
// before each edit.
void applyEdit(Input &in, SaveSets &sets)
{
    std::vector<uint8_t> &set0 = sets.data[0];
    const uint8_t code = in.u8() % kEditCodes;
    const uint32_t offset = in.bytes(2);
    const size_t at = set0.empty() ? 0 : offset % set0.size();
    switch (code) {
    case kEditByte:
        if (!set0.empty())
            set0[at] = in.u8();
        break;
    case kEditWord:
    case kEditAdd: {
        // The added byte is sign-extended, so 0xFF becomes 0xFFFFFFFF and the wrapping sum turns 5
        // into 4.
        const uint32_t v = code == kEditWord ? in.bytes(4) : uint32_t(int32_t(int8_t(in.u8())));
        // A word that would cross the end is left alone, though its operand is already consumed:
        // at 7 in a set of 10 bytes, 11 > 10.
        if (at + 4 <= set0.size())
            put32(&set0[at], code == kEditWord ? v : get32(&set0[at]) + v);
        break;
    }
    case kEditLong: {
        const uint32_t low = in.bytes(4), high = in.bytes(4);
        if (at + 8 <= set0.size()) {
            put32(&set0[at], low);
            put32(&set0[at + 4], high);
        }
        break;
    }
    case kEditTruncate: set0.resize(at); break;
    case kEditInsert: {
        const std::vector<uint8_t> bytes = in.take(in.u8() % 16);
        set0.insert(set0.begin() + at, bytes.begin(), bytes.end());
        break;
    }
    case kEditErase: set0.erase(set0.begin() + at, set0.begin() + std::min(set0.size(), at + in.u8() % 16)); break;
    case kEditSet: {
        // Uses the raw offset, not the one reduced to set 0's size. One index past the last set
        // selects a change of the set count.
        const size_t index = offset % (sets.data.size() + 1);
        const uint8_t kind = in.u8() % 3;
        if (index == sets.data.size()) {
            // Kind 0, 1 or 2 drops a set, keeps the count or adds one: 3 sets become 2, 3 or 4. At
            // least one always remains.
            const size_t count = std::max<size_t>(1, kind + sets.data.size() - 1);
            sets.data.resize(count);
            sets.present.resize(count, true);
            break;
        }
        // The text is consumed for kind 0 too, then discarded.
        std::vector<uint8_t> text = in.take(in.u8());
        if (kind == 1)
            text.push_back(0);
        sets.present[index] = kind != 0;
        sets.data[index] = kind ? text : std::vector<uint8_t>();
        break;
    }
    }
}

} // namespace

const Scenario &scenario(unsigned index)
{
    static const std::vector<Scenario> all = [] {
        std::vector<Scenario> made;
        for (unsigned i = 0; i < kScenarioCount; ++i)
            made.push_back(makeScenario(i));
        return made;
    }();
    return all[index % kScenarioCount];
}

SaveSets decode(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const unsigned which = in.u8();
    // Only the low bit picks the form. The scenario byte is consumed in both forms, and the fuzzer
    // still uses it to choose the scenario it compares with.
    if (in.u8() & kFormRaw)
        return decodeRaw(in);
    SaveSets sets = scenario(which).sets;
    // Each edit consumes at least its code byte, so the loop ends.
    while (in.more() && !sets.data.empty())
        applyEdit(in, sets);
    return sets;
}

// Reads back unchanged only for up to 8 sets, as decodeRaw() takes the count modulo 9 and 9 would
// become 0.
std::vector<uint8_t> encodeRaw(unsigned scenarioIndex, const SaveSets &sets)
{
    std::vector<uint8_t> out{uint8_t(scenarioIndex), kFormRaw, uint8_t(sets.data.size())};
    for (size_t i = 0; i < sets.data.size(); ++i) {
        out.push_back(sets.present[i] ? 1 : 0);
        uint8_t size[4];
        put32(size, uint32_t(sets.data[i].size()));
        out.insert(out.end(), size, size + 4);
        out.insert(out.end(), sets.data[i].begin(), sets.data[i].end());
    }
    return out;
}

} // namespace kt51restore
