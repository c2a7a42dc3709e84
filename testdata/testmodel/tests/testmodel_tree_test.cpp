// The test model installed into a library tree lies where the session library looks for
// it, and the test's handle reaches the copy that the session library will load.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "testmodel_tree.h"

namespace tavre_test {
namespace {

std::string Contents(const std::string &Path)
{
    std::ifstream In(Path);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

TEST(TestModelTree, InstallsDescriptionAndLibraryAndOpensTheInstalledCopy)
{
    LibraryTree Tree;
    TestModel Model = AddTestModel(Tree);
    std::string ModelDir = Tree.ModelsDir() + "/tmodel";
    EXPECT_EQ(Model.Path(), ModelDir + "/x86_linux/tmodel01000.so");
    EXPECT_EQ(Contents(ModelDir + "/x86_linux/tmodel01000.mdl"),
              "%MOD tmodel 01000 tmodel\n%MLB LFGT tmodel01000.so vx_tmodel01000 0\n");

    // Whoever opens the installed file next gets this very copy.
    void *Handle = dlopen(Model.Path().c_str(), RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE(Handle, nullptr);
    auto Control = reinterpret_cast<tvxtm_ControlFn>(dlsym(Handle, TVXTM_CONTROL_SYMBOL));
    ASSERT_NE(Control, nullptr);
    EXPECT_EQ(Control(), &Model.Control());

    MdlFile Records;
    Records.Letters = "L";
    TestModel Second = AddTestModel(Tree, kTestModel2, Records, TestModelPlace::PlatformLibDir);
    EXPECT_EQ(Second.Path(), Tree.PlatformLibDir() + "/tmodel201000.so");
    EXPECT_EQ(Contents(Tree.ModelsDir() + "/tmodel2/x86_linux/tmodel201000.mdl"),
              "%MOD tmodel2 01000 tmodel2\n%MLB L tmodel201000.so vx_tmodel201000 0\n");
    EXPECT_NE(&Second.Control(), &Model.Control());
}

} // namespace
} // namespace tavre_test
