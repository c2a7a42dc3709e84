// The layout of parts into a display list, with the test fonts (normal 7 pixels a
// character, ascent 11, descent 3; fixed 8 pixels, 10 and 3) and the widget's default
// spacing (margins 10, line spacing 2, paragraph spacing 10, list indent 40, bullet
// exdent 15, underline descent 2).

// GoogleTest comes before the X headers, whose macros (None, Bool) it would trip on.
#include <gtest/gtest.h>

#include "browser_fixture.h"

#include <string>
#include <vector>

namespace {

// Compares the address of the type descriptor, as each kind of item has one shared descriptor. The
// result keeps the order of the chain, and the tests index into it.
std::vector<XdDisplayItem *> items_of(XdDisplayList *list, const XdItemType *type)
{
    std::vector<XdDisplayItem *> found;
    for (XdDisplayItem *item = list->first; item; item = item->next)
        if (item->type == type)
            found.push_back(item);
    return found;
}

std::vector<XdDisplayItem *> texts(const LaidOut &doc)
{
    return items_of(doc.list, &XdTypeText);
}

std::string text_of(const XdDisplayItem *item)
{
    return std::string(item->u.text.string, static_cast<size_t>(item->u.text.length));
}

// An end tag without its start must not take anything off the indent, font or colour; otherwise
// the text would leave the margin at 10, font 0 or colour 1.
TEST(Layout, StrayEndTagsChangeNothing)
{
    for (const char *html : {"</ul></ul></blockquote></dl><p>text", "</pre></h1></a></title></u><p>text"}) {
        LaidOut doc(html, 600);
        auto t = texts(doc);
        ASSERT_EQ(t.size(), 1u) << html;
        EXPECT_EQ(text_of(t[0]), "text");
        EXPECT_EQ(t[0]->x1, 10) << html;
        EXPECT_EQ(t[0]->font, 0) << html;
        EXPECT_EQ(t[0]->color, 1) << html;
    }
}

// The innermost tag decides alone: italic inside bold gives font 2, and its end brings back 1. The
// second end of bold finds nothing to undo, so "e" stays at 0. Each change of font starts a new
// item, hence eight.
TEST(Layout, FontsComeFromAStackThatAStrayEndTagLeavesAtTheNormalFont)
{
    LaidOut doc("<p><b>a<i>b</i>c</b>d</b>e<tt>f</tt><h3>g</h3>h", 600);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 8u);
    const int fonts[] = {1, 2, 1, 0, 0, 3, 6, 0};
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_EQ(t[i]->font, fonts[i]) << text_of(t[i]);
}

TEST(Layout, AListItemOutsideAListOnlyBreaksTheLine)
{
    LaidOut doc("<p>before<li>item", 600);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1]->x1, 10);
    // Strictly below the bottom of the first text, so the two are on separate lines although the
    // item gets no bullet and no indent.
    EXPECT_GT(t[1]->y1, t[0]->y2);
    EXPECT_TRUE(items_of(doc.list, &XdTypeFilledEllipse).empty());
}

// List items start at 10 + 40 = 50. A number starts at 35 like a bullet, but "1. " is 21 pixels
// wide and ends at 56, past the indent, so its text moves on to 63.
TEST(Layout, ListsIndentAndMarkTheirItems)
{
    LaidOut doc("<ul><li>one<li>two</ul><ol><li>a<li>b</ol><dl><dt>term<dd>data</dl>", 600);
    auto t = texts(doc);
    std::vector<std::string> words;
    for (XdDisplayItem *item : t)
        words.push_back(text_of(item));
    EXPECT_EQ(words, (std::vector<std::string>{"one", "two", "1. ", "a", "2. ", "b", "term", "data"}));
    auto bullets = items_of(doc.list, &XdTypeFilledEllipse);
    ASSERT_EQ(bullets.size(), 2u);
    // The bullet goes 15 pixels left of the item's x (10 + 40); its diameter is 60 %
    // of the width of "O" and its bottom 10 % of the ascent above the baseline.
    EXPECT_EQ(bullets[0]->x1, 35);
    // 60 % of 7 is 4.2, cut to 4. Likewise 10 % of the ascent of 11 is cut to 1 below.
    EXPECT_EQ(bullets[0]->x2 - bullets[0]->x1, 4);
    EXPECT_EQ(bullets[0]->y2, t[0]->y1 + 11 - 1);
    EXPECT_EQ(t[0]->x1, 50);
    EXPECT_EQ(t[2]->x1, 35); // "1. "
    EXPECT_EQ(t[3]->x1, 35 + 21 + 7); // one blank after the number
    EXPECT_EQ(t[6]->x1, 50);          // term
    EXPECT_EQ(t[7]->x1, 90);          // data: the definition indent on top
}

TEST(Layout, WordsWrapAtTheWidthAndALongWordGetsALineOfItsOwn)
{
    LaidOut doc("<p>aa bb cc dd ee ff gg hh verylongwordthatcannotfit ii", 100);
    auto t = texts(doc);
    std::vector<std::string> lines;
    for (XdDisplayItem *item : t) {
        lines.push_back(text_of(item));
        // A blank in the item means it holds several words, and such a line has to end before the
        // width. A single word may stick out: the long one has 25 characters and reaches 10 + 175
        // = 185.
        if (text_of(item).find(' ') != std::string::npos) {
            EXPECT_LT(item->x2, 100) << text_of(item);
        }
    }
    // 10 + 11 characters of 7 pixels reach 87, a twelfth would reach 100.
    EXPECT_EQ(lines, (std::vector<std::string>{"aa bb cc dd", "ee ff gg hh", "verylongwordthatcannotfit", "ii"}));
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_EQ(t[i]->y1, t[i - 1]->y1 + 16);

    // Alone at the start of a line, a long word causes no empty line before it.
    LaidOut alone("<p>verylongwordthatcannotfit", 100);
    LaidOut shorter("<p>short", 100);
    EXPECT_EQ(texts(alone)[0]->y1, texts(shorter)[0]->y1);
}

// Thirty open lists put the left edge at 1210, beyond the width of 200. No word fits there, so
// each must still be placed on a line of its own for the layout to move on.
TEST(Layout, AnIndentWiderThanTheLinePlacesOneWordPerLine)
{
    std::string html;
    for (int i = 0; i < 30; ++i)
        html += "<ul>";
    LaidOut doc(html + "a b c", 200);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 3u);
    for (XdDisplayItem *item : t)
        EXPECT_EQ(item->x1, 10 + 30 * 40);
    EXPECT_LT(t[0]->y1, t[1]->y1);
    EXPECT_LT(t[1]->y1, t[2]->y1);
}

TEST(Layout, WithoutAWidthNothingWrapsAndARuleEndsAtTen)
{
    std::string words;
    for (int i = 0; i < 200; ++i)
        words += "word ";
    LaidOut doc("<p>" + words + "<hr>", 0);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 1u);
    // Each "word " has five characters, and the blank after the last word is dropped: 10 + 999 * 7
    // = 7003.
    EXPECT_EQ(t[0]->x2, 10 + (200 * 5 - 1) * 7);
    auto rules = items_of(doc.list, &XdTypeLine);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->x1, 10);
    // A width of 0 gives the rule nothing to reach for, so it shrinks to a point at the margin.
    EXPECT_EQ(rules[0]->x2, 10);

    LaidOut wide("<p>x<hr>y", 300);
    auto rule = items_of(wide.list, &XdTypeLine);
    ASSERT_EQ(rule.size(), 1u);
    EXPECT_EQ(rule[0]->x1, 10);
    // The rule runs to the full width, with no margin taken off at the right.
    EXPECT_EQ(rule[0]->x2, 300);
    auto t2 = texts(wide);
    EXPECT_GT(rule[0]->y1, t2[0]->y2);
    EXPECT_LT(rule[0]->y1, t2[1]->y1);
}

// Blanks and newlines between words shrink to one blank, and those at the ends go. The misspelt
// end tag does not close the title, so later words join it with their markup dropped and nothing
// is left to display.
TEST(Layout, TheTitleCollectsItsWordsAndAMissingEndSwallowsTheRest)
{
    LaidOut doc("<title>  A\n  title </title><p>text", 600);
    EXPECT_EQ(doc.title, "A title");
    EXPECT_EQ(texts(doc).size(), 1u);

    LaidOut open("<title>My doc</tittle><p>body <b>text</b>", 600);
    EXPECT_EQ(open.title, "My doc body text");
    EXPECT_TRUE(texts(open).empty());
}

// A tab fills up to the next multiple of 8: seven blanks after "a", sixteen for two tabs at the
// start. Three newlines lie between "c" and "d", so they are 3 * 15 apart. The empty block at the
// end adds no text item.
TEST(Layout, PreformattedLinesKeepTheirBlanksTabsAndEmptyLines)
{
    LaidOut doc("<pre>a\tb\n\t\tc\n\n\nd</pre><pre></pre>", 50);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(text_of(t[0]), "a       b");
    EXPECT_EQ(text_of(t[1]), std::string(16, ' ') + "c");
    EXPECT_EQ(text_of(t[2]), "d");
    EXPECT_EQ(t[0]->font, 3);
    // Fixed font lines of 13 pixels and 2 of spacing; empty lines take their height.
    EXPECT_EQ(t[1]->y1 - t[0]->y1, 15);
    EXPECT_EQ(t[2]->y1 - t[1]->y1, 3 * 15);
    // Not wrapped, though wider than 50.
    EXPECT_GT(t[1]->x2, 50);
}

// Underlines and the strike-through are line items of their own, in the order of their texts. Only
// true underlines carry the flags; the PostScript output skips such lines, while the
// strike-through must still be printed as a line.
TEST(Layout, LinksAreUnderlinedInTheAnchorColour)
{
    LaidOut doc("<p><a href=\"next.html\">the link</a> plain <u>under</u> <strike>struck</strike>", 600);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0]->color, 3);
    EXPECT_TRUE(t[0]->flags & XD_FLAG_UNDERLINED);
    EXPECT_EQ(t[1]->color, 1);
    EXPECT_FALSE(t[1]->flags & XD_FLAG_UNDERLINED);
    EXPECT_TRUE(t[2]->flags & XD_FLAG_UNDERLINED);
    EXPECT_FALSE(t[3]->flags & XD_FLAG_UNDERLINED);
    auto lines = items_of(doc.list, &XdTypeLine);
    ASSERT_EQ(lines.size(), 3u);
    int baseline = t[0]->y1 + 11;
    EXPECT_EQ(lines[0]->y1, baseline + 2);
    EXPECT_EQ(lines[0]->color, 3);
    EXPECT_TRUE(lines[0]->flags & XD_FLAG_UNDERLINE);
    // 40 % of 11 is 4.4, cut to 4.
    EXPECT_EQ(lines[2]->y1, baseline - 4); // strike-through at 40 % of the ascent
    EXPECT_FALSE(lines[2]->flags & XD_FLAG_UNDERLINE);
    EXPECT_EQ(lines[2]->x1, t[3]->x1);
    EXPECT_EQ(lines[2]->x2, t[3]->x2);

    // Every item points at its part, and the text part at its anchor.
    auto *part = static_cast<XqhPart *>(t[0]->appData);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->anchor, nullptr);
    EXPECT_STREQ(XqhGetMarkAttr(part->anchor->text, "href"), "next.html");
    // Text after the end tag must not keep a pointer to the anchor, or it would belong to the
    // link.
    EXPECT_EQ(static_cast<XqhPart *>(t[1]->appData)->anchor, nullptr);
    // An anchor without href is no link.
    LaidOut named("<a name=top>here</a>", 600);
    EXPECT_EQ(texts(named)[0]->color, 1);
}

// An empty anchor has no item of its own, so its position is the top of the next text. Names are
// compared with case. An anchor with nothing behind it gives -1, just like an unknown name.
TEST(Layout, NamedAnchorsGiveTheTopOfWhatFollows)
{
    LaidOut doc("<p>before<a name=here></a><p>after<a name=end></a>", 600);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(XqhFindAnchorY(doc.parts, "here"), t[1]->y1);
    EXPECT_EQ(XqhFindAnchorY(doc.parts, "HERE"), -1);
    EXPECT_EQ(XqhFindAnchorY(doc.parts, "missing"), -1);
    EXPECT_EQ(XqhFindAnchorY(doc.parts, "end"), -1);
}

TEST(Layout, UnknownMarkupIsShownOnlyWhenAsked)
{
    XqhLayoutValues values;
    XqhDefaultLayoutValues(&values);
    LaidOut hidden("<p>a<blink>b", 600, &values);
    EXPECT_EQ(texts(hidden).size(), 2u);
    // The same values struct serves both layouts, so this one setting is the only difference
    // between them.
    values.showUnknownMarks = 1;
    LaidOut shown("<p>a<blink>b", 600, &values);
    auto t = texts(shown);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(text_of(t[1]), "blink");
    EXPECT_EQ(t[1]->color, 2);
    // The shown name is treated like a word, with one blank of 7 pixels on each side.
    EXPECT_EQ(t[1]->x1, t[0]->x2 + 7);
    EXPECT_EQ(t[2]->x1, t[1]->x2 + 7);
}

// At 7 pixels a character the word is 7340032 pixels wide, far beyond a 16-bit X coordinate but
// within an int. It must be neither cut nor split.
TEST(Layout, AOneMegabyteWordIsOneItem)
{
    std::string word(1 << 20, 'w');
    LaidOut doc("<p>" + word + " end", 600);
    auto t = texts(doc);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]->u.text.length, 1 << 20);
    EXPECT_EQ(text_of(t[1]), "end");
}

// One set of parts is laid out twice. At a width of 60, "one two" ends at 10 + 49 = 59 and fits,
// while "five six" would end at 66, so there are five lines.
TEST(Layout, ALaterLayoutForAnotherWidthStartsAfresh)
{
    XqhPartList *parts = XqhStringToPartsP("<p><a href=x>one two three four five six</a>");
    TestContext context;
    XdDisplayList *wide = XqhPartsToDlist(nullptr, parts, context.get(), 600);
    XdDisplayList *narrow = XqhPartsToDlist(nullptr, parts, context.get(), 60);
    EXPECT_EQ(items_of(wide, &XdTypeText).size(), 1u);
    EXPECT_EQ(items_of(narrow, &XdTypeText).size(), 5u);
    // The parts now point at the narrow layout.
    for (XqhPart *part = parts->first; part; part = part->next)
        if (part->firstItem) {
            // Parts that produced no item have no first item to check. One left over from the
            // first layout would point into the wide list, which is freed below.
            EXPECT_EQ(part->firstItem->list, narrow);
        }
    XdFreeList(wide);
    XdFreeList(narrow);
    // Freed after both lists, because the items hold pointers to the parts in appData.
    XqhFreeParts(parts);
}

} // namespace
