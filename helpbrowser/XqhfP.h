// XqhfP.h - what the help window's modules share: the record of one window (found
// through the X context manager from its HTML widget), the history, the dialogs, the
// print jobs in flight, and the operations the menu, the buttons and the widget's
// callbacks start.  Nothing outside the Xqhf sources includes it.
#ifndef TAVRE_XQHFP_H
#define TAVRE_XQHFP_H

#include "Xqhf.h"

#include <memory>
#include <string>
#include <vector>

struct XqhfWindow;

// PostScript on its way to a printer command: fed from the event loop into the pipe of
// the command's input.
struct XqhfPrintJob {
    XqhfWindow *window = nullptr;
    int fd = -1;
    XtInputId input = 0;       // the pipe takes more
    XtInputId readerGone = 0;  // the pipe's reader closed it (an error condition)
    std::string data;
    size_t written = 0;
};

// A dialog being waited for: answered, cancelled, or its window gone.
struct XqhfDialogRun {
    bool done = false;
    bool ok = false;
    bool windowGone = false;
    std::string text;
};

// One help window.  Made with the window, freed when its HTML widget is destroyed.
struct XqhfWindow {
    Widget shell = nullptr, html = nullptr;
    Widget titleField = nullptr, locationField = nullptr, status = nullptr;
    Widget back = nullptr, forward = nullptr;
    std::string location; // the location last loaded
    std::string home;

    // History: locations and titles, the current entry (0 while empty).
    std::vector<std::string> urls, titles;
    size_t current = 0;

    Widget prompt = nullptr, error = nullptr, information = nullptr;
    XqhfDialogRun *dialog = nullptr; // the dialog waited for, told when the window goes

    std::vector<std::unique_ptr<XqhfPrintJob>> jobs;
};

// The record of an HTML widget of a help window, or NULL.
XqhfWindow *XqhfWindowOf(Widget html);

// Process-wide (XqhfForm): the window XqhfShowUrl shows (its HTML widget, NULL once that
// widget is gone), the first window ever made, and the number of windows.
Widget XqhfShownHtml();
void XqhfSetShownHtml(Widget html);
Widget XqhfFirstShell();
int XqhfWindowCount();

// Realizes a window made by XqhfCreateStdWindow at its initial size, which from then on
// only the user changes: scroll bars coming and going take their room from the document.
void XqhfRealize(Widget shell);

// Window parts (XqhfForm, XqhfMenu, XqhfBtns).
void XqhfCreateMenu(XqhfWindow *window, Widget menuBar);
void XqhfCreateButtons(XqhfWindow *window, Widget buttonBar);
// The widget's callbacks, the keys of the keyboard area and the close of the window
// manager (XqhfCb).
void XqhfInstallCallbacks(XqhfWindow *window, Widget keypress);

// Loading (XqhfLoad): with or without a history entry; true when loaded.
bool XqhfLoad(XqhfWindow *window, const std::string &url, bool history);
void XqhfShow(XqhfWindow *window, const std::string &location, const std::string &text, bool history);
// The path of a local location ("localfile:" or "file://localhost/" removed, its
// anchor cut off); false for any other location.
bool XqhfLocalPath(const std::string &url, std::string *path, std::string *anchor);

// History (XqhfHist) and navigation (XqhfNav).
void XqhfAddToWindowHistory(XqhfWindow *window, const std::string &url, const std::string &title);
void XqhfUpdateHistoryButtons(XqhfWindow *window);
void XqhfBack(XqhfWindow *window);
void XqhfForward(XqhfWindow *window);
void XqhfHome(XqhfWindow *window);

// The File menu's and the buttons' operations (XqhfMenu, XqhfFile).
void XqhfSearch(XqhfWindow *window);
void XqhfSearchAgain(XqhfWindow *window);
void XqhfClone(XqhfWindow *window);
enum class XqhfSaveKind { Text, Html, PostScript };
void XqhfSave(XqhfWindow *window, XqhfSaveKind kind);
void XqhfPrint(XqhfWindow *window);
// Stops the print jobs of a window that goes.
void XqhfCancelPrints(XqhfWindow *window);

// An Xt callback that runs an operation on the window given as client data.
template <void (*Operation)(XqhfWindow *)> void XqhfRun(Widget, XtPointer client, XtPointer)
{
    Operation(static_cast<XqhfWindow *>(client));
}
void XqhfClose(XqhfWindow *window);
void XqhfMainToc(XqhfWindow *window);

// Dialogs (XqhfUtil).
enum class XqhfDialogKind { Prompt, Error, Information };
// Shows the dialog and waits for it; true with the text entered for a prompt answered
// with OK.
bool XqhfDoDialog(XqhfWindow *window, XqhfDialogKind kind, const std::string &message,
                  const std::string &defaultText, std::string *answer);
void XqhfError(XqhfWindow *window, const std::string &message);
// Asks with a remembered answer as the default; false when cancelled.
bool XqhfAsk(XqhfWindow *window, const std::string &question, std::string *remembered);
void XqhfStatus(XqhfWindow *window, const std::string &message);

#endif
