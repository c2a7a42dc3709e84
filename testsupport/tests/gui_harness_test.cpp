// The GUI harness itself: a server of its own, modal dialogs answered from inside their
// local loops, events that reach the widgets, pumping with work procedures and
// time-outs, and pixels read back.

#include "gui_harness.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/Protocols.h>
#include <Xm/TextF.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gui = tavre::gui;

namespace {

// A window with a button that asks a question in a modal dialog and waits for it in a
// local loop, as the administration tool's questions do.
struct QuestionApp {
    // Members are initialised in the order they are declared: t has to come before form, and form
    // before ask, as each is the parent of the next.
    gui::TestApp t = gui::open_app("HarnessTest");
    Widget form = XmCreateForm(t.top, const_cast<char *>("form"), nullptr, 0);
    Widget ask = XmCreatePushButton(form, const_cast<char *>("ask"), nullptr, 0);
    Widget canvas = nullptr;
    int answer = -1;       // 1 Yes, 0 No, -1 none yet
    int questions = 0;
    bool nested = false;   // Yes asks a second question first

    QuestionApp()
    {
        // The callback keeps this pointer, so a QuestionApp must stay where it was built and not
        // be copied or moved.
        XtAddCallback(ask, XmNactivateCallback, &QuestionApp::on_ask, this);
        XtManageChild(ask);
        Arg args[4];
        int n = 0;
        // XtSetArg is a macro that may evaluate its first argument twice, so n is raised in a
        // statement of its own.
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET); ++n;
        XtSetArg(args[n], XmNtopWidget, ask); ++n;
        XtSetArg(args[n], XmNwidth, 120); ++n;
        XtSetArg(args[n], XmNheight, 80); ++n;
        canvas = XmCreateDrawingArea(form, const_cast<char *>("canvas"), args, n);
        XtManageChild(canvas);
        XtManageChild(form);
        XtRealizeWidget(t.top);
        // Lets the new windows come up before the constructor returns, so that a test can send
        // events at once.
        gui::settle(t.top);
    }

    // Serves both buttons and tells them apart by the callback's reason. Either value it stores is
    // 0 or more, which is what ends the loop in ask_question.
    static void on_answer(Widget, XtPointer data, XtPointer call)
    {
        auto *result = static_cast<int *>(data);
        *result = static_cast<XmAnyCallbackStruct *>(call)->reason == XmCR_OK ? 1 : 0;
    }

    // Shows the dialog and handles events here until on_answer has changed result from -1. The
    // caller's own callback is still on the stack meanwhile, so a test has to arrange the answer
    // before it presses the button.
    int ask_question(const char *text)
    {
        ++questions;
        Arg args[2];
        XmString message = XmStringCreateLocalized(const_cast<char *>(text));
        XtSetArg(args[0], XmNmessageString, message);
        XtSetArg(args[1], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
        Widget box = XmCreateQuestionDialog(t.top, const_cast<char *>("question"), args, 2);
        // The dialog holds its own copy of the message, so this one can go.
        XmStringFree(message);
        int result = -1;
        XtAddCallback(box, XmNokCallback, on_answer, &result);
        XtAddCallback(box, XmNcancelCallback, on_answer, &result);
        XtManageChild(box);
        while (result < 0)
            XtAppProcessEvent(t.app, XtIMAll);
        // The parent is the shell that XmCreateQuestionDialog made around the box; destroying it
        // takes the box along.
        XtDestroyWidget(XtParent(box));
        return result;
    }

    // Returns only when the last question is answered, so answer is final as soon as the
    // activation is over. A second question is put only after a Yes, and its reply replaces the
    // first: OK then Cancel gives 0.
    static void on_ask(Widget, XtPointer data, XtPointer)
    {
        auto *self = static_cast<QuestionApp *>(data);
        int first = self->ask_question("Do you wish to go on?");
        if (first == 1 && self->nested)
            first = self->ask_question("Really?");
        self->answer = first;
    }
};

TEST(GuiHarness, AnswersModalDialogsFromInsideTheirLocalLoops)
{
    struct Case {
        std::vector<std::string> buttons;
        bool nested;
        int answer;
        int questions;
    };
    // One application for all cases: Motif keeps caches per process that do not survive
    // closing a display.
    QuestionApp app;
    // Each case lists the buttons to press, whether a second question follows, the final answer
    // and the number of questions. In the third, OK gives 1, so "Really?" is asked, and Cancel
    // makes the answer 0 after 2 questions.
    for (const Case &c : std::vector<Case>{{{"Cancel"}, false, 0, 1},
                                           {{"OK"}, false, 1, 1},
                                           {{"OK", "Cancel"}, true, 0, 2},
                                           {{"OK", "OK"}, true, 1, 2}}) {
        app.nested = c.nested;
        app.questions = 0;
        app.answer = -1;
        gui::DialogResponder responder(app.t.top);
        // Queued before the activation, which does not return until the dialogs have been
        // answered.
        for (const std::string &button : c.buttons)
            responder.answer(button);
        ASSERT_TRUE(gui::activate(app.ask));
        EXPECT_EQ(app.answer, c.answer);
        EXPECT_EQ(app.questions, c.questions);
        EXPECT_EQ(responder.pending(), 0u);
        // An ASSERT, because the lines below index into seen().
        ASSERT_EQ(responder.seen().size(), c.buttons.size());
        EXPECT_EQ(responder.seen()[0].message, "Do you wish to go on?");
        EXPECT_EQ(responder.seen()[0].shell_name, "question_popup");
        if (c.nested) {
            EXPECT_EQ(responder.seen()[1].message, "Really?");
        }
    }
}

TEST(GuiHarness, FindsPopupsByNameAndRefusesInsensitiveButtons)
{
    QuestionApp app;
    EXPECT_EQ(gui::find(app.t.top, "*ask"), app.ask);
    EXPECT_EQ(gui::find(app.t.top, "*nothing"), nullptr);
    // Created under the button and not yet managed, so find has to look through popup children,
    // and through ones that are not on the screen.
    Widget box = XmCreateWarningDialog(app.ask, const_cast<char *>("warn"), nullptr, 0);
    EXPECT_EQ(gui::find(app.t.top, "*warn"), box);
    EXPECT_EQ(gui::find(app.t.top, "*warn.OK"), XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    EXPECT_TRUE(gui::shells_up(app.t.top) == std::vector<Widget>{app.t.top});
    XtManageChild(box);
    gui::settle(app.t.top);
    // The main window and the dialog's shell.
    EXPECT_EQ(gui::shells_up(app.t.top).size(), 2u);

    // Only the form is made insensitive; the button inherits that from its ancestor, and activate
    // must refuse it without running on_ask.
    XtSetSensitive(app.form, False);
    EXPECT_FALSE(gui::activate(app.ask));
    EXPECT_EQ(app.questions, 0);
}

// The lists differ in length: types gets an entry for each event recorded, states only for
// presses, and keys only for key presses. One click and one key give 4, 2 and 1.
struct Input {
    std::vector<int> types;
    std::vector<unsigned> states;
    std::vector<KeySym> keys;
};

void record_input(Widget, XtPointer data, XtPointer call)
{
    auto *input = static_cast<Input *>(data);
    XEvent *event = static_cast<XmDrawingAreaCallbackStruct *>(call)->event;
    input->types.push_back(event->type);
    if (event->type == ButtonPress) {
        input->states.push_back(event->xbutton.state);
    } else if (event->type == KeyPress) {
        input->states.push_back(event->xkey.state);
        // Index 0 is the key without modifiers, so the Control held in the test does not alter the
        // symbol.
        input->keys.push_back(XLookupKeysym(&event->xkey, 0));
    }
}

TEST(GuiHarness, PointerAndKeysReachTheWidget)
{
    QuestionApp app;
    Input input;
    XtAddCallback(app.canvas, XmNinputCallback, record_input, &input);
    gui::click(app.canvas, 10, 10, ShiftMask);
    gui::press_key(app.canvas, XK_Down, ControlMask);
    EXPECT_EQ(input.types, (std::vector<int>{ButtonPress, ButtonRelease, KeyPress, KeyRelease}));
    EXPECT_EQ(input.states, (std::vector<unsigned>{ShiftMask, ControlMask}));
    EXPECT_EQ(input.keys, std::vector<KeySym>{XK_Down});
}

TEST(GuiHarness, PressesMotionAndReleasesCarryTheServersTime)
{
    QuestionApp app;
    std::vector<XEvent> seen;
    // Events are copied, because the pointer is good only during the handler. ButtonMotionMask
    // reports motion only while a button is down, so the move must come between press and release.
    XtAddEventHandler(
        app.canvas, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask, False,
        [](Widget, XtPointer data, XEvent *event, Boolean *) { static_cast<std::vector<XEvent> *>(data)->push_back(*event); },
        &seen);
    gui::press(app.canvas, 5, 6);
    gui::move(app.canvas, 20, 30, Button1Mask);
    gui::release(app.canvas, 20, 30);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].type, MotionNotify);
    EXPECT_EQ(seen[1].xmotion.x, 20);
    EXPECT_EQ(seen[1].xmotion.state, static_cast<unsigned>(Button1Mask));
    // X reports the state from just before the event, so the release still shows button 1 as held.
    EXPECT_EQ(seen[2].xbutton.state, static_cast<unsigned>(Button1Mask));
    // A time the server accepts: owning a selection at the release's time succeeds.
    Atom selection = XInternAtom(app.t.dpy, "TAVRE_HARNESS_TEST", False);
    // The server ignores a request whose time is later than its own clock or earlier than the
    // selection's last change, so an invented time would leave the window without ownership.
    XSetSelectionOwner(app.t.dpy, selection, XtWindow(app.canvas), seen[2].xbutton.time);
    EXPECT_EQ(XGetSelectionOwner(app.t.dpy, selection), XtWindow(app.canvas));
    EXPECT_LE(seen[0].xbutton.time, seen[2].xbutton.time);
}

void count_close(Widget, XtPointer data, XtPointer)
{
    ++*static_cast<int *>(data);
}

TEST(GuiHarness, WindowManagerCloseReachesTheProtocolCallback)
{
    QuestionApp app;
    int closed = 0;
    Atom delete_window = XmInternAtom(app.t.dpy, const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(app.t.top, delete_window, count_close, &closed);
    // The button is passed and not the shell, so close_window has to find the window above it for
    // the callback on t.top to run.
    gui::close_window(app.ask);
    EXPECT_EQ(closed, 1);
}

// Returning False keeps the procedure registered; with True it would run once and the count could
// not reach 3.
Boolean count_work(XtPointer data)
{
    ++*static_cast<int *>(data);
    return False;
}

TEST(GuiHarness, PumpRunsWorkProceduresAndGivesUpAtItsTimeout)
{
    QuestionApp app;
    int calls = 0;
    XtWorkProcId id = XtAppAddWorkProc(app.t.app, count_work, &calls);
    EXPECT_TRUE(gui::pump_until(app.t.top, [&] { return calls >= 3; }));
    // Removed first, so that the time-out below is tried without this work pending.
    XtRemoveWorkProc(id);
    EXPECT_FALSE(gui::pump_until(app.t.top, [] { return false; }, 50));
}

TEST(GuiHarness, CapturesAndSavesWhatIsOnTheScreen)
{
    QuestionApp app;
    Display *dpy = app.t.dpy;
    XColor red{}, exact{};
    ASSERT_TRUE(XAllocNamedColor(dpy, DefaultColormapOfScreen(XtScreen(app.canvas)), "red", &red, &exact));
    GC gc = XCreateGC(dpy, XtWindow(app.canvas), 0, nullptr);
    XSetForeground(dpy, gc, red.pixel);
    // Covers x 5 to 24 and y 6 to 15, which is 20 by 10 or 200 pixels. Hence the count below, with
    // (5, 6) as the first red pixel and (4, 6) just outside.
    XFillRectangle(dpy, XtWindow(app.canvas), gc, 5, 6, 20, 10);
    XFreeGC(dpy, gc);

    gui::Image image = gui::capture(app.canvas);
    ASSERT_EQ(image.width, 120);
    // The pixel value depends on the display's visual, so it is turned into red, green and blue
    // before it is compared.
    EXPECT_EQ(gui::rgb_of(app.canvas, red.pixel), 0xff0000u);
    EXPECT_EQ(image.count(0xff0000), 200);
    EXPECT_EQ(image.at(5, 6), 0xff0000u);
    EXPECT_NE(image.at(4, 6), 0xff0000u);

    std::string path = gui::save_screenshot(app.t.top, "window");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // The file name is made of the running test's full name and the label passed in.
    EXPECT_NE(path.find("GuiHarness.CapturesAndSavesWhatIsOnTheScreen-window.png"), std::string::npos);
}

}  // namespace
