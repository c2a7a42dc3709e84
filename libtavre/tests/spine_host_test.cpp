// The spine as a host sees it through the shared library: KVL_COMMAND tracing the Begin
// call itself, heap checks switched on in the middle of a session, and bad model ids on
// the fast path of the evaluation loop.

#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tavre_host.h"

using tavre_test::Host;
using tavre_test::ReadFile;

TEST(SpineHost, KvlCommandTracesTheBeginCallItself)
{
    for (const char *name : {"KVL_HOME", "KVL_PATH", "KVL_CONFIG"})
        unsetenv(name);
    // The value keeps a leading blank and blanks around the semicolon: both commands must still
    // take effect, while the trace header repeats the text as given. It is set before Begin
    // because the entry line of Begin itself is expected in the trace.
    setenv("KVL_COMMAND", " trace on ; debug on", 1);
    Host host;
    EXPECT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    // debug is on as well: the general session's evaluation is checked and refused.
    EXPECT_EQ(1, host->tvx_Model_Evaluate(0, 0, 0));
    EXPECT_EQ(std::vector<uint32_t>{39}, host.DrainCodes());

    const std::string trace = ReadFile("kvl_trace.out");
    // KVL_COMMAND's value stands one column further right than the others, since its leading blank
    // is kept. match_continuous ties the pattern to the file's first character, so output ahead of
    // the header fails the test. The [^]* spans whatever the evaluation prints between its entry
    // and exit lines, newlines included.
    const std::regex start("\n## Trace Data:\n"
                           "## @\\(#\\) File Generated: \\w{3} \\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n"
                           "## Hardware Platform:   x86_linux\n"
                           "## KVL_HOME:            <Not Set>\n"
                           "## KVL_PATH:            <Not Set>\n"
                           "## KVL_CONFIG:          <Not Set>\n"
                           "## KVL_COMMAND:          trace on ; debug on\n"
                           "\n"
                           "==> tvx_Session_Begin \\('v1.2', 0x8, 'host'\\)\n"
                           "<== tvx_Session_Begin \\(XX, XX, XX\\) 0\n"
                           "==> tvx_Model_Evaluate \\(0, 0, 0\\)\n"
                           "[^]*"
                           "<== tvx_Model_Evaluate \\(XX, XX, XX\\) 1\n");
    EXPECT_TRUE(std::regex_search(trace, start, std::regex_constants::match_continuous)) << trace;
}

TEST(SpineHost, HeapChecksSwitchedOnMidSessionAcceptOlderBlocks)
{
    Host host;
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host")); // allocates the name
    // The order matters: Begin has already allocated a block without the checks, and End frees it
    // with the checks on.
    host->tvx_Session_Command("debug_internal on");
    host->tvx_Session_Command("display_heap");
    EXPECT_EQ(0, host->tvx_Session_End()); // frees the name allocated before the checks
    host->tvx_Session_Command("display_heap");
    host->tvx_Session_Command("debug_internal off");
    // An empty list shows that neither the older block nor its release was reported as a heap
    // error.
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    const std::string trace = ReadFile("kvl_trace.out");
    EXPECT_NE(std::string::npos, trace.find("\nCURRENT HEAP STATUS\nNo blocks on heap\n\n")) << trace;
}

TEST(SpineHost, BadIdsOnTheFastPathAreReportedNotUsed)
{
    Host host;
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    // The outputs start with values no refused call may leave behind: 9 for the numbers and a
    // non-null address for ports. Finding 0 and nullptr later proves that the calls wrote to them.
    uint32_t count = 9, flags = 9;
    const uint32_t *ports = &count;
    EXPECT_EQ(1, host->tvx_Model_Evaluate(TVX_MODEL_NONE, 0, 1));
    EXPECT_EQ(1, host->tvx_Model_SetPortValues(3, 0, nullptr, nullptr));
    EXPECT_EQ(1, host->tvx_Model_CheckEvents(0x7fffffff, &flags));
    EXPECT_EQ(1, host->tvx_Model_GetOutputEvents(TVX_MODEL_ALL, &count, &ports, nullptr, nullptr, nullptr,
                                                 nullptr));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, ports);
    auto messages = host.Drain();
    // One message for each of the four calls, in call order, so the index below is the call's
    // position.
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ(130u, messages[0].Code);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Model_SetPortValues: argument Model = 0x3\n",
              messages[1].Text);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Model_CheckEvents: argument Model = 0x7fffffff\n",
              messages[2].Text);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Model_GetOutputEvents: argument Model = "
              "TVX_MODEL_ALL\n",
              messages[3].Text);
}
