// Generating table-of-contents entries from the models installed in a library, through
// the real session library with kt51 and the test model, and from the files alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "recording_handler.h"
#include "tarntoc_generate.h"
#include "tarntoc_platform.h"
#include "testmodel_tree.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;
using namespace toc_test;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;
using tavre_test::LibraryTree;
using tavre_test::WriteTextFile;

namespace {

// A library with kt51 (groups in kt51.grp) and the test model tmodel installed under
// models, libtavre.so in lib/x86_linux.lib, the platform's descriptor file, and KVL_HOME
// naming it.
class Generate : public ::testing::Test {
protected:
    // Builds a fresh library for each test, and the tests then alter it by adding, moving or
    // deleting files before they call generate().
    void SetUp() override
    {
        // Variables set by a shell, or by an earlier test in the same process such as the one that
        // sets KVL_PATH, would otherwise steer where models are looked for.
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        tavre_test::MdlFile kt51;
        kt51.LibraryFile = "kt51.so";
        kt51.EntrySymbol = "vx_kt5101000";
        std::string dir = tree_.InstallModel("kt51", "01000", kt51);
        tree_.PlaceLibrary(KT51_SO, dir, "kt51.so");
        // The two lines become the groups processors and kt of kKt51Entry; the "done" that ends
        // the list there is not in this file.
        WriteTextFile(dir + "/kt51.grp", "processors\nkt\n");
        tavre_test::AddTestModel(tree_);
        tree_.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
        // The %DES record supplies the platform's install name (its first word) and its
        // description (the rest of the line); the first test checks both.
        WriteTextFile(root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux on 64-bit x86\n");
        setenv("KVL_HOME", root().c_str(), 1);
        // Assigned directly, because Tarntoc_set_message_handler would itself record "Info:
        // Message Handler enabled." among the messages a test checks.
        Tarntoc_MessageHandler = tavre::testing::record_message;
        toc_ = new_toc();
    }

    const std::string &root() const { return tree_.Root(); }

    // A null model means every installed model, and a null version leaves the choice to the
    // generator. The two zeros switch off the search along KVL_PATH and the platform data of other
    // platforms; tests that need either flag call Tarntoc_generate_toc themselves.
    int generate(const char *model = nullptr, const char *version = nullptr, Tarntoc_event_handler handler = nullptr)
    {
        return Tarntoc_generate_toc(handler, toc_.get(), root().c_str(), model, version, 0, 0);
    }

    // Declared before toc_, so the TOC is destroyed first and the tree after it.
    LibraryTree tree_{"lib"};
    TocPtr toc_;
};

const std::vector<std::string> kKt51Entry = {
    "model kt51 alias= install=kt51 title=Undefined function=Undefined/Undefined groups=processors,kt,done,",
    "  platform x86_linux",
    "    version 01000 timing=KT51-TYP/Undefined,KT51-FAST/Undefined, marketing=Undefined,",
};
// Both timing versions name the same vendor, which therefore ends up with two references, a number
// the regeneration test relies on.
const std::vector<std::string> kTestModelEntry = {
    "model tmodel alias= install=tmodel title=Configurable test model function=Test/Undefined groups=done,",
    "  platform x86_linux",
    "    version 01000 timing=TM-TYP/Tavre Test Models,TM-FAST/Tavre Test Models, marketing=TM-DIP5,",
};

// Takes its first list by value, so the shared constants stay unchanged. The order of the
// arguments must be the order of the models in the TOC, kt51 before tmodel.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Generate, EveryInstalledModelGetsItsEntryFromItsModelMap)
{
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(describe(toc_.get()), joined(kKt51Entry, kTestModelEntry));
    // The platform record is looked up by its library name; the install name it carries comes from
    // the descriptor file and merely happens to be the same here.
    platform_data *platform = Tarntoc_util_find_platform_data(toc_.get(), "x86_linux", nullptr);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->description, "Linux on 64-bit x86");
    EXPECT_EQ(platform->install_name, "x86_linux");
    // A newly added platform record starts with regenerate at 1, and a run that reaches its end
    // sets it to 0. The interrupted run below leaves it at 1.
    EXPECT_EQ(platform->regenerate, 0) << "generation completed";
    EXPECT_EQ(Tarntoc_util_find_vendor_data(toc_.get(), "Tavre Test Models", nullptr)->description, "TTM");
    // Neither package ends with its model's name.
    EXPECT_EQ(Tarntoc_util_find_marketing_data(toc_.get(), "TM-DIP5", nullptr)->significance, 0);
    EXPECT_EQ(toc_->file.kvl_home, root());
    // The two numbers are the lowest and highest message level to collect, so this looks at level
    // 1 alone, where errors and warnings are recorded.
    EXPECT_EQ(recorded_texts(1, 1), std::vector<std::string>{}) << "no error and no session message";
    for (const char *text : {"Info: Starting TAVRE Session.\n", "Info: Generating toc entry for all models.\n",
                             "Info: Latest version 01000\n", "Info: Adding platform_data: x86_linux\n"})
        EXPECT_TRUE(was_recorded(2, text)) << text;

    // The entries survive the TOC file.
    int failed = -1;
    // failed starts at -1 so that the check for 0 proves the reader has set it.
    TocPtr back = read_toc_text(toc_text(toc_.get()), &failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(describe(back.get()), describe(toc_.get()));
}

// The description file that examples/library ships gives kt51 its own name: no alias.
TEST_F(Generate, ShippedDescriptionFileGivesKt51NoAlias)
{
    // The library already has a kt51 installed, and copy_file reports an error for an existing
    // target unless told to overwrite it.
    fs::copy_file(EXAMPLE_KT51_MDL, root() + "/models/kt51/x86_linux/kt5101000.mdl",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(generate("kt51"), 0);
    tarntoc_model *kt51 = Tarntoc_util_find_model(toc_.get(), "kt51");
    ASSERT_NE(kt51, nullptr);
    EXPECT_EQ(kt51->alias, "");
}

// Starts from a TOC that already knows kt51 on solaris with its own title and function. Generating
// for x86_linux must add its platform below that model without touching what the other platform's
// entry brought along.
TEST_F(Generate, AgainReplacesThePlatformsRecordsAndKeepsOtherPlatforms)
{
    int solaris = add_platform_data(toc_.get(), "solaris");
    tarntoc_model *kt51 = add_model(toc_.get(), "kt51", add_function(toc_.get(), "CPU", "8-bit"));
    add_version(toc_.get(), add_platform(toc_.get(), kt51, solaris), "00900");
    // The second run meets the records of the first and has to take them out before adding them
    // again; otherwise version 01000 or the platform would be listed twice.
    ASSERT_EQ(generate(), 0);
    ASSERT_EQ(generate(), 0);
    std::vector<std::string> lines = describe(toc_.get());
    std::vector<std::string> expected = {
        "model kt51 alias= install=kt51_install title=A title function=CPU/8-bit groups=done,",
        "  platform solaris",
        "    version 00900 timing= marketing=",
        kKt51Entry[1],
        kKt51Entry[2],
    };
    EXPECT_EQ(lines, joined(expected, kTestModelEntry));
    // One reference for each of TM-TYP and TM-FAST. If the second run did not release the
    // references of the first, this would be 4.
    EXPECT_EQ(Tarntoc_util_find_vendor_data(toc_.get(), "Tavre Test Models", nullptr)->references, 2);
}

TEST_F(Generate, OneNamedModelAtAVersion)
{
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    // With 01001 installed as well, the request for 01000 shows that the named version is taken
    // and not simply the newest.
    tree_.WriteMdl(tree_.ModelsDir() + "/kt51", "kt51", "01001", kt51);

    // Result 17 covers both a version that is not installed and a model that cannot be located.
    // The last case spells a model directory as a path: a model argument is a name, so it is
    // refused just like nosuch.
    struct Case {
        const char *model, *version;
        int result;
        std::vector<std::string> entry;
        const char *message;
    } cases[] = {
        {"kt51", "01000", 0, kKt51Entry, "Info: Generating specific version kt51:01000\n"},
        {"kt51", "00999", 17, {}, "Error: Version 00999 of kt51 is not installed for x86_linux.\n"},
        {"nosuch", nullptr, 17, {}, "Error: Cannot locate model nosuch\n"},
        {"../lib/models/kt51", nullptr, 17, {}, "Error: Cannot locate model ../lib/models/kt51\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model + std::string(":") + (c.version ? c.version : ""));
        // Clearing the messages and using a new TOC for each case keeps an earlier case from
        // satisfying the checks of a later one.
        tavre::testing::clear_recorded_messages();
        TocPtr toc = new_toc();
        EXPECT_EQ(Tarntoc_generate_toc(nullptr, toc.get(), root().c_str(), c.model, c.version, 0, 0), c.result);
        EXPECT_EQ(describe(toc.get()), c.entry);
        EXPECT_TRUE(was_recorded(c.message)) << c.message;
        // A failed request is reported twice, once with its cause and once in the closing count of
        // failed records.
        if (c.result) {
            EXPECT_TRUE(was_recorded(1, "Warning: 1 model records failed.\n"));
        }
    }
}

// Ctrl+C during generation: the event handler asks to stop before the second model.
int polls = 0;
// The handler is a plain function without arguments, so its count has to live outside it. The
// count is not reset, which means a second generation using this handler would stop at its first
// poll.
int stop_at_second_poll()
{
    // The first poll makes the count 1 and returns 0, which lets kt51 be generated; the second
    // makes it 2 and returns 1, which stops the run before tmodel.
    return ++polls >= 2;
}

TEST_F(Generate, InterruptThroughTheEventHandler)
{
    EXPECT_EQ(generate(nullptr, nullptr, stop_at_second_poll), 16);
    EXPECT_EQ(tarntoc_interrupted, 1);
    EXPECT_EQ(Tarntoc_EventHandler, &stop_at_second_poll);
    EXPECT_TRUE(was_recorded(3, "Info: Generate Function interrupted!!!\n"));
    // A model skipped because of the interrupt must not be reported as one whose record could not
    // be created.
    EXPECT_FALSE(was_recorded(1, "Warning: Record creation failed: tmodel\n"));
    // What was finished before the interrupt stays in the TOC; nothing is rolled back.
    EXPECT_EQ(describe(toc_.get()), kKt51Entry);
    EXPECT_EQ(Tarntoc_util_find_platform_data(toc_.get(), "x86_linux", nullptr)->regenerate, 1)
        << "an interrupted generation leaves its platform data unconfirmed";
}

TEST_F(Generate, WhatIsNoInstalledSimulationModelGetsNoEntry)
{
    // tmodel is a tool's product; "nomod" has no "%MOD" line; "elsewhere" holds only
    // another platform; "empty" has its platform directory but no version.
    WriteTextFile(root() + "/data/x86_linuxtools01000.kvd", "%PLT x86_linux\n%MOD tmodel 01000\n");
    tree_.WriteMdlLines(tree_.AddModelDir(tree_.ModelsDir(), "nomod"), "nomod", "01000", {"%MLB LFGT x.so vx_x 0"});
    fs::create_directories(root() + "/models/elsewhere/solaris");
    fs::create_directories(root() + "/models/empty/x86_linux");
    // Passing over a directory is not a failure, so the result stays 0 even though four of the
    // five directories give no entry.
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(model_names(toc_.get()), std::vector<std::string>{"kt51"});
    // Checks that tmodel is dropped before its generation is announced, not merely that its entry
    // is missing at the end.
    EXPECT_FALSE(was_recorded("Info: Generating: " + root() + "/models/tmodel:\n"));
    EXPECT_TRUE(was_recorded(2, "Info: nomod is not a simulation model -- ignoring.\n"));
    EXPECT_TRUE(was_recorded(2, "Info: elsewhere is not installed for x86_linux -- ignoring.\n"));
    EXPECT_TRUE(was_recorded(1, "Warning: empty has x86_linux platform directory, but has no installed versions -- "
                                "ignoring.\n"));
}

TEST_F(Generate, OtherPlatformsGiveTheirPlatformDataWithTheAllPlatformsFlag)
{
    // Three different outcomes are wanted: solaris has a descriptor file, hp700 has none and is
    // ignored, and common has none but still gets a record with a built-in description.
    for (const char *platform : {"solaris", "hp700", "common"}) {
        fs::create_directories(root() + "/models/kt51/" + platform);
        WriteTextFile(root() + "/models/kt51/" + platform + "/kt5101000.mdl", "%MOD kt51 01000 kt51\n");
    }
    WriteTextFile(root() + "/data/solaristavre01000.kvd", "%PLT solaris\n%DES solaris Sun Solaris 2\n");
    // The last argument asks for the other platforms' data as well.
    EXPECT_EQ(Tarntoc_generate_toc(nullptr, toc_.get(), root().c_str(), "kt51", nullptr, 0, 1), 0);
    // The flag adds platform records only. The model's own entry still lists x86_linux alone,
    // although solaris and common directories now exist below kt51.
    EXPECT_EQ(describe(toc_.get()), kKt51Entry);
    platform_data *solaris = Tarntoc_util_find_platform_data(toc_.get(), "solaris", nullptr);
    ASSERT_NE(solaris, nullptr);
    EXPECT_EQ(solaris->description, "Sun Solaris 2");
    platform_data *common = Tarntoc_util_find_platform_data(toc_.get(), "common", nullptr);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->description, "Machine Independent");
    EXPECT_TRUE(was_recorded(2, "Info: Cannot find platform data for \"hp700\" -- ignoring this platform.\n"));
}

TEST_F(Generate, ModelFoundAlongTheSearchPathWhenAsked)
{
    std::string elsewhere = tree_.AddSearchDir("elsewhere");
    // Moved rather than copied, so that the model can be found only through the search path.
    fs::rename(root() + "/models/kt51", elsewhere + "/kt51");
    // The missing directory comes first to show that the search goes on to the next item of the
    // colon-separated list.
    setenv("KVL_PATH", ("/nonexistent:" + elsewhere).c_str(), 1);
    // Same TOC and same environment for both calls; just the search flag differs. Without it
    // KVL_PATH is not consulted and the model cannot be located.
    EXPECT_EQ(Tarntoc_generate_toc(nullptr, toc_.get(), root().c_str(), "kt51", nullptr, 0, 0), 17);
    EXPECT_EQ(Tarntoc_generate_toc(nullptr, toc_.get(), root().c_str(), "kt51", nullptr, 1, 0), 0);
    EXPECT_TRUE(was_recorded(2, "Searching for: /nonexistent/kt51\n"));
    EXPECT_EQ(model_names(toc_.get()), std::vector<std::string>{"kt51"});
}

TEST_F(Generate, ArgumentsAndLibraryRootRefused)
{
    // A plain file for the case that names something which exists but is not a directory.
    WriteTextFile("file", "x");
    struct Case {
        tarntoc_toc *toc;
        const char *root;
        int result;
        const char *message;
    } cases[] = {
        {nullptr, "lib", 2, "Error: Argument \"toc\" = NULL\n"},
        {toc_.get(), nullptr, 3, "Error: Argument \"kvl_home\" = NULL\n"},
        {toc_.get(), "missing", 15, "Error: Unreadable library directory: \"missing\"\n"},
        {toc_.get(), "file", 15, "Error: Not a directory \"file\"\n"},
    };
    // The result doubles as the value of tarntoc_errno, and both must agree for each refusal.
    for (const Case &c : cases) {
        tavre::testing::clear_recorded_messages();
        EXPECT_EQ(Tarntoc_generate_toc(nullptr, c.toc, c.root, nullptr, nullptr, 0, 0), c.result);
        EXPECT_EQ(tarntoc_errno, c.result);
        EXPECT_TRUE(was_recorded(3, c.message)) << c.message;
    }
}

// The existing x86_linux records are taken out before the session library is loaded, so when
// loading fails they are already gone. kt51 had no other platform and disappears with them.
TEST_F(Generate, BindingFailureLeavesThePlatformsRecordsRemoved)
{
    // The index -1 creates the model without a function record.
    tarntoc_model *kt51 = add_model(toc_.get(), "kt51", -1);
    add_version(toc_.get(), add_platform(toc_.get(), kt51, add_platform_data(toc_.get(), "x86_linux")), "00900");
    fs::remove(tree_.PlatformLibDir() + "/libtavre.so");
    EXPECT_EQ(generate(), 18);
    EXPECT_TRUE(model_names(toc_.get()).empty());
    std::vector<std::string> errors = recorded_texts(1, 1);
    ASSERT_EQ(errors.size(), 1u);
    // Only the beginning is compared, since the text after the colon comes from the system's
    // loader and varies; rfind with position 0 is a prefix test.
    EXPECT_EQ(errors[0].rfind("Error: tvx_provide: Error loading shared library " + tree_.PlatformLibDir() +
                                  "/libtavre.so: ",
                              0),
              0u)
        << errors[0];
}

// The files-only mode of a purge needs no session: here there is no session library.
TEST_F(Generate, FilesOnlyModeBuildsVersionsFromTheDescriptionFiles)
{
    fs::remove(tree_.PlatformLibDir() + "/libtavre.so");
    tree_.WriteMdl(tree_.ModelsDir() + "/kt51", "kt51", "01001");
    fs::create_directories(root() + "/foundry/alu4/x86_linux");
    WriteTextFile(root() + "/foundry/alu4/x86_linux/alu400100.mdl", "%MOD alu4 00100 alu4\n");
    // A name that merely contains .mdl must not count as a version; the expected alu4 entry lists
    // 00100 once.
    WriteTextFile(root() + "/foundry/alu4/x86_linux/alu400100.mdl.old", "x");
    // No model map is read in this mode, so the models get the function record that the TOC
    // already holds. All three entries below therefore show Arithmetic/ALU.
    add_function(toc_.get(), "Arithmetic", "ALU");
    // A global switch, not an argument of the call. With it set, the title is the model's name,
    // and timing and marketing data stay empty.
    purge_generate = 1;
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(describe(toc_.get()),
              (std::vector<std::string>{
                  "model alu4 alias= install=alu4 title=alu4 function=Arithmetic/ALU groups=done,",
                  "  platform x86_linux",
                  "    version 00100 timing= marketing=",
                  "model kt51 alias= install=kt51 title=kt51 function=Arithmetic/ALU groups=processors,kt,done,",
                  "  platform x86_linux",
                  "    version 01000 timing= marketing=",
                  "    version 01001 timing= marketing=",
                  "model tmodel alias= install=tmodel title=tmodel function=Arithmetic/ALU groups=done,",
                  "  platform x86_linux",
                  "    version 01000 timing= marketing=",
              }));
    EXPECT_FALSE(was_recorded(2, "Info: Calling tvx_provide to retrieve TAVRE entry points.\n"));

    // The purge's end removes what it generated, and nothing else.
    Tarntoc_generate_purge_platform(toc_.get());
    EXPECT_TRUE(model_names(toc_.get()).empty());
    // The function record was added by the test itself, yet it goes too once the last model
    // referring to it is removed.
    EXPECT_EQ(Tarntoc_util_find_function_data(toc_.get(), "Arithmetic", "ALU", nullptr), nullptr);
    // Purging changes the TOC, not the library: the description files stay on disk.
    EXPECT_TRUE(fs::exists(root() + "/foundry/alu4/x86_linux/alu400100.mdl"));
}

// The walk reads the library through its door: a model directory or a group file
// reached through a link out of the library is not read; a link inside it is followed.
TEST_F(Generate, LinksLeadTheWalkOnlyToPlacesInsideTheLibrary)
{
    fs::remove(tree_.PlatformLibDir() + "/libtavre.so");
    fs::create_directories("outside/alu4/x86_linux");
    WriteTextFile("outside/alu4/x86_linux/alu400100.mdl", "%MOD alu4 00100 alu4\n");
    WriteTextFile("outside/groups", "planted\n");
    fs::create_directories(root() + "/shared/alu8/x86_linux");
    WriteTextFile(root() + "/shared/alu8/x86_linux/alu800100.mdl", "%MOD alu8 00100 alu8\n");
    fs::create_directories(root() + "/foundry");
    // An absolute target is used because a relative one would be resolved from the directory
    // holding the link, not from the working directory.
    fs::create_directory_symlink(fs::absolute("outside/alu4"), root() + "/foundry/alu4");
    // Resolved from foundry, this leads to shared/alu8 and so stays below the library root.
    fs::create_directory_symlink("../shared/alu8", root() + "/foundry/alu8");
    // create_symlink fails if the name is taken, so the real group file has to go first.
    fs::remove(root() + "/models/kt51/kt51.grp");
    // From models/kt51 the three steps up leave the library and reach the directory beside it,
    // where outside was created.
    fs::create_symlink("../../../outside/groups", root() + "/models/kt51/kt51.grp");
    add_function(toc_.get(), "Arithmetic", "ALU");
    purge_generate = 1;
    EXPECT_EQ(generate(), 0);
    // alu4 is missing because its link leaves the library, while alu8 is present through a link
    // that does not.
    EXPECT_EQ(model_names(toc_.get()), (std::vector<std::string>{"alu8", "kt51", "tmodel"}));
    tarntoc_model *kt51 = Tarntoc_util_find_model(toc_.get(), "kt51");
    ASSERT_NE(kt51, nullptr);
    // kt51 itself keeps its entry; only the linked group file is left unread, so "planted" does
    // not appear.
    EXPECT_EQ(kt51->groups, (std::vector<std::string>{"done"}));
}

TEST(GenerateFiles, VersionDataFilesNewestOfEachProductOnly)
{
    // Of the three tavre files 01002 is kept as the newest. A file of another platform and one
    // ending in .kvl are left out. The result is the length of the list, which comes back in
    // descending order of name.
    fs::create_directories("lib/data");
    for (const char *name : {"x86_linuxtavre01000.kvd", "x86_linuxtavre01002.kvd", "x86_linuxtavre01001.kvd",
                             "x86_linuxgeneral00100.kvd", "x86_linuxcpipe.kvd", "solaristavre01000.kvd",
                             "x86_linux.kvl", "x86_linuxnotes.kvd.bak"})
        WriteTextFile(std::string("lib/data/") + name, "%PLT x86_linux\n");
    std::vector<std::string> list;
    EXPECT_EQ(Tarntoc_generate_list_of_kvd_files("lib", "x86_linux", list), 4);
    EXPECT_EQ(list, (std::vector<std::string>{"lib/data/x86_linuxtavre01002.kvd", "lib/data/x86_linuxnotes.kvd.bak",
                                              "lib/data/x86_linuxgeneral00100.kvd", "lib/data/x86_linuxcpipe.kvd"}));
}

TEST(GenerateFiles, NonSimulationListFromModRecords)
{
    // The keyword is accepted in either case and words after the version are ignored. A record
    // without a version, a commented one and other record types add nothing, which leaves two
    // models.
    WriteTextFile("a.kvd", "%PLT x86_linux\n%MOD vxtool 02046\n%mod other 00001 extra\n%MOD short\n"
                           "# %MOD comment 00001\n%MPC vxtool 02046 lib/x\n");
    std::vector<Tarntoc_nonsim_model> list;
    Tarntoc_MessageHandler = tavre::testing::record_message;
    // A file that cannot be opened is reported and skipped; the models already found in a.kvd are
    // kept and counted.
    EXPECT_EQ(Tarntoc_generate_list_of_nonsimulation_models({"a.kvd", "missing.kvd"}, list), 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].model + " " + list[0].version, "vxtool 02046");
    EXPECT_EQ(list[1].model + " " + list[1].version, "other 00001");
    EXPECT_TRUE(was_recorded(1, "Error: Cannot open KVD file: missing.kvd\n"));
}

TEST(GenerateFiles, PlatformDataFromTheDescriptorFile)
{
    // An index of 0 is the first record of a new TOC and -1 means that none was added. A missing
    // %PLT record is accepted, but one that is empty or names another platform is refused.
    struct Case {
        const char *name;
        std::string descriptor;  // data/x86_linuxtavre01000.kvd; empty: none
        int index;
        const char *message;
    } cases[] = {
        {"found", "# comment\n%PLT x86_linux\n%DIR lib\n%DES linux86  Linux on x86 (64 bit)\n", 0,
         "Found DES record: \"linux86\" \"Linux on x86 (64 bit)\"\n"},
        {"no platform record needed", "%DES linux86 Linux\n", 0, "Info: Adding platform_data: x86_linux\n"},
        {"other platform", "%PLT solaris\n%DES linux86 Linux\n", -1, "       PLT=\"solaris\" expected \"x86_linux\"\n"},
        {"platform record without name", "%PLT\n%DES linux86 Linux\n", -1,
         "Error: Did not find PLT record in \"lib/data/x86_linuxtavre01000.kvd\"\n"},
        {"description too short", "%PLT x86_linux\n%DES linux86\n", -1,
         "Error: Incorrect number of arguments for DES line in KVD file.\n"},
        {"none", "", -1, ""},
    };
    Tarntoc_MessageHandler = tavre::testing::record_message;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The "none" case depends on this: a descriptor left over from the case before it would be
        // found and give a record.
        fs::remove_all("lib");
        fs::create_directories("lib/data");
        if (!c.descriptor.empty())
            WriteTextFile("lib/data/x86_linuxtavre01000.kvd", c.descriptor);
        tavre::testing::clear_recorded_messages();
        TocPtr toc = new_toc();
        // Set by hand because the function is called directly here; in a full run
        // Tarntoc_generate_toc fills it in from its root argument.
        toc->file.kvl_home = "lib";
        EXPECT_EQ(Tarntoc_generate_add_platform_data(toc.get(), "x86_linux"), c.index);
        if (*c.message) {
            EXPECT_TRUE(was_recorded(c.message)) << c.message;
        }
        if (c.index >= 0) {
            const platform_data *record = toc->platform_table.at(c.index);
            // "linux86" differs from the library name on purpose, to show which of the two names
            // comes from the %DES record and which from the argument.
            EXPECT_EQ(record->install_name, "linux86");
            EXPECT_EQ(record->lib_name, "x86_linux");
            EXPECT_EQ(record->regenerate, 1);
            // A second request must find the record just made instead of adding another, so the
            // index stays the same.
            EXPECT_EQ(Tarntoc_generate_add_platform_data(toc.get(), "x86_linux"), c.index) << "found again";
        }
    }
}

}  // namespace
