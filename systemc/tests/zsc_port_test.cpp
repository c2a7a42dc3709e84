/*
 * The port descriptions: which values they add to the changed-input set, and what output
 * values they drive.  No session library is involved.
 */
#include "zsc_PortDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc_core;
using sc_dt::sc_logic;

namespace {

/* One port of each kind, bound to signals the test writes and reads. */
struct Ports : sc_module {
    sc_in<bool> clk{"clk"};
    sc_in<sc_logic> in{"in"};
    sc_out<sc_logic> out{"out"};
    sc_inout<sc_logic> io{"io"};
    sc_signal<bool> clkSignal{"clk_signal"};
    sc_signal<sc_logic> inSignal{"in_signal"}, outSignal{"out_signal"}, ioSignal{"io_signal"};

    explicit Ports(sc_module_name name) : sc_module(name)
    {
        clk(clkSignal);
        in(inSignal);
        out(outSignal);
        io(ioSignal);
    }
};

/* The pairs a description added, as "port=value" words. */
std::string added(const ZSC_SetPortClass &set)
{
    std::string out;
    for (unsigned i = 0; i < set.Count(); ++i)
        out += (i ? " " : "") + std::to_string(set.PortIds()[i]) + "=" + std::to_string(set.Values()[i]);
    return out;
}

TEST(PortDescriptions, ClockIsSentAtEveryEvaluationAndInputsOnlyWhenChanged)
{
    Ports ports("ports");
    ZSC_ClockDescription clock("CLK", &ports.clk, 4);
    ZSC_InPortDescription input("A", &ports.in, 5);
    ZSC_InOutPortDescription inout("IO", &ports.io, 6);
    ZSC_OutPortDescription output("Y", &ports.out, 7);
    sc_start(SC_ZERO_TIME);

    struct Step {
        bool clk;
        char logic; /* written to the input and the bidirectional port */
        const char *expected;
    };
    /* Interface values: '0' 0, '1' 1, 'X' 2, 'Z' 6.  The first evaluation sends every
     * input, whatever its value. */
    const Step steps[] = {
        {false, 'X', "4=0 5=2 6=2"},
        {false, '1', "4=0 5=1 6=1"},
        {true, '1', "4=1"},
        {true, '1', "4=1"},
        {false, 'Z', "4=0 5=6 6=6"},
        {false, '0', "4=0 5=0 6=0"},
    };
    /* Capacity 0: the set grows with what it is given. */
    ZSC_SetPortClass changed(0);
    for (const Step &step : steps) {
        ports.clkSignal.write(step.clk);
        ports.inSignal.write(sc_logic(step.logic));
        ports.ioSignal.write(sc_logic(step.logic));
        sc_start(SC_ZERO_TIME);
        for (ZSC_SCPortToTVXPort *d : std::vector<ZSC_SCPortToTVXPort *>{&clock, &input, &inout, &output})
            d->AddChangedInput(changed);
        EXPECT_EQ(added(changed), step.expected) << "clk " << step.clk << ", inputs " << step.logic;
        changed.Reset();
    }
    EXPECT_EQ(inout.Kind(), 2u) << "the kind word of a bidirectional description";
    EXPECT_EQ(input.Kind(), 0u);
}

TEST(PortDescriptions, OutputsShowEveryModelValueAsAnScLogic)
{
    Ports ports("ports");
    ZSC_OutPortDescription output("Y", &ports.out, 2);
    ZSC_InOutPortDescription inout("IO", &ports.io, 4);
    sc_start(SC_ZERO_TIME);

    struct Case {
        unsigned value;
        char shown;
    };
    /* L reads '0', H '1', W 'X', 7 and 8 'X'; anything from 9 on is no logic value. */
    const Case cases[] = {{0, '0'}, {1, '1'}, {2, 'X'}, {3, '0'}, {4, '1'},   {5, 'X'},
                          {6, 'Z'}, {7, 'X'}, {8, 'X'}, {9, 'X'}, {255, 'X'}, {0xFFFFFFFEu, 'X'}};
    for (const Case &c : cases) {
        ports.outSignal.write(sc_logic('1'));
        ports.ioSignal.write(sc_logic('1'));
        sc_start(SC_ZERO_TIME);
        output.DriveOutput(2, c.value);
        inout.DriveOutput(4, c.value);
        sc_start(SC_ZERO_TIME);
        EXPECT_EQ(ports.outSignal.read().to_char(), c.shown) << "model value " << c.value;
        EXPECT_EQ(ports.ioSignal.read().to_char(), c.shown) << "model value " << c.value << " on the inout port";
    }
}

} // namespace
