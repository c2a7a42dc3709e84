/* XqHTML.h - the HTML widget: an X Toolkit widget (a subclass of Core) that shows one
 * HTML string.  Setting its "html" resource parses the string; the layout is made for
 * the widget's width when it is first needed and dropped on every resize.  Inside a
 * Motif scrolled window it makes and drives the two scroll bars itself.  The user selects
 * text with the first button (offered as the PRIMARY selection), extends it with the
 * third, and follows links with a click; the widget tracks the link under the pointer,
 * finds text, and writes its document as plain text or PostScript.
 *
 * The widget copies every string resource it is given and frees its copies when it is
 * destroyed; the strings it hands out through XtGetValues stay its own.
 */
#ifndef TAVRE_XQHTML_H
#define TAVRE_XQHTML_H

#include <X11/Intrinsic.h>
#include <stdio.h>

#include "Xdl.h"

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xqHTMLWidgetClass;
typedef struct _XqHTMLRec *XqHTMLWidget;

/* The resources the browser window uses by name. */
#define XqNhtml "html"
#define XqNtitle "title"
#define XqNanchorString "anchorString"
#define XqNanchorHref "anchorHref"
#define XqNselectAnchorCallback "selectAnchorCallback"
#define XqNtrackAnchorCallback "trackAnchorCallback"
#define XqNresolveSrc "resolveSrc"

/* Finds text after the current selection (from the start when there is none); a match
 * is selected, offered as PRIMARY and scrolled into view: 1, or 0 when not found. */
int XqHTMLSearchText(Widget widget, const char *text, int ignoreCase);

/* The document as plain text or PostScript; 0, or -1 when a write failed. */
int XqHTMLPrintTextFile(Widget widget, FILE *file);
int XqHTMLPrintPsFile(Widget widget, FILE *file);

/* The y of a named anchor of the document, or -1. */
int XqHTMLFindAnchorY(Widget widget, const char *name);

/* Scroll positions (0 while the bar is not shown) with the bar's line or page increment,
 * and scrolling to a position (clamped to the document). */
int XqHTMLGetX(Widget widget, int *increment);
int XqHTMLGetYLine(Widget widget, int *increment);
int XqHTMLGetYPara(Widget widget, int *pageIncrement);
void XqHTMLSetX(Widget widget, int x);
void XqHTMLSetY(Widget widget, int y);

/* The width the current layout was made for; dropping the layout (made again when next
 * needed). */
int XqHTMLGetPreferredWidth(Widget widget);
void XqHTMLFreeXdl(Widget widget);

/* Drawing on the widget's window in its own colours and fonts. */
void XqHTMLSetColor(Widget widget, unsigned long pixel);
void XqHTMLSetFontNumber(Widget widget, int font);
GC XqHTMLGetXdcGC(Widget widget);

#ifdef __cplusplus
}
#endif

#endif
