// The cost of the session library on the evaluation loop.  One cycle is what a host does
// per time step: set two inputs, evaluate, look whether messages are waiting, ask which
// events there are and read the output events.  The sides, in one process:
//   Direct        the test model's entries called straight (the host keeps the counts and
//                 the output arrays itself, and looks at a message flag of its own);
//   Forwarder     the same loop through a table of two function pointers to functions that
//                 only find the model by its handle and pass the call on: the least any
//                 layer between host and model costs, the floor for the library;
//   Library       the calls of the evaluation loop through libtavre.so, bound by name, with
//                 every diagnostic off;
//   LibraryDebug  the same with the session command `debug` on.
// The model is a light one (light_model.cpp) whose loop entries do the model's own work
// and nothing else, so that the ratio shows the library's fixed cost at its largest; the
// instruction script prints beside it what the library adds to each step.  The ratios are
// to the direct loop (see interleave.h for how they are measured).
//
// Runs in a fresh temporary directory, where it lays out the library tree.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fresh_dir.h"
#include "interleave.h"
#include "library_tree.h"
#include "tavre_host.h"

namespace {

using tavre_test::Host;

// A service getter that hands out nothing: the direct side asks the template entry for its
// entries only, and the model keeps the services the session library gave it.
int NoServices(uint32_t, const char *, uint32_t, const char *const *, uint32_t, void *const *) { return 1; }

// The model entries of the cycle, as the template entry handed them out.
struct DirectEntries {
    tvk_Model_SetPortValues_fn SetPortValues = nullptr;
    tvk_Model_Evaluate_fn Evaluate = nullptr;
};

struct Setup {
    std::unique_ptr<tavre_test::LibraryTree> Tree;
    std::unique_ptr<Host> Library;
    uint32_t Id = TVX_MODEL_NONE;
    void *ModelData = nullptr;
    DirectEntries Direct;
    // The model's output arrays, as the library hands them out.
    const uint32_t *Ports = nullptr, *Values = nullptr, *DelaysHigh = nullptr, *DelaysLow = nullptr,
                   *DelayTypes = nullptr;
    uint32_t Time = 0;
    std::string Error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_eval_bench_")) {
            Error = "no temporary directory";
            return;
        }
        Tree = std::make_unique<tavre_test::LibraryTree>();
        const std::string library =
            Tree->PlaceLibrary(LIGHT_MODEL_SO, Tree->InstallModel("light", "01000"), "light01000.so");
        Tree->WriteRootKvl({tavre_test::KvlModLine("light", "01000")});
        setenv("KVL_HOME", Tree->Root().c_str(), 1);
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        Library = std::make_unique<Host>();
        const tvx_EntryTable &h = Library->Table();
        h.tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "bench");
        h.tvx_Session_CreateModel("light", &Id);
        h.tvx_Model_Initialize(Id);
        h.tvx_Model_SetSimTimeUnit(Id, -12);
        h.tvx_Model_DCEvaluate(Id, 0, 0);
        uint32_t count = 0;
        h.tvx_Model_GetOutputEvents(Id, &count, &Ports, &Values, &DelaysHigh, &DelaysLow, &DelayTypes);
        void *templateData = nullptr;
        h.tvx_Model_GetDataBlock(Id, &templateData, &ModelData);
        // The copy the session library loaded (the same file gives the same handle).
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
        const auto entry = handle ? reinterpret_cast<tvk_TemplateEntry_fn>(dlsym(handle, "vx_light01000")) : nullptr;
        uint32_t namesCount = 0, funcsCount = 0;
        const char *const *names = nullptr;
        const tvx_Function *funcs = nullptr;
        void *sessionData = nullptr, *entryData = nullptr;
        if (entry && entry(Id, TVX_APP_LOGIC, NoServices, &namesCount, &names, &funcsCount, &funcs, &sessionData,
                           &entryData)) {
            for (uint32_t i = 0; i < namesCount && i < funcsCount; ++i) {
                if (std::strcmp(names[i], "tvk_Model_SetPortValues") == 0)
                    Direct.SetPortValues = reinterpret_cast<tvk_Model_SetPortValues_fn>(funcs[i]);
                if (std::strcmp(names[i], "tvk_Model_Evaluate") == 0)
                    Direct.Evaluate = reinterpret_cast<tvk_Model_Evaluate_fn>(funcs[i]);
            }
        }
        // Begin's note is all the set-up may queue.
        bool failed = !ModelData || !Ports || !Direct.SetPortValues || !Direct.Evaluate;
        for (const tavre_test::DrainedMessage &m : Library->Drain())
            failed = failed || m.Severity < TVX_SEVERITY_NOTE;
        if (failed)
            Error = "the test model could not be set up";
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

// Port A toggles under B = 1: both outputs change at every step.
const uint32_t kPorts[2] = {0, 1};
const uint32_t kValues[2][2] = {{0, 1}, {1, 1}};

// A flag a host's own message service would raise; the direct host looks at it once per
// evaluation, as the library host asks for the session's message status.
volatile uint32_t DirectMessagePending = 0;

// The floor: a layer whose handle leads to the model, passing each call on.
struct ForwardTarget {
    void *Data;
    tvk_Model_SetPortValues_fn SetPortValues;
    tvk_Model_Evaluate_fn Evaluate;
};
ForwardTarget TheTarget;

[[gnu::noipa]] uint32_t Forward_SetPortValues(void *Handle, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    const ForwardTarget &t = *static_cast<const ForwardTarget *>(Handle);
    return t.SetPortValues(t.Data, Count, Ports, Values);
}

[[gnu::noipa]] uint32_t Forward_Evaluate(void *Handle, uint32_t High, uint32_t Low, uint32_t *Outputs, uint32_t *Wakeups,
                                    uint32_t *Windows)
{
    const ForwardTarget &t = *static_cast<const ForwardTarget *>(Handle);
    return t.Evaluate(t.Data, High, Low, Outputs, Wakeups, Windows);
}

// The two entries of the direct loop and what they are called with: the model's own, or
// the forwarder's.
struct LoopEntries {
    void *Target;
    tvk_Model_SetPortValues_fn SetPortValues;
    tvk_Model_Evaluate_fn Evaluate;
};

// The direct host's cycle through Entries; the number of output events read.
inline uint32_t DirectCycle(Setup &s, const LoopEntries &Entries, uint32_t &Pending)
{
    ++s.Time;
    Entries.SetPortValues(Entries.Target, 2, kPorts, kValues[s.Time & 1]);
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    Entries.Evaluate(Entries.Target, 0, s.Time, &outputs, &wakeups, &windows);
    Pending |= DirectMessagePending;
    const uint32_t flags =
        (outputs ? TVX_EVENT_OUTPUT : 0u) | (wakeups ? TVX_EVENT_WAKEUP : 0u) | (windows ? TVX_EVENT_WINDOW : 0u);
    if (!(flags & TVX_EVENT_OUTPUT))
        return 0;
    const uint32_t *ports = s.Ports, *values = s.Values;
    tavre_bench::Keep(ports);
    tavre_bench::Keep(values);
    return outputs;
}

// The library host's cycle; the number of output events read.
inline uint32_t LibraryCycle(Setup &s, uint32_t &Pending)
{
    const tvx_EntryTable &h = s.Library->Table();
    ++s.Time;
    h.tvx_Model_SetPortValues(s.Id, 2, kPorts, kValues[s.Time & 1]);
    h.tvx_Model_Evaluate(s.Id, 0, s.Time);
    Pending |= h.tvx_Session_GetMessageStatus();
    uint32_t flags = 0;
    h.tvx_Model_CheckEvents(s.Id, &flags);
    if (!(flags & TVX_EVENT_OUTPUT))
        return 0;
    uint32_t count = 0;
    const uint32_t *ports, *values, *high, *low, *types;
    h.tvx_Model_GetOutputEvents(s.Id, &count, &ports, &values, &high, &low, &types);
    tavre_bench::Keep(ports);
    return count;
}

// What each side's cycles saw.
struct Tally {
    uint64_t Read = 0;
    uint32_t Pending = 0;
};
Tally DirectTally, ForwarderTally, LibraryTally, LibraryDebugTally;

LoopEntries DirectEntries(Setup &s) { return {s.ModelData, s.Direct.SetPortValues, s.Direct.Evaluate}; }
LoopEntries ForwarderEntries(Setup &) { return {&TheTarget, Forward_SetPortValues, Forward_Evaluate}; }

[[gnu::noipa]] uint32_t OneCycle_Direct(Setup &s, const LoopEntries &e, uint32_t &p) { return DirectCycle(s, e, p); }
[[gnu::noipa]] uint32_t OneCycle_Forwarder(Setup &s, const LoopEntries &e, uint32_t &p) { return DirectCycle(s, e, p); }
[[gnu::noipa]] uint32_t OneCycle_Library(Setup &s, uint32_t &p) { return LibraryCycle(s, p); }
[[gnu::noipa]] uint32_t OneCycle_LibraryDebug(Setup &s, uint32_t &p) { return LibraryCycle(s, p); }

// The sides: each names its tally and its cycle function (its entries for the direct
// loop), so that no other function's name contains "OneCycle_", which callgrind counts by.
struct DirectSide {
    static constexpr auto Entries = DirectEntries;
    static constexpr auto Cycle = OneCycle_Direct;
    static Tally &Counts() { return DirectTally; }
};
struct ForwarderSide {
    static constexpr auto Entries = ForwarderEntries;
    static constexpr auto Cycle = OneCycle_Forwarder;
    static Tally &Counts() { return ForwarderTally; }
};
struct LibrarySide {
    static constexpr auto Cycle = OneCycle_Library;
    static Tally &Counts() { return LibraryTally; }
};
struct LibraryDebugSide {
    static constexpr auto Cycle = OneCycle_LibraryDebug;
    static Tally &Counts() { return LibraryDebugTally; }
};

// Cycles of one side of the direct loop: through its OneCycle_ function, or (warm-up)
// through the loop itself.
template <typename Side, bool Warm>
void LoopCycles(uint64_t Cycles)
{
    Setup &s = TheSetup();
    const LoopEntries e = Side::Entries(s);
    Tally &t = Side::Counts();
    for (uint64_t i = 0; i < Cycles; ++i)
        t.Read += Warm ? DirectCycle(s, e, t.Pending) : Side::Cycle(s, e, t.Pending);
}

// The same for a side of the library.
template <typename Side, bool Warm>
void LibraryCycles(uint64_t Cycles)
{
    Setup &s = TheSetup();
    Tally &t = Side::Counts();
    for (uint64_t i = 0; i < Cycles; ++i)
        t.Read += Warm ? LibraryCycle(s, t.Pending) : Side::Cycle(s, t.Pending);
}

void DebugOn() { TheSetup().Library->Table().tvx_Session_Command("debug on"); }
void DebugOff() { TheSetup().Library->Table().tvx_Session_Command("debug off"); }

std::string Verdict(const Tally &T, const char *Saw)
{
    if (!TheSetup().Error.empty())
        return TheSetup().Error;
    if (T.Pending)
        return Saw;
    return T.Read ? "" : "no output events were read";
}

} // namespace

int main()
{
    if (!TheSetup().Error.empty()) {
        std::fprintf(stderr, "%s\n", TheSetup().Error.c_str());
        return 1;
    }
    Setup &s = TheSetup();
    TheTarget = {s.ModelData, s.Direct.SetPortValues, s.Direct.Evaluate};
    const int status = tavre_bench::InterleavedMain(
        "bench_libtavre_eval: one evaluation cycle of a light model",
        {{"Direct", LoopCycles<DirectSide, true>,
          LoopCycles<DirectSide, false>, nullptr, nullptr,
          [] { return Verdict(DirectTally, "the direct host saw messages"); }},
         {"Forwarder", LoopCycles<ForwarderSide, true>,
          LoopCycles<ForwarderSide, false>, nullptr, nullptr,
          [] { return Verdict(ForwarderTally, "the forwarder saw messages"); }},
         {"Library", LibraryCycles<LibrarySide, true>,
          LibraryCycles<LibrarySide, false>, nullptr, nullptr,
          [] { return Verdict(LibraryTally, "the cycle queued session messages"); }},
         {"LibraryDebug", LibraryCycles<LibraryDebugSide, true>,
          LibraryCycles<LibraryDebugSide, false>, DebugOn, DebugOff,
          [] { return Verdict(LibraryDebugTally, "the cycle queued session messages under debug"); }}},
        {{"Library", "Direct"}, {"Forwarder", "Direct"}, {"LibraryDebug", "Direct"}, {"LibraryDebug", "Library"}});
    return status != 0 || s.Library->Table().tvx_Session_GetMessageStatus() ? 1 : 0;
}
