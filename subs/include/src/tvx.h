/*
 * tvx.h - the public interface of the session library libtavre.
 *
 * A host loads libtavre at run time and binds these functions by name through
 * tvx_Session_GetFunction (or, as an older host, through the version-1 vector that
 * tvx_TAVRE_EPs points to).  Every function but tvx_Session_GetFunction and the message
 * getters returns the pending-message flag: 1 while session messages wait to be read,
 * else 0.  It is not a success flag; failures are coded session messages.
 *
 * Ownership of what the library hands out:
 *   texts of the session getters ........ library, until the setting changes or the session ends
 *   lines of tvx_Message_GetText ........ library, until the next tvx_Message_GetText
 *   template names ...................... library, until the session is released or a
 *                                         setting (root, search path, configuration) changes
 *   event arrays, model-map texts ....... the model, until its next evaluation or call
 *   a save block ........................ library, until the next save call
 *   ErrorText of tvx_Session_GetFunction  caller, freed with free()
 * A null output address is skipped; a null text argument is shown as "<NULL>".
 */
#ifndef TVX_H
#define TVX_H

#include "tvx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TVX_BUILDING_LIBTAVRE)
#define TVX_API __attribute__((visibility("default")))
#else
#define TVX_API
#endif

/* ---- Binding by name -------------------------------------------------------------- */
/* Fills Funcs[i] with the function named Names[i]; unknown and empty names get a stub
 * that queues a Fatal message when called.  0 when every non-empty name was found.
 * *ErrorText receives null or a malloc'd text that the caller frees with free(). */
TVX_API int tvx_Session_GetFunction(const char *InterfaceVersion, uint32_t NamesCount,
                                    const char *const *Names, uint32_t FuncsCount,
                                    tvx_Function *Funcs, char **ErrorText);

/* The version-1 vector: 153 slots, 0-101 the version-1 functions, 102
 * tvx_Constraint_GetType, 103-152 a stub. */
TVX_API extern const tvx_Function *const tvx_TAVRE_EPs;

/* ---- Session ---------------------------------------------------------------------- */
TVX_API int tvx_Session_Begin(const char *InterfaceVersion, uint32_t ApplicationType,
                              const char *ApplicationName);
TVX_API int tvx_Session_Register(const char *InterfaceVersion, uint32_t ApplicationType,
                                 const char *ApplicationName, uint32_t *SessionId);
TVX_API int tvx_Session_Unregister(uint32_t SessionId);
TVX_API int tvx_Session_End(void);
TVX_API int tvx_Session_Command(const char *CommandText);
TVX_API int tvx_Session_SetProductRoot(const char *Directory);
/* *Directory: library-owned, valid until the setting changes or the session ends. */
TVX_API int tvx_Session_GetProductRoot(const char **Directory);
TVX_API int tvx_Session_SetSearchPath(const char *PathList);
/* *PathList: library-owned, valid until the setting changes or the session ends. */
TVX_API int tvx_Session_GetSearchPath(const char **PathList);
TVX_API int tvx_Session_SetKvlConfig(const char *FileList);
/* *FileList: library-owned, valid until the setting changes or the session ends. */
TVX_API int tvx_Session_GetKvlConfig(const char **FileList);
/* *Names: library-owned array of *Count texts, valid until the session is released or the
 * product root, search path or configuration list changes. */
TVX_API int tvx_Session_GetTemplateNames(uint32_t *Count, const char ***Names);
TVX_API int tvx_Session_SetMinimumModel(uint32_t MinimumId);
TVX_API int tvx_Session_CreateModel(const char *ModelName, uint32_t *ModelId);
TVX_API int tvx_Session_RegisterModel(uint32_t SessionId, const char *ModelName,
                                      uint32_t *ModelId);
/* Function is one of the tvx_*Callback types of tvx_types.h, cast to tvx_Function. */
TVX_API int tvx_Session_SetCallbackFunction(uint32_t SessionId, const char *Name,
                                            tvx_Function Function);
TVX_API int tvx_Session_PostData(uint32_t SessionId, uint32_t *InControl, uint32_t *InIntegers,
                                 uint32_t *InStdLogic, const char *InString,
                                 uint32_t *OutControl, uint32_t *OutIntegers,
                                 uint32_t *OutStdLogic, char *OutString);
/* *Buffer: library-owned save block, valid until the next save call. */
TVX_API int tvx_Session_Save(const unsigned char **Buffer, uint32_t *Length);
TVX_API int tvx_Session_Restore(const unsigned char *Buffer, uint32_t Length);

/* ---- Session messages ------------------------------------------------------------- */
TVX_API int tvx_Session_GetMessageStatus(void);
TVX_API uint32_t tvx_Message_GetSeverity(void);
TVX_API uint32_t tvx_Message_GetType(void);
TVX_API uint32_t tvx_Message_GetCode(void);
TVX_API uint32_t tvx_Message_GetFormat(void);
TVX_API uint32_t tvx_Message_GetModel(void);
/* *Lines: library-owned array of *LineCount texts, valid until the next call. */
TVX_API void tvx_Message_GetText(uint32_t *LineCount, const char ***Lines);
TVX_API void tvx_Message_Release(void);

/* ---- Models as a whole ------------------------------------------------------------ */
TVX_API int tvx_Model_Release(uint32_t ModelId);
TVX_API int tvx_Model_Report(uint32_t ModelId);
TVX_API int tvx_Model_Command(uint32_t ModelId, const char *CommandLine);
TVX_API int tvx_Model_DumpMemory(uint32_t ModelId, const char *FileName);
TVX_API int tvx_Model_GetDataBlock(uint32_t ModelId, void **TemplateData, void **ModelData);
/* Names below: model-owned texts. */
TVX_API int tvx_Model_GetFunctionName(uint32_t ModelId, const char **Name);
TVX_API int tvx_Model_GetSubfunctionName(uint32_t ModelId, const char **Name);
/* *Name: library-owned. */
TVX_API int tvx_Model_GetTemplateName(uint32_t ModelId, const char **Name);
TVX_API int tvx_Model_PostData(uint32_t ModelId, uint32_t *InControl, uint32_t *InIntegers,
                               uint32_t *InStdLogic, const char *InString,
                               uint32_t *OutControl, uint32_t *OutIntegers,
                               uint32_t *OutStdLogic, char *OutString);
/* *Buffer: library-owned save block, valid until the next save call. */
TVX_API int tvx_Model_Save(uint32_t ModelId, uint32_t Last, const unsigned char **Buffer,
                           uint32_t *Length);
TVX_API int tvx_Model_Restore(const unsigned char *Buffer, uint32_t Length, uint32_t *ModelId);

/* ---- Evaluation ------------------------------------------------------------------- */
TVX_API int tvx_Model_Initialize(uint32_t ModelId);
TVX_API int tvx_Model_SetSimTimeUnit(uint32_t ModelId, int32_t Unit);
TVX_API int tvx_Model_GetMaxSimTimeUnit(uint32_t ModelId, int32_t *Unit);
TVX_API int tvx_Model_DCEvaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow);
TVX_API int tvx_Model_SetPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports,
                                    const uint32_t *Values);
TVX_API int tvx_Model_Evaluate(uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow);
TVX_API int tvx_Model_CheckEvents(uint32_t ModelId, uint32_t *Flags);
/* The event arrays belong to the model and stay valid until its next evaluation.
 * DelaysHigh may be a null address. */
TVX_API int tvx_Model_GetOutputEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Ports,
                                      const uint32_t **Values, const uint32_t **DelaysHigh,
                                      const uint32_t **DelaysLow, const uint32_t **DelayTypes);
TVX_API int tvx_Model_GetWakeupEvents(uint32_t ModelId, uint32_t *Count,
                                      const uint32_t **DelaysHigh, const uint32_t **DelaysLow);
TVX_API int tvx_Model_GetWindowEvents(uint32_t ModelId, uint32_t *Count,
                                      const uint32_t **Windows, const uint32_t **ArrayIndexes);

/* ---- Faults and timing constraints ------------------------------------------------ */
TVX_API int tvx_Model_DivergeFault(uint32_t ModelId, uint32_t FaultId, uint32_t *NewModelId);
TVX_API int tvx_Model_ConvergeFault(uint32_t ModelId, uint32_t *Result);
TVX_API int tvx_Constraint_GetMode(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t *Mode);
TVX_API int tvx_Constraint_SetMode(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t Mode);

/* ---- Model map (every text and array handed out belongs to the model) ------------- */
TVX_API int tvx_ModelMap_CheckSchema(uint32_t ModelId, uint32_t Count,
                                     const char *const *TableNames,
                                     const char *const *FieldNames,
                                     const char *const *FieldTypes, uint32_t *Results);
TVX_API int tvx_ModelMap_GetFieldCount(uint32_t ModelId, const char *TableName, uint32_t *Count);
TVX_API int tvx_ModelMap_GetFieldInfo(uint32_t ModelId, const char *TableName,
                                      uint32_t FieldIndex, const char **FieldName,
                                      const char **FieldType, const char **Description);
TVX_API int tvx_ModelMap_GetRowCount(uint32_t ModelId, const char *TableName, uint32_t *Count);
TVX_API int tvx_ModelMap_GetStringValue(uint32_t ModelId, const char *TableName,
                                        const char *FieldName, uint32_t Row, const char **Value);
TVX_API int tvx_ModelMap_GetTableNames(uint32_t ModelId, uint32_t *Count, const char ***Names);
TVX_API int tvx_ModelMap_GetUnsignedValue(uint32_t ModelId, const char *TableName,
                                          const char *FieldName, uint32_t Row, uint32_t *Value);
TVX_API int tvx_ModelMap_JoinTable(uint32_t ModelId, const char *TableName,
                                   const char *FieldName, uint32_t Row,
                                   const char **JoinedTableName);
TVX_API int tvx_ModelMap_NameGetRow(uint32_t ModelId, const char *TableName, const char *Name,
                                    uint32_t *Row);
TVX_API int tvx_ModelMap_ReleaseTable(uint32_t ModelId, const char *TableName);

/* ---- Ports, pins and packages (texts belong to the model) ------------------------- */
TVX_API int tvx_Model_GetPort(uint32_t ModelId, const char *PortName, uint32_t *PortIndex);
TVX_API int tvx_Model_GetPortCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_Port_GetName(uint32_t ModelId, uint32_t PortIndex, const char **Name);
TVX_API int tvx_Port_GetDirection(uint32_t ModelId, uint32_t PortIndex, uint32_t *Direction);
TVX_API int tvx_Port_GetProperties(uint32_t ModelId, uint32_t PortIndex, uint32_t *Properties);
TVX_API int tvx_Port_GetInputValue(uint32_t ModelId, uint32_t PortIndex, uint32_t *Value);
TVX_API int tvx_Port_GetOutputValue(uint32_t ModelId, uint32_t PortIndex, uint32_t *Value);
TVX_API int tvx_Port_GetPin(uint32_t ModelId, uint32_t PortIndex, uint32_t PackageIndex,
                            uint32_t SubunitIndex, uint32_t *PinIndex);
TVX_API int tvx_Model_GetPackage(uint32_t ModelId, const char *PackageName,
                                 uint32_t *PackageIndex);
TVX_API int tvx_Model_GetPackageCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_Package_GetName(uint32_t ModelId, uint32_t PackageIndex, const char **Name);
TVX_API int tvx_Package_GetPinCount(uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count);
TVX_API int tvx_Package_GetSubunitCount(uint32_t ModelId, uint32_t PackageIndex,
                                        uint32_t *Count);
TVX_API int tvx_Package_GetPin(uint32_t ModelId, uint32_t PackageIndex, const char *PinName,
                               uint32_t *PinIndex);
TVX_API int tvx_Pin_GetName(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex,
                            const char **Name);
TVX_API int tvx_Pin_GetPort(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex,
                            uint32_t *PortIndex);

/* ---- Attributes, devices and timing versions (texts belong to the model) ---------- */
TVX_API int tvx_Model_GetAttribute(uint32_t ModelId, const char *AttributeName,
                                   uint32_t *AttributeIndex);
TVX_API int tvx_Model_GetAttributeCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_Attribute_GetName(uint32_t ModelId, uint32_t AttributeIndex, const char **Name);
TVX_API int tvx_Attribute_GetValue(uint32_t ModelId, uint32_t AttributeIndex,
                                   const char **Value);
TVX_API int tvx_Attribute_SetValue(uint32_t ModelId, uint32_t AttributeIndex, const char *Value);
TVX_API int tvx_Model_GetDevice(uint32_t ModelId, const char *DeviceName, uint32_t *DeviceIndex);
TVX_API int tvx_Model_GetDeviceCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_Device_GetName(uint32_t ModelId, uint32_t DeviceIndex, const char **Name);
TVX_API int tvx_Device_GetPackage(uint32_t ModelId, uint32_t DeviceIndex,
                                  uint32_t *PackageIndex);
TVX_API int tvx_Device_GetTimingVer(uint32_t ModelId, uint32_t DeviceIndex,
                                    uint32_t *TimingVerIndex);
TVX_API int tvx_Model_GetTimingVer(uint32_t ModelId, const char *TimingVerName,
                                   uint32_t *TimingVerIndex);
TVX_API int tvx_Model_GetTimingVerCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_TimingVer_GetName(uint32_t ModelId, uint32_t TimingVerIndex, const char **Name);

/* ---- Command streams (texts belong to the model) ---------------------------------- */
TVX_API int tvx_Model_GetOVRAStream(uint32_t ModelId, const char *StreamName,
                                    uint32_t *StreamIndex);
TVX_API int tvx_Model_GetOVRAStreamCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_OVRAStream_GetName(uint32_t ModelId, uint32_t StreamIndex, const char **Name);
TVX_API int tvx_OVRAStream_GetIntrptName(uint32_t ModelId, uint32_t StreamIndex,
                                         const char **Name);
TVX_API int tvx_OVRAStream_GetOVRACmdCount(uint32_t ModelId, uint32_t StreamIndex,
                                           uint32_t *Count);
TVX_API int tvx_OVRAStream_GetOVRACmd(uint32_t ModelId, uint32_t StreamIndex,
                                      const char *CmdName, uint32_t *CmdIndex);
TVX_API int tvx_OVRACmd_GetName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex,
                                const char **Name);
TVX_API int tvx_OVRACmd_GetOVRAArgCount(uint32_t ModelId, uint32_t StreamIndex,
                                        uint32_t CmdIndex, uint32_t *Count);
TVX_API int tvx_OVRACmd_GetOVRAArg(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex,
                                   const char *ArgName, uint32_t *ArgIndex);
TVX_API int tvx_OVRAArg_GetName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex,
                                uint32_t ArgIndex, const char **Name);
TVX_API int tvx_OVRAArg_GetDirection(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex,
                                     uint32_t ArgIndex, uint32_t *Direction);
TVX_API int tvx_OVRAArg_GetWindow(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex,
                                  uint32_t ArgIndex, uint32_t *WindowIndex);

/* ---- Windows (names and values belong to the model) ------------------------------- */
TVX_API int tvx_Model_GetWindow(uint32_t ModelId, const char *WindowName, uint32_t *WindowIndex);
TVX_API int tvx_Model_GetWindowCount(uint32_t ModelId, uint32_t *Count);
TVX_API int tvx_Window_GetName(uint32_t ModelId, uint32_t Window, const char **Name);
TVX_API int tvx_Window_GetDescription(uint32_t ModelId, uint32_t Window,
                                      const char **Description);
TVX_API int tvx_Window_GetWidth(uint32_t ModelId, uint32_t Window, uint32_t *Width);
TVX_API int tvx_Window_GetRank(uint32_t ModelId, uint32_t Window, uint32_t *Rank);
TVX_API int tvx_Window_GetArraySize(uint32_t ModelId, uint32_t Window, uint32_t *Size);
TVX_API int tvx_Window_GetAccess(uint32_t ModelId, uint32_t Window, uint32_t *Access);
TVX_API int tvx_Window_GetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex,
                                      uint32_t *Mode);
/* *Values: model-owned, Width logic values (bit 0 first), valid until tvx_Window_Release
 * of that window and element or the model's next evaluation, whichever comes first. */
TVX_API int tvx_Window_GetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex,
                                const uint32_t **Values);
TVX_API int tvx_Window_Release(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex);
TVX_API int tvx_Window_SetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex,
                                      uint32_t Mode);
TVX_API int tvx_Window_SetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex,
                                const uint32_t *Values);

/* ---- Reachable only through the version-1 vector ---------------------------------- */
/* These report that min/max simulation is not supported (Fatal message 102). */
TVX_API int tvx_Constraint_GetType(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t *Type);
TVX_API int tvx_Model_GetHazardDetectMode(uint32_t ModelId, uint32_t *Mode);
TVX_API int tvx_Model_GetMMOutputEvents(uint32_t ModelId, uint32_t *Count,
                                        const uint32_t **Ports, const uint32_t **Values,
                                        const uint32_t **Delays);
TVX_API int tvx_Model_GetReleasedMMEvents(uint32_t ModelId, uint32_t *Count,
                                          const uint32_t **Events);
TVX_API int tvx_Model_SetHazardDetectMode(uint32_t ModelId, uint32_t Mode);
TVX_API int tvx_Session_SetCallBackFunc(uint32_t Kind, tvx_Function Function);
/* Forwards to tvx_Model_SetPortValues. */
TVX_API int tvx_Model_SetMMPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports,
                                      const uint32_t *Values);

#ifdef __cplusplus
}
#endif

#endif /* TVX_H */
