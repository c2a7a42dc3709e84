// subs_dirs: creating a directory with every missing directory above it.
#ifndef TAVRE_SUBS_DIRS_H
#define TAVRE_SUBS_DIRS_H

#include <string>

// Creates every directory along path (a '/' or '\' after the first character ends one)
// and path itself, mode 0777 less the umask.  0 when the last creation tried succeeded,
// -1 otherwise: a path that exists already gives -1.
int subs_create_dirs(const std::string &path);

#endif
