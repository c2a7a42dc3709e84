// The main of a benchmark program that compares ways of doing the same work: besides
// Google Benchmark's own table it prints, for each pair (measured, baseline), the ratio
// of their times per iteration.  With repetitions it prints the ratio of the fastest
// repetitions too, which other work on a busy machine disturbs least.
//
// With TAVRE_BENCH_ITERATIONS set in the environment every benchmark runs exactly that
// many iterations, so that an instruction counter (scripts/bench-instructions.sh runs
// callgrind) sees the same work on both sides of a ratio.
//
// Use tavre_bench::RatioMain(argc, argv, Benchmarks, Pairs) in place of BENCHMARK_MAIN().

#ifndef TAVRE_BENCH_RATIO_H
#define TAVRE_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tavre_bench {

struct Benchmark {
    const char *Name;
    void (*Function)(benchmark::State &);
};

// Measured / Baseline, both names of benchmarks of the program.
struct Ratio {
    const char *Measured;
    const char *Baseline;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> Ratios)
        : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None), Ratios_(std::move(Ratios))
    {
    }

    void ReportRuns(const std::vector<Run> &Runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(Runs);
        for (const Run &r : Runs) {
            if (r.error_occurred)
                continue;
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            // With --benchmark_report_aggregates_only only the aggregates come here.
            if (r.run_type == Run::RT_Iteration)
                Times_[r.run_name.function_name].push_back(seconds);
            else if (r.aggregate_name == "median")
                Medians_[r.run_name.function_name] = seconds;
            else if (r.aggregate_name == "min")
                Fastest_[r.run_name.function_name] = seconds;
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        bool first = true;
        for (const Ratio &ratio : Ratios_) {
            const double measured = Median(ratio.Measured), baseline = Median(ratio.Baseline);
            if (measured <= 0 || baseline <= 0)
                continue;
            if (first)
                std::printf("\ntime ratios (per iteration; median, and fastest repetitions):\n");
            first = false;
            std::printf("  %-36s / %-36s %6.3f", ratio.Measured, ratio.Baseline, measured / baseline);
            if (Fastest_.count(ratio.Measured) && Fastest_.count(ratio.Baseline))
                std::printf("  %6.3f", Fastest_[ratio.Measured] / Fastest_[ratio.Baseline]);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    // The median time of the runs of Name; 0 when it did not run.
    double Median(const std::string &Name)
    {
        if (Medians_.count(Name))
            return Medians_[Name];
        std::vector<double> &times = Times_[Name];
        if (times.empty())
            return 0;
        std::sort(times.begin(), times.end());
        const size_t n = times.size();
        return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }

    std::vector<Ratio> Ratios_;
    std::map<std::string, std::vector<double>> Times_;
    std::map<std::string, double> Medians_;
    std::map<std::string, double> Fastest_;
};

inline int RatioMain(int Argc, char **Argv, const std::vector<Benchmark> &Benchmarks, std::vector<Ratio> Ratios)
{
    const char *fixed = std::getenv("TAVRE_BENCH_ITERATIONS");
    const long iterations = fixed ? std::strtol(fixed, nullptr, 10) : 0;
    for (const Benchmark &b : Benchmarks) {
        benchmark::internal::Benchmark *registered = benchmark::RegisterBenchmark(b.Name, b.Function);
        registered->ComputeStatistics("min", [](const std::vector<double> &Times) {
            return Times.empty() ? 0.0 : *std::min_element(Times.begin(), Times.end());
        });
        if (iterations > 0)
            registered->Iterations(iterations);
    }
    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv))
        return 1;
    RatioReporter reporter(std::move(Ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tavre_bench

#endif // TAVRE_BENCH_RATIO_H
