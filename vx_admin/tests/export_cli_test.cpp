// vx_admin -export from its command line: the models of a list file and the command line
// exported from the library KVL_HOME names into a new image, which then holds a table of
// contents naming both.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <filesystem>

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "export_fixture.h"
#include "library_tree.h"
#include "medium.h"
#include "subs_zip.h"
#include "tarntoc.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

TEST(VxAdminExport, ExportsTheListedModelsAndSaysSo)
{
    export_test::ExportLibrary library;
    write_file("list.txt", "# models to export\nkt51 01000\n");
    std::string image = current_directory() + "/new image";

    tavre_test::CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-export", "-vendor", "Acme", "-title", "Two models", "-o", image, "-f",
                "list.txt", "tmodel"};
    run.env = {{"KVL_HOME", library.Root()}, {"KVL_PATH", library.SearchDir()}, {"VX_ADMIN_DEBUG", std::nullopt},
               {"TMPDIR", current_directory()}};
    tavre_test::CliResult result = tavre_test::run_cli(run);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Using default platform: x86_linux\n\n\nDrelling from directory " + library.Root()),
              std::string::npos)
        << result.output;
    const std::string done = "\nExport operation completed successfully.\n\n";
    ASSERT_GE(result.output.size(), done.size());
    EXPECT_EQ(result.output.substr(result.output.size() - done.size()), done);

    tarntoc_toc *toc = Tarntoc_open_toc(image.c_str(), (image + "/vx_toc.dat").c_str());
    ASSERT_NE(toc, nullptr);
    std::vector<std::string> models;
    while (tarntoc_model *model = Tarntoc_read_model(toc))
        models.push_back(model->name + " " + model->install_name);
    // The command line's models come first, then the list file's.
    EXPECT_EQ(models, (std::vector<std::string>{"kt51 m1", "tmodel m0"}));
    EXPECT_EQ(toc->model_source, "IP");
    Tarntoc_close_toc(toc);
    Tarntoc_free_toc(&toc);
    EXPECT_EQ(read_file(image + "/banner.cfg"), "%VND Acme\n%TTL Two models\n");
}

tavre_test::CliResult export_kt51(const std::string &root, const std::string &search, const std::string &image)
{
    tavre_test::CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-export", "-o", image, "kt51"};
    run.env = {{"KVL_HOME", root}, {"KVL_PATH", search}, {"VX_ADMIN_DEBUG", std::nullopt}};
    return tavre_test::run_cli(run);
}

// A relative KVL_HOME and -o name the library and image from the working directory, also
// for the zip and unzip programs, which run elsewhere.
TEST(VxAdminExport, RelativeLibraryAndImagePaths)
{
    export_test::ExportLibrary library;
    const std::string here = current_directory() + "/";
    ASSERT_EQ(library.Root().rfind(here, 0), 0u) << library.Root();
    tavre_test::CliResult result =
        export_kt51(library.Root().substr(here.size()), library.SearchDir().substr(here.size()), "image");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("\nDrelling from directory " + library.Root() + "\n"), std::string::npos)
        << result.output;
    EXPECT_FALSE(export_test::ArchiveFiles(here + "image/x86_linux/models/m0.kzp").empty());
}

// A failed export says why at the default message level and leaves no image behind: here
// the session library refuses a root with a blank and ends the process, and a zip
// program that fails ends the export later on.
TEST(VxAdminExport, FailedExportSaysWhyAndRemovesItsImage)
{
    export_test::ExportLibrary library;
    const std::string blank = current_directory() + "/with blank";
    std::filesystem::rename(library.Root(), blank);
    tavre_test::CliResult result = export_kt51(blank, blank + "/models", "image");
    EXPECT_EQ(result.status, 1) << result.output;
    for (const char *line : {"Kelvane Fatal Error\n", "  removing incomplete image directory: ",
                             "\nError (1): Export operation failed.\n\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;
    EXPECT_FALSE(std::filesystem::exists("image"));

    std::filesystem::rename(blank, library.Root());
    tavre_test::WriteScript(library.Tree().PlatformLibDir() + "/vx_zip03000", "cat >/dev/null\nexit 12\n");
    result = export_kt51(library.Root(), library.SearchDir(), "image");
    EXPECT_EQ(result.status, 12) << result.output;
    EXPECT_NE(result.output.find("Error: Zip failed (status=12): "), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists("image"));
}

TEST(VxAdminExport, ACtrlCAtTheTerminalStopsTheZipProgramAndTheExport)
{
    // The zip program runs in a process group of its own, so the terminal's Ctrl+C
    // reaches only the tool, which must stop the program rather than leave it behind.
    // The program itself sends the tool that SIGINT once it runs, whatever the load.
    export_test::ExportLibrary library;
    const std::string pid_file = current_directory() + "/zip.pid";
    tavre_test::WriteScript(library.Tree().PlatformLibDir() + "/vx_zip03000",
                            "cat >/dev/null\necho $$ > '" + pid_file + "'\nkill -INT $PPID\nexec sleep 30\n");

    tavre_test::CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-export", "-o", current_directory() + "/image", "kt51"};
    run.env = {{"KVL_HOME", library.Root()}, {"KVL_PATH", library.SearchDir()}, {"VX_ADMIN_DEBUG", std::nullopt}};
    run.timeout = std::chrono::seconds(25);  // only if the tool never stops the program
    tavre_test::CliResult result = tavre_test::run_cli(run);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.output;
    EXPECT_EQ(result.status, 130) << result.output;
    EXPECT_NE(result.output.find("Error: Zip failed (status=130): "), std::string::npos) << result.output;
    pid_t zip_pid = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(zip_pid, 0);
    EXPECT_NE(::kill(zip_pid, 0), 0) << "the zip program was left running";
    ::kill(zip_pid, SIGKILL);
}

// Whatever umask the export starts with, no entry of the image is writable by group or
// others, the start script stays executable by its owner, and the banner is no program.
TEST(VxAdminExport, ImageEntriesAreNeverWritableByOthers)
{
    export_test::ExportLibrary library;
    for (mode_t start_mask : {mode_t(0), mode_t(077)}) {
        SCOPED_TRACE("umask " + std::to_string(start_mask));
        const std::string image = current_directory() + "/image" + std::to_string(start_mask);
        tavre_test::CliRun run;
        run.args = {VX_ADMIN_PROGRAM, "-export", "-vendor", "Acme", "-o", image, "kt51"};
        run.env = {{"KVL_HOME", library.Root()}, {"KVL_PATH", library.SearchDir()}, {"VX_ADMIN_DEBUG", std::nullopt},
                   {"TMPDIR", current_directory()}};
        mode_t saved = ::umask(start_mask);
        tavre_test::CliResult exported = tavre_test::run_cli(run);
        ::umask(saved);
        ASSERT_EQ(exported.status, 0) << exported.output;

        std::string writable;
        for (const auto &entry : fs::recursive_directory_iterator(image)) {
            struct stat st;
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
            if (st.st_mode & 022)
                writable += entry.path().string() + "\n";
        }
        EXPECT_EQ(writable, "");
        struct stat script, banner;
        ASSERT_EQ(::stat((image + "/vx_admin.csh").c_str(), &script), 0);
        ASSERT_EQ(::stat((image + "/banner.cfg").c_str(), &banner), 0);
        EXPECT_TRUE(script.st_mode & S_IXUSR);
        EXPECT_EQ(banner.st_mode & 0111, 0u);
    }
}

// An image exported under a umask that lets everyone write stores nothing writable by
// others, and the library that installs it (with the image's own unzip, as it has none)
// gets nothing writable by others either.
TEST(VxAdminExport, AnExportedImageInstallsWithNothingWritableByOthers)
{
    export_test::ExportLibrary library;
    const std::string image = current_directory() + "/image";
    tavre_test::LibraryTree second("second");
    tavre_test::InstallPerlWrapper(second);
    write_file("list.txt", "kt51\n");
    mode_t saved = ::umask(0);
    tavre_test::CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-export", "-o", image, "kt51"};
    run.env = {{"KVL_HOME", library.Root()}, {"KVL_PATH", library.SearchDir()}, {"VX_ADMIN_DEBUG", std::nullopt},
               {"TMPDIR", current_directory()}};
    tavre_test::CliResult exported = tavre_test::run_cli(run);
    ASSERT_EQ(exported.status, 0) << exported.output;

    std::string open_members;
    for (const auto &entry : fs::recursive_directory_iterator(image)) {
        if (entry.path().extension() != ".kzp")
            continue;
        for (const SubsZipMember &member : subs_zip_list(entry.path().c_str()).members)
            if (member.host == 3 && ((member.external_attributes >> 16) & 022))
                open_members += entry.path().filename().string() + ": " + member.name + "\n";
    }
    EXPECT_EQ(open_members, "");

    tavre_test::CliRun install;
    install.args = {VX_ADMIN_PROGRAM, "-install", image, second.Root(), "list.txt"};
    install.env = {{"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_PATH", std::nullopt}};
    tavre_test::CliResult installed = tavre_test::run_cli(install);
    ::umask(saved);
    // The library's version-data file asks for a directory outside it, which is refused (11).
    EXPECT_EQ(installed.status, 11) << installed.output;
    EXPECT_NE(installed.output.find("Warning: The library has no unzip program of its own: the medium's " + image +
                                    "/x86_linux/vx_unzip unpacks the archives, with your rights.\n"),
              std::string::npos)
        << installed.output;
    EXPECT_TRUE(fs::exists(second.Root() + "/models/kt51"));
    std::string writable;
    for (const auto &entry : fs::recursive_directory_iterator(second.Root())) {
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 022))
            writable += entry.path().string() + "\n";
    }
    EXPECT_EQ(writable, "");
}

}  // namespace
