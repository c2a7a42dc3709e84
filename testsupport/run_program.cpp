// The tests' way to run a program and keep what it printed: the shared child-process
// helper, with the output lines gathered into one text.

#include "run_program.h"

#include "subs_child.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child program and returns its status with everything it printed, in two ways. RunProgram
// fills a command for subs_child_run and gathers the lines through a callback.
// RunWithAddressSpaceLimit forks for itself, because the memory limit and the input file have to
// be put in place between fork and exec; its child writes to a temporary file that is read back
// once the child has been waited for. In both, 127 stands for a program that could not start and
// 128 plus the signal number for one a signal ended.
extern char **environ;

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
        // A child ended by SIGKILL (9) gives 137.
        result.Status = run.exited ? run.code : 128 + run.signal;
    }
    return result;
}

ProgramResult RunWithAddressSpaceLimit(unsigned long long Limit, const std::vector<std::string> &Argv,
                                       const std::vector<std::string> &Environment, const std::string &InputFile,
                                       const std::vector<std::string> &Unset)
{
    ProgramResult result;
    std::vector<std::string> envTexts;
    // An inherited variable is kept only when Unset does not name it and Environment does not set
    // it, so no inherited value stands in front of its replacement: PATH=/bin with an entry
    // PATH=/opt leaves PATH=/opt alone.
    for (char **entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const std::string &unset : Unset)
            dropped = dropped || unset == name;
        for (const std::string &set : Environment)
            dropped = dropped || set.substr(0, set.find('=')) == name;
        if (!dropped)
            envTexts.push_back(text);
    }
    envTexts.insert(envTexts.end(), Environment.begin(), Environment.end());
    std::vector<std::string> argTexts = Argv;
    // These pointers refer into argTexts and envTexts, which must not change from here on.
    // Building them before the fork leaves the child with nothing but system calls to make.
    std::vector<char *> argv, envp;
    for (std::string &text : argTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string &text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    char outputName[] = "limited-output-XXXXXX";
    int output = mkstemp(outputName);
    if (Argv.empty() || output < 0) {
        result.Status = 127;
        result.Output = "cannot run the program\n";
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int input = open(InputFile.c_str(), O_RDONLY);
        struct rlimit limit = {static_cast<rlim_t>(Limit), static_cast<rlim_t>(Limit)};
        // Descriptors 1 and 2 share one open file and so one offset, which keeps the two streams
        // in written order. Status 126 marks a failed setup, apart from 127 for a failed execve.
        if (input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 ||
            setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(output);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(outputName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    result.Output = text.str();
    unlink(outputName);
    // The fork failure is tested first, since status would still be 0 and read as a clean exit.
    result.Status = pid < 0 ? 127 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace tavre_test
