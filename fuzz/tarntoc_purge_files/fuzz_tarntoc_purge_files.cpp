// Writes arbitrary bytes as every file a purge and a files-only generation read (the
// configuration file, a model's .mdl and .grp files, the platform's version-data file)
// in a small library, then runs the purge as a dry run and the generation: whatever the
// files say, nothing may crash, and nothing is removed.  The library holds three
// versions of a tool and of a platform library that nothing refers to, which a purge
// keeping two would remove; after the run every file and directory of the library tree
// must be there as it was (purge.log, the dry run's account, aside).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tarntoc.h"
#include "tarntoc_generate.h"
#include "tarntoc_purge.h"
#include "tarntoc_util.h"
#include "tree_state.h"

namespace {

void write(const std::string &path, const uint8_t *data, size_t size)
{
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// The library under a fresh temporary directory, the working directory of each run (the
// purge writes purge.log there).  The fuzzer's own directory is restored after each run:
// libFuzzer reads its corpus by relative paths.
int library_directory()
{
    static int fd = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "tarntoc_purge_fuzzXXXXXX").string();
        if (!mkdtemp(dir.data()))
            return -1;
        for (const char *d : {"lib/lib/x86_linux.lib", "lib/lib/bin", "lib/data", "lib/models/m/x86_linux"})
            std::filesystem::create_directories(dir + "/" + d);
        for (const char *version : {"01000", "01001", "01002"}) {
            const std::string text = std::string("version ") + version + "\n";
            const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
            write(dir + "/lib/lib/bin/tool" + version, bytes, text.size());
            write(dir + "/lib/lib/x86_linux.lib/libx" + version + ".so", bytes, text.size());
        }
        static const std::string made = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }();
    return fd;
}

struct InLibrary {
    InLibrary() : home(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        entered = home >= 0 && library_directory() >= 0 && fchdir(library_directory()) == 0;
    }
    ~InLibrary()
    {
        if (home >= 0) {
            if (fchdir(home) != 0)
                std::abort();
            close(home);
        }
    }
    int home;
    bool entered = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InLibrary in_library;
    if (!in_library.entered)
        return 0;
    for (const char *path : {"lib/data/x86_linux.kvl", "lib/models/m/x86_linux/m01000.mdl", "lib/models/m/m.grp",
                             "lib/data/x86_linuxtavre01000.kvd", "lib/data/x86_linuxtools01000.kvd"})
        write(path, data, size);
    no_purge = 1;
    unsetenv("KVL_CONFIG");
    // purge.log, in the working directory, is the dry run's account of what it would remove.
    auto log = [](const std::string &path) { return path == "purge.log"; };
    const TreeState before = ReadTreeState(".", log);

    tarntoc_toc *toc = Tarntoc_new_toc();
    toc->file.kvl_home = "lib";
    int platform = Tarntoc_generate_add_platform_data(toc, "x86_linux");
    if (platform < 0)
        platform = Tarntoc_util_add_platform_data(toc, Tarntoc_util_new_platform_data("x86_linux", "", "", ""));
    toc->platform_table.at(platform)->selected = 1;
    tarntoc_model *model = Tarntoc_util_add_model(toc, Tarntoc_util_new_model("m", "", "m", {}, "m"));
    tarntoc_platform *record = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
    Tarntoc_util_add_platform_data_reference(toc, record, platform);
    Tarntoc_util_add_version(record, Tarntoc_util_new_version("01000"));

    Tarntoc_purge_load_all_versioned_files(toc);
    Tarntoc_util_load_all_user_versioned_files(toc, {"lib/data/x86_linux.kvl"});
    Tarntoc_util_load_core_service(toc);
    Tarntoc_load_nonsimulation_models_core_service(toc);
    Tarntoc_util_group_core_service_data(toc);
    Tarntoc_purge_complete(toc, 2);

    purge_generate = 1;
    Tarntoc_generate_toc(nullptr, toc, "lib", nullptr, nullptr, 0, 1);
    purge_generate = 0;
    Tarntoc_free_toc(&toc);
    RequireUnchanged(before, ReadTreeState(".", log), "library", "a dry run");
    std::remove("purge.log");
    return 0;
}
