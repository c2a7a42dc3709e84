/* Xdl.h - the display list: positioned text runs, lines, filled ellipses and images
 * in document coordinates, drawn through Xlib with a scroll offset, searched and
 * selected, and written out as plain text or PostScript.
 *
 * A display list owns its items and the strings of its text items; a draw context owns
 * the fonts it loaded itself (XdDefineFont), the PostScript font names, the graphics
 * contexts and the text of the last extracted selection.  Neither owns the Display.
 * Everything works without an X server too (display NULL): texts are then measured
 * with the font structures the caller defined (XdDefineFontStruct), or at 9 pixels per
 * character with ascent 10 and descent 3 where there is none, and colour pixels are read
 * as 0xRRGGBB.  Drawing needs a display and does nothing without one.
 */
#ifndef TAVRE_XDL_H
#define TAVRE_XDL_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

#include "XqhMem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XdDisplayItem XdDisplayItem;
typedef struct XdDisplayList XdDisplayList;
typedef struct XdDrawContext XdDrawContext;

/* One kind of item: its name and its operations, any of which may be absent.  The
 * output operations return 0, or -1 when a write failed. */
typedef struct XdItemType {
    const char *name;
    void (*draw)(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item);
    void (*free)(XdDisplayItem *item);
    int (*printText)(FILE *file, XdDrawContext *context, XdDisplayItem *item);
    int (*printPs)(FILE *file, XdDrawContext *context, XdDisplayItem *item);
} XdItemType;

extern const XdItemType XdTypeText;
extern const XdItemType XdTypeLine;
extern const XdItemType XdTypeFilledEllipse;
extern const XdItemType XdTypePixmap;

/* Item flags. */
#define XD_FLAG_UNDERLINED 1 /* a text drawn underlined */
#define XD_FLAG_UNDERLINE 1  /* a line that underlines a text (never printed as PostScript) */
#define XD_FLAG_OWNS_IMAGE 1 /* a pixmap whose image is destroyed with the item */

/* Direction bits of a line: it runs from x1 to x2 (bit 0), from y1 to y2 (bit 1). */
#define XD_LINE_X_FORWARD 1
#define XD_LINE_Y_FORWARD 2

typedef struct XdTextData {
    char *string; /* owned by the item */
    int length;
    int hlStart, hlEnd; /* characters drawn highlighted last time */
} XdTextData;

struct XdDisplayItem {
    const XdItemType *type;
    XdDisplayList *list;
    XdDisplayItem *next; /* insertion order */
    int x1, y1, x2, y2;  /* inclusive box, document pixels */
    int color;
    int font;
    unsigned flags;
    int layer; /* -1 until inserted */
    void *appData;
    union {
        XdTextData text;
        unsigned lineDirection;
        XImage *image;
    } u;
};

typedef struct XdLayer {
    int count, capacity;
    int maxHeight; /* tallest item, so that a search can start near the area */
    XdDisplayItem **items; /* sorted by y1, stable */
} XdLayer;

struct XdDisplayList {
    int itemCount;
    XdLayer *layers;
    int layerCount;
    int minX, minY, maxX, maxY; /* bounds of all items; min > max while empty */
    XdDisplayItem *first, *last;
    int lowLayer, highLayer;
    int color, font; /* for new items */
    XdDrawContext *context;
};

/* Selection states of a draw context. */
#define XD_SELECT_NONE 0
#define XD_SELECT_CLEARING 1
#define XD_SELECT_DRAGGING 2
#define XD_SELECT_SELECTED 3
#define XD_SELECT_EXTENDING 4
#define XD_SELECT_EXTRACTING 5

struct XdDrawContext {
    Display *display;
    GC gc, highlightGC; /* made on first use */
    int gcColor, gcFont, highlightColor, highlightFont; /* -1 = unknown */

    unsigned long *colors; /* pixel per colour index */
    char *colorDefined;
    int colorCount;
    XFontStruct **fonts;
    char *fontOwned; /* 1 loaded from the server, 2 made here; freed with the context */
    int fontCount;
    char **psFonts; /* "name@size" */
    int psFontCount;

    int offsetX, offsetY;
    int lineHeight, charWidth, spaceWidth; /* of font 0, each at least 1 */
    int textMargin;
    XdDisplayItem *lastItem; /* last item written by an output pass */

    int selectState;
    int anchorX, anchorY;
    int selectX1, selectY1, selectX2, selectY2; /* normalised box */
    int selectStartX, selectEndX; /* x of the upper and of the lower point */
    int selectBackwards;          /* the pointer lies before the anchor in reading order */
    char *selectText;
    int selectLength, selectCapacity;

    FILE *psFile;
    int psPageBottom, psPage;
    int psPageWidth, psPageHeight, psPageOffset;
    int psLandscape, psUseColors;
    double psScale;
    int psColor, psFont; /* set in the output, -1 = unknown */
};

/* Lists. */
XdDisplayList *XdCreateList(void);
void XdFreeList(XdDisplayList *list);
void XdSetContext(XdDisplayList *list, XdDrawContext *context);
void XdGetBounds(XdDisplayList *list, int *x1, int *y1, int *x2, int *y2);
void XdSetColor(XdDisplayList *list, int color);
int XdGetColor(XdDisplayList *list);
void XdSetFont(XdDisplayList *list, int font);
int XdGetFont(XdDisplayList *list);

/* Contexts.  The define operations return 1, 0 for a negative index or a failed
 * lookup, -1 when memory runs out. */
XdDrawContext *XdCreateContext(Display *display);
void XdFreeContext(XdDrawContext *context);
int XdDefineFont(XdDrawContext *context, int index, const char *name);
int XdDefineFontStruct(XdDrawContext *context, int index, XFontStruct *font); /* not owned */
/* A font of fixed cells made without a server: every character is width pixels wide
 * with the given ascent and descent.  It measures text for layouts made without a
 * display (tests, batch output); it cannot be drawn. */
int XdDefineCellFont(XdDrawContext *context, int index, int width, int ascent, int descent);
int XdDefinePsFont(XdDrawContext *context, int index, const char *nameAtSize);
int XdDefineColor(XdDrawContext *context, int index, const char *name);
int XdDefineColorPixel(XdDrawContext *context, int index, unsigned long pixel);
void XdSetContextCharSize(XdDrawContext *context);
int XdGetCharWidth(XdDrawContext *context);
XFontStruct *XdGetFontStruct(XdDisplayList *list, XdDrawContext *context); /* NULL when none */
XFontStruct *XdContextFont(XdDrawContext *context, int index);             /* NULL when none */
/* The pixel of a colour index: 1, or 0 when the index is not defined. */
int XdContextColor(XdDrawContext *context, int index, unsigned long *pixel);
int XdTextWidth(XFontStruct *font, const char *text, int length);
void XdFontExtents(XFontStruct *font, int *ascent, int *descent);
void XdSetOffset(XdDrawContext *context, int x, int y);
void XdSetTextMargin(XdDrawContext *context, int margin);
GC XdGetXdcGC(XdDrawContext *context);
void XqSetExternalColor(Display *display, XdDrawContext *context, unsigned long pixel);
void XqSetInternalFont(Display *display, XdDrawContext *context, int font);
/* The red, green and blue (0..65535) of a pixel: from the default colour map, or read
 * as 0xRRGGBB without a display. */
void XdPixelColor(XdDrawContext *context, unsigned long pixel, unsigned short *red, unsigned short *green,
                  unsigned short *blue);

/* Items.  Each add returns the item, or NULL when memory runs out. */
XdDisplayItem *XdAddText(XdDisplayList *list, int x, int y, const char *text);
XdDisplayItem *XdAddTextN(XdDisplayList *list, int x, int y, const char *text, int length);
XdDisplayItem *XdAddLine(XdDisplayList *list, int x1, int y1, int x2, int y2);
XdDisplayItem *XdAddLineBox(XdDisplayList *list, int x1, int y1, int x2, int y2, void *appData);
XdDisplayItem *XdAddFilledEllipse(XdDisplayList *list, int x1, int y1, int x2, int y2);
XdDisplayItem *XdAddPixmap(XdDisplayList *list, int x, int y, int width, int height, XImage *image,
                           int ownsImage);
void XdItemSetAppData(XdDisplayItem *item, void *data);
void *XdItemGetAppData(XdDisplayItem *item);

/* Queries and drawing. */
XdDisplayItem *XdFindFirst(XdDisplayList *list, int x1, int y1, int x2, int y2);
void XdDraw(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayList *list, int x1, int y1,
            int x2, int y2);
void XdDrawItem(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item, int x1,
                int y1, int x2, int y2);

/* Selection and search.  XdSetSelectionBox spans the box from the anchor (x1, y1) to
 * the pointer (x2, y2).  The text of XdGetSelectedText belongs to the context and is
 * valid until the next extraction. */
void XdSetSelectionBox(XdDrawContext *context, int x1, int y1, int x2, int y2);
const char *XdGetSelectedText(XdDrawContext *context, XdDisplayList *list);
int XdSearchText(XdDisplayItem *item, int start, const char *text, int ignoreCase, XdDisplayItem **foundItem,
                 int *foundIndex);
int XdMatchText(XdDisplayItem *item, int position, const char *text, int ignoreCase);
void XdSelectText(XdDrawContext *context, XdDisplayItem *item, int index, int length);
int XdFindSelectedTextStart(XdDisplayList *list, XdDisplayItem **item, int *index);
/* The character index under x offset (pixels from the item's x1): the last boundary
 * not beyond it, or with roundUp the next boundary at or beyond it. */
int XdTextFindPosition(XdDisplayItem *item, int offset, int roundUp);

/* Output.  Each returns 0, or -1 at the first write that failed. */
int XdPrintText(FILE *file, XdDrawContext *context, XdDisplayList *list);
int XdPrintPsStdHead(FILE *file, XdDrawContext *context, const char *head);
int XdPrintPsStdDefs(FILE *file, XdDrawContext *context);
int XdPrintPsColorDefs(FILE *file, XdDrawContext *context);
int XdPrintPsFontDefs(FILE *file, XdDrawContext *context);
int XdPrintPsBody(FILE *file, XdDrawContext *context, XdDisplayList *list);
void XdSetPsPageSize(XdDrawContext *context, int width, int height, int offset, double scale);
void XdSetPsLandscapeMode(XdDrawContext *context, int landscape);
void XdSetPsAutoScaleDown(XdDrawContext *context, XdDisplayList *list);
void XdSetPsUseColors(XdDrawContext *context, int useColors);

#ifdef __cplusplus
}
#endif

#endif
