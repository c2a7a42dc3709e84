// Tests of the zip member list: every member an unzip program would write is seen (zip64
// records, data before the archive, a comment after it, entries past the declared count),
// the unsafe members are named, and what is no archive is told apart from a broken one.

#include "subs_zip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "library_tree.h"
#include "medium.h"

using tavre_test::WriteRawZip;
using tavre_test::WriteTextFile;
using tavre_test::WriteZip;
using tavre_test::ZipMember;

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Keeps the order of the listing, so that comparisons also check the order of the members.
std::vector<std::string> names(const SubsZipListing &listing)
{
    std::vector<std::string> result;
    for (const SubsZipMember &member : listing.members)
        result.push_back(member.name);
    return result;
}

// Gives "name: reason" for each member that subs_zip_unsafe() objects to. Its null answer means no
// objection, so such members are left out.
std::vector<std::string> unsafe(const SubsZipListing &listing)
{
    std::vector<std::string> result;
    for (const SubsZipMember &member : listing.members)
        if (const char *why = subs_zip_unsafe(member))
            result.push_back(member.name + ": " + why);
    return result;
}

// The directory is listed with a trailing slash, as "data/". The link is the one member that
// unsafe() is expected to report.
const std::vector<ZipMember> kMembers = {
    ZipMember::Directory("data"),
    ZipMember::File("data/a.txt", "alpha\n"),
    ZipMember::Link("data/link", "/etc"),
    ZipMember::File("b.txt", "beta\n"),
};

TEST(SubsZipList, TheMembersOfArchivesMadeByZipAreListedInOrderWithTheirLinks)
{
    struct Case {
        const char *name;
        // Extra options for the zip program; -fz makes it write zip64 records even for members
        // this small.
        std::vector<std::string> options;
    } cases[] = {{"plain", {}}, {"zip64 records", {"-fz"}}};
    for (const Case &c : cases) {
        WriteZip("archive.zip", kMembers, c.options);
        SubsZipListing listing = subs_zip_list("archive.zip");
        ASSERT_EQ(SubsZipStatus::Ok, listing.status) << c.name << ": " << listing.problem;
        EXPECT_EQ((std::vector<std::string>{"data/", "data/a.txt", "data/link", "b.txt"}), names(listing)) << c.name;
        EXPECT_EQ(std::vector<std::string>{"data/link: is a symbolic link"}, unsafe(listing)) << c.name;
    }
}

TEST(SubsZipList, DataBeforeTheArchiveAndACommentAfterItDoNotHideMembers)
{
    WriteZip("archive.zip", kMembers);
    std::string archive = read_file("archive.zip");
    // A comment: the end record's last field gives its length.
    std::string comment(300, 'c');
    std::string commented = archive;
    // The length is stored low byte first: 300 is 0x012c, so 0x2c goes into the second last byte
    // and 0x01 into the last. This relies on the archive having no comment yet, and has to happen
    // before the comment is appended, while the field still ends the string.
    commented[commented.size() - 2] = static_cast<char>(comment.size() & 0xff);
    commented[commented.size() - 1] = static_cast<char>(comment.size() >> 8);
    commented += comment;

    // Bytes in front shift the whole archive, so the offsets stored in it no longer match
    // positions in the data; the reader has to allow for the difference, here 1000 or 77 bytes.
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"prepended", std::string(1000, 'x') + archive},
        {"comment", commented},
        {"both", std::string(77, '\0') + commented},
    };
    for (const Case &c : cases) {
        SubsZipListing listing =
            subs_zip_list_data(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
        ASSERT_EQ(SubsZipStatus::Ok, listing.status) << c.name << ": " << listing.problem;
        EXPECT_EQ(4u, listing.members.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>{"data/link: is a symbolic link"}, unsafe(listing)) << c.name;
    }
}

TEST(SubsZipList, AnEntryPastTheDeclaredCountIsStillListed)
{
    // unzip goes on reading central entries while they follow one another.
    WriteRawZip("archive.zip", {ZipMember::File("ok.txt", "fine\n"), ZipMember::File("../escape", "bad\n")});
    std::string bytes = read_file("archive.zip");
    // An end record without a comment is 22 bytes long, so it starts that far from the end.
    size_t end = bytes.size() - 22;
    // Offsets 8 and 10 are the low bytes of the entry counts for this disk and for the whole
    // archive. Both drop from 2 to 1, so the record agrees with itself and only the entries show
    // that there is one more.
    bytes[end + 8] = bytes[end + 10] = 1;  // declares one entry
    SubsZipListing listing = subs_zip_list_data(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    ASSERT_EQ(SubsZipStatus::Ok, listing.status) << listing.problem;
    EXPECT_EQ((std::vector<std::string>{"ok.txt", "../escape"}), names(listing));
}

TEST(SubsZipList, WhatIsNoArchiveIsToldApartFromABrokenOne)
{
    WriteRawZip("good.zip", {ZipMember::File("a", "1"), ZipMember::File("b", "2")});
    std::string good = read_file("good.zip");
    std::string end = good.substr(good.size() - 22);
    std::string broken_count = good;
    // Only the total at offset 10 changes; the count for this disk at offset 8 stays 2.
    broken_count[broken_count.size() - 22 + 10] = 5;  // five entries declared, two present
    std::string cut = good.substr(0, 40) + end;       // the directory is gone

    // The lone end record keeps its first 8 bytes, the signature and disk numbers, and gets 14
    // zero bytes for the rest, 22 in all: a valid archive of no members. The last case drops the
    // one byte before the end record, which is the final byte of the last central entry.
    struct Case {
        const char *name;
        std::string bytes;
        SubsZipStatus status;
    } cases[] = {
        {"empty", "", SubsZipStatus::NoArchive},
        {"text", "just some text that is no archive at all\n", SubsZipStatus::NoArchive},
        {"end record alone, no entries", end.substr(0, 8) + std::string(14, '\0'), SubsZipStatus::Ok},
        {"fewer entries than declared", broken_count, SubsZipStatus::Corrupt},
        {"directory missing", cut, SubsZipStatus::Corrupt},
        {"entry cut short", good.substr(0, good.size() - 22 - 1) + end, SubsZipStatus::Corrupt},
    };
    for (const Case &c : cases) {
        SubsZipListing listing =
            subs_zip_list_data(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(c.status, listing.status) << c.name;
        // A problem text goes with every status but Ok, and Ok leaves it empty.
        EXPECT_EQ(c.status == SubsZipStatus::Ok, listing.problem.empty()) << c.name << ": " << listing.problem;
    }
}

TEST(SubsZipList, OnlyARegularFileIsRead)
{
    ASSERT_EQ(0, mkfifo("fifo.zip", 0644));  // would hang a plain open
    ASSERT_EQ(0, mkdir("dir.zip", 0755));
    // A path that cannot be read as a regular file has a status of its own, apart from NoArchive
    // and Corrupt, which judge the bytes.
    for (const char *path : {"fifo.zip", "dir.zip", "missing.zip"})
        EXPECT_EQ(SubsZipStatus::Unreadable, subs_zip_list(path).status) << path;
}

TEST(SubsZipUnsafe, AbsoluteNamesParentComponentsControlBytesOwnNamesAndLinksAreNamed)
{
    // The modes are Unix ones in octal with the file type on top: 0100000 is a regular file,
    // 040000 a directory, 0120000 a symbolic link. A null reason means that the member is
    // accepted.
    struct Case {
        std::string name;
        uint32_t mode;
        const char *why;
    } cases[] = {
        {"models/kt51/kt5101000.mdl", 0100644, nullptr},
        {"models/kt51/", 040755, nullptr},
        {"a..b/c...", 0100644, nullptr},
        {"/etc/passwd", 0100644, "is an absolute path"},
        {"\\windows\\file", 0100644, "is an absolute path"},
        {"..", 040755, "has a \"..\" component"},
        {"data/../../x", 0100644, "has a \"..\" component"},
        {"data\\..\\x", 0100644, "has a \"..\" component"},
        {"lib/x86_linux.lib/libfoo.so", 0120777, "is a symbolic link"},
        // The name as the unzip program takes it ends at a NUL.
        {std::string("..\0/made_outside", 16), 040755, "holds a control character"},
        {"models/kt51/a\x01" "b.mdl", 0100644, "holds a control character"},
        {"models/kt51/a\x7f", 0100644, "holds a control character"},
        {"models/kt51/\xc3\xa9t\xc3\xa9.mdl", 0100644, nullptr},
        // The tool's own files of data/, however the name is spelt, and its temporary
        // names anywhere.
        {"data/vx_purge.pending", 0100644, "names a file the tool keeps for itself"},
        {"data/vx_admin.lock", 0100644, "names a file the tool keeps for itself"},
        {"./data//vx_toc.dat", 0100644, "names a file the tool keeps for itself"},
        {"data\\vx_purge.pending", 0100644, "names a file the tool keeps for itself"},
        {"data/vx_admin.lock/", 040755, "names a file the tool keeps for itself"},
        {"data/.tavre-tmp.x86_linux.kvl.Ab12Cd", 0100644, "names a file the tool keeps for itself"},
        {"models/.tavre-stage.Ab12Cd/kt51.so", 0100644, "names a file the tool keeps for itself"},
        {"data/vx_toc.dat.old", 0100644, nullptr},
        {"models/data/vx_toc.dat", 0100644, nullptr},
        {"data/x86_linuxkt5101000.kvd", 0100644, nullptr},
    };
    for (const Case &c : cases) {
        SubsZipMember member;
        member.name = c.name;
        // Host 3 is Unix in the zip format, where the mode fills the upper 16 bits of the external
        // attributes: 0120777 is 0xa1ff and becomes 0xa1ff0000. Without that host the link case
        // would have no mode to go by.
        member.host = 3;
        member.external_attributes = c.mode << 16;
        const char *why = subs_zip_unsafe(member);
        // Compared as strings, since comparing the pointers would compare addresses. "safe"
        // replaces null on both sides because a std::string cannot be built from a null pointer.
        EXPECT_EQ(std::string(c.why ? c.why : "safe"), std::string(why ? why : "safe")) << c.name;
    }
}

}  // namespace
