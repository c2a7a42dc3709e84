// ModelIntf: the call vectors through which the library calls a model.
//
// Owns the mapping table TAVREContext (which entries go into a call vector for each
// application type and interface version), the filling of a call vector from a raw
// vector, the vectors of its own that a model gets when it is bound apart from its
// template, and the stub that stands in for an entry the model does not offer.  Never
// calls a model, and never leaves a slot of a call vector empty: callers that skip the
// protocol checks reach a stub, not a null address.

#include "ModelIntf.h"

#include <cstdio>

#include "Flags.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "Standards.h"
#include "Template.h"
#include "VxWrapper.h"

namespace {

struct MappingRow {
    uint32_t Flags; // application types whose call vectors get the entry; kEntryOptional
    InterfaceVersion Lowest, Highest;
    uint32_t RawIndex;
};

constexpr uint32_t kF = TVX_APP_FAULT;
constexpr uint32_t kLF = TVX_APP_LOGIC | TVX_APP_FAULT;
constexpr uint32_t kLFM = TVX_APP_LOGIC | TVX_APP_FAULT | TVX_APP_MINMAX;
constexpr uint32_t kAll = TVX_APP_ALL;
constexpr uint32_t kOpt = kEntryOptional;

// Every entry applies to the interface versions 1.0 to 1.99.
constexpr MappingRow Row(uint32_t Flags, uint32_t RawIndex) { return {Flags, {1, 0}, {1, 99}, RawIndex}; }

// In model-entry table order.  Save and restore are mapped for every type, so that a
// session of any type can save its models.
constexpr MappingRow TAVREContext[] = {
    Row(kAll, 0),         // tvk_Attribute_GetValue
    Row(kLFM, 1),         // tvk_Attribute_SetValue
    Row(kLFM, 2),         // tvk_Constraint_GetMode
    Row(kLFM, 3),         // tvk_Constraint_SetMode
    Row(kAll, 4),         // tvk_ModelMap_CheckSchema
    Row(kAll, 5),         // tvk_ModelMap_GetFieldCount
    Row(kAll, 6),         // tvk_ModelMap_GetFieldInfo
    Row(kAll, 7),         // tvk_ModelMap_GetRowCount
    Row(kAll, 8),         // tvk_ModelMap_GetStringValue
    Row(kAll, 9),         // tvk_ModelMap_GetTableNames
    Row(kAll, 10),        // tvk_ModelMap_GetUnsignedValue
    Row(kAll, 11),        // tvk_ModelMap_JoinTable
    Row(kAll, 12),        // tvk_ModelMap_NameGetRow
    Row(kAll, 13),        // tvk_ModelMap_ReleaseTable
    Row(kAll, 14),        // tvk_Model_Command
    Row(kF, 15),          // tvk_Model_ConvergeFault
    Row(kAll, 16),        // tvk_Model_Create
    Row(kLFM, 17),        // tvk_Model_DCEvaluate
    Row(kF, 18),          // tvk_Model_DivergeFault
    Row(kLFM, 19),        // tvk_Model_Evaluate
    Row(kLFM, 20),        // tvk_Model_GetMaxSimTimeUnit
    Row(kLFM, 21),        // tvk_Model_GetPortCount
    Row(kLFM, 22),        // tvk_Model_GetSimTimeUnit
    Row(kLFM, 23),        // tvk_Model_GetTimeWordCount
    Row(kAll, 24),        // tvk_Model_GetVersion
    Row(kLFM, 25),        // tvk_Model_Initialize
    Row(kLFM | kOpt, 26), // tvk_Model_PostData
    Row(kAll, 27),        // tvk_Model_Release
    Row(kAll, 28),        // tvk_Model_Restore
    Row(kAll, 29),        // tvk_Model_Save
    Row(kLF, 30),         // tvk_Model_SetPortValues
    Row(kLFM, 31),        // tvk_Model_SetSimTimeUnit
    Row(kLFM, 32),        // tvk_Model_SetTimeWordCount
    Row(kAll, 33),        // tvk_Model_Unload
    Row(kLFM, 34),        // tvk_Port_GetInputValue
    Row(kLFM, 35),        // tvk_Port_GetOutputValue
    Row(kLFM, 36),        // tvk_Window_GetMonitorMode
    Row(kLFM, 37),        // tvk_Window_GetValue
    Row(kLFM, 38),        // tvk_Window_Release
    Row(kLFM, 39),        // tvk_Window_SetMonitorMode
    Row(kLFM, 40),        // tvk_Window_SetValue
};
constexpr uint32_t kRows = sizeof TAVREContext / sizeof TAVREContext[0];
static_assert(kRows == TVK_ENTRY_COUNT, "one row per model entry");

constexpr bool ModelIntf_RowsInOrder()
{
    for (uint32_t row = 0; row < kRows; ++row)
        if (TAVREContext[row].RawIndex != row)
            return false;
    return true;
}
static_assert(ModelIntf_RowsInOrder(), "each row maps its own raw slot");

const tvx_Function kStub = reinterpret_cast<tvx_Function>(&MissingFunctionStub);

// The vectors the model would share if it had none of its own: its parent's for a
// faulty copy, else its template's.
const ModelRecord *ModelIntf_SharedOwner(const ModelRecord &Model)
{
    if (Model.IsFaultyCopy && tvxi_Model_InUse(Model.Parent))
        return &tvxi_Models.Records[Model.Parent];
    return nullptr;
}

} // namespace

uint32_t MissingFunctionStub(void)
{
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE,
                      "Internal Kelvane Error, attempted to access optional function not implemented by the model.\n");
    return 0;
}

bool tvxi_ModelIntf_HasEntry(const EntryVector *Vector, uint32_t Row)
{
    return Vector->Slot[Row] != kStub;
}

void tvxi_ModelIntf_FillStubs(EntryVector *Vector)
{
    for (tvx_Function &slot : Vector->Slot) {
        if (!slot)
            slot = kStub;
    }
    // Records that share the vector may have copied its empty slots.
    tvxi_Model_RenewLoops();
}

uint32_t tvxi_ModelIntf_MapMEPs(uint32_t ModelId, uint32_t ApplicationType,
                                const InterfaceVersion *Version)
{
    TVX_SHARED_ENTER("tvxi_ModelIntf_MapMEPs", "(%#x, %#x, %u.%u)\n", ModelId, ApplicationType,
                     Version->Major, Version->Minor);
    TVX_ASSERT(tvxi_Model_InUse(ModelId));
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVX_ASSERT(model.Template < tvxi_Templates.Count);
    const TemplateRecord &tpl = tvxi_Templates.Records[model.Template];
    const bool wrapped = (tpl.Flags & kTemplateTraced) || (model.ServiceFlags & kServiceLogOn);
    EntryVector &call = *model.CallVector;
    const EntryVector &raw = *model.RawEntries;
    bool missing = false;
    for (uint32_t row = 0; row < kRows; ++row) {
        const MappingRow &map = TAVREContext[row];
        if (!(map.Flags & ApplicationType)) {
            // Not for this type: the protocol checks keep its public functions from
            // calling it, and an unchecked call meets the stub.
            if (!call.Slot[row])
                call.Slot[row] = kStub;
            continue;
        }
        tvx_Function entry = nullptr;
        if (tvxi_VersionInRange(&map.Lowest, Version, &map.Highest))
            entry = raw.Slot[map.RawIndex];
        // Only an entry that exists is wrapped: a wrapper calls the raw entry of its slot.
        if (entry && wrapped) {
            if (tvx_Function wrapper = tvxi_VxWrapper_Get(row))
                entry = wrapper;
        }
        if (!entry) {
            entry = kStub;
            if (!(map.Flags & kEntryOptional)) {
                missing = true;
                if (tvxi_Session_Flags & kFlagDebug) {
                    char text[512];
                    std::snprintf(text, sizeof text,
                                  "Internal Kelvane Error,Physical model %s, Missing Ostrel function, Code = %u.\n",
                                  tvxi_Text(tpl.PhysicalName), row);
                    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE, text);
                }
            }
        }
        call.Slot[row] = entry;
    }
    // The vector may be the template's, shared by all its models.
    tvxi_Model_RenewLoops();
    if (missing)
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 101, 0, TVX_MODEL_NONE,
                          tvxi_Text(tpl.PhysicalName));
    const uint32_t result = missing ? 0 : 1;
    TVX_SHARED_EXIT("tvxi_ModelIntf_MapMEPs", "(XX, XX, XX) %u\n", result);
    return result;
}

bool tvxi_ModelIntf_HasOwnVectors(uint32_t ModelId)
{
    TVX_ASSERT(ModelId < tvxi_Models.Capacity);
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVX_ASSERT(model.Template < tvxi_Templates.Count);
    if (model.CallVector == tvxi_Templates.Records[model.Template].CallVector)
        return false;
    const ModelRecord *parent = ModelIntf_SharedOwner(model);
    return !(parent && model.CallVector == parent->CallVector);
}

void tvxi_ModelIntf_OwnVectors(uint32_t ModelId)
{
    if (tvxi_ModelIntf_HasOwnVectors(ModelId))
        return;
    auto *call = static_cast<EntryVector *>(TVX_MALLOC(sizeof(EntryVector)));
    auto *raw = static_cast<EntryVector *>(TVX_MALLOC(sizeof(EntryVector)));
    ModelRecord &model = tvxi_Models.Records[ModelId];
    *call = *model.CallVector;
    *raw = *model.RawEntries;
    model.CallVector = call;
    model.RawEntries = raw;
    tvxi_Model_RenewLoop(ModelId);
}

void tvxi_ModelIntf_FreeOwnVectors(uint32_t ModelId)
{
    if (!tvxi_ModelIntf_HasOwnVectors(ModelId))
        return;
    ModelRecord &model = tvxi_Models.Records[ModelId];
    TVX_FREE(model.CallVector);
    TVX_FREE(model.RawEntries);
    if (const ModelRecord *parent = ModelIntf_SharedOwner(model)) {
        model.CallVector = parent->CallVector;
        model.RawEntries = parent->RawEntries;
    } else {
        const TemplateRecord &tpl = tvxi_Templates.Records[model.Template];
        model.CallVector = tpl.CallVector;
        model.RawEntries = tpl.RawEntries;
    }
    tvxi_Model_RenewLoop(ModelId);
}

uint32_t tvxi_ModelIntf_RebindModel(uint32_t ModelId, uint32_t ApplicationType,
                                    const InterfaceVersion *Version)
{
    tvxi_ModelIntf_OwnVectors(ModelId);
    return tvxi_ModelIntf_MapMEPs(ModelId, ApplicationType, Version);
}
