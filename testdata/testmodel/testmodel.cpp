// The test model library's core: the control block that tests reach through the one
// extra exported symbol, the record of live instances, the call frame every entry runs
// in (logging, counting, hooks, failure switch) and the template entry.  It never keeps
// a session library pointer beyond what the template entry is handed, and never calls
// the session library except through the services the getter hands out.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "testmodel_internal.h"

namespace tvxtm {
namespace {

// Holds the state that the library's entries share: the control block, the list that owns the live
// instances, and the name and function lists of the last binding. A static constructor puts the
// defaults into the block at load time, before a test can look it up. A template call clears its
// outputs, enters a frame, fetches services into the block and then builds the lists from the
// per-entry switches. The frame counts and logs on construction, lets the Before hook or the
// failure switch end the call in Preempted, and settles result, depth and log in Finish.
constexpr const char *kEntryNames[TVK_ENTRY_COUNT] = {
#define TVXTM_NAME_(row, name, params) #name,
    TVK_ENTRY_LIST(TVXTM_NAME_)
#undef TVXTM_NAME_
};

constexpr const char *kServiceNames[TXVR_SERVICE_COUNT] = {
#define TVXTM_NAME_(index, name, params) #name,
    TXVR_SERVICE_LIST(TVXTM_NAME_)
#undef TVXTM_NAME_
};

// Stands in for strcmp, which is not usable in a constant expression. Bytes are compared unsigned
// so that the order agrees with the strcmp calls further down.
constexpr int Compare(const char *A, const char *B)
{
    for (; *A && *A == *B; ++A, ++B) {
    }
    return static_cast<unsigned char>(*A) - static_cast<unsigned char>(*B);
}

// Equal neighbours fail as well as misplaced ones, so a duplicate name also stops the build.
template <size_t N>
constexpr bool StrictlySorted(const char *const (&Names)[N])
{
    for (size_t i = 1; i < N; ++i)
        if (Compare(Names[i - 1], Names[i]) >= 0)
            return false;
    return true;
}
// The session library walks both lists in byte order.
static_assert(StrictlySorted(kEntryNames), "entry names must be sorted byte-wise");
static_assert(StrictlySorted(kServiceNames), "service names must be sorted byte-wise");

// Generated from the same list as kEntryNames, so one row number selects a name and its function.
const tvx_Function kEntryFuncs[TVK_ENTRY_COUNT] = {
#define TVXTM_FUNC_(row, name, params) reinterpret_cast<tvx_Function>(&name),
    TVK_ENTRY_LIST(TVXTM_FUNC_)
#undef TVXTM_FUNC_
};

// Static storage starts zeroed, and SetDefaults relies on that: it writes just the fields whose
// default is something else.
tvxtm_Control Control;
// Growing the vector moves the pointers but not the models, so the ModelData addresses handed out
// stay valid.
std::vector<std::unique_ptr<Model>> Live;

// The block the template entry hands back as its template data.
struct TemplateBlock {
    char Tag[16] = "tvxtestmodel";
} Block;

void SetDefaults(tvxtm_Control &C)
{
    C.Version = TVXTM_CONTROL_VERSION;
    C.Size = sizeof(tvxtm_Control);
    C.EntrySymbol = tvxtm_EntrySymbolName;
    C.Template.AcceptedTypes = TVX_APP_ALL;
    C.Template.ServiceVersion = TVX_SERVICE_VERSION;
    C.Template.ServiceResult = -1;
    C.Template.DefaultNames = kEntryNames;
    C.Template.DefaultFuncs = kEntryFuncs;
    C.Model.ModelVersion = "01000";
    C.Model.InterfaceVersion = "v1.0";
    C.Model.ModelName = "tmodel";
    C.Model.ModelType = 1;
    C.Model.WindowsEnabled = 1;
    C.Model.ReturnedData = TVXTM_DATA_NORMAL;
    C.Model.DefineEvents = 1;
    C.Model.TimeWords = 1;
    C.Model.MaxSimTimeUnit = -15;
    C.Model.OutputDelay = 1;
}

struct Defaults {
    Defaults() { SetDefaults(Control); }
} ApplyDefaults;

// Number counts from load, not from the moment the switch is set. With FailOnCall 2, call 2 fails
// while 1 and 3 run; setting 2 after three calls have been made comes too late.
bool FailsNow(uint32_t FailOnCall, uint32_t Number)
{
    return FailOnCall == TVXTM_ALWAYS || (FailOnCall != 0 && FailOnCall == Number);
}

uint32_t UnknownEntry() { return 1; }

// The lists the template entry hands back; they stay valid until its next call.
std::vector<const char *> BoundNames;
// Function i belongs to name i, so an omission, insertion or swap has to be made in both vectors.
std::vector<tvx_Function> BoundFuncs;

// The order matters: omitted rows go first, the extra name is placed while the list is still
// sorted, and the swap that breaks the sorting comes last.
void BuildLists()
{
    const tvxtm_Control &C = Control;
    BoundNames.clear();
    BoundFuncs.clear();
    for (uint32_t Row = 0; Row < TVK_ENTRY_COUNT; ++Row) {
        if (C.Entries[Row].Omit)
            continue;
        BoundNames.push_back(kEntryNames[Row]);
        BoundFuncs.push_back(C.Entries[Row].NullFunc ? nullptr : kEntryFuncs[Row]);
    }
    if (C.Template.ExtraName) {
        auto At = std::lower_bound(BoundNames.begin(), BoundNames.end(), C.Template.ExtraName,
                                   [](const char *A, const char *B) { return std::strcmp(A, B) < 0; });
        // The functions go first because inserting into BoundNames invalidates At, from which the
        // position is computed.
        BoundFuncs.insert(BoundFuncs.begin() + (At - BoundNames.begin()),
                          reinterpret_cast<tvx_Function>(&UnknownEntry));
        BoundNames.insert(At, C.Template.ExtraName);
    }
    uint32_t Swap = C.Template.SwapNames;
    // Swap 1 exchanges names 0 and 1. A value equal to the list size or above is ignored, since
    // its second name would lie past the end.
    if (Swap > 0 && Swap < BoundNames.size()) {
        std::swap(BoundNames[Swap - 1], BoundNames[Swap]);
        std::swap(BoundFuncs[Swap - 1], BoundFuncs[Swap]);
    }
}

// Asks the getter for the services, as the test chose; true when binding may go on.
bool RequestServices(uint32_t ModelId, txvr_Model_GetService_fn GetService)
{
    tvxtm_TemplateControl &T = Control.Template;
    // Leaves ServiceGot, ServiceResult and Services as an earlier binding left them.
    if (T.SkipServices)
        return true;
    const char *const *Names = kServiceNames;
    uint32_t Count = TXVR_SERVICE_COUNT;
    if (T.ServiceNames) {
        Names = T.ServiceNames;
        // ServiceGot and Variables have room for this many requests.
        Count = std::min<uint32_t>(T.ServiceCount, TVXTM_MAX_REQUESTS);
    }
    std::fill(std::begin(T.ServiceGot), std::end(T.ServiceGot), nullptr);
    void *Variables[TVXTM_MAX_REQUESTS];
    // The getter is handed addresses and writes through them into ServiceGot. All slots are
    // filled, not just Count of them, so a positive count delta still meets real variables up to
    // the array size.
    for (uint32_t i = 0; i < TVXTM_MAX_REQUESTS; ++i)
        Variables[i] = &T.ServiceGot[i];
    // A negative delta works through unsigned wrap-around: 35 names with delta -1 announce 34
    // variables.
    T.ServiceResult = GetService(ModelId, T.ServiceVersion, Count,
                                 T.NullServiceNames ? nullptr : Names,
                                 Count + static_cast<uint32_t>(T.ServiceFuncsCountDelta),
                                 T.NullServiceFuncs ? nullptr : Variables);

    // ServiceGot follows the order of the request, Services the order of the service table. If a
    // test asks for the third table name alone, the answer arrives in ServiceGot[0] and is stored
    // in Services[2].
    std::fill(std::begin(Control.Services), std::end(Control.Services), nullptr);
    for (uint32_t i = 0; i < Count; ++i) {
        if (!Names[i])
            continue;
        for (uint32_t s = 0; s < TXVR_SERVICE_COUNT; ++s)
            if (std::strcmp(Names[i], kServiceNames[s]) == 0 && T.ServiceGot[i])
                Control.Services[s] = T.ServiceGot[i];
    }
    return T.ServiceResult != 0 || T.IgnoreServiceResult;
}

} // namespace

tvxtm_Control &Ctl() { return Control; }

// Compares addresses without reading through ModelData, so null or the address of a released
// instance simply yields no match.
Model *Find(const void *ModelData)
{
    for (auto &M : Live)
        if (&M->Data == ModelData)
            return M.get();
    return nullptr;
}

uint32_t KeyOf(const void *ModelData)
{
    const Model *M = Find(ModelData);
    return M ? M->Data.Key : TVX_MODEL_NONE;
}

Model &Adopt(std::unique_ptr<Model> M)
{
    Live.push_back(std::move(M));
    ++Control.Model.LiveInstances;
    return *Live.back();
}

// Destroys the model, so references to it end here. A pointer that is not in the list changes
// nothing, which keeps LiveInstances equal to the list's size.
void Discard(Model *M)
{
    auto At = std::find_if(Live.begin(), Live.end(), [M](const auto &P) { return P.get() == M; });
    if (At == Live.end())
        return;
    Live.erase(At);
    --Control.Model.LiveInstances;
}

std::string Texts(std::initializer_list<const char *> List)
{
    std::string Out;
    for (const char *Text : List) {
        if (!Out.empty())
            Out += '|';
        Out += Text ? Text : "<NULL>";
    }
    return Out;
}

Frame::Frame(uint32_t Row, uint32_t Key, const ArgList &Arguments, const std::string &Text)
{
    tvxtm_Control &C = Control;
    Call_.Row = Row;
    Call_.Key = Key;
    // Incremented before use, so the first call is number 1.
    Call_.Number = ++C.Entries[Row].Calls;
    Call_.Depth = C.Depth;
    std::copy(Arguments.begin(), Arguments.end(), Call_.Args);
    std::snprintf(Call_.Text, sizeof Call_.Text, "%s", Text.c_str());
    // This value means "not logged": it is not below LogCount, so Finish leaves the log alone.
    Slot_ = TVXTM_LOG_SIZE;
    if (C.LogCount < TVXTM_LOG_SIZE) {
        Slot_ = C.LogCount++;
        // Logged on entry, so nested calls appear after their caller and a hook can already see
        // the running call.
        C.Log[Slot_] = Call_;
    } else {
        ++C.LogDropped;
    }
    ++C.Depth;
}

// The hook is asked before the failure switch and its own result stands. After a hook ended the
// call Finish skips the After hook; after a forced failure it still runs it.
bool Frame::Preempted()
{
    const tvxtm_Entry &E = Control.Entries[Call_.Row];
    if (E.Before && E.Before(E.HookData, &Call_)) {
        EndedByHook_ = true;
        return true;
    }
    if (FailsNow(E.FailOnCall, Call_.Number)) {
        Call_.Result = 0;
        return true;
    }
    return false;
}

// The After hook may change the result, so the failure count, the log and the return value are
// taken from Call_ afterwards. Depth drops after the hook, so calls made from it are logged as
// nested.
uint32_t Frame::Finish(uint32_t Result)
{
    tvxtm_Control &C = Control;
    tvxtm_Entry &E = C.Entries[Call_.Row];
    Call_.Result = Result;
    if (!EndedByHook_ && E.After)
        E.After(E.HookData, &Call_);
    --C.Depth;
    if (Call_.Result == 0)
        ++E.Failures;
    // A test may have emptied the log while the call ran.
    if (Slot_ < C.LogCount && C.Log[Slot_].Row == Call_.Row && C.Log[Slot_].Number == Call_.Number)
        C.Log[Slot_].Result = Call_.Result;
    return Call_.Result;
}

// Each registration stands left of "&& Ok", so it is still attempted after an earlier one was
// refused. A service that was not obtained is skipped and does not count as a failure.
bool DefineEvents(Instance &I)
{
    const tvxtm_Control &C = Control;
    if (!C.Model.DefineEvents)
        return true;
    bool Ok = true;
    if (auto Outputs = reinterpret_cast<txvr_Event_DefineOutput_fn>(C.Services[0]))
        Ok = Outputs(I.Key, I.OutPort, I.OutValue, I.OutDelayHigh, I.OutDelayLow, I.OutDelayType) && Ok;
    if (auto Wakeups = reinterpret_cast<txvr_Event_DefineWakeup_fn>(C.Services[1]))
        Ok = Wakeups(I.Key, I.WakeDelayHigh, I.WakeDelayLow) && Ok;
    if (auto Windows = reinterpret_cast<txvr_Event_DefineWindow_fn>(C.Services[2]))
        Ok = Windows(I.Key, I.WinIndex, I.WinArrayIndex) && Ok;
    return Ok;
}

uint32_t TemplateEntry(uint32_t ModelId, uint32_t ApplicationType,
                       txvr_Model_GetService_fn GetService, uint32_t *NamesCount,
                       const char *const **Names, uint32_t *FuncsCount,
                       const tvx_Function **Funcs, void **SessionData, void **TemplateData)
{
    // A refused binding hands back empty lists.
    if (NamesCount)
        *NamesCount = 0;
    if (Names)
        *Names = nullptr;
    if (FuncsCount)
        *FuncsCount = 0;
    if (Funcs)
        *Funcs = nullptr;
    tvxtm_TemplateControl &T = Control.Template;
    // Recorded before the frame starts, so a Before hook already sees the values of this call.
    T.GetService = GetService;
    T.ServiceKey = ModelId;
    return Run(TVXTM_ROW_TEMPLATE, ModelId,
               Args(ModelId, ApplicationType, GetService, NamesCount, Names, FuncsCount, Funcs,
                    SessionData, TemplateData),
               "", [&]() -> uint32_t {
                   if (!NamesCount || !Names || !FuncsCount || !Funcs || !SessionData || !TemplateData)
                       return 0;
                   if (!GetService || !RequestServices(ModelId, GetService))
                       return 0;
                   // Tested after the services were requested, so a binding refused for its type
                   // still leaves them in the control block.
                   if (!(ApplicationType & T.AcceptedTypes))
                       return 0;
                   if (T.UseLists) {
                       *NamesCount = T.NamesCount;
                       *Names = T.Names;
                       *FuncsCount = T.FuncsCount;
                       *Funcs = T.Funcs;
                   } else {
                       // The pointers below lead into the vectors that this call rebuilds, so they
                       // are read after it. With 41 entries and FuncsCountDelta -1, 41 names but
                       // 40 functions are announced.
                       BuildLists();
                       *NamesCount = static_cast<uint32_t>(BoundNames.size());
                       *Names = BoundNames.data();
                       *FuncsCount = static_cast<uint32_t>(BoundFuncs.size()) +
                                     static_cast<uint32_t>(T.FuncsCountDelta);
                       *Funcs = BoundFuncs.data();
                   }
                   // The session-wide word is shared by every model library of the process.
                   T.SessionDataSeen = reinterpret_cast<uintptr_t>(*SessionData);
                   *SessionData = reinterpret_cast<void *>(T.SessionDataSeen + 1);
                   T.TemplateData = &Block;
                   *TemplateData = &Block;
                   return 1;
               });
}

} // namespace tvxtm

// C linkage keeps the name unmangled, so that dlsym finds it under TVXTM_CONTROL_SYMBOL.
extern "C" __attribute__((visibility("default"))) tvxtm_Control *tvxtestmodel_control(void)
{
    return &tvxtm::Ctl();
}
