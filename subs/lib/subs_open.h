// subs_open: opening outside files for reading without ever hanging on them.
#ifndef TAVRE_SUBS_OPEN_H
#define TAVRE_SUBS_OPEN_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

// Whether the last component of a path may be a symbolic link.
enum class SubsLinks { Follow, Refuse };

// No limit on the size of a file.
constexpr std::uint64_t kSubsAnySize = UINT64_MAX;

// Opens path for reading when it is a regular file.  The open does not block (a FIFO or a
// device where a file is expected is refused at once), the descriptor is checked with
// fstat, and then reads block as usual.  The descriptor (close-on-exec), or -1 with errno
// set: EISDIR for a directory, EINVAL for any other file that is not regular, ELOOP for a
// link when links are refused, EFBIG for a file of more than max_size bytes, else the
// error of open.
int subs_open_regular(const char *path, SubsLinks links = SubsLinks::Follow, std::uint64_t max_size = kSubsAnySize);

// The checks of subs_open_regular for a descriptor opened elsewhere (O_NONBLOCK, so that
// the open did not wait): fd made blocking, or -1 with errno set and fd closed.
int subs_regular_fd(int fd, std::uint64_t max_size = kSubsAnySize);

// The same as a stdio stream for reading; null with errno set.
FILE *subs_fopen_regular(const char *path, SubsLinks links = SubsLinks::Follow,
                         std::uint64_t max_size = kSubsAnySize);

// The whole content of a regular file; false with errno set (text is then empty).  A file
// that grows beyond max_size while it is read is refused with EFBIG too.
bool subs_read_file(const char *path, std::string *text, SubsLinks links = SubsLinks::Follow,
                    std::uint64_t max_size = kSubsAnySize);

// The rest of fd's content, read to its end and fd closed; false with errno set (text is
// then empty).  More than max_size bytes is refused with EFBIG.
bool subs_read_fd(int fd, std::string *text, std::uint64_t max_size = kSubsAnySize);

// Opens path for writing with flags (O_WRONLY or O_RDWR and the caller's O_CREAT, O_TRUNC,
// O_APPEND, O_NOFOLLOW ...) and mode, without blocking on a FIFO that has no reader (that
// open fails with ENXIO); writes then block as usual.  The descriptor (close-on-exec), or
// -1 with errno set.
int subs_open_write(const char *path, int flags, mode_t mode);

// The same as a stdio stream for writing; null with errno set.
FILE *subs_fopen_write(const char *path, int flags, mode_t mode);

#endif
