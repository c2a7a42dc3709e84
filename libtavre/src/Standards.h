// Standards: string helpers, argument checks and the internal-error routine.
#ifndef TAVRE_STANDARDS_H
#define TAVRE_STANDARDS_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes "TAVRE internal error: %s File '%s', Line %d\n" to the standard error stream and
// to the API trace file, then ends the process with exit status 1.
[[noreturn]] void tvxi_Assert(const char *Text, const char *Module, int Line);
#define TVX_ASSERT(condition)                                                              \
    do {                                                                                   \
        if (!(condition))                                                                  \
            tvxi_Assert("", __FILE_NAME__, __LINE__);                                      \
    } while (0)

// A text for "%s": "<NULL>" for a null text.
inline const char *tvxi_Text(const char *Text) { return Text ? Text : "<NULL>"; }

// Byte-wise comparison usable in constant expressions (for static_assert on the order of
// fixed name tables): negative, 0 or positive as strcmp.
constexpr int tvxi_String_ConstCompare(const char *A, const char *B)
{
    while (*A && *A == *B) {
        ++A;
        ++B;
    }
    return static_cast<unsigned char>(*A) - static_cast<unsigned char>(*B);
}

// The formatted text, as long as it comes out (model-supplied texts can be long).
std::string tvxi_String_Printf(const char *Format, ...) __attribute__((format(printf, 1, 2)));
std::string tvxi_String_VPrintf(const char *Format, va_list Args);

// Copies Source into Destination without leading and trailing white space (Destination
// may be Source itself).  A null argument does nothing.
void tvxi_String_CopyInput(char *Destination, const char *Source);
// Case-insensitive comparison (A-Z folded to a-z): the difference of the first differing
// folded characters, 0 when equal.  A null argument is an internal error.
int tvxi_String_CaseCmp(const char *A, const char *B);
// Copy of Text on the checked heap under the caller's location; null for null.
char *tvxi_String_Dup(const char *Text, const char *Module, int Line);
// Folds A-Z to a-z in place.
void tvxi_String_ToLower(char *Text);

// Unsigned 64-bit division of (DividendHigh, DividendLow) by (DivisorHigh, DivisorLow).
// A divisor of 0 gives all-ones quotient and remainder.
void tvxi_LongDiv(uint32_t DividendHigh, uint32_t DividendLow, uint32_t DivisorHigh,
                  uint32_t DivisorLow, uint64_t *Quotient, uint64_t *Remainder);

// Units the time and frequency texts render; outside it they give kUnitOutOfRangeText.
constexpr int32_t kLowestRenderedUnit = -30;
constexpr int32_t kHighestRenderedUnit = 10;
constexpr const char kUnitOutOfRangeText[] = "<time unit out of range>";

// The time (High, Low) in units of 10^Unit seconds, as nanoseconds ("12.345" for 12345 at
// -12), followed by Suffix when given.  A static buffer, valid until the next call.
const char *tvxi_String_Time2Str(uint32_t High, uint32_t Low, int32_t Unit, const char *Suffix);
// The frequency of the period (High, Low) in units of 10^Unit seconds, in MHz with two
// decimals ("100.00 MHz"), or "0 Hz" for a zero period.  A static buffer.
const char *tvxi_String_Time2FreqStr(uint32_t High, uint32_t Low, int32_t Unit);

// A null Value queues session message 10 (Fatal, Interface) with (FunctionName,
// ArgumentName, "NULL") and gives 0; any other value gives 1.
int tvxi_Standards_CheckName(const char *FunctionName, const char *ArgumentName,
                             const char *Value);
// A usable path name: not null (message 10), not empty (94 "empty string"), one run of
// printable characters without inner white space (94).  1 when usable.
int tvxi_Standards_CheckPathName(const char *FunctionName, const char *ArgumentName,
                                 const char *Value);

// Creates or truncates the file Name for writing; null when that fails, also when a
// symbolic link stands at its name (it is never followed).
FILE *tvxi_Standards_CreateFile(const char *Name);

#endif
