// The message queue from inside: ring growth, line splitting, unknown codes, and the
// format bit that says a message names a live model.

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Flags.h"
#include "Message.h"
#include "Model.h"
#include "Session.h"
#include "tvx.h"

namespace {

std::vector<std::string> ReadLines()
{
    uint32_t count = 0;
    const char **lines = nullptr;
    tvx_Message_GetText(&count, &lines);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i)
        out.emplace_back(lines[i]);
    return out;
}

void Send(const char *text)
{
    tvxi_Message_ModelServiceSend(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE, text);
}

} // namespace

TEST(MessageQueue, ThirtyOneFitThenTheRingGrowsInOrder)
{
    for (int i = 0; i < 100; ++i)
        Send(std::to_string(i).c_str());
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(1, tvx_Session_GetMessageStatus());
        EXPECT_EQ(std::vector<std::string>{std::to_string(i)}, ReadLines());
        tvx_Message_Release();
    }
    EXPECT_EQ(0, tvx_Session_GetMessageStatus());
    // Released and refilled across the wrap point, the order still holds.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i)
            Send(std::to_string(round * 100 + i).c_str());
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(std::vector<std::string>{std::to_string(round * 100 + i)}, ReadLines());
            tvx_Message_Release();
        }
    }
}

// A host that never drains the queue: the ring doubles when full (the 32nd message still
// makes it 64), so the records copied by all growths stay below twice the messages sent.
// Growing by a fixed step copied the whole ring every few messages.
TEST(MessageQueue, TheRingDoublesWhenFullKeepingTheOrder)
{
    EXPECT_EQ(0u, tvxi_Message_Capacity());
    std::vector<uint32_t> capacities;
    uint64_t copied = 0;
    constexpr int kMessages = 100000;
    for (int i = 0; i < kMessages; ++i) {
        const uint32_t before = tvxi_Message_Capacity();
        Send(std::to_string(i).c_str());
        if (tvxi_Message_Capacity() != before) {
            capacities.push_back(tvxi_Message_Capacity());
            copied += before;
        }
        if (i == 30) {
            EXPECT_EQ(32u, tvxi_Message_Capacity()) << "31 messages fit";
        } else if (i == 31) {
            EXPECT_EQ(64u, tvxi_Message_Capacity()) << "the 32nd grows the ring";
        }
    }
    std::vector<uint32_t> doubling;
    for (uint32_t c = 32; c < 2 * kMessages; c *= 2)
        doubling.push_back(c);
    EXPECT_EQ(doubling, capacities);
    EXPECT_LT(copied, 2u * kMessages);
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(std::vector<std::string>{std::to_string(i)}, ReadLines());
        tvx_Message_Release();
    }
    EXPECT_EQ(0, tvx_Session_GetMessageStatus());
}

// The ring grows while its oldest message is not in its first slot: the messages keep
// their order across the growth.
TEST(MessageQueue, GrowthAcrossTheWrapPointKeepsTheOrder)
{
    for (int i = 0; i < 20; ++i)
        Send(std::to_string(i).c_str());
    for (int i = 0; i < 10; ++i)
        tvx_Message_Release();
    for (int i = 20; i < 200; ++i)
        Send(std::to_string(i).c_str());
    for (int i = 10; i < 200; ++i) {
        ASSERT_EQ(std::vector<std::string>{std::to_string(i)}, ReadLines());
        tvx_Message_Release();
    }
}

TEST(MessageQueue, TextSplitsIntoLines)
{
    struct Case {
        const char *Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"one\n\nthree", {"one", "", "three"}},
        {"one\ntwo\n", {"one", "two"}},
        {"", {}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
    };
    for (const Case &c : cases) {
        Send(c.Text);
        EXPECT_EQ(c.Lines, ReadLines()) << '"' << c.Text << '"';
        tvx_Message_Release();
    }
    // A text longer than the first buffer and with more lines than the first line array.
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += "line " + std::to_string(i) + " " + std::string(20, 'x') + "\n";
    Send(big.c_str());
    auto lines = ReadLines();
    ASSERT_EQ(300u, lines.size());
    EXPECT_EQ("line 299 " + std::string(20, 'x'), lines[299]);
    tvx_Message_Release();
}

TEST(MessageQueue, UnknownCodeKeepsItsCodeAndTakesTheUnknownText)
{
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 200, 0, TVX_MODEL_NONE);
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 11, 0, TVX_MODEL_NONE);
    EXPECT_EQ(200u, tvx_Message_GetCode());
    EXPECT_EQ(std::vector<std::string>{"Unknown message code requested from message table."}, ReadLines());
    tvx_Message_Release();
    EXPECT_EQ(11u, tvx_Message_GetCode());
    EXPECT_EQ(std::vector<std::string>{"Unknown message code requested from message table."}, ReadLines());
    tvx_Message_Release();
}

TEST(MessageQueue, TextsWithoutArgumentsReadBackWholeEveryTime)
{
    const std::vector<std::string> sameTime = {
        "TAVRE protocol:", "Multiple calls to tvx_Model_Evaluate at the same simulation time",
        "are inefficient (but OK if necessary due to zero delay events)."};
    for (int i = 0; i < 2; ++i)
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_INTERFACE, 50, 0, TVX_MODEL_NONE);
    for (int i = 0; i < 2; ++i) {
        // Read twice: the lines are split in the library's buffer, never in the text kept.
        EXPECT_EQ(sameTime, ReadLines());
        EXPECT_EQ(sameTime, ReadLines());
        tvx_Message_Release();
    }
    EXPECT_EQ(0, tvx_Session_GetMessageStatus());
}

TEST(MessageQueue, LongTextsAreCutTo1023Characters)
{
    std::string name(5000, 'n');
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE, name.c_str());
    auto lines = ReadLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(1023u, lines[0].size());
    tvx_Message_Release();
}

// A model table with one record in use, id 0, for the format-bit cases.
class FormatBit : public ::testing::Test {
protected:
    void SetUp() override
    {
        record_ = {};
        record_.Loop = &events_;
        record_.Id = 0;
        tvxi_Models.Capacity = 1;
        tvxi_Models.Records = &record_;
        tvxi_Model_RenewLoops();
        tvxi_Session.State = kSessionBegun;
    }
    void TearDown() override
    {
        tvxi_Models.Capacity = 0;
        tvxi_Models.Records = nullptr;
        tvxi_Model_RenewLoops();
    }
    ModelRecord record_;
    ModelLoop events_;
};

TEST_F(FormatBit, ClearedForDeadModelsAndDuringRestore)
{
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 0, 3, 0, "about model 0");
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 0, 3, 5, "about model 5, not in use");
    EXPECT_EQ(3u, tvx_Message_GetFormat());
    EXPECT_EQ(0u, tvx_Message_GetModel());
    tvxi_Session.Restoring = 1;
    EXPECT_EQ(2u, tvx_Message_GetFormat());
    tvxi_Session.Restoring = 0;
    EXPECT_EQ(2u, tvx_Message_GetFormat()) << "the record keeps bit 0 cleared";
    tvx_Message_Release();

    EXPECT_EQ(2u, tvx_Message_GetFormat());
    EXPECT_EQ(TVX_MODEL_NONE, tvx_Message_GetModel());
    tvx_Message_Release();

    // A released model: its queued messages no longer name it.
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 0, 3, 0, "about model 0");
    tvxi_Message_ModelReleased(0);
    EXPECT_EQ(2u, tvx_Message_GetFormat());
    EXPECT_EQ(TVX_MODEL_NONE, tvx_Message_GetModel());
    tvx_Message_Release();
}

TEST(MessageQueue, GetTextTraceLines)
{
    tvxi_Session_Flags |= kFlagTrace;
    Send("first\nsecond\n");
    ReadLines();
    tvxi_Session_Flags &= ~kFlagTrace;
    std::FILE *f = std::fopen("kvl_trace.out", "r");
    ASSERT_NE(nullptr, f);
    std::string trace;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        trace.append(buf, n);
    std::fclose(f);
    EXPECT_NE(std::string::npos, trace.find("==> tvx_Message_GetText ("));
    EXPECT_NE(std::string::npos, trace.find("<== tvx_Message_GetText (2, 0x"));
    EXPECT_NE(std::string::npos,
              trace.find("    MessageText[0]: 'first'\n    MessageText[1]: 'second'\n"));
}

// Every Fatal message goes to kvl_trace.out: a FIFO without a reader at that name is
// refused at once, and the message is still queued.
TEST(MessageQueue, AFatalMessageNeverWaitsOnAFifoTraceFile)
{
    ASSERT_EQ(0, mkfifo("kvl_trace.out", 0600));
    alarm(30);
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE, "fatal");
    alarm(0);
    EXPECT_EQ(TVX_SEVERITY_FATAL, tvx_Message_GetSeverity());
    tvx_Message_Release();
}
