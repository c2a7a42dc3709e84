/*
 * The example program zsc_kt51_example run as a user runs it, against a library tree
 * with libtavre.so and kt51: its output over 400 ns of simulation, the same run with the
 * session library's protocol checks on, and a model that does not exist.  Also a
 * module that leaves most of kt51's ports unbound.
 */
#include "cli_runner.h"
#include "zsc_TavreModel.h"
#include "zsc_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

tavre_test::CliResult RunExample(const std::vector<std::string> &args, const char *commands = nullptr)
{
    zsctest::AdaptorLibrary::Options options;
    options.kt51 = true;
    zsctest::AdaptorLibrary library(options);
    tavre_test::CliRun run;
    run.args = {ZSC_EXAMPLE};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = {{"KVL_HOME", library.tree().Root()},
               {"SYSTEMC_DISABLE_COPYRIGHT_MESSAGE", "1"},
               {"KVL_COMMAND", commands ? std::optional<std::string>(commands) : std::nullopt}};
    return tavre_test::run_cli(run);
}

std::string Golden(const char *name) { return std::string(ZSC_GOLDEN_DIR) + "/" + name; }

TEST(Kt51Example, SimulatesTheProgramThroughTheAdaptor)
{
    const tavre_test::CliResult result = RunExample({});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(tavre_test::matches_golden(Golden("kt51_run.out"), result.output));
}

/* kt51 asks for an evaluation at the same time after every input change, for its
 * zero-delay events; the checks call that inefficient (Warning 50) and nothing else. */
TEST(Kt51Example, TheProtocolChecksFindNothingButTheZeroDelayReevaluations)
{
    const tavre_test::CliResult result = RunExample({}, "debug on");
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string warning = "Tavre Warning 50: TAVRE protocol:\n"
                                "    Multiple calls to tvx_Model_Evaluate at the same simulation time\n"
                                "    are inefficient (but OK if necessary due to zero delay events).\n";
    std::string output = result.output;
    size_t warnings = 0;
    for (size_t at; (at = output.find(warning)) != std::string::npos; ++warnings)
        output.erase(at, warning.size());
    EXPECT_GT(warnings, 0u);
    EXPECT_EQ(output.find("TAVRE protocol"), std::string::npos) << output;
    EXPECT_TRUE(tavre_test::matches_golden(Golden("kt51_run.out"), output));
}

TEST(Kt51Example, AModelThatCannotBeCreatedStopsBeforeTheSimulationStarts)
{
    const tavre_test::CliResult result = RunExample({"-model", "nosuch"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(tavre_test::matches_golden(Golden("nosuch.out"), result.output));
}

/* kt51 with only CLK and HALT bound, at the example program's horizon. */
struct ClockAndHaltCpu : ZSC_TavreModel {
    sc_core::sc_in<bool> clk;
    sc_core::sc_out<sc_dt::sc_logic> halt;
    SC_HAS_PROCESS(ClockAndHaltCpu);
    ClockAndHaltCpu(sc_core::sc_module_name name) : ZSC_TavreModel(name, "kt51", 23)
    {
        Initialize();
        SetWakeupHorizon(4999);
        InitClockPort("CLK", &clk);
        InitOutPort("HALT", &halt);
        SC_METHOD(Evaluate);
        sensitive << clk;
    }
};

/* Every output the program left unbound changes many times in 400 ns (TMR every 25 ns,
 * SYNC at every fetch, each bit of POUT as the program writes it); each is noted once,
 * at its first change, by its model name, the 8-bit POUT in one line. */
TEST(Kt51Example, AModuleNotesEachUnboundOutputOnceByName)
{
    zsctest::AdaptorLibrary::Options options;
    options.kt51 = true;
    zsctest::AdaptorLibrary library(options);
    sc_core::sc_clock clock("clock", 10, sc_core::SC_NS);
    sc_core::sc_signal<sc_dt::sc_logic> halt("halt");
    ClockAndHaltCpu cpu("cpu");
    cpu.clk(clock);
    cpu.halt(halt);

    testing::internal::CaptureStderr();
    sc_core::sc_start(400, sc_core::SC_NS);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sc_core::sc_time_stamp(), sc_core::sc_time(400, sc_core::SC_NS));

    std::vector<std::string> notes;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Unexpected output port id: ", 0) == 0)
            notes.push_back(line);
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Unexpected output port id: 11 (POUT)",
                         "Unexpected output port id: 19 (SYNC)",
                         "Unexpected output port id: 20 (TMR)",
                         "Unexpected output port id: 22 (PIO)",
                     }));
    EXPECT_EQ(errors.find("Warning: cpu:"), std::string::npos) << errors.substr(0, 2000);
}

} // namespace

