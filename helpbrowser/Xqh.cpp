// Xqh.cpp - cutting an HTML string into parts, and the layout: the layout context,
// its spacing primitives, the font and list stacks, and the walk that calls each
// part's place routine.

#include "Xqh.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The cast is needed because isspace is undefined for negative values, which bytes from 0x80 up
// become where char is signed.
bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Lengths are measured as size_t but the part makers take an int, so a longer run is cut to
// INT32_MAX instead of wrapping to a negative number.
int clampLength(size_t length)
{
    return static_cast<int>(std::min<size_t>(length, INT32_MAX));
}

// Returns a part that owns its own copy of the text, or null; when the copy fails, the part goes
// back through XqhFreePart so that it does not leak.
XqhPart *makePart(const XqhPartType *type, const char *text, size_t length)
{
    XqhPart *part = XqhAllocPart();
    if (!part)
        return nullptr;
    part->type = type;
    part->text = XqStrndup(text, length);
    if (!part->text) {
        XqhFreePart(part);
        return nullptr;
    }
    return part;
}

// The caller keeps the tail in *last, so adding a part needs no walk through the list. A null part
// is ignored, which lets callers pass a maker's result unchecked.
void append(XqhPartList *list, XqhPart **last, XqhPart *part)
{
    if (!part)
        return;
    if (*last)
        (*last)->next = part;
    else
        list->first = part;
    *last = part;
    ++list->count;
}

XqhPartList *newList()
{
    auto *list = static_cast<XqhPartList *>(XqMalloc(sizeof(XqhPartList)));
    if (list) {
        list->first = nullptr;
        list->count = 0;
    }
    return list;
}

// Tag names of 100 characters or more are unknown markup.
constexpr size_t kMaxTagName = 100;

} // namespace

// ---- parts ----

XqhPart *XqhMakeTextPartN(const char *text, int length)
{
    // A negative length counts as 0 and gives a part with empty text.
    return makePart(&XqhPartTypeText, text, static_cast<size_t>(std::max(0, length)));
}

XqhPart *XqhMakeUnknownPartN(const char *text, int length)
{
    return makePart(&XqhPartTypeUnknownMarkup, text, static_cast<size_t>(std::max(0, length)));
}

// Takes the inside of a tag, without its angle brackets. For "A  HREF=x" the name is "a" after
// lowering, the blanks are skipped and the part's text is "HREF=x". When the name is not in the
// table, the whole inside is kept as unknown markup.
XqhPart *XqhMakeMarkupPartN(const char *text, int length)
{
    size_t size = static_cast<size_t>(std::max(0, length));
    size_t name = 0;
    while (name < size && !isBlank(text[name]))
        ++name;
    // The bound keeps the name within lower, which gets no terminator, so the lookup is passed the
    // length. An empty name, as in "<>", also ends as unknown markup.
    if (name > 0 && name < kMaxTagName) {
        char lower[kMaxTagName];
        for (size_t i = 0; i < name; ++i)
            lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (const XqhPartType *type = XqhFindPartType(lower, static_cast<int>(name))) {
            size_t rest = name;
            while (rest < size && isBlank(text[rest]))
                ++rest;
            return makePart(type, text + rest, size - rest);
        }
    }
    return makePart(&XqhPartTypeUnknownMarkup, text, size);
}

int XqhPartIsText(const XqhPart *part)
{
    return part && part->type == &XqhPartTypeText;
}

int XqhPartIsUnknownMarkup(const XqhPart *part)
{
    return part && part->type == &XqhPartTypeUnknownMarkup;
}

int XqhPartIsKnownMarkup(const XqhPart *part)
{
    return part && part->type && !XqhPartIsText(part) && !XqhPartIsUnknownMarkup(part);
}

// Cuts one part off the front and moves the cursor past it. Null means the end of the string or a
// part that could not be made; in the second case the cursor has already moved.
XqhPart *XqhNextPart(const char **cursor)
{
    const char *at = cursor ? *cursor : nullptr;
    if (!at || !*at)
        return nullptr;
    // Comments must be tested before ordinary tags, since a comment may contain '>' and would
    // otherwise end there. An unclosed comment takes the rest of the string. Its delimiters stay
    // in the text, unlike the brackets of a tag.
    if (std::strncmp(at, "<!--", 4) == 0) {
        const char *end = std::strstr(at + 4, "-->");
        size_t length = end ? static_cast<size_t>(end + 3 - at) : std::strlen(at);
        *cursor = at + length;
        return XqhMakeUnknownPartN(at, clampLength(length));
    }
    if (*at == '<') {
        const char *close = std::strchr(at + 1, '>');
        // A '<' that is never closed is plain text: "a < b" gives the text parts "a " and "< b".
        if (!close) {
            size_t length = std::strlen(at);
            *cursor = at + length;
            return XqhMakeTextPartN(at, clampLength(length));
        }
        *cursor = close + 1;
        return XqhMakeMarkupPartN(at + 1, clampLength(static_cast<size_t>(close - at - 1)));
    }
    const char *open = std::strchr(at, '<');
    size_t length = open ? static_cast<size_t>(open - at) : std::strlen(at);
    *cursor = at + length;
    return XqhMakeTextPartN(at, clampLength(length));
}

XqhPart *XqhNextPartPlaintext(const char **cursor)
{
    const char *at = cursor ? *cursor : nullptr;
    if (!at || !*at)
        return nullptr;
    size_t length = std::strlen(at);
    *cursor = at + length;
    return XqhMakeTextPartN(at, clampLength(length));
}

// A null string is read as an empty one and gives a list with no parts; null is returned only when
// the list itself cannot be allocated.
XqhPartList *XqhStringToParts(const char *string)
{
    XqhPartList *list = newList();
    if (!list)
        return nullptr;
    XqhPart *last = nullptr;
    const char *cursor = string ? string : "";
    while (XqhPart *part = XqhNextPart(&cursor)) {
        append(list, &last, part);
        // The flagged tag is already in the list, and everything behind it becomes one text part
        // in which '<' has no meaning.
        if (part->type->flags & XQH_MARK_PLAINTEXT) {
            append(list, &last, XqhNextPartPlaintext(&cursor));
            break;
        }
    }
    return list;
}

XqhPartList *XqhStringToPartsP(const char *string)
{
    XqhPartList *list = XqhStringToParts(string);
    if (!list || list->count == 0)
        return list;
    bool unknown = false;
    for (XqhPart *part = list->first; part; part = part->next) {
        if (XqhPartIsKnownMarkup(part))
            return list;
        unknown = unknown || XqhPartIsUnknownMarkup(part);
    }
    // No known tag at all: the document is shown as plain text, its unknown markup
    // included as it stands.
    XqhPart *plaintext = XqhMakeMarkupPartN("plaintext", 9);
    if (!plaintext)
        return list;
    if (unknown) {
        // The original string is used because the parts of unknown tags have lost their brackets:
        // "a <foo> b" becomes the plaintext tag and one text "a <foo> b". It is copied before the
        // old parts are freed, so a failure leaves the list intact.
        XqhPart *whole = XqhMakeTextPartN(string, clampLength(std::strlen(string)));
        if (!whole) {
            XqhFreePart(plaintext);
            return list;
        }
        for (XqhPart *part = list->first; part;) {
            // The link must be read before the part is given back.
            XqhPart *next = part->next;
            XqhFreePart(part);
            part = next;
        }
        plaintext->next = whole;
        list->first = plaintext;
        list->count = 2;
        return list;
    }
    // With text parts only, nothing was lost in cutting, so the tag is simply put in front of
    // them.
    plaintext->next = list->first;
    list->first = plaintext;
    ++list->count;
    return list;
}

// ---- layout primitives ----

XFontStruct *XqhCurrentFont(XqhLayoutContext *layout)
{
    return XdContextFont(layout->context, layout->font);
}

// Turns the pending space into a real position. Breaks and blanks only record what they want, so
// this must run before anything is placed; clearing both values keeps the space from being applied
// twice.
void XqhUpdateCurXY(XqhLayoutContext *layout)
{
    layout->curX += layout->pendingH;
    layout->lineTop += layout->pendingV;
    layout->maxY = std::max(layout->maxY, layout->lineTop);
    layout->pendingH = 0;
    layout->pendingV = 0;
}

// Starts a new line below everything placed so far. Successive breaks do not add up, the largest
// wins: with lineTop 10 and maxY 24, a break of 2 followed by one of 10 leaves lineTop 24 and
// pendingV 10, not 12.
void XqhVertSpace(XqhLayoutContext *layout, int space)
{
    if (layout->lineTop < layout->maxY) {
        layout->lineTop = layout->maxY;
        layout->pendingV = 0;
    }
    layout->curX = 0;
    // Two open lists with an indent of 40 and a left margin of 10 give 90. The result replaces
    // pendingH, so blanks pending at the end of the old line are dropped.
    long indent = static_cast<long>(layout->listDepth) * layout->values.listIndent + layout->definitionIndent +
                  layout->leftMargin;
    layout->pendingH = static_cast<int>(std::clamp(indent, 0L, 1L << 24));
    layout->pendingV = std::max(layout->pendingV, space);
    layout->somethingOnLine = 0;
}

// The widest request wins, so a run of blanks takes the room of one.
void XqhHorizSpace(XqhLayoutContext *layout, int space)
{
    if (space < 0)
        space = XdTextWidth(XqhCurrentFont(layout), " ", 1);
    layout->pendingH = std::max(layout->pendingH, space);
}

void XqhLineBreak(XqhLayoutContext *layout)
{
    XqhVertSpace(layout, layout->values.lineSpacing);
}

// Adding the space already pending makes repeated breaks pile up, unlike XqhLineBreak: with a line
// spacing of 2, three in a row leave 2, 4, then 6.
void XqhMultiLineBreak(XqhLayoutContext *layout)
{
    XqhVertSpace(layout, layout->values.lineSpacing + layout->pendingV);
}

void XqhPgfBreak(XqhLayoutContext *layout)
{
    // This must be cleared first, because XqhVertSpace computes the new line's indent from it.
    layout->definitionIndent = 0;
    XqhVertSpace(layout, layout->values.paragraphSpacing);
}

void XqhAddHRule(XqhLayoutContext *layout)
{
    XqhPgfBreak(layout);
    // Applies the break's indent and space, so the rule is drawn at its final height; without
    // wrapping it ends at x 10.
    XqhUpdateCurXY(layout);
    XdSetColor(layout->list, layout->color);
    int end = layout->wrapWidth > 0 ? layout->wrapWidth : 10;
    if (XdDisplayItem *line = XdAddLine(layout->list, layout->curX, layout->maxY, end, layout->maxY)) {
        line->appData = layout->part;
        if (layout->part && !layout->part->firstItem)
            layout->part->firstItem = line;
    }
    XqhPgfBreak(layout);
}

// The stack holds the fonts to return to, while the current one stays in layout->font. Entries are
// single bytes, hence the clamp to 0..255. If the stack cannot grow, the font stays unchanged.
void XqhPushFont(XqhLayoutContext *layout, int font)
{
    if (layout->fontDepth == layout->fontCapacity) {
        int capacity = layout->fontCapacity ? layout->fontCapacity * 2 : 10;
        auto *grown = static_cast<unsigned char *>(XqRealloc(layout->fontStack, static_cast<size_t>(capacity)));
        if (!grown)
            return;
        layout->fontStack = grown;
        layout->fontCapacity = capacity;
    }
    layout->fontStack[layout->fontDepth++] = static_cast<unsigned char>(layout->font);
    layout->font = std::clamp(font, 0, 255);
}

void XqhPopFont(XqhLayoutContext *layout)
{
    // With nothing left to pop, the font falls back to index 0.
    layout->font = layout->fontDepth > 0 ? layout->fontStack[--layout->fontDepth] : 0;
}

// The deeper indent shows from the next break on, when XqhVertSpace reads listDepth.
void XqhPushList(XqhLayoutContext *layout, const XqhListType *type)
{
    if (!type)
        return;
    if (layout->listDepth == layout->listCapacity) {
        int capacity = layout->listCapacity ? layout->listCapacity * 2 : 10;
        auto *grown = static_cast<XqhListState *>(
            XqRealloc(layout->lists, sizeof(XqhListState) * static_cast<size_t>(capacity)));
        if (!grown)
            return;
        layout->lists = grown;
        layout->listCapacity = capacity;
    }
    layout->lists[layout->listDepth++] = XqhListState{type, 0};
}

// A stray end tag finds the stack empty and changes nothing.
void XqhPopList(XqhLayoutContext *layout)
{
    if (layout->listDepth > 0)
        --layout->listDepth;
}

// ---- the layout ----

void XqhDefaultLayoutValues(XqhLayoutValues *values)
{
    values->marginTop = 10;
    values->marginLeft = 10;
    values->lineSpacing = 2;
    values->paragraphSpacing = 10;
    values->listIndent = 40;
    values->bulletExdent = 15;
    values->underlineDescent = 2;
    values->showUnknownMarks = 0;
}

XdDisplayList *XqhLayoutParts(const XqhLayoutValues *values, Widget widget, XqhPartList *parts,
                              XdDrawContext *context, int width, char **title)
{
    if (title)
        *title = nullptr;
    XdDisplayList *list = XdCreateList();
    if (!list)
        return nullptr;
    XdSetContext(list, context);

    XqhLayoutContext layout;
    // Null pointers and zero capacities are the empty state that the push routines grow from and
    // that XqFree is given at the end.
    std::memset(&layout, 0, sizeof layout);
    layout.widget = widget;
    if (values)
        layout.values = *values;
    else
        XqhDefaultLayoutValues(&layout.values);
    layout.list = list;
    layout.context = context;
    layout.wrapWidth = width;
    layout.leftMargin = layout.values.marginLeft;
    layout.curX = layout.values.marginLeft;
    // The top margin is pending like any other space, so an opening paragraph break merges with it
    // instead of adding to it.
    layout.pendingV = layout.values.marginTop;
    layout.color = 1;

    if (parts) {
        // A layout for another width starts from parts that point at no old items.
        for (XqhPart *part = parts->first; part; part = part->next) {
            // XqhAddHRule and XqhImagePlace set firstItem only while it is null, so an old pointer
            // would otherwise stay.
            part->firstItem = nullptr;
            part->anchor = nullptr;
        }
        for (XqhPart *part = parts->first; part; part = part->next) {
            if (!part->type || !part->type->place)
                continue;
            // Set before the call because primitives such as XqhAddHRule tie their items to
            // layout->part.
            layout.part = part;
            part->type->place(part, &layout);
        }
    }
    if (title)
        *title = XqStrndup(layout.title ? layout.title : "", static_cast<size_t>(layout.titleLength));
    XqFree(layout.title);
    XqFree(layout.fontStack);
    XqFree(layout.lists);
    XqFree(layout.line);
    return list;
}

XdDisplayList *XqhPartsToDlist(Widget widget, XqhPartList *parts, XdDrawContext *context, int width)
{
    XqhLayoutValues values;
    // The defaults go in first, since XtVaGetValues leaves a variable alone when the widget lacks
    // that resource.
    XqhDefaultLayoutValues(&values);
    if (!widget)
        return XqhLayoutParts(&values, nullptr, parts, context, width, nullptr);
    // Xt writes a value of Boolean size, so it cannot be pointed at the int field directly.
    Boolean showUnknown = False;
    XtVaGetValues(widget, "marginTop", &values.marginTop, "marginLeft", &values.marginLeft, "lineSpacing",
                  &values.lineSpacing, "paragraphSpacing", &values.paragraphSpacing, "listIndent",
                  &values.listIndent, "bulletExdent", &values.bulletExdent, "underlineDescent",
                  &values.underlineDescent, "showUnknownMarks", &showUnknown, nullptr);
    values.showUnknownMarks = showUnknown != False;
    char *title = nullptr;
    XdDisplayList *list = XqhLayoutParts(&values, widget, parts, context, width, &title);
    // A document without a title sets an empty one, which clears that of the document before.
    XtVaSetValues(widget, "title", title ? title : "", nullptr);
    XqFree(title);
    return list;
}
