// html_view.h - the HTML widget and the help window on the test program's X server: a
// widget in a scrolled window with fonts of known metrics, pointer events sent to it,
// where a text stands on the screen, and a help window application with the tool's
// fallback resources.
#ifndef TAVRE_HELPBROWSER_HTML_VIEW_H
#define TAVRE_HELPBROWSER_HTML_VIEW_H

#include "gui_harness.h"

#include "XqHTMLP.h"

#include <string>
#include <vector>

// An XqHTML widget "text" in a scrolled window "textvp" (or alone) of the given size,
// its fonts 9x15 (bold 9x15bold, headings 10x20), black on white, links blue, the
// colour of the second heading's font red and the bold PostScript font
// "Helvetica-Bold@13".  The
// callbacks record the href the widget offered.
class HtmlView {
public:
    explicit HtmlView(int width = 400, int height = 300, bool scrolled = true);
    ~HtmlView();
    HtmlView(const HtmlView &) = delete;
    HtmlView &operator=(const HtmlView &) = delete;

    void load(const std::string &html);
    XqHTMLPart &state() const;
    // The window point at the middle of the first text item that holds `text` (at the
    // given character of it); false when no item does or it lies outside the window.
    bool point_of(const std::string &text, int *x, int *y, int character = -1) const;
    // The text item holding `text`, or NULL.
    XdDisplayItem *item_of(const std::string &text) const;

    void press(int x, int y, unsigned button = 1);
    void move(int x, int y, unsigned buttons = 0); // buttons: Button1Mask ...
    void release(int x, int y, unsigned button = 1);
    void drag(int x1, int y1, int x2, int y2);

    tavre::gui::Image image() const { return tavre::gui::capture(html); }

    tavre::gui::TestApp app;
    Widget viewport = nullptr;
    Widget html = nullptr;
    std::vector<std::string> selected; // anchorHref at each selectAnchorCallback
    std::vector<std::string> tracked;  // anchorHref at each trackAnchorCallback
};

constexpr std::uint32_t kViewWhite = 0xFFFFFF;
constexpr std::uint32_t kViewBlack = 0x000000;
constexpr std::uint32_t kViewBlue = 0x0000FF;

// An application of the tool's class, Vx_Admin, with the help window's fallback
// resources, for the tests of the help window.
tavre::gui::TestApp open_help_app();

// The same on any HTML widget: the text item holding `text` and its window point.
XdDisplayItem *html_item_of(Widget html, const std::string &text);
bool html_point_of(Widget html, const std::string &text, int *x, int *y, int character = -1);
// A click at the middle of the first text item holding `text`; false when none is shown.
bool html_click(Widget html, const std::string &text);

#endif
