// vx_admin -list on a library of 10,000 models (three versions each on the tool's
// platform, one on a second platform; two timing versions and two marketing packages per
// version).  The goal is under half a second for the program from start to exit.  The
// in-process runs show what the listing itself costs, without the start of a process.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "install.h"
#include "messages.h"
#include "subs_child.h"
#include "tarntoc.h"
#include "tarntoc_platform.h"
#include "tarntoc_util.h"

namespace fs = std::filesystem;

namespace {

// The %05d names built from this count stay six characters long, m00000 to m09999.
constexpr int kModels = 10000;
// Versions on the first platform only; the second gets one. That makes 10,000 * (3 + 1) = 40,000
// versions in the table, with two timing versions each, 80,000 in all.
constexpr int kVersions = 3;

// Builds the whole table in memory, writes it as data/vx_toc.dat under a new root and returns that
// root; the caller has to remove the directory.
std::string write_library()
{
    // The process id keeps two runs at the same time from sharing, and deleting, one directory.
    fs::path root = fs::temp_directory_path() / ("vx-admin-list-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "data");
    fs::create_directories(root / "models");

    tarntoc_toc *toc = Tarntoc_new_toc();
    // The order of these additions matters: the loops below refer to the entries by position, so
    // this platform must be 0 and solaris 1, and likewise BASE 0 and PLUS 1.
    Tarntoc_util_add_platform_data(toc, Tarntoc_util_new_platform_data(Tarntoc_own_platform(), "Linux",
                                                                       Tarntoc_own_platform_arch(),
                                                                       Tarntoc_own_platform()));
    Tarntoc_util_add_platform_data(toc, Tarntoc_util_new_platform_data("solaris", "Solaris", "sun4Solaris",
                                                                       "solaris"));
    Tarntoc_util_add_function_data(toc, Tarntoc_util_new_function_data("Microprocessor", "8-bit"));
    Tarntoc_util_add_vendor_data(toc, Tarntoc_util_new_vendor_data("Kelvane Labs", "KVL"));
    Tarntoc_util_add_marketing_data(toc, Tarntoc_util_new_marketing_data("BASE", "Base package", 0));
    Tarntoc_util_add_marketing_data(toc, Tarntoc_util_new_marketing_data("PLUS", "Plus package", 1));
    for (int m = 0; m < kModels; ++m) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d", m);
        auto model = Tarntoc_util_new_model(name, "", name, {"processors"}, std::string("Model ") + name);
        Tarntoc_util_add_function_data_reference(toc, model.get(), 0);
        for (int platform_index = 0; platform_index < 2; ++platform_index) {
            tarntoc_platform *platform = Tarntoc_util_add_platform(model.get(), Tarntoc_util_new_platform());
            Tarntoc_util_add_platform_data_reference(toc, platform, platform_index);
            // Platform 0 gets versions 01000, 01001 and 01002; platform 1 gets 01000 alone.
            for (int v = 0; v < (platform_index == 0 ? kVersions : 1); ++v) {
                int at = Tarntoc_util_add_version(platform, Tarntoc_util_new_version("0100" + std::to_string(v)));
                tarntoc_version *version = platform->versions[static_cast<size_t>(at)].get();
                for (const char *timing : {"TYP", "FAST"}) {
                    int slot = Tarntoc_util_add_timing_version(version, Tarntoc_util_new_timing_version(timing));
                    Tarntoc_util_add_vendor_data_reference(
                        toc, version->timing_versions[static_cast<size_t>(slot)].get(), 0);
                }
                Tarntoc_util_add_marketing_data_reference(toc, version, 0);
                Tarntoc_util_add_marketing_data_reference(toc, version, 1);
            }
        }
        // The table takes the model over here, so everything reached through model.get() has to be
        // attached before this line.
        Tarntoc_util_add_model(toc, std::move(model));
    }
    Tarntoc_write_toc_file(toc, (root / "data" / "vx_toc.dat").c_str());
    Tarntoc_free_toc(&toc);
    return root.string();
}

struct Library {
    Library() : root(write_library()) {}
    ~Library()
    {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
};

// The first caller builds the library and later callers share it. The benchmarks call this ahead
// of their timed loops, so the building is not measured; the static's destructor removes the tree
// at exit.
const std::string &library()
{
    static Library made;
    return made.root;
}

// The whole program, its output thrown away as a redirection to /dev/null would.
void run_program(benchmark::State &state, bool all)
{
    SubsChildCommand command;
    command.program = VX_ADMIN_PROGRAM;
    command.arguments = {"vx_admin", "-list", library()};
    if (all)
        command.arguments.push_back("-all");
    command.output = SubsChildOutput::Null;
    for (auto _ : state) {
        SubsChildResult result = subs_child_run(command);
        if (!result.exited || result.code != 0)
            state.SkipWithError("vx_admin -list failed");
    }
}

void BM_ProgramList(benchmark::State &state)
{
    run_program(state, false);
}
// The work happens in a child process, whose CPU time is not counted as this one's, so wall-clock
// time is measured.
BENCHMARK(BM_ProgramList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramListAll(benchmark::State &state)
{
    run_program(state, true);
}
BENCHMARK(BM_ProgramListAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing inside this process, standard output sent to /dev/null while it runs.
void BM_ListInProcess(benchmark::State &state)
{
    const std::string &root = library();
    // Text still buffered from before must go out now, or it would follow descriptor 1 to
    // /dev/null.
    std::fflush(stdout);
    // Keeps the real standard output open so that it can be put back after the loop.
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    for (auto _ : state) {
        if (list_command_line(root, false) != 0)
            state.SkipWithError("list failed");
    }
    // Has to come before descriptor 1 is restored: the unflushed rest of the listing would
    // otherwise land in the benchmark's report.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
}
BENCHMARK(BM_ListInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
