// Evaluate: the evaluation protocol.
//
// Owns the public functions of a model's main loop: initialisation, the time unit, the
// DC evaluation and the loop itself (inputs, evaluation, event check and the three event
// reads), with the protocol checks kept in the model record while `debug` is on, the
// counters of `statistics` and the verification of the events a model defines.
//
// The loop functions have a fast path: with the debug, statistics, trace and profile bits
// clear (for CheckEvents and GetWindowEvents: debug, trace and profile) and an id that
// names a model in use, they forward to the model at once, without allocating, locking,
// formatting or counting.  The id finds its record's Loop block through the loop index
// (LoopIndex.h), whose one comparison of the block's Key checks the id and the flag word
// at once; the block holds the instance data and the two entries the loop calls, so the
// model is called straight from there, whichever model the call is for.  The model writes
// its event counts into the same block, which does not move, so nothing is left to do
// after it returns.  Everything else lives in out-of-line functions, and a bad id always
// takes the checked path, which reports it instead of using it.
//
// The checks of `debug` compare ports and windows with the row counts of the model's map,
// which are asked once after each initialisation and kept in the model's Loop block.
//
// Never keeps a record reference across a call into a model: a model may create or
// release models meanwhile, and the table may move.

#include "Evaluate.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Command.h"
#include "Frame.h"
#include "Model.h"
#include "ModelIntf.h"
#include "Session.h"
#include "Standards.h"
#include "VxServices.h"
#include "tvx.h"

namespace {

constexpr uint32_t kLoopWatch = kFlagsLoopWatch;
constexpr uint32_t kCheckWatch = kFlagDebug | kFlagTrace | kFlagProfile;

// Preconditions of the first DC evaluation, set at creation.
constexpr uint32_t kTimeUnitDue = 0x1;
constexpr uint32_t kFirstDCEvaluationDue = 0x2;

// ---- The fast path ----------------------------------------------------------------------

inline bool Evaluate_Fast(uint32_t Watch, uint32_t ModelId)
{
    return __builtin_expect((tvxi_Session_Flags & Watch) == 0 && tvxi_Model_InUse(ModelId), 1);
}

// The Loop block that serves the call at once, or null: the block the id's slot of the
// loop index names, when its Key is the id (LoopIndex.h).
[[gnu::always_inline]] inline ModelLoop *Evaluate_Served(uint32_t ModelId)
{
    ModelLoop *const loop = tvxi_LoopIndex.Slots[ModelId & tvxi_LoopIndex.Mask];
    return __builtin_expect(loop->Key == ModelId, 1) ? loop : nullptr;
}

// The test of the look-ups for an id the index did not serve: the watched bits (Watch)
// clear and the id in use.  With only `statistics` on, CheckEvents and GetWindowEvents are
// served here.
inline bool Evaluate_Reach(uint32_t Watch, uint32_t ModelId) { return Evaluate_Fast(Watch, ModelId); }

inline void Evaluate_SetPortValues(const ModelRecord &Model, uint32_t Count, const uint32_t *Ports,
                                   const uint32_t *Values)
{
    TVK_ENTRY(Model.CallVector, tvk_Model_SetPortValues)(Model.ModelData, Count, Ports, Values);
}

inline void Evaluate_SetPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    Evaluate_SetPortValues(tvxi_Models.Records[ModelId], Count, Ports, Values);
}

// An evaluation entry (Row: tvk_Model_Evaluate or tvk_Model_DCEvaluate).  The model writes
// its event counts into the record's Loop block, which stays where it is whatever the
// model does meanwhile.  They start at 0, so that an entry that fails without writing them
// cannot present the previous step's events again.
static_assert(std::is_same_v<tvk_Model_Evaluate_fn, tvk_Model_DCEvaluate_fn>, "one shape for both evaluations");
template <uint32_t Row>
inline void Evaluate_Call(const ModelRecord &Model, uint32_t TimeHigh, uint32_t TimeLow)
{
    ModelLoop &loop = *Model.Loop;
    loop.Counts = EventCounts{};
    reinterpret_cast<tvk_Model_Evaluate_fn>(Model.CallVector->Slot[Row])(
        Model.ModelData, TimeHigh, TimeLow, &loop.Counts.Outputs, &loop.Counts.Wakeups, &loop.Counts.Windows);
}

template <uint32_t Row>
inline void Evaluate_Call(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    Evaluate_Call<Row>(tvxi_Models.Records[ModelId], TimeHigh, TimeLow);
}

inline void Evaluate_Evaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    Evaluate_Call<TVK_ROW_tvk_Model_Evaluate>(ModelId, TimeHigh, TimeLow);
}

// The event flags of the counts: a flag for each count that is not 0.  The counts lie in
// the order of the flags, with a fourth word that is always 0, so that one comparison of
// the four words with 0 gives the flags of the empty lists and the unused word.
static_assert(TVX_EVENT_OUTPUT == 1 && TVX_EVENT_WAKEUP == 2 && TVX_EVENT_WINDOW == 4, "one bit per list");
static_assert(offsetof(EventCounts, Outputs) == 0 && offsetof(EventCounts, Wakeups) == 4 &&
                  offsetof(EventCounts, Windows) == 8 && sizeof(EventCounts) == 16,
              "the counts in the order of the flags");
inline uint32_t Evaluate_EventFlags(const EventCounts &Counts)
{
#if defined(__SSE2__)
    const __m128i counts = _mm_load_si128(reinterpret_cast<const __m128i *>(&Counts));
    const __m128i empty = _mm_cmpeq_epi32(counts, _mm_setzero_si128());
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(empty))) ^ 0xF;
#else
    return (Counts.Outputs ? TVX_EVENT_OUTPUT : 0u) + (Counts.Wakeups ? TVX_EVENT_WAKEUP : 0u) +
           (Counts.Windows ? TVX_EVENT_WINDOW : 0u);
#endif
}

inline uint32_t Evaluate_EventFlags(uint32_t ModelId) { return Evaluate_EventFlags(tvxi_Models.Records[ModelId].Loop->Counts); }

// One event list as the host reads it: its arrays and its count.
template <typename Arrays>
struct EventList : Arrays {
    uint32_t Count;
};

// Where the Loop block keeps the count and the arrays of one kind of list.
template <typename Arrays>
struct ListPlace {
    uint32_t EventCounts::*Count;
    Arrays ModelLoop::*Lists;
};
constexpr ListPlace<OutputEventList> kOutputList{&EventCounts::Outputs, &ModelLoop::Outputs};
constexpr ListPlace<WakeupEventList> kWakeupList{&EventCounts::Wakeups, &ModelLoop::Wakeups};
constexpr ListPlace<WindowEventList> kWindowList{&EventCounts::Windows, &ModelLoop::Windows};


// A null output address is skipped.
template <typename T>
inline void Evaluate_Put(T *Out, T Value)
{
    if (Out)
        *Out = Value;
}

// Hands a list to the host's addresses.  The arrays are read from where they are, one
// at a time between the stores, which leaves the fast paths a few registers short of
// needing a frame.
inline void Evaluate_HandOut(uint32_t Events, const OutputEventList &List, uint32_t *Count, const uint32_t **Ports,
                             const uint32_t **Values, const uint32_t **DelaysHigh, const uint32_t **DelaysLow,
                             const uint32_t **DelayTypes)
{
    Evaluate_Put(Count, Events);
    Evaluate_Put<const uint32_t *>(Ports, List.Port);
    Evaluate_Put<const uint32_t *>(Values, List.Value);
    Evaluate_Put<const uint32_t *>(DelaysHigh, List.DelayHigh);
    Evaluate_Put<const uint32_t *>(DelaysLow, List.DelayLow);
    Evaluate_Put<const uint32_t *>(DelayTypes, List.DelayType);
}

inline void Evaluate_HandOut(uint32_t Events, const WakeupEventList &List, uint32_t *Count,
                             const uint32_t **DelaysHigh, const uint32_t **DelaysLow)
{
    Evaluate_Put(Count, Events);
    Evaluate_Put<const uint32_t *>(DelaysHigh, List.DelayHigh);
    Evaluate_Put<const uint32_t *>(DelaysLow, List.DelayLow);
}

inline void Evaluate_HandOut(uint32_t Events, const WindowEventList &List, uint32_t *Count, const uint32_t **Windows,
                             const uint32_t **ArrayIndexes)
{
    Evaluate_Put(Count, Events);
    Evaluate_Put<const uint32_t *>(Windows, List.Window);
    Evaluate_Put<const uint32_t *>(ArrayIndexes, List.ArrayIndex);
}

template <typename Arrays, typename... Addresses>
inline void Evaluate_HandOut(const EventList<Arrays> &Taken, Addresses... Places)
{
    Evaluate_HandOut(Taken.Count, static_cast<const Arrays &>(Taken), Places...);
}

// Hands the model's list over and empties it: its events are the host's now.
template <typename Arrays, typename... Addresses>
inline void Evaluate_Take(ModelLoop &Loop, const ListPlace<Arrays> &Place, Addresses... Places)
{
    Evaluate_HandOut(Loop.Counts.*Place.Count, Loop.*Place.Lists, Places...);
    Loop.Counts.*Place.Count = 0;
}

// ---- Protocol bookkeeping -----------------------------------------------------------------

bool Evaluate_Debug() { return tvxi_Session_Flags & kFlagDebug; }
bool Evaluate_Statistics() { return tvxi_Session_Flags & kFlagStatistics; }

// A protocol message about one model (type Interface, the model named).
void Evaluate_Complain(uint32_t Severity, uint32_t Code, uint32_t ModelId)
{
    tvxi_Message_Send(Severity, TVX_MSGTYPE_INTERFACE, Code, 3, ModelId);
}

// Fatal message 10 for a bad argument of tvx_Model_SetPortValues.
void Evaluate_BadInput(const char *Argument, const char *Value)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, "tvx_Model_SetPortValues",
                      Argument, Value);
}

void Evaluate_BadInputElement(const char *Argument, uint32_t Index, uint32_t Value)
{
    char argument[32], value[16];
    std::snprintf(argument, sizeof argument, "%s[%u]", Argument, Index);
    std::snprintf(value, sizeof value, "%u", Value);
    Evaluate_BadInput(argument, value);
}

// The refusal of tvxi_Logic_PriorEvaluation: one message per call the host owes.
[[gnu::noinline, gnu::cold]] uint32_t Evaluate_RefusePrior(uint32_t ModelId, const char *FunctionName)
{
    struct Reader {
        uint32_t Kind;
        const char *Name;
    };
    static constexpr Reader kReaders[] = {{TVX_EVENT_OUTPUT, "tvx_Model_GetOutputEvents"},
                                          {TVX_EVENT_WAKEUP, "tvx_Model_GetWakeupEvents"},
                                          {TVX_EVENT_WINDOW, "tvx_Model_GetWindowEvents"}};
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    if (model.RetrievalState == kRetrievalEvaluated) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 20, 3, ModelId, "tvx_Model_CheckEvents",
                          FunctionName);
        return 1;
    }
    for (const Reader &reader : kReaders)
        if (model.PendingEvents & reader.Kind)
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 20, 3, ModelId, reader.Name, FunctionName);
    return 1;
}

// tvxi_Logic_PriorEvaluation within its frame.
[[gnu::noinline]] uint32_t Evaluate_FramedPrior(uint32_t ModelId, const char *FunctionName)
{
    TVX_SHARED_ENTER("tvxi_Logic_PriorEvaluation", "(%#x, '%s')\n", ModelId, FunctionName);
    const uint32_t state = tvxi_Models.Records[ModelId].RetrievalState;
    const uint32_t refuse = state == kRetrievalEvaluated || state == kRetrievalPending
                                ? Evaluate_RefusePrior(ModelId, FunctionName)
                                : 0;
    TVX_SHARED_EXIT("tvxi_Logic_PriorEvaluation", "(XX, XX) %u\n", refuse);
    return refuse;
}

// Refuses (1) an evaluation or new stimulus while events of the last evaluation are still
// to be checked or read, naming the call the host should have made.  In the usual case,
// nothing owed and the internal layer neither traced nor profiled, it answers at once.
[[gnu::always_inline]] inline uint32_t tvxi_Logic_PriorEvaluation(uint32_t ModelId, const char *FunctionName)
{
    if ((tvxi_Session_Flags & (kFlagTraceShared | kFlagProfileShared)) == 0 &&
        tvxi_Models.Records[ModelId].RetrievalState < kRetrievalEvaluated)
        return 0;
    return Evaluate_FramedPrior(ModelId, FunctionName);
}

// One event kind read: it leaves the pending set, and the cycle is idle once none is left.
// A read the last CheckEvents did not announce is an unnecessary call (Warning 21 to 23).
inline void Evaluate_TakeKind(uint32_t ModelId, uint32_t Kind)
{
    TVX_ASSERT(Kind == TVX_EVENT_OUTPUT || Kind == TVX_EVENT_WAKEUP || Kind == TVX_EVENT_WINDOW);
    ModelRecord &model = tvxi_Models.Records[ModelId];
    if (model.RetrievalState == kRetrievalPending && (model.PendingEvents & Kind)) {
        model.PendingEvents &= ~Kind;
        if (model.PendingEvents == 0)
            model.RetrievalState = kRetrievalIdle;
        return;
    }
    const uint32_t code = Kind == TVX_EVENT_OUTPUT ? 21 : Kind == TVX_EVENT_WAKEUP ? 22 : 23;
    Evaluate_Complain(TVX_SEVERITY_WARNING, code, ModelId);
}

[[gnu::noinline]] void Evaluate_FramedRetrieval(uint32_t ModelId, uint32_t Kind)
{
    TVX_SHARED_ENTER("tvxi_CheckEventRetrieval", "(%#x, %u)\n", ModelId, Kind);
    Evaluate_TakeKind(ModelId, Kind);
    TVX_SHARED_EXIT("tvxi_CheckEventRetrieval", "(XX, XX)\n");
}

// The read of one event kind under `debug`, in the frame of the internal layer when that
// is traced or profiled.
[[gnu::always_inline]] inline void tvxi_CheckEventRetrieval(uint32_t ModelId, uint32_t Kind)
{
    if ((tvxi_Session_Flags & (kFlagTraceShared | kFlagProfileShared)) == 0)
        Evaluate_TakeKind(ModelId, Kind);
    else
        Evaluate_FramedRetrieval(ModelId, Kind);
}

// ---- Questions to the model ------------------------------------------------------------

// The row counts the checks use, each with the place the model's Loop block keeps it.
struct RowTable {
    const char *Name;
    CachedRowCount ModelLoop::*Kept;
};
constexpr RowTable kPortTable{"Port", &ModelLoop::PortRows};
constexpr RowTable kWindowTable{"Window", &ModelLoop::WindowRows};

// Asks the model for the row count of a table of its map and keeps a good answer.
[[gnu::noinline]] bool Evaluate_AskRowCount(uint32_t ModelId, const RowTable &Table, uint32_t &Count)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    if (!tvxi_ModelIntf_HasEntry(model.CallVector, TVK_ROW_tvk_ModelMap_GetRowCount))
        return false;
    uint32_t count = 0;
    if (!TVK_ENTRY(model.CallVector, tvk_ModelMap_GetRowCount)(model.ModelData, Table.Name, &count) ||
        !tvxi_Model_InUse(ModelId))
        return false;
    (*tvxi_Models.Records[ModelId].Loop).*Table.Kept = {count, true};
    Count = count;
    return true;
}

// The row count of a model map table: as the model answered it since its last
// initialisation, or asked now and kept.  False (Count 0) when the model has no answer
// (which is not kept, so the next check asks again) or is gone afterwards.
inline bool Evaluate_RowCount(uint32_t ModelId, const RowTable &Table, uint32_t &Count)
{
    Count = 0;
    const CachedRowCount &kept = (*tvxi_Models.Records[ModelId].Loop).*Table.Kept;
    if (!kept.Known)
        return Evaluate_AskRowCount(ModelId, Table, Count);
    Count = kept.Count;
    return true;
}

// A field of the model's Window table, as the model answers it.
bool Evaluate_WindowField(uint32_t ModelId, const char *Field, uint32_t Window, uint32_t &Value)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    if (!tvxi_ModelIntf_HasEntry(model.CallVector, TVK_ROW_tvk_ModelMap_GetUnsignedValue))
        return false;
    uint32_t value = TVX_ROW_NONE;
    if (!TVK_ENTRY(model.CallVector, tvk_ModelMap_GetUnsignedValue)(model.ModelData, "Window", Field, Window,
                                                                     &value) ||
        !tvxi_Model_InUse(ModelId))
        return false;
    Value = value;
    return true;
}

// ---- Event verification ----------------------------------------------------------------

struct EventArray {
    const char *Name;
    const uint32_t *Address;
};

// Reports each null array of a list with events; false.
[[gnu::noinline, gnu::cold]] bool Evaluate_ArraysMissing(uint32_t ModelId, const char *Service,
                                                         std::initializer_list<EventArray> Arrays)
{
    for (const EventArray &array : Arrays)
        if (!array.Address)
            BadStringArg(ModelId, Service, array.Name, nullptr);
    return false;
}

// A list with events needs every array the host reads; each null one is a failure.
template <typename... Array>
inline bool Evaluate_ArraysPresent(uint32_t ModelId, const char *Service, uint32_t Count, Array... Arrays)
{
    if (Count == 0 || (... && Arrays.Address))
        return true;
    return Evaluate_ArraysMissing(ModelId, Service, {Arrays...});
}

// Error 107 for element Index of the array Field; false.
bool Evaluate_BadEvent(uint32_t ModelId, const char *Service, const char *Field, uint32_t Index, uint32_t Value)
{
    char argument[64];
    std::snprintf(argument, sizeof argument, "%s[%u]", Field, Index);
    BadIntArg(ModelId, Service, argument, Value);
    return false;
}

bool Evaluate_VerifyOutputs(uint32_t ModelId)
{
    static constexpr char kService[] = "txvr_Event_DefineOutput";
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    // The count and the arrays as they are before the model is asked anything, each read
    // into a word of its own: a copy of the list as a whole is stored as one block and read
    // back a word at a time, which stalls the processor's store forwarding.
    const ModelLoop &loop = *model.Loop;
    const uint32_t count = loop.Counts.Outputs;
    const uint32_t *const port = loop.Outputs.Port, *const value = loop.Outputs.Value;
    const uint32_t *const high = loop.Outputs.DelayHigh, *const type = loop.Outputs.DelayType;
    const uint32_t timeWords = model.TimeWords;
    // The high delay words are optional: a host of a one-word model need not read them.
    if (!Evaluate_ArraysPresent(ModelId, kService, count, EventArray{"OutputEventPort", port},
                                EventArray{"OutputEventValue", value},
                                EventArray{"OutputEventDelayLow", loop.Outputs.DelayLow},
                                EventArray{"OutputEventDelayType", type}))
        return false;
    uint32_t portCount = 0;
    Evaluate_RowCount(ModelId, kPortTable, portCount);
    // A model that released itself while it was asked has taken its arrays along.
    if (!tvxi_Model_InUse(ModelId))
        return false;
    bool good = true;
    for (uint32_t i = 0; i < count; ++i) {
        if (port[i] >= portCount)
            good = Evaluate_BadEvent(ModelId, kService, "OutputEventPort", i, port[i]);
        if (!tvxi_Logic_IsValidValue(value[i]))
            good = Evaluate_BadEvent(ModelId, kService, "OutputEventValue", i, value[i]);
        if (timeWords == 1 && high && high[i] != 0)
            good = Evaluate_BadEvent(ModelId, kService, "OutputEventDelayHigh", i, high[i]);
        if (type[i] != 0)
            good = Evaluate_BadEvent(ModelId, kService, "OutputEventType", i, type[i]);
    }
    return good;
}

bool Evaluate_VerifyWakeups(uint32_t ModelId)
{
    static constexpr char kService[] = "txvr_Event_DefineWakeup";
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    // Word by word, as the outputs are read.
    const ModelLoop &loop = *model.Loop;
    const uint32_t count = loop.Counts.Wakeups;
    const uint32_t *const high = loop.Wakeups.DelayHigh;
    if (!Evaluate_ArraysPresent(ModelId, kService, count, EventArray{"WakeupEventDelayLow", loop.Wakeups.DelayLow}))
        return false;
    bool good = true;
    if (model.TimeWords == 1 && high)
        for (uint32_t i = 0; i < count; ++i)
            if (high[i] != 0)
                good = Evaluate_BadEvent(ModelId, kService, "WakeupEventDelayHigh", i, high[i]);
    return good;
}

bool Evaluate_VerifyWindows(uint32_t ModelId)
{
    static constexpr char kService[] = "txvr_Event_DefineWindow";
    // Word by word, as the outputs are read.
    const ModelLoop &loop = *tvxi_Models.Records[ModelId].Loop;
    const uint32_t count = loop.Counts.Windows;
    if (count == 0)
        return true;
    const uint32_t *const windows = loop.Windows.Window, *const indexes = loop.Windows.ArrayIndex;
    if (!Evaluate_ArraysPresent(ModelId, kService, count, EventArray{"Window", windows},
                                EventArray{"ArrayIndex", indexes}))
        return false;
    uint32_t windowCount = 0;
    Evaluate_RowCount(ModelId, kWindowTable, windowCount);
    bool good = true;
    for (uint32_t i = 0; i < count && tvxi_Model_InUse(ModelId); ++i) {
        const uint32_t window = windows[i];
        if (window >= windowCount) {
            good = Evaluate_BadEvent(ModelId, kService, "WindowEvent", i, window);
            continue;
        }
        uint32_t rank = 0, size = 0;
        if (Evaluate_WindowField(ModelId, "Rank", window, rank) && rank == 1 &&
            Evaluate_WindowField(ModelId, "ArraySize", window, size) && indexes[i] >= size)
            good = Evaluate_BadEvent(ModelId, kService, "WindowArrayEvent", i, indexes[i]);
    }
    return good;
}

// Checks the events of the model's last evaluation against its model map and its time
// word count; when any check fails, all its events of that evaluation are dropped.
void Evaluate_VerifyEvents(uint32_t ModelId)
{
    if (!tvxi_Model_InUse(ModelId))
        return;
    TVX_PRIVATE_ENTER("VerifyEvents", "(%#x)\n", ModelId);
    // Every list is checked, so that each bad element is reported.
    const bool outputs = Evaluate_VerifyOutputs(ModelId);
    const bool wakeups = tvxi_Model_InUse(ModelId) && Evaluate_VerifyWakeups(ModelId);
    const bool windows = tvxi_Model_InUse(ModelId) && Evaluate_VerifyWindows(ModelId);
    const uint32_t result = outputs && wakeups && windows;
    if (!result && tvxi_Model_InUse(ModelId)) {
        tvxi_Models.Records[ModelId].Loop->Counts = EventCounts{};
    }
    TVX_PRIVATE_EXIT("VerifyEvents", "(XX) %u\n", result);
}

// ---- The checked paths of the loop --------------------------------------------------------

// The checks of new stimulus: the id alone, or with `debug` the protocol, the arguments
// against the model's ports and the cycle.  True when the model may be called.
bool Evaluate_InputsAccepted(uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    const Context &context = TVX_CONTEXT(tvx_Model_SetPortValues);
    if (!Evaluate_Debug())
        return tvxi_Frame_IdCheck(ModelId, context);
    if (!tvxi_Frame_ModelCheck(ModelId, context))
        return false;
    if (Count == 0) {
        Evaluate_Complain(TVX_SEVERITY_WARNING, 24, ModelId);
    } else if (!Ports || !Values) {
        Evaluate_BadInput(Ports ? "LogicValue" : "Port", "NULL");
        return false;
    }
    uint32_t portCount = 0;
    if (!Evaluate_RowCount(ModelId, kPortTable, portCount))
        return false;
    for (uint32_t i = 0; i < Count; ++i) {
        if (Ports[i] >= portCount) {
            Evaluate_BadInputElement("Port", i, Ports[i]);
            return false;
        }
        if (!tvxi_Logic_IsValidValue(Values[i])) {
            Evaluate_BadInputElement("LogicValue", i, Values[i]);
            return false;
        }
    }
    ModelRecord &model = tvxi_Models.Records[ModelId];
    if (model.RetrievalState == kRetrievalIdle)
        model.RetrievalState = kRetrievalInputsSet;
    if (tvxi_Logic_PriorEvaluation(ModelId, "tvx_Model_SetPortValues"))
        return false;
    if (model.InputsSet)
        Evaluate_Complain(TVX_SEVERITY_WARNING, 25, ModelId);
    model.InputsSet = 1;
    return true;
}

[[gnu::noinline]] int Evaluate_CheckedSetPortValues(uint32_t ModelId, uint32_t Count,
                                                                const uint32_t *Ports, const uint32_t *Values) noexcept
try {
    TVX_FRAME_ENTER("tvx_Model_SetPortValues", "(%#x, %u, %p, %p)\n", ModelId, Count, tvxi_Frame_Ptr(Ports),
                    tvxi_Frame_Ptr(Values));
    if ((tvxi_Session_Flags & kFlagTrace) && Ports && Values)
        for (uint32_t i = 0; i < Count; ++i)
            tvxi_Trace_Send("    Port %u = %u\n", Ports[i], Values[i]);
    if (Evaluate_InputsAccepted(ModelId, Count, Ports, Values)) {
        if (Evaluate_Statistics())
            tvxi_Models.Records[ModelId].InputEvents += Count;
        Evaluate_SetPortValues(ModelId, Count, Ports, Values);
    }
    TVX_FRAME_EXIT("tvx_Model_SetPortValues", "(XX, XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_SetPortValues")

// The checks of an evaluation: the id alone, or with `debug` the protocol, the time order
// and the cycle.  A refused evaluation leaves the last time as it was.
bool Evaluate_EvaluationAccepted(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    const Context &context = TVX_CONTEXT(tvx_Model_Evaluate);
    if (!Evaluate_Debug())
        return tvxi_Frame_IdCheck(ModelId, context);
    if (!tvxi_Frame_ModelCheck(ModelId, context))
        return false;
    ModelRecord &model = tvxi_Models.Records[ModelId];
    const uint64_t time = (uint64_t{TimeHigh} << 32) | TimeLow;
    const uint64_t last = (uint64_t{model.LastTimeHigh} << 32) | model.LastTimeLow;
    if (time < last) {
        Evaluate_Complain(TVX_SEVERITY_FATAL, 49, ModelId);
        return false;
    }
    if (time == last && time != 0)
        Evaluate_Complain(TVX_SEVERITY_WARNING, 50, ModelId);
    if (tvxi_Logic_PriorEvaluation(ModelId, "tvx_Model_Evaluate"))
        return false;
    model.LastTimeHigh = TimeHigh;
    model.LastTimeLow = TimeLow;
    model.RetrievalState = kRetrievalEvaluated;
    model.InputsSet = 0;
    return true;
}

[[gnu::noinline]] int Evaluate_CheckedEvaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow) noexcept
try {
    TVX_FRAME_ENTER("tvx_Model_Evaluate", "(%#x, %u, %u)\n", ModelId, TimeHigh, TimeLow);
    if (Evaluate_EvaluationAccepted(ModelId, TimeHigh, TimeLow)) {
        if (Evaluate_Statistics())
            ++tvxi_Models.Records[ModelId].Evaluations;
        Evaluate_Evaluate(ModelId, TimeHigh, TimeLow);
        // Off the fast path one of debug, statistics, trace and profile is on.
        Evaluate_VerifyEvents(ModelId);
    }
    TVX_FRAME_EXIT("tvx_Model_Evaluate", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_Evaluate")

// CheckEvents under `debug`: the flags only after an evaluation, and the kinds they report
// become the reads the host owes.
uint32_t Evaluate_ReportEvents(uint32_t ModelId)
{
    ModelRecord &model = tvxi_Models.Records[ModelId];
    if (model.RetrievalState == kRetrievalInputsSet) {
        Evaluate_Complain(TVX_SEVERITY_FATAL, 1, ModelId);
        return 0;
    }
    if (model.RetrievalState == kRetrievalIdle) {
        Evaluate_Complain(TVX_SEVERITY_WARNING, 1, ModelId);
        return 0;
    }
    const uint32_t flags = Evaluate_EventFlags(ModelId);
    model.PendingEvents = flags;
    if (model.RetrievalState == kRetrievalPending)
        Evaluate_Complain(TVX_SEVERITY_WARNING, 1, ModelId);
    model.RetrievalState = flags ? kRetrievalPending : kRetrievalIdle;
    return flags;
}

[[gnu::noinline]] int Evaluate_CheckedCheckEvents(uint32_t ModelId, uint32_t *Flags) noexcept
try {
    TVX_FRAME_ENTER("tvx_Model_CheckEvents", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Flags));
    const Context &context = TVX_CONTEXT(tvx_Model_CheckEvents);
    uint32_t flags = 0;
    if (!Evaluate_Debug()) {
        if (tvxi_Frame_IdCheck(ModelId, context))
            flags = Evaluate_EventFlags(ModelId);
    } else if (tvxi_Frame_ModelCheck(ModelId, context)) {
        flags = Evaluate_ReportEvents(ModelId);
    }
    Evaluate_Put(Flags, flags);
    TVX_FRAME_EXIT("tvx_Model_CheckEvents", "(XX, %#x) %u\n", flags, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_CheckEvents")

// The checks of an event read: the id alone, or with `debug` the protocol and the cycle.
[[gnu::always_inline]] inline bool Evaluate_ReadAccepted(uint32_t ModelId, const Context &C, uint32_t Kind)
{
    if (!Evaluate_Debug())
        return tvxi_Frame_IdCheck(ModelId, C);
    if (!tvxi_Frame_ModelCheck(ModelId, C))
        return false;
    tvxi_CheckEventRetrieval(ModelId, Kind);
    return true;
}

// The checked read of one event list: when the call is accepted the list is taken into
// Taken, and with `statistics` on its events are added to Counter (if any); refused,
// Taken stays empty.
template <typename Arrays>
[[gnu::always_inline]] inline void Evaluate_CheckedTake(uint32_t ModelId, const Context &C, uint32_t Kind,
                                                        const ListPlace<Arrays> &Place,
                                                        uint32_t ModelRecord::*Counter, EventList<Arrays> &Taken)
{
    if (!Evaluate_ReadAccepted(ModelId, C, Kind))
        return;
    ModelRecord &model = tvxi_Models.Records[ModelId];
    ModelLoop &loop = *model.Loop;
    Taken.Count = loop.Counts.*Place.Count;
    static_cast<Arrays &>(Taken) = loop.*Place.Lists;
    if (Counter && Evaluate_Statistics())
        model.*Counter += Taken.Count;
    loop.Counts.*Place.Count = 0;
}

// "<not used>" before an optional array the host gave no place for (or that is null).
const char *Evaluate_Unused(const void *Place, const uint32_t *Array)
{
    return Place && Array ? "" : "<not used>";
}

[[gnu::noinline]] int Evaluate_CheckedGetOutputEvents(uint32_t ModelId, uint32_t *Count,
                                                                  const uint32_t **Ports, const uint32_t **Values,
                                                                  const uint32_t **DelaysHigh,
                                                                  const uint32_t **DelaysLow,
                                                                  const uint32_t **DelayTypes) noexcept
try {
    TVX_FRAME_ENTER("tvx_Model_GetOutputEvents", "(%#x, %p, %p, %p, %p, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(Ports), tvxi_Frame_Ptr(Values), tvxi_Frame_Ptr(DelaysHigh),
                    tvxi_Frame_Ptr(DelaysLow), tvxi_Frame_Ptr(DelayTypes));
    EventList<OutputEventList> taken{};
    Evaluate_CheckedTake(ModelId, TVX_CONTEXT(tvx_Model_GetOutputEvents), TVX_EVENT_OUTPUT, kOutputList,
                         &ModelRecord::OutputEvents, taken);
    Evaluate_HandOut(taken, Count, Ports, Values, DelaysHigh, DelaysLow, DelayTypes);
    TVX_FRAME_EXIT("tvx_Model_GetOutputEvents", "(XX, %u, %p, %p, %s%p, %p, %p) %u\n", taken.Count,
                   tvxi_Frame_Ptr(taken.Port), tvxi_Frame_Ptr(taken.Value), Evaluate_Unused(DelaysHigh, taken.DelayHigh),
                   tvxi_Frame_Ptr(DelaysHigh ? taken.DelayHigh : nullptr), tvxi_Frame_Ptr(taken.DelayLow),
                   tvxi_Frame_Ptr(taken.DelayType), tvxi_Message_Pending);
    if ((tvxi_Session_Flags & kFlagTrace) && taken.Port && taken.Value && taken.DelayLow && taken.DelayType)
        for (uint32_t i = 0; i < taken.Count; ++i)
            tvxi_Trace_Send("    Event %u: Port = %u, LogicValue = %u, Delay = %u, DelayType = %u\n", i, taken.Port[i],
                            taken.Value[i], taken.DelayLow[i], taken.DelayType[i]);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_GetOutputEvents")

[[gnu::noinline]] int Evaluate_CheckedGetWakeupEvents(uint32_t ModelId, uint32_t *Count,
                                                                  const uint32_t **DelaysHigh,
                                                                  const uint32_t **DelaysLow) noexcept
try {
    TVX_FRAME_ENTER("tvx_Model_GetWakeupEvents", "(%#x, %p, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(DelaysHigh), tvxi_Frame_Ptr(DelaysLow));
    EventList<WakeupEventList> taken{};
    Evaluate_CheckedTake(ModelId, TVX_CONTEXT(tvx_Model_GetWakeupEvents), TVX_EVENT_WAKEUP, kWakeupList,
                         &ModelRecord::WakeupEvents, taken);
    Evaluate_HandOut(taken, Count, DelaysHigh, DelaysLow);
    TVX_FRAME_EXIT("tvx_Model_GetWakeupEvents", "(XX, %u, %s%p, %p) %u\n", taken.Count,
                   Evaluate_Unused(DelaysHigh, taken.DelayHigh), tvxi_Frame_Ptr(DelaysHigh ? taken.DelayHigh : nullptr),
                   tvxi_Frame_Ptr(taken.DelayLow), tvxi_Message_Pending);
    if ((tvxi_Session_Flags & kFlagTrace) && taken.DelayLow)
        for (uint32_t i = 0; i < taken.Count; ++i)
            tvxi_Trace_Send("    Delay[%u] = %u\n", i, taken.DelayLow[i]);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_GetWakeupEvents")

[[gnu::noinline]] int Evaluate_CheckedGetWindowEvents(uint32_t ModelId, uint32_t *Count,
                                                                  const uint32_t **Windows,
                                                                  const uint32_t **ArrayIndexes) noexcept
try {
    TVX_FRAME_ENTER("tvx_Model_GetWindowEvents", "(%#x, %p, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(Windows), tvxi_Frame_Ptr(ArrayIndexes));
    // Window events are not counted.
    EventList<WindowEventList> taken{};
    Evaluate_CheckedTake(ModelId, TVX_CONTEXT(tvx_Model_GetWindowEvents), TVX_EVENT_WINDOW, kWindowList, nullptr,
                         taken);
    Evaluate_HandOut(taken, Count, Windows, ArrayIndexes);
    TVX_FRAME_EXIT("tvx_Model_GetWindowEvents", "(XX, %u, %p, %p) %u\n", taken.Count, tvxi_Frame_Ptr(taken.Window),
                   tvxi_Frame_Ptr(taken.ArrayIndex), tvxi_Message_Pending);
    if ((tvxi_Session_Flags & kFlagTrace) && taken.Window && taken.ArrayIndex)
        for (uint32_t i = 0; i < taken.Count; ++i)
            tvxi_Trace_Send("    Window[%u] = %u, ArrayIndex[%u] = %u\n", i, taken.Window[i], i, taken.ArrayIndex[i]);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_GetWindowEvents")

// ---- Set-up -------------------------------------------------------------------------------

// Hands a `TraceTimeFile` command to the model and initialises it; the model's result is
// not looked at.  The command goes straight to the model's entry: the command runner would
// take "TraceTimeFile" for the session keyword and never pass it on.
void Evaluate_Initialize(uint32_t ModelId)
{
    if (tvxi_Session_Flags & kFlagTraceTimeFileGiven) {
        char keyword[] = "TraceTimeFile", on[] = "on", off[] = "off";
        char *words[] = {keyword, (tvxi_Session_Flags & kFlagTraceTimeFileOn) ? on : off};
        const ModelRecord &model = tvxi_Models.Records[ModelId];
        TVK_ENTRY(model.CallVector, tvk_Model_Command)(model.ModelData, 2, words);
        if (!tvxi_Model_InUse(ModelId))
            return;
    }
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVK_ENTRY(model.CallVector, tvk_Model_Initialize)(model.ModelData);
    if (!tvxi_Model_InUse(ModelId))
        return;
    ModelRecord &after = tvxi_Models.Records[ModelId];
    // The model may have changed its tables (after a new attribute value, say).
    tvxi_Model_ForgetRowCounts(after);
    after.ProtocolState = kModelInitialized;
    after.Saved = 0;
    after.RetrievalState = kRetrievalIdle;
    after.PendingEvents = 0;
    after.LastTimeHigh = after.LastTimeLow = 0;
    after.InputsSet = 0;
}

void Evaluate_SetSimTimeUnit(uint32_t ModelId, int32_t Unit)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    // A model that refuses the unit keeps its DC evaluation refused.
    if (TVK_ENTRY(model.CallVector, tvk_Model_SetSimTimeUnit)(model.ModelData, Unit) && tvxi_Model_InUse(ModelId))
        tvxi_Models.Records[ModelId].Preconditions &= ~kTimeUnitDue;
}

// The preconditions of a DC evaluation and, with `debug`, the cycle.  True when the model
// may be evaluated.
bool Evaluate_DCAccepted(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    ModelRecord &model = tvxi_Models.Records[ModelId];
    if (model.Preconditions & kTimeUnitDue) {
        Evaluate_Complain(TVX_SEVERITY_FATAL, 18, ModelId);
        return false;
    }
    if (model.Preconditions & kFirstDCEvaluationDue) {
        if (TimeHigh != 0 || TimeLow != 0) {
            Evaluate_Complain(TVX_SEVERITY_FATAL, 19, ModelId);
            return false;
        }
        model.Preconditions &= ~kFirstDCEvaluationDue;
    }
    if (!Evaluate_Debug())
        return true;
    if (model.ProtocolState != kModelEvaluated)
        model.RetrievalState = kRetrievalIdle;
    if (tvxi_Logic_PriorEvaluation(ModelId, "tvx_Model_DCEvaluate"))
        return false;
    model.RetrievalState = kRetrievalEvaluated;
    model.InputsSet = 0;
    return true;
}

// The model's time word count, 2 only when it says so.
void Evaluate_ReadTimeWords(uint32_t ModelId)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    uint32_t words = 1;
    const bool answered =
        tvxi_ModelIntf_HasEntry(model.CallVector, TVK_ROW_tvk_Model_GetTimeWordCount) &&
        TVK_ENTRY(model.CallVector, tvk_Model_GetTimeWordCount)(model.ModelData, &words);
    if (tvxi_Model_InUse(ModelId))
        tvxi_Models.Records[ModelId].TimeWords = answered && words == 2 ? 2 : 1;
}

void Evaluate_DCEvaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
{
    if (Evaluate_Statistics())
        ++tvxi_Models.Records[ModelId].Evaluations;
    // At the session's first DC evaluation the host has created its models: the recorded
    // model_trace commands that none of them used are reported then.
    if (!tvxi_Session_GetFirstDCEvalFlag()) {
        tvxi_Session_SetFirstDCEvalFlag(1);
        tvxi_Command_VerifyAllUsed();
    }
    Evaluate_ReadTimeWords(ModelId);
    if (!tvxi_Model_InUse(ModelId))
        return;
    Evaluate_Call<TVK_ROW_tvk_Model_DCEvaluate>(ModelId, TimeHigh, TimeLow);
    if (!tvxi_Model_InUse(ModelId))
        return;
    tvxi_Models.Records[ModelId].ProtocolState = kModelEvaluated;
    // Not on the hot path: a DC evaluation is verified whatever the flags.
    Evaluate_VerifyEvents(ModelId);
}

} // namespace

// ---- The evaluation loop --------------------------------------------------------------------
//
// Each call is served at once when the loop index serves its id; any other id leaves with
// a jump for its look-up, which serves it as well when nothing watches the call and the
// model is in use, and hands it to the checked path otherwise.
//
// The checked paths carry the frame's exception guard themselves, and so do the look-ups
// of the two calls that reach the model.  Those two keep it in the fast path too, around
// the model's entry; the four queries only read and store words there, cannot throw and
// need none.

namespace {

[[gnu::noinline]] int Evaluate_LookUpSetPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports,
                                                   const uint32_t *Values) noexcept
try {
    if (!Evaluate_Reach(kLoopWatch, ModelId))
        return Evaluate_CheckedSetPortValues(ModelId, Count, Ports, Values);
    Evaluate_SetPortValues(ModelId, Count, Ports, Values);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_SetPortValues")

[[gnu::noinline]] int Evaluate_LookUpEvaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow) noexcept
try {
    if (!Evaluate_Reach(kLoopWatch, ModelId))
        return Evaluate_CheckedEvaluate(ModelId, TimeHigh, TimeLow);
    Evaluate_Evaluate(ModelId, TimeHigh, TimeLow);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD_OF("tvx_Model_Evaluate")

inline int Evaluate_ServeCheckEvents(const ModelLoop &Loop, uint32_t *Flags)
{
    Evaluate_Put(Flags, Evaluate_EventFlags(Loop.Counts));
    return tvxi_Frame_Result();
}

[[gnu::noinline]] int Evaluate_LookUpCheckEvents(uint32_t ModelId, uint32_t *Flags)
{
    if (!Evaluate_Reach(kCheckWatch, ModelId))
        return Evaluate_CheckedCheckEvents(ModelId, Flags);
    return Evaluate_ServeCheckEvents(*tvxi_Models.Records[ModelId].Loop, Flags);
}

inline int Evaluate_ServeOutputEvents(ModelLoop &Loop, uint32_t *Count, const uint32_t **Ports,
                                      const uint32_t **Values, const uint32_t **DelaysHigh,
                                      const uint32_t **DelaysLow, const uint32_t **DelayTypes)
{
    Evaluate_Take(Loop, kOutputList, Count, Ports, Values, DelaysHigh, DelaysLow, DelayTypes);
    return tvxi_Frame_Result();
}

[[gnu::noinline]] int Evaluate_LookUpOutputEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Ports,
                                                  const uint32_t **Values, const uint32_t **DelaysHigh,
                                                  const uint32_t **DelaysLow, const uint32_t **DelayTypes)
{
    if (!Evaluate_Reach(kLoopWatch, ModelId))
        return Evaluate_CheckedGetOutputEvents(ModelId, Count, Ports, Values, DelaysHigh, DelaysLow, DelayTypes);
    return Evaluate_ServeOutputEvents(*tvxi_Models.Records[ModelId].Loop, Count, Ports, Values, DelaysHigh,
                                      DelaysLow, DelayTypes);
}

inline int Evaluate_ServeWakeupEvents(ModelLoop &Loop, uint32_t *Count, const uint32_t **DelaysHigh,
                                      const uint32_t **DelaysLow)
{
    Evaluate_Take(Loop, kWakeupList, Count, DelaysHigh, DelaysLow);
    return tvxi_Frame_Result();
}

[[gnu::noinline]] int Evaluate_LookUpWakeupEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **DelaysHigh,
                                                  const uint32_t **DelaysLow)
{
    if (!Evaluate_Reach(kLoopWatch, ModelId))
        return Evaluate_CheckedGetWakeupEvents(ModelId, Count, DelaysHigh, DelaysLow);
    return Evaluate_ServeWakeupEvents(*tvxi_Models.Records[ModelId].Loop, Count, DelaysHigh, DelaysLow);
}

inline int Evaluate_ServeWindowEvents(ModelLoop &Loop, uint32_t *Count, const uint32_t **Windows,
                                      const uint32_t **ArrayIndexes)
{
    Evaluate_Take(Loop, kWindowList, Count, Windows, ArrayIndexes);
    return tvxi_Frame_Result();
}

[[gnu::noinline]] int Evaluate_LookUpWindowEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Windows,
                                                  const uint32_t **ArrayIndexes)
{
    if (!Evaluate_Reach(kCheckWatch, ModelId))
        return Evaluate_CheckedGetWindowEvents(ModelId, Count, Windows, ArrayIndexes);
    return Evaluate_ServeWindowEvents(*tvxi_Models.Records[ModelId].Loop, Count, Windows, ArrayIndexes);
}

} // namespace

int tvx_Model_SetPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
try {
    ModelLoop *const loop = Evaluate_Served(ModelId);
    if (!loop)
        return Evaluate_LookUpSetPortValues(ModelId, Count, Ports, Values);
    loop->SetPortValues(loop->ModelData, Count, Ports, Values);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_Evaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
try {
    ModelLoop *const loop = Evaluate_Served(ModelId);
    if (!loop)
        return Evaluate_LookUpEvaluate(ModelId, TimeHigh, TimeLow);
    loop->Counts = EventCounts{};
    loop->Evaluate(loop->ModelData, TimeHigh, TimeLow, &loop->Counts.Outputs, &loop->Counts.Wakeups,
                   &loop->Counts.Windows);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_CheckEvents(uint32_t ModelId, uint32_t *Flags)
{
    const ModelLoop *const loop = Evaluate_Served(ModelId);
    if (!loop)
        return Evaluate_LookUpCheckEvents(ModelId, Flags);
    return Evaluate_ServeCheckEvents(*loop, Flags);
}

int tvx_Model_GetOutputEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Ports, const uint32_t **Values,
                              const uint32_t **DelaysHigh, const uint32_t **DelaysLow, const uint32_t **DelayTypes)
{
    ModelLoop *const loop = Evaluate_Served(ModelId);
    if (!loop)
        return Evaluate_LookUpOutputEvents(ModelId, Count, Ports, Values, DelaysHigh, DelaysLow, DelayTypes);
    return Evaluate_ServeOutputEvents(*loop, Count, Ports, Values, DelaysHigh, DelaysLow, DelayTypes);
}

int tvx_Model_GetWakeupEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **DelaysHigh, const uint32_t **DelaysLow)
{
    ModelLoop *const loop = Evaluate_Served(ModelId);
    if (!loop)
        return Evaluate_LookUpWakeupEvents(ModelId, Count, DelaysHigh, DelaysLow);
    return Evaluate_ServeWakeupEvents(*loop, Count, DelaysHigh, DelaysLow);
}

int tvx_Model_GetWindowEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Windows, const uint32_t **ArrayIndexes)
{
    ModelLoop *const loop = Evaluate_Served(ModelId);
    if (!loop)
        return Evaluate_LookUpWindowEvents(ModelId, Count, Windows, ArrayIndexes);
    return Evaluate_ServeWindowEvents(*loop, Count, Windows, ArrayIndexes);
}

// ---- Set-up calls ----------------------------------------------------------------------

int tvx_Model_Initialize(uint32_t ModelId)
try {
    TVX_FRAME_ENTER("tvx_Model_Initialize", "(%#x)\n", ModelId);
    const Context &context = TVX_CONTEXT(tvx_Model_Initialize);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL)
            Evaluate_Initialize(ModelId);
        else if (tvxi_Model_AllowAll(context))
            tvxi_Model_ForEachInUse([](uint32_t id) { tvx_Model_Initialize(id); });
    }
    TVX_FRAME_EXIT("tvx_Model_Initialize", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_SetSimTimeUnit(uint32_t ModelId, int32_t Unit)
try {
    TVX_FRAME_ENTER("tvx_Model_SetSimTimeUnit", "(%#x, %d)\n", ModelId, Unit);
    const Context &context = TVX_CONTEXT(tvx_Model_SetSimTimeUnit);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL)
            Evaluate_SetSimTimeUnit(ModelId, Unit);
        else if (tvxi_Model_AllowAll(context))
            tvxi_Model_ForEachInUse([=](uint32_t id) { tvx_Model_SetSimTimeUnit(id, Unit); });
    }
    TVX_FRAME_EXIT("tvx_Model_SetSimTimeUnit", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetMaxSimTimeUnit(uint32_t ModelId, int32_t *Unit)
try {
    TVX_FRAME_ENTER("tvx_Model_GetMaxSimTimeUnit", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Unit));
    int32_t unit = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetMaxSimTimeUnit))) {
        const ModelRecord &model = tvxi_Models.Records[ModelId];
        int32_t answer = 0;
        if (TVK_ENTRY(model.CallVector, tvk_Model_GetMaxSimTimeUnit)(model.ModelData, &answer))
            unit = answer;
    }
    Evaluate_Put(Unit, unit);
    TVX_FRAME_EXIT("tvx_Model_GetMaxSimTimeUnit", "(XX, %d) %u\n", unit, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_DCEvaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)
try {
    TVX_FRAME_ENTER("tvx_Model_DCEvaluate", "(%#x, %u, %u)\n", ModelId, TimeHigh, TimeLow);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_DCEvaluate)) &&
        Evaluate_DCAccepted(ModelId, TimeHigh, TimeLow))
        Evaluate_DCEvaluate(ModelId, TimeHigh, TimeLow);
    TVX_FRAME_EXIT("tvx_Model_DCEvaluate", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
