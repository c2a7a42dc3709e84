// Binding kt51.so through its template entry, as the session library does, with a fake
// service getter.

#include "fake_services.h"
#include "tvk.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Calls the model's template entry through a plain function pointer and checks what it returns,
// what it asks of the fake services and what it prints. load finds the entry in a copy of the
// library, bind calls it and gathers the answers in a Bound, and Bound::entry then finds a
// function by name for tests that go on to call it. The fake's records are shared by the whole
// process, so a test that counts them after several binds calls fake::reset in between. The
// library is not unloaded here, so its own state carries over between tests in one process.
struct Bound {
    uint32_t result = 0;
    // Both counts start at 99 so that a zero after a refused bind shows that the entry wrote it.
    uint32_t namesCount = 99, funcsCount = 99;
    const char *const *names = nullptr;
    const tvx_Function *funcs = nullptr;
    void *templateData = nullptr;

    // Relies on names and funcs being parallel arrays. Search only a Bound that went through bind:
    // a fresh one has a count of 99 and no names. After a refusal the count is 0 and the answer is
    // null.
    tvx_Function entry(const char *name) const
    {
        for (uint32_t i = 0; i < namesCount; ++i)
            if (std::strcmp(names[i], name) == 0)
                return funcs[i];
        return nullptr;
    }
};

tvk_TemplateEntry_fn load(const char *path)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call. The handle is
    // dropped without dlclose, so loading the same file again yields the copy already in memory.
    void *lib = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    if (!lib)
        return nullptr;
    return reinterpret_cast<tvk_TemplateEntry_fn>(dlsym(lib, "vx_kt5101000"));
}

Bound bind(tvk_TemplateEntry_fn entry, uint32_t type, uint32_t modelId = 7)
{
    Bound b;
    void *sessionData = nullptr;
    // A non-null start value, so that the null expected after a refusal must come from the entry.
    b.templateData = reinterpret_cast<void *>(1);
    b.result = entry(modelId, type, fake::GetService, &b.namesCount, &b.names, &b.funcsCount, &b.funcs,
                     &sessionData, &b.templateData);
    return b;
}

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        entry_ = load(KT51_SO);
        // A fatal failure in SetUp keeps the test body from running, so no test calls a null
        // entry.
        ASSERT_NE(entry_, nullptr);
    }

    tvk_TemplateEntry_fn entry_ = nullptr;
};

TEST_F(Binding, HandsBackTheSortedEntryTable)
{
    const Bound b = bind(entry_, TVX_APP_LOGIC);
    ASSERT_EQ(b.result, 1u);
    ASSERT_EQ(b.namesCount, 38u);
    ASSERT_EQ(b.funcsCount, 38u);
    for (uint32_t i = 0; i < b.namesCount; ++i) {
        EXPECT_NE(b.funcs[i], nullptr) << b.names[i];
        if (i > 0) {
            // Strictly less, so a duplicate name fails as well as one out of order; strcmp
            // compares by byte value.
            EXPECT_LT(std::strcmp(b.names[i - 1], b.names[i]), 0) << b.names[i - 1] << " / " << b.names[i];
        }
    }
    EXPECT_STREQ(b.names[0], "tvk_Attribute_GetValue");
    EXPECT_STREQ(b.names[37], "tvk_Window_SetValue");
    for (const char *absent : {"tvk_Model_ConvergeFault", "tvk_Model_DivergeFault", "tvk_Model_PostData"})
        EXPECT_EQ(b.entry(absent), nullptr) << absent;
    EXPECT_NE(b.templateData, nullptr);
}

TEST_F(Binding, AsksForItsEightServicesUnderItsKey)
{
    // An id other than bind's default of 7 shows that the getter's key follows the model id
    // argument.
    bind(entry_, TVX_APP_LOGIC, 12);
    // All eight names must arrive in a single getter call; the exact order is compared below.
    ASSERT_EQ(fake::services().getterCalls.size(), 1u);
    const fake::GetterCall &call = fake::services().getterCalls[0];
    EXPECT_EQ(call.key, 12u);
    EXPECT_EQ(call.version, "v1.0");
    EXPECT_EQ(call.names, (std::vector<std::string>{"txvr_Event_DefineOutput", "txvr_Event_DefineWakeup",
                                                    "txvr_Event_DefineWindow", "txvr_Loader_Load",
                                                    "txvr_Message_BindStringToken", "txvr_Message_Register",
                                                    "txvr_Message_Send", "txvr_Model_GetEnvString"}));
}

TEST_F(Binding, RegistersTheVendorAndNoteMessages)
{
    bind(entry_, TVX_APP_GENERAL);
    const auto &regs = fake::services().registrations;
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].format, "Model Vendor: `%Text'.");
    EXPECT_EQ(regs[1].format, "%text");
    for (const fake::Registration &r : regs) {
        // 7 is the default model id of bind, which comes back as the key of both registrations.
        EXPECT_EQ(r.key, 7u);
        EXPECT_EQ(r.name, "");
        EXPECT_EQ(r.severity, TVX_SEVERITY_NOTE);
        EXPECT_EQ(r.type, TVX_MSGTYPE_OTHER);
    }
}

TEST_F(Binding, AcceptsEveryApplicationTypeButMinMaxAlone)
{
    struct Case {
        uint32_t type;
        uint32_t result;
    };
    // The types combine as bits: MINMAX alone and 0 are refused, while MINMAX together with LOGIC
    // passes because a supported type is present.
    const Case cases[] = {{TVX_APP_LOGIC, 1},  {TVX_APP_FAULT, 1}, {TVX_APP_GENERAL, 1}, {TVX_APP_TIMING, 1},
                          {TVX_APP_MINMAX, 0}, {0, 0},             {TVX_APP_MINMAX | TVX_APP_LOGIC, 1}};
    for (const Case &c : cases) {
        // Without this, messages of earlier refused cases would add up and the count of one below
        // would fail.
        fake::reset();
        const Bound b = bind(entry_, c.type);
        EXPECT_EQ(b.result, c.result) << "type " << c.type;
        if (c.result)
            continue;
        EXPECT_EQ(b.namesCount, 0u);
        EXPECT_EQ(b.names, nullptr);
        EXPECT_EQ(b.funcsCount, 0u);
        EXPECT_EQ(b.funcs, nullptr);
        EXPECT_EQ(b.templateData, nullptr);
        ASSERT_EQ(fake::services().sent.size(), 1u) << "type " << c.type;
        EXPECT_EQ(fake::services().sent[0].text, "Application type not supported");
        EXPECT_EQ(fake::services().sent[0].severity, TVX_SEVERITY_FATAL);
    }
}

// The second bind uses another model id, so neither rebinding nor a new id is what triggers the
// refusal tested next.
TEST_F(Binding, TheSameCopyBindsAgain)
{
    EXPECT_EQ(bind(entry_, TVX_APP_LOGIC).result, 1u);
    EXPECT_EQ(bind(entry_, TVX_APP_LOGIC, 8).result, 1u);
    EXPECT_TRUE(fake::services().sent.empty());
}

TEST_F(Binding, AnotherCopyInTheProcessIsRefused)
{
    ASSERT_EQ(bind(entry_, TVX_APP_LOGIC).result, 1u);
    // A separate file is needed because dlopen recognises a file it has already loaded and would
    // hand back the first copy.
    std::filesystem::copy_file(KT51_SO, "kt51_other.so");
    tvk_TemplateEntry_fn other = load("./kt51_other.so");
    ASSERT_NE(other, nullptr);
    // Different entry addresses prove that two copies are really mapped.
    ASSERT_NE(reinterpret_cast<void *>(other), reinterpret_cast<void *>(entry_));
    fake::reset();
    const Bound refused = bind(other, TVX_APP_LOGIC);
    EXPECT_EQ(refused.result, 0u);
    EXPECT_EQ(refused.namesCount, 0u);
    EXPECT_EQ(fake::sentTexts(),
              std::vector<std::string>{"Cannot run multiple versions of same model in one simulation session"});
    // The refusal must leave the first copy usable.
    EXPECT_EQ(bind(entry_, TVX_APP_LOGIC).result, 1u);
}

TEST_F(Binding, FailedServiceGetterIsReportedOnStandardErrorOnly)
{
    fake::services().getterFails = true;
    testing::internal::CaptureStderr();
    const Bound b = bind(entry_, TVX_APP_MINMAX); /* would also be refused by type */
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.result, 0u);
    EXPECT_EQ(b.namesCount, 0u);
    EXPECT_EQ(b.funcs, nullptr);
    // The type is unsupported too, so this text shows that the getter's failure is dealt with
    // before the type is looked at.
    EXPECT_EQ(err, "Fatal: kt51: the session library did not provide the model services \n");
    EXPECT_TRUE(fake::services().calls.empty());
}

TEST_F(Binding, EmptyTraceVariableTurnsEntryTracingOn)
{
    // Must precede bind, whose own trace lines are checked. The environment outlives the test, so
    // the next one unsets both variables itself.
    setenv("QTR_KVL_TRACE_PATH", "", 1);
    setenv("QTR_KVL_PRINT_DATA", "", 1);
    testing::internal::CaptureStdout();
    const Bound b = bind(entry_, TVX_APP_LOGIC, 5);
    ASSERT_EQ(b.result, 1u);
    uint32_t words = 0;
    uint32_t modelData = 5;
    // Table entries share one generic function type and must be cast back to their real signature
    // before the call.
    reinterpret_cast<tvk_Model_GetTimeWordCount_fn>(b.entry("tvk_Model_GetTimeWordCount"))(&modelData, &words);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "entering tvk_vx \nServiceKey = 5 \nleaving tvk_vx \n"
              "entering tvk_Model_GetTimeWordCount \nleaving tvk_Model_GetTimeWordCount \n");
    EXPECT_EQ(words, 1u);
}

TEST_F(Binding, TracingIsOffWithoutTheVariable)
{
    unsetenv("QTR_KVL_TRACE_PATH");
    unsetenv("QTR_KVL_PRINT_DATA");
    testing::internal::CaptureStdout();
    bind(entry_, TVX_APP_LOGIC);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Binding, InstanceFreeEntriesAnswer)
{
    const Bound b = bind(entry_, TVX_APP_LOGIC);
    ASSERT_EQ(b.result, 1u);
    // Drops what the bind recorded, so the single message counted at the end comes from the
    // entries called here.
    fake::reset();
    // No instance is created: the entries below get the address of this plain number as their
    // model data.
    uint32_t modelData = 7;

    const char *modelVersion = nullptr, *interfaceVersion = nullptr;
    EXPECT_EQ(reinterpret_cast<tvk_Model_GetVersion_fn>(b.entry("tvk_Model_GetVersion"))(
                  7, b.templateData, &modelVersion, &interfaceVersion),
              1u);
    EXPECT_STREQ(modelVersion, "01000");
    EXPECT_STREQ(interfaceVersion, "v1.0");

    uint32_t count = 0;
    // 77 stands for a kind outside the small numbers; the answer is 2 whatever is asked.
    for (uint32_t kind : {0u, 1u, 2u, 77u}) {
        reinterpret_cast<tvk_Model_GetPortCount_fn>(b.entry("tvk_Model_GetPortCount"))(&modelData, kind, &count);
        EXPECT_EQ(count, 2u) << "kind " << kind;
    }

    int32_t unit = 0;
    reinterpret_cast<tvk_Model_GetMaxSimTimeUnit_fn>(b.entry("tvk_Model_GetMaxSimTimeUnit"))(&modelData, &unit);
    // The unit is a power of ten in seconds, so -12 is one picosecond.
    EXPECT_EQ(unit, -12);

    uint32_t tables = 0;
    const char **tableNames = nullptr;
    reinterpret_cast<tvk_ModelMap_GetTableNames_fn>(b.entry("tvk_ModelMap_GetTableNames"))(&modelData, &tables,
                                                                                          &tableNames);
    ASSERT_EQ(tables, 15u);
    EXPECT_STREQ(tableNames[0], "Port");
    EXPECT_STREQ(tableNames[14], "Dispatch");

    // 1 is accepted silently and 2 is refused, which accounts for the one Error message below.
    EXPECT_EQ(reinterpret_cast<tvk_Model_SetTimeWordCount_fn>(b.entry("tvk_Model_SetTimeWordCount"))(&modelData, 1),
              1u);
    EXPECT_EQ(reinterpret_cast<tvk_Model_SetTimeWordCount_fn>(b.entry("tvk_Model_SetTimeWordCount"))(&modelData, 2),
              0u);
    ASSERT_EQ(fake::services().sent.size(), 1u);
    EXPECT_EQ(fake::services().sent[0].text, "Model cannot support TimeWordCount other than 1.");
    EXPECT_EQ(fake::services().sent[0].severity, TVX_SEVERITY_ERROR);
    EXPECT_EQ(fake::services().sent[0].key, 7u);
}

} // namespace
