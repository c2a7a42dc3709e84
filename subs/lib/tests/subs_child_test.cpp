// Tests of the child-process helper: lines as they come, exit and signal results told
// apart from start failures, input fed without a deadlock, stopping a child (and what it
// started) by steps, a grandchild that keeps the output open, and what the child inherits.

#include "subs_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Arguments are handed over whole, so the first one is what the program sees as its own name, not
// its first parameter. The tests build a command here or with shell() and pass it to run(), which
// collects the output beside the result.
SubsChildCommand program(const std::string &path, std::vector<std::string> arguments, bool search_path = false,
                     const std::string &directory = "")
{
    SubsChildCommand command;
    command.program = path;
    command.arguments = std::move(arguments);
    command.search_path = search_path;
    command.directory = directory;
    return command;
}

// The script runs in the shell that is itself the direct child, so $$ in a script names the very
// process whose end the helper reports.
SubsChildCommand shell(const std::string &script)
{
    SubsChildCommand command;
    command.program = "/bin/sh";
    command.arguments = {"sh", "-c", script};
    return command;
}

struct Outcome {
    SubsChildResult result;
    std::vector<std::string> lines;
};

// The watch is taken by value because its on_line is replaced here. The callback refers to the
// local out, which works because every line arrives before subs_child_run returns. Tests whose
// interrupt callback must see the lines during the run call subs_child_run themselves.
Outcome run(const SubsChildCommand &command, SubsChildWatch watch = {})
{
    Outcome out;
    watch.on_line = [&](const std::string &line) { out.lines.push_back(line); };
    out.result = subs_child_run(command, watch);
    return out;
}

// No child of this process is left unreaped.
void expect_no_children()
{
    int status;
    // Cleared so that an ECHILD left by an earlier call cannot pass the check below. With WNOHANG,
    // waitpid gives 0 for a child still running and a pid for one that ended unreaped, so only -1
    // with ECHILD means there is none.
    errno = 0;
    EXPECT_EQ(-1, waitpid(-1, &status, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
}

// Reaps the children started without waiting until none runs or five seconds passed;
// the number still running.
int reap_started()
{
    int running = subs_child_reap();
    for (int attempt = 0; attempt < 5000 && running > 0; ++attempt) {
        usleep(1000);
        running = subs_child_reap();
    }
    return running;
}

// A process that is gone, or only waits for its parent (init) to reap it.
bool process_gone(pid_t pid)
{
    for (int attempt = 0; attempt < 2000; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        // The open or the read fails once the pid has no /proc entry, which means the process is
        // gone and reaped.
        if (!std::getline(stat, text))
            return true;
        // The line reads like "123 (sleep) Z 1 ...". The name in parentheses may itself hold
        // spaces or ")", so the last ")" is taken; the state letter stands two characters after
        // it. In the example ")" is at 10 and "Z" at 12.
        size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
            return true;
        usleep(1000);
    }
    return false;
}

// The cap counts the newline too. With a cap of 4, "abcdefghij\n" comes as "abcd", "efgh", "ij\n",
// while "abcd\n" comes as "abcd" and then "\n" alone. A last line without a newline is still
// delivered, and standard error arrives in the same stream as standard output.
TEST(ChildRunLines, OutputComesAsLinesOfAtMostTheCap)
{
    struct Case {
        const char *script;
        size_t max_line;
        std::vector<std::string> lines;
    } cases[] = {
        {"printf 'one\\ntwo\\nthree'", 1023, {"one\n", "two\n", "three"}},
        {"echo out; echo err >&2; echo out2", 1023, {"out\n", "err\n", "out2\n"}},
        {"printf 'abcdefghij\\nxy\\n'", 4, {"abcd", "efgh", "ij\n", "xy\n"}},
        {"printf 'abcd\\n'", 4, {"abcd", "\n"}},
        {"true", 1023, {}},
    };
    for (const Case &c : cases) {
        SubsChildWatch watch;
        watch.max_line = c.max_line;
        Outcome out = run(shell(c.script), watch);
        EXPECT_TRUE(out.result.started) << c.script;
        EXPECT_EQ(c.lines, out.lines) << c.script;
    }
    expect_no_children();
}

// An exit leaves signal at 0, and a death by signal leaves exited false and code at 0. A shell
// uses 127 for a command it cannot find, but here the script itself exits with it, so it must come
// back as an ordinary code with no start failure.
TEST(ChildRunEnd, ExitCodesAndSignalsAreToldApartFromStartFailures)
{
    struct Case {
        const char *script;
        bool exited;
        int code;
        int signal;
    } cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 17", true, 17, 0},
        {"exit 122", true, 122, 0},
        {"exit 127", true, 127, 0},
        {"kill -SEGV $$", false, 0, SIGSEGV},
        {"kill -PIPE $$", false, 0, SIGPIPE},
    };
    for (const Case &c : cases) {
        Outcome out = run(shell(c.script));
        EXPECT_TRUE(out.result.started) << c.script;
        EXPECT_EQ(SubsChildFailure::None, out.result.failure) << c.script;
        EXPECT_EQ(c.exited, out.result.exited) << c.script;
        EXPECT_EQ(c.code, out.result.code) << c.script;
        EXPECT_EQ(c.signal, out.result.signal) << c.script;
        EXPECT_FALSE(out.result.interrupted) << c.script;
    }
    expect_no_children();
}

TEST(ChildRunStart, AProgramThatCannotRunIsAFailureWithItsReason)
{
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the mode is set and the start is tried.
    std::ofstream("not-executable") << "#!/bin/sh\nexit 0\n";
    // Without any execute bit, exec gives EACCES even to root, so the case does not depend on who
    // runs the test.
    ASSERT_EQ(0, chmod("not-executable", 0644));

    // Each case breaks one thing only. The missing directory, for example, goes with a shell and
    // script that would otherwise succeed, so the failure can only come from entering the
    // directory.
    struct Case {
        const char *name;
        SubsChildCommand command;
        SubsChildFailure failure;
        int error;
    } cases[] = {
        {"missing program", program("/nonexistent/program", {"program"}), SubsChildFailure::Exec, ENOENT},
        {"not executable", program("./not-executable", {"x"}), SubsChildFailure::Exec, EACCES},
        {"not along PATH", program("tavre-no-such-program", {"x"}, true), SubsChildFailure::Exec, ENOENT},
        {"missing directory", program("/bin/sh", {"sh", "-c", "exit 0"}, false, "/nonexistent/dir"),
         SubsChildFailure::Directory, ENOENT},
    };
    for (const Case &c : cases) {
        Outcome out = run(c.command);
        EXPECT_FALSE(out.result.started) << c.name;
        EXPECT_FALSE(out.result.exited) << c.name;
        EXPECT_EQ(c.failure, out.result.failure) << c.name;
        EXPECT_EQ(c.error, out.result.error) << c.name;
        EXPECT_TRUE(out.lines.empty()) << c.name;
    }
    expect_no_children();
}

TEST(ChildRunStart, ThePathSearchAndTheWorkingDirectoryApplyToTheChild)
{
    // Must be newly made: a "work" left by an earlier run in the same place fails the test here.
    ASSERT_EQ(0, mkdir("work", 0755));
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof here));

    SubsChildCommand command;
    // A bare name without a slash, so it is found only through the PATH search.
    command.program = "sh";
    command.search_path = true;
    command.arguments = {"sh", "-c", "pwd"};
    command.directory = "work";
    Outcome out = run(command);
    ASSERT_TRUE(out.result.started);
    EXPECT_EQ(std::vector<std::string>{std::string(here) + "/work\n"}, out.lines);
}

// A directory held by descriptor is where the child works even after its path was
// swapped for a link elsewhere; a descriptor that is no directory fails the start.
TEST(ChildRunStart, ADirectoryHeldOpenIsTheOneTheChildStartsIn)
{
    ASSERT_EQ(0, mkdir("held", 0755));
    ASSERT_EQ(0, mkdir("elsewhere", 0755));
    // Opened before the rename, because a descriptor stays with the directory itself and not with
    // its path.
    int held = open("held", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, rename("held", "moved"));
    ASSERT_EQ(0, symlink("elsewhere", "held"));

    SubsChildCommand command = shell("echo made > made");
    command.directory = "held";
    // Both the path and the descriptor are set, and the path now leads to "elsewhere". The file
    // must turn up in "moved", which shows that the descriptor wins.
    command.directory_fd = held;
    Outcome out = run(command);
    EXPECT_TRUE(out.result.exited);
    EXPECT_EQ(0, out.result.code);
    EXPECT_EQ(0, access("moved/made", F_OK));
    EXPECT_NE(0, access("elsewhere/made", F_OK));
    close(held);

    int file = open("moved/made", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // The path in command.directory still leads to a usable directory, so the ENOTDIR below also
    // shows that the helper does not fall back to it.
    command.directory_fd = file;
    out = run(command);
    EXPECT_FALSE(out.result.started);
    EXPECT_EQ(SubsChildFailure::Directory, out.result.failure);
    EXPECT_EQ(ENOTDIR, out.result.error);
    close(file);
}

TEST(ChildRunStart, AFileModeMaskAppliesToTheChildOnly)
{
    // Gives the parent a known mask, which the -1 case then expects the child to inherit. A mask
    // of 0 is a real value and must not be taken for "leave it alone".
    umask(022);
    for (auto [mask, expected] : {std::pair<int, const char *>{-1, "0022\n"}, {0, "0000\n"}, {077, "0077\n"}}) {
        SubsChildCommand command = shell("umask");
        command.file_mode_mask = mask;
        Outcome out = run(command);
        EXPECT_EQ(std::vector<std::string>{expected}, out.lines) << mask;
    }
    // umask can only be read by setting it: the call returns the previous mask, which must still
    // be the parent's 022.
    EXPECT_EQ(022u, umask(022));
}

TEST(ChildRunStart, NamedVariablesAreLeftOutOfTheChildEnvironment)
{
    setenv("UNZIP", "-x", 1);
    setenv("UNZIPOPT", "-x", 1);
    setenv("TAVRE_KEPT", "yes", 1);
    // The sort makes the order of the lines independent of the order in the environment.
    SubsChildCommand command = shell("env | grep -E '^(UNZIP|UNZIPOPT|TAVRE_KEPT)=' | sort");
    command.unset_environment = {"UNZIP", "UNZIPOPT"};
    Outcome out = run(command);
    EXPECT_EQ(std::vector<std::string>{"TAVRE_KEPT=yes\n"}, out.lines);
    EXPECT_STREQ("-x", getenv("UNZIP"));
}

TEST(ChildRunStart, GivenVariablesReplaceTheParentsOnlyInTheChild)
{
    setenv("TAVRE_SET", "parent", 1);
    setenv("TAVRE_KEPT", "yes", 1);
    SubsChildCommand command = shell("env | grep -E '^(TAVRE_SET|TAVRE_NEW|TAVRE_KEPT)=' | sort");
    // Only the first "=" separates name from value, so TAVRE_NEW gets "a=b". The exact list
    // expected below also rules out a second TAVRE_SET line with the parent's value.
    command.set_environment = {"TAVRE_SET=child", "TAVRE_NEW=a=b"};
    Outcome out = run(command);
    EXPECT_EQ((std::vector<std::string>{"TAVRE_KEPT=yes\n", "TAVRE_NEW=a=b\n", "TAVRE_SET=child\n"}), out.lines);
    EXPECT_STREQ("parent", getenv("TAVRE_SET"));
}

TEST(ChildRunInput, InputIsFedWhileOutputIsReadSoNeitherSideBlocks)
{
    // Far more than a pipe holds in either direction.
    std::string data;
    // Lines are added until the text reaches 1 MiB. cat writes while it reads, so a parent that
    // fed everything before reading would stall with both pipes full.
    for (int i = 0; data.size() < (1u << 20); ++i)
        data += "line " + std::to_string(i) + "\n";

    SubsChildCommand command;
    command.program = "/bin/cat";
    command.arguments = {"cat"};
    command.input = SubsChildInput::Feed;
    command.input_data = data;
    std::string echoed;
    SubsChildWatch watch;
    // The pieces are joined again, so the comparison does not depend on where the output was
    // split.
    watch.on_line = [&](const std::string &line) { echoed += line; };
    SubsChildResult result = subs_child_run(command, watch);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(0, result.code);
    EXPECT_EQ(0, result.input_error);
    EXPECT_EQ(data, echoed);
}

TEST(ChildRunInput, AChildThatStopsReadingGivesEpipeAndLeavesTheSignalMaskAsItWas)
{
    sigset_t before;
    // With a null new set this only reads the mask.
    ASSERT_EQ(0, sigprocmask(SIG_SETMASK, nullptr, &before));

    SubsChildCommand command = shell("exit 4");
    command.input = SubsChildInput::Feed;
    // 4 MiB is more than the pipe takes, so the feed cannot finish before the shell exits without
    // reading.
    command.input_data.assign(4u << 20, 'x');
    Outcome out = run(command);
    EXPECT_TRUE(out.result.exited);
    EXPECT_EQ(4, out.result.code);
    EXPECT_EQ(EPIPE, out.result.input_error);

    sigset_t after, pending;
    ASSERT_EQ(0, sigprocmask(SIG_SETMASK, nullptr, &after));
    EXPECT_EQ(sigismember(&before, SIGPIPE), sigismember(&after, SIGPIPE));
    // A SIGPIPE that was only blocked during the write would still be waiting here and strike once
    // it was unblocked, so the pending set is checked as well as the mask.
    ASSERT_EQ(0, sigpending(&pending));
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// If the child shared the test's own standard input instead, cat could wait there for ever.
TEST(ChildRunInput, WithoutInputTheChildReadsEndOfFile)
{
    SubsChildCommand command;
    command.program = "/bin/cat";
    command.arguments = {"cat"};
    Outcome out = run(command);
    EXPECT_TRUE(out.result.exited);
    EXPECT_EQ(0, out.result.code);
    EXPECT_TRUE(out.lines.empty());
}

// A watch that asks to stop once the child printed "ready".
SubsChildWatch stop_when_ready(Outcome &out, int *polls)
{
    SubsChildWatch watch;
    watch.poll_ms = 10;
    watch.interrupt = [&out, polls] {
        ++*polls;
        for (const std::string &line : out.lines)
            if (line == "ready\n")
                return true;
        return false;
    };
    return watch;
}

TEST(ChildRunInterrupt, AnInterruptSendsSigintToTheChild)
{
    Outcome out;
    int polls = 0;
    SubsChildWatch watch = stop_when_ready(out, &polls);
    watch.on_line = [&](const std::string &line) { out.lines.push_back(line); };
    // The trap is set before "ready" is printed, so the signal cannot come too early. The sleep
    // runs in the background because a shell puts off a trap until a foreground command ends,
    // whereas wait is broken off at once.
    out.result = subs_child_run(shell("trap 'echo got INT; exit 3' INT; echo ready; sleep 30 & wait"), watch);
    EXPECT_TRUE(out.result.interrupted);
    EXPECT_TRUE(out.result.exited);
    EXPECT_EQ(3, out.result.code);
    EXPECT_EQ((std::vector<std::string>{"ready\n", "got INT\n"}), out.lines);
    EXPECT_GT(polls, 0);
    expect_no_children();
}

TEST(ChildRunInterrupt, AChildThatIgnoresSigintAndSigtermIsKilledWithWhatItStarted)
{
    Outcome out;
    int polls = 0;
    SubsChildWatch watch = stop_when_ready(out, &polls);
    watch.on_line = [&](const std::string &line) { out.lines.push_back(line); };
    // Short delays, so that the steps after the ignored SIGINT follow quickly.
    watch.term_after_ms = 20;
    watch.kill_after_ms = 20;
    // Signals ignored by the shell stay ignored in the sleep it starts, so only SIGKILL can end
    // either of them. The first line printed is the pid of that sleep.
    out.result = subs_child_run(shell("trap '' INT TERM; sleep 30 & echo $!; echo ready; wait; wait"), watch);
    EXPECT_TRUE(out.result.interrupted);
    EXPECT_FALSE(out.result.exited);
    EXPECT_EQ(SIGKILL, out.result.signal);
    ASSERT_EQ(2u, out.lines.size());
    pid_t grandchild = std::atoi(out.lines[0].c_str());
    ASSERT_GT(grandchild, 0);
    // The sleep is not a child of this process, so waitpid cannot tell about it and /proc is asked
    // instead.
    EXPECT_TRUE(process_gone(grandchild));
    expect_no_children();
}

TEST(ChildRunEnd, AGrandchildThatKeepsTheOutputOpenDoesNotHoldTheRun)
{
    // Without the exit check the run would wait for the grandchild, 60 seconds.
    Outcome out = run(shell("sleep 60 & echo $!; echo done"));
    EXPECT_TRUE(out.result.exited);
    EXPECT_EQ(0, out.result.code);
    ASSERT_EQ(2u, out.lines.size());
    EXPECT_EQ("done\n", out.lines[1]);
    pid_t grandchild = std::atoi(out.lines[0].c_str());
    // Checked before the kill below, since a pid of 0 would signal the test's own process group.
    ASSERT_GT(grandchild, 0);
    kill(grandchild, SIGKILL);
}

TEST(ChildRunInherit, TheChildStartsWithDefaultSignalsAndOnlyItsStandardDescriptors)
{
    // Ignored signals and the blocked mask survive an exec, unlike handlers, so the child gets
    // them unless the helper resets them.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    int opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    ASSERT_EQ(100, dup2(opened, 100));  // dup2 gives a descriptor without close-on-exec
    close(opened);

    // Read by the program itself: a shell blocks signals for a moment while it forks.
    Outcome signals = run(program("/bin/grep", {"grep", "-E", "^Sig(Ign|Blk):", "/proc/self/status"}));
    ASSERT_EQ(2u, signals.lines.size());
    // The C library keeps the signals between 32 and SIGRTMIN for itself and lets no
    // program change them, so whatever the test's own parent left there is passed over.
    uint64_t reserved = 0;
    // Signal n is bit n - 1 in these masks, so signal 32 is bit 31.
    for (int sig = 32; sig < SIGRTMIN; ++sig)
        reserved |= uint64_t(1) << (sig - 1);
    for (const std::string &line : signals.lines) {
        // The hexadecimal mask follows a tab. A SIGTERM left blocked would show as bit 14, 0x4000;
        // SIGINT and SIGPIPE left ignored would show as 0x1002.
        uint64_t mask = std::strtoull(line.c_str() + line.find('\t') + 1, nullptr, 16);
        EXPECT_EQ(0u, mask & ~reserved) << line;
    }

    Outcome fds = run(program("/bin/ls", {"ls", "/proc/self/fd"}));
    // ls also lists the descriptor it opened to read the directory, so the test looks for single
    // entries and does not compare the whole list.
    for (const char *standard : {"0\n", "1\n", "2\n"})
        EXPECT_NE(fds.lines.end(), std::find(fds.lines.begin(), fds.lines.end(), standard)) << standard;
    EXPECT_EQ(fds.lines.end(), std::find(fds.lines.begin(), fds.lines.end(), "100\n"));
    close(100);
}

TEST(ChildStart, ADetachedChildIsReapedLater)
{
    SubsChildCommand quick = shell("exit 0");
    quick.output = SubsChildOutput::Lines;  // taken as /dev/null: nothing reads it
    SubsChildResult started = subs_child_start(quick);
    ASSERT_TRUE(started.started);
    ASSERT_GT(started.pid, 0);

    EXPECT_EQ(0, reap_started());
    expect_no_children();

    SubsChildResult failed = subs_child_start(program("/nonexistent/reader", {"reader"}));
    EXPECT_FALSE(failed.started);
    EXPECT_EQ(SubsChildFailure::Exec, failed.failure);
    // A failed start leaves nothing behind to be reaped.
    EXPECT_EQ(0, subs_child_reap());
}

TEST(ChildStart, AFedChildTakesItsInputThroughThePipeAndIsReapedLater)
{
    SubsChildCommand copy = shell("cat > copied");
    int input = -1;
    SubsChildResult started = subs_child_start_fed(copy, &input);
    ASSERT_TRUE(started.started);
    ASSERT_GE(input, 0);
    EXPECT_NE(fcntl(input, F_GETFL) & O_NONBLOCK, 0);
    // Without close-on-exec, a child started later could hold the write end open, and cat would
    // not see the end of its input.
    EXPECT_NE(fcntl(input, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(5, subs_child_write(input, "text\n", 5));
    // This close is what ends cat, so it has to come before the reaping. The copy is read only
    // after that, when it is complete.
    close(input);
    EXPECT_EQ(0, reap_started());
    std::ifstream copied("copied");
    std::string line;
    std::getline(copied, line);
    EXPECT_EQ("text", line);
    expect_no_children();
}

TEST(ChildStart, WritingToAFedChildNeverBlocksNorRaisesSigpipe)
{
    // A child that never reads: the pipe fills and the write says so at once.
    int input = -1;
    // exec turns the shell into the sleep itself, so no further process is left between.
    SubsChildResult sleeper = subs_child_start_fed(shell("exec sleep 30"), &input);
    ASSERT_TRUE(sleeper.started);
    std::string block(1 << 16, 'x');
    ssize_t put = 0;
    long total = 0;
    // A write may take only part of the block, so what was taken is added up until the full pipe
    // gives -1.
    while ((put = subs_child_write(input, block.data(), block.size())) > 0)
        total += put;
    EXPECT_EQ(-1, put);
    EXPECT_EQ(EAGAIN, errno);
    EXPECT_GT(total, 0);
    close(input);
    // The negative pid signals the whole process group that the child leads.
    kill(-sleeper.pid, SIGKILL);

    // A child that ended: EPIPE, and no SIGPIPE pending or delivered.
    SubsChildResult quick = subs_child_start_fed(shell("exit 0"), &input);
    ASSERT_TRUE(quick.started);
    // Waits for both children, the killed sleeper included. Only once the quick one is gone is the
    // read end surely closed; before that, the one byte could still fit into the pipe.
    ASSERT_EQ(0, reap_started());
    EXPECT_EQ(-1, subs_child_write(input, "x", 1));
    EXPECT_EQ(EPIPE, errno);
    sigset_t pending;
    ASSERT_EQ(0, sigpending(&pending));
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    close(input);
}

}  // namespace
