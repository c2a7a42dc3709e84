// library_lock.h - one writer per library: the advisory lock that every verb and flow
// of the administration tool takes on the library it works on (module library_lock.cpp).
//
// The lock is an flock on "<root>/data/vx_admin.lock".  A verb or flow that changes the
// library (install, purge, regenerate) holds it exclusively for its whole run, from
// before the library's cache is read until the tool is done with it; the reports
// (-check, the export, the check dialog) hold it shared, so that they never read a
// library half way through a change.  Nothing waits: a library locked by another process
// is refused at once with a message that names the library and the process holding it.
// -list takes no lock: it only lists a table of contents, which every writer replaces
// whole.
#ifndef VX_ADMIN_LIBRARY_LOCK_H
#define VX_ADMIN_LIBRARY_LOCK_H

#include <string>
#include <sys/types.h>

enum class LibraryAccess {
    Read,    // shared: the library is read, never changed
    Change,  // exclusive: the library is changed
};

// The lock file of the library at root.
std::string library_lock_path(const std::string &root);

// Takes the lock of the library at root for the access, giving up a lock held on another
// library (or with another access) first.  Change makes "<root>/data" and the lock file
// when they are missing.  A library whose lock file the user can neither open nor make
// (a library the user may only read) is read without a lock.  True when the lock is held
// (or not needed); false after the warning "Error: The library <root> is in use by
// another administrator (vx_admin process <pid>).\n..." (or "... in use by another
// process (pid <pid>).\n..." when the holder does not run this program) or one that
// says why the lock file could not be made.  The lock file is open to those who may
// change the library only.  Once the lock is held, a refused journal is reported and the
// journal of a dead run is finished (journal_recover; under a shared lock only when this
// user may change the library and no other reader holds it).
bool library_lock(const std::string &root, LibraryAccess access);

// Gives the lock up (nothing when none is held).
void library_unlock();

// Whether this process holds a lock, and of what kind.
bool library_locked(LibraryAccess access);

// The process that holds a lock on the library at root, as /proc/locks shows it (else
// as the holder wrote it into the lock file); -1 when none is known.  The lock file is
// reached through the library's door and is never a link: a file outside the library is
// never taken for it.
pid_t library_lock_holder(const std::string &root);

#endif
