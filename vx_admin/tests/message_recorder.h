// Test helper: records what the tool shows through tarn_message and tarn_warning.
#ifndef VX_ADMIN_TESTS_MESSAGE_RECORDER_H
#define VX_ADMIN_TESTS_MESSAGE_RECORDER_H

#include "messages.h"

#include <string>
#include <vector>

// While alive, messages up to the given level and every warning are kept instead of
// printed.
class MessageRecorder {
public:
    explicit MessageRecorder(int level = 2)
    {
        store().clear();
        warnings_store().clear();
        saved_level_ = tarn_error_level;
        tarn_error_level = level;
        saved_message_ = tarn_set_message_output(
            [](int, const char *text) { store() += text; });
        saved_warning_ = tarn_set_warning_output(
            [](const char *text) { warnings_store().push_back(text); });
    }
    ~MessageRecorder()
    {
        tarn_set_message_output(saved_message_);
        tarn_set_warning_output(saved_warning_);
        tarn_error_level = saved_level_;
    }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // Every message shown so far, concatenated.
    const std::string &messages() const { return store(); }
    const std::vector<std::string> &warnings() const { return warnings_store(); }
    void clear()
    {
        store().clear();
        warnings_store().clear();
    }

private:
    static std::string &store()
    {
        static std::string text;
        return text;
    }
    static std::vector<std::string> &warnings_store()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    int saved_level_;
    TarnMessageOutput saved_message_;
    TarnWarningOutput saved_warning_;
};

#endif
