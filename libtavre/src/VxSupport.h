// VxSupport: the model support services (environment texts, the model loader, data
// pointers and function references, simulator call-throughs and shared memory).
#ifndef TAVRE_VXSUPPORT_H
#define TAVRE_VXSUPPORT_H

#include <cstdint>

#include "tvx_types.h"

// ---- Session side ----

// Session release: frees every shared memory block; handles start at 0 again in the
// next session.
void tvxi_VxSupport_SessionRelease();

// ---- Services ----

extern "C" {
// The value of one environment key (EnvNames); the text belongs to the library and stays
// valid while the session, template or model it describes exists.
int txvr_Model_GetEnvString(uint32_t ServiceKey, const char *EnvName, const char **EnvValue);

// The model loader: libraries keyed by resolved path and symbol, never closed.
int txvr_Loader_GetReferenceCount(uint32_t ServiceKey, const char *Symbol,
                                  uint32_t *ReferenceCount);
int txvr_Loader_Load(uint32_t ServiceKey, const char *FileDirPath, const char *FileName,
                     const char *Symbol, uint32_t *PrevLoaded, tvx_Function *LoadedFunction);
int txvr_Loader_Unload(uint32_t ServiceKey, const char *Symbol);

// The model's data pointers and its own entries after binding.
int txvr_Model_SetDataPtrs(uint32_t ServiceKey, void *TemplateData, void *ModelData);
int txvr_Model_SetFunctionRef(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names,
                              uint32_t PtrsCount, const tvx_Function *Ptrs);
int txvr_Model_GetFunctionRef(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names,
                              uint32_t PtrsCount, tvx_Function *Ptrs);

// The host's simulator callbacks of the application whose post-data call is in progress.
// Name holds TVX_INSTANCE_NAME_SIZE bytes.
int txvr_Session_CallGetCurrentTime(uint32_t ServiceKey, int32_t *Unit, uint32_t *TimeHigh,
                                    uint32_t *TimeLow);
int txvr_Session_CallGetInstanceName(uint32_t ServiceKey, char *Name);
int txvr_Session_CallGetValue(uint32_t ServiceKey, const char *Path, uint32_t *Value);
int txvr_Session_CallSetValue(uint32_t ServiceKey, const char *Path, uint32_t Value);
int txvr_Session_CallSuspendSimulation(uint32_t ServiceKey);

// Named memory blocks shared by the models of the session.  A block's data belongs to the
// models; it stays where it is while any model is attached.
int txvr_SharedMem_Get(uint32_t ServiceKey, const char *Key, uint32_t Size, uint32_t Flag,
                       int32_t *Handle);
int txvr_SharedMem_Attach(uint32_t ServiceKey, int32_t Handle, uint32_t Flag, void **Data);
int txvr_SharedMem_Detach(uint32_t ServiceKey, int32_t Handle);
int txvr_SharedMem_Ctl(uint32_t ServiceKey, int32_t Handle, uint32_t Command);
}

#endif
