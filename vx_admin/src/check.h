// check.h - the library's consistency check and reports, and the regeneration of its
// configuration files, cache and versioned links; the batch verbs -check and -regenerate.
//
// The reports and the regeneration draw nothing and ask nothing: every line goes through
// the message sink at level 0 (the transcript, or standard output in batch mode), long
// loops poll interrupt_loop, and the library is the one KVL_HOME names with its table of
// contents in lib_toc, so that the check and regenerate dialogs run the same code.
#ifndef VX_ADMIN_CHECK_H
#define VX_ADMIN_CHECK_H

#include <array>
#include <string>
#include <vector>

#include "db.h"
#include "tarntoc.h"

// Which reports run; at start only the configuration-file report is on.
extern int check_kvl, check_toc, check_file, check_crc, check_rpt;

// The configuration paths chosen in the check's platform dialog, one per platform of the
// library's platform table.
extern std::vector<std::string> check_kvl_list;

// The line above and below every heading and title: 40 "=" and a newline.
extern const char *const check_report_rule;

// The library's check program, run for the CRC report: "<root>/bin/crcmdl".
std::string check_crc_program();

// Clears the marks the cross check and the reports read and, when no platform is selected,
// selects the tool's own platform.  1 when the library has no table of contents or still
// no platform is selected (said so), else 0.
int check_start(TocHolder &holder);

// Empties the configuration tables and reads the configuration file of each selected
// platform into them, line by line with the session library's line cap and record rules
// (file_read_kvl_file); what the session library would refuse, and something that is not
// a regular file in place of a configuration file, go to kvl_problems, which the
// configuration report lists as errors.  A file that cannot be opened is passed over.  1
// without a table of contents.
int check_read_kvl(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// The reports switched on, in the order configuration errors, models no configuration
// names, configured models, CRC check, whole library; after the cross check and a heading
// that names the selected platforms (the last one is the report platform).  The CRC check
// program runs as a child, its output shown line by line; poll (when given) is called
// while reports run so that a window stays alive and sees Ctrl+C.  An interrupt ends the
// reports with "interrupted".  0, or 1 when interrupted or without a table of contents.
int check_report(int kvl, int toc, int file, int crc, int rpt, Tarntoc_event_handler poll = nullptr);

// Regenerates the library's table of contents from the installed models through a
// session of the session library (poll is handed to the generation), then the
// configuration file of each selected platform (the tool's own one among them) and the
// library cache.  The old configuration file is kept beside the new one under a name
// made for it in "<root>/data" that the user is told.  The message level is at least 1
// while the generation runs and goes back afterwards.  0; 1 no library; 2 the generation
// failed; or, after it, 10 a configuration file or 12 the library cache not written.
int check_generate_toc(Tarntoc_event_handler poll);

// Regenerates the library's versioned links and documentation links for the tool's own
// platform.  0, or 11 when a directory, link or generated file could not be made.
int check_kvd_link();

// -check with its five report switches (KVL, TOC, FILE, CRC, RPT): the set-up, the
// configuration files of the selected platforms and the reports.  The first non-zero
// status of check_start, check_read_kvl and check_report.
int check_command_line(const std::array<int, 5> &switches, const std::vector<std::string> &configuration_paths);

#endif
