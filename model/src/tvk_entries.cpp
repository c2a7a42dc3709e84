/*
 * tvk_entries.cpp - the 38 model entries of kt51 and the table the template entry hands
 * back.
 *
 * Owns the entry table (names sorted byte-wise, functions in the same order).  The
 * entries that need nothing of a model instance beyond its id answer for real here.
 * The entries over model instances (creation, evaluation, attributes, the model map's
 * tables, save and restore, ports and windows) are stand-ins until instances are built:
 * each one traces itself and fails with 0, leaving its results at their neutral values.
 * Never lets an exception out.
 */
#include "tvk_entries.h"

#include "design/kt51_design.h"
#include "tvk_msg.h"
#include "tvk_vx.h"

#include <cstring>

namespace {

constexpr uint32_t kTableCount = 15;
const char *const kTableNames[kTableCount] = {
    "Port",    "Bus",    "Model",        "Attribute",  "Window",  "Device",  "Pin",      "Package",
    "TimingVer", "Vendor", "MarketingPkg", "OVRAStream", "OVRACmd", "OVRAArg", "Dispatch",
};

const char kInterfaceVersion[] = "v1.0";

uint32_t modelIdOf(const void *ModelData)
{
    return ModelData ? *static_cast<const uint32_t *>(ModelData) : TVX_MODEL_NONE;
}

/* ---- Entries that answer for real --------------------------------------------------- */

uint32_t tvk_ModelMap_CheckSchema(void *, uint32_t Count, const char *const *, const char *const *,
                                  const char *const *, uint32_t *Results)
{
    TvkEntryTrace trace(__func__);
    for (uint32_t i = 0; Results && i < Count; ++i)
        Results[i] = 1;
    return 1;
}

uint32_t tvk_ModelMap_GetTableNames(void *, uint32_t *Count, const char ***Names)
{
    TvkEntryTrace trace(__func__);
    if (Count)
        *Count = kTableCount;
    if (Names)
        *Names = const_cast<const char **>(kTableNames);
    return 1;
}

uint32_t tvk_ModelMap_JoinTable(void *, const char *, const char *, uint32_t, const char **JoinedTableName)
{
    TvkEntryTrace trace(__func__);
    if (JoinedTableName)
        *JoinedTableName = nullptr;
    return 0;
}

uint32_t tvk_ModelMap_ReleaseTable(void *, const char *)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

uint32_t tvk_Model_GetMaxSimTimeUnit(void *, int32_t *Unit)
{
    TvkEntryTrace trace(__func__);
    if (Unit)
        *Unit = qtrTavreGetTP();
    return 1;
}

uint32_t tvk_Model_GetPortCount(void *, uint32_t, uint32_t *Count)
{
    TvkEntryTrace trace(__func__);
    if (Count)
        *Count = 2;
    return 1;
}

uint32_t tvk_Model_GetTimeWordCount(void *, uint32_t *TimeWords)
{
    TvkEntryTrace trace(__func__);
    if (TimeWords)
        *TimeWords = 1;
    return 1;
}

uint32_t tvk_Model_SetTimeWordCount(void *ModelData, uint32_t TimeWords)
{
    TvkEntryTrace trace(__func__);
    if (TimeWords == 1)
        return 1;
    Tavre_Error_Message(modelIdOf(ModelData), kTavreTimeWordCountError);
    return 0;
}

uint32_t tvk_Model_GetVersion(uint32_t, void *, const char **ModelVersion, const char **InterfaceVersion)
{
    TvkEntryTrace trace(__func__);
    if (ModelVersion)
        *ModelVersion = Model_Version;
    if (InterfaceVersion)
        *InterfaceVersion = kInterfaceVersion;
    return 1;
}

uint32_t tvk_Model_Unload(uint32_t, void *)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

uint32_t tvk_Window_Release(void *, uint32_t, uint32_t)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

uint32_t tvk_Window_SetValue(void *ModelData, uint32_t, uint32_t, const uint32_t *)
{
    TvkEntryTrace trace(__func__);
    Tavre_Warning_Message(modelIdOf(ModelData), kTavreWritableWindowWarning);
    return 1;
}

/* ---- Stand-ins until model instances are built ---------------------------------------- */

uint32_t tvk_Attribute_GetValue(void *, uint32_t, const char **Value)
{
    TvkEntryTrace trace(__func__);
    if (Value)
        *Value = nullptr;
    return 0;
}

uint32_t tvk_Attribute_SetValue(void *, uint32_t, const char *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Constraint_GetMode(void *, uint32_t, uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Constraint_SetMode(void *, uint32_t, uint32_t)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_ModelMap_GetFieldCount(void *, const char *, uint32_t *Count)
{
    TvkEntryTrace trace(__func__);
    if (Count)
        *Count = 0;
    return 0;
}

uint32_t tvk_ModelMap_GetFieldInfo(void *, const char *, uint32_t, const char **FieldName, const char **FieldType,
                                   const char **Description)
{
    TvkEntryTrace trace(__func__);
    for (const char **out : {FieldName, FieldType, Description})
        if (out)
            *out = nullptr;
    return 0;
}

uint32_t tvk_ModelMap_GetRowCount(void *, const char *, uint32_t *Count)
{
    TvkEntryTrace trace(__func__);
    if (Count)
        *Count = 0;
    return 0;
}

uint32_t tvk_ModelMap_GetStringValue(void *, const char *, const char *, uint32_t, const char **Value)
{
    TvkEntryTrace trace(__func__);
    if (Value)
        *Value = nullptr;
    return 0;
}

uint32_t tvk_ModelMap_GetUnsignedValue(void *, const char *, const char *, uint32_t, uint32_t *Value)
{
    TvkEntryTrace trace(__func__);
    if (Value)
        *Value = TVX_ROW_NONE;
    return 0;
}

uint32_t tvk_ModelMap_NameGetRow(void *, const char *, const char *, uint32_t *Row)
{
    TvkEntryTrace trace(__func__);
    if (Row)
        *Row = TVX_ROW_NONE;
    return 0;
}

uint32_t tvk_Model_Command(void *, uint32_t, char **)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_Create(uint32_t, void *, uint32_t, void **ModelData)
{
    TvkEntryTrace trace(__func__);
    if (ModelData)
        *ModelData = nullptr;
    return 0;
}

uint32_t tvk_Model_DCEvaluate(void *, uint32_t, uint32_t, uint32_t *, uint32_t *, uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_Evaluate(void *, uint32_t, uint32_t, uint32_t *, uint32_t *, uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_GetSimTimeUnit(void *, int32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_Initialize(void *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_Release(void *, uint32_t)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_Restore(uint32_t, void *, uint32_t, uint32_t, const void *const *, const uint32_t *,
                           void **ModelData)
{
    TvkEntryTrace trace(__func__);
    if (ModelData)
        *ModelData = nullptr;
    return 0;
}

uint32_t tvk_Model_Save(void *, uint32_t *, const void *const **, const uint32_t **)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_SetPortValues(void *, uint32_t, const uint32_t *, const uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Model_SetSimTimeUnit(void *, int32_t)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Port_GetInputValue(void *, uint32_t, uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Port_GetOutputValue(void *, uint32_t, uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Window_GetMonitorMode(void *, uint32_t, uint32_t, uint32_t *)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

uint32_t tvk_Window_GetValue(void *, uint32_t, uint32_t, const uint32_t **Values)
{
    TvkEntryTrace trace(__func__);
    if (Values)
        *Values = nullptr;
    return 0;
}

uint32_t tvk_Window_SetMonitorMode(void *, uint32_t, uint32_t, uint32_t)
{
    TvkEntryTrace trace(__func__);
    return 0;
}

} // namespace

/* ---- The table ------------------------------------------------------------------------ */

/* Every entry kt51 offers, in byte order of the names.  The converge, diverge and
 * post-data entries are not offered. */
#define KT51_ENTRIES(X)                                                                                            \
    X(tvk_Attribute_GetValue) X(tvk_Attribute_SetValue) X(tvk_Constraint_GetMode) X(tvk_Constraint_SetMode)        \
    X(tvk_ModelMap_CheckSchema) X(tvk_ModelMap_GetFieldCount) X(tvk_ModelMap_GetFieldInfo)                          \
    X(tvk_ModelMap_GetRowCount) X(tvk_ModelMap_GetStringValue) X(tvk_ModelMap_GetTableNames)                        \
    X(tvk_ModelMap_GetUnsignedValue) X(tvk_ModelMap_JoinTable) X(tvk_ModelMap_NameGetRow)                           \
    X(tvk_ModelMap_ReleaseTable) X(tvk_Model_Command) X(tvk_Model_Create) X(tvk_Model_DCEvaluate)                  \
    X(tvk_Model_Evaluate) X(tvk_Model_GetMaxSimTimeUnit) X(tvk_Model_GetPortCount) X(tvk_Model_GetSimTimeUnit)     \
    X(tvk_Model_GetTimeWordCount) X(tvk_Model_GetVersion) X(tvk_Model_Initialize) X(tvk_Model_Release)            \
    X(tvk_Model_Restore) X(tvk_Model_Save) X(tvk_Model_SetPortValues) X(tvk_Model_SetSimTimeUnit)                 \
    X(tvk_Model_SetTimeWordCount) X(tvk_Model_Unload) X(tvk_Port_GetInputValue) X(tvk_Port_GetOutputValue)        \
    X(tvk_Window_GetMonitorMode) X(tvk_Window_GetValue) X(tvk_Window_Release) X(tvk_Window_SetMonitorMode)        \
    X(tvk_Window_SetValue)

namespace {

#define KT51_NAME(name) #name,
constexpr const char *kNames[] = {KT51_ENTRIES(KT51_NAME)};
#undef KT51_NAME

static_assert(sizeof kNames / sizeof kNames[0] == kTvkEntryCount, "kt51 offers 38 entries");
static_assert(tvkSortedNames(kNames, kTvkEntryCount), "the session library merges sorted names only");

} // namespace

const char *const kTvkEntryNames[kTvkEntryCount] = {
#define KT51_NAME(name) #name,
    KT51_ENTRIES(KT51_NAME)
#undef KT51_NAME
};

/* static_cast to the entry's type from tvk.h checks every signature at compile time. */
const tvx_Function kTvkEntryFunctions[kTvkEntryCount] = {
#define KT51_FUNCTION(name) reinterpret_cast<tvx_Function>(static_cast<name##_fn>(&name)),
    KT51_ENTRIES(KT51_FUNCTION)
#undef KT51_FUNCTION
};
