// The port, pin, package, attribute, device, timing-version and command-stream queries as
// a host sees them through the shared library, on the configurable test model: what the
// model's tables hold reaches the host, bad arguments give message 10 and the initial
// result, a model that cannot answer leaves the initial result without a message.
//
// The test model: ports A, B (in), Y, Z (out), IO (both, properties 0x10); packages DIP5
// (pins P1..P5, one per port) and DUO (two sub-units: D1 of A in sub-unit 0, D2 of A and
// D3 of Y in sub-unit 1); device TM-DEV; timing versions TM-TYP and TM-FAST; one command
// stream BUS with commands READ and WRITE of arguments ADDR and DATA.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "eval_host_fixture.h"

using eval_host_test::ModelHost;

namespace {

// Starts with the code because Messages() puts "code: " before each text; the rows append the
// function and the argument.
const std::string kBad = "10: TAVRE protocol:\nBad argument to TAVRE function ";

// Put into the result before each call, so a query that writes nothing is told apart from one that
// writes its initial result, such as 0 or TVX_ROW_NONE.
constexpr uint32_t kUntouched = 77;
// Also compared by address, to see whether a query wrote its text result at all.
const char *const kUntouchedText = "untouched";

class QueryHost : public ModelHost {
protected:
    // The drained messages as "code: text", one after another.
    std::string Messages()
    {
        // Draining empties the queue, so each call reports only what came since the last one. An
        // empty string means no message, and an unexpected extra message makes the comparison
        // fail.
        std::string text;
        for (const auto &m : host.Drain())
            text += std::to_string(m.Code) + ": " + m.Text;
        return text;
    }
};

// An After hook of tvk_ModelMap_GetUnsignedValue: the cell named *HookData ("Table|Field")
// is answered as a failure.
int FailCell(void *HookData, tvxtm_Call *Call)
{
    // Only the named cell fails. Other cells read through the same entry keep the model's answer,
    // so a test can break one step of a query and leave the steps before it working.
    if (std::strcmp(Call->Text, static_cast<const char *>(HookData)) == 0)
        Call->Result = 0;
    return 0;
}

} // namespace

// Every query with a number result: what the model's tables say, or message 10 and the
// initial result for an index out of range or a missing name.
TEST_F(QueryHost, NumberQueries)
{
    Begin();
    const tvx_EntryTable &h = host.Table();
    // The lambdas below capture this variable by reference. The table is built once, and each row
    // writes here when the loop runs it.
    uint32_t out = kUntouched;
    // Result is what the query must leave in out, and Message the complete drained text, empty
    // where the query must stay silent.
    struct Case {
        const char *What;
        std::function<int()> Call;
        uint32_t Result;
        std::string Message;
    };
    // Names match without regard to case, and an unknown name is an ordinary answer: TVX_ROW_NONE
    // with no message. A null name or an index out of range gives message 10. The initial result
    // is 0 for counts and directions and TVX_ROW_NONE for rows. Pin numbers count within their
    // package: DUO holds D1, D2 and D3 as 0 to 2, so "d3" gives 2 and pin 3 is refused, although
    // DIP5 has a pin of that number.
    const Case cases[] = {
        {"port count", [&] { return h.tvx_Model_GetPortCount(0, &out); }, 5, ""},
        {"port by name, any case", [&] { return h.tvx_Model_GetPort(0, "io", &out); }, 4, ""},
        {"unknown port", [&] { return h.tvx_Model_GetPort(0, "Q", &out); }, TVX_ROW_NONE, ""},
        {"no port name", [&] { return h.tvx_Model_GetPort(0, nullptr, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Model_GetPort: argument PortName = NULL\n"},
        {"direction", [&] { return h.tvx_Port_GetDirection(0, 2, &out); }, TVX_DIR_OUTPUT, ""},
        {"both directions", [&] { return h.tvx_Port_GetDirection(0, 4, &out); }, TVX_DIR_INOUT, ""},
        {"properties", [&] { return h.tvx_Port_GetProperties(0, 4, &out); }, 0x10, ""},
        {"port past the last", [&] { return h.tvx_Port_GetDirection(0, 5, &out); }, 0,
         kBad + "tvx_Port_GetDirection: argument Port = 5\n"},
        {"package count", [&] { return h.tvx_Model_GetPackageCount(0, &out); }, 2, ""},
        {"package by name", [&] { return h.tvx_Model_GetPackage(0, "duo", &out); }, 1, ""},
        {"no package name", [&] { return h.tvx_Model_GetPackage(0, nullptr, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Model_GetPackage: argument PackageName = NULL\n"},
        {"pin count", [&] { return h.tvx_Package_GetPinCount(0, 1, &out); }, 3, ""},
        {"sub-unit count", [&] { return h.tvx_Package_GetSubunitCount(0, 1, &out); }, 2, ""},
        {"package past the last", [&] { return h.tvx_Package_GetSubunitCount(0, 2, &out); }, 0,
         kBad + "tvx_Package_GetSubunitCount: argument Package = 2\n"},
        {"pin by name, within its package", [&] { return h.tvx_Package_GetPin(0, 1, "d3", &out); }, 2, ""},
        {"pin of another package", [&] { return h.tvx_Package_GetPin(0, 1, "P3", &out); }, TVX_ROW_NONE, ""},
        {"no pin name", [&] { return h.tvx_Package_GetPin(0, 1, nullptr, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Package_GetPin: argument PinName = NULL\n"},
        {"port of a pin", [&] { return h.tvx_Pin_GetPort(0, 1, 2, &out); }, 2, ""},
        {"pin past the package's last", [&] { return h.tvx_Pin_GetPort(0, 1, 3, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Pin_GetPort: argument Pin = 3\n"},
        {"attribute count", [&] { return h.tvx_Model_GetAttributeCount(0, &out); }, 5, ""},
        {"attribute by name", [&] { return h.tvx_Model_GetAttribute(0, "memoryfile", &out); }, 4, ""},
        {"no attribute name", [&] { return h.tvx_Model_GetAttribute(0, nullptr, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Model_GetAttribute: argument AttributeName = NULL\n"},
        {"device count", [&] { return h.tvx_Model_GetDeviceCount(0, &out); }, 1, ""},
        {"device by name", [&] { return h.tvx_Model_GetDevice(0, "TM-DEV", &out); }, 0, ""},
        {"no device name", [&] { return h.tvx_Model_GetDevice(0, nullptr, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Model_GetDevice: argument DeviceName = NULL\n"},
        {"package of a device", [&] { return h.tvx_Device_GetPackage(0, 0, &out); }, 0, ""},
        {"timing version of a device", [&] { return h.tvx_Device_GetTimingVer(0, 0, &out); }, 0, ""},
        {"device past the last", [&] { return h.tvx_Device_GetTimingVer(0, 1, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Device_GetTimingVer: argument Device = 1\n"},
        {"timing version count", [&] { return h.tvx_Model_GetTimingVerCount(0, &out); }, 2, ""},
        {"timing version by name", [&] { return h.tvx_Model_GetTimingVer(0, "tm-fast", &out); }, 1, ""},
        {"no timing version name", [&] { return h.tvx_Model_GetTimingVer(0, nullptr, &out); }, TVX_ROW_NONE,
         kBad + "tvx_Model_GetTimingVer: argument TimingVerName = NULL\n"},
    };
    for (const Case &c : cases) {
        // Reset for each row, or the result of the row before could pass for this one.
        out = kUntouched;
        const int pending = c.Call();
        EXPECT_EQ(c.Result, out) << c.What;
        // The call returns 1 when it has left a message and 0 otherwise. The drain two lines below
        // empties the queue before the next row.
        EXPECT_EQ(c.Message.empty() ? 0 : 1, pending) << c.What;
        EXPECT_EQ(c.Message, Messages()) << c.What;
    }
}

// Every query with a text result, the same way.
TEST_F(QueryHost, TextQueries)
{
    Begin();
    const tvx_EntryTable &h = host.Table();
    const char *out = kUntouchedText;
    // Result is null where the query must overwrite the pointer with null, as it does after a bad
    // index.
    struct Case {
        const char *What;
        std::function<void()> Call;
        const char *Result;
        std::string Message;
    };
    // Indices are unsigned, but the message prints them as signed numbers, so 0xFFFFFFFF is
    // reported as -1. An index equal to the count is already out of range: DIP5 has five pins, 0
    // to 4, and pin 5 is refused.
    const Case cases[] = {
        {"port name", [&] { h.tvx_Port_GetName(0, 3, &out); }, "Z", ""},
        {"port index -1", [&] { h.tvx_Port_GetName(0, 0xFFFFFFFF, &out); }, nullptr,
         kBad + "tvx_Port_GetName: argument Port = -1\n"},
        {"package name", [&] { h.tvx_Package_GetName(0, 1, &out); }, "DUO", ""},
        {"package past the last", [&] { h.tvx_Package_GetName(0, 2, &out); }, nullptr,
         kBad + "tvx_Package_GetName: argument Package = 2\n"},
        {"pin name, within its package", [&] { h.tvx_Pin_GetName(0, 1, 0, &out); }, "D1", ""},
        {"pin equal to the pin count", [&] { h.tvx_Pin_GetName(0, 0, 5, &out); }, nullptr,
         kBad + "tvx_Pin_GetName: argument Pin = 5\n"},
        {"attribute name", [&] { h.tvx_Attribute_GetName(0, 3, &out); }, "vxmInstanceId", ""},
        {"attribute value", [&] { h.tvx_Attribute_GetValue(0, 1, &out); }, "TM-TYP", ""},
        {"attribute equal to the count", [&] { h.tvx_Attribute_GetValue(0, 5, &out); }, nullptr,
         kBad + "tvx_Attribute_GetValue: argument Attribute = 5\n"},
        {"device name", [&] { h.tvx_Device_GetName(0, 0, &out); }, "TM-DEV", ""},
        {"timing version name", [&] { h.tvx_TimingVer_GetName(0, 1, &out); }, "TM-FAST", ""},
        {"timing version past the last", [&] { h.tvx_TimingVer_GetName(0, 2, &out); }, nullptr,
         kBad + "tvx_TimingVer_GetName: argument TimingVer = 2\n"},
    };
    for (const Case &c : cases) {
        out = kUntouchedText;
        c.Call();
        // A refused query must store null; leaving the old pointer in place would fail the
        // comparison with nullptr.
        if (c.Result)
            EXPECT_STREQ(c.Result, out) << c.What;
        else
            EXPECT_EQ(nullptr, out) << c.What;
        EXPECT_EQ(c.Message, Messages()) << c.What;
    }
}

TEST_F(QueryHost, ARefusedQueryLeavesItsInitialResultAndReachesNoModel)
{
    Begin();
    const tvx_EntryTable &h = host.Table();
    uint32_t number = kUntouched;
    const char *text = kUntouchedText;
    // Begin has already made calls into the model. Clearing the log here lets the count at the end
    // cover the refused queries alone.
    model.ClearLog();
    // Before initialisation and in a session of the wrong type the port values are refused;
    // a bad model id refuses every query.
    h.tvx_Port_GetInputValue(0, 0, &number);
    // The model has been created but not made ready, so the read is refused with code 14 and gives
    // X.
    EXPECT_EQ(TVX_LOGIC_X, number);
    EXPECT_EQ(std::vector<uint32_t>{14}, host.DrainCodes());
    // The calls cover port, attribute, device and command-stream queries, with number and text
    // results. The model id is the only bad argument.
    const std::vector<std::function<void()>> calls = {
        [&] { h.tvx_Model_GetPortCount(TVX_MODEL_NONE, &number); },
        [&] { h.tvx_Port_GetPin(TVX_MODEL_NONE, 0, 0, 0, &number); },
        [&] { h.tvx_Attribute_GetValue(TVX_MODEL_NONE, 0, &text); },
        [&] { h.tvx_Device_GetPackage(TVX_MODEL_NONE, 0, &number); },
        [&] { h.tvx_OVRAStream_GetName(TVX_MODEL_NONE, 0, &text); },
        [&] { h.tvx_OVRAArg_GetWindow(TVX_MODEL_NONE, 0, 0, 0, &number); },
    };
    // Runs parallel to calls. The zeros at positions 2 and 4 belong to text queries and are not
    // compared when those write their null.
    const uint32_t initial[] = {0, TVX_ROW_NONE, 0, TVX_ROW_NONE, 0, TVX_ROW_NONE};
    for (size_t i = 0; i < calls.size(); ++i) {
        number = kUntouched;
        text = kUntouchedText;
        calls[i]();
        // A changed pointer shows that this was a text query, which must have stored null. If a
        // text query wrote nothing, the other branch would compare 77 with 0 and fail.
        if (text != kUntouchedText)
            EXPECT_EQ(nullptr, text) << i;
        else
            EXPECT_EQ(initial[i], number) << i;
        // Each call leaves exactly one message, code 130, and draining it here keeps the calls
        // apart.
        EXPECT_EQ(std::vector<uint32_t>{130}, host.DrainCodes()) << i;
    }
    // This includes the port value read before initialisation.
    EXPECT_EQ(0u, model->LogCount) << "no refused query reaches the model";
}

TEST_F(QueryHost, PortValuesFollowTheDirections)
{
    Begin();
    // Port values are refused until the model is ready, as the test above shows, so this must come
    // before the values are set and read.
    Ready(0);
    // Ports A and B are set to 1 and IO to Z. After the evaluation Y is expected to be 1.
    const uint32_t ports[] = {0, 1, 4}, values[] = {TVX_LOGIC_1, TVX_LOGIC_1, TVX_LOGIC_Z};
    host->tvx_Model_SetPortValues(0, 3, ports, values);
    host->tvx_Model_Evaluate(0, 0, 10);
    // Discards what the set-up may have queued, since each row compares the complete list of
    // messages.
    host.DrainCodes();
    const tvx_EntryTable &h = host.Table();
    uint32_t value = kUntouched;
    struct Case {
        const char *What;
        std::function<void()> Call;
        uint32_t Value;
        std::string Message;
    };
    // A port that exists but has the wrong direction is refused like a bad index: Port = 2 is in
    // range, yet Y is no input. IO counts as both, so either read succeeds and gives the Z set
    // above.
    const Case cases[] = {
        {"input of an input", [&] { h.tvx_Port_GetInputValue(0, 1, &value); }, TVX_LOGIC_1, ""},
        {"input of an output", [&] { h.tvx_Port_GetInputValue(0, 2, &value); }, TVX_LOGIC_X,
         kBad + "tvx_Port_GetInputValue: argument Port = 2\n"},
        {"output of an output", [&] { h.tvx_Port_GetOutputValue(0, 2, &value); }, TVX_LOGIC_1, ""},
        {"output of an input", [&] { h.tvx_Port_GetOutputValue(0, 0, &value); }, TVX_LOGIC_X,
         kBad + "tvx_Port_GetOutputValue: argument Port = 0\n"},
        {"input of both", [&] { h.tvx_Port_GetInputValue(0, 4, &value); }, TVX_LOGIC_Z, ""},
        {"output of both", [&] { h.tvx_Port_GetOutputValue(0, 4, &value); }, TVX_LOGIC_Z, ""},
        {"past the last port", [&] { h.tvx_Port_GetOutputValue(0, 5, &value); }, TVX_LOGIC_X,
         kBad + "tvx_Port_GetOutputValue: argument Port = 5\n"},
    };
    for (const Case &c : cases) {
        value = kUntouched;
        c.Call();
        EXPECT_EQ(c.Value, value) << c.What;
        EXPECT_EQ(c.Message, Messages()) << c.What;
    }

    // A direction the model cannot give ends the read with X and no message.
    static char cell[] = "Port|Direction";
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).After = FailCell;
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).HookData = cell;
    // Taken after the table has run, so any increase would come from the read below.
    const uint32_t reads = Calls(TVK_ROW_tvk_Port_GetInputValue);
    h.tvx_Port_GetInputValue(0, 1, &value);
    EXPECT_EQ(TVX_LOGIC_X, value);
    // The direction is asked first. When that fails, the model's own value entry is not called.
    EXPECT_EQ(reads, Calls(TVK_ROW_tvk_Port_GetInputValue));
    EXPECT_EQ("", Messages());
}

TEST_F(QueryHost, PortValuesAreForSimulatingSessionsOnly)
{
    // Calls the entry directly, because this test needs a general application instead of the
    // default of Begin.
    host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host");
    host.DrainCodes();
    Create(1);
    uint32_t value = kUntouched;
    // Port 2 is Y, an output that exists, so nothing but the session type can cause the refusal.
    host->tvx_Port_GetOutputValue(0, 2, &value);
    EXPECT_EQ(TVX_LOGIC_X, value);
    auto messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(39u, messages[0].Code);
    // The message names the type of application that was refused.
    EXPECT_NE(std::string::npos, messages[0].Text.find("TVX_APP_GENERAL")) << messages[0].Text;
}

TEST_F(QueryHost, ThePinOfAPortInASubunit)
{
    Begin();
    const tvx_EntryTable &h = host.Table();
    uint32_t pin = kUntouched;
    struct Case {
        const char *What;
        // Port, Package and Subunit are the arguments; Pin is the expected result, a row counted
        // within the package.
        uint32_t Port, Package, Subunit, Pin;
        std::string Message;
    };
    // A port may have a pin in each sub-unit: A is D1 (row 0) in DUO's first and D2 (row 1) in its
    // second. A port without a pin in the given sub-unit gives TVX_ROW_NONE and no message. In the
    // last row all three arguments are out of range and only Port is reported, which fixes the
    // order: the port is checked before the package.
    const Case cases[] = {
        {"A in DUO's second sub-unit: D2, row 1 of DUO's pins", 0, 1, 1, 1, ""},
        {"A in DUO's first sub-unit", 0, 1, 0, 0, ""},
        {"Y has no pin in DUO's first sub-unit", 2, 1, 0, TVX_ROW_NONE, ""},
        {"Y in DUO's second sub-unit", 2, 1, 1, 2, ""},
        {"IO in DIP5", 4, 0, 0, 4, ""},
        {"a sub-unit DIP5 lacks", 0, 0, 1, TVX_ROW_NONE, kBad + "tvx_Port_GetPin: argument Subunit = 1\n"},
        {"a package past the last", 0, 2, 0, TVX_ROW_NONE, kBad + "tvx_Port_GetPin: argument Package = 2\n"},
        {"a port past the last", 5, 2, 9, TVX_ROW_NONE, kBad + "tvx_Port_GetPin: argument Port = 5\n"},
    };
    for (const Case &c : cases) {
        pin = kUntouched;
        // Both counters run on for the whole test, so each row compares the increases and not the
        // totals.
        const uint32_t joins = Calls(TVK_ROW_tvk_ModelMap_JoinTable);
        const uint32_t releases = Calls(TVK_ROW_tvk_ModelMap_ReleaseTable);
        h.tvx_Port_GetPin(0, c.Port, c.Package, c.Subunit, &pin);
        EXPECT_EQ(c.Pin, pin) << c.What;
        EXPECT_EQ(c.Message, Messages()) << c.What;
        // This holds for refused rows too, whether they stop before the first join or after one.
        EXPECT_EQ(Calls(TVK_ROW_tvk_ModelMap_JoinTable) - joins, Calls(TVK_ROW_tvk_ModelMap_ReleaseTable) - releases)
            << c.What << ": every join is released";
    }

    // A failing join: the first gives nothing to release, the second releases the first.
    tvxtm_Entry &join = model.Entry(TVK_ROW_tvk_ModelMap_JoinTable);
    // The query makes two joins. Each pass lets one of them fail while the arguments stay valid: A
    // in DUO's second sub-unit, which the first row found.
    for (uint32_t failing : {1u, 2u}) {
        const uint32_t releases = Calls(TVK_ROW_tvk_ModelMap_ReleaseTable);
        // FailOnCall is matched against the running total of calls. If 10 joins have been made,
        // failing = 2 selects call 12, the second join of the next query.
        join.FailOnCall = join.Calls + failing;
        h.tvx_Port_GetPin(0, 0, 1, 1, &pin);
        EXPECT_EQ(TVX_ROW_NONE, pin);
        // With the first join failing there is nothing to give back, so 0 releases; with the
        // second failing the first table is still held, so 1.
        EXPECT_EQ(failing - 1, Calls(TVK_ROW_tvk_ModelMap_ReleaseTable) - releases) << "join " << failing << " fails";
        const auto released = model.Calls(TVK_ROW_tvk_ModelMap_ReleaseTable);
        if (failing == 2) {
            ASSERT_FALSE(released.empty());
            // The table given back is the result of the first join, the pins narrowed to package
            // 1, DUO.
            EXPECT_STREQ("Pin[Package=1]", released.back().Text);
        }
    }
    // A join that fails inside the model is no fault of the host's arguments, so neither pass
    // leaves a message.
    EXPECT_EQ("", Messages());
}

TEST_F(QueryHost, AttributeValuesLiveInTheModel)
{
    Begin();
    const tvx_EntryTable &h = host.Table();
    const char *value = nullptr;
    // Attribute 1 held "TM-TYP" at the start, so reading "TM-FAST" back shows that the set reached
    // the model.
    h.tvx_Attribute_SetValue(0, 1, "TM-FAST");
    h.tvx_Attribute_GetValue(0, 1, &value);
    EXPECT_STREQ("TM-FAST", value);
    // Counts the reads so far. The next read of the same attribute must add one, which a value
    // remembered on the library's side would not.
    const uint32_t reads = Calls(TVK_ROW_tvk_Attribute_GetValue);
    h.tvx_Attribute_GetValue(0, 1, &value);
    EXPECT_EQ(reads + 1, Calls(TVK_ROW_tvk_Attribute_GetValue)) << "every read asks the model";
    // There are five attributes, so index 5 is refused by the range check before the model is
    // asked for the value.
    h.tvx_Attribute_GetValue(0, 5, &value);
    EXPECT_EQ(reads + 1, Calls(TVK_ROW_tvk_Attribute_GetValue)) << "an index out of range does not";
    EXPECT_EQ(std::vector<uint32_t>{10}, host.DrainCodes());

    // A cell the model cannot read gives the initial result and no message.
    static char cell[] = "Device|Package";
    // Fails only the device's package cell; the checks made before that read still succeed.
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).After = FailCell;
    model.Entry(TVK_ROW_tvk_ModelMap_GetUnsignedValue).HookData = cell;
    uint32_t package = kUntouched;
    h.tvx_Device_GetPackage(0, 0, &package);
    // The arguments were valid, so the result is the initial one and there is nothing to tell the
    // host.
    EXPECT_EQ(TVX_ROW_NONE, package);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(QueryHost, CommandStreamsCommandsAndArguments)
{
    Begin();
    const tvx_EntryTable &h = host.Table();
    uint32_t number = kUntouched;
    const char *text = kUntouchedText;
    // One table serves both kinds of result: Text decides whether number or text is checked after
    // the call.
    struct Case {
        const char *What;
        std::function<void()> Call;
        uint32_t Number;     // when Text is null
        const char *Text;
        std::string Message;
    };
    // Indices go from stream to command to argument, each counted within its parent: (0, 0, 1) is
    // DATA of READ and (0, 1, 1) is DATA of WRITE. Only the stream index gives message 10 when it
    // is too large; a command or argument index past the last ends in the initial result without a
    // message.
    const Case cases[] = {
        {"stream count", [&] { h.tvx_Model_GetOVRAStreamCount(0, &number); }, 1, nullptr, ""},
        {"stream by name", [&] { h.tvx_Model_GetOVRAStream(0, "bus", &number); }, 0, nullptr, ""},
        {"stream name", [&] { h.tvx_OVRAStream_GetName(0, 0, &text); }, 0, "BUS", ""},
        {"interrupt name: the same cell", [&] { h.tvx_OVRAStream_GetIntrptName(0, 0, &text); }, 0, "BUS", ""},
        {"command count", [&] { h.tvx_OVRAStream_GetOVRACmdCount(0, 0, &number); }, 2, nullptr, ""},
        {"command by name", [&] { h.tvx_OVRAStream_GetOVRACmd(0, 0, "write", &number); }, 1, nullptr, ""},
        {"command name", [&] { h.tvx_OVRACmd_GetName(0, 0, 0, &text); }, 0, "READ", ""},
        {"argument count", [&] { h.tvx_OVRACmd_GetOVRAArgCount(0, 0, 1, &number); }, 2, nullptr, ""},
        {"argument by name", [&] { h.tvx_OVRACmd_GetOVRAArg(0, 0, 1, "data", &number); }, 1, nullptr, ""},
        {"argument name", [&] { h.tvx_OVRAArg_GetName(0, 0, 1, 0, &text); }, 0, "ADDR", ""},
        {"direction of READ's data", [&] { h.tvx_OVRAArg_GetDirection(0, 0, 0, 1, &number); }, TVX_DIR_OUTPUT,
         nullptr, ""},
        {"window of WRITE's data", [&] { h.tvx_OVRAArg_GetWindow(0, 0, 1, 1, &number); }, 2, nullptr, ""},
        {"no stream name", [&] { h.tvx_Model_GetOVRAStream(0, nullptr, &number); }, TVX_ROW_NONE, nullptr,
         kBad + "tvx_Model_GetOVRAStream: argument OVRAStreamName = NULL\n"},
        {"no command name", [&] { h.tvx_OVRAStream_GetOVRACmd(0, 0, nullptr, &number); }, TVX_ROW_NONE, nullptr,
         kBad + "tvx_OVRAStream_GetOVRACmd: argument OVRACmdName = NULL\n"},
        {"no argument name", [&] { h.tvx_OVRACmd_GetOVRAArg(0, 0, 0, nullptr, &number); }, TVX_ROW_NONE, nullptr,
         kBad + "tvx_OVRACmd_GetOVRAArg: argument OVRAArgName = NULL\n"},
        {"stream past the last", [&] { h.tvx_OVRAArg_GetWindow(0, 1, 0, 0, &number); }, TVX_ROW_NONE, nullptr,
         kBad + "tvx_OVRAArg_GetWindow: argument OVRAStream = 1\n"},
        {"stream past the last, at the stream level", [&] { h.tvx_OVRAStream_GetOVRACmdCount(0, 1, &number); }, 0,
         nullptr, kBad + "tvx_OVRAStream_GetOVRACmdCount: argument OVRAStream = 1\n"},
        // Command and argument indices are the model's to check.
        {"a command past the last", [&] { h.tvx_OVRACmd_GetName(0, 0, 2, &text); }, 0, "", ""},
        {"the arguments of a command past the last", [&] { h.tvx_OVRACmd_GetOVRAArgCount(0, 0, 2, &number); }, 0,
         nullptr, ""},
        {"an argument past the last", [&] { h.tvx_OVRAArg_GetWindow(0, 0, 0, 2, &number); }, TVX_ROW_NONE, nullptr,
         ""},
    };
    for (const Case &c : cases) {
        // Both results are reset although a row uses just one, so no value is carried over from an
        // earlier row.
        number = kUntouched;
        text = kUntouchedText;
        c.Call();
        // There are three cases: a null Text means the number is compared, a Text with characters
        // means the strings are compared, and a Text without characters stands for an expected
        // null pointer.
        if (!c.Text)
            EXPECT_EQ(c.Number, number) << c.What;
        else if (*c.Text)
            EXPECT_STREQ(c.Text, text) << c.What;
        else
            EXPECT_EQ(nullptr, text) << c.What;
        EXPECT_EQ(c.Message, Messages()) << c.What;
    }
    // The count covers the whole test, refused rows included. This differs from tvx_Port_GetPin,
    // which must release each table it joins.
    EXPECT_EQ(0u, Calls(TVK_ROW_tvk_ModelMap_ReleaseTable)) << "the joined tables are the model's to free";
}
