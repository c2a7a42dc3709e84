// Fuzz target of the help window's link following and document loading, on an X server
// of its own (the GUI tests' Xvfb): a small tree of documents laid out from the input is
// shown in a help window, and the window follows its links, goes back, forward and home
// as the input says, with every dialog it raises answered.
//
// The input is text.  A line "@@<section> [words]" starts a section:
//   @@doc <path>           a document of the tree (the first one is shown first), its
//                          text the lines below
//   @@link <path> <target> a symbolic link of the tree, its target relative and below
//                          the link's own directory
//   @@dir <path>           a directory where a document may be looked for
//   @@file                 the first document is shown as "file://localhost/..." rather
//                          than "localfile:..."
//   @@steps                one step a line: "click <n>" follows the n-th link of the
//                          shown document, "go <reference>" follows a reference given
//                          here, "track <n>" points at the n-th link, "back", "forward",
//                          "home"
//
// What must hold, whatever the documents say:
// - a reference followed from a local document names, with the anchor it gives, the file
//   it names relative to the document's directory (a reference with a scheme of its own
//   stays as it is), and the location keeps its local form;
// - a link to a regular file loads it: the location and the current history entry become
//   the resolved location; any other link leaves the location as it was;
// - the status line shows the link pointed at, resolved.
// Links are only followed into the fuzzer's own tree; elsewhere they are only resolved.
// The help window has no rule that keeps links inside a directory: a document may link
// to any local file.

// gtest (through the harness) before the X headers, whose macros take names it uses.
#include "gui_harness.h"

#include "XqHTML.h"
#include "Xqh.h"
#include "XqhfP.h"
#include "subs_remove.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace gui = tavre::gui;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// ---- The input ------------------------------------------------------------------------

struct TreeSpec {
    std::vector<std::pair<std::string, std::string>> docs;   // path, text
    std::vector<std::pair<std::string, std::string>> links;  // path, target
    std::vector<std::string> dirs;
    bool file_url = false;
    std::vector<std::string> steps;
};

constexpr std::size_t kMaxEntries = 8;
constexpr std::size_t kMaxSteps = 12;

std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

TreeSpec parse(const std::string &text)
{
    TreeSpec spec;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (starts_with(line, "@@")) {
            std::vector<std::string> words = words_of(line.substr(2));
            section = words.empty() ? "" : words[0];
            std::string path = words.size() > 1 ? words[1] : "";
            if (section == "doc" && spec.docs.size() < kMaxEntries)
                spec.docs.emplace_back(path, "");
            else if (section == "link" && spec.links.size() < kMaxEntries)
                spec.links.emplace_back(path, words.size() > 2 ? words[2] : "");
            else if (section == "dir" && spec.dirs.size() < kMaxEntries)
                spec.dirs.push_back(path);
            else if (section == "file")
                spec.file_url = true;
            if (section != "doc" && section != "steps")
                section.clear();
            continue;
        }
        if (section == "doc" && !spec.docs.empty())
            spec.docs.back().second += line + "\n";
        else if (section == "steps" && spec.steps.size() < kMaxSteps)
            spec.steps.push_back(line);
    }
    return spec;
}

// ---- The tree -------------------------------------------------------------------------

const std::string &tree_root()
{
    static const std::string *root = [] {
        std::string pattern = (fs::temp_directory_path() / "helpbrowser-links-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { subs_remove_tree(tree_root()); });
        return new std::string(pattern);
    }();
    return *root;
}

std::string docs_dir()
{
    return tree_root() + "/docs";
}

// A path of the tree that the input may name: relative, and every component a name.
bool usable(const std::string &path, bool allow_parent = false)
{
    if (path.empty() || path.size() > 100 || path[0] == '/')
        return false;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, end - at);
        if (part.empty() || part == "." || (part == ".." && !allow_parent))
            return false;
        at = end + 1;
    }
    return true;
}

void make_tree(const TreeSpec &spec)
{
    subs_remove_tree(docs_dir());
    fs::create_directories(docs_dir());
    std::error_code ec;
    for (const std::string &dir : spec.dirs)
        if (usable(dir))
            fs::create_directories(docs_dir() + "/" + dir, ec);
    for (const auto &[path, text] : spec.docs) {
        if (!usable(path))
            continue;
        fs::create_directories(fs::path(docs_dir() + "/" + path).parent_path(), ec);
        std::ofstream(docs_dir() + "/" + path, std::ios::binary | std::ios::trunc) << text;
    }
    // Every link leads further down from its own directory, so none leads out of the tree.
    for (const auto &[path, target] : spec.links) {
        if (!usable(path) || !usable(target))
            continue;
        fs::create_directories(fs::path(docs_dir() + "/" + path).parent_path(), ec);
        fs::create_symlink(target, docs_dir() + "/" + path, ec);
    }
}

bool inside_tree(const std::string &path)
{
    const fs::path normal = fs::path(path).lexically_normal();
    const fs::path root = fs::path(docs_dir()).lexically_normal();
    auto [end, ignored] = std::mismatch(root.begin(), root.end(), normal.begin(), normal.end());
    (void)ignored;
    return end == root.end();
}

// ---- Resolution -----------------------------------------------------------------------

// Whether a reference starts with a URL scheme, by the grammar of RFC 3986 (section
// 3.1): scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ended by ":".  ALPHA and
// DIGIT are ASCII only, whatever the locale says of other bytes.
bool has_scheme(const std::string &reference)
{
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto scheme_char = [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
    const std::size_t colon = reference.find(':');
    if (colon == std::string::npos || colon == 0 || !alpha(reference[0]))
        return false;
    return std::all_of(reference.begin() + 1, reference.begin() + static_cast<std::ptrdiff_t>(colon), scheme_char);
}

// The prefix of a local location: "localfile:" or "file://localhost".
std::string local_prefix(const std::string &location)
{
    return starts_with(location, "localfile:") ? "localfile:" : "file://localhost";
}

// What following reference from the document at base must give; a wrong answer is
// shown before the run ends.
void check_resolution(const std::string &base, const std::string &reference, const std::string &resolved)
{
    auto require = [&](bool condition) {
        if (!condition)
            std::fprintf(stderr, "\"%s\" followed from \"%s\" gives \"%s\"\n", reference.c_str(), base.c_str(),
                         resolved.c_str());
        ::require(condition);
    };
    if (reference.empty()) {
        require(resolved.empty());
        return;
    }
    std::string base_path, base_anchor;
    if (!XqhfLocalPath(base, &base_path, &base_anchor) || base_path.empty() || base_path[0] != '/')
        return;
    const std::string prefix = local_prefix(base);
    std::string rest = reference;
    if (prefix == "localfile:" && starts_with(rest, prefix))
        rest.erase(0, prefix.size());
    const std::size_t hash = rest.find('#');
    const std::string path = rest.substr(0, hash);
    if (has_scheme(path)) {
        require(resolved == reference);
        return;
    }
    std::string resolved_path, resolved_anchor;
    require(starts_with(resolved, prefix) && XqhfLocalPath(resolved, &resolved_path, &resolved_anchor));
    fs::path expected = path.empty() ? fs::path(base_path)
                        : path[0] == '/' ? fs::path(path)
                                         : fs::path(base_path).parent_path() / path;
    require(fs::path(resolved_path).lexically_normal() == expected.lexically_normal());
    require(resolved_anchor == (hash == std::string::npos ? "" : rest.substr(hash + 1)));
    require((resolved.find('#') != std::string::npos) == (hash != std::string::npos));
}

// ---- The window -----------------------------------------------------------------------

gui::TestApp &app()
{
    static gui::TestApp opened = [] {
        static std::vector<char *> resources = [] {
            std::vector<char *> list;
            for (const char *const *entry = XqhfHelpResources; *entry; ++entry)
                list.push_back(const_cast<char *>(*entry));
            list.push_back(nullptr);
            return list;
        }();
        gui::TestApp made = gui::open_app("Vx_Admin", resources.data());
        require(made.dpy != nullptr);
        return made;
    }();
    return opened;
}

// The links of the shown document, in the order they stand.
std::vector<std::string> links_of(Widget html)
{
    std::vector<std::string> hrefs;
    const char *text = XqhfGetStringValue(html, XqNhtml);
    XqhPartList *parts = XqhStringToPartsP(text ? text : "");
    for (XqhPart *part = parts ? parts->first : nullptr; part; part = part->next) {
        if (!XqhPartIsKnownMarkup(part))
            continue;
        if (const char *href = XqhGetMarkAttr(part->text, "href"))
            hrefs.emplace_back(href);
    }
    XqhFreeParts(parts);
    return hrefs;
}

// A regular file that the window can read whole.
bool loadable(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Follows a reference as a click on a link does.
void follow(XqhfWindow *window, const std::string &reference)
{
    const std::string before = window->location;
    const std::string resolved = XqhfResolve(before, reference);
    check_resolution(before, reference, resolved);
    std::string path, anchor;
    bool local = XqhfLocalPath(resolved, &path, &anchor);
    if (local && !inside_tree(path))
        return;
    XtVaSetValues(window->html, XqNanchorHref, reference.c_str(), nullptr);
    XtCallCallbacks(window->html, XqNselectAnchorCallback, nullptr);
    if (reference.empty())
        return;
    if (local && loadable(path)) {
        require(window->location == resolved);
        require(window->current < window->urls.size() && window->urls[window->current] == resolved);
    } else {
        require(window->location == before);
    }
}

void point_at(XqhfWindow *window, const std::string &reference)
{
    XtVaSetValues(window->html, XqNanchorHref, reference.c_str(), nullptr);
    XtCallCallbacks(window->html, XqNtrackAnchorCallback, nullptr);
    const std::string shown = gui::text_of(window->status);
    require(shown == (reference.empty() ? "" : XqhfResolve(window->location, reference)));
}

void press(Widget shell, const char *button)
{
    gui::activate(gui::need(shell, std::string("*buttonBar.") + button));
}

void run_steps(Widget shell, XqhfWindow *window, gui::DialogResponder &responder, const TreeSpec &spec)
{
    for (const std::string &step : spec.steps) {
        // At most one dialog comes up per step ("Can't open file", "Can't find named
        // anchor" or a history message); one answer more never hurts.
        responder.answer("OK").answer("OK");
        std::vector<std::string> words = words_of(step);
        if (words.empty())
            continue;
        std::vector<std::string> hrefs = links_of(window->html);
        std::size_t index = words.size() > 1 ? std::strtoul(words[1].c_str(), nullptr, 10) : 0;
        if (words[0] == "click" && !hrefs.empty()) {
            follow(window, hrefs[index % hrefs.size()]);
        } else if (words[0] == "track" && !hrefs.empty()) {
            point_at(window, hrefs[index % hrefs.size()]);
        } else if (words[0] == "go") {
            // The widget hands its link on as a C string: a reference ends at a NUL.
            std::string reference = step.substr(std::min(step.find("go") + 3, step.size()));
            follow(window, reference.substr(0, reference.find('\0')));
        } else if (words[0] == "back" || words[0] == "forward" || words[0] == "home") {
            const std::string before = window->location;
            press(shell, words[0].c_str());
            require(window->urls.empty() || window->location == window->urls[window->current] ||
                    window->location == before);
        }
    }
}

// The help window of the process, made on first use and kept, as the tool keeps its one
// window: each input starts on it with an empty history.
XqhfWindow *help_window()
{
    static XqhfWindow *window = [] {
        Widget shell = XqhfCreateStdWindow(app().dpy);
        require(shell != nullptr);
        XqhfWindow *made = XqhfWindowOf(XqhfGetHtmlWidget(shell));
        require(made != nullptr);
        XqhfRealize(shell);
        return made;
    }();
    window->urls.clear();
    window->titles.clear();
    window->current = 0;
    XqhfUpdateHistoryButtons(window);
    return window;
}

} // namespace

// Motif loses the line-break components of a compound string of some 85 lines or more
// when the string is freed (XmStringCreateLtoR then XmStringFree leak them on their own),
// as a message naming a file whose name holds line breaks is.  Those blocks are not
// reported; to match them the stacks of allocations are taken in full, as Motif has no
// frame pointers.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:XmStringSeparatorCreate\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    TreeSpec spec = parse(std::string(reinterpret_cast<const char *>(data), size));
    if (spec.docs.empty() || !usable(spec.docs.front().first))
        return 0;
    make_tree(spec);

    XqhfWindow *window = help_window();
    gui::DialogResponder responder(window->shell);
    responder.answer("OK").answer("OK");
    const std::string path = docs_dir() + "/" + spec.docs.front().first;
    const std::string start = spec.file_url ? "file://localhost" + path : XqhfMakeLocalFileUrl(path.c_str());
    XqhfSetHome(window->html, start.c_str());
    XqhfLoadUrl(window->html, start.c_str());
    run_steps(window->shell, window, responder, spec);
    return 0;
}
