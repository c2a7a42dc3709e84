// Test helper: records what the tool shows through its message functions.
#ifndef VX_ADMIN_TESTS_MESSAGE_RECORDER_H
#define VX_ADMIN_TESTS_MESSAGE_RECORDER_H

#include "messages.h"

#include <string>
#include <vector>

// While alive, a capture sink is installed at the given message level: messages up to
// that level, every warning and every question are kept instead of printed.
class MessageRecorder {
public:
    explicit MessageRecorder(int level = 2)
    {
        saved_level_ = tarn_error_level;
        tarn_error_level = level;
        saved_sink_ = tarn_set_sink(&sink_);
    }
    ~MessageRecorder()
    {
        tarn_set_sink(saved_sink_);
        tarn_error_level = saved_level_;
    }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // Every message shown so far, concatenated.
    const std::string &messages() const { return sink_.messages; }
    const std::vector<std::string> &warnings() const { return sink_.warnings; }
    CaptureSink &sink() { return sink_; }
    void clear()
    {
        sink_.messages.clear();
        sink_.warnings.clear();
        sink_.questions.clear();
        sink_.statuses.clear();
    }

private:
    CaptureSink sink_;
    int saved_level_;
    TarnSink *saved_sink_;
};

#endif
