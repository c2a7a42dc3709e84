// XqXwud.cpp - the reader of X window dumps (the XWD file format, version 7): the header
// of 25 big-endian words, the window name (skipped), the colour entries and the image
// rows.  Bitmaps (one bit per pixel, in any format) and Z-format images of eight bits per
// pixel come out as indices into the dump's colours, found through each entry's pixel
// value; true-colour Z images of 16, 24 or 32 bits per pixel are reduced to the colour
// cube.  Every field that sizes a read is checked before anything is allocated, and the
// rows are read one at a time, so a lying header costs nothing.

#include "XqhImageP.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

enum HeaderField {
    kHeaderSize,
    kFileVersion,
    kPixmapFormat,
    kPixmapDepth,
    kPixmapWidth,
    kPixmapHeight,
    kXOffset,
    kByteOrder,
    kBitmapUnit,
    kBitmapBitOrder,
    kBitmapPad,
    kBitsPerPixel,
    kBytesPerLine,
    kVisualClass,
    kRedMask,
    kGreenMask,
    kBlueMask,
    kBitsPerRgb,
    kColormapEntries,
    kColourCount,
    kHeaderWords = 25,
};

constexpr uint32_t kVersion = 7;
constexpr uint32_t kHeaderBytes = kHeaderWords * 4;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kMsbFirst = 1;
constexpr uint32_t kTrueColor = 4, kDirectColor = 5;
// Window names and colour tables beyond these are not what a dump of a screen holds.
constexpr uint32_t kMaxNameLength = 65536;
constexpr uint32_t kMaxColours = 65536;
// Row padding beyond what the pixels need.
constexpr uint64_t kMaxRowSlack = 4096;

uint32_t bigEndian32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t bigEndian16(const unsigned char *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool readBytes(FILE *file, unsigned char *buffer, size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

bool skipBytes(FILE *file, uint32_t count)
{
    unsigned char buffer[4096];
    while (count > 0) {
        size_t step = std::min<size_t>(count, sizeof buffer);
        if (!readBytes(file, buffer, step))
            return false;
        count -= static_cast<uint32_t>(step);
    }
    return true;
}

// The channel of a pixel under a mask, scaled to 0..255.
unsigned channel(uint32_t pixel, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint64_t top = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / top);
}

struct Header {
    uint32_t w[kHeaderWords];
    uint32_t operator[](HeaderField f) const { return w[f]; }
};

// How the pixels of a row are stored.
enum class Layout { Bits, Bytes, TrueColour };

struct Entry {
    uint32_t pixel;
    XColor colour;
};

// Pixel values of one byte to indices into the dump's colours, the first entry of a value
// winning; values without an entry share one black colour at the end.
class PixelMap {
public:
    PixelMap(const std::vector<Entry> &entries, bool bitmap, std::vector<XColor> *colours) : colours_(colours)
    {
        for (int &index : table_)
            index = -1;
        for (const Entry &entry : entries) {
            if (entry.pixel > 255 || table_[entry.pixel] >= 0)
                continue;
            table_[entry.pixel] = static_cast<int>(colours_->size());
            colours_->push_back(entry.colour);
        }
        // A bitmap without colours shows its set bits as black on white.
        if (bitmap && entries.empty()) {
            table_[0] = 0;
            table_[1] = 1;
            colours_->push_back(XqhColor8(255, 255, 255));
            colours_->push_back(XqhColor8(0, 0, 0));
        }
    }
    unsigned char operator()(unsigned value)
    {
        int &index = table_[value & 0xFF];
        if (index < 0) {
            if (missing_ < 0) {
                missing_ = static_cast<int>(colours_->size());
                colours_->push_back(XqhColor8(0, 0, 0));
            }
            index = missing_;
        }
        return static_cast<unsigned char>(index);
    }

private:
    int table_[256];
    int missing_ = -1;
    std::vector<XColor> *colours_;
};

} // namespace

int XqReadXwd(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours, int *count,
              int *background, XqhLayoutContext *)
{
    if (!file)
        return 0;
    unsigned char raw[kHeaderBytes];
    if (!readBytes(file, raw, sizeof raw))
        return 0;
    Header h;
    for (int i = 0; i < kHeaderWords; ++i)
        h.w[i] = bigEndian32(raw + 4 * i);
    if (h[kFileVersion] != kVersion || h[kHeaderSize] < kHeaderBytes ||
        h[kHeaderSize] - kHeaderBytes > kMaxNameLength || h[kColourCount] > kMaxColours)
        return 0;
    long w = h[kPixmapWidth], ht = h[kPixmapHeight];
    if (h[kPixmapWidth] > XQH_IMAGE_MAX_SIDE || h[kPixmapHeight] > XQH_IMAGE_MAX_SIDE || !XqhImageSizeOk(w, ht))
        return 0;

    // A bitmap of any format is one plane of bits; of the rest only Z images are read.
    Layout layout;
    uint32_t bits;
    bool bitmap = h[kPixmapFormat] == kZPixmap ? h[kBitsPerPixel] == 1 : h[kPixmapDepth] == 1;
    if (bitmap) {
        layout = Layout::Bits;
        bits = 1;
        uint32_t unit = h[kBitmapUnit];
        if (unit != 8 && unit != 16 && unit != 32)
            return 0;
    } else if (h[kPixmapFormat] != kZPixmap) {
        return 0;
    } else if (h[kBitsPerPixel] == 8) {
        layout = Layout::Bytes;
        bits = 8;
    } else if ((h[kBitsPerPixel] == 16 || h[kBitsPerPixel] == 24 || h[kBitsPerPixel] == 32) &&
               (h[kVisualClass] == kTrueColor || h[kVisualClass] == kDirectColor) &&
               (h[kRedMask] | h[kGreenMask] | h[kBlueMask]) != 0) {
        layout = Layout::TrueColour;
        bits = h[kBitsPerPixel];
    } else {
        return 0;
    }
    uint64_t xoffset = h[kXOffset];
    uint64_t rowBits = (xoffset + static_cast<uint64_t>(w)) * bits;
    // Bits are taken a unit at a time (the bytes of a unit may run backwards), so the
    // rows of a bitmap must hold whole units.
    if (layout == Layout::Bits) {
        uint64_t unit = h[kBitmapUnit];
        rowBits = (rowBits + unit - 1) / unit * unit;
    }
    uint64_t bytesPerLine = h[kBytesPerLine];
    if (xoffset > XQH_IMAGE_MAX_SIDE || bytesPerLine * 8 < rowBits || bytesPerLine > (rowBits + 7) / 8 + kMaxRowSlack)
        return 0;

    if (!skipBytes(file, h[kHeaderSize] - kHeaderBytes))
        return 0;
    std::vector<Entry> entries(h[kColourCount]);
    for (Entry &entry : entries) {
        unsigned char e[12];
        if (!readBytes(file, e, sizeof e))
            return 0;
        entry.pixel = bigEndian32(e);
        entry.colour = XColor{};
        entry.colour.red = bigEndian16(e + 4);
        entry.colour.green = bigEndian16(e + 6);
        entry.colour.blue = bigEndian16(e + 8);
        entry.colour.flags = DoRed | DoGreen | DoBlue;
    }

    XqhIndexImage image;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(ht);
    image.indices.resize(static_cast<size_t>(w) * static_cast<size_t>(ht));
    std::optional<PixelMap> map;
    if (layout == Layout::TrueColour)
        image.colours = XqhColourCube();
    else
        map.emplace(entries, bitmap, &image.colours);

    const bool msbBytes = h[kByteOrder] == kMsbFirst;
    const bool msbBits = h[kBitmapBitOrder] == kMsbFirst;
    const uint64_t unitBytes = h[kBitmapUnit] / 8;
    const uint64_t bytesPerPixel = bits / 8;
    std::vector<unsigned char> row(static_cast<size_t>(bytesPerLine));
    for (long y = 0; y < ht; ++y) {
        if (!readBytes(file, row.data(), row.size()))
            return 0;
        unsigned char *out = image.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (long x = 0; x < w; ++x) {
            uint64_t n = xoffset + static_cast<uint64_t>(x);
            if (layout == Layout::Bits) {
                // Bytes within a unit are in the byte order; when it differs from the bit
                // order, the bytes of each unit run the other way.
                uint64_t byte = msbBytes == msbBits
                                    ? n / 8
                                    : (n / (unitBytes * 8)) * unitBytes + (unitBytes - 1 - (n % (unitBytes * 8)) / 8);
                unsigned bit = msbBits ? 7 - static_cast<unsigned>(n % 8) : static_cast<unsigned>(n % 8);
                out[x] = (*map)((row[static_cast<size_t>(byte)] >> bit) & 1);
            } else if (layout == Layout::Bytes) {
                out[x] = (*map)(row[static_cast<size_t>(n)]);
            } else {
                const unsigned char *p = row.data() + n * bytesPerPixel;
                uint32_t pixel = 0;
                for (uint64_t i = 0; i < bytesPerPixel; ++i) {
                    uint32_t byte = p[msbBytes ? i : bytesPerPixel - 1 - i];
                    pixel = (pixel << 8) | byte;
                }
                out[x] = XqhCubeIndex(channel(pixel, h[kRedMask]), channel(pixel, h[kGreenMask]),
                                      channel(pixel, h[kBlueMask]));
            }
        }
    }
    return XqhHandOver(image, width, height, indices, colours, count, background) ? 1 : 0;
}
