// Generation against a scripted session library: what the catalogue reads from a model
// map, the paths on which a created model must be released, the drain of session
// messages, and a fatal message that ends the tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "fake_session_support.h"
#include "library_tree.h"
#include "recording_handler.h"
#include "tarntoc_generate.h"
#include "tarntoc_purge.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;
using namespace toc_test;
using fake_session::CatalogueModel;
using fake_session::Say;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;
using tavre_test::WriteTextFile;

namespace {

// A library with the model kt51 01000 installed (its .mdl file only) and the fake in
// place of the session library.
class SessionGenerate : public ::testing::Test {
protected:
    // Without these settings an environment inherited from the shell could change what the tool
    // looks up. KVL_HOME is set last to the root of the temporary library.
    void SetUp() override
    {
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        tree_.InstallModel("kt51", "01000");
        // Generation needs this descriptor for the current platform. With the file gone it reports
        // missing platform data and returns 17, which the failure test below uses.
        WriteTextFile(root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n");
        setenv("KVL_HOME", root().c_str(), 1);
        // Set anew for every test, so the printing handler that the fatal message test installs
        // does not stay in force for the next one.
        Tarntoc_MessageHandler = tavre::testing::record_message;
        toc_ = new_toc();
    }

    const std::string &root() const { return tree_.Root(); }

    // A null model asks for every model in the library, a name for that one alone. The version is
    // left null, so a test that wants a single version calls Tarntoc_generate_toc itself.
    int generate(const char *model = nullptr)
    {
        return Tarntoc_generate_toc(nullptr, toc_.get(), root().c_str(), model, nullptr, 0, 0);
    }

    // The calls of the fake from the creation of the model on.
    std::vector<std::string> calls_from_creation() const
    {
        // If the creation was never recorded, find returns the end and the result is empty.
        // Callers must check the size before they index from the back.
        const std::vector<std::string> &calls = fake_.calls;
        auto created = std::find(calls.begin(), calls.end(), "tvx_Session_CreateModel(kt51:01000)");
        return std::vector<std::string>(created, calls.end());
    }

    bool called(const std::string &call) const
    {
        return std::find(fake_.calls.begin(), fake_.calls.end(), call) != fake_.calls.end();
    }

    // Must stay declared before fake_: members are initialised in this order, and the fake is
    // installed into the platform library directory of this tree.
    tavre_test::LibraryTree tree_{"lib"};
    fake_session::Control &fake_ = fake_session::Install(tree_.PlatformLibDir());
    TocPtr toc_;
};

// Timing versions refer to vendors by row, counted from 0. With two vendors, row 0 gives
// KT51-TYP/Kelvane and row 1 gives KT51-FAST/Other, while row 2 of KT51-BAD lies past the end. The
// nameless timing version and the empty package name are there to be skipped: neither shows up in
// the expected entries.
fake_session::Model kt51_map()
{
    return CatalogueModel("KT51 processor", "Processor", "8-bit", {{"Kelvane", "KV"}, {"Other", "OT"}},
                          {{"KT51-TYP", 0}, {"", 0}, {"KT51-BAD", 2}, {"KT51-FAST", 1}},
                          {"XYZ_KT51", "kt51_pkg", "Kt51", ""});
}

TEST_F(SessionGenerate, EntryFromTheModelMapWithTheSignificanceOfPackages)
{
    fake_.models["kt51:01000"] = kt51_map();
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(describe(toc_.get()),
              (std::vector<std::string>{
                  "model kt51 alias= install=kt51 title=KT51 processor function=Processor/8-bit groups=done,",
                  "  platform x86_linux",
                  "    version 01000 timing=KT51-TYP/Kelvane,KT51-FAST/Other, marketing=XYZ_KT51,kt51_pkg,Kt51,",
              }));
    // Kt51 differs from the model's name in case only and still counts as significant, while
    // kt51_pkg gets 0.
    struct Package {
        const char *name;
        int significance;
    } packages[] = {{"XYZ_KT51", 1}, {"kt51_pkg", 0}, {"Kt51", 1}};
    for (const Package &p : packages)
        EXPECT_EQ(Tarntoc_util_find_marketing_data(toc_.get(), p.name, nullptr)->significance, p.significance) << p.name;
    EXPECT_EQ(Tarntoc_util_find_vendor_data(toc_.get(), "Other", nullptr)->description, "OT");
    // The vendor row comes from the model: one beyond its vendor table is refused.
    EXPECT_TRUE(was_recorded(1, "Warning: Timing version KT51-BAD names vendor row 2, which the model map does not "
                                "hold -- ignoring this timing version.\n"));
    // The order matters at both ends: the session begins and learns the product root before
    // anything else, and the model is released before the session that created it ends.
    EXPECT_EQ(fake_.calls.front(), "tvx_Session_Begin(v1.2, 8, vx_admin)");
    EXPECT_EQ(fake_.calls[1], "tvx_Session_SetProductRoot(" + root() + ")");
    EXPECT_EQ(fake_.calls.back(), "tvx_Session_End()");
    EXPECT_EQ(fake_.calls[fake_.calls.size() - 2], "tvx_Model_Release(kt51:01000)");
    // rfind with position 0 can match at the start only, so this tests for a prefix.
    EXPECT_FALSE(std::any_of(fake_.calls.begin(), fake_.calls.end(),
                             [](const std::string &call) { return call.rfind("unexpected", 0) == 0; }));
}

// Every installed version is recorded; only the newest is created in the session (two
// versions are two model libraries, which one process may not both run), the others come
// from their description files; one that describes no simulation model adds none.
TEST_F(SessionGenerate, EveryInstalledVersionIsRecordedTheNewestThroughTheSession)
{
    tree_.InstallModel("kt51", "01002");
    tree_.InstallModel("kt51", "01001");
    // This description has an %MLB record only, so 00900 describes no simulation model and is
    // missing from the expected versions below.
    tree_.WriteMdlLines(root() + "/models/kt51", "kt51", "00900", {"%MLB LFGT kt51.so vx_kt5100900 0"});
    // Only the newest version gets a model map. Timing and marketing data come from that map,
    // which is why 01000 and 01001 are expected with empty lists.
    fake_.models["kt51:01002"] = kt51_map();
    EXPECT_EQ(generate(), 0);
    EXPECT_EQ(describe(toc_.get()),
              (std::vector<std::string>{
                  "model kt51 alias= install=kt51 title=KT51 processor function=Processor/8-bit groups=done,",
                  "  platform x86_linux",
                  "    version 01000 timing= marketing=",
                  "    version 01001 timing= marketing=",
                  "    version 01002 timing=KT51-TYP/Kelvane,KT51-FAST/Other, marketing=XYZ_KT51,kt51_pkg,Kt51,",
              }));
    EXPECT_EQ(std::count_if(fake_.calls.begin(), fake_.calls.end(),
                            [](const std::string &call) { return call.rfind("tvx_Session_CreateModel", 0) == 0; }),
              1);
    EXPECT_TRUE(called("tvx_Session_CreateModel(kt51:01002)"));

    // A version asked for is the only one recorded.
    fake_.models["kt51:01000"] = kt51_map();
    // A fresh catalogue, since toc_ already holds all three versions. The expected three lines are
    // one each for the model, its platform and version 01000.
    TocPtr one = new_toc();
    ASSERT_EQ(Tarntoc_generate_toc(nullptr, one.get(), root().c_str(), "kt51", "01000", 0, 0), 0);
    EXPECT_EQ(describe(one.get()).size(), 3u);
}

// Both cases fail once the model exists, at different steps: the schema check of its map, and the
// lookup of the platform's descriptor. The two schema failures give two error lines, so the check
// goes on after the first bad field.
TEST_F(SessionGenerate, ModelThatFailsAfterItsCreationIsReleased)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> schema_failures;
        bool descriptor;
        std::vector<std::string> errors;
    } cases[] = {
        {"schema", {1, 3}, true,
         {"Error: Model Map Check Failed: Table(        Vendor) Field(   ShortName) Type( TVX_String)\n",
          "Error: Model Map Check Failed: Table(     TimingVer) Field(      Vendor) Type(  TVX_Index)\n",
          "Warning: Model Map file is corrupt or does not contain required data for model kt51 -- ignoring this "
          "model.\n",
          "Warning: Record creation failed: kt51\n", "Warning: 1 model records failed.\n"}},
        {"platform data", {}, false,
         {"Warning: Cannot find platform data for current platform \"x86_linux\"\n",
          "Info: The descriptor file data/x86_linuxtavre<version>.kvd with the platform's %PLT and %DES records "
          "is missing.\n",
          "Warning: Record creation failed: kt51\n", "Warning: 1 model records failed.\n"}},
    };
    // The cases share one fixture, so recorded calls and messages are cleared on each pass. The
    // case that removes the descriptor must come last, as nothing puts the file back.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_.calls.clear();
        tavre::testing::clear_recorded_messages();
        fake_session::Model model = kt51_map();
        model.schema_failures = c.schema_failures;
        fake_.models["kt51:01000"] = model;
        if (!c.descriptor)
            fs::remove(root() + "/data/x86_linuxtavre01000.kvd");
        EXPECT_EQ(generate(), 17) << "no model generated is no success";
        EXPECT_TRUE(model_names(toc_.get()).empty());
        EXPECT_EQ(recorded_texts(1, 1), c.errors);
        std::vector<std::string> calls = calls_from_creation();
        // Creation, release and end of session make at least three calls. Stopping here also keeps
        // size() - 2 from wrapping around when the creation was not found.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[calls.size() - 2], "tvx_Model_Release(kt51:01000)");
        EXPECT_EQ(calls.back(), "tvx_Session_End()");
    }
    // Named alone, the failed model fails the call.
    EXPECT_EQ(generate("kt51"), 17);
}

TEST_F(SessionGenerate, RefusedCreationIsReportedWithTheSessionsMessage)
{
    fake_.models["kt51:01000"].refuse = true;
    EXPECT_EQ(generate(), 17);
    // The session's own message is drained first, as a heading and an indented text, and the
    // generator's report follows it.
    EXPECT_EQ(recorded_texts(1, 1),
              (std::vector<std::string>{"Kelvane Error\n", "  Model kt51:01000 cannot be created.\n",
                                        "Error: kt51:01000 tvx_Session_CreateModel failed -- ignoring.\n",
                                        "Warning: Record creation failed: kt51\n",
                                        "Warning: 1 model records failed.\n"}));
    // A refused creation yields no model, so there is nothing to release.
    EXPECT_FALSE(std::any_of(fake_.calls.begin(), fake_.calls.end(),
                             [](const std::string &call) { return call.rfind("tvx_Model_Release", 0) == 0; }));
}

// Skipping such a model is no failure: the call returns 0, unlike the 17 for a model whose record
// creation failed.
TEST_F(SessionGenerate, DescriptionFileWithoutModRecordCreatesNothing)
{
    tree_.WriteMdlLines(root() + "/models/kt51", "kt51", "01000", {"%MLB LFGT kt51.so vx_kt5101000 0"});
    fake_.models["kt51:01000"] = kt51_map();
    EXPECT_EQ(generate(), 0);
    EXPECT_TRUE(was_recorded(2, "Info: kt51 is not a simulation model -- ignoring.\n"));
    EXPECT_FALSE(called("tvx_Session_CreateModel(kt51:01000)"));
}

// An exit test runs in a child process and the parent sees only its exit status and stderr.
// Messages recorded in memory would be lost with the child.
void print_message(int, const char *text)
{
    std::fputs(text, stderr);
}

// Adding 2 turns status 1 into 3, so an exit with 3 proves both that this function ran and that it
// was handed 1.
void save_and_leave(int status)
{
    std::fprintf(stderr, "tool state saved\n");
    std::_Exit(status + 2);
}

// Returns on purpose: the tool must still end with status 1 when the replacement does not exit
// itself.
void save_and_return(int)
{
    std::fprintf(stderr, "tool state saved\n");
}

// A fatal message of the session library ends the tool with status 1, after the session
// was ended, through the one exit function the tool may replace.
TEST_F(SessionGenerate, FatalSessionMessageEndsTheTool)
{
    fake_.models["kt51:01000"] = kt51_map();
    // The fatal message is queued during the schema check, when session and model both exist.
    fake_.triggers.push_back({"tvx_ModelMap_CheckSchema", 1, Say(0, 10, "Schema broken")});
    // Echoed calls reach stderr as lines starting with "fake: ", which lets the patterns below
    // check the end of the session from outside the child.
    fake_.echo = true;
    Tarntoc_MessageHandler = print_message;
    // The closing $ requires that nothing is printed after the session ended. The child's changes
    // do not reach this process, so the same setup serves all three runs.
    EXPECT_EXIT(generate(), ::testing::ExitedWithCode(1),
                "Kelvane Fatal Error\n  Schema broken\nfake: tvx_Session_End\\(\\)\n$");
    tarntoc_fatal_exit = save_and_leave;
    EXPECT_EXIT(generate(), ::testing::ExitedWithCode(3), "fake: tvx_Session_End\\(\\)\ntool state saved\n$");
    tarntoc_fatal_exit = save_and_return;
    EXPECT_EXIT(generate(), ::testing::ExitedWithCode(1), "tool state saved\n$");
}

// The message that ends a drain is itself taken off the queue, and what follows stays. From First,
// Configuration and Last, the first is printed, the second is consumed silently and one is left. A
// fatal message is printed before it stops the drain, and it alone makes the result 1.
TEST_F(SessionGenerate, DrainOfSessionMessages)
{
    using fake_session::Message;
    struct Case {
        const char *name;
        std::vector<Message> queued;
        int fatal;
        std::vector<std::string> printed;
        size_t left;
    } cases[] = {
        {"every severity but notes",
         {Say(1, 45, "An error"), {2, 0, 7, {"A warning", "on two lines"}}, Say(4, 300, "A trace")},
         0,
         {"Kelvane Error\n", "  An error\n", "Kelvane Warning\n", "  A warning\n", "  on two lines\n",
          "Kelvane Trace\n", "  A trace\n"},
         0},
        {"a note ends the drain", {Say(3, 1, "A note"), Say(1, 45, "An error")}, 0, {}, 1},
        {"a configuration message ends the drain",
         {Say(1, 45, "First"), Say(2, 120, "Configuration"), Say(1, 45, "Last")},
         0,
         {"Kelvane Error\n", "  First\n"},
         1},
        {"a fatal message ends the drain", {Say(0, 10, "Fatal"), Say(1, 45, "After")}, 1,
         {"Kelvane Fatal Error\n", "  Fatal\n"}, 1},
    };
    // No generation runs in this test, so the session library has to be provided before messages
    // can be drained.
    ASSERT_TRUE(Tarntoc_tavre_provide());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tavre::testing::clear_recorded_messages();
        fake_.queue.assign(c.queued.begin(), c.queued.end());
        EXPECT_EQ(Tarntoc_tavre_messages(), c.fatal);
        EXPECT_EQ(recorded_texts(1, 1), c.printed);
        EXPECT_EQ(fake_.queue.size(), c.left);
    }
}

TEST_F(SessionGenerate, DebugCheckLogsWhichVersionsAreValid)
{
    fake_.models["kt51:01000"] = kt51_map();
    tarntoc_model *kt51 = add_model(toc_.get(), "kt51", -1);
    int x86 = add_platform_data(toc_.get(), "x86_linux");
    tarntoc_platform *platform = add_platform(toc_.get(), kt51, x86);
    add_version(toc_.get(), platform, "00900");
    add_version(toc_.get(), platform, "01000");
    // Version 00800 belongs to another platform than the current one and is expected to leave no
    // line in the log.
    add_version(toc_.get(), add_platform(toc_.get(), kt51, add_platform_data(toc_.get(), "solaris")), "00800");
    // The catalogue was built by hand, so the root that generation was given as an argument has to
    // be entered here before the check.
    toc_->file.kvl_home = root();
    EXPECT_EQ(Tarntoc_purge_check_model(toc_.get()), 0);
    // Version 00900 is in the catalogue but not installed, hence invalid. Version 01000 is
    // installed and the fake can create it.
    EXPECT_EQ(read_file("purge.log"), "Model kt51:00900 is invalid\n\nModel kt51:01000 is valid\n\n");
    EXPECT_EQ(fake_.calls.back(), "tvx_Session_End()");
    EXPECT_TRUE(called("tvx_Model_Release(kt51:01000)"));

    // Done last because it takes the session library away. The root held in the catalogue does not
    // stand in for the unset variable: the check returns 18.
    fs::remove(tree_.PlatformLibDir() + "/libtavre.so");
    unsetenv("KVL_HOME");
    EXPECT_EQ(Tarntoc_purge_check_model(toc_.get()), 18);
    EXPECT_TRUE(was_recorded(1, "Error: tvx_provide: Environment Variable KVL_HOME must be defined\n"));
}

}  // namespace
