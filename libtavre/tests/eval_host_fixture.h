// A host with the configurable test model installed in a library tree, for the tests of
// the evaluation protocol, the model map, post data and faulty copies through the shared
// library.  The model "tmodel" is also configured under the function-model names that
// post data creates by name.
#ifndef TAVRE_EVAL_HOST_FIXTURE_H
#define TAVRE_EVAL_HOST_FIXTURE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavre_host.h"
#include "testmodel_tree.h"

namespace eval_host_test {

class ModelHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"KVL_PATH", "KVL_CONFIG", "KVL_COMMAND"})
            unsetenv(name);
        tree.WriteRootKvl({tavre_test::KvlModLine("tmodel", "01000", {"kwelm_model", "cpipe_test"})});
        setenv("KVL_HOME", tree.Root().c_str(), 1);
    }

    // Begins a session of Type and creates Count models of "tmodel".  Begin's note on the
    // library's tools is drained.
    void Begin(uint32_t Type = TVX_APP_LOGIC, uint32_t Count = 1)
    {
        host->tvx_Session_Begin("v1.2", Type, "host");
        ASSERT_EQ(std::vector<uint32_t>{142}, host.DrainCodes());
        Create(Count);
    }

    // Creates Count models of "tmodel"; in a fresh session their ids are 0 .. Count-1.
    void Create(uint32_t Count)
    {
        for (uint32_t i = 0; i < Count; ++i) {
            uint32_t id = TVX_MODEL_NONE;
            host->tvx_Session_CreateModel("tmodel", &id);
            ASSERT_NE(TVX_MODEL_NONE, id);
        }
    }

    // Initialises model Id, sets its unit and DC-evaluates it; its events are left unread.
    void Ready(uint32_t Id)
    {
        host->tvx_Model_Initialize(Id);
        host->tvx_Model_SetSimTimeUnit(Id, -12);
        host->tvx_Model_DCEvaluate(Id, 0, 0);
    }

    void *ModelData(uint32_t Id)
    {
        void *templateData = nullptr, *modelData = nullptr;
        host->tvx_Model_GetDataBlock(Id, &templateData, &modelData);
        return modelData;
    }

    // One of the test model's own entries, by name, to be called without the library.
    template <typename Fn>
    Fn Entry(const char *Name)
    {
        const tvxtm_TemplateControl &t = model.Control().Template;
        for (uint32_t i = 0; i < TVK_ENTRY_COUNT; ++i)
            if (std::strcmp(t.DefaultNames[i], Name) == 0)
                return reinterpret_cast<Fn>(t.DefaultFuncs[i]);
        ADD_FAILURE() << "no entry " << Name;
        return nullptr;
    }

    // Calls of one model entry so far.
    uint32_t Calls(uint32_t Row) const { return model.Entry(Row).Calls; }

    tavre_test::Host host;
    tavre_test::LibraryTree tree;
    tavre_test::TestModel model = tavre_test::AddTestModel(tree);
};

} // namespace eval_host_test

#endif
