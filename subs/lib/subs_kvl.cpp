// subs_kvl: the session library's record rules for configuration files.
//
// Owns nothing but the platform state of the file being judged.  Every text here is a
// message of the session library and is kept word for word.

#include "subs_kvl.h"

#include <cstring>
#include <utility>

#include "subs_message.h"
#include "subs_quote.h"
#include "subs_records.h"
#include "subs_text.h"

const char *const kSubsKvlKeys[kSubsKvlKeyCount] = {"%MOD", "%PLT"};
const char kSubsKvlWrongPlatformFormat[] =
    "The kvl file '%s'\nspecifes a %s command on line %u for the wrong platform.\nYou need the following command "
    "for this platform:\n    %s\n";

namespace {

const char kModKey[] = "%MOD";
const char kPltKey[] = "%PLT";

bool has_control(const std::string &word)
{
    for (unsigned char c : word)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// The first word of a model line that may not be a name: the physical name and the
// version become parts of paths ("/", "..", control characters), an alias is a name a host
// asks for (control characters).  Null when all are fine.
const std::string *unsafe_word(const std::vector<std::string> &words)
{
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string &word = words[w];
        const bool path_part = w < 2;
        if (has_control(word) || (path_part && (word == ".." || word.find('/') != std::string::npos)))
            return &word;
    }
    return nullptr;
}

bool session_key(const char *key)
{
    return std::strcmp(key, kModKey) == 0 || std::strcmp(key, kPltKey) == 0;
}

} // namespace

SubsKvlRules::SubsKvlRules(std::string file, std::string platform)
    : file_(std::move(file)), platform_(std::move(platform))
{
}

SubsKvlVerdict SubsKvlRules::judge(std::uint32_t line, const char *key, const std::vector<std::string> &words)
{
    SubsKvlVerdict verdict;
    if (std::strcmp(key, kPltKey) == 0) {
        if (words.size() != 1) {
            verdict.fault = refused(line, key, "Expect only one argument");
        } else if (subs_compare_nocase(words[0].c_str(), platform_.c_str()) == 0) {
            accepted_ = true;
        } else {
            accepted_ = false;
            const std::string shown = subs_quote(file_, kSubsQuotePathLimit);
            const std::string needed = std::string(kPltKey) + " " + platform_;
            std::string text = subs_format(kSubsKvlWrongPlatformFormat, shown.c_str(), kPltKey, line, needed.c_str());
            verdict.fault = SubsKvlFault{131, std::move(text)};
        }
        return verdict;
    }
    if (std::strcmp(key, kModKey) != 0 || !accepted_)
        return verdict;
    if (words.size() < 2)
        verdict.fault = refused(line, key, "Too few arguments");
    else if (const std::string *unsafe = unsafe_word(words))
        verdict.fault = refused(line, key, "Unsafe name '" + subs_quote(*unsafe) + "'");
    else
        verdict.take = true;
    return verdict;
}

std::optional<SubsKvlFault> SubsKvlRules::refused(std::uint32_t line, const char *key, const std::string &reason) const
{
    if (!session_key(key))
        return std::nullopt;
    return SubsKvlFault{122, subs_record_refusal_text(file_, line, key, reason)};
}

std::optional<SubsKvlFault> SubsKvlRules::unread(SubsLineReader::Result read, long line_number) const
{
    if (read == SubsLineReader::End || read == SubsLineReader::Line)
        return std::nullopt;
    return SubsKvlFault{0, subs_records_unread_text(file_, read, line_number)};
}
