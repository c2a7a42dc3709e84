// kelinstall_stage: the staging directory of an archive and the move of its files into
// place.
//
// The unzip program never writes into the library itself: it unpacks each archive into a
// private directory (mode 0700) on the same file system, and only a complete file is then
// renamed over its place.  So a kill, a full disk or an interrupt leaves every library
// file old or new and whole, never a truncated model library that a simulator would map.
// The move walks each target directory from the open target root (subs_rooted): a link on
// the way that leads out of the root is refused, and no file is ever written through a
// link.  Files lose group and other write bits and set-id bits on the way.  A staging
// directory left by a killed run carries a fixed prefix, and the next run removes it.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelinstall_internal.h"
#include "subs_quote.h"
#include "subs_library.h"
#include "subs_remove.h"
#include "subs_rooted.h"

namespace {

constexpr const char kStagePrefix[] = ".tavre-stage.";
// The widest access a file or directory of an archive keeps.
constexpr mode_t kMostOpen = 0755;

bool same_device(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The entries of an open directory, "." and ".." left out, in byte order.
std::vector<std::string> entries_of(int directory)
{
    std::vector<std::string> names;
    int own = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    DIR *dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    // The copy shares the position of the descriptor held, which an earlier listing left
    // at the end.
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string> &parts, const std::string &last = std::string())
{
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : "/") + part;
    if (!last.empty())
        text += (text.empty() ? "" : "/") + last;
    return text;
}

// Moves the entries of one staged directory into the directory parts names below root.
class Mover {
public:
    explicit Mover(const SubsRoot &root) : root_(root) {}

    int error() const { return error_; }

    bool move(int staged, std::vector<std::string> &parts)
    {
        std::string failed;
        SubsDirectory target = root_.open_below(parts, true, &failed, kMostOpen);
        if (!target) {
            if (errno == EXDEV)
                return refuse(joined(parts));
            return fail("Error: Cannot create directory: %s (%s)\n", failed, errno, KEP_E_LIBRARY_PERMISSION);
        }
        for (const std::string &name : entries_of(staged)) {
            struct stat st;
            if (::fstatat(staged, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return fail("Error: Cannot read the unpacked file %s (%s)\n", joined(parts, name), errno, KEP_E_GENERAL);
            if (S_ISDIR(st.st_mode)) {
                SubsDirectory below(::openat(staged, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!below)
                    return fail("Error: Cannot read the unpacked directory %s (%s)\n", joined(parts, name), errno,
                                KEP_E_GENERAL);
                parts.push_back(name);
                bool moved = move(below.fd(), parts);
                parts.pop_back();
                if (!moved)
                    return false;
                continue;
            }
            if (!S_ISREG(st.st_mode))
                return fail("Error: Not a regular file, not installed: %s\n", joined(parts, name), 0, KEP_E_GENERAL);
            // Never writable by others, whatever the archive or the umask said.
            if (::fchmodat(staged, name.c_str(), st.st_mode & kMostOpen, 0) != 0)
                return fail("Error: Cannot set the access of %s (%s)\n", joined(parts, name), errno, KEP_E_GENERAL);
            struct stat there;
            if (::fstatat(target.fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode))
                return fail("Error: A directory stands where %s goes\n", root_.path() + "/" + joined(parts, name), 0,
                            KEP_E_GENERAL);
            // A link in the file's place is replaced, never written through.
            if (::renameat(staged, name.c_str(), target.fd(), name.c_str()) != 0)
                return fail("Error: Cannot put %s in place (%s)\n", root_.path() + "/" + joined(parts, name), errno,
                            errno == EACCES || errno == EPERM ? KEP_E_LIBRARY_PERMISSION : KEP_E_GENERAL);
        }
        // The renames survive a power loss once the directory is on disk.
        ::fsync(target.fd());
        return true;
    }

private:
    bool refuse(const std::string &relative)
    {
        Kep_message(KEP_LEVEL_ERROR, "ERROR: Refusing a path outside the library: %s\n",
                    subs_quote(relative, kSubsQuotePathLimit).c_str());
        error_ = KEP_E_GENERAL;
        return false;
    }

    bool fail(const char *format, const std::string &path, int error, int code)
    {
        std::string why = error ? std::strerror(error) : "";
        Kep_message(KEP_LEVEL_ERROR, format, subs_quote(path, kSubsQuotePathLimit).c_str(), why.c_str());
        error_ = code;
        return false;
    }

    const SubsRoot &root_;
    int error_ = KEP_OK;
};

}  // namespace

Kepu_stage::~Kepu_stage()
{
    if (!directory_)
        return;
    // Emptied through its descriptor, then its entry removed only while it is still the
    // stage: a name swapped meanwhile is left alone.
    for (const std::string &name : entries_of(directory_.fd()))
        subs_remove_at(directory_.fd(), name, path_ + "/" + name);
    struct stat held, named;
    if (::fstat(directory_.fd(), &held) == 0 &&
        ::fstatat(parent_.fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlinkat(parent_.fd(), name_.c_str(), AT_REMOVEDIR);
}

bool Kepu_stage::make(const std::string &library, const std::string &target)
{
    // The rename into place needs one file system: in the library when the target lies on
    // its file system, else in the target itself.
    std::string directory = !library.empty() && same_device(library, target) ? library : target;
    // The library (or the model directory) is the user's choice; below it nothing is
    // taken by path again.
    parent_ = SubsDirectory(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = errno;
    for (int attempt = 0; parent_ && attempt < 100 && !directory_; ++attempt) {
        std::string name = std::string(kStagePrefix) + "XXXXXX";
        char *letters = name.data() + name.size() - 6;
        // mkdtemp's letters, without making anything by path.
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        unsigned long long seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
            seed = static_cast<unsigned long long>(std::time(nullptr)) * 2654435761u + attempt;
        for (int i = 0; i < 6; ++i, seed /= sizeof alphabet - 1)
            letters[i] = alphabet[seed % (sizeof alphabet - 1)];
        if (::mkdirat(parent_.fd(), name.c_str(), 0700) != 0) {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        // Made with 0700 less nothing: the umask cannot have opened it further, but it
        // can have closed it; it must be this user's directory and private.
        SubsDirectory made(::openat(parent_.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!made || ::fstat(made.fd(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
            ::fchmod(made.fd(), 0700) != 0) {
            error = made ? EPERM : errno;
            break;
        }
        directory_ = std::move(made);
        name_ = name;
        path_ = directory + "/" + name;
    }
    if (!directory_) {
        Kep_message(KEP_LEVEL_ERROR, "Error: Cannot create the install's staging directory in %s (%s)\n",
                    directory.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

int Kepu_stage::move_into_place(const std::string &target)
{
    SubsRoot root;
    if (!root.open(target)) {
        Kep_message(KEP_LEVEL_ERROR, "Error: Cannot open the install target %s (%s)\n", target.c_str(),
                    std::strerror(errno));
        return KEP_E_LIBRARY_PERMISSION;
    }
    // Every unpacked file on disk before the first one replaces an old one.
    ::syncfs(directory_.fd());
    Mover mover(root);
    std::vector<std::string> parts;
    return mover.move(directory_.fd(), parts) ? KEP_OK : mover.error();
}

SubsDirectory Kepu_stage_archive(const std::string &library, std::string *relative)
{
    Kep_state &state = Kep_run_state();
    SubsLibrary door;
    *relative = state.unpack_into + "/" + std::to_string(++state.unpacked);
    SubsDirectory held;
    if (door.open(library))
        held = door.directory(*relative, true, 0700);
    if (!held)
        Kep_message(KEP_LEVEL_ERROR, "Error: Cannot create the install's staging directory in %s (%s)\n",
                    subs_quote(library + "/" + state.unpack_into, kSubsQuotePathLimit).c_str(),
                    std::strerror(errno));
    return held;
}

namespace {

int collect(int directory, const std::string &below, const std::string &relative, const std::string &target,
            std::vector<KepStagedFile> &files)
{
    for (const std::string &name : entries_of(directory)) {
        const std::string path = below.empty() ? name : below + "/" + name;
        struct stat st;
        if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Cannot read the unpacked file %s (%s)\n",
                        subs_quote(path, kSubsQuotePathLimit).c_str(), std::strerror(errno));
            return KEP_E_GENERAL;
        }
        if (S_ISDIR(st.st_mode)) {
            SubsDirectory inner(::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            int error = inner ? collect(inner.fd(), path, relative, target, files) : KEP_E_GENERAL;
            if (!inner)
                Kep_message(KEP_LEVEL_ERROR, "Error: Cannot read the unpacked directory %s (%s)\n",
                            subs_quote(path, kSubsQuotePathLimit).c_str(), std::strerror(errno));
            if (error != KEP_OK)
                return error;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Not a regular file, not installed: %s\n",
                        subs_quote(path, kSubsQuotePathLimit).c_str());
            return KEP_E_GENERAL;
        }
        // Never writable by others, whatever the archive or the umask said.
        if (::fchmodat(directory, name.c_str(), st.st_mode & kMostOpen, 0) != 0) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Cannot set the access of %s (%s)\n",
                        subs_quote(path, kSubsQuotePathLimit).c_str(), std::strerror(errno));
            return KEP_E_GENERAL;
        }
        files.push_back({relative + "/" + path, target.empty() ? path : target + "/" + path});
    }
    return KEP_OK;
}

}  // namespace

int Kepu_collect_staged(const SubsDirectory &held, const std::string &relative, const std::string &target,
                        std::vector<KepStagedFile> &files)
{
    return collect(held.fd(), "", relative, target, files);
}

int Kepu_remove_stale_stages(const std::string &directory, long min_age)
{
    SubsDirectory dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return 0;
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    for (const std::string &name : entries_of(dir.fd())) {
        if (name.compare(0, sizeof kStagePrefix - 1, kStagePrefix) != 0)
            continue;
        struct stat st;
        if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (now - st.st_mtime < min_age)
            continue;
        if (subs_remove_at(dir.fd(), name, directory + "/" + name) == 0)
            ++removed;
    }
    return removed;
}
