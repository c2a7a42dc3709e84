// The tasks that act on an instance "$ruk_tavre" made, with the test model as the
// interface model: the window monitor, "$tavre_load_file", "$tavre_dump_file",
// "$tavre_command" and the attribute query; how each finds its instance and what it
// reports for bad arguments.

#include "kt51_bench.h"

#include "src/ruk_tavre.h"
#include "src/tavre_tasks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kt51bench::TaskBench;
using kt51bench::bitsOf;
using kt51bench::of;
using kt51bench::str;
using S = std::vector<std::string>;


/* A test model in top.tb.u1 whose COUNT window (evaluations so far, 8 bits) and REG
 * window drive nets, and whose input A is bound. */
class Tasks : public ::testing::Test {
protected:
    // The nets have to exist before the call, because the "$ruk_tavre" arguments refer to them:
    // "in" binds A, and each "window" hands over a net to drive. The fatal assertion on the id
    // keeps a test body from running against TVX_MODEL_NONE when the instance was not made.
    void SetUp() override
    {
        a = bench.net("top.tb.A");
        count = bench.net("top.tb.COUNT", 8);
        reg = bench.net("top.tb.REG", 4);
        bench.call("$ruk_tavre", "top.tb.u1",
                   {str("tmodel"), str("0"), str(""), str("attr"), str("vxmInstanceId"), str("1"), str("in"), of(a),
                    str("window"), of(count), str("window"), of(reg)});
        id = rukModelId(rukFindInstance("top.tb.u1"));
        ASSERT_NE(id, TVX_MODEL_NONE);
        // Creating the instance already evaluates the model, so the log is emptied here and the
        // call counts in the tests start from zero after creation.
        bench.testModel().ClearLog();
    }

    tavre_test::TestModel &model() { return bench.testModel(); }

    /* Calls `task` from the HDL instance top.tb and hands back what it reported. */
    std::string run(const char *task, const std::vector<QtrTaskArg> &args, const char *scope = "top.tb")
    {
        // Tests call this several times in a row and compare the result with a whole text, so it
        // has to hold the report of this one call and nothing left from earlier ones. An empty
        // string means that nothing was reported.
        bench.call(task, scope, args);
        return bench.errors();
    }

    TaskBench bench;
    QtrNet *a = nullptr, *count = nullptr, *reg = nullptr;
    uint32_t id = TVX_MODEL_NONE;
};

TEST_F(Tasks, MonitorOnDrivesTheWindowNetsAtOnceAndAtEveryWindowEvent)
{
    // Creation has evaluated the model once, so COUNT shows 1 as soon as monitoring starts,
    // without simulated time passing. The change of A at time 100 causes the second evaluation,
    // and its window event takes the net to 2.
    EXPECT_EQ(run("$tavre_window_monitor_on", {str("u1")}), "");
    EXPECT_EQ(bitsOf(count), "00000001") << "one evaluation so far";
    EXPECT_EQ(bitsOf(reg), "0000");
    bench.at(100, a, "1");
    bench.run(100);
    EXPECT_EQ(bitsOf(count), "00000010");

    EXPECT_EQ(run("$tavre_window_monitor_off", {str("u1")}), "");
    bench.at(200, a, "0");
    bench.run(200);
    EXPECT_EQ(bitsOf(count), "00000010") << "no window events while monitoring is off";
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Window_SetValue).size(), 0u) << "nothing written back";
    // Every value read is released again.
    const size_t reads = model().Calls(TVK_ROW_tvk_Window_GetValue).size();
    // The three reads are COUNT and REG when monitoring starts, then COUNT again at time 100. REG
    // keeps its value, so it is not read a second time.
    EXPECT_EQ(reads, 3u);
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Window_Release).size(), reads);
}

TEST_F(Tasks, MonitorByWindowNamesPassesAnUnknownNameOnToTheSessionLibrary)
{
    // COUNT stands before the unknown name and is still switched on, so its net shows the one
    // evaluation although the task reports a fatal message.
    const std::string errors = run("$tavre_window_monitor_on", {str("u1"), str("COUNT"), str("NOSUCH")});
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // test for the prefix.
    EXPECT_EQ(errors.rfind("Fatal: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("tvx_Window_SetMonitorMode"), std::string::npos) << errors;
    EXPECT_EQ(bitsOf(count), "00000001");
    EXPECT_EQ(bitsOf(reg), "xxxx") << "REG was not named";
}

// Each row is one faulty call with the exact text it must report, line end included. The accepted
// argument counts show in the rows: "$tavre_load_file" refuses 0, 2 and 4, "$tavre_dump_file"
// refuses 0 and 1, and "$tavre_command" refuses 0 and 3.
TEST_F(Tasks, ArgumentFaultsAreWarningsAndAnUnknownInstanceAnError)
{
    struct Case {
        const char *task;
        std::vector<QtrTaskArg> args;
        const char *report;
    };
    // A register stands in for an argument of the wrong kind where a quoted string is required. In
    // the third row it takes the place of a window name, and the report still speaks of the
    // instance.
    QtrNet *name = bench.reg("top.tb.name", 16);
    const Case cases[] = {
        {"$tavre_window_monitor_on", {}, "tavre_window_monitor needs atleast one argument\n"},
        {"$tavre_window_monitor_on", {of(name)}, "Invalid argument for instance\n"},
        {"$tavre_window_monitor_off", {str("u1"), str("COUNT"), of(name)}, "Invalid argument for instance\n"},
        {"$tavre_window_monitor_on", {str("u9")}, "Model not yet loaded for instance u9\n"},
        {"$tavre_load_file", {}, "No parameters supplied to $tavre_load_file\n"},
        {"$tavre_load_file", {str("u1"), str("f.hex")}, "Incorrect number of parameters supplied to $tavre_load_file\n"},
        {"$tavre_load_file", {str("u1"), str("f"), str("MEMORY"), str("x")},
         "Incorrect number of parameters supplied to $tavre_load_file\n"},
        {"$tavre_load_file", {of(name)}, "first argument should be quoted string\n"},
        {"$tavre_load_file", {str("u1"), str(""), str("MEMORY")}, "Illegal file name supplied to $tavre_load_file\n"},
        {"$tavre_load_file", {str("u1"), str("f.hex"), str("ROM")}, "Unknown file type passed to $tavre_load_file\n"},
        {"$tavre_load_file", {str("u9")}, "Model not yet loaded for instance u9\n"},
        {"$tavre_dump_file", {}, "No parameters supplied to $tavre_dump_file\n"},
        {"$tavre_dump_file", {str("u1")}, "Incorrect number of parameters supplied to $tavre_dump_file\n"},
        {"$tavre_dump_file", {str("u1"), str("")}, "Illegal file name supplied to $tavre_dump_file\n"},
        {"$tavre_command", {}, "No parameters supplied to $tavre_command\n"},
        {"$tavre_command", {str("u1"), str("a"), str("b")}, "Incorrect number of parameters supplied to $tavre_command\n"},
        {"$tavre_command", {str("u9"), str("Shout")}, "Model not yet loaded for instance u9\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.task + std::string(" with ") + std::to_string(c.args.size()) + " arguments");
        EXPECT_EQ(run(c.task, c.args), c.report);
    }
    // A refused call must stop before it touches the model: no row may have restarted it or sent
    // it a command, even where the instance u1 itself was found.
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_Initialize).size(), 0u);
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_Command).size(), 0u);
}

// A full path works from any scope, here one that does not contain the instance. A short name is
// joined to the caller's scope: u1 from top.tb gives top.tb.u1, while u1 from top would be top.u1,
// which does not exist. So two of the three commands arrive.
TEST_F(Tasks, InstanceIsFoundBelowTheCallerOrByItsFullPath)
{
    EXPECT_EQ(run("$tavre_command", {str("top.tb.u1"), str("Shout")}, "top.elsewhere"), "");
    EXPECT_EQ(run("$tavre_command", {str("u1"), str("Shout")}, "top.tb"), "");
    EXPECT_EQ(run("$tavre_command", {str("u1"), str("Shout")}, "top"), "Model not yet loaded for instance u1\n");
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_Command).size(), 2u);
}

TEST_F(Tasks, LoadFileSetsTheAttributeOfItsKindAndStartsTheModelAgain)
{
    // Time is moved away from zero first, so that the 500 expected in the DC evaluation below
    // cannot be mistaken for a start at time 0.
    bench.run(500);
    EXPECT_EQ(run("$tavre_load_file", {str("u1"), str("prog.hex"), str("memory")}), "");
    EXPECT_EQ(bench.attribute(id, "MemoryFile"), "prog.hex");
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_Initialize).size(), 1u);
    const std::vector<tvxtm_Call> dc = model().Calls(TVK_ROW_tvk_Model_DCEvaluate);
    // This must be a fatal assertion, because the next line indexes the first element.
    ASSERT_EQ(dc.size(), 1u);
    EXPECT_EQ(dc[0].Args[2], 500u) << "at the current time";
    // The restarted model is given what its input nets hold.
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_SetPortValues).size(), 1u);
}

// Before the model takes a new value of an attribute, gives the attribute another, longer
// value through the session library: a caller that handed the model the model's own old
// text would now pass freed memory.
struct Clobber {
    const tvx_EntryTable *tvx;
    uint32_t id;
    bool done;
};

int ClobberFirst(void *data, tvxtm_Call *call)
{
    auto *c = static_cast<Clobber *>(data);
    if (!c->done) {
        // The flag is set before the nested SetValue, because that call can lead back to the same
        // model entry and so to this hook. Set afterwards, the hook could call itself without end.
        c->done = true;
        // Args[1] of the intercepted call is the attribute's row, so the replacement value goes to
        // the very attribute being set.
        c->tvx->tvx_Attribute_SetValue(c->id, uint32_t(call->Args[1]),
                                       "a value long enough to need a buffer of its own, not the old one");
    }
    return 0;
}

// The task reads an attribute's text and sets the attribute to that same text. The hook replaces
// the stored value in between, so "program.hex" survives only if the task passes text that does
// not depend on the model's storage.
TEST_F(Tasks, LoadFileWithTheInstanceAloneSetsTheFileAttributesToTheirOwnValues)
{
    uint32_t row = TVX_ROW_NONE;
    bench.tvx().tvx_ModelMap_NameGetRow(id, "Attribute", "MemoryFile", &row);
    bench.tvx().tvx_Attribute_SetValue(id, row, "program.hex");
    Clobber clobber{&bench.tvx(), id, false};
    tvxtm_Entry &entry = model().Entry(TVK_ROW_tvk_Attribute_SetValue);
    // The hook goes in after the test has set its own starting value. Installed earlier, it would
    // fire on that call, and done would already be true when the task runs.
    entry.Before = ClobberFirst;
    entry.HookData = &clobber;
    model().ClearLog();

    EXPECT_EQ(run("$tavre_load_file", {str("u1")}), "");
    EXPECT_TRUE(clobber.done);
    EXPECT_EQ(bench.attribute(id, "MemoryFile"), "program.hex");
    EXPECT_EQ(bench.attribute(id, "DelayRange"), "TYP") << "only file attributes";
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_Initialize).size(), 1u);
}

TEST_F(Tasks, DumpFileAndCommandsReachTheModelOrTheSession)
{
    // A dump is sent as an ordinary model command, "DumpMemory" followed by the file name. A third
    // argument is accepted without effect, whereas the text of a two-argument "$tavre_command"
    // goes through unchanged.
    EXPECT_EQ(run("$tavre_dump_file", {str("u1"), str("mem.dump")}), "");
    EXPECT_EQ(run("$tavre_dump_file", {str("u1"), str("mem2.dump"), str("ignored")}), "");
    EXPECT_EQ(run("$tavre_command", {str("u1"), str("Shout now")}), "");
    const std::vector<tvxtm_Call> commands = model().Calls(TVK_ROW_tvk_Model_Command);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_STREQ(commands[0].Text, "DumpMemory mem.dump");
    EXPECT_STREQ(commands[1].Text, "DumpMemory mem2.dump");
    EXPECT_STREQ(commands[2].Text, "Shout now");

    // One argument goes to the session, which knows no "Shout".
    const std::string errors = run("$tavre_command", {str("Shout now")});
    EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("Shout"), std::string::npos) << errors;
    EXPECT_EQ(model().Calls(TVK_ROW_tvk_Model_Command).size(), 3u);
}

TEST_F(Tasks, AttributeQueryWritesNumbersAndStringsIntoRegisters)
{
    // The query's arguments name an attribute and a register but no instance, so the id has to be
    // set beforehand.
    qtrSetTavreId(id);
    // A character takes 8 bits. The instance name top.tb.u1 has 9 characters and needs 72 bits,
    // which fit the 96 of the text register but not the 32 of the narrow one.
    QtrNet *number = bench.reg("top.tb.n", 32), *text = bench.reg("top.tb.t", 96), *narrow = bench.reg("top.tb.s", 32);
    QtrNet *handler = bench.reg("top.tb.h", 64), *none = bench.reg("top.tb.x", 16);
    EXPECT_EQ(run("$tavre_get_attribute", {str("TavreId"), of(number)}), "");
    EXPECT_EQ(run("$tavre_get_attribute", {str("InstanceName"), of(text)}), "");
    EXPECT_EQ(run("$tavre_get_attribute", {str("InstanceName"), of(narrow)}), "");
    EXPECT_EQ(run("$tavre_get_attribute", {str("mlogobject"), of(handler)}), "");
    EXPECT_EQ(run("$tavre_get_attribute", {str("NoSuchAttribute"), of(none)}), "");
    EXPECT_NE(vxm_tvx_EP, nullptr) << "bound by the check routine";
    EXPECT_EQ(number->value[0].val, id);
    EXPECT_EQ(number->value[0].unk, 0u);
    EXPECT_EQ(kt51bench::textOf(text), "top.tb.u1");
    EXPECT_EQ(bitsOf(narrow), std::string(32, 'x')) << "too long for 32 bits: left alone";
    EXPECT_EQ(bitsOf(handler), std::string(64, '0')) << "no model of this library runs: no handler";
    EXPECT_EQ(bitsOf(none), std::string(16, '0')) << "the empty string";
}

TEST(TasksDeath, AttributeQueryEndsTheProcessWhenTheSecondTableCannotBeBound)
{
    // The threadsafe style runs the test program afresh for each death test, so the check routine
    // starts in a new process and its exit does not end this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsetenv("KVL_HOME");
    // The query test above expects this pointer to be bound by the check routine. It is cleared so
    // that the routine has to bind the table again and meets the bad environment.
    vxm_tvx_EP = nullptr;
    EXPECT_EXIT(tavre_get_attribute_check(0, QTR_REASON_CHECKTF), testing::ExitedWithCode(1),
                "tvx_provide: Environment Variable KVL_HOME must be defined");
    setenv("KVL_HOME", "no_such_library", 1);
    // The expected text is a regular expression, hence the escaped dots. It ends after the colon
    // because the rest comes from the system's loader.
    EXPECT_EXIT(tavre_get_attribute_check(0, QTR_REASON_CHECKTF), testing::ExitedWithCode(1),
                "tvx_provide: Error loading shared library no_such_library/lib/x86_linux\\.lib/libtavre\\.so: ");
}

} // namespace
