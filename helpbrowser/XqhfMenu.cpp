// XqhfMenu.cpp - the help window's File menu, and the operations it shares with the
// button bar: search, search again (case ignored unless QHELP_CONSIDER_CASE is set), and
// the clone of a window.

#include "XqhfP.h"

#include "XqHTML.h"

#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstdlib>

namespace {

// Builds the File menu from a table and carries out the searches and the cloning behind its
// entries. A button's callback is an XqhfRun instance, which takes the window record from its
// client data and calls one operation with it. XqhfSearch stores the accepted text in searchText,
// and XqhfSearchAgain takes it from there in whichever window it is started.
#define S(text) const_cast<char *>(text)

// Remembered for the whole process, as every window asks the same question.
std::string searchText;

// XqhfRun accepts only a function of the window alone, so each kind of save needs a small function
// that fixes the second argument of XqhfSave.
void saveText(XqhfWindow *window)
{
    XqhfSave(window, XqhfSaveKind::Text);
}

void saveHtml(XqhfWindow *window)
{
    XqhfSave(window, XqhfSaveKind::Html);
}

void savePostScript(XqhfWindow *window)
{
    XqhfSave(window, XqhfSaveKind::PostScript);
}

struct MenuItem {
    const char *name;
    XtCallbackProc activate; // NULL: a separator
};

const MenuItem kFileMenu[] = {
    {"clone", XqhfRun<XqhfClone>},
    {"sep1", nullptr},
    {"search", XqhfRun<XqhfSearch>},
    {"search_again", XqhfRun<XqhfSearchAgain>},
    {"sep2", nullptr},
    {"savetext", XqhfRun<saveText>},
    {"savehtml", XqhfRun<saveHtml>},
    {"savepostscript", XqhfRun<savePostScript>},
    {"sep3", nullptr},
    {"printpostscript", XqhfRun<XqhfPrint>},
    {"sep3", nullptr},
    {"exit", XqhfRun<XqhfClose>},
};

void searchFor(XqhfWindow *window, const std::string &text)
{
    // Only the presence of the variable counts: set to an empty value, it still makes the search
    // mind case.
    bool ignoreCase = std::getenv("QHELP_CONSIDER_CASE") == nullptr;
    if (!XqHTMLSearchText(window->html, text.c_str(), ignoreCase))
        XqhfError(window, "Not found");
}

} // namespace

void XqhfCreateMenu(XqhfWindow *window, Widget menuBar)
{
    Widget pulldown = XmCreatePulldownMenu(menuBar, S("_pulldown"), nullptr, 0);
    for (const MenuItem &item : kFileMenu) {
        if (!item.activate) {
            XtManageChild(XmCreateSeparatorGadget(pulldown, S(item.name), nullptr, 0));
            continue;
        }
        Widget button = XmCreatePushButtonGadget(pulldown, S(item.name), nullptr, 0);
        XtAddCallback(button, XmNactivateCallback, item.activate, window);
        XtManageChild(button);
    }
    Widget cascade = XmCreateCascadeButtonGadget(menuBar, S("file"), nullptr, 0);
    XtVaSetValues(cascade, XmNsubMenuId, pulldown, nullptr);
    XtManageChild(cascade);
}

void XqhfSearch(XqhfWindow *window)
{
    // False covers a cancelled prompt and a window that went while it was up, so searchFor does
    // not run on a record that is gone.
    if (XqhfAsk(window, "Search for string:", &searchText))
        searchFor(window, searchText);
}

void XqhfSearchAgain(XqhfWindow *window)
{
    if (searchText.empty()) {
        XqhfError(window, "No search string");
        return;
    }
    searchFor(window, searchText);
}

void XqhfClone(XqhfWindow *window)
{
    Widget shell = XqhfCreateStdWindow(XtDisplay(window->shell));
    if (!shell)
        return;
    XqhfWindow *copy = XqhfWindowOf(XqhfGetHtmlWidget(shell));
    copy->home = window->home;
    XqhfRealize(shell);
    // The text comes from the old widget, not from a file, so a document given as a string can be
    // cloned too. The copy starts with a single history entry.
    const char *html = XqhfGetStringValue(window->html, "html");
    XqhfShow(copy, window->location, html ? html : "", true);
}
