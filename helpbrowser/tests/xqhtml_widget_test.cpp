// The HTML widget on the test program's X server, driven by its actions: scroll bars
// fitted to the document, scrolling by copy, selection offered as PRIMARY, links
// followed on a click and tracked under the pointer, search, re-wrapping on resize, and
// the plain-text and PostScript outputs.

#include "html_view.h"

#include "ghostscript.h"

#include <X11/Xatom.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <string>

namespace gui = tavre::gui;

namespace {

// Drives the HTML widget as a user and an application would, then checks its state, its pixels and
// what it reports. Each test makes an HtmlView, loads a document and acts through the public calls
// or through simulated presses, drags and moves; the view collects followed links in selected and
// links under the pointer in tracked. Expected positions come from the widget's own display list,
// so the tests need few fixed coordinates. Results that arrive through X events are read only
// after the event loop has run.
std::string lines(int count, const std::string &prefix = "line ")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(i) + "<br>";
    return text;
}

// A bar that was never created counts as unmanaged, so callers need no null check of their own.
bool managed(Widget w)
{
    return w && XtIsManaged(w);
}

// Only for resources of type int, since XtVaGetValues writes through the pointer with the
// resource's own size.
int barInt(Widget bar, const char *resource)
{
    int value = 0;
    XtVaGetValues(bar, resource, &value, nullptr);
    return value;
}

// Rows [from, from + count) of an image, as pixels.
std::vector<std::uint32_t> rows(const gui::Image &image, int from, int count)
{
    // Pixels lie row after row, so row r starts at r * width. For rows 37 to 236 the range runs
    // from 37 * width up to, but not including, 237 * width.
    return std::vector<std::uint32_t>(image.pixels.begin() + static_cast<long>(from) * image.width,
                                      image.pixels.begin() + static_cast<long>(from + count) * image.width);
}

// Has the widget print into a temporary file and returns all that was written. It serves both
// outputs, because the plain-text and the PostScript function share one signature and both return
// 0 on success.
std::string output(Widget html, int (*print)(Widget, FILE *))
{
    FILE *file = std::tmpfile();
    EXPECT_EQ(print(html, file), 0);
    std::fflush(file);
    std::string text;
    std::rewind(file);
    // The character is held in an int, so that a byte of 0xFF is not taken for the end of the
    // file.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// --- Scrolling ---------------------------------------------------------------------

TEST(WidgetScrolling, ALongDocumentGetsAVerticalBarAndScrollsByCopying)
{
    HtmlView view;
    // Sixty short lines are taller than the window but not wider, so only the vertical bar may
    // appear.
    view.load(lines(60));
    XqHTMLPart &h = view.state();
    ASSERT_TRUE(managed(h.vbar));
    EXPECT_FALSE(managed(h.hbar));
    int x1, y1, x2, y2;
    XdGetBounds(h.list, &x1, &y1, &x2, &y2);
    // The range of the bar ends at the lowest drawn item plus the bottom margin, so the last line
    // can be scrolled fully into view.
    EXPECT_EQ(barInt(h.vbar, XmNmaximum), y2 + h.marginBottom);
    int increment = 0;
    // The call returns the top position and, through the pointer, the size of a line step. Passing
    // null leaves the step out, as the later calls do.
    EXPECT_EQ(XqHTMLGetYLine(view.html, &increment), 0);
    EXPECT_EQ(increment, 15 + 2) << "the 9x15 font's height and the line spacing";

    gui::Image before = view.image();
    // After scrolling to 37, row 37 of the earlier image must be row 0 of the new one, and the 200
    // rows from there must match pixel for pixel.
    XqHTMLSetY(view.html, 37);
    EXPECT_EQ(XqHTMLGetYLine(view.html, nullptr), 37);
    EXPECT_EQ(h.scrollY, 37);
    gui::Image copied = view.image();
    EXPECT_EQ(rows(copied, 0, 200), rows(before, 37, 200)) << "the kept part moved up";
    // What the copy and the strip drawn below it show equals a full redraw.
    XClearArea(view.app.dpy, XtWindow(view.html), 0, 0, 0, 0, True);
    // The cleared window is drawn again only when its Expose event is handled, so the events must
    // run before the next image is taken.
    gui::settle(view.app.top);
    EXPECT_EQ(copied.pixels, view.image().pixels);

    XqHTMLSetY(view.html, -5);
    EXPECT_EQ(XqHTMLGetYLine(view.html, nullptr), 0);
    // Positions outside the range are pulled to its ends: -5 gives 0, and a huge value gives the
    // maximum less the slider size, the last position a scroll bar can take.
    XqHTMLSetY(view.html, 1 << 30);
    EXPECT_EQ(XqHTMLGetYLine(view.html, nullptr), barInt(h.vbar, XmNmaximum) - barInt(h.vbar, XmNsliderSize));
}

TEST(WidgetScrolling, AShortDocumentHasNoBarsAndDoesNotScroll)
{
    HtmlView view;
    view.load("<p>short");
    EXPECT_FALSE(managed(view.state().vbar));
    EXPECT_FALSE(managed(view.state().hbar));
    // Both calls must leave the position at 0, since there is nothing beyond the window to show.
    XqHTMLSetY(view.html, 50);
    XqHTMLSetX(view.html, 50);
    EXPECT_EQ(XqHTMLGetYLine(view.html, nullptr), 0);
    EXPECT_EQ(XqHTMLGetX(view.html, nullptr), 0);
    EXPECT_EQ(view.state().scrollY, 0);
}

TEST(WidgetScrolling, WithoutAutoWrapTheHorizontalBarCoversTheWidestLine)
{
    HtmlView view;
    // Without wrapping, the hundred words stay on one line, which is what makes the document wider
    // than the window.
    XtVaSetValues(view.html, "autoWrap", False, nullptr);
    std::string words;
    for (int i = 0; i < 100; ++i)
        words += "word" + std::to_string(i) + " ";
    view.load("<p>" + words + "<p>short");
    XqHTMLPart &h = view.state();
    // A preferred width of 0 is what the widget reports when it does not wrap.
    EXPECT_EQ(XqHTMLGetPreferredWidth(view.html), 0);
    ASSERT_TRUE(managed(h.hbar));
    int x1, y1, x2, y2;
    XdGetBounds(h.list, &x1, &y1, &x2, &y2);
    // The horizontal range follows the widest line plus the right margin, although a short
    // paragraph comes after it.
    EXPECT_EQ(barInt(h.hbar, XmNmaximum), x2 + h.marginRight);
    XqHTMLSetX(view.html, 90);
    EXPECT_EQ(h.scrollX, 90);
}

TEST(WidgetScrolling, ResizingReWrapsTheTextAtTheNextExpose)
{
    HtmlView view(400, 300);
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word ";
    view.load("<p>" + words);
    // Kept for comparison, because the narrower window must lower the width the text is wrapped
    // to.
    int wide = XqHTMLGetPreferredWidth(view.html);
    int x1, y1, x2, tallBefore;
    XdGetBounds(view.state().list, &x1, &y1, &x2, &tallBefore);
    // The width is set on the viewport around the widget, so the widget hears of it only through
    // its parent. The new layout exists once the events have been handled.
    XtVaSetValues(view.viewport, XmNwidth, 200, nullptr);
    gui::settle(view.app.top);
    EXPECT_LT(XqHTMLGetPreferredWidth(view.html), wide);
    int tallAfter;
    XdGetBounds(view.state().list, &x1, &y1, &x2, &tallAfter);
    EXPECT_GT(tallAfter, tallBefore);
    // The same words need more lines in less width, so the text gets taller and no item may reach
    // past the new window's 200 pixels.
    EXPECT_LE(x2, 200);
}

TEST(WidgetScrolling, AloneTheWidgetGrowsToTheDocument)
{
    // The last argument leaves out the scrolling viewport. The widget starts 50 pixels high and
    // must take the height of its thirty lines plus the bottom margin.
    HtmlView view(300, 50, false);
    view.load(lines(30));
    int x1, y1, x2, y2;
    XdGetBounds(view.state().list, &x1, &y1, &x2, &y2);
    EXPECT_EQ(view.html->core.height, y2 + view.state().marginBottom);
}

// --- Resources ---------------------------------------------------------------------

TEST(WidgetResources, FontsTheirColoursAndPostScriptNamesComeFromTheirResources)
{
    HtmlView view;
    XdDrawContext *c = view.state().context;
    unsigned long pixel = 0;
    // XdContextColor returns 1 and fills in the pixel when a colour is set, and 0 when it is not,
    // so the unset colour is checked by the return value alone.
    ASSERT_EQ(XdContextColor(c, 4 + 5, &pixel), 1) << "header2Color";
    // Pixel values depend on the display's visual, so the colour is turned into RGB before it is
    // compared.
    EXPECT_EQ(gui::rgb_of(view.html, pixel), 0xFF0000u);
    EXPECT_EQ(XdContextColor(c, 4 + 0, &pixel), 0) << "color is unset";
    ASSERT_EQ(XdContextColor(c, 3, &pixel), 1);
    EXPECT_EQ(gui::rgb_of(view.html, pixel), kViewBlue) << "anchorColor";
    EXPECT_STREQ(c->psFonts[1], "Helvetica-Bold@13");
    EXPECT_STREQ(c->psFonts[4], "Times-Bold@24") << "psHeader1Font's default";
    EXPECT_EQ(XdContextFont(c, 4)->max_bounds.width, 10) << "header1Font 10x20";
    float scale = 0;
    XtVaGetValues(view.html, "psPageScale", &scale, nullptr);
    EXPECT_FLOAT_EQ(scale, 0.7f);
}

// --- Drawing -----------------------------------------------------------------------

TEST(WidgetDrawing, TextAndLinksInTheirColours)
{
    HtmlView view;
    view.load("<p>plain <a href=\"x.html\">link</a>");
    gui::Image image = view.image();
    // Items are found by their text, and their boxes then limit where pixels are counted.
    XdDisplayItem *plain = view.item_of("plain");
    XdDisplayItem *link = view.item_of("link");
    ASSERT_TRUE(plain && link);
    // The lower bound of 20 pixels leaves room for differences in glyph shapes, while the other
    // text's colour must not occur in the box at all.
    EXPECT_GT(image.count(kViewBlack, plain->x1, plain->y1, plain->x2 - plain->x1, plain->y2 - plain->y1), 20);
    EXPECT_EQ(image.count(kViewBlue, plain->x1, plain->y1, plain->x2 - plain->x1, plain->y2 - plain->y1), 0);
    EXPECT_GT(image.count(kViewBlue, link->x1, link->y1, link->x2 - link->x1, link->y2 - link->y1 + 4), 20);
    EXPECT_EQ(image.count(kViewBlack, link->x1, link->y1, link->x2 - link->x1, link->y2 - link->y1), 0);
}

// --- Links -------------------------------------------------------------------------

const char kLinkDoc[] = "<p>See <a href=\"next.html\">the next page</a> now."
                        "<hr><ul><li>item</ul><p><a name=\"here\">named</a>"
                        "<p><a href=\"pic.html\"><img src=\"missing.png\"></a> <img src=\"missing.png\">";

TEST(WidgetLinks, AClickOnALinkOffersItsHrefAndADragSelectsInstead)
{
    HtmlView view;
    view.load(kLinkDoc);
    int x, y;
    ASSERT_TRUE(view.point_of("next", &x, &y));
    // Press and release at the same point make a click; the view then records the href that the
    // widget hands out.
    view.press(x, y);
    view.release(x, y);
    ASSERT_EQ(view.selected, std::vector<std::string>{"next.html"});
    char *anchorString = nullptr;
    XtVaGetValues(view.html, XqNanchorString, &anchorString, nullptr);
    EXPECT_STREQ(anchorString, "href=\"next.html\"");

    // A move of no more than selectDelta (3) pixels is still a click.
    view.drag(x, y, x + 3, y + 2);
    // The second click on the same link adds a second entry. The drag further down must leave the
    // count at these two.
    EXPECT_EQ(view.selected.size(), 2u);

    int x2, y2;
    ASSERT_TRUE(view.point_of("now", &x2, &y2));
    view.drag(x, y, x2, y2);
    EXPECT_EQ(view.selected.size(), 2u) << "a drag selects and follows nothing";
    // The drag ends in a finished selection, and the widget then owns PRIMARY, the selection that
    // other programs paste from.
    EXPECT_EQ(view.state().context->selectState, XD_SELECT_SELECTED);
    EXPECT_EQ(XGetSelectionOwner(view.app.dpy, XA_PRIMARY), XtWindow(view.html));
}

TEST(WidgetLinks, RulesBulletsNamedAnchorsAndImagesOutsideLinksLeadNowhere)
{
    HtmlView view;
    view.load(kLinkDoc);
    XqHTMLPart &h = view.state();
    std::vector<std::pair<const char *, XdDisplayItem *>> targets;
    XdDisplayItem *framedImage = nullptr, *looseImage = nullptr;
    for (XdDisplayItem *item = h.list->first; item; item = item->next) {
        // The rule is picked out as a level line that is no underline and is more than 100 pixels
        // long, which keeps out the short lines of the frame around the linked image.
        if (item->type == &XdTypeLine && item->y1 == item->y2 && !(item->flags & XD_FLAG_UNDERLINE) &&
            item->x2 - item->x1 > 100)
            targets.emplace_back("the rule", item);
        if (item->type == &XdTypeFilledEllipse)
            targets.emplace_back("the bullet", item);
        // The first picture in the list is the one inside the link and the second the loose one,
        // which holds while the display list keeps the order of the document.
        if (item->type == &XdTypePixmap)
            (framedImage ? looseImage : framedImage) = item;
    }
    ASSERT_TRUE(framedImage && looseImage);
    targets.emplace_back("an image outside a link", looseImage);
    targets.emplace_back("a named anchor", view.item_of("named"));
    // One rule, one bullet, one loose image and one named anchor. A wrong count means that the
    // search above matched something else.
    ASSERT_EQ(targets.size(), 4u);
    for (auto &[what, item] : targets) {
        // Each target is clicked in its middle, and since selected must still be empty after every
        // one, the first that leads somewhere is named in the message.
        view.press((item->x1 + item->x2) / 2, (item->y1 + item->y2) / 2);
        view.release((item->x1 + item->x2) / 2, (item->y1 + item->y2) / 2);
        EXPECT_TRUE(view.selected.empty()) << what;
    }
    view.press(390, 290);
    view.release(390, 290);
    EXPECT_TRUE(view.selected.empty()) << "an empty place";

    // The image in the link and its frame lead to the link.
    view.press((framedImage->x1 + framedImage->x2) / 2, (framedImage->y1 + framedImage->y2) / 2);
    view.release((framedImage->x1 + framedImage->x2) / 2, (framedImage->y1 + framedImage->y2) / 2);
    // Two pixels left of the picture the click falls on the frame and not on the image, and it
    // must lead to the same link.
    view.press(framedImage->x1 - 2, framedImage->y1 + 5);
    view.release(framedImage->x1 - 2, framedImage->y1 + 5);
    EXPECT_EQ(view.selected, (std::vector<std::string>{"pic.html", "pic.html"}));
}

TEST(WidgetLinks, MotionTracksTheLinkUnderThePointer)
{
    HtmlView view;
    view.load(kLinkDoc);
    int x, y, xs, ys;
    ASSERT_TRUE(view.point_of("next", &x, &y));
    ASSERT_TRUE(view.point_of("See", &xs, &ys));
    view.move(xs, ys);
    // The pointer begins outside every link, so reaching plain text is no change and reports
    // nothing.
    EXPECT_TRUE(view.tracked.empty()) << "no link under the pointer, as before";
    view.move(x, y);
    // A move within the same link is no change either. The three moves therefore give two reports:
    // the href on entering and an empty string on leaving.
    view.move(x + 2, y);
    view.move(xs, ys);
    EXPECT_EQ(view.tracked, (std::vector<std::string>{"next.html", ""}));
    char *anchorString = nullptr;
    XtVaGetValues(view.html, XqNanchorString, &anchorString, nullptr);
    EXPECT_STREQ(anchorString, "");
}

// --- Selection ---------------------------------------------------------------------

struct Received {
    // Set by the callback whether or not a value came, so a refused request also ends the wait.
    bool done = false;
    std::string text;
    Atom type = None;
};

// Takes the answer to a selection request. The value comes with a length in bytes, so the text is
// copied by that length, and the receiver has to free it with XtFree. When the owner has nothing
// to give, value is null and the text stays empty.
void receive(Widget, XtPointer client, Atom *, Atom *type, XtPointer value, unsigned long *length, int *)
{
    auto *r = static_cast<Received *>(client);
    r->done = true;
    r->type = *type;
    if (value) {
        r->text.assign(static_cast<const char *>(value), *length);
        XtFree(static_cast<char *>(value));
    }
}

// Asks for PRIMARY as a string and waits for the answer. The callback writes into the local r, so
// the events have to run until it has done so, before the function returns.
Received askPrimary(HtmlView &view)
{
    Received r;
    XtGetSelectionValue(view.app.top, XA_PRIMARY, XA_STRING, receive, &r, XtLastTimestampProcessed(view.app.dpy));
    gui::pump_until(view.app.top, [&] { return r.done; });
    return r;
}

TEST(WidgetSelection, DraggedTextIsHighlightedAndOfferedAsPrimary)
{
    HtmlView view;
    view.load(kLinkDoc);
    int x1, y1, x2, y2;
    ASSERT_TRUE(view.point_of("See", &x1, &y1, 0));
    ASSERT_TRUE(view.point_of("now.", &x2, &y2, 3));
    // The drag starts 3 pixels before the "S" and ends 3 pixels beyond the full stop, so that both
    // end characters are included.
    view.drag(x1 - 3, y1, x2 + 3, y2);
    Received r = askPrimary(view);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.type, XA_STRING);
    // The selected text runs across the link, so the pieces of three separate items must be joined
    // with their blanks.
    EXPECT_EQ(r.text, "See the next page now.");
    // Highlighted text is drawn in the background colour on the text's colour.
    XdDisplayItem *see = view.item_of("See");
    gui::Image image = view.image();
    // A highlight fills the box with the text's colour, so more than half of it is black. Ordinary
    // letters cover less than half, which is what the later check relies on.
    int area = (see->x2 - see->x1) * (see->y2 - see->y1);
    EXPECT_GT(image.count(kViewBlack, see->x1, see->y1, see->x2 - see->x1, see->y2 - see->y1), area / 2);

    // A new document gives the selection up and shows no highlight.
    view.load("<p>See other text");
    // The old selection pointed into text that is gone, so the widget must no longer be the owner
    // once the new document is in.
    EXPECT_EQ(XGetSelectionOwner(view.app.dpy, XA_PRIMARY), None);
    EXPECT_EQ(view.state().context->selectState, XD_SELECT_NONE);
    see = view.item_of("See");
    image = view.image();
    EXPECT_LT(image.count(kViewBlack, see->x1, see->y1, see->x2 - see->x1, see->y2 - see->y1),
              (see->x2 - see->x1) * (see->y2 - see->y1) / 2);
}

TEST(WidgetSelection, TheThirdButtonExtendsTheSelectionFromItsFartherEnd)
{
    HtmlView view;
    view.load("<p>alpha beta gamma delta");
    int xa, ya, xb, yb, xd, yd;
    ASSERT_TRUE(view.point_of("beta", &xa, &ya, 0));
    ASSERT_TRUE(view.point_of("gamma", &xb, &yb, 4));
    // The drag selects from the first letter of "beta" to just behind the last letter of "gamma".
    view.drag(xa - 1, ya, xb + 3, yb);
    ASSERT_EQ(askPrimary(view).text, "beta gamma");
    // Near the end: the start stays and the end moves on.
    ASSERT_TRUE(view.point_of("delta", &xd, &yd, 4));
    // Button 3 is pressed behind the last letter of "delta". The start at "beta" is the farther
    // end, so it stays and the selection grows by one word.
    view.press(xd + 3, yd, 3);
    view.release(xd + 3, yd, 3);
    EXPECT_EQ(askPrimary(view).text, "beta gamma delta");
}

// --- Search ------------------------------------------------------------------------

TEST(WidgetSearch, AMatchIsSelectedScrolledToAndTheNextSearchStartsTwoCharactersOn)
{
    HtmlView view;
    // Forty lines before and after the match make the document long enough that the match must be
    // scrolled to and can reach its wanted place near the top.
    view.load(lines(40, "filler ") + "<p>xx banana ana yy<p>" + lines(40, "more "));
    XqHTMLPart &h = view.state();
    struct Step {
        int found;
        int index;
    };
    // "ana" in "xx banana ana yy" at 4, at 6 (overlapping, two characters on), at 10.
    for (Step step : {Step{1, 4}, Step{1, 6}, Step{1, 10}, Step{0, -1}}) {
        ASSERT_EQ(XqHTMLSearchText(view.html, "ana", 1), step.found) << step.index;
        // The last step expects no match, so there is no selection or position to check.
        if (!step.found)
            break;
        XdDisplayItem *item;
        int index;
        ASSERT_TRUE(XdFindSelectedTextStart(h.list, &item, &index));
        EXPECT_EQ(index, step.index);
        // The matching item ends up searchDisplayMargin pixels below the top edge, so some text
        // before it stays visible.
        EXPECT_EQ(h.scrollY, item->y1 - h.searchDisplayMargin);
        EXPECT_EQ(XGetSelectionOwner(view.app.dpy, XA_PRIMARY), XtWindow(view.html));
    }
    EXPECT_EQ(XqHTMLSearchText(view.html, "BANANA", 0), 0) << "case counts when asked";
    // "banana" begins before the last "ana" that was found, so this passes only if searching no
    // longer starts behind that match.
    EXPECT_EQ(XqHTMLSearchText(view.html, "BANANA", 1), 1);
    EXPECT_EQ(askPrimary(view).text, "banana");
}

// --- Strings and outputs -----------------------------------------------------------

TEST(WidgetStrings, AStringSetFromInsideTheWidgetsOwnCopyIsCopiedBeforeTheOldGoes)
{
    HtmlView view;
    view.load("<title>First</title><p>0123456789<p>tail of it");
    char *own = nullptr;
    XtVaGetValues(view.html, XqNhtml, &own, nullptr);
    // This pointer leads into the widget's own string. If the widget freed that string before
    // copying the new value, it would read freed memory.
    const char *inside = std::strstr(own, "<p>tail");
    XtVaSetValues(view.html, XqNhtml, inside, nullptr);
    char *now = nullptr, *title = nullptr;
    XtVaGetValues(view.html, XqNhtml, &now, XqNtitle, &title, nullptr);
    EXPECT_STREQ(now, "<p>tail of it");
    // The title came from the old document's markup, so it must go with it.
    EXPECT_STREQ(title, "") << "the new document has no title";

    char given[] = "Given";
    XtVaSetValues(view.html, XqNtitle, given, nullptr);
    // Changing the caller's buffer after the call shows that the widget holds a copy of the title.
    given[0] = 'X';
    XtVaGetValues(view.html, XqNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Given");
}

TEST(WidgetOutput, PlainTextAndPostScriptOfTheDocument)
{
    HtmlView view;
    view.load("<title>T</title><h1>Head</h1><p>Some <b>bold</b> text.");
    EXPECT_EQ(output(view.html, XqHTMLPrintTextFile), "Head\n\nSome bold text.\n");
    std::string ps = output(view.html, XqHTMLPrintPsFile);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix without scanning the whole output.
    EXPECT_EQ(ps.rfind("%!\n%Postscript dump created by QUILLhelp\n", 0), 0u);
    EXPECT_NE(ps.find("/BEGINPAGE { BEGINPAGE_PL } def\n"), std::string::npos);
    EXPECT_NE(ps.find("%%End prelude\n%%\n%%Body of document follows\n%%\n"), std::string::npos);
    EXPECT_NE(ps.find("(Head) "), std::string::npos);
    // The closing line is 35 characters long with both of its line breaks, so the output must end
    // with exactly this text.
    EXPECT_EQ(ps.substr(ps.size() - 35), "\n%End of QUILLhelp postscript dump\n");
    // Running the output through Ghostscript finds errors in the program itself, which the text
    // comparisons above would miss.
    GhostscriptResult gs = run_ghostscript(ps);
    EXPECT_EQ(gs.status, 0) << gs.errors;
}

} // namespace
