// subs_child: starting, watching, stopping and reaping outside programs.
//
// Owns the list of children started without waiting.  Offers subs_child_run (start,
// feed, read lines, poll, stop, reap), subs_child_start and subs_child_reap.  Never runs
// a shell, never installs a signal handler, and never leaves a child unreaped that it
// waited for.
//
// Between fork and exec the child only calls async-signal-safe functions: everything it
// needs (argument and environment arrays, the resolved program path) is built before the
// fork, because the parent may be a toolkit program whose locks another thread or a
// signal handler could hold.

#include "subs_child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Descriptors

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : fd_(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

bool make_pipe(Pipe &pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pipe.read = Fd(fds[0]);
    pipe.write = Fd(fds[1]);
    return true;
}

void set_nonblocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// ---------------------------------------------------------------------------------------
// What the child gets, prepared before the fork

struct Launch {
    std::string program;
    std::vector<std::string> argument_texts;
    std::vector<std::string> environment_texts;
    std::vector<char *> argv;
    std::vector<char *> envp;
    SubsChildInput input = SubsChildInput::Null;
    SubsChildOutput output = SubsChildOutput::Lines;
    std::string directory;
    int directory_fd = -1;
    int file_mode_mask = -1;
    bool end_with_parent = false;
    pid_t parent = 0;
    bool own_group = true;
    int max_fd = 0;
};

bool is_executable_file(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program along PATH (as the C library's execvp would find it), or empty.
std::string search_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

bool unset_name(const char *entry, const std::vector<std::string> &names)
{
    const char *equals = std::strchr(entry, '=');
    size_t length = equals ? static_cast<size_t>(equals - entry) : std::strlen(entry);
    return std::any_of(names.begin(), names.end(), [&](const std::string &name) {
        return name.size() == length && name.compare(0, length, entry, length) == 0;
    });
}

// A child that shares the parent's terminal for input stays in the parent's process
// group: a background group that reads its terminal would be stopped by it.  Any other
// child gets a group of its own, so that stopping it reaches what it started as well.
bool wants_own_group(SubsChildInput input)
{
    if (input != SubsChildInput::Inherit || !::isatty(STDIN_FILENO))
        return true;
    return ::tcgetpgrp(STDIN_FILENO) != ::getpgrp();
}

void prepare(const SubsChildCommand &command, Launch &launch)
{
    launch.program = command.program;
    launch.argument_texts = command.arguments;
    if (launch.argument_texts.empty())
        launch.argument_texts.push_back(command.program);
    for (std::string &text : launch.argument_texts)
        launch.argv.push_back(text.data());
    launch.argv.push_back(nullptr);

    std::vector<std::string> replaced;
    for (const std::string &text : command.set_environment)
        replaced.push_back(text.substr(0, text.find('=')));
    for (char **entry = environ; entry && *entry; ++entry)
        if (!unset_name(*entry, command.unset_environment) && !unset_name(*entry, replaced))
            launch.environment_texts.emplace_back(*entry);
    launch.environment_texts.insert(launch.environment_texts.end(), command.set_environment.begin(),
                                    command.set_environment.end());
    for (std::string &text : launch.environment_texts)
        launch.envp.push_back(text.data());
    launch.envp.push_back(nullptr);

    launch.input = command.input;
    launch.output = command.output;
    launch.directory = command.directory;
    launch.directory_fd = command.directory_fd;
    launch.file_mode_mask = command.file_mode_mask;
    launch.end_with_parent = command.end_with_parent;
    launch.parent = ::getpid();
    launch.own_group = wants_own_group(command.input);
    long open_max = ::sysconf(_SC_OPEN_MAX);
    launch.max_fd = static_cast<int>(std::clamp<long>(open_max, 256, 65536));
}

// ---------------------------------------------------------------------------------------
// The child side: async-signal-safe calls only

// What a child that could not exec writes to its parent.
struct StartError {
    int stage;
    int error;
};

[[noreturn]] void child_fail(int report_fd, SubsChildFailure stage, int error)
{
    StartError report{static_cast<int>(stage), error};
    ssize_t ignored = ::write(report_fd, &report, sizeof report);
    (void)ignored;
    ::_exit(127);
}

// dup2 that also clears close-on-exec when source and target are the same descriptor
// (dup2 leaves such a descriptor as it is).
bool move_fd(int from, int to)
{
    if (from == to)
        return ::fcntl(to, F_SETFD, 0) == 0;
    return ::dup2(from, to) == to;
}

[[noreturn]] void child_exec(const Launch &launch, int report_fd, int null_fd, int input_fd, int output_fd)
{
    if (launch.own_group)
        ::setpgid(0, 0);
    // A parent killed before the request took effect is no longer the parent.
    if (launch.end_with_parent &&
        (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::getppid() != launch.parent))
        ::_exit(127);

    // A program starts with default dispositions and nothing blocked, whatever the
    // parent ignored (SIGPIPE while printing, SIGINT in a batch run) or blocked.
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    bool ok = true;
    if (launch.input == SubsChildInput::Null)
        ok = ok && move_fd(null_fd, STDIN_FILENO);
    else if (launch.input == SubsChildInput::Feed)
        ok = ok && move_fd(input_fd, STDIN_FILENO);
    if (launch.output == SubsChildOutput::Lines)
        ok = ok && move_fd(output_fd, STDOUT_FILENO) && move_fd(output_fd, STDERR_FILENO);
    else if (launch.output == SubsChildOutput::Null)
        ok = ok && move_fd(null_fd, STDOUT_FILENO) && move_fd(null_fd, STDERR_FILENO);
    if (!ok)
        child_fail(report_fd, SubsChildFailure::Exec, errno);

    // A directory held by descriptor is the one the parent checked, whatever its path
    // names by now.
    if (launch.directory_fd >= 0 && ::fchdir(launch.directory_fd) != 0)
        child_fail(report_fd, SubsChildFailure::Directory, errno);
    if (launch.directory_fd < 0 && !launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0)
        child_fail(report_fd, SubsChildFailure::Directory, errno);
    if (launch.file_mode_mask >= 0)
        ::umask(static_cast<mode_t>(launch.file_mode_mask & 0777));

    // Nothing but 0, 1 and 2 reaches the program: not the X connection, not another
    // child's pipe.  The report pipe is close-on-exec already and stays usable until exec.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
    {
        for (int fd = 3; fd < launch.max_fd; ++fd)
            if (fd != report_fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
    child_fail(report_fd, SubsChildFailure::Exec, errno);
}

// ---------------------------------------------------------------------------------------
// The parent side

// Forks and execs; on return either result.started (and *output, *input are the
// parent's ends of the pipes asked for) or result.failure says why not.
SubsChildResult launch_child(const SubsChildCommand &command, Fd *output, Fd *input)
{
    SubsChildResult result;
    Launch launch;
    prepare(command, launch);

    if (command.search_path && command.program.find('/') == std::string::npos) {
        launch.program = search_path(command.program);
        if (launch.program.empty()) {
            result.failure = SubsChildFailure::Exec;
            result.error = ENOENT;
            return result;
        }
    }

    Fd null_fd;
    bool needs_null = launch.input == SubsChildInput::Null || launch.output == SubsChildOutput::Null;
    if (needs_null) {
        null_fd = Fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!null_fd.valid()) {
            result.failure = SubsChildFailure::Pipe;
            result.error = errno;
            return result;
        }
    }
    Pipe report, out, in;
    if (!make_pipe(report) || (launch.output == SubsChildOutput::Lines && !make_pipe(out)) ||
        (launch.input == SubsChildInput::Feed && !make_pipe(in))) {
        result.failure = SubsChildFailure::Pipe;
        result.error = errno;
        return result;
    }

    pid_t pid = ::fork();
    if (pid < 0) {
        result.failure = SubsChildFailure::Fork;
        result.error = errno;
        return result;
    }
    if (pid == 0)
        child_exec(launch, report.write.get(), null_fd.get(), in.read.get(), out.write.get());

    // Set the group from this side too, so that a signal sent right away finds it.
    if (launch.own_group)
        ::setpgid(pid, pid);
    result.pid = pid;
    report.write.reset();
    out.write.reset();
    in.read.reset();

    StartError start{};
    ssize_t got;
    do
        got = ::read(report.read.get(), &start, sizeof start);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof start)) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.failure = static_cast<SubsChildFailure>(start.stage);
        result.error = start.error;
        return result;
    }

    result.started = true;
    *output = std::move(out.read);
    *input = std::move(in.write);
    return result;
}

void record_status(SubsChildResult &result, int status)
{
    if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

// Splits output into lines of at most max characters.
class LineSplitter {
public:
    LineSplitter(const SubsChildWatch &watch) : watch_(watch), max_(std::max<size_t>(watch.max_line, 1)) {}

    void add(const char *data, size_t size)
    {
        pending_.append(data, size);
        size_t start = 0;
        for (;;) {
            size_t newline = pending_.find('\n', start);
            size_t length = newline == std::string::npos ? pending_.size() - start : newline + 1 - start;
            if (length > max_)
                length = max_;
            else if (newline == std::string::npos)
                break;
            deliver(pending_.substr(start, length));
            start += length;
        }
        pending_.erase(0, start);
    }

    void finish()
    {
        if (!pending_.empty())
            deliver(pending_);
        pending_.clear();
    }

private:
    void deliver(const std::string &line)
    {
        if (watch_.on_line)
            watch_.on_line(line);
    }

    const SubsChildWatch &watch_;
    size_t max_;
    std::string pending_;
};

// Keeps SIGPIPE blocked while the child's input is written, so that a child that stops
// reading gives EPIPE instead of ending the tool; a SIGPIPE that this raised is taken
// back before the old mask returns.
class SigpipeBlock {
public:
    explicit SigpipeBlock(bool active) : active_(active)
    {
        if (!active_)
            return;
        sigset_t pipe_set;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
    }
    ~SigpipeBlock()
    {
        if (!active_)
            return;
        if (raised_ && !sigismember(&old_, SIGPIPE)) {
            sigset_t pipe_set;
            sigemptyset(&pipe_set);
            sigaddset(&pipe_set, SIGPIPE);
            struct timespec zero {};
            while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock &) = delete;
    SigpipeBlock &operator=(const SigpipeBlock &) = delete;

    void raised() { raised_ = true; }

private:
    bool active_;
    bool raised_ = false;
    sigset_t old_;
};

// Watches one started child until it ends.
class Watcher {
public:
    Watcher(const SubsChildCommand &command, const SubsChildWatch &watch, SubsChildResult &result, Fd output, Fd input)
        : watch_(watch), result_(result), lines_(watch), output_(std::move(output)), input_(std::move(input)),
          data_(command.input_data), sigpipe_(input_.valid())
    {
        own_group_ = ::getpgid(result_.pid) == result_.pid;
        if (output_.valid())
            set_nonblocking(output_.get());
        if (input_.valid()) {
            set_nonblocking(input_.get());
            if (data_.empty())
                input_.reset();
        }
#ifdef SYS_pidfd_open
        exit_fd_ = Fd(static_cast<int>(::syscall(SYS_pidfd_open, result_.pid, 0)));
#endif
    }

    void run()
    {
        while (!child_ended()) {
            wait_once();
            poll_caller();
            escalate();
        }
        // The child is gone (not yet reaped): take what it wrote, stop what it left
        // behind when it was asked to stop, then reap it.  Input it never took counts
        // as a write it refused.
        if (input_.valid() && written_ < data_.size() && result_.input_error == 0)
            result_.input_error = EPIPE;
        input_.reset();
        drain();
        lines_.finish();
        if (result_.interrupted && own_group_)
            ::kill(-result_.pid, SIGKILL);
        int status = 0;
        while (::waitpid(result_.pid, &status, 0) < 0 && errno == EINTR) {
        }
        record_status(result_, status);
    }

private:
    bool child_ended()
    {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, static_cast<id_t>(result_.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR;
        return info.si_pid == result_.pid;
    }

    int wait_timeout() const
    {
        int timeout = std::max(watch_.poll_ms, 1);
        if (stage_ == Stage::Interrupted || stage_ == Stage::Terminated) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, timeout));
        }
        // Without an exit descriptor and with the output closed, nothing wakes the wait
        // when the child ends: look again soon.
        if (!exit_fd_.valid() && !output_.valid())
            timeout = std::min(timeout, quiet_ms_);
        return timeout;
    }

    void wait_once()
    {
        struct pollfd fds[3];
        nfds_t count = 0;
        int out_slot = -1, in_slot = -1;
        if (output_.valid()) {
            out_slot = static_cast<int>(count);
            fds[count++] = {output_.get(), POLLIN, 0};
        }
        if (input_.valid()) {
            in_slot = static_cast<int>(count);
            fds[count++] = {input_.get(), POLLOUT, 0};
        }
        if (exit_fd_.valid())
            fds[count++] = {exit_fd_.get(), POLLIN, 0};

        int timeout = wait_timeout();
        int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                return;
            int error = errno;
            if (watch_.on_wait_error)
                watch_.on_wait_error(error);
            stop_child();
            return;
        }
        if (ready == 0 && !exit_fd_.valid() && !output_.valid())
            quiet_ms_ = std::min(quiet_ms_ * 2, std::max(watch_.poll_ms, 1));
        if (out_slot >= 0 && fds[out_slot].revents)
            read_output(SIZE_MAX);
        if (in_slot >= 0 && fds[in_slot].revents)
            write_input();
    }

    // Reads what is there, up to `limit` bytes; closes the pipe at its end.
    void read_output(size_t limit)
    {
        char buffer[16384];
        size_t taken = 0;
        while (output_.valid() && taken < limit) {
            ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
            if (got > 0) {
                lines_.add(buffer, static_cast<size_t>(got));
                taken += static_cast<size_t>(got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                output_.reset();
            } else if (errno != EINTR) {
                return;
            }
        }
    }

    // What the child wrote before it ended.  A grandchild that keeps writing into the
    // pipe is not followed for long.
    void drain() { read_output(1u << 20); }

    void write_input()
    {
        while (input_.valid() && written_ < data_.size()) {
            ssize_t put = ::write(input_.get(), data_.data() + written_, data_.size() - written_);
            if (put > 0) {
                written_ += static_cast<size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                result_.input_error = put < 0 ? errno : EIO;
                if (result_.input_error == EPIPE)
                    sigpipe_.raised();
                input_.reset();
            }
        }
        // Everything written: the child reads the end of its input.
        input_.reset();
    }

    void poll_caller()
    {
        if (stage_ != Stage::Running || !watch_.interrupt)
            return;
        if (watch_.interrupt())
            stop_child();
    }

    void signal_child(int sig)
    {
        ::kill(own_group_ ? -result_.pid : result_.pid, sig);
        // A stopped child acts on nothing but SIGKILL until it is continued.
        if (sig != SIGKILL)
            ::kill(own_group_ ? -result_.pid : result_.pid, SIGCONT);
    }

    void stop_child()
    {
        if (stage_ != Stage::Running)
            return;
        result_.interrupted = true;
        signal_child(SIGINT);
        stage_ = Stage::Interrupted;
        deadline_ = Clock::now() + std::chrono::milliseconds(std::max(watch_.term_after_ms, 0));
    }

    void escalate()
    {
        if (stage_ == Stage::Running || stage_ == Stage::Killed || Clock::now() < deadline_)
            return;
        if (stage_ == Stage::Interrupted) {
            signal_child(SIGTERM);
            stage_ = Stage::Terminated;
            deadline_ = Clock::now() + std::chrono::milliseconds(std::max(watch_.kill_after_ms, 0));
        } else {
            signal_child(SIGKILL);
            stage_ = Stage::Killed;
        }
    }

    enum class Stage { Running, Interrupted, Terminated, Killed };

    const SubsChildWatch &watch_;
    SubsChildResult &result_;
    LineSplitter lines_;
    Fd output_, input_, exit_fd_;
    const std::string &data_;
    size_t written_ = 0;
    SigpipeBlock sigpipe_;
    bool own_group_ = false;
    Stage stage_ = Stage::Running;
    Clock::time_point deadline_;
    int quiet_ms_ = 1;
};

std::vector<pid_t> &detached_children()
{
    static std::vector<pid_t> children;
    return children;
}

}  // namespace

SubsChildResult subs_child_run(const SubsChildCommand &command, const SubsChildWatch &watch)
{
    Fd output, input;
    SubsChildResult result = launch_child(command, &output, &input);
    if (!result.started)
        return result;
    Watcher(command, watch, result, std::move(output), std::move(input)).run();
    return result;
}

SubsChildResult subs_child_start(const SubsChildCommand &command)
{
    SubsChildCommand detached = command;
    if (detached.input == SubsChildInput::Feed)
        detached.input = SubsChildInput::Null;
    if (detached.output == SubsChildOutput::Lines)
        detached.output = SubsChildOutput::Null;
    Fd output, input;
    SubsChildResult result = launch_child(detached, &output, &input);
    if (result.started)
        detached_children().push_back(result.pid);
    return result;
}

SubsChildResult subs_child_start_fed(const SubsChildCommand &command, int *input)
{
    *input = -1;
    SubsChildCommand detached = command;
    detached.input = SubsChildInput::Feed;
    if (detached.output == SubsChildOutput::Lines)
        detached.output = SubsChildOutput::Null;
    Fd output, in;
    SubsChildResult result = launch_child(detached, &output, &in);
    if (!result.started)
        return result;
    set_nonblocking(in.get());
    *input = in.release();
    detached_children().push_back(result.pid);
    return result;
}

ssize_t subs_child_write(int fd, const void *data, std::size_t size)
{
    ssize_t put;
    int error;
    {
        SigpipeBlock block(true);
        do
            put = ::write(fd, data, size);
        while (put < 0 && errno == EINTR);
        error = errno;
        if (put < 0 && error == EPIPE)
            block.raised();
    }
    errno = error;
    return put;
}

int subs_child_reap()
{
    std::vector<pid_t> &children = detached_children();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](pid_t pid) {
                                      int status;
                                      pid_t done = ::waitpid(pid, &status, WNOHANG);
                                      return done == pid || (done < 0 && errno == ECHILD);
                                  }),
                   children.end());
    return static_cast<int>(children.size());
}
