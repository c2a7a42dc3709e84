// vx_admin -export from its command line: the models of a list file and the command line
// exported from the library KVL_HOME names into a new image, which then holds a table of
// contents naming both.

#include <chrono>
#include <csignal>
#include <cstdlib>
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
