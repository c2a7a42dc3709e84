// Fuzzes tvx_Model_Restore with the bytes a host hands back.  Each run begins a session over
// a small library tree holding the test model, creates one model, restores the block and
// ends the session: nothing may crash, hang, leak or read outside the block, and a refused
// block must leave the live model in use.
//
// The first input byte chooses how the rest becomes a block: as it stands; with its length
// field and checksum made right; or as (offset, byte) edits of a valid block of the live
// model, resealed, so that the fuzzer reaches the checks behind the checksum.

#include "save_block_session.h"

using namespace save_block;

namespace {

const Block &ValidBlock()
{
    static const Block block = [] {
        InTree inTree;
        BeginWithModel();
        Block saved = SaveModel();
        End();
        if (saved.empty())
            std::abort();
        return saved;
    }();
    return block;
}

Block MakeBlock(const uint8_t *Data, size_t Size)
{
    const unsigned mode = Data[0] % 3;
    Block block(Data + 1, Data + Size);
    if (mode == 1) {
        Reseal(block);
    } else if (mode == 2) {
        block = ValidBlock();
        for (size_t i = 1; i + 2 < Size; i += 3) {
            const size_t at = (static_cast<size_t>(Data[i]) << 8 | Data[i + 1]) % block.size();
            block[at] = Data[i + 2];
        }
        Reseal(block);
    }
    return block;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ValidBlock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const Block block = MakeBlock(Data, Size);
    InTree inTree;
    BeginWithModel();
    // The host's bytes in a block of their own, so that any read past them is caught.
    std::vector<unsigned char> bytes(block);
    bytes.shrink_to_fit();
    uint32_t id = 0x1234;
    tvx_Model_Restore(bytes.data(), static_cast<uint32_t>(bytes.size()), &id);
    if (id != TVX_MODEL_NONE && !tvxi_Model_InUse(id))
        std::abort();
    // A damaged block changes nothing: the live model stays.
    if (DrainMessages(31) && !tvxi_Model_InUse(0))
        std::abort();
    End();
    return 0;
}
