/*
 * The test programs have a main of their own; SystemC's library still refers to sc_main,
 * which they never call.
 */
#include <systemc>

int sc_main(int, char *[]) { return 0; }
