// The fake model library of the evaluation, model map and post-data tests.

#include "eval_fixture.h"

#include <strings.h>

#include <cstdio>

#include "ModelIntf.h"

namespace eval_test {

// Imitates a model library in memory so that tests can drive the real session code against it.
// FakeLibrary puts the fake entries into a call vector and points the global model table at its
// own records, each of which carries a FakeInstance as its ModelData. An entry recovers that
// instance, may log the call, and then fails or answers from the instance's fields, which is how a
// test steers it. Entries reach the log through Current_, so one library may exist at a time: a
// second would take over the pointer, and either destructor would clear it.
FakeLibrary *FakeLibrary::Current_ = nullptr;

namespace {

// The cast holds because Fill stores a FakeInstance address in ModelData.
FakeInstance &Of(void *ModelData) { return *static_cast<FakeInstance *>(ModelData); }

// Compares without regard to case. A null matches nothing, not even another null.
bool Same(const char *A, const char *B) { return A && B && strcasecmp(A, B) == 0; }

// Joins entry, instance id and arguments with spaces, as in "Evaluate 0 5". Without arguments
// there is no trailing space.
void Log(const FakeInstance &I, const std::string &Entry, const std::string &Arguments = "")
{
    FakeLibrary::Current().Log.push_back(Entry + " " + std::to_string(I.Id) +
                                         (Arguments.empty() ? "" : " " + Arguments));
}

// A failing entry spoils its results first, so that a test sees whether the library
// hands them on.
void Spoil(uint32_t *Out) { *Out = 0xBAD; }
void Spoil(int32_t *Out) { *Out = 0xBAD; }
void Spoil(const char ***Out)
{
    // Static, because the caller still holds the pointer after the entry has returned.
    static const char *spoilt[] = {"spoilt"};
    *Out = spoilt;
}

// Returns true when the test has listed this row as failing, after spoiling each result passed in.
// Entries turn that into their own 0. With no results given, nothing is spoiled.
template <typename... T>
bool Fails(const FakeInstance &I, uint32_t Row, T *...Results)
{
    if (!I.Failing.count(Row))
        return false;
    (Spoil(Results), ...);
    return true;
}

// Turns an empty vector into a definite null, since data() of an empty vector may or may not be
// null.
const uint32_t *Data(const std::vector<uint32_t> &V) { return V.empty() ? nullptr : V.data(); }

uint32_t Counted(int Count, const std::vector<uint32_t> &V)
{
    // A count of zero or more overrides the size, so a test can report a number that disagrees
    // with the arrays: 5 with two elements reports 5, while -1 reports 2.
    return Count >= 0 ? static_cast<uint32_t>(Count) : static_cast<uint32_t>(V.size());
}

// Registers the instance's arrays as the event services would, and reports the counts.
uint32_t Define(FakeInstance &I, uint32_t *Outputs, uint32_t *Wakeups, uint32_t *Windows)
{
    ModelRecord &r = tvxi_Models.Records[I.Id];
    // The record's fields take mutable pointers, hence the const_cast. The arrays stay owned by
    // the instance, so resizing a vector after an evaluation can leave the record with a dangling
    // pointer.
    auto at = [](const std::vector<uint32_t> &V) { return const_cast<uint32_t *>(Data(V)); };
    r.Loop->Outputs.Port = at(I.OutPort);
    r.Loop->Outputs.Value = at(I.OutValue);
    r.Loop->Outputs.DelayHigh = at(I.OutHigh);
    r.Loop->Outputs.DelayLow = at(I.OutLow);
    r.Loop->Outputs.DelayType = at(I.OutType);
    r.Loop->Wakeups.DelayHigh = at(I.WakeHigh);
    r.Loop->Wakeups.DelayLow = at(I.WakeLow);
    r.Loop->Windows.Window = at(I.WinIndex);
    r.Loop->Windows.ArrayIndex = at(I.WinArray);
    *Outputs = Counted(I.OutputCount, I.OutPort);
    *Wakeups = Counted(I.WakeupCount, I.WakeLow);
    *Windows = Counted(I.WindowCount, I.WinIndex);
    return 1;
}

uint32_t Initialize(void *D)
{
    FakeInstance &I = Of(D);
    Log(I, "Initialize");
    // The call is logged before this check, so failed attempts appear in the log too.
    return Fails(I, TVK_ROW_tvk_Model_Initialize) ? 0 : 1;
}

uint32_t Command(void *D, uint32_t Argc, char **Argv)
{
    FakeInstance &I = Of(D);
    std::string words;
    for (uint32_t i = 0; i < Argc; ++i)
        words += (i ? " " : "") + std::string(Argv[i]);
    Log(I, "Command", words);
    return 1;
}

uint32_t SetSimTimeUnit(void *D, int32_t Unit)
{
    FakeInstance &I = Of(D);
    Log(I, "SetSimTimeUnit", std::to_string(Unit));
    return Fails(I, TVK_ROW_tvk_Model_SetSimTimeUnit) ? 0 : 1;
}

uint32_t GetMaxSimTimeUnit(void *D, int32_t *Unit)
{
    FakeInstance &I = Of(D);
    if (Fails(I, TVK_ROW_tvk_Model_GetMaxSimTimeUnit, Unit))
        return 0;
    *Unit = I.MaxSimTimeUnit;
    return 1;
}

uint32_t GetTimeWordCount(void *D, uint32_t *Words)
{
    FakeInstance &I = Of(D);
    if (Fails(I, TVK_ROW_tvk_Model_GetTimeWordCount, Words))
        return 0;
    *Words = I.TimeWords;
    return 1;
}

uint32_t SetPortValues(void *D, uint32_t Count, const uint32_t *, const uint32_t *)
{
    FakeInstance &I = Of(D);
    Log(I, "SetPortValues", std::to_string(Count));
    return 1;
}

// Both evaluations: the call is logged with its time, then the events are defined.
template <uint32_t Row>
uint32_t Evaluation(void *D, uint32_t High, uint32_t Low, uint32_t *Outputs, uint32_t *Wakeups, uint32_t *Windows)
{
    FakeInstance &I = Of(D);
    // The two time words are logged as one number: High 1 and Low 5 give 4294967301.
    Log(I, Row == TVK_ROW_tvk_Model_DCEvaluate ? "DCEvaluate" : "Evaluate",
        std::to_string((uint64_t{High} << 32) | Low));
    // No results are passed, so a failed evaluation leaves the three counts and the record's
    // arrays as they were.
    if (Fails(I, Row))
        return 0;
    return Define(I, Outputs, Wakeups, Windows);
}

uint32_t GetRowCount(void *D, const char *Table, uint32_t *Count)
{
    FakeInstance &I = Of(D);
    Log(I, "GetRowCount", Table ? Table : "<NULL>");
    if (Fails(I, TVK_ROW_tvk_ModelMap_GetRowCount, Count))
        return 0;
    *Count = Same(Table, "Port") ? I.PortCount : Same(Table, "Window") ? static_cast<uint32_t>(I.WindowRank.size()) : 0;
    return 1;
}

uint32_t GetFieldCount(void *D, const char *Table, uint32_t *Count)
{
    FakeInstance &I = Of(D);
    if (Fails(I, TVK_ROW_tvk_ModelMap_GetFieldCount, Count))
        return 0;
    *Count = Same(Table, "Port") ? 2 : 0;
    return 1;
}

uint32_t GetFieldInfo(void *D, const char *, uint32_t, const char **Name, const char **Type, const char **Description)
{
    FakeInstance &I = Of(D);
    // Written out by hand because Spoil has no overload for a plain string result.
    if (I.Failing.count(TVK_ROW_tvk_ModelMap_GetFieldInfo)) {
        *Name = *Type = *Description = "spoilt";
        return 0;
    }
    *Name = "Name";
    *Type = "TVX_String";
    *Description = "Port Name";
    return 1;
}

uint32_t GetUnsignedValue(void *D, const char *Table, const char *Field, uint32_t Row, uint32_t *Value)
{
    FakeInstance &I = Of(D);
    Log(I, "GetUnsignedValue", std::string(Table) + " " + Field + " " + std::to_string(Row));
    if (Fails(I, TVK_ROW_tvk_ModelMap_GetUnsignedValue, Value))
        return 0;
    *Value = TVX_ROW_NONE;
    // The row is checked against WindowRank alone, so a test must make WindowSize at least as
    // long. Rows out of range and unknown fields keep the TVX_ROW_NONE set above.
    if (Same(Table, "Window") && Row < I.WindowRank.size())
        *Value = Same(Field, "Rank") ? I.WindowRank[Row] : Same(Field, "ArraySize") ? I.WindowSize[Row] : TVX_ROW_NONE;
    else if (Same(Table, "Model") && Same(Field, "ModelType") && Row == 0)
        *Value = I.ModelType;
    return 1;
}

// Row 3 is an arbitrary position shared with GetStringValue, which returns the instance id for
// that row alone. Change both together.
uint32_t NameGetRow(void *D, const char *Table, const char *Name, uint32_t *Row)
{
    FakeInstance &I = Of(D);
    Log(I, "NameGetRow", std::string(Table) + " " + Name);
    if (Fails(I, TVK_ROW_tvk_ModelMap_NameGetRow, Row))
        return 0;
    *Row = I.HasInstanceId && Same(Table, "Attribute") && Same(Name, "vxmInstanceId") ? 3 : TVX_ROW_NONE;
    return 1;
}

uint32_t GetStringValue(void *D, const char *Table, const char *Field, uint32_t Row, const char **Value)
{
    FakeInstance &I = Of(D);
    if (I.Failing.count(TVK_ROW_tvk_ModelMap_GetStringValue)) {
        *Value = "spoilt";
        return 0;
    }
    *Value = Same(Table, "Attribute") && Same(Field, "Value") && Row == 3 ? I.InstanceId : nullptr;
    return 1;
}

uint32_t GetTableNames(void *D, uint32_t *Count, const char ***Names)
{
    static const char *names[] = {"Port", "Window"};
    FakeInstance &I = Of(D);
    if (Fails(I, TVK_ROW_tvk_ModelMap_GetTableNames, Count, Names))
        return 0;
    *Count = 2;
    *Names = names;
    return 1;
}

uint32_t CheckSchema(void *D, uint32_t Count, const char *const *, const char *const *, const char *const *,
                     uint32_t *Results)
{
    // The results are set to 1 even when the entry is about to fail, so the return value is the
    // sole sign of failure.
    FakeInstance &I = Of(D);
    for (uint32_t i = 0; i < Count; ++i)
        Results[i] = 1;
    return Fails(I, TVK_ROW_tvk_ModelMap_CheckSchema) ? 0 : 1;
}

uint32_t PostData(void *D, uint32_t *InControl, uint32_t *InIntegers, uint32_t *, const char *InString,
                  uint32_t *OutControl, uint32_t *OutIntegers, uint32_t *, char *OutString)
{
    FakeInstance &I = Of(D);
    // Logs the session that is current while the entry runs, which a test could not see after the
    // call has returned.
    Log(I, "PostData", "session " + std::to_string(tvxi_Session.CurrentSessionId));
    // The hook runs before the failure check, so a test can combine it with a failing row.
    if (I.DuringPost)
        I.DuringPost(I);
    if (Fails(I, TVK_ROW_tvk_Model_PostData))
        return 0;
    for (uint32_t i = 0; i < TVX_POST_CONTROL_WORDS; ++i)
        OutControl[i] = InControl[i];
    // The third control word is the number of integers. Multiplying by 10 makes output
    // distinguishable from input: 3 comes back as 30.
    for (uint32_t i = 0; i < InControl[2]; ++i)
        OutIntegers[i] = InIntegers[i] * 10;
    // The caller's buffer must hold 64 bytes, and longer text is cut. "abc" becomes "abc back",
    // and a null input gives " back".
    if (OutString)
        std::snprintf(OutString, 64, "%s back", InString ? InString : "");
    return 1;
}

// Erases the signature so that differing entries fit one vector. A caller must cast back to the
// entry's exact type before calling.
template <typename Fn>
tvx_Function Slot(Fn *Function)
{
    return reinterpret_cast<tvx_Function>(Function);
}

} // namespace

FakeLibrary::FakeLibrary(uint32_t Count, uint32_t State, uint32_t Type) : Records_(Count), Events_(Count)
{
    Current_ = this;
    Vector_.Slot[TVK_ROW_tvk_Model_Initialize] = Slot(&Initialize);
    Vector_.Slot[TVK_ROW_tvk_Model_Command] = Slot(&Command);
    Vector_.Slot[TVK_ROW_tvk_Model_SetSimTimeUnit] = Slot(&SetSimTimeUnit);
    Vector_.Slot[TVK_ROW_tvk_Model_GetMaxSimTimeUnit] = Slot(&GetMaxSimTimeUnit);
    Vector_.Slot[TVK_ROW_tvk_Model_GetTimeWordCount] = Slot(&GetTimeWordCount);
    Vector_.Slot[TVK_ROW_tvk_Model_SetPortValues] = Slot(&SetPortValues);
    Vector_.Slot[TVK_ROW_tvk_Model_DCEvaluate] = Slot(&Evaluation<TVK_ROW_tvk_Model_DCEvaluate>);
    Vector_.Slot[TVK_ROW_tvk_Model_Evaluate] = Slot(&Evaluation<TVK_ROW_tvk_Model_Evaluate>);
    Vector_.Slot[TVK_ROW_tvk_Model_PostData] = Slot(&PostData);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_CheckSchema] = Slot(&CheckSchema);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_GetFieldCount] = Slot(&GetFieldCount);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_GetFieldInfo] = Slot(&GetFieldInfo);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_GetRowCount] = Slot(&GetRowCount);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_GetStringValue] = Slot(&GetStringValue);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_GetTableNames] = Slot(&GetTableNames);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_GetUnsignedValue] = Slot(&GetUnsignedValue);
    Vector_.Slot[TVK_ROW_tvk_ModelMap_NameGetRow] = Slot(&NameGetRow);
    tvxi_ModelIntf_FillStubs(&Vector_);
    for (uint32_t id = 0; id < Count; ++id) {
        // Instances are allocated one by one, so their addresses survive growth of the vector.
        // Fill stores such an address in the record.
        Instances_.push_back(std::make_unique<FakeInstance>());
        Fill(id, State);
    }
    // The global table borrows this object's storage, which is why the destructor has to reset it.
    tvxi_Models.Capacity = Count;
    tvxi_Models.Records = Records_.data();
    tvxi_Model_RenewLoops();
    tvxi_Session.State = kSessionInitialized;
    tvxi_Session.ApplicationType = Type;
    tvxi_Session.BeginCount = 1;
}

FakeLibrary::~FakeLibrary()
{
    // Detaches the table while the records still exist, since the members are destroyed after this
    // body.
    tvxi_Models = ModelTable{};
    tvxi_Model_RenewLoops();
    Current_ = nullptr;
}

void FakeLibrary::Fill(uint32_t Id, uint32_t State)
{
    Instances_[Id]->Id = Id;
    ModelRecord &r = Records_[Id];
    r = ModelRecord{};
    // Clearing the record also dropped its Loop pointer, so it is attached again before the loop
    // itself is reset.
    r.Loop = &Events_[Id];
    *r.Loop = ModelLoop{};
    r.Id = Id;
    r.LogicalName = "fake";
    r.ModelData = Instances_[Id].get();
    r.Parent = r.FirstChild = TVX_MODEL_NONE;
    r.ProtocolState = State;
    // Created models still owe the time unit and the first DC evaluation.
    r.Preconditions = State == kModelEvaluated ? 0 : 3;
    r.TimeWords = 1;
    // Both pointers share the one vector, so a call takes the same fake whichever of them it goes
    // through.
    r.CallVector = r.RawEntries = &Vector_;
}

// Marks the record free through its id alone. The instance and the other fields stay until Reuse
// fills the record again.
void FakeLibrary::Release(uint32_t Id) { Records_[Id].Id = TVX_MODEL_NONE; }

// Resets the instance in place, so references to it stay valid but settings made earlier are lost.
// Fill restores the id, and the model starts out as evaluated whatever its state was before.
FakeInstance &FakeLibrary::Reuse(uint32_t Id)
{
    *Instances_[Id] = FakeInstance{};
    Fill(Id, kModelEvaluated);
    return *Instances_[Id];
}

} // namespace eval_test
