// subs_quote: outside text as messages show it.
#ifndef TAVRE_SUBS_QUOTE_H
#define TAVRE_SUBS_QUOTE_H

#include <cstddef>
#include <string>
#include <string_view>

// The longest quote a message shows, in bytes, before it is cut.
constexpr std::size_t kSubsQuoteLimit = 256;
// The same for a path, which a few hundred characters would cut short.
constexpr std::size_t kSubsQuotePathLimit = 4096;

// Text from a file, a medium or a host, fit to stand in a message: every control
// character (NUL and escape included) shows as '?', so that the text cannot steer the
// terminal or break the message's lines, and a text longer than limit is cut (never
// inside a UTF-8 character) with "..." appended.
std::string subs_quote(std::string_view text, std::size_t limit = kSubsQuoteLimit);

#endif
