// Quoting outside text in messages.

#include "subs_quote.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
    const char *what;
    std::string text;
    // Counts bytes of text, not characters, and leaves out the "..." that marks a cut.
    // "abc\xc3\xa4" is five bytes; a limit of 4 would halve its last character, so only "abc"
    // stays.
    std::size_t limit;
    std::string shown;
};

TEST(SubsQuote, ControlCharactersShowAsQuestionMarksAndLongTextIsCut)
{
    // The NUL case passes its length of 9, since a string built from the bare literal would end at
    // the NUL.
    const QuoteCase cases[] = {
        {"plain text", "kt51 01000", 16, "kt51 01000"},
        {"an escape sequence", "\x1b[2J\x1b]0;owned\x07", 32, "?[2J?]0;owned?"},
        {"line ends, tab, NUL and DEL", std::string("a\nb\r\tc\0d\x7f", 9), 32, "a?b??c?d?"},
        {"UTF-8 stays", "K\xc3\xa4se", 16, "K\xc3\xa4se"},
        {"exactly the limit", "abcd", 4, "abcd"},
        {"one over the limit", "abcde", 4, "abcd..."},
        {"a cut never splits a character", "abc\xc3\xa4", 4, "abc..."},
    };
    for (const QuoteCase &c : cases)
        EXPECT_EQ(subs_quote(c.text, c.limit), c.shown) << c.what;
}

TEST(SubsQuote, AMegabyteLineBecomesAShortQuote)
{
    std::string shown = subs_quote(std::string(1 << 20, 'x'));
    EXPECT_EQ(shown, std::string(kSubsQuoteLimit, 'x') + "...");
}

} // namespace
