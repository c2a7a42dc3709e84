// VxServices: the service getter, the service table, the frame every model service
// shares and the event services.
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
}

#endif
