// tarntoc_files: a path the tools built, reached through the door of the library it lies
// in, or opened as an outside file.

#include "tarntoc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "subs_dirs.h"
#include "subs_library.h"
#include "subs_open.h"
#include "subs_remove.h"
#include "subs_replace.h"
#include "subs_rooted.h"

namespace {

// The library being served: its root as the caller spelled it, the door opened on it, and the
// device and inode of the directory behind that door. The identity shows later whether the root's
// name still leads to the same directory.
struct OpenLibrary {
    std::string root;
    std::string resolved;  // the root as it resolves (absolute, no link), when it differs
    SubsLibrary door;
    dev_t device = 0;
    ino_t inode = 0;
};

// Holds the one library of the process. While it is null no path has a door, so the calls below
// treat them all as outside files.
std::unique_ptr<OpenLibrary> &current()
{
    static std::unique_ptr<OpenLibrary> library;
    return library;
}

// The part below root of path with empty and "." components dropped; none when path is
// not root or below it as text.
bool below(const std::string &path, const std::string &root, std::string &relative)
{
    std::optional<std::string> rest = subs_path_below(path, root);
    if (!rest)
        return false;
    relative.clear();
    std::size_t at = 0;
    // The test is <= so that an empty remainder, the root itself, also passes once and leaves
    // relative empty. For "a//b/" (size 5) the parts are "a", "", "b" and, at 5, "", which gives
    // "a/b"; at then becomes 6 and the loop ends.
    while (at <= rest->size()) {
        std::size_t end = rest->find('/', at);
        if (end == std::string::npos)
            end = rest->size();
        std::string part = rest->substr(at, end - at);
        if (!part.empty() && part != ".")
            relative += (relative.empty() ? "" : "/") + part;
        at = end + 1;
    }
    return true;
}

// ---- Outside files: the only path-taking calls of this module ----

int open_outside(const std::string &path, std::uint64_t max_size)
{
    return subs_open_regular(path.c_str(), SubsLinks::Follow, max_size);
}

bool stat_outside(const std::string &path, struct stat &st, bool follow)
{
    return (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

bool list_outside(const std::string &path, std::vector<std::string> &entries)
{
    // O_DIRECTORY makes the open fail on anything that is not a directory. Once fdopendir succeeds
    // the stream owns the descriptor and closedir closes it; if it fails, the descriptor must be
    // closed here.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    while (const dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            entries.emplace_back(entry->d_name);
    closedir(dir);
    // readdir promises no order, so sorting makes the result independent of the file system.
    std::sort(entries.begin(), entries.end());
    return true;
}

int create_dirs_outside(const std::string &path)
{
    return subs_create_dirs(path);
}

int remove_outside(const std::string &path, const SubsRemoveReport *report)
{
    return subs_remove_tree(path, report);
}

// The root as it resolves, so that a path spelled through another name of the root (an
// absolute one for a relative root, say) is known to lie below it: the root is the
// caller's choice.
std::string resolved_root(const std::string &root)
{
    std::string resolved;
    // With a null buffer realpath allocates the result, which is freed here. On failure the
    // returned string stays empty, which Tarntoc_files_door takes as no second spelling to try.
    if (char *path = ::realpath(root.c_str(), nullptr)) {
        resolved = path;
        std::free(path);
    }
    return resolved;
}

// The identity of the directory root names now: the root is the caller's choice.
bool root_identity(const std::string &root, dev_t &device, ino_t &inode)
{
    struct stat st;
    // stat follows links, so a root that is a link now pointing to another directory yields a
    // different identity.
    if (::stat(root.c_str(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

}  // namespace

// Replacing or dropping the library destroys its door. Pointers from Tarntoc_files_door and
// references from Tarntoc_files_library_root must not be used after such a change.
bool Tarntoc_files_library(const std::string &root)
{
    std::unique_ptr<OpenLibrary> &library = current();
    if (root.empty()) {
        library.reset();
        return true;
    }
    dev_t device = 0;
    ino_t inode = 0;
    // An equal name is not enough to keep the door: the directory may have been replaced under the
    // same name, and the old door would still lead to the former one.
    if (library && library->root == root && root_identity(root, device, inode) && device == library->device &&
        inode == library->inode)
        return true;
    auto opened = std::make_unique<OpenLibrary>();
    opened->root = root;
    struct stat st;
    // The identity is asked of the door with an empty relative path, not of the name again, so it
    // describes the directory that was really opened.
    if (!opened->door.open(root) || !opened->door.stat("", st)) {
        // Releasing the old library may change errno, so the cause of the failure is kept across
        // the reset.
        int error = errno;
        library.reset();
        errno = error;
        return false;
    }
    opened->device = st.st_dev;
    opened->inode = st.st_ino;
    opened->resolved = resolved_root(root);
    if (opened->resolved == root)
        opened->resolved.clear();
    library = std::move(opened);
    return true;
}

const std::string &Tarntoc_files_library_root()
{
    // Static, so that the returned reference stays valid when there is no library.
    static const std::string none;
    return current() ? current()->root : none;
}

const SubsLibrary *Tarntoc_files_door(const std::string &path, std::string &relative)
{
    const std::unique_ptr<OpenLibrary> &library = current();
    if (!library)
        return nullptr;
    // The root as given is tried first, then its resolved form. With root "lib" resolving to
    // "/srv/lib", the path "/srv/lib/a" fails the first test and gives "a" in the second.
    if (below(path, library->root, relative) ||
        (!library->resolved.empty() && below(path, library->resolved, relative)))
        return &library->door;
    return nullptr;
}

int Tarntoc_files_open_fd(const std::string &path, std::uint64_t max_size)
{
    std::string relative;
    if (const SubsLibrary *door = Tarntoc_files_door(path, relative))
        return door->open_read(relative, SubsLast::FollowBeneath, max_size);
    return open_outside(path, max_size);
}

FILE *Tarntoc_files_open(const std::string &path)
{
    int fd = Tarntoc_files_open_fd(path);
    if (fd < 0)
        return nullptr;
    // On success the stream takes over the descriptor and fclose closes it; on failure it is still
    // ours, and errno is saved because close may overwrite it.
    FILE *stream = fdopen(fd, "r");
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

bool Tarntoc_files_read(const std::string &path, std::string &text, std::uint64_t max_size)
{
    text.clear();
    int fd = Tarntoc_files_open_fd(path, max_size);
    // The limit is passed to the read as well as to the open, so it also bounds the bytes actually
    // read.
    return fd >= 0 && subs_read_fd(fd, &text, max_size);
}

bool Tarntoc_files_stat(const std::string &path, struct stat &st, bool follow)
{
    std::string relative;
    if (const SubsLibrary *door = Tarntoc_files_door(path, relative))
        return door->stat(relative, st, follow ? SubsLast::FollowBeneath : SubsLast::NoFollow);
    return stat_outside(path, st, follow);
}

bool Tarntoc_files_exists(const std::string &path)
{
    // Every failure of the stat counts as not existing, including a link whose target is missing.
    struct stat st;
    return Tarntoc_files_stat(path, st);
}

bool Tarntoc_files_is_directory(const std::string &path)
{
    struct stat st;
    return Tarntoc_files_stat(path, st) && S_ISDIR(st.st_mode);
}

bool Tarntoc_files_list(const std::string &path, std::vector<std::string> &entries)
{
    entries.clear();
    std::string relative;
    if (const SubsLibrary *door = Tarntoc_files_door(path, relative))
        return door->list(relative, entries);
    return list_outside(path, entries);
}

int Tarntoc_files_create_dirs(const std::string &path)
{
    std::string relative;
    // Existence is tested first, so nothing is made when the name is already taken. The -1 does
    // not tell that case from a real failure.
    if (const SubsLibrary *door = Tarntoc_files_door(path, relative))
        return !door->exists(relative, SubsLast::FollowBeneath) && door->make_directories(relative, 0755) ? 0 : -1;
    return create_dirs_outside(path);
}

int Tarntoc_files_remove_tree(const std::string &path, const SubsRemoveReport *report)
{
    std::string relative;
    if (const SubsLibrary *door = Tarntoc_files_door(path, relative))
        return door->remove_tree(relative, report);
    return remove_outside(path, report);
}

// Only one of the two writers is used, chosen by door: null means outside. The door is borrowed
// from the current library, which must therefore not be changed while a replacement is in
// progress.
struct Tarntoc_files_replace::Writer {
    const SubsLibrary *door = nullptr;
    SubsLibraryReplace inside;
    SubsReplaceFile outside;
};

Tarntoc_files_replace::Tarntoc_files_replace() : writer_(std::make_unique<Writer>()) {}

// Defined here because unique_ptr can destroy Writer only where that type is complete.
Tarntoc_files_replace::~Tarntoc_files_replace() = default;

bool Tarntoc_files_replace::open(const std::string &path)
{
    std::string relative;
    // The choice is made once here, and the other methods follow it without looking at the path
    // again.
    writer_->door = Tarntoc_files_door(path, relative);
    if (writer_->door)
        return writer_->inside.open(*writer_->door, relative);
    return writer_->outside.open(path);
}

FILE *Tarntoc_files_replace::stream()
{
    return writer_->door ? writer_->inside.stream() : writer_->outside.stream();
}

bool Tarntoc_files_replace::commit()
{
    return writer_->door ? writer_->inside.commit() : writer_->outside.commit();
}

void Tarntoc_files_replace::discard()
{
    if (writer_->door)
        writer_->inside.discard();
    else
        writer_->outside.discard();
}

std::string Tarntoc_files_replace::temporary() const
{
    if (!writer_->door)
        return writer_->outside.temporary();
    // The inside writer's name is turned into a path for messages by the door's shown; an empty
    // name is returned as empty and never passed to it.
    const std::string &temporary = writer_->inside.temporary();
    return temporary.empty() ? std::string() : writer_->door->shown(temporary);
}
