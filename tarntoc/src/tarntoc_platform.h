// tarntoc_platform.h: the administration tool's own platform (module tarntoc_platform.cpp).
//
// One setting for the whole tool: the platform whose models it can load and whose
// library directory holds its outside programs.  It defaults to the platform this tool
// is built for ("x86_linux", "lib/x86_linux.lib"); tests may set "solaris" to reproduce
// the examples of that platform ("sun4Solaris.lib").
#ifndef TARNTOC_PLATFORM_H
#define TARNTOC_PLATFORM_H

// The platform name, e.g. "x86_linux".
const char *Tarntoc_own_platform();
// Its architecture name from the Platform table, e.g. "sun4Solaris" for "solaris".
const char *Tarntoc_own_platform_arch();
// Its library directory relative to the library root, e.g. "lib/x86_linux.lib".
const char *Tarntoc_own_platform_lib_dir();
// Sets the platform; -1 (and no change) for a name outside the Platform table.
int Tarntoc_set_own_platform(const char *platform);

#endif
