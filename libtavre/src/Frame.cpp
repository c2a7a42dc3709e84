// Frame: the protocol checks of the public call frame.
//
// Owns nothing but constant data: the call context of every checked function (Frame.h).
// Offers the session check, the model-id check, the model-state check and the start of
// the TVX_MODEL_ALL pattern.  A refusal is always a queued Fatal message of type
// Interface; no check ends the process or calls into a model.

#include "Frame.h"

#include <cstdio>

#include "Session.h"

namespace {

constexpr bool SameName(const char *A, const char *B)
{
    while (*A && *A == *B) {
        ++A;
        ++B;
    }
    return *A == *B;
}

constexpr bool ContextsAreWellFormed()
{
    for (unsigned i = 0; i < kContextCount; ++i) {
        const Context &c = tvxi_Contexts[i];
        if (c.SessionRule > 3 || c.ModelStateRule > 3)
            return false;
        if (c.ApplicationTypes == 0 || (c.ApplicationTypes & ~TVX_APP_ALL) != 0)
            return false;
        for (unsigned j = i + 1; j < kContextCount; ++j)
            if (SameName(c.FunctionName, tvxi_Contexts[j].FunctionName))
                return false;
    }
    return true;
}

// 60 model queries, 43 other public functions and the two internal fault queries.
static_assert(kContextCount == 105, "one context per checked function");
static_assert(sizeof tvxi_Contexts / sizeof tvxi_Contexts[0] == kContextCount);
static_assert(ContextsAreWellFormed(), "rules in range, known application types, unique names");

void Frame_Refuse(uint32_t Code, const char *FunctionName)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, Code, 0, TVX_MODEL_NONE, FunctionName);
}

void Frame_RefuseModel(uint32_t Code, const char *FunctionName, uint32_t ModelId)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, Code, 3, ModelId, FunctionName);
}

void Frame_BadModel(const char *FunctionName, const char *Value)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, FunctionName,
                      "Model", Value);
}

bool MultiSession() { return tvxi_Session.BeginCount >= 2; }

} // namespace

int tvxi_Session_IsValidContext(const Context &C)
{
    if (MultiSession())
        return 1;
    const SessionRecord &s = tvxi_Session;
    const bool exists = !tvxi_Session_IsEnded();
    if (exists && (s.ApplicationType & C.ApplicationTypes) == 0) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 39, 0, TVX_MODEL_NONE, C.FunctionName,
                          tvxi_Session_GetAppTypeName(s.ApplicationType));
        return 0;
    }
    if (!C.AllowedInSaveRestore && exists && (s.Saving || s.Restoring)) {
        Frame_Refuse(s.Saving ? 37 : 38, C.FunctionName);
        return 0;
    }
    if (C.SessionRule >= 1 && !exists) {
        Frame_Refuse(5, C.FunctionName);
        return 0;
    }
    if (C.SessionRule == 0 && exists) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 13, 0, TVX_MODEL_NONE);
        return 0;
    }
    const bool initialized = s.State == kSessionInitialized;
    if (C.SessionRule == 2 && initialized) {
        Frame_Refuse(6, C.FunctionName);
        return 0;
    }
    if (C.SessionRule == 3 && !initialized) {
        Frame_Refuse(17, C.FunctionName);
        return 0;
    }
    return 1;
}

int tvxi_Model_CheckID(uint32_t ModelId, const Context &C)
{
    if (ModelId == TVX_MODEL_ALL) {
        if (C.AcceptsAllModels)
            return 1;
        Frame_BadModel(C.FunctionName, "TVX_MODEL_ALL");
        return 0;
    }
    if (ModelId == TVX_MODEL_NONE) {
        Frame_Refuse(130, C.FunctionName);
        return 0;
    }
    if (tvxi_Model_InUse(ModelId))
        return 1;
    char id[16];
    std::snprintf(id, sizeof id, "%#x", ModelId);
    Frame_BadModel(C.FunctionName, id);
    return 0;
}

int tvxi_Model_IsValidContext(uint32_t ModelId, const Context &C)
{
    if (!tvxi_Session_IsValidContext(C) || !tvxi_Model_CheckID(ModelId, C))
        return 0;
    if (ModelId == TVX_MODEL_ALL)
        return 1;
    const uint32_t state = tvxi_Models.Records[ModelId].ProtocolState;
    if (C.ModelStateRule == 1 && state != kModelEvaluated) {
        Frame_RefuseModel(15, C.FunctionName, ModelId);
        return 0;
    }
    if (C.ModelStateRule == 2 && state < kModelInitialized) {
        Frame_RefuseModel(14, C.FunctionName, ModelId);
        return 0;
    }
    if (C.ModelStateRule == 3 && state == kModelEvaluated) {
        Frame_RefuseModel(16, C.FunctionName, ModelId);
        return 0;
    }
    return 1;
}

int tvxi_Model_IsCallable(uint32_t ModelId, const Context &C)
{
    if (tvxi_Session_Flags & kFlagDebug)
        return tvxi_Model_IsValidContext(ModelId, C);
    return tvxi_Model_CheckID(ModelId, C);
}

int tvxi_Model_AllowAll(const Context &C)
{
    if (MultiSession()) {
        Frame_Refuse(137, C.FunctionName);
        return 0;
    }
    if (tvxi_Session_Flags & kFlagDebug)
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_INTERFACE, 137, 0, TVX_MODEL_NONE, C.FunctionName);
    return 1;
}
