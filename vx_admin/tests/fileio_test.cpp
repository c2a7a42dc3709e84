// Version-data, documentation-data, banner and configuration files.

#include "fileio.h"
#include "subs_lines.h"
#include "subs_replace.h"
#include "tarntoc_files.h"

#include "message_recorder.h"
#include "test_files.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns each record into its printed text in list order, so one comparison with a vector of
// strings checks order, key names and values together. File and line numbers are not part of that
// text, so a test that cares about them looks at the records themselves.
std::vector<std::string> listed(const KvdList &list)
{
    std::vector<std::string> texts;
    for (const KvdRecord &record : list)
        texts.push_back(kvd_data_to_string(record));
    return texts;
}

// Names are sorted because a directory_iterator gives them in no defined order. Names starting
// with a dot are included and subdirectories are not entered, so a temporary file left beside the
// written one shows up as an extra entry and breaks the comparison.
std::vector<std::string> directory_entries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Version-data files --------------------------------------------------------------

TEST(VxAdminReadKvd, ReadsRecordLinesOfASampleFile)
{
    // 3000 characters check that a value is kept whole in the record although the message about it
    // is shortened: "%DIR " and the first 251 characters make 256, and then "..." follows.
    const std::string long_value(3000, 'x');
    write_file("data/s.kvd", "# version data\n"
                             "\n"
                             "%PLT solaris\r\n"
                             "%DIR models\n"
                             "%dir lib\n"
                             "%LNK target link v3 v4 v5\n"
                             "%LNK\n"
                             "PLT solaris\n"
                             "\r\n"
                             "#" + std::string(1022, '-') + "%MOD evil 09999\n"
                             "%DIR " + long_value + "\n"
                             "%FOO bar\n"
                             "\t%MOD m1 01000");
    MessageRecorder recorder;
    KvdList list;
    EXPECT_EQ(file_read_kvd(list, "data/s.kvd"), 7);
    EXPECT_EQ(listed(list), (std::vector<std::string>{"UNKNOWN bar", "%PLT solaris",
                                                      "%DIR lib", "%DIR models",
                                                      "%DIR " + long_value,
                                                      "%LNK target link v3 v4",
                                                      "%MOD m1 01000"}));
    std::vector<int> lines;
    for (const KvdRecord &record : list) {
        lines.push_back(record.line);
        EXPECT_EQ(record.file, "data/s.kvd");
    }
    EXPECT_EQ(lines, (std::vector<int>{12, 3, 5, 4, 11, 6, 13}));
    EXPECT_EQ(list.front().key, KVD_UNKNOWN);
    EXPECT_EQ(list.back().key, KVD_MOD);
    // The messages come in reading order and tell where a record went: "Appending" for the end of
    // the list, "Inserting" for a place before an existing record. "%DIR lib" is inserted because
    // it sorts ahead of "%DIR models", which was read before it.
    EXPECT_EQ(recorder.messages(), "Reading data file: data/s.kvd\n"
                                   "  First element: \"%PLT solaris\"\n"
                                   "  Appending: \"%DIR models\"\n"
                                   "  Inserting: \"%DIR lib\"\n"
                                   "  Appending: \"%LNK target link v3 v4\"\n"
                                   "  Inserting: \"%DIR " + long_value.substr(0, 251) + "...\"\n"
                                   "  Inserting: \"UNKNOWN bar\"\n"
                                   "  Appending: \"%MOD m1 01000\"\n");
}

TEST(VxAdminReadKvd, ReportsReplacedAndDuplicateRecords)
{
    // Three records for one model: the second has the greater version and takes the first one's
    // place, and the third is older than what the list now holds and is dropped as a duplicate.
    // The result is 1, as neither the swap nor the duplicate adds to it.
    write_file("m.kvd", "%MOD m1 01000\n%MOD m1 01001\n%MOD m1 01000\n");
    MessageRecorder recorder;
    KvdList list;
    EXPECT_EQ(file_read_kvd(list, "m.kvd"), 1);
    EXPECT_EQ(recorder.messages(), "Reading data file: m.kvd\n"
                                   "  First element: \"%MOD m1 01000\"\n"
                                   "  Swapping in:  \"%MOD m1 01001\"\n"
                                   "  Swapping out: \"%MOD m1 01000\"\n"
                                   "  Duplicate: \"%MOD m1 01000\"\n");
    // The swap exchanges the whole record, so the line number is that of the winner and not of the
    // first record read.
    EXPECT_EQ(list.front().line, 2);
}

TEST(VxAdminReadKvd, AnUnreadableFileAddsNothing)
{
    // At this level the recorder gets the line naming the file but no line per record. The name is
    // reported even though the file turns out to be missing, so the message is no sign that
    // anything was read.
    MessageRecorder recorder(1);
    KvdList list;
    EXPECT_EQ(file_read_kvd(list, "missing.kvd"), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(recorder.messages(), "Reading data file: missing.kvd\n");
}

// A record file below the open library is read through its door: a link is followed to a
// file of the library, never to one outside it.
TEST(VxAdminReadKvd, ARecordFileOfTheLibraryIsReadOnlyInsideIt)
{
    // The library root is an absolute path and the reads below use full paths under it, which is
    // how a file is recognised as belonging to the library.
    const std::string root = current_directory() + "/lib";
    write_file("outside.kvd", "%MOD m1 01000\n");
    write_file("lib/data/real.kvd", "%MOD m1 01000\n");
    // This directory link inside the library leads to the directory above it. It serves the
    // "through.kvd" case, where the link text itself looks harmless and only the step through "up"
    // leaves the library.
    fs::create_directory_symlink(current_directory(), "lib/data/up");
    struct {
        const char *name;
        const char *target;  // of the link, none for the file itself
        int records;
    } cases[] = {
        {"real.kvd", nullptr, 1},
        {"in.kvd", "real.kvd", 1},
        {"out.kvd", "../../outside.kvd", 0},
        {"absolute.kvd", nullptr, 0},
        {"through.kvd", "up/outside.kvd", 0},
    };
    // This link is made here and not in the loop because its target needs the current directory,
    // known only at run time. Its table row therefore has no target, which keeps the loop from
    // creating it a second time.
    fs::create_symlink(current_directory() + "/outside.kvd", "lib/data/absolute.kvd");
    // The library is set by this call and not handed to file_read_kvd, so it is shared state that
    // the reader consults by itself. Without it the links below would not be judged against any
    // root.
    ASSERT_TRUE(Tarntoc_files_library(root));
    for (const auto &c : cases) {
        if (c.target)
            fs::create_symlink(c.target, std::string("lib/data/") + c.name);
        KvdList list;
        EXPECT_EQ(file_read_kvd(list, root + "/data/" + c.name), c.records) << c.name;
        EXPECT_EQ(list.size(), static_cast<std::size_t>(c.records)) << c.name;
    }
    Tarntoc_files_library("");
}

// A FIFO in place of any file the tool reads is refused at once, with the answer of a file
// that cannot be read.
TEST(VxAdminReadFiles, AFifoIsRefusedAtOnceByEveryReader)
{
    fs::create_directories("cd");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A reader must therefore notice the file type without waiting.
    ASSERT_EQ(mkfifo("data.kvd", 0600), 0);
    ASSERT_EQ(mkfifo("cd/banner.cfg", 0600), 0);
    fs::create_directories("root/data");
    ASSERT_EQ(mkfifo("root/data/x86_linux_tavre01000.kvd", 0600), 0);
    MessageRecorder recorder(1);
    alarm(30); // a reader that waits on a FIFO ends the test here
    KvdList list;
    EXPECT_EQ(file_read_kvd(list, "data.kvd"), 0);
    EXPECT_FALSE(KvlOldFile().open("data.kvd"));
    EXPECT_EQ(install_read_banner("cd"), 0);
    // The result names the files that were chosen, not those that were read: the FIFO is listed
    // although it gives no record and kvd_db stays empty.
    EXPECT_EQ(file_read_platform_kvd("root", "x86_linux"),
              std::vector<std::string>{"root/data/x86_linux_tavre01000.kvd"});
    // Cancels the pending alarm. Left running, it would deliver its signal 30 seconds after it was
    // set and end the test program in the middle of some later test.
    alarm(0);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(kvd_db.empty());
}

// A line far longer than any real one ends the file there, reported with its number;
// the records before it stay.
TEST(VxAdminReadKvd, ALineOverTheCapEndsTheFileWithItsNumber)
{
    // The second line holds 2 << 20, that is 2097152, characters after its key, twice the cap of
    // 1048576. The short third line is there to show that reading stops at the long line instead
    // of skipping it.
    write_file("data/long.kvd", "%DIR models\n%DIR " + std::string(2 << 20, 'x') + "\n%DIR lib\n");
    MessageRecorder recorder(1);
    KvdList list;
    EXPECT_EQ(file_read_kvd(list, "data/long.kvd"), 1);
    EXPECT_EQ(listed(list), std::vector<std::string>{"%DIR models"});
    EXPECT_EQ(recorder.messages(), "Reading data file: data/long.kvd\n"
                                   "Line 2 of data file data/long.kvd is longer than 1048576 characters: the rest "
                                   "is not read\n");
}

TEST(VxAdminReadKvd, OrdersRecordsAndKeepsTheLatest)
{
    // Which records count as the same depends on the key. For the link keys it is the second
    // value, the link path, so "t1 link" and "t2 link" collide. For %MOD, %MPC and %UVR it is the
    // name. What then decides is the version or the versioned path: in the %MPC row bin/p01001
    // beats bin/p01000, while the %UVR row has equal paths and keeps the record read first. Plain
    // links have no version, so the first one stays.
    struct {
        const char *name;
        std::vector<std::string> files; // read in this order
        std::vector<std::string> expected;
    } cases[] = {
        {"newer model version wins", {"%MOD m1 01000\n", "%MOD m1 01001\n"}, {"%MOD m1 01001"}},
        {"... whichever file comes first", {"%MOD m1 01001\n", "%MOD m1 01000\n"}, {"%MOD m1 01001"}},
        {"newer versioned link target wins", {"%LVL lib/a01000 lib/a\n", "%LVL lib/a01001 lib/a\n"},
         {"%LVL lib/a01001 lib/a"}},
        {"... also when read first", {"%LVL lib/a01001 lib/a\n", "%LVL lib/a01000 lib/a\n"},
         {"%LVL lib/a01001 lib/a"}},
        {"plain link: first read wins", {"%LNK t1 link\n", "%LNK t2 link\n"}, {"%LNK t1 link"}},
        {"key case is ignored", {"%mod m1 01000\n%MOD m1 01001\n"}, {"%MOD m1 01001"}},
        {"by key number", {"%MNU b\n%MOD m 1\n%PLT s\n%DIR d\n"},
         {"%PLT s", "%DIR d", "%MOD m 1", "%MNU b"}},
        {"menu entries keep file order", {"%MNU z\n%MNU a\n%MNU m\n"},
         {"%MNU z", "%MNU a", "%MNU m"}},
        {"unknown keys first, newest first", {"%XXX one\n%YYY two\n%PLT s\n"},
         {"UNKNOWN two", "UNKNOWN one", "%PLT s"}},
        {"platform ignores case, first wins", {"%PLT Solaris\n%PLT SOLARIS\n"}, {"%PLT Solaris"}},
        {"directories in byte order", {"%DIR b\n%DIR B\n%DIR a\n"}, {"%DIR B", "%DIR a", "%DIR b"}},
        {"links by link path", {"%LNK z a\n%LNK a b\n"}, {"%LNK z a", "%LNK a b"}},
        {"model path entry: newer file wins", {"%MPC p 1 bin/p01000\n", "%MPC p 2 bin/p01001\n"},
         {"%MPC p 2 bin/p01001"}},
        {"user program: a tie keeps the older", {"%UVR p 1 bin/p\n", "%UVR p 2 bin/p\n"},
         {"%UVR p 1 bin/p"}},
        {"documentation link: greater target wins", {"%DVO doc/a02 doc/a\n%DVO doc/a01 doc/a\n"},
         {"%DVO doc/a02 doc/a"}},
    };
    for (const auto &c : cases) {
        // A fresh list per case, filled by all files of the case in turn. Merging happens against
        // what the list already holds, which is why the rows come in both reading orders.
        KvdList list;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            std::istringstream in(c.files[i]);
            // The name given here is just the label stored with the records, as the text comes
            // from the stream. No file called "f0" or "f1" is needed.
            file_read_kvd_stream(list, in, "f" + std::to_string(i));
        }
        EXPECT_EQ(listed(list), c.expected) << c.name;
    }
}

TEST(VxAdminReadKvd, InsertKeepsAtMostFourValues)
{
    KvdList list;
    // The fifth value is dropped without making the insertion fail: the result is still 1, for one
    // record added.
    EXPECT_EQ(insert_kvd_data(list, "f", 1, "%CMD", {"a", "b", "c", "d", "e"}), 1);
    EXPECT_EQ(listed(list), std::vector<std::string>{"%CMD a b c d"});
}

TEST(VxAdminKvdDataToString, NamesEveryKey)
{
    KvdRecord record;
    record.values = {"a", "b"};
    // 5 and 0 are keys without a name of their own. They are printed as "UNKNOWN", and the values
    // still follow, so such a record can be recognised in a message.
    struct {
        int key;
        const char *expected;
    } cases[] = {{KVD_LNK, "%LNK a b"}, {KVD_MNU, "%MNU a b"}, {5, "UNKNOWN a b"}, {0, "UNKNOWN a b"}};
    for (const auto &c : cases) {
        record.key = c.key;
        EXPECT_EQ(kvd_data_to_string(record), c.expected);
    }
}

TEST(VxAdminDumpKvd, ListsRecordsOnlyAtTheDebugLevel)
{
    KvdList list;
    std::istringstream in("%DIR a\n%MOD m 1\n");
    file_read_kvd_stream(list, in, "f");
    {
        // The inner block ends this recorder before the one for level 2 is created, so the two are
        // not active at the same time and the empty result belongs to level 1 alone.
        MessageRecorder recorder(1);
        file_dump_kvd(list);
        EXPECT_EQ(recorder.messages(), "");
    }
    MessageRecorder recorder(2);
    file_dump_kvd(list);
    EXPECT_EQ(recorder.messages(), "\nDumping sorted KVD database:\n"
                                   "  \"%DIR a\"\n"
                                   "  \"%MOD m 1\"\n"
                                   "\n");
    // Freeing leaves an empty list that can be looked at and filled again, not an unusable one.
    file_free_kvd_db(list);
    EXPECT_TRUE(list.empty());
}

TEST(VxAdminReadPlatformKvd, ReadsTheNewestFilesOfThePlatformOnly)
{
    // The number at the end of the file name decides which file is newest. "%DIR old" stands only
    // in the older file and must not appear later, which shows that the newest file replaces the
    // older one and is not merged with it.
    write_file("lib/data/solaris0100002046.kvd", "%MOD m1 01000\n%DIR old\n");
    write_file("lib/data/solaris0100002047.kvd", "%MOD m1 01001\n");
    // This number, 2050, is higher than either solaris file's, so a choice that ignored the
    // platform part of the name would pick the wrong file.
    write_file("lib/data/x86_linux0100002050.kvd", "%MOD m2 01000\n");
    write_file("lib/data/tavre02045.dvd", "%DVR doc/a01 doc/a\n");
    write_file("lib/data/tavre02046.dvd", "%DVR doc/a02 doc/a\n%MNU entry\n");
    // A leftover record in the shared list. The read below has to clear it first, or it would show
    // up next to "%MOD m1 01001".
    kvd_db.emplace_back();
    MessageRecorder recorder(0);

    EXPECT_EQ(file_read_platform_kvd("lib", "solaris"),
              std::vector<std::string>{"lib/data/solaris0100002047.kvd"});
    EXPECT_EQ(listed(kvd_db), std::vector<std::string>{"%MOD m1 01001"});
    // The documentation files go into a list of their own, dvd_db, and are chosen by the same rule
    // without a platform: 02046 wins over 02045.
    EXPECT_EQ(file_read_all_dvd("lib"), std::vector<std::string>{"lib/data/tavre02046.dvd"});
    EXPECT_EQ(listed(dvd_db), (std::vector<std::string>{"%DVR doc/a02 doc/a", "%MNU entry"}));
    // A platform without files gives an empty result and also empties kvd_db, so records of the
    // platform read before do not linger. The check of the solaris records therefore has to come
    // before this call.
    EXPECT_TRUE(file_read_platform_kvd("lib", "hp700").empty());
    EXPECT_TRUE(kvd_db.empty());
}

// ---- Banner --------------------------------------------------------------------------

TEST(VxAdminReadBanner, TakesKeyedLines)
{
    const std::string sixty(60, 't');
    // Runs of blanks inside a value shrink to one and a carriage return is dropped. Bytes such as
    // ESC and BEL become "?" in messages, so the file cannot steer the terminal. The last row
    // shows lines being taken in pieces of 79 characters: "%IMG " and 74 letters fill one piece,
    // so "%CFG c.kvl" starts the next and is obeyed, while the rest "ccc %PID z" does not begin
    // with a key and is ignored.
    struct {
        const char *name;
        std::string text;
        BannerRecord expected;
        int own_vendor;
        std::string messages;
    } cases[] = {
        {"all keys",
         "%VND Kelvane\r\n%PID pemb\n%TTL  The   Models  CD\n%IMG img1\n%CFG cfg.kvl\n",
         {"Kelvane", "pemb", "The Models CD", "img1", "cfg.kvl"}, 1, ""},
        {"keys ignore case, other vendor", "%vnd Other  Vendor\n%Ttl T\n",
         {"Other Vendor", "", "T", "", ""}, 0, ""},
        {"own vendor ignores case", "%VND KELVANE\n", {"KELVANE", "", "", "", ""}, 1, ""},
        {"title cut to 40", "%TTL " + sixty + "\n", {"", "", std::string(40, 't'), "", ""}, 0, ""},
        {"a key without value", "%VND\n%PID   \r\n", {}, 0,
         "Ignoring illegal banner file syntax: \"%VND\"\n"
         "Ignoring illegal banner file syntax: \"%PID   \"\n"},
        {"an unknown key", "%XYZ a b\n", {}, 0, "Ignoring unknown key in banner file: \"%XYZ\"\n"},
        {"an escape sequence", "%\x1b[2J\x1b]0;x\x07 a\n", {}, 0,
         "Ignoring unknown key in banner file: \"%?[2J?]0;x?\"\n"},
        {"the last value of a key wins", "%PID a\n%PID b", {"", "b", "", "", ""}, 0, ""},
        {"other lines are ignored", "Vendor Kelvane\n  %VND x\n# %PID y\n", {}, 0, ""},
        {"a long line continues as another line",
         "%IMG " + std::string(74, 'a') + "%CFG c.kvl\n%TTL " + std::string(74, 'b') + "ccc %PID z\n",
         {"", "", std::string(40, 'b'), std::string(74, 'a'), "c.kvl"}, 0, ""},
    };
    for (const auto &c : cases) {
        MessageRecorder recorder(1);
        // The stream reader fills the shared banner and flag, and no install_read_banner has
        // prepared them here. The test therefore sets both to their empty state before each row,
        // or values of the row before would be seen again.
        banner.emplace();
        own_vendor_media = 0;
        std::istringstream in(c.text);
        install_read_banner_stream(in);
        EXPECT_EQ(banner->vendor, c.expected.vendor) << c.name;
        EXPECT_EQ(banner->product_id, c.expected.product_id) << c.name;
        EXPECT_EQ(banner->title, c.expected.title) << c.name;
        EXPECT_EQ(banner->image, c.expected.image) << c.name;
        EXPECT_EQ(banner->config_file, c.expected.config_file) << c.name;
        EXPECT_EQ(own_vendor_media, c.own_vendor) << c.name;
        EXPECT_EQ(recorder.messages(), c.messages) << c.name;
    }
}

TEST(VxAdminReadBanner, FindsTheFileUnderItsCdNameAndStartsEmpty)
{
    // Upper case and the ";1" version suffix are how ISO 9660 file names may appear when a CD is
    // mounted. The caller passes just the directory, and the reader finds the file under this
    // spelling too.
    write_file("cd/BANNER.CFG;1", "%VND Kelvane\n%PID tavre\n");
    fs::create_directory("empty_cd");

    EXPECT_EQ(install_read_banner("cd"), 1);
    EXPECT_EQ(banner->product_id, "tavre");
    EXPECT_EQ(own_vendor_media, 1);

    // With no banner file the result is 0, but the banner exists with empty fields and the flag is
    // back at 0. Nothing of the CD read just before may survive, or the second CD would be taken
    // for one of the first one's vendor.
    EXPECT_EQ(install_read_banner("empty_cd"), 0);
    // An assertion that stops the test, because the next lines look into the optional, which is
    // undefined when it holds nothing.
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(banner->vendor, "");
    EXPECT_EQ(banner->product_id, "");
    EXPECT_EQ(own_vendor_media, 0);

    install_free_banner();
    EXPECT_FALSE(banner.has_value());
}

// ---- Configuration files -------------------------------------------------------------

TEST(VxAdminReadKvl, FillsTheTablesAndFindsTheFirstPlatformLine)
{
    // Kept apart from the rest because its length is the expected result: file_read_kvl gives the
    // offset just behind the first platform line, here 15 + 17 + 16 = 48 with the carriage return
    // counted.
    const std::string head = "# user comment\n"
                             "%MOD early 01000\n"
                             "%PLT x86_linux\r\n";
    // Keys must be in upper case here, so "%exe" and "%mod" lines are skipped, unlike in
    // version-data files. Leading blanks are accepted. The first record of a name is kept: m2
    // stays at 01000, and VX_UNZIP is the same program as vx_unzip because names ignore case. The
    // "%PLT" without a name causes no warning, the solaris one does, and the model after it is
    // still read.
    const std::string text = head + "%EXE vx_unzip 05201\n"
                                    "%exe lower 1\n"
                                    "%MPC VX_UNZIP 9\n"
                                    "%MPC mpc1 01000 extra\n"
                                    "%MOD m2 01000 alias1 alias2\n"
                                    "%MOD m1 01001\r\n"
                                    "%MOD m2 09999\n"
                                    "%mod m3 01000\n"
                                    "#%MOD hidden 1\n"
                                    "  %MOD indented 01000\n"
                                    "%MOD\n"
                                    "%PLT\n"
                                    "%PLT solaris\n"
                                    "%MOD after 1";
    MessageRecorder recorder;
    // file_read_kvl adds to the shared tables and does not clear them, so records from an earlier
    // test have to be removed first.
    file_empty_kvl_tables();
    EXPECT_EQ(file_read_kvl(text, "cfg.kvl", "x86_linux"), head.size());

    std::vector<std::string> models;
    for (const KvlModelRecord &record : kvl_database) {
        models.push_back(record.name + " " + record.version);
        EXPECT_EQ(record.file, "cfg.kvl");
        EXPECT_EQ(record.found, 0);
    }
    // Models are sorted by name, whatever their place in the file.
    EXPECT_EQ(models, (std::vector<std::string>{"after 1", "early 01000", "indented 01000",
                                                "m1 01001", "m2 01000"}));
    std::vector<std::string> programs;
    for (const KvlExeRecord &record : kvl_exe_db)
        programs.push_back(record.name + " " + record.version + " " + record.file);
    // Programs keep their file order, and %EXE and %MPC records share this one table.
    EXPECT_EQ(programs,
              (std::vector<std::string>{"vx_unzip 05201 cfg.kvl", "mpc1 01000 cfg.kvl"}));
    EXPECT_EQ(recorder.warnings(), std::vector<std::string>{"Platform mismatch in file: cfg.kvl"});
}

TEST(VxAdminReadKvl, WarnsOncePerMismatchingLineAndStillReadsModels)
{
    MessageRecorder recorder;
    file_empty_kvl_tables();
    // A platform line that does not match still fixes the position: "%PLT solaris" and its line
    // end are 13 bytes. The second warning comes from "X86_LINUX", since platform names are
    // compared with regard to case.
    EXPECT_EQ(file_read_kvl("%PLT solaris\n%MOD a 1\n%PLT X86_LINUX\n%MOD b 2\n", "s.kvl",
                            "x86_linux"),
              std::optional<std::size_t>(13));
    EXPECT_EQ(recorder.warnings(), (std::vector<std::string>{"Platform mismatch in file: s.kvl",
                                                             "Platform mismatch in file: s.kvl"}));
    EXPECT_EQ(kvl_database.size(), 2u);
}

TEST(VxAdminReadKvl, WithoutPlatformLineGivesNoPosition)
{
    MessageRecorder recorder;
    file_empty_kvl_tables();
    // A "%PLT" without a name does not count as a platform line, so there is no position to give.
    // That is told by an empty optional, since an offset of 0 would be a number a caller could use
    // by mistake.
    EXPECT_EQ(file_read_kvl("%MOD a 1\n%PLT\n", "n.kvl", "x86_linux"), std::nullopt);
    EXPECT_EQ(file_read_kvl("", "n.kvl", "x86_linux"), std::nullopt);
    // Still one model after the second call: reading an empty text leaves the records of the
    // earlier read in place.
    EXPECT_EQ(kvl_database.size(), 1u);
}

class VxAdminKvlWriter : public testing::Test {
protected:
    void SetUp() override
    {
        // The writer puts the local time into its header. With the zone fixed to UTC, time 0 gives
        // the same text on every machine, and tzset makes the C library take up the changed
        // variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    static constexpr std::time_t start = 0;
    // Ends with its own line end, as the text from ctime does, so the expected install headers add
    // just one more to get the blank line.
    static constexpr const char *start_text = "Thu Jan  1 00:00:00 1970\n";
};

TEST_F(VxAdminKvlWriter, InstallUpdateKeepsAllOldTextButTheFirstPlatformLine)
{
    // Two platform lines, so that the result shows the first one being dropped and the second one
    // being kept where it was.
    const std::string old_text = "# site comments\n"
                                 "%MOD early 01000\n"
                                 "%PLT x86_linux\n"
                                 "%MOD m1 01000\n"
                                 "%PLT x86_linux\n";
    write_file("lib.kvl", old_text);
    KvlWriter writer;
    ASSERT_TRUE(writer.open("lib.kvl", "."));
    // Text is written in the order of the calls, and the old text follows at commit. The header
    // therefore has to come first, as it carries the platform line that replaces the one taken out
    // of the old text.
    writer.install_header("x86_linux", start);
    writer.record(KvlRecordKey::MOD, "m2", "01000");
    writer.record(KvlRecordKey::EXE, "vx_unzip", "05201");
    writer.record(KvlRecordKey::MPC, "p", "1");
    ASSERT_TRUE(writer.commit(old_text));

    const std::string header = std::string("%PLT x86_linux\n\n# Additions by Vx_Admin: ") +
                               start_text + "\n";
    EXPECT_EQ(read_file("lib.kvl"), header + "%MOD m2 01000\n"
                                             "%EXE vx_unzip 05201\n"
                                             "%MPC p 1\n"
                                             "# site comments\n"
                                             "%MOD early 01000\n"
                                             "%MOD m1 01000\n"
                                             "%PLT x86_linux\n");
    // The temporary file is gone after a successful commit, leaving only the configuration file.
    EXPECT_EQ(directory_entries("."), std::vector<std::string>{"lib.kvl"});

    MessageRecorder recorder;
    file_empty_kvl_tables();
    // Reading the result back checks that writer and reader agree: the position is right behind
    // the new first line, 15 bytes in, and both platform lines match, so there is no warning.
    EXPECT_EQ(file_read_kvl(read_file("lib.kvl"), "lib.kvl", "x86_linux"),
              std::optional<std::size_t>(std::string("%PLT x86_linux\n").size()));
    EXPECT_EQ(kvl_database.size(), 3u);
    EXPECT_EQ(kvl_exe_db.size(), 2u);
    EXPECT_TRUE(recorder.warnings().empty());
}

TEST_F(VxAdminKvlWriter, PurgeUpdateCommentsOutThePurgedVersion)
{
    // Near misses surround the lines to be found: another version, a line already commented out, a
    // longer key, a version with one more letter and a name with one more digit. Matching by
    // prefix would wrongly hit the last three.
    std::string old_text = "%PLT x86_linux\n"
                           "%MOD m1 01000\n"
                           "  %mod M1 01000 alias\r\n"
                           "%MOD m1 01001\n"
                           "%MOD m1 01000\r\n"
                           "#%MOD m1 01000\n"
                           "%MODX m1 01000\n"
                           "%MOD m1 01000x\n"
                           "%MOD m10 01000";
    write_file("lib.kvl", old_text);
    KvlWriter writer;
    ASSERT_TRUE(writer.open("lib.kvl", "."));
    writer.purge_header("x86_linux", start);
    writer.purge_note("m1", "01000");
    EXPECT_EQ(kvl_comment_out_model(old_text, "m1", "01000"), 3);
    ASSERT_TRUE(writer.commit(old_text));

    EXPECT_EQ(read_file("lib.kvl"), std::string("%PLT x86_linux\n\n# Models removed by Vx_Admin: ") +
                                        start_text +
                                        "#\tpurged: m1, 01000\n"
                                        "#MOD m1 01000\n"
                                        "  #mod M1 01000 alias\r\n"
                                        "%MOD m1 01001\n"
                                        "#MOD m1 01000\r\n"
                                        "#%MOD m1 01000\n"
                                        "%MODX m1 01000\n"
                                        "%MOD m1 01000x\n"
                                        "%MOD m10 01000");
}

// The old file is carried into the new one line by line: every byte but the first %PLT
// line, a last line without its line end included.  A line longer than the shared line
// cap (where the session library stops reading) is neither cut nor dropped: the commit
// fails and the old file stays as it was.
TEST_F(VxAdminKvlWriter, CarriesTheOldFileLineByLineAndRefusesALineOverTheCap)
{
    // Exactly as long as the cap, which is still accepted. One more character, the "y" in the last
    // row, is too much.
    const std::string longest(kSubsLineCap, 'x');
    struct Case {
        const char *name;
        std::string old_text;
        std::string carried; // none: the commit fails
    } cases[] = {
        {"bytes kept", std::string("#a\0b\r\n%PLT x86_linux\nc", 22), std::string("#a\0b\r\nc", 7)},
        {"platform line last, no line end", "%MOD a 1\n%PLT x86_linux", "%MOD a 1\n"},
        {"empty lines", "\n\n", "\n\n"},
        {"a line as long as the cap", "# x\n" + longest + "\n", "# x\n" + longest + "\n"},
        {"a line over the cap", "%PLT x86_linux\n%MOD a 1\n" + longest + "y\n%MOD b 2\n", ""},
    };
    const std::string header = std::string("%PLT x86_linux\n\n# Additions by Vx_Admin: ") + start_text + "\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file("lib.kvl", c.old_text);
        KvlOldFile old;
        ASSERT_TRUE(old.open("lib.kvl"));
        KvlWriter writer;
        ASSERT_TRUE(writer.open("lib.kvl", "."));
        writer.install_header("x86_linux", start);
        // An empty expectation stands for a failing commit, so a row that succeeds must have some
        // text left besides its platform line.
        const bool over = c.carried.empty();
        // Cleared so that the error number checked below can only come from this commit and not
        // from an earlier call.
        errno = 0;
        EXPECT_EQ(writer.commit(old), !over);
        if (over) {
            EXPECT_EQ(errno, EFBIG);
            // The count covers the old file, including the platform line that is not carried over:
            // the long line follows "%PLT" and "%MOD a 1", so it is number 3.
            EXPECT_EQ(old.problem(), "line 3 is longer than 1048576 characters");
            // The same answer can be had from the path alone, without a writer, so a caller can
            // learn of the problem before it starts to change anything.
            EXPECT_EQ(kvl_carry_over_problem("lib.kvl"), old.problem());
            EXPECT_EQ(read_file("lib.kvl"), c.old_text);
        } else {
            EXPECT_EQ(old.problem(), "");
            EXPECT_EQ(kvl_carry_over_problem("lib.kvl"), std::nullopt);
            EXPECT_EQ(read_file("lib.kvl"), header + c.carried);
        }
        // Holds after the failed commit as well: the temporary file is removed and does not stay
        // next to the old file.
        EXPECT_EQ(directory_entries("."), std::vector<std::string>{"lib.kvl"});
    }
    // A missing file has nothing to carry over, so it is no problem and gives no message.
    EXPECT_EQ(kvl_carry_over_problem("missing.kvl"), std::nullopt);
}

// The install's duplicate checks find in the old file only what they ask about, on lines
// not commented out, in exact-case keys with name and version in any case.
TEST(VxAdminKvlRecords, FindsOnlyTheWantedRecordsOfTheOldFile)
{
    // The last line is built with its length, 19, since it contains a NUL byte: 13 characters of
    // record, the NUL, "junk" and the line end.
    write_file("lib.kvl", std::string("%PLT x86_linux\n"
                                      "%MOD M1 01000\n"
                                      "#%MOD m2 01000\n"
                                      "%mod m3 01000\n"
                                      "%MPC VX_UNZIP 05201 extra\n"
                                      "%EXE tool 1\n"
                                      "%MOD m4\n"
                                      "%MOD m5 01000\n") +
                              std::string("%MOD m6 01000\0junk\n", 19));
    // The wanted set mixes in questions of the wrong kind: "tool" also as a model and "m1" also as
    // a program. They show that a record answers only for its own kind. %EXE and %MPC lines both
    // answer for programs.
    KvlRecordSet wanted;
    for (const char *model : {"m1", "m2", "m3", "m4", "m6", "tool"})
        wanted.add(KvlRecordKind::Model, model, "01000");
    wanted.add(KvlRecordKind::Program, "vx_unzip", "05201");
    wanted.add(KvlRecordKind::Program, "TOOL", "1");
    wanted.add(KvlRecordKind::Program, "m1", "01000");
    KvlOldFile old;
    ASSERT_TRUE(old.open("lib.kvl"));
    KvlRecordSet found;
    // The result holds wanted records that the file has, and nothing more, so its size is bounded
    // by the questions and not by the old file.
    ASSERT_TRUE(kvl_find_records(old, wanted, found));
    EXPECT_TRUE(found.contains(KvlRecordKind::Model, "m1", "01000"));
    // A version compares up to a NUL byte, as the C strings the checks always compared.
    EXPECT_TRUE(found.contains(KvlRecordKind::Model, "m6", "01000"));
    EXPECT_TRUE(found.contains(KvlRecordKind::Program, "vx_unzip", "05201"));
    EXPECT_TRUE(found.contains(KvlRecordKind::Program, "tool", "1"));
    // Each name is absent for its own reason: m2 is commented out, m3 has a lower-case key, m4 has
    // no version, m5 is in the file but was not asked for, and "tool" is a program.
    for (const char *model : {"m2", "m3", "m4", "m5", "tool"})
        EXPECT_FALSE(found.contains(KvlRecordKind::Model, model, "01000")) << model;
    EXPECT_FALSE(found.contains(KvlRecordKind::Program, "m1", "01000"));
}

TEST_F(VxAdminKvlWriter, AFileWithoutPlatformLineKeepsItsWholeText)
{
    // With no platform line to take out, the commit must not drop another line in its place. The
    // new file gains its platform line from the header.
    const std::string old_text = "# only comments\n%MOD a 1\n";
    write_file("lib.kvl", old_text);
    KvlWriter writer;
    ASSERT_TRUE(writer.open("lib.kvl", "."));
    writer.install_header("x86_linux", start);
    ASSERT_TRUE(writer.commit(old_text));
    EXPECT_EQ(read_file("lib.kvl"), std::string("%PLT x86_linux\n\n# Additions by Vx_Admin: ") +
                                        start_text + "\n" + old_text);
}

TEST_F(VxAdminKvlWriter, KeepsAccessBitsAndSymbolicLinks)
{
    // Fixes the bits of a newly created file: 0666 without 022 is 0644, which the second half of
    // the test expects. The existing file keeps its own 0640 instead.
    umask(022);
    write_file("real/lib.kvl", "%PLT x86_linux\n");
    chmod("real/lib.kvl", 0640);
    fs::create_symlink("real/lib.kvl", "link.kvl");

    KvlWriter writer;
    ASSERT_TRUE(writer.open("link.kvl", "."));
    writer.record(KvlRecordKey::MOD, "m", "1");
    // The carried text comes from the argument and not from the file on disk, which has no "# old"
    // line. No header was written, so the dropped platform line is not replaced here.
    ASSERT_TRUE(writer.commit("%PLT x86_linux\n# old\n"));
    // The new file takes the place of the link's target and not of the link. Renaming onto the
    // link's own name would leave a plain file there and the real one unchanged.
    EXPECT_TRUE(fs::is_symlink("link.kvl"));
    EXPECT_EQ(read_file("real/lib.kvl"), "%MOD m 1\n# old\n");
    struct stat st;
    ASSERT_EQ(stat("real/lib.kvl", &st), 0);
    // The mask cuts off the file type, which st_mode carries along with the access bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(directory_entries("real"), std::vector<std::string>{"lib.kvl"});

    KvlWriter fresh;
    ASSERT_TRUE(fresh.open("new.kvl", "."));
    ASSERT_TRUE(fresh.commit(""));
    ASSERT_EQ(stat("new.kvl", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Through a link the writer reaches only files of the library: a link that leads out,
// directly or through another link, dangling or not, is refused and nothing outside is
// written.
TEST_F(VxAdminKvlWriter, FollowsALinkOnlyIntoTheLibrary)
{
    write_file("outside.kvl", "outside\n");
    write_file("lib/data/real.kvl", "%PLT x86_linux\n");
    // "up" leads to "lib", so "up/../outside.kvl" ends beside "lib". Shortening the path as text
    // would give "lib/data/outside.kvl", which seems to be inside; the links have to be followed
    // for a right answer.
    fs::create_directory_symlink("..", "lib/data/up");
    struct Case {
        const char *link;
        const char *target;
        bool written;
    } cases[] = {
        {"lib/data/in.kvl", "real.kvl", true},
        {"lib/data/out.kvl", "../../outside.kvl", false},
        {"lib/data/through.kvl", "up/../outside.kvl", false},
        {"lib/data/dangling.kvl", "../../new.kvl", false},
    };
    for (const Case &c : cases) {
        fs::create_symlink(c.target, c.link);
        KvlWriter writer;
        errno = 0;
        EXPECT_EQ(c.written, writer.open(c.link, "lib")) << c.link;
        if (!c.written) {
            EXPECT_EQ(EXDEV, errno) << c.link;
        }
        // For a refused link the function gives the target as it is stored in the link, not a
        // resolved path; for an accepted one it gives nothing.
        EXPECT_EQ(c.written ? std::nullopt : std::optional<std::string>(c.target), kvl_link_outside(c.link, "lib"))
            << c.link;
        if (c.written) {
            EXPECT_TRUE(writer.commit("new\n")) << c.link;
        }
    }
    EXPECT_EQ(read_file("lib/data/real.kvl"), "new\n");
    EXPECT_TRUE(fs::is_symlink("lib/data/in.kvl"));
    EXPECT_EQ(read_file("outside.kvl"), "outside\n");
    // The dangling link was refused before anything was created, so its target does not come into
    // being.
    EXPECT_FALSE(fs::exists("new.kvl"));
}

// A directory on the way that leads out of the library is never written through, nor
// taken for a writable place of the library's configuration file.
TEST_F(VxAdminKvlWriter, NeverWritesThroughADirectoryThatLeadsOut)
{
    write_file("elsewhere/x86_linux.kvl", "outside\n");
    fs::create_directories("lib");
    fs::create_directory_symlink("../elsewhere", "lib/data");
    KvlWriter writer;
    errno = 0;
    EXPECT_FALSE(writer.open("lib/data/x86_linux.kvl", "lib"));
    EXPECT_EQ(errno, EXDEV);
    // A commit after a failed open fails too, so a caller that missed the first result still
    // cannot write anything.
    EXPECT_FALSE(writer.commit("new\n"));

    const std::string root = current_directory() + "/lib";
    // kvl_file_writable gets no library argument, so the library has to be set beforehand for the
    // check to know where its border lies.
    ASSERT_TRUE(Tarntoc_files_library(root));
    std::string reason;
    EXPECT_FALSE(kvl_file_writable(root + "/data/x86_linux.kvl", &reason));
    // The reason is the system's text for the same error number that the writer's open reports, so
    // both ways of asking agree.
    EXPECT_EQ(reason, std::strerror(EXDEV));
    Tarntoc_files_library("");
    EXPECT_EQ(read_file("elsewhere/x86_linux.kvl"), "outside\n");
    EXPECT_EQ(directory_entries("elsewhere"), std::vector<std::string>{"x86_linux.kvl"});
}

// A write of a configuration file outside the library killed between creating its
// temporary file and the rename leaves the temporary behind; the next write of the same
// file removes it once it is a minute old.  (Below the library, what a dead run left is
// cleared by the next writing verb under the library's lock.)
TEST_F(VxAdminKvlWriter, TheNextWriteRemovesTheLeftoversOfAKilledOne)
{
    // The writer gets this directory as its library, which puts "lib.kvl" outside of it and so
    // makes the writer itself responsible for the leftovers.
    fs::create_directory("library");
    write_file("lib.kvl", "%PLT x86_linux\n");
    // A temporary file is named by the shared prefix, the name of the file being written and a
    // random-looking ending. The file name in the middle ties a leftover to its own configuration
    // file.
    const std::string stale = std::string(kSubsTempPrefix) + "lib.kvl.a1B2c3";
    const std::string running = std::string(kSubsTempPrefix) + "lib.kvl.d4E5f6";
    write_file(stale, "%PLT x86");
    write_file(running, "%PLT x86_linux\n%MOD");
    // Access and modification time are set back 120 seconds, beyond the one-minute limit. The
    // other temporary is new and may belong to a write still going on, so it has to stay.
    struct timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimes(stale.c_str(), old), 0);

    KvlWriter writer;
    ASSERT_TRUE(writer.open("lib.kvl", "library"));
    ASSERT_TRUE(writer.commit("%PLT x86_linux\n"));
    EXPECT_EQ(directory_entries("."), (std::vector<std::string>{running, "lib.kvl", "library"}));
}

TEST_F(VxAdminKvlWriter, AFailureLeavesTheOldFile)
{
    // The directory is missing, so no temporary file can be created and open fails at once. The
    // commit then reports failure as well.
    KvlWriter no_directory;
    EXPECT_FALSE(no_directory.open("missing/lib.kvl", "."));
    EXPECT_FALSE(no_directory.commit("text"));

    // A directory in the file's place is never replaced.
    fs::create_directories("lib.kvl/inside");
    KvlWriter blocked;
    errno = 0;
    EXPECT_FALSE(blocked.open("lib.kvl", "."));
    EXPECT_EQ(errno, EISDIR);
    // Recording after a failed open has no effect and does no harm; the commit below still fails
    // and the directory keeps its contents.
    blocked.record(KvlRecordKey::MOD, "m", "1");
    EXPECT_FALSE(blocked.commit("%PLT x86_linux\n"));
    EXPECT_TRUE(fs::is_directory("lib.kvl/inside"));
    EXPECT_EQ(directory_entries("."), std::vector<std::string>{"lib.kvl"});

    // A file the user may not write (access bits do not bind root: tried as an ordinary
    // user).
    write_file("read_only.kvl", "old\n");
    chmod("read_only.kvl", 0444);
    tavre_test::RunUnprivileged([] {
        KvlWriter refused;
        EXPECT_FALSE(refused.open("read_only.kvl", "."));
        EXPECT_FALSE(refused.commit("%PLT x86_linux\n"));
    });
    EXPECT_EQ(read_file("read_only.kvl"), "old\n");
    fs::remove("read_only.kvl");

    write_file("kept.kvl", "old\n");
    {
        // The block ends without a commit, so the writer is destroyed with its record unsaved. The
        // old file is untouched, and the temporary is gone by the time the directory is listed.
        KvlWriter abandoned;
        ASSERT_TRUE(abandoned.open("kept.kvl", "."));
        abandoned.record(KvlRecordKey::MOD, "m", "1");
    }
    EXPECT_EQ(read_file("kept.kvl"), "old\n");
    EXPECT_EQ(directory_entries("."), (std::vector<std::string>{"kept.kvl", "lib.kvl"}));
}

} // namespace
