// Writes the seed corpus of the kt51_sdf fuzzer into the directory named by its argument:
// sound maps of the current design, built the way the tests build them, so that the
// fuzzer starts from inputs the reader accepts and walks every block kind and the
// cross-reference section.  The maps follow the design's checksum and layout, which is
// why they are made at build time rather than kept as files.

#include "kt51_sdf_map.h"

#include <cstdio>
#include <string>

using namespace kt51host;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const uint32_t tco = sdfCoreTcoOffset();
    const uint32_t half = sdfTmrHalfPeriodOffset();

    SdfMap empty;
    writeSdfMap(dir + "/no-records.map", buildSdfMap(empty));
    writeSdfMap(dir + "/fast-core.map", buildSdfMap(sdfFastCore()));

    SdfMap kinds;
    kinds.blocks[0] = {{1, 1, tco, {800}}, {2, 1, tco - 4, {900}}, {3, 0, tco, {700}}};
    kinds.blocks[1] = {{5, 0, half, {5000000}}};
    writeSdfMap(dir + "/every-kind.map", buildSdfMap(kinds));

    SdfMap linked = sdfFastCore();
    linked.crossReferenceCount = 1;
    linked.crossReferences = {0, tco, 1, 1, 0, 0};
    writeSdfMap(dir + "/cross-reference.map", buildSdfMap(linked));
    return 0;
}
