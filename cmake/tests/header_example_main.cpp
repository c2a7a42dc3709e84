/*
 * header_example_main.cpp - runs the module of zsc_TavreModel.h's example as a user who
 * copies it would: its clock from a 10 ns sc_clock, HALT on a signal, 10 us of SystemC
 * time.  The module's code comes from the installed header itself
 * (header_example.inc, written by install_systemc_test.cmake).
 */
#include <zsc_TavreModel.h>

#include <systemc>

#include <cstdio>

#include "header_example.inc"

int sc_main(int, char *[])
{
    sc_core::sc_clock clock("clock", 10, sc_core::SC_NS);
    sc_core::sc_signal<sc_dt::sc_logic> halt("halt");
    Cpu cpu("cpu");
    cpu.clk(clock);
    cpu.halt(halt);
    sc_core::sc_start(10, sc_core::SC_US);
    std::printf("stopped at %s\n", sc_core::sc_time_stamp().to_string().c_str());
    return 0;
}
