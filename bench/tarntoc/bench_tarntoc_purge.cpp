// The purge of versioned support files over a library of 20,000 of them (4,000 files in
// five versions each, the size of a library that has been updated for years): loading
// them into the core-service table, grouping, and the completion that decides what to
// delete, as a dry run so that every iteration finds the same library.  A configuration
// file names one version of every tenth file, each looked up in the table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fresh_dir.h"
#include "tarntoc.h"
#include "tarntoc_purge.h"
#include "tarntoc_util.h"

namespace {

constexpr int kFamilies = 4000;
constexpr int kVersions = 5;

bool make_library()
{
    static bool made = [] {
        if (!tavre_bench::EnterFreshDirectory("tarntoc_purge_bench"))
            return false;
        const std::string dir = "lib/lib/x86_linux.lib";
        std::filesystem::create_directories(dir);
        std::filesystem::create_directories("lib/data");
        std::ofstream kvl("lib/data/x86_linux.kvl");
        kvl << "%PLT x86_linux\n";
        for (int f = 0; f < kFamilies; ++f) {
            char stem[32];
            std::snprintf(stem, sizeof stem, "libf%04d", f);
            for (int v = 1; v <= kVersions; ++v)
                std::ofstream(dir + "/" + stem + "0000" + std::to_string(v) + ".so") << "x";
            if (f % 2 == 0)
                std::ofstream(dir + "/" + stem + ".so") << "x";
            if (f % 10 == 0)
                kvl << "%EXE " << stem << " 00001.so\n";
        }
        return true;
    }();
    return made;
}

void BM_PurgeVersionedFiles(benchmark::State &state)
{
    if (!make_library()) {
        state.SkipWithError("cannot lay out the library");
        return;
    }
    no_purge = 1;
    for (auto _ : state) {
        tarntoc_toc *toc = Tarntoc_new_toc();
        toc->file.kvl_home = "lib";
        int platform = Tarntoc_util_add_platform_data(toc, Tarntoc_util_new_platform_data("x86_linux", "", "", ""));
        toc->platform_table.at(platform)->selected = 1;
        Tarntoc_purge_load_all_versioned_files(toc);
        Tarntoc_util_load_all_user_versioned_files(toc, {"lib/data/x86_linux.kvl"});
        Tarntoc_util_group_core_service_data(toc);
        benchmark::DoNotOptimize(Tarntoc_purge_complete(toc, 2));
        Tarntoc_free_toc(&toc);
        state.PauseTiming();
        std::remove("purge.log");
        state.ResumeTiming();
    }
    state.counters["files"] = kFamilies * kVersions;
}
BENCHMARK(BM_PurgeVersionedFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
