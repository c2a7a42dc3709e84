// Session start with many model directories: tvx_Session_Begin and the first
// tvx_Session_CreateModel("kt51"), whose lookup of kt51's description builds the cache of
// every directory of the search path, with 1,000, 10,000 and 100,000 directories in the
// one KVL_PATH directory (kt51 itself lies in the root's models directory).  The
// directories are made in a shuffled order, so the directory hands them out unsorted.
// Releasing the model and ending the session are not timed.  The growth table at the end
// shows the cost per directory at each size.
//
// Runs in a fresh temporary directory, where it lays out the library tree.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fresh_dir.h"
#include "growth.h"
#include "kt51_library.h"

namespace {

using kt51host::Kt51Library;

struct Setup {
    std::unique_ptr<Kt51Library> Library;
    std::map<int64_t, std::string> SearchDirs; // by number of model directories
    std::string Error;

    Setup()
    {
        if (!tavre_bench::EnterFreshDirectory("tavre_paths_bench_")) {
            Error = "no temporary directory";
            return;
        }
        Library = std::make_unique<Kt51Library>();
    }

    // The search directory holding Count model directories, made at the first need.
    const std::string &SearchDir(int64_t Count)
    {
        auto at = SearchDirs.find(Count);
        if (at != SearchDirs.end())
            return at->second;
        std::string dir = std::filesystem::absolute("search" + std::to_string(Count)).string();
        std::filesystem::create_directory(dir);
        std::vector<int64_t> order(static_cast<size_t>(Count));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(42));
        char name[32];
        for (int64_t i : order) {
            std::snprintf(name, sizeof name, "/model%07lld", static_cast<long long>(i));
            if (mkdir((dir + name).c_str(), 0755) != 0)
                Error = "cannot make the model directories";
        }
        return SearchDirs.emplace(Count, dir).first->second;
    }
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

void BM_BeginAndFirstCreate(benchmark::State &State)
{
    Setup &s = TheSetup();
    const std::string &searchDir = s.SearchDir(State.range(0));
    if (!s.Error.empty())
        return State.SkipWithError(s.Error.c_str());
    setenv("KVL_PATH", searchDir.c_str(), 1);
    const tvx_EntryTable &h = s.Library->tvx();
    bool created = true;
    for (auto _ : State) {
        h.tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "paths bench");
        uint32_t id = TVX_MODEL_NONE;
        h.tvx_Session_CreateModel("kt51", &id);
        State.PauseTiming();
        created = created && id != TVX_MODEL_NONE;
        h.tvx_Model_Release(id);
        h.tvx_Session_End();
        s.Library->drain();
        State.ResumeTiming();
    }
    unsetenv("KVL_PATH");
    if (!created)
        State.SkipWithError("kt51 was not created");
}

} // namespace

BENCHMARK(BM_BeginAndFirstCreate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

TAVRE_GROWTH_MAIN();
