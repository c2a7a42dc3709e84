// subs_rooted: the walk below a root.
//
// Offers the check of a relative path, the walk from an open root to a directory below it
// (making the missing ones on request) and the check that an open directory lies below
// the root.  Containment is decided by walking ".." up from the directory actually
// opened until the root (inside) or the file system's top (outside) is met, comparing
// device and inode: no path is resolved again after it was checked, and no /proc is
// needed.  Keeps no state beyond the open root.

#include "subs_rooted.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

std::optional<std::vector<std::string>> subs_relative_components(const std::string &relative, bool refuse_dot)
{
    if (relative.empty() || relative[0] == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('/', at);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(at, end - at);
        if (part == ".." || (refuse_dot && part == "."))
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        at = end + 1;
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
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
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
