// The kt51 design running on the runtime alone: a small test bench drives the top
// module's input routines and records what reaches the output handlers.

#include "design/kt51_design.h"
#include "rt/qtr_rt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one design instance on the runtime and compares what its output handlers report with
// expected text. Bench routes the handlers to record and the runtime's notes to sink, and both
// append time-stamped lines to one list, which trace and values filter by slot. A test moves time
// with at, changes inputs with set, then calls RukProcessEvents so that the changes act at that
// time. The static instance_ is shared, so one Bench must be gone before the next is made.
const char *const kSlotNames[KT51_WIN_RAM0] = {"POUT", "SYNC", "TMR", "HALT", "PIO", "ACC",
                                               "B",    "PC",   "IR",  "PSW",  "TIMER"};

// The mask keeps the index inside the four characters, whatever the upper bits of v hold.
std::string scalarText(uint8_t v) { return std::string(1, "01zx"[v & 3]); }

// One unknown bit within the width turns the whole value into binary text: a known 8-bit 15 prints
// as 0F, a fully unknown one as xxxxxxxx.
std::string vectorText(const QtrVec &v, unsigned width)
{
    // At width 32 the mask comes from 0 - 1, all ones, because shifting a 32-bit value by 32 is
    // undefined.
    if (v.unk & ((width >= 32 ? 0u : (1u << width)) - 1u)) {
        std::string bits;
        for (unsigned b = width; b-- > 0;)
            bits += scalarText(qtrVecBit(v, b));
        return bits;
    }
    char buf[16];
    // The width is rounded up to whole hex digits: 8 bits give (8 + 3) / 4 = 2 digits, 1 bit gives
    // 1.
    std::snprintf(buf, sizeof buf, "%0*X", int((width + 3) / 4), v.val);
    return buf;
}

/* A test bench over one design instance. */
class Bench {
public:
    // The sink, instance_ and the handler table are all in place before qtrSimInit, so anything
    // reported from time 0 on is recorded.
    explicit Bench(int delaySet = -1)
    {
        qtrSetDelaySet(delaySet);
        instance_ = this;
        qtrSetTextSink(&Bench::sink);
        QTR_Setup_Info(&setup_);
        for (uint32_t i = 0; i < KT51_HANDLER_COUNT; ++i) {
            // Each handler carries the address of its own slot number, which record reads back.
            // The numbers are members so that these addresses hold for the bench's whole life.
            slots_[i] = i;
            handlers_[i] = QtrHandler{&Bench::record, &slots_[i]};
        }
        design_ = qtrSimInit(handlers_);
        DoNRoutines();
    }

    ~Bench()
    {
        // Clean-up comes first, while text printed by it can still reach this bench; the sink goes
        // before instance_ because sink dereferences it.
        FinalCleanup();
        qtrSetTextSink(nullptr);
        instance_ = nullptr;
    }

    // The port number is translated to an index into the input records. An output-only port
    // translates to QTR_NONE and must not be passed.
    void set(uint32_t port, uint8_t value)
    {
        const QtrInputRec &in = setup_.inputs[TAVREINDEX2INPORT[port]];
        in.routine(design_, &value);
    }

    void setPin(uint32_t value)
    {
        const QtrVec v = qtrVecKnown(value, 8);
        setup_.vectors[0].routine(design_, &v);
    }

    void at(uint64_t time)
    {
        const QtrTime t = qtrTimePair(time);
        RukAdvanceTime(&t);
    }

    /* CLK low at 0 and toggling every 5 ns, RST high for the first two rising edges,
     * PIN = pin, until `until` ps. */
    void runProgram(uint32_t pin, uint64_t until)
    {
        set(0, QTR_0);
        set(1, QTR_1);
        set(2, QTR_0);
        setPin(pin);
        set(22, QTR_S_Z);
        RukProcessEvents();
        for (uint64_t t = 5000; t <= until; t += 5000) {
            at(t);
            set(0, (t / 5000) % 2 ? QTR_1 : QTR_0);
            // RST falls together with CLK, away from a rising edge: the edges at 5 and 15 ns see
            // reset, and 25 ns is the first without it.
            if (t == 20000)
                set(1, QTR_0);
            RukProcessEvents();
        }
    }

    /* Output lines only, or windows too. */
    std::string trace(bool windows = false) const
    {
        std::string out;
        for (const Line &l : lines_)
            if (windows || l.slot < KT51_WIN_ACC || l.slot == kNote)
                out += l.text + "\n";
        return out;
    }

    // Returns whole lines in the order recorded, so a test checks time and value in one
    // comparison.
    std::vector<std::string> values(uint32_t slot) const
    {
        std::vector<std::string> v;
        for (const Line &l : lines_)
            if (l.slot == slot)
                v.push_back(l.text);
        return v;
    }

    // Error texts as the runtime gave them, without a time stamp and with their newline; trace
    // does not show them.
    std::vector<std::string> errors;

private:
    static constexpr uint32_t kNote = 0xFFFF;

    struct Line {
        uint32_t slot;
        std::string text;
    };

    // The slot's record tells how to read value: scalars and strengths are a single byte,
    // everything else is a QtrVec of the record's width.
    static void record(void *userData, const void *value)
    {
        const uint32_t slot = *static_cast<const uint32_t *>(userData);
        const QtrPropRecord &rec = kt51OutputRecords[slot];
        std::string text;
        switch (rec.type) {
        case QTR_PROP_SCALAR: text = scalarText(*static_cast<const uint8_t *>(value)); break;
        case QTR_PROP_STRENGTH: text = std::string(1, Xmvl9[*static_cast<const uint8_t *>(value)]); break;
        default: text = vectorText(*static_cast<const QtrVec *>(value), rec.width); break;
        }
        const std::string name =
            slot < KT51_WIN_RAM0 ? kSlotNames[slot] : "RAM[" + std::to_string(slot - KT51_WIN_RAM0) + "]";
        char head[32];
        // Times are padded to seven places, so 5000 gives "   5000 ps  "; the expected strings in
        // the tests depend on these spaces.
        std::snprintf(head, sizeof head, "%7llu ps  ", static_cast<unsigned long long>(qtrTime64(qtr_clock)));
        instance_->lines_.push_back({slot, head + name + "=" + text});
    }

    static void sink(int kind, const char *text)
    {
        if (kind == 1) {
            instance_->errors.push_back(text);
            return;
        }
        char head[32];
        std::snprintf(head, sizeof head, "%7llu ps  ", static_cast<unsigned long long>(qtrTime64(qtr_clock)));
        std::string line = head + std::string("note: ") + text;
        // trace ends each line itself, so the note's own newline would leave a blank line.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        instance_->lines_.push_back({kNote, line});
    }

    // sink is handed no user pointer, so it finds the current bench here.
    static Bench *instance_;
    QtrDesignSetup setup_{};
    uint32_t slots_[KT51_HANDLER_COUNT];
    QtrHandler handlers_[KT51_HANDLER_COUNT];
    void *design_ = nullptr;
    std::vector<Line> lines_;
};

Bench *Bench::instance_ = nullptr;

// A file that cannot be opened gives an empty string, which the golden test reports as missing.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Kt51Design, BuiltinProgramMatchesGoldenTrace)
{
    Bench bench;
    bench.runProgram(0x41, 320000);
    // Printed before the comparison, so the trace is available even when the test fails.
    if (std::getenv("KT51_PRINT_TRACE"))
        std::fputs(bench.trace().c_str(), stdout);
    const std::string expected = readFile(std::string(KT51_GOLDEN_DIR) + "/builtin_program.trace");
    ASSERT_FALSE(expected.empty()) << "golden trace missing";
    EXPECT_EQ(bench.trace(), expected);
    EXPECT_TRUE(bench.errors.empty());
}

TEST(Kt51Design, RegistersShowEveryCycleAfterReset)
{
    Bench bench;
    bench.runProgram(0x41, 320000);
    /* PC moves at every rising edge from 25 ns to the HLT at 295 ns. */
    const std::vector<std::string> pc = bench.values(KT51_WIN_PC);
    ASSERT_GE(pc.size(), 3u);
    EXPECT_EQ(pc[0], "      0 ps  PC=xxxxxxxx");
    EXPECT_EQ(pc[1], "   5000 ps  PC=00");
    EXPECT_EQ(pc[2], "  25000 ps  PC=01");
    EXPECT_EQ(pc.back(), " 285000 ps  PC=0F");
    // The unknown value at 0 and the reset value at 5 ns make 2; the edges from 25 to 285 ns, 10
    // ns apart, add 26 + 1, giving 29.
    EXPECT_EQ(pc.size(), 2u + (285000 - 25000) / 10000 + 1);
    const std::vector<std::string> acc = bench.values(KT51_WIN_ACC);
    ASSERT_FALSE(acc.empty());
    EXPECT_EQ(acc.back(), " 255000 ps  ACC=42");
    /* The RAM window shows the built-in program at time 0. */
    EXPECT_EQ(bench.values(KT51_WIN_RAM0 + 14), std::vector<std::string>{"      0 ps  RAM[14]=0F"});
}

// The first OUT takes effect at the 55 ns edge, so the three cases mean delays of 1.5, 1 and 2 ns.
// Stopping at 60 ns keeps later changes of POUT out of the count.
TEST(Kt51Design, DelaySetChoosesClockToOutputDelay)
{
    struct Case {
        int delaySet;
        const char *firstPout;
    };
    const Case cases[] = {
        {-1, "  56500 ps  POUT=03"},
        {0, "  56000 ps  POUT=03"},
        {1, "  57000 ps  POUT=03"},
    };
    for (const Case &c : cases) {
        // Declared inside the loop so that each bench is destroyed before the next one is set up
        // with another delay set.
        Bench bench(c.delaySet);
        bench.runProgram(0x41, 60000);
        const std::vector<std::string> pout = bench.values(KT51_OUT_POUT);
        ASSERT_EQ(pout.size(), 3u) << "delay set " << c.delaySet;
        EXPECT_EQ(pout[2], c.firstPout) << "delay set " << c.delaySet;
    }
}

TEST(Kt51Design, InputChangeToSameValueSchedulesNothing)
{
    Bench bench;
    bench.runProgram(0x41, 40000);
    bench.at(42000); /* CLK went low at 40 ns */
    bench.set(0, QTR_0);
    EXPECT_EQ(FTimeStepMT(), 1);
}

TEST(Kt51Design, EdgeFromZTriggersOnceUntilRearmed)
{
    Bench bench;
    bench.runProgram(0x41, 20000); /* reset applied, RST low, CLK low from 20 ns */
    bench.at(21000);
    bench.set(0, QTR_1); /* fetch: PC 0 to 1 */
    RukProcessEvents();
    bench.at(22000);
    bench.set(0, QTR_Z); /* 1 to Z is no rising edge */
    bench.set(0, QTR_1); /* Z to 1 is */
    // Together with the step from Z this makes two rising edges in one time step, yet PC moves by
    // one only, from 01 to 02.
    bench.set(0, QTR_0);
    bench.set(0, QTR_1); /* a second edge before the routine ran adds nothing */
    RukProcessEvents();
    std::vector<std::string> pc = bench.values(KT51_WIN_PC);
    ASSERT_GE(pc.size(), 2u);
    EXPECT_EQ(pc[pc.size() - 2], "  21000 ps  PC=01");
    EXPECT_EQ(pc.back(), "  22000 ps  PC=02");
    /* Re-armed once it ran: the next edge counts again. */
    bench.at(23000);
    bench.set(0, QTR_0);
    bench.set(0, QTR_1);
    RukProcessEvents();
    EXPECT_EQ(bench.values(KT51_WIN_PC).back(), "  23000 ps  PC=03");
}

TEST(Kt51Design, UnknownResetMakesStateUnknown)
{
    Bench bench;
    bench.runProgram(0x41, 30000);
    bench.at(40000);
    bench.set(1, QTR_X);
    // CLK has been low since 30 ns, so this changes nothing; the unknown reset acts only at the
    // rising edge at 45 ns.
    bench.set(0, QTR_0);
    RukProcessEvents();
    bench.at(45000);
    bench.set(0, QTR_1);
    RukProcessEvents();
    // POUT follows the edge by 1.5 ns, so time has to move past 46.5 ns before its change is
    // recorded.
    bench.at(50000);
    EXPECT_EQ(bench.values(KT51_WIN_ACC).back(), "  45000 ps  ACC=xxxxxxxx");
    EXPECT_EQ(bench.values(KT51_OUT_POUT).back(), "  46500 ps  POUT=xxxxxxxx");
}

TEST(Kt51Design, IrqSetsInterruptFlagAtNextEdge)
{
    Bench bench;
    bench.runProgram(0x41, 30000);
    bench.at(31000);
    bench.set(2, QTR_1);
    RukProcessEvents();
    // The request alone leaves PSW as reset set it at 5 ns; only the clock edge at 35 ns brings in
    // the flag.
    EXPECT_EQ(bench.values(KT51_WIN_PSW).back(), "   5000 ps  PSW=0");
    bench.at(35000);
    bench.set(0, QTR_1);
    RukProcessEvents();
    EXPECT_EQ(bench.values(KT51_WIN_PSW).back(), "  35000 ps  PSW=8");
}

TEST(Kt51Design, MemoryFileReplacesProgram)
{
    /* LDI 7; OUT; HLT, with the address jumping over a gap. */
    {
        // The block closes the stream, so the whole text is in the file before the bench starts
        // the design that reads it.
        std::ofstream f("prog.hex");
        f << "// kt51 program\n01 07\n06 00\n@A\n0f 00 // halt\n@4 08 0A\n";
    }
    Bench bench;
    bench.runProgram(0x00, 200000);
    const std::vector<std::string> pout = bench.values(KT51_OUT_POUT);
    ASSERT_EQ(pout.size(), 3u);
    EXPECT_EQ(pout[2], "  56500 ps  POUT=07");
    // The bytes at 4 and 5, 08 0A, jump over the gap to the 0f at address A, hence the halt at
    // PC=0A.
    EXPECT_NE(bench.trace().find("note: kt51: HALT at PC=0A ACC=07"), std::string::npos) << bench.trace();
}

// A memory file that is there but cannot be used runs no program: its error names the
// file and the reason, and the memory stays unknown, so the core's state goes unknown at
// its first fetch instead of counting down the built-in program.
TEST(Kt51Design, BadMemoryFileRunsNoProgramAndSaysWhy)
{
    {
        std::ofstream f("prog.hex");
        f << "01 03\n06 zz\n";
    }
    Bench bench;
    bench.runProgram(0x41, 60000);
    ASSERT_EQ(bench.errors.size(), 1u);
    EXPECT_EQ(bench.errors[0], "kt51: memory file \"prog.hex\" not loaded: line 2: not a hexadecimal number\n");
    EXPECT_EQ(bench.values(KT51_WIN_RAM0).back(), "      0 ps  RAM[0]=xxxxxxxx");
    EXPECT_EQ(bench.values(KT51_OUT_POUT).back(), "  36500 ps  POUT=xxxxxxxx");
}

TEST(Kt51Design, ParseMemoryRefusesBadFiles)
{
    struct Case {
        const char *text;
        const char *error; /* null: accepted */
    };
    // Numbers are hexadecimal: @F is the last address and @10, which is 16, lies one past it; 100
    // is 256 and does not fit a byte. Lines count from 1, blank ones included.
    const Case cases[] = {
        {"", nullptr},
        {"01 02 03", nullptr},
        {"@F ff", nullptr},
        {"@10 00", "line 1: address out of range"},
        {"@ 00", "line 1: address without digits"},
        {"100", "line 1: value larger than a byte"},
        {"\n\n1g", "line 3: not a hexadecimal number"},
        {"123456789", "line 1: number too long"},
        {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "line 1: more bytes than the memory holds"},
        {"// only a comment", nullptr},
    };
    for (const Case &c : cases) {
        uint8_t mem[KT51_MEMORY_SIZE];
        // The fill pattern shows a partial load: the case with 17 bytes would overwrite mem[0] if
        // bytes were stored before the fault was found.
        std::memset(mem, 0xEE, sizeof mem);
        std::string error;
        const bool ok = kt51ParseMemory(c.text, std::strlen(c.text), mem, error);
        if (!c.error) {
            EXPECT_TRUE(ok) << c.text << ": " << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(mem[0], 0xEE) << "memory changed on a fault: " << c.text;
    }
}

TEST(Kt51Design, GeneratedTablesAgree)
{
    for (uint32_t p = 0; p < TAVREPORTCOUNT; ++p) {
        EXPECT_EQ(TavrePort[p].num, p);
        // Direction 0 is input only and 1 is output only; any other value counts as both and needs
        // an entry in both index tables.
        const bool in = TavrePort[p].direction != 1, out = TavrePort[p].direction != 0;
        EXPECT_EQ(TAVREINDEX2INPORT[p] != QTR_NONE, in) << TavrePort[p].name;
        EXPECT_EQ(TAVREINDEX2OUTPORT[p] != QTR_NONE, out) << TavrePort[p].name;
    }
    for (const TavreBusRow &bus : TavreBus)
        for (uint32_t p = bus.lsbPort; p <= bus.msbPort; ++p)
            EXPECT_EQ(TavrePort[p].busOffset, p - bus.lsbPort) << bus.name;
    EXPECT_EQ(qtrTavrePortSize() / qtrTavrePortElemSize(), TAVREPORTCOUNT);
    EXPECT_STREQ(AttrDefaults[KT51_ATTR_DELAYRANGE].name, "DelayRange");
    EXPECT_STREQ(AttrDefaults[KT51_ATTR_MEMORYFILE].name, "MemoryFile");
    EXPECT_EQ(std::string(Model_Name) + Model_Version, "kt5101000");
}

} // namespace
