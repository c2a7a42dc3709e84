// The public call frame: the protocol checks and their messages, the empty outputs of a
// refused call, the trace lines of a refused call, the TVX_MODEL_ALL pattern and the
// fast path of the evaluation loop.

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Fault.h"
#include "Frame.h"
#include "spine_fixture.h"

using namespace spine_test;

namespace {

// Models of the refusal table: 0 created, 1 initialised, 2 released, 3 evaluated.
constexpr uint32_t kCreated = 0, kInitialised = 1, kReleased = 2, kEvaluated = 3;

struct Situation {
    uint32_t State;
    uint32_t Type;
    uint32_t BeginCount;
    uint32_t Saving, Restoring;
    uint32_t Flags;
};

constexpr Situation kNoSession{kSessionNone, TVX_APP_LOGIC, 0, 0, 0, 0};
constexpr Situation kBegun{kSessionBegun, TVX_APP_LOGIC, 1, 0, 0, 0};
constexpr Situation kReady{kSessionInitialized, TVX_APP_LOGIC, 1, 0, 0, 0};
constexpr Situation kReadyDebug{kSessionInitialized, TVX_APP_LOGIC, 1, 0, 0, kFlagDebug};
constexpr Situation kSaving{kSessionInitialized, TVX_APP_LOGIC, 1, 1, 0, 0};
constexpr Situation kRestoring{kSessionInitialized, TVX_APP_LOGIC, 1, 0, 1, 0};
constexpr Situation kGeneralDebug{kSessionInitialized, TVX_APP_GENERAL, 1, 0, 0, kFlagDebug};
constexpr Situation kMulti{kSessionInitialized, TVX_APP_LOGIC, 2, 0, 0, 0};
// A session record left behind with no Begin counted: a new Begin is refused.
constexpr Situation kLeftOver{kSessionBegun, TVX_APP_LOGIC, 0, 0, 0, 0};

void Enter(const Situation &S)
{
    tvxi_Session.State = S.State;
    tvxi_Session.ApplicationType = S.Type;
    tvxi_Session.BeginCount = S.BeginCount;
    tvxi_Session.Saving = S.Saving;
    tvxi_Session.Restoring = S.Restoring;
    tvxi_Session_Flags = S.Flags;
}

std::string Protocol(const std::string &Text) { return "TAVRE protocol:\n" + Text; }

struct Refusal {
    const char *Label;
    Situation Where;
    std::function<int()> Call;
    uint32_t Severity;
    uint32_t Code;
    uint32_t Model; // the model the message names
    std::string Text;
};

uint32_t Out;
const char *Text;

} // namespace

TEST(CallFrame, RefusedCallsQueueTheirProtocolMessage)
{
    FakeModels models(4);
    models[kCreated].ProtocolState = kModelCreated;
    models[kInitialised].ProtocolState = kModelInitialized;
    models.Release(kReleased);

    const Refusal cases[] = {
        {"setter without a session", kNoSession, [] { return tvx_Session_SetProductRoot("/lib"); }, TVX_SEVERITY_FATAL,
         5, TVX_MODEL_NONE,
         Protocol("Call to tvx_Session_SetProductRoot must be preceded by a call to tvx_Session_Begin.\n")},
        {"setter after the first creation", kReady, [] { return tvx_Session_SetSearchPath("/m"); }, TVX_SEVERITY_FATAL,
         6, TVX_MODEL_NONE,
         Protocol("Call to tvx_Session_SetSearchPath is not allowed after a call to tvx_Session_CreateModel.\n")},
        {"Begin over a session", kLeftOver, [] { return tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host"); },
         TVX_SEVERITY_FATAL, 13, TVX_MODEL_NONE,
         Protocol("Current session must be ended before calling tvx_Session_Begin.\n")},
        {"query before any creation", kBegun, [] { return tvx_Model_GetPortCount(0, &Out); }, TVX_SEVERITY_FATAL, 17,
         TVX_MODEL_NONE, Protocol("Call to tvx_Model_GetPortCount must be preceded by a call to tvx_Session_CreateModel.\n")},
        {"query during a save", kSaving, [] { return tvx_Port_GetName(kEvaluated, 0, &Text); }, TVX_SEVERITY_FATAL, 37,
         TVX_MODEL_NONE, Protocol("Call to tvx_Port_GetName is not allowed during a save operation.\n")},
        {"query during a restore", kRestoring, [] { return tvx_Model_GetWindowCount(kEvaluated, &Out); },
         TVX_SEVERITY_FATAL, 38, TVX_MODEL_NONE,
         Protocol("Call to tvx_Model_GetWindowCount is not allowed during a restore operation.\n")},
        {"general session evaluating under debug", kGeneralDebug, [] { return tvx_Model_Evaluate(kEvaluated, 0, 5); },
         TVX_SEVERITY_FATAL, 39, TVX_MODEL_NONE,
         Protocol("Call to tvx_Model_Evaluate is not allowed by application type TVX_APP_GENERAL.\n")},
        {"all models where one is required", kReady, [] { return tvx_Model_GetPort(TVX_MODEL_ALL, "CLK", &Out); },
         TVX_SEVERITY_FATAL, 10, TVX_MODEL_NONE,
         Protocol("Bad argument to TAVRE function tvx_Model_GetPort: argument Model = TVX_MODEL_ALL\n")},
        {"released id", kReady, [] { return tvx_Attribute_GetName(kReleased, 0, &Text); }, TVX_SEVERITY_FATAL, 10,
         TVX_MODEL_NONE, Protocol("Bad argument to TAVRE function tvx_Attribute_GetName: argument Model = 0x2\n")},
        {"id beyond the table", kReady, [] { return tvx_Model_Report(0x40); }, TVX_SEVERITY_FATAL, 10,
         TVX_MODEL_NONE, Protocol("Bad argument to TAVRE function tvx_Model_Report: argument Model = 0x40\n")},
        {"DC evaluation before initialisation", kReady, [] { return tvx_Model_DCEvaluate(kCreated, 0, 0); },
         TVX_SEVERITY_FATAL, 14, kCreated,
         Protocol("Call to tvx_Model_DCEvaluate must be preceded by a call to tvx_Model_Initialize.\n")},
        {"evaluation before the DC evaluation, debug on", kReadyDebug,
         [] { return tvx_Model_Evaluate(kInitialised, 0, 5); }, TVX_SEVERITY_FATAL, 15, kInitialised,
         Protocol("Call to tvx_Model_Evaluate must be preceded by a call to tvx_Model_DCEvaluate.\n")},
        {"time unit after the DC evaluation", kReady, [] { return tvx_Model_SetSimTimeUnit(kEvaluated, -12); },
         TVX_SEVERITY_FATAL, 16, kEvaluated,
         Protocol("Call to tvx_Model_SetSimTimeUnit is not allowed after a call to tvx_Model_DCEvaluate.\n")},
        {"all models in multi-session mode", kMulti, [] { return tvx_Model_Initialize(TVX_MODEL_ALL); },
         TVX_SEVERITY_FATAL, 137, TVX_MODEL_NONE,
         Protocol("Call to tvx_Model_Initialize with the TVX_MODEL_ALL parameter is not supported\n"
                  "in multi-session mode.\n")},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.Label);
        Enter(c.Where);
        EXPECT_EQ(1, c.Call());
        auto messages = Drain();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(c.Severity, messages[0].Severity);
        EXPECT_EQ(c.Code, messages[0].Code);
        EXPECT_EQ(c.Model, messages[0].Model);
        EXPECT_EQ(c.Model == TVX_MODEL_NONE ? 0u : 3u, messages[0].Format);
        EXPECT_EQ(c.Text, messages[0].Text);
    }
    EXPECT_TRUE(Calls().Evaluated.empty()) << "a refused call reached the model";
}

TEST(CallFrame, IdMinusTwoGivesMessage130OnEveryModelFunction)
{
    FakeModels models(1);
    Enter(kReadyDebug);
    const std::function<int()> calls[] = {
        [] { return tvx_Model_GetPort(TVX_MODEL_NONE, "CLK", &Out); },
        [] { return tvx_Window_GetValue(TVX_MODEL_NONE, 0, 0, nullptr); },
        [] { return tvx_Model_Command(TVX_MODEL_NONE, "debug on"); },
        [] { return tvx_Model_Release(TVX_MODEL_NONE); },
        [] { return tvx_ModelMap_ReleaseTable(TVX_MODEL_NONE, "Port"); },
    };
    for (const auto &call : calls) {
        EXPECT_EQ(1, call());
        auto messages = Drain();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(130u, messages[0].Code);
        EXPECT_EQ(0u, messages[0].Text.find("The EDA application called the TAVRE function tvx_"));
    }
}

TEST(CallFrame, MultiSessionModeSkipsTheSessionChecks)
{
    FakeModels models(1);
    Enter(Situation{kSessionBegun, TVX_APP_GENERAL, 2, 1, 0, kFlagDebug});
    tvx_Session_SetProductRoot("/lib");
    tvx_Model_Evaluate(0, 0, 1);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    EXPECT_EQ(std::vector<uint32_t>{0}, Calls().Evaluated);
}

TEST(CallFrame, RefusedCallsLeaveTheirOutputsEmpty)
{
    Enter(kBegun);
    uint32_t index = 7, count = 7, mode = 7, value = 7, flags = 7, id = 7;
    const char *name = "x";
    void *templateData = &index, *modelData = &index;
    const uint32_t *ports = &index, *delaysHigh = &index;
    tvx_Model_GetPort(0, "CLK", &index);
    tvx_Model_GetPortCount(0, &count);
    tvx_Window_GetName(0, 0, &name);
    tvx_Constraint_GetMode(0, TVX_MODEL_ALL, &mode);
    tvx_Port_GetInputValue(0, 0, &value);
    tvx_Model_GetDataBlock(0, &templateData, &modelData);
    tvx_Model_CheckEvents(0, &flags);
    tvx_Session_CreateModel("kt51", &id);
    EXPECT_EQ(TVX_ROW_NONE, index);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(1u, mode); // the checking mode defaults to on
    EXPECT_EQ(TVX_LOGIC_X, value);
    EXPECT_EQ(nullptr, templateData);
    EXPECT_EQ(nullptr, modelData);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(TVX_MODEL_NONE, id);
    tvxi_Session_Flags = kFlagDebug;
    count = 7;
    tvx_Model_GetOutputEvents(0, &count, &ports, nullptr, &delaysHigh, nullptr, nullptr);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, ports);
    EXPECT_EQ(nullptr, delaysHigh);
}

TEST(CallFrame, RefusedCallWithTraceOnWritesBothLines)
{
    Enter(kReady);
    tvxi_Session_Flags = kFlagTrace;
    uint32_t index = 0;
    EXPECT_EQ(1, tvx_Model_GetPort(TVX_MODEL_NONE, nullptr, &index));
    char enter[128];
    std::snprintf(enter, sizeof enter, "==> tvx_Model_GetPort (0xfffffffe, '<NULL>', %p)\n",
                  static_cast<void *>(&index));
    const std::string trace = ReadFile("kvl_trace.out");
    const size_t at = trace.find("==> tvx_Model_GetPort");
    ASSERT_NE(std::string::npos, at) << trace;
    EXPECT_EQ(0, trace.compare(at, std::strlen(enter), enter)) << trace;
    // The Fatal message's own record stands between the two lines.
    EXPECT_NE(std::string::npos, trace.find("<== tvx_Model_GetPort (XX, XX, 4294967294) 1\n", at)) << trace;
}

TEST(CallFrame, AllModelsRunsTheCallForEveryModelInIndexOrder)
{
    FakeModels models(4);
    models.Release(1);
    Enter(kReadyDebug);
    EXPECT_EQ(1, tvx_Model_Command(TVX_MODEL_ALL, "Reload now"));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_WARNING, messages[0].Severity);
    EXPECT_EQ(137u, messages[0].Code);
    const std::vector<std::vector<std::string>> each(3, {"Reload", "now"});
    EXPECT_EQ(each, Calls().Commands);

    // A model released by the call for an earlier one is skipped, one created meanwhile
    // is reached: the loop reads the table afresh at every step.
    Calls().Commands.clear();
    tvxi_Session_Flags = 0;
    std::vector<uint32_t> seen;
    tvxi_Model_ForEachInUse([&](uint32_t id) {
        seen.push_back(id);
        if (id == 0) {
            models.Release(2);
            models[1].Id = 1;
        }
    });
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3}), seen);
}

TEST(EvaluationLoop, FastPathReachesTheModelUncheckedButNeverABadId)
{
    FakeModels models(2, kModelInitialized);
    Enter(kReady);
    // Never DC-evaluated: with everything off the call goes straight to the model.
    EXPECT_EQ(0, tvx_Model_Evaluate(1, 0, 9));
    EXPECT_EQ(std::vector<uint32_t>{1}, Calls().Evaluated);
    uint32_t flags = 0;
    tvx_Model_CheckEvents(1, &flags);
    EXPECT_EQ(TVX_EVENT_OUTPUT, flags);

    // Bad ids fall to the checked path and are reported, whatever the flags.
    EXPECT_EQ(1, tvx_Model_Evaluate(TVX_MODEL_NONE, 0, 9));
    EXPECT_EQ(1, tvx_Model_SetPortValues(2, 0, nullptr, nullptr));
    models.Release(0);
    EXPECT_EQ(1, tvx_Model_GetWakeupEvents(0, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, tvx_Model_CheckEvents(TVX_MODEL_ALL, &flags));
    EXPECT_EQ((std::vector<uint32_t>{130, 10, 10, 10}), DrainCodes());
    EXPECT_EQ(std::vector<uint32_t>{1}, Calls().Evaluated);

    // With debug on the same call is checked and refused.
    tvxi_Session_Flags = kFlagDebug;
    EXPECT_EQ(1, tvx_Model_Evaluate(1, 0, 10));
    EXPECT_EQ(std::vector<uint32_t>{15}, DrainCodes());
    EXPECT_EQ(std::vector<uint32_t>{1}, Calls().Evaluated);
}

TEST(EvaluationLoop, EventReadsHandOutTheModelsArraysAndResetTheCount)
{
    FakeModels models(1);
    Enter(kReady);
    uint32_t port[2] = {3, 4}, value[2] = {1, 0}, low[2] = {10, 20}, type[2] = {0, 0};
    models[0].Loop->Outputs = {port, value, nullptr, low, type};
    models[0].Loop->Counts.Outputs = 2;
    for (uint32_t flags : {0u, static_cast<uint32_t>(kFlagTrace)}) {
        tvxi_Session_Flags = flags;
        models[0].Loop->Counts.Outputs = 2;
        uint32_t count = 0;
        const uint32_t *ports = nullptr, *values = nullptr, *high = &count, *lows = nullptr, *types = nullptr;
        EXPECT_EQ(0, tvx_Model_GetOutputEvents(0, &count, &ports, &values, &high, &lows, &types));
        EXPECT_EQ(2u, count);
        EXPECT_EQ(port, ports);
        EXPECT_EQ(value, values);
        EXPECT_EQ(nullptr, high);
        EXPECT_EQ(low, lows);
        EXPECT_EQ(type, types);
        EXPECT_EQ(0u, models[0].Loop->Counts.Outputs);
    }
    const std::string trace = ReadFile("kvl_trace.out");
    EXPECT_NE(std::string::npos, trace.find(", <not used>(nil), ")) << trace;
    EXPECT_NE(std::string::npos, trace.find("    Event 1: Port = 4, LogicValue = 0, Delay = 20, DelayType = 0\n"));
}

// Each list with events gives its flag (output 1, wake-up 2, window 4), on the fast path
// and on the checked one.
TEST(EvaluationLoop, CheckEventsGivesTheFlagOfEachListWithEvents)
{
    FakeModels models(1);
    Enter(kReady);
    for (uint32_t flags : {0u, static_cast<uint32_t>(kFlagTrace)}) {
        tvxi_Session_Flags = flags;
        for (uint32_t lists = 0; lists < 8; ++lists) {
            models[0].Loop->Counts.Outputs = lists & 1 ? 3 : 0;
            models[0].Loop->Counts.Wakeups = lists & 2 ? 1 : 0;
            models[0].Loop->Counts.Windows = lists & 4 ? 70000 : 0;
            uint32_t got = 99;
            EXPECT_EQ(0, tvx_Model_CheckEvents(0, &got));
            EXPECT_EQ(lists, got) << "session flags " << flags;
        }
    }
    tvxi_Session_Flags = 0;
}

TEST(CallFrame, FaultQueriesCheckOnlyUnderDebugInternal)
{
    FakeModels models(3);
    models[2].IsFaultyCopy = 1;
    models[2].Parent = 0;
    Enter(kReady); // a logic session: the fault queries' own context refuses it
    EXPECT_EQ(1u, tvxi_Model_IsFault(2));
    EXPECT_EQ(0u, tvxi_Model_GetParent(2));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Model_GetParent(1));
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    tvxi_Session_Flags = kFlagDebugInternal;
    EXPECT_EQ(0u, tvxi_Model_IsFault(2));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Model_GetParent(7));
    EXPECT_EQ((std::vector<uint32_t>{39, 39}), DrainCodes());
}
