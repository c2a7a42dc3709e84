// The walk below a root: relative paths that may not leave it, directories made on the
// way, links followed only while they stay inside, and entries removed relative to the
// directory reached.

#include "subs_remove.h"
#include "subs_rooted.h"
#include "subs_test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using subs_test::write_file;

namespace {

using Parts = std::vector<std::string>;

TEST(SubsRelativeComponents, KeepsRealComponentsAndRefusesWhatCouldLeave)
{
    struct Case {
        const char *path;
        std::optional<Parts> parts;
    } cases[] = {
        {"doc/manuals", Parts{"doc", "manuals"}},
        {"./doc//manuals/", Parts{"doc", "manuals"}},
        {"a", Parts{"a"}},
        {"..a/b..", Parts{"..a", "b.."}},
        {"", std::nullopt},
        {".", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"..", std::nullopt},
        {"doc/../../etc", std::nullopt},
        {"doc/..", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.parts, subs_relative_components(c.path)) << c.path;
    // Where "." has no place, it refuses the path.
    EXPECT_EQ(Parts{"doc"}, subs_relative_components("doc/", true));
    EXPECT_EQ(std::nullopt, subs_relative_components("./doc", true));
    EXPECT_EQ(std::nullopt, subs_relative_components("doc/.", true));
}

// A link's content is read whole whatever its length, the reader's first buffer's size
// and one past it included; what is no link reads as none.
TEST(SubsReadLinkAt, ReadsTheWholeContentOfALinkOnly)
{
    fs::create_directories("links");
    write_file("links/file", "x");
    for (std::size_t length : {1u, 255u, 256u, 257u, 1000u}) {
        const std::string target(length, 'a');
        const std::string name = "links/l" + std::to_string(length);
        fs::create_symlink(target, name);
        EXPECT_EQ(subs_read_link_at(AT_FDCWD, name), target) << length;
    }
    EXPECT_EQ(subs_read_link_at(AT_FDCWD, "links/file"), std::nullopt);
    EXPECT_EQ(subs_read_link_at(AT_FDCWD, "links/missing"), std::nullopt);
}

// root/ with a directory, a link that stays inside and one that leads out.
class SubsRootedTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("root/doc/manuals");
        fs::create_directories("outside");
        fs::create_directory_symlink("doc", "root/inside");
        fs::create_directory_symlink("../outside", "root/out");
        fs::create_directory_symlink("../../outside", "root/doc/deep_out");
        fs::create_directory_symlink("missing", "root/dangling");
        ASSERT_TRUE(root.open("root"));
    }

    SubsRoot root;
};

TEST_F(SubsRootedTree, MakesMissingDirectoriesOnlyWhenAsked)
{
    std::string failed;
    EXPECT_FALSE(root.open_below({"lib", "x86_linux.lib"}, false, &failed));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("root/lib", failed);
    EXPECT_FALSE(fs::exists("root/lib"));

    SubsDirectory made = root.open_below({"lib", "x86_linux.lib"}, true);
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory("root/lib/x86_linux.lib"));
    EXPECT_TRUE(root.contains(made.fd()));
    EXPECT_TRUE(root.contains(root.open_below({}, false).fd()));
}

TEST_F(SubsRootedTree, FollowsALinkOnlyWhileItStaysBelowTheRoot)
{
    struct Case {
        Parts parts;
        bool opened;
        int error;
        const char *failed;
    } cases[] = {
        {{"inside", "manuals"}, true, 0, ""},
        {{"out"}, false, EXDEV, "root/out"},
        {{"doc", "deep_out", "x"}, false, EXDEV, "root/doc/deep_out"},
        {{"dangling", "x"}, false, ENOENT, "root/dangling"},
        {{"doc", "manuals", ".."}, false, EINVAL, "root/doc/manuals/.."},
    };
    for (const Case &c : cases) {
        std::string failed;
        SubsDirectory directory = root.open_below(c.parts, true, &failed);
        EXPECT_EQ(c.opened, static_cast<bool>(directory)) << c.failed;
        if (!c.opened) {
            EXPECT_EQ(c.error, errno) << c.failed;
            EXPECT_EQ(c.failed, failed);
        }
    }
    // Nothing was made through the links: not outside, not where the dangling one points.
    EXPECT_TRUE(fs::is_empty("outside"));
    EXPECT_FALSE(fs::exists("root/missing"));
}

TEST_F(SubsRootedTree, ADirectoryOutsideIsNotContained)
{
    SubsDirectory outside(open("outside", O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(outside);
    EXPECT_FALSE(root.contains(outside.fd()));
    SubsDirectory top(open("/", O_RDONLY | O_DIRECTORY));
    EXPECT_FALSE(root.contains(top.fd()));
}

TEST_F(SubsRootedTree, RemovesAnEntryOfTheDirectoryReached)
{
    write_file("outside/keep", "x");
    fs::create_directory_symlink("../../outside", "root/doc/manuals/link");
    write_file("root/doc/manuals/guide.pdf", "x");
    SubsDirectory doc = root.open_below({"doc"}, false);
    ASSERT_TRUE(doc);

    EXPECT_EQ(-1, subs_remove_at(doc.fd(), "manuals/guide.pdf", "root/doc/manuals/guide.pdf"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(0, subs_remove_at(doc.fd(), "manuals", "root/doc/manuals"));
    EXPECT_FALSE(fs::exists("root/doc/manuals"));
    EXPECT_TRUE(fs::exists("outside/keep"));
    EXPECT_EQ(-1, subs_remove_at(doc.fd(), "manuals", "root/doc/manuals"));
    EXPECT_EQ(ENOENT, errno);
}

// Paths resolved as the system resolves them: each link from its own directory, ".."
// from the directory actually reached.  "doc/up" is the root itself, so "doc/up/.."
// is the directory above it although the text never climbs.
class SubsResolvedTree : public SubsRootedTree {
protected:
    void SetUp() override
    {
        SubsRootedTree::SetUp();
        fs::create_directory_symlink("..", "root/doc/up");
        fs::create_directory_symlink(fs::absolute("root/doc"), "root/abs_in");
        fs::create_directory_symlink(fs::absolute("outside"), "root/abs_out");
        fs::create_symlink("loop2", "root/loop1");
        fs::create_symlink("loop1", "root/loop2");
        fs::create_symlink("doc/up/../outside/secret", "root/secret");
        write_file("root/doc/manuals/file", "text");
        write_file("outside/secret", "secret");
        ASSERT_EQ(0, mkfifo("root/fifo", 0600));
    }
};

TEST_F(SubsResolvedTree, EveryStepIsCheckedWhereTheSystemTakesIt)
{
    struct Case {
        std::string path;
        bool outside;
        bool missing;
    } cases[] = {
        {"doc/manuals/file", false, false},
        {"doc/up/doc/manuals", false, false},
        {"doc/up/../outside", true, false},
        {"inside/../doc", false, false},
        {"inside/../../outside", true, false},
        {"doc/deep_out/x", true, false},
        {"secret", true, false},
        {"abs_in/manuals/file", false, false},
        {"abs_out", true, false},
        {fs::absolute("root/doc").string(), false, false},
        {"/etc/passwd", true, false},
        // Beyond a missing component the rest is taken as written.
        {"new/../doc", false, true},
        {"new/../../outside", true, true},
        {"loop1/x", false, true},
        {"doc/manuals/file/x", false, true},
    };
    for (const Case &c : cases) {
        SubsRoot::Resolved place;
        ASSERT_TRUE(root.resolve(c.path, place)) << c.path;
        EXPECT_EQ(c.outside, place.outside) << c.path;
        if (!c.outside) {
            EXPECT_EQ(c.missing, place.missing) << c.path;
        }
    }
}

TEST_F(SubsResolvedTree, OpensOnlyWhatLiesBelowTheRoot)
{
    struct Case {
        const char *path;
        int error;  // 0: opened, holding "text"
    } cases[] = {
        {"doc/manuals/file", 0},
        {"doc/up/doc/manuals/file", 0},
        {"abs_in/manuals/file", 0},  // the kernel refuses an absolute link; the walk takes it
        {"secret", EXDEV},
        {"out/secret", EXDEV},
        {"abs_out/secret", EXDEV},
        {"doc/nothing", ENOENT},
        {"fifo", EINVAL},            // refused at once, never waiting for a writer
        {"doc", EISDIR},
    };
    for (const Case &c : cases) {
        std::string text;
        errno = 0;
        bool read = root.read_file(c.path, text);
        EXPECT_EQ(c.error == 0, read) << c.path;
        EXPECT_EQ(c.error, read ? 0 : errno) << c.path;
        EXPECT_EQ(c.error == 0 ? "text" : "", text) << c.path;
    }
}

} // namespace
