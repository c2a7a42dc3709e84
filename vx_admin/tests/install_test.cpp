// The install steps: accepting a medium through the installer back end and reporting its
// banner, the refusals, and what install_end leaves behind; the checks of the choices,
// the unpacking of the chosen versions (with Debian's unzip behind the library's name),
// the rewrite of configuration files and of the library cache, and the interacting-model
// warning.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "db.h"
#include "fileio.h"
#include "install.h"
#include "library_tree.h"
#include "medium.h"
#include "message_recorder.h"
#include "messages.h"
#include "tarntoc.h"
#include "tarntoc_platform.h"
#include "test_files.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;
using tavre_test::ZipMember;

namespace {

class InstallSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        command_line_mode = 1;
        tavre_test::InstallUnzipWrapper(library_);
        ::setenv("KVL_HOME", library_.Root().c_str(), 1);
    }
    void TearDown() override { install_end(); }

    tavre_test::LibraryTree library_{"lib"};
    MessageRecorder recorder_{1};
};

TEST_F(InstallSetup, AcceptsACdImageAndReportsItsBanner)
{
    tavre_test::Medium medium("cd");
    medium.AddModel({"kt51", "kt51", {{Tarntoc_own_platform(), {"01000"}}}});
    medium.WriteToc();
    medium.WriteBanner("Kelvane", "Sample models");
    medium.UseCdNames();

    std::optional<std::string> toc = install_setup(medium.Root(), "image", nullptr, tarn_message);
    ASSERT_TRUE(toc) << ::testing::PrintToString(recorder_.warnings());
    EXPECT_EQ(*toc, medium.Root() + "/VX_TOC.DAT;1");
    EXPECT_NE(recorder_.messages().find("Vendor = \"Kelvane\"\nPID    = \"NULL\"\nTitle  = \"Sample models\"\n"
                                        "Image  = \"NULL\"\nCFile  = \"NULL\"\n"),
              std::string::npos)
        << recorder_.messages();
    EXPECT_TRUE(recorder_.warnings().empty());
}

TEST_F(InstallSetup, RefusesWhatIsNoReadableImage)
{
    EXPECT_FALSE(install_setup("absent", "image", nullptr, tarn_message));
    EXPECT_EQ(recorder_.warnings(), std::vector<std::string>{"Error: absent could not be found"});

    recorder_.clear();
    fs::create_directories("empty");
    EXPECT_FALSE(install_setup("empty", "image", nullptr, tarn_message));
    ASSERT_EQ(recorder_.warnings().size(), 1u);
    EXPECT_EQ(recorder_.warnings()[0].rfind("Error: The CD specified is not recognized as valid media.\n", 0), 0u);
}

// A file medium needs the library's temporary directory; install_end removes it only
// when this run made it, so an empty one that was there before stays.
TEST_F(InstallSetup, TemporaryDirectoryGoesOnlyWhenThisRunMadeIt)
{
    std::string temp = library_.Root() + "/temp";
    tavre_test::WriteTextFile("archive.kzp", "not an image\n");
    EXPECT_FALSE(install_setup("archive.kzp", "file", nullptr, tarn_message));
    EXPECT_TRUE(fs::is_directory(temp));
    install_end();
    EXPECT_FALSE(fs::exists(temp));

    fs::create_directories(temp);
    EXPECT_FALSE(install_setup("archive.kzp", "file", nullptr, tarn_message));
    install_end();
    EXPECT_TRUE(fs::is_directory(temp));
}

TEST_F(InstallSetup, AnUnwritableTemporaryDirectoryIsRefused)
{
    tavre_test::WriteTextFile(library_.Root() + "/temp", "a file where the directory belongs\n");
    EXPECT_FALSE(install_setup("archive.kzp", "file", nullptr, tarn_message));
    EXPECT_EQ(recorder_.warnings(),
              std::vector<std::string>{"Can't open temporary directory " + library_.Root() + "/temp for writing"});
}

int count_of(const std::string &text, const std::string &line)
{
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

// The header line with the time of the update, as a token.
std::string without_time(std::string text)
{
    const std::string marker = "# Additions by Vx_Admin: ";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        std::size_t end = text.find('\n', at);
        text.replace(at + marker.size(), end - at - marker.size(), "@TIME@");
    }
    return text;
}

class InstallSteps : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KVL_HOME", tree.Root().c_str(), 1); }
    void TearDown() override
    {
        install_end();
        db_free_toc(media_toc);
        db_free_toc(lib_toc);
    }

    std::string lib(const std::string &relative) const { return tree.Root() + "/" + relative; }

    // A table of contents with one model and its versions on x86_linux (selected), marks
    // as given.
    void chosen_model(const std::string &name, const std::vector<std::pair<std::string, int>> &versions)
    {
        if (!media_toc.toc) {
            media_toc.toc = Tarntoc_new_toc();
            toc_test::add_platform_data(media_toc.toc, "x86_linux");
            media_toc.toc->platform_table.at(0)->selected = 1;
        }
        tarntoc_model *model = toc_test::add_model(media_toc.toc, name, -1);
        model->mark = INSTALL_MARK_CHOSEN;
        tarntoc_platform *platform = toc_test::add_platform(media_toc.toc, model, 0);
        for (const auto &[version, mark] : versions)
            toc_test::add_version(media_toc.toc, platform, version)->mark = mark;
    }

    tavre_test::LibraryTree tree{"library"};
    MessageRecorder recorder{0};
};

TEST_F(InstallSteps, TheConfigurationFileGetsTheRecordsAskedForAndTheGreatestInstalledVersion)
{
    write_file(lib("data/x86_linuxtavre01000.kvd"), "%PLT x86_linux\n"
                                                    "%MPC VX_UNZIP 05201 lib/x86_linux.lib/vx_unzip05201\n"
                                                    "%UVR perl 5001 lib/x86_linux.lib/missing_perl\n"
                                                    "%UVO tool 01000 bin/tool\n"
                                                    "%UVO runner 01000 bin/runner\n"
                                                    "%UVO absent 01000 bin/absent\n"
                                                    "%MOD kellib 01000\n");
    write_file(lib("lib/x86_linux.lib/vx_unzip05201"), "");
    write_file(lib("bin/tool"), "not executable\n");
    tavre_test::WriteScript(lib("bin/runner"), "exit 0\n");
    write_file(lib("data/x86_linux.kvl"), "# kept comment\n%PLT x86_linux\n%MOD old 00100\n%MOD KELLIB 01000\n");
    chosen_model("kt51", {{"01000", 5}, {"01001", 5}, {"01002", 0}});
    chosen_model("kt52", {{"01000", 0}});
    const std::vector<std::string> paths = {lib("data/x86_linux.kvl")};

    EXPECT_EQ(2, install_update_kvl(media_toc, paths, 1));
    EXPECT_EQ("Writing: " + lib("data/x86_linux.kvl") + "\nRequired file: " +
                  lib("lib/x86_linux.lib/missing_perl") + ", not found\n",
              recorder.messages());
    const std::string first = "%PLT x86_linux\n\n# Additions by Vx_Admin: @TIME@\n\n"
                              "%EXE runner 01000\n"
                              "%EXE perl 5001\n"
                              "%MPC VX_UNZIP 05201\n"
                              "%MOD kt51 01001\n";
    EXPECT_EQ(first + "# kept comment\n%MOD old 00100\n%MOD KELLIB 01000\n",
              without_time(read_file(lib("data/x86_linux.kvl"))));

    // Again: a new header, and nothing the file names already.
    EXPECT_EQ(2, install_update_kvl(media_toc, paths, 1));
    const std::string header = "%PLT x86_linux\n\n# Additions by Vx_Admin: @TIME@\n\n";
    EXPECT_EQ(header + "\n# Additions by Vx_Admin: @TIME@\n\n" + first.substr(first.find("%EXE")) +
                  "# kept comment\n%MOD old 00100\n%MOD KELLIB 01000\n",
              without_time(read_file(lib("data/x86_linux.kvl"))));
    const std::string again = read_file(lib("data/x86_linux.kvl"));
    EXPECT_EQ(1, count_of(again, "%MOD kt51 01001\n"));
    EXPECT_EQ(1, count_of(again, "%EXE runner 01000\n"));
    EXPECT_EQ(2, count_of(again, "# Additions by Vx_Admin: "));

    // Nothing is written without the write argument, or for a platform without a path.
    EXPECT_EQ(0, install_update_kvl(media_toc, paths, 0));
    EXPECT_EQ(0, install_update_kvl(media_toc, {""}, 1));
    EXPECT_EQ(again, read_file(lib("data/x86_linux.kvl")));
}

TEST_F(InstallSteps, WithoutVersionDataTheConfigurationFileIsLeftAlone)
{
    write_file(lib("data/x86_linux.kvl"), "%PLT x86_linux\n%MOD old 00100\n");
    chosen_model("kt51", {{"01000", 5}});
    EXPECT_EQ(2, install_update_kvl(media_toc, {lib("data/x86_linux.kvl")}, 1));
    EXPECT_EQ("*** Error: no platform kvd found in " + tree.Root() +
                  "/data ***\n*** The kvl file will not be updated. ***\n",
              recorder.messages());
    EXPECT_EQ("%PLT x86_linux\n%MOD old 00100\n", read_file(lib("data/x86_linux.kvl")));
}

TEST_F(InstallSteps, AFailedWriteLeavesTheOldConfigurationFile)
{
    write_file(lib("data/x86_linuxtavre01000.kvd"), "%PLT x86_linux\n%MOD kellib 01000\n");
    const std::string old = "%PLT x86_linux\n" + std::string(200, '#') + "\n";
    write_file(lib("data/x86_linux.kvl"), old);
    chosen_model("kt51", {{"01000", 5}});

    // The disk is full after 100 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
    EXPECT_EQ(3, install_update_kvl(media_toc, {lib("data/x86_linux.kvl")}, 1));
    EXPECT_EQ(old, read_file(lib("data/x86_linux.kvl")));
    EXPECT_NE(std::string::npos, recorder.messages().find("*** Error: could not write " + lib("data/x86_linux.kvl")));
    EXPECT_NE(std::string::npos, recorder.messages().find("*** The KVL file will not be updated. ***\n"));
    for (const auto &entry : fs::directory_iterator(lib("data")))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tavre-tmp")) << entry.path();

    // The cache alike: a failed write is a failure.
    lib_toc.toc = Tarntoc_new_toc();
    for (int i = 0; i < 20; ++i)
        toc_test::add_model(lib_toc.toc, "model" + std::to_string(i), -1);
    EXPECT_EQ(1, install_update_toc(lib_toc));
    EXPECT_EQ(std::vector<std::string>{"Problem writing file: " + lib("data/vx_toc.dat") + "\nReason: " +
                                       std::strerror(EFBIG)},
              recorder.warnings());
    EXPECT_FALSE(fs::exists(lib("data/vx_toc.dat")));
}

TEST_F(InstallSteps, TheCacheIsWrittenOrTheFailureSaid)
{
    lib_toc.toc = Tarntoc_new_toc();
    toc_test::add_model(lib_toc.toc, "kt51", -1);
    ASSERT_EQ(0, install_update_toc(lib_toc));
    toc_test::TocPtr back(Tarntoc_open_toc(tree.Root().c_str(), lib("data/vx_toc.dat").c_str()));
    ASSERT_TRUE(back);
    ASSERT_TRUE(Tarntoc_read_model(back.get()));
    EXPECT_EQ("kt51", back->models.head()->name);

    struct Case {
        const char *name;
        void (*prepare)(const std::string &data);
        const char *warning;
    } cases[] = {
        {"cache is a directory", [](const std::string &data) {
             fs::remove(data + "/vx_toc.dat");
             fs::create_directories(data + "/vx_toc.dat/x");
         },
         "Problem writing file: %s\nReason: Is a directory"},
        {"no data directory", [](const std::string &data) { fs::remove_all(data); },
         "Can't open file: %s for writing\nReason: No such file or directory"},
    };
    for (const Case &c : cases) {
        recorder.clear();
        c.prepare(lib("data"));
        EXPECT_EQ(1, install_update_toc(lib_toc)) << c.name;
        std::string expected = c.warning;
        expected.replace(expected.find("%s"), 2, lib("data/vx_toc.dat"));
        EXPECT_EQ(std::vector<std::string>{expected}, recorder.warnings()) << c.name;
    }
}

TEST_F(InstallSteps, TheChoicesAreCheckedBeforeAnythingIsUnpacked)
{
    chosen_model("kt51", {{"01000", 0}});
    fs::create_directories(lib("data/taken.kvl"));
    struct Case {
        const char *name;
        std::vector<std::string> paths;
        int selected;
        int result;
        std::vector<std::string> warnings;
    } cases[] = {
        {"a writable configuration file", {lib("data/x86_linux.kvl")}, 1, 0, {}},
        {"no configuration file", {""}, 1, 0, {"No KVL file will be updated for platform: x86_linux"}},
        {"a directory in its place", {lib("data/taken.kvl")}, 1, 1,
         {"Can't open file for writing: " + lib("data/taken.kvl") + "\nReason: Is a directory"}},
        {"no directory for it", {lib("absent/x86_linux.kvl")}, 1, 1,
         {"Can't open file for writing: " + lib("absent/x86_linux.kvl") + "\nReason: No such file or directory"}},
        {"no platform", {lib("data/x86_linux.kvl")}, 0, 1, {"User must select at least one platform"}},
    };
    for (const Case &c : cases) {
        recorder.clear();
        media_toc.toc->platform_table.at(0)->selected = c.selected;
        EXPECT_EQ(c.result, install_check(media_toc, c.paths)) << c.name;
        EXPECT_EQ(c.warnings, recorder.warnings()) << c.name;
    }
    EXPECT_FALSE(fs::exists(lib("data/x86_linux.kvl")));  // checked, not made

    // A missing data directory is made.
    fs::remove_all(lib("data"));
    media_toc.toc->platform_table.at(0)->selected = 1;
    EXPECT_EQ(0, install_check(media_toc, {""}));
    EXPECT_TRUE(fs::is_directory(lib("data")));
}

TEST_F(InstallSteps, UnzipOptionsAreLeftToTheChildAndSaidOnce)
{
    chosen_model("kt51", {{"01000", 0}});
    ::setenv("UNZIP", "-j", 1);
    EXPECT_EQ(0, install_check(media_toc, {""}));
    EXPECT_EQ(0, install_check(media_toc, {""}));
    EXPECT_EQ("Temporary resetting environment variable UNZIP to \"\"\nto prevent conflicts during installation "
              "process.\n\n",
              recorder.messages());
    EXPECT_STREQ("-j", std::getenv("UNZIP"));
}

// A medium on which kt51 has two versions on two platforms, and the library's unzip.
class InstallFromMedium : public InstallSteps {
protected:
    void SetUp() override
    {
        InstallSteps::SetUp();
        tavre_test::InstallUnzipWrapper(tree);
        medium.AddModel({"kt51", "m0", {{"x86_linux", {"01000", "01001"}}, {"solaris", {"01000", "01001"}}}});
        for (const char *platform : {"x86_linux", "solaris"})
            medium.AddArchive(std::string(platform) + "/models/m0.kzp",
                              {ZipMember::File("kt51/" + std::string(platform) + "/kt51.mdl", "%MOD kt51\n")});
    }

    // The medium accepted and its table of contents read into media_toc.
    void ReadMedium()
    {
        medium.WriteToc();
        std::optional<std::string> toc = install_setup(medium.Root(), "image", nullptr, tarn_message);
        ASSERT_TRUE(toc);
        media_toc.toc = Tarntoc_open_toc(medium.Root().c_str(), toc->c_str());
        ASSERT_TRUE(media_toc.toc);
        while (Tarntoc_read_model(media_toc.toc)) {
        }
        Tarntoc_close_toc(media_toc.toc);
        for (const auto &platform : media_toc.toc->platform_table)
            platform->selected = 1;
    }

    // The line that says which unzip program unpacks, before the first archive.
    std::string unzip_note() const
    {
        return "Info: The library's unzip program " + tree.PlatformLibDir() + "/vx_unzip05201 unpacks the archives.\n";
    }

    tavre_test::Medium medium{"cdrom"};
};

TEST_F(InstallFromMedium, OnlyTheChosenVersionsAreInstalledOnEveryPlatform)
{
    ReadMedium();
    tarntoc_model *kt51 = media_toc.toc->models.head();
    kt51->mark = INSTALL_MARK_CHOSEN;
    // The chooser marks the versions of the model's first platform record only.
    kt51->platforms[0]->versions[1]->mark = INSTALL_MARK_VERSION_CHOSEN;

    EXPECT_EQ(0, install_models(media_toc, lib_toc, ""));
    EXPECT_EQ("Loading models....\n"
              "Loading model: kt51, version: 01001, platform: x86_linux\n" +
                  unzip_note() +
                  "Loading model: kt51, version: 01001, platform: solaris\n",
              recorder.messages());
    ASSERT_TRUE(lib_toc.toc);
    tarntoc_model *installed = lib_toc.toc->models.head();
    ASSERT_TRUE(installed);
    ASSERT_EQ(2u, installed->platforms.size());
    for (const auto &platform : installed->platforms) {
        ASSERT_EQ(1u, platform->versions.size());
        EXPECT_EQ("01001", platform->versions[0]->name);
    }
    EXPECT_EQ(1 | INSTALL_MARK_VERSION_INSTALLED, kt51->platforms[1]->versions[1]->mark);
    EXPECT_EQ(0, kt51->platforms[1]->versions[0]->mark);
    EXPECT_TRUE(fs::exists(lib("kt51/x86_linux/kt51.mdl")));
}

TEST_F(InstallFromMedium, AModelChosenWithoutVersionsGetsThemAll)
{
    ReadMedium();
    media_toc.toc->platform_table.at(1)->selected = 0;
    media_toc.toc->models.head()->mark = INSTALL_MARK_CHOSEN;
    EXPECT_EQ(0, install_models(media_toc, lib_toc, ""));
    EXPECT_EQ("Loading models....\n"
              "Loading model: kt51, version: 01000, platform: x86_linux\n" +
                  unzip_note() +
                  "Loading model: kt51, version: 01001, platform: x86_linux\n",
              recorder.messages());
}

TEST_F(InstallFromMedium, ModelsOfAnIpMediumGoToTheModelsDirectory)
{
    medium.SetModelSource("IP");
    struct Case {
        const char *directory;
        const char *expected;  // relative to the library
    } cases[] = {{"", "models"}, {"FOUNDRY", "foundry"}};
    ReadMedium();
    media_toc.toc->platform_table.at(1)->selected = 0;
    media_toc.toc->models.head()->mark = INSTALL_MARK_CHOSEN;
    media_toc.toc->models.head()->platforms[0]->versions[0]->mark = INSTALL_MARK_VERSION_CHOSEN;
    for (const Case &c : cases) {
        EXPECT_EQ(0, install_models(media_toc, lib_toc, c.directory)) << c.directory;
        EXPECT_TRUE(fs::exists(lib(std::string(c.expected) + "/kt51/x86_linux/kt51.mdl"))) << c.directory;
    }
    EXPECT_FALSE(fs::exists(lib("kt51")));
}

TEST_F(InstallFromMedium, AFailedArchiveIsSaidAndTheNextVersionTried)
{
    medium.AddRawArchive("x86_linux/models/m0.kzp", {ZipMember::File("../escape.txt", "x\n")});
    ReadMedium();
    media_toc.toc->platform_table.at(1)->selected = 0;
    media_toc.toc->models.head()->mark = INSTALL_MARK_CHOSEN;
    EXPECT_EQ(3, install_models(media_toc, lib_toc, ""));
    EXPECT_EQ(2, count_of(recorder.messages(), "Loading model: kt51"));
    EXPECT_EQ(2, count_of(recorder.messages(), "Error: The vx_unzip program produced errors"));
    EXPECT_FALSE(fs::exists(tree.Root() + "/../escape.txt"));
    EXPECT_FALSE(lib_toc.toc && lib_toc.toc->models.count() > 0);
}

// The medium's models a (groups b, c, d), b, c and d, and what the library configures.
class InteractingModels : public InstallSteps {
protected:
    void SetUp() override
    {
        InstallSteps::SetUp();
        media_toc.toc = Tarntoc_new_toc();
        toc_test::add_platform_data(media_toc.toc, "x86_linux");
        for (const char *name : {"a", "b", "c", "d"}) {
            std::vector<std::string> groups;
            if (std::string(name) == "a")
                groups = {"b", "c", "d", "e", "done"};
            tarntoc_model *model = toc_test::add_model(media_toc.toc, name, -1, groups);
            toc_test::add_version(media_toc.toc, toc_test::add_platform(media_toc.toc, model, 0), "01000");
        }
        // d is configured; c only appears in a comment and inside a longer name.
        write_file(lib("data/x86_linux.kvl"), "%PLT x86_linux\n# c 01000 was here\n%MOD cx 01000\n%MOD d 01000\n");
        model("a")->mark = INSTALL_MARK_CHOSEN;
        model("b")->mark = INSTALL_MARK_CHOSEN;
    }

    tarntoc_model *model(const std::string &name) { return media_toc.toc->models.find(name); }
};

TEST_F(InteractingModels, AnInteractingModelNeitherChosenNorConfiguredIsNamed)
{
    EXPECT_EQ(1, install_check_selection(*model("c")));
    EXPECT_EQ(0, install_check_selection(*model("d")));
    EXPECT_EQ("The selected models -\n a \nhave the following models that interact with them -\n c \nWe recommend you "
              "install these models along with the selected \nmodels to ensure model interoperability",
              install_interacting_models(media_toc));

    model("c")->mark = INSTALL_MARK_CHOSEN;
    EXPECT_EQ("", install_interacting_models(media_toc));
}

TEST_F(InteractingModels, AVersionTheMediumLacksIsNotConfigured)
{
    write_file(lib("data/x86_linux.kvl"), "%PLT x86_linux\n%MOD d 00900\n%MOD c 01000\n");
    EXPECT_EQ(1, install_check_selection(*model("d")));
    EXPECT_EQ(0, install_check_selection(*model("c")));
}

} // namespace
