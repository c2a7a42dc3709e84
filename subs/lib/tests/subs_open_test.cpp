// The safe open of outside files: regular files open, everything else is refused at
// once, a FIFO included.

#include "subs_open.h"
#include "subs_test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using subs_test::write_file;

namespace {

// A hang would otherwise last until the test's time-out: end the process early instead.
class SubsOpen : public ::testing::Test {
protected:
    // SIGALRM ends the process by default, which also breaks a blocked open that no EXPECT could
    // report.
    void SetUp() override { alarm(20); }
    // Cancels the pending alarm, so it can't fire during a later test.
    void TearDown() override { alarm(0); }
};

struct RefusedCase {
    const char *what;
    const char *path;
    SubsLinks links;
    int error;
};

TEST_F(SubsOpen, RegularFilesOpenForBlockingReads)
{
    write_file("plain", "text\n");
    fs::create_symlink("plain", "link");
    for (const char *path : {"plain", "link"}) {
        int fd = subs_open_regular(path);
        ASSERT_GE(fd, 0) << path;
        // The flag must be off on the returned descriptor, as callers expect plain blocking reads;
        // close-on-exec must be on, so programs started through exec don't inherit it.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << path;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << path;
        char buffer[8] = {};
        EXPECT_EQ(read(fd, buffer, sizeof buffer), 5) << path;
        close(fd);
    }
}

TEST_F(SubsOpen, AnythingButARegularFileIsRefusedAtOnce)
{
    // These names must not exist yet: mkfifo fails with EEXIST on a leftover, and create_symlink
    // throws.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    fs::create_directory("dir");
    write_file("plain", "x");
    fs::create_symlink("plain", "link");
    fs::create_symlink("fifo", "fifo-link");
    // With Follow the target decides, so a link to a FIFO gives the same EINVAL as the FIFO. With
    // Refuse the link itself is the reason, even though "link" leads to a regular file.
    const RefusedCase cases[] = {
        {"a FIFO", "fifo", SubsLinks::Follow, EINVAL},
        {"a link to a FIFO", "fifo-link", SubsLinks::Follow, EINVAL},
        {"a character device", "/dev/null", SubsLinks::Follow, EINVAL},
        {"a directory", "dir", SubsLinks::Follow, EISDIR},
        {"a link where links are refused", "link", SubsLinks::Refuse, ELOOP},
        {"a missing file", "missing", SubsLinks::Follow, ENOENT},
        {"an empty path", "", SubsLinks::Follow, ENOENT},
    };
    for (const RefusedCase &c : cases) {
        // Cleared before each call, so a value left by the previous call or row can't satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(subs_open_regular(c.path, c.links), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
        errno = 0;
        EXPECT_EQ(subs_fopen_regular(c.path, c.links), nullptr) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    // Filled beforehand to show that a failed read empties the caller's string instead of leaving
    // old content in it.
    std::string text = "left over";
    EXPECT_FALSE(subs_read_file("fifo", &text));
    EXPECT_EQ(text, "");
}

TEST_F(SubsOpen, ReadFileTakesEveryByte)
{
    // 3 + 1 + 3 + 1 + 5 = 13 bytes. The explicit length carries the text past the NUL, and the
    // missing final newline shows that none is added.
    const std::string content("one\0two\nthree", 13);
    write_file("plain", content);
    std::string text;
    ASSERT_TRUE(subs_read_file("plain", &text));
    EXPECT_EQ(text, content);

    FILE *stream = subs_fopen_regular("plain");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream), 'o');
    std::fclose(stream);
}

TEST_F(SubsOpen, AFileBeyondTheSizeCapIsRefused)
{
    write_file("ten", "0123456789");
    // The cap is inclusive: a 10-byte file passes at 10 and is refused at 9 below.
    for (std::uint64_t cap : {10u, 100u}) {
        std::string text;
        EXPECT_TRUE(subs_read_file("ten", &text, SubsLinks::Follow, cap)) << cap;
        EXPECT_EQ(text, "0123456789");
    }
    std::string text = "left over";
    errno = 0;
    EXPECT_FALSE(subs_read_file("ten", &text, SubsLinks::Follow, 9));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(text, "");
    errno = 0;
    // The stream variant applies the cap when opening, so the caller gets no stream at all rather
    // than a shortened one.
    EXPECT_EQ(subs_fopen_regular("ten", SubsLinks::Follow, 9), nullptr);
    EXPECT_EQ(errno, EFBIG);
}

TEST_F(SubsOpen, WritingNeverWaitsForAFifosReader)
{
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    errno = 0;
    // A blocking write-only open of a FIFO waits until some process opens it for reading. ENXIO is
    // what a non-blocking open reports when there is no reader, so the call returns at once.
    EXPECT_EQ(subs_open_write("fifo", O_WRONLY | O_CREAT | O_APPEND, 0666), -1);
    EXPECT_EQ(errno, ENXIO);

    int fd = subs_open_write("log", O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    // For a regular file the descriptor comes back in blocking mode, so later writes behave as
    // usual.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(write(fd, "line\n", 5), 5);
    close(fd);
    EXPECT_EQ(subs_test::read_file("log"), "line\n");
}

} // namespace
