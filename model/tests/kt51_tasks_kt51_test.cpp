// kt51 and the tasks: kt51 itself as the interface model of "$ruk_tavre" (its program
// runs on the bench's clock with outputs after the clock-to-output delay, its registers
// reach window nets, and "$tavre_load_file" starts it again with a new memory file and
// delay range), and the tasks called from the design of a kt51 instance (the Tavre mode),
// whose session messages travel as that instance's messages.

#include "kt51_bench.h"
#include "kt51_entry_model.h"

#include "src/ruk_tavre.h"
#include "src/tvk_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kt51bench::TaskBench;
using kt51bench::bitsOf;
using kt51bench::of;
using kt51bench::str;


class Kt51Task : public ::testing::Test {
protected:
    void SetUp() override
    {
        clk = bench.net("top.tb.CLK");
        rst = bench.net("top.tb.RST");
        irq = bench.net("top.tb.IRQ");
        pin = bench.net("top.tb.PIN", 8);
        pout = bench.net("top.tb.POUT", 8);
        poutDriver = bench.reg("top.tb.pout_d", 8);
        halt = bench.net("top.tb.HALT");
        haltDriver = bench.reg("top.tb.halt_d");
        pio = bench.net("top.tb.PIO");
        pioStrong = bench.reg("top.tb.pio_s");
        pioWeak = bench.reg("top.tb.pio_w");
        acc = bench.net("top.tb.ACC", 8);
        bench.watch({poutDriver, haltDriver});
        bench.call("$ruk_tavre", "top.tb.u1",
                   {str("kt51"), str("0"), str(""), str("attr"), str("TimingVersion"), str("KT51-TYP"), str("in"),
                    of(clk), str("in"), of(rst), str("in"), of(irq), str("in"), of(pin), str("out"), of(pout),
                    of(poutDriver), str("out"), of(halt), of(haltDriver), str("io"), of(pio), of(pioStrong),
                    of(pioWeak), str("window"), of(acc)});
        id = rukModelId(rukFindInstance("top.tb.u1"));
        ASSERT_NE(id, TVX_MODEL_NONE);
        bench.call("$tavre_window_monitor_on", "top.tb", {str("u1"), str("ACC")});
    }

    /* Runs the built-in program (PIN 0x41) up to `time`, on a clock that goes on up to
     * `clockUntil`: low for 5 ns, high for 5 ns. */
    void runProgram(uint64_t time, uint64_t clockUntil)
    {
        for (uint64_t t = 0; t <= clockUntil; t += 5000)
            bench.at(t, clk, (t / 5000) % 2 ? "1" : "0");
        reset(0);
        bench.at(0, irq, "0");
        bench.at(0, pin, "01000001");
        bench.run(time);
    }

    /* Reset held from `from` for 20 ns. */
    void reset(uint64_t from)
    {
        bench.at(from, rst, "1");
        bench.at(from + 20000, rst, "0");
    }

    /* Every change of the POUT driver after `after` comes `delay` after a rising edge. */
    void expectOutputsAfterEdges(uint64_t after, uint64_t delay)
    {
        size_t seen = 0;
        for (const std::string &c : bench.changes()) {
            const uint64_t t = std::stoull(c);
            if (t <= after || c.find(" top.tb.pout_d ") == std::string::npos)
                continue;
            ++seen;
            EXPECT_EQ(t % 10000, 5000 + delay) << c;
        }
        EXPECT_GT(seen, 0u);
    }

    TaskBench bench;
    QtrNet *clk, *rst, *irq, *pin, *pout, *poutDriver, *halt, *haltDriver, *pio, *pioStrong, *pioWeak, *acc;
    uint32_t id = TVX_MODEL_NONE;
};

TEST_F(Kt51Task, ProgramRunsOnTheBenchClockWithOutputsAfterTheClockToOutputDelay)
{
    runProgram(320000, 320000);

    // Counts down 3, 2, 1, reads 0x41, adds one, writes 0x42 and halts.
    EXPECT_EQ(bitsOf(poutDriver), "01000010");
    EXPECT_EQ(bitsOf(haltDriver), "1");
    EXPECT_EQ(bitsOf(acc), "01000010") << "the monitored window";
    // Halted, the core releases PIO: both of its drivers let go.
    EXPECT_EQ(bitsOf(pioStrong), "z");
    EXPECT_EQ(bitsOf(pioWeak), "z");
    expectOutputsAfterEdges(0, 1500);
    EXPECT_NE(bench.display().find("kt51: HALT at PC=0E ACC=42"), std::string::npos);
}

TEST_F(Kt51Task, LoadFileStartsAgainWithTheNewMemoryFileAndDelayRange)
{
    runProgram(320000, 500000);
    ASSERT_EQ(bitsOf(poutDriver), "01000010");
    EXPECT_EQ(bench.errors(), "Warning: MemoryFile attribute not set!\n") << "the built-in program ran";

    // LDI 7; OUT; HLT, at the minimum delays.
    std::ofstream("newprog.hex") << "01 07 06 00 0F 00\n";
    uint32_t row = TVX_ROW_NONE;
    bench.tvx().tvx_ModelMap_NameGetRow(id, "Attribute", "DelayRange", &row);
    bench.tvx().tvx_Attribute_SetValue(id, row, "MIN");
    const std::string file = (std::filesystem::current_path() / "newprog").string();
    bench.call("$tavre_load_file", "top.tb", {str("u1"), str(file.c_str()), str("MEMORY")});
    EXPECT_EQ(bench.errors(), "");
    bench.changes();

    reset(330000);
    bench.run(500000);
    EXPECT_EQ(bitsOf(poutDriver), "00000111");
    EXPECT_EQ(bitsOf(haltDriver), "1");
    expectOutputsAfterEdges(320000, 1000);
    EXPECT_EQ(bench.errors(), "");
}

TEST(Kt51Nested, TasksInsideAKt51InstanceSendSessionMessagesAsItsMessagesAndKnowItsId)
{
    TaskBench bench;
    kt51host::Kt51Entries entries;
    ASSERT_TRUE(kt51host::bindKt51(entries, 41));
    kt51host::EntryModel host(entries, 41, true, -12);
    ASSERT_TRUE(host.ok());
    host.evaluate(0, true);
    host.messages();
    bench.errors();

    // As the design of that instance calls them; the test model sends a Trace and an Error
    // message while it is evaluated first.
    tvxtm_Entry &entry = bench.testModel().Entry(TVK_ROW_tvk_Model_DCEvaluate);
    entry.Before = kt51bench::SendTraceAndError;
    entry.HookData = &bench.testModel();
    Kt51Instance *inst = kt51Instance(host.data());
    ASSERT_NE(inst, nullptr);
    QtrContext *saved = qtrSetContext(static_cast<QtrContext *>(inst->setup.design));
    bench.call("$ruk_tavre", "top.kt51.u1", {str("tmodel")});
    QtrNet *id = bench.reg("top.kt51.id", 32);
    qtrSetTavreId(7);
    bench.call("$tavre_get_attribute", "top.kt51", {str("tavreid"), of(id)});
    qtrSetContext(saved);

    EXPECT_EQ(bench.errors(), "");
    EXPECT_EQ(bench.display(), "");
    EXPECT_EQ(id->value[0].val, 41u) << "the id of the model whose design runs";
    // They go out with the instance's next evaluation, the note first.
    host.evaluate(1000, false);
    const std::vector<std::string> sent = host.messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("Note: ", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find("traced along"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[1].rfind("Error: ", 0), 0u) << sent[1];
    EXPECT_NE(sent[1].find("went wrong"), std::string::npos) << sent[1];
}

} // namespace
