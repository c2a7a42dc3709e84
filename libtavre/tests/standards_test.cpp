// String helpers, the time and frequency texts, and the name checks.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Message.h"
#include "Standards.h"
#include "tvx.h"

namespace {

// Reads the oldest message without releasing it, so a caller that wants the next one must call
// tvx_Message_Release first. Each line gets a newline, the last one too; with no lines the result
// is "".
std::string OldestText()
{
    uint32_t count = 0;
    const char **lines = nullptr;
    tvx_Message_GetText(&count, &lines);
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
        text += std::string(lines[i]) + "\n";
    return text;
}

} // namespace

TEST(Strings, CopyInputTrims)
{
    char text[] = "  two words  ";
    // Source and destination are the same buffer, so the helper has to cope with moving text to
    // the left within itself. Only the outer blanks go; the one between the words stays.
    tvxi_String_CopyInput(text, text);
    EXPECT_STREQ("two words", text);
    char blanks[] = " \t  ";
    tvxi_String_CopyInput(blanks, blanks);
    EXPECT_STREQ("", blanks);
}

TEST(Strings, CaseCmpFoldsLettersOnly)
{
    EXPECT_EQ(0, tvxi_String_CaseCmp("TraceEvents", "traceevents"));
    // This pins the direction of the folding: 'E' becomes 'e' (0x65), which is above '_' (0x5F).
    // Folded to upper case it would be 0x45, below '_', and the sign would turn round.
    EXPECT_GT(tvxi_String_CaseCmp("TraceEvents", "trace_path"), 0); // 'e' after '_'
    EXPECT_LT(tvxi_String_CaseCmp("abc", "abd"), 0);
    EXPECT_LT(tvxi_String_CaseCmp("ab", "abc"), 0);
    // A null argument ends the process with exit code 1, so the call runs as a death test in a
    // child process.
    EXPECT_EXIT(tvxi_String_CaseCmp(nullptr, "x"), ::testing::ExitedWithCode(1), "TAVRE internal error:  File");
}

TEST(Strings, LongDiv)
{
    uint64_t q, r;
    // The arguments are the high and low words of the dividend, then those of the divisor.
    // Dividing by zero does not trap but sets quotient and remainder to all ones.
    tvxi_LongDiv(0, 10, 0, 0, &q, &r);
    EXPECT_EQ(UINT64_MAX, q);
    EXPECT_EQ(UINT64_MAX, r);
    tvxi_LongDiv(0, 3, 0, 7, &q, &r);
    EXPECT_EQ(0u, q);
    EXPECT_EQ(3u, r);
    // High word 1 and low word 0 make 2^32, and 2^32 / 16 = 0x10000000 with nothing left over.
    tvxi_LongDiv(1, 0, 0, 16, &q, &r);
    EXPECT_EQ(0x10000000u, q);
    EXPECT_EQ(0u, r);
}

TEST(Strings, TimeTexts)
{
    // The time is High:Low as one 64-bit number, counted in units of 10^Unit seconds, and the text
    // is in nanoseconds. So 12345 at -12 gives 12.345, and 3 at -6 gives 3000 with no decimals. A
    // unit out of range gives a fixed text, to which the suffix is still added.
    struct Case {
        uint32_t High, Low;
        int32_t Unit;
        const char *Suffix;
        const char *Text;
    } cases[] = {
        {0, 12345, -12, nullptr, "12.345"},
        {0, 5, -12, nullptr, "0.005"},
        {0, 0, -12, nullptr, "0.000"},
        {0, 3, -6, nullptr, "3000"},
        {0, 77, -9, nullptr, "77"},
        {0, 1, -15, nullptr, "0.000001"},
        {0, 1500, -12, " ns", "1.500 ns"},
        {0, 0, -9, nullptr, "0"},
        // Large times render exactly instead of wrapping.
        {0xFFFFFFFF, 0xFFFFFFFF, 0, nullptr, "18446744073709551615000000000"},
        {0xFFFFFFFF, 0xFFFFFFFF, -30, nullptr, "0.018446744073709551615"},
        {0, 1, -31, nullptr, "<time unit out of range>"},
        {0, 1, 11, " ns", "<time unit out of range> ns"},
        {0, 1, 2147483647, nullptr, "<time unit out of range>"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.Text, tvxi_String_Time2Str(c.High, c.Low, c.Unit, c.Suffix)) << c.Low << " @ " << c.Unit;
}

TEST(Strings, FrequencyTexts)
{
    // The text is the reciprocal of the time: 10000 at -12 is 10 ns, hence 100.00 MHz. A period of
    // zero gives 0 Hz instead of a division by zero, and 5 ms, being 200 Hz, rounds to 0.00 MHz.
    struct Case {
        uint32_t High, Low;
        int32_t Unit;
        const char *Text;
    } cases[] = {
        {0, 10000, -12, "100.00 MHz"}, {0, 3, -9, "333.33 MHz"},  {0, 10, -9, "100.00 MHz"},
        {0, 0, -12, "0 Hz"},           {0, 5, -3, "0.00 MHz"},    {0, 5, 0, "0.00 MHz"},
        {0, 1, -4, "0.01 MHz"},        {0, 7, -40, "<time unit out of range>"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(c.Text, tvxi_String_Time2FreqStr(c.High, c.Low, c.Unit)) << c.Low << " @ " << c.Unit;
}

TEST(NameChecks, PathNames)
{
    struct Case {
        const char *Value;
        int Result;
        uint32_t Code;
        const char *Text;
    } cases[] = {
        {"/lib/models", 1, 0, nullptr},
        {"  /lib/models  ", 1, 0, nullptr},
        {nullptr, 0, 10, "TAVRE protocol:\nBad argument to TAVRE function Fn: argument Root = NULL path name\n"},
        {"   ", 0, 94, "Root is improperly specified: empty string.\n"},
        {"", 0, 94, "Root is improperly specified: empty string.\n"},
        {"/a b", 0, 94, "Root is improperly specified: found white-space characters in middle of string.\n"},
        {"/a\tb", 0, 94, "Root is improperly specified: found white-space characters in middle of string.\n"},
        {"/a\x01", 0, 94, "Root is improperly specified: found non-printable characters in string.\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.Result, tvxi_Standards_CheckPathName("Fn", "Root", c.Value)) << tvxi_Text(c.Value);
        if (c.Result) {
            EXPECT_EQ(0, tvx_Session_GetMessageStatus());
            continue;
        }
        EXPECT_EQ(c.Code, tvx_Message_GetCode());
        EXPECT_EQ(c.Text, OldestText());
        // Without this the next case would read this message again, since OldestText and
        // tvx_Message_GetCode look at the oldest one.
        tvx_Message_Release();
    }
    // Unlike a path name, a plain name may be empty; only null is refused.
    EXPECT_EQ(1, tvxi_Standards_CheckName("Fn", "Name", ""));
    EXPECT_EQ(0, tvxi_Standards_CheckName("Fn", "Name", nullptr));
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function Fn: argument Name = NULL\n", OldestText());
}
