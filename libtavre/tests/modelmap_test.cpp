// The model map queries on fake models: what reaches the host when the model answers,
// when its entry fails and when the call is refused, and the table-name trace lines.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eval_fixture.h"
#include "tvx.h"

using namespace eval_test;

namespace {

// The results of one round of queries on model 0, started from values no query gives.
struct Answers {
    uint32_t Results[2] = {7, 7};
    uint32_t FieldCount = 7, RowCount = 7, Unsigned = 7, Row = 7, TableCount = 7;
    const char *FieldName = "x", *FieldType = "x", *Value = "x";
    const char **TableNames = &Value;
};

Answers AskAll(uint32_t ModelId)
{
    Answers a;
    const char *tables[] = {"Port", "Window"}, *fields[] = {"Name", "Rank"},
               *types[] = {"TVX_String", "TVX_UnsignedInt"};
    tvx_ModelMap_CheckSchema(ModelId, 2, tables, fields, types, a.Results);
    tvx_ModelMap_GetFieldCount(ModelId, "Port", &a.FieldCount);
    tvx_ModelMap_GetFieldInfo(ModelId, "Port", 1, &a.FieldName, &a.FieldType, nullptr);
    tvx_ModelMap_GetRowCount(ModelId, "port", &a.RowCount);
    tvx_ModelMap_GetStringValue(ModelId, "Attribute", "Value", 3, &a.Value);
    tvx_ModelMap_GetTableNames(ModelId, &a.TableCount, &a.TableNames);
    tvx_ModelMap_GetUnsignedValue(ModelId, "WINDOW", "rank", 1, &a.Unsigned);
    tvx_ModelMap_NameGetRow(ModelId, "Attribute", "vxmInstanceId", &a.Row);
    return a;
}

void ExpectFailureResults(const Answers &A)
{
    EXPECT_EQ(0u, A.Results[0] | A.Results[1]);
    EXPECT_EQ(0u, A.FieldCount);
    EXPECT_EQ(nullptr, A.FieldName);
    EXPECT_EQ(nullptr, A.FieldType);
    EXPECT_EQ(0u, A.RowCount);
    EXPECT_EQ(nullptr, A.Value);
    EXPECT_EQ(0u, A.TableCount);
    EXPECT_EQ(nullptr, A.TableNames);
    EXPECT_EQ(TVX_ROW_NONE, A.Unsigned);
    EXPECT_EQ(TVX_ROW_NONE, A.Row);
}

} // namespace

TEST(ModelMapQueries, TheModelsAnswersReachTheHost)
{
    FakeLibrary models(1);
    models[0].InstanceId = "17";
    const Answers a = AskAll(0);
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    EXPECT_EQ(1u, a.Results[0] & a.Results[1]);
    EXPECT_EQ(2u, a.FieldCount);
    EXPECT_STREQ("Name", a.FieldName);
    EXPECT_STREQ("TVX_String", a.FieldType);
    EXPECT_EQ(4u, a.RowCount);
    EXPECT_STREQ("17", a.Value);
    ASSERT_EQ(2u, a.TableCount);
    EXPECT_STREQ("Window", a.TableNames[1]);
    EXPECT_EQ(1u, a.Unsigned);
    EXPECT_EQ(3u, a.Row);
    // Names go to the model as the host wrote them.
    EXPECT_EQ("GetUnsignedValue 0 WINDOW rank 1", models.Log[1]);
}

TEST(ModelMapQueries, AFailingEntryGivesTheFailureResults)
{
    FakeLibrary models(1);
    for (uint32_t row = TVK_ROW_tvk_ModelMap_CheckSchema; row <= TVK_ROW_tvk_ModelMap_ReleaseTable; ++row)
        models[0].Failing.insert(row);
    // The model spoils every result before it fails; the host gets the failure results.
    ExpectFailureResults(AskAll(0));
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes()) << "a failing entry is the model's to report";

    // A refused call gives them too, with the check's message, and reaches no entry.
    models[0].Failing.clear();
    models.ClearLog();
    ExpectFailureResults(AskAll(TVX_MODEL_NONE));
    EXPECT_EQ(std::vector<uint32_t>(8, 130), DrainCodes());
    tvxi_Session.State = kSessionBegun;
    ExpectFailureResults(AskAll(0));
    EXPECT_EQ(std::vector<uint32_t>(8, 17), DrainCodes());
    EXPECT_EQ(std::vector<std::string>{}, models.Log);

    // With no table to check, no result is touched.
    EXPECT_EQ(1, tvx_ModelMap_CheckSchema(0, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST(ModelMapQueries, TraceShowsEveryTableName)
{
    FakeLibrary models(1);
    tvxi_Session_Flags = kFlagTrace;
    uint32_t count = 0;
    const char **names = nullptr;
    tvx_ModelMap_GetTableNames(0, &count, &names);
    tvx_ModelMap_GetStringValue(0, "Attribute", "Name", 0, nullptr);
    tvxi_Session_Flags = 0;
    const std::string trace = ReadFile("kvl_trace.out");
    char exit[128];
    std::snprintf(exit, sizeof exit, "<== tvx_ModelMap_GetTableNames (XX, 2, %p) 0\n", static_cast<const void *>(names));
    EXPECT_NE(std::string::npos, trace.find(std::string(exit) + "    TableName[0]: 'Port'\n    TableName[1]: 'Window'\n"))
        << trace;
    EXPECT_NE(std::string::npos, trace.find("==> tvx_ModelMap_GetStringValue (0, 'Attribute', 'Name', 0, (nil))\n"
                                            "<== tvx_ModelMap_GetStringValue (XX, XX, XX, XX, 'NULL') 0\n"))
        << trace;
}
