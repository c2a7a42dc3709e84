// XqhImage.cpp - images in the layout: the place routine of "img" and "embed", the load of
// a source through the registry of readers (the built-ins registered on first use), the
// built-in placeholder for what nothing can read, the XPM reader, and the conversion of
// a reader's indices into a cached image.
//
// Sources come from documents, so only regular local files of at most 64 MB are opened
// (a FIFO or a device named by a page never reaches a reader), and every reader checks
// the sizes a file claims before it allocates anything for them.

#include "XqhImageP.h"

#include "subs_open.h"

#include <X11/xpm.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct Reader {
    const char *name;
    int kind;
    XqhReaderFunction function;
};

// Newest first.
std::vector<Reader> &readers()
{
    static std::vector<Reader> list;
    return list;
}

// ---- the placeholder ----

constexpr int kPlaceholderSize = 32;

// A frame enclosing a filled square, a circle outline and a filled bar; X bitmap data,
// the least significant bit of each byte first.
const unsigned char kPlaceholderBits[kPlaceholderSize * kPlaceholderSize / 8] = {
    0xff, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0xf0, 0x83,
    0xf1, 0x3f, 0x18, 0x86, 0xf1, 0x3f, 0x0c, 0x8c, 0xf1, 0x3f, 0x06, 0x98, 0xf1, 0x3f, 0x02, 0x90,
    0xf1, 0x3f, 0x02, 0x90, 0xf1, 0x3f, 0x02, 0x90, 0xf1, 0x3f, 0x02, 0x90, 0xf1, 0x3f, 0x06, 0x98,
    0xf1, 0x3f, 0x0c, 0x8c, 0xf1, 0x3f, 0x18, 0x86, 0x01, 0x00, 0xf0, 0x83, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xf1, 0xff, 0xff, 0x8f,
    0xf1, 0xff, 0xff, 0x8f, 0xf1, 0xff, 0xff, 0x8f, 0xf1, 0xff, 0xff, 0x8f, 0xf1, 0xff, 0xff, 0x8f,
    0xf1, 0xff, 0xff, 0x8f, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80,
    0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff, 0xff,
};

Display *layoutDisplay(XqhLayoutContext *layout)
{
    return layout && layout->context ? layout->context->display : nullptr;
}

unsigned long layoutPixel(XqhLayoutContext *layout, int index, unsigned long fallback)
{
    unsigned long pixel;
    return layout && layout->context && XdContextColor(layout->context, index, &pixel) ? pixel : fallback;
}

// Made once, in the foreground on the background of the first widget that needs it.
XqhImage *placeholder(XqhLayoutContext *layout)
{
    Display *display = layoutDisplay(layout);
    if (!display) {
        // A layout without a server keeps the image's place and shows nothing.
        static XqhImage empty = {kPlaceholderSize, kPlaceholderSize, nullptr};
        return &empty;
    }
    static XqhImage *made = nullptr;
    if (made)
        return made;
    int screen = DefaultScreen(display);
    XColor colours[2];
    colours[0].pixel = layoutPixel(layout, 0, WhitePixel(display, screen));
    colours[1].pixel = layoutPixel(layout, 1, BlackPixel(display, screen));
    Colormap map = DefaultColormap(display, screen);
    XQueryColors(display, map, colours, 2);
    std::vector<unsigned char> indices(kPlaceholderSize * kPlaceholderSize);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = (kPlaceholderBits[i / 8] >> (i % 8)) & 1;
    XImage *image = XqMakePixmapFromZdata(display, map, colours[0].pixel, kPlaceholderSize, kPlaceholderSize,
                                          indices.data(), colours, 2, -1);
    made = XqhNewImage(kPlaceholderSize, kPlaceholderSize, image);
    if (!made) {
        static XqhImage bare = {kPlaceholderSize, kPlaceholderSize, nullptr};
        return &bare;
    }
    return made;
}

// ---- reading ----

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};

XqhImage *tryReader(const Reader &reader, const char *source, FILE *file, XqhLayoutContext *layout)
{
    std::rewind(file);
    switch (reader.kind) {
    case XQH_READER_IMAGE:
        return reinterpret_cast<XqhImageFileReader>(reader.function)(file, layout);
    case XQH_READER_INDICES: {
        int width = 0, height = 0, count = 0, background = -1;
        unsigned char *indices = nullptr;
        XColor *colours = nullptr;
        if (!reinterpret_cast<XqhIndexReader>(reader.function)(file, &width, &height, &indices, &colours, &count,
                                                               &background, layout))
            return nullptr;
        XqhImage *image = XqhMakeImageFromZdata(layout, width, height, indices, colours, count, background);
        XqFree(indices);
        XqFree(colours);
        return image;
    }
    case XQH_READER_NAMED:
        return reinterpret_cast<XqhImageNameReader>(reader.function)(source, layout);
    default:
        return nullptr;
    }
}

// ---- XPM ----

// Skips a C comment that starts at text (when one does).
const char *skipComment(const char *text)
{
    if (text[0] != '/' || text[1] != '*')
        return text + 1;
    const char *end = std::strstr(text + 2, "*/");
    return end ? end + 2 : text + std::strlen(text);
}

// An unsigned number of the values line, at most 9 digits.
bool valuesNumber(const char **cursor, unsigned long *value)
{
    const char *at = *cursor;
    while (*at == ' ' || *at == '\t')
        ++at;
    if (!std::isdigit(static_cast<unsigned char>(*at)))
        return false;
    unsigned long v = 0;
    int digits = 0;
    for (; std::isdigit(static_cast<unsigned char>(*at)); ++at) {
        if (++digits > 9)
            return false;
        v = v * 10 + static_cast<unsigned long>(*at - '0');
    }
    *cursor = at;
    *value = v;
    return true;
}

} // namespace

// ---- registry ----

void XqhImageAddReader(const char *name, int kind, XqhReaderFunction function)
{
    if (name && function)
        readers().insert(readers().begin(), Reader{name, kind, function});
}

void XqhImageInitBuiltinReaders(void)
{
    XqhImageAddReader("xpm", XQH_READER_NAMED, reinterpret_cast<XqhReaderFunction>(XqhImageReadXpm));
    XqhImageAddReader("jpg", XQH_READER_INDICES, reinterpret_cast<XqhReaderFunction>(XqReadJPEG));
    XqhImageAddReader("png", XQH_READER_INDICES, reinterpret_cast<XqhReaderFunction>(XqReadPNG));
    XqhImageAddReader("xbm", XQH_READER_IMAGE, reinterpret_cast<XqhReaderFunction>(XqhImageReadXbm));
    XqhImageAddReader("xwd", XQH_READER_INDICES, reinterpret_cast<XqhReaderFunction>(XqReadXwd));
}

// ---- loading ----

XqhImage *XqhImageLoad(const char *source, XqhLayoutContext *layout)
{
    if (!source)
        return placeholder(layout);
    if (XqhImage *cached = XqhImageGetCached(source))
        return cached;
    if (!layoutDisplay(layout))
        return placeholder(layout);
    std::unique_ptr<FILE, FileCloser> file(
        subs_fopen_regular(XqhImageSourcePath(source), SubsLinks::Follow, XQH_IMAGE_MAX_FILE));
    if (!file)
        return placeholder(layout);
    if (readers().empty())
        XqhImageInitBuiltinReaders();
    for (const Reader &reader : readers()) {
        if (XqhImage *image = tryReader(reader, source, file.get(), layout)) {
            XqhImageSetCached(source, image);
            return image;
        }
    }
    return placeholder(layout);
}

XqhImage *XqhMakeImageFromZdata(XqhLayoutContext *layout, int width, int height, const unsigned char *indices,
                                const XColor *colours, int count, int background)
{
    Display *display = layoutDisplay(layout);
    if (!display)
        return nullptr;
    int screen = DefaultScreen(display);
    XImage *image = XqMakePixmapFromZdata(display, DefaultColormap(display, screen),
                                          layoutPixel(layout, 0, WhitePixel(display, screen)), width, height,
                                          indices, colours, count, background);
    if (!image)
        return nullptr;
    XqhImage *made = XqhNewImage(width, height, image);
    if (!made)
        XDestroyImage(image);
    return made;
}

// ---- placing ----

void XqhImageStartPlace(XqhPart *part, XqhLayoutContext *layout)
{
    std::string source;
    if (!XqhMarkAttr(part->text, "src", &source) || source.empty())
        return;
    if (layout->widget) {
        // Only the help widget knows this resource; any other widget leaves it unset.
        XtPointer resolve = nullptr;
        XtVaGetValues(layout->widget, "resolveSrc", &resolve, nullptr);
        if (resolve) {
            char *resolved = reinterpret_cast<XqhResolveSrcProc>(resolve)(layout->widget, source.c_str());
            source = resolved ? resolved : "";
            XtFree(resolved);
            if (source.empty())
                return;
        }
    }
    XqhImage *image = XqhImageLoad(source.c_str(), layout);
    std::string border;
    if (XqhMarkAttr(part->text, "border", &border) && border == "0")
        part->flags |= XQH_PART_NO_BORDER;
    XqhImagePlace(part, image, layout);
}

void XqhImagePlace(XqhPart *part, XqhImage *image, XqhLayoutContext *layout)
{
    if (!part || !image || !layout)
        return;
    if (layout->anchor)
        part->anchor = layout->anchor;
    XqhUpdateCurXY(layout);
    // Inside a link the image sits 2 pixels in, within a frame that takes 4 more each way.
    bool framed = part->anchor && !(part->flags & XQH_PART_NO_BORDER);
    int frame = framed ? 4 : 0;
    long width = static_cast<long>(image->width) + frame, height = static_cast<long>(image->height) + frame;
    if (layout->wrapWidth > 0 && !layout->preformatted && layout->somethingOnLine &&
        layout->curX + width > layout->wrapWidth) {
        XqhLineBreak(layout);
        XqhUpdateCurXY(layout);
    }
    int x = layout->curX, top = layout->lineTop;
    XdDisplayList *list = layout->list;
    XdDisplayItem *first = nullptr;
    if (framed) {
        XdSetColor(list, 3);
        first = XdAddLineBox(list, x, top, x + image->width + 3, top + image->height + 3, part);
    }
    XdSetColor(list, layout->color);
    int offset = framed ? 2 : 0;
    XdDisplayItem *item = XdAddPixmap(list, x + offset, top + offset, image->width, image->height, image->image, 0);
    if (item) {
        item->appData = part;
        // The PostScript output prints this pixel white.
        item->color = static_cast<int>(layoutPixel(layout, 0, 0xFFFFFF));
        if (!first)
            first = item;
    }
    if (first && !part->firstItem)
        part->firstItem = first;
    layout->maxY = static_cast<int>(std::min<long>(std::max<long>(layout->maxY, top + height), INT32_MAX));
    layout->curX = static_cast<int>(std::min<long>(x + width, INT32_MAX));
    layout->somethingOnLine = 1;
}

// ---- XPM ----

int XqhXpmRead(const char *text, XpmImage *image)
{
    if (!text || std::strncmp(text, "/* XPM", 6) != 0)
        return 0;
    // The strings of the picture, found as the XPM library finds them: from the header
    // line on, comments skipped, each string running to the next double quote.
    const char *at = text + 6;
    std::vector<std::string_view> strings;
    size_t wanted = 1;
    unsigned long width = 0, height = 0, colours = 0, perPixel = 0;
    while (*at && strings.size() < wanted) {
        if (*at == '/') {
            at = skipComment(at);
            continue;
        }
        if (*at != '"') {
            ++at;
            continue;
        }
        const char *end = std::strchr(at + 1, '"');
        if (!end)
            return 0; // a string that never ends
        strings.emplace_back(at + 1, static_cast<size_t>(end - at - 1));
        at = end + 1;
        if (strings.size() == 1) {
            // The values: width, height, number of colours, characters per pixel.  They
            // are checked before anything is sized by them.
            std::string values(strings[0]);
            const char *cursor = values.c_str();
            if (!valuesNumber(&cursor, &width) || !valuesNumber(&cursor, &height) ||
                !valuesNumber(&cursor, &colours) || !valuesNumber(&cursor, &perPixel))
                return 0;
            size_t length = std::strlen(text);
            if (!XqhImageSizeOk(static_cast<long>(width), static_cast<long>(height)) || colours == 0 ||
                colours > 65536 || perPixel == 0 || perPixel > 8 || width * height * perPixel > length ||
                colours * perPixel > length)
                return 0;
            wanted = 1 + colours + height;
        }
    }
    if (strings.size() != wanted || wanted == 1)
        return 0;
    for (size_t i = 1; i <= colours; ++i)
        if (strings[i].size() < perPixel)
            return 0;
    for (size_t i = 1 + colours; i < wanted; ++i)
        if (strings[i].size() != width * perPixel)
            return 0;
    // The library's own parser reads past the end of text that stops inside a string or
    // a word, so it is given a copy made of the checked strings alone.
    std::string checked = "/* XPM */\nstatic char *picture[] = {\n";
    checked += '"' + std::to_string(width) + ' ' + std::to_string(height) + ' ' + std::to_string(colours) + ' ' +
               std::to_string(perPixel) + "\",\n";
    for (size_t i = 1; i < wanted; ++i) {
        checked += '"';
        checked += strings[i];
        checked += i + 1 < wanted ? "\",\n" : "\"\n";
    }
    checked += "};\n";
    XpmInfo info{};
    if (XpmCreateXpmImageFromBuffer(checked.data(), image, &info) != XpmSuccess)
        return 0;
    XpmFreeXpmInfo(&info);
    if (image->width != width || image->height != height) {
        XpmFreeXpmImage(image);
        return 0;
    }
    return 1;
}

XqhImage *XqhImageReadXpm(const char *source, XqhLayoutContext *layout)
{
    Display *display = layoutDisplay(layout);
    if (!display || !source)
        return nullptr;
    std::string text;
    if (!subs_read_file(XqhImageSourcePath(source), &text, SubsLinks::Follow, XQH_IMAGE_MAX_FILE))
        return nullptr;
    XpmImage xpm{};
    if (!XqhXpmRead(text.c_str(), &xpm))
        return nullptr;
    int screen = DefaultScreen(display);
    unsigned long background = layoutPixel(layout, 0, WhitePixel(display, screen));
    // The symbolic colour "background", and the transparent colour, take the widget's
    // background.
    XpmColorSymbol symbols[2] = {
        {const_cast<char *>("background"), nullptr, background},
        {nullptr, const_cast<char *>("None"), background},
    };
    XpmAttributes attributes{};
    attributes.visual = DefaultVisual(display, screen);
    attributes.colormap = DefaultColormap(display, screen);
    attributes.depth = static_cast<unsigned>(DefaultDepth(display, screen));
    attributes.colorsymbols = symbols;
    attributes.numsymbols = 2;
    attributes.valuemask = XpmVisual | XpmColormap | XpmDepth | XpmColorSymbols;
    XImage *picture = nullptr;
    int status = XpmCreateImageFromXpmImage(display, &xpm, &picture, nullptr, &attributes);
    int width = static_cast<int>(xpm.width), height = static_cast<int>(xpm.height);
    XpmFreeXpmImage(&xpm);
    XpmFreeAttributes(&attributes);
    if (status < 0 || !picture)
        return nullptr;
    XqhImage *made = XqhNewImage(width, height, picture);
    if (!made)
        XDestroyImage(picture);
    return made;
}
