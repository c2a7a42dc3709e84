// The main of a benchmark program whose benchmarks run at several sizes (their first
// argument).  Besides Google Benchmark's own table it prints, for each benchmark, how its
// time grows from one size to the next and what one item (one unit of the size) costs at
// each, so that linear growth shows as a per-item cost that stays put.
//
// Use TAVRE_GROWTH_MAIN() in place of BENCHMARK_MAIN().

#ifndef TAVRE_BENCH_GROWTH_H
#define TAVRE_BENCH_GROWTH_H

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tavre_bench {

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as Google Benchmark's own reporter does by default.
    GrowthReporter() : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run> &Runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(Runs);
        for (const Run &r : Runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || r.run_name.args.empty())
                continue;
            const double size = std::strtod(r.run_name.args.c_str(), nullptr);
            if (size <= 0)
                continue;
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            Sizes[r.run_name.function_name].push_back({size, seconds});
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        for (const auto &[name, points] : Sizes) {
            std::printf("\ngrowth of %s (time per run, and per item of the size):\n", name.c_str());
            for (size_t i = 0; i < points.size(); ++i) {
                const Point &p = points[i];
                std::printf("  %10.0f  %12.3f ms  %10.3f us/item", p.Size, p.Seconds * 1e3,
                            p.Seconds * 1e6 / p.Size);
                if (i > 0) {
                    const Point &q = points[i - 1];
                    std::printf("   size x%.1f: time x%.2f, per item x%.2f", p.Size / q.Size, p.Seconds / q.Seconds,
                                (p.Seconds / p.Size) / (q.Seconds / q.Size));
                }
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }

private:
    struct Point {
        double Size;
        double Seconds;
    };
    std::map<std::string, std::vector<Point>> Sizes;
};

inline int GrowthMain(int Argc, char **Argv)
{
    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv))
        return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tavre_bench

#define TAVRE_GROWTH_MAIN()                                                                                            \
    int main(int argc, char **argv) { return tavre_bench::GrowthMain(argc, argv); }

#endif // TAVRE_BENCH_GROWTH_H
