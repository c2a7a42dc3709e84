// Fuzz target of the install from a distribution medium: vx_admin -install run in this
// process on a medium laid out from the input (install_medium.h describes it), into a
// library made afresh for each input, with Debian's unzip behind the library's
// vx_unzip05201.
//
// Whatever the medium holds, the install writes nothing outside its library:
// - the directories around the library (a sentinel directory beside it, the directories
//   two levels up, the medium and the model list) are the same after the run as before,
//   entry for entry, down to their times;
// - every link the install made in the library leads to a place inside it, read through
//   the links already there (the library holds two that lead out: doc/shared names the
//   sentinel directory, models/up the directory two levels up);
// - nothing it made is writable by group or others, and no staging directory is left.
//
// The scratch directories lie on /dev/shm when there is one (TMPDIR decides first): the
// install syncs every archive it unpacks, which a memory file system does at no cost.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cmdline.h"
#include "db.h"
#include "install_medium.h"
#include "library_lock.h"
#include "library_tree.h"
#include "medium.h"
#include "messages.h"
#include "subs_remove.h"

namespace fs = std::filesystem;
using tavre_test::ZipMember;

namespace {

// ---- The input ------------------------------------------------------------------------

struct Archive {
    std::string path;
    std::vector<ZipMember> members;
};

struct MediumSpec {
    std::vector<std::string> toc;
    bool raw_toc = false;
    std::string raw_toc_text;
    std::string banner = fuzz_install::kBanner;
    std::string list = fuzz_install::kList;
    std::vector<std::string> args;
    std::vector<Archive> archives;
    std::vector<std::pair<std::string, std::string>> files;
};

// Bounds that keep one run short: each archive costs an unzip run.
constexpr std::size_t kMaxArchives = 8;
constexpr std::size_t kMaxMembers = 32;
constexpr std::size_t kMaxFiles = 8;

std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        std::size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

std::string replaced_all(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text with every "\xHH" replaced by the byte HH, so that a name or a record can hold
// a NUL, a line end, a tab, a space or any other control byte.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
            hex_digit(text[i + 3]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A member's mode: a file never executable (no text of a medium is ever run), a
// directory as zip stores one.  Its name and a link's target unescaped.
ZipMember member_of(const std::vector<std::string> &words)
{
    auto word = [&](std::size_t i) { return words.size() > i ? unescaped(words[i]) : std::string(); };
    if (words[0] == "@d")
        return ZipMember::Directory(word(1));
    if (words[0] == "@l")
        return ZipMember::Link(word(1), word(2));
    unsigned long mode = words.size() > 1 ? std::strtoul(words[1].c_str(), nullptr, 8) : 0644;
    return {word(2), "", static_cast<uint32_t>(0100000 | (mode & 07666))};
}

MediumSpec parse(const std::string &text)
{
    MediumSpec spec;
    std::string section;
    std::string *content = nullptr;  // where the lines of a text section go
    bool member_open = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;

        if (line.compare(0, 2, "@@") == 0) {
            std::vector<std::string> words = words_of(line.substr(2));
            section = words.empty() ? "" : words[0];
            std::string argument = words.size() > 1 ? words[1] : "";
            content = nullptr;
            member_open = false;
            if (section == "rawtoc") {
                spec.raw_toc = true;
                spec.raw_toc_text.clear();
                content = &spec.raw_toc_text;
            } else if (section == "banner") {
                spec.banner.clear();
                content = &spec.banner;
            } else if (section == "list") {
                spec.list.clear();
                content = &spec.list;
            } else if (section == "zip" && spec.archives.size() < kMaxArchives) {
                spec.archives.push_back({argument, {}});
            } else if (section == "file" && spec.files.size() < kMaxFiles) {
                spec.files.emplace_back(argument, "");
                content = &spec.files.back().second;
            } else if (section != "toc" && section != "args") {
                section.clear();
            }
            continue;
        }
        if (section == "toc") {
            spec.toc.push_back(line);
        } else if (section == "args") {
            for (const std::string &word : words_of(line))
                spec.args.push_back(word);
        } else if (section == "zip" && !spec.archives.empty()) {
            Archive &archive = spec.archives.back();
            std::vector<std::string> words = words_of(line);
            if (!words.empty() && (words[0] == "@f" || words[0] == "@d" || words[0] == "@l")) {
                member_open = false;
                if (archive.members.size() < kMaxMembers) {
                    archive.members.push_back(member_of(words));
                    member_open = words[0] == "@f";
                }
            } else if (member_open) {
                archive.members.back().Data += unescaped(line) + "\n";
            }
        } else if (content) {
            *content += unescaped(line) + "\n";
        }
    }
    return spec;
}

// ---- The scratch directories ----------------------------------------------------------

// <scratch>/sentinel beside <scratch>/outer/inner, which holds the library, the medium and
// the model list and is the working directory of a run: a "../" too many from the
// library or the working directory still lands in a directory that is watched.
struct Scratch {
    std::string root, sentinel, inner, library, medium, list;
};

std::string scratch_base()
{
    if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        return tmpdir;
    struct stat st;
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path().string();
}

const Scratch &scratch()
{
    static const Scratch *made = [] {
        std::string pattern = scratch_base() + "/install-medium-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        auto *s = new Scratch;
        s->root = pattern;
        s->sentinel = s->root + "/sentinel";
        s->inner = s->root + "/outer/inner";
        s->library = s->inner + "/library";
        s->medium = s->inner + "/medium";
        s->list = s->inner + "/list.txt";
        fs::create_directories(s->sentinel + "/sub");
        fs::create_directories(s->inner);
        tavre_test::WriteTextFile(s->sentinel + "/keep.txt", "kept\n");
        tavre_test::WriteTextFile(s->sentinel + "/sub/keep.txt", "kept\n");
        std::atexit([] { subs_remove_tree(scratch().root); });
        return s;
    }();
    return *made;
}

// The links of a fresh library that lead out of it.
const std::set<std::string> &planted_links()
{
    static const std::set<std::string> links = {"doc/shared", "models/up"};
    return links;
}

// A library as an administrator has it before the install: the usual tree, Debian's
// unzip behind vx_unzip05201, an interpreter that runs nothing, and the two links out.
void make_library()
{
    const Scratch &s = scratch();
    subs_remove_tree(s.library);
    tavre_test::LibraryTree tree(s.library);
    tavre_test::InstallUnzipWrapper(tree);
    tavre_test::WriteScript(tree.PlatformLibDir() + "/vx_perl5.001", "exit 0\n");
    if (::symlink(s.sentinel.c_str(), (s.library + "/doc/shared").c_str()) != 0 ||
        ::symlink("../..", (s.library + "/models/up").c_str()) != 0)
        std::abort();
}

// A path on the medium the input may name: relative, and no component that leaves it.
bool medium_path_usable(const std::string &path)
{
    if (path.empty() || path.size() > 200 || path[0] == '/' || path.find('\0') != std::string::npos)
        return false;
    for (const fs::path &part : fs::path(path))
        if (part.empty() || part == "." || part == "..")
            return false;
    return path.find("//") == std::string::npos && path.back() != '/';
}

bool component_usable(const std::string &name)
{
    return !name.empty() && name.size() <= 64 && name.find('/') == std::string::npos && name != "." && name != "..";
}

void make_medium(const MediumSpec &spec)
{
    const Scratch &s = scratch();
    subs_remove_tree(s.medium);
    tavre_test::Medium medium(s.medium);
    for (const std::string &line : spec.toc) {
        std::vector<std::string> words = words_of(line);
        if (words.empty())
            continue;
        const std::string &record = words[0];
        if (record == "platform" && words.size() > 1) {
            medium.AddPlatform(words[1], words.size() > 2 ? words[2] : words[1]);
        } else if (record == "model" && words.size() > 2) {
            std::vector<tavre_test::MediumPlatform> platforms;
            for (std::size_t i = 3; i < words.size(); ++i) {
                std::size_t colon = words[i].find(':');
                tavre_test::MediumPlatform platform{words[i].substr(0, colon), {}};
                std::string versions = colon == std::string::npos ? "" : words[i].substr(colon + 1);
                for (std::size_t at = 0; at <= versions.size() && !versions.empty();) {
                    std::size_t comma = std::min(versions.find(',', at), versions.size());
                    platform.Versions.push_back(versions.substr(at, comma - at));
                    at = comma + 1;
                }
                platforms.push_back(platform);
            }
            medium.AddModel({words[1], words[2], platforms});
        } else if (record == "pip" && words.size() > 1) {
            medium.SetPip(words[1]);
        } else if (record == "source" && words.size() > 1) {
            medium.SetModelSource(words[1]);
        } else if (record == "kit" && words.size() > 1 && component_usable(words[1])) {
            std::string description;
            for (std::size_t i = 2; i < words.size(); ++i)
                description += (description.empty() ? "" : " ") + words[i];
            medium.AddKit(words[1], description);
        }
    }
    // A platform stays in the written table without a model, as on a medium of tools.
    for (const auto &platform : medium.Toc()->platform_table)
        platform->regenerate = 1;
    medium.WriteToc();
    if (spec.raw_toc)
        tavre_test::WriteTextFile(medium.Path("vx_toc.dat"), spec.raw_toc_text);
    tavre_test::WriteTextFile(medium.Path("banner.cfg"), spec.banner);
    tavre_test::WriteTextFile(medium.Path(fuzz_install::kPipName), fuzz_install::kPipText);
    std::error_code ec;
    for (const Archive &archive : spec.archives) {
        // A path that a file of the medium already stands in the way of is left out.
        if (medium_path_usable(archive.path) && !fs::is_directory(medium.Path(archive.path), ec))
            tavre_test::WriteRawZip(medium.Path(archive.path), archive.members);
    }
    for (const auto &[path, text] : spec.files)
        if (medium_path_usable(path) && !fs::is_directory(medium.Path(path), ec))
            tavre_test::WriteTextFile(medium.Path(path), text);
}

// ---- What the run may not change ------------------------------------------------------

using Stamp = std::tuple<mode_t, ino_t, off_t, long, long, long, long, std::string>;

// Every entry below top (top included), never through a link, except the subtree skip.
void snapshot(const std::string &path, const std::string &skip, std::map<std::string, Stamp> &out)
{
    if (path == skip)
        return;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    std::string target;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        target = fs::read_symlink(path, ec).string();
    }
    out[path] = Stamp{st.st_mode, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                      st.st_ctim.tv_nsec, target};
    if (!S_ISDIR(st.st_mode))
        return;
    std::error_code ec;
    for (const fs::directory_entry &entry : fs::directory_iterator(path, ec))
        snapshot(entry.path().string(), skip, out);
}

std::map<std::string, Stamp> outside_library()
{
    std::map<std::string, Stamp> stamps;
    snapshot(scratch().root, scratch().library, stamps);
    return stamps;
}

bool inside(const fs::path &path, const fs::path &root)
{
    auto [end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    (void)ignored;
    return end == root.end();
}

// The prefix of the install's staging directories.
constexpr const char kStagePrefix[] = ".tavre-stage.";

// What the install left in the library: links that stay inside, nothing open to group or
// others, and no staging directory, unless the medium itself names entries so (an
// archive member, a directory a record asks for).
void check_library(bool medium_names_stages)
{
    const fs::path root = fs::canonical(scratch().library);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path &path = it->path();
        const std::string relative = path.lexically_relative(root).string();
        if (!medium_names_stages && path.filename().string().compare(0, sizeof kStagePrefix - 1, kStagePrefix) == 0)
            std::abort();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            if (planted_links().count(relative))
                continue;
            std::error_code ignored;
            fs::path target = fs::read_symlink(path, ignored);
            fs::path resolved = fs::weakly_canonical(target.is_absolute() ? target : path.parent_path() / target, ignored);
            if (!ignored && !inside(resolved, root))
                std::abort();
            continue;
        }
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            std::abort();
    }
}

// ---- One run --------------------------------------------------------------------------

// The run's working directory is the scratch directory of the library; libFuzzer's own,
// from which it reads its corpus, is restored after it.
class InScratch {
public:
    InScratch() : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (home_ < 0 || ::chdir(scratch().inner.c_str()) != 0)
            std::abort();
    }
    ~InScratch()
    {
        if (::fchdir(home_) != 0)
            std::abort();
        ::close(home_);
    }

private:
    int home_;
};

int run_install(const MediumSpec &spec)
{
    const Scratch &s = scratch();
    std::vector<std::string> args = {"vx_admin", "-install", s.medium, s.library};
    // Only the options a medium's user would give: the model directory and the
    // developer mode are the caller's choices of where files go and what is checked.
    for (const std::string &word : spec.args)
        if (word[0] != '-' || word == "-edav" || word == "-platform")
            args.push_back(word);
    args.push_back(s.list);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = admin_startup(static_cast<int>(args.size()), argv.data()).status;
    library_unlock();
    db_initialize();
    interrupt_loop = 0;
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static CaptureSink sink;
    sink = CaptureSink();
    tarn_set_sink(&sink);
    tarn_error_level = 2;
    ::unsetenv("VX_ADMIN_DEBUG");
    ::unsetenv("UNZIP");

    std::string text(reinterpret_cast<const char *>(data), size);
    MediumSpec spec = parse(replaced_all(text, fuzz_install::kOutsideToken, scratch().sentinel));
    InScratch in_scratch;
    // The library and the medium as a careful administrator makes them; the tool itself
    // must keep what it makes closed to others whatever umask it starts with.
    ::umask(022);
    make_library();
    make_medium(spec);
    tavre_test::WriteTextFile(scratch().list, spec.list);

    const std::map<std::string, Stamp> before = outside_library();
    ::umask(0);
    int status = run_install(spec);
    // To follow what the install of a crash input did.
    if (std::getenv("INSTALL_MEDIUM_FUZZ_TRANSCRIPT")) {
        std::fprintf(stderr, "%s", sink.messages.c_str());
        for (const std::string &warning : sink.warnings)
            std::fprintf(stderr, "warning: %s\n", warning.c_str());
        std::fprintf(stderr, "exit status %d\n", status);
    }
    if (outside_library() != before)
        std::abort();
    check_library(unescaped(text).find(kStagePrefix) != std::string::npos);
    return 0;
}
