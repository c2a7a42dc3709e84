// subs_zip: reading the member list of a zip archive.
//
// Offers subs_zip_list (a file or bytes in memory) and the member check of what may be
// unpacked.  Finds the end record as an unzip program does (the last signature within
// the final 64 KiB and 22 bytes), follows a zip64 locator, and when the directory is not
// where the end record says (data prepended to the archive) looks for it right before
// the end record, as unzip programs do too.  Then it takes every central header that
// follows, not only as many as the end record declares.  Keeps no state.

#include "subs_zip.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "subs_open.h"
#include "subs_own_names.h"
#include "subs_rooted.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kMaxComment = 65535;
// A directory larger than this is not read (no archive of a medium comes near it).
constexpr uint64_t kMaxDirectory = 512u << 20;

uint16_t u16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char *p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }
uint64_t u64(const unsigned char *p) { return u32(p) | static_cast<uint64_t>(u32(p + 4)) << 32; }

// Random access to the archive's bytes.
class Source {
public:
    virtual ~Source() = default;
    virtual uint64_t size() const = 0;
    // Exactly n bytes at offset into out; false when they are not there or cannot be read.
    virtual bool read(uint64_t offset, size_t n, unsigned char *out) const = 0;
};

class MemorySource : public Source {
public:
    MemorySource(const unsigned char *data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, size_t n, unsigned char *out) const override
    {
        if (offset > size_ || n > size_ - offset)
            return false;
        if (n)
            std::memcpy(out, data_ + offset, n);
        return true;
    }

private:
    const unsigned char *data_;
    size_t size_;
};

class FileSource : public Source {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, size_t n, unsigned char *out) const override
    {
        if (offset > size_ || n > size_ - offset)
            return false;
        while (n > 0) {
            ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            out += got;
            n -= static_cast<size_t>(got);
            offset += static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_;
};

// Where the central directory is and what the end records declare.
struct Directory {
    uint64_t end_position = 0;  // of the record that ends the directory (zip64 or not)
    uint64_t declared = 0;      // entries
    uint64_t size = 0;
    uint64_t offset = 0;
};

SubsZipListing fail(SubsZipStatus status, const char *problem)
{
    SubsZipListing listing;
    listing.status = status;
    listing.problem = problem;
    return listing;
}

bool signature_at(const Source &source, uint64_t offset, uint32_t signature)
{
    unsigned char bytes[4];
    return source.read(offset, 4, bytes) && u32(bytes) == signature;
}

// The last end record of the file's tail; false when there is none.
bool find_end(const Source &source, uint64_t *position)
{
    uint64_t size = source.size();
    if (size < kEndSize)
        return false;
    size_t tail = static_cast<size_t>(std::min<uint64_t>(size, kEndSize + kMaxComment));
    std::vector<unsigned char> bytes(tail);
    if (!source.read(size - tail, tail, bytes.data()))
        return false;
    for (size_t at = tail - kEndSize + 1; at-- > 0;) {
        if (u32(&bytes[at]) == kEndSignature) {
            *position = size - tail + at;
            return true;
        }
    }
    return false;
}

// Takes the zip64 end record in place of the values the plain end record could not hold.
bool read_zip64(const Source &source, uint64_t end_position, Directory *directory, const char **problem)
{
    unsigned char locator[kZip64LocatorSize];
    if (end_position < kZip64LocatorSize ||
        !source.read(end_position - kZip64LocatorSize, kZip64LocatorSize, locator) ||
        u32(locator) != kZip64LocatorSignature)
        return true;  // no zip64 records: the values stand as they are
    if (u32(locator + 16) > 1) {
        *problem = "the archive spans several disks";
        return false;
    }
    uint64_t record = u64(locator + 8);
    uint64_t before_locator = end_position - kZip64LocatorSize;
    if (!signature_at(source, record, kZip64EndSignature) && before_locator >= kZip64EndSize)
        record = before_locator - kZip64EndSize;  // data prepended to the archive
    unsigned char end64[kZip64EndSize];
    if (!source.read(record, kZip64EndSize, end64) || u32(end64) != kZip64EndSignature) {
        *problem = "its zip64 end record is missing";
        return false;
    }
    if (u32(end64 + 16) != 0 || u32(end64 + 20) != 0) {
        *problem = "the archive spans several disks";
        return false;
    }
    directory->end_position = record;
    directory->declared = u64(end64 + 32);
    directory->size = u64(end64 + 40);
    directory->offset = u64(end64 + 48);
    return true;
}

SubsZipListing list(const Source &source)
{
    uint64_t end_position;
    if (!find_end(source, &end_position))
        return fail(SubsZipStatus::NoArchive, "it holds no end of central directory record");
    unsigned char end[kEndSize];
    if (!source.read(end_position, kEndSize, end))
        return fail(SubsZipStatus::Unreadable, "it cannot be read");

    Directory directory;
    directory.end_position = end_position;
    directory.declared = u16(end + 10);
    directory.size = u32(end + 12);
    directory.offset = u32(end + 16);
    uint16_t disk = u16(end + 4), directory_disk = u16(end + 6);
    bool zip64 = disk == 0xffff || directory_disk == 0xffff || directory.declared == 0xffff ||
                 directory.size == 0xffffffff || directory.offset == 0xffffffff;
    const char *problem = nullptr;
    if (!zip64 && (disk != 0 || directory_disk != 0))
        return fail(SubsZipStatus::Corrupt, "the archive spans several disks");
    if (zip64 && !read_zip64(source, end_position, &directory, &problem))
        return fail(SubsZipStatus::Corrupt, problem);

    SubsZipListing listing;
    listing.status = SubsZipStatus::Ok;
    uint64_t limit = directory.end_position;
    uint64_t start = directory.offset;
    if (start >= limit || !signature_at(source, start, kCentralSignature)) {
        if (directory.size <= limit && signature_at(source, limit - directory.size, kCentralSignature))
            start = limit - directory.size;
        else if (directory.declared == 0)
            return listing;
        else
            return fail(SubsZipStatus::Corrupt, "its central directory is not where its end record says");
    }
    if (limit - start > kMaxDirectory)
        return fail(SubsZipStatus::Corrupt, "its central directory is too large");

    std::vector<unsigned char> bytes(static_cast<size_t>(limit - start));
    if (!source.read(start, bytes.size(), bytes.data()))
        return fail(SubsZipStatus::Unreadable, "its central directory cannot be read");
    size_t at = 0;
    while (bytes.size() - at >= kCentralSize && u32(&bytes[at]) == kCentralSignature) {
        const unsigned char *header = &bytes[at];
        size_t name_length = u16(header + 28);
        size_t length = kCentralSize + name_length + u16(header + 30) + u16(header + 32);
        if (length > bytes.size() - at)
            return fail(SubsZipStatus::Corrupt, "an entry of its central directory is cut short");
        SubsZipMember member;
        member.name.assign(reinterpret_cast<const char *>(header + kCentralSize), name_length);
        member.host = header[5];
        member.external_attributes = u32(header + 38);
        listing.members.push_back(std::move(member));
        at += length;
    }
    if (listing.members.size() < directory.declared)
        return fail(SubsZipStatus::Corrupt, "its central directory holds fewer entries than declared");
    return listing;
}

}  // namespace

SubsZipListing subs_zip_list(const char *path)
{
    int fd = subs_open_regular(path);
    if (fd < 0)
        return fail(SubsZipStatus::Unreadable, "it cannot be opened");
    struct stat st;
    SubsZipListing listing;
    if (fstat(fd, &st) != 0) {
        listing = fail(SubsZipStatus::Unreadable, "it cannot be examined");
    } else {
        FileSource source(fd, static_cast<uint64_t>(st.st_size));
        listing = list(source);
    }
    int error = errno;
    close(fd);
    errno = error;
    return listing;
}

SubsZipListing subs_zip_list_data(const unsigned char *data, size_t size)
{
    MemorySource source(data, data ? size : 0);
    return list(source);
}

const char *subs_zip_unsafe(const SubsZipMember &member)
{
    const std::string &name = member.name;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return "is an absolute path";
    if (subs_has_control(name))
        return "holds a control character";
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return "has a \"..\" component";
        start = end + 1;
    }
    if (subs_is_own_name(name))
        return "names a file the tool keeps for itself";
    if (((member.external_attributes >> 16) & S_IFMT) == S_IFLNK)
        return "is a symbolic link";
    return nullptr;
}
