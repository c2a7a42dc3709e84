// The test model library in a library tree (testsupport/library_tree.h): one call lays
// out a model directory with its .mdl file, copies the library where the session library
// looks for it, and opens that copy's control block.
//
//   LibraryTree Tree;
//   TestModel Model = AddTestModel(Tree);                 // model "tmodel", version "01000"
//   Tree.WriteRootKvl({KvlModLine("tmodel", "01000")});  // the configuration stays the test's
#ifndef TAVRE_TESTMODEL_TREE_H
#define TAVRE_TESTMODEL_TREE_H

#include "library_tree.h"
#include "testmodel.h"

namespace tavre_test {

// Where AddTestModel puts the library file.
enum class TestModelPlace {
    ModelDir,       // the model's platform directory, models/<physical>/x86_linux
    PlatformLibDir, // the root's lib/x86_linux.lib
};

// Installs Copy as the model Copy.Physical at Copy.Version: models/<physical> with its
// .mdl file (Records as given; an empty library file or entry symbol becomes the usual
// <physical><version>.so and the copy's entry symbol) and the library file; returns the
// installed file opened.
TestModel AddTestModel(const LibraryTree &Tree, const TestModelCopy &Copy = kTestModel,
                       const MdlFile &Records = MdlFile{}, TestModelPlace Place = TestModelPlace::ModelDir);

} // namespace tavre_test

#endif
