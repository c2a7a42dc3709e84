// The model entry wrappers on fake model and template tables, where a test hands them what
// no bound model library would: model data that names no live model, a command without
// words, and a template entry called for a model whose stimulus log is already on.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Flags.h"
#include "VxTrace.h"
#include "VxWrapper.h"
#include "vxtrace_fixture.h"

using namespace vxtrace_test;

namespace {

// Calls of the fake entries below.
uint32_t Calls = 0;
uint32_t CountCall()
{
    ++Calls;
    return 1;
}

template <typename Fn>
Fn Wrapper(uint32_t Row)
{
    return reinterpret_cast<Fn>(tvxi_VxWrapper_Get(Row));
}

// Model 0 in use with its data, its template traced into FAKE.kvt, and the raw entries of
// Rows counting their calls.
struct TracedModel {
    explicit TracedModel(std::initializer_list<uint32_t> Rows)
    {
        tables.Use(0);
        tables.Model(0).ModelData = &Data;
        for (uint32_t row : Rows)
            tables.Template(0).RawEntries->Slot[row] = reinterpret_cast<tvx_Function>(&CountCall);
        tables.Template(0).Flags = kTemplateTraced;
        EXPECT_EQ(1, tvxi_VxTrace_CheckFileStatus(0));
        Calls = 0;
    }
    ~TracedModel() { tvxi_VxTrace_ReleaseTemplate(0); }

    Tables tables;
    uint32_t Data[4] = {0};
};

} // namespace

// Model data whose first word names no model in use, and no model data at all, are
// reported (106 Fatal, 117 Error) and never reach the model; nothing is traced for them.
TEST(EntryWrapper, ModelDataOfNoLiveModelNeverReachesTheModel)
{
    TracedModel traced({TVK_ROW_tvk_Model_Initialize});
    uint32_t unknown[] = {0x1234}, freed[] = {1};
    struct Case {
        void *Data;
        uint32_t Code, Severity;
        std::string Text;
    };
    const Case cases[] = {
        {unknown, 106, TVX_SEVERITY_FATAL,
         "Ostrel protocol:\nModel service function \"tvk_Model_Initialize\" used with invalid ServiceKey 0x1234.\n"},
        {freed, 106, TVX_SEVERITY_FATAL,
         "Ostrel protocol:\nModel service function \"tvk_Model_Initialize\" used with invalid ServiceKey 0x1.\n"},
        {nullptr, 117, TVX_SEVERITY_ERROR,
         "Ostrel protocol:\nModel <Unknown> bad argument found in Ostrel function tvk_Model_Initialize: argument "
         "ModelData = <Null Pointer>.\n"},
    };
    const auto initialize = Wrapper<tvk_Model_Initialize_fn>(TVK_ROW_tvk_Model_Initialize);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(0u, initialize(c.Data));
        const std::vector<Queued> queued = Drain();
        ASSERT_EQ(1u, queued.size());
        EXPECT_EQ(c.Code, queued[0].Code);
        EXPECT_EQ(c.Severity, queued[0].Severity);
        EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model);
        EXPECT_EQ(c.Text, queued[0].Text);
    }
    EXPECT_EQ(0u, Calls);
    EXPECT_EQ(1u, initialize(traced.Data));
    EXPECT_EQ(1u, Calls);
    // Only the call that reached the model was traced.
    const std::string trace = ReadFile("FAKE.kvt");
    EXPECT_NE(std::string::npos, trace.find("==> tvk_Model_Initialize"));
    EXPECT_EQ(trace.find("==> "), trace.rfind("==> ")) << trace;
}

// A command with no words (Argc below 1 as a signed number) or no word array is reported
// (107, then 97) and not made; its record has no words.
TEST(EntryWrapper, ACommandWithoutWordsIsNotMade)
{
    TracedModel traced({TVK_ROW_tvk_Model_Command});
    ASSERT_EQ(1, txvr_MLog_Ctl(0, TXVR_MLOG_ON, nullptr));
    char word[] = "TraceEvents";
    char *words[] = {word};
    const std::string bad = "Ostrel protocol:\nBad argument found in Ostrel function tvk_Model_Command: argument ";
    const std::string failed = "Model reported fatal error upon return of \"tvk_Model_Command\" function.\n";
    struct Case {
        uint32_t Argc;
        char **Argv;
        std::string Complaint;
    };
    const Case cases[] = {
        {0, words, bad + "Argc = 0.\n"},
        {0x80000000u, words, bad + "Argc = 0x80000000.\n"},
        {1, nullptr, bad + "Argv = <Null Pointer>.\n"},
    };
    const auto command = Wrapper<tvk_Model_Command_fn>(TVK_ROW_tvk_Model_Command);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Complaint);
        EXPECT_EQ(0u, command(traced.Data, c.Argc, c.Argv));
        const std::vector<Queued> queued = Drain();
        ASSERT_EQ(2u, queued.size());
        EXPECT_EQ(c.Complaint, queued[0].Text);
        EXPECT_EQ(failed, queued[1].Text);
        EXPECT_EQ(0u, queued[1].Model);
    }
    EXPECT_EQ(0u, Calls);
    EXPECT_EQ(1u, command(traced.Data, 1, words));
    EXPECT_EQ(1u, Calls);
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\nMCo !\nMCo !\nMCo !\nMCo 'TraceEvents'\n", ReadFile("mlog.log"));
    EXPECT_NE(std::string::npos, ReadFile("FAKE.kvt").find("==> tvk_Model_Command (" + Pointer(traced.Data) +
                                                           ", -2147483648, " + Pointer(words) + ")\n"));
}

namespace {

const char *const kTwoNames[] = {"tvk_A", "tvk_B"};
const tvx_Function kTwoFuncs[] = {reinterpret_cast<tvx_Function>(&CountCall), nullptr};
int TheBlock = 0;

uint32_t TwoEntries(uint32_t, uint32_t, txvr_Model_GetService_fn, uint32_t *NamesCount, const char *const **Names,
                    uint32_t *FuncsCount, const tvx_Function **Funcs, void **SessionData, void **TemplateData)
{
    *NamesCount = *FuncsCount = 2;
    *Names = kTwoNames;
    *Funcs = kTwoFuncs;
    *SessionData = &TheBlock;
    *TemplateData = nullptr;
    return 1;
}

} // namespace

// The template entry's record: the application type, the names, V or N for each function,
// then V or N for the session and template data words after the call.
TEST(EntryWrapper, TheTemplateEntrysRecord)
{
    TracedModel traced({});
    ASSERT_EQ(1, txvr_MLog_Ctl(0, TXVR_MLOG_ON, nullptr));
    traced.tables.Template(0).EntryAddress = &TwoEntries;
    uint32_t namesCount = 0, funcsCount = 0;
    const char *const *names = nullptr;
    const tvx_Function *funcs = nullptr;
    void *sessionData = nullptr, *templateData = &TheBlock;
    EXPECT_EQ(1u, tvxi_VxWrapper_TemplateEntry()(0, TVX_APP_LOGIC, nullptr, &namesCount, &names, &funcsCount, &funcs,
                                                  &sessionData, &templateData));
    EXPECT_EQ("MLOGVER 01000\nI0\nSMC 0,V\nML 0x1,'tvk_A' 'tvk_B',V N,ML V,N\n", ReadFile("mlog.log"));
    const std::string trace = ReadFile("FAKE.kvt");
    EXPECT_NE(std::string::npos,
              trace.find("<== vx_fake01000 (XX, XX, XX, 2, " + Pointer(kTwoNames) + ", 2, " + Pointer(kTwoFuncs) +
                         ", " + Pointer(&TheBlock) + ", " + Pointer(nullptr) + ") 1\n    tvk_A" +
                         std::string(25, ' ') + "= " + Pointer(reinterpret_cast<void *>(&CountCall)) +
                         "\n    tvk_B" + std::string(25, ' ') + "= " + Pointer(nullptr) + "\n"))
        << trace;
    EXPECT_TRUE(Drain().empty());
}
