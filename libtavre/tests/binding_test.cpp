// Model entry binding: a fake model library's template entry hands back its entries; the
// binding checks them against the model-entry table for the session's application type,
// asks for the interface version and fills the call vector, with stubs where entries are
// missing.  Also the per-model vectors, the lookup of raw entries by name and the
// interface-version texts.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ModelIntf.h"
#include "Standards.h"
#include "VxIntf.h"
#include "VxServices.h"
#include "VxWrapper.h"
#include "binding_fixture.h"
#include "tvk.h"

using binding_test::Drain;
using binding_test::Queued;
using binding_test::Tables;

namespace {

// The address a call-vector slot holds when no model entry is bound to it. Tests compare slots
// with it to tell a stub from a real entry, from a wrapper and from null.
const tvx_Function kStub = reinterpret_cast<tvx_Function>(&MissingFunctionStub);

// Built from the same list macro as the row constants, so the index of a name is its row: entry 0
// is tvk_Attribute_GetValue and the last one is tvk_Window_SetValue. It serves both as the names
// the fake library offers and as the label of a failing row.
constexpr const char *kEntryNames[] = {
#define NAME_(row, name, params) #name,
    TVK_ENTRY_LIST(NAME_)
#undef NAME_
};

// One distinct function per row, so that a slot shows which entry it holds.
template <size_t N> uint32_t FakeEntry() { return N + 1; }
// The pack expands to FakeEntry<0>, FakeEntry<1> and so on, so element i is the fake for row i.
// Each instance returns a different number, which also keeps the bodies from being identical,
// since the tests tell entries apart by address alone.
template <size_t... I> std::vector<tvx_Function> MakeFakes(std::index_sequence<I...>)
{
    return {reinterpret_cast<tvx_Function>(&FakeEntry<I>)...};
}

// What the fake model library answers, and what its template entry saw.
struct FakeLibrary {
    // Names and Funcs run in parallel: Funcs[i] is the function for Names[i], so an edit that adds
    // or removes an element has to do it in both. The template entry hands out pointers into these
    // vectors, so they must not be resized once it has returned and the binding is still reading.
    std::vector<const char *> Names;
    std::vector<tvx_Function> Funcs;
    // Any other number is announced as it stands, whatever the arrays hold. Setting FuncsCount to
    // 40 beside 41 names makes the two counts disagree without touching an array.
    uint32_t NamesCount = ~0u; // ~0u: the sizes of the arrays
    uint32_t FuncsCount = ~0u;
    uint32_t Result = 1;
    // May be null; the binding is then expected to report the text as "<NULL>".
    const char *InterfaceVersion = "v1.0";
    uint32_t VersionResult = 1;
    void *TemplateDataOut = nullptr; // written through the ninth argument when set
    // Runs before the entry writes any of its answers, so it sees the tables in the middle of a
    // binding and can move them or free the model.
    std::function<void()> During;    // runs inside the template entry

    int Calls = 0;
    uint32_t ModelId = 0, Type = 0;
    txvr_Model_GetService_fn GetService = nullptr;
    // The address the entry was given, not the word behind it. Keeping it lets a test check that a
    // second binding passes the same word and read what the entry left there.
    void **SessionData = nullptr;

    // Takes an entry out of both arrays, closing the gap so the rest stay paired and in order. A
    // name that is not offered fails the test, so a misspelt case cannot pass with a full library.
    // FAIL returns from the function, which is why this one has to return void.
    void Drop(const char *Name)
    {
        for (size_t i = 0; i < Names.size(); ++i) {
            // A null name can be in the list after Insert, and building a std::string from null is
            // undefined, so the pointer is tested first.
            if (Names[i] && std::string(Names[i]) == Name) {
                Names.erase(Names.begin() + static_cast<long>(i));
                Funcs.erase(Funcs.begin() + static_cast<long>(i));
                return;
            }
        }
        FAIL() << Name;
    }
    // Replaces the function but keeps the name, so the library still claims to have the entry.
    // With a null function this is a different case from Drop: the binding finds the name and then
    // nothing behind it.
    void Set(const char *Name, tvx_Function Function)
    {
        for (size_t i = 0; i < Names.size(); ++i)
            if (Names[i] && std::string(Names[i]) == Name)
                Funcs[i] = Function;
    }
    // Puts the name in front of position At; At equal to the size appends it. The function is
    // FakeEntry<99>, above every real row, so it can never be mistaken for the fake of a row if it
    // ends up in a slot.
    void Insert(size_t At, const char *Name)
    {
        Names.insert(Names.begin() + static_cast<long>(At), Name);
        Funcs.insert(Funcs.begin() + static_cast<long>(At), reinterpret_cast<tvx_Function>(&FakeEntry<99>));
    }
};

// Global because the template entry is a plain function whose arguments leave no room for a
// pointer to the test. ResetLibrary has to run before each use, or the edits of the previous test
// remain.
FakeLibrary Lib;

// Stands in the tvk_Model_GetVersion slot in place of the numbered fake, because the binding reads
// what this entry writes. Both texts are written even when VersionResult is 0, so a failing case
// rests on the result alone.
uint32_t FakeGetVersion(uint32_t, void *, const char **Library, const char **Interface)
{
    *Library = "fake 1.0";
    *Interface = Lib.InterfaceVersion;
    return Lib.VersionResult;
}

// Plays the model library: it notes its arguments, marks the session word, runs During and only
// then hands out its arrays. The data pointers are taken after During, so a change During makes to
// Lib is what the binding sees.
uint32_t FakeTemplateEntry(uint32_t ModelId, uint32_t Type, txvr_Model_GetService_fn GetService,
                           uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount,
                           const tvx_Function **Funcs, void **SessionData, void **TemplateData)
{
    ++Lib.Calls;
    Lib.ModelId = ModelId;
    Lib.Type = Type;
    Lib.GetService = GetService;
    // The word behind this pointer goes up by one in each call, so its value shows whether the
    // same word came back: starting from null, two calls leave 2.
    Lib.SessionData = SessionData;
    *SessionData = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(*SessionData) + 1);
    if (Lib.During)
        Lib.During();
    *NamesCount = Lib.NamesCount == ~0u ? static_cast<uint32_t>(Lib.Names.size()) : Lib.NamesCount;
    *FuncsCount = Lib.FuncsCount == ~0u ? static_cast<uint32_t>(Lib.Funcs.size()) : Lib.FuncsCount;
    *Names = Lib.Names.data();
    *Funcs = Lib.Funcs.data();
    // Left alone unless a test asks for a value, so that both outcomes can be checked: a word the
    // entry does not write keeps its old content, and one it writes reaches the template record,
    // even after that record has moved.
    if (Lib.TemplateDataOut)
        *TemplateData = Lib.TemplateDataOut;
    return Lib.Result;
}

// A library that offers all 41 entries, in order.
void ResetLibrary()
{
    // Also drops a During left by an earlier test, whose captured references would point at locals
    // that no longer exist.
    Lib = FakeLibrary{};
    Lib.Names.assign(std::begin(kEntryNames), std::end(kEntryNames));
    Lib.Funcs = MakeFakes(std::make_index_sequence<TVK_ENTRY_COUNT>());
    // Has to follow the assignment of Funcs, which fills this row with a numbered fake that writes
    // no version text.
    Lib.Funcs[TVK_ROW_tvk_Model_GetVersion] = reinterpret_cast<tvx_Function>(&FakeGetVersion);
}

// Binds model 0 of template 0 as a first creation does; 1 when both steps succeed.
uint32_t Bind(uint32_t Type)
{
    // The type is set in the session as well as passed as an argument, because the Tables
    // constructor always starts the session as a logic one.
    tvxi_Session.ApplicationType = Type;
    InterfaceVersion version{0, 0};
    // The first step calls the template entry and yields the interface version; the second maps
    // the entries against that version, so it runs only when the first succeeded.
    uint32_t result = DoVxModelCall(0, Type, 0, &version);
    if (result)
        result = tvxi_ModelIntf_MapMEPs(0, Type, &version);
    return result;
}

// The part of a message that differs between the tests. The type and the model number are the same
// for every message expected here, and Queue checks those itself.
struct Expected {
    uint32_t Severity, Code;
    std::string Text;
    bool operator==(const Expected &o) const { return Severity == o.Severity && Code == o.Code && Text == o.Text; }
};
// Lets gtest print the fields of a message when two lists differ, in place of its raw bytes.
std::ostream &operator<<(std::ostream &out, const Expected &e)
{
    return out << "{" << e.Severity << ", " << e.Code << ", \"" << e.Text << "\"}";
}

// Takes every message off the queue, so a second call in the same test sees only what was sent
// since the first. The order is kept, and the comparisons rely on it.
std::vector<Expected> Queue()
{
    std::vector<Expected> out;
    for (const Queued &m : Drain()) {
        EXPECT_EQ(TVX_MSGTYPE_OTHER, m.Type) << m.Text;
        EXPECT_EQ(TVX_MODEL_NONE, m.Model) << m.Text;
        out.push_back({m.Severity, m.Code, m.Text});
    }
    return out;
}

// Each line ends in a newline because Drain adds one to every line of a message. With
// "tvk_Model_Evaluate" and "not present" the last line reads "Ostrel interface function name
// tvk_Model_Evaluate not present."
Expected Entry116(const char *Call, const std::string &Name, const char *Verdict)
{
    return {TVX_SEVERITY_WARNING, 116,
            std::string("Ostrel protocol:\nDuring Ostrel call ") + Call +
                " for Model FAKE,\nOstrel interface function name " + Name + " " + Verdict + ".\n"};
}
// vx_fake01000 is the EntrySymbol that Tables gives every template, so this is the form for
// messages sent while the template entry's answer is being checked.
Expected Binding116(const std::string &Name, const char *Verdict) { return Entry116("vx_fake01000", Name, Verdict); }

const Expected kNotCompliant{TVX_SEVERITY_FATAL, 101,
                             "Model FAKE requires a newer version of libtavre or does not\nimplement sufficient "
                             "functionality to comply with the\nOstrel interface.\n"};

// The number at the end of the text is the row of the entry. The cases expect this message only
// with kFlagDebug on; without it the same failure gives kNotCompliant alone.
Expected Missing0(uint32_t Row)
{
    return {TVX_SEVERITY_ERROR, 0,
            "Internal Kelvane Error,Physical model FAKE, Missing Ostrel function, Code = " + std::to_string(Row) + ".\n"};
}

// Starts each test with a complete library and model 0 in use on template 0, whose entry is the
// fake one. A test then changes what it needs before it calls Bind.
class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLibrary();
        tables_.Use(0);
        tables_.Template(0).EntryAddress = &FakeTemplateEntry;
    }
    // Looked up through the model record on every call, so it follows a record that has moved or
    // been given other vectors.
    EntryVector &Call() { return *tables_.Model(0).CallVector; }
    EntryVector &Raw() { return *tables_.Model(0).RawEntries; }

    Tables tables_;
};

} // namespace

TEST_F(Binding, AllEntriesFillTheRawVectorAndTheCallVector)
{
    // A known address, put there before the binding, to show that an entry which does not write
    // its template word leaves the old value in place.
    tables_.Template(0).TemplateData = &tables_;
    // Only the address matters: finding it in the model's outputs after the binding proves that
    // what was registered inside the entry was not wiped by the steps that follow it.
    uint32_t outputs[1];
    bool slotsFilled = true;
    Lib.During = [&] {
        // The model asks for a service and registers its arrays from inside the entry,
        // and no slot of its call vector is empty meanwhile.
        const char *names[] = {"txvr_Event_DefineOutput"};
        txvr_Event_DefineOutput_fn define = nullptr;
        void *addresses[] = {&define};
        EXPECT_EQ(1, Lib.GetService(Lib.ModelId, "v1.0", 1, names, 1, addresses));
        ASSERT_NE(nullptr, define);
        EXPECT_EQ(1, define(Lib.ModelId, outputs, outputs, outputs, outputs, outputs));
        for (tvx_Function slot : Call().Slot)
            slotsFilled = slotsFilled && slot;
    };
    EXPECT_EQ(1u, Bind(TVX_APP_LOGIC));
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(slotsFilled);
    EXPECT_EQ(1, Lib.Calls);
    EXPECT_EQ(0u, Lib.ModelId);
    EXPECT_EQ(TVX_APP_LOGIC, Lib.Type);
    EXPECT_EQ(&txvr_Model_GetService, Lib.GetService);
    EXPECT_EQ(outputs, tables_.Model(0).Loop->Outputs.Port);
    EXPECT_EQ(&tables_, tables_.Template(0).TemplateData) << "the entry left the word alone";

    for (uint32_t row = 0; row < TVK_ENTRY_COUNT; ++row) {
        // The raw vector takes everything the library offers, whatever the session type. The call
        // vector takes only the rows mapped for the type, so in a logic session the two fault rows
        // keep the stub although the library has them.
        EXPECT_EQ(Lib.Funcs[row], Raw().Slot[row]) << kEntryNames[row];
        const bool faultOnly = row == TVK_ROW_tvk_Model_ConvergeFault || row == TVK_ROW_tvk_Model_DivergeFault;
        EXPECT_EQ(faultOnly ? kStub : Lib.Funcs[row], Call().Slot[row]) << kEntryNames[row];
    }

    // Bound again (all its models were released): the entry is called afresh, with the
    // same session word, which keeps what the entry stored there.
    void **sessionData = Lib.SessionData;
    // Now the entry does write its template word, so the second binding has to replace the address
    // that the first one left alone.
    Lib.TemplateDataOut = &Lib;
    EXPECT_EQ(1u, Bind(TVX_APP_LOGIC));
    EXPECT_EQ(2, Lib.Calls);
    EXPECT_EQ(sessionData, Lib.SessionData);
    EXPECT_EQ(reinterpret_cast<void *>(2), *Lib.SessionData);
    EXPECT_EQ(&Lib, tables_.Template(0).TemplateData);
}

// Each row breaks one thing in a complete library and states the result and the full list of
// messages, in order. A failure with an empty list is meant as such: the binding must then fail
// silently.
TEST(BindingOutcome, Cases)
{
    const Expected nullVersion{TVX_SEVERITY_ERROR, 100,
                               "Model FAKE Ostrel Interface Version string \"<NULL>\" is invalid.\n"};
    const Expected badVersion{TVX_SEVERITY_ERROR, 100,
                              "Model FAKE Ostrel Interface Version string \"1.0\" is invalid.\n"};
    const tvx_Function none = nullptr;
    // Flags are the session flags in force during the binding. Change runs on a freshly reset
    // library and a fresh set of tables, so the cases do not depend on their order.
    struct Case {
        const char *Title;
        uint32_t Type;
        std::function<void()> Change;
        uint32_t Flags;
        uint32_t Result;
        std::vector<Expected> Messages;
    } cases[] = {
        {"every entry", TVX_APP_LOGIC, [] {}, 0, 1, {}},
        {"a required entry missing", TVX_APP_LOGIC, [] { Lib.Drop("tvk_Model_Evaluate"); }, 0, 0,
         {Binding116("tvk_Model_Evaluate", "not present")}},
        {"the last entry missing", TVX_APP_LOGIC, [] { Lib.Drop("tvk_Window_SetValue"); }, 0, 0,
         {Binding116("tvk_Window_SetValue", "not present")}},
        {"missing, but not required for general", TVX_APP_GENERAL, [] { Lib.Drop("tvk_Model_Evaluate"); }, 0, 1, {}},
        {"optional PostData missing", TVX_APP_LOGIC, [] { Lib.Drop("tvk_Model_PostData"); }, 0, 1, {}},
        {"optional PostData missing, template traced", TVX_APP_LOGIC,
         [] {
             // The check at the end of the loop wants the stub in this slot even though the
             // template is traced.
             Lib.Drop("tvk_Model_PostData");
             tvxi_Templates.Records[0].Flags = kTemplateTraced;
         },
         0, 1, {}},
        {"fault session without the fault entries", TVX_APP_FAULT,
         [] {
             // Both messages are expected, so the binding goes on after the first missing entry
             // and reports each one in row order.
             Lib.Drop("tvk_Model_ConvergeFault");
             Lib.Drop("tvk_Model_DivergeFault");
         },
         0, 0,
         {Binding116("tvk_Model_ConvergeFault", "not present"), Binding116("tvk_Model_DivergeFault", "not present")}},
        {"logic session without the fault entries", TVX_APP_LOGIC,
         [] {
             // The same library as in the case before, but these rows are not mapped for a logic
             // session, so their absence is neither an error nor reported.
             Lib.Drop("tvk_Model_ConvergeFault");
             Lib.Drop("tvk_Model_DivergeFault");
         },
         0, 1, {}},
        {"a null function for a required entry", TVX_APP_LOGIC, [=] { Lib.Set("tvk_Model_Evaluate", none); }, 0, 0,
         {Binding116("<Null function pointer>", "found")}},
        {"a null function outside the type", TVX_APP_GENERAL, [=] { Lib.Set("tvk_Model_Evaluate", none); }, 0, 1, {}},
        {"an unknown name", TVX_APP_LOGIC, [] { Lib.Insert(TVK_ROW_tvk_Model_Command, "tvk_Model_Bogus"); }, 0, 1, {}},
        {"an unknown name under model_debug", TVX_APP_LOGIC,
         [] { Lib.Insert(TVK_ROW_tvk_Model_Command, "tvk_Model_Bogus"); }, kFlagModelDebug, 1,
         {Binding116("tvk_Model_Bogus", "is unknown")}},
        {"an unknown name after every row, under model_debug", TVX_APP_LOGIC,
         [] { Lib.Insert(TVK_ENTRY_COUNT, "tvk_Zebra"); }, kFlagModelDebug, 1, {}},
        {"a null name", TVX_APP_LOGIC, [] { Lib.Insert(3, nullptr); }, 0, 1, {}},
        {"a null name under model_debug", TVX_APP_LOGIC, [] { Lib.Insert(3, nullptr); }, kFlagModelDebug, 1,
         {Binding116("<Null function name pointer>", "found")}},
        {"unsorted names", TVX_APP_LOGIC,
         [] {
             // Moves the first name to the end of the list. The entry is still offered, yet it
             // counts as not present, while all the others are found: names are matched in row
             // order and one that comes too late is not looked for again.
             Lib.Drop("tvk_Attribute_GetValue");
             Lib.Names.push_back("tvk_Attribute_GetValue");
             Lib.Funcs.push_back(reinterpret_cast<tvx_Function>(&FakeEntry<0>));
         },
         0, 0, {Binding116("tvk_Attribute_GetValue", "not present")}},
        {"counts differ", TVX_APP_LOGIC, [] { Lib.FuncsCount = 40; }, 0, 0, {}},
        {"no entries", TVX_APP_LOGIC, [] { Lib.NamesCount = Lib.FuncsCount = 0; }, 0, 0, {}},
        {"the template entry fails", TVX_APP_LOGIC, [] { Lib.Result = 0; }, 0, 0, {}},
        {"the version entry fails", TVX_APP_LOGIC, [] { Lib.VersionResult = 0; }, 0, 0, {}},
        {"a version text without v", TVX_APP_LOGIC, [] { Lib.InterfaceVersion = "1.0"; }, 0, 0, {badVersion}},
        {"a null version text", TVX_APP_LOGIC, [] { Lib.InterfaceVersion = nullptr; }, 0, 0, {nullVersion}},
        {"interface version 2.0", TVX_APP_LOGIC, [] { Lib.InterfaceVersion = "v2.0"; }, 0, 0, {kNotCompliant}},
        {"interface version 1.99.3", TVX_APP_LOGIC, [] { Lib.InterfaceVersion = "v1.99.3"; }, 0, 1, {}},
        {"general without Save", TVX_APP_GENERAL, [] { Lib.Drop("tvk_Model_Save"); }, 0, 0, {kNotCompliant}},
        {"general without Save, debug", TVX_APP_GENERAL, [] { Lib.Drop("tvk_Model_Save"); }, kFlagDebug, 0,
         {Missing0(TVK_ROW_tvk_Model_Save), kNotCompliant}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Title);
        Tables tables;
        tables.Use(0);
        tables.Template(0).EntryAddress = &FakeTemplateEntry;
        ResetLibrary();
        // Has to follow both the reset and the construction of the tables, since a case may edit
        // the library or the template record and either step would undo it.
        c.Change();
        tvxi_Session_Flags = c.Flags;
        EXPECT_EQ(c.Result, Bind(c.Type));
        // Reading the queue also empties it, so no message of this case can show up in the next
        // one.
        EXPECT_EQ(c.Messages, Queue());
        // Whatever the outcome, no slot of the call vector is left empty, and a missing
        // optional entry meets the stub.
        const EntryVector &call = *tables.Model(0).CallVector;
        for (uint32_t row = 0; row < TVK_ENTRY_COUNT; ++row)
            EXPECT_NE(nullptr, call.Slot[row]) << kEntryNames[row];
        // A null raw slot is the sign that the library did not give the entry, whatever the case
        // was called.
        if (c.Result && (c.Type & TVX_APP_LOGIC) && !tables.Model(0).RawEntries->Slot[TVK_ROW_tvk_Model_PostData]) {
            EXPECT_EQ(kStub, call.Slot[TVK_ROW_tvk_Model_PostData]);
        }
        tvxi_Session_Flags = 0;
    }
}

// With a version outside the accepted range every mapped entry counts as missing although the
// library offers all of them. Of the 41 rows three are exempt, so 38 messages come first, in row
// order, and the fatal one closes the list.
TEST_F(Binding, EveryMappedEntryOutsideTheVersionRangeIsMissing)
{
    Lib.InterfaceVersion = "v2.0";
    tvxi_Session_Flags = kFlagDebug;
    EXPECT_EQ(0u, Bind(TVX_APP_LOGIC));
    // Rows mapped for logic: all but the two fault entries; PostData is optional.
    std::vector<Expected> expected;
    for (uint32_t row = 0; row < TVK_ENTRY_COUNT; ++row) {
        if (row != TVK_ROW_tvk_Model_ConvergeFault && row != TVK_ROW_tvk_Model_DivergeFault &&
            row != TVK_ROW_tvk_Model_PostData)
            expected.push_back(Missing0(row));
    }
    expected.push_back(kNotCompliant);
    EXPECT_EQ(expected, Queue());
}

// Without an entry address the binding must stop before it reaches the library, which the call
// count of 0 confirms.
TEST_F(Binding, NoEntryAddress)
{
    tables_.Template(0).EntryAddress = nullptr;
    EXPECT_EQ(0u, Bind(TVX_APP_LOGIC));
    EXPECT_EQ((std::vector<Expected>{{TVX_SEVERITY_FATAL, 99, "Model FAKE does not implement \"vx_<Model>\" function.\n"}}),
              Queue());
    EXPECT_EQ(0, Lib.Calls);
}

TEST_F(Binding, StubsAnswerForEntriesTheModelLacks)
{
    Lib.Drop("tvk_Model_PostData");
    // An assertion, not an expectation, because the test goes on to call through a slot of the
    // vector.
    ASSERT_EQ(1u, Bind(TVX_APP_GENERAL));
    for (uint32_t row = 0; row < TVK_ENTRY_COUNT; ++row)
        ASSERT_NE(nullptr, Call().Slot[row]) << kEntryNames[row];
    // Not mapped for a general session: the stub, which reports the call and fails it.
    EXPECT_EQ(kStub, Call().Slot[TVK_ROW_tvk_Model_Evaluate]);
    // The null arguments do no harm here because the slot holds the stub. Its answer of 0 is what
    // a caller takes as the entry having failed.
    EXPECT_EQ(0u, TVK_ENTRY(&Call(), tvk_Model_Evaluate)(nullptr, 0, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<Expected>{{TVX_SEVERITY_ERROR, 0,
                                      "Internal Kelvane Error, attempted to access optional function not "
                                      "implemented by the model.\n"}}),
              Queue());
}

// The model tables grow while the template entry runs (a model created from inside it):
// the binding indexes its records afresh afterwards.
TEST_F(Binding, TablesThatMoveDuringTheTemplateEntry)
{
    Lib.TemplateDataOut = &Lib;
    // Grows the tables from 4 to 204 models and from 2 to 102 templates, freeing the old records
    // while the binding is still waiting for the entry to return. The template word must then be
    // found in the new record.
    Lib.During = [&] { tables_.Move(200, 100); };
    EXPECT_EQ(1u, Bind(TVX_APP_LOGIC));
    EXPECT_EQ(&Lib, tables_.Template(0).TemplateData);
    EXPECT_EQ(Lib.Funcs[TVK_ROW_tvk_Model_Evaluate], Call().Slot[TVK_ROW_tvk_Model_Evaluate]);
    EXPECT_TRUE(Queue().empty());
}

TEST_F(Binding, AModelReleasedInsideItsTemplateEntryIsNotBound)
{
    // The entry itself still returns 1, so the 0 expected below comes from the model no longer
    // being in use. Only the first step is called, and it sends no message.
    Lib.During = [&] { tables_.Free(0); };
    InterfaceVersion version{};
    EXPECT_EQ(0u, DoVxModelCall(0, TVX_APP_LOGIC, 0, &version));
    EXPECT_TRUE(Queue().empty());
}

// A model bound apart from its template (its log switched on) gets vectors of its own,
// whose mapped slots hold the wrappers; the template's other models keep the raw entries.
TEST_F(Binding, RebindingOneModelLeavesTheOthersAlone)
{
    ASSERT_EQ(1u, Bind(TVX_APP_LOGIC));
    // Done after the binding, so model 1 simply takes over the pointers to the template's vectors,
    // already filled.
    tables_.Use(1);
    EntryVector *shared = tables_.Template(0).CallVector;
    ASSERT_EQ(shared, tables_.Model(1).CallVector);
    EXPECT_FALSE(tvxi_ModelIntf_HasOwnVectors(1));

    // This is what makes the rebinding put wrappers, not raw entries, into the mapped slots.
    tables_.Model(1).ServiceFlags = kServiceLogOn;
    InterfaceVersion version{1, 0};
    EXPECT_EQ(1u, tvxi_ModelIntf_RebindModel(1, TVX_APP_LOGIC, &version));
    EXPECT_TRUE(tvxi_ModelIntf_HasOwnVectors(1));
    EXPECT_NE(shared, tables_.Model(1).CallVector);
    EXPECT_NE(tables_.Template(0).RawEntries, tables_.Model(1).RawEntries);
    EXPECT_EQ(shared, tables_.Model(0).CallVector);
    for (uint32_t row = 0; row < TVK_ENTRY_COUNT; ++row) {
        // The fault entries are not mapped for a logic session: the copy keeps their stubs.
        const bool mapped = row != TVK_ROW_tvk_Model_ConvergeFault && row != TVK_ROW_tvk_Model_DivergeFault;
        EXPECT_EQ(mapped ? tvxi_VxWrapper_Get(row) : shared->Slot[row], tables_.Model(1).CallVector->Slot[row])
            << kEntryNames[row];
        EXPECT_EQ(mapped ? Lib.Funcs[row] : kStub, shared->Slot[row]) << kEntryNames[row];
    }
    // Writing to a slot of the copy must not show in the shared vector, which proves the storage
    // is separate and not merely the pointers.
    tables_.Model(1).CallVector->Slot[TVK_ROW_tvk_Model_Evaluate] = kStub;
    EXPECT_EQ(Lib.Funcs[TVK_ROW_tvk_Model_Evaluate], shared->Slot[TVK_ROW_tvk_Model_Evaluate]);

    // A faulty copy shares its parent's vectors: they are not its own to free.
    tables_.Use(2);
    tables_.Model(2).IsFaultyCopy = 1;
    tables_.Model(2).Parent = 1;
    tables_.Model(2).CallVector = tables_.Model(1).CallVector;
    tables_.Model(2).RawEntries = tables_.Model(1).RawEntries;
    EXPECT_FALSE(tvxi_ModelIntf_HasOwnVectors(2));
    tvxi_ModelIntf_FreeOwnVectors(2);
    EXPECT_EQ(tables_.Model(1).CallVector, tables_.Model(2).CallVector);

    // A second rebinding keeps the vectors the model already has.
    EntryVector *own = tables_.Model(1).CallVector;
    // The same address afterwards means that the vectors were filled again in place and no second
    // pair was allocated.
    EXPECT_EQ(1u, tvxi_ModelIntf_RebindModel(1, TVX_APP_LOGIC, &version));
    EXPECT_EQ(own, tables_.Model(1).CallVector);

    // Model 2 still points at model 1's vectors, so it is taken out of use before they are freed.
    // The test has to free them itself, because Tables only clears the global tables when it goes.
    tables_.Free(2);
    tvxi_ModelIntf_FreeOwnVectors(1);
    EXPECT_EQ(shared, tables_.Model(1).CallVector);
    EXPECT_EQ(tables_.Template(0).RawEntries, tables_.Model(1).RawEntries);
    EXPECT_TRUE(Queue().empty());
}

TEST_F(Binding, RawEntriesHandedOutByName)
{
    ASSERT_EQ(1u, Bind(TVX_APP_LOGIC));
    // A marker that no row uses and that is not null, so an element left alone differs both from
    // one that was filled and from one that was cleared.
    const tvx_Function untouched = reinterpret_cast<tvx_Function>(&FakeEntry<100>);
    // The names follow row order, with three faults among them: an unknown name, a repeated one
    // and a null. The repeat counts as unknown because the search has already gone past its row.
    // The last name is still found, so a fault does not end the search.
    const char *names[] = {"tvk_Attribute_GetValue", "tvk_Model_Bogus", "tvk_Model_Evaluate",
                           "tvk_Model_Evaluate",     nullptr,           "tvk_Window_SetValue"};
    std::vector<tvx_Function> funcs(6, untouched);
    // The answer is 1 although three names failed; those show only in the messages and in the
    // untouched elements.
    EXPECT_EQ(1u, tvxi_VxIntf_GetVxMEPs(0, "txvr_Model_GetFunctionRef", 6, names, 6, funcs.data()));
    EXPECT_EQ((std::vector<tvx_Function>{Raw().Slot[0], untouched, Raw().Slot[TVK_ROW_tvk_Model_Evaluate], untouched,
                                         untouched, Raw().Slot[TVK_ROW_tvk_Window_SetValue]}),
              funcs);
    EXPECT_EQ((std::vector<Expected>{Entry116("txvr_Model_GetFunctionRef", "tvk_Model_Bogus", "is unknown"),
                                     Entry116("txvr_Model_GetFunctionRef", "tvk_Model_Evaluate", "is unknown"),
                                     Entry116("txvr_Model_GetFunctionRef", "<Null function name pointer>", "found")}),
              Queue());

    // An empty request and one whose two counts differ are refused as a whole, without a message.
    EXPECT_EQ(0u, tvxi_VxIntf_GetVxMEPs(0, "txvr_Model_GetFunctionRef", 0, names, 0, funcs.data()));
    EXPECT_EQ(0u, tvxi_VxIntf_GetVxMEPs(0, "txvr_Model_GetFunctionRef", 2, names, 1, funcs.data()));
    EXPECT_TRUE(Queue().empty());
}

TEST(InterfaceVersion, Texts)
{
    // A version is "v", a major and a minor number of one to eight digits, and then either the end
    // or a dot, after which the rest is ignored: "v1.2.9" gives 1 and 2, and "v0.0." is accepted.
    struct Case {
        const char *Text;
        uint32_t Result;
        InterfaceVersion Version;
    } cases[] = {
        {"v1.2", 1, {1, 2}},
        {"v1.2.9", 1, {1, 2}},
        {"v12345678.87654321", 1, {12345678, 87654321}},
        {"v0.0.", 1, {0, 0}},
        {"v1.", 0, {7, 7}},
        {"v.1", 0, {7, 7}},
        {"v123456789.1", 0, {7, 7}},
        {"v1.123456789", 0, {7, 7}},
        {"1.2", 0, {7, 7}},
        {"v1", 0, {7, 7}},
        {"v1.2x", 0, {7, 7}},
        {"V1.2", 0, {7, 7}},
        {"", 0, {7, 7}},
        {nullptr, 0, {7, 7}},
    };
    for (const Case &c : cases) {
        // Starts at 7.7, which no text in the table yields, so a refused text that still wrote
        // part of the version would show.
        InterfaceVersion version{7, 7};
        EXPECT_EQ(c.Result, tvxi_ConvertVerString(c.Text, &version)) << tvxi_Text(c.Text);
        EXPECT_EQ(c.Version.Major, version.Major) << tvxi_Text(c.Text);
        EXPECT_EQ(c.Version.Minor, version.Minor) << tvxi_Text(c.Text);
    }
    // Both ends belong to the range, and the major number decides before the minor: 0.99 lies
    // below 1.0 for all its high minor, and 1.100 lies just above 1.99.
    const InterfaceVersion low{1, 0}, high{1, 99};
    const InterfaceVersion inside[] = {{1, 0}, {1, 5}, {1, 99}};
    const InterfaceVersion outside[] = {{0, 99}, {1, 100}, {2, 0}};
    for (const InterfaceVersion &v : inside)
        EXPECT_EQ(1u, tvxi_VersionInRange(&low, &v, &high)) << v.Major << "." << v.Minor;
    for (const InterfaceVersion &v : outside)
        EXPECT_EQ(0u, tvxi_VersionInRange(&low, &v, &high)) << v.Major << "." << v.Minor;
}
