// kelinstall_staged.h: the install's files for a caller that puts them in place itself, in
// one transaction with its other changes (kelinstall_stage.cpp).  Not part of the
// installer's interface: KepInstall places the files itself unless a caller asks for this.
#ifndef KELINSTALL_STAGED_H
#define KELINSTALL_STAGED_H

#include <string>
#include <vector>

// One unpacked file and its place, both relative to the library root.
struct KepStagedFile {
    std::string staged;  // "<stage>/<n>/<path in the archive>"
    std::string target;  // where it goes
};

// From now until KepCleanup, every archive whose target directory lies in the library is
// unpacked into a directory of its own in stage (a private directory of the library,
// relative to its root, held by the caller) and left there: KepInstall then changes
// nothing else in the library.  An empty stage places the files again as they come.
void Kep_unpack_into(const std::string &stage);

// The files that the successful KepInstall calls since then unpacked, in their order (a
// later one for the same target replaces an earlier one when they are put in place).
const std::vector<KepStagedFile> &Kep_staged_files();

#endif
