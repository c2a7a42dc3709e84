/*
 * zsc_fixture.h - what the SystemC adaptor's tests stand on.
 *
 * AdaptorLibrary lays out a library tree under the test's working directory (libtavre.so
 * in lib/x86_linux.lib; the configurable test model as "tmodel"; a second copy of it as
 * the function model "kwelm_model", unless the test leaves it out; kt51 when asked) and
 * points KVL_HOME at it.  The adaptor's modules and channels then begin the session
 * themselves through the library's ready ZSC_TavreSession (zsc_TavreSession.h).  One
 * per test: each test runs in a process of its own, and SystemC elaborates once.
 *
 * KwelmStub is a small bus-functional model behind "kwelm_model"'s dispatch record: it
 * logs every record (FakeFunctionModel::posts) and answers the channel's commands.
 */
#ifndef ZSC_TESTS_ZSC_FIXTURE_H
#define ZSC_TESTS_ZSC_FIXTURE_H

#include "fake_function_model.h"
#include "library_tree.h"
#include "testmodel_tree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zsctest {

class AdaptorLibrary {
public:
    struct Options {
        bool kwelm = true;
        bool kt51 = false;
        std::string directory = "kvl_home"; /* under the working directory */
    };
    AdaptorLibrary() : AdaptorLibrary(Options{}) {}
    explicit AdaptorLibrary(const Options &options);

    const tavre_test::LibraryTree &tree() const { return tree_; }
    /* The control blocks of the test model's two installed copies. */
    tavre_test::TestModel &tmodel() { return *tmodel_; }
    tavre_test::TestModel &kwelm() { return *kwelm_; }

private:
    tavre_test::LibraryTree tree_;
    std::unique_ptr<tavre_test::TestModel> tmodel_, kwelm_;
};

/* The commands the stub tells apart (word 0 of a record). */
enum StubCommand : uint32_t {
    kPostCmd = 101,
    kGetResult = 102,
    kClearBfm = 104,
    kSynchBfm = 108,
    kValidCmdTag = 111,
    kGetInstHandle = 601,
};

class KwelmStub : public tavre_test::FakeFunctionModel {
public:
    explicit KwelmStub(Accessors accessors = Accessors::None) : FakeFunctionModel(accessors) {}

    /* What the stub answers; word 1 of every answer:
     *  601 the handle; 101 the next tag (1, 2, ...); 102 0 for the first
     *  resultsPending queries, then 1 with resultValues (command-model codes); 111 1
     *  (still running) for the first commandsPending queries, then 0; others 0. */
    uint32_t handle = 7;
    unsigned resultsPending = 0;
    std::vector<uint32_t> resultValues;
    unsigned commandsPending = 0;
    /* A status for a command code: the record is left as it came. */
    std::map<uint32_t, int32_t> failWith;

    /* The records of one command code, in order. */
    std::vector<Post> postsOf(uint32_t code) const;

protected:
    int32_t Answer(const Post &post, Buffers &buffers) override;

private:
    uint32_t lastTag_ = 0;
};

/* Every line the session printed is also in its log: the drained messages as
 * "<severity> <code>: <first line>" lines. */
std::string DrainedMessages();

} // namespace zsctest

#endif /* ZSC_TESTS_ZSC_FIXTURE_H */
