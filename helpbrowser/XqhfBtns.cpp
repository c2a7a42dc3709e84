// XqhfBtns.cpp - the help window's button bar: Close, Search, Search Again, Back,
// Forward, Home, and the table of contents when QHELP_TOC names one.

#include "XqhfP.h"

#include <Xm/PushBG.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

#define S(text) const_cast<char *>(text)

struct Button {
    // Also the key for resources: "Help*buttonBar.exit.labelString" labels the "exit" button, so a
    // rename here must be made there too.
    const char *name;
    XtCallbackProc activate;
};

// Table order is the order along the bar. The back and forward rows must stay, since
// XqhfCreateButtons uses both widgets after its loop.
const Button kButtons[] = {
    {"exit", XqhfRun<XqhfClose>},  {"search", XqhfRun<XqhfSearch>}, {"search_again", XqhfRun<XqhfSearchAgain>},
    {"back", XqhfRun<XqhfBack>},   {"forward", XqhfRun<XqhfForward>}, {"home", XqhfRun<XqhfHome>},
};

// The window record is the callback's client data, so it must outlive the button; the shell's
// destroy callback frees it.
Widget makeButton(Widget bar, const char *name, XtCallbackProc activate, XqhfWindow *window)
{
    Widget button = XmCreatePushButtonGadget(bar, S(name), nullptr, 0);
    XtAddCallback(button, XmNactivateCallback, activate, window);
    XtManageChild(button);
    return button;
}

} // namespace

void XqhfCreateButtons(XqhfWindow *window, Widget bar)
{
    for (const Button &b : kButtons) {
        Widget button = makeButton(bar, b.name, b.activate, window);
        if (std::string(b.name) == "back")
            window->back = button;
        else if (std::string(b.name) == "forward")
            window->forward = button;
    }
    // Nothing to go back or forward to yet.
    XtSetSensitive(window->back, False);
    XtSetSensitive(window->forward, False);
    const char *toc = std::getenv("QHELP_TOC");
    // Unset and empty count alike: the bar then ends at Home.
    if (!toc || !*toc)
        return;
    Widget button = makeButton(bar, "mainTOC", XqhfRun<XqhfMainToc>, window);
    struct stat st;
    // Checked only while the bar is built, so a file that appears later leaves this window's
    // button greyed.
    if (stat(toc, &st) != 0)
        XtSetSensitive(button, False);
}

void XqhfMainToc(XqhfWindow *window)
{
    const char *toc = std::getenv("QHELP_TOC");
    if (toc && *toc)
        XqhfLoad(window, XqhfMakeLocalFileUrl(toc), true);
}
