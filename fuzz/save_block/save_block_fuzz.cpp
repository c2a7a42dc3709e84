// Fuzzes tvx_Model_Restore with the bytes a host hands back.  Each run begins a session over
// a small library tree holding the test model, creates one model, restores the block and
// ends the session: nothing may crash, hang, leak or read outside the block, and a refused
// block must leave the live model in use.
//
// The first input byte chooses how the rest becomes a block: as it stands; with its length
// field and checksum made right; or as (offset, byte) edits of a valid block of the live
// model, resealed, so that the fuzzer reaches the checks behind the checksum.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Model.h"
#include "tvx.h"

namespace fs = std::filesystem;

namespace {

using Block = std::vector<unsigned char>;

void WriteFile(const fs::path &Path, const std::string &Text)
{
    fs::create_directories(Path.parent_path());
    std::ofstream(Path) << Text;
}

// A library tree with "tmodel" 01000 in a fresh temporary directory, made at the first
// call; the sessions also write their trace file there.
fs::path MakeTree()
{
    std::string pattern = (fs::temp_directory_path() / "save_block_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const fs::path root = pattern;
    for (const char *dir : {"bin", "data", "doc", "lib/x86_linux.lib", "lib/bin", "models"})
        fs::create_directories(root / dir);
    WriteFile(root / "data/x86_linux.kvl", "%MOD tmodel 01000\n");
    const fs::path platform = root / "models/tmodel/x86_linux";
    WriteFile(platform / "tmodel01000.mdl", "%MOD tmodel 01000 tmodel\n%MLB LFGT tmodel01000.so vx_tmodel01000 0\n");
    fs::copy_file(TVXTM_LIBRARY, platform / "tmodel01000.so", fs::copy_options::overwrite_existing);
    setenv("KVL_HOME", root.c_str(), 1);
    for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
        unsetenv(name);
    return root;
}

const fs::path &TreeRoot()
{
    static const fs::path root = MakeTree();
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(TreeRoot(), ignored);
    }) == 0;
    (void)removedAtExit;
    return root;
}

// Runs the sessions of one input inside the tree, and leaves the fuzzer's own working
// directory (where its corpus and artifacts are) as it was.
class InTree {
public:
    InTree() : Saved_(fs::current_path()) { fs::current_path(TreeRoot()); }
    ~InTree() { fs::current_path(Saved_); }

private:
    fs::path Saved_;
};

// Drains the queue; true when message Code was among the messages.
bool DrainMessages(uint32_t Code = 0xFFFFFFFFu)
{
    bool seen = false;
    while (tvx_Session_GetMessageStatus()) {
        seen = seen || tvx_Message_GetCode() == Code;
        tvx_Message_Release();
    }
    return seen;
}

// A session with one live model, id 0.
void BeginWithModel()
{
    tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "fuzz");
    uint32_t id = TVX_MODEL_NONE;
    tvx_Session_CreateModel("tmodel", &id);
    if (id != 0)
        std::abort();
    DrainMessages();
}

void End()
{
    tvx_Session_End();
    DrainMessages();
}

const Block &ValidBlock()
{
    static const Block block = [] {
        InTree inTree;
        BeginWithModel();
        const unsigned char *data = nullptr;
        uint32_t length = 0;
        tvx_Model_Save(0, 1, &data, &length);
        Block saved = data ? Block(data, data + length) : Block{};
        End();
        if (saved.empty())
            std::abort();
        return saved;
    }();
    return block;
}

void Reseal(Block &B)
{
    if (B.size() < 10)
        return;
    const uint32_t length = static_cast<uint32_t>(B.size());
    for (int i = 0; i < 4; ++i)
        B[1 + i] = static_cast<unsigned char>(length >> (8 * i));
    unsigned char sum = 0;
    for (size_t i = 0; i + 1 < B.size(); ++i)
        sum ^= B[i];
    B.back() = sum;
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
