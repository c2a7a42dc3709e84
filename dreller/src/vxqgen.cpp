// vxqgen.cpp - the files at the root of an export image.
//
// Owns nothing between calls.  Generates the image's table of contents model by model
// through the catalogue (each model its own session of the library's session library),
// and writes the standard files: the tools of each platform, the manuals and help
// documents, the start script or AUTORUN.INF, banner.cfg, the kits' data files and the
// readme directory.  Every message goes to the export's output.  No file is written
// outside the image.

#include "vxqgen.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dreller_utils.h"
#include "subs_open.h"
#include "tarntoc.h"
#include "tarntoc_files.h"
#include "tarntoc_generate.h"

#ifndef DRELLER_OWN_VENDOR
#define DRELLER_OWN_VENDOR "Kelvane"
#endif

const char *const drell_own_vendor = DRELLER_OWN_VENDOR;

namespace {

struct TocFree {
    void operator()(tarntoc_toc *toc) const { Tarntoc_free_toc(&toc); }
};
using TocPtr = std::unique_ptr<tarntoc_toc, TocFree>;

struct FileCloser {
    void operator()(FILE *stream) const { std::fclose(stream); }
};

// The platforms whose prepared tool pairs an image may carry, in the order copied.
constexpr const char *prepared_platforms[] = {"ibmrs", "hp700", "solaris", "x86_linux"};

bool exists(const std::string &path)
{
    return Tarntoc_files_exists(path);
}

std::string file_part(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file of the image for writing, created with the mode (less the umask); none with
// errno set.  Never written through a link, never waited on.
FILE *create_file(const std::string &path, mode_t mode)
{
    int fd = subs_open_write(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
    if (fd < 0)
        return nullptr;
    FILE *stream = ::fdopen(fd, "w");
    if (!stream)
        ::close(fd);
    return stream;
}

// Writes a new file of the image through write(stream) and gives it the mode less the
// umask, also when a file of that name was there before; false when any step failed.
// Modes are at most 0755 for scripts and 0644 for the rest: nothing in an image is
// writable by group or others.
template <class Write>
bool write_file(const std::string &path, mode_t mode, Write &&write)
{
    FILE *stream = create_file(path, mode);
    if (!stream)
        return false;
    write(stream);
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = !std::ferror(stream) && std::fflush(stream) == 0 && ::fchmod(::fileno(stream), mode & ~mask) == 0;
    ok = std::fclose(stream) == 0 && ok;
    return ok;
}

bool write_text_file(const std::string &path, mode_t mode, const std::string &text)
{
    return write_file(path, mode, [&](FILE *stream) { std::fputs(text.c_str(), stream); });
}

// Makes a directory of the image; false after "Error: Cannot create directory: %s\n".
bool image_directory(const std::string &path)
{
    if (drell_ensure_dir(path))
        return true;
    drell_message("Error: Cannot create directory: %s\n", path.c_str());
    return false;
}

// One copy into the image, reported; 0 or 5.
int copy_reported(const std::string &from, const std::string &to)
{
    drell_message("  copying: %s to %s\n", from.c_str(), to.c_str());
    if (drell_copy_file(from, to) == 0)
        return DRELL_OK;
    drell_message("Error: Copy failed: %s to %s\n", from.c_str(), to.c_str());
    return DRELL_E_COPY;
}

// One document copied into <image>/<group>/<name> (drell_extract_doc); 0, 4, 5 or 7.
int extract_doc(const std::string &from, const std::string &image, const std::string &group)
{
    int readable = Tarntoc_files_open_fd(from);
    if (readable >= 0)
        ::close(readable);
    if (readable < 0) {
        drell_message("Error: Cannot locate help file: %s\n", from.c_str());
        return DRELL_E_MISSING;
    }
    std::string directory = image + "/" + group;
    if (!image_directory(directory))
        return DRELL_E_CREATE;
    return copy_reported(from, directory + "/" + file_part(from));
}

// The manuals, then the help documents; the last failure of a group ends the step.
int copy_documents(const std::string &root, const std::string &image)
{
    std::vector<std::string> manuals = drell_get_all_file_list(root, "doc/kelvane/manuals", "*.pdf");
    if (manuals.empty()) {
        drell_message("Error: Cannot find any PDF documents in: %s/doc/kelvane/manuals\n", root.c_str());
        return DRELL_E_TOC;
    }
    int failure = DRELL_OK;
    for (const std::string &manual : manuals) {
        if (!exists(manual)) {
            drell_message("Error: Missing manuals file: %s\n", manual.c_str());
            failure = DRELL_E_TOC;
            continue;
        }
        if (int result = extract_doc(manual, image, "manuals"))
            failure = result;
    }
    if (failure)
        return failure;

    // The help directory links the documents the tool shows; only the links are copied,
    // through to what they name.
    std::vector<std::string> help = drell_get_all_file_list(root, "doc/admin/help", "*.pdf");
    if (help.empty()) {
        drell_message("Error: Cannot find any PDF documents in: %s/doc/admin/help\n", root.c_str());
        return DRELL_E_TOC;
    }
    for (const std::string &entry : help) {
        struct stat st;
        if (!Tarntoc_files_stat(entry, st, false) || !S_ISLNK(st.st_mode))
            continue;
        if (!exists(entry)) {
            drell_message("Error: Unresolved softlink: %s\n", entry.c_str());
            failure = DRELL_E_TOC;
            continue;
        }
        if (int result = extract_doc(entry, image, "help"))
            failure = result;
    }
    return failure;
}

// The first lines of AUTORUN.INF for an image whose tools are Windows programs.
std::string autorun_text(const std::string &platform)
{
    return "[autorun]\nOPEN=" + platform + "\\vx_admin.exe\nICON=" + platform + "\\vx_admin.exe,0\n";
}

std::string banner_text(const std::string &vendor, const std::string &title)
{
    bool own = vendor.empty() || drell_stricmp(vendor.c_str(), drell_own_vendor) == 0;
    std::string text = "%VND " + (own ? std::string("Third Party Vendor") : vendor) + "\n";
    if (!title.empty())
        text += "%TTL " + title + "\n";
    return text;
}

// The C shell start script.  It finds the machine's platform, refuses an image made for
// Windows, takes the last of the tool's names a CD may give it that exists on the medium
// (or the vx_admin of the library KVL_HOME names), and runs it on the medium, or with
// the script's own arguments.  Every path is quoted, so a medium mounted under a name
// with blanks or wildcard characters still works.
constexpr const char start_script[] = R"SCRIPT(#! /bin/csh -f
#
# Installation wrapper.
#
# Run from the root of an installation medium, this script finds the
# installation program built for this machine on the medium itself
# (<platform>/vx_admin, under any of the names a CD may give it) and starts it
# on the medium.  Without one it starts the vx_admin of the library that
# KVL_HOME names.
#
onintr -

set arg0 = "$0"
set invoke = "$arg0:r"
set name = "$invoke:t"
if ( "$arg0" =~ */* ) then
    set ourpath = "$arg0:h"
else
    set ourpath = "`pwd`"
endif

set platform = ""
if ( -d /usr/apollo/bin ) then
    set platform = apollo
else if ( -x /bin/hp9000s700 ) then
    set platform = hp700
else if ( -x /bin/uname ) then
    set os = `/bin/uname -a`
    switch ( "$os[1]" )
    case AIX:
        set platform = ibmrs
        breaksw
    case SunOS:
        if ( "$os[3]" =~ [0-4].* ) then
            set platform = sunos
        else
            set platform = solaris
        endif
        breaksw
    case OSF1:
        set platform = decalpha
        breaksw
    case Linux:
        set machine = `/bin/uname -m`
        if ( "$machine" =~ i?86 || "$machine" == x86_64 ) set platform = x86_linux
        breaksw
    endsw
endif
if ( "$platform" == "" ) then
    echo "ERROR:  Unknown platform type.  Attempt to invoke "
    echo "	      $name on an unsupported platform."
    exit 1
endif

if ( -e "$ourpath/vx_toc.dat" ) then
    grep pcnt "$ourpath/vx_toc.dat" | head -1 | grep -x pcnt >& /dev/null
    if ( $status == 0 ) then
        echo "ERROR: Cross platform installations are not supported"
        echo "       between UNIX and NT in either direction. "
        echo "       To install the software on NT, you must mount"
        echo "       the CD on an NT machine. "
        exit 1
    endif
endif

set upplatform = "`echo $platform:q | tr '[:lower:]' '[:upper:]'`"
set upname = "`echo $name:q | tr '[:lower:]' '[:upper:]'`"
set install_prog = ""
foreach candidate ( "$platform/$name" "$upplatform/$upname" "$platform/$name;1" "$upplatform/$upname;1" \
                    "$platform/$platform/$name" "$upplatform/$upplatform/$upname" \
                    "$platform/$platform/$name;1" "$upplatform/$upplatform/$upname;1" )
    if ( -e "$ourpath/$candidate" ) set install_prog = "$ourpath/$candidate"
end

if ( "$install_prog" == "" && $?KVL_HOME ) then
    if ( -e "$KVL_HOME/bin/vx_admin" ) set install_prog = "$KVL_HOME/bin/vx_admin"
endif
if ( "$install_prog" == "" ) then
    echo "ERROR:  Since we were unable to locate the machine-dependant binary for ${name}"
    echo "        on the media image itself, we attempted to use an existing installation"
    echo "        and could not find one.  Please contact customer support."
    exit 1
endif

if ( $#argv == 0 ) then
    exec "$install_prog" -media "$ourpath"
else
    exec "$install_prog" $argv:q
endif
)SCRIPT";

}  // namespace

// ---------------------------------------------------------------------------------------
// The image's table of contents

int drell_generate_toc(const std::string &root, int /*kit_flag*/, int /*no_install*/, const std::string &image,
                       const std::string &platform, const std::vector<DrellModel> &models)
{
    drell_use_library(root);
    TocPtr toc(Tarntoc_new_toc());
    if (!toc) {
        drell_message("Error: Image table of contents write failed: %s\n", (image + "/vx_toc.dat").c_str());
        return DRELL_E_TOC;
    }
    toc->file.kvl_home = root;
    // An installer unpacks the models of an "IP" medium into the model directory it is given.
    Tarntoc_set_modelsource(toc.get(), "IP");
    Tarntoc_generate_add_platform_data(toc.get(), platform);

    for (std::size_t i = 0; i < models.size(); ++i) {
        const DrellModel &model = models[i];
        std::string mdl = !model.mdl.empty() && model.mdl[0] == '/' ? model.mdl : root + "/" + model.mdl;
        std::string file = file_part(mdl);
        if (!exists(mdl) || (model.version.empty() && file.size() < 9)) {
            drell_message("Error: Model version cannot be determined for %s\n", model.name.c_str());
            return DRELL_E_TOC;
        }
        std::string version = !model.version.empty() ? model.version : file.substr(file.size() - 9, 5);
        drell_message("  generating TOC entry for %s:%s\n", model.name.c_str(), version.c_str());

        TocPtr generated(Tarntoc_new_toc());
        if (!generated ||
            Tarntoc_generate_toc(nullptr, generated.get(), root.c_str(), model.name.c_str(), version.c_str(), 1, 0)) {
            drell_message("Error: Table of contents generation failed for %s\n", model.name.c_str());
            return DRELL_E_TOC;
        }
        tarntoc_model *entry = Tarntoc_next_model(generated.get(), 1);
        if (!entry) {
            drell_message("Error: Table of contents generation failed to create entry for %s\n", model.name.c_str());
            return DRELL_E_TOC;
        }
        entry->install_name = "m" + std::to_string(i);
        for (const auto &record : entry->platforms)
            for (const auto &version_record : record->versions)
                if (Tarntoc_merge_version(toc.get(), version_record.get()) != TARNTOC_OK) {
                    drell_message("Error: Table of contents generation failed for %s\n", model.name.c_str());
                    return DRELL_E_TOC;
                }
    }

    // Written whole or not at all: a half-written table of contents would pass for a medium.
    std::string path = image + "/vx_toc.dat";
    drell_message("\n  writing TOC file: %s\n", path.c_str());
    Tarntoc_files_replace file;
    FILE *stream = file.open(path) ? file.stream() : nullptr;
    if (!stream) {
        drell_message("Cannot open file for write: %s\n", path.c_str());
        return DRELL_E_DIRECTORY;
    }
    if (Tarntoc_write_toc(toc.get(), stream) != TARNTOC_OK || !file.commit()) {
        file.discard();
        drell_message("Error: Image table of contents write failed: %s\n", path.c_str());
        return DRELL_E_TOC;
    }
    return DRELL_OK;
}

// ---------------------------------------------------------------------------------------
// The standard files

int drell_xplatform_tools(const std::string &root, const std::string &image)
{
    drell_use_library(root);
    const std::string prepared = root + "/.vxq_export/";
    for (const char *platform : prepared_platforms)
        if (!exists(prepared + platform + ".vxq") || !exists(prepared + platform + ".uzp"))
            return DRELL_E_MISSING;
    for (const char *platform : prepared_platforms) {
        std::string directory = image + "/" + platform;
        if (!image_directory(directory))
            return DRELL_E_CREATE;
        if (int result = copy_reported(prepared + platform + ".vxq", directory + "/vx_admin"))
            return result;
        if (int result = copy_reported(prepared + platform + ".uzp", directory + "/vx_unzip"))
            return result;
    }
    return DRELL_OK;
}

int drell_copy_install_tools(const std::string &root, const std::string &image, const std::string &platform)
{
    drell_use_library(root);
    const DrellPlatform *row = drell_find_platform(platform);
    if (!row)
        return DRELL_E_COPY;
    std::string library = root + "/lib/" + row->architecture + ".lib";
    std::string admin = drell_newest(library, "vx_admin", "");
    std::string unzip = drell_newest(library, "vx_unzip", "");
    if (admin.empty() || unzip.empty())
        return DRELL_E_MISSING;
    std::string directory = image + "/" + platform;
    if (!image_directory(directory))
        return DRELL_E_CREATE;
    if (int result = copy_reported(library + "/" + admin, directory + "/vx_admin"))
        return result;
    return copy_reported(library + "/" + unzip, directory + "/vx_unzip");
}

void drell_gen_script(FILE *stream)
{
    std::fputs(start_script, stream);
}

int drell_boilerplate(const std::string &root, int /*kit_flag*/, int no_cross, int no_install, int no_topdocs,
                      const std::string &image, const std::string &vendor, const std::string &title,
                      const std::string &platform, const std::vector<DrellComponent> &components)
{
    drell_use_library(root);
    // 1. The tools: the prepared pairs, else the library's own for every platform.
    if (!no_install && drell_xplatform_tools(root, image) != DRELL_OK) {
        for (const DrellPlatform &row : drell_platforms) {
            if (std::string(row.name) == "pcnt" || (no_cross && platform != row.name))
                continue;
            if (drell_copy_install_tools(root, image, row.name) != DRELL_OK && platform == row.name) {
                drell_message("Error: Copy of install tools for target platform %s failed\n", platform.c_str());
                return DRELL_E_MISSING;
            }
        }
    }

    // 2. Manuals and help documents.
    if (!(no_topdocs && no_install))
        if (int result = copy_documents(root, image))
            return result;

    // 3. The start file.
    const DrellPlatform *row = drell_find_platform(platform);
    if (row && row->unix_like) {
        std::string path = image + "/vx_admin.csh";
        drell_message("  creating: %s\n", path.c_str());
        // The start script runs from a read-only CD: executable by all, writable by none
        // but its owner.
        if (!write_file(path, 0755, drell_gen_script)) {
            drell_message("Error: Cannot create invocation script: %s\n", path.c_str());
            return DRELL_E_CREATE;
        }
    } else if (!no_install) {
        std::string path = image + "/AUTORUN.INF";
        drell_message("  creating: %s\n", path.c_str());
        if (!write_text_file(path, 0644, autorun_text(platform))) {
            drell_message("Error: Cannot create AUTORUN.INF: %s\n", path.c_str());
            return DRELL_E_CREATE;
        }
    }

    // 4. The banner.
    if (!no_install) {
        std::string path = image + "/banner.cfg";
        drell_message("  creating: %s\n", path.c_str());
        if (!write_text_file(path, 0644, banner_text(vendor, title))) {
            drell_message("Error: Cannot create image banner file: %s\n", path.c_str());
            return DRELL_E_CREATE;
        }
    }

    // 5. The kits' data files, where an installer's catalogue reads them.
    for (const DrellComponent &entry : components) {
        if (entry.kind != DRELL_EDAV_KIT)
            continue;
        std::string source = root + "/data/" + entry.base + ".dat";
        if (!exists(source)) {
            drell_message("*** Warning: Cannot find EDAV specific data file: %s\n             EDAV data for \"%s\" "
                          "will not be included. Continuing.\n",
                          source.c_str(), entry.base.c_str());
            continue;
        }
        std::string directory = image + "/common/edavs/" + entry.base + "/data";
        if (!image_directory(directory))
            return DRELL_E_CREATE;
        std::string target = directory + "/" + entry.base + ".dat";
        if (drell_copy_file(source, target) != 0) {
            drell_message("Error: Copy failed: %s to %s\n", source.c_str(), target.c_str());
            return DRELL_E_COPY;
        }
    }

    // 6. The readme directory.
    if (!image_directory(image + "/readme"))
        return DRELL_E_CREATE;
    return DRELL_OK;
}
