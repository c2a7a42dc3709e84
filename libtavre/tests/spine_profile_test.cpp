// The profile: counting, the stack of start times and the report kvl_prof.out.

#include <regex>
#include <unistd.h>
#include <string>

#include <gtest/gtest.h>

#include "Frame.h"
#include "Profile.h"
#include "spine_fixture.h"

using namespace spine_test;

namespace {

constexpr const char kReport[] = "kvl_prof.out";

// Opening the path follows links, so a link whose target does not exist counts as absent here.
bool Exists(const char *Path) { return std::ifstream(Path).good(); }

// The report's line for Name: "%Time", seconds, calls and name.
std::string ReportLine(const std::string &Report, const std::string &Name)
{
    // Group 2 is the line without its newlines. The three blanks before Name and the newline after
    // it make the whole name match, so a longer name that merely ends in Name is not taken. Name
    // goes into the pattern as it is, and a missing line gives "".
    std::smatch match;
    std::regex line("(^|\n)([^\n]*   " + Name + ")\n");
    return std::regex_search(Report, match, line) ? match[2].str() : "";
}

// Recurse(3) has three frames open at its deepest point, at depths 3, 2 and 1, each closed by its
// own exit.
void Recurse(int Depth)
{
    TVX_FRAME_ENTER("Recurse", "(%d)\n", Depth);
    if (Depth > 1)
        Recurse(Depth - 1);
    TVX_FRAME_EXIT("Recurse", "(XX) %u\n", tvxi_Message_Pending);
}

} // namespace

TEST(Profile, ReportLayoutAfterTheOutermostEnd)
{
    // Switched on before Begin, so that Begin is counted too. The report also has one call of
    // tvx_Session_Command, which is this one.
    tvx_Session_Command("profile on");
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    for (int i = 0; i < 3; ++i)
        tvx_Session_GetMessageStatus();
    Recurse(3);
    // With the session still open nothing may have been written; the report belongs to the End
    // below.
    EXPECT_FALSE(Exists(kReport));
    tvx_Session_End();
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    EXPECT_EQ(0u, tvxi_Session_Flags & kFlagsAllProfile) << "the report switches profiling off";

    const std::string report = ReadFile(kReport);
    // The totals add up from the rows: 3 + 1 + 1 + 3 = 8 calls of 4 functions, and tvx_Session_End
    // has no row. The rows stand in name order, not in order of first call, which would put
    // tvx_Session_Command first. Times vary from run to run, so only their shape is checked.
    const std::regex layout("## Profile Data:\n"
                            "## @\\(#\\) File Generated: \\w{3} \\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n\n"
                            "Number of Unique Function Calls: 4\n"
                            "Total Number of Function Calls:  8\n"
                            "Total Seconds:                   \\d+\\.\\d\\d\n"
                            "\n\n%Time:    Seconds:   #Calls:  Name:\n"
                            "[ 0-9]{3}\\.\\d    [ 0-9]{5}\\.\\d\\d         3   Recurse\n"
                            "[ 0-9]{3}\\.\\d    [ 0-9]{5}\\.\\d\\d         1   tvx_Session_Begin\n"
                            "[ 0-9]{3}\\.\\d    [ 0-9]{5}\\.\\d\\d         1   tvx_Session_Command\n"
                            "[ 0-9]{3}\\.\\d    [ 0-9]{5}\\.\\d\\d         3   tvx_Session_GetMessageStatus\n");
    EXPECT_TRUE(std::regex_match(report, layout)) << report;
}

TEST(Profile, LaterReportsIncludeEarlierSessions)
{
    for (int round = 0; round < 2; ++round) {
        // Needed in each round, because writing the report switches profiling off. The second
        // report must then show 2 calls of Begin, the first session's one included.
        tvx_Session_Command("profile on");
        tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host");
        tvx_Session_End();
    }
    EXPECT_NE("", ReportLine(ReadFile(kReport), "tvx_Session_Begin"));
    EXPECT_NE(std::string::npos, ReportLine(ReadFile(kReport), "tvx_Session_Begin").find("         2   "));
}

TEST(Profile, RecursionCountsEveryCallAndTimesTheOutermostOnly)
{
    tvxi_Profile_SetFlags(kFlagProfile);
    // Setting the state directly avoids a profiled Begin, which would take a share of the time and
    // spoil the 100 percent expected below.
    SetSession(kSessionBegun);
    Recurse(3);
    tvx_Session_End();
    const std::string line = ReportLine(ReadFile(kReport), "Recurse");
    // The only profiled function: all the time is its own, counted once.
    EXPECT_TRUE(std::regex_match(line, std::regex("100\\.0    [ 0-9]{5}\\.\\d\\d         3   Recurse")) ||
                std::regex_match(line, std::regex("  0\\.0        0\\.00         3   Recurse")))
        << line;
}

TEST(Profile, StackOverflowSwitchesProfilingOffOnce)
{
    tvxi_Profile_SetFlags(kFlagProfileShared);
    // The stack holds 1024 start times, so these entries all fit and the next one is the first
    // without room. None of them is left again, which keeps the stack full.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(1, tvxi_Profile_Enter("Deep"));
    EXPECT_EQ(0, tvxi_Profile_Enter("Deep")); // counted, not timed
    EXPECT_EQ(0u, tvxi_Session_Flags & kFlagsAllProfile);
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    EXPECT_EQ("Profile stack overflow; Profiling services disabled.\n", messages[0].Text);

    // Switched on again, the profile starts with an empty stack.
    tvxi_Profile_SetFlags(kFlagProfile);
    SetSession(kSessionBegun);
    tvx_Session_End();
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    // The count is 1024 + 1: the call that found no room is in it, and switching the profile on
    // again did not clear the counts.
    EXPECT_NE(std::string::npos, ReportLine(ReadFile(kReport), "Deep").find("      1025   Deep"));
}

TEST(Profile, EndingTheSessionInsideAProfiledCallWritesNoReport)
{
    FakeModels models(1);
    SetSession(kSessionInitialized);
    tvxi_Profile_SetFlags(kFlagProfile);
    // The hook ends the session while the surrounding tvx_Model_Evaluate still has its start time
    // on the stack. That is the unmatched block the message speaks of.
    Calls().DuringEvaluate = [](uint32_t) { tvx_Session_End(); };
    tvx_Model_Evaluate(0, 0, 1);
    EXPECT_FALSE(Exists(kReport));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Profile stack is not empty; unmatched profile blocks.\n"
              "Profiling disabled; output will not be produced.\n",
              messages[0].Text);
}

TEST(Profile, SwitchingProfileInsideACallKeepsTheStackBalanced)
{
    FakeModels models(1);
    SetSession(kSessionInitialized);
    tvx_Session_Command("profile on");
    // The model switches the profile off and on again while its evaluation is profiled.
    Calls().DuringEvaluate = [](uint32_t) {
        // The port count query runs while the profile is off and must leave no line in the report.
        // The evaluation around it was entered with the profile on and returns with it on again,
        // so its own start time still has to come off the stack.
        tvx_Session_Command("profile off");
        tvx_Model_GetPortCount(0, nullptr);
        tvx_Session_Command("profile on");
    };
    tvx_Model_Evaluate(0, 0, 1);
    // This evaluation returns with the profile off, the other way to lose a matching exit. The
    // command after it switches the profile on for a third, undisturbed evaluation, which makes 3
    // calls in the report.
    Calls().DuringEvaluate = [](uint32_t) { tvx_Session_Command("profile off"); };
    tvx_Model_Evaluate(0, 0, 2);
    tvx_Session_Command("profile on");
    Calls().DuringEvaluate = nullptr;
    tvx_Model_Evaluate(0, 0, 3);
    tvx_Session_End();
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    const std::string report = ReadFile(kReport);
    EXPECT_NE(std::string::npos, ReportLine(report, "tvx_Model_Evaluate").find("         3   ")) << report;
    EXPECT_EQ("", ReportLine(report, "tvx_Model_GetPortCount"));
}

TEST(Profile, AReportFileThatCannotBeWrittenDisablesProfiling)
{
    // The link's target does not exist. Had the report been written through the link, a file named
    // elsewhere would appear, which the last check rules out.
    ASSERT_EQ(0, symlink("elsewhere", kReport)); // never followed
    tvxi_Profile_SetFlags(kFlagProfile);
    SetSession(kSessionBegun);
    tvx_Session_End();
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Unable to open the profile output file.\nProfiling disabled; output will not be produced.\n",
              messages[0].Text);
    EXPECT_FALSE(Exists("elsewhere"));
}
