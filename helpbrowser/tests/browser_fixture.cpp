// The help browser's shared test fixtures; see browser_fixture.h.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would trip on.
#include <gtest/gtest.h>

#include "browser_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Gives the tests a drawing context with fixed font metrics, lays HTML out in it, and turns the
// results into strings that can be compared with golden files. TestContext loads the font tables,
// LaidOut holds the parts and display list of one document, and the dump and print functions
// render them as text. Changing a metric here can change the layouts, and with them the golden
// files.
const TestFontMetrics kTestFonts[11] = {
    {7, 11, 3},  {8, 11, 3},  {7, 11, 4},  {8, 10, 3}, {14, 20, 5}, {12, 17, 4},
    {11, 15, 4}, {10, 14, 4}, {8, 11, 3},  {7, 10, 3}, {7, 11, 4},
};

namespace {

// Runs parallel to kTestFonts, with the same index for the same font: font 4 is 14 wide with
// ascent 20 and descent 5 in the layout, and Times-Bold@24 in PostScript.
const char *const kPsFonts[11] = {
    "Times-Roman@14", "Times-Bold@14", "Times-Italic@14", "Courier@14", "Times-Bold@24", "Times-Bold@20",
    "Times-Bold@18",  "Times-Bold@17", "Times-Bold@14",   "Times-Bold@12", "Times-Roman@14",
};

// A file that cannot be opened reads as an empty string, which is why expect_golden tests the file
// before comparing.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

template <typename Write> std::string capture(Write write)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    write(file);
    // The buffer and size of a memory stream are valid only after a flush or close, so the stream
    // is closed before they are read. The buffer then belongs to this function, which frees it.
    std::fclose(file);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

} // namespace

TestContext::TestContext() : context_(XdCreateContext(nullptr))
{
    for (int i = 0; i < 11; ++i) {
        XdDefineCellFont(context_, i, kTestFonts[i].width, kTestFonts[i].ascent, kTestFonts[i].descent);
        XdDefinePsFont(context_, i, kPsFonts[i]);
    }
    XdDefineColorPixel(context_, 2, 0xFF0000);
    XdDefineColorPixel(context_, 3, 0x228B22);
    XdSetContextCharSize(context_);
    XdSetTextMargin(context_, 10);
}

TestContext::~TestContext()
{
    XdFreeContext(context_);
}

ListPtr make_list(XdDrawContext *context)
{
    ListPtr list(XdCreateList());
    XdSetContext(list.get(), context);
    return list;
}

LaidOut::LaidOut(const std::string &html, int width, const XqhLayoutValues *values)
{
    parts = XqhStringToPartsP(html.c_str());
    // Defaults are filled in even when the caller passes its own values, which then take their
    // place entirely; the two are not merged.
    XqhLayoutValues defaults;
    XqhDefaultLayoutValues(&defaults);
    char *text = nullptr;
    list = XqhLayoutParts(values ? values : &defaults, nullptr, parts, context.get(), width, &text);
    title = text ? text : "";
    XqFree(text);
}

// The body of a destructor runs before the members are destroyed, so the list is released while
// the context it was laid out with still exists.
LaidOut::~LaidOut()
{
    XdFreeList(list);
    XqhFreeParts(parts);
}

// Writes one line per item: type name, x1, y1, x2, y2 and the colour after 'c'. A text item goes
// on with its font and string, so one ending in c2 f1 underlined "word" has colour 2 and font 1.
std::string dump_list(XdDisplayList *list)
{
    std::string out;
    char line[160];
    for (XdDisplayItem *item = list->first; item; item = item->next) {
        std::snprintf(line, sizeof line, "%s %d %d %d %d c%d", item->type->name, item->x1, item->y1, item->x2,
                      item->y2, item->color);
        out += line;
        if (item->type == &XdTypeText) {
            out += " f" + std::to_string(item->font);
            if (item->flags & XD_FLAG_UNDERLINED)
                out += " underlined";
            // The string is taken by its stored length, so the dump does not depend on a
            // terminating NUL.
            out += " \"" + std::string(item->u.text.string, static_cast<size_t>(item->u.text.length)) + "\"";
        } else if (item->type == &XdTypeLine && (item->flags & XD_FLAG_UNDERLINE)) {
            out += " underline";
        }
        out += '\n';
    }
    return out;
}

// A part without text prints as [], the same as one whose text is empty.
std::string dump_parts(XqhPartList *parts)
{
    std::string out;
    for (XqhPart *part = parts->first; part; part = part->next)
        out += std::string(part->type->name) + " [" + (part->text ? part->text : "") + "]\n";
    return out;
}

std::string text_output(XdDrawContext *context, XdDisplayList *list)
{
    // EXPECT_EQ does not leave the lambda on failure, so the stream is still closed and the output
    // so far returned.
    return capture([&](FILE *file) { EXPECT_EQ(XdPrintText(file, context, list), 0); });
}

std::string ps_body(XdDrawContext *context, XdDisplayList *list)
{
    return capture([&](FILE *file) { EXPECT_EQ(XdPrintPsBody(file, context, list), 0); });
}

// PostScript is executed from top to bottom, so the definitions have to be written before the body
// that uses them. The fixed lines go through fputs, which writes "%%" as it stands, where a printf
// format would halve it.
std::string ps_document(XdDrawContext *context, XdDisplayList *list)
{
    return capture([&](FILE *file) {
        XdPrintPsStdHead(file, context, "%Postscript dump of a test document\n");
        XdPrintPsStdDefs(file, context);
        XdPrintPsColorDefs(file, context);
        XdPrintPsFontDefs(file, context);
        std::fputs("%BEGINPAGE is used to adjust the printing on each page\n/BEGINPAGE { BEGINPAGE_PL } def\n"
                   "%ENDPAGE displays the page\n/ENDPAGE { showpage } def\n%\n",
                   file);
        std::fputs("%%End prelude\n%%\n%%Body of document follows\n%%\n", file);
        EXPECT_EQ(XdPrintPsBody(file, context, list), 0);
        std::fputs("\n%End of test document\n", file);
    });
}

std::string read_golden(const std::string &name)
{
    return slurp(std::string(HELPBROWSER_GOLDEN_DIR) + "/" + name);
}

void expect_golden(const std::string &name, const std::string &actual)
{
    std::string path = std::string(HELPBROWSER_GOLDEN_DIR) + "/" + name;
    // Only the exact value 1 rewrites the file, and nothing is compared in that run.
    if (const char *update = std::getenv("TAVRE_UPDATE_GOLDEN"); update && std::strcmp(update, "1") == 0) {
        std::ofstream out(path, std::ios::binary);
        out << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no golden file " << name << " (TAVRE_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(actual, slurp(path)) << "differs from golden file " << name;
}
