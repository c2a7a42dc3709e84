// install_dlg.cpp - the graphical install flow.
//
// Owns the "Install From ..." dialog (built once), the interacting-model warning and the
// platform dialog (both new each time), and the state of one graphical install.  The
// medium's table of contents is read here, a model at a time; everything the install
// does to the library is the install steps' (install.h), run exactly as the batch verb
// runs them.  The chooser's result comes back in the marks of media_toc.
//
// Every path out of the flow ends in abort_install or finish_install, so the tool is
// always left idle with "Ready".

#include "install_dlg.h"

#include "admin.h"
#include "chooser_dlg.h"
#include "cmdline.h"
#include "db.h"
#include "fileio.h"
#include "install.h"
#include "messages.h"
#include "tarntoc_platform.h"
#include "utilities.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// --- State of the flow -----------------------------------------------------------------

Widget media_shell = nullptr;
// Managed means the dialog is up: media_ok and media_cancel both test this before acting, so a
// late callback after the dialog closed does nothing.
Widget media_pane = nullptr;
Widget cdrom_dir = nullptr;
// Insensitive from the start of a reading until the dialog is opened again or the reading fails.
// media_ok also takes it as its own lock, because the Enter key in the path field calls media_ok
// without going through the button.
Widget open_button = nullptr;

// The medium is being read: the dialog's close only interrupts, and a cancel asked for
// meanwhile ends the flow once the reading stopped.
bool reading_medium = false;
bool cancel_after_reading = false;

// Null whenever no warning is up; take_selection_box relies on that to tell a first callback from
// a repeated one.
Widget selection_box = nullptr;  // the interacting-model warning while it is up

struct EdavRow {
    edav_data *data;
    Widget toggle;
};
// The shell in here doubles as the "dialog is up" flag: platform_ok and platform_cancel do nothing
// while it is null.
TarnPlatformDialog platforms;
std::vector<EdavRow> edav_rows;
// Set while install_run works. Events are still dispatched in that time, so the platform callbacks
// test it to keep a second install or a cancel from starting in the middle.
bool installing = false;

bool has_models(const TocHolder &media)
{
    // Either count is enough: a table that declares 0 models but yielded 3 has models, and so has
    // one that declares 5 of which none was read.
    return media.toc && (media.toc->declared_model_count > 0 || media.toc->models.count() > 0);
}

std::string banner_title()
{
    // Without a banner the title is empty, which the callers take as the sign to use their general
    // heading.
    return banner ? banner->title : std::string();
}

// Install mode ends, the medium is let go, and the tool is idle again.
void abort_install()
{
    // Takes no dialog down: each caller removes its own first, so that no window of the flow stays
    // up once the tool is idle.
    install_end();
    tarn_set_status("Ready");
    tarn_message(0, "Install aborted\n");
    tarn_end_flow();
}

Widget label(Widget parent, const char *name, const std::string &text)
{
    Widget w = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    tarn_set_label(w, text);
    return w;
}

// --- The chooser -------------------------------------------------------------------------

void install_ok(Widget, XtPointer, XtPointer);
// Declared ahead because the calls form a circle: open_chooser hands out install_ok, whose warning
// can lead back to open_chooser.
void install_cancel(Widget, XtPointer, XtPointer);

void install_help(Widget, XtPointer, XtPointer)
{
    tarn_help("ainsmod.pdf");
}

// The chooser on the medium: the first time with the path shortened; again, after the
// interacting-model warning, with the choices kept.
void open_chooser(bool again)
{
    std::string title = banner_title().empty() ? "Select Models to Install"
                                               : "Select Models to Install for " + banner_title();
    std::string heading = "Media Path: " + (again ? tarn_media_path : install_short_path(tarn_media_path));
    if (again)
        title += "\n";
    chooser_dialog_reopen(&media_toc, title, "Install", heading, "Continue", install_ok, install_cancel, install_help,
                          again);
}

void install_ok(Widget, XtPointer, XtPointer)
{
    // The chooser goes down before anything follows it. A result of 0 from selection_dialog means
    // nothing interacts and the platforms come next; otherwise the warning's buttons carry the
    // flow on.
    chooser_popdown();
    if (!selection_dialog())
        platform_dialog();
}

void install_cancel(Widget, XtPointer, XtPointer)
{
    chooser_popdown();
    abort_install();
}

// --- The interacting-model warning ------------------------------------------------------

// Both buttons (and the window manager's close) take the warning down once.
bool take_selection_box(Widget w)
{
    // The buttons call with the message box and the window manager's close may call with the
    // shell, so the search climbs from w to the nearest shell, which is the same one in both
    // cases.
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    // A callback that arrives after the box was taken down, or from another shell, gets false, and
    // its caller then leaves the flow where it is.
    if (!selection_box || XtParent(selection_box) != shell)
        return false;
    XtUnmanageChild(selection_box);
    // Xt puts off the real destruction until the running callback has returned, so the pointer is
    // cleared by hand here to make a second callback fail the test above.
    XtDestroyWidget(shell);
    selection_box = nullptr;
    return true;
}

void return_to_selection(Widget w, XtPointer, XtPointer)
{
    if (take_selection_box(w))
        open_chooser(true);
}

void continue_to_platforms(Widget w, XtPointer, XtPointer)
{
    if (take_selection_box(w))
        platform_dialog();
}

// --- The platform dialog ------------------------------------------------------------------

void destroy_platform_dialog()
{
    platforms.destroy();
    edav_rows.clear();
}

// platform_toggle and edav_toggle: the state becomes the record's selected flag.
void platform_toggle(Widget, XtPointer data, XtPointer call)
{
    auto *reason = static_cast<XmToggleButtonCallbackStruct *>(call);
    // Overwrites the whole field, not just one bit; the install steps read bit 0 of it to decide
    // whether the platform is installed.
    static_cast<platform_data *>(data)->selected = reason && reason->set ? 1 : 0;
}

void edav_toggle(Widget, XtPointer data, XtPointer call)
{
    auto *reason = static_cast<XmToggleButtonCallbackStruct *>(call);
    static_cast<edav_data *>(data)->selected = reason && reason->set ? 1 : 0;
}

void platform_ok(Widget, XtPointer, XtPointer)
{
    // Install has an effect only while the dialog exists and no install is running.
    if (installing || !platforms.shell)
        return;
    // Copied out now, because the rows go away with the dialog before the install starts.
    std::vector<std::string> paths = tarn_platform_paths(platforms.rows);
    tarn_message(0, "Checking user selections\n");
    // A failed check leaves the dialog and its choices up, so the user can correct them and press
    // Install again.
    if (install_check(media_toc, paths) != 0)
        return;

    // Must be set before the pending events are handled below, since those may include another
    // click. Handling them also lets the dialog disappear from the screen before the long run
    // begins.
    installing = true;
    destroy_platform_dialog();
    tarn_process_pending();
    tarn_set_busy(1);
    tarn_set_status("Loading...");
    InstallRunOptions options;
    options.configuration_paths = paths;
    options.graphical = true;
    // The builder is looked up when the install calls this, not when the options are filled in,
    // and may be unset.
    options.rebuild_docs_menu = [] {
        if (tarn_docs_menu_builder)
            tarn_docs_menu_builder();
    };
    install_run(options);
    install_end();
    tarn_set_busy(0);
    installing = false;
    tarn_end_flow();
}

void platform_cancel(Widget, XtPointer, XtPointer)
{
    // Keeps the install mode from being ended under a running install, and a repeated cancel from
    // aborting twice.
    if (installing || !platforms.shell)
        return;
    destroy_platform_dialog();
    abort_install();
}

bool library_has_platform(const std::string &name)
{
    // With no library table the answer is no. Names compare without regard to case, so "IBMRS" on
    // the medium matches "ibmrs" in the library.
    if (!lib_toc.toc)
        return false;
    for (const auto &data : lib_toc.toc->platform_table)
        if (util_equal_nocase(data->name, name))
            return true;
    return false;
}

bool library_has_edav(const std::string &name)
{
    if (!lib_toc.toc)
        return false;
    for (const auto &edav : lib_toc.toc->edav_table)
        if (util_equal_nocase(edav->name, name))
            return true;
    return false;
}

// One row per platform record of the medium.  A library with platform data gets the
// platforms it has, one without gets the tool's own platform.
Widget platform_frame(Widget pane, Widget above)
{
    // Decides the rule for all rows at once. With "ibmrs" in the library, a medium holding "ibmrs"
    // and "solaris" starts with only the first switched on; with an empty library table only the
    // tool's own platform is on.
    bool library_platforms = lib_toc.toc && lib_toc.toc->platform_table.count() > 0;
    for (const auto &data : media_toc.toc->platform_table) {
        bool on = library_platforms ? library_has_platform(data->name)
                                    : util_equal_nocase(data->name, Tarntoc_own_platform());
        // Written for every record, so a row the user never touches still carries its default.
        // This replaces the selection of the first platform that read_media made.
        data->selected = on ? 1 : 0;
    }
    const PlatformChoiceLayout layout = {"Platforms:", true, platform_toggle, "Locate File for Install Update",
                                     "alcflupd.pdf"};
    return tarn_platform_choices(pane, above, media_toc.toc, layout, platforms.rows);
}

// The medium's EDAVs, three to a row; a kit medium installs them all and shows none.
Widget edav_pane(Widget pane, Widget above)
{
    int count = media_toc.toc->edav_table.count();
    // Returning above tells the caller that nothing was added, so the buttons attach directly
    // below the platforms. The selected flags of the EDAVs are left as they were.
    if (count == 0 || (banner && install_is_kit(banner->product_id)))
        return above;
    Widget separator = XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pane, nullptr);
    tarn_attach_below(separator, above);
    Widget edavs = XtVaCreateWidget("edav_pane", xmFormWidgetClass, pane, nullptr);
    tarn_attach_below(edavs, separator);
    Widget heading = label(edavs, "edav_label", "EDAV Packages:");
    tarn_attach_below(heading, nullptr);
    // In a horizontal RowColumn with column packing, XmNnumColumns gives the number of rows.
    // Rounding up by (count + 2) / 3 gives 1 row for 3 packages, 2 for 4 and 3 for 7.
    Widget list = XtVaCreateWidget("edav_list", xmRowColumnWidgetClass, edavs, XmNorientation, XmHORIZONTAL,
                                   XmNpacking, XmPACK_COLUMN, XmNnumColumns, static_cast<short>((count + 2) / 3),
                                   nullptr);
    tarn_attach_below(list, heading);
    for (const auto &edav : media_toc.toc->edav_table) {
        bool on = library_has_edav(edav->name);
        edav->selected = on ? 1 : 0;
        Widget toggle = XtVaCreateManagedWidget(edav->name.c_str(), xmToggleButtonWidgetClass, list, XmNset, on,
                                                nullptr);
        tarn_set_label(toggle, edav->description.empty() ? edav->name : edav->description);
        // The toggle holds a bare pointer to a record owned by media_toc, so the dialog must be
        // gone before that table is freed.
        XtAddCallback(toggle, XmNvalueChangedCallback, edav_toggle, edav.get());
        edav_rows.push_back({edav.get(), toggle});
    }
    XtManageChild(list);
    XtManageChild(edavs);
    return edavs;
}

// Counts the marks the chooser left in media_toc, testing the one bit because a mark may carry
// others.
int chosen_model_count()
{
    int count = 0;
    for (const auto &model : media_toc.toc->models)
        count += (model->mark & TARN_MODEL_CHOSEN) ? 1 : 0;
    return count;
}

// --- The "Install From ..." dialog ----------------------------------------------------------

void media_cancel(Widget, XtPointer, XtPointer)
{
    // media_ok is still running further up the stack here. Closing the dialog now would end the
    // flow under it, so only the request is noted and media_ok calls back once the reading has
    // stopped.
    if (reading_medium) {
        interrupt_loop = 1;
        cancel_after_reading = true;
        return;
    }
    // A close that comes after the dialog went down must not abort a flow that has moved on to the
    // chooser or the platforms.
    if (!media_pane || !XtIsManaged(media_pane))
        return;
    interrupt_loop = 1;
    XtUnmanageChild(media_pane);
    abort_install();
}

void media_ok(Widget, XtPointer, XtPointer)
{
    // Stops a second reading from being started by Enter or Open while check_event dispatches
    // events inside the first.
    if (!XtIsSensitive(open_button) || !XtIsManaged(media_pane))
        return;
    char *text = XmTextFieldGetString(cdrom_dir);
    std::string typed = text ? text : "";
    XtFree(text);
    // Drops leading blanks only: "  /cdrom" becomes "/cdrom". For a text of nothing but blanks the
    // search gives npos, which erases it all and leads to the warning below.
    typed.erase(0, typed.find_first_not_of(" \t"));
    tarn_media_path = typed;
    if (typed.empty()) {
        tarn_warning("You must select a path where the media can be found");
        return;
    }
    std::optional<std::string> path = expand_filename(typed.c_str());
    if (!path)
        return;
    // From here on the expanded path is the one remembered, shown in the headings and offered when
    // the dialog opens again.
    tarn_media_path = *path;

    XtSetSensitive(open_button, False);
    tarn_message(0, "\nInitializing Media\n");
    // An interrupt left over from an earlier cancel would otherwise stop the model loop in
    // read_media before its first model.
    interrupt_loop = 0;
    reading_medium = true;
    cancel_after_reading = false;
    std::optional<std::string> toc_path = install_setup(*path, "image", install_event, tarn_message);
    bool read = toc_path && read_media(*toc_path) == 0;
    // Has to be cleared before media_cancel is called below, which would otherwise only note the
    // request again and leave the dialog up.
    reading_medium = false;
    // A cancel asked for while reading, or an Exit waiting for the flow, ends it now.
    if (cancel_after_reading || quit_when_idle) {
        // The dialog is still managed at this point, so this call takes it down and aborts, even
        // when the reading itself succeeded.
        media_cancel(nullptr, nullptr, nullptr);
        return;
    }
    // After a failure the dialog stays up with the button live again, so another path can be
    // tried.
    if (!read) {
        XtSetSensitive(open_button, True);
        return;
    }
    XtUnmanageChild(media_pane);

    // The table is present here because read_media returned 0. Models go through the chooser
    // first; a medium with platform data alone skips straight to the platforms.
    if (has_models(media_toc)) {
        open_chooser(false);
    } else if (media_toc.toc->platform_table.count() > 0) {
        platform_dialog();
    } else {
        if (own_vendor_media)
            tarn_warningf("Media doesn't contain any platform data.\nPlease contact %s Customer Support.",
                          tarn_own_vendor);
        else
            tarn_warning("Media doesn't contain any platform data.\nPlease contact your vendor representative.");
        interrupt_loop = 1;
        abort_install();
    }
}

void browse_media(Widget, XtPointer, XtPointer)
{
    tarn_browse(cdrom_dir, "Locate Media", "*", "alocmed.pdf", true);
}

void build_media_dialog()
{
    media_shell = tarn_dialog_shell("media_dialog", "Install From ...", media_cancel, nullptr);
    media_pane = tarn_dialog_pane(media_shell, false);
    XtVaSetValues(media_pane, XmNwidth, 400, nullptr);
    Widget frame = XtVaCreateWidget("media_frame", xmFrameWidgetClass, media_pane, nullptr);
    tarn_attach_below(frame, nullptr);
    Widget form = XtVaCreateWidget("media_form", xmFormWidgetClass, frame, nullptr);
    Widget text = label(form, "media_label",
                        "Install From CD-ROM (mount point) or FTP shipment (path \nto unzipped CD-ROM image):");
    tarn_attach_below(text, nullptr);
    Widget browse = tarn_push_button(form, "browse", browse_media, nullptr);
    tarn_set_label(browse, "Browse...");
    // Placed before the path field is made, because the field's right edge attaches to this button
    // and takes the width that is left.
    XtVaSetValues(browse, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, text, XmNrightAttachment, XmATTACH_FORM,
                  nullptr);
    cdrom_dir = XtVaCreateManagedWidget("cdrom_dir", xmTextFieldWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, text, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                        XmATTACH_WIDGET, XmNrightWidget, browse, nullptr);
    XtAddCallback(cdrom_dir, XmNactivateCallback, media_ok, nullptr);
    // Containers are managed from the inside out, after their children exist, so each is laid out
    // once instead of for every child added.
    XtManageChild(form);
    XtManageChild(frame);

    open_button = tarn_action_buttons(media_pane, frame, "Open", media_ok, media_cancel, "aselmed.pdf");
}

}  // namespace

// --- Public ---------------------------------------------------------------------------------

void install_media_dialog()
{
    interrupt_loop = 0;
    tarn_in_install = 1;
    tarn_in_purge = 0;
    if (!media_shell)
        build_media_dialog();
    // The dialog is built once and reused, so the field is refilled at each opening.
    XmTextFieldSetString(cdrom_dir, const_cast<char *>(tarn_media_path.c_str()));
    // A reading that succeeded leaves the button insensitive, so it is switched on again for the
    // next flow.
    XtSetSensitive(open_button, True);
    tarn_show_dialog(media_pane);
}

std::string install_short_path(const std::string &path)
{
    // A path of 80 characters is kept whole; one of 81 becomes 30 + 5 + 30 = 65. The limit also
    // ensures the two pieces never overlap.
    if (path.size() <= 80)
        return path;
    return path.substr(0, 30) + " ... " + path.substr(path.size() - 30);
}

int read_media(const std::string &toc_path)
{
    tarn_message(0, "Reading Media\n");
    // Frees the previous medium's records, so no dialog still holding pointers to them may be up.
    db_free_toc(media_toc);
    std::size_t slash = toc_path.rfind('/');
    std::string root = slash == std::string::npos ? "." : toc_path.substr(0, slash);
    media_toc.toc = Tarntoc_open_toc(root.c_str(), toc_path.c_str());
    if (!media_toc.toc) {
        tarn_warningf("Can't open table-of-contents file: %s", toc_path.c_str());
        return 1;
    }
    tarn_set_status("Reading TOC file...");
    int announced = media_toc.toc->declared_model_count;
    // Models between two status updates, each worth 2 percent. For 1000 announced the step is 20,
    // and model 980 shows 98%. For fewer than 200 the division would give 0 or 2, and the minimum
    // of 2 keeps the modulo below from dividing by zero.
    int step = std::max(2, 2 * (announced / 100));
    int percent = 0;
    // The interrupt is tested before each model. It can be raised by media_cancel, which
    // check_event at the end of the loop gives a chance to run.
    for (int counter = 0; !interrupt_loop && Tarntoc_read_model(media_toc.toc); ++counter) {
        if (announced > 0 && counter % step == 0) {
            char status[48];
            std::snprintf(status, sizeof status, "Reading TOC file... %d%%", percent);
            tarn_set_status(status);
            if (percent < 100)
                percent += 2;
        }
        check_event();
    }
    // Both results are saved before the table is closed, so that nothing done in closing can
    // change what is reported.
    int error = tarntoc_errno;
    bool interrupted = interrupt_loop != 0;
    // Ends the reading only: the table's records remain in media_toc and are used below and by the
    // dialogs that follow.
    Tarntoc_close_toc(media_toc.toc);
    // A read error takes precedence over an interrupt, so it is reported even when the user
    // cancelled as well.
    if (error != 0) {
        tarn_warningf("Error #%d reading table-of-contents file", error);
        return 1;
    }
    if (interrupted) {
        tarn_set_status("Ready");
        tarn_message(0, "Reading Media interrupted\n");
        return 1;
    }
    if (media_toc.toc->platform_table.count() > 0)
        media_toc.toc->platform_table.at(0)->selected = 1;
    tarn_set_status("Ready");
    tarn_message(0, "Reading Media complete\n");
    return 0;
}

int selection_dialog()
{
    std::string text = install_interacting_models(media_toc);
    if (text.empty())
        return 0;
    // With no window to show, the text goes out as a message and no button callback will follow;
    // the caller still learns from the 1 that models interact.
    if (command_line_mode || !toplevel) {
        tarn_message(0, (text + "\n").c_str());
        return 1;
    }
    // The OK button carries "Return To Model Selection" and the Cancel button "Continue", so the
    // callbacks below are the reverse of what the button names suggest.
    selection_box = tarn_message_box("interacting_models", false, "Warning", text, "Return To Model Selection",
                                     "Continue");
    XtUnmanageChild(XmMessageBoxGetChild(selection_box, XmDIALOG_HELP_BUTTON));
    XtAddCallback(selection_box, XmNokCallback, return_to_selection, nullptr);
    XtAddCallback(selection_box, XmNcancelCallback, continue_to_platforms, nullptr);
    // The window manager's close goes back to the choice: nothing is installed unasked.
    tarn_on_close(XtParent(selection_box), return_to_selection, nullptr);
    XtManageChild(selection_box);
    // Comes after managing, since the shell's window has to exist before it can be raised.
    XRaiseWindow(XtDisplay(selection_box), XtWindow(XtParent(selection_box)));
    return 1;
}

void platform_dialog()
{
    // Clears any earlier dialog first, so its rows and toggles are not mixed with the new ones.
    destroy_platform_dialog();
    std::string title = banner_title().empty() ? "Select Platforms for Installation"
                                               : "Select Platforms for " + banner_title() + " Installation";
    platforms.shell = tarn_dialog_shell("platform_dialog", title.c_str(), platform_cancel, nullptr);
    Widget pane = tarn_dialog_pane(platforms.shell, false);

    Widget status = XtVaCreateWidget("status", xmRowColumnWidgetClass, pane, XmNorientation, XmVERTICAL, nullptr);
    tarn_attach_below(status, nullptr);
    label(status, "install_from", "Install From: " + install_short_path(tarn_media_path));
    label(status, "install_to", "Install To: " + install_short_path(db_library_root()));
    if (has_models(media_toc))
        label(status, "model_count", "Number of Models: " + std::to_string(chosen_model_count()));
    XtManageChild(status);

    // The platforms are built first, as the argument, and the EDAVs attach below them. The result
    // is the lowest widget of the two, under which the buttons go.
    Widget last = edav_pane(pane, platform_frame(pane, status));
    tarn_action_buttons(pane, last, "Install", platform_ok, platform_cancel, "aselplat.pdf");
    tarn_show_dialog(pane);
}
