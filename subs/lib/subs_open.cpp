// subs_open: the one way outside files are opened for reading.
//
// Offers the safe open of a regular file as a descriptor or a stdio stream, the reading
// of a whole file, and an open for writing that does not wait for a FIFO's reader.  A plain open(2) or fopen of a FIFO blocks until a writer
// comes, so a FIFO put where a configuration or description file is expected would hang
// the process: the open here never blocks, and anything but a regular file is refused
// before the first read.  Keeps no state.

#include "subs_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes fd keeping the errno the caller reports.
int subs_fail(int fd, int error)
{
    close(fd);
    errno = error;
    return -1;
}

// Clears O_NONBLOCK again once the open is done.
int subs_blocking(int fd)
{
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return subs_fail(fd, errno);
    return fd;
}

} // namespace

int subs_open_regular(const char *path, SubsLinks links, std::uint64_t max_size)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == SubsLinks::Refuse)
        flags |= O_NOFOLLOW;
    int fd = open(path, flags);
    if (fd < 0)
        return -1;
    return subs_regular_fd(fd, max_size);
}

int subs_regular_fd(int fd, std::uint64_t max_size)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return subs_fail(fd, errno);
    if (S_ISDIR(st.st_mode))
        return subs_fail(fd, EISDIR);
    if (!S_ISREG(st.st_mode))
        return subs_fail(fd, EINVAL);
    if (static_cast<std::uint64_t>(st.st_size) > max_size)
        return subs_fail(fd, EFBIG);
    return subs_blocking(fd);
}

FILE *subs_fopen_regular(const char *path, SubsLinks links, std::uint64_t max_size)
{
    int fd = subs_open_regular(path, links, max_size);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "r");
    if (!stream)
        subs_fail(fd, errno);
    return stream;
}

bool subs_read_file(const char *path, std::string *text, SubsLinks links, std::uint64_t max_size)
{
    text->clear();
    int fd = subs_open_regular(path, links, max_size);
    return fd >= 0 && subs_read_fd(fd, text, max_size);
}

bool subs_read_fd(int fd, std::string *text, std::uint64_t max_size)
{
    text->clear();
    char block[16384];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            text->clear();
            subs_fail(fd, errno);
            return false;
        }
        if (got == 0)
            break;
        if (text->size() + static_cast<size_t>(got) > max_size) {
            text->clear();
            subs_fail(fd, EFBIG);
            return false;
        }
        text->append(block, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

int subs_open_write(const char *path, int flags, mode_t mode)
{
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    return fd < 0 ? -1 : subs_blocking(fd);
}

FILE *subs_fopen_write(const char *path, int flags, mode_t mode)
{
    int fd = subs_open_write(path, flags, mode);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "w");
    if (!stream)
        subs_fail(fd, errno);
    return stream;
}
