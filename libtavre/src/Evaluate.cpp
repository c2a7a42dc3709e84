// Evaluate: the evaluation protocol.
//
// Owns the public functions of a model's main loop: initialisation, the time unit, the
// DC evaluation and the loop itself (inputs, evaluation, event check and the three event
// reads).  The loop functions have a fast path: with the debug, statistics, trace and
// profile bits clear (for CheckEvents and GetWindowEvents: debug, trace and profile) and
// an id that names a model in use, they forward to the model at once, without a check,
// a trace line or a count, and without allocating, locking or formatting.  Any other
// call takes the checked path, which reports a bad id instead of using it.

#include <cstdint>

#include "Frame.h"
#include "Model.h"
#include "Standards.h"
#include "tvx.h"

namespace {

constexpr uint32_t kLoopWatch = kFlagDebug | kFlagStatistics | kFlagTrace | kFlagProfile;
constexpr uint32_t kCheckWatch = kFlagDebug | kFlagTrace | kFlagProfile;

// The fast path's test: one mask test, then the id.
inline bool Evaluate_Fast(uint32_t Watch, uint32_t ModelId)
{
    return (tvxi_Session_Flags & Watch) == 0 && tvxi_Model_InUse(ModelId);
}

inline void Evaluate_SetPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVK_ENTRY(model.CallVector, tvk_Model_SetPortValues)(model.ModelData, Count, Ports, Values);
}

// The model writes its event counts into locals: the record may move while the model
// runs (a model may create models), so no address of it is handed out.
inline void Evaluate_Evaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    uint32_t outputs = model.Outputs.Count, wakeups = model.Wakeups.Count, windows = model.Windows.Count;
    TVK_ENTRY(model.CallVector, tvk_Model_Evaluate)(model.ModelData, TimeHigh, TimeLow, &outputs, &wakeups, &windows);
    if (!tvxi_Model_InUse(ModelId))
        return;
    ModelRecord &after = tvxi_Models.Records[ModelId];
    after.Outputs.Count = outputs;
    after.Wakeups.Count = wakeups;
    after.Windows.Count = windows;
}

inline uint32_t Evaluate_EventFlags(uint32_t ModelId)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    return (model.Outputs.Count ? TVX_EVENT_OUTPUT : 0u) | (model.Wakeups.Count ? TVX_EVENT_WAKEUP : 0u) |
           (model.Windows.Count ? TVX_EVENT_WINDOW : 0u);
}

template <typename T>
inline void Evaluate_Put(T *Out, T Value)
{
    if (Out)
        *Out = Value;
}

inline void Evaluate_TakeOutputs(uint32_t ModelId, uint32_t *Count, const uint32_t **Ports, const uint32_t **Values,
                                  const uint32_t **DelaysHigh, const uint32_t **DelaysLow, const uint32_t **DelayTypes)
{
    OutputEventList &list = tvxi_Models.Records[ModelId].Outputs;
    Evaluate_Put(Count, list.Count);
    Evaluate_Put<const uint32_t *>(Ports, list.Port);
    Evaluate_Put<const uint32_t *>(Values, list.Value);
    Evaluate_Put<const uint32_t *>(DelaysHigh, list.DelayHigh);
    Evaluate_Put<const uint32_t *>(DelaysLow, list.DelayLow);
    Evaluate_Put<const uint32_t *>(DelayTypes, list.DelayType);
    list.Count = 0;
}

inline void Evaluate_TakeWakeups(uint32_t ModelId, uint32_t *Count, const uint32_t **DelaysHigh,
                                  const uint32_t **DelaysLow)
{
    WakeupEventList &list = tvxi_Models.Records[ModelId].Wakeups;
    Evaluate_Put(Count, list.Count);
    Evaluate_Put<const uint32_t *>(DelaysHigh, list.DelayHigh);
    Evaluate_Put<const uint32_t *>(DelaysLow, list.DelayLow);
    list.Count = 0;
}

inline void Evaluate_TakeWindows(uint32_t ModelId, uint32_t *Count, const uint32_t **Windows,
                                  const uint32_t **ArrayIndexes)
{
    WindowEventList &list = tvxi_Models.Records[ModelId].Windows;
    Evaluate_Put(Count, list.Count);
    Evaluate_Put<const uint32_t *>(Windows, list.Window);
    Evaluate_Put<const uint32_t *>(ArrayIndexes, list.ArrayIndex);
    list.Count = 0;
}

// "<not used>" before an optional array the host gave no place for (or that is null).
const char *Evaluate_Unused(const void *Place, const uint32_t *Array)
{
    return Place && Array ? "" : "<not used>";
}

} // namespace

int tvx_Model_SetPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    if (Evaluate_Fast(kLoopWatch, ModelId)) {
        Evaluate_SetPortValues(ModelId, Count, Ports, Values);
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Model_SetPortValues", "(%#x, %u, %p, %p)\n", ModelId, Count, tvxi_Frame_Ptr(Ports),
                    tvxi_Frame_Ptr(Values));
    if ((tvxi_Session_Flags & kFlagTrace) && Ports && Values)
        for (uint32_t i = 0; i < Count; ++i)
            tvxi_Trace_Send("    Port %u = %u\n", Ports[i], Values[i]);
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Model_SetPortValues))) {
        // The debug checks of ports and values and the statistics follow with the
        // evaluation protocol.
        Evaluate_SetPortValues(ModelId, Count, Ports, Values);
    }
    TVX_FRAME_EXIT("tvx_Model_SetPortValues", "(XX, XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_Evaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    if (Evaluate_Fast(kLoopWatch, ModelId)) {
        Evaluate_Evaluate(ModelId, TimeHigh, TimeLow);
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Model_Evaluate", "(%#x, %u, %u)\n", ModelId, TimeHigh, TimeLow);
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Model_Evaluate))) {
        // The debug protocol (time order, retrieval state), the statistics and the
        // verification of the events follow with the evaluation protocol.
        Evaluate_Evaluate(ModelId, TimeHigh, TimeLow);
    }
    TVX_FRAME_EXIT("tvx_Model_Evaluate", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_CheckEvents(uint32_t ModelId, uint32_t *Flags)
{
    if (Evaluate_Fast(kCheckWatch, ModelId)) {
        Evaluate_Put(Flags, Evaluate_EventFlags(ModelId));
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Model_CheckEvents", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Flags));
    uint32_t flags = 0;
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Model_CheckEvents))) {
        // The retrieval-state checks under debug follow with the evaluation protocol.
        flags = Evaluate_EventFlags(ModelId);
    }
    Evaluate_Put(Flags, flags);
    TVX_FRAME_EXIT("tvx_Model_CheckEvents", "(XX, %#x) %u\n", flags, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetOutputEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Ports, const uint32_t **Values,
                              const uint32_t **DelaysHigh, const uint32_t **DelaysLow, const uint32_t **DelayTypes)
{
    if (Evaluate_Fast(kLoopWatch, ModelId)) {
        Evaluate_TakeOutputs(ModelId, Count, Ports, Values, DelaysHigh, DelaysLow, DelayTypes);
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Model_GetOutputEvents", "(%#x, %p, %p, %p, %p, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(Ports), tvxi_Frame_Ptr(Values), tvxi_Frame_Ptr(DelaysHigh),
                    tvxi_Frame_Ptr(DelaysLow), tvxi_Frame_Ptr(DelayTypes));
    OutputEventList taken{};
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Model_GetOutputEvents))) {
        // The retrieval check under debug and the statistics follow with the evaluation
        // protocol.
        taken = tvxi_Models.Records[ModelId].Outputs;
        Evaluate_TakeOutputs(ModelId, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    Evaluate_Put(Count, taken.Count);
    Evaluate_Put<const uint32_t *>(Ports, taken.Port);
    Evaluate_Put<const uint32_t *>(Values, taken.Value);
    Evaluate_Put<const uint32_t *>(DelaysHigh, taken.DelayHigh);
    Evaluate_Put<const uint32_t *>(DelaysLow, taken.DelayLow);
    Evaluate_Put<const uint32_t *>(DelayTypes, taken.DelayType);
    TVX_FRAME_EXIT("tvx_Model_GetOutputEvents", "(XX, %u, %p, %p, %s%p, %p, %p) %u\n", taken.Count,
                   tvxi_Frame_Ptr(taken.Port), tvxi_Frame_Ptr(taken.Value), Evaluate_Unused(DelaysHigh, taken.DelayHigh),
                   tvxi_Frame_Ptr(DelaysHigh ? taken.DelayHigh : nullptr), tvxi_Frame_Ptr(taken.DelayLow),
                   tvxi_Frame_Ptr(taken.DelayType), tvxi_Message_Pending);
    if ((tvxi_Session_Flags & kFlagTrace) && taken.Port && taken.Value && taken.DelayLow && taken.DelayType)
        for (uint32_t i = 0; i < taken.Count; ++i)
            tvxi_Trace_Send("    Event %u: Port = %u, LogicValue = %u, Delay = %u, DelayType = %u\n", i, taken.Port[i],
                            taken.Value[i], taken.DelayLow[i], taken.DelayType[i]);
    return tvxi_Frame_Result();
}

int tvx_Model_GetWakeupEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **DelaysHigh, const uint32_t **DelaysLow)
{
    if (Evaluate_Fast(kLoopWatch, ModelId)) {
        Evaluate_TakeWakeups(ModelId, Count, DelaysHigh, DelaysLow);
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Model_GetWakeupEvents", "(%#x, %p, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(DelaysHigh), tvxi_Frame_Ptr(DelaysLow));
    WakeupEventList taken{};
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Model_GetWakeupEvents))) {
        // The retrieval check under debug and the statistics follow with the evaluation
        // protocol.
        taken = tvxi_Models.Records[ModelId].Wakeups;
        Evaluate_TakeWakeups(ModelId, nullptr, nullptr, nullptr);
    }
    Evaluate_Put(Count, taken.Count);
    Evaluate_Put<const uint32_t *>(DelaysHigh, taken.DelayHigh);
    Evaluate_Put<const uint32_t *>(DelaysLow, taken.DelayLow);
    TVX_FRAME_EXIT("tvx_Model_GetWakeupEvents", "(XX, %u, %s%p, %p) %u\n", taken.Count,
                   Evaluate_Unused(DelaysHigh, taken.DelayHigh), tvxi_Frame_Ptr(DelaysHigh ? taken.DelayHigh : nullptr),
                   tvxi_Frame_Ptr(taken.DelayLow), tvxi_Message_Pending);
    if ((tvxi_Session_Flags & kFlagTrace) && taken.DelayLow)
        for (uint32_t i = 0; i < taken.Count; ++i)
            tvxi_Trace_Send("    Delay[%u] = %u\n", i, taken.DelayLow[i]);
    return tvxi_Frame_Result();
}

int tvx_Model_GetWindowEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Windows, const uint32_t **ArrayIndexes)
{
    if (Evaluate_Fast(kCheckWatch, ModelId)) {
        Evaluate_TakeWindows(ModelId, Count, Windows, ArrayIndexes);
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Model_GetWindowEvents", "(%#x, %p, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(Windows), tvxi_Frame_Ptr(ArrayIndexes));
    WindowEventList taken{};
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Model_GetWindowEvents))) {
        // The retrieval check under debug follows with the evaluation protocol.
        taken = tvxi_Models.Records[ModelId].Windows;
        Evaluate_TakeWindows(ModelId, nullptr, nullptr, nullptr);
    }
    Evaluate_Put(Count, taken.Count);
    Evaluate_Put<const uint32_t *>(Windows, taken.Window);
    Evaluate_Put<const uint32_t *>(ArrayIndexes, taken.ArrayIndex);
    TVX_FRAME_EXIT("tvx_Model_GetWindowEvents", "(XX, %u, %p, %p) %u\n", taken.Count, tvxi_Frame_Ptr(taken.Window),
                   tvxi_Frame_Ptr(taken.ArrayIndex), tvxi_Message_Pending);
    if ((tvxi_Session_Flags & kFlagTrace) && taken.Window && taken.ArrayIndex)
        for (uint32_t i = 0; i < taken.Count; ++i)
            tvxi_Trace_Send("    Window[%u] = %u, ArrayIndex[%u] = %u\n", i, taken.Window[i], i, taken.ArrayIndex[i]);
    return tvxi_Frame_Result();
}

// ---- Set-up calls ----------------------------------------------------------------------

int tvx_Model_Initialize(uint32_t ModelId)
{
    TVX_FRAME_ENTER("tvx_Model_Initialize", "(%#x)\n", ModelId);
    const Context &context = TVX_CONTEXT(tvx_Model_Initialize);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL) {
            // Initialising the model follows with the evaluation protocol.
        } else if (tvxi_Model_AllowAll(context)) {
            tvxi_Model_ForEachInUse([](uint32_t id) { tvx_Model_Initialize(id); });
        }
    }
    TVX_FRAME_EXIT("tvx_Model_Initialize", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_SetSimTimeUnit(uint32_t ModelId, int32_t Unit)
{
    TVX_FRAME_ENTER("tvx_Model_SetSimTimeUnit", "(%#x, %d)\n", ModelId, Unit);
    const Context &context = TVX_CONTEXT(tvx_Model_SetSimTimeUnit);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL) {
            // Setting the time unit follows with the evaluation protocol.
        } else if (tvxi_Model_AllowAll(context)) {
            tvxi_Model_ForEachInUse([=](uint32_t id) { tvx_Model_SetSimTimeUnit(id, Unit); });
        }
    }
    TVX_FRAME_EXIT("tvx_Model_SetSimTimeUnit", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetMaxSimTimeUnit(uint32_t ModelId, int32_t *Unit)
{
    TVX_FRAME_ENTER("tvx_Model_GetMaxSimTimeUnit", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Unit));
    int32_t unit = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetMaxSimTimeUnit))) {
        // Asking the model follows with the evaluation protocol.
    }
    if (Unit)
        *Unit = unit;
    TVX_FRAME_EXIT("tvx_Model_GetMaxSimTimeUnit", "(XX, %d) %u\n", unit, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_DCEvaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    TVX_FRAME_ENTER("tvx_Model_DCEvaluate", "(%#x, %u, %u)\n", ModelId, TimeHigh, TimeLow);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_DCEvaluate))) {
        // The preconditions, the DC evaluation and the event verification follow with the evaluation protocol.
    }
    TVX_FRAME_EXIT("tvx_Model_DCEvaluate", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
