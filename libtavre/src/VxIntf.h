// VxIntf: interface-version texts and the model library's entry names.
#ifndef TAVRE_VXINTF_H
#define TAVRE_VXINTF_H

#include <cstdint>

// An interface version {major, minor}.
struct InterfaceVersion {
    uint32_t Major;
    uint32_t Minor;
};

// Parses "v<1-8 digits>.<1-8 digits>" followed by the end of the text or a further ".".
// 1 on success; otherwise 0 and *Version unchanged.
uint32_t tvxi_ConvertVerString(const char *Text, InterfaceVersion *Version);

// 1 when Lowest <= Version <= Highest (major first, minor on a tie).
uint32_t tvxi_VersionInRange(const InterfaceVersion *Lowest, const InterfaceVersion *Version,
                             const InterfaceVersion *Highest);

#endif
