/*
 * kt51_bench.h - a test bench for the simulator-side tasks on kt51's runtime alone.
 *
 * TaskBench stands where an HDL simulator would: it lays out a library tree under the
 * working directory (libtavre.so in lib/x86_linux.lib, the test model "tmodel" and kt51
 * installed and named by data/x86_linux.kvl), points KVL_HOME at it, binds libtavre
 * through tvx_provide and begins a logic session: the tasks use that session and never
 * begin one.  Tests then make nets and registers, elaborate task calls with typed
 * arguments in HDL scopes, schedule stimulus at absolute times, run the runtime up to a
 * time, and read back every value change of the nets they watch and what the runtime
 * printed.
 */
#ifndef KT51_TESTS_KT51_BENCH_H
#define KT51_TESTS_KT51_BENCH_H

#include "rt/qtr_rt.h"
#include "rt/qtr_tf.h"

#include "library_tree.h"
#include "testmodel_tree.h"
#include "tvx_tavre_option2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kt51bench {

class TaskBench {
public:
    TaskBench();
    ~TaskBench();
    TaskBench(const TaskBench &) = delete;
    TaskBench &operator=(const TaskBench &) = delete;

    const tvx_EntryTable &tvx() const { return *tvx_EP; }
    const tavre_test::LibraryTree &tree() const { return tree_; }
    /* The control block of the test model that the session library loads. */
    tavre_test::TestModel &testModel() { return *testModel_; }
    /* Installs a further copy of a built test model as the model `name` (version 01000),
     * adds it to the configuration and opens its control block; before the session's first
     * model creation, which reads the configuration.  The session library opens one
     * library per entry symbol: each model needs a copy that no other model uses. */
    tavre_test::TestModel &addTestModel(const std::string &name,
                                        const tavre_test::TestModelCopy &copy = tavre_test::kTestModel);

    /* A net (or register) of `width` bits, X at first. */
    QtrNet *net(const std::string &path, uint32_t width = 1, bool reg = false);
    QtrNet *reg(const std::string &path, uint32_t width = 1) { return net(path, width, true); }
    /* Elaborates a call of `task` in the HDL instance `scope`, at the current time. */
    QtrTaskInst *call(const char *task, const char *scope, const std::vector<QtrTaskArg> &args);

    /* Gives `net` the value `bits` (most significant bit first: 0, 1, x, z; a short text
     * fills the upper bits with 0) at the absolute time `time`. */
    void at(uint64_t time, QtrNet *net, const std::string &bits);
    /* Runs the runtime up to `time`, that time step included. */
    void run(uint64_t time);

    /* Records every change of these nets from now on. */
    void watch(const std::vector<QtrNet *> &nets);
    /* The recorded changes since the last call, as "<time> <path> <bits>". */
    std::vector<std::string> changes();

    /* What the runtime printed since the last call: display output, and errors and
     * warnings. */
    std::string display();
    std::string errors();

    /* The value of model `id`'s attribute `name` ("<none>" when the model has none). */
    std::string attribute(uint32_t id, const char *name) const;
    /* The queued session messages as "<code>: <text>" lines. */
    std::string sessionMessages() const;

    /* One scheduled change of a net. */
    struct Stimulus;

private:
    tavre_test::LibraryTree tree_;
    std::unique_ptr<tavre_test::TestModel> testModel_;
    std::vector<std::unique_ptr<tavre_test::TestModel>> moreModels_;
    std::vector<std::string> kvlLines_;
    std::vector<std::unique_ptr<Stimulus>> stimuli_;
};

/* Task arguments: a string literal, a net or register. */
inline QtrTaskArg str(const char *s) { return QtrTaskArg::str(s); }
inline QtrTaskArg of(QtrNet *n) { return QtrTaskArg::of(n); }

/* A hook of the test model (its data: the TestModel) that sends two model messages
 * through the session library: a Trace "traced along" and an Error "went wrong". */
int SendTraceAndError(void *testModel, tvxtm_Call *call);

/* The text of a net: its bits, most significant first. */
std::string bitsOf(const QtrNet *net);
/* The string a register holds: eight bits a character, the last one in the lowest byte,
 * zero bytes left out. */
std::string textOf(const QtrNet *net);

} // namespace kt51bench

#endif /* KT51_TESTS_KT51_BENCH_H */
