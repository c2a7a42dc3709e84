// subs_rooted: reaching directories below a root without ever leaving it.
//
// Paths that outside data names (a record of a version-data file, a member of a
// delivery) are taken relative to a root and walked one component at a time from the
// open root directory.  A component that is a symbolic link is followed only when the
// directory it leads to lies below the root, and that is checked on the directory
// actually opened, so a link changed meanwhile cannot lead elsewhere.  What the caller
// then does with the last component (make a link, remove an entry, write a file) it does
// relative to the directory held open.
#ifndef TAVRE_SUBS_ROOTED_H
#define TAVRE_SUBS_ROOTED_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// The components of a relative path, empty ones dropped, and "." ones too unless
// refuse_dot.  None when the path is absolute, holds a ".." component (or a "." one with
// refuse_dot), or has no component left.
std::optional<std::vector<std::string>> subs_relative_components(const std::string &relative,
                                                                 bool refuse_dot = false);

// An open directory descriptor, closed when the object goes.
class SubsDirectory {
public:
    SubsDirectory() = default;
    explicit SubsDirectory(int fd) : fd_(fd) {}
    ~SubsDirectory();
    SubsDirectory(SubsDirectory &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    SubsDirectory &operator=(SubsDirectory &&other) noexcept;
    SubsDirectory(const SubsDirectory &) = delete;
    SubsDirectory &operator=(const SubsDirectory &) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class SubsRoot {
public:
    // Opens the root directory.  A link naming the root itself is followed: the root is
    // the caller's choice, not outside data.  False with errno set.
    bool open(const std::string &root);

    const std::string &path() const { return path_; }

    // Opens the directory that components name below the root (the root itself for no
    // component), making the missing ones (mode less the umask) when create is set; a
    // link is never followed to make a directory.  On failure the result is not valid,
    // errno is set (EXDEV: a link leads outside the root) and *failed, when given, holds
    // the root's path joined with the components up to the one that failed.
    SubsDirectory open_below(const std::vector<std::string> &components, bool create,
                             std::string *failed = nullptr, mode_t mode = 0777) const;

    // Whether the open directory fd is the root or lies below it.
    bool contains(int fd) const;

private:
    SubsDirectory root_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

#endif
