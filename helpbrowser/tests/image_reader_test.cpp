// The image readers without an X server: PNG and JPEG written by the libraries, window
// dumps and XPM written by hand.  Each reader turns good files into the right indices
// and colours and refuses damaged or oversized ones with a failure, never by ending the
// process or by allocating what a header claims.

#include <gtest/gtest.h>

#include "image_files.h"

#include "XqhImageP.h"

#include <png.h>

#include <cstdlib>

namespace {

// Colours are in the 0xRRGGBB form that ReadImage::rgb returns, so expectations can name the
// colour of a pixel without depending on its position in the reader's colour list.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                        kBlack = 0x000000;

// --- PNG ---------------------------------------------------------------------------

TEST(PngReader, PaletteImagesOfEveryDepthGiveTheirIndicesAndPalette)
{
    struct Case {
        int depth;
        int width;
    };
    // Widths that end a row inside a byte.
    for (Case c : {Case{1, 9}, Case{2, 5}, Case{4, 3}, Case{8, 3}}) {
        // For example, nine pixels of one bit need two bytes and leave seven bits of the second
        // unused; a reader that took those bits for pixels would shift the following row.
        SCOPED_TRACE(c.depth);
        PngSpec spec;
        spec.bit_depth = c.depth;
        spec.width = c.width;
        spec.height = 2;
        spec.palette = {{255, 0, 0}, {0, 255, 0}};
        // Gives the pattern 0 0 1 1 0 0 ... straight across the row end. As the widths are odd,
        // the second row differs from the first: at width 3 the rows are 0 0 1 and 1 0 0, so
        // repeated or swapped rows show up.
        for (int i = 0; i < c.width * 2; ++i)
            spec.pixels.push_back(static_cast<std::uint32_t>((i / 2) % 2));
        ReadImage image = read_indices(XqReadPNG, png_bytes(spec));
        // An assertion rather than an expectation, because the checks below index vectors that may
        // be empty after a failed read.
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, 2);
        // The list has the size of the file's palette, not of what the depth could address: two
        // colours even at depth 8.
        ASSERT_EQ(image.colours.size(), 2u);
        for (int i = 0; i < c.width * 2; ++i)
            EXPECT_EQ(image.indices[static_cast<size_t>(i)], (i / 2) % 2) << i;
        EXPECT_EQ(image.rgb(0, 0), kRed);
        EXPECT_EQ(image.rgb(2, 0), kGreen);
        EXPECT_EQ(image.background, -1);
    }
}

TEST(PngReader, TheBackgroundChunkNamesTheBackgroundIndexWhenItIsInThePalette)
{
    PngSpec spec;
    spec.width = 2;
    spec.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    spec.pixels = {0, 2};
    spec.bkgd_index = 2;
    EXPECT_EQ(read_indices(XqReadPNG, png_bytes(spec)).background, 2);
    spec.bkgd_index = 3; // beyond the palette: no background
    ReadImage beyond = read_indices(XqReadPNG, png_bytes(spec));
    // A background index outside the palette costs only the background, not the picture. With
    // three entries the last valid index is 2, so 3 is the first one beyond.
    EXPECT_TRUE(beyond.ok);
    EXPECT_EQ(beyond.background, -1);
}

TEST(PngReader, GreyImagesIndexAGreyRamp)
{
    struct Case {
        int depth;
        std::uint32_t value;
        std::uint32_t rgb;
        size_t levels;
    };
    // A grey value is stretched to the full range: 1 of 3 at depth 2 becomes 255 / 3 = 85, which
    // is 0x55. The ramp has 2 to the power of the depth entries, except that 16-bit samples share
    // 256 levels, as many as a one-byte index can tell apart.
    for (Case c : {Case{1, 1, kWhite, 2}, Case{2, 1, 0x555555, 4}, Case{4, 15, kWhite, 16}, Case{8, 0x80, 0x808080, 256},
                   Case{16, 0xFFFF, kWhite, 256}}) {
        SCOPED_TRACE(c.depth);
        PngSpec spec;
        spec.colour_type = PNG_COLOR_TYPE_GRAY;
        spec.bit_depth = c.depth;
        spec.width = 3;
        spec.pixels = {0, c.value, 0};
        ReadImage image = read_indices(XqReadPNG, png_bytes(spec));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(image.colours.size(), c.levels);
        EXPECT_EQ(image.rgb(0, 0), kBlack);
        EXPECT_EQ(image.rgb(1, 0), c.rgb);
    }
}

TEST(PngReader, TrueColourAndAlphaAreLaidOverTheBackgroundIntoTheColourCube)
{
    struct Case {
        const char *what;
        int type;
        int depth;
        std::uint32_t pixel;
        std::uint32_t rgb;
    };
    // In the RGBA cases the last byte is the alpha: 0x00FF00FF is opaque green, while 0xFF000000
    // is red with alpha 0 and so must leave no trace of red. In the last case F0 rises to FF, 0A
    // falls to 00 and 33 is already a level.
    const Case cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8, 0xFF0000, kRed},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, 0x0000FF, kBlue},
        {"opaque rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0x00FF00FF, kGreen},
        {"transparent rgba shows the background (white without a widget)", PNG_COLOR_TYPE_RGB_ALPHA, 8,
         0xFF000000, kWhite},
        {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0x00FF, kBlack},
        {"near colours go to the nearest level", PNG_COLOR_TYPE_RGB, 8, 0xF00A33, 0xFF0033},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PngSpec spec;
        spec.colour_type = c.type;
        spec.bit_depth = c.depth;
        spec.pixels = {c.pixel};
        ReadImage image = read_indices(XqReadPNG, png_bytes(spec));
        ASSERT_TRUE(image.ok);
        // The whole cube comes back as the colour list, even for this picture of a single pixel.
        EXPECT_EQ(image.colours.size(), static_cast<size_t>(kXqhCubeColours));
        EXPECT_EQ(image.rgb(0, 0), c.rgb);
    }
}

TEST(PngReader, DamagedInterlacedOrOversizedFilesAreRefused)
{
    PngSpec good;
    good.width = 40;
    good.height = 40;
    good.palette = {{0, 0, 0}, {255, 255, 255}};
    good.pixels.assign(1600, 1);
    const std::string bytes = png_bytes(good);
    // Shows that the unchanged file is accepted, so the refusals below that start from it come
    // from the one thing changed.
    ASSERT_TRUE(read_indices(XqReadPNG, bytes).ok);

    PngSpec interlaced = good;
    interlaced.interlaced = true;
    PngSpec wide;
    wide.width = XQH_IMAGE_MAX_SIDE + 1;
    wide.palette = {{0, 0, 0}};
    wide.pixels.assign(static_cast<size_t>(wide.width), 0);
    // 4100 x 4100 is 16,810,000 pixels. One bit per pixel keeps the file small, so it is the pixel
    // count and not the file's size that has to be noticed.
    PngSpec many; // each side allowed, the product not
    many.width = 4100;
    many.height = 4100;
    many.bit_depth = 1;
    many.palette = {{0, 0, 0}};
    many.pixels.assign(4100u * 4100u, 0);

    // A PNG has an 8-byte signature, then 4 bytes of length and 4 of type, so the header data
    // start at byte 16 with the width and byte 20 is the top byte of the height. Flipping 0x40
    // there turns 40 into 1,073,741,864 and also breaks the chunk's checksum.
    std::string badCrc = bytes;
    badCrc[20] ^= 0x40; // inside the header chunk
    struct Case {
        const char *what;
        std::string bytes;
    };
    // The signature and the header chunk take 8 + 25 = 33 bytes, so 40 bytes end within the start
    // of the next chunk. At the other end, the closing chunk is 12 bytes and the checksum before
    // it 4, so dropping 30 reaches past both.
    const Case cases[] = {
        {"interlaced", png_bytes(interlaced)},
        {"cut inside the image data", bytes.substr(0, bytes.size() - 30)},
        {"cut after the header", bytes.substr(0, 40)},
        {"a damaged header chunk", badCrc},
        {"wider than the limit", png_bytes(wide)},
        {"more pixels than the limit", png_bytes(many)},
        {"the signature alone", bytes.substr(0, 8)},
        {"no PNG", "GIF89a......."},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(read_indices(XqReadPNG, c.bytes).ok) << c.what;
}

// --- JPEG --------------------------------------------------------------------------

Rgb halves(int x, int)
{
    // The border lies at a multiple of 8, where JPEG blocks meet. Images of at most 8 pixels in
    // width, such as the 4 x 4 ones below, are red throughout.
    return x < 8 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
}

TEST(JpegReader, ThreeColoursFromTheEnvironmentArePaddedWithBlackToEight)
{
    // The colour list is built once per process, as the test of the default list shows. This
    // setting therefore counts only if no list exists yet, and tests that want different lists
    // each need a process of their own.
    setenv("QHELP_JPEG_COLORS", "#ff0000:#00ff00:#0000ff", 1);
    ReadImage image = read_indices(XqReadJPEG, jpeg_bytes(16, 8, halves));
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.colours.size(), 8u);
    const std::uint32_t expected[] = {kRed, kGreen, kBlue, kBlack, kBlack, kBlack, kBlack, kBlack};
    for (size_t i = 0; i < 8; ++i) {
        // XColor channels are 16 bits wide; the upper byte of each is the 8-bit value.
        const XColor &c = image.colours[i];
        EXPECT_EQ((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8), expected[i]) << i;
    }
    // Red on the left, blue on the right, whatever the dithering does at the edge.
    EXPECT_EQ(image.at(1, 4), 0);
    // These are indices, not colours: blue is the third entry of the setting, hence 2. The columns
    // 1 and 14 keep well away from the border at 8.
    EXPECT_EQ(image.at(14, 4), 2);
}

TEST(JpegReader, TheColourListStopsAt256)
{
    std::string colours;
    // Builds 300 entries with 299 colons between them. They are all the same colour, so the
    // expected 256 also shows that equal entries are not merged.
    for (int i = 0; i < 300; ++i)
        colours += (i ? ":" : "") + std::string("#010203");
    setenv("QHELP_JPEG_COLORS", colours.c_str(), 1);
    ReadImage image = read_indices(XqReadJPEG, jpeg_bytes(4, 4, halves));
    ASSERT_TRUE(image.ok);
    // 256 is the number of colours that the one-byte indices of ReadImage can address.
    EXPECT_EQ(image.colours.size(), 256u);
}

TEST(JpegReader, TheDefaultListHasSixteenColoursBuiltOnce)
{
    // Without the variable the built-in list is used, and the first read below is what builds it
    // for the rest of the process.
    unsetenv("QHELP_JPEG_COLORS");
    ReadImage first = read_indices(XqReadJPEG, jpeg_bytes(4, 4, halves));
    ASSERT_TRUE(first.ok);
    ASSERT_EQ(first.colours.size(), 16u);
    EXPECT_EQ(first.colours[0].red >> 8, 0xb9);
    EXPECT_EQ(first.colours[0].blue >> 8, 0xa4);
    // The list is the process's: a later setting changes nothing.
    setenv("QHELP_JPEG_COLORS", "#ffffff", 1);
    // Read again, the setting would give a single colour padded to eight entries, so a count of 16
    // can only come from the list already built.
    EXPECT_EQ(read_indices(XqReadJPEG, jpeg_bytes(4, 4, halves)).colours.size(), 16u);
}

TEST(JpegReader, GreyAndProgressiveImagesAreRead)
{
    // The padding adds more black entries after these two, so black pixels may carry one of
    // several indices. The checks below compare colours for that reason.
    setenv("QHELP_JPEG_COLORS", "#000000:#ffffff", 1);
    auto stripes = [](int x, int) { return x < 8 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; };
    for (bool progressive : {false, true}) {
        for (JpegSpace space : {JpegSpace::Grey, JpegSpace::Rgb}) {
            ReadImage image = read_indices(XqReadJPEG, jpeg_bytes(16, 8, stripes, space, progressive));
            ASSERT_TRUE(image.ok);
            EXPECT_EQ(image.rgb(1, 1), kBlack);
            EXPECT_EQ(image.rgb(14, 1), kWhite);
        }
    }
}

TEST(JpegReader, DamagedFourComponentOrOversizedFilesAreRefused)
{
    const std::string bytes = jpeg_bytes(16, 16, halves);
    std::string garbage = bytes;
    // The first four bytes stay: the start marker and the marker after it. The next two are that
    // segment's length and become 0x94 and 0xB9 (4 x 37 and 5 x 37), a claim of 38,073 bytes, far
    // more than the file holds.
    for (size_t i = 4; i < 60; ++i)
        garbage[i] = static_cast<char>(i * 37);
    struct Case {
        const char *what;
        std::string bytes;
    };
    // In the three frame cases only the size in the header is replaced and the scan data remain
    // those of 16 x 16 pixels, so the reader has to judge the claimed size itself.
    const Case cases[] = {
        {"four components (CMYK)", jpeg_bytes(8, 8, halves, JpegSpace::Cmyk)},
        {"a frame wider than the limit", jpeg_with_size(bytes, XQH_IMAGE_MAX_SIDE + 1, 16)},
        {"a frame of more pixels than the limit", jpeg_with_size(bytes, 5000, 5000)},
        {"a frame of no width", jpeg_with_size(bytes, 0, 16)},
        {"cut in the headers", bytes.substr(0, 100)},
        {"garbage after the start marker", garbage},
        {"the start marker alone", bytes.substr(0, 2)},
        {"no JPEG", "\x89PNG\r\n\x1a\n"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(read_indices(XqReadJPEG, c.bytes).ok) << c.what;
    // Data cut in the scan is filled by the library and still shown.
    EXPECT_TRUE(read_indices(XqReadJPEG, bytes.substr(0, bytes.size() - 40)).ok);
}

// --- X window dumps ----------------------------------------------------------------

TEST(XwdReader, EightBitRowsDropTheirPaddingAndMapPixelsThroughTheColourEntries)
{
    XwdSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bytes_per_line = 8; // five bytes of padding per row
    spec.colours = {{200, {255, 0, 0}}, {7, {0, 0, 255}}, {200, {0, 255, 0}} /* a second 200: ignored */};
    // 0xC8 is 200, so the rows are 200 7 9 and 7 200 200. The padding letters must not be hex
    // digits, since a \x escape swallows every hex digit after it: "\x09a" would be one character.
    spec.data = std::string("\xC8\x07\x09xxxxx", 8) + std::string("\x07\xC8\xC8yyyyy", 8);
    ReadImage image = read_indices(XqReadXwd, xwd_bytes(spec));
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rgb(0, 0), kRed);
    EXPECT_EQ(image.rgb(1, 0), kBlue);
    EXPECT_EQ(image.rgb(2, 0), kBlack) << "a pixel value without an entry";
    EXPECT_EQ(image.rgb(0, 1), kBlue);
    EXPECT_EQ(image.rgb(1, 1), kRed);
    EXPECT_EQ(image.rgb(2, 1), kRed);
    // At most red, blue and the black that stands in for the unmatched 9; the repeated entry for
    // 200 must not add a fourth.
    EXPECT_LE(image.colours.size(), 3u);
}

TEST(XwdReader, BitmapsFollowTheirBitAndByteOrder)
{
    // Pixels 0 and 9 of a 12-pixel row set, in each storage of the bits.
    struct Case {
        const char *what;
        std::uint32_t format, byte_order, bit_order, unit;
        std::string row;
    };
    // With the most significant bit first, 0x80 is pixel 0 and 0x40 in the second byte is pixel 8
    // + 1 = 9. Where bit and byte order differ, the bytes of a unit are reversed before the bits
    // are taken: 40 80 becomes 80 40 in a 16-bit unit, and 00 00 02 01 becomes 01 02 00 00 in a
    // 32-bit one. The explicit lengths keep the zero bytes in the strings.
    const Case cases[] = {
        {"XY bitmap, most significant first", 0, 1, 1, 32, std::string("\x80\x40\0\0", 4)},
        {"XY bitmap, least significant first", 0, 0, 0, 32, std::string("\x01\x02\0\0", 4)},
        {"Z bitmap, bit order most significant, bytes of 16-bit units swapped", 2, 0, 1, 16,
         std::string("\x40\x80\0\0", 4)},
        {"bits least significant first, bytes of 32-bit units most significant first", 0, 1, 0, 32,
         std::string("\0\0\x02\x01", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        XwdSpec spec = xwd_bitmap_row(c.format, 12, c.byte_order, c.bit_order, c.unit, c.row);
        spec.colours = {{0, {255, 255, 255}}, {1, {0, 0, 0}}};
        ReadImage image = read_indices(XqReadXwd, xwd_bytes(spec));
        ASSERT_TRUE(image.ok);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(image.rgb(x, 0), x == 0 || x == 9 ? kBlack : kWhite) << x;
    }
}

TEST(XwdReader, TrueColourDumpsAreReducedToTheColourCube)
{
    // Least significant byte first, 00 00 FF 00 is the pixel 0x00FF0000, which lies wholly in the
    // red mask, and FF 00 00 00 is 0x000000FF, blue.
    XwdSpec spec = xwd_true_colour(2, std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
    ReadImage image = read_indices(XqReadXwd, xwd_bytes(spec));
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.rgb(0, 0), kRed);
    EXPECT_EQ(image.rgb(1, 0), kBlue);

    // Most significant byte first, 00 07 E0 is 0x0007E0, the full green mask, and 00 F8 00 is the
    // full red one. A channel of five or six bits has to be scaled by its own maximum: 31 of 31
    // must become 255, not 31.
    XwdSpec packed = spec; // 24 bits per pixel, most significant byte first, 16-bit masks
    packed.bits_per_pixel = 24;
    packed.byte_order = 1;
    packed.red_mask = 0xF800;
    packed.green_mask = 0x07E0;
    packed.blue_mask = 0x001F;
    packed.data = std::string("\x00\x07\xE0\x00\xF8\x00", 6);
    ReadImage sixteen = read_indices(XqReadXwd, xwd_bytes(packed));
    ASSERT_TRUE(sixteen.ok);
    EXPECT_EQ(sixteen.rgb(0, 0), kGreen);
    EXPECT_EQ(sixteen.rgb(1, 0), kRed);
}

TEST(XwdReader, HeadersThatDoNotDescribeTheirDataAreRefused)
{
    // Four pixels in each of two rows at one byte per pixel make exactly the eight bytes of data,
    // so shortening the data by one byte already cuts the last row.
    XwdSpec good;
    good.width = 4;
    good.height = 2;
    good.colours = {{0, {0, 0, 0}}};
    good.data = std::string(8, '\0');
    ASSERT_TRUE(read_indices(XqReadXwd, xwd_bytes(good)).ok);

    struct Case {
        const char *what;
        // Applied to a fresh copy of the good dump, so changes do not add up from case to case.
        std::function<void(XwdSpec &)> change;
    };
    // Header words are written as given while the rest of the dump stays small. A claim of 5000
    // colours, for instance, stands before a single entry; at 12 bytes an entry it would need
    // 60,000 bytes.
    const Case cases[] = {
        {"version 6", [](XwdSpec &s) { s.version = 6; }},
        {"a header shorter than 100 bytes", [](XwdSpec &s) { s.header_size = 99; }},
        {"a window name of a megabyte", [](XwdSpec &s) { s.header_size = 100 + (1u << 20); }},
        {"rows shorter than their pixels", [](XwdSpec &s) { s.bytes_per_line = 3; }},
        {"rows far longer than their pixels", [](XwdSpec &s) { s.bytes_per_line = 1u << 30; }},
        {"no width", [](XwdSpec &s) { s.width = 0; }},
        {"wider than the limit", [](XwdSpec &s) { s.width = XQH_IMAGE_MAX_SIDE + 1; }},
        {"more pixels than the limit", [](XwdSpec &s) { s.width = s.height = 5000; }},
        {"a huge colour count", [](XwdSpec &s) { s.colour_count = 0x7FFFFFFF; }},
        {"more colour entries than the file holds", [](XwdSpec &s) { s.colour_count = 5000; }},
        {"an XY image of eight planes", [](XwdSpec &s) { s.format = 1; }},
        {"four bits per pixel", [](XwdSpec &s) { s.bits_per_pixel = 4; }},
        {"16 bits per pixel of a colour-mapped screen", [](XwdSpec &s) { s.bits_per_pixel = 16; }},
        {"a bitmap unit of 24 bits", [](XwdSpec &s) { s.depth = 1, s.bits_per_pixel = 1, s.bitmap_unit = 24; }},
        {"cut in the last row", [](XwdSpec &s) { s.data.resize(7); }},
    };
    for (const Case &c : cases) {
        XwdSpec spec = good;
        c.change(spec);
        EXPECT_FALSE(read_indices(XqReadXwd, xwd_bytes(spec)).ok) << c.what;
    }
    // The fixed part of the header is 100 bytes, so 99 leave its last word incomplete.
    EXPECT_FALSE(read_indices(XqReadXwd, xwd_bytes(good).substr(0, 99)).ok) << "cut in the header";
}

// --- XPM and XBM -------------------------------------------------------------------

TEST(XpmReader, TextIsReadOnlyAfterItsSizesWereChecked)
{
    const std::string good = xpm_text({". c #ffffff", "# c #000000"}, {"#..", ".#.", "..#"});
    XpmImage image{};
    ASSERT_EQ(XqhXpmRead(good.c_str(), &image), 1);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.ncolors, 2u);
    XpmFreeXpmImage(&image);

    std::string quoted = good; // a quote in a comment before the values does not mislead
    // The inserted comment holds what looks like a values string. Taking the first quote after the
    // brace would give 9999 x 9999 pixels instead of 3 x 3.
    quoted.insert(quoted.find('{') + 1, "/* \"9999 9999 2 1\" */");
    ASSERT_EQ(XqhXpmRead(quoted.c_str(), &image), 1);
    EXPECT_EQ(image.width, 3u);
    // Each successful read fills the structure with allocated data, which is released here before
    // the structure is used again.
    XpmFreeXpmImage(&image);

    struct Case {
        const char *what;
        std::string text;
    };
    // The values string gives width, height, number of colours and characters per pixel, and the
    // text must be long enough for them: 4000 x 4000 at one character needs 16 million characters.
    // 4294967297 is 2 to the power of 32 plus 1, which would wrap round to a harmless-looking 1 in
    // 32 bits.
    const Case cases[] = {
        {"no XPM comment first", "static char *x[] = {\"1 1 1 1\", \". c #000\", \".\"};"},
        {"sizes the text cannot hold", "/* XPM */\nstatic char *x[] = {\"4000 4000 1 1\", \". c #000\", \".\"};"},
        {"sides beyond the limit", "/* XPM */\nstatic char *x[] = {\"20000 1 1 1\", \". c #000\", \".\"};"},
        {"a number of ten digits", "/* XPM */\nstatic char *x[] = {\"1 4294967297 1 1\"};"},
        {"no values", "/* XPM */\nstatic char *x[] = {};"},
        {"a comment never closed", "/* XPM */\nstatic /* char *x[] = {\"1 1 1 1\", \". c #000\", \".\"};"},
        {"nine characters per pixel", "/* XPM */\n{\"1 1 1 9\", \"......... c #000\", \".........\"};"},
        {"fewer rows than it claims", "/* XPM */\n{\"2 3 1 1\", \". c #000\", \"..\"};"},
        {"a row shorter than the width", "/* XPM */\n{\"2 2 1 1\", \". c #000\", \"..\", \".\"};"},
        {"a colour line shorter than a pixel", "/* XPM */\n{\"1 1 1 2\", \".\", \"..\"};"},
        {"the text ends inside the values", "/* XPM */\nstatic char *x[] = {\n\"9 3 6 1"},
        {"the text ends inside a row", "/* XPM */\n{\"2 1 1 1\", \". c #000\", \".."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XqhXpmRead(c.text.c_str(), &image), 0) << c.what;
}

TEST(XbmReader, IsRegisteredButReadsNothing)
{
    FILE *file = std::tmpfile();
    std::fputs("#define x_width 8\n#define x_height 1\nstatic char x_bits[] = {0xff};\n", file);
    // Writing left the position at the end of the file; the reader has to start from the
    // beginning.
    std::rewind(file);
    // The text is a well-formed 8 x 1 bitmap, so the null result is not owed to damaged input. The
    // stream is still the caller's to close.
    EXPECT_EQ(XqhImageReadXbm(file, nullptr), nullptr);
    std::fclose(file);
}

// --- Dithering ---------------------------------------------------------------------

TEST(Dithering, GreyBecomesAMixOfBlackAndWhiteUpToTheEdges)
{
    const XColor colours[] = {XqhColor8(0, 0, 0), XqhColor8(255, 255, 255), XqhColor8(128, 128, 128)};
    struct Case {
        const char *what;
        int width, height;
        unsigned char index;
        int whites; // -1: about half
    };
    const Case cases[] = {
        {"black", 5, 3, 0, 0},
        {"white", 5, 3, 1, 15},
        {"an index beyond the colours is black", 4, 2, 9, 0},
        {"grey in one column", 1, 16, 2, -1},
        {"grey in one row", 16, 1, 2, -1},
        {"grey over an area", 33, 17, 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t size = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        // The output starts as 7, which is neither black (0) nor white (1), so a pixel that the
        // dithering leaves unwritten fails the check below.
        std::vector<unsigned char> indices(size, c.index), white(size, 7);
        XqhDither(c.width, c.height, indices.data(), colours, 3, white.data());
        int whites = 0;
        for (unsigned char w : white) {
            ASSERT_LE(w, 1);
            whites += w;
        }
        // Plain colours must match exactly. Grey may stray from half by an eighth of the pixels
        // plus one: 5 to 11 whites of 16, or 210 to 351 of the 561 in the 33 x 17 area.
        if (c.whites >= 0)
            EXPECT_EQ(whites, c.whites);
        else
            EXPECT_NEAR(whites, static_cast<double>(size) / 2, static_cast<double>(size) / 8 + 1);
    }
}

} // namespace
