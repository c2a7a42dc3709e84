// The save_block fuzzer's session over a library tree with the test model, shared by the
// fuzzer and the program that writes its seed corpus.
#ifndef TAVRE_FUZZ_SAVE_BLOCK_SESSION_H
#define TAVRE_FUZZ_SAVE_BLOCK_SESSION_H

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

namespace save_block {

namespace fs = std::filesystem;

using Block = std::vector<unsigned char>;

inline void WriteFile(const fs::path &Path, const std::string &Text)
{
    fs::create_directories(Path.parent_path());
    std::ofstream(Path) << Text;
}

// A library tree with "tmodel" 01000 in a fresh temporary directory, made at the first
// call; the sessions also write their trace file there.
inline fs::path MakeTree()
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

inline const fs::path &TreeRoot()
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
inline bool DrainMessages(uint32_t Code = 0xFFFFFFFFu)
{
    bool seen = false;
    while (tvx_Session_GetMessageStatus()) {
        seen = seen || tvx_Message_GetCode() == Code;
        tvx_Message_Release();
    }
    return seen;
}

// A session with one live model, id 0.
inline void BeginWithModel()
{
    tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "fuzz");
    uint32_t id = TVX_MODEL_NONE;
    tvx_Session_CreateModel("tmodel", &id);
    if (id != 0)
        std::abort();
    DrainMessages();
}

inline void End()
{
    tvx_Session_End();
    DrainMessages();
}

// The save block of the live model 0; empty when the save failed.
inline Block SaveModel()
{
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    tvx_Model_Save(0, 1, &data, &length);
    return data ? Block(data, data + length) : Block{};
}

} // namespace save_block

#endif
