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
// The library's files change in one transaction (journal.h); with NO_PURGE
// set to 1 or more (a dry run) nothing is removed and neither the configuration files nor
// the library cache are written, while the messages and purge.log are those of a real run.
#ifndef VX_ADMIN_PURGE_H
#define VX_ADMIN_PURGE_H

#include <string>
#include <vector>

#include "db.h"
#include "tarntoc.h"

class SubsLibrary;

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
// nKeepVersion versions of each and every version a configuration file names, and
// chooses the support files no kept version needs.  The table of contents loses the
// purged versions at once; nothing on disk changes here: the files to remove are queued
// and the configuration files' new texts decided, for purge_run's transaction.
// PURGE_OK, PURGE_E_REFUSED (no table of contents) or PURGE_E_INCOMPLETE (the first
// problem met decides).
int purge_models(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// "Purging models", purge_models, then one transaction of the library (journal.h): the
// configuration files with the purged versions commented out, the library cache
// ("Updating Library file") and the removals, all or none, and "Purge complete" or "Purge
// incomplete".  When a configuration file or the cache cannot be prepared nothing is
// changed; a removal or sync that fails keeps the journal for the next run.  A purge that
// decided nothing writes nothing.  A PurgeStatus.
int purge_run(TocHolder &holder, const std::vector<std::string> &configuration_paths);

// Leaves purge mode: a table of contents generated for the purge loses the platform
// records made for it, and every platform's selection is cleared.
void purge_end(TocHolder &holder);

// -purge: the caution and its question on standard input (answer_fd), then the models of
// the list file purged on the requested platforms (none requested: the tool's own).  A
// PurgeStatus.
int purge_command_line(const std::vector<std::string> &platforms, const std::string &list_file, int answer_fd = 0);

// Finishes the purge record "data/vx_purge.pending" that earlier versions of the tool left
// when a purge was killed, for a run that holds the library alone, in one transaction: the
// versions it names leave the cache and are commented out of their configuration files
// where that was not done yet, and the recorded files are removed (and logged in
// purge.log); then the record is deleted.  A record that breaks the rules of a purge's
// journal is refused whole and put aside as "data/vx_admin.journal.refused".  Says so in
// the transcript.  0 when there was nothing to finish or it is finished; 1 when it was
// refused or a step failed (which keeps the record for a later run).
int purge_finish_recorded(const SubsLibrary &library);
// The same for the library at root.
int purge_finish_recorded(const std::string &root);

// Reads characters from fd until one of y, Y (1) or n, N (0); others are passed over, and
// the end of input (or an error) counts as no.
int purge_read_answer(int fd);

#endif
