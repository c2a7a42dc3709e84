// XqhfCb.cpp - what the help window does for its HTML widget and its keyboard area: the
// link under the pointer shown in the status line, a link clicked loaded with a history
// entry, the arrow and page keys scrolling the document, and the window manager's close.

#include "XqhfP.h"

#include "XqHTML.h"

#include <X11/keysym.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>

#include <algorithm>

namespace {

std::string anchorHref(Widget html)
{
    const char *href = XqhfGetStringValue(html, XqNanchorHref);
    return href ? href : "";
}

void trackAnchor(Widget html, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    std::string href = anchorHref(html);
    XqhfStatus(window, href.empty() ? std::string() : XqhfResolve(window->location, href));
}

void selectAnchor(Widget html, XtPointer client, XtPointer)
{
    auto *window = static_cast<XqhfWindow *>(client);
    std::string href = anchorHref(html);
    if (!href.empty())
        XqhfLoad(window, XqhfResolve(window->location, href), true);
}

void keyPressed(Widget, XtPointer client, XEvent *event, Boolean *)
{
    if (event->type != KeyPress)
        return;
    auto *window = static_cast<XqhfWindow *>(client);
    Widget html = window->html;
    KeySym key = XLookupKeysym(&event->xkey, 0);
    int step = 0;
    switch (key) {
    case XK_Left:
    case XK_Right: {
        int x = XqHTMLGetX(html, &step);
        XqHTMLSetX(html, std::max(0, key == XK_Left ? x - step : x + step));
        return;
    }
    case XK_Up:
    case XK_Down: {
        int y = XqHTMLGetYLine(html, &step);
        XqHTMLSetY(html, std::max(0, key == XK_Up ? y - step : y + step));
        return;
    }
    case XK_Prior:
    case XK_Next: {
        int y = XqHTMLGetYPara(html, &step);
        XqHTMLSetY(html, std::max(0, key == XK_Prior ? y - step : y + step));
        return;
    }
    default:
        return;
    }
}

void windowManagerClose(Widget, XtPointer client, XtPointer)
{
    XqhfClose(static_cast<XqhfWindow *>(client));
}

} // namespace

void XqhfInstallCallbacks(XqhfWindow *window, Widget keypress)
{
    XtAddCallback(window->html, XqNtrackAnchorCallback, trackAnchor, window);
    XtAddCallback(window->html, XqNselectAnchorCallback, selectAnchor, window);
    XtAddEventHandler(keypress, KeyPressMask, False, keyPressed, window);
    Atom close = XmInternAtom(XtDisplay(window->shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(window->shell, close, windowManagerClose, window);
}

void XqhfClose(XqhfWindow *window)
{
    XqhfExitWindow(window->html);
}
