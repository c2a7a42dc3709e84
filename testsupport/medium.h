// medium.h: distribution media and the outside programs of a library, built at test
// time for the installer's, the export's and the install dialogs' tests.
//
// A medium is a directory image: its table of contents "vx_toc.dat" (written through the
// catalogue), ".kzp" archives made with Debian's zip, "banner.cfg", EDAV kit data and
// any other file a test puts there; it can be renamed to the upper-case ";1" names of a
// CD.  The library's programs "vx_unzip05201", "vx_zip03000" and "vx_perl5.001" are small
// scripts that run Debian's unzip, zip and perl with their arguments.  Nothing binary is
// kept in the repository.
#ifndef TAVRE_TEST_MEDIUM_H
#define TAVRE_TEST_MEDIUM_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library_tree.h"

struct tarntoc_toc;

namespace tavre_test {

// ---- Programs -------------------------------------------------------------------------

// The path of a Debian program along PATH ("unzip", "zip", "perl"); fails the test and
// gives "" when it is missing.
std::string DebianProgram(const std::string &Name);
// Writes an executable script (mode 0755) "#!/bin/sh\n" + Body at Path, creating its
// directory; returns Path.
std::string WriteScript(const std::string &Path, const std::string &Body);
// A script at Dir/Name that runs the Debian program with every argument it gets.
std::string WriteProgramWrapper(const std::string &Dir, const std::string &Name, const std::string &Program);
// The three programs of a library, in its platform directory (lib/x86_linux.lib).
std::string InstallUnzipWrapper(const LibraryTree &Tree);  // vx_unzip05201
std::string InstallZipWrapper(const LibraryTree &Tree);    // vx_zip03000
std::string InstallPerlWrapper(const LibraryTree &Tree);   // vx_perl5.001

// ---- Zip archives ---------------------------------------------------------------------

struct ZipMember {
    std::string Name;
    std::string Data;          // the content; a link's target
    uint32_t Mode = 0100644;   // file type and permission bits, as stat gives them

    static ZipMember File(const std::string &Name, const std::string &Data) { return {Name, Data, 0100644}; }
    static ZipMember Directory(const std::string &Name) { return {Name, "", 040755}; }
    static ZipMember Link(const std::string &Name, const std::string &Target) { return {Name, Target, 0120777}; }
};

// An archive made by Debian's zip from the members laid out in a scratch directory, in
// the order given; links are stored as links.  Names must be relative and stay inside
// (zip would not store anything else as it stands).  Options go to zip before the
// archive ("-fz" forces zip64 records).
void WriteZip(const std::string &Path, const std::vector<ZipMember> &Members,
              const std::vector<std::string> &Options = {});
// An archive written by hand with stored members, for names no zip program writes
// (absolute names, ".." components).  Made by Unix (host 3), the mode in the upper half
// of the external attributes.
void WriteRawZip(const std::string &Path, const std::vector<ZipMember> &Members);

// ---- Media ----------------------------------------------------------------------------

struct MediumPlatform {
    std::string Name;                   // platform name, e.g. "x86_linux"
    std::vector<std::string> Versions;  // five-digit versions
};

struct MediumModel {
    MediumModel(std::string Name, std::string InstallName, std::vector<MediumPlatform> Platforms)
        : Name(std::move(Name)), InstallName(std::move(InstallName)), Platforms(std::move(Platforms))
    {
    }

    std::string Name;
    std::string InstallName;            // the archives' name on the medium
    std::vector<MediumPlatform> Platforms;
    std::string Title = "A test model";
    std::string Function = "Processor";
    std::string Subfunction = "8-bit";
};

class Medium {
public:
    // Creates the image directory <working directory>/<Name>.
    explicit Medium(const std::string &Name = "medium");
    ~Medium();
    Medium(const Medium &) = delete;
    Medium &operator=(const Medium &) = delete;

    const std::string &Root() const { return Root_; }
    std::string Path(const std::string &Relative) const { return Root_ + "/" + Relative; }

    // The table of contents.  A platform is known to the TOC by its name; its install
    // name (the medium's directory of its archives) is the same unless set here first.
    void AddPlatform(const std::string &Name, const std::string &InstallName);
    void AddModel(const MediumModel &Model);
    void SetPip(const std::string &Name);
    void SetModelSource(const std::string &Source);
    tarntoc_toc *Toc() const { return Toc_; }
    // Writes vx_toc.dat through the catalogue's writer.
    void WriteToc() const;

    // An EDAV kit: common/edavs/<Kit>/data/<Kit>.dat with its name and description.
    void AddKit(const std::string &Kit, const std::string &Description) const;
    // Archives on the image, made by Debian's zip or by hand; return their path.
    std::string AddArchive(const std::string &Relative, const std::vector<ZipMember> &Members) const;
    std::string AddRawArchive(const std::string &Relative, const std::vector<ZipMember> &Members) const;
    // Any other file (Mode: its permission bits); returns its path.
    std::string AddFile(const std::string &Relative, const std::string &Text, unsigned Mode = 0644) const;
    // banner.cfg with a "%VND" and, when given, a "%TTL" record.
    std::string WriteBanner(const std::string &Vendor, const std::string &Title = "") const;

    // Renames everything below the root as a CD shows it: names in upper case, files with
    // ";1" appended.  Call it last.
    void UseCdNames() const;

private:
    std::string Root_;
    tarntoc_toc *Toc_;
};

}  // namespace tavre_test

#endif
