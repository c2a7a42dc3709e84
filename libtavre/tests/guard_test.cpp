// The guard of the public call frame: an exception raised anywhere beneath a public call
// (in the library, or in a model it calls) never unwinds into the host.  Exhausted memory
// becomes Fatal message 2 naming the call, any other exception the internal-error line.
//
// This program replaces the global operator new so that a test can make the n-th
// allocation from now, or every allocation from a size up, fail as it would under a
// memory limit.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Flags.h"
#include "Profile.h"
#include "creation_fixture.h"

namespace {

// 0: no failure armed.  Otherwise FailAt counts down the allocations still to succeed,
// and FailFrom fails every allocation of at least that many bytes.
unsigned long FailAt = 0;
size_t FailFrom = 0;

void *Allocate(size_t Size)
{
    if ((FailAt && --FailAt == 0) || (FailFrom && Size >= FailFrom))
        throw std::bad_alloc();
    if (void *block = std::malloc(Size ? Size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

void *operator new(size_t Size) { return Allocate(Size); }
void *operator new[](size_t Size) { return Allocate(Size); }
void operator delete(void *Block) noexcept { std::free(Block); }
void operator delete[](void *Block) noexcept { std::free(Block); }
void operator delete(void *Block, size_t) noexcept { std::free(Block); }
void operator delete[](void *Block, size_t) noexcept { std::free(Block); }

namespace creation_test {
namespace {

using Guard = Creation;

std::string Text2(const char *Function) { return std::string("Memory allocation error: ") + Function + "\n"; }

TEST_F(Guard, ExhaustedMemoryInTheLibraryEndsTheCallWithMessage2AndTheSessionGoesOn)
{
    Install();
    // Enough names that the model list takes blocks of over a megabyte.
    std::vector<std::string> lines{KvlModLine("tmodel", "01000")};
    for (int i = 0; i < 100000; ++i)
        lines.push_back(KvlModLine("m" + std::to_string(i), "1"));
    Tree.WriteRootKvl(lines);
    Begin();

    FailFrom = 1 << 20;
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    FailFrom = 0;
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(2u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[0].Type);
    EXPECT_EQ(Text2("tvx_Session_CreateModel"), messages[0].Text);

    // The names read before memory ran out are there; the next creation finds the model.
    EXPECT_EQ(0u, Create());
    EXPECT_TRUE(Drain().empty());
}

TEST_F(Guard, ExhaustedMemoryInAModelEndsTheCallThatReachedIt)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    model.Entry(TVK_ROW_tvk_Model_Command).Before = [](void *, tvxtm_Call *) -> int { throw std::bad_alloc(); };
    EXPECT_EQ(1, tvx_Model_Command(0, "anything the model reads"));
    EXPECT_EQ((std::vector<std::string>{Text2("tvx_Model_Command")}), [] {
        std::vector<std::string> texts;
        for (const Queued &m : Drain())
            texts.push_back(m.Text);
        return texts;
    }());
    model.Entry(TVK_ROW_tvk_Model_Command).Before = nullptr;
    EXPECT_EQ(0, tvx_Model_Command(0, "anything the model reads"));
}

// The evaluation loop's two calls into the model: on the fast path (everything off) and on
// the checked one (debug on), exhausted memory in the model is message 2 naming the call.
TEST_F(Guard, ExhaustedMemoryInTheEvaluationLoopIsReportedOnBothPaths)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    tvx_Model_Initialize(0);
    tvx_Model_SetSimTimeUnit(0, -12);
    tvx_Model_DCEvaluate(0, 0, 0);
    uint32_t flags = 0;
    tvx_Model_CheckEvents(0, &flags);
    Drain();
    const auto exhausted = [](void *, tvxtm_Call *) -> int { throw std::bad_alloc(); };
    uint32_t time = 0;
    for (const uint32_t watched : {0u, static_cast<uint32_t>(kFlagDebug)}) {
        tvxi_Session_Flags = watched;
        const uint32_t port = 0, value = 1;
        model.Entry(TVK_ROW_tvk_Model_SetPortValues).Before = exhausted;
        EXPECT_EQ(1, tvx_Model_SetPortValues(0, 1, &port, &value));
        model.Entry(TVK_ROW_tvk_Model_SetPortValues).Before = nullptr;
        model.Entry(TVK_ROW_tvk_Model_Evaluate).Before = exhausted;
        EXPECT_EQ(1, tvx_Model_Evaluate(0, 0, time += 10));
        model.Entry(TVK_ROW_tvk_Model_Evaluate).Before = nullptr;
        std::vector<std::string> texts;
        for (const Queued &m : Drain())
            texts.push_back(m.Text);
        EXPECT_EQ((std::vector<std::string>{Text2("tvx_Model_SetPortValues"), Text2("tvx_Model_Evaluate")}), texts)
            << "flags " << watched;
        tvx_Model_CheckEvents(0, &flags);
    }
    tvxi_Session_Flags = 0;
}

TEST_F(Guard, AnyOtherExceptionTakesTheInternalErrorLine)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    model.Entry(TVK_ROW_tvk_Model_Initialize).Before = [](void *, tvxtm_Call *) -> int {
        throw std::runtime_error("a broken invariant");
    };
    EXPECT_EXIT(tvx_Model_Initialize(0), ::testing::ExitedWithCode(1),
                "TAVRE internal error: tvx_Model_Initialize: unexpected exception: a broken invariant File "
                "'Frame.cpp'");
}

TEST_F(Guard, AnOpenProfileStopsWhenACallFails)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    model.Entry(TVK_ROW_tvk_Model_Command).Before = [](void *, tvxtm_Call *) -> int { throw std::bad_alloc(); };
    tvxi_Profile_SetFlags(tvxi_Session_Flags | kFlagProfile | kFlagProfileShared);
    EXPECT_EQ(1, tvx_Model_Command(0, "x"));
    EXPECT_EQ(0u, tvxi_Session_Flags & kFlagsAllProfile);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), DrainCodes());
}

// Every allocation of a model creation, made to fail in turn (each in a child process, so
// that each starts from the same state): the call always returns, with the model or with
// message 2, and the session can still be ended.
TEST_F(Guard, EveryFailedAllocationOfACreationIsReported)
{
    Install();
    Begin();
    unsigned long failures = 0;
    for (unsigned long n = 1;; ++n) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FailAt = n;
            uint32_t id = 0x12345;
            tvx_Session_CreateModel("tmodel", &id);
            const bool failed = FailAt == 0;
            FailAt = 0;
            bool reported = false;
            for (const Queued &m : Drain())
                reported = reported || (m.Code == 2 && m.Text == Text2("tvx_Session_CreateModel"));
            int status = 0;
            if (failed && (id != TVX_MODEL_NONE || !reported))
                status = 1;
            if (!failed && id != 0)
                status = 2;
            tvx_Session_End();
            // 3: the allocation was never reached, the sweep is complete.
            _exit(status ? status : failed ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "allocation " << n << ": status " << status;
        ASSERT_NE(1, WEXITSTATUS(status)) << "allocation " << n << " failed unreported";
        ASSERT_NE(2, WEXITSTATUS(status)) << "allocation " << n;
        if (WEXITSTATUS(status) == 3)
            break;
        ASSERT_EQ(0, WEXITSTATUS(status));
        ++failures;
    }
    EXPECT_GT(failures, 10u);
}

} // namespace
} // namespace creation_test
