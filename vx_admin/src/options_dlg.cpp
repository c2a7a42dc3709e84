// options_dlg.cpp - the User Options dialog of the main window.
//
// Owns the dialog (created once, hidden between uses) and changes nothing but the
// message level tarn_error_level, and only on OK.

#include "options_dlg.h"

#include "admin.h"
#include "messages.h"

#include <Xm/Frame.h>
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

void build()
{
    options_shell = tarn_dialog_shell("options_dialog", "User Options", hide, nullptr);
    options_form = tarn_dialog_pane(options_shell, false);
    Widget frame = XmCreateFrame(options_form, const_cast<char *>("option_frame"), nullptr, 0);
    tarn_attach_below(frame, nullptr);
    Widget radio = XmCreateRadioBox(frame, const_cast<char *>("option_types"), nullptr, 0);
    for (int i = 0; i < level_count; ++i) {
        XmString label = XmStringCreateLocalized(const_cast<char *>(level_labels[i]));
        Arg args[1];
        XtSetArg(args[0], XmNlabelString, label);
        level_buttons[i] = XmCreateToggleButton(radio, const_cast<char *>(level_names[i]), args, 1);
        XmStringFree(label);
        XtManageChild(level_buttons[i]);
    }
    XtManageChild(radio);
    XtManageChild(frame);

    tarn_action_buttons(options_form, frame, "OK", option_ok, hide, "auserop.pdf");
}

}  // namespace

void user_options_dialog()
{
    if (!options_shell)
        build();
    for (int i = 0; i < level_count; ++i)
        XmToggleButtonSetState(level_buttons[i], i == tarn_error_level, False);
    tarn_show_dialog(options_form);
}
