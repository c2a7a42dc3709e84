// Frame: the call frame of every function of the library, and the protocol checks of the
// public functions.
//
// A public function writes its enter line and starts its profile block on entry, and
// closes both on exit; internal (tvxi_) functions do the same under the shared-layer
// bits and module-private functions under the private-layer bits.  With a layer's bits
// clear, the frame costs one test of the flag word.
//
// A profile block is closed at exit exactly when it was opened at entry, whatever the
// profile bits say by then: a `profile off` or `profile on` given inside a call (from a
// model's callback, say) leaves the profile stack balanced.
#ifndef TAVRE_FRAME_H
#define TAVRE_FRAME_H

#include <cstdint>

#include "Flags.h"
#include "Message.h"
#include "Model.h"
#include "Profile.h"
#include "Session.h"
#include "Trace.h"
#include "tvx_types.h"

// Opens the frame; declares the local that the matching exit reads, so one frame per
// function scope.
#define TVX_LAYER_ENTER(traceBit, profileBit, name, ...)                                   \
    if (tvxi_Session_Flags & (traceBit))                                                   \
        tvxi_Trace_Enter(name, __VA_ARGS__);                                               \
    const bool tvxFrameTimed_ = (tvxi_Session_Flags & (profileBit)) && tvxi_Profile_Enter(name)

#define TVX_LAYER_EXIT(traceBit, profileBit, name, ...)                                    \
    do {                                                                                   \
        if (tvxFrameTimed_)                                                                \
            tvxi_Profile_Exit(name);                                                       \
        if (tvxi_Session_Flags & (traceBit))                                               \
            tvxi_Trace_Exit(name, __VA_ARGS__);                                            \
    } while (0)

// Public functions (tvx_).
#define TVX_FRAME_ENTER(name, ...) TVX_LAYER_ENTER(kFlagTrace, kFlagProfile, name, __VA_ARGS__)
#define TVX_FRAME_EXIT(name, ...) TVX_LAYER_EXIT(kFlagTrace, kFlagProfile, name, __VA_ARGS__)
// Internal functions shared between modules (tvxi_).
#define TVX_SHARED_ENTER(name, ...)                                                        \
    TVX_LAYER_ENTER(kFlagTraceShared, kFlagProfileShared, name, __VA_ARGS__)
#define TVX_SHARED_EXIT(name, ...)                                                         \
    TVX_LAYER_EXIT(kFlagTraceShared, kFlagProfileShared, name, __VA_ARGS__)
// Module-private functions.
#define TVX_PRIVATE_ENTER(name, ...)                                                       \
    TVX_LAYER_ENTER(kFlagTracePrivate, kFlagProfilePrivate, name, __VA_ARGS__)
#define TVX_PRIVATE_EXIT(name, ...)                                                        \
    TVX_LAYER_EXIT(kFlagTracePrivate, kFlagProfilePrivate, name, __VA_ARGS__)

// What every public function returns.
inline int tvxi_Frame_Result() { return static_cast<int>(tvxi_Message_Pending); }

// The guard of the public call frame: no C++ exception ever unwinds into a host.  Every
// public function's body is a function-try-block closed by one of the guards:
//
//   int tvx_Model_Report(uint32_t ModelId)
//   try {
//       ...
//   } TVX_FRAME_GUARD
//
// With zero-cost exception handling the guard costs nothing until something throws, so
// the evaluation loop's fast paths carry it too.  Exhausted memory (std::bad_alloc, from
// the library, a model or a service beneath the call) ends the call with Fatal message 2
// naming the function, after which the function answers as a refused call does; any
// other exception is a broken invariant and takes the internal-error line.
[[gnu::cold]] void tvxi_Frame_Fail(const char *FunctionName) noexcept;
// The function answers the pending-message flag.
#define TVX_FRAME_GUARD                                                                    \
    catch (...)                                                                            \
    {                                                                                      \
        tvxi_Frame_Fail(__func__);                                                         \
        return tvxi_Frame_Result();                                                        \
    }
// The function answers the given value (nothing for a void function).
#define TVX_FRAME_GUARD_RETURN(...)                                                        \
    catch (...)                                                                            \
    {                                                                                      \
        tvxi_Frame_Fail(__func__);                                                         \
        return __VA_ARGS__;                                                                \
    }

// The guard of a function that runs the checked body of the public function Name (the
// evaluation loop's checked paths): it is noexcept, so that the fast path that hands a
// call over to it needs no guard of its own and passes the call on with a jump.
#define TVX_FRAME_GUARD_OF(Name)                                                           \
    catch (...)                                                                            \
    {                                                                                      \
        tvxi_Frame_Fail(Name);                                                             \
        return tvxi_Frame_Result();                                                        \
    }

// A text result in an exit line: "NULL" for a null text.
inline const char *tvxi_Frame_Text(const char *Text) { return Text ? Text : "NULL"; }
// A pointer in a trace line.
inline const void *tvxi_Frame_Ptr(const void *Pointer) { return Pointer; }

// ---- Call contexts -----------------------------------------------------------------

// The protocol rule of one checked function.
struct Context {
    const char *FunctionName;
    // 0: only without a session; 1: any time after Begin; 2: after Begin and before the
    // session is initialised; 3: only once the session is initialised.
    uint8_t SessionRule;
    // 0: any model state; 1: evaluated; 2: at least initialised; 3: not yet evaluated.
    uint8_t ModelStateRule;
    uint8_t ApplicationTypes; // application types that may call
    bool AllowedInSaveRestore;
    bool AcceptsAllModels;    // TVX_MODEL_ALL is accepted
};

#define TVX_APPS_LFM (TVX_APP_LOGIC | TVX_APP_FAULT | TVX_APP_MINMAX)
#define TVX_APPS_LF (TVX_APP_LOGIC | TVX_APP_FAULT)
// The rule shared by the model queries: an initialised session, any model state, every
// application type, not during a save or restore, one model at a time.
#define TVX_QUERY_RULE 3, 0, TVX_APP_ALL, false, false

// X(function, SessionRule, ModelStateRule, ApplicationTypes, AllowedInSaveRestore,
//   AcceptsAllModels), one row per checked function.
#define TVX_CONTEXT_LIST(X)                                                                \
    X(tvx_Attribute_GetName, TVX_QUERY_RULE)                                               \
    X(tvx_Attribute_GetValue, TVX_QUERY_RULE)                                              \
    X(tvx_Device_GetName, TVX_QUERY_RULE)                                                  \
    X(tvx_Device_GetPackage, TVX_QUERY_RULE)                                               \
    X(tvx_Device_GetTimingVer, TVX_QUERY_RULE)                                             \
    X(tvx_OVRAArg_GetDirection, TVX_QUERY_RULE)                                            \
    X(tvx_OVRAArg_GetName, TVX_QUERY_RULE)                                                 \
    X(tvx_OVRAArg_GetWindow, TVX_QUERY_RULE)                                               \
    X(tvx_OVRACmd_GetOVRAArg, TVX_QUERY_RULE)                                              \
    X(tvx_OVRACmd_GetOVRAArgCount, TVX_QUERY_RULE)                                         \
    X(tvx_OVRACmd_GetName, TVX_QUERY_RULE)                                                 \
    X(tvx_OVRAStream_GetOVRACmd, TVX_QUERY_RULE)                                           \
    X(tvx_OVRAStream_GetOVRACmdCount, TVX_QUERY_RULE)                                      \
    X(tvx_OVRAStream_GetIntrptName, TVX_QUERY_RULE)                                        \
    X(tvx_OVRAStream_GetName, TVX_QUERY_RULE)                                              \
    X(tvx_ModelMap_CheckSchema, TVX_QUERY_RULE)                                            \
    X(tvx_ModelMap_GetFieldCount, TVX_QUERY_RULE)                                          \
    X(tvx_ModelMap_GetFieldInfo, TVX_QUERY_RULE)                                           \
    X(tvx_ModelMap_GetRowCount, TVX_QUERY_RULE)                                            \
    X(tvx_ModelMap_GetStringValue, TVX_QUERY_RULE)                                         \
    X(tvx_ModelMap_GetTableNames, TVX_QUERY_RULE)                                          \
    X(tvx_ModelMap_GetUnsignedValue, TVX_QUERY_RULE)                                       \
    X(tvx_ModelMap_JoinTable, TVX_QUERY_RULE)                                              \
    X(tvx_ModelMap_NameGetRow, TVX_QUERY_RULE)                                             \
    X(tvx_ModelMap_ReleaseTable, TVX_QUERY_RULE)                                           \
    X(tvx_Model_GetAttribute, TVX_QUERY_RULE)                                              \
    X(tvx_Model_GetAttributeCount, TVX_QUERY_RULE)                                         \
    X(tvx_Model_GetDataBlock, TVX_QUERY_RULE)                                              \
    X(tvx_Model_GetDevice, TVX_QUERY_RULE)                                                 \
    X(tvx_Model_GetDeviceCount, TVX_QUERY_RULE)                                            \
    X(tvx_Model_GetFunctionName, TVX_QUERY_RULE)                                           \
    X(tvx_Model_GetOVRAStream, TVX_QUERY_RULE)                                             \
    X(tvx_Model_GetOVRAStreamCount, TVX_QUERY_RULE)                                        \
    X(tvx_Model_GetPackage, TVX_QUERY_RULE)                                                \
    X(tvx_Model_GetPackageCount, TVX_QUERY_RULE)                                           \
    X(tvx_Model_GetPort, TVX_QUERY_RULE)                                                   \
    X(tvx_Model_GetPortCount, TVX_QUERY_RULE)                                              \
    X(tvx_Model_GetSubfunctionName, TVX_QUERY_RULE)                                        \
    X(tvx_Model_GetTemplateName, TVX_QUERY_RULE)                                           \
    X(tvx_Model_GetTimingVer, TVX_QUERY_RULE)                                              \
    X(tvx_Model_GetTimingVerCount, TVX_QUERY_RULE)                                         \
    X(tvx_Model_GetWindow, TVX_QUERY_RULE)                                                 \
    X(tvx_Model_GetWindowCount, TVX_QUERY_RULE)                                            \
    X(tvx_Package_GetName, TVX_QUERY_RULE)                                                 \
    X(tvx_Package_GetPin, TVX_QUERY_RULE)                                                  \
    X(tvx_Package_GetPinCount, TVX_QUERY_RULE)                                             \
    X(tvx_Package_GetSubunitCount, TVX_QUERY_RULE)                                         \
    X(tvx_Pin_GetName, TVX_QUERY_RULE)                                                     \
    X(tvx_Pin_GetPort, TVX_QUERY_RULE)                                                     \
    X(tvx_Port_GetDirection, TVX_QUERY_RULE)                                               \
    X(tvx_Port_GetName, TVX_QUERY_RULE)                                                    \
    X(tvx_Port_GetPin, TVX_QUERY_RULE)                                                     \
    X(tvx_Port_GetProperties, TVX_QUERY_RULE)                                              \
    X(tvx_TimingVer_GetName, TVX_QUERY_RULE)                                               \
    X(tvx_Window_GetAccess, TVX_QUERY_RULE)                                                \
    X(tvx_Window_GetArraySize, TVX_QUERY_RULE)                                             \
    X(tvx_Window_GetDescription, TVX_QUERY_RULE)                                           \
    X(tvx_Window_GetName, TVX_QUERY_RULE)                                                  \
    X(tvx_Window_GetRank, TVX_QUERY_RULE)                                                  \
    X(tvx_Window_GetWidth, TVX_QUERY_RULE)                                                 \
    X(tvx_Session_Begin, 0, 0, TVX_APP_ALL, false, false)                                  \
    X(tvx_Session_Command, 1, 0, TVX_APP_ALL, false, false)                                \
    X(tvx_Session_CreateModel, 1, 0, TVX_APP_ALL, false, false)                            \
    X(tvx_Session_End, 1, 0, TVX_APP_ALL, false, false)                                    \
    X(tvx_Session_Save, 1, 0, TVX_APP_ALL, false, false)                                   \
    X(tvx_Session_Restore, 1, 0, TVX_APP_ALL, false, false)                                \
    X(tvx_Session_GetKvlConfig, 1, 0, TVX_APP_ALL, true, false)                            \
    X(tvx_Session_GetProductRoot, 1, 0, TVX_APP_ALL, true, false)                          \
    X(tvx_Session_GetSearchPath, 1, 0, TVX_APP_ALL, true, false)                           \
    X(tvx_Session_GetTemplateNames, 1, 0, TVX_APP_ALL, true, false)                        \
    X(tvx_Session_SetKvlConfig, 2, 0, TVX_APP_ALL, false, false)                           \
    X(tvx_Session_SetProductRoot, 2, 0, TVX_APP_ALL, false, false)                         \
    X(tvx_Session_SetSearchPath, 2, 0, TVX_APP_ALL, false, false)                          \
    X(tvx_Session_SetMinimumModel, 2, 0, TVX_APP_FAULT, true, true)                        \
    X(tvx_Model_PostData, 1, 0, TVX_APP_ALL, false, false)                                 \
    X(tvx_Model_Save, 1, 0, TVX_APP_ALL, false, false)                                     \
    X(tvx_Model_Restore, 1, 0, TVX_APP_ALL, false, false)                                  \
    X(tvx_Model_Command, 3, 0, TVX_APP_ALL, false, true)                                   \
    X(tvx_Model_Release, 3, 0, TVX_APP_ALL, true, true)                                    \
    X(tvx_Model_Initialize, 3, 0, TVX_APPS_LFM, false, true)                               \
    X(tvx_Constraint_SetMode, 3, 0, TVX_APPS_LFM, false, true)                             \
    X(tvx_Attribute_SetValue, 3, 0, TVX_APPS_LFM, false, false)                            \
    X(tvx_Constraint_GetMode, 3, 0, TVX_APPS_LFM, false, false)                            \
    X(tvx_Model_SetSimTimeUnit, 3, 3, TVX_APPS_LFM, false, true)                           \
    X(tvx_Model_Report, 3, 2, TVX_APPS_LFM, false, true)                                   \
    X(tvx_Model_DCEvaluate, 3, 2, TVX_APPS_LFM, false, false)                              \
    X(tvx_Model_DumpMemory, 3, 2, TVX_APPS_LFM, false, false)                              \
    X(tvx_Model_GetMaxSimTimeUnit, 3, 2, TVX_APPS_LFM, false, false)                       \
    X(tvx_Port_GetInputValue, 3, 2, TVX_APPS_LFM, false, false)                            \
    X(tvx_Port_GetOutputValue, 3, 2, TVX_APPS_LFM, false, false)                           \
    X(tvx_Window_GetMonitorMode, 3, 2, TVX_APPS_LFM, false, false)                         \
    X(tvx_Window_GetValue, 3, 2, TVX_APPS_LFM, false, false)                               \
    X(tvx_Window_Release, 3, 2, TVX_APPS_LFM, false, false)                                \
    X(tvx_Window_SetMonitorMode, 3, 2, TVX_APPS_LFM, false, false)                         \
    X(tvx_Window_SetValue, 3, 2, TVX_APPS_LFM, false, false)                               \
    X(tvx_Model_SetPortValues, 3, 2, TVX_APPS_LF, false, false)                            \
    X(tvx_Model_Evaluate, 3, 1, TVX_APPS_LFM, false, false)                                \
    X(tvx_Model_CheckEvents, 3, 1, TVX_APPS_LFM, false, false)                             \
    X(tvx_Model_GetWakeupEvents, 3, 1, TVX_APPS_LFM, false, false)                         \
    X(tvx_Model_GetWindowEvents, 3, 1, TVX_APPS_LFM, false, false)                         \
    X(tvx_Model_GetOutputEvents, 3, 1, TVX_APPS_LF, false, false)                          \
    X(tvx_Model_DivergeFault, 3, 2, TVX_APP_FAULT, false, false)                           \
    X(tvx_Model_ConvergeFault, 3, 0, TVX_APP_FAULT, false, false)                          \
    X(tvxi_Model_IsFault, 3, 0, TVX_APP_FAULT, true, false)                                \
    X(tvxi_Model_GetParent, 3, 0, TVX_APP_FAULT, true, false)

enum ContextId : unsigned {
#define TVX_CONTEXT_ID_(function, ...) kContext_##function,
    TVX_CONTEXT_LIST(TVX_CONTEXT_ID_)
#undef TVX_CONTEXT_ID_
    kContextCount
};

inline constexpr Context tvxi_Contexts[] = {
#define TVX_CONTEXT_ROW_(function, ...) {#function, __VA_ARGS__},
    TVX_CONTEXT_LIST(TVX_CONTEXT_ROW_)
#undef TVX_CONTEXT_ROW_
};

// The context of a function: TVX_CONTEXT(tvx_Model_Evaluate).
#define TVX_CONTEXT(function) (tvxi_Contexts[kContext_##function])

// ---- Protocol checks ---------------------------------------------------------------
// Each queues its Fatal message (type Interface) and gives 0 when it refuses.

// The session check: application type, save or restore in progress, session state.
// Every call is accepted while two or more sessions are begun.
int tvxi_Session_IsValidContext(const Context &C);
// The model id: TVX_MODEL_ALL (when the context accepts it) or a model in use.
int tvxi_Model_CheckID(uint32_t ModelId, const Context &C);
// The session check, the id check, then for a single model its protocol state.
int tvxi_Model_IsValidContext(uint32_t ModelId, const Context &C);

// The bodies of the three checks, which the functions above run.  The checked paths of
// the evaluation loop, which run at every step while `debug` is on, inline them: their
// context is a constant, so its rules fold into a few tests of the session and the
// record.  Every refusal is out of line.
[[gnu::cold]] int tvxi_Frame_Refuse(uint32_t Code, const Context &C);
[[gnu::cold]] int tvxi_Frame_RefuseSecondBegin();
[[gnu::cold]] int tvxi_Frame_RefuseType(const Context &C);
[[gnu::cold]] int tvxi_Frame_RefuseModel(uint32_t Code, uint32_t ModelId, const Context &C);
[[gnu::cold]] int tvxi_Frame_RefuseId(uint32_t ModelId, const Context &C);

[[gnu::always_inline]] inline int tvxi_Frame_SessionCheck(const Context &C)
{
    const SessionRecord &s = tvxi_Session;
    if (s.BeginCount >= 2)
        return 1;
    const bool exists = s.State != kSessionNone;
    if (exists && (s.ApplicationType & C.ApplicationTypes) == 0)
        return tvxi_Frame_RefuseType(C);
    if (!C.AllowedInSaveRestore && exists && (s.Saving || s.Restoring))
        return tvxi_Frame_Refuse(s.Saving ? 37 : 38, C);
    if (C.SessionRule >= 1 && !exists)
        return tvxi_Frame_Refuse(5, C);
    if (C.SessionRule == 0 && exists)
        return tvxi_Frame_RefuseSecondBegin();
    const bool initialized = s.State == kSessionInitialized;
    if (C.SessionRule == 2 && initialized)
        return tvxi_Frame_Refuse(6, C);
    if (C.SessionRule == 3 && !initialized)
        return tvxi_Frame_Refuse(17, C);
    return 1;
}

[[gnu::always_inline]] inline int tvxi_Frame_IdCheck(uint32_t ModelId, const Context &C)
{
    if (tvxi_Model_InUse(ModelId))
        return 1;
    if (ModelId == TVX_MODEL_ALL && C.AcceptsAllModels)
        return 1;
    return tvxi_Frame_RefuseId(ModelId, C);
}

[[gnu::always_inline]] inline int tvxi_Frame_ModelCheck(uint32_t ModelId, const Context &C)
{
    if (!tvxi_Frame_SessionCheck(C) || !tvxi_Frame_IdCheck(ModelId, C))
        return 0;
    if (ModelId == TVX_MODEL_ALL)
        return 1;
    const uint32_t state = tvxi_Models.Records[ModelId].ProtocolState;
    if (C.ModelStateRule == 1 && state != kModelEvaluated)
        return tvxi_Frame_RefuseModel(15, ModelId, C);
    if (C.ModelStateRule == 2 && state < kModelInitialized)
        return tvxi_Frame_RefuseModel(14, ModelId, C);
    if (C.ModelStateRule == 3 && state == kModelEvaluated)
        return tvxi_Frame_RefuseModel(16, ModelId, C);
    return 1;
}

// The check of an evaluation-loop or window-value call outside its fast path: the full
// model check while `debug` is on, else the id check alone (so that a bad id is reported
// instead of reaching a record that does not exist).
int tvxi_Model_IsCallable(uint32_t ModelId, const Context &C);

// The start of a TVX_MODEL_ALL call: in multi-session mode Fatal message 137 and 0;
// otherwise (Warning 137 first while `debug` is on) 1, and the caller runs itself for
// every model in use.
int tvxi_Model_AllowAll(const Context &C);

// Runs Call(ModelId) for every model in use, in index order.  The index is local and the
// table is read afresh at every step, so models may be created or released meanwhile.
template <typename Call>
void tvxi_Model_ForEachInUse(Call &&Function)
{
    for (uint32_t id = 0; id < tvxi_Models.Capacity; ++id)
        if (tvxi_Model_InUse(id))
            Function(id);
}

#endif
