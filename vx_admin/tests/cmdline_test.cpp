// What the parsing of -install and -purge makes of their options: platform and kit
// lists that read on while their words fit, the list file as the last argument, the
// install's model directory and the purge's versions to keep.

#include "cmdline.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_recorder.h"
#include "tarntoc_platform.h"

namespace {

using Words = std::vector<std::string>;

// Takes its list by value, so the program name goes into a copy and the table row stays as
// written. The verb then sits at index 1, as it does in a real argument vector.
Words command(Words rest)
{
    rest.insert(rest.begin(), "vx_admin");
    return rest;
}

// One command line and what parsing it must leave. For a row with a nonzero status only the status
// is compared, so the remaining fields of such a row state nothing about the request.
struct InstallCase {
    Words args;  // after "vx_admin"
    int status;
    Words edavs;
    Words platforms;
    std::optional<std::string> list_file;
    std::string model_dir;
};

TEST(VxAdminParseInstall, OptionsPlatformsKitsAndTheListFile)
{
    const std::string own = Tarntoc_own_platform();
    // Rows with -platform show where a list ends: "solaris" and "hp700" are taken, "models.lst"
    // does not fit and becomes the list file. With no word left after "solaris", the list file
    // stays unset.
    const InstallCase cases[] = {
        {{"-install", "cd", "lib"}, 0, {}, {own}, std::nullopt, ""},
        {{"-install", "cd", "lib", "models.lst"}, 0, {}, {own}, "models.lst", ""},
        {{"-install", "cd", "lib", "-platform", "solaris", "hp700", "models.lst"},
         0, {}, {"solaris", "hp700"}, "models.lst", ""},
        {{"-install", "cd", "lib", "-platform", "solaris"}, 0, {}, {"solaris"}, std::nullopt, ""},
        {{"-install", "cd", "lib", "-edav", "QSIM", "mti", "-platform", "pcnt", "-dev", "models.lst"},
         0, {"QSIM", "mti"}, {"pcnt"}, "models.lst", ""},
        // A list file named like a kit is taken by -edav.
        {{"-install", "cd", "lib", "-edav", "qsim", "other"}, 0, {"qsim", "other"}, {own}, std::nullopt, ""},
        {{"-install", "cd", "lib", "-modeldir", "foundry", "models.lst"}, 0, {}, {own}, "models.lst", "foundry"},
        {{"-install", "cd", "lib", "-modeldir", "", "models.lst"}, 0, {}, {own}, "models.lst", ""},
        {{"-install", "cd", "lib", "-bogus", "models.lst"}, 1, {}, {}, std::nullopt, ""},
        {{"-install", "cd"}, 1, {}, {}, std::nullopt, ""},
        {{"-install", "cd", ""}, 1, {}, {own}, std::nullopt, ""},
    };
    for (const InstallCase &c : cases) {
        MessageRecorder recorder(0);
        // The model directory is a global, not part of the request. Without this reset, "foundry"
        // from one row could still be there in the next, which expects an empty directory.
        ip_model_dir.clear();
        InstallRequest request;
        // All rows run inside one test, so the printed arguments are what tells a failing row from
        // the others.
        std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(parse_install_args(command(c.args), request), c.status) << shown;
        if (c.status != 0)
            continue;
        EXPECT_EQ(request.edavs, c.edavs) << shown;
        EXPECT_EQ(request.platforms, c.platforms) << shown;
        EXPECT_EQ(request.list_file, c.list_file) << shown;
        EXPECT_EQ(ip_model_dir, c.model_dir) << shown;
    }
}

TEST(VxAdminParseInstall, TheDefaultPlatformIsAnnounced)
{
    MessageRecorder recorder(0);
    InstallRequest request;
    parse_install_args(command({"-install", "cd", "lib", "models.lst"}), request);
    // Compares the whole recorded text, so any further message printed while parsing these
    // arguments fails the test too.
    EXPECT_EQ(recorder.messages(), "Platform selected: " + std::string(Tarntoc_own_platform()) + "\n");
}

// Unlike the install table, every field is compared even when the status is 1. A refused row
// therefore records what had been parsed by then: "-keep 3" without a list file still leaves 3.
struct PurgeCase {
    Words args;
    int status;
    Words platforms;
    std::string list_file;
    int keep;
};

// KVL_HOME is set before the rows run because -purge is refused with status 1 without it, which
// would make the accepted rows fail.
TEST(VxAdminParsePurge, OptionsAndTheVersionsToKeep)
{
    ::setenv("KVL_HOME", "/library", 1);
    // The number to keep is a global that the loop does not reset. The row with "two" leaves 0 and
    // the next expects 2, so the parser itself has to restore the default of 2 on each call.
    const PurgeCase cases[] = {
        {{"-purge", "models.lst"}, 0, {}, "models.lst", 2},
        {{"-purge", "-keep", "4", "-platform", "hp700", "solaris", "models.lst"},
         0, {"hp700", "solaris"}, "models.lst", 4},
        {{"-purge", "-keep", "1", "models.lst"}, 1, {}, "", 1},
        {{"-purge", "-keep", "two", "models.lst"}, 1, {}, "", 0},
        {{"-purge", "-platform", "solaris"}, 1, {"solaris"}, "", 2},
        {{"-purge", "-keep", "3"}, 1, {}, "", 3},
        {{"-purge"}, 1, {}, "", 2},
    };
    for (const PurgeCase &c : cases) {
        MessageRecorder recorder(0);
        PurgeRequest request;
        std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(parse_purge_args(command(c.args), request), c.status) << shown;
        EXPECT_EQ(request.platforms, c.platforms) << shown;
        EXPECT_EQ(request.list_file, c.list_file) << shown;
        EXPECT_EQ(nKeepVersion, c.keep) << shown;
    }
}

}  // namespace

namespace {

// The starts that open the window: what each leaves set for it.
TEST(VxAdminCheckArgs, WindowStartsKeepTheirSettings)
{
    MessageRecorder recorder(0);
    std::vector<std::string> none = {"vx_admin"};
    // Declared outside the lambda so that the pointer array outlives each call. The pointers lead
    // into the caller's strings, which is why run takes its list by reference.
    std::vector<char *> argv;
    auto run = [&argv](std::vector<std::string> &args) {
        argv.clear();
        for (std::string &arg : args)
            argv.push_back(arg.data());
        return check_args(static_cast<int>(argv.size()), argv.data());
    };

    CommandLineResult result = run(none);
    EXPECT_TRUE(result.start_window);
    // Has to be checked before the next start, since the same recorder goes on collecting through
    // all of them.
    EXPECT_EQ(recorder.messages(), "") << "no header without arguments";

    // The upper-case spelling also shows that the option is matched without regard to case.
    std::vector<std::string> media = {"vx_admin", "-MEDIA", "/cdrom"};
    result = run(media);
    EXPECT_TRUE(result.start_window);
    EXPECT_EQ(tarn_media_path, "/cdrom");
    EXPECT_EQ(tarn_media_install, 1);

    // Without a path the medium is the directory two levels above the program's file,
    // which the kernel names even when argv[0] has no directory.
    std::vector<std::string> media_here = {"vx_admin", "-media"};
    // The previous start left "/cdrom" in the global path, so a start that failed to set it would
    // be caught below.
    result = run(media_here);
    // The running process here is the test program, so the expected path derives from its own
    // location: /a/bin/prog would give /a.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(tarn_media_path, program.parent_path().parent_path().string());

    std::vector<std::string> dev = {"vx_admin", "-dev"};
    result = run(dev);
    EXPECT_TRUE(result.start_window);
    EXPECT_EQ(internal_dev_mode, 1);
    EXPECT_EQ(command_line_mode, 0) << "the window's starts are not batch mode";
}

}  // namespace
