// VxServices: what a model reaches through its service key.
//
// Owns the service table FuncEPs (the 35 txvr_ services by name, sorted byte-wise), the
// getter that hands them to a model, the frame every service shares (the key check, the
// argument complaints, and the points where the per-model trace and the stimulus log
// write their lines), and the event services, which keep the addresses of a model's
// event arrays in its record.  Never allocates, frees or reads a model's event arrays,
// and never ends the process: every failure is a queued message and a 0 result.

#include "VxServices.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Flags.h"
#include "Frame.h"
#include "Message.h"
#include "Model.h"
#include "Standards.h"
#include "Template.h"
#include "VxIntf.h"
#include "VxMessageService.h"
#include "VxSupport.h"
#include "VxTrace.h"
#include "tvk.h"

namespace {

// Pairs a service name with its entry point. The function pointer has lost its real signature, so
// a caller must cast it back to the type belonging to that name before calling it.
struct ServiceRow {
    const char *Name;
    tvx_Function Function;
};

// The names stand apart from FuncEPs because the reinterpret_cast in that table is not allowed in
// a constant expression, while the order must be checked at compile time. Both arrays expand
// TXVR_SERVICE_LIST, so index i names the same service in each, and an order proven here holds for
// FuncEPs too.
constexpr const char *kServiceNames[] = {
#define VXSERVICES_NAME_(index, name, params) #name,
    TXVR_SERVICE_LIST(VXSERVICES_NAME_)
#undef VXSERVICES_NAME_
};
constexpr uint32_t kServiceCount = sizeof kServiceNames / sizeof kServiceNames[0];
static_assert(kServiceCount == TXVR_SERVICE_COUNT, "one row per service");

// Compares each name with its predecessor while compiling. Equality fails as well as a wrong
// order, so a service listed twice also stops the build.
constexpr bool VxServices_NamesSorted()
{
    for (uint32_t i = 1; i < kServiceCount; ++i)
        if (tvxi_String_ConstCompare(kServiceNames[i - 1], kServiceNames[i]) >= 0)
            return false;
    return true;
}
static_assert(VxServices_NamesSorted(), "the getter's merge needs the names sorted byte-wise");

// Each service passes through its interface type, so a definition whose signature strays
// from the interface does not compile.
const ServiceRow FuncEPs[] = {
#define VXSERVICES_ROW_(index, name, params)                                               \
    {#name, reinterpret_cast<tvx_Function>(static_cast<name##_fn>(&name))},
    TXVR_SERVICE_LIST(VXSERVICES_ROW_)
#undef VXSERVICES_ROW_
};

const char *const kGetService = "txvr_Model_GetService";
const char *const kNullPointer = "<Null Pointer>";

// Indexes the model records without a check, so the caller must have established that the key is
// live.
const char *VxServices_ModelName(uint32_t ServiceKey)
{
    return tvxi_Text(tvxi_Models.Records[ServiceKey].LogicalName);
}

// Needs a live key as well, since the template index is read from the model's record before the
// assertion can test it.
const TemplateRecord &VxServices_Template(uint32_t ServiceKey)
{
    uint32_t tpl = tvxi_Models.Records[ServiceKey].Template;
    TVX_ASSERT(tpl < tvxi_Templates.Count);
    return tvxi_Templates.Records[tpl];
}

// Gives the log and trace lines a printable text for a null pointer, because passing null to %s is
// undefined.
const char *LogText(const char *Text) { return Text ? Text : kNullPointer; }

// The checks of the getter's arguments, in their fixed order; false after the first
// complaint.
bool GetService_ArgsValid(uint32_t ServiceKey, const char *ServiceVersion, uint32_t ServiceCount,
                          const char *const *ServiceNames, uint32_t ServiceFuncsCount,
                          void *const *ServiceFuncs)
{
    // With both arrays null the complaint names ServiceNames, and ServiceFuncs is named only when
    // the names are present. This check comes first because the later steps index both arrays.
    if (!ServiceNames || !ServiceFuncs) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 107, 0, TVX_MODEL_NONE, kGetService,
                          ServiceNames ? "ServiceFuncs" : "ServiceNames", kNullPointer);
        return false;
    }
    // The version is parsed only to see whether it is well formed; the parsed value is dropped and
    // has no influence on which functions are handed out.
    InterfaceVersion version{};
    if (!tvxi_ConvertVerString(ServiceVersion, &version)) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 100, 0, TVX_MODEL_NONE,
                          VxServices_ModelName(ServiceKey), tvxi_Text(ServiceVersion));
        return false;
    }
    // The lookup walks both arrays with ServiceCount alone, so unequal counts must be refused
    // before it runs.
    if (ServiceCount != ServiceFuncsCount) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 118, 0, TVX_MODEL_NONE,
                          VxServices_ModelName(ServiceKey), "ServiceCount", ServiceCount,
                          "ServiceFuncsCount", ServiceFuncsCount);
        return false;
    }
    // Without the debug flag the request goes on to the lookup, which handles null, misplaced and
    // repeated names one at a time. With the flag, any one of these rejects the whole request and
    // none of the model's variables is written.
    if (!(tvxi_Session_Flags & kFlagModelDebug))
        return true;
    // Nulls are searched for in a pass of their own because the order check below hands
    // neighbouring names to strcmp, which must not receive null.
    for (uint32_t i = 0; i < ServiceCount; ++i) {
        if (!ServiceNames[i]) {
            char argument[32];
            // The largest index gives "ServiceNames[4294967295]", 24 characters and the
            // terminator, so 32 bytes are enough.
            std::snprintf(argument, sizeof argument, "ServiceNames[%u]", i);
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 107, 0, TVX_MODEL_NONE,
                              kGetService, argument, kNullPointer);
            return false;
        }
    }
    // Starts at 1 since each name is compared with the one before it; requests of zero or one name
    // pass untouched. Equal neighbours are refused along with descending ones.
    for (uint32_t i = 1; i < ServiceCount; ++i) {
        if (std::strcmp(ServiceNames[i - 1], ServiceNames[i]) >= 0) {
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 115, 0, TVX_MODEL_NONE,
                              kGetService, VxServices_ModelName(ServiceKey), ServiceNames[i - 1],
                              ServiceNames[i]);
            return false;
        }
    }
    return true;
}

// Only the message depends on the debug flag. The lookup itself stores the null and lowers the
// result to 0, so a model learns of a missing service either way.
void GetService_Unfound(uint32_t ServiceKey, const char *What, const char *Verdict)
{
    if (tvxi_Session_Flags & kFlagModelDebug)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 116, 0, TVX_MODEL_NONE, kGetService,
                          VxServices_ModelName(ServiceKey), "requested service", What, Verdict);
}

// One forward merge of the sorted request against the sorted table: the cursor never
// moves back, so a name out of order or repeated is not found.
int GetService_Lookup(uint32_t ServiceKey, uint32_t ServiceCount, const char *const *ServiceNames,
                      void *const *ServiceFuncs)
{
    // One missing service turns the result to 0 but does not stop the loop, so the remaining
    // variables still receive their functions.
    int result = 1;
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < ServiceCount; ++i) {
        const char *name = ServiceNames[i];
        auto *variable = static_cast<tvx_Function *>(ServiceFuncs[i]);
        // A null name still clears its variable, so the model does not keep an old pointer there.
        // The cursor stays where it is, and a bad entry therefore does not disturb the ones after
        // it. When both are null, the message reports the name.
        if (!name || !variable) {
            if (variable)
                *variable = nullptr;
            result = 0;
            GetService_Unfound(ServiceKey,
                               name ? "<Null service routine pointer>" : "<Null service name pointer>",
                               "found");
            continue;
        }
        // Skips the table rows below the requested name. If txvr_Event_DefineWakeup is requested
        // before txvr_Event_DefineOutput, the first request moves the cursor past the Output row,
        // and the second then stops at once on a greater name and gets null.
        while (cursor < kServiceCount && std::strcmp(name, FuncEPs[cursor].Name) > 0)
            ++cursor;
        // The bound is tested again because the loop above may have run off the table. A match
        // also steps the cursor past its row, which is why a repeated name fails the second time.
        if (cursor < kServiceCount && std::strcmp(name, FuncEPs[cursor].Name) == 0) {
            *variable = FuncEPs[cursor++].Function;
        } else {
            *variable = nullptr;
            result = 0;
            GetService_Unfound(ServiceKey, name, "is unknown");
        }
    }
    return result;
}

// What the model's i-th variable received from the lookup (null when it was not run).
tvx_Function GetService_Received(bool LookedUp, uint32_t i, uint32_t ServiceFuncsCount,
                                 void *const *ServiceFuncs)
{
    // When the arguments were refused the variables were never written and may hold anything, so
    // they are not read. The index is tested too, because the trace details count by ServiceCount,
    // which can exceed ServiceFuncsCount after a refused request.
    if (!LookedUp || !ServiceFuncs || i >= ServiceFuncsCount || !ServiceFuncs[i])
        return nullptr;
    return *static_cast<tvx_Function *>(ServiceFuncs[i]);
}

// Builds one log line from several writes: the version, the names, the received functions, then
// the result mark. List items are parted by single spaces with none after the last, and the commas
// between the fields are written even when a list is empty or null.
void GetService_Log(int Result, bool LookedUp, const char *ServiceVersion, uint32_t ServiceCount,
                    const char *const *ServiceNames, uint32_t ServiceFuncsCount,
                    void *const *ServiceFuncs)
{
    tvxi_MLog_Write("SMGS '%s',", LogText(ServiceVersion));
    if (ServiceCount && ServiceNames) {
        for (uint32_t i = 0; i < ServiceCount; ++i)
            tvxi_MLog_Write(i + 1 < ServiceCount ? "'%s' " : "'%s'", LogText(ServiceNames[i]));
    }
    tvxi_MLog_Write(",");
    if (ServiceFuncsCount && ServiceFuncs) {
        for (uint32_t i = 0; i < ServiceFuncsCount; ++i) {
            const void *received = reinterpret_cast<const void *>(
                GetService_Received(LookedUp, i, ServiceFuncsCount, ServiceFuncs));
            tvxi_MLog_Write(i + 1 < ServiceFuncsCount ? "%s " : "%s", tvxi_MLog_VN(received));
        }
    }
    tvxi_MLog_Write("%s\n", tvxi_MLog_Mark(Result));
}

// One line per requested service after the exit line; the names line up at column 33.
void GetService_TraceDetails(bool LookedUp, uint32_t ServiceCount, const char *const *ServiceNames,
                             uint32_t ServiceFuncsCount, void *const *ServiceFuncs)
{
    if (!ServiceNames || !ServiceFuncs || ServiceCount == 0)
        return;
    constexpr size_t kColumn = 33;
    for (uint32_t i = 0; i < ServiceCount; ++i) {
        const char *name = LogText(ServiceNames[i]);
        size_t length = std::strlen(name);
        // The width applies to a one-space string, so at least one space is printed. A
        // 23-character name such as txvr_Event_DefineOutput gets 10 spaces, which puts the equals
        // sign 33 characters after the start of the name. A length of exactly 33 takes 1.
        int pad = static_cast<int>(length < kColumn ? kColumn - length : length == kColumn ? 1 : length - kColumn);
        const void *received = reinterpret_cast<const void *>(
            GetService_Received(LookedUp, i, ServiceFuncsCount, ServiceFuncs));
        tvxi_VxTrace_Send("    %s%*s= %p\n", name, pad, " ", received);
    }
}

// Checks each address of an event service in argument order; 0 after any complaint.
struct AddressArgument {
    const char *Name;
    // Only compared with null, never read through.
    const void *Address;
};
// N is deduced from the braced list at the call, so services with different numbers of addresses
// share this check. The loop does not stop at a null: two null addresses queue two messages.
template <size_t N>
int VxServices_CheckAddresses(uint32_t ServiceKey, const char *ServiceName,
                              const AddressArgument (&Arguments)[N])
{
    int result = 1;
    for (const AddressArgument &argument : Arguments) {
        // The null passed as the value makes the message show the null pointer text, and the 0
        // returned by BadStringArg becomes the result.
        if (!argument.Address)
            result = BadStringArg(ServiceKey, ServiceName, argument.Name, nullptr);
    }
    return result;
}

} // namespace

// ---- Service frame ----

bool tvxi_VxServices_IsLiveKey(uint32_t ServiceKey) { return tvxi_Model_InUse(ServiceKey); }

// Returns 0 so that a service can complain and fail in one return statement. The message is sent
// for no model, because the key does not lead to one; the key itself appears as a message
// argument.
int BadServiceKey(const char *ServiceName, uint32_t ServiceKey)
{
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 106, 0, TVX_MODEL_NONE,
                      tvxi_Text(ServiceName), ServiceKey);
    return 0;
}

// Turns the refused value into readable text, queues message 107 and returns 0 for the caller to
// pass on. Null, blank and unprintable values each get a fixed description instead of their
// content.
int BadStringArg(uint32_t ServiceKey, const char *ServiceName, const char *ArgumentName,
                 const char *Value)
{
    // A message text is cut at 1023 characters anyway; the rendering needs no more.
    char quoted[1024];
    const char *shown = kNullPointer;
    if (Value) {
        const char *p = Value;
        // The cast matters: isspace and isprint are undefined for negative values, which a plain
        // char above 127 can become.
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        // An empty string reaches its terminator at once and is therefore reported in the same way
        // as one made of blanks.
        if (!*p) {
            shown = "<Contains only whitespace>";
        } else if (!std::isprint(static_cast<unsigned char>(*p))) {
            shown = "'<Contains unprintable character(s)>'";
        } else {
            // Quotes the value from its start, leading blanks included. A long value is cut to fit
            // the buffer and then loses its closing quote, but it stays terminated.
            std::snprintf(quoted, sizeof quoted, "'%s'", Value);
            shown = quoted;
        }
    }
    const uint32_t format = tvxi_VxServices_IsLiveKey(ServiceKey) ? 3 : 0;
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 107, format, ServiceKey,
                      tvxi_Text(ServiceName), tvxi_Text(ArgumentName), shown);
    return 0;
}

int BadIntArg(uint32_t ServiceKey, const char *ServiceName, const char *ArgumentName,
              uint32_t Value)
{
    char shown[32];
    // Shows the value in decimal and hexadecimal: 16 becomes "16 (0x10)", while 0 becomes "0 (0)"
    // because %#x adds no prefix to zero. The longest text, for 4294967295, has 23 characters.
    std::snprintf(shown, sizeof shown, "%u (%#x)", Value, Value);
    const uint32_t format = tvxi_VxServices_IsLiveKey(ServiceKey) ? 3 : 0;
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 107, format, ServiceKey,
                      tvxi_Text(ServiceName), tvxi_Text(ArgumentName), shown);
    return 0;
}

// More than a query: on true it also points the shared tvxi_VxTrace_File at the file of the
// model's template. Call it before the model's enter and exit lines are written, and keep the
// answer for both. On false the shared file is left as it was.
bool tvxi_VxServices_Traced(uint32_t ServiceKey)
{
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return false;
    const TemplateRecord &tpl = VxServices_Template(ServiceKey);
    if (!(tpl.Flags & kTemplateTraced))
        return false;
    // Several models can be traced to different files, so the file is selected anew on every
    // traced service call.
    tvxi_VxTrace_File = tpl.TraceFile;
    return true;
}

// The order of the conditions counts: the record is read only for a live key, and
// tvxi_MLog_StartRecord is reached only when the model's log flag is set. After true, the caller
// writes the rest of the line and its newline.
bool tvxi_VxServices_StartLog(uint32_t ServiceKey)
{
    return tvxi_VxServices_IsLiveKey(ServiceKey) &&
           (tvxi_Models.Records[ServiceKey].ServiceFlags & kServiceLogOn) &&
           tvxi_MLog_StartRecord(ServiceKey);
}

// ---- Getter ----

int txvr_Model_GetService(uint32_t ServiceKey, const char *ServiceVersion, uint32_t ServiceCount,
                          const char *const *ServiceNames, uint32_t ServiceFuncsCount,
                          void *const *ServiceFuncs)
{
    TVX_SHARED_ENTER("txvi_Model_GetService", "(%#x, '%s', %u, %p, %u, %p)\n", ServiceKey,
                     tvxi_Text(ServiceVersion), ServiceCount, static_cast<const void *>(ServiceNames),
                     ServiceFuncsCount, static_cast<const void *>(ServiceFuncs));
    int result = 0;
    // A dead key does not return early, so the shared exit line at the end pairs with the enter
    // line in every case.
    if (!tvxi_VxServices_IsLiveKey(ServiceKey)) {
        BadServiceKey(kGetService, ServiceKey);
    } else {
        const bool traced = tvxi_VxServices_Traced(ServiceKey);
        if (traced)
            tvxi_VxTrace_ModelEnter(kGetService, "(%#x, '%s', %u, %p, %u, %p)\n", ServiceKey,
                                    tvxi_Text(ServiceVersion), ServiceCount,
                                    static_cast<const void *>(ServiceNames), ServiceFuncsCount,
                                    static_cast<const void *>(ServiceFuncs));
        const bool lookedUp = GetService_ArgsValid(ServiceKey, ServiceVersion, ServiceCount,
                                                   ServiceNames, ServiceFuncsCount, ServiceFuncs);
        // Stays 0 when the arguments were refused, and the model's variables are then left
        // untouched.
        if (lookedUp)
            result = GetService_Lookup(ServiceKey, ServiceCount, ServiceNames, ServiceFuncs);
        // Logged after the lookup because the line contains the functions received and the result.
        // Refused requests are logged as well, with null for each function.
        if (tvxi_VxServices_StartLog(ServiceKey))
            GetService_Log(result, lookedUp, ServiceVersion, ServiceCount, ServiceNames,
                           ServiceFuncsCount, ServiceFuncs);
        if (traced) {
            tvxi_VxTrace_ModelExit(kGetService, "(XX, XX, XX, XX, XX) %u\n",
                                   static_cast<unsigned>(result));
            // Comes after the exit line and uses the file selected when tracing was tested above.
            GetService_TraceDetails(lookedUp, ServiceCount, ServiceNames, ServiceFuncsCount,
                                    ServiceFuncs);
        }
    }
    TVX_SHARED_EXIT("txvi_Model_GetService", "(XX, XX, XX, XX, XX, XX) %u\n",
                    static_cast<unsigned>(result));
    return result;
}

// ---- Event services ----

int txvr_Event_DefineOutput(uint32_t ServiceKey, uint32_t *Port, uint32_t *Value,
                            uint32_t *DelayHigh, uint32_t *DelayLow, uint32_t *DelayType)
{
    const char *const kName = "txvr_Event_DefineOutput";
    // The key is tested before anything else, since the steps below index the model's record with
    // it. A dead key leaves no trace line, log line or stored address.
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p, %p, %p, %p, %p)\n", ServiceKey,
                                static_cast<void *>(Port), static_cast<void *>(Value),
                                static_cast<void *>(DelayHigh), static_cast<void *>(DelayLow),
                                static_cast<void *>(DelayType));
    // The names given here are the ones shown in the complaints. A failed check only sets the
    // result to 0; the function goes on to store, log and trace.
    const int result = VxServices_CheckAddresses(ServiceKey, kName,
                                                 {{"OutputEventPort", Port},
                                                  {"OutputEventValue", Value},
                                                  {"OutputEventDelayHigh", DelayHigh},
                                                  {"OutputEventDelayLow", DelayLow},
                                                  {"OutputEventDelayType", DelayType}});
    // Stored as given, null ones too: the model may still fill in what it lacks.
    OutputEventList &list = tvxi_Models.Records[ServiceKey].Loop->Outputs;
    // Only the addresses are kept, not the contents, so the arrays remain the model's and must
    // outlive their use through this record. A later call replaces all five, including with nulls.
    list.Port = Port;
    list.Value = Value;
    list.DelayHigh = DelayHigh;
    list.DelayLow = DelayLow;
    list.DelayType = DelayType;
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SEDO %s,%s,%s,%s,%s%s\n", tvxi_MLog_VN(Port), tvxi_MLog_VN(Value), tvxi_MLog_VN(DelayHigh), tvxi_MLog_VN(DelayLow),
                        tvxi_MLog_VN(DelayType), tvxi_MLog_Mark(result));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX, XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

// Follows the same steps as txvr_Event_DefineOutput: key, trace, address check, store, log. With
// one null address the call returns 0, yet both addresses are stored.
int txvr_Event_DefineWakeup(uint32_t ServiceKey, uint32_t *DelayHigh, uint32_t *DelayLow)
{
    const char *const kName = "txvr_Event_DefineWakeup";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p, %p)\n", ServiceKey, static_cast<void *>(DelayHigh),
                                static_cast<void *>(DelayLow));
    const int result = VxServices_CheckAddresses(
        ServiceKey, kName, {{"WakeupEventDelayHigh", DelayHigh}, {"WakeupEventDelayLow", DelayLow}});
    WakeupEventList &list = tvxi_Models.Records[ServiceKey].Loop->Wakeups;
    list.DelayHigh = DelayHigh;
    list.DelayLow = DelayLow;
    // Asked after the store, so the log line describes what the record now holds, together with
    // the check's result.
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SEDWa %s,%s%s\n", tvxi_MLog_VN(DelayHigh), tvxi_MLog_VN(DelayLow), tvxi_MLog_Mark(result));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

// Keeps the window array and its index array together in the model's record, replacing the pair
// from an earlier call. Null addresses are reported and stored as in the other event services.
int txvr_Event_DefineWindow(uint32_t ServiceKey, uint32_t *Window, uint32_t *ArrayIndex)
{
    const char *const kName = "txvr_Event_DefineWindow";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p, %p)\n", ServiceKey, static_cast<void *>(Window),
                                static_cast<void *>(ArrayIndex));
    const int result = VxServices_CheckAddresses(ServiceKey, kName,
                                                 {{"Window", Window}, {"ArrayIndex", ArrayIndex}});
    // Loop is followed without a test, so a live model must already have its loop record when it
    // calls an event service.
    WindowEventList &list = tvxi_Models.Records[ServiceKey].Loop->Windows;
    list.Window = Window;
    list.ArrayIndex = ArrayIndex;
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SEDWi %s,%s%s\n", tvxi_MLog_VN(Window), tvxi_MLog_VN(ArrayIndex), tvxi_MLog_Mark(result));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}
