// Xdl.cpp - display lists, draw contexts and the items' common life: the item pool,
// insertion into colour layers sorted by y, hit tests, drawing of an area and the
// plain-text output.  The kinds' own operations live in XdlText, XdlLine, XdlFEll and
// XdlPixmap; the PostScript document in XdlPs.

#include "XdlP.h"

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Items come from a pool refilled 78 at a time; freed items go back to it.
XqPool<XdDisplayItem, 78> itemPool;

// Entry count of a table's first allocation. An index of 0 to 11 needs no further growth, and
// index 12 takes the table to 24.
constexpr int kFirstTableSize = 12;

// Grows a table of a context to cover index: 12 entries first, then doubling.
template <typename T> bool growTable(T **table, int *count, int index, T empty)
{
    // A negative index also counts as covered here, so callers must reject it before they grow a
    // table.
    if (index < *count)
        return true;
    int size = *count ? *count : kFirstTableSize;
    // With 12 entries and index 30 the size goes 12, 24, 48; doubling keeps the number of
    // reallocations small when indices are defined in rising order.
    while (size <= index)
        size *= 2;
    auto *grown = static_cast<T *>(XqRealloc(*table, sizeof(T) * static_cast<size_t>(size)));
    // The context's pointer and count are written only after the allocation succeeded, so a failed
    // call leaves both as they were.
    if (!grown)
        return false;
    // Only the new tail is filled; entries below the old count keep their values. Lookups rely on
    // the fill to tell an undefined index from a defined one.
    for (int i = *count; i < size; ++i)
        grown[i] = empty;
    *table = grown;
    *count = size;
    return true;
}

// The colors and colorDefined tables run in parallel under one colorCount. Each is grown from its
// own copy of the old count, because growTable raises the count it is given and would then see
// nothing left to do for the second table.
bool growColors(XdDrawContext *context, int index)
{
    int count = context->colorCount;
    if (!growTable(&context->colors, &count, index, 0UL))
        return false;
    int defined = context->colorCount;
    if (!growTable(&context->colorDefined, &defined, index, '\0'))
        return false;
    // The shared count moves only when both tables cover the index. If the second growth fails,
    // colors is merely longer than colorCount says, and the next call grows both again from the
    // old count.
    context->colorCount = count;
    return true;
}

// Same scheme as growColors: fonts and fontOwned share fontCount, which is raised only after both
// have grown, so an index below fontCount is valid in either table.
bool growFonts(XdDrawContext *context, int index)
{
    int count = context->fontCount;
    if (!growTable(&context->fonts, &count, index, static_cast<XFontStruct *>(nullptr)))
        return false;
    int owned = context->fontCount;
    if (!growTable(&context->fontOwned, &owned, index, '\0'))
        return false;
    context->fontCount = count;
    return true;
}

// Values of fontOwned, which say how a slot's font is given back: a loaded one through XFreeFont,
// a made one through XqFree. Zero means the caller owns the font and it is not freed here.
constexpr char kFontLoaded = 1;
constexpr char kFontMade = 2;

// Empties a slot, freeing the font only as its fontOwned mark demands. The mark is reset too, so a
// font stored afterwards counts as the caller's until the mark is set again. An index beyond the
// table does nothing.
void releaseFont(XdDrawContext *context, int index)
{
    if (index < context->fontCount && context->fonts[index]) {
        if (context->fontOwned[index] == kFontLoaded && context->display)
            XFreeFont(context->display, context->fonts[index]);
        else if (context->fontOwned[index] == kFontMade)
            XqFree(context->fonts[index]);
    }
    if (index < context->fontCount) {
        context->fonts[index] = nullptr;
        context->fontOwned[index] = 0;
    }
}

// First index of a layer whose item may reach down to y: items higher up end above it.
int firstReaching(const XdLayer &layer, int y)
{
    // No item of the layer is taller than maxHeight, so one that starts above y - maxHeight ends
    // above y. With y 100 and maxHeight 30 the search starts at y1 70; an item at 69 reaches 99 at
    // most. The subtraction is done in long so that an extreme y does not overflow where long is
    // wider than int.
    long from = static_cast<long>(y) - layer.maxHeight;
    XdDisplayItem **end = layer.items + layer.count;
    // Binary search works because XdInsertItem keeps each layer sorted by y1. The result is only a
    // starting point: shorter items after it may still end above y, so callers test each one.
    XdDisplayItem **at = std::lower_bound(layer.items, end, from,
                                          [](const XdDisplayItem *item, long v) { return item->y1 < v; });
    return static_cast<int>(at - layer.items);
}

// Callers may give the corners of an area in either order; the searches need y1 <= y2, since they
// start from the one and stop at the other.
void normalise(int *x1, int *y1, int *x2, int *y2)
{
    if (*x1 > *x2)
        std::swap(*x1, *x2);
    if (*y1 > *y2)
        std::swap(*y1, *y2);
}

} // namespace

// ---- items ----

XdDisplayItem *XdNewItem(XdDisplayList *list, const XdItemType *type)
{
    XdDisplayItem *item = itemPool.take();
    if (!item)
        return nullptr;
    // A negative layer means not chosen yet; XdInsertItem then derives it from the colour. A
    // caller may set a layer between the two calls.
    item->layer = -1;
    item->type = type;
    item->list = list;
    // Colour and font are copied from the list at this moment, so a later XdSetColor or XdSetFont
    // affects only items made after it.
    item->color = list->color;
    item->font = list->font;
    return item;
}

// Stores the box with sorted corners and returns the order they were given in, which sorting
// loses. From (10,5) to (2,9) the box is 2,5,10,9 and only the Y_FORWARD bit is set. Equal
// coordinates count as forward.
unsigned XdSetItemBox(XdDisplayItem *item, int x1, int y1, int x2, int y2)
{
    unsigned direction = 0;
    if (x1 <= x2)
        direction |= XD_LINE_X_FORWARD;
    if (y1 <= y2)
        direction |= XD_LINE_Y_FORWARD;
    item->x1 = std::min(x1, x2);
    item->x2 = std::max(x1, x2);
    item->y1 = std::min(y1, y2);
    item->y2 = std::max(y1, y2);
    return direction;
}

// Puts the item into its layer's sorted array and onto the list's chain. Its box must be final by
// now: the sort position, the layer's maxHeight and the list's bounds are taken from it here, and
// a later change of y1 would break the binary searches.
void XdInsertItem(XdDisplayList *list, XdDisplayItem *item)
{
    if (item->layer < 0)
        item->layer = std::clamp(item->color, 0, kXdMaxLayer);
    // A layer chosen by the caller is clamped as well, because it becomes an index into the layer
    // table.
    int l = std::clamp(item->layer, 0, kXdMaxLayer);
    item->layer = l;
    if (l >= list->layerCount) {
        auto *grown = static_cast<XdLayer *>(XqRealloc(list->layers, sizeof(XdLayer) * static_cast<size_t>(l + 1)));
        // The table grows to exactly l + 1 entries, and the layers skipped on the way start empty.
        // Going from 2 layers to layer 5 sets up entries 2 to 5.
        for (int i = list->layerCount; i <= l; ++i)
            grown[i] = XdLayer{0, 0, 0, nullptr};
        list->layers = grown;
        list->layerCount = l + 1;
    }
    XdLayer &layer = list->layers[l];
    if (layer.count == layer.capacity) {
        // Capacity goes 100, 200, 400 and so on, so that appending many items does not reallocate
        // each time.
        int capacity = layer.capacity ? layer.capacity * 2 : 100;
        layer.items = static_cast<XdDisplayItem **>(
            XqRealloc(layer.items, sizeof(XdDisplayItem *) * static_cast<size_t>(capacity)));
        layer.capacity = capacity;
    }
    // After every item with the same y1, so that equal rows keep their insertion order.
    XdDisplayItem **end = layer.items + layer.count;
    XdDisplayItem **at = std::upper_bound(layer.items, end, item->y1,
                                          [](int y, const XdDisplayItem *other) { return y < other->y1; });
    // The tail moves up one place over itself, hence memmove. With y1 values 10, 20, 20, 30 a new
    // 20 goes to index 3 and one pointer moves; an item below all others moves none.
    std::memmove(at + 1, at, sizeof(XdDisplayItem *) * static_cast<size_t>(end - at));
    *at = item;
    ++layer.count;
    // firstReaching depends on this being at least the height of the tallest item in the layer; if
    // it were too small, tall items that start above an area would be missed.
    layer.maxHeight = std::max(layer.maxHeight, item->y2 - item->y1);

    // The first item sets the bounds outright. Merging it with the empty list's 0 and -1 would
    // stretch the bounds to the origin.
    if (list->itemCount == 0) {
        list->minX = item->x1;
        list->minY = item->y1;
        list->maxX = item->x2;
        list->maxY = item->y2;
        list->lowLayer = list->highLayer = l;
    } else {
        list->minX = std::min(list->minX, item->x1);
        list->minY = std::min(list->minY, item->y1);
        list->maxX = std::max(list->maxX, item->x2);
        list->maxY = std::max(list->maxY, item->y2);
        list->lowLayer = std::min(list->lowLayer, l);
        list->highLayer = std::max(list->highLayer, l);
    }
    // The chain through next keeps plain insertion order whatever the layer, and XdFreeList walks
    // it to release each item once.
    ++list->itemCount;
    if (list->last)
        list->last->next = item;
    else
        list->first = item;
    list->last = item;
}

// Returns one item to the pool without unlinking it from its list's chain or layer array.
// XdFreeList can call it because it discards both afterwards.
void XdReleaseItem(XdDisplayItem *item)
{
    XdForgetMatch(item);
    // The kind's free operation is optional and must run while the type is still set and before
    // the pool can hand the slot out again.
    if (item->type && item->type->free)
        item->type->free(item);
    item->type = nullptr;
    itemPool.give(item);
}

// Common path for making an item: take it, set its box, insert it. It returns null for a null list
// or when no item can be had, and then direction is left unwritten.
XdDisplayItem *XdAddBoxed(XdDisplayList *list, const XdItemType *type, int x1, int y1, int x2, int y2,
                          unsigned *direction)
{
    if (!list)
        return nullptr;
    XdDisplayItem *item = XdNewItem(list, type);
    if (!item)
        return nullptr;
    unsigned bits = XdSetItemBox(item, x1, y1, x2, y2);
    if (direction)
        *direction = bits;
    XdInsertItem(list, item);
    return item;
}

XdDisplayItem *XdAddLine(XdDisplayList *list, int x1, int y1, int x2, int y2)
{
    unsigned direction;
    XdDisplayItem *item = XdAddBoxed(list, &XdTypeLine, x1, y1, x2, y2, &direction);
    // The box alone cannot tell which diagonal the line follows, so the direction bits go with the
    // item. They are set only on success, as XdAddBoxed leaves them unwritten otherwise; setting
    // them after the insertion is fine because the sort order does not use them.
    if (item)
        item->u.lineDirection = direction;
    return item;
}

XdDisplayItem *XdAddLineBox(XdDisplayList *list, int x1, int y1, int x2, int y2, void *appData)
{
    // The sides run round the rectangle from (x1,y1), and a braced list is evaluated left to
    // right, so they join the list in this order. The first side is returned, and the four share
    // the same appData.
    XdDisplayItem *sides[] = {XdAddLine(list, x1, y1, x2, y1), XdAddLine(list, x2, y1, x2, y2),
                              XdAddLine(list, x2, y2, x1, y2), XdAddLine(list, x1, y2, x1, y1)};
    for (XdDisplayItem *side : sides) {
        if (!side)
            return nullptr;
        side->appData = appData;
    }
    return sides[0];
}

XdDisplayItem *XdAddFilledEllipse(XdDisplayList *list, int x1, int y1, int x2, int y2)
{
    return XdAddBoxed(list, &XdTypeFilledEllipse, x1, y1, x2, y2, nullptr);
}

void XdItemSetAppData(XdDisplayItem *item, void *data)
{
    if (item)
        item->appData = data;
}

void *XdItemGetAppData(XdDisplayItem *item)
{
    return item ? item->appData : nullptr;
}

// The font index is resolved through the list's context at each call, so redefining a font changes
// what existing items measure. A list without a context gives null, for which XdFontExtents falls
// back to default sizes.
XFontStruct *XdItemFont(const XdDisplayItem *item)
{
    if (!item->list || !item->list->context)
        return nullptr;
    return XdContextFont(item->list->context, item->font);
}

void XdItemFontExtents(const XdDisplayItem *item, int *ascent, int *descent)
{
    XdFontExtents(XdItemFont(item), ascent, descent);
}

// ---- lists ----

XdDisplayList *XdCreateList(void)
{
    auto *list = static_cast<XdDisplayList *>(XqMalloc(sizeof(XdDisplayList)));
    if (!list)
        return nullptr;
    std::memset(list, 0, sizeof *list);
    // Colour 1 and font 0 are the entries XdCreateContext sets up, so a new list can be used
    // without choosing either.
    list->color = 1;
    list->font = 0;
    list->minX = list->minY = 0;
    // A maximum below the minimum marks an empty list; XdGetBounds reports 0,0,-1,-1 until the
    // first insertion.
    list->maxX = list->maxY = -1;
    return list;
}

void XdFreeList(XdDisplayList *list)
{
    if (!list)
        return;
    // The context may outlive the list, so it must not keep pointing at an item that goes back to
    // the pool. This has to come before the loop, since it reads the item's own list pointer.
    if (list->context && list->context->lastItem && list->context->lastItem->list == list)
        list->context->lastItem = nullptr;
    for (XdDisplayItem *item = list->first; item;) {
        // next is read before the release, after which the pool owns the item.
        XdDisplayItem *next = item->next;
        XdReleaseItem(item);
        item = next;
    }
    for (int l = 0; l < list->layerCount; ++l)
        XqFree(list->layers[l].items);
    XqFree(list->layers);
    XqFree(list);
}

// The list only borrows the context. XdFreeList reads through this pointer, so free the list first
// or set a null context before freeing the context.
void XdSetContext(XdDisplayList *list, XdDrawContext *context)
{
    if (list)
        list->context = context;
}

void XdGetBounds(XdDisplayList *list, int *x1, int *y1, int *x2, int *y2)
{
    *x1 = list->minX;
    *y1 = list->minY;
    *x2 = list->maxX;
    *y2 = list->maxY;
}

void XdSetColor(XdDisplayList *list, int color)
{
    list->color = color;
}

int XdGetColor(XdDisplayList *list)
{
    return list->color;
}

void XdSetFont(XdDisplayList *list, int font)
{
    list->font = font;
}

int XdGetFont(XdDisplayList *list)
{
    return list->font;
}

// ---- contexts ----

XdDrawContext *XdCreateContext(Display *display)
{
    auto *context = static_cast<XdDrawContext *>(XqMalloc(sizeof(XdDrawContext)));
    if (!context)
        return nullptr;
    // Zeroing gives null tables with a count of 0, which is the state growTable takes for a first
    // allocation.
    std::memset(context, 0, sizeof *context);
    context->display = display;
    // These record the colour and font index last set in each GC. No valid index is -1, so the
    // first use sets the GC.
    context->gcColor = context->gcFont = context->highlightColor = context->highlightFont = -1;
    context->psPageWidth = 560;
    context->psPageHeight = 760;
    context->psPageOffset = 15;
    context->psScale = 1.0;
    context->psColor = context->psFont = -1;
    if (display) {
        const char *name = std::getenv("XDL_FONT");
        // An empty XDL_FONT counts as unset. If the named font cannot be loaded, slot 0 stays
        // empty and text is measured with default sizes.
        XdDefineFont(context, 0, name && *name ? name : "9x15");
        int screen = DefaultScreen(display);
        XdDefineColorPixel(context, 1, BlackPixel(display, screen));
        XdDefineColorPixel(context, 0, WhitePixel(display, screen));
    } else {
        // Without a display, pixels are plain 0xRRGGBB values, the form XdPixelColor takes apart.
        XdDefineColorPixel(context, 1, 0x000000);
        XdDefineColorPixel(context, 0, 0xFFFFFF);
    }
    // Must follow the definition of font 0, which it measures.
    XdSetContextCharSize(context);
    return context;
}

void XdFreeContext(XdDrawContext *context)
{
    if (!context)
        return;
    // Fonts and GCs are given back while the display is still open, and the fonts before their
    // tables, because releaseFont reads both tables.
    for (int i = 0; i < context->fontCount; ++i)
        releaseFont(context, i);
    for (int i = 0; i < context->psFontCount; ++i)
        XqFree(context->psFonts[i]);
    if (context->display) {
        if (context->gc)
            XFreeGC(context->display, context->gc);
        if (context->highlightGC)
            XFreeGC(context->display, context->highlightGC);
    }
    XqFree(context->fonts);
    XqFree(context->fontOwned);
    XqFree(context->psFonts);
    XqFree(context->colors);
    XqFree(context->colorDefined);
    XqFree(context->selectText);
    XqFree(context);
}

// Returns 1 when the font is in place, 0 for unusable arguments or a name the server cannot load,
// and -1 when the table cannot grow. On either failure the slot keeps its former font.
int XdDefineFont(XdDrawContext *context, int index, const char *name)
{
    if (!context || index < 0 || !name || !context->display)
        return 0;
    XFontStruct *font = XLoadQueryFont(context->display, name);
    if (!font)
        return 0;
    if (!growFonts(context, index)) {
        XFreeFont(context->display, font);
        return -1;
    }
    releaseFont(context, index);
    context->fonts[index] = font;
    context->fontOwned[index] = kFontLoaded;
    // The index may now stand for another font than the one set in the GC, so the remembered
    // indices are dropped and the next text item sets its font again.
    context->gcFont = context->highlightFont = -1;
    return 1;
}

int XdDefineFontStruct(XdDrawContext *context, int index, XFontStruct *font)
{
    if (!context || index < 0 || !font)
        return 0;
    if (!growFonts(context, index))
        return -1;
    // This leaves the slot's ownership mark at 0, so the font stored next remains the caller's: it
    // is not freed here and must stay valid as long as the slot refers to it.
    releaseFont(context, index);
    context->fonts[index] = font;
    context->gcFont = context->highlightFont = -1;
    return 1;
}

// Builds a fixed-width font for measuring text without a server. Its fid stays 0, so XdPrepareGC
// and XqSetInternalFont do not set it in a GC.
int XdDefineCellFont(XdDrawContext *context, int index, int width, int ascent, int descent)
{
    if (!context || index < 0)
        return 0;
    auto *font = static_cast<XFontStruct *>(XqMalloc(sizeof(XFontStruct)));
    if (!font)
        return -1;
    std::memset(font, 0, sizeof *font);
    // No per-character table: Xlib measures every character of 0..255 by these bounds.
    font->min_char_or_byte2 = 0;
    font->max_char_or_byte2 = 255;
    font->all_chars_exist = True;
    XCharStruct cell{};
    // The limits keep the values non-negative and within a short: a width of 5000 becomes 1000,
    // and -3 becomes 0.
    cell.width = static_cast<short>(std::clamp(width, 0, 1000));
    cell.rbearing = cell.width;
    cell.ascent = static_cast<short>(std::clamp(ascent, 0, 1000));
    cell.descent = static_cast<short>(std::clamp(descent, 0, 1000));
    font->min_bounds = font->max_bounds = cell;
    font->ascent = cell.ascent;
    font->descent = cell.descent;
    if (!growFonts(context, index)) {
        XqFree(font);
        return -1;
    }
    releaseFont(context, index);
    context->fonts[index] = font;
    context->fontOwned[index] = kFontMade;
    return 1;
}

int XdDefineColor(XdDrawContext *context, int index, const char *name)
{
    if (!context || index < 0 || !name || !context->display)
        return 0;
    XColor screenColor, exact;
    Colormap map = DefaultColormap(context->display, DefaultScreen(context->display));
    if (!XAllocNamedColor(context->display, map, name, &screenColor, &exact))
        return 0;
    // The pixel comes from screenColor, the colour the server really allocated, and not from the
    // exact definition of the name.
    return XdDefineColorPixel(context, index, screenColor.pixel);
}

int XdDefineColorPixel(XdDrawContext *context, int index, unsigned long pixel)
{
    if (!context || index < 0)
        return 0;
    if (!growColors(context, index))
        return -1;
    context->colors[index] = pixel;
    // A separate flag is needed because 0 is a valid pixel value, so the colors table alone cannot
    // show whether an index was defined.
    context->colorDefined[index] = 1;
    context->gcColor = context->highlightColor = -1;
    return 1;
}

bool XdColorPixel(const XdDrawContext *context, int index, unsigned long *pixel)
{
    // On false the pixel is left unwritten, so callers must check the result before they use it.
    if (!context || index < 0 || index >= context->colorCount || !context->colorDefined[index])
        return false;
    *pixel = context->colors[index];
    return true;
}

void XdPixelColor(XdDrawContext *context, unsigned long pixel, unsigned short *red, unsigned short *green,
                  unsigned short *blue)
{
    // With a display the server resolves the pixel. Without one it is read as 0xRRGGBB, and each
    // byte times 0x101 spreads over 16 bits: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF.
    if (context && context->display) {
        XColor color;
        color.pixel = pixel;
        XQueryColor(context->display, DefaultColormap(context->display, DefaultScreen(context->display)), &color);
        *red = color.red;
        *green = color.green;
        *blue = color.blue;
        return;
    }
    *red = static_cast<unsigned short>(((pixel >> 16) & 0xFF) * 0x101);
    *green = static_cast<unsigned short>(((pixel >> 8) & 0xFF) * 0x101);
    *blue = static_cast<unsigned short>((pixel & 0xFF) * 0x101);
}

int XdContextColor(XdDrawContext *context, int index, unsigned long *pixel)
{
    return XdColorPixel(context, index, pixel) ? 1 : 0;
}

XFontStruct *XdContextFont(XdDrawContext *context, int index)
{
    if (!context || index < 0 || index >= context->fontCount)
        return nullptr;
    return context->fonts[index];
}

void XdFontExtents(XFontStruct *font, int *ascent, int *descent)
{
    *ascent = font ? font->ascent : kXdDefaultAscent;
    *descent = font ? font->descent : kXdDefaultDescent;
}

int XdTextWidth(XFontStruct *font, const char *text, int length)
{
    if (length <= 0)
        return 0;
    if (!font)
        return kXdDefaultCharWidth * length;
    return XTextWidth(font, text, length);
}

// Derives the text output's units from font 0, or uses 10 for all three without one. Defining font
// 0 again does not refresh them; this must be called again.
void XdSetContextCharSize(XdDrawContext *context)
{
    XFontStruct *font = XdContextFont(context, 0);
    if (!font) {
        context->lineHeight = context->charWidth = context->spaceWidth = 10;
        return;
    }
    int direction, fontAscent, fontDescent;
    XCharStruct overall;
    // H supplies the height above the baseline and y the part below it, so their sum stands for a
    // line.
    XTextExtents(font, "Hy", 2, &direction, &fontAscent, &fontDescent, &overall);
    // A font may claim zero sizes; the text output divides by these.
    context->lineHeight = std::max(1, overall.ascent + overall.descent);
    // The mean of two letters, rounded down: widths 11 and 8 give 19 / 2 = 9.
    context->charWidth = std::max(1, XTextWidth(font, "mn", 2) / 2);
    context->spaceWidth = std::max(1, XTextWidth(font, " ", 1));
}

int XdGetCharWidth(XdDrawContext *context)
{
    return context->charWidth;
}

XFontStruct *XdGetFontStruct(XdDisplayList *list, XdDrawContext *context)
{
    return XdContextFont(context, list->font);
}

// XdDraw subtracts this offset from list coordinates to get drawable coordinates.
void XdSetOffset(XdDrawContext *context, int x, int y)
{
    context->offsetX = x;
    context->offsetY = y;
}

void XdSetTextMargin(XdDrawContext *context, int margin)
{
    context->textMargin = margin;
}

// ---- graphics contexts ----

namespace {

GC makeGC(Display *display, unsigned long foreground, unsigned long background)
{
    XGCValues values;
    values.foreground = foreground;
    values.background = background;
    // Keeps copies made with this GC from sending GraphicsExpose and NoExpose events.
    values.graphics_exposures = False;
    return XCreateGC(display, RootWindow(display, DefaultScreen(display)),
                     GCForeground | GCBackground | GCGraphicsExposures, &values);
}

unsigned long colorOr(const XdDrawContext *context, int index, unsigned long fallback)
{
    unsigned long pixel;
    return XdColorPixel(context, index, &pixel) ? pixel : fallback;
}

} // namespace

GC XdGetXdcGC(XdDrawContext *context)
{
    if (!context || !context->display)
        return nullptr;
    // The GC is made on first use and kept until XdFreeContext. A fresh one matches no remembered
    // index, hence the reset.
    if (!context->gc) {
        Display *display = context->display;
        int screen = DefaultScreen(display);
        context->gc = makeGC(display, colorOr(context, 1, BlackPixel(display, screen)),
                             colorOr(context, 0, WhitePixel(display, screen)));
        context->gcColor = context->gcFont = -1;
    }
    return context->gc;
}

GC XdHighlightGC(Display *display, XdDrawContext *context)
{
    if (!context->highlightGC) {
        int screen = DefaultScreen(display);
        // Colours 0 and 1 are swapped against the normal GC, giving inverse output.
        context->highlightGC = makeGC(display, colorOr(context, 0, WhitePixel(display, screen)),
                                      colorOr(context, 1, BlackPixel(display, screen)));
        context->highlightColor = context->highlightFont = -1;
    }
    return context->highlightGC;
}

void XqSetExternalColor(Display *display, XdDrawContext *context, unsigned long pixel)
{
    GC gc = XdGetXdcGC(context);
    if (!gc)
        return;
    XSetForeground(display, gc, pixel);
    // The foreground no longer belongs to a colour index, so forgetting it makes the next
    // XdPrepareGC set the item's colour again.
    context->gcColor = -1;
}

void XqSetInternalFont(Display *display, XdDrawContext *context, int font)
{
    GC gc = XdGetXdcGC(context);
    XFontStruct *fs = XdContextFont(context, font);
    if (!gc || !fs || !fs->fid)
        return;
    XSetFont(display, gc, fs->fid);
    context->gcFont = font;
}

bool XdUseFontColors()
{
    // The environment is read once per process and only the variable's presence counts, so even an
    // empty value turns this on.
    static const bool use = std::getenv("QHELP_USE_FONT_COLORS") != nullptr;
    return use;
}

int XdItemFontColor(const XdDrawContext *context, const XdDisplayItem *item)
{
    // Only items in colour 1 are recoloured, to index 4 plus the font: font 2 uses colour 6. If
    // that index is not defined, the item keeps colour 1.
    if (item->color == 1 && XdUseFontColors() && item->font >= 0) {
        unsigned long pixel;
        if (XdColorPixel(context, 4 + item->font, &pixel))
            return 4 + item->font;
    }
    return item->color;
}

bool XdPrepareGC(Display *display, XdDrawContext *context, const XdDisplayItem *item)
{
    if (!display)
        return false;
    GC gc = XdGetXdcGC(context);
    int color = XdItemFontColor(context, item);
    unsigned long pixel;
    // The request is skipped when the GC already has this colour. An undefined colour leaves both
    // the foreground and the remembered index as they were.
    if (color != context->gcColor && XdColorPixel(context, color, &pixel)) {
        XSetForeground(display, gc, pixel);
        context->gcColor = color;
    }
    if (item->type == &XdTypeText && item->font != context->gcFont) {
        // A font made without the server (no id) cannot be set.
        if (XFontStruct *font = XdContextFont(context, item->font); font && font->fid) {
            XSetFont(display, gc, font->fid);
            context->gcFont = item->font;
        }
    }
    return true;
}

// ---- queries and drawing ----

XdDisplayItem *XdFindFirst(XdDisplayList *list, int x1, int y1, int x2, int y2)
{
    if (!list)
        return nullptr;
    normalise(&x1, &y1, &x2, &y2);
    // Layers are searched from the lowest up, so among overlapping items the one in the lowest
    // layer is found, and within a layer the one with the smallest y1. For an empty list
    // layerCount is 0 and the loop does not run.
    for (int l = list->lowLayer; l <= list->highLayer && l < list->layerCount; ++l) {
        const XdLayer &layer = list->layers[l];
        for (int i = firstReaching(layer, y1); i < layer.count; ++i) {
            XdDisplayItem *item = layer.items[i];
            // The layer is sorted by y1, so the remaining items start below the area too.
            if (item->y1 > y2)
                break;
            if (XdIntersects(item, x1, y1, x2, y2))
                return item;
        }
    }
    return nullptr;
}

void XdDraw(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayList *list, int x1, int y1,
            int x2, int y2)
{
    if (!display || !context || !list)
        return;
    normalise(&x1, &y1, &x2, &y2);
    GC gc = XdGetXdcGC(context);
    GC highlight = XdHighlightGC(display, context);
    // An area that covers the whole list needs no clipping, which saves the requests to set and
    // remove it.
    bool clip = !(x1 <= list->minX && y1 <= list->minY && x2 >= list->maxX && y2 >= list->maxY);
    if (clip) {
        // The clip is in drawable coordinates with one extra pixel on each side. For x 100 to 199
        // and offset 20 it runs from 79 to 180, a width of 102.
        long left = static_cast<long>(x1) - context->offsetX - 1, top = static_cast<long>(y1) - context->offsetY - 1;
        long right = static_cast<long>(x2) - context->offsetX + 1, bottom = static_cast<long>(y2) - context->offsetY + 1;
        XRectangle area;
        area.x = static_cast<short>(XdClamp16(left));
        area.y = static_cast<short>(XdClamp16(top));
        // The width is measured from the clamped area.x, so the right edge stays where it was when
        // the left one had to be cut to 16 bits.
        area.width = static_cast<unsigned short>(std::clamp(right - area.x + 1, 0L, 65535L));
        area.height = static_cast<unsigned short>(std::clamp(bottom - area.y + 1, 0L, 65535L));
        XSetClipRectangles(display, gc, 0, 0, &area, 1, Unsorted);
        XSetClipRectangles(display, highlight, 0, 0, &area, 1, Unsorted);
    }
    // The GCs persist and are handed out by their getters, so they may have been changed since the
    // last drawing. Forgetting the indices makes the items set them anew.
    context->gcColor = context->gcFont = context->highlightColor = context->highlightFont = -1;
    // Higher layers are drawn later and so cover lower ones; within a layer the order is by y1,
    // then by insertion.
    for (int l = list->lowLayer; l <= list->highLayer && l < list->layerCount; ++l) {
        const XdLayer &layer = list->layers[l];
        for (int i = firstReaching(layer, y1); i < layer.count; ++i) {
            XdDisplayItem *item = layer.items[i];
            if (item->y1 > y2)
                break;
            if (XdIntersects(item, x1, y1, x2, y2) && item->type->draw)
                item->type->draw(display, drawable, context, item);
        }
    }
    // Both GCs are shared with later drawing, which would otherwise stay confined to this area.
    if (clip) {
        XSetClipMask(display, gc, None);
        XSetClipMask(display, highlight, None);
    }
}

// Draws one item whole if it touches the area. Unlike XdDraw it sets no clip, so the item may
// paint beyond the area, and it relies on the remembered GC indices being right.
void XdDrawItem(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item, int x1,
                int y1, int x2, int y2)
{
    if (!display || !context || !item)
        return;
    normalise(&x1, &y1, &x2, &y2);
    if (XdIntersects(item, x1, y1, x2, y2) && item->type->draw)
        item->type->draw(display, drawable, context, item);
}

// ---- plain text ----

int XdWriteInReadingOrder(FILE *file, XdDrawContext *context, XdDisplayList *list,
                          int (*XdItemType::*operation)(FILE *, XdDrawContext *, XdDisplayItem *))
{
    context->lastItem = nullptr;
    int result = XdWalkReadingOrder(list, [&](XdDisplayItem *item) {
        auto write = item->type->*operation;
        // A kind without this operation is passed over and does not become lastItem.
        if (!write)
            return 0;
        if (write(file, context, item) < 0)
            return -1;
        // Set only after the write succeeded, so that during each call lastItem is the item
        // written before, or null for the first.
        context->lastItem = item;
        return 0;
    });
    return result;
}

int XdPrintText(FILE *file, XdDrawContext *context, XdDisplayList *list)
{
    if (!file || !context || !list)
        return -1;
    // The walk leaves lastItem at the last item written, which shows below whether there was any
    // output.
    if (XdWriteInReadingOrder(file, context, list, &XdItemType::printText) < 0)
        return -1;
    // A text file ends with a newline when it holds anything.
    bool wrote = context->lastItem != nullptr;
    // Cleared so that the context holds no pointer to an item of a list that may be freed.
    context->lastItem = nullptr;
    // A list that wrote nothing leaves the file untouched and still succeeds; a failed write of
    // the final newline gives -1.
    return wrote && fputc('\n', file) == EOF ? -1 : 0;
}
