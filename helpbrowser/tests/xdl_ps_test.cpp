// The PostScript output of a display list: the exact body for lines of text, page
// breaks, images, escapes and the definitions; whole documents checked by Ghostscript.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would trip on.
#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "XdlP.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A 32-bit TrueColor image made without a server; pixels row by row as 0xRRGGBB.
XImage *make_image(int width, int height, const std::vector<unsigned long> &pixels)
{
    // The struct and its pixels are separate calloc blocks, since XDestroyImage, the usual way to
    // release an XImage, frees both. Zeroing also gives the fields not set here, such as xoffset,
    // a defined value.
    auto *image = static_cast<XImage *>(std::calloc(1, sizeof(XImage)));
    image->width = width;
    image->height = height;
    image->format = ZPixmap;
    image->data = static_cast<char *>(std::calloc(static_cast<size_t>(width * height), 4));
    image->byte_order = LSBFirst;
    image->bitmap_unit = 32;
    image->bitmap_bit_order = LSBFirst;
    image->bitmap_pad = 32;
    image->depth = 24;
    image->bits_per_pixel = 32;
    // A pixel of 32 bits meets the 32-bit row padding by itself, so a row needs no extra bytes: 2
    // pixels take 8.
    image->bytes_per_line = width * 4;
    image->red_mask = 0xFF0000;
    image->green_mask = 0x00FF00;
    image->blue_mask = 0x0000FF;
    // Has to follow the field settings: it picks the pixel access functions by depth, byte order
    // and bits per pixel, and XPutPixel below calls through them.
    XInitImage(image);
    // The vector must hold at least width * height entries, as the index is not checked. In a 2 by
    // 2 image, x = 0 and y = 1 read entry 2.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            XPutPixel(image, x, y, pixels[static_cast<size_t>(y * width + x)]);
    return image;
}

// Collects the three definition sections in memory. The fonts come last, and the font name test
// relies on that when it takes everything after their heading as font lines.
std::string defs(XdDrawContext *context)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    XdPrintPsStdDefs(file, context);
    XdPrintPsColorDefs(file, context);
    XdPrintPsFontDefs(file, context);
    // The buffer and size of a memory stream are only valid after a flush or close, so the string
    // is built after this and the buffer, which belongs to the caller, is freed last.
    std::fclose(file);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

// The first text of a line is placed with T at a point; those after it use TR, which goes on from
// where the last one ended. The 14 pixels between "one" (ends at 31) and "two" (starts at 45) are
// two characters wide but print as a single blank. A new baseline needs a point again: 770 - 37 =
// 733.
TEST(PostScript, TextsOnOneLineContinueAtTheCurrentPoint)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    XdAddText(list.get(), 10, 21, "one");   // 10..31
    XdAddText(list.get(), 45, 21, "two");   // after a gap
    XdAddText(list.get(), 66, 21, "three"); // directly after
    XdDisplayItem *under = XdAddText(list.get(), 101, 21, "link");
    // The flag alone turns TR into TRUL; no line item is added to the list here.
    under->flags |= XD_FLAG_UNDERLINED;
    XdAddText(list.get(), 10, 37, "next");
    // Page bottom 760 + 10; baseline 770 - (10 + 11).
    EXPECT_EQ(ps_body(context.get(), list.get()), "%%Page: 1 0\nBEGINPAGE\n1 C\n0 F\n"
                                                  "(one) 10 749 T\n"
                                                  "( ) TR\n(two) TR\n"
                                                  "(three) TR\n"
                                                  "(link) TRUL\n"
                                                  "(next) 10 733 T\n"
                                                  "ENDPAGE\n%%EndPage: 1 0\n");
}

// With a page height of 100 and the first top at 10, page 1 ends at 110. A bottom of 109 still
// fits and one of 110 does not. Page 2 starts at the top of the italic text, 95, so it ends at 195
// and the baseline prints at 195 - 106 = 89. The roman text ends at 45, just where the italic one
// starts, so on one page they would have been joined by TR.
TEST(PostScript, ALineStraddlingThePageBottomStartsTheNewPageAtAPoint)
{
    // The roman text ends above the bottom of the page, the italic one (larger descent)
    // on it: the italic text begins page 2, where there is no current point.
    TestContext context;
    XdSetPsPageSize(context.get(), 560, 100, 15, 1.0);
    ListPtr list = make_list(context.get());
    XdAddText(list.get(), 10, 21, "top");
    XdAddText(list.get(), 10, 106, "roman"); // top 95, bottom 109
    XdSetFont(list.get(), 2);
    XdAddText(list.get(), 45, 106, "italic"); // top 95, bottom 110
    EXPECT_EQ(ps_body(context.get(), list.get()), "%%Page: 1 0\nBEGINPAGE\n1 C\n0 F\n"
                                                  "(top) 10 89 T\n"
                                                  "(roman) 10 4 T\n"
                                                  "ENDPAGE\n%%EndPage: 1 0\n"
                                                  "%%Page: 2 0\nBEGINPAGE\n1 C\n2 F\n"
                                                  "(italic) 45 89 T\n"
                                                  "ENDPAGE\n%%EndPage: 2 0\n");
}

// The image is placed by its top edge, 770 - 10 = 760, and its rows are written as hex grey
// values: white ff, black 00, and red 4c, which is 76 or about 30 % of 255. "right" shares the
// baseline of "left" but gets its own T, because the image came between them.
TEST(PostScript, AnImageBetweenTwoTextsMakesTheSecondStartAtItsPoint)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    XdAddText(list.get(), 10, 21, "left");
    XImage *image = make_image(2, 2, {0xFFFFFF, 0x000000, 0xFF0000, 0xFFFFFF});
    XdDisplayItem *pixmap = XdAddPixmap(list.get(), 38, 10, 2, 2, image, 1);
    pixmap->color = 0xFFFFFF; // the background pixel prints white
    XdAddText(list.get(), 40, 21, "right");
    EXPECT_EQ(ps_body(context.get(), list.get()), "%%Page: 1 0\nBEGINPAGE\n1 C\n0 F\n"
                                                  "(left) 10 749 T\n"
                                                  "gsave\t%start of image\n2 2 38 760 gh_bitmap_image\n"
                                                  "ff00\n4cff\n"
                                                  "0000 pop\ngrestore\t%end of image\n"
                                                  "(right) 40 749 T\n"
                                                  "ENDPAGE\n%%EndPage: 1 0\n");
}

// With no text in the list, no font is selected on the page. The first line prints from 50 to 10,
// in the direction it was drawn.
TEST(PostScript, LinesEllipsesAndColours)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    XdSetColor(list.get(), 3);
    XdAddLine(list.get(), 50, 20, 10, 20);
    // A line flagged as an underline leaves no trace in the expected body: the underlining is left
    // to the text operator TRUL.
    XdAddLine(list.get(), 10, 22, 50, 22)->flags |= XD_FLAG_UNDERLINE;
    XdSetColor(list.get(), 1);
    // Ellipses print as centre and size. This one is 6 by 6 around (13, 33), giving 780 - 33 = 747
    // and CIR with one diameter; the next is 10 by 4 and needs ELL with both.
    XdAddFilledEllipse(list.get(), 10, 30, 16, 36);
    XdAddFilledEllipse(list.get(), 10, 40, 20, 44);
    // The line that follows therefore prints without a C before it and keeps colour 1 from the
    // ellipses.
    XdSetColor(list.get(), 999); // no such colour: none is set
    XdAddLine(list.get(), 0, 50, 5, 50);
    // Reading order; the page bottom is 760 below the first item's top (20).
    EXPECT_EQ(ps_body(context.get(), list.get()), "%%Page: 1 0\nBEGINPAGE\n3 C\n"
                                                  "50 760 10 760 L\n"
                                                  "1 C\n"
                                                  "13 747 6 CIR\n"
                                                  "15 738 10 4 ELL\n"
                                                  "0 730 5 730 L\n"
                                                  "ENDPAGE\n%%EndPage: 1 0\n");
}

TEST(PostScript, WithFontColoursTextInTheForegroundTakesItsFontsColour)
{
    // The variable is read once per process; each test case runs in a process of its own.
    setenv("QHELP_USE_FONT_COLORS", "1", 1);
    if (!XdUseFontColors())
        GTEST_SKIP() << "QHELP_USE_FONT_COLORS was read before this test set it";
    TestContext context;
    // Font colours sit after the first four, at 4 plus the font index, so font 1 prints as "5 C".
    // The link keeps its own colour 3, since only text in the foreground colour 1 is switched, and
    // needs no new F because the font is still 1.
    XdDefineColorPixel(context.get(), 4 + 1, 0x0000FF); // the colour of font 1 (bold)
    ListPtr list = make_list(context.get());
    XdAddText(list.get(), 10, 21, "plain");
    XdSetFont(list.get(), 1);
    XdAddText(list.get(), 10, 37, "bold");
    XdSetColor(list.get(), 3);
    XdAddText(list.get(), 10, 53, "link");
    EXPECT_EQ(ps_body(context.get(), list.get()), "%%Page: 1 0\nBEGINPAGE\n1 C\n0 F\n"
                                                  "(plain) 10 749 T\n"
                                                  "5 C\n1 F\n"
                                                  "(bold) 10 733 T\n"
                                                  "3 C\n"
                                                  "(link) 10 717 T\n"
                                                  "ENDPAGE\n%%EndPage: 1 0\n");
}

TEST(PostScript, StringsEscapeDelimitersControlsAndLatin1)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    // A hex escape in C++ takes in every hex digit that follows, so the blank after \xe9 is needed
    // to end it. That byte is negative where char is signed, yet must come out as octal 351.
    // Escapes have three digits each, so a digit after one cannot be read as part of it.
    XdAddText(list.get(), 10, 21, "caf\xe9 (x) \\ \t\x7f");
    std::string body = ps_body(context.get(), list.get());
    EXPECT_NE(body.find("(caf\\351 \\050x\\051 \\134 \\011\\177) 10 749 T\n"), std::string::npos) << body;
}

TEST(PostScript, DefinitionsNameThePageFontsAndColours)
{
    TestContext context;
    XdSetPsPageSize(context.get(), 560, 760, 15, 0.0); // a scale of 0 counts as 1
    XdSetPsLandscapeMode(context.get(), 1);
    XdSetPsUseColors(context.get(), 1);
    std::string text = defs(context.get());
    // Each fragment is searched for on its own, which leaves the text between them free to change.
    // The 0.999985 is a full 16-bit channel, 65535, divided by 65536.
    for (const char *line :
         {"/PageOffset 15 def\n/PageHeight 760 def\n/PageWidth 560 def\n/PageScale 1 def\n"
          "/LandscapeMode true def\n/UseColors true def\n/ReverseImages false def\n/UnderLineOffset 2 def\n",
          "%%\n%%Define colors\n0.999985 0.999985 0.999985 0 DC\n0 0 0 1 DC\n0.999985 0 0 2 DC\n",
          "%%\n%%Define fonts\n/Times-Roman 14 0 DF\n/Times-Bold 14 1 DF\n", "/Courier 14 3 DF\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(PostScript, OnlyPlainFontNamesAndNumericSizesAreWritten)
{
    // A refused name gives 0 and writes nothing. A size that is absent or not wholly a number, as
    // in "12 def", does not refuse the font but is written as 0.
    struct Case {
        const char *given;
        int result;
        const char *written;
    } cases[] = {
        {"Helvetica-Bold@12", 1, "/Helvetica-Bold 12 20 DF\n"},
        {"Helvetica@12.5", 1, "/Helvetica 12.5 20 DF\n"},
        {"Helvetica", 1, "/Helvetica 0 20 DF\n"},
        {"Helvetica@12 def", 1, "/Helvetica 0 20 DF\n"},
        {"Evil) show (x@12", 0, nullptr},
        {"a/b@12", 0, nullptr},
        {"@12", 0, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh context for each case keeps the font section down to the one font under test, so
        // it can be compared whole.
        XdDrawContext *context = XdCreateContext(nullptr);
        EXPECT_EQ(XdDefinePsFont(context, 20, c.given), c.result) << c.given;
        std::string text = defs(context);
        // 15 is the length of the heading with its newline; change both together.
        std::string fonts = text.substr(text.find("%%Define fonts\n") + 15);
        EXPECT_EQ(fonts, c.written ? c.written : "") << c.given;
        XdFreeContext(context);
    }
    XdDrawContext *context = XdCreateContext(nullptr);
    // A negative index is refused even when the name and size are good.
    EXPECT_EQ(XdDefinePsFont(context, -1, "Courier@10"), 0);
    XdFreeContext(context);
}

TEST(PostScript, AutoScaleDownFitsTheWidestItemOnThePage)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    // The width that counts is that of the item, 1200 - 100 = 1100, not its right edge. At 0.7 it
    // would need 770 of the 550 available, so the scale becomes 550 / 1100 = 0.5.
    XdAddLine(list.get(), 100, 10, 1200, 10);
    XdSetPsPageSize(context.get(), 550, 760, 15, 0.7);
    XdSetPsAutoScaleDown(context.get(), list.get());
    EXPECT_DOUBLE_EQ(context.get()->psScale, 0.5);
    XdSetPsLandscapeMode(context.get(), 1);
    // The scale is set anew because the call above overwrote it. In landscape the page height is
    // the room across: 760 / 1100 = 0.6909.
    XdSetPsPageSize(context.get(), 550, 760, 15, 0.9);
    XdSetPsAutoScaleDown(context.get(), list.get());
    EXPECT_DOUBLE_EQ(context.get()->psScale, 0.69090909090909092);
    // A narrow list leaves the scale alone.
    ListPtr narrow = make_list(context.get());
    XdAddText(narrow.get(), 10, 21, "x");
    XdSetPsPageSize(context.get(), 550, 760, 15, 0.7);
    XdSetPsAutoScaleDown(context.get(), narrow.get());
    EXPECT_DOUBLE_EQ(context.get()->psScale, 0.7);
}

TEST(PostScript, GhostscriptPrintsEveryPageAndLatin1Text)
{
    TestContext context;
    // A height of 200 spreads the list, which runs down past 800, over several pages, so page
    // breaks fall among the lines.
    XdSetPsPageSize(context.get(), 560, 200, 15, 0.7);
    XdSetPsUseColors(context.get(), 1);
    ListPtr list = make_list(context.get());
    XdSetFont(list.get(), 4);
    XdAddText(list.get(), 10, 30, "Caf\xe9 cr\xe8me");
    XdSetFont(list.get(), 0);
    for (int i = 0; i < 40; ++i) {
        XdSetColor(list.get(), i % 2 ? 3 : 1);
        XdDisplayItem *line = XdAddText(list.get(), 10, 60 + 16 * i, ("Line " + std::to_string(i)).c_str());
        if (i % 2) {
            line->flags |= XD_FLAG_UNDERLINED;
            // The list carries the underline both as a flag on the text and as a line item two
            // pixels below the baseline.
            XdAddLine(list.get(), 10, 62 + 16 * i, 50, 62 + 16 * i)->flags |= XD_FLAG_UNDERLINE;
        }
        XdAddText(list.get(), 60, 60 + 16 * i, "more");
    }
    XdAddFilledEllipse(list.get(), 20, 800, 26, 806);
    XdAddLine(list.get(), 10, 820, 300, 820);
    XdDisplayItem *pixmap = XdAddPixmap(list.get(), 10, 830, 2, 2, make_image(2, 2, {0, 0xFFFFFF, 0x808080, 0}), 1);
    pixmap->color = 0xFFFFFF;
    XdSetFont(list.get(), 3);
    XdAddText(list.get(), 40, 840, "after the image");

    GhostscriptResult gs = run_ghostscript(ps_document(context.get(), list.get()));
    EXPECT_EQ(gs.status, 0) << gs.errors;
    // The exit status is not relied on alone; the messages must be free of errors too.
    EXPECT_EQ(gs.errors.find("Error"), std::string::npos) << gs.errors;
    // The document holds Latin-1 bytes, while the extracted text is compared as UTF-8, where \xe9
    // is c3 a9.
    EXPECT_NE(gs.text.find("Caf\xc3\xa9 cr\xc3\xa8me"), std::string::npos) << gs.text;
    // These stand at the start, at the end of the loop and behind the image. Finding the last one
    // shows that the interpreter went on with the page after reading the image data.
    for (const char *expected : {"Line 0", "Line 39", "after the image"})
        EXPECT_NE(gs.text.find(expected), std::string::npos) << expected << "\n" << gs.text;
}

} // namespace
