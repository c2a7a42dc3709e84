// subs_remove: removing files and directory trees without ever following a link.
#ifndef TAVRE_SUBS_REMOVE_H
#define TAVRE_SUBS_REMOVE_H

#include <functional>
#include <string>

// What a removal tells its caller, for the caller's own messages.  Paths are shown as the
// caller named the top, with the entries below it appended.  Either may be empty.
struct SubsRemoveReport {
    // Before each removal.
    std::function<void(const std::string &path, bool directory)> removing;
    // A removal (or the opening of a directory to empty it) failed with errno error.
    std::function<void(const std::string &path, bool directory, int error)> failed;
};

// Removes path: a file or a link as itself, a directory with everything below it.  The
// directory that holds path is opened once; from there on every step is taken relative to
// an open directory, and no entry is ever reached through a symbolic link, so a directory
// swapped for a link while the removal runs cannot lead it elsewhere.  0 when everything
// was removed; -1 with errno set by the first failure otherwise (ENOENT when path does not
// exist, EINVAL for an empty path or one whose last component is "." or "..").
int subs_remove_tree(const std::string &path, const SubsRemoveReport *report = nullptr);

// Removes root + "/" + relative the same way, and walks the components of relative from
// root without following a link either: nothing outside root can be removed, whatever
// links lie below it.  relative may not be empty, absolute, or hold a "." or ".."
// component (EINVAL).
int subs_remove_below(const std::string &root, const std::string &relative,
                      const SubsRemoveReport *report = nullptr);

// Removes the entry name of the open directory the same way; shown stands for it in the
// report.  name must be a single component (EINVAL otherwise).
int subs_remove_at(int directory, const std::string &name, const std::string &shown,
                   const SubsRemoveReport *report = nullptr);

#ifdef TAVRE_SUBS_TEST_HOOKS
// Builds with tests only: called before each entry of a directory being emptied is
// removed, with the open directory and the entry's name, so that a test can change the
// tree at that moment.
extern void (*subs_remove_test_hook)(int directory, const char *name);
#endif

#endif
