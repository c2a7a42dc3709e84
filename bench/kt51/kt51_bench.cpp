// kt51 clock cycles: through the session library, loaded by name as a host loads it,
// against the same cycles through the kt51 entries called directly, in one process.
//
// One cycle is what a host does for one period of CLK (10 ns): set CLK at each of the two
// edges, evaluate, find out which events there are, read them, and evaluate again at
// every wake-up the model asked for (its clock-to-output delays, its timer and its
// same-time reruns).  RST is held high for the first 2 cycles of every 24, so that the
// program runs again and again, never reaching its halt (and the note it prints there).
// ACC and PC are monitored.
//
// The sides, each with a copy of kt51 of its own (the instances of one copy share one
// runtime, whose time the instance evaluated last moves on):
//   Kt51Direct                 the entries of a copy linked into this program, with
//                              stand-in services that keep the event arrays as the session
//                              library does;
//   Kt51DirectSharedObject     the entries of a private copy of the built kt51.so, called
//                              the same way: the very code the library runs, the baseline;
//   Kt51Forwarder              the direct loop through a table of function pointers to
//                              functions that only find the model by its handle and pass
//                              the call on, on a third private copy: the least any layer
//                              between host and model costs, the floor for the library;
//   Kt51Library                the calls of the evaluation loop through libtavre.so with
//                              debug, statistics, trace and profile off;
//   Kt51LibraryDebug           the same instance with the session command `debug` on
//                              during its blocks.
// Then, for times only, blocks of 200000 cycles under `debug` by a host that leaves the
// messages in the queue against one that reads them (Kt51DebugUndrained, Kt51DebugDrained).
// After every evaluation the host looks whether messages are waiting: through
// tvx_Session_GetMessageStatus, or directly in the queue of the stand-in services.  The
// ratios are to the direct shared object (see interleave.h for how they are measured).
//
// Runs in a fresh temporary directory, where it lays out the library tree.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fake_services.h"
#include "fresh_dir.h"
#include "interleave.h"
#include "kt51_entry_model.h"
#include "kt51_library.h"
#include "src/tvk_vx.h"

namespace {

using namespace kt51host;

constexpr uint64_t kHalfPeriod = 5000; // ps
constexpr uint64_t kResetCycles = 2, kProgramCycles = 24;

// The event counts and arrays of one evaluation, as a host reads them.
struct Events {
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    const uint32_t *wakeHigh = nullptr, *wakeLow = nullptr;
};

// The host's side of a cycle, the same for both ways of reaching the model: the time,
// the next clock edge and the wake-ups still to come.
template <typename Model>
class Bench {
public:
    explicit Bench(Model &model) : model_(model) {}

    // Inputs of time 0 and the DC evaluation.
    void start()
    {
        const uint32_t ports[] = {CLK, RST, IRQ, PIO, PIN0, PIN0 + 1, PIN0 + 2, PIN0 + 3,
                                  PIN0 + 4, PIN0 + 5, PIN0 + 6, PIN0 + 7};
        const uint32_t values[] = {0, 1, 0, 6, 1, 0, 0, 0, 0, 0, 1, 0};
        model_.setPorts(12, ports, values);
        follow(model_.evaluate(0, true));
    }

    // One period of CLK with every wake-up that falls within it.
    void cycle()
    {
        for (int edge = 0; edge < 2; ++edge) {
            while (wakeCount_ && earliest() < nextEdge_)
                wake();
            now_ = nextEdge_;
            nextEdge_ += kHalfPeriod;
            const uint64_t halfPeriods = now_ / kHalfPeriod;
            const uint32_t clk = uint32_t(halfPeriods % 2);
            const uint64_t cycleInProgram = (halfPeriods / 2) % kProgramCycles;
            uint32_t ports[2] = {CLK, RST}, values[2] = {clk, 0};
            uint32_t count = 1;
            if (clk && (cycleInProgram == 0 || cycleInProgram == kResetCycles)) {
                values[1] = cycleInProgram == 0 ? 1u : 0u;
                count = 2;
            }
            model_.setPorts(count, ports, values);
            dropDue();
            follow(model_.evaluate(now_, false));
        }
    }

private:
    uint64_t earliest() const
    {
        uint64_t t = wakes_[0];
        for (uint32_t i = 1; i < wakeCount_; ++i)
            t = t < wakes_[i] ? t : wakes_[i];
        return t;
    }

    // Removes the wake-ups due now; an evaluation is about to run anyway.
    void dropDue()
    {
        for (uint32_t i = 0; i < wakeCount_;)
            if (wakes_[i] <= now_)
                wakes_[i] = wakes_[--wakeCount_];
            else
                ++i;
    }

    void wake()
    {
        now_ = earliest();
        dropDue();
        follow(model_.evaluate(now_, false));
    }

    void follow(const Events &e)
    {
        for (uint32_t i = 0; i < e.wakeups && wakeCount_ < kMaxWakes; ++i) {
            const uint64_t at = now_ + ((uint64_t(e.wakeHigh ? e.wakeHigh[i] : 0) << 32) | e.wakeLow[i]);
            bool known = false;
            for (uint32_t j = 0; j < wakeCount_; ++j)
                known = known || wakes_[j] == at;
            if (!known)
                wakes_[wakeCount_++] = at;
        }
    }

    static constexpr uint32_t kMaxWakes = 16;
    Model &model_;
    uint64_t now_ = 0, nextEdge_ = kHalfPeriod;
    uint64_t wakes_[kMaxWakes] = {};
    uint32_t wakeCount_ = 0;
};

// The three entries of the direct loop and what they are called with: a copy's own
// entries, or the forwarder's.
struct LoopEntries {
    void *target = nullptr;
    tvk_Model_SetPortValues_fn setPortValues = nullptr;
    tvk_Model_Evaluate_fn evaluate = nullptr, dcEvaluate = nullptr;
};

// kt51 reached through LoopEntries, the event arrays read where the model registered them.
class Direct {
public:
    Direct(EntryModel &model, const LoopEntries &entries)
        : e_(entries), arrays_(fake::services().events[model.id()]), messages_(fake::services().sent)
    {
    }

    // Messages were sent since the last drain.
    bool pending() const { return pending_; }
    // Takes the messages sent so far as read.
    void drain()
    {
        read_ = messages_.size();
        pending_ = false;
    }

    void setPorts(uint32_t count, const uint32_t *ports, const uint32_t *values)
    {
        e_.setPortValues(e_.target, count, ports, values);
    }

    Events evaluate(uint64_t time, bool dc)
    {
        Events e;
        (dc ? e_.dcEvaluate : e_.evaluate)(e_.target, uint32_t(time >> 32), uint32_t(time), &e.outputs, &e.wakeups,
                                           &e.windows);
        pending_ = pending_ || messages_.size() != read_;
        tavre_bench::Keep(arrays_.port);
        tavre_bench::Keep(arrays_.window);
        e.wakeHigh = arrays_.wakeHigh;
        e.wakeLow = arrays_.wakeLow;
        return e;
    }

private:
    LoopEntries e_;
    const fake::EventArrays &arrays_;
    const std::vector<fake::Sent> &messages_;
    size_t read_ = 0;
    bool pending_ = false;
};

// The same through the session library's evaluation loop.  The host reads the messages
// waiting after an evaluation, as a real host does; the warning about a second evaluation
// at the same time (code 50) is expected under `debug`, since kt51 asks for same-time
// reruns, and any other message is a failure.
template <typename Table>
class ThroughTable {
public:
    ThroughTable(const Table &tvx, uint32_t id) : h_(tvx), id_(id) {}

    // A message other than the expected ones came since the last drain.
    bool pending() const { return pending_; }
    void drain() { pending_ = false; }
    // Whether the warnings of `debug` about same-time evaluations are expected.
    void expectSameTimeWarnings(bool expected) { sameTimeExpected_ = expected; }
    // Whether the host leaves the messages in the queue instead of reading them.
    void leaveMessages(bool leave) { leave_ = leave; }

    void setPorts(uint32_t count, const uint32_t *ports, const uint32_t *values)
    {
        h_.tvx_Model_SetPortValues(id_, count, ports, values);
    }

    Events evaluate(uint64_t time, bool dc)
    {
        Events e;
        (dc ? h_.tvx_Model_DCEvaluate : h_.tvx_Model_Evaluate)(id_, uint32_t(time >> 32), uint32_t(time));
        if (h_.tvx_Session_GetMessageStatus() && !leave_)
            readMessages();
        uint32_t flags = 0;
        h_.tvx_Model_CheckEvents(id_, &flags);
        if (flags & TVX_EVENT_OUTPUT) {
            const uint32_t *ports, *values, *high, *low, *types;
            h_.tvx_Model_GetOutputEvents(id_, &e.outputs, &ports, &values, &high, &low, &types);
            tavre_bench::Keep(ports);
        }
        if (flags & TVX_EVENT_WAKEUP)
            h_.tvx_Model_GetWakeupEvents(id_, &e.wakeups, &e.wakeHigh, &e.wakeLow);
        if (flags & TVX_EVENT_WINDOW) {
            const uint32_t *windows, *indexes;
            h_.tvx_Model_GetWindowEvents(id_, &e.windows, &windows, &indexes);
            tavre_bench::Keep(windows);
        }
        return e;
    }

private:
    [[gnu::noinline]] void readMessages()
    {
        while (h_.tvx_Session_GetMessageStatus()) {
            const uint32_t code = h_.tvx_Message_GetCode(), severity = h_.tvx_Message_GetSeverity();
            uint32_t count = 0;
            const char **lines = nullptr;
            h_.tvx_Message_GetText(&count, &lines);
            tavre_bench::Keep(lines);
            if (!(sameTimeExpected_ && code == 50 && severity == TVX_SEVERITY_WARNING))
                pending_ = true;
            h_.tvx_Message_Release();
        }
    }

    const Table &h_;
    uint32_t id_;
    bool pending_ = false;
    bool sameTimeExpected_ = false;
    bool leave_ = false;
};

using Library = ThroughTable<tvx_EntryTable>;

// The floor: functions whose handle leads to a copy's entries and the instance, passing
// each call on.
struct ForwardTarget {
    void *data = nullptr;
    const Kt51Entries *entries = nullptr;
};

[[gnu::noipa]] uint32_t Forward_SetPortValues(void *handle, uint32_t count, const uint32_t *ports,
                                              const uint32_t *values)
{
    const ForwardTarget &t = *static_cast<const ForwardTarget *>(handle);
    return t.entries->tvk_Model_SetPortValues(t.data, count, ports, values);
}

[[gnu::noipa]] uint32_t Forward_Evaluate(void *handle, uint32_t high, uint32_t low, uint32_t *outputs,
                                         uint32_t *wakeups, uint32_t *windows)
{
    const ForwardTarget &t = *static_cast<const ForwardTarget *>(handle);
    return t.entries->tvk_Model_Evaluate(t.data, high, low, outputs, wakeups, windows);
}

[[gnu::noipa]] uint32_t Forward_DCEvaluate(void *handle, uint32_t high, uint32_t low, uint32_t *outputs,
                                           uint32_t *wakeups, uint32_t *windows)
{
    const ForwardTarget &t = *static_cast<const ForwardTarget *>(handle);
    return t.entries->tvk_Model_DCEvaluate(t.data, high, low, outputs, wakeups, windows);
}

// One instance of a copy of its own, reached straight or through the forwarder.
struct DirectRun {
    Kt51Entries entries;
    ForwardTarget target;
    std::unique_ptr<EntryModel> model;
    std::unique_ptr<Direct> direct;
    std::unique_ptr<Bench<Direct>> bench;

    bool start(tvk_TemplateEntry_fn templateEntry, uint32_t id, bool forwarded)
    {
        if (!templateEntry || !bindKt51Entry(templateEntry, entries, id))
            return false;
        model = std::make_unique<EntryModel>(entries, id, true, -12);
        target = {model->data(), &entries};
        const LoopEntries loop =
            forwarded ? LoopEntries{&target, Forward_SetPortValues, Forward_Evaluate, Forward_DCEvaluate}
                      : LoopEntries{model->data(), entries.tvk_Model_SetPortValues, entries.tvk_Model_Evaluate,
                                    entries.tvk_Model_DCEvaluate};
        direct = std::make_unique<Direct>(*model, loop);
        bench = std::make_unique<Bench<Direct>>(*direct);
        bench->start();
        return model->ok();
    }
};

// The template entry of a private copy of kt51.so (under File), loaded outside the global
// scope.
tvk_TemplateEntry_fn loadPrivateCopy(const char *File)
{
    const std::string copy = std::filesystem::absolute(File).string();
    std::error_code ec;
    std::filesystem::copy_file(KT51_SO, copy, ec);
    void *library = ec ? nullptr : dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<tvk_TemplateEntry_fn>(dlsym(library, "vx_kt5101000")) : nullptr;
}

struct Setup {
    // The direct copies are bound first: once the session library has bound its kt51.so,
    // whose marker is found in the global scope, any other copy would refuse as a second
    // copy of kt51 in the process.
    DirectRun linked, sharedObject, forwarder;

    std::unique_ptr<Kt51Library> library;
    std::unique_ptr<LibraryModel> libraryModel;
    std::unique_ptr<Library> viaLibrary;
    std::unique_ptr<Bench<Library>> libraryBench;
    bool debugPending = false;
    std::string error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_kt51_bench_")) {
            error = "no temporary directory";
            return;
        }
        fake::reset();
        if (!linked.start(tvk_vx, 1, false) || !sharedObject.start(loadPrivateCopy("kt51_direct.so"), 2, false) ||
            !forwarder.start(loadPrivateCopy("kt51_forwarder.so"), 3, true)) {
            error = "kt51 could not be bound directly";
            return;
        }
        // The copies send to the same stand-in services: what their starts sent is read.
        for (DirectRun *run : {&linked, &sharedObject, &forwarder})
            run->direct->drain();

        library = std::make_unique<Kt51Library>();
        library->begin();
        libraryModel = std::make_unique<LibraryModel>(*library, -12);
        viaLibrary = std::make_unique<Library>(library->tvx(), libraryModel->id());
        libraryBench = std::make_unique<Bench<Library>>(*viaLibrary);
        libraryBench->start();
        libraryModel->messages();
        viaLibrary->drain();
        if (!libraryModel->ok())
            error = "kt51 could not be set up";
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

[[gnu::noipa]] void OneCycle_Kt51Direct(Bench<Direct> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51DirectSharedObject(Bench<Direct> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51Forwarder(Bench<Direct> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51Library(Bench<Library> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51LibraryDebug(Bench<Library> &bench) { bench.cycle(); }
[[gnu::noipa]] void Cycle_Kt51Debug(Bench<Library> &bench) { bench.cycle(); }

// Cycles of one side: through its OneCycle_ function, or (warm-up) through the bench
// itself.  The function comes as an argument, so that no other function's name contains
// "OneCycle_", which callgrind counts by.
template <typename Host>
void Cycles(Bench<Host> &bench, void (*cycle)(Bench<Host> &), bool warm, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) {
        if (warm)
            bench.cycle();
        else
            cycle(bench);
    }
}

void DirectCycles(DirectRun Setup::*run, void (*cycle)(Bench<Direct> &), uint64_t n, bool warm)
{
    Cycles(*(TheSetup().*run).bench, cycle, warm, n);
}

void LibraryCycles(void (*cycle)(Bench<Library> &), uint64_t n, bool warm)
{
    Cycles(*TheSetup().libraryBench, cycle, warm, n);
}

template <DirectRun Setup::*Run>
std::string DirectVerdict()
{
    return (TheSetup().*Run).direct->pending() ? "the cycles sent messages" : "";
}

// The library's messages are drained after each block; any is a failure of the side.
void TakeLibraryMessages(bool &seen)
{
    Setup &s = TheSetup();
    const std::vector<std::string> model = s.libraryModel->messages();
    const std::vector<tavre_test::DrainedMessage> session = s.library->takeSessionMessages();
    if (std::getenv("TAVRE_BENCH_SHOW_MESSAGES")) {
        for (const std::string &m : model)
            std::fprintf(stderr, "model: %s\n", m.c_str());
        for (const tavre_test::DrainedMessage &m : session)
            std::fprintf(stderr, "session: %u %s", m.Code, m.Text.c_str());
    }
    seen = seen || s.viaLibrary->pending() || !model.empty() || !session.empty();
    s.viaLibrary->drain();
}

bool LibraryPending = false;

// The queue under `debug`: a host that never drains it makes it grow by a message or more
// per cycle (kt51's same-time reruns each queue Warning 50).  Blocks of 200000 cycles of
// such a host against the same cycles of one that reads the messages after every
// evaluation: the ring's growth must stay linear, so the undrained cycles cost at most
// about twice the drained ones.  The queue is emptied after each block, outside the time.
constexpr uint64_t kDebugQueueCycles = 200000;
uint64_t LeftMessages = 0, LeftCycles = 0;

void DebugQueueOn(bool leave)
{
    Setup &s = TheSetup();
    s.library->tvx().tvx_Session_Command("debug on");
    s.viaLibrary->expectSameTimeWarnings(true);
    s.viaLibrary->leaveMessages(leave);
}

void DebugQueueOff(bool left, uint64_t cycles)
{
    Setup &s = TheSetup();
    const tvx_EntryTable &tvx = s.library->tvx();
    tvx.tvx_Session_Command("debug off");
    uint64_t released = 0;
    for (; tvx.tvx_Session_GetMessageStatus(); ++released)
        tvx.tvx_Message_Release();
    if (left) {
        LeftMessages += released;
        LeftCycles += cycles;
    } else if (released) {
        s.debugPending = true;
    }
    s.viaLibrary->expectSameTimeWarnings(false);
    s.viaLibrary->leaveMessages(false);
}

void DebugQueueCycles(uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        Cycle_Kt51Debug(*TheSetup().libraryBench);
}

uint64_t UndrainedBlock = 0;

void UndrainedCycles(uint64_t n)
{
    UndrainedBlock = n;
    DebugQueueCycles(n);
}

} // namespace

int main()
{
    Setup &s = TheSetup();
    if (!s.error.empty()) {
        std::fprintf(stderr, "%s\n", s.error.c_str());
        return 1;
    }
    using tavre_bench::Side;
    const std::vector<Side> sides = {
        {"Kt51Direct", [](uint64_t n) { DirectCycles(&Setup::linked, OneCycle_Kt51Direct, n, true); },
         [](uint64_t n) { DirectCycles(&Setup::linked, OneCycle_Kt51Direct, n, false); }, nullptr, nullptr,
         DirectVerdict<&Setup::linked>},
        {"Kt51DirectSharedObject",
         [](uint64_t n) { DirectCycles(&Setup::sharedObject, OneCycle_Kt51DirectSharedObject, n, true); },
         [](uint64_t n) { DirectCycles(&Setup::sharedObject, OneCycle_Kt51DirectSharedObject, n, false); }, nullptr,
         nullptr, DirectVerdict<&Setup::sharedObject>},
        {"Kt51Forwarder", [](uint64_t n) { DirectCycles(&Setup::forwarder, OneCycle_Kt51Forwarder, n, true); },
         [](uint64_t n) { DirectCycles(&Setup::forwarder, OneCycle_Kt51Forwarder, n, false); }, nullptr, nullptr,
         DirectVerdict<&Setup::forwarder>},
        {"Kt51Library", [](uint64_t n) { LibraryCycles(OneCycle_Kt51Library, n, true); },
         [](uint64_t n) { LibraryCycles(OneCycle_Kt51Library, n, false); }, nullptr,
         [] { TakeLibraryMessages(LibraryPending); },
         [] { return std::string(LibraryPending ? "the cycles queued session messages" : ""); }},
        {"Kt51LibraryDebug", [](uint64_t n) { LibraryCycles(OneCycle_Kt51LibraryDebug, n, true); },
         [](uint64_t n) { LibraryCycles(OneCycle_Kt51LibraryDebug, n, false); },
         [] {
             TheSetup().library->tvx().tvx_Session_Command("debug on");
             TheSetup().viaLibrary->expectSameTimeWarnings(true);
         },
         [] {
             TheSetup().library->tvx().tvx_Session_Command("debug off");
             TheSetup().viaLibrary->expectSameTimeWarnings(false);
             TakeLibraryMessages(TheSetup().debugPending);
         },
         [] { return std::string(TheSetup().debugPending ? "the cycles queued session messages under debug" : ""); }},
    };
    const int status = tavre_bench::InterleavedMain("bench_kt51: one clock cycle of kt51", sides,
                                                    {{"Kt51Library", "Kt51DirectSharedObject"},
                                                     {"Kt51Forwarder", "Kt51DirectSharedObject"},
                                                     {"Kt51Library", "Kt51Direct"},
                                                     {"Kt51LibraryDebug", "Kt51Library"}});
    const std::vector<Side> queue = {
        {"Kt51DebugDrained", DebugQueueCycles, DebugQueueCycles, [] { DebugQueueOn(false); },
         [] { DebugQueueOff(false, 0); },
         [] { return std::string(TheSetup().debugPending ? "the cycles queued unexpected session messages" : ""); }},
        {"Kt51DebugUndrained", UndrainedCycles, UndrainedCycles,
         [] { DebugQueueOn(true); }, [] { DebugQueueOff(true, UndrainedBlock); },
         [] {
             return std::string(LeftCycles && LeftMessages < LeftCycles ? "fewer messages were left than cycles run"
                                                                         : "");
         }},
    };
    tavre_bench::Options how;
    how.Rounds = 5;
    how.Block = kDebugQueueCycles;
    how.TimeOnly = true;
    const int queueStatus = tavre_bench::InterleavedMain("bench_kt51: the message queue under debug, undrained",
                                                         queue, {{"Kt51DebugUndrained", "Kt51DebugDrained"}}, how);
    return status | queueStatus;
}
