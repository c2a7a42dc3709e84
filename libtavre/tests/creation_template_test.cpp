// Templates: the records of .mdl files, loading model libraries and the registry of
// loaded libraries, the template table with its index, per-template commands and the
// release of the tables at session end.

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Command.h"
#include "MemMgmt.h"
#include "VxTrace.h"
#include "creation_fixture.h"

namespace creation_test {
namespace {

using CreationTemplates = Creation;

// A template created straight from the .mdl text Lines for a session of type Type, with
// the test model library in the root's library directory under "tvxtestmodel.so".
struct MdlCase {
    const char *Name;
    uint32_t Type;
    std::vector<std::string> Lines;
    std::vector<std::string> Texts; // the messages, with "@" for the .mdl file's path
    const char *LibraryFile;       // of a usable template; null for an unusable one
    const char *LoaderFile;
};

// Cases are named by their Name in test output.
void PrintTo(const MdlCase &Case, std::ostream *Out) { *Out << Case.Name; }

class MdlRecords : public ::testing::TestWithParam<MdlCase> {
};

std::string Expand(const std::string &Text, const std::string &Path)
{
    std::string out;
    for (char c : Text)
        out += c == '@' ? Path : std::string(1, c);
    return out;
}

TEST_P(MdlRecords, Read)
{
    const MdlCase &c = GetParam();
    LibraryTree tree;
    InstallTestModel(tree.PlatformLibDir());
    SessionPaths paths(tree.Root());
    const std::string modelDir = tree.InstallModel("tmodel", "01000");
    const std::string mdlPath = tree.WriteMdlLines(modelDir, "tmodel", "01000", c.Lines);
    FILE *mdl = std::fopen(mdlPath.c_str(), "r");
    ASSERT_NE(nullptr, mdl);
    const uint32_t t = tvxi_Template_Create("tmodel", "tmodel", "01000", mdl, TVX_STRDUP(mdlPath.c_str()), c.Type,
                                            TVX_STRDUP(modelDir.c_str()));
    std::fclose(mdl);
    ASSERT_EQ(0u, t);
    std::vector<std::string> texts;
    for (const Queued &m : Drain()) {
        EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
        EXPECT_EQ(TVX_MODEL_NONE, m.Model);
        texts.push_back(m.Text);
    }
    std::vector<std::string> expected;
    for (const std::string &text : c.Texts)
        expected.push_back(Expand(text, mdlPath));
    EXPECT_EQ(expected, texts);
    const TemplateRecord &tpl = tvxi_Templates.Records[t];
    if (!c.LibraryFile) {
        EXPECT_EQ(kTemplateUnusable, tpl.State);
        EXPECT_EQ(nullptr, tpl.EntryAddress);
        EXPECT_EQ(0u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
        return;
    }
    EXPECT_EQ(kTemplateUsable, tpl.State);
    EXPECT_STREQ(c.LibraryFile, tpl.LibraryFile);
    EXPECT_STREQ(kTestModel.EntrySymbol, tpl.EntrySymbol);
    EXPECT_STREQ(c.LoaderFile, tpl.LoaderFile);
    EXPECT_EQ(mdlPath, tpl.MdlFile);
    EXPECT_EQ(modelDir, tpl.ModelDirectory);
    EXPECT_EQ(modelDir + "/x86_linux", tpl.PlatformDirectory);
    EXPECT_NE(nullptr, tpl.EntryAddress);
    EXPECT_EQ(0u, tpl.LiveModels);
    EXPECT_EQ(TVX_MODEL_NONE, tpl.LastLoggedModel);
}

const std::string kMod = "%MOD tmodel 01000 tmodel";
const std::string kMlb = "%MLB LFGT tvxtestmodel.so vx_tmodel01000 0";
const std::string k124Mlb = "The file '@' contains no MLB entry";

INSTANTIATE_TEST_SUITE_P(
    Cases, MdlRecords,
    ::testing::Values(
        MdlCase{"Plain", TVX_APP_LOGIC, {kMod, kMlb}, {}, "tvxtestmodel.so", nullptr},
        MdlCase{"FirstApplicableRecordsWin",
                TVX_APP_FAULT,
                {"%MLB L other.so vx_other 0", kMod, "%LLB F loader.so vx_loader 0", kMlb,
                 "%MLB F second.so vx_second 0", "%LLB LF other.so vx_other 0"},
                {},
                "tvxtestmodel.so",
                "loader.so"},
        MdlCase{"GeneralSessionWithoutItsLetter",
                TVX_APP_GENERAL,
                {kMod, "%MLB LF tvxtestmodel.so vx_tmodel01000 0"},
                {k124Mlb + ", Application Type 'G': General applications not supported for this model.\n"},
                nullptr,
                nullptr},
        MdlCase{"LogicSession", TVX_APP_LOGIC, {kMod, "%MLB GT tvxtestmodel.so vx_tmodel01000 0"},
                {k124Mlb + ", Application Type 'L': Logic simulation not supported for this model.\n"}, nullptr,
                nullptr},
        MdlCase{"FaultSession", TVX_APP_FAULT, {kMod, "%MLB L tvxtestmodel.so vx_tmodel01000 0"},
                {k124Mlb + ", Application Type 'F': Fault simulation not supported for this model.\n"}, nullptr,
                nullptr},
        MdlCase{"TimingSession", TVX_APP_TIMING, {kMod, "%MLB L tvxtestmodel.so vx_tmodel01000 0"},
                {k124Mlb + ", Application Type 'T': Timing applications not supported for this model.\n"}, nullptr,
                nullptr},
        MdlCase{"MinMaxHasNoLetter", TVX_APP_MINMAX, {kMod, kMlb}, {k124Mlb + ", Application Type '?'.\n"}, nullptr,
                nullptr},
        MdlCase{"WrongWordCounts",
                TVX_APP_LOGIC,
                {"%MOD tmodel", "%MLB L a.so vx_a 0 extra", "%LLB L l.so", kMod, kMlb},
                {"File '@', Line 1: Bad arguments to %MOD command: Must contain at least 2 arguments.\n",
                 "File '@', Line 2: Bad arguments to %MLB command: Must contain exactly 4 arguments.\n",
                 "File '@', Line 3: Bad arguments to %LLB command: Must contain exactly 4 arguments.\n"},
                "tvxtestmodel.so",
                nullptr},
        MdlCase{"OnlyABadLibraryRecord",
                TVX_APP_LOGIC,
                {kMod, "%MLB L a.so vx_a 0 extra"},
                {"File '@', Line 2: Bad arguments to %MLB command: Must contain exactly 4 arguments.\n",
                 k124Mlb + ", Application Type 'L': Logic simulation not supported for this model.\n"},
                nullptr,
                nullptr},
        MdlCase{"NeitherRecord",
                TVX_APP_LOGIC,
                {"%LLB L loader.so vx_loader 0"},
                {k124Mlb + ", Application Type 'L': Logic simulation not supported for this model.\n",
                 "The file '@' contains no MOD entry.\n"},
                nullptr,
                nullptr}),
    [](const ::testing::TestParamInfo<MdlCase> &Info) { return std::string(Info.param.Name); });

// An entry symbol the library lacks, and one that only a library it depends on defines
// (the C library's "abort", which would be called as the template entry), are refused
// alike: the template stays unusable and nothing is left in the registry.  (The other
// library problems are shown as a host sees them.)
TEST_F(CreationTemplates, AnEntrySymbolNotDefinedByTheLibraryItself)
{
    struct SymbolCase {
        const char *Physical;
        const char *Symbol;
        const char *Reason; // how the loader's text in parentheses begins
    } cases[] = {
        {"tmissing", "vx_missing", ""},
        {"tforeign", "abort", "the symbol is defined in "},
    };
    std::vector<std::string> kvl, paths;
    for (const SymbolCase &c : cases) {
        MdlFile records;
        records.EntrySymbol = c.Symbol;
        const std::string modelDir = Tree.InstallModel(c.Physical, "01000", records);
        paths.push_back(Tree.PlaceLibrary(TestModelBuildPath(), modelDir, std::string(c.Physical) + "01000.so"));
        kvl.push_back(KvlModLine(c.Physical, "01000"));
    }
    Tree.WriteRootKvl(kvl);
    Begin();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SymbolCase &c = cases[i];
        EXPECT_EQ(TVX_MODEL_NONE, Create(c.Physical)) << c.Symbol;
        auto messages = Drain();
        ASSERT_EQ(2u, messages.size()) << c.Symbol;
        EXPECT_EQ(92u, messages[0].Code);
        const std::string head = "The shared object file '" + paths[i] + "'\ndoes not contain the function \"" +
                                 c.Symbol + "\".\n(" + c.Reason;
        EXPECT_EQ(head, messages[0].Text.substr(0, head.size()));
        EXPECT_EQ("Unable to dynamically load file '" + paths[i] + "'\n", messages[1].Text);
        EXPECT_EQ(0u, tvxi_Template_GetReferenceCount(c.Symbol));
    }

    // The libraries a model loads itself are held to the same rule.
    uint32_t previous = 5;
    const std::string dir = Tree.ModelsDir() + "/tforeign/x86_linux";
    EXPECT_EQ(nullptr, tvxi_Template_LoaderLoad(dir.c_str(), "tforeign01000.so", "exit", &previous));
    EXPECT_EQ((std::vector<uint32_t>{92, 95}), DrainCodes());
    EXPECT_NE(nullptr, tvxi_Template_LoaderLoad(dir.c_str(), "tforeign01000.so", kTestModel.EntrySymbol, &previous));
}

std::string Text123(const LibraryTree &Tree, const std::string &ModelDir, const std::string &File, char Letter)
{
    return "The kvl file '" + Tree.RootKvl() + "'\nspecified that model 'tmodel' should be version '01000'.\n"
           "Ostrel therefore read the mdl file '" + ModelDir + "/x86_linux/tmodel01000.mdl'\nand found that the "
           "model's Main Shared Library (MLB) is\n'" + File + "' for Application Type '" + Letter + "'.\n"
           "Ostrel can't find a file name '" + File + "' in either the directory\n'" + ModelDir + "/x86_linux' or '" +
           Tree.PlatformLibDir() + "'.\n";
}

// A library file name from a .mdl file never leads out of the two directories searched.
TEST_F(CreationTemplates, ALibraryFileNameWithASlashIsNotFound)
{
    MdlFile records;
    records.LibraryFile = "../tmodel01000.so";
    const std::string modelDir = Tree.InstallModel("tmodel", "01000", records);
    Tree.PlaceLibrary(TestModelBuildPath(), modelDir, "../tmodel01000.so");
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
    Begin();
    EXPECT_EQ(TVX_MODEL_NONE, Create());
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(Text123(Tree, modelDir, "../tmodel01000.so", 'L'), messages[0].Text);
    EXPECT_EQ(0u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));

    // Nor does the loader take such a name from any other caller.
    const std::string dir = modelDir + "/x86_linux";
    EXPECT_EQ(nullptr, tvxi_Template_Load(dir.c_str(), "../tmodel01000.so", kTestModel.EntrySymbol));
    EXPECT_EQ((std::vector<uint32_t>{30, 95}), DrainCodes());
}

TEST_F(CreationTemplates, TheRegistryCountsTemplatesAndNeverLoadsASymbolTwice)
{
    EXPECT_EQ(0u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    EXPECT_EQ(nullptr, tvxi_Template_IncrReferenceCount(kTestModel.EntrySymbol));
    const std::string dir = Tree.PlatformLibDir();
    InstallTestModel(dir);
    tvk_TemplateEntry_fn entry = tvxi_Template_Load(dir.c_str(), kTestModel.File, kTestModel.EntrySymbol);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(entry, tvxi_Template_IncrReferenceCount(kTestModel.EntrySymbol));
    EXPECT_EQ(2u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    EXPECT_EXIT(tvxi_Template_Load(dir.c_str(), kTestModel.File, kTestModel.EntrySymbol),
                ::testing::ExitedWithCode(1), "TAVRE internal error");
    // Uses are dropped one at a time and never below none; the library stays loaded and
    // is taken up again under its symbol.
    for (uint32_t left : {1u, 0u, 0u}) {
        EXPECT_EQ(1u, tvxi_Template_Unload(kTestModel.EntrySymbol));
        EXPECT_EQ(left, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    }
    EXPECT_EQ(nullptr, tvxi_Template_IncrReferenceCount(kTestModel.EntrySymbol));
    EXPECT_EQ(entry, tvxi_Template_Load(dir.c_str(), kTestModel.File, kTestModel.EntrySymbol));
    EXPECT_EQ(1u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    EXPECT_TRUE(Drain().empty());
}

// 150 templates sharing one library: the table grows past its first 100 records while
// models point at their templates' vectors, and every template is found by its name and
// version in any letter case.
TEST_F(CreationTemplates, ManyTemplatesInTheTableAndItsIndex)
{
    InstallTestModel(Tree.PlatformLibDir());
    MdlFile records;
    records.LibraryFile = kTestModel.File;
    records.EntrySymbol = kTestModel.EntrySymbol;
    std::vector<std::string> names, lines;
    for (int i = 149; i >= 0; --i) {
        char name[8];
        std::snprintf(name, sizeof name, "m%03d", i);
        names.push_back(name);
        Tree.InstallModel(name, "01000", records);
        lines.push_back(KvlModLine(name, "01000"));
    }
    Tree.WriteRootKvl(lines);
    Begin();
    for (const std::string &name : names)
        ASSERT_NE(TVX_MODEL_NONE, Create(name.c_str())) << name;
    EXPECT_EQ(150u, tvxi_Templates.Count);
    EXPECT_EQ(200u, tvxi_Templates.Capacity);
    EXPECT_EQ(150u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    for (uint32_t id = 0; id < 150; ++id) {
        EXPECT_EQ(TemplateOf(id).CallVector, Record(id).CallVector);
        EXPECT_EQ(id, Record(id).Template);
        const char *name = nullptr;
        tvx_Model_GetTemplateName(id, &name);
        EXPECT_EQ(names[id], name);
    }
    EXPECT_EQ(42u, tvxi_Template_SearchTable("M107", "01000"));
    EXPECT_EQ(42u, tvxi_Template_SearchTable("m107", "01000")); // the remembered hit
    EXPECT_EQ(149u, tvxi_Template_SearchTable("m000", "01000"));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Template_SearchTable("m000", "1000"));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Template_SearchTable("m1500", "01000"));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Template_SearchTable(nullptr, "01000"));
    EXPECT_TRUE(Drain().empty());
}

// Two versions of one model are two templates.
TEST_F(CreationTemplates, TheSameModelAtTwoVersions)
{
    Install();
    MdlFile records;
    records.LibraryFile = "tmodel01000.so";
    records.EntrySymbol = kTestModel.EntrySymbol;
    Tree.InstallModel("tmodel", "02000", records);
    Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
    Begin();
    EXPECT_EQ(0u, Create("tmodel"));
    EXPECT_EQ(1u, Create("tmodel:02000"));
    EXPECT_EQ(0u, Record(0).Template);
    EXPECT_EQ(1u, Record(1).Template);
    EXPECT_EQ(1u, tvxi_Template_SearchTable("TMODEL", "02000"));
    EXPECT_TRUE(Drain().empty());
}

// model_trace commands given before the template exists apply to it when it is created,
// by the logical name the model is created under or by its physical name.
TEST_F(CreationTemplates, PerTemplateCommandsApplyAtCreation)
{
    Install({}, {"cpu"});
    Begin();
    tvx_Session_Command("model_trace cpu interface on");
    tvx_Session_Command("model_trace TMODEL bootstrap on");
    tvx_Session_Command("model_trace other all on");
    Drain();
    ASSERT_EQ(0u, Create("cpu"));
    const TemplateRecord &tpl = TemplateOf(0);
    EXPECT_STREQ("model_trace cpu interface on;model_trace TMODEL bootstrap on;", tpl.CommandText);
    EXPECT_EQ(kTemplateTraceBootstrap | kTemplateTraced, tpl.Flags);
    EXPECT_NE(nullptr, tpl.TraceFile);
}

TEST_F(CreationTemplates, ReleasingTheTablesForgetsTheLibrariesWithoutClosingThem)
{
    TestModel &model = Install();
    Begin();
    Create();
    Create();
    tvxi_Template_ReleaseTable();
    EXPECT_EQ(2u, Entry(TVK_ROW_tvk_Model_Release).Calls);
    EXPECT_EQ(1u, Entry(TVK_ROW_tvk_Model_Unload).Calls);
    EXPECT_EQ(0u, model->Model.LiveInstances);
    EXPECT_EQ(0u, tvxi_Templates.Count);
    EXPECT_EQ(nullptr, tvxi_Templates.Records);
    EXPECT_EQ(0u, tvxi_Models.Capacity);
    EXPECT_EQ(0u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));

    // The next session's tables start afresh; the library is taken up again.
    tvxi_Config_Release();
    tvxi_Path_Release();
    tvxi_Session.State = kSessionBegun;
    tvxi_Template_CreateTable();
    EXPECT_EQ(0u, Create());
    EXPECT_EQ(2u, Entry(TVXTM_ROW_TEMPLATE).Calls);
    EXPECT_EQ(1u, tvxi_Template_GetReferenceCount(kTestModel.EntrySymbol));
    EXPECT_TRUE(Drain().empty());
}

} // namespace
} // namespace creation_test
