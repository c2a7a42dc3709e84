// The purge steps as the dialogs and the batch verb call them: which platforms a purge
// starts with, which versions go, what an interrupt leaves behind, a purge over a table
// of contents generated from the installed files, and a library cache that cannot be
// written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cmdline.h"
#include "db.h"
#include "fileio.h"
#include "installed_library.h"
#include "message_recorder.h"
#include "messages.h"
#include "purge.h"
#include "tarntoc_platform.h"
#include "tarntoc_purge.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFive = {"01000", "01001", "01002", "01003", "01004"};

// A library of installed versions opened as the batch verbs open it.
class Purge : public ::testing::Test {
protected:
    void SetUp() override
    {
        command_line_mode = 1;
        for (const char *name : {"KVL_CONFIG", "NO_PURGE"})
            ::unsetenv(name);
        ::setenv("KVL_HOME", tree.Root().c_str(), 1);
    }
    void TearDown() override { purge_end(lib_toc); }

    // Installs the models, reads the library, selects the platforms named and chooses
    // every model.
    void open(const std::vector<InstalledModel> &models, const std::vector<std::string> &platforms = {"x86_linux"})
    {
        install_models(tree, models);
        ASSERT_EQ(command_line_setup(0), 0);
        for (const auto &data : lib_toc.toc->platform_table) {
            data->selected = std::find(platforms.begin(), platforms.end(), data->name) != platforms.end();
            paths.push_back(tree.Root() + "/data/" + data->name + ".kvl");
        }
        ASSERT_EQ(purge_start(lib_toc), 0);
        for (const auto &model : lib_toc.toc->models)
            model->mark |= TARN_MODEL_CHOSEN;
    }

    std::vector<std::string> left(const std::string &model, const std::string &platform,
                                  const std::vector<std::string> &versions = kFive) const
    {
        std::vector<std::string> found;
        for (const std::string &version : versions)
            if (fs::exists(installed_mdl(tree, model, platform, version)))
                found.push_back(version);
        return found;
    }

    tavre_test::LibraryTree tree{"lib"};
    std::vector<std::string> paths;
    MessageRecorder recorder{0};
};

TEST_F(Purge, StartsWithTheOwnPlatformOnlyWhenNoneIsChosen)
{
    struct Case {
        std::vector<std::string> chosen;
        std::vector<std::string> selected;
    } cases[] = {
        {{}, {Tarntoc_own_platform()}},
        {{"hp700"}, {"hp700"}},
        {{"hp700", "solaris"}, {"hp700", "solaris"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chosen));
        toc_test::TocPtr toc = toc_test::new_toc();
        for (const char *name : {"hp700", "x86_linux", "solaris"})
            toc_test::add_platform_data(toc.get(), name);
        tarntoc_model *model = toc_test::add_model(toc.get(), "m1", -1);
        tarntoc_version *version = toc_test::add_version(toc.get(), toc_test::add_platform(toc.get(), model, 0), "01000");
        model->mark = TARN_MODEL_CHOSEN | 1;
        version->mark = TARNTOC_MARK_KEEP | TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED;
        for (const auto &data : toc->platform_table)
            data->selected = std::find(c.chosen.begin(), c.chosen.end(), data->name) != c.chosen.end();

        TocHolder holder;
        holder.toc = toc.release();
        EXPECT_EQ(purge_start(holder), 0);
        std::vector<std::string> selected;
        for (const auto &data : holder.toc->platform_table)
            if (data->selected & 1)
                selected.push_back(data->name);
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(model->mark, 1) << "the purge's own marks cleared";
        EXPECT_EQ(version->mark, TARNTOC_MARK_KEEP) << "the configuration's keep mark is the catalogue's";
        purge_end(holder);
        db_free_toc(holder);
    }
    TocHolder none;
    EXPECT_EQ(purge_start(none), 1);
}

// Which versions of a platform record go: all but the newest `keep`, never one that a
// configuration file names, which does not count against keep either.
TEST_F(Purge, KeepsTheNewestVersionsAndTheConfiguredOne)
{
    struct Case {
        const char *name;
        std::vector<std::string> versions;
        int keep;
        const char *configured;  // the version the configuration file names, or none
        std::vector<std::string> left;
    } cases[] = {
        {"five, keep three", kFive, 3, nullptr, {"01002", "01003", "01004"}},
        {"five, keep two, the third named", kFive, 2, "01002", {"01002", "01003", "01004"}},
        {"five, keep two, the oldest named", kFive, 2, "01000", {"01000", "01003", "01004"}},
        {"three, keep three", {"01000", "01001", "01002"}, 3, nullptr, {"01000", "01001", "01002"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree.Root() + "/models");
        fs::remove(tree.Root() + "/data/x86_linux.kvl");
        paths.clear();
        if (c.configured)
            write_file(tree.Root() + "/data/x86_linux.kvl", std::string("%PLT x86_linux\n%MOD m1 ") + c.configured + "\n");
        nKeepVersion = c.keep;
        open({{"m1", "x86_linux", c.versions}});
        EXPECT_EQ(purge_run(lib_toc, paths), PURGE_OK) << recorder.messages();
        EXPECT_EQ(left("m1", "x86_linux", c.versions), c.left);
        std::vector<std::string> in_toc;
        for (const auto &version : lib_toc.toc->models.head()->platforms.front()->versions)
            in_toc.push_back(version->name);
        EXPECT_EQ(in_toc, c.left);
        purge_end(lib_toc);
    }
}

TEST_F(Purge, PlatformsNotChosenKeepEveryVersion)
{
    nKeepVersion = 2;
    open({{"m1", "x86_linux", kFive}, {"m1", "solaris", kFive}});
    EXPECT_EQ(purge_run(lib_toc, paths), PURGE_OK);
    EXPECT_EQ(left("m1", "x86_linux"), (std::vector<std::string>{"01003", "01004"}));
    EXPECT_EQ(left("m1", "solaris"), kFive);
}

// A sink that sets interrupt_loop once the first version is being purged.
class InterruptAtFirstPurge : public CaptureSink {
public:
    void message(int level, const char *text) override
    {
        CaptureSink::message(level, text);
        if (std::string(text).rfind("Purging model:", 0) == 0)
            interrupt_loop = 1;
    }
};

TEST_F(Purge, InterruptLeavesTheConfigurationInStepWithWhatWasPurged)
{
    nKeepVersion = 2;
    write_file(tree.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n%MOD m2 01002\n%MOD M1 01003 alias\n");
    open({{"m1", "x86_linux", kFive}});
    InterruptAtFirstPurge sink;
    TarnSink *saved = tarn_set_sink(&sink);
    int result = purge_run(lib_toc, paths);
    tarn_set_sink(saved);
    interrupt_loop = 0;

    EXPECT_EQ(result, PURGE_E_INCOMPLETE);
    EXPECT_NE(sink.messages.find("Purging model: m1, version: 01002, platform: x86_linux\n\ninterrupted\n\n"
                                 "Updating Library file\nPurge incomplete\n\n"),
              std::string::npos)
        << sink.messages;
    EXPECT_EQ(left("m1", "x86_linux"), (std::vector<std::string>{"01000", "01001", "01003", "01004"}));
    std::string kvl = read_file(tree.Root() + "/data/x86_linux.kvl");
    EXPECT_NE(kvl.find("#\tpurged: m1, 01002\n%MOD m2 01002\n%MOD M1 01003 alias\n"), std::string::npos) << kvl;
}

// A sink that sets interrupt_loop while the purge loads what it needs, before any version
// is decided.
class InterruptBeforeAnyVersion : public CaptureSink {
public:
    void message(int level, const char *text) override
    {
        CaptureSink::message(level, text);
        if (std::string(text).rfind("Loading core service files", 0) == 0)
            interrupt_loop = 1;
    }
};

// A purge that decided nothing changes nothing: the configuration file is not rewritten
// (not even with an empty header), the cache stays, no journal or stage is written.
TEST_F(Purge, InterruptBeforeAnyVersionWritesNothing)
{
    nKeepVersion = 2;
    const std::string kvl = tree.Root() + "/data/x86_linux.kvl";
    write_file(kvl, "%PLT x86_linux\n%MOD m2 01002\n");
    open({{"m1", "x86_linux", kFive}});
    const std::vector<std::string> data_before = tavre_test::FilesBelow(tree.Root() + "/data");
    const std::string cache_before = read_file(tree.Root() + "/data/vx_toc.dat");
    struct stat st_before {};
    ASSERT_EQ(::stat(kvl.c_str(), &st_before), 0);

    InterruptBeforeAnyVersion sink;
    TarnSink *saved = tarn_set_sink(&sink);
    int result = purge_run(lib_toc, paths);
    tarn_set_sink(saved);
    interrupt_loop = 0;

    EXPECT_EQ(result, PURGE_E_INCOMPLETE) << sink.messages;
    EXPECT_EQ(left("m1", "x86_linux"), kFive);
    struct stat st_after {};
    ASSERT_EQ(::stat(kvl.c_str(), &st_after), 0);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino) << "the configuration file was replaced";
    EXPECT_EQ(read_file(kvl), "%PLT x86_linux\n%MOD m2 01002\n");
    EXPECT_EQ(read_file(tree.Root() + "/data/vx_toc.dat"), cache_before);
    EXPECT_EQ(tavre_test::FilesBelow(tree.Root() + "/data"), data_before);
    EXPECT_FALSE(fs::exists(tree.Root() + "/data/vx_admin.journal"));
}

// Without a table of contents the purge works on one generated from the installed files;
// it then writes neither the configuration file nor the cache, and the records made for
// it go when it ends.
TEST_F(Purge, OverAGeneratedTableOfContentsWritesNoLibraryFile)
{
    install_models(tree, {{"m1", "x86_linux", kFive}});
    fs::remove(tree.Root() + "/data/vx_toc.dat");
    write_file(tree.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n%MOD other 01000\n");
    db_initialize();
    nKeepVersion = 3;

    ASSERT_EQ(purge_regenerate_toc(lib_toc, nullptr), 0);
    EXPECT_EQ(recorder.messages(), "Regenerating TOC structure...done\n");
    ASSERT_EQ(purge_start(lib_toc), 0);
    for (const auto &data : lib_toc.toc->platform_table)
        paths.push_back(tree.Root() + "/data/" + data->name + ".kvl");
    lib_toc.toc->models.head()->mark |= TARN_MODEL_CHOSEN;
    EXPECT_EQ(purge_check(lib_toc, paths), 0);
    EXPECT_EQ(purge_run(lib_toc, paths), PURGE_OK);

    EXPECT_EQ(left("m1", "x86_linux"), (std::vector<std::string>{"01002", "01003", "01004"}));
    EXPECT_FALSE(fs::exists(tree.Root() + "/data/vx_toc.dat"));
    EXPECT_EQ(read_file(tree.Root() + "/data/x86_linux.kvl"), "%PLT x86_linux\n%MOD other 01000\n");
    purge_end(lib_toc);
    EXPECT_EQ(lib_toc.toc->models.count(), 0);
    EXPECT_EQ(purge_generate, 0);
}

// A cache that cannot be written would go on naming the purged versions: nothing is
// removed then.
TEST_F(Purge, CacheThatCannotBeWrittenFailsThePurgeAndRemovesNothing)
{
    nKeepVersion = 3;
    open({{"m1", "x86_linux", kFive}});
    const std::string cache = tree.Root() + "/data/vx_toc.dat";
    fs::remove(cache);
    fs::create_directories(cache + "/in_the_way");

    EXPECT_EQ(purge_run(lib_toc, paths), PURGE_E_CACHE);
    ASSERT_EQ(recorder.warnings().size(), 1u);
    EXPECT_EQ(recorder.warnings()[0].find("Problem writing file: " + cache), 0u) << recorder.warnings()[0];
    EXPECT_NE(recorder.messages().find("Updating Library file\nNo file was removed: the configuration files and the "
                                       "library cache must be written first.\nPurge incomplete\n\n"),
              std::string::npos)
        << recorder.messages();
    EXPECT_EQ(left("m1", "x86_linux"), kFive);
    EXPECT_FALSE(fs::exists(tree.Root() + "/data/vx_admin.journal")) << "no removal left for a later run";
}

// The record "data/vx_purge.pending" an earlier version of the tool left when it was killed
// after deciding a purge of m1 01000 to 01002 (of five, two kept): the versions and the
// files to remove.
std::string purge_record(const tavre_test::LibraryTree &tree)
{
    std::string text = "# vx_admin purge: removals not yet made\n";
    for (const char *version : {"01000", "01001", "01002"})
        text += "version\t" + tree.Root() + "/data/x86_linux.kvl\tx86_linux\tm1\tx86_linux\t" + version + "\n";
    for (const char *version : {"01000", "01001", "01002"})
        for (const char *extension : {".mdl", ".so"}) {
            const std::string file = std::string("models/m1/x86_linux/m1") + version + extension;
            text += "remove\t" + file + "\tFile: " + tree.Root() + "/" + file + " is deleted\\n\n";
        }
    return text;
}

// A purge stopped after it recorded its removals, before the configuration file or before
// the cache was written (what a kill of an earlier version of the tool left).  The next
// run that holds the library finishes it from the record: the versions leave the cache and
// the configuration file, their files go, and the record is deleted.
TEST_F(Purge, APurgeStoppedAfterItsRecordIsFinishedFromIt)
{
    const std::string configuration = "%PLT x86_linux\n%MOD m1 01004\n%MOD m1 01001\n";
    const std::string kvl = tree.Root() + "/data/x86_linux.kvl";
    const std::string record = tree.Root() + "/data/vx_purge.pending";
    const std::vector<std::string> kept = {"01003", "01004"};
    struct Case {
        const char *name;
        bool configuration_written;
    } cases[] = {{"before the configuration file", false}, {"before the cache", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree.Root() + "/models");
        install_models(tree, {{"m1", "x86_linux", kFive}});
        write_file(kvl, c.configuration_written ? "%PLT x86_linux\n\n# Models removed by Vx_Admin: then\n#\tpurged: m1, "
                                                  "01001\n%MOD m1 01004\n#MOD m1 01001\n"
                                                : configuration);
        write_file(record, purge_record(tree));

        recorder.clear();
        EXPECT_EQ(purge_finish_recorded(tree.Root()), 0) << recorder.messages();
        EXPECT_NE(recorder.messages().find("Finishing a purge that was stopped before its removals"), std::string::npos)
            << recorder.messages();
        EXPECT_NE(recorder.messages().find("The stopped purge is finished."), std::string::npos) << recorder.messages();
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(left("m1", "x86_linux"), kept);
        int failed = -1;
        toc_test::TocPtr toc = toc_test::read_toc_text(read_file(tree.Root() + "/data/vx_toc.dat"), &failed);
        ASSERT_EQ(failed, 0);
        std::vector<std::string> cached;
        for (const auto &model : toc->models)
            for (const auto &platform : model->platforms)
                for (const auto &version : platform->versions)
                    cached.push_back(version->name);
        EXPECT_EQ(cached, kept);
        // The configuration line of the kept version stays, the purged one is commented
        // out, under at most one header.
        const std::string text = read_file(kvl);
        EXPECT_TRUE(kvl_has_record(text, {"%MOD"}, "m1", "01004")) << text;
        EXPECT_FALSE(kvl_has_record(text, {"%MOD"}, "m1", "01001")) << text;
        EXPECT_EQ(text.find("# Models removed by Vx_Admin: "), text.rfind("# Models removed by Vx_Admin: ")) << text;
        EXPECT_EQ(tavre_test::FilesBelow(tree.Root() + "/data"),
                  (std::vector<std::string>{"vx_toc.dat", "x86_linux.kvl", "x86_linuxtavre01000.kvd"}))
            << "no journal, stage or temporary left";
        // Nothing is left to finish.
        recorder.clear();
        EXPECT_EQ(purge_finish_recorded(tree.Root()), 0);
        EXPECT_EQ(recorder.messages(), "");
    }
}

// A stopped purge is finished while its configuration file has become a link out of the
// library, to a file that still names a purged version: the link is refused as every verb
// refuses it, nothing outside is written, nothing is removed, and the record stays for a
// later run.
TEST_F(Purge, AStoppedPurgeIsNeverFinishedThroughAConfigurationLinkOutOfTheLibrary)
{
    const std::string kvl = tree.Root() + "/data/x86_linux.kvl";
    const std::string record = tree.Root() + "/data/vx_purge.pending";
    install_models(tree, {{"m1", "x86_linux", kFive}});
    write_file(record, purge_record(tree));

    const std::string outside = (fs::path(tree.Root()).parent_path() / "outside.kvl").string();
    const std::string outside_text = "%PLT x86_linux\n%MOD m1 01000\n";
    write_file(outside, outside_text);
    fs::create_symlink(outside, kvl);
    db_initialize();

    recorder.clear();
    EXPECT_EQ(purge_finish_recorded(tree.Root()), 1);
    EXPECT_EQ(recorder.warnings(),
              std::vector<std::string>{"ERROR: Refusing a link outside the library: " + kvl + " -> " + outside});
    EXPECT_EQ(recorder.messages().find("could not write"), std::string::npos) << recorder.messages();
    EXPECT_NE(recorder.messages().find("The stopped purge is not finished: its record stays for the next run."),
              std::string::npos)
        << recorder.messages();
    EXPECT_EQ(read_file(outside), outside_text);
    EXPECT_TRUE(fs::is_symlink(kvl));
    EXPECT_TRUE(fs::exists(record));
    EXPECT_EQ(left("m1", "x86_linux"), kFive);
}

} // namespace
