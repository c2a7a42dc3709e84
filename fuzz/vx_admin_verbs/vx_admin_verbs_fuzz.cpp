// Fuzz target of the administration tool's batch verbs -check, -regenerate and -export,
// run through the verb dispatcher as main runs them.  -check and -regenerate work on a
// library laid out afresh for each input: m1 (two versions), m2 and the test model
// "tmodel" (which the session library can load) installed for x86_linux, m4 for solaris,
// libtavre.so in the platform directory, a table of contents listing them, and a check
// program bin/crcmdl.  -export works on the export's tests' library (kt51 and the test
// model, with the library's zip and unzip programs), made once, into an image in the
// working directory that is removed after each input.
//
// The input is text in sections:
//   <verb><argument>|<argument>|...   the first line: its first character chooses the
//                                     verb ('c' -check, 'r' -regenerate, any other
//                                     -export), the rest are its arguments
//   @@kvl                             the lines below are data/x86_linux.kvl (of the
//                                     library -check and -regenerate work on)
//   @@list                            the lines below are the file "list" in the
//                                     working directory, for -f
//   @@crc                             the lines below are what bin/crcmdl prints
// Arguments lose every "/": the image an export makes and the files it reads stay in the
// fuzzer's own directory, the working directory of each input.
//
// What must hold: no crash, leak or undefined behaviour; every verb ends with a status
// (the tool's exit status, 0 to 255) and none asks for the window.  And what a verb may
// not change stays as it was, entry by entry: -check reads its library and changes
// nothing in it, -export reads the export library and changes nothing in it, and
// -regenerate, which rewrites the configuration file, the cache and the links, changes
// nothing among the installed models; a -regenerate refused before it writes (status 1
// to 4: arguments it does not take, a library it cannot use or whose table of contents it
// cannot read for the links alone, data it cannot generate) changes nothing at all but
// the library's lock file, which the first writer makes.

#include "export_fixture.h"
#include "installed_library.h"
#include "library_tree.h"

#include "cmdline.h"
#include "library_lock.h"
#include "messages.h"
#include "scratch_dir.h"
#include "tree_state.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxArguments = 24;

const ScratchDir &scratch()
{
    static const ScratchDir made{"vx-admin-verbs-fuzz"};
    return made;
}

// The export's library (the export's tests' own: kt51 and the test model, version-data
// files, the library's zip and unzip programs), made once: an export only reads it.
const export_test::ExportLibrary &export_library()
{
    static const export_test::ExportLibrary *made = [] {
        InDirectory in(scratch().Path());
        return new export_test::ExportLibrary();
    }();
    return *made;
}

// The library of one input, in the working directory ("library").  Its libtavre.so is a
// second name of the export library's, so that the process loads one session library,
// as the tool does; the test model is a copy made once in "libraries", given to each
// library the same way.  Neither is a symbolic link: a link out of the library is one
// the links of a -regenerate refuse and remove.
std::string lay_out_library(const std::string &kvl, const std::string &crc_output)
{
    const std::string libraries = scratch().Path() + "/libraries";
    if (!fs::exists(libraries + "/tmodel01000.so")) {
        fs::create_directories(libraries);
        fs::copy_file(TVXTM_LIBRARY, libraries + "/tmodel01000.so", fs::copy_options::overwrite_existing);
    }
    std::error_code ignored;
    fs::remove_all("library", ignored);
    tavre_test::LibraryTree tree("library");
    install_models(tree, {{"m1", "x86_linux", {"01000", "01001"}},
                          {"m2", "x86_linux", {"01000"}},
                          {"tmodel", "x86_linux", {"01000"}},
                          {"m4", "solaris", {"01000"}}});
    fs::remove(installed_so(tree, "tmodel", "x86_linux", "01000"));
    fs::create_hard_link(libraries + "/tmodel01000.so", installed_so(tree, "tmodel", "x86_linux", "01000"));
    fs::create_hard_link(export_library().Tree().PlatformLibDir() + "/libtavre.so",
                       tree.PlatformLibDir() + "/libtavre.so");
    fs::create_directories(tree.Root() + "/qtr");
    write_file(tree.Root() + "/data/x86_linux.kvl", kvl);
    write_file(scratch().Path() + "/crc-output", crc_output);
    write_file(tree.Root() + "/bin/crcmdl", "#!/bin/sh\nexec cat " + scratch().Path() + "/crc-output\n");
    fs::permissions(tree.Root() + "/bin/crcmdl", fs::perms::owner_all);
    return tree.Root();
}

struct Input {
    char verb = 'e';
    std::vector<std::string> arguments;
    std::string kvl, list, crc;
};

Input parse(const std::string &text)
{
    Input input;
    std::string *section = nullptr;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            line.erase(std::remove(line.begin(), line.end(), '/'), line.end());
            if (!line.empty())
                input.verb = line[0];
            std::size_t start = 1;
            while (start <= line.size() && input.arguments.size() < kMaxArguments) {
                const std::size_t bar = std::min(line.find('|', start), line.size());
                input.arguments.push_back(line.substr(start, bar - start));
                start = bar + 1;
            }
            if (line.size() <= 1)
                input.arguments.clear();
            continue;
        }
        if (line == "@@kvl")
            section = &input.kvl;
        else if (line == "@@list")
            section = &input.list;
        else if (line == "@@crc")
            section = &input.crc;
        else if (section)
            *section += line + "\n";
    }
    return input;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static CaptureSink shown;
    shown = CaptureSink();
    tarn_set_sink(&shown);
    tarn_error_level = 0;
    for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND", "VX_ADMIN_DEBUG"})
        unsetenv(name);

    const Input input = parse(std::string(reinterpret_cast<const char *>(data), size));
    InDirectory in(scratch().Path());
    const bool exporting = input.verb != 'c' && input.verb != 'r';
    const std::string root = exporting ? export_library().Root() : lay_out_library(input.kvl, input.crc);
    write_file("list", input.list);
    setenv("KVL_HOME", root.c_str(), 1);
    if (exporting)
        setenv("KVL_PATH", export_library().SearchDir().c_str(), 1);

    std::vector<std::string> words = {"vx_admin",
                                      input.verb == 'c' ? "-check" : input.verb == 'r' ? "-regenerate" : "-export"};
    words.insert(words.end(), input.arguments.begin(), input.arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    TreeState before = ReadTreeState(root);
    const CommandLineResult result = check_args(static_cast<int>(words.size()), argv.data());
    if (result.start_window || result.status < 0 || result.status > 255)
        std::abort();
    // The library's lock goes when the tool ends.
    library_unlock();
    TreeState after = ReadTreeState(root);
    if (input.verb == 'r') {
        // The lock file a writer makes once, and all but the models unless refused.
        const bool refused = result.status >= 1 && result.status <= 4;
        auto may_write = [refused](const std::string &path) {
            return path == "data/vx_admin.lock" || (!refused && path != "models" && path.rfind("models/", 0) != 0);
        };
        for (TreeState *state : {&before, &after})
            for (auto entry = state->begin(); entry != state->end();)
                entry = may_write(entry->first) ? state->erase(entry) : std::next(entry);
    }
    RequireUnchanged(before, after, root.c_str(), words[1].c_str());
    tarn_set_sink(nullptr);
    // The next input's export starts without the image of this one.
    for (const fs::directory_entry &entry : fs::directory_iterator(scratch().Path())) {
        const std::string name = entry.path().filename().string();
        if (name != "source" && name != "library" && name != "libraries")
            fs::remove_all(entry.path());
    }
    // What the verb said is shown when VX_ADMIN_VERBS_SHOW is set, to check a seed.
    if (std::getenv("VX_ADMIN_VERBS_SHOW")) {
        std::fprintf(stderr, "status %d\n%s", result.status, shown.messages.c_str());
        for (const std::string &warning : shown.warnings)
            std::fprintf(stderr, "warning: %s\n", warning.c_str());
    }
    return 0;
}
