// vx_admin -export from its command line: the models of a list file and the command line
// exported from the library KVL_HOME names into a new image, which then holds a table of
// contents naming both.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "export_fixture.h"
#include "medium.h"
#include "tarntoc.h"
#include "test_files.h"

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
    export_test::ExportLibrary library;
    const std::string pid_file = current_directory() + "/zip.pid";
    tavre_test::WriteScript(library.Tree().PlatformLibDir() + "/vx_zip03000",
                            "cat >/dev/null\necho $$ > '" + pid_file + "'\nexec sleep 30\n");

    tavre_test::CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-export", "-o", current_directory() + "/image", "kt51"};
    run.env = {{"KVL_HOME", library.Root()}, {"KVL_PATH", library.SearchDir()}, {"VX_ADMIN_DEBUG", std::nullopt}};
    run.timeout = std::chrono::milliseconds(1500);  // then SIGINT, as a Ctrl+C would send
    tavre_test::CliResult result = tavre_test::run_cli(run);

    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.output;
    EXPECT_EQ(result.status, 130) << result.output;
    EXPECT_NE(result.output.find("Error: Zip failed (status=130): "), std::string::npos) << result.output;
    pid_t zip_pid = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(zip_pid, 0);
    EXPECT_NE(::kill(zip_pid, 0), 0) << "the zip program was left running";
    ::kill(zip_pid, SIGKILL);
}

}  // namespace
