// The cost of the session library on the evaluation loop.  One cycle is what a host does
// per time step: set two inputs, evaluate, look whether messages are waiting, ask which
// events there are and read the output events.  BM_Cycle_Direct makes the same calls
// straight into the test model's entries (the host keeps the counts and the output arrays
// itself, and looks at a message flag of its own); BM_Cycle_Library makes them through
// libtavre.so, bound by name, with every diagnostic off; BM_Cycle_LibraryDebug with the
// session command `debug` on.  BM_Cycle_Layer makes the library cycle's calls through a
// table of functions of this program that do no more than they must: what any layer
// between host and model costs here, the floor for the library.  The model is the
// configurable test model, whose entries log every call, as a real model does work of its
// own.  The program ends with the ratios of the library cycles to the direct one and of
// the library to the layer.
//
// Each cycle is one call of a function of its own (OneCycle_Direct, OneCycle_Layer,
// OneCycle_Library, OneCycle_LibraryDebug), so that scripts/bench-instructions.sh can count
// its instructions.
//
// Runs in a fresh temporary directory, where it lays out the library tree.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fresh_dir.h"
#include "ratio.h"
#include "tavre_host.h"
#include "testmodel_tree.h"

namespace {

using tavre_test::Host;

// The model entries of the cycle, as the template entry handed them out.
struct DirectEntries {
    tvk_Model_SetPortValues_fn SetPortValues = nullptr;
    tvk_Model_Evaluate_fn Evaluate = nullptr;
};

struct Setup {
    std::unique_ptr<tavre_test::LibraryTree> Tree;
    std::unique_ptr<tavre_test::TestModel> Model;
    std::unique_ptr<Host> Library;
    uint32_t Id = TVX_MODEL_NONE;
    void *ModelData = nullptr;
    DirectEntries Direct;
    // The model's output arrays, as the library hands them out.
    const uint32_t *Ports = nullptr, *Values = nullptr, *DelaysHigh = nullptr, *DelaysLow = nullptr,
                   *DelayTypes = nullptr;
    uint32_t Time = 0;
    std::string Error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_eval_bench_")) {
            Error = "no temporary directory";
            return;
        }
        Tree = std::make_unique<tavre_test::LibraryTree>();
        Model = std::make_unique<tavre_test::TestModel>(tavre_test::AddTestModel(*Tree));
        Tree->WriteRootKvl({tavre_test::KvlModLine("tmodel", "01000")});
        setenv("KVL_HOME", Tree->Root().c_str(), 1);
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        Library = std::make_unique<Host>();
        const tvx_EntryTable &h = Library->Table();
        h.tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "bench");
        h.tvx_Session_CreateModel("tmodel", &Id);
        h.tvx_Model_Initialize(Id);
        h.tvx_Model_SetSimTimeUnit(Id, -12);
        h.tvx_Model_DCEvaluate(Id, 0, 0);
        uint32_t count = 0;
        h.tvx_Model_GetOutputEvents(Id, &count, &Ports, &Values, &DelaysHigh, &DelaysLow, &DelayTypes);
        void *templateData = nullptr;
        h.tvx_Model_GetDataBlock(Id, &templateData, &ModelData);
        const tvxtm_TemplateControl &t = Model->Control().Template;
        for (uint32_t i = 0; i < TVK_ENTRY_COUNT; ++i) {
            if (std::strcmp(t.DefaultNames[i], "tvk_Model_SetPortValues") == 0)
                Direct.SetPortValues = reinterpret_cast<tvk_Model_SetPortValues_fn>(t.DefaultFuncs[i]);
            if (std::strcmp(t.DefaultNames[i], "tvk_Model_Evaluate") == 0)
                Direct.Evaluate = reinterpret_cast<tvk_Model_Evaluate_fn>(t.DefaultFuncs[i]);
        }
        // Begin's note is all the set-up may queue.
        bool failed = !ModelData || !Ports || !Direct.SetPortValues || !Direct.Evaluate;
        for (const tavre_test::DrainedMessage &m : Library->Drain())
            failed = failed || m.Severity < TVX_SEVERITY_NOTE;
        if (failed)
            Error = "the test model could not be set up";
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

// Port A toggles under B = 1: both outputs change at every step.
const uint32_t kPorts[2] = {0, 1};
const uint32_t kValues[2][2] = {{0, 1}, {1, 1}};

// A flag a host's own message service would raise; the direct host looks at it once per
// evaluation, as the library host asks for the session's message status.
volatile uint32_t DirectMessagePending = 0;

[[gnu::noipa]] uint32_t OneCycle_Direct(Setup &s, uint32_t &Pending)
{
    ++s.Time;
    s.Direct.SetPortValues(s.ModelData, 2, kPorts, kValues[s.Time & 1]);
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    s.Direct.Evaluate(s.ModelData, 0, s.Time, &outputs, &wakeups, &windows);
    Pending |= DirectMessagePending;
    const uint32_t flags =
        (outputs ? TVX_EVENT_OUTPUT : 0u) | (wakeups ? TVX_EVENT_WAKEUP : 0u) | (windows ? TVX_EVENT_WINDOW : 0u);
    if (!(flags & TVX_EVENT_OUTPUT))
        return 0;
    const uint32_t *ports = s.Ports, *values = s.Values;
    benchmark::DoNotOptimize(ports);
    benchmark::DoNotOptimize(values);
    return outputs;
}

void BM_Cycle_Direct(benchmark::State &State)
{
    Setup &s = TheSetup();
    if (!s.Error.empty())
        return State.SkipWithError(s.Error.c_str());
    uint32_t read = 0, pending = 0;
    for (auto _ : State)
        read += OneCycle_Direct(s, pending);
    if (pending)
        State.SkipWithError("the direct host saw messages");
    State.counters["events"] = benchmark::Counter(read, benchmark::Counter::kAvgIterations);
}

// The least any layer between a host and its model costs in this cycle: the calls of the
// library cycle made through a table of functions of this program that only forward to
// the model, keep the three counts and hand them out (no flag test, no id check).
struct LayerTable {
    int (*tvx_Model_SetPortValues)(uint32_t, uint32_t, const uint32_t *, const uint32_t *);
    int (*tvx_Model_Evaluate)(uint32_t, uint32_t, uint32_t);
    int (*tvx_Session_GetMessageStatus)();
    int (*tvx_Model_CheckEvents)(uint32_t, uint32_t *);
    int (*tvx_Model_GetOutputEvents)(uint32_t, uint32_t *, const uint32_t **, const uint32_t **, const uint32_t **,
                                     const uint32_t **, const uint32_t **);
};

Setup *LayerSetup = nullptr;
uint32_t LayerCounts[3];

[[gnu::noipa]] int Layer_SetPortValues(uint32_t, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    LayerSetup->Direct.SetPortValues(LayerSetup->ModelData, Count, Ports, Values);
    return 0;
}

[[gnu::noipa]] int Layer_Evaluate(uint32_t, uint32_t High, uint32_t Low)
{
    LayerCounts[0] = LayerCounts[1] = LayerCounts[2] = 0;
    LayerSetup->Direct.Evaluate(LayerSetup->ModelData, High, Low, &LayerCounts[0], &LayerCounts[1], &LayerCounts[2]);
    return 0;
}

[[gnu::noipa]] int Layer_GetMessageStatus() { return int(DirectMessagePending); }

[[gnu::noipa]] int Layer_CheckEvents(uint32_t, uint32_t *Flags)
{
    *Flags = (LayerCounts[0] ? TVX_EVENT_OUTPUT : 0u) | (LayerCounts[1] ? TVX_EVENT_WAKEUP : 0u) |
             (LayerCounts[2] ? TVX_EVENT_WINDOW : 0u);
    return 0;
}

[[gnu::noipa]] int Layer_GetOutputEvents(uint32_t, uint32_t *Count, const uint32_t **Ports, const uint32_t **Values,
                                         const uint32_t **High, const uint32_t **Low, const uint32_t **Types)
{
    *Count = LayerCounts[0];
    *Ports = LayerSetup->Ports;
    *Values = LayerSetup->Values;
    *High = LayerSetup->DelaysHigh;
    *Low = LayerSetup->DelaysLow;
    *Types = LayerSetup->DelayTypes;
    LayerCounts[0] = 0;
    return 0;
}

LayerTable TheLayer = {Layer_SetPortValues, Layer_Evaluate, Layer_GetMessageStatus, Layer_CheckEvents,
                       Layer_GetOutputEvents};

// One cycle through a table of entry points (the library's or the layer's); the number of
// output events read.
template <typename Table>
inline uint32_t TableCycle(Setup &s, const Table &h, uint32_t &Pending)
{
    ++s.Time;
    h.tvx_Model_SetPortValues(s.Id, 2, kPorts, kValues[s.Time & 1]);
    h.tvx_Model_Evaluate(s.Id, 0, s.Time);
    Pending |= h.tvx_Session_GetMessageStatus();
    uint32_t flags = 0;
    h.tvx_Model_CheckEvents(s.Id, &flags);
    if (!(flags & TVX_EVENT_OUTPUT))
        return 0;
    uint32_t count = 0;
    const uint32_t *ports, *values, *high, *low, *types;
    h.tvx_Model_GetOutputEvents(s.Id, &count, &ports, &values, &high, &low, &types);
    benchmark::DoNotOptimize(ports);
    return count;
}

[[gnu::noipa]] uint32_t OneCycle_Library(Setup &s, uint32_t &Pending)
{
    return TableCycle(s, s.Library->Table(), Pending);
}

[[gnu::noipa]] uint32_t OneCycle_LibraryDebug(Setup &s, uint32_t &Pending)
{
    return TableCycle(s, s.Library->Table(), Pending);
}

[[gnu::noipa]] uint32_t OneCycle_Layer(Setup &s, uint32_t &Pending) { return TableCycle(s, TheLayer, Pending); }

void BM_Cycle_Layer(benchmark::State &State)
{
    Setup &s = TheSetup();
    if (!s.Error.empty())
        return State.SkipWithError(s.Error.c_str());
    LayerSetup = &s;
    uint32_t read = 0, pending = 0;
    for (auto _ : State)
        read += OneCycle_Layer(s, pending);
    if (pending)
        State.SkipWithError("the layer saw messages");
    State.counters["events"] = benchmark::Counter(read, benchmark::Counter::kAvgIterations);
}

void LibraryCycles(benchmark::State &State, const char *Debug, uint32_t (*Cycle)(Setup &, uint32_t &))
{
    Setup &s = TheSetup();
    if (!s.Error.empty())
        return State.SkipWithError(s.Error.c_str());
    const tvx_EntryTable &h = s.Library->Table();
    h.tvx_Session_Command(Debug);
    uint32_t read = 0, pending = 0;
    for (auto _ : State)
        read += Cycle(s, pending);
    h.tvx_Session_Command("debug off");
    if (pending || h.tvx_Session_GetMessageStatus())
        State.SkipWithError("the cycle queued session messages");
    State.counters["events"] = benchmark::Counter(read, benchmark::Counter::kAvgIterations);
}

void BM_Cycle_Library(benchmark::State &State) { LibraryCycles(State, "debug off", OneCycle_Library); }
void BM_Cycle_LibraryDebug(benchmark::State &State) { LibraryCycles(State, "debug on", OneCycle_LibraryDebug); }

} // namespace

int main(int argc, char **argv)
{
    return tavre_bench::RatioMain(argc, argv,
                                  {{"BM_Cycle_Direct", BM_Cycle_Direct},
                                   {"BM_Cycle_Layer", BM_Cycle_Layer},
                                   {"BM_Cycle_Library", BM_Cycle_Library},
                                   {"BM_Cycle_LibraryDebug", BM_Cycle_LibraryDebug}},
                                  {{"BM_Cycle_Library", "BM_Cycle_Direct"},
                                   {"BM_Cycle_LibraryDebug", "BM_Cycle_Direct"},
                                   {"BM_Cycle_Layer", "BM_Cycle_Direct"},
                                   {"BM_Cycle_Library", "BM_Cycle_Layer"}});
}
