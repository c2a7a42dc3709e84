// Test main shared by every test program.
//
// CTest runs each test case in a process of its own (gtest_discover_tests); this main
// gives that process a fresh temporary working directory, because the libraries under
// test keep process-wide state and write files such as kvl_trace.out into the working
// directory.  The directory is removed afterwards unless TAVRE_KEEP_TEST_DIR is set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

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
