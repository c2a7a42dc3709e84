// The library lock's holder, as a second administrator's message names it.

#include "library_lock.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A lock file that holds a process id and is held by this process.
struct HeldFile {
    explicit HeldFile(const std::string &path)
    {
        write_file(path, "4242\n");
        fd = open(path.c_str(), O_RDONLY);
        EXPECT_EQ(flock(fd, LOCK_SH), 0);
    }
    ~HeldFile() { close(fd); }
    int fd;
};

} // namespace

// The holder is looked up in the library's own lock file only: a data directory or a lock
// file that is a link to a file outside never has that file's holder or content taken for
// the library's.
TEST(LibraryLockHolder, IsTakenFromTheLockFileInsideTheLibraryOnly)
{
    const std::string root = current_directory() + "/library";
    const std::string lock = root + "/data/vx_admin.lock";
    const std::string outside = current_directory() + "/outside";
    struct {
        const char *name;
        std::function<void()> lay_out;
        bool held;     // the lock file (wherever it is) is held by this process
        long holder;   // expected; 0 for this process
    } cases[] = {
        {"written", [&] { write_file(lock, "4242\n"); }, false, 4242},
        {"held", [&] { write_file(lock, "4242\n"); }, true, 0},
        {"no_lock_file", [&] { fs::create_directories(root + "/data"); }, false, -1},
        {"data_leads_outside",
         [&] {
             write_file(outside + "/vx_admin.lock", "4242\n");
             fs::create_directories(root);
             fs::create_directory_symlink(outside, root + "/data");
         },
         false, -1},
        {"lock_leads_outside",
         [&] {
             write_file(outside + "/vx_admin.lock", "4242\n");
             fs::create_directories(root + "/data");
             fs::create_symlink(outside + "/vx_admin.lock", lock);
         },
         true, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::remove_all(outside);
        c.lay_out();
        const std::string held_path = fs::is_symlink(root + "/data") || fs::is_symlink(lock)
                                          ? outside + "/vx_admin.lock"
                                          : lock;
        std::optional<HeldFile> held;
        if (c.held)
            held.emplace(held_path);
        const long expected = c.holder == 0 ? static_cast<long>(getpid()) : c.holder;
        EXPECT_EQ(static_cast<long>(library_lock_holder(root)), expected);
    }
}
