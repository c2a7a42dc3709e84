// Model creation, the model table and release: binding a template the first time it gets
// a live model, ids handed out and taken back, the tvk_Model_Unload rule, re-entrant
// creation while the table moves, the status report and the whole-model queries.

#include <cstdio>
#include <cstring>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Flags.h"
#include "ModelIntf.h"
#include "creation_fixture.h"
#include "spine_fixture.h"

namespace creation_test {
namespace {

// The logged calls of one row, as (Key, the n-th argument) pairs.
std::vector<std::pair<uint32_t, uintptr_t>> KeysAndArg(const TestModel &Model, uint32_t Row, size_t Arg)
{
    // Arg counts from zero, so 2 picks the third parameter of a call. The pairs keep the order of
    // the log, so comparing the whole vector checks the order of the calls as well as their
    // arguments.
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const tvxtm_Call &call : Model.Calls(Row))
        out.emplace_back(call.Key, call.Args[Arg]);
    return out;
}

using CreationModels = Creation;

// Follows one template through two lives: bound for the first model, given up with the last, then
// bound again. A life ends when LiveModels falls to 0, and the next creation must count as a first
// instance again.
TEST_F(CreationModels, TheTemplateIsBoundOnceForEachLifeOfItsModels)
{
    TestModel &model = Install();
    Begin();
    EXPECT_EQ(0u, Create());
    EXPECT_EQ(1u, Create());
    EXPECT_EQ(1u, Entry(TVXTM_ROW_TEMPLATE).Calls);
    // tvk_Model_Create(ModelId, TemplateData, FirstInstance, &ModelData).
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{0, 1}, {1, 0}}),
              KeysAndArg(model, TVK_ROW_tvk_Model_Create, 2));
    // The reference count counts templates that use the entry symbol, not models: two live models
    // of one template give 1 here, while LiveModels gives 2.
    EXPECT_EQ(1u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    EXPECT_EQ(2u, TemplateOf(0).LiveModels);
    EXPECT_EQ(model->Template.TemplateData, TemplateOf(0).TemplateData);

    // Release passes Last = 1 for the template's last model only, and only then is the
    // library told to unload, with that model's id and the template data.
    EXPECT_EQ(0, tvx_Model_Release(0));
    // Model 1 is still alive at this point, so releasing model 0 must not unload the library
    // underneath it.
    EXPECT_EQ(0u, Entry(TVK_ROW_tvk_Model_Unload).Calls);
    EXPECT_EQ(0, tvx_Model_Release(1));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{0, 0}, {1, 1}}),
              KeysAndArg(model, TVK_ROW_tvk_Model_Release, 1));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{
                  {1, reinterpret_cast<uintptr_t>(model->Template.TemplateData)}}),
              KeysAndArg(model, TVK_ROW_tvk_Model_Unload, 1));
    EXPECT_EQ(0u, model->Model.LiveInstances);
    EXPECT_EQ(0u, TemplateOf(0).LiveModels);

    // Bound afresh with the new model's id (the id released last comes back first).
    model.ClearLog();
    // Ids 0 and 1 were released in that order, so 1 heads the free list. The log was cleared just
    // before, so the two checks below see calls of the new life alone.
    EXPECT_EQ(1u, Create());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{1, 1}}), KeysAndArg(model, TVXTM_ROW_TEMPLATE, 1));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{1, 1}}), KeysAndArg(model, TVK_ROW_tvk_Model_Create, 2));
    EXPECT_TRUE(Drain().empty());
}

// Each failure leaves the id -2, queues exactly the messages named, marks the template
// unusable for the rest of the session (later creations fail without a message and
// without calling the library) and frees the record: its id is the next one handed out.
struct FailureCase {
    const char *Name;
    // Applied to the library's controls after the session has begun and before the first creation.
    // The lambdas given here capture nothing, which is what lets them convert to a plain function
    // pointer.
    void (*Set)(tvxtm_Control &);
    // Expected message codes in queue order; an empty list means that the creation must fail
    // silently.
    std::vector<uint32_t> Codes;
    // Compared just when a message was queued, so the silent cases hold an empty text that is not
    // looked at.
    const char *FirstText;
};

// Cases are named by their Name in test output.
void PrintTo(const FailureCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Creation already brings the test fixture base, so the parameter comes from WithParamInterface;
// TestWithParam would add that base a second time.
class CreationFailures : public Creation, public ::testing::WithParamInterface<FailureCase> {
};

TEST_P(CreationFailures, LeaveTheTemplateUnusableAndTheRecordFree)
{
    const FailureCase &c = GetParam();
    TestModel &model = Install();
    Begin();
    c.Set(model.Control());
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    auto messages = Drain();
    std::vector<uint32_t> codes;
    for (const Queued &m : messages)
        codes.push_back(m.Code);
    EXPECT_EQ(c.Codes, codes);
    if (!messages.empty()) {
        EXPECT_EQ(c.FirstText, messages[0].Text);
    }
    EXPECT_EQ(kTemplateUnusable, tvxi_Templates.Records[0].State);
    // The first attempt may already have called either entry, depending on the case. The sum is
    // therefore taken now and compared after the second attempt, instead of being expected to be
    // zero.
    const uint32_t calls = model->Entries[TVXTM_ROW_TEMPLATE].Calls + model->Entries[TVK_ROW_tvk_Model_Create].Calls;
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(calls, model->Entries[TVXTM_ROW_TEMPLATE].Calls + model->Entries[TVK_ROW_tvk_Model_Create].Calls);
    // Record 0 must be back at the head of the free list and the used list must be empty. A record
    // left on neither list would be lost to later creations.
    EXPECT_EQ(0u, tvxi_Models.FreeHead);
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Models.UsedHead);
}

// The first two cases are reported with a message, for a missing entry and a null version string.
// The other four come from what the model's own entries return, and end without one. The last
// argument turns Name into part of the test's name, so a Name must be unique and made of
// characters valid there.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreationFailures,
    ::testing::Values(
        FailureCase{"EntryMissing", [](tvxtm_Control &c) { c.Entries[TVK_ROW_tvk_Model_Evaluate].Omit = 1; }, {116},
                    "Ostrel protocol:\nDuring Ostrel call vx_tmodel01000 for Model tmodel,\nOstrel interface function "
                    "name tvk_Model_Evaluate not present.\n"},
        FailureCase{"NullInterfaceVersion", [](tvxtm_Control &c) { c.Model.InterfaceVersion = nullptr; }, {100},
                    "Model tmodel Ostrel Interface Version string \"<NULL>\" is invalid.\n"},
        FailureCase{"TemplateEntryFails", [](tvxtm_Control &c) { c.Entries[TVXTM_ROW_TEMPLATE].FailOnCall = 1; }, {},
                    ""},
        FailureCase{"CreationFails", [](tvxtm_Control &c) { c.Entries[TVK_ROW_tvk_Model_Create].FailOnCall = 1; },
                    {}, ""},
        FailureCase{"NullModelData", [](tvxtm_Control &c) { c.Model.ReturnedData = TVXTM_DATA_NULL; }, {}, ""},
        FailureCase{"FirstWordIsNotTheId", [](tvxtm_Control &c) { c.Model.ReturnedData = TVXTM_DATA_WRONG_KEY; },
                    {}, ""}),
    [](const ::testing::TestParamInfo<FailureCase> &Info) { return std::string(Info.param.Name); });

// Leaving out tvk_Model_PostData does not stop the creation, unlike tvk_Model_Evaluate in the
// failure cases above. The gap shows up when the entry is called.
TEST_F(CreationModels, AnAbsentOptionalEntryIsAnsweredByTheStub)
{
    TestModel &model = Install();
    model.Entry(TVK_ROW_tvk_Model_PostData).Omit = 1;
    Begin();
    ASSERT_EQ(0u, Create());
    EXPECT_TRUE(Drain().empty());
    const ModelRecord &record = Record(0);
    // RawEntries keeps what the library supplied, here null, while CallVector holds what is really
    // called. Calls must go through CallVector, where the gap is filled by a function that returns
    // 0 and queues an error.
    EXPECT_EQ(nullptr, record.RawEntries->Slot[TVK_ROW_tvk_Model_PostData]);
    EXPECT_EQ(0u, TVK_ENTRY(record.CallVector, tvk_Model_PostData)(record.ModelData, nullptr, nullptr, nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr, nullptr));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ("Internal Kelvane Error, attempted to access optional function not implemented by the model.\n",
              messages[0].Text);
}

// A model that releases its own record while it is bound is not created.
TEST_F(CreationModels, AModelReleasedWhileItIsBound)
{
    TestModel &model = Install();
    Begin();
    // tvk_Model_GetVersion is called while the template is being bound, before tvk_Model_Create.
    // The hook thus gives the record away in the middle of a creation that still has to use it.
    model.Entry(TVK_ROW_tvk_Model_GetVersion).Before = [](void *, tvxtm_Call *Call) {
        tvx_Model_Release(Call->Key);
        return 0;
    };
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    EXPECT_EQ(0u, Entry(TVK_ROW_tvk_Model_Create).Calls);
    // The model was not created, so it has no instance to release: the record goes back to the
    // free list without a call to the model's release entry.
    EXPECT_EQ(0u, Entry(TVK_ROW_tvk_Model_Release).Calls);
    EXPECT_EQ(kTemplateUnusable, tvxi_Templates.Records[0].State);
    EXPECT_EQ(0u, tvxi_Models.FreeHead);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationModels, ATemplateWithoutEntryIsNotBound)
{
    Install();
    Begin();
    ASSERT_EQ(0u, Create());
    ASSERT_EQ(0, tvx_Model_Release(0));
    // The normal creation and release above leave a usable template and a free record 0. Clearing
    // the address afterwards reaches the check inside the binding step, which is then called
    // directly on a record set up by hand.
    tvxi_Templates.Records[0].EntryAddress = nullptr;
    const uint32_t id = tvxi_Model_Init("tmodel", 0, nullptr);
    ASSERT_EQ(0u, id);
    // A result of 0 means that the binding failed. The call also frees the record, so the caller
    // must not go on using the id.
    EXPECT_EQ(0u, tvxi_Template_CallVxModel(id));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(99u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    EXPECT_EQ("Model tmodel does not implement \"vx_<Model>\" function.\n", messages[0].Text);
    EXPECT_EQ(kTemplateUnusable, tvxi_Templates.Records[0].State);
    EXPECT_FALSE(tvxi_Model_InUse(id));
    EXPECT_EQ(id, tvxi_Models.FreeHead);
}

// Creates Count models of "tmodel"; every one must succeed.
std::vector<uint32_t> CreateMany(uint32_t Count)
{
    // Uses EXPECT and not ASSERT because a fatal assertion needs a function that returns void. A
    // failed creation is still reported, and its id stays in the list as TVX_MODEL_NONE.
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < Count; ++i) {
        uint32_t id = TVX_MODEL_NONE;
        tvx_Session_CreateModel("tmodel", &id);
        EXPECT_NE(TVX_MODEL_NONE, id);
        ids.push_back(id);
    }
    return ids;
}

TEST_F(CreationModels, OutsideFaultSessionsIdsComeBackLastReleasedFirstAndRisingAfterGrowth)
{
    Install();
    Begin();
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), CreateMany(3));
    tvx_Model_Release(1);
    EXPECT_EQ(1u, Create());
    CreateMany(97); // the table's first 100 records are in use
    tvx_Model_Release(30);
    tvx_Model_Release(10);
    // Record 10 was released after 30, so it comes first, then 30. The free list is now empty and
    // the table grows from 100 to 200 records, whose new ids are handed out rising from 100.
    EXPECT_EQ((std::vector<uint32_t>{10, 30, 100, 101, 102}), CreateMany(5));
    EXPECT_EQ(200u, tvxi_Models.Capacity);
    // 100 records were in use before the growth and 100, 101 and 102 joined them, which makes 103
    // used and leaves 97 of the 200 free.
    EXPECT_EQ(103u, tvxi_Model_GetListLength(tvxi_Models.UsedHead));
    EXPECT_EQ(97u, tvxi_Model_GetListLength(tvxi_Models.FreeHead));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationModels, AFaultSessionNeverHandsOutAnIdTwice)
{
    Install();
    Begin(TVX_APP_FAULT);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), CreateMany(3));
    tvx_Model_Release(1);
    // Id 1 was just released, yet the next one is 3: a fault session passes over released records.
    // The 96 creations that follow take 4 to 99 and fill the table.
    EXPECT_EQ(3u, Create());
    // Growth relinks the free list; released records stay spent.
    CreateMany(96);
    // Releases 48 models, ids 2 to 49. If their records came back into circulation, some of the
    // 120 creations below would receive them.
    for (uint32_t id = 2; id < 50; ++id)
        tvx_Model_Release(id);
    std::set<uint32_t> later;
    for (uint32_t id : CreateMany(120))
        later.insert(id);
    // A set drops duplicates, so a size of 120 proves that the ids differ, and a smallest id of
    // 100 proves that none of the released ones came back. The ids run from 100 to 219.
    EXPECT_EQ(120u, later.size());
    EXPECT_EQ(100u, *later.begin());
    // A failed creation spends its id too; a failed binding does not.
    Model().Entry(TVK_ROW_tvk_Model_Create).FailOnCall = Entry(TVK_ROW_tvk_Model_Create).Calls + 1;
    // FailOnCall was set to one more than the calls made so far, so it hits this creation. It
    // takes id 220 and spends it, which leaves 221 at the head of the free list.
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    EXPECT_EQ(221u, tvxi_Models.FreeHead);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationModels, AFailedBindingInAFaultSessionGivesItsIdBack)
{
    TestModel &model = Install();
    model.Entry(TVK_ROW_tvk_Model_ConvergeFault).Omit = 1;
    Begin(TVX_APP_FAULT);
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    EXPECT_EQ((std::vector<uint32_t>{116}), DrainCodes());
    // The binding failed before a model was created under id 0, so the id can be offered again
    // even in a fault session.
    EXPECT_EQ(0u, tvxi_Models.FreeHead);
}

TEST_F(CreationModels, MinimumModelReservesTheLowIds)
{
    Install();
    Begin(TVX_APP_FAULT);
    // 150 lies beyond the first 100 records, so the table has to grow to reach it. The minimum
    // itself is reserved too: the first id handed out is 151.
    EXPECT_EQ(0, tvx_Session_SetMinimumModel(150));
    EXPECT_EQ((std::vector<uint32_t>{151, 152}), CreateMany(2));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationModels, MinimumModelBelowTheCapacity)
{
    Install();
    Begin(TVX_APP_FAULT);
    // Here the minimum lies inside the existing table, so ids 0 to 20 are set aside without any
    // need for growth.
    tvx_Session_SetMinimumModel(20);
    EXPECT_EQ((std::vector<uint32_t>{21, 22}), CreateMany(2));
}

TEST_F(CreationModels, MinimumModelThatCannotBeReachedIsRefused)
{
    Install();
    Begin(TVX_APP_FAULT);
    // The values sit at the top of the 32-bit range. Adding 100, the step by which the table
    // grows, to the smallest gives exactly 0xFFFFFFFF; added to the other two it wraps past zero.
    for (uint32_t minimum : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFF9Bu}) {
        EXPECT_EQ(1, tvx_Session_SetMinimumModel(minimum));
        auto messages = Drain();
        ASSERT_EQ(1u, messages.size());
        // The longest text is "0xffffffff", ten characters and the terminator, so 16 bytes are
        // enough.
        char value[16];
        std::snprintf(value, sizeof value, "%#x", minimum);
        EXPECT_EQ(10u, messages[0].Code);
        EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
        EXPECT_EQ(std::string("TAVRE protocol:\nBad argument to TAVRE function tvx_Session_SetMinimumModel: argument "
                              "MinimumModel = ") + value + "\n",
                  messages[0].Text);
    }
    // Nothing was reserved.
    EXPECT_EQ(100u, tvxi_Models.Capacity);
    // Id 0 is still the first one, so the refused calls left the free list as it was.
    EXPECT_EQ(0u, Create());
}

// A model that creates further models from inside its own creation: the table grows
// (its records move) while the outer creation waits for the model.
TEST_F(CreationModels, CreationInsideAModelEntryWhileTheTableMoves)
{
    TestModel &model = Install();
    Begin();
    // The hook is a lambda without captures, so it can reach this vector just because the vector
    // is static.
    static std::vector<uint32_t> inner;
    model.Entry(TVK_ROW_tvk_Model_Create).Before = [](void *, tvxtm_Call *Call) {
        // The inner creations run through this same hook. Without the test for the outermost call
        // and for model 0, each of them would start 150 more.
        if (Call->Depth == 0 && Call->Key == 0)
            inner = CreateMany(150);
        return 0;
    };
    EXPECT_EQ(0u, Create());
    ASSERT_EQ(150u, inner.size());
    // The outer creation already holds id 0 while it waits, so the inner ones receive 1 to 150.
    // That makes 151 records and forces the table from 100 to 200.
    EXPECT_EQ(1u, inner.front());
    EXPECT_EQ(150u, inner.back());
    EXPECT_EQ(200u, tvxi_Models.Capacity);
    // The outer creation must finish in the record at its new place. A pointer to the record kept
    // across the call into the model would be stale after the growth, so the record has to be
    // found again by its id.
    EXPECT_EQ(kModelCreated, Record(0).ProtocolState);
    EXPECT_EQ(0u, *static_cast<uint32_t *>(Record(0).ModelData));
    EXPECT_EQ(151u, TemplateOf(0).LiveModels);
    EXPECT_EQ(151u, model->Model.LiveInstances);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(0, tvx_Model_Release(TVX_MODEL_ALL));
    EXPECT_EQ(0u, model->Model.LiveInstances);
    EXPECT_EQ(1u, Entry(TVK_ROW_tvk_Model_Unload).Calls);
}

// A model that asks for its own release, or for all models' release, while it is being
// released is released once.
TEST_F(CreationModels, ReleaseFromInsideTheModelsOwnRelease)
{
    TestModel &model = Install();
    Begin();
    CreateMany(3);
    // Releasing model 1 asks for model 1 again, which must do nothing, and then for all models,
    // which releases 0 and 2 from inside the call. Their own hooks repeat both requests, yet the
    // total has to stay at three calls.
    model.Entry(TVK_ROW_tvk_Model_Release).Before = [](void *, tvxtm_Call *Call) {
        tvx_Model_Release(Call->Key);
        tvx_Model_Release(TVX_MODEL_ALL);
        return 0;
    };
    EXPECT_EQ(0, tvx_Model_Release(1));
    EXPECT_EQ(3u, Entry(TVK_ROW_tvk_Model_Release).Calls);
    EXPECT_EQ(0u, model->Model.LiveInstances);
    EXPECT_EQ(0u, model->Model.BadModelData);
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Models.UsedHead);
    EXPECT_EQ(1u, Entry(TVK_ROW_tvk_Model_Unload).Calls);
    EXPECT_EQ(0u, TemplateOf(1).LiveModels);
}

TEST_F(CreationModels, ReleaseOfAllModelsUnderDebug)
{
    Install();
    Begin();
    CreateMany(3);
    tvxi_Session_Flags |= kFlagDebug;
    tvx_Model_Release(TVX_MODEL_ALL);
    auto messages = Drain();
    // One warning covers the whole request, although three models were released by it.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(137u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_WARNING, messages[0].Severity);
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Models.UsedHead);
    // The list was emptied head first: the last one released (0) comes back first.
    EXPECT_EQ(0u, Create());
}

TEST_F(CreationModels, ReleaseWritesStatisticsAndForgetsTheIdInQueuedMessages)
{
    Install();
    Begin();
    CreateMany(2);
    // Two of the four counters get different values and the others stay 0, so a mixed-up line in
    // the statistics would show.
    Record(1).InputEvents = 4;
    Record(1).Evaluations = 7;
    // Queued for model 1 (it is not initialised yet).
    tvx_Model_DumpMemory(1, "m");
    tvxi_Session_Flags |= kFlagStatistics;
    tvx_Model_Release(1);
    const std::string trace = spine_test::ReadFile("kvl_trace.out");
    EXPECT_NE(std::string::npos, trace.find("\n\nStatistics for tmodel (id = 0x1):\n\n    Input  events :  4\n    Output "
                                            "events :  0\n    Wakeup events :  0\n    Evaluations   :  7\n"))
        << trace;
    EXPECT_EQ(1u, Create()); // the same id again: the message must not name it
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(14u, messages[0].Code);
    // The message survives the release with its code, but its model is cleared together with the
    // format bit. Otherwise it would seem to speak of the new model that now holds id 1.
    EXPECT_EQ(TVX_MODEL_NONE, messages[0].Model);
    EXPECT_EQ(0u, messages[0].Format & TVX_FORMAT_HAS_MODEL);
}

TEST_F(CreationModels, ModelsOfTwoTemplatesSharingALibraryNeverUnload)
{
    // Both fields are set so that the second .mdl file leads to the library and entry symbol of
    // the first, instead of a library of its own.
    MdlFile second;
    second.EntrySymbol = kTestModel.EntrySymbol;
    second.LibraryFile = "tmodel01000.so";
    Install();
    // The same library, as the model at another .mdl version: a second template.
    Tree.InstallModel(kTestModel.Physical, "02000", second);
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000"), KvlModLine("tmodel", "02000", {"tmodel2k"})});
    Begin();
    EXPECT_EQ(0u, Create("tmodel"));
    EXPECT_EQ(1u, Create("tmodel2k"));
    // Two templates, one entry address: the registry counts 2 uses of the symbol, and the template
    // entry is called once for each template.
    EXPECT_NE(Record(0).Template, Record(1).Template);
    EXPECT_EQ(TemplateOf(0).EntryAddress, TemplateOf(1).EntryAddress);
    EXPECT_EQ(2u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    EXPECT_EQ(2u, Entry(TVXTM_ROW_TEMPLATE).Calls);
    tvx_Model_Release(0);
    tvx_Model_Release(1);
    EXPECT_EQ(2u, Entry(TVK_ROW_tvk_Model_Release).Calls);
    // Each release was of its template's last model, but the library serves both templates, so the
    // unload entry is not called even after the second one.
    EXPECT_EQ(0u, Entry(TVK_ROW_tvk_Model_Unload).Calls);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationModels, StatusReport)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    // A model that is created but not initialised is refused with code 14. The state is then set
    // by hand, which lets the report run without a real initialisation.
    tvx_Model_Report(0);
    EXPECT_EQ((std::vector<uint32_t>{14}), DrainCodes()); // not initialised yet
    Record(0).ProtocolState = kModelInitialized;
    // The expected report is built from parts because both reports below share this head, the
    // attributes and the windows. Just the version and timing constraint lines differ between
    // them.
    const std::string head = "<<Status Report>>\nModel Logical Name: tmodel\nModel Physical Name: tmodel\n"
                             "Model '.mdl' Version: 01000\nModel Directory: " +
                             Tree.ModelsDir() + "/tmodel\nModel '.kvl' Name: tmodel 01000 (" + Tree.RootKvl() +
                             ")\n";
    const std::string attributes = "InstanceName: Attribute value not available\nTimingVersion: TM-TYP\n"
                                   "DelayRange: typ\nvxmInstanceId: NONE\nMemoryFile: Attribute value not available\n";
    const std::string windows = "Kelvane Windows Status:\n    COUNT \"Evaluation counter (Read Only)\": 0x00\n"
                                "    REG \"Scratch register\": 0x0\n"
                                "    MEM[4] \"Scratch memory\": <array of values not displayed>\n";
    tvx_Model_Report(0);
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_NOTE, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[0].Type);
    EXPECT_EQ(0u, messages[0].Code);
    EXPECT_EQ(3u, messages[0].Format);
    EXPECT_EQ(0u, messages[0].Model);
    EXPECT_EQ(head +
                  "Model-reported Version of Main Shared Library: 01000\nModel-reported Version of Ostrel Interface: "
                  "v1.0\n" +
                  attributes + "Timing Constraints: On\n" + windows,
              messages[0].Text);

    // Failing or empty answers turn their lines into the "not available" forms.
    model.Entry(TVK_ROW_tvk_Model_GetVersion).FailOnCall = TVXTM_ALWAYS;
    model.Entry(TVK_ROW_tvk_Constraint_GetMode).FailOnCall = TVXTM_ALWAYS;
    // The failing entries do not stop the report: it is still one message, with the affected lines
    // replaced.
    tvx_Model_Report(TVX_MODEL_ALL);
    messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(head +
                  "Model-reported Version of Main Shared Library: not available\nModel-reported Version of Ostrel "
                  "Interface: not available\n" +
                  attributes + "Timing Constraints: not available\n" + windows,
              messages[0].Text);
}

TEST_F(CreationModels, WholeModelQueries)
{
    TestModel &model = Install({}, {"cpu"});
    Begin();
    ASSERT_EQ(0u, Create("CPU"));
    void *templateData = nullptr;
    void *modelData = nullptr;
    tvx_Model_GetDataBlock(0, &templateData, &modelData);
    EXPECT_EQ(model->Template.TemplateData, templateData);
    EXPECT_EQ(Record(0).ModelData, modelData);
    const char *name = nullptr;
    tvx_Model_GetFunctionName(0, &name);
    EXPECT_STREQ("Test", name);
    tvx_Model_GetSubfunctionName(0, &name);
    EXPECT_STREQ("Undefined", name);
    tvx_Model_GetTemplateName(0, &name);
    EXPECT_STREQ("cpu", name); // as the configuration file spells it
    EXPECT_TRUE(Drain().empty());

    // A failing model map leaves the name null; a refused call leaves every output empty.
    model.Entry(TVK_ROW_tvk_ModelMap_GetStringValue).FailOnCall = TVXTM_ALWAYS;
    // Set to something other than null first, so that the null below proves that the call wrote
    // the output. The two data pointers are prepared in the same way.
    name = "x";
    tvx_Model_GetFunctionName(0, &name);
    EXPECT_EQ(nullptr, name);
    templateData = modelData = &name;
    tvx_Model_GetDataBlock(TVX_MODEL_NONE, &templateData, &modelData);
    EXPECT_EQ(nullptr, templateData);
    EXPECT_EQ(nullptr, modelData);
    // The one message belongs to the call with the invalid id. The failing model map was answered
    // with a null name and no message.
    EXPECT_EQ((std::vector<uint32_t>{130}), DrainCodes());
}

TEST_F(CreationModels, DumpMemoryGoesStraightToTheModelsCommandEntry)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    Record(0).ProtocolState = kModelInitialized;
    tvx_Model_DumpMemory(0, "memory.txt");
    auto calls = model.Calls(TVK_ROW_tvk_Model_Command);
    ASSERT_EQ(1u, calls.size());
    EXPECT_STREQ("DumpMemory memory.txt", calls[0].Text);
    EXPECT_EQ(2u, calls[0].Args[1]);

    // A null file name is refused before the model is reached, so the count of command calls below
    // stays at 1.
    tvx_Model_DumpMemory(0, nullptr);
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Model_DumpMemory: argument MemoryFileName = NULL\n",
              messages[0].Text);
    EXPECT_EQ(1u, Entry(TVK_ROW_tvk_Model_Command).Calls);
}

TEST_F(CreationModels, RegisterModelChecksTheSessionId)
{
    Install();
    Begin();
    // Starts at 0, a valid id, so that TVX_MODEL_NONE afterwards shows that the refused call wrote
    // the output.
    uint32_t id = 0;
    tvx_Session_RegisterModel(3, "tmodel", &id);
    EXPECT_EQ(TVX_MODEL_NONE, id);
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(143u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[0].Type);
    EXPECT_EQ("TAVRE protocol:\nSessionID 3 not recognized. Unable to execute function tvx_Session_RegisterModel.\n",
              messages[0].Text);
    // Session 3 becomes known this way, and the same call now succeeds. It gets id 0, so the
    // refused attempt used up no record.
    tvxi_Session.LastSessionId = 3;
    tvx_Session_RegisterModel(3, "tmodel", &id);
    EXPECT_EQ(0u, id);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationModels, TessikIsNotedBeforeAnyCheck)
{
    Begin();
    tvxi_Session.State = kSessionNone; // the context check refuses
    Create("tessik");
    // The name is recorded although the creation itself is refused. PreserveAtEnd stays 0 until
    // MultiSession is set as well, as the second request shows.
    EXPECT_EQ(1u, tvxi_Session.TessikRequested);
    EXPECT_EQ(0u, tvxi_Session.PreserveAtEnd);
    tvxi_Session.MultiSession = 1;
    Create("tessik");
    EXPECT_EQ(1u, tvxi_Session.PreserveAtEnd);
    // Reset so that a creation under another name would be seen if it set the flag again.
    tvxi_Session.PreserveAtEnd = 0;
    Create("tmodel");
    EXPECT_EQ(0u, tvxi_Session.PreserveAtEnd);
}

TEST_F(CreationModels, EventsTheModelRegisteredAreReadBack)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    // The checks below read these values back: port 3, value TVX_LOGIC_Z, low time 25 and type 1
    // for the output, and low time 40 for the wakeup.
    model->Model.ExtraOutput = {1, 3, TVX_LOGIC_Z, 0, 25, 1};
    model->Model.ExtraWakeup = {1, 0, 40};
    tvx_Model_Evaluate(0, 0, 10);
    uint32_t count = 0;
    const uint32_t *ports = nullptr, *values = nullptr, *high = nullptr, *low = nullptr, *types = nullptr;
    tvx_Model_GetOutputEvents(0, &count, &ports, &values, &high, &low, &types);
    // The model may register outputs of its own, so the extra one is looked for at the end. The
    // check is fatal because count - 1 would wrap around if count were 0.
    ASSERT_GE(count, 1u);
    // The caller receives the record's own array and not a copy, so the pointer depends on the
    // library's storage.
    EXPECT_EQ(Record(0).Loop->Outputs.Port, ports);
    EXPECT_EQ(3u, ports[count - 1]);
    EXPECT_EQ(TVX_LOGIC_Z, values[count - 1]);
    EXPECT_EQ(25u, low[count - 1]);
    EXPECT_EQ(1u, types[count - 1]);
    tvx_Model_GetWakeupEvents(0, &count, &high, &low);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(40u, low[0]);
    EXPECT_TRUE(Drain().empty());
}

} // namespace
} // namespace creation_test
