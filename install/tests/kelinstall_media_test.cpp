// Tests of accepting a medium (KepExtract): a CD image under its own and its CD names,
// the media refused with their numbers, where the unzip program comes from, the calls
// that need KepInit, and the texts of the error numbers and of unzip's exit codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "install_fixture.h"
#include "kelinstall.h"
#include "recording_handler.h"

namespace fs = std::filesystem;
using install_test::Installer;
using tavre::testing::clear_recorded_messages;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;

namespace {

// Both message lists are compared whole and in order, so an added, missing or reworded line fails
// here. KepInit's transcript is checked first, then that of KepExtract with a null extract path.
TEST_F(Installer, ACdImageIsAcceptedAndTheLibrarysUnzipChosen)
{
    KepInit(nullptr, tavre::testing::record_message);
    EXPECT_EQ((std::vector<std::string>{"---> KepInit()\n", "Info: Kep_MessageHandler enabled.\n",
                                        "Info: Kep_EventHandler disabled.\n",
                                        "Info: KelInstall initialized successfully.\n",
                                        "<--- KepInit() (status=0x0)\n"}),
              recorded_texts());
    // Drops KepInit's five lines, so that the second comparison holds the extraction's messages
    // alone.
    clear_recorded_messages();

    // The assertion ends the test on a refusal, because the image and toc texts compared below
    // mean something just after a success.
    ASSERT_EQ(KEP_OK, KepExtract(tree.Root().c_str(), medium.Root().c_str(), "image", nullptr, image, toc));
    const std::string lib_dir = tree.PlatformLibDir();
    // The null fourth argument appears as an empty extract_path, and image_path equals media_path:
    // an image is used where it lies. The search line names the directory of the library, the line
    // after it the program found in PlatformLibDir.
    EXPECT_EQ((std::vector<std::string>{
                  "Info: KelInstall Media Extraction:\n",
                  "Info:   media_path   = " + medium.Root() + "\n",
                  "Info:   media_type   = image\n",
                  "Info:   extract_path = \n",
                  "Info: Media appears to be a valid CD-ROM image.\n",
                  "Info: Looking for vx_unzip05201: " + tree.Root() + "/lib/x86_linux.lib\n",
                  "Info: Using vx_unzip program: " + lib_dir + "/vx_unzip05201\n",
                  "Info:   image_path   = " + medium.Root() + "\n",
                  "Info:   toc_path     = " + medium.Root() + "/vx_toc.dat\n",
                  "Info: Media " + medium.Root() + " successfully extracted in " + medium.Root() + "\n",
              }),
              recorded_texts(KEP_LEVEL_ERROR, KEP_LEVEL_INFO));
    EXPECT_EQ(medium.Root(), image);
    EXPECT_EQ(medium.Root() + "/vx_toc.dat", toc);
    // The flag is 1 after an accepted medium; RefusedMediaLeaveNoMediumToInstallFrom checks that
    // it is 0 after a refused one.
    EXPECT_EQ(1, Kep_ExtractOccurred);
}

// The toc path must carry the name as it stands on the medium, upper case and ";1" included, and
// not the vx_toc.dat of the plain image, because a later open needs the real file name.
TEST_F(Installer, ACdImageWithUpperCaseVersionedNamesIsAccepted)
{
    medium.UseCdNames();
    ASSERT_EQ(KEP_OK, Extract());
    EXPECT_EQ(medium.Root() + "/VX_TOC.DAT;1", toc);
}

// The leading "./" is dropped and not carried along: from /work, "./cdrom" has to become
// /work/cdrom.
TEST_F(Installer, ARelativeMediaPathIsMadeAbsolute)
{
    KepInit(nullptr, tavre::testing::record_message);
    ASSERT_EQ(KEP_OK, KepExtract(tree.Root().c_str(), "./cdrom", "image", nullptr, image, toc));
    EXPECT_EQ(fs::current_path().string() + "/cdrom", image);
}

// A refusal must leave four traces: its own error number, a cleared flag, an empty image path, and
// a following install that fails with KEP_E_NOT_EXTRACTED.
TEST_F(Installer, RefusedMediaLeaveNoMediumToInstallFrom)
{
    tavre_test::WriteTextFile("plain-file", "not a medium\n");
    fs::create_directory("empty-dir");

    // The first three cases ask for type "image", so the path is what gets them refused. The last
    // one has a good medium, which leaves the type "file" as the reason.
    struct Case {
        const char *name;
        std::string path;
        const char *type;
        int error;
    } cases[] = {
        {"missing path", "no-such-medium", "image", KEP_E_NO_MEDIA},
        {"plain file", "plain-file", "image", KEP_E_BAD_MEDIA},
        {"directory without TOC", "empty-dir", "image", KEP_E_BAD_MEDIA},
        {"other media type", medium.Root(), "file", KEP_E_MEDIA_TYPE},
    };
    for (const Case &c : cases) {
        KepInit(nullptr, tavre::testing::record_message);
        EXPECT_EQ(c.error, KepExtract(tree.Root().c_str(), c.path.c_str(), c.type, nullptr, image, toc)) << c.name;
        EXPECT_EQ(0, Kep_ExtractOccurred) << c.name;
        // The caller's buffer must hold an empty text after a refusal, so that no path is left in
        // it to be taken for a usable image.
        EXPECT_STREQ("", image) << c.name;
        EXPECT_EQ(KEP_E_NOT_EXTRACTED, InstallModel("m0", "x86_linux")) << c.name;
        EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Error: KEP image has not been extracted.\n")) << c.name;
    }
    // The message quotes the media type as it was passed and is looked for at trace level, unlike
    // the "not extracted" error above, which is looked for at info level.
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Error: Illegal Media Type: file\n"));
}

// Three cases fix the order of search. With both programs present the library's wins; without it
// the medium's is taken, although the working directory offers both names; with the working
// directory alone the result is KEP_E_NO_UNZIP.
TEST_F(Installer, TheUnzipProgramComesFromTheLibraryThenTheMediumNeverTheWorkingDirectory)
{
    const std::string library_unzip = tree.PlatformLibDir() + "/vx_unzip05201";
    const std::string medium_unzip = medium.Root() + "/x86_linux/vx_unzip";
    struct Case {
        const char *name;
        bool in_library, on_medium, in_working_directory;
        std::string chosen;  // empty: none found
    } cases[] = {
        {"both", true, true, false, library_unzip},
        {"medium only", false, true, true, medium_unzip},
        {"working directory only", false, false, true, ""},
    };
    for (const Case &c : cases) {
        // Each case starts with none of the four candidates, so nothing carries over from the case
        // before. fs::remove returns false for a file that is not there, so no check is needed.
        fs::remove(library_unzip);
        fs::remove(medium_unzip);
        fs::remove("vx_unzip05201");
        fs::remove("vx_unzip");
        if (c.in_library)
            tavre_test::InstallUnzipWrapper(tree);
        if (c.on_medium)
            tavre_test::WriteProgramWrapper(medium.Root() + "/x86_linux", "vx_unzip", tavre_test::DebianProgram("unzip"));
        // Both names are planted because the library's program is vx_unzip05201 and the medium's
        // is vx_unzip; a search of the working directory under either name would find a script
        // that exits with 0.
        if (c.in_working_directory) {
            tavre_test::WriteScript("vx_unzip05201", "exit 0\n");
            tavre_test::WriteScript("vx_unzip", "exit 0\n");
        }
        // Without this a "Using vx_unzip program" line from an earlier case could satisfy the
        // check of a later one.
        clear_recorded_messages();
        int result = Extract();
        if (c.chosen.empty()) {
            EXPECT_EQ(KEP_E_NO_UNZIP, result) << c.name;
        } else {
            EXPECT_EQ(KEP_OK, result) << c.name;
            EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Info: Using vx_unzip program: " + c.chosen + "\n")) << c.name;
        }
    }
    // The messages were last cleared at the start of "working directory only", so this line stems
    // from that case: with nothing in the library, the search went on to the medium's platform
    // directory.
    EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Info: Looking for vx_unzip: " + medium.Root() + "/x86_linux\n"));
}

// Four entry points are called with no KepInit in force, and each must return
// KEP_E_NOT_INITIALIZED and report it once.
TEST_F(Installer, EveryCallBeforeKepInitIsRefused)
{
    KepCleanup();  // whatever an earlier call left
    // The handler is normally passed to KepInit, which may not be called here, so the global is
    // set directly; otherwise the refusals could not be recorded.
    Kep_MessageHandler = tavre::testing::record_message;
    const char *names[] = {"x86_linux"};
    char buffer[KEP_TEXT_SIZE];
    EXPECT_EQ(KEP_E_NOT_INITIALIZED, KepExtract("library", "cdrom", "image", nullptr, buffer, buffer));
    EXPECT_EQ(KEP_E_NOT_INITIALIZED, InstallModel("m0", "x86_linux"));
    EXPECT_EQ(KEP_E_NOT_INITIALIZED, KepExecPIP("post_install.pl", "library", 0, nullptr, 1, names));
    // KepCleanup is itself one of the refused calls, which makes the count below 4.
    EXPECT_EQ(KEP_E_NOT_INITIALIZED, KepCleanup());
    std::vector<std::string> texts = recorded_texts();
    EXPECT_EQ(4, std::count(texts.begin(), texts.end(), std::string("Error: KEP is not initialized.\n")));
}

// The messages name the call and not the argument, so several different nulls lead to the same
// text; the return value is checked for every call.
TEST_F(Installer, MissingArgumentsAreRefusedWithTheirCallsMessage)
{
    KepInit(nullptr, tavre::testing::record_message);
    const char *kits[] = {nullptr};
    EXPECT_EQ(KEP_E_NULL_ARGUMENT, KepExtract(nullptr, medium.Root().c_str(), "image", nullptr, image, toc));
    EXPECT_EQ(KEP_E_NULL_ARGUMENT, KepExtract(tree.Root().c_str(), medium.Root().c_str(), "image", nullptr, nullptr, toc));
    EXPECT_EQ(KEP_E_NULL_ARGUMENT, KepInstall(KEP_INSTALL_MODEL, nullptr, "x86_linux", "01000", tree.Root().c_str(), 0,
                                              nullptr, "KVL", ""));
    // The count is 1 and the array pointer is valid, but its one element is null.
    EXPECT_EQ(KEP_E_NULL_ARGUMENT, KepInstall(KEP_INSTALL_TOOLS, nullptr, "x86_linux", nullptr, tree.Root().c_str(), 1,
                                              kits, nullptr, nullptr));
    // The model name is given this time, and the last argument is null where the first KepInstall
    // call passes an empty text.
    EXPECT_EQ(KEP_E_NULL_ARGUMENT, KepInstall(KEP_INSTALL_MODEL, "m0", "x86_linux", "01000", tree.Root().c_str(), 0,
                                              nullptr, "IP", nullptr));
    EXPECT_EQ(KEP_E_NULL_ARGUMENT, KepExecPIP(nullptr, tree.Root().c_str(), 0, nullptr, 0, nullptr));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Error: One or more args to KepExtract is NULL.\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Error: One or more args to KepInstall is NULL.\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Error: One or more args to KepExecPIP is NULL.\n"));
}

// The text of KEP_E_NO_UNZIP must not mention a CD before a medium is accepted, while number 10 in
// the table must speak of the CD's supplier after Extract.
TEST_F(Installer, ErrorTextsFollowTheMediumAndStayInsideTheTable)
{
    char buffer[KEP_TEXT_SIZE];
    KepInit(nullptr, tavre::testing::record_message);
    // Held as a std::string, so later calls that use the same buffer cannot change it.
    const std::string default_unzip_text = KepPerror(KEP_E_NO_UNZIP, buffer);
    EXPECT_EQ(std::string::npos, default_unzip_text.find("CD"));
    ASSERT_EQ(KEP_OK, Extract());

    // Number 7 has no text of its own but leaves Kep_errno alone, whereas 31 and the negative
    // numbers also set KEP_E_BAD_ERRNO. The smallest int is written as -2147483647 - 1 because
    // 2147483648 does not fit an int.
    struct Case {
        int number;
        std::string text;
        int errno_after;  // -1: unchanged
    } cases[] = {
        {0, "Successful\n", -1},
        {9, " ", -1},
        {23, "No files were installed for this model or utility.\n", -1},
        {30, "General Error", -1},
        {10,
         "This program needs to find the vx_unzip file to complete the installation.\nIf you already have an "
         "installed library, make sure the environment\nvariable KVL_HOME is set to the directory where the library "
         "is installed.\nIf you do not have an installed library, please report this problem\nto the model "
         "supplier who supplied this CD, stating\nthat the \"vx_unzip\" file is missing from the CD.\n",
         -1},
        {7, "(debug): KepPerror() called with illegal errno value = 7\n", -1},
        {31, "(debug): KepPerror() called with illegal errno value = 31\n", KEP_E_BAD_ERRNO},
        {-1, "(debug): KepPerror() called with illegal errno value = -1\n", KEP_E_BAD_ERRNO},
        {-2147483647 - 1, "(debug): KepPerror() called with illegal errno value = -2147483648\n", KEP_E_BAD_ERRNO},
    };
    for (const Case &c : cases) {
        // 99 is a marker that shows whether KepPerror touched Kep_errno: after number 7 it is
        // still 99, after 31 it is KEP_E_BAD_ERRNO.
        Kep_errno = 99;
        EXPECT_EQ(c.text, KepPerror(c.number, buffer)) << c.number;
        EXPECT_EQ(c.errno_after < 0 ? 99 : c.errno_after, Kep_errno) << c.number;
    }
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Error: Unknown error number: 31\n"));
    // Number 0 has a text, so the null result comes from the missing buffer.
    EXPECT_EQ(nullptr, KepPerror(0, nullptr));
}

TEST(KepuUnzipErrorMsg, EachUnzipExitCodeHasItsMessage)
{
    // Shared ending of the messages for codes 2, 3, 9, 10, 11 and 51; the memory and disk messages
    // give advice of their own.
    const std::string corrupt = "The CD-ROM you are installing may be corrupt. Please contact\nyour model supplier for "
                                "assistance.\n";
    // Codes 0, 1, 12 and 122 give an empty text. Codes 2 and 3 share one message, as do 4 and 8.
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, ""},
        {2, "Error: Unrecoverable zip error: a.kzp\n" + corrupt},
        {3, "Error: Unrecoverable zip error: a.kzp\n" + corrupt},
        {4, "Error: Insufficient memory during unzip: a.kzp\nReduce the memory load on the machine performing the "
            "installation\nand then try installing again. Contact your model supplier for assistance.\n"},
        {8, "Error: Insufficient memory during unzip: a.kzp\nReduce the memory load on the machine performing the "
            "installation\nand then try installing again. Contact your model supplier for assistance.\n"},
        {9, "Error: The specified file is not a zipfile: a.kzp\n" + corrupt},
        {10, "Error: Illegal parameters passed to unzip: a.kzp\n" + corrupt},
        {11, "Error: Unexpected zipfile contents: a.kzp\n" + corrupt},
        {12, ""},
        {50, "Error: Unable to install zipfile: a.kzp\nYour disk may be full, or you may not have correct "
             "permissions\nto write to the Kelvane library directories.  Please check \nyour disk capacity and the "
             "write permissions on the installed \nKelvane Library.  Then, reinstall.\n"},
        {51, "Error: Unexpected end of zipfile: a.kzp\n" + corrupt},
        {122, ""},
    };
    for (const Case &c : cases) {
        // The buffer starts with old text, so a code without a message must yield an empty string
        // and not what was there before.
        char buffer[KEP_TEXT_SIZE] = "stale";
        EXPECT_EQ(c.text, KepuUnzipErrorMsg(buffer, "a.kzp", c.code)) << c.code;
    }
    // An archive name with a conversion in it stays text.
    char buffer[KEP_TEXT_SIZE];
    // Used as a format, this name would make %s read and %n write through arguments that were not
    // passed; the expected text has both unchanged.
    EXPECT_EQ("Error: The specified file is not a zipfile: %s%n.kzp\n" + corrupt,
              KepuUnzipErrorMsg(buffer, "%s%n.kzp", 9));
}

// A leading slash, backslash or drive letter leaves the path as it is. A leading "./" or ".\" is
// dropped before joining, but "../" is kept unresolved: from /work, "../cdrom" gives
// /work/../cdrom.
TEST(KepuAbsolutePath, RelativePathsGetTheWorkingDirectory)
{
    const std::string here = fs::current_path().string();
    struct Case {
        const char *path;
        std::string absolute;
    } cases[] = {
        {"/cdrom/vx_toc.dat", "/cdrom/vx_toc.dat"},
        {"\\cdrom", "\\cdrom"},
        {"D:\\cdrom", "D:\\cdrom"},
        {"./cdrom", here + "/cdrom"},
        {".\\cdrom", here + "/cdrom"},
        {"cdrom/x86_linux", here + "/cdrom/x86_linux"},
        {"../cdrom", here + "/../cdrom"},
    };
    for (const Case &c : cases) {
        char out[KEP_TEXT_SIZE];
        ASSERT_NE(nullptr, KepuAbsolutePath(out, c.path)) << c.path;
        EXPECT_EQ(c.absolute, out) << c.path;
    }
    char out[KEP_TEXT_SIZE];
    // KEP_TEXT_SIZE characters and their terminator exceed the buffer even before a directory is
    // put in front, and the result is null instead of a shortened path.
    EXPECT_EQ(nullptr, KepuAbsolutePath(out, std::string(KEP_TEXT_SIZE, 'a').c_str()));
}

TEST(KepuFileExists, ANameIsFoundUnderItsCdNames)
{
    tavre_test::WriteTextFile("cd/BANNER.CFG;1", "%VND Kelvane\n");
    char path[KEP_TEXT_SIZE], shell[KEP_TEXT_SIZE];
    // The lower-case name finds the upper-case file with its ";1". Two forms come back: path for
    // file calls, and shell with the semicolon escaped, since a shell would end the command there.
    ASSERT_EQ(1, KepuFileExists("cd", "banner.cfg", path, shell));
    EXPECT_STREQ("cd/BANNER.CFG;1", path);
    EXPECT_STREQ("cd/BANNER.CFG\\;1", shell);
    // Both buffers still hold the previous hit at this point, so a miss has to empty them.
    EXPECT_EQ(0, KepuFileExists("cd", "missing.cfg", path, shell));
    EXPECT_STREQ("", path);
    EXPECT_STREQ("", shell);
}

}  // namespace
