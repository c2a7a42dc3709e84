// The writing verbs of vx_admin as a user runs them: -regenerate GEN over a library of
// 10,000 installed models (each a .mdl file with kt51 as its template and a hard link to
// one kt51.so, so that the session library loads it once), and -install of a medium that
// brings a new kt51 version with its model library into a library of four versions.
// Each iteration is one run of the program from start to exit; the install runs on a
// fresh copy of the library, made outside the timed part.  TAVRE_BENCH_VX_ADMIN names
// another vx_admin program to run in place of this build's, so that two builds of the
// tool can be compared on the same libraries, run after run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fresh_dir.h"
#include "library_tree.h"
#include "medium.h"
#include "subs_child.h"

namespace fs = std::filesystem;
using tavre_test::ZipMember;

namespace {

constexpr int kModels = 10000;

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void platform_descriptor(const tavre_test::LibraryTree &tree)
{
    write_text(tree.Root() + "/data/x86_linuxtavre01000.kvd",
               "%PLT x86_linux\n%DES x86_linux Linux\n%MOD kellib 01000\n");
}

// Runs vx_admin with KVL_HOME set to root and its output thrown away; its exit status.
int run_admin(const std::vector<std::string> &arguments, const std::string &root)
{
    SubsChildCommand command;
    const char *other = std::getenv("TAVRE_BENCH_VX_ADMIN");
    command.program = other && *other ? other : VX_ADMIN_PROGRAM;
    command.arguments = {"vx_admin"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.set_environment = {"KVL_HOME=" + root};
    command.unset_environment = {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND", "VX_ADMIN_DEBUG", "NO_PURGE", "DISPLAY"};
    command.input = SubsChildInput::Feed;
    command.input_data = "y\n";
    command.output = SubsChildOutput::Null;
    SubsChildResult result = subs_child_run(command);
    return result.exited ? result.code : 128;
}

struct RegenerateLibrary {
    RegenerateLibrary()
    {
        tavre_bench::EnterFreshDirectory("vx-admin-verbs-bench-");
        tavre_test::LibraryTree tree("many");
        root = tree.Root();
        fs::copy_file(KT51_SO, root + "/kt51.so");
        tree.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
        platform_descriptor(tree);
        for (int m = 0; m < kModels; ++m) {
            char name[16];
            std::snprintf(name, sizeof name, "m%05d", m);
            std::string dir = root + "/models/" + name + "/x86_linux";
            fs::create_directories(dir);
            fs::create_hard_link(root + "/kt51.so", dir + "/kt51.so");
            write_text(dir + "/" + name + "01000.mdl",
                       std::string("%MOD ") + name + " 01000 kt51\n%MLB LFGT kt51.so vx_kt5101000 0\n");
        }
    }
    std::string root;
};

const std::string &regenerate_library()
{
    static RegenerateLibrary made;
    return made.root;
}

void BM_RegenerateGen10000(benchmark::State &state)
{
    const std::string &root = regenerate_library();
    for (auto _ : state) {
        if (run_admin({"-regenerate", "GEN"}, root) != 0)
            state.SkipWithError("vx_admin -regenerate GEN failed");
    }
    state.counters["models"] = kModels;
}
BENCHMARK(BM_RegenerateGen10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// kt51 in four versions sharing one model library, and a medium with version 01004 whose
// archive brings its description file and a new kt51.so.
struct InstallSetUp {
    InstallSetUp()
    {
        tavre_test::MdlFile kt51;
        kt51.LibraryFile = "kt51.so";
        kt51.EntrySymbol = "vx_kt5101000";
        std::string model;
        for (const char *version : {"01000", "01001", "01002", "01003"})
            model = pristine.InstallModel("kt51", version, kt51);
        pristine.PlaceLibrary(KT51_SO, model, "kt51.so");
        pristine.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
        tavre_test::InstallUnzipWrapper(pristine);
        tavre_test::InstallPerlWrapper(pristine);
        platform_descriptor(pristine);
        run_admin({"-regenerate", "GEN"}, pristine.Root());

        medium.AddModel({"kt51", "kt51", {{"x86_linux", {"01004"}}}});
        medium.WriteToc();
        medium.AddArchive("x86_linux/models/kt51.kzp",
                          {ZipMember::File("models/kt51/x86_linux/kt5101004.mdl",
                                           "%MOD kt51 01004\n%MLB LFGT kt51.so vx_kt5101000 0\n"),
                           ZipMember::File("models/kt51/x86_linux/kt51.so", read_text(KT51_SO))});
        write_text("list.txt", "kt51\n");
    }
    // The library and the medium are made in the fresh directory, entered first.
    bool entered = tavre_bench::EnterFreshDirectory("vx-admin-install-bench-");
    tavre_test::LibraryTree pristine{"pristine"};
    tavre_test::Medium medium{"medium"};
};

InstallSetUp &install_set_up()
{
    static InstallSetUp made;
    return made;
}

void BM_InstallMedium(benchmark::State &state)
{
    InstallSetUp &setup = install_set_up();
    const std::string root = fs::absolute("target").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        fs::copy(setup.pristine.Root(), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        state.ResumeTiming();
        if (run_admin({"-install", setup.medium.Root(), root, fs::absolute("list.txt").string()}, root) != 0)
            state.SkipWithError("vx_admin -install failed");
    }
}
BENCHMARK(BM_InstallMedium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
