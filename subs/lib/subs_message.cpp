// subs_message: the one formatter behind the printf-style message functions of the
// catalogue and the installer.  Keeps no state.

#include "subs_message.h"

#include <cstdio>
#include <new>
#include <string>

// Both functions learn the full length from a first vsnprintf and, where needed, format again from
// a copied va_list, because the first pass uses up the original.
void subs_vmessage(SubsMessageHandler handler, int level, const char *format, va_list args) noexcept
{
    if (!handler)
        return;
    char text[1024];
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    // A length of 1023 still fits with its NUL, 1024 takes the long branch, and a negative length
    // (a format error) reaches no handler.
    if (length >= 0 && static_cast<size_t>(length) < sizeof text) {
        handler(level, text);
    } else if (length > 0) {
        std::string long_text;
        try {
            long_text.resize(static_cast<size_t>(length));
            std::vsnprintf(long_text.data(), long_text.size() + 1, format, again);
        } catch (const std::bad_alloc &) {
            // Empty marks the failure, so the handler gets the cut text still in the stack buffer.
            long_text.clear();
        }
        handler(level, long_text.empty() ? text : long_text.c_str());
    }
    va_end(again);
}

std::string subs_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A failed format gives an empty string, like an empty message.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}
