// Public functions whose modules are not built yet.  Each one only returns the
// pending-message flag; the modules that own them replace these bodies one by one.

#include "Message.h"
#include "tvx.h"

// Answers the public session, model and lookup calls with one expression: the value of
// tvxi_Message_Pending at the moment of return, cast to the interface's int. No body here reads an
// argument, writes through a pointer, calls a model or changes shared state, so the order of calls
// does not matter and a value passed to one call cannot be read back by another. The result tells
// whether the flag is up, not whether the request was carried out: with the flag at 0 a call
// returns 0, and with 1 left by an earlier message it returns 1.
int tvx_Session_Register(const char *, uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// The definitions here lack the weak attribute that tvxi_Templates has. A module that defines one
// of these functions therefore needs the line here removed in the same change, or the link fails
// on a duplicate symbol.
int tvx_Session_Unregister(uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_Command(const char *) { return static_cast<int>(tvxi_Message_Pending); }
// The string is neither read nor kept, so null is accepted and the caller may free its buffer at
// once. The matching Get call does not hand it back.
int tvx_Session_SetProductRoot(const char *) { return static_cast<int>(tvxi_Message_Pending); }
// The caller's pointer keeps whatever it held before the call. Set it to null first, because the
// return value does not tell whether a string was delivered.
int tvx_Session_GetProductRoot(const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_SetSearchPath(const char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_GetSearchPath(const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_SetKvlConfig(const char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_GetKvlConfig(const char **) { return static_cast<int>(tvxi_Message_Pending); }
// Neither the count nor the array pointer is written. A caller that starts with a count of 0 loops
// zero times; one that leaves it uninitialised walks an arbitrary number of names through an
// arbitrary pointer.
int tvx_Session_GetTemplateNames(uint32_t *, const char ***) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_SetMinimumModel(uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
// No record in tvxi_Models is taken and the handle word is not written. A caller that presets it
// to TVX_MODEL_NONE can tell afterwards that it holds no model.
int tvx_Session_CreateModel(const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Session_RegisterModel(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// The function pointer is not stored, so nothing is called back later on account of this call, and
// a null pointer gives the same answer as a valid one.
int tvx_Session_SetCallbackFunction(uint32_t, const char *, tvx_Function) { return static_cast<int>(tvxi_Message_Pending); }
// The final char pointer is not const, yet nothing is written to it, not even a terminating zero.
// The caller has to make it a valid string before the call if it prints it afterwards.
int tvx_Session_PostData(uint32_t, uint32_t *, uint32_t *, uint32_t *, const char *, uint32_t *, uint32_t *, uint32_t *, char *) { return static_cast<int>(tvxi_Message_Pending); }
// No buffer is handed out and the size stays as it was, so the call leaves the caller nothing to
// copy or release.
int tvx_Session_Save(const unsigned char **, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// The bytes are not examined: a null pointer, a length of 0 and a well-formed image give the same
// result.
int tvx_Session_Restore(const unsigned char *, uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
// The model's record and vectors stay as they are, and its tvk_Model_Release entry is not run. A
// handle that tvxi_Model_InUse accepted before the call is still accepted after it.
int tvx_Model_Release(uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_Report(uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_Command(uint32_t, const char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_DumpMemory(uint32_t, const char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetDataBlock(uint32_t, void **, void **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetFunctionName(uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetSubfunctionName(uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetTemplateName(uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
// Takes the same parameter types as the session call of this kind. The tvk_Model_PostData row in
// VxContext is marked optional, but the raw vector is not consulted here, so a model with the
// entry and one without it get the same answer.
int tvx_Model_PostData(uint32_t, uint32_t *, uint32_t *, uint32_t *, const char *, uint32_t *, uint32_t *, uint32_t *, char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_Save(uint32_t, uint32_t, const unsigned char **, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_Restore(const unsigned char *, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_Initialize(uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_SetSimTimeUnit(uint32_t, int32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetMaxSimTimeUnit(uint32_t, int32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_DCEvaluate(uint32_t, uint32_t, uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
// Neither value array is read, so null arrays are accepted and the count is not compared with the
// model's number of ports.
int tvx_Model_SetPortValues(uint32_t, uint32_t, const uint32_t *, const uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// No model code runs inside this call, so the template and model tables cannot grow during it,
// unlike a call that goes through a model's CallVector.
int tvx_Model_Evaluate(uint32_t, uint32_t, uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_CheckEvents(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// The count and the five array pointers are left untouched. Presetting the count to 0 is enough to
// keep a loop over the events from reading any of the arrays.
int tvx_Model_GetOutputEvents(uint32_t, uint32_t *, const uint32_t **, const uint32_t **, const uint32_t **, const uint32_t **, const uint32_t **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetWakeupEvents(uint32_t, uint32_t *, const uint32_t **, const uint32_t **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetWindowEvents(uint32_t, uint32_t *, const uint32_t **, const uint32_t **) { return static_cast<int>(tvxi_Message_Pending); }
// VxContext requires tvk_Model_DivergeFault for fault applications only. The application type is
// not looked at here, so a logic session gets no special refusal.
int tvx_Model_DivergeFault(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_ConvergeFault(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Constraint_GetMode(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Constraint_SetMode(uint32_t, uint32_t, uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
// The three string arrays are not walked. The last pointer is not written either, so the return
// value must not be taken for a verdict on the schema.
int tvx_ModelMap_CheckSchema(uint32_t, uint32_t, const char *const *, const char *const *, const char *const *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_GetFieldCount(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_GetFieldInfo(uint32_t, const char *, uint32_t, const char **, const char **, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_GetRowCount(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_GetStringValue(uint32_t, const char *, const char *, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_GetTableNames(uint32_t, uint32_t *, const char ***) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_GetUnsignedValue(uint32_t, const char *, const char *, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_JoinTable(uint32_t, const char *, const char *, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
// A name that exists and one that does not give the same result, and the row word is unchanged in
// both cases. Preset it to a value that cannot be mistaken for a row.
int tvx_ModelMap_NameGetRow(uint32_t, const char *, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_ModelMap_ReleaseTable(uint32_t, const char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetPort(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetPortCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Port_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Port_GetDirection(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Port_GetProperties(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Port_GetInputValue(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Port_GetOutputValue(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// The index arguments are not checked for range, so an index past the end is neither reported nor
// turned into a message.
int tvx_Port_GetPin(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetPackage(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetPackageCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Package_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Package_GetPinCount(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Package_GetSubunitCount(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Package_GetPin(uint32_t, uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Pin_GetName(uint32_t, uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Pin_GetPort(uint32_t, uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetAttribute(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetAttributeCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Attribute_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Attribute_GetValue(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Attribute_SetValue(uint32_t, uint32_t, const char *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetDevice(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetDeviceCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Device_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Device_GetPackage(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Device_GetTimingVer(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetTimingVer(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetTimingVerCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_TimingVer_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetOVRAStream(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetOVRAStreamCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAStream_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAStream_GetIntrptName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAStream_GetOVRACmdCount(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAStream_GetOVRACmd(uint32_t, uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// Handles lengthen by one word per level: a stream's GetName takes two words before the result
// pointer, a command's three and an argument's four. All are plain uint32_t, so the compiler does
// not notice two that are swapped.
int tvx_OVRACmd_GetName(uint32_t, uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRACmd_GetOVRAArgCount(uint32_t, uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRACmd_GetOVRAArg(uint32_t, uint32_t, uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAArg_GetName(uint32_t, uint32_t, uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAArg_GetDirection(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_OVRAArg_GetWindow(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetWindow(uint32_t, const char *, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Model_GetWindowCount(uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetName(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetDescription(uint32_t, uint32_t, const char **) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetWidth(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetRank(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetArraySize(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetAccess(uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_GetMonitorMode(uint32_t, uint32_t, uint32_t, uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
// The result type is a pointer to const words, so the caller supplies a pointer and not a buffer
// to fill. That pointer stays unchanged and must not be followed unless the caller set it.
int tvx_Window_GetValue(uint32_t, uint32_t, uint32_t, const uint32_t **) { return static_cast<int>(tvxi_Message_Pending); }
// Repeating the call for the same window is harmless, since no state records that it was released.
int tvx_Window_Release(uint32_t, uint32_t, uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
int tvx_Window_SetMonitorMode(uint32_t, uint32_t, uint32_t, uint32_t) { return static_cast<int>(tvxi_Message_Pending); }
// The words behind the pointer are not read, so their number is not checked against the window's
// width.
int tvx_Window_SetValue(uint32_t, uint32_t, uint32_t, const uint32_t *) { return static_cast<int>(tvxi_Message_Pending); }
