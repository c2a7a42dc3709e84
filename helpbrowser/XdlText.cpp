// XdlText.cpp - text items: adding, drawing with the highlighted part of a selection,
// the character under an x position, the selection's geometry and extraction, search
// across items, and the item's plain-text and PostScript forms.

#include "XdlP.h"

#include <cstdio>

#include <algorithm>
#include <cstring>

namespace {

void drawText(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item);
void freeText(XdDisplayItem *item);
int printText(FILE *file, XdDrawContext *context, XdDisplayItem *item);
int printPsText(FILE *file, XdDrawContext *context, XdDisplayItem *item);

} // namespace

// The address of this object is what marks an item as text: the code compares item->type with it.
// printText and printPsText have the same signature, so swapping them here would compile without
// complaint and exchange the two output forms.
const XdItemType XdTypeText = {"text", drawText, freeText, printText, printPsText};

// The y given is the baseline, while the item stores its box: y 100 with ascent 11 and descent 3
// gives 89 to 103. Drawing and PostScript get the baseline back by adding the ascent to y1.
// Returns null on bad arguments or failed allocation.
XdDisplayItem *XdAddTextN(XdDisplayList *list, int x, int y, const char *text, int length)
{
    if (!list || !text || length < 0)
        return nullptr;
    // Copied before the item is created, so that no item can enter the list without its text. If
    // the item then fails, the copy has no owner yet and is released here.
    char *copy = XqStrndup(text, static_cast<size_t>(length));
    if (!copy)
        return nullptr;
    XFontStruct *font = XdContextFont(list->context, list->font);
    int ascent, descent;
    XdFontExtents(font, &ascent, &descent);
    XdDisplayItem *item =
        XdAddBoxed(list, &XdTypeText, x, y - ascent, x + XdTextWidth(font, text, length), y + descent, nullptr);
    if (!item) {
        XqFree(copy);
        return nullptr;
    }
    item->u.text.string = copy;
    item->u.text.length = length;
    return item;
}

XdDisplayItem *XdAddText(XdDisplayList *list, int x, int y, const char *text)
{
    return text ? XdAddTextN(list, x, y, text, static_cast<int>(std::strlen(text))) : nullptr;
}

// Converts a pixel offset from the item's left edge into a character index from 0 to length. With
// characters 10 pixels wide, offset 25 gives 2, or 3 with roundUp, which includes the character
// the offset falls into; offset 20 gives 2 either way.
int XdTextFindPosition(XdDisplayItem *item, int offset, int roundUp)
{
    if (!item || item->type != &XdTypeText)
        return 0;
    const char *text = item->u.text.string;
    int length = item->u.text.length;
    XFontStruct *font = XdItemFont(item);
    int width = XdTextWidth(font, text, length);
    // An empty or zero-width text has only position 0.
    if (length == 0 || width <= 0 || offset <= 0)
        return 0;
    if (offset >= width)
        return length;
    // A proportional guess, widened so the product cannot overflow. The loops then correct it by
    // measuring, ending at the largest index whose text is no wider than offset, so few
    // measurements are needed when the character widths are similar.
    int index = static_cast<int>(static_cast<long long>(offset) * length / width);
    index = std::clamp(index, 0, length);
    while (index > 0 && XdTextWidth(font, text, index) > offset)
        --index;
    while (index < length && XdTextWidth(font, text, index + 1) <= offset)
        ++index;
    if (roundUp && index < length && XdTextWidth(font, text, index) < offset)
        ++index;
    return index;
}

// ---- selection ----

void XdSetSelectionBox(XdDrawContext *context, int x1, int y1, int x2, int y2)
{
    // The anchor keeps the first point as given, while the values below are sorted.
    context->anchorX = x1;
    context->anchorY = y1;
    context->selectBackwards = y2 < y1 || (y2 == y1 && x2 < x1);
    // The upper point starts the selection, the lower one ends it.
    context->selectStartX = context->selectBackwards ? x2 : x1;
    // These are the x positions of the upper and the lower point, not of left and right. From
    // (50,10) to (20,80) the start is 50 and the end 20, while selectX1 and selectX2 are 20 and
    // 50.
    context->selectEndX = context->selectBackwards ? x1 : x2;
    context->selectX1 = std::min(x1, x2);
    context->selectX2 = std::max(x1, x2);
    context->selectY1 = std::min(y1, y2);
    context->selectY2 = std::max(y1, y2);
}

// Finds the part of a text item that the selection covers, as start and an exclusive end. Returns
// true only for a non-empty range. The box counts only in the four states tested below; otherwise
// both results are 0.
bool XdTextSelection(const XdDrawContext *context, XdDisplayItem *item, int *start, int *end)
{
    *start = *end = 0;
    if (!context || item->type != &XdTypeText)
        return false;
    int state = context->selectState;
    if (state != XD_SELECT_DRAGGING && state != XD_SELECT_SELECTED && state != XD_SELECT_EXTENDING &&
        state != XD_SELECT_EXTRACTING)
        return false;
    int top = context->selectY1, bottom = context->selectY2;
    if (item->y2 < top || item->y1 > bottom)
        return false;
    // Tells whether the selection's upper and lower edges fall inside this item's box. With the
    // upper edge alone, the text is covered from selectStartX to its end; with the lower alone,
    // from its beginning to selectEndX; with neither, the item lies between them and is covered
    // whole.
    bool hasTop = item->y1 <= top && top <= item->y2;
    bool hasBottom = item->y1 <= bottom && bottom <= item->y2;
    int length = item->u.text.length;
    if (hasTop && hasBottom) {
        // With both edges in one line the lower point may lie left of the upper one, so the two x
        // positions are sorted here.
        int left = std::min(context->selectStartX, context->selectEndX);
        int right = std::max(context->selectStartX, context->selectEndX);
        *start = XdTextFindPosition(item, left - item->x1, 0);
        *end = XdTextFindPosition(item, right - item->x1, 1);
    } else if (hasTop) {
        *start = XdTextFindPosition(item, context->selectStartX - item->x1, 0);
        *end = length;
    } else if (hasBottom) {
        *end = XdTextFindPosition(item, context->selectEndX - item->x1, 1);
    } else {
        *end = length;
    }
    // An item on the top line that ends before the start point gets start equal to its length, and
    // one on the bottom line that begins after the end point gets end 0. Both come out empty here.
    return *start < *end;
}

// Reports the first selected item in list order, which need not be the reading order used for
// extraction. The results are left untouched when 0 is returned.
int XdFindSelectedTextStart(XdDisplayList *list, XdDisplayItem **item, int *index)
{
    if (!list)
        return 0;
    for (XdDisplayItem *it = list->first; it; it = it->next) {
        int start, end;
        if (XdTextSelection(list->context, it, &start, &end)) {
            *item = it;
            *index = start;
            return 1;
        }
    }
    return 0;
}

namespace {

// Grows the selection buffer to hold extra more bytes: 120 first, then doubling.
bool reserveSelection(XdDrawContext *context, int extra)
{
    // One byte more than the text, for the closing null. With 200 characters held and 100 to add,
    // 301 are needed and the capacity goes 120, 240, 480.
    int need = context->selectLength + extra + 1;
    if (need <= context->selectCapacity)
        return true;
    int capacity = context->selectCapacity ? context->selectCapacity : 120;
    while (capacity < need)
        capacity *= 2;
    auto *grown = static_cast<char *>(XqRealloc(context->selectText, static_cast<size_t>(capacity)));
    if (!grown)
        return false;
    // The buffer and its capacity change only after the allocation succeeded, so on failure the
    // text gathered so far is still there.
    context->selectText = grown;
    context->selectCapacity = capacity;
    return true;
}

// A piece for which there is no memory is left out, and the buffer keeps its earlier, terminated
// text.
void appendSelection(XdDrawContext *context, const char *text, int length)
{
    if (length <= 0 || !reserveSelection(context, length))
        return;
    std::memcpy(context->selectText + context->selectLength, text, static_cast<size_t>(length));
    context->selectLength += length;
    context->selectText[context->selectLength] = '\0';
}

// Counts of 0 are normal here, because separators are often only newlines or only blanks.
void appendRepeated(XdDrawContext *context, char c, int count)
{
    if (count <= 0 || !reserveSelection(context, count))
        return;
    std::memset(context->selectText + context->selectLength, c, static_cast<size_t>(count));
    context->selectLength += count;
    context->selectText[context->selectLength] = '\0';
}

// The newlines and blanks that separate an item from the one written before it in the
// plain-text layout: a line change gives one newline per line height passed (rounded
// from half a line), the column comes from the left margin or the previous item's end.
struct Separation {
    int newlines;
    int blanks;
};

Separation separation(const XdDrawContext *context, const XdDisplayItem *previous, const XdDisplayItem *item)
{
    // At least 1, since both are used as divisors.
    int lineHeight = std::max(1, context->lineHeight);
    int charWidth = std::max(1, context->charWidth);
    Separation result{0, 0};
    int gap;
    if (!previous) {
        gap = item->x1 - context->textMargin;
    } else if (previous->y1 < item->y1) {
        long distance = static_cast<long>(item->y1) - previous->y1;
        // A lower item always gets at least one newline. With a line height of 14, a distance of 3
        // or 20 gives one and a distance of 21 gives two.
        result.newlines = 1 + static_cast<int>(std::max(0L, (distance - lineHeight / 2) / lineHeight));
        gap = item->x1 - context->textMargin;
    } else {
        gap = item->x1 - previous->x2;
        // A gap of about a space but narrower than charWidth would be lost in the division, and
        // two words would run together. With charWidth 8 and spaceWidth 4, a gap of 4 is widened
        // to 8 and gives one blank, while a gap of 2 gives none.
        if (gap >= context->spaceWidth - 1 && gap < charWidth)
            gap = charWidth;
    }
    // Items that start left of the margin or overlap the previous one get no blanks.
    result.blanks = std::max(0, gap) / charWidth;
    return result;
}

// Writes in pieces of up to 256, so a count of 600 goes out as 256, 256 and 88. A count of 0 or
// less writes nothing.
int writeRepeated(FILE *file, char c, int count)
{
    char chunk[256];
    std::memset(chunk, c, sizeof chunk);
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min(count, static_cast<int>(sizeof chunk)));
        if (std::fwrite(chunk, 1, n, file) != n)
            return -1;
        count -= static_cast<int>(n);
    }
    return 0;
}

// Serves two purposes, chosen by selectState: writing the whole text to file, or adding the
// highlighted part to the selection buffer. While extracting, file is null and must not be
// touched.
int printText(FILE *file, XdDrawContext *context, XdDisplayItem *item)
{
    const XdTextData &text = item->u.text;
    if (context->selectState == XD_SELECT_EXTRACTING) {
        // Selection extraction: only highlighted characters, and the separators only
        // when the text written before also had some.
        int start, end;
        bool selected = XdTextSelection(context, item, &start, &end);
        const XdDisplayItem *previous = context->lastItem;
        if (selected) {
            // The previous item's range was stored when this same walk visited it. Reading u.text
            // from it is valid because XdGetSelectedText puts only text items into lastItem.
            if (previous && previous->u.text.hlEnd > previous->u.text.hlStart) {
                Separation sep = separation(context, previous, item);
                appendRepeated(context, '\n', sep.newlines);
                appendRepeated(context, ' ', sep.blanks);
            }
            appendSelection(context, text.string + start, end - start);
        }
        item->u.text.hlStart = start;
        item->u.text.hlEnd = end;
        return 0;
    }
    // Without a previous item the blanks are counted from the left margin.
    Separation sep = separation(context, context->lastItem, item);
    if (writeRepeated(file, '\n', sep.newlines) < 0 || writeRepeated(file, ' ', sep.blanks) < 0)
        return -1;
    if (text.length > 0 && std::fwrite(text.string, 1, static_cast<size_t>(text.length), file) !=
                               static_cast<size_t>(text.length))
        return -1;
    return 0;
}

} // namespace

// Returns the context's own buffer, which the next call overwrites, or a constant empty string
// when there is no memory. The caller must therefore neither free nor change it. The text is
// gathered only in the selected state; otherwise the result is empty.
const char *XdGetSelectedText(XdDrawContext *context, XdDisplayList *list)
{
    // Asking for 0 more bytes makes sure there is a buffer to hold at least the closing null.
    if (!reserveSelection(context, 0))
        return "";
    context->selectLength = 0;
    context->selectText[0] = '\0';
    if (context->selectState != XD_SELECT_SELECTED || !list)
        return context->selectText;
    // This state sends printText to its extraction branch, and XdTextSelection accepts it as an
    // active selection. It is set back after the walk, or later printing would go to the buffer.
    context->selectState = XD_SELECT_EXTRACTING;
    context->lastItem = nullptr;
    XdWalkReadingOrder(list, [&](XdDisplayItem *item) {
        if (item->type != &XdTypeText)
            return 0;
        printText(nullptr, context, item);
        context->lastItem = item;
        return 0;
    });
    context->lastItem = nullptr;
    context->selectState = XD_SELECT_SELECTED;
    return context->selectText;
}

// ---- search ----

namespace {

// Lower case of ASCII and Latin-1 capitals.
unsigned char lower(unsigned char c, bool ignoreCase)
{
    if (!ignoreCase)
        return c;
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // In Latin-1 these capitals are also 32 below their small letters, as 0xC4 is below 0xE4. 0xD7
    // is the multiplication sign and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}

// Starts after the given item and passes over items of other types; null at the end of the list.
XdDisplayItem *nextText(XdDisplayItem *item)
{
    for (item = item->next; item; item = item->next)
        if (item->type == &XdTypeText)
            return item;
    return nullptr;
}

// The end of the last match found, so that the selection over it can end in the item
// where the comparison ended.
struct MatchEnd {
    // Where the match began and the length of the search text: the key by which XdSelectText
    // recognises it.
    const XdDisplayItem *item = nullptr;
    int index = 0;
    int length = 0;
    // The item and exclusive index where the match ended. The pointers do not own their items, so
    // XdForgetMatch has to clear them before an item goes away.
    XdDisplayItem *endItem = nullptr;
    int endIndex = 0;
} lastMatch;

// Compares text with the characters from position on, continuing into the next text
// items; at a junction the blanks of the search text and the leading blanks of the next
// item are skipped.  On a match, the end (exclusive) is returned.
bool matchFrom(XdDisplayItem *item, int position, const char *text, bool ignoreCase, XdDisplayItem **endItem,
               int *endIndex)
{
    // A position equal to the length is allowed; the comparison then goes straight on to the next
    // text item.
    if (!item || item->type != &XdTypeText || position < 0 || position > item->u.text.length)
        return false;
    const unsigned char *want = reinterpret_cast<const unsigned char *>(text);
    int at = position;
    while (*want) {
        if (at >= item->u.text.length) {
            XdDisplayItem *next = nextText(item);
            // No blank is required at a junction, so both "foo bar" and "foobar" match the items
            // "foo" and "bar". If only blanks of the search text were left, the match ends in the
            // current item, even when it is the last.
            while (*want == ' ')
                ++want;
            if (!*want)
                break;
            if (!next)
                return false;
            item = next;
            at = 0;
            while (at < item->u.text.length && item->u.text.string[at] == ' ')
                ++at;
            // Returns to the length test, because the next item may be empty or all blanks and
            // then has to be passed as well.
            continue;
        }
        unsigned char have = static_cast<unsigned char>(item->u.text.string[at]);
        if (lower(have, ignoreCase) != lower(*want, ignoreCase))
            return false;
        ++at;
        ++want;
    }
    *endItem = item;
    *endIndex = at;
    return true;
}

} // namespace

// To be called for an item about to be freed. Otherwise the record would keep a stale pointer, and
// a new item at the same address could be taken for the old match.
void XdForgetMatch(const XdDisplayItem *item)
{
    if (lastMatch.item == item || lastMatch.endItem == item)
        lastMatch = MatchEnd{};
}

// Tests one position and on success records the match, so that XdSelectText can highlight it
// exactly. A failed test leaves the earlier record in place.
int XdMatchText(XdDisplayItem *item, int position, const char *text, int ignoreCase)
{
    if (!text || !*text)
        return 0;
    XdDisplayItem *endItem;
    int endIndex;
    if (!matchFrom(item, position, text, ignoreCase != 0, &endItem, &endIndex))
        return 0;
    lastMatch.item = item;
    lastMatch.index = position;
    lastMatch.length = static_cast<int>(std::strlen(text));
    lastMatch.endItem = endItem;
    lastMatch.endIndex = endIndex;
    return 1;
}

// Finds the next match after index start, so passing the last hit goes on from there and a
// negative start includes the first character. The search runs to the end of the list without
// wrapping round, and the results are set only on success.
int XdSearchText(XdDisplayItem *item, int start, const char *text, int ignoreCase, XdDisplayItem **foundItem,
                 int *foundIndex)
{
    if (!item || !text || !*text)
        return 0;
    unsigned char first = lower(static_cast<unsigned char>(text[0]), ignoreCase != 0);
    // The character after the given index; past the end of the item the next one.
    int position = start < 0 ? 0 : start + 1;
    // The start applies to the first item only. Resetting position in the loop header also covers
    // the case where that item is skipped for not being text.
    for (XdDisplayItem *it = item; it; it = it->next, position = 0) {
        if (it->type != &XdTypeText)
            continue;
        const char *s = it->u.text.string;
        for (int i = position; i < it->u.text.length; ++i) {
            // Comparing the first character is a cheap filter before the full comparison, which
            // may run across several items.
            if (lower(static_cast<unsigned char>(s[i]), ignoreCase != 0) == first &&
                XdMatchText(it, i, text, ignoreCase)) {
                *foundItem = it;
                *foundIndex = i;
                return 1;
            }
        }
    }
    return 0;
}

// Sets the selection box around length characters from index on. It leaves selectState alone, and
// XdTextSelection reports nothing until the caller has put that into an active state.
void XdSelectText(XdDrawContext *context, XdDisplayItem *item, int index, int length)
{
    if (!context || !item || item->type != &XdTypeText)
        return;
    index = std::clamp(index, 0, item->u.text.length);
    XdDisplayItem *endItem = item;
    int endIndex;
    // The recorded end is exact where counting is not. Searching "foo bar" over the items "foo"
    // and "bar" skips the blank, so counting 7 characters would use 3 and 3 and run one into the
    // item after; the record ends at index 3 of "bar".
    if (lastMatch.item == item && lastMatch.index == index && lastMatch.length == length && lastMatch.endItem) {
        endItem = lastMatch.endItem;
        endIndex = lastMatch.endIndex;
    } else {
        // Not the last match: count the characters on, skipping leading blanks of the
        // items continued into.
        int left = std::max(0, length);
        endIndex = index;
        // A count that ends exactly at the end of an item stays in that item.
        while (left > endItem->u.text.length - endIndex) {
            left -= endItem->u.text.length - endIndex;
            XdDisplayItem *next = nextText(endItem);
            if (!next) {
                // Nothing is left to add below: the selection ends with the last text item.
                left = 0;
                endIndex = endItem->u.text.length;
                break;
            }
            endItem = next;
            endIndex = 0;
            while (endIndex < endItem->u.text.length && endItem->u.text.string[endIndex] == ' ')
                ++endIndex;
        }
        endIndex += left;
    }
    // The box runs from the top of the first item to the bottom of the last, so XdTextSelection
    // finds its upper edge in one and its lower edge in the other, and takes text items between
    // them whole.
    int startX = item->x1 + XdTextWidth(XdItemFont(item), item->u.text.string, index);
    int endX = endItem->x1 + XdTextWidth(XdItemFont(endItem), endItem->u.text.string, endIndex);
    XdSetSelectionBox(context, startX, item->y1, endX, endItem->y2);
}

// ---- drawing ----

namespace {

void drawText(Display *display, Drawable drawable, XdDrawContext *context, XdDisplayItem *item)
{
    int start = 0, end = 0;
    XdTextSelection(context, item, &start, &end);
    // While a selection is extended, text whose highlight stays as it is keeps its pixels.
    if (context->selectState == XD_SELECT_EXTENDING && start == item->u.text.hlStart && end == item->u.text.hlEnd)
        return;
    // Remembers the range being drawn for the comparison above, so it must not be stored before
    // that test.
    item->u.text.hlStart = start;
    item->u.text.hlEnd = end;
    if (!XdPrepareGC(display, context, item))
        return;

    const char *text = item->u.text.string;
    int length = item->u.text.length;
    XFontStruct *font = XdItemFont(item);
    int ascent, descent;
    XdFontExtents(font, &ascent, &descent);
    long x = static_cast<long>(item->x1) - context->offsetX;
    long baseline = static_cast<long>(item->y1) + ascent - context->offsetY;
    // Checked while the values are still long, since X takes 16-bit positions and larger ones
    // would wrap round to a wrong place.
    if (baseline < -32768 || baseline > 32767 || x > 32767)
        return;
    // X coordinates are 16 bits: text that starts far left of the window is drawn from
    // its first character near the window.
    int skip = 0;
    if (x < -16384) {
        // With x at -20000 and characters 8 pixels wide, the offset is 3616, so 452 characters are
        // skipped and x becomes -16384.
        skip = XdTextFindPosition(item, static_cast<int>(-16384 - x), 0);
        x += XdTextWidth(font, text, skip);
    }
    GC gc = XdGetXdcGC(context);
    GC highlight = nullptr;
    if (start < end) {
        highlight = XdHighlightGC(display, context);
        unsigned long pixel;
        int color = XdItemFontColor(context, item);
        // The context remembers the colour and font last set in the highlight GC, so requests go
        // out only when one changes. The text colour becomes the background of the highlighted
        // part.
        if (color != context->highlightColor && XdColorPixel(context, color, &pixel)) {
            XSetBackground(display, highlight, pixel);
            context->highlightColor = color;
        }
        if (font && font->fid && item->font != context->highlightFont) {
            XSetFont(display, highlight, font->fid);
            context->highlightFont = item->font;
        }
    }
    // Draws the characters from one index up to another. x already belongs to character skip, so
    // the distance is measured from there; empty runs, such as the first when start is 0, draw
    // nothing.
    auto run = [&](int from, int to, GC with) {
        from = std::max(from, skip);
        if (from >= to)
            return;
        long at = x + XdTextWidth(font, text + skip, from - skip);
        if (at > 32767)
            return;
        // The image form also fills the background behind the characters, which is what makes the
        // highlight visible and paints over an earlier one.
        XDrawImageString(display, drawable, with, static_cast<int>(at), static_cast<int>(baseline), text + from,
                         to - from);
    };
    if (start < end) {
        run(0, start, gc);
        run(start, end, highlight);
        run(end, length, gc);
    } else {
        run(0, length, gc);
    }
}

// Releases just the text that XdAddTextN copied, not the item. The null keeps the item from
// pointing at freed memory.
void freeText(XdDisplayItem *item)
{
    XqFree(item->u.text.string);
    item->u.text.string = nullptr;
}

// ---- PostScript ----

int printPsText(FILE *file, XdDrawContext *context, XdDisplayItem *item)
{
    // Has to come before lastItem is read: on a page break it clears that field, and the text is
    // then placed by coordinates and not continued from the page before.
    if (XdPsPrepareItem(file, context, item) < 0)
        return -1;
    const XdDisplayItem *previous = context->lastItem;
    // Text on the same line that starts at or after the previous end continues from the current
    // point, so the words follow the widths of the printer font and not the screen positions.
    bool continues = previous && previous->type == &XdTypeText && previous->y1 == item->y1 &&
                     item->x1 >= previous->x2;
    bool underlined = item->flags & XD_FLAG_UNDERLINED;
    // A gap of any width becomes one blank. If the previous item ends at 120, an item at 126
    // writes "( ) TR" and then its text, while one at 120 writes its text alone.
    if (std::fputs(continues && item->x1 > previous->x2 ? "( ) TR\n(" : "(", file) == EOF)
        return -1;
    if (XdPsWriteString(file, item->u.text.string, item->u.text.length) < 0)
        return -1;
    if (continues)
        return std::fputs(underlined ? ") TRUL\n" : ") TR\n", file) == EOF ? -1 : 0;
    int ascent, descent;
    XdItemFontExtents(item, &ascent, &descent);
    // T and TUL take the baseline, so the ascent is added to the top edge before XdPsY converts
    // it.
    return std::fprintf(file, underlined ? ") %d %d TUL\n" : ") %d %d T\n", item->x1,
                        XdPsY(context, item->y1 + ascent)) < 0
               ? -1
               : 0;
}

} // namespace
