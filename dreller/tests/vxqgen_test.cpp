// The files at the root of an export image: the start script run by the C shell on an
// image whose path holds a blank and wildcard characters, the banner's vendor and title,
// the tools, documents and kit data that the switches and the library decide.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "dreller.h"
#include "dreller_utils.h"
#include "export_fixture.h"
#include "library_tree.h"
#include "medium.h"
#include "run_program.h"
#include "vxqgen.h"

namespace fs = std::filesystem;
using export_test::FilesBelow;
using export_test::CapturedOutput;
using export_test::CurrentDirectory;
using export_test::ReadFile;
using tavre_test::WriteScript;
using tavre_test::WriteTextFile;

namespace {

// ---- The start script -------------------------------------------------------------------

TEST(StartScript, RunsTheLastToolNameTheMediumHolds)
{
    // The blank would split an unquoted path into words, and the C shell would take [1] as a
    // pattern, so the script works only if it quotes the image's path throughout.
    const std::string image = CurrentDirectory() + "/cd [1] image";
    fs::create_directories(image);
    // The generator writes to a stream that the caller opens and closes. It has to be closed
    // before the shell runs, or buffered text might not be in the file yet.
    FILE *script = std::fopen((image + "/vx_admin.csh").c_str(), "w");
    ASSERT_NE(script, nullptr);
    drell_gen_script(script);
    std::fclose(script);
    const std::string library = CurrentDirectory() + "/library";

    // Each fake tool says which it is and what it got.
    auto tool = [&](const std::string &path, const std::string &who) {
        // Brackets around each argument show where it begins and ends: "a b" has to come back as
        // one [a b], and * has to come back unexpanded.
        WriteScript(path, "echo \"" + who + "\"\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
    };
    // Without arguments the tool is given -media and the image's path; arguments from the user
    // take the place of both. When several tool names exist on the medium, the last one in the
    // script's order runs, here the doubled upper-case one.
    struct Case {
        const char *what;
        std::vector<std::string> tools;  // relative to the image
        std::vector<std::string> args;
        bool kvl_home, windows_toc;
        int status;
        std::string expected;
    } cases[] = {
        {"the tool of this machine's platform", {"x86_linux/vx_admin"}, {}, false, false, 0,
         "x86_linux/vx_admin\n[-media]\n[" + image + "]\n"},
        {"arguments passed as they are", {"x86_linux/vx_admin"}, {"-list", "a b", "*"}, false, false, 0,
         "x86_linux/vx_admin\n[-list]\n[a b]\n[*]\n"},
        {"a CD's doubled upper-case name wins",
         {"x86_linux/vx_admin", "X86_LINUX/VX_ADMIN;1", "X86_LINUX/X86_LINUX/VX_ADMIN;1"}, {}, false, false, 0,
         "X86_LINUX/X86_LINUX/VX_ADMIN;1\n[-media]\n[" + image + "]\n"},
        {"the installed library's tool", {}, {}, true, false, 0, "library\n[-media]\n[" + image + "]\n"},
        {"no tool anywhere", {}, {}, false, false, 1,
         "ERROR:  Since we were unable to locate the machine-dependant binary for vx_admin\n"
         "        on the media image itself, we attempted to use an existing installation\n"
         "        and could not find one.  Please contact customer support.\n"},
        {"an image made for Windows", {"x86_linux/vx_admin"}, {}, false, true, 1,
         "ERROR: Cross platform installations are not supported\n"
         "       between UNIX and NT in either direction. \n"
         "       To install the software on NT, you must mount\n"
         "       the CD on an NT machine. \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both spellings are removed, because a tool left by an earlier row could win over the one
        // this row is about.
        for (const char *dir : {"x86_linux", "X86_LINUX"})
            fs::remove_all(image + "/" + dir);
        fs::remove_all(library);
        fs::remove(image + "/vx_toc.dat");
        for (const std::string &relative : c.tools)
            tool(image + "/" + relative, relative);
        // Written for every row, even where no tool should be found. Only KVL_HOME leads the
        // script to it, so the "no tool anywhere" row also shows that the script does not find it
        // by other means.
        tool(library + "/bin/vx_admin", "library");
        // Only the first line that mentions pcnt counts.
        if (c.windows_toc)
            WriteTextFile(image + "/vx_toc.dat", "%VXTOC 1\nr41\nIP\n\n1\npcnt\nWindows NT\n");
        else
            WriteTextFile(image + "/vx_toc.dat", "%VXTOC 1\nr41\nIP\n\n1\nx86_linux pcnt\npcnt\n");

        // With -f the C shell skips the user's start-up file, which could otherwise print text or
        // change variables.
        std::vector<std::string> argv = {"csh", "-f", image + "/vx_admin.csh"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Leaving KVL_HOME out of the additions is not enough: the test process may have it set,
        // by its caller or by an ExportLibrary built earlier, and the program would inherit it. It
        // therefore has to be removed by name.
        std::vector<std::string> environment, unset;
        if (c.kvl_home)
            environment.push_back("KVL_HOME=" + library);
        else
            unset.push_back("KVL_HOME");
        tavre_test::ProgramResult result = tavre_test::RunProgram(argv, environment, CurrentDirectory(), unset);
        EXPECT_EQ(result.Status, c.status);
        EXPECT_EQ(result.Output, c.expected);
    }
}

// ---- The standard files ---------------------------------------------------------------

class Boilerplate : public ::testing::Test {
protected:
    CapturedOutput capture_;
    // Refers to the capture's own string, so the capture has to be declared before it.
    const std::string &output = capture_.Text();

    int write(const std::string &vendor = "", const std::string &title = "", int no_install = 0, int no_topdocs = 0,
              const std::string &platform = "x86_linux", int no_cross = 0)
    {
        // The image and the output are started afresh on each call, so a test may call write()
        // several times and see only what the last call made.
        fs::remove_all(image_);
        fs::create_directories(image_);
        capture_.Clear();
        return drell_boilerplate(library_.Root(), 1, no_cross, no_install, no_topdocs, image_, vendor, title,
                                 platform, kits_);
    }
    // An empty argument gives the root with a slash at its end, which the expected messages for
    // missing documents rely on.
    std::string root(const std::string &relative) const { return library_.Root() + "/" + relative; }
    std::string image(const std::string &relative) const { return image_ + "/" + relative; }

    export_test::ExportLibrary library_;
    const std::string image_ = CurrentDirectory() + "/image";
    // The library holds data/cds.dat but no data/mti.dat, so one kit takes the normal path and the
    // other takes the path that warns and continues.
    std::vector<DrellComponent> kits_ = {
        {"cds.kvd", "cds", "data/x86_linuxcds01000.kvd", DRELL_EDAV_KIT, "x86_linux/edavs/cds/cds.kzp"},
        {"mti.kvd", "mti", "data/x86_linuxmti01000.kvd", DRELL_EDAV_KIT, "x86_linux/edavs/mti/mti.kzp"},
    };
};

TEST_F(Boilerplate, TheBannerNamesAnOtherVendorAndTheTitleGiven)
{
    // The library's own vendor name is matched without regard to case, so "kELVANE" and "Kelvane"
    // are both replaced by the third-party text, as is an empty vendor. An empty title leaves out
    // the %TTL line altogether.
    struct Case {
        const char *vendor, *title;
        const char *banner;
    } cases[] = {
        {"Acme", "Two models", "%VND Acme\n%TTL Two models\n"},
        {"Acme", "", "%VND Acme\n"},
        {"kELVANE", "Own models", "%VND Third Party Vendor\n%TTL Own models\n"},
        {"Kelvane", "", "%VND Third Party Vendor\n"},
        {"", "", "%VND Third Party Vendor\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + "/" + c.title);
        EXPECT_EQ(write(c.vendor, c.title), 0) << output;
        EXPECT_EQ(ReadFile(image("banner.cfg")), c.banner);
    }
}

TEST_F(Boilerplate, WithoutInstallAndTopDocumentsOnlyTheScriptKitDataAndReadme)
{
    // The two ones are no_install and no_topdocs. The vendor and title are given too, yet no
    // banner.cfg appears among the files expected next.
    EXPECT_EQ(write("Acme", "Title", 1, 1), 0);
    EXPECT_EQ(FilesBelow(image_), (std::vector<std::string>{"common/edavs/cds/data/cds.dat", "vx_admin.csh"}));
    // Checked separately because the directory is empty and so does not show in the list of files.
    EXPECT_TRUE(fs::is_directory(image("readme")));
    // The missing kit data is only a warning: the result above is still 0 and the other kit's file
    // is copied.
    EXPECT_EQ(output, "  creating: " + image("vx_admin.csh") +
                          "\n*** Warning: Cannot find EDAV specific data file: " + root("data/mti.dat") +
                          "\n             EDAV data for \"mti\" will not be included. Continuing.\n");
}

TEST_F(Boilerplate, ToolsComeFromThePreparedPairsWhenAllFourAreThere)
{
    for (const char *platform : {"ibmrs", "hp700", "solaris", "x86_linux"}) {
        // Each platform needs two files, the tool as .vxq and its unzip as .uzp, so a full set is
        // eight files.
        WriteTextFile(root(std::string(".vxq_export/") + platform + ".vxq"), std::string(platform) + " tool\n");
        WriteTextFile(root(std::string(".vxq_export/") + platform + ".uzp"), std::string(platform) + " unzip\n");
    }
    ASSERT_EQ(write(), 0) << output;
    for (const char *platform : {"ibmrs", "hp700", "solaris", "x86_linux"}) {
        EXPECT_EQ(ReadFile(image(std::string(platform) + "/vx_admin")), std::string(platform) + " tool\n");
        EXPECT_EQ(ReadFile(image(std::string(platform) + "/vx_unzip")), std::string(platform) + " unzip\n");
    }

    // One pair short: the library's own tools, which it has for its platform only.
    fs::remove(root(".vxq_export/hp700.uzp"));
    ASSERT_EQ(write(), 0) << output;
    EXPECT_FALSE(fs::exists(image("hp700")));
    EXPECT_FALSE(fs::exists(image("solaris")));
    // The unzip tool now has the content of the library's vx_unzip05201, not the prepared
    // "x86_linux unzip" text.
    EXPECT_EQ(ReadFile(image("x86_linux/vx_unzip")), ReadFile(root("lib/x86_linux.lib/vx_unzip05201")));
}

TEST_F(Boilerplate, Failures)
{
    // The fixture's own library and the fresh one in each case are both laid out as "source" under
    // the working directory, so root() and write() go on using library_'s path while fresh
    // supplies the files there.
    fs::remove_all(library_.Root());  // each case lays the library out afresh
    struct Case {
        const char *what;
        std::function<void()> setup;
        int result;
        std::string message;
    } cases[] = {
        {"no tools for the export platform", [&] { fs::remove(root("lib/x86_linux.lib/vx_unzip05201")); }, 4,
         "Error: Copy of install tools for target platform x86_linux failed\n"},
        {"no manuals", [&] { fs::remove(root("doc/kelvane/manuals/user.pdf")); }, 1,
         "Error: Cannot find any PDF documents in: " + root("") + "doc/kelvane/manuals\n"},
        {"a help link to nothing",
         [&] { fs::create_symlink("../../kelvane/manuals/gone.pdf", root("doc/admin/help/gone.pdf")); }, 1,
         "Error: Unresolved softlink: " + root("doc/admin/help/gone.pdf") + "\n"},
        // The library is read through its door: a help link that leads out of it is
        // unresolved, and what it names is not copied into the image.
        {"a help link out of the library",
         [&] {
             // The target exists and is a real PDF, so the link would resolve if it were simply
             // followed. The refusal comes from where it leads.
             WriteTextFile("outside.pdf", "%PDF outside\n");
             fs::create_symlink(fs::absolute("outside.pdf"), root("doc/admin/help/outside.pdf"));
         },
         1, "Error: Unresolved softlink: " + root("doc/admin/help/outside.pdf") + "\n"},
        {"no help documents", [&] { fs::remove_all(root("doc/admin/help")); }, 1,
         "Error: Cannot find any PDF documents in: " + root("") + "doc/admin/help\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        export_test::ExportLibrary fresh;
        // Each setup damages a complete library, so it has to run after the fresh one is laid out
        // and before write() reads it.
        c.setup();
        EXPECT_EQ(write(), c.result);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // The banner's absence shows that the failure stopped the step before the banner was
        // written, and was not merely reported in passing.
        EXPECT_FALSE(fs::exists(image("banner.cfg"))) << "the step ended there";
        EXPECT_FALSE(fs::exists(image("help/outside.pdf")));
        // Cleared for the next case, whose library is laid out at the same path: a damaged or
        // added file must not carry over, and create_symlink fails where a link already exists.
        fs::remove_all(library_.Root());
    }
}

TEST_F(Boilerplate, AWindowsImageStartsFromAutorun)
{
    // The arguments ask for install tools but no top documents, for platform pcnt with no_cross
    // set.
    EXPECT_EQ(write("Acme", "", 0, 1, "pcnt", 1), 0) << output;
    EXPECT_FALSE(fs::exists(image("vx_admin.csh")));
    // Windows reads this file when the medium is inserted. The paths use backslashes and are
    // relative to the image's root, and the ",0" picks the first icon in the program.
    EXPECT_EQ(ReadFile(image("AUTORUN.INF")), "[autorun]\nOPEN=pcnt\\vx_admin.exe\nICON=pcnt\\vx_admin.exe,0\n");
}

}  // namespace
