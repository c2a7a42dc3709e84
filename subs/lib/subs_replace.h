// subs_replace: rewriting a file through a temporary file beside it and a rename.
#ifndef TAVRE_SUBS_REPLACE_H
#define TAVRE_SUBS_REPLACE_H

#include <cstdio>
#include <ctime>
#include <string>

// Every temporary file is named this prefix, the target's name, "." and six random
// characters, in the target's directory: "<dir>/.tavre-tmp.vx_toc.dat.Ab3xYz".
extern const char kSubsTempPrefix[];

// Temporaries older than this many seconds belong to a write that was killed.
constexpr std::time_t kSubsStaleAge = 60;

// One rewrite of one file.  Nothing touches the target before commit; a failed or
// discarded write leaves it as it was.
class SubsReplaceFile {
public:
    SubsReplaceFile() = default;
    ~SubsReplaceFile();
    SubsReplaceFile(const SubsReplaceFile &) = delete;
    SubsReplaceFile &operator=(const SubsReplaceFile &) = delete;

    // Creates the temporary file for target.  It gets the access bits of the file it will
    // replace (without set-id bits), or 0666 less the umask for a new file.  False with
    // errno set.
    bool open(const std::string &target);

    // The temporary file's descriptor (-1 when none is open) and its stdio stream for
    // writing, made on first use and owned by this object.
    int fd() const { return fd_; }
    FILE *stream();

    const std::string &temporary() const { return temporary_; }

    // Flushes and syncs the temporary file, closes it and renames it over the target, and
    // syncs the directory so that the rename survives a power loss; then removes the stale
    // temporaries of the same target.  False with errno set, the temporary file removed
    // and the target unchanged.
    bool commit();

    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    FILE *stream_ = nullptr;
};

// Syncs the directory that holds path (after a rename or a new entry in it), so that a
// power loss keeps the new entry.  False with errno set.
bool subs_sync_parent(const std::string &path);
// Syncs the directory path itself.  False with errno set.
bool subs_sync_directory(const std::string &path);

// Removes the temporaries of target (regular files only, never through a link) whose last
// change is at least max_age seconds old; the number removed.
int subs_remove_stale_temporaries(const std::string &target, std::time_t max_age = kSubsStaleAge);

#endif
