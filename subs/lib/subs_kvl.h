// subs_kvl: the session library's rules for the records of a configuration file (.kvl):
// which keys it reads, how many words each takes, which words may be names, and the
// words of each fault.  The session library takes its models by them and the
// administration tool's check reports every record they refuse, so the two cannot
// disagree about a file.
#ifndef TAVRE_SUBS_KVL_H
#define TAVRE_SUBS_KVL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "subs_lines.h"

// The keys the session library reads in a configuration file, sorted for the tokenizer.
constexpr std::uint32_t kSubsKvlKeyCount = 2;
extern const char *const kSubsKvlKeys[kSubsKvlKeyCount];

// The session library's words for a platform line naming another platform (its message
// 131): the file, the key, the line and the line this platform needs.
extern const char kSubsKvlWrongPlatformFormat[];

// A fault as the session library queues it: its message code (122 a record with bad
// arguments, 131 a platform line for another platform, 0 a file not read to its end) and
// the whole text, which names the file and the line.
struct SubsKvlFault {
    std::uint32_t code;
    std::string text;
};

// What the session library does with one record.
struct SubsKvlVerdict {
    bool take = false;                 // a model line it adds: physical name, version, aliases
    std::optional<SubsKvlFault> fault; // what it says, if anything
};

// The rules applied to the records of one file, in file order: a "%PLT" line that names
// another platform makes the model lines after it count for nothing (without a word),
// until a "%PLT" line names the platform again.
class SubsKvlRules {
public:
    // file: the file's name for the messages; platform: the platform word whose model
    // lines count (compared ignoring case).
    SubsKvlRules(std::string file, std::string platform);

    // The verdict on a record read by the tokenizer: its line, key and words.  A key the
    // session library does not read gives an empty verdict.
    SubsKvlVerdict judge(std::uint32_t line, const char *key, const std::vector<std::string> &words);

    // The fault for a record the tokenizer refused or cut (its refusal callback), or none
    // when the key is not one the session library reads.
    std::optional<SubsKvlFault> refused(std::uint32_t line, const char *key, const std::string &reason) const;

    // The fault for a reading that stopped before the file's end, or none after End.
    std::optional<SubsKvlFault> unread(SubsLineReader::Result read, long line_number) const;

private:
    std::string file_;
    std::string platform_;
    bool accepted_ = true;
};

#endif
