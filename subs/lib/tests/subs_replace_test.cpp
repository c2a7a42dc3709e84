// The temporary-file-and-rename writer: the target changes only at commit, keeps its
// access bits, and leftovers of killed writes are cleared by the next write.

#include "subs_replace.h"
#include "subs_test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using subs_test::read_file;
using subs_test::write_file;

namespace {

// The entries of the working directory whose names begin with the temporary prefix.
std::vector<std::string> temporaries()
{
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind(kSubsTempPrefix, 0) == 0)
            found.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare equal with a
    // literal list.
    std::sort(found.begin(), found.end());
    return found;
}

// Sets access and modification time that many seconds into the past. AT_SYMLINK_NOFOLLOW dates a
// link itself and not the file it points to.
void age(const std::string &path, time_t seconds)
{
    struct timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(SubsReplace, TheTargetChangesOnlyAtCommitAndKeepsItsAccessBits)
{
    write_file("vx_toc.dat", "old");
    // Set explicitly, so that the mode check after the commit does not depend on the umask.
    ASSERT_EQ(chmod("vx_toc.dat", 0640), 0);
    SubsReplaceFile file;
    ASSERT_TRUE(file.open("vx_toc.dat"));
    EXPECT_EQ(file.temporary().rfind(std::string(kSubsTempPrefix) + "vx_toc.dat.", 0), 0u) << file.temporary();
    std::fputs("new ", file.stream());
    // An empty write shows that the descriptor is open beside the stream. Real bytes here could
    // overtake the "new " that stdio may still hold in its buffer.
    ASSERT_EQ(write(file.fd(), "", 0), 0);
    std::fputs("text", file.stream());
    EXPECT_EQ(read_file("vx_toc.dat"), "old");
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_file("vx_toc.dat"), "new text");
    struct stat st;
    ASSERT_EQ(stat("vx_toc.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(temporaries().empty());
}

TEST(SubsReplace, ADiscardedOrFailedWriteLeavesTheOldFile)
{
    write_file("x86_linux.kvl", "old");
    {
        SubsReplaceFile file;
        ASSERT_TRUE(file.open("x86_linux.kvl"));
        std::fputs("lost", file.stream());
    } // destroyed without commit
    EXPECT_EQ(read_file("x86_linux.kvl"), "old");
    EXPECT_TRUE(temporaries().empty());

    // The rename cannot put a file over a directory.
    fs::create_directory("data");
    // Opening succeeds although the target is a directory, because the target is not touched until
    // the rename in commit().
    SubsReplaceFile file;
    ASSERT_TRUE(file.open("data"));
    std::fputs("lost", file.stream());
    errno = 0;
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory("data"));
    EXPECT_TRUE(temporaries().empty());

    // The failed commit has ended the write, so a second one finds nothing open and answers EBADF,
    // not EISDIR again.
    errno = 0;
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(file.open("missing-dir/file"));
}

TEST(SubsReplace, AWriteRemovesItsTargetsStaleTemporaries)
{
    const std::string prefix = kSubsTempPrefix;
    // Of the five entries only this one goes: it carries the target's name, a six-character suffix
    // and an old date, and it is a regular file. Each of the others misses one of these: BBBBBB is
    // fresh, CCCCCC has another target, DDDDDDD is seven characters long, EEEEEE is a link.
    write_file(prefix + "vx_toc.dat.AAAAAA", "killed long ago");
    age(prefix + "vx_toc.dat.AAAAAA", 120);
    write_file(prefix + "vx_toc.dat.BBBBBB", "a write still running");
    write_file(prefix + "x86_linux.kvl.CCCCCC", "another target's");
    age(prefix + "x86_linux.kvl.CCCCCC", 120);
    write_file(prefix + "vx_toc.dat.DDDDDDD", "not a temporary name");
    age(prefix + "vx_toc.dat.DDDDDDD", 120);
    write_file("precious", "keep");
    fs::create_symlink("precious", prefix + "vx_toc.dat.EEEEEE");
    age(prefix + "vx_toc.dat.EEEEEE", 120);

    SubsReplaceFile file;
    ASSERT_TRUE(file.open("vx_toc.dat"));
    ASSERT_TRUE(file.commit());
    // Listed in sorted order, as temporaries() returns them. The new write's own temporary is
    // absent because the commit renamed it.
    EXPECT_EQ(temporaries(), (std::vector<std::string>{prefix + "vx_toc.dat.BBBBBB", prefix + "vx_toc.dat.DDDDDDD",
                                                       prefix + "vx_toc.dat.EEEEEE", prefix + "x86_linux.kvl.CCCCCC"}));
    EXPECT_EQ(read_file("precious"), "keep");
}

} // namespace
