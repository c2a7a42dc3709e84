// vx_admin -check KVL against the session library: a configuration file that the session
// library refuses in part (a word over its length, a record of too many words, a line over
// the line cap) is reported with the session library's own words, each one an error, and
// something that is not a file in place of the configuration file is said to be so.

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
            if (message.Severity == TVX_SEVERITY_ERROR && (message.Code == 122 || message.Code == 0))
                errors.push_back(message.Text);
        host->tvx_Session_End();
        return errors;
    }

    tavre_test::LibraryTree tree{"library"};
};

TEST_F(CheckKvl, WhatTheSessionLibraryRefusesIsReportedInItsWords)
{
    struct Case {
        const char *name;
        std::string configuration;
    } cases[] = {
        {"alias of 200 characters", "%PLT x86_linux\n%MOD m1 01000 " + std::string(200, 'a') + "\n%MOD m2 01000\n"},
        {"eleven words", "%PLT x86_linux\n%MOD m1 01000 a b c d e f g h i\n%MOD m2 01000\n"},
        // The session library stops at the line: m2 after it is configured for nobody.
        {"line of 2 MiB", "%PLT x86_linux\n%MOD m1 01000\n#" + std::string(2 << 20, 'x') + "\n%MOD m2 01000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(kvl(), c.configuration);
        const std::vector<std::string> refused = session_errors();
        ASSERT_EQ(refused.size(), 1u);
        tavre_test::CliResult result = check_kvl();
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("=\n\n" + refused[0] + "\n1 errors found\n"), std::string::npos)
            << refused[0] << "\n" << result.output;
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
