// kt51 clock cycles per second: through the session library, loaded by name as a host
// loads it, against the same cycles through the kt51 entries called directly, in one run.
//
// One cycle is what a host does for one period of CLK (10 ns): set CLK at each of the two
// edges, evaluate, find out which events there are, read them, and evaluate again at
// every wake-up the model asked for (its clock-to-output delays, its timer and its
// same-time reruns).  RST is held high for the first 2 cycles of every 24, so that the
// program runs again and again, never reaching its halt (and the note it prints there).
// ACC and PC are monitored.
//
// BM_Kt51Cycle_Direct calls the kt51 entries of a copy linked into this program, with
// stand-in services that keep the event arrays as the session library does;
// BM_Kt51Cycle_DirectSharedObject calls the entries of a private copy of the built kt51.so
// the same way, so that the model's code is the very code the session library runs;
// BM_Kt51Cycle_Library makes the calls of the evaluation loop through libtavre.so with
// debug, statistics, trace and profile off; BM_Kt51Cycle_Layer makes the same calls
// through a table of functions of this program that do no more than they must, on a
// third private copy of kt51.so: what any layer between host and model costs here.  After every evaluation the host looks whether
// messages are waiting, as a real host does: through tvx_Session_GetMessageStatus, and
// directly in the queue of the stand-in services.  The program ends with the ratios of the
// library cycles to the direct ones; BM_Kt51Cycle_DirectSharedObject is the fair baseline.
// BM_Kt51DebugCycles_Undrained and _Drained run 200000 cycles with `debug` on, by a host
// that never drains the session's messages and by one that does (see DebugCycles).
//
// Each cycle is one call of a function of its own (OneCycle_Kt51Direct,
// OneCycle_Kt51DirectSharedObject, OneCycle_Kt51Layer, OneCycle_Kt51Library), so that
// scripts/bench-instructions.sh can count its instructions.
//
// Runs in a fresh temporary directory, where it lays out the library tree.

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fake_services.h"
#include "fresh_dir.h"
#include "ratio.h"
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

// kt51's entries called directly, the event arrays read where the model registered them.
class Direct {
public:
    Direct(EntryModel &model, const Kt51Entries &entries)
        : e_(entries), data_(model.data()), arrays_(fake::services().events[model.id()]),
          messages_(fake::services().sent)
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
        e_.tvk_Model_SetPortValues(data_, count, ports, values);
    }

    Events evaluate(uint64_t time, bool dc)
    {
        Events e;
        (dc ? e_.tvk_Model_DCEvaluate : e_.tvk_Model_Evaluate)(data_, uint32_t(time >> 32), uint32_t(time),
                                                               &e.outputs, &e.wakeups, &e.windows);
        pending_ = pending_ || messages_.size() != read_;
        const uint32_t *ports = arrays_.port, *windows = arrays_.window;
        benchmark::DoNotOptimize(ports);
        benchmark::DoNotOptimize(windows);
        e.wakeHigh = arrays_.wakeHigh;
        e.wakeLow = arrays_.wakeLow;
        return e;
    }

private:
    const Kt51Entries &e_;
    void *data_;
    const fake::EventArrays &arrays_;
    const std::vector<fake::Sent> &messages_;
    size_t read_ = 0;
    bool pending_ = false;
};

// The same through a table of the evaluation loop's entry points: the session library's,
// or the layer's below.
template <typename Table>
class ThroughTable {
public:
    ThroughTable(const Table &tvx, uint32_t id) : h_(tvx), id_(id) {}

    // tvx_Session_GetMessageStatus said messages were waiting since the last drain.
    bool pending() const { return pending_; }
    // The host has read the messages (through LibraryModel) so far.
    void drain() { pending_ = false; }

    void setPorts(uint32_t count, const uint32_t *ports, const uint32_t *values)
    {
        h_.tvx_Model_SetPortValues(id_, count, ports, values);
    }

    Events evaluate(uint64_t time, bool dc)
    {
        Events e;
        (dc ? h_.tvx_Model_DCEvaluate : h_.tvx_Model_Evaluate)(id_, uint32_t(time >> 32), uint32_t(time));
        pending_ = pending_ || h_.tvx_Session_GetMessageStatus();
        uint32_t flags = 0;
        h_.tvx_Model_CheckEvents(id_, &flags);
        if (flags & TVX_EVENT_OUTPUT) {
            const uint32_t *ports, *values, *high, *low, *types;
            h_.tvx_Model_GetOutputEvents(id_, &e.outputs, &ports, &values, &high, &low, &types);
            benchmark::DoNotOptimize(ports);
        }
        if (flags & TVX_EVENT_WAKEUP)
            h_.tvx_Model_GetWakeupEvents(id_, &e.wakeups, &e.wakeHigh, &e.wakeLow);
        if (flags & TVX_EVENT_WINDOW) {
            const uint32_t *windows, *indexes;
            h_.tvx_Model_GetWindowEvents(id_, &e.windows, &windows, &indexes);
            benchmark::DoNotOptimize(windows);
        }
        return e;
    }

private:
    const Table &h_;
    uint32_t id_;
    bool pending_ = false;
};

using Library = ThroughTable<tvx_EntryTable>;

// The least any layer between a host and its model costs: the library's calls made to
// functions of this program that only forward to an instance of its own copy of kt51.so,
// keep the three counts and hand out the arrays the model registered.
struct LayerTarget {
    const Kt51Entries *entries = nullptr;
    void *data = nullptr;
    const fake::EventArrays *arrays = nullptr;
    const std::vector<fake::Sent> *messages = nullptr;
    size_t read = 0;
    uint32_t counts[3] = {};
};
LayerTarget TheTarget;

[[gnu::noipa]] int Layer_SetPortValues(uint32_t, uint32_t count, const uint32_t *ports, const uint32_t *values)
{
    TheTarget.entries->tvk_Model_SetPortValues(TheTarget.data, count, ports, values);
    return 0;
}

template <bool DC>
[[gnu::noipa]] int Layer_Evaluate(uint32_t, uint32_t high, uint32_t low)
{
    uint32_t *counts = TheTarget.counts;
    counts[0] = counts[1] = counts[2] = 0;
    (DC ? TheTarget.entries->tvk_Model_DCEvaluate : TheTarget.entries->tvk_Model_Evaluate)(
        TheTarget.data, high, low, &counts[0], &counts[1], &counts[2]);
    return 0;
}

[[gnu::noipa]] int Layer_GetMessageStatus() { return TheTarget.messages->size() != TheTarget.read; }

[[gnu::noipa]] int Layer_CheckEvents(uint32_t, uint32_t *flags)
{
    const uint32_t *counts = TheTarget.counts;
    *flags = (counts[0] ? TVX_EVENT_OUTPUT : 0u) | (counts[1] ? TVX_EVENT_WAKEUP : 0u) |
             (counts[2] ? TVX_EVENT_WINDOW : 0u);
    return 0;
}

[[gnu::noipa]] int Layer_GetOutputEvents(uint32_t, uint32_t *count, const uint32_t **ports, const uint32_t **values,
                                         const uint32_t **high, const uint32_t **low, const uint32_t **types)
{
    const fake::EventArrays &a = *TheTarget.arrays;
    *count = TheTarget.counts[0];
    *ports = a.port;
    *values = a.value;
    *high = a.delayHigh;
    *low = a.delayLow;
    *types = a.delayType;
    TheTarget.counts[0] = 0;
    return 0;
}

[[gnu::noipa]] int Layer_GetWakeupEvents(uint32_t, uint32_t *count, const uint32_t **high, const uint32_t **low)
{
    *count = TheTarget.counts[1];
    *high = TheTarget.arrays->wakeHigh;
    *low = TheTarget.arrays->wakeLow;
    TheTarget.counts[1] = 0;
    return 0;
}

[[gnu::noipa]] int Layer_GetWindowEvents(uint32_t, uint32_t *count, const uint32_t **windows, const uint32_t **indexes)
{
    *count = TheTarget.counts[2];
    *windows = TheTarget.arrays->window;
    *indexes = TheTarget.arrays->arrayIndex;
    TheTarget.counts[2] = 0;
    return 0;
}

struct LayerTable {
    int (*tvx_Model_SetPortValues)(uint32_t, uint32_t, const uint32_t *, const uint32_t *) = Layer_SetPortValues;
    int (*tvx_Model_DCEvaluate)(uint32_t, uint32_t, uint32_t) = Layer_Evaluate<true>;
    int (*tvx_Model_Evaluate)(uint32_t, uint32_t, uint32_t) = Layer_Evaluate<false>;
    int (*tvx_Session_GetMessageStatus)() = Layer_GetMessageStatus;
    int (*tvx_Model_CheckEvents)(uint32_t, uint32_t *) = Layer_CheckEvents;
    int (*tvx_Model_GetOutputEvents)(uint32_t, uint32_t *, const uint32_t **, const uint32_t **, const uint32_t **,
                                     const uint32_t **, const uint32_t **) = Layer_GetOutputEvents;
    int (*tvx_Model_GetWakeupEvents)(uint32_t, uint32_t *, const uint32_t **, const uint32_t **) =
        Layer_GetWakeupEvents;
    int (*tvx_Model_GetWindowEvents)(uint32_t, uint32_t *, const uint32_t **, const uint32_t **) =
        Layer_GetWindowEvents;
};
LayerTable TheLayer;

using Layered = ThroughTable<LayerTable>;

// One instance reached through the entries of one copy of kt51.
struct DirectRun {
    Kt51Entries entries;
    std::unique_ptr<EntryModel> model;
    std::unique_ptr<Direct> direct;
    std::unique_ptr<Bench<Direct>> bench;

    bool start(tvk_TemplateEntry_fn templateEntry, uint32_t id)
    {
        if (!templateEntry || !bindKt51Entry(templateEntry, entries, id))
            return false;
        model = std::make_unique<EntryModel>(entries, id, true, -12);
        direct = std::make_unique<Direct>(*model, entries);
        bench = std::make_unique<Bench<Direct>>(*direct);
        bench->start();
        return model->ok();
    }
};

// One instance of a copy of its own reached through the layer.
struct LayerRun {
    Kt51Entries entries;
    std::unique_ptr<EntryModel> model;
    std::unique_ptr<Layered> layered;
    std::unique_ptr<Bench<Layered>> bench;

    bool start(tvk_TemplateEntry_fn templateEntry, uint32_t id)
    {
        if (!templateEntry || !bindKt51Entry(templateEntry, entries, id))
            return false;
        model = std::make_unique<EntryModel>(entries, id, true, -12);
        TheTarget.entries = &entries;
        TheTarget.data = model->data();
        TheTarget.arrays = &fake::services().events[id];
        TheTarget.messages = &fake::services().sent;
        layered = std::make_unique<Layered>(TheLayer, id);
        bench = std::make_unique<Bench<Layered>>(*layered);
        bench->start();
        return model->ok();
    }

    void drain()
    {
        TheTarget.read = TheTarget.messages->size();
        layered->drain();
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
    DirectRun linked, sharedObject;
    LayerRun layer;

    std::unique_ptr<Kt51Library> library;
    std::unique_ptr<LibraryModel> libraryModel;
    std::unique_ptr<Library> viaLibrary;
    std::unique_ptr<Bench<Library>> libraryBench;
    std::string error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_kt51_bench_")) {
            error = "no temporary directory";
            return;
        }
        fake::reset();
        if (!linked.start(tvk_vx, 1) || !sharedObject.start(loadPrivateCopy("kt51_direct.so"), 2) ||
            !layer.start(loadPrivateCopy("kt51_layer.so"), 3)) {
            error = "kt51 could not be bound directly";
            return;
        }
        // The copies send to the same stand-in services: what their starts sent is read.
        linked.direct->drain();
        sharedObject.direct->drain();
        layer.drain();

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
[[gnu::noipa]] void OneCycle_Kt51Layer(Bench<Layered> &bench) { bench.cycle(); }
[[gnu::noipa]] void OneCycle_Kt51Library(Bench<Library> &bench) { bench.cycle(); }

void DirectCycles(benchmark::State &state, DirectRun Setup::*run, void (*cycle)(Bench<Direct> &))
{
    Setup &s = TheSetup();
    if (!s.error.empty())
        return state.SkipWithError(s.error.c_str());
    Bench<Direct> &bench = *(s.*run).bench;
    for (auto _ : state)
        cycle(bench);
    state.SetItemsProcessed(state.iterations());
    if ((s.*run).direct->pending())
        state.SkipWithError("the cycles sent messages");
}

void BM_Kt51Cycle_Direct(benchmark::State &state) { DirectCycles(state, &Setup::linked, OneCycle_Kt51Direct); }
void BM_Kt51Cycle_DirectSharedObject(benchmark::State &state)
{
    DirectCycles(state, &Setup::sharedObject, OneCycle_Kt51DirectSharedObject);
}

void BM_Kt51Cycle_Layer(benchmark::State &state)
{
    Setup &s = TheSetup();
    if (!s.error.empty())
        return state.SkipWithError(s.error.c_str());
    for (auto _ : state)
        OneCycle_Kt51Layer(*s.layer.bench);
    state.SetItemsProcessed(state.iterations());
    if (s.layer.layered->pending())
        state.SkipWithError("the cycles sent messages");
}

void BM_Kt51Cycle_Library(benchmark::State &state)
{
    Setup &s = TheSetup();
    if (!s.error.empty())
        return state.SkipWithError(s.error.c_str());
    for (auto _ : state)
        OneCycle_Kt51Library(*s.libraryBench);
    state.SetItemsProcessed(state.iterations());
    if (s.viaLibrary->pending() || !s.libraryModel->messages().empty() || !s.library->takeSessionMessages().empty())
        state.SkipWithError("the cycles queued session messages");
}

// With `debug` on, the library checks every call of the loop, and each of kt51's
// same-time reruns queues Warning 50.  A host that never drains the queue makes it grow
// by a message or more per cycle; 200000 cycles of such a host against the same cycles of
// one that drains after every evaluation: the ring's growth must stay linear, so the
// undrained cycles cost at most twice the drained ones.  The queue is emptied between
// iterations, outside the time.
constexpr int kDebugCycles = 200000;

void DebugCycles(benchmark::State &state, bool drain)
{
    Setup &s = TheSetup();
    if (!s.error.empty())
        return state.SkipWithError(s.error.c_str());
    const tvx_EntryTable &tvx = s.library->tvx();
    const auto release = [&tvx] {
        uint64_t released = 0;
        for (; tvx.tvx_Session_GetMessageStatus(); ++released)
            tvx.tvx_Message_Release();
        return released;
    };
    tvx.tvx_Session_Command("debug on");
    release();
    uint64_t messages = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDebugCycles; ++i) {
            OneCycle_Kt51Library(*s.libraryBench);
            if (drain)
                messages += release();
        }
        state.PauseTiming();
        messages += release();
        state.ResumeTiming();
    }
    tvx.tvx_Session_Command("debug off");
    release();
    s.viaLibrary->drain();
    state.SetItemsProcessed(state.iterations() * kDebugCycles);
    const double perCycle = double(messages) / double(state.iterations() * kDebugCycles);
    state.counters["messages/cycle"] = perCycle;
    if (perCycle < 1)
        state.SkipWithError("the cycles queued fewer messages than cycles");
}

void BM_Kt51DebugCycles_Drained(benchmark::State &state) { DebugCycles(state, true); }
void BM_Kt51DebugCycles_Undrained(benchmark::State &state) { DebugCycles(state, false); }

} // namespace

int main(int argc, char **argv)
{
    return tavre_bench::RatioMain(argc, argv,
                                  {{"BM_Kt51Cycle_Direct", BM_Kt51Cycle_Direct},
                                   {"BM_Kt51Cycle_DirectSharedObject", BM_Kt51Cycle_DirectSharedObject},
                                   {"BM_Kt51Cycle_Layer", BM_Kt51Cycle_Layer},
                                   {"BM_Kt51Cycle_Library", BM_Kt51Cycle_Library},
                                   {"BM_Kt51DebugCycles_Drained", BM_Kt51DebugCycles_Drained},
                                   {"BM_Kt51DebugCycles_Undrained", BM_Kt51DebugCycles_Undrained}},
                                  {{"BM_Kt51Cycle_Library", "BM_Kt51Cycle_DirectSharedObject"},
                                   {"BM_Kt51Cycle_Library", "BM_Kt51Cycle_Direct"},
                                   {"BM_Kt51Cycle_Layer", "BM_Kt51Cycle_DirectSharedObject"},
                                   {"BM_Kt51Cycle_Library", "BM_Kt51Cycle_Layer"},
                                   {"BM_Kt51DebugCycles_Undrained", "BM_Kt51DebugCycles_Drained"}});
}
