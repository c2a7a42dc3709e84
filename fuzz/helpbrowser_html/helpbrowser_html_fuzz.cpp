// Fuzz target for the help browser's HTML.  The first byte chooses the wrap width
// (times 8; 0 means no wrapping), the second the font cell width (0..15, so zero-width
// fonts come up) and whether unknown markup is shown; the rest is the document.  The
// document is parsed, laid out, written as plain text and PostScript, searched, and a
// selection over it is extracted.

#include "Xdl.h"
#include "Xqh.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

FILE *sink()
{
    static FILE *file = std::fopen("/dev/null", "w");
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int width = data[0] * 8;
    int cell = data[1] & 15;
    std::string html(reinterpret_cast<const char *>(data + 2), size - 2);

    XdDrawContext *context = XdCreateContext(nullptr);
    for (int font = 0; font < 11; ++font)
        XdDefineCellFont(context, font, cell + (font & 3), 8 + font, font % 4);
    XdSetContextCharSize(context);
    XdSetTextMargin(context, 10);
    XdSetPsPageSize(context, 560, 200, 15, (data[1] >> 5) * 0.3);

    XqhLayoutValues values;
    XqhDefaultLayoutValues(&values);
    values.showUnknownMarks = data[1] & 16;
    XqhPartList *parts = XqhStringToPartsP(html.c_str());
    char *title = nullptr;
    XdDisplayList *list = XqhLayoutParts(&values, nullptr, parts, context, width, &title);

    for (XqhPart *part = parts->first; part; part = part->next) {
        if (!XqhPartIsKnownMarkup(part))
            continue;
        const char *cursor = part->text, *name, *value;
        while (XqhParseNextMarkAttr(&cursor, &name, &value)) {
        }
        XqhGetMarkAttr(part->text, "href");
        if (const char *anchor = XqhGetMarkAttr(part->text, "name"))
            XqhFindAnchorY(parts, std::string(anchor).c_str());
    }

    XdPrintText(sink(), context, list);
    XdSetPsAutoScaleDown(context, list);
    XdPrintPsBody(sink(), context, list);

    // Search for a piece of the document's own text, then again after each match.
    std::string needle = html.substr(html.size() / 3, 3);
    XdDisplayItem *item = list->first;
    int index = -1;
    for (int round = 0; item && round < 50; ++round) {
        if (!XdSearchText(item, index, needle.c_str(), round & 1, &item, &index))
            break;
        XdSelectText(context, item, index, static_cast<int>(needle.size()));
        context->selectState = XD_SELECT_SELECTED;
        XdGetSelectedText(context, list);
    }
    int x1, y1, x2, y2;
    XdGetBounds(list, &x1, &y1, &x2, &y2);
    XdSetSelectionBox(context, x2, y2 / 2, x1 + width / 3, y1 + data[0]);
    context->selectState = XD_SELECT_SELECTED;
    XdGetSelectedText(context, list);
    XdFindSelectedTextStart(list, &item, &index);
    XdFindFirst(list, x1, y1, x2, y2);

    XqFree(title);
    XdFreeList(list);
    XqhFreeParts(parts);
    XdFreeContext(context);
    return 0;
}
