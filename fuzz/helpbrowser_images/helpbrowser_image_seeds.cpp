// Writes the seed corpus of one image reader's fuzz target into the directory given:
// small pictures of each kind the reader knows, made by the libraries (PNG, JPEG) or by
// hand (window dumps).

#include "image_files.h"

#include <png.h>

#include <cstdio>
#include <string>

namespace {

// Builds each picture in memory, encodes it to a byte string and writes that under a fixed name in
// the directory given. The IMAGE_FORMAT_ macro of the build picks the one branch of main that is
// compiled; without png, jpeg or xwd, main writes nothing and still returns 0.
void seed(const std::string &directory, const std::string &name, const std::string &bytes)
{
    write_bytes(directory + "/" + name, bytes);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
#if defined(IMAGE_FORMAT_png)
    PngSpec palette;
    palette.width = 5;
    palette.height = 3;
    palette.bit_depth = 2;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // One index for each of the 5 x 3 pixels, cycling 0 to 3: index 3 fits two bits but has no
    // entry in the three-colour palette.
    for (int i = 0; i < 15; ++i)
        palette.pixels.push_back(static_cast<std::uint32_t>(i % 4));
    palette.bkgd_index = 1;
    seed(dir, "palette.png", png_bytes(palette));
    PngSpec grey;
    grey.colour_type = PNG_COLOR_TYPE_GRAY;
    grey.bit_depth = 16;
    grey.width = 2;
    grey.pixels = {0, 0xFFFF};
    seed(dir, "grey16.png", png_bytes(grey));
    PngSpec rgba;
    rgba.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.width = 2;
    rgba.height = 2;
    rgba.pixels = {0xFF000080, 0x00FF00FF, 0x0000FF00, 0xFFFFFFFF};
    seed(dir, "rgba.png", png_bytes(rgba));
#elif defined(IMAGE_FORMAT_jpeg)
    // The cast wraps in the 16-wide picture: x = 9 gives 270, stored as 14.
    auto colour = [](int x, int y) { return Rgb{static_cast<unsigned char>(x * 30), static_cast<unsigned char>(y * 30), 128}; };
    seed(dir, "rgb.jpg", jpeg_bytes(8, 8, colour));
    seed(dir, "grey.jpg", jpeg_bytes(8, 4, colour, JpegSpace::Grey));
    seed(dir, "progressive.jpg", jpeg_bytes(16, 8, colour, JpegSpace::Rgb, true));
#elif defined(IMAGE_FORMAT_xwd)
    XwdSpec bytes;
    bytes.width = 3;
    bytes.height = 2;
    bytes.bytes_per_line = 4;
    bytes.colours = {{1, {255, 0, 0}}, {2, {0, 0, 255}}};
    // Two rows of three pixels, each padded to four bytes; without the length 8 the string would
    // end at the first NUL, after three bytes.
    bytes.data = std::string("\x01\x02\x03\0\x02\x01\x01\0", 8);
    seed(dir, "pseudo8.xwd", xwd_bytes(bytes));
    seed(dir, "bitmap.xwd", xwd_bytes(xwd_bitmap_row(0, 12, 0, 1, 16, std::string("\x40\x80\0\0", 4))));
    seed(dir, "true24.xwd", xwd_bytes(xwd_true_colour(2, std::string("\0\0\xFF\0\xFF\0\0\0", 8))));
#endif
    return 0;
}
