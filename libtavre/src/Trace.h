// Trace: the API trace file kvl_trace.out.
#ifndef TAVRE_TRACE_H
#define TAVRE_TRACE_H

#include <cstdarg>
#include <cstdio>

// Opens kvl_trace.out in the working directory (truncating an old file) and writes its
// header, when not open yet.  Null when the file cannot be opened.
FILE *tvxi_Trace_OpenFile();

// "==> Name " followed by the formatted arguments.
void tvxi_Trace_Enter(const char *Name, const char *Format, ...)
    __attribute__((format(printf, 2, 3)));
// "<== Name " followed by the formatted results.
void tvxi_Trace_Exit(const char *Name, const char *Format, ...)
    __attribute__((format(printf, 2, 3)));
// The formatted text alone.
void tvxi_Trace_Send(const char *Format, ...) __attribute__((format(printf, 1, 2)));
void tvxi_Trace_SendV(const char *Format, va_list Args);

#endif
