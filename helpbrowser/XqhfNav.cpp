// XqhfNav.cpp - moving through a help window's history and to its home.  The current
// entry moves only when the document it names could be loaded.

#include "XqhfP.h"

void XqhfBack(XqhfWindow *window)
{
    if (window->urls.empty()) {
        XqhfError(window, "No history list");
        return;
    }
    if (window->current == 0) {
        XqhfError(window, "At beginning of history list");
        return;
    }
    if (XqhfLoad(window, window->urls[window->current - 1], false)) {
        --window->current;
        XqhfUpdateHistoryButtons(window);
    }
}

void XqhfForward(XqhfWindow *window)
{
    if (window->urls.empty()) {
        XqhfError(window, "Can't find history list");
        return;
    }
    if (window->current + 1 >= window->urls.size()) {
        XqhfError(window, "At end of history list");
        return;
    }
    if (XqhfLoad(window, window->urls[window->current + 1], false)) {
        ++window->current;
        XqhfUpdateHistoryButtons(window);
    }
}

void XqhfHome(XqhfWindow *window)
{
    XqhfLoad(window, window->home, true);
}

void XqhfSetHome(Widget html, const char *url)
{
    if (XqhfWindow *window = XqhfWindowOf(html))
        window->home = url ? url : "";
}

const char *XqhfGetHome(Widget html)
{
    XqhfWindow *window = XqhfWindowOf(html);
    return window ? window->home.c_str() : nullptr;
}
