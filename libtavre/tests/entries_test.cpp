// Binding the session library: tvx_Session_GetFunction, the version-1 vector and the
// stubs that fill every slot a host could not bind.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavre_host.h"

using tavre_test::Host;
using tavre_test::ReadFile;

namespace {

// Checks function lookup by comparing addresses: what tvx_Session_GetFunction returns for a name
// must equal what dlsym finds under it, and a name that does not bind must yield the stub. The
// tests share Bound, which opens a host and resolves names both ways. Fatal messages raised by
// calling a stub are read back by draining the host's queue. The version-1 tests bypass the lookup
// and reach functions through the exported vector or dlsym. This list gives the client order of
// the slots, with an empty string where a slot has no client name.
const char *const kClientNames[TVX_EP_COUNT] = {TVX_EP_NAMES};

using GetFunctionFn = decltype(&tvx_Session_GetFunction);

struct Bound {
    Host host;
    // Members are initialized in declaration order, so host must stay declared above this one,
    // whose initializer reads it.
    GetFunctionFn getFunction = host->tvx_Session_GetFunction;

    // A name that is not exported gives null here, so a misspelt expectation fails the comparison
    // with a bound slot.
    tvx_Function Symbol(const char *name) const
    {
        return reinterpret_cast<tvx_Function>(dlsym(host.Handle(), name));
    }
    tvx_Function Stub() const
    {
        // The stub every empty name gets.
        const char *empty[] = {""};
        // Starting from null means a lookup that wrote nothing would return null, not an
        // indeterminate pointer.
        tvx_Function f = nullptr;
        getFunction("v1.2", 1, empty, 1, &f, nullptr);
        return f;
    }
};

// Builds expected texts with the C library's own %p, because the printed form of a null pointer
// differs between platforms. The format must hold exactly two pointer conversions, and text past
// 255 characters is cut.
std::string Line(const char *format, const void *a, const void *b)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

TEST(GetFunction, EveryClientNameBindsItsOwnFunction)
{
    Bound b;
    std::vector<tvx_Function> funcs(TVX_EP_COUNT);
    char *error = nullptr;
    ASSERT_EQ(0, b.getFunction("v1.2", TVX_EP_COUNT, kClientNames, TVX_EP_COUNT, funcs.data(), &error));
    EXPECT_EQ(nullptr, error);
    unsigned named = 0;
    for (unsigned slot = 0; slot < TVX_EP_COUNT; ++slot) {
        if (!*kClientNames[slot]) {
            EXPECT_EQ(b.Stub(), funcs[slot]) << "version-1-only slot " << slot;
            continue;
        }
        ++named;
        EXPECT_EQ(b.Symbol(kClientNames[slot]), funcs[slot]) << kClientNames[slot];
    }
    // The loop accepts an empty entry as long as its slot holds the stub, so this count is what
    // catches a client name that has dropped out of the list.
    EXPECT_EQ(117u, named);
    // Slot 115 is the lookup itself: asked for its own name, it must return the same address that
    // dlsym and the host give.
    EXPECT_EQ(b.Symbol("tvx_Session_GetFunction"), funcs[115]);
    EXPECT_EQ(reinterpret_cast<tvx_Function>(b.getFunction), funcs[115]);
}

TEST(GetFunction, NeighboursInByteOrderBothResolve)
{
    // Byte-wise, GetIntrptName sorts before GetOVRACmd; both must be found.
    Bound b;
    // The second pair depends on case: M (0x4D) sorts before the underscore (0x5F), while a
    // case-blind comparison using m (0x6D) would reverse the two. Both pairs are asked for in an
    // order other than ascending, and the results must follow the request.
    const char *names[] = {"tvx_OVRAStream_GetOVRACmd", "tvx_OVRAStream_GetIntrptName",
                           "tvx_ModelMap_ReleaseTable", "tvx_Model_CheckEvents"};
    tvx_Function funcs[4];
    ASSERT_EQ(0, b.getFunction("v1.2", 4, names, 4, funcs, nullptr));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.Symbol(names[i]), funcs[i]) << names[i];
}

TEST(GetFunction, ArgumentFaults)
{
    Bound b;
    const char *names[] = {"tvx_Session_Begin", "tvx_Session_End", "tvx_Model_Evaluate"};
    tvx_Function funcs[3] = {};
    char *error = nullptr;

    // Counts differ, both arrays given: every slot of Funcs gets the stub, only the count line.
    EXPECT_EQ(1, b.getFunction("v1.2", 3, names, 2, funcs, &error));
    // The call passed a FuncsCount of 2, so two slots are checked although the array has three.
    EXPECT_EQ(b.Stub(), funcs[0]);
    EXPECT_EQ(b.Stub(), funcs[1]);
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("TAVRE Function tvx_Session_GetFunction: NamesCount 3 and FuncsCount 2 do not match\n", error);
    // The error text belongs to the caller and is released with free, so each case frees its text
    // before the next call overwrites the pointer.
    std::free(error);

    // Names null: Funcs is filled with the stub and the bad-argument line is the text.
    funcs[0] = funcs[1] = nullptr;
    // The previous call left the stub in both slots. Without clearing them first, the two checks
    // below would pass even if this call wrote nothing.
    EXPECT_EQ(1, b.getFunction("v1.2", 2, nullptr, 2, funcs, &error));
    EXPECT_EQ(b.Stub(), funcs[0]);
    EXPECT_EQ(b.Stub(), funcs[1]);
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(Line("Bad argument to TAVRE function tvx_Session_GetFunction: Names = %p, Funcs = %p\n", nullptr,
                   funcs),
              error);
    std::free(error);

    // Funcs null.
    EXPECT_EQ(1, b.getFunction("v1.2", 2, names, 2, nullptr, &error));
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(Line("Bad argument to TAVRE function tvx_Session_GetFunction: Names = %p, Funcs = %p\n", names,
                   nullptr),
              error);
    std::free(error);

    // Counts differ and Names null: both lines.
    EXPECT_EQ(1, b.getFunction("v1.2", 3, nullptr, 2, funcs, &error));
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(std::string("TAVRE Function tvx_Session_GetFunction: NamesCount 3 and FuncsCount 2 do not match\n") +
                  Line("Bad argument to TAVRE function tvx_Session_GetFunction: Names = %p, Funcs = %p\n", nullptr,
                       funcs),
              error);
    std::free(error);

    // A null address for the error text is tolerated.
    EXPECT_EQ(1, b.getFunction("v1.2", 3, names, 2, funcs, nullptr));
}

TEST(GetFunction, UnknownNamesGetTheStubAndAreReported)
{
    Bound b;
    // Two of these eight names bind, five are unknown and one is empty. tvx_session_begin differs
    // from a real name in case alone, so matching is case-sensitive, and tvx_Constraint_GetType is
    // unknown to the lookup although the library exports it.
    const char *names[] = {"tvx_Session_Begin", "bad_one", "tvx_session_begin", "tvx_Constraint_GetType",
                           "bad_four", "", "bad_five", "tvx_Session_End"};
    const unsigned n = sizeof names / sizeof names[0];
    tvx_Function funcs[n];
    char *error = nullptr;
    // One bad name makes the whole call return 1, yet the good names at both ends are still bound.
    ASSERT_EQ(1, b.getFunction("v1.2", n, names, n, funcs, &error));
    EXPECT_EQ(b.Symbol("tvx_Session_Begin"), funcs[0]);
    EXPECT_EQ(b.Symbol("tvx_Session_End"), funcs[7]);
    // Index 5 is the empty name: it gets the stub like its neighbours but has no line in the
    // expected report.
    for (unsigned i : {1u, 2u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(b.Stub(), funcs[i]) << names[i];

    const std::string summary = "Application requested a non-existent TAVRE Interface function.\n"
                                "Check that you have the most recent version of libtavre.\n";
    auto unknown = [](const char *name) {
        return std::string("TAVRE Function tvx_Session_GetFunction: Name '") + name + "' is unknown by TAVRE\n";
    };
    ASSERT_NE(nullptr, error);
    // The first three unknown names and the summary reach the caller ...
    EXPECT_EQ(unknown("bad_one") + unknown("tvx_session_begin") + unknown("tvx_Constraint_GetType") + summary, error);
    std::free(error);
    // ... and all five, with the summary, the trace file (tracing is off).
    const std::string trace = ReadFile("kvl_trace.out");
    // A search is used because the trace file may hold other text. The five lines must still be
    // adjacent, so a line for the empty name between bad_four and bad_five would fail this.
    EXPECT_NE(std::string::npos,
              trace.find(unknown("bad_one") + unknown("tvx_session_begin") + unknown("tvx_Constraint_GetType") +
                         unknown("bad_four") + unknown("bad_five") + summary));
}

TEST(GetFunction, EmptyNamesAreNoError)
{
    Bound b;
    const char *names[] = {"", nullptr, "tvx_Session_End"};
    tvx_Function funcs[3];
    // A non-null start value proves that a successful call clears the error pointer itself.
    char *error = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, b.getFunction("v1.2", 3, names, 3, funcs, &error));
    EXPECT_EQ(nullptr, error);
    EXPECT_EQ(b.Stub(), funcs[0]);
    EXPECT_EQ(b.Stub(), funcs[1]);
    EXPECT_EQ(b.Symbol("tvx_Session_End"), funcs[2]);
}

TEST(GetFunction, LongUnknownNameIsCutToTheLine)
{
    Bound b;
    // The name alone is longer than the 1023 characters kept, so the cut falls inside it.
    std::string longName(3000, 'x');
    const char *names[] = {longName.c_str()};
    tvx_Function funcs[1];
    char *error = nullptr;
    ASSERT_EQ(1, b.getFunction("v1.2", 1, names, 1, funcs, &error));
    ASSERT_NE(nullptr, error);
    std::string text = error;
    std::free(error);
    // The name line is cut to 1023 characters; the summary follows it.
    EXPECT_EQ(0u, text.find("TAVRE Function tvx_Session_GetFunction: Name 'xxx"));
    EXPECT_EQ(1023u, text.find("Application requested"));
}

TEST(Stubs, CallingAnUnboundSlotQueuesFatalMessage0)
{
    Bound b;
    auto stub = reinterpret_cast<int (*)(void)>(b.Stub());
    EXPECT_EQ(1, stub());
    auto messages = b.host.Drain();
    // This must be an ASSERT, since the lines below index the first message.
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[0].Type);
    EXPECT_EQ(0u, messages[0].Code);
    EXPECT_EQ(TVX_MODEL_NONE, messages[0].Model);
    EXPECT_EQ("Application called a non-existent TAVRE Interface function.\n"
              "Check that you have the correct version of libtavre.\n",
              messages[0].Text);
}

TEST(Version1Vector, SlotsFollowTheClientOrderThenTheStub)
{
    Bound b;
    // dlsym returns the address of the exported pointer variable, so one dereference is needed to
    // reach the array of functions.
    auto vector = *reinterpret_cast<const tvx_Function *const *>(dlsym(b.host.Handle(), "tvx_TAVRE_EPs"));
    ASSERT_NE(nullptr, vector);
    const char *v1Only[] = {"tvx_Model_GetHazardDetectMode", "tvx_Model_GetMMOutputEvents",
                            "tvx_Model_GetReleasedMMEvents", "tvx_Model_SetHazardDetectMode",
                            "tvx_Model_SetMMPortValues", "tvx_Session_SetCallBackFunc", "tvx_Constraint_GetType"};
    // Runs parallel to v1Only and must ascend, because the loop below waits for one entry at a
    // time. At slot 37 it takes v1Only[0] and moves on to wait for slot 41.
    const unsigned v1Slots[] = {37, 41, 47, 61, 62, 87, 102};
    for (unsigned slot = 0, v1 = 0; slot <= 102; ++slot) {
        const char *name = kClientNames[slot];
        if (v1 < 7 && slot == v1Slots[v1])
            name = v1Only[v1++];
        EXPECT_EQ(b.Symbol(name), vector[slot]) << "slot " << slot << " " << name;
    }
    // Slots 103 to 152 must all hold one and the same stub.
    for (unsigned slot = 103; slot < 153; ++slot)
        EXPECT_EQ(vector[103], vector[slot]);

    // A version-1 host calling beyond slot 102 reaches the version-2 stub.
    EXPECT_EQ(1, reinterpret_cast<int (*)(void)>(vector[140])());
    auto messages = b.host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].Code);
    EXPECT_EQ("Application called a Version 2 or greater TAVRE Interface function\n"
              "without getting the function pointer using tvx_Session_GetFunction.\n"
              "Check that the application has been integrated with the version 2\n"
              "file tvx_tavre_option2\n",
              messages[0].Text);
}

TEST(Version1Vector, VersionOneOnlyFunctionsReportMinMax)
{
    Bound b;
    auto sym = [&](const char *name) { return dlsym(b.host.Handle(), name); };
    // The start values differ from every expected result, so an output that the function leaves
    // untouched shows up as a failure.
    uint32_t type = 7, mode = 7, count = 9;
    const uint32_t *ports = &count, *values = &count, *delays = &count, *events = &count;

    reinterpret_cast<decltype(&tvx_Constraint_GetType)>(sym("tvx_Constraint_GetType"))(0, TVX_MODEL_ALL, &type);
    EXPECT_EQ(TVX_MODEL_NONE, type);
    reinterpret_cast<decltype(&tvx_Model_GetHazardDetectMode)>(sym("tvx_Model_GetHazardDetectMode"))(0, &mode);
    // The getter reports its error through the message queue and still writes a defined result,
    // here 1.
    EXPECT_EQ(1u, mode);
    reinterpret_cast<decltype(&tvx_Model_GetMMOutputEvents)>(sym("tvx_Model_GetMMOutputEvents"))(
        0, &count, &ports, &values, &delays);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, ports);
    EXPECT_EQ(nullptr, values);
    EXPECT_EQ(nullptr, delays);
    // The call before set count to 0, so it is raised again to make the next write visible.
    count = 9;
    reinterpret_cast<decltype(&tvx_Model_GetReleasedMMEvents)>(sym("tvx_Model_GetReleasedMMEvents"))(0, &count,
                                                                                                    &events);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, events);
    reinterpret_cast<decltype(&tvx_Model_SetHazardDetectMode)>(sym("tvx_Model_SetHazardDetectMode"))(0, 1);
    reinterpret_cast<decltype(&tvx_Session_SetCallBackFunc)>(sym("tvx_Session_SetCallBackFunc"))(0, nullptr);

    auto messages = b.host.Drain();
    // One message for each of the six calls above, the two setters included, which have no output
    // to check.
    ASSERT_EQ(6u, messages.size());
    for (const auto &m : messages) {
        EXPECT_EQ(102u, m.Code);
        EXPECT_EQ(TVX_SEVERITY_FATAL, m.Severity);
        EXPECT_EQ(TVX_MSGTYPE_OTHER, m.Type);
        EXPECT_EQ("Ostrel does not support the MinMax application type.\n", m.Text);
    }
}
