// The per-model trace: the .kvt file named after the model with its header, one stream
// shared by the templates of one model name, the file selected again for every exit line,
// the failures of the file, txvr_Model_GetTraceFile, and the model_trace commands that a
// template takes by its logical or its physical name.

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Command.h"
#include "Session.h"
#include "Trace.h"
#include "VxServices.h"
#include "VxTrace.h"
#include "vxtrace_fixture.h"

using namespace vxtrace_test;

namespace {

const std::string kCannotOpenFake =
    "Cannot open Ostrel trace output file 'FAKE.kvt'.\nTracing disabled; output will not be produced.\n";

// Template T described as the template module fills it.
void Describe(TemplateRecord &T, const char *Physical, const char *ModelDir, char *Mdl, char *Library,
              char *Commands)
{
    T.PhysicalName = Physical;
    T.ModelDirectory = const_cast<char *>(ModelDir);
    T.MdlFile = Mdl;
    T.LibraryFile = Library;
    T.CommandText = Commands;
}

std::string Header(const std::string &Mdl, const std::string &Mlb, const std::string &Root, const std::string &Path,
                   const std::string &Commands)
{
    return "\n## Trace Data:\n## @(#) File Generated: <date>\n\n## MDL File:            " + Mdl +
           "\n## MLB File:            " + Mlb + "\n## Product Root:        " + Root +
           "\n## Search Path:         " + Path + "\n## Model Commands:      " + Commands + "\n\n";
}

std::string WakeupLines(uint32_t Key, const uint32_t *Array)
{
    char key[16];
    std::snprintf(key, sizeof key, "%#x", Key);
    return std::string("==> txvr_Event_DefineWakeup (") + key + ", " + Pointer(Array) + ", " + Pointer(Array) +
           ")\n<== txvr_Event_DefineWakeup (XX, XX, XX) 1\n";
}

} // namespace

// The file is named after the model and begins with the header: the date, the template's
// files, the session's settings and the commands applied to the template.
TEST(ModelTrace, FileIsNamedAfterTheModelAndStartsWithItsHeader)
{
    Tables tables;
    ASSERT_EQ(0, mkdir("models", 0777));
    ASSERT_EQ(0, mkdir("models/kt51", 0777));
    ASSERT_EQ(0, mkdir("models/kt51/x86_linux", 0777));
    std::FILE *libraryFile = std::fopen("models/kt51/x86_linux/kt5101000.so", "w");
    ASSERT_NE(nullptr, libraryFile);
    std::fclose(libraryFile);
    char mdl[] = "models/kt51/x86_linux/kt5101000.mdl", library[] = "kt5101000.so",
         commands[] = "model_trace all all on;", root[] = "kvl_home";
    Describe(tables.Template(0), "kt51", "models/kt51", mdl, library, commands);
    Describe(tables.Template(1), "tmodel", nullptr, nullptr, nullptr, nullptr);
    tvxi_Session.ProductRoot = root;

    EXPECT_EQ(1, tvxi_VxTrace_CheckFileStatus(0));
    EXPECT_EQ(tables.Template(0).TraceFile, tvxi_VxTrace_File);
    EXPECT_EQ(1, tvxi_VxTrace_CheckFileStatus(0)); // opened once: no second header
    EXPECT_EQ(Header(mdl, "models/kt51/x86_linux/kt5101000.so", "kvl_home", "<Not Set>", commands),
              MaskDates(ReadFile("kt51.kvt")));

    tvxi_Session.ProductRoot = nullptr;
    EXPECT_EQ(1, tvxi_VxTrace_CheckFileStatus(1));
    EXPECT_EQ(Header("<Unknown>", "<Unknown>/<Unknown>", "<Unknown>", "<Not Set>", "<Not Set>"),
              MaskDates(ReadFile("tmodel.kvt")));
    EXPECT_TRUE(Drain().empty());
    tvxi_VxTrace_ReleaseTemplate(0);
    tvxi_VxTrace_ReleaseTemplate(1);
}

// A model name that is not a plain file name still names a file in the working
// directory.
TEST(ModelTrace, ModelNameIsMadeAPlainFileName)
{
    Tables tables;
    ASSERT_EQ(0, mkdir("sub", 0777));
    tables.Template(0).PhysicalName = "../sub/x\x01y";
    EXPECT_EQ(1, tvxi_VxTrace_CheckFileStatus(0));
    EXPECT_TRUE(FileExists(".._sub_x_y.kvt"));
    EXPECT_FALSE(FileExists("sub/x\x01y.kvt"));
    tvxi_VxTrace_ReleaseTemplate(0);
}

// Two templates of one model name (two versions) share one stream: the second does not
// truncate the first's lines, their lines follow in call order, and the stream stays open
// until the last of them is released.
TEST(ModelTrace, TemplatesOfOneModelNameShareOneStream)
{
    Tables tables;
    tables.Use(0, 0);
    tables.Use(1, 1);
    tables.Template(0).Flags = tables.Template(1).Flags = kTemplateTraced;
    uint32_t a[1];
    ASSERT_EQ(1, tvxi_VxTrace_CheckFileStatus(0));
    ASSERT_EQ(1, txvr_Event_DefineWakeup(0, a, a));
    ASSERT_EQ(1, tvxi_VxTrace_CheckFileStatus(1));
    EXPECT_EQ(tables.Template(0).TraceFile, tables.Template(1).TraceFile);
    ASSERT_EQ(1, txvr_Event_DefineWakeup(1, a, a));
    ASSERT_EQ(1, txvr_Event_DefineWakeup(0, a, a));
    tvxi_VxTrace_ReleaseTemplate(0);
    EXPECT_EQ(nullptr, tables.Template(0).TraceFile);
    ASSERT_EQ(1, txvr_Event_DefineWakeup(1, a, a));
    tvxi_VxTrace_ReleaseTemplate(1);
    EXPECT_EQ(nullptr, tvxi_VxTrace_File);

    const std::string header = Header("<Unknown>", "<Unknown>/<Unknown>", "<Unknown>", "<Not Set>", "<Not Set>");
    EXPECT_EQ(header + WakeupLines(0, a) + header + WakeupLines(1, a) + WakeupLines(0, a) + WakeupLines(1, a),
              MaskDates(ReadFile("FAKE.kvt")));
}

// The exit line of a call goes to the file of its enter line, even when the model's
// entry called a service of a model of another template in between.
TEST(ModelTrace, ExitLineAfterANestedCallOfAnotherTemplate)
{
    Tables tables;
    tables.Use(0, 0);
    tables.Use(2, 1);
    tables.Template(0).PhysicalName = "outer";
    tables.Template(1).PhysicalName = "inner";
    for (uint32_t t : {0u, 1u}) {
        tables.Template(t).Flags = kTemplateTraced;
        ASSERT_EQ(1, tvxi_VxTrace_CheckFileStatus(t));
    }
    uint32_t a[1];
    Version().During = [&a] { txvr_Event_DefineWakeup(2, a, a); };
    FILE *log = nullptr;
    ASSERT_EQ(1, txvr_MLog_Ctl(0, TXVR_MLOG_ON, &log));
    tvxi_VxTrace_Send("    detail\n");

    const std::string header = Header("<Unknown>", "<Unknown>/<Unknown>", "<Unknown>", "<Not Set>", "<Not Set>");
    EXPECT_EQ(header + "==> txvr_MLog_Ctl (0, 0, " + Pointer(&log) + ")\n<== txvr_MLog_Ctl (XX, XX, " +
                  Pointer(log) + ") 1\n    detail\n",
              MaskDates(ReadFile("outer.kvt")));
    EXPECT_EQ(header + WakeupLines(2, a), MaskDates(ReadFile("inner.kvt")));
}

// A trace file that cannot be opened (a symbolic link planted at its name is never
// followed) gives message 93 once and switches the template's tracing off for good.
TEST(ModelTrace, OpenFailureSwitchesTheTemplatesTracingOff)
{
    Tables tables;
    ASSERT_EQ(0, symlink("elsewhere.kvt", "FAKE.kvt"));
    tables.Template(0).Flags = kTemplateTraceBootstrap | kTemplateTraced;
    EXPECT_EQ(0, tvxi_VxTrace_CheckFileStatus(0));
    EXPECT_EQ(kTemplateTraceFailed, tables.Template(0).Flags);
    EXPECT_EQ(nullptr, tvxi_VxTrace_File);
    const std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(93u, queued[0].Code);
    EXPECT_EQ(uint32_t{TVX_SEVERITY_ERROR}, queued[0].Severity);
    EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model);
    EXPECT_EQ(kCannotOpenFake, queued[0].Text);
    EXPECT_FALSE(FileExists("elsewhere.kvt"));

    EXPECT_EQ(0, tvxi_VxTrace_CheckFileStatus(0));
    EXPECT_TRUE(Drain().empty());
}

// txvr_Model_GetTraceFile: key -2 hands out the API trace file; a model gets its
// template's file, opened with its header, without its tracing being switched on; a
// failed template and a failed open give 0; the call's lines and its log record.
TEST(ModelTrace, GetTraceFile)
{
    Tables tables;
    tables.Use(0);
    FILE *file = nullptr;

    EXPECT_EQ(1, txvr_Model_GetTraceFile(TXVR_KEY_NONE, &file));
    EXPECT_EQ(tvxi_Trace_OpenFile(), file);
    EXPECT_EQ(0, txvr_Model_GetTraceFile(TXVR_KEY_NONE, nullptr));
    EXPECT_EQ(0, txvr_Model_GetTraceFile(7, &file));
    EXPECT_EQ(nullptr, file);
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ("Ostrel protocol:\nModel service function \"txvr_Model_GetTraceFile\" used with invalid ServiceKey "
              "0xfffffffe.\n",
              queued[0].Text);

    // Untraced: the file is opened and handed out; no line is written for the call.
    EXPECT_EQ(1, txvr_Model_GetTraceFile(0, &file));
    EXPECT_NE(nullptr, file);
    EXPECT_EQ(tables.Template(0).TraceFile, file);
    EXPECT_EQ(0u, tables.Template(0).Flags);
    const std::string header = Header("<Unknown>", "<Unknown>/<Unknown>", "<Unknown>", "<Not Set>", "<Not Set>");
    EXPECT_EQ(header, MaskDates(ReadFile("FAKE.kvt")));

    // Traced, with logging on: a null address is refused.
    tables.Template(0).Flags = kTemplateTraced;
    ASSERT_EQ(1, txvr_MLog_Ctl(0, TXVR_MLOG_ON, nullptr));
    FILE *again = nullptr;
    EXPECT_EQ(1, txvr_Model_GetTraceFile(0, &again));
    EXPECT_EQ(file, again);
    EXPECT_EQ(0, txvr_Model_GetTraceFile(0, nullptr));
    queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("Ostrel protocol:\nBad argument found in Ostrel function txvr_Model_GetTraceFile: argument TraceFile = "
              "<Null Pointer>.\n",
              queued[0].Text);
    EXPECT_EQ(header + "==> txvr_MLog_Ctl (0, 0, " + Pointer(nullptr) + ")\n<== txvr_MLog_Ctl (XX, XX, " +
                  Pointer(tvxi_MLogTrace_File) + ") 1\n" + "==> txvr_Model_GetTraceFile (0, " + Pointer(&again) +
                  ")\n<== txvr_Model_GetTraceFile (XX, " + Pointer(file) + ") 1\n" +
                  "==> txvr_Model_GetTraceFile (0, " + Pointer(nullptr) + ")\n<== txvr_Model_GetTraceFile (XX, " +
                  Pointer(nullptr) + ") 0\n",
              MaskDates(ReadFile("FAKE.kvt")));
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\nSMGTF V\nSMGTF N!\n", ReadFile("mlog.log"));
    tvxi_VxTrace_ReleaseTemplate(0);

    // A template marked failed hands out nothing, silently.
    tables.Template(0).Flags = kTemplateTraceFailed;
    EXPECT_EQ(0, txvr_Model_GetTraceFile(0, &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_TRUE(Drain().empty());

    // A failed open leaves the flags as they were, so the next call tries again.
    tables.Template(0).Flags = 0;
    ASSERT_EQ(0, unlink("FAKE.kvt"));
    ASSERT_EQ(0, mkdir("FAKE.kvt", 0777));
    EXPECT_EQ(0, txvr_Model_GetTraceFile(0, &file));
    EXPECT_EQ(0, txvr_Model_GetTraceFile(0, &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(0u, tables.Template(0).Flags);
    EXPECT_EQ((std::vector<uint32_t>{93, 93}), DrainCodes());
}

// A recorded model_trace reaches a template through "all", the host's name for the model
// or the model's own name, letter case ignored.
TEST(ModelTraceCommands, TemplateIsNamedByItsLogicalOrItsPhysicalName)
{
    for (const char *line : {"model_trace cpu0 interface on", "model_trace KT51 bootstrap on",
                             "model_trace kt52 all on", "model_trace ghost all on"})
        tvx_Session_Command(line);
    struct Case {
        const char *Logical, *Physical;
        uint32_t Flags;
        const char *Text;
    } cases[] = {
        {"cpu0", "kt51", 0x3, "model_trace cpu0 interface on;model_trace KT51 bootstrap on;"},
        {"cpu1", "kt51", 0x1, "model_trace KT51 bootstrap on;"},
        {"kt52", "kt52", 0x3, "model_trace kt52 all on;"},
        {"cpu3", "kt53", 0x0, ""},
        {"CPU0", nullptr, 0x2, "model_trace cpu0 interface on;"},
    };
    for (const Case &c : cases) {
        uint32_t flags = 0;
        std::string text = "left over";
        tvxi_Command_ExecuteOnTemplate(c.Logical, &flags, &text, c.Physical);
        EXPECT_EQ(c.Flags, flags) << c.Logical;
        EXPECT_EQ(c.Text, text) << c.Logical;
    }
    tvxi_Command_VerifyAllUsed();
    const std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("Session command exists for model ghost, but model is not used in simulation.\n", queued[0].Text);
}
