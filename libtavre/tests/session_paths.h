// White-box tests of the session library: the settings of the model search put straight
// into the session record.
#ifndef TAVRE_SESSION_PATHS_H
#define TAVRE_SESSION_PATHS_H

#include <string>
#include <vector>

#include "Session.h"

namespace tavre_test {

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
