// XqPng.cpp - the PNG reader: palette images of up to eight bits come out as indices into
// their palette (with the bKGD index as the background), grey images as indices into a
// grey ramp, and images of true colour or with an alpha channel are laid over the
// widget's background and reduced to the colour cube.  Interlaced images are refused.
// Every libpng error comes back here through setjmp and fails the reader; warnings are
// dropped; the library's own limits keep it from allocating for a lying header.

#include "XqhImageP.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
}

// Ancillary chunks (texts, profiles) are not used: none of them may take much memory.
constexpr png_alloc_size_t kMaxChunk = 1 << 20;

enum class Mode { Indexed, RGBA };

// What survives a longjmp: on the heap, not in the reader's frame.
struct State {
    XqhIndexImage image;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
};

// The colour that transparent pixels show: the widget's background.
void backgroundColour(XqhLayoutContext *layout, unsigned *red, unsigned *green, unsigned *blue)
{
    *red = *green = *blue = 255;
    unsigned long pixel;
    if (!layout || !layout->context || !XdContextColor(layout->context, 0, &pixel))
        return;
    unsigned short r, g, b;
    XdPixelColor(layout->context, pixel, &r, &g, &b);
    *red = r >> 8;
    *green = g >> 8;
    *blue = b >> 8;
}

} // namespace

int XqReadPNG(FILE *file, int *width, int *height, unsigned char **indices, XColor **colours, int *count,
              int *background, XqhLayoutContext *layout)
{
    unsigned char signature[8];
    if (!file || std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return 0;
    std::rewind(file);

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    auto state = std::make_unique<State>();
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_set_user_limits(png, XQH_IMAGE_MAX_SIDE, XQH_IMAGE_MAX_SIDE);
    png_set_chunk_malloc_max(png, kMaxChunk);
    png_init_io(png, file);
    png_read_info(png, info);

    png_uint_32 w, h;
    int depth, colourType, interlace;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE || !XqhImageSizeOk(static_cast<long>(w), static_cast<long>(h)))
        png_longjmp(png, 1);

    XqhIndexImage &image = state->image;
    Mode mode = Mode::Indexed;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        if (depth < 8)
            png_set_packing(png);
        png_colorp palette = nullptr;
        int entries = 0;
        if (!png_get_PLTE(png, info, &palette, &entries))
            png_longjmp(png, 1);
        for (int i = 0; i < entries; ++i)
            image.colours.push_back(XqhColor8(palette[i].red, palette[i].green, palette[i].blue));
        png_color_16p bkgd = nullptr;
        if (png_get_bKGD(png, info, &bkgd) && bkgd->index < entries)
            image.background = bkgd->index;
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        if (depth == 16)
            png_set_strip_16(png);
        if (depth < 8)
            png_set_packing(png);
        int levels = depth >= 8 ? 256 : 1 << depth;
        for (int i = 0; i < levels; ++i) {
            unsigned grey = static_cast<unsigned>(i * 255 / (levels - 1));
            image.colours.push_back(XqhColor8(grey, grey, grey));
        }
    } else {
        // Grey with alpha, true colour with or without alpha: eight-bit RGBA rows.
        mode = Mode::RGBA;
        if (depth == 16)
            png_set_strip_16(png);
        if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        else if (!(colourType & PNG_COLOR_MASK_ALPHA))
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        image.colours = XqhColourCube();
    }
    png_read_update_info(png, info);

    size_t rowBytes = png_get_rowbytes(png, info);
    size_t need = mode == Mode::RGBA ? 4 * static_cast<size_t>(w) : static_cast<size_t>(w);
    if (rowBytes < need || rowBytes > 8 * static_cast<size_t>(w))
        png_longjmp(png, 1);
    state->pixels.resize(rowBytes * h);
    state->rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        state->rows[y] = state->pixels.data() + rowBytes * y;
    png_read_image(png, state->rows.data());
    png_destroy_read_struct(&png, &info, nullptr);

    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.indices.resize(static_cast<size_t>(w) * h);
    unsigned bgRed, bgGreen, bgBlue;
    backgroundColour(layout, &bgRed, &bgGreen, &bgBlue);
    for (png_uint_32 y = 0; y < h; ++y) {
        const png_byte *row = state->rows[y];
        unsigned char *out = image.indices.data() + static_cast<size_t>(y) * w;
        for (png_uint_32 x = 0; x < w; ++x) {
            if (mode == Mode::Indexed) {
                out[x] = row[x];
                continue;
            }
            const png_byte *p = row + 4 * x;
            unsigned alpha = p[3];
            auto over = [alpha](unsigned c, unsigned under) { return (c * alpha + under * (255 - alpha) + 127) / 255; };
            out[x] = XqhCubeIndex(over(p[0], bgRed), over(p[1], bgGreen), over(p[2], bgBlue));
        }
    }
    return XqhHandOver(image, width, height, indices, colours, count, background) ? 1 : 0;
}
