// cli_runner.cpp: the command-line test runner (see cli_runner.h), over the shared
// child-process helper.

#include "cli_runner.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "subs_child.h"

namespace tavre_test {

// A failed start gives status 127, as in a shell, an exit gives the program's own code, and a
// signal leaves status at -1 and sets signal instead. The flag timed_out is independent of these,
// since a program stopped at the deadline may still exit with a code.
CliResult run_cli(const CliRun &run)
{
    CliResult result;
    if (run.args.empty()) {
        result.status = 127;
        result.output = "cli_runner: no program given\n";
        return result;
    }
    SubsChildCommand command;
    command.program = run.args[0];
    command.arguments = run.args;
    command.directory = run.directory;
    for (const auto &[name, value] : run.env) {
        if (value)
            command.set_environment.push_back(name + "=" + *value);
        else
            command.unset_environment.push_back(name);
    }
    command.input = SubsChildInput::Feed;
    command.input_data = run.input;

    using Clock = std::chrono::steady_clock;
    // Fixed before the program starts, so the time that starting takes counts against the timeout
    // too.
    Clock::time_point deadline = Clock::now() + run.timeout;
    SubsChildWatch watch;
    watch.on_line = [&](const std::string &line) { result.output += line; };
    watch.max_line = 1 << 16;
    watch.poll_ms = 50;
    watch.term_after_ms = 200;
    watch.kill_after_ms = 200;
    watch.interrupt = [&] {
        if (Clock::now() < deadline)
            return false;
        result.timed_out = true;
        return true;
    };

    SubsChildResult child = subs_child_run(command, watch);
    if (!child.started) {
        result.status = 127;
        result.output += "cli_runner: cannot start " + run.args[0] + ": " + std::strerror(child.error) + "\n";
    } else if (child.exited) {
        result.status = child.code;
    } else {
        result.signal = child.signal;
    }
    return result;
}

std::string normalize_output(std::string text, const std::vector<std::pair<std::string, std::string>> &tokens)
{
    // Each pair works on the result of the one before, so a longer path must come before its own
    // prefix: with /tmp/a first, /tmp/a/b becomes the token followed by /b. An empty literal is
    // skipped because find would match it without ever moving start on.
    for (const auto &[literal, token] : tokens) {
        if (literal.empty())
            continue;
        std::string out;
        std::size_t start = 0;
        // The search goes on behind the literal in the old text, never inside the inserted token,
        // so a token may contain its own literal: with a replaced by aa, bab becomes baab.
        for (std::size_t at; (at = text.find(literal, start)) != std::string::npos; start = at + literal.size())
            out.append(text, start, at - start).append(token);
        out.append(text, start, std::string::npos);
        text = std::move(out);
    }
    return text;
}

::testing::AssertionResult matches_golden(const std::string &golden_path, const std::string &text)
{
    const char *update = std::getenv("TAVRE_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        std::ofstream(golden_path, std::ios::binary) << text;
        return ::testing::AssertionSuccess() << "updated " << golden_path;
    }
    // Read as binary, like the write above, so that line ends and a missing final newline count as
    // differences.
    std::ifstream in(golden_path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << "no golden file " << golden_path
                                             << " (TAVRE_UPDATE_GOLDEN=1 writes it); the output was:\n"
                                             << text;
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "output differs from " << golden_path << "\n--- expected\n"
                                         << expected << "--- actual\n"
                                         << text << "---";
}

}  // namespace tavre_test
