// Fuzz target of one image reader of the help browser, chosen when it is built
// (IMAGE_FORMAT_png, _jpeg, _xwd or _xpm).  The input is the file.  A reader may refuse
// it; it must never crash, hang or allocate what a header claims beyond the limits.
// A PNG input has the CRC of each whole chunk set right before it is read: libpng refuses
// a chunk whose CRC does not match, so almost every mutation would stop there.

#include "XqhImageP.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] int readIndices(XqhIndexReader reader, const uint8_t *data, size_t size)
{
    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!file)
        return 0;
    int width = 0, height = 0, count = 0, background = -1;
    unsigned char *indices = nullptr;
    XColor *colours = nullptr;
    if (reader(file, &width, &height, &indices, &colours, &count, &background, nullptr)) {
        std::vector<unsigned char> white(static_cast<size_t>(width) * static_cast<size_t>(height));
        XqhDither(width, height, indices, colours, count, white.data());
        XqFree(indices);
        XqFree(colours);
    }
    std::fclose(file);
    return 0;
}

// The CRC-32 of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320), over the chunk's
// type and data.
[[maybe_unused]] uint32_t chunkCrc(const uint8_t *bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Sets the CRC of every whole chunk after the 8-byte signature to the one its type and
// data give.  The walk follows the chunks' lengths and stops at the first chunk that
// the input cuts short.
[[maybe_unused]] void fixChunkCrcs(std::vector<uint8_t> &png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
                                uint32_t(png[at + 3]);
        if (length > png.size() - at - 12)
            return;
        const size_t crcAt = at + 8 + length;
        const uint32_t crc = chunkCrc(png.data() + at + 4, 4 + size_t(length));
        for (int i = 0; i < 4; ++i)
            png[crcAt + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at = crcAt + 4;
    }
}

} // namespace

#if defined(IMAGE_FORMAT_xpm)
// The XPM library itself loses a few bytes on some malformed colour lines (its own
// allocations, found on no path of the browser's); that is not
// the browser's leak to find.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libXpm.so\n";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
#if defined(IMAGE_FORMAT_png)
    std::vector<uint8_t> png(data, data + size);
    fixChunkCrcs(png);
    return readIndices(XqReadPNG, png.data(), png.size());
#elif defined(IMAGE_FORMAT_jpeg)
    return readIndices(XqReadJPEG, data, size);
#elif defined(IMAGE_FORMAT_xwd)
    return readIndices(XqReadXwd, data, size);
#else
    std::string text(reinterpret_cast<const char *>(data), size);
    XpmImage image{};
    if (XqhXpmRead(text.c_str(), &image))
        XpmFreeXpmImage(&image);
    return 0;
#endif
}
