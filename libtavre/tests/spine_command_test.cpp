// The session command language: keywords and their flags, the refusals with their
// messages, KVL_COMMAND, model commands and the recorded model traces.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Command.h"
#include "spine_fixture.h"

using namespace spine_test;

namespace {

struct Expected {
    uint32_t Code;
    std::string Text;
};

std::vector<Expected> DrainExpected()
{
    std::vector<Expected> out;
    for (const Message &m : Drain())
        out.push_back({m.Code, m.Text});
    return out;
}

bool operator==(const Expected &A, const Expected &B) { return A.Code == B.Code && A.Text == B.Text; }

std::ostream &operator<<(std::ostream &Out, const Expected &E) { return Out << E.Code << " '" << E.Text << "'"; }

struct CommandCase {
    const char *Line;
    uint32_t FlagsBefore;
    uint32_t FlagsAfter;
    std::vector<Expected> Messages;
};

Expected BadWord(const std::string &Keyword, const std::string &Word)
{
    return {47, "Bad argument to TAVRE command '" + Keyword + "': " + Word + "\n"};
}

} // namespace

TEST(SessionCommands, KeywordsSwitchTheirFlagsOrReportWhyNot)
{
    const CommandCase cases[] = {
        {"trace on", 0, kFlagTrace, {}},
        {"  TRACE   On  ", 0, kFlagTrace, {}},
        {"trace OFF", kFlagTrace | kFlagDebug, kFlagDebug, {}},
        {"trace", 0, 0, {{46, "Expected exactly 1 argument(s) to command 'trace', not 0.\n"}}},
        {"Trace on now", 0, 0, {{46, "Expected exactly 1 argument(s) to command 'Trace', not 2.\n"}}},
        {"trace maybe", kFlagTrace, kFlagTrace, {BadWord("trace", "maybe")}},
        {"debug on", 0, kFlagDebug, {}},
        {"Debug_Internal on", 0, kFlagDebugInternal | kFlagHeapChecks, {}},
        // Decoded once per bit: a bad word is reported twice.
        {"debug_internal yes", 0, 0, {BadWord("debug_internal", "yes"), BadWord("debug_internal", "yes")}},
        {"model_debug on", 0, kFlagModelDebug, {}},
        {"statistics on", 0, kFlagStatistics, {}},
        {"trace_path on", 0, kFlagTracePath, {}},
        {"TracePath off", kFlagTracePath, 0, {}},
        {"trace_shared on", 0, kFlagTraceShared, {}},
        {"trace_private on", 0, kFlagTracePrivate, {}},
        {"profile on", 0, kFlagProfile, {}},
        {"profile_shared on", 0, kFlagProfileShared, {}},
        {"profile_private on", 0, kFlagProfilePrivate, {}},
        {"verbose on", 0, kFlagVerbose, {}},
        // Bit 0x80 records the command whatever its word.
        {"TraceTimeFile on", 0, kFlagTraceTimeFileGiven | kFlagTraceTimeFileOn, {}},
        {"tracetimefile off", kFlagTraceTimeFileOn, kFlagTraceTimeFileGiven, {}},
        {"TraceTimeFile later", 0, kFlagTraceTimeFileGiven, {BadWord("TraceTimeFile", "later")}},
        {"reportstatus", 0, 0,
         {{91, "The model Command: \"reportstatus\" cannot be invoked\nusing the KVL_COMMAND environment variable.\n"}}},
        {"DumpMemory mem.txt", 0, 0,
         {{91, "The model Command: \"DumpMemory\" cannot be invoked\nusing the KVL_COMMAND environment variable.\n"}}},
        {"Frobnicate x y", 0, 0, {{3, "Session command not recognized: Frobnicate\n"}}},
        // Control bytes of an echoed word show as '?'.
        {"trace \x1b[2J\x01\x7f", kFlagTrace, kFlagTrace, {BadWord("trace", "?[2J??")}},
        {"Frob\x1b[31m\x07", 0, 0, {{3, "Session command not recognized: Frob?[31m?\n"}}},
        {"display_heap", 0, 0,
         {{0, "Execute 'DEBUG_INTERNAL ON' before starting session and before executing 'DISPLAY_HEAP'\n"}}},
        {"generic 2 Session_Begin x", 0, 0, {}},
        {"generic Session_End Preserve", 0, 0,
         {{46, "Expected exactly 3 argument(s) to command 'generic', not 2.\n"}}},
        {" \t ", kFlagDebug, kFlagDebug, {}},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.Line);
        tvxi_Session_Flags = c.FlagsBefore;
        tvx_Session_Command(c.Line);
        EXPECT_EQ(c.FlagsAfter, tvxi_Session_Flags);
        EXPECT_EQ(c.Messages, DrainExpected());
    }
}

TEST(SessionCommands, LongLinesAndManyWords)
{
    const std::string limit(1023, 'x');
    tvx_Session_Command(limit.c_str());
    EXPECT_EQ(std::vector<uint32_t>{3}, DrainCodes());
    tvx_Session_Command((limit + "x").c_str());
    auto messages = DrainExpected();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ((Expected{55, "The TAVRE command string is too long and exceeds the\n"
                            "maximum size of the command buffer.\n"}),
              messages[0]);

    // Words beyond the hundredth are not stored but still counted.
    std::string line = "trace";
    for (int i = 0; i < 150; ++i)
        line += " on";
    tvx_Session_Command(line.c_str());
    EXPECT_EQ((std::vector<Expected>{{46, "Expected exactly 1 argument(s) to command 'trace', not 150.\n"}}),
              DrainExpected());
    EXPECT_EQ(0u, tvxi_Session_Flags);
}

TEST(SessionCommands, CommandListsOfKvlCommand)
{
    setenv("KVL_COMMAND", "  trace on ; debug on", 1);
    tvxi_Command_ReadEnvVar();
    EXPECT_EQ(kFlagTrace | kFlagDebug, tvxi_Session_Flags);

    // A bad word from the environment is echoed with its control bytes escaped.
    setenv("KVL_COMMAND", "debug \x1b[31mred\x01\x7f", 1);
    tvxi_Command_ReadEnvVar();
    EXPECT_EQ(std::vector<Expected>{BadWord("debug", "?[31mred??")}, DrainExpected());
    EXPECT_EQ(kFlagTrace | kFlagDebug, tvxi_Session_Flags);

    tvxi_Session_Flags = 0;
    tvxi_Command_Loop(";;statistics on;;;TracePath on;");
    EXPECT_EQ(kFlagStatistics | kFlagTracePath, tvxi_Session_Flags);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());

    // A list of 1024 characters or more runs nothing.
    tvxi_Session_Flags = 0;
    std::string list = "debug on;";
    list += std::string(1024 - list.size(), ' ');
    tvxi_Command_Loop(list.c_str());
    EXPECT_EQ(std::vector<uint32_t>{55}, DrainCodes());
    EXPECT_EQ(0u, tvxi_Session_Flags);
}

TEST(ModelCommands, UnknownKeywordsGoToTheModelAndSessionKeywordsAreRefused)
{
    FakeModels models(2);
    SetSession(kSessionInitialized);
    tvx_Model_Command(1, "  Load  prog.hex   fast ");
    tvx_Model_Command(1, "TraceEvents ON");
    tvx_Model_Command(1, "TraceEvents onn"); // a bad word becomes "off" after message 47
    tvx_Model_Command(1, "SetLogFile run.log");
    const std::vector<std::vector<std::string>> seen = {
        {"Load", "prog.hex", "fast"}, {"TraceEvents", "on"}, {"TraceEvents", "off"}, {"SetLogFile", "run.log"}};
    EXPECT_EQ(seen, Calls().Commands);
    EXPECT_EQ(std::vector<Expected>{BadWord("TraceEvents", "onn")}, DrainExpected());

    tvx_Model_Command(0, "Debug on");
    tvx_Model_Command(0, "model_trace kt51 all on");
    EXPECT_EQ((std::vector<Expected>{
                  {119, "The command \"Debug\" must be run as a session command, not a model command.\n"},
                  {119, "The command \"model_trace\" must be run as a session command, not a model command.\n"}}),
              DrainExpected());
    EXPECT_EQ(0u, tvxi_Session_Flags);
}

TEST(ModelCommands, RecordedModelTracesApplyToTemplatesAndUnusedOnesAreReported)
{
    for (const char *line : {"model_trace KT51 interface on", "model_trace all bootstrap on",
                             "model_trace ghost all on", "model_trace Ghost all off", "model_trace kt51 interface sometimes"})
        tvx_Session_Command(line);
    EXPECT_EQ(std::vector<Expected>{BadWord("model_trace", "sometimes")}, DrainExpected());

    uint32_t flags = 0;
    std::string text = "left over";
    tvxi_Command_ExecuteOnTemplate("kt51", &flags, &text);
    EXPECT_EQ(0x1u, flags); // interface on, bootstrap on, then interface off (the bad word)
    EXPECT_EQ("model_trace KT51 interface on;model_trace all bootstrap on;model_trace kt51 interface off;", text);

    // A template whose trace file could not be opened keeps its flags.
    flags = 0x4;
    tvxi_Command_ExecuteOnTemplate("other", &flags, &text);
    EXPECT_EQ(0x4u, flags);
    EXPECT_EQ("model_trace all bootstrap on;", text);

    tvxi_Command_VerifyAllUsed();
    EXPECT_EQ((std::vector<Expected>{
                  {105, "Session command exists for model ghost, but model is not used in simulation.\n"}}),
              DrainExpected());
    tvxi_Command_VerifyAllUsed();
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
}

TEST(SessionCommands, GenericPreserveKeepsTheSessionAtEnd)
{
    ASSERT_EQ(1, tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host"));
    tvx_Session_Command("generic 1 Session_End preserve"); // letter case counts here
    EXPECT_EQ(0u, tvxi_Session.PreserveAtEnd);
    tvx_Session_Command("generic 1 Session_End Preserve");
    EXPECT_EQ(1u, tvxi_Session.PreserveAtEnd);
    tvx_Session_End();
    EXPECT_NE(nullptr, tvxi_Session.ApplicationName) << "the session was released";
}

TEST(SessionCommands, GenericPreserveFromKvlCommandHoldsForTheNewSession)
{
    setenv("KVL_COMMAND", "generic 1 Session_End Preserve", 1);
    ASSERT_EQ(1, tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host"));
    EXPECT_EQ(1u, tvxi_Session.PreserveAtEnd);
}
