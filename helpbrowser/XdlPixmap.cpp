// XdlPixmap.cpp - image items: put on the screen at their box, printed as grey
// PostScript samples, destroyed with the item only when the item owns the image.

#include "XdlP.h"

#include <cstdio>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

void drawPixmap(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item)
{
    XImage *image = item->u.image;
    if (!image)
        return;
    long x = static_cast<long>(item->x1) - context->offsetX;
    long y = static_cast<long>(item->y1) - context->offsetY;
    if (y < -32767 || y > 32767 || x < -32767 || x > 32767)
        return;
    // An image of another depth than the screen's would be refused by the server.
    if (image->format != XYBitmap && image->depth != DefaultDepth(display, DefaultScreen(display)))
        return;
    if (!XdPrepareGC(display, context, item))
        return;
    unsigned width = static_cast<unsigned>(std::min(image->width, item->x2 - item->x1));
    unsigned height = static_cast<unsigned>(std::min(image->height, item->y2 - item->y1));
    XPutImage(display, drawable, XdGetXdcGC(context), image, 0, 0, static_cast<int>(x), static_cast<int>(y), width,
              height);
}

void freePixmap(XdDisplayItem *item)
{
    if ((item->flags & XD_FLAG_OWNS_IMAGE) && item->u.image)
        XDestroyImage(item->u.image);
    item->u.image = nullptr;
}

// One grey sample per pixel: the item's background pixel (its colour field) prints
// white, any other pixel as the luminance of its colour.
int printPsPixmap(FILE *file, XdDrawContext *context, XdDisplayItem *item)
{
    XImage *image = item->u.image;
    if (!image)
        return 0;
    if (XdPsPrepareItem(file, context, item) < 0)
        return -1;
    int width = image->width, height = image->height;
    if (std::fprintf(file, "gsave\t%%start of image\n%d %d %d %d gh_bitmap_image\n", width, height, item->x1,
                     XdPsY(context, item->y1)) < 0)
        return -1;
    std::unordered_map<unsigned long, unsigned> grey;
    const unsigned long background = static_cast<unsigned long>(item->color);
    static const char hex[] = "0123456789abcdef";
    std::string row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned level = 255;
            if (pixel != background) {
                auto found = grey.find(pixel);
                if (found == grey.end()) {
                    unsigned short r, g, b;
                    XdPixelColor(context, pixel, &r, &g, &b);
                    double value = 0.299 * (r >> 8) + 0.587 * (g >> 8) + 0.114 * (b >> 8);
                    found = grey.emplace(pixel, static_cast<unsigned>(std::clamp(value + 0.5, 0.0, 255.0))).first;
                }
                level = found->second;
            }
            row += hex[level >> 4];
            row += hex[level & 15];
        }
        row += '\n';
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return -1;
    }
    // Padding for a reader that asks for more samples than there are; the interpreter
    // reads it as one number and drops it.
    std::string pad(static_cast<size_t>(width / 4 + 4), '0');
    return std::fprintf(file, "%s pop\ngrestore\t%%end of image\n", pad.c_str()) < 0 ? -1 : 0;
}

} // namespace

const XdItemType XdTypePixmap = {"pixmap", drawPixmap, freePixmap, nullptr, printPsPixmap};

XdDisplayItem *XdAddPixmap(XdDisplayList *list, int x, int y, int width, int height, XImage *image, int ownsImage)
{
    XdDisplayItem *item =
        XdAddBoxed(list, &XdTypePixmap, x, y, x + std::max(0, width), y + std::max(0, height), nullptr);
    if (!item)
        return nullptr;
    item->u.image = image;
    if (ownsImage)
        item->flags |= XD_FLAG_OWNS_IMAGE;
    return item;
}
