// subs_fmodel: the string records of function models.
//
// Keeps no state and allocates nothing: the buffers are the caller's, and every copy is
// bounded by the size the caller gives.

#include "subs_fmodel.h"

#include <cstring>
#include <string_view>

namespace {

// Copies text into a buffer of size bytes, cut to fit; false when it was cut.
bool copyInto(std::string_view text, char *buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return text.empty();
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}

} // namespace

bool subs_fm_unpack(const char *text, uint32_t count, char *const *parts, uint32_t partSize) noexcept
{
    std::string_view rest = text ? text : "";
    if (count == 1) {
        if (parts)
            copyInto(rest, parts[0], partSize);
        return true;
    }
    uint32_t found = 0;
    for (;;) {
        const size_t semicolon = rest.find(';');
        const std::string_view part = rest.substr(0, semicolon);
        if (parts && found < count)
            copyInto(part, parts[found], partSize);
        ++found;
        if (semicolon == std::string_view::npos)
            break;
        rest.remove_prefix(semicolon + 1);
    }
    return found == count;
}

bool subs_fm_pack(const char *const *parts, uint32_t count, char *buffer, uint32_t size) noexcept
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    uint32_t used = 0;
    bool whole = true;
    for (uint32_t i = 0; i < count && whole; ++i) {
        if (i > 0)
            whole = copyInto(";", buffer + used, size - used);
        used += uint32_t(std::strlen(buffer + used));
        const char *part = parts && parts[i] ? parts[i] : "";
        if (whole)
            whole = copyInto(part, buffer + used, size - used);
        used += uint32_t(std::strlen(buffer + used));
    }
    return whole;
}
