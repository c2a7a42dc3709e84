/* Xqhf.h - the help window: a top-level window around one HTML widget (XqHTML.h) with a
 * File menu, a button bar, the document's title and location, a status line, a history
 * per window, links followed relative to the document, search, saving as text, HTML or
 * PostScript, printing through a command the user types, and cloning.  The tool opens
 * it through XqhfShowFile; the first window is made on first use and reused.
 *
 * Documents and the images they name are local files ("localfile:" followed by a path,
 * or "file://localhost/" followed by a path); only regular files are opened.  Strings
 * handed in are copied; the strings handed out say at their declaration who owns them.
 */
#ifndef TAVRE_XQHF_H
#define TAVRE_XQHF_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

/* The entries of the window's shell "Help" that the tool puts in its fallback resources
 * (labels, colours and fonts of the window); NULL-terminated. */
extern const char *const XqhfHelpResources[];

/* Shows a local file (a path) in the help window, making the window on the first call;
 * the window's shell. */
Widget XqhfShowFile(Display *display, const char *path);
/* The same for a location; on the first call the location becomes the window's home.
 * An empty location only shows the window. */
Widget XqhfShowUrl(Display *display, const char *url);
/* A new help window (not yet realized): its shell. */
Widget XqhfCreateStdWindow(Display *display);
/* Closes a window: the first (or only) window is unmapped and kept for the next
 * XqhfShowFile, any other is destroyed. */
void XqhfExitWindow(Widget html);

/* Loading into a window's HTML widget, with a history entry.  XqhfLoadUrl and
 * XqhfLoadFile return 1 when the document was loaded, 0 when not (an error dialog said
 * why, or the location is not a local file).  XqhfLoadString shows a text under a
 * location. */
int XqhfLoadUrl(Widget html, const char *url);
int XqhfLoadFile(Widget html, const char *path);
void XqhfLoadString(Widget html, const char *location, const char *text);

void XqhfSetHome(Widget html, const char *url);
/* The window's home location; valid until the home changes or the window goes. */
const char *XqhfGetHome(Widget html);
void XqhfSetStatus(Widget html, const char *message);
void XqhfSetBusyCursor(Widget shell, int on);

/* "localfile:" and the path, in a buffer the next call reuses. */
const char *XqhfMakeLocalFileUrl(const char *path);
/* A link resolved against a location (both may carry "localfile:"), in a buffer the
 * next call reuses.  A reference with a scheme of its own (http:, mailto:, ...) comes
 * back as it is. */
const char *XqhfResolveRelativeFile(const char *base, const char *reference);
const char *XqhfResolveRelativeUrl(const char *base, const char *reference);

/* Modal dialogs of a window.  The question dialogs return the text entered, XtMalloc'ed
 * for the caller, or NULL when cancelled; XqhfGetQueryStringSave offers *remembered as
 * the default and remembers the answer there (XtMalloc'ed; the caller keeps it). */
char *XqhfGetQueryString(Widget html, const char *question, const char *defaultText);
char *XqhfGetQueryStringSave(Widget html, const char *question, char **remembered);
void XqhfErrorMessage(Widget html, const char *message);
void XqhfInfoMessage(Widget html, const char *message);

Widget XqhfGetHtmlWidget(Widget shell);
Widget XqhfGetShellWidget(Widget html);
/* Sets the text of a label or a text field. */
void XqhfSetValue(Widget widget, const char *text);
/* A string resource ("html", "title") of the widget; the widget's own. */
const char *XqhfGetStringValue(Widget widget, const char *name);

#ifdef __cplusplus
}

/* A link resolved against a location, as XqhfResolveRelativeFile. */
std::string XqhfResolve(const std::string &base, const std::string &reference);
#endif

#endif
