/*
 * zsc_fixture.cpp - the library tree and the kwelm_model stub of the adaptor's tests.
 */
#include "zsc_fixture.h"

#include "zsc_TavreSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zsctest {

// Builds the directory tree and environment the adaptor's tests run in, and answers the records
// posted to the function model. The constructor clears inherited KVL variables, installs the
// chosen models, writes one root file naming them and sets KVL_HOME last, so it has to finish
// before a module or channel begins the session. KwelmStub::Answer then turns its settable fields
// into answers, using up the pending counts as it goes.
AdaptorLibrary::AdaptorLibrary(const Options &options) : tree_(options.directory)
{
    for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
        unsetenv(name);
    setenv("SYSTEMC_DISABLE_COPYRIGHT_MESSAGE", "1", 1);
    tree_.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    std::vector<std::string> kvl = {tavre_test::KvlModLine("tmodel", "01000")};
    tmodel_ = std::make_unique<tavre_test::TestModel>(tavre_test::AddTestModel(tree_));
    if (options.kwelm) {
        const tavre_test::TestModelCopy kwelm{tavre_test::kTestModel3.File, tavre_test::kTestModel3.EntrySymbol,
                                              "kwelm_model", "01000"};
        kwelm_ = std::make_unique<tavre_test::TestModel>(tavre_test::AddTestModel(tree_, kwelm));
        kvl.push_back(tavre_test::KvlModLine("kwelm_model", "01000"));
    }
    if (options.kt51) {
        tavre_test::MdlFile kt51;
        kt51.LibraryFile = "kt51.so";
        kt51.EntrySymbol = "vx_kt5101000";
        tree_.PlaceLibrary(KT51_SO, tree_.InstallModel("kt51", "01000", kt51), "kt51.so");
        kvl.push_back(tavre_test::KvlModLine("kt51", "01000"));
    }
    tree_.WriteRootKvl(kvl);
    setenv("KVL_HOME", tree_.Root().c_str(), 1);
}

std::vector<tavre_test::FakeFunctionModel::Post> KwelmStub::postsOf(uint32_t code) const
{
    std::vector<Post> out;
    for (const Post &p : posts)
        if (!p.ints.empty() && p.ints[0] == code)
            out.push_back(p);
    return out;
}

int32_t KwelmStub::Answer(const Post &post, Buffers &b)
{
    const uint32_t code = post.ints.empty() ? 0 : post.ints[0];
    // Looked up before anything else, so a failing command takes no tag and uses up no pending
    // count.
    if (const auto fail = failWith.find(code); fail != failWith.end())
        return fail->second;
    uint32_t word1 = 0;
    switch (code) {
    case kGetInstHandle:
        word1 = handle;
        break;
    case kPostCmd:
        word1 = ++lastTag_;
        break;
    case kGetResult:
        if (resultsPending) {
            --resultsPending;
            break;
        }
        word1 = 1;
        *b.logicCount = uint32_t(std::min<size_t>(resultValues.size(), b.logicCapacity));
        // The count was cut to the caller's room above: six values into a capacity of four copy
        // four.
        std::copy(resultValues.begin(), resultValues.begin() + *b.logicCount, b.logic);
        break;
    case kValidCmdTag:
        word1 = commandsPending ? 1 : 0;
        if (commandsPending)
            --commandsPending;
        break;
    default:
        break;
    }
    // Word 1 is written only where it has room. The count is raised to cover it but not lowered,
    // so a record of seven words keeps its seven.
    if (b.intCapacity > 1) {
        b.ints[1] = word1;
        if (*b.intCount < 2)
            *b.intCount = 2;
    }
    return 0;
}

std::string DrainedMessages()
{
    static const char *const severities[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    std::string out;
    // A text without a newline is taken whole, since substr accepts npos; a severity above 4
    // prints as "?".
    for (const ZscDrainedMessage &m : zsc_session_messages())
        out += std::string(m.severity < 5 ? severities[m.severity] : "?") + " " + std::to_string(m.code) + ": " +
               m.text.substr(0, m.text.find('\n')) + "\n";
    return out;
}

} // namespace zsctest
