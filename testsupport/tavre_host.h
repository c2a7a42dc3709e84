// A test host for the session library: loads libtavre.so at run time, as a real host
// does, binds every function of the client order by name, and drains session messages.
#ifndef TAVRE_TEST_HOST_H
#define TAVRE_TEST_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "tavre.h"

namespace tavre_test {

// One drained session message.
struct DrainedMessage {
    uint32_t Severity;
    uint32_t Type;
    uint32_t Code;
    uint32_t Format;
    uint32_t Model;
    std::string Text; // the lines joined with "\n", each line ending in "\n"
};

class Host {
public:
    // Loads the library (the built libtavre.so unless another path is given) and binds
    // every name of the client order; a failure ends the test with a fatal assertion.
    explicit Host(const std::string &Path = DefaultLibraryPath());
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    const tvx_EntryTable *operator->() const { return &Table_; }
    const tvx_EntryTable &Table() const { return Table_; }
    void *Handle() const { return Handle_; }

    // Reads and releases every queued message, oldest first.
    std::vector<DrainedMessage> Drain() const;
    // The codes of the drained messages, in order.
    std::vector<uint32_t> DrainCodes() const;

    static std::string DefaultLibraryPath();

private:
    void *Handle_ = nullptr;
    tvx_EntryTable Table_{};
};

// The contents of a file ("" when it cannot be read).
std::string ReadFile(const std::string &Path);

} // namespace tavre_test

#endif
