// subs_library: the one door to the files of a library.
//
// Owns the open root of one library and offers every file operation the administration
// tools make inside it.  Each operation checks its relative path as text first (no NUL or
// control byte, no ".", ".." or empty component, not absolute), then opens the directory
// that holds the last component: the kernel resolves it beneath the root (openat2 with
// RESOLVE_BENEATH) where it can, else the rooted walk does, which follows a link only to
// a directory it finds below the root on the directory actually opened.  The operation
// itself is then one *at call on that descriptor with the last component, never followed
// unless asked (and then only beneath the root), so no path is resolved again after the
// check.  Never calls a path-taking system call on a path inside the library; the only
// path it resolves by name is the root the caller chose.
//
// In builds with tests, every operation passes a step counter first, where the fault hook
// can fail it or kill the process (see the header).

#include "subs_library.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__) && defined(SYS_openat2)
#include <linux/openat2.h>
#endif

const char kSubsLibraryTempPrefix[] = ".tavre-tmp.";
const char kSubsLibraryStagePrefix[] = ".tavre-stage.";

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// Group and world may never write what the tools make or change, whatever the caller asks.
constexpr mode_t kNeverWritable = S_IWGRP | S_IWOTH;

// How often a new random name is tried before the creation gives up.
constexpr int kNameTries = 100;

// ---- The fault hook ----

#ifdef TAVRE_SUBS_TEST_HOOKS
enum class DoorFaultKind { None, Kill, Enospc, Eio, EioSync };

struct DoorHook {
    long steps = 0;
    long syncs = 0;
    long at = 0;  // the step (or sync, for EioSync) that the fault acts at; 0: none
    DoorFaultKind kind = DoorFaultKind::None;
    std::string count_file;
};

DoorHook door_hook;

void door_write_counts()
{
    if (door_hook.count_file.empty())
        return;
    if (FILE *out = std::fopen(door_hook.count_file.c_str(), "w")) {
        std::fprintf(out, "%ld %ld\n", door_hook.steps, door_hook.syncs);
        std::fclose(out);
    }
}

void door_read_environment()
{
    static bool registered = false;
    door_hook = DoorHook();
    if (const char *count = std::getenv("TAVRE_DOOR_COUNT")) {
        door_hook.count_file = count;
        if (!registered)
            registered = std::atexit(door_write_counts) == 0;
    }
    const char *fault = std::getenv("TAVRE_DOOR_FAULT");
    if (!fault)
        return;
    char *end = nullptr;
    long at = std::strtol(fault, &end, 10);
    if (at <= 0 || *end != ':')
        return;
    struct Kind {
        const char *name;
        DoorFaultKind kind;
    } const kinds[] = {
        {"kill", DoorFaultKind::Kill},
        {"enospc", DoorFaultKind::Enospc},
        {"eio", DoorFaultKind::Eio},
        {"eio-sync", DoorFaultKind::EioSync},
    };
    for (const Kind &kind : kinds) {
        if (std::strcmp(end + 1, kind.name) == 0) {
            door_hook.at = at;
            door_hook.kind = kind.kind;
        }
    }
}

// The environment is read once, as the program starts.
[[maybe_unused]] const bool door_environment_read = (door_read_environment(), true);

// The fault that acts at this step: the process goes, or the step fails with errno.
bool door_fault()
{
    switch (door_hook.kind) {
    case DoorFaultKind::Kill:
        raise(SIGKILL);
        break;
    case DoorFaultKind::Enospc:
        errno = ENOSPC;
        return false;
    case DoorFaultKind::Eio:
        errno = EIO;
        return false;
    default:
        break;
    }
    return true;
}
#endif

// One step of an operation that reaches the file system; false (errno set) when the
// fault hook makes it fail.
inline bool door_step()
{
#ifdef TAVRE_SUBS_TEST_HOOKS
    if (++door_hook.steps == door_hook.at && door_hook.kind != DoorFaultKind::EioSync)
        return door_fault();
#endif
    return true;
}

// A sync step: fsync of fd, or syncfs of its file system.  It counts as a step and as a
// sync; false with errno set.
bool door_sync(int fd, bool whole_file_system)
{
    if (!door_step())
        return false;
    bool synced = (whole_file_system ? syncfs(fd) : fsync(fd)) == 0;
#ifdef TAVRE_SUBS_TEST_HOOKS
    if (++door_hook.syncs == door_hook.at && door_hook.kind == DoorFaultKind::EioSync && synced) {
        errno = EIO;
        return false;
    }
#endif
    return synced;
}

// ---- Helpers ----

bool refuse(int error)
{
    errno = error;
    return false;
}

// Closes fd keeping errno.
void close_keeping_errno(int fd)
{
    int error = errno;
    close(fd);
    errno = error;
}

// Six characters for a new name, as mkstemp puts them.
std::string random_name_part()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock and the process tell runs apart, O_EXCL does the rest.
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        static unsigned long counter = 0;
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20) ^
                            (++counter * 2654435761UL);
        for (unsigned char &byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = mix >> 8 | mix << 56;
        }
    }
    std::string part;
    for (unsigned char byte : bytes)
        part += kLetters[byte % (sizeof kLetters - 1)];
    return part;
}

// Opens the directory that the checked relative path dir names below root (the root
// itself for ""), following links only beneath it.  The kernel does it where it can; a
// refusal it may give for a link the walk accepts (an absolute one naming a place below
// the root) or a kernel without openat2 sends it to the walk, which also makes missing
// directories when create is set.
SubsDirectory open_directory(const SubsRoot &root, const std::string &dir, bool create, mode_t mode)
{
    if (dir.empty())
        return SubsDirectory(fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
#if defined(__linux__) && defined(SYS_openat2)
    struct open_how how {};
    how.flags = kDirectoryFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, root.fd(), dir.c_str(), &how, sizeof how));
    if (fd >= 0)
        return SubsDirectory(fd);
    const bool kernel_cannot =
        errno == ENOSYS || errno == EXDEV || errno == EPERM || errno == E2BIG || errno == EAGAIN || errno == EINVAL;
    if (create && errno == ENOENT) {
        // Mostly only the last directory is missing: it is made in its parent at once.
        SubsDirectory holder = open_directory(root, subs_parent_of(dir), false, 0);
        const std::string name = subs_last_of(dir);
        if (holder && (mkdirat(holder.fd(), name.c_str(), mode & ~kNeverWritable) == 0 || errno == EEXIST)) {
            fd = openat(holder.fd(), name.c_str(), kDirectoryFlags | O_NOFOLLOW);
            if (fd >= 0)
                return SubsDirectory(fd);
        }
    } else if (!kernel_cannot) {
        return SubsDirectory();
    }
#endif
    return root.open_below(subs_split_path(dir), create, nullptr, mode & ~kNeverWritable);
}

} // namespace

// ---- Names ----

SubsNameFault subs_check_relative(const std::string &relative)
{
    if (relative.empty())
        return SubsNameFault::Empty;
    if (subs_has_control(relative))
        return SubsNameFault::Control;
    if (relative[0] == '/')
        return SubsNameFault::Absolute;
    // Every operation of the door checks its path, so the components are looked at in
    // place, without copying them out.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::size_t length = end - start;
        if (length == 0)
            return SubsNameFault::EmptyComponent;
        if (relative[start] == '.' && (length == 1 || (length == 2 && relative[start + 1] == '.')))
            return SubsNameFault::DotComponent;
        if (end == relative.size())
            return SubsNameFault::Good;
        start = end + 1;
    }
}

const char *subs_name_fault_text(SubsNameFault fault)
{
    switch (fault) {
    case SubsNameFault::Good:
        return "is acceptable";
    case SubsNameFault::Empty:
        return "is empty";
    case SubsNameFault::Absolute:
        return "is absolute";
    case SubsNameFault::Control:
        return "holds a control character";
    case SubsNameFault::DotComponent:
        return "holds a \".\" or \"..\" component";
    case SubsNameFault::EmptyComponent:
        return "holds an empty component";
    }
    return "is not acceptable";
}

std::string subs_parent_of(const std::string &relative)
{
    std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string subs_last_of(const std::string &relative)
{
    std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// ---- The library ----

namespace {

// The directory holding the last component of relative, and that component.
struct Place {
    SubsDirectory directory;
    std::string name;
};

// Checks relative and opens the directory of its last component; false with errno set
// (EINVAL for a refused name).
bool find_place(const SubsRoot &root, const std::string &relative, Place &place)
{
    if (subs_check_relative(relative) != SubsNameFault::Good)
        return refuse(EINVAL);
    if (root.fd() < 0)
        return refuse(EBADF);
    place.directory = open_directory(root, subs_parent_of(relative), false, 0);
    place.name = subs_last_of(relative);
    return static_cast<bool>(place.directory);
}

// The places of from and to; their directory is opened once when it is the same.
bool find_places(const SubsRoot &root, const std::string &from, const std::string &to, Place &source, Place &target)
{
    if (!find_place(root, from, source))
        return false;
    if (subs_parent_of(from) != subs_parent_of(to) || subs_check_relative(to) != SubsNameFault::Good)
        return find_place(root, to, target);
    target.directory = SubsDirectory(fcntl(source.directory.fd(), F_DUPFD_CLOEXEC, 0));
    target.name = subs_last_of(to);
    return static_cast<bool>(target.directory);
}

// Checks relative, "" naming the root, for an operation on a directory.
bool directory_name_ok(const SubsRoot &root, const std::string &relative)
{
    if (!relative.empty() && subs_check_relative(relative) != SubsNameFault::Good)
        return refuse(EINVAL);
    if (root.fd() < 0)
        return refuse(EBADF);
    return true;
}

// Opens the file relative names with flags, its last component followed beneath the
// root or never followed.
int open_entry(const SubsRoot &root, const std::string &relative, int flags, SubsLast last)
{
    if (last == SubsLast::FollowBeneath) {
        if (subs_check_relative(relative) != SubsNameFault::Good)
            return refuse(EINVAL), -1;
        return root.open_file(relative, flags);
    }
    Place place;
    if (!find_place(root, relative, place))
        return -1;
    return openat(place.directory.fd(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

int open_read_entry(const SubsRoot &root, const std::string &relative, SubsLast last, std::uint64_t max_size)
{
    int fd = open_entry(root, relative, kReadFlags, last);
    return fd < 0 ? -1 : subs_regular_fd(fd, max_size);
}

} // namespace

bool SubsLibrary::open(const std::string &root)
{
    if (!door_step())
        return false;
    return root_.open(root);
}

bool SubsLibrary::is_open() const
{
    return root_.fd() >= 0;
}

const std::string &SubsLibrary::root() const
{
    return root_.path();
}

std::string SubsLibrary::shown(const std::string &relative) const
{
    return relative.empty() ? root_.path() : root_.path() + "/" + relative;
}

std::optional<std::string> SubsLibrary::relative_of(const std::string &path) const
{
    if (!is_open() || path.empty())
        return std::nullopt;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::optional<std::string> rest = subs_path_below(trimmed, root_.path());
    if (!rest) {
        // The root as it resolves: it is the caller's choice, not a path inside.
        if (char *resolved = realpath(root_.path().c_str(), nullptr)) {
            rest = subs_path_below(trimmed, resolved);
            std::free(resolved);
        }
    }
    if (!rest || (!rest->empty() && subs_check_relative(*rest) != SubsNameFault::Good))
        return std::nullopt;
    return rest;
}

int SubsLibrary::open_read(const std::string &relative, SubsLast last, std::uint64_t max_size) const
{
    if (!door_step())
        return -1;
    return open_read_entry(root_, relative, last, max_size);
}

FILE *SubsLibrary::open_stream(const std::string &relative, SubsLast last) const
{
    int fd = open_read(relative, last);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "r");
    if (!stream)
        close_keeping_errno(fd);
    return stream;
}

bool SubsLibrary::read_file(const std::string &relative, std::string &text, SubsLast last) const
{
    text.clear();
    int fd = open_read(relative, last);
    return fd >= 0 && subs_read_fd(fd, &text);
}

bool SubsLibrary::stat(const std::string &relative, struct stat &st, SubsLast last) const
{
    if (!door_step() || !directory_name_ok(root_, relative))
        return false;
    if (relative.empty())
        return fstat(root_.fd(), &st) == 0;
    if (last == SubsLast::NoFollow) {
        Place place;
        return find_place(root_, relative, place) &&
               fstatat(place.directory.fd(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    int fd = open_entry(root_, relative, O_PATH, last);
    if (fd < 0)
        return false;
    bool got = fstat(fd, &st) == 0;
    close_keeping_errno(fd);
    return got;
}

bool SubsLibrary::exists(const std::string &relative, SubsLast last) const
{
    struct stat st;
    return stat(relative, st, last);
}

bool SubsLibrary::list(const std::string &relative, std::vector<std::string> &names) const
{
    names.clear();
    SubsDirectory directory = this->directory(relative);
    if (!directory)
        return false;
    // Read straight from the descriptor held: a directory stream would want one of its
    // own, and a library of thousands of models is listed thousands of times.
    alignas(dirent64) char buffer[32768];
    for (;;) {
        ssize_t got = getdents64(directory.fd(), buffer, sizeof buffer);
        if (got < 0) {
            names.clear();
            return false;
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
            at += entry->d_reclen;
        }
    }
    std::sort(names.begin(), names.end());
    return true;
}

std::optional<std::string> SubsLibrary::read_link(const std::string &relative) const
{
    Place place;
    if (!door_step() || !find_place(root_, relative, place))
        return std::nullopt;
    return subs_read_link_at(place.directory.fd(), place.name);
}

bool SubsLibrary::resolves_inside(const std::string &relative) const
{
    if (!door_step() || !directory_name_ok(root_, relative))
        return false;
    SubsRoot::Resolved place;
    return root_.resolve(relative, place) && !place.outside;
}

SubsDirectory SubsLibrary::directory(const std::string &relative, bool create, mode_t mode) const
{
    if (!door_step() || !directory_name_ok(root_, relative))
        return SubsDirectory();
    return open_directory(root_, relative, create, mode);
}

bool SubsLibrary::make_directories(const std::string &relative, mode_t mode) const
{
    return static_cast<bool>(directory(relative, true, mode));
}

int SubsLibrary::create(const std::string &relative, int flags, mode_t mode) const
{
    Place place;
    if (!door_step() || !find_place(root_, relative, place))
        return -1;
    return openat(place.directory.fd(), place.name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode & 07777 & ~kNeverWritable);
}

bool SubsLibrary::rename(const std::string &from, const std::string &to) const
{
    Place source, target;
    if (!door_step() || !find_places(root_, from, to, source, target))
        return false;
    return renameat(source.directory.fd(), source.name.c_str(), target.directory.fd(), target.name.c_str()) == 0;
}

bool SubsLibrary::rename_from(const SubsDirectory &from, const std::string &name, const std::string &to) const
{
    Place target;
    if (!door_step())
        return false;
    if (subs_check_relative(name) != SubsNameFault::Good || name.find('/') != std::string::npos)
        return refuse(EINVAL);
    if (!find_place(root_, to, target))
        return false;
    return renameat(from.fd(), name.c_str(), target.directory.fd(), target.name.c_str()) == 0;
}

bool SubsLibrary::hard_link(const std::string &from, const std::string &to) const
{
    Place source, target;
    if (!door_step() || !find_places(root_, from, to, source, target))
        return false;
    return linkat(source.directory.fd(), source.name.c_str(), target.directory.fd(), target.name.c_str(), 0) == 0;
}

bool SubsLibrary::symlink(const std::string &text, const std::string &relative) const
{
    Place place;
    if (!door_step())
        return false;
    if (text.empty() || text.find('\0') != std::string::npos)
        return refuse(EINVAL);
    if (!find_place(root_, relative, place))
        return false;
    return symlinkat(text.c_str(), place.directory.fd(), place.name.c_str()) == 0;
}

bool SubsLibrary::remove(const std::string &relative) const
{
    Place place;
    if (!door_step() || !find_place(root_, relative, place))
        return false;
    if (unlinkat(place.directory.fd(), place.name.c_str(), 0) == 0)
        return true;
    // Linux says EISDIR for a directory; a removal of a directory is another call.
    if (errno != EISDIR)
        return false;
    return unlinkat(place.directory.fd(), place.name.c_str(), AT_REMOVEDIR) == 0;
}

int SubsLibrary::remove_tree(const std::string &relative, const SubsRemoveReport *report) const
{
    Place place;
    if (!door_step() || !find_place(root_, relative, place))
        return -1;
    return subs_remove_at(place.directory.fd(), place.name, shown(relative), report);
}

bool SubsLibrary::chmod(const std::string &relative, mode_t mode) const
{
    Place place;
    if (!door_step() || !find_place(root_, relative, place))
        return false;
    // Linux has no fchmodat that leaves a link alone: the entry is opened without
    // following a link, and its descriptor changed.  Only a file or a directory is opened
    // at all (opening a device may act on it); a write-only file is opened for writing.
    const int at = place.directory.fd();
    const char *name = place.name.c_str();
    struct stat st;
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return refuse(ELOOP);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return refuse(EINVAL);
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(at, name, O_RDONLY | flags);
    if (fd < 0 && errno == EACCES && S_ISREG(st.st_mode))
        fd = openat(at, name, O_WRONLY | flags);
    if (fd < 0)
        return false;
    struct stat opened;
    bool changed = fstat(fd, &opened) == 0 && (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) &&
                   fchmod(fd, mode & 07777 & ~kNeverWritable) == 0;
    if (!changed && errno == 0)
        errno = EINVAL;
    close_keeping_errno(fd);
    return changed;
}

bool SubsLibrary::sync_directory(const std::string &relative) const
{
    if (!directory_name_ok(root_, relative))
        return false;
    SubsDirectory directory = open_directory(root_, relative, false, 0);
    return directory && door_sync(directory.fd(), false);
}

bool SubsLibrary::sync() const
{
    if (root_.fd() < 0)
        return refuse(EBADF);
    return door_sync(root_.fd(), true);
}

// ---- Replacing a file ----

SubsLibraryReplace::~SubsLibraryReplace()
{
    const int error = errno;
    discard();
    errno = error;
}

bool SubsLibraryReplace::open(const SubsLibrary &library, const std::string &target, mode_t mode)
{
    discard();
    if (subs_check_relative(target) != SubsNameFault::Good)
        return refuse(EINVAL);
    SubsDirectory directory = library.directory(subs_parent_of(target));
    if (!directory)
        return false;
    library_ = &library;
    directory_ = std::move(directory);
    target_ = target;
    name_ = subs_last_of(target);
    // A rewritten file keeps the access bits of the one it replaces, never a set-id bit.
    struct stat st;
    mode_t bits = mode;
    if (fstatat(directory_.fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        bits = st.st_mode;
    bits &= 0777 & ~kNeverWritable;
    const std::string parent = subs_parent_of(target);
    for (int tries = 0; fd_ < 0 && tries < kNameTries; ++tries) {
        temporary_name_ = kSubsLibraryTempPrefix + name_ + "." + random_name_part();
        fd_ = openat(directory_.fd(), temporary_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temporary_name_.clear();
        return false;
    }
    temporary_ = parent.empty() ? temporary_name_ : parent + "/" + temporary_name_;
    if (fchmod(fd_, bits) != 0) {
        int error = errno;
        discard();
        return refuse(error);
    }
    return true;
}

int SubsLibraryReplace::fd() const
{
    return fd_;
}

FILE *SubsLibraryReplace::stream()
{
    if (!stream_ && fd_ >= 0)
        stream_ = fdopen(fd_, "w");
    return stream_;
}

const std::string &SubsLibraryReplace::temporary() const
{
    return temporary_;
}

bool SubsLibraryReplace::commit()
{
    return finish(nullptr);
}

bool SubsLibraryReplace::commit_as(const std::string &relative)
{
    return finish(&relative);
}

bool SubsLibraryReplace::finish(const std::string *as)
{
    if (fd_ < 0)
        return refuse(EBADF);
    int error = 0;
    errno = 0;
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_)))
        error = errno ? errno : EIO;
    if (error == 0 && !door_sync(fd_, false))
        error = errno;
    // Closing may report a write that failed late.
    int closed = stream_ ? std::fclose(stream_) : close(fd_);
    if (closed != 0 && error == 0)
        error = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (error == 0) {
        bool renamed = as ? library_->rename(temporary_, *as)
                          : door_step() && renameat(directory_.fd(), temporary_name_.c_str(), directory_.fd(),
                                                    name_.c_str()) == 0;
        if (!renamed)
            error = errno;
    }
    if (error != 0) {
        remove_temporary();
        return refuse(error);
    }
    temporary_.clear();
    temporary_name_.clear();
    // The rename is made; it lasts once the directory that holds the new name is synced.
    return as ? library_->sync_directory(subs_parent_of(*as)) : door_sync(directory_.fd(), false);
}

void SubsLibraryReplace::discard()
{
    if (stream_)
        std::fclose(stream_);
    else if (fd_ >= 0)
        close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    remove_temporary();
}

void SubsLibraryReplace::remove_temporary()
{
    int error = errno;
    if (!temporary_name_.empty() && directory_ && door_step())
        unlinkat(directory_.fd(), temporary_name_.c_str(), 0);
    temporary_.clear();
    temporary_name_.clear();
    errno = error;
}

// ---- The stage ----

SubsLibraryStage::~SubsLibraryStage()
{
    // The error of whatever failed before the stage goes is the one its caller reports.
    const int error = errno;
    if (directory_ && !keep_ && door_step()) {
        // Only the stage this object made goes: an entry put in its place meanwhile stays.
        struct stat made, now;
        if (fstat(directory_.fd(), &made) == 0 &&
            fstatat(parent_.fd(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && made.st_dev == now.st_dev &&
            made.st_ino == now.st_ino)
            subs_remove_at(parent_.fd(), name_, library_->shown(relative_));
    }
    errno = error;
}

bool SubsLibraryStage::make(const SubsLibrary &library, const std::string &parent)
{
    SubsDirectory holder = library.directory(parent);
    if (!holder)
        return false;
    std::string name;
    bool made = false;
    for (int tries = 0; !made && tries < kNameTries; ++tries) {
        name = kSubsLibraryStagePrefix + random_name_part();
        made = mkdirat(holder.fd(), name.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            return false;
    }
    if (!made)
        return false;
    SubsDirectory stage(openat(holder.fd(), name.c_str(), kDirectoryFlags | O_NOFOLLOW));
    struct stat st;
    if (!stage || fstat(stage.fd(), &st) != 0)
        return false;
    // Whoever may write the parent could have put a directory of their own in its place.
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return refuse(EPERM);
    library_ = &library;
    parent_ = std::move(holder);
    directory_ = std::move(stage);
    name_ = name;
    relative_ = parent.empty() ? name : parent + "/" + name;
    keep_ = false;
    return true;
}

const SubsDirectory &SubsLibraryStage::directory() const
{
    return directory_;
}

const std::string &SubsLibraryStage::relative() const
{
    return relative_;
}

void SubsLibraryStage::keep()
{
    keep_ = true;
}

#ifdef TAVRE_SUBS_TEST_HOOKS
SubsDoorCounts subs_door_counts()
{
    return SubsDoorCounts{door_hook.steps, door_hook.syncs};
}

void subs_door_fault_reset()
{
    door_read_environment();
}
#endif
