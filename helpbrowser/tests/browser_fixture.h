// browser_fixture.h - what the help browser's tests share: fonts with built-in metrics
// (no X server needed), a document laid out with them, dumps of a display list, the
// plain-text and PostScript outputs as strings, Ghostscript, and golden files.
#ifndef TAVRE_HELPBROWSER_TEST_FIXTURE_H
#define TAVRE_HELPBROWSER_TEST_FIXTURE_H

#include "ghostscript.h"

#include "Xdl.h"
#include "Xqh.h"

#include <memory>
#include <string>
#include <vector>

// Character cells of one test font: every character has the same width.
struct TestFontMetrics {
    int width, ascent, descent;
};

// The eleven fonts of the browser (normal, bold, italic, fixed, headers 1-6, address)
// with fixed metrics, and their PostScript names.
extern const TestFontMetrics kTestFonts[11];

// A draw context without a display, with the eleven test fonts, their PostScript fonts
// and the colours 0 white, 1 black, 2 red, 3 green.
class TestContext {
public:
    TestContext();
    ~TestContext();
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;
    XdDrawContext *get() const { return context_; }

private:
    XdDrawContext *context_;
};

// A display list of a context, freed at the end of the scope.
struct ListDeleter {
    void operator()(XdDisplayList *list) const { XdFreeList(list); }
};
using ListPtr = std::unique_ptr<XdDisplayList, ListDeleter>;
ListPtr make_list(XdDrawContext *context);

// An HTML string parsed and laid out with the test fonts.
struct LaidOut {
    LaidOut(const std::string &html, int width, const XqhLayoutValues *values = nullptr);
    ~LaidOut();
    LaidOut(const LaidOut &) = delete;
    LaidOut &operator=(const LaidOut &) = delete;

    TestContext context;
    XqhPartList *parts = nullptr;
    XdDisplayList *list = nullptr;
    std::string title;
};

// One line per item in insertion order: kind, box, colour, font, flags, text.
std::string dump_list(XdDisplayList *list);
// The parts of a list, one per line: type name and text.
std::string dump_parts(XqhPartList *parts);

std::string text_output(XdDrawContext *context, XdDisplayList *list);
std::string ps_body(XdDrawContext *context, XdDisplayList *list);
// A whole document in the order the widget writes it, with its default texts.
std::string ps_document(XdDrawContext *context, XdDisplayList *list);

// Compares with the golden file of that name (TAVRE_UPDATE_GOLDEN=1 rewrites it).
void expect_golden(const std::string &name, const std::string &actual);
std::string read_golden(const std::string &name);

#endif
