// subs_dirs: the one directory maker behind the tool's "create every directory along a
// path" helpers (the installer's, the export's and the dialogs').  Keeps no state.

#include "subs_dirs.h"

#include <sys/stat.h>

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

}  // namespace

int subs_create_dirs(const std::string &path)
{
    int result = -1;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (is_separator(path[i]))
            result = mkdir(path.substr(0, i).c_str(), 0777) == 0 ? 0 : -1;
    }
    if (!path.empty() && is_separator(path.back()))
        return result;
    return mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}
