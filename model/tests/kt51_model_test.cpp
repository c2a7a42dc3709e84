// The kt51 model entries outside the evaluation loop, and the checks of the loop's own
// entries: ports, time units, attributes, windows, commands, the model map, creation.

#include "design/kt51_design.h"
#include "fake_services.h"
#include "kt51_entry_model.h"
#include "kt51_host.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kt51host;

// Marks a miss in the model map: a name without a row, and a cell without a number to give. The
// map calls still return 1 on a miss, so this value in the output is the only sign of it.
constexpr uint32_t kNone = 0xFFFFFFFEu;

// Calls the model's entries directly, without a session library, over fake services whose recorded
// messages the tests compare. Nothing is created here; each test makes its own instance.
class Entries : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake services are state outside the fixture, so they are reset before the model is
        // bound to them.
        fake::reset();
        ASSERT_TRUE(bindKt51(e));
    }

    /* The messages sent under `key` since the last call. */
    std::vector<std::string> sent(uint32_t key = 1) { return messagesOf(key, seen_); }

    // Filled by bindKt51. Besides the entries it holds templateData, which Create and Restore
    // take.
    Kt51Entries e;
    // How far sent() has read the message log. One position serves every key, so a test that
    // switches keys goes on from the same place.
    size_t seen_ = 0;
};

/* An instance made, initialised and DC-evaluated with the bench's inputs of time 0. */
class Instance : public Entries {
protected:
    // Brings the instance past the point where plain evaluation is refused, so that tests start
    // from settled values of time 0 and an empty message list.
    void SetUp() override
    {
        Entries::SetUp();
        model = std::make_unique<EntryModel>(e, 1, true, -12);
        ASSERT_TRUE(model->ok());
        std::vector<std::pair<uint32_t, uint32_t>> start;
        // With an end time of 0 the stimulus holds just the opening values, which become port and
        // value pairs for one SetPortValues call.
        for (const Stimulus &s : programStimulus(0x41, 0))
            start.emplace_back(s.port, s.value);
        model->setPorts(start);
        model->evaluate(0, true);
        // Creation and the first evaluation send messages of their own, such as the warning that
        // MemoryFile is not set. They are dropped here so that a test compares only what it
        // causes.
        sent();
    }

    // Starts from 99, which is no logic value, so an entry that fails or writes nothing cannot
    // pass for a real input value.
    uint32_t input(uint32_t port)
    {
        uint32_t v = 99;
        EXPECT_EQ(e.tvk_Port_GetInputValue(model->data(), port, &v), 1u) << "port " << port;
        return v;
    }

    // A pointer because the entries must be bound before an instance can be made. As a member of
    // the derived fixture it is destroyed before the entry table e in the base.
    std::unique_ptr<EntryModel> model;
};

TEST_F(Instance, SetPortValuesIgnoresBadPairsWithOneMessageEach)
{
    // The pairs are, in order: no such port, an output, an input with a bad value, an inout with
    // the valid value 4, and an ordinary input. The good pairs come last, which shows that a bad
    // one does not stop the rest.
    const uint32_t ports[] = {99, POUT0, CLK, PIO, RST};
    const uint32_t values[] = {1, 1, 12, 4, 0};
    // The call succeeds although two of its pairs are dropped; the messages alone tell of them.
    EXPECT_EQ(e.tvk_Model_SetPortValues(model->data(), 5, ports, values), 1u);
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "Error: SetPortValues: port 99 does not exist; its value is ignored",
                          "Error: SetPortValues: port 11 (POUT[0]) is an output; its value is ignored",
                          "Warning: SetPortValues: value 12 for port 0 (CLK) is not a logic value; it is read as X",
                      }));
    // The value 12 was stored as 2, which is X, while PIO's 4 was kept as given and drew no
    // message.
    EXPECT_EQ(input(CLK), 2u);
    EXPECT_EQ(input(PIO), 4u);
    EXPECT_EQ(input(RST), 0u);
    uint32_t v = 99;
    // An output has no input value, and 23 is one past the last port, PIO at 22. Both calls fail
    // and leave the caller's variable untouched, hence the 99 below.
    EXPECT_EQ(e.tvk_Port_GetInputValue(model->data(), POUT0, &v), 0u);
    EXPECT_EQ(e.tvk_Port_GetInputValue(model->data(), 23, &v), 0u);
    EXPECT_EQ(v, 99u);
}

TEST_F(Instance, SetPortValuesWithoutArraysIsRefused)
{
    // Missing arrays with a count above zero refuse the whole call, unlike a single bad pair. With
    // a count of 0 the arrays are not needed and null is accepted.
    EXPECT_EQ(e.tvk_Model_SetPortValues(model->data(), 2, nullptr, nullptr), 0u);
    EXPECT_EQ(sent(), std::vector<std::string>{"Error: SetPortValues: 2 port values without a port or value array"});
    EXPECT_EQ(e.tvk_Model_SetPortValues(model->data(), 0, nullptr, nullptr), 1u);
    EXPECT_TRUE(sent().empty());
}

TEST_F(Instance, AnInputSetToItsValueIsNoChange)
{
    // These are the values SetUp has already applied: the clock is low, and 0x41 has bit 0 set, so
    // PIN0 is 1. The evaluation therefore finds no changed input and reports nothing.
    model->setPorts({{CLK, 0}, {PIN0, 1}});
    const Reported same = model->evaluate(1000, false);
    EXPECT_TRUE(same.outputs.empty() && same.wakeups.empty() && same.windows.empty());
    /* A rising clock is a change: the design asks for its non-blocking phase at once. */
    model->setPorts({{CLK, 1}});
    EXPECT_EQ(model->evaluate(2000, false).wakeups, std::vector<uint64_t>{0});
}

TEST_F(Instance, OutputValuesAreTheLastReported)
{
    uint32_t v = 99;
    EXPECT_EQ(e.tvk_Port_GetOutputValue(model->data(), TMR, &v), 1u);
    EXPECT_EQ(v, 0u);
    // PIO is an inout, so it answers both the input and the output query. Its output here is 2, X,
    // while CLK as a pure input has no output value and its query fails.
    EXPECT_EQ(e.tvk_Port_GetOutputValue(model->data(), PIO, &v), 1u);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(e.tvk_Port_GetOutputValue(model->data(), CLK, &v), 0u);
}

// The unit is a power of ten in seconds. It may not be coarser than the design's -12, nor more
// than nine powers finer; between these limits a finer unit is accepted with a warning.
TEST_F(Entries, TimeUnitIsMeasuredFromTheDesignPrecision)
{
    EntryModel model(e, 1, true, -12);
    sent();
    struct Case {
        int32_t unit;
        uint32_t result;
        int32_t inForce;
        const char *message; /* null: none */
    };
    // The rows run in order on one instance, and a refused unit leaves the one before it in force:
    // -22 is ten powers below -12 and is refused, so -18 stays. -21 is exactly nine below and is
    // accepted.
    const Case cases[] = {
        {-15, 1, -15, "Warning: Model is being requested to run at a finer resolution than necessary."},
        {-12, 1, -12, nullptr},
        {-9, 0, -12, "Error: Model is being requested to run at a coarser resolution than desired."},
        {-18, 1, -18, "Warning: Model is being requested to run at a finer resolution than necessary."},
        {-22, 0, -18,
         "Error: Model is being requested to run at a resolution more than 10^9 times finer than its own."},
        {-21, 1, -21, "Warning: Model is being requested to run at a finer resolution than necessary."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(e.tvk_Model_SetSimTimeUnit(model.data(), c.unit), c.result) << c.unit;
        int32_t unit = 0;
        EXPECT_EQ(e.tvk_Model_GetSimTimeUnit(model.data(), &unit), 1u);
        EXPECT_EQ(unit, c.inForce) << "after " << c.unit;
        EXPECT_EQ(sent(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.unit;
    }
    int32_t max = 0;
    EXPECT_EQ(e.tvk_Model_GetMaxSimTimeUnit(model.data(), &max), 1u);
    // The maximum comes from the design, so it is still -12 although the unit in force is now -21.
    EXPECT_EQ(max, -12);
}

TEST_F(Entries, AttributesKeepTheirOwnCopies)
{
    EntryModel model(e, 1, true, -12);
    const char *value = nullptr;
    ASSERT_EQ(e.tvk_Attribute_GetValue(model.data(), 1, &value), 1u);
    EXPECT_STREQ(value, "KT51-TYP");
    ASSERT_EQ(e.tvk_Attribute_SetValue(model.data(), 1, "KT51-FAST"), 1u);
    // This pointer goes straight back into SetValue. A setter that gave up its old text before
    // copying the new one could lose the value it is being asked to store.
    ASSERT_EQ(e.tvk_Attribute_GetValue(model.data(), 1, &value), 1u);
    /* Set to its own current text, as a one-argument load does. */
    ASSERT_EQ(e.tvk_Attribute_SetValue(model.data(), 1, value), 1u);
    ASSERT_EQ(e.tvk_Attribute_GetValue(model.data(), 1, &value), 1u);
    EXPECT_STREQ(value, "KT51-FAST");
    /* The model map describes the model: its Value column keeps the default. */
    const char *column = nullptr;
    e.tvk_ModelMap_GetStringValue(model.data(), "Attribute", "Value", 1, &column);
    EXPECT_STREQ(column, "KT51-TYP");

    // The attributes are 0 to 4. Past the end, GetValue fails and also clears the caller's
    // pointer, so the earlier text cannot be mistaken for an answer.
    EXPECT_EQ(e.tvk_Attribute_GetValue(model.data(), 5, &value), 0u);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(e.tvk_Attribute_SetValue(model.data(), 5, "x"), 0u);
    // Attribute 0 exists, so it is the null text that is refused here.
    EXPECT_EQ(e.tvk_Attribute_SetValue(model.data(), 0, nullptr), 0u);
}

TEST_F(Instance, WindowsCheckWindowAndArrayIndex)
{
    const uint32_t *values = nullptr;
    EXPECT_EQ(e.tvk_Window_GetValue(model->data(), 7, 0, &values), 0u);
    EXPECT_EQ(values, nullptr);
    // RAM has 16 elements, so index 16 is the first one outside.
    EXPECT_EQ(e.tvk_Window_GetValue(model->data(), WIN_RAM, 16, &values), 0u);
    /* Each element of the array window has its own value: the built-in program. */
    EXPECT_EQ(model->window(WIN_RAM, 14), (std::vector<uint32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    // A value lists its bits lowest first: 1, 1, 0, 0, 0, 0, 0, 0 is 0x03 at address 1, and the
    // four ones at address 14 are 0x0F.
    EXPECT_EQ(model->window(WIN_RAM, 1), (std::vector<uint32_t>{1, 1, 0, 0, 0, 0, 0, 0}));
    /* A scalar window ignores the array index. */
    EXPECT_EQ(model->window(WIN_TIMER, 5).size(), 16u);

    uint32_t mode = 9;
    // The test has not set a mode, so PC is found already monitored.
    EXPECT_EQ(e.tvk_Window_GetMonitorMode(model->data(), WIN_PC, 0, &mode), 1u);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(e.tvk_Window_GetMonitorMode(model->data(), 7, 0, &mode), 0u);
    // Modes are 0 and 1; the window is valid here, so the refusal is due to the mode. In the next
    // call the mode is valid and the element is not.
    EXPECT_EQ(e.tvk_Window_SetMonitorMode(model->data(), WIN_B, 0, 2), 0u);
    EXPECT_EQ(e.tvk_Window_SetMonitorMode(model->data(), WIN_RAM, 16, 1), 0u);
    // Releasing an element succeeds even though this test has not read element 3.
    EXPECT_EQ(e.tvk_Window_Release(model->data(), WIN_RAM, 3), 1u);
}

TEST_F(Instance, WritingAWindowIsRefused)
{
    // Eight bits match the width of ACC and both window and index are valid, so the refusal comes
    // from the windows being read-only and not from a bad argument.
    const uint32_t values[8] = {};
    EXPECT_EQ(e.tvk_Window_SetValue(model->data(), WIN_ACC, 0, values), 0u);
    EXPECT_EQ(sent(), std::vector<std::string>{"Warning: Writable windows not supported"});
}

TEST_F(Entries, OnlyMonitoredWindowsReportEvents)
{
    EntryModel model(e, 1, true, -12);
    ASSERT_EQ(e.tvk_Window_SetMonitorMode(model.data(), WIN_PC, 0, 0), 1u);
    // Monitoring is kept for a window as a whole: turning it on through element 3 makes all 16
    // elements report.
    ASSERT_EQ(e.tvk_Window_SetMonitorMode(model.data(), WIN_RAM, 3, 1), 1u);
    const Reported dc = model.evaluate(0, true);
    /* ACC is still monitored; RAM reports each element by its index. */
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{WIN_ACC, 0}};
    for (uint32_t i = 0; i < 16; ++i)
        expected.emplace_back(WIN_RAM, i);
    // The comparison covers order and absence too: ACC first, then RAM 0 to 15, which makes 17
    // events, and none for PC, whose monitoring was turned off.
    EXPECT_EQ(dc.windows, expected);
}

TEST_F(Instance, MemoryDumpIsAnsweredForAModelWithoutMemory)
{
    // The command entry takes words as non-const char pointers, so they are local arrays and not
    // string literals.
    char dump[] = "DumpMemory", file[] = "mem.out", trace[] = "TraceTimeFile", on[] = "on";
    char *dumpWords[] = {dump, file};
    char *traceWords[] = {trace, on};
    EXPECT_EQ(e.tvk_Model_Command(model->data(), 2, dumpWords), 1u);
    EXPECT_EQ(sent(), std::vector<std::string>{std::string("Warning: ") + fake::kDumpMemoryText});
    // This command is accepted without any message, while the dump is accepted with a warning.
    EXPECT_EQ(e.tvk_Model_Command(model->data(), 2, traceWords), 1u);
    EXPECT_TRUE(sent().empty());
    // No words, or a count without a word array, is refused.
    EXPECT_EQ(e.tvk_Model_Command(model->data(), 0, dumpWords), 0u);
    EXPECT_EQ(e.tvk_Model_Command(model->data(), 1, nullptr), 0u);
}

TEST_F(Entries, ModelMapTablesAndCounts)
{
    uint32_t count = 0;
    const char **names = nullptr;
    // The map describes the model and not an instance, so its entries work with a null instance
    // and before any is created.
    ASSERT_EQ(e.tvk_ModelMap_GetTableNames(nullptr, &count, &names), 1u);
    struct Table {
        const char *name;
        uint32_t fields;
        uint32_t rows;
    };
    const Table tables[] = {
        {"Port", 9, 23},     {"Bus", 5, 2},       {"Model", 11, 1},        {"Attribute", 2, 5},
        {"Window", 7, 7},    {"Device", 3, 1},    {"Pin", 3, 1},           {"Package", 3, 1},
        {"TimingVer", 6, 2}, {"Vendor", 2, 1},    {"MarketingPkg", 3, 1},  {"OVRAStream", 0, 0},
        {"OVRACmd", 0, 0},   {"OVRAArg", 0, 0},   {"Dispatch", 1, 1},
    };
    ASSERT_EQ(count, 15u);
    for (uint32_t i = 0; i < count; ++i) {
        const Table &t = tables[i];
        EXPECT_STREQ(names[i], t.name);
        // Both counts start at 99 so that the empty OVRA tables, which are listed with no fields
        // and no rows, must really be answered with 0.
        uint32_t fields = 99, rows = 99;
        EXPECT_EQ(e.tvk_ModelMap_GetFieldCount(nullptr, t.name, &fields), 1u);
        EXPECT_EQ(e.tvk_ModelMap_GetRowCount(nullptr, t.name, &rows), 1u);
        EXPECT_EQ(fields, t.fields) << t.name;
        EXPECT_EQ(rows, t.rows) << t.name;
    }
    uint32_t rows = 99;
    // An unknown table is not a failure: the call returns 1 with 0 rows. A null table name or a
    // null output pointer is tolerated in the same way.
    EXPECT_EQ(e.tvk_ModelMap_GetRowCount(nullptr, "Nope", &rows), 1u);
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(e.tvk_ModelMap_GetRowCount(nullptr, nullptr, &rows), 1u);
    EXPECT_EQ(e.tvk_ModelMap_GetRowCount(nullptr, "PORT", nullptr), 1u);

    const char *field = nullptr, *type = nullptr, *description = nullptr;
    // Table names are matched without regard to case, and fields are numbered from 0.
    EXPECT_EQ(e.tvk_ModelMap_GetFieldInfo(nullptr, "window", 4, &field, &type, &description), 1u);
    EXPECT_STREQ(field, "Rank");
    EXPECT_STREQ(type, "TVX_UnsignedInt");
    EXPECT_STREQ(description, "Window rank bit vector(0) or array(1)");
    // Window has seven fields, 0 to 6. Index 7 still returns 1 and clears the outputs, so a host
    // can walk the fields until the name is null; the description pointer may be left out.
    EXPECT_EQ(e.tvk_ModelMap_GetFieldInfo(nullptr, "Window", 7, &field, &type, nullptr), 1u);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(type, nullptr);
}

TEST_F(Entries, ModelMapCells)
{
    struct Number {
        const char *table, *field;
        uint32_t row, value;
    };
    // POUT takes ports 11 to 18, so port 18 has bus offset 7 and is also the MSB port of bus 1.
    // CLK belongs to no bus and gives kNone. The signed unit -12 comes out as 0xFFFFFFF4 in 32
    // bits. A text field such as Port.Name has no number, and row 23 is one past the end.
    const Number numbers[] = {
        {"Port", "Num", 22, 22},         {"Port", "Direction", 22, 2},     {"port", "busindex", 3, 0},
        {"Port", "BusOffset", 18, 7},    {"Port", "BusIndex", 0, kNone},   {"Port", "Name", 0, kNone},
        {"Port", "Num", 23, kNone},      {"Bus", "MSB_PortIndex", 1, 18},  {"Model", "MaxTimeWordCount", 0, 2},
        {"Model", "ModelType", 0, 0x40000}, {"Model", "HasNBA", 0, 1},     {"Window", "Rank", 6, 1},
        {"Window", "ArraySize", 6, 16},  {"Window", "Width", 5, 16},       {"Window", "Access", 0, 0},
        {"TimingVer", "SimTimeUnit", 1, 0xFFFFFFF4u}, {"TimingVer", "Index", 1, 1},
        {"Dispatch", "Function", 0, 0},  {"Device", "TimingVer", 0, 0},    {"Package", "SubunitCount", 0, 0},
        {"MarketingPkg", "Priority", 0, 0}, {"Nope", "Num", 0, kNone},     {"Port", "Nope", 0, kNone},
    };
    for (const Number &n : numbers) {
        uint32_t v = 0;
        EXPECT_EQ(e.tvk_ModelMap_GetUnsignedValue(nullptr, n.table, n.field, n.row, &v), 1u);
        EXPECT_EQ(v, n.value) << n.table << "." << n.field << "[" << n.row << "]";
    }
    struct Text {
        const char *table, *field;
        uint32_t row;
        const char *value; /* null: none */
    };
    // The counterpart of the numbers: a numeric field asked for as text, a row past the end or a
    // null table gives a null pointer, again with a result of 1.
    const Text texts[] = {
        {"Port", "Name", 19, "SYNC"},       {"Model", "Name", 0, "kt51"},         {"Model", "Version", 0, "01000"},
        {"Model", "Function", 0, "Undefined"}, {"Attribute", "Name", 4, "MemoryFile"},
        {"Window", "Description", 4, "Status: C, Z, IE, IF"}, {"TimingVer", "Technology", 0, "CMOS"},
        {"Vendor", "ShortName", 0, "Undefined"}, {"MarketingPkg", "AppType", 0, "Undefined"},
        {"Port", "Num", 0, nullptr},        {"Port", "Name", 23, nullptr},        {nullptr, "Name", 0, nullptr},
    };
    for (const Text &t : texts) {
        // Starts as a non-null text, so that an expected null has to be written by the call.
        const char *v = "unset";
        EXPECT_EQ(e.tvk_ModelMap_GetStringValue(nullptr, t.table, t.field, t.row, &v), 1u);
        if (t.value)
            EXPECT_STREQ(v, t.value) << t.table << "." << t.field;
        else
            EXPECT_EQ(v, nullptr) << (t.table ? t.table : "<NULL>") << "." << t.field;
    }
}

TEST_F(Entries, NameGetRowServesEveryTableWithNames)
{
    struct Case {
        const char *table, *name;
        uint32_t row;
    };
    // Names are matched without regard to case. Function is a field of Dispatch and not the name
    // of a row, so looking it up there finds nothing.
    const Case cases[] = {
        {"Port", "pout[7]", 18},      {"TimingVer", "kt51-fast", 1}, {"Vendor", "undefined", 0},
        {"MarketingPkg", "Undefined", 0}, {"Model", "KT51", 0},      {"Window", "ram", 6},
        {"Bus", "PIN", 0},            {"Attribute", "delayrange", 2}, {"Dispatch", "Function", kNone},
        {"Port", "nope", kNone},      {nullptr, "CLK", kNone},        {"Port", nullptr, kNone},
    };
    for (const Case &c : cases) {
        // 77 is neither an expected row nor kNone, so an output that was not written shows up.
        uint32_t row = 77;
        EXPECT_EQ(e.tvk_ModelMap_NameGetRow(nullptr, c.table, c.name, &row), 1u);
        EXPECT_EQ(row, c.row) << (c.table ? c.table : "<NULL>") << " " << (c.name ? c.name : "<NULL>");
    }
}

TEST_F(Entries, CheckSchemaComparesWithTheServedTables)
{
    // The three arrays are read side by side, one question per index: does this table have this
    // field with this type? The zeros expected at 3, 4, 5 and 7 stand for a wrong type, an unknown
    // table, a table without fields and a null type.
    const char *tables[] = {"Port", "port", "Package", "Port", "Nope", "OVRACmd", "Model", "Model"};
    const char *fields[] = {"Name", "direction", "SubunitCount", "Name", "Name", "Name", "HasNBA", "HasNBA"};
    const char *types[] = {"TVX_String", "TVX_Direction", "TVX_Count", "TVX_Index",
                           "TVX_String", "TVX_String",    "TVX_Boolean", nullptr};
    uint32_t results[8];
    // Fills the results with a value that is neither 0 nor 1, so that each answer must be written.
    std::memset(results, 0xFF, sizeof results);
    ASSERT_EQ(e.tvk_ModelMap_CheckSchema(nullptr, 8, tables, fields, types, results), 1u);
    EXPECT_EQ(std::vector<uint32_t>(results, results + 8), (std::vector<uint32_t>{1, 1, 1, 0, 0, 0, 1, 0}));
    // With nothing to check, all arrays may be null; a single check without a result array is
    // refused.
    EXPECT_EQ(e.tvk_ModelMap_CheckSchema(nullptr, 0, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(e.tvk_ModelMap_CheckSchema(nullptr, 1, tables, fields, types, nullptr), 0u);

    const char *joined = "unset";
    // Joining is refused, and the output is cleared even so.
    EXPECT_EQ(e.tvk_ModelMap_JoinTable(nullptr, "Pin", "Port", 0, &joined), 0u);
    EXPECT_EQ(joined, nullptr);
}

TEST_F(Entries, CreationRefusedByTheEventServicesLeavesNothing)
{
    fake::services().defineFails = true;
    // A non-null start shows that a failed Create clears the caller's pointer instead of leaving
    // it as it was.
    void *data = reinterpret_cast<void *>(1);
    EXPECT_EQ(e.tvk_Model_Create(1, e.templateData, 1, &data), 0u);
    EXPECT_EQ(data, nullptr);
    fake::services().defineFails = false;
    // A refused creation must not block the next one.
    EntryModel model(e, 2, true, -12);
    EXPECT_TRUE(model.ok());
}

TEST_F(Entries, EntriesRefuseWhatIsNoLiveInstance)
{
    EntryModel model(e, 1, true, -12);
    // The counts start at 9 because a refused evaluation must still set them to 0; a host that
    // read them regardless would otherwise look for events that do not exist.
    uint32_t outputs = 9, wakeups = 9, windows = 9;
    /* Not yet DC-evaluated: no plain evaluation. */
    EXPECT_EQ(e.tvk_Model_Evaluate(model.data(), 0, 100, &outputs, &wakeups, &windows), 0u);
    EXPECT_EQ(outputs + wakeups + windows, 0u);
    // A valid address that holds no instance: the entries have to recognise their own instances
    // and not merely reject null.
    uint32_t notAnInstance = 1;
    EXPECT_EQ(e.tvk_Model_DCEvaluate(&notAnInstance, 0, 0, &outputs, &wakeups, &windows), 0u);
    EXPECT_EQ(e.tvk_Model_Release(&notAnInstance, 1), 0u);
    // Only the address is kept across the release, and the entries must know that it no longer
    // names a live instance.
    void *released = model.data();
    model.release();
    EXPECT_EQ(e.tvk_Model_Initialize(released), 0u);
    // Zero pairs with null arrays succeed on a live instance, so this failure can only come from
    // the instance check.
    EXPECT_EQ(e.tvk_Model_SetPortValues(released, 0, nullptr, nullptr), 0u);
}

TEST_F(Entries, MemoryFileAttributeReplacesTheProgram)
{
    std::ofstream("myprog.hex") << "01 07 06 00 0F 00\n";
    // Attribute 4 is MemoryFile. Its value is given without the extension, and the model opens
    // myprog.hex.
    EntryModel model(e, 1, true, -12, {{4, "myprog"}});
    ASSERT_TRUE(model.ok());
    Host host(-12);
    host.add("u0", model, programStimulus(0, 120000));
    host.start();
    host.runUntil(120000);
    const std::string trace = host.trace();
    // The 07 at address 1 of the file comes out on POUT and in ACC, and the HALT note names
    // address 4, where the file has 0F. The built-in program would have shown POUT=03.
    EXPECT_NE(trace.find("56500 u0 POUT=07"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Note: kt51: HALT at PC=04 ACC=07"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("MemoryFile attribute not set!"), std::string::npos) << trace;
}

// A MemoryFile that names what cannot be used: an error naming the file and the reason,
// sent at the first evaluation, and no program runs in its place: the memory stays
// unknown, and the core's state goes unknown at its first fetch.
TEST_F(Entries, MemoryFileThatCannotBeUsedRunsNoProgram)
{
    std::ofstream("bad.hex") << "01 07 zz\n";
    ASSERT_EQ(mkdir("dir.hex", 0700), 0);
    // Nothing writes to this fifo, so an ordinary blocking open for reading would hang the test;
    // the model has to refuse it without waiting.
    ASSERT_EQ(mkfifo("fifo.hex", 0600), 0);
    struct Case {
        const char *memoryFile;
        std::string why;
    };
    // In "bad.hex/prog" a regular file stands where a directory is needed, which gives a different
    // system error from a missing file.
    const std::vector<Case> cases = {
        {"missing", "\"missing.hex\" not loaded: No such file or directory"},
        {"dir", "\"dir.hex\" not loaded: it is a directory"},
        {"fifo", "\"fifo.hex\" not loaded: it is not a regular file"},
        {"bad.hex/prog", "\"bad.hex/prog.hex\" not loaded: Not a directory"},
        {"bad", "\"bad.hex\" not loaded: line 1: not a hexadecimal number"},
    };
    std::ofstream("locked.hex") << "01 07\n";
    ASSERT_EQ(chmod("locked.hex", 0), 0);
    uint32_t id = 1;
    auto check = [&](const Case &c) {
        SCOPED_TRACE(c.memoryFile);
        // Each case is a new instance under its own id, and only the first passes true here.
        EntryModel model(e, id, id == 1, -12, {{4, c.memoryFile}});
        ASSERT_TRUE(model.ok());
        Host host(-12);
        host.add("u0", model, programStimulus(0x41, 120000));
        host.start();
        host.runUntil(120000);
        const std::string trace = host.trace();
        EXPECT_NE(trace.find("     0 u0 Error: kt51: memory file " + c.why + "\n"), std::string::npos) << trace;
        // POUT=03 is what the built-in program puts out, so finding it would mean that the model
        // had fallen back to that program.
        EXPECT_EQ(trace.find("POUT=03"), std::string::npos) << "the built-in program ran\n" << trace;
        EXPECT_NE(trace.find("36500 u0 POUT=XXXXXXXX"), std::string::npos) << trace;
        EXPECT_EQ(model.window(WIN_RAM, 0), std::vector<uint32_t>(8, TVX_LOGIC_X));
        ++id;
    };
    for (const Case &c : cases)
        check(c);
    // Access bits do not bind root: the unreadable file is tried as an ordinary user.
    tavre_test::RunUnprivileged([&] { check({"locked", "\"locked.hex\" not loaded: Permission denied"}); });
}

// An exception inside an entry never reaches the host: the entry reports it through the
// message services and fails.  The services throw where the test asks them to.
TEST_F(Entries, AnExceptionInAnEntryIsReportedAndFailsTheEntry)
{
    const char *const kInternal = "Fatal: kt51: internal error in ";
    struct Case {
        const char *entry;
        // The service that is to throw, and the kind of exception: 0 is reported as an allocation
        // error, 1 carries a text that appears in the message, and 2 has none, so the message ends
        // with the entry's name.
        const char *throwIn;
        int kind;
        std::string message;
    };
    const Case cases[] = {
        {"tvk_Model_Create", "txvr_Event_DefineWakeup", 0, "Fatal: Memory allocation error: tvk_Model_Create"},
        {"tvk_Model_Create", "txvr_Model_GetEnvString", 1,
         std::string(kInternal) + "tvk_Model_Create: injected fault"},
        {"tvk_Model_Create", "txvr_Event_DefineWindow", 2, std::string(kInternal) + "tvk_Model_Create"},
        {"tvk_Model_DCEvaluate", "txvr_Message_Send", 0, "Fatal: Memory allocation error: tvk_Model_DCEvaluate"},
        {"tvk_Model_Restore", "txvr_Event_DefineOutput", 0, "Fatal: Memory allocation error: tvk_Model_Restore"},
    };
    uint32_t id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.throwIn);
        // Drops what is already logged, so that the comparison at the end sees this case alone.
        sent(id);
        void *data = reinterpret_cast<void *>(1);
        uint32_t result = 1;
        const std::string entry = c.entry;
        if (entry == "tvk_Model_Create") {
            fake::services().throwIn = c.throwIn;
            fake::services().throwKind = c.kind;
            result = e.tvk_Model_Create(id, e.templateData, 1, &data);
            EXPECT_EQ(data, nullptr);
        } else if (entry == "tvk_Model_DCEvaluate") {
            /* The memory file's error is the message the evaluation sends. */
            data = nullptr;
            ASSERT_EQ(e.tvk_Model_Create(id, e.templateData, 0, &data), 1u);
            ASSERT_EQ(e.tvk_Attribute_SetValue(data, 4, "missing"), 1u);
            ASSERT_EQ(e.tvk_Model_Initialize(data), 1u);
            // Armed only after creation, attribute and initialisation have succeeded, so the fault
            // strikes in the evaluation and not in the preparation.
            fake::services().throwIn = c.throwIn;
            fake::services().throwKind = c.kind;
            uint32_t outputs = 0, wakeups = 0, windows = 0;
            result = e.tvk_Model_DCEvaluate(data, 0, 0, &outputs, &wakeups, &windows);
            // A failed evaluation does not remove the instance; it still has to be released.
            e.tvk_Model_Release(data, 1);
        } else {
            // The saved instance uses a key 100 higher so that its messages stay apart from those
            // of the restored one. It remains alive until Restore has read the saved sets.
            EntryModel saved(e, id + 100, true, -12);
            ASSERT_TRUE(saved.ok());
            uint32_t count = 0;
            const void *const *sets = nullptr;
            const uint32_t *sizes = nullptr;
            ASSERT_EQ(e.tvk_Model_Save(saved.data(), &count, &sets, &sizes), 1u);
            fake::services().throwIn = c.throwIn;
            fake::services().throwKind = c.kind;
            result = e.tvk_Model_Restore(id, e.templateData, 0, count, sets, sizes, &data);
            EXPECT_EQ(data, nullptr);
        }
        EXPECT_EQ(result, 0u);
        // The fake clears the name when it throws. A name still set would mean that the entry
        // never called that service and the case proved nothing.
        EXPECT_EQ(fake::services().throwIn, "") << "the fault was not reached";
        // Exactly one message is expected, even in the row where sending a message is itself what
        // throws: the report must still get out.
        EXPECT_EQ(sent(id), std::vector<std::string>{c.message});
        ++id;
    }
}

// Memory that runs out in an evaluation, as a memory file's line of a megabyte makes it
// do when less than that is left, is reported as the predefined allocation error, and
// the evaluation fails.  The limit ends with the test's own process.
TEST_F(Entries, MemoryRunningOutInAnEvaluationIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process where memory runs out";
#endif
    // One line of CAP - 8 blanks and three more characters is CAP - 5 bytes, just within the size
    // limit, so the file is read and not refused for its size.
    std::ofstream("long.hex") << std::string(KT51_MEMORY_FILE_CAP - 8, ' ') << "00\n";
    // The instance is made before the limit is set; the file is read in the first evaluation,
    // where memory is to run out.
    EntryModel model(e, 1, true, -12, {{4, "long"}});
    ASSERT_TRUE(model.ok());
    sent();
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    // The first number in statm is the address space in pages. The limit leaves 256 KiB above it,
    // too little for the long line. The hard limit is kept, since a process without privileges
    // could not raise it again afterwards.
    const rlimit tight{rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 10), old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    // The result is stored and checked later, because a failing expectation would itself need
    // memory while the limit holds.
    const uint32_t result = e.tvk_Model_DCEvaluate(model.data(), 0, 0, &outputs, &wakeups, &windows);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(sent(), std::vector<std::string>{"Fatal: Memory allocation error: tvk_Model_DCEvaluate"});
}

} // namespace
