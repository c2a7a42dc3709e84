// Purging models, platforms and versions from a table of contents and its library.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "recording_handler.h"
#include "subs_remove.h"
#include "toc_fixture.h"
#include "unprivileged.h"

namespace fs = std::filesystem;
using namespace toc_test;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;

namespace {

// The sample TOC over a library "lib": kt51 installed under models (solaris 01000 and
// 01001, x86_linux 01001), alu4 under foundry, zfiles not installed at all.
class Purge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is in place before the sample is built, so messages from building it are
        // recorded too. They are cleared at the end of SetUp, which lets a test compare the
        // recorded texts with those of its own purge.
        Tarntoc_MessageHandler = tavre::testing::record_message;
        // kt51 has two versions for solaris and one for x86_linux, so purging solaris 01000 leaves
        // both the platform and the model in place. alu4 has a single file, which makes its
        // version the last one of platform and model.
        for (const char *file : {"lib/models/kt51/solaris/kt5101000.mdl", "lib/models/kt51/solaris/kt5101001.mdl",
                                 "lib/models/kt51/x86_linux/kt5101001.mdl", "lib/models/kt51/kt51.doc",
                                 "lib/foundry/alu4/x86_linux/alu400100.mdl"}) {
            fs::create_directories(fs::path(file).parent_path());
            write_file(file, "x");
        }
        toc_ = sample_toc();
        toc_->file.kvl_home = "lib";
        kt51_ = Tarntoc_util_find_model(toc_.get(), "kt51");
        tavre::testing::clear_recorded_messages();
    }

    tarntoc_version *version(tarntoc_model *model, const std::string &platform, const std::string &name)
    {
        // The model is a parameter because one test looks up a version in a second TOC. The search
        // is repeated on each call, so a purged version gives nullptr.
        return Tarntoc_util_find_version(Tarntoc_util_find_platform(model, platform), name);
    }

    TocPtr toc_;
    tarntoc_model *kt51_ = nullptr;
};

TEST_F(Purge, VersionRemovesItsDescriptionFileAndLogsIt)
{
    // The purge may set the pointer it is given to null, so it gets a copy. Here the copy must
    // come back unchanged, as other versions of kt51 remain.
    tarntoc_model *model = kt51_;
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(kt51_, "solaris", "01000")), 0);
    EXPECT_EQ(model, kt51_);
    EXPECT_FALSE(fs::exists("lib/models/kt51/solaris/kt5101000.mdl"));
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris/kt5101001.mdl"));
    EXPECT_EQ(read_file("purge.log"), "File: lib/models/kt51/solaris/kt5101000.mdl is deleted\n");
    EXPECT_EQ(version(kt51_, "solaris", "01000"), nullptr);
    EXPECT_TRUE(was_recorded(2, "Info: kt51: Purging version \"01000\" from platform \"solaris\"\n"));
    // 01000 held the only reference of KT51-FAST's vendor: it leaves the table.
    EXPECT_EQ(Tarntoc_util_find_vendor_data(toc_.get(), "Other Vendor", nullptr)->references, 1);
    EXPECT_EQ(Tarntoc_util_find_marketing_data(toc_.get(), "PKG-KT51", nullptr)->references, 1);
}

TEST_F(Purge, OnlyVersionOfTheOnlyPlatformRemovesTheModelFromFoundry)
{
    tarntoc_model *model = Tarntoc_util_find_model(toc_.get(), "alu4");
    // Purging the single version reaches further: the platform has no version left and is removed,
    // then the model has no platform left and is removed as well. The caller sees this by the null
    // in `model`.
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, model->platforms[0]->versions[0].get()), 0);
    EXPECT_EQ(model, nullptr);
    // The model was found below foundry, not models, and its whole directory goes. The parent
    // directory stays for other models.
    EXPECT_FALSE(fs::exists("lib/foundry/alu4"));
    EXPECT_TRUE(fs::exists("lib/foundry"));
    EXPECT_EQ(Tarntoc_util_find_model(toc_.get(), "alu4"), nullptr);
    // alu4 was the last user of this function record, so the record leaves its table together with
    // the model.
    EXPECT_EQ(Tarntoc_util_find_function_data(toc_.get(), "Arithmetic", "ALU", nullptr), nullptr);
    std::vector<std::string> info = recorded_texts(2, 2);
    std::vector<std::string> expected = {
        "Info: alu4: Purging version \"00100\" from platform \"x86_linux\"\n",
        "Info: ** Last version in model/platform--removing platform.\n",
        "Info: alu4: Purging platform \"x86_linux\" from model.\n",
        "Info: ** Last platform record in model--removing model.\n",
        "Info: alu4: Purging model from toc.\n",
    };
    // The check comes before the copy below, because begin() + 5 would run past the end of a
    // shorter list. Messages after the first five are allowed and not compared.
    ASSERT_GE(info.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(info.begin(), info.begin() + 5), expected);
}

TEST_F(Purge, PlatformRemovesItsDirectoryAndRecord)
{
    tarntoc_model *model = kt51_;
    // The platform's directory is removed as a whole. Version records need not be purged one by
    // one first.
    EXPECT_EQ(Tarntoc_purge_platform(toc_.get(), &model, Tarntoc_util_find_platform(kt51_, "x86_linux")), 0);
    EXPECT_FALSE(fs::exists("lib/models/kt51/x86_linux"));
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris"));
    EXPECT_EQ(kt51_->platforms.size(), 1u);
    EXPECT_EQ(Tarntoc_util_find_marketing_data(toc_.get(), "BASE", nullptr)->references, 1);
}

TEST_F(Purge, ModelThatIsNotInstalledLeavesTheTocAndLogsNothing)
{
    tarntoc_model *model = Tarntoc_util_find_model(toc_.get(), "zfiles");
    // Having nothing on disk is no error: the record still leaves the TOC and the pointer is set
    // to null. The log is not even created, since no file was removed.
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &model), 0);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(model_names(toc_.get()), (std::vector<std::string>{"alu4", "kt51"}));
    EXPECT_FALSE(fs::exists("purge.log"));
    EXPECT_TRUE(was_recorded(2, "Info: zfiles is not installed under lib -- nothing removed.\n"));
}

TEST_F(Purge, DryRunLogsButRemovesNothingAndKeepsTheRecords)
{
    no_purge = 1;
    tarntoc_model *model = kt51_;
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(kt51_, "solaris", "01000")), 0);
    // The model purge follows on the same records, which works because the dry run of the version
    // purge kept them. The log ends up with a single line, the one for the version; the dry run
    // for the model adds none.
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &model), 0);
    EXPECT_EQ(model, kt51_);
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris/kt5101000.mdl"));
    EXPECT_EQ(read_file("purge.log"), "File: lib/models/kt51/solaris/kt5101000.mdl is deleted\n");
    EXPECT_NE(version(kt51_, "solaris", "01000"), nullptr);
    EXPECT_EQ(model_names(toc_.get()), (std::vector<std::string>{"alu4", "kt51", "zfiles"}));
}

// The last version of a simulation model would take its model: a dry run ends with 0,
// removes nothing and keeps every record.
TEST_F(Purge, DryRunOfTheLastVersionKeepsTheRecords)
{
    no_purge = 1;
    tarntoc_model *model = Tarntoc_util_find_model(toc_.get(), "alu4");
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, model->platforms[0]->versions[0].get()), 0);
    EXPECT_NE(model, nullptr);
    // The model is looked up again in the TOC, so this checks the table itself and not just the
    // pointer the purge handed back.
    EXPECT_EQ(Tarntoc_util_find_model(toc_.get(), "alu4")->platforms[0]->versions.size(), 1u);
    EXPECT_TRUE(fs::exists("lib/foundry/alu4/x86_linux/alu400100.mdl"));
}

TEST_F(Purge, DryRunDropsTheRecordsOfANonSimulationModel)
{
    no_purge = 1;
    tarntoc_model *model = Tarntoc_util_find_model(toc_.get(), "alu4");
    // This mark alone changes the outcome of the dry run: records of such a model are dropped and
    // the pointer is set to null, while its files stay on disk.
    model->mark = TARNTOC_MARK_NONSIM;
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &model), 0);
    EXPECT_EQ(model, nullptr);
    EXPECT_TRUE(fs::exists("lib/foundry/alu4/x86_linux/alu400100.mdl"));
}

TEST_F(Purge, WalkThatPurgesTheModelAtTheCursorSkipsNone)
{
    std::vector<std::string> seen;
    // The argument 1 starts the walk and 0 continues it from a position kept with the TOC. The
    // model at that position is gone when the next call comes, so the purge has to leave the
    // position such that the following model is neither skipped nor read through a freed record.
    for (tarntoc_model *m = Tarntoc_next_model(toc_.get(), 1); m; m = Tarntoc_next_model(toc_.get(), 0)) {
        seen.push_back(m->name);
        // The name is stored before this point, because `m` must not be used after the purge. The
        // copy takes the null that the purge writes back.
        tarntoc_model *purged = m;
        ASSERT_EQ(Tarntoc_purge_model(toc_.get(), &purged), 0);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"alu4", "kt51", "zfiles"}));
    EXPECT_EQ(toc_->models.count(), 0);
    EXPECT_TRUE(fs::exists("lib/models"));
    EXPECT_FALSE(fs::exists("lib/models/kt51"));
}

TEST_F(Purge, RecordsOfAnotherTocOrModelAreRefused)
{
    // The second TOC has the same models, platforms and versions by name. The refusals below
    // therefore show that a record must itself belong to the TOC; an equal name is not enough.
    TocPtr other = sample_toc();
    tavre::testing::clear_recorded_messages();
    tarntoc_model *foreign = Tarntoc_util_find_model(other.get(), "kt51");
    tarntoc_model *model = kt51_;
    // The code tells which level failed: 14 for the version, 13 for the platform and 12 for the
    // model. The message list below is complete, so a refused call reports once.
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(foreign, "solaris", "01000")), 14);
    EXPECT_EQ(Tarntoc_purge_platform(toc_.get(), &model, foreign->platforms[0].get()), 13);
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &foreign), 12);
    EXPECT_EQ(recorded_texts(2, 2), (std::vector<std::string>{
                                        "Error: Version \"01000\" is not contained by specified toc.\n",
                                        "Error: Platform \"solaris\" is not contained by specified toc.\n",
                                        "Error: Model is not contained by specified toc.\n",
                                    }));
    tarntoc_model *none = nullptr;
    // Missing arguments have codes of their own: 2 for the TOC, and 3 for the model, platform or
    // version record.
    EXPECT_EQ(Tarntoc_purge_model(nullptr, &model), 2);
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &none), 3);
    EXPECT_EQ(Tarntoc_purge_platform(toc_.get(), &model, nullptr), 3);
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, nullptr), 3);
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris/kt5101000.mdl"));
}

TEST_F(Purge, EmptyLibraryRootRemovesNothing)
{
    // Without a root, a path such as "/models/kt51" would start at the top of the file system. The
    // purge must refuse before it builds a path to delete; both calls return 15 and keep the
    // records.
    toc_->file.kvl_home.clear();
    tarntoc_model *model = kt51_;
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(kt51_, "solaris", "01000")), 15);
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &model), 15);
    EXPECT_TRUE(was_recorded(2, "Info: Invalid kvl_home. Can not delete platform files.\n"));
    EXPECT_TRUE(was_recorded(2, "Info: Invalid kvl_home. Can not delete model files.\n"));
    EXPECT_EQ(model, kt51_);
}

TEST_F(Purge, NamesThatLeaveTheLibraryAreRefused)
{
    tarntoc_model *climber = add_model(toc_.get(), "..", -1);  // <root>/models/.. is the root
    // The path lib/models/.. does exist, so a check for existence would let it pass. The name
    // itself has to be rejected, and the record stays.
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &climber), 12);
    EXPECT_NE(climber, nullptr);
    EXPECT_TRUE(was_recorded(1, "Error: Unsafe name, nothing removed: \"..\"\n"));
    EXPECT_TRUE(fs::exists("lib/models/kt51"));
}

TEST_F(Purge, ModelDirectoryReachedThroughALinkOutsideTheRootIsRefused)
{
    fs::create_directories("elsewhere/kt51/solaris");
    write_file("elsewhere/kt51/solaris/kt5101000.mdl", "x");
    fs::remove_all("lib/models");
    // The target is relative to lib, where the link lies, so it leads to the elsewhere directory
    // next to lib. The link stands one level above the model: kt51 itself is a real directory, and
    // only the resolved path shows that it lies outside the root.
    fs::create_directory_symlink("../elsewhere", "lib/models");
    tarntoc_model *model = kt51_;
    EXPECT_EQ(Tarntoc_purge_model(toc_.get(), &model), 19);
    EXPECT_EQ(model, kt51_);
    EXPECT_TRUE(fs::exists("elsewhere/kt51/solaris/kt5101000.mdl"));
    EXPECT_TRUE(was_recorded(1, "Error: Not inside the library, nothing removed: lib/models/kt51\n"));
}

TEST_F(Purge, LogThatCannotBeOpenedKeepsFileAndRecord)
{
    // A directory cannot be opened for writing, so the log fails to open. That has to be noticed
    // before the removal, or a file would be gone without a log line.
    fs::create_directory("purge.log");
    tarntoc_model *model = kt51_;
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(kt51_, "solaris", "01000")), 1);
    EXPECT_TRUE(was_recorded(2, "Error: Can not open purge.log file\n"));
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris/kt5101000.mdl"));
    EXPECT_NE(version(kt51_, "solaris", "01000"), nullptr);

    // A FIFO without a reader in the log's place is refused at once.
    fs::remove("purge.log");
    // Opening a FIFO for writing normally blocks until someone opens it for reading, which would
    // hang the purge.
    ASSERT_EQ(mkfifo("purge.log", 0600), 0);
    // The earlier message has the same text; without clearing it, the check below would pass even
    // if the second call reported nothing.
    tavre::testing::clear_recorded_messages();
    // If the open did block, SIGALRM would end the process after 30 seconds, so the test fails
    // instead of hanging. alarm(0) cancels it once the call has returned.
    alarm(30);
    EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(kt51_, "solaris", "01000")), 1);
    alarm(0);
    EXPECT_TRUE(was_recorded(2, "Error: Can not open purge.log file\n"));
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris/kt5101000.mdl"));
}

// Someone who can write into the library swaps a platform directory for a link to an
// outside directory while the purge empties it: the purge goes on in the directory it
// opened, and nothing outside is removed.
void swap_solaris_for_link(int, const char *entry)
{
    if (std::string(entry) != "kt5101000.mdl") // only in solaris
        return;
    // Renaming moves the name, not the open directory: a descriptor held on it still refers to the
    // same entries, now below solaris.moved. The link then takes over the old name, so a purge
    // that went by path would end up in "outside".
    fs::rename("lib/models/kt51/solaris", "lib/models/kt51/solaris.moved");
    fs::create_directory_symlink(fs::absolute("outside"), "lib/models/kt51/solaris");
    // Clearing the hook makes the swap happen once, and it tells the test that the entry was
    // reached.
    subs_remove_test_hook = nullptr;
}

TEST_F(Purge, ADirectorySwappedForALinkDuringThePurgeLeadsNowhere)
{
    fs::create_directory("outside");
    // Two files have the same names as those in solaris, so deletion by path through the link
    // would hit them. "precious" has no counterpart and would fall to a purge that lists the
    // linked directory.
    for (const char *file : {"kt5101000.mdl", "kt5101001.mdl", "precious"})
        write_file(std::string("outside/") + file, "keep");
    subs_remove_test_hook = swap_solaris_for_link;
    tarntoc_model *model = kt51_;
    // The result is not checked, because the test judges by what is left on disk.
    Tarntoc_purge_model(toc_.get(), &model);
    EXPECT_EQ(subs_remove_test_hook, nullptr) << "the swap never happened";
    // The hook is global. If the swap never happened it is still set, and it must not act in a
    // later test.
    subs_remove_test_hook = nullptr;
    for (const char *file : {"kt5101000.mdl", "kt5101001.mdl", "precious"})
        EXPECT_TRUE(fs::exists(std::string("outside/") + file)) << file;
    // The entry is gone from the moved directory, so the purge did go on in the one it had opened
    // and did not simply stop at the swap.
    EXPECT_FALSE(fs::exists("lib/models/kt51/solaris.moved/kt5101000.mdl"));
}

// A removal the system refuses: the purge runs as an unprivileged user (root ignores
// directory permissions), below a directory it may not write.
TEST_F(Purge, RemovalThatFailsIsAnErrorAndKeepsTheRecord)
{
    // Removing an entry needs write permission on the directory, so the permissions of the .mdl
    // file play no part.
    chmod("lib/models/kt51/solaris", 0555);
    tavre_test::RunUnprivileged([&] {
        tarntoc_model *model = kt51_;
        EXPECT_EQ(Tarntoc_purge_version(toc_.get(), &model, version(kt51_, "solaris", "01000")), 19);
        EXPECT_NE(version(kt51_, "solaris", "01000"), nullptr) << "the record is kept";
        EXPECT_TRUE(was_recorded(1, "Error: Cannot remove file: lib/models/kt51/solaris/kt5101000.mdl\n"));
        // The log may be missing or empty, since it may be opened before the removal is tried.
        // What it must not hold is a line for a file that is still there.
        EXPECT_FALSE(fs::exists("purge.log") && !read_file("purge.log").empty()) << read_file("purge.log");
    });
    EXPECT_TRUE(fs::exists("lib/models/kt51/solaris/kt5101000.mdl"));
    // The directory becomes writable for its owner again, so that its files can be removed after
    // the test.
    chmod("lib/models/kt51/solaris", 0755);
}

}  // namespace
