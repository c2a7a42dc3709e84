// Fuzzes the reader of kt51 SDF map files against the layout of an elaborated kt51
// design: any bytes must give either a refusal with no writes, or writes that each lie
// wholly inside a word the design declares annotatable.  Each input is read twice: as a
// whole map, and behind a sound header (its first three words then name the
// cross-reference section), so that the blocks are reached from any input.

#include "design/kt51_design.h"
#include "rt/qtr_rt.h"
#include "src/tvk_sdf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void ignoreOutput(void *, const void *) {}

const SdfDesign &design()
{
    static const SdfDesign d = [] {
        static QtrHandler handlers[KT51_HANDLER_COUNT];
        for (QtrHandler &h : handlers)
            h = QtrHandler{ignoreOutput, nullptr};
        return sdfDesignOf(qtrSimInit(handlers));
    }();
    return d;
}

void checkWrites(const std::vector<SdfWrite> &writes, SdfCheck check)
{
    if (check != SdfCheck::Ok && !writes.empty())
        std::abort();
    for (const SdfWrite &w : writes) {
        if (w.record >= design().records.size())
            std::abort();
        const SdfRecordLayout &rec = design().records[w.record];
        bool inside = false;
        for (uint32_t i = 0; i < rec.fieldCount; ++i) {
            const QtrField &f = rec.fields[i];
            inside = inside || (w.offset >= f.offset && w.offset + 4 <= f.offset + 4 * f.count &&
                                (w.offset - f.offset) % 4 == 0);
        }
        if (!inside || w.offset + 4 > rec.size)
            std::abort();
    }
}

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<SdfWrite> writes;
    checkWrites(writes, sdfReadMap(data, size, design(), writes));

    const SdfDesign &d = design();
    std::vector<uint8_t> map(32, 0);
    map.insert(map.end(), d.modelName.begin(), d.modelName.end());
    map.insert(map.end(), d.compilerVersion.begin(), d.compilerVersion.end());
    map.resize((map.size() & ~size_t(3)) + 4, 0);
    const size_t head = size >= 12 ? 12 : 0;
    put32(map, 4, head ? get32(data) : 0);
    put32(map, 8, head ? get32(data + 4) : 0);
    put32(map, 12, head ? get32(data + 8) : 0);
    put32(map, 16, d.checksum);
    put32(map, 20, uint32_t(d.modelName.size()));
    put32(map, 28, uint32_t(d.compilerVersion.size()));
    map.insert(map.end(), data + head, data + size);
    checkWrites(writes, sdfReadMap(map.data(), map.size(), d, writes));
    return 0;
}
