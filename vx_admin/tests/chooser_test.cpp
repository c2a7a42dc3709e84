// The model chooser under Xvfb: what each mode lists, choosing by click, Add and Add All
// without duplicates, removal and its marks, the model-name display, list files in both
// modes, and the callbacks of the flows that open it.

#include "chooser_fixture.h"
#include "message_recorder.h"

#include <Xm/FileSB.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace gui = tavre::gui;

namespace {

const std::vector<std::string> all_timing_leaves = {
    "AB-TYP (ab:00100)",      "KT51-FAST (kt51:01000)", "KT51-TYP (kt51:01000)",
    "KT51-TYP (kt51:01001)",  "KT52-TYP (KT52:02000)",  "ZZ-TYP (zz:00001)",
};
// Byte order of model and version: upper case first.
const std::vector<std::string> all_install_nodes = {"KT52:02000", "ab:00100", "kt51:01000", "kt51:01001",
                                                    "zz:00001"};

TEST_F(ChooserTest, InstallModeListsEveryTimingVersionAndAddAllChoosesEachVersionOnce)
{
    open_install();
    EXPECT_EQ(gui::shell_title(chooser_shell), "Select Models to Install");
    EXPECT_EQ(gui::text_of(button("heading")), "Media Path: /media");
    EXPECT_EQ(gui::text_of(button("install_label")), "Models to Install:");
    EXPECT_EQ(gui::text_of(button("OK")), "Continue");
    EXPECT_FALSE(XtIsSensitive(button("OK")));
    EXPECT_TRUE(XtIsManaged(button("name_toggle")));
    EXPECT_EQ(gui::text_of(button("name_toggle")), "Model Name");
    EXPECT_EQ(tree_names(available_tree), all_timing_leaves);
    EXPECT_EQ(count_label, "4 models, 6 timing-versions found");
    gui::save_screenshot(chooser_shell, "install");

    ASSERT_TRUE(press("add_all"));
    EXPECT_EQ(tree_names(selected_tree), all_install_nodes);
    EXPECT_TRUE(XtIsSensitive(button("OK")));
    for (const char *name : {"kt51", "ab", "KT52", "zz"})
        EXPECT_TRUE(model(name)->mark & TARN_MODEL_CHOSEN) << name;
    EXPECT_TRUE(version("kt51", "01001")->mark & TARN_VERSION_CHOSEN);

    // Choosing again, by a second Add All or by a click, adds nothing.
    ASSERT_TRUE(press("add_all"));
    click_row(available_tree, 2);
    EXPECT_EQ(tree_names(selected_tree), all_install_nodes);
}

TEST_F(ChooserTest, AClickOrAddChoosesInSortedPlaceAndTheFocusFollows)
{
    open_install();
    click_row(available_tree, 3);  // KT51-TYP (kt51:01001)
    click_row(available_tree, 0);  // AB-TYP
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"ab:00100", "kt51:01001"}));
    EXPECT_EQ(selected_tree->focus_row, 0);
    EXPECT_TRUE(XtIsSensitive(button("OK")));

    // Every click on an available row chooses it, so the selection that Add >> takes is
    // set on the elements directly.
    for (lviHierElement *e = available_tree->head; e; e = e->next)
        e->selected = std::string(e->name).rfind("KT5", 0) == 0;
    ASSERT_TRUE(press("add"));
    EXPECT_EQ(tree_names(selected_tree),
              (std::vector<std::string>{"KT52:02000", "ab:00100", "kt51:01000", "kt51:01001"}));
    EXPECT_EQ(selected_tree->focus_row, 0) << "the last one chosen, KT52, went to the top";
}

TEST_F(ChooserTest, RemoveClearsTheMarksButAModelStaysChosenWhileAnotherVersionIs)
{
    open_install();
    ASSERT_TRUE(press("add_all"));
    version("kt51", "01001")->mark |= TARN_VERSION_INSTALLED;

    click_row(selected_tree, 3);  // kt51:01001
    ASSERT_TRUE(press("remove"));
    EXPECT_EQ(tree_names(selected_tree),
              (std::vector<std::string>{"KT52:02000", "ab:00100", "kt51:01000", "zz:00001"}));
    EXPECT_EQ(version("kt51", "01001")->mark & (TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED), 0);
    EXPECT_TRUE(model("kt51")->mark & TARN_MODEL_CHOSEN) << "kt51:01000 is still chosen";

    click_row(selected_tree, 2);  // kt51:01000
    ASSERT_TRUE(press("remove"));
    EXPECT_FALSE(model("kt51")->mark & TARN_MODEL_CHOSEN);
    EXPECT_TRUE(model("ab")->mark & TARN_MODEL_CHOSEN);

    ASSERT_TRUE(press("remove_all"));
    EXPECT_TRUE(tree_names(selected_tree).empty());
    EXPECT_FALSE(XtIsSensitive(button("OK")));
    for (const char *name : {"kt51", "ab", "KT52", "zz"})
        EXPECT_FALSE(model(name)->mark & TARN_MODEL_CHOSEN) << name;
    EXPECT_FALSE(version("ab", "00100")->mark & TARN_VERSION_CHOSEN);

    // Remove with nothing selected changes nothing.
    ASSERT_TRUE(press("add_all"));
    ASSERT_TRUE(press("remove"));
    EXPECT_EQ(tree_names(selected_tree), all_install_nodes);
}

TEST_F(ChooserTest, ModelNamesShowOneNodePerVersionThatOpensOnItsTimingVersions)
{
    open_install();
    ASSERT_TRUE(press("name_toggle"));
    EXPECT_EQ(tarn_use_timing_names, 0);
    EXPECT_EQ(gui::text_of(button("name_toggle")), "TimVer Name");
    EXPECT_EQ(tree_names(available_tree),
              (std::vector<std::string>{"ab:00100", "kt51:01000", "kt51:01001", "KT52:02000", "zz:00001"}));
    EXPECT_EQ(count_label, "4 models, 6 timing-versions found");

    lviHierExpandNode(tree_element(available_tree, "kt51:01000"));
    EXPECT_EQ(tree_names(available_tree), (std::vector<std::string>{"ab:00100", "kt51:01000", " KT51-FAST",
                                                                    " KT51-TYP", "kt51:01001", "KT52:02000",
                                                                    "zz:00001"}));
    // A timing version under the node chooses its model and version.
    click_row(available_tree, 2);
    ASSERT_EQ(tree_names(selected_tree), std::vector<std::string>{"kt51:01000"});

    // The chosen node opens on the version's timing versions, in the order the available
    // tree has them (the table of contents holds TYP first); a click on one of them only
    // takes its selection away.
    lviHierExpandNode(selected_tree->head);
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"kt51:01000", " KT51-FAST", " KT51-TYP"}));
    click_row(selected_tree, 1);
    EXPECT_EQ(lviHierGetSelected(selected_tree), nullptr);

    // The View menu switches back; the chosen node keeps its version.
    ASSERT_TRUE(gui::activate(item("view_menu.timing_names")));
    EXPECT_EQ(tree_names(available_tree), all_timing_leaves);
    ASSERT_TRUE(press("add_all"));
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"KT52:02000", "ab:00100", "kt51:01000",
                                                                   " KT51-FAST", " KT51-TYP", "kt51:01001",
                                                                   "zz:00001"}));

    // Without the model beside the timing version the leaves carry their own name only.
    filter_show_model = 0;
    chooser_db_display(0);
    EXPECT_EQ(tree_names(available_tree).front(), "AB-TYP");
}

TEST_F(ChooserTest, PurgeModeListsTheModelsOfTheChosenPlatformsWithoutTheNameToggle)
{
    open_purge();
    EXPECT_EQ(gui::shell_title(chooser_shell), "Select Models to Purge");
    EXPECT_EQ(gui::text_of(button("install_label")), "Models to Purge:");
    EXPECT_EQ(gui::text_of(button("OK")), "Purge");
    EXPECT_FALSE(XtIsManaged(button("name_toggle")));
    // zz is only on x86_linux, which is not chosen.
    EXPECT_EQ(tree_names(available_tree), (std::vector<std::string>{"KT52", "ab", "kt51"}));
    EXPECT_EQ(count_label, "3 models found");

    click_row(available_tree, 2);
    click_row(available_tree, 0);
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"KT52", "kt51"}));
    EXPECT_TRUE(model("kt51")->mark & TARN_MODEL_CHOSEN);

    // In purge mode a click on a chosen model selects it for Remove.
    click_row(selected_tree, 1);
    ASSERT_TRUE(press("remove"));
    EXPECT_EQ(tree_names(selected_tree), std::vector<std::string>{"KT52"});
    EXPECT_FALSE(model("kt51")->mark & TARN_MODEL_CHOSEN);
}

// Two quick notches of the wheel over a model scroll the list and choose nothing; a
// click chooses where the list stopped.
TEST_F(ChooserTest, TheWheelOverAModelScrollsTheListAndChoosesNothing)
{
    db_free_toc(holder);
    holder.toc = toc_test::numbered_toc(40, "solaris").release();
    holder.toc->platform_table.at(0)->selected = 1;
    open_purge();
    ASSERT_EQ(tree_names(available_tree).size(), 40u);
    gui::settle(available_tree->da);
    const int over_top_row = lviHierCellHeight() / 2;

    gui::wheel(available_tree->da, 50, over_top_row, 5, 2);
    EXPECT_EQ(available_tree->top_row, 6);
    gui::wheel(available_tree->da, 50, over_top_row, 4, 1);
    EXPECT_EQ(available_tree->top_row, 3);
    EXPECT_TRUE(tree_names(selected_tree).empty());
    EXPECT_EQ(model("m000")->mark & TARN_MODEL_CHOSEN, 0);
    EXPECT_EQ(model("m006")->mark & TARN_MODEL_CHOSEN, 0);

    click_row(available_tree, 3);
    EXPECT_EQ(tree_names(selected_tree), std::vector<std::string>{"m003"});
}

// ---- List files ---------------------------------------------------------------------------

TEST_F(ChooserTest, AnInstallListChoosesTheFirstEntryOfAModelWhateverItsVersion)
{
    write_file("models.kvl", "# a comment\n"
                             "%PLT solaris\n"
                             "kt51:01001\n"
                             "  kt52\n"
                             "%MOD ab 00100\n"
                             "%EXE ab 00100\n"
                             "nothing 01000\n"
                             "\n");
    open_install();
    chooser_read_list("models.kvl");
    // kt51:01001 chooses the first kt51 entry in sort order, KT51-FAST of 01000.
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"KT52:02000", "ab:00100", "kt51:01000"}));
    EXPECT_TRUE(XtIsSensitive(button("OK")));

    chooser_write_list("written.kvl");
    EXPECT_EQ(read_file("written.kvl"), "KT52:02000\nab:00100\nkt51:01000\n");
}

TEST_F(ChooserTest, APurgeListRoundTripsAndItsVersionWordMustMatch)
{
    open_purge();
    ASSERT_TRUE(press("add_all"));
    chooser_write_list("purge.kvl");
    EXPECT_EQ(read_file("purge.kvl"), "KT52\nab\nkt51\n");
    ASSERT_TRUE(press("remove_all"));
    chooser_read_list("purge.kvl");
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"KT52", "ab", "kt51"}));

    struct Case {
        const char *line;
        std::vector<std::string> chosen;
    };
    const Case cases[] = {
        {"kt51 09999\n", {}},
        {"kt51 01001\n", {"kt51"}},
        {"KT51-FAST 01000\n", {"kt51"}},     // a timing-version name finds its model
        {"%MOD kt51 09999 01000\n", {"kt51"}},
        {"KT51\n", {"kt51"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(press("remove_all"));
        write_file("one.kvl", c.line);
        chooser_read_list("one.kvl");
        EXPECT_EQ(tree_names(selected_tree), c.chosen);
    }
}

TEST_F(ChooserTest, ListFilesThatCannotBeOpenedAreWarnedAbout)
{
    open_install();
    fs::create_directories("a_directory");
    struct Case {
        bool write;
        std::string path;
        std::string warning;
    };
    const Case cases[] = {
        {false, "missing.kvl", "Can't open file: missing.kvl"},
        {false, "a_directory", "Can't open file: a_directory"},
        {true, "nowhere/list.kvl", "Can't open file for writing: nowhere/list.kvl"},
        {true, "a_fifo", "Can't open file for writing: a_fifo"},
    };
    ASSERT_EQ(mkfifo("a_fifo", 0600), 0);
    alarm(60);  // a writer that waits for the FIFO's reader ends the test here
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        gui::DialogResponder answers(toplevel);
        answers.answer("OK");
        if (c.write)
            chooser_write_list(c.path);
        else
            chooser_read_list(c.path);
        ASSERT_TRUE(gui::pump_until(toplevel, [&] { return answers.pending() == 0; }));
        ASSERT_EQ(answers.seen().size(), 1u);
        EXPECT_EQ(answers.seen()[0].message, c.warning);
    }
    alarm(0);
    EXPECT_TRUE(tree_names(selected_tree).empty());
}

TEST_F(ChooserTest, TheListDialogReadsAndWritesInTheWorkingDirectory)
{
    write_file("list.kvl", "ab\n");
    open_install();
    ASSERT_TRUE(press("read_list"));
    Widget box = gui::need(toplevel, "*chooser_sb");
    EXPECT_EQ(gui::shell_title(box), "Read List");
    XmString pattern = nullptr;
    XtVaGetValues(box, XmNpattern, &pattern, nullptr);
    EXPECT_EQ(tarn_from_xmstring(pattern), "*.kvl");
    XmStringFree(pattern);
    gui::set_text(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), current_directory() + "/list.kvl");
    ASSERT_TRUE(gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON)));
    EXPECT_EQ(tree_names(selected_tree), std::vector<std::string>{"ab:00100"});
    EXPECT_FALSE(XtIsManaged(box));

    ASSERT_TRUE(press("write_list"));
    EXPECT_EQ(gui::shell_title(box), "Write List");
    gui::set_text(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), current_directory() + "/out.kvl");
    ASSERT_TRUE(gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON)));
    EXPECT_EQ(read_file("out.kvl"), "ab:00100\n");
}

// ---- The flows' callbacks -------------------------------------------------------------------

TEST_F(ChooserTest, OkRunsTheFlowOnceAndTheWindowManagersCloseCancels)
{
    open_install();
    ASSERT_TRUE(press("add_all"));
    ASSERT_TRUE(press("OK"));
    ASSERT_TRUE(press("OK"));
    EXPECT_EQ(ok_calls, 1);
    EXPECT_EQ(cancel_calls, 0);

    // A new call clears the earlier choices and shows nothing chosen.
    open_install();
    EXPECT_TRUE(tree_names(selected_tree).empty());
    EXPECT_FALSE(model("kt51")->mark & TARN_MODEL_CHOSEN);
    gui::close_window(chooser_shell);
    EXPECT_EQ(cancel_calls, 1);
    EXPECT_FALSE(gui::is_up(chooser_shell));
    ASSERT_TRUE(press("Cancel"));
    EXPECT_EQ(cancel_calls, 1) << "a dialog that is down cancels nothing";
}

TEST_F(ChooserTest, OpeningANodeChoosesNothingAndOkWithNothingChosenRunsNoFlow)
{
    MessageRecorder recorder;
    open_install();
    ASSERT_TRUE(press("name_toggle"));
    click_icon(available_tree, 1);  // kt51:01000 opens on its timing versions
    ASSERT_EQ(tree_names(available_tree).at(2), " KT51-FAST");
    EXPECT_TRUE(tree_names(selected_tree).empty());
    EXPECT_FALSE(XtIsSensitive(button("OK")));

    // Pressed all the same, OK says so and leaves the chooser up.
    XtSetSensitive(button("OK"), True);
    ASSERT_TRUE(press("OK"));
    EXPECT_EQ(ok_calls, 0);
    EXPECT_EQ(recorder.messages(), "No models selected\n");
    EXPECT_TRUE(tavre::gui::is_up(chooser_shell));

    click_row(available_tree, 2);
    ASSERT_TRUE(press("OK"));
    EXPECT_EQ(ok_calls, 1);
}

TEST_F(ChooserTest, APurgeAfterAnInstallHasItsOwnHelp)
{
    open_install();
    ASSERT_TRUE(press("Help"));
    EXPECT_EQ(last_help, "install");
    ASSERT_TRUE(press("Cancel"));
    open_purge();
    ASSERT_TRUE(press("Help"));
    EXPECT_EQ(last_help, "purge");
    EXPECT_EQ(help_calls, 2);
}

TEST_F(ChooserTest, AReopenThatKeepsTheChoicesShowsThemAgain)
{
    open_install();
    click_row(available_tree, 0);
    click_row(available_tree, 4);
    ASSERT_TRUE(press("OK"));
    chooser_popdown();
    chooser_dialog_reopen(&holder, "Select Models to Install\n", "Install", "Media Path: /media", "Continue", ok_cb,
                          cancel_cb, help_cb, true);
    EXPECT_EQ(tree_names(selected_tree), (std::vector<std::string>{"KT52:02000", "ab:00100"}));
    EXPECT_TRUE(XtIsSensitive(button("OK")));
    EXPECT_TRUE(model("ab")->mark & TARN_MODEL_CHOSEN);
}

}  // namespace
