// vx_admin -regenerate from end to end, the table of contents generated through the real
// session library with kt51 installed: the library cache, the configuration file made
// afresh from the version-data file and the installed versions with the old one kept
// under the name the tool prints, and the versioned links; on a library that had a cache
// and a configuration file and on one that had neither.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_golden.h"
#include "cli_runner.h"
#include "library_tree.h"
#include "test_files.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;
using tavre_test::CliRun;

namespace {

const char kOldConfiguration[] = "%PLT x86_linux\n%MOD kt51 01000 mycpu\n%EXE custom 00001\n";

// A library with kt51 01000 installed, libtavre.so in its platform directory and the
// platform's version-data file.
void lay_out(const tavre_test::LibraryTree &tree)
{
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    std::string model = tree.InstallModel("kt51", "01000", kt51);
    tree.PlaceLibrary(KT51_SO, model, "kt51.so");
    tree.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    write_file(tree.Root() + "/data/x86_linuxtavre01000.kvd",
               "%PLT x86_linux\n%DES x86_linux Linux on 64-bit x86\n%DIR lib/cache\n"
               "%LVL kt5101000.mdl models/kt51/x86_linux/kt51.mdl\n%MOD kellib 01000\n");
}

std::string without_time(std::string text)
{
    const std::string marker = "# Additions by Vx_Admin: ";
    std::size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at + marker.size(), text.find('\n', at) - at - marker.size(), "@TIME@");
    return text;
}

struct RegenerateCase {
    const char *name;
    bool had_files;  // a cache naming a model that is gone and one of another platform,
                     // and a configuration file
};

class VxAdminRegenerate : public ::testing::TestWithParam<RegenerateCase> {};

TEST_P(VxAdminRegenerate, RebuildsTheCacheTheConfigurationAndTheLinks)
{
    const RegenerateCase &c = GetParam();
    tavre_test::LibraryTree tree("library");
    lay_out(tree);
    const std::string kvl = tree.Root() + "/data/x86_linux.kvl";
    if (c.had_files) {
        toc_test::TocPtr toc = toc_test::new_toc();
        int own = toc_test::add_platform_data(toc.get(), "x86_linux");
        int other = toc_test::add_platform_data(toc.get(), "hp700");
        toc_test::add_version(toc.get(), toc_test::add_platform(toc.get(), toc_test::add_model(toc.get(), "gone", -1), own),
                              "01000");
        toc_test::add_version(toc.get(), toc_test::add_platform(toc.get(), toc_test::add_model(toc.get(), "hpm", -1), other),
                              "00200");
        write_file(tree.Root() + "/data/vx_toc.dat", toc_test::toc_text(toc.get()));
        write_file(kvl, kOldConfiguration);
    }

    CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-regenerate"};
    run.env = {{"KVL_HOME", tree.Root()}, {"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_CONFIG", std::nullopt},
               {"KVL_PATH", std::nullopt}, {"KVL_COMMAND", std::nullopt}};
    tavre_test::CliResult result = tavre_test::run_cli(run);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.output;

    // The old configuration file is kept under the name the tool gives.
    std::smatch saved;
    const std::string output = result.output;
    bool announced = std::regex_search(output, saved, std::regex("Previous configuration saved as (\\S+)\n"));
    EXPECT_EQ(announced, c.had_files) << output;
    std::vector<std::pair<std::string, std::string>> tokens;
    if (announced) {
        const std::string backup = saved[1];
        EXPECT_EQ(fs::path(backup).parent_path(), fs::path(tree.Root() + "/data"));
        EXPECT_TRUE(std::regex_match(fs::path(backup).filename().string(), std::regex("x86_linux.{6}\\.kvl")));
        EXPECT_EQ(read_file(backup), kOldConfiguration);
        tokens.emplace_back(backup, "@BACKUP@");
    }
    EXPECT_TRUE(matches_cli_golden(std::string("regenerate_") + c.name, output, tokens));

    // The configuration holds only what was generated; the cache the installed model and
    // the other platform's records it had.
    EXPECT_EQ(without_time(read_file(kvl)),
              "%PLT x86_linux\n\n# Additions by Vx_Admin: @TIME@\n\n%MOD kellib 01000\n%MOD kt51 01000\n");
    int failed = -1;
    toc_test::TocPtr cache = toc_test::read_toc_text(read_file(tree.Root() + "/data/vx_toc.dat"), &failed);
    EXPECT_EQ(failed, 0);
    std::vector<std::string> models = toc_test::model_names(cache.get());
    const std::vector<std::string> expected =
        c.had_files ? std::vector<std::string>{"hpm", "kt51"} : std::vector<std::string>{"kt51"};
    EXPECT_EQ(models, expected);
    EXPECT_EQ(fs::read_symlink(tree.Root() + "/models/kt51/x86_linux/kt51.mdl").string(), "kt5101000.mdl");
    EXPECT_TRUE(fs::is_directory(tree.Root() + "/lib/cache"));
}

tavre_test::CliResult regenerate(const tavre_test::LibraryTree &tree, const std::string &word)
{
    CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-regenerate", word};
    run.env = {{"KVL_HOME", tree.Root()}, {"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_CONFIG", std::nullopt},
               {"KVL_PATH", std::nullopt}, {"KVL_COMMAND", std::nullopt}};
    return tavre_test::run_cli(run);
}

// The cache lists every installed version, so that check and purge see them all; the
// configuration file gives designs the newest.
TEST(VxAdminRegenerateVersions, CacheListsEveryInstalledVersion)
{
    tavre_test::LibraryTree tree("library");
    lay_out(tree);
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    for (const char *version : {"01001", "01002"})
        tree.InstallModel("kt51", version, kt51);
    tavre_test::CliResult result = regenerate(tree, "GEN");
    EXPECT_EQ(result.status, 0) << result.output;
    int failed = -1;
    toc_test::TocPtr cache = toc_test::read_toc_text(read_file(tree.Root() + "/data/vx_toc.dat"), &failed);
    std::vector<std::string> versions;
    for (const std::string &line : toc_test::describe(cache.get()))
        if (line.rfind("    version ", 0) == 0)
            versions.push_back(line.substr(12, 5));
    EXPECT_EQ(versions, (std::vector<std::string>{"01000", "01001", "01002"}));
    EXPECT_NE(read_file(tree.Root() + "/data/x86_linux.kvl").find("\n%MOD kt51 01002\n"), std::string::npos);
}

// Without the platform's descriptor file no model gets an entry: the hint names the file,
// the regenerate fails, and the cache and configuration file it had stay as they were.
TEST(VxAdminRegenerateVersions, WithoutTheDescriptorFileSaysWhichAndFails)
{
    tavre_test::LibraryTree tree("library");
    lay_out(tree);
    fs::remove(tree.Root() + "/data/x86_linuxtavre01000.kvd");
    write_file(tree.Root() + "/data/x86_linux.kvl", kOldConfiguration);
    tavre_test::CliResult result = regenerate(tree, "GEN");
    EXPECT_EQ(result.status, 2) << result.output;
    for (const char *line : {"Warning: Cannot find platform data for current platform \"x86_linux\"\n",
                             "Info: The descriptor file data/x86_linuxtavre<version>.kvd with the platform's %PLT "
                             "and %DES records is missing.\n",
                             "\nError generating Library data.\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;
    EXPECT_EQ(read_file(tree.Root() + "/data/x86_linux.kvl"), kOldConfiguration);
    EXPECT_FALSE(fs::exists(tree.Root() + "/data/vx_toc.dat"));
}

INSTANTIATE_TEST_SUITE_P(Libraries, VxAdminRegenerate,
                         ::testing::Values(RegenerateCase{"with_cache", true}, RegenerateCase{"without_cache", false}),
                         [](const ::testing::TestParamInfo<RegenerateCase> &info) { return info.param.name; });

} // namespace
