// Post data on fake models: the lookup of an instance id and its cache, the refusals of
// tvx_Session_PostData, a post made from inside another, and the record trace lines.
// (The function-model slots create their models by name: the host tests show them.)

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eval_fixture.h"
#include "tvx.h"

using namespace eval_test;

namespace {

// A post of SessionId to Destination; the model that answered (the first post-data entry
// that ran: posts made from inside it come later), or -2.
uint32_t Post(uint32_t SessionId, uint32_t Destination)
{
    FakeLibrary &library = FakeLibrary::Current();
    // The log size is taken before the call, so entries of earlier posts do not count. Inside a
    // nested post this also skips the entry the outer post has already logged.
    const size_t before = library.Log.size();
    // Words after the destination stay zero, among them word 2, the count of integers, so the null
    // records carry nothing to read.
    uint32_t in[TVX_POST_CONTROL_WORDS] = {Destination}, out[TVX_POST_CONTROL_WORDS] = {};
    tvx_Session_PostData(SessionId, in, nullptr, nullptr, "", out, nullptr, nullptr, nullptr);
    // The prefix "PostData " is nine characters long. stoul stops at the first character that is
    // not a digit, so "PostData 1 session 2" gives 1.
    for (size_t i = before; i < library.Log.size(); ++i)
        if (library.Log[i].rfind("PostData ", 0) == 0)
            return static_cast<uint32_t>(std::stoul(library.Log[i].substr(9)));
    // No new entry means the post was refused before it reached a model.
    return TVX_MODEL_NONE;
}

std::string NotFound(uint32_t Destination)
{
    // The number is the instance id without the instance bit: a post to 0x10005 is reported as 5.
    // A destination that lacks the bit is printed whole, so 0x20009 appears as 131081.
    return "'vxminstanceid' attribute '" + std::to_string(Destination) +
           "' not found on any instance.\nUnable to execute function tvx_Session_PostData.\n";
}

// The models asked for their instance-id attribute since the log was cleared.
std::vector<uint32_t> Asked(const FakeLibrary &Library)
{
    // Ids are kept in call order with repeats, so a test can tell a scan from model 0 upwards from
    // a single question to the cached model.
    std::vector<uint32_t> ids;
    for (const std::string &call : Library.Log)
        if (call.rfind("NameGetRow ", 0) == 0)
            ids.push_back(static_cast<uint32_t>(std::stoul(call.substr(11))));
    return ids;
}

} // namespace

TEST(PostData, AnInstanceIdReachesTheFirstModelThatDeclaresIt)
{
    struct Case {
        const char *Label;
        std::function<void(FakeLibrary &)> Declare;
        uint32_t Reached;
        // Rows that leave this out post to instance 5.
        uint32_t Instance = 5;
    };
    const Case cases[] = {
        {"declared by the second model", [](FakeLibrary &m) { m[1].InstanceId = "5"; }, 1},
        {"models without the attribute or its text are passed over",
         [](FakeLibrary &m) {
             // Neither a missing attribute nor a null text ends the scan; it goes on to model 2.
             m[0].HasInstanceId = false;
             m[1].InstanceId = nullptr;
             m[2].InstanceId = "5";
         },
         2},
        {"texts that are not the whole number match nothing",
         [](FakeLibrary &m) {
             // The match is by number and needs the whole text to be digits: "5x" and " 5" fail,
             // while leading zeros do not matter, so "00005" is 5.
             m[0].InstanceId = "5x";
             m[1].InstanceId = " 5";
             m[2].InstanceId = "00005";
         },
         2},
        {"no text is read as instance 0",
         [](FakeLibrary &m) {
             // The row asks for instance 0 because a failed conversion that yields 0 would then
             // pass for a match. 4294967296 is 2^32, which cut to 32 bits would also be 0.
             m[0].InstanceId = "abc";
             m[1].InstanceId = "";
             m[2].InstanceId = "4294967296"; // 0 beyond 32 bits
         },
         TVX_MODEL_NONE, 0},
        {"a model type that takes no posts ends the lookup",
         [](FakeLibrary &m) {
             // Model 0 matches first and its type is refused. Model 1 declares the same id but is
             // not tried, so the post fails.
             m[0].InstanceId = m[1].InstanceId = "5";
             m[0].ModelType = 2;
         },
         TVX_MODEL_NONE},
        {"a model type that cannot be read takes no posts",
         [](FakeLibrary &m) {
             m[0].InstanceId = "5";
             m[0].Failing = {TVK_ROW_tvk_ModelMap_GetUnsignedValue};
         },
         TVX_MODEL_NONE},
        {"model type 8", [](FakeLibrary &m) {
             m[2].InstanceId = "5";
             m[2].ModelType = 8;
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Label);
        // Each row gets a fresh library of three models, so attributes and failures set by one row
        // do not carry over.
        FakeLibrary models(3);
        // Session ids up to LastSessionId are accepted, so this makes session 1 valid without
        // registering an application.
        tvxi_Session.LastSessionId = 1;
        c.Declare(models);
        // An older message waiting in the queue changes nothing.
        tvx_Model_Evaluate(TVX_MODEL_NONE, 0, 0);
        EXPECT_EQ(c.Reached, Post(1, TVX_POST_INSTANCE_BIT | c.Instance));
        auto messages = Drain();
        // One message comes from the refused evaluation above; a failed lookup adds the second,
        // which is why the checks below read index 1.
        ASSERT_EQ(c.Reached == TVX_MODEL_NONE ? 2u : 1u, messages.size());
        if (c.Reached == TVX_MODEL_NONE) {
            EXPECT_EQ(NotFound(c.Instance), messages[1].Text);
            EXPECT_EQ(TVX_SEVERITY_ERROR, messages[1].Severity);
            EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[1].Type);
        }
    }
}

TEST(PostData, ACachedInstanceIsUsedOnlyWhileItStillDeclaresTheId)
{
    FakeLibrary models(3);
    tvxi_Session.LastSessionId = 1;
    models[1].InstanceId = "5";
    EXPECT_EQ(1u, Post(1, 0x10005));
    // The first lookup asks model 0, then model 1, and stops there without asking model 2.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Asked(models));
    models.ClearLog();
    EXPECT_EQ(1u, Post(1, 0x10005));
    EXPECT_EQ(std::vector<uint32_t>{1}, Asked(models)) << "the second post uses the cache";

    // The id is handed to another model that does not declare the instance: the post goes
    // to the model that does.
    models.Release(1);
    models.Reuse(1);
    models[2].InstanceId = "5";
    // Model 1 is still the cached answer but no longer declares 5, so a new scan runs and finds
    // model 2.
    EXPECT_EQ(2u, Post(1, 0x10005));
    // A model that changed its attribute is no longer found under the old id.
    models[2].InstanceId = "6";
    // No model declares 5 now. This is the one post here that leaves a message, the single 147
    // checked at the end.
    EXPECT_EQ(TVX_MODEL_NONE, Post(1, 0x10005));
    EXPECT_EQ(2u, Post(1, 0x10006));
    EXPECT_EQ(std::vector<uint32_t>{147}, DrainCodes());
}

TEST(PostData, RefusedPostsReachNoModel)
{
    FakeLibrary models(2);
    models[0].InstanceId = "7";
    tvxi_Session.LastSessionId = 2;
    // Session 3 lies past the last id, 2. Model 0 does declare instance 7, so the session alone
    // causes the refusal.
    EXPECT_EQ(TVX_MODEL_NONE, Post(3, 0x10007));
    // Without the instance bit, 7 is not looked up as an instance id, although model 0 declares
    // it.
    EXPECT_EQ(TVX_MODEL_NONE, Post(2, 7));
    EXPECT_EQ(TVX_MODEL_NONE, Post(2, 0x20009)); // no instance bit: no destination
    uint32_t out[TVX_POST_CONTROL_WORDS];
    EXPECT_EQ(1, tvx_Session_PostData(1, nullptr, nullptr, nullptr, nullptr, out, nullptr, nullptr, nullptr));
    auto messages = Drain();
    ASSERT_EQ(4u, messages.size());
    EXPECT_EQ("TAVRE protocol:\nSessionID 3 not recognized. Unable to execute function tvx_Session_PostData.\n",
              messages[0].Text);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ(NotFound(7), messages[1].Text);
    EXPECT_EQ(NotFound(0x20009), messages[2].Text);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Session_PostData: argument InControl = NULL\n",
              messages[3].Text);
    // A refused post must not leave its session behind as the current one.
    EXPECT_EQ(0u, tvxi_Session.CurrentSessionId);
}

TEST(PostData, ANestedPostGivesTheOuterApplicationBack)
{
    FakeLibrary models(2);
    tvxi_Session.LastSessionId = 2;
    models[0].InstanceId = "1";
    models[1].InstanceId = "2";
    // The hook runs while model 0 is answering session 1, and posts to model 1 as session 2. The
    // entry it then logs shows which session is current once the inner post has returned.
    models[0].DuringPost = [](FakeInstance &) {
        EXPECT_EQ(1u, Post(2, 0x10002));
        FakeLibrary::Current().Log.push_back("back in session " + std::to_string(tvxi_Session.CurrentSessionId));
    };
    // The result is 0, the outer model, because its entry is logged before the nested one.
    EXPECT_EQ(0u, Post(1, 0x10001));
    std::vector<std::string> posts;
    for (const std::string &call : models.Log)
        if (call.rfind("PostData", 0) == 0 || call.rfind("back", 0) == 0)
            posts.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"PostData 0 session 1", "PostData 1 session 2", "back in session 1"}), posts);
    EXPECT_EQ(0u, tvxi_Session.CurrentSessionId);
}

TEST(PostData, TraceShowsBothRecords)
{
    FakeLibrary models(2);
    models[1].Failing = {TVK_ROW_tvk_Model_PostData};
    tvxi_Session_Flags = kFlagTrace;
    // Word 2 announces the three integers in ints.
    uint32_t in[TVX_POST_CONTROL_WORDS] = {0, 1, 3, 0, 0}, ints[3] = {1, 2, 3};
    uint32_t out[TVX_POST_CONTROL_WORDS] = {}, outInts[3] = {};
    // The buffer starts with text that must not reach the trace: the record may be read only after
    // the model has written it.
    char text[64] = "garbage never shown";
    EXPECT_EQ(0, tvx_Model_PostData(0, in, ints, nullptr, "ping", out, outInts, nullptr, text));
    EXPECT_STREQ("ping back", text);
    EXPECT_EQ(30u, outInts[2]);
    std::snprintf(text, sizeof text, "garbage never shown");
    tvx_Model_PostData(1, in, ints, nullptr, "ping", out, outInts, nullptr, text);
    tvxi_Session_Flags = 0;
    const std::string trace = ReadFile("kvl_trace.out");
    // Builds the expected lines of one record. Scale is 1 for the input and 10 for the answer,
    // whose third integer is 3 * 10 = 30. The answer is expected to repeat the input's control
    // words.
    auto record = [](const char *Name, uint32_t Scale) {
        std::string lines;
        const uint32_t control[] = {0, 1, 3, 0, 0, 0, 0, 0};
        for (uint32_t i = 0; i < TVX_POST_CONTROL_WORDS; ++i)
            lines += "    Control " + std::to_string(i) + " = " + std::to_string(control[i]) + "\n";
        for (uint32_t i = 0; i < 3; ++i)
            lines += "    " + std::string(Name) + " " + std::to_string(i) + " = " + std::to_string((i + 1) * Scale) +
                     "\n";
        return lines;
    };
    char exit[160];
    std::snprintf(exit, sizeof exit, "<== tvx_Model_PostData (XX, XX, XX, XX, XX, %p, %p, (nil), 'ping back') 0\n",
                  static_cast<void *>(out), static_cast<void *>(outInts));
    // Searching for one joined string also proves the order: entry line, input record, exit line,
    // output record, with nothing in between.
    EXPECT_NE(std::string::npos, trace.find("'ping', XX, XX, XX, XX)\n" + record("Integer", 1) + exit +
                                            record("Integer", 10)))
        << trace;
    // A model that refused the post wrote nothing: its output record is not read.
    const std::string refused = ", (nil), 'NULL') 0\n";
    // The trace must end with the exit line, so no output record follows it. The text shows as
    // NULL although the buffer holds characters, and the call still returns 0.
    EXPECT_EQ(refused, trace.substr(trace.size() - refused.size())) << trace;
}
