// The paths module: product-root check, the model-directory cache and its search order,
// .mdl lookup and its messages, library lookup, list splitting and template names.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Config.h"
#include "Flags.h"
#include "MemMgmt.h"
#include "Path.h"
#include "binding_fixture.h"
#include "library_tree.h"
#include "session_paths.h"

using binding_test::Drain;
using binding_test::DrainCodes;
using tavre_test::KvlModLine;
using tavre_test::LibraryTree;
using tavre_test::MdlFile;
using tavre_test::SessionPaths;
using tavre_test::WriteTextFile;

namespace {

std::string Text140(const std::string &Root, const std::string &Dir)
{
    return "Your TAVRE product root directory (KVL_HOME) is '" + Root + "',\nbut the directory '" + Dir +
           "' is missing or not readable.\nChange the setting of your KVL_HOME environment variable\nto point to a "
           "valid TAVRE product root.\n";
}

std::string Text128(const std::string &Kvl, const std::string &Model, const std::string &Version,
                    const std::string &Path)
{
    return "The kvl file '" + Kvl + "'\nspecified that model '" + Model + "' should be version '" + Version +
           "',\nbut Ostrel cannot open '" + Path + "'.\nThe TAVRE Library Manager can check your installed models.\n";
}

std::string Text129(const std::string &Logical, const std::string &Physical, const std::string &Version,
                    const std::string &Path, bool Opened)
{
    return "Searching for Kelvane '" + Logical + "' looking for a directory '" + Physical + "' with model version '" +
           Version + "'.\nFile '" + Path + "': " + (Opened ? "successfully opened" : "cannot open for read") + ".\n";
}

std::string MdlPathIn(const std::string &ModelDir, const std::string &Physical, const std::string &Version)
{
    return ModelDir + "/x86_linux/" + Physical + Version + ".mdl";
}

// Opens an .mdl and closes it again; returns the .mdl path and model directory ("" for
// not found).  The texts are freed through the checked heap with its checks on, as a
// template does with what it receives.
struct Found {
    std::string MdlPath, ModelDir;
};
Found Open(const char *Physical, const char *Version, const char *Logical = nullptr)
{
    char *mdl = nullptr;
    char *dir = nullptr;
    FILE *file = tvxi_Path_OpenMdl(Logical ? Logical : Physical, Physical, Version, "my.kvl", &mdl, &dir);
    Found found;
    if (file) {
        std::fclose(file);
        found = {mdl, dir};
        uint32_t saved = tvxi_Session_Flags;
        tvxi_Session_Flags |= kFlagHeapChecks;
        TVX_FREE(mdl);
        TVX_FREE(dir);
        tvxi_Session_Flags = saved;
    } else {
        EXPECT_EQ(nullptr, mdl);
        EXPECT_EQ(nullptr, dir);
    }
    return found;
}

} // namespace

TEST(ProductRoot, EveryMissingDirectoryIsReportedInCheckOrder)
{
    struct Case {
        std::vector<std::string> Removed;
        std::vector<std::string> Reported; // in the order of the check
    } cases[] = {
        {{}, {}},
        {{"lib/bin", "doc"}, {"/doc", "/lib/bin"}},
        {{"lib"}, {"/lib", "/lib/x86_linux.lib", "/lib/bin"}},
        {{"models", "bin"}, {"/bin", "/models"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        LibraryTree tree("root" + std::to_string(n++));
        for (const std::string &dir : c.Removed)
            tree.RemoveDir(dir);
        EXPECT_EQ(c.Reported.empty() ? 1 : 0, tvxi_Path_IsValidProductRoot(tree.Root().c_str()));
        std::vector<std::string> texts;
        for (const auto &m : Drain()) {
            EXPECT_EQ(140u, m.Code);
            EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
            EXPECT_EQ(TVX_MSGTYPE_OTHER, m.Type);
            texts.push_back(m.Text);
        }
        std::vector<std::string> expected;
        for (const std::string &dir : c.Reported)
            expected.push_back(Text140(tree.Root(), tree.Root() + dir));
        EXPECT_EQ(expected, texts);
    }
    // A root that does not exist lacks all seven; a null root is simply not valid.
    EXPECT_EQ(0, tvxi_Path_IsValidProductRoot("nowhere"));
    EXPECT_EQ(7u, DrainCodes().size());
    EXPECT_EQ(0, tvxi_Path_IsValidProductRoot(nullptr));
    EXPECT_TRUE(Drain().empty());
}

// Directories whose names differ only in letter case share one cache entry; candidates
// are tried search path first (in its order), then root/models, then root/foundry, and
// within one search directory in byte order.
// How far the resident memory of a child that runs Work rises above what it held when
// it began, in kilobytes (-1 when the child failed).
long PeakGrowthInChild(const std::function<void()> &Work)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        unsigned long long size = 0, resident = 0;
        std::ifstream("/proc/self/statm") >> size >> resident;
        const long before = static_cast<long>(resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) / 1024);
        Work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long growth = usage.ru_maxrss - before;
        _exit(write(fds[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    close(fds[1]);
    long growth = -1;
    if (pid < 0 || read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return growth;
}

// A search path that names one directory thousands of times reads it once: the cache build
// costs what it costs with the directory named once, not once per naming.
TEST(MdlLookup, ADirectoryNamedThousandsOfTimesIsReadOnce)
{
    LibraryTree tree;
    const std::string dir = tree.AddSearchDir("search");
    for (int i = 0; i < 200; ++i)
        tree.AddModelDir(dir, "model" + std::to_string(i));
    tree.WriteMdl(tree.AddModelDir(dir, "kt51"), "kt51", "01000");

    auto cacheBuildGrowth = [&](size_t Namings) {
        SessionPaths paths(tree.Root(), std::vector<std::string>(Namings, dir));
        return PeakGrowthInChild([&] {
            if (Open("kt51", "01000").MdlPath != MdlPathIn(dir + "/kt51", "kt51", "01000"))
                _exit(1);
        });
    };
    const long once = cacheBuildGrowth(1);
    const long repeated = cacheBuildGrowth(4000);
    ASSERT_GE(once, 0);
    ASSERT_GE(repeated, 0) << "the model was not found through the repeated directory";
    EXPECT_LE(repeated, 2 * once + 4096) << "peak growth in KiB, once: " << once << ", 4000 times: " << repeated;
}

TEST(MdlLookup, MissingEverywhereIsReportedPerCandidateInSearchOrderAndNotFoundAgain)
{
    LibraryTree tree;
    std::string a = tree.AddSearchDir("searchA");
    std::string b = tree.AddSearchDir("searchB");
    tree.AddFoundry();
    std::vector<std::string> candidates = {
        tree.AddModelDir(a, "kt51"), tree.AddModelDir(a, "KT51"), tree.AddModelDir(b, "Kt51"),
        tree.AddModelDir(tree.ModelsDir(), "kT51"), tree.AddModelDir(tree.FoundryDir(), "kt51"),
    };
    std::swap(candidates[0], candidates[1]); // "KT51" sorts before "kt51"
    tree.AddModelDir(tree.ModelsDir(), "other");
    SessionPaths paths(tree.Root(), {a, b, a}); // a directory listed twice adds nothing twice
    tvxi_Session_Flags |= kFlagTracePath | kFlagVerbose;

    EXPECT_EQ("", Open("kt51", "01000", "cpu").MdlPath);
    std::vector<std::string> expected;
    for (const std::string &dir : candidates)
        expected.push_back(Text129("cpu", "kt51", "01000", MdlPathIn(dir, "kt51", "01000"), false));
    for (const std::string &dir : candidates)
        expected.push_back(Text128("my.kvl", "cpu", "01000", MdlPathIn(dir, "kt51", "01000")));
    expected.push_back("Model directory 'kt51' is not found in KVL_PATH or KVL_HOME/models.\n");
    std::vector<std::string> texts;
    for (const auto &m : Drain())
        texts.push_back(m.Text);
    EXPECT_EQ(expected, texts);

    // The model is not found again in this session, even for another version that exists.
    tree.WriteMdl(candidates[0], "kt51", "02000");
    EXPECT_EQ("", Open("kt51", "02000").MdlPath);
    EXPECT_EQ(std::vector<uint32_t>{135}, DrainCodes());

    // After the session's release the cache is read again from the disk.
    tvxi_Path_Release();
    EXPECT_EQ(MdlPathIn(candidates[0], "kt51", "02000"), Open("kt51", "02000").MdlPath);
}

TEST(MdlLookup, FoundModelResolvesOnlyWhereItWasFirstFound)
{
    LibraryTree tree;
    std::string a = tree.AddSearchDir("searchA");
    std::string inA = tree.AddModelDir(a, "kt51");
    std::string inModels = tree.AddModelDir(tree.ModelsDir(), "KT51");
    tree.WriteMdl(inModels, "kt51", "01000");
    tree.WriteMdl(inA, "kt51", "02000");
    SessionPaths paths(tree.Root(), {a});
    tvxi_Session_Flags |= kFlagTracePath;

    Found found = Open("kt51", "01000");
    EXPECT_EQ(MdlPathIn(inModels, "kt51", "01000"), found.MdlPath);
    EXPECT_EQ(inModels, found.ModelDir);
    std::vector<std::string> texts;
    for (const auto &m : Drain())
        texts.push_back(m.Text);
    EXPECT_EQ((std::vector<std::string>{
                  Text129("kt51", "kt51", "01000", MdlPathIn(inA, "kt51", "01000"), false),
                  Text129("kt51", "kt51", "01000", MdlPathIn(inModels, "kt51", "01000"), true),
              }),
              texts);

    // Version 02000 exists only in the search directory, which the entry no longer lists.
    tvxi_Session_Flags &= ~kFlagTracePath;
    EXPECT_EQ("", Open("kt51", "02000").MdlPath);
    EXPECT_EQ(std::vector<uint32_t>{128}, DrainCodes());
}

TEST(MdlLookup, OnlyRegularFilesAndPlainNamesAreOpened)
{
    LibraryTree tree;
    std::string dir = tree.AddModelDir(tree.ModelsDir(), "kt51");
    tree.WriteMdl(dir, "kt51", "01000");
    std::filesystem::create_directories(MdlPathIn(dir, "kt51", "03000")); // a directory, not a file
    tree.WriteMdl(tree.AddModelDir(tree.ModelsDir(), "secret"), "kt51", "x"); // reachable only through ".."
    SessionPaths paths(tree.Root());
    tvxi_Session_Flags |= kFlagTracePath;

    // A version that would leave the model directory is never pasted into a path: nothing
    // is tried and the model stays findable.
    for (const char *version : {"/../../secret/x86_linux/kt51x", "..", "01\n000", "a/b"}) {
        EXPECT_EQ("", Open("kt51", version).MdlPath) << version;
        EXPECT_TRUE(Drain().empty()) << version;
    }
    EXPECT_EQ("", Open("../models/kt51", "01000").MdlPath);
    EXPECT_TRUE(Drain().empty());

    // A directory named like the .mdl file does not open for reading.
    EXPECT_EQ("", Open("kt51", "03000").MdlPath);
    auto messages = Drain();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(Text129("kt51", "kt51", "03000", MdlPathIn(dir, "kt51", "03000"), false), messages[0].Text);
    EXPECT_EQ(128u, messages[1].Code);

    // That failure removed the model from this session's cache.
    EXPECT_EQ("", Open("kt51", "01000").MdlPath);
    tvxi_Path_Release();
    EXPECT_EQ(MdlPathIn(dir, "kt51", "01000"), Open("kt51", "01000").MdlPath);
}

TEST(MdlLookup, NoVersionAndNoCache)
{
    LibraryTree tree;
    SessionPaths paths(tree.Root());
    tvxi_Session_Flags |= kFlagVerbose;
    // No model directory at all: the cache stays absent and is looked for again later.
    EXPECT_EQ("", Open("kt51", nullptr).MdlPath);
    EXPECT_EQ(std::vector<uint32_t>{135}, DrainCodes());
    std::string dir = tree.AddModelDir(tree.ModelsDir(), "kt51");
    tree.WriteMdl(dir, "kt51", "");
    EXPECT_EQ(MdlPathIn(dir, "kt51", ""), Open("kt51", nullptr).MdlPath);
    EXPECT_TRUE(Drain().empty());

    // An absent version is named "<no version>" when the file is missing.
    tvxi_Path_Release();
    std::filesystem::remove(MdlPathIn(dir, "kt51", ""));
    EXPECT_EQ("", Open("kt51", nullptr).MdlPath);
    auto messages = Drain();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(Text128("my.kvl", "kt51", "<no version>", MdlPathIn(dir, "kt51", "")), messages[0].Text);
    EXPECT_EQ(135u, messages[1].Code);
}

namespace {

std::string Folded(std::string Name)
{
    for (char &c : Name)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return Name;
}

// Model directories made in a shuffled order, so that each search directory lists its
// names unsorted: for every base name, some of its case variants ("kt_3", "KT_3", "Kt_3")
// in search directories A and B, root/models and root/foundry.  The bases mix "_", which
// sorts after the capitals and before the small letters, with letters, so that an order
// by the names as they stand, or with the letters folded to capitals, differs from the
// cache's order.  Names beginning with "." are there too and never become candidates.
struct CaseMix {
    LibraryTree Tree;
    std::vector<std::string> Bases;
    std::map<std::string, std::vector<std::string>> Candidates; // by base, in the order they are tried
    std::vector<std::string> SearchPath;

    CaseMix()
    {
        std::vector<std::string> dirs = {Tree.AddSearchDir("searchA"), Tree.AddSearchDir("searchB"),
                                         Tree.ModelsDir(), Tree.AddFoundry()};
        SearchPath = {dirs[0], dirs[1]};
        std::vector<std::pair<size_t, std::string>> made; // (search directory, name)
        for (const char *prefix : {"kt_", "kta", "ktz"}) {
            for (int n = 0; n < 16; ++n) {
                const size_t i = Bases.size();
                const std::string base = prefix + std::to_string(n);
                std::string upper = base, mixed = base;
                for (char &c : upper)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                mixed[0] = 'K';
                const std::string variants[3] = {base, upper, mixed};
                Bases.push_back(base);
                std::vector<std::pair<size_t, std::string>> mine = {{0, variants[i % 3]}};
                if (i % 2 == 0)
                    mine.push_back({0, variants[(i + 1) % 3]});
                if (i % 3 != 1)
                    mine.push_back({1, variants[(i + 2) % 3]});
                if (i % 4 != 3)
                    mine.push_back({2, base});
                if (i % 5 == 0)
                    mine.push_back({3, upper});
                std::sort(mine.begin(), mine.end()); // search order, then byte order
                for (const auto &[dir, name] : mine)
                    Candidates[base].push_back(dirs[dir] + "/" + name);
                made.insert(made.end(), mine.begin(), mine.end());
                made.push_back({i % 4, "." + upper});
            }
        }
        std::shuffle(made.begin(), made.end(), std::mt19937(7));
        for (const auto &[dir, name] : made)
            Tree.AddModelDir(dirs[dir], name);
    }

    // The names search directory A hands out, in its own order.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(SearchPath[0]))
            names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace

// Every candidate of a name is tried in search order, and in byte order within one search
// directory, however the directories list their entries; a found model then resolves only
// to the directory where it was found, and a missing one is not found again.
TEST(MdlLookup, UnsortedListingsGiveCandidatesInSearchOrderAndArePruned)
{
    CaseMix mix;
    std::vector<std::string> listing = mix.Listing();
    ASSERT_FALSE(std::is_sorted(listing.begin(), listing.end()))
        << "the file system lists names in order; this test needs an unsorted listing";
    SessionPaths paths(mix.Tree.Root(), mix.SearchPath);
    tvxi_Session_Flags |= kFlagTracePath;

    // Every other base has its description in its last candidate only, the rest none.
    for (size_t i = 0; i < mix.Bases.size(); i += 2)
        mix.Tree.WriteMdl(mix.Candidates[mix.Bases[i]].back(), mix.Bases[i], "1");
    for (size_t i = 0; i < mix.Bases.size(); ++i) {
        const std::string &base = mix.Bases[i];
        const std::vector<std::string> &dirs = mix.Candidates[base];
        const bool installed = i % 2 == 0;
        std::vector<std::string> expected;
        for (size_t d = 0; d < dirs.size(); ++d)
            expected.push_back(
                Text129(base, base, "1", MdlPathIn(dirs[d], base, "1"), installed && d + 1 == dirs.size()));
        for (size_t d = 0; d < dirs.size() && !installed; ++d)
            expected.push_back(Text128("my.kvl", base, "1", MdlPathIn(dirs[d], base, "1")));
        EXPECT_EQ(installed ? dirs.back() : "", Open(base.c_str(), "1").ModelDir) << base;
        std::vector<std::string> texts;
        for (const auto &m : Drain())
            texts.push_back(m.Text);
        EXPECT_EQ(expected, texts) << base;
    }

    // Second round: a found model is tried in its own directory only; a missing one not
    // at all.
    for (size_t i = 0; i < mix.Bases.size(); ++i) {
        const std::string &base = mix.Bases[i];
        const bool installed = i % 2 == 0;
        const std::string dir = installed ? mix.Candidates[base].back() : "";
        EXPECT_EQ(dir, Open(base.c_str(), "1").ModelDir) << base;
        std::vector<std::string> texts;
        for (const auto &m : Drain())
            texts.push_back(m.Text);
        std::vector<std::string> expected;
        if (installed)
            expected.push_back(Text129(base, base, "1", MdlPathIn(dir, base, "1"), true));
        EXPECT_EQ(expected, texts) << base;
    }
}

TEST(LibraryLookup, PlatformDirectoryFirstThenTheRootsLibraryDirectory)
{
    LibraryTree tree;
    std::string model = tree.AddModelDir(tree.ModelsDir(), "kt51");
    WriteTextFile(model + "/x86_linux/own.so", "x");
    WriteTextFile(model + "/x86_linux/both.so", "x");
    WriteTextFile(tree.PlatformLibDir() + "/both.so", "x");
    WriteTextFile(tree.PlatformLibDir() + "/shared.so", "x");
    std::filesystem::create_directories(model + "/x86_linux/dir.so");
    WriteTextFile(tree.Root() + "/lib/escape.so", "x");
    SessionPaths paths(tree.Root());

    struct Case {
        const char *File;
        std::string Dir; // "" for none
    } cases[] = {
        {"own.so", model + "/x86_linux"},
        {"both.so", model + "/x86_linux"},
        {"shared.so", tree.PlatformLibDir()},
        {"dir.so", ""},
        {"missing.so", ""},
        {"../escape.so", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        char *dir = tvxi_Path_GetMlbDir(model.c_str(), c.File);
        EXPECT_EQ(c.Dir, dir ? dir : "") << c.File;
        TVX_FREE(dir);
    }
    char *platformDir = tvxi_Path_GetModelPlatformDir(model.c_str());
    EXPECT_EQ(model + "/x86_linux", platformDir);
    TVX_FREE(platformDir);
    char *libDir = tvxi_Path_GetLibDir();
    EXPECT_EQ(tree.PlatformLibDir(), libDir);
    TVX_FREE(libDir);
    EXPECT_STREQ("x86_linux", tvxi_Path_GetPlatform());
    EXPECT_TRUE(Drain().empty());
}

namespace {

std::vector<std::string> Checked;
int AcceptAllButX(const char *Element)
{
    Checked.emplace_back(Element);
    return std::strcmp(Element, "x") != 0;
}

} // namespace

TEST(ListToArray, ElementsAreTrimmedCheckedAndKeptInOneBlock)
{
    struct Case {
        const char *List;
        std::vector<std::string> Kept;
        std::vector<std::string> Checked;
    } cases[] = {
        {nullptr, {}, {}},
        {"", {}, {}},
        {" : ::  :\t", {}, {}},
        {"  :: a : :\tb c :", {"a", "b c"}, {"a", "b c"}},
        {"x:one", {"one"}, {"x", "one"}},
        {"x", {}, {"x"}},
        {"/models/a:/models/b", {"/models/a", "/models/b"}, {"/models/a", "/models/b"}},
    };
    tvxi_Session_Flags |= kFlagHeapChecks; // the caller frees the block through the checked heap
    for (const Case &c : cases) {
        Checked.clear();
        uint32_t count = 99;
        char **array = reinterpret_cast<char **>(1);
        tvxi_Path_ListToArray(c.List, AcceptAllButX, &count, &array);
        std::vector<std::string> kept(array, array + count);
        EXPECT_EQ(c.Kept, kept) << (c.List ? c.List : "null");
        EXPECT_EQ(c.Checked, Checked) << (c.List ? c.List : "null");
        EXPECT_EQ(c.Kept.empty(), array == nullptr);
        TVX_FREE(array);
    }
}

namespace {

// A configuration of physical names and versions as the configuration reader keeps it.
void Configure(LibraryTree &tree, const std::vector<std::string> &Lines)
{
    std::string kvl = tree.WriteRootKvl(Lines);
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
}

std::vector<std::string> TemplateNames()
{
    uint32_t count = 0;
    const char **names = nullptr;
    tvxi_Path_GetTemplateNames(&count, &names);
    return std::vector<std::string>(names, names + count);
}

} // namespace

TEST(TemplateNames, ConfiguredInstalledModelsInNameOrder)
{
    LibraryTree tree;
    tree.WriteMdl(tree.AddModelDir(tree.ModelsDir(), "BETA"), "beta", "1", MdlFile::Named("Beta_Template"));
    tree.InstallModel("alpha", "1", MdlFile::Named("AlphaT"));
    tree.InstallModel("gamma", "1", MdlFile::Named("veldran"));
    tree.InstallModel("delta", "1", MdlFile::Named("delta_ts"));
    tree.InstallModel("tessik", "1", MdlFile::Named("tessik"));
    tree.WriteMdl(tree.AddModelDir(tree.ModelsDir(), "nameless"), "nameless", "1"); // "%MOD" of two words
    tree.InstallModel("unconfigured", "1");
    std::string twice = tree.AddModelDir(tree.ModelsDir(), "twice");
    tree.WriteMdl(twice, "twice", "2", MdlFile::Named("Twice2"));
    tree.WriteMdl(twice, "twice", "1", MdlFile::Named("Twice1"));
    std::string bad = tree.AddModelDir(tree.ModelsDir(), "bad");
    std::string badMdl = tree.WriteMdlLines(bad, "bad", "1", {"%MOD bad 1 BadT", "%MOD bad"});
    SessionPaths paths(tree.Root());
    Configure(tree, {
                        KvlModLine("twice", "2"),
                        KvlModLine("beta", "1", {"b"}),
                        KvlModLine("alpha", "1"),
                        KvlModLine("gamma", "1"),
                        KvlModLine("delta", "1"),
                        KvlModLine("tessik", "1"),
                        KvlModLine("nameless", "1"),
                        KvlModLine("bad", "1"),
                        KvlModLine("absent", "1"),
                        KvlModLine("twice", "1", {"other"}),
                    });

    EXPECT_EQ((std::vector<std::string>{"AlphaT", "Beta_Template", "Twice2"}), TemplateNames());
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("File '" + badMdl + "', Line 2: Bad arguments to %MOD command: Must contain at least 2 arguments.\n",
              messages[0].Text);

    // The list is built once: a later call hands out the same texts.
    uint32_t count = 0;
    const char **first = nullptr;
    const char **second = nullptr;
    tvxi_Path_GetTemplateNames(&count, &first);
    tvxi_Path_GetTemplateNames(&count, &second);
    EXPECT_EQ(first, second);

    // Listing the names pruned the cache: entries without a usable name are gone.
    EXPECT_NE("", Open("alpha", "1").MdlPath);
    EXPECT_EQ("", Open("unconfigured", "1").MdlPath);
    EXPECT_EQ("", Open("gamma", "1").MdlPath);
    EXPECT_TRUE(Drain().empty());
}

// The template names come from the configured models in the cache's name order, each from
// the first candidate whose description names one, whatever the order of the listings;
// the names also decide which entries stay.
TEST(TemplateNames, UnsortedListingsGiveTheConfiguredNamesInOrder)
{
    CaseMix mix;
    SessionPaths paths(mix.Tree.Root(), mix.SearchPath);
    // Every third base is configured, under its name in capitals; its description lies in
    // its second candidate when it has one, else in its first.
    std::vector<std::string> lines, configured;
    for (size_t i = 0; i < mix.Bases.size(); i += 3) {
        const std::string &base = mix.Bases[i];
        std::string physical = base;
        for (char &c : physical)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::vector<std::string> &dirs = mix.Candidates[base];
        mix.Tree.WriteMdl(dirs[dirs.size() > 1 ? 1 : 0], physical, "1", MdlFile::Named("T" + base));
        lines.push_back(KvlModLine(physical, "1"));
        configured.push_back(base);
    }
    std::reverse(lines.begin(), lines.end());
    Configure(mix.Tree, lines);
    std::sort(configured.begin(), configured.end(),
              [](const std::string &a, const std::string &b) { return Folded(a) < Folded(b); });
    std::vector<std::string> expected;
    for (const std::string &base : configured)
        expected.push_back("T" + base);
    EXPECT_EQ(expected, TemplateNames());
    EXPECT_TRUE(Drain().empty());

    // A configured model resolves to the directory that gave its name; any other entry is
    // gone.
    for (size_t i = 0; i < mix.Bases.size(); ++i) {
        const std::string &base = mix.Bases[i];
        std::string physical = base;
        for (char &c : physical)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::vector<std::string> &dirs = mix.Candidates[base];
        const std::string dir = i % 3 == 0 ? dirs[dirs.size() > 1 ? 1 : 0] : "";
        EXPECT_EQ(dir, Open(physical.c_str(), "1").ModelDir) << base;
    }
    EXPECT_TRUE(Drain().empty());
}
