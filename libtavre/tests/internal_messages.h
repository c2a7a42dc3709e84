// White-box tests of the session library: draining the message queue of the static copy
// of the library, and settings put straight into the session record.
#ifndef TAVRE_INTERNAL_MESSAGES_H
#define TAVRE_INTERNAL_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "Session.h"
#include "tvx.h"

namespace tavre_test {

struct QueuedMessage {
    uint32_t Severity;
    uint32_t Type;
    uint32_t Code;
    std::string Text; // every line followed by "\n"
};

// Reads and releases every queued message, oldest first.
inline std::vector<QueuedMessage> DrainQueue()
{
    std::vector<QueuedMessage> out;
    while (tvx_Session_GetMessageStatus()) {
        QueuedMessage m{tvx_Message_GetSeverity(), tvx_Message_GetType(), tvx_Message_GetCode(), {}};
        uint32_t count = 0;
        const char **lines = nullptr;
        tvx_Message_GetText(&count, &lines);
        for (uint32_t i = 0; i < count; ++i)
            m.Text += std::string(lines[i]) + "\n";
        tvx_Message_Release();
        out.push_back(std::move(m));
    }
    return out;
}

inline std::vector<uint32_t> DrainQueueCodes()
{
    std::vector<uint32_t> codes;
    for (const QueuedMessage &m : DrainQueue())
        codes.push_back(m.Code);
    return codes;
}

// The product root and search path of the session record, as the session's setters
// would leave them; the texts live as long as this object.
class SessionPaths {
public:
    explicit SessionPaths(const std::string &Root, std::vector<std::string> SearchPath = {})
        : Root_(Root), Search_(std::move(SearchPath))
    {
        for (std::string &dir : Search_)
            SearchList_.push_back(dir.data());
        tvxi_Session.State = kSessionBegun;
        tvxi_Session.ProductRoot = Root_.empty() ? nullptr : Root_.data();
        tvxi_Session.SearchPathCount = static_cast<uint32_t>(SearchList_.size());
        tvxi_Session.SearchPathList = SearchList_.empty() ? nullptr : SearchList_.data();
    }
    ~SessionPaths()
    {
        tvxi_Session.ProductRoot = nullptr;
        tvxi_Session.SearchPathCount = 0;
        tvxi_Session.SearchPathList = nullptr;
    }
    SessionPaths(const SessionPaths &) = delete;
    SessionPaths &operator=(const SessionPaths &) = delete;

private:
    std::string Root_;
    std::vector<std::string> Search_;
    std::vector<char *> SearchList_;
};

} // namespace tavre_test

#endif
