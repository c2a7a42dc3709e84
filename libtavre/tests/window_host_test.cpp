// Windows as a host sees them through the shared library, on the configurable test model
// (COUNT: 8 bits, read-only; REG: 4 bits; MEM: 4 elements of 4 bits): their descriptions,
// reading and writing values on the fast path and under `debug`, the bit lines of the
// trace, monitoring, and the windows section of the status report.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "eval_host_fixture.h"

using eval_host_test::ModelHost;
using tavre_test::ReadFile;

namespace {

// Windows are addressed by their position in the model map, so these numbers must keep the order
// of the rows table in DescriptionsComeFromTheModelMap. With three windows, 3 is the first number
// past the last and serves as the bad window below.
constexpr uint32_t kCount = 0, kReg = 1, kMem = 2;
// The text alone: expectations put "10: " in front, since OneMessage prints the code before the
// message.
const std::string kBad = "TAVRE protocol:\nBad argument to TAVRE function ";

// An After hook of tvk_ModelMap_GetUnsignedValue: the model answers *HookData for the
// "Width" of every window.
int AnswerWidth(void *HookData, tvxtm_Call *Call)
{
    // Text holds the table and the attribute joined by "|", so other attributes keep the model's
    // own answer. Args[4] carries the caller's output pointer as a number; writing through it
    // after the call replaces the width the model stored. HookData is read at each call, so a test
    // can change its variable later without setting the hook again, and that variable must outlive
    // the calls.
    if (std::strcmp(Call->Text, "Window|Width") == 0)
        *reinterpret_cast<uint32_t *>(Call->Args[4]) = *static_cast<const uint32_t *>(HookData);
    return 0;
}

// A Before hook of tvk_ModelMap_GetRowCount: the count of table *HookData fails.
int FailOnTable(void *HookData, tvxtm_Call *Call)
{
    // For other tables the hook returns 0 and leaves Result alone, so they can still be counted.
    if (std::strcmp(Call->Text, static_cast<const char *>(HookData)) != 0)
        return 0;
    Call->Result = 0;
    return 1;
}

// Adds two readers to ModelHost that turn answers into strings, so that a test compares a whole
// value, or everything in the message queue, in one expectation.
class WindowHost : public ModelHost {
protected:
    // The value of a window as the host reads it, "<none>" when it gets none.
    std::string Value(uint32_t Window, uint32_t ArrayIndex, uint32_t Width)
    {
        // Starts null to tell a refused read apart; that path returns before the release, as there
        // is no value to hand back.
        const uint32_t *values = nullptr;
        host->tvx_Window_GetValue(0, Window, ArrayIndex, &values);
        if (!values)
            return "<none>";
        std::string text;
        // Each bit of the window is one word holding a logic value, written as one digit with bit
        // 0 first: {6, 0, 2, 1} gives "6021". Width comes from the caller and must not exceed the
        // window's width, or the loop reads past the model's value.
        for (uint32_t i = 0; i < Width; ++i)
            text += static_cast<char>('0' + values[i]);
        // The digits are copied before the value is handed back; the pointer is not used after
        // this.
        host->tvx_Window_Release(0, Window, ArrayIndex);
        return text;
    }

    // The one message drained, as "code: text".
    std::string OneMessage()
    {
        auto messages = host.Drain();
        std::string text;
        // All drained messages are joined, so an unexpected second one breaks the comparison and
        // "" means that none was queued. Draining also leaves the queue empty for the next check.
        for (const auto &m : messages)
            text += std::to_string(m.Code) + ": " + m.Text;
        return text;
    }
};

} // namespace

TEST_F(WindowHost, DescriptionsComeFromTheModelMap)
{
    Begin();
    // 7 is neither a window of this model nor the expected TVX_ROW_NONE, so an output left
    // unwritten shows.
    uint32_t count = 0, index = 7;
    host->tvx_Model_GetWindowCount(0, &count);
    EXPECT_EQ(3u, count);
    // The map's name is "MEM": the lookup ignores case.
    host->tvx_Model_GetWindow(0, "mem", &index);
    EXPECT_EQ(kMem, index);
    host->tvx_Model_GetWindow(0, "nowhere", &index);
    EXPECT_EQ(TVX_ROW_NONE, index);
    EXPECT_EQ("", OneMessage()) << "an unknown name is an answer";

    struct Row {
        const char *Name, *Description;
        uint32_t Width, Rank, Access;
    };
    // In window number order. Rank 0 is a scalar and 1 an array; Access 0 is read-only and 1
    // allows deposits.
    const Row rows[] = {{"COUNT", "Evaluation counter", 8, 0, 0},
                        {"REG", "Scratch register", 4, 0, 1},
                        {"MEM", "Scratch memory", 4, 1, 1}};
    for (uint32_t w = 0; w < 3; ++w) {
        const char *name = nullptr, *description = nullptr;
        // Start values that no row expects, so each query must really write its output.
        uint32_t width = 0, rank = 9, access = 9;
        host->tvx_Window_GetName(0, w, &name);
        host->tvx_Window_GetDescription(0, w, &description);
        host->tvx_Window_GetWidth(0, w, &width);
        host->tvx_Window_GetRank(0, w, &rank);
        host->tvx_Window_GetAccess(0, w, &access);
        EXPECT_STREQ(rows[w].Name, name);
        EXPECT_STREQ(rows[w].Description, description);
        EXPECT_EQ(rows[w].Width, width) << name;
        EXPECT_EQ(rows[w].Rank, rank) << name;
        EXPECT_EQ(rows[w].Access, access) << name;
    }
    uint32_t size = 9;
    // Asked for MEM alone, because a scalar window answers this query with message 53.
    host->tvx_Window_GetArraySize(0, kMem, &size);
    EXPECT_EQ(4u, size);
    EXPECT_EQ("", OneMessage());
}

TEST_F(WindowHost, BadArgumentsLeaveTheFailureResults)
{
    // The model is created but Ready is not called: the last case needs a model that is not yet
    // initialised to get message 14.
    Begin();
    const tvx_EntryTable &h = host.Table();
    const char *text = "x";
    uint32_t number = 7;
    struct Case {
        const char *What;
        std::function<void()> Call;
        std::function<bool()> Left; // the output is at its failure value
        std::string Message;
    };
    // The calls write to the shared text and number, which Left then inspects. Window 3 is the
    // first number past the end, and 0xFFFFFFFF shows that the message prints the argument as a
    // signed number, -1.
    const Case cases[] = {
        {"no name", [&] { h.tvx_Model_GetWindow(0, nullptr, &number); }, [&] { return number == TVX_ROW_NONE; },
         "10: " + kBad + "tvx_Model_GetWindow: argument WindowName = NULL\n"},
        {"a window equal to the count", [&] { h.tvx_Window_GetName(0, 3, &text); }, [&] { return !text; },
         "10: " + kBad + "tvx_Window_GetName: argument Window = 3\n"},
        {"the last index", [&] { h.tvx_Window_GetWidth(0, 0xFFFFFFFF, &number); }, [&] { return number == 0; },
         "10: " + kBad + "tvx_Window_GetWidth: argument Window = -1\n"},
        {"the array size of a scalar window", [&] { h.tvx_Window_GetArraySize(0, kReg, &number); },
         [&] { return number == 0; },
         "53: TAVRE protocol:\nCall to tvx_Window_GetArraySize is not allowed for\nnon-array data type windows.\n"},
        {"monitoring before initialisation", [&] { h.tvx_Window_GetMonitorMode(0, kReg, 0, &number); },
         [&] { return number == 0; },
         "14: TAVRE protocol:\nCall to tvx_Window_GetMonitorMode must be preceded by a call to "
         "tvx_Model_Initialize.\n"},
    };
    // Both outputs are reset to values that are not failure results before each call, so a case
    // cannot pass on what the previous one left.
    for (const Case &c : cases) {
        text = "x";
        number = 7;
        c.Call();
        EXPECT_TRUE(c.Left()) << c.What;
        EXPECT_EQ(c.Message, OneMessage()) << c.What;
    }

    // Message 53 names the model; a model map the model cannot read ends a query silently.
    h.tvx_Window_GetArraySize(0, kCount, &number);
    auto messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[0].Type);
    EXPECT_EQ(0u, messages[0].Model);
    // Without a row count the window number cannot be judged: the same call with window 3 that
    // drew message 10 above now gives a null name and no message.
    model.Entry(TVK_ROW_tvk_ModelMap_GetRowCount).FailOnCall = TVXTM_ALWAYS;
    h.tvx_Window_GetName(0, 3, &text);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ("", OneMessage());
}

TEST_F(WindowHost, AHostThatSeesOnlyScalarWindows)
{
    // Begins the session itself to choose the host's name. Under this name MEM, an array of 4
    // elements in the tests above, is presented as a scalar.
    host->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "HalcyTavre");
    host.DrainCodes();
    Create(1);
    uint32_t rank = 9, size = 9;
    host->tvx_Window_GetRank(0, kMem, &rank);
    host->tvx_Window_GetArraySize(0, kMem, &size);
    EXPECT_EQ(0u, rank);
    EXPECT_EQ(0u, size);
    // The rank query answers 0 without complaint; the one message comes from the array size,
    // refused as for a true scalar.
    EXPECT_EQ(std::vector<uint32_t>{53}, host.DrainCodes());
}

TEST_F(WindowHost, ValuesOnTheFastPath)
{
    Begin();
    Ready(0);
    host.DrainCodes();
    // The second value holds 6 and 2 to show that logic values other than 0 and 1 come back
    // unchanged.
    const uint32_t ones[] = {1, 1, 0, 1}, mixed[] = {6, 0, 2, 1};
    host->tvx_Window_SetValue(0, kReg, 0, ones);
    host->tvx_Window_SetValue(0, kMem, 3, mixed);
    EXPECT_EQ("1101", Value(kReg, 9, 4)) << "a scalar window ignores the element";
    EXPECT_EQ("6021", Value(kMem, 3, 4));
    // The neighbouring element still reads zero, so the deposit reached element 3 alone.
    EXPECT_EQ("0000", Value(kMem, 2, 4));
    // Unchecked, yet never past the model's windows: the model refuses them.
    EXPECT_EQ("<none>", Value(3, 0, 4));
    // MEM's elements are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ("<none>", Value(kMem, 4, 4));
    // A deposit on a read-only window goes to the model too, which refuses it.
    const uint32_t writes = Calls(TVK_ROW_tvk_Window_SetValue);
    host->tvx_Window_SetValue(0, kCount, 0, ones);
    EXPECT_EQ(writes + 1, Calls(TVK_ROW_tvk_Window_SetValue));
    // Covers the whole test: without `debug`, neither the refused reads nor the refused deposit
    // queue a message.
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(WindowHost, ValuesUnderDebug)
{
    Begin();
    Ready(0);
    host->tvx_Session_Command("debug on");
    host.DrainCodes();
    const tvx_EntryTable &h = host.Table();
    // The 9 sits at position 1, which the message must name as WindowValue[1].
    const uint32_t good[] = {1, 0, 0, 1}, bad[] = {1, 9, 0, 0};
    // Starts non-null, so the null check after the loop proves that the refused read cleared the
    // output.
    const uint32_t *values = good;
    struct Case {
        const char *What;
        std::function<void()> Call;
        std::string Message;
    };
    const Case cases[] = {
        {"a read-only window", [&] { h.tvx_Window_SetValue(0, kCount, 0, good); },
         "54: Can't write to window 'COUNT' because it only has read access.\n"},
        {"an invalid logic value", [&] { h.tvx_Window_SetValue(0, kReg, 0, bad); },
         "10: " + kBad + "tvx_Window_SetValue: argument WindowValue[1] = 9\n"},
        {"no value", [&] { h.tvx_Window_SetValue(0, kReg, 0, nullptr); },
         "10: " + kBad + "tvx_Window_SetValue: argument WindowValue = NULL\n"},
        {"a window past the last", [&] { h.tvx_Window_SetValue(0, 3, 0, good); },
         "10: " + kBad + "tvx_Window_SetValue: argument Window = 3\n"},
        {"an element past the array", [&] { h.tvx_Window_SetValue(0, kMem, 4, good); },
         "10: " + kBad + "tvx_Window_SetValue: argument ArrayIndex = 4\n"},
        {"reading past the array", [&] { h.tvx_Window_GetValue(0, kMem, 4, &values); },
         "10: " + kBad + "tvx_Window_GetValue: argument ArrayIndex = 4\n"},
    };
    // Counted before the cases run: unchanged totals afterwards show that all six calls were
    // stopped before the model.
    const uint32_t writes = Calls(TVK_ROW_tvk_Window_SetValue), reads = Calls(TVK_ROW_tvk_Window_GetValue);
    for (const Case &c : cases) {
        c.Call();
        EXPECT_EQ(c.Message, OneMessage()) << c.What;
    }
    EXPECT_EQ(nullptr, values);
    EXPECT_EQ(writes, Calls(TVK_ROW_tvk_Window_SetValue)) << "no refused deposit reaches the model";
    EXPECT_EQ(reads, Calls(TVK_ROW_tvk_Window_GetValue));

    // Message 54 is an Error of type Other that names the model.
    h.tvx_Window_SetValue(0, kCount, 0, good);
    auto messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[0].Type);
    EXPECT_EQ(0u, messages[0].Model);

    // A correct deposit still goes through while `debug` is on.
    h.tvx_Window_SetValue(0, kMem, 1, good);
    EXPECT_EQ("1001", Value(kMem, 1, 4));
}

TEST_F(WindowHost, TouchingAWindowUnderDebugCountsAsStimulus)
{
    Begin();
    Ready(0);
    host->tvx_Session_Command("debug on");
    uint32_t flags = 0, count = 0, time = 100;
    const uint32_t *ports = nullptr, *values = nullptr, *high = nullptr, *low = nullptr, *types = nullptr;
    const uint32_t word[] = {0, 0, 1, 1};
    // The release comes without a read before it and changes no value, yet it counts as much as a
    // deposit does.
    const std::function<void()> touches[] = {[&] { host->tvx_Window_Release(0, kReg, 0); },
                                             [&] { host->tvx_Window_SetValue(0, kReg, 0, word); }};
    for (const auto &touch : touches) {
        // Each round first evaluates and checks events, fetching outputs if there are any, so that
        // the touch is the only thing new at the second check. The time moves on from 100 to 101
        // for the second round.
        host->tvx_Model_Evaluate(0, 0, time++);
        host->tvx_Model_CheckEvents(0, &flags);
        if (flags & TVX_EVENT_OUTPUT)
            host->tvx_Model_GetOutputEvents(0, &count, &ports, &values, &high, &low, &types);
        host.DrainCodes();
        touch();
        host->tvx_Model_CheckEvents(0, &flags);
        // Fatal: events checked after stimulus, before evaluation (with nothing touched it
        // would be the warning that there is nothing new to check).
        auto messages = host.Drain();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(1u, messages[0].Code);
        EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    }
}

TEST_F(WindowHost, TraceWritesTheBitsOfAValueTheModelGave)
{
    Begin();
    Ready(0);
    host.DrainCodes();
    const uint32_t word[] = {1, 0, 6, 2};
    host->tvx_Session_Command("trace on");
    host->tvx_Window_SetValue(0, kReg, 0, word);
    // Later reads overwrite this pointer, and the expected "<==" line is built from its final
    // value. It matches the first read's record because the model hands out the same address for
    // REG both times.
    const uint32_t *values = nullptr;
    host->tvx_Window_GetValue(0, kReg, 0, &values);
    // Neither a window past the last nor a width no model can mean is walked.
    host->tvx_Window_SetValue(0, 3, 0, word);
    host->tvx_Window_GetValue(0, 3, 0, &values);
    uint32_t width = TVX_ROW_NONE;
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).After = AnswerWidth;
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).HookData = &width;
    // The model still gives a value here, but with its width answered as TVX_ROW_NONE no bit lines
    // may follow.
    host->tvx_Window_GetValue(0, kReg, 0, &values);
    width = 70000;
    host->tvx_Window_SetValue(0, kReg, 0, word);
    host->tvx_Session_Command("trace off");

    const std::string trace = ReadFile("kvl_trace.out");
    const std::string bits = "    Bit 0 = 1\n    Bit 1 = 0\n    Bit 2 = 6\n    Bit 3 = 2\n";
    char line[160];
    // A deposit's bits follow the "==>" line, as the value is an input; a read's bits follow
    // "<==", once the model has supplied them.
    std::snprintf(line, sizeof line, "==> tvx_Window_SetValue (0, 1, 0, %p)\n%s", static_cast<const void *>(word),
                  bits.c_str());
    EXPECT_NE(std::string::npos, trace.find(line)) << trace;
    std::snprintf(line, sizeof line, "<== tvx_Window_GetValue (XX, XX, XX, %p) 0\n%s", static_cast<const void *>(values),
                  bits.c_str());
    EXPECT_NE(std::string::npos, trace.find(line)) << trace;
    size_t lines = 0;
    for (size_t at = trace.find("    Bit "); at != std::string::npos; at = trace.find("    Bit ", at + 1))
        ++lines;
    // Four bits for the first deposit and four for the first read; the other four calls between
    // "trace on" and "trace off" add none.
    EXPECT_EQ(8u, lines) << trace;
}

TEST_F(WindowHost, MonitoringAnElement)
{
    Begin();
    Ready(0);
    host.DrainCodes();
    uint32_t mode = 9;
    host->tvx_Window_SetMonitorMode(0, kMem, 2, 1);
    host->tvx_Window_GetMonitorMode(0, kMem, 2, &mode);
    EXPECT_EQ(1u, mode);
    // Monitoring is kept per element: switching on element 2 leaves element 1 off.
    host->tvx_Window_GetMonitorMode(0, kMem, 1, &mode);
    EXPECT_EQ(0u, mode);
    host->tvx_Window_GetMonitorMode(0, kMem, 4, &mode);
    EXPECT_EQ(0u, mode);
    // The one message is for element 4. Unlike a value read, a monitor query checks its element
    // even without `debug`.
    EXPECT_EQ(std::vector<uint32_t>{10}, host.DrainCodes());

    // A monitored element that changes is reported by the next evaluation.
    const uint32_t word[] = {1, 1, 1, 1};
    // Differs from the element's initial zeros, so the evaluation has a change to report.
    host->tvx_Window_SetValue(0, kMem, 2, word);
    host->tvx_Model_Evaluate(0, 0, 10);
    uint32_t count = 0;
    const uint32_t *windows = nullptr, *elements = nullptr;
    host->tvx_Model_GetWindowEvents(0, &count, &windows, &elements);
    ASSERT_EQ(1u, count);
    // The two arrays run in parallel: entry i names a window and the element of it that changed.
    EXPECT_EQ(kMem, windows[0]);
    EXPECT_EQ(2u, elements[0]);
}

TEST_F(WindowHost, TheWindowsSectionOfTheStatusReport)
{
    Begin();
    Ready(0);
    const uint32_t word[] = {1, 1, 1, 1};
    host->tvx_Window_SetValue(0, kReg, 0, word);
    host.DrainCodes();
    // Returns the report from the windows heading to its end, so each expectation also proves that
    // nothing follows the section. An absent section gives "", while a report that is not exactly
    // one message gives "<n messages>" and cannot be mistaken for it.
    auto windowsSection = [&] {
        host->tvx_Model_Report(0);
        auto messages = host.Drain();
        if (messages.size() != 1)
            return std::string("<") + std::to_string(messages.size()) + " messages>";
        const std::string &text = messages[0].Text;
        const size_t at = text.find("Kelvane Windows");
        return at == std::string::npos ? std::string() : text.substr(at);
    };
    const uint32_t releases = Calls(TVK_ROW_tvk_Window_Release);
    // Values are in hexadecimal, padded to the window's width: two digits for COUNT's 8 bits, one
    // for REG's 4.
    EXPECT_EQ("Kelvane Windows Status:\n"
              "    COUNT \"Evaluation counter (Read Only)\": 0x01\n"
              "    REG \"Scratch register\": 0xF\n"
              "    MEM[4] \"Scratch memory\": <array of values not displayed>\n",
              windowsSection());
    // Two releases, for COUNT and REG; MEM's elements are not displayed and so not read.
    EXPECT_EQ(releases + 2, Calls(TVK_ROW_tvk_Window_Release)) << "each value read is handed back";

    // With windows disabled the heading changes from Status to Description, the values go, and a
    // closing line says why.
    model->Model.WindowsEnabled = 0;
    EXPECT_EQ("Kelvane Windows Description:\n"
              "    COUNT \"Evaluation counter (Read Only)\"\n"
              "    REG \"Scratch register\"\n"
              "    MEM[4] \"Scratch memory\": <array of values not displayed>\n"
              "Kelvane Windows not enabled for this model.\n",
              windowsSection());

    // A width the model cannot give leaves the value out; no window table, no section.
    model->Model.WindowsEnabled = 1;
    // The hook answers for every window, so COUNT and REG both lose their values while the heading
    // stays Status.
    uint32_t width = TVX_ROW_NONE;
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).After = AnswerWidth;
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).HookData = &width;
    EXPECT_EQ("Kelvane Windows Status:\n"
              "    COUNT \"Evaluation counter (Read Only)\"\n"
              "    REG \"Scratch register\"\n"
              "    MEM[4] \"Scratch memory\": <array of values not displayed>\n",
              windowsSection());
    // Must equal the text of the row count call exactly, which is the table's name alone, without
    // an attribute. It is a writable array because HookData is a pointer to non-const.
    static char table[] = "Window";
    model.Entry(TVK_ROW_tvk_ModelMap_GetRowCount).Before = FailOnTable;
    model.Entry(TVK_ROW_tvk_ModelMap_GetRowCount).HookData = table;
    // The empty result also shows that the report itself still arrives as one message, just
    // without this section.
    EXPECT_EQ("", windowsSection());
}
