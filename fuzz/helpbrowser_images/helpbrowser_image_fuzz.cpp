// Fuzz target of one image reader of the help browser, chosen when it is built
// (IMAGE_FORMAT_png, _jpeg, _xwd or _xpm).  The input is the file.  A reader may refuse
// it; it must never crash, hang or allocate what a header claims beyond the limits.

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
    return readIndices(XqReadPNG, data, size);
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
