// subs_text: wildcard matching and case-insensitive comparison of names.  Keeps no state.

#include "subs_text.h"

#include <cctype>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace {

int lower(char c)
{
    return std::tolower(static_cast<unsigned char>(c));
}

}  // namespace

// Same answers as the recursive definition (a "*" facing the rest of the text tries
// every non-empty tail), computed over (pattern position, text position) from the ends
// backwards, so that many "*" cost time proportional to pattern times text length.
int subs_match_nocase(const char *pattern, const char *text)
{
    std::string_view p = pattern ? pattern : "";
    std::string_view t = text ? text : "";
    const std::size_t n = t.size();

    // next[j]: the rest of the pattern after position i matches t[j..]; any[j]: some
    // non-empty tail starting at j or later matches it.
    std::vector<char> next(n + 1, 0), row(n + 1, 0), any(n + 1, 0);
    next[n] = 1; // the empty pattern matches only the empty text
    for (std::size_t i = p.size(); i-- > 0;) {
        any[n] = 0;
        for (std::size_t j = n; j-- > 0;)
            any[j] = next[j] || any[j + 1];
        const char c = p[i];
        for (std::size_t j = 0; j <= n; ++j) {
            if (c == '*')
                row[j] = j == n || i + 1 == p.size() || any[j];
            else if (j == n)
                row[j] = 0;
            else if (c == '?')
                row[j] = next[j + 1];
            else
                row[j] = lower(c) == lower(t[j]) && next[j + 1];
        }
        std::swap(next, row);
    }
    return next[0] ? 1 : 0;
}

int subs_compare_nocase(const char *a, const char *b)
{
    if (!a)
        return -1;
    if (!b)
        return 1;
    for (;; ++a, ++b) {
        int ca = lower(*a);
        int cb = lower(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}
