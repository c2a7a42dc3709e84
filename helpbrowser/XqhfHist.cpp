// XqhfHist.cpp - the history of a help window: locations and titles in the order they
// were visited, the current entry, and the Back and Forward buttons kept sensitive only
// where there is somewhere to go.

#include "XqhfP.h"

void XqhfAddToWindowHistory(XqhfWindow *window, const std::string &url, const std::string &title)
{
    // A new entry drops what lay ahead of the current one.
    if (!window->urls.empty()) {
        window->urls.resize(window->current + 1);
        window->titles.resize(window->current + 1);
    }
    if (window->urls.capacity() == 0) {
        window->urls.reserve(2);
        window->titles.reserve(2);
    }
    window->urls.push_back(url);
    window->titles.push_back(title);
    window->current = window->urls.size() - 1;
    XqhfUpdateHistoryButtons(window);
}

void XqhfUpdateHistoryButtons(XqhfWindow *window)
{
    if (window->back)
        XtSetSensitive(window->back, window->current > 0);
    if (window->forward)
        XtSetSensitive(window->forward, window->current + 1 < window->urls.size());
}
