// The session record inside the library: what Begin creates and joins, the rows of
// registered applications, the release of a shared session, the accessors, and the
// call-throughs of the simulator callbacks.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Callback.h"
#include "Session.h"
#include "binding_fixture.h"
#include "tvx.h"

using binding_test::Drain;
using binding_test::DrainCodes;
using binding_test::Queued;

namespace {

class SessionRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"KVL_HOME", "KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
    }
};

TEST_F(SessionRecordTest, BeginCreatesAnEmptySession)
{
    SessionRecord &s = tvxi_Session;
    s.Saving = s.Restoring = s.FirstDCEvaluateDone = s.TessikRequested = 1;
    ASSERT_EQ(0, tvx_Session_Begin("v1.2.7", TVX_APP_GENERAL, "host"));
    EXPECT_EQ(kSessionBegun, s.State);
    EXPECT_EQ(1u, s.BeginCount);
    EXPECT_EQ(1u, s.VersionMajor);
    EXPECT_EQ(2u, s.VersionMinor);
    EXPECT_STREQ("host", s.ApplicationName);
    for (uint32_t flag : {s.Saving, s.Restoring, s.FirstDCEvaluateDone, s.TessikRequested, s.MultiSession,
                          s.PreserveAtEnd, s.VxmSessionCount})
        EXPECT_EQ(0u, flag);
}

TEST_F(SessionRecordTest, MultiSessionJoinsTheApplicationNames)
{
    SessionRecord &s = tvxi_Session;
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "first"));
    ASSERT_EQ(0, tvx_Session_Begin("v2.0", TVX_APP_GENERAL, "second"));
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_third"));
    EXPECT_STREQ("first:second:vxm_third", s.ApplicationName);
    EXPECT_EQ(3u, s.BeginCount);
    EXPECT_EQ(1u, s.MultiSession);
    EXPECT_EQ(1u, s.VxmSessionCount);
    EXPECT_EQ(3u, tvxi_Session_GetSessionCount());
    EXPECT_EQ(1u, tvxi_Session_GetMultiSessionFlag());

    tvx_Session_End(); // 3 minus 1: the session is kept
    EXPECT_STREQ("first:second:vxm_third", s.ApplicationName);
    EXPECT_EQ(2u, s.BeginCount);
    tvx_Session_End(); // 2 minus 1: released, and one application goes on
    EXPECT_EQ(nullptr, s.ApplicationName);
    EXPECT_EQ(kSessionBegun, s.State);
    EXPECT_EQ(1u, s.BeginCount);
    EXPECT_EQ(0u, s.VxmSessionCount);
    tvx_Session_End();
    EXPECT_EQ(kSessionNone, s.State);
    EXPECT_EQ(0u, s.BeginCount);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
}

TEST_F(SessionRecordTest, ReleaseFreesEverySettingAndTheSurvivorReadsTheEnvironment)
{
    SessionRecord &s = tvxi_Session;
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_task"));
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    tvx_Session_SetProductRoot("/r");
    tvx_Session_SetSearchPath("/m1:/m2");
    tvx_Session_SetKvlConfig("a.kvl");
    EXPECT_STREQ("/r/lib/x86_linux.lib", tvxi_Session_GetLibDir());
    EXPECT_EQ(2u, tvxi_Session_GetPathCount());
    EXPECT_STREQ("/m2", tvxi_Session_GetPath(1));

    setenv("KVL_PATH", "/env", 1);
    tvx_Session_End();
    for (const void *p : {static_cast<const void *>(s.ProductRoot), static_cast<const void *>(s.LibDir),
                          static_cast<const void *>(s.KvlConfig), static_cast<const void *>(s.KvlConfigList)})
        EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0u, s.KvlConfigCount);
    EXPECT_STREQ("/env", s.SearchPath);
    EXPECT_EQ(1u, s.SearchPathCount);
    EXPECT_EQ(kSessionBegun, s.State);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
}

TEST_F(SessionRecordTest, RegisteredRowsOutliveTheSession)
{
    SessionRecord &s = tvxi_Session;
    uint32_t one = 0, two = 0;
    ASSERT_EQ(1, tvx_Session_Register("v1.2", TVX_APP_LOGIC, "one", &one));
    ASSERT_EQ(1, tvx_Session_Register("v2.5", TVX_APP_LOGIC, "two", &two));
    EXPECT_EQ((std::vector<uint32_t>{142, 142}), DrainCodes());
    ASSERT_EQ(2u, two);
    EXPECT_EQ(32u, s.RegisteredCapacity);
    const RegisteredSession &row = s.RegisteredSessions[2];
    EXPECT_EQ(TVX_APP_LOGIC, row.ApplicationType);
    EXPECT_STREQ("two", row.ApplicationName);
    EXPECT_EQ(2u, row.VersionMajor);
    EXPECT_EQ(5u, row.VersionMinor);
    EXPECT_TRUE(tvxi_Callback_AreEmpty(row.Callbacks));

    auto callback = reinterpret_cast<tvx_Function>(+[]() -> uint32_t { return 1; });
    tvx_Session_SetCallbackFunction(two, "SuspendSimulation", callback);
    tvx_Session_Unregister(one);
    const RegisteredSession &freed = s.RegisteredSessions[1];
    EXPECT_EQ(TVX_APP_GENERAL, freed.ApplicationType);
    EXPECT_EQ(nullptr, freed.ApplicationName);
    EXPECT_TRUE(tvxi_Callback_AreEmpty(freed.Callbacks));
    EXPECT_EQ(2u, s.LastSessionId);

    tvx_Session_End();
    EXPECT_EQ(kSessionNone, s.State);
    EXPECT_STREQ("two", s.RegisteredSessions[2].ApplicationName);
    EXPECT_EQ(callback, s.RegisteredSessions[2].Callbacks[4]);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
}

TEST_F(SessionRecordTest, FlagsReadZeroWithoutASession)
{
    SessionRecord &s = tvxi_Session;
    s.Saving = s.Restoring = s.FirstDCEvaluateDone = 1;
    EXPECT_EQ(0u, tvxi_Session_GetSaveFlag());
    EXPECT_EQ(0u, tvxi_Session_GetRestoreFlag());
    EXPECT_EQ(0u, tvxi_Session_GetFirstDCEvalFlag());
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    tvxi_Session_SetSaveFlag(1);
    tvxi_Session_SetFirstDCEvalFlag(1);
    EXPECT_EQ(1u, tvxi_Session_GetSaveFlag());
    EXPECT_EQ(0u, tvxi_Session_GetRestoreFlag());
    EXPECT_EQ(1u, tvxi_Session_GetFirstDCEvalFlag());
}

TEST_F(SessionRecordTest, APathIndexBeyondTheListEndsTheProcess)
{
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    tvx_Session_SetSearchPath("/m1");
    EXPECT_EXIT(tvxi_Session_GetPath(1), ::testing::ExitedWithCode(1),
                "TAVRE internal error:  File 'Session.cpp', Line [0-9]+");
}

// ---- Call-throughs of the simulator callbacks ----

struct Seen {
    std::vector<std::string> Calls;
};
Seen &Callbacks()
{
    static Seen seen;
    return seen;
}

uint32_t GetCurrentTime(int32_t *Unit, uint32_t *High, uint32_t *Low)
{
    Callbacks().Calls.push_back("GetCurrentTime");
    *Unit = -12;
    *High = 1;
    *Low = 2;
    return 1;
}
uint32_t GetInstanceName(char *Name)
{
    Callbacks().Calls.push_back("GetInstanceName");
    std::memset(Name, 'n', TVX_INSTANCE_NAME_SIZE - 1);
    Name[TVX_INSTANCE_NAME_SIZE - 1] = '\0';
    return 1;
}
uint32_t GetValue(const char *Path, uint32_t *Value)
{
    Callbacks().Calls.push_back(std::string("GetValue ") + Path);
    *Value = 6;
    return 1;
}
uint32_t SetValue(const char *Path, uint32_t Value)
{
    Callbacks().Calls.push_back(std::string("SetValue ") + Path + " " + std::to_string(Value));
    return 0;
}
uint32_t SuspendSimulation()
{
    Callbacks().Calls.push_back("SuspendSimulation");
    return 1;
}

class CallThrough : public SessionRecordTest {
protected:
    void SetUp() override
    {
        SessionRecordTest::SetUp();
        ASSERT_EQ(0, tvx_Session_Register("v1.2", TVX_APP_GENERAL, "simulator", &id));
    }

    // Calls each of the five call-throughs once; their results in slot order.
    static std::vector<uint32_t> CallAll()
    {
        int32_t unit = 0;
        uint32_t high = 0, low = 0, value = 0;
        std::vector<char> name(TVX_INSTANCE_NAME_SIZE, 'x');
        return {tvxi_Session_CallGetCurrentTime(&unit, &high, &low), tvxi_Session_CallGetInstanceName(name.data()),
                tvxi_Session_CallGetValue("top.a", &value), tvxi_Session_CallSetValue("top.b", 3),
                tvxi_Session_CallSuspendSimulation()};
    }

    uint32_t id = 0;
};

TEST_F(CallThrough, ReachesTheCallbacksOfTheCurrentApplication)
{
    tvx_Session_SetCallbackFunction(id, "GetCurrentTime", reinterpret_cast<tvx_Function>(&GetCurrentTime));
    tvx_Session_SetCallbackFunction(id, "GetInstanceName", reinterpret_cast<tvx_Function>(&GetInstanceName));
    tvx_Session_SetCallbackFunction(id, "GetValue", reinterpret_cast<tvx_Function>(&GetValue));
    tvx_Session_SetCallbackFunction(id, "SetValue", reinterpret_cast<tvx_Function>(&SetValue));
    tvx_Session_SetCallbackFunction(id, "SuspendSimulation", reinterpret_cast<tvx_Function>(&SuspendSimulation));
    tvxi_Session.CurrentSessionId = id;

    int32_t unit = 0;
    uint32_t high = 0, low = 0, value = 0;
    EXPECT_EQ(1u, tvxi_Session_CallGetCurrentTime(&unit, &high, &low));
    EXPECT_EQ(-12, unit);
    EXPECT_EQ(1u, high);
    EXPECT_EQ(2u, low);
    std::vector<char> name(TVX_INSTANCE_NAME_SIZE, 'x');
    EXPECT_EQ(1u, tvxi_Session_CallGetInstanceName(name.data()));
    EXPECT_EQ(std::string(TVX_INSTANCE_NAME_SIZE - 1, 'n'), name.data());
    EXPECT_EQ(1u, tvxi_Session_CallGetValue("top.a", &value));
    EXPECT_EQ(6u, value);
    EXPECT_EQ(0u, tvxi_Session_CallSetValue("top.b", 3)); // the callback's own failure
    EXPECT_EQ(1u, tvxi_Session_CallSuspendSimulation());
    EXPECT_EQ((std::vector<std::string>{"GetCurrentTime", "GetInstanceName", "GetValue top.a", "SetValue top.b 3",
                                        "SuspendSimulation"}),
              Callbacks().Calls);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
}

TEST_F(CallThrough, OutsideAPostDataCallNothingIsCalled)
{
    tvx_Session_SetCallbackFunction(id, "GetValue", reinterpret_cast<tvx_Function>(&GetValue));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0}), CallAll());
    auto messages = Drain();
    ASSERT_EQ(5u, messages.size());
    EXPECT_EQ(148u, messages[2].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[2].Severity);
    EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[2].Type);
    EXPECT_EQ("TAVRE protocol:\nCallback GetValue attempted without session being activated.\n", messages[2].Text);
    EXPECT_TRUE(Callbacks().Calls.empty());
}

TEST_F(CallThrough, MissingCallbacksFailWithMessage145)
{
    // Slot 2 installed as null, slot 4 never installed (its empty callback answers).
    tvx_Session_SetCallbackFunction(id, "GetValue", nullptr);
    tvxi_Session.CurrentSessionId = id;
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0}), CallAll());
    auto messages = Drain();
    ASSERT_EQ(5u, messages.size());
    EXPECT_EQ("TAVRE protocol:\nCallback GetValue not registered for session (1).\n", messages[2].Text);
    EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[2].Type);
    EXPECT_EQ("TAVRE protocol:\nCallback SuspendSimulation not registered for session (1).\n", messages[4].Text);
    EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[4].Type);
    for (const Queued &m : messages) {
        EXPECT_EQ(145u, m.Code);
        EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
    }
}

TEST_F(SessionRecordTest, CallThroughWithoutRegisteredApplications)
{
    ASSERT_EQ(0, tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    EXPECT_EQ(0u, tvxi_Session_CallSuspendSimulation());
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(143u, messages[0].Code);
    EXPECT_EQ("TAVRE protocol:\nSessionID 0 not recognized. Unable to execute function SuspendSimulation.\n",
              messages[0].Text);
}

} // namespace
