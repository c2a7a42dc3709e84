// subs_lines: reading outside text files line by line with a bound on the line length.
#ifndef TAVRE_SUBS_LINES_H
#define TAVRE_SUBS_LINES_H

#include <cstddef>
#include <cstdio>
#include <iosfwd>
#include <string>

// The longest line any reader takes: far above any real line, low enough that a hostile
// file cannot make a reader take memory without bound.
constexpr std::size_t kSubsLineCap = std::size_t(1) << 20;

// Reads lines from a stdio stream or a C++ stream it does not own.
class SubsLineReader {
public:
    enum Result {
        Line,    // a line was read (without its "\n"; a last line without one counts)
        End,     // no character was left
        TooLong, // the line is longer than the cap; line_number() names it
        Error,   // the stream reported a read error
    };

    explicit SubsLineReader(FILE *stream, std::size_t cap = kSubsLineCap);
    explicit SubsLineReader(std::istream &in, std::size_t cap = kSubsLineCap);

    // The next line.  After TooLong or Error the reader answers the same again and reads
    // nothing more.
    Result next(std::string &line);

    // The number of the line read last, counted from 1 (0 before the first).
    long line_number() const { return line_number_; }

private:
    int get();
    bool failed() const;

    FILE *stream_ = nullptr;
    std::istream *in_ = nullptr;
    std::size_t cap_;
    long line_number_ = 0;
    Result stuck_ = Line;
};

// One line from a stdio stream, for readers that count lines themselves: the answers of
// SubsLineReader::next, without its memory of an earlier failure.
SubsLineReader::Result subs_read_line(FILE *stream, std::string &line, std::size_t cap = kSubsLineCap);

#endif
