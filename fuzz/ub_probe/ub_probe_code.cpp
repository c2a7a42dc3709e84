// The probe's undefined behaviour, in a library built with the flags of the code under
// test: a signed addition that overflows for every value above zero.

#include <climits>

int ub_probe_overflow(int value)
{
    return INT_MAX + value;
}
