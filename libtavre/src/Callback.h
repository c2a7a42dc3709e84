// Callback: the simulator callbacks that registered applications install for their models.
#ifndef TAVRE_CALLBACK_H
#define TAVRE_CALLBACK_H

#include <cstdint>

#include "tvx_types.h"

// Puts the five empty callbacks into the slots of a new or freed registered-session row.
void tvxi_Callback_SetEmpty(tvx_Function *Slots);
// True when every slot holds its empty callback.
bool tvxi_Callback_AreEmpty(const tvx_Function *Slots);

// The call-throughs of the model services: each calls the callback of the application whose
// post-data call is in progress and returns its result, or 0 after message 143, 148 or 145
// when it cannot be called.  The arguments are passed through unchanged; NameBuffer holds
// TVX_INSTANCE_NAME_SIZE bytes.
uint32_t tvxi_Session_CallGetCurrentTime(int32_t *Unit, uint32_t *TimeHigh, uint32_t *TimeLow);
uint32_t tvxi_Session_CallGetInstanceName(char *NameBuffer);
uint32_t tvxi_Session_CallGetValue(const char *Path, uint32_t *Value);
uint32_t tvxi_Session_CallSetValue(const char *Path, uint32_t Value);
uint32_t tvxi_Session_CallSuspendSimulation();

#endif
