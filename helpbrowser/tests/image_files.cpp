// image_files.cpp - the image files of the help browser's tests, written with the image
// libraries or by hand, and the reading of bytes through a reader.

#include "image_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// Makes image files in memory as byte strings and runs such bytes through an index reader. PNG and
// JPEG come from libpng and libjpeg with their output sent to memory, while XWD and XPM are put
// together by hand, so that a spec can also give header values that disagree with the data.
// jpeg_with_size changes the size in a finished JPEG, write_bytes puts any of the results on disk,
// and read_indices feeds them to a reader and copies what it returns. For PNG, libpng hands each
// block of output to a callback that appends it to the string set as its io pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}

// Nothing is buffered, so there is nothing to do, but the function must exist: given a null one,
// libpng installs its default, which takes the io pointer for a FILE.
void pngFlush(png_structp)
{
}

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
void put32(std::string &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void put16(std::string &out, unsigned value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

} // namespace

// Takes one 32-bit value per pixel, row by row, with the first channel in the highest byte used:
// 0x112233 in an RGB picture becomes 11 22 33. spec.pixels must hold width * height values.
std::string png_bytes(const PngSpec &spec)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this must come before the calls that set up
    // and write the picture. The structures are released before the exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png_bytes: libpng refused the picture");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
                 spec.bit_depth, spec.colour_type, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb &c : spec.palette)
        palette.push_back(png_color{c.r, c.g, c.b});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // A negative index means that no background chunk is written.
    if (spec.bkgd_index >= 0) {
        png_color_16 bkgd{};
        bkgd.index = static_cast<png_byte>(spec.bkgd_index);
        png_set_bKGD(png, info, &bkgd);
    }
    png_write_info(png, info);
    // The rows below hold one byte per pixel even at 1, 2 or 4 bits; libpng packs them. This comes
    // after the header is written, where libpng expects its row transformations.
    if (spec.bit_depth < 8)
        png_set_packing(png);
    int channels = 1;
    switch (spec.colour_type) {
    case PNG_COLOR_TYPE_RGB: channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    default: break;
    }
    int bytes = spec.bit_depth == 16 ? 2 : 1;
    std::vector<png_byte> row(static_cast<size_t>(spec.width) * channels * bytes);
    // Gives 7 passes for an Adam7 picture and 1 otherwise. Each pass must be offered all rows in
    // full; libpng picks the pixels that belong to it.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < spec.height; ++y) {
            size_t at = 0;
            for (int x = 0; x < spec.width; ++x) {
                std::uint32_t value = spec.pixels[static_cast<size_t>(y) * spec.width + x];
                for (int c = channels - 1; c >= 0; --c) {
                    unsigned part = (value >> (8 * c)) & 0xFF;
                    // A single channel may use 16 bits, so it is taken from the whole value and
                    // not from one byte of it.
                    if (channels == 1)
                        part = value & (bytes == 2 ? 0xFFFF : 0xFF);
                    if (bytes == 2) {
                        // Multiplying by 0x101 repeats the byte, so 0xAB becomes 0xABAB and 0xFF
                        // reaches the full 0xFFFF. The high byte goes first, as PNG stores 16-bit
                        // samples.
                        unsigned wide = channels == 1 ? part : part * 0x101;
                        row[at++] = static_cast<png_byte>(wide >> 8);
                        row[at++] = static_cast<png_byte>(wide & 0xFF);
                    } else {
                        row[at++] = static_cast<png_byte>(part);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string jpeg_bytes(int width, int height, const std::function<Rgb(int x, int y)> &colour, JpegSpace space,
                       bool progressive)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard error handler ends the process on a fatal error, so a picture that libjpeg
    // refuses, such as one of width 0, does not come back as an exception.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = space == JpegSpace::Grey ? 1 : space == JpegSpace::Cmyk ? 4 : 3;
    info.in_color_space = space == JpegSpace::Grey ? JCS_GRAYSCALE : space == JpegSpace::Cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space, which must be set by now, and they overwrite
    // the other parameters, so quality and progression follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        int y = static_cast<int>(info.next_scanline);
        size_t at = 0;
        for (int x = 0; x < width; ++x) {
            Rgb c = colour(x, y);
            if (space == JpegSpace::Grey) {
                // The weights add up to 1000, so white stays 255, while pure red gives 255 * 299 /
                // 1000 = 76.
                row[at++] = static_cast<JSAMPLE>((c.r * 299 + c.g * 587 + c.b * 114) / 1000);
            } else if (space == JpegSpace::Cmyk) {
                // Three samples are the complements of the colour and the fourth is constant, so
                // red is passed as 0, 255, 255, 255.
                row[at++] = static_cast<JSAMPLE>(255 - c.r);
                row[at++] = static_cast<JSAMPLE>(255 - c.g);
                row[at++] = static_cast<JSAMPLE>(255 - c.b);
                row[at++] = 255;
            } else {
                row[at++] = c.r;
                row[at++] = c.g;
                row[at++] = c.b;
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer,
    // since it was given a null one, and leaves it to the caller to free.
    std::string out(reinterpret_cast<const char *>(buffer), size);
    std::free(buffer);
    return out;
}

// Finds the first frame header after the two-byte start marker and overwrites its size, leaving
// the compressed data as it was. After the marker come a two-byte length and one byte of
// precision, so the height stands at i + 5 and the width at i + 7, high byte first: a height of
// 300 is written as 01 2C.
std::string jpeg_with_size(std::string bytes, unsigned width, unsigned height)
{
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            return bytes;
        }
    }
    throw std::runtime_error("jpeg_with_size: no frame marker");
}

// Writes 25 header words (100 bytes), the name with its closing zero byte, the colour map and the
// pixel data. A zero header_size or bytes_per_line and a negative colour_count stand for the true
// value; anything else is written as given, even if it contradicts the rest.
std::string xwd_bytes(const XwdSpec &spec)
{
    std::uint32_t name = static_cast<std::uint32_t>(spec.name.size() + 1);
    // Rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    std::uint32_t bytes_per_line = spec.bytes_per_line
                                       ? spec.bytes_per_line
                                       : (spec.width * spec.bits_per_pixel + 7) / 8;
    std::uint32_t count = spec.colour_count < 0 ? static_cast<std::uint32_t>(spec.colours.size())
                                                 : static_cast<std::uint32_t>(spec.colour_count);
    const std::uint32_t words[25] = {
        spec.header_size ? spec.header_size : 100 + name,
        spec.version,
        spec.format,
        spec.depth,
        spec.width,
        spec.height,
        spec.xoffset,
        spec.byte_order,
        spec.bitmap_unit,
        spec.bit_order,
        spec.bitmap_pad,
        spec.bits_per_pixel,
        bytes_per_line,
        spec.visual_class,
        spec.red_mask,
        spec.green_mask,
        spec.blue_mask,
        8,
        count,
        count,
        spec.width,
        spec.height,
        0,
        0,
        0,
    };
    std::string out;
    for (std::uint32_t word : words)
        put32(out, word);
    out += spec.name;
    out += '\0';
    // An entry takes 12 bytes: the pixel, three 16-bit components, a flag byte and a pad byte. The
    // entries written are those in the spec, whatever count the header states.
    for (const XwdColour &c : spec.colours) {
        put32(out, c.pixel);
        put16(out, c.rgb.r * 0x101u);
        put16(out, c.rgb.g * 0x101u);
        put16(out, c.rgb.b * 0x101u);
        out += static_cast<char>(7);
        out += '\0';
    }
    out += spec.data;
    return out;
}

XwdSpec xwd_bitmap_row(std::uint32_t format, std::uint32_t width, std::uint32_t byte_order, std::uint32_t bit_order,
                       std::uint32_t unit, const std::string &row)
{
    XwdSpec spec;
    spec.format = format;
    spec.depth = 1;
    spec.bits_per_pixel = 1;
    spec.width = width;
    // The line length is that of the given row, so the caller supplies any padding the bitmap unit
    // calls for.
    spec.bytes_per_line = static_cast<std::uint32_t>(row.size());
    spec.byte_order = byte_order;
    spec.bit_order = bit_order;
    spec.bitmap_unit = unit;
    spec.data = row;
    return spec;
}

XwdSpec xwd_true_colour(std::uint32_t width, const std::string &rows)
{
    XwdSpec spec;
    spec.depth = 24;
    spec.bits_per_pixel = 32;
    spec.width = width;
    // Four bytes make a pixel, so 16 bytes at width 2 give 2 rows. The width must not be 0, and an
    // incomplete last row is not counted in the height.
    spec.height = static_cast<std::uint32_t>(rows.size() / (4 * width));
    spec.visual_class = 4; // TrueColor
    spec.red_mask = 0xFF0000;
    spec.green_mask = 0x00FF00;
    spec.blue_mask = 0x0000FF;
    // Zero is X's LSBFirst, so with these masks the bytes of a pixel come as blue, green, red and
    // one unused.
    spec.byte_order = 0;
    spec.data = rows;
    return spec;
}

// The first string holds width, height, number of colours and characters per pixel, "8 4 2 1" for
// an 8 x 4 picture in two colours. The width is that of the first row, so the rows should be
// equally long, and each colour's key must be one character.
std::string xpm_text(const std::vector<std::string> &colours, const std::vector<std::string> &rows)
{
    std::string out = "/* XPM */\nstatic char *picture[] = {\n";
    out += "\"" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " + std::to_string(rows.size()) + " " +
           std::to_string(colours.size()) + " 1\",\n";
    for (const std::string &c : colours)
        out += "\"" + c + "\",\n";
    for (size_t i = 0; i < rows.size(); ++i)
        out += "\"" + rows[i] + "\"" + (i + 1 < rows.size() ? ",\n" : "\n");
    out += "};\n";
    return out;
}

void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Also catches a file that could not be opened, since the stream then stays in its failed
    // state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::uint32_t ReadImage::rgb(int x, int y) const
{
    // XColor components have 16 bits, of which the high byte is kept. An index without a colour
    // makes at() throw.
    const XColor &c = colours.at(static_cast<size_t>(at(x, y)));
    return (static_cast<std::uint32_t>(c.red >> 8) << 16) | (static_cast<std::uint32_t>(c.green >> 8) << 8) |
           static_cast<std::uint32_t>(c.blue >> 8);
}

ReadImage read_indices(XqhIndexReader reader, const std::string &bytes, XqhLayoutContext *layout)
{
    ReadImage out;
    // fmemopen may refuse a size of zero, so empty input reaches the reader as a single zero byte.
    // The copy also provides the writable buffer that its signature asks for.
    std::string copy = bytes.empty() ? std::string(1, '\0') : bytes;
    FILE *file = fmemopen(copy.data(), bytes.size() ? bytes.size() : 1, "rb");
    if (!file)
        return out;
    unsigned char *indices = nullptr;
    XColor *colours = nullptr;
    int count = 0;
    out.ok = reader(file, &out.width, &out.height, &indices, &colours, &count, &out.background, layout) != 0;
    std::fclose(file);
    // After a failure the reader's pointers are neither read nor freed; the caller gets ok false
    // and empty vectors.
    if (!out.ok)
        return out;
    // On success the reader hands over two buffers, one byte per pixel and the colours. Both are
    // copied before XqFree releases them, so the result owns its data.
    out.indices.assign(indices, indices + static_cast<size_t>(out.width) * out.height);
    out.colours.assign(colours, colours + count);
    XqFree(indices);
    XqFree(colours);
    return out;
}
