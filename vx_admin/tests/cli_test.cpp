// The vx_admin program from its command line: every verb's usage and error texts and
// exit statuses, the library checks (statuses 1 to 4) on fixture libraries, and the
// listing of a medium and of a library.  Each case runs the built program and compares
// what it printed with its golden file in golden/, where "@DIR@" stands for the test's
// working directory and "@HEADER@" and "@USAGE@" for the header and usage texts (which
// the version and help cases show whole).

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "cmdline.h"
#include "library_tree.h"
#include "medium.h"
#include "messages.h"
#include "tarntoc_platform.h"
#include "test_files.h"
#include "toc_fixture.h"

namespace {

using tavre_test::CliRun;

// Fixtures laid out in the working directory of every case.
void lay_out_fixtures()
{
    std::string sample = toc_test::toc_text(toc_test::sample_toc().get());

    tavre_test::LibraryTree library("lib");
    write_file(library.Root() + "/data/vx_toc.dat", sample);
    tavre_test::LibraryTree no_toc("notoc");
    tavre_test::LibraryTree other_version("v2");
    write_file(other_version.Root() + "/data/vx_toc.dat", "%VXTOC 2\nr41\n");
    tavre_test::LibraryTree corrupt("corrupt");
    write_file(corrupt.Root() + "/data/vx_toc.dat", sample.substr(0, sample.find("%MOD zfiles")));
    tavre_test::LibraryTree old("old");
    write_file(old.Root() + "/templates/README", "templates of another generation\n");
    write_file("file", "not a directory\n");

    // The sample's models on a CD image, which keeps its names in upper case with the
    // ISO 9660 version suffix and carries an unzip program for the tool's platform; and
    // the same table of contents on an image without one.
    for (const char *name : {"medium", "bare"}) {
        tavre_test::Medium medium(name);
        medium.AddModel({"kt51", "kt51", {{"solaris", {"01000", "01001"}}, {"x86_linux", {"01001"}}}});
        medium.AddModel({"alu4", "alu4", {{"x86_linux", {"00100"}}}});
        medium.AddModel({"zfiles", "zfiles", {{"solaris", {"00001"}}}});
        medium.WriteToc();
        medium.WriteBanner("Kelvane", "Sample models");
        if (std::string(name) == "medium") {
            tavre_test::WriteProgramWrapper(medium.Path(Tarntoc_own_platform()), "vx_unzip",
                                            tavre_test::DebianProgram("unzip"));
            medium.UseCdNames();
        }
    }

    write_file("list.txt", "# models to take\nkt51 01001\nmodel: alu4 versions: 00100\n");
    write_file("empty.txt", "# nothing but comments\n\n%PLT x86_linux\n");
}

struct CliCase {
    const char *golden;
    std::vector<std::string> args;  // after the program; "@DIR@" is the working directory
    const char *kvl_home;           // relative to the working directory; null: not set
    int status;
};

std::ostream &operator<<(std::ostream &out, const CliCase &c)
{
    return out << c.golden;
}

const CliCase cli_cases[] = {
    // Header, usage and the window.
    {"version", {"-v"}, nullptr, 0},
    {"version", {"-VERSION"}, nullptr, 0},
    {"help", {"-h"}, nullptr, 1},
    {"help", {"-Help"}, nullptr, 1},
    // The window's starts, where no X server answers (DISPLAY is not set).
    {"no_verb", {}, nullptr, 1},
    {"not_a_verb", {"-display", ":9999"}, nullptr, 1},
    {"not_a_verb_no_display", {"-media", "@DIR@/medium"}, nullptr, 1},
    {"not_a_verb_no_display", {"-dev"}, nullptr, 1},

    // -list
    {"list_medium", {"-list", "@DIR@/medium"}, nullptr, 0},
    {"list_medium_all", {"-list", "@DIR@/medium", "-all"}, "lib", 0},
    {"list_library", {"-list"}, "lib", 0},
    {"list_medium_all", {"-list", "-ALL"}, "lib", 0},
    {"list_missing_path", {"-list", "@DIR@/absent"}, "lib", 1},
    {"list_not_a_directory", {"-list", "@DIR@/file"}, nullptr, 1},
    {"list_no_toc", {"-list", "@DIR@/notoc"}, nullptr, 1},
    {"list_no_unzip", {"-list", "@DIR@/bare"}, "notoc", 1},
    {"list_corrupt", {"-list", "@DIR@/corrupt"}, nullptr, 1},
    {"list_other_version", {"-list", "@DIR@/v2"}, nullptr, 1},
    {"no_kvl_home", {"-list"}, nullptr, 1},
    {"no_kvl_home", {"-list", "-all"}, "", 1},

    // -install
    {"usage", {"-install", "@DIR@/medium"}, nullptr, 1},
    {"install_usage", {"-install", "@DIR@/medium", "@DIR@/lib", "-bogus", "list.txt"}, nullptr, 1},
    {"install_empty_target", {"-install", "@DIR@/medium", ""}, nullptr, 1},
    {"install_missing_target", {"-install", "@DIR@/medium", "@DIR@/absent", "list.txt"}, nullptr, 1},
    {"install_edav_not_on_medium",
     {"-install", "@DIR@/medium", "lib", "-edav", "qsim", "MTI", "-platform", "solaris", "x86_linux", "list.txt"},
     nullptr, 9},

    // -purge
    {"no_kvl_home", {"-purge", "list.txt"}, nullptr, 1},
    {"purge_keep_one", {"-purge", "-keep", "1", "list.txt"}, "lib", 1},
    {"usage", {"-purge", "-platform", "x86_linux"}, "lib", 1},
    {"usage", {"-purge", "-bogus", "list.txt"}, "lib", 1},
    {"usage", {"-purge"}, "lib", 1},
    {"library_no_toc", {"-purge", "list.txt"}, "notoc", 4},
    {"purge_answered_no", {"-purge", "-keep", "3", "-platform", "x86_linux", "list.txt"}, "lib", 1},

    // -check, and the library checks of every verb that opens the library
    {"no_kvl_home", {"-check"}, nullptr, 1},
    {"usage", {"-check", "KVL", "BAD"}, "lib", 1},
    {"library_incompatible", {"-check"}, "old", 1},
    {"library_missing", {"-check"}, "absent", 1},
    {"library_not_a_directory", {"-check"}, "file", 1},
    {"library_other_version", {"-check", "toc"}, "v2", 2},
    {"library_corrupt", {"-check"}, "corrupt", 3},
    {"library_no_toc", {"-check", "RPT"}, "notoc", 4},
    {"check_sample", {"-check", "kvl", "TOC", "file", "Crc", "rpt"}, "lib", 0},
    {"check_nothing_chosen", {"-check"}, "lib", 0},

    // -regenerate
    {"no_kvl_home", {"-regenerate"}, nullptr, 1},
    {"usage", {"-regenerate", "GEN", "XYZ"}, "lib", 1},
    {"regenerate_links_no_toc", {"-regenerate", "lnk"}, "notoc", 4},
    {"regenerate_no_session_library", {"-regenerate"}, "notoc", 2},
    {"library_missing", {"-regenerate", "GEN"}, "absent", 1},

    // -export
    {"export_no_kvl_home", {"-export", "-o", "image", "kt51"}, nullptr, 1},
    {"export_missing_library", {"-export", "-o", "image", "kt51"}, "absent", 1},
    {"export_no_vendor", {"-export", "-o", "image", "kt51", "-vendor"}, "lib", 1},
    {"export_no_title", {"-export", "-title", "-o", "image", "kt51"}, "lib", 1},
    {"export_no_list_file", {"-export", "-o", "image", "-f"}, "lib", 1},
    {"export_no_image", {"-export", "kt51", "-o", "-no_docs"}, "lib", 1},
    {"export_no_level", {"-export", "-level"}, "lib", 1},
    {"export_unknown_switch", {"-export", "-o", "image", "-bogus", "kt51"}, "lib", 1},
    {"export_no_models", {"-export", "-o", "image", "-no_cross"}, "lib", 1},
    {"export_image_not_given", {"-export", "kt51", "alu4"}, "lib", 1},
    {"export_list_missing", {"-export", "-o", "image", "-f", "@DIR@/absent.txt"}, "lib", 2},
    {"export_list_empty", {"-export", "-o", "image", "-f", "empty.txt"}, "lib", 3},
    {"export_not_exportable",
     {"-export", "-vendor", "Kelvane", "-title", "Two models", "-no_cross", "-NO_INSTALL", "-no_docs",
      "-no_edavs", "-no_topdocs", "-o", "image", "-f", "list.txt", "zfiles"},
     "lib", 10},
};

// The header and usage texts as the program prints them.
std::pair<std::string, std::string> header_and_usage()
{
    CaptureSink sink;
    TarnSink *saved = tarn_set_sink(&sink);
    print_header();
    std::string header = sink.messages;
    sink.messages.clear();
    print_usage();
    tarn_set_sink(saved);
    return {header, sink.messages};
}

class VxAdminCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(VxAdminCli, PrintsItsGoldenTextAndExitsWithItsStatus)
{
    const CliCase &c = GetParam();
    lay_out_fixtures();
    std::string dir = current_directory();

    CliRun run;
    run.args = {VX_ADMIN_PROGRAM};
    for (std::string arg : c.args) {
        if (arg.rfind("@DIR@", 0) == 0)
            arg.replace(0, 5, dir);
        run.args.push_back(arg);
    }
    run.env = {{"VX_ADMIN_DEBUG", std::nullopt}, {"UNZIP", std::nullopt}, {"DISPLAY", std::nullopt}};
    if (c.kvl_home)
        run.env.emplace_back("KVL_HOME", *c.kvl_home ? dir + "/" + c.kvl_home : std::string());
    else
        run.env.emplace_back("KVL_HOME", std::nullopt);

    tavre_test::CliResult result = tavre_test::run_cli(run);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, c.status);

    bool whole = std::string(c.golden) == "version" || std::string(c.golden) == "help";
    auto [header, usage] = header_and_usage();
    std::vector<std::pair<std::string, std::string>> tokens = {{dir, "@DIR@"}};
    if (!whole) {
        tokens.emplace_back(header, "@HEADER@\n");
        tokens.emplace_back(usage, "@USAGE@\n");
    }
    EXPECT_TRUE(tavre_test::matches_golden(std::string(VX_ADMIN_GOLDEN_DIR) + "/" + c.golden + ".txt",
                                           tavre_test::normalize_output(result.output, tokens)));
}

INSTANTIATE_TEST_SUITE_P(Verbs, VxAdminCli, ::testing::ValuesIn(cli_cases),
                         [](const ::testing::TestParamInfo<CliCase> &info) {
                             return info.param.golden + std::string("_") + std::to_string(info.index);
                         });

// No verb leaves anything behind: the listing of a medium that needs no unpacking, and
// every refusal, create nothing in the library or beside it.
TEST(VxAdminCliEffects, ListingAndRefusalsCreateNothing)
{
    lay_out_fixtures();
    std::string dir = current_directory();
    auto entries = [&dir] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> before = entries();
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-list", dir + "/medium", "-all"}, {"-list", dir + "/file"},
          {"-check"}, {"-install", dir + "/medium", dir + "/lib/absent", "list.txt"}}) {
        CliRun run;
        run.args = {VX_ADMIN_PROGRAM};
        run.args.insert(run.args.end(), args.begin(), args.end());
        run.env = {{"KVL_HOME", dir + "/old"}};
        tavre_test::run_cli(run);
    }
    EXPECT_EQ(entries(), before);
}

}  // namespace
