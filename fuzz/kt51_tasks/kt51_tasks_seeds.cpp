// Writes the seed corpus of the kt51_tasks fuzzer that depends on the build: a kt51
// instance of timing version KT51-FAST that finds a sound SDF map of the current design
// in its model directory (the map follows the design's checksum and layout, which is why
// it is made at build time rather than kept as a file).

#include "kt51_sdf_map.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> map = kt51host::buildSdfMap(kt51host::sdfFastCore());
    std::ofstream out(std::string(argv[1]) + "/kt51-fast-map", std::ios::binary | std::ios::trunc);
    out << "%model kt51-fast.typ " << map.size() << "\n";
    out.write(reinterpret_cast<const char *>(map.data()), static_cast<std::streamsize>(map.size()));
    out << "\n%net CLK 1\n%net RST 1\n%net PIN 8\n%net POUT 8\n%reg pout_d 8\n"
           "$ruk_tavre top.tb.u1 kt51|0||attr|TimingVersion|KT51-FAST|in|@CLK|in|@RST|in|@PIN|out|@POUT|@pout_d\n"
           "%set RST 1 0\n%set RST 0 20000\n%set PIN 01000001 0\n%clock CLK 5000 60000\n%run 60000\n";
    return out ? 0 : 1;
}
