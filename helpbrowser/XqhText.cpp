// XqhText.cpp - text in the layout: entity decoding, words collected into lines and
// wrapped at the width, preformatted lines, strings placed with their underline and
// strike-through lines, bullets, and unknown markup shown on request.

#include "Xqh.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// Turns text parts into display items at the layout's current position. XqhTextPlace decodes a
// part's entities, then either places its preformatted lines directly or splits it into words.
// XqhTextPlaceWord collects these in the layout's line buffer, which is flushed as one item when
// the next word does not fit and at the end of the part. Since no words are carried into the next
// part, an item has one font, one colour and one owning part. Placing advances curX, raises maxY
// and sets somethingOnLine, on which later breaks and spaces depend.
bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isLetter(char c)
{
    // Plain ASCII whatever the locale, so an accented byte or a digit ends an entity name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int lookupEntity(const char *name, size_t length)
{
    for (int i = 0; i < XqhAmpCodeCount; ++i) {
        const char *candidate = XqhAmpCodes[i].name;
        // The name is not NUL-terminated, so its length is checked first. Case must count, as
        // Aacute and aacute are different characters.
        if (std::strlen(candidate) == length && std::memcmp(candidate, name, length) == 0)
            return XqhAmpCodes[i].character;
    }
    return -1;
}

// Grows a layout buffer to hold need bytes, doubling from start.
bool reserve(char **buffer, int *capacity, long need, int start)
{
    if (need <= *capacity)
        return true;
    // With a start of 100, a need of 250 gives 100, 200, then 400.
    long size = *capacity ? *capacity : start;
    while (size < need)
        size *= 2;
    if (size > INT32_MAX)
        return false;
    auto *grown = static_cast<char *>(XqRealloc(*buffer, static_cast<size_t>(size)));
    // The old buffer and capacity stay in place, and the text collected so far with them.
    if (!grown)
        return false;
    *buffer = grown;
    *capacity = static_cast<int>(size);
    return true;
}

// Places a string in the given colour, or in the anchor or text colour when it is -1.
XdDisplayItem *placeString(XqhLayoutContext *layout, const char *text, int length, int color)
{
    XqhUpdateCurXY(layout);
    XdDisplayList *list = layout->list;
    XFontStruct *font = XqhCurrentFont(layout);
    int ascent, descent;
    XdFontExtents(font, &ascent, &descent);
    // With lineTop 100, ascent 12 and descent 3 the baseline is 112 and maxY becomes at least 115.
    int baseline = layout->lineTop + ascent;
    layout->maxY = std::max(layout->maxY, baseline + descent);
    // An explicit colour holds even inside an anchor.
    if (color < 0)
        color = layout->anchor ? 3 : layout->color;
    XdSetFont(list, layout->font);
    XdSetColor(list, color);
    XdDisplayItem *item = XdAddTextN(list, layout->curX, baseline, text, length);
    // Without an item the position does not move on.
    if (!item)
        return nullptr;
    XqhPart *part = layout->part;
    item->appData = part;
    // Only the first item is kept, so a part wrapped over several lines is found by its top line;
    // XqhFindAnchorY relies on this.
    if (part && !part->firstItem)
        part->firstItem = item;
    int width = item->x2 - item->x1;
    if (layout->anchor || (layout->style & 1)) {
        item->flags |= XD_FLAG_UNDERLINED;
        int y = baseline + layout->values.underlineDescent;
        if (XdDisplayItem *line = XdAddLine(list, layout->curX, y, layout->curX + width, y)) {
            line->flags |= XD_FLAG_UNDERLINE;
            line->appData = part;
        }
    }
    if (layout->style & 2) {
        // Four tenths of the ascent above the baseline: with an ascent of 12, 48 / 10 gives 4
        // pixels.
        int y = baseline - ascent * 4 / 10;
        if (XdDisplayItem *line = XdAddLine(list, layout->curX, y, layout->curX + width, y))
            line->appData = part;
    }
    layout->curX += width;
    layout->somethingOnLine = 1;
    return item;
}

// One line of preformatted text, tabs expanded to the next multiple of 8 characters.
// An empty line places no item but still takes the height of a line.
void placePreformattedLine(XqhLayoutContext *layout, const char *text, size_t length)
{
    // Lines are cut at the newline, so text with CR LF ends leaves the CR here.
    if (length > 0 && text[length - 1] == '\r')
        --length;
    std::string line;
    line.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // After "ab" a tab adds 6 blanks; at column 8 it adds a full 8.
        if (text[i] == '\t')
            line.append(8 - line.size() % 8, ' ');
        else
            line += text[i];
    }
    if (line.empty()) {
        XqhUpdateCurXY(layout);
        int ascent, descent;
        XdFontExtents(XqhCurrentFont(layout), &ascent, &descent);
        layout->maxY = std::max(layout->maxY, layout->lineTop + ascent + descent);
        return;
    }
    if (line.size() > INT32_MAX)
        line.resize(INT32_MAX);
    XqhTextPlaceString(layout, line.data(), static_cast<int>(line.size()));
}

} // namespace

void XqhDecodeEntities(XqhPart *part)
{
    // Decoding overwrites the text, so it must happen once even if the part is placed again: a
    // second pass would turn "&amp;lt;", decoded to "&lt;", into "<".
    if (!part || !part->text || (part->flags & XQH_PART_DECODED))
        return;
    part->flags |= XQH_PART_DECODED;
    const char *read = part->text;
    // Writing in place works because an entity yields at most one character and is longer than
    // that, so write never passes read.
    char *write = part->text;
    while (*read) {
        if (*read != '&') {
            *write++ = *read++;
            continue;
        }
        ++read;
        if (*read == '#' && std::isdigit(static_cast<unsigned char>(read[1]))) {
            // Reduced while it is read, so that no number of digits can overflow.
            unsigned code = 0;
            // For 321 the code goes 3, 32, then 321 % 256 = 65; only the low eight bits count.
            for (++read; std::isdigit(static_cast<unsigned char>(*read)); ++read)
                code = (code * 10 + static_cast<unsigned>(*read - '0')) % 256;
            if (*read == ';')
                ++read;
            // A NUL would end the text here and lose the rest of it.
            if (code != 0)
                *write++ = static_cast<char>(code);
            continue;
        }
        const char *name = read;
        while (isLetter(*read) && read - name < 99)
            ++read;
        int character = lookupEntity(name, static_cast<size_t>(read - name));
        if (character > 0)
            *write++ = static_cast<char>(character);
        if (*read == ';')
            ++read;
    }
    *write = '\0';
}

XdDisplayItem *XqhTextPlaceString(XqhLayoutContext *layout, const char *text, int length)
{
    return placeString(layout, text, length, -1);
}

void XqhTextFlushLine(XqhLayoutContext *layout)
{
    if (layout->lineLength == 0)
        return;
    XqhTextPlaceString(layout, layout->line, layout->lineLength);
    layout->lineLength = 0;
    // The width describes the buffered words, so it must be reset together with the length.
    layout->lineWidth = 0;
}

void XqhTextPlaceWord(XqhLayoutContext *layout, const char *word, int length)
{
    if (length <= 0)
        return;
    if (layout->titleMode) {
        // The 2 covers the joining blank and the NUL: 5 characters held and a word of 4 need 11
        // bytes.
        long need = static_cast<long>(layout->titleLength) + length + 2;
        if (need > layout->titleCapacity) {
            // The title grows by 100 bytes beyond what it needs.
            auto *grown = static_cast<char *>(XqRealloc(layout->title, static_cast<size_t>(need + 100)));
            if (!grown)
                return;
            layout->title = grown;
            layout->titleCapacity = static_cast<int>(need + 100);
        }
        if (layout->titleLength > 0)
            layout->title[layout->titleLength++] = ' ';
        std::memcpy(layout->title + layout->titleLength, word, static_cast<size_t>(length));
        layout->titleLength += length;
        layout->title[layout->titleLength] = '\0';
        return;
    }
    XFontStruct *font = XqhCurrentFont(layout);
    int width = XdTextWidth(font, word, length);
    int blank = layout->lineLength ? XdTextWidth(font, " ", 1) : 0;
    long wanted = static_cast<long>(layout->lineWidth) + blank + width;
    // A width of 0 or less turns wrapping off. Reaching the width exactly already wraps: at curX
    // 10, with nothing pending, 300 collected, a blank of 4 and a word of 86 come to 400 and do
    // not fit in 400.
    if (layout->wrapWidth > 0 &&
        static_cast<long>(layout->curX) + layout->pendingH + wanted >= layout->wrapWidth) {
        // The words before this one fill the line.  A word alone that is wider than the
        // line goes on a line of its own, after one break.
        if (layout->lineLength > 0) {
            // The flush must come before the break, or the collected words would land on the new
            // line.
            XqhTextFlushLine(layout);
            XqhLineBreak(layout);
        } else if (layout->somethingOnLine) {
            // On a line that is still empty no break is made, as an overlong word would only leave
            // a blank line above it.
            XqhLineBreak(layout);
        }
        blank = 0;
    }
    // Checked after the wrap, since a flush has set lineLength back to 0.
    if (!reserve(&layout->line, &layout->lineCapacity, static_cast<long>(layout->lineLength) + length + 2, 100))
        return;
    if (blank)
        layout->line[layout->lineLength++] = ' ';
    std::memcpy(layout->line + layout->lineLength, word, static_cast<size_t>(length));
    layout->lineLength += length;
    layout->line[layout->lineLength] = '\0';
    layout->lineWidth += blank + width;
}

void XqhTextPlace(XqhPart *part, XqhLayoutContext *layout)
{
    if (layout->anchor)
        part->anchor = layout->anchor;
    // Done before the split into words, so a blank that comes from an entity separates words like
    // a typed one.
    if (!layout->plaintext)
        XqhDecodeEntities(part);
    const char *text = part->text ? part->text : "";
    size_t length = std::strlen(text);
    if (layout->preformatted) {
        const char *line = text;
        for (const char *end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1) {
            placePreformattedLine(layout, line, static_cast<size_t>(end - line));
            XqhMultiLineBreak(layout);
        }
        // Text after the last newline gets no break, so the next part continues on its line.
        if (*line)
            placePreformattedLine(layout, line, std::strlen(line));
        return;
    }
    if (length == 0)
        return;
    // Splitting drops the blanks at both ends of a part, so they are asked for separately, here
    // and at the end; otherwise words on either side of a tag would run together. At the start of
    // a line a leading blank is ignored.
    if (isBlank(text[0]) && layout->somethingOnLine)
        XqhHorizSpace(layout, -1);
    for (const char *at = text; *at;) {
        while (isBlank(*at))
            ++at;
        const char *start = at;
        while (*at && !isBlank(*at))
            ++at;
        if (at > start)
            XqhTextPlaceWord(layout, start, static_cast<int>(std::min<long>(at - start, INT32_MAX)));
    }
    // The next part may change the font, colour or anchor, which are read only when the line is
    // placed.
    XqhTextFlushLine(layout);
    if (isBlank(text[length - 1]))
        XqhHorizSpace(layout, -1);
}

void XqhPlaceBullet(XqhLayoutContext *layout)
{
    XqhUpdateCurXY(layout);
    XFontStruct *font = XqhCurrentFont(layout);
    int ascent, descent;
    XdFontExtents(font, &ascent, &descent);
    int widthO = XdTextWidth(font, "O", 1);
    // With an "O" 10 wide the dot is 6 across, and the advance of 10 below leaves a gap of 4.
    int diameter = widthO * 6 / 10;
    int baseline = layout->lineTop + ascent;
    // Raises the dot by a tenth of the ascent, 1 pixel for an ascent of 12.
    int bottom = baseline - ascent / 10;
    int color = layout->anchor ? 3 : layout->color;
    XdSetColor(layout->list, color);
    XdSetFont(layout->list, layout->font);
    XdDisplayItem *item =
        XdAddFilledEllipse(layout->list, layout->curX, bottom - diameter, layout->curX + diameter, bottom);
    if (item) {
        item->appData = layout->part;
        if (layout->part && !layout->part->firstItem)
            layout->part->firstItem = item;
    }
    if (layout->anchor) {
        int y = baseline + layout->values.underlineDescent;
        if (XdDisplayItem *line = XdAddLine(layout->list, layout->curX, y, layout->curX + widthO, y)) {
            line->flags |= XD_FLAG_UNDERLINE;
            line->appData = layout->part;
        }
    }
    layout->maxY = std::max(layout->maxY, baseline + descent);
    layout->curX += widthO;
    layout->somethingOnLine = 1;
}

void XqhUnknownMarkupPlace(XqhPart *part, XqhLayoutContext *layout)
{
    if (!layout->values.showUnknownMarks || !part->text || !*part->text)
        return;
    XqhHorizSpace(layout, -1);
    size_t length = std::min<size_t>(std::strlen(part->text), INT32_MAX);
    // Placed directly in colour 2, as one piece that is neither decoded nor wrapped.
    placeString(layout, part->text, static_cast<int>(length), 2);
    XqhHorizSpace(layout, -1);
}
