// The bounded line reader: lines and their numbers, the cap, the end and read errors, from
// stdio and C++ streams alike.

#include "subs_lines.h"
#include "subs_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using subs_test::write_file;

namespace {

// What a reader answered, line by line, until it answered something other than Line.
struct Reading {
    std::vector<std::string> lines;
    SubsLineReader::Result last;
    long line_number;
};

Reading read_all(SubsLineReader &reader)
{
    // Only `lines` starts out defined: `last` is first set by the loop condition and `line_number`
    // after the loop, so neither may be read earlier.
    Reading r;
    std::string line;
    // The result is stored before it is compared, so `last` keeps the answer that ended the loop,
    // and whatever that final call left in `line` is not pushed.
    while ((r.last = reader.next(line)) == SubsLineReader::Line)
        r.lines.push_back(line);
    r.line_number = reader.line_number();
    return r;
}

Reading read_stdio(const std::string &content, std::size_t cap)
{
    write_file("input", content);
    FILE *stream = std::fopen("input", "r");
    SubsLineReader reader(stream, cap);
    Reading r = read_all(reader);
    std::fclose(stream);
    return r;
}

Reading read_istream(const std::string &content, std::size_t cap)
{
    std::istringstream in(content);
    SubsLineReader reader(in, cap);
    // The reader works on the local stream `in`, so all reading has to finish here, before the
    // function returns.
    return read_all(reader);
}

struct LineCase {
    const char *what;
    std::string content;
    std::size_t cap;
    std::vector<std::string> lines;
    SubsLineReader::Result last;
    // A refused line counts and the end does not: "ab\nabcde\nlater\n" with cap 4 stops at 2,
    // while "a\n\nb" reaches End at 3.
    long line_number;
};

TEST(SubsLines, LinesNumbersAndTheCap)
{
    // The cap leaves out the line end, so "abcd\n" passes a cap of 4 and "abcde\n" does not. The
    // NUL case gives explicit lengths because a std::string built from a bare literal would stop
    // at the first NUL.
    const LineCase cases[] = {
        {"an empty file", "", 8, {}, SubsLineReader::End, 0},
        {"a last line without a line end", "a\n\nb", 8, {"a", "", "b"}, SubsLineReader::End, 3},
        {"carriage returns stay", "a\r\nb\r\n", 8, {"a\r", "b\r"}, SubsLineReader::End, 2},
        {"NUL bytes stay", std::string("a\0b\n", 4), 8, {std::string("a\0b", 3)}, SubsLineReader::End, 1},
        {"a line of exactly the cap", "abcd\nef\n", 4, {"abcd", "ef"}, SubsLineReader::End, 2},
        {"a line one byte over the cap", "ab\nabcde\nlater\n", 4, {"ab"}, SubsLineReader::TooLong, 2},
    };
    for (const LineCase &c : cases) {
        // Both functions share one signature, so the list deduces to function pointers and each
        // row must give the same answer from either kind of stream.
        for (auto read : {read_stdio, read_istream}) {
            Reading r = read(c.content, c.cap);
            EXPECT_EQ(r.lines, c.lines) << c.what;
            EXPECT_EQ(r.last, c.last) << c.what;
            EXPECT_EQ(r.line_number, c.line_number) << c.what;
        }
    }
}

TEST(SubsLines, ATwoMebibyteLineIsRefusedWithItsNumber)
{
    std::string content = "first\nsecond\n" + std::string(2u << 20, 'x') + "\nlast\n";
    write_file("input", content);
    FILE *stream = std::fopen("input", "r");
    // No cap is passed, so the default applies; the 2097152-byte third line has to exceed it.
    SubsLineReader reader(stream);
    std::string line;
    EXPECT_EQ(reader.next(line), SubsLineReader::Line);
    EXPECT_EQ(reader.next(line), SubsLineReader::Line);
    EXPECT_EQ(reader.next(line), SubsLineReader::TooLong);
    EXPECT_EQ(reader.line_number(), 3);
    // The first two lines take 6 + 7 = 13 bytes. A reader that skipped to the end of the long line
    // would leave the stream more than 2 MiB in.
    EXPECT_LT(std::ftell(stream), static_cast<long>(13 + kSubsLineCap + 8192)) << "the rest of the line was never read";
    EXPECT_EQ(reader.next(line), SubsLineReader::TooLong) << "the reader stays stopped";
    std::fclose(stream);
}

TEST(SubsLines, AReadErrorIsNotTheEnd)
{
    fs::create_directory("dir");
    FILE *stream = std::fopen("dir", "r"); // opens, but every read fails
    // A fatal check, so a null stream never reaches the reader or fclose.
    ASSERT_NE(stream, nullptr);
    SubsLineReader reader(stream);
    std::string line;
    EXPECT_EQ(reader.next(line), SubsLineReader::Error);
    std::fclose(stream);
}

} // namespace
