// The working directory of a benchmark program that lays out a library tree: a fresh
// directory under the system's temporary directory.

#ifndef TAVRE_BENCH_FRESH_DIR_H
#define TAVRE_BENCH_FRESH_DIR_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavre_bench {

// Makes <temporary directory>/<Prefix>XXXXXX and changes into it; false when either fails.
inline bool EnterFreshDirectory(const std::string &Prefix)
{
    std::string dir = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
    return mkdtemp(dir.data()) && chdir(dir.c_str()) == 0;
}

} // namespace tavre_bench

#endif // TAVRE_BENCH_FRESH_DIR_H
