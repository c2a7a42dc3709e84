// subs_library: the one door to the files of a library.
//
// A library is the administrators' database and the tools that change it run as root, so
// its boundary holds by construction: every file-system operation on a path inside a
// library goes through this module, relative to the open root directory.  A path is
// taken apart into components that can never hold a NUL, a control byte, "." or "..";
// each directory on the way is opened from the one before without following a link,
// unless the link leads to a directory below the root (checked on the directory actually
// opened); the last component is never followed unless the operation says so, and then
// only to a place below the root.  After that check the operation is made relative to
// the directory descriptor held, never by path again, so a directory swapped for a link
// while a verb runs can at worst fail the verb.
//
// Paths are relative to the root ("data/x86_linux.kvl"); "" names the root itself where
// a directory is meant.  Messages show a path as the root was named with shown().
//
// Every operation that reaches the file system counts as one step.  In builds with tests
// (TAVRE_SUBS_TEST_HOOKS) the environment can make the Nth step fail or kill the process
// (see SubsDoorFault below), so that crash tests can sweep every step of a verb.
#ifndef TAVRE_SUBS_LIBRARY_H
#define TAVRE_SUBS_LIBRARY_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "subs_open.h"
#include "subs_remove.h"
#include "subs_rooted.h"

// Whether the last component of a path may be a symbolic link that is followed.
enum class SubsLast {
    NoFollow,        // the entry itself: a link is the link (or refused where a file is needed)
    FollowBeneath,   // a link is followed, only to a place below the root (else EXDEV)
};

// Why a relative name from outside data is refused; Good when it is acceptable.
enum class SubsNameFault { Good, Empty, Absolute, Control, DotComponent, EmptyComponent };

// Checks a relative path that outside data names (a record, an archive member, a journal
// entry, a list file line): not empty, not absolute, no NUL or other control byte (below
// 0x20, or 0x7f), no "." or ".." component, no empty component ("a//b", a trailing "/").
SubsNameFault subs_check_relative(const std::string &relative);
// The reason as text, for the callers' messages ("holds a control character", ...).
const char *subs_name_fault_text(SubsNameFault fault);

class SubsLibrary {
public:
    // Opens the root directory.  A link naming the root itself is followed: the root is
    // the caller's choice, not outside data.  False with errno set.
    bool open(const std::string &root);
    bool is_open() const;
    // The root as the caller named it, and the path of relative below it, for messages.
    const std::string &root() const;
    std::string shown(const std::string &relative) const;
    // The part below the root of an absolute path that names the root ("") or a place
    // below it, as the root was named or as it resolves; none for any other path.
    std::optional<std::string> relative_of(const std::string &path) const;

    // ---- Reading ----
    // Opens the regular file relative names for reading: non-blocking open (a FIFO never
    // hangs), fstat, then blocking reads; close-on-exec.  -1 with errno: EXDEV (leads
    // outside), EISDIR, EINVAL (not a regular file), ELOOP (a link with NoFollow), EFBIG.
    int open_read(const std::string &relative, SubsLast last = SubsLast::FollowBeneath,
                  std::uint64_t max_size = kSubsAnySize) const;
    // The same as a stdio stream ("re"); null with errno set.
    FILE *open_stream(const std::string &relative, SubsLast last = SubsLast::FollowBeneath) const;
    // The whole content of a regular file.
    bool read_file(const std::string &relative, std::string &text, SubsLast last = SubsLast::FollowBeneath) const;
    // What relative names; false with errno set (ENOENT when missing).
    bool stat(const std::string &relative, struct stat &st, SubsLast last = SubsLast::NoFollow) const;
    bool exists(const std::string &relative, SubsLast last = SubsLast::NoFollow) const;
    // The names in a directory ("." and ".." left out), sorted.
    bool list(const std::string &relative, std::vector<std::string> &names) const;
    // The content of the link relative names.
    std::optional<std::string> read_link(const std::string &relative) const;
    // Whether relative, resolved from the root through every link as the system would
    // resolve it, stays below the root (a missing tail counts as inside).
    bool resolves_inside(const std::string &relative) const;

    // ---- Directories ----
    // The open directory relative names (links below the root followed), made with its
    // missing parents (mode, never group- or world-writable) when create is set.  Not valid
    // on failure, errno set.  For a child program to start in (fchdir) or for *at calls on
    // names in that one directory.
    SubsDirectory directory(const std::string &relative, bool create = false, mode_t mode = 0755) const;
    // Makes relative and its missing parents; true when it exists as a directory after.
    bool make_directories(const std::string &relative, mode_t mode = 0755) const;

    // ---- Changing ----
    // Creates a new regular file (O_CREAT | O_EXCL | O_NOFOLLOW, close-on-exec) with
    // flags added (O_WRONLY or O_RDWR); -1 with errno set.  Group and world write bits are
    // taken off mode.
    int create(const std::string &relative, int flags, mode_t mode = 0644) const;
    // Renames from to to (neither last component followed); the directories are not synced.
    bool rename(const std::string &from, const std::string &to) const;
    // Renames the entry name of the open directory from (a stage) to to.
    bool rename_from(const SubsDirectory &from, const std::string &name, const std::string &to) const;
    bool hard_link(const std::string &from, const std::string &to) const;
    bool symlink(const std::string &text, const std::string &relative) const;
    // Removes a file, a link (as itself) or an empty directory.
    bool remove(const std::string &relative) const;
    // Removes a file, link or directory tree, never following a link (subs_remove).
    // 0, or -1 with errno set by the first failure (ENOENT when missing).
    int remove_tree(const std::string &relative, const SubsRemoveReport *report = nullptr) const;
    // Changes the mode of a file or directory, never through a link; group and world write
    // bits are always taken off.
    bool chmod(const std::string &relative, mode_t mode) const;
    // Syncs the directory relative names (after a rename or a new entry in it).
    bool sync_directory(const std::string &relative) const;
    // Syncs the library's file system (syncfs).
    bool sync() const;

private:
    SubsRoot root_;
};

// The parent directory part of a relative path ("" for a name at the root) and its last
// component.
std::string subs_parent_of(const std::string &relative);
std::string subs_last_of(const std::string &relative);

// Rewrites one file of a library: a temporary file beside the target ("<dir>/.tavre-tmp.
// <name>.XXXXXX", created O_EXCL through the door), written, then commit: flush, fsync,
// rename over the target, fsync of the directory.  A failed or discarded write leaves the
// target as it was.  With commit_as() the temporary is instead kept under the given name
// (in a stage) for a journal to rename later.
class SubsLibraryReplace {
public:
    SubsLibraryReplace() = default;
    ~SubsLibraryReplace();  // discards
    SubsLibraryReplace(const SubsLibraryReplace &) = delete;
    SubsLibraryReplace &operator=(const SubsLibraryReplace &) = delete;

    // mode for a new file; an existing target's access bits (less set-id, group and world
    // write) are kept.  False with errno set.
    bool open(const SubsLibrary &library, const std::string &target, mode_t mode = 0644);
    int fd() const;
    FILE *stream();  // made on first use, owned here
    // False with errno set: before the rename the target is unchanged and the temporary
    // removed; when only the sync of the directory after the rename fails, the new file
    // is in place but may not survive a power loss (the caller's verb fails all the same).
    bool commit();
    // The same, but the temporary is renamed to relative (in a stage, say) instead of over
    // the target, and relative's directory is synced.
    bool commit_as(const std::string &relative);
    void discard();
    const std::string &temporary() const;  // relative to the root

private:
    bool finish(const std::string *as);
    void remove_temporary();

    const SubsLibrary *library_ = nullptr;
    SubsDirectory directory_;  // the target's directory, where the temporary is
    std::string target_;       // relative to the root
    std::string name_;         // the target's last component
    std::string temporary_;    // relative to the root
    std::string temporary_name_;
    int fd_ = -1;
    FILE *stream_ = nullptr;
};

// A private directory of one run inside a library: "<parent>/.tavre-stage.XXXXXX", made
// with mkdtemp semantics (mode 0700, a new name, never an existing entry) and used through
// its descriptor.  Removed with all it holds when the object goes, unless kept.
class SubsLibraryStage {
public:
    SubsLibraryStage() = default;
    ~SubsLibraryStage();
    SubsLibraryStage(const SubsLibraryStage &) = delete;
    SubsLibraryStage &operator=(const SubsLibraryStage &) = delete;

    bool make(const SubsLibrary &library, const std::string &parent = "data");
    const SubsDirectory &directory() const;  // valid after make
    const std::string &relative() const;     // "<parent>/.tavre-stage.XXXXXX"
    // Leaves the stage in place (a journal names it) when the object goes.
    void keep();

private:
    const SubsLibrary *library_ = nullptr;
    SubsDirectory parent_;  // the directory that holds the stage
    SubsDirectory directory_;
    std::string name_;
    std::string relative_;
    bool keep_ = false;
};

// The name prefixes of the tool's own temporary entries; a name with one of them is never
// taken from a medium, and one left by a dead run is debris the next writer removes.
extern const char kSubsLibraryTempPrefix[];   // ".tavre-tmp."
extern const char kSubsLibraryStagePrefix[];  // ".tavre-stage."

#ifdef TAVRE_SUBS_TEST_HOOKS
// The fault hook of the door, in builds with tests only.  TAVRE_DOOR_FAULT="<n>:<kind>"
// acts at the nth step (counting from 1) of the process:
//   kill      the process is killed (SIGKILL) before the step is made;
//   enospc    the step fails with ENOSPC, nothing done;
//   eio       the step fails with EIO, nothing done;
//   eio-sync  counts only the sync steps (a file's fsync in commit, sync_directory,
//             sync); the nth of them fails with EIO after the data was written.
// TAVRE_DOOR_COUNT=<file>: at exit the number of steps made (and of sync steps) is
// written to the file as "<steps> <syncs>\n", so that a sweep knows how far to go.
struct SubsDoorCounts {
    long steps;
    long syncs;
};
SubsDoorCounts subs_door_counts();
// Reads TAVRE_DOOR_FAULT and TAVRE_DOOR_COUNT again and starts counting from 0, for a
// test that sets them in its own process (a forked child, say).  The environment is
// otherwise read once, when the program starts.
void subs_door_fault_reset();
#endif

#endif
