// XqhImgC.cpp - the cache of loaded images by source string, and the helpers the readers
// share: the size limits, colour lists and the colour cube, and the hand-over of an
// index reader's result.  The cache never drops an entry: an image once read is shown
// again without touching its file.  It frees its images when the process exits.

#include "XqhImageP.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct CachedImage {
    std::string source;
    XqhImage *image;
};

// The entries own their images, which go with the cache at exit.
struct ImageCache {
    std::vector<CachedImage> entries;

    ImageCache() = default;
    ImageCache(const ImageCache &) = delete;
    ImageCache &operator=(const ImageCache &) = delete;
    ~ImageCache()
    {
        for (CachedImage &entry : entries) {
            if (entry.image->image)
                XDestroyImage(entry.image->image);
            XqFree(entry.image);
        }
    }
};

// Searched newest first, as a lookup of the image just placed is the likeliest.
std::vector<CachedImage> &cache()
{
    static ImageCache images;
    return images.entries;
}

} // namespace

XqhImage *XqhImageGetCached(const char *source)
{
    if (!source)
        return nullptr;
    for (auto it = cache().rbegin(); it != cache().rend(); ++it)
        if (it->source == source)
            return it->image;
    return nullptr;
}

void XqhImageSetCached(const char *source, XqhImage *image)
{
    if (source && image)
        cache().push_back(CachedImage{source, image});
}

bool XqhImageSizeOk(long width, long height)
{
    return width > 0 && height > 0 && width <= XQH_IMAGE_MAX_SIDE && height <= XQH_IMAGE_MAX_SIDE &&
           width * height <= XQH_IMAGE_MAX_PIXELS;
}

XColor XqhColor8(unsigned red, unsigned green, unsigned blue)
{
    XColor colour{};
    colour.red = static_cast<unsigned short>((red & 0xFF) * 0x101);
    colour.green = static_cast<unsigned short>((green & 0xFF) * 0x101);
    colour.blue = static_cast<unsigned short>((blue & 0xFF) * 0x101);
    colour.flags = DoRed | DoGreen | DoBlue;
    return colour;
}

std::vector<XColor> XqhColourCube()
{
    std::vector<XColor> colours;
    colours.reserve(kXqhCubeColours);
    auto value = [](int level) { return static_cast<unsigned>(level * 255 / (kXqhCubeLevels - 1)); };
    for (int r = 0; r < kXqhCubeLevels; ++r)
        for (int g = 0; g < kXqhCubeLevels; ++g)
            for (int b = 0; b < kXqhCubeLevels; ++b)
                colours.push_back(XqhColor8(value(r), value(g), value(b)));
    return colours;
}

bool XqhHandOver(const XqhIndexImage &image, int *width, int *height, unsigned char **indices, XColor **colours,
                 int *count, int *background)
{
    auto *pixels = static_cast<unsigned char *>(XqMalloc(image.indices.size()));
    auto *list = static_cast<XColor *>(XqMalloc(sizeof(XColor) * std::max<size_t>(image.colours.size(), 1)));
    if (!pixels || !list) {
        XqFree(pixels);
        XqFree(list);
        return false;
    }
    std::memcpy(pixels, image.indices.data(), image.indices.size());
    if (!image.colours.empty())
        std::memcpy(list, image.colours.data(), sizeof(XColor) * image.colours.size());
    *width = image.width;
    *height = image.height;
    *indices = pixels;
    *colours = list;
    *count = static_cast<int>(image.colours.size());
    *background = image.background;
    return true;
}

XqhImage *XqhNewImage(int width, int height, XImage *image)
{
    auto *record = static_cast<XqhImage *>(XqMalloc(sizeof(XqhImage)));
    if (record) {
        record->width = width;
        record->height = height;
        record->image = image;
    }
    return record;
}

const char *XqhImageSourcePath(const char *source)
{
    static const char kFileUrl[] = "file://localhost/";
    static const char kLocalFile[] = "localfile:";
    if (!source)
        return "";
    if (std::strncmp(source, kFileUrl, sizeof kFileUrl - 1) == 0)
        return source + sizeof kFileUrl - 2;
    if (std::strncmp(source, kLocalFile, sizeof kLocalFile - 1) == 0)
        return source + sizeof kLocalFile - 1;
    return source;
}
