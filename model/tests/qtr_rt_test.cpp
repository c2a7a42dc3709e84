// The HDL simulator runtime on its own: value tables, event order, delta cycles,
// non-blocking assignments, time advance, set-up and teardown.

#include "rt/qtr_rt.h"
#include "src/tvk_msg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> &log()
{
    static std::vector<std::string> l;
    return l;
}

/* An event or non-blocking record that logs its name and the time it ran, and may
 * schedule a follower. */
struct Probe {
    const char *name;
    QtrEvent ev;
    QtrNba nba;
    QtrEvent *then = nullptr; /* sched0 when it runs */
    QtrNba *arm = nullptr;    /* NBA_Semiler when it runs */

    explicit Probe(const char *n) : name(n)
    {
        sched0init(&ev, this, &Probe::run);
        Sinitnba(&nba, this, &Probe::run, 0);
    }

    static void run(void *self)
    {
        auto *p = static_cast<Probe *>(self);
        log().push_back(std::string(p->name) + "@" + std::to_string(qtrTime64(qtr_clock)));
        if (p->then)
            sched0(p->then);
        if (p->arm)
            NBA_Semiler(p->arm);
    }
};

class Runtime : public ::testing::Test {
protected:
    void TearDown() override
    {
        FinalCleanup();
        qtrSetTextSink(nullptr);
        log().clear();
    }

    static void advance(uint64_t t)
    {
        const QtrTime pair = qtrTimePair(t);
        RukAdvanceTime(&pair);
    }
};

TEST_F(Runtime, TruthTablesFollowFourStateRules)
{
    struct Case {
        const uint8_t *table;
        const char *name;
        uint8_t a, b, result;
    };
    const Case cases[] = {
        {Xor, "or", QTR_1, QTR_X, QTR_1},     {Xor, "or", QTR_0, QTR_Z, QTR_X},
        {Xand, "and", QTR_0, QTR_X, QTR_0},   {Xand, "and", QTR_1, QTR_Z, QTR_X},
        {Xxor, "xor", QTR_1, QTR_0, QTR_1},   {Xxor, "xor", QTR_1, QTR_Z, QTR_X},
        {Xnor, "nor", QTR_0, QTR_0, QTR_1},   {Xnand, "nand", QTR_1, QTR_1, QTR_0},
        {Xxnor, "xnor", QTR_1, QTR_1, QTR_1}, {Xxnor, "xnor", QTR_X, QTR_0, QTR_X},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.table[c.a + 4 * c.b], c.result) << c.name << "(" << int(c.a) << ", " << int(c.b) << ")";
    const uint8_t bitnot[4] = {1, 0, 3, 3};
    const uint8_t buf[4] = {0, 1, 3, 3};
    for (uint8_t v = 0; v < 4; ++v) {
        EXPECT_EQ(Xbitnot[v], bitnot[v]);
        EXPECT_EQ(Xbuf[v], buf[v]);
    }
}

TEST_F(Runtime, EdgeTablesMarkExactlyTheListedTransitions)
{
    /* old -> new pairs that are rising edges; falling edges are their mirror. */
    const std::pair<uint8_t, uint8_t> rising[] = {
        {QTR_0, QTR_1}, {QTR_Z, QTR_1}, {QTR_X, QTR_1}, {QTR_0, QTR_X}, {QTR_0, QTR_Z}};
    const uint8_t mirror[4] = {QTR_1, QTR_0, QTR_Z, QTR_X};
    for (uint8_t from = 0; from < 4; ++from)
        for (uint8_t to = 0; to < 4; ++to) {
            bool listed = false;
            for (const auto &r : rising)
                listed = listed || (r.first == from && r.second == to);
            EXPECT_EQ(Xposedge[from + 4 * to], listed) << int(from) << "->" << int(to);
            EXPECT_EQ(Xnegedge[mirror[from] + 4 * mirror[to]], listed) << int(from) << "->" << int(to);
        }
}

TEST_F(Runtime, StrengthBytesReadThroughXmvl9)
{
    const std::pair<uint8_t, uint32_t> cases[] = {{QTR_S_0, 0}, {QTR_S_1, 1}, {QTR_S_X, 2}, {QTR_S_L, 3},
                                                  {QTR_S_H, 4}, {QTR_S_W, 5}, {QTR_S_Z, 6}, {200, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(qtrStrengthLogic(c.first), c.second) << int(c.first);
    for (unsigned i = 0; i < QTR_XMVL9_SIZE; ++i)
        EXPECT_NE(std::string("01XLHWZ").find(Xmvl9[i]), std::string::npos) << i;
    Xmvl9[QTR_S_H] = '?'; /* a broken table reads as X */
    EXPECT_EQ(qtrStrengthLogic(QTR_S_H), 2u);
    Xmvl9[QTR_S_H] = 'H';
}

TEST_F(Runtime, FutureEventsRunInTimeThenSchedulingOrder)
{
    Probe a("a"), b("b"), c("c"), d("d");
    schedDelay(&b.ev, 20, 0);
    schedDelay(&a.ev, 10, 0);
    schedDelay(&c.ev, 20, 0);
    schedDelay(&d.ev, 0, 1); /* 2^32 ticks on */
    QtrTime next{};
    ASSERT_EQ(RukGetNextTime(&next), 1);
    EXPECT_EQ(qtrTime64(next), 10u);
    advance(30);
    EXPECT_EQ(log(), (std::vector<std::string>{"a@10", "b@20", "c@20"}));
    ASSERT_EQ(RukGetNextTime(&next), 1);
    EXPECT_EQ(next.high, 1u);
    EXPECT_EQ(next.low, 0u);
}

TEST_F(Runtime, AdvanceRunsPendingEventsFirstAndLeavesTheTargetStepActive)
{
    Probe a("a"), b("b");
    schedDelay(&a.ev, 10, 0);
    schedDelay(&b.ev, 30, 0);
    advance(30);
    EXPECT_EQ(log(), std::vector<std::string>{"a@10"});
    EXPECT_EQ(qtrTime64(qtr_clock), 30u);
    EXPECT_EQ(FTimeStepMT(), 0); /* b is due now but has not run */
    RukProcessEvents();
    EXPECT_EQ(log(), (std::vector<std::string>{"a@10", "b@30"}));
    QtrTime next{};
    EXPECT_EQ(RukGetNextTime(&next), 0);
    advance(5); /* never backwards */
    EXPECT_EQ(qtrTime64(qtr_clock), 30u);
}

TEST_F(Runtime, Sched0QueuesOnceAndSched0ncEveryTime)
{
    Probe a("a"), b("b");
    sched0(&a.ev);
    sched0(&a.ev);
    sched0nc(&b.ev);
    sched0nc(&b.ev);
    RukProcessEvents();
    EXPECT_EQ(log(), (std::vector<std::string>{"a@0", "b@0", "b@0"}));
}

TEST_F(Runtime, DeltaCycleRunsActiveThenNonBlockingPhase)
{
    Probe first("first"), chained("chained"), update("update"), after("after");
    first.then = &chained.ev; /* same delta */
    first.arm = &update.nba;  /* non-blocking phase of this delta */
    update.then = &after.ev;  /* next delta */
    sched0(&first.ev);
    RukProcessDeltaEvents();
    EXPECT_EQ(log(), (std::vector<std::string>{"first@0", "chained@0", "update@0"}));
    EXPECT_EQ(FTimeStepMT(), 0);
    RukProcessDeltaEvents();
    EXPECT_EQ(log().back(), "after@0");
    EXPECT_EQ(FTimeStepMT(), 1);
}

TEST_F(Runtime, NonBlockingRecordIsArmedOnce)
{
    Probe update("update");
    NBA_Semiler(&update.nba);
    NBA_Semiler(&update.nba);
    EXPECT_EQ(qtrNbaPending(), 1);
    RukProcessEvents();
    EXPECT_EQ(log(), std::vector<std::string>{"update@0"});
    EXPECT_EQ(qtrNbaPending(), 0);
}

TEST_F(Runtime, TavreModeLeavesNonBlockingPhaseToTheHost)
{
    tavreClearSyncRequest();
    QtrInitTavreMode(nullptr);
    Probe clock("clock"), update("update");
    clock.arm = &update.nba;
    sched0(&clock.ev);
    RukProcessEvents();
    EXPECT_EQ(log(), std::vector<std::string>{"clock@0"});
    EXPECT_EQ(FTimeStepMT(), 1);
    EXPECT_EQ(tavreSyncRequested(), 1);
    QTR_NBA();
    EXPECT_EQ(log().back(), "update@0");
    FinalCleanup();
    EXPECT_EQ(TavreInterface(), 0);
}

TEST_F(Runtime, RunawayDeltaLoopIsReportedNotHung)
{
    std::vector<std::string> errors;
    static std::vector<std::string> *sinkTo;
    sinkTo = &errors;
    qtrSetTextSink([](int kind, const char *text) {
        if (kind == 1)
            sinkTo->push_back(text);
    });
    Probe loop("loop");
    loop.arm = &loop.nba; /* the non-blocking phase re-arms itself for ever */
    sched0(&loop.ev);
    RukProcessEvents();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "QTR error, more than 100000 delta cycles at time 0\n");
}

QtrModule *moduleLogging(const char *name)
{
    static std::vector<std::unique_ptr<QtrModule>> modules;
    modules.push_back(std::make_unique<QtrModule>(QtrModule{name, [](void *rec) {
                                                                auto *ctx = static_cast<QtrContext *>(rec);
                                                                log().push_back(std::string("N ") + ctx->name);
                                                            }}));
    return modules.back().get();
}

TEST_F(Runtime, NRoutinesStartOnlyNewInstances)
{
    auto *a = static_cast<QtrContext *>(Permalloc(sizeof(QtrContext)));
    auto *b = static_cast<QtrContext *>(Permalloc(sizeof(QtrContext)));
    SinitR(a, moduleLogging("m"), nullptr, "a");
    DoNRoutines();
    SinitR(b, moduleLogging("m"), a, "b");
    DoNRoutines();
    EXPECT_EQ(log(), (std::vector<std::string>{"N a", "N b"}));
    char path[64];
    EXPECT_STREQ(qtrContextPath(b, path, sizeof path), "top.a.b");
}

/* A design instance as the generated code registers one: a parent context, a top record
 * and a child record below it, registered under `name` and `name` + "1".  Probes made
 * while it is current belong to the child. */
QtrContext *registerInstance(const std::string &name)
{
    static std::deque<std::string> names;
    QtrContext *parent = qtrSetupParent(nullptr);
    auto *top = static_cast<QtrContext *>(Permalloc(sizeof(QtrContext)));
    SinitR(top, moduleLogging("top"), parent, names.emplace_back(name).c_str());
    return top;
}

QtrContext *registerChild(QtrContext *top)
{
    static std::deque<std::string> names;
    auto *child = static_cast<QtrContext *>(Permalloc(sizeof(QtrContext)));
    SinitR(child, moduleLogging("child"), top, names.emplace_back(std::string(top->name) + "1").c_str());
    return child;
}

/* Registration of two instances interleaves: each is still started, marked and listed
 * on its own. */
TEST_F(Runtime, OneInstanceIsStartedAndListedWithoutTheOthers)
{
    QtrContext *a = registerInstance("a");
    QtrContext *b = registerInstance("b");
    QtrContext *a1 = registerChild(a);
    QtrContext *b1 = registerChild(b);
    QtrContext *c = registerInstance("c");
    registerChild(c);
    EXPECT_EQ(qtrInstanceRecords(a), (std::vector<QtrContext *>{a1, a}));
    EXPECT_EQ(qtrInstanceRecords(b), (std::vector<QtrContext *>{b1, b}));
    qtrStartInstance(b);
    qtrMarkInstanceStarted(c);
    qtrStartInstance(a);
    DoNRoutines();
    EXPECT_EQ(log(), (std::vector<std::string>{"N b", "N b1", "N a", "N a1"}));
}

/* Released instances leave events on the future queue, which are passed over where they
 * come to the front and swept out once enough instances went: none of them runs again,
 * none of them counts as pending work, and the events of the others keep their order. */
TEST_F(Runtime, ReleasedInstancesNeverRunAgainAndTheOthersKeepTheirOrder)
{
    std::vector<QtrContext *> tops;
    std::vector<std::unique_ptr<Probe>> early, late;
    static std::deque<std::string> names;
    for (int i = 0; i < 9; ++i) {
        tops.push_back(registerInstance("i" + std::to_string(i)));
        registerChild(tops.back());
        early.push_back(std::make_unique<Probe>(names.emplace_back("e" + std::to_string(i)).c_str()));
        late.push_back(std::make_unique<Probe>(names.emplace_back("l" + std::to_string(i)).c_str()));
    }
    QtrTime next{};

    /* The only event of the runtime belongs to i8: once i8 goes there is no work. */
    schedDelay(&early[8]->ev, 5, 0);
    qtrDropInstance(tops[8]);
    EXPECT_EQ(qtrIdle(), 1);
    EXPECT_EQ(RukGetNextTime(&next), 0);

    /* i0, i3 and i6 have their early events at 10, i1, i4 and i7 at 20, i2 and i5 at 30;
     * every late event is at 40, in instance order. */
    for (int i = 0; i < 8; ++i)
        schedDelay(&early[i]->ev, 10 * (i % 3 + 1), 0);
    for (int i = 0; i < 8; ++i)
        schedDelay(&late[i]->ev, 40, 0);
    qtrDropInstance(tops[0]);
    qtrDropInstance(tops[3]);
    ASSERT_EQ(RukGetNextTime(&next), 1);
    EXPECT_EQ(qtrTime64(next), 10u); /* i6 */
    qtrDropInstance(tops[6]);
    ASSERT_EQ(RukGetNextTime(&next), 1);
    EXPECT_EQ(qtrTime64(next), 20u);

    advance(25);
    RukProcessEvents();
    qtrDropInstance(tops[4]);
    const std::vector<QtrPendingEvent> pending = qtrPendingEvents(tops[5]);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].ev, &early[5]->ev);
    EXPECT_EQ(pending[0].time, 30u);
    EXPECT_EQ(pending[1].ev, &late[5]->ev);
    EXPECT_TRUE(qtrPendingEvents(tops[4]).empty());

    advance(100);
    EXPECT_EQ(log(), (std::vector<std::string>{"e1@20", "e4@20", "e7@20", "e2@30", "e5@30", "l1@40", "l2@40", "l5@40",
                                               "l7@40"}));
    EXPECT_EQ(RukGetNextTime(&next), 0);
    EXPECT_EQ(qtrIdle(), 1);
}

TEST_F(Runtime, FinalCleanupEmptiesEverythingAndTheRuntimeStartsAgain)
{
    Probe a("a");
    schedDelay(&a.ev, 50, 0);
    advance(20);
    qtrSetDelaySet(1);
    QtrContext *parent = qtrSetupParent(&a);
    EXPECT_EQ(parent->data, &a);
    FinalCleanup();
    FinalCleanup();
    QtrTime next{};
    EXPECT_EQ(RukGetNextTime(&next), 0);
    EXPECT_EQ(qtrTime64(qtr_clock), 0u);
    EXPECT_EQ(qtrGetDelaySet(), -1);
    EXPECT_EQ(qtrCurrentContext(), nullptr);
    Probe b("b");
    schedDelay(&b.ev, 5, 0);
    advance(10);
    EXPECT_EQ(log(), std::vector<std::string>{"b@5"});
}

TEST_F(Runtime, DisplayOutputAndErrorsReachTheSink)
{
    static std::vector<std::pair<int, std::string>> seen;
    seen.clear();
    qtrSetTextSink([](int kind, const char *text) { seen.emplace_back(kind, text); });
    const std::string longText(1000, 'w');
    io_printf("value %d\n", 42);
    io_printf("%s", longText.c_str());
    const unsigned before = qtrErrorCount();
    Rt_error("broken\n");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(0, std::string("value 42\n")));
    EXPECT_EQ(seen[1].second, longText);
    EXPECT_EQ(seen[2], std::make_pair(1, std::string("broken\n")));
    EXPECT_EQ(qtrErrorCount(), before + 1);
}

TEST_F(Runtime, DesignFilesOutsideTavreModeDropTheirPrefix)
{
    std::ofstream("prog.hex") << "00\n";
    QtrDesignFile f = rt_open_design_file("u:prog.hex");
    EXPECT_NE(f.file, nullptr);
    EXPECT_EQ(f.path, "prog.hex");
    // No file of the name: the name stands for none.
    for (const char *name : {"h:missing.hex", "u:", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        f = rt_open_design_file(name);
        EXPECT_EQ(f.file, nullptr);
        EXPECT_EQ(f.path, "");
    }
    // A file that is there but cannot be read keeps its path and says why.
    ASSERT_EQ(mkdir("dir.hex", 0700), 0);
    f = rt_open_design_file("dir.hex");
    EXPECT_EQ(f.file, nullptr);
    EXPECT_EQ(f.path, "dir.hex");
    EXPECT_EQ(f.error, EISDIR);
}

} // namespace
