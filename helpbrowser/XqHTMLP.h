/* XqHTMLP.h - the instance and class records of the HTML widget.  Only XqHTML.cpp and
 * the tests that look at the widget's state include it. */
#ifndef TAVRE_XQHTMLP_H
#define TAVRE_XQHTMLP_H

#include "XqHTML.h"
#include "Xqh.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XQHTML_FONTS 11

typedef struct {
    int dummy;
} XqHTMLClassPart;

typedef struct _XqHTMLClassRec {
    CoreClassPart core_class;
    XqHTMLClassPart html_class;
} XqHTMLClassRec;

extern XqHTMLClassRec xqHTMLClassRec;

typedef struct {
    /* Resources. */
    char *html, *psHead, *psAdjust, *psTail;
    int marginTop, marginBottom, marginLeft, marginRight;
    int searchDisplayMargin, selectDelta;
    Boolean autoWrap;
    int lineSpacing, paragraphSpacing, listIndent, bulletExdent, underlineDescent;
    char *title, *anchorString, *anchorHref;
    Cursor anchorCursor;
    XtCallbackList selectAnchorCallback, trackAnchorCallback;
    Pixel foreground, anchorColor, unknownMarkColor;
    Boolean showUnknownMarks;
    int psPageWidth, psPageHeight, psPageOffset;
    float psPageScale;
    Boolean psAutoScaleDown, psLandscapeMode, psUseColors;
    XtPointer resolveSrc;
    XFontStruct *fonts[XQHTML_FONTS];
    char *psFonts[XQHTML_FONTS];
    Pixel fontColors[XQHTML_FONTS]; /* XQHTML_UNSET_PIXEL when not given */

    /* State. */
    Widget hbar, vbar;
    int scrollX, scrollY;
    XqhPartList *parts;
    XdDisplayList *list;
    int layoutWidth;
    XdDrawContext *context;
    Boolean suppressScroll; /* while the bars are reset */
    Boolean updatingBars;   /* while the bars are fitted to the document */
    XqhPart *anchorUnder;   /* the link under the pointer */
    GC gc;                  /* graphics exposures on, for scrolling copies */
    Cursor handCursor;      /* made here when anchorCursor was not given */
    int tallestItem;        /* of the layout: how far a redraw must reach around a box */
} XqHTMLPart;

#define XQHTML_UNSET_PIXEL (~(Pixel)0)

typedef struct _XqHTMLRec {
    CorePart core;
    XqHTMLPart html;
} XqHTMLRec;

#ifdef __cplusplus
}
#endif

#endif
