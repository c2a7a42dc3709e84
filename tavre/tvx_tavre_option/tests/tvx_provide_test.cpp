// The client loader: binding libtavre from the library tree that KVL_HOME names, the
// errors of each step, the slots of the filled table, and the second, independent copy.

#include "tvx_tavre_option2.h"

#include "library_tree.h"
#include "testmodel_tree.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using tavre_test::LibraryTree;

struct FreeText {
    void operator()(char *p) const { std::free(p); }
};
using OwnedText = std::unique_ptr<char, FreeText>;

std::string Text(const OwnedText &t) { return t ? t.get() : "<none>"; }

// True when an object whose path ends in `tail` is loaded in this process.
bool Loaded(const std::string &tail)
{
    struct Search {
        std::string tail;
        bool found;
    } search{tail, false};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() >= s->tail.size() && name.compare(name.size() - s->tail.size(), s->tail.size(), s->tail) == 0)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// A library tree whose lib/x86_linux.lib/libtavre.so is a copy of `library` (none when
// empty), named by KVL_HOME.
class Tree {
public:
    explicit Tree(const std::string &library, const std::string &name = "kvl_home") : tree_(name)
    {
        if (!library.empty())
            tree_.PlaceLibrary(library, "", "libtavre.so");
        setenv("KVL_HOME", tree_.Root().c_str(), 1);
    }
    const LibraryTree &tree() const { return tree_; }
    std::string libtavre() const { return tree_.PlatformLibDir() + "/libtavre.so"; }

private:
    LibraryTree tree_;
};

OwnedText Provide(tvx_EntryTable *&result)
{
    char *error = reinterpret_cast<char *>(1); // the loader must overwrite it
    result = tvx_provide(&error);
    return OwnedText(error);
}

TEST(TvxProvide, WithoutKvlHomeNothingIsLoaded)
{
    for (const char *home : {static_cast<const char *>(nullptr), ""}) {
        if (home)
            setenv("KVL_HOME", home, 1);
        else
            unsetenv("KVL_HOME");
        tvx_EntryTable *table = nullptr;
        OwnedText error = Provide(table);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(tvx_EP, nullptr);
        EXPECT_EQ(Text(error), "Environment Variable KVL_HOME must be defined");
    }
    EXPECT_FALSE(Loaded("libtavre.so"));
}

TEST(TvxProvide, MissingLibraryNamesThePathAndTheLoadersReason)
{
    Tree tree("");
    // A long root as well: the path is built without a fixed buffer.
    std::string longRoot;
    while (longRoot.size() < 5000)
        longRoot += "/no_such_directory";
    for (const std::string &home : {tree.tree().Root(), longRoot}) {
        setenv("KVL_HOME", home.c_str(), 1);
        tvx_EntryTable *table = nullptr;
        OwnedText error = Provide(table);
        EXPECT_EQ(table, nullptr);
        const std::string prefix = "Error loading shared library " + home + "/lib/x86_linux.lib/libtavre.so: ";
        ASSERT_EQ(Text(error).compare(0, prefix.size(), prefix), 0) << Text(error).substr(0, 200);
        EXPECT_GT(Text(error).size(), prefix.size()) << "the loader's own reason follows";
    }
}

TEST(TvxProvide, LibraryWithoutGetFunctionIsClosedAgain)
{
    // The test model is a shared library, but no session library.
    Tree tree(tavre_test::TestModelBuildPath());
    tvx_EntryTable *table = nullptr;
    OwnedText error = Provide(table);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(tvx_EP, nullptr);
    const std::string text = Text(error);
    const std::string prefix = "Could not find symbol tvx_Session_GetFunction in " + tree.libtavre() + ": ";
    const std::string suffix = " (corrupted file or wrong version)";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    ASSERT_GT(text.size(), prefix.size() + suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    EXPECT_FALSE(Loaded(tree.libtavre()));
}

// Calls slot `slot` of a table, typed as the caller says.
template <typename Fn>
Fn Slot(const tvx_EntryTable *table, uint32_t slot)
{
    return reinterpret_cast<Fn>(reinterpret_cast<const tvx_Function *>(table)[slot]);
}

// The queued session messages as "code: line line ...", each ended by a newline.
std::string Drain(const tvx_EntryTable *table)
{
    std::string out;
    while (table->tvx_Session_GetMessageStatus()) {
        out += std::to_string(table->tvx_Message_GetCode()) + ":";
        uint32_t lines = 0;
        const char **text = nullptr;
        table->tvx_Message_GetText(&lines, &text);
        for (uint32_t i = 0; i < lines; ++i)
            out += std::string(" ") + text[i];
        out += "\n";
        table->tvx_Message_Release();
    }
    return out;
}

TEST(TvxProvide, BoundTableCreatesModelsEndsSessionsAndStubsItsEmptySlots)
{
    Tree tree(TAVRE_SO);
    tavre_test::AddTestModel(tree.tree());
    tree.tree().WriteRootKvl({tavre_test::KvlModLine("tmodel", "01000")});

    tvx_EntryTable *table = nullptr;
    OwnedText error = Provide(table);
    ASSERT_NE(table, nullptr) << Text(error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(tvx_EP, table);
    EXPECT_TRUE(Loaded(tree.libtavre()));

    table->tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "loader test");
    Drain(table); // the banner note
    uint32_t id = TVX_MODEL_NONE;
    Slot<int (*)(const char *, uint32_t *)>(table, 79)("tmodel", &id);
    EXPECT_EQ(id, 0u) << Drain(table);
    Drain(table);

    // The version-1-only slots answer with the stub for unknown names.
    for (uint32_t slot : {37u, 41u, 47u, 61u, 62u, 87u, 102u}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(Slot<int (*)()>(table, slot)(), 1);
        ASSERT_EQ(table->tvx_Session_GetMessageStatus(), 1);
        EXPECT_EQ(table->tvx_Message_GetSeverity(), TVX_SEVERITY_FATAL);
        EXPECT_EQ(table->tvx_Message_GetCode(), 0u);
        uint32_t lines = 0;
        const char **text = nullptr;
        table->tvx_Message_GetText(&lines, &text);
        ASSERT_EQ(lines, 2u);
        EXPECT_STREQ(text[0], "Application called a non-existent TAVRE Interface function.");
        EXPECT_STREQ(text[1], "Check that you have the correct version of libtavre.");
        table->tvx_Message_Release();
    }

    EXPECT_EQ(Slot<int (*)()>(table, 80)(), 0);
    // Without a session, creation is refused with Fatal message 5.
    id = 0;
    EXPECT_EQ(Slot<int (*)(const char *, uint32_t *)>(table, 79)("tmodel", &id), 1);
    EXPECT_EQ(id, TVX_MODEL_NONE);
    EXPECT_EQ(table->tvx_Message_GetCode(), 5u);
}

TEST(TvxProvide, RefusalOfTheSessionLibraryIsTheErrorAndKeepsTheEarlierTable)
{
    Tree good(TAVRE_SO, "good");
    tvx_EntryTable *first = nullptr;
    OwnedText none = Provide(first);
    ASSERT_NE(first, nullptr) << Text(none);
    const tvx_EntryTable before = *first;

    Tree refusing(FAKE_GETFUNCTION_SO, "refusing");
    tvx_EntryTable *second = nullptr;
    OwnedText error = Provide(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(tvx_EP, nullptr);
    // The session library's own text, handed over to be freed with free().
    EXPECT_EQ(Text(error), "TAVRE Function tvx_Session_GetFunction: refused by the stand-in library\n");
    // What an earlier caller holds still calls the library it bound.
    EXPECT_EQ(std::memcmp(first, &before, sizeof before), 0);
    EXPECT_EQ(first->tvx_Session_GetMessageStatus(), 0);

    // A null error address is allowed; the text is then dropped.
    EXPECT_EQ(tvx_provide(nullptr), nullptr);
}

TEST(TvxProvide, SecondCopyHasATableOfItsOwn)
{
    Tree tree(TAVRE_SO);
    char *error = nullptr;
    ASSERT_NE(tvx_provide(&error), nullptr) << (error ? error : "");
    EXPECT_EQ(vxm_tvx_EP, nullptr);

    ASSERT_NE(vxm_tvx_provide(&error), nullptr) << (error ? error : "");
    EXPECT_EQ(error, nullptr);
    ASSERT_NE(vxm_tvx_EP, nullptr);
    EXPECT_NE(vxm_tvx_EP, tvx_EP);
    // One library, loaded once: both tables hold its functions.
    EXPECT_EQ(std::memcmp(vxm_tvx_EP, tvx_EP, sizeof(tvx_EntryTable)), 0);

    // A failure of one copy leaves the other bound.
    unsetenv("KVL_HOME");
    EXPECT_EQ(vxm_tvx_provide(&error), nullptr);
    std::free(error);
    EXPECT_EQ(vxm_tvx_EP, nullptr);
    EXPECT_NE(tvx_EP, nullptr);
}

} // namespace
