// The service getter and the service frame: the forward-only lookup, the argument
// refusals with their exact texts, the key check, the event services that keep a
// model's array addresses, and the lines they write to the per-model trace and the
// stimulus log.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VxMessageService.h"
#include "VxServices.h"
#include "VxSupport.h"
#include "VxTrace.h"
#include "binding_fixture.h"
#include "tvk.h"

using binding_test::Drain;
using binding_test::DrainCodes;
using binding_test::Queued;
using binding_test::Tables;

namespace {

// A value no lookup writes: shows which variables the getter left alone.
const tvx_Function kUntouched = reinterpret_cast<tvx_Function>(&Drain);

// A request of the getter: the names and one variable per name.
struct Request {
    // The pointers handed in are kept as they are, not copied, so their text must outlive the
    // request (see the strings built for the trace test).
    std::vector<const char *> Names;
    std::vector<tvx_Function> Variables;
    // These point into the buffer of Variables. Variables must therefore not grow after
    // construction, and a copied request would still have the getter write into the original's
    // variables.
    std::vector<void *> Addresses;

    // The sizes are read from the member Names, not from the parameter, which has been moved from
    // by then. This relies on Names being declared before the other two members.
    explicit Request(std::vector<const char *> names)
        : Names(std::move(names)), Variables(Names.size(), kUntouched), Addresses(Names.size())
    {
        for (size_t i = 0; i < Names.size(); ++i)
            Addresses[i] = &Variables[i];
    }
    // Returns the getter's own result. Names and variables share one count here, so tests of
    // differing counts, null arrays or a null variable address call the service directly.
    int Get(uint32_t Key = 0, const char *Version = TVX_SERVICE_VERSION)
    {
        auto count = static_cast<uint32_t>(Names.size());
        return txvr_Model_GetService(Key, Version, count, Names.data(), count, Addresses.data());
    }
};

// Brings services of different signatures to one type so that they can be compared with what the
// getter stored. The result must not be called without casting it back.
template <typename F> tvx_Function Fn(F *function) { return reinterpret_cast<tvx_Function>(function); }

// Returns the whole content of a file opened with "w+", through the same stream the services wrote
// to. The rewind is needed both to start at the first byte and because C demands a repositioning
// or a flush between writing and reading.
std::string ReadAll(FILE *File)
{
    std::fflush(File);
    std::rewind(File);
    std::string text;
    char buffer[512];
    size_t n;
    // The last piece is usually shorter than the buffer, so exactly n bytes are appended. End of
    // file and a read error both return 0 and end the loop.
    while ((n = std::fread(buffer, 1, sizeof buffer, File)) > 0)
        text.append(buffer, n);
    return text;
}

// The text of %p, for null as well, is up to the C library, so expected lines are built with the
// same conversion instead of literals.
std::string Pointer(const void *Address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", Address);
    return text;
}

// The full text of a bad-argument complaint. Value goes in as it stands, so quotes or angle
// brackets must come from the caller: Command with "26 (0x1a)" ends in "argument Command = 26
// (0x1a).".
std::string BadArgument(const char *Function, const char *Argument, const std::string &Value)
{
    return std::string("Ostrel protocol:\nBad argument found in Ostrel function ") + Function +
           ": argument " + Argument + " = " + Value + ".\n";
}

} // namespace

TEST(ServiceGetter, HandsOutEveryServiceOfTheTableUnderItsOwnName)
{
    Tables tables;
    tables.Use(0);
    // Each row is expanded from the service list itself, with the name made from the same token as
    // the function's address, so the two can't drift apart and a service added to the list is
    // covered without touching this test.
    struct Expected {
        const char *Name;
        tvx_Function Function;
    } expected[] = {
#define EXPECTED_ROW_(index, name, params) {#name, Fn(&name)},
        TXVR_SERVICE_LIST(EXPECTED_ROW_)
#undef EXPECTED_ROW_
    };
    std::vector<const char *> names;
    for (const Expected &e : expected)
        names.push_back(e.Name);
    // All names go into one request in list order. With a lookup that only moves forward, this
    // succeeds only if the list is in the order the lookup expects.
    Request request(names);
    EXPECT_EQ(1, request.Get());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(expected[i].Function, request.Variables[i]) << names[i];
    EXPECT_TRUE(Drain().empty());
}

// The position in the table is carried from one name to the next and doesn't go back. A name that
// fails can thus cost later names their match, and the result is 0 as soon as one name is not
// found.
TEST(ServiceGetter, MergesForwardOnly)
{
    const tvx_Function output = Fn(&txvr_Event_DefineOutput);
    const tvx_Function send = Fn(&txvr_Message_Send);
    // In the unknown-name case txvr_Message_Send is lost too: it sorts before txvr_Model_Bogus, so
    // the search has already gone past it. A null name is different: it moves nothing, and the
    // name after it is still found. The order is by character code, which puts txvr_MLog_Ctl
    // before txvr_Message_Send.
    struct Case {
        const char *Title;
        std::vector<const char *> Names;
        int Result;
        // A null here means that the getter wrote null for a name it didn't find. A variable it
        // had skipped would still hold kUntouched and fail the comparison.
        std::vector<tvx_Function> Variables;
    } cases[] = {
        {"a subset in order", {"txvr_Event_DefineOutput", "txvr_MLog_Ctl", "txvr_Message_Send"}, 1,
         {output, Fn(&txvr_MLog_Ctl), send}},
        {"descending", {"txvr_Message_Send", "txvr_Event_DefineOutput"}, 0, {send, nullptr}},
        {"the same name twice", {"txvr_Message_Send", "txvr_Message_Send"}, 0, {send, nullptr}},
        {"an unknown name", {"txvr_Event_DefineOutput", "txvr_Model_Bogus", "txvr_Message_Send"}, 0,
         {output, nullptr, nullptr}},
        {"a name after every row", {"txvr_Zzz", "txvr_Message_Send"}, 0, {nullptr, nullptr}},
        {"a null name", {nullptr, "txvr_Message_Send"}, 0, {nullptr, send}},
    };
    Tables tables;
    tables.Use(0);
    for (const Case &c : cases) {
        Request request(c.Names);
        EXPECT_EQ(c.Result, request.Get()) << c.Title;
        EXPECT_EQ(c.Variables, request.Variables) << c.Title;
        EXPECT_TRUE(Drain().empty()) << c.Title << ": complaints need model_debug";
    }
}

// The arrays are real and hold a name that could be found, so only the zero counts keep the
// variable from being written. Asking for nothing counts as success.
TEST(ServiceGetter, CountZeroWritesNothing)
{
    Tables tables;
    tables.Use(0);
    Request request({"txvr_Message_Send"});
    EXPECT_EQ(1, txvr_Model_GetService(0, "v1.0", 0, request.Names.data(), 0, request.Addresses.data()));
    EXPECT_EQ(kUntouched, request.Variables[0]);
    EXPECT_TRUE(Drain().empty());
}

// With model_debug on, a failed lookup also queues a message. The names here are in ascending
// order, since otherwise the order check would refuse the call before any lookup.
TEST(ServiceGetter, ModelDebugNamesWhatWasNotFound)
{
    Tables tables;
    tables.Use(0);
    tvxi_Session_Flags |= kFlagModelDebug;
    // Both complaints start with this text. It names the model by its logical name, while the
    // queued message itself carries no model id.
    const std::string prefix =
        "Ostrel protocol:\nDuring Ostrel call txvr_Model_GetService for Model fake_logical,\nrequested service function name ";

    Request unknown({"txvr_Event_DefineOutput", "txvr_Model_Bogus"});
    EXPECT_EQ(0, unknown.Get());
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(TVX_SEVERITY_ERROR, queued[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, queued[0].Type);
    EXPECT_EQ(116u, queued[0].Code);
    EXPECT_EQ(0u, queued[0].Format);
    EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model);
    EXPECT_EQ(prefix + "txvr_Model_Bogus is unknown.\n", queued[0].Text);

    // A null variable address: that name is skipped and the rest are still looked up.
    const char *names[] = {"txvr_Event_DefineOutput", "txvr_Message_Send"};
    // Starts as kUntouched so that a getter which gave up at the null address would be noticed.
    // Request can't be used, as it supplies an address for each name.
    tvx_Function second = kUntouched;
    void *addresses[] = {nullptr, &second};
    EXPECT_EQ(0, txvr_Model_GetService(0, "v1.0", 2, names, 2, addresses));
    EXPECT_EQ(Fn(&txvr_Message_Send), second);
    queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(prefix + "<Null service routine pointer> found.\n", queued[0].Text);
}

// Each case must queue exactly one message and leave the variables alone: the first check that
// fails ends the call. This differs from a failed lookup, which writes null. Null and unsorted
// names are refused only under model_debug; without it they merely count as not found, as
// MergesForwardOnly shows.
TEST(ServiceGetter, RefusesBadArgumentsInOrderBeforeAnyLookup)
{
    struct Case {
        const char *Title;
        bool NullNames, NullFuncs, ModelDebug;
        const char *Version;
        std::vector<const char *> Names;
        // Only the "counts differ" case sets a real number, 1 against two names.
        uint32_t FuncsCount; // ~0u: as many as names
        uint32_t Severity, Code;
        std::string Text;
    } cases[] = {
        {"null names before null funcs", true, true, false, "v1.0", {"txvr_Message_Send"}, ~0u,
         TVX_SEVERITY_FATAL, 107, BadArgument("txvr_Model_GetService", "ServiceNames", "<Null Pointer>")},
        {"null funcs", false, true, false, "v1.0", {"txvr_Message_Send"}, ~0u, TVX_SEVERITY_FATAL, 107,
         BadArgument("txvr_Model_GetService", "ServiceFuncs", "<Null Pointer>")},
        {"version without v", false, false, false, "1.0", {"txvr_Message_Send"}, ~0u, TVX_SEVERITY_ERROR,
         100, "Model fake_logical Ostrel Interface Version string \"1.0\" is invalid.\n"},
        {"version without point", false, false, false, "v1", {"txvr_Message_Send"}, ~0u,
         TVX_SEVERITY_ERROR, 100, "Model fake_logical Ostrel Interface Version string \"v1\" is invalid.\n"},
        {"null version", false, false, false, nullptr, {"txvr_Message_Send"}, ~0u, TVX_SEVERITY_ERROR, 100,
         "Model fake_logical Ostrel Interface Version string \"<NULL>\" is invalid.\n"},
        {"counts differ", false, false, false, "v1.0",
         {"txvr_Message_Send", "txvr_MLog_Ctl"}, 1, TVX_SEVERITY_ERROR, 118,
         "Ostrel protocol:\nUnmatching arguments in Ostrel function txvr_Model_GetService:\n"
         "Model fake_logical, argument ServiceCount = 2, but argument ServiceFuncsCount = 1.\n"},
        {"null name under model_debug", false, false, true, "v1.0",
         {"txvr_Event_DefineOutput", nullptr, "txvr_SharedMem_Get"}, ~0u, TVX_SEVERITY_FATAL, 107,
         BadArgument("txvr_Model_GetService", "ServiceNames[1]", "<Null Pointer>")},
        {"descending under model_debug", false, false, true, "v1.0",
         {"txvr_Message_Send", "txvr_Event_DefineOutput"}, ~0u, TVX_SEVERITY_FATAL, 115,
         "Ostrel protocol:\nDuring Ostrel call txvr_Model_GetService for Model fake_logical, names "
         "txvr_Message_Send and txvr_Event_DefineOutput\nnot sorted in alphabetical order.\n"},
        {"repeated under model_debug", false, false, true, "v1.0",
         {"txvr_Message_Send", "txvr_Message_Send"}, ~0u, TVX_SEVERITY_FATAL, 115,
         "Ostrel protocol:\nDuring Ostrel call txvr_Model_GetService for Model fake_logical, names "
         "txvr_Message_Send and txvr_Message_Send\nnot sorted in alphabetical order.\n"},
    };
    Tables tables;
    tables.Use(0);
    for (const Case &c : cases) {
        // Assigned rather than or-ed in, so that model_debug from one case doesn't carry over to
        // the next.
        tvxi_Session_Flags = c.ModelDebug ? uint32_t{kFlagModelDebug} : 0u;
        Request request(c.Names);
        const auto count = static_cast<uint32_t>(c.Names.size());
        const uint32_t funcsCount = c.FuncsCount == ~0u ? count : c.FuncsCount;
        EXPECT_EQ(0, txvr_Model_GetService(0, c.Version, count, c.NullNames ? nullptr : request.Names.data(),
                                           funcsCount, c.NullFuncs ? nullptr : request.Addresses.data()))
            << c.Title;
        // Holds even where a valid name comes before the bad one, as with the null at
        // ServiceNames[1]: the names are checked as a whole before the first variable is written.
        for (tvx_Function variable : request.Variables)
            EXPECT_EQ(kUntouched, variable) << c.Title;
        std::vector<Queued> queued = Drain();
        ASSERT_EQ(1u, queued.size()) << c.Title;
        EXPECT_EQ(c.Severity, queued[0].Severity) << c.Title;
        EXPECT_EQ(TVX_MSGTYPE_OTHER, queued[0].Type) << c.Title;
        EXPECT_EQ(c.Code, queued[0].Code) << c.Title;
        EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model) << c.Title;
        EXPECT_EQ(c.Text, queued[0].Text) << c.Title;
    }
}

// The key is checked before anything is stored, and each service puts its own name into the
// complaint.
TEST(ServiceFrame, DeadKeysAreRefusedByTheGetterAndTheEventServices)
{
    Tables tables(4);
    tables.Use(0);
    tables.Use(1);
    tables.Free(1); // released
    // One array serves for all arguments. Its content doesn't matter; the addresses only have to
    // be non-null, so that the key is the sole reason for a refusal.
    uint32_t array[1];
    // Key 1 was in use and then released; the other three were never in use in this test.
    for (uint32_t key : {1u, 4u, 0x1234u, TVX_MODEL_NONE}) {
        Request request({"txvr_Message_Send"});
        EXPECT_EQ(0, request.Get(key));
        EXPECT_EQ(kUntouched, request.Variables[0]);
        EXPECT_EQ(0, txvr_Event_DefineOutput(key, array, array, array, array, array));
        EXPECT_EQ(0, txvr_Event_DefineWakeup(key, array, array));
        EXPECT_EQ(0, txvr_Event_DefineWindow(key, array, array));
        char hex[16];
        std::snprintf(hex, sizeof hex, "%#x", key);
        std::vector<std::string> texts;
        for (const Queued &m : Drain()) {
            EXPECT_EQ(106u, m.Code);
            EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
            EXPECT_EQ(TVX_MODEL_NONE, m.Model);
            texts.push_back(m.Text);
        }
        auto text = [&](const char *service) {
            return std::string("Ostrel protocol:\nModel service function \"") + service +
                   "\" used with invalid ServiceKey " + hex + ".\n";
        };
        // Compares the whole list, so a missing, an extra or a reordered message fails as well.
        // The order is that of the four calls above.
        EXPECT_EQ((std::vector<std::string>{text("txvr_Model_GetService"), text("txvr_Event_DefineOutput"),
                                            text("txvr_Event_DefineWakeup"), text("txvr_Event_DefineWindow")}),
                  texts)
            << key;
    }
    // Record 1 still exists after its release, so an address stored in spite of the refusal would
    // show up here.
    EXPECT_EQ(nullptr, tables.Model(1).Loop->Outputs.Port);
    EXPECT_EQ(nullptr, tables.Model(1).Loop->Wakeups.DelayHigh);
    EXPECT_EQ(nullptr, tables.Model(1).Loop->Windows.Window);
}

// The complaint helpers return 0, the failure result of a service. The message is tied to the
// model only while the key belongs to a live one.
TEST(ServiceFrame, ComplaintsRenderTheValueAndNameTheLiveModel)
{
    Tables tables;
    tables.Use(2);
    // The string cases agree with the first character after leading whitespace deciding: a control
    // character there hides the value, while "  a b" followed by \x01 is shown in full, blanks
    // included. The literal "\x01" "abc" is split because a, b and c are hex digits and would
    // otherwise become part of the escape.
    struct Case {
        const char *Value;
        std::string Shown;
    } cases[] = {
        {nullptr, "<Null Pointer>"},
        {"", "<Contains only whitespace>"},
        {" \t\n", "<Contains only whitespace>"},
        {"\x01" "abc", "'<Contains unprintable character(s)>'"},
        {"  \x7f", "'<Contains unprintable character(s)>'"},
        {"  a b\x01", "'  a b\x01'"},
        {"Port", "'Port'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0, BadStringArg(2, "txvr_Some_Service", "Name", c.Value));
        std::vector<Queued> queued = Drain();
        ASSERT_EQ(1u, queued.size());
        EXPECT_EQ(BadArgument("txvr_Some_Service", "Name", c.Shown), queued[0].Text);
        EXPECT_EQ(TVX_SEVERITY_ERROR, queued[0].Severity);
        EXPECT_EQ(3u, queued[0].Format);
        EXPECT_EQ(2u, queued[0].Model);
    }
    // Values are shown in decimal and hex. Zero gets no 0x, as with printf's %#x, hence "0 (0)".
    // Key 3 is not in use, so its message falls back to format 0 and no model.
    struct IntCase {
        uint32_t Key, Value;
        std::string Shown;
        uint32_t Format, Model;
    } intCases[] = {
        {2, 26, "26 (0x1a)", 3, 2},
        {2, 0, "0 (0)", 3, 2},
        {3, 0xFFFFFFFFu, "4294967295 (0xffffffff)", 0, TVX_MODEL_NONE}, // key of no model
    };
    for (const IntCase &c : intCases) {
        EXPECT_EQ(0, BadIntArg(c.Key, "txvr_MLog_Ctl", "Command", c.Value));
        std::vector<Queued> queued = Drain();
        ASSERT_EQ(1u, queued.size());
        EXPECT_EQ(BadArgument("txvr_MLog_Ctl", "Command", c.Shown), queued[0].Text);
        EXPECT_EQ(c.Format, queued[0].Format);
        EXPECT_EQ(c.Model, queued[0].Model);
    }
}

// The services take over addresses only; the number of events is kept apart in Counts. The counts
// are preset to three different non-zero values so that a reset or a mix-up would be seen.
TEST(EventServices, StoreTheAddressesAndLeaveTheCounts)
{
    Tables tables;
    tables.Use(1);
    ModelRecord &model = tables.Model(1);
    model.Loop->Counts.Outputs = 3;
    model.Loop->Counts.Wakeups = 2;
    model.Loop->Counts.Windows = 1;
    // Left uninitialized on purpose: only the addresses are compared. A separate array per
    // argument reveals two addresses stored in each other's place.
    uint32_t port[4], value[4], high[4], low[4], type[4], wakeHigh[2], wakeLow[2], window[2], index[2];
    EXPECT_EQ(1, txvr_Event_DefineOutput(1, port, value, high, low, type));
    EXPECT_EQ(1, txvr_Event_DefineWakeup(1, wakeHigh, wakeLow));
    EXPECT_EQ(1, txvr_Event_DefineWindow(1, window, index));
    EXPECT_TRUE(Drain().empty());
    // A reference to the live record, not a copy, so the checks after the second definition below
    // see the new addresses.
    const ModelRecord &stored = tables.Model(1);
    EXPECT_EQ(port, stored.Loop->Outputs.Port);
    EXPECT_EQ(value, stored.Loop->Outputs.Value);
    EXPECT_EQ(high, stored.Loop->Outputs.DelayHigh);
    EXPECT_EQ(low, stored.Loop->Outputs.DelayLow);
    EXPECT_EQ(type, stored.Loop->Outputs.DelayType);
    EXPECT_EQ(wakeHigh, stored.Loop->Wakeups.DelayHigh);
    EXPECT_EQ(wakeLow, stored.Loop->Wakeups.DelayLow);
    EXPECT_EQ(window, stored.Loop->Windows.Window);
    EXPECT_EQ(index, stored.Loop->Windows.ArrayIndex);
    EXPECT_EQ(3u, stored.Loop->Counts.Outputs);
    EXPECT_EQ(2u, stored.Loop->Counts.Wakeups);
    EXPECT_EQ(1u, stored.Loop->Counts.Windows);

    // A second definition replaces the first.
    uint32_t port2[1], value2[1], high2[1], low2[1], type2[1];
    // The new arrays have one entry while the count stays at 3. The service isn't told any length,
    // so matching the two is up to whoever fills in the events.
    EXPECT_EQ(1, txvr_Event_DefineOutput(1, port2, value2, high2, low2, type2));
    EXPECT_EQ(port2, stored.Loop->Outputs.Port);
    EXPECT_EQ(type2, stored.Loop->Outputs.DelayType);
    EXPECT_EQ(3u, stored.Loop->Counts.Outputs);
}

// A null address makes the service return 0 and complain, but it doesn't undo or skip the storing:
// good addresses of the same call take effect, and the null ends up in the record.
TEST(EventServices, NullAddressesAreReportedAndStillStored)
{
    Tables tables;
    tables.Use(0);
    uint32_t window[1], high[1];

    EXPECT_EQ(0, txvr_Event_DefineWindow(0, window, nullptr));
    EXPECT_EQ(window, tables.Model(0).Loop->Windows.Window);
    EXPECT_EQ(nullptr, tables.Model(0).Loop->Windows.ArrayIndex);
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(107u, queued[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, queued[0].Severity);
    EXPECT_EQ(3u, queued[0].Format);
    EXPECT_EQ(0u, queued[0].Model);
    EXPECT_EQ(BadArgument("txvr_Event_DefineWindow", "ArrayIndex", "<Null Pointer>"), queued[0].Text);

    // Every null address is named, in argument order.
    EXPECT_EQ(0, txvr_Event_DefineOutput(0, nullptr, nullptr, high, nullptr, nullptr));
    // Four of the five addresses are null, so four messages are expected. OutputEventDelayHigh is
    // missing from the list because it got a real array, which is checked as stored below.
    std::vector<std::string> texts;
    for (const Queued &m : Drain())
        texts.push_back(m.Text);
    const char *service = "txvr_Event_DefineOutput";
    EXPECT_EQ((std::vector<std::string>{BadArgument(service, "OutputEventPort", "<Null Pointer>"),
                                        BadArgument(service, "OutputEventValue", "<Null Pointer>"),
                                        BadArgument(service, "OutputEventDelayLow", "<Null Pointer>"),
                                        BadArgument(service, "OutputEventDelayType", "<Null Pointer>")}),
              texts);
    EXPECT_EQ(high, tables.Model(0).Loop->Outputs.DelayHigh);

    EXPECT_EQ(0, txvr_Event_DefineWakeup(0, nullptr, high));
    queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(BadArgument("txvr_Event_DefineWakeup", "WakeupEventDelayHigh", "<Null Pointer>"), queued[0].Text);
    EXPECT_EQ(high, tables.Model(0).Loop->Wakeups.DelayLow);
}

// With the template's interface trace on, each service writes its enter and exit lines to
// the template's trace file; the getter adds one line per requested service, the names
// padded to column 33 (names of 33 characters or more get the rule's own padding).
TEST(ServiceTrace, EnterExitAndDetailLines)
{
    Tables tables;
    tables.Use(0);
    FILE *file = std::fopen("fake.kvt", "w+");
    ASSERT_NE(nullptr, file);
    tables.Template(0).Flags = kTemplateTraced;
    tables.Template(0).TraceFile = file;

    // Neither name exists. They are 33 and 36 characters long, at and beyond the padding column.
    // Both strings must stay alive until the getter has run, since the request holds only their
    // c_str pointers.
    const std::string name33(33, 'y');
    const std::string name36 = "txvr_" + std::string(31, 'z');
    Request request({"txvr_Event_DefineOutput", name33.c_str(), name36.c_str()});
    EXPECT_EQ(0, request.Get());
    uint32_t window[1];
    EXPECT_EQ(0, txvr_Event_DefineWindow(0, window, nullptr));
    // Removes the complaint about the null ArrayIndex, so that it isn't left in the queue.
    Drain();

    // The getter's detail lines come after its exit line. txvr_Event_DefineOutput has 23
    // characters and gets 10 blanks, which makes 33 before the "=". The 33-character name gets one
    // blank and the 36-character name three. A name that wasn't found shows a null pointer.
    std::ostringstream expected;
    expected << "==> txvr_Model_GetService (0, 'v1.0', 3, " << Pointer(request.Names.data()) << ", 3, "
             << Pointer(request.Addresses.data()) << ")\n"
             << "<== txvr_Model_GetService (XX, XX, XX, XX, XX) 0\n"
             << "    txvr_Event_DefineOutput" << std::string(10, ' ') << "= "
             << Pointer(reinterpret_cast<void *>(&txvr_Event_DefineOutput)) << "\n"
             << "    " << name33 << " = " << Pointer(nullptr) << "\n"
             << "    " << name36 << std::string(3, ' ') << "= " << Pointer(nullptr) << "\n"
             << "==> txvr_Event_DefineWindow (0, " << Pointer(window) << ", " << Pointer(nullptr) << ")\n"
             << "<== txvr_Event_DefineWindow (XX, XX, XX, XX) 0\n";
    EXPECT_EQ(expected.str(), ReadAll(file));
    // Detached before the close, so that the template is not left with a pointer to a closed file.
    tables.Template(0).TraceFile = nullptr;
    std::fclose(file);
}

// With the model's log switch on, the getter and the event services write their records,
// marked "!" when they fail; a model change writes an I line first.
TEST(ServiceLog, RecordsOfTheGetterAndTheEventServices)
{
    Tables tables;
    tables.Use(0);
    tables.Use(1);
    FILE *file = std::fopen("mlog.log", "w+");
    ASSERT_NE(nullptr, file);
    tvxi_MLogTrace_File = file;
    tables.Model(0).ServiceFlags = kServiceLogOn;
    tables.Model(1).ServiceFlags = kServiceLogOn;

    Request found({"txvr_Event_DefineOutput", "txvr_Message_Send"});
    EXPECT_EQ(1, found.Get(0));
    // Descending order: the first name is found, the second isn't, which gives "V N!" in the log.
    Request missing({"txvr_Message_Send", "txvr_Event_DefineOutput"});
    EXPECT_EQ(0, missing.Get(0));
    // The null version is refused before any lookup, yet the call is still logged, with "<Null
    // Pointer>" in place of the version and N for the function.
    Request refused({"txvr_Message_Send"});
    EXPECT_EQ(0, refused.Get(0, nullptr));
    // The log shows only V or N for an address, so one array can stand for all of them.
    uint32_t a[1];
    EXPECT_EQ(1, txvr_Event_DefineOutput(1, a, a, a, a, a));
    EXPECT_EQ(0, txvr_Event_DefineWakeup(1, a, nullptr));
    EXPECT_EQ(0, txvr_Event_DefineWindow(0, nullptr, a));
    // The last record belonged to model 0. If the next call, for model 1, were logged after all,
    // both an I1 line and a record would appear at the end.
    tables.Model(1).ServiceFlags = 0; // logging off: no record
    EXPECT_EQ(1, txvr_Event_DefineWindow(1, a, a));
    Drain();

    EXPECT_EQ("I0\n"
              "SMGS 'v1.0','txvr_Event_DefineOutput' 'txvr_Message_Send',V V\n"
              "SMGS 'v1.0','txvr_Message_Send' 'txvr_Event_DefineOutput',V N!\n"
              "SMGS '<Null Pointer>','txvr_Message_Send',N!\n"
              "I1\n"
              "SEDO V,V,V,V,V\n"
              "SEDWa V,N!\n"
              "I0\n"
              "SEDWi N,V!\n",
              ReadAll(file));
    // The file pointer is global and would outlive this test, so it is cleared before the file is
    // closed.
    tvxi_MLogTrace_File = nullptr;
    std::fclose(file);
}
