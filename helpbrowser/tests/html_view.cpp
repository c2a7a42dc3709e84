// html_view.cpp - the HTML widget under test, and the help window's application.

#include "html_view.h"

#include "Xqhf.h"

#include <Xm/ScrolledW.h>

#include <cstring>

namespace gui = tavre::gui;

namespace {

// Drives one XqHTML widget for the tests: it loads pages, sends pointer events and finds where a
// text stands in the window. The constructor creates the widgets, registers the two recording
// callbacks and realizes the shell; load then replaces the page, after which the widget's display
// list can be searched. The html_* functions do that search on any XqHTML widget, and item_of and
// point_of forward to them. Points handed out are window coordinates with the scroll offset
// already taken off, so they can go straight to press, move and release.
char *const kViewResources[] = {
    const_cast<char *>("*text.font: 9x15"),
    const_cast<char *>("*text.boldFont: 9x15bold"),
    const_cast<char *>("*text.italicFont: 9x15"),
    const_cast<char *>("*text.fixedFont: 9x15"),
    const_cast<char *>("*text.header1Font: 10x20"),
    const_cast<char *>("*text.header2Font: 10x20"),
    const_cast<char *>("*text.header3Font: 10x20"),
    const_cast<char *>("*text.header4Font: 10x20"),
    const_cast<char *>("*text.header5Font: 10x20"),
    const_cast<char *>("*text.header6Font: 10x20"),
    const_cast<char *>("*text.addressFont: 9x15"),
    const_cast<char *>("*text.background: white"),
    const_cast<char *>("*text.foreground: black"),
    const_cast<char *>("*text.anchorColor: blue"),
    const_cast<char *>("*text.header2Color: red"),
    const_cast<char *>("*text.psBoldFont: Helvetica-Bold@13"),
    nullptr,
};

void recordSelect(Widget w, XtPointer client, XtPointer)
{
    char *href = nullptr;
    XtVaGetValues(w, XqNanchorHref, &href, nullptr);
    // A std::string must not be built from a null pointer, so a callback without an href is
    // recorded as the text "<null>" and still counts as an entry.
    static_cast<HtmlView *>(client)->selected.push_back(href ? href : "<null>");
}

void recordTrack(Widget w, XtPointer client, XtPointer)
{
    char *href = nullptr;
    XtVaGetValues(w, XqNanchorHref, &href, nullptr);
    static_cast<HtmlView *>(client)->tracked.push_back(href ? href : "<null>");
}

} // namespace

HtmlView::HtmlView(int width, int height, bool scrolled)
{
    app = gui::open_app("XqHTMLTest", const_cast<String *>(kViewResources));
    // Without this the shell turns down its child's requests for a new size.
    XtVaSetValues(app.top, XtNallowShellResize, True, nullptr);
    Widget parent = app.top;
    if (scrolled) {
        // With XmAPPLICATION_DEFINED the scrolled window leaves all scrolling to others, so the
        // HTML widget has to handle its own scroll position.
        viewport = XtVaCreateManagedWidget("textvp", xmScrolledWindowWidgetClass, app.top, XmNscrollingPolicy,
                                           XmAPPLICATION_DEFINED, XmNwidth, width, XmNheight, height, nullptr);
        parent = viewport;
    }
    html = XtVaCreateManagedWidget("text", xqHTMLWidgetClass, parent, XtNwidth, width, XtNheight, height, nullptr);
    // The callbacks get this object's address as client data, so the HtmlView must stay where it
    // is while the widget lives; the deleted copy operations help to keep that so.
    XtAddCallback(html, XqNselectAnchorCallback, recordSelect, this);
    XtAddCallback(html, XqNtrackAnchorCallback, recordTrack, this);
    XtRealizeWidget(app.top);
    gui::settle(app.top);
}

HtmlView::~HtmlView()
{
    // Destroying the shell destroys the viewport and the HTML widget with it, so neither needs a
    // call of its own.
    XtDestroyWidget(app.top);
}

void HtmlView::load(const std::string &text)
{
    XtVaSetValues(html, XqNhtml, text.c_str(), nullptr);
    gui::settle(app.top);
}

XqHTMLPart &HtmlView::state() const
{
    return reinterpret_cast<XqHTMLWidget>(html)->html;
}

XdDisplayItem *HtmlView::item_of(const std::string &text) const
{
    return html_item_of(html, text);
}

bool HtmlView::point_of(const std::string &text, int *x, int *y, int character) const
{
    return html_point_of(html, text, x, y, character);
}

void HtmlView::press(int x, int y, unsigned button)
{
    gui::press(html, x, y, button);
}

void HtmlView::release(int x, int y, unsigned button)
{
    gui::release(html, x, y, button);
}

void HtmlView::move(int x, int y, unsigned buttons)
{
    gui::move(html, x, y, buttons);
}

// The motion goes through the midpoint, so a drag from (10, 20) to (30, 40) also reports (20, 30).
// Both moves carry Button1Mask because a motion event tells of a held button only through its
// state.
void HtmlView::drag(int x1, int y1, int x2, int y2)
{
    press(x1, y1);
    move((x1 + x2) / 2, (y1 + y2) / 2, Button1Mask);
    move(x2, y2, Button1Mask);
    release(x2, y2);
    gui::settle(app.top);
}

// Looks at one item at a time, so a text spread over two items is not found. A widget without a
// display list yields NULL.
XdDisplayItem *html_item_of(Widget html, const std::string &text)
{
    XdDisplayList *list = reinterpret_cast<XqHTMLWidget>(html)->html.list;
    for (XdDisplayItem *item = list ? list->first : nullptr; item; item = item->next) {
        if (item->type == &XdTypeText &&
            std::string(item->u.text.string, item->u.text.length).find(text) != std::string::npos)
            return item;
    }
    return nullptr;
}

// Measures the text before the match, then adds half the match or, with a character given, the way
// to the middle of that character. With 9-pixel characters and "see below" at x1 = 10, "below"
// starts at 10 + 36 = 46; its middle is 46 + 22 = 68 and its character 1 is at 46 + 9 + 4 = 59.
// The character counts from the start of the match. The outputs stay untouched when no item
// matches, but are set when the point lies outside the window.
bool html_point_of(Widget html, const std::string &text, int *x, int *y, int character)
{
    XdDisplayItem *item = html_item_of(html, text);
    if (!item)
        return false;
    const XqHTMLPart &h = reinterpret_cast<XqHTMLWidget>(html)->html;
    std::string whole(item->u.text.string, item->u.text.length);
    size_t at = whole.find(text);
    XFontStruct *font = XdContextFont(h.context, item->font);
    int from = item->x1 + XdTextWidth(font, whole.c_str(), static_cast<int>(at));
    int width = XdTextWidth(font, text.c_str(), static_cast<int>(text.size()));
    int into = character < 0 ? width / 2
                             : XdTextWidth(font, text.c_str(), character) +
                                   XdTextWidth(font, text.c_str() + character, 1) / 2;
    *x = from + into - h.scrollX;
    *y = (item->y1 + item->y2) / 2 - h.scrollY;
    return *x >= 0 && *y >= 0 && *x < html->core.width && *y < html->core.height;
}

bool html_click(Widget html, const std::string &text)
{
    int x, y;
    if (!html_point_of(html, text, &x, &y))
        return false;
    gui::move(html, x, y);
    gui::press(html, x, y);
    gui::release(html, x, y);
    return true;
}

gui::TestApp open_help_app()
{
    // Built on the first call and kept for the whole run, so the array outlives this function. The
    // loop stops at the source's null entry, hence a new one is appended to end the list.
    static std::vector<char *> resources = [] {
        std::vector<char *> list;
        for (const char *const *entry = XqhfHelpResources; *entry; ++entry)
            list.push_back(const_cast<char *>(*entry));
        list.push_back(nullptr);
        return list;
    }();
    return gui::open_app("Vx_Admin", resources.data());
}
