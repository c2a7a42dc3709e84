// XdlP.h - what the display-list modules share among themselves: item allocation and
// insertion, the geometry helpers, graphics-context preparation, the reading-order
// walk and the PostScript page handling.  Nothing outside the Xdl sources includes it.
#ifndef TAVRE_XDLP_H
#define TAVRE_XDLP_H

#include "Xdl.h"

#include <climits>

// Default measures of text without a font.
constexpr int kXdDefaultAscent = 10;
constexpr int kXdDefaultDescent = 3;
constexpr int kXdDefaultCharWidth = 9;
// Layers are colour indices; anything beyond lands in the last one.
constexpr int kXdMaxLayer = 255;

// A new item of the kind, with the list's current colour and font, not yet inserted.
XdDisplayItem *XdNewItem(XdDisplayList *list, const XdItemType *type);
// Puts the item into its layer and widens the list's bounds.  The box must be set.
void XdInsertItem(XdDisplayList *list, XdDisplayItem *item);
// Sets the box from two corners in either order; returns the direction bits.
unsigned XdSetItemBox(XdDisplayItem *item, int x1, int y1, int x2, int y2);
// A new item of the kind with its box (corners in either order), inserted; NULL
// without a list or memory.  The direction bits of the corners go to direction.
XdDisplayItem *XdAddBoxed(XdDisplayList *list, const XdItemType *type, int x1, int y1, int x2, int y2,
                          unsigned *direction);
// Gives up the item: a text string or an owned image goes with it.
void XdReleaseItem(XdDisplayItem *item);

inline bool XdIntersects(const XdDisplayItem *item, int x1, int y1, int x2, int y2)
{
    return item->x1 <= x2 && item->x2 >= x1 && item->y1 <= y2 && item->y2 >= y1;
}

// Font of an item through its list's context (NULL when none), and its extents.
XFontStruct *XdItemFont(const XdDisplayItem *item);
void XdItemFontExtents(const XdDisplayItem *item, int *ascent, int *descent);

// Colour pixel of an index; false when the index is not defined.
bool XdColorPixel(const XdDrawContext *context, int index, unsigned long *pixel);
// The colour an item is drawn or printed in: its own, or with QHELP_USE_FONT_COLORS set
// the colour 4 + n of its font n when it is drawn in colour 1 and that colour exists.
int XdItemFontColor(const XdDrawContext *context, const XdDisplayItem *item);
bool XdUseFontColors();

// Readies the drawing graphics context (made on first use) for an item: its colour
// and, for text, its font.  False without a display.
bool XdPrepareGC(Display *display, XdDrawContext *context, const XdDisplayItem *item);
GC XdHighlightGC(Display *display, XdDrawContext *context);

// Clamps a window coordinate into the 16 bits of the X protocol.
inline int XdClamp16(long value)
{
    return value < -32768 ? -32768 : value > 32767 ? 32767 : static_cast<int>(value);
}

// Walks the items in reading order (by y1, then x1, then layer) and hands each to the
// visitor, which returns -1 to stop the walk; the walk's result is that -1, or 0.
template <typename Visit> int XdWalkReadingOrder(XdDisplayList *list, Visit visit);

// Writes the items that have the operation (printText or printPs) in reading order,
// each remembered as the last item written; 0, or -1 at the first write that failed.
int XdWriteInReadingOrder(FILE *file, XdDrawContext *context, XdDisplayList *list,
                          int (*XdItemType::*operation)(FILE *, XdDrawContext *, XdDisplayItem *));

// Highlighted characters [start, end) of a text item under the context's selection;
// false when nothing of it is selected.
bool XdTextSelection(const XdDrawContext *context, XdDisplayItem *item, int *start, int *end);

// Writes the characters of a text as a PostScript string body.
int XdPsWriteString(FILE *file, const char *text, int length);
// Prepares the page, colour and font for a PostScript item.
int XdPsPrepareItem(FILE *file, XdDrawContext *context, XdDisplayItem *item);
// PostScript y of a document y on the current page.
inline int XdPsY(const XdDrawContext *context, int y)
{
    return context->psPageBottom - y;
}

// Forgets the remembered end of a match that involves this item (it is going away).
void XdForgetMatch(const XdDisplayItem *item);

template <typename Visit> int XdWalkReadingOrder(XdDisplayList *list, Visit visit)
{
    if (!list || list->layerCount == 0)
        return 0;
    int low = list->lowLayer, high = list->highLayer;
    int cursor[kXdMaxLayer + 1] = {};
    for (;;) {
        int best = -1;
        const XdDisplayItem *bestItem = nullptr;
        for (int l = low; l <= high; ++l) {
            const XdLayer &layer = list->layers[l];
            if (cursor[l] >= layer.count)
                continue;
            const XdDisplayItem *item = layer.items[cursor[l]];
            if (!bestItem || item->y1 < bestItem->y1 || (item->y1 == bestItem->y1 && item->x1 < bestItem->x1)) {
                best = l;
                bestItem = item;
            }
        }
        if (best < 0)
            return 0;
        XdDisplayItem *item = list->layers[best].items[cursor[best]++];
        if (visit(item) < 0)
            return -1;
    }
}

#endif
