// Tests of installing from a medium (KepInstall) and of the post-install program
// (KepExecPIP), with Debian's unzip and perl behind the library's names: what lands in
// the library, which archives each install takes, unzip's failures and interrupts, the
// archives refused before unzip sees them, and the post-install program's arguments and
// failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "kelinstall.h"
#include "recording_handler.h"

namespace fs = std::filesystem;
using install_test::FilesBelow;
using install_test::Installer;
using install_test::ReadFile;
using tavre::testing::clear_recorded_messages;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;
using tavre_test::ZipMember;

namespace {

TEST_F(Installer, AModelsArchivesAreUnpackedIntoTheLibrary)
{
    ASSERT_EQ(KEP_OK, Extract());
    // Drops what Extract recorded, so the messages checked below come from the install alone.
    clear_recorded_messages();
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux"));

    const std::string lib = tree.Root() + "/";
    EXPECT_EQ("kt51 notes\n", ReadFile(lib + install_test::kModelDoc));
    EXPECT_EQ("%MOD kt51 01000\n", ReadFile(lib + install_test::kModelMdl));
    EXPECT_EQ("%PLT x86_linux\n", ReadFile(lib + install_test::kServiceKvd));
    EXPECT_EQ("service\n", ReadFile(lib + install_test::kServiceLib));
    EXPECT_EQ("%MNU Manuals\n", ReadFile(lib + install_test::kCommonDvd));
    // m1 is on the same medium and platform but was not asked for, so its file must not appear.
    EXPECT_EQ("<missing>", ReadFile(lib + install_test::kSecondMdl));

    // unzip is started in a staging directory of the library, held open, and given no
    // path into the library; the stage is gone once its files are in place.
    const std::string archive = medium.Path("common/models/m0.kzp");
    std::vector<std::string> commands = recorded_texts(KEP_LEVEL_INFO, KEP_LEVEL_INFO);
    // regex_match needs the whole text to match, so a "-d" or a library path after the archive
    // would fail here. The space before the newline comes from joined(), which puts one after each
    // word.
    const std::regex staged("vx_unzip: vx_unzip05201 -o " + archive + " \n");
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(),
                            [&](const std::string &text) { return std::regex_match(text, staged); }))
        << testing::PrintToString(commands);
    // rfind with position 0 can match only at the start of the name, so a result of 0 means that
    // the entry begins with the stage prefix.
    for (const auto &entry : fs::directory_iterator(tree.Root()))
        EXPECT_NE(entry.path().filename().string().rfind(".tavre-stage.", 0), 0u) << entry.path();
    // This text is recorded at KEP_LEVEL_ERROR although it reads "Info:". A test that compares
    // that whole level has to expect it too, as the unzip failure test does.
    EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "Info: The library's unzip program " + tree.PlatformLibDir() +
                                                  "/vx_unzip05201 unpacks the archives.\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_RESULT, "Archive:  " + archive + "\n"));  // unzip's own output
    EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Info: File: common/models/m0.kzp -- Installed.\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Info: Model successfully installed.\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Info: Model Install: m0[x86_linux:01000]\n"));
    EXPECT_EQ(1, Kep_ModelsInstalled);
    EXPECT_EQ(1, Kep_NumberPlatforms);
    EXPECT_EQ(1, Kep_InstallOccurred);
}

TEST_F(Installer, AMediumUnderItsCdNamesInstallsAlike)
{
    // The script is added before UseCdNames so that it is already on the medium when the names
    // change. The requests below still use the plain names, m0 and post_install.pl.
    medium.AddFile("post_install.pl", "print \"post-install ran\\n\";\n");
    medium.UseCdNames();
    ASSERT_EQ(KEP_OK, Extract());
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux"));
    EXPECT_EQ("%MOD kt51 01000\n", ReadFile(tree.Root() + "/" + install_test::kModelMdl));
    EXPECT_EQ("%MNU Manuals\n", ReadFile(tree.Root() + "/" + install_test::kCommonDvd));
    const char *platforms[] = {"x86_linux"};
    EXPECT_EQ(KEP_OK, KepExecPIP("post_install.pl", tree.Root().c_str(), 0, nullptr, 1, platforms));
    // Kepu_exec passes the program's output on at KEP_LEVEL_ERROR, while unzip's own lines come at
    // KEP_LEVEL_RESULT.
    EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "post-install ran\n"));
}

TEST_F(Installer, ServicesAndCommonFilesComeOnlyWithTheFirstInstallOfTheirPlatformAndOfTheRun)
{
    // A directory among the service archives must not be tried: no step below lists it.
    fs::create_directories(medium.Path("x86_linux/services/older"));  // not an archive
    ASSERT_EQ(KEP_OK, Extract());
    // One request and the exact list of archives it tries, in order. The lists also name archives
    // that the medium does not hold, such as common/models/m1.kzp, because an archive counts as
    // tried before it is found absent.
    struct Step {
        const char *name;
        int type;
        const char *model, *platform;
        std::vector<std::string> archives;
    } steps[] = {
        {"first model", KEP_INSTALL_MODEL, "m0", "x86_linux",
         {"common/models/m0.kzp", "x86_linux/models/m0.kzp", "common/edavs/cds/m0.kzp",
          "x86_linux/edavs/cds/m0.kzp", "x86_linux/edavs/cds/cds.kzp", "x86_linux/services/kvd1.kzp",
          "x86_linux/services/kvd2.kzp", "common/edavs/cds/cds.kzp", "common/services/doc.kzp"}},
        {"second model, same platform", KEP_INSTALL_MODEL, "m1", "x86_linux",
         {"common/models/m1.kzp", "x86_linux/models/m1.kzp", "common/edavs/cds/m1.kzp",
          "x86_linux/edavs/cds/m1.kzp"}},
        {"model of a new platform", KEP_INSTALL_MODEL, "m2", "solaris",
         {"common/models/m2.kzp", "solaris/models/m2.kzp", "common/edavs/cds/m2.kzp", "solaris/edavs/cds/m2.kzp",
          "solaris/edavs/cds/cds.kzp", "solaris/services/kvd1.kzp"}},
        {"tools of a platform already in", KEP_INSTALL_TOOLS, nullptr, "x86_linux", {}},
    };
    // The steps share the one Extract above, so their order matters: each result depends on what
    // earlier steps brought in. The first tries 9 archives. The second tries only the 4 of its
    // model and kit, as x86_linux and the common files are in. The third tries 6, adding solaris's
    // kit and service archives but no common ones. The last tries none and still returns KEP_OK.
    for (const Step &step : steps) {
        // ArchivesTried reads everything since the last clear, so without this a step would also
        // list the archives of the steps before it.
        clear_recorded_messages();
        int result = step.type == KEP_INSTALL_MODEL ? InstallModel(step.model, step.platform, {"cds"})
                                                    : InstallTools(step.platform, {"cds"});
        EXPECT_EQ(KEP_OK, result) << step.name;
        EXPECT_EQ(step.archives, ArchivesTried()) << step.name;
    }
    // m0, m1 and m2 make three models on two platforms; the tools step adds to neither count.
    EXPECT_EQ(3, Kep_ModelsInstalled);
    EXPECT_EQ(2, Kep_NumberPlatforms);
    EXPECT_EQ("module kt51;\n", ReadFile(tree.Root() + "/" + install_test::kKitModel));
    EXPECT_EQ("kit\n", ReadFile(tree.Root() + "/" + install_test::kKitCommon));
    EXPECT_EQ("%PLT solaris\n", ReadFile(tree.Root() + "/" + install_test::kSolarisKvd));
}

TEST_F(Installer, AModelWithNoArchiveOnTheMediumInstallsNothing)
{
    ASSERT_EQ(KEP_OK, Extract());
    // Brings in the platform's services and the common files first. Otherwise the request for m9
    // would try those as well, and the message list below would not consist of its two model
    // archives alone.
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux"));
    clear_recorded_messages();
    EXPECT_EQ(KEP_E_NOTHING_INSTALLED, InstallModel("m9", "x86_linux"));
    // The range stops at KEP_LEVEL_INFO, which leaves out the trace lines. An absent archive is
    // reported as information only; the error comes from having installed nothing at all.
    EXPECT_EQ((std::vector<std::string>{"Info: File: common/models/m9.kzp -- Not found.\n",
                                        "Info: File: x86_linux/models/m9.kzp -- Not found.\n",
                                        "Error: Installation failed!!\n"}),
              recorded_texts(KEP_LEVEL_ERROR, KEP_LEVEL_INFO));
    char buffer[KEP_TEXT_SIZE];
    EXPECT_STREQ("No files were installed for this model or utility.\n", KepPerror(Kep_errno, buffer));
    // Still the count from m0: the failed request neither raises nor resets it.
    EXPECT_EQ(1, Kep_ModelsInstalled);
}

TEST_F(Installer, AnUnzipFailureStopsTheInstallWithItsMessage)
{
    const std::string archive = medium.Path("common/models/m0.kzp");
    // The advice that Kepu_unzip_message appends for exit code 11, after the line naming the
    // archive.
    const std::string corrupt =
        "The CD-ROM you are installing may be corrupt. Please contact\nyour model supplier for assistance.\n";
    // The hexadecimal number in each message is a wait status: an exit code is shifted left by 8,
    // so 11 gives 0xb00 and 1 gives 0x100, while a signal stands in the low bits, so KILL gives
    // 0x9. Only code 11 has an entry in the unzip message table, which is why the other two cases
    // expect a single line.
    struct Case {
        const char *unzip;
        int error;
        std::vector<std::string> errors;  // level 0
    } cases[] = {
        {"echo 'caution: filename not matched'\nexit 11\n", KEP_E_UNZIP_FAILED,
         {"Info: File: common/models/m0.kzp -- Install Error (0xb00)\n",
          "Error: Unexpected zipfile contents: " + archive + "\n" + corrupt}},
        {"exit 1\n", KEP_E_UNZIP_FAILED, {"Info: File: common/models/m0.kzp -- Install Error (0x100)\n"}},
        {"kill -KILL $$\n", KEP_E_UNZIP_FAILED, {"Info: File: common/models/m0.kzp -- Install Error (0x9)\n"}},
    };
    for (Case &c : cases) {
        // Replaced before Extract, so each pass accepts the medium with the script it is about to
        // run.
        FakeUnzip(c.unzip);
        ASSERT_EQ(KEP_OK, Extract()) << c.unzip;
        clear_recorded_messages();
        EXPECT_EQ(c.error, InstallModel("m0", "x86_linux")) << c.unzip;
        // The notice about the unzip program comes before the failure at this level. It is added
        // here because its text depends on the library's path.
        c.errors.insert(c.errors.begin(), "Info: The library's unzip program " + tree.PlatformLibDir() +
                                              "/vx_unzip05201 unpacks the archives.\n");
        EXPECT_EQ(c.errors, recorded_texts(KEP_LEVEL_ERROR, KEP_LEVEL_ERROR)) << c.unzip;
        // The first failure ends the install: m0's platform archive and the services are not
        // tried.
        EXPECT_EQ(std::vector<std::string>{"common/models/m0.kzp"}, ArchivesTried()) << c.unzip;
        EXPECT_TRUE(was_recorded(KEP_LEVEL_RESULT, "Error: Installation failed!!\n")) << c.unzip;
        // This holds for the killed script as well: a child ended by a signal counts as
        // interrupted only when the event handler asked for it, and none is set here.
        EXPECT_EQ(0, Kep_Interrupted) << c.unzip;
    }
}

TEST_F(Installer, AnUnzipProgramThatCannotBeStartedGives15)
{
    ASSERT_EQ(KEP_OK, Extract());
    // Changed after the medium was accepted: the program no longer runs.
    const std::string unzip = tree.PlatformLibDir() + "/vx_unzip05201";
    tavre_test::WriteTextFile(unzip, "not a program\n");
    // With no execute bit set, the program cannot be started, whoever runs the test.
    ASSERT_EQ(0, chmod(unzip.c_str(), 0644));
    clear_recorded_messages();
    EXPECT_EQ(KEP_E_UNZIP_EXEC, InstallModel("m0", "x86_linux"));
    // 0x7a00 is 122 shifted left by 8: Kepu_wait_status puts the code for a failed start where an
    // exit code would stand.
    EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "Info: File: common/models/m0.kzp -- Install Error (0x7a00)\n"));
}

// An event handler takes no arguments, so it decides from the message record. It asks to stop only
// once the script's line has arrived, which ensures that the interrupt meets a running child and
// not one still to be started.
int ask_to_stop_once_unzip_runs()
{
    return was_recorded(KEP_LEVEL_RESULT, "unzipping\n");
}

TEST_F(Installer, AnInterruptFromTheEventHandlerStopsUnzip)
{
    // The echo is what the event handler waits for. With exec, sleep takes the shell's place
    // instead of running as its child, and the 30 seconds bound the test if the interrupt does not
    // get through.
    FakeUnzip("echo unzipping\nexec sleep 30\n");
    ASSERT_EQ(KEP_OK, Extract(ask_to_stop_once_unzip_runs));
    clear_recorded_messages();
    EXPECT_EQ(KEP_E_UNZIP_INTERRUPTED, InstallModel("m0", "x86_linux"));
    EXPECT_EQ(1, Kep_Interrupted);
    EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Info: Interrupting detected! Signalling vx_unzip process....\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_RESULT, "Info: Install Interrupted!!\n"));
    // The interrupt ends the whole install, not just the current archive: nothing is tried after
    // the first one.
    EXPECT_EQ(std::vector<std::string>{"common/models/m0.kzp"}, ArchivesTried());
    EXPECT_EQ(0, Kep_InstallOccurred);
}

TEST_F(Installer, HostileArchivesAreRefusedBeforeUnzipWritesAnything)
{
    // The directory that the archives try to reach. From the library's root, "doc/.." leads back
    // to the root and the next ".." leaves it, so the second case aims at a sibling of the
    // library.
    fs::create_directory("outside");
    const std::string outside = fs::absolute("outside").string();
    struct Case {
        const char *name;
        bool raw;
        std::vector<ZipMember> members;
        std::string refusal;
    } cases[] = {
        // With the link in place, the model archive below would write through it.
        {"symbolic link", false, {ZipMember::Link("models/kt51", outside)}, "member \"models/kt51\" is a symbolic link"},
        {"parent component", true, {ZipMember::File("doc/../../outside/escaped.txt", "x\n")},
         "member \"doc/../../outside/escaped.txt\" has a \"..\" component"},
        {"absolute name", true, {ZipMember::File(outside + "/absolute.txt", "x\n")},
         "member \"" + outside + "/absolute.txt\" is an absolute path"},
    };
    // Each case replaces the same archive, the first that an install of m0 tries, so the refusal
    // comes before any other archive is unpacked.
    for (const Case &c : cases) {
        if (c.raw)
            medium.AddRawArchive("common/models/m0.kzp", c.members);
        else
            medium.AddArchive("common/models/m0.kzp", c.members);
        ASSERT_EQ(KEP_OK, Extract()) << c.name;
        clear_recorded_messages();
        EXPECT_EQ(KEP_E_UNZIP_FAILED, InstallModel("m0", "x86_linux")) << c.name;
        const std::string archive = medium.Path("common/models/m0.kzp");
        EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "Error: Refusing archive " + archive + ": " + c.refusal + ".\n"))
            << c.name;
        // unzip did not run, yet the status is 0xb00: Kepu_wait_status reports a refused archive
        // as 11 << 8, the same as unzip's exit code for unexpected contents.
        EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "Info: File: common/models/m0.kzp -- Install Error (0xb00)\n"))
            << c.name;
        EXPECT_EQ(std::vector<std::string>{}, FilesBelow("outside")) << c.name;
        // Only the two wrappers that the fixture put there remain, so neither a member of the
        // archive nor a staged file was left in the library.
        EXPECT_EQ((std::vector<std::string>{"lib/x86_linux.lib/vx_perl5.001", "lib/x86_linux.lib/vx_unzip05201"}),
                  FilesBelow(tree.Root()))
            << c.name;
    }
}

// unzip takes an archive name with '*', '?' or '[' as a pattern, also when a file of
// that very name exists: every archive the pattern matches is checked before it runs.
TEST_F(Installer, EveryArchiveThatAnArchiveNameMatchesAsAPatternIsChecked)
{
    fs::create_directory("outside");
    const std::string outside = fs::absolute("outside").string();
    // Lies in the directory where the archives with pattern names are added below, so that those
    // names match it.
    const std::string sneaky = medium.AddArchive("x86_linux/services/sneaky.kzp", {ZipMember::Link("models/kt51", outside)});
    // One name for each wildcard character. The archive bearing the name holds only a plain file,
    // so checking that archive alone would find nothing to refuse. As a pattern, "[s]neaky.kzp"
    // matches sneaky.kzp but not itself, since its first character is '[' and not 's'; archives_of
    // therefore looks up the literal name separately.
    for (const char *name : {"s*", "s?eaky.kzp", "[s]neaky.kzp"}) {
        const std::string pattern = medium.AddArchive(std::string("x86_linux/services/") + name,
                                                      {ZipMember::File("doc/pattern.txt", "x\n")});
        ASSERT_EQ(KEP_OK, Extract()) << name;
        clear_recorded_messages();
        EXPECT_EQ(KEP_E_UNZIP_FAILED, InstallModel("m0", "x86_linux")) << name;
        EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "Error: Refusing archive " + sneaky +
                                                      ": member \"models/kt51\" is a symbolic link.\n"))
            << name;
        // Asks about the link itself. The check of "outside" would not notice a link that was
        // created but not yet written through.
        EXPECT_FALSE(fs::is_symlink(tree.Root() + "/models/kt51")) << name;
        EXPECT_EQ(std::vector<std::string>{}, FilesBelow("outside")) << name;
        // Leaves sneaky.kzp as the only extra archive, so the next name is tried without this one
        // beside it.
        fs::remove(pattern);
    }
}

TEST_F(Installer, AModelOfSourceIpGoesToItsModelDirectory)
{
    ASSERT_EQ(KEP_OK, Extract());
    // The test does not create this directory. Only the platform's model archive goes there, with
    // its member paths kept below it; the model's common archive still goes to the library's root.
    const std::string foundry = tree.Root() + "/foundry";
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux", {}, "ip", foundry.c_str()));
    EXPECT_EQ("%MOD kt51 01000\n", ReadFile(foundry + "/" + install_test::kModelMdl));
    EXPECT_EQ("<missing>", ReadFile(tree.Root() + "/" + install_test::kModelMdl));
    EXPECT_EQ("kt51 notes\n", ReadFile(tree.Root() + "/" + install_test::kModelDoc));
}

TEST_F(Installer, RequestsThatCannotBeInstalledAreRefused)
{
    ASSERT_EQ(KEP_OK, Extract());
    // Covers the name checks for model, platform and kit, then the library's path and the install
    // type. The model is an empty string in the tools cases, and that alone is not refused.
    struct Case {
        const char *name;
        int type;
        std::string model, platform, library;
        std::vector<std::string> kits;
        int error;
        std::string message;
    } cases[] = {
        {"model name leaving the directory", KEP_INSTALL_MODEL, "../m0", "x86_linux", tree.Root(), {},
         KEP_E_GENERAL, "Error: Unsafe name in install request: \"../m0\"\n"},
        {"platform with a slash", KEP_INSTALL_TOOLS, "", "x86_linux/..", tree.Root(), {}, KEP_E_GENERAL,
         "Error: Unsafe name in install request: \"x86_linux/..\"\n"},
        {"kit of two dots", KEP_INSTALL_TOOLS, "", "x86_linux", tree.Root(), {".."}, KEP_E_GENERAL,
         "Error: Unsafe name in install request: \"..\"\n"},
        {"missing library", KEP_INSTALL_TOOLS, "", "x86_linux", tree.Root() + "/missing", {}, KEP_E_NO_LIBRARY,
         "Error: Library path not found: " + tree.Root() + "/missing\n"},
        {"unknown install type", 3, "", "x86_linux", tree.Root(), {}, KEP_E_NULL_ARGUMENT,
         "Error: Unknown install_type = 3\n"},
    };
    for (const Case &c : cases) {
        clear_recorded_messages();
        // These pointers borrow from the case's own strings, which outlive the call. Without kits
        // the count is 0.
        std::vector<const char *> kits;
        for (const std::string &kit : c.kits)
            kits.push_back(kit.c_str());
        // Called directly because InstallModel and InstallTools fix the library and the install
        // type, which two of the cases change.
        EXPECT_EQ(c.error, KepInstall(c.type, c.model.c_str(), c.platform.c_str(), "01000", c.library.c_str(),
                                      static_cast<int>(kits.size()), kits.data(), "KVL", ""))
            << c.name;
        EXPECT_TRUE(was_recorded(c.message)) << c.name;
        // The request is turned down as a whole before the first archive is tried.
        EXPECT_TRUE(ArchivesTried().empty()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// The post-install program

TEST_F(Installer, ThePostInstallProgramRunsUnderPerlWithItsArguments)
{
    // The script writes its own name and arguments, one to a line, into a file in its working
    // directory. Kepu_exec sets no directory for the child, so the test finds the file in its own.
    medium.AddFile("post_install.pl",
                   "open(my $out, '>', 'pip-args.txt') or die;\n"
                   "print $out join(\"\\n\", $0, @ARGV), \"\\n\";\n"
                   "print \"post-install done\\n\";\n");
    // Perl options from the environment must not reach the medium's program.
    setenv("PERL5OPT", "-MNo::Such::Module", 1);
    ASSERT_EQ(KEP_OK, Extract());
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux"));
    clear_recorded_messages();

    const char *kits[] = {"cds", "mti"};
    const char *platforms[] = {"x86_linux", "solaris"};
    // Success here also shows that PERL5OPT was removed from the child's environment: perl would
    // have stopped at the module named there, which does not exist.
    ASSERT_EQ(KEP_OK, KepExecPIP("post_install.pl", tree.Root().c_str(), 2, kits, 2, platforms));
    const std::string pip = medium.Path("post_install.pl");
    // Each kit becomes a pair "-e", name and each platform a pair "-p", name, in the order given,
    // with the library's root last: 9 arguments after the script's path.
    EXPECT_EQ(pip + "\n-e\ncds\n-e\nmti\n-p\nx86_linux\n-p\nsolaris\n" + tree.Root() + "\n", ReadFile("pip-args.txt"));
    // The complete list up to KEP_LEVEL_INFO, in order. In the command line the program stands
    // once because joined() starts at argument 1, and the space before the closing quote is the
    // one it adds after the last word.
    EXPECT_EQ((std::vector<std::string>{"Info: Executing Post Installation Program:\n",
                                        "Info: Executing Post Install Program: " + pip + "\n",
                                        "Info: Executing command \"" + tree.PlatformLibDir() + "/vx_perl5.001 " + pip +
                                            " -e cds -e mti -p x86_linux -p solaris " + tree.Root() + " \"\n",
                                        "post-install done\n",
                                        "Info: Post Install Program successfully completed.\n"}),
              recorded_texts(KEP_LEVEL_ERROR, KEP_LEVEL_INFO));
}

TEST_F(Installer, APostInstallProgramThatCannotRunOrFailsIsAnError)
{
    medium.AddFile("post_install.pl", "exit 0;\n");
    medium.AddFile("failing.pl", "print \"cannot configure\\n\";\nexit 3;\n");
    const char *platforms[] = {"x86_linux"};

    ASSERT_EQ(KEP_OK, Extract());
    // Extract alone is not enough: until something has been installed in this run, the
    // post-install program is not started, even though it is on the medium.
    EXPECT_EQ(KEP_E_NOT_INSTALLED, KepExecPIP("post_install.pl", tree.Root().c_str(), 0, nullptr, 1, platforms));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_TRACE, "Info: Nothing has been installed--returning.\n"));
    // From here on the run counts as having installed something, so the cases below get past that
    // check and reach their own errors.
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux"));

    // All cases share one run and one library. The case that removes the interpreter is last
    // because the removal is permanent. The name with "../cdrom/" leads to a script that does
    // exist, so it is refused for its form and not because nothing is found.
    struct Case {
        const char *name;
        std::string program;
        bool remove_perl;
        int error;
        std::string message;
    } cases[] = {
        {"exit code", "failing.pl", false, KEP_E_GENERAL, "Warning: Post Install Program exit code = 3\n"},
        {"not on the medium", "missing.pl", false, KEP_E_NO_PIP, "Info: PIP not found: missing.pl\n"},
        {"not a plain name", "../cdrom/post_install.pl", false, KEP_E_FILE_NOT_FOUND,
         "Error: Post Install Program is not a plain file name: \"../cdrom/post_install.pl\"\n"},
        {"no interpreter", "post_install.pl", true, KEP_E_PIP_EXEC,
         "Error: Cannot execute the Post Install Program interpreter: " + tree.PlatformLibDir() + "/vx_perl5.001\n"},
    };
    for (const Case &c : cases) {
        if (c.remove_perl)
            fs::remove(tree.PlatformLibDir() + "/vx_perl5.001");
        clear_recorded_messages();
        EXPECT_EQ(c.error, KepExecPIP(c.program.c_str(), tree.Root().c_str(), 0, nullptr, 1, platforms)) << c.name;
        EXPECT_TRUE(was_recorded(c.message)) << c.name;
        // No failure may be followed by the success message, including the case where the program
        // ran and returned 3.
        EXPECT_FALSE(was_recorded("Info: Post Install Program successfully completed.\n")) << c.name;
    }
}

// Looks at KEP_LEVEL_ERROR, where the post-install program's lines are recorded, and not at
// KEP_LEVEL_RESULT as the handler for unzip does.
int ask_to_stop_once_the_program_runs()
{
    return was_recorded(KEP_LEVEL_ERROR, "configuring\n");
}

TEST_F(Installer, AnInterruptFromTheEventHandlerStopsThePostInstallProgram)
{
    // "$| = 1" makes perl flush after each print. Its output goes to a pipe, where it would
    // otherwise stay in the buffer until the sleep ended, and the event handler would not see
    // "configuring" in time to interrupt.
    medium.AddFile("post_install.pl", "$| = 1;\nprint \"configuring\\n\";\nsleep 30;\n");
    // The handler stays set during the model install as well. It returns 0 there because nothing
    // has printed "configuring" yet, so the install runs to its end.
    ASSERT_EQ(KEP_OK, Extract(ask_to_stop_once_the_program_runs));
    ASSERT_EQ(KEP_OK, InstallModel("m0", "x86_linux"));
    const char *platforms[] = {"x86_linux"};
    // An interrupted program has an error code of its own, distinct from the KEP_E_GENERAL given
    // for a nonzero exit code.
    EXPECT_EQ(KEP_E_PIP_INTERRUPTED, KepExecPIP("post_install.pl", tree.Root().c_str(), 0, nullptr, 1, platforms));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_INFO, "Info: Interrupt detected!  Signalling process....\n"));
    EXPECT_TRUE(was_recorded(KEP_LEVEL_ERROR, "Info: Post Install Program Interrupted!!\n"));
}

}  // namespace
