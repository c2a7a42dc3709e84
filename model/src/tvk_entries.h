/*
 * tvk_entries.h - the model entries that the template entry hands to the session library.
 */
#ifndef KT51_TVK_ENTRIES_H
#define KT51_TVK_ENTRIES_H

#include "tvk.h"

#include <cstdint>

constexpr uint32_t kTvkEntryCount = 38;

/* The entry names sorted byte-wise, and the functions in the same order. */
extern const char *const kTvkEntryNames[kTvkEntryCount];
extern const tvx_Function kTvkEntryFunctions[kTvkEntryCount];

#endif /* KT51_TVK_ENTRIES_H */
