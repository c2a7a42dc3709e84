// The graphical check and regenerate under Xvfb: the platform dialog whose toggles are one
// choice, the "Library Report" dialog with the environment and the report chosen, the
// reports in the transcript; every cancel path ending idle; regenerate with its question.

#include "window_fixture.h"

#include "check.h"
#include "check_dlg.h"
#include "installed_library.h"

#include <Xm/ToggleB.h>

#include <filesystem>

namespace fs = std::filesystem;
namespace gui = tavre::gui;

namespace {

// Fixture for the dialog tests: SetUp clears what a check would take over from its surroundings,
// start_with_models supplies a library with two platforms, and since() isolates the newest report
// in the transcript.
class CheckDialogs : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Values inherited from the developer's shell would otherwise show up in the environment
        // part of the report dialog, where KVL_CONFIG is expected to be empty.
        for (const char *name : {"KVL_CONFIG", "KVL_PATH", "KVL_COMMAND"})
            ::unsetenv(name);
        // These globals keep the report chosen last for as long as the process lives, so a test
        // that ends on another choice would change what the next one finds preselected.
        check_kvl = 1;
        check_toc = check_file = check_crc = check_rpt = 0;
    }

    // Both models and the configuration file must be on disk before start(), which opens the
    // window on the library.
    void start_with_models()
    {
        install_models(tree, {{"m1", "x86_linux", {"01000", "01001"}}, {"m2", "hp700", {"01000"}}});
        // Names 01000 while 01001 is also installed, which gives the KVL report a newer version to
        // list for m1.
        write_file(tree.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n%MOD m1 01000\n");
        start(tree.Root());
        ASSERT_TRUE(ready());
    }


    // The transcript from the last "marker" on.
    static std::string since(const std::string &marker)
    {
        std::string text = transcript();
        // Searching from the end matters once a second check has run: the transcript still holds
        // the first report, under the same marker.
        std::size_t at = text.rfind(marker);
        // A missing marker gives an empty string, on which a test for absent text passes by
        // itself, so pair such a test with one for text that must be there.
        return at == std::string::npos ? std::string() : text.substr(at);
    }

    tavre_test::LibraryTree tree{"lib"};
};

TEST_F(CheckDialogs, TheReportChosenRunsOnThePlatformChosen)
{
    start_with_models();
    ::setenv("KVL_PATH", std::string(120, 'p').c_str(), 1);
    gui::DialogResponder answers(toplevel);
    // Answers are queued before the toolbar button is pressed. The function given with an answer
    // runs on the open dialog before its button is pressed, so it can inspect or change the
    // toggles.
    answers.answer("Continue", [](Widget shell) {
        EXPECT_EQ(gui::shell_title(shell), "Select Platform for Check");
        EXPECT_TRUE(XmToggleButtonGetState(gui::need(shell, "*x86_linux")));
        EXPECT_FALSE(XmToggleButtonGetState(gui::need(shell, "*hp700")));
    });
    answers.answer("OK", [&](Widget shell) {
        EXPECT_EQ(gui::shell_title(shell), "Library Report");
        EXPECT_EQ(gui::text_of(gui::need(shell, "*list_area.KVL_HOME")), tree.Root());
        // KVL_PATH holds 120 characters, shown as lines of 50, 50 and 20.
        EXPECT_EQ(gui::text_of(gui::need(shell, "*list_area.KVL_PATH")),
                  std::string(50, 'p') + "\n" + std::string(50, 'p') + "\n" + std::string(20, 'p'));
        EXPECT_EQ(gui::text_of(gui::need(shell, "*list_area.KVL_CONFIG")), "");
        EXPECT_TRUE(XmToggleButtonGetState(gui::need(shell, "*check_types.kvl")));
        gui::save_screenshot(shell, "report");
    });
    ASSERT_TRUE(gui::activate(item("toolbar.report")));
    ASSERT_TRUE(flow_ends(answers));
    std::string report = since("For platform: ");
    // Looking backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(report.rfind("For platform: x86_linux\n", 0), 0u) << report;
    EXPECT_NE(report.find("Report Configuration (KVL) errors:"), std::string::npos);
    EXPECT_NE(report.find("    newer versions:      "), std::string::npos);
    EXPECT_NE(report.find("Check complete\n"), std::string::npos);
    EXPECT_EQ(report.find("Report of all versions"), std::string::npos);

    // The next check offers the report chosen last; here the whole library instead.
    gui::DialogResponder again(toplevel);
    again.answer("Continue").answer("OK", [](Widget shell) {
        // Turning rpt on must turn kvl off as well, since the report toggles are one choice.
        gui::set_toggle(gui::need(shell, "*check_types.rpt"), true);
        EXPECT_FALSE(XmToggleButtonGetState(gui::need(shell, "*check_types.kvl")));
    });
    ASSERT_TRUE(gui::activate(item("action_menu.check")));
    ASSERT_TRUE(flow_ends(again));
    report = since("For platform: ");
    EXPECT_EQ(report.find("Report Configuration (KVL) errors:"), std::string::npos) << report;
    EXPECT_NE(report.find("Report of all versions of all models in the Library:"), std::string::npos);
    // The choice made in the dialog is written back to the globals, where the following check
    // picks it up.
    EXPECT_EQ(check_kvl, 0);
    EXPECT_EQ(check_rpt, 1);
}

// Drives the open platform dialog by hand instead of through a responder, comparing the toggles
// with the selection kept in the table of contents after each press.
TEST_F(CheckDialogs, PressingAPlatformAlwaysLeavesItAloneSelected)
{
    start_with_models();
    ASSERT_TRUE(gui::activate(item("toolbar.report")));
    Widget dialog = gui::need(toplevel, "*check_platform_dialog");
    Widget x86 = gui::need(dialog, "*x86_linux");
    Widget hp = gui::need(dialog, "*hp700");
    auto selected = [](const char *name) {
        int index = -1;
        // The choice is bit 0 of the field, hence the mask. The lookup result is used unchecked,
        // so the name must be a platform of the loaded library.
        return (Tarntoc_util_find_platform_data(lib_toc.toc, name, &index)->selected & 1) != 0;
    };
    struct Press {
        Widget toggle;
        bool on;  // the state a press gives the toggle before the dialog's callback runs
        bool x86, hp;
    };
    // The presses build on each other, starting with x86_linux on. Pressing hp700 moves the choice
    // there; pressing it again switches the toggle off, and the callback must put it back on;
    // pressing x86_linux moves the choice back.
    const Press presses[] = {{hp, true, false, true}, {hp, false, false, true}, {x86, true, true, false}};
    for (const Press &p : presses) {
        ASSERT_TRUE(gui::set_toggle(p.toggle, p.on));
        EXPECT_EQ(XmToggleButtonGetState(x86), p.x86);
        EXPECT_EQ(XmToggleButtonGetState(hp), p.hp);
        EXPECT_EQ(selected("x86_linux"), p.x86);
        EXPECT_EQ(selected("hp700"), p.hp);
    }
    ASSERT_TRUE(gui::activate(gui::need(dialog, "*Cancel")));
    EXPECT_TRUE(ready());
}

// Each way out of the flow: the answers up to it ("close": the window manager's close).
const AnswerCase cancel_cases[] = {
    {"platform dialog Cancel", {"Cancel"}},
    {"platform dialog close", {"close"}},
    {"report dialog Cancel", {"Continue", "Cancel"}},
    {"report dialog close", {"Continue", "close"}},
};

// Takes the library setup from CheckDialogs and adds the parameter, so each cancel path runs as a
// test of its own with a fresh window.
class CheckCancels : public CheckDialogs, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CheckCancels, EndIdleWithoutAReport)
{
    start_with_models();
    gui::DialogResponder answers(toplevel);
    queue_answers(answers, GetParam().answers);
    ASSERT_TRUE(gui::activate(item("toolbar.report")));
    ASSERT_TRUE(flow_ends(answers));
    EXPECT_NE(transcript().find("Check aborted\n"), std::string::npos);
    EXPECT_EQ(transcript().find("Check complete"), std::string::npos);
    // The menu item being usable again shows that the flow has let go of the window.
    EXPECT_TRUE(sensitive("action_menu.check"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckCancels, ::testing::ValuesIn(cancel_cases), case_name<AnswerCase>);

TEST_F(CheckDialogs, ALibraryWithoutPlatformDataHasNothingToCheck)
{
    // A table of contents with no platforms, written before start() so that the window loads it.
    write_file(tree.Root() + "/data/vx_toc.dat", toc_test::toc_text(toc_test::new_toc().get()));
    start(tree.Root());
    ASSERT_TRUE(ready());
    gui::DialogResponder answers(toplevel);
    answers.answer("OK");
    ASSERT_TRUE(gui::activate(item("toolbar.report")));
    ASSERT_TRUE(flow_ends(answers));
    // The first dialog seen is already the message: the platform dialog is not reached.
    EXPECT_EQ(answers.seen()[0].message, "No platform data to check");
    EXPECT_NE(transcript().find("Check aborted\n"), std::string::npos);
}

TEST_F(CheckDialogs, RegenerateAsksFirstAndEndsIdleWhateverTheAnswer)
{
#if defined(TAVRE_SO) && defined(KT51_SO)
    // kt51 installed and the session library in place: the generation goes through it.
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    tree.PlaceLibrary(KT51_SO, tree.InstallModel("kt51", "01000", kt51), "kt51.so");
    tree.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    write_file(tree.Root() + "/data/x86_linuxtavre01000.kvd",
               "%PLT x86_linux\n%DES x86_linux Linux\n%LVL kt5101000.mdl models/kt51/x86_linux/kt51.mdl\n");
    // Starts from an empty table of contents, so that kt51 found in it at the end can come only
    // from the regeneration.
    write_file(tree.Root() + "/data/vx_toc.dat", toc_test::toc_text(toc_test::new_toc().get()));
    start(tree.Root());
    ASSERT_TRUE(ready());

    struct Case {
        const char *name;
        std::vector<std::string> answers;
        const char *expected;  // in the transcript afterwards; none: nothing at all
    };
    // Yes comes last because the checks after the loop look at the files and the table it leaves
    // behind.
    const Case cases[] = {
        {"Cancel", {"Cancel"}, "Regenerate aborted\n"},
        {"close", {"close"}, "Regenerate aborted\n"},
        {"No to the question", {"Continue", "Cancel"}, nullptr},
        {"Yes", {"Continue", "OK"}, "Cache write complete.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The transcript grows across the cases; remembering its length lets each case judge just
        // the text it added.
        std::size_t before = transcript().size();
        gui::DialogResponder answers(toplevel);
        queue_answers(answers, c.answers);
        ASSERT_TRUE(gui::activate(item("action_menu.regenerate")));
        ASSERT_TRUE(flow_ends(answers));
        EXPECT_EQ(answers.seen()[0].title, "Regenerate Library Files");
        std::string added = transcript().substr(before);
        if (c.expected) {
            EXPECT_NE(added.find(c.expected), std::string::npos) << added;
        } else {
            EXPECT_EQ(added, "") << "only Yes regenerates";
        }
        // Cases with a single answer leave at the first dialog and never see the question.
        if (c.answers.size() == 2) {
            EXPECT_EQ(answers.seen()[1].message,
                      "The regenerate function may take several minutes to run.\nDo you wish to continue?");
        }
    }
    std::string text = transcript();
    for (const char *line : {"Regenerating...\n", "Link regeneration complete.\n", "Regeneration Complete.\n\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(read_file(tree.Root() + "/data/x86_linux.kvl").find("%MOD kt51 01000\n"), std::string::npos);
    // The link name and its target both come from the %LVL line written above.
    EXPECT_EQ(fs::read_symlink(tree.Root() + "/models/kt51/x86_linux/kt51.mdl").string(), "kt5101000.mdl");
    // Stops here on a null table, which the next line would go on to read.
    ASSERT_NE(lib_toc.toc, nullptr);
    EXPECT_EQ(toc_test::model_names(lib_toc.toc), std::vector<std::string>{"kt51"});
    EXPECT_TRUE(sensitive("action_menu.regenerate"));
#else
    GTEST_SKIP() << "the session library and kt51 are not built";
#endif
}

TEST(CheckEnvironmentText, LongValuesAreCutIntoLinesOfFifty)
{
    struct Case {
        std::string value, shown;
    };
    // A break goes in only when more text follows the fiftieth character: 50 stay whole without a
    // trailing newline, 101 become 50, 50 and 1. A newline already in the value is kept.
    const Case cases[] = {
        {std::string(49, 'a'), std::string(49, 'a')},
        {"two\nlines", "two\nlines"},
        {std::string(50, 'b'), std::string(50, 'b')},
        {std::string(101, 'c'), std::string(50, 'c') + "\n" + std::string(50, 'c') + "\nc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check_environment_text(c.value), c.shown);
}

}  // namespace
