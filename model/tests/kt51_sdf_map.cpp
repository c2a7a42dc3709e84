/*
 * kt51_sdf_map.cpp - SDF map files of kt51 as the tests write them.
 */
#include "kt51_sdf_map.h"

#include "design/kt51_design.h"

#include <filesystem>
#include <fstream>

namespace kt51host {
namespace {

// Builds the bytes of an SDF map and writes them to disk, for tests that need sound maps as well
// as deliberately wrong ones. buildSdfMap() lays out a 32-byte header, three strings, one block
// per design record and the cross-references, with each number stored low byte first. It copies
// counts and lengths as given and checks nothing, so a test can make them contradict the data.
void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (unsigned i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> buildSdfMap(const SdfMap &m)
{
    // Room for the eight header words, filled in last because one of them depends on the size of
    // the body.
    std::vector<uint8_t> out(32, 0);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.field.begin(), m.field.end());
    out.insert(out.end(), m.version.begin(), m.version.end());
    // Pads to the next multiple of four and adds one to four zeros, even when already aligned. The
    // default strings end at 49, so the blocks start at 52.
    out.resize((out.size() & ~size_t(3)) + 4, 0);
    for (const std::vector<SdfRecord> &block : m.blocks) {
        // An empty block takes two zero words, while a filled one has a single head word with the
        // record count in its upper half.
        if (block.empty()) {
            put32(out, 0);
            put32(out, 0);
            continue;
        }
        put32(out, uint32_t(block.size()) << 16);
        for (const SdfRecord &r : block) {
            put32(out, r.kind | uint32_t(r.count) << 16);
            put32(out, r.offset);
            // Writes the values present, whatever r.count says.
            for (uint32_t v : r.values)
                put32(out, v);
        }
    }
    // Taken before the cross-references are appended, so word 1 is the offset where they start: 84
    // for sdfFastCore().
    const uint32_t header[8] = {0,
                                uint32_t(out.size()),
                                m.crossReferenceCount,
                                uint32_t(4 * m.crossReferences.size()),
                                m.checksum,
                                uint32_t(m.name.size()),
                                uint32_t(m.field.size()),
                                uint32_t(m.version.size())};
    for (uint32_t v : m.crossReferences)
        put32(out, v);
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned b = 0; b < 4; ++b)
            out[4 * i + b] = uint8_t(header[i] >> (8 * b));
    return out;
}

void writeSdfMap(const std::string &path, const std::vector<uint8_t> &bytes)
{
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty())
        std::filesystem::create_directories(dir);
    // Truncating drops the rest of a longer earlier map. The temporary stream closes at the end of
    // the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t sdfCoreTcoOffset() { return uint32_t(kt51CoreTcoOffset()); }
uint32_t sdfTmrHalfPeriodOffset() { return uint32_t(kt51TmrHalfPeriodOffset()); }

SdfMap sdfFastCore()
{
    SdfMap m;
    m.blocks[0] = {{1, 1, sdfCoreTcoOffset(), {800}}};
    return m;
}

} // namespace kt51host
