// Installing the test model library into a library tree (see testmodel_tree.h).

#include "testmodel_tree.h"

namespace tavre_test {

// Builds a loadable model in the tree: the blank fields of a copy of Records are filled in, the
// model directory is installed, and the library is placed under the name its .mdl records carry,
// then opened.
TestModel AddTestModel(const LibraryTree &Tree, const TestModelCopy &Copy, const MdlFile &Records,
                       TestModelPlace Place)
{
    MdlFile Mdl = Records;
    std::string Physical = Copy.Physical, Version = Copy.Version;
    // For model tmodel at version 01000 this gives tmodel01000.so.
    if (Mdl.LibraryFile.empty())
        Mdl.LibraryFile = Physical + Version + ".so";
    if (Mdl.EntrySymbol.empty())
        Mdl.EntrySymbol = Copy.EntrySymbol;
    std::string ModelDir = Tree.InstallModel(Physical, Version, Mdl);
    std::string Library = Tree.PlaceLibrary(TestModelBuildPath(Copy),
                                            Place == TestModelPlace::ModelDir ? ModelDir : "", Mdl.LibraryFile);
    return TestModel(Library, Copy);
}

} // namespace tavre_test
