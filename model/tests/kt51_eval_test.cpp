// kt51 instances run by the tests' host through the model entries: the program's trace
// against its golden text, several instances on the one runtime, wake-ups.

#include "fake_services.h"
#include "kt51_entry_model.h"
#include "kt51_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
/* The sanitizer runtime's allocation hooks. */
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void *, size_t),
                                                        void (*onFree)(const volatile void *));
#endif
#include <memory>

namespace {

using namespace kt51host;

std::string golden(int32_t unit) { return goldenTrace(KT51_GOLDEN_DIR, unit); }

/* u0 and u1 on the bench of the program. */
void startTwo(Host &host, EntryModel &a, EntryModel &b)
{
    host.add("u0", a, programStimulus(0x41, 320000));
    host.add("u1", b, programStimulus(0x41, 320000));
    host.start();
}

class Eval : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        ASSERT_TRUE(bindKt51(entries));
    }

    Kt51Entries entries;
};

TEST_F(Eval, ProgramMatchesGoldenTraceAtEachUnit)
{
    for (int32_t unit : {-12, -15}) {
        EntryModel model(entries, 1, true, unit);
        ASSERT_TRUE(model.ok());
        Host host(unit);
        host.add("u0", model, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(320000);
        EXPECT_TRUE(model.ok());
        if (std::getenv("KT51_PRINT_TRACE"))
            std::fputs(host.trace().c_str(), stdout);
        const std::string expected = golden(unit);
        ASSERT_FALSE(expected.empty()) << "golden trace missing for unit " << unit;
        EXPECT_EQ(host.trace(), expected) << "unit " << unit;
    }
}

} // namespace

namespace {

std::vector<Stimulus> shifted(std::vector<Stimulus> stimulus, uint64_t ps)
{
    for (Stimulus &s : stimulus)
        if (s.ps)
            s.ps += ps;
    return stimulus;
}

std::string runAlone(const Kt51Entries &entries, uint32_t id, const std::string &label,
                     const std::vector<Stimulus> &stimulus)
{
    EntryModel model(entries, id, true, -12);
    Host host(-12);
    host.add(label, model, stimulus);
    host.start();
    host.runUntil(320000);
    return host.trace();
}

TEST_F(Eval, InstancesSharingTheRuntimeRunAsIfAlone)
{
    /* u1 runs another program, its clock a quarter cycle later: its events fall between
     * u0's, and u0's evaluations run them.  Each instance reports what it reports alone;
     * only wake-ups may come in addition, for the other's work on the shared runtime. */
    const std::vector<Stimulus> other = shifted(programStimulus(0x10, 320000), 2500);
    const std::string otherAlone = runAlone(entries, 7, "u1", other);
    ASSERT_NE(otherAlone.find("u1 POUT=11"), std::string::npos) << otherAlone;

    EntryModel a(entries, 1, true, -12), b(entries, 2, false, -12);
    Host host(-12);
    host.add("u0", a, programStimulus(0x41, 320000));
    host.add("u1", b, other);
    host.start();
    host.runUntil(320000);
    EXPECT_EQ(withoutLines(host.trace("u0"), " wake "), withoutLines(golden(-12), " wake "));
    EXPECT_EQ(withoutLines(host.trace("u1"), " wake "),
              withoutLines(withoutLines(otherAlone, "Model Vendor"), " wake "));
}

TEST_F(Eval, TwoInstancesOfOneProgramTraceAlike)
{
    for (int32_t unit : {-12, -15}) {
        EntryModel a(entries, 1, true, unit), b(entries, 2, false, unit);
        Host host(unit);
        startTwo(host, a, b);
        host.runUntil(320000);
        EXPECT_EQ(host.trace("u0"), golden(unit)) << "unit " << unit;
        EXPECT_EQ(host.trace("u1"), relabel(withoutLines(golden(unit), "Model Vendor"), "u1")) << "unit " << unit;
    }
}

TEST_F(Eval, ReleasingOneInstanceLeavesTheOtherRunning)
{
    EntryModel a(entries, 1, true, -12), b(entries, 2, false, -12);
    Host host(-12);
    startTwo(host, a, b);
    host.runUntil(100000);
    b.release();
    host.remove("u1");
    host.runUntil(320000);
    EXPECT_EQ(host.trace("u0"), golden(-12));
}

TEST_F(Eval, ReleasingTheLastInstanceLetsTheNextStartAfresh)
{
    {
        EntryModel first(entries, 1, true, -12);
        Host host(-12);
        host.add("u0", first, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(120000);
    }
    EXPECT_EQ(runAlone(entries, 1, "u0", programStimulus(0x41, 320000)), golden(-12));
}

TEST_F(Eval, LateEvaluationRunsEveryDueCallbackInTimeOrder)
{
    EntryModel model(entries, 1, true, -12);
    ASSERT_EQ(entries.tvk_Window_SetMonitorMode(model.data(), WIN_TIMER, 0, 1), 1u);
    model.setPorts({{CLK, 0}, {RST, 1}});
    model.evaluate(0, true);
    /* TMR toggled at 25, 50 and 75 ns: one event with the last value, TIMER counted all
     * three, and the next toggle is 20 ns away. */
    const Reported late = model.evaluate(80000, false);
    EXPECT_EQ(late.outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 1}}));
    ASSERT_EQ(late.windows, (std::vector<std::pair<uint32_t, uint32_t>>{{WIN_TIMER, 0}}));
    EXPECT_EQ(model.window(WIN_TIMER, 0), (std::vector<uint32_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(late.wakeups, std::vector<uint64_t>{20000});
    const Reported next = model.evaluate(100000, false);
    EXPECT_EQ(next.outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 0}}));
    EXPECT_EQ(next.wakeups, std::vector<uint64_t>{25000});
}

TEST_F(Eval, EventsOfAnotherInstanceWaitForItsEvaluation)
{
    EntryModel a(entries, 1, true, -12), b(entries, 2, false, -12);
    for (EntryModel *m : {&a, &b}) {
        m->setPorts({{CLK, 0}, {RST, 1}});
        m->evaluate(0, true);
    }
    /* a's evaluation runs the shared callback at 25 ns: both timers toggle, a reports
     * its own. */
    const Reported ra = a.evaluate(25000, false);
    EXPECT_EQ(ra.outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 1}}));
    EXPECT_EQ(ra.wakeups, std::vector<uint64_t>{25000});
    /* b's toggle and the copy of the next wake-up wait for b, whenever it comes. */
    const Reported rb = b.evaluate(30000, false);
    EXPECT_EQ(rb.outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 1}}));
    EXPECT_EQ(rb.wakeups, std::vector<uint64_t>{20000});
    const Reported again = b.evaluate(31000, false);
    EXPECT_TRUE(again.outputs.empty());
    EXPECT_TRUE(again.wakeups.empty()) << "the wake-up at 50 ns is still owed";
}

TEST_F(Eval, AHostThatMissedAWakeupIsToldTheNextOnce)
{
    EntryModel model(entries, 1, true, -12);
    model.setPorts({{CLK, 0}, {RST, 1}});
    EXPECT_EQ(model.evaluate(0, true).wakeups, std::vector<uint64_t>{25000});
    /* The host lost that wake-up and comes at 30 ns: the callback at 25 ns runs and
     * the next one is announced. */
    EXPECT_EQ(model.evaluate(30000, false).wakeups, std::vector<uint64_t>{20000});
    /* Coming again before it, with nothing owed past: nothing new to say. */
    EXPECT_TRUE(model.evaluate(40000, false).wakeups.empty());
}

/* Counts the allocations made while `counting` is on: through the sanitizer's hooks
 * where it owns the allocator, else by replacing operator new. */
bool counting = false;
size_t allocations = 0;

#if defined(__SANITIZE_ADDRESS__)
void countAllocation(const volatile void *, size_t)
{
    if (counting)
        ++allocations;
}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, nullptr);
#endif

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
void *operator new(size_t size)
{
    if (counting)
        ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
#endif

namespace {

TEST_F(Eval, TheEvaluationLoopDoesNotAllocate)
{
    EntryModel model(entries, 1, true, -12);
    Host host(-12);
    host.add("u0", model, programStimulus(0x41, 100000));
    host.start();
    host.runUntil(100000);
    /* Every 500 ps up to just before the HALT note, the clock toggling every 5 ns, and
     * again at once when the model asks for it. */
    uint32_t outputs = 0, wakeups = 0, windows = 0, evaluations = 0;
    const uint32_t port = CLK;
    counting = true;
    for (uint32_t t = 100500; t < 290000; t += 500) {
        if (t % 5000 == 0) {
            const uint32_t value = (t / 5000) % 2;
            entries.tvk_Model_SetPortValues(model.data(), 1, &port, &value);
        }
        do {
            entries.tvk_Model_Evaluate(model.data(), 0, t, &outputs, &wakeups, &windows);
            ++evaluations;
        } while (wakeups && fake::services().events[1].wakeLow[0] == 0);
    }
    counting = false;
    EXPECT_GT(evaluations, 380u);
    EXPECT_EQ(allocations, 0u);
}

} // namespace

namespace {

/* What the model prints during an evaluation (here the note of QTR_USEOLD at the first
 * one) has reached standard output's file when the evaluation returns, although the
 * stream is fully buffered. */
TEST_F(Eval, WhatTheModelPrintsIsWrittenOutByTheEndOfTheEvaluation)
{
    EntryModel model(entries, 1, true, -12);
    ASSERT_TRUE(model.ok());
    static char buffer[1 << 16];
    std::fflush(stdout);
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const int saved = dup(STDOUT_FILENO);
    FILE *file = std::tmpfile();
    ASSERT_TRUE(saved >= 0 && file && dup2(fileno(file), STDOUT_FILENO) >= 0);
    setenv("QTR_USEOLD", "1", 1);

    model.evaluate(0, true);
    char text[256] = {};
    const ssize_t n = pread(fileno(file), text, sizeof text - 1, 0);

    unsetenv("QTR_USEOLD");
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
    EXPECT_GT(n, 0);
    EXPECT_STREQ("QTR using old delay callback mechanism, incorrect timing could result\n", text);
}

} // namespace
