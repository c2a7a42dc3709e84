/*
 * kt51_bench.cpp - the test bench of the simulator-side tasks (kt51_bench.h).
 */
#include "kt51_bench.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kt51bench {

namespace {

// Text and value changes gathered since they were last taken. The simulator's callbacks carry no
// bench pointer, so sink and the watch task write to this one shared object, and display(),
// errors() and changes() empty their part of it.
struct Captured {
    std::string display, errors;
    std::vector<std::string> changes;
};

Captured &captured()
{
    static Captured c;
    return c;
}

// Kind 0 goes to display and any other kind to errors. Pieces are joined as they come, with no
// separator added.
void sink(int kind, const char *text) { (kind == 0 ? captured().display : captured().errors) += text; }

std::string timeNow() { return std::to_string(qtrTime64(qtr_clock)); }

/* "$bench_watch": records every change of its arguments. */
const QtrTask kWatchTask = {
    "$bench_watch",
    nullptr,
    [](int, int) { return qtr_tf_asynchon(); },
    [](int, int reason, int arg) {
        // Other call reasons are ignored. A change becomes "time symbol bits", such as "25 a 0101"
        // for a four-bit net at time 25.
        if (reason == QTR_REASON_PARAMVC) {
            QtrNodeInfo info{};
            qtr_tf_nodeinfo(arg, &info);
            captured().changes.push_back(timeNow() + " " + info.symbol + " " + qtr_tf_strgetp(arg, 'b'));
        }
        return 0;
    },
    nullptr,
    0,
};

void setNet(void *p);

} // namespace

// Event, target and value live together so that setNet needs a single pointer. The scheduler is
// given the address of ev, so the object must neither move nor die while the event is pending;
// stimuli_ holds it by unique_ptr for that reason.
struct TaskBench::Stimulus {
    QtrEvent ev{};
    QtrNet *net = nullptr;
    std::vector<QtrVec> value;
};

namespace {
void setNet(void *p)
{
    auto *s = static_cast<TaskBench::Stimulus *>(p);
    qtrNetSet(s->net, s->value.data());
}
} // namespace

TaskBench::TaskBench()
{
    // Settings from the developer's shell would otherwise reach the libraries under test.
    for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND", "RUK_TAVRE_CMD"})
        unsetenv(name);
    tree_.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    testModel_ = std::make_unique<tavre_test::TestModel>(tavre_test::AddTestModel(tree_));
    tavre_test::MdlFile kt51;
    kt51.LibraryFile = "kt51.so";
    kt51.EntrySymbol = "vx_kt5101000";
    tree_.PlaceLibrary(KT51_SO, tree_.InstallModel("kt51", "01000", kt51), "kt51.so");
    kvlLines_ = {tavre_test::KvlModLine("tmodel", "01000"), tavre_test::KvlModLine("kt51", "01000")};
    tree_.WriteRootKvl(kvlLines_);
    // The libraries, the root file and this variable are all in place before tvx_provide binds the
    // library.
    setenv("KVL_HOME", tree_.Root().c_str(), 1);

    char *error = nullptr;
    if (!tvx_provide(&error)) {
        ADD_FAILURE() << "binding failed: " << (error ? error : "");
        std::free(error);
        // ADD_FAILURE only records the failure and does not leave the constructor, and the next
        // statement already calls through the binding.
        std::abort();
    }
    tvx().tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "task bench");
    sessionMessages(); /* the banner */
    qtrSetTextSink(sink);
    qtrRegisterTasks(&kWatchTask, 1);
}

TaskBench::~TaskBench()
{
    // Runs while the sink is still installed, so text it prints is captured and then dropped with
    // the rest instead of showing up in the next bench.
    FinalCleanup();
    qtrSetTextSink(nullptr);
    captured() = Captured();
}

// The root file is rewritten with all the lines so far, so earlier models stay listed. Each model
// sits behind a unique_ptr, which keeps the returned reference valid when more are added.
tavre_test::TestModel &TaskBench::addTestModel(const std::string &name, const tavre_test::TestModelCopy &copy)
{
    const tavre_test::TestModelCopy as{copy.File, copy.EntrySymbol, name.c_str(), "01000"};
    moreModels_.push_back(std::make_unique<tavre_test::TestModel>(tavre_test::AddTestModel(tree_, as)));
    kvlLines_.push_back(tavre_test::KvlModLine(name, "01000"));
    tree_.WriteRootKvl(kvlLines_);
    return *moreModels_.back();
}

QtrNet *TaskBench::net(const std::string &path, uint32_t width, bool reg) { return qtrNewNet(path.c_str(), width, reg); }

QtrTaskInst *TaskBench::call(const char *task, const char *scope, const std::vector<QtrTaskArg> &args)
{
    return qtrTaskCall(task, scope, args);
}

// The last character of bits is bit 0. "1z" on a four-bit net gives 001z: missing high bits are 0,
// surplus characters on the left are dropped, and a character other than 1, z or x counts as 0.
void TaskBench::at(uint64_t time, QtrNet *net, const std::string &bits)
{
    auto s = std::make_unique<Stimulus>();
    s->net = net;
    // Rounded up to whole 32-bit words: a 33-bit net takes two.
    s->value.assign((net->width + 31) / 32, QtrVec{0, 0});
    for (uint32_t b = 0; b < net->width && b < bits.size(); ++b) {
        const char c = bits[bits.size() - 1 - b];
        const uint8_t v = c == '1' ? QTR_1 : c == 'z' ? QTR_Z : c == 'x' ? QTR_X : QTR_0;
        qtrVecSetBit(s->value[b / 32], b % 32, v);
    }
    sched0init(&s->ev, s.get(), setNet);
    EXPECT_TRUE(qtrScheduleAt(&s->ev, time)) << "stimulus in the past at " << time;
    stimuli_.push_back(std::move(s));
}

void TaskBench::run(uint64_t time)
{
    const QtrTime t = qtrTimePair(time);
    RukAdvanceTime(&t);
    RukProcessEvents();
}

void TaskBench::watch(const std::vector<QtrNet *> &nets)
{
    std::vector<QtrTaskArg> args;
    for (QtrNet *n : nets)
        args.push_back(QtrTaskArg::of(n));
    qtrTaskCall("$bench_watch", "top.bench", args);
}

// Swapping hands over the list and leaves an empty one, so each call returns only what came since
// the previous call.
std::vector<std::string> TaskBench::changes()
{
    std::vector<std::string> out;
    out.swap(captured().changes);
    return out;
}

std::string TaskBench::display()
{
    std::string out;
    out.swap(captured().display);
    return out;
}

std::string TaskBench::errors()
{
    std::string out;
    out.swap(captured().errors);
    return out;
}

std::string TaskBench::attribute(uint32_t id, const char *name) const
{
    uint32_t row = TVX_ROW_NONE;
    tvx().tvx_ModelMap_NameGetRow(id, "Attribute", name, &row);
    const char *value = nullptr;
    if (row != TVX_ROW_NONE)
        tvx().tvx_Attribute_GetValue(id, row, &value);
    return value ? value : "<none>";
}

// Drains the queue, one line per message: code 7 with lines "a" and "b" gives "7: a b". The text
// is copied before the message is released. The constructor calls this to discard the banner, so
// tests see only later messages.
std::string TaskBench::sessionMessages() const
{
    std::string out;
    while (tvx().tvx_Session_GetMessageStatus()) {
        out += std::to_string(tvx().tvx_Message_GetCode()) + ":";
        uint32_t lines = 0;
        const char **text = nullptr;
        tvx().tvx_Message_GetText(&lines, &text);
        for (uint32_t i = 0; i < lines; ++i)
            out += std::string(" ") + text[i];
        out += "\n";
        tvx().tvx_Message_Release();
    }
    return out;
}

// A call handler for a test model. Neither text has a token, so each message is complete at its
// send; the trace goes first, then the error.
int SendTraceAndError(void *testModel, tvxtm_Call *call)
{
    auto &model = *static_cast<tavre_test::TestModel *>(testModel);
    auto registerMessage = model.Service<txvr_Message_Register_fn>(17);
    auto send = model.Service<txvr_Message_Send_fn>(19);
    uint32_t trace = 0, error = 0;
    registerMessage(call->Key, "", TVX_SEVERITY_TRACE, 0, "traced along", &trace);
    registerMessage(call->Key, "", TVX_SEVERITY_ERROR, 0, "went wrong", &error);
    send(call->Key, trace);
    send(call->Key, error);
    return 0;
}

std::string bitsOf(const QtrNet *net)
{
    // Most significant bit first. The bit's value indexes "01zx", so this relies on the codes 0 to
    // 3 standing for 0, 1, z and x in that order.
    std::string out;
    for (uint32_t b = net->width; b-- > 0;)
        out += "01zx"[qtrVecBit(net->value[b / 32], b % 32)];
    return out;
}

std::string textOf(const QtrNet *net)
{
    // Reads bytes from the top down and skips zero bytes, so padding vanishes: 0x004142 in a
    // 24-bit net gives "AB". Only val is consulted.
    std::string out;
    for (uint32_t byte = (net->width + 7) / 8; byte-- > 0;)
        if (const char c = char((net->value[byte / 4].val >> (8 * (byte % 4))) & 0xFFu))
            out += c;
    return out;
}

} // namespace kt51bench
