// messages.cpp - the message sink of the administration tool.
//
// Owns the message level, the debug level and the two outputs behind tarn_message and
// tarn_warning.  Offers the level test and the printf-style forms.  It never draws: the
// main window installs its transcript and warning dialog as outputs; until then, and in
// batch mode, both go to standard output.

#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

int tarn_error_level = 0;
int debug_level = 0;

namespace {

// Flushed at once, so that lines stay in order with the output of child programs.
void print_warning(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void print_message(int, const char *text)
{
    print_warning(text);
}

TarnMessageOutput message_output = print_message;
TarnWarningOutput warning_output = print_warning;

std::string format_text(const char *format, std::va_list args)
{
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace

extern "C" void tarn_message(int level, const char *text)
{
    if (!text || level > tarn_error_level)
        return;
    try {
        message_output(level, text);
    } catch (...) {
        // An output that throws loses its one message; the caller, possibly C code,
        // must not see the exception.
    }
}

extern "C" void tarn_warning(const char *text)
{
    if (!text)
        return;
    try {
        warning_output(text);
    } catch (...) {
    }
}

void tarn_messagef(int level, const char *format, ...)
{
    if (level > tarn_error_level)
        return;
    std::va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    tarn_message(level, text.c_str());
}

void tarn_warningf(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    tarn_warning(text.c_str());
}

TarnMessageOutput tarn_set_message_output(TarnMessageOutput output)
{
    TarnMessageOutput previous = message_output;
    message_output = output ? output : print_message;
    return previous;
}

TarnWarningOutput tarn_set_warning_output(TarnWarningOutput output)
{
    TarnWarningOutput previous = warning_output;
    warning_output = output ? output : print_warning;
    return previous;
}
