// options_dlg.cpp - the User Options dialog of the main window.
//
// Owns the dialog (created once, hidden between uses) and changes nothing but the
// message level tarn_error_level, and only on OK.

#include "options_dlg.h"

#include "admin.h"
#include "messages.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

namespace {

const char *const level_names[] = {"standard", "verbose", "debug"};
const char *const level_labels[] = {"Standard messages", "Verbose messages", "Debug messages"};
constexpr int level_count = 3;

Widget options_shell = nullptr;
Widget options_form = nullptr;
Widget level_buttons[level_count];

void hide(Widget, XtPointer, XtPointer)
{
    XtUnmanageChild(options_form);
}

// option_ok: the index of the set button becomes the message level.
void option_ok(Widget w, XtPointer, XtPointer)
{
    for (int i = 0; i < level_count; ++i)
        if (XmToggleButtonGetState(level_buttons[i]))
            tarn_error_level = i;
    hide(w, nullptr, nullptr);
}

Widget push_button(Widget parent, const char *name)
{
    Widget button = XmCreatePushButton(parent, const_cast<char *>(name), nullptr, 0);
    XtManageChild(button);
    return button;
}

void build()
{
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNtitle, "User Options"); ++n;
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING); ++n;
    options_shell = XmCreateDialogShell(toplevel, const_cast<char *>("options_dialog"), args, n);
    Atom close = XmInternAtom(XtDisplay(options_shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(options_shell, close, hide, nullptr);

    n = 0;
    XtSetArg(args[n], XmNautoUnmanage, False); ++n;
    XtSetArg(args[n], XmNhorizontalSpacing, 10); ++n;
    XtSetArg(args[n], XmNverticalSpacing, 10); ++n;
    options_form = XmCreateForm(options_shell, const_cast<char *>("pane"), args, n);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); ++n;
    Widget frame = XmCreateFrame(options_form, const_cast<char *>("option_frame"), args, n);
    Widget radio = XmCreateRadioBox(frame, const_cast<char *>("option_types"), nullptr, 0);
    for (int i = 0; i < level_count; ++i) {
        XmString label = XmStringCreateLocalized(const_cast<char *>(level_labels[i]));
        XtSetArg(args[0], XmNlabelString, label);
        level_buttons[i] = XmCreateToggleButton(radio, const_cast<char *>(level_names[i]), args, 1);
        XmStringFree(label);
        XtManageChild(level_buttons[i]);
    }
    XtManageChild(radio);
    XtManageChild(frame);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET); ++n;
    XtSetArg(args[n], XmNtopWidget, frame); ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); ++n;
    XtSetArg(args[n], XmNorientation, XmHORIZONTAL); ++n;
    Widget action = XmCreateRowColumn(options_form, const_cast<char *>("action"), args, n);
    XtAddCallback(push_button(action, "OK"), XmNactivateCallback, option_ok, nullptr);
    XtAddCallback(push_button(action, "Cancel"), XmNactivateCallback, hide, nullptr);
    XtAddCallback(push_button(action, "Help"), XmNactivateCallback, tarn_help_cb,
                  const_cast<char *>("auserop.pdf"));
    XtManageChild(action);
}

}  // namespace

void user_options_dialog()
{
    if (!options_shell)
        build();
    for (int i = 0; i < level_count; ++i)
        XmToggleButtonSetState(level_buttons[i], i == tarn_error_level, False);
    XtManageChild(options_form);
    XRaiseWindow(XtDisplay(options_shell), XtWindow(options_shell));
}
