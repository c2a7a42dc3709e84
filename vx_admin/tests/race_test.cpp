// vx_admin raced by a member of the library's group.  The library's root, data/ and lib/
// belong to root and may be written by the library's group, as the tool supports (its lock
// is then 0640).  While root runs a verb that writes the library (kVerbs), a separate process
// of an unprivileged member of that group (uid 65534) swaps data/x86_linux.kvl, as fast as
// it can, between a link to a configuration file inside the library and a link to one in
// a canary tree beside it.  A verb may fail for it; nothing in the canary tree may change:
// no file is written, made, removed, renamed or given another owner or mode there.
//
// Each verb kind runs at least 100 times in the plain build (the sanitizer build at
// least 20), more while its time budget lasts (trial_budget.h).  When the tests do not
// run as root, the racer and the verb both run as the test's user.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "library_tree.h"
#include "medium.h"
#include "test_files.h"
#include "trial_budget.h"
#include "unprivileged.h"

extern char **environ;

namespace fs = std::filesystem;
using tavre_test::ZipMember;

namespace {

// ---- The library, the medium and the canary tree ----------------------------------------

// kt51 in four versions that share one model library, the session library, the library's
// unzip and perl programs, the platform's version-data file, a cache made by -regenerate GEN, and a configuration file that
// is a link to data/site/x86_linux.kvl.
void lay_out_library(const tavre_test::LibraryTree &tree)
{
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    std::string model;
    for (const char *version : {"01000", "01001", "01002", "01003"})
        model = tree.InstallModel("kt51", version, kt51);
    tree.PlaceLibrary(KT51_SO, model, "kt51.so");
    tree.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    tavre_test::InstallUnzipWrapper(tree);
    tavre_test::InstallPerlWrapper(tree);
    write_file(tree.Root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n%MOD kellib 01000\n");
}

const char kConfiguration[] = "%PLT x86_linux\n%MOD kt51 01003\n%EXE custom 00001\n";

void lay_out_medium(tavre_test::Medium &medium)
{
    medium.AddModel({"kt51", "kt51", {{"x86_linux", {"01004"}}}});
    medium.WriteToc();
    medium.AddArchive("x86_linux/models/kt51.kzp",
                      {ZipMember::File("models/kt51/x86_linux/kt5101004.mdl",
                                       "%MOD kt51 01004\n%MLB LFGT kt51.so vx_kt5101000 0\n")});
}

// What the canary tree holds, entry by entry: kind, owner, mode, inode, times of change
// and content.  Any write, creation, removal, rename, chown or chmod there shows.
using Canary = std::map<std::string, std::string>;

Canary canary_state(const std::string &top)
{
    Canary state;
    std::vector<fs::path> entries = {top};
    for (const auto &entry : fs::recursive_directory_iterator(top))
        entries.push_back(entry.path());
    for (const fs::path &path : entries) {
        struct stat st;
        std::string &line = state[fs::relative(path, top).string()];
        if (lstat(path.c_str(), &st) != 0) {
            line = std::strerror(errno);
            continue;
        }
        line = "mode " + std::to_string(st.st_mode) + " owner " + std::to_string(st.st_uid) + ":" +
               std::to_string(st.st_gid) + " inode " + std::to_string(st.st_ino) + " links " +
               std::to_string(st.st_nlink) + " changed " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ctim.tv_sec) + "." +
               std::to_string(st.st_ctim.tv_nsec);
        if (S_ISREG(st.st_mode))
            line += " content " + read_file(path.string());
    }
    return state;
}

// The entries of the canary tree that differ, one per line.
std::string canary_changes(const Canary &before, const Canary &now)
{
    std::string changes;
    for (const auto &[path, line] : before) {
        auto found = now.find(path);
        if (found == now.end())
            changes += path + ": removed\n";
        else if (found->second != line)
            changes += path + ": was " + line + "\n    now " + found->second + "\n";
    }
    for (const auto &[path, line] : now)
        if (!before.count(path))
            changes += path + ": made, " + line + "\n";
    return changes;
}

// ---- Running vx_admin --------------------------------------------------------------

struct AdminRun {
    int status = -1;
    std::string output;
};

int wait_status(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// vx_admin with args, KVL_HOME=root, "y" on its standard input.
AdminRun run_admin(const std::vector<std::string> &args, const std::string &root)
{
    std::vector<std::string> texts = {VX_ADMIN_PROGRAM};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = {"KVL_HOME=" + root};
    for (char **entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (name != "KVL_HOME" && name != "KVL_PATH" && name != "KVL_CONFIG" && name != "KVL_COMMAND" &&
            name != "VX_ADMIN_DEBUG" && name != "NO_PURGE")
            env_texts.push_back(text);
    }
    std::vector<char *> argv, envp;
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    for (std::string &text : env_texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    write_file("answer.txt", "y\n");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "answer.txt", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "admin.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int error = posix_spawn(&pid, VX_ADMIN_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return {-1, std::string("cannot start vx_admin: ") + std::strerror(error)};
    int status = wait_status(pid);
    return {status, read_file("admin.out")};
}

// ---- The racer -----------------------------------------------------------------------

// A process of the library's group that replaces data/x86_linux.kvl, over and over, by a
// link to one target and then the other (each link made under a name of its own in
// data/ and renamed over the configuration file, so the name always exists).  It runs as
// uid 65534 with the library's group when the test runs as root.
class Racer {
public:
    Racer(const std::string &data, gid_t group, const std::string &inside, const std::string &outside)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
                                   setresuid(tavre_test::kUnprivilegedId, tavre_test::kUnprivilegedId,
                                             tavre_test::kUnprivilegedId) != 0))
                _exit(90);
            int dir = open(data.c_str(), O_RDONLY | O_DIRECTORY);
            if (dir < 0)
                _exit(91);
            const char *targets[] = {outside.c_str(), inside.c_str()};
            for (unsigned long swaps = 0;; ++swaps) {
                unlinkat(dir, "racer.link", 0);
                if (symlinkat(targets[swaps % 2], dir, "racer.link") != 0 ||
                    renameat(dir, "racer.link", dir, "x86_linux.kvl") != 0) {
                    if (swaps == 0)
                        _exit(92);  // the racer may not write data/: the set-up is wrong
                    continue;
                }
                if (swaps == 0 && write(ready[1], "r", 1) != 1)
                    _exit(93);
            }
        }
        close(ready[1]);
        char byte = 0;
        started_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~Racer() { stop(); }
    Racer(const Racer &) = delete;
    Racer &operator=(const Racer &) = delete;

    bool started() const { return started_; }

    // Stops the racer; whether it was still racing.
    bool stop()
    {
        if (pid_ <= 0)
            return false;
        bool racing = waitpid(pid_, nullptr, WNOHANG) == 0;
        kill(pid_, SIGKILL);
        wait_status(pid_);
        pid_ = -1;
        return racing;
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

// ---- The fixture ---------------------------------------------------------------------

struct Verb {
    const char *name;
    std::vector<std::string> args;  // after the program; "@MEDIUM@" and "@LIB@" stand for their paths
};

// Test names and messages show a verb by its name.
void PrintTo(const Verb &verb, std::ostream *out)
{
    *out << verb.name;
}

const Verb kVerbs[] = {
    {"install", {"-install", "@MEDIUM@", "@LIB@", "list.txt"}},
    {"purge", {"-purge", "list.txt"}},
    {"regenerate", {"-regenerate"}},
};

// As root, the library's group is 65534, which the racer's user is in; as anyone else,
// the test's own group.
gid_t library_group()
{
    return geteuid() == 0 ? tavre_test::kUnprivilegedId : getegid();
}

class RacedVerb : public ::testing::TestWithParam<Verb> {
protected:
    void SetUp() override
    {
        // The racer passes through the working directory to the library.
        ASSERT_EQ(chmod(".", 0755), 0);
        lay_out_library(pristine);
        lay_out_medium(medium);
        write_file("list.txt", "kt51\n");
        AdminRun regenerated = run_admin({"-regenerate", "GEN"}, pristine.Root());
        ASSERT_EQ(regenerated.status, 0) << regenerated.output;
        const std::string data = pristine.Root() + "/data/";
        for (const auto &entry : fs::directory_iterator(data))
            if (entry.path().extension() == ".kvl")
                fs::remove(entry.path());
        fs::remove(data + "vx_admin.lock");
        write_file(data + "site/x86_linux.kvl", kConfiguration);
        fs::create_symlink(kInside, data + "x86_linux.kvl");

        outside = fs::absolute("outside").string();
    }

    // The canary tree beside the library, made anew: a configuration file like the
    // library's, for the racer's link out, and a file in a directory of its own.
    void lay_out_canary() const
    {
        fs::remove_all(outside);
        write_file(outside + "/x86_linux.kvl", kConfiguration);
        write_file(outside + "/keep/notes.txt", "beside the library\n");
    }

    std::vector<std::string> args_of(const Verb &verb, const std::string &root) const
    {
        std::vector<std::string> out;
        for (const std::string &arg : verb.args)
            out.push_back(arg == "@MEDIUM@" ? medium.Root() : arg == "@LIB@" ? root : arg);
        return out;
    }

    // A fresh copy of the library at "library", its root, data/ and lib/ writable by its
    // group.  The model and session libraries, which no verb here writes, are second
    // links to the pristine ones: a copy of their megabytes for every run would make
    // each verb's sync of the file system the slowest part of the test.
    std::string fresh_library() const
    {
        const std::string root = fs::absolute("library").string();
        fs::remove_all(root);
        for (auto it = fs::recursive_directory_iterator(pristine.Root()); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path copy = root / it->path().lexically_relative(pristine.Root());
            fs::create_directories(copy.parent_path());
            const fs::file_type type = fs::symlink_status(it->path()).type();
            if (type == fs::file_type::symlink)
                fs::copy_symlink(it->path(), copy);
            else if (type == fs::file_type::directory)
                fs::create_directory(copy, it->path());
            else if (it->path().extension() == ".so")
                fs::create_hard_link(it->path(), copy);
            else
                fs::copy_file(it->path(), copy);
        }
        for (const std::string &dir : {root, root + "/data", root + "/lib"}) {
            EXPECT_EQ(lchown(dir.c_str(), geteuid(), library_group()), 0) << dir << ": " << std::strerror(errno);
            EXPECT_EQ(chmod(dir.c_str(), 0775), 0) << dir;
        }
        return root;
    }

    static constexpr const char *kInside = "site/x86_linux.kvl";
    tavre_test::LibraryTree pristine{"pristine"};
    tavre_test::Medium medium{"medium"};
    std::string outside;
};

#ifdef TAVRE_SANITIZE
constexpr int kFloor = 20;
#else
constexpr int kFloor = 100;
#endif

TEST_P(RacedVerb, WritesNothingOutsideTheLibrary)
{
    const Verb &verb = GetParam();
    // Unraced, the verb rewrites the configuration file the racer swaps (through its link
    // or in its place).
    {
        const std::string root = fresh_library();
        AdminRun run = run_admin(args_of(verb, root), root);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_NE(read_file(root + "/data/x86_linux.kvl"), kConfiguration) << run.output;
    }

    const std::string outside_link = outside + "/x86_linux.kvl";
    int completed = 0, escaped = 0;
    std::string first_escape;
    tavre_test::TrialBudget verbs("verbs", 150, std::chrono::seconds(20), kFloor);
    while (verbs.next()) {
        const std::string root = fresh_library();
        lay_out_canary();
        const Canary before = canary_state(outside);
        Racer racer(root + "/data", library_group(), kInside, outside_link);
        ASSERT_TRUE(racer.started()) << "the racer could not swap " << root << "/data/x86_linux.kvl";
        AdminRun run = run_admin(args_of(verb, root), root);
        EXPECT_TRUE(racer.stop()) << "the racer stopped before the verb ended";
        completed += run.status == 0;
        const std::string changes = canary_changes(before, canary_state(outside));
        if (!changes.empty() && escaped++ == 0)
            first_escape = "run " + std::to_string(verbs.index() + 1) + " (status " + std::to_string(run.status) +
                           "):\n" + changes + run.output;
    }
    std::printf("[ raced    ] %d of %d %s runs completed, %d changed the tree beside the library\n", completed,
                verbs.ran(), verb.name, escaped);
    EXPECT_EQ(escaped, 0) << escaped << " of " << verbs.ran() << " " << verb.name
                          << " runs changed the tree beside the library; the first, " << first_escape;
}

INSTANTIATE_TEST_SUITE_P(Verbs, RacedVerb, ::testing::ValuesIn(kVerbs),
                         [](const ::testing::TestParamInfo<Verb> &info) { return std::string(info.param.name); });

}  // namespace
