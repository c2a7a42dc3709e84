// XdlFEll.cpp - filled ellipses (the bullets of lists): a filled full arc filling the
// item's box on the screen, a circle or an ellipse in PostScript.

#include "XdlP.h"

#include <cstdio>

namespace {

void drawEllipse(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item)
{
    long x = static_cast<long>(item->x1) - context->offsetX;
    long y = static_cast<long>(item->y1) - context->offsetY;
    if (y < -32767 || y > 32767 || x < -32767 || x > 32767)
        return;
    if (!XdPrepareGC(display, context, item))
        return;
    XFillArc(display, drawable, XdGetXdcGC(context), static_cast<int>(x), static_cast<int>(y),
             static_cast<unsigned>(item->x2 - item->x1), static_cast<unsigned>(item->y2 - item->y1), 0, 360 * 64);
}

int printPsEllipse(FILE *file, XdDrawContext *context, XdDisplayItem *item)
{
    if (XdPsPrepareItem(file, context, item) < 0)
        return -1;
    int width = item->x2 - item->x1, height = item->y2 - item->y1;
    int cx = item->x1 + width / 2;
    int cy = XdPsY(context, item->y1 + height / 2);
    int written = width == height ? std::fprintf(file, "%d %d %d CIR\n", cx, cy, width)
                                  : std::fprintf(file, "%d %d %d %d ELL\n", cx, cy, width, height);
    return written < 0 ? -1 : 0;
}

} // namespace

const XdItemType XdTypeFilledEllipse = {"filled_ellipse", drawEllipse, nullptr, nullptr, printPsEllipse};
