// kelinstall_extract: accepting a distribution medium (KepExtract).
//
// Checks that the medium is a CD image (a directory holding "vx_toc.dat" under one of
// its CD names), finds the unzip program and hands back the image directory and the
// TOC path.  The unzip program comes from the library's platform directory first, and
// from the medium's only when the library has none; a program in the working directory
// is never taken, so that whoever can write there cannot choose what runs.

#include <sys/stat.h>
#include <unistd.h>

#include "kelinstall_internal.h"
#include "tarntoc_platform.h"

namespace {

constexpr const char kTocName[] = "vx_toc.dat";
constexpr const char kUnzipName[] = "vx_unzip";
constexpr const char kLibraryUnzipName[] = "vx_unzip05201";

bool is_program(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The unzip program's absolute path, or empty.
std::string find_unzip(const std::string &library, const std::string &medium)
{
    if (!library.empty()) {
        const char *lib_dir = Tarntoc_own_platform_lib_dir();
        Kep_message(KEP_LEVEL_INFO, "Info: Looking for %s: %s/%s\n", kLibraryUnzipName, library.c_str(), lib_dir);
        std::string path = library + "/" + lib_dir + "/" + kLibraryUnzipName;
        if (is_program(path))
            return Kepu_absolute(path);
    }
    std::string platform_dir = Kepu_find(medium, Tarntoc_own_platform());
    if (platform_dir.empty())
        platform_dir = medium + "/" + Tarntoc_own_platform();
    Kep_message(KEP_LEVEL_INFO, "Info: Looking for %s: %s\n", kUnzipName, platform_dir.c_str());
    std::string path = Kepu_find(platform_dir, kUnzipName);
    if (is_program(path))
        return Kepu_absolute(path);
    return {};
}

int extract(const char *library_path, const char *media_path, const char *media_type, const char *extract_path,
            char *image_path, char *toc_path)
{
    Kep_message(KEP_LEVEL_INFO, "Info: KelInstall Media Extraction:\n");
    if (!Kepu_is_directory(library_path))
        Kep_message(KEP_LEVEL_RESULT, "Warning: Library path not found: %s\n", library_path);
    Kep_message(KEP_LEVEL_INFO, "Info:   media_path   = %s\n", media_path);
    Kep_message(KEP_LEVEL_INFO, "Info:   media_type   = %s\n", media_type);
    Kep_message(KEP_LEVEL_INFO, "Info:   extract_path = %s\n", extract_path ? extract_path : "");

    Kep_state &state = Kep_run_state();
    state.image_path.clear();
    state.media_type.clear();
    state.media_path.clear();
    state.unzip_path.clear();
    state.file_type.clear();
    Kep_ExtractOccurred = 0;
    image_path[0] = '\0';
    toc_path[0] = '\0';

    struct stat st;
    if (::stat(media_path, &st) != 0)
        return KEP_E_NO_MEDIA;
    if (std::string(media_type) != "image") {
        Kep_message(KEP_LEVEL_TRACE, "Error: Illegal Media Type: %s\n", media_type);
        return KEP_E_MEDIA_TYPE;
    }
    if (!S_ISDIR(st.st_mode) || Kepu_find(media_path, kTocName).empty() ||
        ::access(Kepu_find(media_path, kTocName).c_str(), R_OK) != 0)
        return KEP_E_BAD_MEDIA;
    Kep_message(KEP_LEVEL_INFO, "Info: Media appears to be a valid CD-ROM image.\n");
    state.media_type = "image";

    std::string unzip = find_unzip(library_path, media_path);
    if (unzip.empty())
        return KEP_E_NO_UNZIP;
    state.unzip_from_medium = unzip.compare(0, Kepu_absolute(media_path).size(), Kepu_absolute(media_path)) == 0;
    Kep_message(KEP_LEVEL_INFO, "Info: Using vx_unzip program: %s\n", unzip.c_str());

    std::string image = Kepu_absolute(media_path);
    std::string toc = Kepu_find(image, kTocName);
    if (toc.empty())
        return KEP_E_NO_TOC;
    if (!Kepu_copy_out(image_path, image) || !Kepu_copy_out(toc_path, toc)) {
        Kep_message(KEP_LEVEL_ERROR, "Error: Media path too long: %s\n", image.c_str());
        image_path[0] = toc_path[0] = '\0';
        return KEP_E_NO_MEDIA;
    }

    state.unzip_path = unzip;
    state.image_path = image;
    state.media_path = media_path;
    Kep_ExtractOccurred = 1;
    Kep_message(KEP_LEVEL_INFO, "Info:   image_path   = %s\n", image.c_str());
    Kep_message(KEP_LEVEL_INFO, "Info:   toc_path     = %s\n", toc.c_str());
    Kep_message(KEP_LEVEL_RESULT, "Info: Media %s successfully extracted in %s\n", media_path, image.c_str());
    return KEP_OK;
}

}  // namespace

extern "C" int KepExtract(const char *library_path, const char *media_path, const char *media_type,
                          const char *extract_path, char *image_path, char *toc_path)
{
    Kep_trace trace("KepExtract");
    return Kep_guard([&] {
        if (!Kep_check_initialized())
            return KEP_E_NOT_INITIALIZED;
        if (!library_path || !media_path || !media_type || !image_path || !toc_path) {
            Kep_message(KEP_LEVEL_TRACE, "Error: One or more args to KepExtract is NULL.\n");
            return KEP_E_NULL_ARGUMENT;
        }
        // A refused medium keeps the media type it was recognised as: the error text
        // KepPerror gives then speaks of a CD.
        return extract(library_path, media_path, media_type, extract_path, image_path, toc_path);
    });
}
