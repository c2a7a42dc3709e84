/*
 * kt51_sdf_map.h - SDF map files of kt51 as the tests write them.
 */
#ifndef KT51_TESTS_KT51_SDF_MAP_H
#define KT51_TESTS_KT51_SDF_MAP_H

#include <cstdint>
#include <string>
#include <vector>

namespace kt51host {

/* One record of a block: kind, count, byte offset in the instance record, values. */
struct SdfRecord {
    uint16_t kind;
    uint16_t count;
    uint32_t offset;
    std::vector<uint32_t> values;
};

/* A map of kt51: its header fields and one block per design record, in the order the
 * map visits them: core, tmr, then the top. */
struct SdfMap {
    uint32_t checksum = 0x4B353101u;
    std::string name = "kt51";
    std::string field = "sdf";
    std::string version = "qtrc-2.4.1";
    std::vector<std::vector<SdfRecord>> blocks = {{}, {}, {}};
    std::vector<uint32_t> crossReferences; /* words of the section */
    uint32_t crossReferenceCount = 0;
};

/* The file's bytes. */
std::vector<uint8_t> buildSdfMap(const SdfMap &map);
/* Writes `bytes` to `path`, creating its directory. */
void writeSdfMap(const std::string &path, const std::vector<uint8_t> &bytes);

/* Offsets in the design's records: the core's clock-to-output delay and the timer's half
 * period. */
uint32_t sdfCoreTcoOffset();
uint32_t sdfTmrHalfPeriodOffset();

/* The clock-to-output delay set to 800 ps. */
SdfMap sdfFastCore();

} // namespace kt51host

#endif /* KT51_TESTS_KT51_SDF_MAP_H */
