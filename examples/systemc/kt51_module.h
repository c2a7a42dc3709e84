/*
 * kt51_module.h - kt51 as a SystemC module through the adaptor, and the signals of a
 * bench around it (the example program and the adaptor's benchmark).
 *
 * Kt51Module binds kt51's 23 ports by their model names and evaluates the model on both
 * edges of its clock; each edge is one activation, which evaluates the wake-ups that fall
 * due within `horizon` ticks (picoseconds for kt51).  Kt51Signals holds a signal for each
 * other port, with RST high at first, PIN offering 0x41 and IRQ low.
 */
#ifndef ZSC_EXAMPLE_KT51_MODULE_H
#define ZSC_EXAMPLE_KT51_MODULE_H

#include "zsc_TavreModel.h"

#include <systemc>

#include <string>

constexpr unsigned kKt51Ports = 23;
constexpr unsigned kKt51PinValue = 0x41;

struct Kt51Ports {
    sc_core::sc_in<bool> CLK{"CLK"};
    sc_core::sc_in<sc_dt::sc_logic> RST{"RST"}, IRQ{"IRQ"};
    sc_core::sc_vector<sc_core::sc_in<sc_dt::sc_logic>> PIN{"PIN", 8};
    sc_core::sc_vector<sc_core::sc_out<sc_dt::sc_logic>> POUT{"POUT", 8};
    sc_core::sc_out<sc_dt::sc_logic> SYNC{"SYNC"}, TMR{"TMR"}, HALT{"HALT"};
    sc_core::sc_inout<sc_dt::sc_logic> PIO{"PIO"};
};

class Kt51Module : public ZSC_TavreModel, public Kt51Ports {
public:
    SC_HAS_PROCESS(Kt51Module);
    Kt51Module(sc_core::sc_module_name name, const std::string &model, unsigned horizon)
        : ZSC_TavreModel(name, model, kKt51Ports)
    {
        Initialize();
        SetWakeupHorizon(horizon);
        InitClockPort("CLK", &CLK);
        InitInPort("RST", &RST);
        InitInPort("IRQ", &IRQ);
        for (unsigned b = 0; b < 8; ++b) {
            InitInPort("PIN[" + std::to_string(b) + "]", &PIN[b]);
            InitOutPort("POUT[" + std::to_string(b) + "]", &POUT[b]);
        }
        InitOutPort("SYNC", &SYNC);
        InitOutPort("TMR", &TMR);
        InitOutPort("HALT", &HALT);
        InitInOutPort("PIO", &PIO);
        SC_METHOD(Evaluate);
        sensitive << CLK;
        dont_initialize();
    }
};

/* The signals of every port but the clock, which the bench binds itself. */
struct Kt51Signals {
    explicit Kt51Signals(const std::string &prefix = "")
        : rst((prefix + "rst").c_str(), sc_dt::SC_LOGIC_1), irq((prefix + "irq").c_str(), sc_dt::SC_LOGIC_0),
          pin((prefix + "pin").c_str(), 8), pout((prefix + "pout").c_str(), 8), sync((prefix + "sync").c_str()),
          tmr((prefix + "tmr").c_str()), halt((prefix + "halt").c_str()), pio((prefix + "pio").c_str())
    {
        for (unsigned b = 0; b < 8; ++b)
            pin[b].write(sc_dt::sc_logic((kKt51PinValue >> b) & 1 ? '1' : '0'));
    }

    void Connect(Kt51Ports &ports)
    {
        ports.RST(rst);
        ports.IRQ(irq);
        ports.PIN(pin);
        ports.POUT(pout);
        ports.SYNC(sync);
        ports.TMR(tmr);
        ports.HALT(halt);
        ports.PIO(pio);
    }

    sc_core::sc_signal<sc_dt::sc_logic> rst, irq;
    sc_core::sc_vector<sc_core::sc_signal<sc_dt::sc_logic>> pin, pout;
    sc_core::sc_signal<sc_dt::sc_logic> sync, tmr, halt, pio;
};

#endif /* ZSC_EXAMPLE_KT51_MODULE_H */
