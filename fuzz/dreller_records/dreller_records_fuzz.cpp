// Fuzz target for the export's readers of a library's files.  The first byte of the
// input chooses the file (0 a base version-data file, 1 a kit's version-data file, 2 a
// documentation-data file, 3 a model description found relative to the library root, 4
// one found by its full path); the rest is its content.  Every path a record adds to an
// archive must be one that the zip program's list can carry and that stays inside the
// directory it is relative to.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "dreller.h"
#include "dreller_utils.h"
#include "subs_remove.h"

namespace {

void quiet(const char *) {}

// A library root made once per process, with the directories the files go in, and
// removed when the process ends.
const std::string &library_root()
{
    // Never destroyed: the removal at exit still needs the name.
    static const std::string *root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "dreller-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        auto *made = new std::string(pattern);
        for (const char *dir : {"/data", "/foundry", "/foundry/m", "/foundry/m/x86_linux"})
            mkdir((*made + dir).c_str(), 0700);
        std::atexit([] { subs_remove_tree(library_root()); });
        return made;
    }();
    return *root;
}

void write(const std::string &path, const std::string &text)
{
    FILE *stream = std::fopen(path.c_str(), "w");
    if (!stream)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fclose(stream);
}

void check_archives(const std::string &root)
{
    for (const DrellArchive &archive : drell_archives)
        for (const std::string &file : archive.files) {
            if (file.empty() || file.find('\n') != std::string::npos)
                __builtin_trap();
            std::string relative = file.compare(0, root.size(), root) == 0 ? file.substr(root.size()) : file;
            if (drell_leaves_directory(relative))
                __builtin_trap();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    drell_set_output(quiet);
    const std::string &root = library_root();
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    drell_archives.clear();
    std::vector<std::string> queued;
    switch (data[0] % 5) {
    case 0:
    case 1: {
        bool kit = data[0] % 5 == 1;
        write(root + "/data/x86_linuxgeneral01000.kvd", text);
        DrellComponent entry{kit ? "cds.kvd" : "general.kvd", kit ? "cds" : "kvd1", "data/x86_linuxgeneral01000.kvd",
                             kit ? DRELL_EDAV_KIT : DRELL_BASE_DATA, "x86_linux/services/kvd1.kzp"};
        drell_parse_kvd_file(root, entry, "x86_linux", queued);
        for (const std::string &mdl : queued)
            if (mdl.compare(0, 7, "models/") != 0 || drell_leaves_directory(mdl))
                __builtin_trap();
        break;
    }
    case 2: {
        write(root + "/data/admin01000.dvd", text);
        DrellComponent entry{"admin.dvd", "doc", "data/admin01000.dvd", DRELL_DOC_DATA, "common/services/doc.kzp"};
        drell_parse_dvd_file(root, entry);
        break;
    }
    default: {
        std::string relative = "foundry/m/x86_linux/m01000.mdl";
        write(root + "/" + relative, text);
        std::string mdl = data[0] % 5 == 3 ? relative : root + "/" + relative;
        drell_parse_mdl_file(root, mdl, "x86_linux", "x86_linux/models/m0.kzp", "x86_linux/services/services.kzp",
                             "common/edavs/cds/m0.kzp");
        break;
    }
    }
    check_archives(root + "/");
    drell_archives.clear();
    return 0;
}
