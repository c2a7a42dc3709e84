// XqHTML.cpp - the HTML widget: its resources, the layout made on demand for the
// widget's width, drawing of exposed areas, scrolling through the bars it makes in its
// scrolled-window parent, text selection offered as PRIMARY, links followed on a click
// and tracked under the pointer, search, and the plain-text and PostScript outputs.
//
// The document's parts and display list belong to the widget; the display items point
// back at the parts, so both are dropped together.  A display item's application data
// is the part that made it, and a part's anchor is the link it sits in; items made
// without a link (rules, bullets, frames) simply lead nowhere.

#include "XqHTMLP.h"

#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Xt's records want plain char pointers, so the literal's const is cast away. The inner
// static_cast lets S(nullptr) through as a null string, which the html, title and anchor resources
// use as their default.
#define S(text) const_cast<char *>(static_cast<const char *>(text))
#define OFFSET(field) XtOffsetOf(XqHTMLRec, html.field)

// This text is written between the font definitions and the document body. It defines both page
// procedures, so a psAdjust resource that replaces it has to supply BEGINPAGE and ENDPAGE itself.
char kDefaultPsAdjust[] = "%BEGINPAGE is used to adjust the printing on each page\n"
                          "/BEGINPAGE { BEGINPAGE_PL } def\n"
                          "%ENDPAGE displays the page\n"
                          "/ENDPAGE { showpage } def\n"
                          "%\n";

// The font n's three resources: name "Font", "ps" Name "Font" and name "Color".
#define FONT_RESOURCES(n, name, Name, xfont, psfont)                                                             \
    {S(name "Font"), S(Name "Font"), S(XtRFontStruct), sizeof(XFontStruct *), OFFSET(fonts[n]), S(XtRString),    \
     S(xfont)},                                                                                                  \
        {S("ps" Name "Font"), S("Ps" Name "Font"), S(XtRString), sizeof(char *), OFFSET(psFonts[n]), S(XtRString), \
         S(psfont)},                                                                                             \
        {S(name "Color"), S(Name "Color"), S(XtRPixel), sizeof(Pixel), OFFSET(fontColors[n]), S(XtRImmediate),  \
         reinterpret_cast<XtPointer>(XQHTML_UNSET_PIXEL)}

// The field name doubles as the resource name through #name, so renaming the field in the widget
// part also renames the resource that applications set.
#define STRING_RESOURCE(name, cls, value)                                                                        \
    {S(#name), S(cls), S(XtRString), sizeof(char *), OFFSET(name), S(XtRString), S(value)}
// XtRImmediate means the default is the pointer-sized value itself rather than the address of one,
// hence the cast of a number to XtPointer.
#define INT_RESOURCE(name, cls, value)                                                                           \
    {S(#name), S(cls), S(XtRInt), sizeof(int), OFFSET(name), S(XtRImmediate), reinterpret_cast<XtPointer>(value)}
#define BOOLEAN_RESOURCE(name, cls, value)                                                                       \
    {S(#name), S(cls), S(XtRBoolean), sizeof(Boolean), OFFSET(name), S(XtRImmediate),                            \
     reinterpret_cast<XtPointer>(value)}
// The default is a colour name or XtDefaultForeground as a string, which Xt converts to a pixel
// when the widget is created.
#define PIXEL_RESOURCE(name, cls, value)                                                                         \
    {S(#name), S(cls), S(XtRPixel), sizeof(Pixel), OFFSET(name), S(XtRString), S(value)}
#define CALLBACK_RESOURCE(name)                                                                                  \
    {S(#name), S(XtCCallback), S(XtRCallback), sizeof(XtCallbackList), OFFSET(name), S(XtRCallback), nullptr}

// Entries that share a class are set together by one class-level setting: "Margin" reaches the
// four margins and also searchDisplayMargin, and "Spacing" reaches both line and paragraph
// spacing. The values land straight in the widget part before initialize runs.
XtResource resources[] = {
    STRING_RESOURCE(html, XtCString, nullptr),
    STRING_RESOURCE(psHead, "PsHead", "%Postscript dump created by QUILLhelp\n"),
    STRING_RESOURCE(psAdjust, "PsAdjust", kDefaultPsAdjust),
    STRING_RESOURCE(psTail, "PsTail", "\n%End of QUILLhelp postscript dump\n"),
    INT_RESOURCE(marginTop, "Margin", 10),
    INT_RESOURCE(marginBottom, "Margin", 10),
    INT_RESOURCE(marginLeft, "Margin", 10),
    INT_RESOURCE(marginRight, "Margin", 10),
    INT_RESOURCE(searchDisplayMargin, "Margin", 30),
    INT_RESOURCE(selectDelta, "SelectDelta", 3),
    BOOLEAN_RESOURCE(autoWrap, "AutoWrap", True),
    INT_RESOURCE(lineSpacing, "Spacing", 2),
    INT_RESOURCE(paragraphSpacing, "Spacing", 10),
    INT_RESOURCE(listIndent, "Indent", 40),
    INT_RESOURCE(bulletExdent, "BulletExdent", 15),
    INT_RESOURCE(underlineDescent, "UnderlineDescent", 2),
    STRING_RESOURCE(title, XtCString, nullptr),
    STRING_RESOURCE(anchorString, XtCString, nullptr),
    STRING_RESOURCE(anchorHref, XtCString, nullptr),
    {S("anchorCursor"), S(XtCCursor), S(XtRCursor), sizeof(Cursor), OFFSET(anchorCursor), S(XtRImmediate),
     reinterpret_cast<XtPointer>(None)},
    CALLBACK_RESOURCE(selectAnchorCallback),
    CALLBACK_RESOURCE(trackAnchorCallback),
    PIXEL_RESOURCE(foreground, XtCForeground, XtDefaultForeground),
    PIXEL_RESOURCE(anchorColor, "AnchorColor", "forestgreen"),
    PIXEL_RESOURCE(unknownMarkColor, "ErrorColor", "red"),
    BOOLEAN_RESOURCE(showUnknownMarks, "ShowUnknownMarks", False),
    INT_RESOURCE(psPageWidth, "PsPageWidth", 560),
    INT_RESOURCE(psPageHeight, "PsPageHeight", 760),
    INT_RESOURCE(psPageOffset, "PsPageOffset", 15),
    {S("psPageScale"), S("PsPageScale"), S(XtRFloat), sizeof(float), OFFSET(psPageScale), S(XtRString), S("0.7")},
    BOOLEAN_RESOURCE(psAutoScaleDown, "PsAutoScaleDown", True),
    BOOLEAN_RESOURCE(psLandscapeMode, "PsLandscapeMode", False),
    BOOLEAN_RESOURCE(psUseColors, "PsUseColors", False),
    {S("resolveSrc"), S("ResolveSrc"), S(XtRPointer), sizeof(XtPointer), OFFSET(resolveSrc), S(XtRImmediate),
     nullptr},
    // Font 0 keeps the plain names "font", "psFont" and "color" (class Foreground).
    {S("font"), S(XtCFont), S(XtRFontStruct), sizeof(XFontStruct *), OFFSET(fonts[0]), S(XtRString),
     S("-*-times-medium-r-normal-*-14-*-*-*-*-*-*-*")},
    {S("psFont"), S("PsFont"), S(XtRString), sizeof(char *), OFFSET(psFonts[0]), S(XtRString), S("Times-Roman@14")},
    {S("color"), S(XtCForeground), S(XtRPixel), sizeof(Pixel), OFFSET(fontColors[0]), S(XtRImmediate),
     reinterpret_cast<XtPointer>(XQHTML_UNSET_PIXEL)},
    FONT_RESOURCES(1, "bold", "Bold", "-*-times-bold-r-normal-*-14-*-*-*-*-*-*-*", "Times-Bold@14"),
    FONT_RESOURCES(2, "italic", "Italic", "-*-times-medium-i-normal-*-14-*-*-*-*-*-*-*", "Times-Italic@14"),
    FONT_RESOURCES(3, "fixed", "Fixed", "-*-courier-medium-r-normal-*-14-*-*-*-*-*-*-*", "Courier@14"),
    FONT_RESOURCES(4, "header1", "Header1", "-*-times-bold-r-normal-*-24-*-*-*-*-*-*-*", "Times-Bold@24"),
    FONT_RESOURCES(5, "header2", "Header2", "-*-times-bold-r-normal-*-20-*-*-*-*-*-*-*", "Times-Bold@20"),
    FONT_RESOURCES(6, "header3", "Header3", "-*-times-bold-r-normal-*-18-*-*-*-*-*-*-*", "Times-Bold@18"),
    FONT_RESOURCES(7, "header4", "Header4", "-*-times-bold-r-normal-*-17-*-*-*-*-*-*-*", "Times-Bold@17"),
    FONT_RESOURCES(8, "header5", "Header5", "-*-times-bold-r-normal-*-14-*-*-*-*-*-*-*", "Times-Bold@14"),
    FONT_RESOURCES(9, "header6", "Header6", "-*-times-bold-r-normal-*-12-*-*-*-*-*-*-*", "Times-Bold@12"),
    FONT_RESOURCES(10, "address", "Address", "-*-times-medium-i-normal-*-14-*-*-*-*-*-*-*", "Times-Roman@14"),
};
// Adding or removing an entry means changing this count too; an entry lost while editing the table
// then stops the build.
static_assert(std::size(resources) == 67, "the widget has 67 resources");

#undef FONT_RESOURCES
#undef STRING_RESOURCE
#undef INT_RESOURCE
#undef BOOLEAN_RESOURCE
#undef PIXEL_RESOURCE
#undef CALLBACK_RESOURCE
#undef OFFSET

// There is no class check here, so w must be an XqHTML widget. The public functions test with
// isHtml first; the Xt methods, handlers and callbacks are handed the right widget by the way they
// are registered.
XqHTMLPart &part(Widget w)
{
    return reinterpret_cast<XqHTMLWidget>(w)->html;
}

// Null becomes an owned empty string, so fields filled through here can be read without a null
// test and released with XtFree.
char *copyString(const char *text)
{
    return XtNewString(text ? text : "");
}

// Replaces an owned string by a copy of text.
void setString(char **field, const char *text)
{
    // The copy is made before the old string is freed, since text may be the very string the field
    // holds or point into it.
    char *copy = copyString(text);
    XtFree(*field);
    *field = copy;
}

// ---- geometry ----

bool barShown(Widget bar)
{
    // A bar counts as shown when it is managed. Both bars exist from initialize on, but fitBar
    // manages one only while the document overflows its axis.
    return bar && XtIsManaged(bar);
}

// The parent has to be a scrolled window. That holds because the callers ask only when a bar
// exists, and bars are made only under such a parent. The variable must be a Dimension, as
// XtVaGetValues writes exactly that type through the pointer.
int scrolledWindowSpacing(Widget w)
{
    Dimension spacing = 0;
    XtVaGetValues(XtParent(w), XmNspacing, &spacing, nullptr);
    return spacing;
}

// The extent the document may take along one axis: the widget's, less the bar across it
// while that bar is not shown yet (so that showing it changes nothing).
int criticalExtent(Widget w, Dimension size, Widget crossBar, Dimension crossBarSize)
{
    // With a widget 300 wide, a hidden bar 15 wide and a spacing of 4, the result is 300 - 19 =
    // 281. Once the bar is shown the widget itself is 281 wide, nothing is subtracted, and the
    // result is again 281. The sum is done in int, so a tiny widget gives a negative value that
    // the last line raises to 1.
    int extent = size;
    if (crossBar && !barShown(crossBar))
        extent -= crossBarSize + scrolledWindowSpacing(w);
    return std::max(extent, 1);
}

// It is the vertical bar that costs width, so vbar is the cross bar here; criticalHeight uses hbar
// in the same way.
int criticalWidth(Widget w)
{
    Widget bar = part(w).vbar;
    return criticalExtent(w, w->core.width, bar, bar ? bar->core.width : 0);
}

int criticalHeight(Widget w)
{
    Widget bar = part(w).hbar;
    return criticalExtent(w, w->core.height, bar, bar ? bar->core.height : 0);
}

// One arrow press moves by one line of font 0: an ascent of 11, a descent of 3 and a spacing of 2
// give 16 pixels. Without a font it is 10, so the bar still gets a usable step.
int lineIncrement(Widget w)
{
    XqHTMLPart &h = part(w);
    XFontStruct *font = XdContextFont(h.context, 0);
    return font ? font->ascent + font->descent + h.lineSpacing : 10;
}

// ---- redrawing ----

void redrawArea(Widget w, int x, int y, int width, int height)
{
    // The area is given in window coordinates, while the display list is in document coordinates,
    // so the scroll offset is added before drawing. Without a window, a list or a positive size
    // there is nothing to draw.
    XqHTMLPart &h = part(w);
    if (!XtIsRealized(w) || !h.list || width <= 0 || height <= 0)
        return;
    // The context gets the current offset on each draw, so callers need only keep scrollX and
    // scrollY right.
    XdSetOffset(h.context, h.scrollX, h.scrollY);
    long left = static_cast<long>(x) + h.scrollX, top = static_cast<long>(y) + h.scrollY;
    auto clamp = [](long v) { return static_cast<int>(std::clamp(v, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX))); };
    // The box handed over includes its last row and column, hence the - 1: x = 0 and width = 100
    // cover 0 to 99.
    XdDraw(XtDisplay(w), XtWindow(w), h.context, h.list, clamp(left), clamp(top), clamp(left + width - 1),
           clamp(top + height - 1));
}

// Redraws the rows of a document box, reaching as far as the tallest item so that text
// partly inside the box is drawn whole.
void redrawRows(Widget w, int y1, int y2)
{
    XqHTMLPart &h = part(w);
    // With a tallest item of 30, a box from 100 to 110 and scrollY at 50, the window rows are 100
    // - 30 - 50 = 20 to 110 + 30 - 50 = 90. The ends may come in either order. A box scrolled
    // wholly out of the window leaves bottom below top, and nothing is drawn.
    long top = static_cast<long>(std::min(y1, y2)) - h.tallestItem - h.scrollY;
    long bottom = static_cast<long>(std::max(y1, y2)) + h.tallestItem - h.scrollY;
    top = std::max(top, 0L);
    bottom = std::min(bottom, static_cast<long>(w->core.height));
    if (bottom >= top)
        redrawArea(w, 0, static_cast<int>(top), w->core.width, static_cast<int>(bottom - top + 1));
}

// When scrollTo copies window contents, source parts that were covered by another window cannot be
// copied. The server reports the matching target areas through GraphicsExpose, and they are drawn
// here. The type is tested because the handler is registered for nonmaskable events in general.
void graphicsExpose(Widget w, XtPointer, XEvent *event, Boolean *)
{
    if (event->type != GraphicsExpose)
        return;
    const XGraphicsExposeEvent &e = event->xgraphicsexpose;
    XClearArea(XtDisplay(w), XtWindow(w), e.x, e.y, static_cast<unsigned>(e.width), static_cast<unsigned>(e.height),
               False);
    // The event's coordinates are window coordinates after the copy. scrollTo stores the new
    // offset before it copies, so this draws the right part of the document.
    redrawArea(w, e.x, e.y, e.width, e.height);
}

// ---- scrolling ----

// The keyboard area of the browser window takes the focus on every use of the widget.
void focusKeypress(Widget w)
{
    Widget shell = w;
    while (XtParent(shell))
        shell = XtParent(shell);
    // The leading * matches the name at any depth below the topmost widget. When no such widget
    // exists, or it is not on screen, the focus stays where it is.
    Widget keypress = XtNameToWidget(shell, "*keypress");
    if (keypress && XtIsRealized(keypress) && XtIsManaged(keypress))
        XmProcessTraversal(keypress, XmTRAVERSE_CURRENT);
}

// Moves the document so that the document point x, y lies at the window's top left corner. The
// values are taken as they come; keeping them within the document is the work of the bars and of
// fitBar.
void scrollTo(Widget w, int x, int y)
{
    XqHTMLPart &h = part(w);
    int dx = x - h.scrollX, dy = y - h.scrollY;
    h.scrollX = x;
    h.scrollY = y;
    XdSetOffset(h.context, x, y);
    // The offset is already stored, so a widget without a window starts at the right place when it
    // is first drawn.
    if (!XtIsRealized(w) || (dx == 0 && dy == 0))
        return;
    Display *display = XtDisplay(w);
    Window window = XtWindow(w);
    int width = w->core.width, height = w->core.height;
    // Copying pays only for a move along one axis by less than the window's extent. A diagonal
    // jump, or one of a whole window or more, clears the window and redraws it.
    bool vertical = dx == 0 && std::abs(dy) < height;
    bool horizontal = dy == 0 && std::abs(dx) < width;
    if (!vertical && !horizontal) {
        XClearArea(display, window, 0, 0, 0, 0, False);
        redrawArea(w, 0, 0, width, height);
        return;
    }
    // What stays visible moves by copy; only the strip that comes in is drawn.
    int delta = vertical ? dy : dx, extent = vertical ? height : width, across = vertical ? width : height;
    // In a window 400 high, scrolling down by 30 gives kept = 370, from = 30, to = 0 and strip =
    // 370: rows 30 to 399 move up to 0, and the bottom 30 rows are drawn anew. Scrolling up by 30
    // gives from = 0, to = 30 and strip = 0, so the top 30 rows are drawn.
    int kept = extent - std::abs(delta);
    int from = delta > 0 ? delta : 0, to = delta > 0 ? 0 : -delta, strip = delta > 0 ? kept : 0;
    // A band of the window along the scrolled axis, across the whole other one.
    auto band = [vertical, across](int start, int length) {
        // XRectangle has 16-bit fields. The narrowing loses nothing, as start and length stay
        // within the window's own extent.
        auto s = static_cast<short>(start);
        auto l = static_cast<unsigned short>(length), a = static_cast<unsigned short>(across);
        return vertical ? XRectangle{0, s, a, l} : XRectangle{s, 0, l, a};
    };
    XRectangle source = band(from, kept), target = band(to, kept), uncovered = band(strip, std::abs(delta));
    XCopyArea(display, window, window, h.gc, source.x, source.y, source.width, source.height, target.x, target.y);
    // The strip still shows old pixels after the copy, so it is cleared before the document is
    // drawn on it.
    XClearArea(display, window, uncovered.x, uncovered.y, uncovered.width, uncovered.height, False);
    redrawArea(w, uncovered.x, uncovered.y, uncovered.width, uncovered.height);
}

// Serves both bars, for finished moves as well as for drags, and also the calls made by setBar.
// The axis whose bar did not move keeps its present offset.
void scrolled(Widget bar, XtPointer client, XtPointer call)
{
    Widget w = static_cast<Widget>(client);
    XqHTMLPart &h = part(w);
    // Set while the widget itself changes a bar, so that adjusting the bars cannot scroll the
    // document a second time or move the focus.
    if (h.suppressScroll)
        return;
    focusKeypress(w);
    int value = static_cast<XmScrollBarCallbackStruct *>(call)->value;
    if (bar == h.hbar)
        scrollTo(w, value, h.scrollY);
    else
        scrollTo(w, h.scrollX, value);
}

// Shows a bar with the document's extent when the document does not fit, else hides it
// and scrolls that axis back to 0.
void fitBar(Widget w, Widget bar, int extent, int visible, int *offset)
{
    XqHTMLPart &h = part(w);
    if (!bar)
        return;
    if (extent <= visible) {
        if (XtIsManaged(bar))
            XtUnmanageChild(bar);
        *offset = 0;
        // Only the stored offset is reset here; the caller passes it on to the drawing context
        // after both axes are done.
        return;
    }
    int increment = lineIncrement(w);
    // An old offset may lie beyond the end of a document that got shorter or a window that grew:
    // with extent 1000 and visible 400, an offset of 800 becomes 600.
    int value = std::clamp(*offset, 0, extent - visible);
    h.suppressScroll = True;
    // The values go in one call because the bar checks them against each other: the value may not
    // exceed the maximum less the slider size. Set one by one, a step in between could break that
    // rule.
    XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, extent, XmNsliderSize, visible, XmNvalue, value, XmNincrement,
                  increment, XmNpageIncrement, std::max(visible, increment), nullptr);
    h.suppressScroll = False;
    *offset = value;
    // The bar is managed last, with its range already right, because managing it makes the
    // scrolled window lay itself out and resize this widget.
    if (!XtIsManaged(bar))
        XtManageChild(bar);
}

// Fits both bars, or the widget's own height, to the bounds of the display list. It needs the
// layout for the current width, so ensureLayout calls it after making one and resize calls it only
// while one is kept.
void updateScrollBars(Widget w)
{
    XqHTMLPart &h = part(w);
    // Showing a bar resizes the widget, whose resize comes back here: the outer call
    // finishes the job.
    if (h.updatingBars)
        return;
    // Clears the flag on either way out of the function; left set, it would block later updates of
    // the bars.
    struct Guard {
        Boolean &flag;
        explicit Guard(Boolean &f) : flag(f) { flag = True; }
        ~Guard() { flag = False; }
    } guard(h.updatingBars);
    // An empty or missing list leaves the bounds at 0, so the extents are then the margins alone.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (h.list && h.list->itemCount > 0)
        XdGetBounds(h.list, &x1, &y1, &x2, &y2);
    long width = static_cast<long>(std::max(x2, 0)) + h.marginRight;
    long height = static_cast<long>(std::max(y2, 0)) + h.marginBottom;
    if (h.hbar || h.vbar) {
        // Both visible extents are read before either bar is touched. They already leave room for
        // a hidden bar, so showing one bar does not upset the decision about the other.
        int visibleWidth = criticalWidth(w), visibleHeight = criticalHeight(w);
        fitBar(w, h.hbar, static_cast<int>(std::min(width, static_cast<long>(INT_MAX))), visibleWidth, &h.scrollX);
        fitBar(w, h.vbar, static_cast<int>(std::min(height, static_cast<long>(INT_MAX))), visibleHeight, &h.scrollY);
        // fitBar may have changed the offsets without going through scrollTo, so the drawing
        // context is brought into step here.
        XdSetOffset(h.context, h.scrollX, h.scrollY);
        return;
    }
    // Alone, the widget grows to the document; a window is at most 65535 pixels high.
    Dimension wanted = static_cast<Dimension>(std::clamp(height, 10L, 65535L));
    // This is a request that the parent may refuse or alter. The width is passed unchanged, since
    // the layout was made for it.
    if (wanted != w->core.height)
        XtMakeResizeRequest(w, w->core.width, wanted, nullptr, nullptr);
}

// ---- layout ----

void dropLayout(Widget w)
{
    // The parts stay, so the next ensureLayout can lay them out again without parsing. anchorUnder
    // is forgotten as well, so the next motion over a link is reported anew.
    XqHTMLPart &h = part(w);
    XdFreeList(h.list);
    h.list = nullptr;
    h.anchorUnder = nullptr;
}

void dropDocument(Widget w)
{
    XqHTMLPart &h = part(w);
    // The list goes first, because its items hold pointers into the parts that are freed next.
    dropLayout(w);
    XqhFreeParts(h.parts);
    h.parts = nullptr;
}

// Parses and lays out the document when that is not done yet for the current width.
void ensureLayout(Widget w)
{
    // Everything that needs the display list calls this first. It does nothing while the list
    // still fits the width, so calling it on each expose is cheap.
    XqHTMLPart &h = part(w);
    if (!h.html || !*h.html) {
        // An empty document may still have the structures of an earlier one; they are dropped and
        // the bars fitted to nothing.
        if (h.parts || h.list) {
            dropDocument(w);
            updateScrollBars(w);
        }
        return;
    }
    if (!h.parts)
        h.parts = XqhStringToPartsP(h.html);
    // With a critical width of 281 and a right margin of 10, lines are wrapped at 271. Narrow
    // widgets still get 40, and 0 is passed when wrapping is off. resize computes the same
    // expression and must be kept in step with this one.
    int width = h.autoWrap ? std::max(criticalWidth(w) - h.marginRight, 40) : 0;
    if (h.list && width == h.layoutWidth)
        return;
    dropLayout(w);
    XqhLayoutValues values;
    values.marginTop = h.marginTop;
    values.marginLeft = h.marginLeft;
    values.lineSpacing = h.lineSpacing;
    values.paragraphSpacing = h.paragraphSpacing;
    values.listIndent = h.listIndent;
    values.bulletExdent = h.bulletExdent;
    values.underlineDescent = h.underlineDescent;
    values.showUnknownMarks = h.showUnknownMarks;
    // The layout hands back the title as a string that must be released with XqFree, while the
    // widget's strings are released with XtFree. So it is copied into the field and then freed. A
    // document without a title gets an empty one.
    char *title = nullptr;
    h.list = XqhLayoutParts(&values, w, h.parts, h.context, width, &title);
    h.layoutWidth = width;
    setString(&h.title, title);
    XqFree(title);
    // redrawRows widens its area by this height, so it is found again for each new list as the
    // maximum over the list's layers.
    h.tallestItem = 0;
    if (h.list)
        for (int l = 0; l < h.list->layerCount; ++l)
            h.tallestItem = std::max(h.tallestItem, h.list->layers[l].maxHeight);
    // Comes last because it reads the bounds of the new list. It may show a bar and so resize the
    // widget, but criticalWidth stays the same then, and the list just made survives.
    updateScrollBars(w);
}

// ---- selection ----

// Takes the highlight off the screen.
void clearSelection(Widget w)
{
    XqHTMLPart &h = part(w);
    XdDrawContext *c = h.context;
    int state = c->selectState;
    if (state == XD_SELECT_NONE)
        return;
    // The rows are redrawn while the state says the selection is being cleared, and the state
    // becomes NONE afterwards. The box in the context must still be the old one at this point,
    // since it tells which rows to redraw.
    c->selectState = XD_SELECT_CLEARING;
    redrawRows(w, c->selectY1, c->selectY2);
    c->selectState = XD_SELECT_NONE;
}

// Xt calls this when some client asks for the selection. Only the PRIMARY selection as a Latin-1
// STRING is offered; other targets get a refusal, as does an empty selection.
Boolean convertSelection(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                         unsigned long *length, int *format)
{
    XqHTMLPart &h = part(w);
    if (*selection != XA_PRIMARY || *target != XA_STRING || !h.list)
        return False;
    XdDrawContext *c = h.context;
    int state = c->selectState;
    if (state != XD_SELECT_SELECTED && state != XD_SELECT_DRAGGING)
        return False;
    // A request may come during a drag, because PRIMARY is owned from the moment the box is large
    // enough. The state is set to SELECTED while the text is gathered and then put back, so the
    // drag goes on.
    c->selectState = XD_SELECT_SELECTED;
    const char *text = XdGetSelectedText(c, h.list);
    c->selectState = state;
    size_t size = std::strlen(text);
    if (size == 0)
        return False;
    // Xt takes over this memory. As ownPrimary registers no done procedure, Xt releases the value
    // with XtFree, so it must come from XtMalloc. No terminating null is added, because the length
    // travels with the value.
    char *copy = XtMalloc(static_cast<Cardinal>(size));
    std::memcpy(copy, text, size);
    *type = XA_STRING;
    *value = copy;
    *length = size;
    *format = 8;
    return True;
}

// Called when another client takes PRIMARY, so that the highlight does not outlive the ownership.
void loseSelection(Widget w, Atom *)
{
    clearSelection(w);
}

// Selection ownership is settled by server time, so the time of the event that caused the change
// is used. Without a suitable event, as in a search, the last timestamp Xt has seen serves
// instead.
Time eventTime(Widget w, XEvent *event)
{
    if (event && (event->type == ButtonPress || event->type == ButtonRelease))
        return event->xbutton.time;
    if (event && event->type == MotionNotify)
        return event->xmotion.time;
    return XtLastTimestampProcessed(XtDisplay(w));
}

void ownPrimary(Widget w, XEvent *event)
{
    XtOwnSelection(w, XA_PRIMARY, eventTime(w, event), convertSelection, loseSelection, nullptr);
}

// Actions can be bound to any event by a translation table. For events other than button and
// motion ones this returns false and leaves x and y unset, so callers must test the result before
// using them.
bool pointerOf(XEvent *event, int *x, int *y)
{
    if (!event)
        return false;
    switch (event->type) {
    case ButtonPress:
    case ButtonRelease:
        *x = event->xbutton.x;
        *y = event->xbutton.y;
        return true;
    case MotionNotify:
        *x = event->xmotion.x;
        *y = event->xmotion.y;
        return true;
    default:
        return false;
    }
}

// The link under a window point: the part of the item there and the part's anchor,
// when that anchor has an href.
XqhPart *anchorAt(Widget w, int x, int y, std::string *href)
{
    XqHTMLPart &h = part(w);
    if (!h.list)
        return nullptr;
    long dx = static_cast<long>(x) + h.scrollX, dy = static_cast<long>(y) + h.scrollY;
    // The sums are made in long and checked, because the search below takes int coordinates.
    if (dx < INT_MIN || dx > INT_MAX || dy < INT_MIN || dy > INT_MAX)
        return nullptr;
    // The box searched is a single point, given as both corners.
    XdDisplayItem *item = XdFindFirst(h.list, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dx),
                                      static_cast<int>(dy));
    auto *owner = item ? static_cast<XqhPart *>(XdItemGetAppData(item)) : nullptr;
    XqhPart *anchor = owner ? owner->anchor : nullptr;
    std::string value;
    // An anchor without an href, such as a mere jump target, counts as no link. href is written
    // only on success, so a caller's empty string stays empty when null is returned.
    if (!anchor || !XqhMarkAttr(anchor->text, "href", &value))
        return nullptr;
    if (href)
        *href = value;
    return anchor;
}

// Tells a click from a drag: with selectDelta at 3, a box of 3 by 3 is still a click, while one 4
// wide or 4 high is a selection. Both extents must be small.
bool tooSmall(const XqHTMLPart &h)
{
    const XdDrawContext *c = h.context;
    return c->selectX2 - c->selectX1 <= h.selectDelta && c->selectY2 - c->selectY1 <= h.selectDelta;
}

// Spans the selection from the anchor to the pointer and redraws what changed.
void extendTo(Widget w, XEvent *event)
{
    XqHTMLPart &h = part(w);
    XdDrawContext *c = h.context;
    int x, y;
    // pointerOf comes first in the test so that x and y are set whenever the code below is
    // reached. Motion without a selection begun by a button press is ignored.
    if (!pointerOf(event, &x, &y) || (c->selectState != XD_SELECT_DRAGGING && c->selectState != XD_SELECT_EXTENDING))
        return;
    // The old rows are noted before the box is overwritten. When a box from 100 to 200 shrinks to
    // 100 to 150, rows 100 to 200 are redrawn, which removes the highlight from the part given up.
    int oldTop = c->selectY1, oldBottom = c->selectY2;
    XdSetSelectionBox(c, c->anchorX, c->anchorY, x + h.scrollX, y + h.scrollY);
    c->selectState = XD_SELECT_EXTENDING;
    redrawRows(w, std::min(oldTop, c->selectY1), std::max(oldBottom, c->selectY2));
    c->selectState = XD_SELECT_DRAGGING;
    // Ownership waits until the box exceeds a click's size, so a mere click does not take PRIMARY
    // from another client.
    if (!tooSmall(h))
        ownPrimary(w, event);
}

// Follows the link under the pointer. The default translations do not name this action; selectEnd
// calls it for a click, and a translation table may bind it directly.
void selectAnchor(Widget w, XEvent *event, String *, Cardinal *)
{
    XqHTMLPart &h = part(w);
    focusKeypress(w);
    // A click also ends a selection: selectEnd arrives here with the state still DRAGGING, so the
    // highlight goes and PRIMARY is given up.
    if (h.context->selectState != XD_SELECT_NONE) {
        clearSelection(w);
        XtDisownSelection(w, XA_PRIMARY, eventTime(w, event));
    }
    int x, y;
    std::string href;
    if (!pointerOf(event, &x, &y))
        return;
    XqhPart *anchor = anchorAt(w, x, y, &href);
    if (!anchor)
        return;
    // The strings are stored before the callbacks run, since the call data is null and a callback
    // has to read the link from the widget.
    setString(&h.anchorString, anchor->text);
    setString(&h.anchorHref, href.c_str());
    // This stays the last step. A callback may set a new html resource, which frees the parts, and
    // anchor would then point at freed memory.
    XtCallCallbackList(w, h.selectAnchorCallback, nullptr);
}

void selectBegin(Widget w, XEvent *event, String *, Cardinal *)
{
    XqHTMLPart &h = part(w);
    int x, y;
    focusKeypress(w);
    if (!pointerOf(event, &x, &y))
        return;
    // The old highlight is removed while the context still holds its box; setting the new box
    // first would leave the old rows highlighted.
    clearSelection(w);
    // The box starts as a single point in document coordinates, so it keeps its place in the text
    // if the window scrolls during the drag.
    XdSetSelectionBox(h.context, x + h.scrollX, y + h.scrollY, x + h.scrollX, y + h.scrollY);
    h.context->selectState = XD_SELECT_DRAGGING;
}

void selectExtend(Widget w, XEvent *event, String *, Cardinal *)
{
    extendTo(w, event);
}

void selectEnd(Widget w, XEvent *event, String *params, Cardinal *count)
{
    XqHTMLPart &h = part(w);
    // A button release that no press in this widget began is ignored.
    if (h.context->selectState != XD_SELECT_DRAGGING && h.context->selectState != XD_SELECT_EXTENDING)
        return;
    // The release position counts too, as the last motion event may have come from some way off.
    extendTo(w, event);
    if (tooSmall(h)) {
        selectAnchor(w, event, params, count);
        return;
    }
    h.context->selectState = XD_SELECT_SELECTED;
}

// Extends the finished selection from its end farther from the pointer.
void selectBeginExtend(Widget w, XEvent *event, String *params, Cardinal *count)
{
    XqHTMLPart &h = part(w);
    XdDrawContext *c = h.context;
    int x, y;
    // Without a finished selection there is nothing to extend, so the button starts a new one.
    if (c->selectState != XD_SELECT_SELECTED || !h.list || !pointerOf(event, &x, &y)) {
        selectBegin(w, event, params, count);
        return;
    }
    focusKeypress(w);
    long px = static_cast<long>(x) + h.scrollX, py = static_cast<long>(y) + h.scrollY;
    XdDisplayItem *first = nullptr;
    int index = 0;
    // When the bottom of the first selected item reaches the bottom of the selection, the whole
    // lies on one line and the horizontal position decides; otherwise the vertical one does.
    bool oneLine = XdFindSelectedTextStart(h.list, &first, &index) && first->y2 >= c->selectY2;
    // On one line from x = 100 to 200 the middle is 150. A pointer at 120 is nearer the start, so
    // the end at 200 becomes the fixed point and the start moves with the pointer.
    bool nearStart = oneLine ? px < (static_cast<long>(c->selectStartX) + c->selectEndX) / 2
                             : py < (static_cast<long>(c->selectY1) + c->selectY2) / 2;
    if (nearStart) {
        c->anchorX = c->selectEndX;
        c->anchorY = c->selectY2;
    } else {
        c->anchorX = c->selectStartX;
        c->anchorY = c->selectY1;
    }
    // extendTo works only in a dragging state, so the state is changed before the call. Later
    // motion and release events then go on as in an ordinary drag.
    c->selectState = XD_SELECT_DRAGGING;
    extendTo(w, event);
}

// The pointer is now over `anchor` (none: null): the cursor shows it, and whoever tracks
// links is told when it changed.
void pointAt(Widget w, XqhPart *anchor, const std::string &href)
{
    XqHTMLPart &h = part(w);
    // This runs for each motion event, so it stops here unless the link changed. Links are
    // compared by their part, so moving between two links with the same href is still reported.
    if (anchor == h.anchorUnder)
        return;
    h.anchorUnder = anchor;
    if (XtIsRealized(w)) {
        // A cursor given as a resource takes precedence; handCursor exists only when none was
        // given at creation.
        Cursor cursor = h.anchorCursor != None ? h.anchorCursor : h.handCursor;
        if (anchor)
            XDefineCursor(XtDisplay(w), XtWindow(w), cursor);
        else
            XUndefineCursor(XtDisplay(w), XtWindow(w));
    }
    setString(&h.anchorString, anchor ? anchor->text : "");
    setString(&h.anchorHref, href.c_str());
    // The strings are in place before the trackers are called, and as in selectAnchor nothing
    // follows that would use the parts. An empty anchorHref tells them that the pointer left a
    // link.
    XtCallCallbackList(w, h.trackAnchorCallback, nullptr);
}

void htmlMotion(Widget w, XEvent *event, String *, Cardinal *)
{
    int x, y;
    if (!pointerOf(event, &x, &y))
        return;
    std::string href;
    XqhPart *anchor = anchorAt(w, x, y, &href);
    pointAt(w, anchor, href);
}

// A pointer that leaves the window points at no link, wherever it last was.
void pointerLeft(Widget w, XtPointer, XEvent *event, Boolean *)
{
    if (event->type == LeaveNotify)
        pointAt(w, nullptr, "");
}

// A notch of the wheel scrolls as far as three presses of the bar's arrow: buttons 4
// and 5 up and down, 6 and 7 left and right.
void wheelTurned(Widget w, XtPointer, XEvent *event, Boolean *)
{
    constexpr int kArrowsPerNotch = 3;
    if (event->type != ButtonPress)
        return;
    unsigned button = event->xbutton.button;
    if (button < 4 || button > 7)
        return;
    int increment = 0;
    // With a line increment of 16, one notch moves 3 * 16 = 48 pixels. setBar clamps the result to
    // the document and ignores a hidden bar, so no check is needed here.
    int toward = button == 4 || button == 6 ? -kArrowsPerNotch : kArrowsPerNotch;
    if (button <= 5) {
        int y = XqHTMLGetYLine(w, &increment);
        XqHTMLSetY(w, y + toward * increment);
    } else {
        int x = XqHTMLGetX(w, &increment);
        XqHTMLSetX(w, x + toward * increment);
    }
}

// These names are what translation tables use, both the default one below and any set by an
// application or a resource file.
XtActionsRec actions[] = {
    {S("select-begin"), selectBegin},       {S("select-extend"), selectExtend},
    {S("select-end"), selectEnd},           {S("select-begin-extend"), selectBeginExtend},
    {S("html-motion"), htmlMotion},         {S("select-anchor"), selectAnchor},
};

// Xt takes the first entry that matches, so the general <Motion> stands last; placed before the
// button motions, it would keep them from extending a selection. Buttons 1 and 3 differ only in
// how a selection starts.
char translations[] = "<Btn1Down>: select-begin()\n"
                      "<Btn1Motion>: select-extend()\n"
                      "<Btn1Up>: select-end()\n"
                      "<Btn3Down>: select-begin-extend()\n"
                      "<Btn3Motion>: select-extend()\n"
                      "<Btn3Up>: select-end()\n"
                      "<Motion>: html-motion()";

// ---- class methods ----

void initialize(Widget, Widget w, ArgList, Cardinal *)
{
    // Xt has filled the resource fields by now, but the string fields still point at memory the
    // widget does not own. They are replaced by copies, which destroy frees.
    XqHTMLPart &h = part(w);
    Display *display = XtDisplay(w);
    h.html = copyString(h.html);
    h.title = copyString(h.title);
    h.psHead = copyString(h.psHead);
    h.psAdjust = copyString(h.psAdjust);
    h.psTail = copyString(h.psTail);
    h.anchorString = copyString(nullptr);
    h.anchorHref = copyString(nullptr);
    for (char *&name : h.psFonts)
        name = copyString(name);
    h.parts = nullptr;
    h.list = nullptr;
    // No layout has this width, since ensureLayout uses 0 or at least 40. Until the first layout,
    // XqHTMLGetPreferredWidth returns this -1.
    h.layoutWidth = -1;
    h.scrollX = h.scrollY = 0;
    h.suppressScroll = False;
    h.anchorUnder = nullptr;
    h.tallestItem = 0;

    h.context = XdCreateContext(display);
    // Colours 0 to 3 are background, foreground, unknown marks and links, defined below. Font n
    // has colour 4 + n, so font 10 uses 14. A font whose colour resource was left unset gets no
    // entry of its own here.
    for (int n = 0; n < XQHTML_FONTS; ++n) {
        if (h.fonts[n])
            XdDefineFontStruct(h.context, n, h.fonts[n]);
        XdDefinePsFont(h.context, n, h.psFonts[n]);
        if (h.fontColors[n] != XQHTML_UNSET_PIXEL)
            XdDefineColorPixel(h.context, 4 + n, h.fontColors[n]);
    }
    XdSetContextCharSize(h.context);
    XdDefineColorPixel(h.context, 0, w->core.background_pixel);
    XdDefineColorPixel(h.context, 1, h.foreground);
    XdDefineColorPixel(h.context, 2, h.unknownMarkColor);
    XdDefineColorPixel(h.context, 3, h.anchorColor);
    h.handCursor = h.anchorCursor == None ? XCreateFontCursor(display, XC_hand2) : None;

    XGCValues values;
    values.graphics_exposures = True;
    // The widget has no window until it is realized, so the root window serves to make the context
    // that scrollTo copies with. Graphics exposures must be on, or areas that could not be copied
    // would stay blank.
    h.gc = XCreateGC(display, RootWindowOfScreen(XtScreen(w)), GCGraphicsExposures, &values);
    // GraphicsExpose has no bit in the event mask, so the handler is registered for nonmaskable
    // events by the True argument.
    XtAddEventHandler(w, NoEventMask, True, graphicsExpose, nullptr);
    XtAddEventHandler(w, LeaveWindowMask, False, pointerLeft, nullptr);
    XtAddEventHandler(w, ButtonPressMask, False, wheelTurned, nullptr);

    // X refuses windows of zero size, so a widget created without a size gets 300 by 300.
    if (w->core.width == 0)
        w->core.width = 300;
    if (w->core.height == 0)
        w->core.height = 300;

    h.hbar = h.vbar = nullptr;
    Widget parent = XtParent(w);
    // The bars are children of the scrolled window, not of this widget, and get this widget as
    // client data. They stay unmanaged until fitBar finds that the document overflows. Under
    // another parent both remain null and the widget grows in height instead.
    if (XmIsScrolledWindow(parent)) {
        Arg args[1];
        XtSetArg(args[0], XmNorientation, XmHORIZONTAL);
        h.hbar = XmCreateScrollBar(parent, S("hScrollBar"), args, 1);
        XtSetArg(args[0], XmNorientation, XmVERTICAL);
        h.vbar = XmCreateScrollBar(parent, S("vScrollBar"), args, 1);
        for (Widget bar : {h.hbar, h.vbar}) {
            XtAddCallback(bar, XmNvalueChangedCallback, scrolled, w);
            XtAddCallback(bar, XmNdragCallback, scrolled, w);
        }
    }
}

// The window is created by the superclass. After that the parent is told which children are its
// bars and its work area. The bars are made as a pair, so testing one is enough.
void realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes)
{
    (*xqHTMLClassRec.core_class.superclass->core_class.realize)(w, mask, attributes);
    XqHTMLPart &h = part(w);
    if (h.hbar)
        XmScrolledWindowSetAreas(XtParent(w), h.hbar, h.vbar, w);
}

void destroy(Widget w)
{
    XqHTMLPart &h = part(w);
    // The document goes before the drawing context it was laid out with. The scroll bars are not
    // touched, as they belong to the parent.
    dropDocument(w);
    XdFreeContext(h.context);
    h.context = nullptr;
    for (char **text : {&h.html, &h.title, &h.psHead, &h.psAdjust, &h.psTail, &h.anchorString, &h.anchorHref})
        XtFree(*text);
    for (char *name : h.psFonts)
        XtFree(name);
    XFreeGC(XtDisplay(w), h.gc);
    // Only the cursor made in initialize is freed; one given as a resource belongs to whoever
    // supplied it.
    if (h.handCursor != None)
        XFreeCursor(XtDisplay(w), h.handCursor);
}

void resize(Widget w)
{
    // The layout is made again for the new width when it is next needed.
    XqHTMLPart &h = part(w);
    // Showing the vertical bar narrows the widget but leaves criticalWidth as it was, so the
    // layout is not dropped in the middle of updateScrollBars. A height change keeps the layout
    // too.
    if (h.list && (h.autoWrap ? std::max(criticalWidth(w) - h.marginRight, 40) : 0) != h.layoutWidth)
        dropLayout(w);
    // A layout that still fits needs its bars adjusted at once. If it was dropped, the next
    // ensureLayout makes a new one and sets the bars then.
    if (h.list)
        updateScrollBars(w);
}

// The layout is made here on demand, so several resizes in a row cost one layout. The region's
// bounding box is drawn in a single pass.
void expose(Widget w, XEvent *, Region region)
{
    ensureLayout(w);
    XRectangle box;
    XClipBox(region, &box);
    redrawArea(w, box.x, box.y, box.width, box.height);
}

Boolean setValues(Widget old, Widget, Widget w, ArgList, Cardinal *)
{
    XqHTMLPart &h = part(w);
    const XqHTMLPart &before = part(old);
    // Strings given through XtSetValues are copied; the old copies go.
    for (char *XqHTMLPart::*field : {&XqHTMLPart::title, &XqHTMLPart::psHead, &XqHTMLPart::psAdjust,
                                    &XqHTMLPart::psTail, &XqHTMLPart::anchorString, &XqHTMLPart::anchorHref}) {
        // The pointers are compared, not the text: a differing pointer means the caller supplied a
        // string, which has to be copied because the caller keeps ownership.
        if (h.*field != before.*field) {
            h.*field = copyString(h.*field);
            XtFree(before.*field);
        }
    }
    if (h.html == before.html)
        return False;
    // A new document: copied before the old one goes, as the new text may lie inside it.
    h.html = copyString(h.html);
    // The highlight is removed while the old display list still exists, because the redraw needs
    // it.
    clearSelection(w);
    XtDisownSelection(w, XA_PRIMARY, XtLastTimestampProcessed(XtDisplay(w)));
    dropDocument(w);
    h.scrollX = h.scrollY = 0;
    XdSetOffset(h.context, 0, 0);
    // Moving the bars back to the top must not reach scrollTo, since there is no display list at
    // this point.
    h.suppressScroll = True;
    for (Widget bar : {h.hbar, h.vbar})
        if (bar)
            XtVaSetValues(bar, XmNvalue, 0, nullptr);
    h.suppressScroll = False;
    // The pointer is over no link of the new document until it moves: whoever tracks
    // links (the help window's status line) is told so.
    bool wasOnLink = h.anchorHref && *h.anchorHref;
    h.anchorUnder = nullptr;
    setString(&h.anchorString, "");
    setString(&h.anchorHref, "");
    if (XtIsRealized(w))
        XUndefineCursor(XtDisplay(w), XtWindow(w));
    // Laid out at once rather than at the next expose, so that the title, anchor positions and
    // bars are right when XtSetValues returns.
    ensureLayout(w);
    XtFree(before.html);
    // The trackers are called after the new document is complete, so a callback may safely query
    // the widget.
    if (wasOnLink)
        XtCallCallbackList(w, h.trackAnchorCallback, nullptr);
    // True makes Xt clear the window and expose it, which draws the new document.
    return True;
}

} // namespace

// Exposures are compressed, so one expose call may stand for many events; that is why expose reads
// the region and not the event. The realize, resize and set_values entries are the widget's own,
// while geometry queries are inherited from Core.
XqHTMLClassRec xqHTMLClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&widgetClassRec),
        /* class_name */ S("XqHTML"),
        /* widget_size */ sizeof(XqHTMLRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ initialize,
        /* initialize_hook */ nullptr,
        /* realize */ realize,
        /* actions */ actions,
        /* num_actions */ XtNumber(actions),
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMultiple,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ destroy,
        /* resize */ resize,
        /* expose */ expose,
        /* set_values */ setValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ translations,
        /* query_geometry */ XtInheritQueryGeometry,
        /* display_accelerator */ XtInheritDisplayAccelerator,
        /* extension */ nullptr,
    },
    {0},
};

WidgetClass xqHTMLWidgetClass = reinterpret_cast<WidgetClass>(&xqHTMLClassRec);

// ---- the widget's functions ----

namespace {

// Guards the public functions, which may be handed null or a widget of another class.
bool isHtml(Widget w)
{
    return w && XtIsSubclass(w, xqHTMLWidgetClass);
}

// The second argument names the resource to read as the step, the line or the page increment. A
// hidden bar reports position 0 but still its step; a missing one gives 0 for both. out may be
// null.
int barValue(Widget bar, const char *increment, int *out)
{
    int value = 0, step = 0;
    if (bar)
        XtVaGetValues(bar, XmNvalue, &value, increment, &step, nullptr);
    if (out)
        *out = step;
    return barShown(bar) ? value : 0;
}

// Sets a bar (clamped to what it can show) and scrolls through its callbacks.
void setBar(Widget bar, int value)
{
    if (!barShown(bar))
        return;
    int maximum = 0, slider = 0, minimum = 0;
    // The value may run up to the maximum less the slider: with a maximum of 1000 and a slider of
    // 400, a request for 900 becomes 600.
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, XmNminimum, &minimum, nullptr);
    // The upper end first: with a short document it lies below the lower one.
    value = std::max(std::min(value, maximum - slider), minimum);
    XtVaSetValues(bar, XmNvalue, value, nullptr);
    // Setting the value does not run the bar's callbacks, so they are called by hand. This brings
    // scrolled into play, which moves the document and also passes the focus on.
    XmScrollBarCallbackStruct reason{};
    reason.reason = XmCR_VALUE_CHANGED;
    reason.value = value;
    XtCallCallbacks(bar, XmNvalueChangedCallback, &reason);
}

} // namespace

// Returns 1 and selects the match, or returns 0. A finished selection is the starting point, so
// repeated calls step through the matches. A failed search leaves no selection, and the next call
// begins at the top again.
int XqHTMLSearchText(Widget w, const char *text, int ignoreCase)
{
    if (!isHtml(w) || !text || !*text)
        return 0;
    ensureLayout(w);
    XqHTMLPart &h = part(w);
    if (!h.list)
        return 0;
    XdDisplayItem *item = h.list->first;
    int start = -1;
    int index;
    XdDisplayItem *selected;
    // After a match, the next search starts two characters on, so that a match that
    // overlaps the current one a character later is not found again.
    if (h.context->selectState == XD_SELECT_SELECTED && XdFindSelectedTextStart(h.list, &selected, &index)) {
        // The position is taken from the selection before clearSelection ends it.
        item = selected;
        start = index + 1;
    }
    clearSelection(w);
    XdDisplayItem *found;
    if (!item || !XdSearchText(item, start, text, ignoreCase, &found, &index))
        return 0;
    XdSelectText(h.context, found, index, static_cast<int>(std::strlen(text)));
    h.context->selectState = XD_SELECT_SELECTED;
    // There is no event here, so the ownership is dated with the last timestamp processed.
    ownPrimary(w, nullptr);
    // A match at y = 200 with a margin of 30 scrolls to 170, keeping some context above it. The
    // rows are redrawn afterwards in any case, because a bar that is hidden or already at that
    // value causes no drawing.
    XqHTMLSetY(w, std::max(found->y1 - h.searchDisplayMargin, 0));
    redrawRows(w, h.context->selectY1, h.context->selectY2);
    return 1;
}

namespace {

// Writes the document with its layout made: -1 for no widget or file, 0 without a
// document, else what the writer returns.
template <typename Write> int writeDocument(Widget w, FILE *file, Write write)
{
    // The file stays the caller's: it is neither flushed nor closed here.
    if (!isHtml(w) || !file)
        return -1;
    ensureLayout(w);
    XqHTMLPart &h = part(w);
    return h.list ? write(h) : 0;
}

} // namespace

// The text output uses the same line breaks as the screen, since it prints the layout made for the
// widget's current width.
int XqHTMLPrintTextFile(Widget w, FILE *file)
{
    return writeDocument(w, file, [file](XqHTMLPart &h) {
        XdSetTextMargin(h.context, h.marginLeft);
        return XdPrintText(file, h.context, h.list);
    });
}

int XqHTMLPrintPsFile(Widget w, FILE *file)
{
    return writeDocument(w, file, [file](XqHTMLPart &h) {
        XdDrawContext *c = h.context;
        // The page settings are copied from the resources before each print, so changes made since
        // the last one take effect.
        XdSetPsPageSize(c, h.psPageWidth, h.psPageHeight, h.psPageOffset, h.psPageScale);
        XdSetPsLandscapeMode(c, h.psLandscapeMode);
        if (h.psAutoScaleDown)
            XdSetPsAutoScaleDown(c, h.list);
        XdSetPsUseColors(c, h.psUseColors);
        // The order is that of the output: header, definitions, page procedures, body, tail. The
        // chain stops at the first write that fails, and the file is then left incomplete with -1
        // returned.
        bool failed = XdPrintPsStdHead(file, c, h.psHead) < 0 || XdPrintPsStdDefs(file, c) < 0 ||
                      XdPrintPsColorDefs(file, c) < 0 || XdPrintPsFontDefs(file, c) < 0 ||
                      std::fputs(h.psAdjust, file) < 0 ||
                      std::fputs("%%End prelude\n%%\n%%Body of document follows\n%%\n", file) < 0 ||
                      XdPrintPsBody(file, c, h.list) < 0 || std::fputs(h.psTail, file) < 0;
        return failed ? -1 : 0;
    });
}

// Returns -1 for a bad argument. The layout is made first, because a name has no vertical position
// before its part is placed.
int XqHTMLFindAnchorY(Widget w, const char *name)
{
    if (!isHtml(w) || !name)
        return -1;
    ensureLayout(w);
    return XqhFindAnchorY(part(w).parts, name);
}

int XqHTMLGetX(Widget w, int *increment)
{
    return isHtml(w) ? barValue(part(w).hbar, XmNincrement, increment) : 0;
}

// Gives the vertical position with the line increment; XqHTMLGetYPara gives the same position with
// the page increment.
int XqHTMLGetYLine(Widget w, int *increment)
{
    return isHtml(w) ? barValue(part(w).vbar, XmNincrement, increment) : 0;
}

int XqHTMLGetYPara(Widget w, int *pageIncrement)
{
    return isHtml(w) ? barValue(part(w).vbar, XmNpageIncrement, pageIncrement) : 0;
}

void XqHTMLSetX(Widget w, int x)
{
    if (isHtml(w))
        setBar(part(w).hbar, x);
}

// Works through the bar, so it has no effect without one or while the document fits. After a
// change of document, call ensureLayout's users first so that the bar's range is current.
void XqHTMLSetY(Widget w, int y)
{
    if (isHtml(w))
        setBar(part(w).vbar, y);
}

// This is the width the lines were last wrapped at: 0 when wrapping is off, -1 before the first
// layout.
int XqHTMLGetPreferredWidth(Widget w)
{
    return isHtml(w) ? part(w).layoutWidth : 0;
}

// Frees the display list but keeps the parsed parts. The next expose, search or print lays them
// out again.
void XqHTMLFreeXdl(Widget w)
{
    if (isHtml(w))
        dropLayout(w);
}

void XqHTMLSetColor(Widget w, unsigned long pixel)
{
    if (isHtml(w))
        XqSetExternalColor(XtDisplay(w), part(w).context, pixel);
}

// Numbers outside the widget's own fonts are ignored.
void XqHTMLSetFontNumber(Widget w, int font)
{
    if (isHtml(w) && font >= 0 && font < XQHTML_FONTS)
        XqSetInternalFont(XtDisplay(w), part(w).context, font);
}

// This is the drawing context's GC, separate from the one scrollTo copies with.
GC XqHTMLGetXdcGC(Widget w)
{
    return isHtml(w) ? XdGetXdcGC(part(w).context) : nullptr;
}
