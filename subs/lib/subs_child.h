// subs_child.h: the one way the administration tool runs an outside program (module
// subs_child.cpp).
//
// A child is started with fork and an argument array, never through a shell.  The
// helper can close or feed the child's standard input, collect its standard output and
// standard error (merged) as lines while it runs, poll the caller about four times a
// second so that a window stays alive and Ctrl+C is noticed, stop the child (SIGINT to
// its process group, then SIGTERM, then SIGKILL), and always reap it.  A child that
// cannot be started is told apart from one that ran and failed: the reason comes back
// through a close-on-exec pipe, not through an exit code that a real program could give.
//
// Single-threaded like the rest of the tool.  The helper installs no signal handler; it
// blocks SIGPIPE only while it writes to a child.
#ifndef TAVRE_SUBS_CHILD_H
#define TAVRE_SUBS_CHILD_H

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What the child reads on its standard input.
enum class SubsChildInput {
    Null,     // /dev/null
    Inherit,  // the parent's standard input
    Feed,     // SubsChildCommand::input_data through a pipe, then end of file
};

// Where the child's standard output and standard error go.
enum class SubsChildOutput {
    Lines,    // both into one pipe, handed to SubsChildWatch::on_line line by line
    Inherit,  // the parent's
    Null,     // /dev/null
};

struct SubsChildCommand {
    std::string program;                   // the file executed
    std::vector<std::string> arguments;    // the whole argument vector, argv[0] included
    bool search_path = false;              // a program without '/' is looked up along PATH
    std::string directory;                 // working directory of the child; empty: the parent's
    int directory_fd = -1;                 // working directory held open (fchdir in the child);
                                           // taken before directory.  -1: none
    int file_mode_mask = -1;               // umask of the child; -1: the parent's
    bool end_with_parent = false;          // the child is killed (SIGKILL) when the parent
                                           // dies first, however it dies
    std::vector<std::string> unset_environment;  // variables the child does not get
    std::vector<std::string> set_environment;    // "NAME=value" entries the child gets in
                                                 // place of the parent's NAME
    SubsChildInput input = SubsChildInput::Null;
    std::string input_data;                // written to the child with SubsChildInput::Feed
    SubsChildOutput output = SubsChildOutput::Lines;
};

struct SubsChildWatch {
    // Each line of output with its '\n' (a last line without one comes at the end); a
    // line longer than max_line comes in chunks of max_line characters.
    std::function<void(const std::string &line)> on_line;
    std::size_t max_line = 1023;
    // Polled after every wait for output (waits last at most poll_ms); true asks the
    // child to stop.  Not polled again once it said so.
    std::function<bool()> interrupt;
    int poll_ms = 250;
    // A child asked to stop gets SIGINT; still running term_after_ms later it gets
    // SIGTERM, and kill_after_ms after that SIGKILL.
    int term_after_ms = 2000;
    int kill_after_ms = 2000;
    // Told when waiting for the child fails for another reason than a signal; the child
    // is then stopped as if the caller had asked.
    std::function<void(int error)> on_wait_error;
};

// Why a child did not start.
enum class SubsChildFailure {
    None,
    Pipe,       // a pipe could not be made
    Fork,       // no process could be made
    Directory,  // the child could not change to SubsChildCommand::directory
    Exec,       // the program could not be executed (or was not found along PATH)
};

struct SubsChildResult {
    bool started = false;      // the program was executed
    bool exited = false;       // it ended normally, with exit status `code`
    int code = 0;
    int signal = 0;            // the signal that ended it, when one did
    bool interrupted = false;  // it was asked to stop and signalled
    SubsChildFailure failure = SubsChildFailure::None;
    int error = 0;             // errno of the failure
    int input_error = 0;       // errno of a write to its standard input that failed (EPIPE:
                               // it stopped reading); the rest of the input was dropped
    pid_t pid = -1;
};

// Runs the command to its end under the watch and reaps it.  Output that a grandchild
// writes after the child ended is not waited for: the run ends when the child does.
SubsChildResult subs_child_run(const SubsChildCommand &command, const SubsChildWatch &watch = {});

// Starts the command without waiting for it (a document reader, say).  Its input and
// output are taken as Null where they ask for Feed or Lines.  The child is remembered
// and reaped by subs_child_reap.
SubsChildResult subs_child_start(const SubsChildCommand &command);

// Starts the command without waiting for it, as subs_child_start does, with its standard
// input a pipe whose write end comes back in *input (non-blocking and close-on-exec; -1
// when the child did not start).  The caller feeds it with subs_child_write, from an
// event loop, and closes it; the child is reaped by subs_child_reap.  Output asked as
// Lines goes to /dev/null.
SubsChildResult subs_child_start_fed(const SubsChildCommand &command, int *input);

// Writes to a child's input pipe what it takes now, never blocking and never raising
// SIGPIPE: the bytes written, or -1 with errno set (EAGAIN: the pipe is full; EPIPE: the
// child no longer reads).
ssize_t subs_child_write(int fd, const void *data, std::size_t size);

// Reaps the children of subs_child_start and subs_child_start_fed that have ended; the
// number still running.
int subs_child_reap();

#endif
