// install.h - installing from a distribution medium, and listing what a medium or a
// library holds.
#ifndef VX_ADMIN_INSTALL_H
#define VX_ADMIN_INSTALL_H

#include <string>

// The batch listing (-list): every model of the table of contents of path (an installed
// library, or a medium), with its platform records on the tool's own platform, or on
// every platform with all, and their versions.  0, or 1 on any failure.
int list_command_line(const std::string &path, bool all);

#endif
