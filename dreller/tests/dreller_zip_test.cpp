// Writing and relocating the image's archives: how the library's zip and unzip programs
// are run (program, arguments, working directory, input, environment), what each failure
// gives, and that neither the tool's working directory nor a temporary directory is left
// changed behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include "dreller.h"
#include "dreller_utils.h"
#include "export_fixture.h"
#include "library_tree.h"
#include "medium.h"
#include "subs_zip.h"

namespace fs = std::filesystem;
using export_test::CapturedOutput;
using export_test::CurrentDirectory;
using export_test::ReadFile;
using tavre_test::WriteScript;
using tavre_test::WriteTextFile;
using tavre_test::ZipMember;

namespace {

// Each test starts with TMPDIR pointing at an empty directory of its own making and RECORD naming
// a place where the fake programs leave notes, since a script has no other way to tell the test
// how it was run. The tests then compare those notes, the captured output, the temporary directory
// and the working directory with what they expect.
class Archives : public ::testing::Test {
protected:
    CapturedOutput capture_;
    // A reference into the capture's own string, so it shows new text after each call and stays
    // valid across Clear(). The capture must be declared first, because this line calls it during
    // construction.
    const std::string &output = capture_.Text();

    void SetUp() override
    {
        fs::create_directories(tmp_);
        // Set in the test's own environment, so that relocation makes its temporary directory
        // under tmp_, where a test can see whether something was left behind.
        setenv("TMPDIR", tmp_.c_str(), 1);
        fs::create_directories(record_);
        setenv("RECORD", record_.c_str(), 1);
    }

    std::string program(const char *name) const { return tree_.PlatformLibDir() + "/" + name; }

    // The library's zip program replaced by a script.
    void fake_zip(const std::string &body) const { WriteScript(program("vx_zip03000"), body); }

    tavre_test::LibraryTree tree_{"lib"};
    const std::string tmp_ = CurrentDirectory() + "/tmp";
    const std::string record_ = CurrentDirectory() + "/record";
    // Taken while the fixture is constructed, before a call under test could change directory, so
    // later comparisons have a true starting point.
    const std::string start_ = CurrentDirectory();
};

// A program that works in the library starts in a directory the library's door reached:
// a directory of the library that is a link out of it is refused, and nothing runs.
TEST_F(Archives, AProgramNeverStartsInADirectoryThatLeadsOutOfTheLibrary)
{
    fs::create_directories("outside");
    // The link itself lies inside the library, so a check of the path's text alone would accept
    // it; only following it shows that it leads outside.
    fs::create_directory_symlink(fs::absolute("outside"), tree_.Root() + "/kits");
    // The script touches a relative name, so the file it makes marks the directory it was started
    // in.
    WriteScript("run_here", "touch ran_here\n");
    drell_use_library(tree_.Root());
    DrellRun run = drell_run(fs::absolute("run_here"), {"run_here"}, tree_.Root() + "/kits");
    EXPECT_FALSE(run.child.started);
    // The failure kind matters as well as the refusal: it shows the directory was the reason, not
    // a program that could not be found.
    EXPECT_EQ(run.child.failure, SubsChildFailure::Directory);
    EXPECT_FALSE(fs::exists("outside/ran_here"));

    // The root itself, and a directory below it, are reached.
    fs::create_directories(tree_.Root() + "/kit");
    // The same script and library succeed here, which shows that the earlier refusal came from the
    // link and not from the script.
    EXPECT_TRUE(drell_run(fs::absolute("run_here"), {"run_here"}, tree_.Root() + "/kit").ok());
    EXPECT_TRUE(fs::exists(tree_.Root() + "/kit/ran_here"));
}

TEST_F(Archives, ZipRunsTheNewestLibraryProgramInTheRootWithTheFilesOnItsInput)
{
    // Both scripts append to the same runs file, so running the older program, or running the
    // newest twice, would show up as an extra line.
    WriteScript(program("vx_zip02000"), "echo older zip >> \"$RECORD/runs\"\n");
    // Arguments are written one to a line, so a path with a blank that was split in two would
    // show. The form ${NAME-unset} prints "unset" only when the variable is absent, not when it is
    // merely empty. The last echo goes to standard output, which has to reach the captured output.
    fake_zip("echo newest zip >> \"$RECORD/runs\"\n"
             "pwd > \"$RECORD/cwd\"\n"
             "for a in \"$@\"; do echo \"$a\"; done > \"$RECORD/args\"\n"
             "cat > \"$RECORD/input\"\n"
             "echo \"${ZIPOPT-unset} ${UNZIP-unset}\" > \"$RECORD/environment\"\n"
             "echo \"zip warning: name not matched: b\"\n");
    // Zip and unzip take default options from these variables. Here -j would drop the directories
    // from the member names, so the caller's settings must not reach the program.
    setenv("ZIPOPT", "-j", 1);
    setenv("UNZIP", "-o", 1);
    // None of these directories exist yet and one has a blank in its name: drell_zip has to create
    // them and still pass the path as a single argument.
    std::string archive = CurrentDirectory() + "/new image/x86_linux/models/m0.kzp";

    // The files form a set, so the second "a b" vanishes and the rest are sorted by byte:
    // "/abs/c", "a b", "b". That is the order expected on the program's input.
    EXPECT_EQ(drell_zip(tree_.Root(), archive, {"b", "a b", "/abs/c", "a b"}), 0);
    EXPECT_TRUE(fs::is_directory(CurrentDirectory() + "/new image/x86_linux/models"));
    EXPECT_EQ(ReadFile(record_ + "/runs"), "newest zip\n");
    EXPECT_EQ(ReadFile(record_ + "/cwd"), tree_.Root() + "\n");
    // With -@ zip reads the names from its standard input, one to a line, so blanks in names need
    // no quoting and a long list cannot overflow the argument space.
    EXPECT_EQ(ReadFile(record_ + "/args"), archive + "\n-ruqg1\n-@\n");
    EXPECT_EQ(ReadFile(record_ + "/input"), "/abs/c\na b\nb\n");
    EXPECT_EQ(ReadFile(record_ + "/environment"), "unset unset\n");
    EXPECT_EQ(output, "zip warning: name not matched: b\n");
    EXPECT_EQ(fs::current_path(), start_);
}

TEST_F(Archives, ZipFailures)
{
    std::string archive = CurrentDirectory() + "/image/x.kzp";
    // One plain file serves two cases: as the root it cannot be entered, and as the parent of the
    // archive it cannot be made a directory.
    WriteTextFile("file", "not a directory\n");
    // Long names make the list far larger than a pipe holds: 20000 names of 200 letters plus a
    // number and a line break come to about 4.1 MB. A script that exits without reading therefore
    // leaves the writer with a broken pipe.
    std::string big_list_name(200, 'n');
    // A status from the program is handed on unchanged and without a message, as with 12, and an
    // end by signal becomes 128 plus its number, so signal 9 gives 137. Failures found by
    // drell_zip itself have their own results and an error text.
    struct Case {
        const char *what;
        std::function<void()> setup;
        std::string root, archive;
        int result;
        std::string message;
        // Rows that leave this out get the one-name list; only the last row needs the large one.
        bool big_list = false;
    } cases[] = {
        {"no zip program", [&] { fs::remove(program("vx_zip03000")); }, tree_.Root(), archive, 4,
         "Error: Cannot locate zip executable in: " + tree_.Root() + "/lib/x86_linux.lib\n"},
        {"zip program that is not executable", [&] { fs::permissions(program("vx_zip03000"), fs::perms::owner_read); },
         tree_.Root(), archive, 4, "Error: Cannot locate zip executable in: " + tree_.Root() + "/lib/x86_linux.lib\n"},
        {"nothing to do", [&] { fake_zip("cat >/dev/null; exit 12\n"); }, tree_.Root(), archive, 12, ""},
        {"ended by a signal", [&] { fake_zip("cat >/dev/null; kill -9 $$\n"); }, tree_.Root(), archive, 128 + 9, ""},
        {"root that is no directory", [] {}, CurrentDirectory() + "/file", archive, 3,
         "Error: Cannot change to directory: " + CurrentDirectory() + "/file\n"},
        {"archive directory under a file", [] {}, tree_.Root(), CurrentDirectory() + "/file/x.kzp", 2,
         "Error: Cannot create directory: " + CurrentDirectory() + "/file\n"},
        {"zip that stops reading its list", [&] { fake_zip("exit 0\n"); }, tree_.Root(), archive, 3,
         "Error: Pipe write failed.\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A working script is put back before each setup, so that what the previous case removed
        // or replaced does not decide this one.
        fake_zip("cat >/dev/null\n");
        c.setup();
        capture_.Clear();
        std::set<std::string> files = {"a"};
        for (int i = 0; c.big_list && i < 20000; ++i)
            files.insert(big_list_name + std::to_string(i));
        // In the last case the script exits with 0, yet the result is 3: a list that was not fully
        // delivered counts as a failure whatever the program's status says.
        EXPECT_EQ(drell_zip(c.root, c.archive, files), c.result);
        EXPECT_EQ(output, c.message);
        EXPECT_EQ(fs::current_path(), start_);
    }
}

int always()
{
    // Any call finds a request to stop, so the export ends at the first place where it asks.
    return 1;
}

// Asks to stop once the program has said it runs.
int once_running()
{
    // access() gives 0 when the file exists, so the comparison turns that into 1, the request to
    // stop.
    return ::access((CurrentDirectory() + "/record/pid").c_str(), F_OK) == 0;
}

TEST_F(Archives, AnInterruptStopsTheRunningZipProgramAndTheExport)
{
    drell_set_interrupt(once_running);
    // The pid is written under another name and then moved, so the file once_running() waits for
    // is complete as soon as it appears. exec makes sleep take over the shell's process, so the
    // recorded pid is that of the program left waiting and no child of a shell can outlive the
    // kill.
    fake_zip("cat >/dev/null\necho $$ > \"$RECORD/pid.part\"\nmv \"$RECORD/pid.part\" \"$RECORD/pid\"\n"
             "exec sleep 30\n");
    // 130 is 128 plus 2, the usual status for an end by SIGINT, and it is returned although the
    // program would have slept for 30 seconds.
    EXPECT_EQ(drell_zip(tree_.Root(), CurrentDirectory() + "/image/x.kzp", {"a"}), 130);
    pid_t zip_pid = std::atoi(ReadFile(record_ + "/pid").c_str());
    // atoi gives 0 for an empty or unreadable file, and kill with pid 0 addresses the test's own
    // process group, which would make the next check meaningless.
    ASSERT_GT(zip_pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. A dead child that nobody
    // has waited for still exists in this sense, so the check also covers that the program was
    // reaped.
    EXPECT_NE(::kill(zip_pid, 0), 0) << "the zip program was left running";

    // Between archives the export looks at the interrupt itself.
    drell_set_interrupt(always);
    export_test::ExportLibrary library;
    // The model list ends with a null pointer.
    const char *models[] = {"kt51", nullptr};
    std::string image = CurrentDirectory() + "/second";
    capture_.Clear();
    EXPECT_EQ(drell_main(library.Root().c_str(), image.c_str(), nullptr, nullptr, nullptr, "x86_linux", nullptr, 0, 0,
                         0, 0, 0, 0, models, 1),
              130);
    // The error follows straight after the heading, with no "writing zip file" line between them,
    // so the export stopped before its first archive.
    EXPECT_NE(output.find("\nGenerating Image Zip Files...\nError: Export interrupted.\n"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(image + "/x86_linux/services"));
    // The interrupt function outlives the test, and always() would stop later exports in the same
    // process.
    drell_set_interrupt(nullptr);
}

TEST_F(Archives, AFailedZipEndsTheExportWithItsStatus)
{
    export_test::ExportLibrary library;
    // Replaces the working wrapper that the fixture's constructor installed, so it has to come
    // after the library is laid out.
    tavre_test::WriteScript(library.Tree().PlatformLibDir() + "/vx_zip03000", "cat >/dev/null; exit 12\n");
    const char *models[] = {"kt51", nullptr};
    std::string image = CurrentDirectory() + "/image";
    // The script's status 12 passes through the zip step and comes out as the result of the whole
    // export.
    EXPECT_EQ(drell_main(library.Root().c_str(), image.c_str(), nullptr, nullptr, nullptr, "x86_linux", nullptr, 0, 0,
                         0, 0, 0, 0, models, 1),
              12);
    EXPECT_NE(output.find("  writing zip file: " + image + "/x86_linux/services/kvd1.kzp\nError: Zip failed "
                          "(status=12): " +
                          image + "/x86_linux/services/kvd1.kzp\n"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(image)) << "a failed export removes the image it began";
}

// The member of a listing, by name.
const SubsZipMember *member(const SubsZipListing &listing, const std::string &name)
{
    // The pointer given back lies inside the listing, so it is good only while the listing lives.
    for (const SubsZipMember &m : listing.members)
        if (m.name == name)
            return &m;
    return nullptr;
}

TEST_F(Archives, RelocationKeepsTheArchivedModesAndLeavesNothingBehind)
{
    tavre_test::InstallZipWrapper(tree_);
    tavre_test::InstallUnzipWrapper(tree_);
    std::string archive = CurrentDirectory() + "/m1.kzp";
    // Members carry no leading slash, as zip stores absolute paths, while the list given to the
    // relocation names the same files with it. The modes include the regular-file type: 0100775 is
    // that type with permissions 0775.
    tavre_test::WriteZip(archive, {ZipMember::File("abs/search/kt51/x86_linux/kt5101000.mdl", "%MOD kt51 01000\n"),
                                   {"abs/search/kt51/x86_linux/kt51.so", "library", 0100775},
                                   {"abs/search/kt51/doc/notes.txt", "notes", 0100664}});
    ::umask(022);

    // The umask of 022 would turn 0775 into 0755 and 0664 into 0644 for newly created files, so
    // the modes survive only if the ones in the archive are restored. The names lose everything
    // before the model's directory: "/abs/search/kt51/doc/notes.txt" becomes "kt51/doc/notes.txt".
    EXPECT_EQ(drell_fix_kvlpath_zipfile(tree_.Root(), archive,
                                        {"/abs/search/kt51/doc/notes.txt", "/abs/search/kt51/x86_linux/kt51.so",
                                         "/abs/search/kt51/x86_linux/kt5101000.mdl"}),
              0)
        << output;
    SubsZipListing listing = subs_zip_list(archive.c_str());
    ASSERT_EQ(listing.status, SubsZipStatus::Ok);
    std::vector<std::string> names = export_test::ArchiveFiles(archive);
    // Sorted because the order of members in the rewritten archive is not what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kt51/doc/notes.txt", "kt51/x86_linux/kt51.so",
                                               "kt51/x86_linux/kt5101000.mdl"}));
    for (auto [name, mode] : {std::pair<const char *, unsigned>{"kt51/doc/notes.txt", 0664u},
                              {"kt51/x86_linux/kt51.so", 0775u}}) {
        const SubsZipMember *found = member(listing, name);
        ASSERT_NE(found, nullptr) << name;
        // The upper 16 bits of the external attributes hold the Unix mode, and the mask drops the
        // file type, so 0100775 leaves 0775.
        EXPECT_EQ((found->external_attributes >> 16) & 07777, mode) << name;
    }
    EXPECT_TRUE(fs::is_empty(tmp_));
    EXPECT_EQ(fs::current_path(), start_);
}

TEST_F(Archives, RelocationFailures)
{
    tavre_test::InstallZipWrapper(tree_);
    std::string archive = CurrentDirectory() + "/m0.kzp";
    const std::set<std::string> files = {"foundry/kt51/x86_linux/kt5101000.mdl"};
    // Unlike drell_zip, the relocation does not hand on the program's status: unzip's 9 becomes 1
    // and zip's 12 becomes 4. The archive survives the failures that come before the rewriting and
    // is gone when the new zip fails.
    struct Case {
        const char *what;
        std::function<void()> setup;
        std::set<std::string> files;
        int result;
        std::string message;
        bool archive_kept;
    } cases[] = {
        {"no unzip program", [&] { fs::remove(program("vx_unzip05201")); }, files, 4,
         "Error: Cannot locate unzip executable in: " + tree_.Root() + "/lib/x86_linux.lib\n", true},
        {"unzip fails", [&] { WriteScript(program("vx_unzip05201"), "echo 'not a zipfile'; exit 9\n"); }, files, 1,
         "not a zipfile\nError: Failed to recover zipfile: " + archive + "\n", true},
        {"no description file", [] {}, {"foundry/kt51/doc/notes.txt"}, 1,
         "Internal Error: Unable to setup rename operation.\n", true},
        {"relative path outside foundry", [] {}, {"models/kt51/x86_linux/kt5101000.mdl"}, 1,
         "Internal Error: Unexpected format of full file path: models/kt51/x86_linux/kt5101000.mdl\n", true},
        {"zip fails", [&] { fake_zip("cat >/dev/null; exit 12\n"); }, files, 4,
         "Error: Failure during zip of relocated model files.\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A case may remove or replace a program or lose the archive, so both wrappers and the
        // archive are put back before each setup.
        tavre_test::InstallUnzipWrapper(tree_);
        tavre_test::InstallZipWrapper(tree_);
        tavre_test::WriteZip(archive, {ZipMember::File("foundry/kt51/x86_linux/kt5101000.mdl", "%MOD kt51\n"),
                                       ZipMember::File("foundry/kt51/doc/notes.txt", "notes\n")});
        c.setup();
        capture_.Clear();
        EXPECT_EQ(drell_fix_kvlpath_zipfile(tree_.Root(), archive, c.files), c.result);
        // The step reports, then its failure.
        std::size_t at = output.find(c.message);
        EXPECT_NE(at, std::string::npos) << output;
        // The message has to be the last thing written: progress lines may come before it, but
        // nothing may follow the failure.
        EXPECT_EQ(at + c.message.size(), output.size()) << output;
        EXPECT_EQ(fs::exists(archive), c.archive_kept);
        EXPECT_TRUE(fs::is_empty(tmp_)) << "the temporary directory is removed on every path";
        EXPECT_EQ(fs::current_path(), start_);
    }
}

TEST_F(Archives, TheArchiveListRefusesWhatZipCouldNotTake)
{
    // The list is shared by the whole process, so it is emptied before the test and again at the
    // end.
    drell_archives.clear();
    // A line break is refused because zip reads its names one to a line: "a\nb" would arrive as
    // two files, "a" and "b".
    struct Case {
        const char *archive, *file;
        int result;
        const char *message;
    } cases[] = {
        {"", "a", 9, "Internal Error: Empty or NULL zipfile passed to drell_add_zipfile().\n"},
        {"x.kzp", "", 9, "Internal Error: Empty or NULL file passed to drell_add_zipfile().\n"},
        {"x.kzp", "a\nb", 9, "Error: File name with a line break cannot be archived: a\nb\n"},
        {"x.kzp", "b", 0, ""},
        {"y.kzp", "c", 0, ""},
        {"x.kzp", "a", 0, ""},
        {"x.kzp", "b", 0, ""},
    };
    for (const Case &c : cases) {
        capture_.Clear();
        EXPECT_EQ(drell_add_zipfile(c.archive, c.file), c.result) << c.file;
        EXPECT_EQ(output, c.message);
    }
    // The three refused rows left no entry. Archives keep the order in which they were first
    // named, so x.kzp stays first although it is added to again after y.kzp, and its files b, a, b
    // collapse to the set a, b.
    ASSERT_EQ(drell_archives.size(), 2u);
    EXPECT_EQ(drell_archives[0].name, "x.kzp");
    EXPECT_EQ(drell_archives[0].files, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(drell_archives[1].name, "y.kzp");
    drell_archives.clear();
}

}  // namespace
