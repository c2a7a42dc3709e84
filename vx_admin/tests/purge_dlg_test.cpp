// The graphical purge under Xvfb: from the toolbar through the caution, the platform
// dialog and the chooser in purge mode to "Purge complete" with the oldest versions gone;
// every cancel path ending idle with nothing removed; the versions-to-keep field and the
// refusals of the platform dialog; a library without platform data.

#include "window_fixture.h"

#include "chooser_dlg.h"
#include "cmdline.h"
#include "installed_library.h"
#include "purge.h"

#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
namespace gui = tavre::gui;

namespace {

// Drives the purge dialogs in a live window and judges each run by three things: the transcript,
// the version files left on disk, and globals such as tarn_in_purge and lib_toc. A test puts a
// library on disk, starts the window on it and queues its answers before pressing the toolbar
// button. flow_ends then waits for the flow to finish; the one test that types into a dialog
// itself pumps events instead. The versions below run from oldest to newest, an order the expected
// results rely on.
const std::vector<std::string> kFive = {"01000", "01001", "01002", "01003", "01004"};

class PurgeDialogs : public WindowTest {
protected:
    // The variables are cleared before a test starts the window, so settings in the caller's
    // environment cannot change what the purge does.
    void SetUp() override
    {
        WindowTest::SetUp();
        ::unsetenv("NO_PURGE");
        ::unsetenv("KVL_CONFIG");
    }

    // Two models with the same versions let a test purge one and use the other to show that
    // nothing else was touched.
    void start_with_models()
    {
        install_models(tree, {{"m1", "x86_linux", kFive}, {"m2", "x86_linux", kFive}});
        start(tree.Root());
        ASSERT_TRUE(ready());
    }

    // Walks kFive in order, so the result is ascending and compares directly with a literal list.
    // A model whose files are all gone gives an empty list.
    std::vector<std::string> left(const std::string &model) const
    {
        std::vector<std::string> found;
        for (const std::string &version : kFive)
            if (fs::exists(installed_mdl(tree, model, "x86_linux", version)))
                found.push_back(version);
        return found;
    }

    void press_purge() { ASSERT_TRUE(gui::activate(item("toolbar.purge"))); }


    // All four signs must hold together. The refusals end in the same "Purge aborted" line as a
    // cancel, so their tests use this check too; a completed purge is checked separately.
    static bool idle_after_abort()
    {
        return !tarn_in_purge && count_label == "Ready" && XtIsSensitive(item("action_menu.purge")) &&
               transcript().find("Purge aborted\n") != std::string::npos;
    }

    // The chooser's step that chooses m1 and purges.
    static void choose_m1(Widget)
    {
        // Calls the list's callback directly with the element of m1, in place of a mouse
        // selection.
        avail_cb(tree_element(available_tree, "m1"), 0, 0);
    }

    tavre_test::LibraryTree tree{"lib"};
};

TEST_F(PurgeDialogs, APurgeThroughTheChooserKeepsTheNewestVersions)
{
    start_with_models();
    gui::DialogResponder answers(toplevel);
    // Each step runs while its dialog is up and before the named button is pressed, so it can
    // check or change what the button will act on.
    answers.answer("OK")  // Yes to the caution
        .answer("Continue", [](Widget shell) {
            EXPECT_EQ(gui::shell_title(shell), "Select Platform for Purge");
            EXPECT_TRUE(XmToggleButtonGetState(gui::need(shell, "*x86_linux")));
            EXPECT_EQ(gui::text_of(gui::need(shell, "*keep_version")), "3");
            EXPECT_EQ(gui::text_of(gui::need(shell, "*keep_label")), "Number of verions to keep:");
        })
        .answer("OK", [](Widget shell) {
            EXPECT_EQ(gui::shell_title(shell), "Select Models to Purge");
            EXPECT_EQ(tree_names(available_tree), (std::vector<std::string>{"m1", "m2"}));
            choose_m1(shell);
        });
    press_purge();
    ASSERT_TRUE(flow_ends(answers));
    // Must stop the test on a mismatch, since the next lines index the list. The three are the
    // caution, the platform dialog and the chooser.
    ASSERT_EQ(answers.seen().size(), 3u);
    EXPECT_EQ(answers.seen()[0].title, "WARNING");
    EXPECT_EQ(answers.seen()[0].message, purge_caution_text);

    std::string text = transcript();
    for (const char *line : {"Checking user selections\n", "Purging models\n", "Updating Library file\n",
                             "Purge complete\n\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Five versions less the three to keep leaves two to remove, 01000 and 01001. m2 was listed in
    // the chooser but not chosen, so it keeps all five.
    EXPECT_EQ(left("m1"), (std::vector<std::string>{"01002", "01003", "01004"}));
    EXPECT_EQ(left("m2"), kFive);
    EXPECT_FALSE(tarn_in_purge);
    EXPECT_TRUE(sensitive("action_menu.purge"));
}

// Each way out of the flow: the answers up to it ("close": the window manager's close).
const AnswerCase cancel_cases[] = {
    {"caution answered no", {"Cancel"}},
    {"caution closed", {"close"}},
    {"platform dialog Cancel", {"OK", "Cancel"}},
    {"platform dialog close", {"OK", "close"}},
    {"chooser Cancel", {"OK", "Continue", "Cancel"}},
    {"chooser close", {"OK", "Continue", "close"}},
};

class PurgeCancels : public PurgeDialogs, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(PurgeCancels, EndIdleWithNothingPurged)
{
    start_with_models();
    gui::DialogResponder answers(toplevel);
    queue_answers(answers, GetParam().answers);
    press_purge();
    ASSERT_TRUE(flow_ends(answers));
    EXPECT_TRUE(idle_after_abort()) << transcript();
    EXPECT_EQ(left("m1"), kFive);
    // A platform left selected would carry over into the next purge, which picks its own platform
    // only when none is selected.
    for (const auto &data : lib_toc.toc->platform_table)
        EXPECT_EQ(data->selected & 1, 0) << data->name;
    // Only the chosen bit is tested, because a model's mark can hold other bits.
    for (const auto &model : lib_toc.toc->models)
        EXPECT_EQ(model->mark & TARN_MODEL_CHOSEN, 0) << model->name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PurgeCancels, ::testing::ValuesIn(cancel_cases), case_name<AnswerCase>);

TEST_F(PurgeDialogs, TheVersionsToKeepTakeTwoDigitsAndAtLeastTwo)
{
    start_with_models();
    gui::DialogResponder answers(toplevel);
    // Only the caution is answered, which leaves the platform dialog up for the test to work by
    // hand.
    answers.answer("OK");
    press_purge();
    ASSERT_TRUE(gui::pump_until(toplevel, [] {
        Widget dialog = gui::find(toplevel, "*purge_platform_dialog");
        return dialog && gui::is_up(dialog);
    }));
    Widget field = gui::need(toplevel, "*purge_platform_dialog*keep_version");

    // Typed text goes through the field's check: letters are dropped, two digits at most.
    struct Typed {
        const char *text;
        const char *shown;
        int keep;
    };
    for (const Typed &t : {Typed{"a1b", "1", 1}, Typed{"x", "", 0}, Typed{"123", "12", 12}, Typed{"4", "4", 4}}) {
        SCOPED_TRACE(t.text);
        // The field is emptied first because an insertion adds to what is there, and old digits
        // would count towards the limit of two.
        XmTextFieldSetString(field, const_cast<char *>(""));
        XmTextFieldInsert(field, 0, const_cast<char *>(t.text));
        EXPECT_EQ(gui::text_of(field), t.shown);
        // The number follows every edit without waiting for Continue: "123" is cut to "12" and
        // gives 12, while "x" leaves an empty field and gives 0.
        EXPECT_EQ(nKeepVersion, t.keep);
    }

    // The field itself accepts 1; the minimum of two is enforced only when Continue is pressed.
    XmTextFieldSetString(field, const_cast<char *>("1"));
    ASSERT_TRUE(gui::activate(gui::need(toplevel, "*purge_platform_dialog*Continue")));
    EXPECT_TRUE(ready());
    EXPECT_NE(transcript().find("The number of versions to keep should be at least 2\n"), std::string::npos);
    EXPECT_TRUE(idle_after_abort());
    EXPECT_EQ(left("m1"), kFive);
}

TEST_F(PurgeDialogs, WithoutAPlatformThePurgeEnds)
{
    start_with_models();
    gui::DialogResponder answers(toplevel);
    answers.answer("OK").answer("Continue", [](Widget shell) {
        // The toggle comes up set for this platform, so it has to be cleared to reach the refusal.
        gui::set_toggle(gui::need(shell, "*x86_linux"), false);
    });
    press_purge();
    ASSERT_TRUE(flow_ends(answers));
    EXPECT_NE(transcript().find("No platform selected\n"), std::string::npos);
    EXPECT_TRUE(idle_after_abort());
}

TEST_F(PurgeDialogs, ALibraryWithoutPlatformDataHasNothingToPurge)
{
    // An empty table of contents: the purge generates one from the installed files, which
    // are none.
    write_file(tree.Root() + "/data/vx_toc.dat", toc_test::toc_text(toc_test::new_toc().get()));
    start(tree.Root());
    ASSERT_TRUE(ready());
    gui::DialogResponder answers(toplevel);
    answers.answer("OK");
    press_purge();
    ASSERT_TRUE(flow_ends(answers));
    // The first dialog is already this notice, not the caution, so the single queued OK dismisses
    // it and ends the flow.
    EXPECT_EQ(answers.seen()[0].message, "No platform data to purge");
    EXPECT_NE(transcript().find("Regenerating TOC structure...done\n"), std::string::npos);
    EXPECT_TRUE(idle_after_abort());
}

}  // namespace
