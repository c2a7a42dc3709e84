// unprivileged.cpp - a test body run as uid/gid 65534 in a child when the tests run as root.

#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavre_test {

namespace {

// The first directory above `dir` that the unprivileged user cannot pass, or "".
std::string first_closed_ancestor(const fs::path &dir)
{
    for (fs::path at = dir.parent_path(); !at.empty(); at = at.parent_path()) {
        struct stat st;
        if (stat(at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return at.string();
        if (at == at.root_path())
            break;
    }
    return "";
}

// Hands the working directory tree to the unprivileged user.  Links are changed
// themselves, never what they point at (which may lie outside the test's directory).
bool hand_over(const fs::path &dir, std::string &failure)
{
    std::error_code ec;
    if (lchown(dir.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
        failure = dir.string() + ": " + std::strerror(errno);
        return false;
    }
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (lchown(it->path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
            failure = it->path().string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (ec) {
        failure = dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool RunUnprivileged(const std::function<void()> &body)
{
    if (geteuid() != 0) {
        body();
        return true;
    }
    const fs::path dir = fs::current_path();
    if (std::string closed = first_closed_ancestor(dir); !closed.empty()) {
        [&] {
            GTEST_SKIP() << "uid " << kUnprivilegedId << " cannot reach the test's working directory through "
                         << closed << ": set TMPDIR to a directory it can reach";
        }();
        return false;
    }
    std::string failure;
    if (!hand_over(dir, failure)) {
        ADD_FAILURE() << "cannot hand the working directory to uid " << kUnprivilegedId << ": " << failure;
        return false;
    }
    // A failure of the test before this point is its own; the child's status tells only
    // of the body's.
    const bool failed_before = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        int status = 3;
        if (setgroups(0, nullptr) == 0 && setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0 &&
            setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) == 0) {
            body();
            status = ::testing::Test::HasFailure() && !failed_before ? 1 : 0;
        } else {
            std::printf("cannot drop to uid %u: %s\n", kUnprivilegedId, std::strerror(errno));
        }
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        ADD_FAILURE() << "the part run as uid " << kUnprivilegedId << " ended with signal " << WTERMSIG(status);
    else if (WEXITSTATUS(status) == 3)
        ADD_FAILURE() << "the child could not drop to uid " << kUnprivilegedId << " (see its output above)";
    else if (WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the part run as uid " << kUnprivilegedId << " failed (its failures are shown above)";
    return true;
}

}  // namespace tavre_test
