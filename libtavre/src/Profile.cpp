// Profile: call counts and processor time per function.
//
// Placeholder: counting and the report are not built yet; the calls do nothing.

#include "Profile.h"

void tvxi_Profile_Enter(const char *) {}
void tvxi_Profile_Exit(const char *) {}
void tvxi_Profile_EndService() {}
