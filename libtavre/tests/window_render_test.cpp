// The hexadecimal digits of a window value in the status report.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Window.h"

// Digits take four bits each from bit 0 up and are written highest first; one is Z only if its
// bits are all 6, while a partial Z or an unknown bit gives X.
TEST(WindowValueText, DigitsOfEachKindOfValue)
{
    struct Case {
        const char *What;
        std::vector<uint32_t> Values; // bit 0 first
        const char *Text;
    };
    // In the sixteen-bit row, bits 0 to 3 are 0,1,0,1, so 2 + 8 makes the last digit A.
    const Case cases[] = {
        {"eight bits, low nibble set", {1, 1, 1, 1, 0, 0, 0, 0}, "0F"},
        {"four bits all Z", {6, 6, 6, 6}, "Z"},
        {"one Z among zeros", {6, 0, 0, 0}, "X"},
        {"six bits all Z: the top digit counts its two bits only", {6, 6, 6, 6, 6, 6}, "ZZ"},
        {"L and H are bits", {4, 3, 4, 3}, "5"},
        {"an unknown bit spoils a Z digit", {6, 6, 2, 6}, "X"},
        {"W, U and D are unknown", {5, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}, "XXX"},
        {"a code above 8 reads as unknown", {0, 0, 0, 9}, "X"},
        {"five bits, the top one set", {0, 0, 0, 0, 1}, "10"},
        {"sixteen bits", {0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, "F03A"},
        {"no bits", {}, ""},
    };
    // For the empty row data() may be null, passed with a count of zero.
    for (const Case &c : cases) {
        EXPECT_EQ(c.Text, tvxi_Window_LogicValToStr(c.Values.data(), static_cast<uint32_t>(c.Values.size())))
            << c.What;
    }
}
