// purge.h - removing old versions of chosen models from the open library while keeping
// the newest ones, and the batch verb -purge.
//
// The steps draw nothing and ask nothing: they report through the message sink, poll
// interrupt_loop between versions, and work on a table-of-contents holder (lib_toc) with
// one configuration path per platform of its platform table ("" updates no file for that
// platform), so that the purge dialogs and the batch verb run the same sequence:
//
//   purge_regenerate_toc (when the library has no table of contents to purge from)
//   purge_start -> platforms and models chosen -> purge_check -> purge_run -> purge_end
//
// Configuration files are rewritten through a temporary file and a rename; with NO_PURGE
// set to 1 or more (a dry run) nothing is removed and neither the configuration files nor
// the library cache are written, while the messages and purge.log are those of a real run.
#ifndef VX_ADMIN_PURGE_H
#define VX_ADMIN_PURGE_H

#include <string>
#include <vector>

#include "db.h"
#include "tarntoc.h"

// The caution the purge dialog and the batch verb show before anything is chosen.
extern const char *const purge_caution_text;

// Results of purge_models, and the statuses of -purge beyond them.
enum PurgeStatus : int {
    PURGE_OK = 0,
    PURGE_E_REFUSED = 1,        // not purged: no table of contents or platform data, no
                                // platform chosen, or the question answered no (or not at all)
    PURGE_E_INCOMPLETE = 2,     // a version or a support file could not be removed; -purge
                                // also: the model list file cannot be opened
    PURGE_E_CONFIGURATION = 10, // a configuration file could not be rewritten
    PURGE_E_CACHE = 12,         // the library cache could not be written
};

// When the holder has no table of contents, no platform data or no model: the table of
// contents is generated from the files of the installed versions alone ("Regenerating
// TOC structure..."), and the purge then rewrites no configuration file and no cache.
// poll is handed to the generation (none: the catalogue's current one).  0 when the
// holder has platform data to purge afterwards, else 1 (the caller warns "No platform
// data to purge").
int purge_regenerate_toc(TocHolder &holder, Tarntoc_event_handler poll);

// Starts purge mode: reads NO_PURGE, clears the purge marks of the whole table of
// contents and, when no platform is selected, selects the tool's own platform.  1 when
// the holder has no table of contents.
int purge_start(TocHolder &holder);

// Checks the choices before anything is removed: every selected platform's non-empty
// configuration path must be writable ("Can't open file for writing: %s"), an empty one
// is announced, at least one platform must be selected.  0 to go on, 1 after a warning.
int purge_check(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// Loads what the catalogue needs to know which support files are still in use: the
// versioned files of the library, those the configuration files name (which also keeps
// the versions they name) and those the installed versions' description files name.
void prepare_to_purge(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// Purges the chosen models (mark 4) on the selected platforms, keeping the newest
// nKeepVersion versions of each and every version a configuration file names, comments
// the purged versions out of the configuration files, then chooses the support files no
// kept version needs.  The table of contents loses the purged versions at once; their
// files and the support files are only queued, for purge_remove_files once the cache is
// written; they are recorded before the configuration files are written.  PURGE_OK, PURGE_E_REFUSED (no table of contents), PURGE_E_INCOMPLETE or
// PURGE_E_CONFIGURATION (the first problem met decides).
int purge_models(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// Removes what purge_models queued: the purged versions' files whole, then the support
// files one at a time until interrupt_loop is set.  PURGE_OK, or PURGE_E_INCOMPLETE when a
// removal failed or was interrupted.
int purge_remove_files(TocHolder &holder);

// Writes the holder's table of contents to "<root>/data/vx_toc.dat", except in a dry run
// or a purge that generated it.  0, or 1 after a warning.
int purge_update_toc(TocHolder &holder);

// "Purging models", purge_models, the update of the library cache ("Updating Library
// file"), the removals, and "Purge complete" or "Purge incomplete".  The removals are
// recorded (purge_finish_recorded), then the configuration files and the cache are written
// before any file is removed, so that a purge stopped at any moment leaves them naming
// only files that exist, and the next run removes the rest; when either could not be
// written nothing is removed.  A PurgeStatus.
int purge_run(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// Leaves purge mode: a table of contents generated for the purge loses the platform
// records made for it, and every platform's selection is cleared.
void purge_end(TocHolder &holder);

// -purge: the caution and its question on standard input (answer_fd), then the models of
// the list file purged on the requested platforms (none requested: the tool's own).  A
// PurgeStatus.
int purge_command_line(const std::vector<std::string> &platforms, const std::string &list_file, int answer_fd = 0);

// A purge killed after it recorded its removals (in "<root>/data/vx_purge.pending"),
// before they were all made: whether such a record is there.
bool purge_recorded(const std::string &root);

// Finishes the purge recorded for the library at root, for a run that holds the library
// alone: the versions it purged are taken out of the cache and commented out of their
// configuration files where that was not done yet, the recorded files are removed (and
// logged in purge.log), and the record is deleted.  Says so in the transcript.  0 when
// there was nothing to finish or it is finished; 1 when a step failed, which keeps the
// record for a later run.
int purge_finish_recorded(const std::string &root);

// Reads characters from fd until one of y, Y (1) or n, N (0); others are passed over, and
// the end of input (or an error) counts as no.
int purge_read_answer(int fd);

#endif
