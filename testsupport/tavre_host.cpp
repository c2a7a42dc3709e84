// A test host for the session library (see tavre_host.h).

#include "tavre_host.h"

#include <dlfcn.h>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tavre_test {

namespace {
// Loads the session library, binds its functions into a table and empties its message queue
// through that table. The constructor hands Table_ over as a flat array of tvx_Function, so the
// table's members must stand in the order of these names. Drain and the tests then call through
// the table, which is filled by the time the constructor returns.
const char *const kClientNames[TVX_EP_COUNT] = {TVX_EP_NAMES};
}

std::string Host::DefaultLibraryPath() { return TAVRE_LIBRARY_PATH; }

Host::Host(const std::string &Path)
{
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call in a test.
    Handle_ = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle_) {
        // ADD_FAILURE only records the failure; the abort keeps a host without a bound table from
        // being used.
        ADD_FAILURE() << "cannot load " << Path << ": " << dlerror();
        std::abort();
    }
    auto getFunction = reinterpret_cast<decltype(&tvx_Session_GetFunction)>(
        dlsym(Handle_, "tvx_Session_GetFunction"));
    if (!getFunction) {
        ADD_FAILURE() << "no tvx_Session_GetFunction in " << Path;
        std::abort();
    }
    char *error = nullptr;
    int rc = getFunction(TVX_INTERFACE_VERSION, TVX_EP_COUNT, kClientNames, TVX_EP_COUNT,
                         reinterpret_cast<tvx_Function *>(&Table_), &error);
    // Either sign counts as failure, and the error text may be null even when rc is not 0.
    if (rc != 0 || error) {
        ADD_FAILURE() << "binding failed: " << (error ? error : "");
        std::free(error);
        std::abort();
    }
}

Host::~Host()
{
    // The library stays loaded: a real host never unloads it while models may exist.
}

std::vector<DrainedMessage> Host::Drain() const
{
    std::vector<DrainedMessage> out;
    while (Table_.tvx_Session_GetMessageStatus()) {
        DrainedMessage m;
        m.Severity = Table_.tvx_Message_GetSeverity();
        m.Type = Table_.tvx_Message_GetType();
        m.Code = Table_.tvx_Message_GetCode();
        m.Format = Table_.tvx_Message_GetFormat();
        m.Model = Table_.tvx_Message_GetModel();
        uint32_t count = 0;
        const char **lines = nullptr;
        Table_.tvx_Message_GetText(&count, &lines);
        for (uint32_t i = 0; i < count; ++i) {
            m.Text += lines[i];
            m.Text += "\n";
        }
        // Released last: the getters take no message argument, so everything has to be copied into
        // m while this message is still the current one.
        Table_.tvx_Message_Release();
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<uint32_t> Host::DrainCodes() const
{
    std::vector<uint32_t> codes;
    // This empties the queue too, so a Drain afterwards finds only newer messages.
    for (const DrainedMessage &m : Drain())
        codes.push_back(m.Code);
    return codes;
}

std::string ReadFile(const std::string &Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tavre_test
