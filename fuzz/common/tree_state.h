// What a directory tree holds, to show that a run changed nothing in it.
//
// TreeState records every entry below a directory (not following links): its kind and
// mode, and for anything but a directory its size, modification time, a link's target
// and the bytes of a file of up to 64 KiB.  A directory's own times and size are left
// out: a file made and removed again inside it changes nothing that stays.  RequireUnchanged names every entry that differs and ends the run as a finding.
#ifndef TAVRE_FUZZ_TREE_STATE_H
#define TAVRE_FUZZ_TREE_STATE_H

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

using TreeState = std::map<std::string, std::string>;

// The entries below Root by their path relative to it; Skip(path) leaves an entry (and
// what lies below it) out.
inline TreeState ReadTreeState(const std::string &Root,
                               const std::function<bool(const std::string &)> &Skip = nullptr)
{
    namespace fs = std::filesystem;
    TreeState state;
    std::error_code error;
    fs::recursive_directory_iterator it(Root, error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string path = it->path().lexically_relative(Root).string();
        if (Skip && Skip(path)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) {
            state[path] = "gone while read";
            continue;
        }
        std::string entry = std::to_string(st.st_mode);
        if (!S_ISDIR(st.st_mode))
            entry += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode)) {
            entry += " -> " + fs::read_symlink(it->path(), error).string();
        } else if (S_ISREG(st.st_mode) && st.st_size <= 64 * 1024) {
            std::ifstream in(it->path(), std::ios::binary);
            entry += " " + std::string(std::istreambuf_iterator<char>(in), {});
        }
        state[path] = entry;
    }
    if (error)
        state[""] = "unreadable: " + error.message();
    return state;
}

// Ends the run as a finding, naming each entry of Root that What changed, made or removed.
inline void RequireUnchanged(const TreeState &Before, const TreeState &After, const char *Root, const char *What)
{
    if (Before == After)
        return;
    for (const auto &[path, entry] : Before) {
        const auto found = After.find(path);
        if (found == After.end())
            std::fprintf(stderr, "%s removed %s/%s\n", What, Root, path.c_str());
        else if (found->second != entry)
            std::fprintf(stderr, "%s changed %s/%s\n", What, Root, path.c_str());
    }
    for (const auto &[path, entry] : After)
        if (!Before.count(path))
            std::fprintf(stderr, "%s made %s/%s\n", What, Root, path.c_str());
    std::abort();
}

#endif
