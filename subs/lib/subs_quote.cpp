// subs_quote: the quoting of outside text in messages.
//
// Keeps no state.  Only the bytes of the ASCII control range are replaced: bytes from
// 0x80 up are parts of UTF-8 characters and stay as they are.

#include "subs_quote.h"

std::string subs_quote(std::string_view text, std::size_t limit)
{
    bool cut = text.size() > limit;
    if (cut) {
        std::size_t end = limit;
        // Back to the first byte of a character, so the quote stays valid UTF-8.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text = text.substr(0, end);
    }
    std::string out(text);
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (cut)
        out += "...";
    return out;
}
