// vx_admin -check from end to end: the five reports on a library whose configuration file
// names a version with newer ones beside it, a version the library lacks, a model the
// library lacks, a built-in model found on disk and a model in another letter case; the
// library's CRC check program (a script in its bin directory) and a library without one.
// The reports' bytes are pinned by the golden files.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_golden.h"
#include "cli_runner.h"
#include "installed_library.h"
#include "medium.h"
#include "test_files.h"

using tavre_test::CliRun;

namespace {

class VxAdminCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_models(tree, {{"m1", "x86_linux", {"01000", "01001"}},
                              {"m2", "x86_linux", {"01000"}},
                              {"m3", "x86_linux", {"00100"}},
                              {"m4", "solaris", {"01000"}}});
        write_file(tree.Root() + "/models/kwelm_model/x86_linux/kwelm_model01000.mdl", "%MOD kwelm_model 01000\n");
        write_file(tree.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n"
                                                        "%MOD m1 01000\n"
                                                        "%MOD m2 02000\n"
                                                        "%MOD ghost 01000\n"
                                                        "%MOD kwelm_model 01000\n"
                                                        "%MOD M3 00100\n");
    }

    tavre_test::CliResult check(const std::vector<std::string> &words) const
    {
        CliRun run;
        run.args = {VX_ADMIN_PROGRAM, "-check"};
        run.args.insert(run.args.end(), words.begin(), words.end());
        run.env = {{"KVL_HOME", tree.Root()}, {"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_CONFIG", std::nullopt}};
        return tavre_test::run_cli(run);
    }

    tavre_test::LibraryTree tree{"library"};
};

TEST_F(VxAdminCheck, EveryReport)
{
    tavre_test::WriteScript(tree.Root() + "/bin/crcmdl", "echo \"crcmdl $*\"\n"
                                                         "echo \"3 files checked\" >&2\n"
                                                         "printf 'no newline at the end'\n");
    tavre_test::CliResult result = check({"kvl", "TOC", "File", "CRC", "rpt"});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(matches_cli_golden("check_every_report", result.output));
}

// Without the check program the CRC report says so, and the next report still runs.
TEST_F(VxAdminCheck, WithoutTheCheckProgram)
{
    tavre_test::CliResult result = check({"CRC", "RPT"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(matches_cli_golden("check_without_crcmdl", result.output));
}

// The check program is the library's own: one reached through a link out of the library
// is not run, and the report says so as it does for a missing one.
TEST_F(VxAdminCheck, CheckProgramLinkedFromOutsideIsNotRun)
{
    tavre_test::WriteScript("outside_crcmdl", "echo ran > ran_outside\n");
    std::filesystem::create_directories(tree.Root() + "/bin");
    std::filesystem::create_symlink(std::filesystem::absolute("outside_crcmdl"), tree.Root() + "/bin/crcmdl");
    tavre_test::CliResult result = check({"CRC"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Can't run file: " + tree.Root() + "/bin/crcmdl\nCRC check aborted\n"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists("ran_outside"));
}

// The library's cache is read through the library's door: a cache that is a link to a
// file outside the library is taken for a missing one, never read.
TEST_F(VxAdminCheck, CacheLinkedFromOutsideIsNotRead)
{
    std::string toc = tavre_test::ReadTextFile(tree.Root() + "/data/vx_toc.dat");
    for (std::size_t at = toc.find("m2"); at != std::string::npos; at = toc.find("m2", at))
        toc.replace(at, 2, "zz");
    write_file("outside_toc.dat", toc);
    std::filesystem::remove(tree.Root() + "/data/vx_toc.dat");
    std::filesystem::create_symlink(std::filesystem::absolute("outside_toc.dat"), tree.Root() + "/data/vx_toc.dat");
    tavre_test::CliResult result = check({"TOC"});
    EXPECT_EQ(result.status, 4) << result.output;
    EXPECT_NE(result.output.find("Error: can't find table-of-contents file " + tree.Root() + "/data/vx_toc.dat"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("zz"), std::string::npos) << result.output;
}

// Scripts read the report: an empty configuration file, or one whose versions are all
// gone, still ends with status 0, and the KVL report says what is wrong.
TEST_F(VxAdminCheck, ConfigurationEmptyOrNamingVersionsThatAreGone)
{
    struct Case {
        const char *name, *configuration, *report;
    } cases[] = {
        {"empty", "", "Configuration (KVL) file empty: it names no model\n\n1 errors found\n"},
        {"only a platform record", "%PLT x86_linux\n# nothing else\n",
         "Configuration (KVL) file empty: it names no model\n\n1 errors found\n"},
        {"versions gone", "%PLT x86_linux\n%MOD m2 00900\n",
         "model: m2                   version: 00900\n"
         "    possible alternates: m2                   version: 01000 x86_linux\n\n1 errors found\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(tree.Root() + "/data/x86_linux.kvl", c.configuration);
        tavre_test::CliResult result = check({"KVL"});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find(c.report), std::string::npos) << result.output;
    }
}

} // namespace
