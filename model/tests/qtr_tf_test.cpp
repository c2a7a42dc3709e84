// The runtime's system-task facility: task instances over test nets, their routines'
// call order and reasons, and the tf-style routines.

#include "rt/qtr_rt.h"
#include "rt/qtr_tf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The task routines in kProbeTask are captureless lambdas, so they reach this shared list through
// a function instead of a capture. It outlives each test, which is why TearDown has to empty it.
std::vector<std::string> &calls()
{
    static std::vector<std::string> c;
    return c;
}

std::string at() { return "@" + std::to_string(qtrTime64(qtr_clock)); }

// Each routine logs its reason code, and the check routine also logs the data word, so the
// trailing 42 shows up as "check 42 1". The routines stand here as check, call, misc, size, which
// is not the order in which they run.
const QtrTask kProbeTask = {
    "$probe",
    [](int data, int reason) {
        calls().push_back("check " + std::to_string(data) + " " + std::to_string(reason));
        return 0;
    },
    [](int, int reason) {
        // The name is asked for without an instance argument, so the runtime must supply that of
        // the task whose routine is running.
        calls().push_back("call " + std::to_string(reason) + " " + qtr_tf_mipname());
        return 0;
    },
    [](int, int reason, int paramvc) {
        calls().push_back("misc " + std::to_string(reason) + " " + std::to_string(paramvc) + at());
        return 0;
    },
    [](int, int reason) {
        calls().push_back("size " + std::to_string(reason));
        return 0;
    },
    42,
};

class TaskFacility : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration has to come first because qtrTaskCall looks the task up by name. The call
        // itself runs the check, size and call routines, so every test of this fixture starts with
        // three entries already in calls().
        qtrRegisterTasks(&kProbeTask, 1);
        reg = qtrNewNet("top.tb.r", 16, true);
        net = qtrNewNet("top.tb.n", 1, false);
        inst = qtrTaskCall("$probe", "top.tb.u1",
                           {QtrTaskArg::str("kt51"), QtrTaskArg::of(reg), QtrTaskArg::of(net),
                            QtrTaskArg::constantOf(-3)});
        ASSERT_NE(inst, nullptr);
    }

    void TearDown() override
    {
        FinalCleanup();
        calls().clear();
    }

    // RukAdvanceTime leaves the events of the target step pending, so RukProcessEvents must follow
    // to run those due exactly at t.
    static void advance(uint64_t t)
    {
        const QtrTime pair = qtrTimePair(t);
        RukAdvanceTime(&pair);
        RukProcessEvents();
    }

    QtrNet *reg = nullptr;
    QtrNet *net = nullptr;
    QtrTaskInst *inst = nullptr;
};

TEST_F(TaskFacility, ElaborationRunsCheckSizeThenCall)
{
    EXPECT_EQ(calls(), (std::vector<std::string>{"check 42 1", "size 2", "call 3 top.tb.u1"}));
}

TEST_F(TaskFacility, ArgumentsAreTypedAndRead)
{
    EXPECT_EQ(qtr_tf_inump(inst), 4);
    // The index is the argument number, counted from 1. Numbers 0 and 5 lie outside the four
    // arguments and read as null parameters; only the register is writable, while the net and the
    // constant are both read-only.
    const int types[] = {QTR_TF_NULLPARAM, QTR_TF_STRING, QTR_TF_READWRITE, QTR_TF_READONLY, QTR_TF_READONLY,
                         QTR_TF_NULLPARAM};
    for (int n = 0; n <= 5; ++n)
        EXPECT_EQ(qtr_tf_itypep(n, inst), types[n]) << n;
    EXPECT_STREQ(qtr_tf_igetcstringp(1, inst), "kt51");
    EXPECT_EQ(qtr_tf_igetp(4, inst), -3);
    EXPECT_EQ(qtr_tf_igetp(2, inst), 0); /* X reads as 0 */
    EXPECT_STREQ(qtr_tf_istrgetp(2, 'h', inst), "xxxx");

    // The bytes 0x41 and 0x42 are the characters "AB", and the same value is 16706 in decimal.
    const QtrVec ab = qtrVecKnown(0x4142, 16);
    qtrNetSet(reg, &ab);
    EXPECT_EQ(qtr_tf_igetp(2, inst), 0x4142);
    EXPECT_STREQ(qtr_tf_igetcstringp(2, inst), "AB");
    EXPECT_STREQ(qtr_tf_istrgetp(2, 'h', inst), "4142");
    EXPECT_STREQ(qtr_tf_istrgetp(2, 'd', inst), "16706");
    EXPECT_STREQ(qtr_tf_istrgetp(3, 'b', inst), "x");
    EXPECT_EQ(qtr_tf_igetscalarp(3, inst), QTR_X);
    // A 16-bit argument has no scalar value, which is reported as -1.
    EXPECT_EQ(qtr_tf_igetscalarp(2, inst), -1);
}

TEST_F(TaskFacility, PutpWritesOnlyRegisters)
{
    qtr_tf_iputp(2, 7, inst);
    qtr_tf_iputp(3, 1, inst); /* a net: refused */
    EXPECT_EQ(qtr_tf_igetp(2, inst), 7);
    EXPECT_EQ(qtr_tf_igetscalarp(3, inst), QTR_X);
}

TEST_F(TaskFacility, ExprinfoCopyPropagatesBack)
{
    QtrExprInfo info{};
    ASSERT_EQ(qtr_tf_iexprinfo(2, &info, inst), &info);
    EXPECT_EQ(info.vecSize, 16);
    EXPECT_EQ(info.ngroups, 1);
    // valuep points at a copy of the register's value, so this write stays invisible to readers
    // until argument 2 is propagated.
    info.valuep[0] = qtrVecKnown(0x1234, 16);
    EXPECT_EQ(qtr_tf_igetp(2, inst), 0); /* not yet */
    EXPECT_EQ(qtr_tf_ipropagatep(2, inst), 1);
    EXPECT_EQ(qtr_tf_igetp(2, inst), 0x1234);
    QtrNodeInfo node{};
    ASSERT_EQ(qtr_tf_inodeinfo(3, &node, inst), &node);
    EXPECT_STREQ(node.symbol, "top.tb.n");
}

TEST_F(TaskFacility, MisctfHearsChangesSynchronisationDelaysAndFinish)
{
    qtr_tf_iasynchon(inst);
    qtrNetSetScalar(net, QTR_1);
    qtrNetSetScalar(net, QTR_1); /* same value: nothing */
    qtr_tf_isynchronize(inst);
    qtr_tf_isynchronize(inst); /* once per step */
    qtr_tf_isetlongdelay(100, 0, inst);
    // Advancing to the current time moves no clock but runs the synchronisation queued above,
    // which is therefore stamped @0. The delay of 100 is passed on the way to 200.
    advance(0);
    advance(200);
    qtrFinish();
    // The three elaboration entries are skipped. For reason 7 the second number is the changed
    // argument, here 3 for the net.
    const std::vector<std::string> misc(calls().begin() + 3, calls().end());
    EXPECT_EQ(misc, (std::vector<std::string>{"misc 7 3@0", "misc 8 0@0", "misc 10 0@100", "misc 9 0@200"}));
}

TEST_F(TaskFacility, StrdelputpWritesAfterTheDelay)
{
    EXPECT_EQ(qtr_tf_istrdelputp(3, 1, 'b', "1", 50, 0, inst), 1);
    EXPECT_EQ(qtr_tf_istrdelputp(2, 16, 'b', "1z0x", 60, 0, inst), 1);
    // Both refused writes return 0, for the format 'h' and for the digit 2 in binary. They would
    // have been due at 60 as well, so the register read at 70 also shows that neither was queued.
    EXPECT_EQ(qtr_tf_istrdelputp(2, 16, 'h', "ff", 60, 0, inst), 0);
    EXPECT_EQ(qtr_tf_istrdelputp(2, 16, 'b', "12", 60, 0, inst), 0);
    advance(40);
    EXPECT_EQ(qtr_tf_igetscalarp(3, inst), QTR_X);
    advance(55);
    EXPECT_EQ(qtr_tf_igetscalarp(3, inst), QTR_1);
    advance(70);
    EXPECT_STREQ(qtr_tf_istrgetp(2, 'b', inst), "0000000000001z0x");
    /* A finished write is reused. */
    EXPECT_EQ(qtr_tf_istrdelputp(3, 1, 'b', "0", 5, 0, inst), 1);
    // Delays count from the current time: 70 + 5 = 75, which lies before 80.
    advance(80);
    EXPECT_EQ(qtr_tf_igetscalarp(3, inst), QTR_0);
}

TEST_F(TaskFacility, WorkAreaTimeIdsAndPlusArguments)
{
    int area = 0;
    qtr_tf_isetworkarea(&area, inst);
    EXPECT_EQ(qtr_tf_igetworkarea(inst), &area);
    advance(0x10);
    // The 9 is there to be overwritten, proving that the call stores the high word even when it is
    // 0.
    uint32_t high = 9;
    EXPECT_EQ(qtr_tf_getlongtime(&high), 0x10u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(qtr_tf_gettimeunit(), -12);
    qtrSetTavreId(5);
    EXPECT_EQ(qtr_tf_gettavreid(), 5u);
    // Arguments are stored with their plus sign but searched without it. The result is the text
    // after the match, so a full match gives an empty string and only a missing argument gives
    // null.
    qtrSetPlusArgs({"+maxdelays", "+seed=17"});
    ASSERT_NE(mc_scan_plusargs("maxdelays"), nullptr);
    EXPECT_STREQ(mc_scan_plusargs("maxdelays"), "");
    EXPECT_STREQ(mc_scan_plusargs("seed="), "17");
    EXPECT_EQ(mc_scan_plusargs("mindelays"), nullptr);
}

TEST_F(TaskFacility, DriveAndReadArgumentsDirectly)
{
    // Argument 3 is a net, which qtr_tf_iputp refuses to write; this routine does drive it.
    rukTavre_propagate_scalar(inst, 3, QTR_0);
    EXPECT_EQ(qtr_tf_igetscalarp(3, inst), QTR_0);
    const QtrVec v = qtrVecKnown(0xBEEF, 16);
    rukTavre_propagate(inst, 2, &v);
    EXPECT_EQ(rukTavre_get_pval(inst, 2)->val, 0xBEEFu);
    EXPECT_EQ(rukTavre_isStrengthVector(inst, 2), 0);
}

TEST_F(TaskFacility, UnknownTaskIsAnError)
{
    static std::string errors;
    qtrSetTextSink([](int kind, const char *text) {
        if (kind == 1)
            errors += text;
    });
    EXPECT_EQ(qtrTaskCall("$nosuch", "top", {}), nullptr);
    EXPECT_EQ(errors, "QTR error, unknown system task $nosuch\n");
    // The fixture's TearDown does not reset the sink itself, so the test does it here.
    qtrSetTextSink(nullptr);
}

TEST(TaskFacilityTavreMode, DesignCallsOutsideTasksAreEmulated)
{
    // No fixture is used, so no task instance exists. Outside a task the argument count is 0, and
    // Tavre mode answers 2 with a first argument of 0, until FinalCleanup ends the mode.
    EXPECT_EQ(qtr_tf_nump(), 0);
    QtrInitTavreMode(nullptr);
    EXPECT_EQ(qtr_tf_nump(), 2);
    EXPECT_EQ(qtr_tf_getp(1), 0);
    EXPECT_EQ(mc_scan_plusargs("maxdelays"), nullptr);
    FinalCleanup();
}

} // namespace
