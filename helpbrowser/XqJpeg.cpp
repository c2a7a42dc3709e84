// XqJpeg.cpp - the JPEG reader: decompression with colour quantization to one fixed
// colour list for the whole process (QHELP_JPEG_COLORS, or sixteen colours that suit the
// tool's own palette), handed to the library as an external colour map, one scan line
// at a time.  Library errors come back through setjmp and fail the reader instead of
// ending the process; warnings (damaged data the library can step over) are dropped.

#include "XqhImageP.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>

namespace {

const char *const kDefaultColours[] = {
    "#b9b4a4", "#e4e2dc", "#69675d", "#9d998b", "#adbdc6", "#dfe6e9", "#646e73", "#93a1a8",
    "Red",     "Green",   "Blue",    "Cyan",    "Yellow",  "Magenta", "White",   "Black",
};
// The quantizer takes at least eight colours; indices are one byte.
constexpr size_t kMinColours = 8;
constexpr size_t kMaxColours = 256;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#" and 3, 6, 9 or 12 hex digits, for a list built without a display.
bool parseHexColour(const std::string &spec, XColor *colour)
{
    size_t digits = spec.size() - 1;
    if (spec.empty() || spec[0] != '#' || digits == 0 || digits % 3 != 0 || digits > 12)
        return false;
    size_t per = digits / 3;
    unsigned short value[3];
    for (size_t c = 0; c < 3; ++c) {
        unsigned v = 0;
        for (size_t i = 0; i < per; ++i) {
            int d = hexDigit(spec[1 + c * per + i]);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        // Scaled as X does: the digits are the high bits of 16.
        value[c] = static_cast<unsigned short>(v << (16 - 4 * per));
    }
    *colour = XColor{};
    colour->red = value[0];
    colour->green = value[1];
    colour->blue = value[2];
    colour->flags = DoRed | DoGreen | DoBlue;
    return true;
}

std::vector<XColor> buildColourList(Display *display)
{
    std::vector<std::string> specs;
    const char *given = std::getenv("QHELP_JPEG_COLORS");
    if (given && *given) {
        std::string text = given;
        for (size_t start = 0;;) {
            size_t colon = text.find(':', start);
            specs.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    } else {
        specs.assign(std::begin(kDefaultColours), std::end(kDefaultColours));
    }
    if (specs.size() > kMaxColours)
        specs.resize(kMaxColours);
    std::vector<XColor> list;
    for (const std::string &spec : specs) {
        XColor colour = XqhColor8(0, 0, 0);
        bool parsed = display ? XParseColor(display, DefaultColormap(display, DefaultScreen(display)),
                                            spec.c_str(), &colour) != 0
                              : parseHexColour(spec, &colour);
        if (!parsed)
            colour = XqhColor8(0, 0, 0);
        colour.flags = DoRed | DoGreen | DoBlue;
        list.push_back(colour);
    }
    while (list.size() < kMinColours)
        list.push_back(XqhColor8(0, 0, 0));
    return list;
}

// Built on the first JPEG read, with that layout's display.
const std::vector<XColor> &jpegColours(XqhLayoutContext *layout)
{
    static const std::vector<XColor> list =
        buildColourList(layout && layout->context ? layout->context->display : nullptr);
    return list;
}

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr)
{
}

// What survives a longjmp: on the heap, not in the reader's frame.
struct State {
    ErrorManager errors;
    jpeg_decompress_struct info;
    XqhIndexImage image;
};

} // namespace

int XqReadJPEG(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours, int *count,
               int *background, XqhLayoutContext *layout)
{
    if (!file || std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8)
        return 0;
    std::rewind(file);
    const std::vector<XColor> &list = jpegColours(layout);

    auto state = std::make_unique<State>();
    jpeg_decompress_struct *info = &state->info;
    info->err = jpeg_std_error(&state->errors.pub);
    state->errors.pub.error_exit = jpegError;
    state->errors.pub.output_message = jpegMessage;
    if (setjmp(state->errors.jump)) {
        jpeg_destroy_decompress(info);
        return 0;
    }
    jpeg_create_decompress(info);
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    // Four-component images have no conversion to the colour list.
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK ||
        !XqhImageSizeOk(static_cast<long>(info->image_width), static_cast<long>(info->image_height)))
        std::longjmp(state->errors.jump, 1);

    info->out_color_space = JCS_RGB;
    info->quantize_colors = TRUE;
    int n = static_cast<int>(list.size());
    info->colormap =
        (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, static_cast<JDIMENSION>(n), 3);
    for (int i = 0; i < n; ++i) {
        info->colormap[0][i] = static_cast<JSAMPLE>(list[static_cast<size_t>(i)].red >> 8);
        info->colormap[1][i] = static_cast<JSAMPLE>(list[static_cast<size_t>(i)].green >> 8);
        info->colormap[2][i] = static_cast<JSAMPLE>(list[static_cast<size_t>(i)].blue >> 8);
    }
    info->actual_number_of_colors = n;
    jpeg_start_decompress(info);
    long w = static_cast<long>(info->output_width), h = static_cast<long>(info->output_height);
    if (info->output_components != 1 || !XqhImageSizeOk(w, h))
        std::longjmp(state->errors.jump, 1);

    XqhIndexImage &image = state->image;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.indices.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image.indices.data() + static_cast<size_t>(info->output_scanline) * static_cast<size_t>(w);
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            std::longjmp(state->errors.jump, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    image.colours = list;
    image.background = -1;
    return XqhHandOver(image, width, height, indices, colours, count, background) ? 1 : 0;
}
