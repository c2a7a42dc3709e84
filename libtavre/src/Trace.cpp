// Trace: the API trace file.
//
// Owns kvl_trace.out: one stream per process, opened lazily at the first line to be
// written, in the working directory, and never closed.  Offers the enter, exit and
// free-text lines that the call frame and other modules write.  When the file cannot be
// opened the trace bits are cleared and message 93 is queued; the line is dropped and a
// later line tries again.  Never follows a symbolic link planted at the file's name.

#include "Trace.h"

#include <cstdlib>
#include <ctime>

#include "Flags.h"
#include "Message.h"
#include "Standards.h"
#include "tvx_types.h"

namespace {

constexpr const char kTraceFileName[] = "kvl_trace.out";

FILE *TraceFile = nullptr;
bool Opening = false; // guards against the message of a failed open re-entering here

const char *Trace_GetEnv(const char *Name)
{
    const char *value = std::getenv(Name);
    return value ? value : "<Not Set>";
}

void Trace_WriteHeader(FILE *File)
{
    std::time_t now = std::time(nullptr);
    std::fprintf(File, "\n## Trace Data:\n");
    std::fprintf(File, "## @(#) File Generated: %s\n", std::ctime(&now));
    std::fprintf(File, "## Hardware Platform:   %s\n", TVX_PLATFORM);
    std::fprintf(File, "## KVL_HOME:            %s\n", Trace_GetEnv("KVL_HOME"));
    std::fprintf(File, "## KVL_PATH:            %s\n", Trace_GetEnv("KVL_PATH"));
    std::fprintf(File, "## KVL_CONFIG:          %s\n", Trace_GetEnv("KVL_CONFIG"));
    std::fprintf(File, "## KVL_COMMAND:         %s\n", Trace_GetEnv("KVL_COMMAND"));
    std::fprintf(File, "\n");
}

FILE *Trace_Ready()
{
    FILE *file = tvxi_Trace_OpenFile();
    if (file || Opening)
        return file;
    Opening = true;
    tvxi_Session_Flags &= ~kFlagsAllTrace;
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 93, 0, TVX_MODEL_NONE, "TAVRE",
                      kTraceFileName);
    Opening = false;
    return nullptr;
}

void Trace_Line(const char *Prefix, const char *Name, const char *Format, va_list Args)
{
    FILE *file = Trace_Ready();
    if (!file)
        return;
    std::fprintf(file, "%s %s ", Prefix, Name ? Name : "<NULL>");
    std::vfprintf(file, Format, Args);
}

} // namespace

FILE *tvxi_Trace_OpenFile()
{
    if (TraceFile)
        return TraceFile;
    TraceFile = tvxi_Standards_CreateFile(kTraceFileName);
    if (!TraceFile)
        return nullptr;
    setvbuf(TraceFile, nullptr, _IOLBF, 0);
    Trace_WriteHeader(TraceFile);
    return TraceFile;
}

void tvxi_Trace_Enter(const char *Name, const char *Format, ...)
{
    va_list args;
    va_start(args, Format);
    Trace_Line("==>", Name, Format, args);
    va_end(args);
}

void tvxi_Trace_Exit(const char *Name, const char *Format, ...)
{
    va_list args;
    va_start(args, Format);
    Trace_Line("<==", Name, Format, args);
    va_end(args);
}

void tvxi_Trace_SendV(const char *Format, va_list Args)
{
    FILE *file = Trace_Ready();
    if (file)
        std::vfprintf(file, Format, Args);
}

void tvxi_Trace_Send(const char *Format, ...)
{
    va_list args;
    va_start(args, Format);
    tvxi_Trace_SendV(Format, args);
    va_end(args);
}
