// XqhfUtil.cpp - the help window's modal dialogs (one prompt, one error and one
// information dialog per window, made on first use), the status line, and setting and
// reading the texts of its widgets.
//
// A dialog is waited for in a local event loop under an exclusive grab.  The loop ends
// when the dialog is answered, unmapped (the window manager's close) or its window is
// destroyed; in the last case nothing of the window is touched again.

#include "XqhfP.h"

#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

namespace {

// Turns Motif's callback-driven dialogs into calls that return an answer, and moves text between
// C++ strings and widgets. XqhfDoDialog keeps an XqhfDialogRun on its stack and points
// window->dialog at it; the dialog callbacks reach the run through the window record and mark it
// done, which ends the event loop. The public functions taking an HTML widget look up its window
// first and do nothing when there is none.
#define S(text) const_cast<char *>(text)

// The caller owns the result and releases it with XmStringFree once a widget has been given it, as
// Motif widgets keep their own copy.
XmString xmString(const std::string &text)
{
    return XmStringCreateLtoR(S(text.c_str()), S(XmFONTLIST_DEFAULT_TAG));
}

// Copies the prompt's text into the run while the dialog still exists; done is set last, and the
// loop in XqhfDoDialog sees it after this callback returns. Without a run nobody is waiting, and
// the click is ignored.
void answered(Widget dialog, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    XqhfDialogRun *run = window->dialog;
    if (!run)
        return;
    run->ok = true;
    if (dialog == window->prompt) {
        Widget field = XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        char *text = field ? XmTextGetString(field) : nullptr;
        run->text = text ? text : "";
        XtFree(text);
    }
    run->done = true;
}

// Serves both the Cancel button and the unmapping of the dialog. It leaves ok alone, so an unmap
// that follows OK does not turn the answer into a cancellation.
void cancelled(Widget, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    if (window->dialog)
        window->dialog->done = true;
}

// Empties the slot that held the dialog, so that the next request makes a new one instead of using
// a destroyed widget, and ends a wait that could no longer be answered.
void dialogDestroyed(Widget dialog, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    for (Widget *slot : {&window->prompt, &window->error, &window->information})
        if (*slot == dialog)
            *slot = nullptr;
    if (window->dialog)
        window->dialog->done = true;
}

Widget makeDialog(XqhfWindow *window, XqhfDialogKind kind)
{
    const char *title = kind == XqhfDialogKind::Prompt ? "Help Prompt"
                        : kind == XqhfDialogKind::Error ? "Help Error"
                                                        : "Help Information";
    XmString xmTitle = xmString(title);
    Arg args[1];
    XtSetArg(args[0], XmNdialogTitle, xmTitle);
    Widget dialog;
    if (kind == XqhfDialogKind::Prompt) {
        dialog = XmCreatePromptDialog(window->shell, S("prompt"), args, 1);
        XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
    } else {
        dialog = kind == XqhfDialogKind::Error ? XmCreateErrorDialog(window->shell, S("error"), args, 1)
                                               : XmCreateInformationDialog(window->shell, S("information"), args, 1);
        XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    }
    XmStringFree(xmTitle);
    XtAddCallback(dialog, XmNokCallback, answered, window);
    XtAddCallback(dialog, XmNcancelCallback, cancelled, window);
    XtAddCallback(dialog, XmNunmapCallback, cancelled, window);
    XtAddCallback(dialog, XtNdestroyCallback, dialogDestroyed, window);
    return dialog;
}

} // namespace

bool XqhfDoDialog(XqhfWindow *window, XqhfDialogKind kind, const std::string &message,
                  const std::string &defaultText, std::string *answer)
{
    // A reference to the slot, not a copy of the widget: when dialogDestroyed clears the slot
    // during the loop, the test after the loop sees it.
    Widget &dialog = kind == XqhfDialogKind::Prompt ? window->prompt
                     : kind == XqhfDialogKind::Error ? window->error
                                                     : window->information;
    if (!dialog)
        dialog = makeDialog(window, kind);
    XmString text = xmString(message);
    if (kind == XqhfDialogKind::Prompt) {
        XmString value = xmString(defaultText);
        XtVaSetValues(dialog, XmNselectionLabelString, text, XmNtextString, value, nullptr);
        XmStringFree(value);
    } else {
        XtVaSetValues(dialog, XmNmessageString, text, nullptr);
    }
    XmStringFree(text);

    XqhfDialogRun run;
    // Dialogs can nest, since an event handled in the loop below may open another one for the same
    // window. The outer run is put back when the inner one ends.
    XqhfDialogRun *outer = window->dialog;
    window->dialog = &run;
    Widget shell = XtParent(dialog);
    XtManageChild(dialog);
    XtAddGrab(shell, True, False);
    // XtIMAll serves timers and other input sources as well as X events, so work such as feeding a
    // print pipe goes on while the dialog is up. Callbacks run from here may also destroy the
    // window.
    XtAppContext app = XtWidgetToApplicationContext(shell);
    while (!run.done)
        XtAppProcessEvent(app, XtIMAll);
    // The run lives on this stack and can be read even now; window and the dialog reference into
    // it cannot, so this test comes before any use of them.
    if (run.windowGone)
        return false;
    window->dialog = outer;
    if (dialog) {
        XtRemoveGrab(shell);
        if (XtIsManaged(dialog))
            XtUnmanageChild(dialog);
    }
    // The caller's string is written only after OK, so a cancelled prompt leaves it as it was.
    if (run.ok && answer)
        *answer = run.text;
    return run.ok;
}

void XqhfError(XqhfWindow *window, const std::string &message)
{
    // The status line may still name the link that led here; it is stale after an error.
    XqhfStatus(window, std::string());
    XqhfDoDialog(window, XqhfDialogKind::Error, message, std::string(), nullptr);
}

bool XqhfAsk(XqhfWindow *window, const std::string &question, std::string *remembered)
{
    std::string answer;
    if (!XqhfDoDialog(window, XqhfDialogKind::Prompt, question, *remembered, &answer))
        return false;
    *remembered = answer;
    return true;
}

void XqhfStatus(XqhfWindow *window, const std::string &message)
{
    XqhfSetValue(window->status, message.c_str());
}

// Returns NULL for a cancelled prompt or an unknown widget, but an empty string when OK was
// pressed on an empty field. The caller frees the result with XtFree.
char *XqhfGetQueryString(Widget html, const char *question, const char *defaultText)
{
    XqhfWindow *window = XqhfWindowOf(html);
    std::string answer;
    if (!window || !XqhfDoDialog(window, XqhfDialogKind::Prompt, question ? question : "",
                                 defaultText ? defaultText : "", &answer))
        return nullptr;
    return XtNewString(answer.c_str());
}

// The remembered string must be NULL or come from Xt's allocator, because it is released with
// XtFree here. That happens only after the prompt has used it as its default; the caller and the
// remembered slot then hold separate copies.
char *XqhfGetQueryStringSave(Widget html, const char *question, char **remembered)
{
    char *answer = XqhfGetQueryString(html, question, remembered && *remembered ? *remembered : "");
    if (answer && remembered) {
        XtFree(*remembered);
        *remembered = XtNewString(answer);
    }
    return answer;
}

void XqhfErrorMessage(Widget html, const char *message)
{
    if (XqhfWindow *window = XqhfWindowOf(html))
        XqhfDoDialog(window, XqhfDialogKind::Error, message ? message : "", std::string(), nullptr);
}

void XqhfInfoMessage(Widget html, const char *message)
{
    if (XqhfWindow *window = XqhfWindowOf(html))
        XqhfDoDialog(window, XqhfDialogKind::Information, message ? message : "", std::string(), nullptr);
}

void XqhfSetStatus(Widget html, const char *message)
{
    if (XqhfWindow *window = XqhfWindowOf(html))
        XqhfStatus(window, message ? message : "");
}

// A widget that is neither kind of text field is treated as a label and given a compound string. A
// null widget is skipped, so callers need not check for window parts that were not made; null text
// clears the value.
void XqhfSetValue(Widget widget, const char *text)
{
    if (!widget)
        return;
    if (XmIsTextField(widget)) {
        XmTextFieldSetString(widget, S(text ? text : ""));
    } else if (XmIsText(widget)) {
        XmTextSetString(widget, S(text ? text : ""));
    } else {
        XmString label = xmString(text ? text : "");
        XtVaSetValues(widget, XmNlabelString, label, nullptr);
        XmStringFree(label);
    }
}

const char *XqhfGetStringValue(Widget widget, const char *name)
{
    // XtVaGetValues leaves the variable untouched for a resource the widget does not have, so the
    // result is then NULL.
    char *value = nullptr;
    if (widget && name)
        XtVaGetValues(widget, name, &value, nullptr);
    return value;
}
