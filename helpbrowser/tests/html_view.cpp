// html_view.cpp - the HTML widget under test, and the help window's application.

#include "html_view.h"

#include "Xqhf.h"

#include <X11/Xatom.h>
#include <Xm/ScrolledW.h>

#include <cstring>

namespace gui = tavre::gui;

namespace {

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
    static_cast<HtmlView *>(client)->selected.push_back(href ? href : "<null>");
}

void recordTrack(Widget w, XtPointer client, XtPointer)
{
    char *href = nullptr;
    XtVaGetValues(w, XqNanchorHref, &href, nullptr);
    static_cast<HtmlView *>(client)->tracked.push_back(href ? href : "<null>");
}

// The server's time now, from a property change on a window of its own: events sent
// with a later time would make the server refuse what they start (owning a selection).
Time serverTime(Display *display)
{
    static Window window = 0;
    static Atom property = XInternAtom(display, "_TAVRE_TEST_TIME", False);
    if (!window) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent,
                               CWEventMask, &attributes);
    }
    unsigned char byte = 0;
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, &byte, 1);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

unsigned buttonMask(unsigned button)
{
    return button == 1 ? Button1Mask : button == 2 ? Button2Mask : Button3Mask;
}

} // namespace

HtmlView::HtmlView(int width, int height, bool scrolled)
{
    app = gui::open_app("XqHTMLTest", const_cast<String *>(kViewResources));
    XtVaSetValues(app.top, XtNallowShellResize, True, nullptr);
    Widget parent = app.top;
    if (scrolled) {
        viewport = XtVaCreateManagedWidget("textvp", xmScrolledWindowWidgetClass, app.top, XmNscrollingPolicy,
                                           XmAPPLICATION_DEFINED, XmNwidth, width, XmNheight, height, nullptr);
        parent = viewport;
    }
    html = XtVaCreateManagedWidget("text", xqHTMLWidgetClass, parent, XtNwidth, width, XtNheight, height, nullptr);
    XtAddCallback(html, XqNselectAnchorCallback, recordSelect, this);
    XtAddCallback(html, XqNtrackAnchorCallback, recordTrack, this);
    XtRealizeWidget(app.top);
    gui::settle(app.top);
}

HtmlView::~HtmlView()
{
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
    html_press(html, x, y, button);
}

void HtmlView::release(int x, int y, unsigned button)
{
    html_release(html, x, y, button);
}

void HtmlView::move(int x, int y, unsigned buttons)
{
    html_move(html, x, y, buttons);
}

void HtmlView::drag(int x1, int y1, int x2, int y2)
{
    press(x1, y1);
    move((x1 + x2) / 2, (y1 + y2) / 2, Button1Mask);
    move(x2, y2, Button1Mask);
    release(x2, y2);
    gui::settle(app.top);
}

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

namespace {

// Button and motion events share their fields up to the state; a motion's is_hint
// stands where a button's number does (0 here).
XEvent pointerEvent(Widget html, int type, int x, int y, unsigned state, unsigned button)
{
    Display *display = XtDisplay(html);
    XEvent event{};
    XButtonEvent &b = event.xbutton;
    b.type = type;
    b.display = display;
    b.window = XtWindow(html);
    b.root = RootWindowOfScreen(XtScreen(html));
    b.time = serverTime(display);
    b.x = b.x_root = x;
    b.y = b.y_root = y;
    b.state = state;
    b.button = button;
    b.same_screen = True;
    return event;
}

} // namespace

void html_press(Widget html, int x, int y, unsigned button)
{
    XEvent event = pointerEvent(html, ButtonPress, x, y, 0, button);
    XtDispatchEvent(&event);
}

void html_release(Widget html, int x, int y, unsigned button)
{
    XEvent event = pointerEvent(html, ButtonRelease, x, y, buttonMask(button), button);
    XtDispatchEvent(&event);
}

void html_move(Widget html, int x, int y, unsigned buttons)
{
    XEvent event = pointerEvent(html, MotionNotify, x, y, buttons, 0);
    XtDispatchEvent(&event);
}

bool html_click(Widget html, const std::string &text)
{
    int x, y;
    if (!html_point_of(html, text, &x, &y))
        return false;
    html_move(html, x, y);
    html_press(html, x, y);
    html_release(html, x, y);
    return true;
}

gui::TestApp open_help_app()
{
    static std::vector<char *> resources = [] {
        std::vector<char *> list;
        for (const char *const *entry = XqhfHelpResources; *entry; ++entry)
            list.push_back(const_cast<char *>(*entry));
        list.push_back(nullptr);
        return list;
    }();
    return gui::open_app("Vx_Admin", resources.data());
}
