// cli_runner.h: runs a command-line program as a test would type it, and compares what
// it printed with a golden file.
//
// The program runs through the shared child-process helper (subs_child): its input fed
// through a pipe, its standard output and standard error gathered as one text in the
// order written, an environment of the test's choosing, and a deadline after which it is
// stopped with its whole process group (SIGINT, then SIGTERM, then SIGKILL), so a
// program that hangs fails its test instead of the suite.  Golden files hold the
// expected output with the texts that change from run to run (the test's working
// directory) replaced by tokens.
#ifndef TAVRE_CLI_RUNNER_H
#define TAVRE_CLI_RUNNER_H

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tavre_test {

struct CliRun {
    std::vector<std::string> args;  // args[0] is the program's path
    // Changes to the test's own environment: a value sets the variable, none removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string input;              // written to standard input, which is then closed
    std::string directory;          // working directory; empty: the test's
    std::chrono::milliseconds timeout{20000};
};

struct CliResult {
    int status = -1;         // exit status; -1 when the program did not exit by itself
    int signal = 0;          // the signal that ended it, if one did
    bool timed_out = false;  // stopped at the deadline
    std::string output;      // standard output and standard error, as written
};

// Runs the program to its end (or its deadline).  A program that cannot be started
// gives status 127 and a line saying why.
CliResult run_cli(const CliRun &run);

// Replaces every occurrence of each text by its token, in order.
std::string normalize_output(std::string text, const std::vector<std::pair<std::string, std::string>> &tokens);

// Compares text with the golden file.  With TAVRE_UPDATE_GOLDEN=1 in the environment the
// file is written instead, and the comparison passes; any other value (0, empty) compares.
::testing::AssertionResult matches_golden(const std::string &golden_path, const std::string &text);

}  // namespace tavre_test

#endif
