// The command-line runner: what a program prints, its status, its input and environment,
// and the deadline that ends a program that hangs.

#include "cli_runner.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

using tavre_test::CliRun;
using tavre_test::run_cli;

// Checks run_cli by describing a program in a CliRun, running it and comparing the CliResult;
// shell wraps a script for /bin/sh -c, so most tests need no program file. The last two tests
// cover normalize_output and matches_golden instead. They write golden.txt into the working
// directory and set or clear TAVRE_UPDATE_GOLDEN in this process, because matches_golden takes its
// mode from there.
CliRun shell(const std::string &script)
{
    CliRun run;
    run.args = {"/bin/sh", "-c", script};
    return run;
}

TEST(CliRunner, KeepsBothStreamsInOrderTheStatusAndTheInput)
{
    // cat ends only at end of input, so the later lines appear only if run_cli closes the child's
    // input after writing it. The error line between two ordinary ones shows that the order across
    // the streams is kept.
    CliRun run = shell("cat; echo to-error >&2; echo last; exit 3");
    run.input = "line one\nline two\n";
    tavre_test::CliResult result = run_cli(run);
    EXPECT_EQ(result.output, "line one\nline two\nto-error\nlast\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_FALSE(result.timed_out);
}

TEST(CliRunner, SetsAndRemovesEnvironmentVariables)
{
    ::setenv("CLI_RUNNER_GONE", "present", 1);
    // The variable was set in this process above, so the fallback word "unset" can only come from
    // the nullopt entry having removed it.
    CliRun run = shell("echo \"${CLI_RUNNER_SET}-${CLI_RUNNER_GONE:-unset}\"");
    run.env = {{"CLI_RUNNER_SET", "given"}, {"CLI_RUNNER_GONE", std::nullopt}};
    EXPECT_EQ(run_cli(run).output, "given-unset\n");
}

// The program ignores the polite signals; it goes all the same.
TEST(CliRunner, StopsAProgramThatHangsAtTheDeadline)
{
    // The loop has no end of its own, and 300 ms falls within its first sleep. A program ended by
    // a signal has no exit status, hence the -1.
    CliRun run = shell("trap '' INT TERM; echo started; while :; do sleep 1; done");
    run.timeout = std::chrono::milliseconds(300);
    tavre_test::CliResult result = run_cli(run);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(result.output, "started\n");
}

TEST(CliRunner, AProgramThatCannotStartExitsWith127)
{
    CliRun run;
    run.args = {"./no-such-program"};
    tavre_test::CliResult result = run_cli(run);
    EXPECT_EQ(result.status, 127);
    // A program may exit with 127 itself; the text tells the two cases apart.
    EXPECT_NE(result.output.find("cannot start"), std::string::npos);
}

TEST(CliRunner, GoldenTextsCompareAfterTokensReplaceVaryingParts)
{
    // Both occurrences must be replaced, also the one that is only the start of a longer path.
    std::string text = tavre_test::normalize_output("root /tmp/x/lib and /tmp/x\n", {{"/tmp/x", "@DIR@"}});
    EXPECT_EQ(text, "root @DIR@/lib and @DIR@\n");

    ::unsetenv("TAVRE_UPDATE_GOLDEN");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the comparison reads it.
    std::ofstream("golden.txt") << text;
    EXPECT_TRUE(tavre_test::matches_golden("golden.txt", text));
    EXPECT_FALSE(tavre_test::matches_golden("golden.txt", text + "more\n"));
    EXPECT_FALSE(tavre_test::matches_golden("missing.txt", text));
}

// Only TAVRE_UPDATE_GOLDEN=1 rewrites a golden file; 0 or an empty value compares.
TEST(CliRunner, OnlyUpdateGoldenOneRewritesTheGoldenFile)
{
    auto golden = [] {
        std::ifstream in("golden.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // "yes" would pass a test for any non-empty value, and "10" one that looks only at the first
    // character.
    for (const char *value : {"0", "", "yes", "10"}) {
        SCOPED_TRACE(std::string("TAVRE_UPDATE_GOLDEN=") + value);
        std::ofstream("golden.txt") << "expected\n";
        ::setenv("TAVRE_UPDATE_GOLDEN", value, 1);
        EXPECT_FALSE(tavre_test::matches_golden("golden.txt", "actual\n"));
        EXPECT_EQ(golden(), "expected\n");
        EXPECT_FALSE(tavre_test::matches_golden("missing.txt", "actual\n"));
        // Comparing with a golden file that does not exist must not create it.
        EXPECT_FALSE(std::ifstream("missing.txt").good());
    }
    ::setenv("TAVRE_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(tavre_test::matches_golden("golden.txt", "actual\n"));
    EXPECT_EQ(golden(), "actual\n");
    ::unsetenv("TAVRE_UPDATE_GOLDEN");
}

}  // namespace
