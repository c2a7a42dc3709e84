// XqhfLoad.cpp - loading a location into a help window: the local file it names read
// whole (only a regular file of at most 32 MB, so that a link to a FIFO or a device
// cannot hang the window), shown under its location with its title, entered in the
// history when asked, and scrolled to the named anchor after '#'.

#include "XqhfP.h"

#include "XqHTML.h"
#include "subs_open.h"

namespace {

const std::string kLocalFile = "localfile:";
const std::string kFileUrl = "file://localhost/";
constexpr std::uint64_t kMaxDocument = 32u << 20;
// The name in an error message is cut to this many characters.
constexpr size_t kMaxShownName = 1024;

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void gotoPiece(XqhfWindow *window, const std::string &name)
{
    int y = XqHTMLFindAnchorY(window->html, name.c_str());
    if (y < 0) {
        XqhfError(window, "Can't find named anchor");
        return;
    }
    XqHTMLSetY(window->html, y);
}

} // namespace

bool XqhfLocalPath(const std::string &url, std::string *path, std::string *anchor)
{
    std::string rest;
    if (startsWith(url, kLocalFile))
        rest = url.substr(kLocalFile.size());
    else if (startsWith(url, kFileUrl))
        rest = url.substr(kFileUrl.size() - 1); // the path keeps its leading '/'
    else
        return false;
    size_t hash = rest.find('#');
    *anchor = hash == std::string::npos ? std::string() : rest.substr(hash + 1);
    *path = rest.substr(0, hash);
    return true;
}

bool XqhfLoad(XqhfWindow *window, const std::string &url, bool history)
{
    std::string path, anchor;
    if (url.empty() || !XqhfLocalPath(url, &path, &anchor))
        return false;
    XqhfSetBusyCursor(window->shell, 1);
    std::string text;
    bool read = subs_read_file(path.c_str(), &text, SubsLinks::Follow, kMaxDocument);
    XqhfSetBusyCursor(window->shell, 0);
    if (!read) {
        XqhfError(window, "Can't open file \"" + path.substr(0, kMaxShownName) + "\"");
        return false;
    }
    XqhfShow(window, url, text, history);
    return true;
}

void XqhfShow(XqhfWindow *window, const std::string &location, const std::string &text, bool history)
{
    // The location is set first: laying the text out resolves its images against it.
    window->location = location;
    XqhfStatus(window, std::string());
    XqhfSetValue(window->locationField,
                 (startsWith(location, kLocalFile) ? location.substr(kLocalFile.size()) : location).c_str());
    XtVaSetValues(window->html, XqNhtml, text.c_str(), nullptr);
    const char *title = XqhfGetStringValue(window->html, XqNtitle);
    std::string shownTitle = title ? title : "";
    XqhfSetValue(window->titleField, shownTitle.c_str());
    if (history)
        XqhfAddToWindowHistory(window, location, shownTitle);
    size_t hash = location.find('#');
    if (hash != std::string::npos && hash + 1 < location.size())
        gotoPiece(window, location.substr(hash + 1));
}

int XqhfLoadUrl(Widget html, const char *url)
{
    XqhfWindow *window = XqhfWindowOf(html);
    // Copied first: the caller's text may be a buffer that resolving reuses.
    std::string location = url ? url : "";
    return window && XqhfLoad(window, location, true) ? 1 : 0;
}

int XqhfLoadFile(Widget html, const char *path)
{
    return path ? XqhfLoadUrl(html, XqhfMakeLocalFileUrl(path)) : 0;
}

void XqhfLoadString(Widget html, const char *location, const char *text)
{
    if (XqhfWindow *window = XqhfWindowOf(html))
        XqhfShow(window, location ? location : "", text ? text : "", true);
}
