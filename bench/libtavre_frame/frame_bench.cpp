// The cost of the public call frame on the evaluation loop: tvx_Model_Evaluate and
// tvx_Model_SetPortValues with debug, statistics, trace and profile off, against the same
// model entry called directly through the model's entry vector.  The model is a fake
// whose entries do next to nothing, so the difference is the frame's own cost.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Flags.h"
#include "Model.h"
#include "tvx.h"

namespace {

struct FakeModel {
    uint32_t Id = 0; // the first word of a model's data is its id
    uint64_t Evaluations = 0;
    uint64_t Inputs = 0;
};

uint32_t Evaluate(void *Data, uint32_t, uint32_t TimeLow, uint32_t *Outputs, uint32_t *, uint32_t *)
{
    auto *model = static_cast<FakeModel *>(Data);
    ++model->Evaluations;
    *Outputs = TimeLow & 1;
    return 1;
}

uint32_t SetPortValues(void *Data, uint32_t Count, const uint32_t *, const uint32_t *)
{
    static_cast<FakeModel *>(Data)->Inputs += Count;
    return 1;
}

// One model in use (id 0) bound to a call vector with the two entries above.
struct Setup {
    FakeModel Model;
    EntryVector Vector{};
    ModelRecord Record{};
    ModelLoop Events{};
    Setup()
    {
        Vector.Slot[TVK_ROW_tvk_Model_Evaluate] = reinterpret_cast<tvx_Function>(&Evaluate);
        Vector.Slot[TVK_ROW_tvk_Model_SetPortValues] = reinterpret_cast<tvx_Function>(&SetPortValues);
        Record.Id = 0;
        Record.Loop = &Events;
        Record.ModelData = &Model;
        Record.CallVector = Record.RawEntries = &Vector;
        tvxi_Models.Capacity = 1;
        tvxi_Models.Records = &Record;
        tvxi_Session_Flags = 0;
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_Evaluate_Direct(benchmark::State &State)
{
    Setup &s = TheSetup();
    uint32_t time = 0, outputs = 0, wakeups = 0, windows = 0;
    for (auto _ : State) {
        ModelRecord &record = tvxi_Models.Records[0];
        benchmark::DoNotOptimize(TVK_ENTRY(record.CallVector, tvk_Model_Evaluate)(
            record.ModelData, 0, ++time, &outputs, &wakeups, &windows));
    }
    benchmark::DoNotOptimize(s.Model.Evaluations);
}

void BM_Evaluate_ThroughFrame(benchmark::State &State)
{
    Setup &s = TheSetup();
    uint32_t time = 0;
    for (auto _ : State)
        benchmark::DoNotOptimize(tvx_Model_Evaluate(0, 0, ++time));
    benchmark::DoNotOptimize(s.Model.Evaluations);
}

void BM_SetPortValues_Direct(benchmark::State &State)
{
    Setup &s = TheSetup();
    const uint32_t ports[2] = {0, 1}, values[2] = {1, 0};
    for (auto _ : State) {
        ModelRecord &record = tvxi_Models.Records[0];
        benchmark::DoNotOptimize(
            TVK_ENTRY(record.CallVector, tvk_Model_SetPortValues)(record.ModelData, 2, ports, values));
    }
    benchmark::DoNotOptimize(s.Model.Inputs);
}

void BM_SetPortValues_ThroughFrame(benchmark::State &State)
{
    Setup &s = TheSetup();
    const uint32_t ports[2] = {0, 1}, values[2] = {1, 0};
    for (auto _ : State)
        benchmark::DoNotOptimize(tvx_Model_SetPortValues(0, 2, ports, values));
    benchmark::DoNotOptimize(s.Model.Inputs);
}

} // namespace

BENCHMARK(BM_Evaluate_Direct);
BENCHMARK(BM_Evaluate_ThroughFrame);
BENCHMARK(BM_SetPortValues_Direct);
BENCHMARK(BM_SetPortValues_ThroughFrame);

BENCHMARK_MAIN();
