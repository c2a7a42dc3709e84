// subs_copy: the one file copy of the administration tool and the export.  Keeps no
// state and writes no message.

#include "subs_copy.h"

#include "subs_open.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error (a write that failed late).
    bool close()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

SubsCopyFailure subs_copy_file(const char *from, const char *to, mode_t add_bits)
{
    struct stat source_stat;
    if (::stat(from, &source_stat) != 0)
        return SubsCopyFailure::Stat;
    // Neither end is ever waited on: a FIFO at either name is refused at once.
    Descriptor source(subs_open_regular(from));
    if (source.get() < 0)
        return SubsCopyFailure::OpenSource;
    return subs_copy_from(source.get(), to, add_bits);
}

SubsCopyFailure subs_copy_from(int source, const char *to, mode_t add_bits)
{
    struct stat source_stat;
    if (::fstat(source, &source_stat) != 0 || ::lseek(source, 0, SEEK_SET) != 0)
        return SubsCopyFailure::Stat;
    // Not truncated on open: a target that is the source itself would lose its data.
    Descriptor target(subs_open_write(to, O_WRONLY | O_CREAT | O_NOFOLLOW, (source_stat.st_mode & 0777) | add_bits));
    if (target.get() < 0)
        return SubsCopyFailure::OpenTarget;
    struct stat target_stat;
    if (::fstat(target.get(), &target_stat) != 0)
        return SubsCopyFailure::OpenTarget;
    if (target_stat.st_dev == source_stat.st_dev && target_stat.st_ino == source_stat.st_ino) {
        errno = EINVAL;
        return SubsCopyFailure::OpenTarget;
    }
    if (S_ISREG(target_stat.st_mode) && ::ftruncate(target.get(), 0) != 0)
        return SubsCopyFailure::OpenTarget;

    std::vector<char> block(16384);
    for (;;) {
        ssize_t got = ::read(source, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SubsCopyFailure::Read;
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(target.get(), block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = ENOSPC;
                return SubsCopyFailure::Write;
            }
            done += put;
        }
    }
    if (!target.close())
        return SubsCopyFailure::Write;
    return SubsCopyFailure::None;
}
