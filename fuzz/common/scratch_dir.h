// A fuzzer's own directory under TMPDIR, and a working directory held for a scope.
//
// Each fuzzer that writes files makes one ScratchDir for the process and works inside
// it; the directory goes with everything in it when the ScratchDir is destroyed, so
// that no run leaves anything in TMPDIR.
#ifndef TAVRE_FUZZ_SCRATCH_DIR_H
#define TAVRE_FUZZ_SCRATCH_DIR_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

class ScratchDir {
public:
    explicit ScratchDir(const char *prefix)
        : Path_((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string())
    {
        if (!mkdtemp(Path_.data()))
            std::abort();
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &Path() const { return Path_; }

private:
    std::string Path_;
};

// Makes `path` the working directory until the scope ends, then returns to the one before.
class InDirectory {
public:
    explicit InDirectory(const std::string &path) : Saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~InDirectory() { std::filesystem::current_path(Saved_); }
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;

private:
    std::filesystem::path Saved_;
};

#endif
