// Faulty-circuit copies and timing-constraint modes as a host sees them through the
// shared library, on the configurable test model.

#include <cstdint>
#include <string>
#include <vector>

#include "eval_host_fixture.h"

using eval_host_test::ModelHost;

namespace {

constexpr uint32_t kAllConstraints = 0xFFFFFFFFu;

std::string Protocol(const std::string &Text) { return "TAVRE protocol:\n" + Text; }

} // namespace

TEST_F(ModelHost, ACopyDivergesFromItsGoodModelAndConvergesAgain)
{
    Begin(TVX_APP_FAULT);
    Ready(0); // the good model's events of the DC evaluation stay unread
    uint32_t copy = 7;
    EXPECT_EQ(0, host->tvx_Model_DivergeFault(0, 0x33, &copy));
    EXPECT_EQ(1u, copy);
    const tvxtm_Call diverge = model.Calls(TVK_ROW_tvk_Model_DivergeFault).back();
    EXPECT_EQ(1u, diverge.Args[1]);
    EXPECT_EQ(0x33u, diverge.Args[2]);

    // The copy starts with no events of its own; the good model keeps its own.
    uint32_t flags = 7;
    host->tvx_Model_CheckEvents(1, &flags);
    EXPECT_EQ(0u, flags);
    host->tvx_Model_CheckEvents(0, &flags);
    EXPECT_EQ(TVX_EVENT_OUTPUT, flags);

    uint32_t result = 7;
    host->tvx_Model_ConvergeFault(1, &result);
    EXPECT_EQ(1u, result) << "the copy behaves like its good model";
    const uint32_t ports[] = {0}, values[] = {1};
    host->tvx_Model_SetPortValues(1, 1, ports, values);
    host->tvx_Model_Evaluate(1, 0, 10);
    host->tvx_Model_ConvergeFault(1, &result);
    EXPECT_EQ(0u, result);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());

    // Copies are made from good models, and only copies converge.
    host->tvx_Model_DivergeFault(1, 0x34, &copy);
    EXPECT_EQ(TVX_MODEL_NONE, copy);
    result = 7;
    host->tvx_Model_ConvergeFault(0, &result);
    EXPECT_EQ(0u, result);
    auto messages = host.Drain();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(Protocol("Call to tvx_Model_DivergeFault must diverge from a good\ncircuit model, not a faulty circuit "
                       "model.\n"),
              messages[0].Text);
    EXPECT_EQ(1u, messages[0].Model);
    EXPECT_EQ(Protocol("Call to tvx_Model_ConvergeFault must converge a faulty\ncircuit model, not a good circuit "
                       "model.\n"),
              messages[1].Text);
    EXPECT_EQ(0u, messages[1].Model);
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[1].Severity);
}

TEST_F(ModelHost, AFailedDivergenceLeavesNoCopy)
{
    Begin(TVX_APP_FAULT);
    Ready(0);
    uint32_t copy = 7;
    model.Entry(TVK_ROW_tvk_Model_DivergeFault).FailOnCall = 1;
    host->tvx_Model_DivergeFault(0, 1, &copy);
    EXPECT_EQ(TVX_MODEL_NONE, copy);
    // Data that names another model, or none, is refused as at creation.
    for (uint32_t data : {TVXTM_DATA_WRONG_KEY, TVXTM_DATA_NULL}) {
        model->Model.ReturnedData = data;
        copy = 7;
        host->tvx_Model_DivergeFault(0, 2, &copy);
        EXPECT_EQ(TVX_MODEL_NONE, copy);
    }
    model->Model.ReturnedData = TVXTM_DATA_NORMAL;
    host->tvx_Model_DivergeFault(0, 3, &copy);
    EXPECT_EQ(4u, copy) << "a fault session does not hand out the ids of failed copies again";
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());

    // The good model's copies are the one that was made: released first with it.
    host->tvx_Model_Release(0);
    const std::vector<tvxtm_Call> releases = model.Calls(TVK_ROW_tvk_Model_Release);
    ASSERT_EQ(2u, releases.size());
    EXPECT_EQ(4u, releases[0].Key);
    EXPECT_EQ(0u, releases[1].Key);
}

TEST_F(ModelHost, ConstraintModesSwitchAllConstraintsOfAModel)
{
    Begin(TVX_APP_LOGIC, 2);
    uint32_t mode = 7;
    host->tvx_Constraint_GetMode(0, 0, &mode);
    EXPECT_EQ(1u, mode);
    host->tvx_Constraint_SetMode(0, kAllConstraints, 0);
    host->tvx_Constraint_GetMode(0, kAllConstraints, &mode);
    EXPECT_EQ(0u, mode);
    host->tvx_Constraint_SetMode(0, kAllConstraints, 2);
    host->tvx_Constraint_SetMode(0, 3, 1);
    host->tvx_Constraint_GetMode(0, kAllConstraints, &mode);
    EXPECT_EQ(0u, mode);
    auto messages = host.Drain();
    ASSERT_EQ(3u, messages.size());
    const std::string bad = "Bad argument to TAVRE function ";
    EXPECT_EQ(Protocol(bad + "tvx_Constraint_GetMode: argument Constraint = 0\n"), messages[0].Text);
    EXPECT_EQ(Protocol(bad + "tvx_Constraint_SetMode: argument ConstraintMode = 2\n"), messages[1].Text);
    EXPECT_EQ(Protocol(bad + "tvx_Constraint_SetMode: argument Constraint = 3\n"), messages[2].Text);

    // Every model at once; with debug on the host is told that it asked for all.
    host->tvx_Session_Command("debug on");
    host->tvx_Constraint_SetMode(TVX_MODEL_ALL, kAllConstraints, 0);
    messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(137u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_WARNING, messages[0].Severity);
    host->tvx_Constraint_GetMode(1, kAllConstraints, &mode);
    EXPECT_EQ(0u, mode);
}
