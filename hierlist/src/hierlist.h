/* hierlist.h - the tree list lviHier: a list of named elements shown as a tree, with
 * folder and page icons, connecting lines, multiple selection, a keyboard focus row and
 * scroll bars of its own, drawn with Xlib inside a Motif scrolled window.
 *
 * The tree is one flat, doubly linked list of elements in display order; each element
 * carries its depth, and a node's children are the deeper elements that follow it.
 * Children exist only while their node is open: closing a node frees them, opening it
 * asks the owner, through the element callback, to insert them again.
 *
 * Handles stay valid until their element is deleted (by lviHierDeleteElt, by closing an
 * ancestor, or by lviHierDestroy); the tree object lives as long as the process.  Every
 * operation checks its handle first and returns its failure value for a bad one.
 */
#ifndef TAVRE_HIERLIST_H
#define TAVRE_HIERLIST_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Element types; the tree object's own first word is LVI_HIER_MAGIC. */
#define LVI_HIER_MAGIC 1
#define LVI_HIER_LEAF 2
#define LVI_HIER_NODE 3

/* Flags of lviHierAddElt: the type in bits 0-2, then: */
#define LVI_HIER_TYPE_MASK 7
#define LVI_HIER_AT_TOP 8          /* no reference: insert at the top instead of the end */
#define LVI_HIER_SELECTED 16       /* the element starts selected */
#define LVI_HIER_FOCUS 32          /* make it the focus row and scroll it into view */
#define LVI_HIER_AFTER_SUBTREE 64  /* node reference: after its subtree, at depth 0,
                                      leaving its open flag alone */

typedef struct lviHierList lviHierList;
typedef struct lviHierElement lviHierElement;

/* The owner's hook: a click of the first button on a row, Space, Return and opening a
 * node call it with the element, whether it was a double click (Space counts as one) and
 * whether the icon was hit (opening).  When asked to open a node it inserts the node's
 * children with lviHierAddElt.  It may add and delete elements, the one it was called
 * for included. */
typedef void (*lviHierCallbackProc)(lviHierElement *element, int double_click, int on_icon);

struct lviHierElement {
    int type;                  /* LVI_HIER_LEAF or LVI_HIER_NODE */
    unsigned char last_sibling;/* last child of its parent (connecting lines) */
    unsigned char open;        /* a node whose children are present */
    unsigned char selected;
    int depth;                 /* 0 at the top level */
    char *name;                /* private copy */
    lviHierElement *prev, *next;
    lviHierList *tree;
    intptr_t user_value;       /* the owner's: an index, a pointer or flags */
};

struct lviHierList {
    int magic;                 /* LVI_HIER_MAGIC */
    Widget sw, da, hsb, vsb;   /* scrolled window, drawing area, scroll bars */
    int top_row;               /* index of the first visible element */
    int h_offset;              /* horizontal scroll in columns of 30 pixels */
    int count;
    int widest;                /* horizontal extent in columns */
    int anchor;                /* start of a Shift range, -1 when none */
    Time last_press;           /* for double clicks */
    int focus_row;
    unsigned short width, height; /* of the drawing area's window */
    lviHierCallbackProc callback;
    GC gc;
    Pixel foreground, background, select_color;
    XFontStruct *font;
    XmFontList font_list;      /* tag "lviTree_Charset" */
    int multiple;              /* multiple selection */
    int update_scrollbars, drawing, redraw_needed;
    lviHierElement *head, *tail, *current;
    /* Kept for the list's own bookkeeping: callbacks running, and the elements deleted
     * meanwhile (freed when the last callback returns). */
    int in_callback;
    lviHierElement *released;
};

/* A new tree inside `parent`, or NULL (no parent; "Couldn't load pixmaps" printed when an
 * icon cannot be made).  Width and height, when both are non-zero, size the drawing area. */
lviHierList *lviHierCreate(Widget parent, unsigned short width, unsigned short height, int multiple,
                           lviHierCallbackProc callback);
/* Manages the widgets and enables drawing; 1, or 0 for a bad handle. */
int lviHierRealize(lviHierList *tree);
/* Drawing (and scroll-bar updates) off during bulk changes / on again, with a redraw. */
int lviHierSuspend(lviHierList *tree);
int lviHierResume(lviHierList *tree);
/* Frees every element and empties the tree, which stays, with drawing disabled until
 * lviHierRealize; 0, or 1 for a bad handle. */
int lviHierDestroy(lviHierList *tree);

/* Adds an element (see the flags); the new element, or NULL for a bad handle, a bad
 * type or a reference element of another tree. */
lviHierElement *lviHierAddElt(lviHierList *tree, lviHierElement *reference, int flags, const char *name,
                              intptr_t user_value);
/* Deletes an element and its children; 1, or 0 for a NULL element or one already gone. */
int lviHierDeleteElt(lviHierElement *element);
/* Open / close a node: the tree's current element when there is one, else the node
 * given.  1 when that element is no node, else 0. */
int lviHierExpandNode(lviHierElement *node);
int lviHierCollapseNode(lviHierElement *node);
/* Open every closed node, those inserted meanwhile included / close every open node and
 * clear every selection and the current element; 1, or 0 for a bad handle. */
int lviHierExpandAll(lviHierList *tree);
int lviHierCollapseAll(lviHierList *tree);

/* Installs the callback and returns the previous one (NULL for a bad handle). */
lviHierCallbackProc lviHierSetCallback(lviHierList *tree, lviHierCallbackProc callback);
/* The element's name (owned by the element), or NULL when it is no leaf or node. */
const char *lviHierGetName(lviHierElement *element);
/* The first selected element in display order, or its name; NULL when none. */
lviHierElement *lviHierGetSelected(lviHierList *tree);
const char *lviHierGetSelectedName(lviHierList *tree);
/* With at least one element selected: *list gets a malloc'ed array of the selected
 * elements in display order (the caller frees it), *count their number; 1.  Otherwise
 * 0 and both are untouched. */
int lviHierGetSelectedList(lviHierList *tree, lviHierElement ***list, int *count);
/* Clear one selection / all of them; 1, or 0 for a bad handle. */
int lviHierDeselectElt(lviHierElement *element);
int lviHierDeselectAll(lviHierList *tree);

/* The row height in pixels, shared by every tree of the process. */
int lviHierCellHeight(void);

#ifdef __cplusplus
}
#endif

#endif
