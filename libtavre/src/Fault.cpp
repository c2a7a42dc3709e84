// Fault: faulty-circuit copies and timing constraints.
//
// Owns the public functions that diverge and converge faulty-circuit copies of a good
// model in a fault session and switch a model's timing-constraint checking, and the two
// internal queries of a model's fault relation.  The library keeps a copy as a record in
// the list of its good model's copies; copying and comparing the circuits is the model
// library's work.  Constraint modes live in the models.

#include "Fault.h"

#include <cstdio>

#include "Evaluate.h"
#include "Frame.h"
#include "Model.h"
#include "Standards.h"
#include "Template.h"
#include "tvx.h"

namespace
{

// The only constraint index the library accepts: all constraints of the model.
constexpr uint32_t kAllConstraints = 0xFFFFFFFFu;

// The internal queries check their arguments only while `debug_internal` is on.
bool Fault_Accept(uint32_t ModelId, const Context &C)
{
    if (!(tvxi_Session_Flags & kFlagDebugInternal))
        return tvxi_Model_InUse(ModelId);
    return tvxi_Session_IsValidContext(C) && tvxi_Model_CheckID(ModelId, C);
}

void Fault_BadArgument(const char *FunctionName, const char *Argument, uint32_t Value)
{
    char value[16];
    std::snprintf(value, sizeof value, "%d", static_cast<int32_t>(Value));
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, FunctionName, Argument, value);
}

// A new copy starts with no events of its own to read: the model's event counts of the
// good model's last evaluation were the good model's.
void Fault_StartCopy(ModelRecord &Copy, void *ModelData)
{
    Copy.ModelData = ModelData;
    tvxi_Model_RenewLoop(Copy.Id);
    Copy.Loop->Counts = EventCounts{};
    Copy.PendingEvents = 0;
    if (Copy.RetrievalState != kRetrievalInputsSet)
        Copy.RetrievalState = kRetrievalIdle;
}

// The copy of GoodId for FaultId, or -2.  A failure queues nothing beyond message 42: the
// model reports its own failures.
uint32_t Fault_Diverge(uint32_t GoodId, uint32_t FaultId)
{
    const ModelRecord &good = tvxi_Models.Records[GoodId];
    if (good.IsFaultyCopy) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 42, 3, GoodId);
        return TVX_MODEL_NONE;
    }
    const ModelParentInfo parent{1, GoodId, FaultId, TVX_MODEL_NONE};
    const uint32_t copy = tvxi_Model_Init(good.LogicalName, good.Template, &parent);
    if (copy == TVX_MODEL_NONE)
        return TVX_MODEL_NONE;
    // The table may have grown: the good model is looked up again.
    const ModelRecord &source = tvxi_Models.Records[GoodId];
    void *data = nullptr;
    const uint32_t made =
        TVK_ENTRY(source.CallVector, tvk_Model_DivergeFault)(source.ModelData, copy, FaultId, &data);
    if (!tvxi_Model_InUse(copy))
        return TVX_MODEL_NONE;
    // The copy's data must name the copy, as a created model's must.
    if (made && data && *static_cast<const uint32_t *>(data) == copy) {
        ModelRecord &record = tvxi_Models.Records[copy];
        Fault_StartCopy(record, data);
        ++tvxi_Templates.Records[record.Template].LiveModels;
        return copy;
    }
    // In a fault session an id is never handed out again.
    tvxi_Model_Remove(copy);
    tvxi_Models.Records[copy].Id = TVX_MODEL_NONE;
    tvxi_Model_RenewLoop(copy);
    return TVX_MODEL_NONE;
}

// The model's answer whether the copy behaves like its good model again; 0 when it has
// none.
uint32_t Fault_Converge(uint32_t CopyId)
{
    const ModelRecord &copy = tvxi_Models.Records[CopyId];
    if (!copy.IsFaultyCopy) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 43, 3, CopyId);
        return 0;
    }
    if (!tvxi_Model_InUse(copy.Parent))
        return 0;
    const ModelRecord &good = tvxi_Models.Records[copy.Parent];
    uint32_t result = 0;
    if (!TVK_ENTRY(copy.CallVector, tvk_Model_ConvergeFault)(good.ModelData, copy.ModelData, &result))
        return 0;
    return result;
}

} // namespace

uint32_t tvxi_Model_IsFault(uint32_t ModelId)
{
    if (!Fault_Accept(ModelId, TVX_CONTEXT(tvxi_Model_IsFault)))
        return 0;
    return tvxi_Models.Records[ModelId].IsFaultyCopy;
}

uint32_t tvxi_Model_GetParent(uint32_t ModelId)
{
    if (!Fault_Accept(ModelId, TVX_CONTEXT(tvxi_Model_GetParent)))
        return TVX_MODEL_NONE;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    return model.IsFaultyCopy ? model.Parent : TVX_MODEL_NONE;
}

int tvx_Model_DivergeFault(uint32_t ModelId, uint32_t FaultId, uint32_t *NewModelId)
try {
    TVX_FRAME_ENTER("tvx_Model_DivergeFault", "(%#x, %#x, %p)\n", ModelId, FaultId,
                    tvxi_Frame_Ptr(NewModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_DivergeFault)))
        id = Fault_Diverge(ModelId, FaultId);
    if (NewModelId)
        *NewModelId = id;
    TVX_FRAME_EXIT("tvx_Model_DivergeFault", "(XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_ConvergeFault(uint32_t ModelId, uint32_t *Result)
try {
    TVX_FRAME_ENTER("tvx_Model_ConvergeFault", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Result));
    uint32_t result = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_ConvergeFault)))
        result = Fault_Converge(ModelId);
    if (Result)
        *Result = result;
    TVX_FRAME_EXIT("tvx_Model_ConvergeFault", "(XX, %u) %u\n", result, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Constraint_GetMode(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t *Mode)
try {
    TVX_FRAME_ENTER("tvx_Constraint_GetMode", "(%#x, %u, %p)\n", ModelId, ConstraintIndex,
                    tvxi_Frame_Ptr(Mode));
    // Checking is on unless the model says otherwise.
    uint32_t mode = 1;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Constraint_GetMode))) {
        if (ConstraintIndex != kAllConstraints) {
            Fault_BadArgument("tvx_Constraint_GetMode", "Constraint", ConstraintIndex);
        } else {
            const ModelRecord &model = tvxi_Models.Records[ModelId];
            uint32_t answer = 0;
            if (TVK_ENTRY(model.CallVector, tvk_Constraint_GetMode)(model.ModelData, kAllConstraints, &answer))
                mode = answer;
        }
    }
    if (Mode)
        *Mode = mode;
    TVX_FRAME_EXIT("tvx_Constraint_GetMode", "(XX, XX, %u) %u\n", mode, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Constraint_SetMode(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t Mode)
try {
    TVX_FRAME_ENTER("tvx_Constraint_SetMode", "(%#x, %u, %u)\n", ModelId, ConstraintIndex, Mode);
    const Context &context = TVX_CONTEXT(tvx_Constraint_SetMode);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ConstraintIndex != kAllConstraints) {
            Fault_BadArgument("tvx_Constraint_SetMode", "Constraint", ConstraintIndex);
        } else if (Mode >= 2) {
            Fault_BadArgument("tvx_Constraint_SetMode", "ConstraintMode", Mode);
        } else if (ModelId != TVX_MODEL_ALL) {
            // The model's result is not looked at: a model that cannot switch keeps its mode.
            const ModelRecord &model = tvxi_Models.Records[ModelId];
            TVK_ENTRY(model.CallVector, tvk_Constraint_SetMode)(model.ModelData, kAllConstraints, Mode);
        } else if (tvxi_Model_AllowAll(context)) {
            tvxi_Model_ForEachInUse([=](uint32_t id) { tvx_Constraint_SetMode(id, ConstraintIndex, Mode); });
        }
    }
    TVX_FRAME_EXIT("tvx_Constraint_SetMode", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
