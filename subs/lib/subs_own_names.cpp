// subs_own_names: the check of a relative path against the tool's own names.

#include "subs_own_names.h"

#include "subs_library.h"

#include <string>
#include <vector>

// Splits the path into components by text alone, without asking the file system, then looks for a
// reserved prefix in each of them and for a reserved name directly under data.
bool subs_is_own_name(std::string_view relative)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    for (std::string_view part : parts)
        for (std::string_view prefix : {kSubsLibraryTempPrefix, kSubsLibraryStagePrefix})
            if (part.substr(0, prefix.size()) == prefix)
                return true;
    // With exactly two parts required, "./data//vx_toc.dat" matches once its empty and "." parts
    // are dropped, while "data/sub/vx_toc.dat" does not.
    if (parts.size() == 2 && parts[0] == "data")
        for (std::string_view name : kSubsOwnDataNames)
            if (parts[1] == name)
                return true;
    return false;
}
