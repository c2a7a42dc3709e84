// The configuration reader: the record tokenizer, the reading of .kvl files with their
// messages, model names (also model:version) and the lookup of a name's template.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Config.h"
#include "Flags.h"
#include "MemMgmt.h"
#include "Path.h"
#include "Template.h"
#include "binding_fixture.h"
#include "library_tree.h"
#include "session_paths.h"
#include "subs_lines.h"
#include "testmodel.h"

using binding_test::Drain;
using binding_test::DrainCodes;
using binding_test::Queued;
using tavre_test::InstallTestModel;
using tavre_test::kTestModel;
using tavre_test::kTestModel2;
using tavre_test::KvlModLine;
using tavre_test::LibraryTree;
using tavre_test::MdlFile;
using tavre_test::SessionPaths;
using tavre_test::WriteTextFile;

namespace {

// Tokenize uses this table unless a test passes another. A record's KeyIndex is a position in the
// table handed to the reader, so the order of the keys matters and the index 1 means %PLT here.
const std::vector<const char *> kKvlKeys = {"%MOD", "%PLT"};

// The records of Text, each as "<line> <key> <word>|<word>...".
std::vector<std::string> Tokenize(const std::string &Text, const std::vector<const char *> &Keys = kKvlKeys)
{
    // The tokenizer reads from a FILE, so the text goes through a temporary one. Writing it by
    // size rather than as a C string carries embedded NUL bytes through, and the rewind is
    // required between writing and reading the same stream.
    FILE *file = std::tmpfile();
    std::fwrite(Text.data(), 1, Text.size(), file);
    std::rewind(file);
    std::vector<ConfigRecord> records;
    // A result of 1 means the input was read to its end; the test of the line cap below shows the
    // 0. EXPECT is used because ASSERT cannot return from a function that has a value to return.
    EXPECT_EQ(1, tvxi_Config_GetMdlTokens(file, "t.kvl", static_cast<uint32_t>(Keys.size()), Keys.data(), &records));
    std::fclose(file);
    std::vector<std::string> out;
    for (const ConfigRecord &r : records) {
        std::string line = std::to_string(r.Line) + " " + Keys.at(r.KeyIndex) + " ";
        // The bar goes only between words, so a record without words ends in the blank after its
        // key, as in "3 %PLT ".
        for (size_t i = 0; i < r.Args.size(); ++i)
            line += (i ? "|" : "") + r.Args[i];
        out.push_back(line);
    }
    return out;
}

// Builds the full expected text, so callers compare whole messages. The line is the one on which
// the record begins, and the reason is given without its closing full stop, which is added here.
std::string Text122(const std::string &File, unsigned Line, const std::string &Key, const std::string &Reason)
{
    return "File '" + File + "', Line " + std::to_string(Line) + ": Bad arguments to " + Key + " command: " + Reason +
           ".\n";
}

// Keeps the messages in queue order, so comparing the result with a list checks their number and
// their order as well as their wording.
std::vector<std::string> Texts(const std::vector<Queued> &Messages)
{
    std::vector<std::string> texts;
    for (const Queued &m : Messages)
        texts.push_back(m.Text);
    return texts;
}

// The configuration of a logical name: "name physical version file", or "" when none.
std::string Lookup(const char *Logical)
{
    const char *name, *physical, *version, *kvl;
    // The return value, the name's template, is ignored here. A null name is the sign that nothing
    // is configured, and the other three pointers are read only after that check.
    tvxi_Config_AliasGetName(Logical, &name, &physical, &version, &kvl);
    if (!name)
        return "";
    return std::string(name) + " " + physical + " " + version + " " + kvl;
}

} // namespace

TEST(Tokenizer, RecordsWordsAndLines)
{
    // Ten words are the most a record may hold: this line is accepted whole, while the eleven
    // words in the test of overlong records are refused.
    std::string words10 = "%MOD 1 2 3 4 5 6 7 8 9 10\n";
    // Input holding a NUL byte is built with an explicit length, since a string made from a plain
    // literal would end at the first NUL. That length must be changed along with the literal.
    struct Case {
        std::string Text;
        std::vector<std::string> Records;
    } cases[] = {
        {"", {}},
        {"%MOD kt51 01000 cpu\n# a comment\n%PLT x86_linux\n", {"1 %MOD kt51|01000|cpu", "3 %PLT x86_linux"}},
        {"  \t%MOD\tkt51  01000 \n\n%PLT", {"1 %MOD kt51|01000", "3 %PLT "}},
        // Keys are exact and must start the line's first word; anything else is skipped.
        {"%mod a 1\n#MOD a 1\n%MO D a\nx %MOD a 1\n%EXE a\n", {}},
        // A key needs no blank behind it.
        {"%MODkt51 01000\n %MODE x\n", {"1 %MOD kt51|01000", "2 %MOD E|x"}},
        // Carriage returns separate words; NUL bytes before the key are blanks.
        {"%MOD kt51 01000\r\n%PLT x86_linux\r\n", {"1 %MOD kt51|01000", "2 %PLT x86_linux"}},
        {std::string("\0%MOD\tb 1\n", 10), {"1 %MOD b|1"}},
        // A backslash at the line end joins the next line; the record keeps its first
        // line, the backslash stays a word character, and the line count does not advance.
        {"%MOD kt51 01000 \\\n cpu0 cpu1\n%PLT x\n", {"1 %MOD kt51|01000|\\|cpu0|cpu1", "2 %PLT x"}},
        {"%MOD a 1 \\\r\n b\r\n", {"1 %MOD a|1|\\|b"}},
        {"# comment \\\n%MOD hidden 1\n%MOD seen 1\n", {"2 %MOD seen|1"}},
        // The input's end ends the last record, also after a backslash.
        {"%MOD a 1\\", {"1 %MOD a|1\\"}},
        {words10, {"1 %MOD 1|2|3|4|5|6|7|8|9|10"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Records, Tokenize(c.Text)) << c.Text;
    // Lines that match no key are skipped without a message, so none of the inputs above may leave
    // anything in the queue.
    EXPECT_TRUE(Drain().empty());
}

TEST(Tokenizer, KeysSharingAPrefixInTheOrderOfTheDescriptionReader)
{
    // %MOD and %MLB agree in their first two characters, so a match must go on to the last one.
    // %MLX fails only there and "%LL B" has a blank in its place; both lines are skipped.
    std::vector<const char *> keys = {"%MOD", "%MLB", "%LLB"};
    EXPECT_EQ((std::vector<std::string>{"1 %MLB L|a.so|vx_a|0", "2 %LLB L|l.so|vx_l|0", "3 %MOD a|1|A"}),
              Tokenize("%MLB L a.so vx_a 0\n%LLB L l.so vx_l 0\n%MOD a 1 A\n%MLX x\n%LL B\n", keys));
}

TEST(Tokenizer, OverlongRecordsAndWordsAreReportedOnce)
{
    // A word keeps at most 99 characters. These 150 are cut to the first 99, and the record is
    // still delivered, unlike the one with too many words, which is dropped entirely.
    std::string longWord(150, 'w');
    auto records = Tokenize("%MOD a 1\n%MOD 1 2 3 4 5 6 7 8 9 10 11\n%MOD " + longWord + " " + longWord + " 1\n");
    EXPECT_EQ((std::vector<std::string>{"1 %MOD a|1", "3 %MOD " + longWord.substr(0, 99) + "|" +
                                                          longWord.substr(0, 99) + "|1"}),
              records);
    auto messages = Drain();
    EXPECT_EQ((std::vector<std::string>{Text122("t.kvl", 2, "%MOD", "Too many arguments"),
                                        Text122("t.kvl", 3, "%MOD", "Argument too long"),
                                        Text122("t.kvl", 3, "%MOD", "Argument too long")}),
              Texts(messages));
    for (const Queued &m : messages) {
        EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
        EXPECT_EQ(TVX_MSGTYPE_OTHER, m.Type);
    }
}

TEST(Tokenizer, ARecordHoldingANulByteIsRefusedWithItsWordShown)
{
    // The length 30 is the sum of the three lines, 11 + 10 + 9 bytes with both NULs counted. A NUL
    // before the key is only a blank, but inside a word it costs the whole record.
    EXPECT_EQ((std::vector<std::string>{"3 %MOD c|1"}),
              Tokenize(std::string("%MOD a\0b 1\n%PLT x86\0\n%MOD c 1\n", 30)));
    EXPECT_EQ((std::vector<std::string>{Text122("t.kvl", 1, "%MOD", "Unsafe name 'a?b'"),
                                        Text122("t.kvl", 2, "%PLT", "Unsafe name 'x86?'")}),
              Texts(Drain()));
}

TEST(Tokenizer, InputLongerThanOneReadChunk)
{
    std::string text;
    std::vector<std::string> expected;
    for (int i = 1; i <= 3000; ++i) {
        // 7919 shares no factor with 100000, so the 3000 names are distinct. The remainders have
        // different numbers of digits, which varies the line lengths and so where in a line a
        // chunk can end.
        std::string name = "model" + std::to_string(i * 7919 % 100000);
        text += "%MOD " + name + " 0" + std::to_string(i) + "\n";
        expected.push_back(std::to_string(i) + " %MOD " + name + "|0" + std::to_string(i));
    }
    // Guards the premise of the test: shorter input might fit in one read and prove nothing about
    // joining chunks.
    ASSERT_GT(text.size(), 30000u);
    EXPECT_EQ(expected, Tokenize(text));
}

TEST(Tokenizer, MalformedKeyTablesAreInternalErrors)
{
    // The tables hold a key that is too short, one without the percent sign and one that is too
    // long. The library ends the process on each, so EXPECT_EXIT runs the call in a child process
    // and the test program goes on.
    for (std::vector<const char *> keys : {std::vector<const char *>{"%MO"}, {"%MOD", "MODX"}, {"%MODE"}})
        EXPECT_EXIT(Tokenize("%MOD a 1\n", keys), ::testing::ExitedWithCode(1), "TAVRE internal error: ");
    EXPECT_EXIT(Tokenize("%MOD a 1\n", {}), ::testing::ExitedWithCode(1), "TAVRE internal error: ");
}

TEST(KvlFiles, FirstDefinitionWinsConfigurationListBeforeRootFile)
{
    LibraryTree tree;
    std::string first = tree.WriteKvl("first.kvl", {KvlModLine("kt51", "02000", {"cpu"})});
    std::string second = tree.WriteKvl("second.kvl", {KvlModLine("kt51", "03000", {"cpu", "gpu"})});
    // The root file is read last. Its first record can add only fpu, since kt51 and cpu are taken
    // by then, and its third adds nothing, because KT51 differs from kt51 in letter case alone.
    std::string root = tree.WriteRootKvl({
        KvlModLine("kt51", "01000", {"cpu", "fpu"}),
        KvlModLine("other", "1", {"fpu", "Other"}),
        KvlModLine("KT51", "09000"),
    });
    std::vector<std::string> list = {first, "missing.kvl", second};
    // These pointers refer to the characters of the strings in the list, so the list must stay
    // unchanged for as long as the array is in use, which includes the second call further down.
    std::vector<char *> files;
    for (std::string &f : list)
        files.push_back(f.data());
    SessionPaths paths(tree.Root());

    // A listed file that cannot be opened is only a warning, and the files after it are still
    // read. A missing root file is an error, as the test without any models shows.
    EXPECT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 3, files.data()));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(TVX_SEVERITY_WARNING, messages[0].Severity);
    EXPECT_EQ("Failed to open the required List of Model Configurations (.kvl) file 'missing.kvl'.\nFile is "
              "missing or not readable.\n",
              messages[0].Text);

    EXPECT_EQ("cpu kt51 02000 " + first, Lookup("cpu"));
    // The lookup ignores letter case and returns the name as the file spelled it, not as the
    // caller did.
    EXPECT_EQ("cpu kt51 02000 " + first, Lookup("CPU"));
    EXPECT_EQ("kt51 kt51 02000 " + first, Lookup("Kt51"));
    // Names are settled one by one, not by record: second.kvl loses kt51 and cpu to first.kvl but
    // still adds gpu, with its own version 03000. The same physical name can therefore carry
    // several versions.
    EXPECT_EQ("gpu kt51 03000 " + second, Lookup("gpu"));
    EXPECT_EQ("fpu kt51 01000 " + root, Lookup("fpu"));
    EXPECT_EQ("other other 1 " + root, Lookup("OTHER"));
    EXPECT_EQ("", Lookup("nothing"));

    // One (physical name, version) pair per record that added a name.
    uint32_t count = 0;
    const char *const *physical = nullptr;
    const char *const *versions = nullptr;
    tvxi_Config_GetPhysicalNames(&count, &physical, &versions);
    std::vector<std::string> pairs;
    for (uint32_t i = 0; i < count; ++i)
        pairs.push_back(std::string(physical[i]) + ":" + versions[i]);
    // The pairs follow the reading order. kt51 appears three times because the versions differ,
    // and 09000 is absent because its record added no name.
    EXPECT_EQ((std::vector<std::string>{"kt51:02000", "kt51:03000", "kt51:01000", "other:1"}), pairs);

    // Read once per session: nothing is read again until the list is released.
    tree.WriteRootKvl({KvlModLine("new", "1")});
    // The call still returns 1, from the names already held, and the rewritten root file goes
    // unnoticed. After the release the same root path is read again, this time without the list,
    // so cpu is gone.
    EXPECT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 3, files.data()));
    EXPECT_EQ("", Lookup("new"));
    tvxi_Config_Release();
    EXPECT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    EXPECT_EQ("new new 1 " + root, Lookup("new"));
    EXPECT_EQ("", Lookup("cpu"));
}

TEST(KvlFiles, PlatformRecordsAndTheOrderOfTheirMessages)
{
    LibraryTree tree;
    std::string kvl = tree.WriteKvl("c.kvl", {
                                                 "%PLT",
                                                 KvlModLine("before", "1"),
                                                 "%PLT solaris",
                                                 KvlModLine("skipped", "1"),
                                                 "%PLT x86_linux extra",
                                                 KvlModLine("skipped2", "1"),
                                                 "%PLT X86_Linux",
                                                 KvlModLine("after", "1", {"a1"}),
                                                 "%MOD lonely",
                                             });
    std::string root = tree.WriteRootKvl({"# root", KvlModLine("rootmodel", "1")});
    std::string search = tree.AddSearchDir("search");
    SessionPaths paths(tree.Root(), {search});
    // This flag adds the message on the environment settings before the files are read and the
    // count of names for each file. The messages about bad records come without it.
    tvxi_Session_Flags |= kFlagTracePath;
    char *files[] = {kvl.data()};

    EXPECT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 1, files));
    auto messages = Drain();
    // The count of 3 for the first file is before, after and its alias a1. The skipped records and
    // the one with too few arguments do not count.
    EXPECT_EQ((std::vector<std::string>{
                  "Current environment variable settings that affect model searches:\n  KVL_HOME   is '" + tree.Root() +
                      "'.\n  KVL_PATH   is '" + search + "'.\n  KVL_CONFIG is '" + kvl + "'.\n",
                  Text122(kvl, 1, "%PLT", "Expect only one argument"),
                  "The kvl file '" + kvl +
                      "'\nspecifes a %PLT command on line 3 for the wrong platform.\nYou need the following command "
                      "for this platform:\n    %PLT x86_linux\n",
                  Text122(kvl, 5, "%PLT", "Expect only one argument"),
                  Text122(kvl, 9, "%MOD", "Too few arguments"),
                  "Kelvane file '" + kvl + "': found 3 unique model names.\n",
                  "Kelvane file '" + root + "': found 1 unique model names.\n",
              }),
              Texts(messages));
    std::vector<uint32_t> severities;
    for (const Queued &m : messages)
        severities.push_back(m.Severity);
    // The four complaints about the file carry 1, the same severity that message 122 has in the
    // tokenizer tests, and the three trace messages carry 3.
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 1, 1, 1, 3, 3}), severities);

    for (const char *name : {"before", "after", "a1", "rootmodel"})
        EXPECT_NE("", Lookup(name)) << name;
    for (const char *name : {"skipped", "skipped2", "lonely"})
        EXPECT_EQ("", Lookup(name)) << name;
}

TEST(KvlFiles, NoModelsAnywhere)
{
    LibraryTree tree;
    SessionPaths paths(tree.Root());
    tvxi_Session_Flags |= kFlagTracePath;
    // The result is 0 because no name is known after all files were tried, not because one file
    // failed to open.
    EXPECT_EQ(0, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    auto messages = Drain();
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ("Current environment variable settings that affect model searches:\n  KVL_HOME   is '" + tree.Root() +
                  "'.\n  KVL_PATH   is '<Not Set>'.\n  KVL_CONFIG is '<Not Set>'.\n",
              messages[0].Text);
    EXPECT_EQ("Failed to open the required List of Model Configurations (.kvl) file '" + tree.RootKvl() +
                  "'.\nFile is missing or not readable.\n",
              messages[1].Text);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[1].Severity);
    EXPECT_EQ("No models listed in any .kvl files. Check your KVL_HOME and\nKVL_CONFIG environment variables. You "
              "can use the KVL_COMMAND\nenvironment variable to see how the paths are searched.\nFor example, the "
              "csh command is\nsetenv KVL_COMMAND \"TracePath on;\"\n",
              messages[2].Text);
    EXPECT_EQ(121u, messages[2].Code);

    // A root file that defines nothing for this platform is read, and still no model is known.
    tree.WriteRootKvl({"%PLT solaris", KvlModLine("kt51", "01000")});
    tvxi_Session_Flags = 0;
    // The earlier call found no names, so this one reads the files again without a release in
    // between. With the trace flag cleared, only the wrong platform and the lack of models are
    // reported.
    EXPECT_EQ(0, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{131, 121}), DrainCodes());
}

TEST(KvlFiles, ManyNamesInAnyOrderStaySortedAndUnique)
{
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i)
        names.push_back("n" + std::to_string(i));
    // The fixed seed feeds the names in the same shuffled order on each run, so a failure can be
    // repeated.
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    std::vector<std::string> lines;
    // Each step takes eight names, one physical name and seven aliases. 400 is a multiple of 8, so
    // the iterator pair below never passes the end; another total would need to keep that.
    for (size_t i = 0; i < names.size(); i += 8) {
        std::vector<std::string> aliases(names.begin() + i + 1, names.begin() + i + 8);
        lines.push_back(KvlModLine(names[i], "1", aliases));
        // The same names again, in other letter case: already defined, nothing added.
        std::string upper = names[i];
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // Only the alias is new here. For n12 the record is N12 with version 2 and the alias N12x:
        // N12 is already defined as n12, yet N12x is added and refers to N12 version 2.
        lines.push_back(KvlModLine(upper, "2", {upper + "x"}));
    }
    LibraryTree tree;
    std::string root = tree.WriteRootKvl(lines);
    SessionPaths paths(tree.Root());
    tvxi_Session_Flags |= kFlagTracePath;
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    auto messages = Drain();
    ASSERT_EQ(2u, messages.size());
    // 400 names come from the 50 first records and 50 aliases ending in x from the repeats, which
    // makes 450. The other message is the one on the environment.
    EXPECT_EQ("Kelvane file '" + root + "': found 450 unique model names.\n", messages[1].Text);
    for (size_t i = 0; i < names.size(); ++i) {
        // Rounds down to the start of the group of eight, whose first name is the physical one:
        // the name at 13 belongs to the record that starts at 8.
        const std::string &physical = names[i - i % 8];
        EXPECT_EQ(names[i] + " " + physical + " 1 " + root, Lookup(names[i].c_str()));
    }
    std::string upper = names[0];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(upper + "x " + upper + " 2 " + root, Lookup((names[0] + "X").c_str()));
}

TEST(ModelNames, ModelColonVersionNamesAModelThatNoFileConfigures)
{
    LibraryTree tree;
    // Both versions name the test model library, which the two templates share.
    MdlFile records;
    records.LibraryFile = kTestModel.File;
    records.EntrySymbol = kTestModel.EntrySymbol;
    tree.InstallModel("kt51", "01000", records);
    tree.InstallModel("kt51", "02000", records);
    InstallTestModel(tree.PlatformLibDir());
    std::string root = tree.WriteRootKvl({KvlModLine("kt51", "01000", {"cpu"})});
    SessionPaths paths(tree.Root());
    tvxi_Session_Flags |= kFlagVerbose;
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));

    uint32_t v1 = tvxi_Config_AliasGetTemplate("cpu", TVX_APP_LOGIC);
    // Version 02000 is installed but not in the root file, so only the colon form can reach it.
    // The lookups below show that this request also records the name, with a placeholder where the
    // file path would be.
    uint32_t v2 = tvxi_Config_AliasGetTemplate("kt51:02000", TVX_APP_LOGIC);
    ASSERT_NE(TVX_MODEL_NONE, v1);
    ASSERT_NE(TVX_MODEL_NONE, v2);
    EXPECT_NE(v1, v2);
    EXPECT_EQ("kt51:02000 kt51 02000 <No '.kvl' file used>", Lookup("KT51:02000"));
    EXPECT_EQ("kt51 kt51 01000 " + root, Lookup("kt51")); // the configured name keeps its version
    // cpu and kt51 come from one record, with the same physical name and version, so they share
    // one template instead of creating two.
    EXPECT_EQ(v1, tvxi_Config_AliasGetTemplate("kt51", TVX_APP_LOGIC)); // the same template
    // The function returns the template of the name, and a caller that wants only this may pass
    // null for each output.
    EXPECT_EQ(v2, tvxi_Config_AliasGetName("kt51:02000", nullptr, nullptr, nullptr, nullptr));
    // The description's file name is the physical name with the version directly behind it, in the
    // platform directory of the model.
    EXPECT_EQ(tree.ModelsDir() + "/kt51/x86_linux/kt5102000.mdl", tvxi_Templates.Records[v2].MdlFile);
    EXPECT_EQ(tree.ModelsDir() + "/kt51", tvxi_Templates.Records[v2].ModelDirectory);
    EXPECT_TRUE(Drain().empty());

    // A model part that is not configured becomes a name of that version as well; the
    // first colon splits the name.
    tvxi_Config_AliasGetTemplate("fresh:1", TVX_APP_LOGIC);
    tvxi_Config_AliasGetTemplate("a:b:c", TVX_APP_LOGIC);
    // Neither model is installed, so both requests fail to give a usable one, and whatever they
    // reported is discarded. The names are recorded all the same, which is what the lookups check.
    Drain();
    EXPECT_EQ("fresh fresh 1 <No '.kvl' file used>", Lookup("fresh"));
    EXPECT_EQ("a:b:c a b:c <No '.kvl' file used>", Lookup("a:b:c"));

    // Not such names: unknown, reported only under Verbose.
    for (const char *name : {":02000", "kt51:", ":", "plain"}) {
        // A colon counts only with text on both sides of it. The first three names lack the model
        // part, the version part or both, and the last has no colon.
        EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate(name, TVX_APP_LOGIC)) << name;
        EXPECT_EQ((std::vector<std::string>{"Model '" + std::string(name) + "' is not found in any kvl file.\n"}),
                  Texts(Drain()));
        EXPECT_EQ("", Lookup(name));
    }
    tvxi_Session_Flags = 0;
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("plain", TVX_APP_LOGIC));
    // A null name is answered with no model and, like an unknown name, with no message while
    // Verbose is off.
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate(nullptr, TVX_APP_LOGIC));
    EXPECT_TRUE(Drain().empty());

    // Parts that are too long, or that would leave the model directory, are refused; a
    // control character shows as '?'.
    std::string hundred(100, 'm');
    // 100 characters are one too many for either part. The slash is refused on both sides of the
    // colon, since both parts go into a path.
    for (const std::string &name : std::vector<std::string>{hundred + ":1", "kt51:" + hundred, "kt51:../../secret", "../kt51:1", "kt51:a\tb"}) {
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), '\t', '?');
        EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate(name.c_str(), TVX_APP_LOGIC)) << name;
        auto messages = Drain();
        ASSERT_EQ(1u, messages.size()) << name;
        EXPECT_EQ(10u, messages[0].Code);
        EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
        EXPECT_EQ(TVX_MSGTYPE_OTHER, messages[0].Type);
        EXPECT_EQ("TAVRE protocol:\nBad argument to TAVRE function that requests a model name: argument ModelName = " +
                      shown + "\n",
                  messages[0].Text);
        EXPECT_EQ("", Lookup(name.c_str()));
    }
    // The limit applies to each part, not to the whole: 99 characters on either side of the colon
    // make a name of 199, and it is accepted. No such model is installed, so the test looks at the
    // recorded name and not at the template.
    std::string longest = std::string(99, 'm') + ":" + std::string(99, 'v');
    tvxi_Config_AliasGetTemplate(longest.c_str(), TVX_APP_LOGIC);
    EXPECT_NE("", Lookup(longest.c_str()));
}

TEST(ModelNames, AModelWhoseDescriptionIsMissingStaysUnusable)
{
    LibraryTree tree;
    std::string modelDir = tree.InstallModel("kt51", "01000");
    // kt51 exists on disk only as 01000 while the file asks for 03000, and kt51x has no model
    // directory at all. These are two different failures.
    tree.WriteRootKvl({KvlModLine("kt51", "03000", {"cpu"}), KvlModLine("kt51x", "1")});
    SessionPaths paths(tree.Root());
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));

    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("cpu", TVX_APP_LOGIC));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    // The message names the alias that was asked for, but the path is built from the physical name
    // and the configured version.
    EXPECT_EQ("The kvl file '" + tree.RootKvl() + "'\nspecified that model 'cpu' should be version '03000',\nbut "
              "Ostrel cannot open '" + modelDir + "/x86_linux/kt5103000.mdl'.\nThe TAVRE Library Manager can check "
              "your installed models.\n",
              messages[0].Text);
    // Not found again in this session, even for a version that exists.
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("cpu", TVX_APP_LOGIC));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("kt51:01000", TVX_APP_LOGIC));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("kt51x", TVX_APP_LOGIC)); // no model directory
    EXPECT_TRUE(Drain().empty());
}

// A usable template whose library is not loaded (its use of the library was dropped)
// gets its library from the model's platform directory or the root's library directory;
// without one it becomes unusable, and the creation's failure is reported.
TEST(ModelNames, UsableTemplateWithoutLibraryIsLoadedAgain)
{
    LibraryTree tree;
    MdlFile records1, records2;
    records1.LibraryFile = "kt51.so";
    records1.EntrySymbol = kTestModel.EntrySymbol;
    records2.LibraryFile = "kt52.so";
    records2.EntrySymbol = kTestModel2.EntrySymbol;
    tree.InstallModel("kt51", "01000", records1);
    std::string model2 = tree.InstallModel("kt52", "01000", records2);
    tree.WriteRootKvl({KvlModLine("kt51", "01000"), KvlModLine("kt52", "01000")});
    InstallTestModel(tree.PlatformLibDir(), kTestModel, "kt51.so");
    // kt52.so goes into the model's own platform directory and kt51.so into the root's library
    // directory, so both places of the search are used.
    std::string library2 = InstallTestModel(model2 + "/x86_linux", kTestModel2, "kt52.so");
    SessionPaths paths(tree.Root());
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    uint32_t t1 = tvxi_Config_AliasGetTemplate("kt51", TVX_APP_LOGIC);
    uint32_t t2 = tvxi_Config_AliasGetTemplate("kt52", TVX_APP_GENERAL);
    ASSERT_NE(TVX_MODEL_NONE, t1);
    ASSERT_NE(TVX_MODEL_NONE, t2);
    ASSERT_TRUE(Drain().empty());
    // Brings both templates into the state under test: still usable, but with their use of the
    // library given up and no entry address. The next request must then load the library again.
    for (uint32_t t : {t1, t2}) {
        tvxi_Template_Unload(tvxi_Templates.Records[t].EntrySymbol);
        tvxi_Templates.Records[t].EntryAddress = nullptr;
    }
    // Only the file of kt52 is removed, so the reload succeeds for kt51 and fails for kt52.
    std::remove(library2.c_str());

    // The same index must come back: the existing template gets its library again and no second
    // one is made, so indexes held elsewhere stay valid.
    EXPECT_EQ(t1, tvxi_Config_AliasGetTemplate("kt51", TVX_APP_LOGIC));
    EXPECT_NE(nullptr, tvxi_Templates.Records[t1].EntryAddress);
    EXPECT_TRUE(Drain().empty());

    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("kt52", TVX_APP_GENERAL));
    EXPECT_EQ(1u, tvxi_Templates.Records[t2].State);
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("The kvl file '" + tree.RootKvl() + "'\nspecified that model 'kt52' should be version '01000'.\n"
              "Ostrel therefore read the mdl file '" + model2 + "/x86_linux/kt5201000.mdl'\nand found that the "
              "model's Main Shared Library (MLB) is\n'kt52.so' for Application Type 'G'.\nOstrel can't find a file "
              "name 'kt52.so' in either the directory\n'" + model2 + "/x86_linux' or '" + tree.PlatformLibDir() +
              "'.\n",
              messages[0].Text);
    // The state set by the first failure is kept, so a further request is refused without
    // searching or reporting again.
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("kt52", TVX_APP_GENERAL));
    EXPECT_TRUE(Drain().empty());
}

// Names that become paths may not leave their directory, and no name may carry control
// characters: a configuration record holding one is refused with message 122, a host's
// name with message 10, whatever Verbose says, the name shown with '?' for each control
// character.
TEST(ModelNames, UnsafeNamesAreRefusedWithTheirMessage)
{
    LibraryTree tree;
    // Each of the first four records has one bad name, and that costs the whole record. In the
    // third, the physical name and version are fine, but the alias holds an escape character, so
    // kt51 is not defined either.
    std::string root = tree.WriteRootKvl({
        KvlModLine("kt51", "../../../../tmp/x", {"cpu"}),
        KvlModLine("..", "01000"),
        KvlModLine("kt51", "01000", {"cpu\x1b[2J"}),
        KvlModLine("a/b", "01000"),
        KvlModLine("good", "01000"),
    });
    SessionPaths paths(tree.Root());
    tvxi_Session_Flags = 0;
    // The result is 1 because the last record is good; a refused record does not stop the reading
    // of its file.
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    EXPECT_EQ((std::vector<std::string>{Text122(root, 1, "%MOD", "Unsafe name '../../../../tmp/x'"),
                                        Text122(root, 2, "%MOD", "Unsafe name '..'"),
                                        Text122(root, 3, "%MOD", "Unsafe name 'cpu?[2J'"),
                                        Text122(root, 4, "%MOD", "Unsafe name 'a/b'")}),
              Texts(Drain()));
    for (const char *name : {"kt51", "cpu", ".."})
        EXPECT_EQ("", Lookup(name)) << name << ": a refused record names nothing";
    EXPECT_NE("", Lookup("good"));

    struct HostName {
        std::string name;
        std::string shown;
    };
    // The message shows at most 256 characters of a name and then three dots. In the second name
    // the escape and the line feed each turn into '?', while the printable "[2J" between them
    // stays.
    for (const HostName &c : {HostName{std::string(100 * 1024, 'm'), std::string(256, 'm') + "..."},
                              HostName{"kt51\x1b[2J\n", "kt51?[2J?"}}) {
        EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate(c.name.c_str(), TVX_APP_LOGIC));
        EXPECT_EQ((std::vector<std::string>{"TAVRE protocol:\nBad argument to TAVRE function that requests a model "
                                            "name: argument ModelName = " + c.shown + "\n"}),
                  Texts(Drain()));
    }
}

// A FIFO where a configuration or description file is expected is refused at once, with
// the message of a file that cannot be read.
TEST(KvlFiles, AFifoInPlaceOfAFileIsRefusedAtOnce)
{
    alarm(30); // a reader that waits on the FIFO ends the test here, not at the time-out
    LibraryTree tree;
    std::string modelDir = tree.InstallModel("kt51", "01000");
    const std::string mdl = modelDir + "/x86_linux/kt5101000.mdl";
    std::remove(mdl.c_str());
    // mkfifo fails on a path that exists, so the description file written by InstallModel has to
    // be removed first.
    ASSERT_EQ(0, mkfifo(mdl.c_str(), 0600));
    ASSERT_EQ(0, mkfifo("config.kvl", 0600));
    ASSERT_EQ(0, mkfifo(tree.RootKvl().c_str(), 0600));
    SessionPaths paths(tree.Root());
    char config[] = "config.kvl";
    char *files[] = {config};

    EXPECT_EQ(0, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 1, files));
    // One 89 for the listed file and one for the root file, then 121 because no names were found.
    EXPECT_EQ((std::vector<uint32_t>{89, 89, 121}), DrainCodes());

    // The FIFO must go before the root file is written: opening it for writing would wait for a
    // reader that never comes.
    std::remove(tree.RootKvl().c_str());
    tree.WriteRootKvl({KvlModLine("kt51", "01000")});
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    EXPECT_EQ(TVX_MODEL_NONE, tvxi_Config_AliasGetTemplate("kt51", TVX_APP_LOGIC));
    EXPECT_EQ((std::vector<std::string>{"The kvl file '" + tree.RootKvl() + "'\nspecified that model 'kt51' should be "
                                        "version '01000',\nbut Ostrel cannot open '" + mdl + "'.\nThe TAVRE Library "
                                        "Manager can check your installed models.\n"}),
              Texts(Drain()));
    // Cancels the pending alarm, which would otherwise end the process during a later test.
    alarm(0);
}

// A line over the shared cap stops the reading of its file with a message; what came
// before stays, and a description file that could not be read to its end describes no
// model.
TEST(KvlFiles, ALineOverTheCapStopsTheReadingOfItsFile)
{
    LibraryTree tree;
    const std::string huge(kSubsLineCap + 1, 'x');
    // The second line is over the cap by its key as well as by the extra character. The record
    // after it is valid and is lost only because reading has stopped.
    std::string root = tree.WriteRootKvl({KvlModLine("before", "1"), "%MOD " + huge, KvlModLine("after", "1")});
    SessionPaths paths(tree.Root());
    // The result is still 1, since "before" was defined ahead of the long line.
    ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr));
    auto messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, messages[0].Severity);
    EXPECT_EQ("File '" + root + "', Line 2 is longer than 1048576 characters: the rest of the file is not read.\n",
              messages[0].Text);
    EXPECT_NE("", Lookup("before"));
    EXPECT_EQ("", Lookup("after"));

    std::vector<ConfigRecord> records;
    FILE *file = std::tmpfile();
    const std::string text = "%MOD a 1\n%MLB L a.so vx_a 0\n" + huge + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    const char *keys[] = {"%MOD", "%MLB", "%LLB"};
    // The long line holds no key, yet it stops the reader as well. The result is 0, although the
    // two records before it have been delivered, so a caller must check the result and not just
    // the records.
    EXPECT_EQ(0, tvxi_Config_GetMdlTokens(file, "a.mdl", 3, keys, &records));
    std::fclose(file);
    EXPECT_EQ(2u, records.size());
    EXPECT_EQ((std::vector<uint32_t>{0}), DrainCodes());
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Compilers announce the address sanitizer in two ways, by a macro or through __has_feature. The
// latter is evaluated only where it is defined, since elsewhere the expression would not compile.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A /proc/self/status figure in bytes.
size_t StatusBytes(const char *Field)
{
    // Field must include the colon, so that only the line of that figure matches. strtoul skips
    // the blanks and stops at the unit: "VmRSS:  2048 kB" gives 2048, returned as 2097152 bytes.
    // If the file cannot be opened, the result is 0.
    FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    size_t kilobytes = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, Field, std::strlen(Field)) == 0)
            kilobytes = std::strtoul(line + std::strlen(Field), nullptr, 10);
    if (status)
        std::fclose(status);
    return kilobytes * 1024;
}

// The growth of the peak resident memory while Work runs.
size_t PeakGrowth(const std::function<void()> &Work)
{
    // Writing 5 to clear_refs starts the peak afresh from the memory in use now.
    FILE *clear = std::fopen("/proc/self/clear_refs", "w");
    // The largest value makes the caller's upper bound fail, so a system where the peak cannot be
    // reset does not pass unmeasured.
    if (!clear)
        return SIZE_MAX;
    std::fputs("5", clear);
    // The write is buffered and reaches the kernel at the close, so the close must come before the
    // first figure is taken and before Work runs.
    std::fclose(clear);
    const size_t before = StatusBytes("VmRSS:");
    Work();
    const size_t peak = StatusBytes("VmHWM:");
    // The figures are unsigned, so a peak below the starting value has to be caught before the
    // subtraction wraps to a huge number.
    return peak > before ? peak - before : 0;
}

} // namespace

// A large configuration file takes memory in proportion to the names it defines, not to
// its size: the same record repeated costs nearly nothing, distinct names a few times
// their bytes.  (Holding every record of the file at once took about seven times the
// file in either case.)
TEST(KvlFiles, ALargeFileTakesMemoryForTheNamesItDefinesOnly)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' own bookkeeping hides the figure";
    LibraryTree tree;
    SessionPaths paths(tree.Root());
    struct Case {
        const char *Line; // "%d" numbers each line
        size_t Share;     // the most the peak may grow, in times the file's size
    } cases[] = {
        {"%%MOD tmodel 01000 alias\n", 0},
        {"%%MOD model%d 01000\n", 4},
    };
    // With 24 MB of text and 4 MB of slack, the repeated record may raise the peak by 4 MB and the
    // distinct names by about 4 * 24 + 4 = 100 MB.
    constexpr size_t kSize = 24u << 20;
    constexpr size_t kSlack = 4u << 20;
    for (const Case &c : cases) {
        std::string text;
        // The loop may pass kSize by at most one line, and a line fits in 64 bytes, so the string
        // never grows while it is filled.
        text.reserve(kSize + 64);
        char line[64];
        for (int n = 0; text.size() < kSize; ++n) {
            // The line is a format, hence the doubled percent signs. The first one has no place
            // for the number, and an argument left over is ignored.
            std::snprintf(line, sizeof line, c.Line, n);
            text += line;
        }
        tree.WriteRootKvl({text});
        // The text is already in memory when the measurement starts, so it counts towards the
        // starting figure and not the growth. ASSERT leaves only the lambda, and the comparison
        // below still runs.
        const size_t grown = PeakGrowth([&] { ASSERT_EQ(1, tvxi_Config_FindKvlFiles(tree.Root().c_str(), 0, nullptr)); });
        EXPECT_LE(grown, c.Share * text.size() + kSlack)
            << c.Line << ": " << grown / (1 << 20) << " MB for a file of " << text.size() / (1 << 20) << " MB";
        // Without the release the second case would be answered from the names of the first, and
        // its file would not be read at all.
        tvxi_Config_Release();
        Drain();
    }
}
