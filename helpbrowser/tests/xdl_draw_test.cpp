// The display list drawn on an X server (the test program's own Xvfb), checked pixel
// by pixel: text with its background, highlighted selections, lines, ellipses, images,
// the scroll offset, the clip of a partial redraw, and coordinates beyond 16 bits.

#include "gui_harness.h"

#include "browser_fixture.h"

#include <X11/StringDefs.h>

#include <cstdlib>

namespace gui = tavre::gui;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// A white window of 320 x 200 and a draw context on its display with the default
// font ("9x15": 9 pixels a character) and the colours 0 white, 1 black, 2 red, 3 green.
struct Canvas {
    gui::TestApp app;
    Widget widget = nullptr;
    XdDrawContext *context = nullptr;
    ListPtr list;

    Canvas()
    {
        app = gui::open_app("XdlTest");
        widget = XtVaCreateManagedWidget("canvas", widgetClass, app.top, XtNwidth, 320, XtNheight, 200,
                                         XtNbackground, WhitePixel(app.dpy, DefaultScreen(app.dpy)), nullptr);
        XtRealizeWidget(app.top);
        gui::settle(app.top);
        unsetenv("XDL_FONT");
        context = XdCreateContext(app.dpy);
        XdDefineColor(context, 2, "red");
        XdDefineColor(context, 3, "#00ff00");
        list = make_list(context);
    }
    ~Canvas()
    {
        list.reset();
        XdFreeContext(context);
    }
    void draw(int x1 = -100000, int y1 = -100000, int x2 = 100000, int y2 = 100000)
    {
        XdDraw(app.dpy, XtWindow(widget), context, list.get(), x1, y1, x2, y2);
        XSync(app.dpy, False);
    }
    gui::Image image() { return gui::capture(widget); }
};

TEST(Drawing, TextIsDrawnWithItsBackgroundAtItsBox)
{
    Canvas c;
    ASSERT_NE(XdContextFont(c.context, 0), nullptr) << "the default font 9x15 is missing";
    XdDisplayItem *item = XdAddText(c.list.get(), 20, 30, "Hello");
    EXPECT_EQ(item->x2 - item->x1, 5 * 9);
    c.draw();
    gui::Image image = c.image();
    int inside = image.count(kBlack, item->x1, item->y1, item->x2 - item->x1, item->y2 - item->y1);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(image.count(kBlack), inside);
}

TEST(Drawing, LinesEllipsesAndImagesInTheirColours)
{
    Canvas c;
    XdSetColor(c.list.get(), 2);
    XdAddLine(c.list.get(), 200, 100, 10, 100); // drawn from its own start
    XdSetColor(c.list.get(), 3);
    XdAddFilledEllipse(c.list.get(), 240, 20, 260, 40);
    Visual *visual = DefaultVisual(c.app.dpy, DefaultScreen(c.app.dpy));
    int depth = DefaultDepth(c.app.dpy, DefaultScreen(c.app.dpy));
    XImage *picture = XCreateImage(c.app.dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, 4, 3, 32, 0);
    picture->data = static_cast<char *>(std::calloc(static_cast<size_t>(picture->bytes_per_line) * 3, 1));
    unsigned long red, green;
    ASSERT_TRUE(XdDefineColor(c.context, 4, "red") == 1 && XdDefineColor(c.context, 5, "#00ff00") == 1);
    red = c.context->colors[4];
    green = c.context->colors[5];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            XPutPixel(picture, x, y, (x + y) % 2 ? red : green);
    XdAddPixmap(c.list.get(), 100, 150, 4, 3, picture, 1);
    c.draw();
    gui::Image image = c.image();
    EXPECT_EQ(image.count(kRed, 10, 100, 191, 1), 191);
    EXPECT_EQ(image.at(250, 30), kGreen);
    EXPECT_EQ(image.at(240, 20), kWhite); // outside the circle
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.at(100 + x, 150 + y), (x + y) % 2 ? kRed : kGreen) << x << "," << y;
}

TEST(Drawing, TheScrollOffsetShiftsEverything)
{
    Canvas c;
    XdSetColor(c.list.get(), 2);
    XdAddLine(c.list.get(), 10, 300, 100, 300);
    XdSetOffset(c.context, 5, 250);
    c.draw();
    gui::Image image = c.image();
    EXPECT_EQ(image.count(kRed, 5, 50, 91, 1), 91);
    EXPECT_EQ(image.count(kRed), 91);
}

TEST(Drawing, APartialRedrawIsClippedToItsArea)
{
    Canvas c;
    XdSetColor(c.list.get(), 2);
    XdAddLine(c.list.get(), 0, 50, 300, 50);
    XdAddLine(c.list.get(), 0, 150, 300, 150);
    // The area holds part of the first line only: that part (one pixel more each way).
    c.draw(100, 40, 120, 60);
    gui::Image image = c.image();
    EXPECT_EQ(image.count(kRed, 0, 50, 320, 1), 23);
    EXPECT_EQ(image.count(kRed, 99, 50, 23, 1), 23);
    EXPECT_EQ(image.count(kRed, 0, 150, 320, 1), 0);
    // An area that holds the whole list sets no clip.
    c.draw(-10, -10, 400, 400);
    image = c.image();
    EXPECT_EQ(image.count(kRed, 0, 150, 320, 1), 301);
}

TEST(Drawing, ASelectionIsDrawnInReverse)
{
    Canvas c;
    XdDisplayItem *item = XdAddText(c.list.get(), 20, 30, "abcdefgh");
    // Characters 2 to 4 ("cde") selected.
    XdSetSelectionBox(c.context, 20 + 2 * 9 + 1, item->y1 + 2, 20 + 5 * 9 - 1, item->y1 + 3);
    c.context->selectState = XD_SELECT_SELECTED;
    c.draw();
    gui::Image image = c.image();
    int height = item->y2 - item->y1;
    EXPECT_EQ(item->u.text.hlStart, 2);
    EXPECT_EQ(item->u.text.hlEnd, 5);
    int selected = image.count(kBlack, 20 + 2 * 9, item->y1, 3 * 9, height);
    int before = image.count(kBlack, 20, item->y1, 2 * 9, height);
    EXPECT_GT(selected, 3 * 9 * height / 2); // mostly black: white glyphs on black
    EXPECT_LT(before, 2 * 9 * height / 2);
    EXPECT_GT(before, 0);
    // Cleared: drawn plainly again.
    c.context->selectState = XD_SELECT_CLEARING;
    c.draw();
    image = c.image();
    EXPECT_LT(image.count(kBlack, 20 + 2 * 9, item->y1, 3 * 9, height), 3 * 9 * height / 2);
    EXPECT_EQ(item->u.text.hlEnd, 0);
}

TEST(Drawing, WhileASelectionIsExtendedOnlyTextWhoseHighlightChangedIsRedrawn)
{
    Canvas c;
    XdDisplayItem *first = XdAddText(c.list.get(), 20, 30, "first line");
    XdDisplayItem *second = XdAddText(c.list.get(), 20, 50, "second line");
    XdSetSelectionBox(c.context, 20, first->y1 + 1, 60, second->y1 + 1);
    c.context->selectState = XD_SELECT_DRAGGING;
    c.draw();
    XClearWindow(c.app.dpy, XtWindow(c.widget));
    // The pointer moves along the second line: the first keeps its highlight.
    XdSetSelectionBox(c.context, 20, first->y1 + 1, 80, second->y1 + 1);
    c.context->selectState = XD_SELECT_EXTENDING;
    c.draw();
    gui::Image image = c.image();
    EXPECT_EQ(image.count(kBlack, 0, first->y1, 320, first->y2 - first->y1), 0);
    EXPECT_GT(image.count(kBlack, 0, second->y1, 320, second->y2 - second->y1), 0);
}

TEST(Drawing, CoordinatesBeyondSixteenBitsAreClippedNotWrapped)
{
    Canvas c;
    XdSetColor(c.list.get(), 2);
    XdAddLine(c.list.get(), 50, -100000, 50, 100); // starts far above the window
    XdSetColor(c.list.get(), 1);
    // A long line of text that starts far left of the window and ends 101 pixels into it.
    std::string text(7289, 'M');
    XdDisplayItem *item = XdAddText(c.list.get(), -65500, 130, text.c_str());
    ASSERT_EQ(item->x2, 101);
    c.draw();
    gui::Image image = c.image();
    EXPECT_EQ(image.count(kRed, 50, 0, 1, 101), 101);
    EXPECT_EQ(image.count(kRed), 101);
    int height = item->y2 - item->y1;
    EXPECT_GT(image.count(kBlack, 0, item->y1, 101, height), 100);
    EXPECT_EQ(image.count(kBlack, 102, item->y1, 218, height), 0);
}

} // namespace
