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
// refuse_dot), a NUL or another control byte, or has no component left.
std::optional<std::vector<std::string>> subs_relative_components(const std::string &relative,
                                                                 bool refuse_dot = false);

// Every component of path as the slashes part them, empty ones kept ("a//b/" gives "a",
// "", "b", "").
std::vector<std::string> subs_split_path(const std::string &path);

// Whether text holds a NUL or another control byte (below 0x20, or 0x7f).  A NUL would
// cut a name short where the system call reads it ("..\0x" is ".." to the kernel), and no
// file the tools keep is named with either.
bool subs_has_control(const std::string &text);

class SubsRoot;

// The part below root of path ("" for root itself), compared as text after the root's
// trailing slashes; none when path is neither root nor below it.
std::optional<std::string> subs_path_below(const std::string &path, const std::string &root);

// The content of the symbolic link name in the open directory, whatever its length, or
// none (errno set) when it is no link or cannot be read.
std::optional<std::string> subs_read_link_at(int directory, const std::string &name);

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
    // The open root directory (-1 before open), for *at calls below it.
    int fd() const { return root_.fd(); }

    // Opens the directory that components name below the root (the root itself for no
    // component), making the missing ones (mode less the umask) when create is set; a
    // link is never followed to make a directory.  On failure the result is not valid,
    // errno is set (EXDEV: a link leads outside the root) and *failed, when given, holds
    // the root's path joined with the components up to the one that failed.
    SubsDirectory open_below(const std::vector<std::string> &components, bool create,
                             std::string *failed = nullptr, mode_t mode = 0777) const;

    // Whether the open directory fd is the root or lies below it.
    bool contains(int fd) const;

    // What a path names, resolved as the system resolves it but from the open root: one
    // component at a time, a link read and followed from its own directory (an absolute
    // one only when it names a place below the root), ".." to the directory above the
    // one actually reached.  outside is set when any step leaves the root.  A component
    // that is missing (or not a directory where one is needed) ends the look-up of the
    // file system: the rest is taken as written, so a path that does not exist yet
    // counts as inside as far as its existing part leads.
    struct Resolved {
        SubsDirectory directory;  // the directory holding name (the one reached, when name is empty)
        std::string name;         // the last component after every link was followed
        bool outside = false;
        bool missing = false;     // the look-up stopped at a missing component or a link loop
    };
    // path is relative to the root, or absolute naming the root or a place below it (as
    // the root was named, or as it resolves).  False with errno set when the root is not
    // open or a directory on the way cannot be opened.
    bool resolve(const std::string &path, Resolved &out) const;

    // Opens the existing file path names (as resolve reads it) with flags, never
    // following a link out of the root: -1 with errno EXDEV for a path that leads
    // outside.  On Linux the kernel resolves it (openat2 with RESOLVE_BENEATH); where it
    // cannot (an older kernel, an absolute link that names a place below the root) the
    // walk above does.  The descriptor is close-on-exec.
    int open_file(const std::string &path, int flags, mode_t mode = 0) const;

    // The whole content of the regular file path names, opened as open_file does
    // without ever blocking on a FIFO; false with errno set (EXDEV: outside; EINVAL:
    // not a regular file).
    bool read_file(const std::string &path, std::string &text) const;

private:
    SubsDirectory root_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

#endif
