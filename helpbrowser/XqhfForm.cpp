// XqhfForm.cpp - the help window's widgets: the shell "Help" and its form "top" with the
// menu bar, the button bar, the title and location lines, the status line, the scrolled
// HTML widget and the keyboard area; the record of each window, kept in the X context
// manager under its HTML widget and freed with it; and the process-wide window state.

#include "XqhfP.h"

#include "XqHTML.h"

#include <X11/StringDefs.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>

namespace {

#define S(text) const_cast<char *>(text)

XContext windowContext()
{
    static const XContext context = XUniqueContext();
    return context;
}

Widget shownHtml = nullptr;
Widget firstShell = nullptr;

// Every window's record; one goes when its shell is destroyed.
std::vector<std::unique_ptr<XqhfWindow>> &windows()
{
    static std::vector<std::unique_ptr<XqhfWindow>> records;
    return records;
}

// The HTML widget goes first: the window is no longer found, its print jobs stop, and a
// dialog it waits for is told.
void htmlDestroyed(Widget html, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    XDeleteContext(XtDisplay(html), reinterpret_cast<XID>(html), windowContext());
    XqhfCancelPrints(window);
    if (window->dialog) {
        window->dialog->windowGone = true;
        window->dialog->done = true;
    }
    if (html == shownHtml)
        shownHtml = nullptr;
}

// The record goes with the shell, whose destroy callbacks run after those of every
// widget in it (its dialogs included, which still use the record).
void shellDestroyed(Widget shell, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    if (shell == firstShell)
        firstShell = nullptr;
    auto &records = windows();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [window](const std::unique_ptr<XqhfWindow> &r) { return r.get() == window; }),
                  records.end());
}

Widget attachBelow(Widget w, Widget above)
{
    XtVaSetValues(w, XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, nullptr);
    return w;
}

// A label on the left and a read-only text field beside it, below `above`.
Widget labelledField(Widget form, Widget above, const char *label, const char *field)
{
    Widget name = XmCreateLabelGadget(form, S(label), nullptr, 0);
    attachBelow(name, above);
    XtVaSetValues(name, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(name);
    Widget text = XmCreateTextField(form, S(field), nullptr, 0);
    attachBelow(text, above);
    XtVaSetValues(text, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, name, XmNrightAttachment,
                  XmATTACH_FORM, XmNeditable, False, XmNcursorPositionVisible, False, XmNtraversalOn, False,
                  nullptr);
    XtManageChild(text);
    return text;
}

char *resolveSource(Widget html, const char *source)
{
    XqhfWindow *window = XqhfWindowOf(html);
    if (!window || !source)
        return nullptr;
    return XtNewString(XqhfResolve(window->location, source).c_str());
}

} // namespace

const char *const XqhfHelpResources[] = {
    "Help*background: #b9b4a4",
    "Help*foreground: black",
    "Help*title: vx_admin HTML Help",
    "Help*iconName: vx_admin HTML Help",
    "Help*top*menuBar*background: #b9b4a4",
    "Help*top*menuBar*foreground: black",
    "Help*top*textvp.background: #Adbdc6",
    "Help*top*buttonBar.background: #Adbdc6",
    "Help*top*docTitle.background: #Adbdc6",
    "Help*top*docLoc.background: #Adbdc6",
    "Help*top*anchorColor: #0000aa",
    "Help*fontList: -*-helvetica-medium-r-normal--14-*-*-*-*-*-*-*",
    "Help*XmCascadeButtonGadget.fontList: -*-helvetica-bold-r-normal--14-*-*-*-*-*-*-*",
    "Help*XmLabelGadget.fontList: -*-helvetica-bold-r-normal--14-*-*-*-*-*-*-*",
    "Help*XmPushButtonGadget.fontList: -*-helvetica-bold-r-normal--14-*-*-*-*-*-*-*",
    "Help*XqHTML.Font: -*-times-medium-r-normal-*-14-*-*-*-*-*-*-*",
    "Help*docTitleLabel.labelString: Document Title:",
    "Help*docTitleLabel.topOffset: 6",
    "Help*docLocLabel.labelString: Location:",
    "Help*docLocLabel.topOffset: 6",
    "Help*file.labelString: File",
    "Help*file.mnemonic: F",
    "Help*_pulldown.savetext.labelString: Save Plaintext...",
    "Help*_pulldown.savetext.mnemonic: P",
    "Help*_pulldown.savehtml.labelString: Save HTML...",
    "Help*_pulldown.savehtml.mnemonic: H",
    "Help*_pulldown.savepostscript.labelString: Save Postscript...",
    "Help*_pulldown.savepostscript.mnemonic: o",
    "Help*_pulldown.printpostscript.labelString: Print...",
    "Help*_pulldown.printpostscript.mnemonic: r",
    "Help*_pulldown.exit.labelString: Close",
    "Help*_pulldown.exit.mnemonic: C",
    "Help*_pulldown.clone.labelString: Clone Window",
    "Help*_pulldown.clone.mnemonic: W",
    "Help*_pulldown.search.labelString: Search",
    "Help*_pulldown.search.mnemonic: S",
    "Help*_pulldown.search_again.labelString: Search Again",
    "Help*_pulldown.search_again.mnemonic: A",
    "Help*buttonBar.exit.labelString: Close",
    "Help*buttonBar.search.labelString: Search",
    "Help*buttonBar.search_again.labelString: Search Again",
    "Help*buttonBar.back.labelString: Back",
    "Help*buttonBar.back.sensitive: False",
    "Help*buttonBar.forward.labelString: Forward",
    "Help*buttonBar.forward.sensitive: False",
    "Help*buttonBar.home.labelString: Home",
    "Help*top*textvp.width: 600",
    "Help*top*textvp.height: 600",
    nullptr,
};

XqhfWindow *XqhfWindowOf(Widget html)
{
    if (!html)
        return nullptr;
    XPointer record = nullptr;
    if (XFindContext(XtDisplay(html), reinterpret_cast<XID>(html), windowContext(), &record) != 0)
        return nullptr;
    return reinterpret_cast<XqhfWindow *>(record);
}

Widget XqhfShownHtml()
{
    return shownHtml;
}

void XqhfSetShownHtml(Widget html)
{
    shownHtml = html;
}

Widget XqhfFirstShell()
{
    return firstShell;
}

int XqhfWindowCount()
{
    return static_cast<int>(windows().size());
}

Widget XqhfCreateStdWindow(Display *display)
{
    if (!display)
        return nullptr;
    const char *name = nullptr, *applicationClass = nullptr;
    XtGetApplicationNameAndClass(display, const_cast<String *>(&name), const_cast<String *>(&applicationClass));
    Widget shell = XtVaAppCreateShell("Help", applicationClass, applicationShellWidgetClass, display,
                                      XmNallowShellResize, True, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    windows().push_back(std::make_unique<XqhfWindow>());
    XqhfWindow *window = windows().back().get();
    window->shell = shell;

    Widget top = XmCreateForm(shell, S("top"), nullptr, 0);
    Widget menuBar = XmCreateMenuBar(top, S("menuBar"), nullptr, 0);
    XtVaSetValues(menuBar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    XqhfCreateMenu(window, menuBar);
    XtManageChild(menuBar);

    Widget frame = XmCreateFrame(top, S("buttonBarFrame"), nullptr, 0);
    attachBelow(frame, menuBar);
    XtVaSetValues(frame, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget buttonBar = XmCreateRowColumn(frame, S("buttonBar"), nullptr, 0);
    XtVaSetValues(buttonBar, XmNorientation, XmHORIZONTAL, nullptr);
    XqhfCreateButtons(window, buttonBar);
    XtManageChild(buttonBar);
    XtManageChild(frame);

    window->titleField = labelledField(top, frame, "docTitleLabel", "docTitle");
    window->locationField = labelledField(top, window->titleField, "docLocLabel", "docLoc");

    window->status = XmCreateLabel(top, S("statusLine"), nullptr, 0);
    attachBelow(window->status, window->locationField);
    XtVaSetValues(window->status, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    // Sized once for a line of text and never again: a status line that grew and shrank
    // with its text would move the document under the pointer each time it enters or
    // leaves a link.
    XqhfSetValue(window->status, "  ");
    XtVaSetValues(window->status, XmNrecomputeSize, False, nullptr);
    XtManageChild(window->status);

    // The keyboard area: a small drawing area that holds the focus and takes the keys.
    Widget keypress = XmCreateDrawingArea(top, S("keypress"), nullptr, 0);
    XtVaSetValues(keypress, XmNwidth, 1, XmNheight, 1, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNtraversalOn, True, XmNnavigationType, XmTAB_GROUP, nullptr);
    XtManageChild(keypress);

    Widget viewport = XmCreateScrolledWindow(top, S("textvp"), nullptr, 0);
    XtVaSetValues(viewport, XmNscrollingPolicy, XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE,
                  XmNscrollBarDisplayPolicy, XmSTATIC, nullptr);
    attachBelow(viewport, window->status);
    XtVaSetValues(viewport, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, keypress, nullptr);
    window->html = XtVaCreateManagedWidget("text", xqHTMLWidgetClass, viewport, XqNresolveSrc,
                                           reinterpret_cast<XtPointer>(resolveSource), nullptr);
    XtManageChild(viewport);
    XtVaSetValues(top, XmNinitialFocus, keypress, nullptr);
    XtManageChild(top);

    XSaveContext(display, reinterpret_cast<XID>(window->html), windowContext(), reinterpret_cast<XPointer>(window));
    XtAddCallback(window->html, XtNdestroyCallback, htmlDestroyed, window);
    XtAddCallback(shell, XtNdestroyCallback, shellDestroyed, window);
    XqhfInstallCallbacks(window, keypress);
    if (!firstShell)
        firstShell = shell;
    return shell;
}

void XqhfRealize(Widget shell)
{
    XtRealizeWidget(shell);
    XtVaSetValues(shell, XmNallowShellResize, False, nullptr);
}

Widget XqhfGetHtmlWidget(Widget shell)
{
    Widget top = shell ? XtNameToWidget(shell, "top") : nullptr;
    return top ? XtNameToWidget(top, "textvp.text") : nullptr;
}

Widget XqhfGetShellWidget(Widget html)
{
    // text -> textvp -> top -> the shell
    Widget w = html;
    for (int i = 0; i < 3 && w; ++i)
        w = XtParent(w);
    return w;
}

void XqhfExitWindow(Widget html)
{
    XqhfWindow *window = XqhfWindowOf(html);
    if (!window)
        return;
    // The first window stays for the next document; withdrawn, the window manager
    // forgets it until it is mapped again.
    if (XqhfWindowCount() == 1 || window->shell == firstShell) {
        if (XtIsRealized(window->shell))
            XWithdrawWindow(XtDisplay(window->shell), XtWindow(window->shell),
                            XScreenNumberOfScreen(XtScreen(window->shell)));
        return;
    }
    XtDestroyWidget(window->shell);
}
