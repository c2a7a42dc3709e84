/*
 * tvk_entries.cpp - the table of the 38 model entries of kt51 that the template entry
 * hands back.
 *
 * Owns the entry table (names sorted byte-wise, functions in the same order) and the
 * entries that need nothing of a model instance: versions, time words, port count,
 * unload.  The others live with what they work on: instances (tvk_model.cpp),
 * evaluation (tvk_eval.cpp), the model map (tvk_map.cpp), save and restore
 * (tvk_save.cpp).  Never lets an exception out.
 */
#include "tvk_entries.h"

#include "design/kt51_design.h"
#include "tvk_eval.h"
#include "tvk_map.h"
#include "tvk_model.h"
#include "tvk_msg.h"
#include "tvk_save.h"
#include "tvk_vx.h"

namespace {
const char kInterfaceVersion[] = "v1.0";
} // namespace

extern "C" {

static uint32_t tvk_Model_GetMaxSimTimeUnit(void *, int32_t *Unit)
{
    TvkEntryTrace trace(__func__);
    if (Unit)
        *Unit = qtrTavreGetTP();
    return 1;
}

/* Every kind, the window query among them, answers 2: windows are enabled. */
static uint32_t tvk_Model_GetPortCount(void *, uint32_t, uint32_t *Count)
{
    TvkEntryTrace trace(__func__);
    if (Count)
        *Count = 2;
    return 1;
}

static uint32_t tvk_Model_GetTimeWordCount(void *, uint32_t *TimeWords)
{
    TvkEntryTrace trace(__func__);
    if (TimeWords)
        *TimeWords = 1;
    return 1;
}

static uint32_t tvk_Model_SetTimeWordCount(void *ModelData, uint32_t TimeWords)
{
    TvkEntryTrace trace(__func__);
    if (TimeWords == 1)
        return 1;
    const uint32_t modelId = ModelData ? *static_cast<const uint32_t *>(ModelData) : TVX_MODEL_NONE;
    Tavre_Error_Message(modelId, kTavreTimeWordCountError);
    return 0;
}

static uint32_t tvk_Model_GetVersion(uint32_t, void *, const char **ModelVersion, const char **InterfaceVersion)
{
    TvkEntryTrace trace(__func__);
    if (ModelVersion)
        *ModelVersion = Model_Version;
    if (InterfaceVersion)
        *InterfaceVersion = kInterfaceVersion;
    return 1;
}

static uint32_t tvk_Model_Unload(uint32_t, void *)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

} // extern "C"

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
