// The evaluation protocol and the model map queries as a host sees them through the
// shared library, on the configurable test model: the set-up and loop scenarios under
// `debug`, the unchecked fast path, the counters of `statistics` with their report, and
// the model's own tables.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "eval_host_fixture.h"

using eval_host_test::ModelHost;
using tavre_test::ReadFile;

namespace {

constexpr int kNoFlags = -1;

// One call of a scenario, the codes it queues and, for CheckEvents, the flags it gives.
struct Step {
    const char *Label;
    std::function<int()> Call;
    std::vector<uint32_t> Codes;
    int Flags = kNoFlags;
};

// An After hook of tvk_ModelMap_GetRowCount: the model answers *HookData for its Port
// table, as a model whose ports depend on an attribute would after a new value.
int AnswerPorts(void *HookData, tvxtm_Call *Call)
{
    if (std::strcmp(Call->Text, "Port") == 0)
        *reinterpret_cast<uint32_t *>(Call->Args[2]) = *static_cast<const uint32_t *>(HookData);
    return 0;
}

// What CheckEvents reported and how many output events were then read, as a host reads
// them after an evaluation.
struct Read {
    uint32_t Flags = 0, Outputs = 0;
};

Read ReadEvents(const tvx_EntryTable &h, uint32_t Id)
{
    Read read;
    h.tvx_Model_CheckEvents(Id, &read.Flags);
    const uint32_t *array = nullptr;
    if (read.Flags & TVX_EVENT_OUTPUT)
        h.tvx_Model_GetOutputEvents(Id, &read.Outputs, &array, &array, &array, &array, &array);
    return read;
}

// A Before hook of tvk_Model_Evaluate: creates Models models of "tmodel" once, so that the
// model table grows, and its records move, before the model writes its event counts.
struct Growth {
    const tvx_EntryTable *Host;
    uint32_t Models;
};

int CreateModels(void *HookData, tvxtm_Call *)
{
    auto *growth = static_cast<Growth *>(HookData);
    for (; growth->Models > 0; --growth->Models) {
        uint32_t id = TVX_MODEL_NONE;
        growth->Host->tvx_Session_CreateModel("tmodel", &id);
    }
    return 0;
}

} // namespace

TEST_F(ModelHost, TheProtocolScenariosOfAModelsLife)
{
    Begin();
    host->tvx_Model_Initialize(0);
    host->tvx_Session_Command("debug on");
    // Reported at the session's first DC evaluation: no model of that name was created.
    host->tvx_Session_Command("model_trace nosuch interface on");
    const tvx_EntryTable &h = host.Table();
    uint32_t flags = 0, count = 0;
    const uint32_t *ports = nullptr, *values = nullptr, *high = nullptr, *low = nullptr, *types = nullptr;
    const uint32_t badPort[] = {5}, one[] = {1}, both[] = {0, 1}, high1[] = {1, 1};
    auto check = [&] { return h.tvx_Model_CheckEvents(0, &flags); };
    auto outputs = [&] { return h.tvx_Model_GetOutputEvents(0, &count, &ports, &values, &high, &low, &types); };
    auto wakeups = [&] { return h.tvx_Model_GetWakeupEvents(0, &count, &high, &low); };
    auto evaluate = [&h](uint32_t Time) { return [&h, Time] { return h.tvx_Model_Evaluate(0, 0, Time); }; };
    const Step steps[] = {
        {"DC evaluation before a time unit", [&] { return h.tvx_Model_DCEvaluate(0, 0, 0); }, {18}},
        {"a time unit the model refuses", [&] { return h.tvx_Model_SetSimTimeUnit(0, -20); }, {}},
        {"still no time unit", [&] { return h.tvx_Model_DCEvaluate(0, 0, 0); }, {18}},
        {"a time unit", [&] { return h.tvx_Model_SetSimTimeUnit(0, -12); }, {}},
        {"first DC evaluation at 5", [&] { return h.tvx_Model_DCEvaluate(0, 0, 5); }, {19}},
        {"first DC evaluation at 0", [&] { return h.tvx_Model_DCEvaluate(0, 0, 0); }, {105}},
        {"Y and Z went from U to X", check, {}, TVX_EVENT_OUTPUT},
        {"read them", outputs, {}},
        {"a port the model does not have", [&] { return h.tvx_Model_SetPortValues(0, 1, badPort, one); }, {10}},
        {"A and B high", [&] { return h.tvx_Model_SetPortValues(0, 2, both, high1); }, {}},
        {"evaluate at 100", evaluate(100), {}},
        {"evaluate again without CheckEvents", evaluate(200), {20}},
        {"Y rose and Z fell", check, {}, TVX_EVENT_OUTPUT},
        {"read them", outputs, {}},
        {"no wake-ups to read", wakeups, {22}},
        {"time going back", evaluate(90), {49}},
        {"the same time again", evaluate(100), {50}},
        {"nothing changed", check, {}, 0},
        {"a later DC evaluation", [&] { return h.tvx_Model_DCEvaluate(0, 0, 300); }, {}},
        {"the DC evaluation's events", check, {}, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.Label);
        flags = 0xFF;
        step.Call();
        EXPECT_EQ(step.Codes, host.DrainCodes());
        if (step.Flags != kNoFlags) {
            EXPECT_EQ(static_cast<uint32_t>(step.Flags), flags);
        }
    }
    EXPECT_EQ(2u, Calls(TVK_ROW_tvk_Model_DCEvaluate));
    const std::vector<tvxtm_Call> evaluations = model.Calls(TVK_ROW_tvk_Model_Evaluate);
    ASSERT_EQ(2u, evaluations.size());
    EXPECT_EQ(100u, evaluations[1].Args[2]);
}

TEST_F(ModelHost, MessagesOfTheScenariosAsTheHostReadsThem)
{
    Begin();
    host->tvx_Model_Initialize(0);
    host->tvx_Session_Command("debug on");
    host->tvx_Model_DCEvaluate(0, 0, 0);
    host->tvx_Model_SetSimTimeUnit(0, -12);
    host->tvx_Model_DCEvaluate(0, 0, 5);
    const uint32_t ports[] = {0, 7}, values[] = {1, 1};
    host->tvx_Model_SetPortValues(0, 2, ports, values);
    auto messages = host.Drain();
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("TAVRE protocol:\nCall to tvx_Model_DCEvaluate must be preceded by a call\nto "
              "tvx_Model_SetSimTimeUnit.\n",
              messages[0].Text);
    EXPECT_EQ("TAVRE protocol:\nThe first call to tvx_Model_DCEvaluate must occur at time 0.\n", messages[1].Text);
    for (int i : {0, 1}) {
        EXPECT_EQ(TVX_SEVERITY_FATAL, messages[i].Severity);
        EXPECT_EQ(0u, messages[i].Model);
    }
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Model_SetPortValues: argument Port[1] = 7\n",
              messages[2].Text);
    EXPECT_EQ(0u, Calls(TVK_ROW_tvk_Model_SetPortValues));
}

TEST_F(ModelHost, TheFastPathReachesTheModelWithoutAnyCheck)
{
    Begin();
    Ready(0);
    uint32_t flags = 0;
    host->tvx_Model_CheckEvents(0, &flags);
    const uint32_t rowCounts = Calls(TVK_ROW_tvk_ModelMap_GetRowCount);
    // An event no model may define, time going back and a port the model lacks: with
    // everything off, nothing is checked, verified or counted.
    model->Model.ExtraOutput = {1, 9, 1, 1, 5, 1};
    const uint32_t badPort[] = {9}, value[] = {1};
    EXPECT_EQ(0, host->tvx_Model_SetPortValues(0, 1, badPort, value));
    EXPECT_EQ(0, host->tvx_Model_Evaluate(0, 0, 100));
    EXPECT_EQ(0, host->tvx_Model_Evaluate(0, 0, 50));
    EXPECT_EQ(0, host->tvx_Model_CheckEvents(0, &flags));
    EXPECT_EQ(TVX_EVENT_OUTPUT, flags);
    uint32_t count = 0;
    const uint32_t *ports = nullptr, *values = nullptr, *types = nullptr;
    EXPECT_EQ(0, host->tvx_Model_GetOutputEvents(0, &count, &ports, &values, nullptr, nullptr, &types));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(9u, ports[0]);
    EXPECT_EQ(1u, types[0]);
    EXPECT_EQ(2u, Calls(TVK_ROW_tvk_Model_Evaluate));
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_SetPortValues));
    EXPECT_EQ(rowCounts, Calls(TVK_ROW_tvk_ModelMap_GetRowCount));

    // With statistics on the same evaluation is verified, and its events are dropped.
    host->tvx_Session_Command("statistics on");
    host->tvx_Model_Evaluate(0, 0, 200);
    host->tvx_Model_CheckEvents(0, &flags);
    EXPECT_EQ(0u, flags);
    auto messages = host.Drain();
    ASSERT_EQ(3u, messages.size());
    const std::string bad = "Ostrel protocol:\nBad argument found in Ostrel function txvr_Event_DefineOutput: argument ";
    EXPECT_EQ(bad + "OutputEventPort[0] = 9 (0x9).\n", messages[0].Text);
    EXPECT_EQ(bad + "OutputEventDelayHigh[0] = 1 (0x1).\n", messages[1].Text);
    EXPECT_EQ(bad + "OutputEventType[0] = 1 (0x1).\n", messages[2].Text);
}

// With everything off the loop serves a model's calls without a check; what makes them need
// one again (the model's release, `debug`, the end of its session) holds for the very next
// call, which is refused.
TEST_F(ModelHost, AServedModelIsCheckedAgainOnceReleasedOrWatched)
{
    const tvx_EntryTable &h = host.Table();
    const uint32_t port9[] = {9}, one[] = {1};
    uint32_t count = 0;
    const uint32_t *array = nullptr;
    struct Case {
        const char *Label;
        std::function<void()> Then;
        std::function<int()> Call;
        std::vector<uint32_t> Codes;
    };
    const std::vector<Case> cases = {
        {"released, evaluated", [&] { h.tvx_Model_Release(0); }, [&] { return h.tvx_Model_Evaluate(0, 0, 20); },
         {10}},
        {"released, inputs set", [&] { h.tvx_Model_Release(0); },
         [&] { return h.tvx_Model_SetPortValues(0, 1, one, one); }, {10}},
        {"released, events read", [&] { h.tvx_Model_Release(0); },
         [&] { return h.tvx_Model_GetOutputEvents(0, &count, &array, &array, &array, &array, &array); }, {10}},
        {"debug on, a port the model lacks", [&] { h.tvx_Session_Command("debug on"); },
         [&] { return h.tvx_Model_SetPortValues(0, 1, port9, one); }, {10}},
        {"a session without models",
         [&] {
             h.tvx_Session_End();
             h.tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host");
             host.DrainCodes();
         },
         [&] { return h.tvx_Model_CheckEvents(0, &count); }, {10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        Begin();
        Ready(0);
        ReadEvents(h, 0);
        h.tvx_Model_SetPortValues(0, 1, one, one);
        h.tvx_Model_Evaluate(0, 0, 10);
        ReadEvents(h, 0);
        ASSERT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
        const uint32_t evaluations = Calls(TVK_ROW_tvk_Model_Evaluate);
        const uint32_t inputs = Calls(TVK_ROW_tvk_Model_SetPortValues);
        c.Then();
        EXPECT_EQ(1, c.Call());
        EXPECT_EQ(c.Codes, host.DrainCodes());
        EXPECT_EQ(evaluations, Calls(TVK_ROW_tvk_Model_Evaluate));
        EXPECT_EQ(inputs, Calls(TVK_ROW_tvk_Model_SetPortValues));
        h.tvx_Session_Command("debug off");
        h.tvx_Session_End();
        host.DrainCodes();
    }
}

// Models of two libraries side by side, stepped in phase order as a simulator steps through
// a time (the inputs of all, then the evaluations of all, then the reads of all): every
// call reaches its own model's instance and its own library's entries, whichever model the
// call before it was for.  Between steps a model is released: its id is refused, and the
// model of the other library created under the same id is reached from its first call.
// First two models, then eight.
TEST_F(ModelHost, EveryModelOfAPhaseOrderStepIsReachedThroughItsOwnEntries)
{
    const tvx_EntryTable &h = host.Table();
    const tavre_test::TestModel model2 = tavre_test::AddTestModel(tree, tavre_test::kTestModel2);
    tree.WriteRootKvl({tavre_test::KvlModLine("tmodel", "01000"), tavre_test::KvlModLine("tmodel2", "01000")});
    const tavre_test::TestModel *const copies[] = {&model, &model2};
    const char *const names[] = {"tmodel", "tmodel2"};
    std::map<uint32_t, int> library; // model id -> index into copies, ids in rising order
    uint32_t time = 0;

    auto create = [&](int Copy) {
        uint32_t id = TVX_MODEL_NONE;
        h.tvx_Session_CreateModel(names[Copy], &id);
        EXPECT_NE(TVX_MODEL_NONE, id);
        Ready(id);
        ReadEvents(h, id);
        library[id] = Copy;
        return id;
    };
    // The logged calls of one entry of one library, as the ids their instances carry.
    auto keys = [&](int Copy, uint32_t Row) {
        std::vector<uint32_t> out;
        for (const tvxtm_Call &call : copies[Copy]->Calls(Row))
            out.push_back(call.Key);
        return out;
    };
    // Input A of model Id at the current step: the neighbours differ, and every model's
    // outputs change at every step (B = 1: Y = A, Z = not A).
    auto inputA = [&](uint32_t Id) { return (Id + time / 10) & 1u; };
    auto step = [&](const char *Label) {
        SCOPED_TRACE(Label);
        time += 10;
        for (const tavre_test::TestModel *copy : copies)
            copy->ClearLog();
        const uint32_t ports[] = {0, 1};
        for (const auto &[id, copy] : library) {
            const uint32_t values[] = {inputA(id), 1};
            h.tvx_Model_SetPortValues(id, 2, ports, values);
        }
        for (const auto &[id, copy] : library)
            h.tvx_Model_Evaluate(id, 0, time);
        for (const auto &[id, copy] : library) {
            SCOPED_TRACE("model " + std::to_string(id));
            uint32_t flags = 0, count = 0;
            const uint32_t *outPorts = nullptr, *values = nullptr, *array = nullptr;
            h.tvx_Model_CheckEvents(id, &flags);
            ASSERT_EQ(uint32_t{TVX_EVENT_OUTPUT}, flags & TVX_EVENT_OUTPUT);
            h.tvx_Model_GetOutputEvents(id, &count, &outPorts, &values, &array, &array, &array);
            ASSERT_EQ(2u, count);
            EXPECT_EQ((std::vector<uint32_t>{2, 3}), std::vector<uint32_t>(outPorts, outPorts + 2));
            EXPECT_EQ((std::vector<uint32_t>{inputA(id), 1 - inputA(id)}), std::vector<uint32_t>(values, values + 2));
        }
        EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
        for (int c = 0; c < 2; ++c) {
            std::vector<uint32_t> ids;
            for (const auto &[id, copy] : library)
                if (copy == c)
                    ids.push_back(id);
            EXPECT_EQ(ids, keys(c, TVK_ROW_tvk_Model_SetPortValues)) << names[c];
            EXPECT_EQ(ids, keys(c, TVK_ROW_tvk_Model_Evaluate)) << names[c];
        }
    };
    // Releases model Id: each loop call for its id is refused and reaches no model; then
    // a model of the other library takes the id again.
    auto replace = [&](uint32_t Id) {
        SCOPED_TRACE("model " + std::to_string(Id) + " replaced");
        const int other = 1 - library[Id];
        h.tvx_Model_Release(Id);
        library.erase(Id);
        host.DrainCodes();
        for (const tavre_test::TestModel *copy : copies)
            copy->ClearLog();
        const uint32_t ports[] = {0}, values[] = {1};
        uint32_t flags = 0, count = 0;
        const uint32_t *array = nullptr;
        h.tvx_Model_SetPortValues(Id, 1, ports, values);
        h.tvx_Model_Evaluate(Id, 0, time + 1);
        h.tvx_Model_CheckEvents(Id, &flags);
        h.tvx_Model_GetOutputEvents(Id, &count, &array, &array, &array, &array, &array);
        h.tvx_Model_GetWakeupEvents(Id, &count, &array, &array);
        h.tvx_Model_GetWindowEvents(Id, &count, &array, &array);
        EXPECT_EQ((std::vector<uint32_t>{10, 10, 10, 10, 10, 10}), host.DrainCodes());
        for (const tavre_test::TestModel *copy : copies)
            EXPECT_EQ(0u, copy->Control().LogCount);
        EXPECT_EQ(Id, create(other));
    };

    Begin(TVX_APP_LOGIC, 0);
    create(0);
    create(1);
    step("two models");
    replace(0);
    step("two models, the first replaced");
    step("two models again");
    for (int i = 0; i < 6; ++i)
        create(i % 2);
    ASSERT_EQ(8u, library.size());
    step("eight models");
    replace(5);
    step("eight models, one replaced");
    replace(0);
    replace(7);
    step("eight models, three replaced");
}

// The model writes its event counts where the library keeps them for the host, and that
// place stays put while the model creates models and the table grows under it.
TEST_F(ModelHost, EventsOfAnEvaluationThatGrowsTheModelTableReachTheHost)
{
    Begin();
    Ready(0);
    const tvx_EntryTable &h = host.Table();
    ReadEvents(h, 0);
    const uint32_t both[] = {0, 1};
    const uint32_t values[2][2] = {{1, 1}, {0, 1}};
    const char *const commands[] = {"debug off", "debug on"};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(commands[i]);
        h.tvx_Session_Command(commands[i]);
        Growth growth{&h, 150};
        model.Entry(TVK_ROW_tvk_Model_Evaluate).Before = CreateModels;
        model.Entry(TVK_ROW_tvk_Model_Evaluate).HookData = &growth;
        h.tvx_Model_SetPortValues(0, 2, both, values[i]);
        h.tvx_Model_Evaluate(0, 0, 10 * (i + 1));
        model.Entry(TVK_ROW_tvk_Model_Evaluate).Before = nullptr;
        EXPECT_EQ(0u, growth.Models);
        const Read read = ReadEvents(h, 0);
        EXPECT_EQ(TVX_EVENT_OUTPUT, read.Flags);
        EXPECT_EQ(2u, read.Outputs);
        EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    }
}

// The checks of `debug` ask the model for its port count once after each initialisation:
// a model cannot change its tables between two initialisations, and one that got a new
// attribute value must be initialised again before it is used.
TEST_F(ModelHost, TheCheckedPortCountIsAskedAgainAfterANewAttributeValue)
{
    Begin();
    host->tvx_Session_Command("debug on");
    Ready(0);
    const tvx_EntryTable &h = host.Table();
    ReadEvents(h, 0);
    ASSERT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    auto portCounts = [this] {
        uint32_t n = 0;
        for (const tvxtm_Call &call : model.Calls(TVK_ROW_tvk_ModelMap_GetRowCount))
            n += std::strcmp(call.Text, "Port") == 0;
        return n;
    };
    const uint32_t asked = portCounts();
    ASSERT_GT(asked, 0u) << "the DC evaluation's verification asks for the ports";

    // From now on the model has two ports; the count kept since the initialisation says
    // four, and the model is not asked again.
    uint32_t ports = 2;
    model.Entry(TVK_ROW_tvk_ModelMap_GetRowCount).After = AnswerPorts;
    model.Entry(TVK_ROW_tvk_ModelMap_GetRowCount).HookData = &ports;
    const uint32_t port3[] = {3}, one[] = {1};
    h.tvx_Model_SetPortValues(0, 1, port3, one);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_SetPortValues));
    h.tvx_Model_Evaluate(0, 0, 10);
    ReadEvents(h, 0);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    EXPECT_EQ(asked, portCounts());

    // A new attribute value sends the model back through initialisation, which asks again:
    // port 3 is refused now, and the model does not see it.
    h.tvx_Attribute_SetValue(0, 1, "TM-FAST");
    h.tvx_Model_Initialize(0);
    ASSERT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    h.tvx_Model_SetPortValues(0, 1, port3, one);
    auto messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Model_SetPortValues: argument Port[0] = 3\n",
              messages[0].Text);
    EXPECT_EQ(asked + 1, portCounts());
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_SetPortValues));
}

TEST_F(ModelHost, StatisticsAreReportedWhenTheModelIsReleased)
{
    Begin(TVX_APP_LOGIC, 2);
    host->tvx_Session_Command("statistics on");
    Ready(1);
    const uint32_t ports[] = {0, 1}, values[] = {1, 1};
    host->tvx_Model_SetPortValues(1, 2, ports, values);
    host->tvx_Model_Evaluate(1, 0, 10);
    uint32_t count = 0;
    const uint32_t *array = nullptr;
    host->tvx_Model_GetOutputEvents(1, &count, &array, &array, &array, &array, &array);
    EXPECT_EQ(2u, count);
    host->tvx_Model_GetWakeupEvents(1, &count, &array, &array);
    host->tvx_Model_Release(1);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    EXPECT_NE(std::string::npos, ReadFile("kvl_trace.out")
                                     .find("\n\nStatistics for tmodel (id = 0x1):\n\n"
                                           "    Input  events :  2\n"
                                           "    Output events :  2\n"
                                           "    Wakeup events :  0\n"
                                           "    Evaluations   :  2\n"))
        << ReadFile("kvl_trace.out");
}

TEST_F(ModelHost, TheModelMapIsTheModelsOwnTables)
{
    Begin();
    uint32_t count = 0;
    const char **tables = nullptr;
    host->tvx_ModelMap_GetTableNames(0, &count, &tables);
    ASSERT_EQ(15u, count);
    EXPECT_STREQ("Port", tables[0]);
    EXPECT_STREQ("Dispatch", tables[14]);

    const char *name = nullptr, *type = nullptr, *description = nullptr;
    host->tvx_ModelMap_GetFieldInfo(0, "port", 2, &name, &type, &description);
    EXPECT_STREQ("Direction", name);
    EXPECT_STREQ("TVX_Direction", type);
    EXPECT_STREQ("Port Direction", description);

    uint32_t row = 0, value = 0;
    host->tvx_ModelMap_NameGetRow(0, "PORT", "y", &row);
    EXPECT_EQ(2u, row);
    host->tvx_ModelMap_NameGetRow(0, "Port", "no such port", &row);
    EXPECT_EQ(TVX_ROW_NONE, row);
    host->tvx_ModelMap_GetUnsignedValue(0, "window", "arraysize", 2, &value);
    EXPECT_EQ(4u, value);
    const char *text = nullptr;
    host->tvx_ModelMap_GetStringValue(0, "ATTRIBUTE", "value", 3, &text);
    EXPECT_STREQ("NONE", text);

    const char *schemaTables[] = {"Port", "window", "Bus"}, *fields[] = {"Name", "Rank", "Name"},
               *types[] = {"TVX_String", "TVX_UnsignedInt", "TVX_Index"};
    uint32_t results[3] = {7, 7, 7};
    host->tvx_ModelMap_CheckSchema(0, 3, schemaTables, fields, types, results);
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 0}), std::vector<uint32_t>(results, results + 3));

    const char *joined = nullptr;
    host->tvx_ModelMap_JoinTable(0, "Pin", "Package", 0, &joined);
    ASSERT_NE(nullptr, joined);
    host->tvx_ModelMap_GetRowCount(0, joined, &count);
    EXPECT_EQ(5u, count);
    host->tvx_ModelMap_ReleaseTable(0, joined);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes()) << "a missing row is an answer, not a failure";
}

TEST_F(ModelHost, ModelMapQueriesRefuseBadModelsAndPassOnFailures)
{
    Begin();
    uint32_t value = 0;
    const char *text = "x";
    for (uint32_t id : {TVX_MODEL_NONE, 7u, TVX_MODEL_ALL}) {
        value = 0;
        host->tvx_ModelMap_GetUnsignedValue(id, "Port", "Num", 0, &value);
        EXPECT_EQ(TVX_ROW_NONE, value);
    }
    auto messages = host.Drain();
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(130u, messages[0].Code);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_ModelMap_GetUnsignedValue: argument Model = 0x7\n",
              messages[1].Text);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_ModelMap_GetUnsignedValue: argument Model = "
              "TVX_MODEL_ALL\n",
              messages[2].Text);

    // A failing entry gives the failure result; the model reports its failures itself.
    model.Entry(TVK_ROW_tvk_ModelMap_GetStringValue).FailOnCall = TVXTM_ALWAYS;
    host->tvx_ModelMap_GetStringValue(0, "Port", "Name", 0, &text);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}
