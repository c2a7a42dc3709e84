// The end of a session that holds models, as a host sees it: a session shared with a
// model-library application ("vxm_") releases its models once, whichever application ends
// first, and a preserved session keeps its models usable.

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tavre_host.h"
#include "testmodel_tree.h"

using tavre_test::AddTestModel;
using tavre_test::Host;
using tavre_test::KvlModLine;
using tavre_test::LibraryTree;
using tavre_test::TestModel;

namespace {

class SessionWithModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        tree.WriteRootKvl({KvlModLine("tmodel", "01000")});
        setenv("KVL_HOME", tree.Root().c_str(), 1);
    }

    // Begins the host and a model library's application, and creates one model.
    uint32_t BeginTwoAndCreate()
    {
        EXPECT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "host"));
        EXPECT_EQ(0, host->tvx_Session_Begin("v1.2", TVX_APP_GENERAL, "vxm_task"));
        uint32_t id = TVX_MODEL_NONE;
        host->tvx_Session_CreateModel("tmodel", &id);
        EXPECT_EQ(0u, id);
        EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
        return id;
    }

    uint32_t Releases() const { return model.Entry(TVK_ROW_tvk_Model_Release).Calls; }

    Host host;
    LibraryTree tree;
    TestModel model = AddTestModel(tree);
};

TEST_F(SessionWithModels, TheFirstEndReleasesTheModelsOnce)
{
    BeginTwoAndCreate();
    host->tvx_Session_End(); // 2 minus 1 "vxm_": released
    EXPECT_EQ(1u, Releases());
    // The application that goes on has an empty session: a new model gets id 0 again.
    uint32_t id = TVX_MODEL_NONE;
    host->tvx_Session_CreateModel("tmodel", &id);
    EXPECT_EQ(0u, id);
    host->tvx_Session_End();
    EXPECT_EQ(2u, Releases());
    host->tvx_Session_End();
    EXPECT_EQ(2u, Releases());
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(SessionWithModels, APreservedSessionKeepsItsModels)
{
    const uint32_t id = BeginTwoAndCreate();
    host->tvx_Session_Command("generic 1 Session_End Preserve");
    host->tvx_Session_End();
    host->tvx_Session_End();
    EXPECT_EQ(0u, Releases());
    // The model is still in use: calls on it are accepted, and it is released once, here.
    uint32_t count = 0;
    EXPECT_EQ(0, host->tvx_Model_GetPortCount(id, &count));
    EXPECT_EQ(0, host->tvx_Model_Release(id));
    EXPECT_EQ(1u, Releases());
}

} // namespace
