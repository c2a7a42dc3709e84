// The model entry wrappers as a host sees them through the shared library, on the test
// models in a library tree: a traced and logged model behaves as an untraced one, every
// call of its entries leaves its trace lines and log record, and the wrappers report what a
// model gets wrong (failures, values out of range, model data of another model) and, with
// model_debug on, what a call would hand it wrongly.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavre_host.h"
#include "testmodel_tree.h"

namespace {

using namespace tavre_test;

constexpr uint32_t kMLogCtl = 6;
// The test model's windows and ports (testmodel_internal.h).
constexpr uint32_t kCount = 0, kReg = 1, kMem = 2;
constexpr uint32_t kPortA = 0, kPortB = 1, kPortY = 2;

// The text with every address replaced by "<p>" and the trace header's date by "<date>".
std::string Masked(const std::string &Text)
{
    static const std::regex date("File Generated: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                 "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");
    static const std::regex address("0x[0-9a-f]{9,}|\\(nil\\)");
    return std::regex_replace(std::regex_replace(Text, date, "File Generated: <date>\n"), address, "<p>");
}

// The lines of a trace file from the first that starts with From on.
std::string From(const std::string &Text, const std::string &First)
{
    const size_t at = Text.find(First);
    return at == std::string::npos ? std::string() : Text.substr(at);
}

// The lines of Text that start with Prefix.
std::vector<std::string> LinesStarting(const std::string &Text, const std::string &Prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(Prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

class WrapperHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        tree.WriteRootKvl({KvlModLine("tmodel", "01000"), KvlModLine("tmodel2", "01000")});
        setenv("KVL_HOME", tree.Root().c_str(), 1);
    }

    // Begins a logic session (or one of Type) and gives the session commands.
    void Begin(std::initializer_list<const char *> Commands = {}, uint32_t Type = TVX_APP_LOGIC)
    {
        host->tvx_Session_Begin("v1.2", Type, "host");
        ASSERT_EQ(std::vector<uint32_t>{142}, host.DrainCodes());
        for (const char *command : Commands)
            host->tvx_Session_Command(command);
        ASSERT_TRUE(host.Drain().empty());
    }

    uint32_t Create(const char *Name = "tmodel")
    {
        uint32_t id = TVX_MODEL_NONE;
        host->tvx_Session_CreateModel(Name, &id);
        return id;
    }

    // Initialises model Id, sets its unit and DC-evaluates it; its events are left unread.
    void Ready(uint32_t Id)
    {
        host->tvx_Model_Initialize(Id);
        host->tvx_Model_SetSimTimeUnit(Id, -12);
        host->tvx_Model_DCEvaluate(Id, 0, 0);
    }

    // Switches the stimulus log of model Id on, as the model itself would.
    void LogOn(uint32_t Id, const TestModel &Model)
    {
        ASSERT_EQ(1, Model.Service<txvr_MLog_Ctl_fn>(kMLogCtl)(Id, TXVR_MLOG_ON, nullptr));
    }

    // The drained messages as "code text".
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const DrainedMessage &m : host.Drain())
            texts.push_back(std::to_string(m.Code) + " " + m.Text);
        return texts;
    }

    Host host;
    LibraryTree tree;
    TestModel model = AddTestModel(tree);
};

// Hook of the test model's tvk_Model_Create: the new model switches its stimulus log on, as
// a model that logs from its creation does.
int LogFromCreation(void *Model, tvxtm_Call *Call)
{
    const auto *model = static_cast<const TestModel *>(Model);
    if (Call->Result)
        model->Service<txvr_MLog_Ctl_fn>(kMLogCtl)(Call->Key, TXVR_MLOG_ON, nullptr);
    return 0;
}

} // namespace

// A short session of a model that traces and logs from its creation: the template entry's
// lines with its names padded to 30 columns (a longer one followed by one blank), the entry
// and exit lines of every call with their detail lines, the log's records with the "!" of
// a failed call, and the width read of a window call traced and logged before the call's
// own lines.
TEST_F(WrapperHost, GoldenTraceAndLogOfAShortSession)
{
    model->Template.ExtraName = "tvk_Model_SomeEntryWithALongName";
    model.Entry(TVK_ROW_tvk_Model_Create).After = &LogFromCreation;
    model.Entry(TVK_ROW_tvk_Model_Create).HookData = &model;
    Begin({"model_trace tmodel interface on"});
    const uint32_t id = Create();
    ASSERT_EQ(0u, id);
    Ready(id);
    const uint32_t ports[] = {kPortA, kPortB}, high[] = {TVX_LOGIC_1, TVX_LOGIC_1};
    host->tvx_Model_SetPortValues(id, 2, ports, high);
    model.Entry(TVK_ROW_tvk_Model_Evaluate).FailOnCall = 1;
    host->tvx_Model_Evaluate(id, 0, 100);
    host->tvx_Model_Evaluate(id, 0, 200);
    const uint32_t *values = nullptr;
    host->tvx_Window_GetValue(id, kReg, 0, &values);
    const uint32_t deposit[] = {1, 0, 1, 6};
    host->tvx_Window_SetValue(id, kReg, 0, deposit);
    uint32_t mode = 9;
    host->tvx_Constraint_GetMode(id, TVX_MODEL_ALL, &mode);
    host->tvx_Model_Release(id);
    EXPECT_EQ((std::vector<std::string>{
                  "97 Model reported fatal error upon return of \"tvk_Model_Evaluate\" function.\n"}),
              Messages());

    EXPECT_EQ("MLOGVER 01000\n"
              "I0\n"
              "SMC 0,V\n"
              "MCr 1,0\n"
              "MI \n"
              "MSSTU -12\n"
              "MGTWC 1\n"
              "MDCT 0\n"
              "MDCO 2 3,22,1 1\n"
              // The DC evaluation's events are checked against the port count.
              "MMGRC 'Port',5\n"
              "0 1,11\n"
              "T100!\n"
              "T200\n"
              "O2 3,10,1 1\n"
              "MMGUV 'Window','Width',0x1,0x4\n"
              "G1,0,0000\n"
              "MMGUV 'Window','Width',0x1,0x4\n"
              "V1,0,1016\n"
              "CGM 0xffffffff,1\n"
              "MRel 1\n"
              "MU \n",
              ReadFile("mlog.log"));

    const std::string trace = Masked(ReadFile("tmodel.kvt"));
    EXPECT_EQ(std::vector<std::string>{"==> vx_tmodel01000 (0, 0x1, <p>, <p>, <p>, <p>, <p>, <p>, <p>)"},
              LinesStarting(trace, "==> vx_"));
    EXPECT_EQ(std::vector<std::string>{"<== vx_tmodel01000 (XX, XX, XX, 42, <p>, 42, <p>, 0x1, <p>) 1"},
              LinesStarting(trace, "<== vx_"));
    const std::vector<std::string> names = LinesStarting(trace, "    tvk_");
    ASSERT_EQ(42u, names.size());
    EXPECT_EQ("    tvk_Attribute_GetValue        = <p>", names[0]);
    // "= " in columns 31 and 32 after the four blanks.
    EXPECT_EQ("    tvk_Model_Create              = <p>", names[16]);
    EXPECT_EQ(34u, names[16].find("= "));
    EXPECT_EQ("    tvk_ModelMap_GetUnsignedValue = <p>", names[10]);
    EXPECT_EQ("    tvk_Model_SomeEntryWithALongName = <p>", names[33]);

    EXPECT_EQ("==> tvk_Model_Create (0, <p>, 1, <p>)\n"
              "==> txvr_Event_DefineOutput (0, <p>, <p>, <p>, <p>, <p>)\n"
              "<== txvr_Event_DefineOutput (XX, XX, XX, XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWakeup (0, <p>, <p>)\n"
              "<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWindow (0, <p>, <p>)\n"
              "<== txvr_Event_DefineWindow (XX, XX, XX, XX) 1\n"
              "==> txvr_MLog_Ctl (0, 0, <p>)\n"
              "==> tvk_Model_GetVersion (0, <p>, <p>, <p>)\n"
              "<== tvk_Model_GetVersion (XX, XX, '01000', 'v1.0') 1\n"
              "<== txvr_MLog_Ctl (XX, XX, <p>) 1\n"
              "<== tvk_Model_Create (XX, XX, XX, <p>) 1\n"
              "==> tvk_Model_Initialize (<p>)\n"
              "<== tvk_Model_Initialize (XX) 1\n"
              "==> tvk_Model_SetSimTimeUnit (<p>, -12)\n"
              "<== tvk_Model_SetSimTimeUnit (XX, XX) 1\n"
              "==> tvk_Model_GetTimeWordCount (<p>, <p>)\n"
              "<== tvk_Model_GetTimeWordCount (XX, 1) 1\n"
              "==> tvk_Model_DCEvaluate (<p>, 0, 0, <p>, <p>, <p>)\n"
              "<== tvk_Model_DCEvaluate (XX, XX, XX, 2, 0, 0) 1\n"
              "==> tvk_ModelMap_GetRowCount (<p>, 'Port', <p>)\n"
              "<== tvk_ModelMap_GetRowCount (XX, XX, 5) 1\n"
              "==> tvk_Model_SetPortValues (<p>, 2, <p>, <p>)\n"
              "    Port 0 = 1\n"
              "    Port 1 = 1\n"
              "<== tvk_Model_SetPortValues (XX, XX, XX, XX) 1\n"
              "==> tvk_Model_Evaluate (<p>, 0, 100, <p>, <p>, <p>)\n"
              "<== tvk_Model_Evaluate (XX, XX, XX, 0, 0, 0) 0\n"
              "==> tvk_Model_Evaluate (<p>, 0, 200, <p>, <p>, <p>)\n"
              "<== tvk_Model_Evaluate (XX, XX, XX, 2, 0, 0) 1\n"
              "==> tvk_Window_GetValue (<p>, 0x1, 0, <p>)\n"
              "==> tvk_ModelMap_GetUnsignedValue (<p>, 'Window', 'Width', 0x1, <p>)\n"
              "<== tvk_ModelMap_GetUnsignedValue (XX, XX, XX, XX, 0x4) 1\n"
              "<== tvk_Window_GetValue (XX, XX, XX, <p>) 1\n"
              "    Bit 0 = 0\n"
              "    Bit 1 = 0\n"
              "    Bit 2 = 0\n"
              "    Bit 3 = 0\n"
              "==> tvk_Window_SetValue (<p>, 0x1, 0, <p>)\n"
              "==> tvk_ModelMap_GetUnsignedValue (<p>, 'Window', 'Width', 0x1, <p>)\n"
              "<== tvk_ModelMap_GetUnsignedValue (XX, XX, XX, XX, 0x4) 1\n"
              "    Bit 0 = 1\n"
              "    Bit 1 = 0\n"
              "    Bit 2 = 1\n"
              "    Bit 3 = 6\n"
              "<== tvk_Window_SetValue (XX, XX, XX, XX) 1\n"
              "==> tvk_Constraint_GetMode (<p>, 0xffffffff, <p>)\n"
              "<== tvk_Constraint_GetMode (XX, XX, 1) 1\n"
              "==> tvk_Model_Release (<p>, 1)\n"
              "<== tvk_Model_Release (XX, XX) 1\n"
              "==> tvk_Model_Unload (0, <p>)\n"
              "<== tvk_Model_Unload (XX, XX) 1\n",
              From(trace, "==> tvk_Model_Create"));
}

namespace {

// Everything a host sees of one model's life: the results of its calls with the messages
// each queued, its events, the values it reads back.  The same stimulus for every model.
std::string Transcript(const Host &Session, uint32_t Id)
{
    const tvx_EntryTable &h = Session.Table();
    std::ostringstream out;
    // The pending flag of a call and the messages it queued.
    auto r = [&](int Pending) {
        std::string text = std::to_string(Pending);
        for (const DrainedMessage &m : Session.Drain())
            text += "#" + std::to_string(m.Code) + " " + m.Text;
        return text;
    };
    auto events = [&](const char *Step) {
        uint32_t flags = 0, count = 0;
        const uint32_t *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
        out << Step << ": flags " << r(h.tvx_Model_CheckEvents(Id, &flags)) << " " << flags;
        if (flags & TVX_EVENT_OUTPUT) {
            out << " " << r(h.tvx_Model_GetOutputEvents(Id, &count, &a, &b, &c, &d, &e));
            for (uint32_t i = 0; i < count; ++i)
                out << " out " << a[i] << "=" << b[i] << "@" << c[i] << "+" << d[i] << "/" << e[i];
        }
        if (flags & TVX_EVENT_WAKEUP) {
            out << " " << r(h.tvx_Model_GetWakeupEvents(Id, &count, &a, &b));
            for (uint32_t i = 0; i < count; ++i)
                out << " wake " << a[i] << "+" << b[i];
        }
        if (flags & TVX_EVENT_WINDOW) {
            out << " " << r(h.tvx_Model_GetWindowEvents(Id, &count, &a, &b));
            for (uint32_t i = 0; i < count; ++i)
                out << " window " << a[i] << "[" << b[i] << "]";
        }
        out << "\n";
    };
    auto window = [&](uint32_t Window, uint32_t Element) {
        const uint32_t *values = nullptr;
        uint32_t width = 0;
        out << "window " << Window << "[" << Element << "] " << r(h.tvx_Window_GetWidth(Id, Window, &width)) << " "
            << r(h.tvx_Window_GetValue(Id, Window, Element, &values)) << " ";
        for (uint32_t i = 0; values && i < width; ++i)
            out << values[i];
        out << " " << r(h.tvx_Window_Release(Id, Window, Element)) << "\n";
    };

    int32_t unit = 0;
    out << "init " << r(h.tvx_Model_Initialize(Id)) << " unit " << r(h.tvx_Model_SetSimTimeUnit(Id, -12)) << " max "
        << r(h.tvx_Model_GetMaxSimTimeUnit(Id, &unit)) << " " << unit << "\n";
    out << "monitor " << r(h.tvx_Window_SetMonitorMode(Id, kCount, 0, 1)) << " "
        << r(h.tvx_Window_SetMonitorMode(Id, kReg, 0, 1)) << " " << r(h.tvx_Window_SetMonitorMode(Id, kMem, 2, 1))
        << "\n";
    out << "dc " << r(h.tvx_Model_DCEvaluate(Id, 0, 0)) << "\n";
    events("dc");
    const uint32_t ports[] = {kPortA, kPortB};
    const uint32_t stimuli[][2] = {{1, 1}, {0, 1}, {6, 4}, {3, 2}};
    uint32_t time = 0;
    for (const auto &stimulus : stimuli) {
        time += 1000;
        out << "set " << r(h.tvx_Model_SetPortValues(Id, 2, ports, stimulus)) << " eval "
            << r(h.tvx_Model_Evaluate(Id, 0, time)) << "\n";
        events("step");
        uint32_t in = 9, outValue = 9;
        out << "ports " << r(h.tvx_Port_GetInputValue(Id, kPortA, &in)) << " " << in << " "
            << r(h.tvx_Port_GetOutputValue(Id, kPortY, &outValue)) << " " << outValue << "\n";
    }
    const uint32_t reg[] = {1, 0, 6, 1}, mem[] = {0, 1, 1, 0};
    out << "deposit " << r(h.tvx_Window_SetValue(Id, kReg, 0, reg)) << " "
        << r(h.tvx_Window_SetValue(Id, kMem, 2, mem)) << " eval " << r(h.tvx_Model_Evaluate(Id, 0, time + 500))
        << "\n";
    events("deposit");
    for (auto [w, element] : {std::pair{kCount, 0u}, std::pair{kReg, 0u}, std::pair{kMem, 2u}})
        window(w, element);
    uint32_t monitor = 9;
    out << "monitor " << r(h.tvx_Window_GetMonitorMode(Id, kMem, 2, &monitor)) << " " << monitor << "\n";

    uint32_t attribute = 0;
    const char *value = nullptr;
    out << "attribute " << r(h.tvx_Model_GetAttribute(Id, "MemoryFile", &attribute)) << " "
        << r(h.tvx_Attribute_SetValue(Id, attribute, "mem.hex")) << " "
        << r(h.tvx_Attribute_GetValue(Id, attribute, &value)) << " " << (value ? value : "<none>") << "\n";
    uint32_t mode = 9;
    out << "constraints " << r(h.tvx_Constraint_SetMode(Id, TVX_MODEL_ALL, 0)) << " "
        << r(h.tvx_Constraint_GetMode(Id, TVX_MODEL_ALL, &mode)) << " " << mode << "\n";
    out << "command " << r(h.tvx_Model_Command(Id, "TraceEvents on")) << "\n";
    uint32_t inControl[TVX_POST_CONTROL_WORDS] = {0, 0, 2}, outControl[TVX_POST_CONTROL_WORDS] = {};
    uint32_t inIntegers[] = {5, 7}, outIntegers[2] = {};
    char text[TVXTM_POST_TEXT_SIZE] = "";
    out << "post "
        << r(h.tvx_Model_PostData(Id, inControl, inIntegers, nullptr, "hello", outControl, outIntegers, nullptr,
                                  text))
        << " " << outIntegers[0] << " " << outIntegers[1] << " " << text << "\n";

    const unsigned char *block = nullptr;
    uint32_t length = 0, restored = TVX_MODEL_NONE;
    out << "save " << r(h.tvx_Model_Save(Id, 1, &block, &length)) << " " << (length > 0);
    const std::vector<unsigned char> saved(block, block + length);
    out << " restore " << r(h.tvx_Model_Restore(saved.data(), length, &restored)) << " " << (restored == Id) << "\n";
    out << "after restore " << r(h.tvx_Model_Evaluate(Id, 0, time + 1000)) << "\n";
    events("after restore");
    window(kMem, 2);
    out << "release " << r(h.tvx_Model_Release(Id)) << "\n";
    return out.str();
}

} // namespace

// The same life for a model whose template is traced, whose stimulus log is on and whose
// arguments model_debug checks, and for an untraced model of another template: the host
// sees the same, nothing is reported, and every call left its lines and records.
TEST_F(WrapperHost, ATracedAndLoggedModelGivesTheHostWhatAnUntracedOneGives)
{
    TestModel plain = AddTestModel(tree, kTestModel2);
    Begin({"model_trace tmodel interface on", "model_debug on"});
    // One model at a time, so that each is the session's only model, as a save expects.
    const uint32_t traced = Create("tmodel");
    ASSERT_EQ(0u, traced);
    LogOn(traced, model);
    const std::string seen = Transcript(host, traced);
    const uint32_t untraced = Create("tmodel2");
    ASSERT_EQ(0u, untraced);
    EXPECT_EQ(seen, Transcript(host, untraced));
    // What the transcript shows is a real life: outputs, window events, values read back.
    EXPECT_NE(std::string::npos, seen.find(" out 2=1@0+1/0")) << seen;
    EXPECT_NE(std::string::npos, seen.find(" window 1[0]")) << seen;
    EXPECT_NE(std::string::npos, seen.find("window 1[0] 0 0 1061 0")) << seen;

    // Every evaluation left its record and its lines; the untraced model left none.
    const std::string log = ReadFile("mlog.log");
    EXPECT_EQ(1u, LinesStarting(log, "MDCT ").size());
    EXPECT_EQ(5u, LinesStarting(log, "T").size()) << log;
    const std::string trace = ReadFile("tmodel.kvt");
    EXPECT_EQ(6u, LinesStarting(trace, "<== tvk_Model_Evaluate ").size());
    EXPECT_FALSE(std::ifstream("tmodel2.kvt").good());
}

// What the template entry of a traced template hands back is checked: a failure, empty or
// unequal lists and, with model_debug on, null or unsorted names.  Any of them but the
// count mismatch fails the wrapper itself; the binding refuses unequal counts on its own.
// The model is never created.
TEST_F(WrapperHost, TheTemplateEntryOfATracedTemplateIsChecked)
{
    static const char *const kNullThird[] = {"tvk_Attribute_GetValue", "tvk_Attribute_SetValue", nullptr};
    static const tvx_Function kThree[3] = {};
    const std::string prefix = "Ostrel protocol:\nModel tmodel bad argument found in Ostrel function vx_tmodel01000: ";
    const std::string bad = "Ostrel protocol:\nBad argument found in Ostrel function vx_tmodel01000: argument ";
    struct Case {
        const char *Label;
        bool ModelDebug;
        std::function<void(tvxtm_Control &)> Set;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"40 names and 41 functions", false,
         [](tvxtm_Control &C) {
             C.Entries[TVK_ROW_tvk_Model_PostData].Omit = 1;
             C.Template.FuncsCountDelta = 1;
         },
         {"117 " + prefix + "argument *FunctionNamesCount and *FunctionPtrsCount = 40 and 41 (Both counts must "
                            "match).\n"}},
        {"the entry fails", false, [](tvxtm_Control &C) { C.Entries[TVXTM_ROW_TEMPLATE].FailOnCall = TVXTM_ALWAYS; },
         {"98 Model tmodel reported fatal error upon return of \"vx_tmodel01000\" function.\n"}},
        {"empty lists", false,
         [](tvxtm_Control &C) {
             C.Template.UseLists = 1;
             C.Template.NamesCount = C.Template.FuncsCount = 0;
             C.Template.Names = nullptr;
             C.Template.Funcs = nullptr;
         },
         {"107 " + bad + "*FunctionNamesCount = 0.\n", "107 " + bad + "*FunctionNames = <Null Pointer>.\n",
          "107 " + bad + "*FunctionPtrsCount = 0.\n", "107 " + bad + "*FunctionPtrs = <Null Pointer>.\n"}},
        {"a null name", true,
         [](tvxtm_Control &C) {
             C.Template.UseLists = 1;
             C.Template.NamesCount = C.Template.FuncsCount = 3;
             C.Template.Names = kNullThird;
             C.Template.Funcs = kThree;
         },
         {"117 " + prefix + "argument FunctionName[2] = NULL.\n"}},
        {"two names out of order", true, [](tvxtm_Control &C) { C.Template.SwapNames = 4; },
         {"115 Ostrel protocol:\nDuring Ostrel call vx_tmodel01000 for Model tmodel, names tvk_ModelMap_CheckSchema "
          "and tvk_Constraint_SetMode\nnot sorted in alphabetical order.\n"}},
        {"a name twice", true, [](tvxtm_Control &C) { C.Template.ExtraName = "tvk_Model_Create"; },
         {"115 Ostrel protocol:\nDuring Ostrel call vx_tmodel01000 for Model tmodel, names tvk_Model_Create and "
          "tvk_Model_Create\nnot sorted in alphabetical order.\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        tvxtm_Control saved = model.Control();
        c.Set(model.Control());
        Begin({"model_trace tmodel interface on", c.ModelDebug ? "model_debug on" : "model_debug off"});
        EXPECT_EQ(TVX_MODEL_NONE, Create());
        EXPECT_EQ(c.Expected, Messages());
        EXPECT_EQ(0u, model.Entry(TVK_ROW_tvk_Model_Create).Calls);
        host->tvx_Session_End();
        host.Drain();
        model.Control() = saved;
    }
}

// The model data a model hands back must carry the model's id: creation and restore report
// a null one and one of another model, a divergence one of another model; none of them is
// taken.
TEST_F(WrapperHost, ModelDataOfAnotherModelIsNotTaken)
{
    const std::string prefix = "117 Ostrel protocol:\nModel tmodel bad argument found in Ostrel function ";
    struct Case {
        const char *Label;
        uint32_t Returned;
        std::vector<std::string> CreateMessages;
    };
    const Case creations[] = {
        {"null", TVXTM_DATA_NULL, {prefix + "tvk_Model_Create: argument ModelData = <Null Pointer>.\n"}},
        {"another model's", TVXTM_DATA_WRONG_KEY,
         {prefix + "tvk_Model_Create: argument ModelData = 0x100 (First member of returned Modeldata not equal to "
                   "ServiceKey 0).\n"}},
    };
    for (const Case &c : creations) {
        SCOPED_TRACE(c.Label);
        Begin({"model_trace tmodel interface on"});
        model->Model.ReturnedData = c.Returned;
        EXPECT_EQ(TVX_MODEL_NONE, Create());
        EXPECT_EQ(c.CreateMessages, Messages());
        model->Model.ReturnedData = TVXTM_DATA_NORMAL;
        host->tvx_Session_End();
        host.Drain();
    }

    Begin({"model_trace tmodel interface on"}, TVX_APP_FAULT);
    ASSERT_EQ(0u, Create());
    Ready(0);
    host.Drain();
    uint32_t copy = 0;
    model->Model.ReturnedData = TVXTM_DATA_WRONG_KEY;
    host->tvx_Model_DivergeFault(0, 7, &copy);
    EXPECT_EQ(TVX_MODEL_NONE, copy);
    EXPECT_EQ((std::vector<std::string>{prefix + "tvk_Model_DivergeFault: argument FaultModelData = 0x101 (First "
                                                 "member of returned FaultModeldata not equal to ServiceKey 0x1).\n"}),
              Messages());
    model->Model.ReturnedData = TVXTM_DATA_NULL;
    host->tvx_Model_DivergeFault(0, 8, &copy);
    EXPECT_EQ(TVX_MODEL_NONE, copy);
    EXPECT_TRUE(Messages().empty()) << "a divergence may hand back no copy";

    model->Model.ReturnedData = TVXTM_DATA_NORMAL;
    const unsigned char *block = nullptr;
    uint32_t length = 0, restored = 5;
    host->tvx_Model_Save(0, 1, &block, &length);
    const std::vector<unsigned char> saved(block, block + length);
    host.Drain();
    model->Model.ReturnedData = TVXTM_DATA_WRONG_KEY;
    host->tvx_Model_Restore(saved.data(), length, &restored);
    EXPECT_EQ(TVX_MODEL_NONE, restored);
    const std::vector<std::string> messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(prefix + "tvk_Model_Restore: argument ModelData = 0x100 (First member of returned Modeldata not "
                       "equal to ServiceKey 0).\n",
              messages[0]);
}

namespace {

// What was added to a file since the last look.
class Tail {
public:
    explicit Tail(std::string Path) : Path_(std::move(Path)) {}
    std::string New()
    {
        const std::string text = ReadFile(Path_);
        const std::string added = text.size() > Seen_ ? text.substr(Seen_) : std::string();
        Seen_ = text.size();
        return added;
    }

private:
    std::string Path_;
    size_t Seen_ = 0;
};

bool EndsWith(const std::string &Text, const std::string &End)
{
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

// Hooks that make the test model hand back what the step wants, through its result
// addresses (HookData is the value).
int ReturnWord1(void *Value, tvxtm_Call *Call)
{
    *reinterpret_cast<uint32_t *>(Call->Args[1]) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Value));
    return 0;
}
int ReturnWord2(void *Value, tvxtm_Call *Call)
{
    *reinterpret_cast<uint32_t *>(Call->Args[2]) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Value));
    return 0;
}
int ReturnWord3(void *Value, tvxtm_Call *Call)
{
    *reinterpret_cast<uint32_t *>(Call->Args[3]) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Value));
    return 0;
}
int ReturnNullText(void *, tvxtm_Call *Call)
{
    *reinterpret_cast<const char **>(Call->Args[2]) = nullptr;
    return 0;
}
// The first attribute's name in lower case.
int LowerCaseInstanceName(void *, tvxtm_Call *Call)
{
    if (std::strcmp(Call->Text, "Attribute|Name") == 0 && Call->Args[3] == 0)
        *reinterpret_cast<const char **>(Call->Args[4]) = "instancename";
    return 0;
}
// A window width the model cannot mean (HookData is the width).
int OddWidth(void *Width, tvxtm_Call *Call)
{
    if (std::strcmp(Call->Text, "Window|Width") == 0)
        *reinterpret_cast<uint32_t *>(Call->Args[4]) = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Width));
    return 0;
}

void *Word(uint32_t Value) { return reinterpret_cast<void *>(static_cast<uintptr_t>(Value)); }

// One step of a model's life under the wrappers: the hooks it sets on the model, the call,
// what the host then sees, the messages, the end of the log and a line of the trace.
struct WrappedStep {
    const char *Label;
    std::function<void(TestModel &)> Set;
    std::function<std::string()> Call; // what the host sees
    std::string Seen;
    std::vector<std::string> Messages;
    std::string LogEnd;
    std::string TraceLine;
    uint32_t Row = TVK_ENTRY_COUNT; // an entry whose call count the step shows
    bool Called = true;
};

class WrapperSteps : public WrapperHost {
protected:
    void Run(const std::vector<WrappedStep> &Steps)
    {
        Tail log("mlog.log"), trace("tmodel.kvt");
        log.New();
        trace.New();
        for (const WrappedStep &step : Steps) {
            SCOPED_TRACE(step.Label);
            const tvxtm_ModelControl saved = model->Model;
            step.Set(model);
            const uint32_t calls = step.Row < TVK_ENTRY_COUNT ? model.Entry(step.Row).Calls : 0;
            EXPECT_EQ(step.Seen, step.Call());
            std::vector<std::string> messages;
            for (const std::string &m : Messages()) {
                if (m.find("<<Status Report>>") == std::string::npos)
                    messages.push_back(m);
            }
            EXPECT_EQ(step.Messages, messages);
            const std::string added = log.New();
            EXPECT_TRUE(EndsWith(added, step.LogEnd)) << added;
            const std::string lines = Masked(trace.New());
            EXPECT_NE(std::string::npos, lines.find(step.TraceLine)) << lines;
            if (step.Row < TVK_ENTRY_COUNT) {
                EXPECT_EQ(step.Called ? calls + 1 : calls, model.Entry(step.Row).Calls);
            }
            for (tvxtm_Entry &entry : model->Entries) {
                entry.After = nullptr;
                entry.FailOnCall = 0;
            }
            model->Model = saved;
        }
    }
};

const std::string kBadArgument = "107 Ostrel protocol:\nBad argument found in Ostrel function ";

std::string Number(int Pending, uint32_t Value) { return std::to_string(Pending) + " " + std::to_string(Value); }
std::string Text(int Pending, const char *Value)
{
    return std::to_string(Pending) + " " + (Value ? Value : "<none>");
}

} // namespace

// What a model gets wrong in its answers: a failed call is reported (97) and logged with
// "!"; a value out of range is reported (107), traced and logged as the model gave it,
// and replaced for the caller, whose call then fails; a null attribute value passes only
// for InstanceName, in any letter case; a version text that is none is refused.  The port
// count that the windows report asks for is neither traced nor logged.
TEST_F(WrapperSteps, AModelsWrongAnswersAreReportedAndReplaced)
{
    Begin({"model_trace tmodel interface on"});
    const uint32_t id = Create();
    ASSERT_EQ(0u, id);
    LogOn(id, model);
    const tvx_EntryTable &h = host.Table();
    const std::vector<WrappedStep> steps = {
        {"a failed initialisation", [](TestModel &M) { M.Entry(TVK_ROW_tvk_Model_Initialize).FailOnCall = 1; },
         [&] { return std::to_string(h.tvx_Model_Initialize(id)); }, "1",
         {"97 Model reported fatal error upon return of \"tvk_Model_Initialize\" function.\n"}, "MI !\n",
         "<== tvk_Model_Initialize (XX) 0\n"},
        {"time words 5",
         [](TestModel &M) {
             M.Entry(TVK_ROW_tvk_Model_GetTimeWordCount).After = &ReturnWord1;
             M.Entry(TVK_ROW_tvk_Model_GetTimeWordCount).HookData = Word(5);
         },
         [&] {
             h.tvx_Model_Initialize(id);
             h.tvx_Model_SetSimTimeUnit(id, -12);
             return std::to_string(h.tvx_Model_DCEvaluate(id, 0, 0));
         },
         "1", {kBadArgument + "tvk_Model_GetTimeWordCount: argument *TimeWords = 5.\n"},
         "MGTWC 5\nMDCT 0\nMDCO 2 3,22,1 1\nMMGRC 'Port',5\n",
         "<== tvk_Model_GetTimeWordCount (XX, 5) 1\n"},
        {"constraint mode 3",
         [](TestModel &M) {
             M.Entry(TVK_ROW_tvk_Constraint_GetMode).After = &ReturnWord2;
             M.Entry(TVK_ROW_tvk_Constraint_GetMode).HookData = Word(3);
         },
         [&] {
             uint32_t mode = 9;
             const int pending = h.tvx_Constraint_GetMode(id, TVX_MODEL_ALL, &mode);
             return Number(pending, mode);
         },
         "1 1", {kBadArgument + "tvk_Constraint_GetMode: argument *ConstraintMode = 3.\n"}, "CGM 0xffffffff,3\n",
         "<== tvk_Constraint_GetMode (XX, XX, 3) 1\n"},
        {"input value 12",
         [](TestModel &M) {
             M.Entry(TVK_ROW_tvk_Port_GetInputValue).After = &ReturnWord2;
             M.Entry(TVK_ROW_tvk_Port_GetInputValue).HookData = Word(12);
         },
         [&] {
             uint32_t value = 9;
             const int pending = h.tvx_Port_GetInputValue(id, kPortA, &value);
             return Number(pending, value);
         },
         "1 2", {kBadArgument + "tvk_Port_GetInputValue: argument *PortInputValue = 12.\n"}, "PGIV 0,12\n",
         "<== tvk_Port_GetInputValue (XX, XX, 12) 1\n"},
        {"monitor mode 2",
         [](TestModel &M) {
             M.Entry(TVK_ROW_tvk_Window_GetMonitorMode).After = &ReturnWord3;
             M.Entry(TVK_ROW_tvk_Window_GetMonitorMode).HookData = Word(2);
         },
         [&] {
             uint32_t mode = 9;
             const int pending = h.tvx_Window_GetMonitorMode(id, kReg, 0, &mode);
             return Number(pending, mode);
         },
         "1 0", {kBadArgument + "tvk_Window_GetMonitorMode: argument *MonitorMode = 2.\n"}, "WGMM 1,0,2\n",
         "<== tvk_Window_GetMonitorMode (XX, XX, XX, 2) 1\n"},
        {"no value for TimingVersion",
         [](TestModel &M) { M.Entry(TVK_ROW_tvk_Attribute_GetValue).After = &ReturnNullText; },
         [&] {
             const char *value = "old";
             const int pending = h.tvx_Attribute_GetValue(id, 1, &value);
             return Text(pending, value);
         },
         "1 <none>", {kBadArgument + "tvk_Attribute_GetValue: argument *AttributeValue = <Null Pointer>.\n"},
         "MMGSV 'Attribute','Name',0x1,'TimingVersion'\nAGV 0x1,'<Null Pointer>'!\n",
         "<== tvk_Attribute_GetValue (XX, XX, '<Null Pointer>') 0\n"},
        {"no value for an instancename",
         [](TestModel &M) {
             M.Entry(TVK_ROW_tvk_Attribute_GetValue).After = &ReturnNullText;
             M.Entry(TVK_ROW_tvk_ModelMap_GetStringValue).After = &LowerCaseInstanceName;
         },
         [&] {
             const char *value = "old";
             const int pending = h.tvx_Attribute_GetValue(id, 0, &value);
             return Text(pending, value);
         },
         "0 <none>", {}, "MMGSV 'Attribute','Name',0,'instancename'\nAGV 0,'<Null Pointer>'\n",
         "<== tvk_Attribute_GetValue (XX, XX, '<Null Pointer>') 1\n"},
        {"a save without save sets",
         [](TestModel &M) {
             M.Entry(TVK_ROW_tvk_Model_Save).After = &ReturnWord1;
             M.Entry(TVK_ROW_tvk_Model_Save).HookData = Word(0);
         },
         [&] {
             const unsigned char *block = nullptr;
             uint32_t length = 0;
             h.tvx_Model_Save(id, 1, &block, &length);
             return std::string();
         },
         "",
         {kBadArgument + "tvk_Model_Save: argument *SaveSetCount = 0.\n",
          "90 Failed to save a model because the model tmodel\nsoftware implementation does not support the save "
          "operation.\n"},
         "MS !\n", "<== tvk_Model_Save (XX, 0, <p>, <p> ) 0\n"},
        {"an interface version that is none", [](TestModel &M) { M->Model.InterfaceVersion = "v1"; },
         [&] { return std::to_string(h.tvx_Model_Report(id)); }, "1",
         {"100 Model tmodel Ostrel Interface Version string \"v1\" is invalid.\n"}, "",
         "<== tvk_Model_GetVersion (XX, XX, '01000', 'v1') 0\n"},
        {"no interface version", [](TestModel &M) { M->Model.InterfaceVersion = nullptr; },
         [&] { return std::to_string(h.tvx_Model_Report(id)); }, "1",
         {"117 Ostrel protocol:\nModel tmodel bad argument found in Ostrel function tvk_Model_GetVersion: argument "
          "*InterfaceVersion = <Null Pointer>.\n"},
         "", "<== tvk_Model_GetVersion (XX, XX, '01000', '<Null Pointer>') 0\n"},
    };
    Run(steps);
    EXPECT_LT(0u, model.Entry(TVK_ROW_tvk_Model_GetPortCount).Calls) << "the report asked for the port count";
    EXPECT_EQ(std::string::npos, ReadFile("tmodel.kvt").find("> tvk_Model_GetPortCount"));
}

// With model_debug on, a call that would hand the model a null array, a port beyond its
// port count or a window or element it does not have is reported and not made; values that
// are no logic values are reported and passed on, a write to a read-only window is
// reported and made, and a value the model hands back with a bad bit fails the read.  A
// width no window can have is a failed read: the value is neither read nor logged.
TEST_F(WrapperSteps, ModelDebugKeepsWhatWouldHurtAModelFromIt)
{
    Begin({"model_trace tmodel interface on", "model_debug on"});
    const uint32_t id = Create();
    ASSERT_EQ(0u, id);
    LogOn(id, model);
    Ready(id);
    host.Drain();
    const tvx_EntryTable &h = host.Table();
    const auto none = [](TestModel &) {};
    const auto set = [&](uint32_t Count, const uint32_t *Ports, const uint32_t *Values) {
        return [&h, id, Count, Ports, Values] {
            return std::to_string(h.tvx_Model_SetPortValues(id, Count, Ports, Values));
        };
    };
    const auto write = [&](uint32_t Window, uint32_t Element, const uint32_t *Values) {
        return [&h, id, Window, Element, Values] {
            return std::to_string(h.tvx_Window_SetValue(id, Window, Element, Values));
        };
    };
    const auto read = [&](uint32_t Window, uint32_t Element) {
        return [&h, id, Window, Element] {
            const uint32_t *values = &Window;
            h.tvx_Window_GetValue(id, Window, Element, &values);
            return std::string(values ? "a value" : "none");
        };
    };
    const auto width = [](uint32_t Width) {
        return [Width](TestModel &M) {
            M.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).After = &OddWidth;
            M.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).HookData = Word(Width);
        };
    };
    static const uint32_t ports[] = {kPortA, 9}, ones[] = {1, 1}, bad[] = {12}, one[] = {1};
    static const uint32_t zeros[8] = {}, four[] = {1, 1, 1, 1}, nine[] = {0, 1, 9, 0};
    const std::string setPort = kBadArgument + "tvk_Model_SetPortValues: argument ";
    const std::string setWindow = kBadArgument + "tvk_Window_SetValue: argument ";
    constexpr uint32_t kSet = TVK_ROW_tvk_Model_SetPortValues, kWrite = TVK_ROW_tvk_Window_SetValue,
                       kRead = TVK_ROW_tvk_Window_GetValue;
    const std::vector<WrappedStep> steps = {
        {"a port beyond the port count", none, set(2, ports, ones), "1", {setPort + "Port[1] = 9.\n"},
         "MMGRC 'Port',5\n0 9,11!\n", "<== tvk_Model_SetPortValues (XX, XX, XX, XX) 0\n", kSet, false},
        {"a value no logic value", none, set(1, ports, bad), "1",
         {setPort + "LogicValue[0] = 12.\n",
          "97 Model reported fatal error upon return of \"tvk_Model_SetPortValues\" function.\n"},
         "MMGRC 'Port',5\n0,7!\n", "<== tvk_Model_SetPortValues (XX, XX, XX, XX) 0\n", kSet, true},
        {"no port array", none, set(1, nullptr, one), "1", {setPort + "Port = NULL.\n"}, ",1!\n",
         "<== tvk_Model_SetPortValues (XX, XX, XX, XX) 0\n", kSet, false},
        {"no value array", none, set(1, ports, nullptr), "1", {setPort + "LogicValue = NULL.\n"}, "0,!\n",
         "<== tvk_Model_SetPortValues (XX, XX, XX, XX) 0\n", kSet, false},
        {"a window beyond the window count", none, write(3, 0, four), "1", {setWindow + "Window = 3.\n"},
         "MMGUV 'Window','Width',0x3,0xfffffffe\nMMGRC 'Window',3\n", "<== tvk_Window_SetValue (XX, XX, XX, XX) 0\n",
         kWrite, false},
        {"an element at the array size", none, write(kMem, 4, four), "1", {setWindow + "ArrayIndex = 4.\n"},
         "MMGUV 'Window','ArraySize',0x2,0x4\nV2,4,1111!\n", "<== tvk_Window_SetValue (XX, XX, XX, XX) 0\n",
         kWrite, false},
        {"reading an element at the array size", none, read(kMem, 4), "none",
         {kBadArgument + "tvk_Window_GetValue: argument ArrayIndex = 4.\n"},
         "MMGUV 'Window','ArraySize',0x2,0x4\nMMGUV 'Window','Width',0x2,0x4\nG2,4,!\n",
         "<== tvk_Window_GetValue (XX, XX, XX, <p>) 0\n", kRead, false},
        {"a read-only window", none, write(kCount, 0, zeros), "1",
         {"54 Can't write to window 'COUNT' because it only has read access.\n",
          "97 Model reported fatal error upon return of \"tvk_Window_SetValue\" function.\n"},
         "V0,0,00000000!\n", "<== tvk_Window_SetValue (XX, XX, XX, XX) 0\n", kWrite, true},
        {"a bit no logic value", none, write(kReg, 0, nine), "1", {setWindow + "WindowValue[2] = 9.\n"},
         "V1,0,0170\n", "<== tvk_Window_SetValue (XX, XX, XX, XX) 1\n", kWrite, true},
        {"a value read back with that bit", none, read(kReg, 0), "none",
         {kBadArgument + "tvk_Window_GetValue: argument *WindowValue[2] = 9.\n"}, "G1,0,0170!\n",
         "<== tvk_Window_GetValue (XX, XX, XX, <p>) 0\n", kRead, true},
        {"a width of -2", width(0xFFFFFFFEu), read(kReg, 0), "none", {},
         "MMGUV 'Window','Width',0x1,0xfffffffe\n", "<== tvk_Window_GetValue (XX, XX, XX, <p>) 0\n", kRead, false},
        {"a width above 65536", width(65537), write(kReg, 0, four), "0", {},
         "MMGUV 'Window','Width',0x1,0x10001\n", "<== tvk_Window_SetValue (XX, XX, XX, XX) 0\n", kWrite, false},
    };
    Run(steps);
}
