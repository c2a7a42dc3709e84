// The stimulus log and the per-model trace in a session that a host runs through the
// shared library over a library tree: the test models switch their logging through the
// services they were given, model_trace commands open the trace files of the templates
// they name, and two versions of one model share its trace file.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavre_host.h"
#include "testmodel_tree.h"

namespace {

using namespace tavre_test;

constexpr uint32_t kMLogCtl = 6;
constexpr uint32_t kDefineOutput = 0;
constexpr uint32_t kDefineWakeup = 1;
constexpr uint32_t kDefineWindow = 2;

// The file's text with every address and the trace header's date replaced.
std::string Masked(const std::string &Text)
{
    static const std::regex date("File Generated: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                 "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");
    static const std::regex address("0x[0-9a-f]{6,}|\\(nil\\)");
    return std::regex_replace(std::regex_replace(Text, date, "File Generated: <date>\n"), address, "<p>");
}

// The lines of Text that name one of the calls, in order.
std::string CallLines(const std::string &Text, const std::vector<std::string> &Calls)
{
    std::string out;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find('\n', start);
        end = end == std::string::npos ? Text.size() : end + 1;
        const std::string line = Text.substr(start, end - start);
        for (const std::string &call : Calls) {
            if (line.rfind("==> " + call + " ", 0) == 0 || line.rfind("<== " + call + " ", 0) == 0)
                out += line;
        }
        start = end;
    }
    return out;
}

class VxTraceHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        setenv("KVL_HOME", Tree.Root().c_str(), 1);
    }

    // Installs a copy of the test model under Physical at Version and returns it opened.
    TestModel &Install(const TestModelCopy &Copy)
    {
        Models_.push_back(std::make_unique<TestModel>(AddTestModel(Tree, Copy)));
        return *Models_.back();
    }

    void Begin()
    {
        Host_->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host");
        Host_.Drain();
    }

    uint32_t Create(const char *Name)
    {
        uint32_t id = 0x12345;
        Host_->tvx_Session_CreateModel(Name, &id);
        return id;
    }

    const tvx_EntryTable *operator->() const { return &Host_.Table(); }
    std::vector<DrainedMessage> Drain() { return Host_.Drain(); }
    std::vector<uint32_t> DrainCodes() { return Host_.DrainCodes(); }

    LibraryTree Tree;

private:
    Host Host_;
    std::vector<std::unique_ptr<TestModel>> Models_;
};

} // namespace

// Models of two templates switch their logging with txvr_MLog_Ctl: the log begins with its
// version line, every change of model writes an I line (also between the templates), a
// failed service call ends its record with "!", and a model that switched its logging off
// leaves no record.  The template that a model_trace names by its logical name traces
// into the file of its physical name, with the header and the lines of the calls.
TEST_F(VxTraceHost, GoldenLogAndTraceOfATestModelSession)
{
    TestModel &first = Install(kTestModel);
    TestModel &second = Install(kTestModel2);
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000", {"cpu0"}), KvlModLine("tmodel2", "01000")});
    Begin();
    (*this)->tvx_Session_Command("model_trace cpu0 interface on");
    const uint32_t a = Create("cpu0");
    const uint32_t b = Create("cpu0");
    const uint32_t c = Create("tmodel2");
    ASSERT_EQ((std::vector<uint32_t>{0, 1, 2}), (std::vector<uint32_t>{a, b, c}));
    EXPECT_TRUE(Drain().empty());

    auto ctl1 = first.Service<txvr_MLog_Ctl_fn>(kMLogCtl);
    auto ctl2 = second.Service<txvr_MLog_Ctl_fn>(kMLogCtl);
    uint32_t array[4] = {};
    FILE *log = nullptr;
    EXPECT_EQ(1, ctl1(a, TXVR_MLOG_ON, &log));
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(1, ctl1(b, TXVR_MLOG_OFF, nullptr));
    EXPECT_EQ(1, first.Service<txvr_Event_DefineWakeup_fn>(kDefineWakeup)(a, array, array));
    EXPECT_EQ(1, ctl2(c, TXVR_MLOG_ON, nullptr));
    EXPECT_EQ(1, second.Service<txvr_Event_DefineOutput_fn>(kDefineOutput)(c, array, array, array, array, array));
    EXPECT_EQ(1, first.Service<txvr_Event_DefineWakeup_fn>(kDefineWakeup)(b, array, array));
    EXPECT_EQ(0, first.Service<txvr_Event_DefineWindow_fn>(kDefineWindow)(a, nullptr, array));
    EXPECT_EQ(0, ctl1(a, 5, nullptr));
    EXPECT_EQ(1, ctl1(a, TXVR_MLOG_CLOSE, &log));
    EXPECT_EQ(nullptr, log);
    EXPECT_EQ(1, second.Service<txvr_Event_DefineWakeup_fn>(kDefineWakeup)(c, array, array)); // dropped
    EXPECT_EQ((std::vector<uint32_t>{107, 107}), DrainCodes());

    EXPECT_EQ("MLOGVER 01000\n"
              "I0\n"
              "SMC 0,V\n"
              "SEDWa V,V\n"
              "I2\n"
              "SMC 0,V\n"
              "SEDO V,V,V,V,V\n"
              "I0\n"
              "SEDWi N,V!\n"
              "SMC 5,N!\n",
              ReadFile("mlog.log"));

    const std::string trace = Masked(ReadFile("tmodel.kvt"));
    const std::string root = Tree.Root();
    EXPECT_EQ(0u, trace.find("\n## Trace Data:\n## @(#) File Generated: <date>\n\n## MDL File:            " + root +
                             "/models/tmodel/x86_linux/tmodel01000.mdl\n## MLB File:            " + root +
                             "/models/tmodel/x86_linux/tmodel01000.so\n## Product Root:        " + root +
                             "\n## Search Path:         <Not Set>\n## Model Commands:      model_trace cpu0 "
                             "interface on;\n\n"))
        << trace;
    // The two creations register their events, then the calls of the test follow.
    EXPECT_EQ("==> txvr_Event_DefineWakeup (0, <p>, <p>)\n"
              "<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWindow (0, <p>, <p>)\n"
              "<== txvr_Event_DefineWindow (XX, XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWakeup (0x1, <p>, <p>)\n"
              "<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWindow (0x1, <p>, <p>)\n"
              "<== txvr_Event_DefineWindow (XX, XX, XX, XX) 1\n"
              "==> txvr_MLog_Ctl (0, 0, <p>)\n"
              "<== txvr_MLog_Ctl (XX, XX, <p>) 1\n"
              "==> txvr_MLog_Ctl (0x1, 0x1, <p>)\n"
              "<== txvr_MLog_Ctl (XX, XX, <p>) 1\n"
              "==> txvr_Event_DefineWakeup (0, <p>, <p>)\n"
              "<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWakeup (0x1, <p>, <p>)\n"
              "<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n"
              "==> txvr_Event_DefineWindow (0, <p>, <p>)\n"
              "<== txvr_Event_DefineWindow (XX, XX, XX, XX) 0\n"
              "==> txvr_MLog_Ctl (0, 0x5, <p>)\n"
              "<== txvr_MLog_Ctl (XX, XX, <p>) 0\n"
              "==> txvr_MLog_Ctl (0, 0x2, <p>)\n"
              "<== txvr_MLog_Ctl (XX, XX, <p>) 1\n",
              CallLines(trace, {"txvr_MLog_Ctl", "txvr_Event_DefineWakeup", "txvr_Event_DefineWindow"}));
    EXPECT_NE(std::string::npos, trace.find("==> txvr_Model_GetService (0, 'v1.0', 35, <p>, 35, <p>)\n"));
    EXPECT_FALSE(std::ifstream("tmodel2.kvt").good()) << "tmodel2 is not traced";
}

// Switching logging off, or closing the log, while no log is open creates no file.
TEST_F(VxTraceHost, LogOffAtStartCreatesNoFile)
{
    TestModel &model = Install(kTestModel);
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
    Begin();
    const uint32_t id = Create("tmodel");
    auto ctl = model.Service<txvr_MLog_Ctl_fn>(kMLogCtl);
    FILE *log = nullptr;
    EXPECT_EQ(1, ctl(id, TXVR_MLOG_OFF, &log));
    EXPECT_EQ(1, ctl(id, TXVR_MLOG_CLOSE, &log));
    EXPECT_EQ(nullptr, log);
    EXPECT_FALSE(std::ifstream("mlog.log").good());
    EXPECT_TRUE(Drain().empty());
}

// Two versions of one model, traced from KVL_COMMAND by the model's own name: both
// templates write into one stream, each after its own header; "bootstrap" alone gives the
// header and no call lines.  The session's end closes the shared stream once.
TEST_F(VxTraceHost, TwoVersionsOfOneModelShareItsTraceFile)
{
    TestModel &older = Install(kTestModel);
    TestModel &newer = Install({kTestModel2.File, kTestModel2.EntrySymbol, "tmodel", "01001"});
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000", {"cpu0"})});
    setenv("KVL_COMMAND", "model_trace tmodel interface on; model_trace cpu0 bootstrap on", 1);
    Begin();
    const uint32_t a = Create("cpu0");
    const uint32_t b = Create("tmodel:01001");
    ASSERT_EQ(0u, a);
    ASSERT_EQ(1u, b);
    EXPECT_TRUE(Drain().empty());
    uint32_t array[2] = {};
    older.Service<txvr_Event_DefineWakeup_fn>(kDefineWakeup)(a, array, array);
    newer.Service<txvr_Event_DefineWakeup_fn>(kDefineWakeup)(b, array, array);
    older.Service<txvr_Event_DefineWakeup_fn>(kDefineWakeup)(a, array, array);
    (*this)->tvx_Session_End();

    const std::string trace = Masked(ReadFile("tmodel.kvt"));
    const std::string commands = "model_trace tmodel interface on;model_trace cpu0 bootstrap on;";
    const size_t first = trace.find("## Model Commands:      " + commands + "\n");
    const size_t second = trace.find("## Model Commands:      model_trace tmodel interface on;\n");
    ASSERT_NE(std::string::npos, first) << trace;
    ASSERT_NE(std::string::npos, second) << trace;
    EXPECT_LT(first, second) << "the older template's header comes first";
    EXPECT_NE(std::string::npos, trace.find("tmodel01001.mdl"));
    // The creations of both, then the calls of the test, in call order.
    const std::string olderLines = "==> txvr_Event_DefineWakeup (0, <p>, <p>)\n<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n";
    const std::string newerLines = "==> txvr_Event_DefineWakeup (0x1, <p>, <p>)\n<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n";
    EXPECT_EQ(olderLines + newerLines + olderLines + newerLines + olderLines,
              CallLines(trace, {"txvr_Event_DefineWakeup"}));
}

TEST_F(VxTraceHost, BootstrapTraceWritesTheHeaderAlone)
{
    Install(kTestModel);
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
    setenv("KVL_COMMAND", "model_trace TMODEL bootstrap on", 1);
    Begin();
    Create("tmodel");
    const std::string trace = Masked(ReadFile("tmodel.kvt"));
    EXPECT_EQ(0u, trace.find("\n## Trace Data:\n")) << trace;
    EXPECT_EQ(std::string::npos, trace.find("==>")) << trace;
    EXPECT_NE(std::string::npos, trace.find("## Model Commands:      model_trace TMODEL bootstrap on;\n\n"));
}
