// Writes the seed corpus of the kt51_restore fuzzer into the directory named by its
// argument: for every scenario the edit-form input that leaves its sets alone, a few
// single edits of set 0, and the raw form of its sets.

#include "kt51_restore_cases.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace kt51restore;

namespace {

bool write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (unsigned s = 0; s < kScenarioCount; ++s) {
        const std::string name = dir + "/scenario" + std::to_string(s);
        const uint8_t index = uint8_t(s);
        ok = write(name + "-as-saved", {index, kFormEdits}) && ok;
        /* The first input value; the clock's low word; a byte of the design's records. */
        ok = write(name + "-input", {index, kFormEdits, kEditByte, 52, 0, 3}) && ok;
        ok = write(name + "-clock", {index, kFormEdits, kEditAdd, 32, 0, 0x10}) && ok;
        ok = write(name + "-record", {index, kFormEdits, kEditWord, 0x40, 0x01, 1, 0, 0, 0}) && ok;
        ok = write(name + "-attribute", {index, kFormEdits, kEditSet, 1, 0, 1, 3, 'c', 'p', 'u'}) && ok;
        ok = write(name + "-raw", encodeRaw(s, scenario(s).sets)) && ok;
    }
    if (!ok)
        std::fprintf(stderr, "cannot write the seeds into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
