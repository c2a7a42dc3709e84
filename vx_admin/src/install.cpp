// install.cpp - installing from a distribution medium and listing media.
//
// Offers the set-up and the end of work on a medium (through the installer back end) and
// the batch listing of what a medium or an installed library holds.  Tables of contents
// are read only through the catalogue.  Listing writes nothing: a path that would need
// unpacking into a working directory (a file rather than a CD image) is refused.

#include "install.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "db.h"
#include "fileio.h"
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

// The library's temporary directory when install_setup made it, so that install_end
// removes nothing it did not make.
std::string temp_made;

const char *or_null(const std::string &text)
{
    return text.empty() ? "NULL" : text.c_str();
}

// One model as the listing shows it, in one piece so that a large library is written in
// as few writes as it has models.
std::string model_listing(const tarntoc_model &model, bool all)
{
    std::string text = "model: " + model.name + "\n";
    for (const auto &platform : model.platforms) {
        std::string name = platform->data ? platform->data->name : std::string();
        if (!all && _stricmp(name.c_str(), Tarntoc_own_platform()) != 0)
            continue;
        text += "    platform: " + name + "\n";
        for (const auto &version : platform->versions)
            text += "        version: " + version->name + "\n";
    }
    return text;
}

// Prints every model of the table-of-contents file; 0, or 1 on failure.
int list_toc(const std::string &root, const std::string &toc_path, bool all)
{
    std::unique_ptr<tarntoc_toc, TocCloser> toc(Tarntoc_open_toc(root.c_str(), toc_path.c_str()));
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

} // namespace

std::optional<std::string> install_setup(const std::string &medium_path, const std::string &medium_type,
                                         Kep_event_handler event_poll, Kep_message_handler message_handler)
{
    std::string root = db_library_root();
    std::string temp = root + "/temp";
    bool image = medium_type == "image";
    if (!image) {
        if (::access(temp.c_str(), F_OK) != 0) {
            if (create_dir(temp) == 0)
                temp_made = temp;
        }
        struct stat info;
        if (::stat(temp.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(temp.c_str(), W_OK) != 0) {
            tarn_warningf("Can't open temporary directory %s for writing", temp.c_str());
            return std::nullopt;
        }
    }
    if (::access(medium_path.c_str(), R_OK) != 0) {
        tarn_warningf("Error: %s could not be found", medium_path.c_str());
        return std::nullopt;
    }

    char image_path[KEP_TEXT_SIZE];
    char toc_path[KEP_TEXT_SIZE];
    KepInit(event_poll, message_handler);
    KepExtract(root.c_str(), medium_path.c_str(), medium_type.c_str(), image ? nullptr : temp.c_str(), image_path,
               toc_path);
    if (Kep_errno != KEP_OK) {
        char text[KEP_TEXT_SIZE];
        tarn_warningf("Error: %s", KepPerror(Kep_errno, text));
        return std::nullopt;
    }

    install_read_banner(image_path);
    const BannerRecord &read = *banner;
    tarn_messagef(1, "Vendor = \"%s\"\n", or_null(read.vendor));
    tarn_messagef(1, "PID    = \"%s\"\n", or_null(read.product_id));
    tarn_messagef(1, "Title  = \"%s\"\n", or_null(read.title));
    tarn_messagef(1, "Image  = \"%s\"\n", or_null(read.image));
    tarn_messagef(1, "CFile  = \"%s\"\n", or_null(read.config_file));
    return std::string(toc_path);
}

void install_end()
{
    KepCleanup();
    if (!temp_made.empty())
        ::rmdir(temp_made.c_str());  // only an empty directory goes
    temp_made.clear();
    install_free_banner();
    tarn_in_install = 0;
}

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

    // An installed library is listed directly; anything else is taken for a medium.
    std::string toc_path = path + "/data/vx_toc.dat";
    bool medium = ::access(toc_path.c_str(), R_OK) != 0;
    if (medium) {
        std::optional<std::string> medium_toc = install_setup(path, "image", nullptr, tarn_message);
        if (!medium_toc) {
            install_end();
            return 1;
        }
        toc_path = *medium_toc;
    }
    int status = list_toc(path, toc_path, all);
    if (medium)
        install_end();
    return status;


}
