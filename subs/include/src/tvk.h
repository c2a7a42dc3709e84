/*
 * tvk.h - the model side of the Tavre interface.
 *
 * What a model library offers the session library (its template entry and the 41 model
 * entries `tvk_`) and what the session library offers a model (the service getter and
 * the 35 services `txvr_`).  TVK_ENTRY_LIST and TXVR_SERVICE_LIST are the one place where
 * the names, their order and their signatures are written down.
 *
 * Conventions: every model entry returns a uint32_t, non-zero for success; every
 * service returns an int, 1 when it did what was asked and 0 otherwise.  ModelData is the
 * model's per-instance pointer; its first word is a uint32_t holding the model id, which
 * is also the model's service key.  TemplateData and SessionData are pointer-sized words
 * that the model keeps.  Texts and arrays a model hands back stay the model's.
 */
#ifndef TVK_H
#define TVK_H

#include <stdio.h>

#include "tvx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Model entries ---------------------------------------------------------------- */

#define TVK_ENTRY_COUNT 41u

/* The 41 model entries in table order (sorted by name, byte-wise):
 * X(row, name, parameter list). */
#define TVK_ENTRY_LIST(X) \
    X(0, tvk_Attribute_GetValue, (void *ModelData, uint32_t AttributeIndex, const char **Value)) \
    X(1, tvk_Attribute_SetValue, (void *ModelData, uint32_t AttributeIndex, const char *Value)) \
    X(2, tvk_Constraint_GetMode, (void *ModelData, uint32_t ConstraintIndex, uint32_t *Mode)) \
    X(3, tvk_Constraint_SetMode, (void *ModelData, uint32_t ConstraintIndex, uint32_t Mode)) \
    X(4, tvk_ModelMap_CheckSchema, (void *ModelData, uint32_t Count, const char *const *TableNames, const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)) \
    X(5, tvk_ModelMap_GetFieldCount, (void *ModelData, const char *TableName, uint32_t *Count)) \
    X(6, tvk_ModelMap_GetFieldInfo, (void *ModelData, const char *TableName, uint32_t FieldIndex, const char **FieldName, const char **FieldType, const char **Description)) \
    X(7, tvk_ModelMap_GetRowCount, (void *ModelData, const char *TableName, uint32_t *Count)) \
    X(8, tvk_ModelMap_GetStringValue, (void *ModelData, const char *TableName, const char *FieldName, uint32_t Row, const char **Value)) \
    X(9, tvk_ModelMap_GetTableNames, (void *ModelData, uint32_t *Count, const char ***Names)) \
    X(10, tvk_ModelMap_GetUnsignedValue, (void *ModelData, const char *TableName, const char *FieldName, uint32_t Row, uint32_t *Value)) \
    X(11, tvk_ModelMap_JoinTable, (void *ModelData, const char *TableName, const char *FieldName, uint32_t Row, const char **JoinedTableName)) \
    X(12, tvk_ModelMap_NameGetRow, (void *ModelData, const char *TableName, const char *Name, uint32_t *Row)) \
    X(13, tvk_ModelMap_ReleaseTable, (void *ModelData, const char *TableName)) \
    X(14, tvk_Model_Command, (void *ModelData, uint32_t Argc, char **Argv)) \
    X(15, tvk_Model_ConvergeFault, (void *GoodModelData, void *FaultyModelData, uint32_t *Result)) \
    X(16, tvk_Model_Create, (uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, void **ModelData)) \
    X(17, tvk_Model_DCEvaluate, (void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount, uint32_t *WakeupCount, uint32_t *WindowCount)) \
    X(18, tvk_Model_DivergeFault, (void *GoodModelData, uint32_t NewModelId, uint32_t FaultId, void **FaultModelData)) \
    X(19, tvk_Model_Evaluate, (void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount, uint32_t *WakeupCount, uint32_t *WindowCount)) \
    X(20, tvk_Model_GetMaxSimTimeUnit, (void *ModelData, int32_t *Unit)) \
    X(21, tvk_Model_GetPortCount, (void *ModelData, uint32_t Kind, uint32_t *Count)) \
    X(22, tvk_Model_GetSimTimeUnit, (void *ModelData, int32_t *Unit)) \
    X(23, tvk_Model_GetTimeWordCount, (void *ModelData, uint32_t *TimeWords)) \
    X(24, tvk_Model_GetVersion, (uint32_t ModelId, void *TemplateData, const char **ModelVersion, const char **InterfaceVersion)) \
    X(25, tvk_Model_Initialize, (void *ModelData)) \
    X(26, tvk_Model_PostData, (void *ModelData, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic, const char *InString, uint32_t *OutControl, uint32_t *OutIntegers, uint32_t *OutStdLogic, char *OutString)) \
    X(27, tvk_Model_Release, (void *ModelData, uint32_t Flag)) \
    X(28, tvk_Model_Restore, (uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, uint32_t SaveSetCount, const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData)) \
    X(29, tvk_Model_Save, (void *ModelData, uint32_t *SaveSetCount, const void *const **SaveSets, const uint32_t **SaveSetSizes)) \
    X(30, tvk_Model_SetPortValues, (void *ModelData, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)) \
    X(31, tvk_Model_SetSimTimeUnit, (void *ModelData, int32_t Unit)) \
    X(32, tvk_Model_SetTimeWordCount, (void *ModelData, uint32_t TimeWords)) \
    X(33, tvk_Model_Unload, (uint32_t ModelId, void *TemplateData)) \
    X(34, tvk_Port_GetInputValue, (void *ModelData, uint32_t PortIndex, uint32_t *Value)) \
    X(35, tvk_Port_GetOutputValue, (void *ModelData, uint32_t PortIndex, uint32_t *Value)) \
    X(36, tvk_Window_GetMonitorMode, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)) \
    X(37, tvk_Window_GetValue, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)) \
    X(38, tvk_Window_Release, (void *ModelData, uint32_t Window, uint32_t ArrayIndex)) \
    X(39, tvk_Window_SetMonitorMode, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)) \
    X(40, tvk_Window_SetValue, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values))

/* Function types: tvk_Model_Evaluate_fn and so on. */
#define TVK_ENTRY_TYPEDEF_(row, name, params) typedef uint32_t (*name##_fn) params;
TVK_ENTRY_LIST(TVK_ENTRY_TYPEDEF_)
#undef TVK_ENTRY_TYPEDEF_

/* Row numbers: TVK_ROW_tvk_Model_Evaluate is 19. */
enum {
#define TVK_ENTRY_ROW_(row, name, params) TVK_ROW_##name = row,
    TVK_ENTRY_LIST(TVK_ENTRY_ROW_)
#undef TVK_ENTRY_ROW_
    TVK_ROW_END_
};

/* The Kind that asks tvk_Model_GetPortCount whether windows are enabled: the answer 2
 * means they are (the status report then shows window values). */
#define TVK_PORTCOUNT_WINDOWS 2u

/* ---- Services --------------------------------------------------------------------- */

/* The service getter handed to the template entry.  ServiceFuncs[i] is the address of
 * the model's own function-pointer variable for ServiceNames[i]; the getter writes the
 * service there, or NULL. */
typedef int (*txvr_Model_GetService_fn)(uint32_t ServiceKey, const char *ServiceVersion,
                                        uint32_t ServiceCount, const char *const *ServiceNames,
                                        uint32_t ServiceFuncsCount, void *const *ServiceFuncs);

#define TXVR_SERVICE_COUNT 35u

/* The 35 services in table order (sorted by name, byte-wise):
 * X(index, name, parameter list). */
#define TXVR_SERVICE_LIST(X) \
    X(0, txvr_Event_DefineOutput, (uint32_t ServiceKey, uint32_t *Port, uint32_t *Value, uint32_t *DelayHigh, uint32_t *DelayLow, uint32_t *DelayType)) \
    X(1, txvr_Event_DefineWakeup, (uint32_t ServiceKey, uint32_t *DelayHigh, uint32_t *DelayLow)) \
    X(2, txvr_Event_DefineWindow, (uint32_t ServiceKey, uint32_t *Window, uint32_t *ArrayIndex)) \
    X(3, txvr_Loader_GetReferenceCount, (uint32_t ServiceKey, const char *Symbol, uint32_t *ReferenceCount)) \
    X(4, txvr_Loader_Load, (uint32_t ServiceKey, const char *FileDirPath, const char *FileName, const char *Symbol, uint32_t *PrevLoaded, tvx_Function *LoadedFunction)) \
    X(5, txvr_Loader_Unload, (uint32_t ServiceKey, const char *Symbol)) \
    X(6, txvr_MLog_Ctl, (uint32_t ServiceKey, uint32_t Command, FILE **File)) \
    X(7, txvr_Message_BindNumericConstant, (uint32_t ServiceKey, uint32_t MessageCode, const char *TokenType, uint32_t ValueHigh, uint32_t ValueLow)) \
    X(8, txvr_Message_BindNumericToken, (uint32_t ServiceKey, const char *TokenType, uint32_t ValueHigh, uint32_t ValueLow)) \
    X(9, txvr_Message_BindSignedConstant, (uint32_t ServiceKey, uint32_t MessageCode, const char *TokenType, int32_t Value)) \
    X(10, txvr_Message_BindSignedToken, (uint32_t ServiceKey, const char *TokenType, int32_t Value)) \
    X(11, txvr_Message_BindStringConstant, (uint32_t ServiceKey, uint32_t MessageCode, const char *TokenType, const char *StringValue)) \
    X(12, txvr_Message_BindStringToken, (uint32_t ServiceKey, const char *TokenType, const char *StringValue)) \
    X(13, txvr_Message_GetNextReqToken, (uint32_t ServiceKey, const char **TokenType, const char **TokenDelim)) \
    X(14, txvr_Message_GetRegistration, (uint32_t ServiceKey, uint32_t MessageCode, const char **MessageName, uint32_t *MessageSeverity, uint32_t *MessageType, const char **MessageFormat, uint32_t *FormatFlags)) \
    X(15, txvr_Message_GetReqTokenCount, (uint32_t ServiceKey, uint32_t *TokenCount)) \
    X(16, txvr_Message_IterateAll, (uint32_t ServiceKey, uint32_t *MessageCode)) \
    X(17, txvr_Message_Register, (uint32_t ServiceKey, const char *MessageName, uint32_t MessageSeverity, uint32_t MessageType, const char *MessageFormat, uint32_t *MessageCode)) \
    X(18, txvr_Message_ReleaseRegister, (uint32_t ServiceKey, uint32_t MessageCode)) \
    X(19, txvr_Message_Send, (uint32_t ServiceKey, uint32_t MessageCode)) \
    X(20, txvr_Message_SetFormatFlags, (uint32_t ServiceKey, uint32_t MessageCode, uint32_t Enable, uint32_t FormatFlags)) \
    X(21, txvr_Model_GetEnvString, (uint32_t ServiceKey, const char *EnvName, const char **EnvValue)) \
    X(22, txvr_Model_GetFunctionRef, (uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names, uint32_t PtrsCount, tvx_Function *Ptrs)) \
    X(23, txvr_Model_GetTraceFile, (uint32_t ServiceKey, FILE **TraceFile)) \
    X(24, txvr_Model_SetDataPtrs, (uint32_t ServiceKey, void *TemplateData, void *ModelData)) \
    X(25, txvr_Model_SetFunctionRef, (uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names, uint32_t PtrsCount, const tvx_Function *Ptrs)) \
    X(26, txvr_Session_CallGetCurrentTime, (uint32_t ServiceKey, int32_t *Unit, uint32_t *TimeHigh, uint32_t *TimeLow)) \
    X(27, txvr_Session_CallGetInstanceName, (uint32_t ServiceKey, char *Name)) \
    X(28, txvr_Session_CallGetValue, (uint32_t ServiceKey, const char *Path, uint32_t *Value)) \
    X(29, txvr_Session_CallSetValue, (uint32_t ServiceKey, const char *Path, uint32_t Value)) \
    X(30, txvr_Session_CallSuspendSimulation, (uint32_t ServiceKey)) \
    X(31, txvr_SharedMem_Attach, (uint32_t ServiceKey, int32_t Handle, uint32_t Flag, void **Data)) \
    X(32, txvr_SharedMem_Ctl, (uint32_t ServiceKey, int32_t Handle, uint32_t Command)) \
    X(33, txvr_SharedMem_Detach, (uint32_t ServiceKey, int32_t Handle)) \
    X(34, txvr_SharedMem_Get, (uint32_t ServiceKey, const char *Key, uint32_t Size, uint32_t Flag, int32_t *Handle))

/* Function types: txvr_Event_DefineOutput_fn and so on. */
#define TXVR_SERVICE_TYPEDEF_(index, name, params) typedef int (*name##_fn) params;
TXVR_SERVICE_LIST(TXVR_SERVICE_TYPEDEF_)
#undef TXVR_SERVICE_TYPEDEF_

/* txvr_Model_GetTraceFile accepts this key to ask for no particular model. */
#define TXVR_KEY_NONE 0xFFFFFFFEu

/* txvr_MLog_Ctl commands. */
#define TXVR_MLOG_ON 0u
#define TXVR_MLOG_OFF 1u
#define TXVR_MLOG_CLOSE 2u

/* ---- Template entry --------------------------------------------------------------- */

/* The symbol named by the model's %MLB record ("vx_" + model name + version).  Called
 * once per binding with the id of the model whose creation triggered it; it writes the
 * parallel, name-sorted arrays of its entry names and functions, may keep a value in
 * *SessionData (one word for the whole process) and writes its template-wide data into
 * *TemplateData.  Non-zero for success. */
typedef uint32_t (*tvk_TemplateEntry_fn)(uint32_t ModelId, uint32_t ApplicationType,
                                         txvr_Model_GetService_fn GetService,
                                         uint32_t *NamesCount, const char *const **Names,
                                         uint32_t *FuncsCount, const tvx_Function **Funcs,
                                         void **SessionData, void **TemplateData);

#ifdef __cplusplus
}
#endif

#endif /* TVK_H */
