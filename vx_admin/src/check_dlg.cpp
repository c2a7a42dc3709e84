// check_dlg.cpp - the graphical consistency check and regenerate.
//
// Owns the check's platform dialog (new each time), the "Library Report" dialog and the
// "Regenerate Library Files" dialog (both built once), and the state of one graphical
// check or regenerate.  The reports and the regeneration are check.h's, run as the batch
// verbs run them; the report's switches are check.h's too, so that a check keeps the
// report last chosen.  Every path out ends with the tool idle.

#include "check_dlg.h"

#include "admin.h"
#include "check.h"
#include "db.h"
#include "messages.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// --- The platform dialog -----------------------------------------------------------------

TarnPlatformDialog platforms;

// Shared way out for a check that ends before any report has run: the platform dialog's and the
// report dialog's cancel come here, as do the early returns. The regenerate dialog has its own
// ending with its own message.
void abort_check()
{
    tarn_set_status("Ready");
    tarn_message(0, "Check aborted\n");
    tarn_end_flow();
}

// check_platform_toggle: the toggles are one choice; a press always leaves the pressed
// platform selected, and it alone.
void platform_toggle(Widget w, XtPointer data, XtPointer)
{
    // The callback data is the same pointer the row holds, so comparing pointers is enough to tell
    // the pressed row from the others.
    auto *chosen = static_cast<platform_data *>(data);
    for (const PlatformChoice &row : platforms.rows) {
        if (row.data == chosen)
            continue;
        // Only bit 0 means selected here; the other bits of the field are kept, so 3 becomes 2.
        row.data->selected &= ~1;
        // The last False asks Motif not to notify, so that setting a toggle from here does not
        // call this callback again.
        XmToggleButtonSetState(row.toggle, False, False);
    }
    // Pressing the toggle that is already on makes Motif switch it off; setting both the mark and
    // the button again puts it back on.
    chosen->selected |= 1;
    XmToggleButtonSetState(w, True, False);
}

// --- The report dialog ---------------------------------------------------------------------

const char *const environment_names[] = {"KVL_HOME", "KVL_CONFIG", "KVL_PATH", "KVL_COMMAND", "LD_LIBRARY_PATH"};

// One row of the report dialog: the toggle's widget name, its text, and the switch in check.h that
// the toggle writes through.
struct ReportType {
    const char *name;
    const char *label;
    int *on;
};
// The order here is the order on screen, and report_toggles uses the same index, so a new report
// needs only a row here besides its switch.
const ReportType report_types[] = {
    {"kvl", "Report Configuration (KVL) file errors", &check_kvl},
    {"toc", "Report models found in Library but not in Configuration (KVL) files", &check_toc},
    {"file", "List all models with their source Configuration (KVL) files", &check_file},
    {"crc", "Run consistency check on entire Library", &check_crc},
    {"rpt", "Report on entire Library Content", &check_rpt},
};

// Null until the dialog is first built; report_dialog tests it to decide whether to build.
Widget report_shell = nullptr;
Widget report_pane = nullptr;
Widget environment_values[std::size(environment_names)];
Widget report_toggles[std::size(report_types)];
// True while a check runs. Events are still dispatched during the run, through
// tarn_process_pending and the poll function, so a button callback could otherwise start a second
// check inside the first.
bool checking = false;

void report_toggle(Widget, XtPointer data, XtPointer call)
{
    // A radio box calls this for the toggle that goes off as well as for the one that goes on, and
    // each writes its own switch. Going from "kvl" to "crc" leaves check_kvl 0 and check_crc 1.
    // Missing call data counts as off.
    auto *reason = static_cast<XmToggleButtonCallbackStruct *>(call);
    *static_cast<const ReportType *>(data)->on = reason && reason->set ? 1 : 0;
}

void check_ok(Widget, XtPointer, XtPointer)
{
    if (checking || !XtIsManaged(report_pane))
        return;
    checking = true;
    // The dialog is taken down and pending events are handled first, so that it leaves the screen
    // before the long work starts.
    XtUnmanageChild(report_pane);
    tarn_process_pending();
    tarn_set_busy(1);
    tarn_set_status("Checking...");
    // This fills the configuration tables that the reports read, so it has to come before
    // check_report.
    check_read_kvl(lib_toc, check_kvl_list);
    check_report(check_kvl, check_toc, check_file, check_crc, check_rpt, install_event);
    tarn_set_busy(0);
    checking = false;
    tarn_end_flow();
}

void check_cancel(Widget, XtPointer, XtPointer)
{
    // The managed test lets a cancel through once for each showing: a second one finds the pane
    // already unmanaged and does not end the flow again.
    if (checking || !XtIsManaged(report_pane))
        return;
    XtUnmanageChild(report_pane);
    abort_check();
}

void build_report_dialog()
{
    report_shell = tarn_dialog_shell("report_dialog", "Library Report", check_cancel, nullptr);
    report_pane = tarn_dialog_pane(report_shell, false);

    Widget list_frame = XtVaCreateWidget("list_frame", xmFrameWidgetClass, report_pane, nullptr);
    tarn_attach_below(list_frame, nullptr);
    // With horizontal orientation and column packing, XmNnumColumns counts rows. Five names give
    // ten children in five rows, so each row holds one label and its value; the label must
    // therefore be created just before its value.
    Widget list_area = XtVaCreateWidget("list_area", xmRowColumnWidgetClass, list_frame, XmNorientation,
                                        XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns,
                                        static_cast<short>(std::size(environment_names)), nullptr);
    for (std::size_t i = 0; i < std::size(environment_names); ++i) {
        std::string name = environment_names[i];
        Widget label = XtVaCreateManagedWidget((name + "_label").c_str(), xmLabelWidgetClass, list_area,
                                               XmNalignment, XmALIGNMENT_END, nullptr);
        tarn_set_label(label, name + ":");
        environment_values[i] = XtVaCreateManagedWidget(name.c_str(), xmLabelWidgetClass, list_area, XmNalignment,
                                                        XmALIGNMENT_BEGINNING, nullptr);
    }
    XtManageChild(list_area);
    XtManageChild(list_frame);

    Widget types_frame = XtVaCreateWidget("types_frame", xmFrameWidgetClass, report_pane, nullptr);
    tarn_attach_below(types_frame, list_frame);
    Widget radio = XmCreateRadioBox(types_frame, const_cast<char *>("check_types"), nullptr, 0);
    for (std::size_t i = 0; i < std::size(report_types); ++i) {
        report_toggles[i] = XtVaCreateManagedWidget(report_types[i].name, xmToggleButtonWidgetClass, radio, nullptr);
        tarn_set_label(report_toggles[i], report_types[i].label);
        // The cast is needed because XtPointer is not const; the callback takes the row back as
        // const and changes only the switch it points to. The table is static, so the pointer
        // stays valid.
        XtAddCallback(report_toggles[i], XmNvalueChangedCallback, report_toggle,
                      const_cast<ReportType *>(&report_types[i]));
    }
    XtManageChild(radio);
    XtManageChild(types_frame);

    tarn_action_buttons(report_pane, types_frame, "OK", check_ok, check_cancel, "vxqm.pdf");
}

// check_option_dialog: the environment as it is now and the report last chosen.
void report_dialog()
{
    // Remembered before building, because build_report_dialog sets report_shell and the size is
    // fixed only after the first showing.
    bool first = !report_shell;
    if (first)
        build_report_dialog();
    for (std::size_t i = 0; i < std::size(environment_names); ++i) {
        // Read at every showing, as the widgets outlive one check. An unset variable looks the
        // same as an empty one.
        const char *value = std::getenv(environment_names[i]);
        tarn_set_label(environment_values[i], check_environment_text(value ? value : ""));
    }
    for (std::size_t i = 0; i < std::size(report_types); ++i)
        XmToggleButtonSetState(report_toggles[i], *report_types[i].on ? True : False, False);
    tarn_show_dialog(report_pane);
    if (first)
        tarn_fix_size(report_shell);  // its natural size, and no other
}

void check_platform_ok(Widget, XtPointer, XtPointer)
{
    if (!platforms.shell)
        return;
    // The paths and the selection are taken from the rows before the dialog is destroyed. The
    // paths go to a global because check_ok needs them later, when this dialog is gone.
    check_kvl_list = tarn_platform_paths(platforms.rows);
    bool any = platforms.any_selected();
    platforms.destroy();
    tarn_process_pending();
    if (!any) {
        tarn_message(0, "No platform selected\n");
        abort_check();
        return;
    }
    // A library without models has nothing to report, so the report dialog is not offered.
    if (!lib_toc.toc || lib_toc.toc->models.count() == 0) {
        abort_check();
        return;
    }
    report_dialog();
}

void check_platform_cancel(Widget, XtPointer, XtPointer)
{
    if (!platforms.shell)
        return;
    platforms.destroy();
    abort_check();
}

// --- Regenerate ------------------------------------------------------------------------------

const char *const regenerate_text =
    "Regenerate is a library maintenance function that regenerates\nthe platforms default Configuration (KVL) "
    "file, library cache\nand library versioned links\n\nNormally you do not need to execute this function, "
    "because the\ndata is updated automatically during install/purge.  However,\nif you believe that one or more "
    "of the above files is corrupted\nor out of sync with the installed library, click on the Continue\nbutton.  "
    "Running this function will not harm your library\ninstallation.\n\nSee help for more detail.\n";

Widget regenerate_shell = nullptr;
Widget regenerate_pane = nullptr;
// Does for the regenerate dialog what checking does for the report dialog.
bool regenerating = false;

void check_regenerate_ok(Widget, XtPointer, XtPointer)
{
    if (regenerating || !XtIsManaged(regenerate_pane))
        return;
    regenerating = true;
    XtUnmanageChild(regenerate_pane);
    tarn_process_pending();
    tarn_set_busy(1);
    tarn_set_status("Regenerating...");
    // Answering no skips the work but still passes through the clean-up below, so the busy state
    // and the flag are reset either way.
    if (ask_user("The regenerate function may take several minutes to run.\nDo you wish to continue?")) {
        tarn_message(0, "Regenerating...\n");
        int status = check_generate_toc(install_event);
        // The links are made only after a generation that returned 0. A 12 from the generation
        // skips them, and an 11 from the links also ends as incomplete.
        if (status == 0)
            status = check_kvd_link();
        // A regenerate that left a file unwritten does not call itself complete.
        tarn_message(0, status == 0 ? "Regeneration Complete.\n\n" : "Regeneration incomplete.\n\n");
    }
    tarn_set_busy(0);
    regenerating = false;
    tarn_end_flow();
}

void check_regenerate_cancel(Widget, XtPointer, XtPointer)
{
    if (regenerating || !XtIsManaged(regenerate_pane))
        return;
    XtUnmanageChild(regenerate_pane);
    tarn_set_status("Ready");
    tarn_message(0, "Regenerate aborted\n");
    tarn_end_flow();
}

void build_regenerate_dialog()
{
    regenerate_shell = tarn_dialog_shell("regenerate_dialog", "Regenerate Library Files", check_regenerate_cancel,
                                         nullptr);
    regenerate_pane = tarn_dialog_pane(regenerate_shell, false);
    Widget text = XtVaCreateManagedWidget("regenerate_text", xmLabelWidgetClass, regenerate_pane, XmNalignment,
                                          XmALIGNMENT_BEGINNING, nullptr);
    tarn_set_label(text, regenerate_text);
    tarn_attach_below(text, nullptr);
    tarn_action_buttons(regenerate_pane, text, "Continue", check_regenerate_ok, check_regenerate_cancel,
                        "aregen.pdf");
}

// An existing table of contents with an empty platform table counts as no data.
bool has_platform_data()
{
    return lib_toc.toc && lib_toc.toc->platform_table.count() > 0;
}

}  // namespace

void check_dialog()
{
    if (!has_platform_data()) {
        tarn_warning("No platform data to check");
        abort_check();
        return;
    }
    if (check_start(lib_toc) != 0) {
        abort_check();
        return;
    }
    // One platform at a time: of several selected, the first stays.
    bool seen = false;
    // The mark is tested before seen is updated, so the first selected platform keeps its own:
    // marks 0, 1, 1 become 0, 1, 0.
    for (const auto &data : lib_toc.toc->platform_table) {
        if (seen)
            data->selected &= ~1;
        seen = seen || (data->selected & 1);
    }
    platforms.destroy();
    platforms.shell = tarn_dialog_shell("check_platform_dialog", "Select Platform for Check", check_platform_cancel,
                                        nullptr);
    Widget pane = tarn_dialog_pane(platforms.shell, false);
    Widget frame = tarn_platform_choices(pane, nullptr, lib_toc.toc,
                                         {"Platform:", false, platform_toggle, "Locate File to Check", "alcflchk.pdf"},
                                         platforms.rows);
    tarn_action_buttons(pane, frame, "Continue", check_platform_ok, check_platform_cancel, "aselplat.pdf");
    tarn_show_dialog(pane);
}

void check_regenerate_dialog()
{
    // Clears an interrupt left from earlier work, which the polling loops would otherwise take for
    // a new one.
    interrupt_loop = 0;
    if (has_platform_data())
        check_start(lib_toc);
    if (!regenerate_shell)
        build_regenerate_dialog();
    tarn_show_dialog(regenerate_pane);
}

std::string check_environment_text(const std::string &value)
{
    // Exactly 50 characters go through the loop once and come out unchanged, without a newline;
    // 120 give lines of 50, 50 and 20, since substr stops at the end of the text.
    if (value.size() < 50)
        return value;
    std::string text;
    for (std::size_t at = 0; at < value.size(); at += 50)
        text += (at ? "\n" : "") + value.substr(at, 50);
    return text;
}
