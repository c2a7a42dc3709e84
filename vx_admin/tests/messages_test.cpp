// The message functions: level test, outputs and their default.

#include "messages.h"

#include "message_recorder.h"

#include <gtest/gtest.h>

namespace {

TEST(VxAdminTarnMessage, ShowsOnlyLevelsUpToTheChosenOne)
{
    MessageRecorder recorder(1);
    tarn_message(0, "standard\n");
    tarn_message(1, "verbose\n");
    tarn_message(2, "debug\n");
    tarn_message(0, nullptr);
    tarn_messagef(1, "%s=%d\n", "count", 3);
    tarn_messagef(2, "%s\n", "hidden");
    EXPECT_EQ(recorder.messages(), "standard\nverbose\ncount=3\n");
}

// A warning without its own final newline still ends its line; a question is refused
// without a word.
TEST(VxAdminTarnMessage, PrintsToStandardOutputByDefault)
{
    tarn_error_level = 0;
    testing::internal::CaptureStdout();
    tarn_message(0, "Ready\n");
    tarn_message(1, "not shown\n");
    tarn_warningf("Error: Cannot open %s\n", "x");
    tarn_warning(nullptr);
    tarn_warning("Can't open file: y");
    EXPECT_EQ(ask_user("Do you wish to create it?"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Ready\nError: Cannot open x\nCan't open file: y\n");
}

TEST(VxAdminTarnMessage, RestoresThePreviousSink)
{
    {
        MessageRecorder recorder;
        tarn_warning("recorded");
        EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"recorded"});
    }
    testing::internal::CaptureStdout();
    tarn_warning("printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "printed\n");
}

} // namespace
