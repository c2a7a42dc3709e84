// vx_admin -check KVL against the session library: every record of a configuration file
// that the session library refuses (too few or too many words, a word over its length or
// unfit for a name, a platform line of the wrong form or for another platform, a line over
// the line cap) is reported with the session library's own words and line, each one an
// error, and nothing it takes is; something that is not a file in place of the
// configuration file is said to be so.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "installed_library.h"
#include "run_program.h"
#include "tavre_host.h"
#include "test_files.h"

using tavre_test::CliRun;

namespace {

class CheckKvl : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"KVL_CONFIG", "KVL_PATH", "KVL_COMMAND"})
            ::unsetenv(name);
        install_models(tree, {{"m1", "x86_linux", {"01000"}}, {"m2", "x86_linux", {"01000"}}});
    }

    std::string kvl() const { return tree.Root() + "/data/x86_linux.kvl"; }

    tavre_test::CliResult check_kvl() const
    {
        CliRun run;
        run.args = {VX_ADMIN_PROGRAM, "-check", "KVL"};
        run.env = {{"KVL_HOME", tree.Root()}, {"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_CONFIG", std::nullopt}};
        return tavre_test::run_cli(run);
    }

    // The errors the session library reports while it reads the library's configuration
    // file, each text as it words it.
    std::vector<std::string> session_errors() const
    {
        tavre_test::Host host;
        host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "check test");
        host->tvx_Session_SetProductRoot(tree.Root().c_str());
        uint32_t id = TVX_MODEL_NONE;
        host->tvx_Session_CreateModel("m1", &id);
        std::vector<std::string> errors;
        for (const tavre_test::DrainedMessage &message : host.Drain())
            if (message.Severity == TVX_SEVERITY_ERROR && (message.Code == 122 || message.Code == 131 || message.Code == 0))
                errors.push_back(message.Text);
        host->tvx_Session_End();
        return errors;
    }

    tavre_test::LibraryTree tree{"library"};
};

// Each case follows two good model lines (so that the report has no model to name) with
// the lines under test; the check must report exactly what the session library refused,
// in order, and count each.
TEST_F(CheckKvl, WhatTheSessionLibraryRefusesIsReportedInItsWords)
{
    const std::string good = "%PLT x86_linux\n%MOD m1 01000\n%MOD m2 01000\n";
    struct Case {
        const char *name;
        std::string lines;
        std::size_t refused; // how many messages the session library gives
    } cases[] = {
        {"model line without a word", "%MOD\n", 1},
        {"model line of one word", "%MOD m1\n", 1},
        {"key run into its only word", "%MODm1\n", 1},
        // Named at the line where it starts.
        {"record continued on the next line", "%MOD m1 01000 a\\\nb\x01\n%MOD m2 01000\n", 1},
        {"one word and a CR LF line end", "%MOD m1\r\n", 1},
        {"eleven words", "%MOD m1 01000 a b c d e f g h i\n", 1},
        {"alias of 200 characters", "%MOD m1 01000 " + std::string(200, 'a') + "\n", 1},
        {"version '..'", "%MOD m1 ..\n", 1},
        {"version holding a slash", "%MOD m1 a/b\n", 1},
        {"alias holding an escape", "%MOD m1 01000 a\x1b[2J\n", 1},
        {"word holding a NUL byte", std::string("%MOD m1 01000 a\0b\n", 18), 1},
        {"platform line without a word", "%PLT\n", 1},
        {"platform line of two words", "%PLT x86_linux sparc\n", 1},
        // The model lines under another platform are passed over without a word.
        {"another platform", "%PLT sparc\n%MOD\n%MOD m1\n", 1},
        {"another platform and back", "%PLT sparc\n%MOD\n%PLT x86_linux\n%MOD\n", 2},
        {"platform word in other letter case", "%PLT X86_Linux\n%MOD m1\n", 1},
        {"lines that are no records of the session library", "%mod\n#%MOD\n%MO D\n%EXE\n%MPC p 01000\n", 0},
        // The session library stops at the line: m2 after it is configured for nobody.
        {"line of 2 MiB", "#" + std::string(2 << 20, 'x') + "\n%MOD m2 01000\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(kvl(), good + c.lines);
        const std::vector<std::string> refused = session_errors();
        ASSERT_EQ(refused.size(), c.refused);
        std::string said;
        for (const std::string &text : refused)
            said += text;
        tavre_test::CliResult result = check_kvl();
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("=\n\n" + said + "\n" + std::to_string(refused.size()) + " errors found\n"),
                  std::string::npos)
            << said << "\n" << result.output;
    }
}

// A configuration file of 4 GiB (sparse: no disk) whose third line never ends: checked in
// an address space of a few hundred MiB, reported at that line.
TEST_F(CheckKvl, AHugeConfigurationFileIsReadInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#endif
    write_file(kvl(), "%PLT x86_linux\n%MOD m1 01000\n");
    ASSERT_EQ(::truncate(kvl().c_str(), off_t(4) << 30), 0) << std::strerror(errno);
    write_file("empty.txt", "");
    tavre_test::ProgramResult run =
        tavre_test::RunWithAddressSpaceLimit(384ull << 20, {VX_ADMIN_PROGRAM, "-check", "KVL"},
                                             {"KVL_HOME=" + tree.Root()}, "empty.txt", {"KVL_CONFIG", "VX_ADMIN_DEBUG"});
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("File '" + kvl() + "', Line 3 is longer than 1048576 characters: the rest of the file "
                              "is not read.\n\n1 errors found\n"),
              std::string::npos)
        << run.Output;
}

TEST_F(CheckKvl, SomethingThatIsNoFileInPlaceOfTheConfigurationIsSaidToBeSo)
{
    const std::string said = "File '" + kvl() + "' is not a regular file: no model is read from it.\n\n1 errors found\n";
    struct Case {
        const char *name;
        int (*make)(const char *path);
    } cases[] = {
        {"FIFO", [](const char *path) { return ::mkfifo(path, 0644); }},
        {"directory", [](const char *path) { return ::mkdir(path, 0755); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(kvl());
        ASSERT_EQ(c.make(kvl().c_str()), 0);
        tavre_test::CliResult result = check_kvl();
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("file empty"), std::string::npos) << result.output;
    }
}

} // namespace
