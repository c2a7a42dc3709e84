// tarntoc_files: how the catalogue, the export and the administration tool reach a file
// by the path they built from a root ("<root>/data/vx_toc.dat").
//
// A path below the root of the library the tool works on goes through that library's door
// (subs_library): resolved beneath the root by descriptor, never by path.  Any other path
// (a medium, a directory of KVL_PATH, an image being written) is an outside file, opened
// here and nowhere else in these modules, with the checks of subs_open.
#ifndef TARNTOC_FILES_H
#define TARNTOC_FILES_H

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <memory>

#include "subs_open.h"

class SubsLibrary;
struct SubsRemoveReport;

// Makes root the library whose files the calls below reach through its door ("" for
// none).  The door is opened once and kept while root names the same directory, so that
// a verb opens it once however many files it reads.  False (and no library) when root
// cannot be opened as a directory.
bool Tarntoc_files_library(const std::string &root);
// The root of that library, empty for none.
const std::string &Tarntoc_files_library_root();

// The door of that library and the part of path below its root, when path lies below it
// as text, the root spelled as given or as it resolves ("<root>/a//b/" gives "a/b"); null
// when it lies elsewhere.  A part that holds a ".." component stays in the door, which
// refuses it.
const SubsLibrary *Tarntoc_files_door(const std::string &path, std::string &relative);

// A regular file opened for reading (never blocking on a FIFO), close-on-exec: a link
// inside the library is followed only to a place below its root.  null or -1 with errno
// set (EXDEV: it leads out of the library).
FILE *Tarntoc_files_open(const std::string &path);
int Tarntoc_files_open_fd(const std::string &path, std::uint64_t max_size = kSubsAnySize);
// The whole content of a regular file, at most max_size bytes (EFBIG beyond).
bool Tarntoc_files_read(const std::string &path, std::string &text, std::uint64_t max_size = kSubsAnySize);
// What path names, its last link followed (inside the library: only beneath its root),
// or the link itself when follow is false.
bool Tarntoc_files_stat(const std::string &path, struct stat &st, bool follow = true);
bool Tarntoc_files_exists(const std::string &path);
bool Tarntoc_files_is_directory(const std::string &path);
// The entries of a directory other than "." and "..", in byte order; false (and none)
// when it cannot be listed.
bool Tarntoc_files_list(const std::string &path, std::vector<std::string> &entries);

// Makes the directory path and every missing one above it: inside the library through its
// door (mode 0755, a link followed only to a place below the root), elsewhere by path
// (subs_create_dirs).  0 when the directory was made, -1 otherwise: one that exists
// already gives -1.
int Tarntoc_files_create_dirs(const std::string &path);

// Removes a file, a link as itself, or a directory with everything below it, never
// following a link (subs_remove): inside the library through its door.  0, or -1 with
// errno set by the first failure (ENOENT when missing).
int Tarntoc_files_remove_tree(const std::string &path, const SubsRemoveReport *report = nullptr);

// A file rewritten whole through a temporary file beside it and a rename: inside the
// library the door's writer (SubsLibraryReplace), elsewhere subs_replace's.  Nothing
// touches the file before commit; a failed or discarded write leaves it as it was.
class Tarntoc_files_replace {
public:
    // False with errno set.
    bool open(const std::string &path);
    FILE *stream();
    // False with errno set.
    bool commit();
    void discard();
    // The temporary file as a path, for messages (empty when none was made).
    std::string temporary() const;

    Tarntoc_files_replace();
    ~Tarntoc_files_replace();  // discards
    Tarntoc_files_replace(const Tarntoc_files_replace &) = delete;
    Tarntoc_files_replace &operator=(const Tarntoc_files_replace &) = delete;

private:
    struct Writer;
    std::unique_ptr<Writer> writer_;
};

#endif
