// The evaluation protocol on fake models: the set-up calls and the preconditions of the
// DC evaluation, the order checks of the loop under `debug`, the checks of stimulus, the
// verification of the events a model defines, the counters of `statistics`, and what
// reaches the model on the fast path.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Evaluate.h"
#include "eval_fixture.h"
#include "tvx.h"

using namespace eval_test;

namespace {

// The caller's Text brings its own closing newline, because some of the protocol messages end in a
// period and others, such as "argument Port[1] = 4", do not.
std::string Protocol(const std::string &Text) { return "TAVRE protocol:\n" + Text; }
// Service is the name the message gives for the event definition, not the host call that led to
// it. The period and newline are added here, so Argument is passed without them, as in
// "OutputEventPort[0] = 4 (0x4)".
std::string Ostrel(const std::string &Service, const std::string &Argument)
{
    return "Ostrel protocol:\nBad argument found in Ostrel function " + Service + ": argument " + Argument + ".\n";
}

// One call of a script and the codes it queues.
struct Step {
    std::function<int()> Call;
    // Compared as a whole list, in order. An empty list therefore states that the call must queue
    // nothing.
    std::vector<uint32_t> Codes;
};

// Results of the helpers below, kept at namespace scope so that the helpers take no arguments and
// fit into Step tables. Flags holds its last value until another CheckEvents writes it, so an
// expected 0 after a case that set bits also shows that the call stored its result.
uint32_t Flags;
uint32_t Count;
const uint32_t *Array;

// One valid pair, port 0 with value 1, so that a message queued after Set concerns the order of
// calls and not the stimulus.
const uint32_t kPort0[] = {0}, kValue1[] = {1};

int Set() { return tvx_Model_SetPortValues(0, 1, kPort0, kValue1); }
// Time is captured by value because the step runs long after Eval has returned. The high time word
// is fixed at 0.
std::function<int()> Eval(uint32_t Time)
{
    return [Time] { return tvx_Model_Evaluate(0, 0, Time); };
}
int Check() { return tvx_Model_CheckEvents(0, &Flags); }
// The five event arrays share one pointer and overwrite each other. That is enough here, since the
// scripts look at codes and counters and not at the events themselves.
int ReadOutputs() { return tvx_Model_GetOutputEvents(0, &Count, &Array, &Array, &Array, &Array, &Array); }
int ReadWakeups() { return tvx_Model_GetWakeupEvents(0, &Count, &Array, &Array); }

uint32_t Evaluations(const FakeLibrary &Library)
{
    // Counts the evaluations that reached the model. rfind with position 0 is a prefix test, so
    // "DCEvaluate 0 0" does not count as "Evaluate ".
    uint32_t n = 0;
    for (const std::string &call : Library.Log)
        n += call.rfind("Evaluate ", 0) == 0;
    return n;
}

} // namespace

// Takes a model from its created state through the set-up calls, then compares three things: the
// queued codes, the DC evaluations that reached the model, and the protocol state left behind.
TEST(EvaluationSetUp, DCEvaluationNeedsTheTimeUnitAndStartsAtTimeZero)
{
    struct Case {
        const char *Label;
        bool SetUnit, UnitRefused;
        std::vector<uint32_t> Times; // DC evaluations in order
        std::vector<uint32_t> Codes;
        std::vector<std::string> Reached;
    };
    // The rule on time 0 holds for the first DC evaluation: {5} is refused with 19, while {0, 5}
    // queues nothing and both calls reach the model.
    const Case cases[] = {
        {"no time unit", false, false, {0}, {18}, {}},
        {"time unit refused by the model", true, true, {0}, {18}, {}},
        {"first at time 5", true, false, {5}, {19}, {}},
        {"first at 0, then at 5", true, false, {0, 5}, {}, {"DCEvaluate 0 0", "DCEvaluate 0 5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        FakeLibrary models(1, kModelCreated);
        // The host does call tvx_Model_SetSimTimeUnit in this case, but the model returns 0. The
        // precondition must stay unmet, so the same code 18 is expected as when no unit was given.
        if (c.UnitRefused)
            models[0].Failing.insert(TVK_ROW_tvk_Model_SetSimTimeUnit);
        tvx_Model_Initialize(0);
        if (c.SetUnit)
            tvx_Model_SetSimTimeUnit(0, -12);
        models.ClearLog();
        for (uint32_t time : c.Times)
            tvx_Model_DCEvaluate(0, 0, time);
        auto messages = Drain();
        std::vector<uint32_t> codes;
        for (const Message &m : messages) {
            codes.push_back(m.Code);
            EXPECT_EQ(TVX_SEVERITY_FATAL, m.Severity);
            EXPECT_EQ(0u, m.Model);
        }
        EXPECT_EQ(c.Codes, codes);
        std::vector<std::string> reached;
        for (const std::string &call : models.Log)
            if (call.rfind("DCEvaluate", 0) == 0)
                reached.push_back(call);
        EXPECT_EQ(c.Reached, reached);
        // A refused DC evaluation must leave the model merely initialised; otherwise the loop
        // calls would take it for one that has been evaluated.
        EXPECT_EQ(c.Reached.empty() ? kModelInitialized : kModelEvaluated, models.Record(0).ProtocolState);
    }
}

// Starts from a record with leftovers of an earlier run, so that the zeros checked at the end can
// come only from the initialisation.
TEST(EvaluationSetUp, InitializeHandsTraceTimeFileStraightToTheModel)
{
    struct Case {
        uint32_t Flags;
        std::vector<std::string> Log;
    };
    // The "given" bit decides whether a command is sent at all and the "on" bit supplies its
    // argument. The log also fixes the order: the command must arrive before the model's own
    // Initialize.
    const Case cases[] = {
        {0, {"Initialize 0"}},
        {kFlagTraceTimeFileGiven | kFlagTraceTimeFileOn, {"Command 0 TraceTimeFile on", "Initialize 0"}},
        {kFlagTraceTimeFileGiven, {"Command 0 TraceTimeFile off", "Initialize 0"}},
    };
    for (const Case &c : cases) {
        FakeLibrary models(1, kModelEvaluated);
        ModelRecord &r = models.Record(0);
        r.RetrievalState = kRetrievalPending;
        r.PendingEvents = TVX_EVENT_OUTPUT;
        r.LastTimeLow = 100;
        r.InputsSet = r.Saved = 1;
        tvxi_Session_Flags = c.Flags;
        EXPECT_EQ(0, tvx_Model_Initialize(0));
        // The flags are global to the library, so they are put back before the checks.
        tvxi_Session_Flags = 0;
        EXPECT_EQ(c.Log, models.Log);
        EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
        EXPECT_EQ(kModelInitialized, r.ProtocolState);
        // Or-ing the fields gives 0 only if each of them is 0.
        EXPECT_EQ(0u, r.RetrievalState | r.PendingEvents | r.LastTimeLow | r.InputsSet | r.Saved);
    }
}

TEST(EvaluationSetUp, DCEvaluationReadsTheTimeWordsAndAlwaysVerifies)
{
    // With every flag off, a one-word model's high delay word is still checked at the DC
    // evaluation; a two-word model may use it.
    for (uint32_t words : {1u, 2u}) {
        FakeLibrary models(1, kModelInitialized);
        models[0].TimeWords = words;
        models[0].OutHigh = {1};
        // The test sets no time unit. With the preconditions cleared, the DC evaluation goes ahead
        // without the refusal 18.
        models.Record(0).Preconditions = 0;
        tvx_Model_DCEvaluate(0, 0, 0);
        EXPECT_EQ(words, models.Record(0).TimeWords);
        tvx_Model_CheckEvents(0, &Flags);
        if (words == 2) {
            EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
            EXPECT_EQ(TVX_EVENT_OUTPUT, Flags);
            continue;
        }
        auto messages = Drain();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(Ostrel("txvr_Event_DefineOutput", "OutputEventDelayHigh[0] = 1 (0x1)"), messages[0].Text);
        // The reported event is dropped, so CheckEvents presents nothing.
        EXPECT_EQ(0u, Flags);
    }

    // A model that cannot say takes one word; the finest unit is the model's, 0 on failure.
    FakeLibrary models(1, kModelInitialized);
    models.Record(0).Preconditions = 0;
    // Starts from a value other than the expected fallback, so that the 1 must have been stored by
    // the DC evaluation.
    models.Record(0).TimeWords = 2;
    models[0].Failing = {TVK_ROW_tvk_Model_GetTimeWordCount};
    tvx_Model_DCEvaluate(0, 0, 0);
    EXPECT_EQ(1u, models.Record(0).TimeWords);
    // 7 is neither of the two expected answers, which shows that the call writes its result.
    int32_t unit = 7;
    tvx_Model_GetMaxSimTimeUnit(0, &unit);
    EXPECT_EQ(-12, unit);
    // The assignment replaces the earlier failure. A failing entry writes nonsense into its
    // result, so the 0 below has to come from the library and not from the model.
    models[0].Failing = {TVK_ROW_tvk_Model_GetMaxSimTimeUnit};
    tvx_Model_GetMaxSimTimeUnit(0, &unit);
    EXPECT_EQ(0, unit);
}

// Runs each script on a fresh model that already counts as evaluated, so the loop can start
// without set-up calls.
TEST(EvaluationProtocol, DebugChecksTheOrderOfTheLoop)
{
    struct Case {
        const char *Label;
        bool Wakeups;
        std::vector<Step> Steps;
        // How many evaluations the model saw, which tells refusals from mere messages. Code 50 for
        // a repeated time still lets the call through, giving 2, whereas 49 and 20 stop it, giving
        // 1.
        uint32_t Evaluated;
    };
    const Case cases[] = {
        {"time going back", false, {{Eval(100), {}}, {Check, {}}, {ReadOutputs, {}}, {Eval(90), {49}}}, 1},
        {"the same time twice", false,
         {{Eval(100), {}}, {Check, {}}, {ReadOutputs, {}}, {Eval(100), {50}}, {Check, {}}, {ReadOutputs, {}}}, 2},
        {"time 0 twice", false, {{Eval(0), {}}, {Check, {}}, {ReadOutputs, {}}, {Eval(0), {}}}, 2},
        {"no CheckEvents between evaluations", false, {{Eval(100), {}}, {Eval(200), {20}}}, 1},
        {"wake-ups left unread", true,
         {{Eval(100), {}}, {Check, {}}, {ReadOutputs, {}}, {Eval(200), {20}}}, 1},
        {"outputs read twice", false, {{Eval(100), {}}, {Check, {}}, {ReadOutputs, {}}, {ReadOutputs, {21}}}, 1},
        {"wake-ups read when there are none", false, {{Eval(100), {}}, {Check, {}}, {ReadWakeups, {22}}}, 1},
        {"CheckEvents after stimulus", false, {{Set, {}}, {Check, {1}}}, 0},
        {"CheckEvents with nothing evaluated", false, {{Check, {1}}}, 0},
        {"CheckEvents twice", false, {{Eval(100), {}}, {Check, {}}, {Check, {1}}}, 1},
        // A refused evaluation does not count as the last one: its retry is no repetition.
        {"retry of a refused evaluation", false,
         {{Eval(100), {}}, {Eval(200), {20}}, {Check, {}}, {ReadOutputs, {}}, {Eval(200), {}}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        FakeLibrary models(1);
        if (c.Wakeups)
            models[0].WakeLow = {5};
        tvxi_Session_Flags = kFlagDebug;
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            c.Steps[i].Call();
            // Draining after every step ties a code to the call that queued it.
            EXPECT_EQ(c.Steps[i].Codes, DrainCodes()) << "step " << i;
        }
        EXPECT_EQ(c.Evaluated, Evaluations(models));
        tvxi_Session_Flags = 0;
    }
}

TEST(EvaluationProtocol, MessagesNameTheExpectedCallAndTheModel)
{
    FakeLibrary models(2);
    models[1].WakeLow = {5};
    tvxi_Session_Flags = kFlagDebug;
    tvx_Model_Evaluate(1, 0, 10);
    tvx_Model_CheckEvents(1, &Flags);
    EXPECT_EQ(TVX_EVENT_OUTPUT | TVX_EVENT_WAKEUP, Flags);
    // One call gives three messages: a warning for the count of 0, then one for each kind of event
    // still unread, outputs before wake-ups. The null arrays bring no message of their own.
    tvx_Model_SetPortValues(1, 0, nullptr, nullptr);
    tvx_Model_SetPortValues(0, 1, kPort0, kValue1);
    tvx_Model_CheckEvents(0, &Flags);
    EXPECT_EQ(0u, Flags);
    auto messages = Drain();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ(Protocol("Unnecessary call to tvx_Model_SetPortValues, ValueCount = 0.\n"), messages[0].Text);
    EXPECT_EQ(TVX_SEVERITY_WARNING, messages[0].Severity);
    EXPECT_EQ(Protocol("Expecting a call to tvx_Model_GetOutputEvents, not tvx_Model_SetPortValues.\n"),
              messages[1].Text);
    EXPECT_EQ(Protocol("Expecting a call to tvx_Model_GetWakeupEvents, not tvx_Model_SetPortValues.\n"),
              messages[2].Text);
    EXPECT_EQ(Protocol("Call to tvx_Model_CheckEvents must be preceded by a call to\n"
                       "tvx_Model_Evaluate or tvx_Model_DCEvaluate.\n"),
              messages[3].Text);
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[3].Severity);
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[i].Type);
        EXPECT_EQ(i == 3 ? 0u : 1u, messages[i].Model);
        EXPECT_EQ(3u, messages[i].Format);
    }
    // Each model is asked for its ports once; its later checks use the count kept since.
    EXPECT_EQ((std::vector<std::string>{"Evaluate 1 10", "GetRowCount 1 Port", "GetRowCount 0 Port",
                                        "SetPortValues 0 1"}),
              models.Log);
}

TEST(EvaluationProtocol, DebugRefusesBadStimulusWithoutCallingTheModel)
{
    // The first element of both arrays is valid, so the message has to name index 1. With four
    // ports, 4 is the first number out of range.
    const uint32_t ports[] = {0, 4}, values[] = {1, 9};
    struct Case {
        const char *Label;
        uint32_t Count;
        const uint32_t *Ports, *Values;
        std::string Argument; // of message 10; empty when the stimulus passes
    };
    // Serves both as ports and as values: 3 is the last of the four ports and also an accepted
    // logic value.
    const uint32_t good[] = {3, 3};
    const Case cases[] = {
        {"port beyond the port count", 2, ports, good, "Port[1] = 4"},
        {"value that is no logic value", 2, good, values, "LogicValue[1] = 9"},
        {"null port array", 1, nullptr, values, "Port = NULL"},
        {"null value array", 1, ports, nullptr, "LogicValue = NULL"},
        {"good pairs", 2, good, good, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        FakeLibrary models(1);
        tvxi_Session_Flags = kFlagDebug;
        tvx_Model_SetPortValues(0, c.Count, c.Ports, c.Values);
        tvxi_Session_Flags = 0;
        auto messages = Drain();
        const bool passes = c.Argument.empty();
        ASSERT_EQ(passes ? 0u : 1u, messages.size());
        // On success the call must be the last log entry, since the port count query may precede
        // it. The emptiness test guards back() when nothing reached the model.
        EXPECT_EQ(passes, !models.Log.empty() && models.Log.back() == "SetPortValues 0 2");
        if (passes)
            continue;
        EXPECT_EQ(Protocol("Bad argument to TAVRE function tvx_Model_SetPortValues: argument " + c.Argument + "\n"),
                  messages[0].Text);
        // Unlike the messages on call order, a bad argument message carries no model id.
        EXPECT_EQ(TVX_MODEL_NONE, messages[0].Model);
    }

    // Stimulus twice before an evaluation is inefficient, not wrong.
    FakeLibrary models(1);
    tvxi_Session_Flags = kFlagDebug;
    Set();
    Set();
    EXPECT_EQ(std::vector<uint32_t>{25}, DrainCodes());
    EXPECT_EQ(kRetrievalInputsSet, models.Record(0).RetrievalState);
}

TEST(EventVerification, BadEventsAreReportedAndDropped)
{
    struct Case {
        const char *Label;
        // Changes one aspect of the default instance, whose single output event (port 0, value 1,
        // delay 1) is well formed, so the texts arise from that change.
        std::function<void(FakeInstance &)> Define;
        std::vector<std::string> Texts;
    };
    const Case cases[] = {
        {"well-formed events", [](FakeInstance &I) {
             I.WakeLow = {3};
             I.WakeHigh = {0};
             I.WinIndex = {0, 1};
             // Window 0 is a scalar and window 1 an array of four, so index 3 is the last one
             // allowed.
             I.WinArray = {0, 3};
         },
         {}},
        {"port beyond the port count", [](FakeInstance &I) { I.OutPort = {4}; },
         {Ostrel("txvr_Event_DefineOutput", "OutputEventPort[0] = 4 (0x4)")}},
        {"value above 8", [](FakeInstance &I) { I.OutValue = {9}; },
         {Ostrel("txvr_Event_DefineOutput", "OutputEventValue[0] = 9 (0x9)")}},
        {"high delay word of a one-word model", [](FakeInstance &I) { I.OutHigh = {1}; },
         {Ostrel("txvr_Event_DefineOutput", "OutputEventDelayHigh[0] = 1 (0x1)")}},
        {"delay type", [](FakeInstance &I) { I.OutType = {1}; },
         {Ostrel("txvr_Event_DefineOutput", "OutputEventType[0] = 1 (0x1)")}},
        {"wake-up beyond 32 bits", [](FakeInstance &I) {
             I.WakeHigh = {0, 1};
             I.WakeLow = {1, 1};
         },
         {Ostrel("txvr_Event_DefineWakeup", "WakeupEventDelayHigh[1] = 1 (0x1)")}},
        {"window beyond the window count", [](FakeInstance &I) {
             I.WinIndex = {2};
             I.WinArray = {0};
         },
         {Ostrel("txvr_Event_DefineWindow", "WindowEvent[0] = 2 (0x2)")}},
        {"array index beyond the array", [](FakeInstance &I) {
             I.WinIndex = {1, 0};
             I.WinArray = {4, 9}; // a scalar window's index is not checked
         },
         {Ostrel("txvr_Event_DefineWindow", "WindowArrayEvent[0] = 4 (0x4)")}},
        {"events counted in arrays the model never registered", [](FakeInstance &I) {
             I.OutPort.clear();
             // The cleared port array is registered as null while the count still claims one
             // event. The other output arrays stay registered, so the port array alone is
             // reported, and once per array rather than once per event.
             I.OutputCount = 1;
             I.WindowCount = 2;
         },
         {Ostrel("txvr_Event_DefineOutput", "OutputEventPort = <Null Pointer>"),
          Ostrel("txvr_Event_DefineWindow", "Window = <Null Pointer>"),
          Ostrel("txvr_Event_DefineWindow", "ArrayIndex = <Null Pointer>")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        FakeLibrary models(1);
        c.Define(models[0]);
        // Statistics alone take the evaluation off the fast path without the debug protocol.
        tvxi_Session_Flags = kFlagStatistics;
        tvx_Model_Evaluate(0, 0, 10);
        tvx_Model_CheckEvents(0, &Flags);
        tvxi_Session_Flags = 0;
        std::vector<std::string> texts;
        for (const Message &m : Drain()) {
            texts.push_back(m.Text);
            EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
            EXPECT_EQ(TVX_MSGTYPE_OTHER, m.Type);
            EXPECT_EQ(3u, m.Format);
            EXPECT_EQ(0u, m.Model);
        }
        EXPECT_EQ(c.Texts, texts);
        // One bad event drops the events of every kind: in the wake-up case the output event is
        // still well formed, yet Flags must be 0.
        EXPECT_EQ(c.Texts.empty() ? TVX_EVENT_OUTPUT | TVX_EVENT_WAKEUP | TVX_EVENT_WINDOW : 0u, Flags);
    }
}

TEST(EvaluationLoop, FastPathForwardsWithoutChecks)
{
    FakeLibrary models(1, kModelInitialized);
    // The same delay type is reported as bad when events are verified, so its passing here shows
    // that verification was skipped.
    models[0].OutType = {1};
    // Never DC-evaluated, time going back, a bad event: nothing is checked or verified.
    tvx_Model_Evaluate(0, 0, 100);
    tvx_Model_Evaluate(0, 0, 50);
    tvx_Model_CheckEvents(0, &Flags);
    EXPECT_EQ(TVX_EVENT_OUTPUT, Flags);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    EXPECT_EQ((std::vector<std::string>{"Evaluate 0 100", "Evaluate 0 50"}), models.Log);
    EXPECT_EQ(0u, models.Record(0).Evaluations);
}

TEST(EvaluationLoop, AFailedEvaluationPresentsNoEvents)
{
    // The host skips reading the first step's events; the second evaluation fails.
    for (uint32_t flags : {0u, static_cast<uint32_t>(kFlagTrace)}) {
        FakeLibrary models(1);
        tvxi_Session_Flags = flags;
        tvx_Model_Evaluate(0, 0, 100);
        // A failing evaluation leaves its counts untouched, so the output event of time 100 would
        // be presented again at 200 if the library did not clear the earlier counts.
        models[0].Failing = {TVK_ROW_tvk_Model_Evaluate};
        tvx_Model_Evaluate(0, 0, 200);
        tvx_Model_CheckEvents(0, &Flags);
        tvxi_Session_Flags = 0;
        EXPECT_EQ(0u, Flags) << flags;
    }
}

TEST(Statistics, CountInputsEvaluationsAndEventsRead)
{
    FakeLibrary models(1, kModelInitialized);
    models.Record(0).Preconditions = 0;
    models[0].WakeLow = {5};
    models[0].WakeHigh = {0};
    tvxi_Session_Flags = kFlagStatistics;
    // Port 0 appears twice on purpose: the counter adds pairs, not distinct ports.
    const uint32_t ports[] = {0, 1, 0}, values[] = {1, 1, 0};
    tvx_Model_DCEvaluate(0, 0, 0);
    tvx_Model_SetPortValues(0, 3, ports, values);
    tvx_Model_Evaluate(0, 0, 10);
    ReadOutputs();
    ReadWakeups();
    tvx_Model_SetPortValues(0, 2, ports, values);
    tvx_Model_Evaluate(0, 0, 20);
    ReadOutputs();
    tvxi_Session_Flags = 0;
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    const ModelRecord &r = models.Record(0);
    // Inputs are 3 + 2 = 5, and evaluations are the DC evaluation plus two, 3. Events count when
    // read: two output reads of one event give 2, and the single wake-up read gives 1, although
    // the model defined a wake-up at each evaluation.
    EXPECT_EQ(5u, r.InputEvents);
    EXPECT_EQ(3u, r.Evaluations);
    EXPECT_EQ(2u, r.OutputEvents);
    EXPECT_EQ(1u, r.WakeupEvents);
}

TEST(EvaluationLoop, TraceShowsStimulusAndEventsOfTheCheckedPath)
{
    FakeLibrary models(1);
    models[0].WakeLow = {7};
    tvxi_Session_Flags = kFlagTrace;
    const uint32_t ports[] = {1, 2}, values[] = {0, 6};
    tvx_Model_SetPortValues(0, 2, ports, values);
    // Tracing does not bring the argument checks of debug, so null arrays with a count of 2 get
    // through. The trace must print the pointers without reading through them.
    tvx_Model_SetPortValues(0, 2, nullptr, nullptr);
    tvx_Model_Evaluate(0, 0, 10);
    ReadWakeups();
    tvxi_Session_Flags = 0;
    const std::string trace = ReadFile("kvl_trace.out");
    EXPECT_NE(std::string::npos, trace.find("    Port 1 = 0\n    Port 2 = 6\n<== tvx_Model_SetPortValues")) << trace;
    // The closing line follows the opening one directly, which proves that no "Port" lines were
    // printed for the null arrays.
    EXPECT_NE(std::string::npos, trace.find("==> tvx_Model_SetPortValues (0, 2, (nil), (nil))\n<== ")) << trace;
    EXPECT_NE(std::string::npos, trace.find("==> tvx_Model_Evaluate (0, 0, 10)\n<== tvx_Model_Evaluate (XX, XX, XX) 0\n"))
        << trace;
    EXPECT_NE(std::string::npos, trace.find(") 0\n    Delay[0] = 7\n")) << trace;
}
