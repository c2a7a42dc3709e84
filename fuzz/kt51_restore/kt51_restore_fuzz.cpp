// Fuzzes kt51's restore of its own save sets (tvk_Model_Restore), from sets that a kt51
// instance saved in one of several states and then edited, or from raw bytes.  What
// must hold:
// - a refused restore hands back no instance, leaves no instance behind and says why;
// - a restore that succeeds reproduces what the sets hold: the input values, the
//   outputs last reported, every window value and every attribute;
// - the restored instance runs on, and its own save restores again to the same sets;
// - sets saved by kt51 and left alone go on exactly as the instance they came from did.

#include "kt51_restore_cases.h"

#include "design/kt51_design.h"
#include "fake_services.h"
#include "src/tvk_instance.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kt51host;
using namespace kt51restore;

namespace {

constexpr uint32_t kId = 9;

void require(bool ok)
{
    if (!ok)
        std::abort();
}

/* Where the parts of set 0 that the checks read lie: its fixed head, then the lists
 * whose counts the restore checks against the design. */
struct Set0View {
    uint32_t inValue[TAVREINPORTCOUNT];
    uint32_t outReported[TAVREOUTPORTCOUNT];
    std::vector<uint8_t> winCur;
};

uint32_t word(const std::vector<uint8_t> &b, size_t at)
{
    require(at + 4 <= b.size());
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Set0View view(const std::vector<uint8_t> &set0)
{
    Set0View v;
    size_t at = 48; /* magic, format, unit, scale, mode, phase, two times, two SDF flags */
    require(word(set0, at) == TAVREINPORTCOUNT);
    for (uint32_t &value : v.inValue)
        value = word(set0, at += 4);
    at += 4;
    require(word(set0, at) == INVECCOUNT);
    at += 4 + 8 * INVECCOUNT;
    require(word(set0, at) == TAVREOUTPORTCOUNT);
    for (uint32_t &value : v.outReported) {
        value = word(set0, at + 8);
        at += 8;
    }
    at += 4;
    at += 4 + 8 * word(set0, at); /* the deferred outputs */
    require(word(set0, at) == WINDOWCOUNT);
    at += 4 + 4 * WINDOWCOUNT;
    const uint32_t values = word(set0, at);
    at += 4;
    for (uint32_t k = 0; k < values; ++k)
        v.winCur.push_back(set0.at(at + 2 * k));
    return v;
}

/* The restored instance against the sets it came from. */
void checkRestored(void *data, const SaveSets &sets)
{
    const Kt51Entries &e = entries();
    const Set0View v = view(sets.data[0]);
    for (uint32_t port = 0; port < TAVREPORTCOUNT; ++port) {
        uint32_t value = 99;
        if (TAVREINDEX2INPORT[port] != QTR_NONE) {
            require(e.tvk_Port_GetInputValue(data, port, &value) == 1);
            require(value == v.inValue[TAVREINDEX2INPORT[port]]);
        }
        if (TAVREINDEX2OUTPORT[port] != QTR_NONE) {
            require(e.tvk_Port_GetOutputValue(data, port, &value) == 1);
            require(value == v.outReported[TAVREINDEX2OUTPORT[port]]);
        }
    }
    size_t flat = 0;
    for (uint32_t w = 0; w < WINDOWCOUNT; ++w) {
        const uint32_t elements = TavreWindow[w].rank ? TavreWindow[w].arraySize : 1;
        for (uint32_t index = 0; index < elements; ++index) {
            const uint32_t *values = nullptr;
            require(e.tvk_Window_GetValue(data, w, index, &values) == 1 && values);
            for (uint32_t bit = 0; bit < TavreWindow[w].width; ++bit)
                require(values[bit] == v.winCur.at(flat++));
        }
    }
    require(flat == v.winCur.size());
    for (uint32_t i = 0; i < ATTRCOUNT; ++i) {
        const char *value = nullptr;
        require(e.tvk_Attribute_GetValue(data, i, &value) == 1 && value);
        const char *expected = sets.data[i + 1].empty() ? AttrDefaults[i].value
                                                       : reinterpret_cast<const char *>(sets.data[i + 1].data());
        require(std::strcmp(value, expected) == 0);
    }
}

/* Restores under kId; null when refused, which must leave nothing and say why. */
void *restore(const SaveSets &sets)
{
    fake::services().sent.clear();
    fake::services().calls.clear();
    const std::vector<const void *> pointers = sets.pointers();
    const std::vector<uint32_t> sizes = sets.sizes();
    void *data = reinterpret_cast<void *>(1);
    const uint32_t result = entries().tvk_Model_Restore(kId, entries().templateData, 1, uint32_t(sets.data.size()),
                                                        pointers.data(), sizes.data(), &data);
    require((result != 0) == (data != nullptr));
    if (!data) {
        require(kt51LiveCount() == 0);
        require(!fake::services().sent.empty());
    }
    return data;
}

/* A few clock cycles from where the instance stands; none of it may fail hard. */
void runOn(void *data)
{
    const Kt51Entries &e = entries();
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    const uint64_t from = qtrTime64(qtr_clock);
    if (!e.tvk_Model_Evaluate(data, uint32_t(from >> 32), uint32_t(from), &outputs, &wakeups, &windows))
        e.tvk_Model_DCEvaluate(data, uint32_t(from >> 32), uint32_t(from), &outputs, &wakeups, &windows);
    for (uint64_t step = 1; step <= 8 && from + step * 5000 > from; ++step) {
        const uint32_t port = 0, value = uint32_t(step % 2);
        const uint64_t t = from + step * 5000;
        e.tvk_Model_SetPortValues(data, 1, &port, &value);
        e.tvk_Model_Evaluate(data, uint32_t(t >> 32), uint32_t(t), &outputs, &wakeups, &windows);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const SaveSets sets = decode(data, size);
    void *restored = restore(sets);
    if (!restored)
        return 0;
    checkRestored(restored, sets);
    const SaveSets again = saveOf(restored);
    require(!again.data.empty());
    const Scenario &base = scenario(size ? data[0] : 0);
    const bool untouched = sets == base.sets;
    runOn(restored);
    entries().tvk_Model_Release(restored, 1);
    require(kt51LiveCount() == 0);

    void *second = restore(again);
    require(second != nullptr);
    checkRestored(second, again);
    require(saveOf(second) == again);
    /* Sets left as kt51 saved them go on as the instance did. */
    if (untouched && !base.after.empty())
        require(runAlone(second, kId) == base.after);
    entries().tvk_Model_Release(second, 1);
    require(kt51LiveCount() == 0);
    return 0;
}
