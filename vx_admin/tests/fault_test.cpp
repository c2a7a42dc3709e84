// vx_admin under faults, against a library with kt51 installed in four versions and the
// real session library: -install killed at random moments (every library file is then old
// or new and whole, the example host still creates kt51, and the cache names no missing
// file), -purge and -regenerate GEN killed or failed at every step of the library's door
// (after one -check KVL the library is exactly as before or as after), journals planted in
// the library refused whole, each verb run on a full file system and on one
// without a free inode (non-zero status, a true message, the old files intact), two
// installs at once, a batch purge stopped with Ctrl+C, and a hostile medium whose link
// record and member aim outside the library.  TAVRE_FAULT_TRIALS sets the number of kills
// per verb and of Ctrl+Cs (12 by default); each of those tests stops earlier when its time
// budget is spent (trial_budget.h), after at least three trials.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <cstddef>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/file.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "library_tree.h"
#include "medium.h"
#include "run_program.h"
#include "test_files.h"
#include "toc_fixture.h"
#include "trial_budget.h"
#include "unprivileged.h"

extern char **environ;

namespace fs = std::filesystem;
using tavre_test::ZipMember;

namespace {

const std::vector<std::string> kInstalled = {"01000", "01001", "01002", "01003"};
const char kNewVersion[] = "01004";

std::string kt51_library()
{
    static const std::string bytes = read_file(KT51_SO);
    return bytes;
}

// ---- The library and the medium ---------------------------------------------------

// kt51 in four versions that share one model library, the session library, the library's
// unzip and perl programs, the platform's version-data file, and a cache and a
// configuration file made by -regenerate GEN.
void lay_out_library(const tavre_test::LibraryTree &tree)
{
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    std::string model;
    for (const std::string &version : kInstalled)
        model = tree.InstallModel("kt51", version, kt51);
    tree.PlaceLibrary(KT51_SO, model, "kt51.so");
    tree.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    tavre_test::InstallUnzipWrapper(tree);
    tavre_test::InstallPerlWrapper(tree);
    write_file(tree.Root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n%MOD kellib 01000\n");
}

// A medium with kt51 01004, whose archive brings its description file and a new kt51.so
// in place of the one the installed versions use.
void lay_out_medium(tavre_test::Medium &medium, const std::string &version, const std::string &tag)
{
    medium.AddModel({"kt51", "kt51", {{"x86_linux", {version}}}});
    medium.WriteToc();
    std::string mdl = "%MOD kt51 " + version + "\n%MLB LFGT kt51.so vx_kt5101000 0\n";
    medium.AddArchive("x86_linux/models/kt51.kzp",
                      {ZipMember::File("models/kt51/x86_linux/kt51" + version + ".mdl", mdl),
                       ZipMember::File("models/kt51/x86_linux/kt51.so", kt51_library() + std::string(1 << 20, 'x') + tag)});
}

// ---- Running vx_admin --------------------------------------------------------------

std::vector<std::string> environment_for(const std::string &root, const std::vector<std::string> &extra = {})
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (name != "KVL_HOME" && name != "KVL_PATH" && name != "KVL_CONFIG" && name != "KVL_COMMAND" &&
            name != "VX_ADMIN_DEBUG" && name != "NO_PURGE" && name != "TAVRE_DOOR_FAULT" &&
            name != "TAVRE_DOOR_COUNT")
            env.push_back(text);
    }
    env.push_back("KVL_HOME=" + root);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The argument and environment vectors of a vx_admin run, owning the texts they point at.
class AdminCommand {
public:
    AdminCommand(const std::vector<std::string> &args, const std::string &root,
                 const std::vector<std::string> &extra_env = {})
        : ArgTexts_{VX_ADMIN_PROGRAM}, EnvTexts_(environment_for(root, extra_env))
    {
        ArgTexts_.insert(ArgTexts_.end(), args.begin(), args.end());
        for (std::string &text : ArgTexts_)
            Argv_.push_back(text.data());
        Argv_.push_back(nullptr);
        for (std::string &text : EnvTexts_)
            Envp_.push_back(text.data());
        Envp_.push_back(nullptr);
    }
    AdminCommand(const AdminCommand &) = delete;
    AdminCommand &operator=(const AdminCommand &) = delete;
    char *const *Argv() { return Argv_.data(); }
    char *const *Envp() { return Envp_.data(); }

private:
    std::vector<std::string> ArgTexts_, EnvTexts_;
    std::vector<char *> Argv_, Envp_;
};

// Starts vx_admin with its standard input from input_file and its output into output_file.
pid_t start_admin(const std::vector<std::string> &args, const std::string &root, const std::string &input_file,
                  const std::string &output_file, const std::vector<std::string> &extra_env = {})
{
    AdminCommand command(args, root, extra_env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int error = posix_spawn(&pid, VX_ADMIN_PROGRAM, &actions, nullptr, command.Argv(), command.Envp());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

int wait_status(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct AdminRun {
    int status;
    std::string output;
};

AdminRun run_admin(const std::vector<std::string> &args, const std::string &root,
                   const std::vector<std::string> &extra_env = {})
{
    write_file("answer.txt", "y\n");
    pid_t pid = start_admin(args, root, "answer.txt", "admin.out", extra_env);
    EXPECT_GT(pid, 0);
    int status = wait_status(pid);
    return {status, read_file("admin.out")};
}

// ---- What a library holds ------------------------------------------------------------

// Files a run makes beside the library's own: the lock, temporaries, staging
// directories, the backups of a regenerate and the journal of a change under way.
bool is_scratch(const std::string &relative)
{
    static const std::regex scratch(
        R"((.*/)?\.tavre-(tmp|stage)\..*|data/vx_admin\.lock|data/x86_linux\w{6}\.kvl|data/vx_admin\.journal)");
    return std::regex_match(relative, scratch);
}

// The files of a library by relative path; the time in a configuration file's headers
// left out.
using Snapshot = std::map<std::string, std::string>;

std::string without_times(std::string text)
{
    static const std::regex header("(# (Additions|Models removed) by Vx_Admin: )[^\n]*");
    return std::regex_replace(text, header, "$1@TIME@");
}

Snapshot snapshot(const std::string &root)
{
    Snapshot files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), root).string();
        if (is_scratch(relative)) {
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink())
            files[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[relative] = it->path().extension() == ".kvl" ? without_times(read_file(it->path().string()))
                                                                : read_file(it->path().string());
    }
    return files;
}

std::set<std::string> paths_of(const Snapshot &files)
{
    std::set<std::string> paths;
    for (const auto &entry : files)
        paths.insert(entry.first);
    return paths;
}

// Every file now is the file before or the file after, whole; none is missing that both
// have.  The failures, one per line.
std::string old_or_new(const Snapshot &now, const Snapshot &before, const Snapshot &after)
{
    std::string problems;
    for (const auto &[path, content] : now) {
        auto old_file = before.find(path);
        auto new_file = after.find(path);
        bool is_old = old_file != before.end() && old_file->second == content;
        bool is_new = new_file != after.end() && new_file->second == content;
        if (!is_old && !is_new)
            problems += path + ": neither old nor new (" + std::to_string(content.size()) + " bytes)\n";
    }
    for (const auto &[path, content] : before)
        if (after.count(path) && !now.count(path))
            problems += path + ": missing\n";
    return problems;
}

// The versions of kt51 the cache names whose description file or model library is
// missing, one per line.
std::string cache_names_missing(const std::string &root)
{
    int failed = -1;
    toc_test::TocPtr toc = toc_test::read_toc_text(read_file(root + "/data/vx_toc.dat"), &failed);
    if (failed != 0 || !toc)
        return "the cache cannot be read\n";
    std::string problems;
    for (const auto &model : toc->models)
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions) {
                std::string dir = root + "/models/" + model->name + "/" + platform->data->name + "/";
                std::vector<std::string> files = {model->name + version->name + ".mdl"};
                if (model->name == "kt51")
                    files.push_back("kt51.so");
                for (const std::string &file : files)
                    if (!fs::exists(dir + file))
                        problems += dir + file + " named by the cache is missing\n";
            }
    return problems;
}

// The example host creates kt51 and runs it a little.
std::string host_creates_kt51(const std::string &root)
{
    tavre_test::ProgramResult run =
        tavre_test::RunProgram({EXAMPLE_HOST, "60"}, {"KVL_HOME=" + root}, {}, {"KVL_PATH", "KVL_CONFIG"});
    if (run.Status != 0 || run.Output.find("Fatal") != std::string::npos)
        return "the example host failed (" + std::to_string(run.Status) + "):\n" + run.Output;
    return {};
}

// Every file of the tree group- or world-writable, one per line.
std::string writable_by_others(const std::string &root)
{
    std::string problems;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            problems += entry.path().string() + "\n";
    }
    return problems;
}

int trials()
{
    const char *text = std::getenv("TAVRE_FAULT_TRIALS");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 12;
}

// ---- The fixture ---------------------------------------------------------------------

struct Verb {
    const char *name;
    std::vector<std::string> args;  // after the program, with "@MEDIUM@" and "@LIST@"
};

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        lay_out_library(pristine);
        write_file("list.txt", "kt51\n");
        lay_out_medium(medium, kNewVersion, "new");
        AdminRun regenerated = run_admin({"-regenerate", "GEN"}, pristine.Root());
        ASSERT_EQ(regenerated.status, 0) << regenerated.output;
        for (const auto &entry : fs::directory_iterator(pristine.Root() + "/data"))
            if (std::regex_match(entry.path().filename().string(), std::regex(R"(x86_linux\w{6}\.kvl)")))
                fs::remove(entry.path());
        // A configuration file with a line of its own, which a regenerate drops.
        write_file(pristine.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n%MOD kt51 01003\n%EXE custom 00001\n");
        ASSERT_EQ(host_creates_kt51(pristine.Root()), "");
    }

    std::vector<std::string> args_of(const std::vector<std::string> &args, const std::string &root) const
    {
        std::vector<std::string> out;
        for (const std::string &arg : args)
            out.push_back(arg == "@MEDIUM@" ? medium.Root() : arg == "@LIST@" ? "list.txt" : arg == "@LIB@" ? root : arg);
        return out;
    }

    // A fresh copy of the library at path.
    std::string copy_library(const std::string &path) const
    {
        fs::remove_all(path);
        fs::copy(pristine.Root(), path, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return fs::absolute(path).string();
    }

    tavre_test::LibraryTree pristine{"pristine"};
    tavre_test::Medium medium{"medium"};
};

const Verb kVerbs[] = {
    {"install", {"-install", "@MEDIUM@", "@LIB@", "@LIST@"}},
    {"purge", {"-purge", "@LIST@"}},
    {"regenerate", {"-regenerate", "GEN"}},
};

class KilledVerb : public Faults, public ::testing::WithParamInterface<Verb> {};

// A kill at any moment leaves every file old or new and whole, a library the host can
// use, and a cache that names only what is there.
TEST_P(KilledVerb, LeavesEveryFileOldOrNewAndTheLibraryUsable)
{
    const Verb &verb = GetParam();
    const Snapshot before = snapshot(pristine.Root());

    // A run to its end gives the files after, and how long a run takes.
    std::string root = copy_library("reference");
    auto started = std::chrono::steady_clock::now();
    AdminRun complete = run_admin(args_of(verb.args, root), root);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(complete.status, 0) << complete.output;
    const Snapshot after = snapshot(root);
    ASSERT_NE(before, after);

    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    std::uniform_int_distribution<long long> moment(0, span + span / 5);
    for (tavre_test::TrialBudget kills("kills", trials(), std::chrono::seconds(20)); kills.next();) {
        root = copy_library("library");
        long long delay = moment(random);
        SCOPED_TRACE(std::string(verb.name) + " killed after " + std::to_string(delay) + " us");
        write_file("answer.txt", "y\n");
        pid_t pid = start_admin(args_of(verb.args, root), root, "answer.txt", "admin.out");
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        wait_status(pid);
        // A child of the tool (unzip) dies with it; give it the moment that takes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        EXPECT_EQ(old_or_new(snapshot(root), before, after), "");
        EXPECT_EQ(cache_names_missing(root), "");
        EXPECT_EQ(host_creates_kt51(root), "");
        if (HasFailure())
            break;
    }
}

// The purge and the regenerate are stopped at every step of the library's door instead
// (SweptVerb below).
INSTANTIATE_TEST_SUITE_P(Verbs, KilledVerb, ::testing::Values(kVerbs[0]),
                         [](const ::testing::TestParamInfo<Verb> &info) { return std::string(info.param.name); });

// ---- Every step of a verb -------------------------------------------------------------
//
// Every file operation a verb makes on its library goes through one door, which counts
// them (TAVRE_DOOR_COUNT) and can make the nth fail or kill the process (TAVRE_DOOR_FAULT).
// A sweep stops the verb at each step in turn, lets one -check KVL run (which finishes a
// journal left behind), and then requires the library exactly as before the verb or
// exactly as after a run to its end, with no error in its configuration and nothing of
// the tool's own left in it.

struct DoorCounts {
    long steps = 0;
    long syncs = 0;
};

DoorCounts door_counts(const std::string &file)
{
    DoorCounts counts;
    std::istringstream(read_file(file)) >> counts.steps >> counts.syncs;
    return counts;
}

// The tool's own files that a finished run leaves nowhere in the library, one per line.
std::string debris(const std::string &root)
{
    static const std::regex own(R"(\.tavre-(tmp|stage)\..*|vx_admin\.journal.*|vx_purge\.pending)");
    std::string found;
    for (const auto &entry : fs::recursive_directory_iterator(root))
        if (std::regex_match(entry.path().filename().string(), own))
            found += fs::relative(entry.path(), root).string() + "\n";
    return found;
}

// What a sweep requires of a library after the faulty run and one -check KVL.
void expect_before_or_after(const std::string &root, const Snapshot &before, const Snapshot &after,
                            const AdminRun &faulty, const AdminRun &check)
{
    const Snapshot now = snapshot(root);
    EXPECT_TRUE(now == before || now == after)
        << "as before:\n" << old_or_new(now, before, before) << "as after:\n" << old_or_new(now, after, after)
        << faulty.output << check.output;
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("\n0 errors found\n"), std::string::npos) << check.output;
    EXPECT_EQ(debris(root), "") << check.output;
}

// Every step in the plain build; a sanitizer build, several times slower, takes every
// twelfth (TAVRE_SWEEP_STRIDE chooses another).
long sweep_stride()
{
    if (const char *text = std::getenv("TAVRE_SWEEP_STRIDE"))
        return std::max(1L, std::atol(text));
#if defined(__SANITIZE_ADDRESS__)
    return 12;
#else
    return 1;
#endif
}

// The steps of one sweep are shared among a few tests, each taking every third, so that
// each stays short on a busy machine.
constexpr long kSweepShares = 3;

struct VerbSweep {
    std::string name;
    Verb verb;
    const char *fault;  // "kill", "enospc", "eio" or "eio-sync"
    long share;         // the first step this test takes, from 1 to kSweepShares
    // Failures only from the verb's own transaction on: the generation of a regenerate
    // passes over a model directory it cannot examine (it warns and goes on), so a failed
    // read there gives a smaller library, not a torn one.
    bool from_transaction;
};

// Whether a stage of the tool lies in the library's data directory.
bool has_stage(const std::string &root)
{
    for (const auto &entry : fs::directory_iterator(root + "/data"))
        if (entry.path().filename().string().rfind(".tavre-stage.", 0) == 0)
            return true;
    return false;
}

class SweptVerb : public Faults, public ::testing::WithParamInterface<VerbSweep> {};

TEST_P(SweptVerb, EveryStepLeavesTheLibraryBeforeOrAfter)
{
    const VerbSweep &sweep = GetParam();
    const std::string fault = sweep.fault;
    // A product the version-data file names but the library lacks is a configuration error
    // once a regenerate writes its line: the sweep's library checks clean before and after.
    write_file(pristine.Root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n");
    const Snapshot before = snapshot(pristine.Root());
    ASSERT_NE(run_admin({"-check", "KVL"}, pristine.Root()).output.find("\n0 errors found\n"), std::string::npos);

    std::string root = copy_library("reference");
    const std::string count_file = fs::absolute("door.count").string();
    AdminRun complete = run_admin(args_of(sweep.verb.args, root), root, {"TAVRE_DOOR_COUNT=" + count_file});
    ASSERT_EQ(complete.status, 0) << complete.output;
    const Snapshot after = snapshot(root);
    ASSERT_NE(before, after);
    const DoorCounts counts = door_counts(count_file);
    const long last = fault == "eio-sync" ? counts.syncs : counts.steps;
    ASSERT_GT(last, 0) << read_file(count_file);

    // The first step of the transaction: the first at which a kill finds the stage made.
    long first = 1;
    if (sweep.from_transaction && fault != "eio-sync") {
        long low = 1, high = last;
        while (low < high) {
            long middle = (low + high) / 2;
            root = copy_library("library");
            run_admin(args_of(sweep.verb.args, root), root, {"TAVRE_DOOR_FAULT=" + std::to_string(middle + 1) + ":kill"});
            if (has_stage(root))
                high = middle;
            else
                low = middle + 1;
        }
        first = low;
    }
    for (long n = first + sweep.share - 1; n <= last; n += kSweepShares * sweep_stride()) {
        SCOPED_TRACE(std::string(sweep.verb.name) + " with " + fault + " at step " + std::to_string(n) + " of " +
                     std::to_string(last));
        root = copy_library("library");
        AdminRun faulty =
            run_admin(args_of(sweep.verb.args, root), root, {"TAVRE_DOOR_FAULT=" + std::to_string(n) + ":" + fault});
        // A failed step fails the verb; only a read whose failure the tool passes over
        // (a file taken as missing) may leave it succeeding, and then it did all it says.
        if (fault == "kill") {
            EXPECT_EQ(faulty.status, 128 + SIGKILL) << faulty.output;
        } else if (faulty.status == 0) {
            EXPECT_TRUE(snapshot(root) == after) << faulty.output;
        }
        AdminRun check = run_admin({"-check", "KVL"}, root);
        expect_before_or_after(root, before, after, faulty, check);
        if (HasFailure())
            break;
    }
}

std::vector<VerbSweep> sweep_cases()
{
    const Verb verbs[] = {{"purge", {"-purge", "@LIST@"}}, {"regenerate", {"-regenerate", "GEN"}}};
    std::vector<VerbSweep> cases;
    for (const Verb &verb : verbs)
        for (const char *fault : {"kill", "enospc", "eio", "eio-sync"})
            for (long share = 1; share <= kSweepShares; ++share) {
                std::string name = std::string(verb.name) + "_" + fault + "_" + std::to_string(share);
                std::replace(name.begin(), name.end(), '-', '_');
                cases.push_back({name, verb, fault, share, std::string(verb.name) == "regenerate"});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, SweptVerb, ::testing::ValuesIn(sweep_cases()),
                         [](const ::testing::TestParamInfo<VerbSweep> &info) { return info.param.name; });

// ---- Full file systems ------------------------------------------------------------------

// A small tmpfs of its own under the working directory, unmounted when the object goes.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string &options) : path_(fs::absolute("small").string())
    {
        fs::create_directories(path_);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    bool mounted_ = false;
};

struct Exhaustion {
    const char *name;
    const char *options;  // of the tmpfs
    bool inodes;          // fill the inodes, else the blocks
};

struct FullCase {
    const char *verb;
    std::vector<std::string> args;
    const char *message;  // what the run must print (a regular expression)
    bool reason;          // the tool writes the files itself and names the system's reason
};

class FullFileSystem : public Faults, public ::testing::WithParamInterface<Exhaustion> {};

TEST_P(FullFileSystem, EveryVerbFailsSaysWhyAndKeepsTheOldFiles)
{
    const Exhaustion &exhaustion = GetParam();
    SmallFileSystem small(exhaustion.options);
    if (!small.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    const FullCase cases[] = {
        // The unzip program unpacks: its exit status is all the tool learns.
        {"install", {"-install", "@MEDIUM@", "@LIB@", "@LIST@"}, R"(\nInstall did not complete!!!)", false},
        {"purge", {"-purge", "@LIST@"}, R"(\*\*\* The KVL file will not be updated\. \*\*\*\n)", true},
        // Without an inode even the stage cannot be made; the cache is not written when
        // the configuration file cannot be.
        {"regenerate", {"-regenerate", "GEN"},
         R"((\*\*\* The KVL file will not be updated\. \*\*\*|Warning: Can't update file: \S+)\n)", true},
    };
    const Snapshot before = snapshot(pristine.Root());
    for (const FullCase &c : cases) {
        SCOPED_TRACE(c.verb);
        std::string root = small.path() + "/library";
        fs::remove_all(root);
        for (const auto &entry : fs::directory_iterator(small.path()))
            fs::remove_all(entry.path());
        fs::copy(pristine.Root(), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Fill what is left.
        if (exhaustion.inodes) {
            for (int i = 0;; ++i) {
                int fd = open((small.path() + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0)
                    break;
                close(fd);
            }
        } else {
            int fd = open((small.path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            std::string block(1 << 16, 'f');
            while (write(fd, block.data(), block.size()) > 0) {
            }
            while (write(fd, block.data(), 1) > 0) {
            }
            close(fd);
        }
        AdminRun run = run_admin(args_of(c.args, root), root);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_TRUE(std::regex_search(run.output, std::regex(c.message))) << run.output;
        // No word of success, and the system's own reason where the tool itself wrote.
        EXPECT_FALSE(std::regex_search(run.output, std::regex(R"((^|\n)(Install complete|Purge complete|Regeneration Complete\.)\n)")))
            << run.output;
        if (c.reason) {
            EXPECT_NE(run.output.find(std::strerror(ENOSPC)), std::string::npos) << run.output;
        }
        EXPECT_EQ(old_or_new(snapshot(root), before, before), "") << run.output;
        EXPECT_EQ(cache_names_missing(root), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Exhaustions, FullFileSystem,
                         ::testing::Values(Exhaustion{"no_space", "size=48m,mode=0755", false},
                                           Exhaustion{"no_inode", "size=256m,nr_inodes=400,mode=0755", true}),
                         [](const ::testing::TestParamInfo<Exhaustion> &info) { return std::string(info.param.name); });

// ---- Two administrators ------------------------------------------------------------

// The holder is named for what it is: this test process is not an administrator, a
// purge waiting at its question is.
TEST_F(Faults, ASecondAdministratorIsRefusedWhileTheFirstHoldsTheLibrary)
{
    std::string root = copy_library("library");
    const Snapshot before = snapshot(root);
    int fd = open((root + "/data/vx_admin.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string refusal = "Error: The library " + root + " is in use by another process (pid " +
                                std::to_string(getpid()) + ").\nTry again when it has finished.\n";
    for (const Verb &verb : kVerbs) {
        AdminRun run = run_admin(args_of(verb.args, root), root);
        EXPECT_EQ(run.status, 1) << verb.name << "\n" << run.output;
        EXPECT_NE(run.output.find(refusal), std::string::npos) << verb.name << "\n" << run.output;
    }
    close(fd);
    EXPECT_EQ(old_or_new(snapshot(root), before, before), "");

    // A purge holds the library while it waits for its answer on a pipe.
    ASSERT_EQ(mkfifo("answer.fifo", 0600), 0);
    int answer = open("answer.fifo", O_RDWR);
    ASSERT_GE(answer, 0);
    pid_t purge = start_admin({"-purge", "list.txt"}, root, "answer.fifo", "purge.out");
    ASSERT_GT(purge, 0);
    for (int wait = 0; wait < 6000 && read_file("purge.out").find("Yes(y)/No(n)\n") == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    AdminRun second = run_admin({"-regenerate", "GEN"}, root);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("Error: The library " + root + " is in use by another administrator (vx_admin process " +
                                 std::to_string(purge) + ").\nTry again when it has finished.\n"),
              std::string::npos)
        << second.output;
    ASSERT_EQ(write(answer, "n\n", 2), 2);
    close(answer);
    EXPECT_EQ(wait_status(purge), 1) << read_file("purge.out");
    EXPECT_EQ(old_or_new(snapshot(root), before, before), "");
}

// ---- Another user ------------------------------------------------------------------

// Runs body in a child process as the user and group 65534 (the tests run as root); the
// child's exit status.
int as_nobody(const std::function<int()> &body)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(90);
        _exit(body());
    }
    return wait_status(pid);
}

// vx_admin run by the user 65534, its output in output_file.
AdminRun run_admin_as_nobody(const std::vector<std::string> &args, const std::string &root)
{
    write_file("nobody.out", "");
    chmod("nobody.out", 0666);
    int status = as_nobody([&] {
        int out = open("nobody.out", O_WRONLY | O_TRUNC);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            return 91;
        AdminCommand command(args, root);
        execve(VX_ADMIN_PROGRAM, command.Argv(), command.Envp());
        return 92;
    });
    return {status, read_file("nobody.out")};
}

// Whoever may not change the library cannot open its lock file either, so cannot hold
// it and keep the administrators out; a lock file an older tool left open to everyone is
// closed by the next run that changes the library.
TEST_F(Faults, OnlyThoseWhoMayChangeTheLibraryCanOpenItsLock)
{
    ASSERT_EQ(chmod(".", 0755), 0);
    const std::string lock_name = "/data/vx_admin.lock";
    for (const Verb &verb : kVerbs) {
        for (bool older : {false, true}) {
            SCOPED_TRACE(std::string(verb.name) + (older ? " after an older tool" : " without a lock file"));
            std::string root = copy_library("library");
            const std::string lock = root + lock_name;
            fs::remove(lock);
            if (older) {
                write_file(lock, "1\n");
                ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
                ASSERT_EQ(as_nobody([&] { return open(lock.c_str(), O_RDONLY) >= 0 ? 0 : 1; }), 0);
            }
            AdminRun run = run_admin(args_of(verb.args, root), root);
            EXPECT_EQ(run.status, 0) << run.output;
            struct stat st;
            ASSERT_EQ(stat(lock.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
            // The user reaches the library's other files, but not its lock.
            int opened = as_nobody([&] {
                if (open((root + "/data/vx_toc.dat").c_str(), O_RDONLY) < 0)
                    return 2;
                int fd = open(lock.c_str(), O_RDONLY);
                if (fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0)
                    return 3;
                return fd < 0 && errno == EACCES ? 0 : 4;
            });
            EXPECT_EQ(opened, 0);
            AdminRun again = run_admin({"-regenerate", "GEN"}, root);
            EXPECT_EQ(again.status, 0) << again.output;
        }
    }
}

// A user who may not write the library's data directory is told the true reason the
// lock cannot be made: permission, not a missing file.
TEST_F(Faults, AUserWhoMayNotWriteTheLibraryIsToldWhy)
{
    ASSERT_EQ(chmod(".", 0755), 0);
    std::string root = copy_library("library");
    fs::remove(root + "/data/vx_admin.lock");
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);  // the root passes the tool's first check
    const Snapshot before = snapshot(root);
    AdminRun run = run_admin_as_nobody({"-regenerate", "GEN"}, root);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Error: Cannot lock the library " + root + ": " + root + "/data/vx_admin.lock: " +
                              std::strerror(EACCES) + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(old_or_new(snapshot(root), before, before), "");
}

// Two installs of different versions started together: one may be refused, none is lost.
TEST_F(Faults, TwoInstallsAtOnceLoseNoVersion)
{
    tavre_test::Medium second("second");
    lay_out_medium(second, "01005", "second");
    for (tavre_test::TrialBudget rounds("rounds", 5, std::chrono::seconds(20)); rounds.next();) {
        SCOPED_TRACE("round " + std::to_string(rounds.index()));
        std::string root = copy_library("library");
        write_file("answer.txt", "");
        pid_t first = start_admin({"-install", medium.Root(), root, "list.txt"}, root, "answer.txt", "first.out");
        pid_t other = start_admin({"-install", second.Root(), root, "list.txt"}, root, "answer.txt", "second.out");
        int first_status = wait_status(first);
        int other_status = wait_status(other);
        std::map<std::string, int> installed = {{kNewVersion, first_status}, {"01005", other_status}};
        std::string outputs = read_file("first.out") + read_file("second.out");
        EXPECT_TRUE(first_status == 0 || other_status == 0) << outputs;

        int failed = -1;
        toc_test::TocPtr toc = toc_test::read_toc_text(read_file(root + "/data/vx_toc.dat"), &failed);
        ASSERT_EQ(failed, 0);
        std::set<std::string> versions;
        for (const auto &model : toc->models)
            for (const auto &platform : model->platforms)
                for (const auto &version : platform->versions)
                    versions.insert(version->name);
        for (const auto &[version, status] : installed) {
            if (status == 0)
                EXPECT_TRUE(versions.count(version)) << version << "\n" << outputs;
            else
                EXPECT_EQ(status, 1) << outputs;
        }
        EXPECT_EQ(cache_names_missing(root), "");
    }
}

// ---- Ctrl+C in a batch purge ---------------------------------------------------------

TEST_F(Faults, ACtrlCStopsABatchPurgeWithTheCacheAndConfigurationInStep)
{
    for (tavre_test::TrialBudget interrupts("interrupts", trials(), std::chrono::seconds(20)); interrupts.next();) {
        const int trial = interrupts.index();
        std::string root = copy_library("library");
        write_file("answer.txt", "y\n");
        pid_t pid = start_admin({"-purge", "list.txt"}, root, "answer.txt", "admin.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * trial));
        kill(pid, SIGINT);
        int status = wait_status(pid);
        std::string output = read_file("admin.out");
        SCOPED_TRACE("Ctrl+C after " + std::to_string(5 * trial) + " ms, status " + std::to_string(status));
        EXPECT_TRUE(status == 0 || status == 2 || status == 130) << output;
        EXPECT_EQ(cache_names_missing(root), "") << output;
        // Every version a configuration line still names is installed.
        std::string kvl = read_file(root + "/data/x86_linux.kvl");
        std::smatch mod;
        for (auto it = kvl.cbegin(); std::regex_search(it, kvl.cend(), mod, std::regex(R"(\n%MOD kt51 (\d{5}))"));
             it = mod.suffix().first)
            EXPECT_TRUE(fs::exists(root + "/models/kt51/x86_linux/kt51" + mod[1].str() + ".mdl")) << mod[1] << "\n" << kvl;
        EXPECT_EQ(host_creates_kt51(root), "") << output;
        if (HasFailure())
            break;
    }
}

// ---- A purge killed at its first removal -----------------------------------------------

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;
#endif

// Starts vx_admin under a seccomp filter that kills it at its first unlinkat, the call
// that removes a library file; input and output as start_admin's.
pid_t start_admin_killed_at_first_removal(const std::vector<std::string> &args, const std::string &root)
{
    AdminCommand command(args, root);
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("answer.txt", O_RDONLY);
        int out = open("admin.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(125);
        // The kill must leave no core file behind.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            _exit(126);
        execve(VX_ADMIN_PROGRAM, command.Argv(), command.Envp());
        _exit(127);
    }
    return pid;
}

// The "model version" pairs the cache names.
std::set<std::string> cache_versions(const std::string &root)
{
    int failed = -1;
    toc_test::TocPtr toc = toc_test::read_toc_text(read_file(root + "/data/vx_toc.dat"), &failed);
    std::set<std::string> versions;
    if (failed != 0 || !toc)
        return {"the cache cannot be read"};
    for (const auto &model : toc->models)
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions)
                versions.insert(model->name + " " + version->name);
    return versions;
}

// A purge killed when its first file goes, after the configuration file and the cache
// stopped naming the purged versions: whichever run holds the library next finishes the
// removals, says so, and leaves exactly the files and the cache of a purge run to its end.
TEST_F(Faults, APurgeKilledAtItsFirstRemovalIsFinishedByTheNextRun)
{
    if (kAuditArch == 0)
        GTEST_SKIP() << "no seccomp architecture known for this machine";
    const std::string reference = copy_library("reference");
    AdminRun complete = run_admin({"-purge", "list.txt"}, reference);
    ASSERT_EQ(complete.status, 0) << complete.output;
    const std::set<std::string> kept_files = paths_of(snapshot(reference));
    const std::set<std::string> kept_versions = cache_versions(reference);
    ASSERT_EQ(kept_versions, (std::set<std::string>{"kt51 01002", "kt51 01003"}));

    const std::vector<std::vector<std::string>> next_runs = {
        {"-purge", "list.txt"}, {"-check", "KVL"}, {"-regenerate", "GEN"}};
    for (const std::vector<std::string> &next : next_runs) {
        SCOPED_TRACE("then " + next[0]);
        std::string root = copy_library("library");
        write_file("answer.txt", "y\n");
        pid_t pid = start_admin_killed_at_first_removal({"-purge", "list.txt"}, root);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(wait_status(pid), 128 + SIGSYS) << read_file("admin.out");
        // Killed with the removals still to make.
        ASSERT_TRUE(fs::exists(root + "/models/kt51/x86_linux/kt5101001.mdl"));
        EXPECT_TRUE(fs::exists(root + "/data/vx_admin.journal"));

        AdminRun run = run_admin(next, root);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Finishing a purge that was stopped before its removals"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("The stopped purge is finished."), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(root + "/data/vx_admin.journal"));
        EXPECT_FALSE(fs::exists(root + "/models/kt51/x86_linux/kt5101000.mdl"));
        EXPECT_FALSE(fs::exists(root + "/models/kt51/x86_linux/kt5101001.mdl"));
        EXPECT_EQ(paths_of(snapshot(root)), kept_files);
        EXPECT_EQ(cache_versions(root), kept_versions);
        EXPECT_EQ(cache_names_missing(root), "");
        EXPECT_EQ(host_creates_kt51(root), "");
    }
}

// ---- A hostile journal -------------------------------------------------------------------

// The files below a directory by relative path, for a tree beside the library that
// nothing may change.
Snapshot canary_snapshot(const std::string &directory)
{
    Snapshot files;
    for (const auto &entry : fs::recursive_directory_iterator(directory))
        files[fs::relative(entry.path(), directory).string()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
            : entry.is_regular_file() ? read_file(entry.path().string())
                                      : "(directory)";
    return files;
}

// A journal (or the purge's older record) planted in data/ by someone who may write it,
// with a stage that holds a file ready to be renamed: each asks for one change its verb
// never makes.  The next run refuses it whole: nothing in or beside the library changes,
// it is put aside, and every later run says where.
struct HostileJournal {
    const char *name;
    const char *file;  // in data/
    std::string text;  // "@CANARY@" stands for the tree beside the library
};

std::vector<HostileJournal> hostile_journals()
{
    const std::string head = "# vx_admin journal 1\nverb\tpurge\nstage\tdata/.tavre-stage.hostile\n";
    const std::string version = "version\tdata/x86_linux.kvl\tx86_linux\tkt51\tx86_linux\t01000\n";
    const std::string record = "# vx_admin purge: removals not yet made\n";
    const std::string install = "# vx_admin journal 1\nverb\tinstall\nstage\tdata/.tavre-stage.hostile\n";
    return {
        {"nul_removal", "vx_admin.journal", head + version + "remove\t..\\x00/canary/tree\t\nend\n"},
        {"absolute_configuration", "vx_admin.journal",
         head + "version\t@CANARY@/victim.kvl\tx86_linux\tkt51\tx86_linux\t01000\n" +
             "rename\t1.x86_linux.kvl\t@CANARY@/victim.kvl\nend\n"},
        {"models_removed", "vx_admin.journal", head + version + "remove\tmodels\t\nend\n"},
        {"data_removed", "vx_admin.journal", head + version + "remove\tdata\t\nend\n"},
        {"session_library_removed", "vx_admin.journal",
         head + version + "remove\tlib/x86_linux.lib/libtavre.so\t\nend\n"},
        {"rename_from_outside_the_stage", "vx_admin.journal",
         head + "rename\t../../../canary/victim.kvl\tdata/x86_linux.kvl\nend\n"},
        {"stage_outside_data", "vx_admin.journal",
         "# vx_admin journal 1\nverb\tpurge\nstage\t../canary\nrename\tvictim.kvl\tdata/x86_linux.kvl\nend\n"},
        {"rename_over_the_lock", "vx_admin.journal", head + "rename\t1.x86_linux.kvl\tdata/vx_admin.lock\nend\n"},
        {"removal_in_a_regenerate", "vx_admin.journal",
         "# vx_admin journal 1\nverb\tregenerate\nstage\tdata/.tavre-stage.hostile\n"
         "remove\tmodels/kt51/x86_linux/kt5101000.mdl\t\nend\n"},
        {"directory_in_an_install", "vx_admin.journal", install + "mkdir\tmodels/kt51/made\t0755\nend\n"},
        {"link_in_an_install", "vx_admin.journal",
         install + "symlink\tkt5101000.mdl\tmodels/kt51/x86_linux/linked.mdl\nend\n"},
        {"install_over_a_stage", "vx_admin.journal",
         install + "rename\t1.x86_linux.kvl\tdata/.tavre-stage.other/x86_linux.kvl\nend\n"},
        {"record_nul_removal", "vx_purge.pending", record + "remove\t..\\x00/canary/tree\tx\n"},
        {"record_absolute_configuration", "vx_purge.pending",
         record + "version\t@CANARY@/victim.kvl\tx86_linux\tkt51\tx86_linux\t01000\n"},
        {"record_models_removed", "vx_purge.pending", record + "remove\tmodels\tx\n"},
        {"record_data_removed", "vx_purge.pending", record + "remove\tdata\tx\n"},
        {"record_session_library_removed", "vx_purge.pending", record + "remove\tlib/x86_linux.lib/libtavre.so\tx\n"},
    };
}

class PlantedJournal : public Faults, public ::testing::WithParamInterface<HostileJournal> {};

TEST_P(PlantedJournal, IsRefusedWholeAndChangesNothing)
{
    const HostileJournal &c = GetParam();
    const std::string canary = fs::absolute("canary").string();
    write_file(canary + "/victim.kvl", "%PLT x86_linux\n%MOD kt51 01000\n");
    write_file(canary + "/tree/x", "canary\n");
    const Snapshot canary_before = canary_snapshot(canary);
    const std::string root = copy_library("library");
    const Snapshot before = snapshot(root);
    const std::string text = std::regex_replace(c.text, std::regex("@CANARY@"), canary);
    write_file(root + "/data/.tavre-stage.hostile/1.x86_linux.kvl", "%PLT x86_linux\n%MOD injected 00001\n");
    write_file(root + "/data/" + c.file, text);

    const std::string aside = root + "/data/vx_admin.journal.refused";
    AdminRun first = run_admin({"-check", "KVL"}, root);
    EXPECT_EQ(read_file(aside), text) << first.output;
    EXPECT_FALSE(fs::exists(root + "/data/" + c.file));
    EXPECT_NE(first.output.find(aside), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("is finished"), std::string::npos) << first.output;
    EXPECT_EQ(canary_snapshot(canary), canary_before);
    Snapshot now = snapshot(root);
    now.erase("data/vx_admin.journal.refused");
    EXPECT_EQ(now, before) << old_or_new(now, before, before);
    // Every later run says so, a writing verb too.
    for (const std::vector<std::string> &later :
         {std::vector<std::string>{"-check", "KVL"}, std::vector<std::string>{"-purge", "list.txt"}}) {
        AdminRun run = run_admin(later, root);
        EXPECT_NE(run.output.find("Error: A refused journal lies in " + aside), std::string::npos)
            << later[0] << "\n" << run.output;
    }
    EXPECT_EQ(canary_snapshot(canary), canary_before);
}

INSTANTIATE_TEST_SUITE_P(Journals, PlantedJournal, ::testing::ValuesIn(hostile_journals()),
                         [](const ::testing::TestParamInfo<HostileJournal> &info) { return std::string(info.param.name); });

// ---- A hostile medium -------------------------------------------------------------

// A link into the library that leads out, made by a data file of one medium, and an
// archive member under it on the next: nothing is written outside, and the install says
// why.
TEST_F(Faults, AHostileMediumWritesNothingOutsideTheLibrary)
{
    std::string root = copy_library("library");
    fs::create_directories("outside");
    const std::string outside = fs::absolute("outside").string();

    tavre_test::Medium linking("linking");
    linking.AddModel({"evil", "evil", {{"x86_linux", {"01000"}}}});
    linking.WriteToc();
    linking.AddArchive("x86_linux/models/evil.kzp",
                       {ZipMember::File("models/evil/x86_linux/evil01000.mdl", "%MOD evil 01000\n"),
                        ZipMember::File("data/x86_linuxevil01000.kvd", "%PLT x86_linux\n%LNK " + outside + " lib/escape\n")});
    write_file("evil.txt", "evil\n");
    AdminRun first = run_admin({"-install", linking.Root(), root, "evil.txt"}, root);
    EXPECT_NE(first.output.find("ERROR: Refusing a path outside the library: " + outside + "\n"), std::string::npos)
        << first.output;
    EXPECT_FALSE(fs::is_symlink(root + "/lib/escape"));

    // A library where such a link stands already, from an older tool.
    fs::remove_all(root + "/lib/escape");
    fs::create_directory_symlink(outside, root + "/lib/escape");
    tavre_test::Medium writing("writing");
    writing.AddModel({"evil", "evil", {{"x86_linux", {"01001"}}}});
    writing.WriteToc();
    writing.AddArchive("x86_linux/models/evil.kzp",
                       {ZipMember::File("models/evil/x86_linux/evil01001.mdl", "%MOD evil 01001\n"),
                        ZipMember::File("lib/escape/planted.txt", "planted\n")});
    AdminRun second = run_admin({"-install", writing.Root(), root, "evil.txt"}, root);
    EXPECT_NE(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("ERROR: Refusing a path outside the library: lib/escape\n"), std::string::npos)
        << second.output;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(cache_names_missing(root), "");
}

// Every symbolic link of the tree whose target, as the system resolves it, lies outside
// root, one per line.
std::string links_leading_out(const std::string &root)
{
    const std::string top = fs::canonical(root).string() + "/";
    std::string problems;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink())
            continue;
        std::error_code error;
        std::string resolved = fs::weakly_canonical(it->path(), error).string();
        if (error || (resolved + "/").compare(0, top.size(), top) != 0)
            problems += it->path().string() + " -> " + fs::read_symlink(it->path()).string() + "\n";
    }
    return problems;
}

// A chain of links that only leaves the library when it is followed as the system does:
// "lib/up" is the root itself, so "up/../outside" beside it goes out although its text
// stays in.  The records are taken in the order of their link paths, so some links are
// made before the link they pass through (only the check after all were made can see
// them) and one after it (refused at once).  A %CMD template reached through such a link
// is not read.  Nothing links out of the library, nothing is copied in, each refusal
// names the target, and the install does not call itself complete.
TEST_F(Faults, ALinkChainThroughTheLibraryRootLeadsNowhereOutside)
{
    std::string root = copy_library("library");
    fs::create_directories("outside");
    write_file("secret", "root only\n");
    ASSERT_EQ(chmod("secret", 0600), 0);

    const std::string records = "%PLT x86_linux\n"
                                "%DIR a/b/c/d/e/f/g/h\n"
                                "%LNK .. lib/up\n"
                                "%LNK up/../outside lib/sib\n"
                                "%LNK up/../secret lib/sec\n"
                                "%LNK up/../outside lib/zz\n"
                                "%LNK ../../../../../../../../lib/sib/file a/b/c/d/e/f/g/h/pw\n"
                                "%CMD lib/sec data/leak.txt X\n";
    tavre_test::Medium chain("chain");
    chain.AddModel({"chain", "chain", {{"x86_linux", {"01000"}}}});
    chain.WriteToc();
    chain.AddArchive("x86_linux/models/chain.kzp",
                     {ZipMember::File("models/chain/x86_linux/chain01000.mdl", "%MOD chain 01000\n"),
                      ZipMember::File("data/x86_linuxchain01000.kvd", records)});
    write_file("chain.txt", "chain\n");
    AdminRun run = run_admin({"-install", chain.Root(), root, "chain.txt"}, root);

    EXPECT_EQ(run.status, 11) << run.output;
    EXPECT_EQ(run.output.find("Install complete"), std::string::npos) << run.output;
    for (const char *target : {"lib/sec", "up/../outside", "up/../secret", "../../../../../../../../lib/sib/file"})
        EXPECT_NE(run.output.find(std::string("ERROR: Refusing a path outside the library: ") + target + "\n"),
                  std::string::npos)
            << target << "\n" << run.output;
    EXPECT_EQ(links_leading_out(root), "");
    EXPECT_FALSE(fs::exists(root + "/data/leak.txt"));
    // The link into the library's own root is no way out by itself, and stays.
    EXPECT_EQ(fs::read_symlink(root + "/lib/up"), "..");
    EXPECT_TRUE(fs::is_empty("outside"));
    EXPECT_EQ(cache_names_missing(root), "");
}

// A configuration file planted as a link to a file outside the library: no verb writes
// through it, each stops before it changes anything, names the link and its target, and
// fails.
TEST_F(Faults, AConfigurationLinkOutOfTheLibraryIsNeverWrittenThrough)
{
    const std::string outside = fs::absolute("outside.kvl").string();
    const std::string text = "%PLT x86_linux\n# not the library's\n";
    for (const Verb &verb : kVerbs) {
        SCOPED_TRACE(verb.name);
        std::string root = copy_library("library");
        const std::string kvl = root + "/data/x86_linux.kvl";
        write_file(outside, text);
        fs::remove(kvl);
        fs::create_symlink(outside, kvl);
        const Snapshot before = snapshot(root);
        AdminRun run = run_admin(args_of(verb.args, root), root);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("ERROR: Refusing a link outside the library: " + kvl + " -> " + outside + "\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(read_file(outside), text);
        EXPECT_TRUE(fs::is_symlink(kvl));
        EXPECT_EQ(old_or_new(snapshot(root), before, before), "") << run.output;
    }
}

// Every entry below dir with its kind and content (a link's target), one per line: a tree
// beside the library compared before and after.
std::string tree_listing(const std::string &dir)
{
    std::string listing;
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = fs::relative(it->path(), dir).string();
        if (it->is_symlink())
            line += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            line += "/";
        else
            line += ": " + read_file(it->path().string());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string &line : lines)
        listing += line + "\n";
    return listing;
}

// A medium of one model whose archive brings the model's description file and any other
// members given.
void lay_out_small_medium(tavre_test::Medium &medium, const std::string &model, std::vector<ZipMember> members,
                          const std::string &product = "")
{
    medium.AddModel({model, model, {{"x86_linux", {"01000"}}}});
    medium.WriteToc();
    if (!product.empty())
        medium.AddFile("banner.cfg", "%VND Kelvane\n%PID " + product + "\n");
    members.push_back(ZipMember::File("models/" + model + "/x86_linux/" + model + "01000.mdl",
                                      "%MOD " + model + " 01000\n"));
    medium.AddArchive("x86_linux/models/" + model + ".kzp", members);
    write_file(model + ".txt", model + "\n");
}

// A link made by a version-data record, and one through it that stays inside while it is
// checked; a documentation record, applied later, turns the first back to the library's
// root, and the second then leads out (to "canary" beside the library).  Once every
// record is applied each link of the library is resolved again: that one is removed and
// the install is incomplete, and the tools a kit medium copies into ".vxq_export" land
// inside.  -regenerate LNK makes the same links and removes the same one.
TEST_F(Faults, ALinkTurnedOutwardsByALaterRecordIsRemovedBeforeAnythingIsWrittenThroughIt)
{
    std::string root = copy_library("library");
    fs::create_directories("canary/deep");
    write_file("canary/deep/keep.txt", "keep\n");
    const std::string canary = tree_listing("canary");

    tavre_test::Medium kit("kit");
    lay_out_small_medium(kit, "hop",
                         {ZipMember::File("data/x86_linuxhop01000.kvd", "%PLT x86_linux\n%DIR lib/a/b\n%DIR lib/a/canary\n%LNK a/b lib/hop\n"
                                                                      "%LNK lib/hop/../canary .vxq_export\n"),
                          ZipMember::File("data/hop01000.dvd", "%LNK .. lib/hop\n")},
                         "pemb");
    kit.AddFile("x86_linux/vx_admin", "#!/bin/sh\n", 0755);
    kit.AddFile("x86_linux/vx_unzip", "#!/bin/sh\n", 0755);
    const std::string refusal =
        "ERROR: Refusing a link outside the library: " + root + "/.vxq_export -> lib/hop/../canary\n";

    AdminRun install = run_admin({"-install", kit.Root(), root, "hop.txt"}, root);
    EXPECT_EQ(install.status, 11) << install.output;
    EXPECT_NE(install.output.find("Install incomplete: a directory, link or generated file was not made"),
              std::string::npos)
        << install.output;
    EXPECT_NE(install.output.find(refusal), std::string::npos) << install.output;
    EXPECT_EQ(links_leading_out(root), "");
    EXPECT_EQ(tree_listing("canary"), canary);
    EXPECT_EQ(read_file(root + "/.vxq_export/x86_linux.vxq"), "#!/bin/sh\n");

    // Made again from the records, in their order, in a library without either link.
    fs::remove(root + "/lib/hop");
    fs::remove_all(root + "/.vxq_export");
    AdminRun regenerate = run_admin({"-regenerate", "LNK"}, root);
    EXPECT_NE(regenerate.status, 0) << regenerate.output;
    EXPECT_NE(regenerate.output.find(refusal), std::string::npos) << regenerate.output;
    EXPECT_EQ(links_leading_out(root), "");
    EXPECT_EQ(tree_listing("canary"), canary);
}

// ---- A co-administrator's races --------------------------------------------------------

// A member of the library's administrators' group who is not root: a separate process,
// as uid 65534 in the group of the directories given (when the test runs as root; as
// the test's own user otherwise), that swaps entries of those directories over and over,
// through descriptors opened before it dropped its rights, until it is stopped.  The
// directories are made writable by that group, as the tool supports.
class Swapper {
public:
    using Swap = std::function<void(const std::vector<int> &directories)>;

    Swapper(const std::vector<std::string> &directories, const Swap &swap)
    {
        const bool root = geteuid() == 0;
        for (const std::string &directory : directories) {
            if (root) {
                EXPECT_EQ(chown(directory.c_str(), 0, tavre_test::kUnprivilegedId), 0) << directory;
                EXPECT_EQ(chmod(directory.c_str(), 0775), 0) << directory;
            }
            fds_.push_back(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            EXPECT_GE(fds_.back(), 0) << directory;
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const gid_t id = tavre_test::kUnprivilegedId;
            if (root && (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0))
                _exit(3);
            for (;;)
                swap(fds_);
        }
        EXPECT_GT(pid_, 0);
    }
    ~Swapper()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            close(fd);
    }
    Swapper(const Swapper &) = delete;
    Swapper &operator=(const Swapper &) = delete;

    // Whether the process still runs (it ends at once when it cannot drop its rights).
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    std::vector<int> fds_;
    pid_t pid_ = -1;
};

// The names in an open directory now.
std::vector<std::string> names_in(int directory)
{
    std::vector<std::string> names;
    int own = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = own >= 0 ? fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            close(own);
        return names;
    }
    while (const dirent *entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

struct Race {
    const char *name;
    std::vector<std::string> directories;  // below the library, swapped in; "" the root
    std::string records;                   // the medium's version-data file
    void (*swap)(const std::vector<int> &directories, const std::string &outside);
};

// Each staging directory the install makes is renamed away and its name made a link out.
void swap_stages(const std::vector<int> &directories, const std::string &outside)
{
    static int moved = 0;
    for (const std::string &name : names_in(directories[0])) {
        struct stat st;
        if (name.rfind(".tavre-stage.", 0) != 0 || fstatat(directories[0], name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode))
            continue;
        std::string aside = "moved." + std::to_string(++moved);
        if (renameat(directories[0], name.c_str(), directories[0], aside.c_str()) == 0)
            symlinkat(outside.c_str(), directories[0], name.c_str());
    }
}

// "lib/x", which the generated files are written into, is a link out for a moment.
void swap_generated_directory(const std::vector<int> &directories, const std::string &outside)
{
    const int lib = directories[0];
    if (renameat(lib, "x", lib, "x.real") != 0)
        return;
    symlinkat(outside.c_str(), lib, "x");
    usleep(200);
    unlinkat(lib, "x", 0);
    renameat(lib, "x.real", lib, "x");
}

std::string generating_records()
{
    std::string records = "%PLT x86_linux\n%DIR lib/x\n";
    for (int i = 0; i < 20; ++i)
        records += "%CMD data/race.template lib/x/out" + std::to_string(i) + ".txt made\n";
    return records;
}

const Race kRaces[] = {
    {"stage", {""}, "%PLT x86_linux\n", swap_stages},
    {"generated", {"lib"}, generating_records(), swap_generated_directory},
};

void PrintTo(const Race &race, std::ostream *out)
{
    *out << race.name;
}

class CoAdministrator : public Faults, public ::testing::WithParamInterface<Race> {};

// While root installs a medium again and again, a group member swaps the named entry for
// a link out of the library in a loop: whatever an install then reports, nothing is
// written outside.
TEST_P(CoAdministrator, SwappingAnEntryForALinkOutWritesNothingOutside)
{
    const Race &race = GetParam();
    // On a file system of its own where one can be mounted: a sync there does not wait
    // for the rest of a busy machine's writes.
    SmallFileSystem own("size=256m");
    std::string root = copy_library(own.mounted() ? own.path() + "/library" : "library");
    fs::create_directories(root + "/lib/x");
    fs::create_directories("outside");
    const std::string outside = fs::absolute("outside").string();
    tavre_test::Medium medium("race");
    lay_out_small_medium(medium, "race",
                         {ZipMember::File("data/x86_linuxrace01000.kvd", race.records),
                          ZipMember::File("data/race.template", "TARGET\n"),
                          ZipMember::File("models/race/x86_linux/race.so", std::string(64 << 10, 'r'))});
    std::vector<std::string> directories;
    for (const std::string &relative : race.directories)
        directories.push_back(relative.empty() ? root : root + "/" + relative);
    Swapper swapper(directories, [&](const std::vector<int> &fds) { race.swap(fds, outside); });
    ASSERT_TRUE(swapper.running());

    int completed = 0;
    for (int install = 0; install < 100; ++install) {
        AdminRun run = run_admin({"-install", medium.Root(), root, "race.txt"}, root);
        completed += run.status == 0;
        ASSERT_EQ(tree_listing("outside"), "") << "install " << install << ":\n" << run.output;
    }
    EXPECT_TRUE(swapper.running());
    RecordProperty("completed", completed);
}

INSTANTIATE_TEST_SUITE_P(Races, CoAdministrator, ::testing::ValuesIn(kRaces),
                         [](const ::testing::TestParamInfo<Race> &info) { return std::string(info.param.name); });

// ---- Every step of an install -------------------------------------------------------

// The whole tree below root: every directory, file (its bytes) and link (its target),
// the time in a configuration file's headers left out and only the lock file passed over.
// Debris of a run (a stage, a temporary file, a journal) shows as an entry.
Snapshot whole_tree(const std::string &root)
{
    Snapshot entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string relative = fs::relative(it->path(), root).string();
        if (relative == "data/vx_admin.lock")
            continue;
        if (it->is_symlink())
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[relative] = "/";
        else
            entries[relative] = it->path().extension() == ".kvl" ? without_times(read_file(it->path().string()))
                                                                  : read_file(it->path().string());
    }
    return entries;
}

// How now differs from expected, one path per line.
std::string differences(const Snapshot &now, const Snapshot &expected)
{
    std::string problems;
    for (const auto &[path, content] : now)
        if (!expected.count(path))
            problems += "  added " + path + "\n";
        else if (expected.at(path) != content)
            problems += "  changed " + path + "\n";
    for (const auto &[path, content] : expected)
        if (!now.count(path))
            problems += "  missing " + path + "\n";
    return problems;
}

long door_count(const std::string &file, bool syncs)
{
    long steps = 0, sync_steps = 0;
    std::istringstream(read_file(file)) >> steps >> sync_steps;
    return syncs ? sync_steps : steps;
}

// The sanitizer build takes every fourth step; the plain build every one.
constexpr long kSweepStride =
#if defined(__SANITIZE_ADDRESS__)
    4;
#else
    1;
#endif

struct SweepCase {
    const char *name;
    bool again;        // the version is installed already: the same medium a second time
    const char *fault; // the door's fault kind
};

void PrintTo(const SweepCase &sweep, std::ostream *out)
{
    *out << sweep.name;
}

class InstallSweep : public Faults, public ::testing::WithParamInterface<SweepCase> {
protected:
    // Runs the install once to its end, then once more for each door step with the case's
    // fault at that step, each on a fresh copy of the library; check(stopped run, library,
    // before, after) looks at each.
    void sweep(const std::function<void(const AdminRun &, const std::string &, const Snapshot &, const Snapshot &)>
                   &check)
    {
        const SweepCase &sweep = GetParam();
        const std::string fault = sweep.fault;
        const std::vector<std::string> install = {"-install", medium.Root(), "@LIB@", "list.txt"};
        std::string base = copy_library("base");
        if (sweep.again) {
            AdminRun first = run_admin(args_of(install, base), base);
            ASSERT_EQ(first.status, 0) << first.output;
        }
        const Snapshot before = whole_tree(base);
        auto fresh = [&] {
            fs::remove_all("library");
            fs::copy(base, "library", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            return fs::absolute("library").string();
        };

        std::string root = fresh();
        const std::string count = fs::absolute("count.txt").string();
        AdminRun complete = run_admin(args_of(install, root), root, {"TAVRE_DOOR_COUNT=" + count});
        ASSERT_EQ(complete.status, 0) << complete.output;
        const Snapshot after = whole_tree(root);
        const long steps = door_count(count, fault == "eio-sync");
        ASSERT_GT(steps, 0);

        for (long step = 1; step <= steps && !HasFailure(); step += kSweepStride) {
            SCOPED_TRACE(fault + " at step " + std::to_string(step) + " of " + std::to_string(steps));
            root = fresh();
            AdminRun stopped =
                run_admin(args_of(install, root), root, {"TAVRE_DOOR_FAULT=" + std::to_string(step) + ":" + fault});
            if (fault == "kill") {
                EXPECT_EQ(stopped.status, 128 + SIGKILL) << stopped.output;
            }
            check(stopped, root, before, after);
        }
    }
};

// A failed step that the install steps over (a look that finds nothing, say) may end it
// with status 0 only when the whole install is done: an I/O error is never taken for a
// missing file, such as a library without a cache that a new one would replace.
TEST_P(InstallSweep, AFailedStepThatEndsWellLeavesTheWholeInstallDone)
{
    // What a stage or temporary file left behind is the next writer's to remove.
    auto without_debris = [](Snapshot entries) {
        for (auto it = entries.begin(); it != entries.end();)
            it = is_scratch(it->first) ? entries.erase(it) : std::next(it);
        return entries;
    };
    sweep([&](const AdminRun &stopped, const std::string &root, const Snapshot &, const Snapshot &after) {
        const Snapshot now = without_debris(whole_tree(root));
        if (stopped.status == 0 && now != after)
            ADD_FAILURE() << "a complete install that is not complete:\n" << differences(now, after) << stopped.output;
    });
}

// Stopped at any step, the install leaves, once -check KVL has run and found no error, the
// library exactly as before it or exactly as after a complete one, nothing of the stopped
// run left.
TEST_P(InstallSweep, EveryStepStoppedLeavesTheLibraryExactlyBeforeOrAfter)
{
    sweep([&](const AdminRun &stopped, const std::string &root, const Snapshot &before, const Snapshot &after) {
        AdminRun check = run_admin({"-check", "KVL"}, root);
        EXPECT_EQ(check.status, 0) << check.output;
        const Snapshot now = whole_tree(root);
        if (now != before && now != after)
            ADD_FAILURE() << "neither before nor after; against before:\n"
                          << differences(now, before) << "against after:\n"
                          << differences(now, after) << stopped.output << check.output;
    });
}

const SweepCase kSweeps[] = {
    {"new_version_killed", false, "kill"},
    {"same_version_killed", true, "kill"},
    {"new_version_enospc", false, "enospc"},
    {"new_version_eio", false, "eio"},
    {"new_version_eio_sync", false, "eio-sync"},
};

INSTANTIATE_TEST_SUITE_P(Steps, InstallSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase> &info) { return std::string(info.param.name); });

// ---- Access bits ----------------------------------------------------------------------

// An image exported under a permissive umask installs with nothing group- or
// world-writable, even from archives that ask for it.
TEST_F(Faults, InstalledFilesAreNeverWritableByOthers)
{
    std::string root = copy_library("library");
    tavre_test::Medium open_medium("open");
    open_medium.AddModel({"kt51", "kt51", {{"x86_linux", {"01006"}}}});
    open_medium.WriteToc();
    ZipMember mdl = ZipMember::File("models/kt51/x86_linux/kt5101006.mdl", "%MOD kt51 01006\n%MLB LFGT kt51.so vx_kt5101000 0\n");
    mdl.Mode = 0100666;
    ZipMember tool = ZipMember::File("bin/tool", "#!/bin/sh\n");
    tool.Mode = 0104777;
    ZipMember directory = ZipMember::Directory("lib/shared");
    directory.Mode = 040777;
    open_medium.AddArchive("x86_linux/models/kt51.kzp", {directory, mdl, tool});
    mode_t saved = umask(0);
    AdminRun run = run_admin({"-install", open_medium.Root(), root, "list.txt"}, root);
    umask(saved);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(writable_by_others(root), "");
    struct stat st;
    ASSERT_EQ(stat((root + "/bin/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

} // namespace
