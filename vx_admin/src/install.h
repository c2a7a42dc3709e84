// install.h - installing from a distribution medium, and listing what a medium or a
// library holds.
#ifndef VX_ADMIN_INSTALL_H
#define VX_ADMIN_INSTALL_H

#include <optional>
#include <string>

#include "kelinstall.h"

// Accepts the medium at medium_path (type "image" for a CD image directory) through the
// installer back end, initialised with the event poll and the message handler, and reads
// and reports its banner.  The path of the medium's table-of-contents file, or none
// after a warning that says why.
std::optional<std::string> install_setup(const std::string &medium_path, const std::string &medium_type,
                                         Kep_event_handler event_poll, Kep_message_handler message_handler);

// Ends what install_setup started: the back end forgets the medium, the library's
// temporary directory goes when install_setup made it and it is empty, the banner is
// freed, install mode ends.
void install_end();

// The batch listing (-list): every model of the table of contents of path (an installed
// library, or a medium), with its platform records on the tool's own platform, or on
// every platform with all, and their versions.  0, or 1 on any failure.
int list_command_line(const std::string &path, bool all);

#endif
