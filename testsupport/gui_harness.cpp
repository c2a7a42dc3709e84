// gui_harness.cpp - the X server of a test program and the widget driving of GUI tests.
//
// Owns the Xvfb child of the process (started once, ended at exit or, through the
// parent-death signal, when the test program dies), the event clock of synthesized
// events and the repeating timers that keep event loops and dialog responders awake.
// It never draws and never touches a widget that the test did not name.

#include "gui_harness.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <Xm/Xm.h>
#include <Xm/MessageB.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavre::gui {

namespace {

using Clock = std::chrono::steady_clock;

// --- The X server -------------------------------------------------------------------

class XServer {
public:
    // A display named in TAVRE_GUI_DISPLAY is used as it is; pid_ then stays -1 and the destructor
    // has no server to end. An empty value counts as unset.
    XServer()
    {
        if (const char *given = std::getenv("TAVRE_GUI_DISPLAY"); given && *given) {
            display_ = given;
        } else {
            start();
        }
        // Child programs and code that opens the default display reach the same server through
        // this variable.
        setenv("DISPLAY", display_.c_str(), 1);
    }

    ~XServer()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the child, so the server is gone before the test program ends. Only an
        // interrupted wait is repeated.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    const std::string &display() const { return display_; }

private:
    void start()
    {
        int fds[2];
        // Close-on-exec keeps both ends of the pipe out of executed programs; the child lifts it
        // again for the write end alone, which Xvfb has to inherit.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            fail("pipe", "");
            return;
        }
        // Xvfb's own complaints land here and are shown when it does not come up.
        std::FILE *log = std::tmpfile();
        pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            fail("fork", "");
            return;
        }
        if (pid_ == 0) {
            // The server must not outlive a test program killed by a time-out.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died between fork and prctl, and then the death signal would
            // never come. A changed parent pid, compared with the one taken before the fork, shows
            // that case.
            if (getppid() != parent)
                _exit(1);
            fcntl(fds[1], F_SETFD, 0);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            if (log)
                dup2(fileno(log), 2);
            std::string fd = std::to_string(fds[1]);
            // With -displayfd the server picks a free display number itself and writes it to the
            // pipe, so test programs running side by side do not collide. With -noreset it keeps
            // its state when the last client disconnects, as happens between two applications of
            // one test program.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            // Reached only when Xvfb cannot be executed. _exit skips the exit handlers and stdio
            // buffers copied from the parent, and the closing pipe tells the parent at once.
            _exit(127);
        }
        // The parent must give up its own write end: otherwise a server that dies early would
        // never cause an end of file, and the loop below would run to the deadline.
        close(fds[1]);
        std::string number;
        // Xvfb writes its display number as soon as it listens (well under a second when
        // idle); the deadline is a safety net for a server that never comes up.
        auto deadline = Clock::now() + std::chrono::milliseconds(kSafetyNetMs);
        while (Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            // At least 1 ms, because a negative timeout would make poll wait for ever once the
            // deadline has just passed. A time-out or an interrupted poll goes back to the
            // deadline check.
            if (poll(&p, 1, std::max(left, 1)) <= 0)
                continue;
            char c;
            ssize_t n = read(fds[0], &c, 1);
            // The number ends with a newline, so the bytes 9, 9, newline give display :99. End of
            // file before any digit leaves number empty, which is reported as a failed start.
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            std::string text;
            if (log) {
                // The child wrote through a duplicate of this descriptor, so the shared file
                // position stands at the end of its output and has to be set back before reading.
                std::rewind(log);
                char buffer[512];
                std::size_t got;
                while ((got = std::fread(buffer, 1, sizeof buffer, log)) > 0)
                    text.append(buffer, got);
            }
            fail("Xvfb did not report a display", text);
        } else {
            display_ = ":" + number;
        }
        if (log)
            std::fclose(log);
    }

    // Ends the whole test program, not just one test, so the code after a call to it in start() is
    // never reached. A server that is still running then gets its parent-death signal.
    void fail(const char *what, const std::string &detail)
    {
        std::fprintf(stderr, "gui harness: %s %s\n%s\n", what, std::strerror(errno), detail.c_str());
        std::fflush(stderr);
        std::abort();
    }

    pid_t pid_ = -1;
    std::string display_;
};

// --- Synthesized events -------------------------------------------------------------

// Times of synthesized events: a second apart, so that no two presses make a double
// click unless a caller asks for one.
Time next_time(Display *dpy, Time step = 1000)
{
    // One clock serves all displays of the process. It starts at the last time Xt has processed,
    // or at 100000 if that is lower, so the first event of a fresh program with the default step
    // is stamped 101000.
    static Time clock = 0;
    if (clock == 0)
        clock = std::max<Time>(XtLastTimestampProcessed(dpy), 100000);
    clock += step;
    return clock;
}

// For a gadget this is the window of its nearest ancestor that has one, so coordinates of events
// sent to a gadget count from that ancestor's corner, not from the gadget's.
Window window_of(Widget w)
{
    return XtWindowOfObject(w);
}

// Root coordinates are simply the window coordinates again, without the window's place on the
// screen.
XEvent button_event(Widget w, int type, int x, int y, unsigned state, unsigned button, Time time)
{
    Display *dpy = XtDisplayOfObject(w);
    XEvent event{};
    XButtonEvent &b = event.xbutton;
    b.type = type;
    b.display = dpy;
    b.window = window_of(w);
    b.root = RootWindowOfScreen(XtScreenOfObject(w));
    b.time = time;
    b.x = x;
    b.y = y;
    b.x_root = x;
    b.y_root = y;
    b.state = state;
    b.button = button;
    b.same_screen = True;
    return event;
}

// The bit that a held button sets in an event's state. X reports the state as it was just before
// the event, so a release carries its own button's bit and a press does not.
unsigned button_mask(unsigned button)
{
    switch (button) {
    case 1: return Button1Mask;
    case 2: return Button2Mask;
    case 3: return Button3Mask;
    case 4: return Button4Mask;
    case 5: return Button5Mask;
    default: return 0;
    }
}

// Both events go straight to XtDispatchEvent and not through the event queue, so the widget's
// actions and callbacks have run when this returns. For button 1 with state 0 the press has state
// 0 and the release Button1Mask, 1 ms later.
void send_click(Widget w, int x, int y, unsigned state, unsigned button, Time time)
{
    XEvent press = button_event(w, ButtonPress, x, y, state, button, time);
    XtDispatchEvent(&press);
    XEvent release = button_event(w, ButtonRelease, x, y, state | button_mask(button), button, time + 1);
    XtDispatchEvent(&release);
}

// Returns w itself when it is a shell, and null when w is null or no shell lies above it.
Widget shell_of(Widget w)
{
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

// Joins the text components of a compound string and turns each separator into a newline; fonts,
// directions and other components are dropped. A null string gives an empty one.
std::string from_xmstring(XmString text)
{
    std::string out;
    if (!text)
        return out;
    XmStringContext context;
    if (!XmStringInitContext(&context, text))
        return out;
    for (;;) {
        unsigned int length = 0;
        XtPointer value = nullptr;
        XmStringComponentType type = XmStringGetNextTriple(context, &length, &value);
        if (type == XmSTRING_COMPONENT_END)
            break;
        if (type == XmSTRING_COMPONENT_TEXT || type == XmSTRING_COMPONENT_LOCALE_TEXT)
            out.append(static_cast<const char *>(value), length);
        else if (type == XmSTRING_COMPONENT_SEPARATOR)
            out += '\n';
        // Every triple hands over a fresh copy of its value, whatever its type, so it is freed for
        // the ignored components too.
        XtFree(static_cast<char *>(value));
    }
    XmStringFreeContext(context);
    return out;
}

// Motif returns a copy of a compound string resource, which belongs to the caller and is freed
// here once converted.
std::string xmstring_resource(Widget w, const char *resource)
{
    XmString text = nullptr;
    XtVaGetValues(w, resource, &text, nullptr);
    std::string out = from_xmstring(text);
    XmStringFree(text);
    return out;
}

// A pop-up shell has a parent and records its state in popped_up. A top-level shell has no parent
// and is mapped by being realized, without that flag, so the server is asked for its map state
// instead.
bool shell_is_up(Widget shell)
{
    if (!XtIsRealized(shell))
        return false;
    if (XtParent(shell))
        return reinterpret_cast<ShellWidget>(shell)->shell.popped_up;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &attributes))
        return false;
    return attributes.map_state != IsUnmapped;
}

// Lists a shell before the shells below it. Pop-up shells hang in a separate list, not among the
// children, so both lists are walked. Shells that are down, and override shells such as menus, are
// left out themselves but still searched. Gadgets have no core part and therefore no pop-up list
// to read.
void collect_shells(Widget w, std::vector<Widget> &out)
{
    if (XtIsShell(w) && !XtIsOverrideShell(w) && shell_is_up(w))
        out.push_back(w);
    if (XtIsComposite(w)) {
        auto composite = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i)
            collect_shells(composite->composite.children[i], out);
    }
    if (XtIsWidget(w)) {
        for (Cardinal i = 0; i < w->core.num_popups; ++i)
            collect_shells(w->core.popup_list[i], out);
    }
}

// Runs `work` inside XtDispatchEvent, as a callback of a real event runs: the toolkit
// then defers the destruction of widgets until the dispatch ends, so that a callback
// may destroy its own dialog while the callback list is still being walked.  The event
// is a client message to a shell of the harness that is realized but never mapped.
void carry(Widget, XtPointer, XEvent *event, Boolean *)
{
    // The handler is registered for all events without a mask, so other kinds must be sorted out
    // before data is read as a pointer.
    if (event->type == ClientMessage && event->xclient.format == 32)
        (*reinterpret_cast<const std::function<void()> *>(event->xclient.data.l[1]))();
}

// Does nothing when called; registering it makes Xt select property changes on the carrier's
// window, without which server_time would wait for ever.
void ignore(Widget, XtPointer, XEvent *, Boolean *) {}

// The harness's own shell on a display: realized, never mapped, never destroyed.
Widget carrier_of(Display *dpy)
{
    static std::vector<std::pair<Display *, Widget>> carriers;
    auto found = std::find_if(carriers.begin(), carriers.end(), [&](const auto &c) { return c.first == dpy; });
    if (found != carriers.end())
        return found->second;
    Widget carrier = XtVaAppCreateShell("tavre_gui_harness", "TavreGuiHarness", applicationShellWidgetClass, dpy,
                                        XtNmappedWhenManaged, False, XtNwidth, 1, XtNheight, 1, nullptr);
    XtRealizeWidget(carrier);
    // Client messages belong to no event mask, so the handler asks for the nonmaskable events with
    // True.
    XtAddEventHandler(carrier, NoEventMask, True, carry, nullptr);
    XtAddEventHandler(carrier, PropertyChangeMask, False, ignore, nullptr);
    carriers.emplace_back(dpy, carrier);
    return carrier;
}

// The server's time now, from the time stamp of a property change on the carrier:
// callbacks that own a selection or the clipboard need a time the server accepts.
Time server_time(Display *dpy)
{
    Window window = XtWindow(carrier_of(dpy));
    Atom atom = XInternAtom(dpy, "TAVRE_GUI_HARNESS_TIME", False);
    unsigned char none = 0;
    // Replacing the property with zero bytes still causes a PropertyNotify. XWindowEvent blocks
    // until that event arrives and leaves the events of other windows in the queue.
    XChangeProperty(dpy, window, atom, XA_STRING, 8, PropModeReplace, &none, 0);
    XEvent event;
    XWindowEvent(dpy, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// Runs work to its end before returning, which is why the event may carry the address of the
// caller's function object: it never travels through the server. A callback that runs a local
// event loop keeps this call waiting until that loop ends.
void in_dispatch(Widget any, const std::function<void()> &work)
{
    Display *dpy = XtDisplayOfObject(any);
    Widget carrier = carrier_of(dpy);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = dpy;
    event.xclient.window = XtWindow(carrier);
    event.xclient.message_type = XInternAtom(dpy, "TAVRE_GUI_HARNESS", False);
    event.xclient.format = 32;
    event.xclient.data.l[1] = reinterpret_cast<long>(&work);
    XtDispatchEvent(&event);
}

// A repeating timer that keeps XtAppProcessEvent returning while a pump waits.
struct Ticker {
    XtAppContext app;
    XtIntervalId id = 0;
    // An Xt timer fires only once, so each call arms the next. The new id is kept so that the
    // destructor removes the timer that is pending. The timers hold the object's address, so a
    // Ticker must not be copied or moved while it lives.
    static void fire(XtPointer data, XtIntervalId *)
    {
        auto *self = static_cast<Ticker *>(data);
        self->id = XtAppAddTimeOut(self->app, 10, fire, self);
    }
    explicit Ticker(XtAppContext a) : app(a) { id = XtAppAddTimeOut(app, 10, fire, this); }
    ~Ticker() { XtRemoveTimeOut(id); }
};

// The environment goes before the directory compiled in, and the last resort is relative to the
// working directory. An empty variable counts as unset.
std::string artefact_dir()
{
    if (const char *dir = std::getenv("TAVRE_GUI_ARTEFACT_DIR"); dir && *dir)
        return dir;
#ifdef TAVRE_GUI_ARTEFACT_DIR
    return TAVRE_GUI_ARTEFACT_DIR;
#else
    return "gui-artefacts";
#endif
}

}  // namespace

// The server starts at the first call and ends with the static objects of the process; later calls
// return the same display.
const std::string &test_display()
{
    static XServer server;
    return server.display();
}

// Each call makes its own application context and its own connection to the shared server. If the
// display cannot be opened, the test is marked as failed but goes on, and dpy is null in the
// result, so a caller has to check it. The shell comes back unrealized.
TestApp open_app(const char *app_class, String *fallback_resources)
{
    const std::string &display = test_display();
    static char program[] = "tavre-gui-test";
    static char *argv[] = {program, nullptr};
    int argc = 1;
    TestApp test;
    XtToolkitInitialize();
    test.app = XtCreateApplicationContext();
    // Must come before XtOpenDisplay, which builds the resource database and reads the fallback
    // resources only then.
    if (fallback_resources)
        XtAppSetFallbackResources(test.app, fallback_resources);
    test.dpy = XtOpenDisplay(test.app, display.c_str(), program, app_class, nullptr, 0, &argc, argv);
    if (!test.dpy) {
        ADD_FAILURE() << "cannot open display " << display;
        return test;
    }
    test.top = XtVaAppCreateShell(program, app_class, applicationShellWidgetClass, test.dpy, nullptr);
    return test;
}

// The path starts below root and leaves out root's own name. Xt's loose binding works too: *OK
// finds a widget of that name at any depth.
Widget find(Widget root, const std::string &path)
{
    if (!root)
        return nullptr;
    return XtNameToWidget(root, path.c_str());
}

// The failure is not fatal, so the test runs on and must cope with a null result.
Widget need(Widget root, const std::string &path)
{
    Widget w = find(root, path);
    if (!w)
        ADD_FAILURE() << "no widget \"" << path << "\" below " << (root ? XtName(root) : "<null>");
    return w;
}

bool is_up(Widget shell)
{
    return shell && XtIsShell(shell) && shell_is_up(shell);
}

std::vector<Widget> shells_up(Widget root)
{
    std::vector<Widget> out;
    if (root)
        collect_shells(root, out);
    return out;
}

// Calls the activate callbacks directly, without pointer events, so arming and the button's own
// actions are passed over. It refuses a null widget and one that is insensitive, itself or through
// an ancestor. The result true says that the callbacks were called, not that the widget has any.
bool activate(Widget w)
{
    if (!w || !XtIsSensitive(w))
        return false;
    // A gadget has no window of its own, so the event handed to its callbacks names the parent's.
    Widget windowed = XtIsWidget(w) ? w : XtParent(w);
    XEvent event = button_event(windowed, ButtonRelease, 1, 1, Button1Mask, 1, server_time(XtDisplayOfObject(w)));
    // Inside a dispatch the callback may destroy w or its dialog; Xt puts the destruction off
    // until the dispatch ends.
    in_dispatch(w, [&] {
        // Text widgets pass a plain XmAnyCallbackStruct with this callback, buttons the longer
        // push button structure with a click count; callbacks read the one that fits their widget.
        if (XmIsText(w) || XmIsTextField(w)) {
            XmAnyCallbackStruct reason{XmCR_ACTIVATE, &event};
            XtCallCallbacks(w, XmNactivateCallback, &reason);
            return;
        }
        XmPushButtonCallbackStruct reason{};
        reason.reason = XmCR_ACTIVATE;
        reason.event = &event;
        reason.click_count = 1;
        XtCallCallbacks(w, XmNactivateCallback, &reason);
    });
    return true;
}

// The last argument True makes Motif notify the value-changed callbacks, as a user's click would.
// Widgets and gadgets keep their state in different records and need their own calls.
bool set_toggle(Widget w, bool on)
{
    if (!w || !XtIsSensitive(w))
        return false;
    in_dispatch(w, [&] {
        if (XmIsToggleButtonGadget(w))
            XmToggleButtonGadgetSetState(w, on, True);
        else
            XmToggleButtonSetState(w, on, True);
    });
    return true;
}

// Motif runs the verify and value-changed callbacks as for typed text, but no activate callback; a
// test that means Return as well calls activate() afterwards. The widget must not be null.
void set_text(Widget w, const std::string &text)
{
    if (XmIsTextField(w))
        XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
    else if (XmIsText(w))
        XmTextSetString(w, const_cast<char *>(text.c_str()));
    else
        ADD_FAILURE() << XtName(w) << " is no text widget";
}

// Reads what the widget shows: the content of a text widget, the message of a message box, or the
// label of a label. Push buttons and toggles count as labels, being subclasses. A null or other
// widget gives an empty string, which looks the same as an empty text.
std::string text_of(Widget w)
{
    if (!w)
        return std::string();
    char *value = nullptr;
    if (XmIsTextField(w))
        value = XmTextFieldGetString(w);
    else if (XmIsText(w))
        value = XmTextGetString(w);
    if (value) {
        std::string out = value;
        XtFree(value);
        return out;
    }
    if (XmIsMessageBox(w))
        return xmstring_resource(w, XmNmessageString);
    if (XmIsLabel(w) || XmIsLabelGadget(w))
        return xmstring_resource(w, XmNlabelString);
    return std::string();
}

std::string shell_title(Widget w)
{
    Widget shell = shell_of(w);
    if (!shell)
        return std::string();
    char *title = nullptr;
    // The returned title is the shell's own memory, so it is copied and not freed. A shell class
    // without a title resource leaves the pointer null.
    XtVaGetValues(shell, XtNtitle, &title, nullptr);
    return title ? title : "";
}

void click(Widget w, int x, int y, unsigned state, unsigned button)
{
    send_click(w, x, y, state, button, next_time(XtDisplay(w)));
}

// The presses lie 20 ms apart, well within Xt's default multi-click time of 200 ms. The clock is
// then moved on past the second press, so the next click, a second later, starts afresh.
void double_click(Widget w, int x, int y)
{
    Time first = next_time(XtDisplay(w));
    send_click(w, x, y, 0, 1, first);
    send_click(w, x, y, 0, 1, first + 20);
    next_time(XtDisplay(w), 20);
}

// The wheel arrives in X as clicks of a button, one for each notch. Three notches starting at
// 101000 are stamped 101000, 101020 and 101040, and the clock is left at 101060.
void wheel(Widget w, int x, int y, unsigned button, int notches)
{
    constexpr Time kNotch = 20;
    Time first = next_time(XtDisplay(w));
    for (int i = 0; i < notches; ++i)
        send_click(w, x, y, 0, button, first + kNotch * static_cast<Time>(i));
    next_time(XtDisplay(w), kNotch * static_cast<Time>(notches));
}

// Sends only half a click, so that a test can move the pointer with the button held and then call
// release(). It uses the server's real time, not the synthetic clock, since the press may start a
// grab or claim a selection.
void press(Widget w, int x, int y, unsigned button, unsigned state)
{
    XEvent event = button_event(w, ButtonPress, x, y, state, button, server_time(XtDisplayOfObject(w)));
    XtDispatchEvent(&event);
}

// The caller passes the state without the released button; its bit is added here.
void release(Widget w, int x, int y, unsigned button, unsigned state)
{
    XEvent event = button_event(w, ButtonRelease, x, y, state | button_mask(button), button,
                                server_time(XtDisplayOfObject(w)));
    XtDispatchEvent(&event);
}

// For a drag the caller must put the held button's mask, such as Button1Mask, into state, since
// nothing remembers an earlier press().
void move(Widget w, int x, int y, unsigned state)
{
    // A motion event has the fields of a button event up to the state; its is_hint
    // stands where the button's number does, 0 here.
    XEvent event = button_event(w, MotionNotify, x, y, state, 0, server_time(XtDisplayOfObject(w)));
    XtDispatchEvent(&event);
}

// Motif sends keys to the widget with the keyboard focus, so the focus is moved to w first. The
// keycode names only the physical key: XK_a and XK_A give the same one, and a capital needs
// ShiftMask in state.
void press_key(Widget w, KeySym key, unsigned state)
{
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    Display *dpy = XtDisplayOfObject(w);
    XEvent event{};
    XKeyEvent &k = event.xkey;
    k.type = KeyPress;
    k.display = dpy;
    k.window = window_of(w);
    k.root = RootWindowOfScreen(XtScreenOfObject(w));
    k.time = next_time(dpy);
    k.x = k.y = k.x_root = k.y_root = 1;
    k.state = state;
    k.keycode = XKeysymToKeycode(dpy, key);
    k.same_screen = True;
    XtDispatchEvent(&event);
    // The reference k refers into event, so changing the type and time here turns the same event
    // into the release.
    k.type = KeyRelease;
    k.time += 1;
    XtDispatchEvent(&event);
}

void cross(Widget w, bool enter)
{
    Display *dpy = XtDisplayOfObject(w);
    XEvent event{};
    XCrossingEvent &c = event.xcrossing;
    c.type = enter ? EnterNotify : LeaveNotify;
    c.display = dpy;
    c.window = window_of(w);
    c.root = RootWindowOfScreen(XtScreenOfObject(w));
    c.time = next_time(dpy);
    c.x = c.y = c.x_root = c.y_root = 2;
    c.mode = NotifyNormal;
    c.detail = NotifyAncestor;
    c.same_screen = True;
    XtDispatchEvent(&event);
}

// Sends the message by which a window manager asks a window to close. What follows is up to the
// shell: its protocol callbacks and its delete response decide whether it goes away. The shell
// must be realized, because the message names its window.
void close_window(Widget w)
{
    Widget shell = shell_of(w);
    if (!shell || !XtIsRealized(shell)) {
        ADD_FAILURE() << "close_window: no realized shell";
        return;
    }
    Display *dpy = XtDisplay(shell);
    XEvent event{};
    XClientMessageEvent &m = event.xclient;
    m.type = ClientMessage;
    m.display = dpy;
    m.window = XtWindow(shell);
    m.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    m.format = 32;
    m.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    m.data.l[1] = static_cast<long>(next_time(dpy));
    XtDispatchEvent(&event);
}

// Processes events, timers and other input one at a time and tests the condition before each. The
// condition is tested before the deadline, so a timeout of 0 still gives it one chance, without
// handling an event. A negative timeout means kSafetyNetMs, four times as long in sanitizer
// builds.
bool pump_until(Widget w, const std::function<bool()> &condition, int timeout_ms)
{
    if (timeout_ms < 0) {
        timeout_ms = kSafetyNetMs;
#ifdef TAVRE_SANITIZE
        timeout_ms *= 4;
#endif
    }
    XtAppContext app = XtWidgetToApplicationContext(w);
    // XtAppProcessEvent blocks while there is nothing to do; the 10 ms ticks make it return, so
    // that condition and deadline are looked at again.
    Ticker ticker(app);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        XtAppProcessEvent(app, XtIMAll);
    }
}

// The condition never holds, so the loop runs for the whole time. A negative ms would select the
// default timeout of pump_until.
void pump_for(Widget w, int ms)
{
    pump_until(w, [] { return false; }, ms);
}

// Handles X events only and leaves timers alone. XSync makes the server finish all requests, so
// the events they cause are in the queue before it is examined. Handling those may draw or resize
// and bring new ones, hence the rounds, 50 at most.
void settle(Widget w)
{
    XtAppContext app = XtWidgetToApplicationContext(w);
    Display *dpy = XtDisplayOfObject(w);
    for (int round = 0; round < 50; ++round) {
        XSync(dpy, False);
        if (!(XtAppPending(app) & XtIMXEvent))
            return;
        while (XtAppPending(app) & XtIMXEvent)
            XtAppProcessEvent(app, XtIMXEvent);
    }
}

// --- DialogResponder ----------------------------------------------------------------

namespace {

// Every pop-up of a shell gets a number of its own, so that a dialog that was popped
// down and up again between two looks of a responder still counts as new.
std::map<Widget, long> &popup_generations()
{
    // Shared by all responders of the process, which therefore see the same number for the same
    // pop-up.
    static std::map<Widget, long> generations;
    return generations;
}

long next_generation()
{
    static long generation = 0;
    return ++generation;
}

void note_popup(Widget shell, XtPointer, XtPointer)
{
    popup_generations()[shell] = next_generation();
}

// A later widget may get the same address, so the entry goes with its shell; otherwise the new one
// would inherit the old number and miss its callbacks.
void forget_shell(Widget shell, XtPointer, XtPointer)
{
    popup_generations().erase(shell);
}

// The first look at a shell registers the callbacks and gives it a number; the entry in the map
// keeps them from being added twice. A dialog first seen as 4 and popped up again gets, say, 5
// from note_popup, and a responder that has handled 4 takes it for a new one.
long popup_generation(Widget shell)
{
    auto &generations = popup_generations();
    auto found = generations.find(shell);
    if (found != generations.end())
        return found->second;
    XtAddCallback(shell, XtNpopupCallback, note_popup, nullptr);
    XtAddCallback(shell, XtNdestroyCallback, forget_shell, nullptr);
    return generations[shell] = next_generation();
}

}  // namespace

// Shells that are already up count as handled and are not answered until they pop up again. The
// callback and the timer keep this object's address, so it must stay in place until its destructor
// has removed both.
DialogResponder::DialogResponder(Widget root)
    : root_(root), app_(XtWidgetToApplicationContext(root))
{
    for (Widget shell : shells_up(root_))
        handled_[shell] = popup_generation(shell);
    XtAddCallback(root_, XtNdestroyCallback, root_destroyed, this);
    timer_ = XtAppAddTimeOut(app_, 5, tick, this);
}

DialogResponder::~DialogResponder()
{
    if (root_)
        XtRemoveCallback(root_, XtNdestroyCallback, root_destroyed, this);
    if (timer_)
        XtRemoveTimeOut(timer_);
}

// The application destroyed the tree the responder watches (its Exit, say): nothing is
// left to answer.
void DialogResponder::root_destroyed(Widget, XtPointer data, XtPointer)
{
    auto *self = static_cast<DialogResponder *>(data);
    self->root_ = nullptr;
    if (self->timer_)
        XtRemoveTimeOut(self->timer_);
    // A zero id, like the null root, tells the destructor that there is nothing left to remove.
    self->timer_ = 0;
}

// Answers are used in the order given, one for each new dialog, whatever its name. An empty button
// presses nothing and leaves the dialog to before. Returns the responder so that calls can be
// chained.
DialogResponder &DialogResponder::answer(const std::string &button, std::function<void(Widget)> before)
{
    answers_.push_back({button, std::move(before)});
    return *this;
}

void DialogResponder::tick(XtPointer data, XtIntervalId *)
{
    auto *self = static_cast<DialogResponder *>(data);
    // Armed again first: pressing a button may run the local loop of another dialog,
    // which must be answered from inside this call.
    self->timer_ = XtAppAddTimeOut(self->app_, 5, tick, self);
    self->look();
}

// Deals with at most one answered dialog in each call, but passes over the handled ones and
// records those for which no answer is left. With the root destroyed, shells_up gives an empty
// list and nothing happens.
void DialogResponder::look()
{
    for (Widget shell : shells_up(root_)) {
        long generation = popup_generation(shell);
        auto known = handled_.find(shell);
        if (known != handled_.end() && known->second == generation)
            continue;
        // Marked before anything is pressed: the callback may run a local loop in which tick()
        // enters look() again, and the same dialog must not be answered twice.
        handled_[shell] = generation;
        SeenDialog dialog;
        dialog.shell_name = XtName(shell);
        dialog.title = shell_title(shell);
        auto composite = reinterpret_cast<CompositeWidget>(shell);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
            // Only direct children of the shell are examined, so for a dialog that is not a
            // message box the message stays empty.
            if (XmIsMessageBox(composite->composite.children[i]))
                dialog.message = text_of(composite->composite.children[i]);
        }
        // The dialog is recorded but stays open. It is handled by now, so an answer added later
        // goes to the next pop-up and not to this one.
        if (answers_.empty()) {
            seen_.push_back(dialog);
            continue;
        }
        // Taken off the queue before any callback runs, so that a nested look() finds the
        // following answer at the front.
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        dialog.button = answer.button;
        seen_.push_back(dialog);
        // The shell is searched for the button after this call, so a before that destroys the
        // dialog has to come with an empty button.
        if (answer.before)
            answer.before(shell);
        if (answer.button.empty())
            return;
        Widget button = find(shell, "*" + answer.button);
        if (!button || !activate(button))
            ADD_FAILURE() << "dialog " << dialog.shell_name << ": cannot press " << answer.button;
        return;  // the tree may have changed; the next tick looks again
    }
}

// --- Pixels -------------------------------------------------------------------------

int Image::count(std::uint32_t rgb, int x, int y, int w, int h) const
{
    // A negative size means up to the edge: in an image 100 wide, x 30 with w -1 gives 70 columns,
    // 30 to 99. Parts of the rectangle outside the image are cut off, not counted.
    if (w < 0)
        w = width - x;
    if (h < 0)
        h = height - y;
    int n = 0;
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, width); ++col)
            n += at(col, row) == rgb;
    return n;
}

// The server answers with 16 bits for each channel and the upper 8 are kept, so 0xffff becomes
// 0xff. Each call is a round trip to the server. A gadget is drawn in its parent's window, so the
// parent's colormap applies.
std::uint32_t rgb_of(Widget w, Pixel pixel)
{
    XColor colour{};
    colour.pixel = pixel;
    Colormap map = 0;
    Widget windowed = XtIsWidget(w) ? w : XtParent(w);
    XtVaGetValues(windowed, XtNcolormap, &map, nullptr);
    XQueryColor(XtDisplayOfObject(w), map, &colour);
    return (static_cast<std::uint32_t>(colour.red >> 8) << 16) | (static_cast<std::uint32_t>(colour.green >> 8) << 8) |
           static_cast<std::uint32_t>(colour.blue >> 8);
}

// A gadget yields the picture of its whole parent. XGetImage needs a viewable window that lies
// within the screen, so the shell has to be mapped, not just realized. On failure the test is
// marked as failed and the image has no pixels.
Image capture(Widget w)
{
    Image image;
    Widget windowed = XtIsWidget(w) ? w : XtParent(w);
    if (!XtIsRealized(windowed)) {
        ADD_FAILURE() << "capture: " << XtName(w) << " is not realized";
        return image;
    }
    // Lets outstanding expose events be handled first, so that the picture shows the finished
    // drawing.
    settle(windowed);
    Display *dpy = XtDisplay(windowed);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, XtWindow(windowed), &attributes);
    XImage *ximage = XGetImage(dpy, XtWindow(windowed), 0, 0, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!ximage) {
        ADD_FAILURE() << "capture: XGetImage failed";
        return image;
    }
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    Visual *visual = attributes.visual;
    // Cuts one colour out of a pixel and stretches it to 0 to 255. With mask 0xf800 the shift is
    // 11 and the largest value 31, so 31 becomes 255 and 16 becomes 131. An empty mask returns
    // early, as the search for its lowest bit would not end.
    auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint32_t {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        unsigned long bits = mask >> shift;
        unsigned long value = (pixel & mask) >> shift;
        return static_cast<std::uint32_t>(value * 255 / bits);
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            unsigned long pixel = XGetPixel(ximage, x, y);
            std::uint32_t rgb;
            // These visuals keep the channels in the pixel itself; with the others the pixel is an
            // index into the colormap, and the server is asked for each one.
            if (visual->c_class == TrueColor || visual->c_class == DirectColor)
                rgb = (channel(pixel, visual->red_mask) << 16) | (channel(pixel, visual->green_mask) << 8) |
                      channel(pixel, visual->blue_mask);
            else
                rgb = rgb_of(windowed, pixel);
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = rgb;
        }
    }
    XDestroyImage(ximage);
    return image;
}

bool write_png(const Image &image, const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler given, libpng reports an error by jumping back to this setjmp, which
    // then returns nonzero. A failed creation and a failed write thus share one cleanup. png is
    // tested first because png_jmpbuf needs a valid structure.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t rgb = image.at(x, y);
            // The casts keep the lowest byte: 0x12ab34 is written as 0x12, 0xab, 0x34.
            row[3 * x] = static_cast<png_byte>(rgb >> 16);
            row[3 * x + 1] = static_cast<png_byte>(rgb >> 8);
            row[3 * x + 2] = static_cast<png_byte>(rgb);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so a full disk may show only here.
    return std::fclose(file) == 0;
}

// Inside a test the file is named after suite and test, so equal names from different tests stay
// apart; the same name twice in one test overwrites the first picture. Returns the path, or an
// empty string after a failure.
std::string save_screenshot(Widget w, const std::string &name)
{
    Image image = capture(w);
    if (image.pixels.empty())
        return std::string();
    std::string stem = name;
    if (const auto *test = ::testing::UnitTest::GetInstance()->current_test_info())
        stem = std::string(test->test_suite_name()) + "." + test->name() + "-" + name;
    // Parameterised tests have slashes in their names, which would be taken for directories:
    // All/Dialog.Opens/0-start becomes All_Dialog.Opens_0-start.
    std::replace(stem.begin(), stem.end(), '/', '_');
    std::error_code ec;
    // The error code only keeps this call from throwing; a directory that could not be made shows
    // when write_png fails to open the file.
    std::filesystem::create_directories(artefact_dir(), ec);
    std::string path = artefact_dir() + "/" + stem + ".png";
    if (!write_png(image, path)) {
        ADD_FAILURE() << "cannot write " << path;
        return std::string();
    }
    return path;
}

}  // namespace tavre::gui
