// vx_admin -install from end to end: a medium built by the test (archives made by
// Debian's zip, unpacked by Debian's unzip and the post-install program run by perl,
// behind the library's names) installed into a library, what the library holds then,
// and the exit status and message of each way an install stops.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "cli_runner.h"
#include "cmdline.h"
#include "install.h"
#include "library_tree.h"
#include "medium.h"
#include "run_program.h"
#include "messages.h"
#include "test_files.h"

namespace fs = std::filesystem;
using tavre_test::CliRun;
using tavre_test::ZipMember;

namespace {

const char kDefaultKvd[] = "%PLT x86_linux\n"
                           "%DIR lib/cache\n"
                           "%LVL kt5101001.mdl models/kt51/x86_linux/kt51.mdl\n"
                           "%MPC VX_UNZIP 05201 lib/x86_linux.lib/vx_unzip05201\n"
                           "%MOD kellib 01000\n";

// What the medium of a case holds.
struct MediumSpec {
    bool models = true;
    std::string product = "tavre";
    std::string kvd = kDefaultKvd;    // the platform's version data; "" for none
    bool unsafe_archive = false;      // kt51's archive would write outside the library
    bool nonproduction = false;       // a version-data file of the non-production kind
    std::string pip = "print \"post-install for @ARGV\\n\";\nexit 0;\n";
    std::string toc;                  // replaces the table of contents when not empty
};

// The default medium with one change.
MediumSpec spec(const std::function<void(MediumSpec &)> &change)
{
    MediumSpec medium;
    change(medium);
    return medium;
}

void build_medium(const MediumSpec &spec)
{
    tavre_test::Medium medium("cdrom");
    medium.AddPlatform("x86_linux", "x86_linux");
    if (spec.models) {
        medium.AddModel({"kt51", "m0", {{"x86_linux", {"01000", "01001"}}}});
        medium.AddModel({"kt52", "m1", {{"x86_linux", {"01000"}}}});
    } else {
        // A platform no model refers to stays in the written table only when marked so.
        medium.Toc()->platform_table.at(0)->regenerate = 1;
    }
    medium.SetPip("post_install.pl");
    medium.WriteToc();
    if (!spec.toc.empty())
        medium.AddFile("vx_toc.dat", spec.toc);
    medium.AddFile("banner.cfg", "%VND Kelvane\n%PID " + spec.product + "\n%TTL Test models\n");
    medium.AddFile("post_install.pl", spec.pip);
    medium.AddKit("cds", "A simulator kit");
    if (spec.unsafe_archive)
        medium.AddRawArchive("x86_linux/models/m0.kzp", {ZipMember::File("../escape.txt", "x\n")});
    else
        medium.AddArchive("x86_linux/models/m0.kzp",
                          {ZipMember::File("models/kt51/x86_linux/kt5101000.mdl", "%MOD kt51 01000\n"),
                           ZipMember::File("models/kt51/x86_linux/kt5101001.mdl", "%MOD kt51 01001\n")});
    medium.AddArchive("x86_linux/models/m1.kzp",
                      {ZipMember::File("models/kt52/x86_linux/kt5201000.mdl", "%MOD kt52 01000\n")});
    if (!spec.kvd.empty())
        medium.AddArchive("x86_linux/services/kvd.kzp", {ZipMember::File("data/x86_linuxtavre01000.kvd", spec.kvd)});
    if (spec.nonproduction)
        medium.AddArchive("x86_linux/services/test.kzp", {ZipMember::File("data/x86_linuxtest99999.kvd", "%PLT x\n")});
    medium.AddArchive("common/services/doc.kzp",
                      {ZipMember::File("data/admin01000.dvd", "%DVR guide01000.pdf doc/kt51/guide.pdf\n"),
                       ZipMember::File("doc/kt51/guide01000.pdf", "guide\n")});
}

class VxAdminInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = current_directory();
        tavre_test::InstallUnzipWrapper(tree);
        tavre_test::InstallPerlWrapper(tree);
        write_file("list.txt", "# the models to install\nkt51\n");
    }

    // Runs vx_admin -install with the arguments after the library.
    tavre_test::CliResult install(const std::vector<std::string> &rest = {"list.txt"},
                                  const std::string &source = "cdrom") const
    {
        CliRun run;
        run.args = {VX_ADMIN_PROGRAM, "-install", dir + "/" + source, tree.Root()};
        run.args.insert(run.args.end(), rest.begin(), rest.end());
        run.env = {{"KVL_HOME", std::nullopt}, {"VX_ADMIN_DEBUG", std::nullopt}, {"UNZIP", std::nullopt}};
        return tavre_test::run_cli(run);
    }

    std::string normalized(const std::string &output) const
    {
        CaptureSink sink;
        TarnSink *saved = tarn_set_sink(&sink);
        print_header();
        tarn_set_sink(saved);
        return tavre_test::normalize_output(output, {{sink.messages, "@HEADER@\n"}, {dir, "@DIR@"}});
    }

    std::string lib(const std::string &relative) const { return tree.Root() + "/" + relative; }

    std::string dir;
    tavre_test::LibraryTree tree{"library"};
};

std::string without_time(std::string text)
{
    const std::string marker = "# Additions by Vx_Admin: ";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
        text.replace(at + marker.size(), text.find('\n', at) - at - marker.size(), "@TIME@");
    return text;
}

int count_of(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(VxAdminInstall, InstallsTheListedModelsAndBringsTheLibraryUpToDate)
{
    build_medium({});
    tavre_test::CliResult result = install();
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_TRUE(tavre_test::matches_golden(std::string(VX_ADMIN_GOLDEN_DIR) + "/install_complete.txt",
                                           normalized(result.output)));

    EXPECT_EQ("%PLT x86_linux\n\n# Additions by Vx_Admin: @TIME@\n\n"
              "%MOD kellib 01000\n"
              "%MPC VX_UNZIP 05201\n"
              "%MOD kt51 01001\n",
              without_time(read_file(lib("data/x86_linux.kvl"))));
    EXPECT_EQ("kt5101001.mdl", fs::read_symlink(lib("models/kt51/x86_linux/kt51.mdl")).string());
    EXPECT_EQ("guide01000.pdf", fs::read_symlink(lib("doc/kt51/guide.pdf")).string());
    EXPECT_TRUE(fs::is_directory(lib("lib/cache")));
    EXPECT_FALSE(fs::exists(lib("models/kt52")));
    EXPECT_FALSE(fs::exists(lib("temp")));

    // The cache lists what was installed.
    CliRun list;
    list.args = {VX_ADMIN_PROGRAM, "-list"};
    list.env = {{"KVL_HOME", tree.Root()}};
    EXPECT_NE(std::string::npos,
              tavre_test::run_cli(list).output.find(
                  "model: kt51\n    platform: x86_linux\n        version: 01000\n        version: 01001\n"));

    // A second install adds a header, and no record the file holds already.
    result = install();
    EXPECT_EQ(0, result.status) << result.output;
    const std::string again = read_file(lib("data/x86_linux.kvl"));
    EXPECT_EQ(1, count_of(again, "%MOD kt51 01001\n"));
    EXPECT_EQ(1, count_of(again, "%MOD kellib 01000\n"));
    EXPECT_EQ(2, count_of(again, "# Additions by Vx_Admin: "));
}

// A configuration file of 4 GiB (sparse: no disk) whose third line never ends: the install
// would carry its text into the new file, and a line the session library stops at can be
// neither cut nor dropped.  The install is refused before anything is unpacked or
// written, in a few hundred MiB of address space, naming the file and the line.
TEST_F(VxAdminInstall, AHugeConfigurationFileWithALineOverTheCapIsRefusedBeforeAnythingIsWritten)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#endif
    build_medium({});
    const std::string kvl = lib("data/x86_linux.kvl");
    write_file(kvl, "%PLT x86_linux\n%MOD kt51 01000\n");
    ASSERT_EQ(::truncate(kvl.c_str(), off_t(4) << 30), 0) << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::stat(kvl.c_str(), &before), 0);
    write_file("empty.txt", "");
    tavre_test::ProgramResult run = tavre_test::RunWithAddressSpaceLimit(
        384ull << 20, {VX_ADMIN_PROGRAM, "-install", dir + "/cdrom", tree.Root(), "list.txt"}, {}, "empty.txt",
        {"KVL_HOME", "VX_ADMIN_DEBUG", "UNZIP"});
    EXPECT_EQ(run.Status, 6) << run.Output;
    EXPECT_NE(run.Output.find("Can't read file: " + kvl + ": line 3 is longer than 1048576 characters\n"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("bad_alloc"), std::string::npos) << run.Output;
    EXPECT_FALSE(fs::exists(lib("models/kt51")));
    EXPECT_FALSE(fs::exists(lib("data/vx_toc.dat")));
    struct stat after {};
    ASSERT_EQ(::stat(kvl.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The session library refuses a library whose path holds a blank or a control
// character: such a library is refused before anything is installed into it.
TEST_F(VxAdminInstall, ALibraryPathTheSessionLibraryWouldRefuseIsRefused)
{
    build_medium({});
    for (const std::string name : {"my library", "lib\x02rary"}) {
        tavre_test::LibraryTree target(name);
        CliRun run;
        run.args = {VX_ADMIN_PROGRAM, "-install", dir + "/cdrom", target.Root(), "list.txt"};
        run.env = {{"KVL_HOME", std::nullopt}, {"VX_ADMIN_DEBUG", std::nullopt}};
        tavre_test::CliResult result = tavre_test::run_cli(run);
        EXPECT_EQ(1, result.status) << result.output;
        std::string shown = target.Root();
        std::replace(shown.begin(), shown.end(), '\x02', '?');
        EXPECT_NE(std::string::npos, result.output.find("Error: The library path " + shown + " cannot be used: it holds "))
            << result.output;
        EXPECT_FALSE(fs::exists(target.Root() + "/data/vx_toc.dat")) << name;
        EXPECT_FALSE(fs::exists(target.Root() + "/models/kt51")) << name;
    }
}

TEST_F(VxAdminInstall, AToolsMediumInstallsEachPlatformsTools)
{
    build_medium(spec([](MediumSpec &m) {
        m.models = false;
        m.product = "pemb";
    }));
    write_file("cdrom/x86_linux/vx_admin", "admin\n");
    write_file("cdrom/x86_linux/vx_unzip", "unzip\n");
    tavre_test::CliResult result = install({"-edav", "cds", "-platform", "x86_linux"});
    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_NE(std::string::npos,
              result.output.find("Loading tools and core service files....\nLoading platform: x86_linux\n"));
    EXPECT_EQ("%PLT x86_linux\n\n# Additions by Vx_Admin: @TIME@\n\n%MOD kellib 01000\n%MPC VX_UNZIP 05201\n",
              without_time(read_file(lib("data/x86_linux.kvl"))));
    EXPECT_EQ("admin\n", read_file(lib(".vxq_export/x86_linux.vxq")));
}

TEST_F(VxAdminInstall, ACtrlCAtTheTerminalStopsTheUnzipProgramAndTheInstall)
{
    // The unzip program runs in a process group of its own, so the terminal's Ctrl+C
    // reaches only the tool, which must stop the program rather than leave it behind.
    // The program itself sends the tool that SIGINT once it runs, whatever the load.
    build_medium({});
    const std::string pid_file = dir + "/unzip.pid";
    const std::string unzip = tree.PlatformLibDir() + "/vx_unzip05201";
    write_file(unzip, "#!/bin/sh\necho $$ > " + pid_file + "\nkill -INT $PPID\nexec sleep 30\n");
    fs::permissions(unzip, fs::perms::owner_all, fs::perm_options::add);

    CliRun run;
    run.args = {VX_ADMIN_PROGRAM, "-install", dir + "/cdrom", tree.Root(), "list.txt"};
    run.env = {{"KVL_HOME", std::nullopt}, {"VX_ADMIN_DEBUG", std::nullopt}};
    run.timeout = std::chrono::seconds(25);  // only if the tool never stops the program
    tavre_test::CliResult result = tavre_test::run_cli(run);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(0, result.signal) << result.output;
    EXPECT_EQ(INSTALL_E_ARCHIVES, result.status) << result.output;
    pid_t unzip_pid = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(unzip_pid, 0);
    EXPECT_NE(0, ::kill(unzip_pid, 0)) << "the unzip program was left running";
    ::kill(unzip_pid, SIGKILL);
}

// Each way an install stops: its status and the lines that say why.
struct StopCase {
    const char *name;
    MediumSpec medium;
    std::function<void(const std::string &library)> prepare;
    std::vector<std::string> args;  // after the library
    int status;
    std::vector<std::string> lines; // found in the output, "@DIR@" standing for the working directory
    const char *source = "cdrom";
};

std::ostream &operator<<(std::ostream &out, const StopCase &c)
{
    return out << c.name;
}

const std::string kTruncatedToc = "%VXTOC 1\nr41\nVXB\npost_install.pl\n0\n0\n0\n0\n0\n3\n";

const StopCase stop_cases[] = {
    {"medium_missing", {}, nullptr, {"list.txt"}, INSTALL_E_MEDIUM, {"Error: @DIR@/absent could not be found\n"},
     "absent"},
    {"medium_is_a_file", {}, nullptr, {"list.txt"}, INSTALL_E_MEDIUM,
     {"Error: (debug): Illegal media type passed to KepExtract() function.\n"}, "list.txt"},
    {"no_unzip", {}, [](const std::string &library) { fs::remove(library + "/lib/x86_linux.lib/vx_unzip05201"); },
     {"list.txt"}, INSTALL_E_MEDIUM, {"Error: This program needs to find the vx_unzip file"}},
    {"toc_unreadable", spec([](MediumSpec &m) { m.toc = "garbage\n"; }), nullptr, {"list.txt"}, INSTALL_E_TOC_OPEN,
     {"Reading Media\nCan't open table-of-contents file: @DIR@/cdrom/vx_toc.dat\n"}},
    {"toc_truncated", spec([](MediumSpec &m) { m.toc = kTruncatedToc; }), nullptr, {"list.txt"}, INSTALL_E_TOC_READ,
     {"Error #6 reading table-of-contents file\n"}},
    {"no_list_for_tavre", {}, nullptr, {"-platform", "x86_linux"}, INSTALL_E_TOC_READ,
     {"Error: Expecting required argument: model_list_file\n       Check usage with: vx_admin -help\n"}},
    {"list_missing", {}, nullptr, {"absent.txt"}, INSTALL_E_TOC_READ, {"Can't open file: absent.txt\n"}},
    {"nothing_chosen", {}, [](const std::string &) { write_file("list.txt", "kt99\nkt51 09999\n"); }, {"list.txt"},
     INSTALL_E_TOC_READ, {"No models selected\n"}},
    {"no_list_other_product", spec([](MediumSpec &m) { m.product = "other"; }), nullptr, {"-platform", "x86_linux"}, INSTALL_E_TOC_READ,
     {"No models selected\n"}},
    {"platform_missing", {}, nullptr, {"-platform", "hp700", "x86_linux", "ibmrs", "list.txt"}, INSTALL_E_PLATFORM,
     {"Platform: hp700, not found on media\nPlatform: ibmrs, not found on media\n"}},
    {"edav_missing", {}, nullptr, {"-edav", "mti", "CDS", "qsim", "list.txt"}, INSTALL_E_EDAV,
     {"EDAV: mti, not found on media\nEDAV: qsim, not found on media\n"}},
    {"configuration_refused", {}, [](const std::string &library) { fs::create_directories(library + "/data/x86_linux.kvl"); },
     {"list.txt"}, INSTALL_E_SELECTION,
     {"Checking user selections\nCan't open file for writing: @DIR@/library/data/x86_linux.kvl\nReason: Is a "
      "directory\n"}},
    {"nonproduction", spec([](MediumSpec &m) { m.nonproduction = true; }), nullptr, {"list.txt"}, INSTALL_E_SELECTION,
     {"*** Error: Non Production code delivered with this image  \n"}},
    {"archive_refused", spec([](MediumSpec &m) { m.unsafe_archive = true; }), nullptr, {"list.txt"}, INSTALL_E_ARCHIVES,
     {"Error: The vx_unzip program produced errors", "\nInstall did not complete!!!  Any models loaded will be ignored.\n\n"}},
    {"no_version_data", spec([](MediumSpec &m) { m.kvd = ""; }), nullptr, {"list.txt"}, INSTALL_E_CONFIGURATION,
     {"*** Error: no platform kvd found in @DIR@/library/data ***\n",
      "Install incomplete: a configuration file was not updated\n\n"}},
    {"hostile_version_data", spec([](MediumSpec &m) { m.kvd = "%PLT x86_linux\n%LNK ../../outside/secret ../../escape\n%DIR ../made\n"; }), nullptr,
     {"list.txt"}, INSTALL_E_LINKS,
     {"ERROR: Refusing a path outside the library: ../../escape\n",
      "ERROR: Refusing a path outside the library: ../made\n",
      "Install incomplete: a directory, link or generated file was not made\n\n"}},
    {"cache_refused", {}, [](const std::string &library) { fs::create_directories(library + "/data/vx_toc.dat/x"); },
     {"list.txt"}, INSTALL_E_CACHE,
     {"Problem writing file: @DIR@/library/data/vx_toc.dat\n", "Install incomplete: the library cache was not written\n\n"}},
    {"pip_fails", spec([](MediumSpec &m) { m.pip = "print \"cannot set up\\n\";\nexit 3;\n"; }), nullptr, {"list.txt"}, INSTALL_E_PIP,
     {"cannot set up\n", "Warning: Post Install Program exit code = 3\nError: General Error\n",
      "Install incomplete: the medium's post-install program failed\n\n"}},
};

class VxAdminInstallStops : public VxAdminInstall, public ::testing::WithParamInterface<StopCase> {};

TEST_P(VxAdminInstallStops, EndsWithItsStatusAndSaysWhy)
{
    const StopCase &c = GetParam();
    build_medium(c.medium);
    if (c.prepare)
        c.prepare(tree.Root());
    tavre_test::CliResult result = install(c.args, c.source);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(c.status, result.status) << result.output;
    std::string output = normalized(result.output);
    for (const std::string &line : c.lines)
        EXPECT_NE(std::string::npos, output.find(line)) << line << "\nin:\n" << output;
    // Nothing lands beside the library, whatever the medium asked for.
    for (const char *name : {"escape", "escape.txt", "made", "outside"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << name;
    // "Install complete" only when it is.
    EXPECT_EQ(output.find("Install complete"), std::string::npos) << output;
    // Stops before the unpacking ended leave the configuration as it was.
    if (c.status < INSTALL_E_CONFIGURATION) {
        EXPECT_FALSE(fs::is_regular_file(lib("data/x86_linux.kvl")));
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, VxAdminInstallStops, ::testing::ValuesIn(stop_cases),
                         [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

} // namespace
