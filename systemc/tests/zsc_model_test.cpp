/*
 * The SystemC model module over the session library and the test model "tmodel"
 * (Y = A and B, Z = not A, IO echoes its input): the order and times of its calls, its
 * wake-ups, its outputs, and its failures.
 */
#include "zsc_KuvaModel.h"
#include "zsc_TavreModel.h"

#include "zsc_TavreSession.h"
#include "zsc_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace sc_core;
using sc_dt::sc_logic;
using zsctest::AdaptorLibrary;

namespace {

// Runs the model module against the test model and compares the calls the model receives, the
// module's tick count, the signals driven and the text printed. A Gate supplies the ports and
// leaves their registration to the test, Wires supplies the signals, and ModelScript hooks the
// model's entries to log calls and ask for wake-ups. GateBench ties them together in the order the
// session needs. Signal writes become visible after a delta cycle, so the tests call sc_start with
// zero time between writing and evaluating, and again before reading outputs.
constexpr unsigned kTmodelPorts = 5;

/* A module over tmodel; which of its ports reach the model is the test's choice. */
class Gate : public ZSC_TavreModel {
public:
    sc_in<bool> clk{"clk"};
    sc_in<sc_logic> a{"a"}, b{"b"};
    sc_out<sc_logic> y{"y"}, z{"z"};
    sc_inout<sc_logic> io{"io"};

    Gate(sc_module_name name, const std::string &model = "tmodel", unsigned ports = kTmodelPorts)
        : ZSC_TavreModel(name, model, ports)
    {
    }

    void BindAll()
    {
        // Registers every port under the test model's own name for it. The constructor does not do
        // this, so a test can leave a port out or ask for one that does not exist.
        InitInPort("A", &a);
        InitInPort("B", &b);
        InitOutPort("Y", &y);
        InitOutPort("Z", &z);
        InitInOutPort("IO", &io);
    }
};

/* The signals a Gate's ports are bound to. */
struct Wires {
    // The prefix keeps signal names distinct when one simulation holds several sets, as the
    // wake-up test does with "gate0_", "gate1_" and so on.
    explicit Wires(const std::string &prefix = "")
        : clk((prefix + "clk").c_str()), a((prefix + "a").c_str()), b((prefix + "b").c_str()),
          y((prefix + "y").c_str()), z((prefix + "z").c_str()), io((prefix + "io").c_str())
    {
    }
    sc_signal<bool> clk;
    sc_signal<sc_logic> a, b, y, z, io;

    void Connect(Gate &gate)
    {
        gate.clk(clk);
        gate.a(a);
        gate.b(b);
        gate.y(y);
        gate.z(z);
        gate.io(io);
    }
};

/* What the model saw: "SetPortValues <port>=<value> ...", "DCEvaluate <time>" and
 * "Evaluate <time>" lines, and the wake-up delays the test has it ask for at each
 * evaluation (the first at most through ExtraWakeup, which may be 0 or take both words,
 * the second through WakeupDelay); past the end of the script it asks for `always`, when
 * not 0. */
struct ModelScript {
    std::vector<std::string> seen;
    // One entry per evaluation, the DC evaluation included. {30, 10} asks for delays of 30 and 10,
    // {0} for a delay of 0, and an empty entry falls back to `always`.
    std::vector<std::vector<uint64_t>> wakeups;
    uint32_t always = 0;
    tavre_test::TestModel *model = nullptr;
    size_t evaluations = 0;

    void Install(tavre_test::TestModel &m)
    {
        model = &m;
        for (uint32_t row : {TVK_ROW_tvk_Model_SetPortValues, TVK_ROW_tvk_Model_DCEvaluate, TVK_ROW_tvk_Model_Evaluate}) {
            m.Entry(row).Before = &ModelScript::Hook;
            // The model keeps this address, so the script must neither move nor go away while
            // modules are still being evaluated.
            m.Entry(row).HookData = this;
        }
    }

    static int Hook(void *data, tvxtm_Call *call)
    {
        auto &s = *static_cast<ModelScript *>(data);
        if (call->Row == TVK_ROW_tvk_Model_SetPortValues) {
            std::string line = "SetPortValues";
            // Args[1] counts the pairs, Args[2] holds the port ids and Args[3] the value codes, in
            // the order the module sent them.
            const auto *ports = reinterpret_cast<const uint32_t *>(call->Args[2]);
            const auto *values = reinterpret_cast<const uint32_t *>(call->Args[3]);
            for (uintptr_t i = 0; i < call->Args[1]; ++i)
                line += " " + std::to_string(ports[i]) + "=" + std::to_string(values[i]);
            s.seen.push_back(line);
            return 0;
        }
        // The time arrives as two 32-bit words, high word first; 1 and 5 make 4294967301.
        const uint64_t time = uint64_t(call->Args[1]) << 32 | call->Args[2];
        s.seen.push_back((call->Row == TVK_ROW_tvk_Model_DCEvaluate ? "DCEvaluate " : "Evaluate ") +
                         std::to_string(time));
        tvxtm_ModelControl &c = s.model->Control().Model;
        const std::vector<uint64_t> asked =
            s.evaluations < s.wakeups.size() ? s.wakeups[s.evaluations] : std::vector<uint64_t>{};
        // Advanced for the DC evaluation too, so the first entry of a script belongs to
        // "DCEvaluate 0" and the second to the evaluation after it.
        ++s.evaluations;
        const uint64_t first = asked.empty() ? 0 : asked[0];
        // Splits the first delay into its words: 0x100000005 becomes 1 and 5. An empty entry
        // switches this event off, so that a request from an earlier evaluation is not repeated.
        c.ExtraWakeup = tvxtm_WakeupEvent{asked.empty() ? 0u : 1u, uint32_t(first >> 32), uint32_t(first)};
        // The second delay has a single word. An entry with one delay sets this to 0, and `always`
        // takes over for an empty entry as well as past the end of the script.
        c.WakeupDelay = asked.size() > 1 ? uint32_t(asked[1]) : asked.empty() ? s.always : 0;
        return 0;
    }
};

/* A Gate over tmodel in a library tree, the signals it is bound to, and what the model
 * saw; KVL_COMMAND holds `commands` when the session begins. */
struct GateBench {
    explicit GateBench(const char *name = "gate", const std::string &model = "tmodel", unsigned ports = kTmodelPorts,
                       const char *commands = nullptr)
        : commandsSet((commands && setenv("KVL_COMMAND", commands, 1) == 0)), gate(name, model, ports)
    {
        // Installed before the first evaluation, so the log starts with the DC evaluation.
        script.Install(library.tmodel());
        gate.Initialize();
    }

    /* Binds the signals and ends the elaboration. */
    void Start()
    {
        wires.Connect(gate);
        // Ends the elaboration and runs the delta cycle in which values written beforehand reach
        // the signals.
        sc_start(SC_ZERO_TIME);
    }

    // Members are built in this order, and two steps depend on it: the library's constructor
    // unsets KVL_COMMAND, so commandsSet has to set it afterwards, and the gate comes last because
    // its constructor begins the session that reads the variable.
    AdaptorLibrary library;
    bool commandsSet;
    ModelScript script;
    Wires wires;
    Gate gate;
};

using Lines = std::vector<std::string>;

} // namespace

// Stands outside the unnamed namespace because googletest finds a PrintTo through the namespace of
// its argument's type. A failed comparison then shows {1, 6} as tick 4294967302.
void PrintTo(const ZSC_ATime &time, std::ostream *out) { *out << "tick " << (uint64_t(time.high) << 32 | time.low); }

namespace {

TEST(ModelModule, InputsGoFirstAndTheModelRunsOnTheModulesOwnTicks)
{
    GateBench bench;
    Gate &gate = bench.gate;
    Wires &wires = bench.wires;
    gate.BindAll();
    wires.a.write(sc_logic('1'));
    wires.b.write(sc_logic('1'));
    bench.Start();

    // The first call sends the inputs and evaluates at tick 0 as a DC evaluation. The second finds
    // no input changed, so it sends none and evaluates at tick 1.
    gate.Evaluate();
    gate.Evaluate();
    wires.b.write(sc_logic('0'));
    // Without this delta cycle the gate would still read the old value of b and send no change.
    sc_start(SC_ZERO_TIME);
    gate.Evaluate();
    // Lets the outputs written by the last evaluation reach their signals before they are read
    // below.
    sc_start(SC_ZERO_TIME);

    /* Ports A 0, B 1, IO 4; the bidirectional port's first value 'X' (2) is sent too. */
    EXPECT_EQ(bench.script.seen, (Lines{"SetPortValues 0=1 1=1 4=2", "DCEvaluate 0", "Evaluate 1", "SetPortValues 1=0",
                                  "Evaluate 2"}));
    EXPECT_EQ(wires.y.read(), sc_logic('0')) << "Y = A and B after B fell";
    EXPECT_EQ(wires.z.read(), sc_logic('0')) << "Z = not A";
    // Three activations without wake-ups used the ticks 0, 1 and 2, so the next one is 3. No
    // simulated time has passed; the count is the module's own.
    EXPECT_EQ(gate.CurrentTick(), (ZSC_ATime{0, 3}));

    /* Initialize: the model's finest unit (tmodel's -15) and every timing check off. */
    const auto units = bench.library.tmodel().Calls(TVK_ROW_tvk_Model_SetSimTimeUnit);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(int32_t(units[0].Args[1]), -15);
    const auto checks = bench.library.tmodel().Calls(TVK_ROW_tvk_Constraint_SetMode);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].Args[1], 0xFFFFFFFFu);
    EXPECT_EQ(checks[0].Args[2], 0u);
    EXPECT_EQ(zsctest::DrainedMessages(), "Note 142: You can use the Browser tool to configure the Kelvane\n");
}

TEST(ModelModule, WakeUpsAreEvaluatedInTimeOrderWithinTheActivation)
{
    struct Case {
        const char *what;
        std::vector<std::vector<uint64_t>> wakeups;
        Lines seen; /* after "DCEvaluate 0" */
        ZSC_ATime tickAfter;
    };
    // The DC evaluation at tick 0 takes the first entry of each script, so its delays are also the
    // times expected. The tick afterwards is one past the last evaluation: 5 gives 6, and
    // 0xFFFFFFFF carries into the high word as {1, 0}. In the chain, the evaluation at 10 asks for
    // a delay of 0 and is repeated at 10.
    const Case cases[] = {
        {"two wake-ups at one time evaluate once", {{5, 5}}, {"Evaluate 5"}, {0, 6}},
        {"the earlier first", {{30, 10}}, {"Evaluate 10", "Evaluate 30"}, {0, 31}},
        {"a delay of 0 asks for the same time again", {{0}}, {"Evaluate 0"}, {0, 1}},
        {"a chain, ending with a delay of 0", {{10}, {0}}, {"Evaluate 10", "Evaluate 10"}, {0, 11}},
        {"a time asked for again before it came is one wake-up", {{10, 20}, {10}}, {"Evaluate 10", "Evaluate 20"},
         {0, 21}},
        {"a delay that carries into the high word", {{0xFFFFFFFFu}}, {"Evaluate 4294967295"}, {1, 0}},
        {"a delay of two words", {{0x100000005u}}, {"Evaluate 4294967301"}, {1, 6}},
    };
    AdaptorLibrary library;
    ModelScript script;
    script.Install(library.tmodel());
    library.tmodel()->Model.TimeWords = 2; /* so that a delay may have a high word */
    /* A module of its own for each case: each starts at tick 0 with a DC evaluation. */
    std::vector<std::unique_ptr<Wires>> wires;
    std::vector<std::unique_ptr<Gate>> gates;
    // All modules are built before the first sc_start, since SystemC does not accept new ones once
    // elaboration is over. The cases then run one after another in the second loop.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "gate" + std::to_string(i);
        wires.push_back(std::make_unique<Wires>(name + "_"));
        gates.push_back(std::make_unique<Gate>(name.c_str()));
        gates.back()->Initialize();
        wires.back()->Connect(*gates.back());
    }
    sc_start(SC_ZERO_TIME);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        script.seen.clear();
        // The script is shared by all the gates, so its position goes back to 0 and the next
        // gate's DC evaluation takes the first entry again.
        script.evaluations = 0;
        script.wakeups = c.wakeups;
        gates[i]->Evaluate();
        Lines expected = {"DCEvaluate 0"};
        expected.insert(expected.end(), c.seen.begin(), c.seen.end());
        EXPECT_EQ(script.seen, expected) << c.what;
        EXPECT_EQ(gates[i]->CurrentTick(), c.tickAfter) << c.what;
    }
}

TEST(ModelModule, AHorizonLeavesLaterWakeUpsToTheNextActivation)
{
    GateBench bench;
    Gate &gate = bench.gate;
    ModelScript &script = bench.script;
    script.always = 100; /* every evaluation asks for another one 100 ticks on */
    // The horizon counts from the tick at which an activation starts. No ports are registered in
    // this test, so the log holds evaluations alone.
    gate.SetWakeupHorizon(250);
    bench.Start();

    gate.Evaluate();
    // From tick 0 the horizon reaches 250: 100 and 200 are evaluated, 300 is kept, and the next
    // activation starts at 201.
    EXPECT_EQ(script.seen, (Lines{"DCEvaluate 0", "Evaluate 100", "Evaluate 200"}));
    script.seen.clear();
    gate.Evaluate();
    // The activation at 201 reaches to 451. The kept wake-up at 300 leads to 400, and the
    // evaluation at 201 itself to 301 and 401, so two chains now run side by side. 500 and 501 lie
    // beyond the horizon, and the tick ends at 402.
    EXPECT_EQ(script.seen, (Lines{"Evaluate 201", "Evaluate 300", "Evaluate 301", "Evaluate 400", "Evaluate 401"}));
    EXPECT_EQ(gate.CurrentTick(), (ZSC_ATime{0, 402}));
}

TEST(ModelModule, WakeUpsThatNeverEndStopAfterALimitWithOneWarning)
{
    GateBench bench("timer");
    Gate &gate = bench.gate;
    ModelScript &script = bench.script;
    script.always = 25;
    gate.BindAll();
    bench.Start();

    testing::internal::CaptureStderr();
    gate.Evaluate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: timer: wake-ups still due after 10000 evaluations in one activation; the rest wait for the "
              "next one (SetWakeupHorizon bounds an activation).\n");
    const auto evaluations = [&] {
        // Searching for "Evaluate" also finds "DCEvaluate", so the evaluation that starts the
        // activation is counted with its wake-ups.
        return std::count_if(script.seen.begin(), script.seen.end(),
                             [](const std::string &line) { return line.find("Evaluate") != std::string::npos; });
    };
    EXPECT_EQ(evaluations(), 1 + ZSC_TavreModel::kMaxWakeupEvaluations);
    // Ten thousand wake-ups 25 ticks apart end at 250000, and the next tick is one later.
    EXPECT_EQ(gate.CurrentTick(), (ZSC_ATime{0, 250001}));

    testing::internal::CaptureStderr();
    gate.Evaluate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "warned once";
    // Each activation adds its own evaluation and another full set of wake-ups: the limit starts
    // again with every activation, while the warning does not.
    EXPECT_EQ(evaluations(), 2 + 2 * ZSC_TavreModel::kMaxWakeupEvaluations);
}

TEST(ModelModule, OutputEventsDriveTheirPortsAndUnboundOnesAreNamedOnce)
{
    GateBench bench("gate", "tmodel", 2); /* fewer ports than the model has: Y (2) still gets its slot */
    Gate &gate = bench.gate;
    Wires &wires = bench.wires;
    tvxtm_ModelControl &model = bench.library.tmodel()->Model;
    gate.InitInPort("A", &gate.a);
    gate.InitInPort("B", &gate.b);
    gate.InitOutPort("Y", &gate.y);
    wires.a.write(sc_logic('1'));
    wires.b.write(sc_logic('1'));
    bench.Start();

    /* Y = 1 and Z = 0 from the inputs; Z has no output description. */
    testing::internal::CaptureStderr();
    gate.Evaluate();
    sc_start(SC_ZERO_TIME);
    // The model has a port Z, but the test registered no output for it, so its first change is
    // reported by id and name and then dropped.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unexpected output port id: 3 (Z)\n");
    EXPECT_EQ(wires.y.read(), sc_logic('1'));

    struct Case {
        uint32_t port, value;
        const char *reported;
        char y;
    };
    // The cases run on one gate and build on each other. Y keeps the '0' of the third case, since
    // the later events go to other ports, and port 3 stays silent because the first evaluation has
    // already reported it.
    const Case cases[] = {
        {2, 6, "", 'Z'},
        {2, 9, "", 'X'}, /* no logic value: 'X' */
        {2, 3, "", '0'},
        {40, 1, "Unexpected output port id: 40\n", '0'}, /* beyond the model's ports: no name */
        {40, 0, "", '0'}, /* noted at its first change only */
        {0xFFFFFFFEu, 1, "Unexpected output port id: 4294967294\n", '0'},
        {3, 1, "", '0'},
        /* Ports 0 and 1 (A and B, no output description) are the bits of the bus AB:
         * one line, naming the bus, for both. */
        {1, 1, "Unexpected output port id: 1 (AB)\n", '0'},
        {0, 1, "", '0'},
        {1, 0, "", '0'},
    };
    for (const Case &c : cases) {
        // Adds one output event of the test's choice to what the model reports at the next
        // evaluation.
        model.ExtraOutput = tvxtm_OutputEvent{1, c.port, c.value, 0, 0, 0};
        testing::internal::CaptureStderr();
        gate.Evaluate();
        // The new value of y shows on its signal only after this delta cycle, so it has to come
        // before the read below.
        sc_start(SC_ZERO_TIME);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.reported) << "port " << c.port << " value " << c.value;
        EXPECT_EQ(wires.y.read().to_char(), c.y) << "port " << c.port << " value " << c.value;
    }
}

TEST(ModelModule, AModelThatCannotBeCreatedStopsTheSimulation)
{
    // Starts before the bench is built, because the load failure is printed during the gate's
    // construction or Initialize.
    testing::internal::CaptureStderr();
    GateBench bench("gate", "nosuch");
    Gate &gate = bench.gate;
    gate.BindAll();
    // Evaluating a module without a model has to return quietly: the expected text has no line for
    // it. The command after it is refused because the failed module is not known under its name.
    gate.Evaluate();
    ZSC_TavreModel::ModelCommand("gate", "hello");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not load model nosuch.\nTry tavrecheck nosuch\n"
              "Error: Model command \"hello\" for unknown instance \"gate\" ignored.\n");
    EXPECT_EQ(sc_get_status(), SC_STOPPED);
    EXPECT_EQ(gate.ModelId(), ZSC_TavreModel::ZSC_INVALIDPORT);
    EXPECT_EQ(zsctest::DrainedMessages(), "Note 142: You can use the Browser tool to configure the Kelvane\n")
        << "nothing was asked of a model that does not exist";
}

TEST(ModelModule, MissingPortsAndBusesStopTheSimulation)
{
    GateBench bench;
    Gate &gate = bench.gate;
    // The 9s are values the lookup does not give, so the zeros and ones below are known to have
    // been written.
    unsigned lsbPort = 9, msbPort = 9, lsbBit = 9, msbBit = 9;
    gate.GetBusInfo("AB", lsbPort, msbPort, lsbBit, msbBit);
    EXPECT_EQ((std::vector<unsigned>{lsbPort, msbPort, lsbBit, msbBit}), (std::vector<unsigned>{0, 1, 0, 1}));
    EXPECT_NE(sc_get_status(), SC_STOPPED);

    testing::internal::CaptureStderr();
    gate.InitInPort("A", &gate.a);
    gate.InitInPort("NOPE", &gate.b);
    // The outputs still hold the answer for AB; lsbPort staying 0 afterwards shows that a failed
    // lookup does not write to it.
    gate.GetBusInfo("XY", lsbPort, msbPort, lsbBit, msbBit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot find port NOPE\nCannot find bus XY\n");
    EXPECT_EQ(sc_get_status(), SC_STOPPED);
    EXPECT_EQ(lsbPort, 0u) << "a missing bus leaves the outputs alone";

    bench.wires.Connect(gate);
    gate.Evaluate();
    // Nothing was written to the signal of A, so it is sent with sc_logic's initial X, code 2.
    // Port A was registered before the failure and still works.
    EXPECT_EQ(bench.script.seen, (Lines{"SetPortValues 0=2", "DCEvaluate 0"})) << "the missing port has no description";
}

TEST(ModelModule, CommandsReachTheNewestLiveModuleOfAName)
{
    AdaptorLibrary library;
    /* Two modules of the base name "twin", under two parents. */
    struct Parent : sc_module {
        std::unique_ptr<Gate> gate;
        // The gate is built inside its parent's constructor, which makes it a child of that
        // parent. Both can then have the base name "twin" without SystemC renaming one.
        explicit Parent(sc_module_name name) : sc_module(name), gate(std::make_unique<Gate>("twin")) {}
    };
    Parent first("first"), second("second");
    std::unique_ptr<Gate> &older = first.gate, &newer = second.gate;
    ASSERT_EQ(older->InstanceName(), "twin");
    ASSERT_EQ(newer->InstanceName(), "twin");
    ASSERT_NE(older->ModelId(), newer->ModelId());

    const auto commandKeys = [&] {
        std::vector<uint32_t> keys;
        for (const tvxtm_Call &call : library.tmodel().Calls(TVK_ROW_tvk_Model_Command))
            keys.push_back(call.Key);
        // Emptying the log makes each call return the commands since the one before; the bare call
        // below uses this to start from nothing.
        library.tmodel().ClearLog();
        return keys;
    };
    commandKeys();
    ZSC_TavreModel::ModelCommand("twin", "hello");
    EXPECT_EQ(commandKeys(), (std::vector<uint32_t>{newer->ModelId()}));
    const uint32_t olderId = older->ModelId();
    // Destroying the newer module has to take it off the list for its name, or the next command
    // would go to a model that has been released.
    newer.reset();
    ZSC_TavreModel::ModelCommand("twin", "hello");
    EXPECT_EQ(commandKeys(), (std::vector<uint32_t>{olderId})) << "the older one answers again";
    older.reset();

    struct Case {
        std::function<void()> call;
        const char *line;
    };
    const Case cases[] = {
        {[] { ZSC_TavreModel::ModelCommand("twin", "hello"); },
         "Error: Model command \"hello\" for unknown instance \"twin\" ignored.\n"},
        {[] { ZSC_TavreModel::Report("twin"); }, "Error: StatusReport for unknown instance \"twin\" ignored.\n"},
        {[] { ZSC_TavreModel::DumpMemory("twin", "mem.out"); },
         "Error: StatusReport for unknown instance \"twin\" ignored.\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    // Covers the three calls in the table: they printed their line, and no command reached a
    // model.
    EXPECT_EQ(commandKeys(), std::vector<uint32_t>{}) << "a released model is never asked again";
}

/* A module whose thread process evaluates on every rising clock edge. */
class ClockedGate : public ZSC_KuvaModel {
public:
    sc_in<bool> clk{"clk"};
    sc_in<sc_logic> a{"a"};

    SC_HAS_PROCESS(ClockedGate);
    explicit ClockedGate(sc_module_name name) : ZSC_KuvaModel(name, "tmodel", kTmodelPorts)
    {
        // The model is initialized before its ports are registered, since registering looks them
        // up by name. The clock is tied to the model's input B.
        Initialize();
        InitClockPort("B", &clk);
        InitInPort("A", &a);
        SC_THREAD(ThreadEvaluate);
        // There is no dont_initialize here, so the thread also runs once at the start of the
        // simulation; that run makes the DC evaluation.
        sensitive << clk.pos();
    }
};

TEST(ModelModule, AThreadProcessEvaluatesOnceAtStartAndAtEveryActivation)
{
    AdaptorLibrary library;
    ModelScript script;
    script.Install(library.tmodel());
    sc_clock clock("clock", 10, SC_NS);
    sc_signal<sc_logic> a("a_wire", sc_logic('1'));
    ClockedGate gate("gate");
    gate.clk(clock);
    gate.a(a);
    // In 35 ns the clock rises at 0, 10, 20 and 30, which gives four evaluations after the one at
    // the start. The first line still shows the clock low because the thread ran before the edge
    // at time 0.
    sc_start(35, SC_NS);

    /* The clock is sent at every evaluation; the thread starts before the first edge. */
    EXPECT_EQ(script.seen, (Lines{"SetPortValues 1=0 0=1", "DCEvaluate 0", "SetPortValues 1=1", "Evaluate 1",
                                  "SetPortValues 1=1", "Evaluate 2", "SetPortValues 1=1", "Evaluate 3",
                                  "SetPortValues 1=1", "Evaluate 4"}));
}

TEST(ModelModule, TheProtocolChecksAcceptTheModulesCalls)
{
    GateBench bench("gate", "tmodel", kTmodelPorts, "debug on");
    // The DC evaluation asks for tick 3, the one at 3 for nothing, and the one at 4 for a delay of
    // 5, which gives 9. The third and fourth activations then fall on 10 and 11.
    bench.script.wakeups = {{3}, {}, {5}};
    /* Window events that the module does not use, at every evaluation. */
    bench.library.tmodel()->Model.ExtraWindow = tvxtm_WindowEvent{1, 0, 0};
    bench.gate.BindAll();
    bench.Start();
    for (const char *a : {"1", "0", "0", "1"}) {
        bench.wires.a.write(sc_logic(*a));
        // Moves the new value of a into its signal before the module reads it. The third value
        // repeats the second, so that activation sends no port values.
        sc_start(SC_ZERO_TIME);
        bench.gate.Evaluate();
    }
    EXPECT_EQ(bench.script.seen, (Lines{"SetPortValues 0=1 1=2 4=2", "DCEvaluate 0", "Evaluate 3", "SetPortValues 0=0",
                                        "Evaluate 4", "Evaluate 9", "Evaluate 10", "SetPortValues 0=1", "Evaluate 11"}));
    EXPECT_EQ(zsctest::DrainedMessages(), "Note 142: You can use the Browser tool to configure the Kelvane\n");
}

} // namespace
