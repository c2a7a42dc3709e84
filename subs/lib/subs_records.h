// subs_records: the record tokenizer of configuration (.kvl) and model description (.mdl)
// files, shared by the session library that uses the records and the administration tool
// that reports what the session library would refuse.
#ifndef TAVRE_SUBS_RECORDS_H
#define TAVRE_SUBS_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "subs_lines.h"

// At most this many words follow a key; a record with more is refused whole.
constexpr std::size_t kSubsRecordMaxWords = 10;
// A word keeps at most this many characters; the rest is refused.
constexpr std::size_t kSubsRecordMaxWordLength = 99;
// Every key is "%" and three more characters.
constexpr std::size_t kSubsRecordKeyLength = 4;

// The reasons a record is refused, or a word cut.
extern const char kSubsRecordTooManyArguments[]; // "Too many arguments"
extern const char kSubsRecordArgumentTooLong[];  // "Argument too long"

// One record: the line where it starts (from 1), the index of its key in the caller's
// key table and the words after the key (0 to 10).
struct SubsRecord {
    std::uint32_t line;
    std::uint32_t key;
    std::vector<std::string> args;
};

using SubsRecordVisit = std::function<void(SubsRecord &&record)>;
// A refusal: the line of the record, its key and the reason ("Too many arguments",
// "Argument too long", or "Unsafe name '<word>'" for a word that holds a NUL byte).
using SubsRecordRefusal = std::function<void(std::uint32_t line, const char *key, const std::string &reason)>;

// Reads records from a stream: keys are sorted, each kSubsRecordKeyLength characters long
// and beginning with "%" (the caller checks); letter case counts.  Lines whose first word
// is not a key are skipped; a key needs no separator after it.  Words are separated by
// blanks, tabs, carriage returns (and NUL bytes before the key); a backslash at the end of
// a line joins the next line to the record.  A record of more than kSubsRecordMaxWords
// words is refused, a word longer than kSubsRecordMaxWordLength is cut (refused once per
// word), and a record whose word holds a NUL byte is refused.
//
// The stream is read line by line under the shared line cap (kSubsLineCap), and each
// record is handed to visit as soon as its last line is read, so reading takes no more
// memory than one line and one record whatever the size of the file.  The answer of the
// last line read: End when the whole stream was read, TooLong for a line over the cap
// (*line_number names it; the rest is not read) or Error for a read error (*line_number
// is the last line read).
SubsLineReader::Result subs_read_records(FILE *stream, std::uint32_t key_count, const char *const *keys,
                                         const SubsRecordVisit &visit, const SubsRecordRefusal &refusal,
                                         long *line_number);

// The session library's words for a record it refuses (its message 122): the file, the
// record's line, its key and the reason, as "File '%s', Line %u: Bad arguments to %s
// command: %s.\n".  The file name is quoted for a message here.
extern const char kSubsRecordRefusalFormat[];
std::string subs_record_refusal_text(const std::string &file, std::uint32_t line, const char *key,
                                     const std::string &reason);

// The session library's words for a file whose reading stopped before its end (the answer
// of subs_read_records and the line it names); empty for End.
std::string subs_records_unread_text(const std::string &file, SubsLineReader::Result read, long line_number);

#endif
