// Model creation as a host sees it: a session begun through the shared library over a
// library tree named by KVL_HOME, the configurable test model bound, created and
// released, with every failure of binding, description file and library reported by its
// messages; ids handed out in logic and fault sessions; models created from inside a
// model entry; the services a model asks for and the events it registers.

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavre_host.h"
#include "testmodel_tree.h"

namespace {

using namespace tavre_test;

// The host of the running test, for hooks that call back into the library.
const tvx_EntryTable *Api = nullptr;

// Fixture that owns the library tree, the host and the installed test model. A test calls Install,
// then Begin, then Create; Model and Calls dereference the pointer that Install fills, so a test
// that builds its tree by hand must not use them.
class CreationHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears variables inherited from the developer's shell, so that the session's setup
        // depends on the temporary tree alone.
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        // The final 1 overwrites a KVL_HOME that is already set; with 0 an inherited value would
        // win and the tests would run against another tree.
        setenv("KVL_HOME", Tree.Root().c_str(), 1);
        // Refreshed for each test, because the table belongs to this fixture's Host_ and the
        // pointer is stale once the fixture is destroyed.
        Api = &Host_.Table();
    }

    // The test model installed as "tmodel" 01000 and configured.
    TestModel &Install(const MdlFile &Records = MdlFile{})
    {
        // The returned reference points into Model_, so it holds until the fixture is destroyed or
        // Install is called again.
        Model_ = std::make_unique<TestModel>(AddTestModel(Tree, kTestModel, Records));
        Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
        return *Model_;
    }

    // Begins the session; its note 142 is drained.
    void Begin(uint32_t Type = TVX_APP_LOGIC)
    {
        // The result is not checked and the drain below discards whatever was queued, so a begin
        // that fails shows only in the test's later expectations.
        Host_->tvx_Session_Begin("v1.2", Type, "host");
        Host_.Drain();
    }

    // Returns the id alone; a failure shows as TVX_MODEL_NONE, and its messages stay queued for
    // the test to drain.
    uint32_t Create(const char *Name = "tmodel")
    {
        // The start value is neither an id the tests expect nor TVX_MODEL_NONE, so a call that
        // leaves the output unwritten fails the comparison either way.
        uint32_t id = 0x12345;
        Host_->tvx_Session_CreateModel(Name, &id);
        return id;
    }

    // Keeps the ids in creation order, which the tests of id reuse compare element by element.
    std::vector<uint32_t> CreateMany(uint32_t Count)
    {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < Count; ++i)
            ids.push_back(Create());
        return ids;
    }

    // Inside a test, this-> is the built-in arrow and reaches the fixture's members; (*this)->
    // selects this operator and so calls the library's entry table.
    const tvx_EntryTable *operator->() const { return &Host_.Table(); }
    TestModel &Model() { return *Model_; }
    uint32_t Calls(uint32_t Row) { return Model_->Entry(Row).Calls; }
    std::vector<DrainedMessage> Drain() { return Host_.Drain(); }
    std::vector<uint32_t> DrainCodes() { return Host_.DrainCodes(); }

    // Declared ahead of Host_ and Model_, so it is destroyed after them and the files outlive the
    // host that uses them.
    LibraryTree Tree;

private:
    Host Host_;
    std::unique_ptr<TestModel> Model_;
};

// (Key, FirstInstance) of each tvk_Model_Create call.
std::vector<std::pair<uint32_t, uintptr_t>> Creations(const TestModel &Model)
{
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    // The key is the id of the model being created, and the pairs keep the order in which the
    // calls were recorded.
    for (const tvxtm_Call &call : Model.Calls(TVK_ROW_tvk_Model_Create))
        out.emplace_back(call.Key, call.Args[2]);
    return out;
}

// Follows one template through two bindings. Two creations share the first binding, the second
// release unloads it, and the next creation binds afresh.
TEST_F(CreationHost, CreateCreateReleaseBothCreateAgain)
{
    TestModel &model = Install();
    Begin();
    EXPECT_EQ(0u, Create());
    EXPECT_EQ(1u, Create());
    EXPECT_EQ(1u, Calls(TVXTM_ROW_TEMPLATE));
    EXPECT_EQ(2u, model->Model.LiveInstances);
    EXPECT_EQ(0, (*this)->tvx_Model_Release(0));
    EXPECT_EQ(0, (*this)->tvx_Model_Release(1));
    EXPECT_EQ(0u, model->Model.LiveInstances);
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_Unload));
    // Ids 0 and 1 are both free here, and the one handed out is 1, the last released, not the
    // lowest.
    EXPECT_EQ(1u, Create());
    EXPECT_EQ(2u, Calls(TVXTM_ROW_TEMPLATE));
    EXPECT_EQ(1u, model.Calls(TVXTM_ROW_TEMPLATE).back().Key);
    // FirstInstance is 1 for the first creation after each binding and 0 otherwise: id 1 appears
    // first with 0, as the second instance, and then with 1 after the rebinding.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{0, 1}, {1, 0}, {1, 1}}), Creations(model));
    EXPECT_TRUE(Drain().empty());
    // The session's end releases the model that is left.
    (*this)->tvx_Session_End();
    EXPECT_EQ(0u, model->Model.LiveInstances);
    // The count goes from 1 to 2 without an explicit release, so ending the session must unload
    // the library as well as drop the instance.
    EXPECT_EQ(2u, Calls(TVK_ROW_tvk_Model_Unload));
}

// One way to make binding fail. Set alters the test model's control block before the first
// creation, Codes lists all expected messages in order, and LastText is compared with the last one
// only.
struct BindingCase {
    const char *Name;
    void (*Set)(tvxtm_Control &);
    std::vector<uint32_t> Codes;
    const char *LastText;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const BindingCase &Case, std::ostream *Out) { *Out << Case.Name; }

class CreationHostBinding : public CreationHost, public ::testing::WithParamInterface<BindingCase> {
};

// Each binding failure leaves the id -2 after exactly its messages; later creations of
// the name fail silently.
TEST_P(CreationHostBinding, FailsWithItsMessages)
{
    const BindingCase &c = GetParam();
    TestModel &model = Install();
    Begin();
    // Must follow Install, which creates the control block, and precede the first Create, which
    // does the binding.
    c.Set(model.Control());
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    // Emptying the queue here lets the second drain show only what the second creation adds.
    auto messages = Drain();
    std::vector<uint32_t> codes;
    for (const DrainedMessage &m : messages)
        codes.push_back(m.Code);
    EXPECT_EQ(c.Codes, codes);
    // Must stop the test when nothing was queued, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(c.LastText, messages.back().Text);
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    EXPECT_TRUE(Drain().empty());
    // The template entry ran once for two creations, so the failed binding is remembered and not
    // tried again.
    EXPECT_EQ(1u, Calls(TVXTM_ROW_TEMPLATE));
}

// The generator at the end turns each Name into part of the test's name, so names must be unique
// and hold only letters and digits. In ServiceCounts the delta of 1 makes the two counts differ,
// 35 against 36.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreationHostBinding,
    ::testing::Values(
        BindingCase{"RequiredEntryMissing", [](tvxtm_Control &c) { c.Entries[TVK_ROW_tvk_Model_Initialize].Omit = 1; },
                    {116},
                    "Ostrel protocol:\nDuring Ostrel call vx_tmodel01000 for Model tmodel,\nOstrel interface function "
                    "name tvk_Model_Initialize not present.\n"},
        BindingCase{"NullEntry", [](tvxtm_Control &c) { c.Entries[TVK_ROW_tvk_Model_Evaluate].NullFunc = 1; }, {116},
                    "Ostrel protocol:\nDuring Ostrel call vx_tmodel01000 for Model tmodel,\nOstrel interface function "
                    "name <Null function pointer> found.\n"},
        BindingCase{"BadInterfaceVersion", [](tvxtm_Control &c) { c.Model.InterfaceVersion = "v1"; }, {100},
                    "Model tmodel Ostrel Interface Version string \"v1\" is invalid.\n"},
        BindingCase{"NewerInterface", [](tvxtm_Control &c) { c.Model.InterfaceVersion = "v2.0"; }, {101},
                    "Model tmodel requires a newer version of libtavre or does not\nimplement sufficient functionality "
                    "to comply with the\nOstrel interface.\n"},
        // The service getter's own complaints end the binding when the model gives up.
        BindingCase{"ServiceVersion", [](tvxtm_Control &c) { c.Template.ServiceVersion = "1.0"; }, {100},
                    "Model tmodel Ostrel Interface Version string \"1.0\" is invalid.\n"},
        BindingCase{"NullServiceNames", [](tvxtm_Control &c) { c.Template.NullServiceNames = 1; }, {107},
                    "Ostrel protocol:\nBad argument found in Ostrel function txvr_Model_GetService: argument "
                    "ServiceNames = <Null Pointer>.\n"},
        BindingCase{"ServiceCounts", [](tvxtm_Control &c) { c.Template.ServiceFuncsCountDelta = 1; }, {118},
                    "Ostrel protocol:\nUnmatching arguments in Ostrel function txvr_Model_GetService:\nModel tmodel, "
                    "argument ServiceCount = 35, but argument ServiceFuncsCount = 36.\n"}),
    [](const ::testing::TestParamInfo<BindingCase> &Info) { return std::string(Info.param.Name); });

// With model_debug on, the getter also reports unsorted and unknown service names.
TEST_F(CreationHost, ServiceNamesUnderModelDebug)
{
    TestModel &model = Install();
    Begin();
    (*this)->tvx_Session_Command("model_debug on");
    // The control block keeps only a pointer to this array, so static storage keeps the names
    // valid whenever the model asks for them. "DefineWindow" before "DefineOutput" is the wrong
    // order, as W sorts after O.
    static const char *const unsorted[] = {"txvr_Event_DefineWindow", "txvr_Event_DefineOutput"};
    model->Template.ServiceNames = unsorted;
    model->Template.ServiceCount = 2;
    // Makes the model carry on after the getter's complaint, so the creation below still yields id
    // 0 although a message is queued.
    model->Template.IgnoreServiceResult = 1;
    EXPECT_EQ(0u, Create());
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(115u, messages[0].Code);
    EXPECT_EQ("Ostrel protocol:\nDuring Ostrel call txvr_Model_GetService for Model tmodel, names "
              "txvr_Event_DefineWindow and txvr_Event_DefineOutput\nnot sorted in alphabetical order.\n",
              messages[0].Text);

    // These two are in alphabetical order, so the unknown name is the only thing left to report.
    static const char *const unknown[] = {"txvr_Event_DefineOutput", "txvr_No_Such"};
    // The new names count only at the next binding; releasing the sole model below unloads the
    // library, and the following Create binds it again.
    model->Template.ServiceNames = unknown;
    (*this)->tvx_Model_Release(0);
    EXPECT_EQ(0u, Create());
    messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Ostrel protocol:\nDuring Ostrel call txvr_Model_GetService for Model tmodel,\nrequested service "
              "function name txvr_No_Such is unknown.\n",
              messages[0].Text);
    // Results match the names by index: the known service is delivered and the unknown one comes
    // back null.
    EXPECT_NE(nullptr, model->Template.ServiceGot[0]);
    EXPECT_EQ(nullptr, model->Template.ServiceGot[1]);
}

// A missing optional entry is bound silently; the stub answers a call of it.
TEST_F(CreationHost, AbsentPostDataEntryAnsweredByTheStub)
{
    // Unlike tvk_Model_Initialize, whose absence ends the binding with message 116, this entry may
    // be left out: creation stays silent and only a call of it queues a message.
    TestModel &model = Install();
    model.Entry(TVK_ROW_tvk_Model_PostData).Omit = 1;
    Begin();
    ASSERT_EQ(0u, Create());
    EXPECT_TRUE(Drain().empty());
    uint32_t control[8] = {}, integers[4] = {}, logic[4] = {}, outControl[8] = {}, outIntegers[4] = {},
             outLogic[4] = {};
    char text[256] = "";
    (*this)->tvx_Model_PostData(0, control, integers, logic, "", outControl, outIntegers, outLogic, text);
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].Code);
    EXPECT_EQ("Internal Kelvane Error, attempted to access optional function not implemented by the model.\n",
              messages[0].Text);
}

TEST_F(CreationHost, ADescriptionWithoutALibraryForTheSessionsType)
{
    MdlFile records;
    // The description covers letters L and F, while the session below is of type G, so the lookup
    // finds no library entry.
    records.Letters = "LF";
    Install(records);
    Begin(TVX_APP_GENERAL);
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(124u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ("The file '" + Tree.ModelsDir() +
                  "/tmodel/x86_linux/tmodel01000.mdl' contains no MLB entry, Application Type 'G': General "
                  "applications not supported for this model.\n",
              messages[0].Text);
    // The refusal comes before any entry of the model's library is called.
    EXPECT_EQ(0u, Calls(TVXTM_ROW_TEMPLATE));
}

// Each library problem queues its messages once; the template stays unusable and a later
// creation of the name is refused silently.
TEST_F(CreationHost, ALibraryThatIsNotASharedLibrary)
{
    // Installs the model's files without the test model's control block, so Model_ stays empty and
    // Calls can't be used in this test.
    const std::string modelDir = Tree.InstallModel("tmodel", "01000");
    const std::string path = modelDir + "/x86_linux/tmodel01000.so";
    // The file exists under the expected name, so the search succeeds and it is the loading that
    // fails.
    WriteTextFile(path, "#!/bin/sh\n");
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
    Begin();
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    auto messages = Drain();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(30u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    const std::string head = "The file '" + path + "' is not recognized to be a dynamic\nshared library: (";
    // Only the text up to the parenthesis is compared; the reason that follows it is left open.
    EXPECT_EQ(head, messages[0].Text.substr(0, head.size()));
    EXPECT_EQ(95u, messages[1].Code);
    EXPECT_EQ("Unable to dynamically load file '" + path + "'\n", messages[1].Text);
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationHost, AMissingLibrary)
{
    // No shared library is written, so the description file is found and read but the library it
    // names is not.
    const std::string modelDir = Tree.InstallModel("tmodel", "01000");
    // With the alias, the message must name the model as the caller did, 'cpu', while its file
    // names still use tmodel01000.
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000", {"cpu"})});
    Begin(TVX_APP_FAULT);
    EXPECT_EQ(TVX_MODEL_NONE, Create("cpu"));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(123u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[0].Type);
    EXPECT_EQ("The kvl file '" + Tree.RootKvl() + "'\nspecified that model 'cpu' should be version '01000'.\n"
              "Ostrel therefore read the mdl file '" + modelDir + "/x86_linux/tmodel01000.mdl'\nand found that the "
              "model's Main Shared Library (MLB) is\n'tmodel01000.so' for Application Type 'F'.\nOstrel can't find a "
              "file name 'tmodel01000.so' in either the directory\n'" + modelDir + "/x86_linux' or '" +
                  Tree.PlatformLibDir() + "'.\n",
              messages[0].Text);
}

// A logic session reuses released ids before it hands out new ones.
TEST_F(CreationHost, IdsInALogicSession)
{
    Install();
    Begin();
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), CreateMany(3));
    (*this)->tvx_Model_Release(1);
    EXPECT_EQ(1u, Create());
    // Brings the live models to 100, ids 0 to 99, so that the two releases below leave the only
    // gaps.
    CreateMany(97);
    (*this)->tvx_Model_Release(60);
    (*this)->tvx_Model_Release(20);
    // The gaps 20 and 60 are filled first, whatever the order of release, and then numbering
    // continues at 100.
    EXPECT_EQ((std::vector<uint32_t>{20, 60, 100, 101}), CreateMany(4));
    EXPECT_TRUE(Drain().empty());
}

// A fault session does not hand out a released id again: after 1 is released, the next id is 3.
TEST_F(CreationHost, IdsInAFaultSession)
{
    Install();
    Begin(TVX_APP_FAULT);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), CreateMany(3));
    (*this)->tvx_Model_Release(1);
    EXPECT_EQ(3u, Create());
    // With the four creations above this makes 100 ids, 0 to 99, all used up even after the
    // release of every model.
    CreateMany(96);
    (*this)->tvx_Model_Release(TVX_MODEL_ALL);
    // A set drops duplicates, so a size of 150 proves the ids distinct, and its first element is
    // the smallest: 100, just past the earlier ones.
    std::set<uint32_t> ids;
    for (uint32_t id : CreateMany(150))
        ids.insert(id);
    EXPECT_EQ(150u, ids.size());
    EXPECT_EQ(100u, *ids.begin());
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CreationHost, MinimumModelInAFaultSession)
{
    Install();
    Begin(TVX_APP_FAULT);
    EXPECT_EQ(0, (*this)->tvx_Session_SetMinimumModel(150));
    // The minimum itself is not handed out; numbering starts one above it.
    EXPECT_EQ(151u, Create());
    // Too late once a model was created.
    (*this)->tvx_Session_SetMinimumModel(300);
    // The drain covers the whole test, so it also shows that the first call and the creation
    // queued nothing.
    EXPECT_EQ((std::vector<uint32_t>{6}), DrainCodes());
}

// A model that creates further models while it initialises (an HDL design that
// instantiates models): the table grows and its records move under the outer call.
TEST_F(CreationHost, ModelsCreatedInsideTvkModelInitialize)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    // Static, so that the hook below can use it without a capture.
    static std::vector<uint32_t> inner;
    model.Entry(TVK_ROW_tvk_Model_Initialize).Before = [](void *, tvxtm_Call *Call) {
        // The inner models' initialisations reach this same hook; without the check on key 0 each
        // of them would create 150 more.
        if (Call->Key != 0)
            return 0;
        for (int i = 0; i < 150; ++i) {
            uint32_t id = TVX_MODEL_NONE;
            // The hook has no access to the fixture, so it calls the library through Api.
            Api->tvx_Session_CreateModel("tmodel", &id);
            inner.push_back(id);
            Api->tvx_Model_Initialize(id);
        }
        return 0;
    };
    EXPECT_EQ(0, (*this)->tvx_Model_Initialize(0));
    ASSERT_EQ(150u, inner.size());
    EXPECT_EQ(1u, inner.front());
    EXPECT_EQ(150u, inner.back());
    // One call for the outer model and 150 for the inner ones.
    EXPECT_EQ(151u, Calls(TVK_ROW_tvk_Model_Initialize));
    // Every model is initialised: the calls that need it are accepted.
    for (uint32_t id : {0u, 1u, 150u}) {
        // Starts at a value other than the expected -15, so a refused call that leaves it
        // unwritten is noticed.
        int32_t unit = 0;
        (*this)->tvx_Model_GetMaxSimTimeUnit(id, &unit);
        EXPECT_EQ(-15, unit) << id;
    }
    EXPECT_TRUE(Drain().empty());
    (*this)->tvx_Model_Release(TVX_MODEL_ALL);
    EXPECT_EQ(0u, model->Model.LiveInstances);
    EXPECT_EQ(0u, model->Model.BadModelData);
}

// The event arrays a model registers reach the host after an evaluation; a service
// called with the key of a released model is refused (106).
TEST_F(CreationHost, EventsRegisteredAndReadBack)
{
    TestModel &model = Install();
    Begin();
    ASSERT_EQ(0u, Create());
    (*this)->tvx_Model_Initialize(0);
    (*this)->tvx_Model_SetSimTimeUnit(0, -12);
    (*this)->tvx_Model_DCEvaluate(0, 0, 0);
    // Discards messages from the setup calls, so the later drain covers only the evaluation and
    // the reading of events.
    Drain();
    // Set after the DC evaluation, so that the evaluation at time 10 is the one to register these.
    // The values after the leading 1 are those read back: 3, 6, 0, 25, 1 for the output.
    model->Model.ExtraOutput = {1, 3, 6, 0, 25, 1};
    model->Model.ExtraWakeup = {1, 0, 40};
    model->Model.ExtraWindow = {1, 2, 3};
    (*this)->tvx_Model_Evaluate(0, 0, 10);
    uint32_t flags = 0;
    (*this)->tvx_Model_CheckEvents(0, &flags);
    // Compared for equality, so any further event flag would also fail the test.
    EXPECT_EQ(TVX_EVENT_OUTPUT | TVX_EVENT_WAKEUP | TVX_EVENT_WINDOW, flags);
    uint32_t count = 0;
    const uint32_t *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    (*this)->tvx_Model_GetOutputEvents(0, &count, &a, &b, &c, &d, &e);
    // Guards the index below: with a count of 0, the unsigned count - 1 would wrap to a huge
    // value. The last element is read because other output events may come before the extra one.
    ASSERT_GE(count, 1u);
    EXPECT_EQ((std::vector<uint32_t>{3, 6, 0, 25, 1}),
              (std::vector<uint32_t>{a[count - 1], b[count - 1], c[count - 1], d[count - 1], e[count - 1]}));
    (*this)->tvx_Model_GetWakeupEvents(0, &count, &a, &b);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(40u, b[0]);
    (*this)->tvx_Model_GetWindowEvents(0, &count, &a, &b);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(2u, a[count - 1]);
    EXPECT_EQ(3u, b[count - 1]);
    EXPECT_TRUE(Drain().empty());

    (*this)->tvx_Model_Release(0);
    uint32_t windows[2], indexes[2];
    // Calls the service pointer the model obtained, with the key of the model just released; the
    // call returns 0 and queues one message.
    EXPECT_EQ(0, model.Service<txvr_Event_DefineWindow_fn>(2)(0, windows, indexes));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(106u, messages[0].Code);
    EXPECT_EQ("Ostrel protocol:\nModel service function \"txvr_Event_DefineWindow\" used with invalid ServiceKey 0.\n",
              messages[0].Text);
}

} // namespace
