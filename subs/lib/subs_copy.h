// subs_copy: copying one file to another without ever hanging on a FIFO or writing
// through a link (module subs_copy.cpp).  The callers word their own messages.
#ifndef TAVRE_SUBS_COPY_H
#define TAVRE_SUBS_COPY_H

#include <sys/types.h>

// The step of a copy that failed: Stat, OpenSource and Read concern the source, OpenTarget
// and Write the target.
enum class SubsCopyFailure { None, Stat, OpenSource, OpenTarget, Read, Write };

// Copies from to to in blocks of 16384 bytes.  A new target gets the source's access bits
// (without set-id bits) plus add_bits; an existing one is truncated first.  The source
// must be a regular file; the target is never reached through a symbolic link, and a
// target that is the source itself is refused before anything is lost.  errno is set on
// failure.
SubsCopyFailure subs_copy_file(const char *from, const char *to, mode_t add_bits = 0);

// The same from a regular file already open for reading (through a library's door, say),
// read from its start; source stays open.
SubsCopyFailure subs_copy_from(int source, const char *to, mode_t add_bits = 0);

#endif
