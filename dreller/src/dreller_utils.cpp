// dreller_utils.cpp - the export's helpers: its output, platform table, newest versioned
// files, file and directory helpers with the export's own texts, the temporary working
// directory, and the runs of the library's zip and unzip programs.
//
// Owns only the output sink.  Never changes the tool's working directory and never
// starts a shell: outside programs run through the shared child-process helper, each in
// the working directory it needs.

#include "dreller_utils.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "subs_copy.h"
#include "subs_dirs.h"
#include "subs_message.h"
#include "subs_remove.h"
#include "subs_text.h"
#include "subs_library.h"
#include "tarntoc_files.h"

namespace {

void standard_output(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

DrellOutput output = standard_output;
DrellInterrupt interrupt_poll = nullptr;

void send(int, const char *text)
{
    output(text);
}

bool is_directory(const std::string &path)
{
    return Tarntoc_files_is_directory(path);
}

bool all_digits(const std::string &text)
{
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

// The names of a directory's entries, "." and ".." left out, in byte order.
std::vector<std::string> entries_of(const std::string &directory)
{
    std::vector<std::string> names;
    Tarntoc_files_list(directory, names);
    return names;
}

// Whether path names a regular file that can be read (through the library's door when it
// lies in the library).
bool readable_file(const std::string &path, struct stat *st = nullptr)
{
    int fd = Tarntoc_files_open_fd(path);
    if (fd < 0)
        return false;
    bool examined = !st || ::fstat(fd, st) == 0;
    ::close(fd);
    return examined;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Output

DrellOutput drell_set_output(DrellOutput replacement)
{
    DrellOutput old = output;
    output = replacement ? replacement : standard_output;
    return old;
}

void drell_message(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    subs_vmessage(send, 0, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------
// Interrupt

DrellInterrupt drell_set_interrupt(DrellInterrupt poll)
{
    DrellInterrupt old = interrupt_poll;
    interrupt_poll = poll;
    return old;
}

bool drell_interrupted()
{
    return interrupt_poll && interrupt_poll() != 0;
}

// ---------------------------------------------------------------------------------------
// Platforms

const DrellPlatform drell_platforms[5] = {
    {"hp700", "hp700", true},
    {"ibmrs", "ibmrs", true},
    {"solaris", "sun4Solaris", true},
    {"x86_linux", "x86_linux", true},
    {"pcnt", "pcnt", false},
};

const DrellPlatform *drell_find_platform(const std::string &name)
{
    for (const DrellPlatform &platform : drell_platforms)
        if (name == platform.name)
            return &platform;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Files

void drell_use_library(const std::string &root)
{
    Tarntoc_files_library(root);
}

int drell_create_dir(const std::string &path)
{
    return subs_create_dirs(path);
}

bool drell_ensure_dir(const std::string &path)
{
    if (!is_directory(path))
        drell_create_dir(path);
    return is_directory(path);
}

int drell_copy_file(const std::string &from, const std::string &to)
{
    // The source is read through the library's door when it lies in the library; the
    // target is a file of the image, outside it.
    struct stat st;
    SubsCopyFailure failure = SubsCopyFailure::Stat;
    if (Tarntoc_files_stat(from, st)) {
        int source = Tarntoc_files_open_fd(from);
        failure = source < 0 ? SubsCopyFailure::OpenSource : subs_copy_from(source, to.c_str(), S_IWUSR);
        if (source >= 0)
            ::close(source);
    }
    switch (failure) {
    case SubsCopyFailure::None:
        return 0;
    case SubsCopyFailure::Stat:
        drell_message("Error: stat error on %s\n", from.c_str());
        break;
    case SubsCopyFailure::OpenSource:
        drell_message("Error: Cannot open %s\n", from.c_str());
        break;
    case SubsCopyFailure::OpenTarget:
        drell_message("Error: Cannot open %s\n", to.c_str());
        break;
    case SubsCopyFailure::Read:
        drell_message("Error: read error on %s\n", from.c_str());
        break;
    case SubsCopyFailure::Write:
        drell_message("Error: write error on %s\n", to.c_str());
        break;
    }
    return 1;
}

int drell_strmatch(const char *pattern, const char *text)
{
    return subs_match_nocase(pattern, text);
}

int drell_stricmp(const char *a, const char *b)
{
    return subs_compare_nocase(a, b);
}

std::vector<std::string> drell_get_all_file_list(const std::string &root, const std::string &subdirectory,
                                                 const char *pattern)
{
    std::string directory = root + "/" + subdirectory;
    std::vector<std::string> paths;
    for (const std::string &name : entries_of(directory))
        if (drell_strmatch(pattern, name.c_str()))
            paths.push_back(directory + "/" + name);
    return paths;
}

int drell_test(const std::string &root, const std::string &file, const std::string &kind,
               const std::string &source_file, int line)
{
    std::string path = root.empty() ? file : root + "/" + file;
    if (Tarntoc_files_is_directory(path) || readable_file(path))
        return 0;
    drell_message("*** Warning: Expected %s file not found: %s\n             Specified (line %d): %s\n", kind.c_str(),
                  file.c_str(), line, source_file.c_str());
    return 1;
}

std::string drell_newest(const std::string &directory, const std::string &stem, const std::string &extension)
{
    std::string newest;
    for (const std::string &name : entries_of(directory)) {
        if (name.size() != stem.size() + 5 + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
            name.compare(stem.size() + 5, std::string::npos, extension) != 0 ||
            !all_digits(name.substr(stem.size(), 5)))
            continue;
        if (name > newest)
            newest = name;
    }
    if (newest.empty() && Tarntoc_files_exists(directory + "/" + stem + extension))
        newest = stem + extension;
    return newest;
}

bool drell_leaves_directory(const std::string &path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::string drell_normal_path(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string &part : parts)
        normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

// ---------------------------------------------------------------------------------------
// Temporary working directory

DrellTempDir::DrellTempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/drellXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    made_ = ::mkdtemp(buffer.data()) != nullptr;
    path_ = buffer.data();
}

DrellTempDir::~DrellTempDir()
{
    if (made_ && subs_remove_tree(path_) != 0)
        drell_message("Warning: Cannot cleanup temporary working directory: %s\n", path_.c_str());
}

// ---------------------------------------------------------------------------------------
// Outside programs

std::string drell_find_program(const std::string &directory, const std::string &name)
{
    // The newest executable wins; a newer file that cannot be run does not hide an older one.
    std::vector<std::string> candidates;
    for (const std::string &entry : entries_of(directory))
        if (entry.size() == name.size() + 5 && entry.compare(0, name.size(), name) == 0 &&
            all_digits(entry.substr(name.size())))
            candidates.push_back(entry);
    std::sort(candidates.rbegin(), candidates.rend());
    candidates.push_back(name);
    for (const std::string &candidate : candidates) {
        std::string path = directory + "/" + candidate;
        struct stat st;
        if (readable_file(path, &st) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
            return path;
    }
    return {};
}

DrellRun drell_run(const std::string &program, const std::vector<std::string> &arguments,
                   const std::string &directory, const std::string *input, int file_mode_mask)
{
    SubsChildCommand command;
    command.program = program;
    command.arguments = arguments;
    // A directory of the library is handed over held by the door, so the program starts
    // there whatever its path names by then; any other (the private working directory
    // under TMPDIR) by its path.
    std::string relative;
    SubsDirectory held;
    if (const SubsLibrary *door = Tarntoc_files_door(directory, relative)) {
        held = door->directory(relative);
        if (!held) {
            DrellRun refused;
            refused.child.failure = SubsChildFailure::Directory;
            refused.child.error = errno;
            return refused;
        }
        command.directory_fd = held.fd();
    } else {
        command.directory = directory;
    }
    command.file_mode_mask = file_mode_mask;
    // zip and unzip read default options from these; an option from the user's
    // environment could change what goes into an archive or where it is unpacked.
    command.unset_environment = {"ZIPOPT", "ZIP", "UNZIP", "UNZIPOPT"};
    if (input) {
        command.input = SubsChildInput::Feed;
        command.input_data = *input;
    }
    SubsChildWatch watch;
    watch.interrupt = [] { return drell_interrupted(); };
    watch.on_line = [](const std::string &line) {
        drell_message("%s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
    };
    DrellRun run;
    run.child = subs_child_run(command, watch);
    return run;
}
