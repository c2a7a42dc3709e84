// XdlPs.cpp - the PostScript form of a display list: the head, the settings and the
// prolog of procedures, the colour and font definitions, and the body with its pages.
// Fonts are re-encoded to ISO Latin-1 so that the document's Latin-1 characters print
// as themselves.

#include "XdlP.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The procedures every document defines; each follows a comment with its usage.
const char kProlog[] =
    "%%\n%%Procedures\n"
    "% FDict and CDict hold the scaled fonts and the colours by number\n"
    "/FDict 30 dict def\n"
    "/CDict 30 dict def\n"
    "% fontname fontsize fontnumber DF: find the font in Latin-1, scale it, store it\n"
    "/DF { /DFnumber exch def /DFsize exch def\n"
    "  findfont dup length dict begin\n"
    "    { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
    "    /Encoding ISOLatin1Encoding def\n"
    "  currentdict end\n"
    "  DFnumber exch definefont DFsize scalefont FDict exch DFnumber exch put } bind def\n"
    "% r g b colornum DC: store the colour\n"
    "/DC { 4 1 roll 3 array astore CDict 3 1 roll put } bind def\n"
    "% colornum C: set the colour when colours are used\n"
    "/C { UseColors { CDict exch get aload pop setrgbcolor } { pop } ifelse } bind def\n"
    "% xcenter ycenter diameter CIR: filled circle\n"
    "/CIR { newpath 2 div 0 360 arc fill } bind def\n"
    "% xcenter ycenter xdiameter ydiameter ELL: drawn as a circle of the x diameter\n"
    "/ELL { pop CIR } bind def\n"
    "% fontnum F: select the font\n"
    "/F { FDict exch get setfont } bind def\n"
    "% x y w h FBOX: filled rectangle\n"
    "/FBOX { rectfill } bind def\n"
    "% x1 y1 x2 y2 L: stroke a line\n"
    "/L { newpath 4 2 roll moveto lineto stroke } bind def\n"
    "% text x y T: show the text at a point\n"
    "/T { moveto show } bind def\n"
    "% text TR: show the text at the current point\n"
    "/TR { show } bind def\n"
    "% text TRUL: underline and show the text at the current point\n"
    "/TRUL { dup stringwidth pop currentpoint gsave newpath UnderLineOffset sub moveto 0 rlineto stroke grestore\n"
    "  show } bind def\n"
    "% text x y TUL: move, then TRUL\n"
    "/TUL { moveto TRUL } bind def\n"
    "% proc1 proc2 concatprocs: one procedure running both\n"
    "/concatprocs { /proc2 exch cvlit def /proc1 exch cvlit def\n"
    "  /newproc proc1 length proc2 length add array def\n"
    "  newproc 0 proc1 putinterval newproc proc1 length proc2 putinterval newproc cvx } def\n"
    "% pix_scale: points per image pixel\n"
    "/pix_scale 1.0 def\n"
    "% gh_reverse_video: invert the transfer function\n"
    "/gh_reverse_video { { 1 exch sub } currenttransfer concatprocs settransfer } def\n"
    "% width height upper_left_x upper_left_y gh_bitmap_image: 8-bit grey samples as hex\n"
    "/gh_bitmap_image { /gh_y exch def /gh_x exch def /gh_h exch def /gh_w exch def\n"
    "  /gh_row gh_w string def\n"
    "  ReverseImages { gh_reverse_video } if\n"
    "  gh_x gh_y gh_h pix_scale mul sub translate\n"
    "  gh_w pix_scale mul gh_h pix_scale mul scale\n"
    "  gh_w gh_h 8 [ gh_w 0 0 gh_h neg 0 gh_h ] { currentfile gh_row readhexstring pop } image } def\n"
    "% SCALEPAGE: scale by PageScale\n"
    "/SCALEPAGE { PageScale PageScale scale } def\n"
    "% BEGINPAGE_P: portrait page\n"
    "/BEGINPAGE_P { PageOffset PageOffset translate SCALEPAGE } def\n"
    "% BEGINPAGE_L: landscape page\n"
    "/BEGINPAGE_L { 90 rotate PageOffset PageOffset neg PageWidth sub translate SCALEPAGE } def\n"
    "% BEGINPAGE_PL: the page in the chosen orientation\n"
    "/BEGINPAGE_PL { LandscapeMode { BEGINPAGE_L } { BEGINPAGE_P } ifelse } def\n";

// Turns the fputs result into the 0 or -1 that the writers here pass up, so a caller can return it
// directly.
int put(FILE *file, const char *text)
{
    return std::fputs(text, file) == EOF ? -1 : 0;
}

// A PostScript font name: letters, digits and '-' only, so that nothing typed into a
// resource becomes PostScript code.
bool validFontName(const char *text, size_t length)
{
    if (length == 0 || length > 100)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

// Accepts an unsigned decimal with at most one point and at least one digit: "12", "10.5" and ".5"
// pass, while "", ".", "-4" and "1e3" fail. The accepted text is later copied unchanged into a DF
// line, so nothing but digits and a point may get through.
bool validSize(const char *text)
{
    size_t length = std::strlen(text);
    if (length == 0 || length > 10)
        return false;
    int dots = 0, digits = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '.')
            ++dots;
        else if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else
            return false;
    }
    return dots <= 1 && digits > 0;
}

// Closes the page that psPage still names, so it has to run before the number is raised for the
// next page.
int endPage(FILE *file, XdDrawContext *context)
{
    return std::fprintf(file, "ENDPAGE\n%%%%EndPage: %d 0\n", context->psPage) < 0 ? -1 : 0;
}

} // namespace

// Stores the font for slot index, given as a name or as name@size. Returns 1 when stored, 0 when
// the arguments or the name are rejected and -1 when memory runs out; in both failing cases the
// slot keeps its earlier font.
int XdDefinePsFont(XdDrawContext *context, int index, const char *nameAtSize)
{
    if (!context || index < 0 || !nameAtSize)
        return 0;
    // For "Times-Roman@14" the sign is at offset 11, so the name is the first 11 characters. An
    // earlier '@' would stay inside the name and make validFontName reject it.
    const char *at = std::strrchr(nameAtSize, '@');
    size_t nameLength = at ? static_cast<size_t>(at - nameAtSize) : std::strlen(nameAtSize);
    if (!validFontName(nameAtSize, nameLength))
        return 0;
    std::string stored(nameAtSize, nameLength);
    // Appends the size together with its '@'. A malformed size is dropped while the name is kept;
    // XdPrintPsFontDefs then writes 0 for the size.
    if (at && validSize(at + 1))
        stored += at;
    // The table starts at 12 slots and doubles until index fits: index 30 on an empty table goes
    // 12, 24, 48.
    if (index >= context->psFontCount) {
        int size = context->psFontCount ? context->psFontCount : 12;
        while (size <= index)
            size *= 2;
        auto *grown = static_cast<char **>(XqRealloc(context->psFonts, sizeof(char *) * static_cast<size_t>(size)));
        if (!grown)
            return -1;
        // The added slots must be null, because the slot is read below when its old string is
        // released and XdPrintPsFontDefs takes a null slot as undefined.
        std::fill(grown + context->psFontCount, grown + size, nullptr);
        context->psFonts = grown;
        context->psFontCount = size;
    }
    // The copy is made before the old string is released, so a failed allocation leaves the slot
    // usable. The table may already have grown by then, which does no harm as its pointer and
    // count were updated together.
    char *copy = XqStrndup(stored.data(), stored.size());
    if (!copy)
        return -1;
    XqFree(context->psFonts[index]);
    context->psFonts[index] = copy;
    return 1;
}

// These values go into the definitions written by XdPrintPsStdDefs and also decide the page breaks
// in XdPsPrepareItem. Set them before either runs, or the two would work with different pages.
void XdSetPsPageSize(XdDrawContext *context, int width, int height, int offset, double scale)
{
    context->psPageWidth = width;
    context->psPageHeight = height;
    context->psPageOffset = offset;
    // A scale of 0 (or less, or not a number) would divide the page height by nothing.
    context->psScale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

void XdSetPsLandscapeMode(XdDrawContext *context, int landscape)
{
    context->psLandscape = landscape != 0;
}

void XdSetPsUseColors(XdDrawContext *context, int useColors)
{
    context->psUseColors = useColors != 0;
}

// Lowers the scale so that the list's width fits the page, and never raises it. On a page 600
// wide, a list 800 wide gives 0.75, while one 300 wide leaves a scale of 1 alone. It reads the
// page size and the landscape setting, so both must be set first, and it must come before
// XdPrintPsStdDefs, which writes the scale out.
void XdSetPsAutoScaleDown(XdDrawContext *context, XdDisplayList *list)
{
    if (!list || list->itemCount == 0)
        return;
    long width = static_cast<long>(list->maxX) - list->minX;
    if (width <= 0)
        return;
    // On a rotated page the lines run along the page height.
    double room = context->psLandscape ? context->psPageHeight : context->psPageWidth;
    context->psScale = std::min(context->psScale, room / static_cast<double>(width));
    // A page dimension of 0 or less would give an unusable scale, so it falls back to 1.
    if (!(context->psScale > 0))
        context->psScale = 1.0;
}

int XdPrintPsStdHead(FILE *file, XdDrawContext *, const char *head)
{
    // The "%!" mark has to be the very first bytes of the output, so this is written before any
    // other part. A null head leaves just the mark.
    if (put(file, "%!\n") < 0)
        return -1;
    return head ? put(file, head) : 0;
}

// Writes the current settings as PostScript constants. A setter called afterwards no longer
// reaches the procedures, though XdPsPrepareItem would still use the new value for its page
// breaks.
int XdPrintPsStdDefs(FILE *file, XdDrawContext *context)
{
    if (std::fprintf(file,
                     "%%%% Display list definitions: settings, then procedures\n"
                     "%%%%\n%%%%Set variables\n"
                     "/PageOffset %d def\n/PageHeight %d def\n/PageWidth %d def\n/PageScale %g def\n"
                     "/LandscapeMode %s def\n/UseColors %s def\n/ReverseImages %s def\n/UnderLineOffset %d def\n",
                     context->psPageOffset, context->psPageHeight, context->psPageWidth, context->psScale,
                     context->psLandscape ? "true" : "false", context->psUseColors ? "true" : "false", "false",
                     2) < 0)
        return -1;
    // The prolog goes through fputs, where its percent signs are plain text; fprintf would read
    // them as conversions, which is why they are doubled in the format above.
    return put(file, kProlog);
}

int XdPrintPsColorDefs(FILE *file, XdDrawContext *context)
{
    if (put(file, "%%\n%%Define colors\n") < 0)
        return -1;
    // The number written is the index in the colour table, the same one XdPsPrepareItem writes
    // before C. Undefined entries are skipped without renumbering the rest.
    for (int i = 0; i < context->colorCount; ++i) {
        if (!context->colorDefined[i])
            continue;
        unsigned short r, g, b;
        XdPixelColor(context, context->colors[i], &r, &g, &b);
        // Scales 16-bit components to the range from 0 to just under 1: 32768 becomes 0.5 and
        // 65535 becomes 0.999985.
        if (std::fprintf(file, "%g %g %g %d DC\n", r / 65536.0, g / 65536.0, b / 65536.0, i) < 0)
            return -1;
    }
    return 0;
}

// Writes one DF line for each defined slot: "Helvetica@12" in slot 3 becomes "/Helvetica 12 3 DF".
// The slot number is what F later selects by.
int XdPrintPsFontDefs(FILE *file, XdDrawContext *context)
{
    if (put(file, "%%\n%%Define fonts\n") < 0)
        return -1;
    for (int i = 0; i < context->psFontCount; ++i) {
        const char *font = context->psFonts[i];
        if (!font)
            continue;
        const char *at = std::strrchr(font, '@');
        int nameLength = at ? static_cast<int>(at - font) : static_cast<int>(std::strlen(font));
        if (std::fprintf(file, "/%.*s %s %d DF\n", nameLength, font, at ? at + 1 : "0", i) < 0)
            return -1;
    }
    return 0;
}

// Writes just the inside of a PostScript string; the caller supplies the parentheses. The length
// decides where it ends, so a zero byte is written as \000 and does not stop it.
int XdPsWriteString(FILE *file, const char *text, int length)
{
    char buffer[512];
    int used = 0;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // An escape needs 5 bytes, four characters and the null that snprintf adds. Flushing once
        // more than 507 bytes are used leaves room for that at every step; the null is overwritten
        // by what follows.
        if (used > static_cast<int>(sizeof buffer) - 5) {
            if (std::fwrite(buffer, 1, static_cast<size_t>(used), file) != static_cast<size_t>(used))
                return -1;
            used = 0;
        }
        // Control characters, the string delimiters and everything beyond ASCII as octal
        // escapes, which keeps the file 7-bit.
        if (c < 0x20 || c >= 0x7F || c == '(' || c == ')' || c == '\\')
            used += std::snprintf(buffer + used, 5, "\\%03o", c);
        else
            buffer[used++] = static_cast<char>(c);
    }
    if (used && std::fwrite(buffer, 1, static_cast<size_t>(used), file) != static_cast<size_t>(used))
        return -1;
    return 0;
}

// Opens a new page when needed and brings colour and font up to date before an item is written. It
// can reset lastItem, so a caller must look at the previous item only after this call.
int XdPsPrepareItem(FILE *file, XdDrawContext *context, XdDisplayItem *item)
{
    // The first item always opens page 1. Later a break comes when the item's bottom edge reaches
    // the page end; an item taller than a page still causes just one break.
    if (context->psPage == 0 || item->y2 >= context->psPageBottom) {
        if (context->psPage > 0 && endPage(file, context) < 0)
            return -1;
        ++context->psPage;
        if (std::fprintf(file, "%%%%Page: %d 0\nBEGINPAGE\n", context->psPage) < 0)
            return -1;
        // The page holds the room divided by the scale, counted from the top of the item that
        // opens it: a height of 792 at scale 0.75 holds 1056 units, so an item at y 100 gives a
        // bottom of 1156. The clamp keeps the conversion to int within range when the scale is
        // tiny.
        double room = context->psLandscape ? context->psPageWidth : context->psPageHeight;
        double scale = context->psScale > 0 ? context->psScale : 1.0;
        double bottom = std::clamp(room / scale + item->y1, double(INT_MIN / 2), double(INT_MAX / 2));
        context->psPageBottom = static_cast<int>(bottom);
        // A new page has no current point and a fresh graphics state: nothing continues
        // the text before the break, and colour and font are set again.
        context->lastItem = nullptr;
        context->psColor = context->psFont = -1;
    }
    // A pixmap needs the page handling above but no colour or font selection.
    if (item->type == &XdTypePixmap)
        return 0;
    unsigned long pixel;
    // The pixel value is not used; the call only tests whether the colour can be selected.
    if (item->color != context->psColor && XdColorPixel(context, item->color, &pixel)) {
        if (std::fprintf(file, "%d C\n", item->color) < 0)
            return -1;
        context->psColor = item->color;
    }
    // Written after the item's own colour, so when the two differ the font colour is the one in
    // force for the text.
    int fontColor = XdItemFontColor(context, item);
    if (fontColor != item->color && fontColor != context->psColor) {
        if (std::fprintf(file, "%d C\n", fontColor) < 0)
            return -1;
        context->psColor = fontColor;
    }
    // F looks the number up in FDict, which holds just the fonts that XdPrintPsFontDefs wrote, so
    // a slot out of range or without a font must not be selected.
    if (item->type == &XdTypeText && item->font != context->psFont && item->font >= 0 &&
        item->font < context->psFontCount && context->psFonts[item->font]) {
        if (std::fprintf(file, "%d F\n", item->font) < 0)
            return -1;
        context->psFont = item->font;
    }
    return 0;
}

// Writes the items in reading order through their printPs functions. Page number 0 and the -1
// values make the first item open a page and select its colour and font.
int XdPrintPsBody(FILE *file, XdDrawContext *context, XdDisplayList *list)
{
    if (!file || !context || !list)
        return -1;
    context->psFile = file;
    context->psPage = 0;
    context->psPageBottom = 0;
    context->psColor = context->psFont = -1;
    int result = XdWriteInReadingOrder(file, context, list, &XdItemType::printPs);
    // Cleared before the result is tested, so that a failed run leaves no pointer to an item or to
    // the file in the context either.
    context->lastItem = nullptr;
    context->psFile = nullptr;
    if (result < 0)
        return -1;
    // The last page is still open here, since a page is otherwise closed only by the one that
    // follows. A list that opened no page needs no closing.
    return context->psPage > 0 ? endPage(file, context) : 0;
}
