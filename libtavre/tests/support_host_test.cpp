// The model support services as a model of the configurable test model sees them, in a
// session begun through the shared library: environment keys, the loader's use counts
// by library and symbol, data pointers and function references, the host's simulator
// callbacks reached from inside a post, shared memory blocks, and the records and trace
// lines the services write.

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "eval_host_fixture.h"

namespace {

using namespace tavre_test;

// Turns the service list into one constant per service, k_ plus its name, holding its index.
// SERVICE uses that constant to pick the service and the name with _fn for its type, so both come
// from the same name.
#define SUPPORT_INDEX_(index, name, params) constexpr uint32_t k_##name = index;
TXVR_SERVICE_LIST(SUPPORT_INDEX_)
#undef SUPPORT_INDEX_

// The service of that name the model was handed at its binding.
#define SERVICE(name) model.Service<name##_fn>(k_##name)

constexpr const char kControlSymbol[] = TVXTM_CONTROL_SYMBOL;

// Value is the text just as the service prints it: a string in single quotes, a number as decimal
// and hex such as "256 (0x100)", zero as "0 (0)", or "<Null Pointer>".
std::string BadArgument(const std::string &Service, const std::string &Argument, const std::string &Value)
{
    return "Ostrel protocol:\nBad argument found in Ostrel function " + Service + ": argument " + Argument + " = " +
           Value + ".\n";
}

std::string StillAttached(const std::string &Service)
{
    return "Ostrel protocol:\nModel called function '" + Service + "'\nwhile shared memory still has attached clients.\n";
}

std::string BadKey(const std::string &Service, const std::string &Key)
{
    return "Ostrel protocol:\nModel service function \"" + Service + "\" used with invalid ServiceKey " + Key + ".\n";
}

// Adds to the model host what the service tests share: reading messages as plain texts,
// registering an application, and running code while a post is active.
class SupportHost : public eval_host_test::ModelHost {
protected:
    // The texts of the drained messages, oldest first.
    std::vector<std::string> Texts()
    {
        // Draining empties the queue, so each check of Texts() covers only what was reported since
        // the one before it.
        std::vector<std::string> texts;
        for (const DrainedMessage &m : host.Drain())
            texts.push_back(m.Text);
        return texts;
    }

    // Registers the host's application; its session id.
    uint32_t Register()
    {
        uint32_t session = 0;
        host->tvx_Session_Register("v1.2", TVX_APP_LOGIC, "host", &session);
        // Drops whatever registering reported, so that a test's later check sees only its own
        // messages.
        host.Drain();
        return session;
    }

    // Runs Body with the key of the model that answers a post of application Session to
    // the function-model slot 2, from inside the model's post-data entry: the host's
    // callbacks are reachable only there.
    void InsidePost(uint32_t Session, std::function<void(uint32_t Key)> Body)
    {
        // Body lives only as long as this call, and the entry keeps a bare pointer to it. Both
        // hook fields are therefore cleared after the post; otherwise a later post would call
        // through a dead pointer.
        tvxtm_Entry &entry = model.Entry(TVK_ROW_tvk_Model_PostData);
        entry.HookData = &Body;
        // The hook returns 0 and leaves Call->Result alone, unlike the hooks further down that set
        // a result and return 1.
        entry.Before = [](void *Data, tvxtm_Call *Call) {
            (*static_cast<std::function<void(uint32_t)> *>(Data))(Call->Key);
            return 0;
        };
        uint32_t in[TVX_POST_CONTROL_WORDS] = {2}, out[TVX_POST_CONTROL_WORDS] = {};
        char outText[TVXTM_POST_TEXT_SIZE] = {};
        host->tvx_Session_PostData(Session, in, nullptr, nullptr, "", out, nullptr, nullptr, outText);
        entry.Before = nullptr;
        entry.HookData = nullptr;
    }
};

// ---- Environment texts ----

TEST_F(SupportHost, EveryEnvironmentKeyHandsOutItsValue)
{
    MdlFile records;
    // The two loader keys in the table below get their values from these records; without them
    // LoaderLibFuncName has no value, as the next test shows.
    records.LoaderFile = "helper.so";
    records.LoaderSymbol = "helper_init";
    const std::string modelDir = tree.InstallModel("tmodel", "01000", records);
    // Set before Begin, so that the session has the command when the model asks for it. The
    // Commands key gives it back with a semicolon added.
    setenv("KVL_COMMAND", "model_trace tmodel bootstrap on", 1);
    Begin();
    auto get = SERVICE(txvr_Model_GetEnvString);
    const std::string root = tree.Root();
    struct Case {
        const char *Key;
        std::string Value;
    };
    // Keys are compared without regard to case, which "modelname" and "OSTRELVERSION" check.
    // Blanks are not ignored: "Model Name" is refused in the next test.
    const Case cases[] = {
        {"ApplicationName", "host"},
        {"ApplicationType", "TVX_APP_LOGIC"},
        {"Commands", "model_trace tmodel bootstrap on;"},
        {"LibDir", root + "/lib/x86_linux.lib"},
        {"LoaderLibFileName", "helper.so"},
        {"LoaderLibFuncName", "helper_init"},
        {"MdlFilePath", modelDir + "/x86_linux/tmodel01000.mdl"},
        {"ModelDir", modelDir},
        {"modelname", "tmodel"},
        {"ModelPlatformDir", modelDir + "/x86_linux"},
        {"ModelVersion", "01000"},
        {"PhysicalName", "tmodel"},
        {"Platform", "x86_linux"},
        {"ProductRoot", root},
        {"OSTRELVERSION", "v1.0"},
    };
    for (const Case &c : cases) {
        const char *value = nullptr;
        EXPECT_EQ(1, get(0, c.Key, &value)) << c.Key;
        EXPECT_EQ(c.Value, value ? value : "<none>") << c.Key;
    }
    // Settings the session never got hand out no value, and that is no failure.
    for (const char *key : {"KvlConfig", "SearchPath"}) {
        // A value that is not null to begin with shows that the service really stores null, and
        // does not just return.
        const char *value = "unchanged";
        EXPECT_EQ(1, get(0, key, &value)) << key;
        EXPECT_EQ(nullptr, value) << key;
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SupportHost, EnvironmentKeysThatGiveNoValue)
{
    Begin();
    auto get = SERVICE(txvr_Model_GetEnvString);
    const std::string mdl = tree.Root() + "/models/tmodel/x86_linux/tmodel01000.mdl";
    // WithValue false passes a null address for the result, and then the test's own variable must
    // stay as it was. Key 7 belongs to no model.
    struct Case {
        uint32_t Key;
        const char *Name;
        bool WithValue;
        int Result;
        std::string Message;
    };
    const Case cases[] = {
        {0, "Model Name", true, 0, BadArgument("txvr_Model_GetEnvString", "EnvName", "'Model Name'")},
        {0, "Nothing", true, 0, BadArgument("txvr_Model_GetEnvString", "EnvName", "'Nothing'")},
        {0, nullptr, true, 0, BadArgument("txvr_Model_GetEnvString", "EnvName", "<Null Pointer>")},
        {0, "ModelName", false, 0, BadArgument("txvr_Model_GetEnvString", "EnvValue", "<Null Pointer>")},
        {7, "ModelName", true, 0, BadKey("txvr_Model_GetEnvString", "0x7")},
        // The template has no %LLB record: no value, a note on its description file.
        {0, "LoaderLibFuncName", true, 1,
         "The file '" + mdl + "' contains no LLB entry: the '.mdl' file is corrupted.\n"},
    };
    for (const Case &c : cases) {
        const char *value = "unchanged";
        EXPECT_EQ(c.Result, get(c.Key, c.Name, c.WithValue ? &value : nullptr)) << c.Message;
        // Whenever there is an address to write to, null is stored there, also when the call
        // fails, so the model is not left with an old pointer.
        EXPECT_EQ(c.WithValue ? nullptr : "unchanged", value) << c.Message;
        EXPECT_EQ(std::vector<std::string>{c.Message}, Texts());
    }
}

// ---- Loader ----

using ControlFn = tvxtm_Control *(*)();

// The control symbol is a function that returns its own library's control record. Calling a loaded
// function and comparing the records thus tells which library it came from.
ControlFn AsControl(tvx_Function Function) { return reinterpret_cast<ControlFn>(Function); }

TEST_F(SupportHost, LoaderCountsUsesByLibraryAndSymbolAndNeverClosesALibrary)
{
    Begin();
    auto load = SERVICE(txvr_Loader_Load);
    auto unload = SERVICE(txvr_Loader_Unload);
    auto count = SERVICE(txvr_Loader_GetReferenceCount);
    const std::string dir = std::filesystem::absolute("loader").string();
    InstallTestModel(dir, kTestModel2);
    std::filesystem::create_symlink("tvxtestmodel2.so", dir + "/alias.so");
    // Asks for the uses of the symbol over all libraries together. The start value 0xFFFF would
    // show up if the service returned 1 without storing a count.
    auto uses = [&] {
        uint32_t n = 0xFFFF;
        EXPECT_EQ(1, count(0, kControlSymbol, &n));
        return n;
    };

    uint32_t prev = 7;
    tvx_Function first = nullptr, again = nullptr, alias = nullptr, own = nullptr;
    // PrevLoaded is a yes or no, not a count: the first load gives 0, the second and the one by
    // way of the link both give 1. The use count is what grows, to 3 after these loads.
    EXPECT_EQ(1, load(0, dir.c_str(), "tvxtestmodel2.so", kControlSymbol, &prev, &first));
    EXPECT_EQ(0u, prev);
    EXPECT_EQ(1, load(0, dir.c_str(), "tvxtestmodel2.so", kControlSymbol, &prev, &again));
    EXPECT_EQ(1u, prev);
    EXPECT_EQ(first, again);
    // Another name of the same file is the same library.
    EXPECT_EQ(1, load(0, dir.c_str(), "alias.so", kControlSymbol, &prev, &alias));
    EXPECT_EQ(1u, prev);
    EXPECT_EQ(first, alias);
    EXPECT_EQ(3u, uses());

    // Another library's function of the same name is that library's own.
    const std::filesystem::path modelLibrary = model.Path();
    // The session itself has this library open already, yet PrevLoaded is 0: only loads through
    // this service count for it. The symbol now has 3 + 1 = 4 uses in two libraries.
    EXPECT_EQ(1, load(0, modelLibrary.parent_path().c_str(), modelLibrary.filename().c_str(), kControlSymbol,
                      &prev, &own));
    EXPECT_EQ(0u, prev);
    EXPECT_EQ(&model.Control(), AsControl(own)());
    EXPECT_NE(&model.Control(), AsControl(first)());
    EXPECT_EQ(4u, uses());

    // Unload takes just the symbol, not a library, and each call takes one use off the total: 4 to
    // 3 here, then three more to 0.
    EXPECT_EQ(1, unload(0, kControlSymbol));
    EXPECT_EQ(3u, uses());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, unload(0, kControlSymbol));
    EXPECT_EQ(0u, uses());
    // The count needs no live key.
    uint32_t n = 5;
    // Key 99 names no model, and the call still succeeds. The 5 in n has to be replaced by 0.
    EXPECT_EQ(1, count(99, kControlSymbol, &n));
    EXPECT_EQ(0u, n);

    // Without uses the library is still loaded, and says so.
    tvx_Function later = nullptr;
    EXPECT_EQ(1, load(0, dir.c_str(), "tvxtestmodel2.so", kControlSymbol, &prev, &later));
    EXPECT_EQ(1u, prev);
    EXPECT_EQ(first, later);
    EXPECT_TRUE(Texts().empty());

    // The session's end forgets the uses; the code stays where the model found it.
    host->tvx_Session_End();
    // Calling the function after the session's end is the check itself: it would crash had the
    // library been unmapped.
    EXPECT_EQ(TVXTM_CONTROL_VERSION, AsControl(first)()->Version);
}

// The model's own loads are its own business: its template's library is still unloaded
// with the template's last model.
TEST_F(SupportHost, LoadingTheModelsOwnLibraryLeavesItsTemplateAlone)
{
    Begin();
    const std::filesystem::path library = model.Path();
    uint32_t prev = 7;
    tvx_Function entry = nullptr;
    // The service loads the library the template itself came from, so it must find the same entry
    // address. PrevLoaded is still 0, as the template's own load is not one of the service's.
    ASSERT_EQ(1, SERVICE(txvr_Loader_Load)(0, library.parent_path().c_str(), library.filename().c_str(),
                                           kTestModel.EntrySymbol, &prev, &entry));
    EXPECT_EQ(0u, prev);
    EXPECT_EQ(reinterpret_cast<tvx_Function>(model.TemplateEntry()), entry);
    host->tvx_Model_Release(0);
    // Releasing the only model must still unload its template. The use taken above must not hold
    // it back.
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_Unload));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SupportHost, LoaderRefusals)
{
    Begin();
    auto load = SERVICE(txvr_Loader_Load);
    const std::string dir = std::filesystem::absolute("loader").string();
    InstallTestModel(dir, kTestModel2);
    uint32_t prev = 7;
    // Any address that is not null will do; the refused loads have to replace it with null.
    tvx_Function function = reinterpret_cast<tvx_Function>(&AsControl);

    EXPECT_EQ(0, load(0, dir.c_str(), "missing.so", kControlSymbol, &prev, &function));
    // The two failures differ in PrevLoaded: a missing file gives 1, a missing symbol in a library
    // that can be opened gives 0. Code that changes the loader has to keep both values.
    EXPECT_EQ(1u, prev);
    EXPECT_EQ(nullptr, function);
    EXPECT_EQ(std::vector<std::string>{"Kelvane tmodel could not find required file 'missing.so'\nin directory '" +
                                       dir + "'. Model cannot be loaded.\n"},
              Texts());

    EXPECT_EQ(0, load(0, dir.c_str(), "tvxtestmodel2.so", "no_such_symbol", &prev, &function));
    EXPECT_EQ(0u, prev);
    EXPECT_EQ(nullptr, function);
    EXPECT_EQ((std::vector<uint32_t>{92, 95}), host.DrainCodes());

    // With all addresses null, the arguments are not checked just up to the first bad one: each of
    // the five gets its own message, in parameter order.
    EXPECT_EQ(0, load(0, nullptr, nullptr, nullptr, nullptr, nullptr));
    const char *const arguments[] = {"FileDirPath", "FileName", "Symbol", "PrevLoaded", "LoadedFunction"};
    std::vector<std::string> expected;
    for (const char *argument : arguments)
        expected.push_back(BadArgument("txvr_Loader_Load", argument, "<Null Pointer>"));
    EXPECT_EQ(expected, Texts());

    EXPECT_EQ(0, load(3, dir.c_str(), "tvxtestmodel2.so", kControlSymbol, &prev, &function));
    EXPECT_EQ(std::vector<std::string>{BadKey("txvr_Loader_Load", "0x3")}, Texts());

    // The use services work without a live key, and name no model then.
    EXPECT_EQ(0, SERVICE(txvr_Loader_Unload)(3, nullptr));
    EXPECT_EQ(0, SERVICE(txvr_Loader_GetReferenceCount)(3, kControlSymbol, nullptr));
    const std::vector<DrainedMessage> messages = host.Drain();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(BadArgument("txvr_Loader_Unload", "Symbol", "<Null Pointer>"), messages[0].Text);
    EXPECT_EQ(BadArgument("txvr_Loader_GetReferenceCount", "ReferenceCount", "<Null Pointer>"), messages[1].Text);
    // Key 3 names no model, so the message carries TVX_MODEL_NONE and format 0 in place of a
    // model's own data.
    EXPECT_EQ(0u, messages[0].Format);
    EXPECT_EQ(TVX_MODEL_NONE, messages[0].Model);
}

// ---- Data pointers and function references ----

TEST_F(SupportHost, SetDataPtrsRefusesModelDataThatDoesNotNameTheModel)
{
    Begin();
    auto set = SERVICE(txvr_Model_SetDataPtrs);
    void *templateData = nullptr, *modelData = nullptr;
    host->tvx_Model_GetDataBlock(0, &templateData, &modelData);
    ASSERT_NE(nullptr, modelData);
    int newTemplateData = 0;
    // The first word of a model's data has to be its id. Here it is 0x100 while the model is 0, so
    // the block is refused and the message prints that word.
    uint32_t otherModel[2] = {0x100, 0};
    struct Case {
        void *ModelData;
        std::string Message;
    };
    const Case cases[] = {
        {nullptr, BadArgument("txvr_Model_SetDataPtrs", "ModelData", "<Null Pointer>")},
        {otherModel, BadArgument("txvr_Model_SetDataPtrs", "ModelData", "256 (0x100)")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0, set(0, &newTemplateData, c.ModelData)) << c.Message;
        EXPECT_EQ(std::vector<std::string>{c.Message}, Texts());
        // The template data passed was fine, yet it must not be taken over either: a refused call
        // changes neither of the two pointers.
        void *nowTemplate = nullptr, *nowModel = nullptr;
        host->tvx_Model_GetDataBlock(0, &nowTemplate, &nowModel);
        EXPECT_EQ(templateData, nowTemplate);
        EXPECT_EQ(modelData, nowModel);
    }
    EXPECT_EQ(0, set(4, &newTemplateData, modelData));
    EXPECT_EQ(std::vector<std::string>{BadKey("txvr_Model_SetDataPtrs", "0x4")}, Texts());

    // Accepted: the template's next model is created with the new template data.
    EXPECT_EQ(1, set(0, &newTemplateData, modelData));
    void *nowTemplate = nullptr, *nowModel = nullptr;
    host->tvx_Model_GetDataBlock(0, &nowTemplate, &nowModel);
    EXPECT_EQ(static_cast<void *>(&newTemplateData), nowTemplate);
    EXPECT_EQ(modelData, nowModel);
    Create(1);
    // The second argument of the create entry is the template data. It is the new address itself,
    // which shows that the service keeps the pointer and makes no copy.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&newTemplateData), model.Calls(TVK_ROW_tvk_Model_Create).back().Args[1]);
    EXPECT_TRUE(Texts().empty());
}

uint32_t ReplacedCommandCalls = 0;

// Stands in for a model's command entry and counts how often it is reached. The counter is not
// reset, so the exact counts in the test below rely on it starting at 0.
uint32_t ReplacedCommand(void *, uint32_t, char **)
{
    ++ReplacedCommandCalls;
    return 1;
}

TEST_F(SupportHost, SetFunctionRefReplacesTheEntriesOfOneModel)
{
    Begin(TVX_APP_LOGIC, 2);
    auto setRef = SERVICE(txvr_Model_SetFunctionRef);
    auto getRef = SERVICE(txvr_Model_GetFunctionRef);
    const char *names[] = {"tvk_Model_Command"};
    const tvx_Function own = reinterpret_cast<tvx_Function>(Entry<tvk_Model_Command_fn>("tvk_Model_Command"));
    const tvx_Function replaced = reinterpret_cast<tvx_Function>(&ReplacedCommand);
    // The entry that model Id has now, as the service reports it; null if the service stores
    // nothing.
    auto current = [&](uint32_t Id) {
        tvx_Function got[1] = {};
        EXPECT_EQ(1, getRef(Id, 1, names, 1, got));
        return got[0];
    };
    // (calls of the replacement, calls of the model's own entry) after a command to Id.
    auto command = [&](uint32_t Id) {
        host->tvx_Model_Command(Id, "hello");
        return std::make_pair(ReplacedCommandCalls, Calls(TVK_ROW_tvk_Model_Command));
    };
    EXPECT_EQ(own, current(0));

    const tvx_Function mine[] = {replaced};
    EXPECT_EQ(1, setRef(0, 1, names, 1, mine));
    EXPECT_EQ(replaced, current(0));
    // The pair is (replacement, own): the command to model 0 gives (1, 0). The same command to
    // model 1 then gives (1, 1), so the change did not reach the template's other model.
    EXPECT_EQ(std::make_pair(1u, 0u), command(0));
    EXPECT_EQ(own, current(1));
    EXPECT_EQ(std::make_pair(1u, 1u), command(1));
    EXPECT_TRUE(Texts().empty());

    // An entry the session's type calls may not be taken away: refused, and the model
    // keeps what it had.
    const tvx_Function none[] = {nullptr};
    // Null for an entry the session needs gives message 101. The command after it makes (2, 1), so
    // the earlier replacement is still called and not just reported.
    EXPECT_EQ(0, setRef(0, 1, names, 1, none));
    EXPECT_EQ(std::vector<uint32_t>{101}, host.DrainCodes());
    EXPECT_EQ(replaced, current(0));
    EXPECT_EQ(std::make_pair(2u, 1u), command(0));

    // Counts that differ, and arrays that are missing.
    EXPECT_EQ(0, setRef(0, 1, names, 2, mine));
    EXPECT_EQ(0, setRef(0, 1, nullptr, 1, mine));
    EXPECT_EQ(0, getRef(0, 1, names, 1, nullptr));
    EXPECT_EQ((std::vector<std::string>{BadArgument("txvr_Model_SetFunctionRef", "Names", "<Null Pointer>"),
                                        BadArgument("txvr_Model_GetFunctionRef", "Ptrs", "<Null Pointer>")}),
              Texts());

    // A name the model interface does not know.
    const char *unknown[] = {"tvk_Nothing"};
    tvx_Function got[1] = {};
    // An unknown name is reported but does not fail the call, so the result is 1 even though
    // nothing was found.
    EXPECT_EQ(1, getRef(0, 1, unknown, 1, got));
    EXPECT_EQ(std::vector<std::string>{"Ostrel protocol:\nDuring Ostrel call txvr_Model_GetFunctionRef for Model "
                                       "tmodel,\nOstrel interface function name tvk_Nothing is unknown.\n"},
              Texts());
}

TEST_F(SupportHost, AModelReleasedWhileItsEntriesAreReplacedIsLeftAlone)
{
    Begin();
    // The hook has to be a plain function, and a lambda that captures cannot become one, so the
    // host is reached through a static pointer.
    static const tavre_test::Host *Api;
    Api = &host;
    // Replacing entries binds the model again and asks for its version on the way. The hook
    // releases the model at just that moment and then answers 0, so the service comes back to a
    // model that is gone.
    model.Entry(TVK_ROW_tvk_Model_GetVersion).Before = [](void *, tvxtm_Call *Call) {
        (*Api)->tvx_Model_Release(Call->Key);
        Call->Result = 0;
        return 1;
    };
    const char *names[] = {"tvk_Model_Command"};
    const tvx_Function mine[] = {reinterpret_cast<tvx_Function>(&ReplacedCommand)};
    EXPECT_EQ(0, SERVICE(txvr_Model_SetFunctionRef)(0, 1, names, 1, mine));
    model.Entry(TVK_ROW_tvk_Model_GetVersion).Before = nullptr;
    // Zero live instances after the release, and one after the next Create, show that the refused
    // call neither released the model twice nor brought it back.
    EXPECT_EQ(0u, model->Model.LiveInstances);
    host.Drain();
    Create(1);
    EXPECT_EQ(1u, model->Model.LiveInstances);
}

uint32_t ReplacedInputCalls = 0, ReplacedEvaluateCalls = 0;

uint32_t ReplacedSetPortValues(void *, uint32_t, const uint32_t *, const uint32_t *)
{
    ++ReplacedInputCalls;
    return 1;
}

// Reports no outputs, wakeups or windows, so tvx_Model_CheckEvents must find nothing afterwards.
uint32_t ReplacedEvaluate(void *, uint32_t, uint32_t, uint32_t *Outputs, uint32_t *Wakeups, uint32_t *Windows)
{
    ++ReplacedEvaluateCalls;
    *Outputs = *Wakeups = *Windows = 0;
    return 1;
}

// The evaluation loop serves the model it reached last from what it remembers of it; a
// model that replaces its loop entries afterwards has the next calls reach the new ones.
TEST_F(SupportHost, EntriesReplacedAfterTheLoopReachedTheModelAreTheOnesItCalls)
{
    Begin();
    Ready(0);
    const uint32_t one[] = {1};
    // These two calls make model 0 the one the loop reached last, with its own entries remembered.
    // Without them the replacement below would meet nothing out of date.
    host->tvx_Model_SetPortValues(0, 1, one, one);
    host->tvx_Model_Evaluate(0, 0, 10);
    // The two arrays go together by position: names[0] gets mine[0].
    const char *names[] = {"tvk_Model_Evaluate", "tvk_Model_SetPortValues"};
    const tvx_Function mine[] = {reinterpret_cast<tvx_Function>(&ReplacedEvaluate),
                                 reinterpret_cast<tvx_Function>(&ReplacedSetPortValues)};
    ASSERT_EQ(1, SERVICE(txvr_Model_SetFunctionRef)(0, 2, names, 2, mine));
    // The model's own counts are taken after the replacement, so the checks below cover just the
    // two calls that follow.
    const uint32_t inputs = Calls(TVK_ROW_tvk_Model_SetPortValues);
    const uint32_t evaluations = Calls(TVK_ROW_tvk_Model_Evaluate);
    host->tvx_Model_SetPortValues(0, 1, one, one);
    host->tvx_Model_Evaluate(0, 0, 20);
    EXPECT_EQ(1u, ReplacedInputCalls);
    EXPECT_EQ(1u, ReplacedEvaluateCalls);
    EXPECT_EQ(inputs, Calls(TVK_ROW_tvk_Model_SetPortValues));
    EXPECT_EQ(evaluations, Calls(TVK_ROW_tvk_Model_Evaluate));
    // Starts at 1, so that the 0 must come from the call and reflect what ReplacedEvaluate stored.
    uint32_t flags = 1;
    host->tvx_Model_CheckEvents(0, &flags);
    EXPECT_EQ(0u, flags);
    EXPECT_TRUE(Texts().empty());
}

// The same for a model that moves its instance data: the next call of the loop hands the
// model the new block.
TEST_F(SupportHost, DataMovedAfterTheLoopReachedTheModelIsWhatTheNextCallHandsIt)
{
    Begin();
    Ready(0);
    const uint32_t one[] = {1};
    host->tvx_Model_SetPortValues(0, 1, one, one);
    void *templateData = nullptr, *modelData = nullptr;
    host->tvx_Model_GetDataBlock(0, &templateData, &modelData);
    // A block whose first word is the model's id, as the service demands.
    uint32_t moved[4] = {0, 0, 0, 0};
    ASSERT_EQ(1, SERVICE(txvr_Model_SetDataPtrs)(0, templateData, moved));
    static uintptr_t HandedData;
    tvxtm_Entry &entry = model.Entry(TVK_ROW_tvk_Model_SetPortValues);
    // Keeps the data address the loop passed as the first argument, then sets the result itself
    // and returns 1. HandedData is static because the hook captures nothing.
    entry.Before = [](void *, tvxtm_Call *Call) {
        HandedData = Call->Args[0];
        Call->Result = 1;
        return 1;
    };
    host->tvx_Model_SetPortValues(0, 1, one, one);
    // The hook is taken out before the model gets its own block back, so that the end of the
    // session runs the model's real entries on the data they know.
    entry.Before = nullptr;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved), HandedData);
    // The model's own block back, for the end of the session.
    ASSERT_EQ(1, SERVICE(txvr_Model_SetDataPtrs)(0, templateData, modelData));
    EXPECT_TRUE(Texts().empty());
}

// ---- Entries of faulty copies ----
//
// A faulty copy calls its model through its good model's entry vectors until it replaces
// entries of its own.  Whichever record's entries change, and whether the change is taken
// or refused, every model's evaluation must reach the entry that model has now.

// The models whose evaluation reached CopyEvaluate, by the id their data names.
std::vector<uint32_t> ReachedReplacement;

// The first word of the data is the model's id, so the recorded number tells whose data was handed
// in, not just that the function was called.
uint32_t CopyEvaluate(void *Data, uint32_t, uint32_t, uint32_t *Outputs, uint32_t *Wakeups, uint32_t *Windows)
{
    uint32_t id = TVX_MODEL_NONE;
    std::memcpy(&id, Data, sizeof id);
    ReachedReplacement.push_back(id);
    *Outputs = *Wakeups = *Windows = 0;
    return 1;
}

enum class CopyOp {
    Replace, // txvr_Model_SetFunctionRef with the test's function for Entry
    PutBack, // the same with the model's own function
    Refuse,  // the same with null, which a fault session refuses (message 101)
    Diverge, // tvx_Model_DivergeFault from Id: the next id
    Release, // tvx_Model_Release
    Reload,  // tvx_Model_Save of Id and tvx_Model_Restore of its block, in place
};

// The test compares the Entry pointer with this array, not the text, so the steps must use these
// two constants and not an equal string literal.
constexpr const char kEvaluate[] = "tvk_Model_Evaluate";
constexpr const char kCommand[] = "tvk_Model_Command";

// Reach has one letter per id handed out so far, released ones included. For a Diverge step its
// length gives the copy's id: "ooo" means that the new model is number 2.
struct CopyStep {
    CopyOp Op;
    uint32_t Id;
    const char *Entry; // kEvaluate or kCommand, for the entry changes
    // What an evaluation of each model reaches afterwards, by id: 'o' the model's own
    // entry, 'r' CopyEvaluate, '-' nothing (the id is released).
    const char *Reach;
};

struct CopyCase {
    const char *Name;
    std::vector<CopyStep> Steps;
};

// In the third case model 1 follows each change on model 0, as it shares its vectors. PutBack on
// model 2 gives that one entries of its own, hence "rro". In the fourth case releasing a copy
// removes just that copy ("oo-"), while releasing model 0 takes its remaining copy with it
// ("---").
const CopyCase kCopyCases[] = {
    // Model 0 takes vectors of its own, copy 1 shares them: the refused binding leaves
    // stubs in them, and the refusal puts the shared entries back.
    {"ARefusedReplacementOnTheGoodModel",
     {{CopyOp::Replace, 0, kCommand, "o"},
      {CopyOp::Diverge, 0, nullptr, "oo"},
      {CopyOp::Refuse, 0, kEvaluate, "oo"}}},
    {"ReplacedAndPutBackOnACopy",
     {{CopyOp::Diverge, 0, nullptr, "oo"},
      {CopyOp::Diverge, 0, nullptr, "ooo"},
      {CopyOp::Replace, 1, kEvaluate, "oro"},
      {CopyOp::Refuse, 1, kEvaluate, "oro"},
      {CopyOp::PutBack, 1, kEvaluate, "ooo"}}},
    {"TheGoodModelsEntriesReachTheCopiesThatShareThem",
     {{CopyOp::Replace, 0, kCommand, "o"},
      {CopyOp::Diverge, 0, nullptr, "oo"},
      {CopyOp::Replace, 0, kEvaluate, "rr"},
      {CopyOp::Diverge, 0, nullptr, "rrr"},
      {CopyOp::Refuse, 0, kEvaluate, "rrr"},
      {CopyOp::PutBack, 2, kEvaluate, "rro"},
      {CopyOp::PutBack, 0, kEvaluate, "ooo"}}},
    {"ReleaseOfACopyAndOfTheOriginal",
     {{CopyOp::Replace, 0, kCommand, "o"},
      {CopyOp::Diverge, 0, nullptr, "oo"},
      {CopyOp::Diverge, 0, nullptr, "ooo"},
      {CopyOp::Replace, 2, kEvaluate, "oor"},
      {CopyOp::Release, 2, nullptr, "oo-"},
      {CopyOp::Replace, 0, kEvaluate, "rr-"},
      {CopyOp::Release, 0, nullptr, "---"}}},
    {"ACopyRestoredInPlace",
     {{CopyOp::Replace, 0, kEvaluate, "r"},
      {CopyOp::Diverge, 0, nullptr, "rr"},
      {CopyOp::Reload, 1, nullptr, "rr"},
      {CopyOp::Refuse, 0, kEvaluate, "rr"},
      {CopyOp::PutBack, 0, kEvaluate, "oo"}}},
};

// GoogleTest finds this function by its name and prints the case's name on a failure instead of
// the bytes of the structure.
void PrintTo(const CopyCase &Case, std::ostream *Out) { *Out << Case.Name; }

class CopyEntriesHost : public SupportHost, public ::testing::WithParamInterface<CopyCase> {
protected:
    // Evaluates every model named in Reach through the loop and checks what it reached,
    // and that the model's entry as txvr_Model_GetFunctionRef reports it agrees.
    void ExpectReach(const char *Reach)
    {
        const tvx_Function own = Entry<tvx_Function>(kEvaluate);
        const tvx_Function replaced = reinterpret_cast<tvx_Function>(&CopyEvaluate);
        const char *names[] = {kEvaluate};
        for (uint32_t id = 0; Reach[id]; ++id) {
            SCOPED_TRACE("model " + std::to_string(id));
            const uint32_t ownCalls = Calls(TVK_ROW_tvk_Model_Evaluate);
            ReachedReplacement.clear();
            // Time moves on by 10 with each evaluation and is not reset between steps, so no model
            // is asked to go back in time.
            host->tvx_Model_Evaluate(id, 0, Time += 10);
            const std::vector<uint32_t> codes = host.DrainCodes();
            // A released id must give just the bad-argument message and reach neither function; a
            // count taken before the call shows the first part of that.
            if (Reach[id] == '-') {
                EXPECT_EQ(ownCalls, Calls(TVK_ROW_tvk_Model_Evaluate));
                EXPECT_TRUE(ReachedReplacement.empty());
                EXPECT_EQ(std::vector<uint32_t>{kNotInUse}, codes);
                continue;
            }
            EXPECT_EQ(std::vector<uint32_t>{}, codes);
            tvx_Function current[1] = {};
            EXPECT_EQ(1, SERVICE(txvr_Model_GetFunctionRef)(id, 1, names, 1, current));
            if (Reach[id] == 'o') {
                EXPECT_EQ(ownCalls + 1, Calls(TVK_ROW_tvk_Model_Evaluate));
                // The key is compared as well as the count: reaching the right function on behalf
                // of another model would otherwise pass.
                EXPECT_EQ(id, model.Calls(TVK_ROW_tvk_Model_Evaluate).back().Key);
                EXPECT_TRUE(ReachedReplacement.empty());
                EXPECT_EQ(own, current[0]);
            } else {
                EXPECT_EQ(ownCalls, Calls(TVK_ROW_tvk_Model_Evaluate));
                EXPECT_EQ(std::vector<uint32_t>{id}, ReachedReplacement);
                EXPECT_EQ(replaced, current[0]);
            }
        }
    }

    // A bad argument: the id names no model in use.
    static constexpr uint32_t kNotInUse = 10;
    uint32_t Time = 0;
};

TEST_P(CopyEntriesHost, EveryModelReachesItsEntriesAfterEachChange)
{
    Begin(TVX_APP_FAULT);
    Ready(0);
    // Clears what starting the session reported, since the first step compares the codes exactly.
    host.Drain();
    auto setRef = SERVICE(txvr_Model_SetFunctionRef);
    int step = 0;
    for (const CopyStep &s : GetParam().Steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        // Null for the steps that change no entry, which do not use the array.
        const char *names[] = {s.Entry};
        std::vector<uint32_t> expectedCodes;
        switch (s.Op) {
        case CopyOp::Replace: {
            const tvx_Function mine[] = {s.Entry == kEvaluate ? reinterpret_cast<tvx_Function>(&CopyEvaluate)
                                                              : reinterpret_cast<tvx_Function>(&ReplacedCommand)};
            EXPECT_EQ(1, setRef(s.Id, 1, names, 1, mine));
            break;
        }
        case CopyOp::PutBack: {
            const tvx_Function own[] = {Entry<tvx_Function>(s.Entry)};
            EXPECT_EQ(1, setRef(s.Id, 1, names, 1, own));
            break;
        }
        case CopyOp::Refuse: {
            const tvx_Function none[] = {nullptr};
            EXPECT_EQ(0, setRef(s.Id, 1, names, 1, none));
            expectedCodes = {101};
            break;
        }
        case CopyOp::Diverge: {
            uint32_t copy = TVX_MODEL_NONE;
            // The step number makes the fault id differ from step to step, 0x41 for the first one.
            host->tvx_Model_DivergeFault(s.Id, 0x40u + static_cast<uint32_t>(step), &copy);
            EXPECT_EQ(std::strlen(s.Reach) - 1, copy);
            break;
        }
        case CopyOp::Release:
            host->tvx_Model_Release(s.Id);
            break;
        case CopyOp::Reload: {
            const unsigned char *data = nullptr;
            uint32_t length = 0;
            host->tvx_Model_Save(s.Id, 1, &data, &length);
            ASSERT_NE(nullptr, data);
            // The saved block is copied first, so that Restore reads from memory of the test and
            // not from the buffer Save handed out.
            const std::vector<unsigned char> block(data, data + length);
            uint32_t id = TVX_MODEL_NONE;
            host->tvx_Model_Restore(block.data(), length, &id);
            // The restored model must come back under the id it was saved from. The case then
            // checks that it still follows model 0's entries.
            EXPECT_EQ(s.Id, id);
            break;
        }
        }
        EXPECT_EQ(expectedCodes, host.DrainCodes());
        ExpectReach(s.Reach);
    }
}

// GoogleTest builds the test names from these texts, so every case needs a name of its own made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, CopyEntriesHost, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase> &Info) { return std::string(Info.param.Name); });

// ---- Simulator call-throughs ----

struct HostCallbacks {
    uint32_t Calls = 0;
    uint32_t Result = 1;
    std::string Path;
    uint32_t Value = 0;
};
// The host's callbacks are plain functions without a data argument, so what they record and the
// answer they give must be kept in a global.
HostCallbacks Callbacks;

uint32_t HostGetCurrentTime(int32_t *Unit, uint32_t *TimeHigh, uint32_t *TimeLow)
{
    ++Callbacks.Calls;
    *Unit = -12;
    *TimeHigh = 1;
    *TimeLow = 5;
    return Callbacks.Result;
}

// Fills the whole buffer, terminator left out.
uint32_t HostGetInstanceName(char *Name)
{
    // Breaks the rule a caller would rely on, that the name ends within the buffer, so the service
    // has to put in the terminator.
    ++Callbacks.Calls;
    std::memset(Name, 'n', TVX_INSTANCE_NAME_SIZE);
    return Callbacks.Result;
}

uint32_t HostGetValue(const char *Path, uint32_t *Value)
{
    ++Callbacks.Calls;
    Callbacks.Path = Path;
    *Value = 42;
    return Callbacks.Result;
}

uint32_t HostSetValue(const char *Path, uint32_t Value)
{
    ++Callbacks.Calls;
    Callbacks.Path = Path;
    Callbacks.Value = Value;
    return Callbacks.Result;
}

uint32_t HostSuspend()
{
    ++Callbacks.Calls;
    return Callbacks.Result;
}

TEST_F(SupportHost, CallThroughsReachTheHostOnlyInsideItsPost)
{
    Begin();
    auto suspend = SERVICE(txvr_Session_CallSuspendSimulation);
    const std::string suspendName = "SuspendSimulation";
    // No application registered yet.
    EXPECT_EQ(0, suspend(0));
    EXPECT_EQ(std::vector<std::string>{"TAVRE protocol:\nSessionID 0 not recognized. Unable to execute function " +
                                       suspendName + ".\n"},
              Texts());
    const uint32_t session = Register();
    // Outside any post.
    EXPECT_EQ(0, suspend(0));
    EXPECT_EQ(std::vector<std::string>{"TAVRE protocol:\nCallback " + suspendName +
                                       " attempted without session being activated.\n"},
              Texts());
    // Inside a post of an application that installed nothing.
    int result = -1;
    InsidePost(session, [&](uint32_t Key) { result = suspend(Key); });
    EXPECT_EQ(0, result);
    const std::vector<DrainedMessage> messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(145u, messages[0].Code);
    EXPECT_EQ("TAVRE protocol:\nCallback " + suspendName + " not registered for session (1).\n", messages[0].Text);
}

TEST_F(SupportHost, CallThroughsHandTheHostsAnswersToTheModel)
{
    Begin();
    const uint32_t session = Register();
    const std::pair<const char *, tvx_Function> installed[] = {
        {"GetCurrentTime", reinterpret_cast<tvx_Function>(&HostGetCurrentTime)},
        {"GetInstanceName", reinterpret_cast<tvx_Function>(&HostGetInstanceName)},
        {"GetValue", reinterpret_cast<tvx_Function>(&HostGetValue)},
        {"SetValue", reinterpret_cast<tvx_Function>(&HostSetValue)},
        {"SuspendSimulation", reinterpret_cast<tvx_Function>(&HostSuspend)},
    };
    for (const auto &callback : installed)
        host->tvx_Session_SetCallbackFunction(session, callback.first, callback.second);
    auto time = SERVICE(txvr_Session_CallGetCurrentTime);
    auto name = SERVICE(txvr_Session_CallGetInstanceName);
    auto get = SERVICE(txvr_Session_CallGetValue);
    auto set = SERVICE(txvr_Session_CallSetValue);
    auto suspend = SERVICE(txvr_Session_CallSuspendSimulation);

    InsidePost(session, [&](uint32_t Key) {
        int32_t unit = 0;
        uint32_t high = 0, low = 0, value = 0;
        EXPECT_EQ(1, time(Key, &unit, &high, &low));
        EXPECT_EQ((std::vector<uint32_t>{static_cast<uint32_t>(-12), 1, 5}),
                  (std::vector<uint32_t>{static_cast<uint32_t>(unit), high, low}));
        // The host filled all of the buffer: the name ends at its last byte.
        std::vector<char> buffer(TVX_INSTANCE_NAME_SIZE + 1, 'x');
        EXPECT_EQ(1, name(Key, buffer.data()));
        EXPECT_EQ(std::string(TVX_INSTANCE_NAME_SIZE - 1, 'n'), buffer.data());
        EXPECT_EQ('x', buffer[TVX_INSTANCE_NAME_SIZE]);
        EXPECT_EQ(1, get(Key, "top.a", &value));
        EXPECT_EQ(42u, value);
        EXPECT_EQ(1, set(Key, "top.b", 7));
        EXPECT_EQ("top.b", Callbacks.Path);
        EXPECT_EQ(7u, Callbacks.Value);
        EXPECT_EQ(1, suspend(Key));
        // Five services were called and each reached the host exactly once. The count goes to 6
        // with the failing call and must stay there for the refused ones.
        EXPECT_EQ(5u, Callbacks.Calls);
        // The host's failure is the model's.
        Callbacks.Result = 0;
        EXPECT_EQ(0, suspend(Key));
        EXPECT_EQ(6u, Callbacks.Calls);

        // Addresses the host would write through are checked first: the host is not called.
        EXPECT_EQ(0, time(Key, nullptr, &high, &low));
        // Both missing addresses are reported by this one call, so the six refused calls leave
        // seven messages.
        EXPECT_EQ(0, time(Key, &unit, nullptr, nullptr));
        EXPECT_EQ(0, get(Key, "top.a", nullptr));
        EXPECT_EQ(0, get(Key, nullptr, &value));
        EXPECT_EQ(0, set(Key, nullptr, 1));
        EXPECT_EQ(0, name(Key, nullptr));
        EXPECT_EQ(6u, Callbacks.Calls);
    });
    const std::string time_ = "txvr_Session_CallGetCurrentTime";
    const std::string null = "<Null Pointer>";
    EXPECT_EQ((std::vector<std::string>{BadArgument(time_, "Unit", null), BadArgument(time_, "TimeHigh", null),
                                        BadArgument(time_, "TimeLow", null),
                                        BadArgument("txvr_Session_CallGetValue", "Value", null),
                                        BadArgument("txvr_Session_CallGetValue", "Path", null),
                                        BadArgument("txvr_Session_CallSetValue", "Path", null),
                                        BadArgument("txvr_Session_CallGetInstanceName", "Name", null)}),
              Texts());
}

// ---- Shared memory ----

enum class MemOp { Get, Attach, Detach, Ctl };

// One structure serves all four services, and some fields change meaning with Op: Ctl keeps its
// command in Size, and Get uses Handle for the value it expects back.
struct MemStep {
    MemOp Op;
    uint32_t Key;
    const char *Name; // Get: the block's key
    uint32_t Size;    // Get: the size; Ctl: the command
    uint32_t Flag;
    int32_t Handle;   // Attach, Detach, Ctl: the handle given; Get: the handle expected
    int Result;
    std::string Message; // the one message expected, or none
};

// These four helpers write the steps in the order key, block, result and message. The flag
// defaults to 1, so only the cases that test a bad flag have to give it.
MemStep Get(uint32_t Key, const char *Name, uint32_t Size, int Result, int32_t Handle, std::string Message = "",
            uint32_t Flag = 1)
{
    return {MemOp::Get, Key, Name, Size, Flag, Handle, Result, std::move(Message)};
}
MemStep Attach(uint32_t Key, int32_t Handle, int Result, std::string Message = "", uint32_t Flag = 1)
{
    return {MemOp::Attach, Key, nullptr, 0, Flag, Handle, Result, std::move(Message)};
}
MemStep Detach(uint32_t Key, int32_t Handle, int Result, std::string Message = "")
{
    return {MemOp::Detach, Key, nullptr, 0, 1, Handle, Result, std::move(Message)};
}
// Command 0 gives up one use of the block; the cases check that 1 is refused.
MemStep Ctl(uint32_t Key, int32_t Handle, int Result, std::string Message = "", uint32_t Command = 0)
{
    return {MemOp::Ctl, Key, nullptr, Command, 1, Handle, Result, std::move(Message)};
}

struct MemCase {
    const char *Name;
    std::vector<MemStep> Steps;
};

void PrintTo(const MemCase &Case, std::ostream *Out) { *Out << Case.Name; }

std::string BadHandle(const char *Service, const char *Value) { return BadArgument(Service, "Handle", Value); }

// Handle -2 means no block, printed as unsigned 4294967294 in the messages. Names differ by case:
// "a" is 0 and "A" gets 2. Every Get of a block adds a use and every Ctl takes one off, the last
// freeing it. Freed handles stay unused: after 0, 1 and 2 the next block is 3. A Detach too many
// on a living block still succeeds.
const MemCase kMemCases[] = {
    {"NewKeyOfSizeZeroCreatesNothing",
     {Get(0, "a", 0, 1, -2), Attach(0, -2, 0, BadHandle("txvr_SharedMem_Attach", "4294967294 (0xfffffffe)"))}},
    {"AnExistingBlockIsFoundByName",
     {Get(0, "a", 16, 1, 0), Get(1, "a", 0, 1, 0), Get(1, "a", 8, 1, 0), Get(0, "b", 4, 1, 1), Get(0, "A", 4, 1, 2)}},
    {"NoLargerSizeThanTheBlockIsNeededWhileAttached",
     {Get(0, "a", 16, 1, 0), Attach(0, 0, 1), Get(1, "a", 16, 1, 0), Get(1, "a", 0, 1, 0)}},
    {"ALargerSizeWhileAttachedIsRefused",
     {Get(0, "a", 16, 1, 0), Attach(0, 0, 1), Get(1, "a", 17, 0, -2, StillAttached("txvr_SharedMem_Get")),
      Detach(0, 0, 1), Get(1, "a", 17, 1, 0)}},
    {"TheLastUseFreesTheBlock",
     {Get(0, "a", 8, 1, 0), Ctl(0, 0, 1), Attach(0, 0, 0, BadHandle("txvr_SharedMem_Attach", "0 (0)")),
      Detach(0, 0, 0, BadHandle("txvr_SharedMem_Detach", "0 (0)")),
      Ctl(0, 0, 0, BadHandle("txvr_SharedMem_Ctl", "0 (0)"))}},
    {"OtherUsesKeepTheBlock",
     {Get(0, "a", 8, 1, 0), Get(1, "a", 0, 1, 0), Ctl(1, 0, 1), Attach(0, 0, 1), Detach(0, 0, 1), Detach(0, 0, 1),
      Ctl(0, 0, 1), Attach(0, 0, 0, BadHandle("txvr_SharedMem_Attach", "0 (0)"))}},
    {"AnAttachedBlockIsNotReleased",
     {Get(0, "a", 8, 1, 0), Attach(1, 0, 1), Ctl(0, 0, 0, StillAttached("txvr_SharedMem_Ctl")), Detach(1, 0, 1),
      Ctl(0, 0, 1)}},
    {"HandlesAreNeverReused",
     {Get(0, "a", 8, 1, 0), Get(0, "b", 8, 1, 1), Ctl(0, 1, 1), Get(0, "c", 8, 1, 2), Ctl(0, 0, 1), Ctl(0, 2, 1),
      Get(0, "d", 8, 1, 3)}},
    {"BadArguments",
     {Get(0, nullptr, 8, 0, -2, BadArgument("txvr_SharedMem_Get", "Key", "<Null Pointer>")),
      Get(0, "a", 8, 0, -2, BadArgument("txvr_SharedMem_Get", "Flag", "0 (0)"), 0),
      Get(0, "a", 8, 1, 0), Attach(0, 0, 0, BadArgument("txvr_SharedMem_Attach", "Flag", "2 (0x2)"), 2),
      Detach(0, 5, 0, BadHandle("txvr_SharedMem_Detach", "5 (0x5)")),
      Ctl(0, 0, 0, BadArgument("txvr_SharedMem_Ctl", "Command", "1 (0x1)"), 1), Ctl(0, 0, 1)}},
    {"KeysOfNoModel",
     {Get(9, "a", 8, 0, -2, BadKey("txvr_SharedMem_Get", "0x9")),
      Attach(9, 0, 0, BadKey("txvr_SharedMem_Attach", "0x9")), Get(0, "a", 8, 1, 0),
      Detach(9, 0, 0, BadKey("txvr_SharedMem_Detach", "0x9")),
      // Releasing needs no live key.
      Ctl(9, 0, 1), Attach(0, 0, 0, BadHandle("txvr_SharedMem_Attach", "0 (0)"))}},
};

class SharedMemHost : public SupportHost, public ::testing::WithParamInterface<MemCase> {};

TEST_P(SharedMemHost, Steps)
{
    // Two models, so keys 0 and 1 are live and the 9 used in the cases is not.
    Begin(TVX_APP_LOGIC, 2);
    auto get = SERVICE(txvr_SharedMem_Get);
    auto attach = SERVICE(txvr_SharedMem_Attach);
    auto detach = SERVICE(txvr_SharedMem_Detach);
    auto ctl = SERVICE(txvr_SharedMem_Ctl);
    int step = 0;
    for (const MemStep &s : GetParam().Steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        switch (s.Op) {
        case MemOp::Get: {
            // 77 is neither a handle the cases expect nor -2, so the service has to store one in
            // every case, refused calls included.
            int32_t handle = 77;
            EXPECT_EQ(s.Result, get(s.Key, s.Name, s.Size, s.Flag, &handle));
            EXPECT_EQ(s.Handle, handle);
            break;
        }
        case MemOp::Attach: {
            // Starts with some address that is not null, so a refused Attach must actually store
            // null.
            void *data = &step;
            EXPECT_EQ(s.Result, attach(s.Key, s.Handle, s.Flag, &data));
            EXPECT_EQ(s.Result == 1, data != nullptr);
            break;
        }
        case MemOp::Detach:
            EXPECT_EQ(s.Result, detach(s.Key, s.Handle));
            break;
        case MemOp::Ctl:
            EXPECT_EQ(s.Result, ctl(s.Key, s.Handle, s.Size));
            break;
        }
        std::vector<std::string> expected;
        if (!s.Message.empty())
            expected.push_back(s.Message);
        // Checked after each step, an expected silence included: a step without a message must
        // leave the queue empty.
        EXPECT_EQ(expected, Texts());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedMemHost, ::testing::ValuesIn(kMemCases),
                         [](const ::testing::TestParamInfo<MemCase> &Info) { return std::string(Info.param.Name); });

TEST_F(SupportHost, SharedMemNullAddressesAreRefused)
{
    Begin();
    EXPECT_EQ(0, SERVICE(txvr_SharedMem_Get)(0, "a", 8, 1, nullptr));
    EXPECT_EQ(0, SERVICE(txvr_SharedMem_Attach)(0, 0, 1, nullptr));
    EXPECT_EQ((std::vector<std::string>{BadArgument("txvr_SharedMem_Get", "Handle", "<Null Pointer>"),
                                        BadArgument("txvr_SharedMem_Attach", "Data", "<Null Pointer>")}),
              Texts());
}

TEST_F(SupportHost, GrowingABlockKeepsItsDataAndZeroesTheNewBytes)
{
    Begin(TVX_APP_LOGIC, 2);
    auto get = SERVICE(txvr_SharedMem_Get);
    auto attach = SERVICE(txvr_SharedMem_Attach);
    int32_t handle = -1;
    void *data = nullptr, *seen = nullptr;
    ASSERT_EQ(1, get(0, "block", 16, 1, &handle));
    ASSERT_EQ(1, attach(0, handle, 1, &data));
    // Another model sees the same bytes.
    ASSERT_EQ(1, attach(1, handle, 1, &seen));
    EXPECT_EQ(data, seen);
    std::memcpy(data, "0123456789abcdef", 16);
    // Both models have to detach, because a block grows only when nobody is attached; otherwise
    // the larger Get would be refused.
    ASSERT_EQ(1, SERVICE(txvr_SharedMem_Detach)(0, handle));
    ASSERT_EQ(1, SERVICE(txvr_SharedMem_Detach)(1, handle));
    ASSERT_EQ(1, get(1, "block", 64, 1, &handle));
    // Attached again before use: the address from before the growth may no longer hold.
    ASSERT_EQ(1, attach(1, handle, 1, &data));
    EXPECT_EQ(0, std::memcmp(data, "0123456789abcdef", 16));
    // The 64 - 16 = 48 bytes after the old contents must all be zero.
    EXPECT_EQ(std::string(48, '\0'), std::string(static_cast<const char *>(data) + 16, 48));
}

TEST_F(SupportHost, ASizeTheAllocatorCannotGiveFailsTheCall)
{
    Begin();
    // Room for what the process holds now, and a little more: a block of 4 GiB cannot be
    // had.  The limit ends with the test's own process.
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    // The first number in statm is the process's whole address space in pages. Times the page
    // size, plus 256 << 20 bytes (256 MiB), it leaves room for normal work but not for 0xFFFFFFFF
    // bytes.
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    // Only the soft limit is lowered. The hard limit stays as it was, which is what lets the old
    // soft limit be put back.
    rlimit tight{limit, old.rlim_max};
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    int32_t handle = 77;
    const int result = SERVICE(txvr_SharedMem_Get)(0, "huge", 0xFFFFFFFFu, 1, &handle);
    // Put back before the checks, so that their own allocations do not run under the tight limit.
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(0, result);
    EXPECT_EQ(-2, handle);
    EXPECT_EQ(std::vector<std::string>{"Memory allocation error: txvr_SharedMem_Get\n"}, Texts());
    // Nothing was created.
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Get)(0, "huge", 0, 1, &handle));
    EXPECT_EQ(-2, handle);
}

TEST_F(SupportHost, ANewSessionStartsWithNoBlocks)
{
    Begin();
    int32_t handle = -1;
    ASSERT_EQ(1, SERVICE(txvr_SharedMem_Get)(0, "a", 8, 1, &handle));
    ASSERT_EQ(1, SERVICE(txvr_SharedMem_Get)(0, "b", 8, 1, &handle));
    EXPECT_EQ(1, handle);
    host->tvx_Session_End();
    Begin();
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Get)(0, "b", 0, 1, &handle));
    // Not found, though the earlier session had a block "b". Created anew it gets handle 0 where
    // it had 1 before, so the numbering starts over as well.
    EXPECT_EQ(-2, handle);
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Get)(0, "b", 8, 1, &handle));
    EXPECT_EQ(0, handle);
}

// ---- Records and trace lines ----

std::vector<std::string> Lines(const std::string &Text)
{
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(SupportHost, TheServicesWriteTheirRecordsAndTraceLines)
{
    setenv("KVL_COMMAND", "model_trace tmodel interface on", 1);
    Begin();
    // Recording starts here, after Begin, so the expected records have the calls below but none
    // from the start of the session.
    ASSERT_EQ(1, SERVICE(txvr_MLog_Ctl)(0, TXVR_MLOG_ON, nullptr));
    const char *value = nullptr;
    int32_t handle = -1;
    void *data = nullptr;
    uint32_t count = 9;
    char name[TVX_INSTANCE_NAME_SIZE];
    EXPECT_EQ(1, SERVICE(txvr_Model_GetEnvString)(0, "OstrelVersion", &value));
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Get)(0, "blk", 16, 1, &handle));
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Attach)(0, handle, 1, &data));
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Detach)(0, handle));
    EXPECT_EQ(1, SERVICE(txvr_SharedMem_Ctl)(0, handle, 0));
    // Two of the calls fail on purpose, this one on null data and CallGetInstanceName outside any
    // post. Their records end in an exclamation mark.
    EXPECT_EQ(0, SERVICE(txvr_Model_SetDataPtrs)(0, nullptr, nullptr));
    EXPECT_EQ(1, SERVICE(txvr_Loader_GetReferenceCount)(0, "init", &count));
    EXPECT_EQ(0, SERVICE(txvr_Session_CallGetInstanceName)(0, name));
    // Unloading a symbol nobody loaded is no failure: the result is 1 and no use is taken below 0.
    EXPECT_EQ(1, SERVICE(txvr_Loader_Unload)(0, "init"));
    // The log has to be closed before its file is read below.
    ASSERT_EQ(1, SERVICE(txvr_MLog_Ctl)(0, TXVR_MLOG_CLOSE, nullptr));
    host.Drain();

    // The log writes V where the trace gives an address, as in "SSA 0,0x1,V", so its lines are the
    // same from run to run.
    EXPECT_EQ((std::vector<std::string>{"MLOGVER 01000", "I0", "SMC 0,V", "SMGES 'OstrelVersion','v1.0'",
                                        "SSG 'blk',16,0x1,0", "SSA 0,0x1,V", "SSD 0", "SSC 0,0", "SMSDP !",
                                        "SLGRC 'init',0", "SSCGIN ''!", "SLU 'init'"}),
              Lines(ReadFile("mlog.log")));

    std::ostringstream attached;
    // The stream prints the address in the same form as the trace, so the expected line can be
    // built from it.
    attached << data;
    // The exit lines from the first of the calls above on, the log's own left out.
    std::vector<std::string> exits;
    for (const std::string &line : Lines(ReadFile("tmodel.kvt"))) {
        // Collecting starts with the first exit line of txvr_Model_GetEnvString. From then on the
        // list is no longer empty, and that alone lets the later lines through.
        if (line.rfind("<== txvr_Model_GetEnvString", 0) == 0 || !exits.empty()) {
            if (line.rfind("<== ", 0) == 0 && line.find("MLog_Ctl") == std::string::npos)
                exits.push_back(line);
        }
    }
    EXPECT_EQ((std::vector<std::string>{
                  "<== txvr_Model_GetEnvString (XX, XX, 'v1.0') 1",
                  "<== txvr_SharedMem_Get (XX, XX, XX, XX, 0) 1",
                  "<== txvr_SharedMem_Attach (XX, XX, XX, " + attached.str() + ") 1",
                  "<== txvr_SharedMem_Detach (XX, XX) 1",
                  "<== txvr_SharedMem_Ctl (XX, XX, XX) 1",
                  "<== txvr_Model_SetDataPtrs (XX, XX, XX) 0",
                  "<== txvr_Loader_GetReferenceCount (XX, XX, 0) 1",
                  "<== txvr_Session_CallGetInstanceName (XX, '') 0",
                  "<== txvr_Loader_Unload (XX, XX) 1",
                  // Closing the log binds the model again, which asks it for its version.
                  "<== tvk_Model_GetVersion (XX, XX, '01000', 'v1.0') 1",
              }),
              exits);
}

} // namespace
