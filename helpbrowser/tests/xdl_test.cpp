// The display list without a server: insertion into layers, hit tests, the plain-text
// output, selection and search.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would trip on.
#include <gtest/gtest.h>

#include "browser_fixture.h"

#include <memory>

namespace {

// Goes by the stored length and does not look for a terminating null.
std::string text_of(const XdDisplayItem *item)
{
    return std::string(item->u.text.string, static_cast<size_t>(item->u.text.length));
}

// The fallback sizes place the box around the baseline: 20 - 10 = 10 at the top, 20 + 3 = 23 at
// the bottom, and 5 + 4 * 9 = 41 at the right.
TEST(DisplayList, TextWithoutFontIsMeasuredAtNinePixelsAscentTenDescentThree)
{
    // No context at all, and a context that lacks the font index.
    TestContext context;
    // This list never gets a context, while the other has one that cannot supply font 42; both
    // must measure alike.
    ListPtr bare(XdCreateList());
    ListPtr missing = make_list(context.get());
    XdSetFont(missing.get(), 42);
    for (XdDisplayList *list : {bare.get(), missing.get()}) {
        XdDisplayItem *item = XdAddText(list, 5, 20, "abcd");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->x1, 5);
        EXPECT_EQ(item->y1, 10);
        EXPECT_EQ(item->x2, 5 + 4 * 9);
        EXPECT_EQ(item->y2, 23);
    }
}

// The colour index is the layer number, so using colours 1 and 3 gives four layers, of which 1 is
// the lowest in use and 3 the highest. Within a layer the items are sorted by top: the rule at 5,
// two texts at 20, and "low" at 50.
TEST(DisplayList, ItemsGoIntoTheLayerOfTheirColourSortedByTopInInsertionOrder)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    XdSetColor(list.get(), 3);
    XdDisplayItem *green = XdAddText(list.get(), 100, 21, "green");
    XdSetColor(list.get(), 1);
    XdDisplayItem *low = XdAddText(list.get(), 10, 61, "low");
    XdDisplayItem *first = XdAddText(list.get(), 10, 31, "first");
    XdDisplayItem *second = XdAddText(list.get(), 60, 31, "second");
    XdDisplayItem *rule = XdAddLine(list.get(), 200, 5, 20, 5);

    ASSERT_EQ(list->layerCount, 4);
    EXPECT_EQ(list->lowLayer, 1);
    EXPECT_EQ(list->highLayer, 3);
    const XdLayer &black = list->layers[1];
    ASSERT_EQ(black.count, 4);
    EXPECT_EQ(black.items[0], rule);
    // Both have their top at 20; equal tops keep the order of insertion.
    EXPECT_EQ(black.items[1], first);
    EXPECT_EQ(black.items[2], second);
    EXPECT_EQ(black.items[3], low);
    EXPECT_EQ(list->layers[3].items[0], green);
    EXPECT_EQ(list->itemCount, 5);

    int x1, y1, x2, y2;
    // The bounds cover all layers: left 10 and bottom 61 + 3 = 64 come from the texts, top 5 and
    // right 200 from the rule.
    XdGetBounds(list.get(), &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(x2, 200);
    EXPECT_EQ(y2, 64);
    // The line keeps where it started.
    EXPECT_EQ(rule->x1, 20);
    // The corners are stored sorted, so this cleared bit is what tells that the line ran from 200
    // back to 20. The PostScript output needs it to print the ends in drawing order.
    EXPECT_EQ(rule->u.lineDirection & XD_LINE_X_FORWARD, 0u);

    // Layer by layer: the black layer is searched before the green one.
    EXPECT_EQ(XdFindFirst(list.get(), 0, 0, 1000, 1000), rule);
    // The black texts begin at 20, so a box from 12 to 14 can meet only the green one.
    EXPECT_EQ(XdFindFirst(list.get(), 100, 12, 110, 14), green);
    EXPECT_EQ(XdFindFirst(list.get(), 65, 25, 61, 22), second); // corners in either order
    EXPECT_EQ(XdFindFirst(list.get(), 0, 40, 5, 45), nullptr);
}

// Baselines run upwards from 20000, so each new item belongs before those already in its layer,
// the costliest order for a sorted array. The list is freed at the end of a round, and the second
// round builds the same list again after that.
TEST(DisplayList, ManyItemsStayFindableAndFreeBackToThePool)
{
    TestContext context;
    for (int round = 0; round < 2; ++round) {
        ListPtr list = make_list(context.get());
        for (int i = 0; i < 1000; ++i) {
            XdSetColor(list.get(), i % 5);
            XdAddText(list.get(), 10, 1000 * 20 - i * 20, "row");
        }
        // A step of 97 moves on by two layers each time (97 % 5 = 2), so the samples reach all
        // five. Rows are 14 pixels high and 20 apart, so a point 5 above a baseline lies in
        // exactly one of them.
        for (int i = 0; i < 1000; i += 97) {
            XdDisplayItem *hit = XdFindFirst(list.get(), 12, 1000 * 20 - i * 20 - 5, 12, 1000 * 20 - i * 20 - 5);
            ASSERT_NE(hit, nullptr) << i;
            EXPECT_EQ(hit->y1, 1000 * 20 - i * 20 - 11);
        }
    }
}

// One question to XdTextFindPosition. The offset counts from the left edge of the item, and
// roundUp moves an offset inside a character to the position behind it.
struct PositionCase {
    const char *text;
    int fontWidth;
    int offset;
    int roundUp;
    int expected;
};

// At 7 pixels a character, offset 13 lies in the second one: position 1, or 2 when rounding up.
// Offset 14 is exactly on a boundary and stays 2. Offsets outside the text are held to 0 and its
// length, 6 here.
TEST(DisplayList, CharacterPositionUnderAnOffset)
{
    const PositionCase cases[] = {
        {"abcdef", 7, 0, 0, 0},   {"abcdef", 7, 13, 0, 1},  {"abcdef", 7, 13, 1, 2}, {"abcdef", 7, 14, 1, 2},
        {"abcdef", 7, -5, 1, 0},  {"abcdef", 7, 500, 0, 6}, {"", 7, 10, 1, 0},
        // A font whose characters have no width has only position 0.
        {"abcdef", 0, 10, 1, 0},
    };
    for (const PositionCase &c : cases) {
        TestContext context;
        // Replaces font 0 before the text is added, because an item is measured when it goes into
        // the list.
        XdDefineCellFont(context.get(), 0, c.fontWidth, 10, 3);
        ListPtr list = make_list(context.get());
        // Starting at 50 shows that the offset is relative: taken as a list position, 13 would lie
        // left of the item.
        XdDisplayItem *item = XdAddText(list.get(), 50, 20, c.text);
        EXPECT_EQ(XdTextFindPosition(item, c.offset, c.roundUp), c.expected)
            << '"' << c.text << "\" width " << c.fontWidth << " offset " << c.offset;
    }
}

// ---- plain text ----

struct Placed {
    // The list is given the baseline; the top of an item in font 0 is 11 pixels above it.
    int x, baseline;
    const char *text;
    int font;
};

struct TextCase {
    const char *what;
    std::vector<Placed> items;
    const char *expected;
};

// Blanks come from the gap to the item before, or to the margin: (24 - 10) / 7 = 2. A gap of 6
// already counts as one character, a gap of 3 as none. Line breaks are one plus the whole line
// heights between a bottom and the next top: from 24 to 26 gives 1, from 24 to 40 gives 1 + 16 /
// 14 = 2.
TEST(PlainText, ColumnsAndLinesComeFromPositions)
{
    // Font 0: 7 pixels a character and a blank, line height 14; margin 10.
    const TextCase cases[] = {
        {"one item at the margin", {{10, 21, "alone", 0}}, "alone\n"},
        {"indented by two characters", {{24, 21, "in", 0}}, "  in\n"},
        {"gap of one character", {{10, 21, "a", 0}, {24, 21, "b", 0}}, "a b\n"},
        {"gap below a blank", {{10, 21, "a", 0}, {20, 21, "b", 0}}, "ab\n"},
        {"gap of a blank less one counts as a character", {{10, 21, "a", 0}, {23, 21, "b", 0}}, "a b\n"},
        {"overlapping items get no blanks", {{10, 21, "abc", 0}, {12, 21, "d", 0}}, "abcd\n"},
        {"next line", {{10, 21, "a", 0}, {10, 37, "b", 0}}, "a\nb\n"},
        {"a paragraph apart", {{10, 21, "a", 0}, {10, 51, "b", 0}}, "a\n\nb\n"},
        {"left of the margin", {{10, 21, "a", 0}, {2, 37, "b", 0}}, "a\nb\n"},
        {"reading order, not insertion order", {{24, 37, "second", 0}, {10, 21, "first", 0}},
         "first\n  second\n"},
        {"nothing", {}, ""},
    };
    for (const TextCase &c : cases) {
        TestContext context;
        ListPtr list = make_list(context.get());
        for (const Placed &p : c.items) {
            // The font is a state of the list that applies to the items added after it, so it is
            // set before each text.
            XdSetFont(list.get(), p.font);
            XdAddText(list.get(), p.x, p.baseline, p.text);
        }
        EXPECT_EQ(text_output(context.get(), list.get()), c.expected) << c.what;
    }
}

TEST(PlainText, AFontWithoutSizesNeverDividesByZero)
{
    TestContext context;
    XdDefineCellFont(context.get(), 0, 0, 0, 0);
    // Derives the character size again after font 0 was replaced; both values are held to at least
    // 1 because they are used as divisors.
    XdSetContextCharSize(context.get());
    EXPECT_EQ(context.get()->charWidth, 1);
    EXPECT_EQ(context.get()->lineHeight, 1);
    ListPtr list = make_list(context.get());
    XdAddText(list.get(), 10, 5, "x");
    XdAddText(list.get(), 13, 5, "y");
    XdAddText(list.get(), 10, 9, "z");
    // Items without size end where they start. The 3 pixels from 10 to 13 become three blanks at
    // width 1, and the 4 from 5 to 9 become 1 + 4 line breaks.
    EXPECT_EQ(text_output(context.get(), list.get()), "x   y\n\n\n\n\nz\n");
}

TEST(PlainText, AWriteThatFailsStopsTheOutput)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    XdAddText(list.get(), 10, 21, "text");
    FILE *readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    // Without a buffer a write cannot seem to succeed and fail only when the stream is flushed.
    // The mode must be set before any other use of the stream.
    std::setvbuf(readOnly, nullptr, _IONBF, 0);
    EXPECT_EQ(XdPrintText(readOnly, context.get(), list.get()), -1);
    std::fclose(readOnly);
}

// ---- selection ----

// Three lines of text in font 0 (7 pixels a character): tops at 10, 26 and 42.
struct ThreeLines {
    // Declared before the list, which is made from it; members are destroyed in reverse order, so
    // the list goes while its context is still there.
    TestContext context;
    ListPtr list = make_list(context.get());
    XdDisplayItem *lines[3];
    ThreeLines()
    {
        lines[0] = XdAddText(list.get(), 10, 21, "Hello world");
        lines[1] = XdAddText(list.get(), 10, 37, "second line");
        lines[2] = XdAddText(list.get(), 10, 53, "third");
    }
    // Stands in for a finished mouse selection: (ax, ay) is where it began and (px, py) where it
    // ended. Setting the box is not enough, as the text is only given out in the state
    // XD_SELECT_SELECTED. The result is copied into a string of its own.
    std::string select(int ax, int ay, int px, int py)
    {
        XdSetSelectionBox(context.get(), ax, ay, px, py);
        context.get()->selectState = XD_SELECT_SELECTED;
        return XdGetSelectedText(context.get(), list.get());
    }
};

// In the first case x = 52 is character (52 - 10) / 7 = 6, so the first line gives "world", and x
// = 38 is position 4, so the last gives "thir". The line between is taken whole, whatever the two
// x values. Within one line, 60 falls inside the eighth character and includes it. At y = 25 the
// box lies between a line ending at 24 and one starting at 26.
TEST(Selection, TheBoxSelectsFromTheUpperToTheLowerPointInReadingOrder)
{
    struct Case {
        const char *what;
        int ax, ay, px, py;
        const char *expected;
    } cases[] = {
        {"over three lines", 52, 15, 38, 48, "world\nsecond line\nthir"},
        {"dragged backwards", 38, 48, 52, 15, "world\nsecond line\nthir"},
        {"within one line", 24, 15, 60, 15, "llo wo"},
        {"within one line backwards", 60, 15, 24, 15, "llo wo"},
        {"between the lines", 10, 25, 80, 25, ""},
    };
    for (const Case &c : cases) {
        ThreeLines doc;
        EXPECT_EQ(doc.select(c.ax, c.ay, c.px, c.py), c.expected) << c.what;
    }
}

TEST(Selection, NoTextIsSelectedUnlessTheSelectionIsFinished)
{
    ThreeLines doc;
    XdSetSelectionBox(doc.context.get(), 10, 15, 80, 50);
    // The box covers text throughout, so the empty result can only come from the state.
    for (int state : {XD_SELECT_NONE, XD_SELECT_CLEARING, XD_SELECT_DRAGGING, XD_SELECT_EXTENDING}) {
        doc.context.get()->selectState = state;
        EXPECT_STREQ(XdGetSelectedText(doc.context.get(), doc.list.get()), "") << state;
    }
    doc.context.get()->selectState = XD_SELECT_SELECTED;
    EXPECT_STRNE(XdGetSelectedText(doc.context.get(), doc.list.get()), "");
    // Fetching the text must not end the selection.
    EXPECT_EQ(doc.context.get()->selectState, XD_SELECT_SELECTED);
}

TEST(Selection, ALongSelectionGrowsItsBuffer)
{
    TestContext context;
    ListPtr list = make_list(context.get());
    std::string expected;
    // The lines come to 400 * 14 characters and 399 newlines, 5999 in all, with a newline between
    // lines but none after the last.
    for (int i = 0; i < 400; ++i) {
        XdAddText(list.get(), 10, 21 + 16 * i, "a line of text");
        expected += i ? "\na line of text" : "a line of text";
    }
    XdSetSelectionBox(context.get(), 0, 0, 1000, 100000);
    context.get()->selectState = XD_SELECT_SELECTED;
    EXPECT_EQ(XdGetSelectedText(context.get(), list.get()), expected);
}

// ---- search ----

struct SearchDoc {
    TestContext context;
    ListPtr list = make_list(context.get());
    XdDisplayItem *needle, *a, *b, *cafe, *tail;
    SearchDoc()
    {
        needle = XdAddText(list.get(), 10, 21, "Find the needle");
        // The line item stands between two texts, so a search from the top has to get past an item
        // that has no string.
        XdAddLine(list.get(), 10, 30, 100, 30);
        a = XdAddText(list.get(), 10, 45, "a");
        // Begins with two blanks and lies 7 pixels behind the end of "a", so matches and
        // selections across the two items meet both a gap and blanks.
        b = XdAddText(list.get(), 24, 45, "  b c");
        cafe = XdAddText(list.get(), 10, 61, "caf\xe9 au lait");
        tail = XdAddText(list.get(), 10, 77, "end d");
    }
};

// A match may run on into the next item, whether or not the pattern has a blank there: "a b" and
// "ab" both start at "a". Ignoring case covers Latin-1 letters too, as \xc9 finds \xe9. "d dx"
// matches up to the end of the list and fails on its last letter. An empty pattern finds nothing.
TEST(Search, MatchesWithinAndAcrossItems)
{
    struct Case {
        const char *text;
        int ignoreCase;
        int found;
        const char *item;
        int index;
    } cases[] = {
        {"needle", 0, 1, "Find the needle", 9},
        {"NEEDLE", 1, 1, "Find the needle", 9},
        {"NEEDLE", 0, 0, nullptr, 0},
        {"a b", 0, 1, "a", 0}, // continues into the next item, its leading blanks skipped
        {"A B C", 1, 1, "a", 0},
        {"ab", 0, 1, "a", 0},
        {"CAF\xc9", 1, 1, "caf\xe9 au lait", 0},
        {"d dx", 0, 0, nullptr, 0}, // would run past the last item
        {"", 0, 0, nullptr, 0},
    };
    for (const auto &c : cases) {
        SearchDoc doc;
        XdDisplayItem *item = nullptr;
        int index = -7;
        // A start index of -1 means from the first character, as the search begins one behind the
        // index given.
        EXPECT_EQ(XdSearchText(doc.list->first, -1, c.text, c.ignoreCase, &item, &index), c.found) << c.text;
        if (c.found && item) {
            EXPECT_EQ(text_of(item), c.item) << c.text;
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
}

TEST(Search, SearchingAgainStartsAfterTheMatchEvenWhenItEndedTheItem)
{
    SearchDoc doc;
    XdDisplayItem *item;
    int index;
    // "a" is the whole item: the next search starts in the next item, not past the end.
    ASSERT_EQ(XdSearchText(doc.list->first, -1, "a", 0, &item, &index), 1);
    EXPECT_EQ(item, doc.a);
    // Passing the last result back in continues the search. The item "a" has only index 0, so this
    // goes on to the next item, which has no "a", and then to the "a" in "caf\xe9 au lait" at
    // index 1; the later ones are at 5 and 9.
    ASSERT_EQ(XdSearchText(item, index, "a", 0, &item, &index), 1);
    EXPECT_EQ(item, doc.cafe);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(XdSearchText(item, index, "a", 0, &item, &index), 1);
    EXPECT_EQ(index, 5);
    ASSERT_EQ(XdSearchText(item, index, "a", 0, &item, &index), 1);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(XdSearchText(item, index, "a", 0, &item, &index), 0);
    // The last character of the last item.
    ASSERT_EQ(XdSearchText(doc.tail, -1, "d", 0, &item, &index), 1);
    EXPECT_EQ(item, doc.tail);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(XdSearchText(item, index, "d", 0, &item, &index), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(XdSearchText(item, index, "d", 0, &item, &index), 0);
}

TEST(Search, AMatchSelectedSpansTheItemsItRunsThrough)
{
    SearchDoc doc;
    XdDisplayItem *item;
    int index;
    ASSERT_EQ(XdSearchText(doc.list->first, -1, "a b", 0, &item, &index), 1);
    // The length counts characters of the pattern, not of the list: 3 for "a b", although the
    // match covers "a", the gap and the three characters "  b".
    XdSelectText(doc.context.get(), item, index, 3);
    doc.context.get()->selectState = XD_SELECT_SELECTED;
    // From the start of "a" to after the "b" of the next item (its two leading blanks
    // included), on the line of both.
    EXPECT_EQ(doc.context.get()->selectX1, 10);
    EXPECT_EQ(doc.context.get()->selectX2, 24 + 3 * 7);
    EXPECT_EQ(doc.context.get()->selectY1, doc.a->y1);
    EXPECT_EQ(doc.context.get()->selectY2, doc.b->y2);
    // One blank stands for the 7 pixel gap and two are the item's own, which makes three.
    EXPECT_STREQ(XdGetSelectedText(doc.context.get(), doc.list.get()), "a   b");

    XdDisplayItem *start = nullptr;
    int startIndex = -1;
    ASSERT_EQ(XdFindSelectedTextStart(doc.list.get(), &start, &startIndex), 1);
    EXPECT_EQ(start, doc.a);
    EXPECT_EQ(startIndex, 0);

    // A match inside one item selects just its characters.
    ASSERT_EQ(XdSearchText(doc.list->first, -1, "needle", 0, &item, &index), 1);
    // The state is not set again; the new selection simply takes the place of the old one.
    XdSelectText(doc.context.get(), item, index, 6);
    EXPECT_STREQ(XdGetSelectedText(doc.context.get(), doc.list.get()), "needle");
    ASSERT_EQ(XdFindSelectedTextStart(doc.list.get(), &start, &startIndex), 1);
    EXPECT_EQ(start, doc.needle);
    // "Find the " is 9 characters long, so the start is reported within the item and not as a list
    // position.
    EXPECT_EQ(startIndex, 9);
}

TEST(Search, NothingIsSelectedWithoutASelection)
{
    SearchDoc doc;
    XdDisplayItem *start = nullptr;
    int index = -1;
    EXPECT_EQ(XdFindSelectedTextStart(doc.list.get(), &start, &index), 0);
}

} // namespace
