// subs_own_names: the names a library's tools keep for themselves, which never come from
// a medium (module subs_own_names.cpp).
//
// The tool keeps its lock, its journals and the library's cache in the library's data
// directory, and writes temporary files and stages beside the files it replaces.  A
// medium that brought one of them could hold the lock for itself, plant a journal that
// the next run carries out, or leave debris the next run removes, so an archive member
// or a record that names one is refused.
#ifndef TAVRE_SUBS_OWN_NAMES_H
#define TAVRE_SUBS_OWN_NAMES_H

#include <string_view>

// The entries of a library's data directory that only the tool makes.  A new journal or
// other file of the tool's own in data/ is added here, and every check follows.
inline constexpr const char *kSubsOwnDataNames[] = {
    "vx_admin.lock",              // the one-writer lock
    "vx_admin.journal",           // the journal of a change under way
    "vx_admin.journal.refused",   // a journal refused and put aside
    "vx_purge.pending",           // the purge's journal of earlier versions of the tool
    "vx_toc.dat",                 // the library's cache
};

// Whether a path relative to a library's root names one of the tool's own entries: one
// of kSubsOwnDataNames directly in "data", or anything at or below a component that
// starts with the prefix of the tool's temporary files or stages (kSubsLibraryTempPrefix,
// kSubsLibraryStagePrefix, in any directory).  '/' and '\' both separate components; empty and
// "." components are passed over, as a system or an unzip program would.
bool subs_is_own_name(std::string_view relative);

#endif
