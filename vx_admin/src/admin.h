// admin.h - the main window of the administration tool and what the dialogs share with
// it: the one-flow-at-a-time state, the busy cursor, the interrupt poll, the help
// documents, and the places where the dialogs built elsewhere plug in (the action
// flows, the model chooser's trees, the documentation menu and viewer).
#ifndef VX_ADMIN_ADMIN_H
#define VX_ADMIN_ADMIN_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

struct lviHierList;
struct platform_data;
struct tarntoc_toc;

// --- Window state -----------------------------------------------------------------------

extern Widget toplevel;            // the application shell
extern Display *dpy;
extern Cursor busy_icon;           // the watch cursor of long work
extern Widget text_area;           // the transcript
extern Widget status_a1, status_a2;// library field, second status field
extern std::string count_label;    // the second status field's text, put back after a tool tip
extern Widget menubar, file_menu, edit_menu, view_menu, action_menu, docs_menu, help_menu;
extern Widget cascade_btns[6];     // File, Edit, View, Actions, Docs, Help

extern int tarn_in_process;        // an action flow is running
extern int tarn_warning_flag;      // a warning dialog is up
extern int filter_show_model;      // the chooser shows model names beside timing-version names

// Delay of the toolbar's tool tips, in milliseconds.
extern unsigned long tool_tip_delay;

// --- Start and end ----------------------------------------------------------------------

// main of vx_admin: start-up and the command line; a batch verb's status, or the window
// until Exit (0), or 1 when the window cannot be built.
int admin_main(int argc, char **argv);

// Builds the main window on the display of the environment (class Vx_Admin, the fallback
// resources), installs the window's message sink, puts the busy cursor up, starts the
// background reading of the library and disables the actions.  The application context,
// or null (with the reason printed) when the display or the toolbar pictures cannot be
// had.  The caller runs the loop while XtAppGetExitFlag is clear.
XtAppContext admin_build_window(int &argc, char **argv);

// The work procedure that checks and reads the library while the window is up; True
// when it is done.  Counted in background_calls.
Boolean read_background(XtPointer);
extern long background_calls;

// Exit of the File menu and the window manager's close: the shell is destroyed and the
// loop ends at once when idle; during a flow the flow is interrupted and the quit waits
// for its end.
void admin_quit();
// A quit is waiting for the running flow to end.
extern int quit_when_idle;

// --- Flows ------------------------------------------------------------------------------

// Enables (1) or disables (0) the actions: the File entries, and the Actions entries
// when a library is open.
void enable_menus(int on);
// The end of every flow, its cancel and failure paths included: not in process, the
// actions enabled, "Ready" in the second status field; a quit that waited now happens.
void tarn_end_flow();
// The watch cursor on the main window (and its dialogs) during long work.
void tarn_set_busy(int on);

// The action flows that other dialogs start; each sets up its dialog and ends, later,
// with tarn_end_flow.  A flow whose dialog this build lacks says so and ends at once.
struct AdminFlows {
    void (*install)() = nullptr;
    void (*purge)() = nullptr;
    void (*check)() = nullptr;
    void (*regenerate)() = nullptr;
};
extern AdminFlows admin_flows;

// The model chooser's two trees and its redisplay (chooser_db_display), for the View
// menu; the chooser fills them when it builds its dialog.
struct ChooserView {
    lviHierList *available = nullptr;
    lviHierList *selected = nullptr;
    void (*redisplay)(int resort) = nullptr;
};
extern ChooserView chooser_view;

// --- Building dialogs ---------------------------------------------------------------------

// A dialog shell under the main window with its title; the window manager's close runs
// `close` (when given) and leaves the shell.
Widget tarn_dialog_shell(const char *name, const char *title, XtCallbackProc close, XtPointer data);
// Its form "pane" (unmanaged), modal for the whole application or not.
Widget tarn_dialog_pane(Widget shell, bool modal);
// Attaches a child of a form below `above` (at the top when null), across the form.
void tarn_attach_below(Widget w, Widget above);
// The "action" row of buttons at the bottom of a pane, below `above`.
Widget tarn_action_area(Widget pane, Widget above);
// A push button that runs `proc` with `data` when activated.
Widget tarn_push_button(Widget parent, const char *name, XtCallbackProc proc, XtPointer data);
// The action row of a dialog with its three buttons: `ok_name` ("OK", "Continue", ...)
// running `ok`, "Cancel" running `cancel` and "Help" opening the help document.  The first
// button is returned.
Widget tarn_action_buttons(Widget pane, Widget above, const char *ok_name, XtCallbackProc ok,
                           XtCallbackProc cancel, const char *help_document);
// Pops a dialog up by managing the child of its dialog shell, and raises it.
void tarn_show_dialog(Widget child);
// Holds a shell at the size it has now.
void tarn_fix_size(Widget shell);
// The window manager's close of a shell runs `proc`; the shell itself stays.
void tarn_on_close(Widget shell, XtCallbackProc proc, XtPointer data);
// Compound strings of the default tag, from text (line breaks kept) and back; the caller
// frees what tarn_xmstring made.
XmString tarn_xmstring(const std::string &text);
std::string tarn_from_xmstring(XmString text);
// Sets the label string of a label or button.
void tarn_set_label(Widget label, const std::string &text);
// Handles every event pending now, without waiting for more.
void tarn_process_pending();
// Shows a file selection dialog on the current directory with its title and pattern,
// raised.
void tarn_show_file_selection(Widget box, const char *title, const char *pattern);
// A modal message box under the main window, named `name`: a question or a warning with
// its title and text, and its OK and Cancel buttons labelled (null keeps the default
// label).  The caller adds the callbacks and manages it.
Widget tarn_message_box(const char *name, bool question, const std::string &title, const std::string &text,
                        const char *ok_label, const char *cancel_label);
// The file selection dialog "browse_sb" (one for the whole tool) of the dialogs'
// "Browse..." buttons, on the current directory with its title, pattern and help
// document.  Its OK puts the path chosen into `field`; with directory_only a path that
// is not a directory is cut back to the directory that holds it.  Nothing happens once
// the field is gone.
void tarn_browse(Widget field, const char *title, const char *pattern, const char *help, bool directory_only);

// The platform choice of the install, purge and check dialogs: a frame below `above` with
// the columns `heading` and "Configuration File:" and one row per platform of the table
// of contents: a toggle named after the platform (set when its selected flag has bit 1;
// `toggled` runs with the platform_data as client data), the field "plat_text" with
// "<root>/data/<platform>.kvl" and a "Browse..." button (tarn_browse with the title and
// help document given).  `rows` receives the rows; the frame is returned.
struct PlatformChoice {
    platform_data *data;
    Widget toggle;
    Widget field;
};
struct PlatformChoiceLayout {
    const char *heading;
    bool describe;  // toggles labelled with the platform's description, else its name
    XtCallbackProc toggled;
    const char *browse_title;
    const char *browse_help;
};
Widget tarn_platform_choices(Widget pane, Widget above, tarntoc_toc *toc, const PlatformChoiceLayout &layout,
                             std::vector<PlatformChoice> &rows);
// The texts of the rows' configuration-file fields, in row order.
std::vector<std::string> tarn_platform_paths(const std::vector<PlatformChoice> &rows);

// The platform dialog of a flow, a new one each time: its shell and platform rows.
struct TarnPlatformDialog {
    Widget shell = nullptr;
    std::vector<PlatformChoice> rows;

    // Pops the dialog down and destroys it; nothing when there is none.
    void destroy();
    // Whether a platform of the rows is selected.
    bool any_selected() const;
};

// --- Interrupt poll -----------------------------------------------------------------------

// Handles every pending event; a Ctrl+C key press sets interrupt_loop and ends the poll
// with 1 without being handed on.  0 otherwise.  install_event is the same poll for the
// installer back end.
int check_event();
extern "C" int install_event(void);

// --- Help documents -------------------------------------------------------------------------

// Opens a help document through the documentation viewer, with the medium's path as a
// further place to look.  The viewer and the Docs menu's builder are the documentation
// modules' (docs.h, docs_mnu.h); with the viewer taken away the user is told that it is
// missing.
void tarn_help(const char *document);
void tarn_help_cb(Widget, XtPointer document, XtPointer);
extern void (*tarn_help_viewer)(const char *document, const char *media_path);
// Builds the Docs pull-down (cascade 4 of menubar) for the open library: at start and
// whenever the library dialog opened a library.
extern void (*tarn_docs_menu_builder)();

#endif
