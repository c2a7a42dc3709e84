// subs_remove: the one tree remover.
//
// Offers the removal of a file, link or directory tree by path, and below a root that
// nothing may leave.  A remover that lists a directory and then unlinks "dir/entry" by
// path resolves "dir" again for every entry; if someone swaps dir for a link meanwhile,
// the unlinks land wherever the link points.  Here every directory is opened with
// O_NOFOLLOW | O_DIRECTORY relative to its open parent, every entry is examined with
// fstatat(AT_SYMLINK_NOFOLLOW) and removed with unlinkat relative to the directory that
// was listed, so no path is resolved twice and a link is only ever removed as a link.
// Keeps no state; never follows a link below the place it starts from.

#include "subs_remove.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef TAVRE_SUBS_TEST_HOOKS
void (*subs_remove_test_hook)(int directory, const char *name) = nullptr;
#endif

namespace {

// An open directory descriptor, closed when it goes out of scope.
class SubsDir {
public:
    explicit SubsDir(int fd) : fd_(fd) {}
    ~SubsDir()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    SubsDir(const SubsDir &) = delete;
    SubsDir &operator=(const SubsDir &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Remover {
public:
    explicit Remover(const SubsRemoveReport *report) : report_(report) {}

    // Removes the entry name of the open directory parent, shown as path.
    void remove_entry(int parent, const char *name, const std::string &path)
    {
        struct stat st;
        if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(path, false, errno);
            return;
        }
        if (S_ISDIR(st.st_mode) && empty_directory(parent, name, path))
            remove_directory(parent, name, path);
        else if (!S_ISDIR(st.st_mode))
            remove_file(parent, name, path);
    }

    int result() const
    {
        if (first_error_ == 0)
            return 0;
        errno = first_error_;
        return -1;
    }

    void fail(const std::string &path, bool directory, int error)
    {
        if (first_error_ == 0)
            first_error_ = error;
        if (report_ && report_->failed)
            report_->failed(path, directory, error);
    }

private:
    void removing(const std::string &path, bool directory)
    {
        if (report_ && report_->removing)
            report_->removing(path, directory);
    }

    void remove_file(int parent, const char *name, const std::string &path)
    {
        removing(path, false);
        if (unlinkat(parent, name, 0) != 0)
            fail(path, false, errno);
    }

    void remove_directory(int parent, const char *name, const std::string &path)
    {
        removing(path, true);
        if (unlinkat(parent, name, AT_REMOVEDIR) != 0)
            fail(path, true, errno);
    }

    // Removes everything in the directory name of parent; true when the directory itself
    // is to go next.  One that turned out not to be a directory any more (it was swapped
    // meanwhile) is removed as what it is now, a link or a file; one that cannot be
    // opened or listed is reported and left.
    bool empty_directory(int parent, const char *name, const std::string &path)
    {
        int fd = openat(parent, name, kDirFlags);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                remove_file(parent, name, path);
            else
                fail(path, true, errno);
            return false;
        }
        SubsDir directory(fd);
        std::vector<std::string> entries;
        if (!list(fd, &entries)) {
            fail(path, true, errno);
            return false;
        }
        for (const std::string &entry : entries) {
#ifdef TAVRE_SUBS_TEST_HOOKS
            if (subs_remove_test_hook)
                subs_remove_test_hook(fd, entry.c_str());
#endif
            remove_entry(fd, entry.c_str(), path + "/" + entry);
        }
        return true;
    }

    // The entries of the open directory fd, "." and ".." left out.  The listing takes a
    // descriptor of its own, so fd stays usable.
    static bool list(int fd, std::vector<std::string> *entries)
    {
        int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return false;
        DIR *dir = fdopendir(own);
        if (!dir) {
            int error = errno;
            close(own);
            errno = error;
            return false;
        }
        errno = 0;
        while (const dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries->emplace_back(entry->d_name);
            errno = 0;
        }
        int error = errno;
        closedir(dir);
        errno = error;
        return error == 0;
    }

    const SubsRemoveReport *report_;
    int first_error_ = 0;
};

bool subs_bad_component(const std::string &name)
{
    return name.empty() || name == "." || name == "..";
}

// The components of a relative path; empty when it is not one the remover accepts.
std::vector<std::string> subs_components(const std::string &relative)
{
    std::vector<std::string> parts;
    if (relative.empty() || relative[0] == '/')
        return parts;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('/', at);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(at, end - at);
        if (!part.empty()) {
            if (subs_bad_component(part))
                return {};
            parts.push_back(part);
        }
        at = end + 1;
    }
    return parts;
}

int subs_invalid()
{
    errno = EINVAL;
    return -1;
}

} // namespace

int subs_remove_tree(const std::string &path, const SubsRemoveReport *report)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (subs_bad_component(name))
        return subs_invalid();
    // The caller named (and checked) this directory; links on the way to it are its own.
    SubsDir directory(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return -1;
    struct stat st;
    if (fstatat(directory.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    Remover remover(report);
    remover.remove_entry(directory.get(), name.c_str(), path);
    return remover.result();
}

int subs_remove_below(const std::string &root, const std::string &relative, const SubsRemoveReport *report)
{
    std::vector<std::string> parts = subs_components(relative);
    if (parts.empty() || root.empty())
        return subs_invalid();
    SubsDir top(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0)
        return -1;
    // Each directory on the way is held open until its child is: an ancestor swapped for
    // a link after it was passed changes nothing.
    std::vector<int> held;
    int parent = top.get();
    int result = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int fd = openat(parent, parts[i].c_str(), kDirFlags);
        if (fd < 0) {
            result = -1;
            break;
        }
        held.push_back(fd);
        parent = fd;
    }
    if (result == 0) {
        struct stat st;
        if (fstatat(parent, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            result = -1;
        } else {
            Remover remover(report);
            remover.remove_entry(parent, parts.back().c_str(), root + "/" + relative);
            result = remover.result();
        }
    }
    int error = errno;
    for (int fd : held)
        close(fd);
    errno = error;
    return result;
}
