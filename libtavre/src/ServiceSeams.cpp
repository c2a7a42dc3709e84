// ServiceSeams: the parts of the model interface that the service table and the binding
// reach but that are not built yet.
//
// Holds placeholder bodies of the services of the support module (each refuses with 0
// and does nothing else) and the wrapper lookups (no wrappers exist yet, so the binding
// calls the raw entries).  Each part moves to its own module (VxServices, VxWrapper) when
// that module is built, and this file goes away.  Never opens a file.

#include <cstdarg>
#include <cstdio>

#include "Model.h"
#include "Template.h"
#include "VxMessageService.h"
#include "VxServices.h"
#include "VxTrace.h"
#include "VxWrapper.h"

// ---- Wrappers ----

tvx_Function tvxi_VxWrapper_Get(uint32_t) { return nullptr; }
tvk_TemplateEntry_fn tvxi_VxWrapper_TemplateEntry(void) { return nullptr; }

// ---- Support services ----

int txvr_Loader_GetReferenceCount(uint32_t, const char *, uint32_t *) { return 0; }
int txvr_Loader_Load(uint32_t, const char *, const char *, const char *, uint32_t *, tvx_Function *) { return 0; }
int txvr_Loader_Unload(uint32_t, const char *) { return 0; }
int txvr_Model_GetEnvString(uint32_t, const char *, const char **) { return 0; }
int txvr_Model_GetFunctionRef(uint32_t, uint32_t, const char *const *, uint32_t, tvx_Function *) { return 0; }
int txvr_Model_SetDataPtrs(uint32_t, void *, void *) { return 0; }
int txvr_Model_SetFunctionRef(uint32_t, uint32_t, const char *const *, uint32_t, const tvx_Function *) { return 0; }
int txvr_Session_CallGetCurrentTime(uint32_t, int32_t *, uint32_t *, uint32_t *) { return 0; }
int txvr_Session_CallGetInstanceName(uint32_t, char *) { return 0; }
int txvr_Session_CallGetValue(uint32_t, const char *, uint32_t *) { return 0; }
int txvr_Session_CallSetValue(uint32_t, const char *, uint32_t) { return 0; }
int txvr_Session_CallSuspendSimulation(uint32_t) { return 0; }
int txvr_SharedMem_Attach(uint32_t, int32_t, uint32_t, void **) { return 0; }
int txvr_SharedMem_Ctl(uint32_t, int32_t, uint32_t) { return 0; }
int txvr_SharedMem_Detach(uint32_t, int32_t) { return 0; }
int txvr_SharedMem_Get(uint32_t, const char *, uint32_t, uint32_t, int32_t *) { return 0; }
