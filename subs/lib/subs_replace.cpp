// subs_replace: the temporary-file-and-rename writer.
//
// Owns one temporary file at a time.  Files that the system rewrites (the table of
// contents, configuration files) are never written in place: the new text goes to a
// temporary file in the same directory that is renamed over the old one, so a reader sees
// the old file or the new one and never a part.  A write killed before the rename leaves
// its temporary behind; the fixed prefix makes such leftovers recognisable, and the next
// successful write of the same target removes those older than a minute (younger ones may
// belong to a write still running).

#include "subs_replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char kSubsTempPrefix[] = ".tavre-tmp.";

namespace {

constexpr size_t kRandomLength = 6; // the "XXXXXX" of mkostemp

// The directory and the name of a path.
void subs_split(const std::string &path, std::string *directory, std::string *name)
{
    size_t slash = path.rfind('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The access bits of the file being replaced (set-id bits never carry over to a rewritten
// file), else those of a new file.
mode_t subs_new_file_mode(const std::string &target)
{
    struct stat st;
    if (stat(target.c_str(), &st) == 0)
        return st.st_mode & 0777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A temporary of the target named name: the prefix, the target's name, a dot and exactly
// the six characters mkostemp puts there.
bool subs_is_temporary_of(const char *entry, const std::string &name)
{
    size_t prefix = sizeof kSubsTempPrefix - 1;
    size_t length = std::strlen(entry);
    return length == prefix + name.size() + 1 + kRandomLength &&
           std::strncmp(entry, kSubsTempPrefix, prefix) == 0 &&
           name.compare(0, name.size(), entry + prefix, name.size()) == 0 && entry[prefix + name.size()] == '.';
}

} // namespace

SubsReplaceFile::~SubsReplaceFile()
{
    discard();
}

bool SubsReplaceFile::open(const std::string &target)
{
    discard();
    std::string directory, name;
    subs_split(target, &directory, &name);
    if (name.empty()) {
        errno = EISDIR;
        return false;
    }
    target_ = target;
    temporary_ = (directory == "." && target.find('/') == std::string::npos ? std::string() : directory + "/") +
                 kSubsTempPrefix + name + ".XXXXXX";
    fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        return false;
    }
    if (fchmod(fd_, subs_new_file_mode(target)) != 0) {
        int error = errno;
        discard();
        errno = error;
        return false;
    }
    return true;
}

FILE *SubsReplaceFile::stream()
{
    if (!stream_ && fd_ >= 0)
        stream_ = fdopen(fd_, "w");
    return stream_;
}

bool SubsReplaceFile::commit()
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    bool written = true;
    int error = 0;
    errno = 0;
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
        written = false;
        error = errno ? errno : EIO;
    }
    if (written && fsync(fd_) != 0) {
        written = false;
        error = errno;
    }
    // Closing may report a write that failed late.
    int closed = stream_ ? std::fclose(stream_) : close(fd_);
    if (closed != 0 && written) {
        written = false;
        error = errno;
    }
    stream_ = nullptr;
    fd_ = -1;
    if (written && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary_.c_str());
        temporary_.clear();
        errno = error;
        return false;
    }
    temporary_.clear();
    // The rename is done: the file is in place whatever the sync says.  A directory that
    // cannot be synced (a file system without the call) leaves only the durability open.
    subs_sync_parent(target_);
    subs_remove_stale_temporaries(target_);
    return true;
}

void SubsReplaceFile::discard()
{
    if (stream_)
        std::fclose(stream_);
    else if (fd_ >= 0)
        close(fd_);
    if (fd_ >= 0)
        unlink(temporary_.c_str());
    stream_ = nullptr;
    fd_ = -1;
    temporary_.clear();
}

bool subs_sync_directory(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return synced;
}

bool subs_sync_parent(const std::string &path)
{
    std::string directory, name;
    subs_split(path, &directory, &name);
    return subs_sync_directory(directory);
}

int subs_remove_stale_temporaries(const std::string &target, std::time_t max_age)
{
    std::string directory, name;
    subs_split(target, &directory, &name);
    if (name.empty())
        return 0;
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return 0;
    const int fd = dirfd(dir);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        if (!subs_is_temporary_of(entry->d_name, name))
            continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - st.st_mtime >= max_age && unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
