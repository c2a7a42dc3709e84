// Writes the seed corpus of the save_block fuzzer into the directory named by its
// argument.  A save block carries the session library's and the test model's current
// layout, so the seeds are saved by a real session at build time rather than kept as
// files.  The first byte of each seed is the fuzzer's mode: 0 the block as it stands, 1
// resealed, 2 (offset, byte) edits of the fuzzer's own valid block.

#include "save_block_session.h"

#include <cstdio>

using namespace save_block;

namespace {

void WriteSeed(const std::string &Path, unsigned char Mode, const Block &Bytes)
{
    Block seed{Mode};
    seed.insert(seed.end(), Bytes.begin(), Bytes.end());
    WriteBytes(Path, seed);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = fs::absolute(argv[1]).string();
    Block fresh, initialized;
    {
        InTree inTree;
        BeginWithModel();
        fresh = SaveModel();
        tvx_Model_Initialize(0);
        DrainMessages();
        initialized = SaveModel();
        End();
    }
    if (fresh.empty() || initialized.empty()) {
        std::fprintf(stderr, "%s: the test model saved no block\n", argv[0]);
        return 1;
    }
    WriteSeed(dir + "/as-saved", 0, fresh);
    WriteSeed(dir + "/initialized", 0, initialized);
    WriteSeed(dir + "/resealed-half", 1, Block(fresh.begin(), fresh.begin() + fresh.size() / 2));
    // Edits of the length field, the block number and a byte of the model's own data.
    WriteSeed(dir + "/edited-header", 2, Block{0, 1, 0xFF, 0, 5, 0x01});
    const size_t last = fresh.size() - 2;
    WriteSeed(dir + "/edited-data", 2,
              Block{static_cast<unsigned char>(last >> 8), static_cast<unsigned char>(last & 0xFF), 0x7F});
    return 0;
}
