// Purging the versioned support files of a library: finding them, learning which ones
// installed versions and configuration files use, grouping the versions of one file, and
// deleting the surplus with its purge.log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "recording_handler.h"
#include "tarntoc_purge.h"
#include "toc_fixture.h"
#include "unprivileged.h"

namespace fs = std::filesystem;
using namespace toc_test;
using tavre::testing::was_recorded;

namespace {

// Parent directories are made on the way, so a test can name a deep path directly. Tests also call
// this for a path SetUp has already filled, to give a .mdl or .kvl file other text before the
// loaders read it.
void file(const std::string &path, const std::string &text = "x")
{
    // A bare name such as "config.kvl" has an empty parent path, and asking the filesystem library
    // to create an empty path is an error, so that step is left out for files in the working
    // directory.
    if (fs::path(path).has_parent_path())
        fs::create_directories(fs::path(path).parent_path());
    write_file(path, text);
}

// purge.log without its first line, the header with the date of the purge.
std::string log_after_header()
{
    // The header is there when Tarntoc_util_load_core_service has run, so tests that call it read
    // the log through this function. A wrong header is reported without stopping the test. If the
    // log had no line break at all, npos + 1 wraps to 0 and the whole text is returned, which then
    // shows up in the caller's comparison.
    std::string log = read_file("purge.log");
    const std::string header = "Files removed by Vx_Admin on: ";
    EXPECT_EQ(log.compare(0, header.size(), header), 0) << log;
    return log.substr(log.find('\n') + 1);
}

// A library "lib" with two platforms (x86_linux chosen for the purge, solaris not) and
// kt51 installed at 01000 and 01001, with the support files of either:
// - lib/x86_linux.lib: libfoo00001-00005.so and libfoo.so, which no model names
//   (library-versioned); vx_tool00001-00005, of which the configuration names 00001
//   (user-versioned); kttab0100x.dat of each kt51 version and ktonly01000.dat of 01000;
// - lib/sun4Solaris.lib: libbar00001-00003.so and libbar.so;
// - models/kt51: kt51doc0100x.pdf and x86_linux/kt510100x.so of each version.
// The configuration data/x86_linux.kvl keeps kt51 01001.
class PurgeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // KVL_CONFIG names one more configuration file. A value from the caller's environment, or
        // one left by the test below that sets it, could mark versions as kept that these tests
        // expect to be purged.
        unsetenv("KVL_CONFIG");
        Tarntoc_MessageHandler = tavre::testing::record_message;
        // Five versions against a keep count of 2 leave a real surplus. For libfoo that is 00001
        // to 00003. For vx_tool it is 00002 and 00003, because 00001 is in use and stays in
        // addition to the newest two.
        for (int v = 1; v <= 5; ++v) {
            file("lib/lib/x86_linux.lib/libfoo0000" + std::to_string(v) + ".so");
            file("lib/lib/x86_linux.lib/vx_tool0000" + std::to_string(v));
        }
        file("lib/lib/x86_linux.lib/libfoo.so");
        // Three versions are one more than the default keep count of 2, so libbar00001.so would be
        // surplus if its platform were chosen. Its survival shows that an unselected platform is
        // left alone.
        for (int v = 1; v <= 3; ++v)
            file("lib/lib/sun4Solaris.lib/libbar0000" + std::to_string(v) + ".so");
        file("lib/lib/sun4Solaris.lib/libbar.so");
        fs::create_directories("lib/lib/bin");
        // The two versions differ in one support file. The %CLB line is written for 01000 alone,
        // so ktonly01000.dat has no newer sibling, while kttab, the .so and the .pdf exist for
        // both versions.
        for (const char *v : {"01000", "01001"}) {
            std::string version = v;
            // The key of a line decides where its file is looked for. For 01000, %MLB leads to
            // models/kt51/x86_linux/kt5101000.so, %TLB to lib/x86_linux.lib/kttab01000.dat and
            // %DOC to models/kt51/kt51doc01000.pdf, all below the root "lib".
            file("lib/models/kt51/x86_linux/kt51" + version + ".mdl",
                 "%MOD kt51 " + version + " kt51\n%MLB LFGT kt51" + version + ".so vx_kt51" + version +
                     " 0\n%TLB LFGT kttab" + version + ".dat\n%DOC kt51doc" + version + ".pdf\n" +
                     (version == "01000" ? "%CLB LFGT ktonly01000.dat\n" : ""));
            file("lib/models/kt51/x86_linux/kt51" + version + ".so");
            file("lib/lib/x86_linux.lib/kttab" + version + ".dat");
            file("lib/models/kt51/kt51doc" + version + ".pdf");
        }
        file("lib/lib/x86_linux.lib/ktonly01000.dat");
        // %EXE gives name and version apart; joined they are the file name vx_tool00001, which
        // gets a reference. %MOD marks version 01001 of kt51 as kept.
        file("lib/data/x86_linux.kvl", "%PLT x86_linux\n%EXE vx_tool 00001\n%MOD kt51 01001\n");

        toc_ = new_toc();
        toc_->file.kvl_home = "lib";
        int x86 = add_platform_data(toc_.get(), "x86_linux");
        // add_platform_data returns the index of the record in platform_table, and the same index
        // ties the model's platform to it below. The purge takes surplus files from platforms with
        // this flag set; solaris is added without it.
        toc_->platform_table.at(x86)->selected = 1;
        add_platform_data(toc_.get(), "solaris");
        kt51_ = add_model(toc_.get(), "kt51", add_function(toc_.get(), "CPU", "8-bit"));
        tarntoc_platform *platform = add_platform(toc_.get(), kt51_, x86);
        add_version(toc_.get(), platform, "01000");
        add_version(toc_.get(), platform, "01001");
    }

    tarntoc_version *version(const std::string &name)
    {
        // The lookup starts from the model on each call, so after a purge the result is nullptr
        // and not a pointer to a record that is gone. It relies on kt51_ itself surviving, which
        // holds while 01001 is still installed.
        return Tarntoc_util_find_version(Tarntoc_util_find_platform(kt51_, "x86_linux"), name);
    }

    // The application's order: load, group, purge the versions, complete.
    int purge(const std::vector<std::string> &versions, int keep = 2)
    {
        // Loading must come before the version purge: 01000's support files are learned from its
        // .mdl file, and Tarntoc_purge_version deletes that file. Grouping needs the records of
        // the loaders above it, and completion needs the reference counts that the version purges
        // have lowered.
        Tarntoc_purge_load_all_versioned_files(toc_.get());
        Tarntoc_util_load_all_user_versioned_files(toc_.get(), {"lib/data/x86_linux.kvl"});
        EXPECT_EQ(Tarntoc_util_load_core_service(toc_.get()), 0);
        EXPECT_EQ(Tarntoc_load_nonsimulation_models_core_service(toc_.get()), 0);
        Tarntoc_util_group_core_service_data(toc_.get());
        for (const std::string &name : versions) {
            // Tarntoc_purge_version takes the address of the model pointer and sets it to null
            // when the model goes with its last version. A local copy keeps kt51_ unchanged for
            // the lookups that follow.
            tarntoc_model *model = kt51_;
            EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(name)), 0) << name;
        }
        return Tarntoc_purge_complete(toc_.get(), keep);
    }

    TocPtr toc_;
    tarntoc_model *kt51_ = nullptr;
};

// The text is compared as a whole, so the order counts. The .mdl line comes first, without a kind,
// because Tarntoc_purge_version writes it. The lines of Tarntoc_purge_complete follow in path
// order: kttab before libfoo before vx_tool, and lib/lib before lib/models. The keep count does
// not protect model files: kttab has just two versions, yet the unused 01000 goes.
const char kPurgeLog[] = "File: lib/models/kt51/x86_linux/kt5101000.mdl is deleted\n"
                         "File: lib/lib/x86_linux.lib/kttab01000.dat is deleted (model-versioned)\n"
                         "File: lib/lib/x86_linux.lib/libfoo00001.so is deleted (library-versioned)\n"
                         "File: lib/lib/x86_linux.lib/libfoo00002.so is deleted (library-versioned)\n"
                         "File: lib/lib/x86_linux.lib/libfoo00003.so is deleted (library-versioned)\n"
                         "File: lib/lib/x86_linux.lib/vx_tool00002 is deleted (user-versioned)\n"
                         "File: lib/lib/x86_linux.lib/vx_tool00003 is deleted (user-versioned)\n"
                         "File: lib/models/kt51/kt51doc01000.pdf is deleted (model-versioned)\n"
                         "File: lib/models/kt51/x86_linux/kt5101000.so is deleted (model-versioned)\n";

// Every file of the fixture that the purge of kt51 01000 with keep 2 deletes.
const std::vector<std::string> kDeleted = {
    "lib/models/kt51/x86_linux/kt5101000.mdl", "lib/lib/x86_linux.lib/kttab01000.dat",
    "lib/lib/x86_linux.lib/libfoo00001.so",    "lib/lib/x86_linux.lib/libfoo00002.so",
    "lib/lib/x86_linux.lib/libfoo00003.so",    "lib/lib/x86_linux.lib/vx_tool00002",
    "lib/lib/x86_linux.lib/vx_tool00003",      "lib/models/kt51/kt51doc01000.pdf",
    "lib/models/kt51/x86_linux/kt5101000.so",
};

// What stays, and why: the newest two of a group, a file in use, the last file of a
// model in the library's lib directory, a platform not chosen, the kept version's files.
const std::vector<std::string> kKept = {
    "lib/lib/x86_linux.lib/libfoo00004.so",   "lib/lib/x86_linux.lib/libfoo00005.so",
    "lib/lib/x86_linux.lib/libfoo.so",        "lib/lib/x86_linux.lib/vx_tool00001",
    "lib/lib/x86_linux.lib/vx_tool00004",     "lib/lib/x86_linux.lib/vx_tool00005",
    "lib/lib/x86_linux.lib/ktonly01000.dat",  "lib/lib/sun4Solaris.lib/libbar00001.so",
    "lib/lib/x86_linux.lib/kttab01001.dat",   "lib/models/kt51/kt51doc01001.pdf",
    "lib/models/kt51/x86_linux/kt5101001.so", "lib/models/kt51/x86_linux/kt5101001.mdl",
};

TEST_F(PurgeFiles, SurplusSupportFilesAreDeletedAndLogged)
{
    EXPECT_EQ(purge({"01000"}), 0);
    EXPECT_EQ(log_after_header(), kPurgeLog);
    for (const std::string &path : kDeleted)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string &path : kKept)
        EXPECT_TRUE(fs::exists(path)) << path;
    // The version record goes along with its description file, while the model and its other
    // version remain.
    EXPECT_EQ(version("01000"), nullptr);
    // Completion empties the table of support files. The core_services of a version point to
    // records of that table, so the list of the surviving 01001 has to be emptied too, or it would
    // hold dangling pointers.
    EXPECT_EQ(toc_->core_service_table.count(), 0);
    EXPECT_TRUE(version("01001")->core_services.empty());
    EXPECT_NE(version("01001")->mark & TARNTOC_MARK_KEEP, 0) << "the configuration names it";
}

TEST_F(PurgeFiles, DryRunLogsTheSameLinesAndKeepsEveryFile)
{
    // A dry run must still treat 01000's files as unused although its record stays. Otherwise
    // kttab01000.dat, the .pdf and the .so would count as needed, and their lines would be missing
    // from the log compared below.
    no_purge = 1;
    EXPECT_EQ(purge({"01000"}), 0);
    EXPECT_EQ(log_after_header(), kPurgeLog);
    for (const std::string &path : kDeleted)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_NE(version("01000"), nullptr) << "a dry run keeps the records";
}

TEST_F(PurgeFiles, GroupKindsAndTheVersionOfAFileName)
{
    // Purge and completion are left out on purpose: completion empties the table, and here the
    // records are inspected as the grouping leaves them.
    Tarntoc_purge_load_all_versioned_files(toc_.get());
    Tarntoc_util_load_all_user_versioned_files(toc_.get(), {"lib/data/x86_linux.kvl"});
    Tarntoc_util_load_core_service(toc_.get());
    Tarntoc_util_group_core_service_data(toc_.get());
    // The kind belongs to the group, the reference count to the single file. The configuration
    // names vx_tool00001 alone, so 00002 has 0 references but is user-versioned all the same.
    // libfoo and libbar are named by nobody, which makes them library-versioned.
    struct Case {
        const char *path;
        int kind;
        int references;
    } cases[] = {
        {"lib/lib/x86_linux.lib/libfoo00001.so", TARNTOC_VERSIONED_LIBRARY, 0},
        {"lib/lib/x86_linux.lib/vx_tool00001", TARNTOC_VERSIONED_USER, 1},
        {"lib/lib/x86_linux.lib/vx_tool00002", TARNTOC_VERSIONED_USER, 0},
        {"lib/lib/x86_linux.lib/kttab01000.dat", TARNTOC_VERSIONED_MODEL, 1},
        {"lib/lib/x86_linux.lib/ktonly01000.dat", TARNTOC_VERSIONED_MODEL, 1},
        {"lib/models/kt51/x86_linux/kt5101001.so", TARNTOC_VERSIONED_MODEL, 1},
        {"lib/models/kt51/kt51doc01000.pdf", TARNTOC_VERSIONED_MODEL, 1},
        {"lib/lib/sun4Solaris.lib/libbar00002.so", TARNTOC_VERSIONED_LIBRARY, 0},
    };
    for (const Case &c : cases) {
        // The records are searched by full path, root included. The pointer stays null when no
        // record matches, and the ASSERT after the loop ends the test before it is dereferenced.
        const core_service_data *record = nullptr;
        for (const auto &r : toc_->core_service_table)
            if (r->name == c.path)
                record = r.get();
        ASSERT_NE(record, nullptr) << c.path;
        EXPECT_EQ(record->versioned, c.kind) << c.path;
        EXPECT_EQ(record->references, c.references) << c.path;
    }

    // A version is five digits at the end of the file name, once the last extension is taken off.
    // "a/1234.so" has a digit too few. In "a12345/.so" the digits belong to the directory.
    // "x00001.tar.gz" loses just ".gz", and "x00001.tar" does not end in digits.
    struct Name {
        const char *path;
        int versioned;
        const char *version;
    } names[] = {
        {"lib/libfoo00001.so", 1, "00001"},
        {"/opt/kv01000/lib/libfoo01001.so", 1, "01001"},
        {"/opt/kv01000/lib/libfoo.so", 0, ""},
        {"vx_tool02046", 1, "02046"},
        {"12345", 1, "12345"},
        {"a/1234.so", 0, ""},
        {"a12345/.so", 0, ""},
        {"lib/x00001.tar.gz", 0, ""},
    };
    for (const Name &n : names) {
        // The preset "?" shows that the function writes its output in both cases: for a name
        // without a version it must come back empty, not unchanged.
        std::string version = "?";
        EXPECT_EQ(Tarntoc_purge_file_versioned(n.path, version), n.versioned) << n.path;
        EXPECT_EQ(version, n.version) << n.path;
    }
}

// The version text also stands in the library's root: the files still group by the
// digits of their own names.
TEST(PurgeFilesRoot, RootHoldingAVersionTextDoesNotSplitAGroup)
{
    // The root "kv00002" holds the same five digits as libfoo00002.so. If the version were cut out
    // of the whole path, the first match would be in the directory, and that file would land in a
    // group of its own. Then 00001 and 00003 would be the newest two of theirs and nothing would
    // be deleted.
    for (const char *name : {"libfoo00001.so", "libfoo00002.so", "libfoo00003.so", "libfoo.so"})
        file(std::string("kv00002/lib/x86_linux.lib/") + name);
    TocPtr toc = new_toc();
    toc->file.kvl_home = "kv00002";
    toc->platform_table.at(add_platform_data(toc.get(), "x86_linux"))->selected = 1;
    Tarntoc_purge_load_all_versioned_files(toc.get());
    Tarntoc_util_group_core_service_data(toc.get());
    EXPECT_EQ(Tarntoc_purge_complete(toc.get(), 2), 0);
    // The log is read whole here: Tarntoc_util_load_core_service is not called, so there is no
    // header line to strip. One line is expected, since of three versions the newest two stay and
    // libfoo.so carries no version.
    EXPECT_EQ(read_file("purge.log"), "File: kv00002/lib/x86_linux.lib/libfoo00001.so is deleted (library-versioned)\n");
    EXPECT_TRUE(fs::exists("kv00002/lib/x86_linux.lib/libfoo00002.so"));
}

// The location templates of the .mdl keys are split at blanks and ':' before the root
// goes in, so a root holding either still finds the files.
TEST(PurgeFilesRoot, RootWithABlankAndAColonFindsTheModelsFiles)
{
    // Splitting after the root was inserted would break this path into "my", "lib" and
    // "2/models/...", none of which leads to the files.
    const std::string root = "my lib:2";
    // Two keys with different locations are used: %MLB leads to the model's platform directory,
    // %CCL to lib/data below the root.
    file(root + "/models/kt51/x86_linux/kt5101000.mdl", "%MLB LFGT kt5101000.so vx 0\n%CCL x ktcfg01000.dat\n");
    file(root + "/models/kt51/x86_linux/kt5101000.so");
    file(root + "/lib/data/ktcfg01000.dat");
    TocPtr toc = new_toc();
    toc->file.kvl_home = root;
    tarntoc_model *kt51 = add_model(toc.get(), "kt51", -1);
    tarntoc_version *version =
        add_version(toc.get(), add_platform(toc.get(), kt51, add_platform_data(toc.get(), "x86_linux")), "01000");
    ASSERT_EQ(Tarntoc_util_load_core_service(toc.get()), 0);
    std::vector<std::string> paths;
    for (const core_service_data *record : version->core_services)
        paths.push_back(record->name + " " + record->version);
    // Path and version are joined into one string, so one comparison checks the root in the path,
    // the digits taken from the name and the order of the records.
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/models/kt51/x86_linux/kt5101000.so 01000",
                                               root + "/lib/data/ktcfg01000.dat 01000"}));
}

TEST_F(PurgeFiles, KeptVersionsFromTheConfigurationFiles)
{
    // These two versions exist as records only. No .mdl file is needed, because this test reads
    // configuration files and never loads the support files of a version.
    add_version(toc_.get(), Tarntoc_util_find_platform(kt51_, "x86_linux"), "01002");
    add_version(toc_.get(), Tarntoc_util_find_platform(kt51_, "x86_linux"), "01003");
    file("config.kvl", "%MOD kt51 01000\n");  // KVL_CONFIG is read first
    file("lib/data/x86_linux.kvl",
         "%MOD kt51 01002\n# no platform record: the tool's own\n   %mod KT51 01003 kt51_old\n");
    // solaris is a platform of the TOC, but kt51 has no record for it, so the %MOD line is
    // reported. The %EXE line becomes the path vx_gone00001 in that platform's directory, where no
    // such file exists.
    file("lib/data/solaris.kvl", "%PLT solaris\n%MOD kt51 00900\n%EXE vx_gone 00001\n");
    // The %PLT line names a platform the TOC does not have, so the %MOD line below it must not
    // mark 01001, although kt51 01001 is installed for x86_linux.
    file("other.kvl", "%MOD ignored 1\n%PLT sunos\n%MOD kt51 01001\n");
    // The first line precedes the platform record and has no effect. The lines after %PLT do
    // apply: one names an unknown model, the other an unknown version, and both are reported
    // without ending the run.
    file("late.kvl", "%MOD kt51 01001\n%PLT x86_linux\n%mod nosuch 00001\n%MOD kt51 09999\n");
    setenv("KVL_CONFIG", "config.kvl", 1);
    Tarntoc_util_load_all_user_versioned_files(toc_.get(), {"lib/data/x86_linux.kvl", "", "lib/data/solaris.kvl",
                                                            "other.kvl", "late.kvl", "missing.kvl"});
    // The keep mark is one bit of `mark`, so it is tested with a mask and other bits do not
    // matter.
    EXPECT_NE(version("01000")->mark & TARNTOC_MARK_KEEP, 0);
    EXPECT_EQ(version("01001")->mark & TARNTOC_MARK_KEEP, 0) << "named before a platform record, or for another";
    EXPECT_NE(version("01002")->mark & TARNTOC_MARK_KEEP, 0) << "a second file naming the model keeps its version too";
    EXPECT_NE(version("01003")->mark & TARNTOC_MARK_KEEP, 0) << "a second line, in another case, with an alias";
    for (const char *message : {"Could not locate platform: solaris for model kt51\n",
                                "Could not find file: lib/lib/sun4Solaris.lib/vx_gone00001 \n",
                                "Error: Can not find platform: sunos\n", "Could not locate model: nosuch\n",
                                "Could not locate version: 09999 for model kt51, platform x86_linux\n",
                                "Error: Can not open kvl file: missing.kvl\n"})
        EXPECT_TRUE(was_recorded(2, message)) << message;
}

TEST_F(PurgeFiles, SupportFileThatCannotBeLocatedIsLogged)
{
    // The %MOD line is reported as a command the reader does not find, but reading goes on: the
    // %DOC line after it still leads to the missing file in the log.
    file("lib/models/kt51/x86_linux/kt5101000.mdl", "%MOD kt51 01000 kt51\n%DOC missing01000.pdf\n%FMO\n");
    fs::remove_all("lib/models/kt51/x86_linux/kt5101001.mdl");
    // A model in the TOC without a directory in the library is skipped with a log line. Like the
    // missing document and the missing .mdl file, it does not turn the result of the loader into
    // an error.
    add_model(toc_.get(), "absent", -1);
    ASSERT_EQ(Tarntoc_util_load_core_service(toc_.get()), 0);
    EXPECT_EQ(log_after_header(), "Can't find model: absent ...ignoring\n"
                                  "Could not locate core service file: lib/models/kt51/missing01000.pdf \n");
    EXPECT_TRUE(was_recorded(2, "Error: Can not find mdl command: %MOD\n"));
    EXPECT_TRUE(was_recorded(2, "Error: Can not open mdl file: lib/models/kt51/x86_linux/kt5101001.mdl\n"));
}

// A kept version whose .mdl file cannot be read: the files it may need stay.
TEST_F(PurgeFiles, KeptVersionWithAnUnreadableDescriptionKeepsItsFiles)
{
    // A directory in place of the .mdl file makes the path exist without being readable as a
    // description. Nothing then tells which files 01001 uses, so by reference count alone its .so,
    // kttab and .pdf would look unused. The keep mark from the configuration has to protect them,
    // and the purge still returns 0.
    fs::remove("lib/models/kt51/x86_linux/kt5101001.mdl");
    fs::create_directory("lib/models/kt51/x86_linux/kt5101001.mdl");
    EXPECT_EQ(purge({"01000"}), 0);
    for (const char *path : {"lib/models/kt51/x86_linux/kt5101001.so", "lib/lib/x86_linux.lib/kttab01001.dat",
                             "lib/models/kt51/kt51doc01001.pdf"})
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(was_recorded(2, "Info: kt51 version 01001 keeps its files: its description file could not be read.\n"));
    EXPECT_TRUE(fs::exists("lib/lib/x86_linux.lib/libfoo00004.so"));
    EXPECT_FALSE(fs::exists("lib/lib/x86_linux.lib/libfoo00001.so")) << "other groups are purged as usual";
}

TEST_F(PurgeFiles, ModelDirectoryOutsideTheLibraryIsNotTouched)
{
    fs::rename("lib/models/kt51", "kt51.outside");
    // A relative link target is resolved from the directory holding the link, lib/models, so two
    // steps up lead to the working directory where kt51.outside now lies.
    fs::create_directory_symlink("../../kt51.outside", "lib/models/kt51");
    // Reading goes through the link, so the files below it get records like those of an installed
    // model. The limit to the library applies to deleting.
    ASSERT_EQ(Tarntoc_util_load_core_service(toc_.get()), 0);
    // 01000 goes as a purge of its version would take it: its files become unused.
    Tarntoc_util_release_version_references(toc_.get(), version("01000"));
    Tarntoc_util_group_core_service_data(toc_.get());
    // Files outside the library are no failure: the result is 0, and the log says for each that it
    // was left. kttab01000.dat lies in the real lib directory and is deleted as usual.
    EXPECT_EQ(Tarntoc_purge_complete(toc_.get(), 2), 0);
    EXPECT_TRUE(fs::exists("kt51.outside/kt51doc01000.pdf"));
    EXPECT_TRUE(fs::exists("kt51.outside/x86_linux/kt5101000.so"));
    EXPECT_EQ(log_after_header(), "File: lib/lib/x86_linux.lib/kttab01000.dat is deleted (model-versioned)\n"
                                  "File: lib/models/kt51/kt51doc01000.pdf is not deleted (outside library)\n"
                                  "File: lib/models/kt51/x86_linux/kt5101000.so is not deleted (outside library)\n");
}

TEST_F(PurgeFiles, NonSimulationProductsKeepTheirNamedVersion)
{
    // The .kvd file names one version of vxtool and one product that is not installed. The second
    // is logged and skipped.
    file("lib/data/x86_linuxtools01000.kvd", "%PLT x86_linux\n%MOD vxtool 02046\n%MOD gone 00001\n");
    for (const char *v : {"02045", "02046"}) {
        std::string version = v;
        file("lib/models/vxtool/x86_linux/vxtool" + version + ".mdl", "%LDB vxtoolrt" + version + ".so\n");
        file("lib/lib/x86_linux.lib/vxtoolrt" + version + ".so");
    }
    // The simulation models are loaded first, as in purge(). vxtool is not in the TOC at this
    // point; the next call adds it from the library.
    ASSERT_EQ(Tarntoc_util_load_core_service(toc_.get()), 0);
    ASSERT_EQ(Tarntoc_load_nonsimulation_models_core_service(toc_.get()), 0);
    tarntoc_model *vxtool = Tarntoc_util_find_model(toc_.get(), "vxtool");
    ASSERT_NE(vxtool, nullptr);
    EXPECT_EQ(vxtool->mark, TARNTOC_MARK_NONSIM);
    tarntoc_platform *platform = Tarntoc_util_find_platform(vxtool, "x86_linux");
    EXPECT_NE(Tarntoc_util_find_version(platform, "02046")->mark & TARNTOC_MARK_KEEP, 0);
    EXPECT_EQ(Tarntoc_util_find_version(platform, "02045")->mark & TARNTOC_MARK_KEEP, 0);
    // 02045 is found on disk although the .kvd file does not name it. It gets no keep mark, but
    // its .mdl file is read and its one support file gains a reference, which is what saves that
    // file below.
    EXPECT_EQ(Tarntoc_util_find_version(platform, "02045")->core_services.size(), 1u);
    EXPECT_NE(log_after_header().find("Can't find model: gone\n"), std::string::npos);

    Tarntoc_util_group_core_service_data(toc_.get());
    EXPECT_EQ(Tarntoc_purge_complete(toc_.get(), 2), 0);
    EXPECT_EQ(model_names(toc_.get()), std::vector<std::string>{"kt51"}) << "products leave the TOC";
    EXPECT_TRUE(fs::exists("lib/lib/x86_linux.lib/vxtoolrt02045.so")) << "still named by an installed version";
}

TEST_F(PurgeFiles, LogThatCannotBeOpenedDeletesNothing)
{
    Tarntoc_purge_load_all_versioned_files(toc_.get());
    Tarntoc_util_group_core_service_data(toc_.get());
    // The link points to a file that does not exist. An open that followed it would create
    // elsewhere.log and succeed; the purge has to fail here with 1 instead, before it deletes
    // anything.
    fs::create_symlink("elsewhere.log", "purge.log");
    EXPECT_EQ(Tarntoc_purge_complete(toc_.get(), 2), 1);
    EXPECT_TRUE(was_recorded(2, "Error: Can not open purge.log file\n"));
    EXPECT_TRUE(fs::exists("lib/lib/x86_linux.lib/libfoo00001.so"));
    EXPECT_FALSE(fs::exists("elsewhere.log")) << "the log's link is not followed";
    // The table is emptied on this error path as well, not just after a completed purge.
    EXPECT_EQ(toc_->core_service_table.count(), 0);
}

// A removal the system refuses (the purge runs as an unprivileged user, below a directory
// it may not write): an error, no log line, the other files still go.
TEST_F(PurgeFiles, RemovalThatFailsIsAnError)
{
    // Three versions with a keep count of 2 make exactly one file surplus in this directory,
    // vx_run00001, so a single removal fails.
    file("lib/lib/bin/vx_run00001");
    file("lib/lib/bin/vx_run00002");
    file("lib/lib/bin/vx_run00003");
    // Deleting a file needs write permission on its directory, not on the file. Read and search
    // permission remain, so the loader can still list the versions.
    chmod("lib/lib/bin", 0555);
    tavre_test::RunUnprivileged([&] {
        Tarntoc_purge_load_all_versioned_files(toc_.get());
        Tarntoc_util_group_core_service_data(toc_.get());
        EXPECT_EQ(Tarntoc_purge_complete(toc_.get(), 2), 19);
        std::string log = read_file("purge.log");
        // The message gives the resolved path of the library, hence the canonical form of "lib",
        // while log lines use the root as the TOC holds it.
        EXPECT_TRUE(was_recorded(1, "Error: Cannot remove file: " + fs::canonical("lib").string() +
                                        "/lib/bin/vx_run00001\n"));
        EXPECT_EQ(log.find("vx_run00001"), std::string::npos) << log;
        EXPECT_NE(log.find("libfoo00001.so is deleted"), std::string::npos) << log;
    });
    EXPECT_TRUE(fs::exists("lib/lib/bin/vx_run00001"));
    // With write permission restored, the files in the directory can be removed again after the
    // test.
    chmod("lib/lib/bin", 0755);
}

}  // namespace
