// kelinstall_internal.h: what the installer's modules share: the state of the install
// run (kelinstall.cpp), messages and call traces, and the child runs of the unzip
// program and of the post-install program (kelinstall_util.cpp).
#ifndef KELINSTALL_INTERNAL_H
#define KELINSTALL_INTERNAL_H

#include <string>
#include <vector>

#include "kelinstall.h"
#include "kelinstall_staged.h"
#include "subs_child.h"
#include "subs_rooted.h"

// The staging directory of one archive (kelinstall_stage.cpp): unzip unpacks into it,
// and its files are then renamed into place one by one.  Made and used through its
// descriptor; removed with all it still holds when the object goes.
class Kepu_stage {
public:
    Kepu_stage() = default;
    ~Kepu_stage();
    Kepu_stage(const Kepu_stage &) = delete;
    Kepu_stage &operator=(const Kepu_stage &) = delete;

    // Makes a private directory ".tavre-stage.XXXXXX" (mode 0700, a new name, owned by
    // this process's user) on the file system of target: in library when target lies on
    // the library's file system, else in target.  False after a message.
    bool make(const std::string &library, const std::string &target);
    const SubsDirectory &directory() const { return directory_; }
    const std::string &path() const { return path_; }  // for messages
    // Renames every unpacked file into its place below target, making the directories
    // missing (at most mode 0755) through the rooted walk: a link that leads out of
    // target refuses the archive with "ERROR: Refusing a path outside the library: %s".
    // Files keep at most mode 0755.  KEP_OK, or the error number after a message (files
    // moved before the failure stay, each whole).
    int move_into_place(const std::string &target);

private:
    SubsDirectory parent_;     // the directory holding the stage
    SubsDirectory directory_;  // the stage
    std::string name_;
    std::string path_;
};

// Removes the staging directories of earlier runs in directory whose last change is at
// least min_age seconds old (0: all of them); the number removed.
int Kepu_remove_stale_stages(const std::string &directory, long min_age);

// The texts of the install run (the flags and counters are the Kep_ globals).
struct Kep_state {
    std::string media_type;  // "image" once a CD image was accepted
    std::string file_type;   // the file type of file media (never set: such media are refused)
    std::string media_path;
    std::string image_path;
    std::string unzip_path;  // absolute
    std::vector<std::string> platforms_installed;
    bool unzip_announced = false;  // the transcript said which unzip program runs
    bool unzip_from_medium = false;  // the library has none: the medium's runs
    std::string unpack_into;         // the caller's stage (Kep_unpack_into), or empty
    int unpacked = 0;                // archives unpacked into it so far
    std::vector<KepStagedFile> staged;  // files of the successful installs
};
Kep_state &Kep_run_state();
// Forgets everything of the run: texts, flags, counters, error number and handlers.
void Kep_reset();

// Formats a message and sends it to Kep_MessageHandler.  Nothing is formatted while the
// default handler, which ignores every text, is installed.  Never throws.
void Kep_message(int level, const char *format, ...) noexcept __attribute__((format(printf, 2, 3)));

// Trace of one call: "---> name()" at entry and "<--- name() (status=0x..)" with
// Kep_errno at exit; internal steps use ">>>> " and "<<<< ".
class Kep_trace {
public:
    enum Kind { Interface, Step };
    explicit Kep_trace(const char *name, Kind kind = Interface);
    ~Kep_trace();
    Kep_trace(const Kep_trace &) = delete;
    Kep_trace &operator=(const Kep_trace &) = delete;

private:
    const char *name_;
    Kind kind_;
};

// Runs the body of an interface call; an exception that escapes it makes the call
// answer KEP_E_GENERAL.
template <class Body>
int Kep_guard(Body &&body) noexcept
{
    try {
        Kep_errno = body();
    } catch (...) {
        Kep_errno = KEP_E_GENERAL;
    }
    return Kep_errno;
}

// The first check of every call that needs KepInit: false (and Kep_errno 3, reported)
// when it was not done.
bool Kep_check_initialized();

// How a child run ended.
struct Kepu_run {
    int not_started = 0;     // 12 (target directory not writable), 13 (pipe) or 14 (fork)
    bool refused = false;    // the archive's member list refused it; nothing was run
    SubsChildResult child;
};
// The unzip run of KepuUnzipFile.
// held: the directory the child starts in (else the tool's own).
Kepu_run Kepu_unzip(const std::string &target_directory, const std::string &archive, const char *member,
                    const SubsDirectory *held = nullptr);
// The unzip run of the install: the child starts in the open directory held (fchdir) and
// unpacks there by relative names, so a path swapped meanwhile leads it nowhere else.
Kepu_run Kepu_unzip_in(const SubsDirectory &held, const std::string &archive);
// The program run of KepuExecProgram.
Kepu_run Kepu_exec(const std::string &program, const std::vector<std::string> &arguments);
// The run as the wait status KepuUnzipFile gives (exec_failed_code as the exit code of a
// child that could not start the program).
int Kepu_wait_status(const Kepu_run &run, int exec_failed_code);

// The message of an unzip exit code (KepuUnzipErrorMsg) without a length limit.
std::string Kepu_unzip_message(const std::string &archive, int exit_code);

// KepuAbsolutePath without a length limit.
std::string Kepu_absolute(const std::string &path);
// KepuFileExists: the path found, or empty.
std::string Kepu_find(const std::string &directory, const std::string &name);
// The file name part of a path.
std::string Kepu_base_name(const std::string &path);
// Whether path names an existing directory.
bool Kepu_is_directory(const std::string &path);
// Copies text into a caller's buffer of KEP_TEXT_SIZE characters; false (buffer empty)
// when it does not fit.
bool Kepu_copy_out(char *buffer, const std::string &text);

// A new directory of the caller's stage (Kep_unpack_into) in the library at library, for
// one archive: held open, its path relative to the library root in *relative.  Not valid
// after a message.
SubsDirectory Kepu_stage_archive(const std::string &library, std::string *relative);
// Adds every file unpacked into the stage directory held (relative: its path below the
// library root) to files, bound for its place below target (relative to the library
// root).  Files keep at most mode 0755.  KEP_OK, or the error number after a message at
// a member that is no regular file or directory.
int Kepu_collect_staged(const SubsDirectory &held, const std::string &relative, const std::string &target,
                        std::vector<KepStagedFile> &files);

#endif
