// Cutting HTML into parts: tags, text, comments and unknown markup; the plain-text
// rule; entities; attributes.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would trip on.
#include <gtest/gtest.h>

#include "browser_fixture.h"

#include <cstring>

namespace {

// Runs the HTML cutter and its helpers on small strings and compares what they return with literal
// results. Markup passes through parts_of, which cuts it with or without the plain-text rule,
// dumps the part list as one "type [text]" line for each part and frees the list, so that a whole
// parse is checked by a single string comparison. Entities go through decoded in the same manner,
// one part at a time. The attribute tests work on the text inside a tag and need no part list.
std::string parts_of(const std::string &html, bool plainRule = false)
{
    XqhPartList *parts = plainRule ? XqhStringToPartsP(html.c_str()) : XqhStringToParts(html.c_str());
    std::string out = dump_parts(parts);
    XqhFreeParts(parts);
    return out;
}

TEST(Parse, TagsTextAndUnknownMarkup)
{
    // One hundred letters make a tag name far longer than the known ones; the case below expects
    // it back whole as unknown markup.
    const std::string longName(100, 'x');
    // In the expected text a known tag gives its lower-case name with its attributes in brackets,
    // while an unknown one becomes "markup" with its name kept inside them. Thus </B> gives "/b
    // []" but <blink> gives "markup [blink]".
    struct Case {
        std::string html;
        std::string parts;
    } cases[] = {
        {"Hello <b>bold</b> world", "text [Hello ]\nb []\ntext [bold]\n/b []\ntext [ world]\n"},
        {"<A HREF=\"x.html\"  name=y>", "a [HREF=\"x.html\"  name=y]\n"},
        {"</B><Pre>", "/b []\npre []\n"},
        {"a <b and c> d", "text [a ]\nb [and c]\ntext [ d]\n"},
        {"a < b and c > d", "text [a ]\nmarkup [ b and c ]\ntext [ d]\n"},
        {"<!-- c <b> -->x", "markup [<!-- c <b> -->]\ntext [x]\n"},
        {"x<!-- never closed <b>", "text [x]\nmarkup [<!-- never closed <b>]\n"},
        {"x < y", "text [x ]\ntext [< y]\n"},
        {"<br/><br />", "markup [br/]\nbr [/]\n"},
        {"<blink>on</blink>", "markup [blink]\ntext [on]\nmarkup [/blink]\n"},
        {"<" + longName + ">", "markup [" + longName + "]\n"},
        {"<>", "markup []\n"},
        {"<plaintext><b>raw</b> &amp;", "plaintext []\ntext [<b>raw</b> &amp;]\n"},
        {"<p><plaintext>", "p []\nplaintext []\n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parts_of(c.html), c.parts) << c.html;
}

// With the plain-text rule one known tag is enough to have the input parsed as HTML. <foo> and a
// comment do not count, so that input stays whole behind a plaintext part, and empty input gives
// no parts.
TEST(Parse, ADocumentWithoutKnownTagsIsPlainText)
{
    struct Case {
        const char *html;
        const char *parts;
    } cases[] = {
        {"just text", "plaintext []\ntext [just text]\n"},
        {"text <foo> more <!-- x -->", "plaintext []\ntext [text <foo> more <!-- x -->]\n"},
        {"text <b>bold</b>", "text [text ]\nb []\ntext [bold]\n/b []\n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parts_of(c.html, true), c.parts) << c.html;
}

TEST(Parse, TheMarkupTableHoldsItsRowsInOrder)
{
    // The fixed indexes below reach 58, so a table of another size has to stop the test here.
    ASSERT_EQ(XqhPartTypeMarkupCount, 59);
    EXPECT_STREQ(XqhPartTypeMarkups[0].name, "a");
    EXPECT_STREQ(XqhPartTypeMarkups[1].name, "/a");
    EXPECT_STREQ(XqhPartTypeMarkups[25].name, "h1");
    EXPECT_STREQ(XqhPartTypeMarkups[36].name, "/h6");
    EXPECT_STREQ(XqhPartTypeMarkups[58].name, "img");
    // Each start tag with a row of its own is directly followed by its end tag.
    for (int i = 0; i + 1 < XqhPartTypeMarkupCount; ++i) {
        std::string name = XqhPartTypeMarkups[i].name;
        std::string next = XqhPartTypeMarkups[i + 1].name;
        if (next == "/" + name) {
            // The end tag carries the number of its start tag, so the two rows can be told apart
            // by name only.
            EXPECT_EQ(XqhPartTypeMarkups[i].number, XqhPartTypeMarkups[i + 1].number) << name;
        }
    }
    // Text and unknown markup are kinds of part without a row in the table, so a tag called <text>
    // has to count as unknown.
    EXPECT_EQ(XqhFindPartType("text", 4), nullptr);
    EXPECT_EQ(XqhFindPartType("markup", 6), nullptr);
    EXPECT_EQ(XqhAmpCodeCount, 72);
}

std::string decoded(const std::string &text)
{
    // The length is passed along, so the part is made from exactly these bytes.
    XqhPart *part = XqhMakeTextPartN(text.data(), static_cast<int>(text.size()));
    XqhDecodeEntities(part);
    XqhDecodeEntities(part); // once only
    std::string out = part->text;
    XqhFreePart(part);
    return out;
}

TEST(Parse, Entities)
{
    // Numbers are taken modulo 256: 321 - 256 = 65 gives "A", and 256 gives 0, which is dropped.
    // The doubly escaped "&amp;amp;" shows why decoding happens once: a second pass would turn
    // "&amp;" into "&".
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"AT&T", "AT"}, // an unknown name goes with its ampersand
        {"&lt;b&gt;", "<b>"},
        {"&LT;x&GT;", "<x>"},
        {"caf&eacute; &Uuml;ber &yuml;", "caf\xe9 \xdc" "ber \xff"},
        {"&amp;amp;", "&amp;"},
        {"&amp", "&"},
        {"&nbsp;x", " x"},
        {"&#65;&#66x", "ABx"},
        {"&#321;", "A"}, // modulo 256
        {"a&#0;b", "ab"}, // never a NUL that cuts the text
        {"&#256;x", "x"},
        {"&#99999999999999999999;z", "\xffz"},
        {"&#x41;", "#x41;"},
        {"x&", "x"},
        {"&;", ""},
        {"a & b", "a  b"},
        {"&unknown; y", " y"},
        {"&frac12;", "12;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decoded(c.text), c.expected) << c.text;
    // A name of 99 letters is looked up; the letters after it stay.
    EXPECT_EQ(decoded("&" + std::string(120, 'q')), std::string(21, 'q'));
}

TEST(Parse, Attributes)
{
    // A null value stands for an attribute without "=". Only double quotes hold blanks together,
    // so 'single quotes' falls apart into two attributes.
    struct Case {
        const char *text;
        std::vector<std::pair<std::string, const char *>> attributes;
    } cases[] = {
        {"href=\"a b.html\" NAME=x checked", {{"href", "a b.html"}, {"NAME", "x"}, {"checked", nullptr}}},
        {"  alt = \"x\"", {{"alt", nullptr}, {"", "x"}}}, // no blanks before '='

        {"alt=  'single quotes' x", {{"alt", "'single"}, {"quotes'", nullptr}, {"x", nullptr}}},
        {"title=\"never closed", {{"title", "never closed"}}},
        {"src=", {{"src", ""}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const char *cursor = c.text;
        const char *name, *value;
        std::vector<std::pair<std::string, const char *>> found;
        std::vector<std::string> values;
        while (XqhParseNextMarkAttr(&cursor, &name, &value)) {
            // A missing value is stored as "(none)", so that the empty value of "src=" stays
            // distinct from the bare "checked".
            values.push_back(value ? value : "(none)");
            found.emplace_back(name, nullptr);
        }
        // The loop below indexes both lists by the same number, so unequal lengths must end the
        // test first.
        ASSERT_EQ(found.size(), c.attributes.size()) << c.text;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].first, c.attributes[i].first) << c.text;
            EXPECT_EQ(values[i], c.attributes[i].second ? c.attributes[i].second : "(none)") << c.text;
        }
    }
}

TEST(Parse, AttributeValuesByName)
{
    const char *tag = "SRC=\"pic.xpm\" border=0 ismap";
    EXPECT_STREQ(XqhGetMarkAttr(tag, "src"), "pic.xpm");
    EXPECT_STREQ(XqhGetMarkAttr(tag, "BORDER"), "0");
    // An attribute without a value gives an empty string and an absent one gives null, so a caller
    // can tell ismap from no ismap.
    EXPECT_STREQ(XqhGetMarkAttr(tag, "ismap"), "");
    EXPECT_EQ(XqhGetMarkAttr(tag, "alt"), nullptr);
    EXPECT_EQ(XqhGetMarkAttr(nullptr, "alt"), nullptr);
    // The C++ form keeps each value apart.
    std::string src, border;
    ASSERT_TRUE(XqhMarkAttr(tag, "src", &src));
    ASSERT_TRUE(XqhMarkAttr(tag, "border", &border));
    EXPECT_EQ(src, "pic.xpm");
    EXPECT_EQ(border, "0");
}

TEST(Parse, PartsAreRecycledThroughThePool)
{
    std::string html;
    // Each repeat gives four parts: the start tag, "word", the end tag and the blank after it,
    // hence 4000 for 1000 repeats.
    for (int i = 0; i < 1000; ++i)
        html += "<b>word</b> ";
    // The second and third rounds parse after XqhFreeParts has taken back the parts of the round
    // before, so a part returned in a bad state would show up as a wrong count.
    for (int round = 0; round < 3; ++round) {
        XqhPartList *parts = XqhStringToParts(html.c_str());
        ASSERT_EQ(parts->count, 4000);
        int counted = 0;
        // Walking the links checks the chain itself against the stored count.
        for (XqhPart *part = parts->first; part; part = part->next)
            ++counted;
        EXPECT_EQ(counted, 4000);
        XqhFreeParts(parts);
    }
}

} // namespace
