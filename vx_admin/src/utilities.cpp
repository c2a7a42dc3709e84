// utilities.cpp - the tool's file-system and text helpers.
//
// Owns nothing: no state, no messages of its own beyond expand_filename's warnings.
// Offers directory chains, wildcard matching, case-insensitive comparison, model list
// lines, CD-image file lookup, the platform table, newest-of-family file lists, PATH
// search and file-name expansion.
// It never starts a shell or another program: "~" and "$" are expanded here.

#include "utilities.h"

#include "messages.h"
#include "subs_lines.h"
#include "subs_open.h"
#include "subs_rooted.h"
#include "subs_text.h"
#include "tarntoc_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Length of name without its extension (the text from its last ".").
std::size_t stem_length(const std::string &name)
{
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name.size() : dot;
}

// Two versioned names of one family: same length, equal up to the version digits of
// the shorter stem.
bool same_family(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    std::size_t prefix = std::min(stem_length(a), stem_length(b)) - 5;
    return a.compare(0, prefix, b, 0, prefix) == 0;
}

bool is_name_start(char c)
{
    return c == '_' || std::isalpha(static_cast<unsigned char>(c));
}

bool is_name_char(char c)
{
    return c == '_' || std::isalnum(static_cast<unsigned char>(c));
}

// Environment variables, as the C shell substitutes them: "$name" and "${name}".  A "$"
// that starts no name stays as it is.  None for an unknown variable or a malformed
// "${...}".
std::optional<std::string> expand_variables(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
            out += text[i];
            continue;
        }
        std::string name;
        if (i + 1 < text.size() && text[i + 1] == '{') {
            std::size_t close = text.find('}', i + 2);
            if (close == std::string::npos)
                return std::nullopt;
            name = text.substr(i + 2, close - i - 2);
            if (name.empty() || !is_name_start(name[0]) ||
                !std::all_of(name.begin(), name.end(), is_name_char))
                return std::nullopt;
            i = close;
        } else if (i + 1 < text.size() && is_name_start(text[i + 1])) {
            std::size_t end = i + 1;
            while (end < text.size() && is_name_char(text[end]))
                ++end;
            name = text.substr(i + 1, end - i - 1);
            i = end - 1;
        } else {
            out += '$';
            continue;
        }
        const char *value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        out += value;
    }
    return out;
}

// Home directory of user, or of the current user for an empty name ($HOME first, as
// the C shell does).
std::optional<std::string> home_directory(const std::string &user)
{
    if (user.empty()) {
        const char *home = std::getenv("HOME");
        if (home && *home)
            return std::string(home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        passwd entry;
        passwd *found = nullptr;
        int rc = user.empty()
                     ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                     : getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_dir)
            return std::nullopt;
        return std::string(found->pw_dir);
    }
}

// A leading "~" or "~user" (up to the first "/") becomes the home directory.
std::optional<std::string> expand_tilde(const std::string &text)
{
    std::size_t slash = text.find('/');
    std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::optional<std::string> home = home_directory(user);
    if (!home)
        return std::nullopt;
    return *home + (slash == std::string::npos ? std::string() : text.substr(slash));
}

// Variables first, then the home directory, in the C shell's order of substitutions.
std::optional<std::string> expand_word(const std::string &text)
{
    std::optional<std::string> word = expand_variables(text);
    if (word && text[0] == '~')
        word = expand_tilde(*word);
    return word;
}

} // namespace

std::vector<std::string> util_split_words(std::string_view text, std::string_view separators,
                                          std::size_t max_words)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (words.size() < max_words) {
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string_view::npos)
            end = text.size();
        words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

int create_dir(const std::string &path)
{
    return Tarntoc_files_create_dirs(path);
}

int _strmatch(const char *pattern, const char *text)
{
    return subs_match_nocase(pattern, text);
}

int _stricmp(const char *a, const char *b)
{
    return subs_compare_nocase(a, b);
}

std::string util_lowered(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool util_equal_nocase(const std::string &a, const std::string &b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

std::optional<ListLine> parse_line(std::string_view line)
{
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return std::nullopt;
    char first = line[start];
    if (first == '#' || first == '\r' || first == '\n')
        return std::nullopt;

    ListLine result;
    bool have_name = false;
    for (const std::string &token : util_split_words(line.substr(start), " :,\t\r\n")) {
        if (token[0] == '#' || token == "%PLT" || token == "%EXE")
            return std::nullopt;
        if (token == "%MOD" || token == "model" || token == "versions")
            continue;
        if (!have_name) {
            result.name = token;
            have_name = true;
        } else {
            if (!result.rest.empty())
                result.rest += ' ';
            result.rest += token;
        }
    }
    return result;
}

std::vector<ListLine> parse_model_list(std::string_view text)
{
    std::vector<ListLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        if (std::optional<ListLine> line = parse_line(text.substr(start, stop - start)))
            lines.push_back(std::move(*line));
        start = stop;
    }
    return lines;
}

ListRead read_model_list(const std::string &path, std::vector<ListLine> &lines, std::string *problem)
{
    lines.clear();
    FILE *in = subs_fopen_regular(path.c_str());
    if (!in)
        return ListRead::Open;
    SubsLineReader reader(in);
    std::string line;
    SubsLineReader::Result read;
    // A name or version holding a control character (a NUL cuts the name the system sees)
    // refuses the file at its line.
    bool refused = false;
    while ((read = reader.next(line)) == SubsLineReader::Line) {
        std::optional<ListLine> parsed = parse_line(line);
        if (!parsed)
            continue;
        if (subs_has_control(parsed->name) || subs_has_control(parsed->rest)) {
            refused = true;
            break;
        }
        lines.push_back(std::move(*parsed));
    }
    std::fclose(in);
    if (read == SubsLineReader::End)
        return ListRead::Read;
    lines.clear();
    const std::string number = std::to_string(reader.line_number());
    if (problem)
        *problem = refused ? "line " + number + " holds a control character"
                   : read == SubsLineReader::TooLong
                       ? "line " + number + " is longer than " + std::to_string(kSubsLineCap) + " characters"
                       : "read error after line " + number;
    return ListRead::Unreadable;
}

std::optional<std::string> cdfile(const std::string &directory, const std::string &file_name)
{
    if (debug_level > 2)
        std::fprintf(stderr, "Entering cdfile( %s, %s, %s );\n", directory.c_str(),
                     file_name.c_str(), "");
    std::string upper = file_name;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    for (const std::string &name : {file_name, upper, file_name + ";1", upper + ";1"}) {
        std::string path = directory + "/" + name;
        if (debug_level > 2)
            std::fprintf(stderr, "  Testing: %s\n", path.c_str());
        if (access(path.c_str(), F_OK) == 0) {
            if (debug_level > 2)
                std::fprintf(stderr, "  Found file: %s\n", path.c_str());
            return path;
        }
    }
    return std::nullopt;
}

int valid_platform(const char *name)
{
    for (const TavrePlatform &platform : tavre_platform)
        if (_stricmp(name, platform.name) == 0)
            return 1;
    return 0;
}

std::vector<std::string> get_legal_platforms()
{
    std::vector<std::string> names;
    for (const TavrePlatform &platform : tavre_platform)
        names.emplace_back(platform.name);
    return names;
}

int file_is_versioned(const char *name)
{
    if (!name)
        return 0;
    std::string_view text = name;
    std::size_t end = text.rfind('.');
    if (end == std::string_view::npos)
        end = text.size();
    if (end < 5)
        return 0;
    for (std::size_t i = end - 5; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return 0;
    return 1;
}

std::vector<std::string> get_file_list(const std::string &root, const std::string &subdirectory,
                                       const char *pattern, const std::map<std::string, std::string> *staged,
                                       bool *unlisted)
{
    std::string directory = root + "/" + subdirectory;
    std::vector<std::string> names;
    const bool listed = Tarntoc_files_list(directory, names);
    if (unlisted)
        *unlisted = !listed && errno != ENOENT;
    if (!listed && !(staged && !staged->empty()))
        return {};
    if (staged && !staged->empty()) {
        for (const auto &entry : *staged)
            names.push_back(entry.first);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }

    std::vector<std::string> kept;
    for (const std::string &name : names) {
        if (!_strmatch(pattern, name.c_str()) || !file_is_versioned(name.c_str()) ||
            stem_length(name) < 6)
            continue;
        auto family = std::find_if(kept.begin(), kept.end(),
                                   [&](const std::string &k) { return same_family(k, name); });
        if (family == kept.end())
            kept.push_back(name);
        else if (name > *family)
            *family = name;
    }
    for (std::string &name : kept) {
        if (staged) {
            auto found = staged->find(name);
            if (found != staged->end()) {
                name = found->second;
                continue;
            }
        }
        name = directory + "/" + name;
    }
    return kept;
}

std::optional<std::string> find_file_in_path(const char *program)
{
    const char *path = std::getenv("PATH");
    if (!program || !*program || !path)
        return std::nullopt;
    for (const std::string &directory : util_split_words(path, ":")) {
        std::string candidate = directory + "/" + program;
        if (access(candidate.c_str(), R_OK | X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> expand_filename(const char *name)
{
    if (!name)
        return std::nullopt;
    while (*name == ' ' || *name == '\t')
        ++name;
    std::string word = name;
    if (word[0] == '~' || word.find('$') != std::string::npos) {
        std::optional<std::string> expanded = expand_word(word);
        if (!expanded || expanded->empty()) {
            tarn_warningf("Bad file name: %s", name);
            return std::nullopt;
        }
        word = std::move(*expanded);
    }
    if (is_separator(word[0]) || (word.size() > 1 && word[1] == ':'))
        return word;

    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() >= (1u << 20)) {
            tarn_warningf("Bad file name: %s", name);
            return std::nullopt;
        }
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + word;
}
