// The session lifecycle as a host sees it through the shared library: Begin's checks,
// multi-session mode, registered applications, the settings and their checks, the settings
// from the environment, the template names, the end of a session shared with model-library
// applications or preserved, and the installation of simulator callbacks.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library_tree.h"
#include "tavre_host.h"

using tavre_test::DrainedMessage;
using tavre_test::Host;
using tavre_test::KvlModLine;
using tavre_test::LibraryTree;
using tavre_test::MdlFile;
using tavre_test::ReadFile;

namespace {

// A message as the tests expect it.
struct Expected {
    uint32_t Severity;
    uint32_t Type;
    uint32_t Code;
    std::string Text;

    // All four fields count, so a test fails on a message whose code is right but whose severity,
    // type or wording differs by one character, line breaks included.
    bool operator==(const Expected &Other) const
    {
        return Severity == Other.Severity && Type == Other.Type && Code == Other.Code && Text == Other.Text;
    }
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the same namespace as Expected. Without it the report would show the bytes of the
// struct instead of the message.
std::ostream &operator<<(std::ostream &Out, const Expected &M)
{
    return Out << "{" << M.Severity << ", " << M.Type << ", " << M.Code << ", \"" << M.Text << "\"}";
}

// Keeps the order in which the library queued the messages, which the vector comparisons then
// check too. Callers compare the result with the complete expected list, so an extra message fails
// a test just as a missing one does.
std::vector<Expected> DrainExpected(const Host &H)
{
    std::vector<Expected> out;
    for (const DrainedMessage &m : H.Drain())
        out.push_back({m.Severity, m.Type, m.Code, m.Text});
    return out;
}

// Several constants below are built from this string while the program starts. Within one file
// such initialisation runs from top to bottom, so this definition must stay above kNoSession.
const std::string kProtocol = "TAVRE protocol:\n";

// Version is the caller's string, repeated unchanged in the text. The installed version is written
// out here as 'v1.2', so a library that reports another one needs a new text here.
Expected Message9(const std::string &Version)
{
    return {TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 9,
            "The application was integrated with TAVRE version '" + Version +
                "', and\nis incompatible with the installed TAVRE version 'v1.2'.\n"};
}

// Value is the argument as the library prints it, not the argument itself: "NULL" for a null
// pointer, "3" for an application type of 3, and "NULL path name" for a null product root.
Expected Message10(const std::string &Function, const std::string &Argument, const std::string &Value)
{
    return {TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10,
            kProtocol + "Bad argument to TAVRE function " + Function + ": argument " + Argument + " = " + Value + "\n"};
}

// The type is a parameter because the same code arrives under two of them: a wrong file suffix is
// reported as TVX_MSGTYPE_INTERFACE, while an empty string, a blank inside or a non-printable
// character comes as TVX_MSGTYPE_CONFIGURE.
Expected Message94(uint32_t Type, const std::string &Argument, const std::string &Reason)
{
    return {TVX_SEVERITY_ERROR, Type, 94, Argument + " is improperly specified: " + Reason + ".\n"};
}

Expected Message143(int Id, const std::string &Function)
{
    return {TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 143,
            kProtocol + "SessionID " + std::to_string(Id) + " not recognized. Unable to execute function " + Function +
                ".\n"};
}

// $KVL_HOME is literal text in this note and is not replaced by a directory. The note accompanies
// a successful Begin for the logic, fault and timing types; the general type brings none, which is
// why most tests use that one.
const Expected kNote142{TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 142,
                        "You can use the Browser tool to configure the Kelvane\nLibrary and access information about "
                        "Kelvanes:\n   $KVL_HOME/bin/vx_browser\n\nKelvane product documentation is available here:\n"
                        "   $KVL_HOME/doc/kelvane/manuals/intro.pdf\n\n"};

// The answer of the product-root getter when no session exists. SessionExists tells the two states
// apart by it, so a change to this text affects nearly the whole suite.
const Expected kNoSession{TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 5,
                          kProtocol + "Call to tvx_Session_GetProductRoot must be preceded by a call to "
                                      "tvx_Session_Begin.\n"};

// These three phrases name the setter's setting and the environment variable together, because the
// library words its complaint the same way whichever of the two supplied the value.
const std::string kRootArgument = "Session ProductRoot (or KVL_HOME environment variable) directory";
const std::string kPathArgument = "Session SearchPath (or KVL_PATH environment variable) path list";
const std::string kKvlArgument = "Session KvlConfig (or KVL_CONFIG environment variable) file name";

// A host whose environment names no library settings.
class SessionHost : public ::testing::Test {
protected:
    // Begin reads these variables, so they must be gone before a test calls it. Clearing them here
    // also removes what an earlier test in the same process set with setenv, since tests do not
    // restore the environment themselves.
    void SetUp() override
    {
        for (const char *name : {"KVL_HOME", "KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
    }

    // True while a session exists: the product-root getter is accepted.  Drains the queue.
    bool SessionExists()
    {
        const char *root = nullptr;
        host->tvx_Session_GetProductRoot(&root);
        // The root's value is of no interest here, as a session without a root is still a session.
        // The presence of a message decides.
        std::vector<Expected> messages = DrainExpected(host);
        if (messages.empty())
            return true;
        // A message other than kNoSession fails the test instead of passing for "no session".
        // Messages left over from earlier calls would do the same, so a test drains the queue it
        // wants to check before it asks.
        EXPECT_EQ(std::vector<Expected>{kNoSession}, messages);
        return false;
    }

    std::string ProductRoot() { return Got(host->tvx_Session_GetProductRoot); }
    std::string SearchPath() { return Got(host->tvx_Session_GetSearchPath); }
    std::string KvlConfig() { return Got(host->tvx_Session_GetKvlConfig); }

    std::vector<std::string> TemplateNames()
    {
        // Starts at a value that is not zero, so a getter that fails without writing the count
        // cannot pass for one that reported an empty list.
        uint32_t count = 7;
        const char **names = nullptr;
        host->tvx_Session_GetTemplateNames(&count, &names);
        // The names are copied into strings at once, so the result does not depend on how long the
        // library keeps its array.
        return count ? std::vector<std::string>(names, names + count) : std::vector<std::string>{};
    }

    Host host;

private:
    // The getter's text, "NULL" for none.
    static std::string Got(int (*Getter)(const char **))
    {
        // A marker that differs from "NULL", so a getter that leaves its argument alone shows up
        // as "unset" and is not mistaken for a setting without a value.
        const char *text = "unset";
        Getter(&text);
        return text ? text : "NULL";
    }
};

TEST_F(SessionHost, BeginChecksTheInterfaceVersion)
{
    struct Case {
        const char *Version;
        std::vector<Expected> Messages; // nothing: the session was begun
    };
    // Majors 1 and 2 are accepted with whatever minor is given here, and a third number is
    // tolerated. Majors 0 and 3, a missing 'v', a missing minor and a trailing letter are refused
    // with message 9. A null pointer is a bad argument instead, message 10.
    const Case cases[] = {
        {"v1.0", {}},
        {"v2.9999", {}},
        {"v1.2.7", {}},
        {"v3.0", {Message9("v3.0")}},
        {"v0.9", {Message9("v0.9")}},
        {"1.2", {Message9("1.2")}},
        {"v1", {Message9("v1")}},
        {"v1.2x", {Message9("v1.2x")}},
        {nullptr, {Message10("tvx_Session_Begin", "InterfaceVersion", "NULL")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Version ? c.Version : "null");
        host->tvx_Session_Begin(c.Version, TVX_APP_GENERAL, "host");
        EXPECT_EQ(c.Messages, DrainExpected(host));
        // A refused Begin leaves no session and no count behind.
        EXPECT_EQ(c.Messages.empty(), SessionExists());
        // Runs after a refused Begin too, where there is nothing to end. If End queued a message
        // in that case, the SessionExists check that follows would fail on it.
        host->tvx_Session_End();
        EXPECT_FALSE(SessionExists());
    }
}

TEST_F(SessionHost, BeginChecksTheApplicationType)
{
    struct Case {
        uint32_t Type;
        std::vector<Expected> Messages;
        // Kept apart from Messages because a message does not mean refusal here: a Begin that
        // brings note 142 still creates the session.
        bool Begun;
    };
    // MinMax is a type the library knows but declines, so it has its own message 102. The values 3
    // and 32 are no application types and are reported as bad arguments, in decimal.
    const Case cases[] = {
        {TVX_APP_LOGIC, {kNote142}, true},
        {TVX_APP_FAULT, {kNote142}, true},
        {TVX_APP_GENERAL, {}, true},
        {TVX_APP_TIMING, {kNote142}, true},
        {TVX_APP_MINMAX,
         {{TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 102, "Ostrel does not support the MinMax application type.\n"}},
         false},
        {3, {Message10("tvx_Session_Begin", "ApplicationType", "3")}, false},
        {32, {Message10("tvx_Session_Begin", "ApplicationType", "32")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Type);
        host->tvx_Session_Begin("v1.2", c.Type, "host");
        EXPECT_EQ(c.Messages, DrainExpected(host));
        EXPECT_EQ(c.Begun, SessionExists());
        // Each row needs a fresh session. With the previous one still open, the next row's
        // different type would be refused as a multi-session mismatch and its own check would not
        // be reached.
        host->tvx_Session_End();
    }
    // A null name is refused by the name check after the type was accepted.
    host->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, nullptr);
    // An accepted logic application brings note 142, and the exact comparison shows that it is
    // absent here: the note is not queued for a Begin that a later check refuses.
    EXPECT_EQ(std::vector<Expected>{Message10("tvx_Session_Begin", "ApplicationName", "NULL")}, DrainExpected(host));
    EXPECT_FALSE(SessionExists());
}

TEST_F(SessionHost, MultiSessionModeNeedsOneApplicationType)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "first"));
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "second"));
    host->tvx_Session_Begin("v1.2", TVX_APP_TIMING, "third");
    // The text names the types by their constants, the attempted one first and the type of the
    // open session second.
    const Expected message136{TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 136,
                              kProtocol + "Failed to create multi-session TAVRE because the\nattempted application "
                                          "type (TVX_APP_TIMING) does not match the\noriginal application type "
                                          "(TVX_APP_GENERAL).\n"};
    EXPECT_EQ(std::vector<Expected>{message136}, DrainExpected(host));
    // Two Begins hold the session: the refused third one added none.
    host->tvx_Session_End();
    EXPECT_TRUE(SessionExists());
    host->tvx_Session_End();
    EXPECT_FALSE(SessionExists());
}

TEST_F(SessionHost, RegisteredApplicationsGetIdsFromOne)
{
    uint32_t ids[3] = {};
    for (uint32_t &id : ids)
        ASSERT_EQ(0, host->tvx_Session_Register("v1.2", TVX_APP_GENERAL, "app", &id));
    // Register fills in the id through its last argument. Ids are row numbers that start at 1, and
    // row 0 is not handed out.
    EXPECT_EQ(1u, ids[0]);
    EXPECT_EQ(2u, ids[1]);
    EXPECT_EQ(3u, ids[2]);

    // Freeing a row below the last id keeps the last id: the next id is 4.
    host->tvx_Session_Unregister(2);
    uint32_t id = 0;
    host->tvx_Session_Register("v1.2", TVX_APP_GENERAL, "app", &id);
    EXPECT_EQ(4u, id);
    // Freeing the last rows lowers the last id past every free row: 4, then 3 and 2.
    host->tvx_Session_Unregister(4);
    host->tvx_Session_Unregister(3);
    host->tvx_Session_Register("v1.2", TVX_APP_GENERAL, "app", &id);
    EXPECT_EQ(2u, id);
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));

    // A refused Begin hands out no id.
    id = 77;
    host->tvx_Session_Register("v9.0", TVX_APP_GENERAL, "app", &id);
    // The 77 was put there by the test beforehand, so finding it again shows that a refused
    // Register leaves the caller's variable untouched.
    EXPECT_EQ(77u, id);
    EXPECT_EQ(std::vector<Expected>{Message9("v9.0")}, DrainExpected(host));

    // Ids beyond the first 32 rows grow the table.
    for (int i = 0; i < 40; ++i)
        host->tvx_Session_Register("v1.2", TVX_APP_GENERAL, "app", &id);
    // Ids 1 and 2 are in use at this point, so forty more registrations receive 3 to 42, which
    // passes the initial 32 rows.
    EXPECT_EQ(42u, id);
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
}

TEST_F(SessionHost, UnregisterOfAnUnknownIdStillEndsTheSession)
{
    // Before any Register there is no table at all.
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    // Unregister also does the work of End. The unknown id earns message 143, yet the single Begin
    // is given back and the session is gone afterwards.
    host->tvx_Session_Unregister(0);
    EXPECT_EQ(std::vector<Expected>{Message143(0, "tvx_Session_Unregister")}, DrainExpected(host));
    EXPECT_FALSE(SessionExists());

    uint32_t id = 0;
    ASSERT_EQ(0, host->tvx_Session_Register("v1.2", TVX_APP_GENERAL, "app", &id));
    // This is 2, one past the sole registered row. Row 1 was not unregistered, but Register had
    // added one hold on the session and this call removes it, so the session ends all the same.
    host->tvx_Session_Unregister(id + 1);
    EXPECT_EQ(std::vector<Expected>{Message143(2, "tvx_Session_Unregister")}, DrainExpected(host));
    EXPECT_FALSE(SessionExists());
}

TEST_F(SessionHost, SettersCheckTheirValues)
{
    LibraryTree tree;
    struct Case {
        const char *Name;
        int (*Setter)(const char *);
        const char *Value;
        std::vector<Expected> Messages;
        // Checking all three after each setter also shows that a setter leaves the other two
        // settings alone.
        std::string Root, Path, Kvl; // the three getters afterwards
    };
    const std::string root = tree.Root();
    // Lists are split at colons and checked piece by piece. From ":/m1: :/m 2:/m3::" the empty and
    // blank pieces vanish silently, "/m 2" is refused with one message, and "/m1:/m3" remains.
    // Among the configuration files "b.txt" lacks the suffix, ".kvl" has no name before it, "d
    // e.kvl" contains a blank, and "C.KVL" passes because case is ignored. A product root is a
    // single value, so there a blank string is an error.
    const Case cases[] = {
        {"root", host->tvx_Session_SetProductRoot, nullptr,
         {Message10("tvx_Session_SetProductRoot", kRootArgument, "NULL path name")}, "NULL", "NULL", "NULL"},
        {"empty root", host->tvx_Session_SetProductRoot, " \t",
         {Message94(TVX_MSGTYPE_CONFIGURE, kRootArgument, "empty string")}, "NULL", "NULL", "NULL"},
        {"root with a blank", host->tvx_Session_SetProductRoot, "/a b",
         {Message94(TVX_MSGTYPE_CONFIGURE, kRootArgument, "found white-space characters in middle of string")},
         "NULL", "NULL", "NULL"},
        {"root with a control character", host->tvx_Session_SetProductRoot, "/a\001b",
         {Message94(TVX_MSGTYPE_CONFIGURE, kRootArgument, "found non-printable characters in string")}, "NULL",
         "NULL", "NULL"},
        {"root trimmed", host->tvx_Session_SetProductRoot, "  /opt/kvl \n", {}, "/opt/kvl", "NULL", "NULL"},
        {"search path", host->tvx_Session_SetSearchPath, ":/m1: :/m 2:/m3::",
         {Message94(TVX_MSGTYPE_CONFIGURE, kPathArgument, "found white-space characters in middle of string")},
         "NULL", "/m1:/m3", "NULL"},
        {"configuration files", host->tvx_Session_SetKvlConfig, "a.kvl:b.txt:.kvl:C.KVL:d e.kvl",
         {Message94(TVX_MSGTYPE_INTERFACE, kKvlArgument, "must end with '.kvl' suffix"),
          Message94(TVX_MSGTYPE_INTERFACE, kKvlArgument, "must end with '.kvl' suffix"),
          Message94(TVX_MSGTYPE_CONFIGURE, kKvlArgument, "found white-space characters in middle of string")},
         "NULL", "NULL", "a.kvl:C.KVL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new session per row starts with no settings, so the "NULL" entries in the table hold
        // whatever the row before stored.
        ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
        c.Setter(c.Value);
        EXPECT_EQ(c.Messages, DrainExpected(host));
        EXPECT_EQ(c.Root, ProductRoot());
        EXPECT_EQ(c.Path, SearchPath());
        EXPECT_EQ(c.Kvl, KvlConfig());
        host->tvx_Session_End();
    }
}

TEST_F(SessionHost, AnEmptyListClearsTheSetting)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    host->tvx_Session_SetKvlConfig("a.kvl:b.kvl");
    host->tvx_Session_SetSearchPath("/m1");
    EXPECT_EQ("a.kvl:b.kvl", KvlConfig());
    EXPECT_EQ("/m1", SearchPath());
    host->tvx_Session_SetKvlConfig("");
    // Both pieces of " : " are blank and get dropped, which leaves an empty list with the same
    // effect as the empty string above.
    host->tvx_Session_SetSearchPath(" : ");
    EXPECT_EQ("NULL", KvlConfig());
    EXPECT_EQ("NULL", SearchPath());
    // A list whose every element is refused clears it as well.
    host->tvx_Session_SetKvlConfig("a.kvl");
    host->tvx_Session_SetKvlConfig("a.txt");
    EXPECT_EQ("NULL", KvlConfig());
    // The queue was not drained before, so this covers the whole test: clearing with empty lists
    // was silent, and the one message comes from "a.txt".
    EXPECT_EQ(std::vector<uint32_t>{94}, host.DrainCodes());
}

TEST_F(SessionHost, ChangingASettingInMultiSessionModeWarns)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "first"));
    host->tvx_Session_SetProductRoot("/r1");
    host->tvx_Session_SetSearchPath("/m1");
    host->tvx_Session_SetKvlConfig("a.kvl");
    // From this second Begin on, changes are reported. The settings above were made while one
    // application held the session and bring no warning.
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "second"));
    // Setting the value already in force is not a change, so this call and the repeated "/m1"
    // below add nothing to the three expected warnings.
    host->tvx_Session_SetProductRoot("/r1");
    host->tvx_Session_SetProductRoot("/r2");
    host->tvx_Session_SetSearchPath("/m1");
    host->tvx_Session_SetSearchPath("/m2");
    host->tvx_Session_SetKvlConfig("b.kvl");
    auto warning = [](const std::string &Setting, const std::string &From, const std::string &To) {
        return Expected{TVX_SEVERITY_WARNING, TVX_MSGTYPE_CONFIGURE, 138,
                        "Changing the " + Setting + ", from: " + From + "\nto: " + To +
                            "\nonce a multi-session has begun may cause unexpected behavior.\n"};
    };
    EXPECT_EQ((std::vector<Expected>{warning("ProductRoot", "/r1", "/r2"), warning("SearchPath", "/m1", "/m2"),
                                     warning("KvlConfig", "a.kvl", "b.kvl")}),
              DrainExpected(host));
    // The warning does not hold the change back: the new values are in force for both
    // applications.
    EXPECT_EQ("/r2", ProductRoot());
    EXPECT_EQ("/m2", SearchPath());
    EXPECT_EQ("b.kvl", KvlConfig());
}

TEST_F(SessionHost, BeginTakesTheSettingsOfTheEnvironment)
{
    LibraryTree tree;
    // The blanks around the path show that a value from the environment is trimmed just as one
    // passed to the setter.
    setenv("KVL_HOME", (" " + tree.Root() + " ").c_str(), 1);
    setenv("KVL_PATH", "/m1:/m2", 1);
    setenv("KVL_CONFIG", "a.kvl:b.txt", 1);
    // Begin runs this command early enough for the trace to contain Begin's own entry line, which
    // the comparison below needs.
    setenv("KVL_COMMAND", "trace on", 1);
    // One message is queued, about "b.txt", and Begin returns 1 where the other tests get 0. The
    // trace below shows the same 1 for the two setters called after it, although they accept their
    // values.
    ASSERT_EQ(1, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    EXPECT_EQ(std::vector<Expected>{Message94(TVX_MSGTYPE_INTERFACE, kKvlArgument, "must end with '.kvl' suffix")},
              DrainExpected(host));
    EXPECT_EQ(tree.Root(), ProductRoot());
    EXPECT_EQ("/m1:/m2", SearchPath());
    EXPECT_EQ("a.kvl", KvlConfig());

    // Full public calls inside Begin's frame, in this order.
    const std::string trace = ReadFile("kvl_trace.out");
    // The configuration files come first, then the root, then the search path. Arguments are
    // logged as they were passed in, so the root still has its blanks here although the getter
    // returns it trimmed.
    const std::string calls = "==> tvx_Session_Begin ('v1.2', 0x8, 'host')\n"
                              "==> tvx_Session_SetKvlConfig ('a.kvl:b.txt')\n"
                              "<== tvx_Session_SetKvlConfig (XX) 1\n"
                              "==> tvx_Session_SetProductRoot (' " +
                              tree.Root() +
                              " ')\n"
                              "<== tvx_Session_SetProductRoot (XX) 1\n"
                              "==> tvx_Session_SetSearchPath ('/m1:/m2')\n"
                              "<== tvx_Session_SetSearchPath (XX) 1\n"
                              "<== tvx_Session_Begin (XX, XX, XX) 1\n";
    // Searching for the whole block as one string also requires that no other line comes between
    // these calls.
    EXPECT_NE(std::string::npos, trace.find(calls)) << trace;
}

TEST_F(SessionHost, AnEmptyKvlPathSetsNoSearchPath)
{
    // Set but empty, which is a different state from the unset variable that SetUp leaves behind.
    setenv("KVL_PATH", "", 1);
    setenv("KVL_COMMAND", "trace on", 1);
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    EXPECT_EQ("NULL", SearchPath());
    // The getter alone could not show this, since passing an empty list to the setter also ends in
    // "NULL". The trace tells whether the setter was called.
    EXPECT_EQ(std::string::npos, ReadFile("kvl_trace.out").find("tvx_Session_SetSearchPath ("));
}

TEST_F(SessionHost, TemplateNamesNeedAValidProductRoot)
{
    const Expected message7{TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 7, "The KVL_HOME environment variable must be set.\n"};
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    EXPECT_EQ(std::vector<std::string>{}, TemplateNames());
    EXPECT_EQ(std::vector<Expected>{message7}, DrainExpected(host));

    LibraryTree tree;
    // A root without this directory is treated like a missing one: message 7 comes again, this
    // time preceded by code 140.
    tree.RemoveDir("doc");
    host->tvx_Session_SetProductRoot(tree.Root().c_str());
    EXPECT_EQ(std::vector<std::string>{}, TemplateNames());
    std::vector<uint32_t> codes = {140, 7};
    EXPECT_EQ(codes, host.DrainCodes());
}

TEST_F(SessionHost, TemplateNamesOfTheConfiguredModels)
{
    LibraryTree tree;
    // The models are installed and listed with beta first, so the expected AlphaT, BetaT shows
    // that the names come back sorted and not in the order of the file.
    tree.InstallModel("beta", "1", MdlFile::Named("BetaT"));
    tree.InstallModel("alpha", "2", MdlFile::Named("AlphaT"));
    tree.WriteRootKvl({KvlModLine("beta", "1"), KvlModLine("alpha", "2")});
    setenv("KVL_HOME", tree.Root().c_str(), 1);
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    host->tvx_Session_Command("trace on");
    EXPECT_EQ((std::vector<std::string>{"AlphaT", "BetaT"}), TemplateNames());
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
    const std::string trace = ReadFile("kvl_trace.out");
    // The address printed after the count differs from run to run, so the trace is matched in two
    // pieces, one on each side of it.
    EXPECT_NE(std::string::npos,
              trace.find("<== tvx_Session_GetTemplateNames (2, 0x")) << trace;
    EXPECT_NE(std::string::npos, trace.find(") 0\n    TemplateNames[0]: 'AlphaT'\n    TemplateNames[1]: 'BetaT'\n"))
        << trace;
}

TEST_F(SessionHost, AChangedSettingIsReadAgain)
{
    LibraryTree first("first");
    first.InstallModel("alpha", "1", MdlFile::Named("AlphaT"));
    first.WriteRootKvl({KvlModLine("alpha", "1")});
    LibraryTree second("second");
    second.InstallModel("beta", "1", MdlFile::Named("BetaT"));
    second.InstallModel("gamma", "1", MdlFile::Named("GammaT"));
    second.WriteRootKvl({KvlModLine("beta", "1")});
    // The model gamma is installed in the second tree but not listed in its root configuration, so
    // GammaT can appear only once this extra file is configured.
    const std::string extra = second.WriteKvl("extra.kvl", {KvlModLine("gamma", "1")});

    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    host->tvx_Session_SetProductRoot(first.Root().c_str());
    EXPECT_EQ(std::vector<std::string>{"AlphaT"}, TemplateNames());
    host->tvx_Session_SetProductRoot(second.Root().c_str());
    // AlphaT is gone: a new root replaces what was read from the old one, and the two are not
    // merged.
    EXPECT_EQ(std::vector<std::string>{"BetaT"}, TemplateNames());
    host->tvx_Session_SetKvlConfig(extra.c_str());
    // Files named by KvlConfig add to the root's own configuration, so BetaT stays.
    EXPECT_EQ((std::vector<std::string>{"BetaT", "GammaT"}), TemplateNames());
    // The same value again changes nothing.
    host->tvx_Session_SetProductRoot(second.Root().c_str());
    EXPECT_EQ((std::vector<std::string>{"BetaT", "GammaT"}), TemplateNames());
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
}

// A session with every setting and the configuration read, so that its release has
// something to free.
void Configure(const Host &H, const LibraryTree &Tree)
{
    H->tvx_Session_SetProductRoot(Tree.Root().c_str());
    H->tvx_Session_SetSearchPath(Tree.ModelsDir().c_str());
    H->tvx_Session_SetKvlConfig(Tree.RootKvl().c_str());
    uint32_t count = 0;
    const char **names = nullptr;
    // Asking for the names is what makes the library read the configuration; the setters above
    // merely store values.
    H->tvx_Session_GetTemplateNames(&count, &names);
    // The root's configuration file is also passed as KvlConfig above, and alpha must still be
    // counted once.
    EXPECT_EQ(1u, count);
}

class SharedSession : public SessionHost {
protected:
    void SetUp() override
    {
        // An overriding SetUp replaces the base version, so the environment is cleared only
        // because of this call.
        SessionHost::SetUp();
        tree.InstallModel("alpha", "1", MdlFile::Named("AlphaT"));
        tree.WriteRootKvl({KvlModLine("alpha", "1")});
    }

    LibraryTree tree;
};

TEST_F(SharedSession, AModelLibraryApplicationEndingFirstReleasesTheSessionOnce)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    // In these tests the names beginning with "vxm_" stand for model-library applications. Begin
    // receives the name, End takes no argument, so End has to decide by the number of Begins and
    // how many of them were of this kind.
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_task"));
    Configure(host, tree);
    host->tvx_Session_End(); // 2 minus 1: released, the other application goes on
    EXPECT_TRUE(SessionExists());
    // The session exists, but its settings are gone. The remaining application cannot count on
    // values set before the other one ended.
    EXPECT_EQ("NULL", ProductRoot());
    // The survivor sets up again and reads the configuration afresh.
    Configure(host, tree);
    EXPECT_EQ(std::vector<std::string>{"AlphaT"}, TemplateNames());
    host->tvx_Session_End();
    EXPECT_FALSE(SessionExists());
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
}

TEST_F(SharedSession, TheHostEndingFirstReleasesTheSessionOnce)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    Configure(host, tree);
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_one"));
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_two"));
    host->tvx_Session_End(); // 3 minus 2: released
    // Two Begins still hold the session. The Ends that follow reduce the count from 2 to 1 and
    // then to 0, where the session disappears.
    EXPECT_TRUE(SessionExists());
    host->tvx_Session_End();
    EXPECT_TRUE(SessionExists());
    host->tvx_Session_End();
    EXPECT_FALSE(SessionExists());
    host->tvx_Session_End(); // without a session: nothing
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
}

TEST_F(SharedSession, ALoneSessionAfterAModelLibrarySessionIsReleased)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_task"));
    // The count of model-library applications must go back to zero with this session. Were one
    // left over, the next lone host would compute 1 minus 1 and miss the value 1 at which the
    // release happens.
    host->tvx_Session_End();
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    Configure(host, tree);
    host->tvx_Session_End();
    EXPECT_FALSE(SessionExists());
    // Nothing of the old session is left over: a new one begins and starts empty.
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    EXPECT_EQ("NULL", ProductRoot());
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
}

TEST_F(SharedSession, EveryBlockOfTheSessionIsFreedOnce)
{
    // Given through the environment so that it is in effect from the first Begin, before the
    // settings are stored.
    setenv("KVL_COMMAND", "debug_internal on", 1);
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_task"));
    Configure(host, tree);
    host->tvx_Session_End();
    // Filling the session a second time means that blocks of both the shared release and the final
    // one are included in the count below.
    Configure(host, tree);
    host->tvx_Session_End();
    // Called after the last End, which shows that commands are accepted without a session and
    // queue no message.
    host->tvx_Session_Command("display_heap");
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
    const std::string trace = ReadFile("kvl_trace.out");
    EXPECT_NE(std::string::npos, trace.find("\nCURRENT HEAP STATUS\nNo blocks on heap\n\n")) << trace;
}

TEST_F(SharedSession, APreservedSessionOutlivesEveryEnd)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_task"));
    Configure(host, tree);
    // Without this command the first End below would release the settings, as 2 minus 1 is 1.
    host->tvx_Session_Command("generic 1 Session_End Preserve");
    host->tvx_Session_End();
    host->tvx_Session_End();
    // One End more than there were Begins, and the session with its settings and templates still
    // survives.
    host->tvx_Session_End();
    EXPECT_EQ(tree.Root(), ProductRoot());
    EXPECT_EQ(std::vector<std::string>{"AlphaT"}, TemplateNames());
    EXPECT_EQ(std::vector<Expected>{}, DrainExpected(host));
    // The session still exists, so a new Begin is refused.
    host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host");
    const Expected message13{TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 13,
                             kProtocol + "Current session must be ended before calling tvx_Session_Begin.\n"};
    EXPECT_EQ(std::vector<Expected>{message13}, DrainExpected(host));
    // The refused Begin did not disturb the preserved settings.
    EXPECT_EQ(tree.Root(), ProductRoot());
}

TEST_F(SessionHost, CallbacksAreInstalledByName)
{
    ASSERT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
    // The unary plus turns the lambda into a plain function pointer, which reinterpret_cast needs;
    // a lambda with captures would not convert. The test passes the pointer on and does not call
    // it.
    auto callback = reinterpret_cast<tvx_Function>(+[]() -> uint32_t { return 1; });
    // No application registered yet.
    host->tvx_Session_SetCallbackFunction(0, "GetValue", callback);
    EXPECT_EQ(std::vector<Expected>{Message143(0, "tvx_Session_SetCallbackFunction")}, DrainExpected(host));

    uint32_t id = 0;
    // This registration creates the table of rows that the call above lacked. It is the first one,
    // so the id is 1, the number written out in the expected messages below.
    ASSERT_EQ(0, host->tvx_Session_Register("v1.2", TVX_APP_GENERAL, "app", &id));
    auto invalid = [](const std::string &Name, int Session) {
        return Expected{TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 144,
                        kProtocol + Name + " is an invalid callback function name. Unable to register with\nSession " +
                            std::to_string(Session) + ".\n"};
    };
    struct Case {
        uint32_t Session;
        const char *Name;
        std::vector<Expected> Messages;
    };
    // Names match regardless of case but must be one of the known ones. A null name is reported as
    // "<NULL>" and not as a bad argument, and id + 1 is row 2, which was not registered.
    const Case cases[] = {
        {id, "getcurrenttime", {}},
        {id, "SUSPENDSIMULATION", {}},
        {id, "SetValue", {}},
        {0, "GetValue", {}}, // row 0 exists but is never used
        {id, "GetTime", {invalid("GetTime", 1)}},
        {id, nullptr, {invalid("<NULL>", 1)}},
        {id + 1, "GetValue", {Message143(2, "tvx_Session_SetCallbackFunction")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name ? c.Name : "null");
        host->tvx_Session_SetCallbackFunction(c.Session, c.Name, callback);
        EXPECT_EQ(c.Messages, DrainExpected(host));
    }
}

} // namespace
