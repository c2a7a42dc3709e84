// The test main as a developer meets it when starting a test program by hand.

#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavre_test::RunProgram;

// One start of the fixture program: its arguments, the exit status it must give and the texts its
// output must and must not hold.
struct HandRun {
    const char *Name;
    std::vector<std::string> Args;
    const char *Fail; // the test that fails on purpose, or ""
    int Status;
    std::vector<std::string> Shown; // in this order in the output
    std::vector<std::string> NotShown;
};

// Each row becomes one test of this suite, named by the function at the end of the instantiation.
class StartedByHand : public ::testing::TestWithParam<HandRun> {};

TEST_P(StartedByHand, RunsAsCTestDoes)
{
    const HandRun &c = GetParam();
    std::vector<std::string> argv = {TESTMAIN_FIXTURE};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    // The variable is set in every row, so a value from the developer's environment cannot make
    // another test fail.
    tavre_test::ProgramResult run = RunProgram(argv, {std::string("TESTMAIN_FIXTURE_FAIL=") + c.Fail});
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    // Each search starts behind the previous match, which is what checks the order. A missing text
    // ends the test, because later searches would have no valid starting point.
    size_t at = 0;
    for (const std::string &text : c.Shown) {
        size_t found = run.Output.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << run.Output;
        at = found + text.size();
    }
    // These are looked for in the whole output, not just behind the last match.
    for (const std::string &text : c.NotShown)
        EXPECT_EQ(run.Output.find(text), std::string::npos) << text << "\n" << run.Output;
}

// The count is 3 because the fixture's fourth test is disabled and stays out unless asked for.
const std::string kEach = "Running 3 tests, each in a process of its own as CTest does";

// The fixture has two Fixture tests, one Other test and a disabled one. Leaving out Other.* gives
// 2 tests; asking for disabled ones gives 3 + 1 = 4 and status 1, since the disabled test fails
// when run. A filter that picks one test runs it directly, without the line about separate
// processes.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartedByHand,
    ::testing::Values(
        HandRun{"Whole", {}, "", 0,
                {kEach, "[       OK ] Fixture.First", "[       OK ] Fixture.Second", "[       OK ] Other.Third",
                 "[  PASSED  ] 3 tests."},
                {"FAILED", "Never"}},
        HandRun{"FailureShowsItsOutput", {}, "Fixture.Second", 1,
                {"[       OK ] Fixture.First", "failing on purpose: Fixture.Second",
                 "[  FAILED  ] Fixture.Second (status 1", "[       OK ] Other.Third", "[  PASSED  ] 2 tests.",
                 "[  FAILED  ] 1 tests, listed below:\n[  FAILED  ] Fixture.Second\n"},
                {}},
        HandRun{"PatternFilter", {"--gtest_filter=Fixture.*"}, "", 0,
                {"Running 2 tests, each in a process of its own", "[  PASSED  ] 2 tests."},
                {"Other.Third"}},
        HandRun{"NegativeFilter", {"--gtest_filter=-Other.*"}, "", 0,
                {"Running 2 tests", "[  PASSED  ] 2 tests."},
                {"Other.Third"}},
        HandRun{"DisabledTestsOnRequest", {"--gtest_also_run_disabled_tests"}, "", 1,
                {"Running 4 tests", "a disabled test ran", "[  FAILED  ] Other.DISABLED_Never"},
                {}},
        HandRun{"OneTestInThisProcess", {"--gtest_filter=Other.Third"}, "", 0,
                {"Running 1 test from 1 test suite.", "[  PASSED  ] 1 test."},
                {"process of its own"}}),
    [](const ::testing::TestParamInfo<HandRun> &info) { return std::string(info.param.Name); });

} // namespace
