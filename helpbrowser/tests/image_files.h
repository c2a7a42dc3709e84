// image_files.h - image files made by the tests: PNG and JPEG written with libpng and
// libjpeg, X window dumps and XPM text written by hand, and the reading of such bytes
// through one of the browser's readers (from memory, as a stdio stream).
#ifndef TAVRE_HELPBROWSER_IMAGE_FILES_H
#define TAVRE_HELPBROWSER_IMAGE_FILES_H

#include "XqhImage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
};

// A PNG of the given colour type and bit depth.  Pixels are row after row: palette
// indices, grey values, or for RGB and RGBA 0xRRGGBB and 0xRRGGBBAA, grey with alpha
// 0xGGAA.
struct PngSpec {
    int width = 1, height = 1;
    int colour_type = 3; // PNG_COLOR_TYPE_PALETTE
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<Rgb> palette;
    std::vector<std::uint32_t> pixels;
    int bkgd_index = -1; // a bKGD chunk with this palette index
};
std::string png_bytes(const PngSpec &spec);

// A JPEG of width x height with the colour of each pixel from `colour`; grey or CMYK
// when asked (CMYK is written as the inverted RGB with black 0).
enum class JpegSpace { Rgb, Grey, Cmyk };
std::string jpeg_bytes(int width, int height, const std::function<Rgb(int x, int y)> &colour,
                       JpegSpace space = JpegSpace::Rgb, bool progressive = false);
// The same bytes with the frame's height and width replaced (in the first SOF marker).
std::string jpeg_with_size(std::string bytes, unsigned width, unsigned height);

// An X window dump: the header words as given (defaults: an 8-bit Z image), the window
// name, the colour entries and the rows, written big-endian as the format wants.
struct XwdColour {
    std::uint32_t pixel;
    Rgb rgb;
};
struct XwdSpec {
    std::uint32_t header_size = 0; // 0: 100 + the name's length
    std::uint32_t version = 7;
    std::uint32_t format = 2; // ZPixmap
    std::uint32_t depth = 8;
    std::uint32_t width = 1, height = 1;
    std::uint32_t xoffset = 0;
    std::uint32_t byte_order = 1, bitmap_unit = 32, bit_order = 1, bitmap_pad = 32;
    std::uint32_t bits_per_pixel = 8;
    std::uint32_t bytes_per_line = 0; // 0: width x bits per pixel / 8, rounded up
    std::uint32_t visual_class = 3;   // PseudoColor
    std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    std::int64_t colour_count = -1; // -1: the number of colours given
    std::string name = "window";
    std::vector<XwdColour> colours;
    std::string data; // the image rows as they stand in the file
};
std::string xwd_bytes(const XwdSpec &spec);
// A bitmap (one bit per pixel, no colours) of one row as it stands in the file.
XwdSpec xwd_bitmap_row(std::uint32_t format, std::uint32_t width, std::uint32_t byte_order, std::uint32_t bit_order,
                       std::uint32_t unit, const std::string &row);
// A true-colour Z dump of 32 bits per pixel, least significant byte first, with the
// masks 0xFF0000, 0xFF00 and 0xFF, and the given rows.
XwdSpec xwd_true_colour(std::uint32_t width, const std::string &rows);

// XPM text of a picture drawn with one character per pixel: `rows` of equal length,
// `colours` lines such as ". c #ffffff" or "b s background c #000000".
std::string xpm_text(const std::vector<std::string> &colours, const std::vector<std::string> &rows);

void write_bytes(const std::string &path, const std::string &bytes);

// What an index reader made of some bytes.
struct ReadImage {
    bool ok = false;
    int width = 0, height = 0, background = -1;
    std::vector<unsigned char> indices;
    std::vector<XColor> colours;
    int at(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
    // The 8-bit colour of the pixel at (x, y) as 0xRRGGBB.
    std::uint32_t rgb(int x, int y) const;
};
ReadImage read_indices(XqhIndexReader reader, const std::string &bytes, XqhLayoutContext *layout = nullptr);

#endif
