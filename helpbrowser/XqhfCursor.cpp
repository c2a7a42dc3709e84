// XqhfCursor.cpp - the watch cursor a help window shows while it reads a document.

#include "XqhfP.h"

#include <X11/cursorfont.h>

void XqhfSetBusyCursor(Widget shell, int on)
{
    if (!shell || !XtIsRealized(shell))
        return;
    Display *display = XtDisplay(shell);
    static Cursor watch = XCreateFontCursor(display, XC_watch);
    if (on)
        XDefineCursor(display, XtWindow(shell), watch);
    else
        XUndefineCursor(display, XtWindow(shell));
    XFlush(display);
}
