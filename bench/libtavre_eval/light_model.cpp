// A model library for the evaluation loop's benchmark whose loop entries do the model's
// own work and nothing else: no call log, no formatting, no I/O.  A light model makes the
// fixed cost of any layer between host and model large; that cost is what the benchmark
// shows.
//
// The model is the gate of the test model: inputs A (0) and B (1), outputs Y = A and B
// (2) and Z = not A (3), each output event one delay unit after the evaluation.  Its
// template entry hands back all 41 entries; those the benchmark's session never needs
// fail.  It exports its template entry only.

#include <cstdint>
#include <cstring>
#include <new>

#include "tvk.h"

namespace {

enum : uint32_t { kPortA, kPortB, kPortY, kPortZ, kPortCount };
constexpr uint32_t kOutputs = 2;

struct Instance {
    uint32_t Id; // the model id, the first word as the session library expects
    uint32_t In[2];
    uint32_t Out[kOutputs];
    // The output event arrays, registered with the session library at creation.
    uint32_t Port[kOutputs], Value[kOutputs], DelayHigh[kOutputs], DelayLow[kOutputs], DelayType[kOutputs];
};

txvr_Event_DefineOutput_fn DefineOutput = nullptr;

uint32_t And(uint32_t A, uint32_t B)
{
    if (A == TVX_LOGIC_0 || B == TVX_LOGIC_0)
        return TVX_LOGIC_0;
    return A == TVX_LOGIC_1 && B == TVX_LOGIC_1 ? TVX_LOGIC_1 : TVX_LOGIC_X;
}

uint32_t Not(uint32_t A) { return A == TVX_LOGIC_0 ? TVX_LOGIC_1 : A == TVX_LOGIC_1 ? TVX_LOGIC_0 : TVX_LOGIC_X; }

uint32_t Light_Create(uint32_t ModelId, void *, uint32_t, void **ModelData)
{
    auto *instance = new (std::nothrow) Instance{};
    if (!instance)
        return 0;
    instance->Id = ModelId;
    instance->In[0] = instance->In[1] = instance->Out[0] = instance->Out[1] = TVX_LOGIC_X;
    if (!DefineOutput || !DefineOutput(ModelId, instance->Port, instance->Value, instance->DelayHigh,
                                       instance->DelayLow, instance->DelayType)) {
        delete instance;
        return 0;
    }
    *ModelData = instance;
    return 1;
}

uint32_t Light_Release(void *ModelData, uint32_t)
{
    delete static_cast<Instance *>(ModelData);
    return 1;
}

uint32_t Light_SetPortValues(void *ModelData, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    auto &instance = *static_cast<Instance *>(ModelData);
    for (uint32_t i = 0; i < Count; ++i) {
        if (Ports[i] > kPortB || Values[i] >= TVX_LOGIC_COUNT)
            return 0;
        instance.In[Ports[i]] = Values[i];
    }
    return 1;
}

uint32_t Light_Evaluate(void *ModelData, uint32_t, uint32_t, uint32_t *OutputCount, uint32_t *WakeupCount,
                        uint32_t *WindowCount)
{
    auto &instance = *static_cast<Instance *>(ModelData);
    const uint32_t drive[kOutputs] = {And(instance.In[kPortA], instance.In[kPortB]), Not(instance.In[kPortA])};
    uint32_t events = 0;
    for (uint32_t k = 0; k < kOutputs; ++k) {
        if (drive[k] == instance.Out[k])
            continue;
        instance.Out[k] = drive[k];
        instance.Port[events] = kPortY + k;
        instance.Value[events] = drive[k];
        instance.DelayHigh[events] = 0;
        instance.DelayLow[events] = 1;
        instance.DelayType[events] = 0;
        ++events;
    }
    *OutputCount = events;
    *WakeupCount = 0;
    *WindowCount = 0;
    return 1;
}

uint32_t Light_GetRowCount(void *, const char *TableName, uint32_t *Count)
{
    if (!TableName || std::strcmp(TableName, "Port") != 0)
        return 0;
    *Count = kPortCount;
    return 1;
}

uint32_t Light_GetVersion(uint32_t, void *, const char **ModelVersion, const char **InterfaceVersion)
{
    *ModelVersion = "01000";
    *InterfaceVersion = "v1.0";
    return 1;
}

uint32_t Light_GetMaxSimTimeUnit(void *, int32_t *Unit)
{
    *Unit = -15;
    return 1;
}

uint32_t Light_GetTimeWordCount(void *, uint32_t *TimeWords)
{
    *TimeWords = 1;
    return 1;
}

uint32_t Light_Initialize(void *) { return 1; }
uint32_t Light_SetSimTimeUnit(void *, int32_t) { return 1; }
uint32_t Light_Unload(uint32_t, void *) { return 1; }

// Every entry the benchmark's session does not call.
uint32_t Light_Unused() { return 0; }

template <typename Fn>
tvx_Function Entry(Fn Function)
{
    return reinterpret_cast<tvx_Function>(Function);
}

// The 41 names in the order of tvk.h, which is their byte-wise order.
#define LIGHT_NAME_(row, name, params) #name,
const char *const kNames[TVK_ENTRY_COUNT] = {TVK_ENTRY_LIST(LIGHT_NAME_)};
#undef LIGHT_NAME_

struct Functions {
    tvx_Function Slot[TVK_ENTRY_COUNT];
    Functions()
    {
        for (tvx_Function &slot : Slot)
            slot = Entry(&Light_Unused);
        Slot[TVK_ROW_tvk_Model_Create] = Entry(&Light_Create);
        Slot[TVK_ROW_tvk_Model_Release] = Entry(&Light_Release);
        Slot[TVK_ROW_tvk_Model_SetPortValues] = Entry(&Light_SetPortValues);
        Slot[TVK_ROW_tvk_Model_Evaluate] = Entry(&Light_Evaluate);
        Slot[TVK_ROW_tvk_Model_DCEvaluate] = Entry(&Light_Evaluate);
        Slot[TVK_ROW_tvk_ModelMap_GetRowCount] = Entry(&Light_GetRowCount);
        Slot[TVK_ROW_tvk_Model_GetVersion] = Entry(&Light_GetVersion);
        Slot[TVK_ROW_tvk_Model_GetMaxSimTimeUnit] = Entry(&Light_GetMaxSimTimeUnit);
        Slot[TVK_ROW_tvk_Model_GetTimeWordCount] = Entry(&Light_GetTimeWordCount);
        Slot[TVK_ROW_tvk_Model_Initialize] = Entry(&Light_Initialize);
        Slot[TVK_ROW_tvk_Model_SetSimTimeUnit] = Entry(&Light_SetSimTimeUnit);
        Slot[TVK_ROW_tvk_Model_Unload] = Entry(&Light_Unload);
    }
};
const Functions kFunctions;

} // namespace

extern "C" [[gnu::visibility("default")]] uint32_t
vx_light01000(uint32_t ModelId, uint32_t, txvr_Model_GetService_fn GetService, uint32_t *NamesCount,
              const char *const **Names, uint32_t *FuncsCount, const tvx_Function **Funcs, void **, void **)
{
    const char *const wanted[] = {"txvr_Event_DefineOutput"};
    void *const places[] = {&DefineOutput};
    if (!GetService || !GetService(ModelId, "v1.0", 1, wanted, 1, places))
        return 0;
    *NamesCount = *FuncsCount = TVK_ENTRY_COUNT;
    *Names = kNames;
    *Funcs = kFunctions.Slot;
    return 1;
}
