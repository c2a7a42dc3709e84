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
// A side drives TAVRE_BENCH_INSTANCES instances (default 1) through the same time steps,
// as a simulator with several instances of the model does; with TAVRE_BENCH_ORDER=phase
// each time step sets the inputs of all of them, then evaluates all, then reads all,
// otherwise it sets, evaluates and reads one instance after the other (round-robin).
// A cycle counts once for all the instances.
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
//   Kt51LibraryDebug           the same instances with the session command `debug` on
//                              during their blocks.
// Then, with one instance and for times only, blocks of 200000 cycles under `debug` by a host that leaves the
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
#include <vector>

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

// How a host with several instances goes through one time step: model after model (set
// its inputs, evaluate it, read its events, then the next model), or in phases (set the
// inputs of every model, evaluate every model, read every model), as a simulator does
// that evaluates all the models of a time step before it propagates their outputs.
enum class Order { RoundRobin, Phase };

// The host's side of a cycle, the same for every way of reaching the models: the time,
// the next clock edge and each instance's wake-ups still to come.  Every instance gets the
// same inputs at the same times.
template <typename Model>
class Fleet {
public:
    Fleet(std::vector<Model *> models, Order order) : models_(std::move(models)), order_(order), wakes_(models_.size())
    {
    }

    // Inputs of time 0 and the DC evaluation of every instance.
    void start()
    {
        const uint32_t ports[] = {CLK, RST, IRQ, PIO, PIN0, PIN0 + 1, PIN0 + 2, PIN0 + 3,
                                  PIN0 + 4, PIN0 + 5, PIN0 + 6, PIN0 + 7};
        const uint32_t values[] = {0, 1, 0, 6, 1, 0, 0, 0, 0, 0, 1, 0};
        for (size_t i = 0; i < models_.size(); ++i) {
            models_[i]->setPorts(12, ports, values);
            models_[i]->evaluate(0, true);
            follow(i, models_[i]->read());
        }
    }

    // One period of CLK with every wake-up that falls within it.
    void cycle()
    {
        for (int edge = 0; edge < 2; ++edge) {
            for (uint64_t t = earliest(); t < nextEdge_; t = earliest())
                step(t, nullptr);
            const uint64_t halfPeriods = nextEdge_ / kHalfPeriod;
            const uint32_t clk = uint32_t(halfPeriods % 2);
            const uint64_t cycleInProgram = (halfPeriods / 2) % kProgramCycles;
            Inputs in{{CLK, RST}, {clk, 0}, 1};
            if (clk && (cycleInProgram == 0 || cycleInProgram == kResetCycles)) {
                in.values[1] = cycleInProgram == 0 ? 1u : 0u;
                in.count = 2;
            }
            const uint64_t at = nextEdge_;
            nextEdge_ += kHalfPeriod;
            step(at, &in);
        }
    }

private:
    struct Inputs {
        uint32_t ports[2], values[2];
        uint32_t count;
    };
    static constexpr uint32_t kMaxWakes = 16;
    struct Wakes {
        uint64_t at[kMaxWakes] = {};
        uint32_t count = 0;
        bool due = false;
    };

    // The earliest wake-up of any instance; none: the largest time.
    uint64_t earliest() const
    {
        uint64_t t = ~uint64_t(0);
        for (const Wakes &w : wakes_)
            for (uint32_t i = 0; i < w.count; ++i)
                t = t < w.at[i] ? t : w.at[i];
        return t;
    }

    // Time step t: every instance at a clock edge (In), else those with a wake-up due.  Their
    // wake-ups due by t are dropped; the evaluation is about to run anyway.
    void step(uint64_t t, const Inputs *In)
    {
        for (Wakes &w : wakes_) {
            w.due = In != nullptr;
            for (uint32_t i = 0; i < w.count;)
                if (w.at[i] <= t) {
                    w.at[i] = w.at[--w.count];
                    w.due = true;
                } else {
                    ++i;
                }
        }
        const size_t n = models_.size();
        if (order_ == Order::RoundRobin) {
            for (size_t i = 0; i < n; ++i)
                if (wakes_[i].due) {
                    if (In)
                        models_[i]->setPorts(In->count, In->ports, In->values);
                    models_[i]->evaluate(t, false);
                    follow(i, models_[i]->read());
                }
            return;
        }
        if (In)
            for (size_t i = 0; i < n; ++i)
                models_[i]->setPorts(In->count, In->ports, In->values);
        for (size_t i = 0; i < n; ++i)
            if (wakes_[i].due)
                models_[i]->evaluate(t, false);
        for (size_t i = 0; i < n; ++i)
            if (wakes_[i].due)
                follow(i, models_[i]->read());
    }

    // Schedules the wake-ups instance i asked for, relative to the time now.
    void follow(size_t i, const Events &e)
    {
        Wakes &w = wakes_[i];
        const uint64_t now = models_[i]->now();
        for (uint32_t k = 0; k < e.wakeups && w.count < kMaxWakes; ++k) {
            const uint64_t at = now + ((uint64_t(e.wakeHigh ? e.wakeHigh[k] : 0) << 32) | e.wakeLow[k]);
            bool known = false;
            for (uint32_t j = 0; j < w.count; ++j)
                known = known || w.at[j] == at;
            if (!known)
                w.at[w.count++] = at;
        }
    }

    std::vector<Model *> models_;
    Order order_;
    std::vector<Wakes> wakes_;
    uint64_t nextEdge_ = kHalfPeriod;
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

    void evaluate(uint64_t time, bool dc)
    {
        now_ = time;
        (dc ? e_.dcEvaluate : e_.evaluate)(e_.target, uint32_t(time >> 32), uint32_t(time), &counts_.outputs,
                                           &counts_.wakeups, &counts_.windows);
        pending_ = pending_ || messages_.size() != read_;
    }

    // The events of the last evaluation, read where the model registered its arrays.
    Events read()
    {
        Events e = counts_;
        if (e.outputs)
            tavre_bench::Keep(arrays_.port);
        if (e.windows)
            tavre_bench::Keep(arrays_.window);
        e.wakeHigh = arrays_.wakeHigh;
        e.wakeLow = arrays_.wakeLow;
        return e;
    }

    uint64_t now() const { return now_; }

private:
    LoopEntries e_;
    const fake::EventArrays &arrays_;
    const std::vector<fake::Sent> &messages_;
    Events counts_;
    uint64_t now_ = 0;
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

    // Evaluates and looks whether messages are waiting, as a host does after every call.
    void evaluate(uint64_t time, bool dc)
    {
        now_ = time;
        (dc ? h_.tvx_Model_DCEvaluate : h_.tvx_Model_Evaluate)(id_, uint32_t(time >> 32), uint32_t(time));
        if (h_.tvx_Session_GetMessageStatus() && !leave_)
            readMessages();
    }

    // Which events there are, and each kind read.
    Events read()
    {
        Events e;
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

    uint64_t now() const { return now_; }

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
    uint64_t now_ = 0;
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

// The instances of a copy of its own, reached straight or through the forwarder; their
// model ids (the stand-in services' keys) are FirstId, FirstId + 1 and so on.
struct DirectRun {
    Kt51Entries entries;
    std::vector<std::unique_ptr<ForwardTarget>> targets;
    std::vector<std::unique_ptr<EntryModel>> models;
    std::vector<std::unique_ptr<Direct>> directs;
    std::unique_ptr<Fleet<Direct>> bench;

    bool start(tvk_TemplateEntry_fn templateEntry, uint32_t firstId, bool forwarded, uint32_t instances, Order order)
    {
        if (!templateEntry || !bindKt51Entry(templateEntry, entries, firstId))
            return false;
        std::vector<Direct *> fleet;
        bool ok = true;
        for (uint32_t i = 0; i < instances; ++i) {
            models.push_back(std::make_unique<EntryModel>(entries, firstId + i, i == 0, -12));
            EntryModel &model = *models.back();
            targets.push_back(std::make_unique<ForwardTarget>(ForwardTarget{model.data(), &entries}));
            const LoopEntries loop =
                forwarded ? LoopEntries{targets.back().get(), Forward_SetPortValues, Forward_Evaluate,
                                        Forward_DCEvaluate}
                          : LoopEntries{model.data(), entries.tvk_Model_SetPortValues, entries.tvk_Model_Evaluate,
                                        entries.tvk_Model_DCEvaluate};
            directs.push_back(std::make_unique<Direct>(model, loop));
            fleet.push_back(directs.back().get());
            ok = ok && model.ok();
        }
        bench = std::make_unique<Fleet<Direct>>(fleet, order);
        bench->start();
        for (const auto &model : models)
            ok = ok && model->ok();
        return ok;
    }

    // Takes the messages sent so far as read.
    void drain()
    {
        for (const auto &direct : directs)
            direct->drain();
    }

    bool pending() const
    {
        for (const auto &direct : directs)
            if (direct->pending())
                return true;
        return false;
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

// The instances per side and the order of the host's time steps:
// TAVRE_BENCH_INSTANCES (default 1) and TAVRE_BENCH_ORDER ("phase", default round-robin).
struct Shape {
    uint32_t instances = 1;
    Order order = Order::RoundRobin;

    Shape()
    {
        const char *n = std::getenv("TAVRE_BENCH_INSTANCES");
        const long value = n ? std::strtol(n, nullptr, 10) : 1;
        instances = value > 0 && value <= 64 ? uint32_t(value) : 1;
        const char *o = std::getenv("TAVRE_BENCH_ORDER");
        order = o && std::string(o) == "phase" ? Order::Phase : Order::RoundRobin;
    }

    std::string describe() const
    {
        return std::to_string(instances) + (instances == 1 ? " instance" : " instances") +
               (instances == 1 ? "" : order == Order::Phase ? ", phase order" : ", round-robin");
    }
};

struct Setup {
    Shape shape;
    // The direct copies are bound first: once the session library has bound its kt51.so,
    // whose marker is found in the global scope, any other copy would refuse as a second
    // copy of kt51 in the process.
    DirectRun linked, sharedObject, forwarder;

    std::unique_ptr<Kt51Library> library;
    std::vector<std::unique_ptr<LibraryModel>> libraryModels;
    std::vector<std::unique_ptr<Library>> viaLibrary;
    std::unique_ptr<Fleet<Library>> libraryBench;
    bool debugPending = false;
    std::string error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_kt51_bench_")) {
            error = "no temporary directory";
            return;
        }
        fake::reset();
        const uint32_t n = shape.instances;
        if (!linked.start(tvk_vx, 100, false, n, shape.order) ||
            !sharedObject.start(loadPrivateCopy("kt51_direct.so"), 200, false, n, shape.order) ||
            !forwarder.start(loadPrivateCopy("kt51_forwarder.so"), 300, true, n, shape.order)) {
            error = "kt51 could not be bound directly";
            return;
        }
        // The copies send to the same stand-in services: what their starts sent is read.
        for (DirectRun *run : {&linked, &sharedObject, &forwarder})
            run->drain();

        library = std::make_unique<Kt51Library>();
        library->begin();
        std::vector<Library *> fleet;
        for (uint32_t i = 0; i < n; ++i) {
            libraryModels.push_back(std::make_unique<LibraryModel>(*library, -12));
            viaLibrary.push_back(std::make_unique<Library>(library->tvx(), libraryModels.back()->id()));
            fleet.push_back(viaLibrary.back().get());
        }
        libraryBench = std::make_unique<Fleet<Library>>(fleet, shape.order);
        libraryBench->start();
        for (const auto &model : libraryModels) {
            model->messages();
            if (!model->ok())
                error = "kt51 could not be set up";
        }
        for (const auto &via : viaLibrary)
            via->drain();
    }

    bool libraryPending() const
    {
        for (const auto &via : viaLibrary)
            if (via->pending())
                return true;
        return false;
    }

    void drainLibrary()
    {
        for (const auto &via : viaLibrary)
            via->drain();
    }

    void expectSameTimeWarnings(bool expected)
    {
        for (const auto &via : viaLibrary)
            via->expectSameTimeWarnings(expected);
    }

    void leaveMessages(bool leave)
    {
        for (const auto &via : viaLibrary)
            via->leaveMessages(leave);
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

[[gnu::noipa]] void OneCycle_Kt51Direct(Fleet<Direct> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51DirectSharedObject(Fleet<Direct> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51Forwarder(Fleet<Direct> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51Library(Fleet<Library> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51LibraryDebug(Fleet<Library> &bench) { bench.cycle(); }
[[gnu::noipa]] void Cycle_Kt51Debug(Fleet<Library> &bench) { bench.cycle(); }

// Cycles of one side: through its OneCycle_ function, or (warm-up) through the bench
// itself.  The function comes as an argument, so that no other function's name contains
// "OneCycle_", which callgrind counts by.
template <typename Host>
void Cycles(Fleet<Host> &bench, void (*cycle)(Fleet<Host> &), bool warm, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) {
        if (warm)
            bench.cycle();
        else
            cycle(bench);
    }
}

void DirectCycles(DirectRun Setup::*run, void (*cycle)(Fleet<Direct> &), uint64_t n, bool warm)
{
    Cycles(*(TheSetup().*run).bench, cycle, warm, n);
}

void LibraryCycles(void (*cycle)(Fleet<Library> &), uint64_t n, bool warm)
{
    Cycles(*TheSetup().libraryBench, cycle, warm, n);
}

template <DirectRun Setup::*Run>
std::string DirectVerdict()
{
    return (TheSetup().*Run).pending() ? "the cycles sent messages" : "";
}

// The library's messages are drained after each block; any is a failure of the side.
void TakeLibraryMessages(bool &seen)
{
    Setup &s = TheSetup();
    std::vector<std::string> model;
    for (const auto &m : s.libraryModels)
        for (std::string &text : m->messages())
            model.push_back(std::move(text));
    const std::vector<tavre_test::DrainedMessage> session = s.library->takeSessionMessages();
    if (std::getenv("TAVRE_BENCH_SHOW_MESSAGES")) {
        for (const std::string &m : model)
            std::fprintf(stderr, "model: %s\n", m.c_str());
        for (const tavre_test::DrainedMessage &m : session)
            std::fprintf(stderr, "session: %u %s", m.Code, m.Text.c_str());
    }
    seen = seen || s.libraryPending() || !model.empty() || !session.empty();
    s.drainLibrary();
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
    s.expectSameTimeWarnings(true);
    s.leaveMessages(leave);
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
    s.expectSameTimeWarnings(false);
    s.leaveMessages(false);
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
             TheSetup().expectSameTimeWarnings(true);
         },
         [] {
             TheSetup().library->tvx().tvx_Session_Command("debug off");
             TheSetup().expectSameTimeWarnings(false);
             TakeLibraryMessages(TheSetup().debugPending);
         },
         [] { return std::string(TheSetup().debugPending ? "the cycles queued session messages under debug" : ""); }},
    };
    const std::string title = "bench_kt51: one clock cycle of kt51, " + s.shape.describe();
    const int status = tavre_bench::InterleavedMain(title.c_str(), sides,
                                                    {{"Kt51Library", "Kt51DirectSharedObject"},
                                                     {"Kt51Forwarder", "Kt51DirectSharedObject"},
                                                     {"Kt51Library", "Kt51Direct"},
                                                     {"Kt51LibraryDebug", "Kt51Library"}});
    if (s.shape.instances != 1)
        return status;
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
