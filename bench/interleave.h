// The main of a benchmark program that compares ways of doing the same work in one
// process, side by side.
//
// Every side is warmed up before anything is measured, so that no side pays the one-off
// costs (lazy symbol binding, first touches of code and data) that the others then skip.
//
// Times: the sides run in rounds, each round one block of cycles per side, in an order
// that rotates from round to round; a ratio is the median over the rounds of the ratio
// of the two sides' blocks in that round.  A machine that slows down or speeds up for a
// while then moves both sides of a round alike.
//
// Instructions: with TAVRE_BENCH_ITERATIONS set, each side runs exactly that many cycles
// after its warm-up and nothing is timed; scripts/bench-instructions.sh counts them with
// callgrind inside the functions named OneCycle_<side>, which only Measure may call (the
// warm-up runs the same cycle through a function of another name).
//
// Output: one line per side with its median time per cycle, then one line per ratio,
// "  <measured> / <baseline> <ratio>", which the script reads.

#ifndef TAVRE_BENCH_INTERLEAVE_H
#define TAVRE_BENCH_INTERLEAVE_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavre_bench {

struct Side {
    const char *Name;                    // OneCycle_<Name> is its cycle function
    void (*Warm)(uint64_t Cycles);       // cycles that are not counted
    void (*Measure)(uint64_t Cycles);    // cycles through OneCycle_<Name>
    void (*Enter)() = nullptr;           // before each of its blocks, outside the timing
    void (*Leave)() = nullptr;           // after each of its blocks, outside the timing
    // After the run: empty, or what went wrong (a side that saw messages, say).
    std::string (*Verdict)() = nullptr;
};

// Measured / Baseline, both names of sides.
struct Pair {
    const char *Measured;
    const char *Baseline;
};

// How one comparison runs.
struct Options {
    uint64_t Rounds = 0; // 0: TAVRE_BENCH_ROUNDS, else 41
    uint64_t Block = 0;  // cycles per block; 0: as many as the slowest side runs in a block's time
    bool TimeOnly = false; // a comparison of times only, left out when instructions are counted
};

// Makes the compiler keep a value it would otherwise find unused.
template <typename T>
inline void Keep(const T &Value)
{
    asm volatile("" : : "r,m"(Value) : "memory");
}

namespace detail {

inline uint64_t EnvNumber(const char *Name, uint64_t Default)
{
    const char *text = std::getenv(Name);
    const long long value = text ? std::strtoll(text, nullptr, 10) : 0;
    return value > 0 ? uint64_t(value) : Default;
}

inline double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

inline void RunBlock(const Side &S, bool Warm, uint64_t Cycles, double *Seconds)
{
    if (S.Enter)
        S.Enter();
    const auto start = std::chrono::steady_clock::now();
    (Warm ? S.Warm : S.Measure)(Cycles);
    const auto end = std::chrono::steady_clock::now();
    if (S.Leave)
        S.Leave();
    if (Seconds)
        *Seconds = std::chrono::duration<double>(end - start).count();
}

inline int SideIndex(const std::vector<Side> &Sides, const char *Name)
{
    for (size_t i = 0; i < Sides.size(); ++i)
        if (std::string(Sides[i].Name) == Name)
            return int(i);
    return -1;
}

} // namespace detail

// Runs the comparison; 0 when every side ran without complaint.
// Environment: TAVRE_BENCH_ITERATIONS (instruction mode), TAVRE_BENCH_ROUNDS (default 41),
// TAVRE_BENCH_BLOCK_MS (time of one block of the slowest side, default 4).
inline int InterleavedMain(const char *Title, const std::vector<Side> &Sides, const std::vector<Pair> &Pairs,
                           const Options &How = {})
{
    const uint64_t fixed = detail::EnvNumber("TAVRE_BENCH_ITERATIONS", 0);
    if (fixed && How.TimeOnly)
        return 0;
    std::printf("== %s\n", Title);
    if (fixed) {
        for (const Side &s : Sides)
            detail::RunBlock(s, true, fixed, nullptr);
        for (const Side &s : Sides)
            detail::RunBlock(s, false, fixed, nullptr);
        std::printf("  %llu cycles per side after as many warm-up cycles\n", static_cast<unsigned long long>(fixed));
    } else {
        const uint64_t rounds = How.Rounds ? How.Rounds : detail::EnvNumber("TAVRE_BENCH_ROUNDS", 41);
        const double blockSeconds = double(detail::EnvNumber("TAVRE_BENCH_BLOCK_MS", 4)) / 1000;
        // Warm-up, and the block size: as many cycles as the slowest side runs in a block's time.
        double slowest = 0;
        for (const Side &s : Sides)
            detail::RunBlock(s, true, 1000, nullptr);
        for (const Side &s : Sides) {
            double fastest = 1e9;
            for (int i = 0; i < 3; ++i) {
                double seconds = 0;
                detail::RunBlock(s, true, 200, &seconds);
                fastest = std::min(fastest, seconds / 200);
            }
            slowest = std::max(slowest, fastest);
        }
        const uint64_t block =
            How.Block ? How.Block : std::max<uint64_t>(64, uint64_t(blockSeconds / std::max(slowest, 1e-9)));
        std::vector<std::vector<double>> times(Sides.size());
        for (uint64_t r = 0; r < rounds; ++r)
            for (size_t k = 0; k < Sides.size(); ++k) {
                const size_t i = (k + r) % Sides.size();
                double seconds = 0;
                detail::RunBlock(Sides[i], false, block, &seconds);
                times[i].push_back(seconds / double(block));
            }
        std::printf("  %llu rounds of %llu cycles per side, in rotating order; median time per cycle:\n",
                    static_cast<unsigned long long>(rounds), static_cast<unsigned long long>(block));
        for (size_t i = 0; i < Sides.size(); ++i)
            std::printf("  %-30s %10.1f ns\n", Sides[i].Name, detail::Median(times[i]) * 1e9);
        std::printf("time ratios (median of the per-round ratios):\n");
        for (const Pair &p : Pairs) {
            const int m = detail::SideIndex(Sides, p.Measured), b = detail::SideIndex(Sides, p.Baseline);
            if (m < 0 || b < 0)
                continue;
            std::vector<double> ratios;
            for (uint64_t r = 0; r < rounds; ++r)
                ratios.push_back(times[m][r] / times[b][r]);
            std::printf("  %-30s / %-30s %6.3f\n", p.Measured, p.Baseline, detail::Median(ratios));
        }
    }
    int status = 0;
    for (const Side &s : Sides) {
        const std::string verdict = s.Verdict ? s.Verdict() : std::string();
        if (!verdict.empty()) {
            std::fprintf(stderr, "%s: %s\n", s.Name, verdict.c_str());
            status = 1;
        }
    }
    std::fflush(stdout);
    return status;
}

} // namespace tavre_bench

#endif // TAVRE_BENCH_INTERLEAVE_H
