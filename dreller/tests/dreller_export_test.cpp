// The export from end to end: two models of a library exported into an image whose path
// holds a blank, the archives' members, the image's table of contents, and the round
// trip through the installer back end into a second library; the switches that leave
// parts out; and the refusals, before anything is written or, for a table of contents
// that cannot be generated, before the table of contents is.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_runner.h"
#include "dreller.h"
#include "dreller_utils.h"
#include "export_fixture.h"
#include "kelinstall.h"
#include "library_tree.h"
#include "recording_handler.h"
#include "tarntoc.h"

namespace fs = std::filesystem;
using namespace export_test;

namespace {

// Fixture for the export tests: a source library, an image path and a temporary directory, with
// the program's output captured. run() performs one export through drell_main, and the tests then
// judge the return code, the captured text and the files on disk. SetUp creates tmp_ but not
// image_, because the export refuses an image directory that already exists.
class Export : public ::testing::Test {
protected:
    CapturedOutput capture_;
    // A reference into capture_, not a copy, so it must be declared after capture_, which members
    // initialise first. A test can read it again after each run or Clear() without fetching the
    // text anew.
    const std::string &output = capture_.Text();

    void SetUp() override
    {
        // Messages go to the recording handler, where the installer test later looks up what was
        // said.
        Tarntoc_MessageHandler = tavre::testing::record_message;
        // This global ends up in the generated table of contents; the first test reads it back
        // from there as model_source.
        msource = "IP";
        fs::create_directories(tmp_);
        // Pointing TMPDIR below the test's own directory lets a test check, by finding tmp_ empty,
        // that the export cleaned up its temporary directories.
        setenv("TMPDIR", tmp_.c_str(), 1);
    }

    // Runs one export for x86_linux and returns drell_main's code. A model is given as a bare name
    // or as name:version, such as "tmodel:01000". An empty vendor and title are passed on as empty
    // strings, not as null pointers.
    int run(const std::vector<std::string> &models, const std::string &vendor = "Acme",
            const std::string &title = "Two models", int no_docs = 0, int no_edavs = 0)
    {
        // These pointers borrow the strings of models, which outlives the call; the list must not
        // be kept beyond it.
        std::vector<const char *> names;
        for (const std::string &model : models)
            names.push_back(model.c_str());
        // The name array carries no count, so the null pointer marks its end, as it does in
        // product_ids.
        names.push_back(nullptr);
        const char *product_ids[] = {"pemb", nullptr};
        return drell_main(library_.Root().c_str(), image_.c_str(), title.c_str(), vendor.c_str(), product_ids,
                          "x86_linux", nullptr, 0, 0, no_docs, no_edavs, 0, 0, names.data(), 1);
    }

    std::string image(const std::string &relative) const { return image_ + "/" + relative; }
    std::string root(const std::string &relative) const { return library_.Root() + "/" + relative; }

    ExportLibrary library_;
    // The blank in the name is deliberate: each export in this file has to cope with a path that
    // would split in two if it reached a shell unquoted.
    const std::string image_ = CurrentDirectory() + "/new image";
    const std::string tmp_ = CurrentDirectory() + "/tmp";
};

// The output with the test's own paths and the temporary directories' random names
// replaced by tokens.
std::string normalized(const std::string &text, const std::string &root)
{
    // The library root and the working directory become fixed tokens first; the regular expression
    // then evens out names such as "drellAb12Cd", whose last six characters differ from run to
    // run, so the text can be compared with a golden file.
    std::string result = tavre_test::normalize_output(text, {{root, "@ROOT@"}, {CurrentDirectory(), "@DIR@"}});
    return std::regex_replace(result, std::regex("drell[A-Za-z0-9]{6}"), "drellXXXXXX");
}

// Permission bits without the file type: a regular file with st_mode 0100644 gives 0644. A failed
// stat gives 0, so comparing with a nonzero expected mode also fails when the file is missing.
// Links are followed.
mode_t mode_of(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One model is named without a version and one with it, and both must come out as 01000. The
// checks go from the printed text to the archives, the loose files, the modes and finally the
// table of contents.
TEST_F(Export, TwoModelsIntoAnImageWhosePathHoldsABlank)
{
    ASSERT_EQ(run({"kt51", "tmodel:01000"}), 0) << output;
    EXPECT_TRUE(tavre_test::matches_golden(DRELLER_GOLDEN_DIR "/export_two_models.txt",
                                           normalized(output, library_.Root())));

    // Each archive with its members: model archives relative to their models directory,
    // everything else relative to the library root; the older general file stays out,
    // and so do a named file that is missing and one outside the library.
    struct Archive {
        const char *name;
        std::vector<std::string> members;
    } archives[] = {
        {"x86_linux/services/kvd1.kzp",
         {"bin/vx_admin02046", "data/x86_linuxgeneral01000.kvd", "lib/bin/vxb01000"}},
        {"x86_linux/services/kvd2.kzp", {"data/x86_linuxtavre01000.kvd", "lib/templates/tavre.tpl"}},
        {"x86_linux/services/kvd3.kzp", {"data/x86_linuxkm01000.kvd"}},
        {"x86_linux/services/kvd4.kzp", {"data/x86_linuxcpipe01000.kvd"}},
        {"x86_linux/services/kvd5.kzp", {"data/x86_linuxiputils01000.kvd"}},
        {"common/services/doc.kzp",
         {"data/admin01000.dvd", "data/readme01000.dvd", "data/vxb01000.dvd", "doc/admin/admin01000.pdf"}},
        {"x86_linux/edavs/cds/cds.kzp", {"data/cds.dat", "data/x86_linuxcds01000.kvd", "special/cds/lib/cds.so"}},
        {"x86_linux/models/m0.kzp",
         {"kt51/x86_linux/kt51.so", "kt51/x86_linux/kt5101000.mdl", "kt51/doc/kt51.txt", "kt51/verilog/kt51.v"}},
        {"common/edavs/cds/m0.kzp", {"special/cds/verilog/tavre/kt51.v"}},
        {"x86_linux/models/m1.kzp",
         {"tmodel/x86_linux/tmodel01000.mdl", "tmodel/x86_linux/tmodel01000.so", "tmodel/doc/tmodel.txt"}},
        {"x86_linux/services/services.kzp",
         {"lib/data/tmodel.ccl", "lib/x86_linux.lib/libtools.so", "models/ktools/x86_linux/ktools01000.mdl"}},
        {"common/services/vendor.kzp", {"vendor_data/Acme/logo.txt"}},
    };
    // Just the loose files at first; the loop below adds each archive's name, so the comparison
    // after it covers the whole image and fails on a surplus file as well as on a missing one.
    std::vector<std::string> expected_files = {
        "banner.cfg", "common/edavs/cds/data/cds.dat", "help/user.pdf", "manuals/user.pdf", "vx_admin.csh",
        "vx_toc.dat", "x86_linux/vx_admin", "x86_linux/vx_unzip"};
    for (const Archive &archive : archives) {
        std::vector<std::string> members = ArchiveFiles(image(archive.name));
        // Both lists are sorted because the order of members inside an archive is not part of what
        // is tested.
        std::sort(members.begin(), members.end());
        std::vector<std::string> expected = archive.members;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(members, expected) << archive.name;
        expected_files.push_back(archive.name);
    }
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(FilesBelow(image_), expected_files);
    // An empty directory contributes no file to the list above, so readme needs its own checks.
    EXPECT_TRUE(fs::is_directory(image("readme")));
    EXPECT_TRUE(fs::is_empty(image("readme")));

    EXPECT_EQ(ReadFile(image("banner.cfg")), "%VND Acme\n%TTL Two models\n");
    // The library holds the tool under a name with its version, vx_admin02046, while the image
    // holds it as plain vx_admin.
    EXPECT_EQ(ReadFile(image("x86_linux/vx_admin")), ReadFile(root("lib/x86_linux.lib/vx_admin02046")));
    EXPECT_EQ(ReadFile(image("help/user.pdf")), "%PDF user\n") << "copied through the link";
    // The mask can be read only by setting it, so it is set to 0 and put back at once. Expected
    // modes are derived from it: under a mask of 027, 0755 becomes 0750 and 0644 becomes 0640.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(image("vx_admin.csh")), 0755u & ~mask);
    EXPECT_EQ(mode_of(image("banner.cfg")), 0644u & ~mask);

    // The image's table of contents names each model's archives by its install name.
    tarntoc_toc *toc = Tarntoc_open_toc(image_.c_str(), image("vx_toc.dat").c_str());
    ASSERT_NE(toc, nullptr);
    // The loop body is empty because each call adds what it reads to toc. The loop stops on a zero
    // return, and the check of tarntoc_errno after it makes sure that the end was not an error.
    while (Tarntoc_read_model(toc)) {
    }
    EXPECT_EQ(tarntoc_errno, 0);
    std::vector<std::string> entries;
    // Flattens the tree to one string for each version, such as "kt51 m0 x86_linux/x86_linux
    // 01000", so that names, install names and order are compared in one step.
    for (const auto &model : toc->models)
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions)
                entries.push_back(model->name + " " + model->install_name + " " + platform->data->name + "/" +
                                  platform->data->install_name + " " + version->name);
    EXPECT_EQ(entries, (std::vector<std::string>{"kt51 m0 x86_linux/x86_linux 01000",
                                                 "tmodel m1 x86_linux/x86_linux 01000"}));
    EXPECT_EQ(toc->model_source, "IP");
    // This has to be an ASSERT: with an empty table the next line would ask for an element that
    // does not exist.
    ASSERT_EQ(toc->edav_table.count(), 1);
    EXPECT_EQ(toc->edav_table.at(0)->name, "cds");
    Tarntoc_close_toc(toc);
    Tarntoc_free_toc(&toc);

    // Nothing is left of the temporary directories, and the tool never moved.
    EXPECT_TRUE(fs::is_empty(tmp_));
    EXPECT_EQ(fs::current_path(), fs::path(image_).parent_path());
}

// Exports two models, then drives the installer back end in its order of calls: KepInit,
// KepExtract, reading the table of contents, KepInstall for each version found, KepCleanup.
// Comparing the two libraries afterwards shows that archives and table of contents agree with each
// other.
TEST_F(Export, TheImageInstallsIntoASecondLibraryWithIdenticalModelFiles)
{
    ASSERT_EQ(run({"kt51", "tmodel"}), 0) << output;

    // A new library, empty but for its directories: the image's own unzip program does
    // the unpacking.
    tavre_test::LibraryTree second("second");
    std::string models = second.ModelsDir();
    // KepExtract fills both buffers; the paths it puts there, not those of the original image, are
    // used to open the table of contents.
    char image_path[KEP_TEXT_SIZE], toc_path[KEP_TEXT_SIZE];
    ASSERT_EQ(KepInit(nullptr, tavre::testing::record_message), 0);
    ASSERT_EQ(KepExtract(second.Root().c_str(), image_.c_str(), "image", nullptr, image_path, toc_path), 0);
    EXPECT_TRUE(tavre::testing::was_recorded("Info: Using vx_unzip program: " + image("x86_linux/vx_unzip") + "\n"));

    tarntoc_toc *toc = Tarntoc_open_toc(image_path, toc_path);
    ASSERT_NE(toc, nullptr);
    while (Tarntoc_read_model(toc)) {
    }
    const char *kits[] = {"cds"};
    int installed = 0;
    for (const auto &model : toc->models)
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions) {
                // Models are addressed by install name, m0 and m1, as the archives are named. The
                // strings passed here belong to toc, so it is closed and freed after the loop.
                EXPECT_EQ(KepInstall(KEP_INSTALL_MODEL, model->install_name.c_str(),
                                     platform->data->install_name.c_str(), version->name.c_str(),
                                     second.Root().c_str(), 1, kits, toc->model_source.c_str(), models.c_str()),
                          0)
                    << model->name << "\n"
                    << testing::PrintToString(tavre::testing::recorded_texts(0, 1));
                ++installed;
            }
    Tarntoc_close_toc(toc);
    Tarntoc_free_toc(&toc);
    KepCleanup();
    // Without this count a table of contents with no entries would skip the loop and leave its
    // checks unexercised.
    EXPECT_EQ(installed, 2);

    // Every file of each model, byte for byte, in the second library's model directory.
    struct Model {
        // The source and target directories differ for kt51: it is exported from foundry but
        // installed under the second library's models directory.
        std::string exported, installed;
    } exported_models[] = {
        {root("foundry/kt51"), models + "/kt51"},
        {root("models/tmodel"), models + "/tmodel"},
    };
    for (const Model &model : exported_models) {
        std::vector<std::string> files = FilesBelow(model.exported);
        // Comparing the lists of names first catches a surplus installed file, which the loop over
        // the exported files would not notice.
        EXPECT_EQ(FilesBelow(model.installed), files) << model.exported;
        for (const std::string &file : files) {
            EXPECT_EQ(ReadFile(model.installed + "/" + file), ReadFile(model.exported + "/" + file)) << file;
            EXPECT_EQ(mode_of(model.installed + "/" + file), mode_of(model.exported + "/" + file)) << file;
        }
    }
    // And the library's files that came with them.
    for (const char *file : {"data/x86_linuxgeneral01000.kvd", "data/x86_linuxtavre01000.kvd", "data/admin01000.dvd",
                             "lib/x86_linux.lib/libtools.so", "lib/data/tmodel.ccl",
                             "models/ktools/x86_linux/ktools01000.mdl", "special/cds/lib/cds.so",
                             "special/cds/verilog/tavre/kt51.v", "vendor_data/Acme/logo.txt"})
        EXPECT_EQ(ReadFile(second.Root() + "/" + file), ReadFile(root(file))) << file;
}

TEST_F(Export, NoDocsAndNoEdavsLeaveTheirArchivesOut)
{
    struct Case {
        int no_docs, no_edavs;
        std::vector<std::string> present, absent;
    } cases[] = {
        {1, 0, {"x86_linux/edavs/cds/cds.kzp", "common/edavs/cds/data/cds.dat", "common/edavs/cds/m0.kzp"},
         {"common/services/doc.kzp"}},
        {0, 1, {"common/services/doc.kzp"},
         {"x86_linux/edavs", "common/edavs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "no_docs " << c.no_docs << " no_edavs " << c.no_edavs);
        // The image of the previous case must go, or this run would be refused with code 2.
        fs::remove_all(image_);
        // The search for "parsing DVD" below must see this run's output alone.
        capture_.Clear();
        ASSERT_EQ(run({"kt51"}, "", "", c.no_docs, c.no_edavs), 0) << output;
        for (const std::string &path : c.present)
            EXPECT_TRUE(fs::exists(image(path))) << path;
        for (const std::string &path : c.absent)
            EXPECT_FALSE(fs::exists(image(path))) << path;
        // Compares two truth values, so it checks both directions: the message is absent with
        // no_docs 1 and present with no_docs 0.
        EXPECT_EQ(output.find("parsing DVD") == std::string::npos, c.no_docs == 1);
        EXPECT_TRUE(fs::exists(image("x86_linux/services/kvd5.kzp")));
        EXPECT_TRUE(fs::exists(image("x86_linux/models/m0.kzp")));
        // With an empty vendor the banner falls back to the default name, and with an empty title
        // it has no %TTL line.
        EXPECT_EQ(ReadFile(image("banner.cfg")), "%VND Third Party Vendor\n");
    }
}

// Each case damages a fresh library or asks for something impossible, then expects a particular
// return code, certain messages and no image directory.
TEST_F(Export, RefusalsBeforeTheImageIsMade)
{
    const std::string root = library_.Root();
    fs::remove_all(root);  // each case lays the library out afresh
    struct Case {
        const char *what;
        std::function<void()> setup;
        std::vector<std::string> models;
        int result;
        // Each text must occur somewhere in the output; their order and any further output are not
        // checked.
        std::vector<std::string> messages;
    } cases[] = {
        {"library not exportable", [&] { fs::remove(root + "/qtr"); }, {"kt51"}, 10,
         {"Error: Source KVL_HOME directory is not exportable\n"
          "The library lacks a kit directory (obi_kit, dravik_kit, qtr or ruzd).\n"}},
        // The second line names all that is missing, the programs too.
        {"library without kit, programs or tool",
         [&] {
             fs::remove(root + "/qtr");
             // rfind with position 0 matches at the start of the name only, so vx_admin02046 is
             // removed and libtools.so stays.
             for (const auto &entry : fs::directory_iterator(root + "/lib/x86_linux.lib"))
                 if (entry.path().filename().string().rfind("vx_", 0) == 0)
                     fs::remove(entry.path());
         },
         {"kt51"}, 10,
         {"Error: Source KVL_HOME directory is not exportable\n"
          "The library lacks a kit directory (obi_kit, dravik_kit, qtr or ruzd), the zip program (vx_zip in " +
              root + "/lib/x86_linux.lib), the unzip program (vx_unzip in " + root +
              "/lib/x86_linux.lib) and the administration tool (vx_admin in " + root + "/lib/x86_linux.lib).\n"}},
        {"version-data file missing", [&] { fs::remove(root + "/data/x86_linuxkm01000.kvd"); }, {"kt51"}, 3,
         {"Error: KVD file 'x86_linuxkm.kvd' not found in " + root + "/data\n",
          "Error: Errors while determining versioned configuration file names.\n"}},
        {"documentation-data file missing", [&] { fs::remove(root + "/data/vxb01000.dvd"); }, {"kt51"}, 3,
         {"Error: DVD file 'vxb.dvd' not found in " + root + "/data\n"}},
        {"model only in the library's models directory", [&] { unsetenv("KVL_PATH"); }, {"tmodel", "kt51"}, 4,
         {"Error: x86_linux version of tmodel does not exist in any of the\ndirectory paths specified in the "
          "KVL_PATH environment variable,\nthe 'models' directory or the 'foundry' directory relative to "
          "KVL_HOME.\n",
          "Error: Errors during MDL file accumulation.\n"}},
        {"version not installed", [] {}, {"kt51:00999"}, 4,
         {"Error: kt5100999.mdl MDL file not found in " + root + "/foundry/kt51/x86_linux\n"}},
        {"model name leading outside", [] {}, {"../source/foundry/kt51"}, 4,
         {"Error: Invalid model name: ../source/foundry/kt51\n"}},
        {"newest description of another format",
         [&] {
             // Version 01001 is newer than the 01000 already there, so a request without a version
             // picks it. The run must then fail with 9 rather than fall back to the older,
             // readable description.
             tavre_test::WriteTextFile(root + "/foundry/kt51/x86_linux/kt5101001.mdl",
                                       "%MOD kt51 01001 kt51\n%MFV 2.0\n");
         },
         {"kt51"}, 9, {"Error: Incompatible MDL Format \"2.0\": foundry/kt51/x86_linux/kt5101001.mdl\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before setup(), which alters the tree laid out here, and after the previous
        // tree has been removed.
        ExportLibrary fresh;  // the same library laid out again
        c.setup();
        capture_.Clear();
        EXPECT_EQ(run(c.models), c.result) << output;
        for (const std::string &message : c.messages)
            EXPECT_NE(output.find(message), std::string::npos) << message << "\nin:\n" << output;
        // Also a condition for the next case: a leftover image would make that run return 2 for
        // the wrong reason.
        EXPECT_FALSE(fs::exists(image_));
        fs::remove_all(root);
    }
}

TEST_F(Export, AnExistingImageDirectoryIsNeverWrittenInto)
{
    fs::create_directories(image_);
    tavre_test::WriteTextFile(image("keep.txt"), "mine\n");
    EXPECT_EQ(run({"kt51"}), 2);
    EXPECT_NE(output.find("Error: image_path directory already exists: " + image_ + "\n"), std::string::npos);
    // The list proves that the refused run neither added a file nor removed the one that was
    // there.
    EXPECT_EQ(FilesBelow(image_), std::vector<std::string>{"keep.txt"});
}

// tmodel comes first so that the failure strikes after one entry has already been generated; even
// then the whole image is removed and the export returns 1.
TEST_F(Export, AModelWithoutAnEntryLeavesNoImage)
{
    // kt51's library is gone: the session cannot create the model.
    fs::remove(root("foundry/kt51/x86_linux/kt51.so"));
    EXPECT_EQ(run({"tmodel", "kt51"}), 1);
    // Searched as one unbroken text, so the error must directly follow the line for kt51, with
    // nothing reported for tmodel in between. The version in "kt51:01000" was filled in by the
    // export, as the request named none.
    EXPECT_NE(output.find("  generating TOC entry for tmodel:01000\n  generating TOC entry for kt51:01000\n"
                          "Error: Table of contents generation failed for kt51\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("  removing incomplete image directory: " + image_ + "\n"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(image_)) << "a failed export removes the image it began";
}

}  // namespace
