// The tests' way to run a program and keep what it printed: the shared child-process
// helper, with the output lines gathered into one text.

#include "run_program.h"

#include "subs_child.h"

#include <cstring>

namespace tavre_test {

ProgramResult RunProgram(const std::vector<std::string> &Argv, const std::vector<std::string> &Environment,
                         const std::string &Directory, const std::vector<std::string> &Unset)
{
    ProgramResult result;
    if (Argv.empty()) {
        result.Status = 127;
        result.Output = "no program to run\n";
        return result;
    }
    SubsChildCommand command;
    command.program = Argv[0];
    command.arguments = Argv;
    command.search_path = true;
    command.directory = Directory;
    command.set_environment = Environment;
    command.unset_environment = Unset;
    SubsChildWatch watch;
    watch.on_line = [&](const std::string &line) { result.Output += line; };
    watch.max_line = 1 << 16;
    SubsChildResult run = subs_child_run(command, watch);
    if (!run.started) {
        result.Status = 127;
        result.Output += "cannot start " + Argv[0] + ": " + std::strerror(run.error) + "\n";
    } else {
        result.Status = run.exited ? run.code : 128 + run.signal;
    }
    return result;
}

} // namespace tavre_test
