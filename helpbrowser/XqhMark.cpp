// XqhMark.cpp - the markup table and what each known tag does to the layout, the
// entity table, the attributes of a tag, and the positions of named anchors.

#include "Xqh.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Gives each known tag a row in a table, and each row a place routine that changes the layout
// context: its font stack, style bits, list stack, anchor and mode flags. Text placed afterwards
// reads that state, so a tag takes effect only through the order in which parts are placed. End
// tags are not matched with their start tags; each routine acts on the state it finds. The
// attribute parser serves the anchors, both for links and for finding the position of a named one,
// which works only after the text has been laid out.
const XqhListType listUl = {"ul", XQH_LIST_BULLETS};
const XqhListType listOl = {"ol", XQH_LIST_NUMBERS};
const XqhListType listDl = {"dl", XQH_LIST_PLAIN};
const XqhListType listBlockquote = {"blockquote", XQH_LIST_PLAIN};

// ---- place routines ----

void anchorStart(XqhPart *part, XqhLayoutContext *layout)
{
    // Only a tag with href makes following text a link; a pure name anchor leaves the current
    // state alone. The null value asks for presence alone, so an empty href counts too.
    if (XqhMarkAttr(part->text, "href", nullptr))
        layout->anchor = part;
}

void anchorEnd(XqhPart *, XqhLayoutContext *layout)
{
    // There is one current anchor and no stack, so the end tag of an inner anchor ends the outer
    // one as well.
    layout->anchor = nullptr;
}

void paragraphBreak(XqhPart *, XqhLayoutContext *layout)
{
    XqhPgfBreak(layout);
}

void pushFont(XqhPart *part, XqhLayoutContext *layout)
{
    XqhPushFont(layout, part->type->number);
}

void popFont(XqhPart *, XqhLayoutContext *layout)
{
    XqhPopFont(layout);
}

void setStyle(XqhPart *part, XqhLayoutContext *layout)
{
    layout->style |= part->type->number;
}

void clearStyle(XqhPart *part, XqhLayoutContext *layout)
{
    // Styles are bits and not counted: underline (1) and strike (2) can be on together, but one
    // end tag ends its style however often it was started.
    layout->style &= ~part->type->number;
}

void headerStart(XqhPart *part, XqhLayoutContext *layout)
{
    XqhPushFont(layout, part->type->number);
    // The break is made with the heading's font already current; headerEnd pops first, so its
    // break is made with the surrounding font.
    XqhPgfBreak(layout);
}

void headerEnd(XqhPart *, XqhLayoutContext *layout)
{
    XqhPopFont(layout);
    XqhPgfBreak(layout);
}

// A line break; inside a list the marker goes bulletExdent left of the item's x, and
// the item's text starts at that x again (at least one blank after the marker).
void listItem(XqhPart *, XqhLayoutContext *layout)
{
    XqhLineBreak(layout);
    // Outside a list the tag is a plain line break, and lists[listDepth - 1] below would lie
    // before the array.
    if (layout->listDepth == 0)
        return;
    XqhListState &list = layout->lists[layout->listDepth - 1];
    XqhUpdateCurXY(layout);
    int original = layout->curX;
    // With the item at x 60 and an exdent of 20 the marker starts at 40. A bullet 10 wide ends at
    // 50, and the gap of 10 brings the text to 60.
    layout->curX -= layout->values.bulletExdent;
    if (list.type->kind == XQH_LIST_BULLETS) {
        XqhPlaceBullet(layout);
    } else if (list.type->kind == XQH_LIST_NUMBERS) {
        char number[32];
        // The counter is raised before it is printed. The longest int, the two characters after it
        // and the NUL take 14 bytes, so length never exceeds what the buffer holds.
        int length = std::snprintf(number, sizeof number, "%d. ", ++list.counter);
        XqhTextPlaceString(layout, number, length);
    }
    int blank = XdTextWidth(XqhCurrentFont(layout), " ", 1);
    // A marker wider than the exdent makes the difference negative; one blank is used instead and
    // the text starts further right. For a plain list nothing was drawn, so the gap is the whole
    // exdent, which restores the item's x.
    XqhHorizSpace(layout, std::max(blank, original - layout->curX));
}

void definitionTerm(XqhPart *part, XqhLayoutContext *layout)
{
    // Set before listItem, which starts the new line and reads the position. The marker still
    // follows the innermost list, so a term inside "ul" gets a bullet, while "dl" is plain and
    // draws none.
    layout->definitionIndent = 0;
    listItem(part, layout);
}

void definitionData(XqhPart *part, XqhLayoutContext *layout)
{
    layout->definitionIndent = layout->values.listIndent;
    listItem(part, layout);
}

void listStart(XqhPart *part, XqhLayoutContext *layout)
{
    XqhPushList(layout, part->type->list);
    XqhPgfBreak(layout);
}

void listEnd(XqhPart *, XqhLayoutContext *layout)
{
    XqhPopList(layout);
    XqhPgfBreak(layout);
}

void horizontalRule(XqhPart *, XqhLayoutContext *layout)
{
    XqhAddHRule(layout);
}

void lineBreak(XqhPart *, XqhLayoutContext *layout)
{
    XqhLineBreak(layout);
}

void titleOn(XqhPart *, XqhLayoutContext *layout)
{
    // While this is set, XqhTextPlaceWord appends words to the title instead of the line.
    layout->titleMode = 1;
}

void titleOff(XqhPart *, XqhLayoutContext *layout)
{
    layout->titleMode = 0;
}

void preformattedStart(XqhPart *part, XqhLayoutContext *layout)
{
    XqhPushFont(layout, part->type->number);
    XqhPgfBreak(layout);
    // From here XqhTextPlace keeps line ends and tabs and no longer wraps.
    layout->preformatted = 1;
}

void preformattedEnd(XqhPart *, XqhLayoutContext *layout)
{
    XqhPopFont(layout);
    XqhPgfBreak(layout);
    layout->preformatted = 0;
}

void plaintextStart(XqhPart *part, XqhLayoutContext *layout)
{
    XqhPushFont(layout, part->type->number);
    XqhPushFont(layout, part->type->number);
    XqhPgfBreak(layout);
    layout->preformatted = 1;
    // Stops entity decoding in XqhTextPlace. The table has no row that ends plaintext, so no later
    // tag clears this flag.
    layout->plaintext = 1;
}

} // namespace

// The columns are the tag name, place routine, flags, number and list type. What the number means
// depends on the routine: a font for pushFont, headerStart and the preformatted tags, a style bit
// for setStyle and clearStyle. The end routines popFont, headerEnd and listEnd do not read their
// rows' number or list. Names are in lower case, as the lookup compares them exactly.
const XqhPartType XqhPartTypeMarkups[] = {
    {"a", anchorStart, XQH_MARK_NAMED, 0, nullptr},
    {"/a", anchorEnd, 0, 0, nullptr},
    {"p", paragraphBreak, 0, 0, nullptr},
    {"b", pushFont, 0, 1, nullptr},
    {"/b", popFont, 0, 1, nullptr},
    {"strong", pushFont, 0, 1, nullptr},
    {"/strong", popFont, 0, 1, nullptr},
    {"i", pushFont, 0, 2, nullptr},
    {"/i", popFont, 0, 2, nullptr},
    {"em", pushFont, 0, 2, nullptr},
    {"/em", popFont, 0, 2, nullptr},
    {"tt", pushFont, 0, 3, nullptr},
    {"/tt", popFont, 0, 3, nullptr},
    {"code", pushFont, 0, 3, nullptr},
    {"/code", popFont, 0, 3, nullptr},
    {"var", pushFont, 0, 3, nullptr},
    {"/var", popFont, 0, 3, nullptr},
    {"samp", pushFont, 0, 3, nullptr},
    {"/samp", popFont, 0, 3, nullptr},
    {"kbd", pushFont, 0, 3, nullptr},
    {"/kbd", popFont, 0, 3, nullptr},
    {"u", setStyle, 0, 1, nullptr},
    {"/u", clearStyle, 0, 1, nullptr},
    {"strike", setStyle, 0, 2, nullptr},
    {"/strike", clearStyle, 0, 2, nullptr},
    {"h1", headerStart, 0, 4, nullptr},
    {"/h1", headerEnd, 0, 4, nullptr},
    {"h2", headerStart, 0, 5, nullptr},
    {"/h2", headerEnd, 0, 5, nullptr},
    {"h3", headerStart, 0, 6, nullptr},
    {"/h3", headerEnd, 0, 6, nullptr},
    {"h4", headerStart, 0, 7, nullptr},
    {"/h4", headerEnd, 0, 7, nullptr},
    {"h5", headerStart, 0, 8, nullptr},
    {"/h5", headerEnd, 0, 8, nullptr},
    {"h6", headerStart, 0, 9, nullptr},
    {"/h6", headerEnd, 0, 9, nullptr},
    {"address", headerStart, 0, 10, nullptr},
    {"/address", headerEnd, 0, 10, nullptr},
    {"li", listItem, 0, 0, nullptr},
    {"dt", definitionTerm, 0, 0, nullptr},
    {"dd", definitionData, 0, 0, nullptr},
    {"ul", listStart, 0, 0, &listUl},
    {"/ul", listEnd, 0, 0, &listUl},
    {"ol", listStart, 0, 0, &listOl},
    {"/ol", listEnd, 0, 0, &listOl},
    {"dl", listStart, 0, 0, &listDl},
    {"/dl", listEnd, 0, 0, &listDl},
    {"blockquote", listStart, 0, 0, &listBlockquote},
    {"/blockquote", listEnd, 0, 0, &listBlockquote},
    {"hr", horizontalRule, 0, 0, nullptr},
    {"br", lineBreak, 0, 0, nullptr},
    {"title", titleOn, 0, 0, nullptr},
    {"/title", titleOff, 0, 0, nullptr},
    {"pre", preformattedStart, 0, 3, nullptr},
    {"/pre", preformattedEnd, 0, 3, nullptr},
    {"plaintext", plaintextStart, XQH_MARK_PLAINTEXT, 3, nullptr},
    {"embed", XqhImageStartPlace, 0, 0, nullptr},
    {"img", XqhImageStartPlace, 0, 0, nullptr},
};
const int XqhPartTypeMarkupCount = static_cast<int>(std::size(XqhPartTypeMarkups));
// Stops the build when a row is added or removed without this number being changed too.
static_assert(std::size(XqhPartTypeMarkups) == 59, "the markup table has 59 rows");

// The special rows: a text run, and markup that is not in the table.
const XqhPartType XqhPartTypeText = {"text", XqhTextPlace, 0, 0, nullptr};
const XqhPartType XqhPartTypeUnknownMarkup = {"markup", XqhUnknownMarkupPlace, 0, 0, nullptr};

const XqhPartType *XqhFindPartType(const char *name, int length)
{
    // Built on the first call and kept. The keys are views of the table's own names, so nothing is
    // copied, and if a name occurred twice the earlier row would win.
    static const std::unordered_map<std::string_view, const XqhPartType *> rows = [] {
        std::unordered_map<std::string_view, const XqhPartType *> made;
        for (int i = 0; i < XqhPartTypeMarkupCount; ++i)
            made.emplace(XqhPartTypeMarkups[i].name, &XqhPartTypeMarkups[i]);
        return made;
    }();
    // A negative length would turn into a huge size in the cast below.
    if (length <= 0)
        return nullptr;
    // Compares exactly length bytes, so the name needs no terminating NUL. Case matters: "UL" does
    // not find "ul".
    auto found = rows.find(std::string_view(name, static_cast<size_t>(length)));
    return found == rows.end() ? nullptr : found->second;
}

// Entities: names and their ISO 8859-1 characters, searched in this order.
const XqhAmpCode XqhAmpCodes[] = {
    {"lt", '<'},        {"LT", '<'},        {"gt", '>'},        {"GT", '>'},        {"amp", '&'},
    {"quot", '"'},      {"AElig", 0xC6},    {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Agrave", 0xC0},
    {"Aring", 0xC5},    {"Atilde", 0xC3},   {"Auml", 0xC4},     {"Ccedil", 0xC7},   {"ETH", 0xD0},
    {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Egrave", 0xC8},   {"Euml", 0xCB},     {"Iacute", 0xCD},
    {"Icirc", 0xCE},    {"Igrave", 0xCC},   {"Iuml", 0xCF},     {"Ntilde", 0xD1},   {"Oacute", 0xD3},
    {"Ocirc", 0xD4},    {"Ograve", 0xD2},   {"Oslash", 0xD8},   {"Otilde", 0xD5},   {"Ouml", 0xD6},
    {"THORN", 0xDE},    {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Ugrave", 0xD9},   {"Uuml", 0xDC},
    {"Yacute", 0xDD},   {"aacute", 0xE1},   {"acirc", 0xE2},    {"aelig", 0xE6},    {"agrave", 0xE0},
    {"amp", '&'},       {"aring", 0xE5},    {"atilde", 0xE3},   {"auml", 0xE4},     {"ccedil", 0xE7},
    {"eacute", 0xE9},   {"ecirc", 0xEA},    {"egrave", 0xE8},   {"eth", 0xF0},      {"euml", 0xEB},
    {"gt", '>'},        {"iacute", 0xED},   {"icirc", 0xEE},    {"igrave", 0xEC},   {"iuml", 0xEF},
    {"lt", '<'},        {"nbsp", ' '},      {"ntilde", 0xF1},   {"oacute", 0xF3},   {"ocirc", 0xF4},
    {"ograve", 0xF2},   {"oslash", 0xF8},   {"otilde", 0xF5},   {"ouml", 0xF6},     {"szlig", 0xDF},
    {"thorn", 0xFE},    {"uacute", 0xFA},   {"ucirc", 0xFB},    {"ugrave", 0xF9},   {"uuml", 0xFC},
    {"yacute", 0xFD},   {"yuml", 0xFF},
};
const int XqhAmpCodeCount = static_cast<int>(std::size(XqhAmpCodes));
// The names lt, gt and amp are listed twice with the same character; the search stops at the
// first, and the count includes both.
static_assert(std::size(XqhAmpCodes) == 72, "the entity table has 72 names");

// ---- attributes ----

namespace {

bool isBlank(char c)
{
    // Bytes from 0x80 up may be negative as char, which isspace does not accept; hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One attribute from the cursor on: the name runs to '=' or white space; after '='
// and white space, a value in double quotes runs to the closing quote (consumed, or
// the end of the text), any other to the next white space.
bool parseAttribute(const char **cursor, std::string_view *name, std::string_view *value, bool *hasValue)
{
    const char *at = *cursor;
    if (!at)
        return false;
    while (isBlank(*at))
        ++at;
    // The cursor is left on the NUL, so a further call fails again instead of running past the
    // text.
    if (!*at) {
        *cursor = at;
        return false;
    }
    const char *start = at;
    // A name may be empty when the text starts with '=', but that '=' is then consumed. Each
    // successful call therefore moves the cursor on, and loops over the attributes end.
    while (*at && *at != '=' && !isBlank(*at))
        ++at;
    *name = std::string_view(start, static_cast<size_t>(at - start));
    *hasValue = false;
    *value = std::string_view();
    // For align=top src="a b.gif" ismap, successive calls give align with top, src with a b.gif,
    // and ismap with hasValue false. An empty pair of quotes gives an empty value with hasValue
    // true.
    if (*at == '=') {
        ++at;
        while (isBlank(*at))
            ++at;
        *hasValue = true;
        if (*at == '"') {
            const char *begin = ++at;
            while (*at && *at != '"')
                ++at;
            *value = std::string_view(begin, static_cast<size_t>(at - begin));
            // Without a closing quote the loop stopped at the NUL, which must not be stepped over.
            if (*at == '"')
                ++at;
        } else {
            const char *begin = at;
            while (*at && !isBlank(*at))
                ++at;
            *value = std::string_view(begin, static_cast<size_t>(at - begin));
        }
    }
    *cursor = at;
    return true;
}

bool sameNameIgnoringCase(std::string_view a, const char *b)
{
    // The view is not NUL-terminated, so the lengths are compared first; this also keeps the loop
    // within both names.
    size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// These hold the results handed out as C strings, so each call overwrites what the one before
// returned. markAttrValue is separate, so XqhGetMarkAttr can be used inside a loop over
// XqhParseNextMarkAttr without spoiling its name and value.
std::string attributeName, attributeValue, markAttrValue;

} // namespace

// To walk a tag's attributes, point the cursor at its text and call until 0 comes back. Name and
// value stay valid only until the next call, and are left as they were at the end. A value of NULL
// means there was no '=', an empty string that nothing followed it.
int XqhParseNextMarkAttr(const char **cursor, const char **name, const char **value)
{
    std::string_view n, v;
    bool hasValue;
    if (!parseAttribute(cursor, &n, &v, &hasValue))
        return 0;
    attributeName.assign(n);
    attributeValue.assign(v);
    *name = attributeName.c_str();
    *value = hasValue ? attributeValue.c_str() : nullptr;
    return 1;
}

bool XqhMarkAttr(const char *attributes, const char *name, std::string *value)
{
    if (!attributes || !name)
        return false;
    const char *cursor = attributes;
    std::string_view n, v;
    bool hasValue;
    while (parseAttribute(&cursor, &n, &v, &hasValue)) {
        // The first attribute of that name wins. One without a value sets *value to an empty
        // string, so the caller cannot tell the two apart; when none matches, *value is unchanged.
        if (sameNameIgnoringCase(n, name)) {
            if (value)
                value->assign(v);
            return true;
        }
    }
    return false;
}

const char *XqhGetMarkAttr(const char *attributes, const char *name)
{
    if (!XqhMarkAttr(attributes, name, &markAttrValue))
        return nullptr;
    // Valid until the next call; a caller that needs two attributes at once must copy the first.
    return markAttrValue.c_str();
}

// ---- named anchors ----

int XqhFindAnchorY(XqhPartList *parts, const char *name)
{
    if (!parts || !name)
        return -1;
    std::string value;
    for (XqhPart *part = parts->first; part; part = part->next) {
        if (!part->type || !(part->type->flags & XQH_MARK_NAMED))
            continue;
        // The attribute's name is matched in any case, but the anchor's own name must match
        // exactly.
        if (!XqhMarkAttr(part->text, "name", &value) || value != name)
            continue;
        // An anchor tag draws nothing itself, so the position is that of the first item placed at
        // or after it. In an anchor followed by a heading, the tags have no item and the heading's
        // text gives the y.
        for (XqhPart *from = part; from; from = from->next)
            if (from->firstItem)
                return from->firstItem->y1;
        // No part from here to the end has an item, so a later anchor of the same name could not
        // have one either.
        return -1;
    }
    return -1;
}
