// XdlLine.cpp - line items: drawn from their original start to their original end,
// clipped into the 16-bit coordinates of the X protocol, and printed as PostScript
// strokes unless they underline a text (the text's own operator draws that).

#include "XdlP.h"

#include <cstdio>

#include <algorithm>

namespace {

void lineEnds(const XdDisplayItem *item, long *x1, long *y1, long *x2, long *y2)
{
    bool xForward = item->u.lineDirection & XD_LINE_X_FORWARD;
    bool yForward = item->u.lineDirection & XD_LINE_Y_FORWARD;
    *x1 = xForward ? item->x1 : item->x2;
    *x2 = xForward ? item->x2 : item->x1;
    *y1 = yForward ? item->y1 : item->y2;
    *y2 = yForward ? item->y2 : item->y1;
}

// Clips the segment to [-32767, 32767] on both axes (Liang-Barsky); false when nothing
// of it is left.
bool clipSegment(double *x1, double *y1, double *x2, double *y2)
{
    const double low = -32767, high = 32767;
    double dx = *x2 - *x1, dy = *y2 - *y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x1 - low, high - *x1, *y1 - low, high - *y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    double sx = *x1, sy = *y1;
    *x1 = sx + t0 * dx;
    *y1 = sy + t0 * dy;
    *x2 = sx + t1 * dx;
    *y2 = sy + t1 * dy;
    return true;
}

void drawLine(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item)
{
    if (!XdPrepareGC(display, context, item))
        return;
    long x1, y1, x2, y2;
    lineEnds(item, &x1, &y1, &x2, &y2);
    double ax = double(x1 - context->offsetX), ay = double(y1 - context->offsetY);
    double bx = double(x2 - context->offsetX), by = double(y2 - context->offsetY);
    if (!clipSegment(&ax, &ay, &bx, &by))
        return;
    XDrawLine(display, drawable, XdGetXdcGC(context), static_cast<int>(ax), static_cast<int>(ay),
              static_cast<int>(bx), static_cast<int>(by));
}

int printPsLine(FILE *file, XdDrawContext *context, XdDisplayItem *item)
{
    if (item->flags & XD_FLAG_UNDERLINE)
        return 0;
    if (XdPsPrepareItem(file, context, item) < 0)
        return -1;
    long x1, y1, x2, y2;
    lineEnds(item, &x1, &y1, &x2, &y2);
    return std::fprintf(file, "%ld %d %ld %d L\n", x1, XdPsY(context, static_cast<int>(y1)), x2,
                        XdPsY(context, static_cast<int>(y2))) < 0
               ? -1
               : 0;
}

} // namespace

const XdItemType XdTypeLine = {"line", drawLine, nullptr, nullptr, printPsLine};
