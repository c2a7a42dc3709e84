// Callback: the simulator callbacks of registered applications.
//
// Owns the callback names, the five empty callbacks that fill a row until the host installs
// its own, and the call-throughs that a model's session services use.  Offers
// tvx_Session_SetCallbackFunction.  The callbacks live in the registered-session table of the
// session record; this module never grows or frees that table.  A callback is reached only
// for the application whose post-data call is in progress (CurrentSessionId).

#include "Callback.h"

#include <cstdint>

#include "Frame.h"
#include "Message.h"
#include "Session.h"
#include "Standards.h"
#include "tvx.h"

namespace {

enum CallbackSlot : uint32_t {
    kGetCurrentTime,
    kGetInstanceName,
    kGetValue,
    kSetValue,
    kSuspendSimulation,
};

constexpr const char *kCallbackNames[kCallbackCount] = {
    "GetCurrentTime", "GetInstanceName", "GetValue", "SetValue", "SuspendSimulation",
};

// What a model gets from a callback the host never installed: a failure, and a message
// that tells the host which callback was missed.
uint32_t Session_EmptyCallback(CallbackSlot Slot)
{
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 145, 0, TVX_MODEL_NONE, kCallbackNames[Slot],
                      static_cast<int>(tvxi_Session.CurrentSessionId));
    return 0;
}

uint32_t Session_EmptyGetCurrentTimeCallback(int32_t *, uint32_t *, uint32_t *)
{
    return Session_EmptyCallback(kGetCurrentTime);
}
uint32_t Session_EmptyGetInstanceNameCallback(char *) { return Session_EmptyCallback(kGetInstanceName); }
uint32_t Session_EmptyGetValueCallback(const char *, uint32_t *) { return Session_EmptyCallback(kGetValue); }
uint32_t Session_EmptySetValueCallback(const char *, uint32_t) { return Session_EmptyCallback(kSetValue); }
uint32_t Session_EmptySuspendSimulationCallback() { return Session_EmptyCallback(kSuspendSimulation); }

// The empty callbacks in slot order, each stored as it crosses the interface.
const tvx_Function kEmptyCallbacks[kCallbackCount] = {
    reinterpret_cast<tvx_Function>(&Session_EmptyGetCurrentTimeCallback),
    reinterpret_cast<tvx_Function>(&Session_EmptyGetInstanceNameCallback),
    reinterpret_cast<tvx_Function>(&Session_EmptyGetValueCallback),
    reinterpret_cast<tvx_Function>(&Session_EmptySetValueCallback),
    reinterpret_cast<tvx_Function>(&Session_EmptySuspendSimulationCallback),
};

// The function in Slot of the current application's row, or null after the message that
// says why it cannot be called.
tvx_Function Session_CurrentCallback(CallbackSlot Slot)
{
    const SessionRecord &s = tvxi_Session;
    const char *name = kCallbackNames[Slot];
    // An id beyond the table cannot name a row: reported as an unknown session.
    if (!s.RegisteredSessions || s.CurrentSessionId >= s.RegisteredCapacity) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 143, 0, TVX_MODEL_NONE,
                          static_cast<int>(s.CurrentSessionId), name);
        return nullptr;
    }
    if (s.CurrentSessionId == 0) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 148, 0, TVX_MODEL_NONE, name);
        return nullptr;
    }
    tvx_Function function = s.RegisteredSessions[s.CurrentSessionId].Callbacks[Slot];
    if (!function)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 145, 0, TVX_MODEL_NONE, name,
                          static_cast<int>(s.CurrentSessionId));
    return function;
}

// The slot of a callback name (letter case ignored), or kCallbackCount; a null name matches
// nothing.
uint32_t Session_FindCallback(const char *Name)
{
    if (!Name)
        return kCallbackCount;
    uint32_t slot = 0;
    while (slot < kCallbackCount && tvxi_String_CaseCmp(Name, kCallbackNames[slot]) != 0)
        ++slot;
    return slot;
}

// Calls Slot's callback with its own signature.  The function is read before the call: the
// host may register or unregister applications (and so move the table) while it runs.
template <typename Callback, typename... Args>
uint32_t Session_Call(CallbackSlot Slot, Args... Arguments)
{
    tvx_Function function = Session_CurrentCallback(Slot);
    return function ? reinterpret_cast<Callback>(function)(Arguments...) : 0;
}

} // namespace

void tvxi_Callback_SetEmpty(tvx_Function *Slots)
{
    for (uint32_t i = 0; i < kCallbackCount; ++i)
        Slots[i] = kEmptyCallbacks[i];
}

bool tvxi_Callback_AreEmpty(const tvx_Function *Slots)
{
    for (uint32_t i = 0; i < kCallbackCount; ++i)
        if (Slots[i] != kEmptyCallbacks[i])
            return false;
    return true;
}

uint32_t tvxi_Session_CallGetCurrentTime(int32_t *Unit, uint32_t *TimeHigh, uint32_t *TimeLow)
{
    return Session_Call<tvx_GetCurrentTimeCallback>(kGetCurrentTime, Unit, TimeHigh, TimeLow);
}

uint32_t tvxi_Session_CallGetInstanceName(char *NameBuffer)
{
    return Session_Call<tvx_GetInstanceNameCallback>(kGetInstanceName, NameBuffer);
}

uint32_t tvxi_Session_CallGetValue(const char *Path, uint32_t *Value)
{
    return Session_Call<tvx_GetValueCallback>(kGetValue, Path, Value);
}

uint32_t tvxi_Session_CallSetValue(const char *Path, uint32_t Value)
{
    return Session_Call<tvx_SetValueCallback>(kSetValue, Path, Value);
}

uint32_t tvxi_Session_CallSuspendSimulation()
{
    return Session_Call<tvx_SuspendSimulationCallback>(kSuspendSimulation);
}

int tvx_Session_SetCallbackFunction(uint32_t SessionId, const char *Name, tvx_Function Function)
try {
    TVX_FRAME_ENTER("tvx_Session_SetCallbackFunction", "(%#x, '%s', %p)\n", SessionId, tvxi_Text(Name),
                    reinterpret_cast<void *>(Function));
    SessionRecord &s = tvxi_Session;
    const uint32_t slot = Session_FindCallback(Name);
    if (!s.RegisteredSessions || SessionId > s.LastSessionId)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 143, 0, TVX_MODEL_NONE,
                          static_cast<int>(SessionId), "tvx_Session_SetCallbackFunction");
    else if (slot == kCallbackCount)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 144, 0, TVX_MODEL_NONE, tvxi_Text(Name),
                          static_cast<int>(SessionId));
    else
        s.RegisteredSessions[SessionId].Callbacks[slot] = Function; // stored as given, null included
    TVX_FRAME_EXIT("tvx_Session_SetCallbackFunction", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
