// The test model library on its own: its template entry is called directly with a fake
// service getter, and its entries are called through the functions it hands back.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testmodel.h"

namespace tavre_test {
namespace {

// Drives the test model the way a session library would, but with fake services, and checks
// results both from the returned values and from the model's control block. Bind calls the
// template entry, which asks FakeGetService for its services; creating an instance then makes the
// model register its event arrays with the FakeDefine functions. Evaluate returns how many leading
// elements of those arrays hold events, and the tests read them through Registered. The fakes are
// plain C callbacks without a context argument, so what they record and the result they give live
// in globals. Bind comes before Create, which passes on the template data.
const char *const kServiceNames[TXVR_SERVICE_COUNT] = {
#define NAME_(index, name, params) #name,
    TXVR_SERVICE_LIST(NAME_)
#undef NAME_
};

// ---- A fake session library: the getter and the three event services ---------------------

struct EventArrays {
    // Parallel arrays: element i of each describes output event i. The fake keeps only the
    // addresses, while the model writes the contents during an evaluation, so elements past the
    // returned count mean nothing.
    uint32_t *Port = nullptr, *Value = nullptr, *DelayHigh = nullptr, *DelayLow = nullptr, *DelayType = nullptr;
    uint32_t *WakeHigh = nullptr, *WakeLow = nullptr;
    uint32_t *Window = nullptr, *ArrayIndex = nullptr;
};

// One request to the getter. The texts are copied into strings, so a test can read them after the
// model's own lists have changed.
struct GetterCall {
    uint32_t Key;
    std::string Version;
    std::vector<std::string> Names;
    uint32_t FuncsCount;
};

// Keyed by instance id. A std::map keeps references to its elements valid while others are
// inserted, so a test may hold on to one entry as more instances are created.
std::map<uint32_t, EventArrays> Registered;
std::vector<GetterCall> GetterCalls;
int GetterResult = 1;

int FakeDefineOutput(uint32_t Key, uint32_t *Port, uint32_t *Value, uint32_t *High, uint32_t *Low, uint32_t *Type)
{
    // The subscript creates the entry on first use, so the three registrations of an instance can
    // arrive in whichever order and still end up in one record.
    EventArrays &E = Registered[Key];
    E.Port = Port, E.Value = Value, E.DelayHigh = High, E.DelayLow = Low, E.DelayType = Type;
    return 1;
}

int FakeDefineWakeup(uint32_t Key, uint32_t *High, uint32_t *Low)
{
    Registered[Key].WakeHigh = High, Registered[Key].WakeLow = Low;
    return 1;
}

int FakeDefineWindow(uint32_t Key, uint32_t *Window, uint32_t *ArrayIndex)
{
    Registered[Key].Window = Window, Registered[Key].ArrayIndex = ArrayIndex;
    return 1;
}

// Gives the remaining services a non-null pointer, so a request for the full list can be met. It
// takes no arguments and reports success.
int FakeOtherService() { return 1; }

// Answers a request in three steps: record it, refuse it if the lists are missing or the counts
// disagree, otherwise fill each slot by name and give GetterResult.
int FakeGetService(uint32_t Key, const char *Version, uint32_t Count, const char *const *Names,
                   uint32_t FuncsCount, void *const *Funcs)
{
    // A null version is recorded as a visible text, because a std::string cannot be built from a
    // null pointer and an empty string would look like a real argument.
    GetterCall Call{Key, Version ? Version : "<NULL>", {}, FuncsCount};
    for (uint32_t i = 0; Names && i < Count; ++i)
        Call.Names.push_back(Names[i] ? Names[i] : "<NULL>");
    // Recorded ahead of the checks, so that refused requests can be examined too.
    GetterCalls.push_back(Call);
    // Returning here leaves the slots untouched; with a count delta of -1, for instance, the loop
    // below would otherwise write one slot more than the caller announced.
    if (!Names || !Funcs || Count != FuncsCount)
        return 0;
    // Each Funcs[i] is the address of a function pointer variable, not a function, so the result
    // is stored through it. Matching by name rather than position lets a test ask for a subset in
    // another order.
    for (uint32_t i = 0; i < Count; ++i) {
        tvx_Function F = reinterpret_cast<tvx_Function>(&FakeOtherService);
        if (std::strcmp(Names[i], "txvr_Event_DefineOutput") == 0)
            F = reinterpret_cast<tvx_Function>(&FakeDefineOutput);
        else if (std::strcmp(Names[i], "txvr_Event_DefineWakeup") == 0)
            F = reinterpret_cast<tvx_Function>(&FakeDefineWakeup);
        else if (std::strcmp(Names[i], "txvr_Event_DefineWindow") == 0)
            F = reinterpret_cast<tvx_Function>(&FakeDefineWindow);
        *static_cast<tvx_Function *>(Funcs[i]) = F;
    }
    // The slots are already filled at this point, so a GetterResult of 0 means a refusal that
    // still delivered the pointers. The test that ignores the getter's result depends on the two
    // being independent.
    return GetterResult;
}

// ---- The fixture ----------------------------------------------------------------------------

struct Bound {
    // What one call of the template entry handed back. The lists are borrowed pointers, valid only
    // as long as the model keeps them.
    uint32_t Result = 0;
    uint32_t NamesCount = 0, FuncsCount = 0;
    const char *const *Names = nullptr;
    const tvx_Function *Funcs = nullptr;
    void *TemplateData = nullptr;
};

// Holds one opened model library and the outcome of the latest binding. The helpers wrap single
// entries and check that each call reports success, so tests call an entry directly when they
// expect a refusal.
class TestModelTest : public ::testing::Test {
protected:
    TestModel Model{TestModelBuildPath()};
    // Kept outside Bound because it has to survive from one Bind to the next: the second binding
    // must be given the word the first one stored.
    void *SessionData = nullptr;
    Bound B;

    uint32_t Bind(uint32_t ModelId = 1, uint32_t Type = TVX_APP_LOGIC)
    {
        // Cleared first, so a refused binding cannot show counts or lists left from an earlier
        // one.
        B = Bound{};
        B.Result = Model.TemplateEntry()(ModelId, Type, &FakeGetService, &B.NamesCount, &B.Names, &B.FuncsCount,
                                         &B.Funcs, &SessionData, &B.TemplateData);
        return B.Result;
    }

    // Copies the names out by the announced count and marks null ones, so whole lists can be
    // compared as vectors.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> Out;
        for (uint32_t i = 0; i < B.NamesCount; ++i)
            Out.push_back(B.Names[i] ? B.Names[i] : "<NULL>");
        return Out;
    }

    // The bound function of an entry, by the entry's row.
    template <typename Fn>
    Fn Entry(uint32_t Row) const
    {
        // The control block's table is indexed by row and so keeps its positions, while those in
        // B.Funcs shift when an entry is omitted or added. Nothing checks that Fn fits Row; the
        // caller must name the matching type.
        return reinterpret_cast<Fn>(Model->Template.DefaultFuncs[Row]);
    }

    void *Create(uint32_t Id, uint32_t FirstInstance = 1)
    {
        void *Data = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void. After a failure the caller still gets whatever Data holds, null if the
        // entry left it alone.
        EXPECT_EQ(Entry<tvk_Model_Create_fn>(TVK_ROW_tvk_Model_Create)(Id, B.TemplateData, FirstInstance, &Data), 1u);
        return Data;
    }

    // The count is taken from Ports alone, so Values must have at least as many elements;
    // Values[i] is driven on Ports[i].
    void SetInputs(void *Data, std::vector<uint32_t> Ports, std::vector<uint32_t> Values)
    {
        EXPECT_EQ(Entry<tvk_Model_SetPortValues_fn>(TVK_ROW_tvk_Model_SetPortValues)(
                      Data, static_cast<uint32_t>(Ports.size()), Ports.data(), Values.data()),
                  1u);
    }

    struct Counts {
        uint32_t Outputs = 0, Wakeups = 0, Windows = 0;
    };
    // The counts start at zero and tell how many elements to read from the arrays in Registered.
    // The events stay there until a later evaluation overwrites them, so tests check them before
    // evaluating again.
    Counts Evaluate(void *Data, uint32_t Time)
    {
        Counts C;
        EXPECT_EQ(Entry<tvk_Model_Evaluate_fn>(TVK_ROW_tvk_Model_Evaluate)(Data, 0, Time, &C.Outputs, &C.Wakeups,
                                                                           &C.Windows),
                  1u);
        return C;
    }

    // The call is expected to succeed even for a cell without a number; the answer is then
    // TVX_ROW_NONE, as for the Name field of Port.
    uint32_t Unsigned(void *Data, const char *Table, const char *Field, uint32_t Row)
    {
        uint32_t Value = 0;
        EXPECT_EQ(Entry<tvk_ModelMap_GetUnsignedValue_fn>(TVK_ROW_tvk_ModelMap_GetUnsignedValue)(Data, Table, Field,
                                                                                                 Row, &Value),
                  1u);
        return Value;
    }

    std::string String(void *Data, const char *Table, const char *Field, uint32_t Row)
    {
        const char *Value = nullptr;
        EXPECT_EQ(Entry<tvk_ModelMap_GetStringValue_fn>(TVK_ROW_tvk_ModelMap_GetStringValue)(Data, Table, Field, Row,
                                                                                             &Value),
                  1u);
        // A missing cell is a successful call with a null answer, which becomes a text that can be
        // compared, and told apart from an empty value.
        return Value ? Value : "<NULL>";
    }

    uint32_t Rows(void *Data, const char *Table)
    {
        // Starts at a value no table here has, so a call that leaves the count unwritten is not
        // taken for the 0 rows of an unknown table.
        uint32_t Count = 99;
        EXPECT_EQ(Entry<tvk_ModelMap_GetRowCount_fn>(TVK_ROW_tvk_ModelMap_GetRowCount)(Data, Table, &Count), 1u);
        return Count;
    }
};

// ---- Binding ----------------------------------------------------------------------------------

TEST_F(TestModelTest, TemplateEntryHandsBackAllEntriesSortedAndAsksForAllServices)
{
    // An id and a type other than Bind's defaults, so the checks on the getter's key and on the
    // logged arguments cannot pass by coincidence.
    ASSERT_EQ(Bind(7, TVX_APP_FAULT), 1u);

    std::vector<std::string> Expected = {
#define NAME_(row, name, params) #name,
        TVK_ENTRY_LIST(NAME_)
#undef NAME_
    };
    // Compared as a sequence, so a list with the right names in another order fails as well.
    EXPECT_EQ(Names(), Expected);
    EXPECT_EQ(B.FuncsCount, TVK_ENTRY_COUNT);
    for (uint32_t i = 0; i < B.FuncsCount; ++i)
        EXPECT_NE(B.Funcs[i], nullptr) << Expected[i];

    // One binding makes one request, made under the id given to the template entry and naming the
    // whole service list in its own order.
    ASSERT_EQ(GetterCalls.size(), 1u);
    EXPECT_EQ(GetterCalls[0].Key, 7u);
    EXPECT_EQ(GetterCalls[0].Version, "v1.0");
    EXPECT_EQ(GetterCalls[0].Names, std::vector<std::string>(std::begin(kServiceNames), std::end(kServiceNames)));
    EXPECT_EQ(Model->Template.ServiceResult, 1);
    // Shows that a service pointer lands in the slot of the name it was asked for, not merely that
    // some slot was filled.
    EXPECT_EQ(Model.Service<txvr_Event_DefineWindow_fn>(2), &FakeDefineWindow);

    // The session-wide word is kept, the template data handed back.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SessionData), 1u);
    EXPECT_NE(B.TemplateData, nullptr);
    // The second binding passes in the word 1 that the first one left in SessionData, and the
    // control block must report having seen it.
    ASSERT_EQ(Bind(8), 1u);
    EXPECT_EQ(Model->Template.SessionDataSeen, 1u);

    auto Calls = Model.Calls(TVXTM_ROW_TEMPLATE);
    ASSERT_EQ(Calls.size(), 2u);
    // Args holds the call's arguments in parameter order: the id 7 first, then the application
    // type. Number counts from 1.
    EXPECT_EQ(Calls[0].Args[0], 7u);
    EXPECT_EQ(Calls[0].Args[1], TVX_APP_FAULT);
    EXPECT_EQ(Calls[0].Number, 1u);
    EXPECT_EQ(Calls[0].Result, 1u);
    EXPECT_EQ(Calls[1].Key, 8u);
}

TEST_F(TestModelTest, SwitchesShapeTheListsTheTemplateEntryHandsBack)
{
    // Static because the control block stores the pointer and the template entry hands it back
    // after Set has returned. It also lets the lambda use the array without a capture.
    static const char *const kTwo[] = {"tvk_Model_Create", "tvk_Model_Release"};
    // Set turns one switch on, and Check judges the lists of the binding that follows.
    struct Case {
        const char *Name;
        std::function<void(tvxtm_Control &)> Set;
        std::function<void(const std::vector<std::string> &, const Bound &)> Check;
    };
    const Case Cases[] = {
        {"omitted entry", [](tvxtm_Control &C) { C.Entries[TVK_ROW_tvk_Model_PostData].Omit = 1; },
         [](const std::vector<std::string> &N, const Bound &B) {
             // Leaving out one of 41 entries gives 40 in both lists and closes the gap: PostData
             // would be at 26, where Release, the next name in order, now stands.
             EXPECT_EQ(N.size(), 40u);
             EXPECT_EQ(B.FuncsCount, 40u);
             EXPECT_EQ(N[26], "tvk_Model_Release");
         }},
        {"null function", [](tvxtm_Control &C) { C.Entries[TVK_ROW_tvk_Model_Save].NullFunc = 1; },
         [](const std::vector<std::string> &N, const Bound &B) {
             // Here the name keeps its place and only the function is null. The neighbour at 28
             // shows that no other slot was hit.
             EXPECT_EQ(N[29], "tvk_Model_Save");
             EXPECT_EQ(B.Funcs[29], nullptr);
             EXPECT_NE(B.Funcs[28], nullptr);
         }},
        {"swapped pair", [](tvxtm_Control &C) { C.Template.SwapNames = 1; },
         [](const std::vector<std::string> &N, const Bound &B) {
             EXPECT_EQ(N[0], "tvk_Attribute_SetValue");
             EXPECT_EQ(N[1], "tvk_Attribute_GetValue");
             // Called through the type that belongs to its new name, so the function must have
             // moved together with the name. Null model data gives 0.
             EXPECT_EQ(reinterpret_cast<tvk_Attribute_SetValue_fn>(B.Funcs[0])(nullptr, 0, "x"), 0u);
         }},
        {"unknown name", [](tvxtm_Control &C) { C.Template.ExtraName = "tvk_Model_Aardvark"; },
         [](const std::vector<std::string> &N, const Bound &B) {
             ASSERT_EQ(N.size(), 42u);
             // The added name is put in at its sorted place, ahead of Command, which moves to 15;
             // both counts grow from 41 to 42.
             EXPECT_EQ(N[14], "tvk_Model_Aardvark");
             EXPECT_EQ(N[15], "tvk_Model_Command");
             EXPECT_EQ(B.FuncsCount, 42u);
         }},
        {"counts differ", [](tvxtm_Control &C) { C.Template.FuncsCountDelta = 1; },
         [](const std::vector<std::string> &N, const Bound &B) {
             // Only the announced function count changes, 41 + 1 = 42, so the check looks at the
             // counts and leaves the list itself alone.
             EXPECT_EQ(N.size(), 41u);
             EXPECT_EQ(B.FuncsCount, 42u);
         }},
        {"lists as given",
         [](tvxtm_Control &C) {
             // The lists go out exactly as set here, including a null function list with a count
             // of 0 beside two names.
             C.Template.UseLists = 1;
             C.Template.NamesCount = 2;
             C.Template.Names = kTwo;
             C.Template.FuncsCount = 0;
             C.Template.Funcs = nullptr;
         },
         [](const std::vector<std::string> &N, const Bound &B) {
             EXPECT_EQ(N, (std::vector<std::string>{"tvk_Model_Create", "tvk_Model_Release"}));
             EXPECT_EQ(B.FuncsCount, 0u);
             EXPECT_EQ(B.Funcs, nullptr);
         }},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A copy of the whole block, so putting it back undoes the case's switch wherever it sits,
        // and also rewinds the counters and the log count that the binding advanced.
        tvxtm_Control Saved = Model.Control();
        C.Set(Model.Control());
        ASSERT_EQ(Bind(), 1u);
        C.Check(Names(), B);
        Model.Control() = Saved;
    }
}

TEST_F(TestModelTest, RefusedBindingsHandBackEmptyLists)
{
    struct Case {
        const char *Name;
        std::function<void(tvxtm_Control &)> Set;
        uint32_t Type;
    };
    const Case Cases[] = {
        {"application type not accepted", [](tvxtm_Control &C) { C.Template.AcceptedTypes = TVX_APP_LOGIC; },
         TVX_APP_GENERAL},
        {"getter refuses", [](tvxtm_Control &) { GetterResult = 0; }, TVX_APP_LOGIC},
        {"counts differ for the getter", [](tvxtm_Control &C) { C.Template.ServiceFuncsCountDelta = -1; },
         TVX_APP_LOGIC},
        {"failure switch", [](tvxtm_Control &C) { C.Entries[TVXTM_ROW_TEMPLATE].FailOnCall = TVXTM_ALWAYS; },
         TVX_APP_LOGIC},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Only the template part is saved. Restoring the whole block would also rewind the failure
        // counter, which must add up over the cases.
        tvxtm_TemplateControl Saved = Model->Template;
        C.Set(Model.Control());
        EXPECT_EQ(Bind(1, C.Type), 0u);
        EXPECT_EQ(B.NamesCount, 0u);
        EXPECT_EQ(B.Names, nullptr);
        EXPECT_EQ(B.FuncsCount, 0u);
        EXPECT_EQ(B.Funcs, nullptr);
        Model->Template = Saved;
        // This switch lies in the entry's own part of the block and GetterResult lies outside the
        // block, so neither comes back with Saved and both are reset by hand.
        Model.Entry(TVXTM_ROW_TEMPLATE).FailOnCall = 0;
        GetterResult = 1;
    }
    // One for each case: a refusal the model reaches by itself counts just like one forced by
    // FailOnCall.
    EXPECT_EQ(Model.Entry(TVXTM_ROW_TEMPLATE).Failures, 4u);

    // A getter failure can be ignored, and the request shaped at will.
    GetterResult = 0;
    Model->Template.IgnoreServiceResult = 1;
    // The reverse of the order in which the fakes are declared, to show that the request goes out
    // as given. The pointer carries no length, so ServiceCount has to match.
    static const char *const kAsked[] = {"txvr_Event_DefineWakeup", "txvr_Event_DefineOutput"};
    Model->Template.ServiceNames = kAsked;
    Model->Template.ServiceCount = 2;
    Model->Template.ServiceVersion = "1.0";
    // Drops the requests of the cases above, so that element 0 is the one made by the next
    // binding.
    GetterCalls.clear();
    EXPECT_EQ(Bind(), 1u);
    ASSERT_EQ(GetterCalls.size(), 1u);
    EXPECT_EQ(GetterCalls[0].Version, "1.0");
    EXPECT_EQ(GetterCalls[0].Names, (std::vector<std::string>{"txvr_Event_DefineWakeup", "txvr_Event_DefineOutput"}));
    // The binding succeeded, yet the getter's 0 is still on record.
    EXPECT_EQ(Model->Template.ServiceResult, 0);
}

TEST_F(TestModelTest, FailureSwitchAndHooksChooseResultsPerCall)
{
    ASSERT_EQ(Bind(), 1u);
    void *Data = Create(1);
    auto Initialize = Entry<tvk_Model_Initialize_fn>(TVK_ROW_tvk_Model_Initialize);

    // Picks one call by its number: the first gives 1, the second 0, the third 1 again, which
    // leaves 3 calls and 1 failure.
    Model.Entry(TVK_ROW_tvk_Model_Initialize).FailOnCall = 2;
    EXPECT_EQ(Initialize(Data), 1u);
    EXPECT_EQ(Initialize(Data), 0u);
    EXPECT_EQ(Initialize(Data), 1u);
    EXPECT_EQ(Model.Entry(TVK_ROW_tvk_Model_Initialize).Calls, 3u);
    EXPECT_EQ(Model.Entry(TVK_ROW_tvk_Model_Initialize).Failures, 1u);

    // Before may end the call with a result of its own and may call other entries; those
    // nested calls are logged one level deeper.
    struct Nested {
        // The hook is a plain function pointer and cannot capture, so what it needs travels
        // through HookData. The object must outlive the last call that runs the hook.
        tvk_Constraint_GetMode_fn GetMode;
        void *Data;
    } Context{Entry<tvk_Constraint_GetMode_fn>(TVK_ROW_tvk_Constraint_GetMode), Data};
    Model.Entry(TVK_ROW_tvk_Model_Initialize).Before = [](void *HookData, tvxtm_Call *Call) {
        auto *C = static_cast<Nested *>(HookData);
        uint32_t Mode = 0;
        C->GetMode(C->Data, 0, &Mode);
        // Result takes effect because the hook then returns 1, which ends the call. FailOnCall is
        // still 2, but this is the fourth call, so the two do not meet.
        Call->Result = 5;
        return 1;
    };
    Model.Entry(TVK_ROW_tvk_Model_Initialize).HookData = &Context;
    EXPECT_EQ(Initialize(Data), 5u);
    auto Nest = Model.Calls(TVK_ROW_tvk_Constraint_GetMode);
    ASSERT_EQ(Nest.size(), 1u);
    EXPECT_EQ(Nest[0].Depth, 1u);
    // The log shows the hook's result, so it agrees with what the caller got.
    EXPECT_EQ(Model.Calls(TVK_ROW_tvk_Model_Initialize).back().Result, 5u);

    // After sees what the entry handed back and may change it.
    Model.Entry(TVK_ROW_tvk_Constraint_GetMode).After = [](void *, tvxtm_Call *Call) {
        *reinterpret_cast<uint32_t *>(Call->Args[2]) = 3;
        return 0;
    };
    // The hook above finds the address of this variable in Args[2], the third argument, and stores
    // 3 there. It leaves the call's result alone, so the call still returns 1.
    uint32_t Mode = 0;
    EXPECT_EQ(Entry<tvk_Constraint_GetMode_fn>(TVK_ROW_tvk_Constraint_GetMode)(Data, 0, &Mode), 1u);
    EXPECT_EQ(Mode, 3u);
}

// ---- Instances ---------------------------------------------------------------------------------

TEST_F(TestModelTest, CreateRegistersEventArraysAndReleaseFreesTheInstance)
{
    ASSERT_EQ(Bind(4), 1u);
    void *First = Create(4, 1);
    void *Second = Create(5, 0);
    ASSERT_NE(First, nullptr);
    // Instance data begins with the instance's id, which lets a test tell from the pointer alone
    // which instance it was given.
    EXPECT_EQ(*static_cast<uint32_t *>(First), 4u);
    EXPECT_EQ(*static_cast<uint32_t *>(Second), 5u);
    EXPECT_EQ(Model->Model.LiveInstances, 2u);

    // Looked up with count first, because the subscripts below would create an empty entry for an
    // id that was never registered.
    ASSERT_EQ(Registered.count(5), 1u);
    EXPECT_NE(Registered[5].Port, nullptr);
    EXPECT_NE(Registered[5].WakeLow, nullptr);
    EXPECT_NE(Registered[5].ArrayIndex, nullptr);
    // Instances do not share arrays, so evaluating one cannot overwrite the events of another.
    EXPECT_NE(Registered[5].Port, Registered[4].Port);

    auto Creates = Model.Calls(TVK_ROW_tvk_Model_Create);
    ASSERT_EQ(Creates.size(), 2u);
    EXPECT_EQ(Creates[0].Args[2], 1u); // FirstInstance
    EXPECT_EQ(Creates[1].Args[2], 0u);
    EXPECT_EQ(Creates[1].Args[1], reinterpret_cast<uintptr_t>(B.TemplateData));

    auto Release = Entry<tvk_Model_Release_fn>(TVK_ROW_tvk_Model_Release);
    EXPECT_EQ(Release(First, 0), 1u);
    EXPECT_EQ(Model->Model.LiveInstances, 1u);
    // A released instance is refused and counted, never touched.
    EXPECT_EQ(Release(First, 0), 0u);
    EXPECT_EQ(Entry<tvk_Model_Initialize_fn>(TVK_ROW_tvk_Model_Initialize)(First), 0u);
    // The repeated release and the Initialize call each count once. Neither changes LiveInstances,
    // which goes from 2 to 1 and reaches 0 only with the release of Second.
    EXPECT_EQ(Model->Model.BadModelData, 2u);
    // With no valid instance to take an id from, the call is logged under TVX_MODEL_NONE.
    EXPECT_EQ(Model.Calls(TVK_ROW_tvk_Model_Initialize).back().Key, TVX_MODEL_NONE);
    EXPECT_EQ(Release(Second, 1), 1u);
    EXPECT_EQ(Model.Calls(TVK_ROW_tvk_Model_Release).back().Args[1], 1u);
    EXPECT_EQ(Model->Model.LiveInstances, 0u);
}

TEST_F(TestModelTest, ReturnedDataFollowsTheChosenMode)
{
    ASSERT_EQ(Bind(), 1u);
    // Called directly rather than through Create, whose own null start value would hide whether
    // the entry really wrote a null.
    auto CreateFn = Entry<tvk_Model_Create_fn>(TVK_ROW_tvk_Model_Create);
    struct Case {
        uint32_t Mode;
        bool NullData;
        uint32_t FirstWord;
    };
    // All three cases use id 9. The wrong key is that id plus 0x100, so 0x109; the normal mode
    // puts 9 itself in the first word.
    const Case Cases[] = {{TVXTM_DATA_NULL, true, 0}, {TVXTM_DATA_WRONG_KEY, false, 0x109}, {TVXTM_DATA_NORMAL, false, 9}};
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Mode);
        Model->Model.ReturnedData = C.Mode;
        // A non-null marker, never dereferenced: the null case passes only if the entry overwrites
        // it.
        void *Data = reinterpret_cast<void *>(1);
        EXPECT_EQ(CreateFn(9, nullptr, 1, &Data), 1u);
        EXPECT_EQ(Data == nullptr, C.NullData);
        if (Data) {
            EXPECT_EQ(*static_cast<uint32_t *>(Data), C.FirstWord);
        }
    }
}

// ---- Evaluation ----------------------------------------------------------------------------

TEST_F(TestModelTest, EvaluationReportsChangedOutputsWakeupsAndMonitoredWindows)
{
    ASSERT_EQ(Bind(3), 1u);
    void *Data = Create(3);
    // A reference is enough, since the model rewrites the same arrays at each evaluation; every
    // check below therefore sees the latest events.
    const EventArrays &E = Registered[3];

    // Unknown inputs drive Y and Z to X.
    Counts C = Evaluate(Data, 0);
    // Fatal, because the elements read next are only meaningful if two outputs were reported.
    ASSERT_EQ(C.Outputs, 2u);
    EXPECT_EQ(E.Port[0], 2u);
    EXPECT_EQ(E.Value[0], TVX_LOGIC_X);
    EXPECT_EQ(E.Port[1], 3u);
    EXPECT_EQ(E.DelayLow[1], 1u);
    EXPECT_EQ(C.Wakeups, 0u);
    EXPECT_EQ(C.Windows, 0u);

    // A = 1, B = 1: Y = 1, Z = 0; IO echoes what is driven on it.
    SetInputs(Data, {0, 1, 4}, {TVX_LOGIC_1, TVX_LOGIC_H, TVX_LOGIC_Z});
    // B is driven with H, which counts as 1. IO is driven with Z and is reported too, as the third
    // output.
    C = Evaluate(Data, 10);
    ASSERT_EQ(C.Outputs, 3u);
    EXPECT_EQ(std::vector<uint32_t>(E.Port, E.Port + 3), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(std::vector<uint32_t>(E.Value, E.Value + 3),
              (std::vector<uint32_t>{TVX_LOGIC_1, TVX_LOGIC_0, TVX_LOGIC_Z}));
    // Nothing was driven since the last evaluation, so no output changed and none is reported.
    EXPECT_EQ(Evaluate(Data, 20).Outputs, 0u);

    uint32_t Out = 0;
    EXPECT_EQ(Entry<tvk_Port_GetOutputValue_fn>(TVK_ROW_tvk_Port_GetOutputValue)(Data, 2, &Out), 1u);
    EXPECT_EQ(Out, TVX_LOGIC_1);
    // Port 0 is the input A, and asking for its output value is refused.
    EXPECT_EQ(Entry<tvk_Port_GetOutputValue_fn>(TVK_ROW_tvk_Port_GetOutputValue)(Data, 0, &Out), 0u);

    // Monitored windows: COUNT at every evaluation, MEM[2] once after it was written.
    auto SetMode = Entry<tvk_Window_SetMonitorMode_fn>(TVK_ROW_tvk_Window_SetMonitorMode);
    // The arguments after the instance are window, array index and mode: first COUNT, then element
    // 2 of MEM.
    ASSERT_EQ(SetMode(Data, 0, 0, 1), 1u);
    ASSERT_EQ(SetMode(Data, 2, 2, 1), 1u);
    const uint32_t Ones[4] = {1, 1, 1, 1};
    auto SetValue = Entry<tvk_Window_SetValue_fn>(TVK_ROW_tvk_Window_SetValue);
    EXPECT_EQ(SetValue(Data, 2, 2, Ones), 1u);
    EXPECT_EQ(SetValue(Data, 0, 0, Ones), 0u); // COUNT is read-only
    // From here on each evaluation asks for one wakeup of its own, which matters for the positions
    // checked further down.
    Model->Model.WakeupDelay = 25;
    C = Evaluate(Data, 30);
    ASSERT_EQ(C.Windows, 2u);
    EXPECT_EQ(E.Window[0], 0u);
    EXPECT_EQ(E.Window[1], 2u);
    EXPECT_EQ(E.ArrayIndex[1], 2u);
    ASSERT_EQ(C.Wakeups, 1u);
    EXPECT_EQ(E.WakeLow[0], 25u);
    // Only COUNT is left, because MEM[2] has not been written again since it was reported.
    EXPECT_EQ(Evaluate(Data, 40).Windows, 1u);

    const uint32_t *Count = nullptr;
    ASSERT_EQ(Entry<tvk_Window_GetValue_fn>(TVK_ROW_tvk_Window_GetValue)(Data, 0, 0, &Count), 1u);
    // One word per bit, lowest first: 1 + 4 = 5, for the evaluations at times 0, 10, 20, 30 and
    // 40.
    EXPECT_EQ(std::vector<uint32_t>(Count, Count + 8), (std::vector<uint32_t>{1, 0, 1, 0, 0, 0, 0, 0})); // 5

    // Events the test adds come after the model's own.
    Model->Model.ExtraOutput = {1, 1, TVX_LOGIC_0, 0, 7, 1};
    Model->Model.ExtraWakeup = {1, 1, 2};
    C = Evaluate(Data, 50);
    // No output of the model changed, so the added one is at index 0. The model's own wakeup still
    // takes index 0 of the wakeups, which puts the added one at 1.
    ASSERT_EQ(C.Outputs, 1u);
    EXPECT_EQ(E.Port[0], 1u);
    EXPECT_EQ(E.DelayType[0], 1u);
    ASSERT_EQ(C.Wakeups, 2u);
    EXPECT_EQ(E.WakeHigh[1], 1u);
}

// ---- Model map ---------------------------------------------------------------------------------

TEST_F(TestModelTest, ModelMapOffersTheStandardTables)
{
    ASSERT_EQ(Bind(), 1u);
    void *Data = Create(1);

    uint32_t Count = 0;
    const char **Tables = nullptr;
    ASSERT_EQ(Entry<tvk_ModelMap_GetTableNames_fn>(TVK_ROW_tvk_ModelMap_GetTableNames)(Data, &Count, &Tables), 1u);
    EXPECT_EQ(std::vector<std::string>(Tables, Tables + Count),
              (std::vector<std::string>{"Port", "Bus", "Model", "Attribute", "Window", "Device", "Pin", "Package",
                                        "TimingVer", "Vendor", "MarketingPkg", "OVRAStream", "OVRACmd", "OVRAArg",
                                        "Dispatch"}));

    const char *Name = nullptr, *Type = nullptr, *Description = nullptr;
    auto Info = Entry<tvk_ModelMap_GetFieldInfo_fn>(TVK_ROW_tvk_ModelMap_GetFieldInfo);
    // Table names match without regard to case. Fields are numbered from 0, so 3 is the fourth
    // one.
    ASSERT_EQ(Info(Data, "port", 3, &Name, &Type, &Description), 1u);
    EXPECT_STREQ(Name, "Properties");
    EXPECT_STREQ(Type, "TVX_PortPropSet");
    EXPECT_STREQ(Description, "Port Properties");
    // A number past the last field is no error: the call succeeds and answers with null pointers,
    // which is how a caller can find the end.
    ASSERT_EQ(Info(Data, "Port", 9, &Name, &Type, &Description), 1u);
    EXPECT_EQ(Name, nullptr);
    EXPECT_EQ(Description, nullptr);

    // Read the three arrays by column. The first four triples match, some in another case; the
    // fifth names a real field with the wrong type, and the sixth an unknown table.
    const char *T[] = {"Port", "window", "Model", "Package", "Model", "Nothing"};
    const char *F[] = {"Direction", "RANK", "HasNBA", "SubunitCount", "Name", "Name"};
    const char *Y[] = {"TVX_Direction", "TVX_UnsignedInt", "TVX_Boolean", "TVX_Count", "TVX_Index", "TVX_String"};
    // Filled with 9, so a result the entry failed to write cannot pass for 0 or 1.
    uint32_t Results[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(Entry<tvk_ModelMap_CheckSchema_fn>(TVK_ROW_tvk_ModelMap_CheckSchema)(Data, 6, T, F, Y, Results), 1u);
    EXPECT_EQ(std::vector<uint32_t>(Results, Results + 6), (std::vector<uint32_t>{1, 1, 1, 1, 0, 0}));
}

TEST_F(TestModelTest, ModelMapCellsAndNeutralAnswers)
{
    ASSERT_EQ(Bind(), 1u);
    void *Data = Create(1);
    // The model map reads this from the control block when asked, which the ModelType case below
    // shows.
    Model->Model.ModelType = 13;

    struct TextCase {
        const char *Table, *Field;
        uint32_t Row;
        const char *Expected;
    };
    const TextCase Texts[] = {
        {"Port", "Name", 4, "IO"},           {"MODEL", "version", 0, "01000"},
        {"Model", "Name", 0, "tmodel"},      {"Attribute", "Name", 3, "vxmInstanceId"},
        {"Window", "Description", 2, "Scratch memory"},
        {"Port", "Direction", 0, "<NULL>"},  // not a string field
        {"Port", "Name", 5, "<NULL>"},       // no such row
        {"Nothing", "Name", 0, "<NULL>"},    // no such table
    };
    for (const TextCase &C : Texts)
        EXPECT_EQ(String(Data, C.Table, C.Field, C.Row), C.Expected) << C.Table << "." << C.Field;

    struct NumberCase {
        const char *Table, *Field;
        uint32_t Row, Expected;
    };
    // TVX_ROW_NONE appears for two reasons: as the actual content of a cell, for BusIndex, and as
    // the answer for Name, which holds no number.
    const NumberCase Numbers[] = {
        {"Port", "Direction", 4, TVX_DIR_INOUT}, {"Port", "Properties", 4, 0x10}, {"Port", "BusIndex", 2, TVX_ROW_NONE},
        {"Window", "ArraySize", 2, 4},           {"Window", "Width", 0, 8},       {"Package", "SUBUNITCOUNT", 0, 1},
        {"Model", "ModelType", 0, 13},           {"Port", "Name", 0, TVX_ROW_NONE},
    };
    for (const NumberCase &C : Numbers)
        EXPECT_EQ(Unsigned(Data, C.Table, C.Field, C.Row), C.Expected) << C.Table << "." << C.Field;

    EXPECT_EQ(Rows(Data, "port"), 5u);
    EXPECT_EQ(Rows(Data, "TimingVer"), 2u);
    EXPECT_EQ(Rows(Data, "Nothing"), 0u);

    auto NameGetRow = Entry<tvk_ModelMap_NameGetRow_fn>(TVK_ROW_tvk_ModelMap_NameGetRow);
    uint32_t Row = 0;
    ASSERT_EQ(NameGetRow(Data, "WINDOW", "mem", &Row), 1u);
    EXPECT_EQ(Row, 2u);
    // A name that is not found still gives a successful call, so the caller has to look at Row. It
    // held 2 from the search before and must be overwritten.
    ASSERT_EQ(NameGetRow(Data, "Window", "ACC", &Row), 1u);
    EXPECT_EQ(Row, TVX_ROW_NONE);
    ASSERT_EQ(NameGetRow(Data, "Dispatch", "x", &Row), 1u);
    EXPECT_EQ(Row, TVX_ROW_NONE);

    // Attribute values belong to the instance, and the model map shows them.
    auto SetAttribute = Entry<tvk_Attribute_SetValue_fn>(TVK_ROW_tvk_Attribute_SetValue);
    // A second instance that is left unchanged, to show that the value set on the first does not
    // spread: it still reads NONE.
    void *Other = Create(2, 0);
    ASSERT_EQ(SetAttribute(Data, 3, "5"), 1u);
    // Index 5 is past the last attribute and is refused.
    EXPECT_EQ(SetAttribute(Data, 5, "x"), 0u);
    EXPECT_EQ(String(Data, "ATTRIBUTE", "value", 3), "5");
    EXPECT_EQ(String(Other, "Attribute", "Value", 3), "NONE");
    const char *Value = nullptr;
    ASSERT_EQ(Entry<tvk_Attribute_GetValue_fn>(TVK_ROW_tvk_Attribute_GetValue)(Data, 3, &Value), 1u);
    EXPECT_STREQ(Value, "5");
    EXPECT_STREQ(Model.Calls(TVK_ROW_tvk_Attribute_SetValue)[0].Text, "5");
}

TEST_F(TestModelTest, JoinedTablesServePinsAndCommandStreams)
{
    ASSERT_EQ(Bind(), 1u);
    void *Data = Create(1);
    auto JoinFn = Entry<tvk_ModelMap_JoinTable_fn>(TVK_ROW_tvk_ModelMap_JoinTable);
    auto Release = Entry<tvk_ModelMap_ReleaseTable_fn>(TVK_ROW_tvk_ModelMap_ReleaseTable);
    // Copies the joined table's name, so it can be passed on as a table name in later calls, and
    // turns a refusal into a text to compare.
    auto Join = [&](const char *Table, const char *Field, uint32_t Row) -> std::string {
        const char *Joined = nullptr;
        if (!JoinFn(Data, Table, Field, Row, &Joined))
            return "<refused>";
        return Joined;
    };

    // The pins of package 0, then those of port 2 among them.
    std::string Pins = Join("Pin", "Package", 0);
    EXPECT_EQ(Rows(Data, Pins.c_str()), 5u);
    // A joined table can be joined again: the 5 pins of the package narrow to the single pin of
    // port 2.
    std::string PortPins = Join(Pins.c_str(), "Port", 2);
    ASSERT_EQ(Rows(Data, PortPins.c_str()), 1u);
    EXPECT_EQ(String(Data, PortPins.c_str(), "Name", 0), "P3");
    EXPECT_EQ(Unsigned(Data, PortPins.c_str(), "Subunit", 0), 0u);
    EXPECT_EQ(Join("Pin", "Package", 9), Join("Pin", "Package", 9)); // empty, and the same table

    // Arguments of command 1 of stream 0: the command table stands in the field place.
    std::string Commands = Join("OVRACmd", "OVRAStream", 0);
    EXPECT_EQ(String(Data, Commands.c_str(), "Name", 1), "WRITE");
    // Row 1 is counted within Commands, where it is WRITE, and not within the full command table.
    std::string Arguments = Join("OVRAArg", Commands.c_str(), 1);
    ASSERT_EQ(Rows(Data, Arguments.c_str()), 2u);
    EXPECT_EQ(Unsigned(Data, Arguments.c_str(), "Direction", 1), TVX_DIR_INPUT);
    EXPECT_EQ(Unsigned(Data, Arguments.c_str(), "Window", 1), 2u);

    // Three refusals: a field that tables are not joined by, a row that Commands does not have,
    // and an unknown table.
    EXPECT_EQ(Join("Pin", "Name", 0), "<refused>");
    EXPECT_EQ(Join("OVRAArg", Commands.c_str(), 2), "<refused>");
    EXPECT_EQ(Join("Nothing", "Package", 0), "<refused>");

    // A joined table goes with its release; releasing it again fails.
    EXPECT_EQ(Release(Data, PortPins.c_str()), 1u);
    // After its release the name is treated like that of an unknown table, with 0 rows.
    EXPECT_EQ(Rows(Data, PortPins.c_str()), 0u);
    EXPECT_EQ(Release(Data, PortPins.c_str()), 0u);
    // Releasing one of the standard tables is accepted, unlike the second release of a joined one.
    EXPECT_EQ(Release(Data, "Pin"), 1u);
}

// ---- Save, restore, fault copies, post data ----------------------------------------------------

TEST_F(TestModelTest, SaveAndRestoreCarryStateToANewId)
{
    ASSERT_EQ(Bind(1), 1u);
    void *Data = Create(1);
    SetInputs(Data, {0, 1}, {TVX_LOGIC_1, TVX_LOGIC_1});
    // Evaluated before saving, so that output Y has become 1 and there is computed state to carry
    // over, not just inputs.
    Evaluate(Data, 5);
    ASSERT_EQ(Entry<tvk_Attribute_SetValue_fn>(TVK_ROW_tvk_Attribute_SetValue)(Data, 4, "prog.mem"), 1u);

    uint32_t N = 0;
    const void *const *Sets = nullptr;
    const uint32_t *Sizes = nullptr;
    ASSERT_EQ(Entry<tvk_Model_Save_fn>(TVK_ROW_tvk_Model_Save)(Data, &N, &Sets, &Sizes), 1u);
    ASSERT_EQ(N, 2u);
    // The saved sets belong to the model, and the instance is released before the restore, so the
    // bytes are copied out first. Sizes are in bytes.
    std::vector<std::vector<unsigned char>> Copies;
    std::vector<const void *> Pointers;
    for (uint32_t i = 0; i < N; ++i)
        Copies.emplace_back(static_cast<const unsigned char *>(Sets[i]),
                            static_cast<const unsigned char *>(Sets[i]) + Sizes[i]);
    std::vector<uint32_t> CopySizes(Sizes, Sizes + N);
    // By reference, because the pointer taken must be that of the buffer in Copies and not of a
    // temporary copy.
    for (auto &C : Copies)
        Pointers.push_back(C.data());
    ASSERT_EQ(Entry<tvk_Model_Release_fn>(TVK_ROW_tvk_Model_Release)(Data, 1), 1u);

    auto Restore = Entry<tvk_Model_Restore_fn>(TVK_ROW_tvk_Model_Restore);
    void *Back = nullptr;
    // Restored under id 6 although saved under 1: the first word and the registered arrays must
    // follow the new id, not the saved one.
    ASSERT_EQ(Restore(6, B.TemplateData, 1, N, Pointers.data(), CopySizes.data(), &Back), 1u);
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(*static_cast<uint32_t *>(Back), 6u);
    EXPECT_NE(Registered[6].Port, nullptr);
    uint32_t Y = 0;
    // Read without evaluating again, so the 1 can only come from the saved state.
    EXPECT_EQ(Entry<tvk_Port_GetOutputValue_fn>(TVK_ROW_tvk_Port_GetOutputValue)(Back, 2, &Y), 1u);
    EXPECT_EQ(Y, TVX_LOGIC_1);
    EXPECT_EQ(String(Back, "Attribute", "Value", 4), "prog.mem");

    // Sets it did not write are refused.
    uint32_t Short = CopySizes[0] - 1;
    void *None = nullptr;
    // Passes one set instead of two, and that one a byte short. The refusal must leave None null,
    // so no half-restored instance gets out.
    EXPECT_EQ(Restore(7, B.TemplateData, 0, 1, Pointers.data(), &Short, &None), 0u);
    EXPECT_EQ(None, nullptr);
}

TEST_F(TestModelTest, FaultCopiesDivergeAndConverge)
{
    ASSERT_EQ(Bind(1, TVX_APP_FAULT), 1u);
    void *Good = Create(1);
    SetInputs(Good, {0}, {TVX_LOGIC_1});
    void *Faulty = nullptr;
    ASSERT_EQ(Entry<tvk_Model_DivergeFault_fn>(TVK_ROW_tvk_Model_DivergeFault)(Good, 2, 77, &Faulty), 1u);
    ASSERT_NE(Faulty, nullptr);
    EXPECT_EQ(*static_cast<uint32_t *>(Faulty), 2u);
    // The copy registers arrays of its own under id 2, so its events stay apart from those of the
    // good instance.
    EXPECT_NE(Registered[2].Port, Registered[1].Port);

    auto Converge = Entry<tvk_Model_ConvergeFault_fn>(TVK_ROW_tvk_Model_ConvergeFault);
    uint32_t Same = 9;
    // The return value only says that the comparison was made; the verdict is in Same. The copy
    // took over the inputs of Good, so at first the two agree.
    ASSERT_EQ(Converge(Good, Faulty, &Same), 1u);
    EXPECT_EQ(Same, 1u);
    // Changes port 0 on the copy only, from 1 to 0, which is enough to make the two differ.
    SetInputs(Faulty, {0}, {TVX_LOGIC_0});
    ASSERT_EQ(Converge(Good, Faulty, &Same), 1u);
    EXPECT_EQ(Same, 0u);
    // The call takes two instances and is logged under the id of the faulty one.
    EXPECT_EQ(Model.Calls(TVK_ROW_tvk_Model_ConvergeFault).back().Key, 2u);
}

TEST_F(TestModelTest, PostDataAnswersWithTheRecordItGot)
{
    ASSERT_EQ(Bind(), 1u);
    void *Data = Create(1);
    uint32_t InControl[8] = {0x10005, 0, 2, 0, 1, 0, 0, 0}, InIntegers[2] = {10, 20}, InLogic[1] = {TVX_CMDLOGIC_Z};
    // Zeroed, so that matching values afterwards must have been written by the call.
    uint32_t OutControl[8] = {}, OutIntegers[2] = {}, OutLogic[1] = {};
    char OutString[TVXTM_POST_TEXT_SIZE] = {};
    ASSERT_EQ(Entry<tvk_Model_PostData_fn>(TVK_ROW_tvk_Model_PostData)(Data, InControl, InIntegers, InLogic, "go",
                                                                        OutControl, OutIntegers, OutLogic, OutString),
              1u);
    EXPECT_EQ(std::vector<uint32_t>(OutControl, OutControl + 8), std::vector<uint32_t>(InControl, InControl + 8));
    // The last integer comes back one higher, 20 + 1, which tells an answer from a plain copy of
    // the input; the control words come back unchanged.
    EXPECT_EQ(OutIntegers[1], 21u);
    EXPECT_EQ(OutLogic[0], TVX_CMDLOGIC_Z);
    EXPECT_STREQ(OutString, "go");
    EXPECT_STREQ(Model.Calls(TVK_ROW_tvk_Model_PostData)[0].Text, "go");
}

// ---- Copies ------------------------------------------------------------------------------------

TEST_F(TestModelTest, EachCopyHasItsOwnEntrySymbolAndControlBlock)
{
    // The copy is passed to the constructor as well as to the path, because it supplies the entry
    // symbol that is looked up in the loaded file.
    TestModel Second(TestModelBuildPath(kTestModel2), kTestModel2);
    EXPECT_STREQ(Model->EntrySymbol, "vx_tmodel01000");
    // The symbol is vx_ followed by the model name and the version: tmodel2 and 01000 here, tmodel
    // and 01000 above.
    EXPECT_STREQ(Second->EntrySymbol, "vx_tmodel201000");
    EXPECT_NE(&Model.Control(), &Second.Control());
    ASSERT_EQ(Bind(), 1u);
    EXPECT_EQ(Model.Entry(TVXTM_ROW_TEMPLATE).Calls, 1u);
    // Binding through one library must not show in the other's counters, although both are loaded
    // with global binding.
    EXPECT_EQ(Second.Entry(TVXTM_ROW_TEMPLATE).Calls, 0u);

    // An installed copy under another name is a library of its own.
    std::string Installed = InstallTestModel("lib", kTestModel, "other.so");
    // The loader recognises a library it has already loaded by its file, so the same contents in a
    // new file are loaded again, with fresh counters. The entry symbol is still the one of
    // kTestModel, whatever the file is called.
    TestModel Third(Installed);
    EXPECT_NE(&Third.Control(), &Model.Control());
    EXPECT_EQ(Third.Entry(TVXTM_ROW_TEMPLATE).Calls, 0u);
}

} // namespace
} // namespace tavre_test
