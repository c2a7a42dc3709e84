// recording_handler.h: a message handler for the administration tool's tests.
//
// The catalogue, the installer back end and the tool report through handlers of the form
// (int level, const char *text).  Install `tavre::testing::record_message` as the handler
// and every message is kept, with its level, until the test clears the record.  The
// record is process-wide: each test runs in a process of its own.
#ifndef TAVRE_RECORDING_HANDLER_H
#define TAVRE_RECORDING_HANDLER_H

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace tavre::testing {

struct RecordedMessage {
    int level;
    std::string text;
    bool operator==(const RecordedMessage &other) const { return level == other.level && text == other.text; }
};
std::ostream &operator<<(std::ostream &out, const RecordedMessage &message);

// The handler: keeps (level, text).
void record_message(int level, const char *text);

// Every message kept so far, oldest first.
const std::vector<RecordedMessage> &recorded_messages();
void clear_recorded_messages();
// The texts of the messages of `min_level` to `max_level`, oldest first.
std::vector<std::string> recorded_texts(int min_level = INT_MIN, int max_level = INT_MAX);
// Whether a message of exactly this text (and level, when given) was kept.
bool was_recorded(const std::string &text);
bool was_recorded(int level, const std::string &text);

}  // namespace tavre::testing

#endif
