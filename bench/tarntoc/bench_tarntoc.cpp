// Reading, writing and merging a table of contents of 10,000 models with 3 versions each
// (one platform, two timing versions and two marketing packages per version), the size
// of a large library.  The plain line read of the same file shows what the file access
// alone costs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tarntoc.h"
#include "tarntoc_util.h"

namespace {

// Builds one synthetic table of contents in memory, writes it to a temporary file, and times four
// jobs on it: parsing the file back model by model, reading its bare lines, writing the table out,
// and merging its versions into an empty table. The benchmarks share a single fixture, fetched
// before each timed loop so that building it is not measured. They leave the shared table and its
// file unchanged, so they can run in any order or be filtered.
constexpr int kModels = 10000;
constexpr int kVersions = 3;

// The shared platform, function, vendor and marketing rows go in first, because the models refer
// to them by index. The caller owns the result and releases it with Tarntoc_free_toc.
tarntoc_toc *build_toc()
{
    tarntoc_toc *toc = Tarntoc_new_toc();
    Tarntoc_util_add_platform_data(toc, Tarntoc_util_new_platform_data("solaris", "Sun Solaris", "sun4Solaris",
                                                                       "solaris"));
    for (int i = 0; i < 50; ++i)
        Tarntoc_util_add_function_data(toc, Tarntoc_util_new_function_data("Function " + std::to_string(i), "Sub"));
    for (int i = 0; i < 20; ++i)
        Tarntoc_util_add_vendor_data(toc, Tarntoc_util_new_vendor_data("Vendor " + std::to_string(i), "V"));
    Tarntoc_util_add_marketing_data(toc, Tarntoc_util_new_marketing_data("BASE", "Base package", 0));
    for (int m = 0; m < kModels; ++m) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d", m);
        int package = Tarntoc_util_add_marketing_data(
            toc, Tarntoc_util_new_marketing_data(std::string("PKG-") + name, "Model package", 1));
        auto model = Tarntoc_util_new_model(name, "", name, {"processors", "bench"},
                                            std::string("Title of the simulation model ") + name);
        // The remainder keeps the index within the 50 function rows added above, and m % 20 below
        // does the same for the 20 vendors; model 123 gets function 23 and vendor 3. Changing
        // either loop's bound means changing its remainder too.
        Tarntoc_util_add_function_data_reference(toc, model.get(), m % 50);
        tarntoc_platform *platform = Tarntoc_util_add_platform(model.get(), Tarntoc_util_new_platform());
        Tarntoc_util_add_platform_data_reference(toc, platform, 0);
        for (int v = 0; v < kVersions; ++v) {
            // Versions are named 01000, 01001 and 01002. The add call returns a slot, through
            // which the stored version is reached to hang timing versions and packages on it.
            int at = Tarntoc_util_add_version(platform, Tarntoc_util_new_version("0100" + std::to_string(v)));
            tarntoc_version *version = platform->versions[static_cast<size_t>(at)].get();
            for (const char *timing : {"TYP", "FAST"}) {
                int slot = Tarntoc_util_add_timing_version(version, Tarntoc_util_new_timing_version(timing));
                Tarntoc_util_add_vendor_data_reference(toc, version->timing_versions[static_cast<size_t>(slot)].get(),
                                                       m % 20);
            }
            // Index 0 is the BASE package, added before the loop; package is the model's own row.
            Tarntoc_util_add_marketing_data_reference(toc, version, 0);
            Tarntoc_util_add_marketing_data_reference(toc, version, package);
        }
        // The model is handed over last, since the move leaves the local pointer empty and the
        // steps above still need it.
        Tarntoc_util_add_model(toc, std::move(model));
    }
    return toc;
}

// The benchmark TOC and its file, made once.
struct Fixture {
    Fixture() : toc(build_toc())
    {
        // The process id keeps simultaneous runs from sharing a file.
        path = (std::filesystem::temp_directory_path() / ("tarntoc-bench-" + std::to_string(getpid()) + ".dat"))
                   .string();
        FILE *out = std::fopen(path.c_str(), "w");
        Tarntoc_write_toc(toc, out);
        std::fclose(out);
    }
    ~Fixture()
    {
        std::remove(path.c_str());
        Tarntoc_free_toc(&toc);
    }
    tarntoc_toc *toc;
    std::string path;
};

Fixture &fixture()
{
    // Built on the first call and destroyed at normal program exit, which also deletes the file.
    static Fixture made;
    return made;
}

void BM_ReadToc(benchmark::State &state)
{
    const std::string &path = fixture().path;
    for (auto _ : state) {
        tarntoc_toc *toc = Tarntoc_open_toc(nullptr, path.c_str());
        int models = 0;
        while (Tarntoc_read_model(toc))
            ++models;
        // The loop ending does not by itself show that the whole file was read, so both the count
        // and tarntoc_errno are checked.
        if (models != kModels || tarntoc_errno != 0)
            state.SkipWithError("the TOC did not read back whole");
        Tarntoc_close_toc(toc);
        Tarntoc_free_toc(&toc);
    }
}
BENCHMARK(BM_ReadToc)->Unit(benchmark::kMillisecond);

void BM_ReadLinesOnly(benchmark::State &state)
{
    const std::string &path = fixture().path;
    for (auto _ : state) {
        std::ifstream in(path);
        std::string line;
        size_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ReadLinesOnly)->Unit(benchmark::kMillisecond);

void BM_WriteToc(benchmark::State &state)
{
    Fixture &f = fixture();
    // A separate output file keeps the one the read benchmarks use intact.
    std::string out_path = f.path + ".out";
    for (auto _ : state) {
        // Mode "w" truncates the file, so each pass writes from empty; opening and closing, with
        // the final flush, are part of the measured time.
        FILE *out = std::fopen(out_path.c_str(), "w");
        if (Tarntoc_write_toc(f.toc, out) != 0)
            state.SkipWithError("write failed");
        std::fclose(out);
    }
    std::remove(out_path.c_str());
}
BENCHMARK(BM_WriteToc)->Unit(benchmark::kMillisecond);

void BM_MergeToc(benchmark::State &state)
{
    const tarntoc_toc *source = fixture().toc;
    for (auto _ : state) {
        // A fresh target per pass makes every merge start from nothing; creating and freeing it
        // are timed too.
        tarntoc_toc *target = Tarntoc_new_toc();
        for (const auto &model : source->models)
            for (const auto &platform : model->platforms)
                for (const auto &version : platform->versions)
                    Tarntoc_merge_version(target, version.get());
        // The 30,000 merged versions must collapse into 10,000 models, three versions under each.
        if (target->models.count() != kModels)
            state.SkipWithError("the merge lost models");
        Tarntoc_free_toc(&target);
    }
}
BENCHMARK(BM_MergeToc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
