// kt51 with many instances: one session that creates N kt51 instances through the session
// library, initialises each, sets its time unit and runs its DC evaluation (draining the
// session messages as a host does), and then ends, which releases them all.  N is 1,000, 3,000 and 10,000; the
// growth table at the end shows the cost per instance at each size.  The counters give
// the two phases per instance and the heap each live instance holds (library and model
// together).
//
// Runs in a fresh temporary directory, where it lays out the library tree.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "fresh_dir.h"
#include "growth.h"
#include "kt51_library.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    std::unique_ptr<kt51host::Kt51Library> Library;
    std::string Error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_kt51_instances_")) {
            Error = "no temporary directory";
            return;
        }
        Library = std::make_unique<kt51host::Kt51Library>();
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Reads every queued message as a host does; false when one was an error or worse.
bool Drain(const tvx_EntryTable &h)
{
    bool clean = true;
    while (h.tvx_Session_GetMessageStatus()) {
        clean = clean && h.tvx_Message_GetSeverity() >= TVX_SEVERITY_WARNING;
        uint32_t count = 0;
        const char **lines = nullptr;
        h.tvx_Message_GetText(&count, &lines);
        benchmark::DoNotOptimize(lines);
        h.tvx_Message_Release();
    }
    return clean;
}

void BM_Kt51Instances(benchmark::State &State)
{
    Setup &s = TheSetup();
    if (!s.Error.empty())
        return State.SkipWithError(s.Error.c_str());
    const tvx_EntryTable &h = s.Library->tvx();
    const int64_t n = State.range(0);
    double createSeconds = 0, endSeconds = 0, bytes = 0;
    bool clean = true;
    for (auto _ : State) {
        h.tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "kt51 instances bench");
        clean = Drain(h) && clean;
        const size_t heapBefore = HeapInUse();
        const Clock::time_point start = Clock::now();
        for (int64_t i = 0; i < n; ++i) {
            uint32_t id = TVX_MODEL_NONE;
            h.tvx_Session_CreateModel("kt51", &id);
            h.tvx_Model_Initialize(id);
            h.tvx_Model_SetSimTimeUnit(id, -12);
            h.tvx_Model_DCEvaluate(id, 0, 0);
            clean = Drain(h) && clean && id != TVX_MODEL_NONE;
        }
        const Clock::time_point created = Clock::now();
        bytes += double(HeapInUse() - heapBefore);
        h.tvx_Session_End();
        const Clock::time_point ended = Clock::now();
        clean = Drain(h) && clean;
        createSeconds += std::chrono::duration<double>(created - start).count();
        endSeconds += std::chrono::duration<double>(ended - created).count();
        State.SetIterationTime(std::chrono::duration<double>(ended - start).count());
    }
    if (!clean)
        return State.SkipWithError("an instance was refused or queued an error");
    const double perInstance = double(State.iterations()) * double(n);
    State.counters["create_init_dc_us"] = createSeconds * 1e6 / perInstance;
    State.counters["end_us"] = endSeconds * 1e6 / perInstance;
    State.counters["heap_bytes"] = bytes / perInstance;
}

} // namespace

BENCHMARK(BM_Kt51Instances)->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

TAVRE_GROWTH_MAIN();
