// gui_harness.h - driving Motif widgets from inside a test program, under Xvfb.
//
// Every test program that links this gets an X server of its own: the first call that
// needs a display starts Xvfb with -displayfd (the server picks a free display number
// itself, so test programs run in parallel never meet) and points DISPLAY at it.  The
// server ends with the program, also when the program is killed.  Setting
// TAVRE_GUI_DISPLAY uses that display instead (to watch a test on a real screen).
//
// Tests find widgets by name (XtNameToWidget paths, popup children included), press
// buttons and set texts through the widgets' own callbacks and actions, send pointer
// and key events through the toolkit's dispatcher, pump events until a condition holds,
// answer modal dialogs that the code under test pops up, and read or save the pixels
// of a window.  Screenshots go to the build tree (TAVRE_GUI_ARTEFACT_DIR, or the
// directory of the same name in the environment), named after the running test.
#ifndef TAVRE_GUI_HARNESS_H
#define TAVRE_GUI_HARNESS_H

// gtest first: the X headers define macros (None, Bool, Status) that its templates use
// as names.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavre::gui {

// The display of this test program's X server, started on first use; DISPLAY names it.
const std::string &test_display();

// An application context, its display connection and a top-level shell of the given
// class, for tests that build widgets themselves.  The display is the test server.
struct TestApp {
    XtAppContext app = nullptr;
    Display *dpy = nullptr;
    Widget top = nullptr;
};
TestApp open_app(const char *app_class, String *fallback_resources = nullptr);

// --- Finding widgets ----------------------------------------------------------------

// XtNameToWidget from `root` ("*name", "a.b.c"); null when nothing matches.
Widget find(Widget root, const std::string &path);
// As find, but a missing widget fails the running test (and returns null).
Widget need(Widget root, const std::string &path);
// Whether a shell is popped up or, for a top-level shell, realized and mapped.
bool is_up(Widget shell);
// The shells below `root` (popup children included, `root` itself too) that are up, in
// tree order; override shells (menus, tool tips) are left out.
std::vector<Widget> shells_up(Widget root);

// --- Driving widgets ----------------------------------------------------------------

// Runs the activate callbacks of a push button, push-button gadget, cascade entry or
// text field, inside an event dispatch as a real press would (widgets destroyed by a
// callback go when it has returned), with a button-release event of the server's
// current time as the reason's event.  An insensitive widget (or one below an
// insensitive parent) is not pressed: false.
bool activate(Widget w);
// Sets a toggle button or gadget and runs its value-changed callbacks; false, and
// nothing done, when it is insensitive.
bool set_toggle(Widget w, bool on);
// Sets the text of an XmText or XmTextField.
void set_text(Widget w, const std::string &text);
// The text of an XmText, XmTextField, label (label string) or message box (message
// string); "" for anything else.
std::string text_of(Widget w);
// The title of the shell that holds `w`.
std::string shell_title(Widget w);

// Pointer and keys, built as the server would send them and dispatched through
// XtDispatchEvent (grabs of modal dialogs apply).  Times come from a clock of the
// harness that advances a second per event, so two calls never make a double click;
// `double_click` sends two presses a few milliseconds apart.
void click(Widget w, int x, int y, unsigned state = 0, unsigned button = 1);
void double_click(Widget w, int x, int y);
// Notches of the mouse wheel over `w`: per notch a press and a release of `button` (4
// up, 5 down, 6 left, 7 right), the notches a few milliseconds apart as a turning wheel
// sends them, so that two of them come within the double-click time.
void wheel(Widget w, int x, int y, unsigned button, int notches = 1);
// A button pressed or released, or the pointer moved with the buttons of `state` held,
// over `w` at the server's current time (a drag, step by step; what the events start,
// such as owning a selection, is accepted by the server).
void press(Widget w, int x, int y, unsigned button = 1, unsigned state = 0);
void release(Widget w, int x, int y, unsigned button = 1, unsigned state = 0);
void move(Widget w, int x, int y, unsigned state = 0);
// Moves the keyboard focus to `w` (Motif traversal) and sends a key press and release.
void press_key(Widget w, KeySym key, unsigned state = 0);
// The pointer entering or leaving `w`.
void cross(Widget w, bool enter);
// The window manager's close (WM_DELETE_WINDOW) of the shell that holds `w`.
void close_window(Widget w);

// --- Running the event loop ---------------------------------------------------------

// Processes events, timers and work procedures of `w`'s application until `condition`
// holds (true) or `timeout_ms` has passed (false).  The condition is checked before
// each event.  Without a time-out the harness's safety net applies (kSafetyNetMs, four
// times that under the sanitizers): far longer than any condition needs on an idle
// machine, so that only a condition that never comes fails, however loaded the machine.
constexpr int kSafetyNetMs = 60000;
bool pump_until(Widget w, const std::function<bool()> &condition, int timeout_ms = -1);
// Processes everything for `ms` milliseconds (to watch that something does not happen;
// to wait for the server, use settle).
void pump_for(Widget w, int ms);
// Waits for the server to handle every request and processes what came back (exposures,
// map notifications) until nothing is pending.
void settle(Widget w);

// --- Dialogs ------------------------------------------------------------------------

// What an answered dialog showed.
struct SeenDialog {
    std::string shell_name;
    std::string title;
    std::string message;   // the message box's message string, when it has one
    std::string button;    // the button pressed
};

// Answers dialogs that pop up below `root` while it lives: each pop-up of a shell (a
// shell that was not up when the responder was made, or that popped up again since the
// responder last answered it; the responder looks every few milliseconds while the
// application processes events, also inside the local loop of a modal dialog) takes
// the next queued answer: the named button, found by
// XtNameToWidget below the shell ("OK", "Cancel", "Help" in every message box; Yes
// and No of a question are its OK and Cancel), is activated.  A shell that comes up
// with no answer queued is recorded and left alone.
class DialogResponder {
public:
    explicit DialogResponder(Widget root);
    ~DialogResponder();
    DialogResponder(const DialogResponder &) = delete;
    DialogResponder &operator=(const DialogResponder &) = delete;

    // Queues an answer.  With `before`, the callback runs on the dialog first (to fill
    // a text field, say) and the button is pressed after it; with an empty button name
    // the callback alone answers (a window manager's close, say).
    DialogResponder &answer(const std::string &button, std::function<void(Widget shell)> before = {});
    // Every dialog that came up so far (answered or not), oldest first.
    const std::vector<SeenDialog> &seen() const { return seen_; }
    // Answers still queued.
    std::size_t pending() const { return answers_.size(); }

private:
    struct Answer {
        std::string button;
        std::function<void(Widget)> before;
    };
    static void tick(XtPointer self, XtIntervalId *id);
    static void root_destroyed(Widget, XtPointer self, XtPointer);
    void look();

    Widget root_;
    XtAppContext app_;
    XtIntervalId timer_ = 0;
    std::map<Widget, long> handled_;  // shell -> pop-up answered (see popup_generation)
    std::deque<Answer> answers_;
    std::vector<SeenDialog> seen_;
};

// --- Pixels -------------------------------------------------------------------------

// The pixels of a window as 0xRRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Number of pixels of the given colour within [x, x + w) x [y, y + h).
    int count(std::uint32_t rgb, int x = 0, int y = 0, int w = -1, int h = -1) const;
};
// The window of `w` as the screen shows it (child windows included), after settling.
Image capture(Widget w);
// The colour of a pixel value of `w`'s colour map as 0xRRGGBB.
std::uint32_t rgb_of(Widget w, Pixel pixel);
// Captures `w` and writes it as PNG into the artefact directory under
// "<suite>.<test>-<name>.png"; returns the path ("" when it could not be written).
std::string save_screenshot(Widget w, const std::string &name);
// Writes an image as PNG; true on success.
bool write_png(const Image &image, const std::string &path);

}  // namespace tavre::gui

#endif
