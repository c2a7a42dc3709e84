// A session over a library tree that holds the configurable test model, set up the way
// tvx_Session_Begin leaves it (session record, search settings, template and model
// tables), for white-box tests of templates, the model table and model creation.
#ifndef TAVRE_CREATION_FIXTURE_H
#define TAVRE_CREATION_FIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Config.h"
#include "Model.h"
#include "Path.h"
#include "Session.h"
#include "Template.h"
#include "binding_fixture.h"
#include "session_paths.h"
#include "testmodel_tree.h"
#include "tvx.h"

namespace creation_test {

using binding_test::Drain;
using binding_test::DrainCodes;
using binding_test::Queued;
using namespace tavre_test;

class Creation : public ::testing::Test {
protected:
    // Installs the test model as "tmodel" 01000 (Records for its .mdl file) and
    // configures it, with Aliases, in the root configuration file.
    TestModel &Install(const MdlFile &Records = MdlFile{}, const std::vector<std::string> &Aliases = {})
    {
        Model_ = std::make_unique<TestModel>(AddTestModel(Tree, kTestModel, Records));
        Tree.WriteRootKvl({KvlModLine(kTestModel.Physical, kTestModel.Version, Aliases)});
        return *Model_;
    }

    // The session of application type Type, not yet initialised.
    void Begin(uint32_t Type = TVX_APP_LOGIC)
    {
        Paths_ = std::make_unique<SessionPaths>(Tree.Root());
        tvxi_Session.ApplicationType = Type;
        tvxi_Session.BeginCount = 1;
        tvxi_Template_CreateTable();
    }

    void TearDown() override
    {
        if (!Paths_)
            return;
        tvxi_Template_ReleaseTable();
        tvxi_Config_Release();
        tvxi_Path_Release();
        Paths_.reset();
        tvxi_Session = SessionRecord{};
    }

    // tvx_Session_CreateModel's id.
    static uint32_t Create(const char *Name = "tmodel")
    {
        uint32_t id = 0x12345;
        tvx_Session_CreateModel(Name, &id);
        return id;
    }

    TestModel &Model() { return *Model_; }
    const tvxtm_Entry &Entry(uint32_t Row) { return Model_->Entry(Row); }

    static ModelRecord &Record(uint32_t Id) { return tvxi_Models.Records[Id]; }
    static TemplateRecord &TemplateOf(uint32_t Id) { return tvxi_Templates.Records[Record(Id).Template]; }

    LibraryTree Tree;

private:
    std::unique_ptr<TestModel> Model_;
    std::unique_ptr<SessionPaths> Paths_;
};

} // namespace creation_test

#endif
