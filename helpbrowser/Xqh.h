/* Xqh.h - the help browser's HTML: a document string cut into parts (text runs and
 * tags), the markup table that says what each known tag does, and the layout of the
 * parts into a display list (Xdl.h) for a given width.
 *
 * There is no document tree: tags act on the layout context as they are met (font
 * stack, list stack, anchor, preformatted and title modes), so unbalanced or unknown
 * markup is harmless.  A part list owns its parts and their texts; the display list
 * made by the layout points back at the parts (application data), so the parts must
 * outlive it.
 */
#ifndef TAVRE_XQH_H
#define TAVRE_XQH_H

#include "Xdl.h"
#include "XqhMem.h"

#include <X11/Intrinsic.h>

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

typedef struct XqhPart XqhPart;
typedef struct XqhLayoutContext XqhLayoutContext;
typedef void (*XqhPlaceProc)(XqhPart *part, XqhLayoutContext *layout);

/* Row flags of the markup table. */
#define XQH_MARK_PLAINTEXT 1 /* the rest of the document is plain text */
#define XQH_MARK_NAMED 2     /* a named anchor, found by XqhFindAnchorY */

/* List kinds. */
#define XQH_LIST_PLAIN 0
#define XQH_LIST_BULLETS 1
#define XQH_LIST_NUMBERS 2

typedef struct XqhListType {
    const char *name;
    int kind;
} XqhListType;

typedef struct XqhPartType {
    const char *name; /* lower case; end tags with a leading '/' */
    XqhPlaceProc place;
    int flags;
    int number; /* font index, or style bit */
    const XqhListType *list;
} XqhPartType;

/* The markup table (59 tag rows in their fixed order), and the two special rows that
 * no tag name reaches: "text" and "markup" (unknown markup). */
extern const XqhPartType XqhPartTypeMarkups[];
extern const int XqhPartTypeMarkupCount;
extern const XqhPartType XqhPartTypeText;
extern const XqhPartType XqhPartTypeUnknownMarkup;
/* The tag row of a lower-case name, or NULL. */
const XqhPartType *XqhFindPartType(const char *name, int length);

typedef struct XqhAmpCode {
    const char *name;
    unsigned char character;
} XqhAmpCode;
extern const XqhAmpCode XqhAmpCodes[];
extern const int XqhAmpCodeCount;

/* Part flags. */
#define XQH_PART_DECODED 1   /* a text whose entities are decoded */
#define XQH_PART_NO_BORDER 2 /* an image drawn without a border */

struct XqhPart {
    XqhPart *next;
    const XqhPartType *type;
    char *text;      /* text: the characters; known tag: the attributes; unknown: everything */
    XqhPart *anchor; /* text and image parts: the anchor open when placed */
    unsigned flags;
    XdDisplayItem *firstItem; /* set by the layout */
};

typedef struct XqhPartList {
    XqhPart *first;
    int count;
} XqhPartList;

/* What the layout takes from the widget that shows the document (its resources). */
typedef struct XqhLayoutValues {
    int marginTop, marginLeft;
    int lineSpacing, paragraphSpacing;
    int listIndent, bulletExdent, underlineDescent;
    int showUnknownMarks;
} XqhLayoutValues;

typedef struct XqhListState {
    const XqhListType *type;
    int counter;
} XqhListState;

struct XqhLayoutContext {
    Widget widget; /* may be NULL */
    XqhLayoutValues values;
    XdDisplayList *list;
    XdDrawContext *context;
    int wrapWidth; /* 0 or less: no wrapping */

    int lineTop, maxY;
    int pendingH, pendingV;
    int curX;
    int somethingOnLine;
    XqhPart *part; /* the part being placed */
    XqhPart *anchor;
    int preformatted, plaintext, titleMode;
    char *title;
    int titleLength, titleCapacity;
    int style; /* 1 underline, 2 strike-through */
    int color; /* colour of text outside anchors */
    int font;
    unsigned char *fontStack;
    int fontDepth, fontCapacity;
    int leftMargin, definitionIndent;
    XqhListState *lists;
    int listDepth, listCapacity;

    char *line; /* words collected for the current line */
    int lineLength, lineCapacity;
    int lineWidth;
};

/* Parsing. */
XqhPartList *XqhStringToParts(const char *string);
XqhPartList *XqhStringToPartsP(const char *string);
void XqhFreeParts(XqhPartList *list);
XqhPart *XqhNextPart(const char **cursor);
XqhPart *XqhNextPartPlaintext(const char **cursor);
XqhPart *XqhMakeMarkupPartN(const char *text, int length);
XqhPart *XqhMakeTextPartN(const char *text, int length);
XqhPart *XqhMakeUnknownPartN(const char *text, int length);
int XqhPartIsText(const XqhPart *part);
int XqhPartIsUnknownMarkup(const XqhPart *part);
int XqhPartIsKnownMarkup(const XqhPart *part);
/* Decodes the entities of a text part in place, once. */
void XqhDecodeEntities(XqhPart *part);

/* Attributes.  XqhParseNextMarkAttr hands out name and value in buffers that the next
 * call overwrites (value NULL for an attribute without '='); so does XqhGetMarkAttr. */
int XqhParseNextMarkAttr(const char **cursor, const char **name, const char **value);
const char *XqhGetMarkAttr(const char *attributes, const char *name);

/* Layout.  XqhPartsToDlist reads the values from the widget's resources (the defaults
 * without a widget) and stores the title as the widget's "title" resource through
 * XtSetValues, which the widget copies.  XqhLayoutParts takes the values and hands the
 * title back (XqMalloc'ed, the caller frees it with XqFree) when title is not NULL. */
XdDisplayList *XqhPartsToDlist(Widget widget, XqhPartList *parts, XdDrawContext *context, int width);
XdDisplayList *XqhLayoutParts(const XqhLayoutValues *values, Widget widget, XqhPartList *parts,
                              XdDrawContext *context, int width, char **title);
void XqhDefaultLayoutValues(XqhLayoutValues *values);
int XqhFindAnchorY(XqhPartList *parts, const char *name);

/* Layout primitives of the place routines (and of images). */
void XqhVertSpace(XqhLayoutContext *layout, int space);
void XqhHorizSpace(XqhLayoutContext *layout, int space); /* negative: one blank */
void XqhLineBreak(XqhLayoutContext *layout);
void XqhMultiLineBreak(XqhLayoutContext *layout);
void XqhPgfBreak(XqhLayoutContext *layout);
void XqhUpdateCurXY(XqhLayoutContext *layout);
XdDisplayItem *XqhTextPlaceString(XqhLayoutContext *layout, const char *text, int length);
void XqhTextPlaceWord(XqhLayoutContext *layout, const char *word, int length);
void XqhTextFlushLine(XqhLayoutContext *layout);
void XqhPlaceBullet(XqhLayoutContext *layout);
void XqhAddHRule(XqhLayoutContext *layout);
void XqhPushFont(XqhLayoutContext *layout, int font);
void XqhPopFont(XqhLayoutContext *layout);
void XqhPushList(XqhLayoutContext *layout, const XqhListType *type);
void XqhPopList(XqhLayoutContext *layout);
XFontStruct *XqhCurrentFont(XqhLayoutContext *layout);

/* Place routines of the markup table. */
void XqhTextPlace(XqhPart *part, XqhLayoutContext *layout);
void XqhUnknownMarkupPlace(XqhPart *part, XqhLayoutContext *layout);
/* Images ("img", "embed"). */
void XqhImageStartPlace(XqhPart *part, XqhLayoutContext *layout);

/* The part pool. */
XqhPart *XqhAllocPart(void);
void XqhFreePart(XqhPart *part);

#ifdef __cplusplus
}

/* The value of an attribute as a string of its own; false when it is missing.  An
 * attribute without '=' has the empty value. */
bool XqhMarkAttr(const char *attributes, const char *name, std::string *value);
#endif

#endif
