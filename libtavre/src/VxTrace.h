// VxTrace: the per-model trace files (<model>.kvt) and the model stimulus log (mlog.log).
#ifndef TAVRE_VXTRACE_H
#define TAVRE_VXTRACE_H

#include <cstdint>
#include <cstdio>

// ---- Per-model trace ----

// The trace file the next per-model trace line goes to (none: the line is dropped).
extern FILE *tvxi_VxTrace_File;

// Opens the trace file of Template when that is needed and possible and makes it
// current; 1 when the template has an open trace file.
int tvxi_VxTrace_CheckFileStatus(uint32_t Template);

// "==> Name " followed by the formatted arguments, to the current trace file.
void tvxi_VxTrace_ModelEnter(const char *Name, const char *Format, ...)
    __attribute__((format(printf, 2, 3)));
// "<== Name " followed by the formatted results.
void tvxi_VxTrace_ModelExit(const char *Name, const char *Format, ...)
    __attribute__((format(printf, 2, 3)));
// The formatted text alone (detail lines).
void tvxi_VxTrace_Send(const char *Format, ...) __attribute__((format(printf, 1, 2)));

extern "C" int txvr_Model_GetTraceFile(uint32_t ServiceKey, FILE **TraceFile);

// ---- Stimulus log ----

// The open log file of the session; none while closed.
extern FILE *tvxi_MLogTrace_File;

// Starts a record of the model ModelId: writes its "I%u" line when the last record of
// its template was another model's.  0 when no log file is open (the record is dropped).
int tvxi_MLog_StartRecord(uint32_t ModelId);
// Writes the next part of the current record.
void tvxi_MLog_Write(const char *Format, ...) __attribute__((format(printf, 1, 2)));

extern "C" int txvr_MLog_Ctl(uint32_t ServiceKey, uint32_t Command, FILE **File);

#endif
