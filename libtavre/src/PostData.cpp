// PostData: post data to models.
//
// Owns the public post-data functions, the function-model slots and the cache of instance
// ids.  tvx_Model_PostData hands a post-data record to the model named by its id;
// tvx_Session_PostData hands it, on behalf of a registered application, to the model
// named by the record's destination: one of seven function-model slots (whose model is
// created by name on first use) or an instance id that a model declares in its model map.
// The model answers with the output record; the library reads only the control words that
// give the destination and the lengths of the two arrays.
//
// A slot or cache entry is used only while it still names the same model: model ids are
// handed out again after a release and start afresh in every session, and a post must
// never reach a model that merely took over an old id.

#include <cstdint>
#include <cstring>
#include <vector>

#include "Frame.h"
#include "Model.h"
#include "Session.h"
#include "Standards.h"
#include "tvx.h"
#include "tvx_fmodel.h"

namespace {

// The static destinations 0 to 6; the slots without a name never get a model.
constexpr const char *FunctionModelNames[] = TVX_FM_STATIC_NAMES;
constexpr uint32_t kSlotCount = sizeof FunctionModelNames / sizeof FunctionModelNames[0];
static_assert(kSlotCount == TVX_FM_STATIC_COUNT, "seven function-model slots");

// The model of each slot, -2 until it was created.
uint32_t FunctionModels[kSlotCount] = {TVX_MODEL_NONE, TVX_MODEL_NONE, TVX_MODEL_NONE, TVX_MODEL_NONE,
                                       TVX_MODEL_NONE, TVX_MODEL_NONE, TVX_MODEL_NONE};

// Model types that accept posts by instance id.
constexpr uint32_t kPostableModelTypes = 0x1 | 0x4 | 0x8;

// Instance ids found by earlier lookups, newest first; kept for the process.
struct CachedInstance {
    uint32_t InstanceId;
    uint32_t ModelId;
};
std::vector<CachedInstance> InstanceCache;

// With `trace` on, the lines of one post-data record after an enter or exit line.  The
// array lengths are the record's own control words 2 and 4.
void PostData_TraceRecord(const uint32_t *Control, const uint32_t *Integers, const uint32_t *StdLogic)
{
    if (!(tvxi_Session_Flags & kFlagTrace) || !Control)
        return;
    for (uint32_t i = 0; i < TVX_POST_CONTROL_WORDS; ++i)
        tvxi_Trace_Send("    Control %u = %u\n", i, Control[i]);
    if (Integers)
        for (uint32_t i = 0; i < Control[2]; ++i)
            tvxi_Trace_Send("    Integer %u = %u\n", i, Integers[i]);
    if (StdLogic)
        for (uint32_t i = 0; i < Control[4]; ++i)
            tvxi_Trace_Send("    StdLogic %u = %u\n", i, StdLogic[i]);
}

// The two records of a post.
struct PostRecords {
    uint32_t *InControl, *InIntegers, *InStdLogic;
    const char *InString;
    uint32_t *OutControl, *OutIntegers, *OutStdLogic;
    char *OutString;
};

// Hands the records to the model's post-data entry; its result.
uint32_t PostData_Call(uint32_t ModelId, const PostRecords &R)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    return TVK_ENTRY(model.CallVector, tvk_Model_PostData)(model.ModelData, R.InControl, R.InIntegers,
                                                           R.InStdLogic, R.InString, R.OutControl, R.OutIntegers,
                                                           R.OutStdLogic, R.OutString);
}

// A whole decimal number that fits 32 bits.
bool PostData_ReadDecimal(const char *Text, uint32_t &Value)
{
    if (!*Text)
        return false;
    uint64_t value = 0;
    for (const char *p = Text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > UINT32_MAX)
            return false;
    }
    Value = static_cast<uint32_t>(value);
    return true;
}

enum class Instance { Other, Postable, NotPostable };

// What the model ModelId says of InstanceId, judged by the answers of its model map (the
// pending-message flag says nothing about this call): another instance when it has no
// instance-id attribute, or one that is "NONE", not a number or another number; else
// postable when its model type accepts posts.
Instance PostData_Judge(uint32_t ModelId, uint32_t InstanceId)
{
    uint32_t row = TVX_ROW_NONE;
    tvx_ModelMap_NameGetRow(ModelId, "ATTRIBUTE", "vxminstanceid", &row);
    if (row == TVX_ROW_NONE)
        return Instance::Other;
    const char *text = nullptr;
    tvx_ModelMap_GetStringValue(ModelId, "ATTRIBUTE", "value", row, &text);
    uint32_t id = 0;
    if (!text || std::strcmp(text, "NONE") == 0 || !PostData_ReadDecimal(text, id) || id != InstanceId)
        return Instance::Other;
    uint32_t type = TVX_ROW_NONE;
    tvx_ModelMap_GetUnsignedValue(ModelId, "MODEL", "ModelType", 0, &type);
    return type != TVX_ROW_NONE && (type & kPostableModelTypes) ? Instance::Postable : Instance::NotPostable;
}

// The first model in use, in index order, that declares InstanceId; the lookup ends at the
// first model with that id, postable or not.  -2 when none is found.
uint32_t Session_FindDynamicDispatch(uint32_t InstanceId)
{
    TVX_PRIVATE_ENTER("Session_FindDynamicDispatch", "(%u)\n", InstanceId);
    uint32_t found = TVX_MODEL_NONE;
    for (uint32_t id = 0; id < tvxi_Models.Capacity; ++id) {
        if (!tvxi_Model_InUse(id))
            continue;
        const Instance instance = PostData_Judge(id, InstanceId);
        if (instance == Instance::Other)
            continue;
        if (instance == Instance::Postable) {
            found = id;
            InstanceCache.insert(InstanceCache.begin(), CachedInstance{InstanceId, id});
        }
        break;
    }
    TVX_PRIVATE_EXIT("Session_FindDynamicDispatch", "(XX) %#x\n", found);
    return found;
}

// The model of an instance id: the cached one while it still declares the id, else a
// new lookup.
uint32_t PostData_FindInstance(uint32_t InstanceId)
{
    for (auto entry = InstanceCache.begin(); entry != InstanceCache.end(); ++entry) {
        if (entry->InstanceId != InstanceId)
            continue;
        const uint32_t id = entry->ModelId;
        if (tvxi_Model_InUse(id) && PostData_Judge(id, InstanceId) == Instance::Postable)
            return id;
        // The model went away or no longer declares the id: look again.  The judge called
        // into the model, whose own posts may have changed the cache: the stale entry is
        // found afresh before it is dropped.
        for (auto stale = InstanceCache.begin(); stale != InstanceCache.end(); ++stale) {
            if (stale->InstanceId == InstanceId && stale->ModelId == id) {
                InstanceCache.erase(stale);
                break;
            }
        }
        break;
    }
    return Session_FindDynamicDispatch(InstanceId);
}

// The slot's model while it is still a model of the slot's name; else a new one, created
// by name like any other (the slot keeps -2 when that fails, so the next post tries again).
uint32_t PostData_FindFunctionModel(uint32_t Slot)
{
    const uint32_t id = FunctionModels[Slot];
    if (tvxi_Model_InUse(id)) {
        const char *name = tvxi_Models.Records[id].LogicalName;
        if (name && tvxi_String_CaseCmp(name, FunctionModelNames[Slot]) == 0)
            return id;
    }
    uint32_t created = TVX_MODEL_NONE;
    tvx_Session_CreateModel(FunctionModelNames[Slot], &created);
    FunctionModels[Slot] = created;
    return created;
}

// The model the destination names, or -2.
uint32_t PostData_FindDestination(uint32_t Destination)
{
    if (Destination & TVX_POST_INSTANCE_BIT)
        return PostData_FindInstance(Destination & 0xFFFFu);
    if (Destination < kSlotCount)
        return PostData_FindFunctionModel(Destination);
    return TVX_MODEL_NONE;
}

// Posts to the destination of the input record as application SessionId; the result of
// the model's entry (0 when no model was reached).
uint32_t PostData_Dispatch(uint32_t SessionId, const PostRecords &R)
{
    if (SessionId > tvxi_Session.LastSessionId) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 143, 0, TVX_MODEL_NONE,
                          static_cast<int>(SessionId), "tvx_Session_PostData");
        return 0;
    }
    if (!R.InControl) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, "tvx_Session_PostData",
                          "InControl", "NULL");
        return 0;
    }
    // The model's simulator callbacks reach this application while the post runs; a post
    // made from inside another one gives the outer application back afterwards.
    const uint32_t outer = tvxi_Session.CurrentSessionId;
    tvxi_Session.CurrentSessionId = SessionId;
    const uint32_t destination = R.InControl[0];
    const uint32_t id = PostData_FindDestination(destination);
    uint32_t posted = 0;
    if (tvxi_Model_InUse(id))
        posted = PostData_Call(id, R);
    else
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 147, 0, TVX_MODEL_NONE,
                          static_cast<int>(destination & ~TVX_POST_INSTANCE_BIT), "tvx_Session_PostData");
    tvxi_Session.CurrentSessionId = outer;
    return posted;
}

} // namespace

int tvx_Model_PostData(uint32_t ModelId, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic,
                       const char *InString, uint32_t *OutControl, uint32_t *OutIntegers, uint32_t *OutStdLogic,
                       char *OutString)
try {
    const PostRecords records{InControl, InIntegers, InStdLogic, InString, OutControl, OutIntegers, OutStdLogic,
                              OutString};
    TVX_FRAME_ENTER("tvx_Model_PostData", "(%#x, %p, %p, %p, '%s', XX, XX, XX, XX)\n", ModelId,
                    tvxi_Frame_Ptr(InControl), tvxi_Frame_Ptr(InIntegers), tvxi_Frame_Ptr(InStdLogic),
                    tvxi_Text(InString));
    PostData_TraceRecord(InControl, InIntegers, InStdLogic);
    uint32_t posted = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_PostData)))
        posted = PostData_Call(ModelId, records);
    // Only what a model that accepted the post has written is read.
    TVX_FRAME_EXIT("tvx_Model_PostData", "(XX, XX, XX, XX, XX, %p, %p, %p, '%s') %u\n", tvxi_Frame_Ptr(OutControl),
                   tvxi_Frame_Ptr(OutIntegers), tvxi_Frame_Ptr(OutStdLogic),
                   tvxi_Frame_Text(posted ? OutString : nullptr), tvxi_Message_Pending);
    if (posted)
        PostData_TraceRecord(OutControl, OutIntegers, OutStdLogic);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_PostData(uint32_t SessionId, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic,
                         const char *InString, uint32_t *OutControl, uint32_t *OutIntegers, uint32_t *OutStdLogic,
                         char *OutString)
try {
    const PostRecords records{InControl, InIntegers, InStdLogic, InString, OutControl, OutIntegers, OutStdLogic,
                              OutString};
    TVX_FRAME_ENTER("tvx_Session_PostData", "(%#x, %p, %p, %p, '%s', XX, XX, XX, XX)\n", SessionId,
                    tvxi_Frame_Ptr(InControl), tvxi_Frame_Ptr(InIntegers), tvxi_Frame_Ptr(InStdLogic),
                    tvxi_Text(InString));
    PostData_TraceRecord(InControl, InIntegers, InStdLogic);
    const uint32_t posted = PostData_Dispatch(SessionId, records);
    // Only what a model that accepted the post has written is read.
    TVX_FRAME_EXIT("tvx_Session_PostData", "(XX, XX, XX, XX, XX, %p, %p, %p, '%s') %u\n", tvxi_Frame_Ptr(OutControl),
                   tvxi_Frame_Ptr(OutIntegers), tvxi_Frame_Ptr(OutStdLogic),
                   tvxi_Frame_Text(posted ? OutString : nullptr), tvxi_Message_Pending);
    if (posted)
        PostData_TraceRecord(OutControl, OutIntegers, OutStdLogic);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
