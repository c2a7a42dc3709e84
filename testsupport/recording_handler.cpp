// The recording message handler of the administration tool's tests.

#include "recording_handler.h"

#include <algorithm>

namespace tavre::testing {

namespace {
// Collects messages in one list shared by the whole process, which tests then query by text or
// level. The list is created on first use and outlives each test, so a test that needs a fresh
// start must call clear_recorded_messages first.
std::vector<RecordedMessage> &record()
{
    static std::vector<RecordedMessage> messages;
    return messages;
}
}  // namespace

std::ostream &operator<<(std::ostream &out, const RecordedMessage &message)
{
    return out << "(" << message.level << ", \"" << message.text << "\")";
}

void record_message(int level, const char *text)
{
    // A null text is kept as a visible marker, so the call still counts as a message.
    record().push_back({level, text ? text : "<NULL>"});
}

const std::vector<RecordedMessage> &recorded_messages()
{
    return record();
}

void clear_recorded_messages()
{
    record().clear();
}

std::vector<std::string> recorded_texts(int min_level, int max_level)
{
    std::vector<std::string> texts;
    // Both bounds are inclusive, and the order of recording is kept.
    for (const RecordedMessage &message : record())
        if (message.level >= min_level && message.level <= max_level)
            texts.push_back(message.text);
    return texts;
}

bool was_recorded(const std::string &text)
{
    return std::any_of(record().begin(), record().end(),
                       [&](const RecordedMessage &message) { return message.text == text; });
}

bool was_recorded(int level, const std::string &text)
{
    return std::find(record().begin(), record().end(), RecordedMessage{level, text}) != record().end();
}

}  // namespace tavre::testing
