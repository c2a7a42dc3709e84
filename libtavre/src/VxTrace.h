// VxTrace: the per-model trace files (<model>.kvt) and the model stimulus log (mlog.log).
#ifndef TAVRE_VXTRACE_H
#define TAVRE_VXTRACE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "tvx_types.h"

// ---- Per-model trace ----

// Bits of a template's Flags besides kTemplateTraced (0x2, the interface trace).
constexpr uint32_t kTemplateTraceBootstrap = 0x1; // the trace file is opened, with its header
constexpr uint32_t kTemplateTraceFailed = 0x4;    // the trace file could not be opened

// The trace file the next per-model trace line goes to (none: the line is dropped).
extern FILE *tvxi_VxTrace_File;

// Opens the trace file of Template when that is needed and possible and makes it
// current; 1 when the template has an open trace file.  The file is named after the
// template's physical model name; templates that trace under one name share one stream.
// A failed open queues message 93 and switches the template's tracing off for good.
int tvxi_VxTrace_CheckFileStatus(uint32_t Template);
// The template is released: it stops using its trace stream, which is closed when no
// other template uses it.  The template module calls this instead of closing the stream.
void tvxi_VxTrace_ReleaseTemplate(uint32_t Template);

// "==> Name " followed by the formatted arguments, to the current trace file.  Every
// enter line is followed by the exit line of the same call: the exit line goes to the
// file of its enter line, whatever nested calls made current in between.
void tvxi_VxTrace_ModelEnter(const char *Name, const char *Format, ...)
    __attribute__((format(printf, 2, 3)));
// "<== Name " followed by the formatted results; the file of the call's enter line is
// current again.
void tvxi_VxTrace_ModelExit(const char *Name, const char *Format, ...)
    __attribute__((format(printf, 2, 3)));
// Ends a traced call whose exit line cannot be written any more (its model went away or its
// template stopped tracing during the call), so that later exit lines still find their
// own enter line's file.
void tvxi_VxTrace_ModelExitUnwritten();
// The formatted text alone (detail lines), to the current trace file.
void tvxi_VxTrace_Send(const char *Format, ...) __attribute__((format(printf, 1, 2)));

extern "C" int txvr_Model_GetTraceFile(uint32_t ServiceKey, FILE **TraceFile);

// ---- Stimulus log ----

// The open log file of the session; none while closed.
extern FILE *tvxi_MLogTrace_File;

// The name of the log file for its next opening (SetLogFile); null restores "mlog.log".
void tvxi_MLogFileName_Set(const char *Name);

// Starts a record of the model ModelId: writes its "I%u" line when the last record of
// the open log file was another model's.  0 when no log file is open (the record is
// dropped).
int tvxi_MLog_StartRecord(uint32_t ModelId);
// Writes the next part of the current record.
void tvxi_MLog_Write(const char *Format, ...) __attribute__((format(printf, 1, 2)));

// Pieces of records, written after tvxi_MLog_StartRecord.  A list is written only when
// its count is non-zero and its array present.
// The result marker: "" for a result of 1, "!" for any other.
const char *tvxi_MLog_Mark(uint32_t Result);
// "V" for a present address, "N" for none.
const char *tvxi_MLog_VN(const void *Address);
// 'a' 'b' 'c': each name quoted, separated by one blank ("<Null Pointer>" for none).
void tvxi_MLog_WriteNameList(uint32_t Count, const char *const *Names);
// 1 2 3.
void tvxi_MLog_WriteNumberList(uint32_t Count, const uint32_t *Numbers);
// V N V: one letter per function.
void tvxi_MLog_WriteVNList(uint32_t Count, const tvx_Function *Functions);
// One character per logic value: the code as a digit, a code of 9 or more as "7".
std::string tvxi_MLog_ValueDigits(uint32_t Count, const uint32_t *Values);

// The whole record of an evaluation of the model ModelId at (TimeHigh, TimeLow) whose
// entry reported the three event counts: the time line with the wake-up delays, then an
// output line and a window line when there are such events (the event arrays are the
// model's, as its record names them).  DCEvaluate writes the DC evaluation's form.
void tvxi_MLog_WriteEvaluation(uint32_t ModelId, bool DCEvaluate, uint32_t TimeHigh,
                               uint32_t TimeLow, uint32_t OutputCount, uint32_t WakeupCount,
                               uint32_t WindowCount, uint32_t Result);
// The record of a tvk_Model_SetPortValues call: the ports, ",", the value digits, the
// marker.  Written only for a non-zero count.
void tvxi_MLog_WritePortValues(uint32_t Count, const uint32_t *Ports, const uint32_t *Values,
                               uint32_t Result);

extern "C" int txvr_MLog_Ctl(uint32_t ServiceKey, uint32_t Command, FILE **File);

#endif
