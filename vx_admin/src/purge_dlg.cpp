// purge_dlg.cpp - the graphical purge flow.
//
// Owns the platform dialog of the purge (new each time) with its number of versions to
// keep, the configuration paths chosen in it, and the state of one graphical purge.  The
// purge itself is the purge steps' (purge.h), run as the batch verb runs them; the
// models come from the chooser in purge mode, whose choices are left in the marks of
// lib_toc.  Every path out of the flow ends in abort_purge or the end of purge_ok.

#include "purge_dlg.h"

#include "admin.h"
#include "chooser_dlg.h"
#include "cmdline.h"
#include "db.h"
#include "messages.h"
#include "purge.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TarnPlatformDialog platforms;
std::vector<std::string> purge_paths;  // the configuration files chosen
bool purging = false;

void abort_purge()
{
    purge_end(lib_toc);
    tarn_set_status("Ready");
    tarn_message(0, "Purge aborted\n");
    tarn_end_flow();
}

// purge_platform_toggle: the state becomes bit 1 of the platform's selected flag.
void platform_toggle(Widget, XtPointer data, XtPointer call)
{
    auto *reason = static_cast<XmToggleButtonCallbackStruct *>(call);
    auto *platform = static_cast<platform_data *>(data);
    if (reason && reason->set)
        platform->selected |= 1;
    else
        platform->selected &= ~1;
}

// keep_version takes digits only, two at most: every other character typed or pasted is
// dropped, and so are the digits that would make the text longer.
constexpr int keep_version_digits = 2;

void keep_version_verify(Widget w, XtPointer, XtPointer call)
{
    auto *reason = static_cast<XmTextVerifyCallbackStruct *>(call);
    if (!reason || !reason->text || !reason->text->ptr)
        return;
    int room = keep_version_digits - (static_cast<int>(XmTextFieldGetLastPosition(w)) -
                                      static_cast<int>(reason->endPos - reason->startPos));
    char *text = reason->text->ptr;
    int kept = 0;
    for (int i = 0; i < reason->text->length && kept < room; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            text[kept++] = text[i];
    reason->text->length = std::max(kept, 0);
}

void keep_version_changed(Widget w, XtPointer, XtPointer)
{
    char *text = XmTextFieldGetString(w);
    nKeepVersion = text ? std::atoi(text) : 0;
    XtFree(text);
}

void purge_help(Widget, XtPointer, XtPointer)
{
    tarn_help("apurmod.pdf");
}

void purge_ok(Widget, XtPointer, XtPointer)
{
    if (purging)
        return;
    purging = true;
    chooser_popdown();
    tarn_process_pending();
    tarn_set_busy(1);
    purge_run(lib_toc, purge_paths);
    purge_end(lib_toc);
    tarn_set_busy(0);
    purging = false;
    tarn_end_flow();
}

void purge_cancel(Widget, XtPointer, XtPointer)
{
    if (purging)
        return;
    chooser_popdown();
    abort_purge();
}

void purge_platform_cancel(Widget, XtPointer, XtPointer)
{
    if (!platforms.shell)
        return;
    platforms.destroy();
    abort_purge();
}

// Leaves the platform dialog for the chooser, or ends the purge when a choice does not
// hold.
void purge_platform_ok(Widget, XtPointer, XtPointer)
{
    if (!platforms.shell)
        return;
    purge_paths = tarn_platform_paths(platforms.rows);
    bool any = platforms.any_selected();
    platforms.destroy();
    if (!any) {
        tarn_message(0, "No platform selected\n");
        abort_purge();
        return;
    }
    if (nKeepVersion < 2) {
        tarn_messagef(0, "The number of versions to keep should be at least %i\n", 2);
        abort_purge();
        return;
    }
    tarn_message(0, "Checking user selections\n");
    if (purge_check(lib_toc, purge_paths) != 0) {
        abort_purge();
        return;
    }
    tarn_process_pending();
    if (!lib_toc.toc || lib_toc.toc->models.count() == 0) {
        tarn_message(0, "No models in Library\n");
        abort_purge();
        return;
    }
    tarn_in_install = 0;
    chooser_dialog(&lib_toc, "Select Models to Purge", "Purge", " ", "Purge", purge_ok, purge_cancel, purge_help);
}

void platform_dialog()
{
    platforms.destroy();
    platforms.shell = tarn_dialog_shell("purge_platform_dialog", "Select Platform for Purge", purge_platform_cancel,
                                        nullptr);
    Widget pane = tarn_dialog_pane(platforms.shell, false);
    Widget frame = tarn_platform_choices(
        pane, nullptr, lib_toc.toc,
        {"Platform:", false, platform_toggle, "Locate File for Purge Update", "alcflprg.pdf"}, platforms.rows);

    Widget keep = XtVaCreateWidget("keep", xmFormWidgetClass, pane, nullptr);
    tarn_attach_below(keep, frame);
    Widget label = XtVaCreateManagedWidget("keep_label", xmLabelWidgetClass, keep, XmNleftAttachment, XmATTACH_FORM,
                                           nullptr);
    tarn_set_label(label, "Number of verions to keep:");
    Widget field = XtVaCreateManagedWidget("keep_version", xmTextFieldWidgetClass, keep, XmNmaxLength,
                                           keep_version_digits, XmNcolumns, 3, XmNleftAttachment, XmATTACH_WIDGET,
                                           XmNleftWidget, label, nullptr);
    XmTextFieldSetString(field, const_cast<char *>(std::to_string(nKeepVersion).c_str()));
    XtAddCallback(field, XmNmodifyVerifyCallback, keep_version_verify, nullptr);
    XtAddCallback(field, XmNvalueChangedCallback, keep_version_changed, nullptr);
    XtManageChild(keep);

    tarn_action_buttons(pane, keep, "Continue", purge_platform_ok, purge_platform_cancel, "aselplat.pdf");
    tarn_show_dialog(pane);
}

}  // namespace

void purge_dialog()
{
    nKeepVersion = 3;
    tarn_in_install = 0;
    if (purge_regenerate_toc(lib_toc, install_event) != 0) {
        tarn_warning("No platform data to purge");
        abort_purge();
        return;
    }
    if (!ask_userX(purge_caution_text, "WARNING")) {
        abort_purge();
        return;
    }
    interrupt_loop = 0;
    if (purge_start(lib_toc) != 0) {
        abort_purge();
        return;
    }
    platform_dialog();
}
