// The table-of-contents text file: reader, writer, EDAV data files and the lookup of
// names on ISO 9660 media.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "recording_handler.h"
#include "subs_replace.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;
using namespace toc_test;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;

namespace {

// Shared base of all the tests here. Messages go to the recorder, so a test can compare what a
// call reported as well as what it returned. Tests work with relative paths such as "test.toc" and
// "medium", and two of them count the entries of the working directory, so they rely on an
// otherwise empty one.
class TocFile : public ::testing::Test {
protected:
    // The handler is a global that is set again before each test and not put back afterwards.
    // EdavData inherits this step and adds none of its own.
    void SetUp() override { Tarntoc_MessageHandler = tavre::testing::record_message; }
};

// A TOC of one platform, function, vendor and marketing package, and two models: one with
// groups and an alias, one without either.
const char *const kSmallToc =
    "%VXTOC 1\n"
    "r41\n"
    "KVL\n"
    "post.pl\n"
    "1\n"
    "solaris\nSun Solaris\nsun4Solaris\nsolaris\n0\n"
    "1\n"
    "Microprocessor\n8-bit\n"
    "1\n"
    "Kelvane Labs\nKVL\n"
    "1\n"
    "PKG-KT51\nKT51 package\n1\n"
    "0\n"
    "2\n"
    "%MOD alu4\n"
    "alu4\n"
    "Four-bit ALU\n"
    "0\n"
    "1\n"
    "0\n1\n00100\n0\n0\n0\n"
    "%MOD kt51 KT51A\n"
    "kt51_cd\n"
    "KT51 processor\n"
    "%GRP kt51\n"
    "processors\n"
    "8bit\n"
    "done\n"
    "0\n"
    "1\n"
    "0\n2\n"
    "01000\n2\nKT51-TYP\n0\nKT51-FAST\n0\n1\n0\n0\n"
    "01001\n0\n0\n0\n";

// The byte comparison covers the order and form of every section. It can only hold because each
// shared record of the text is referenced: the writer drops records nobody refers to, so an unused
// vendor added to kSmallToc would make this test fail.
TEST_F(TocFile, SmallTocReadsAndWritesBackUnchanged)
{
    // Starts at -1, which is not an error number, so a helper that leaves it unset cannot pass for
    // the 0 of a complete read.
    int failed = -1;
    TocPtr toc = read_toc_text(kSmallToc, &failed);
    ASSERT_TRUE(toc);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(toc_text(toc.get()), kSmallToc);

    tarntoc_model *kt51 = Tarntoc_util_find_model(toc.get(), "kt51");
    ASSERT_TRUE(kt51);
    EXPECT_EQ(kt51->alias, "KT51A");
    EXPECT_EQ(kt51->groups, (std::vector<std::string>{"processors", "8bit", "done"}));
    EXPECT_EQ(kt51->function->description, "8-bit");
    ASSERT_EQ(kt51->platforms.size(), 1u);
    const tarntoc_version &v = *kt51->platforms[0]->versions[0];
    EXPECT_EQ(v.timing_versions[1]->name, "KT51-FAST");
    EXPECT_EQ(v.timing_versions[1]->vendor->name, "Kelvane Labs");
    EXPECT_EQ(v.marketing[0]->name, "PKG-KT51");
    // Two references from one model: KT51-TYP and KT51-FAST each name vendor 0. The platform's
    // count of 2 below comes instead from the two models, which have one platform entry each.
    EXPECT_EQ(toc->vendor_table.at(0)->references, 2);
    EXPECT_EQ(toc->platform_table.at(0)->references, 2);
    // The text has no %GRP line for alu4, yet the list is not empty: the end mark "done" is stored
    // in any case, so code walking the groups can rely on it.
    EXPECT_EQ(Tarntoc_util_find_model(toc.get(), "alu4")->groups, (std::vector<std::string>{"done"}));
    EXPECT_EQ(toc->file.num_models_read, 2);
}

// Covers what the small TOC lacks: a title of 300 characters, which must come back whole, and a
// model without a function.
TEST_F(TocFile, SampleRoundTripsWithLongTitleAndModelWithoutFunction)
{
    TocPtr original = sample_toc();
    std::string text = toc_text(original.get());
    int failed = -1;
    TocPtr copy = read_toc_text(text, &failed);
    ASSERT_TRUE(copy);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(toc_text(copy.get()), text);
    EXPECT_EQ(model_names(copy.get()), (std::vector<std::string>{"alu4", "kt51", "zfiles"}));
    EXPECT_EQ(Tarntoc_util_find_model(copy.get(), "kt51")->title, std::string(300, 'T'));
    EXPECT_EQ(Tarntoc_util_find_model(copy.get(), "zfiles")->function, nullptr);
    // A missing function is written as index -1 and read back as null. The line cannot be left
    // out, because the reader tells fields apart by their position alone. With neither alias nor
    // groups, the title follows directly on the install name.
    EXPECT_NE(text.find("%MOD zfiles\nzfiles_install\nA title\n-1\n"), std::string::npos);
}

// Line ends are a matter of reading only: both variants must be written back with plain "\n" and a
// final newline, equal to the original text.
TEST_F(TocFile, CrlfLinesAndAMissingLastNewlineReadTheSame)
{
    TocPtr original = sample_toc();
    std::string text = toc_text(original.get());
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The second variant loses just its last "\n", so its final record ends at the end of the file
    // and must still count as a line.
    for (const std::string &variant : {crlf, text.substr(0, text.size() - 1)}) {
        int failed = -1;
        TocPtr copy = read_toc_text(variant, &failed);
        ASSERT_TRUE(copy);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(toc_text(copy.get()), text);
    }
}

TEST_F(TocFile, HeaderErrorsGiveTheirMessagesAndNumbers)
{
    const std::string no_number = "Error: Table of contents file does not contain identification number.\n";
    struct Case {
        const char *text;
        int header;  // the header check's result
        int error;
        std::vector<std::string> messages;
    } cases[] = {
        {"", -3, 6, {"Error: Table of contents file is empty.\n"}},
        {"%VXTOC\n", -1, 6, {no_number}},
        {"%VXTOC 1 more\n", -1, 6, {no_number}},
        {"%VXTOC one\n", -1, 6, {no_number}},
        {"VXTOC 1\n", -1, 6, {no_number}},
        {"\n%VXTOC 1\n", -1, 6, {no_number}},
        {"%VXTOC 2\n", -2, 5,
         {"Error: Table of contents file version (2) is not\n", "       compatible with reader version (1).\n"}},
        {"%VXTOC  1\r\n", 1, 6, {"Error: (line:2) Unexpected end of file: test.toc\n"}},
    };
    for (const Case &c : cases) {
        tavre::testing::clear_recorded_messages();
        int failed = -1;
        EXPECT_FALSE(read_toc_text(c.text, &failed)) << c.text;
        EXPECT_EQ(failed, c.error) << c.text;
        // Compares the complete list of level 1 messages, so an extra one fails too. It has to
        // come before the second check below, which runs the header check on the same text again.
        EXPECT_EQ(recorded_texts(1, 1), c.messages) << c.text;

        TocPtr toc = new_toc();
        // read_toc_text has left the case's text in "test.toc"; a fresh TOC reads it again from
        // the start.
        toc->file.stream = std::fopen("test.toc", "r");
        EXPECT_EQ(Tarntoc_util_read_toc_version(toc.get()), c.header) << c.text;
        std::fclose(toc->file.stream);
        // The stream was closed by hand, so the TOC must not go on holding the pointer when it is
        // destroyed at the end of the round.
        toc->file.stream = nullptr;
    }
}

// A missing file is an ordinary answer, not a reported error: levels 1 and 2 stay empty and only
// the level 3 trace shows the call, with the error number in its closing line. An empty name, a
// directory and a FIFO give the same number.
TEST_F(TocFile, MissingFileOrNoRegularFileIsError1WithoutAnErrorMessage)
{
    EXPECT_EQ(Tarntoc_open_toc(nullptr, "no-such.toc"), nullptr);
    EXPECT_EQ(tarntoc_errno, 1);
    EXPECT_EQ(recorded_texts(1, 2), std::vector<std::string>{});
    EXPECT_EQ(recorded_texts(3, 3), (std::vector<std::string>{"---> Tarntoc_open_toc\n", "<--- Tarntoc_open_toc (1)\n"}));
    EXPECT_EQ(Tarntoc_open_toc(nullptr, ""), nullptr);
    EXPECT_EQ(tarntoc_errno, 1);
    fs::create_directory("adir");
    EXPECT_EQ(Tarntoc_open_toc(nullptr, "adir"), nullptr);
    EXPECT_EQ(tarntoc_errno, 1);
    // A FIFO is refused at once rather than waited on.
    ASSERT_EQ(mkfifo("fifo.toc", 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears. If that happened here,
    // the signal would end the test program after 30 seconds instead of leaving it hanging;
    // alarm(0) below cancels it.
    alarm(30);
    EXPECT_EQ(Tarntoc_open_toc(nullptr, "fifo.toc"), nullptr);
    alarm(0);
    EXPECT_EQ(tarntoc_errno, 1);
}

TEST_F(TocFile, FileHoldingFewerModelsThanDeclaredEndsWithError6)
{
    std::string text = kSmallToc;
    // The search text runs on into "%MOD alu4" so that it can only match the model count, but just
    // the three characters "\n2\n" are replaced.
    text.replace(text.find("\n2\n%MOD alu4"), 3, "\n3\n");
    write_file("short.toc", text);
    TocPtr toc(Tarntoc_open_toc(nullptr, "short.toc"));
    ASSERT_TRUE(toc);
    EXPECT_NE(Tarntoc_read_model(toc.get()), nullptr);
    EXPECT_NE(Tarntoc_read_model(toc.get()), nullptr);
    // Drops the messages of the open and the two good reads, so that the comparison below sees the
    // failing read alone.
    tavre::testing::clear_recorded_messages();
    EXPECT_EQ(Tarntoc_read_model(toc.get()), nullptr);
    EXPECT_EQ(tarntoc_errno, 6);
    int last_line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ(recorded_texts(1, 2),
              (std::vector<std::string>{"Error: (line:" + std::to_string(last_line) + ") Unexpected end of file: short.toc\n",
                                        "Error: Table of contents model read failed.\n"}));
    // The failed read takes nothing back: the models read before it stay in the TOC.
    EXPECT_EQ(toc->models.count(), 2);
}

// A null model has several meanings, and only tarntoc_errno tells them apart: 0 when the declared
// count was read, 8 when the stream was closed, 2 when there is no TOC or it never had a stream.
TEST_F(TocFile, ReadingAfterTheDeclaredCountGivesNoneAndNoError)
{
    write_file("small.toc", kSmallToc);
    TocPtr toc(Tarntoc_open_toc(nullptr, "small.toc"));
    ASSERT_TRUE(toc);
    // Runs until the first null; the check after it proves that this was the normal end and not a
    // failure.
    while (Tarntoc_read_model(toc.get())) {
    }
    EXPECT_EQ(tarntoc_errno, 0);
    EXPECT_EQ(Tarntoc_close_toc(toc.get()), 0);
    EXPECT_EQ(Tarntoc_read_model(toc.get()), nullptr);
    EXPECT_EQ(tarntoc_errno, 8);
    EXPECT_TRUE(was_recorded(3, "Error: File handle is closed.\n"));
    // Closing twice is answered with an error number and does no harm to the TOC, which is still
    // destroyed normally afterwards.
    EXPECT_EQ(Tarntoc_close_toc(toc.get()), 2);

    TocPtr fresh = new_toc();
    EXPECT_EQ(Tarntoc_read_model(fresh.get()), nullptr);
    EXPECT_EQ(tarntoc_errno, 2);
    EXPECT_EQ(Tarntoc_read_model(nullptr), nullptr);
    EXPECT_EQ(tarntoc_errno, 2);
    EXPECT_TRUE(was_recorded(3, "Error: TOC (or filehandle) is NULL.\n"));
}

// Replaces the first occurrence of `from` in the small TOC.
std::string small_toc_with(const std::string &from, const std::string &to)
{
    std::string text = kSmallToc;
    size_t at = text.find(from);
    // Reports a pattern that kSmallToc no longer contains. It is an EXPECT because ASSERT cannot
    // be used in a function that returns a value; the replace below would then throw
    // std::out_of_range, since npos lies beyond the end of the text.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Each case changes one place of the small TOC and expects the error number and a message naming
// that line. Malformed content gives 6, an index without a record gives 11. Text quoted in a
// message is made printable first: control characters appear as "?", and a long record is cut
// after 256 characters and ended by "...".
TEST_F(TocFile, HostileTocsAreRefusedAtTheLineConcerned)
{
    struct Case {
        const char *what;
        // In the version case the literal is split after "\x01" because a hex escape takes in all
        // hex digits that follow; written in one piece, the "1" would become part of the
        // character.
        std::string text;
        int error;
        std::string message;  // "@" stands for the number of the line changed
    } cases[] = {
        {"model name ..", small_toc_with("%MOD alu4", "%MOD .."), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \"..\"\n"},
        {"model path", small_toc_with("%MOD alu4", "%MOD ../../x"), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \"../../x\"\n"},
        {"alias", small_toc_with("%MOD kt51 KT51A", "%MOD kt51 a/b"), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \"a/b\"\n"},
        {"group name", small_toc_with("%GRP kt51", "%GRP ."), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \".\"\n"},
        {"install name", small_toc_with("kt51_cd\n", "..\n"), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \"..\"\n"},
        {"version", small_toc_with("01001\n", "0\x01" "1\n"), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \"0?1\"\n"},
        {"platform", small_toc_with("solaris\nSun", "/etc\nSun"), 6,
         "Error: (line:@) Table of contents holds an unsafe name: \"/etc\"\n"},
        {"negative count", small_toc_with("1\nMicroprocessor", "-1\nMicroprocessor"), 6,
         "Error: (line:@) Illegal integer record = \"-1\"\n"},
        {"word count", small_toc_with("1\nMicroprocessor", "1 2\nMicroprocessor"), 6,
         "Error: (line:@) Illegal integer record = \"1 2\"\n"},
        {"huge count", small_toc_with("1\nKelvane", "1000000000\nKelvane"), 6, ""},
        {"count overflow", small_toc_with("1\nKelvane", "99999999999\nKelvane"), 6,
         "Error: (line:@) Illegal integer record = \"99999999999\"\n"},
        {"function index", small_toc_with("Four-bit ALU\n0\n", "Four-bit ALU\n7\n"), 11,
         "Error: (line:@) Table of contents refers to a missing record (7).\n"},
        {"vendor index", small_toc_with("KT51-FAST\n0\n", "KT51-FAST\n-1\n"), 11,
         "Error: (line:@) Table of contents refers to a missing record (-1).\n"},
        {"too few words", small_toc_with("%MOD alu4", "%MOD"), 6,
         "Error: (line:@) Table of contents contains too few\n"},
        {"not a model", small_toc_with("%MOD alu4", "%XYZ alu4"), 6,
         "Error: (line:@) Table of contents reader expected a\n"},
        {"not a group", small_toc_with("%GRP kt51", "%GRX kt51"), 6,
         "Error: (line:@) Table of contents reader expected a\n"},
        {"a 2 MiB line", small_toc_with("Four-bit ALU\n", std::string(2 << 20, 'x') + "\n"), 6,
         "Error: (line:@) Line longer than 1048576 characters in: test.toc\n"},
        {"an escape sequence", small_toc_with("1\nKelvane", "\x1b]0;owned\x07\x1b[2J1\nKelvane"), 6,
         "Error: (line:@) Illegal integer record = \"?]0;owned??[2J1\"\n"},
        {"a long bad integer", small_toc_with("1\nKelvane", std::string(1000, '7') + "x\nKelvane"), 6,
         "Error: (line:@) Illegal integer record = \"" + std::string(256, '7') + "...\"\n"},
    };
    for (const Case &c : cases) {
        tavre::testing::clear_recorded_messages();
        int failed = -1;
        TocPtr toc = read_toc_text(c.text, &failed);
        EXPECT_EQ(failed, c.error) << c.what;
        std::string expected = c.message;
        // The huge count has no message given: 1000000000 is a valid integer, so the read fails
        // only later, and just the error number is checked.
        if (!expected.empty()) {
            // The line of the changed text: the first line where the two files differ.
            std::string good = kSmallToc;
            size_t diff = 0;
            while (diff < good.size() && diff < c.text.size() && good[diff] == c.text[diff])
                ++diff;
            int line = static_cast<int>(std::count(c.text.begin(), c.text.begin() + static_cast<long>(diff), '\n')) + 1;
            expected.replace(expected.find('@'), 1, std::to_string(line));
            EXPECT_TRUE(was_recorded(expected)) << c.what << ": " << ::testing::PrintToString(recorded_texts());
        }
    }
}

// 2000000000 still fits an int, so the header is accepted and the end of the file stops the
// reading. Unlike a bad header, which yields no TOC, this leaves one holding the two models that
// were present.
TEST_F(TocFile, HugeDeclaredModelCountEndsAtTheEndOfTheFile)
{
    int failed = -1;
    TocPtr toc = read_toc_text(small_toc_with("\n2\n%MOD alu4", "\n2000000000\n%MOD alu4"), &failed);
    ASSERT_TRUE(toc);
    EXPECT_EQ(failed, 6);
    EXPECT_EQ(toc->models.count(), 2);
}

TEST_F(TocFile, CoreServiceSectionIsReadAndNeverWritten)
{
    // Turns the section's count from 0 into 2 and adds two records of three lines each: name,
    // version and platform index.
    std::string text = small_toc_with("PKG-KT51\nKT51 package\n1\n0\n",
                                      "PKG-KT51\nKT51 package\n1\n2\n/lib/a01000.so\n01000\n0\n/lib/b01000.so\n01000\n5\n");
    int failed = -1;
    TocPtr toc = read_toc_text(text, &failed);
    ASSERT_TRUE(toc);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(toc->core_service_table.count(), 2);
    EXPECT_EQ(toc->core_service_table.at(0)->platform, toc->platform_table.at(0));
    // Index 5 is out of range with a single platform, but here it means "no platform" and the file
    // is still accepted. A function or vendor index out of range makes the read fail with 11.
    EXPECT_EQ(toc->core_service_table.at(1)->platform, nullptr);  // index outside the platforms
    // The written text has the section count 0 again, so a TOC that is read and written loses
    // these records.
    EXPECT_EQ(toc_text(toc.get()), kSmallToc);
}

// A platform needs either a reference or a regenerate value other than 0 to survive: hp700 has
// neither, common has only the second. Functions, vendors and packages need a reference.
TEST_F(TocFile, WriterDropsUnreferencedRecordsButKeepsPlatformsToRegenerate)
{
    TocPtr toc = sample_toc();
    add_function(toc.get(), "Unused", "x");
    add_vendor(toc.get(), "Unused", "x");
    add_marketing(toc.get(), "Unused", 0);
    add_platform_data(toc.get(), "hp700");
    toc->platform_table.at(add_platform_data(toc.get(), "common"))->regenerate = 1;
    std::string text = toc_text(toc.get());
    EXPECT_EQ(text.find("Unused"), std::string::npos);
    EXPECT_EQ(text.find("hp700"), std::string::npos);
    EXPECT_NE(text.find("common\ncommon platform"), std::string::npos);
    // Writing changes the TOC itself: the unused function is gone from the table, not merely left
    // out of the text. Table indexes taken before a write may therefore no longer fit after it.
    EXPECT_EQ(toc->function_table.count(), 2);
}

TEST_F(TocFile, FailedWriteIsAnErrorNotSuccess)
{
    TocPtr toc = sample_toc();
    // On Linux every write to this device fails for lack of space. A text small enough for the
    // stdio buffer shows the failure only at the flush, so a writer that did not check the flush
    // would report success.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    EXPECT_EQ(Tarntoc_write_toc(toc.get(), full), 7);
    EXPECT_EQ(tarntoc_errno, 7);
    std::fclose(full);
    EXPECT_TRUE(was_recorded(2, "Error: Write error occurred (7)\n"));
    EXPECT_EQ(Tarntoc_write_toc(nullptr, stdout), 2);
    EXPECT_EQ(Tarntoc_write_toc(toc.get(), nullptr), 3);
}

TEST_F(TocFile, WriteToFileReplacesTheOldFileOnlyWhenComplete)
{
    TocPtr toc = sample_toc();
    write_file("vx_toc.dat", "old contents\n");
    EXPECT_EQ(Tarntoc_write_toc_file(toc.get(), "vx_toc.dat"), 0);
    EXPECT_EQ(read_file("vx_toc.dat"), toc_text(toc.get()));
    // Exactly one entry means that the finished file replaced the old one and that no temporary
    // file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

    EXPECT_EQ(Tarntoc_write_toc_file(toc.get(), "missing-dir/vx_toc.dat"), 1);
    EXPECT_FALSE(fs::exists("missing-dir"));
}

// A write killed before its rename leaves its temporary file; the next write of the same
// file removes it once it is a minute old.
TEST_F(TocFile, WriteToFileRemovesTheLeftoversOfAKilledWrite)
{
    TocPtr toc = sample_toc();
    // Built the way a temporary file of this target is named: the prefix, the target's name and a
    // six-character ending. The target's name is part of it, so the clean-up can tell which
    // leftovers belong to the file being written.
    const std::string stale = std::string(kSubsTempPrefix) + "vx_toc.dat.Xy12Zw";
    write_file(stale, "%VXTOC 1\nr4");
    // Sets access and modification time to two minutes ago, past the one-minute limit. A younger
    // file might belong to a write still running.
    struct timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimes(stale.c_str(), old), 0);
    EXPECT_EQ(Tarntoc_write_toc_file(toc.get(), "vx_toc.dat"), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// Every field takes exactly one line, so a raw "\n" in a title would shift all later fields. Each
// break becomes one blank, the final "\r" too: it comes back as a trailing blank and is not lost
// as part of a line end.
TEST_F(TocFile, LineBreaksInsideATextStayOnOneLine)
{
    TocPtr toc = sample_toc();
    Tarntoc_util_find_model(toc.get(), "alu4")->title = "two\nlines\r";
    int failed = -1;
    TocPtr copy = read_toc_text(toc_text(toc.get()), &failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Tarntoc_util_find_model(copy.get(), "alu4")->title, "two lines ");
}

TEST_F(TocFile, NameOnIsoMediumIsFoundUpperCaseWithVersionSuffix)
{
    fs::create_directory("medium");
    write_file("medium/VX_TOC.DAT;1", "");
    // Both start non-empty, so the checks show that a hit overwrites them and that a miss further
    // down empties them.
    std::string found = "x", shell = "x";
    EXPECT_EQ(Tarntoc_util_file_exists("medium", "vx_toc.dat", found, shell), 1);
    EXPECT_EQ(found, "medium/VX_TOC.DAT;1");
    EXPECT_EQ(shell, "medium/VX_TOC.DAT\\;1");
    // Pins the order of the tries and that each is reported: both spellings without the suffix
    // come first, then both with ";1". The match is the fourth and last.
    EXPECT_EQ(recorded_texts(), (std::vector<std::string>{
                                    "Info: Checking existance: medium / vx_toc.dat\n",
                                    "Info: Testing: medium/vx_toc.dat\n",
                                    "Info: Testing: medium/VX_TOC.DAT\n",
                                    "Info: Testing: medium/vx_toc.dat;1\n",
                                    "Info: Testing: medium/VX_TOC.DAT;1\n",
                                }));
    EXPECT_EQ(Tarntoc_util_file_exists("medium", "missing", found, shell), 0);
    EXPECT_EQ(found, "");
    EXPECT_EQ(shell, "");
}

// Kits are read while the TOC is opened, so these tests lay out files below "medium" and then call
// kits(). The directory must exist by then, because the TOC file is written into it.
class EdavData : public TocFile {
protected:
    // Opens a TOC at root "medium" and answers the names of its kits.
    std::vector<std::string> kits()
    {
        // A valid TOC whose five shared sections and model count are all 0, so whatever the tests
        // find comes from the kit files.
        write_file("medium/vx_toc.dat", "%VXTOC 1\nr41\n\n\n0\n0\n0\n0\n0\n0\n");
        toc_.reset(Tarntoc_open_toc("medium", "medium/vx_toc.dat"));
        // The function returns a value, so this cannot be an ASSERT; the null test below keeps a
        // failed open from being dereferenced.
        EXPECT_TRUE(toc_);
        std::vector<std::string> names;
        if (toc_)
            for (const auto &kit : toc_->edav_table)
                names.push_back(kit->name + "|" + kit->description + "|" + kit->install_name);
        return names;
    }
    // Outlives the call of kits(), so a test can look at the records themselves afterwards.
    TocPtr toc_;
};

// Each directory below special stands for a kit described in data/<name>.dat; the plain file
// README is reported and passed over.
TEST_F(EdavData, KitsOfTheSpecialDirectoryAreReadFromTheDataDirectory)
{
    fs::create_directories("medium/special/verilog");
    fs::create_directories("medium/special/other");
    fs::create_directories("medium/data");
    write_file("medium/special/README", "");
    write_file("medium/data/verilog.dat", "%ENM Verilog\n%DES  Verilog   simulators\n%XYZ a\n%ENM\n");
    write_file("medium/data/other.dat", "%ENM Other\n%DES Other kits\n");
    EXPECT_EQ(kits(), (std::vector<std::string>{"Verilog|Verilog simulators|Verilog", "Other|Other kits|Other"}));
    EXPECT_TRUE(was_recorded(2, "Info: medium/special found\n"));
    EXPECT_TRUE(was_recorded(2, "Error: File is not a directory: medium/special/README\n"));
    EXPECT_TRUE(was_recorded(2, "Info: Unknown key \"%XYZ\" on line 3.\n"));
    EXPECT_TRUE(was_recorded(2, "Info: Not enough fields on line 4.\n"));
    EXPECT_EQ(toc_->edav_table.at(0)->references, 1);
}

// Here each kit directory carries its own data directory. One file has no %ENM and one names the
// kit "..", which could not serve as a path component; both are reported and skipped, and the good
// kit is still read.
TEST_F(EdavData, KitsOfCommonEdavsAreReadFromTheirOwnDataDirectory)
{
    fs::create_directories("medium/common/edavs/vhdl/data");
    fs::create_directories("medium/common/edavs/nodesc/data");
    fs::create_directories("medium/common/edavs/unsafe/data");
    write_file("medium/common/edavs/vhdl/data/vhdl.dat", "%ENM VHDL\n%DES VHDL kit\n");
    write_file("medium/common/edavs/nodesc/data/nodesc.dat", "%DES no name\n");
    write_file("medium/common/edavs/unsafe/data/unsafe.dat", "%ENM ..\n%DES climbs out\n");
    EXPECT_EQ(kits(), (std::vector<std::string>{"VHDL|VHDL kit|VHDL"}));
    EXPECT_TRUE(was_recorded(2, "Error: All required fields are not in edav data file.\n"));
    EXPECT_TRUE(was_recorded(2, "Error: Unsafe kit name in edav data file: \"..\"\n"));
}

TEST_F(EdavData, AKitFileThatIsAFifoOrHoldsAnEndlessLineAddsNoKit)
{
    fs::create_directories("medium/common/edavs/fifo/data");
    fs::create_directories("medium/common/edavs/long/data");
    fs::create_directories("medium/common/edavs/vhdl/data");
    ASSERT_EQ(mkfifo("medium/common/edavs/fifo/data/fifo.dat", 0600), 0);
    write_file("medium/common/edavs/long/data/long.dat", "%ENM Long\n%DES " + std::string(2 << 20, 'd') + "\n");
    write_file("medium/common/edavs/vhdl/data/vhdl.dat", "%ENM VHDL\n%DES VHDL kit \x1b[2J\n");
    // Same guard as for the FIFO in the open test: a blocking open ends the program instead of
    // hanging it.
    alarm(30);
    // The stored description keeps the escape character as it was read; only the message checked
    // below shows it as "?". Code that prints a description has to make it printable itself.
    EXPECT_EQ(kits(), (std::vector<std::string>{"VHDL|VHDL kit \x1b[2J|VHDL"}));
    alarm(0);
    EXPECT_TRUE(was_recorded(2, "Info: Can not open edav dat file.\n"));
    EXPECT_TRUE(was_recorded(2, "Error: Line 2 longer than 1048576 characters in edav data file.\n"));
    EXPECT_TRUE(was_recorded(2, "Info: Line #2: %DES VHDL kit ?[2J\n"));
}

}  // namespace
