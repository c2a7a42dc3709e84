/*
 * The example program zsc_kt51_example run as a user runs it, against a library tree
 * with libtavre.so and kt51: its output over 400 ns of simulation, the same run with the
 * session library's protocol checks on, and a model that does not exist.
 */
#include "cli_runner.h"
#include "zsc_fixture.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
