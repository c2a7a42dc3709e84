// Images in the HTML widget on the test program's X server (24 bits deep): each reader's
// picture shown in its colours, the placeholder for what cannot be read (a FIFO
// included, without hanging), the cache, the frame of an image in a link, and the
// PostScript of an image.

#include "html_view.h"

#include "ghostscript.h"
#include "image_files.h"

#include "XqhImageP.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace gui = tavre::gui;

namespace {

// Writes small image files to the working directory, loads pages that name them and checks both
// the display list and the captured window. The pixmap items give size and position, and those
// positions then say where to look for colours in the capture, so a misplaced picture fails as
// well as a miscoloured one. Most tests share one 8 x 4 picture, red on the left and blue on the
// right, built in several formats by the helpers. The last test follows an image into the printed
// PostScript instead.
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// Keeps the order of the display list, which the tests use to match images with the img tags of
// the page. A view without a list gives an empty vector.
std::vector<XdDisplayItem *> pixmaps(const HtmlView &view)
{
    std::vector<XdDisplayItem *> found;
    for (XdDisplayItem *item = view.state().list ? view.state().list->first : nullptr; item; item = item->next)
        if (item->type == &XdTypePixmap)
            found.push_back(item);
    return found;
}

// A picture of 8 x 4 pixels, red on the left half and blue on the right.
Rgb halves(int x, int)
{
    return x < 4 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
}

std::string halvesPng()
{
    PngSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.palette = {{255, 0, 0}, {0, 0, 255}};
    // Pixels run row by row, so i % 8 is the column: i = 11 is column 3 of the second row and red,
    // i = 12 is column 4 and blue.
    for (int i = 0; i < 32; ++i)
        spec.pixels.push_back((i % 8) < 4 ? 0 : 1);
    return png_bytes(spec);
}

std::string halvesXwd()
{
    XwdSpec spec;
    spec.width = 8;
    spec.height = 4;
    // The pixel values 3 and 9 differ from the entries' positions 0 and 1, so a reader that took a
    // pixel for a position in the colour map would show wrong colours.
    spec.colours = {{3, {255, 0, 0}}, {9, {0, 0, 255}}};
    for (int i = 0; i < 32; ++i)
        spec.data += static_cast<char>((i % 8) < 4 ? 3 : 9);
    return xwd_bytes(spec);
}

std::string halvesXpm()
{
    return xpm_text({"r c #ff0000", "b c blue"}, {"rrrrbbbb", "rrrrbbbb", "rrrrbbbb", "rrrrbbbb"});
}

TEST(Images, EachReadersPictureIsShownInItsColours)
{
    // Set before any view loads the JPEG, so that its palette has exactly the two colours counted
    // below. The variable stays set for later tests in the same process.
    setenv("QHELP_JPEG_COLORS", "#ff0000:#0000ff", 1);
    struct Case {
        const char *file;
        std::string bytes;
    };
    const Case cases[] = {
        {"pic.png", halvesPng()},
        {"pic.jpg", jpeg_bytes(8, 4, halves)},
        {"pic.xwd", halvesXwd()},
        {"pic.xpm", halvesXpm()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(c.file, c.bytes);
        HtmlView view;
        view.load(std::string("<p><img src=\"") + c.file + "\">");
        std::vector<XdDisplayItem *> images = pixmaps(view);
        ASSERT_EQ(images.size(), 1u);
        XdDisplayItem *item = images[0];
        EXPECT_EQ(item->u.image->width, 8);
        EXPECT_EQ(item->u.image->height, 4);
        EXPECT_EQ(item->u.image->depth, DefaultDepth(view.app.dpy, DefaultScreen(view.app.dpy)));
        gui::Image image = view.image();
        // Three columns of four rows make 12 pixels on each side. Columns 3 and 4, next to the
        // colour edge, are left out because JPEG compression can blur them.
        EXPECT_EQ(image.count(kRed, item->x1, item->y1, 3, 4), 12);
        EXPECT_EQ(image.count(kBlue, item->x1 + 5, item->y1, 3, 4), 12);
    }
}

TEST(Images, WhatCannotBeReadShowsThePlaceholderAtOnce)
{
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // reader that simply opened it would hang the test. mkfifo fails on an existing name, so the
    // directory must not hold fifo.png yet.
    ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
    std::filesystem::create_directory("dir.png");
    std::string png = halvesPng();
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the checksum and the last
    // four data bytes of the chunk before it.
    write_bytes("cut.png", png.substr(0, png.size() - 20));
    write_bytes("bits.xbm", "#define b_width 8\n#define b_height 1\nstatic char b_bits[] = {0xff};\n");
    write_bytes("empty.png", "");
    for (const char *source : {"missing.png", "fifo.png", "dir.png", "cut.png", "bits.xbm", "empty.png"}) {
        SCOPED_TRACE(source);
        HtmlView view;
        view.load(std::string("<p><img src=\"") + source + "\">");
        std::vector<XdDisplayItem *> images = pixmaps(view);
        ASSERT_EQ(images.size(), 1u);
        XdDisplayItem *item = images[0];
        EXPECT_EQ(item->u.image->width, 32);
        EXPECT_EQ(item->u.image->height, 32);
        // The frame, the square, the circle and the bar in the foreground colour.
        gui::Image image = view.image();
        int black = image.count(kViewBlack, item->x1, item->y1, 32, 32);
        // The one-pixel frame of a 32 x 32 square has 4 * 31 = 124 pixels, each corner counted
        // once; more than 100 others must come from the shapes inside.
        EXPECT_GT(black, 4 * 31 + 100);
        EXPECT_EQ(image.count(kViewBlack, item->x1, item->y1, 32, 1), 32) << "the top of the frame";
        EXPECT_EQ(XqhImageGetCached(source), nullptr) << "failures are not cached";
    }
}

TEST(Images, ASourceIsReadOnceAndFailuresAreTriedAgain)
{
    write_bytes("pic.png", halvesPng());
    HtmlView view;
    view.load("<p><img src=\"pic.png\"> <img src=\"pic.png\"> <img src=\"later.png\">");
    std::vector<XdDisplayItem *> images = pixmaps(view);
    ASSERT_EQ(images.size(), 3u);
    // Equal pointers show that both items share one image, not merely two equal ones.
    EXPECT_EQ(images[0]->u.image, images[1]->u.image);
    EXPECT_EQ(images[2]->u.image->width, 32);

    // The file is gone, the picture stays; the file that was missing is read now.
    std::remove("pic.png");
    write_bytes("later.png", halvesPng());
    view.load("<p><img src=\"pic.png\"><img src=\"later.png\">");
    // The items have to be collected again, since the earlier vector points into the list of the
    // previous page.
    images = pixmaps(view);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->u.image->width, 8);
    EXPECT_EQ(images[1]->u.image->width, 8);
}

TEST(Images, AnImageInALinkHasAFrameUnlessItsBorderIsZero)
{
    write_bytes("pic.png", halvesPng());
    struct Case {
        const char *html;
        bool framed;
    };
    for (Case c : {Case{"<p>x<a href=\"a.html\"><img src=\"pic.png\"></a>", true},
                   Case{"<p>x<a href=\"a.html\"><img src=\"pic.png\" border=\"0\"></a>", false},
                   Case{"<p>x<img src=\"pic.png\">", false}}) {
        SCOPED_TRACE(c.html);
        HtmlView view;
        view.load(c.html);
        XdDisplayItem *x = view.item_of("x");
        std::vector<XdDisplayItem *> images = pixmaps(view);
        ASSERT_TRUE(x);
        ASSERT_EQ(images.size(), 1u);
        XdDisplayItem *picture = images[0];
        int frames = 0;
        // The frame is not part of the pixmap item but stands in the list as four line items, one
        // for each side.
        for (XdDisplayItem *item = view.state().list->first; item; item = item->next)
            frames += item->type == &XdTypeLine && item->color == 3;
        int left = x->x2; // the image follows the text at once
        EXPECT_EQ(frames, c.framed ? 4 : 0);
        // The frame takes two pixels on the left, so the picture moves right by that much.
        EXPECT_EQ(picture->x1, left + (c.framed ? 2 : 0));
        gui::Image image = view.image();
        // The column starts two pixels above the picture and covers those, its 4 rows and two more
        // below: 2 + 4 + 2 = 8.
        int blueFrame = image.count(kViewBlue, left, picture->y1 - 2, 1, 8);
        EXPECT_EQ(blueFrame, c.framed ? 8 : 0) << "the left side of the frame in the link colour";
    }
}

TEST(Images, AnImgWithoutASourcePlacesNothing)
{
    HtmlView view;
    view.load("<p>a<img>b<img src=\"\">c<embed alt=x>");
    EXPECT_TRUE(pixmaps(view).empty());
}

TEST(Images, TheXpmBackgroundColourAndTransparencyTakeTheWidgetsBackground)
{
    // The first colour has both the symbolic name "background" and a value of its own; the white
    // expected for it shows that the symbol wins. The row "bnk" puts the symbol, the transparent
    // pixel and black side by side.
    write_bytes("sym.xpm", xpm_text({"b s background c #123456", "n c None", "k c #000000"}, {"bnk"}));
    HtmlView view;
    view.load("<p><img src=\"sym.xpm\">");
    std::vector<XdDisplayItem *> images = pixmaps(view);
    ASSERT_EQ(images.size(), 1u);
    gui::Image image = view.image();
    EXPECT_EQ(image.at(images[0]->x1, images[0]->y1), kViewWhite);
    EXPECT_EQ(image.at(images[0]->x1 + 1, images[0]->y1), kViewWhite);
    EXPECT_EQ(image.at(images[0]->x1 + 2, images[0]->y1), kViewBlack);
}

TEST(Images, TheDefaultJpegColoursAreNamedColoursOfTheDisplay)
{
    // An earlier test in the same process may have set the variable, which would hide the default
    // list.
    unsetenv("QHELP_JPEG_COLORS");
    write_bytes("red.jpg", jpeg_bytes(8, 4, [](int, int) { return Rgb{255, 0, 0}; }));
    HtmlView view;
    view.load("<p><img src=\"red.jpg\">");
    std::vector<XdDisplayItem *> images = pixmaps(view);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(view.image().count(kRed, images[0]->x1, images[0]->y1, 8, 4), 32) << "\"Red\" of the default list";
}

TEST(Images, PostScriptPrintsGreySamplesWithTheBackgroundWhite)
{
    PngSpec spec;
    spec.width = 3;
    spec.palette = {{0, 0, 0}, {255, 255, 255}, {1, 2, 3}};
    // The row is black, background, white. The background entry (1, 2, 3) is almost black, so it
    // would print close to 00 if it were treated as an ordinary colour.
    spec.pixels = {0, 2, 1};
    spec.bkgd_index = 2;
    write_bytes("grey.png", png_bytes(spec));
    HtmlView view;
    view.load("<p><img src=\"grey.png\">");
    FILE *file = std::tmpfile();
    ASSERT_EQ(XqHTMLPrintPsFile(view.html, file), 0);
    std::string ps;
    // Printing leaves the position at the end of the file, where the first read would give EOF.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        ps += static_cast<char>(c);
    std::fclose(file);
    size_t at = ps.find(" gh_bitmap_image\n");
    ASSERT_NE(at, std::string::npos);
    // The operator with its leading space and newline is 17 characters long; the samples follow as
    // two hex digits each, so three pixels and the newline make 7.
    EXPECT_EQ(ps.substr(at + 17, 7), "00ffff\n") << "black, the background, white";
    GhostscriptResult gs = run_ghostscript(ps);
    EXPECT_EQ(gs.status, 0) << gs.errors;
}

} // namespace
