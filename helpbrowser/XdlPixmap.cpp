// XdlPixmap.cpp - image items: put on the screen at their box, printed as grey
// PostScript samples, destroyed with the item only when the item owns the image; and
// the X image of a picture given as pixel indices and colours, built for the screen's
// default depth and visual.

#include "XdlP.h"
#include "XqhImageP.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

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

namespace {

// Grey level 0..127 of a colour.
int greyLevel(const XColor &colour)
{
    return static_cast<int>((colour.red * 11L + colour.green * 16L + colour.blue * 5L) / 16384);
}

} // namespace

// The error rows carry a cell beyond each end, so that the first and the last column
// need no test.
void XqhDither(int width, int height, const unsigned char *indices, const XColor *colours, int count,
               unsigned char *white)
{
    int levels[256] = {};
    for (int i = 0; i < std::min(count, 256); ++i)
        levels[i] = greyLevel(colours[i]);
    std::vector<int> current(static_cast<size_t>(width) + 2), next(static_cast<size_t>(width) + 2);
    for (int y = 0; y < height; ++y) {
        std::fill(next.begin(), next.end(), 0);
        size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            unsigned char index = indices[row + static_cast<size_t>(x)];
            int level = (index < count ? levels[index] : 0) + current[static_cast<size_t>(x) + 1];
            // Below half grey is black; the error of white is taken from full white.
            bool isWhite = level >= 64;
            white[row + static_cast<size_t>(x)] = isWhite;
            int error = isWhite ? level - 128 : level;
            current[static_cast<size_t>(x) + 2] += error * 7 / 16;
            next[static_cast<size_t>(x)] += error * 3 / 16;
            next[static_cast<size_t>(x) + 1] += error * 5 / 16;
            next[static_cast<size_t>(x) + 2] += error / 16;
        }
        current.swap(next);
    }
}

XImage *XqMakePixmapFromZdata(Display *display, Colormap colormap, unsigned long backgroundPixel, int width,
                              int height, const unsigned char *indices, const XColor *colours, int count,
                              int background)
{
    if (!display || !indices || (count > 0 && !colours) || width <= 0 || height <= 0 ||
        static_cast<long>(width) * height > XQH_IMAGE_MAX_PIXELS)
        return nullptr;
    count = std::clamp(count, 0, 256);
    int screen = DefaultScreen(display);
    unsigned depth = static_cast<unsigned>(DefaultDepth(display, screen));
    XImage *image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), BitmapPad(display), 0);
    if (!image)
        return nullptr;
    image->data = static_cast<char *>(std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    if (depth == 1) {
        std::vector<unsigned char> white(static_cast<size_t>(width) * static_cast<size_t>(height));
        XqhDither(width, height, indices, colours, count, white.data());
        unsigned long pixel[2] = {BlackPixel(display, screen), WhitePixel(display, screen)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                XPutPixel(image, x, y, pixel[white[static_cast<size_t>(y) * static_cast<size_t>(width) + x]]);
        return image;
    }
    // Every colour of the list gets its pixel; one the colour map cannot give is black,
    // and so is an index beyond the list.
    unsigned long black = BlackPixel(display, screen);
    unsigned long pixels[256];
    std::fill(std::begin(pixels), std::end(pixels), black);
    for (int i = 0; i < count; ++i) {
        if (i == background) {
            pixels[i] = backgroundPixel;
            continue;
        }
        XColor colour = colours[i];
        colour.flags = DoRed | DoGreen | DoBlue;
        if (XAllocColor(display, colormap, &colour))
            pixels[i] = colour.pixel;
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char *row = indices + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x)
            XPutPixel(image, x, y, pixels[row[x]]);
    }
    return image;
}
