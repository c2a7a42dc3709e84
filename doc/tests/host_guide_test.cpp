// The examples of doc/host-guide.md, checked.  Every fenced block of the guide follows a
// comment that says how it is checked:
//   <!-- quote FILE -->   the block's lines stand in FILE (a path from the checkout's
//                         top), in this order; a line "..." skips lines of the file;
//                         lines are compared without their indentation
//   <!-- run -->          the block is one command, `[NAME=value ...] scripts/demo.sh
//   <!-- run: fails -->   build [arguments]`, run from the checkout's top with the demo's
//                         library tree in a directory of the test; it must succeed (or fail)
//   <!-- output -->       what the last command printed contains the block's lines
//   <!-- file NAME -->    the file NAME of the library tree, after the last command,
//                         contains the block's lines
// In outputs and files "..." on a line of its own skips lines and "..." within a line
// stands for any text; the tree's path reads as $KVL_HOME and the checkout's as $PWD.

#include "run_program.h"
#include "tavre_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tavre_test::ProgramResult;
using tavre_test::ReadFile;
using tavre_test::RunProgram;

namespace {

const std::string kSource = GUIDE_SOURCE_DIR;
const std::string kBuild = GUIDE_BUILD_DIR;
const std::string kGuide = "doc/host-guide.md";

struct Block {
    std::string Directive; // quote, run, output or file
    std::string Argument;  // the file of quote and file; "fails" for run
    unsigned Line = 0;     // of the directive, in the guide
    std::vector<std::string> Lines;
};

std::string Where(const Block &B) { return kGuide + ":" + std::to_string(B.Line) + ": "; }

std::vector<std::string> SplitLines(const std::string &Text)
{
    std::vector<std::string> lines;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Trim(const std::string &Text, bool Leading)
{
    size_t end = Text.find_last_not_of(" \t\r");
    if (end == std::string::npos)
        return "";
    size_t start = Leading ? Text.find_first_not_of(" \t") : 0;
    return Text.substr(start, end + 1 - start);
}

// The directed fenced blocks of the guide; a fenced block without a directive, or a
// directive without its block, is an error.
std::vector<Block> ReadGuide(std::vector<std::string> &Errors)
{
    static const std::regex directive(R"(^<!-- (quote|run|output|file)(:? ([^ ].*?))? -->$)");
    std::vector<std::string> lines = SplitLines(ReadFile(kSource + "/" + kGuide));
    std::vector<Block> blocks;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        const std::string line = Trim(lines[i], true);
        if (std::regex_match(line, m, directive)) {
            Block block{m[1], m[3], static_cast<unsigned>(i + 1), {}};
            if (i + 1 >= lines.size() || lines[i + 1].rfind("```", 0) != 0) {
                Errors.push_back(Where(block) + "no fenced block follows the directive");
                continue;
            }
            size_t j = i + 2;
            for (; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j)
                block.Lines.push_back(lines[j]);
            if (j == lines.size())
                Errors.push_back(Where(block) + "the fenced block does not end");
            blocks.push_back(block);
            i = j;
        } else if (line.rfind("```", 0) == 0) {
            Errors.push_back(kGuide + ":" + std::to_string(i + 1) + ": a fenced block that nothing checks");
            for (++i; i < lines.size() && Trim(lines[i], true).rfind("```", 0) != 0; ++i) {
            }
        }
    }
    return blocks;
}

// Expected lines split at the lines that are "..." alone.
std::vector<std::vector<std::string>> Chunks(const std::vector<std::string> &Lines, bool Indented)
{
    std::vector<std::vector<std::string>> chunks(1);
    for (const std::string &line : Lines) {
        std::string text = Trim(line, Indented);
        if (Trim(line, true) == "...")
            chunks.emplace_back();
        else
            chunks.back().push_back(text);
    }
    return chunks;
}

// A line of an output or file against an expected line, where "..." stands for any text.
bool LineMatches(const std::string &Actual, const std::string &Expected)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t dots = Expected.find("...", start);
        parts.push_back(Expected.substr(start, dots == std::string::npos ? std::string::npos : dots - start));
        if (dots == std::string::npos)
            break;
        start = dots + 3;
    }
    if (parts.size() == 1)
        return Actual == Expected;
    if (Actual.compare(0, parts.front().size(), parts.front()) != 0 || Actual.size() < parts.back().size() ||
        Actual.compare(Actual.size() - parts.back().size(), parts.back().size(), parts.back()) != 0)
        return false;
    size_t at = parts.front().size();
    for (size_t p = 1; p + 1 < parts.size(); ++p) {
        at = Actual.find(parts[p], at);
        if (at == std::string::npos || at > Actual.size() - parts.back().size())
            return false;
        at += parts[p].size();
    }
    return at <= Actual.size() - parts.back().size();
}

// Whether Text holds the block's chunks in order; when not, what is missing.
bool Contains(const std::vector<std::string> &Text, const Block &B, bool Indented, std::string &Missing)
{
    std::vector<std::string> actual;
    for (const std::string &line : Text)
        actual.push_back(Trim(line, !Indented));
    size_t from = 0;
    for (const std::vector<std::string> &chunk : Chunks(B.Lines, !Indented)) {
        if (chunk.empty())
            continue;
        bool found = false;
        for (size_t at = from; !found && at + chunk.size() <= actual.size(); ++at) {
            size_t k = 0;
            while (k < chunk.size() && LineMatches(actual[at + k], chunk[k]))
                ++k;
            if (k == chunk.size()) {
                found = true;
                from = at + k;
            }
        }
        if (!found) {
            Missing.clear();
            for (const std::string &line : chunk)
                Missing += line + "\n";
            return false;
        }
    }
    return true;
}

std::string Replace(std::string Text, const std::string &From, const std::string &To)
{
    for (size_t at = 0; (at = Text.find(From, at)) != std::string::npos; at += To.size())
        Text.replace(at, From.size(), To);
    return Text;
}

// The words of a command line: blanks separate them, and quotes keep blanks inside.
std::vector<std::string> Words(const std::string &Line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : Line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

TEST(HostGuide, EveryExampleIsCheckedAndEveryLinkLeadsToAFile)
{
    std::vector<std::string> errors;
    std::vector<Block> blocks = ReadGuide(errors);
    EXPECT_GE(blocks.size(), 10u);
    for (const std::string &error : errors)
        ADD_FAILURE() << error;

    static const std::regex link(R"(\]\(([^)#:]+)(#[^)]*)?\))");
    const std::string guide = ReadFile(kSource + "/" + kGuide);
    for (std::sregex_iterator it(guide.begin(), guide.end(), link), end; it != end; ++it) {
        const std::string target = (*it)[1];
        EXPECT_TRUE(fs::exists(fs::path(kSource) / "doc" / target)) << "a link to " << target;
    }
}

TEST(HostGuide, QuotesStandInTheirFiles)
{
    std::vector<std::string> errors;
    for (const Block &b : ReadGuide(errors)) {
        if (b.Directive != "quote")
            continue;
        const std::string path = kSource + "/" + b.Argument;
        ASSERT_TRUE(fs::is_regular_file(path)) << Where(b) << "no file " << b.Argument;
        std::string missing;
        EXPECT_TRUE(Contains(SplitLines(ReadFile(path)), b, false, missing))
            << Where(b) << b.Argument << " does not hold, in this order:\n" << missing;
    }
}

TEST(HostGuide, CommandsPrintWhatTheGuideShows)
{
    const std::string tree = fs::absolute("demo-library").string();
    auto normal = [&](const std::string &Text) {
        return SplitLines(Replace(Replace(Text, tree, "$KVL_HOME"), kSource, "$PWD"));
    };
    std::vector<std::string> errors, output;
    bool ran = false;
    for (const Block &b : ReadGuide(errors)) {
        if (b.Directive == "run") {
            ASSERT_EQ(b.Lines.size(), 1u) << Where(b) << "one command per block";
            std::vector<std::string> env, argv;
            for (const std::string &word : Words(Replace(b.Lines[0], "$PWD", kSource))) {
                if (argv.empty() && word.find('=') != std::string::npos && word[0] != '-')
                    env.push_back(word);
                else
                    argv.push_back(word);
            }
            ASSERT_TRUE(argv.size() >= 2 && argv[0] == "scripts/demo.sh" && argv[1] == "build")
                << Where(b) << "a command other than scripts/demo.sh build ...";
            argv[0] = kSource + "/scripts/demo.sh";
            argv[1] = kBuild;
            env.push_back("DEMO_LIBRARY=" + tree);
            for (const char *file : {"kvl_trace.out", "kvl_prof.out"})
                fs::remove(fs::path(tree) / file);
            ProgramResult run = RunProgram(argv, env, kSource, {"KVL_COMMAND", "KVL_PATH", "KVL_CONFIG"});
            if (b.Argument == "fails")
                EXPECT_NE(run.Status, 0) << Where(b) << "the command succeeded:\n" << run.Output;
            else
                EXPECT_EQ(run.Status, 0) << Where(b) << "the command failed:\n" << run.Output;
            output = normal(run.Output);
            ran = true;
            continue;
        }
        if (b.Directive != "output" && b.Directive != "file")
            continue;
        ASSERT_TRUE(ran) << Where(b) << "no command ran before";
        std::vector<std::string> text = output;
        if (b.Directive == "file") {
            const fs::path path = fs::path(tree) / b.Argument;
            ASSERT_TRUE(fs::is_regular_file(path)) << Where(b) << "the command left no " << b.Argument;
            text = normal(ReadFile(path.string()));
        }
        std::string missing, shown;
        for (const std::string &line : text)
            shown += line + "\n";
        EXPECT_TRUE(Contains(text, b, true, missing))
            << Where(b) << "missing, in this order:\n" << missing << "from:\n" << shown;
    }
}

} // namespace
