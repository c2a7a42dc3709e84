// kt51 through its second interface, as a mixed-language simulator reaches it: the
// built kt51.so bound through Udz_Entry by the tests' stand-in simulator.  The entry
// table and its shared functions, the simulator identification, the program run with
// bounded and unbounded evaluations, the run-ahead step, the value conversions, the data
// directory under MIXEDHDL_PATH, the printed messages, and calls that must not crash.

#include "fake_services.h"
#include "kt51_sdf_map.h"
#include "udz_simulator.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kt51host;
using udzsim::Answer;
using udzsim::Simulator;

/* The lines of `trace` that name one of `names` ("POUT=", "HALT=", ...). */
std::string linesNaming(const std::string &trace, const std::vector<std::string> &names)
{
    std::istringstream in(trace);
    std::string out, line;
    while (std::getline(in, line))
        for (const std::string &name : names)
            if (line.find(" u0 " + name + "=") != std::string::npos) {
                out += line + "\n";
                break;
            }
    return out;
}

/* kt51's port count. */
constexpr uint32_t kPortCount = 23;

const std::vector<std::string> kTraced = {"POUT", "SYNC", "TMR", "HALT", "PIO", "ACC", "PC"};

/* The program's bench on a simulator up to `untilPs`; its trace. */
std::string runProgram(Simulator &sim, uint64_t untilPs)
{
    sim.add(programStimulus(0x41, untilPs));
    sim.start();
    sim.runUntil(untilPs);
    if (std::getenv("KT51_PRINT_TRACE"))
        std::fputs(sim.trace().c_str(), stdout);
    return sim.trace();
}

std::string captured(const std::function<void()> &run)
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

/* ---- The entry ----------------------------------------------------------------------- */

TEST(UdzEntry, HandsBackTheThirtyFourEntriesInTheInterfacesOrder)
{
    Simulator sim(KT51_SO);
    ASSERT_EQ(sim.bound(), 1u);
    ASSERT_EQ(sim.namesCount(), UDZ_ENTRY_COUNT);
    const char *const expected[] = {
#define UDZ_TEST_NAME(row, name, params) #name,
        UDZ_ENTRY_LIST(UDZ_TEST_NAME)
#undef UDZ_TEST_NAME
    };
    for (uint32_t i = 0; i < UDZ_ENTRY_COUNT; ++i) {
        EXPECT_STREQ(sim.names()[i], expected[i]) << i;
        EXPECT_NE(sim.functions()[i], nullptr) << expected[i];
    }
    EXPECT_STREQ(sim.names()[0], "Udz_Attribute_GetValue");
    EXPECT_STREQ(sim.names()[19], "Udz_Model_DCEvaluate");
    EXPECT_STREQ(sim.names()[33], "Udz_Window_SetInputPlaceHolder");

    const char *modelVersion = nullptr, *interfaceVersion = nullptr;
    EXPECT_EQ(sim.udz().Udz_Model_GetVersion(0, nullptr, &modelVersion, &interfaceVersion), 1u);
    EXPECT_STREQ(modelVersion, "01000");
    EXPECT_STREQ(interfaceVersion, "Udz Version 1.0");
}

/* kt51.so bound through its template entry, as a session library binds it: its entries
 * by name and the template's data. */
struct FirstInterface {
    void *lib = nullptr;
    std::vector<std::pair<std::string, tvx_Function>> entries;
    void *templateData = nullptr;

    tvx_Function entry(const std::string &name) const
    {
        for (const auto &[entryName, function] : entries)
            if (entryName == name)
                return function;
        return nullptr;
    }
};

bool bindFirstInterface(FirstInterface &first)
{
    fake::reset();
    first.lib = dlopen(KT51_SO, RTLD_NOW | RTLD_LOCAL);
    auto templateEntry =
        first.lib ? reinterpret_cast<tvk_TemplateEntry_fn>(dlsym(first.lib, "vx_kt5101000")) : nullptr;
    if (!templateEntry)
        return false;
    uint32_t count = 0;
    const char *const *names = nullptr;
    const tvx_Function *funcs = nullptr;
    void *session = nullptr;
    if (templateEntry(7, TVX_APP_LOGIC, fake::GetService, &count, &names, &count, &funcs, &session,
                      &first.templateData) != 1)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        first.entries.emplace_back(names[i], funcs[i]);
    return true;
}

/* The entries the two interfaces share are one function each: the first interface's
 * table, got through the template entry, holds the same addresses. */
TEST(UdzEntry, SharedEntriesAreTheFirstInterfacesFunctions)
{
    FirstInterface first;
    ASSERT_TRUE(bindFirstInterface(first));

    Simulator sim(KT51_SO);
    ASSERT_EQ(sim.bound(), 1u);
    /* Rows 0 to 18 are shared, but for creation, elaboration and restore, which check
     * first that the library is in the calling interface's mode; the evaluation entries
     * and the version are the second interface's own. */
    auto firstFunction = [&](const std::string &name) { return first.entry(name); };
    const std::set<std::string> modeChecked = {"tvk_Model_Create", "tvk_Model_Initialize", "tvk_Model_Restore"};
    for (uint32_t i = 0; i < sim.namesCount(); ++i) {
        const std::string name = std::string("tvk_") + (sim.names()[i] + 4);
        const tvx_Function function = firstFunction(name);
        if (i < 19 && !modeChecked.count(name)) {
            EXPECT_EQ(sim.functions()[i], function) << name;
        } else {
            EXPECT_NE(sim.functions()[i], function) << name;
        }
    }
    EXPECT_NE(firstFunction("tvk_Model_Evaluate"), nullptr);
}

TEST(UdzEntry, KnowsTwoSimulatorsAndRefusesEveryOtherName)
{
    Simulator sim(KT51_SO);
    struct Case {
        const char *logo;
        uint32_t result;
    };
    const Case cases[] = {
        {UDZ_SIMULATOR_VERILOG, 1},
        {UDZ_SIMULATOR_VHDL, 1},
        {"Some Other Simulator 2.0", 0},
        {"Udz Mixed-HDL Simulator", 0}, /* a prefix of a known name */
        {UDZ_SIMULATOR_VHDL " ", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        const std::string logo = c.logo ? c.logo : "<null>";
        uint32_t result = 9;
        const std::string out = captured([&] { result = sim.exchangeLogos(c.logo); });
        EXPECT_EQ(result, c.result) << logo;
        EXPECT_EQ(out, c.result ? "" : "Unknown Simulator Type. Model will not run \n") << logo;
        EXPECT_STREQ(sim.modelLogo(), "qtrc-2.4.1") << logo;
    }
    EXPECT_EQ(sim.udz().Udz_ExchangeLogos(UDZ_SIMULATOR_VERILOG, nullptr), 1u);
    EXPECT_EQ(sim.udz().Udz_ExchangeInfo(nullptr), 1u);
}

/* ---- Running the program ------------------------------------------------------------- */

/* The stand-in sees the outputs and registers of the first interface's golden trace, at
 * the same times, though it evaluates at other moments (no zero-delay re-evaluations).
 * Its last clock edge is evaluated unbounded: with nothing to report there, kt51 runs on
 * by itself to TMR's next toggle and answers with a step; from then on the stand-in
 * follows kt51's wake-ups. */
TEST(UdzProgram, OutputsAndRegistersMatchTheGoldenTrace)
{
    Simulator sim(KT51_SO);
    ASSERT_EQ(sim.exchangeLogos(UDZ_SIMULATOR_VHDL), 1u);
    ASSERT_TRUE(sim.create());
    sim.add(programStimulus(0x41, 320000));
    sim.start();
    sim.runUntil(320000);
    const std::string trace = sim.trace();
    EXPECT_EQ(linesNaming(trace, kTraced), linesNaming(goldenTrace(KT51_GOLDEN_DIR, -12), kTraced));
    EXPECT_EQ(sim.steps(), 1u);

    sim.runUntil(400000);
    EXPECT_EQ(linesUntil(sim.trace(), 320000), trace);
    EXPECT_EQ(sim.trace().substr(trace.size()), "      325000 u0 TMR=1\n"
                                                "      350000 u0 TMR=0\n"
                                                "      375000 u0 TMR=1\n"
                                                "      400000 u0 TMR=0\n");
    EXPECT_EQ(sim.steps(), 1u);
}

TEST(UdzProgram, RunsAtAFinerUnit)
{
    Simulator sim(KT51_SO);
    ASSERT_EQ(sim.exchangeLogos(UDZ_SIMULATOR_VERILOG), 1u);
    bool created = false;
    const std::string out = captured([&] { created = sim.create({}, -15); });
    ASSERT_TRUE(created);
    EXPECT_NE(out.find("Warning: Model is being requested to run at a finer resolution than necessary. \n"),
              std::string::npos)
        << out;
    const std::string trace = runProgram(sim, 320000);
    EXPECT_EQ(linesNaming(trace, kTraced), linesNaming(goldenTrace(KT51_GOLDEN_DIR, -15), kTraced));
}

/* Nothing to report at the simulator's time: the model runs on to its next event (TMR
 * toggles at 25 ns) unless the target lies at or before it; a run past the time answers
 * one wake-up, and the evaluation at that time answers what was found there. */
TEST(UdzProgram, ABoundedEvaluationStopsBeforeItsTargetAndTheNextAnswersWhatItFound)
{
    struct Case {
        const char *what;
        uint64_t target;
        bool bounded;
        bool steps;
    };
    const Case cases[] = {
        {"target at the event", 25000, true, false},
        {"target just after it", 25001, true, true},
        {"target far after it", 300000, true, true},
        {"unbounded", 0, false, true},
    };
    for (const Case &c : cases) {
        Simulator sim(KT51_SO);
        ASSERT_TRUE(sim.create()) << c.what;
        for (const Stimulus &s : programStimulus(0x41, 0))
            sim.drive(s.port, s.value);
        const Answer dc = sim.evaluate(0, 5000, true, true);
        ASSERT_EQ(dc.result, 1u) << c.what;
        EXPECT_GT(dc.outputs, 0u) << c.what;

        const Answer a = sim.evaluate(1000, c.target, c.bounded);
        EXPECT_EQ(a.result, 1u) << c.what;
        uint32_t high = 9, low = 9;
        sim.udz().Udz_Model_GetTime(sim.model(), &high, &low);
        if (!c.steps) {
            EXPECT_EQ(a.outputs + a.windows, 0u) << c.what;
            EXPECT_EQ(low, 1000u) << c.what;
            EXPECT_EQ(sim.steps(), 0u) << c.what;
            continue;
        }
        EXPECT_EQ(sim.steps(), 1u) << c.what;
        EXPECT_EQ(a.outputs, 0u) << c.what;
        EXPECT_EQ(a.wakeups, 1u) << c.what;
        EXPECT_EQ(a.windows, 0u) << c.what;
        EXPECT_EQ(a.delays, std::vector<uint64_t>{24000}) << c.what;
        EXPECT_EQ(low, 25000u) << c.what;
        EXPECT_EQ(sim.output(TMR), std::vector<uint32_t>{0}) << c.what << ": not told yet";

        const Answer b = sim.evaluate(25000, 30000, true);
        EXPECT_EQ(b.result, 1u) << c.what;
        EXPECT_EQ(b.outputs, 1u) << c.what;
        EXPECT_EQ(b.events, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 1}})) << c.what;
        EXPECT_EQ(b.windows, 0u) << c.what << ": neither ACC nor PC changed";
        EXPECT_EQ(sim.output(TMR), std::vector<uint32_t>{1}) << c.what;
        /* And the model asks to be back for the next toggle. */
        EXPECT_EQ(b.delays, std::vector<uint64_t>{25000}) << c.what;
        EXPECT_EQ(sim.steps(), 1u) << c.what;
    }
}

/* Two instances share kt51's runtime: one that has nothing to report does not run on,
 * for that would carry the other past the time of its next event; alone again, it
 * does. */
TEST(UdzProgram, AnInstanceDoesNotRunOnWhileAnotherSharesTheRuntime)
{
    Simulator a(KT51_SO), b(KT51_SO);
    ASSERT_TRUE(a.create({}, -12, 0));
    ASSERT_TRUE(b.create({}, -12, 1));
    for (Simulator *sim : {&a, &b}) {
        for (const Stimulus &s : programStimulus(0x41, 0))
            sim->drive(s.port, s.value);
        ASSERT_EQ(sim->evaluate(0, 5000, true, true).result, 1u);
    }
    /* B's rising clock edge makes its outputs change at 6.5 ns. */
    b.drive(CLK, 1);
    EXPECT_EQ(b.evaluate(5000, 10000, true).delays, std::vector<uint64_t>{1500});
    const Answer quiet = a.evaluate(5000, 30000, true);
    EXPECT_EQ(quiet.outputs + quiet.windows, 0u);
    EXPECT_EQ(a.steps(), 0u);
    uint32_t high = 9, low = 9;
    a.udz().Udz_Model_GetTime(a.model(), &high, &low);
    EXPECT_EQ(low, 5000u);

    const Answer edge = b.evaluate(6500, 10000, true);
    EXPECT_EQ(b.output(POUT0), std::vector<uint32_t>(8, 0));
    EXPECT_EQ(b.output(HALT), std::vector<uint32_t>{0});
    EXPECT_GT(edge.outputs, 0u);

    b.release();
    const Answer alone = a.evaluate(7000, 30000, true);
    EXPECT_EQ(a.steps(), 1u);
    EXPECT_EQ(alone.delays, std::vector<uint64_t>{18000});
}

/* Udz_Model_SetTime moves the model on; what falls due on the way is answered by the
 * next evaluation. */
TEST(UdzProgram, SetTimeRunsWhatFallsDueAndTheNextEvaluationAnswersIt)
{
    Simulator sim(KT51_SO);
    ASSERT_TRUE(sim.create());
    for (const Stimulus &s : programStimulus(0x41, 0))
        sim.drive(s.port, s.value);
    ASSERT_EQ(sim.evaluate(0, 5000, true, true).result, 1u);
    EXPECT_EQ(sim.udz().Udz_Model_SetTime(sim.model(), 0, 30000), 1u);
    uint32_t high = 9, low = 9;
    EXPECT_EQ(sim.udz().Udz_Model_GetTime(sim.model(), &high, &low), 1u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 30000u);
    const Answer a = sim.evaluate(30000, 35000, true);
    EXPECT_EQ(a.events, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 1}}));
    EXPECT_EQ(a.delays, std::vector<uint64_t>{20000});
}

/* Save and restore are the first interface's own entries: an instance saved halfway,
 * released and restored, bound again to the simulator's areas, runs the rest of the
 * program as if nothing had happened. */
TEST(UdzProgram, ARestoredInstanceRunsOnAsIfNothingHappened)
{
    std::string whole;
    {
        Simulator sim(KT51_SO);
        ASSERT_TRUE(sim.create());
        whole = runProgram(sim, 320000);
    }
    Simulator sim(KT51_SO);
    ASSERT_TRUE(sim.create());
    sim.add(programStimulus(0x41, 320000));
    sim.start();
    sim.runUntil(150000);
    ASSERT_TRUE(sim.saveAndRestore());
    sim.runUntil(320000);
    EXPECT_EQ(linesNaming(sim.trace(), kTraced), linesNaming(whole, kTraced));
    EXPECT_NE(sim.trace().find("296500 u0 HALT=1\n"), std::string::npos);
}

/* ---- Value conversions ---------------------------------------------------------------- */

TEST(UdzPlaceHolders, APortTypePairWithoutAConversionIsRefused)
{
    Simulator sim(KT51_SO);
    ASSERT_TRUE(sim.create());
    uint8_t codes[8] = {};
    Udz_WordPair pair{0, 0};
    struct Case {
        const char *what;
        uint32_t port;
        uint32_t type;
        uint32_t width;
        const void *area;
        const char *error;
    };
    const char none[] = "Error: Could not determine value conversion function \n";
    const char strength[] =
        "Error: Simulator is passing strength value to the model which cannot handle strength values \n";
    const Case cases[] = {
        {"an unknown simulator type", CLK, 99, 1, codes, none},
        {"simulator type 0", CLK, 0, 1, codes, none},
        {"a bit of a bus, reached through its first port", PIN0 + 1, UDZ_SIM_VHDL_LOGIC, 1, codes, none},
        {"strength on a plain bit", CLK, UDZ_SIM_STRENGTH, 1, codes, strength},
        {"strength on a bus", PIN0, UDZ_SIM_STRENGTH, 8, codes, strength},
        {"word pairs on a bus", PIN0, UDZ_SIM_WORD_PAIRS, 8, &pair, ""},
        {"VHDL codes on a bus", PIN0, UDZ_SIM_VHDL_LOGIC, 8, codes, ""},
        {"word pairs on a bit", RST, UDZ_SIM_WORD_PAIRS, 1, &pair, ""},
        {"VHDL codes on the inout", PIO, UDZ_SIM_VHDL_LOGIC, 1, codes, ""},
        {"strength on the inout", PIO, UDZ_SIM_STRENGTH, 1, codes, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        const uint32_t result = sim.udz().Udz_Port_SetInputPlaceHolder(sim.model(), c.port, c.type, c.width, c.area);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.what;
        EXPECT_EQ(result, *c.error ? 0u : 1u) << c.what;
    }
}

/* Each conversion turns the simulator's value into the design's: the program reads PIN
 * with IN, and the value it writes at the end is PIN + 1. */
TEST(UdzPlaceHolders, WordPairsAndVhdlCodesReachTheDesign)
{
    for (uint32_t type : {UDZ_SIM_WORD_PAIRS, UDZ_SIM_VHDL_LOGIC}) {
        Simulator sim(KT51_SO);
        ASSERT_TRUE(sim.create());
        /* The simulator's own area replaces the stand-in's for PIN. */
        Udz_WordPair pair{0, 0x27};
        uint8_t codes[8];
        for (uint32_t b = 0; b < 8; ++b)
            codes[b] = ((0x27 >> b) & 1) ? 3 : 2; /* '1' : '0' */
        const void *area = type == UDZ_SIM_WORD_PAIRS ? static_cast<const void *>(&pair) : codes;
        ASSERT_EQ(sim.udz().Udz_Port_SetInputPlaceHolder(sim.model(), PIN0, type, 8, area), 1u);
        sim.touch(PIN0);
        std::vector<Stimulus> bench;
        for (const Stimulus &s : programStimulus(0x41, 320000))
            if (s.port < PIN0 || s.port >= PIN0 + 8)
                bench.push_back(s);
        sim.add(bench);
        sim.start();
        sim.runUntil(320000);
        EXPECT_NE(sim.trace().find("276500 u0 POUT=28\n"), std::string::npos) << type << "\n" << sim.trace();
    }
}

/* ---- The second mode ------------------------------------------------------------------ */

/* Fatal, error, warning and note lines are printed, not queued: the vendor note at the
 * creation, the warning of the missing memory file, the error of a coarser time unit,
 * and the refusal of a session library while the simulator's instance lives. */
TEST(UdzMessages, ThePrintedLines)
{
    Simulator sim(KT51_SO);
    bool created = false;
    std::string out = captured([&] { created = sim.create(); });
    ASSERT_TRUE(created);
    EXPECT_EQ(out, "Note: Model Vendor: `Kelvane Test Silicon'. \n");

    for (const Stimulus &s : programStimulus(0x41, 0))
        sim.drive(s.port, s.value);
    out = captured([&] { sim.evaluate(0, 5000, true, true); });
    EXPECT_EQ(out, "Warning: MemoryFile attribute not set! \n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(sim.udz().Udz_Model_SetSimTimeUnit(sim.model(), -9), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Model is being requested to run at a coarser resolution than desired. \n");

    fake::reset();
    void *lib = dlopen(KT51_SO, RTLD_NOW | RTLD_LOCAL);
    auto templateEntry = reinterpret_cast<tvk_TemplateEntry_fn>(dlsym(lib, "vx_kt5101000"));
    uint32_t count = 9, result = 9;
    const char *const *names = nullptr;
    const tvx_Function *funcs = nullptr;
    void *session = nullptr, *templ = nullptr;
    out = captured([&] {
        result = templateEntry(7, TVX_APP_LOGIC, fake::GetService, &count, &names, &count, &funcs, &session, &templ);
    });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(out, "Fatal: kt51 is in use by a mixed-language simulator through Udz_Entry; it cannot be bound by a "
                   "session library at the same time \n");
    EXPECT_TRUE(fake::services().sent.empty());

    /* The design's own note, at the halt: one line, the text's own line end left out. */
    sim.add(programStimulus(0x41, 300000));
    out = captured([&] { sim.runUntil(300000); });
    EXPECT_EQ(out, "Note: kt51: HALT at PC=0E ACC=42 \n");
}

/* The design's own error, a memory file it cannot load, is one line on standard error in
 * the same form. */
TEST(UdzMessages, TheDesignsErrorIsOneLine)
{
    std::ofstream("bad.hex") << "01 03\n06 zz\n";
    Simulator sim(KT51_SO);
    testing::internal::CaptureStderr();
    bool created = false;
    captured([&] { created = sim.create({{"MemoryFile", "bad"}}); });
    ASSERT_TRUE(created);
    sim.add(programStimulus(0x41, 60000));
    captured([&] {
        sim.start();
        sim.runUntil(60000);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: kt51: memory file \"bad.hex\" not loaded: line 2: not a hexadecimal number \n");
}

/* Calls outside the interface's contract keep their results and are told to the
 * simulator as warnings: an evaluation or a time set before the time the model stands
 * at, a time set before the DC evaluation, and value codes that are none of their
 * area's form. */
TEST(UdzMessages, OutOfContractCallsAreWarnedOfWithTheSameResults)
{
    uint8_t vhdl = 200, strength = 255;
    struct Case {
        const char *what;
        bool dc; /* the DC evaluation at 0 and a time set to 30 ns come first */
        std::function<uint32_t(Simulator &)> call;
        uint32_t result;
        const char *printed;
    };
    // clang-format off
    const Case cases[] = {
        {"an evaluation before the model's time", true,
         [](Simulator &sim) { return sim.evaluate(20000, 40000, true).result; }, 1,
         "Warning: Evaluate: time 20000 is before the model's time 30000; the model evaluates at its own time \n"},
        {"a time set backward", true,
         [](Simulator &sim) { return sim.udz().Udz_Model_SetTime(sim.model(), 0, 10000); }, 1,
         "Warning: SetTime: time 10000 is before the model's time 30000; the model's time stays \n"},
        {"a time set again to the model's time", true,
         [](Simulator &sim) { return sim.udz().Udz_Model_SetTime(sim.model(), 0, 30000); }, 1, ""},
        {"a time set before the DC evaluation", false,
         [](Simulator &sim) { return sim.udz().Udz_Model_SetTime(sim.model(), 0, 10000); }, 0,
         "Warning: SetTime: the model has had no DC evaluation yet; its time is not set \n"},
        {"VHDL code 200", true,
         [&](Simulator &sim) {
             sim.udz().Udz_Port_SetInputPlaceHolder(sim.model(), IRQ, UDZ_SIM_VHDL_LOGIC, 1, &vhdl);
             sim.touch(IRQ);
             return sim.evaluate(30000, 40000, true).result;
         }, 1,
         "Warning: Evaluate: port 2 (IRQ) holds 200, which is not a VHDL logic value; it is read as X \n"},
        {"strength 255", true,
         [&](Simulator &sim) {
             sim.udz().Udz_Port_SetInputPlaceHolder(sim.model(), PIO, UDZ_SIM_STRENGTH, 1, &strength);
             sim.touch(PIO);
             return sim.evaluate(30000, 40000, true).result;
         }, 1,
         "Warning: Evaluate: port 22 (PIO) holds 255, which is not a strength value; it is read as X \n"},
    };
    // clang-format on
    for (const Case &c : cases) {
        Simulator sim(KT51_SO);
        captured([&] {
            ASSERT_TRUE(sim.create());
            if (!c.dc)
                return;
            for (const Stimulus &s : programStimulus(0x41, 0))
                sim.drive(s.port, s.value);
            ASSERT_EQ(sim.evaluate(0, 5000, true, true).result, 1u);
            ASSERT_EQ(sim.udz().Udz_Model_SetTime(sim.model(), 0, 30000), 1u);
        });
        uint32_t result = 9;
        const std::string out = captured([&] { result = c.call(sim); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(out, c.printed) << c.what;
    }
}

/* While a session library's instance lives, the library stays in its first mode. */
TEST(UdzMessages, UdzEntryIsRefusedWhileASessionLibrarysInstanceLives)
{
    FirstInterface first;
    ASSERT_TRUE(bindFirstInterface(first));
    auto create = reinterpret_cast<tvk_Model_Create_fn>(first.entry("tvk_Model_Create"));
    auto release = reinterpret_cast<tvk_Model_Release_fn>(first.entry("tvk_Model_Release"));
    ASSERT_TRUE(create && release);
    void *data = nullptr;
    ASSERT_EQ(create(7, first.templateData, 1, &data), 1u);

    auto udzEntry = reinterpret_cast<Udz_Entry_fn>(dlsym(first.lib, UDZ_ENTRY_SYMBOL));
    uint32_t udzCount = 9, result = 9;
    const std::string out = captured([&] { result = udzEntry(&udzCount, nullptr, nullptr, nullptr); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(udzCount, 0u);
    EXPECT_EQ(out, "Fatal: kt51 is in use by a session library; it cannot be bound through Udz_Entry at the same "
                   "time \n");

    /* Released, the library may go to the simulator. */
    ASSERT_EQ(release(data, 0), 1u);
    EXPECT_EQ(udzEntry(&udzCount, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(udzCount, UDZ_ENTRY_COUNT);
}

/* The other way round: a session library that kept the entries of an earlier binding
 * cannot create, initialise, restore or evaluate through them while the simulator's
 * instance lives.  Each such call is refused with a Fatal line of the first interface
 * (the services went with the second mode, so on standard error), calls no service,
 * and the simulator's instance runs on as before. */
TEST(UdzMessages, TheFirstInterfacesEntriesAreRefusedWhileTheSimulatorsInstanceLives)
{
    FirstInterface first;
    ASSERT_TRUE(bindFirstInterface(first));
    Simulator sim(KT51_SO);
    ASSERT_EQ(sim.bound(), 1u);
    captured([&] {
        ASSERT_TRUE(sim.create());
        for (const Stimulus &s : programStimulus(0x41, 0))
            sim.drive(s.port, s.value);
        ASSERT_EQ(sim.evaluate(0, 5000, true, true).result, 1u);
    });
    fake::services().calls.clear();

    void *data = nullptr;
    uint32_t n = 9;
    const uint32_t sets[1] = {0};
    const void *setPointers[1] = {sets};
    const uint32_t setSizes[1] = {sizeof sets};
    const auto create = reinterpret_cast<tvk_Model_Create_fn>(first.entry("tvk_Model_Create"));
    const auto initialize = reinterpret_cast<tvk_Model_Initialize_fn>(first.entry("tvk_Model_Initialize"));
    const auto restore = reinterpret_cast<tvk_Model_Restore_fn>(first.entry("tvk_Model_Restore"));
    const auto dcEvaluate = reinterpret_cast<tvk_Model_DCEvaluate_fn>(first.entry("tvk_Model_DCEvaluate"));
    const auto evaluate = reinterpret_cast<tvk_Model_Evaluate_fn>(first.entry("tvk_Model_Evaluate"));
    ASSERT_TRUE(create && initialize && restore && dcEvaluate && evaluate);
    struct Case {
        const char *entry;
        std::function<uint32_t()> call;
    };
    const Case cases[] = {
        {"tvk_Model_Create", [&] { return create(7, first.templateData, 1, &data); }},
        {"tvk_Model_Restore", [&] { return restore(7, first.templateData, 1, 1, setPointers, setSizes, &data); }},
        {"tvk_Model_Initialize", [&] { return initialize(sim.model()); }},
        {"tvk_Model_DCEvaluate", [&] { return dcEvaluate(sim.model(), 0, 0, &n, &n, &n); }},
        {"tvk_Model_Evaluate", [&] { return evaluate(sim.model(), 0, 0, &n, &n, &n); }},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        const std::string out = captured([&] { EXPECT_EQ(c.call(), 0u) << c.entry; });
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Fatal: kt51 is in use by a mixed-language simulator through Udz_Entry; ") + c.entry +
                      " cannot run at the same time \n")
            << c.entry;
        EXPECT_EQ(out, "") << c.entry;
        EXPECT_EQ(data, nullptr) << c.entry;
    }
    EXPECT_TRUE(fake::services().calls.empty());

    captured([&] {
        sim.add(programStimulus(0x41, 320000));
        sim.runUntil(320000);
    });
    EXPECT_NE(sim.trace().find("276500 u0 POUT=42\n"), std::string::npos) << sim.trace();
}

/* The model's data files (its SDF maps) are read under $MIXEDHDL_PATH/kt51/Misc, or
 * under ./mixedhdlobjs/kt51/Misc when MIXEDHDL_PATH is unset or empty. */
TEST(UdzDataDirectory, MixedHdlPathDecidesWhereTheModelReadsItsFiles)
{
    struct Case {
        const char *what;
        const char *env; /* null: unset */
        const char *mapDir;
        const char *readDir;
        bool found;
    };
    const Case cases[] = {
        {"set", "hdlobjs", "hdlobjs/kt51/Misc", "hdlobjs/kt51/Misc", true},
        {"unset", nullptr, "mixedhdlobjs/kt51/Misc", "./mixedhdlobjs/kt51/Misc", true},
        {"empty", "", "mixedhdlobjs/kt51/Misc", "./mixedhdlobjs/kt51/Misc", true},
        {"set, the map only in the default place", "elsewhere", "mixedhdlobjs/kt51/Misc", "elsewhere/kt51/Misc", false},
        {"unset, the map only under a path", nullptr, "hdlobjs/kt51/Misc", "./mixedhdlobjs/kt51/Misc", false},
    };
    for (const Case &c : cases) {
        std::filesystem::remove_all("hdlobjs");
        std::filesystem::remove_all("mixedhdlobjs");
        writeSdfMap(std::string(c.mapDir) + "/kt51-fast.typ", buildSdfMap(sdfFastCore()));
        if (c.env)
            setenv("MIXEDHDL_PATH", c.env, 1);
        else
            unsetenv("MIXEDHDL_PATH");

        Simulator sim(KT51_SO);
        testing::internal::CaptureStderr();
        std::string trace;
        captured([&] {
            ASSERT_TRUE(sim.create({{"TimingVersion", "KT51-FAST"}}));
            trace = runProgram(sim, 60000);
        });
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.found) {
            EXPECT_NE(trace.find("55800 u0 POUT=03\n"), std::string::npos) << c.what << "\n" << trace;
            EXPECT_EQ(errors, "") << c.what;
        } else {
            EXPECT_NE(trace.find("56500 u0 POUT=03\n"), std::string::npos) << c.what << "\n" << trace;
            EXPECT_NE(errors.find(std::string("SDF Map file ") + c.readDir + "/kt51-fast.typ can not be opened"),
                      std::string::npos)
                << c.what << "\n" << errors;
        }
    }
    unsetenv("MIXEDHDL_PATH");
}

/* ---- Calls that must not crash ------------------------------------------------------------ */

TEST(UdzHostileCalls, AreRefusedOrIgnoredWithoutACrash)
{
    Simulator sim(KT51_SO);
    ASSERT_TRUE(sim.create());
    const udzsim::Entries &u = sim.udz();
    void *m = sim.model();
    for (const Stimulus &s : programStimulus(0x41, 0))
        sim.drive(s.port, s.value);
    ASSERT_EQ(sim.evaluate(0, 5000, true, true).result, 1u);

    auto entry = reinterpret_cast<Udz_Entry_fn>(dlsym(dlopen(KT51_SO, RTLD_NOW | RTLD_LOCAL), UDZ_ENTRY_SYMBOL));
    uint8_t codes[8] = {};
    const uint32_t past[] = {kPortCount, 0xFFFFFFFFu, PIN0 + 1, POUT0};
    uint32_t n = 0;
    const uint32_t *a = nullptr, *b = nullptr;
    const char *text = nullptr;
    struct Case {
        const char *what;
        std::function<uint32_t()> call;
        uint32_t result;
    };
    // clang-format off
    const Case cases[] = {
        {"Udz_Entry with null outs", [&] { return entry(nullptr, nullptr, nullptr, nullptr); }, 1},
        {"changed ports: a count without a list", [&] { return u.Udz_Model_Evaluate(m, 0, 100, 0, 200, 1, 3, nullptr, &n, &n, &n); }, 0},
        {"changed ports past the count, unbound, an output", [&] { return u.Udz_Model_Evaluate(m, 0, 100, 0, 200, 1, 4, past, &n, &n, &n); }, 1},
        {"null counts", [&] { return u.Udz_Model_Evaluate(m, 0, 200, 0, 300, 1, 0, nullptr, nullptr, nullptr, nullptr); }, 1},
        {"time going back", [&] { return u.Udz_Model_Evaluate(m, 0, 50, 0, 60, 1, 0, nullptr, &n, &n, &n); }, 1},
        {"a second DC evaluation", [&] { return u.Udz_Model_DCEvaluate(m, 0, 300, 0, 400, 0, 0, nullptr, &n, &n, &n); }, 1},
        {"evaluation of no model", [&] { return u.Udz_Model_Evaluate(nullptr, 0, 0, 0, 0, 0, 0, nullptr, &n, &n, &n); }, 0},
        {"evaluation of a stray pointer", [&] { return u.Udz_Model_Evaluate(codes, 0, 0, 0, 0, 0, 0, nullptr, &n, &n, &n); }, 0},
        {"place-holder: port at the count", [&] { return u.Udz_Port_SetInputPlaceHolder(m, kPortCount, UDZ_SIM_VHDL_LOGIC, 1, codes); }, 0},
        {"place-holder: port -1", [&] { return u.Udz_Port_SetInputPlaceHolder(m, 0xFFFFFFFFu, UDZ_SIM_VHDL_LOGIC, 1, codes); }, 0},
        {"place-holder: zero width on a bit", [&] { return u.Udz_Port_SetInputPlaceHolder(m, CLK, UDZ_SIM_VHDL_LOGIC, 0, codes); }, 0},
        {"place-holder: zero width on a bus", [&] { return u.Udz_Port_SetInputPlaceHolder(m, PIN0, UDZ_SIM_WORD_PAIRS, 0, codes); }, 0},
        {"place-holder: wider than the bus", [&] { return u.Udz_Port_SetInputPlaceHolder(m, PIN0, UDZ_SIM_VHDL_LOGIC, 64, codes); }, 0},
        {"place-holder: no area", [&] { return u.Udz_Port_SetInputPlaceHolder(m, CLK, UDZ_SIM_VHDL_LOGIC, 1, nullptr); }, 0},
        {"place-holder: an output", [&] { return u.Udz_Port_SetInputPlaceHolder(m, POUT0, UDZ_SIM_VHDL_LOGIC, 8, codes); }, 0},
        {"place-holder: no model", [&] { return u.Udz_Port_SetInputPlaceHolder(nullptr, CLK, UDZ_SIM_VHDL_LOGIC, 1, codes); }, 0},
        {"output place-holder: port at the count", [&] { return u.Udz_Port_GetOutputPlaceHolder(m, kPortCount, &a); }, 0},
        {"output place-holder: a bit of a bus", [&] { return u.Udz_Port_GetOutputPlaceHolder(m, POUT0 + 1, &a); }, 0},
        {"output place-holder: an input", [&] { return u.Udz_Port_GetOutputPlaceHolder(m, CLK, &a); }, 0},
        {"output place-holder: null out", [&] { return u.Udz_Port_GetOutputPlaceHolder(m, HALT, nullptr); }, 0},
        {"window place-holder: no such window", [&] { return u.Udz_Window_GetOutputPlaceHolder(m, 7, 0, &a); }, 0},
        {"window place-holder: RAM[16]", [&] { return u.Udz_Window_GetOutputPlaceHolder(m, WIN_RAM, 16, &a); }, 0},
        {"window place-holder: null out", [&] { return u.Udz_Window_GetOutputPlaceHolder(m, WIN_ACC, 0, nullptr); }, 0},
        {"window input place-holder", [&] { return u.Udz_Window_SetInputPlaceHolder(m, 99, 99, nullptr); }, 1},
        {"event getters: null outs", [&] { return u.Udz_Model_GetPortEvents(m, nullptr, nullptr, nullptr) & u.Udz_Model_GetWakeupEvents(m, nullptr, nullptr, nullptr) & u.Udz_Model_GetWindowEvents(m, nullptr, nullptr, nullptr); }, 1},
        {"event getters: no model", [&] { return u.Udz_Model_GetPortEvents(nullptr, &n, &a, &b) | u.Udz_Model_GetWakeupEvents(nullptr, &n, &a, &b) | u.Udz_Model_GetWindowEvents(nullptr, &n, &a, &b); }, 0},
        {"time of no model", [&] { return u.Udz_Model_GetTime(nullptr, &n, &n) | u.Udz_Model_SetTime(nullptr, 0, 1); }, 0},
        {"time: null outs", [&] { return u.Udz_Model_GetTime(m, nullptr, nullptr); }, 1},
        {"logos: all null", [&] { return u.Udz_ExchangeLogos(nullptr, nullptr); }, 0},
        {"attribute past the count", [&] { return u.Udz_Attribute_GetValue(m, 99, &text); }, 0},
        {"version: null outs", [&] { return u.Udz_Model_GetVersion(0, nullptr, nullptr, nullptr); }, 1},
    };
    // clang-format on
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const uint32_t result = c.call();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.what;
    }
    /* The model still runs. */
    sim.add(programStimulus(0x41, 320000));
    sim.runUntil(320000);
    EXPECT_NE(sim.trace().find("u0 HALT=1\n"), std::string::npos) << sim.trace();
}

/* Evaluations before the model is ready for them are refused. */
TEST(UdzHostileCalls, EvaluationsOutOfOrderAreRefused)
{
    Simulator sim(KT51_SO);
    void *m = nullptr;
    ASSERT_EQ(sim.udz().Udz_Model_Create(0, nullptr, 1, &m), 1u);
    uint32_t n = 9;
    EXPECT_EQ(sim.udz().Udz_Model_DCEvaluate(m, 0, 0, 0, 0, 0, 0, nullptr, &n, &n, &n), 0u) << "not initialised";
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(sim.udz().Udz_Model_Initialize(m), 1u);
    EXPECT_EQ(sim.udz().Udz_Model_Evaluate(m, 0, 0, 0, 0, 0, 0, nullptr, &n, &n, &n), 0u) << "no DC evaluation yet";
    EXPECT_EQ(sim.udz().Udz_Model_SetTime(m, 0, 100), 0u) << "no DC evaluation yet";
    EXPECT_EQ(sim.udz().Udz_Model_Release(m, 0), 1u);
}

} // namespace
