// Whole documents: golden display lists, plain text and PostScript of small documents
// (each also printed by Ghostscript), a generated document of one megabyte, and every
// HTML file of the machine's documentation.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would trip on.
#include <gtest/gtest.h>

#include "browser_fixture.h"
#include "html_document.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One small document. The name labels failures and, with ".golden" added, names the golden file,
// so two entries must not share a name. The width is the layout width handed to LaidOut.
struct Document {
    const char *name;
    int width;
    const char *html;
};

// Two tests walk this table: one compares each entry with its golden file, the other prints it
// through Ghostscript. A new entry therefore needs a golden file as well.
const Document kDocuments[] = {
    {"entities", 400,
     "<title>Entities &amp; names</title>"
     "<p>AT&T &lt;tag&gt; &LT;B&GT; caf&eacute; na&iuml;ve &Uuml;ber &szlig; &#65;&#66;&#67; &#321; "
     "a&#0;b &copy; x&nbsp;y &amp &"},
    {"lists", 400,
     "<h2>Lists</h2><ul><li>first bullet<li>second bullet with a few more words that wrap around"
     "<ul><li>nested</ul><li>third</ul>"
     "<ol><li>one<li>two<li>three</ol>"
     "<dl><dt>term<dd>its definition, long enough to be wrapped at the width of the page<dt>next</dl>"
     "<blockquote>quoted text</blockquote>after"},
    {"preformatted", 300,
     "<p>Before the block:<pre>\nint main()\n{\n\tif (a &lt; b &amp;&amp; c)\n\t\treturn 1;\n\n\n\treturn 0;\n}\n</pre>"
     "After the block, <tt>fixed</tt> and <code>code</code>."},
    {"links", 300,
     "<p>See <a href=\"next.html\">the next page</a> or <a href=\"#top\">the top</a>; "
     "<a name=\"here\">a named anchor</a> is no link. <u>Underlined</u> and <strike>struck</strike>."
     "<p><a href=\"x.html\"><ul><li>a linked item</ul></a>"},
    {"headings", 500,
     "<h1>Heading one</h1><p>text<h2>Heading two</h2><h3>Three</h3><h4>Four</h4><h5>Five</h5>"
     "<h6>Six</h6><address>The address</address><hr><p><b>bold</b> <i>italic</i> <em>em</em> "
     "<strong>strong</strong> <var>var</var> <samp>samp</samp> <kbd>kbd</kbd>"},
    {"unbalanced", 300,
     "</ul></ol></b></i></pre></blockquote><li>stray item<p><b>bold <i>both</b> still italic?</i> "
     "<ul><ol><li>deep<li>deeper</ul> <h2>open heading<p>text < not a tag <!-- comment never closed"},
};

// Puts the results of each stage under its own "==" heading, so that a difference in the golden
// file shows whether parsing, layout, text output or PostScript changed.
std::string golden_text(LaidOut &doc)
{
    std::string out = "== title\n" + doc.title + "\n== display list\n" + dump_list(doc.list);
    out += "== text\n" + text_output(doc.context.get(), doc.list);
    out += "== postscript\n" + ps_body(doc.context.get(), doc.list);
    return out;
}

TEST(Documents, SmallDocumentsMatchTheirGoldenOutput)
{
    for (const Document &d : kDocuments) {
        // The comparison happens inside expect_golden, which knows nothing of the table; the trace
        // adds the document's name to a failure reported from there.
        SCOPED_TRACE(d.name);
        LaidOut doc(d.html, d.width);
        expect_golden(std::string(d.name) + ".golden", golden_text(doc));
    }
}

TEST(Documents, GhostscriptPrintsEverySmallDocument)
{
    for (const Document &d : kDocuments) {
        SCOPED_TRACE(d.name);
        LaidOut doc(d.html, d.width);
        // The page size is set on this document's own context, so it has to be set again for each
        // document and before the PostScript is written.
        XdSetPsPageSize(doc.context.get(), 560, 760, 15, 0.7);
        GhostscriptResult gs = run_ghostscript(ps_document(doc.context.get(), doc.list));
        EXPECT_EQ(gs.status, 0) << gs.errors;
        // The interpreter's messages are searched besides the exit status, so an error that gs
        // reports while still ending with status 0 fails the test too.
        EXPECT_EQ(gs.errors.find("Error"), std::string::npos) << gs.errors;
    }
}

// FNV-1a, to pin the outputs of a document too large for a golden file of its own.
std::uint64_t fingerprint(const std::string &text)
{
    // The 64-bit offset basis, which is also the result for an empty text.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The bytes are taken unsigned: as a signed char, 0xE9 would be widened to 0xffffffffffffffe9
    // and change the upper bits of the hash too. The product wraps modulo 2^64, as the algorithm
    // wants.
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

TEST(Documents, AOneMegabyteDocument)
{
    const std::string html = tavre_html_document(1 << 20);
    ASSERT_GE(html.size(), 1u << 20);
    LaidOut doc(html, 600);
    std::string text = text_output(doc.context.get(), doc.list);
    std::string ps = ps_body(doc.context.get(), doc.list);

    // Every section heading arrives, in order; wrapped lines stay within the width.
    size_t at = 0;
    // Counts the headings found so far; the number looked for is one higher, so the count is right
    // when the loop breaks.
    int sections = 0;
    for (;; ++sections) {
        // The newline after the number keeps "Section 1" from matching in "Section 10". The search
        // starts at the previous heading, so a heading that came too early is not found.
        size_t found = text.find("Section " + std::to_string(sections + 1) + "\n", at);
        if (found == std::string::npos)
            break;
        at = found;
    }
    EXPECT_GT(sections, 200);
    // Shows that the loop ended because the headings ran out: after 300 found, "Section 301<" must
    // not stand in the source either.
    EXPECT_EQ(html.find("Section " + std::to_string(sections + 1) + "<"), std::string::npos);
    // Only items that could have been wrapped are held to the width: font 3 is the fixed font, and
    // a text without a space offers no place to break.
    for (XdDisplayItem *item = doc.list->first; item; item = item->next)
        if (item->type == &XdTypeText && item->font != 3 &&
            std::string(item->u.text.string).find(' ') != std::string::npos) {
            ASSERT_LT(item->x2, 600) << item->u.text.string;
            }

    int x1, y1, x2, y2;
    XdGetBounds(doc.list, &x1, &y1, &x2, &y2);
    char summary[512];
    // The counts and bounds give a readable hint of what changed; the fingerprints catch a change
    // of a single byte but cannot say where it is.
    std::snprintf(summary, sizeof summary,
                  "title %s\nparts %d\nitems %d\nbounds %d %d %d %d\nsections %d\n"
                  "display list %016llx\ntext %zu %016llx\npostscript %zu %016llx\n",
                  doc.title.c_str(), doc.parts->count, doc.list->itemCount, x1, y1, x2, y2, sections,
                  static_cast<unsigned long long>(fingerprint(dump_list(doc.list))), text.size(),
                  static_cast<unsigned long long>(fingerprint(text)), ps.size(),
                  static_cast<unsigned long long>(fingerprint(ps)));
    expect_golden("megabyte.golden", summary);
}

std::string slurp(const fs::path &path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
    // string, which is then laid out like another document.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(Documents, EveryHtmlFileOfTheMachinesDocumentationLaysOut)
{
    const fs::path root = "/usr/share/doc";
    std::vector<fs::path> files;
    // With an error code the directory walk reports trouble instead of throwing. If the root does
    // not exist the loop body never runs, and the test is skipped below.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        // Files of 16 MiB and more are left out. When the size cannot be read, file_size returns
        // the largest value, which fails the comparison as well.
        if ((ext == ".html" || ext == ".htm") && it->is_regular_file(ec) && it->file_size(ec) < (16u << 20))
            files.push_back(it->path());
    }
    if (files.empty())
        GTEST_SKIP() << "no HTML files under " << root;
    // The output is thrown away; what counts here is that both printers return 0 on documents
    // nobody wrote for this test.
    FILE *sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        LaidOut doc(slurp(path), 600);
        ASSERT_NE(doc.list, nullptr);
        EXPECT_EQ(XdPrintText(sink, doc.context.get(), doc.list), 0);
        EXPECT_EQ(XdPrintPsBody(sink, doc.context.get(), doc.list), 0);
        XdDisplayItem *item;
        int index;
        // The result is not looked at, since a file need not contain "the"; the call only has to
        // come back from a search of the whole list.
        XdSearchText(doc.list->first, -1, "the", 1, &item, &index);
    }
    std::fclose(sink);
}

} // namespace
