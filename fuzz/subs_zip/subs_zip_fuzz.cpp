// Feeds bytes to the zip member list, and checks every member listed: whatever the
// reader makes of the bytes must stay inside them.
//
// An input that starts with "Z" is a text description, so that the seeds stay text and
// the fuzzer reaches the central directory at once: the first line holds options ("64"
// writes zip64 end records, "+N" declares N entries more or fewer than written, "P"
// prepends data), every further line is one member ("L:" before the name makes it a
// symbolic link).  Any other input is taken as the archive's bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "subs_zip.h"

namespace {

void put16(std::string &out, uint32_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void put32(std::string &out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void put64(std::string &out, uint64_t value)
{
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

std::string archive_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 1;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string options = lines.empty() ? "" : lines.front();
    std::string prefix = options.find('P') != std::string::npos ? std::string(37, 'p') : "";
    long extra = 0;
    size_t plus = options.find('+');
    if (plus != std::string::npos)
        extra = std::strtol(options.c_str() + plus + 1, nullptr, 10) % 70000;

    std::string central;
    uint32_t count = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string name = lines[i];
        uint32_t mode = 0100644;
        if (name.compare(0, 2, "L:") == 0) {
            name.erase(0, 2);
            mode = 0120777;
        }
        put32(central, 0x02014b50);
        put16(central, 3u << 8 | 30);
        for (int field = 0; field < 5; ++field)
            put16(central, 0);
        for (int field = 0; field < 3; ++field)
            put32(central, 0);
        put16(central, static_cast<uint32_t>(name.size()));
        for (int field = 0; field < 4; ++field)
            put16(central, 0);
        put32(central, mode << 16);
        put32(central, 0);
        central += name;
        ++count;
    }
    uint64_t declared = static_cast<uint64_t>(static_cast<long>(count) + extra) & 0xffffffffu;
    std::string archive = prefix + central;
    if (options.find("64") != std::string::npos) {
        uint64_t record = central.size();
        put32(archive, 0x06064b50);
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, declared);
        put64(archive, declared);
        put64(archive, central.size());
        put64(archive, 0);
        put32(archive, 0x07064b50);
        put32(archive, 0);
        put64(archive, record);
        put32(archive, 1);
        put32(archive, 0x06054b50);
        put32(archive, 0);
        put16(archive, 0xffff);
        put16(archive, 0xffff);
        put32(archive, 0xffffffff);
        put32(archive, 0xffffffff);
        put16(archive, 0);
    } else {
        put32(archive, 0x06054b50);
        put32(archive, 0);
        put16(archive, static_cast<uint32_t>(declared));
        put16(archive, static_cast<uint32_t>(declared));
        put32(archive, static_cast<uint32_t>(central.size()));
        put32(archive, 0);
        put16(archive, 0);
    }
    return archive;
}

void check(const unsigned char *data, size_t size)
{
    SubsZipListing listing = subs_zip_list_data(data, size);
    if (listing.status != SubsZipStatus::Ok && !listing.members.empty())
        std::abort();
    size_t total = 0;
    for (const SubsZipMember &member : listing.members) {
        total += member.name.size();
        subs_zip_unsafe(member);
    }
    if (total > size)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 'Z') {
        std::string archive = archive_of(std::string(reinterpret_cast<const char *>(data), size));
        check(reinterpret_cast<const unsigned char *>(archive.data()), archive.size());
    } else {
        check(data, size);
    }
    return 0;
}
