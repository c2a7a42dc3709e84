// subs_lines: the bounded line reader of outside text files.
//
// Owns nothing but its position in a stream that the caller opened and closes.  A line
// is refused once it grows past the cap, before more of it is stored, so a file of one
// endless line costs no more memory than the cap.  Never strips anything but the "\n":
// callers that accept "\r\n" line ends drop the "\r" themselves.

#include "subs_lines.h"

#include <istream>
#include <streambuf>

SubsLineReader::SubsLineReader(FILE *stream, std::size_t cap) : stream_(stream), cap_(cap) {}

SubsLineReader::SubsLineReader(std::istream &in, std::size_t cap) : in_(&in), cap_(cap) {}

int SubsLineReader::get()
{
    if (stream_)
        return getc_unlocked(stream_);
    std::streambuf *buffer = in_->rdbuf();
    int c = buffer ? buffer->sbumpc() : EOF;
    if (c == std::char_traits<char>::eof()) {
        in_->setstate(std::ios::eofbit);
        return EOF;
    }
    return static_cast<unsigned char>(c);
}

bool SubsLineReader::failed() const
{
    return stream_ ? ferror(stream_) != 0 : in_->bad();
}

SubsLineReader::Result subs_read_line(FILE *stream, std::string &line, std::size_t cap)
{
    SubsLineReader reader(stream, cap);
    return reader.next(line);
}

SubsLineReader::Result SubsLineReader::next(std::string &line)
{
    line.clear();
    if (stuck_ != Line)
        return stuck_;
    int c;
    bool any = false;
    while ((c = get()) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() == cap_) {
            ++line_number_;
            line.clear();
            return stuck_ = TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && failed()) {
        line.clear();
        return stuck_ = Error;
    }
    if (!any)
        return End;
    ++line_number_;
    return Line;
}
