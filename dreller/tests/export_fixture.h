// export_fixture.h: a library to export from, shared by the export's tests and the
// command-line tests of vx_admin -export.
//
// The library holds kt51 in foundry and the test model
// tmodel in models, which KVL_PATH names, so that one model is found relative to the
// root and the other by its full path; a non-simulation product "ktools" that a
// version-data file names; the version-data and documentation-data files of the built-in
// component list (an older copy of one beside it), the kit "cds" with its data file, the
// library's zip, unzip and vx_admin programs and libtavre.so, manuals and help links, and
// vendor data of "Acme".
#ifndef DRELLER_TESTS_EXPORT_FIXTURE_H
#define DRELLER_TESTS_EXPORT_FIXTURE_H

#include <string>
#include <vector>

#include "library_tree.h"

namespace export_test {

class ExportLibrary {
public:
    // Lays the library out under the working directory and sets KVL_HOME and KVL_PATH
    // (KVL_CONFIG and KVL_COMMAND unset).
    ExportLibrary();

    const std::string &Root() const { return tree_.Root(); }
    const tavre_test::LibraryTree &Tree() const { return tree_; }
    // <root>/models, the KVL_PATH entry.
    std::string SearchDir() const { return tree_.ModelsDir(); }

private:
    tavre_test::LibraryTree tree_;
};

using tavre_test::FilesBelow;
inline std::string ReadFile(const std::string &path)
{
    return tavre_test::ReadTextFile(path);
}
// The working directory.
std::string CurrentDirectory();

// Keeps everything the export writes while it lives; the export's own output comes back
// after.  One at a time.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput &) = delete;
    CapturedOutput &operator=(const CapturedOutput &) = delete;
    const std::string &Text() const;
    void Clear();
};

// The member names of an archive in directory order, directories left out; one entry
// "<unreadable: why>" when the archive cannot be read.
std::vector<std::string> ArchiveFiles(const std::string &path);

}  // namespace export_test

#endif
