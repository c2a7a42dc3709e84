// XqhfUrl.cpp - the help window's entry: a local file or location shown in the window
// made on first use (and shown again after it was closed), and the locations of local
// files.

#include "XqhfP.h"

const char *XqhfMakeLocalFileUrl(const char *path)
{
    static std::string url;
    url = std::string("localfile:") + (path ? path : "");
    return url.c_str();
}

Widget XqhfShowUrl(Display *display, const char *url)
{
    std::string location = url ? url : "";
    Widget html = XqhfShownHtml();
    Widget shell;
    if (!html) {
        shell = XqhfCreateStdWindow(display);
        if (!shell)
            return nullptr;
        html = XqhfGetHtmlWidget(shell);
        XqhfWindowOf(html)->home = location;
        XqhfRealize(shell);
        XqhfSetShownHtml(html);
    } else {
        shell = XqhfGetShellWidget(html);
        XtMapWidget(shell);
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    }
    if (!location.empty())
        XqhfLoad(XqhfWindowOf(html), location, true);
    return shell;
}

Widget XqhfShowFile(Display *display, const char *path)
{
    return XqhfShowUrl(display, XqhfMakeLocalFileUrl(path));
}
