/*
 * tvx_ep.h - the client entry table: the 124 functions a client binds by name.
 *
 * A client that loads libtavre at run time asks tvx_Session_GetFunction for the names of
 * TVX_EP_NAMES in this fixed slot order and keeps the results in a tvx_EntryTable.  Slots
 * 0 to 102 coincide with the version-1 vector; the seven slots that only the version-1
 * vector fills have empty names here, so a client binding by name gets the library's
 * stub there.  TVX_EP_LIST is the one list from which the table, its slot constants and
 * its name table are made.
 */
#ifndef TVX_EP_H
#define TVX_EP_H

#include "tvx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Generates a struct of function pointers, a set of slot constants and a sequence of name strings
   from one macro list, so that one position means the same function in all three. TVX_EP_LIST
   takes two macros, one for entries with a full signature and one for entries known only by name,
   and applies them in slot order. The struct and the constants are expanded here, the names
   wherever TVX_EP_NAMES is used. A compile-time check ties the struct's size to this count, which
   is written by hand and must change together with the list. */
#define TVX_EP_COUNT 124u

/* X(slot, name, result type, parameter list) for a function bound by name;
 * V1ONLY(slot, name) for a slot that only the version-1 vector fills. */
#define TVX_EP_LIST(X, V1ONLY) \
    X(0, tvx_Attribute_GetName, int, (uint32_t ModelId, uint32_t AttributeIndex, const char **Name)) \
    X(1, tvx_Attribute_GetValue, int, (uint32_t ModelId, uint32_t AttributeIndex, const char **Value)) \
    X(2, tvx_Attribute_SetValue, int, (uint32_t ModelId, uint32_t AttributeIndex, const char *Value)) \
    X(3, tvx_Constraint_GetMode, int, (uint32_t ModelId, uint32_t ConstraintIndex, uint32_t *Mode)) \
    X(4, tvx_Constraint_SetMode, int, (uint32_t ModelId, uint32_t ConstraintIndex, uint32_t Mode)) \
    X(5, tvx_Device_GetName, int, (uint32_t ModelId, uint32_t DeviceIndex, const char **Name)) \
    X(6, tvx_Device_GetPackage, int, (uint32_t ModelId, uint32_t DeviceIndex, uint32_t *PackageIndex)) \
    X(7, tvx_Device_GetTimingVer, int, (uint32_t ModelId, uint32_t DeviceIndex, uint32_t *TimingVerIndex)) \
    X(8, tvx_OVRAArg_GetDirection, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex, uint32_t *Direction)) \
    X(9, tvx_OVRAArg_GetName, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex, const char **Name)) \
    X(10, tvx_OVRAArg_GetWindow, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex, uint32_t *WindowIndex)) \
    X(11, tvx_OVRACmd_GetOVRAArg, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char *ArgName, uint32_t *ArgIndex)) \
    X(12, tvx_OVRACmd_GetOVRAArgCount, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t *Count)) \
    X(13, tvx_OVRACmd_GetName, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char **Name)) \
    X(14, tvx_OVRAStream_GetIntrptName, int, (uint32_t ModelId, uint32_t StreamIndex, const char **Name)) \
    X(15, tvx_OVRAStream_GetOVRACmd, int, (uint32_t ModelId, uint32_t StreamIndex, const char *CmdName, uint32_t *CmdIndex)) \
    X(16, tvx_OVRAStream_GetOVRACmdCount, int, (uint32_t ModelId, uint32_t StreamIndex, uint32_t *Count)) \
    X(17, tvx_OVRAStream_GetName, int, (uint32_t ModelId, uint32_t StreamIndex, const char **Name)) \
    X(18, tvx_Message_GetCode, uint32_t, (void)) \
    X(19, tvx_Message_GetFormat, uint32_t, (void)) \
    X(20, tvx_Message_GetModel, uint32_t, (void)) \
    X(21, tvx_Message_GetSeverity, uint32_t, (void)) \
    X(22, tvx_Message_GetText, void, (uint32_t *LineCount, const char ***Lines)) \
    X(23, tvx_Message_GetType, uint32_t, (void)) \
    X(24, tvx_Message_Release, void, (void)) \
    X(25, tvx_Model_CheckEvents, int, (uint32_t ModelId, uint32_t *Flags)) \
    X(26, tvx_Model_Command, int, (uint32_t ModelId, const char *CommandLine)) \
    X(27, tvx_Model_ConvergeFault, int, (uint32_t ModelId, uint32_t *Result)) \
    X(28, tvx_Model_DCEvaluate, int, (uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)) \
    X(29, tvx_Model_DivergeFault, int, (uint32_t ModelId, uint32_t FaultId, uint32_t *NewModelId)) \
    X(30, tvx_Model_DumpMemory, int, (uint32_t ModelId, const char *FileName)) \
    X(31, tvx_Model_Evaluate, int, (uint32_t ModelId, uint32_t TimeHigh, uint32_t TimeLow)) \
    X(32, tvx_Model_GetAttribute, int, (uint32_t ModelId, const char *AttributeName, uint32_t *AttributeIndex)) \
    X(33, tvx_Model_GetAttributeCount, int, (uint32_t ModelId, uint32_t *Count)) \
    X(34, tvx_Model_GetDevice, int, (uint32_t ModelId, const char *DeviceName, uint32_t *DeviceIndex)) \
    X(35, tvx_Model_GetDeviceCount, int, (uint32_t ModelId, uint32_t *Count)) \
    X(36, tvx_Model_GetFunctionName, int, (uint32_t ModelId, const char **Name)) \
    V1ONLY(37, tvx_Model_GetHazardDetectMode) \
    X(38, tvx_Model_GetOVRAStream, int, (uint32_t ModelId, const char *StreamName, uint32_t *StreamIndex)) \
    X(39, tvx_Model_GetOVRAStreamCount, int, (uint32_t ModelId, uint32_t *Count)) \
    X(40, tvx_Model_GetMaxSimTimeUnit, int, (uint32_t ModelId, int32_t *Unit)) \
    V1ONLY(41, tvx_Model_GetMMOutputEvents) \
    X(42, tvx_Model_GetOutputEvents, int, (uint32_t ModelId, uint32_t *Count, const uint32_t **Ports, const uint32_t **Values, const uint32_t **DelaysHigh, const uint32_t **DelaysLow, const uint32_t **DelayTypes)) \
    X(43, tvx_Model_GetPackage, int, (uint32_t ModelId, const char *PackageName, uint32_t *PackageIndex)) \
    X(44, tvx_Model_GetPackageCount, int, (uint32_t ModelId, uint32_t *Count)) \
    X(45, tvx_Model_GetPort, int, (uint32_t ModelId, const char *PortName, uint32_t *PortIndex)) \
    X(46, tvx_Model_GetPortCount, int, (uint32_t ModelId, uint32_t *Count)) \
    V1ONLY(47, tvx_Model_GetReleasedMMEvents) \
    X(48, tvx_Model_GetSubfunctionName, int, (uint32_t ModelId, const char **Name)) \
    X(49, tvx_Model_GetTemplateName, int, (uint32_t ModelId, const char **Name)) \
    X(50, tvx_Model_GetTimingVer, int, (uint32_t ModelId, const char *TimingVerName, uint32_t *TimingVerIndex)) \
    X(51, tvx_Model_GetTimingVerCount, int, (uint32_t ModelId, uint32_t *Count)) \
    X(52, tvx_Model_GetWakeupEvents, int, (uint32_t ModelId, uint32_t *Count, const uint32_t **DelaysHigh, const uint32_t **DelaysLow)) \
    X(53, tvx_Model_GetWindow, int, (uint32_t ModelId, const char *WindowName, uint32_t *WindowIndex)) \
    X(54, tvx_Model_GetWindowCount, int, (uint32_t ModelId, uint32_t *Count)) \
    X(55, tvx_Model_GetWindowEvents, int, (uint32_t ModelId, uint32_t *Count, const uint32_t **Windows, const uint32_t **ArrayIndexes)) \
    X(56, tvx_Model_Initialize, int, (uint32_t ModelId)) \
    X(57, tvx_Model_Release, int, (uint32_t ModelId)) \
    X(58, tvx_Model_Report, int, (uint32_t ModelId)) \
    X(59, tvx_Model_Restore, int, (const unsigned char *Buffer, uint32_t Length, uint32_t *ModelId)) \
    X(60, tvx_Model_Save, int, (uint32_t ModelId, uint32_t Last, const unsigned char **Buffer, uint32_t *Length)) \
    V1ONLY(61, tvx_Model_SetHazardDetectMode) \
    V1ONLY(62, tvx_Model_SetMMPortValues) \
    X(63, tvx_Model_SetPortValues, int, (uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)) \
    X(64, tvx_Model_SetSimTimeUnit, int, (uint32_t ModelId, int32_t Unit)) \
    X(65, tvx_Package_GetName, int, (uint32_t ModelId, uint32_t PackageIndex, const char **Name)) \
    X(66, tvx_Package_GetPin, int, (uint32_t ModelId, uint32_t PackageIndex, const char *PinName, uint32_t *PinIndex)) \
    X(67, tvx_Package_GetPinCount, int, (uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count)) \
    X(68, tvx_Package_GetSubunitCount, int, (uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count)) \
    X(69, tvx_Pin_GetName, int, (uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex, const char **Name)) \
    X(70, tvx_Pin_GetPort, int, (uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex, uint32_t *PortIndex)) \
    X(71, tvx_Port_GetDirection, int, (uint32_t ModelId, uint32_t PortIndex, uint32_t *Direction)) \
    X(72, tvx_Port_GetInputValue, int, (uint32_t ModelId, uint32_t PortIndex, uint32_t *Value)) \
    X(73, tvx_Port_GetName, int, (uint32_t ModelId, uint32_t PortIndex, const char **Name)) \
    X(74, tvx_Port_GetOutputValue, int, (uint32_t ModelId, uint32_t PortIndex, uint32_t *Value)) \
    X(75, tvx_Port_GetPin, int, (uint32_t ModelId, uint32_t PortIndex, uint32_t PackageIndex, uint32_t SubunitIndex, uint32_t *PinIndex)) \
    X(76, tvx_Port_GetProperties, int, (uint32_t ModelId, uint32_t PortIndex, uint32_t *Properties)) \
    X(77, tvx_Session_Begin, int, (const char *InterfaceVersion, uint32_t ApplicationType, const char *ApplicationName)) \
    X(78, tvx_Session_Command, int, (const char *CommandText)) \
    X(79, tvx_Session_CreateModel, int, (const char *ModelName, uint32_t *ModelId)) \
    X(80, tvx_Session_End, int, (void)) \
    X(81, tvx_Session_GetMessageStatus, int, (void)) \
    X(82, tvx_Session_GetProductRoot, int, (const char **Directory)) \
    X(83, tvx_Session_GetSearchPath, int, (const char **PathList)) \
    X(84, tvx_Session_GetTemplateNames, int, (uint32_t *Count, const char ***Names)) \
    X(85, tvx_Session_Restore, int, (const unsigned char *Buffer, uint32_t Length)) \
    X(86, tvx_Session_Save, int, (const unsigned char **Buffer, uint32_t *Length)) \
    V1ONLY(87, tvx_Session_SetCallBackFunc) \
    X(88, tvx_Session_SetProductRoot, int, (const char *Directory)) \
    X(89, tvx_Session_SetSearchPath, int, (const char *PathList)) \
    X(90, tvx_TimingVer_GetName, int, (uint32_t ModelId, uint32_t TimingVerIndex, const char **Name)) \
    X(91, tvx_Window_GetAccess, int, (uint32_t ModelId, uint32_t Window, uint32_t *Access)) \
    X(92, tvx_Window_GetArraySize, int, (uint32_t ModelId, uint32_t Window, uint32_t *Size)) \
    X(93, tvx_Window_GetDescription, int, (uint32_t ModelId, uint32_t Window, const char **Description)) \
    X(94, tvx_Window_GetMonitorMode, int, (uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)) \
    X(95, tvx_Window_GetName, int, (uint32_t ModelId, uint32_t Window, const char **Name)) \
    X(96, tvx_Window_GetRank, int, (uint32_t ModelId, uint32_t Window, uint32_t *Rank)) \
    X(97, tvx_Window_GetValue, int, (uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)) \
    X(98, tvx_Window_GetWidth, int, (uint32_t ModelId, uint32_t Window, uint32_t *Width)) \
    X(99, tvx_Window_Release, int, (uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)) \
    X(100, tvx_Window_SetMonitorMode, int, (uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)) \
    X(101, tvx_Window_SetValue, int, (uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)) \
    V1ONLY(102, tvx_Constraint_GetType) \
    X(103, tvx_ModelMap_CheckSchema, int, (uint32_t ModelId, uint32_t Count, const char *const *TableNames, const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)) \
    X(104, tvx_ModelMap_GetFieldCount, int, (uint32_t ModelId, const char *TableName, uint32_t *Count)) \
    X(105, tvx_ModelMap_GetFieldInfo, int, (uint32_t ModelId, const char *TableName, uint32_t FieldIndex, const char **FieldName, const char **FieldType, const char **Description)) \
    X(106, tvx_ModelMap_GetRowCount, int, (uint32_t ModelId, const char *TableName, uint32_t *Count)) \
    X(107, tvx_ModelMap_GetStringValue, int, (uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row, const char **Value)) \
    X(108, tvx_ModelMap_GetTableNames, int, (uint32_t ModelId, uint32_t *Count, const char ***Names)) \
    X(109, tvx_ModelMap_GetUnsignedValue, int, (uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row, uint32_t *Value)) \
    X(110, tvx_ModelMap_JoinTable, int, (uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row, const char **JoinedTableName)) \
    X(111, tvx_ModelMap_NameGetRow, int, (uint32_t ModelId, const char *TableName, const char *Name, uint32_t *Row)) \
    X(112, tvx_ModelMap_ReleaseTable, int, (uint32_t ModelId, const char *TableName)) \
    X(113, tvx_Model_GetDataBlock, int, (uint32_t ModelId, void **TemplateData, void **ModelData)) \
    X(114, tvx_Model_PostData, int, (uint32_t ModelId, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic, const char *InString, uint32_t *OutControl, uint32_t *OutIntegers, uint32_t *OutStdLogic, char *OutString)) \
    X(115, tvx_Session_GetFunction, int, (const char *InterfaceVersion, uint32_t NamesCount, const char *const *Names, uint32_t FuncsCount, tvx_Function *Funcs, char **ErrorText)) \
    X(116, tvx_Session_GetKvlConfig, int, (const char **FileList)) \
    X(117, tvx_Session_SetKvlConfig, int, (const char *FileList)) \
    X(118, tvx_Session_SetMinimumModel, int, (uint32_t MinimumId)) \
    X(119, tvx_Session_PostData, int, (uint32_t SessionId, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic, const char *InString, uint32_t *OutControl, uint32_t *OutIntegers, uint32_t *OutStdLogic, char *OutString)) \
    X(120, tvx_Session_Register, int, (const char *InterfaceVersion, uint32_t ApplicationType, const char *ApplicationName, uint32_t *SessionId)) \
    X(121, tvx_Session_RegisterModel, int, (uint32_t SessionId, const char *ModelName, uint32_t *ModelId)) \
    X(122, tvx_Session_SetCallbackFunction, int, (uint32_t SessionId, const char *Name, tvx_Function Function)) \
    X(123, tvx_Session_Unregister, int, (uint32_t SessionId))

/* The table: one typed slot per entry, in slot order. */
typedef struct tvx_EntryTable {
/* The parameter list arrives in its own parentheses, so its commas do not split the macro argument
   and it can be pasted straight after the pointer declarator. Slot 57 becomes
   int(*tvx_Model_Release) (uint32_t ModelId); and calls through the member are then checked
   against that signature. The slot number is not used here: a member's place comes only from where
   its entry stands in the list. */
#define TVX_EP_MEMBER_(slot, name, ret, params) ret(*name) params;
/* These entries carry no signature in the list, so the member gets the generic void (*)(void)
   type. It still takes up one pointer, which keeps the members behind it at their slot positions.
   A value stored here must be cast to the function's real type before it is called. */
#define TVX_EP_V1MEMBER_(slot, name) tvx_Function name;
    /* Expands to 124 pointer members in list order, 117 typed and 7 generic. Entries must
       therefore stand in ascending slot order without gaps: two swapped lines would move the
       members while their numbers stayed as written, and the size check would still pass because
       it only measures the total. Slot 115 is tvx_Session_GetFunction itself, so a client has to
       obtain that function by another route before it can fill the table with it. */
    TVX_EP_LIST(TVX_EP_MEMBER_, TVX_EP_V1MEMBER_)
#undef TVX_EP_MEMBER_
#undef TVX_EP_V1MEMBER_
} tvx_EntryTable;

/* Slot numbers: TVX_EP_tvx_Session_CreateModel is 79. */
enum {
/* Pasting with ## uses the entry name exactly as spelled, giving for example
   TVX_EP_tvx_Model_Evaluate = 31. The prefix is needed because the bare name would clash with a
   function of the same name declared in the same scope. Result type and parameters are accepted
   only because the list passes four arguments to this macro. */
#define TVX_EP_SLOT_(slot, name, ret, params) TVX_EP_##name = slot,
/* Slots without a signature get a constant as well, for example TVX_EP_tvx_Constraint_GetType =
   102, so code can refer to them by name like the others. A separate macro is needed only because
   these entries pass two arguments instead of four. */
#define TVX_EP_V1SLOT_(slot, name) TVX_EP_##name = slot,
    /* Each expansion ends in a comma, so a further enumerator has to follow the list, and
       TVX_EP_END_ fills that place. It has no value of its own and so takes the last slot plus
       one: 123 + 1 = 124, the same number as TVX_EP_COUNT. The values come from the written slot
       numbers, not from the position, so a number that is mistyped in the list shows up here and
       not in the struct. */
    TVX_EP_LIST(TVX_EP_SLOT_, TVX_EP_V1SLOT_)
#undef TVX_EP_SLOT_
#undef TVX_EP_V1SLOT_
    TVX_EP_END_
};

/* The names a client asks for, in slot order ("" for the version-1-only slots):
 *     static const char *const names[TVX_EP_COUNT] = { TVX_EP_NAMES }; */
#define TVX_EP_NAME_(slot, name, ret, params) #name,
/* The placeholder keeps every later name at the index of its slot. Without it the string for slot
   38 would move to index 37, and each result from there on would land in a member with another
   function's signature. The parameter name is unused, but the list still passes it. */
#define TVX_EP_V1NAME_(slot, name) "",
/* This macro is expanded only where it is used, so TVX_EP_NAME_ and TVX_EP_V1NAME_ must stay
   defined after this header, unlike the helpers above that are undefined straight after use. The
   expansion ends in a comma, which a C or C++ initializer list allows. In an array declared with
   TVX_EP_COUNT elements, one name too many fails to compile, while one too few leaves a null
   pointer at the end. */
#define TVX_EP_NAMES TVX_EP_LIST(TVX_EP_NAME_, TVX_EP_V1NAME_)

#if defined(__cplusplus)
/* Compares the struct with an array of 124 generic function pointers: with 8-byte pointers both
   sides are 992 bytes, with 4-byte pointers 496. The check fails when an entry is added or removed
   without changing TVX_EP_COUNT, or when padding or a pointer of another size enters the struct.
   The message text repeats the number 124, so it has to be edited along with the count. */
static_assert(sizeof(tvx_EntryTable) == TVX_EP_COUNT * sizeof(tvx_Function),
              "the client entry table has 124 slots");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
/* C11 has the same check under the keyword _Static_assert, which works without including assert.h.
   The condition must stay the same as in the other two branches, since a given compilation sees
   only one of them. */
_Static_assert(sizeof(tvx_EntryTable) == TVX_EP_COUNT * sizeof(tvx_Function),
               "the client entry table has 124 slots");
#else
/* Compilers before C11 have no static assertion, so the condition picks an array size instead: 1
   when the sizes agree, and -1, which is not a valid array size and stops the compilation, when
   they differ. Being a typedef it creates no object and takes no storage. The type name is what a
   compiler can show in its error, as there is no message text in this form. */
typedef char tvx_EntryTable_size_check_[(sizeof(tvx_EntryTable) == TVX_EP_COUNT * sizeof(tvx_Function)) ? 1 : -1];
#endif

#ifdef __cplusplus
}
#endif

#endif /* TVX_EP_H */
