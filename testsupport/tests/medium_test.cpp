// Tests of the media builder's program wrappers: the library's zip, unzip and perl names
// run Debian's programs with the arguments they are given.

#include "medium.h"

#include <gtest/gtest.h>

#include <string>

#include "library_tree.h"
#include "run_program.h"

namespace {

TEST(MediumPrograms, TheLibrarysZipUnzipAndPerlRunDebiansPrograms)
{
    tavre_test::LibraryTree tree("library");
    std::string zip = tavre_test::InstallZipWrapper(tree);
    std::string unzip = tavre_test::InstallUnzipWrapper(tree);
    std::string perl = tavre_test::InstallPerlWrapper(tree);
    tavre_test::WriteTextFile("files/a b.txt", "text\n");

    tavre_test::ProgramResult zipped = tavre_test::RunProgram({zip, "-q", "../archive.kzp", "a b.txt"}, {}, "files");
    EXPECT_EQ(0, zipped.Status) << zipped.Output;
    tavre_test::ProgramResult listed = tavre_test::RunProgram({unzip, "-Z1", "archive.kzp"});
    EXPECT_EQ(0, listed.Status);
    EXPECT_EQ("a b.txt\n", listed.Output);
    tavre_test::ProgramResult printed = tavre_test::RunProgram({perl, "-e", "print join(',', @ARGV)", "x", "y z"});
    EXPECT_EQ(0, printed.Status);
    EXPECT_EQ("x,y z", printed.Output);
}

}  // namespace
