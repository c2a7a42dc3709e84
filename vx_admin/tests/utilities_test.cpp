// The tool's file-system and text helpers.

#include "utilities.h"

#include "message_recorder.h"
#include "tarntoc_files.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ---- Wildcard matching ---------------------------------------------------------------

struct MatchCase {
    const char *pattern;
    const char *text;
    // Compared as an exact int, so a matcher that returned some other nonzero value for a match
    // would fail.
    int expected;
};

// Each row pins one rule. Letters match whatever their case, "?" takes exactly one character, and
// the whole text must be used up, so "abc*def" refuses "abcXdefY". The last two rows use a byte
// above 127: "?" can follow it, but it does not match its other-case counterpart.
TEST(VxAdminStrMatch, FollowsTheWildcardRules)
{
    const MatchCase cases[] = {
        {"*.KVD", "solaris0100002046.kvd", 1},
        {"*x", "", 1},          // a "*" facing an empty text matches what follows it
        {"a*x", "a", 1},        // ... also after a matched prefix
        {"abc*def", "abc", 1},
        {"", "a", 0},
        {"", "", 1},
        {"a", "", 0},
        {"a?c", "ABC", 1},
        {"a?c", "ac", 0},
        {"?", "", 0},
        {"*", "anything", 1},
        {"a*", "a", 1},
        {"abc*def", "abcXdef", 1},
        {"abc*def", "abcXdefY", 0},
        {"a*b*c", "aXbYc", 1},
        {"a*b*c", "aXbY", 0},
        {"*.kvd", "x.kvdx", 0},
        {"solaris*.kvd", "SOLARIS0100002046.KVD", 1},
        {"\xE9?", "\xE9z", 1},
        {"\xE9", "\xC9", 0},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(_strmatch(c.pattern, c.text), c.expected)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

// The rules written as recursion, straight from their wording.
bool reference_match(const char *p, const char *t)
{
    // A used-up pattern matches only a used-up text; this ends the recursion.
    if (!*p)
        return !*t;
    if (*p == '*') {
        // Must come before the loop, which makes no round for an empty text and would return
        // false. With "a*x" and "a", the "a"s pair off, the "*" faces the empty text and the
        // answer is true although "x" was not seen. A trailing "*" takes whatever is left.
        if (!*t || !p[1])
            return true;
        // Tries the suffixes from the shortest, one character, to the whole text; the empty suffix
        // is left out on purpose. If it were tried, "**b" would match "a", because the second "*"
        // would face an empty text. Decrementing inside the condition lets the unsigned k stop
        // after 0.
        for (std::size_t k = std::strlen(t); k-- > 0;)
            if (reference_match(p + 1, t + k))
                return true;
        return false;
    }
    // Needed before the "?" test: "?" must have a character to take, and without this check the
    // recursion would step past the terminating null.
    if (!*t)
        return false;
    // The casts keep bytes such as 0xE9 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) !=
                         std::tolower(static_cast<unsigned char>(*t)))
        return false;
    return reference_match(p + 1, t + 1);
}

// Compares the function with the recursion above on short strings. The tiny alphabets make matches
// and near misses frequent, and ASSERT stops at the first disagreement with the pair that caused
// it.
TEST(VxAdminStrMatch, AgreesWithTheRecursiveRulesOnRandomInput)
{
    // A fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(20461);
    // The pattern has "A" where the text has only "a", and the text has "B" where the pattern has
    // only "b", so folding is exercised on both sides. The moduli 5 and 3 below are the character
    // counts without the terminating null; they must change with these strings.
    const char pattern_chars[] = "aAb*?";
    const char text_chars[] = "abB";
    for (int round = 0; round < 20000; ++round) {
        std::string pattern, text;
        // Lengths run from 0 to 7, so empty patterns and empty texts come up too.
        for (int n = random() % 8; n > 0; --n)
            pattern += pattern_chars[random() % 5];
        for (int n = random() % 8; n > 0; --n)
            text += text_chars[random() % 3];
        ASSERT_EQ(_strmatch(pattern.c_str(), text.c_str()),
                  reference_match(pattern.c_str(), text.c_str()) ? 1 : 0)
            << "pattern \"" << pattern << "\" text \"" << text << "\"";
    }
}

// A matcher that retried each "*" at every position would have to go through the ways of placing
// 40 "a"s among 3000 before giving up. Such a regression shows as a test that does not finish, not
// as a wrong value.
TEST(VxAdminStrMatch, ManyStarsDoNotBacktrackExponentially)
{
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    // A text that ends in "c" is never used up by the "*"s, so nothing matches early.
    std::string text(3000, 'a');
    // The closing "*b" finds no "b", so the answer is known only after the search is exhausted.
    EXPECT_EQ(_strmatch(pattern.c_str(), (text + "c").c_str()), 0);
    EXPECT_EQ(_strmatch(pattern.c_str(), (text + "b").c_str()), 1);
}

// The result is the difference of the first two lowered bytes that differ, not just a sign. "ab"
// against "abc" gives 0 - 'c' = -99, and 0xE9 against 'a' gives 233 - 97 = 136, where signed
// characters would give -120. A null first argument gives -1 even when both are null, so two nulls
// do not compare equal.
TEST(VxAdminStrICmp, ComparesLoweredUnsignedCharacters)
{
    struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {nullptr, "a", -1},
        {nullptr, nullptr, -1},
        {"a", nullptr, 1},
        {"ABC", "abc", 0},
        {"abc", "ABD", 'c' - 'd'},
        {"ab", "abc", -'c'},
        {"\xE9", "a", 0xE9 - 'a'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_stricmp(c.a, c.b), c.expected)
            << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
}

// ---- Model list lines ----------------------------------------------------------------

TEST(VxAdminParseLine, TakesNameAndVersionsOfModelLines)
{
    // Blanks, tabs, commas, colons and line ends all separate words, and the rest comes back
    // joined by single blanks. A word that starts with "#" rejects the whole line, while "01001#"
    // is kept as a version. "%MOD model versions" still counts as a model line, with an empty
    // name, so callers must be ready for that.
    struct {
        const char *line;
        // When false, no value is returned and the name and rest of the row are not compared.
        bool model_line;
        const char *name;
        const char *rest;
    } cases[] = {
        {"model: m1 versions: 01000 01001", true, "m1", "01000 01001"},
        {"%MOD m1 01000 01001", true, "m1", "01000 01001"},
        {"m1", true, "m1", ""},
        {" \tm1,01000:01001\r\n", true, "m1", "01000 01001"},
        {"%MOD model versions", true, "", ""},
        {"%mod m1", true, "%mod", "m1"}, // skipped words are exact-case
        {"m1 01000 #old", false, "", ""},
        {"m1 01000 01001#", true, "m1", "01000 01001#"},
        {"   \t# a comment", false, "", ""},
        {"", false, "", ""},
        {"   ", false, "", ""},
        {"\r\n", false, "", ""},
        {"%PLT solaris", false, "", ""},
        {"m1 %EXE", false, "", ""},
    };
    for (const auto &c : cases) {
        std::optional<ListLine> parsed = parse_line(c.line);
        ASSERT_EQ(parsed.has_value(), c.model_line) << "line \"" << c.line << "\"";
        if (parsed) {
            EXPECT_EQ(parsed->name, c.name) << "line \"" << c.line << "\"";
            EXPECT_EQ(parsed->rest, c.rest) << "line \"" << c.line << "\"";
        }
    }
}

// ---- Directories and files -----------------------------------------------------------

TEST(VxAdminCreateDir, MakesTheWholeChain)
{
    // An existing target is an error (-1), while existing parents are accepted.
    struct {
        const char *existing;
        const char *path;
        int expected;
    } cases[] = {
        {nullptr, "a/b/c", 0},
        {nullptr, "a/b/c/", 0},
        {"a/b/c", "a/b/c", -1},
        {"a", "a/b/c", 0},
        {nullptr, "", -1},
    };
    for (const auto &c : cases) {
        // Directories left by the row before would turn an expected 0 into -1.
        fs::remove_all("a");
        if (c.existing)
            fs::create_directories(c.existing);
        EXPECT_EQ(create_dir(c.path), c.expected) << c.path;
        // Holds for the -1 row as well, since its directory was there beforehand; only the empty
        // path leaves nothing behind.
        EXPECT_EQ(fs::is_directory("a/b/c"), c.path[0] != '\0') << c.path;
    }
}

// Below the open library a directory is made through its door: never through a link
// that leads out of the library, and never group- or world-writable whatever the umask.
TEST(VxAdminCreateDir, BelowTheLibraryGoesThroughItsDoor)
{
    const std::string root = current_directory() + "/library";
    const std::string outside = current_directory() + "/outside";
    fs::create_directories(root + "/data");
    fs::create_directories(outside);
    // Two links with opposite targets: "out" leaves the library and must be refused, "in" stays
    // inside it and is followed, so "in/c" ends up as library/data/c.
    fs::create_directory_symlink(outside, root + "/out");
    fs::create_directory_symlink(root + "/data", root + "/in");
    ASSERT_TRUE(Tarntoc_files_library(root));
    // With the umask cleared, the mode bits checked below come from create_dir alone; a usual
    // umask of 022 would hide a mode that is too wide.
    const mode_t saved = umask(0);
    struct {
        const char *relative;
        int expected;
        const char *made;  // relative to the current directory, when made
    } cases[] = {
        {"temp", 0, "library/temp"},
        {"data/a/b", 0, "library/data/a/b"},
        {"in/c", 0, "library/data/c"},
        {"data", -1, nullptr},
        {"", -1, nullptr},
        {"out/sub", -1, nullptr},
        {"out/sub/deeper", -1, nullptr},
    };
    for (const auto &c : cases) {
        const std::string path = c.relative[0] ? root + "/" + c.relative : root;
        EXPECT_EQ(create_dir(path), c.expected) << c.relative;
        if (c.made) {
            struct stat st;
            // lstat does not follow a link, so a link to a directory would fail the next check.
            ASSERT_EQ(lstat(c.made, &st), 0) << c.made;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.made;
            EXPECT_EQ(st.st_mode & 022, 0u) << c.made;
        }
    }
    umask(saved);
    Tarntoc_files_library("");
    // Also shows that the refused "out/sub/deeper" did not leave a half-made "sub" behind.
    EXPECT_TRUE(fs::is_empty(outside));
}

// One variant is stored at a time, and the path returned carries the stored spelling, not the one
// asked for. The order of the tries shows in the trace test below.
TEST(VxAdminCdFile, TriesTheCdNameVariantsInOrder)
{
    for (const char *stored : {"banner.cfg", "BANNER.CFG", "banner.cfg;1", "BANNER.CFG;1"}) {
        fs::remove_all("img");
        write_file(std::string("img/") + stored, "");
        EXPECT_EQ(cdfile("img", "banner.cfg"), std::optional<std::string>(std::string("img/") + stored));
    }
    fs::remove_all("img");
    fs::create_directory("img");
    EXPECT_EQ(cdfile("img", "banner.cfg"), std::nullopt);
}

TEST(VxAdminCdFile, TracesItsTriesAboveDebugLevelTwo)
{
    // The file has the last variant's name, so all four tries appear in the trace.
    write_file("img/BANNER.CFG;1", "");
    debug_level = 3;
    testing::internal::CaptureStderr();
    cdfile("img", "banner.cfg");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Entering cdfile( img, banner.cfg,  );\n"
              "  Testing: img/banner.cfg\n"
              "  Testing: img/BANNER.CFG\n"
              "  Testing: img/banner.cfg;1\n"
              "  Testing: img/BANNER.CFG;1\n"
              "  Found file: img/BANNER.CFG;1\n");
    // Level 2 is the highest that must stay silent.
    debug_level = 2;
    testing::internal::CaptureStderr();
    cdfile("img", "banner.cfg");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VxAdminPlatforms, KnowsTheTableIgnoringCase)
{
    // The order of the table is compared too, so a new platform has to be added here at its place.
    EXPECT_EQ(get_legal_platforms(),
              (std::vector<std::string>{"hp700", "ibmrs", "solaris", "x86_linux", "pcnt"}));
    EXPECT_EQ(valid_platform("SOLARIS"), 1);
    EXPECT_EQ(valid_platform("x86_Linux"), 1);
    EXPECT_EQ(valid_platform("sun4Solaris"), 0);
    EXPECT_EQ(valid_platform(""), 0);
    EXPECT_EQ(valid_platform(nullptr), 0);
}

// The digits are looked for just before the last dot, or at the end when there is no dot:
// "a.b01000.x" passes, but in "a01000.b.x" the text before the last dot ends in "b".
TEST(VxAdminFileIsVersioned, WantsFiveDigitsBeforeTheExtension)
{
    struct {
        const char *name;
        int expected;
    } cases[] = {
        {"abc01000", 1},         {"solaris0100002046.kvd", 1}, {"abc0100.mdl", 0},
        {"1234", 0},             {"12345", 1},                 {"a.b01000.x", 1},
        {"a01000.b.x", 0},    {"", 0},                      {nullptr, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(file_is_versioned(c.name), c.expected) << (c.name ? c.name : "(null)");
}

// Files whose names differ only in the last five digits form a family: solaris01000 has 02045,
// 02046 and 02047, and 02047 is kept. The newest is written neither first nor last, so creation
// order cannot give the right answer by chance. solaris.kvd has no version and is left out.
TEST(VxAdminGetFileList, KeepsTheNewestOfEachFamily)
{
    for (const char *name : {"solaris0100002046.kvd", "solaris0100002047.kvd",
                             "solaris0100002045.kvd", "12345.kvd", "x12345.kvd", "solaris.kvd",
                             "hp7000200001000.kvd", "tavre02046.dvd"})
        write_file(std::string("lib/data/") + name, "");

    EXPECT_EQ(get_file_list("lib", "data", "solaris*.kvd"),
              std::vector<std::string>{"lib/data/solaris0100002047.kvd"});

    std::vector<std::string> all = get_file_list("lib", "data", "*.KVD");
    // Sorted so that the test does not depend on the order in which the directory is read.
    std::sort(all.begin(), all.end());
    // 12345.kvd has a stem of five characters; x12345.kvd has the six the rule asks for.
    EXPECT_EQ(all, (std::vector<std::string>{"lib/data/hp7000200001000.kvd",
                                             "lib/data/solaris0100002047.kvd",
                                             "lib/data/x12345.kvd"}));
    EXPECT_TRUE(get_file_list("lib", "data", "*.mdl").empty());
    // A missing directory gives an empty list, just as a pattern without matches does.
    EXPECT_TRUE(get_file_list("lib", "missing", "*").empty());
}

// ---- PATH search ---------------------------------------------------------------------

TEST(VxAdminFindFileInPath, TakesTheFirstReadableExecutable)
{
    write_file("a/prog", "");
    // Readable but not executable, so the search must pass over it although "a" comes first. The
    // modes are set explicitly because a newly written file is not executable.
    chmod("a/prog", 0644);
    write_file("b/prog", "");
    chmod("b/prog", 0755);
    write_file("c/prog", "");
    chmod("c/prog", 0755);

    struct {
        const char *path;
        const char *program;
        std::optional<std::string> expected;
    } cases[] = {
        {"a:b:c", "prog", "b/prog"},
        {"::c:b", "prog", "c/prog"},
        {"a", "prog", std::nullopt},
        {"a:b", "other", std::nullopt},
        {"a:b", "", std::nullopt},
        {"a:b", nullptr, std::nullopt},
        {nullptr, "prog", std::nullopt},
    };
    for (const auto &c : cases) {
        if (c.path)
            setenv("PATH", c.path, 1);
        else
            unsetenv("PATH");
        EXPECT_EQ(find_file_in_path(c.program), c.expected)
            << (c.path ? c.path : "(no PATH)") << " " << (c.program ? c.program : "(null)");
    }
}

// ---- File-name expansion -------------------------------------------------------------

std::string own_user_name()
{
    // getpwuid may reuse its storage on the next call, so the name is returned as a string of its
    // own.
    passwd *entry = getpwuid(getuid());
    return entry ? entry->pw_name : "";
}

// The home from the password entry, which "~user" expands to whatever HOME says.
std::string own_home()
{
    passwd *entry = getpwuid(getuid());
    return entry ? entry->pw_dir : "";
}

TEST(VxAdminExpandFilename, ExpandsHomesAndVariablesOnly)
{
    setenv("HOME", "/home/tester", 1);
    setenv("TAVRE_DIR", "/data/lib", 1);
    setenv("TAVRE_EMPTY", "", 1);
    setenv("TAVRE_TILDE", "~", 1);
    setenv("TAVRE_ME", own_user_name().c_str(), 1);
    unsetenv("TAVRE_UNSET");
    const std::string cwd = current_directory();
    const std::string bad = "Bad file name: ";

    // A relative result gets the current directory in front, and slashes are not merged, hence
    // "/a//data/lib". A variable name runs as far as it can, so "$TAVRE_DIR_x" asks for the unset
    // TAVRE_DIR_x and fails. An empty value is fine inside a name but fails when nothing else is
    // left, unlike an empty name, which gives the current directory.
    struct {
        std::string name;
        std::optional<std::string> expected;
    } cases[] = {
        {"/abs/path", "/abs/path"},
        {" \tlib/x", cwd + "/lib/x"},
        {"", cwd + "/"},
        {"$TAVRE_DIR/x", "/data/lib/x"},
        {"${TAVRE_DIR}x", "/data/libx"},
        {"a/$TAVRE_DIR", cwd + "/a//data/lib"},
        {"${TAVRE_EMPTY}/x", "/x"},
        {"~", "/home/tester"},
        {"~/lib", "/home/tester/lib"},
        {"~" + own_user_name() + "/lib", own_home() + "/lib"},
        {"~$TAVRE_ME", own_home()},
        {"$TAVRE_TILDE/x", cwd + "/~/x"}, // a value is not interpreted again
        {"a$", cwd + "/a$"},
        {"a$/b", cwd + "/a$/b"},
        {"$(touch pwned)", cwd + "/$(touch pwned)"},
        {"`touch pwned`*", cwd + "/`touch pwned`*"},
        {"c:\\dir", "c:\\dir"},
        {"\\share\\x", "\\share\\x"},
        {"~no_such_user_tavre/x", std::nullopt},
        {"$TAVRE_UNSET/x", std::nullopt},
        {"$TAVRE_DIR_x", std::nullopt},
        {"$TAVRE_EMPTY", std::nullopt},
        {"${TAVRE_DIR", std::nullopt},
        {"${}", std::nullopt},
        {"${TAVRE DIR}", std::nullopt},
    };
    for (const auto &c : cases) {
        // A fresh recorder for each row keeps earlier warnings out of the comparison.
        MessageRecorder recorder;
        EXPECT_EQ(expand_filename(c.name.c_str()), c.expected) << c.name;
        // The warning quotes the name without its leading blanks. For an empty name
        // find_first_not_of returns npos, which substr would answer with an exception, so the size
        // is used instead.
        std::string typed = c.name.substr(c.name.find_first_not_of(" \t") == std::string::npos
                                              ? c.name.size()
                                              : c.name.find_first_not_of(" \t"));
        std::vector<std::string> warnings;
        if (!c.expected)
            warnings.push_back(bad + typed);
        // A failure must give exactly one warning and a success none.
        EXPECT_EQ(recorder.warnings(), warnings) << c.name;
    }
    // The rows with "touch pwned" would create this file if a name were ever handed to a shell.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(expand_filename(nullptr), std::nullopt);
}

TEST(VxAdminExpandFilename, TildeWithoutHomeUsesThePasswordEntry)
{
    unsetenv("HOME");
    EXPECT_EQ(expand_filename("~/x"), own_home() + "/x");
}

} // namespace
