// kelinstall_util: the installer's helpers and its two child processes.
//
// Offers the unzip run (the archive's member list checked first, then the library's
// unzip program as a child whose output goes to the message handler line by line), the
// run of the post-install program, the unzip exit-code messages, the CD file-name
// lookup, absolute paths, directory creation and the allocator.  Both children are run
// by the one child-process helper: no shell, the event handler polled while they run,
// an interrupt sent to what they started as well, every child reaped.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelinstall_internal.h"
#include "subs_dirs.h"
#include "subs_quote.h"
#include "subs_zip.h"
#include "tarntoc_util.h"

namespace {

bool has_wildcard(const std::string &name)
{
    return name.find_first_of("*?[") != std::string::npos;
}

// The archives an unzip run may open: the archive itself, and, for a name that unzip
// takes as a wildcard, every file it matches.  unzip expands the pattern even when a file
// of that very name exists, so a medium's "s*" beside "sneaky.kzp" opens both.
std::vector<std::string> archives_of(const std::string &archive)
{
    struct stat st;
    if (!has_wildcard(archive))
        return {archive};
    std::vector<std::string> matches;
    if (::stat(archive.c_str(), &st) == 0)
        matches.push_back(archive);
    glob_t found{};
    if (::glob(archive.c_str(), GLOB_NOSORT, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            if (found.gl_pathv[i] != archive)
                matches.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
    return matches;
}

// Reads the member list of each archive; false (reported) when one must not be
// unpacked.  An archive that is no zip file at all is left to unzip, which refuses it
// with its own exit code and message.
bool archives_are_safe(const std::string &archive)
{
    for (const std::string &path : archives_of(archive)) {
        SubsZipListing listing = subs_zip_list(path.c_str());
        if (listing.status == SubsZipStatus::Corrupt) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Refusing archive %s: %s.\n", subs_quote(path).c_str(),
                        listing.problem.c_str());
            return false;
        }
        for (const SubsZipMember &member : listing.members) {
            if (const char *why = subs_zip_unsafe(member)) {
                Kep_message(KEP_LEVEL_ERROR, "Error: Refusing archive %s: member \"%s\" %s.\n",
                            subs_quote(path).c_str(), subs_quote(member.name).c_str(), why);
                return false;
            }
        }
    }
    return true;
}

// The texts that report a child and its interrupt.
struct Kepu_child_texts {
    int line_level;
    const char *interrupt_text;
    const char *wait_error_text;
};

Kepu_run run_child(const SubsChildCommand &command, const Kepu_child_texts &texts)
{
    SubsChildWatch watch;
    watch.on_line = [&](const std::string &line) { Kep_message(texts.line_level, "%s", line.c_str()); };
    if (Kep_EventHandler) {
        watch.interrupt = [&] {
            if (!Kep_EventHandler || !Kep_EventHandler())
                return false;
            Kep_Interrupted = 1;
            Kep_message(KEP_LEVEL_INFO, "%s", texts.interrupt_text);
            return true;
        };
    }
    watch.on_wait_error = [&](int) { Kep_message(KEP_LEVEL_TRACE, "%s", texts.wait_error_text); };

    Kepu_run run;
    run.child = subs_child_run(command, watch);
    if (run.child.failure == SubsChildFailure::Pipe)
        run.not_started = KEP_E_PIPE;
    else if (run.child.failure == SubsChildFailure::Fork)
        run.not_started = KEP_E_FORK;
    if (run.not_started == KEP_E_PIPE)
        Kep_message(KEP_LEVEL_RESULT, "Error: Pipe creation failed.\n");
    else if (run.not_started == KEP_E_FORK)
        Kep_message(KEP_LEVEL_RESULT, "Error: Fork failed.\n");
    // A signal that ended the child after the interrupt is the interrupt's doing.
    if (run.child.interrupted)
        Kep_Interrupted = 1;
    return run;
}

std::string joined(const std::vector<std::string> &words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += words[i] + " ";
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Child runs

namespace {

Kepu_run unzip_run(SubsChildCommand &command)
{
    // Options in the environment would change what unzip does with the archive.
    command.unset_environment = {"UNZIP", "UNZIPOPT"};
    // An unzip left running by a killed tool would go on writing.
    command.end_with_parent = true;
    Kep_message(KEP_LEVEL_INFO, "vx_unzip: %s\n", joined(command.arguments, 0).c_str());
    return run_child(command, {KEP_LEVEL_RESULT, "Info: Interrupting detected! Signalling vx_unzip process....\n",
                               "Error: Function error in select()\n"});
}

}  // namespace

Kepu_run Kepu_unzip(const std::string &target_directory, const std::string &archive, const char *member,
                    const SubsDirectory *held)
{
    Kep_trace trace("KepuUnzipFile", Kep_trace::Step);
    std::string archive_path = Kepu_absolute(archive);
    const std::string &unzip = Kep_run_state().unzip_path;

    SubsChildCommand command;
    command.program = unzip;
    command.arguments = {Kepu_base_name(unzip), "-o", archive_path};
    if (!target_directory.empty()) {
        command.arguments.push_back("-d");
        command.arguments.push_back(target_directory);
    }
    if (member)
        command.arguments.push_back(member);
    if (held)
        command.directory_fd = held->fd();

    Kepu_run run;
    if (!target_directory.empty() && ::access(target_directory.c_str(), R_OK | W_OK | X_OK) != 0) {
        Kep_message(KEP_LEVEL_RESULT, "Error: Permission denied: %s\n", target_directory.c_str());
        run.not_started = KEP_E_LIBRARY_PERMISSION;
        return run;
    }
    if (!archives_are_safe(archive_path)) {
        run.refused = true;
        return run;
    }
    return unzip_run(command);
}

Kepu_run Kepu_unzip_in(const SubsDirectory &held, const std::string &archive)
{
    // The archive lies on the medium, outside the library: its absolute path is fine.  No
    // target is named: unzip unpacks where it starts, in the directory held.
    return Kepu_unzip("", archive, nullptr, &held);
}

Kepu_run Kepu_exec(const std::string &program, const std::vector<std::string> &arguments)
{
    Kep_trace trace("KepuExecProgram", Kep_trace::Step);
    SubsChildCommand command;
    command.program = program;
    command.arguments = arguments;
    // The program may ask the user something: it keeps the tool's standard input.
    command.input = SubsChildInput::Inherit;
    // Perl options and module paths from the environment would run other code first.
    command.unset_environment = {"PERL5OPT", "PERL5LIB", "PERLLIB"};
    Kep_message(KEP_LEVEL_INFO, "Info: Executing command \"%s %s\"\n", program.c_str(), joined(arguments, 1).c_str());
    return run_child(command, {KEP_LEVEL_ERROR, "Info: Interrupt detected!  Signalling process....\n",
                               "  Select function error.\n"});
}

int Kepu_wait_status(const Kepu_run &run, int exec_failed_code)
{
    if (run.not_started)
        return run.not_started;
    if (run.refused)
        return 11 << 8;  // unzip's own code for unexpected zipfile contents
    if (!run.child.started)
        return exec_failed_code << 8;
    if (run.child.exited)
        return run.child.code << 8;
    return run.child.signal & 0x7f;
}

// ---------------------------------------------------------------------------------------
// Paths

std::string Kepu_absolute(const std::string &path)
{
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return path;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return path;
    std::string rest = path;
    if (rest.size() >= 2 && rest[0] == '.' && (rest[1] == '/' || rest[1] == '\\'))
        rest.erase(0, 2);
    std::string here;
    if (char *cwd = ::getcwd(nullptr, 0)) {
        here = cwd;
        std::free(cwd);
    }
    return here + "/" + rest;
}

std::string Kepu_find(const std::string &directory, const std::string &name)
{
    std::string found, shell;
    return Tarntoc_util_file_exists(directory, name, found, shell) ? found : std::string();
}

std::string Kepu_base_name(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Kepu_is_directory(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Kepu_copy_out(char *buffer, const std::string &text)
{
    if (!buffer)
        return false;
    if (text.size() >= KEP_TEXT_SIZE) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// ---------------------------------------------------------------------------------------
// The C interface of the helpers

namespace {

struct UnzipMessage {
    int first, last;
    const char *what;    // the first line, with the archive in place of %s
    const char *advice;  // the lines after it
};

constexpr const char kCorruptAdvice[] =
    "The CD-ROM you are installing may be corrupt. Please contact\nyour model supplier for assistance.\n";

const UnzipMessage kUnzipMessages[] = {
    {2, 3, "Error: Unrecoverable zip error: %s\n", kCorruptAdvice},
    {4, 8, "Error: Insufficient memory during unzip: %s\n",
     "Reduce the memory load on the machine performing the installation\nand then try installing again. "
     "Contact your model supplier for assistance.\n"},
    {9, 9, "Error: The specified file is not a zipfile: %s\n", kCorruptAdvice},
    {10, 10, "Error: Illegal parameters passed to unzip: %s\n", kCorruptAdvice},
    {11, 11, "Error: Unexpected zipfile contents: %s\n", kCorruptAdvice},
    {50, 50, "Error: Unable to install zipfile: %s\n",
     "Your disk may be full, or you may not have correct permissions\nto write to the Kelvane library "
     "directories.  Please check \nyour disk capacity and the write permissions on the installed \nKelvane "
     "Library.  Then, reinstall.\n"},
    {51, 51, "Error: Unexpected end of zipfile: %s\n", kCorruptAdvice},
};

}  // namespace

std::string Kepu_unzip_message(const std::string &archive, int exit_code)
{
    for (const UnzipMessage &message : kUnzipMessages) {
        if (exit_code < message.first || exit_code > message.last)
            continue;
        std::string what = message.what;
        return what.replace(what.find("%s"), 2, archive) + message.advice;
    }
    return {};
}

extern "C" int KepuUnzipFile(const char *target_directory, const char *archive_path, const char *member)
{
    if (!archive_path)
        return KEP_E_NULL_ARGUMENT;
    try {
        Kepu_run run = Kepu_unzip(target_directory ? target_directory : "", archive_path, member);
        return Kepu_wait_status(run, KEPU_UNZIP_EXEC_FAILED);
    } catch (...) {
        return KEP_E_FORK;
    }
}

extern "C" int KepuExecProgram(const char *program_path, int argument_count, const char *const *arguments)
{
    if (!program_path || argument_count < 0 || (argument_count > 0 && !arguments))
        return KEPU_PROGRAM_EXEC_FAILED;
    try {
        std::vector<std::string> words;
        for (int i = 0; i < argument_count && arguments[i]; ++i)
            words.emplace_back(arguments[i]);
        Kepu_run run = Kepu_exec(program_path, words);
        if (run.not_started)
            return run.not_started;
        if (!run.child.started)
            return KEPU_PROGRAM_EXEC_FAILED;
        if (run.child.exited)
            return run.child.code;
        return run.child.signal & 0x7f;
    } catch (...) {
        return KEP_E_FORK;
    }
}

extern "C" char *KepuUnzipErrorMsg(char *buffer, const char *archive, int exit_code)
{
    if (!buffer)
        return nullptr;
    buffer[0] = '\0';
    try {
        std::snprintf(buffer, KEP_TEXT_SIZE, "%s", Kepu_unzip_message(archive ? archive : "", exit_code).c_str());
    } catch (...) {
        buffer[0] = '\0';
    }
    return buffer;
}

extern "C" int KepuFileExists(const char *directory, const char *name, char *out_path, char *out_shell_path)
{
    if (out_path)
        out_path[0] = '\0';
    if (out_shell_path)
        out_shell_path[0] = '\0';
    if (!directory || !name)
        return 0;
    std::string found, shell;
    if (!Tarntoc_util_file_exists(directory, name, found, shell))
        return 0;
    if (out_path && !Kepu_copy_out(out_path, found))
        return 0;
    if (out_shell_path && !Kepu_copy_out(out_shell_path, shell)) {
        if (out_path)
            out_path[0] = '\0';
        return 0;
    }
    return 1;
}

extern "C" char *KepuAbsolutePath(char *out, const char *path)
{
    if (!out || !path)
        return nullptr;
    try {
        return Kepu_copy_out(out, Kepu_absolute(path)) ? out : nullptr;
    } catch (...) {
        out[0] = '\0';
        return nullptr;
    }
}

extern "C" int Kepu_create_dir(const char *path)
{
    if (!path)
        return -1;
    try {
        return subs_create_dirs(path);
    } catch (...) {
        return -1;
    }
}

extern "C" void *KepuMalloc(size_t size)
{
    void *block = std::malloc(size ? size : 1);
    if (!block) {
        std::fputs("Out of memory!\n", stderr);
        std::exit(1);
    }
    return block;
}
