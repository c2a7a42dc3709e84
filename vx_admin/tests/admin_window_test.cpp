// The main window under Xvfb: start-up and the background reading of the library, the
// library dialog, the File, View and Help menus, the toolbar and its tool tips, the
// transcript with its message levels and Ctrl+C, the message dialogs, and Exit while a
// flow runs.  Each test is a process of its own, so each builds the window once.

#include "window_fixture.h"

#include "cmdline.h"

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace gui = tavre::gui;

namespace {

using tavre_test::LibraryTree;

// Passes everything on to the window's sink and keeps the status texts.
struct StatusSpy : TarnSink {
    // The sink that was in place before the spy. It must be set before the first call arrives,
    // because the methods below forward through it without a check.
    TarnSink *inner = nullptr;
    std::vector<std::string> statuses;
    void message(int level, const char *text) override { inner->message(level, text); }
    void warning(const char *text) override { inner->warning(text); }
    void wait_message(const char *text) override { inner->wait_message(text); }
    int ask_user(const char *question, const char *title) override { return inner->ask_user(question, title); }
    void set_status(const char *text) override
    {
        // Recorded before it is forwarded, and as a std::string copy, so the list keeps the order
        // of arrival and does not depend on how long the caller's buffer lives.
        statuses.emplace_back(text);
        inner->set_status(text);
    }
    void show_library(const char *root) override { inner->show_library(root); }
    int library_dialog(const std::string &initial) override { return inner->library_dialog(initial); }
};

// The text a fresh transcript starts with, built from the program's own product line and notice so
// that only the version is fixed here. Tests append "Library: <root> opened\n\n" and compare the
// whole transcript, so an extra line anywhere fails them.
std::string header()
{
    return "\n" + tarn_product_line(true) + "\n" + tarn_notice_line + "\nVersion: 02046\n\n";
}

using AdminWindow = WindowTest;

TEST_F(AdminWindow, StartUpReadsTheLibraryAndShowsTheHeader)
{
    std::string root = make_library("library", 3);
    start(root);
    // Checked before ready() lets the reading finish: the start-up reading counts as a running
    // process, so menu entries that would start work are greyed while Exit stays usable.
    EXPECT_TRUE(tarn_in_process);
    EXPECT_FALSE(sensitive("action_menu.install"));
    EXPECT_FALSE(sensitive("file_menu.open_library"));
    EXPECT_TRUE(sensitive("file_menu.exit"));
    ASSERT_TRUE(ready());
    EXPECT_EQ(transcript(), header() + "Library: " + root + " opened\n\n") << "the library read is said";
    EXPECT_EQ(gui::text_of(status_a1), "Library: " + root);
    EXPECT_EQ(gui::text_of(status_a2), "Ready");
    ASSERT_NE(lib_toc.toc, nullptr);
    EXPECT_EQ(toc_test::model_names(lib_toc.toc).size(), 3u);
    for (const char *path : {"action_menu.install", "action_menu.regenerate", "file_menu.open_library",
                             "file_menu.save_transcript", "file_menu.user_options"})
        EXPECT_TRUE(sensitive(path)) << path;
    // No answer was queued, and none may be needed: a readable library must open without raising a
    // dialog.
    EXPECT_TRUE(responder->seen().empty());
    gui::save_screenshot(toplevel, "ready");
}

TEST_F(AdminWindow, ProgressOfA250ModelTableOfContentsComesEveryFourthModel)
{
    std::string root = make_library("library", 250);
    start(root);
    StatusSpy spy;
    // Installed after start() and before ready(), so the spy sees the whole background reading.
    // tarn_set_sink returns the sink it replaces, which is the one the spy has to forward to.
    spy.inner = tarn_set_sink(&spy);
    ASSERT_TRUE(ready());
    // The spy is a local object, so the former sink goes back in as soon as the reading is over.
    tarn_set_sink(spy.inner);

    std::vector<std::string> expected = {"Reading Library..."};
    // One status for models 0, 4, 8 and so on up to 248, which makes 63 of them. The percentage
    // rises by 2 each time from 0 and reaches 100 at model 200; the cap then repeats 100% for the
    // remaining twelve updates. With the opening line and "Ready" the list has 65 entries.
    for (int model = 0, percent = 0; model < 250; model += 4) {
        expected.push_back("Reading Library... " + std::to_string(percent) + "%");
        if (percent < 100)
            percent += 2;
    }
    expected.push_back("Ready");
    EXPECT_EQ(spy.statuses, expected);
    EXPECT_EQ(toc_test::model_names(lib_toc.toc).size(), 250u);
}

TEST_F(AdminWindow, NoLibraryLeavesOnlyOpenLibraryAndExitAndRefusesTheToolbar)
{
    // Without KVL_HOME the start-up asks for a library; Cancel leaves the tool without one.
    responder = nullptr;
    start();
    // Answers are queued ahead: the dialog comes up while ready() runs the event loop, and the
    // responder presses the button from there.
    responder->answer("Cancel");
    ASSERT_TRUE(ready());
    ASSERT_EQ(responder->seen().size(), 1u);
    EXPECT_EQ(responder->seen()[0].title, "Set Library Directory");
    // With no library known, the dialog offers the current directory as its starting text.
    EXPECT_EQ(gui::text_of(gui::need(toplevel, "*library_dialog*kvl_home")), current_directory());
    EXPECT_TRUE(tarn_no_library_selected);
    EXPECT_TRUE(sensitive("file_menu.open_library"));
    EXPECT_TRUE(sensitive("file_menu.exit"));
    EXPECT_FALSE(sensitive("file_menu.save_transcript"));
    EXPECT_FALSE(sensitive("action_menu.install"));

    responder->answer("OK");
    // Unlike the menu entry, which is greyed, the toolbar button still reacts without a library;
    // the refusal comes as a warning instead.
    ASSERT_TRUE(gui::activate(item("toolbar.install")));
    // The start-up dialog was the first one seen, so the warning brings the count to two.
    EXPECT_TRUE(gui::pump_until(toplevel, [&] { return responder->seen().size() == 2; }));
    EXPECT_EQ(responder->seen()[1].message, "A library has not been opened. \nPlease open a new or existing "
                                            "library using the\n\"Open Library\" function in the File pull down "
                                            "menu.");
    EXPECT_EQ(responder->seen()[1].title, "Warning");
    // The refused press must not leave the tool marked busy.
    EXPECT_FALSE(tarn_in_process);
}

// The responder's step that types a path into the library dialog.
std::function<void(Widget)> type_path(const std::string &path)
{
    // The path is captured by value because the step runs later, when the dialog is up, and
    // callers pass temporaries that are gone by then.
    return [path](Widget shell) { gui::set_text(gui::need(shell, "*kvl_home"), path); };
}

TEST_F(AdminWindow, OpenLibraryOpensTheDirectoryOfAFilePath)
{
    std::string first = make_library("first", 2);
    std::string second = make_library("second", 5);
    // The typed path has to name an existing file: the tool then opens the directory that holds
    // it, here second/data, and not the library root above.
    write_file(second + "/data/notes.txt", "x\n");
    start(first);
    ASSERT_TRUE(ready());

    responder->answer("OK", type_path(second + "/data/notes.txt"));
    ASSERT_TRUE(gui::activate(item("file_menu.open_library")));
    EXPECT_TRUE(ready());
    EXPECT_EQ(db_library_root(), second + "/data");
    EXPECT_EQ(gui::text_of(status_a1), "Library: " + second + "/data");
    EXPECT_NE(transcript().find("Library: " + second + "/data opened\n\n"), std::string::npos);
    EXPECT_FALSE(tarn_no_library_selected);
    EXPECT_TRUE(sensitive("action_menu.install"));

    // The dialog offers the text entered last.
    responder->answer("OK", type_path(second));
    ASSERT_TRUE(gui::activate(item("file_menu.open_library")));
    // Two dialogs for two openings, so neither opening raised a further question or warning. The
    // checks below follow without ready(), so the new library must be fully read by the time
    // activate returns.
    ASSERT_EQ(responder->seen().size(), 2u);
    EXPECT_EQ(db_library_root(), second);
    EXPECT_EQ(toc_test::model_names(lib_toc.toc).size(), 5u);
}

TEST_F(AdminWindow, OpenLibraryRefusalsKeepTheLibraryThatWasOpen)
{
    std::string first = make_library("first", 2);
    std::string incompatible = make_library("old", 1);
    // The templates directory is what makes this library count as incompatible; otherwise it is
    // built by the same helper as the first.
    fs::create_directories(incompatible + "/templates");
    start(first);
    ASSERT_TRUE(ready());

    // One way to leave the library dialog without a new library. An empty dialog text means that
    // no second dialog is expected, and for the last two rows the path is not used.
    struct Case {
        const char *what;
        std::vector<std::string> answers;  // after the library dialog's
        std::string path;
        std::string dialog;                // text of the second dialog
    };
    std::string missing = current_directory() + "/missing";
    const std::vector<Case> cases = {
        {"No to creation", {"Cancel"}, missing,
         "Directory " + missing + ", does not exist.\nDo you wish to create it?"},
        {"incompatible library", {"OK"}, incompatible,
         "The path " + incompatible + " \npoints to an incompatible version of the Kelvane Library.\n"
                                      "You must select a new location."},
        {"window manager's close", {}, "", ""},
        {"Cancel", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A responder for each case, so that seen() starts empty and index 1 is the dialog that
        // follows the library dialog.
        gui::DialogResponder answers(toplevel);
        // The case's name also selects how the dialog is left, so renaming one of these two rows
        // changes what the test does.
        if (std::string(c.what) == "window manager's close")
            answers.answer("", [](Widget shell) { gui::close_window(shell); });
        else if (std::string(c.what) == "Cancel")
            answers.answer("Cancel");
        else
            answers.answer("OK", type_path(c.path));
        for (const std::string &button : c.answers)
            answers.answer(button);
        ASSERT_TRUE(gui::activate(item("file_menu.open_library")));
        // Waits until the queued answers are used up, which proves that the expected dialogs
        // really came.
        EXPECT_TRUE(gui::pump_until(toplevel, [&] { return answers.pending() == 0; }));
        EXPECT_TRUE(ready());
        if (!c.dialog.empty()) {
            ASSERT_EQ(answers.seen().size(), 2u);
            EXPECT_EQ(answers.seen()[1].message, c.dialog);
        }
        EXPECT_EQ(db_library_root(), first);
        EXPECT_FALSE(tarn_no_library_selected);
        // Answering No must not create the directory. The check runs in the other cases too, where
        // it holds because nobody asked for it.
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_TRUE(sensitive("action_menu.purge"));
    }
}

TEST_F(AdminWindow, UserOptionsChangeTheMessageLevelOnlyOnOk)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    // The level is still 0 here, so a level 1 message must not reach the transcript.
    tarn_message(1, "verbose one\n");
    EXPECT_EQ(transcript().find("verbose one"), std::string::npos);

    // One visit to the options dialog; result is the level afterwards. The steps run from 0 to 1
    // (verbose, OK), stay at 1 (debug, Cancel), go to 0 (standard, OK) and end at 2 (debug, OK).
    struct Step {
        const char *level;
        const char *button;
        int result;
    };
    for (const Step &s : std::vector<Step>{{"verbose", "OK", 1}, {"debug", "Cancel", 1}, {"standard", "OK", 0},
                                           {"debug", "OK", 2}}) {
        ASSERT_TRUE(gui::activate(item("file_menu.user_options")));
        Widget dialog = item("options_dialog");
        // The dialog must open on the level in force, not on the button pressed last: after debug
        // was chosen and cancelled, the third visit has to show verbose again.
        EXPECT_TRUE(XmToggleButtonGetState(gui::need(dialog, "*option_types." + std::string(
                                                                  tarn_error_level == 0   ? "standard"
                                                                  : tarn_error_level == 1 ? "verbose"
                                                                                          : "debug"))));
        ASSERT_TRUE(gui::set_toggle(gui::need(dialog, std::string("*option_types.") + s.level), true));
        ASSERT_TRUE(gui::activate(gui::need(dialog, std::string("*action.") + s.button)));
        EXPECT_EQ(tarn_error_level, s.result) << s.level << " " << s.button;
    }
    // The last step left the level at 2, so a level 1 message now passes.
    tarn_message(1, "verbose two\n");
    EXPECT_NE(transcript().find("verbose two\n"), std::string::npos);
}

TEST_F(AdminWindow, SaveTranscriptWritesTheWholeTextWithAFinalNewline)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    // Leaves the transcript without a final newline, so that the one added on saving can be seen.
    tarn_message(0, "last line without newline");
    // A dot in a directory's name must not be taken for the file's extension: a.b/run still
    // becomes a.b/run.log, while notes.txt keeps its own.
    fs::create_directories("a.b");
    fs::create_directories("locked");
    std::string dir = current_directory();

    struct Case {
        std::string typed;
        std::string written;  // "" for none
        std::string warning;  // "" for none
    };
    const std::vector<Case> cases = {
        {dir + "/run", dir + "/run.log", ""},
        {dir + "/a.b/run", dir + "/a.b/run.log", ""},
        {dir + "/notes.txt", dir + "/notes.txt", ""},
        {dir + "/nowhere/run", "", "Can't write to file: " + dir + "/nowhere/run.log"},
        {dir + "/a.fifo", "", "Can't write to file: " + dir + "/a.fifo"},
    };
    // Opening a FIFO for writing blocks until a reader comes, which would freeze the window; the
    // save has to refuse it with the same warning as an unwritable path.
    ASSERT_EQ(mkfifo("a.fifo", 0600), 0);
    alarm(60);  // a writer that waits for the FIFO's reader ends the test here
    // Taken once before the loop, so saving must not itself add to the transcript, or the later
    // files would differ.
    std::string expected = transcript() + "\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        gui::DialogResponder answers(toplevel);
        // An answer is queued only where a warning is due. In the other cases pending() is already
        // 0, so the pump below returns at once and seen() must be empty.
        if (!c.warning.empty())
            answers.answer("OK");
        ASSERT_TRUE(gui::activate(item("file_menu.save_transcript")));
        Widget box = item("file_sb");
        EXPECT_EQ(gui::shell_title(box), "Save Transcript");
        gui::set_text(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), c.typed);
        ASSERT_TRUE(gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON)));
        // Read straight after the button press: the file must be complete when activate returns.
        if (!c.written.empty()) {
            EXPECT_EQ(read_file(c.written), expected);
        }
        gui::pump_until(toplevel, [&] { return answers.pending() == 0; });
        if (c.warning.empty()) {
            EXPECT_TRUE(answers.seen().empty());
        } else {
            ASSERT_EQ(answers.seen().size(), 1u);
            EXPECT_EQ(answers.seen()[0].message, c.warning);
        }
    }
    // Cancels the alarm, which would otherwise end the process later.
    alarm(0);
}

TEST_F(AdminWindow, ExitWaitsForTheRunningFlowAndInterruptsIt)
{
    // Static, so that the lambda can count without capturing anything.
    static int started = 0;
    // This flow returns without calling tarn_end_flow, so the tool stays busy after the press, as
    // it does while a real flow waits for the user.
    admin_flows.install = [] { ++started; };
    start(make_library("library", 1));
    ASSERT_TRUE(ready());

    // Idle: Exit ends the loop at once; here a flow runs first.
    ASSERT_TRUE(gui::activate(item("toolbar.install")));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(tarn_in_process);
    EXPECT_FALSE(sensitive("action_menu.install"));
    // A second press while busy starts nothing.
    ASSERT_TRUE(gui::activate(item("toolbar.install")));
    EXPECT_EQ(started, 1);

    // Cleared so that the check below shows Exit itself raising the interrupt.
    interrupt_loop = 0;
    ASSERT_TRUE(gui::activate(item("file_menu.exit")));
    // Closing the window while Exit is already pending must not end the loop either; both requests
    // wait for the flow.
    gui::close_window(toplevel);
    EXPECT_FALSE(XtAppGetExitFlag(app));
    EXPECT_TRUE(interrupt_loop);
    EXPECT_TRUE(quit_when_idle);

    // Ending the flow is what carries out the remembered request: quit_when_idle is set, so the
    // loop is told to exit here.
    tarn_end_flow();
    EXPECT_TRUE(XtAppGetExitFlag(app));
}

TEST_F(AdminWindow, ExitWhenIdleEndsTheLoopAtOnce)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    EXPECT_FALSE(XtAppGetExitFlag(app));
    gui::close_window(toplevel);
    EXPECT_TRUE(XtAppGetExitFlag(app));
}

TEST_F(AdminWindow, ExitDuringStartUpReadingQuitsWhenTheReadingStops)
{
    start(make_library("library", 250));
    // start() returns with the reading still going on, so Exit meets a busy tool and is put off in
    // the same way as during a flow.
    ASSERT_TRUE(tarn_in_process);
    ASSERT_TRUE(gui::activate(item("file_menu.exit")));
    EXPECT_FALSE(XtAppGetExitFlag(app));
    EXPECT_TRUE(gui::pump_until(toplevel, [&] { return XtAppGetExitFlag(app); }));
}

TEST_F(AdminWindow, AMissingFlowSaysSoAndEndsIdle)
{
    // Empties the table of flows before the window is built, so that the Regenerate entry has
    // nothing to call.
    admin_flows = AdminFlows{};
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    responder->answer("OK");
    ASSERT_TRUE(gui::activate(item("action_menu.regenerate")));
    EXPECT_TRUE(gui::pump_until(toplevel, [&] { return responder->pending() == 0; }));
    ASSERT_EQ(responder->seen().size(), 1u);
    EXPECT_EQ(responder->seen()[0].message, "Regenerate is not available in this version of vx_admin.");
    // The tool must fall back to idle by itself, as there is no flow that could call
    // tarn_end_flow.
    EXPECT_FALSE(tarn_in_process);
    EXPECT_EQ(count_label, "Ready");
    EXPECT_TRUE(sensitive("action_menu.regenerate"));

    // So does the documentation button with the viewer taken away.
    tarn_help_viewer = nullptr;
    responder->answer("OK");
    ASSERT_TRUE(gui::activate(item("toolbar.docs")));
    EXPECT_TRUE(gui::pump_until(toplevel, [&] { return responder->pending() == 0; }));
    EXPECT_EQ(responder->seen().back().message,
              "The documentation viewer is not available in this version of vx_admin: vxqm.pdf");
    EXPECT_FALSE(tarn_in_process);
}

TEST_F(AdminWindow, EditSelectsAllOfTheTranscript)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    tarn_message(0, "one more line\n");
    ASSERT_TRUE(gui::activate(item("edit_menu.select_all")));
    // Returns a copy that the caller frees with XtFree, or null when nothing is selected.
    char *selected = XmTextGetSelection(text_area);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(std::string(selected), transcript());
    XtFree(selected);
    EXPECT_TRUE(gui::activate(item("edit_menu.copy")));
}

TEST_F(AdminWindow, NoBusyLoopWhileAWarningIsUp)
{
    // A library without a table of contents: the reader's warning stays up.
    std::string root = make_library("library", -1);
    start(root);
    // No answer is queued, so the warning stays up and the reader is held in the middle of its
    // work.
    ASSERT_TRUE(gui::pump_until(toplevel, [] { return tarn_warning_flag != 0; }));
    long calls = background_calls;
    gui::pump_for(toplevel, 300);
    // If the background reading kept polling during these 300 ms, the counter would climb quickly.
    // At most one more call is accepted.
    EXPECT_LE(background_calls - calls, 1);
    EXPECT_TRUE(tarn_in_process);

    ASSERT_EQ(responder->seen().size(), 1u);
    EXPECT_EQ(responder->seen()[0].message, "Can't open table-of-contents file: " + root + "/data/vx_toc.dat");
    // Dismissing the warning lets the reading go on to its end. The library still counts as
    // opened, and the warning's text does not appear in the transcript.
    ASSERT_TRUE(gui::activate(item("warning.OK")));
    ASSERT_TRUE(ready());
    EXPECT_EQ(transcript(), header() + "Library: " + root + " opened\n\n");
}

TEST_F(AdminWindow, ASecondWarningGoesToTheTranscriptOnly)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    tarn_warning("first");
    tarn_warning("second");
    gui::settle(toplevel);
    std::vector<Widget> up = gui::shells_up(toplevel);
    // The main window and one warning: the second call must not open another dialog on top of the
    // first, so its text goes to the transcript instead.
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(gui::shell_title(up[1]), "Warning");
    EXPECT_NE(transcript().find("second\n"), std::string::npos);
    EXPECT_EQ(transcript().find("first"), std::string::npos);

    ASSERT_TRUE(gui::activate(item("warning.OK")));
    EXPECT_FALSE(tarn_warning_flag);

    // wait_message returns once its warning is dismissed; the window manager's close
    // dismisses too.
    responder->answer("", [](Widget shell) { gui::close_window(shell); });
    wait_message("waited on");
    EXPECT_FALSE(tarn_warning_flag);
    ASSERT_FALSE(responder->seen().empty());
    EXPECT_EQ(responder->seen().back().message, "waited on");
}

TEST_F(AdminWindow, QuestionsAnswerYesNoAndCloseAsNo)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    // All three answers are queued first because ask_user does not return until its dialog is
    // answered. They are used in order, and closing the window counts as No.
    responder->answer("OK").answer("Cancel").answer("", [](Widget shell) { gui::close_window(shell); });
    EXPECT_EQ(ask_user("Go on?"), 1);
    EXPECT_EQ(ask_userX("Really?", "Purge"), 0);
    EXPECT_EQ(ask_user("Closed?"), 0);
    ASSERT_EQ(responder->seen().size(), 3u);
    EXPECT_EQ(responder->seen()[0].title, "Yes/No");
    EXPECT_EQ(responder->seen()[1].title, "Purge");
    Widget yes = nullptr;
    // The empty button name leaves the press to the step itself, which first checks the labels:
    // the widgets are still called OK and Cancel although they read Yes and No.
    responder->answer("", [&](Widget shell) {
        yes = gui::need(shell, "*OK");
        EXPECT_EQ(gui::text_of(yes), "Yes");
        EXPECT_EQ(gui::text_of(gui::need(shell, "*Cancel")), "No");
        EXPECT_FALSE(XtIsSensitive(gui::need(shell, "*Help")));
        gui::activate(yes);
    });
    EXPECT_EQ(ask_user("Labels?"), 1);
}

TEST_F(AdminWindow, CtrlCInterruptsAndThePollHandlesEveryPendingEvent)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    interrupt_loop = 0;
    gui::press_key(text_area, XK_c, ControlMask);
    EXPECT_TRUE(interrupt_loop);

    static int handled = 0;
    // ClientMessage events cannot be selected by a mask, hence NoEventMask with the nonmaskable
    // flag set to True.
    XtAddEventHandler(
        toplevel, NoEventMask, True, [](Widget, XtPointer, XEvent *event, Boolean *) {
            // The message type marks the test's own events, so that client messages from elsewhere
            // are not counted.
            if (event->type == ClientMessage && event->xclient.message_type == XA_STRING)
                ++handled;
        },
        nullptr);
    auto client_message = [] {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = dpy;
        event.xclient.window = XtWindow(toplevel);
        event.xclient.message_type = XA_STRING;
        event.xclient.format = 32;
        return event;
    };
    // Built by hand, not sent with press_key, because it has to stand in the queue between the
    // messages.
    XEvent ctrl_c{};
    ctrl_c.xkey.type = KeyPress;
    ctrl_c.xkey.display = dpy;
    ctrl_c.xkey.window = XtWindow(text_area);
    ctrl_c.xkey.state = ControlMask;
    ctrl_c.xkey.keycode = XKeysymToKeycode(dpy, XK_c);
    // Drains the queue first, so that the counts below come from the four events alone.
    gui::settle(toplevel);
    // Put back in reverse: the queue then reads message, message, Ctrl+C, message.
    for (XEvent e : {client_message(), ctrl_c, client_message(), client_message()})
        XPutBackEvent(dpy, &e);
    interrupt_loop = 0;
    // The poll handles the two messages and the Ctrl+C and then reports the interrupt with 1; the
    // message behind the Ctrl+C stays queued, so handled is 2 and not 3.
    EXPECT_EQ(check_event(), 1);
    EXPECT_EQ(handled, 2);
    EXPECT_TRUE(interrupt_loop);
    // Picks up the one message left over. The result is 0 although interrupt_loop is still set
    // from the poll before.
    EXPECT_EQ(install_event(), 0);
    EXPECT_EQ(handled, 3);
}

TEST_F(AdminWindow, ToolTipsShowAfterTheirDelayUnlessThePointerLeaves)
{
    // In milliseconds, and set before the window is used. The wait of 150 below is three times as
    // long, so a tip that was not cancelled would have shown by then.
    tool_tip_delay = 50;
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    Widget install = item("toolbar.install");
    // The tip may not exist yet, so a failed lookup counts as not up.
    auto tip_up = [] {
        Widget tip = gui::find(toplevel, "tool_tip");
        return tip && gui::is_up(tip);
    };

    gui::cross(install, true);
    gui::cross(install, false);
    gui::pump_for(toplevel, 150);
    EXPECT_FALSE(tip_up());
    EXPECT_EQ(gui::text_of(status_a2), "Ready");

    gui::cross(install, true);
    // The status line changes as soon as the pointer enters; only the tip waits for the delay.
    EXPECT_EQ(gui::text_of(status_a2), "Installs models into library");
    ASSERT_TRUE(gui::pump_until(toplevel, tip_up));
    EXPECT_EQ(gui::text_of(gui::need(toplevel, "tool_tip*messageLabel")), "Installs models into library");
    // A click takes the tip down and restores the status text without the pointer leaving the
    // button.
    gui::click(install, 2, 2);
    EXPECT_FALSE(tip_up());
    EXPECT_EQ(gui::text_of(status_a2), "Ready");
}

TEST_F(AdminWindow, AboutListsTheInstalledReleases)
{
    std::string root = make_library("library", 1);
    std::string platform = Tarntoc_own_platform();
    // Two files for 01000 with versions 02046 and 02047, of which the list keeps the higher; one
    // with the version alone, listed as <TAVRE>; one named edav; and one whose name starts with
    // another platform, which must not be listed.
    for (const std::string &name : {platform + "0100002046.kvd", platform + "0100002047.kvd",
                                    platform + "02046.kvd", platform + "edav02001.kvd", std::string("other0100002046.kvd")})
        write_file(root + "/data/" + name, "%PLT " + platform + "\n");
    start(root);
    ASSERT_TRUE(ready());
    ASSERT_TRUE(gui::activate(item("help_menu.about")));
    Widget list = item("About*about_list");
    XmStringTable items = nullptr;
    int count = 0;
    // The item table belongs to the list widget and is not freed here, while each text taken from
    // an item is a copy and is.
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        XmStringGetLtoR(items[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text);
        lines.push_back(text);
        XtFree(text);
    }
    char expected[3][64];
    std::snprintf(expected[0], sizeof expected[0], "%-32s %s", "01000", "02047");
    std::snprintf(expected[1], sizeof expected[1], "%-32s %s", "<TAVRE>", "02046");
    std::snprintf(expected[2], sizeof expected[2], "%-32s %s", "edav", "02001");
    EXPECT_EQ(lines, (std::vector<std::string>{expected[0], expected[1], expected[2]}));
    EXPECT_EQ(gui::text_of(item("About*product")),
              tarn_product_line(true) + "\n" + tarn_notice_line + "\nVersion: 02046");
    ASSERT_TRUE(gui::activate(item("About*action.OK")));
    gui::settle(toplevel);
    // The dialog must be destroyed on OK, not just hidden, so the lookup finds nothing.
    EXPECT_EQ(gui::find(toplevel, "*About"), nullptr);
}

TEST_F(AdminWindow, ViewMenuFollowsTheModeAndTheFocusedChooserTree)
{
    start(make_library("library", 1));
    ASSERT_TRUE(ready());
    // Two trees in a window of their own, as the chooser has them.
    Widget shell = XtVaCreatePopupShell("chooser", topLevelShellWidgetClass, toplevel, nullptr);
    Widget form = XmCreateForm(shell, const_cast<char *>("form"), nullptr, 0);
    chooser_view.available = lviHierCreate(form, 200, 300, 1, nullptr);
    chooser_view.selected = lviHierCreate(form, 200, 300, 1, nullptr);
    XtVaSetValues(chooser_view.selected->sw, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                  chooser_view.available->sw, nullptr);
    lviHierRealize(chooser_view.available);
    lviHierRealize(chooser_view.selected);
    XtManageChild(form);
    XtPopup(shell, XtGrabNone);
    lviHierList *available = chooser_view.available;
    lviHierElement *a = lviHierAddElt(available, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierAddElt(available, nullptr, LVI_HIER_NODE, "B", 0);
    // Indexed by the callback's argument: element 1 counts redisplays with re-sorting, element 0
    // those without.
    static int redisplays[2] = {0, 0};
    chooser_view.redisplay = [](int resort) { ++redisplays[resort]; };
    gui::settle(toplevel);

    // The order fixes the digits in the strings below: the first four entries deal with names, the
    // last five with expanding and collapsing.
    std::vector<std::string> names = {"timing_names", "model_names", "separator1", "show_model_names",
                                      "separator2", "expand_model", "expand_all", "collapse_model",
                                      "collapse_all"};
    auto states = [&] {
        // The menu sets its entries when it is mapped. Calling the callback by hand does this
        // without popping the menu up; without it the states would be those of the last time.
        XtCallCallbacks(view_menu, XmNmapCallback, nullptr);
        std::string out;
        for (const std::string &name : names)
            out += XtIsSensitive(gui::need(view_menu, name)) ? '1' : '0';
        return out;
    };
    tarn_in_install = 0;
    // Outside an install the name entries are off and the tree entries on.
    EXPECT_EQ(states(), "000011111");
    tarn_in_install = 1;
    tarn_use_timing_names = 1;
    EXPECT_EQ(states(), "111100000");
    XmProcessTraversal(available->da, XmTRAVERSE_CURRENT);
    EXPECT_EQ(states(), "111100000");
    tarn_use_timing_names = 0;
    // With model names the tree entries come on, and only show_model_names, the fourth digit, goes
    // off.
    EXPECT_EQ(states(), "111011111");
    XmProcessTraversal(chooser_view.selected->da, XmTRAVERSE_CURRENT);
    EXPECT_EQ(states(), "111011111");
    XmProcessTraversal(available->da, XmTRAVERSE_CURRENT);

    // Switching names redisplays with re-sorting, and only when the names change.
    ASSERT_TRUE(gui::activate(gui::need(view_menu, "timing_names")));
    EXPECT_EQ(tarn_use_timing_names, 1);
    ASSERT_TRUE(gui::activate(gui::need(view_menu, "timing_names")));
    // The second press finds timing names already in use, so two presses give a single redisplay.
    EXPECT_EQ(redisplays[1], 1);
    EXPECT_EQ(states(), "111100000");
    ASSERT_TRUE(gui::set_toggle(gui::need(view_menu, "show_model_names"), false));
    EXPECT_EQ(filter_show_model, 0);
    EXPECT_EQ(redisplays[0], 1);

    // Expand and collapse act on the tree that has the focus.
    tarn_use_timing_names = 0;
    // The flag was set directly, so this call is also needed to refresh the menu: expand_all was
    // greyed under timing names.
    EXPECT_EQ(states(), "111011111");
    ASSERT_TRUE(gui::activate(gui::need(view_menu, "expand_all")));
    EXPECT_TRUE(a->open);
    EXPECT_TRUE(available->head->next->open);
    // The click makes A the current element, which collapse_model acts on; B must stay open.
    gui::click(available->da, 60, 15);
    ASSERT_EQ(available->current, a);
    ASSERT_TRUE(gui::activate(gui::need(view_menu, "collapse_model")));
    EXPECT_FALSE(a->open);
    EXPECT_TRUE(available->head->next->open);
}

TEST_F(AdminWindow, MediaStartOpensTheInstallFlowOnceTheLibraryIsRead)
{
    static int started = 0;
    admin_flows.install = [] { ++started; };
    // Set before start(), so that the install flow begins by itself with no button pressed.
    tarn_media_install = 1;
    std::string root = make_library("library", 2);
    start(root);
    ASSERT_TRUE(gui::pump_until(toplevel, [] { return started == 1; }));
    EXPECT_TRUE(tarn_in_process);
    // The flow was awaited, not ready(), so the complete text here shows that the library had been
    // read before the flow started.
    EXPECT_EQ(transcript(), header() + "Library: " + root + " opened\n\n");
}

TEST_F(AdminWindow, ScreenshotOfTheWindowWithALibraryOpen)
{
    std::string root = make_library("library", 250);
    start(root);
    ASSERT_TRUE(ready());
    tarn_message(0, "A line of the transcript, long enough to wrap at the right edge of the window so that "
                    "the word wrapping of the transcript shows in the picture as well.\n");
    std::string path = gui::save_screenshot(toplevel, "main-window");
    ASSERT_FALSE(path.empty());
    gui::Image image = gui::capture(toplevel);
    // The size the window takes when nothing asks for another; a long transcript line must wrap
    // and not widen it.
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
}

}  // namespace
