// VxIntf: interface-version texts and the session library's side of a model library's
// template entry.
#ifndef TAVRE_VXINTF_H
#define TAVRE_VXINTF_H

#include <cstdint>

#include "tvx_types.h"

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

// Bit of a model-entry row's flags: the entry may be missing (a stub takes its place).
constexpr uint32_t kEntryOptional = 0x80;

// Calls the template entry of Template for the model ModelId (through the template-entry
// wrapper while the template is traced), copies the returned entries into the model's raw
// vector and asks the model for its interface version.  1 when all of it succeeded.
// Failures queue messages 99, 116 and 100; a failed template entry queues nothing here.
uint32_t DoVxModelCall(uint32_t ModelId, uint32_t ApplicationType, uint32_t Template,
                       InterfaceVersion *Version);

// Matches the name-sorted entries a template entry returned against the model-entry
// table and stores them in the model's raw vector; then calls tvk_Model_GetVersion and
// parses the interface version into *Version.  1 when every entry required for
// ApplicationType is present and the version is valid.
uint32_t tvxi_VxIntf_CopyVxMEPs(uint32_t ModelId, uint32_t ApplicationType, uint32_t NamesCount,
                                const char *const *Names, uint32_t FuncsCount,
                                const tvx_Function *Funcs, InterfaceVersion *Version);

// Hands out the model's raw entries for the name-sorted Names (Funcs[i] for Names[i]);
// entries of names the table does not know are not written and give Warning 116 under
// CallName.  0 when the counts are 0 or differ, else 1.
uint32_t tvxi_VxIntf_GetVxMEPs(uint32_t ModelId, const char *CallName, uint32_t NamesCount,
                               const char *const *Names, uint32_t FuncsCount, tvx_Function *Funcs);

#endif
