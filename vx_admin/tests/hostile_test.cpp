// vx_admin against outside data that tries to reach beyond the library, through the real
// tool, Debian's unzip behind the library's name and a real library tree: media whose
// records, archive members and list files hold NUL and other control bytes, media that
// bring the tool's own files of data/, and a lock file that is a link to a file outside.
// Beside the library stands a canary tree; after every run it is exactly as before,
// owners and modes included, and nothing new appears beside the library.

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_runner.h"
#include "install.h"
#include "installed_library.h"
#include "library_tree.h"
#include "medium.h"
#include "purge.h"
#include "test_files.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using tavre_test::CliRun;
using tavre_test::ZipMember;

namespace {

// Every entry below dir with its type, owner, mode and content (a link's target),
// entries under skip left out.
std::map<std::string, std::string> tree_state(const std::string &dir, const std::vector<std::string> &skip = {})
{
    std::map<std::string, std::string> state;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), dir).string();
        bool skipped = false;
        for (const std::string &name : skip)
            skipped = skipped || relative == name || relative.rfind(name + "/", 0) == 0;
        if (skipped) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0)
            continue;
        std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                           std::to_string(st.st_gid) + " ";
        if (S_ISLNK(st.st_mode))
            text += fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            text += read_file(it->path().string());
        state[relative] = text;
    }
    return state;
}

// The differences of two states, one per line.
std::string differences(const std::map<std::string, std::string> &before,
                        const std::map<std::string, std::string> &after)
{
    std::string text;
    for (const auto &[path, state] : before) {
        auto now = after.find(path);
        if (now == after.end())
            text += path + ": removed\n";
        else if (now->second != state)
            text += path + ": changed to " + now->second + "\n";
    }
    for (const auto &[path, state] : after)
        if (!before.count(path))
            text += path + ": created\n";
    return text;
}

class Hostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = current_directory();
        install_models(tree, {{"kt51", "x86_linux", {"01000", "01001"}}});
        write_file(lib("data/x86_linux.kvl"), "%PLT x86_linux\n%MOD kt51 01001\n");
        tavre_test::InstallUnzipWrapper(tree);
        tavre_test::InstallPerlWrapper(tree);
        write_file("list.txt", "kt51\n");
        // The canary beside the library: what a way out would create, change or remove.
        // The files belong to another user, as a victim's would.
        write_file("outside/x", "outside\n");
        write_file("outside/keep/y", "kept\n");
        write_file("victim", "not the tool's\n");
        for (const char *path : {"outside", "outside/x", "outside/keep", "outside/keep/y", "victim"})
            EXPECT_EQ(lchown(path, 65534, 65534), 0) << path;
        EXPECT_EQ(chmod("victim", 0644), 0);
    }

    // The working directory as it stands, the library, the medium and the tool's
    // transcript left out.
    std::map<std::string, std::string> beside() const { return tree_state(dir, {"library", "cdrom"}); }

    tavre_test::CliResult run(const std::vector<std::string> &args) const
    {
        CliRun cli;
        cli.args = {VX_ADMIN_PROGRAM};
        cli.args.insert(cli.args.end(), args.begin(), args.end());
        cli.input = "y\n";
        cli.env = {{"KVL_HOME", tree.Root()}, {"VX_ADMIN_DEBUG", std::nullopt}, {"KVL_CONFIG", std::nullopt},
                   {"UNZIP", std::nullopt}};
        return tavre_test::run_cli(cli);
    }

    tavre_test::CliResult install(const std::string &list = "list.txt") const
    {
        return run({"-install", dir + "/cdrom", tree.Root(), list});
    }

    std::string lib(const std::string &relative) const { return tree.Root() + "/" + relative; }

    // The library as it stands, the lock file left out (every verb makes it).
    std::map<std::string, std::string> library() const { return tree_state(tree.Root(), {"data/vx_admin.lock"}); }

    // A medium with kt51 01002, whose archive brings its description file, the platform's
    // version-data file kvd and the members given.
    std::string build_medium(const std::string &kvd, const std::vector<ZipMember> &members = {}) const
    {
        fs::remove_all("cdrom");
        tavre_test::Medium medium("cdrom");
        medium.AddModel({"kt51", "kt51", {{"x86_linux", {"01002"}}}});
        medium.WriteToc();
        std::vector<ZipMember> all = {ZipMember::File("models/kt51/x86_linux/kt5101002.mdl", "%MOD kt51 01002\n"),
                                      ZipMember::File("data/x86_linuxkt5101002.kvd", kvd)};
        all.insert(all.end(), members.begin(), members.end());
        return medium.AddRawArchive("x86_linux/models/kt51.kzp", all);
    }

    std::string dir;
    tavre_test::LibraryTree tree{"library"};
};

// ---- The lock --------------------------------------------------------------------------

// A lock file that is a hard link or a symbolic link to a file outside stops every verb
// before the file is touched: nothing truncated, written, given to root or made 0600.
TEST_F(Hostile, ALockFileThatIsALinkStopsTheVerb)
{
    struct LockCase {
        const char *name;
        bool hard;
        std::string refusal;  // after "Error: Cannot lock the library <root>: <lock>"
    };
    const LockCase cases[] = {
        {"hard_link", true, " has 2 links; a lock file has one\n"},
        {"symbolic_link", false, " is not a regular file\n"},
    };
    const std::vector<std::vector<std::string>> verbs = {
        {"-regenerate", "LNK"}, {"-purge", "list.txt"}, {"-check", "KVL"}, {"-install", dir + "/cdrom", tree.Root(), "list.txt"}};
    tavre_test::Medium medium("cdrom");
    medium.AddModel({"kt51", "kt51", {{"x86_linux", {"01000"}}}});
    medium.WriteToc();
    const std::string lock = lib("data/vx_admin.lock");
    for (const LockCase &c : cases) {
        for (const std::vector<std::string> &verb : verbs) {
            SCOPED_TRACE(std::string(c.name) + " " + verb[0]);
            fs::remove(lock);
            if (c.hard)
                ASSERT_EQ(link("victim", lock.c_str()), 0) << std::strerror(errno);
            else
                fs::create_symlink(dir + "/victim", lock);
            const auto before = beside();
            tavre_test::CliResult result = run(verb);
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find("Error: Cannot lock the library " + tree.Root() + ": " + lock + c.refusal),
                      std::string::npos)
                << result.output;
            EXPECT_EQ(differences(before, beside()), "");
        }
    }
}

// ---- Archive members ---------------------------------------------------------------------

// A member that holds a control character, or that names one of the files the tool keeps
// for itself (a journal the next run would carry out, the lock, the cache, a temporary
// file or stage), refuses the whole archive before anything is unpacked.
TEST_F(Hostile, AMemberWithAControlCharacterOrAnOwnNameRefusesTheArchive)
{
    struct MemberCase {
        const char *name;
        std::string member;
        std::string shown;  // as the message quotes it
        const char *why;
    };
    const char *own = "names a file the tool keeps for itself";
    const MemberCase cases[] = {
        {"journal", "data/vx_purge.pending", "data/vx_purge.pending", own},
        {"lock", "data/vx_admin.lock", "data/vx_admin.lock", own},
        {"cache", "data/vx_toc.dat", "data/vx_toc.dat", own},
        {"temporary", "data/.tavre-tmp.x86_linux.kvl.Ab12Cd", "data/.tavre-tmp.x86_linux.kvl.Ab12Cd", own},
        {"stage", "models/.tavre-stage.Ab12Cd/kt51.so", "models/.tavre-stage.Ab12Cd/kt51.so", own},
        {"nul", "..\0/made_outside/x"s, "..?/made_outside/x", "holds a control character"},
        {"escape", "models/kt51/x86_linux/\x1b]0;x\x07.mdl", "models/kt51/x86_linux/?]0;x?.mdl",
         "holds a control character"},
    };
    // A journal that would take the models away at the next run.
    const std::string journal = "# vx_admin purge: removals not yet made\nremove\tmodels\tpurge.log\n";
    for (const MemberCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = build_medium("%PLT x86_linux\n", {ZipMember::File(c.member, journal)});
        const auto outside = beside();
        const auto inside = library();
        tavre_test::CliResult result = install();
        EXPECT_EQ(result.status, INSTALL_E_ARCHIVES) << result.output;
        EXPECT_NE(result.output.find("Error: Refusing archive " + archive + ": member \"" + c.shown + "\" " + c.why +
                                     ".\n"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("Install complete"), std::string::npos) << result.output;
        EXPECT_EQ(differences(outside, beside()), "");
        EXPECT_EQ(differences(inside, library()), "");
        // Nothing was planted for the next run to act on, even a report.
        tavre_test::CliResult check = run({"-check", "KVL"});
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(differences(inside, library()), "");
    }
}

// ---- Records -----------------------------------------------------------------------------

// A record of a version-data or documentation-data file whose path holds a control
// character (a NUL ends the name the system sees: "..\0/x" is ".."), or that would make
// one of the tool's own names, is refused where it is read, with its file and line; the
// install and a later regenerate say they are incomplete, and nothing beside the library
// is created, changed or removed.
TEST_F(Hostile, ARecordWithAControlCharacterOrAnOwnNameIsRefusedWhereItIsRead)
{
    struct RecordCase {
        const char *name;
        std::string record;  // the second line of the version-data file
        std::string refusal; // the line before the one naming the file and the line
        bool documentation = false;  // the record is in a documentation-data file
    };
    const RecordCase cases[] = {
        {"directory", "%DIR ..\0/made_outside\n"s, "ERROR: Refusing a path that holds a control character: ..?/made_outside\n"},
        {"link", "%LNK keep ..\0/outside/x\n"s, "ERROR: Refusing a path that holds a control character: ..?/outside/x\n"},
        {"link_target", "%LVL ..\0/outside lib/out\n"s, "ERROR: Refusing a value that holds a control character: ..?/outside\n"},
        {"generated", "%CMD lib/x86_linux.lib/vx_unzip05201 ..\0/outside/x X\n"s,
         "ERROR: Refusing a path that holds a control character: ..?/outside/x\n"},
        {"required", "%MPC tool 01000 bin/\x1b]0;x\x07\n", "ERROR: Refusing a path that holds a control character: bin/?]0;x?\n"},
        {"journal", "%DIR data/vx_purge.pending\n",
         "ERROR: Refusing a path that names a file the tool keeps for itself: data/vx_purge.pending\n"},
        {"lock", "%LNK ../../victim data/vx_admin.lock\n",
         "ERROR: Refusing a path that names a file the tool keeps for itself: data/vx_admin.lock\n"},
        {"cache", "%CMD lib/x86_linux.lib/vx_unzip05201 data/vx_toc.dat X\n",
         "ERROR: Refusing a path that names a file the tool keeps for itself: data/vx_toc.dat\n"},
        {"document", "%DVR guide01000.pdf ..\0/outside/x\n"s,
         "ERROR: Refusing a path that holds a control character: ..?/outside/x\n", true},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(lib("data/admin01000.dvd"));
        const std::string kvd = "%PLT x86_linux\n" + (c.documentation ? "" : c.record);
        std::vector<ZipMember> members;
        if (c.documentation)
            members.push_back(ZipMember::File("data/admin01000.dvd", "# documents\n" + c.record));
        build_medium(kvd, members);
        const std::string file = lib(c.documentation ? "data/admin01000.dvd" : "data/x86_linuxkt5101002.kvd");
        const std::string said = c.refusal + "       in " + file + ", line 2\n";
        const auto outside = beside();

        tavre_test::CliResult result = install();
        EXPECT_EQ(result.status, INSTALL_E_LINKS) << result.output;
        EXPECT_NE(result.output.find(said), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Install incomplete: a directory, link or generated file was not made\n"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(differences(outside, beside()), "");
        // The tool's own files stay its own: no journal, a cache and a lock that are files.
        EXPECT_FALSE(fs::exists(fs::symlink_status(lib("data/vx_purge.pending"))));
        for (const char *own : {"data/vx_toc.dat", "data/vx_admin.lock"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lib(own)))) << own;

        tavre_test::CliResult again = run({"-regenerate", "LNK"});
        EXPECT_EQ(again.status, INSTALL_E_LINKS) << again.output;
        EXPECT_NE(again.output.find(said), std::string::npos) << again.output;
        EXPECT_EQ(differences(outside, beside()), "");
    }
}

// ---- List files --------------------------------------------------------------------------

// A model list whose words hold a control character is refused whole, at its line, by
// every verb that reads one.
TEST_F(Hostile, AModelListWithAControlCharacterIsRefusedAtItsLine)
{
    build_medium("%PLT x86_linux\n");
    write_file("list.txt", "# models\nkt51\nkt51\0/../x 01000\n"s);
    struct ListCase {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"-install", dir + "/cdrom", tree.Root(), "list.txt"}, INSTALL_E_TOC_READ,
         "Can't read file: list.txt: line 3 holds a control character"},
        {{"-purge", "list.txt"}, PURGE_E_INCOMPLETE, "Can't read file: list.txt: line 3 holds a control character"},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto inside = library();
        tavre_test::CliResult result = run(c.args);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
        EXPECT_EQ(differences(inside, library()), "");
    }
}

}  // namespace
