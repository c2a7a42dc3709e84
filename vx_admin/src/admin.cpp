// admin.cpp - main of vx_admin and its main window.
//
// Owns the window (menus, toolbar with tool tips, transcript, status fields), the
// window's message sink (transcript, warning and question dialogs, status fields, the
// library dialog), the background reading of the library, the one-flow-at-a-time state,
// the interrupt poll, Save Transcript and the About box.  The library itself (choosing,
// checking, reading) is db's; the dialogs of the action flows, the model chooser and the
// documentation menu plug in through admin.h and are not built here.
//
// Exit never ends the process in the middle of a flow: while one runs, Exit (and the
// window manager's close) interrupts it and the quit waits for its end.

#include "admin.h"

#include "admin_icons.h"
#include "check_dlg.h"
#include "cmdline.h"
#include "db.h"
#include "docs.h"
#include "docs_mnu.h"
#include "hierlist.h"
#include "install_dlg.h"
#include "purge_dlg.h"
#include "messages.h"
#include "options_dlg.h"
#include "Xqhf.h"
#include "tarntoc.h"
#include "subs_open.h"
#include "tarntoc_platform.h"
#include "utilities.h"

#include <Xm/CascadeBG.h>
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <X11/xpm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the vx_admin window from a single Xt event loop. admin_main builds the window and handles
// events; a work procedure reads the library while the menus are off, and afterwards menu and
// toolbar callbacks start flows. A flow sets tarn_in_process and ends through tarn_end_flow, which
// gives back the lock, turns the menus on and carries out a waiting quit. Modal dialogs and the
// message sink handle events too, so callbacks can run in the middle of other work; the globals
// here tell them what is under way.
Widget toplevel = nullptr;
Display *dpy = nullptr;
Cursor busy_icon = 0;
// Null before the window is built and again after it is destroyed; the message sink tests these
// pointers to decide where a text goes.
Widget text_area = nullptr;
Widget status_a1 = nullptr, status_a2 = nullptr;
// The lasting text of the second status field. A tool tip overwrites the field but not this copy,
// from which hide_tool_tip restores it.
std::string count_label;
Widget menubar = nullptr, file_menu = nullptr, edit_menu = nullptr, view_menu = nullptr, action_menu = nullptr,
       docs_menu = nullptr, help_menu = nullptr;
// Indexed in menu bar order: File, Edit, View, Actions, Docs, Help.
Widget cascade_btns[6];

// Nonzero from the start of the first library reading, an Open Library or a flow until its end.
// Callbacks that would start other work return at once while it is set, and admin_quit puts off
// the exit.
int tarn_in_process = 0;
// Nonzero while a warning box is up; it also makes read_background step aside.
int tarn_warning_flag = 0;
int filter_show_model = 1;
// Set when Exit is chosen during a flow or reading. The reading loops stop on it, and
// tarn_end_flow or the end of read_background then quits.
int quit_when_idle = 0;
long background_calls = 0;
// In milliseconds, as XtAppAddTimeOut takes it: 1500 is a second and a half.
unsigned long tool_tip_delay = 1500;

// run_flow looks an entry up when the flow starts, and answers a null entry with a "not available"
// warning.
AdminFlows admin_flows{install_media_dialog, purge_dialog, check_dialog, check_regenerate_dialog};
// The model chooser's trees and redisplay function. The View menu tests each pointer before use,
// so the menu works while no chooser is open.
ChooserView chooser_view;
void (*tarn_help_viewer)(const char *document, const char *media_path) = doc_help;
void (*tarn_docs_menu_builder)() = doc_build_docs_menu;

namespace {

// Null until admin_build_window runs; check_event relies on that to do nothing when there is no
// window.
XtAppContext app_context = nullptr;

// Menu entries, separators not counted.
Widget file_items[4];    // Open Library, Save Transcript, User Options, Exit
Widget action_items[4];  // Install, Purge, Consistency Check/Report, Regenerate
Widget show_model_toggle = nullptr;

// The application's defaults; the help window's shell "Help" adds its own entries
// (XqhfHelpResources), which its labels, colours and fonts rely on.
const char *const kApplicationResources[] = {
    "Vx_Admin*foreground: black",
    "Vx_Admin*background: #b9b4a4",
    "Vx_Admin.title: vx_admin",
    "Vx_Admin.iconName: vx_admin",
    "Vx_Admin*available_frame.background: #adbdc6",
    "Vx_Admin*install_frame.background: #adbdc6",
    "Vx_Admin*XmText.background: #adbdc6",
    "Vx_Admin*XmTextField.background: #adbdc6",
    "Vx_Admin*XmList.background: #adbdc6",
    "Vx_Admin*selectColor: #d20000",
    "Vx_Admin*tool_tip*foreground: black",
    "Vx_Admin*tool_tip*background: antiquewhite",
    "Vx_Admin*about_list*fontList: 9x15",
};

// Both lists as the toolkit takes them, for the life of the process.
String *fallback_resources()
{
    // Built on the first call. Being static, the vector keeps the returned array valid after the
    // return; its entries point at the constants themselves.
    static std::vector<String> entries = [] {
        std::vector<String> list;
        for (const char *entry : kApplicationResources)
            list.push_back(const_cast<char *>(entry));
        for (const char *const *entry = XqhfHelpResources; *entry; ++entry)
            list.push_back(const_cast<char *>(*entry));
        // The toolkit finds the end of the list by this null.
        list.push_back(nullptr);
        return list;
    }();
    return entries.data();
}

}  // namespace

// --- Small helpers shared by the dialogs ---------------------------------------------

XmString tarn_xmstring(const std::string &text)
{
    // Newlines in the text become line breaks of the compound string. The caller owns the result
    // and releases it with XmStringFree.
    return XmStringCreateLtoR(const_cast<char *>(text.c_str()), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
}

// Gives an empty string for a null or unconvertible text, so callers need no check of their own.
// The toolkit's buffer is copied and freed here.
std::string tarn_from_xmstring(XmString text)
{
    char *plain = nullptr;
    if (!text || !XmStringGetLtoR(text, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &plain) || !plain)
        return std::string();
    std::string out = plain;
    XtFree(plain);
    return out;
}

void tarn_set_label(Widget label, const std::string &text)
{
    // The widget keeps its own copy of the label, so this one can be freed at once.
    XmString s = tarn_xmstring(text);
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// The window manager's close of a shell runs `proc`; the shell itself stays.
void tarn_on_close(Widget shell, XtCallbackProc proc, XtPointer data)
{
    // Without XmDO_NOTHING Motif would close the shell by itself, besides whatever proc does.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Atom close = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, close, proc, data);
}

// Handles what is pending now, without waiting.
void tarn_process_pending()
{
    // Any callback may run in here, Exit included. The reading loops therefore test quit_when_idle
    // again after each call.
    while (XtAppPending(app_context))
        XtAppProcessEvent(app_context, XtIMAll);
}

namespace {

// --- Small helpers ---------------------------------------------------------------------

Time event_time(XtPointer call)
{
    // Some callbacks come without an event, and then the last time stamp seen on the display
    // stands in. The time lies at the same place in key, button, motion and crossing events, so
    // reading it through xbutton serves them all.
    auto *reason = static_cast<XmAnyCallbackStruct *>(call);
    if (reason && reason->event)
        return reason->event->xbutton.time;
    return XtLastTimestampProcessed(dpy);
}

bool is_interrupt_key(XEvent *event)
{
    if (event->type != KeyPress || !(event->xkey.state & ControlMask))
        return false;
    // Index 0 is the key without modifiers, so Ctrl+Shift+C counts as an interrupt as well.
    KeySym key = XLookupKeysym(&event->xkey, 0);
    return key == XK_c || key == XK_C;
}

// Modal loop of a dialog: events until *answer is set.
int wait_for(int *answer)
{
    // A negative answer means "none yet", so the caller must set one before the dialog can be
    // answered. This is a nested event loop: timers, work procedures and other callbacks go on
    // running while the caller stands still here.
    while (*answer < 0)
        XtAppProcessEvent(app_context, XtIMAll);
    return *answer;
}

// --- Transcript ---------------------------------------------------------------------------

void append_transcript(const char *text)
{
    // The end is fetched twice because the insertion moves it: the first value says where to
    // insert, the second where to put the cursor and scroll to.
    XmTextPosition end = XmTextGetLastPosition(text_area);
    XmTextInsert(text_area, end, const_cast<char *>(text));
    end = XmTextGetLastPosition(text_area);
    XmTextSetInsertionPosition(text_area, end);
    XmTextShowPosition(text_area, end);
}

// check_interrupt: Ctrl+C in the transcript.
void check_interrupt(Widget, XtPointer, XEvent *event, Boolean *)
{
    // Just a flag: the running work notices it at its next poll.
    if (is_interrupt_key(event))
        interrupt_loop = 1;
}

void insert_header()
{
    // Goes in at position 0, so the product lines stand above messages that the reading has
    // already written.
    std::string header = "\n" + tarn_product_line(true) + "\n" + tarn_notice_line + "\nVersion: " + tarn_release +
                         "\n\n";
    XmTextInsert(text_area, 0, const_cast<char *>(header.c_str()));
}

// --- Background reading -------------------------------------------------------------------

enum class Stage { Check, Read, Finish };
// Where read_background goes on at its next call. Check leads to Read or straight to Finish, and
// Read repeats until read_kvl_home reports that it is done.
Stage background_stage = Stage::Check;
// 1 for the first call of read_kvl_home, which begins the reading; 0 for the calls that continue
// it.
int read_restart = 1;
// True while the reader is off the work queue because of a warning. It makes warning_done queue
// the reader again exactly once.
bool background_parked = false;

void start_background()
{
    // Xt calls a work procedure when no events are waiting and drops it when it returns True.
    XtAppAddWorkProc(app_context, read_background, nullptr);
}

// --- Warnings and questions ---------------------------------------------------------------

void warning_done(Widget w, XtPointer, XtPointer)
{
    // w is the message box after OK but the shell itself after the window manager's close, so the
    // walk up starts at w and stops at the first shell.
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    if (shell)
        XtDestroyWidget(shell);
    // Must be cleared before the reader is queued again, or the reader would find it set and park
    // once more.
    tarn_warning_flag = 0;
    // The reader stood aside while the warning was up; it goes on now.
    if (background_parked) {
        background_parked = false;
        start_background();
    }
}

void show_warning(const char *text)
{
    if (tarn_warning_flag) {
        // Only one warning is shown at a time; a later one still reaches the transcript,
        // so that no error vanishes unseen.
        append_transcript(text);
        // Closes the line if the text does not, so that the next message starts on a line of its
        // own.
        std::size_t length = std::strlen(text);
        if (length == 0 || text[length - 1] != '\n')
            append_transcript("\n");
        return;
    }
    // Set before the box appears, so a warning raised from now on goes to the transcript.
    tarn_warning_flag = 1;
    Widget box = tarn_message_box("warning", false, "Warning", text, nullptr, nullptr);
    // A warning has nothing to choose, so OK is the one button left.
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    XtAddCallback(box, XmNokCallback, warning_done, nullptr);
    // Closing the box counts as OK. Otherwise the flag would stay set, and the reader and
    // wait_message would wait on.
    tarn_on_close(XtParent(box), warning_done, nullptr);
    XtManageChild(box);
    XRaiseWindow(dpy, XtWindow(XtParent(box)));
}

void answer_yes(Widget, XtPointer data, XtPointer)
{
    *static_cast<int *>(data) = 1;
}

void answer_no(Widget, XtPointer data, XtPointer)
{
    *static_cast<int *>(data) = 0;
}

// Blocks the caller until Yes, No or a close, and returns 1 for Yes and 0 for the others. Events
// are still handled meanwhile.
int ask(const char *question, const char *title_text)
{
    Widget box = tarn_message_box("question", true, title_text, question, "Yes", "No");
    XtSetSensitive(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON), False);
    // The callbacks write through this local's address, which stays valid because the function
    // does not leave wait_for before one of them has run.
    int answer = -1;
    XtAddCallback(box, XmNokCallback, answer_yes, &answer);
    XtAddCallback(box, XmNcancelCallback, answer_no, &answer);
    tarn_on_close(XtParent(box), answer_no, &answer);
    XtManageChild(box);
    XRaiseWindow(dpy, XtWindow(XtParent(box)));
    wait_for(&answer);
    XtDestroyWidget(XtParent(box));
    return answer;
}

// --- The library dialog --------------------------------------------------------------------

const char *const library_text =
    "Use the Library Directory field below to\nspecify where you want to install the R41\nKelvane Library "
    "software.\n\nThe Library Directory defaults to the value\nof your KVL_HOME environment variable if it\nis "
    "already set. If you want to install the\nsoftware or otherwise work with a different\nKVL_HOME, enter the "
    "full path to the desired\nlocation.\n\nAfter installation, if the KVL_HOME environment\nvariable is not "
    "already set, set the variable\nto point to the location of the installed\nlibrary that you want to work "
    "with.\n\n";

// The dialog is built at its first use and then hidden rather than destroyed. A null library_shell
// is what makes run_library_dialog build it; the other widget pointers count only while this one
// is set.
Widget library_shell = nullptr;
Widget library_pane = nullptr;
Widget library_field = nullptr;
// -1 while the dialog is open and unanswered, 0 after Cancel, otherwise the result of the check.
int library_answer = -1;

// check_kvl_home_ok: every refusal closes the dialog as Cancel would.
void library_ok(Widget, XtPointer, XtPointer)
{
    // The text is allocated by the toolkit and freed below, after the check has used it.
    char *text = XmTextFieldGetString(library_field);
    library_answer = 0;
    library_answer = check_kvl_home_ok(text);
    XtFree(text);
}

void library_cancel(Widget, XtPointer, XtPointer)
{
    // db hears of the cancel before the answer ends the modal loop and lets the caller go on.
    check_kvl_home_cancel();
    library_answer = 0;
}

void build_library_dialog()
{
    library_shell = tarn_dialog_shell("library_dialog", "Set Library Directory", library_cancel, nullptr);
    library_pane = tarn_dialog_pane(library_shell, true);
    Widget list_area = XmCreateRowColumn(library_pane, const_cast<char *>("list_area"), nullptr, 0);
    // A null neighbour attaches the area to the top edge of the pane.
    tarn_attach_below(list_area, nullptr);
    Widget about = XmCreateLabel(list_area, const_cast<char *>("library_text"), nullptr, 0);
    tarn_set_label(about, library_text);
    XtVaSetValues(about, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    Widget prompt = XmCreateLabel(list_area, const_cast<char *>("enter_label"), nullptr, 0);
    tarn_set_label(prompt, "Enter Library Directory:");
    XtVaSetValues(prompt, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    library_field = XmCreateTextField(list_area, const_cast<char *>("kvl_home"), nullptr, 0);
    // Return in the field does the same as the OK button.
    XtAddCallback(library_field, XmNactivateCallback, library_ok, nullptr);
    XtManageChild(about);
    XtManageChild(prompt);
    XtManageChild(library_field);
    XtManageChild(list_area);

    // Comes after the text area because the button row is attached below it.
    tarn_action_buttons(library_pane, list_area, "OK", library_ok, library_cancel, "asetlib.pdf");
}

// get_kvl_home's dialog: shown on `initial`, all of it selected, until OK or Cancel.
int run_library_dialog(const std::string &initial)
{
    bool first = !library_shell;
    if (first)
        build_library_dialog();
    XmTextFieldSetString(library_field, const_cast<char *>(initial.c_str()));
    // Reset before the dialog shows: the answer of an earlier use would end the wait at once.
    library_answer = -1;
    XtManageChild(library_pane);
    // The size is known once the pane is managed. The limits stay on the shell, so the first
    // showing is enough.
    if (first)
        tarn_fix_size(library_shell);  // its natural size, and no other
    XRaiseWindow(dpy, XtWindow(library_shell));
    XmTextFieldSetSelection(library_field, 0, XmTextFieldGetLastPosition(library_field),
                            XtLastTimestampProcessed(dpy));
    XmProcessTraversal(library_field, XmTRAVERSE_CURRENT);
    int answer = wait_for(&library_answer);
    XtUnmanageChild(library_pane);
    // The documentation menu depends on the library, so it is built anew after an accepted
    // directory; after Cancel it stays.
    if (answer && tarn_docs_menu_builder)
        tarn_docs_menu_builder();
    return answer;
}

// --- The window's message sink ----------------------------------------------------------------

class WindowSink : public TarnSink {
public:
    void message(int, const char *text) override
    {
        if (!text_area) {
            batch.message(0, text);
            return;
        }
        // Handles at most one waiting event per message. That keeps the window repainting and lets
        // Ctrl+C or Exit through during work that writes many messages.
        if (XtAppPending(app_context))
            XtAppProcessEvent(app_context, XtIMAll);
        append_transcript(text);
    }

    void warning(const char *text) override
    {
        if (!toplevel) {
            batch.warning(text);
            return;
        }
        show_warning(text);
    }

    void wait_message(const char *text) override
    {
        // If another warning is already up, this text goes to the transcript and the loop waits
        // for that other box. Without a window the text goes to the batch sink and the loop ends
        // at once. toplevel is tested in each round because the window may be destroyed meanwhile.
        warning(text);
        while (toplevel && tarn_warning_flag)
            XtAppProcessEvent(app_context, XtIMAll);
    }

    int ask_user(const char *question, const char *title) override
    {
        // Without a window the question goes to the batch sink, which supplies the answer.
        return toplevel ? ask(question, title) : batch.ask_user(question, title);
    }

    void set_status(const char *text) override
    {
        // Kept even when there is no field to show it in, as the text to restore after a tool tip.
        count_label = text;
        if (!status_a2)
            return;
        tarn_set_label(status_a2, text);
        // Long work may not return to the event loop for a while, so the new text is drawn now.
        XmUpdateDisplay(toplevel);
    }

    void show_library(const char *root) override
    {
        if (!status_a1)
            return;
        tarn_set_label(status_a1, std::string("Library: ") + root);
        XmUpdateDisplay(toplevel);
    }

    int library_dialog(const std::string &initial) override
    {
        // Without a window the answer is 0, as after Cancel.
        return toplevel ? run_library_dialog(initial) : 0;
    }

private:
    // Where the texts go before the window exists and after it was destroyed.
    BatchSink batch;
};

// Lives as long as the process, so the pointer handed to tarn_set_sink stays valid.
WindowSink window_sink;

// --- Tool tips -----------------------------------------------------------------------------

Widget tool_tip = nullptr;
// All toolbar buttons share this one popup; its label is changed for each tip.
Widget tool_tip_label = nullptr;
// 0 when no tip is waiting to appear.
XtIntervalId tool_tip_timer = 0;

void show_tool_tip(XtPointer, XtIntervalId *)
{
    // Xt has already dropped a timer that fired, so its number is forgotten and hide_tool_tip will
    // not try to remove it.
    tool_tip_timer = 0;
    // No grab: the popup must not take the pointer's events away from the toolbar button.
    XtPopup(tool_tip, XtGrabNone);
    XRaiseWindow(dpy, XtWindow(tool_tip));
}

void hide_tool_tip()
{
    // A tip still waiting is called off as well, or it would pop up after the pointer had left.
    if (tool_tip_timer) {
        XtRemoveTimeOut(tool_tip_timer);
        tool_tip_timer = 0;
    }
    if (tool_tip)
        XtPopdown(tool_tip);
    if (status_a2)
        tarn_set_label(status_a2, count_label);
}

void tool_tip_cb(Widget button, XtPointer data, XEvent *event, Boolean *)
{
    // Entering a button with no flow running goes on to show the tip. Moving inside the button
    // leaves things as they are, while leaving it or pressing a mouse button hides the tip. While
    // a flow runs, each of these events hides it.
    if (event->type != EnterNotify || tarn_in_process) {
        if (event->type != MotionNotify || tarn_in_process)
            hide_tool_tip();
        return;
    }
    const char *text = static_cast<const char *>(data);
    // Built at the first tip and reused. window_destroyed sets the pointer to null along with the
    // window.
    if (!tool_tip) {
        tool_tip = XtCreatePopupShell("tool_tip", overrideShellWidgetClass, toplevel, nullptr, 0);
        Widget frame = XmCreateFrame(tool_tip, const_cast<char *>("tool_tip_frame"), nullptr, 0);
        XtVaSetValues(frame, XmNshadowType, XmSHADOW_ETCHED_OUT, nullptr);
        tool_tip_label = XmCreateLabel(frame, const_cast<char *>("messageLabel"), nullptr, 0);
        XtManageChild(tool_tip_label);
        XtManageChild(frame);
    }
    tarn_set_label(tool_tip_label, text);
    // The status field shows the hint at once; the popup waits for the delay.
    tarn_set_label(status_a2, text);

    // Below and to the right of the button's middle, in screen coordinates.
    int x = 0, y = 0;
    // Each widget's position is relative to its parent, so the sum up to the shell, whose own
    // position is on the screen, gives screen coordinates.
    for (Widget w = button; w; w = XtParent(w)) {
        Position wx = 0, wy = 0;
        XtVaGetValues(w, XmNx, &wx, XmNy, &wy, nullptr);
        x += wx;
        y += wy;
    }
    Dimension width = 0, height = 0;
    XtVaGetValues(button, XmNwidth, &width, XmNheight, &height, nullptr);
    // For a button of 40 by 40 the tip starts 40 - 15 + 20 = 45 to the right of the button's left
    // edge and 20 - 15 + 20 = 25 below its top.
    x += width - 15 + 20;
    y += height / 2 - 15 + 20;
    XtVaSetValues(tool_tip, XmNx, x, XmNy, y, nullptr);

    // A timer left from another button is replaced, so no more than one is pending.
    if (tool_tip_timer)
        XtRemoveTimeOut(tool_tip_timer);
    tool_tip_timer = XtAppAddTimeOut(app_context, tool_tip_delay, show_tool_tip, nullptr);
}

// --- Flows ------------------------------------------------------------------------------------

struct FlowEntry {
    const char *what;
    // Points at a member of AdminFlows, not at a function, so the function is looked up in
    // admin_flows when the flow starts.
    void (*AdminFlows::*start)();
    LibraryAccess access;  // the flow's lock on the library, held until tarn_end_flow
};
// The order is fixed: action_cb indexes the table with the menu entry's number, pb_cb uses 0 to 2,
// and read_background starts entry 0 for an install from media.
const FlowEntry flow_table[] = {
    {"Install", &AdminFlows::install, LibraryAccess::Change},
    {"Purge", &AdminFlows::purge, LibraryAccess::Change},
    {"Consistency Check/Report", &AdminFlows::check, LibraryAccess::Read},
    {"Regenerate", &AdminFlows::regenerate, LibraryAccess::Change},
};

// Reads the library again when another administrator replaced its cache since it was
// read, so that a flow never merges its changes into an old copy.
void reread_changed_library()
{
    if (!db_library_changed())
        return;
    tarn_message(0, "The library was changed by another administrator: reading it again.\n");
    // A library without a table of contents has nothing to read: the copy in memory is emptied and
    // noted as current.
    if (!db_library_has_toc()) {
        db_free_toc(lib_toc);
        db_note_toc_current();
        return;
    }
    // Reads in steps: the first call begins, later ones continue. Events are handled between
    // steps, so the window stays alive and Exit can end the loop through quit_when_idle.
    int restart = 1;
    while (!quit_when_idle && !read_kvl_home(restart)) {
        restart = 0;
        tarn_process_pending();
    }
}

void run_flow(const FlowEntry &flow)
{
    // Set before anything that may handle events, such as a message, so that a click arriving
    // meanwhile cannot start a second flow.
    tarn_in_process = 1;
    enable_menus(0);
    if (void (*start)() = admin_flows.*flow.start) {
        // One writer per library: the flow holds the library's lock from here to its end.
        if (!library_lock(db_library_root(), flow.access)) {
            // The usual way out also when the lock was refused: it turns the menus back on and
            // honours an Exit chosen meanwhile.
            tarn_end_flow();
            return;
        }
        // Done under the lock and before the flow's first step, so the flow starts from the
        // library as it is now.
        reread_changed_library();
        // The flow may still be open in its dialog when this returns. Its own code has to call
        // tarn_end_flow, since nothing here does so after a start.
        start();
        return;
    }
    tarn_warningf("%s is not available in this version of vx_admin.", flow.what);
    tarn_end_flow();
}

// pb_cb: the toolbar.
void pb_cb(Widget, XtPointer data, XtPointer)
{
    // The client data is the button's name from toolbar_buttons, compared by content below.
    std::string name = static_cast<const char *>(data);
    if (tarn_no_library_selected) {
        tarn_warning("A library has not been opened. \nPlease open a new or existing library using the\n"
                     "\"Open Library\" function in the File pull down menu.");
        return;
    }
    if (tarn_in_process)
        return;
    if (name == "docs") {
        // Opening the documentation is treated as a short flow, so nothing else starts until the
        // viewer call returns.
        tarn_in_process = 1;
        enable_menus(0);
        tarn_help("vxqm.pdf");
        tarn_end_flow();
        return;
    }
    // "report" is the remaining name and gives entry 2, the consistency check. Regenerate, entry
    // 3, has no toolbar button.
    run_flow(flow_table[name == "install" ? 0 : name == "purge" ? 1 : 2]);
}

void action_cb(Widget, XtPointer data, XtPointer)
{
    if (tarn_in_process)
        return;
    // menu_item stored the number in the pointer itself; the range test keeps it inside
    // flow_table.
    auto index = reinterpret_cast<std::intptr_t>(data);
    if (index >= 0 && index < 4)
        run_flow(flow_table[index]);
}

// --- File menu --------------------------------------------------------------------------------

void open_library()
{
    if (tarn_in_process)
        return;
    // Cleared while the new library is being chosen, and put back if the choice fails, so that
    // enable_menus then treats the window as before.
    int remembered = tarn_no_library_selected;
    tarn_no_library_selected = 0;
    tarn_in_process = 1;
    enable_menus(0);
    if (db_check_kvl_home(0)) {
        tarn_no_library_selected = 0;
        // A new library has no contents to read, so the table in memory is emptied instead.
        if (tarn_new_library) {
            db_free_toc(lib_toc);
            db_note_toc_current();
        } else {
            // The same stepwise reading as in reread_changed_library, with events handled between
            // the steps.
            int restart = 1;
            while (!quit_when_idle && !read_kvl_home(restart)) {
                restart = 0;
                tarn_process_pending();
            }
        }
    } else {
        tarn_no_library_selected = remembered;
    }
    // Every path that set tarn_in_process ends here, refusals included; otherwise the menus would
    // stay off.
    tarn_end_flow();
}

// Both file dialogs are created at first use and hidden between uses.
Widget file_sb = nullptr;
Widget browse_sb = nullptr;
Widget browse_field = nullptr;  // where the Browse... dialog's OK puts the path
bool browse_directory_only = false;

// save_file_cb's work: the whole transcript, ending with a newline.
void save_transcript(std::string path)
{
    // The file name alone decides about the ending: "run" becomes "run.log", "run.txt" stays, and
    // "/tmp/a.b/run" becomes "/tmp/a.b/run.log" although a directory has a dot. An empty path, or
    // one ending in a slash, names no file and is refused.
    std::size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty()) {
        tarn_warningf("Can't write to file: %s", path.c_str());
        return;
    }
    if (last.find('.') == std::string::npos)
        path += ".log";
    std::FILE *file = subs_fopen_write(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!file) {
        tarn_warningf("Can't write to file: %s", path.c_str());
        return;
    }
    char *text = XmTextGetString(text_area);
    std::size_t length = std::strlen(text);
    bool whole = std::fwrite(text, 1, length, file) == length;
    // An empty transcript gives a file with a single newline. After a short write nothing more is
    // added.
    if (whole && (length == 0 || text[length - 1] != '\n'))
        whole = std::fputc('\n', file) != EOF;
    XtFree(text);
    // Buffered text may reach the disk only now, so a full disk can show up here first and must
    // count as a failure.
    if (std::fclose(file) != 0)
        whole = false;
    if (!whole)
        tarn_warning("Warning: did not write entire file!");
}

void save_file_cb(Widget w, XtPointer, XtPointer call)
{
    auto *reason = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    std::string path = tarn_from_xmstring(reason->value);
    // The path has been copied, so the dialog can go before the file is written and before any
    // warning appears.
    XtUnmanageChild(w);
    save_transcript(path);
}

void unmanage_cb(Widget w, XtPointer, XtPointer)
{
    XtUnmanageChild(w);
}

void save_transcript_dialog()
{
    if (!file_sb) {
        file_sb = XmCreateFileSelectionDialog(toplevel, const_cast<char *>("file_sb"), nullptr, 0);
        XtAddCallback(file_sb, XmNokCallback, save_file_cb, nullptr);
        XtAddCallback(file_sb, XmNcancelCallback, unmanage_cb, nullptr);
        XtAddCallback(file_sb, XmNhelpCallback, tarn_help_cb, const_cast<char *>("asvtrans.pdf"));
    }
    tarn_show_file_selection(file_sb, "Save Transcript", "*.log");
}

void file_cb(Widget, XtPointer data, XtPointer)
{
    // The numbers are those given to menu_item in build_menus; they match the indices of
    // file_items.
    switch (reinterpret_cast<std::intptr_t>(data)) {
    case 0: open_library(); break;
    case 1: save_transcript_dialog(); break;
    case 2: user_options_dialog(); break;
    case 3: admin_quit(); break;
    default: break;
    }
}

void close_main_window(Widget, XtPointer, XtPointer)
{
    admin_quit();
}

// After Exit no message may reach the destroyed transcript or status fields: they go
// to standard output, as before the window existed.
void window_destroyed(Widget, XtPointer, XtPointer)
{
    // Code that runs later tests these pointers: the sink switches to its batch output,
    // enable_menus returns at once, and the tool tip and dialogs are no longer touched.
    toplevel = nullptr;
    text_area = status_a1 = status_a2 = nullptr;
    for (Widget &item : file_items)
        item = nullptr;
    tool_tip = nullptr;
    library_shell = nullptr;
    file_sb = nullptr;
    browse_sb = nullptr;
    browse_field = nullptr;
}

// --- The dialogs' Browse... ---------------------------------------------------------------

void browse_field_gone(Widget w, XtPointer, XtPointer)
{
    // Browse... may have moved on to another field since; then the end of this one does not
    // matter.
    if (w != browse_field)
        return;
    browse_field = nullptr;
    // The file dialog goes too, since its OK would have no field to fill.
    if (browse_sb)
        XtUnmanageChild(browse_sb);
}

void browse_ok(Widget w, XtPointer, XtPointer call)
{
    auto *reason = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    std::string path = tarn_from_xmstring(reason ? reason->value : nullptr);
    XtUnmanageChild(w);
    // The field can disappear while the file dialog is up; the choice is then dropped.
    if (!browse_field)
        return;
    if (browse_directory_only) {
        struct stat info;
        // A directory is taken as it is; anything else is cut back to its parent.
        // "/data/lib/x.kvl" gives "/data/lib", and "/x" gives "/". A name without a slash stays
        // unchanged.
        bool directory = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        std::size_t slash = path.rfind('/');
        if (!directory && slash != std::string::npos)
            path = slash == 0 ? "/" : path.substr(0, slash);
    }
    XmTextFieldSetString(browse_field, const_cast<char *>(path.c_str()));
}

// --- Edit and View menus -------------------------------------------------------------------------

void edit_cb(Widget, XtPointer data, XtPointer call)
{
    // X settles who owns a selection by time stamps, so the time of the user's action is passed
    // on.
    Time time = event_time(call);
    if (reinterpret_cast<std::intptr_t>(data) == 0)
        XmTextCopy(text_area, time);
    else
        XmTextSetSelection(text_area, 0, XmTextGetLastPosition(text_area), time);
}

bool has_focus(const lviHierList *tree)
{
    // A tree that is missing or has no drawing area yet counts as not focused.
    return tree && tree->da && XmGetFocusWidget(tree->da) == tree->da;
}

// Null when neither tree has the focus; the expand and collapse entries then do nothing.
lviHierList *focused_tree()
{
    if (has_focus(chooser_view.available))
        return chooser_view.available;
    if (has_focus(chooser_view.selected))
        return chooser_view.selected;
    return nullptr;
}

void redisplay(int resort)
{
    if (chooser_view.redisplay)
        chooser_view.redisplay(resort);
}

void view_cb(Widget, XtPointer data, XtPointer)
{
    tarn_set_busy(1);
    auto index = reinterpret_cast<std::intptr_t>(data);
    if (index == 0 || index == 1) {
        int timing = index == 0;
        // Choosing the naming already in use changes nothing and saves the redisplay. After a real
        // change the lists are asked to sort again, since their entries now go by other names.
        if (tarn_use_timing_names != timing) {
            tarn_use_timing_names = timing;
            redisplay(1);
        }
    } else if (index == 2) {
        // The toggle has already changed when its callback runs, so this is the new state. The
        // order of the entries is not affected, hence no new sorting.
        filter_show_model = XmToggleButtonGadgetGetState(show_model_toggle) ? 1 : 0;
        redisplay(0);
    } else if (lviHierList *tree = focused_tree()) {
        // The selected node (the tree's current element takes precedence in the list).
        lviHierElement *node = lviHierGetSelected(tree) ? lviHierGetSelected(tree) : tree->current;
        // Entries 3 and 5 act on the one node, 4 and 6 on the whole focused tree.
        if (index == 3)
            lviHierExpandNode(node);
        else if (index == 4)
            lviHierExpandAll(tree);
        else if (index == 5)
            lviHierCollapseNode(node);
        else if (index == 6)
            lviHierCollapseAll(tree);
    }
    tarn_set_busy(0);
}

// view_check: the View entries before the menu maps (indices count separators).
void view_check(Widget menu, XtPointer, XtPointer)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // The available tree counts only while it shows model names; the selected tree counts under
    // either naming.
    bool focus_ok = (has_focus(chooser_view.available) && !tarn_use_timing_names) ||
                    has_focus(chooser_view.selected);
    // The children are 0 timing names, 1 model names, 2 separator, 3 Show Model Names, 4
    // separator, 5 to 8 expand and collapse. During an install the first three are on, the toggle
    // needs timing names and the rest need a focused tree. At other times just 4 and up are on.
    for (Cardinal i = 0; i < count; ++i) {
        bool sensitive;
        if (tarn_in_install)
            sensitive = i < 3 ? true : i == 3 ? tarn_use_timing_names != 0 : focus_ok;
        else
            sensitive = i >= 4;
        XtSetSensitive(children[i], sensitive);
    }
}

// --- About box ------------------------------------------------------------------------------------

// "%-32s %s" lines of the installed releases: product word and version of the newest
// version-data file of each family of the tool's platform.
std::vector<std::string> release_lines(const std::string &root)
{
    std::string platform = Tarntoc_own_platform();
    std::vector<std::string> lines;
    for (const std::string &path : get_file_list(root, "data", (platform + "*.kvd").c_str())) {
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is taken as the
        // name.
        std::string name = path.substr(path.rfind('/') + 1);
        std::string stem = name.substr(0, name.rfind('.'));
        std::string product, version = "?????";
        if (stem.size() >= platform.size() + 5) {
            product = stem.substr(platform.size(), stem.size() - platform.size() - 5);
            version = stem.substr(stem.size() - 5);
        } else if (stem.size() > platform.size()) {
            product = stem.substr(platform.size());
        }
        if (product.empty())
            product = "<TAVRE>";
        char line[128];
        // The product is padded to 32 columns so that the versions line up; a line too long for
        // the buffer is cut short.
        std::snprintf(line, sizeof line, "%-32s %s", product.c_str(), version.c_str());
        lines.push_back(line);
    }
    // The lines begin with the product, so this sorts by product and then by version.
    std::sort(lines.begin(), lines.end());
    return lines;
}

void about_ok(Widget, XtPointer shell, XtPointer)
{
    XtDestroyWidget(static_cast<Widget>(shell));
}

void help_cb(Widget, XtPointer, XtPointer)
{
    Widget shell = tarn_dialog_shell("About", "About", nullptr, nullptr);
    // Set here rather than in tarn_dialog_shell because the callback needs the shell itself as its
    // data, and that does not exist before the call above.
    tarn_on_close(shell, about_ok, shell);
    Widget pane = tarn_dialog_pane(shell, false);

    Widget product = XmCreateLabel(pane, const_cast<char *>("product"), nullptr, 0);
    tarn_attach_below(product, nullptr);
    tarn_set_label(product, tarn_product_line(true) + "\n" + tarn_notice_line + "\nVersion: " + tarn_release);
    XtManageChild(product);
    // The lowest widget so far. The button row goes below it: below the list if a library is
    // known, else below the product lines.
    Widget above = product;

    std::string root = db_library_root();
    if (!root.empty()) {
        Widget heading = XmCreateLabel(pane, const_cast<char *>("release_label"), nullptr, 0);
        tarn_attach_below(heading, product);
        tarn_set_label(heading, "Software Release:");
        XtManageChild(heading);

        std::vector<XmString> items;
        for (const std::string &line : release_lines(root))
            items.push_back(tarn_xmstring(line));
        Arg args[3];
        int n = 0;
        XtSetArg(args[n], XmNvisibleItemCount, 5); ++n;
        XtSetArg(args[n], XmNitems, items.data()); ++n;
        XtSetArg(args[n], XmNitemCount, static_cast<int>(items.size())); ++n;
        Widget list = XmCreateScrolledList(pane, const_cast<char *>("about_list"), args, n);
        // The list has made its own copies of the items.
        for (XmString item : items)
            XmStringFree(item);
        // A scrolled list sits inside a scrolled window, and it is that parent the form has to
        // place.
        tarn_attach_below(XtParent(list), heading);
        XtManageChild(list);
        above = XtParent(list);
    }

    Widget action = tarn_action_area(pane, above);
    tarn_push_button(action, "OK", about_ok, shell);
    // Managing the pane is what brings up the dialog, so it comes last, when the contents are
    // complete.
    XtManageChild(pane);
}

// --- Building the window --------------------------------------------------------------------------

Widget menu_item(Widget menu, const char *name, const char *label, char mnemonic, XtCallbackProc proc,
                 std::intptr_t index)
{
    XmString text = tarn_xmstring(label);
    Widget item = XtVaCreateManagedWidget(name, xmPushButtonGadgetClass, menu, XmNlabelString, text, XmNmnemonic,
                                          static_cast<KeySym>(mnemonic), nullptr);
    XmStringFree(text);
    // The entry's number travels in the client data pointer itself; nothing is allocated for it.
    XtAddCallback(item, XmNactivateCallback, proc, reinterpret_cast<XtPointer>(index));
    return item;
}

void separator(Widget menu, const char *name)
{
    XtVaCreateManagedWidget(name, xmSeparatorGadgetClass, menu, nullptr);
}

Widget pulldown(int index, const char *name, const char *label, char mnemonic)
{
    Widget menu = XmCreatePulldownMenu(menubar, const_cast<char *>(name), nullptr, 0);
    XmString text = tarn_xmstring(label);
    // The cascade button ties the pull-down to the menu bar. It is kept by index so that
    // build_menus can name the Help button.
    cascade_btns[index] = XtVaCreateManagedWidget(label, xmCascadeButtonGadgetClass, menubar, XmNsubMenuId, menu,
                                                  XmNlabelString, text, XmNmnemonic, static_cast<KeySym>(mnemonic),
                                                  nullptr);
    XmStringFree(text);
    return menu;
}

void build_menus(Widget main_w)
{
    menubar = XmCreateMenuBar(main_w, const_cast<char *>("menubar"), nullptr, 0);

    file_menu = pulldown(0, "file_menu", "File", 'F');
    // Each entry's place in file_items equals the number file_cb receives. The separator takes no
    // number, so Exit is 3.
    file_items[0] = menu_item(file_menu, "open_library", "Open Library...", 'O', file_cb, 0);
    file_items[1] = menu_item(file_menu, "save_transcript", "Save Transcript...", 'S', file_cb, 1);
    file_items[2] = menu_item(file_menu, "user_options", "User Options...", 'U', file_cb, 2);
    separator(file_menu, "separator");
    file_items[3] = menu_item(file_menu, "exit", "Exit", 'x', file_cb, 3);

    edit_menu = pulldown(1, "edit_menu", "Edit", 'E');
    menu_item(edit_menu, "copy", "Copy", 'C', edit_cb, 0);
    separator(edit_menu, "separator");
    menu_item(edit_menu, "select_all", "Select All", 'A', edit_cb, 1);

    view_menu = pulldown(2, "view_menu", "View", 'V');
    menu_item(view_menu, "timing_names", "Display by Timing-Version Name", 'T', view_cb, 0);
    menu_item(view_menu, "model_names", "Display by Model Name", 'M', view_cb, 1);
    separator(view_menu, "separator1");
    XmString text = tarn_xmstring("Show Model Names");
    // Starts out in the state of filter_show_model. The indicator is drawn even when off, so the
    // entry can be recognised as a toggle.
    show_model_toggle = XtVaCreateManagedWidget("show_model_names", xmToggleButtonGadgetClass, view_menu,
                                                XmNlabelString, text, XmNmnemonic, XK_S, XmNset, filter_show_model,
                                                XmNvisibleWhenOff, True, nullptr);
    XmStringFree(text);
    XtAddCallback(show_model_toggle, XmNvalueChangedCallback, view_cb, reinterpret_cast<XtPointer>(2));
    separator(view_menu, "separator2");
    std::vector<Widget> after = {
        menu_item(view_menu, "expand_model", "Expand Model", 'E', view_cb, 3),
        menu_item(view_menu, "expand_all", "Expand All", 'x', view_cb, 4),
        menu_item(view_menu, "collapse_model", "Collapse Model", 'C', view_cb, 5),
        menu_item(view_menu, "collapse_all", "Collapse All", 'o', view_cb, 6),
    };
    // Off until the menu is first opened; from then on view_check sets the entries at each
    // opening.
    for (Widget w : after)
        XtSetSensitive(w, False);
    XtAddCallback(view_menu, XmNmapCallback, view_check, nullptr);

    action_menu = pulldown(3, "action_menu", "Actions", 'A');
    action_items[0] = menu_item(action_menu, "install", "Install...", 'I', action_cb, 0);
    action_items[1] = menu_item(action_menu, "purge", "Purge...", 'P', action_cb, 1);
    action_items[2] = menu_item(action_menu, "check", "Consistency Check/Report...", 'C', action_cb, 2);
    action_items[3] = menu_item(action_menu, "regenerate", "Regenerate...", 'R', action_cb, 3);

    // The documentation menu replaces this empty pull-down with the library's.
    docs_menu = pulldown(4, "docs_menu", "Docs", 'D');

    help_menu = pulldown(5, "help_menu", "Help", 'H');
    menu_item(help_menu, "about", "About vx_admin ...", 'A', help_cb, 0);
    // Motif places this button at the far end of the menu bar.
    XtVaSetValues(menubar, XmNmenuHelpWidget, cascade_btns[5], nullptr);
    XtManageChild(menubar);
    if (tarn_docs_menu_builder)
        tarn_docs_menu_builder();
}

struct ToolbarButton {
    // Serves both as the widget's name and as the key that pb_cb compares.
    const char *name;
    const char *const *picture;
    const char *help;
    const char *tip;
};
const ToolbarButton toolbar_buttons[] = {
    {"install", install_xpm, "aselmed.pdf", "Installs models into library"},
    {"purge", purge_xpm, "aselplat.pdf", "Removes models from library"},
    {"report", report_xpm, "vxqm.pdf", "Calls report dialog"},
    {"docs", docs_xpm, "vxqm.pdf", "Calls on-line documentation"},
};

bool build_toolbar(Widget toolbar)
{
    Pixel background = 0;
    XtVaGetValues(toolbar, XmNbackground, &background, nullptr);
    for (const ToolbarButton &b : toolbar_buttons) {
        // Parts of the picture drawn in the symbolic colour "background" take the toolbar's own
        // colour and so blend in with it.
        XpmColorSymbol symbol{const_cast<char *>("background"), nullptr, background};
        XpmAttributes attributes{};
        attributes.valuemask = XpmColorSymbols;
        attributes.colorsymbols = &symbol;
        attributes.numsymbols = 1;
        Pixmap picture = 0, mask = 0;
        int status = XpmCreatePixmapFromData(dpy, RootWindowOfScreen(XtScreen(toolbar)),
                                             const_cast<char **>(b.picture), &picture, &mask, &attributes);
        // One missing picture is enough to give up: admin_build_window then returns null and the
        // program ends with status 1.
        if (status != XpmSuccess || !picture)
            return false;
        // The picture already carries the toolbar's colour, so the mask is not needed. The picture
        // itself must stay, because the button draws from it.
        if (mask)
            XFreePixmap(dpy, mask);
        Widget button = XtVaCreateManagedWidget(b.name, xmPushButtonWidgetClass, toolbar, XmNlabelType, XmPIXMAP,
                                                XmNlabelPixmap, picture, nullptr);
        XtAddCallback(button, XmNactivateCallback, pb_cb, const_cast<char *>(b.name));
        XtAddCallback(button, XmNhelpCallback, tarn_help_cb, const_cast<char *>(b.help));
        // These are the events tool_tip_cb tells apart; without motion in the mask its test for
        // movement would have no use.
        XtAddEventHandler(button, EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonPressMask, False,
                          tool_tip_cb, const_cast<char *>(b.tip));
    }
    return true;
}

Widget status_field(Widget area, const char *frame_name, const char *label_name, const char *text)
{
    Widget frame = XtVaCreateManagedWidget(frame_name, xmFrameWidgetClass, area, XmNshadowType, XmSHADOW_IN, nullptr);
    Widget label = XmCreateLabel(frame, const_cast<char *>(label_name), nullptr, 0);
    tarn_set_label(label, text);
    XtManageChild(label);
    // The label and not the frame is returned, because later texts are set on it.
    return label;
}

}  // namespace

// --- Public ----------------------------------------------------------------------------------------

Widget tarn_dialog_shell(const char *name, const char *title, XtCallbackProc close, XtPointer data)
{
    // A child of toplevel, so it is destroyed along with the main window. With a null close
    // procedure the window manager's close does nothing.
    Widget shell = XtVaCreatePopupShell(name, xmDialogShellWidgetClass, toplevel, XmNtitle, title,
                                        XmNdeleteResponse, XmDO_NOTHING, nullptr);
    if (close)
        tarn_on_close(shell, close, data);
    return shell;
}

Widget tarn_dialog_pane(Widget shell, bool modal)
{
    // Returned unmanaged: the caller fills it first, and managing it then brings up the dialog.
    // With XmNautoUnmanage off a button press does not hide the pane by itself, so the callbacks
    // decide when it closes.
    return XtVaCreateWidget("pane", xmFormWidgetClass, shell, XmNautoUnmanage, False, XmNhorizontalSpacing, 10,
                            XmNverticalSpacing, 10, XmNdialogStyle,
                            modal ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS, nullptr);
}

void tarn_attach_below(Widget w, Widget above)
{
    if (above)
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, nullptr);
    else
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(w, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
}

Widget tarn_action_area(Widget pane, Widget above)
{
    // Attached to the bottom of the form as well, which makes this the last row of a dialog.
    return XtVaCreateManagedWidget("action", xmRowColumnWidgetClass, pane, XmNorientation, XmHORIZONTAL,
                                   XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment,
                                   XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
}

Widget tarn_push_button(Widget parent, const char *name, XtCallbackProc proc, XtPointer data)
{
    // No label is set, so the widget's name is also the text on the button.
    Widget button = XmCreatePushButton(parent, const_cast<char *>(name), nullptr, 0);
    XtAddCallback(button, XmNactivateCallback, proc, data);
    XtManageChild(button);
    return button;
}

Widget tarn_action_buttons(Widget pane, Widget above, const char *ok_name, XtCallbackProc ok,
                           XtCallbackProc cancel, const char *help_document)
{
    Widget action = tarn_action_area(pane, above);
    // OK and Cancel get no client data, so their callbacks must find the dialog's state elsewhere.
    // The OK button is returned for the caller's use.
    Widget first = tarn_push_button(action, ok_name, ok, nullptr);
    tarn_push_button(action, "Cancel", cancel, nullptr);
    tarn_push_button(action, "Help", tarn_help_cb, const_cast<char *>(help_document));
    return first;
}

void tarn_show_dialog(Widget child)
{
    // Managed first: that pops up the shell, whose window can then be raised.
    XtManageChild(child);
    Widget shell = XtParent(child);
    XRaiseWindow(XtDisplay(shell), XtWindow(shell));
}

void tarn_fix_size(Widget shell)
{
    Dimension width = 0, height = 0;
    // The current size becomes both minimum and maximum. Call this after the contents are managed,
    // when the shell has its final size.
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, nullptr);
    XtVaSetValues(shell, XmNminWidth, width, XmNmaxWidth, width, XmNminHeight, height, XmNmaxHeight, height, nullptr);
}

void TarnPlatformDialog::destroy()
{
    if (!shell)
        return;
    // The members are cleared before the widgets go, because rows point at widgets of this shell
    // and a second call must find nothing left to do. The popdown hides the dialog at once, while
    // Xt may put off the destruction until the current callback has returned.
    Widget gone = shell;
    shell = nullptr;
    rows.clear();
    XtPopdown(gone);
    XtDestroyWidget(gone);
}

bool TarnPlatformDialog::any_selected() const
{
    // Bit 0 alone marks a chosen platform: 3 counts as chosen, 2 does not.
    return std::any_of(rows.begin(), rows.end(),
                       [](const PlatformChoice &row) { return (row.data->selected & 1) != 0; });
}

void tarn_browse(Widget field, const char *title, const char *pattern, const char *help, bool directory_only)
{
    if (!toplevel || !field)
        return;
    // All fields share one file dialog; browse_field remembers which of them asked.
    if (!browse_sb) {
        browse_sb = XmCreateFileSelectionDialog(toplevel, const_cast<char *>("browse_sb"), nullptr, 0);
        XtAddCallback(browse_sb, XmNokCallback, browse_ok, nullptr);
        XtAddCallback(browse_sb, XmNcancelCallback, unmanage_cb, nullptr);
    }
    // Just the current field carries the destroy callback. It is taken off the old field first,
    // and a field that asks twice in a row does not get it twice.
    if (browse_field != field) {
        if (browse_field)
            XtRemoveCallback(browse_field, XtNdestroyCallback, browse_field_gone, nullptr);
        XtAddCallback(field, XtNdestroyCallback, browse_field_gone, nullptr);
    }
    browse_field = field;
    browse_directory_only = directory_only;
    // The help document differs from call to call; without the removal, earlier documents would
    // open along with the new one.
    XtRemoveAllCallbacks(browse_sb, XmNhelpCallback);
    XtAddCallback(browse_sb, XmNhelpCallback, tarn_help_cb, const_cast<char *>(help));
    tarn_show_file_selection(browse_sb, title, pattern);
}

void tarn_show_file_selection(Widget box, const char *title, const char *pattern)
{
    XmString title_text = tarn_xmstring(title);
    XmString pattern_text = tarn_xmstring(pattern);
    // getcwd allocates the buffer here, and it is freed below. If it fails, "." is used. The list
    // is set to the current directory at each showing, not to where the last one ended.
    char *cwd = ::getcwd(nullptr, 0);
    XmString directory = tarn_xmstring(cwd ? cwd : ".");
    std::free(cwd);
    XtVaSetValues(box, XmNdialogTitle, title_text, XmNpattern, pattern_text, XmNdirectory, directory, nullptr);
    XmStringFree(title_text);
    XmStringFree(pattern_text);
    XmStringFree(directory);
    XtManageChild(box);
    XRaiseWindow(XtDisplay(box), XtWindow(XtParent(box)));
}

Widget tarn_message_box(const char *name, bool question, const std::string &title, const std::string &text,
                        const char *ok_label, const char *cancel_label)
{
    // The arguments take the string handles themselves, so the vector may grow while they are
    // collected. All the strings are freed once the box exists, since the box keeps copies.
    std::vector<XmString> strings = {tarn_xmstring(title), tarn_xmstring(text)};
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, strings[0]); ++n;
    XtSetArg(args[n], XmNmessageString, strings[1]); ++n;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); ++n;
    // A null label leaves the toolkit's own text on the button. At most five arguments are used.
    if (ok_label) {
        strings.push_back(tarn_xmstring(ok_label));
        XtSetArg(args[n], XmNokLabelString, strings.back()); ++n;
    }
    if (cancel_label) {
        strings.push_back(tarn_xmstring(cancel_label));
        XtSetArg(args[n], XmNcancelLabelString, strings.back()); ++n;
    }
    // The box is returned unmanaged, so the caller can add callbacks and hide buttons before it
    // shows.
    Widget box = question ? XmCreateQuestionDialog(toplevel, const_cast<char *>(name), args, n)
                          : XmCreateWarningDialog(toplevel, const_cast<char *>(name), args, n);
    for (XmString s : strings)
        XmStringFree(s);
    return box;
}

namespace {

// What a platform row's Browse... fills in.
struct BrowseTarget {
    // Allocated per row and owned by the row's Browse... button, whose destroy callback deletes
    // it. The title and help texts are borrowed and must live as long as the dialog.
    Widget field;
    const char *title;
    const char *help;
};

void browse_row(Widget, XtPointer data, XtPointer)
{
    auto *target = static_cast<BrowseTarget *>(data);
    tarn_browse(target->field, target->title, "*.kvl", target->help, false);
}

void browse_row_gone(Widget, XtPointer data, XtPointer)
{
    // Runs when the button is destroyed, after which browse_row can no longer be called with this
    // target.
    delete static_cast<BrowseTarget *>(data);
}

Widget left_label(Widget parent, const char *name, const char *text)
{
    Widget w = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    tarn_set_label(w, text);
    return w;
}

}  // namespace

Widget tarn_platform_choices(Widget pane, Widget above, tarntoc_toc *toc, const PlatformChoiceLayout &layout,
                             std::vector<PlatformChoice> &rows)
{
    // The old rows may point at widgets of an earlier dialog.
    rows.clear();
    Widget frame = XtVaCreateWidget("platform_frame", xmFrameWidgetClass, pane, nullptr);
    tarn_attach_below(frame, above);
    Widget column = XtVaCreateWidget("platforms", xmRowColumnWidgetClass, frame, XmNorientation, XmVERTICAL, nullptr);
    Widget heading = XtVaCreateManagedWidget("heading", xmFormWidgetClass, column, nullptr);
    XtVaSetValues(left_label(heading, "platforms_label", layout.heading), XmNleftAttachment, XmATTACH_FORM, nullptr);
    // The same 35 percent mark as in the rows below, so the heading stands over the path fields.
    XtVaSetValues(left_label(heading, "files_label", "Configuration File:"), XmNleftAttachment, XmATTACH_POSITION,
                  XmNleftPosition, 35, nullptr);

    std::string root = db_library_root();
    for (const auto &data : toc->platform_table) {
        Widget row = XtVaCreateManagedWidget("platform_row", xmFormWidgetClass, column, nullptr);
        Widget toggle = XtVaCreateManagedWidget(
            data->name.c_str(), xmToggleButtonWidgetClass, row, XmNset, (data->selected & 1) ? True : False,
            XmNalignment, XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
            XmATTACH_POSITION, XmNrightPosition, 35, nullptr);
        // The description is used if the layout asks for it and there is one, otherwise the name.
        tarn_set_label(toggle, layout.describe && !data->description.empty() ? data->description : data->name);
        // The callback receives the platform's own record, the one whose selected bit any_selected
        // reads. The table must therefore outlive the dialog.
        XtAddCallback(toggle, XmNvalueChangedCallback, layout.toggled, data.get());
        // Created before the field, because the field's right edge is attached to it.
        Widget browse = XtVaCreateManagedWidget("browse", xmPushButtonWidgetClass, row, XmNrightAttachment,
                                                XmATTACH_FORM, nullptr);
        tarn_set_label(browse, "Browse...");
        Widget field = XtVaCreateManagedWidget("plat_text", xmTextFieldWidgetClass, row, XmNcolumns, 40,
                                               XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 35,
                                               XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, browse, nullptr);
        // With root "/opt/lib" and platform "px" this is "/opt/lib/data/px.kvl". It is a
        // suggestion and is not checked for existence here.
        std::string path = root + "/data/" + data->name + ".kvl";
        XmTextFieldSetString(field, const_cast<char *>(path.c_str()));
        auto *target = new BrowseTarget{field, layout.browse_title, layout.browse_help};
        XtAddCallback(browse, XmNactivateCallback, browse_row, target);
        XtAddCallback(browse, XtNdestroyCallback, browse_row_gone, target);
        // The rows keep the order of the platform table.
        rows.push_back({data.get(), toggle, field});
    }
    // Managed once all rows exist, so the column is laid out a single time.
    XtManageChild(column);
    XtManageChild(frame);
    return frame;
}

std::vector<std::string> tarn_platform_paths(const std::vector<PlatformChoice> &rows)
{
    // One path per row in the same order, so paths[i] belongs to rows[i], whether or not the
    // platform is selected.
    std::vector<std::string> paths;
    for (const PlatformChoice &row : rows) {
        char *text = XmTextFieldGetString(row.field);
        paths.emplace_back(text ? text : "");
        XtFree(text);
    }
    return paths;
}

Boolean read_background(XtPointer)
{
    // Each call does one step and returns, so the window can handle events in between. False keeps
    // the procedure on the work queue, True takes it off.
    ++background_calls;
    if (tarn_warning_flag) {
        // Taken off the queue until the warning closes (warning_done puts it back), so
        // that the idle loop does not spin on it.
        background_parked = true;
        return True;
    }
    // Exit skips whatever is left to read and goes straight to the end, where the quit is carried
    // out.
    if (quit_when_idle)
        background_stage = Stage::Finish;
    switch (background_stage) {
    case Stage::Check:
        if (db_check_kvl_home(1))
            tarn_no_library_selected = 0;
        // Without a library, or with a new one, there is nothing to read.
        background_stage = !tarn_no_library_selected && !tarn_new_library ? Stage::Read : Stage::Finish;
        return False;
    case Stage::Read:
        if (read_kvl_home(read_restart)) {
            background_stage = Stage::Finish;
        }
        // From the second call on the reading continues instead of beginning again.
        read_restart = 0;
        return False;
    case Stage::Finish:
        break;
    }
    tarn_set_status("Ready");
    tarn_set_busy(0);
    insert_header();
    // Must come before admin_quit and run_flow: with the mark still set, the quit would only be
    // put off again.
    tarn_in_process = 0;
    if (quit_when_idle) {
        admin_quit();
    } else if (tarn_media_install && !tarn_no_library_selected) {
        // Started with media to install from: the install begins by itself. The menus stay off,
        // and the flow's end turns them on.
        run_flow(flow_table[0]);
    } else {
        enable_menus(1);
    }
    return True;
}

void enable_menus(int on)
{
    // No menus yet, or the window is gone.
    if (!file_items[0])
        return;
    // Without a library just Open Library is turned on; Save Transcript and User Options stay as
    // they are. Turning off covers all three in either case.
    if (tarn_no_library_selected && on) {
        XtSetSensitive(file_items[0], True);
    } else {
        for (int i = 0; i < 3; ++i)
            XtSetSensitive(file_items[i], on ? True : False);
    }
    // Exit stays available during a flow, because there it serves as the interrupt.
    XtSetSensitive(file_items[3], True);
    // The actions need a library, so without one they are left alone.
    if (!tarn_no_library_selected) {
        for (Widget item : action_items)
            XtSetSensitive(item, on ? True : False);
    }
}

void tarn_end_flow()
{
    // The lock goes first, so the library is free before anything else can start or the program
    // quits. tarn_in_process must be 0 before admin_quit, which would otherwise just ask for the
    // quit again.
    library_unlock();
    tarn_in_process = 0;
    tarn_set_status("Ready");
    enable_menus(1);
    if (quit_when_idle)
        admin_quit();
}

void tarn_set_busy(int on)
{
    // An unrealized shell has no window to carry the cursor.
    if (!toplevel || !XtIsRealized(toplevel))
        return;
    if (on)
        XDefineCursor(dpy, XtWindow(toplevel), busy_icon);
    else
        XUndefineCursor(dpy, XtWindow(toplevel));
    // Sent to the display now, since the work that follows may not return to the event loop soon.
    XFlush(dpy);
}

void admin_quit()
{
    // Asks the running work to stop and leaves the quit to its end. The window stays until then,
    // so the work can still write messages.
    if (tarn_in_process) {
        interrupt_loop = 1;
        quit_when_idle = 1;
        return;
    }
    quit_when_idle = 0;
    if (toplevel)
        XtDestroyWidget(toplevel);
    // Ends the loop in admin_main once the current event has been handled.
    XtAppSetExitFlag(app_context);
}

int check_event()
{
    if (!app_context)
        return 0;
    // For long work that wants to notice Ctrl+C without returning to the main loop. The loop goes
    // on while X events are waiting. The interrupt key itself is not dispatched, and events behind
    // it stay in the queue for later.
    while (XtAppPending(app_context) & XtIMXEvent) {
        XEvent event;
        XtAppNextEvent(app_context, &event);
        if (is_interrupt_key(&event)) {
            interrupt_loop = 1;
            return 1;
        }
        XtDispatchEvent(&event);
    }
    return 0;
}

extern "C" int install_event(void)
{
    // The same poll with C linkage, for callers that need an unmangled name.
    return check_event();
}

void tarn_help(const char *document)
{
    if (!document)
        return;
    // The viewer can be replaced or set to null; in the latter case the user is told which
    // document was wanted.
    if (tarn_help_viewer) {
        tarn_help_viewer(document, tarn_media_path.c_str());
        return;
    }
    tarn_warningf("The documentation viewer is not available in this version of vx_admin: %s", document);
}

void tarn_help_cb(Widget, XtPointer document, XtPointer)
{
    tarn_help(static_cast<const char *>(document));
}

XtAppContext admin_build_window(int &argc, char **argv)
{
    // Must come before the display is opened, where Xt uses the language procedure to set the
    // locale.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    XtToolkitInitialize();
    app_context = XtCreateApplicationContext();
    // Also before the display is opened, because the resource database is built at that point.
    XtAppSetFallbackResources(app_context, fallback_resources());
    // The display named by -display, else by DISPLAY; the toolkit takes the option out.
    std::string display_name = XDisplayName(nullptr);
    // Looked up before XtOpenDisplay, which removes the option from argv. The name is used just
    // for the error text; i + 1 < argc makes sure a value follows the option.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0)
            display_name = argv[i + 1];
    dpy = XtOpenDisplay(app_context, nullptr, nullptr, "Vx_Admin", nullptr, 0, &argc, argv);
    if (!dpy) {
        std::fprintf(stderr, "Error: Can't open display: %s\n", display_name.c_str());
        return nullptr;
    }
    toplevel = XtVaAppCreateShell(nullptr, "Vx_Admin", applicationShellWidgetClass, dpy, nullptr);
    busy_icon = XCreateFontCursor(dpy, XC_watch);

    Widget main_w =
        XtVaCreateWidget("main_w", xmMainWindowWidgetClass, toplevel, XmNwidth, 800, XmNheight, 600, nullptr);
    build_menus(main_w);

    Widget main_form = XmCreateForm(main_w, const_cast<char *>("main_form"), nullptr, 0);
    // The layout grows from the bottom: the status row, then the text form above it, with the
    // toolbar at its left and the transcript in the space that remains. A widget has to exist
    // before another can be attached to it.
    Widget status_area = XtVaCreateManagedWidget(
        "status_area", xmRowColumnWidgetClass, main_form, XmNorientation, XmHORIZONTAL, XmNleftAttachment,
        XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    status_a1 = status_field(status_area, "status_1_frame", "status_a1", "Library: <not set>");
    count_label = "Reading Configuration files...";
    status_a2 = status_field(status_area, "status_2_frame", "status_a2", count_label.c_str());

    Widget text_form = XtVaCreateManagedWidget("text_form", xmFormWidgetClass, main_form, XmNtopAttachment,
                                               XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                               XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                               XmNbottomWidget, status_area, nullptr);
    Widget toolbar = XtVaCreateManagedWidget("toolbar", xmRowColumnWidgetClass, text_form, XmNorientation,
                                             XmVERTICAL, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                             XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    if (!build_toolbar(toolbar)) {
        std::printf("Can't load pixmaps\n");
        std::fflush(stdout);
        return nullptr;
    }

    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    // The user can select and copy but not type; the program's own insertions are not affected.
    XtSetArg(args[n], XmNeditable, False); ++n;
    XtSetArg(args[n], XmNwordWrap, True); ++n;
    XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
    text_area = XmCreateScrolledText(text_form, const_cast<char *>("text_area"), args, n);
    // The scrolled window around the text is what the form places.
    XtVaSetValues(XtParent(text_area), XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, toolbar,
                  nullptr);
    XtAddEventHandler(text_area, KeyPressMask, False, check_interrupt, nullptr);
    XtManageChild(text_area);
    XtManageChild(main_form);
    XmMainWindowSetAreas(main_w, menubar, nullptr, nullptr, nullptr, main_form);
    XtManageChild(main_w);

    tarn_on_close(toplevel, close_main_window, nullptr);
    // Clears the widget pointers however the window comes to be destroyed.
    XtAddCallback(toplevel, XtNdestroyCallback, window_destroyed, nullptr);
    // Needed before tarn_set_busy, which does nothing on an unrealized window.
    XtRealizeWidget(toplevel);
    tarn_set_busy(1);
    XmProcessTraversal(text_area, XmTRAVERSE_CURRENT);

    db_initialize();
    // From here on messages go to the window, whose transcript and status fields now exist.
    tarn_set_sink(&window_sink);
    // The first reading counts as work in progress, so no flow can start and Exit waits until it
    // ends. The reader is only queued here; it runs when the event loop starts.
    tarn_in_process = 1;
    start_background();
    enable_menus(0);
    return app_context;
}

int admin_main(int argc, char **argv)
{
    try {
        CommandLineResult result = admin_startup(argc, argv);
        // The command line was dealt with completely, or refused, and its status is the program's.
        if (!result.start_window)
            return result.status;
        XtAppContext app = admin_build_window(argc, argv);
        if (!app)
            return 1;
        // Also runs the timers and, when no events wait, the background reading.
        while (!XtAppGetExitFlag(app))
            XtAppProcessEvent(app, XtIMAll);
        // Detaches window_sink now that the event loop has ended.
        tarn_set_sink(nullptr);
        return 0;
    } catch (const std::exception &error) {
        // An exception that comes out of the startup or a callback ends the program with a message
        // and status 1.
        std::fprintf(stderr, "vx_admin: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "vx_admin: unexpected failure\n");
    }
    return 1;
}
