// subs_zip: the member list of a zip archive, read before an outside unzip program is
// let loose on it (module subs_zip.cpp).
//
// Reads the central directory the way an unzip program finds it (the last end record in
// the file's tail, zip64 records, data prepended to the archive) and every entry that
// follows, so that no member the unzip program could write goes unseen.  Never changes
// or extracts anything.
#ifndef TAVRE_SUBS_ZIP_H
#define TAVRE_SUBS_ZIP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SubsZipMember {
    std::string name;              // as stored, every byte kept
    uint8_t host = 0;              // the system that made the entry (3: Unix)
    uint32_t external_attributes = 0;  // with a Unix mode in the upper 16 bits
};

enum class SubsZipStatus {
    Ok,
    NoArchive,   // no end record: not a zip archive (an unzip program refuses it too)
    Corrupt,     // an end record, but a central directory that cannot be read whole
    Unreadable,  // the file could not be opened or read (errno set)
};

struct SubsZipListing {
    SubsZipStatus status = SubsZipStatus::Unreadable;
    std::string problem;                 // what was wrong, for a message
    std::vector<SubsZipMember> members;  // in directory order
};

// The members of the archive at path (a regular file; anything else is Unreadable).
SubsZipListing subs_zip_list(const char *path);
// The same over an archive held in memory.
SubsZipListing subs_zip_list_data(const unsigned char *data, std::size_t size);

// Why a member may not be unpacked into a library: an absolute name, a NUL or another
// control character, a ".." component ('/' and '\' both separate components), one of the
// tool's own names (subs_own_names) or a symbolic link.  Null for a safe member.
const char *subs_zip_unsafe(const SubsZipMember &member);

#endif
