// VxServices: the service getter, the service table, the frame every model service
// shares, the event services and the model support services.
#ifndef TAVRE_VXSERVICES_H
#define TAVRE_VXSERVICES_H

#include <cstdint>
#include <cstdio>

#include "tvx_types.h"

// ---- Service frame ----

// True when ServiceKey names a model record in use.
bool tvxi_VxServices_IsLiveKey(uint32_t ServiceKey);

// Queues Error message 106 ("used with invalid ServiceKey") for ServiceName; yields 0.
int BadServiceKey(const char *ServiceName, uint32_t ServiceKey);
// Queues Error message 107 for a bad text or address argument of ServiceName, rendering
// Value ("<Null Pointer>", "<Contains only whitespace>", an unprintable mark or the text
// in quotes); yields 0.
int BadStringArg(uint32_t ServiceKey, const char *ServiceName, const char *ArgumentName,
                 const char *Value);
// The same for a number, rendered "%u (%#x)"; yields 0.
int BadIntArg(uint32_t ServiceKey, const char *ServiceName, const char *ArgumentName,
              uint32_t Value);

// True when ServiceKey is live and its template's interface trace is on; the template's
// trace file is then current.  A service writes its enter and exit lines only then.
bool tvxi_VxServices_Traced(uint32_t ServiceKey);
// True when ServiceKey is live, its model's stimulus log is on and the record could be
// started; the service then writes its record with tvxi_MLog_Write.
bool tvxi_VxServices_StartLog(uint32_t ServiceKey);

// ---- Services ----

extern "C" {
// The getter handed to every template entry: writes the address of each requested
// service (or null) through ServiceFuncs.  1 when every service was found.
int txvr_Model_GetService(uint32_t ServiceKey, const char *ServiceVersion, uint32_t ServiceCount,
                          const char *const *ServiceNames, uint32_t ServiceFuncsCount,
                          void *const *ServiceFuncs);

// Event services: store the addresses of the model's event arrays in its record.
int txvr_Event_DefineOutput(uint32_t ServiceKey, uint32_t *Port, uint32_t *Value,
                            uint32_t *DelayHigh, uint32_t *DelayLow, uint32_t *DelayType);
int txvr_Event_DefineWakeup(uint32_t ServiceKey, uint32_t *DelayHigh, uint32_t *DelayLow);
int txvr_Event_DefineWindow(uint32_t ServiceKey, uint32_t *Window, uint32_t *ArrayIndex);

// Support services: the model loader, environment texts, function references, data
// pointers, simulator callbacks and shared memory.
int txvr_Loader_GetReferenceCount(uint32_t ServiceKey, const char *Symbol,
                                  uint32_t *ReferenceCount);
int txvr_Loader_Load(uint32_t ServiceKey, const char *FileDirPath, const char *FileName,
                     const char *Symbol, uint32_t *PrevLoaded, tvx_Function *LoadedFunction);
int txvr_Loader_Unload(uint32_t ServiceKey, const char *Symbol);
int txvr_Model_GetEnvString(uint32_t ServiceKey, const char *EnvName, const char **EnvValue);
int txvr_Model_GetFunctionRef(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names,
                              uint32_t PtrsCount, tvx_Function *Ptrs);
int txvr_Model_SetDataPtrs(uint32_t ServiceKey, void *TemplateData, void *ModelData);
int txvr_Model_SetFunctionRef(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names,
                              uint32_t PtrsCount, const tvx_Function *Ptrs);
int txvr_Session_CallGetCurrentTime(uint32_t ServiceKey, int32_t *Unit, uint32_t *TimeHigh,
                                    uint32_t *TimeLow);
int txvr_Session_CallGetInstanceName(uint32_t ServiceKey, char *Name);
int txvr_Session_CallGetValue(uint32_t ServiceKey, const char *Path, uint32_t *Value);
int txvr_Session_CallSetValue(uint32_t ServiceKey, const char *Path, uint32_t Value);
int txvr_Session_CallSuspendSimulation(uint32_t ServiceKey);
int txvr_SharedMem_Attach(uint32_t ServiceKey, int32_t Handle, uint32_t Flag, void **Data);
int txvr_SharedMem_Ctl(uint32_t ServiceKey, int32_t Handle, uint32_t Command);
int txvr_SharedMem_Detach(uint32_t ServiceKey, int32_t Handle);
int txvr_SharedMem_Get(uint32_t ServiceKey, const char *Key, uint32_t Size, uint32_t Flag,
                       int32_t *Handle);
}

#endif
