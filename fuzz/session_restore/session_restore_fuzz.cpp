// Fuzzes tvx_Session_Restore with the blocks of a whole session's save.  The session saved
// at start-up holds three instances of the test model, each in a state of its own; each
// run begins a fresh session and hands it a series of blocks made from the input:
//
//   mode 0: the saved blocks in their order, with (block, offset, byte) edits, each block
//           resealed (length field and checksum made right) or not;
//   mode 1: the saved blocks in an order, with repeats and gaps, that the input chooses;
//   mode 2: blocks of the input's own bytes, resealed.
//
// What must hold: the blocks as saved restore every model with what it reported when it
// was saved; and any series the library accepts to its last block without an error
// leaves a session whose own save restores again without an error, to models that report
// the same and save again to the same names, versions, ids and save sets.

#include <algorithm>
#include <cstring>

#include "Model.h"
#include "Session.h"
#include "session_restore.h"

using namespace session_restore;

namespace {

const Saved &TheSaved()
{
    static const Saved saved = [] {
        UseThreeNames();
        return MakeSaved();
    }();
    return saved;
}

std::vector<Block> MakeBlocks(Bytes &In, bool *AsSaved)
{
    const std::vector<Block> &saved = TheSaved().Blocks;
    const uint8_t mode = In.Byte() % 3;
    std::vector<Block> blocks;
    *AsSaved = false;
    if (mode == 0) {
        blocks = saved;
        const uint8_t reseal = In.Byte();
        for (int edits = 0; !In.Empty() && edits < 16; ++edits) {
            Block &b = blocks[In.Byte() % blocks.size()];
            const size_t at = ((size_t(In.Byte()) << 8) | In.Byte()) % b.size();
            b[at] = In.Byte();
        }
        for (size_t i = 0; i < blocks.size(); ++i)
            if (reseal & (1u << i))
                Reseal(blocks[i]);
        *AsSaved = blocks == saved;
    } else if (mode == 1) {
        for (int count = 0; !In.Empty() && count < 8; ++count)
            blocks.push_back(saved[In.Byte() % saved.size()]);
    } else {
        for (int count = 0; !In.Empty() && count < 4; ++count) {
            const size_t length = In.Byte() + (size_t(In.Byte() % 4) << 8);
            Block b;
            for (size_t i = 0; i < length && !In.Empty(); ++i)
                b.push_back(In.Byte());
            Reseal(b);
            blocks.push_back(b);
        }
    }
    return blocks;
}

uint32_t ReadInt(const Block &B, size_t At)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && At + i < B.size(); ++i)
        value |= uint32_t(B[At + i]) << (8 * i);
    return value;
}

// What each block says of its model, sorted: the names, versions and id, and the save
// sets.  A restore puts each model at the front of the list that the next save walks, so
// a round trip saves the same models in another order, and the image of the model's
// record (which holds its links in that list) differs with it.
std::vector<Block> ModelSections(const std::vector<Block> &Blocks)
{
    constexpr size_t kRecordImage = 152;
    std::vector<Block> sections;
    for (const Block &b : Blocks) {
        size_t at = 9;
        if (ReadInt(b, 5) == 0) {
            at += 4 + ReadInt(b, at);
            at += 4 + ReadInt(b, at);
            at += 12;
        }
        const size_t start = at;
        for (int text = 0; text < 4; ++text)
            at += 4 + ReadInt(b, at);
        at += 4;
        if (at + kRecordImage + 1 > b.size())
            std::abort();
        Block section(b.begin() + static_cast<std::ptrdiff_t>(start), b.begin() + static_cast<std::ptrdiff_t>(at));
        section.insert(section.end(), b.begin() + static_cast<std::ptrdiff_t>(at + kRecordImage), b.end() - 1);
        sections.push_back(section);
    }
    std::sort(sections.begin(), sections.end());
    return sections;
}

// Restores the blocks in a fresh session; true when no message of severity Error or
// worse was queued.  Each block lies in a buffer of its own size, so that a read past it
// is caught.
bool Restore(const std::vector<Block> &Blocks)
{
    bool clean = true;
    for (const Block &b : Blocks) {
        if (b.empty())
            continue;
        Block bytes(b);
        bytes.shrink_to_fit();
        tvx_Session_Restore(bytes.data(), static_cast<uint32_t>(bytes.size()));
        for (const Message &m : Drain())
            clean = clean && m.Severity > TVX_SEVERITY_ERROR;
    }
    return clean;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TheSaved();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    Bytes in(Data, Size);
    bool asSaved = false;
    const std::vector<Block> blocks = MakeBlocks(in, &asSaved);
    InTree inTree;
    tvxi_Session_Flags = 0;
    Begin();
    const bool clean = Restore(blocks);
    if (asSaved) {
        Require(clean);
        for (uint32_t m = 0; m < kModels; ++m)
            Require(Report(m) == TheSaved().Reports[m]);
    }
    // A series that ends before a last block leaves the restore in progress: nothing is
    // restored yet in the host's eyes.
    if (!clean || blocks.empty() || tvxi_Session.Restoring) {
        End();
        return 0;
    }
    // What the library accepted, it saves and restores again, to the same models.
    std::vector<std::pair<uint32_t, std::vector<std::string>>> reports;
    for (uint32_t id = 0; id < tvxi_Models.Capacity; ++id)
        if (tvxi_Model_InUse(id))
            reports.emplace_back(id, Report(id));
    const std::vector<Block> again = SaveSession();
    Drain();
    End();
    Begin();
    Require(Restore(again));
    const std::vector<Block> third = SaveSession();
    Drain();
    Require(ModelSections(third) == ModelSections(again));
    for (const auto &[id, report] : reports)
        Require(tvxi_Model_InUse(id) && Report(id) == report);
    End();
    return 0;
}
