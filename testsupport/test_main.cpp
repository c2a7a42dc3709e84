// Test main shared by every test program.
//
// CTest runs each test case in a process of its own (gtest_discover_tests, which names
// one test with --gtest_filter); this main gives that process a fresh temporary working
// directory, because the libraries under test keep process-wide state and write files
// such as kvl_trace.out into the working directory.  The directory is removed afterwards
// unless TAVRE_KEEP_TEST_DIR is set.
//
// Started by hand with no filter, or with a filter that may select several tests, the
// program runs the same way: it lists the selected tests and runs each one in a child
// process of its own, showing the output of those that fail.  --gtest_list_tests and a
// filter naming one test run in this process.

#include "run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

#ifdef TAVRE_LSAN_SUPPRESSIONS
// The sanitizer build: LeakSanitizer's suppressions of leaks inside the X and Motif
// libraries, and its own exit code, so that a leak in a death test's child that exits
// with 1 anyway changes its status (LSAN_OPTIONS from the environment adds to or
// overrides this; `make test-asan` sets the same).
extern "C" const char *__lsan_default_options()
{
    return "exitcode=23:suppressions=" TAVRE_LSAN_SUPPRESSIONS;
}
#endif

namespace {

#ifdef GTEST_FLAG_GET
#define TAVRE_GTEST_FLAG(name) GTEST_FLAG_GET(name)
#else
#define TAVRE_GTEST_FLAG(name) ::testing::GTEST_FLAG(name)
#endif

// A filter that names exactly one test: test names never hold a pattern character.
bool NamesOneTest(const std::string &Filter)
{
    return Filter.find_first_of("*?:-") == std::string::npos;
}

// The tests that Filter selects, as "Suite.Name", from the program's own listing; false
// when the listing failed.
bool SelectedTests(const std::string &Self, const std::string &Filter, bool Disabled,
                   std::vector<std::string> &tests)
{
    std::vector<std::string> argv = {Self, "--gtest_list_tests", "--gtest_filter=" + Filter};
    tavre_test::ProgramResult listing = tavre_test::RunProgram(argv);
    if (listing.Status != 0) {
        std::printf("%sListing the tests failed (status %d).\n", listing.Output.c_str(), listing.Status);
        return false;
    }
    std::istringstream lines(listing.Output);
    std::string line, suite;
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, line.find("  #")); // drop "# GetParam() = ..."
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name.empty())
            continue;
        if (name[0] != ' ') {
            suite = name;
            continue;
        }
        name.erase(0, name.find_first_not_of(' '));
        if (!Disabled && (suite.rfind("DISABLED_", 0) == 0 || name.rfind("DISABLED_", 0) == 0))
            continue;
        tests.push_back(suite + name);
    }
    return true;
}

// Runs each selected test in a child process of its own, as CTest does.
int RunEachInItsOwnProcess(const std::vector<std::string> &Args)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = TAVRE_GTEST_FLAG(filter);
    const bool disabled = TAVRE_GTEST_FLAG(also_run_disabled_tests);
    std::vector<std::string> tests;
    if (!SelectedTests(self, filter, disabled, tests))
        return 1;

    std::printf("[==========] Running %zu tests, each in a process of its own as CTest does "
                "(--gtest_filter=<Suite.Test> runs one in this process).\n",
                tests.size());
    std::fflush(stdout);
    std::vector<std::string> failed;
    size_t skipped = 0;
    for (const std::string &test : tests) {
        std::vector<std::string> argv = {Args[0]};
        for (size_t i = 1; i < Args.size(); ++i)
            if (Args[i].rfind("--gtest_filter=", 0) != 0)
                argv.push_back(Args[i]);
        argv.push_back("--gtest_filter=" + test);
        argv[0] = self;

        auto start = std::chrono::steady_clock::now();
        tavre_test::ProgramResult run = tavre_test::RunProgram(argv);
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        if (run.Status != 0) {
            std::printf("%s[  FAILED  ] %s (status %d, %lld ms)\n", run.Output.c_str(), test.c_str(),
                        run.Status, ms);
            failed.push_back(test);
        } else if (run.Output.find("[  SKIPPED ]") != std::string::npos) {
            std::printf("[  SKIPPED ] %s (%lld ms)\n", test.c_str(), ms);
            ++skipped;
        } else {
            std::printf("[       OK ] %s (%lld ms)\n", test.c_str(), ms);
        }
        std::fflush(stdout);
    }
    std::printf("[==========] %zu tests ran.\n", tests.size());
    std::printf("[  PASSED  ] %zu tests.\n", tests.size() - failed.size() - skipped);
    if (skipped)
        std::printf("[  SKIPPED ] %zu tests.\n", skipped);
    if (!failed.empty()) {
        std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
        for (const std::string &test : failed)
            std::printf("[  FAILED  ] %s\n", test.c_str());
    }
    return failed.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (TAVRE_GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!NamesOneTest(TAVRE_GTEST_FLAG(filter)))
        return RunEachInItsOwnProcess(args);

    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavre-test-XXXXXX";
    std::string dir;
    if (char *made = mkdtemp(pattern.data())) {
        dir = made;
        if (chdir(dir.c_str()) != 0) {
            std::perror("chdir");
            return 2;
        }
    } else {
        std::perror("mkdtemp");
        return 2;
    }

    int rc = RUN_ALL_TESTS();

    if (!std::getenv("TAVRE_KEEP_TEST_DIR")) {
        std::error_code ec;
        if (chdir("/") == 0)
            fs::remove_all(dir, ec);
    }
    return rc;
}
