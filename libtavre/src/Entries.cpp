// Entries: the version-1 vector, the by-name table and tvx_Session_GetFunction.
//
// Owns the two ways a host binds the session library: the exported version-1 vector of
// 153 slots (tvx_TAVRE_EPs), and the table of 117 names that tvx_Session_GetFunction
// searches.  Both are made from the client slot order of tvx_ep.h.  Every slot a host
// receives holds a callable function: unknown names get Entries_Stub, which reports the
// call.  Also holds the seven functions that only the version-1 vector reaches.

#include "Entries.h"

#include <algorithm>
#include <cstdarg>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Frame.h"
#include "Message.h"
#include "Trace.h"
#include "tvx_ep.h"

namespace {

// Name is the spelling the macro turned into a string literal, so it lives as long as the library
// and is never copied or freed.
struct NamedEntry {
    const char *Name;
    tvx_Function Function;
};

// Must equal the number of ENTRIES_ROW_ lines that TVX_EP_LIST expands to. One more would write
// past Rows, and one fewer would leave a row with a null Name for the strcmp of the sort to read.
constexpr unsigned kByNameCount = 117;
// With 153 slots in the vector, slots 103 to 152 are the 50 that keep BadProvide_Stub.
constexpr unsigned kVersion1Functions = 103; // slots 0 to 102 of the client order

// The by-name table: every function of the client order but the version-1-only ones,
// sorted byte-wise once, when the library is loaded.
struct ByNameTable {
    std::array<NamedEntry, kByNameCount> Rows;
    ByNameTable()
    {
        unsigned n = 0;
// The key and the address come from the same token, so they cannot drift apart. The cast drops the
// signature, and a caller must cast back to the real one before calling.
#define ENTRIES_ROW_(slot, name, ret, params) Rows[n++] = {#name, reinterpret_cast<tvx_Function>(&name)};
// Expands to nothing, which keeps version-1-only functions out of the table; asking for one by
// name counts as unknown.
#define ENTRIES_V1_(slot, name)
        TVX_EP_LIST(ENTRIES_ROW_, ENTRIES_V1_)
#undef ENTRIES_ROW_
#undef ENTRIES_V1_
        std::sort(Rows.begin(), Rows.end(),
                  [](const NamedEntry &a, const NamedEntry &b) { return std::strcmp(a.Name, b.Name) < 0; });
    }
};

// Constant once built, so lookups only read it.
const ByNameTable Entries_FuncTable;

// Binary search for an exact, case-sensitive match; null when there is none. It relies on the
// constructor having sorted with the same strcmp order. Name must not be null, which
// tvx_Session_GetFunction checks before calling.
tvx_Function Entries_Lookup(const char *Name)
{
    const auto &rows = Entries_FuncTable.Rows;
    auto it = std::lower_bound(rows.begin(), rows.end(), Name, [](const NamedEntry &row, const char *key) {
        return std::strcmp(row.Name, key) < 0;
    });
    // lower_bound gives the first row not less than Name, so a miss lands on a neighbouring row or
    // on the end; hence the end test first and then the comparison for equality.
    if (it != rows.end() && std::strcmp(it->Name, Name) == 0)
        return it->Function;
    return nullptr;
}

// The version-1 vector: slots 0 to 102 in client order, then the stub.
struct Version1Vector {
    std::array<tvx_Function, kVersion1Slots> Slots;
    Version1Vector()
    {
        // Filled before the copy below, which overwrites only the front, so every later slot stays
        // callable.
        Slots.fill(reinterpret_cast<tvx_Function>(&BadProvide_Stub));
        // Starts uninitialised: the list must name each slot from 0 to 102, or the copy would take
        // an indeterminate pointer.
        tvx_Function clientOrder[TVX_EP_COUNT];
// Indexed by the slot number in the list, so the order of the list's lines does not matter here.
#define ENTRIES_SLOT_(slot, name, ret, params) clientOrder[slot] = reinterpret_cast<tvx_Function>(&name);
// Unlike in the by-name table, version-1-only functions are stored too, each at its own slot.
#define ENTRIES_V1SLOT_(slot, name) clientOrder[slot] = reinterpret_cast<tvx_Function>(&name);
        TVX_EP_LIST(ENTRIES_SLOT_, ENTRIES_V1SLOT_)
#undef ENTRIES_SLOT_
#undef ENTRIES_V1SLOT_
        std::copy(clientOrder, clientOrder + kVersion1Functions, Slots.begin());
    }
};

const Version1Vector TAVRE_EPs;

constexpr const char kOwnName[] = "tvx_Session_GetFunction";
constexpr unsigned kErrorTextLines = 3;

// Collects the lines of one tvx_Session_GetFunction call: every line goes to the API
// trace file; ErrorText receives those the caller asked for.
class GetFunctionReport {
public:
    explicit GetFunctionReport(char **ErrorText) : ErrorText_(ErrorText) {}

    // The format attribute counts the implicit this as argument 1, so Format is 3 and the variable
    // arguments start at 4.
    void Line(bool ToErrorText, const char *Format, ...) __attribute__((format(printf, 3, 4)))
    {
        // A longer line is cut to 1023 characters plus the terminating NUL.
        char line[1024];
        va_list args;
        va_start(args, Format);
        std::vsnprintf(line, sizeof line, Format, args);
        va_end(args);
        // Passed through "%s" so that a percent sign in a requested name is not read as a
        // conversion.
        tvxi_Trace_Send("%s", line);
        if (ToErrorText)
            Text_ += line;
    }

    // Hands the collected text to the caller, who frees it with free().
    void Deliver()
    {
        // With nothing to hand over, *ErrorText keeps the null that tvx_Session_GetFunction stored
        // at its start. The same holds when malloc fails; the return value still tells of the
        // error.
        if (!ErrorText_ || Text_.empty())
            return;
        char *text = static_cast<char *>(std::malloc(Text_.size() + 1));
        if (!text)
            return;
        std::memcpy(text, Text_.c_str(), Text_.size() + 1);
        *ErrorText_ = text;
    }

private:
    // May be null when the caller wants no text; the lines still reach the trace.
    char **ErrorText_;
    std::string Text_;
};

// Shared refusal of the version-1-only functions. They set their outputs first, then call this,
// then return tvxi_Message_Pending.
void Entries_QueueV1Only()
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 102, 0, TVX_MODEL_NONE, "MinMax");
}

} // namespace

// Hosts index this array directly, so a slot's position is part of the binary interface and must
// not move.
extern "C" TVX_API const tvx_Function *const tvx_TAVRE_EPs = TAVRE_EPs.Slots.data();

// Stands in for functions of any signature, so it takes no parameters and looks at no arguments.
int Entries_Stub(void)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE,
                      "Application called a non-existent TAVRE Interface function.\n"
                      "Check that you have the correct version of libtavre.\n");
    return static_cast<int>(tvxi_Message_Pending);
}

// Fills the vector's slots past the version-1 functions. It differs from Entries_Stub in its
// advice: the function has to be fetched by name.
int BadProvide_Stub(void)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE,
                      "Application called a Version 2 or greater TAVRE Interface function\n"
                      "without getting the function pointer using tvx_Session_GetFunction.\n"
                      "Check that the application has been integrated with the version 2\n"
                      "file tvx_tavre_option2");
    return static_cast<int>(tvxi_Message_Pending);
}

// Returns 0 only when no non-empty name was unknown. On a 1 caused by unknown names, Funcs is
// still completely filled, with the found functions in place and Entries_Stub elsewhere.
int tvx_Session_GetFunction(const char *InterfaceVersion, uint32_t NamesCount,
                            const char *const *Names, uint32_t FuncsCount, tvx_Function *Funcs,
                            char **ErrorText)
try {
    (void)InterfaceVersion; // checked by tvx_Session_Begin, not here
    if (ErrorText)
        *ErrorText = nullptr;
    GetFunctionReport report(ErrorText);

    if (NamesCount != FuncsCount || !Names) {
        // FuncsCount, not NamesCount, bounds the writes because it describes Funcs: with 5 names
        // and 3 functions, exactly 3 stubs are stored.
        if (Funcs)
            for (uint32_t i = 0; i < FuncsCount; ++i)
                Funcs[i] = reinterpret_cast<tvx_Function>(&Entries_Stub);
        if (NamesCount != FuncsCount)
            report.Line(true, "TAVRE Function %s: NamesCount %u and FuncsCount %u do not match\n", kOwnName,
                        NamesCount, FuncsCount);
        // Can follow the mismatch line, so one call may report both errors.
        if (!(Names && Funcs))
            report.Line(true, "Bad argument to TAVRE function %s: Names = %p, Funcs = %p\n", kOwnName,
                        static_cast<const void *>(Names), static_cast<void *>(Funcs));
        report.Deliver();
        return 1;
    }
    // Here the counts match and Names is not null. A null Funcs is an error even when both counts
    // are 0.
    if (!Funcs) {
        report.Line(true, "Bad argument to TAVRE function %s: Names = %p, Funcs = %p\n", kOwnName,
                    static_cast<const void *>(Names), static_cast<void *>(Funcs));
        report.Deliver();
        return 1;
    }

    unsigned unknown = 0;
    for (uint32_t i = 0; i < NamesCount; ++i) {
        const char *name = Names[i];
        // A null or empty name gets the stub without a report and does not count as unknown, so it
        // alone does not make the call fail.
        if (!name || !*name) {
            Funcs[i] = reinterpret_cast<tvx_Function>(&Entries_Stub);
            continue;
        }
        tvx_Function found = Entries_Lookup(name);
        if (found) {
            Funcs[i] = found;
            continue;
        }
        Funcs[i] = reinterpret_cast<tvx_Function>(&Entries_Stub);
        // Tested before the increment, so the counts 0, 1 and 2 pass: of five unknown names, three
        // reach ErrorText and all five reach the trace.
        report.Line(unknown < kErrorTextLines, "TAVRE Function %s: Name '%s' is unknown by TAVRE\n", kOwnName,
                    name);
        ++unknown;
    }
    if (unknown == 0)
        return 0;
    // Sent to ErrorText whatever the number of unknown names, so the advice is not lost to the
    // limit of three.
    report.Line(true, "Application requested a non-existent TAVRE Interface function.\n"
                      "Check that you have the most recent version of libtavre.\n");
    report.Deliver();
    return 1;
} TVX_FRAME_GUARD_RETURN(1)

// ---- Functions of the version-1 vector only: min/max simulation is not supported -------

int tvx_Constraint_GetType(uint32_t ModelId, uint32_t ConstraintIndex, uint32_t *Type)
try {
    TVX_FRAME_ENTER("tvx_Constraint_GetType", "(%#x, %u, %p)\n", ModelId, ConstraintIndex,
                    static_cast<void *>(Type));
    // Outputs get a defined value before the message is queued, so a caller that ignores the
    // result does not read an unset variable.
    if (Type)
        *Type = TVX_MODEL_NONE;
    Entries_QueueV1Only();
    TVX_FRAME_EXIT("tvx_Constraint_GetType", "(XX, XX, %#x) %u\n", Type ? *Type : 0u, tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
} TVX_FRAME_GUARD

int tvx_Model_GetHazardDetectMode(uint32_t ModelId, uint32_t *Mode)
try {
    TVX_FRAME_ENTER("tvx_Model_GetHazardDetectMode", "(%#x, %p)\n", ModelId, static_cast<void *>(Mode));
    // The value left here is 1, not 0; the exit trace prints 0 only when Mode is null.
    if (Mode)
        *Mode = 1;
    Entries_QueueV1Only();
    TVX_FRAME_EXIT("tvx_Model_GetHazardDetectMode", "(XX, %u) %u\n", Mode ? *Mode : 0u, tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
} TVX_FRAME_GUARD

int tvx_Model_GetMMOutputEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Ports,
                                const uint32_t **Values, const uint32_t **Delays)
try {
    TVX_FRAME_ENTER("tvx_Model_GetMMOutputEvents", "(%#x, %p, %p, %p, %p)\n", ModelId,
                    static_cast<void *>(Count), static_cast<void *>(Ports), static_cast<void *>(Values),
                    static_cast<void *>(Delays));
    // Each output pointer may be null independently of the others. A zero count goes with null
    // arrays, so a loop over the events does nothing.
    if (Count)
        *Count = 0;
    if (Ports)
        *Ports = nullptr;
    if (Values)
        *Values = nullptr;
    if (Delays)
        *Delays = nullptr;
    Entries_QueueV1Only();
    TVX_FRAME_EXIT("tvx_Model_GetMMOutputEvents", "(XX, 0, NULL, NULL, NULL) %u\n", tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
} TVX_FRAME_GUARD

int tvx_Model_GetReleasedMMEvents(uint32_t ModelId, uint32_t *Count, const uint32_t **Events)
try {
    TVX_FRAME_ENTER("tvx_Model_GetReleasedMMEvents", "(%#x, %p, %p)\n", ModelId, static_cast<void *>(Count),
                    static_cast<void *>(Events));
    if (Count)
        *Count = 0;
    if (Events)
        *Events = nullptr;
    Entries_QueueV1Only();
    TVX_FRAME_EXIT("tvx_Model_GetReleasedMMEvents", "(XX, 0, NULL) %u\n", tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
} TVX_FRAME_GUARD

int tvx_Model_SetHazardDetectMode(uint32_t ModelId, uint32_t Mode)
try {
    TVX_FRAME_ENTER("tvx_Model_SetHazardDetectMode", "(%#x, %u)\n", ModelId, Mode);
    // Mode is traced but not stored.
    Entries_QueueV1Only();
    TVX_FRAME_EXIT("tvx_Model_SetHazardDetectMode", "(XX, XX) %u\n", tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
} TVX_FRAME_GUARD

int tvx_Session_SetCallBackFunc(uint32_t Kind, tvx_Function Function)
try {
    TVX_FRAME_ENTER("tvx_Session_SetCallBackFunc", "(%u, %p)\n", Kind, reinterpret_cast<void *>(Function));
    // The callback is not kept, so registering it here has no later effect.
    Entries_QueueV1Only();
    TVX_FRAME_EXIT("tvx_Session_SetCallBackFunc", "(XX, XX) %u\n", tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
} TVX_FRAME_GUARD

int tvx_Model_SetMMPortValues(uint32_t ModelId, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
try {
    // The one version-1-only function that does work instead of queuing message 102: the values
    // are set as ordinary port values, and the result is that of tvx_Model_SetPortValues.
    return tvx_Model_SetPortValues(ModelId, Count, Ports, Values);
} TVX_FRAME_GUARD
