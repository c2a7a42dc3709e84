/*
 * kt51_systemc.cpp - an example SystemC program that runs one kt51 processor through the
 * SystemC adaptor.
 *
 * Its module derives from ZSC_TavreModel, binds the processor's 23 ports by their model
 * names and evaluates the model on both edges of a 10 ns clock.  The bench holds RST high
 * for the first 20 ns, offers 0x41 on PIN and keeps IRQ low; a monitor prints the outputs
 * whenever they change.  Each clock edge is one activation of the module: the model sees
 * the edge at the module's tick and runs the wake-ups it asks for up to the horizon (in
 * ticks of the model's time unit, picoseconds for kt51) before the next edge.  Usage:
 *     KVL_HOME=<library tree> zsc_kt51_example [-model name] [-horizon ticks] [nanoseconds]
 * The run lasts 400 ns unless a number says otherwise; the horizon is 4999 ticks.  A
 * model that cannot be created stops the simulation before it starts (status 1).
 */
#include "kt51_module.h"

#include <systemc>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace sc_core;
using sc_dt::sc_logic;

namespace {

/* Prints the outputs at every change: POUT in hexadecimal when all its bits are 0 or 1. */
class Monitor : public sc_module {
public:
    sc_vector<sc_in<sc_logic>> POUT{"POUT", 8};
    sc_in<sc_logic> SYNC{"SYNC"}, TMR{"TMR"}, HALT{"HALT"}, PIO{"PIO"};

    SC_HAS_PROCESS(Monitor);
    explicit Monitor(sc_module_name name) : sc_module(name)
    {
        SC_METHOD(Show);
        for (auto &bit : POUT)
            sensitive << bit;
        sensitive << SYNC << TMR << HALT << PIO;
        dont_initialize();
    }

    void Show()
    {
        std::string pout;
        unsigned value = 0;
        bool known = true;
        for (unsigned b = 8; b-- > 0;) {
            const sc_logic bit = POUT[b].read();
            pout += bit.to_char();
            known = known && (bit == sc_dt::SC_LOGIC_0 || bit == sc_dt::SC_LOGIC_1);
            value = value << 1 | (bit == sc_dt::SC_LOGIC_1);
        }
        if (known) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", value);
            pout = hex;
        }
        std::printf("%6llu ns  POUT=%s SYNC=%c TMR=%c HALT=%c PIO=%c\n",
                    static_cast<unsigned long long>(sc_time_stamp().value() / 1000), pout.c_str(),
                    SYNC.read().to_char(), TMR.read().to_char(), HALT.read().to_char(), PIO.read().to_char());
    }
};

int usage()
{
    std::fputs("usage: zsc_kt51_example [-model name] [-horizon ticks] [nanoseconds]\n", stderr);
    return 2;
}

} // namespace

int sc_main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string model = "kt51";
    unsigned long horizon = 4999, nanoseconds = 400;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        if (!std::strcmp(argv[i], "-model") && i + 1 < argc) {
            model = argv[++i];
        } else if (!std::strcmp(argv[i], "-horizon") && i + 1 < argc) {
            horizon = std::strtoul(argv[++i], &end, 10);
            if (*end || horizon > 0xFFFFFFFFul)
                return usage();
        } else {
            nanoseconds = std::strtoul(argv[i], &end, 10);
            if (*end || !nanoseconds)
                return usage();
        }
    }

    sc_clock clock("clock", 10, SC_NS);
    Kt51Signals signals;
    Kt51Module cpu("u_kt51", model, unsigned(horizon));
    cpu.CLK(clock);
    signals.Connect(cpu);
    Monitor monitor("monitor");
    monitor.POUT(signals.pout);
    monitor.SYNC(signals.sync);
    monitor.TMR(signals.tmr);
    monitor.HALT(signals.halt);
    monitor.PIO(signals.pio);

    if (sc_get_status() == SC_STOPPED) {
        std::puts("The simulation stopped before it started.");
        return 1;
    }
    sc_start(20, SC_NS);
    signals.rst.write(sc_dt::SC_LOGIC_0);
    sc_start(sc_time(double(nanoseconds), SC_NS) - sc_time_stamp());
    std::printf("%s ran %llu ns of SystemC time, %llu ticks of its own.\n", cpu.InstanceName().c_str(),
                static_cast<unsigned long long>(sc_time_stamp().value() / 1000),
                static_cast<unsigned long long>(uint64_t(cpu.CurrentTick().high) << 32 | cpu.CurrentTick().low));
    return 0;
}
