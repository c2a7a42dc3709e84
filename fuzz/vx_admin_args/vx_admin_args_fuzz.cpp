// Fuzz target: the option parsing of vx_admin -install and -purge.  The input is the
// argument list, one argument per NUL-separated piece; the first byte chooses the verb.
// Parsing never touches the file system, so any argument is safe to try.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmdline.h"
#include "messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static CaptureSink dropped;
    dropped.messages.clear();
    tarn_set_sink(&dropped);
    ::setenv("KVL_HOME", "/nonexistent-library", 1);

    bool install = data[0] & 1;
    std::vector<std::string> args = {"vx_admin", install ? "-install" : "-purge"};
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (install) {
        InstallRequest request;
        // A list file is always the last argument.
        if (parse_install_args(args, request) == 0 && request.list_file && *request.list_file != args.back())
            __builtin_trap();
    } else {
        PurgeRequest request;
        if (parse_purge_args(args, request) == 0 && (request.list_file != args.back() || nKeepVersion < 2))
            __builtin_trap();
    }
    return 0;
}
