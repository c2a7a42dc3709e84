// tarntoc_purge.h: the versioned support files of a library and their purge (module
// tarntoc_purge.cpp).  Removing models, platforms and versions is in tarntoc.h.
//
// The application drives a purge in this order: Tarntoc_purge_load_all_versioned_files,
// Tarntoc_util_load_all_user_versioned_files, Tarntoc_util_load_core_service,
// Tarntoc_load_nonsimulation_models_core_service, Tarntoc_util_group_core_service_data;
// then it purges the chosen versions (Tarntoc_purge_version) and ends with
// Tarntoc_purge_complete.  The core-service table of the TOC holds one record per
// versioned file while this runs; Tarntoc_purge_complete empties it again.
//
// A purge that must leave its library consistent whenever it is stopped defers the
// removals (Tarntoc_purge_defer_removals): the purge calls then only decide, drop the
// records and queue the files; the application writes its configuration files and the
// library cache, which name only what will remain, and then makes the removals with
// Tarntoc_purge_remove_pending.  A kill at any moment leaves at worst files that nothing
// names.
//
// Files are grouped by the versioned-name test: the stem of the path before the five
// version digits of its last component, and its extension.  Nothing is removed outside
// the library root (checked on resolved paths) and no link is followed; purge.log lists
// only what was removed (or, in a dry run, what would be).
#ifndef TARNTOC_PURGE_H
#define TARNTOC_PURGE_H

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tarntoc_records.h"

// Whether purge.log, in the working directory, can be opened for appending (it is created
// when missing); else false and the system's text of the reason.
bool Tarntoc_purge_log_usable(std::string &reason);

// 1 and the five version digits when the path's last component is a versioned name
// (five digits before its extension, which starts at its last '.'), else 0.
int Tarntoc_purge_file_versioned(const std::string &path, std::string &version);

// Adds a record for every entry of the directory that is no directory and has a versioned
// name, with `platform` (none: platform independent), unless an equal record exists.
void Tarntoc_purge_load_versioned_files(tarntoc_toc *toc, const std::string &directory, platform_data *platform);
// <root>/lib/bin and <root>/lib/data, then <root>/lib/<architecture>.lib of each platform.
void Tarntoc_purge_load_all_versioned_files(tarntoc_toc *toc);

// Reads one configuration file: "%EXE" records become user-versioned files in use, and
// every version a "%MOD" record names (model name in any case) is marked kept.  1, or -1
// when the file cannot be read or names an unknown platform.
int Tarntoc_util_read_kvl_file(tarntoc_toc *toc, const std::string &path);
// The files of KVL_CONFIG, then `files` (empty names skipped).
void Tarntoc_util_load_all_user_versioned_files(tarntoc_toc *toc, const std::vector<std::string> &files);

// Writes the header of purge.log and reads the .mdl file of every version of every model
// of the TOC; 0, or 1 without a TOC or a log.
int Tarntoc_util_load_core_service(tarntoc_toc *toc);
// Reads the support files that one version's .mdl file names into the core-service table
// and refers the version to them; 0, or -1 when the file cannot be read.
int Get_core_service(tarntoc_toc *toc, const std::string &mdl, const std::string &model_directory,
                     const std::string &model, tarntoc_version *version);
// The versions of non-simulation products (named by version-data files) with their
// support files, as models of mark 8; 0, or 1 when purge.log cannot be opened.
int Tarntoc_load_nonsimulation_models_core_service(tarntoc_toc *toc);

// Sorts the core-service table by group, oldest version first, and gives every group its
// kind.
void Tarntoc_util_group_core_service_data(tarntoc_toc *toc);

// Deletes the support files that no kept version needs, keeping the newest `keep` of
// library- and user-versioned groups; then empties the core-service table and drops the
// non-simulation models.  0, 1 (purge.log cannot be opened: nothing deleted), 15 (no
// library root) or 19 (a file could not be removed).
int Tarntoc_purge_complete(tarntoc_toc *toc, int keep);
// Clears every version's core-service references and empties the core-service table.
void Tarntoc_util_clean_core_service(tarntoc_toc *toc);
// Drops the models of mark 8 from the TOC; no file is touched.
void Tarntoc_remove_nonsimulation_models(tarntoc_toc *toc);

// Whether the purge calls of the TOC queue their removals instead of making them (a dry
// run removes nothing either way).  Switching it off forgets removals still queued.
void Tarntoc_purge_defer_removals(tarntoc_toc *toc, bool defer);
// The removals queued and not yet made.
std::size_t Tarntoc_purge_pending_count(const tarntoc_toc *toc);
// Makes the queued removals in the order they were decided, each logged in purge.log as
// it is made; a file gone meanwhile is passed over.  interrupted (none: never) is asked
// before each one: when it answers nonzero the rest stay queued and the result is
// TARNTOC_E_INTERRUPTED.  Else 0, or TARNTOC_E_GENERAL when a removal failed (the others
// are made all the same).
int Tarntoc_purge_remove_pending(tarntoc_toc *toc, int (*interrupted)(void));

// Creates every version of the tool's platform in a session and logs whether it is
// valid; 0, or 18 when the session library cannot be bound.
int Tarntoc_purge_check_model(tarntoc_toc *toc);

#endif
