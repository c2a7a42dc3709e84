// What the parsing of -install and -purge makes of their options: platform and kit
// lists that read on while their words fit, the list file as the last argument, the
// install's model directory and the purge's versions to keep.

#include "cmdline.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message_recorder.h"
#include "tarntoc_platform.h"

namespace {

using Words = std::vector<std::string>;

Words command(Words rest)
{
    rest.insert(rest.begin(), "vx_admin");
    return rest;
}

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
        ip_model_dir.clear();
        InstallRequest request;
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
    EXPECT_EQ(recorder.messages(), "Platform selected: " + std::string(Tarntoc_own_platform()) + "\n");
}

struct PurgeCase {
    Words args;
    int status;
    Words platforms;
    std::string list_file;
    int keep;
};

TEST(VxAdminParsePurge, OptionsAndTheVersionsToKeep)
{
    ::setenv("KVL_HOME", "/library", 1);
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
