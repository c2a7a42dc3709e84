// Fuzzes the reader of kt51 memory files: any bytes must give either a full memory image
// or an error text, and never touch the image on a fault.

#include "design/kt51_design.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t mem[KT51_MEMORY_SIZE];
    std::memset(mem, 0xA5, sizeof mem);
    std::string error;
    const bool ok = kt51ParseMemory(reinterpret_cast<const char *>(data), size, mem, error);
    if (ok != error.empty())
        std::abort();
    if (!ok)
        for (uint8_t byte : mem)
            if (byte != 0xA5)
                std::abort();
    return 0;
}
