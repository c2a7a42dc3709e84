// Sessions of the session library over a small library tree holding the test model, for
// the fuzzers that drive the library as a host does and for the programs that write their
// seed corpora.
//
// The tree lies in a fresh temporary directory made at the first use and removed at exit:
// KVL_HOME names it, data/x86_linux.kvl configures "tmodel" 01000 (with the aliases the
// caller asks for) and models/tmodel holds its .mdl file and a copy of the fuzz build's
// test model library (TVXTM_LIBRARY).  Sessions run inside the tree (InTree), where they
// also write their trace files, and leave the fuzzer's working directory as it was.
#ifndef TAVRE_FUZZ_TMODEL_SESSION_H
#define TAVRE_FUZZ_TMODEL_SESSION_H

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testmodel_control.h"
#include "tvx.h"

namespace fuzz_tmodel {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path &Path, const std::string &Text)
{
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

// The root configuration line: "tmodel" 01000 and its aliases.
inline std::string &KvlLine()
{
    static std::string line = "%MOD tmodel 01000\n";
    return line;
}

// The usual .mdl file of the test model.
constexpr const char kMdl[] = "%MOD tmodel 01000 tmodel\n%MLB LFGT tmodel01000.so vx_tmodel01000 0\n";

inline fs::path MakeTree()
{
    std::string pattern = (fs::temp_directory_path() / "tmodel_session_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const fs::path root = pattern;
    for (const char *dir : {"bin", "data", "doc", "lib/x86_linux.lib", "lib/bin", "models"})
        fs::create_directories(root / dir);
    WriteFile(root / "data/x86_linux.kvl", KvlLine());
    const fs::path platform = root / "models/tmodel/x86_linux";
    WriteFile(platform / "tmodel01000.mdl", kMdl);
    fs::copy_file(TVXTM_LIBRARY, platform / "tmodel01000.so", fs::copy_options::overwrite_existing);
    setenv("KVL_HOME", root.c_str(), 1);
    for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
        unsetenv(name);
    return root;
}

// The tree, made at the first call.  Set KvlLine() before it to add aliases.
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

inline fs::path MdlPath() { return TreeRoot() / "models/tmodel/x86_linux/tmodel01000.mdl"; }

// The control block of the test model library as the session library loads it (the
// loader hands both the one copy, since both name the same file).
inline tvxtm_Control &Control()
{
    static tvxtm_Control *control = [] {
        const std::string library = (TreeRoot() / "models/tmodel/x86_linux/tmodel01000.so").string();
        void *handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_GLOBAL);
        auto function = handle ? reinterpret_cast<tvxtm_ControlFn>(dlsym(handle, TVXTM_CONTROL_SYMBOL)) : nullptr;
        tvxtm_Control *block = function ? function() : nullptr;
        if (!block || block->Version != TVXTM_CONTROL_VERSION)
            std::abort();
        return block;
    }();
    return *control;
}

// Makes the tree with these configuration records (the test model under its aliases)
// and loads the test model library for the rest of the process: a run whose library is
// refused after loading closes it again, which must not unload the fuzzer's coverage
// counters of the library.
inline void UseTree(const std::string &KvlRecords)
{
    KvlLine() = KvlRecords;
    Control();
}

// Ends the run as a finding unless Condition holds.
inline void Require(bool Condition)
{
    if (!Condition)
        std::abort();
}

// Runs the sessions of one input inside the tree.
class InTree {
public:
    InTree() : Saved_(fs::current_path()) { fs::current_path(TreeRoot()); }
    ~InTree() { fs::current_path(Saved_); }

private:
    fs::path Saved_;
};

struct Message {
    uint32_t Severity, Code, Model;
    std::string Text;
};

// Reads and releases every queued message.
inline std::vector<Message> Drain()
{
    std::vector<Message> out;
    while (tvx_Session_GetMessageStatus()) {
        Message m{tvx_Message_GetSeverity(), tvx_Message_GetCode(), tvx_Message_GetModel(), ""};
        uint32_t count = 0;
        const char **lines = nullptr;
        tvx_Message_GetText(&count, &lines);
        for (uint32_t i = 0; i < count; ++i)
            m.Text += std::string(lines[i]) + "\n";
        out.push_back(m);
        tvx_Message_Release();
    }
    return out;
}

// Drains the queue; true when message Code was among the messages.
inline bool DrainHas(uint32_t Code)
{
    bool seen = false;
    for (const Message &m : Drain())
        seen = seen || m.Code == Code;
    return seen;
}

// Begins a logic session and drains what Begin queued.
inline void Begin(uint32_t Type = TVX_APP_LOGIC)
{
    tvx_Session_Begin("v1.2", Type, "fuzz");
    Drain();
}

// Creates "tmodel" (or Name); the id, -2 when refused.
inline uint32_t Create(const char *Name = "tmodel")
{
    uint32_t id = TVX_MODEL_NONE;
    tvx_Session_CreateModel(Name, &id);
    return id;
}

inline void End()
{
    tvx_Session_End();
    Drain();
}

// ---- Save blocks ----

using Block = std::vector<unsigned char>;

// Makes a block's length field and checksum right for its bytes, so that a fuzzer
// reaches the checks behind them.
inline void Reseal(Block &B)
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

// Writes a seed file.
inline void WriteBytes(const std::string &Path, const Block &Bytes)
{
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// Reads input bytes front to back; past the end every read gives 0.
class Bytes {
public:
    Bytes(const uint8_t *Data, size_t Size) : Data_(Data), Size_(Size) {}
    bool Empty() const { return At_ >= Size_; }
    uint8_t Byte() { return At_ < Size_ ? Data_[At_++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= uint32_t(Byte()) << (8 * i);
        return w;
    }
    // Up to Max bytes, ending before the next '\n' (which is taken).
    std::string Line(size_t Max = 256)
    {
        std::string line;
        while (At_ < Size_ && line.size() < Max) {
            const char c = static_cast<char>(Data_[At_++]);
            if (c == '\n')
                break;
            line += c;
        }
        return line;
    }
    std::string Rest() { return std::string(reinterpret_cast<const char *>(Data_ + At_), Size_ - std::min(At_, Size_)); }

private:
    const uint8_t *Data_;
    size_t Size_;
    size_t At_ = 0;
};

} // namespace fuzz_tmodel

#endif
