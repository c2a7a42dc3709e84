// A host under a memory limit (as `ulimit -v` sets it) creating a model whose
// configuration or description file is 100 MB: the shared library answers with a message
// or creates the model, and the host never aborts.  Each case runs in a child process,
// which alone takes the limit.

#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tavre_host.h"
#include "testmodel_tree.h"

#if defined(__SANITIZE_ADDRESS__)
#define LOWMEMORY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOWMEMORY_SANITIZED 1
#endif
#endif

namespace {

using namespace tavre_test;

constexpr size_t kFileSize = 100u << 20;
constexpr rlim_t kHeadroom = 200u << 20;

// The process's address space now, from /proc/self/status.
rlim_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmSize:") {
            rlim_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

// Runs Body in a child whose address space may grow by kHeadroom; the child's wait status.
int RunLimited(const std::function<int()> &Body)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{AddressSpace() + kHeadroom, AddressSpace() + kHeadroom};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(100);
        _exit(Body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// Writes File: Head, then Filler repeated (numbered where it holds "%d") up to Size bytes.
void WriteLarge(const std::string &File, const std::string &Head, const char *Filler, size_t Size)
{
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out << Head;
    std::string chunk;
    char line[128];
    for (size_t written = Head.size(), n = 0; written < Size; ++n) {
        const int length = std::snprintf(line, sizeof line, Filler, static_cast<unsigned long>(n));
        chunk.append(line, static_cast<size_t>(length));
        written += static_cast<size_t>(length);
        if (chunk.size() > (1u << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
    ASSERT_TRUE(out.good());
}

class LowMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef LOWMEMORY_SANITIZED
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        setenv("KVL_HOME", Tree.Root().c_str(), 1);
    }

    // In a limited child: begins a session and creates "tmodel"; 0 when the id is Expected
    // and the messages are exactly ExpectedCodes.
    int CreateLimited(uint32_t Expected, const std::vector<uint32_t> &ExpectedCodes)
    {
        return RunLimited([&] {
            Host_->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host");
            Host_.Drain();
            uint32_t id = 0x12345;
            Host_->tvx_Session_CreateModel("tmodel", &id);
            const std::vector<uint32_t> codes = Host_.DrainCodes();
            Host_->tvx_Session_End();
            if (id != Expected)
                return 1;
            return codes == ExpectedCodes ? 0 : 2;
        });
    }

    LibraryTree Tree;
    Host Host_;
};

TEST_F(LowMemory, AConfigurationFileOf100MBDistinctNamesEndsTheCreationWithMessage2)
{
    AddTestModel(Tree, kTestModel);
    ASSERT_NO_FATAL_FAILURE(WriteLarge(Tree.RootKvl(), "%MOD tmodel 01000\n", "%%MOD model%lu 01000\n", kFileSize));
    const int status = CreateLimited(TVX_MODEL_NONE, {2});
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(LowMemory, AConfigurationFileOf100MBRepeatedLinesIsReadWithinTheLimit)
{
    AddTestModel(Tree, kTestModel);
    ASSERT_NO_FATAL_FAILURE(WriteLarge(Tree.RootKvl(), "", "%%MOD tmodel 01000 alias\n", kFileSize));
    const int status = CreateLimited(0, {});
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(LowMemory, ADescriptionFileOf100MBIsReadWithinTheLimit)
{
    const std::string mdl = Tree.ModelsDir() + "/tmodel/x86_linux/tmodel01000.mdl";
    AddTestModel(Tree, kTestModel);
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
    ASSERT_NO_FATAL_FAILURE(WriteLarge(mdl, "%MOD tmodel 01000 tmodel\n%MLB LFGT tmodel01000.so vx_tmodel01000 0\n",
                                       "%%MLB LFGT other%lu.so vx_other 0\n", kFileSize));
    const int status = CreateLimited(0, {});
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
