// Runs a program as a child process (through the shared child-process helper: an
// argument array, no shell) and collects what it writes to standard output and standard
// error.
#ifndef TAVRE_TEST_RUN_PROGRAM_H
#define TAVRE_TEST_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace tavre_test {

struct ProgramResult {
    int Status = -1;    // exit status; 128 + the signal number when a signal ended it
    std::string Output; // standard output and standard error, interleaved as written
};

// Runs Argv[0] (found through PATH when it holds no "/") with Argv as its arguments, in
// Directory (the current one when empty), with the environment less the variables that
// Unset names, plus Environment's "NAME=value" entries (which replace variables of the
// same name).  A program that cannot be started gives status 127 and a line saying why.
ProgramResult RunProgram(const std::vector<std::string> &Argv,
                         const std::vector<std::string> &Environment = {},
                         const std::string &Directory = {},
                         const std::vector<std::string> &Unset = {});

// Runs the program at Argv[0] with Argv as its arguments, with the environment less the
// variables that Unset names plus Environment's entries, its standard input from
// InputFile and its address space limited to Limit bytes (RLIMIT_AS), so that a test can
// show that the program does not take memory in proportion to a huge (sparse) input.
// Standard output and standard error are gathered as RunProgram gathers them.
ProgramResult RunWithAddressSpaceLimit(unsigned long long Limit, const std::vector<std::string> &Argv,
                                       const std::vector<std::string> &Environment, const std::string &InputFile,
                                       const std::vector<std::string> &Unset = {});

} // namespace tavre_test

#endif
