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
#include "subs_rooted.h"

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
        SubsDirectory directory(fd);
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
    return name.empty() || name == "." || name == ".." || subs_has_control(name);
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
    SubsDirectory directory(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory)
        return -1;
    return subs_remove_at(directory.fd(), name, path, report);
}

int subs_remove_at(int directory, const std::string &name, const std::string &shown, const SubsRemoveReport *report)
{
    if (subs_bad_component(name) || name.find('/') != std::string::npos)
        return subs_invalid();
    struct stat st;
    if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    Remover remover(report);
    remover.remove_entry(directory, name.c_str(), shown);
    return remover.result();
}

int subs_remove_below(const std::string &root, const std::string &relative, const SubsRemoveReport *report)
{
    // "." has no place in a path to remove: it is refused like "..".
    std::vector<std::string> parts = subs_relative_components(relative, true).value_or(std::vector<std::string>());
    if (parts.empty() || root.empty())
        return subs_invalid();
    SubsDirectory top(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top)
        return -1;
    // Each directory on the way is held open until its child is: an ancestor swapped for
    // a link after it was passed changes nothing.
    std::vector<int> held;
    int parent = top.fd();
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
    if (result == 0)
        result = subs_remove_at(parent, parts.back(), root + "/" + relative, report);
    int error = errno;
    for (int fd : held)
        close(fd);
    errno = error;
    return result;
}
