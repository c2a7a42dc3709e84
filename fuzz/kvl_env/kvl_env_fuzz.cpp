// Fuzzes the three environment variables a session reads at tvx_Session_Begin (KVL_HOME,
// KVL_PATH and KVL_CONFIG) and what they steer: the settings' getters, the model search
// and the configuration reading of tvx_Session_CreateModel, and the template names.
//
// Each variable is unset or a list made from the input: per element a byte picks the
// library tree's root (as it is, with a slash, with blanks around, through ".."), a
// directory or file of the tree, a configuration file (one that adds an alias, one for
// another platform, one that is missing), an empty element, a long one or free text; the
// elements are joined by ":" in several spellings.
//
// What must hold: the search path and the configuration list read back as the elements
// the checks accept (trimmed, non-empty, printable without inner blanks, configuration
// files ending in ".kvl"), joined by ":", or null when none is; the product root reads
// back as the trimmed variable or null; whenever it reads back as the tree's root, the
// test model is created, whatever the other two say.

#include <cctype>
#include <cstring>

#include "tmodel_session.h"

using namespace fuzz_tmodel;

namespace {

std::vector<std::string> &Vocabulary()
{
    static std::vector<std::string> words;
    return words;
}

void MakeVocabulary()
{
    const std::string root = TreeRoot().string();
    const std::string name = TreeRoot().filename().string();
    WriteFile(TreeRoot() / "extra.kvl", "%MOD tmodel 01000 extra\n");
    WriteFile(TreeRoot() / "solaris.kvl", "%PLT solaris\n%MOD tmodel 02000 tmodel\n");
    fs::create_directories(TreeRoot() / "search/empty");
    Vocabulary() = {
        root,
        root + "/",
        "  " + root + " \t",
        root + "/../" + name,
        ".",
        root + "/models",
        root + "/missing",
        root + "/data/x86_linux.kvl",
        root + "/search",
        root + "/extra.kvl",
        root + "/solaris.kvl",
        root + "/missing.KVL",
        "extra.kvl",
        "",
        root + "/" + std::string(300, 'a'),
        ".kvl",
    };
}

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trimmed(const std::string &Text)
{
    size_t begin = 0, end = Text.size();
    while (begin < end && Blank(Text[begin]))
        ++begin;
    while (end > begin && Blank(Text[end - 1]))
        --end;
    return Text.substr(begin, end - begin);
}

// A usable path name: after the blanks around it, printable characters without blanks.
bool UsablePath(const std::string &Trim)
{
    if (Trim.empty())
        return false;
    for (char c : Trim)
        if (!std::isprint(static_cast<unsigned char>(c)) || Blank(c))
            return false;
    return true;
}

bool KvlFile(const std::string &Trim)
{
    if (Trim.size() <= 4)
        return false;
    std::string suffix = Trim.substr(Trim.size() - 4);
    for (char &c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".kvl" && UsablePath(Trim);
}

// The stored form of a list: the accepted elements joined by ":"; "" when none.
std::string Accepted(const std::string &List, bool Kvl)
{
    std::string joined;
    size_t start = 0;
    while (start <= List.size()) {
        size_t end = List.find(':', start);
        if (end == std::string::npos)
            end = List.size();
        const std::string element = Trimmed(List.substr(start, end - start));
        if (Kvl ? KvlFile(element) : UsablePath(element))
            joined += (joined.empty() ? "" : ":") + element;
        start = end + 1;
    }
    return joined;
}

// Null, or the variable's value made from the input.
bool MakeVariable(Bytes &In, std::string *Value)
{
    const uint8_t shape = In.Byte();
    if (shape % 4 == 0)
        return false;
    static const char *const separators[] = {":", "::", " : ", ":\t"};
    const unsigned count = 1 + (shape >> 2) % 4;
    Value->clear();
    for (unsigned i = 0; i < count; ++i) {
        if (i)
            *Value += separators[(shape >> 4) % 4];
        const uint8_t pick = In.Byte();
        if (pick < 0xF0) {
            *Value += Vocabulary()[pick % Vocabulary().size()];
        } else {
            std::string text = In.Line(64);
            for (char &c : text)
                if (c == '\0')
                    c = ' ';
            *Value += text;
        }
    }
    return true;
}

std::string Text(const char *Value) { return Value ? Value : ""; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseTree(KvlLine());
    MakeVocabulary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    Bytes in(Data, Size);
    std::string home, path, config;
    const bool hasHome = MakeVariable(in, &home);
    const bool hasPath = MakeVariable(in, &path);
    const bool hasConfig = MakeVariable(in, &config);
    const char *names[] = {"KVL_HOME", "KVL_PATH", "KVL_CONFIG"};
    const bool has[] = {hasHome, hasPath, hasConfig};
    const std::string *values[] = {&home, &path, &config};
    for (int i = 0; i < 3; ++i) {
        if (has[i])
            setenv(names[i], values[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }

    InTree inTree;
    Begin();
    const char *root = nullptr, *search = nullptr, *kvl = nullptr;
    tvx_Session_GetProductRoot(&root);
    tvx_Session_GetSearchPath(&search);
    tvx_Session_GetKvlConfig(&kvl);
    Require(Text(search) == (hasPath ? Accepted(path, false) : ""));
    Require(Text(kvl) == (hasConfig ? Accepted(config, true) : ""));
    Require(!root || (hasHome && root == Trimmed(home)));
    const bool treeRoot = root && TreeRoot().string() == root;
    Drain();

    const uint32_t id = Create();
    Require(!treeRoot || id == 0);
    uint32_t count = 0;
    const char **templates = nullptr;
    tvx_Session_GetTemplateNames(&count, &templates);
    for (uint32_t i = 0; i < count; ++i)
        Require(templates && templates[i] && std::strlen(templates[i]) < 200);
    Drain();
    End();
    return 0;
}
