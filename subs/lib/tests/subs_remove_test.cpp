// The tree remover: whole trees go, links go as links, and a directory swapped for a link
// while the removal runs never leads it outside.

#include "subs_remove.h"
#include "subs_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using subs_test::write_file;

namespace {

constexpr int kOutsideFiles = 8;

// An outside directory full of files that no removal may touch.
void make_outside()
{
    fs::create_directory("outside");
    for (int i = 0; i < kOutsideFiles; ++i)
        write_file("outside/f" + std::to_string(i), "keep");
}

void expect_outside_intact()
{
    for (int i = 0; i < kOutsideFiles; ++i)
        EXPECT_TRUE(fs::exists("outside/f" + std::to_string(i))) << "outside/f" << i << " was removed";
}

// tree/a/b/f0..f7 plus a file and a link to the outside directory beside them.
void make_tree()
{
    fs::create_directories("tree/a/b");
    for (int i = 0; i < kOutsideFiles; ++i)
        write_file("tree/a/b/f" + std::to_string(i), "x");
    write_file("tree/a/file", "x");
    fs::create_directory_symlink("../../outside", "tree/a/link");
}

// Records what a removal reports.
struct Recorder {
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, int>> failed;
    SubsRemoveReport report;

    Recorder()
    {
        report.removing = [this](const std::string &path, bool directory) {
            removed.push_back(path + (directory ? "/" : ""));
        };
        report.failed = [this](const std::string &path, bool, int error) { failed.emplace_back(path, error); };
    }
};

TEST(SubsRemove, TakesAWholeTreeDepthFirstAndALinkAsALink)
{
    make_outside();
    make_tree();
    Recorder r;
    EXPECT_EQ(subs_remove_tree("tree", &r.report), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status("tree")));
    expect_outside_intact();
    EXPECT_TRUE(r.failed.empty());
    auto at = [&](const std::string &path) {
        return std::find(r.removed.begin(), r.removed.end(), path) - r.removed.begin();
    };
    ASSERT_EQ(r.removed.size(), 13u);
    EXPECT_LT(at("tree/a/b/f0"), at("tree/a/b/"));
    EXPECT_LT(at("tree/a/b/"), at("tree/a/"));
    EXPECT_LT(at("tree/a/link"), at("tree/a/"));
    EXPECT_EQ(r.removed.back(), "tree/");
}

TEST(SubsRemove, ASingleFileOrLinkAndTheRefusals)
{
    make_outside();
    write_file("file", "x");
    fs::create_directory_symlink("outside", "link");
    EXPECT_EQ(subs_remove_tree("file"), 0);
    EXPECT_EQ(subs_remove_tree("./link/"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status("link")));
    expect_outside_intact();

    struct Refused {
        const char *path;
        int error;
    };
    for (const Refused &c : {Refused{"missing", ENOENT}, Refused{"", EINVAL}, Refused{".", EINVAL},
                             Refused{"outside/..", EINVAL}}) {
        errno = 0;
        EXPECT_EQ(subs_remove_tree(c.path), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    expect_outside_intact();
}

// The swaps a hostile user makes while a removal runs: the test hook fires before an
// entry of a directory being emptied is removed.
struct Swap {
    const char *what;
    const char *trigger;  // the entry whose turn sets off the swap
    const char *swapped;  // the directory that becomes a link to the outside
};

const Swap *current_swap = nullptr;

void swap_for_link(int, const char *name)
{
    if (!current_swap || std::string(name) != current_swap->trigger)
        return;
    std::string moved = std::string(current_swap->swapped) + ".moved";
    ASSERT_EQ(std::rename(current_swap->swapped, moved.c_str()), 0);
    fs::path target = fs::absolute("outside");
    fs::create_directory_symlink(target, current_swap->swapped);
    current_swap = nullptr; // once
}

TEST(SubsRemove, ADirectorySwappedForALinkMidwayNeverLeadsOutside)
{
    const Swap swaps[] = {
        {"the directory about to be emptied", "b", "tree/a/b"},
        {"the directory being emptied", "f3", "tree/a/b"},
        {"an ancestor of the directory being emptied", "f0", "tree/a"},
    };
    for (const Swap &swap : swaps) {
        make_outside();
        make_tree();
        current_swap = &swap;
        subs_remove_test_hook = swap_for_link;
        subs_remove_tree("tree");
        subs_remove_test_hook = nullptr;
        EXPECT_EQ(current_swap, nullptr) << swap.what << ": the swap never happened";
        expect_outside_intact();
        std::error_code ec;
        fs::remove_all("tree", ec);
        fs::remove_all("outside", ec);
    }
}

TEST(SubsRemove, BelowARootNothingIsReachedThroughALink)
{
    make_outside();
    fs::create_directories("root/models/kt51/x86_linux");
    write_file("root/models/kt51/x86_linux/kt5101000.mdl", "x");
    fs::create_directory_symlink("../outside", "root/foundry");

    errno = 0;
    EXPECT_EQ(subs_remove_below("root", "foundry/f0"), -1);
    EXPECT_TRUE(errno == ENOTDIR || errno == ELOOP) << errno;
    for (const char *relative : {"", "/models", "models/../foundry", "./models", "models/."}) {
        errno = 0;
        EXPECT_EQ(subs_remove_below("root", relative), -1) << relative;
        EXPECT_EQ(errno, EINVAL) << relative;
    }
    expect_outside_intact();

    EXPECT_EQ(subs_remove_below("root", "models/kt51"), 0);
    EXPECT_TRUE(fs::exists("root/models"));
    EXPECT_FALSE(fs::exists("root/models/kt51"));
    EXPECT_EQ(subs_remove_below("root", "foundry"), 0) << "the link itself may go";
    expect_outside_intact();
}

TEST(SubsRemove, AFailureIsReportedAndAnswered)
{
    // The directory emptied is swapped for a link at its last entry: its own removal then
    // meets the link, which is no directory.
    make_outside();
    make_tree();
    static const Swap swap{"", "f7", "tree/a/b"};
    current_swap = &swap;
    subs_remove_test_hook = swap_for_link;
    Recorder r;
    errno = 0;
    EXPECT_EQ(subs_remove_tree("tree", &r.report), -1);
    subs_remove_test_hook = nullptr;
    EXPECT_EQ(errno, ENOTDIR);
    ASSERT_FALSE(r.failed.empty());
    EXPECT_EQ(r.failed.front(), std::make_pair(std::string("tree/a/b"), ENOTDIR));
    expect_outside_intact();
}

} // namespace
