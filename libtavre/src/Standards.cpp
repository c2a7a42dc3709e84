// Standards: small helpers every module of the session library uses.
//
// Owns the internal-error routine (the library's only reaction to a broken internal
// invariant), the argument checks of public functions, the string helpers and the
// conversion of simulation times into nanosecond and megahertz texts.  The time texts
// are computed in 128-bit arithmetic, so every time of 64 bits renders exactly for the
// units from 10^-30 to 10^10 seconds; other units give a fixed text.

#include "Standards.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "MemMgmt.h"
#include "Message.h"
#include "Trace.h"
#include "subs_open.h"

namespace {

using u128 = unsigned __int128;

// The cast to unsigned char is required: isspace accepts only EOF and values an unsigned char can
// hold, so where plain char is signed a byte such as 0xE9 would arrive negative and the behaviour
// would be undefined. IsPrint casts for the same reason.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsPrint(char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }
// Works on ASCII letters alone and ignores the locale: 'Q' becomes 'q', while digits, punctuation
// and bytes above 127 come back unchanged.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

uint64_t Join(uint32_t High, uint32_t Low) { return (static_cast<uint64_t>(High) << 32) | Low; }

// An Exponent of 0 or below gives 1. The type holds powers up to 10^38; the callers here need at
// most 10^26, for a frequency at unit -30.
u128 PowerOfTen(int Exponent)
{
    u128 value = 1;
    for (int i = 0; i < Exponent; ++i)
        value *= 10;
    return value;
}

// Appends Value in decimal, padded with zeros to at least Width digits.
void AppendDecimal(char *&Out, u128 Value, int Width)
{
    // A 128-bit value has at most 39 decimal digits and the widths requested here stop at 21, so
    // 48 places are enough. A larger Width would need a larger array.
    char digits[48];
    int n = 0;
    // Digits come out lowest first and are reversed by the last loop. The test stands at the end
    // so that a value of 0 still yields one digit.
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(Value % 10));
        Value /= 10;
    } while (Value != 0);
    while (n < Width)
        digits[n++] = '0';
    while (n > 0)
        *Out++ = digits[--n];
}

bool UnitRendered(int32_t Unit) { return Unit >= kLowestRenderedUnit && Unit <= kHighestRenderedUnit; }

} // namespace

void tvxi_Assert(const char *Text, const char *Module, int Line)
{
    const char *text = tvxi_Text(Text);
    const char *module = tvxi_Text(Module);
    std::fprintf(stderr, "TAVRE internal error: %s File '%s', Line %d\n", text, module, Line);
    std::fflush(stderr);
    tvxi_Trace_Send("TAVRE internal error: %s File '%s', Line %d\n", text, module, Line);
    std::exit(1);
}

std::string tvxi_String_VPrintf(const char *Format, va_list Args)
{
    va_list again;
    // The first vsnprintf only measures and uses up Args, so the second pass needs its own copy.
    va_copy(again, Args);
    const int length = std::vsnprintf(nullptr, 0, Format, Args);
    // A negative length, meaning a formatting error, becomes an empty string instead of a huge
    // size.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is the string's own terminator position, where vsnprintf puts its closing
    // zero.
    std::vsnprintf(text.data(), text.size() + 1, Format, again);
    va_end(again);
    return text;
}

std::string tvxi_String_Printf(const char *Format, ...)
{
    va_list args;
    va_start(args, Format);
    std::string text = tvxi_String_VPrintf(Format, args);
    va_end(args);
    return text;
}

void tvxi_String_CopyInput(char *Destination, const char *Source)
{
    if (!Destination || !Source)
        return;
    while (*Source && IsSpace(*Source))
        ++Source;
    // Trailing white space is cut by shortening the length, so Source is not modified: "  ab "
    // starts at 'a' with length 3, which drops to 2. An all-blank text ends with length 0 and
    // copies as "".
    size_t length = std::strlen(Source);
    while (length > 0 && IsSpace(Source[length - 1]))
        --length;
    // memmove is needed because the ranges overlap when a text is trimmed in place. Destination
    // needs room for the trimmed length plus the terminator.
    std::memmove(Destination, Source, length);
    Destination[length] = '\0';
}

int tvxi_String_CaseCmp(const char *A, const char *B)
{
    if (!A || !B)
        tvxi_Assert("", __FILE_NAME__, __LINE__);
    for (;; ++A, ++B) {
        char a = Fold(*A), b = Fold(*B);
        // Stopping at a zero in A is enough: if B were longer, the characters would already
        // differ. Equal texts meet here with both at zero and give 0.
        if (a != b || a == '\0')
            return static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
    }
}

char *tvxi_String_Dup(const char *Text, const char *Module, int Line)
{
    return tvxi_MemMgmt_StrDup(Text, Module, Line);
}

void tvxi_String_ToLower(char *Text)
{
    for (; Text && *Text; ++Text)
        *Text = Fold(*Text);
}

void tvxi_LongDiv(uint32_t DividendHigh, uint32_t DividendLow, uint32_t DivisorHigh,
                  uint32_t DivisorLow, uint64_t *Quotient, uint64_t *Remainder)
{
    uint64_t divisor = Join(DivisorHigh, DivisorLow);
    uint64_t dividend = Join(DividendHigh, DividendLow);
    // Integer division by zero is undefined, so this case must leave before the division below.
    if (divisor == 0) {
        *Quotient = *Remainder = UINT64_MAX;
        return;
    }
    *Quotient = dividend / divisor;
    *Remainder = dividend % divisor;
}

const char *tvxi_String_Time2Str(uint32_t High, uint32_t Low, int32_t Unit, const char *Suffix)
{
    static char buffer[128];
    char *out = buffer;
    if (!UnitRendered(Unit)) {
        std::snprintf(buffer, sizeof buffer, "%s%s", kUnitOutOfRangeText, Suffix ? Suffix : "");
        return buffer;
    }
    u128 time = Join(High, Low);
    // From -9 upwards the time is a whole number of nanoseconds. The largest factor, 10^19 at unit
    // 10, times a 64-bit time still fits in 128 bits.
    if (Unit >= -9) {
        AppendDecimal(out, time * PowerOfTen(Unit + 9), 1);
    } else {
        // Finer units need a fraction with one digit per power below -9. At -12 that is 3 digits
        // and a divisor of 1000, so a time of 5 becomes "0.005"; without the padding to that width
        // it would read "0.5".
        int digits = -9 - Unit;
        u128 divisor = PowerOfTen(digits);
        AppendDecimal(out, time / divisor, 1);
        *out++ = '.';
        AppendDecimal(out, time % divisor, digits);
    }
    *out = '\0';
    // The suffix overwrites the terminator just written and is cut if it exceeds the space left in
    // the buffer.
    if (Suffix)
        std::snprintf(out, sizeof buffer - static_cast<size_t>(out - buffer), "%s", Suffix);
    return buffer;
}

const char *tvxi_String_Time2FreqStr(uint32_t High, uint32_t Low, int32_t Unit)
{
    static char buffer[128];
    u128 period = Join(High, Low);
    // Tested before the unit, so a zero period gives "0 Hz" even for a unit out of range, and the
    // division below never meets a zero.
    if (period == 0) {
        std::snprintf(buffer, sizeof buffer, "0 Hz");
        return buffer;
    }
    if (!UnitRendered(Unit)) {
        std::snprintf(buffer, sizeof buffer, "%s", kUnitOutOfRangeText);
        return buffer;
    }
    // Counts hundredths of a megahertz, 10^(-4-Unit) / period, rounded down. A period of 10000 at
    // -12 gives 10^8 / 10000 = 10000, shown as "100.00 MHz". From unit -3 up, even a period of 1
    // is at most 1000 Hz, below one hundredth, so the result is 0.
    u128 hundredths = Unit < -3 ? PowerOfTen(-4 - Unit) / period : 0;
    char *out = buffer;
    AppendDecimal(out, hundredths / 100, 1);
    *out++ = '.';
    AppendDecimal(out, hundredths % 100, 2);
    std::snprintf(out, sizeof buffer - static_cast<size_t>(out - buffer), " MHz");
    return buffer;
}

int tvxi_Standards_CheckName(const char *FunctionName, const char *ArgumentName,
                             const char *Value)
{
    if (Value)
        return 1;
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE,
                      tvxi_Text(FunctionName), tvxi_Text(ArgumentName), "NULL");
    return 0;
}

int tvxi_Standards_CheckPathName(const char *FunctionName, const char *ArgumentName,
                                 const char *Value)
{
    if (!Value) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE,
                          tvxi_Text(FunctionName), tvxi_Text(ArgumentName), "NULL path name");
        return 0;
    }
    // White space around the path is accepted but not removed: Value is only read, so a caller
    // that wants it trimmed does that itself.
    const char *p = Value;
    while (*p && IsSpace(*p))
        ++p;
    if (!*p) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_CONFIGURE, 94, 0, TVX_MODEL_NONE,
                          tvxi_Text(ArgumentName), "empty string");
        return 0;
    }
    while (*p && IsPrint(*p) && !IsSpace(*p))
        ++p;
    // Only white space may follow the first printable run. " /a/b " passes, while "/a b" stops
    // here at 'b' and is refused.
    const char *rest = p;
    while (*rest && IsSpace(*rest))
        ++rest;
    if (!*rest)
        return 1;
    // The character that ended the run decides the reason, so "/a b" reports white space and a
    // control byte directly after "/a" reports non-printable characters.
    const char *reason = IsSpace(*p) ? "found white-space characters in middle of string"
                                     : "found non-printable characters in string";
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_CONFIGURE, 94, 0, TVX_MODEL_NONE,
                      tvxi_Text(ArgumentName), reason);
    return 0;
}

FILE *tvxi_Standards_CreateFile(const char *Name)
{
    // A FIFO put in the file's place without a reader is refused, never waited on.
    int fd = subs_open_write(Name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose releases both. If fdopen fails nothing
    // else owns it, hence the close below.
    FILE *file = fdopen(fd, "w");
    if (!file)
        close(fd);
    return file;
}
