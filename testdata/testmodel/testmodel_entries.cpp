// The test model's instance entries: creation, release, versions, time units,
// evaluation with its output, wake-up and window events, ports, windows, attributes,
// constraints, commands, post data, fault copies, save and restore.  The model map
// entries live in testmodel_map.cpp.  Each entry runs in the call frame of
// testmodel.cpp, so that the test's hooks and failure switches apply to all of them.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "testmodel_internal.h"

namespace tvxtm {

// Simulates a tiny circuit: an AND of two inputs, an inverter, a port that repeats its own input,
// an evaluation counter, and a register and memory reached as windows. Create, Restore and
// DivergeFault each build a Model and pass it to HandBack, which registers its event arrays and
// gives it to the live list. Setting ports or windows stores values and marks; the next evaluation
// turns them into events in the instance's arrays and returns their counts. Many answers come from
// the control block at the time of the call, so a test can change them between calls.
const std::array<const char *, kAttributeCount> kAttributeDefaults = {
    "", "TM-TYP", "typ", "NONE", ""};

namespace {

// Strength does not matter here: L and H count as 0 and 1, everything else as X.
uint32_t Level(uint32_t Value)
{
    switch (Value) {
    case TVX_LOGIC_0:
    case TVX_LOGIC_L:
        return TVX_LOGIC_0;
    case TVX_LOGIC_1:
    case TVX_LOGIC_H:
        return TVX_LOGIC_1;
    default:
        return TVX_LOGIC_X;
    }
}

// Y is A AND B and Z is NOT A, both reduced to 0, 1 or X by Level. The remaining port returns its
// input unreduced, so an H there stays H.
uint32_t Drive(const Instance &I, uint32_t Port)
{
    uint32_t A = Level(I.Inputs[kPortA]);
    uint32_t B = Level(I.Inputs[kPortB]);
    switch (Port) {
    case kPortY:
        // A 0 on one side decides the result whatever the other holds: 0 with X gives 0, but 1
        // with X gives X.
        if (A == TVX_LOGIC_0 || B == TVX_LOGIC_0)
            return TVX_LOGIC_0;
        return A == TVX_LOGIC_1 && B == TVX_LOGIC_1 ? TVX_LOGIC_1 : TVX_LOGIC_X;
    case kPortZ:
        return A == TVX_LOGIC_X ? TVX_LOGIC_X : (A == TVX_LOGIC_0 ? TVX_LOGIC_1 : TVX_LOGIC_0);
    default:
        return I.Inputs[kPortIO];
    }
}

// Shared by NewModel and tvk_Model_Initialize. Register, memory, monitor modes, time settings and
// attributes are left alone, so they survive an initialization.
void ResetEvaluation(Instance &I)
{
    std::fill(std::begin(I.Inputs), std::end(I.Inputs), TVX_LOGIC_U);
    // Drive does not yield U for Y or Z, so the first evaluation after a reset reports both as
    // changed.
    std::fill(std::begin(I.Outputs), std::end(I.Outputs), TVX_LOGIC_U);
    std::fill(std::begin(I.Count), std::end(I.Count), TVX_LOGIC_0);
    std::fill(std::begin(I.Written), std::end(I.Written), 0u);
    I.Evaluations = 0;
    I.LastTimeHigh = I.LastTimeLow = 0;
}

// Copies the control block's settings as they are now; later changes there do not reach this
// instance's own fields. The caller owns the model until HandBack adopts it.
std::unique_ptr<Model> NewModel(uint32_t Key)
{
    auto M = std::make_unique<Model>();
    Instance &I = M->Data;
    I.Key = Key;
    I.SimTimeUnit = Ctl().Model.MaxSimTimeUnit;
    I.TimeWords = Ctl().Model.TimeWords;
    I.ConstraintMode = 1;
    I.FunctionRecord = Ctl().Model.FunctionRecord;
    ResetEvaluation(I);
    std::copy(kAttributeDefaults.begin(), kAttributeDefaults.end(), M->Attributes.begin());
    return M;
}

// Registers the new instance's events and hands it back as the test chose.
uint32_t HandBack(std::unique_ptr<Model> M, void **Out)
{
    // Runs before the model joins the live list. On refusal the unique_ptr frees it, and *Out
    // keeps the null that the callers stored beforehand.
    if (!DefineEvents(M->Data))
        return 0;
    switch (Ctl().Model.ReturnedData) {
    // The model is not adopted, so it is freed on return and LiveInstances does not count it.
    case TVXTM_DATA_NULL:
        *Out = nullptr;
        return 1;
    // Model id 5 comes back as 0x105. The events were registered above under the unchanged id,
    // while later calls on this instance are logged with the changed one.
    case TVXTM_DATA_WRONG_KEY:
        // Kept alive: the session library reads the first word before it refuses it.
        M->Data.Key += 0x100;
        break;
    default:
        break;
    }
    *Out = &Adopt(std::move(M)).Data;
    return 1;
}

// Index into the monitor and write flags; -1 for no such window element.
int Element(uint32_t Window, uint32_t ArrayIndex)
{
    // COUNT is element 0, REG is 1 and MEM[i] is 2 + i, so MEM[3] is 5. EvaluateNow reverses this
    // mapping and must change with it. The array index is ignored for COUNT and REG.
    switch (Window) {
    case kWinCount:
        return 0;
    case kWinReg:
        return 1;
    case kWinMem:
        return ArrayIndex < kMemSize ? static_cast<int>(2 + ArrayIndex) : -1;
    default:
        return -1;
    }
}

// Does no range check: callers first make sure that Element accepts the pair, because an unknown
// window would be treated as memory here.
uint32_t *WindowValues(Instance &I, uint32_t Window, uint32_t ArrayIndex)
{
    switch (Window) {
    case kWinCount:
        return I.Count;
    case kWinReg:
        return I.Reg;
    default:
        return I.Mem[ArrayIndex];
    }
}

// N is both the next free slot and the count reported at the end. A full list drops the event
// without an error, so the count stays within the arrays.
void AddOutput(Instance &I, uint32_t &N, uint32_t Port, uint32_t Value, uint32_t DelayHigh,
               uint32_t DelayLow, uint32_t DelayType)
{
    if (N >= TVXTM_EVENT_SLOTS)
        return;
    I.OutPort[N] = Port;
    I.OutValue[N] = Value;
    I.OutDelayHigh[N] = DelayHigh;
    I.OutDelayLow[N] = DelayLow;
    I.OutDelayType[N] = DelayType;
    ++N;
}

void AddWakeup(Instance &I, uint32_t &N, uint32_t DelayHigh, uint32_t DelayLow)
{
    if (N >= TVXTM_EVENT_SLOTS)
        return;
    I.WakeDelayHigh[N] = DelayHigh;
    I.WakeDelayLow[N] = DelayLow;
    ++N;
}

void AddWindow(Instance &I, uint32_t &N, uint32_t Window, uint32_t ArrayIndex)
{
    // An evaluation adds at most four outputs and two wake-ups, but the window list grows with the
    // number of monitored memory elements, so this limit depends on kMemSize.
    if (N >= TVXTM_EVENT_SLOTS)
        return;
    I.WinIndex[N] = Window;
    I.WinArrayIndex[N] = ArrayIndex;
    ++N;
}

// One evaluation: outputs that changed, the wake-up the test asked for, and the
// monitored windows that changed (COUNT at every evaluation, REG and MEM when written).
uint32_t EvaluateNow(Instance &I, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                     uint32_t *WakeupCount, uint32_t *WindowCount)
{
    const tvxtm_ModelControl &C = Ctl().Model;
    uint32_t Outputs = 0, Wakeups = 0, Windows = 0;
    // Compares with the value last reported, so a port that keeps its value gives no event. After
    // a reset, A and B at 1 turn Y from U to 1 and Z from U to 0, which makes two events;
    // evaluating again with the same inputs makes none.
    for (uint32_t Port : {kPortY, kPortZ, kPortIO}) {
        uint32_t Value = Drive(I, Port);
        if (Value == I.Outputs[Port])
            continue;
        I.Outputs[Port] = Value;
        AddOutput(I, Outputs, Port, Value, 0, C.OutputDelay, 0);
    }
    // Not stored in I.Outputs, so it neither affects the change test above nor shows up in
    // tvk_Port_GetOutputValue.
    if (C.ExtraOutput.Enable)
        AddOutput(I, Outputs, C.ExtraOutput.Port, C.ExtraOutput.Value, C.ExtraOutput.DelayHigh,
                  C.ExtraOutput.DelayLow, C.ExtraOutput.DelayType);
    if (C.WakeupDelay)
        AddWakeup(I, Wakeups, 0, C.WakeupDelay);
    if (C.ExtraWakeup.Enable)
        AddWakeup(I, Wakeups, C.ExtraWakeup.DelayHigh, C.ExtraWakeup.DelayLow);

    ++I.Evaluations;
    // Lowest bit first: evaluation 6 is binary 110, so the elements begin 0, 1, 1. Bits beyond
    // kCountWidth are lost, so the counter wraps.
    for (uint32_t Bit = 0; Bit < kCountWidth; ++Bit)
        I.Count[Bit] = (I.Evaluations >> Bit) & 1u;
    if (I.Monitor[0])
        AddWindow(I, Windows, kWinCount, 0);
    // Starts at 1 because COUNT has no write flag to test and was handled above.
    for (uint32_t E = 1; E < kWindowElements; ++E) {
        // Turns the element number back into window and array index: 1 is REG with index 0, 5 is
        // MEM with index 3.
        if (I.Written[E] && I.Monitor[E])
            AddWindow(I, Windows, E == 1 ? kWinReg : kWinMem, E == 1 ? 0 : E - 2);
        // Cleared even when the element is not monitored, so a write is not reported by a later
        // evaluation once monitoring is switched on.
        I.Written[E] = 0;
    }
    if (C.ExtraWindow.Enable)
        AddWindow(I, Windows, C.ExtraWindow.Window, C.ExtraWindow.ArrayIndex);

    I.LastTimeHigh = TimeHigh;
    I.LastTimeLow = TimeLow;
    // The three counts are optional. Array entries beyond a count are left over from earlier
    // evaluations.
    if (OutputCount)
        *OutputCount = Outputs;
    if (WakeupCount)
        *WakeupCount = Wakeups;
    if (WindowCount)
        *WindowCount = Windows;
    return 1;
}

// Attribute values as a save set: each value followed by its terminator.
std::vector<unsigned char> PackAttributes(const Model &M)
{
    std::vector<unsigned char> Out;
    // The extra byte is the terminator that UnpackAttributes searches for, so an empty value still
    // takes one byte. The defaults "", "TM-TYP", "typ", "NONE" and "" pack into 1 + 7 + 4 + 5 + 1
    // = 18 bytes.
    for (const std::string &Value : M.Attributes)
        Out.insert(Out.end(), Value.c_str(), Value.c_str() + Value.size() + 1);
    return Out;
}

// Reads the values back in the order in which PackAttributes wrote them, without looking beyond
// Size bytes.
void UnpackAttributes(Model &M, const void *Set, uint32_t Size)
{
    const char *At = static_cast<const char *>(Set);
    const char *End = At + Size;
    for (std::string &Value : M.Attributes) {
        const char *Stop = std::find(At, End, '\0');
        // No terminator before the end: this attribute and those after it keep what they had. A
        // set of size 0 ends here at once.
        if (Stop == End)
            return;
        Value.assign(At, Stop);
        At = Stop + 1;
    }
}

// Key, fault fields, monitor modes and the evaluation counter are left out, so two instances can
// match after different numbers of evaluations.
bool SameCircuit(const Instance &A, const Instance &B)
{
    return std::equal(std::begin(A.Inputs), std::end(A.Inputs), std::begin(B.Inputs)) &&
           std::equal(std::begin(A.Outputs), std::end(A.Outputs), std::begin(B.Outputs)) &&
           std::memcmp(A.Reg, B.Reg, sizeof A.Reg) == 0 && std::memcmp(A.Mem, B.Mem, sizeof A.Mem) == 0;
}

// Builds the log text, which happens before the entry's own checks run, so a null array or a null
// word has to be handled here.
std::string Words(uint32_t Argc, char **Argv)
{
    if (!Argv)
        return "<NULL>";
    std::string Out;
    for (uint32_t i = 0; i < Argc; ++i) {
        if (i)
            Out += ' ';
        Out += Argv[i] ? Argv[i] : "<NULL>";
    }
    return Out;
}

} // namespace

// ---- Instances -------------------------------------------------------------------------

uint32_t tvk_Model_Create(uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, void **ModelData)
{
    // TemplateData and FirstInstance are logged but do not influence the new instance.
    return Run(TVK_ROW_tvk_Model_Create, ModelId, Args(ModelId, TemplateData, FirstInstance, ModelData), "",
               [&]() -> uint32_t {
                   if (!ModelData)
                       return 0;
                   *ModelData = nullptr;
                   return HandBack(NewModel(ModelId), ModelData);
               });
}

uint32_t tvk_Model_Release(void *ModelData, uint32_t Flag)
{
    return RunOn(TVK_ROW_tvk_Model_Release, ModelData, Args(ModelData, Flag), "", [&](Model &M) -> uint32_t {
        // M is destroyed here and must not be used afterwards. Window, attribute and save set
        // pointers obtained from this instance end with it.
        Discard(&M);
        return 1;
    });
}

uint32_t tvk_Model_Unload(uint32_t ModelId, void *TemplateData)
{
    // Succeeds without releasing anything; instances that are still live stay in the list.
    return Run(TVK_ROW_tvk_Model_Unload, ModelId, Args(ModelId, TemplateData), "", [] { return 1u; });
}

uint32_t tvk_Model_GetVersion(uint32_t ModelId, void *TemplateData, const char **ModelVersion,
                              const char **InterfaceVersion)
{
    return Run(TVK_ROW_tvk_Model_GetVersion, ModelId,
               Args(ModelId, TemplateData, ModelVersion, InterfaceVersion), "", [&]() -> uint32_t {
                   // Both outputs are optional, and they receive the control block's own pointers
                   // rather than copies of the text.
                   if (ModelVersion)
                       *ModelVersion = Ctl().Model.ModelVersion;
                   if (InterfaceVersion)
                       *InterfaceVersion = Ctl().Model.InterfaceVersion;
                   return 1;
               });
}

uint32_t tvk_Model_Initialize(void *ModelData)
{
    return RunOn(TVK_ROW_tvk_Model_Initialize, ModelData, Args(ModelData), "", [](Model &M) -> uint32_t {
        ResetEvaluation(M.Data);
        return 1;
    });
}

uint32_t tvk_Model_Command(void *ModelData, uint32_t Argc, char **Argv)
{
    // The words are logged but not interpreted. A null Argv is accepted with Argc 0 and refused
    // with a larger count.
    return RunOn(TVK_ROW_tvk_Model_Command, ModelData, Args(ModelData, Argc, Argv), Words(Argc, Argv),
                 [&](Model &) -> uint32_t { return Argc == 0 || Argv ? 1 : 0; });
}

// ---- Time --------------------------------------------------------------------------------

uint32_t tvk_Model_SetSimTimeUnit(void *ModelData, int32_t Unit)
{
    return RunOn(TVK_ROW_tvk_Model_SetSimTimeUnit, ModelData, Args(ModelData, Unit), "",
                 [&](Model &M) -> uint32_t {
                     // With the default limit of -15, units -15 to 0 pass, while -16 and 1 are
                     // refused. The limit is read at each call, so changing it also affects
                     // existing instances.
                     if (Unit < Ctl().Model.MaxSimTimeUnit || Unit > 0)
                         return 0;
                     M.Data.SimTimeUnit = Unit;
                     return 1;
                 });
}

uint32_t tvk_Model_GetSimTimeUnit(void *ModelData, int32_t *Unit)
{
    return RunOn(TVK_ROW_tvk_Model_GetSimTimeUnit, ModelData, Args(ModelData, Unit), "",
                 [&](Model &M) -> uint32_t {
                     if (!Unit)
                         return 0;
                     *Unit = M.Data.SimTimeUnit;
                     return 1;
                 });
}

uint32_t tvk_Model_GetMaxSimTimeUnit(void *ModelData, int32_t *Unit)
{
    // Answers from the control block, not from the instance, so it can differ from the unit the
    // instance uses.
    return RunOn(TVK_ROW_tvk_Model_GetMaxSimTimeUnit, ModelData, Args(ModelData, Unit), "",
                 [&](Model &) -> uint32_t {
                     if (!Unit)
                         return 0;
                     *Unit = Ctl().Model.MaxSimTimeUnit;
                     return 1;
                 });
}

uint32_t tvk_Model_GetTimeWordCount(void *ModelData, uint32_t *TimeWords)
{
    return RunOn(TVK_ROW_tvk_Model_GetTimeWordCount, ModelData, Args(ModelData, TimeWords), "",
                 [&](Model &M) -> uint32_t {
                     if (!TimeWords)
                         return 0;
                     *TimeWords = M.Data.TimeWords;
                     return 1;
                 });
}

uint32_t tvk_Model_SetTimeWordCount(void *ModelData, uint32_t TimeWords)
{
    return RunOn(TVK_ROW_tvk_Model_SetTimeWordCount, ModelData, Args(ModelData, TimeWords), "",
                 [&](Model &M) -> uint32_t {
                     // This check covers the setter alone; the count a new instance starts with
                     // comes unchecked from the control block.
                     if (TimeWords != 1 && TimeWords != 2)
                         return 0;
                     M.Data.TimeWords = TimeWords;
                     return 1;
                 });
}

// ---- Evaluation ----------------------------------------------------------------------------

uint32_t tvk_Model_GetPortCount(void *ModelData, uint32_t Kind, uint32_t *Count)
{
    return RunOn(TVK_ROW_tvk_Model_GetPortCount, ModelData, Args(ModelData, Kind, Count), "",
                 [&](Model &) -> uint32_t {
                     if (!Count)
                         return 0;
                     // Two-way ports are counted both as inputs and as outputs, so the two answers
                     // can add up to more than kPortCount. An unlisted kind gets the total number
                     // of ports.
                     switch (Kind) {
                     case TVX_DIR_INPUT:
                     case TVX_DIR_OUTPUT:
                         *Count = static_cast<uint32_t>(std::count_if(
                             std::begin(kPortDirection), std::end(kPortDirection),
                             [Kind](uint32_t D) { return D == Kind || D == TVX_DIR_INOUT; }));
                         break;
                     case TVK_PORTCOUNT_WINDOWS:
                         *Count = Ctl().Model.WindowsEnabled ? 2 : 0;
                         break;
                     default:
                         *Count = kPortCount;
                         break;
                     }
                     return 1;
                 });
}

uint32_t tvk_Model_SetPortValues(void *ModelData, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    return RunOn(TVK_ROW_tvk_Model_SetPortValues, ModelData, Args(ModelData, Count, Ports, Values), "",
                 [&](Model &M) -> uint32_t {
                     // With Count 0 both arrays may be null, and the call succeeds.
                     if (Count && (!Ports || !Values))
                         return 0;
                     bool Ok = true;
                     for (uint32_t i = 0; i < Count; ++i) {
                         uint32_t Port = Ports[i];
                         if (Port >= kPortCount || kPortDirection[Port] == TVX_DIR_OUTPUT ||
                             Values[i] >= TVX_LOGIC_COUNT) {
                             // A bad entry is skipped and the rest are still applied. If the
                             // second of three ports is output-only, the first and third values
                             // are stored and the result is 0, so a failure does not mean that
                             // nothing changed.
                             Ok = false;
                             continue;
                         }
                         // Outputs do not follow until the next evaluation.
                         M.Data.Inputs[Port] = Values[i];
                     }
                     return Ok ? 1 : 0;
                 });
}

uint32_t tvk_Model_DCEvaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                              uint32_t *WakeupCount, uint32_t *WindowCount)
{
    // Does the same work as tvk_Model_Evaluate, the evaluation counter included. The separate row
    // lets a test hook, count or fail the two on their own.
    return RunOn(TVK_ROW_tvk_Model_DCEvaluate, ModelData,
                 Args(ModelData, TimeHigh, TimeLow, OutputCount, WakeupCount, WindowCount), "",
                 [&](Model &M) { return EvaluateNow(M.Data, TimeHigh, TimeLow, OutputCount, WakeupCount, WindowCount); });
}

uint32_t tvk_Model_Evaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                            uint32_t *WakeupCount, uint32_t *WindowCount)
{
    // The time is stored in the instance but has no influence on the events.
    return RunOn(TVK_ROW_tvk_Model_Evaluate, ModelData,
                 Args(ModelData, TimeHigh, TimeLow, OutputCount, WakeupCount, WindowCount), "",
                 [&](Model &M) { return EvaluateNow(M.Data, TimeHigh, TimeLow, OutputCount, WakeupCount, WindowCount); });
}

// ---- Ports -------------------------------------------------------------------------------

uint32_t tvk_Port_GetInputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value)
{
    return RunOn(TVK_ROW_tvk_Port_GetInputValue, ModelData, Args(ModelData, PortIndex, Value), "",
                 [&](Model &M) -> uint32_t {
                     // The range test has to come before the direction lookup, which uses the
                     // index.
                     if (!Value || PortIndex >= kPortCount || kPortDirection[PortIndex] == TVX_DIR_OUTPUT)
                         return 0;
                     *Value = M.Data.Inputs[PortIndex];
                     return 1;
                 });
}

uint32_t tvk_Port_GetOutputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value)
{
    return RunOn(TVK_ROW_tvk_Port_GetOutputValue, ModelData, Args(ModelData, PortIndex, Value), "",
                 [&](Model &M) -> uint32_t {
                     // Gives the value of the last evaluation. After new inputs were set it still
                     // shows the old state, and before the first evaluation it is U.
                     if (!Value || PortIndex >= kPortCount || kPortDirection[PortIndex] == TVX_DIR_INPUT)
                         return 0;
                     *Value = M.Data.Outputs[PortIndex];
                     return 1;
                 });
}

// ---- Windows -----------------------------------------------------------------------------

uint32_t tvk_Window_GetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)
{
    return RunOn(TVK_ROW_tvk_Window_GetMonitorMode, ModelData, Args(ModelData, Window, ArrayIndex, Mode), "",
                 [&](Model &M) -> uint32_t {
                     int E = Element(Window, ArrayIndex);
                     // Element returns -1 for an unknown window or a memory index out of range, so
                     // this test must precede the use of E as an index.
                     if (E < 0 || !Mode)
                         return 0;
                     *Mode = M.Data.Monitor[E];
                     return 1;
                 });
}

uint32_t tvk_Window_SetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)
{
    return RunOn(TVK_ROW_tvk_Window_SetMonitorMode, ModelData, Args(ModelData, Window, ArrayIndex, Mode), "",
                 [&](Model &M) -> uint32_t {
                     int E = Element(Window, ArrayIndex);
                     if (E < 0 || Mode > 1)
                         return 0;
                     // Takes effect at the next evaluation. A write made before monitoring was
                     // switched on is still reported if no evaluation came in between, because the
                     // write flag is kept separately.
                     M.Data.Monitor[E] = Mode;
                     return 1;
                 });
}

uint32_t tvk_Window_GetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)
{
    return RunOn(TVK_ROW_tvk_Window_GetValue, ModelData, Args(ModelData, Window, ArrayIndex, Values), "",
                 [&](Model &M) -> uint32_t {
                     // The caller receives a pointer into the instance, not a copy, so later
                     // evaluations and writes show through it.
                     if (Element(Window, ArrayIndex) < 0 || !Values)
                         return 0;
                     *Values = WindowValues(M.Data, Window, ArrayIndex);
                     return 1;
                 });
}

uint32_t tvk_Window_Release(void *ModelData, uint32_t Window, uint32_t ArrayIndex)
{
    // There is nothing to free, since tvk_Window_GetValue hands out the instance's own storage.
    // The call checks that the window element exists.
    return RunOn(TVK_ROW_tvk_Window_Release, ModelData, Args(ModelData, Window, ArrayIndex), "",
                 [&](Model &) -> uint32_t { return Element(Window, ArrayIndex) < 0 ? 0 : 1; });
}

uint32_t tvk_Window_SetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)
{
    return RunOn(TVK_ROW_tvk_Window_SetValue, ModelData, Args(ModelData, Window, ArrayIndex, Values), "",
                 [&](Model &M) -> uint32_t {
                     int E = Element(Window, ArrayIndex);
                     // COUNT is read-only.
                     if (E <= 0 || !Values)
                         return 0;
                     // Reads kRegWidth words for REG and MEM alike, so the caller's array must
                     // hold that many.
                     std::copy(Values, Values + kRegWidth, WindowValues(M.Data, Window, ArrayIndex));
                     // Set without comparing old and new values, so writing the same value again
                     // also causes an event if the element is monitored.
                     M.Data.Written[E] = 1;
                     return 1;
                 });
}

// ---- Attributes and constraints ------------------------------------------------------------

uint32_t tvk_Attribute_GetValue(void *ModelData, uint32_t AttributeIndex, const char **Value)
{
    return RunOn(TVK_ROW_tvk_Attribute_GetValue, ModelData, Args(ModelData, AttributeIndex, Value), "",
                 [&](Model &M) -> uint32_t {
                     // The pointer handed out below belongs to the instance's string; it stays
                     // valid until this attribute is set again or the instance is released.
                     if (AttributeIndex >= kAttributeCount || !Value)
                         return 0;
                     *Value = M.Attributes[AttributeIndex].c_str();
                     return 1;
                 });
}

uint32_t tvk_Attribute_SetValue(void *ModelData, uint32_t AttributeIndex, const char *Value)
{
    // The log text is built before the null check, so a refused null value still appears in the
    // log as "<NULL>".
    return RunOn(TVK_ROW_tvk_Attribute_SetValue, ModelData, Args(ModelData, AttributeIndex, Value), Texts({Value}),
                 [&](Model &M) -> uint32_t {
                     if (AttributeIndex >= kAttributeCount || !Value)
                         return 0;
                     M.Attributes[AttributeIndex] = Value;
                     return 1;
                 });
}

uint32_t tvk_Constraint_GetMode(void *ModelData, uint32_t ConstraintIndex, uint32_t *Mode)
{
    // An instance has a single mode for all constraints. The index is logged but not checked, so a
    // mode set through one index is read back through another.
    return RunOn(TVK_ROW_tvk_Constraint_GetMode, ModelData, Args(ModelData, ConstraintIndex, Mode), "",
                 [&](Model &M) -> uint32_t {
                     if (!Mode)
                         return 0;
                     *Mode = M.Data.ConstraintMode;
                     return 1;
                 });
}

uint32_t tvk_Constraint_SetMode(void *ModelData, uint32_t ConstraintIndex, uint32_t Mode)
{
    return RunOn(TVK_ROW_tvk_Constraint_SetMode, ModelData, Args(ModelData, ConstraintIndex, Mode), "",
                 [&](Model &M) -> uint32_t {
                     if (Mode > 1)
                         return 0;
                     M.Data.ConstraintMode = Mode;
                     return 1;
                 });
}

// ---- Post data ---------------------------------------------------------------------------

// Answers a post with the control words as given, every integer plus one, the logic
// values as given and the text as given (cut to TVXTM_POST_TEXT_SIZE).
uint32_t tvk_Model_PostData(void *ModelData, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic,
                            const char *InString, uint32_t *OutControl, uint32_t *OutIntegers,
                            uint32_t *OutStdLogic, char *OutString)
{
    return RunOn(TVK_ROW_tvk_Model_PostData, ModelData,
                 Args(ModelData, InControl, InIntegers, InStdLogic, InString, OutControl, OutIntegers,
                      OutStdLogic, OutString),
                 Texts({InString}), [&](Model &) -> uint32_t {
                     if (!InControl || !OutControl)
                         return 0;
                     // The control words carry the array lengths: word 2 for the integers, word 4
                     // for the logic values. That is why InControl is checked first.
                     uint32_t Integers = InControl[2], Logic = InControl[4];
                     // An array may be null as long as its length is 0.
                     if ((Integers && (!InIntegers || !OutIntegers)) || (Logic && (!InStdLogic || !OutStdLogic)))
                         return 0;
                     // Copied whole, so the answer announces the same array lengths as the post.
                     std::copy(InControl, InControl + TVX_POST_CONTROL_WORDS, OutControl);
                     // The addition is unsigned, so 0xFFFFFFFF comes back as 0.
                     for (uint32_t i = 0; i < Integers; ++i)
                         OutIntegers[i] = InIntegers[i] + 1;
                     std::copy(InStdLogic, InStdLogic + Logic, OutStdLogic);
                     // The output text is optional. At most 255 characters and the terminator are
                     // written, and a null input text is answered with an empty one.
                     if (OutString)
                         std::snprintf(OutString, TVXTM_POST_TEXT_SIZE, "%s", InString ? InString : "");
                     return 1;
                 });
}

// ---- Fault copies --------------------------------------------------------------------------

uint32_t tvk_Model_DivergeFault(void *GoodModelData, uint32_t NewModelId, uint32_t FaultId, void **FaultModelData)
{
    return RunOn(TVK_ROW_tvk_Model_DivergeFault, GoodModelData,
                 Args(GoodModelData, NewModelId, FaultId, FaultModelData), "", [&](Model &Good) -> uint32_t {
                     if (!FaultModelData)
                         return 0;
                     *FaultModelData = nullptr;
                     auto Copy = std::make_unique<Model>();
                     // Just the record and the attributes are copied. The save set fields stay
                     // empty because in the good model they point into that model's own storage.
                     Copy->Data = Good.Data;
                     Copy->Attributes = Good.Attributes;
                     // The new id must be in place before HandBack, which registers the events
                     // under it. Inputs, outputs, monitor modes and the evaluation count carry
                     // over, so the copy's next evaluation reports changes relative to the good
                     // model's state.
                     Copy->Data.Key = NewModelId;
                     Copy->Data.FaultId = FaultId;
                     Copy->Data.IsFaultyCopy = 1;
                     return HandBack(std::move(Copy), FaultModelData);
                 });
}

// Result 1 when the faulty copy's ports and registers equal the good model's again.
uint32_t tvk_Model_ConvergeFault(void *GoodModelData, void *FaultyModelData, uint32_t *Result)
{
    // Logged under the faulty copy's id. Two instances have to be looked up, so this entry uses
    // Run and does its own lookup.
    return Run(TVK_ROW_tvk_Model_ConvergeFault, KeyOf(FaultyModelData),
               Args(GoodModelData, FaultyModelData, Result), "", [&]() -> uint32_t {
                   Model *Good = Find(GoodModelData);
                   Model *Faulty = Find(FaultyModelData);
                   if (!Good || !Faulty) {
                       // Counted once per call, even when neither pointer names a live instance.
                       ++Ctl().Model.BadModelData;
                       return 0;
                   }
                   if (!Result)
                       return 0;
                   *Result = SameCircuit(Good->Data, Faulty->Data) ? 1 : 0;
                   // The faulty copy stays live whatever the comparison says; tvk_Model_Release is
                   // what ends it.
                   return 1;
               });
}

// ---- Save and restore ------------------------------------------------------------------------

// Two save sets: the instance record, and the attribute values.  They stay valid until
// the instance's next save or its release.
uint32_t tvk_Model_Save(void *ModelData, uint32_t *SaveSetCount, const void *const **SaveSets,
                        const uint32_t **SaveSetSizes)
{
    return RunOn(TVK_ROW_tvk_Model_Save, ModelData, Args(ModelData, SaveSetCount, SaveSets, SaveSetSizes), "",
                 [&](Model &M) -> uint32_t {
                     if (!SaveSetCount || !SaveSets || !SaveSetSizes)
                         return 0;
                     // Packing comes first, because the pointer and size taken below must describe
                     // the new buffer.
                     M.SavedAttributes = PackAttributes(M);
                     // The first set is the live record itself, so changes made before the caller
                     // copies it are part of what is saved.
                     M.SaveSets = {&M.Data, M.SavedAttributes.data()};
                     M.SaveSizes = {static_cast<uint32_t>(sizeof(Instance)),
                                    static_cast<uint32_t>(M.SavedAttributes.size())};
                     *SaveSetCount = 2;
                     *SaveSets = M.SaveSets.data();
                     *SaveSetSizes = M.SaveSizes.data();
                     return 1;
                 });
}

// Refuses sets it did not write: the first must have the size of an instance record.
uint32_t tvk_Model_Restore(uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, uint32_t SaveSetCount,
                           const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData)
{
    return Run(TVK_ROW_tvk_Model_Restore, ModelId,
               Args(ModelId, TemplateData, FirstInstance, SaveSetCount, SaveSets, SaveSetSizes, ModelData), "",
               [&]() -> uint32_t {
                   if (!ModelData)
                       return 0;
                   *ModelData = nullptr;
                   // The exact size is required because the copy below reads that many bytes from
                   // the first set.
                   if (SaveSetCount < 1 || !SaveSets || !SaveSetSizes || !SaveSets[0] ||
                       SaveSetSizes[0] != sizeof(Instance))
                       return 0;
                   // Supplies the default attributes, which remain when the second set is missing
                   // or ends early.
                   auto M = NewModel(ModelId);
                   // Replaces the whole record, so time settings and the function record come from
                   // the save, not from the control block.
                   std::memcpy(&M->Data, SaveSets[0], sizeof(Instance));
                   // The saved key is that of the instance that was saved. It has to be replaced
                   // before HandBack registers the events.
                   M->Data.Key = ModelId;
                   if (SaveSetCount >= 2 && SaveSets[1])
                       UnpackAttributes(*M, SaveSets[1], SaveSetSizes[1]);
                   return HandBack(std::move(M), ModelData);
               });
}

} // namespace tvxtm
