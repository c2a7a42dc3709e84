// Fault: faulty-circuit copies and timing constraints.
//
// Owns the public functions that diverge and converge faulty-circuit copies of a good
// model in a fault session and switch a model's timing-constraint checking, and the two
// internal queries of a model's fault relation.  Each public function runs the call
// frame and its protocol check and leaves its outputs empty; the calls into the model
// are built with faulty-circuit copies and timing constraints.

#include "Fault.h"

#include "Frame.h"
#include "Model.h"
#include "Standards.h"
#include "tvx.h"

namespace
{

// The internal queries check their arguments only while `debug_internal` is on.
bool Fault_Accept(uint32_t ModelId, const Context &C)
{
    if (!(tvxi_Session_Flags & kFlagDebugInternal))
        return tvxi_Model_InUse(ModelId);
    return tvxi_Session_IsValidContext(C) && tvxi_Model_CheckID(ModelId, C);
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
{
    TVX_FRAME_ENTER("tvx_Model_DivergeFault", "(%#x, %#x, %p)\n", ModelId, FaultId,
                    tvxi_Frame_Ptr(NewModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_DivergeFault))) {
        // Diverging the copy follows with the faulty-circuit copies.
    }
    if (NewModelId)
        *NewModelId = id;
    TVX_FRAME_EXIT("tvx_Model_DivergeFault", "(XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_ConvergeFault(uint32_t ModelId, uint32_t *Result)
{
    TVX_FRAME_ENTER("tvx_Model_ConvergeFault", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Result));
    uint32_t result = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_ConvergeFault))) {
        // Converging the copy follows with the faulty-circuit copies.
    }
    if (Result)
        *Result = result;
    TVX_FRAME_EXIT("tvx_Model_ConvergeFault", "(XX, %u) %u\n", result, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Constraint_GetMode(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t *Mode)
{
    TVX_FRAME_ENTER("tvx_Constraint_GetMode", "(%#x, %u, %p)\n", ModelId, ConstraintIndex,
                    tvxi_Frame_Ptr(Mode));
    uint32_t mode = 1;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Constraint_GetMode))) {
        // The index check and the model's answer follows with the timing constraints.
    }
    if (Mode)
        *Mode = mode;
    TVX_FRAME_EXIT("tvx_Constraint_GetMode", "(XX, XX, %u) %u\n", mode, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Constraint_SetMode(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t Mode)
{
    TVX_FRAME_ENTER("tvx_Constraint_SetMode", "(%#x, %u, %u)\n", ModelId, ConstraintIndex, Mode);
    const Context &context = TVX_CONTEXT(tvx_Constraint_SetMode);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL) {
            // The index and mode checks and the model's call follow with the timing constraints.
        } else if (tvxi_Model_AllowAll(context)) {
            tvxi_Model_ForEachInUse([=](uint32_t id) { tvx_Constraint_SetMode(id, ConstraintIndex, Mode); });
        }
    }
    TVX_FRAME_EXIT("tvx_Constraint_SetMode", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
