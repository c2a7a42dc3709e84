// Session messages as a host sees them: the getters, the order of the queue and the
// Fatal record in the API trace file.

#include <string>

#include <gtest/gtest.h>

#include "tavre_host.h"

using tavre_test::Host;
using tavre_test::ReadFile;

// Every message carries a different number in its text, so a lost, repeated or swapped record
// shows up in the comparison.
TEST(Messages, QueueKeepsOrderWhileItGrows)
{
    Host host;
    // Each refused Begin queues message 9 naming its own version text.
    for (int i = 0; i < 70; ++i) {
        std::string version = "v9." + std::to_string(i);
        EXPECT_EQ(1, host->tvx_Session_Begin(version.c_str(), TVX_APP_LOGIC, "host"));
    }
    auto messages = host.Drain();
    // The count is asserted because the loop below indexes the vector up to 69.
    ASSERT_EQ(70u, messages.size());
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(9u, messages[i].Code);
        // The library's text spans two lines, and the drained text ends each of them with a
        // newline.
        EXPECT_EQ("The application was integrated with TAVRE version 'v9." + std::to_string(i) +
                      "', and\nis incompatible with the installed TAVRE version 'v1.2'.\n",
                  messages[i].Text);
    }
    EXPECT_EQ(0, host->tvx_Session_GetMessageStatus());
}

// With no message waiting, each getter returns a fixed default and writes a Fatal record to the
// trace file. That record is not queued, as otherwise the next getter would find a message to
// read.
TEST(Messages, EmptyQueueGettersReportToTheTraceFile)
{
    Host host;
    EXPECT_EQ(0, host->tvx_Session_GetMessageStatus());
    EXPECT_EQ(0u, host->tvx_Message_GetSeverity());
    EXPECT_EQ(TVX_MSGTYPE_INTERFACE, host->tvx_Message_GetType());
    EXPECT_EQ(0u, host->tvx_Message_GetCode());
    EXPECT_EQ(0u, host->tvx_Message_GetFormat());
    EXPECT_EQ(TVX_MODEL_NONE, host->tvx_Message_GetModel());
    // Both outputs start with values other than zero and null, so the checks below prove that
    // GetText overwrites them even when it has nothing to deliver.
    uint32_t count = 7;
    const char **lines = reinterpret_cast<const char **>(&count);
    host->tvx_Message_GetText(&count, &lines);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, lines);
    host->tvx_Message_Release();
    // Nothing was queued by the empty reads.
    EXPECT_EQ(0, host->tvx_Session_GetMessageStatus());

    const std::string trace = ReadFile("kvl_trace.out");
    // Each of the seven calls must have left its own record, told apart by the function name in
    // the text.
    for (const char *function : {"tvx_Message_GetSeverity", "tvx_Message_GetType", "tvx_Message_GetCode",
                                 "tvx_Message_GetFormat", "tvx_Message_GetModel", "tvx_Message_GetText",
                                 "tvx_Message_Release"}) {
        std::string record = std::string("Severity: [Fatal];    Type: [Interface];    Code: [0]    "
                                         "Model: [4294967294]  \nTAVRE protocol: function '") +
                             function + "' was called but there were no messages to retrieve.\n\n";
        EXPECT_NE(std::string::npos, trace.find(record)) << function;
    }
}

// One Fatal message and one Note are queued, but only the Fatal one may reach the trace file,
// since tracing was never switched on.
TEST(Messages, FatalMessagesAreWrittenToTheTraceFileWithTracingOff)
{
    Host host;
    host->tvx_Session_Begin("v1.2", 3, "host"); // type 3: Fatal 10
    // The refused call before this one does not stop a correct Begin from starting the session,
    // which is why the test ends with tvx_Session_End.
    host->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host"); // Note 142: not traced
    auto messages = host.Drain();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(10u, messages[0].Code);
    EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function tvx_Session_Begin: argument ApplicationType = 3\n",
              messages[0].Text);
    EXPECT_EQ(142u, messages[1].Code);

    const std::string trace = ReadFile("kvl_trace.out");
    // The header, then the record: date line, four-part header, text.
    EXPECT_EQ(0u, trace.find("\n## Trace Data:\n## @(#) File Generated: "));
    EXPECT_NE(std::string::npos, trace.find("## Hardware Platform:   x86_linux\n"));
    // The search begins at the severity and leaves out the date line before it, whose content
    // changes from run to run.
    EXPECT_NE(std::string::npos,
              trace.find("Severity: [Fatal];    Type: [Interface];    Code: [10]    Model: [4294967294]  \n"
                         "TAVRE protocol:\nBad argument to TAVRE function tvx_Session_Begin: "
                         "argument ApplicationType = 3\n\n"));
    EXPECT_EQ(std::string::npos, trace.find("Code: [142]"));
    host->tvx_Session_End();
}
