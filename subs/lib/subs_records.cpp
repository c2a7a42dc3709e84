// subs_records: the record tokenizer of .kvl and .mdl files.
//
// Owns only its state while it walks one stream: the key matched so far, the words of the
// record in progress (never more than ten of 99 characters) and the character before.
// Never allocates in proportion to the file: lines come through the bounded line reader
// and characters beyond the word limits are dropped as they come.

#include "subs_records.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "subs_message.h"
#include "subs_quote.h"

const char kSubsRecordTooManyArguments[] = "Too many arguments";
const char kSubsRecordRefusalFormat[] = "File '%s', Line %u: Bad arguments to %s command: %s.\n";
const char kSubsRecordArgumentTooLong[] = "Argument too long";

namespace {

// White space between words.  A carriage return counts, so that files written with CR LF
// line ends read as their LF forms do.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\0' || c == '\r';
}

class Tokenizer {
public:
    Tokenizer(std::uint32_t key_count, const char *const *keys, const SubsRecordVisit &visit,
              const SubsRecordRefusal &refusal)
        : key_count_(key_count), keys_(keys), visit_(visit), refusal_(refusal)
    {
    }

    void put(char c)
    {
        if (c == '\n') {
            // A backslash before the line end continues the record on the next line.
            if (previous_ != '\\')
                end_line();
            previous_ = c;
            return;
        }
        if (key_matched_)
            put_word_char(c);
        else if (candidate_)
            put_key_char(c);
        // A carriage return is white space, also for the backslash that continues a line.
        if (c != '\r')
            previous_ = c;
    }

    // The end of the input ends the last line, continued or not.
    void finish() { end_line(); }

private:
    void put_key_char(char c)
    {
        if (is_blank(c)) {
            if (matched_ > 0)
                candidate_ = false;
            return;
        }
        const char *key = keys_[key_];
        if (key[matched_] != c) {
            std::uint32_t next = key_ + 1;
            while (next < key_count_ && !(std::strncmp(keys_[next], key, matched_) == 0 && keys_[next][matched_] == c))
                ++next;
            if (next == key_count_) {
                candidate_ = false;
                return;
            }
            key_ = next;
        }
        if (++matched_ == kSubsRecordKeyLength)
            key_matched_ = true;
    }

    void put_word_char(char c)
    {
        // A NUL byte inside a record stays in its word, which the line's end then refuses:
        // taken as a blank it would silently make other names of the record's words.
        if (is_blank(c) && c != '\0') {
            in_word_ = false;
            return;
        }
        if (!in_word_) {
            in_word_ = true;
            too_long_ = false;
            if (++word_count_ <= kSubsRecordMaxWords)
                words_.emplace_back();
        }
        if (word_count_ > kSubsRecordMaxWords)
            return;
        if (words_.back().size() < kSubsRecordMaxWordLength) {
            words_.back() += c;
        } else if (!too_long_) {
            too_long_ = true;
            refusal_(line_, keys_[key_], kSubsRecordArgumentTooLong);
        }
    }

    void end_line()
    {
        if (key_matched_) {
            auto with_nul = std::find_if(words_.begin(), words_.end(),
                                         [](const std::string &w) { return w.find('\0') != std::string::npos; });
            if (word_count_ > kSubsRecordMaxWords)
                refusal_(line_, keys_[key_], kSubsRecordTooManyArguments);
            else if (with_nul != words_.end())
                refusal_(line_, keys_[key_], "Unsafe name '" + subs_quote(*with_nul) + "'");
            else
                visit_(SubsRecord{line_, key_, std::move(words_)});
        }
        key_ = 0;
        matched_ = 0;
        candidate_ = true;
        key_matched_ = false;
        words_.clear();
        word_count_ = 0;
        in_word_ = false;
        ++line_;
    }

    std::uint32_t key_count_;
    const char *const *keys_;
    const SubsRecordVisit &visit_;
    const SubsRecordRefusal &refusal_;
    std::uint32_t line_ = 1;
    std::uint32_t key_ = 0;
    std::size_t matched_ = 0;
    bool candidate_ = true;
    bool key_matched_ = false;
    std::vector<std::string> words_;
    std::size_t word_count_ = 0;
    bool in_word_ = false;
    bool too_long_ = false;
    char previous_ = '\n';
};

} // namespace

SubsLineReader::Result subs_read_records(FILE *stream, std::uint32_t key_count, const char *const *keys,
                                         const SubsRecordVisit &visit, const SubsRecordRefusal &refusal,
                                         long *line_number)
{
    Tokenizer tokenizer(key_count, keys, visit, refusal);
    SubsLineReader reader(stream);
    std::string line;
    SubsLineReader::Result read;
    while ((read = reader.next(line)) == SubsLineReader::Line) {
        for (char c : line)
            tokenizer.put(c);
        tokenizer.put('\n');
    }
    // The end of the input ends the last record, also one continued by a backslash.
    tokenizer.finish();
    if (line_number)
        *line_number = reader.line_number();
    return read;
}

std::string subs_record_refusal_text(const std::string &file, std::uint32_t line, const char *key,
                                     const std::string &reason)
{
    return subs_format(kSubsRecordRefusalFormat, subs_quote(file, kSubsQuotePathLimit).c_str(), line, key,
                     reason.c_str());
}

std::string subs_records_unread_text(const std::string &file, SubsLineReader::Result read, long line_number)
{
    const std::string shown = subs_quote(file, kSubsQuotePathLimit);
    if (read == SubsLineReader::TooLong)
        return subs_format("File '%s', Line %ld is longer than %zu characters: the rest of the file is not read.\n",
                         shown.c_str(), line_number, kSubsLineCap);
    if (read == SubsLineReader::Error)
        return subs_format("File '%s' could not be read after line %ld: the rest of the file is not read.\n",
                         shown.c_str(), line_number);
    return std::string();
}
