// Work on a medium: accepting it through the installer back end and reporting its
// banner, the refusals, and what install_end leaves behind.

#include "install.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db.h"
#include "library_tree.h"
#include "medium.h"
#include "message_recorder.h"
#include "messages.h"
#include "tarntoc_platform.h"

namespace fs = std::filesystem;

namespace {

class InstallSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        command_line_mode = 1;
        tavre_test::InstallUnzipWrapper(library_);
        ::setenv("KVL_HOME", library_.Root().c_str(), 1);
    }
    void TearDown() override { install_end(); }

    tavre_test::LibraryTree library_{"lib"};
    MessageRecorder recorder_{1};
};

TEST_F(InstallSetup, AcceptsACdImageAndReportsItsBanner)
{
    tavre_test::Medium medium("cd");
    medium.AddModel({"kt51", "kt51", {{Tarntoc_own_platform(), {"01000"}}}});
    medium.WriteToc();
    medium.WriteBanner("Kelvane", "Sample models");
    medium.UseCdNames();

    std::optional<std::string> toc = install_setup(medium.Root(), "image", nullptr, tarn_message);
    ASSERT_TRUE(toc) << ::testing::PrintToString(recorder_.warnings());
    EXPECT_EQ(*toc, medium.Root() + "/VX_TOC.DAT;1");
    EXPECT_NE(recorder_.messages().find("Vendor = \"Kelvane\"\nPID    = \"NULL\"\nTitle  = \"Sample models\"\n"
                                        "Image  = \"NULL\"\nCFile  = \"NULL\"\n"),
              std::string::npos)
        << recorder_.messages();
    EXPECT_TRUE(recorder_.warnings().empty());
}

TEST_F(InstallSetup, RefusesWhatIsNoReadableImage)
{
    EXPECT_FALSE(install_setup("absent", "image", nullptr, tarn_message));
    EXPECT_EQ(recorder_.warnings(), std::vector<std::string>{"Error: absent could not be found"});

    recorder_.clear();
    fs::create_directories("empty");
    EXPECT_FALSE(install_setup("empty", "image", nullptr, tarn_message));
    ASSERT_EQ(recorder_.warnings().size(), 1u);
    EXPECT_EQ(recorder_.warnings()[0].rfind("Error: The CD specified is not recognized as valid media.\n", 0), 0u);
}

// A file medium needs the library's temporary directory; install_end removes it only
// when this run made it, so an empty one that was there before stays.
TEST_F(InstallSetup, TemporaryDirectoryGoesOnlyWhenThisRunMadeIt)
{
    std::string temp = library_.Root() + "/temp";
    tavre_test::WriteTextFile("archive.kzp", "not an image\n");
    EXPECT_FALSE(install_setup("archive.kzp", "file", nullptr, tarn_message));
    EXPECT_TRUE(fs::is_directory(temp));
    install_end();
    EXPECT_FALSE(fs::exists(temp));

    fs::create_directories(temp);
    EXPECT_FALSE(install_setup("archive.kzp", "file", nullptr, tarn_message));
    install_end();
    EXPECT_TRUE(fs::is_directory(temp));
}

TEST_F(InstallSetup, AnUnwritableTemporaryDirectoryIsRefused)
{
    tavre_test::WriteTextFile(library_.Root() + "/temp", "a file where the directory belongs\n");
    EXPECT_FALSE(install_setup("archive.kzp", "file", nullptr, tarn_message));
    EXPECT_EQ(recorder_.warnings(),
              std::vector<std::string>{"Can't open temporary directory " + library_.Root() + "/temp for writing"});
}

}  // namespace
