// check_dlg.h - the graphical consistency check (its platform dialog and the "Library
// Report" dialog) and the graphical regenerate.  Both end with the tool idle and "Ready",
// whatever the way out.
#ifndef VX_ADMIN_CHECK_DLG_H
#define VX_ADMIN_CHECK_DLG_H

#include <string>

// The check's start (the toolbar's report button and Actions "Consistency
// Check/Report...").
void check_dialog();

// Regenerate's start (Actions "Regenerate...").
void check_regenerate_dialog();

// An environment value as the report dialog shows it: 50 characters or more cut into runs of
// 50, one per line; a shorter one as it is.
std::string check_environment_text(const std::string &value);

#endif
