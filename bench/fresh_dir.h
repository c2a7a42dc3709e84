// The working directory of a benchmark program that lays out a library tree: a fresh
// directory under the system's temporary directory, removed with everything in it when
// the program exits.

#ifndef TAVRE_BENCH_FRESH_DIR_H
#define TAVRE_BENCH_FRESH_DIR_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "subs_remove.h"

namespace tavre_bench {

// The directories this process made, removed when it exits.  A process forked from it
// leaves them to the process that made them.
class FreshDirectories {
public:
    static void Add(const std::string &Dir)
    {
        static FreshDirectories made;
        made.Dirs_.push_back(Dir);
    }

private:
    FreshDirectories() = default;
    ~FreshDirectories()
    {
        if (getpid() != Owner_)
            return;
        // Out of them first: the last one entered is the working directory.
        if (chdir("/") != 0)
            return;
        for (const std::string &dir : Dirs_)
            subs_remove_tree(dir);
    }

    const pid_t Owner_ = getpid();
    std::vector<std::string> Dirs_;
};

// Makes <temporary directory>/<Prefix>XXXXXX and changes into it; false when either fails.
// The directory goes when the program exits, after the static set-up that entered it:
// statics are destroyed in the reverse order of their finished construction.
inline bool EnterFreshDirectory(const std::string &Prefix)
{
    std::string dir = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
    if (!mkdtemp(dir.data()))
        return false;
    FreshDirectories::Add(dir);
    return chdir(dir.c_str()) == 0;
}

} // namespace tavre_bench

#endif // TAVRE_BENCH_FRESH_DIR_H
