// Frame: the protocol checks of the public call frame.
//
// Owns nothing but constant data: the call context of every checked function (Frame.h).
// Offers the session check, the model-id check, the model-state check, the start of the
// TVX_MODEL_ALL pattern and the handler of the frame's exception guard.  A refusal is
// always a queued Fatal message of type Interface; no check ends the process or calls
// into a model.

#include "Frame.h"

#include <cstdio>
#include <exception>
#include <new>

#include "Session.h"
#include "Standards.h"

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

bool MultiSession() { return tvxi_Session.BeginCount >= 2; }

} // namespace

int tvxi_Frame_Refuse(uint32_t Code, const Context &C)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, Code, 0, TVX_MODEL_NONE, C.FunctionName);
    return 0;
}

int tvxi_Frame_RefuseSecondBegin()
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 13, 0, TVX_MODEL_NONE);
    return 0;
}

int tvxi_Frame_RefuseType(const Context &C)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 39, 0, TVX_MODEL_NONE, C.FunctionName,
                      tvxi_Session_GetAppTypeName(tvxi_Session.ApplicationType));
    return 0;
}

int tvxi_Frame_RefuseModel(uint32_t Code, uint32_t ModelId, const Context &C)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, Code, 3, ModelId, C.FunctionName);
    return 0;
}

int tvxi_Frame_RefuseId(uint32_t ModelId, const Context &C)
{
    if (ModelId == TVX_MODEL_NONE)
        return tvxi_Frame_Refuse(130, C);
    char id[16];
    if (ModelId == TVX_MODEL_ALL)
        std::snprintf(id, sizeof id, "TVX_MODEL_ALL");
    else
        std::snprintf(id, sizeof id, "%#x", ModelId);
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, C.FunctionName, "Model", id);
    return 0;
}

int tvxi_Session_IsValidContext(const Context &C) { return tvxi_Frame_SessionCheck(C); }

int tvxi_Model_CheckID(uint32_t ModelId, const Context &C) { return tvxi_Frame_IdCheck(ModelId, C); }

int tvxi_Model_IsValidContext(uint32_t ModelId, const Context &C) { return tvxi_Frame_ModelCheck(ModelId, C); }

int tvxi_Model_IsCallable(uint32_t ModelId, const Context &C)
{
    if (tvxi_Session_Flags & kFlagDebug)
        return tvxi_Model_IsValidContext(ModelId, C);
    return tvxi_Model_CheckID(ModelId, C);
}

int tvxi_Model_AllowAll(const Context &C)
{
    if (MultiSession())
        return tvxi_Frame_Refuse(137, C);
    if (tvxi_Session_Flags & kFlagDebug)
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_INTERFACE, 137, 0, TVX_MODEL_NONE, C.FunctionName);
    return 1;
}

void tvxi_Frame_Fail(const char *FunctionName) noexcept
{
    // The blocks that the failed call and the calls beneath it opened stay open: the
    // profile could never balance again, so it stops as at an overflow.
    if (tvxi_Session_Flags & kFlagsAllProfile) {
        tvxi_Profile_SetFlags(tvxi_Session_Flags & ~kFlagsAllProfile);
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE,
                          "A call failed with its profile blocks open; Profiling services disabled.\n");
    }
    char text[512];
    try {
        throw;
    } catch (const std::bad_alloc &) {
        // The queue itself takes memory only from the C allocator, whose failure ends the
        // process through the checked heap's line: nothing here throws again.
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 2, 0, TVX_MODEL_NONE, tvxi_Text(FunctionName));
        return;
    } catch (const std::exception &e) {
        std::snprintf(text, sizeof text, "%s: unexpected exception: %s", tvxi_Text(FunctionName), e.what());
    } catch (...) {
        std::snprintf(text, sizeof text, "%s: unexpected exception of unknown type", tvxi_Text(FunctionName));
    }
    tvxi_Assert(text, __FILE_NAME__, __LINE__);
}
