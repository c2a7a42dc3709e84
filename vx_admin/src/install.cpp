// install.cpp - installing from a distribution medium and listing media.
//
// Offers the batch listing of what a medium or an installed library holds.  It reads
// tables of contents only through the catalogue and never writes: listing a path
// changes nothing in it, nor anywhere else.

#include "install.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "tarntoc.h"
#include "tarntoc_platform.h"
#include "utilities.h"

namespace {

struct TocCloser {
    void operator()(tarntoc_toc *toc) const
    {
        Tarntoc_close_toc(toc);
        Tarntoc_free_toc(&toc);
    }
};

// The table-of-contents file of a medium, under any of the names a CD file system may
// give it.
std::optional<std::string> medium_toc_path(const std::string &medium)
{
    return cdfile(medium, "vx_toc.dat");
}

// One model as the listing shows it, in one piece so that a large library is written in
// as few writes as it has models.
std::string model_listing(const tarntoc_model &model, bool all)
{
    std::string text = "model: " + model.name + "\n";
    for (const auto &platform : model.platforms) {
        const std::string &name = platform->data ? platform->data->name : std::string();
        if (!all && _stricmp(name.c_str(), Tarntoc_own_platform()) != 0)
            continue;
        text += "    platform: " + name + "\n";
        for (const auto &version : platform->versions)
            text += "        version: " + version->name + "\n";
    }
    return text;
}

} // namespace

int list_command_line(const std::string &path, bool all)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        tarn_messagef(0, "Can't open: %s\n", path.c_str());
        return 1;
    }
    // A medium or a library is a directory.  Anything else is refused before a working
    // directory would be needed to unpack it.
    if (!S_ISDIR(info.st_mode)) {
        tarn_messagef(0, "Can't open: %s: not a directory\n", path.c_str());
        return 1;
    }
    const char *root = std::getenv("KVL_HOME");
    if (!root || !*root)
        ::setenv("KVL_HOME", "/tmp", 1);

    std::string toc_path = path + "/data/vx_toc.dat";
    if (::access(toc_path.c_str(), R_OK) != 0) {
        std::optional<std::string> medium_toc = medium_toc_path(path);
        if (!medium_toc) {
            tarn_warningf("Can't open table-of-contents file: %s", (path + "/vx_toc.dat").c_str());
            return 1;
        }
        toc_path = *medium_toc;
    }

    std::unique_ptr<tarntoc_toc, TocCloser> toc(Tarntoc_open_toc(path.c_str(), toc_path.c_str()));
    if (!toc) {
        tarn_warningf("Can't open table-of-contents file: %s", toc_path.c_str());
        return 1;
    }
    while (tarntoc_model *model = Tarntoc_read_model(toc.get()))
        tarn_message(0, model_listing(*model, all).c_str());
    if (int error = tarntoc_errno) {
        tarn_warningf("Error #%d reading table-of-contents file", error);
        return 1;
    }
    return 0;
}
