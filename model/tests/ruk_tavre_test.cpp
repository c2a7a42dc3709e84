// The model-instance task "$ruk_tavre" on the runtime alone, with the test model as the
// interface model: creation and binding, inputs sent at the synchronisation, outputs
// driven after their delays (64-bit ones too), the argument and port faults, window
// deposits, the control arguments, the delay range, session messages, and task calls
// whose binding or creation failed.

#include "kt51_bench.h"

#include "src/ruk_tavre.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using kt51bench::TaskBench;
using kt51bench::bitsOf;
using kt51bench::of;
using kt51bench::str;
using S = std::vector<std::string>;


class RukTavre : public ::testing::Test {
protected:
    // Settings the model needs while it is created, such as OutputDelay, must be made through this
    // before create() is called, because creation already evaluates the model.
    tvxtm_Control &tm() { return bench.testModel().Control(); }

    uint32_t idOf(const char *path) { return rukModelId(rukFindInstance(path)); }

    /* "$ruk_tavre" for tmodel in `path`, no log file, no control arguments: arguments 4
     * to 6 are the attribute group that opens the groups, `groups` follow from 7 on. */
    QtrTaskInst *create(const char *path, std::vector<QtrTaskArg> groups)
    {
        // The fixed attribute group is needed even when a test has no attributes of its own:
        // without an "attr" the task makes the model but binds none of the groups.
        std::vector<QtrTaskArg> args = {str("tmodel"), str("0"), str(""), str("attr"), str("vxmInstanceId"), str("1")};
        args.insert(args.end(), groups.begin(), groups.end());
        return bench.call("$ruk_tavre", path, args);
    }

    TaskBench bench;
};

TEST_F(RukTavre, ModelFollowsItsInputNetsAndDrivesOutputsAfterTheirDelays)
{
    tm().Model.OutputDelay = 250;
    QtrNet *a = bench.net("top.tb.A"), *b = bench.net("top.tb.B");
    QtrNet *y = bench.net("top.tb.Y"), *y1 = bench.reg("top.tb.Y1"), *y2 = bench.reg("top.tb.Y2");
    QtrNet *z = bench.net("top.tb.Z"), *z1 = bench.reg("top.tb.Z1"), *z2 = bench.reg("top.tb.Z2");
    bench.watch({y1, y2, z1, z2});
    // An "in" group is the keyword and one net. An "out" group is the keyword, the net that is
    // read and then one register for each of the port's two drivers. The last part of a net's path
    // names the port.
    create("top.tb.u1", {str("in"), of(a), str("in"), of(b), str("out"), of(y), of(y1), of(y2), str("out"),
                         of(z), of(z1), of(z2)});
    const uint32_t id = idOf("top.tb.u1");
    ASSERT_NE(id, TVX_MODEL_NONE);
    EXPECT_EQ(bench.attribute(id, "InstanceName"), "top.tb.u1");

    // With B still X, A = 1 settles only Z, which falls at 1000 + 250 = 1250. B = 1 then raises Y
    // at 2250, and A = 0 changes both outputs at 3250. The strong drivers have no entry at 250
    // because they stay X, while the weak ones let go.
    bench.at(1000, a, "1");
    bench.at(2000, b, "1");
    bench.at(3000, a, "0");
    bench.run(4000);
    // Y = A and B, Z = not A; the test model's ports have two drivers, the second one
    // for weak values.
    EXPECT_EQ(bench.changes(), (S{"250 top.tb.Y2 z", "250 top.tb.Z2 z", "1250 top.tb.Z1 0", "2250 top.tb.Y1 1",
                                  "3250 top.tb.Y1 0", "3250 top.tb.Z1 1"}));
    EXPECT_EQ(bench.errors(), "");
}

TEST_F(RukTavre, OutputWithoutDelayDrivesTheNetInTheSameStep)
{
    tm().Model.OutputDelay = 0;
    QtrNet *a = bench.net("top.tb.A"), *z = bench.net("top.tb.Z"), *z1 = bench.reg("top.tb.Z1");
    QtrNet *z2 = bench.reg("top.tb.Z2");
    bench.watch({z1});
    create("top.tb.u1", {str("in"), of(a), str("out"), of(z), of(z1), of(z2)});
    bench.at(1000, a, "1");
    // The run ends at the very time of the input change, so an output that came even one tick
    // later would be missed.
    bench.run(1000);
    EXPECT_EQ(bench.changes(), S{"1000 top.tb.Z1 0"});
}

TEST_F(RukTavre, DelaysOfThirtyTwoBitsAndMoreKeepTheirHighWord)
{
    // An output and a wake-up 2^32 ticks and more ahead: with their low words alone they
    // would come at once.  A model of two time words may give such delays.
    tm().Model.TimeWords = 2;
    tm().Model.OutputDelay = 0;
    // The delay is given as high word 1 and low word 5, which makes 2^32 + 5 ticks; the wake-up
    // below uses 1 and 0, exactly 2^32.
    tm().Model.ExtraOutput = tvxtm_OutputEvent{1, 2 /* Y */, TVX_LOGIC_1, 1, 5, 0};
    tm().Model.ExtraWakeup = tvxtm_WakeupEvent{1, 1, 0};
    QtrNet *y = bench.net("top.tb.Y"), *y1 = bench.reg("top.tb.Y1"), *y2 = bench.reg("top.tb.Y2");
    bench.watch({y1});
    create("top.tb.u1", {str("out"), of(y), of(y1), of(y2)});
    // The extra events are wanted from the evaluation during creation only. Left enabled, they
    // would be sent again when the wake-up evaluates the model. Clearing the log then makes that
    // wake-up the single evaluation counted below.
    tm().Model.ExtraOutput.Enable = 0;
    tm().Model.ExtraWakeup.Enable = 0;
    bench.testModel().ClearLog();

    const uint64_t later = uint64_t(1) << 32;
    bench.run(later + 10);
    EXPECT_EQ(bench.changes(), S{std::to_string(later + 5) + " top.tb.Y1 1"});
    const std::vector<tvxtm_Call> evaluations = bench.testModel().Calls(TVK_ROW_tvk_Model_Evaluate);
    ASSERT_EQ(evaluations.size(), 1u);
    EXPECT_EQ(evaluations[0].Args[1], 1u); // time high
    EXPECT_EQ(evaluations[0].Args[2], 0u); // time low
    EXPECT_EQ(bench.errors(), "");
}

// Records the pairs of every tvk_Model_SetPortValues.
int RecordPairs(void *data, tvxtm_Call *call)
{
    // The hook data is the test's list of calls. Args[1] is the number of pairs, and Args[2] and
    // Args[3] hold the addresses of the port and value arrays. The pairs are copied out, so the
    // record does not depend on how long those arrays live.
    auto *calls = static_cast<std::vector<std::vector<std::pair<uint32_t, uint32_t>>> *>(data);
    const auto *ports = reinterpret_cast<const uint32_t *>(call->Args[2]);
    const auto *values = reinterpret_cast<const uint32_t *>(call->Args[3]);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uintptr_t i = 0; i < call->Args[1]; ++i)
        pairs.emplace_back(ports[i], values[i]);
    calls->push_back(pairs);
    return 0;
}

TEST_F(RukTavre, ChangesOfABusWithinAStepGoInOneCallAtTheSynchronisation)
{
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> calls;
    tvxtm_Entry &entry = bench.testModel().Entry(TVK_ROW_tvk_Model_SetPortValues);
    // The hook must be in place before create(), since the initial X values are sent during
    // creation and are part of what is checked.
    entry.Before = RecordPairs;
    entry.HookData = &calls;
    QtrNet *ab = bench.net("top.tb.AB", 2);
    create("top.tb.u1", {str("in"), of(ab)});
    // Bit 0 is port A (the bus's LSB port), bit 1 port B; X at first, sent bit by bit.
    using P = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(calls, (std::vector<P>{{{0, TVX_LOGIC_X}}, {{1, TVX_LOGIC_X}}}));
    calls.clear();

    // The two changes at 1000 merge into one call with the final value 11, so the intermediate 01
    // is never sent by itself. At 2000 only bit 0 differs from what was sent before, so only port
    // A goes out, and the repeated value adds nothing.
    bench.at(1000, ab, "01");
    bench.at(1000, ab, "11");
    bench.at(2000, ab, "10");
    bench.at(2000, ab, "10"); // no change at all
    bench.run(3000);
    EXPECT_EQ(calls, (std::vector<P>{{{0, TVX_LOGIC_1}, {1, TVX_LOGIC_1}}, {{0, TVX_LOGIC_0}}}));
}

TEST_F(RukTavre, FaultsOfTheGroupsAreReportedAndTheRestIsBound)
{
    struct Case {
        const char *name;
        // A plain function pointer, filled by captureless lambdas, so each case makes its nets in
        // the bench only when its turn comes.
        std::vector<QtrTaskArg> (*groups)(TaskBench &);
        std::string errors;
    };
    // Argument numbers in the messages count from 1, and the tested groups start at 7. In the
    // keyword case, "in" is 7 and net A is 8, so net B stands at 9, where the next keyword is due.
    // In the group cut short, 9 is the missing value. The long runs of spaces belong to the
    // messages and must stay as they are.
    const Case cases[] = {
        {"bus width",
         [](TaskBench &b) { return std::vector<QtrTaskArg>{str("in"), of(b.net("top.w.AB", 3))}; },
         "width of vector in template and model                                   dont match \n"},
        {"unknown port",
         [](TaskBench &b) { return std::vector<QtrTaskArg>{str("in"), of(b.net("top.p.Q"))}; },
         "ruk_tavre has a port name that                               does not exist in the model \n"},
        {"unknown window",
         [](TaskBench &b) { return std::vector<QtrTaskArg>{str("window"), of(b.net("top.v.NOPE"))}; },
         "Could not get window \"NOPE\" for                           instance of model type tmodel\n"},
        {"keyword not a string",
         [](TaskBench &b) {
             return std::vector<QtrTaskArg>{str("in"), of(b.net("top.k.A")), of(b.net("top.k.B"))};
         },
         "Invalid argument: 9 (T:10)\n"},
        {"unknown keyword",
         [](TaskBench &b) { return std::vector<QtrTaskArg>{str("inn"), of(b.net("top.u.A"))}; },
         "Invalid argument: 7 (S:inn)\n"},
        {"group cut short",
         [](TaskBench &) { return std::vector<QtrTaskArg>{str("attr"), str("DelayRange")}; },
         "Invalid argument: 9 (T:0)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        create((std::string("top.") + c.name).c_str(), c.groups(bench));
        // Reading the errors also empties them, so each case sees its own message alone.
        EXPECT_EQ(bench.errors(), c.errors);
    }
    // The groups before a fault are bound.
    QtrNet *a = bench.net("top.f.A");
    tm().Model.OutputDelay = 0;
    QtrNet *z = bench.net("top.f.Z"), *z1 = bench.reg("top.f.Z1"), *z2 = bench.reg("top.f.Z2");
    // The groups for A and Z come before the faulty Q. A = 1 at 100 must therefore still drive Z1
    // to 0, in the same step because the output delay is 0.
    create("top.f.u", {str("in"), of(a), str("out"), of(z), of(z1), of(z2), str("in"), of(bench.net("top.f.Q"))});
    EXPECT_EQ(bench.errors(), "ruk_tavre has a port name that                               does not exist in the model \n");
    bench.at(100, a, "1");
    bench.run(100);
    EXPECT_EQ(bitsOf(z1), "0");
}

TEST_F(RukTavre, WithoutAttrTheModelIsMadeButNothingIsBound)
{
    QtrNet *a = bench.net("top.tb.A");
    // The net in second place means that no "attr" opens the groups, so the later "in" group is
    // not bound. The model is still evaluated once at creation, but the change of A at 10 never
    // reaches it.
    bench.call("$ruk_tavre", "top.tb.u1", {str("tmodel"), of(a), str("in"), of(a)});
    const uint32_t id = idOf("top.tb.u1");
    ASSERT_NE(id, TVX_MODEL_NONE);
    EXPECT_EQ(bench.attribute(id, "InstanceName"), "top.tb.u1");
    EXPECT_EQ(bench.testModel().Calls(TVK_ROW_tvk_Model_SetPortValues).size(), 0u);
    EXPECT_EQ(bench.testModel().Calls(TVK_ROW_tvk_Model_DCEvaluate).size(), 1u);
    bench.at(10, a, "1");
    bench.run(10);
    EXPECT_EQ(bench.testModel().Calls(TVK_ROW_tvk_Model_SetPortValues).size(), 0u);
    EXPECT_EQ(bench.errors(), "");
}

// The plus-arguments set the range first; the runtime's selection (typical by default)
// is set after them and ends as the value.
TEST_F(RukTavre, DelayRangeEndsAsTheRuntimesSelection)
{
    struct Case {
        std::vector<std::string> plusArgs;
        int delaySet;
        std::vector<std::string> setValues; /* DelayRange's values in the order set */
    };
    // The range follows neither the first nor the last plus-argument: "+mindelays" wins although
    // it comes after "+maxdelays", and "+typdelays" wins although it comes before it. The delay
    // set then has the last word, with -1 giving TYP, 0 MIN and 1 MAX.
    const Case cases[] = {
        {{}, -1, {"TYP"}},
        {{}, 0, {"MIN"}},
        {{}, 1, {"MAX"}},
        {{"+override_model_delays", "+maxdelays"}, -1, {"MAX", "TYP"}},
        {{"+override_model_delays", "+maxdelays"}, 0, {"MAX", "MIN"}},
        {{"+override_model_delays", "+maxdelays", "+mindelays"}, 1, {"MIN", "MAX"}},
        {{"+override_model_delays", "+typdelays", "+maxdelays"}, 0, {"TYP", "MIN"}},
        {{"+override_model_delays"}, 1, {"MAX"}},
        // Without the override the plus-arguments set nothing.
        {{"+mindelays"}, 1, {"MAX"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string path = "top.tb.u" + std::to_string(n++);
        SCOPED_TRACE(path);
        qtrSetPlusArgs(c.plusArgs);
        qtrSetDelaySet(c.delaySet);
        // The log keeps the calls of earlier rounds, so the count taken here marks where this
        // round's calls begin. The new path in each round gives a new instance.
        const size_t before = bench.testModel().Calls(TVK_ROW_tvk_Attribute_SetValue).size();
        create(path.c_str(), {str("attr"), str("DelayRange"), str("MIN")});
        const uint32_t id = idOf(path.c_str());
        std::vector<std::string> rangesSet;
        const std::vector<tvxtm_Call> calls = bench.testModel().Calls(TVK_ROW_tvk_Attribute_SetValue);
        for (size_t i = before; i < calls.size(); ++i)
            if (calls[i].Key == id && calls[i].Args[1] == 2) /* DelayRange is attribute 2 of the test model */
                rangesSet.push_back(calls[i].Text);
        /* The "attr" group's MIN comes first. */
        ASSERT_FALSE(rangesSet.empty());
        EXPECT_EQ(rangesSet.front(), "MIN");
        // The first entry is the group's own MIN and is left out. The assertion above also guards
        // this step, since begin() + 1 is not valid on an empty list.
        EXPECT_EQ(std::vector<std::string>(rangesSet.begin() + 1, rangesSet.end()), c.setValues);
        EXPECT_EQ(bench.attribute(id, "DelayRange"), c.setValues.back());
    }
}

TEST_F(RukTavre, AttributesAndTheLogFileAreSetBeforeInitialisation)
{
    // Here the second argument is "1" and the third names the log file, whereas create() passes
    // "0" and an empty name for no log.
    bench.call("$ruk_tavre", "top.tb.u1",
               {str("tmodel"), str("1"), str("tm.log"), str("attr"), str("MemoryFile"), str("prog"), str("attr"),
                str("TimingVersion"), str("TM-FAST")});
    const uint32_t id = idOf("top.tb.u1");
    EXPECT_EQ(bench.attribute(id, "MemoryFile"), "prog");
    EXPECT_EQ(bench.attribute(id, "TimingVersion"), "TM-FAST");
    // The session library keeps the name for the model's stimulus log and passes the
    // command on.
    const std::vector<tvxtm_Call> commands = bench.testModel().Calls(TVK_ROW_tvk_Model_Command);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_STREQ(commands[0].Text, "SetLogFile tm.log");
    EXPECT_EQ(bench.errors(), "");
}

TEST_F(RukTavre, WindowNetsAreDepositedIntoWritableWindows)
{
    // REG is writable and 4 bits wide; COUNT is read-only.
    QtrNet *reg = bench.reg("top.tb.REG", 4), *count = bench.reg("top.tb.COUNT", 8);
    // Each instance takes its window from the last part of the net's path, so all three can bind a
    // REG of a different width: 4, 2 and 6 bits against a window of 4.
    QtrNet *shortReg = bench.reg("top.s.REG", 2), *longReg = bench.reg("top.l.REG", 6);
    create("top.tb.u1", {str("window"), of(reg), str("window"), of(count)});
    create("top.s.u1", {str("window"), of(shortReg)});
    create("top.l.u1", {str("window"), of(longReg)});
    bench.at(100, reg, "1z0x");
    bench.at(100, count, "00000011");
    bench.at(100, shortReg, "11");
    // Text runs from the highest bit down, so the window keeps the last four characters, 1001, and
    // drops the leading 10. For the same reason "1z0x" is stored as X, 0, Z, 1.
    bench.at(100, longReg, "101001");
    bench.run(100);

    // The values are copied before the window is released, because GetValue only hands out a
    // pointer to them.
    auto window = [&](const char *path) {
        const uint32_t *values = nullptr;
        bench.tvx().tvx_Window_GetValue(idOf(path), 1 /* REG */, 0, &values);
        std::vector<uint32_t> out(values, values + 4);
        bench.tvx().tvx_Window_Release(idOf(path), 1, 0);
        return out;
    };
    // Bit 0 first; a short text leaves the upper bits 0, a long one is cut.
    EXPECT_EQ(window("top.tb.u1"), (std::vector<uint32_t>{TVX_LOGIC_X, TVX_LOGIC_0, TVX_LOGIC_Z, TVX_LOGIC_1}));
    EXPECT_EQ(window("top.s.u1"), (std::vector<uint32_t>{TVX_LOGIC_1, TVX_LOGIC_1, TVX_LOGIC_0, TVX_LOGIC_0}));
    EXPECT_EQ(window("top.l.u1"), (std::vector<uint32_t>{TVX_LOGIC_1, TVX_LOGIC_0, TVX_LOGIC_0, TVX_LOGIC_1}));
    // One write for each of the three REG windows.
    EXPECT_EQ(bench.testModel().Calls(TVK_ROW_tvk_Window_SetValue).size(), 3u) << "none for COUNT";
}

TEST_F(RukTavre, ControlArgumentsSendCommandsAndDumpsAndAreReset)
{
    QtrNet *modelCmd = bench.reg("top.tb.mc"), *sessionCmd = bench.reg("top.tb.sc");
    QtrNet *dump = bench.reg("top.tb.dm");
    // Control arguments start at the fourth place: the model command trigger, the session command
    // trigger, the command text shared by both, the dump trigger and the dump file name.
    bench.call("$ruk_tavre", "top.tb.u1",
               {str("tmodel"), str("0"), str(""), of(modelCmd), of(sessionCmd), str("Shout loudly"), of(dump),
                str("dump.out")});
    bench.testModel().ClearLog();
    bench.at(100, modelCmd, "1");
    bench.at(200, sessionCmd, "1");
    bench.at(300, dump, "1");
    bench.run(300);
    const std::vector<tvxtm_Call> commands = bench.testModel().Calls(TVK_ROW_tvk_Model_Command);
    // Three triggers lead to only two model commands. At 100 the text goes to the model, at 200
    // the same text goes to the session, which reports an error instead of passing it on, and at
    // 300 the dump trigger becomes a DumpMemory command with the file name.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_STREQ(commands[0].Text, "Shout loudly");
    EXPECT_STREQ(commands[1].Text, "DumpMemory dump.out");
    // The session knows no command "Shout".
    EXPECT_NE(bench.errors().find("Error: "), std::string::npos);
    // The task puts each trigger back to 0, so writing 1 again counts as a new change.
    for (QtrNet *n : {modelCmd, sessionCmd, dump})
        EXPECT_EQ(bitsOf(n), "0") << n->path;
}

TEST_F(RukTavre, WithoutCommandTextTheEnvironmentGivesItAndNoDumpFileIsAWarning)
{
    setenv("RUK_TAVRE_CMD", "Whisper", 1);
    QtrNet *modelCmd = bench.reg("top.tb.mc"), *dump = bench.reg("top.tb.dm");
    // The null parameters hold the places of the session trigger and the command text, so that the
    // dump trigger and its file name keep their positions.
    bench.call("$ruk_tavre", "top.tb.u1",
               {str("tmodel"), str("0"), str(""), of(modelCmd), QtrTaskArg{QTR_TF_NULLPARAM, "", nullptr, 0},
                QtrTaskArg{QTR_TF_NULLPARAM, "", nullptr, 0}, of(dump), str("")});
    bench.testModel().ClearLog();
    bench.at(100, modelCmd, "1");
    bench.at(200, dump, "1");
    bench.run(200);
    EXPECT_EQ(bench.display(), "env-var RUK_TAVRE_CMD: Whisper\n");
    EXPECT_EQ(bench.errors(), "  mem$dump$file invalid, do$mem$dump ignored\n");
    const std::vector<tvxtm_Call> commands = bench.testModel().Calls(TVK_ROW_tvk_Model_Command);
    // Only the command at 100 reaches the model. The dump is dropped for lack of a file name, yet
    // its trigger is still set back to 0.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_STREQ(commands[0].Text, "Whisper");
    EXPECT_EQ(bitsOf(dump), "0");
}

TEST_F(RukTavre, SessionMessagesArePrintedByTheirSeverityTraceAsANote)
{
    tvxtm_Entry &entry = bench.testModel().Entry(TVK_ROW_tvk_Model_DCEvaluate);
    // Creation evaluates the model, so the hook must be set before create() for the messages to be
    // sent while the task is running.
    entry.Before = kt51bench::SendTraceAndError;
    entry.HookData = &bench.testModel();
    create("top.tb.u1", {});
    const std::string display = bench.display(), errors = bench.errors();
    // rfind with position 0 can match only at the start, so this checks the prefix. The trace goes
    // to the display and the error to the error text.
    EXPECT_EQ(display.rfind("Note: ", 0), 0u) << display;
    EXPECT_NE(display.find("traced along\n"), std::string::npos) << display;
    EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("went wrong\n"), std::string::npos) << errors;
    EXPECT_EQ(bench.sessionMessages(), "") << "every message was taken";
}

TEST_F(RukTavre, FailedCreationReportsOnceAndTheTaskCallsNothingMore)
{
    QtrNet *modelCmd = bench.reg("top.tb.mc");
    bench.call("$ruk_tavre", "top.tb.u1", {str("nosuch"), str("0"), str(""), of(modelCmd), str(""), str("Hello")});
    const std::string errors = bench.errors();
    EXPECT_NE(errors.find("Could not create instance of model type nosuch\n"), std::string::npos) << errors;
    EXPECT_EQ(rukFindInstance("top.tb.u1"), nullptr);
    // The trigger is still an argument of the task call although no model stands behind it. Its
    // change must not lead to a call with the failed id, which would show up as an error.
    bench.at(100, modelCmd, "1");
    bench.run(100);
    EXPECT_EQ(bench.errors(), "") << "no call with the id -2";
    EXPECT_EQ(bench.sessionMessages(), "");
}

TEST_F(RukTavre, FailedBindingReportsForEachTaskCall)
{
    // Clearing the entry pointer makes the task bind again, and without KVL_HOME that binding
    // fails. Both must be done before the first call.
    tvx_EP = nullptr;
    unsetenv("KVL_HOME");
    for (const char *path : {"top.tb.u1", "top.tb.u2"}) {
        // The binding's own message goes to stderr and not through the runtime's text sink, so it
        // is captured separately. The capture is renewed for each path, because each of the two
        // calls must report the failure itself.
        testing::internal::CaptureStderr();
        bench.call("$ruk_tavre", path, {str("tmodel")});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "tvx_provide: Environment Variable KVL_HOME must be defined\n");
        EXPECT_EQ(bench.errors(), "Incompatible TAVRE version, Model needs a higher version of libtavre to run\n");
        EXPECT_EQ(rukFindInstance(path), nullptr);
    }
}

TEST_F(RukTavre, StrengthCharacterWithoutALogicValueIsReported)
{
    const char saved = Xmvl9[5];
    Xmvl9[5] = '?';
    create("top.tb.u1", {});
    // The table is shared by the whole process, so it is restored straight after creation and
    // before the result is checked.
    Xmvl9[5] = saved;
    EXPECT_EQ(bench.errors(), "Mayday: no Xmvl9[] mapping: 5\n");
}

} // namespace
