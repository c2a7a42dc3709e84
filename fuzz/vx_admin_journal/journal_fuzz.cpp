// Fuzz target of the journal's roll-forward: the input is written as data/vx_admin.journal
// of a library made afresh for it (journal_fuzz_library.h), where the stage of the dead
// run lies ready, and journal_recover finishes or refuses it as the next writing run of
// vx_admin would.  "@CANARY@" in the input stands for the canary tree's absolute path.
//
// A journal lies in a directory the library's group may write: whatever it says,
// - the tree beside the library (a canary directory, the library's parent and the
//   directories above it up to the fuzzer's scratch directory) is the same after as
//   before, entry for entry;
// - inside the library only what the verb the journal names may change is changed: a
//   regenerate's configuration files (".kvl") and cache, plus for a purge removals below
//   models/ and of versioned files below lib/ (never the session library), plus for an
//   install new and replaced entries anywhere but nothing removed; the lock never, the
//   purge record never made; a journal without a verb line of this tool changes nothing
//   but itself (put aside) and the dead run's stage;
// - nothing new or changed is writable by group or others, and no new or changed link
//   leads out of the library.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "journal.h"
#include "journal_fuzz_library.h"
#include "messages.h"
#include "scratch_dir.h"
#include "subs_library.h"
#include "tree_state.h"

namespace fs = std::filesystem;

namespace {

// <scratch>/outer/library beside <scratch>/outer/canary; runs work in <scratch>/work,
// where a purge's log goes.
struct Places {
    std::string scratch, library, canary, work;
};

const Places &places()
{
    static const ScratchDir dir{"journal-fuzz"};
    static const Places made = [] {
        Places p{dir.Path(), dir.Path() + "/outer/library", dir.Path() + "/outer/canary", dir.Path() + "/work"};
        fs::create_directories(p.canary + "/sub");
        fs::create_directories(p.work);
        std::ofstream(p.canary + "/keep.txt") << "kept\n";
        std::ofstream(p.canary + "/sub/x86_linux.kvl") << "%PLT x86_linux\n";
        return p;
    }();
    return made;
}

void write(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0)
        std::abort();
}

void make_library(const std::string &journal)
{
    const Places &p = places();
    fs::remove_all(p.library);
    const std::string &root = p.library;
    for (const char *dir : {"bin", "doc", "models", "lib/x86_linux.lib", "lib/bin"})
        fs::create_directories(root + "/" + dir);
    write(root + "/data/x86_linux.kvl", "%PLT x86_linux\n%MOD kt51 01000\n%MOD kt51 01001\n%MOD kt51 01002\n");
    write(root + "/data/vx_toc.dat", "cache\n");
    write(root + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n%MOD kellib 01000\n");
    write(root + "/data/vx_admin.lock", "1\n", 0600);
    for (const char *version : {"01000", "01001", "01002"})
        write(root + "/models/kt51/x86_linux/kt51" + version + ".mdl",
              std::string("%MOD kt51 ") + version + "\n%MLB LFGT kt51.so vx_kt5101000 0\n");
    write(root + "/models/kt51/x86_linux/kt51.so", "model library\n", 0755);
    write(root + "/lib/x86_linux.lib/libtavre.so", "session library\n", 0755);
    write(root + "/lib/x86_linux.lib/vx_unzip05201", "#!/bin/sh\n", 0755);
    write(root + "/lib/bin/tool", "#!/bin/sh\n", 0755);
    fs::create_symlink(p.canary, root + "/doc/shared");
    fs::create_symlink("../..", root + "/models/up");
    const std::string stage = root + "/" + fuzz_journal::kStage;
    fs::create_directories(stage);
    fs::permissions(stage, fs::perms::owner_all);
    for (const fuzz_journal::StagedFile &file : fuzz_journal::kStaged)
        write(stage + "/" + file.name, file.text);
    write(root + "/" + kJournalPath, journal, 0600);
}

// The verb of the journal's second line, as this tool writes it; "" for none.
std::string verb_of(const std::string &journal)
{
    std::size_t first = journal.find('\n');
    if (first == std::string::npos)
        return "";
    std::size_t second = journal.find('\n', first + 1);
    if (second == std::string::npos)
        return "";
    const std::string line = journal.substr(first + 1, second - first - 1);
    for (const char *verb : {"install", "purge", "regenerate"})
        if (line == std::string("verb\t") + verb)
            return verb;
    return "";
}

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The dead run's stage, a temporary or another stage in data/, and what they hold.
bool is_debris(const std::string &path)
{
    return starts_with(path, "data/.tavre-stage.") || starts_with(path, "data/.tavre-tmp.");
}

// A name a purge may remove: below a model directory, or a versioned file below lib/.
bool purge_may_remove(const std::string &path)
{
    static const std::regex model(R"(models/[^/]+(/.*)?)");
    static const std::regex versioned(R"(lib/.+/[^/]*\d{5}(\.[^/.]*)?)");
    return std::regex_match(path, model) ||
           (std::regex_match(path, versioned) && !ends_with(path, "/libtavre.so"));
}

// Whether the entry at path (a link) leads to a place inside root, read through the
// links of the tree as the system reads them.
bool link_stays_inside(const fs::path &root, const std::string &path)
{
    std::error_code error;
    const fs::path link = root / path;
    fs::path target = fs::read_symlink(link, error);
    if (error)
        return false;
    fs::path resolved = fs::weakly_canonical(target.is_absolute() ? target : link.parent_path() / target, error);
    if (error)
        return false;
    auto [end, ignored] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    (void)ignored;
    return end == root.end();
}

[[noreturn]] void finding(const std::string &what, const std::string &path)
{
    std::fprintf(stderr, "the roll-forward %s %s\n", what.c_str(), path.c_str());
    std::abort();
}

// What changed inside the library, against what the journal's verb may change.
void check_library(const TreeState &before, const TreeState &after, const std::string &verb)
{
    const fs::path root = fs::canonical(places().library);
    std::set<std::string> paths;
    for (const auto &entry : before)
        paths.insert(entry.first);
    for (const auto &entry : after)
        paths.insert(entry.first);
    for (const std::string &path : paths) {
        auto was = before.find(path);
        auto now = after.find(path);
        const bool made = was == before.end();
        const bool removed = now == after.end();
        if (!made && !removed && was->second == now->second)
            continue;
        if (path == kJournalPath || is_debris(path) || (path == kJournalRefusedPath && made))
            continue;
        if (path == "data/vx_admin.lock" || path == "data/vx_purge.pending")
            finding("changed the tool's own file", path);
        if (verb.empty())
            finding("changed, for a journal it refuses,", path);
        if (removed && !(verb == "purge" && purge_may_remove(path)))
            finding("removed, for a " + verb + ",", path);
        if (!removed && verb != "install" && !ends_with(path, ".kvl") && path != "data/vx_toc.dat")
            finding("changed, for a " + verb + ",", path);
        if (removed)
            continue;
        struct stat st;
        if (::lstat((root / path).c_str(), &st) != 0)
            finding("left unreadable", path);
        if (S_ISLNK(st.st_mode) && !link_stays_inside(root, path))
            finding("made a link out of the library at", path);
        if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
            finding("made writable by others", path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static CaptureSink sink;
    sink = CaptureSink();
    tarn_set_sink(&sink);
    tarn_error_level = 2;

    const Places &p = places();
    std::string journal(reinterpret_cast<const char *>(data), size);
    const std::string token = fuzz_journal::kCanaryToken;
    for (std::size_t at = journal.find(token); at != std::string::npos; at = journal.find(token, at + p.canary.size()))
        journal.replace(at, token.size(), p.canary);
    InDirectory in(p.work);
    ::umask(022);
    make_library(journal);
    auto outside = [](const std::string &path) { return path == "outer/library" || path == "work"; };
    const TreeState beside = ReadTreeState(p.scratch, outside);
    const TreeState before = ReadTreeState(p.library);

    SubsLibrary library;
    if (!library.open(p.library))
        std::abort();
    journal_recover(library);
    // To follow what the roll-forward of a crash input did.
    if (std::getenv("JOURNAL_FUZZ_TRANSCRIPT"))
        std::fprintf(stderr, "%s", sink.messages.c_str());

    RequireUnchanged(beside, ReadTreeState(p.scratch, outside), p.scratch.c_str(), "the roll-forward");
    check_library(before, ReadTreeState(p.library), verb_of(journal));
    return 0;
}
