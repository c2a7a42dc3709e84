// A fuzz target whose every input reaches a signed overflow in code built as the code
// under test is.  With the sanitizers set to stop at their first report, the run ends
// there as a crash; with reports that only print, it would go on and pass.

#include <cstddef>
#include <cstdint>

int ub_probe_overflow(int value);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    int value = 1 + (size > 0 ? data[0] % 2 : 0);
    return ub_probe_overflow(value) == 0 ? 1 : 0;
}
