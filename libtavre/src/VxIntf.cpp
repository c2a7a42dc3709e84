// VxIntf: the session library's side of a model library's template entry.
//
// Owns the interface-version parser and comparison.  (The copying of the entry names a
// template entry hands back comes with model binding.)

#include "VxIntf.h"

#include "Frame.h"

namespace {

// Reads 1 to 8 decimal digits at *Text; advances past them.
bool VxIntf_ReadNumber(const char **Text, uint32_t *Value)
{
    const char *p = *Text;
    uint32_t value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 8)
            return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (digits == 0)
        return false;
    *Text = p;
    *Value = value;
    return true;
}

} // namespace

uint32_t tvxi_ConvertVerString(const char *Text, InterfaceVersion *Version)
{
    TVX_SHARED_ENTER("tvxi_ConvertVerString", "(%s, %p)\n", Text ? Text : "<NULL pointer>",
                     static_cast<void *>(Version));
    uint32_t result = 0;
    InterfaceVersion parsed{};
    const char *p = Text;
    if (p && *p == 'v') {
        ++p;
        if (VxIntf_ReadNumber(&p, &parsed.Major) && *p == '.') {
            ++p;
            if (VxIntf_ReadNumber(&p, &parsed.Minor) && (*p == '\0' || *p == '.'))
                result = 1;
        }
    }
    if (result && Version)
        *Version = parsed;
    TVX_SHARED_EXIT("tvxi_ConvertVerString", "(XX, XX) %u\n", result);
    return result;
}

uint32_t tvxi_VersionInRange(const InterfaceVersion *Lowest, const InterfaceVersion *Version,
                             const InterfaceVersion *Highest)
{
    auto notAbove = [](const InterfaceVersion &a, const InterfaceVersion &b) {
        return a.Major < b.Major || (a.Major == b.Major && a.Minor <= b.Minor);
    };
    return notAbove(*Lowest, *Version) && notAbove(*Version, *Highest) ? 1 : 0;
}
