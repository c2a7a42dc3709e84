// library_lock.cpp - the one-writer lock of a library.
//
// Owns the descriptor of the lock file while a lock is held (one library at a time per
// process).  The descriptor is close-on-exec, so the unzip, perl and check programs the
// tool starts never hold the lock on its behalf, and the kernel gives the lock up when
// the process ends, however it ends: a killed administrator never leaves its library
// locked.  The holder of an exclusive lock writes its process id into the file, for the
// message of a second administrator when /proc/locks cannot tell.
//
// flock works on a descriptor opened for reading, so whoever can open the lock file can
// hold the library: the file is open to those who may change the library only (the
// owner of its data directory, and that directory's group when the group may write it),
// and a writer puts right a lock file an older tool made readable by everyone.

#include "library_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "messages.h"
#include "journal.h"
#include "subs_library.h"
#include "subs_open.h"
#include "subs_quote.h"
#include "subs_rooted.h"

namespace {

constexpr const char kLockName[] = "vx_admin.lock";
constexpr const char kLockPath[] = "data/vx_admin.lock";  // relative to the root

struct HeldLock {
    int fd = -1;
    std::string root;
    LibraryAccess access = LibraryAccess::Read;
};
HeldLock held;

std::string quoted(const std::string &text)
{
    return subs_quote(text, kSubsQuotePathLimit);
}

// The process of a lock on the file (device, inode) in /proc/locks, or -1.
pid_t proc_locks_holder(const struct stat &file)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952961 0 EOF"
        char kind[16], mode[16], access[16];
        long pid = -1;
        unsigned major_number = 0, minor_number = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid, &major_number,
                        &minor_number, &inode) != 7)
            continue;
        if (std::strcmp(kind, "FLOCK") == 0 && major_number == major(file.st_dev) &&
            minor_number == minor(file.st_dev) && inode == file.st_ino && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return -1;
}

// The process id an exclusive holder wrote into the lock file, or -1.
pid_t written_holder(const SubsLibrary &library)
{
    std::string text;
    int fd = library.open_read(kLockPath, SubsLast::NoFollow, 64);
    if (fd < 0 || !subs_read_fd(fd, &text, 64))
        return -1;
    char *end = nullptr;
    long pid = std::strtol(text.c_str(), &end, 10);
    return pid > 0 && end != text.c_str() ? static_cast<pid_t>(pid) : -1;
}

// Whether the process runs this same program (the same file as this process's).
bool runs_this_program(pid_t pid)
{
    struct stat own, other;
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    return ::stat("/proc/self/exe", &own) == 0 && ::stat(exe.c_str(), &other) == 0 && own.st_dev == other.st_dev &&
           own.st_ino == other.st_ino;
}

void refuse_busy(const std::string &root)
{
    // Anyone who could open the lock file may be holding it: only a process that runs
    // this program is called an administrator.
    pid_t holder = library_lock_holder(root);
    if (holder > 0 && runs_this_program(holder)) {
        tarn_warningf("Error: The library %s is in use by another administrator (vx_admin process %ld).\nTry again "
                      "when it has finished.\n",
                      quoted(root).c_str(), static_cast<long>(holder));
        return;
    }
    std::string process = holder > 0 ? "another process (pid " + std::to_string(holder) + ")" : "another process";
    tarn_warningf("Error: The library %s is in use by %s.\nTry again when it has finished.\n", quoted(root).c_str(),
                  process.c_str());
}

// Gives the lock file fd the owner, group and access bits of data (the data directory's
// status): readable and writable by its owner, readable by its group when that group may
// write the directory, by nobody else.  Only root may give a file away; anyone else
// keeps the file as theirs.
void restrict_lock_file(int fd, const struct stat &data)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return;
    if (::geteuid() == 0 && (st.st_uid != data.st_uid || st.st_gid != data.st_gid) &&
        ::fchown(fd, data.st_uid, data.st_gid) != 0) {
        // The mode below still keeps everyone else out.
    }
    const mode_t wanted = (data.st_mode & S_IWGRP) ? 0640 : 0600;
    if ((st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
        // Not the owner: the file stays as its owner made it.
    }
}

// The lock file is opened in the data directory reached from the open root (a link on
// the way only to a place below it), never through a link in its own name, without
// waiting on a FIFO.  Nothing is written to it, and its owner and mode are not touched,
// before check_lock_file accepted what was opened.  data_status receives the status of
// the data directory.  The descriptor, or -1 with errno set (ELOOP: the name is a link).
int open_in_data(const std::string &root, LibraryAccess access, struct stat &data_status)
{
    SubsLibrary library;
    if (!library.open(root))
        return -1;
    const bool change = access == LibraryAccess::Change;
    SubsDirectory data = library.directory("data", change, 0755);
    if (!data || ::fstat(data.fd(), &data_status) != 0)
        return -1;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (change) {
        int fd = ::openat(data.fd(), kLockName, O_RDWR | O_CREAT | kFlags, 0600);
        if (fd >= 0 || errno != EACCES)
            return fd;
        // A member of the library's group may lock through a descriptor for reading; a
        // lock file that is not there and cannot be made is still a refusal for
        // permission, not for a missing file.
        fd = ::openat(data.fd(), kLockName, O_RDONLY | kFlags);
        if (fd < 0 && errno == ENOENT)
            errno = EACCES;
        return fd;
    }
    return ::openat(data.fd(), kLockName, O_RDONLY | kFlags);
}

// A lock file is a regular file of one name: a link (of either kind) to a file elsewhere
// would have the tool truncate, write and give away that file.  True when fd is one,
// made blocking again; else the verb's refusal is said and fd closed.
bool check_lock_file(int fd, const std::string &root)
{
    struct stat st;
    const std::string shown = quoted(library_lock_path(root));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        tarn_warningf("Error: Cannot lock the library %s: %s is not a regular file\n", quoted(root).c_str(),
                      shown.c_str());
    } else if (st.st_nlink != 1) {
        tarn_warningf("Error: Cannot lock the library %s: %s has %lu links; a lock file has one\n",
                      quoted(root).c_str(), shown.c_str(), static_cast<unsigned long>(st.st_nlink));
    } else {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
            return true;
        tarn_warningf("Error: Cannot lock the library %s: %s: %s\n", quoted(root).c_str(), shown.c_str(),
                      std::strerror(errno));
    }
    ::close(fd);
    return false;
}

// A journal a dead run left (or the purge's older record) is finished by the first run
// that holds the library: at once under an exclusive lock; under a shared one only when
// this user may change the library and no other reader holds it, the lock being made
// exclusive for the while.  A writer also clears the debris of dead runs.  False when a
// writer cannot finish it (a step failed), or when the shared lock was lost to a writer
// meanwhile.
bool finish_dead_runs(int fd, const std::string &root, LibraryAccess access)
{
    SubsLibrary library;
    if (!library.open(root)) {
        if (access == LibraryAccess::Read)
            return true;
        tarn_messagef(0, "Error: Cannot open the library %s: %s\n", quoted(root).c_str(), std::strerror(errno));
        return false;
    }
    bool told = journal_report_refused(library);
    if (access == LibraryAccess::Change)
        return journal_recover(library) && told;
    // Only a user who may change the library finishes what a dead run left.
    SubsDirectory data = library.directory("data");
    if (!journal_pending(library) || !data || ::faccessat(data.fd(), ".", W_OK, 0) != 0)
        return true;
    // Converting a lock can drop it when the conversion fails, so the shared lock is
    // taken again in every case.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        journal_recover(library);
    return ::flock(fd, LOCK_SH | LOCK_NB) == 0;
}

} // namespace

std::string library_lock_path(const std::string &root)
{
    return root + "/data/" + kLockName;
}

bool library_lock(const std::string &root, LibraryAccess access)
{
    if (held.fd >= 0 && held.root == root && held.access == access)
        return true;
    library_unlock();

    struct stat data;
    int fd = open_in_data(root, access, data);
    if (fd < 0) {
        // A library the user may only read has no lock to take, and needs none from
        // this user: nothing this user runs can change it.
        if (access == LibraryAccess::Read && (errno == ENOENT || errno == EACCES))
            return true;
        if (errno == ELOOP)
            tarn_warningf("Error: Cannot lock the library %s: %s is not a regular file\n", quoted(root).c_str(),
                          quoted(library_lock_path(root)).c_str());
        else
            tarn_warningf("Error: Cannot lock the library %s: %s: %s\n", quoted(root).c_str(),
                          quoted(library_lock_path(root)).c_str(), std::strerror(errno));
        return false;
    }
    if (!check_lock_file(fd, root))
        return false;
    if (access == LibraryAccess::Change)
        restrict_lock_file(fd, data);
    int operation = (access == LibraryAccess::Change ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int locked;
    do
        locked = ::flock(fd, operation);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            refuse_busy(root);
        else
            tarn_warningf("Error: Cannot lock the library %s: %s\n", quoted(root).c_str(), std::strerror(error));
        return false;
    }
    if (!finish_dead_runs(fd, root, access)) {
        ::close(fd);
        // A writer stops when what a dead run left cannot be finished; a reader lost its
        // shared lock to a writer meanwhile.
        if (access == LibraryAccess::Change)
            tarn_warningf("Error: The library %s cannot be changed until what a stopped run left is finished.\n",
                          quoted(root).c_str());
        else
            refuse_busy(root);
        return false;
    }
    if (access == LibraryAccess::Change) {
        std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
            // Only the message of a second administrator is poorer for it.
        }
    }
    held.fd = fd;
    held.root = root;
    held.access = access;
    return true;
}

void library_unlock()
{
    if (held.fd < 0)
        return;
    // The pid written stays: a reader of the file checks /proc/locks first.
    ::close(held.fd);
    held = HeldLock{};
}

bool library_locked(LibraryAccess access)
{
    return held.fd >= 0 && (held.access == access || held.access == LibraryAccess::Change);
}

pid_t library_lock_holder(const std::string &root)
{
    SubsLibrary library;
    struct stat st;
    if (!library.open(root) || !library.stat(kLockPath, st, SubsLast::NoFollow) || !S_ISREG(st.st_mode))
        return -1;
    pid_t holder = proc_locks_holder(st);
    return holder > 0 ? holder : written_holder(library);
}
