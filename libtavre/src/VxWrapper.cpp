// VxWrapper: the argument-checking wrappers of the model entries and of the template entry.
//
// Owns tvxw_vx_Model and the 41 wrappers tvxw_ + class + verb, one per model entry, which
// the binding puts into a call vector while the template's interface trace or the
// instance's stimulus log is on.  A wrapper finds the instance from the first word of the
// model data, writes the entry line of the per-model trace, calls the model's own entry of
// its slot, writes the call's stimulus-log record and the exit line, and checks what the
// model gave back: a failure is a fatal model error (97, or 98 where no model data is
// involved), a value out of range is reported (107) and replaced, and returned model data
// must carry the model id (117).  With model_debug on, arguments and returned arrays are
// checked as well.
//
// Never hands a model data that names no live instance.  With model_debug on, never hands
// it a null array, a window or array index out of range or a port beyond its port count:
// such a call is reported and not made (result 0); values that cannot crash a model are
// reported and passed on.  A "Width" that cannot be read, is -2 or is above
// kWindowMaxWidth is a failed read, so no loop walks a width the model did not mean.
// Never keeps a model or template record across a call into the model: the tables may
// grow, or the model go, while it runs.  The checks' own model map reads go through the
// call vector, so they are traced and logged as calls of their own.

#include "VxWrapper.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "Flags.h"
#include "Message.h"
#include "Model.h"
#include "ModelIntf.h"
#include "ModelMap.h"
#include "Standards.h"
#include "Template.h"
#include "VxIntf.h"
#include "VxServices.h"
#include "VxTrace.h"
#include "Window.h"

namespace {

// Besides being printed, this text is handed to callers: tvxw_Attribute_GetValue and
// tvxw_Model_GetVersion store its address in the caller's result when the model returned a null
// string. The caller may hold that pointer after the wrapper has returned, so it must name storage
// that lives as long as the library, as a literal does.
const char *const kNullPointer = "<Null Pointer>";
const char *const kUnknown = "<Unknown>";

// Indexed by the TVK_ROW_ numbers, so the order of TVK_ENTRY_LIST decides which name a row gets.
// The names are literals, which lets Call::Name keep a bare pointer to one for the length of a
// call.
constexpr const char *kEntryNames[] = {
#define VXWRAPPER_NAME_(row, name, params) #name,
    TVK_ENTRY_LIST(VXWRAPPER_NAME_)
#undef VXWRAPPER_NAME_
};

// The flag is read anew at each use rather than once per call. A wrapper that asks several times,
// such as tvxw_Window_GetValue, therefore sees the session's setting at each of those moments.
bool ModelDebug() { return (tvxi_Session_Flags & kFlagModelDebug) != 0; }

// Every string that may be null goes through here before it reaches a "%s", since printf-style
// formatting of a null string is undefined.
const char *Shown(const char *Text) { return Text ? Text : kNullPointer; }

// What a model wrote through a result address (nothing when the address is null).
template <typename T>
T Returned(const T *Address)
{
    // A null result address yields a zero, so a trace or log line shows 0 both for a model that
    // wrote 0 and for a caller that passed no address. The value is read whether or not the call
    // succeeded.
    return Address ? *Address : T{};
}
const char *ReturnedText(const char *const *Address) { return Address ? Shown(*Address) : kNullPointer; }
const void *ReturnedAddress(const void *const *Address) { return Address ? *Address : nullptr; }

// The first word of model data (its model id), -2 for none.
uint32_t FirstWord(const void *ModelData)
{
    // Relies on the layout rule for all model data: its first 32-bit word is the model id. With no
    // data the result is TVX_MODEL_NONE, which is -2 and so prints as 0xfffffffe in the "%#x" log
    // fields of creation and restore.
    return ModelData ? *static_cast<const uint32_t *>(ModelData) : TVX_MODEL_NONE;
}

// The name messages give the model: its template's physical model name.
const char *Wrapper_ModelName(uint32_t ModelId)
{
    // Both indexes are tested before use: the id must be in use before its record is read, and the
    // record's template number must be below the template count. The name is looked up when a
    // message needs it, so nothing is held from before a call into the model.
    if (!tvxi_Model_InUse(ModelId))
        return kUnknown;
    const uint32_t tpl = tvxi_Models.Records[ModelId].Template;
    return tpl < tvxi_Templates.Count ? tvxi_Text(tvxi_Templates.Records[tpl].PhysicalName) : kUnknown;
}

// ---- Complaints: each queues its message and yields 0 ----------------------------------

uint32_t ComplainFatalId(const char *EntryName, uint32_t ModelId)
{
    // The constant result lets a caller report and fail in one expression, as in "R =
    // ComplainFuncArg(...)" or "return ComplainFuncArg(...)". A caller that ignores the result
    // only reports and carries on with its own result unchanged.
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 97, 3, ModelId, EntryName);
    return 0;
}

uint32_t ComplainFatalName(const char *EntryName, const char *ModelName)
{
    // Identifies the model by name with TVX_MODEL_NONE as the id, for the entries that work
    // without model data: the template entry, creation, version and unload. tvxw_Model_Restore
    // also starts from an id but reports through Checked, so its failure is message 97.
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 98, 0, TVX_MODEL_NONE, tvxi_Text(ModelName),
                      EntryName);
    return 0;
}

uint32_t ComplainFuncArg(const char *EntryName, uint32_t ModelId, const std::string &Argument,
                         const std::string &Value)
{
    // The other 107 helpers end here after turning their value into text. The two strings are
    // references that live until the end of the caller's full expression, so their c_str()
    // pointers are valid while the message is being queued.
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 107, 3, ModelId, EntryName, Argument.c_str(),
                      Value.c_str());
    return 0;
}

uint32_t ComplainFuncArgHex(const char *EntryName, uint32_t ModelId, const std::string &Argument, uint32_t Value)
{
    // Used for Argc, where the bit pattern tells more than a large decimal: an Argc of -1 is shown
    // as 0xffffffff, and one of 0 as plain 0, because "%#x" adds no prefix to zero.
    return ComplainFuncArg(EntryName, ModelId, Argument, tvxi_String_Printf("%#x", Value));
}

uint32_t ComplainFuncArgUnsigned(const char *EntryName, uint32_t ModelId, const std::string &Argument,
                                 uint32_t Value)
{
    return ComplainFuncArg(EntryName, ModelId, Argument, tvxi_String_Printf("%u", Value));
}

uint32_t ComplainFuncArgString(const char *EntryName, uint32_t ModelId, const std::string &Argument,
                               const char *Text)
{
    return ComplainFuncArg(EntryName, ModelId, Argument, Shown(Text));
}

uint32_t ComplainFuncArgName(const char *EntryName, const char *ModelName, const std::string &Argument,
                             const char *Text)
{
    // Message 117 carries the model's name instead of its id, so it also works when no instance
    // could be found; Wrapper_GetModelPtr then passes "<Unknown>". A null Text is printed as
    // "<Null Pointer>".
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 117, 0, TVX_MODEL_NONE, tvxi_Text(ModelName),
                      EntryName, Argument.c_str(), Shown(Text));
    return 0;
}

// The model whose data ModelData is: the id in its first word when that names a model in
// use; otherwise message 117 (no data) or 106, and -2.
uint32_t Wrapper_GetModelPtr(const void *ModelData, const char *EntryName)
{
    // Null is handled first because FirstWord would turn it into -2 and the report would then be
    // message 106 about an id instead of 117 about the argument. For any other address the first
    // four bytes are read before anything is known about it, so the caller must pass readable
    // memory.
    if (!ModelData) {
        ComplainFuncArgName(EntryName, kUnknown, "ModelData", nullptr);
        return TVX_MODEL_NONE;
    }
    const uint32_t id = FirstWord(ModelData);
    if (tvxi_Model_InUse(id))
        return id;
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 106, 0, TVX_MODEL_NONE, EntryName, id);
    return TVX_MODEL_NONE;
}

// ---- The frame of a wrapped call ---------------------------------------------------------

// One call through a wrapper: the entry's name, the instance, whether its template traced
// when the call began, and the model's own entry of the slot.
struct Call {
    // Only borrowed: it points into kEntryNames, or, for the template entry, into a string local
    // to tvxw_vx_Model that has to outlive the Call.
    const char *Name = nullptr;
    uint32_t Id = TVX_MODEL_NONE;
    // A snapshot taken at the start. Because the entry and exit lines both go by it, they are
    // written in pairs even if the template's tracing is switched during the call.
    bool Traced = false;
    tvx_Function Raw = nullptr;

    template <typename Fn>
    Fn Entry() const
    {
        // Raw has lost its real type, so Fn must be exactly the type of the row's entry; calling
        // through any other function type is undefined. Each wrapper therefore names the same
        // entry in its TVK_ROW_ constant and in its _fn type.
        return reinterpret_cast<Fn>(Raw);
    }
};

// Starts a call of entry Row on the model Id (in use): the trace file of its template is
// current when it traces.
Call Call_Start(uint32_t Row, uint32_t Id)
{
    Call C;
    C.Name = kEntryNames[Row];
    C.Id = Id;
    // The model's own entry is taken from RawEntries and not from CallVector, because the call
    // vector may hold this very wrapper, and calling through it would recurse without end. The
    // pointer is copied out, so the model table can grow during the call without leaving C with a
    // stale address.
    C.Raw = tvxi_Models.Records[Id].RawEntries->Slot[Row];
    // An empty slot gets the stub, so Raw is never null in a Call made here and the wrappers can
    // call Entry() without a test.
    if (!C.Raw)
        C.Raw = reinterpret_cast<tvx_Function>(&MissingFunctionStub);
    // Taken last, directly before the wrapper writes its entry line, since this is the step that
    // makes the template's trace file current.
    C.Traced = tvxi_VxServices_Traced(Id);
    return C;
}

// A call of entry Row whose instance is found from ModelData; false (after the lookup's
// message) when there is none.
bool Call_FromData(Call &C, uint32_t Row, const void *ModelData)
{
    // On failure C is left as it was and no trace line has been written, so a wrapper can simply
    // return 0 with no exit line owed. On success C is replaced as a whole.
    const uint32_t id = Wrapper_GetModelPtr(ModelData, kEntryNames[Row]);
    if (id == TVX_MODEL_NONE)
        return false;
    C = Call_Start(Row, id);
    return true;
}

// A call of entry Row that names its model by id (creation, restore, version, unload).
// The binding hands only ids in use; any other is refused like unknown model data.
bool Call_FromId(Call &C, uint32_t Row, uint32_t ModelId)
{
    // The test has to come before Call_Start, which indexes the model table with the id unchecked.
    if (!tvxi_Model_InUse(ModelId)) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 106, 0, TVX_MODEL_NONE, kEntryNames[Row],
                          ModelId);
        return false;
    }
    C = Call_Start(Row, ModelId);
    return true;
}

// True while the call's model is in use: the checks' own reads may have released it.
bool Call_Alive(const Call &C) { return tvxi_Model_InUse(C.Id); }

// The call's stimulus log is on.
bool Call_Logged(const Call &C)
{
    // Only looks at the flag and writes nothing, unlike Log_Start, which may already write the "I"
    // line. The window wrappers use it early, to decide whether the width has to be read for the
    // record. The liveness test comes first because the record is indexed by id.
    return Call_Alive(C) && (tvxi_Models.Records[C.Id].ServiceFlags & kServiceLogOn);
}

// Starts the call's log record (its "I" line when needed); false when none is written.
bool Log_Start(const Call &C) { return tvxi_VxServices_StartLog(C.Id); }

const char *Mark(uint32_t Result) { return tvxi_MLog_Mark(Result); }

// The lines of a traced call: its entry line, its exit line (which goes to the file of
// its entry line, whatever nested calls made current meanwhile) and detail lines.
enum TraceLine { kEnter, kExit, kDetail };

// The separate declaration carries the attribute, because GCC does not accept attributes after the
// parameter list of a function definition. Format is parameter 3 and its arguments start at 4,
// which lets the compiler check each trace call against its format.
void Trace(const Call &C, TraceLine Line, const char *Format, ...) __attribute__((format(printf, 3, 4)));
void Trace(const Call &C, TraceLine Line, const char *Format, ...)
{
    // Leaving here spares untraced calls the formatting. Each wrapper that writes kEnter must
    // reach its kExit on every path, since the trace module pairs the two; that is why no wrapper
    // returns between them.
    if (!C.Traced)
        return;
    va_list args;
    va_start(args, Format);
    // The text is formatted once here and then passed on through "%s". A percent sign inside a
    // model's string, say an attribute value of "50%d", is therefore printed as it is and not
    // taken as a conversion a second time.
    const std::string text = tvxi_String_VPrintf(Format, args);
    va_end(args);
    switch (Line) {
    case kEnter:
        tvxi_VxTrace_ModelEnter(C.Name, "%s", text.c_str());
        break;
    case kExit:
        tvxi_VxTrace_ModelExit(C.Name, "%s", text.c_str());
        break;
    case kDetail:
        // Detail lines go to whatever file is current, with no pairing of their own. Written after
        // kExit they still land in the call's file, because the exit line makes that file current
        // again.
        tvxi_VxTrace_Send("    %s", text.c_str());
        break;
    }
}

// The detail lines of a set of save sets (after a restore's entry line, a save's exit line).
void Trace_SaveSets(const Call &C, uint32_t Count, const void *const *Sets, const uint32_t *Sizes)
{
    // Both arrays must be present, since the loop reads them in step. C.Traced is tested here as
    // well as in Trace so that an untraced call does not walk the whole list for nothing.
    if (!C.Traced || !Sets || !Sizes)
        return;
    for (uint32_t i = 0; i < Count; ++i) {
        Trace(C, kDetail, "SaveSets[%u]     = %p\n", i, Sets[i]);
        Trace(C, kDetail, "SaveSetSizes[%u] = %#x\n", i, Sizes[i]);
    }
}

// A failed call is a fatal model error (message 97).
uint32_t Checked(const Call &C, uint32_t Result)
{
    // Passes the result through unchanged, so it can wrap the call of the model's entry in one
    // expression. Any non-zero result counts as success here; only 0 is reported.
    if (!Result)
        ComplainFatalId(C.Name, C.Id);
    return Result;
}

// ---- Reads of the model map that the checks make ------------------------------------------

bool Wrapper_HasEntry(uint32_t Id, uint32_t Row)
{
    // Liveness is tested again on each use because an earlier read in the same check may have run
    // model code that released the model. The call vector is examined, and not RawEntries, since
    // that is the vector the map reads go through.
    return tvxi_Model_InUse(Id) && tvxi_ModelIntf_HasEntry(tvxi_Models.Records[Id].CallVector, Row);
}

// A field of row Window of the model's "Window" table.
bool Wrapper_WindowField(uint32_t Id, const char *Field, uint32_t Window, uint32_t &Value)
{
    // The read goes into a local first, so that Value changes only on success and the caller's
    // default survives a failed read.
    uint32_t value = TVX_ROW_NONE;
    if (!tvxi_ModelMap_ReadUnsigned(Id, "Window", Field, Window, &value))
        return false;
    Value = value;
    return true;
}

// The window's "Width"; false when the entry is missing, the read fails or the width is
// none a window can have (-2 among them).
bool Wrapper_WindowWidth(uint32_t Id, uint32_t Window, uint32_t &Width)
{
    // Width is 0 on every failing path, so a caller that ignores the result still loops over no
    // values. -2 needs no test of its own: as an unsigned number it is 4294967294, which the
    // comparison with kWindowMaxWidth rejects along with other oversized widths.
    Width = 0;
    uint32_t width = 0;
    if (!Wrapper_HasEntry(Id, TVK_ROW_tvk_ModelMap_GetUnsignedValue) ||
        !Wrapper_WindowField(Id, "Width", Window, width) || width > kWindowMaxWidth)
        return false;
    Width = width;
    return true;
}

// The checks of a window call with model_debug on (Values only for a write): the window
// below the window count, the array index below the array size of an array window, and
// for a write a writable window (else message 54, and the model is asked all the same) and
// Width valid logic values.  0 when a read fails, and when the window or array index is
// out of range or the values are missing, so that the model never sees them; else 1.
uint32_t Verify_Window_Args(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values,
                            bool Write, const char *EntryName)
{
    // The id is looked up from the model data again instead of being taken from the caller's Call,
    // and the lookup queues its own message when it fails. A missing entry and a failed read
    // differ below: without the entry nothing can be checked and the result is 1, while a read
    // that fails gives 0.
    const uint32_t id = Wrapper_GetModelPtr(ModelData, EntryName);
    if (id == TVX_MODEL_NONE)
        return 0;
    if (!Wrapper_HasEntry(id, TVK_ROW_tvk_ModelMap_GetRowCount))
        return 1;
    uint32_t windows = 0;
    if (!tvxi_ModelMap_ReadRowCount(id, "Window", &windows))
        return 0;
    // Window has to be proven in range before any field is read, because it is used as the row
    // number in all the reads that follow. With 4 windows, 3 passes and 4 is reported.
    if (Window >= windows)
        return ComplainFuncArgUnsigned(EntryName, id, "Window", Window);
    if (!Wrapper_HasEntry(id, TVK_ROW_tvk_ModelMap_GetUnsignedValue))
        return 1;
    if (Write) {
        // Only an Access of exactly 0 counts as not writable. It is reported with the window's
        // name and the checks continue, so a write to such a window can still end with 1 and reach
        // the model.
        uint32_t access = 1;
        if (!Wrapper_WindowField(id, "Access", Window, access))
            return 0;
        if (access == 0) {
            const char *name = nullptr;
            if (!tvxi_ModelMap_ReadString(id, "Window", "Name", Window, &name))
                return 0;
            tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 54, 3, id, tvxi_Text(name));
        }
    }
    uint32_t rank = 0;
    if (!Wrapper_WindowField(id, "Rank", Window, rank))
        return 0;
    // Index 0 is accepted for an array window without reading ArraySize. For any other index the
    // size is read: with Rank 1 and ArraySize 4, index 3 passes and index 4 is reported and gives
    // 0.
    if (rank == 1 && ArrayIndex != 0) {
        uint32_t size = 0;
        if (!Wrapper_WindowField(id, "ArraySize", Window, size))
            return 0;
        if (ArrayIndex >= size)
            return ComplainFuncArgUnsigned(EntryName, id, "ArrayIndex", ArrayIndex);
    } else if (rank >= 2) {
        // Reported under the name of the map entry and not EntryName, because the odd value came
        // out of the model's map and not from the arguments of this call. The checks go on after
        // it.
        ComplainFuncArgUnsigned("tvk_ModelMap_GetUnsignedValue", id, "WindowRank", rank);
    }
    if (!Write)
        return 1;
    // The width comes before the test of Values, so a model whose width cannot be read fails here
    // without a message about the array. The null test then has to precede the loop, which reads
    // Width words from Values.
    uint32_t width = 0;
    if (!Wrapper_WindowWidth(id, Window, width))
        return 0;
    if (!Values)
        return ComplainFuncArgString(EntryName, id, "WindowValue", nullptr);
    // Each bad value is reported by position, so one call may queue several messages, and the
    // result stays 1. With values 0, 1 and TVX_LOGIC_COUNT, for example, only "WindowValue[2]" is
    // reported and the write is still made.
    for (uint32_t i = 0; i < width; ++i) {
        if (Values[i] >= TVX_LOGIC_COUNT)
            ComplainFuncArgUnsigned(EntryName, id, tvxi_String_Printf("WindowValue[%u]", i), Values[i]);
    }
    return 1;
}

uint32_t Verify_Window_SetValue_Args(void *ModelData, uint32_t Window, uint32_t ArrayIndex,
                                     const uint32_t *Values, const char *EntryName)
{
    // The constant true selects the access, width and value checks on top of those for the window
    // and array index, which reads and writes share.
    return Verify_Window_Args(ModelData, Window, ArrayIndex, Values, true, EntryName);
}

uint32_t Verify_Window_GetValue_Args(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const char *EntryName)
{
    // With Write false the shared check stops after the array index, so the null passed for Values
    // is never looked at.
    return Verify_Window_Args(ModelData, Window, ArrayIndex, nullptr, false, EntryName);
}

// The checks of port values with model_debug on: both arrays present, each port below the
// model's port count (when the model gives it) and each value a logic value.  False when
// the model must not be called (a missing array, a port out of range); a bad value is only
// reported.
bool Verify_PortValues(const Call &C, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    // The two arrays are tested separately before returning, so a call that lacks both gets both
    // messages. A missing array refuses the call even when Count is 0.
    if (!Ports)
        ComplainFuncArg(C.Name, C.Id, "Port", "NULL");
    if (!Values)
        ComplainFuncArg(C.Name, C.Id, "LogicValue", "NULL");
    if (!Ports || !Values)
        return false;
    uint32_t ports = 0;
    // Without a port count the call is let through, and the loop is skipped as a whole, so the
    // logic values are not checked either. This differs from the window check, where a failed row
    // count read refuses the call.
    if (!Wrapper_HasEntry(C.Id, TVK_ROW_tvk_ModelMap_GetRowCount) ||
        !tvxi_ModelMap_ReadRowCount(C.Id, "Port", &ports))
        return true;
    // The loop does not stop at the first bad port, so all of them are reported. With 8 ports and
    // Ports {3, 8}, port 3 passes, "Port[1]" is reported with the value 8, and the whole call is
    // refused, port 3 included.
    bool accepted = true;
    for (uint32_t i = 0; i < Count; ++i) {
        if (Ports[i] >= ports) {
            ComplainFuncArgUnsigned(C.Name, C.Id, tvxi_String_Printf("Port[%d]", static_cast<int>(i)), Ports[i]);
            accepted = false;
        }
        if (Values[i] >= TVX_LOGIC_COUNT)
            ComplainFuncArgUnsigned(C.Name, C.Id, tvxi_String_Printf("LogicValue[%d]", static_cast<int>(i)),
                                    Values[i]);
    }
    return accepted;
}

// True when the name of attribute Index, read through the call vector, is "InstanceName"
// in any letter case: the one attribute a model may leave without a value.
bool Wrapper_IsInstanceName(uint32_t Id, uint32_t Index)
{
    const char *name = nullptr;
    // The order of the conditions matters: the entry must exist before it is called, the read must
    // succeed before name is meaningful, and name must be non-null before it is compared. Any
    // failure gives false, so the caller then reports the null attribute value.
    return Wrapper_HasEntry(Id, TVK_ROW_tvk_ModelMap_GetStringValue) &&
           tvxi_ModelMap_ReadString(Id, "Attribute", "Name", Index, &name) && name &&
           tvxi_String_CaseCmp(name, "InstanceName") == 0;
}

// Model data that the model handed back for the model Id through Data: data whose first
// word is not Id is reported (117) and not handed on; a null one is reported when
// ReportNull says so.  The call's result stays as the model gave it.
void Wrapper_CheckData(const Call &C, uint32_t Id, void **Data, const char *Argument, const char *What,
                       bool ReportNull)
{
    // Id is separate from C.Id because the two differ for a faulty copy: that call runs on the
    // good model, while the returned data has to carry the id of the new one. For creation and
    // restore they are the same.
    if (!Data)
        return;
    if (!*Data) {
        if (ReportNull)
            ComplainFuncArgName(C.Name, Wrapper_ModelName(C.Id), Argument, nullptr);
        return;
    }
    // Example: with Id 5 and data whose first word is 7, the message reads "0x7 (First member of
    // returned Modeldata not equal to ServiceKey 0x5)". The caller's pointer is then cleared, so
    // it can receive a success result together with null data and has to test both.
    const uint32_t first = FirstWord(*Data);
    if (first == Id)
        return;
    ComplainFuncArgName(C.Name, Wrapper_ModelName(C.Id), Argument,
                        tvxi_String_Printf("%#x (First member of returned %s not equal to ServiceKey %#x)", first,
                                           What, Id)
                            .c_str());
    *Data = nullptr;
}

// ---- Template entry -----------------------------------------------------------------------

// The checks of what a template entry handed back; the wrapper's result (0 after any failed
// check, else Result).
uint32_t Wrapper_CheckEntryLists(const Call &C, const char *ModelName, uint32_t Result, uint32_t NamesCount,
                                 const char *const *Names, uint32_t FuncsCount, const tvx_Function *Funcs)
{
    // Starts as the model's result and only ever drops to 0, because the complaint helpers return
    // 0. The four tests are independent, so every defect of the lists is reported and not just the
    // first.
    uint32_t ok = Result;
    if (NamesCount == 0)
        ok = ComplainFuncArgUnsigned(C.Name, C.Id, "*FunctionNamesCount", 0);
    if (!Names)
        ok = ComplainFuncArgString(C.Name, C.Id, "*FunctionNames", nullptr);
    if (FuncsCount == 0)
        ok = ComplainFuncArgUnsigned(C.Name, C.Id, "*FunctionPtrsCount", 0);
    if (!Funcs)
        ok = ComplainFuncArgString(C.Name, C.Id, "*FunctionPtrs", nullptr);
    // The binding refuses unequal counts itself.
    if (NamesCount != FuncsCount)
        ComplainFuncArgName(
            C.Name, ModelName, "*FunctionNamesCount and *FunctionPtrsCount",
            tvxi_String_Printf("%u and %u (Both counts must match)", NamesCount, FuncsCount).c_str());
    // Past this point ok is non-zero, which implies that Names is non-null and NamesCount is at
    // least 1; the loops below depend on that.
    if (!ok || !ModelDebug())
        return ok;
    // This loop has to finish before the next one starts, since strcmp must not be given a null
    // name.
    for (uint32_t i = 0; i < NamesCount; ++i) {
        if (!Names[i])
            return ComplainFuncArgName(C.Name, ModelName, tvxi_String_Printf("FunctionName[%u]", i), "NULL");
    }
    for (uint32_t i = 1; i < NamesCount; ++i) {
        // The names must be strictly ascending in strcmp order, so a duplicate fails as well as a
        // swapped pair. For "A", "B", "B" the comparison at i = 2 gives 0, and message 115 names
        // the two neighbours "B" and "B".
        if (std::strcmp(Names[i - 1], Names[i]) >= 0) {
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 115, 0, TVX_MODEL_NONE, C.Name, ModelName,
                              Names[i - 1], Names[i]);
            return 0;
        }
    }
    return ok;
}

uint32_t tvxw_vx_Model(uint32_t ModelId, uint32_t ApplicationType, txvr_Model_GetService_fn GetService,
                       uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount,
                       const tvx_Function **Funcs, void **SessionData, void **TemplateData)
{
    // Returns 0 without a message. The test guards the two table lookups that follow, which index
    // by this id and by the template number in its record.
    if (!tvxi_Model_InUse(ModelId))
        return 0;
    // Copies: the template table may grow while the entry runs.
    const TemplateRecord &tpl = tvxi_Templates.Records[tvxi_Models.Records[ModelId].Template];
    // The reference tpl must not be used once the entry has run, so everything needed later is
    // copied here. symbol also has to stay alive to the end, because C.Name points into it.
    const std::string symbol = tvxi_Text(tpl.EntrySymbol);
    const std::string model = tvxi_Text(tpl.PhysicalName);
    const tvk_TemplateEntry_fn entry = tpl.EntryAddress;
    if (!entry)
        return 0;
    Call C;
    C.Name = symbol.c_str();
    C.Id = ModelId;
    // C is filled by hand instead of through Call_Start, since the template entry is no row of the
    // model-entry table; C.Raw stays null and the entry is called directly.
    C.Traced = tvxi_VxServices_Traced(ModelId);
    Trace(C, kEnter, "(%#x, %#x, %p, %p, %p, %p, %p, %p, %p)\n", ModelId, ApplicationType,
          reinterpret_cast<void *>(GetService), static_cast<void *>(NamesCount), static_cast<const void *>(Names),
          static_cast<void *>(FuncsCount), static_cast<const void *>(Funcs), static_cast<void *>(SessionData),
          static_cast<void *>(TemplateData));
    const uint32_t R =
        entry(ModelId, ApplicationType, GetService, NamesCount, Names, FuncsCount, Funcs, SessionData, TemplateData);
    // The counts and lists are captured once after the entry has returned, and the checks, the log
    // record and the trace lines all use these same copies.
    const uint32_t names = Returned(NamesCount);
    const uint32_t funcs = Returned(FuncsCount);
    const char *const *nameList = Names ? *Names : nullptr;
    const tvx_Function *funcList = Funcs ? *Funcs : nullptr;
    // Two results are kept apart: R is what the entry returned and is what the log and the exit
    // line show, while ok also reflects the list checks and goes back to the caller. A trace line
    // ending in 1 can therefore belong to a call that failed for the caller.
    uint32_t ok = R;
    if (!R)
        ComplainFatalName(C.Name, model.c_str());
    else
        ok = Wrapper_CheckEntryLists(C, model.c_str(), R, names, nameList, funcs, funcList);
    const void *sessionData = ReturnedAddress(SessionData);
    const void *templateData = ReturnedAddress(TemplateData);
    if (Log_Start(C)) {
        tvxi_MLog_Write("ML %#x,", ApplicationType);
        tvxi_MLog_WriteNameList(names, nameList);
        tvxi_MLog_Write(",");
        tvxi_MLog_WriteVNList(funcs, funcList);
        tvxi_MLog_Write(",ML %s,%s%s\n", tvxi_MLog_VN(sessionData), tvxi_MLog_VN(templateData), Mark(R));
    }
    Trace(C, kExit, "(XX, XX, XX, %u, %p, %u, %p, %p, %p) %u\n", names, static_cast<const void *>(nameList), funcs,
          static_cast<const void *>(funcList), sessionData, templateData, R);
    // The list follows the exit line, once that line has made the call's file current again. It is
    // skipped when a check failed, so each name printed belongs to an accepted list.
    if (ok == 1 && C.Traced && nameList) {
        // The addresses line up after a name column of 30 characters.
        constexpr size_t kColumn = 30;
        for (uint32_t i = 0; i < names; ++i) {
            const char *name = Shown(nameList[i]);
            const size_t length = std::strlen(name);
            // The padding comes from printing an empty string with a width: a name of 10
            // characters gets 20 blanks, and one of 30 or more gets a single blank, so the "="
            // never touches the name.
            const int pad = static_cast<int>(length < kColumn ? kColumn - length : 1);
            // The index is tested against funcs as well, because unequal counts are reported but
            // do not clear ok; with 5 names and 4 functions, the fifth line shows a null address.
            const void *function = funcList && i < funcs ? reinterpret_cast<const void *>(funcList[i]) : nullptr;
            Trace(C, kDetail, "%s%*s= %p\n", name, pad, "", function);
        }
    }
    return ok;
}

// ---- Attributes and constraints --------------------------------------------------------------

uint32_t tvxw_Attribute_GetValue(void *ModelData, uint32_t AttributeIndex, const char **Value)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Attribute_GetValue, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %p)\n", ModelData, AttributeIndex, static_cast<void *>(Value));
    // The model's own entry is called first and only a null string triggers the extra map read for
    // the attribute's name. That read happens between the entry and exit lines, so when it is
    // traced its own pair of lines appears nested inside this one.
    uint32_t R = Checked(C, C.Entry<tvk_Attribute_GetValue_fn>()(ModelData, AttributeIndex, Value));
    // The replacement happens before the record is written, so the log and the exit line show
    // "<Null Pointer>" with the failed result. For the InstanceName attribute a null value is
    // allowed: the caller gets the null and R stays as the model gave it.
    if (R && Value && !*Value && !Wrapper_IsInstanceName(C.Id, AttributeIndex)) {
        R = ComplainFuncArgString(C.Name, C.Id, "*AttributeValue", nullptr);
        *Value = kNullPointer;
    }
    if (Log_Start(C))
        tvxi_MLog_Write("AGV %#x,'%s'%s\n", AttributeIndex, ReturnedText(Value), Mark(R));
    Trace(C, kExit, "(XX, XX, '%s') %u\n", ReturnedText(Value), R);
    return R;
}

uint32_t tvxw_Attribute_SetValue(void *ModelData, uint32_t AttributeIndex, const char *Value)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Attribute_SetValue, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, '%s')\n", ModelData, AttributeIndex, Shown(Value));
    const uint32_t R = Checked(C, C.Entry<tvk_Attribute_SetValue_fn>()(ModelData, AttributeIndex, Value));
    if (Log_Start(C))
        tvxi_MLog_Write("ASV %#x,'%s'%s\n", AttributeIndex, Shown(Value), Mark(R));
    Trace(C, kExit, "(XX, XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Constraint_GetMode(void *ModelData, uint32_t ConstraintIndex, uint32_t *Mode)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Constraint_GetMode, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %p)\n", ModelData, ConstraintIndex, static_cast<void *>(Mode));
    uint32_t R = Checked(C, C.Entry<tvk_Constraint_GetMode_fn>()(ModelData, ConstraintIndex, Mode));
    // The mode is copied before the check below may overwrite it, so both the log and the exit
    // line show what the model really returned.
    const uint32_t mode = Returned(Mode);
    if (Log_Start(C))
        tvxi_MLog_Write("CGM %#x,%u%s\n", ConstraintIndex, mode, Mark(R));
    Trace(C, kExit, "(XX, XX, %u) %u\n", mode, R);
    // Only 0 and 1 are modes. For a returned 2, the caller finds 1 stored in *Mode and gets result
    // 0, while the log has already recorded 2 with the model's own result.
    if (R && Mode && mode > 1) {
        R = ComplainFuncArgUnsigned(C.Name, C.Id, "*ConstraintMode", mode);
        *Mode = 1;
    }
    return R;
}

uint32_t tvxw_Constraint_SetMode(void *ModelData, uint32_t ConstraintIndex, uint32_t Mode)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Constraint_SetMode, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %u)\n", ModelData, ConstraintIndex, Mode);
    const uint32_t R = Checked(C, C.Entry<tvk_Constraint_SetMode_fn>()(ModelData, ConstraintIndex, Mode));
    if (Log_Start(C))
        tvxi_MLog_Write("CSM %#x,%u%s\n", ConstraintIndex, Mode, Mark(R));
    Trace(C, kExit, "(XX, XX, XX) %u\n", R);
    return R;
}

// ---- Model map ----------------------------------------------------------------------------------

uint32_t tvxw_ModelMap_CheckSchema(void *ModelData, uint32_t Count, const char *const *TableNames,
                                   const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_CheckSchema, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %p, %p, %p, %p)\n", ModelData, Count, static_cast<const void *>(TableNames),
          static_cast<const void *>(FieldNames), static_cast<const void *>(FieldTypes),
          static_cast<void *>(Results));
    const uint32_t R = Checked(
        C, C.Entry<tvk_ModelMap_CheckSchema_fn>()(ModelData, Count, TableNames, FieldNames, FieldTypes, Results));
    // The record is put together from several writes, so nothing that could log another call may
    // run between Log_Start and the final newline. The results are listed whether or not the call
    // succeeded.
    if (Log_Start(C)) {
        tvxi_MLog_Write("MMCS ");
        tvxi_MLog_WriteNameList(Count, TableNames);
        tvxi_MLog_Write(",");
        tvxi_MLog_WriteNameList(Count, FieldNames);
        tvxi_MLog_Write(",");
        tvxi_MLog_WriteNameList(Count, FieldTypes);
        tvxi_MLog_Write(",");
        tvxi_MLog_WriteNumberList(Count, Results);
        tvxi_MLog_Write("%s\n", Mark(R));
    }
    Trace(C, kExit, "(XX, XX, XX, XX, XX, XX) %u\n", R);
    // Stricter than the log: the per-field results are traced only after a successful call, when
    // the model has answered the request. Count is the caller's, and Results must hold that many
    // words.
    if (R && C.Traced && Results) {
        for (uint32_t i = 0; i < Count; ++i)
            Trace(C, kDetail, "Results[%u] = %u\n", i, Results[i]);
    }
    return R;
}

uint32_t tvxw_ModelMap_GetFieldCount(void *ModelData, const char *TableName, uint32_t *Count)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_GetFieldCount, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', %p)\n", ModelData, Shown(TableName), static_cast<void *>(Count));
    const uint32_t R = Checked(C, C.Entry<tvk_ModelMap_GetFieldCount_fn>()(ModelData, TableName, Count));
    // The record shows what stands at Count after the call, even after a failure; the trailing "!"
    // is what tells a reader that the number was not a successful answer.
    if (Log_Start(C))
        tvxi_MLog_Write("MMGFC '%s',%u%s\n", Shown(TableName), Returned(Count), Mark(R));
    Trace(C, kExit, "(XX, XX, %u) %u\n", Returned(Count), R);
    return R;
}

uint32_t tvxw_ModelMap_GetFieldInfo(void *ModelData, const char *TableName, uint32_t FieldIndex,
                                    const char **FieldName, const char **FieldType, const char **Description)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_GetFieldInfo, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', %#x, %p, %p, %p)\n", ModelData, Shown(TableName), FieldIndex,
          static_cast<void *>(FieldName), static_cast<void *>(FieldType), static_cast<void *>(Description));
    const uint32_t R = Checked(C, C.Entry<tvk_ModelMap_GetFieldInfo_fn>()(ModelData, TableName, FieldIndex,
                                                                          FieldName, FieldType, Description));
    if (Log_Start(C))
        tvxi_MLog_Write("MMGFI '%s',%u,'%s','%s','%s'%s\n", Shown(TableName), FieldIndex, ReturnedText(FieldName),
                        ReturnedText(FieldType), ReturnedText(Description), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, '%s', '%s', '%s') %u\n", ReturnedText(FieldName), ReturnedText(FieldType),
          ReturnedText(Description), R);
    return R;
}

uint32_t tvxw_ModelMap_GetRowCount(void *ModelData, const char *TableName, uint32_t *Count)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_GetRowCount, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', %p)\n", ModelData, Shown(TableName), static_cast<void *>(Count));
    // This wrapper also runs for the checks' own reads of "Window" and "Port" row counts when it
    // sits in the call vector. It makes no map reads itself, so the nesting ends at this level.
    const uint32_t R = Checked(C, C.Entry<tvk_ModelMap_GetRowCount_fn>()(ModelData, TableName, Count));
    if (Log_Start(C))
        tvxi_MLog_Write("MMGRC '%s',%u%s\n", Shown(TableName), Returned(Count), Mark(R));
    Trace(C, kExit, "(XX, XX, %u) %u\n", Returned(Count), R);
    return R;
}

uint32_t tvxw_ModelMap_GetStringValue(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                      const char **Value)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_GetStringValue, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', '%s', %#x, %p)\n", ModelData, Shown(TableName), Shown(FieldName), Row,
          static_cast<void *>(Value));
    // The string is passed on as it is, null included; only the trace and the log show "<Null
    // Pointer>" for it. Code that reads names through here, such as Wrapper_IsInstanceName,
    // therefore tests for null itself.
    const uint32_t R =
        Checked(C, C.Entry<tvk_ModelMap_GetStringValue_fn>()(ModelData, TableName, FieldName, Row, Value));
    if (Log_Start(C))
        tvxi_MLog_Write("MMGSV '%s','%s',%#x,'%s'%s\n", Shown(TableName), Shown(FieldName), Row,
                        ReturnedText(Value), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, XX, '%s') %u\n", ReturnedText(Value), R);
    return R;
}

uint32_t tvxw_ModelMap_GetTableNames(void *ModelData, uint32_t *Count, const char ***Names)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_GetTableNames, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p, %p)\n", ModelData, static_cast<void *>(Count), static_cast<void *>(Names));
    const uint32_t R = Checked(C, C.Entry<tvk_ModelMap_GetTableNames_fn>()(ModelData, Count, Names));
    const uint32_t count = Returned(Count);
    // Names is the address of the model's list pointer, so it is followed once to get the list
    // itself. A null address and a null list both end up as no list, and then neither the log nor
    // the trace walks it.
    const char *const *names = Names ? *Names : nullptr;
    if (Log_Start(C)) {
        tvxi_MLog_Write("MMGTN ");
        tvxi_MLog_WriteNameList(count, names);
        tvxi_MLog_Write("%s\n", Mark(R));
    }
    Trace(C, kExit, "(XX, %u, %p) %u\n", count, static_cast<const void *>(names), R);
    if (R && C.Traced && names) {
        for (uint32_t i = 0; i < count; ++i)
            Trace(C, kDetail, "TableName[%u] = '%s'\n", i, Shown(names[i]));
    }
    return R;
}

uint32_t tvxw_ModelMap_GetUnsignedValue(void *ModelData, const char *TableName, const char *FieldName,
                                        uint32_t Row, uint32_t *Value)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_GetUnsignedValue, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', '%s', %#x, %p)\n", ModelData, Shown(TableName), Shown(FieldName), Row,
          static_cast<void *>(Value));
    // Field values are logged in hex, so a value of -2 shows up as 0xfffffffe. The wrapper does
    // not judge the value; Wrapper_WindowWidth does that for widths.
    const uint32_t R =
        Checked(C, C.Entry<tvk_ModelMap_GetUnsignedValue_fn>()(ModelData, TableName, FieldName, Row, Value));
    if (Log_Start(C))
        tvxi_MLog_Write("MMGUV '%s','%s',%#x,%#x%s\n", Shown(TableName), Shown(FieldName), Row, Returned(Value),
                        Mark(R));
    Trace(C, kExit, "(XX, XX, XX, XX, %#x) %u\n", Returned(Value), R);
    return R;
}

uint32_t tvxw_ModelMap_JoinTable(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                 const char **JoinedTableName)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_JoinTable, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', '%s', %#x, %p)\n", ModelData, Shown(TableName), Shown(FieldName), Row,
          static_cast<void *>(JoinedTableName));
    const uint32_t R =
        Checked(C, C.Entry<tvk_ModelMap_JoinTable_fn>()(ModelData, TableName, FieldName, Row, JoinedTableName));
    if (Log_Start(C))
        tvxi_MLog_Write("MMJT '%s','%s',%#x,'%s'%s\n", Shown(TableName), Shown(FieldName), Row,
                        ReturnedText(JoinedTableName), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, XX, '%s') %u\n", ReturnedText(JoinedTableName), R);
    return R;
}

uint32_t tvxw_ModelMap_NameGetRow(void *ModelData, const char *TableName, const char *Name, uint32_t *Row)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_NameGetRow, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s', '%s', %p)\n", ModelData, Shown(TableName), Shown(Name), static_cast<void *>(Row));
    // Row is an output here, unlike in the other map entries where it is an input, which is why it
    // appears in the exit line and not in the entry line.
    const uint32_t R = Checked(C, C.Entry<tvk_ModelMap_NameGetRow_fn>()(ModelData, TableName, Name, Row));
    if (Log_Start(C))
        tvxi_MLog_Write("MMNGR '%s','%s',%#x%s\n", Shown(TableName), Shown(Name), Returned(Row), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, %#x) %u\n", Returned(Row), R);
    return R;
}

uint32_t tvxw_ModelMap_ReleaseTable(void *ModelData, const char *TableName)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_ModelMap_ReleaseTable, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, '%s')\n", ModelData, Shown(TableName));
    const uint32_t R = Checked(C, C.Entry<tvk_ModelMap_ReleaseTable_fn>()(ModelData, TableName));
    if (Log_Start(C))
        tvxi_MLog_Write("MMRT '%s'%s\n", Shown(TableName), Mark(R));
    Trace(C, kExit, "(XX, XX) %u\n", R);
    return R;
}

// ---- Instances ------------------------------------------------------------------------------------

uint32_t tvxw_Model_Command(void *ModelData, uint32_t Argc, char **Argv)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_Command, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %d, %p)\n", ModelData, static_cast<int>(Argc), static_cast<void *>(Argv));
    // Argc is judged as a signed number, so 0 and everything from 0x80000000 up count as no words.
    // Unlike the window and port checks, this one does not depend on model_debug.
    const bool hasWords = static_cast<int32_t>(Argc) >= 1;
    if (!hasWords)
        ComplainFuncArgHex(C.Name, C.Id, "Argc", Argc);
    if (!Argv)
        ComplainFuncArgString(C.Name, C.Id, "Argv", nullptr);
    uint32_t R = 0;
    if (hasWords && Argv)
        R = C.Entry<tvk_Model_Command_fn>()(ModelData, Argc, Argv);
    // Stands outside the condition, so a refused command is reported twice: once for the bad
    // argument and once as a failed call, message 97.
    Checked(C, R);
    if (Log_Start(C)) {
        // The list is written only for a usable Argc, because an Argc of -1 would otherwise be
        // taken as a count of 4294967295 names.
        tvxi_MLog_Write("MCo ");
        if (hasWords)
            tvxi_MLog_WriteNameList(Argc, Argv);
        tvxi_MLog_Write("%s\n", Mark(R));
    }
    Trace(C, kExit, "(XX, XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Model_Create(uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, void **ModelData)
{
    Call C;
    if (!Call_FromId(C, TVK_ROW_tvk_Model_Create, ModelId))
        return 0;
    Trace(C, kEnter, "(%u, %p, %u, %p)\n", ModelId, TemplateData, FirstInstance, static_cast<void *>(ModelData));
    // Cleared before the call so that an entry which returns without storing any data leaves a
    // null, and FirstWord below does not follow whatever the caller's variable held before.
    if (ModelData)
        *ModelData = nullptr;
    const uint32_t R = C.Entry<tvk_Model_Create_fn>()(ModelId, TemplateData, FirstInstance, ModelData);
    if (!R)
        ComplainFatalName(C.Name, Wrapper_ModelName(ModelId));
    const void *returned = ReturnedAddress(ModelData);
    if (Log_Start(C))
        tvxi_MLog_Write("MCr %u,%#x%s\n", FirstInstance, FirstWord(returned), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, %p) %u\n", returned, R);
    // The check runs last, after the log and the exit line have recorded the address and id the
    // model returned, because it may clear *ModelData. It is skipped after a failure, which has
    // already been reported.
    if (R)
        Wrapper_CheckData(C, ModelId, ModelData, "ModelData", "Modeldata", true);
    return R;
}

uint32_t tvxw_Model_Release(void *ModelData, uint32_t Flag)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_Release, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %u)\n", ModelData, Flag);
    // The model data may be gone when the entry returns, so nothing after this line follows the
    // pointer: the log and the trace work from the id and the name kept in C.
    const uint32_t R = Checked(C, C.Entry<tvk_Model_Release_fn>()(ModelData, Flag));
    if (Log_Start(C))
        tvxi_MLog_Write("MRel %u%s\n", Flag, Mark(R));
    Trace(C, kExit, "(XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Model_Unload(uint32_t ModelId, void *TemplateData)
{
    Call C;
    if (!Call_FromId(C, TVK_ROW_tvk_Model_Unload, ModelId))
        return 0;
    Trace(C, kEnter, "(%u, %p)\n", ModelId, TemplateData);
    // The call is made with the model id and the template's data, so there is no model data from
    // which an id could be read. That is also why a failure is reported by model name.
    const uint32_t R = C.Entry<tvk_Model_Unload_fn>()(ModelId, TemplateData);
    if (!R)
        ComplainFatalName(C.Name, Wrapper_ModelName(ModelId));
    if (Log_Start(C))
        tvxi_MLog_Write("MU %s\n", Mark(R));
    Trace(C, kExit, "(XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Model_GetVersion(uint32_t ModelId, void *TemplateData, const char **ModelVersion,
                               const char **InterfaceVersion)
{
    Call C;
    if (!Call_FromId(C, TVK_ROW_tvk_Model_GetVersion, ModelId))
        return 0;
    Trace(C, kEnter, "(%#x, %p, %p, %p)\n", ModelId, TemplateData, static_cast<void *>(ModelVersion),
          static_cast<void *>(InterfaceVersion));
    uint32_t R = C.Entry<tvk_Model_GetVersion_fn>()(ModelId, TemplateData, ModelVersion, InterfaceVersion);
    // Looked up after the entry has run, so the name comes from the tables as they stand now and
    // not from a pointer taken before they could grow.
    const char *model = Wrapper_ModelName(ModelId);
    if (!R) {
        ComplainFatalName(C.Name, model);
    } else {
        // The pairs hold copies of the caller's addresses, so writing through text changes the
        // caller's variable. The loop does not stop at the first null string: both are reported
        // and both are replaced.
        for (auto [text, argument] : {std::pair{ModelVersion, "*ModelVersion"},
                                      std::pair{InterfaceVersion, "*InterfaceVersion"}}) {
            if (text && !*text) {
                R = ComplainFuncArgName(C.Name, model, argument, nullptr);
                *text = kNullPointer;
            }
        }
        // The converter is called only to learn whether the text can be parsed; the null second
        // argument asks for no number. Testing R first keeps the replaced "<Null Pointer>" text
        // out of it, because that replacement has already set R to 0.
        if (R && InterfaceVersion && !tvxi_ConvertVerString(*InterfaceVersion, nullptr)) {
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 100, 0, TVX_MODEL_NONE, model,
                              *InterfaceVersion);
            R = 0;
        }
    }
    // Written after the checks, so the record and the exit line show the strings and the result
    // exactly as the caller receives them, replacements included.
    if (Log_Start(C))
        tvxi_MLog_Write("MGV '%s','%s'%s\n", ReturnedText(ModelVersion), ReturnedText(InterfaceVersion), Mark(R));
    Trace(C, kExit, "(XX, XX, '%s', '%s') %u\n", ReturnedText(ModelVersion), ReturnedText(InterfaceVersion), R);
    return R;
}

uint32_t tvxw_Model_Initialize(void *ModelData)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_Initialize, ModelData))
        return 0;
    Trace(C, kEnter, "(%p)\n", ModelData);
    const uint32_t R = Checked(C, C.Entry<tvk_Model_Initialize_fn>()(ModelData));
    if (Log_Start(C))
        tvxi_MLog_Write("MI %s\n", Mark(R));
    Trace(C, kExit, "(XX) %u\n", R);
    return R;
}

uint32_t tvxw_Model_PostData(void *ModelData, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic,
                             const char *InString, uint32_t *OutControl, uint32_t *OutIntegers,
                             uint32_t *OutStdLogic, char *OutString)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_PostData, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p, %p, %p, %p, %p, %p, %p, %p)\n", ModelData, static_cast<void *>(InControl),
          static_cast<void *>(InIntegers), static_cast<void *>(InStdLogic), static_cast<const void *>(InString),
          static_cast<void *>(OutControl), static_cast<void *>(OutIntegers), static_cast<void *>(OutStdLogic),
          static_cast<void *>(OutString));
    const uint32_t R = Checked(C, C.Entry<tvk_Model_PostData_fn>()(ModelData, InControl, InIntegers, InStdLogic,
                                                                   InString, OutControl, OutIntegers, OutStdLogic,
                                                                   OutString));
    if (Log_Start(C))
        tvxi_MLog_Write("MPD %s\n", Mark(R));
    // The first word of an integer or logic array only when the output record counts one.
    const uint32_t control = Returned(OutControl);
    // Words 2 and 4 of the output control record are read here, so a non-null OutControl must have
    // at least five words.
    const uint32_t integer = OutControl && OutControl[2] ? Returned(OutIntegers) : 0;
    const uint32_t logic = OutControl && OutControl[4] ? Returned(OutStdLogic) : 0;
    // The cast keeps a character above 127 small: where char is signed, the byte 200 would
    // otherwise become -56 and be printed by "%u" as 4294967240.
    const uint32_t character = OutString ? static_cast<unsigned char>(OutString[0]) : 0;
    Trace(C, kExit, "(XX, XX, XX, XX, XX, %u, %u, %u, %u) %u\n", control, integer, logic, character, R);
    return R;
}

// ---- Time -------------------------------------------------------------------------------------

uint32_t tvxw_Model_GetMaxSimTimeUnit(void *ModelData, int32_t *Unit)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_GetMaxSimTimeUnit, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p)\n", ModelData, static_cast<void *>(Unit));
    // The unit is signed and is traced and logged with "%d", so negative units appear as such. It
    // is not range-checked here.
    const uint32_t R = Checked(C, C.Entry<tvk_Model_GetMaxSimTimeUnit_fn>()(ModelData, Unit));
    if (Log_Start(C))
        tvxi_MLog_Write("MGMSTU %d%s\n", Returned(Unit), Mark(R));
    Trace(C, kExit, "(XX, %d) %u\n", Returned(Unit), R);
    return R;
}

uint32_t tvxw_Model_GetSimTimeUnit(void *ModelData, int32_t *Unit)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_GetSimTimeUnit, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p)\n", ModelData, static_cast<void *>(Unit));
    const uint32_t R = Checked(C, C.Entry<tvk_Model_GetSimTimeUnit_fn>()(ModelData, Unit));
    if (Log_Start(C))
        tvxi_MLog_Write("MGSTU %d%s\n", Returned(Unit), Mark(R));
    Trace(C, kExit, "(XX, %d) %u\n", Returned(Unit), R);
    return R;
}

uint32_t tvxw_Model_SetSimTimeUnit(void *ModelData, int32_t Unit)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_SetSimTimeUnit, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %d)\n", ModelData, Unit);
    const uint32_t R = Checked(C, C.Entry<tvk_Model_SetSimTimeUnit_fn>()(ModelData, Unit));
    if (Log_Start(C))
        tvxi_MLog_Write("MSSTU %d%s\n", Unit, Mark(R));
    Trace(C, kExit, "(XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Model_GetTimeWordCount(void *ModelData, uint32_t *TimeWords)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_GetTimeWordCount, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p)\n", ModelData, static_cast<void *>(TimeWords));
    // The answer is copied into words before the check below may replace it, so the log and the
    // trace keep the model's own number.
    uint32_t R = Checked(C, C.Entry<tvk_Model_GetTimeWordCount_fn>()(ModelData, TimeWords));
    const uint32_t words = Returned(TimeWords);
    if (Log_Start(C))
        tvxi_MLog_Write("MGTWC %u%s\n", words, Mark(R));
    Trace(C, kExit, "(XX, %u) %u\n", words, R);
    // A time is one or two words long. For a returned 3 the caller gets result 0 and finds 1
    // stored, the count that needs no high word.
    if (R && TimeWords && words != 1 && words != 2) {
        R = ComplainFuncArgUnsigned(C.Name, C.Id, "*TimeWords", words);
        *TimeWords = 1;
    }
    return R;
}

uint32_t tvxw_Model_SetTimeWordCount(void *ModelData, uint32_t TimeWords)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_SetTimeWordCount, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %u)\n", ModelData, TimeWords);
    // The requested count goes to the model unchecked; accepting or refusing it is left to the
    // model, and a refusal is reported as a failed call.
    const uint32_t R = Checked(C, C.Entry<tvk_Model_SetTimeWordCount_fn>()(ModelData, TimeWords));
    if (Log_Start(C))
        tvxi_MLog_Write("MSTWC %u%s\n", TimeWords, Mark(R));
    Trace(C, kExit, "(XX, XX) %u\n", R);
    return R;
}

// ---- Evaluation ------------------------------------------------------------------------------------

uint32_t Wrapper_Evaluate(uint32_t Row, void *ModelData, uint32_t TimeHigh, uint32_t TimeLow,
                          uint32_t *OutputCount, uint32_t *WakeupCount, uint32_t *WindowCount)
{
    Call C;
    if (!Call_FromData(C, Row, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %u, %u, %p, %p, %p)\n", ModelData, TimeHigh, TimeLow, static_cast<void *>(OutputCount),
          static_cast<void *>(WakeupCount), static_cast<void *>(WindowCount));
    // One function type fits both rows: the table at the end of this code only compiles if each
    // wrapper matches its entry's type, and the two evaluation wrappers have the same signature.
    const uint32_t R = Checked(C, C.Entry<tvk_Model_Evaluate_fn>()(ModelData, TimeHigh, TimeLow, OutputCount,
                                                                   WakeupCount, WindowCount));
    const uint32_t outputs = Returned(OutputCount), wakeups = Returned(WakeupCount), windows = Returned(WindowCount);
    // The record is written before the wrapper returns, because it also lists the events from the
    // model's own arrays, which belong to the evaluation that has just run. The row decides only
    // between the two forms of the record.
    if (Log_Start(C))
        tvxi_MLog_WriteEvaluation(C.Id, Row == TVK_ROW_tvk_Model_DCEvaluate, TimeHigh, TimeLow, outputs, wakeups,
                                  windows, R);
    Trace(C, kExit, "(XX, XX, XX, %u, %u, %u) %u\n", outputs, wakeups, windows, R);
    return R;
}

uint32_t tvxw_Model_DCEvaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                               uint32_t *WakeupCount, uint32_t *WindowCount)
{
    return Wrapper_Evaluate(TVK_ROW_tvk_Model_DCEvaluate, ModelData, TimeHigh, TimeLow, OutputCount, WakeupCount,
                            WindowCount);
}

uint32_t tvxw_Model_Evaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                             uint32_t *WakeupCount, uint32_t *WindowCount)
{
    return Wrapper_Evaluate(TVK_ROW_tvk_Model_Evaluate, ModelData, TimeHigh, TimeLow, OutputCount, WakeupCount,
                            WindowCount);
}

// Neither traced nor logged: the port counts are asked too often to be worth a line.
uint32_t tvxw_Model_GetPortCount(void *ModelData, uint32_t Kind, uint32_t *Count)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_GetPortCount, ModelData))
        return 0;
    // The result goes back without Checked, so a model that answers 0 here causes no message; the
    // wrapper's only service is the test of the model data.
    return C.Entry<tvk_Model_GetPortCount_fn>()(ModelData, Kind, Count);
}

uint32_t tvxw_Model_SetPortValues(void *ModelData, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_SetPortValues, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %u, %p, %p)\n", ModelData, Count, static_cast<const void *>(Ports),
          static_cast<const void *>(Values));
    // These lines show the arguments as they came in, before any check, so the trace also
    // documents a call that is refused below. Both arrays are tested here because the checks have
    // not yet run.
    if (C.Traced && Ports && Values) {
        for (uint32_t i = 0; i < Count; ++i)
            Trace(C, kDetail, "Port %u = %u\n", Ports[i], Values[i]);
    }
    uint32_t R = 0;
    // Without model_debug the arguments go to the model untested. With it, the check may read the
    // port count through model code, so liveness is tested after it and not before.
    if ((!ModelDebug() || Verify_PortValues(C, Count, Ports, Values)) && Call_Alive(C))
        R = Checked(C, C.Entry<tvk_Model_SetPortValues_fn>()(ModelData, Count, Ports, Values));
    // Also reached when the call was refused. R is then still 0, so the record carries "!", but no
    // message 97 is queued because Checked runs only for calls actually made.
    if (Log_Start(C))
        tvxi_MLog_WritePortValues(Count, Ports, Values, R);
    Trace(C, kExit, "(XX, XX, XX, XX) %u\n", R);
    return R;
}

// ---- Ports ---------------------------------------------------------------------------------------

// A port value read: the value as the model returned it is traced and logged; one that is
// no logic value reaches the caller as 7 (unknown), with result 0.
uint32_t Wrapper_PortValue(uint32_t Row, const char *Record, const char *Argument, void *ModelData,
                           uint32_t PortIndex, uint32_t *Value)
{
    Call C;
    if (!Call_FromData(C, Row, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %p)\n", ModelData, PortIndex, static_cast<void *>(Value));
    // The input type is used for both rows, which the static_assert after this function keeps
    // correct.
    uint32_t R = Checked(C, C.Entry<tvk_Port_GetInputValue_fn>()(ModelData, PortIndex, Value));
    const uint32_t value = Returned(Value);
    if (Log_Start(C))
        tvxi_MLog_Write("%s %u,%u%s\n", Record, PortIndex, value, Mark(R));
    Trace(C, kExit, "(XX, XX, %u) %u\n", value, R);
    if (R && Value && value >= TVX_LOGIC_COUNT) {
        R = ComplainFuncArgUnsigned(C.Name, C.Id, Argument, value);
        *Value = TVX_LOGIC_U;
    }
    return R;
}

// If the two entry types ever diverge, this stops the build instead of letting Wrapper_PortValue
// call an output entry through the wrong function type.
static_assert(std::is_same_v<tvk_Port_GetInputValue_fn, tvk_Port_GetOutputValue_fn>, "one shape for both reads");

uint32_t tvxw_Port_GetInputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value)
{
    return Wrapper_PortValue(TVK_ROW_tvk_Port_GetInputValue, "PGIV", "*PortInputValue", ModelData, PortIndex,
                             Value);
}

uint32_t tvxw_Port_GetOutputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value)
{
    return Wrapper_PortValue(TVK_ROW_tvk_Port_GetOutputValue, "PGOV", "*PortOutputValue", ModelData, PortIndex,
                             Value);
}

// ---- Windows -------------------------------------------------------------------------------------

uint32_t tvxw_Window_GetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Window_GetMonitorMode, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %#x, %p)\n", ModelData, Window, ArrayIndex, static_cast<void *>(Mode));
    uint32_t R = Checked(C, C.Entry<tvk_Window_GetMonitorMode_fn>()(ModelData, Window, ArrayIndex, Mode));
    const uint32_t mode = Returned(Mode);
    if (Log_Start(C))
        tvxi_MLog_Write("WGMM %u,%u,%u%s\n", Window, ArrayIndex, mode, Mark(R));
    Trace(C, kExit, "(XX, XX, XX, %u) %u\n", mode, R);
    // As with the constraint mode, only 0 and 1 are accepted, but the value stored for the caller
    // is different: a bad monitor mode becomes 0, a bad constraint mode becomes 1.
    if (R && Mode && mode > 1) {
        R = ComplainFuncArgUnsigned(C.Name, C.Id, "*MonitorMode", mode);
        *Mode = 0;
    }
    return R;
}

uint32_t tvxw_Window_SetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Window_SetMonitorMode, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %#x, %u)\n", ModelData, Window, ArrayIndex, Mode);
    const uint32_t R = Checked(C, C.Entry<tvk_Window_SetMonitorMode_fn>()(ModelData, Window, ArrayIndex, Mode));
    if (Log_Start(C))
        tvxi_MLog_Write("WSMM %u,%u,%u%s\n", Window, ArrayIndex, Mode, Mark(R));
    Trace(C, kExit, "(XX, XX, XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Window_GetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Window_GetValue, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %#x, %p)\n", ModelData, Window, ArrayIndex, static_cast<void *>(Values));
    // ok only ever goes from true to false. When the argument check fails, the width is still read
    // below, because the log record of the refused call depends on it.
    bool ok = !ModelDebug() || Verify_Window_GetValue_Args(ModelData, Window, ArrayIndex, C.Name);
    uint32_t width = 0;
    // The width is needed only to walk the returned values, so a call that is not checked, traced
    // or logged skips the read. When it is needed and cannot be read, the call is refused, as
    // there would be no bound for the loops.
    if ((ModelDebug() || C.Traced || Call_Logged(C)) && !Wrapper_WindowWidth(C.Id, Window, width))
        ok = false;
    uint32_t R = 0;
    // The checks above may have run model code through the call vector, so liveness is tested
    // right before the model data is used again.
    if (ok && Call_Alive(C))
        R = Checked(C, C.Entry<tvk_Window_GetValue_fn>()(ModelData, Window, ArrayIndex, Values));
    // Only a value the model handed out is read.
    const uint32_t *values = R && Values ? *Values : nullptr;
    if (R && ModelDebug()) {
        if (!values) {
            // Reached when the model reports success but gave no array, or when the caller passed
            // no address for it. R drops to 0, which also stops the bit lines below.
            R = ComplainFuncArgString(C.Name, C.Id, "*WindowValue", nullptr);
        } else {
            for (uint32_t i = 0; i < width; ++i) {
                // Every bad bit is reported and the array is left as the model returned it, since
                // it is read-only here; the caller learns of it from the result 0 alone.
                if (values[i] >= TVX_LOGIC_COUNT)
                    R = ComplainFuncArgUnsigned(C.Name, C.Id,
                                                tvxi_String_Printf("*WindowValue[%d]", static_cast<int>(i)),
                                                values[i]);
            }
        }
    }
    // The width is tested first because Log_Start may already write the "I" line, which must not
    // happen when no record follows. A width of 0 means either that it was not needed or that it
    // could not be read.
    if (width && Log_Start(C))
        tvxi_MLog_Write("G%u,%u,%s%s\n", Window, ArrayIndex, tvxi_MLog_ValueDigits(width, values).c_str(),
                        Mark(R));
    Trace(C, kExit, "(XX, XX, XX, %p) %u\n", static_cast<void *>(Values), R);
    if (R == 1 && C.Traced && values) {
        for (uint32_t i = 0; i < width; ++i)
            Trace(C, kDetail, "Bit %u = %u\n", i, values[i]);
    }
    return R;
}

uint32_t tvxw_Window_SetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Window_SetValue, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %#x, %p)\n", ModelData, Window, ArrayIndex, static_cast<const void *>(Values));
    bool ok = true;
    uint32_t width = 0;
    // The width is read here only for the bit lines and the log record. model_debug is left out of
    // the condition because Verify_Window_SetValue_Args reads the width for itself.
    if (C.Traced || Call_Logged(C))
        ok = Wrapper_WindowWidth(C.Id, Window, width);
    if (C.Traced && Values) {
        for (uint32_t i = 0; i < width; ++i)
            Trace(C, kDetail, "Bit %u = %u\n", i, Values[i]);
    }
    // Runs even when ok is already false, so the arguments are reported on in any case. It can
    // only lower ok, so a failed width read above is not forgotten.
    if (ModelDebug() && !Verify_Window_SetValue_Args(ModelData, Window, ArrayIndex, Values, C.Name))
        ok = false;
    uint32_t R = 0;
    if (ok && Call_Alive(C))
        R = Checked(C, C.Entry<tvk_Window_SetValue_fn>()(ModelData, Window, ArrayIndex, Values));
    // The record has the same layout as the one for a read, with V in place of G. It is also
    // written for a refused write, which is then marked with "!".
    if (width && Log_Start(C))
        tvxi_MLog_Write("V%u,%u,%s%s\n", Window, ArrayIndex, tvxi_MLog_ValueDigits(width, Values).c_str(), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, XX) %u\n", R);
    return R;
}

uint32_t tvxw_Window_Release(void *ModelData, uint32_t Window, uint32_t ArrayIndex)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Window_Release, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %#x)\n", ModelData, Window, ArrayIndex);
    // The window and array index are passed on unchecked even with model_debug on; the range
    // checks cover only the reads and writes of window values.
    const uint32_t R = Checked(C, C.Entry<tvk_Window_Release_fn>()(ModelData, Window, ArrayIndex));
    if (Log_Start(C))
        tvxi_MLog_Write("WR %u,%u%s\n", Window, ArrayIndex, Mark(R));
    Trace(C, kExit, "(XX, XX, XX) %u\n", R);
    return R;
}

// ---- Faulty copies ------------------------------------------------------------------------------

uint32_t tvxw_Model_DivergeFault(void *GoodModelData, uint32_t NewModelId, uint32_t FaultId, void **FaultModelData)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_DivergeFault, GoodModelData))
        return 0;
    Trace(C, kEnter, "(%p, %#x, %#x, %p)\n", GoodModelData, NewModelId, FaultId, static_cast<void *>(FaultModelData));
    // The call runs on the good model, so its failure is reported under the good model's id and
    // its record goes to the good model's log.
    const uint32_t R =
        Checked(C, C.Entry<tvk_Model_DivergeFault_fn>()(GoodModelData, NewModelId, FaultId, FaultModelData));
    const void *returned = ReturnedAddress(FaultModelData);
    if (Log_Start(C))
        tvxi_MLog_Write("MDF %u,%#x%s\n", FaultId, FirstWord(returned), Mark(R));
    Trace(C, kExit, "(XX, XX, XX, %p) %u\n", returned, R);
    // The new id is expected in the returned data, not the good model's. The final false means
    // that a null copy after a successful call is accepted without a message.
    if (R)
        Wrapper_CheckData(C, NewModelId, FaultModelData, "FaultModelData", "FaultModeldata", false);
    return R;
}

// Called on the faulty copy: its entry, its trace file and its stimulus log.
uint32_t tvxw_Model_ConvergeFault(void *GoodModelData, void *FaultyModelData, uint32_t *Result)
{
    // Both instances are looked up before the entry line is written, so an unknown one leaves no
    // unpaired trace line. The good model is tested first, and its id is kept because the log
    // record names it.
    const uint32_t good = Wrapper_GetModelPtr(GoodModelData, kEntryNames[TVK_ROW_tvk_Model_ConvergeFault]);
    if (good == TVX_MODEL_NONE)
        return 0;
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_ConvergeFault, FaultyModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p, %p)\n", GoodModelData, FaultyModelData, static_cast<void *>(Result));
    const uint32_t R = Checked(C, C.Entry<tvk_Model_ConvergeFault_fn>()(GoodModelData, FaultyModelData, Result));
    if (Log_Start(C))
        tvxi_MLog_Write("MCF %#x%s\n", good, Mark(R));
    Trace(C, kExit, "(XX, XX, %u) %u\n", Returned(Result), R);
    return R;
}

// ---- Save and restore -----------------------------------------------------------------------------

uint32_t tvxw_Model_Save(void *ModelData, uint32_t *SaveSetCount, const void *const **SaveSets,
                         const uint32_t **SaveSetSizes)
{
    Call C;
    if (!Call_FromData(C, TVK_ROW_tvk_Model_Save, ModelData))
        return 0;
    Trace(C, kEnter, "(%p, %p, %p, %p)\n", ModelData, static_cast<void *>(SaveSetCount),
          static_cast<const void *>(SaveSets), static_cast<const void *>(SaveSetSizes));
    uint32_t R = Checked(C, C.Entry<tvk_Model_Save_fn>()(ModelData, SaveSetCount, SaveSets, SaveSetSizes));
    const uint32_t count = Returned(SaveSetCount);
    // SaveSets and SaveSetSizes are addresses of the model's list pointers, so each is followed
    // once here; the lists themselves belong to the model.
    const void *const *sets = SaveSets ? *SaveSets : nullptr;
    const uint32_t *sizes = SaveSetSizes ? *SaveSetSizes : nullptr;
    // A save that succeeds with no save sets is treated as a failure. The check comes before the
    // log, so the record and the exit line already show the result 0.
    if (R && SaveSetCount && count == 0)
        R = ComplainFuncArgUnsigned(C.Name, C.Id, "*SaveSetCount", 0);
    if (Log_Start(C)) {
        tvxi_MLog_Write("MS ");
        tvxi_MLog_WriteNumberList(count, sizes);
        tvxi_MLog_Write("%s\n", Mark(R));
    }
    Trace(C, kExit, "(XX, %u, %p, %p ) %u\n", count, static_cast<const void *>(sets), static_cast<const void *>(sizes),
          R);
    // The sets are listed only for an accepted save, after the exit line has made the call's trace
    // file current again.
    if (R == 1)
        Trace_SaveSets(C, count, sets, sizes);
    return R;
}

uint32_t tvxw_Model_Restore(uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, uint32_t SaveSetCount,
                            const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData)
{
    Call C;
    if (!Call_FromId(C, TVK_ROW_tvk_Model_Restore, ModelId))
        return 0;
    Trace(C, kEnter, "(%#x, %p, %u, %u, %p, %p, %p)\n", ModelId, TemplateData, FirstInstance, SaveSetCount,
          static_cast<const void *>(SaveSets), static_cast<const void *>(SaveSetSizes),
          static_cast<void *>(ModelData));
    // The sets are inputs here, so they are listed before the entry runs; after a save they are
    // outputs and follow the exit line.
    Trace_SaveSets(C, SaveSetCount, SaveSets, SaveSetSizes);
    // Cleared for the same reason as in creation: the record below reads the first word of
    // whatever stands here, so it has to be null if the model stores nothing.
    if (ModelData)
        *ModelData = nullptr;
    const uint32_t R = Checked(C, C.Entry<tvk_Model_Restore_fn>()(ModelId, TemplateData, FirstInstance,
                                                                  SaveSetCount, SaveSets, SaveSetSizes, ModelData));
    const void *returned = ReturnedAddress(ModelData);
    if (Log_Start(C)) {
        tvxi_MLog_Write("MRes %u,", FirstInstance);
        tvxi_MLog_WriteNumberList(SaveSetCount, SaveSetSizes);
        tvxi_MLog_Write(",%#x%s\n", FirstWord(returned), Mark(R));
    }
    Trace(C, kExit, "(XX, XX, XX, XX, XX, XX, %p) %u\n", returned, R);
    // The restored data must carry the id the caller asked for, and null data after a success is
    // reported too. As in creation, this runs after the log and the exit line because it may clear
    // the pointer.
    if (R)
        Wrapper_CheckData(C, ModelId, ModelData, "ModelData", "Modeldata", true);
    return R;
}

// ---- The table ----------------------------------------------------------------------------------

// Every wrapper in model-entry table order; each line pairs a wrapper with its row and the
// entry's type, so a wrapper whose signature strays from its entry's does not compile.
#define VXWRAPPER_LIST(X)                                                                                         \
    X(Attribute_GetValue) X(Attribute_SetValue) X(Constraint_GetMode) X(Constraint_SetMode)                       \
    X(ModelMap_CheckSchema) X(ModelMap_GetFieldCount) X(ModelMap_GetFieldInfo) X(ModelMap_GetRowCount)            \
    X(ModelMap_GetStringValue) X(ModelMap_GetTableNames) X(ModelMap_GetUnsignedValue) X(ModelMap_JoinTable)       \
    X(ModelMap_NameGetRow) X(ModelMap_ReleaseTable) X(Model_Command) X(Model_ConvergeFault) X(Model_Create)       \
    X(Model_DCEvaluate) X(Model_DivergeFault) X(Model_Evaluate) X(Model_GetMaxSimTimeUnit) X(Model_GetPortCount)  \
    X(Model_GetSimTimeUnit) X(Model_GetTimeWordCount) X(Model_GetVersion) X(Model_Initialize) X(Model_PostData)   \
    X(Model_Release) X(Model_Restore) X(Model_Save) X(Model_SetPortValues) X(Model_SetSimTimeUnit)                \
    X(Model_SetTimeWordCount) X(Model_Unload) X(Port_GetInputValue) X(Port_GetOutputValue)                        \
    X(Window_GetMonitorMode) X(Window_GetValue) X(Window_Release) X(Window_SetMonitorMode) X(Window_SetValue)

// Exists only for the two compile-time checks below: it repeats the order of VXWRAPPER_LIST as row
// numbers, which can be compared with their positions.
constexpr uint32_t kWrapperRows[] = {
#define VXWRAPPER_ROW_(verb) TVK_ROW_tvk_##verb,
    VXWRAPPER_LIST(VXWRAPPER_ROW_)
#undef VXWRAPPER_ROW_
};
static_assert(sizeof kWrapperRows / sizeof kWrapperRows[0] == TVK_ENTRY_COUNT, "one wrapper per model entry");

// kWrappers is indexed by row number, so entry i of the list must have row i. Swapping two verbs
// in the list would still pass the type checks in kWrappers, as each wrapper fits its own entry,
// but would hand out the wrong wrapper for both rows; this function turns that into a build error.
constexpr bool VxWrapper_RowsInOrder()
{
    for (uint32_t i = 0; i < TVK_ENTRY_COUNT; ++i)
        if (kWrapperRows[i] != i)
            return false;
    return true;
}
static_assert(VxWrapper_RowsInOrder(), "wrappers in model-entry table order");

// Both kWrappers and kWrapperRows expand the same list, so the order proven for the rows holds
// here too. The inner static_cast is what enforces the signature; the reinterpret_cast alone would
// accept any function. That outer cast is also not allowed in a constant expression, hence const
// and not constexpr.
const tvx_Function kWrappers[] = {
#define VXWRAPPER_FUNCTION_(verb) reinterpret_cast<tvx_Function>(static_cast<tvk_##verb##_fn>(&tvxw_##verb)),
    VXWRAPPER_LIST(VXWRAPPER_FUNCTION_)
#undef VXWRAPPER_FUNCTION_
};

} // namespace

// A row at or beyond the table's end gives null, so the caller has to test the result when its row
// may be out of range.
tvx_Function tvxi_VxWrapper_Get(uint32_t Row) { return Row < TVK_ENTRY_COUNT ? kWrappers[Row] : nullptr; }

// The same function serves all templates: it finds the real entry through the model id it is
// called with, so that id must already be in use and its record must name the template before the
// entry is called.
tvk_TemplateEntry_fn tvxi_VxWrapper_TemplateEntry(void) { return &tvxw_vx_Model; }
