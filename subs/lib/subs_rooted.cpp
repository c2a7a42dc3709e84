// subs_rooted: the walk below a root.
//
// Offers the check of a relative path, the walk from an open root to a directory below it
// (making the missing ones on request), the check that an open directory lies below
// the root, and the resolution of a path through the links below the root as the system
// would follow them.  Containment is decided by walking ".." up from the directory actually
// opened until the root (inside) or the file system's top (outside) is met, comparing
// device and inode: no path is resolved again after it was checked, and no /proc is
// needed.  The resolution keeps a stack of the directories it opened (each one opened
// from the one before without following a link), so ".." is the directory above the one
// reached, never a text operation on the path.  Keeps no state beyond the open root.

#include "subs_rooted.h"
#include "subs_open.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__) && defined(SYS_openat2)
#include <linux/openat2.h>
#endif

namespace {

constexpr int kNoFollowDir = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFollowDir = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Deeper than any real tree; a walk up that does not end by then is taken as outside.
constexpr int kMaxDepth = 4096;

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the component name of parent as a directory: a directory as it is, a link only
// when it leads below root.  Missing ones are made when create is set.  -1 with errno.
int open_component(const SubsRoot &root, int parent, const std::string &name, bool create, mode_t mode)
{
    int fd = openat(parent, name.c_str(), kNoFollowDir);
    if (fd < 0 && errno == ENOENT && create) {
        if (mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST)
            return -1;
        fd = openat(parent, name.c_str(), kNoFollowDir);
    }
    if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR))
        return fd;
    struct stat st;
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISLNK(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    fd = openat(parent, name.c_str(), kFollowDir);
    if (fd >= 0 && !root.contains(fd)) {
        close(fd);
        errno = EXDEV;
        return -1;
    }
    return fd;
}

// As many links as the system follows in one look-up.
constexpr int kMaxLinks = 40;

// The components of path in order, "." and empty ones left out (".." kept).
void push_components(std::deque<std::string> &pending, const std::string &path)
{
    std::deque<std::string> parts;
    for (std::string &part : subs_split_path(path)) {
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

} // namespace

std::optional<std::string> subs_path_below(const std::string &path, const std::string &root)
{
    if (root.empty())
        return std::nullopt;
    std::string top = root;
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    if (path == top)
        return std::string();
    if (top == "/")
        return path.substr(1);
    if (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/')
        return path.substr(top.size() + 1);
    return std::nullopt;
}

namespace {

int open_beneath(int root, const std::string &path, int flags, mode_t mode)
{
#if defined(__linux__) && defined(SYS_openat2)
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, root, path.c_str(), &how, sizeof how));
#else
    (void)root, (void)path, (void)flags, (void)mode;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

std::optional<std::string> subs_read_link_at(int directory, const std::string &name)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlinkat(directory, name.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool subs_has_control(const std::string &text)
{
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

std::vector<std::string> subs_split_path(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::optional<std::vector<std::string>> subs_relative_components(const std::string &relative, bool refuse_dot)
{
    if (relative.empty() || relative[0] == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    for (std::string &part : subs_split_path(relative)) {
        if (part == ".." || (refuse_dot && part == ".") || subs_has_control(part))
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

SubsDirectory::~SubsDirectory()
{
    if (fd_ >= 0)
        close(fd_);
}

SubsDirectory &SubsDirectory::operator=(SubsDirectory &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool SubsRoot::open(const std::string &root)
{
    SubsDirectory directory(::open(root.c_str(), kFollowDir));
    struct stat st;
    if (!directory || fstat(directory.fd(), &st) != 0)
        return false;
    root_ = std::move(directory);
    path_ = root;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

bool SubsRoot::contains(int fd) const
{
    struct stat top;
    top.st_dev = device_;
    top.st_ino = inode_;
    SubsDirectory current(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        struct stat here;
        if (fstat(current.fd(), &here) != 0)
            return false;
        if (same_file(here, top))
            return true;
        SubsDirectory up(openat(current.fd(), "..", kFollowDir));
        struct stat above;
        if (!up || fstat(up.fd(), &above) != 0 || same_file(above, here))
            return false;  // the top of the file system: the root was not on the way
        current = std::move(up);
    }
    return false;
}

SubsDirectory SubsRoot::open_below(const std::vector<std::string> &components, bool create,
                                   std::string *failed, mode_t mode) const
{
    if (!root_) {
        errno = EBADF;
        return SubsDirectory();
    }
    SubsDirectory current(fcntl(root_.fd(), F_DUPFD_CLOEXEC, 0));
    std::string shown = path_;
    for (const std::string &name : components) {
        if (!current)
            break;
        shown += "/" + name;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            subs_has_control(name)) {
            current = SubsDirectory();
            errno = EINVAL;
            break;
        }
        current = SubsDirectory(open_component(*this, current.fd(), name, create, mode));
    }
    if (!current && failed) {
        int error = errno;
        *failed = shown;
        errno = error;
    }
    return current;
}

bool SubsRoot::resolve(const std::string &path, Resolved &out) const
{
    out = Resolved();
    if (!root_) {
        errno = EBADF;
        return false;
    }
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    // An absolute path (or link) is inside only when it names a place below the root,
    // as the root was named or as it resolves.
    auto from_root = [this](const std::string &absolute) -> std::optional<std::string> {
        if (std::optional<std::string> rest = subs_path_below(absolute, path_))
            return rest;
        char *resolved = realpath(path_.c_str(), nullptr);
        if (!resolved)
            return std::nullopt;
        std::optional<std::string> rest = subs_path_below(absolute, resolved);
        std::free(resolved);
        return rest;
    };
    std::vector<SubsDirectory> stack;
    auto restart = [&] {
        stack.clear();
        stack.emplace_back(fcntl(root_.fd(), F_DUPFD_CLOEXEC, 0));
        return static_cast<bool>(stack.back());
    };
    if (!restart())
        return false;
    std::deque<std::string> pending;
    if (!path.empty() && path[0] == '/') {
        std::optional<std::string> rest = from_root(path);
        if (!rest) {
            out.outside = true;
            return true;
        }
        push_components(pending, *rest);
    } else {
        push_components(pending, path);
    }

    int links = 0;
    std::size_t unresolved = 0;  // components taken as written after a missing one
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        out.name.clear();
        if (name == "..") {
            if (unresolved > 0) {
                --unresolved;
            } else if (stack.size() == 1) {
                out.outside = true;
                return true;
            } else {
                stack.pop_back();
            }
            continue;
        }
        if (out.missing) {
            ++unresolved;
            out.name = name;
            continue;
        }
        const int here = stack.back().fd();
        struct stat st;
        if (fstatat(here, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return false;
            out.missing = true;
            out.name = name;
            ++unresolved;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            std::optional<std::string> content = subs_read_link_at(here, name);
            if (!content)
                return false;
            if (++links > kMaxLinks) {
                // The system gives up here (ELOOP): the path reaches nothing.
                out.missing = true;
                out.name = name;
                ++unresolved;
                continue;
            }
            if (!content->empty() && (*content)[0] == '/') {
                std::optional<std::string> rest = from_root(*content);
                if (!rest) {
                    out.outside = true;
                    return true;
                }
                if (!restart())
                    return false;
                push_components(pending, *rest);
            } else {
                push_components(pending, *content);
            }
            continue;
        }
        if (last) {
            out.name = name;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            // The system fails here (ENOTDIR): nothing beyond it can be reached.
            out.missing = true;
            out.name = name;
            ++unresolved;
            continue;
        }
        SubsDirectory next(openat(here, name.c_str(), kNoFollowDir));
        if (!next)
            return false;
        stack.push_back(std::move(next));
    }
    out.directory = std::move(stack.back());
    return true;
}

int SubsRoot::open_file(const std::string &path, int flags, mode_t mode) const
{
    if (!root_) {
        errno = EBADF;
        return -1;
    }
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    flags |= O_CLOEXEC;
    if (path.empty() || path[0] != '/') {
        int fd = open_beneath(root_.fd(), path.empty() ? "." : path, flags, mode);
        // EXDEV also comes of an absolute link that names a place below the root, which
        // the walk below follows; the rest means the kernel cannot do it (ENOSYS before
        // Linux 5.6, EPERM under a filter, E2BIG, EAGAIN on a rename race).
        if (fd >= 0 || (errno != ENOSYS && errno != EXDEV && errno != EPERM && errno != E2BIG && errno != EAGAIN &&
                        errno != EINVAL))
            return fd;
    }
    Resolved place;
    if (!resolve(path, place))
        return -1;
    if (place.outside) {
        errno = EXDEV;
        return -1;
    }
    if (!place.directory || place.missing) {
        errno = ENOENT;
        return -1;
    }
    int fd = openat(place.directory.fd(), place.name.empty() ? "." : place.name.c_str(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 && !contains(place.directory.fd())) {
        close(fd);
        errno = EXDEV;
        return -1;
    }
    return fd;
}

bool SubsRoot::read_file(const std::string &path, std::string &text) const
{
    text.clear();
    int fd = open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    fd = subs_regular_fd(fd);
    return fd >= 0 && subs_read_fd(fd, &text);
}
