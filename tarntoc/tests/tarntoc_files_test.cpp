// How the catalogue reaches a file by the path it built: below the open library's root
// through the library's door, however the path spells the root; anywhere else as an
// outside file.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "library_tree.h"
#include "tarntoc_files.h"

namespace fs = std::filesystem;
using tavre_test::WriteTextFile;

namespace {

class TarntocFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTextFile("lib/data/inside.txt", "inside\n");
        WriteTextFile("outside/secret.txt", "secret\n");
        fs::create_symlink(fs::absolute("outside/secret.txt"), "lib/data/out");
        fs::create_symlink("inside.txt", "lib/data/in");
        fs::create_directory_symlink("../outside", "lib/up");
        ASSERT_TRUE(Tarntoc_files_library("lib"));
    }
    void TearDown() override { Tarntoc_files_library(""); }

    const std::string absolute_root = fs::absolute("lib").string();
};

TEST_F(TarntocFiles, PathsBelowTheRootGoThroughTheDoorHoweverTheRootIsSpelled)
{
    struct Case {
        std::string path;
        std::string text;  // empty: refused with error
        int error;
    } cases[] = {
        {"lib/data/inside.txt", "inside\n", 0},
        {"lib/./data//inside.txt", "inside\n", 0},
        {absolute_root + "/data/inside.txt", "inside\n", 0},
        {"lib/data/in", "inside\n", 0},
        {"lib/data/out", "", EXDEV},
        {absolute_root + "/data/out", "", EXDEV},
        {"lib/up/secret.txt", "", EXDEV},
        {"lib/data/../../outside/secret.txt", "", EINVAL},
        // Not below the root at all: an outside file, opened as one.
        {"outside/secret.txt", "secret\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string text;
        errno = 0;
        bool read = Tarntoc_files_read(c.path, text);
        EXPECT_EQ(read, !c.text.empty());
        EXPECT_EQ(text, c.text);
        if (c.text.empty()) {
            EXPECT_EQ(errno, c.error);
            EXPECT_FALSE(Tarntoc_files_exists(c.path));
        }
    }
    std::vector<std::string> entries;
    EXPECT_FALSE(Tarntoc_files_list("lib/up", entries));
    EXPECT_TRUE(entries.empty());
    struct stat st;
    ASSERT_TRUE(Tarntoc_files_stat("lib/data/out", st, false));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A library put in place of the one opened, under the same name, is opened anew.
TEST_F(TarntocFiles, ALibraryReplacedUnderTheSameRootIsOpenedAnew)
{
    fs::rename("lib", "lib.old");
    WriteTextFile("lib/data/inside.txt", "new\n");
    ASSERT_TRUE(Tarntoc_files_library("lib"));
    std::string text;
    EXPECT_TRUE(Tarntoc_files_read("lib/data/inside.txt", text));
    EXPECT_EQ(text, "new\n");
}

}  // namespace
