// vx_admin -purge from end to end on a library of installed versions: the question on
// standard input, the versions that go and those kept (the newest ones and the one a
// configuration file names), the configuration file with the purged version commented
// out, the library cache, purge.log, and the dry run of NO_PURGE that changes nothing.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_golden.h"
#include "cli_runner.h"
#include "installed_library.h"
#include "run_program.h"
#include "test_files.h"
#include "unprivileged.h"

namespace fs = std::filesystem;
using tavre_test::CliRun;

namespace {

// m1 01000 is named only by a line that gives it an alias, in another case, after the
// line of the model's newest configured version.
const char kConfiguration[] = "# site configuration\n"
                              "%PLT x86_linux\n"
                              "%MOD m1 01003\n"
                              "%MOD m2 01001\n"
                              "   %mod M1 01000 m1_old\n";

class VxAdminPurge : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_models(tree, {{"m1", "x86_linux", {"01000", "01001", "01002", "01003", "01004"}},
                              {"m2", "x86_linux", {"01000", "01001"}}});
        write_file(kvl(), kConfiguration);
        write_file("list.txt", "# models to purge\nm1\nmodel: m2 versions: 01000\n");
        toc_before = read_file(tree.Root() + "/data/vx_toc.dat");
    }

    tavre_test::CliResult purge(const std::string &answer, const std::vector<std::string> &options = {"-keep", "3"},
                                bool dry_run = false) const
    {
        CliRun run;
        run.args = {VX_ADMIN_PROGRAM, "-purge"};
        run.args.insert(run.args.end(), options.begin(), options.end());
        run.args.push_back("list.txt");
        run.input = answer;
        run.env = {{"KVL_HOME", tree.Root()}, {"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_CONFIG", std::nullopt},
                   {"NO_PURGE", dry_run ? std::optional<std::string>("1") : std::nullopt}};
        return tavre_test::run_cli(run);
    }

    std::string kvl() const { return tree.Root() + "/data/x86_linux.kvl"; }

    // The versions of m1 whose description file and library are still there.
    std::vector<std::string> m1_left() const
    {
        std::vector<std::string> left;
        for (const char *version : {"01000", "01001", "01002", "01003", "01004"})
            if (fs::exists(installed_mdl(tree, "m1", "x86_linux", version)) &&
                fs::exists(installed_so(tree, "m1", "x86_linux", version)))
                left.push_back(version);
        return left;
    }

    std::string toc_before;
    tavre_test::LibraryTree tree{"library"};
};

const std::vector<std::string> kAllOfM1 = {"01000", "01001", "01002", "01003", "01004"};

// Lines of a text with the date of the purge's start in place of the ctime text.
std::string without_dates(std::string text)
{
    for (const std::string marker : {"# Models removed by Vx_Admin: ", "Files removed by Vx_Admin on: "})
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            text.replace(at + marker.size(), text.find('\n', at) - at - marker.size(), "@DATE@");
    return text;
}

TEST_F(VxAdminPurge, PurgesTheOldVersionsAndKeepsTheConfiguredOne)
{
    tavre_test::CliResult result = purge("y\n");
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(matches_cli_golden("purge_complete", result.output));

    // Of five versions with three kept, the two oldest would go; the one the alias line
    // names stays, and m2's two versions are fewer than three.
    EXPECT_EQ(m1_left(), (std::vector<std::string>{"01000", "01002", "01003", "01004"}));
    EXPECT_TRUE(fs::exists(installed_mdl(tree, "m2", "x86_linux", "01000")));

    // Every configuration line stays as it was; the purge adds its note.
    EXPECT_EQ(without_dates(read_file(kvl())), "%PLT x86_linux\n\n"
                                               "# Models removed by Vx_Admin: @DATE@\n"
                                               "#\tpurged: m1, 01001\n"
                                               "# site configuration\n"
                                               "%MOD m1 01003\n"
                                               "%MOD m2 01001\n"
                                               "   %mod M1 01000 m1_old\n");
    EXPECT_EQ(without_dates(read_file("purge.log")),
              "Files removed by Vx_Admin on: @DATE@\n"
              "File: " + tree.Root() + "/models/m1/x86_linux/m101001.mdl is deleted\n"
              "File: " + tree.Root() + "/models/m1/x86_linux/m101001.so is deleted (model-versioned)\n");

    // The library cache lists what is left.
    CliRun list;
    list.args = {VX_ADMIN_PROGRAM, "-list"};
    list.env = {{"KVL_HOME", tree.Root()}};
    EXPECT_NE(tavre_test::run_cli(list).output.find("model: m1\n    platform: x86_linux\n        version: 01000\n"
                                                     "        version: 01002\n        version: 01003\n"
                                                     "        version: 01004\nmodel: m2\n"),
              std::string::npos);
}

// A version that any %MOD line of a configuration file names is never purged, however
// few versions are kept: here the newest two and both configured ones stay.
TEST_F(VxAdminPurge, NoVersionAConfigurationLineNamesIsPurged)
{
    write_file(kvl(), "%PLT x86_linux\n%MOD m1 01003\n%MOD m1 01000 m1_old\n");
    tavre_test::CliResult result = purge("y\n", {"-keep", "2"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(m1_left(), (std::vector<std::string>{"01000", "01003", "01004"}));
    std::string configuration = read_file(kvl());
    EXPECT_NE(configuration.find("%MOD m1 01003\n%MOD m1 01000 m1_old\n"), std::string::npos) << configuration;
    EXPECT_EQ(result.output.find("version: 01000"), std::string::npos) << result.output;
}

TEST_F(VxAdminPurge, DryRunSaysTheSameAndChangesNothing)
{
    tavre_test::CliResult result = purge("y\n", {"-keep", "3"}, true);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(matches_cli_golden("purge_complete", result.output));
    EXPECT_EQ(m1_left(), kAllOfM1);
    EXPECT_EQ(read_file(kvl()), kConfiguration);
    EXPECT_EQ(read_file(tree.Root() + "/data/vx_toc.dat"), toc_before);
    EXPECT_NE(read_file("purge.log").find("m101001.mdl is deleted\n"), std::string::npos);
    EXPECT_NE(read_file("purge.log").find("m101001.so is deleted (model-versioned)\n"), std::string::npos);
}

// The question: characters other than y and n are passed over, and the end of input is a
// no, so that a run without standard input ends instead of waiting for ever.
TEST_F(VxAdminPurge, AnswersOnStandardInput)
{
    struct Case {
        const char *input;
        int status;
        bool purged;
    } cases[] = {
        {"", 1, false},
        {"\n\n", 1, false},
        {"n\n", 1, false},
        {"what? No\n", 1, false},
        {"sure? Y\n", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        tavre_test::CliResult result = purge(c.input);
        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_EQ(m1_left().size(), c.purged ? 4u : 5u);
        if (!c.purged) {
            EXPECT_TRUE(matches_cli_golden("purge_answered_no", result.output));
            EXPECT_EQ(read_file(kvl()), kConfiguration);
        }
    }
}

// Platforms asked for that the library lacks are never replaced by the tool's own one.
TEST_F(VxAdminPurge, PlatformNotInTheLibraryPurgesNothing)
{
    tavre_test::CliResult result = purge("y\n", {"-keep", "2", "-platform", "hp700"});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(matches_cli_golden("purge_platform_not_in_library", result.output));
    EXPECT_EQ(m1_left(), kAllOfM1);
    EXPECT_EQ(read_file(kvl()), kConfiguration);
}

// A purge that cannot write purge.log in its working directory says why, once, and
// removes nothing.
TEST_F(VxAdminPurge, PurgeLogThatCannotBeWrittenStopsItBeforeAnyRemoval)
{
    struct Case {
        const char *name, *reason;
        void (*prepare)();
    } cases[] = {
        {"a directory in its place", "Is a directory", [] { fs::create_directory("purge.log"); }},
        {"a read-only working directory", "Permission denied",
         [] { fs::permissions(".", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                              fs::perm_options::remove); }},
    };
    // Access bits do not bind root: every case runs as an ordinary user.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tavre_test::RunUnprivileged([&] {
            c.prepare();
            tavre_test::CliResult result = purge("y\n");
            fs::permissions(".", fs::perms::owner_write, fs::perm_options::add);
            EXPECT_EQ(result.status, 2) << result.output;
            const std::string line = std::string("purge.log: ") + c.reason + "\n";
            std::size_t at = result.output.find(line);
            EXPECT_NE(at, std::string::npos) << result.output;
            EXPECT_EQ(result.output.find(line, at + 1), std::string::npos) << "said once";
            EXPECT_EQ(result.output.find("Problem purging"), std::string::npos) << result.output;
            EXPECT_EQ(m1_left(), kAllOfM1);
            EXPECT_EQ(read_file(kvl()), kConfiguration);
        });
        fs::remove_all("purge.log");
    }
}

TEST_F(VxAdminPurge, ModelListThatCannotBeOpened)
{
    fs::remove("list.txt");
    tavre_test::CliResult result = purge("y\n");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find("Can't open file: list.txt\n"), std::string::npos);
    EXPECT_EQ(m1_left(), kAllOfM1);
}

// A model list of 4 GiB (a sparse file: no disk) whose second line never ends: the list is
// read line by line, so a run whose address space is a few hundred MiB refuses it at that
// line, in its own words, and purges nothing.
TEST_F(VxAdminPurge, AHugeModelListIsRefusedAtItsOverlongLineWithoutTakingItsSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#endif
    {
        int fd = ::open("list.txt", O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "m1\n", 3), 3);
        ASSERT_EQ(::ftruncate(fd, off_t(4) << 30), 0) << std::strerror(errno);
        ::close(fd);
    }
    write_file("answer.txt", "y\n");
    tavre_test::ProgramResult run = tavre_test::RunWithAddressSpaceLimit(
        384ull << 20, {VX_ADMIN_PROGRAM, "-purge", "-keep", "3", "list.txt"}, {"KVL_HOME=" + tree.Root()},
        "answer.txt", {"KVL_CONFIG", "VX_ADMIN_DEBUG", "NO_PURGE"});
    EXPECT_EQ(run.Status, 2) << run.Output;
    EXPECT_NE(run.Output.find("Can't read file: list.txt: line 2 is longer than 1048576 characters\n"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(m1_left(), kAllOfM1);
    EXPECT_EQ(read_file(kvl()), kConfiguration);
}

// A configuration file of 4 GiB (sparse: no disk) whose sixth line never ends: its text
// would be carried into the new file, and a line the session library stops at can be
// neither cut nor dropped.  The purge is refused before anything is written, in a few
// hundred MiB of address space, naming the file and the line.
TEST_F(VxAdminPurge, AHugeConfigurationFileWithALineOverTheCapIsRefusedBeforeAnythingIsWritten)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#endif
    ASSERT_EQ(::truncate(kvl().c_str(), off_t(4) << 30), 0) << std::strerror(errno);
    auto entries = [](const std::string &directory) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> data_before = entries(tree.Root() + "/data");
    struct stat before {};
    ASSERT_EQ(::stat(kvl().c_str(), &before), 0);
    write_file("answer.txt", "y\n");
    tavre_test::ProgramResult run = tavre_test::RunWithAddressSpaceLimit(
        384ull << 20, {VX_ADMIN_PROGRAM, "-purge", "-keep", "3", "list.txt"}, {"KVL_HOME=" + tree.Root()},
        "answer.txt", {"KVL_CONFIG", "VX_ADMIN_DEBUG", "NO_PURGE"});
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_NE(run.Output.find("Can't read file: " + kvl() + ": line 6 is longer than 1048576 characters\n"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("bad_alloc"), std::string::npos) << run.Output;
    EXPECT_EQ(m1_left(), kAllOfM1);
    struct stat after {};
    ASSERT_EQ(::stat(kvl().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(read_file(tree.Root() + "/data/vx_toc.dat"), toc_before);
    EXPECT_FALSE(fs::exists(tree.Root() + "/data/vx_admin.journal"));
    // The lock file aside, no temporary file and no record.
    std::vector<std::string> data_after = entries(tree.Root() + "/data");
    data_after.erase(std::remove(data_after.begin(), data_after.end(), "vx_admin.lock"), data_after.end());
    EXPECT_EQ(data_after, data_before);
}

} // namespace
