/*
 * udz_entries.cpp - the second interface of the kt51 model library, for mixed-language
 * simulators: the exported entry Udz_Entry and the 34 entries it hands back.
 *
 * Owns the second-interface tables as Udz_Entry bound them (each port's type and value
 * width, checked against the port table) and the entries of its own: simulator
 * identification, the evaluation variants over the simulator's value areas, the event
 * getters, time, versions and place-holders.  Sixteen entries are the first
 * interface's own functions; creation, elaboration and restore share its bodies.  No
 * entry that creates, restores, elaborates or evaluates runs while a session library
 * holds the library in the first mode.  Never lets an exception out; never reads a
 * simulator area that was not bound, nor past the width it was bound with.
 */
#include "udz_entries.h"

#include "rt/qtr_rt.h"
#include "tvk_eval.h"
#include "tvk_instance.h"
#include "tvk_map.h"
#include "tvk_model.h"
#include "tvk_msg.h"
#include "tvk_save.h"
#include "tvk_vx.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

const char kUdzUnknownSimulator[] = "Unknown Simulator Type. Model will not run \n";
const char kUdzNoConversion[] = "Could not determine value conversion function";

namespace {

/* A port as the second interface reaches it; type UDZ_TYPE_NONE for a port it does not
 * reach on its own. */
struct UdzPort {
    uint32_t type;
    uint32_t size;
};

struct UdzTables {
    UdzPort port[TAVREPORTCOUNT];
};

UdzTables &tables()
{
    static UdzTables t{};
    return t;
}

/* A port row is taken only when its bits are ports of the same direction and, for an
 * output, lie in consecutive output slots: its value area is one run of values. */
UdzPort checkedPort(uint32_t p)
{
    const TavrePortRow &row = TavrePort[p];
    const bool known =
        row.udzType == UDZ_TYPE_BIT || row.udzType == UDZ_TYPE_VECTOR || row.udzType == UDZ_TYPE_STRENGTH;
    if (!known || row.udzSize == 0 || row.udzSize > TAVREPORTCOUNT - p ||
        (row.udzType != UDZ_TYPE_VECTOR && row.udzSize != 1))
        return UdzPort{UDZ_TYPE_NONE, 0};
    const bool in = TAVREINDEX2INPORT[p] != QTR_NONE;
    const uint32_t outSlot = TAVREINDEX2OUTPORT[p];
    for (uint32_t b = 1; b < row.udzSize; ++b) {
        const uint32_t q = p + b;
        if ((TAVREINDEX2INPORT[q] != QTR_NONE) != in)
            return UdzPort{UDZ_TYPE_NONE, 0};
        if (outSlot == QTR_NONE ? TAVREINDEX2OUTPORT[q] != QTR_NONE : TAVREINDEX2OUTPORT[q] != outSlot + b)
            return UdzPort{UDZ_TYPE_NONE, 0};
    }
    return UdzPort{row.udzType, row.udzSize};
}

void bindTables()
{
    for (uint32_t p = 0; p < TAVREPORTCOUNT; ++p)
        tables().port[p] = checkedPort(p);
}

const char *portName(uint32_t port) { return port < TAVREPORTCOUNT ? TavrePort[port].name : "?"; }

/* An error of the second interface's own, as the model's error message. */
__attribute__((format(printf, 2, 3))) void complain(uint32_t modelId, const char *format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Tavre_Error_Message(modelId, text);
}

/* A bit of an input area whose code is none of its form's values: it is read as X, as
 * the first interface reads a value that is no logic value, and said so. */
void warnCode(uint32_t modelId, uint32_t port, uint32_t code, const char *form)
{
    char text[200];
    std::snprintf(text, sizeof text, "Evaluate: port %u (%s) holds %u, which is not a %s value; it is read as X",
                  port, portName(port), code, form);
    Tavre_Warning_Message(modelId, text);
}

/* Whether a strength byte stands for a state: one below the runtime's table whose
 * character is one of the seven states. */
bool knownStrength(uint8_t strength)
{
    return strength < QTR_XMVL9_SIZE && Xmvl9[strength] && std::strchr("01XLHWZ", Xmvl9[strength]);
}

/* Whether a conversion leads from the simulator's form of a value to the port's. */
enum class Fit { Conversion, Strength, None };

Fit conversionFor(uint32_t portType, uint32_t simulatorType, uint32_t *conversion)
{
    const bool plain = portType == UDZ_TYPE_BIT || portType == UDZ_TYPE_VECTOR;
    const bool strength = portType == UDZ_TYPE_STRENGTH;
    if (!plain && !strength)
        return Fit::None;
    switch (simulatorType) {
    case UDZ_SIM_WORD_PAIRS: *conversion = KT51_UDZ_WORD_PAIRS; return Fit::Conversion;
    case UDZ_SIM_VHDL_LOGIC: *conversion = KT51_UDZ_VHDL; return Fit::Conversion;
    case UDZ_SIM_STRENGTH:
        if (plain)
            return Fit::Strength;
        *conversion = KT51_UDZ_STRENGTH;
        return Fit::Conversion;
    default: return Fit::None;
    }
}

/* The nine VHDL logic codes are 0 ('U') to 8 ('-'). */
constexpr uint8_t kVhdlLastCode = 8;

/* A runtime scalar (0, 1, Z, X) as an interface logic value. */
constexpr uint32_t kScalarLogic[4] = {TVX_LOGIC_0, TVX_LOGIC_1, TVX_LOGIC_Z, TVX_LOGIC_X};

/* Reads the simulator's area of `port` and stores each bit for the next evaluation. */
void readInput(Kt51Instance &inst, uint32_t port)
{
    const Kt51UdzInput &in = inst.udzIn[port];
    uint8_t bytes[32];
    for (uint32_t first = 0; first < in.width; first += 32) {
        const uint32_t n = std::min(in.width - first, 32u);
        switch (in.conversion) {
        case KT51_UDZ_WORD_PAIRS: {
            const Udz_WordPair &pair = static_cast<const Udz_WordPair *>(in.area)[first / 32];
            const QtrVec word{pair.Unknown, pair.Value};
            tavreConvertWordPairs(&word, n, bytes);
            break;
        }
        case KT51_UDZ_VHDL: tavreConvertVhdl(static_cast<const uint8_t *>(in.area) + first, n, bytes); break;
        default: std::memcpy(bytes, static_cast<const uint8_t *>(in.area) + first, n); break;
        }
        if (in.conversion != KT51_UDZ_WORD_PAIRS)
            for (uint32_t b = 0; b < n; ++b) {
                const uint8_t code = static_cast<const uint8_t *>(in.area)[first + b];
                if (in.conversion == KT51_UDZ_VHDL ? code > kVhdlLastCode : !knownStrength(code))
                    warnCode(inst.modelId, port + first + b, code,
                             in.conversion == KT51_UDZ_VHDL ? "VHDL logic" : "strength");
            }
        for (uint32_t b = 0; b < n; ++b) {
            const uint32_t logic =
                in.conversion == KT51_UDZ_STRENGTH ? qtrStrengthLogic(bytes[b]) : kScalarLogic[bytes[b] & 3u];
            kt51StoreInput(inst, TAVREINDEX2INPORT[port + first + b], logic);
        }
    }
}

/* The changed ports of an evaluation; false for a count without a list. */
bool readChangedPorts(Kt51Instance &inst, uint32_t count, const uint32_t *ports)
{
    if (count && !ports) {
        complain(inst.modelId, "Evaluate: %u changed ports without a port list", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t port = ports[i];
        if (port >= TAVREPORTCOUNT || inst.udzIn[port].conversion == KT51_UDZ_UNBOUND) {
            complain(inst.modelId, "Evaluate: port %u (%s) has no input place-holder; it is ignored", port,
                     portName(port));
            continue;
        }
        readInput(inst, port);
    }
    return true;
}

uint64_t timeOf(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }

uint32_t evaluate(const char *entry, void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t TargetHigh,
                  uint32_t TargetLow, uint32_t Bounded, uint32_t ChangedCount, const uint32_t *ChangedPorts,
                  uint32_t *OutputCount, uint32_t *WakeupCount, uint32_t *WindowCount, bool dc)
{
    for (uint32_t *count : {OutputCount, WakeupCount, WindowCount})
        if (count)
            *count = 0;
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || tvkWrongMode(true, inst->modelId, entry))
        return 0;
    return tvkGuard(entry, inst->modelId, [&]() -> uint32_t {
        if (!readChangedPorts(*inst, ChangedCount, ChangedPorts))
            return 0;
        return kt51UdzEvaluate(*inst, timeOf(TimeHigh, TimeLow), timeOf(TargetHigh, TargetLow), Bounded != 0, dc,
                               OutputCount, WakeupCount, WindowCount);
    });
}

/* Hands out `count` and two arrays, or 0 and nulls for an unknown instance. */
uint32_t handOut(bool ok, uint32_t count, const uint32_t *a, const uint32_t *b, uint32_t *Count,
                 const uint32_t **A, const uint32_t **B)
{
    if (Count)
        *Count = ok ? count : 0;
    if (A)
        *A = ok ? a : nullptr;
    if (B)
        *B = ok ? b : nullptr;
    return ok ? 1 : 0;
}

} // namespace

/* ---- Entries of the second interface's own ----------------------------------------------- */

extern "C" {

static uint32_t Udz_Model_DCEvaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t TargetHigh,
                                     uint32_t TargetLow, uint32_t Bounded, uint32_t ChangedCount,
                                     const uint32_t *ChangedPorts, uint32_t *OutputCount, uint32_t *WakeupCount,
                                     uint32_t *WindowCount)
{
    TvkEntryTrace trace(__func__);
    return evaluate(__func__, ModelData, TimeHigh, TimeLow, TargetHigh, TargetLow, Bounded, ChangedCount,
                    ChangedPorts, OutputCount, WakeupCount, WindowCount, true);
}

static uint32_t Udz_Model_Evaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t TargetHigh,
                                   uint32_t TargetLow, uint32_t Bounded, uint32_t ChangedCount,
                                   const uint32_t *ChangedPorts, uint32_t *OutputCount, uint32_t *WakeupCount,
                                   uint32_t *WindowCount)
{
    TvkEntryTrace trace(__func__);
    return evaluate(__func__, ModelData, TimeHigh, TimeLow, TargetHigh, TargetLow, Bounded, ChangedCount,
                    ChangedPorts, OutputCount, WakeupCount, WindowCount, false);
}

/* Creation, elaboration and restore are the first interface's, after the check that the
 * library is in the second mode. */
static uint32_t Udz_Model_Create(uint32_t ModelId, void *, uint32_t FirstInstance, void **ModelData)
{
    TvkEntryTrace trace(__func__);
    return kt51ModelCreate(true, __func__, ModelId, FirstInstance, ModelData);
}

static uint32_t Udz_Model_Initialize(void *ModelData)
{
    TvkEntryTrace trace(__func__);
    return kt51ModelInitialize(true, __func__, ModelData);
}

static uint32_t Udz_Model_Restore(uint32_t ModelId, void *, uint32_t FirstInstance, uint32_t SaveSetCount,
                                  const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData)
{
    TvkEntryTrace trace(__func__);
    return kt51ModelRestore(true, __func__, ModelId, FirstInstance, SaveSetCount, SaveSets, SaveSetSizes,
                            ModelData);
}

static uint32_t Udz_ExchangeLogos(const char *SimulatorLogo, const char **ModelLogo)
{
    TvkEntryTrace trace(__func__);
    if (ModelLogo)
        *ModelLogo = qtrTavreCompilerVersion();
    for (const char *known : {UDZ_SIMULATOR_VERILOG, UDZ_SIMULATOR_VHDL})
        if (SimulatorLogo && std::strcmp(SimulatorLogo, known) == 0)
            return 1;
    std::fputs(kUdzUnknownSimulator, stdout);
    std::fflush(stdout);
    return 0;
}

static uint32_t Udz_ExchangeInfo(const char *)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

static uint32_t Udz_Model_EndElaboration(void *)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

static uint32_t Udz_Model_GetTime(void *ModelData, uint32_t *TimeHigh, uint32_t *TimeLow)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    const uint64_t time = inst ? kt51UdzTime(*inst) : 0;
    if (TimeHigh)
        *TimeHigh = uint32_t(time >> 32);
    if (TimeLow)
        *TimeLow = uint32_t(time);
    return inst ? 1 : 0;
}

static uint32_t Udz_Model_SetTime(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || tvkWrongMode(true, inst->modelId, __func__))
        return 0;
    return tvkGuard(__func__, inst->modelId,
                    [&]() -> uint32_t { return kt51UdzSetTime(*inst, timeOf(TimeHigh, TimeLow)); });
}

static uint32_t Udz_Model_GetPortEvents(void *ModelData, uint32_t *Count, const uint32_t **Ports,
                                        const uint32_t **Values)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    return inst ? handOut(true, inst->udzOutputs, inst->evPort.data(), inst->evValue.data(), Count, Ports, Values)
                : handOut(false, 0, nullptr, nullptr, Count, Ports, Values);
}

static uint32_t Udz_Model_GetWakeupEvents(void *ModelData, uint32_t *Count, const uint32_t **DelayHigh,
                                          const uint32_t **DelayLow)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    return inst ? handOut(true, inst->udzWakeups, inst->wakeHigh, inst->wakeLow, Count, DelayHigh, DelayLow)
                : handOut(false, 0, nullptr, nullptr, Count, DelayHigh, DelayLow);
}

static uint32_t Udz_Model_GetWindowEvents(void *ModelData, uint32_t *Count, const uint32_t **Windows,
                                          const uint32_t **ArrayIndexes)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    return inst ? handOut(true, inst->udzWindows, inst->evWindow.data(), inst->evArrayIndex.data(), Count, Windows,
                          ArrayIndexes)
                : handOut(false, 0, nullptr, nullptr, Count, Windows, ArrayIndexes);
}

static uint32_t Udz_Model_GetVersion(uint32_t, void *, const char **ModelVersion, const char **InterfaceVersion)
{
    TvkEntryTrace trace(__func__);
    if (ModelVersion)
        *ModelVersion = Model_Version;
    if (InterfaceVersion)
        *InterfaceVersion = UDZ_INTERFACE_VERSION;
    return 1;
}

static uint32_t Udz_Port_GetOutputPlaceHolder(void *ModelData, uint32_t PortIndex, const uint32_t **Values)
{
    TvkEntryTrace trace(__func__);
    if (Values)
        *Values = nullptr;
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Values || PortIndex >= TAVREPORTCOUNT)
        return 0;
    const uint32_t slot = TAVREINDEX2OUTPORT[PortIndex];
    const UdzPort &p = tables().port[PortIndex];
    if (slot == QTR_NONE || p.type == UDZ_TYPE_NONE)
        return 0;
    /* The area starts from what the host was told (after a restore, say); while a step
     * keeps its findings for the next evaluation, that evaluation brings it up to date. */
    if (!inst->udzStepped)
        for (uint32_t b = 0; b < p.size; ++b)
            inst->udzOut[slot + b] = inst->out[slot + b].reported;
    *Values = &inst->udzOut[slot];
    return 1;
}

static uint32_t Udz_Window_GetOutputPlaceHolder(void *ModelData, uint32_t Window, uint32_t ArrayIndex,
                                                const uint32_t **Values)
{
    TvkEntryTrace trace(__func__);
    if (Values)
        *Values = nullptr;
    Kt51Instance *inst = kt51Instance(ModelData);
    const uint32_t elem = kt51WindowElement(Window, ArrayIndex);
    if (!inst || !Values || elem == QTR_NONE || TavreWindow[Window].udzType == UDZ_TYPE_NONE)
        return 0;
    *Values = &inst->winCur[inst->elemFirstValue[elem]];
    return 1;
}

static uint32_t Udz_Port_SetInputPlaceHolder(void *ModelData, uint32_t PortIndex, uint32_t SimulatorType,
                                             uint32_t Width, const void *Values)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst)
        return 0;
    const uint32_t id = inst->modelId;
    if (PortIndex >= TAVREPORTCOUNT) {
        complain(id, "Port_SetInputPlaceHolder: port %u does not exist", PortIndex);
        return 0;
    }
    if (TAVREINDEX2INPORT[PortIndex] == QTR_NONE) {
        complain(id, "Port_SetInputPlaceHolder: port %u (%s) is not an input", PortIndex, portName(PortIndex));
        return 0;
    }
    const UdzPort &p = tables().port[PortIndex];
    uint32_t conversion = KT51_UDZ_UNBOUND;
    switch (conversionFor(p.type, SimulatorType, &conversion)) {
    case Fit::Strength: tavreConvertStrength(id); return 0;
    case Fit::None: Tavre_Error_Message(id, kUdzNoConversion); return 0;
    case Fit::Conversion: break;
    }
    if (Width != p.size) {
        complain(id, "Port_SetInputPlaceHolder: port %u (%s) takes %u bits, not %u", PortIndex, portName(PortIndex),
                 p.size, Width);
        return 0;
    }
    if (!Values) {
        complain(id, "Port_SetInputPlaceHolder: port %u (%s) given no value area", PortIndex, portName(PortIndex));
        return 0;
    }
    inst->udzIn[PortIndex] = Kt51UdzInput{Values, conversion, Width};
    return 1;
}

static uint32_t Udz_Window_SetInputPlaceHolder(void *, uint32_t, uint32_t, const void *)
{
    TvkEntryTrace trace(__func__);
    return 1;
}

} // extern "C"

/* ---- The table ---------------------------------------------------------------------------- */

/* The second interface's names with the function behind each, in the interface's order:
 * X(second-interface name, function). */
#define UDZ_ENTRIES(X)                                                                                             \
    X(Udz_Attribute_GetValue, tvk_Attribute_GetValue) X(Udz_Attribute_SetValue, tvk_Attribute_SetValue)            \
    X(Udz_ModelMap_GetFieldCount, tvk_ModelMap_GetFieldCount) X(Udz_ModelMap_GetRowCount, tvk_ModelMap_GetRowCount) \
    X(Udz_ModelMap_GetStringValue, tvk_ModelMap_GetStringValue)                                                    \
    X(Udz_ModelMap_GetUnsignedValue, tvk_ModelMap_GetUnsignedValue)                                                \
    X(Udz_ModelMap_NameGetRow, tvk_ModelMap_NameGetRow) X(Udz_Model_Create, Udz_Model_Create)                      \
    X(Udz_Model_GetSimTimeUnit, tvk_Model_GetSimTimeUnit) X(Udz_Model_Initialize, Udz_Model_Initialize)            \
    X(Udz_Model_Release, tvk_Model_Release) X(Udz_Model_Restore, Udz_Model_Restore)                                \
    X(Udz_Model_Save, tvk_Model_Save) X(Udz_Model_SetSimTimeUnit, tvk_Model_SetSimTimeUnit)                        \
    X(Udz_Window_GetMonitorMode, tvk_Window_GetMonitorMode) X(Udz_Window_GetValue, tvk_Window_GetValue)            \
    X(Udz_Window_Release, tvk_Window_Release) X(Udz_Window_SetMonitorMode, tvk_Window_SetMonitorMode)              \
    X(Udz_Window_SetValue, tvk_Window_SetValue) X(Udz_Model_DCEvaluate, Udz_Model_DCEvaluate)                      \
    X(Udz_Model_Evaluate, Udz_Model_Evaluate) X(Udz_ExchangeLogos, Udz_ExchangeLogos)                              \
    X(Udz_ExchangeInfo, Udz_ExchangeInfo) X(Udz_Model_EndElaboration, Udz_Model_EndElaboration)                    \
    X(Udz_Model_GetTime, Udz_Model_GetTime) X(Udz_Model_GetPortEvents, Udz_Model_GetPortEvents)                    \
    X(Udz_Model_GetWakeupEvents, Udz_Model_GetWakeupEvents) X(Udz_Model_GetWindowEvents, Udz_Model_GetWindowEvents) \
    X(Udz_Model_GetVersion, Udz_Model_GetVersion) X(Udz_Model_SetTime, Udz_Model_SetTime)                          \
    X(Udz_Port_GetOutputPlaceHolder, Udz_Port_GetOutputPlaceHolder)                                                \
    X(Udz_Window_GetOutputPlaceHolder, Udz_Window_GetOutputPlaceHolder)                                            \
    X(Udz_Port_SetInputPlaceHolder, Udz_Port_SetInputPlaceHolder)                                                  \
    X(Udz_Window_SetInputPlaceHolder, Udz_Window_SetInputPlaceHolder)

namespace {

/* The interface's order, as udz.h writes it down. */
#define UDZ_HEADER_NAME(row, name, params) #name,
constexpr const char *kHeaderNames[] = {UDZ_ENTRY_LIST(UDZ_HEADER_NAME)};
#undef UDZ_HEADER_NAME
#define UDZ_TABLE_NAME(name, function) #name,
constexpr const char *kTableNames[] = {UDZ_ENTRIES(UDZ_TABLE_NAME)};
#undef UDZ_TABLE_NAME

constexpr bool sameNames(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr bool inHeaderOrder()
{
    for (size_t i = 0; i < UDZ_ENTRY_COUNT; ++i)
        if (!sameNames(kHeaderNames[i], kTableNames[i]))
            return false;
    return true;
}

static_assert(sizeof kTableNames / sizeof kTableNames[0] == UDZ_ENTRY_COUNT, "the second interface has 34 entries");
static_assert(inHeaderOrder(), "the entries come in the order of udz.h");

const char *const kNames[UDZ_ENTRY_COUNT] = {
#define UDZ_TABLE_NAME(name, function) #name,
    UDZ_ENTRIES(UDZ_TABLE_NAME)
#undef UDZ_TABLE_NAME
};

/* static_cast to the second interface's type checks every signature, the shared
 * functions' among them, at compile time. */
const tvx_Function kFunctions[UDZ_ENTRY_COUNT] = {
#define UDZ_TABLE_FUNCTION(name, function) reinterpret_cast<tvx_Function>(static_cast<name##_fn>(&function)),
    UDZ_ENTRIES(UDZ_TABLE_FUNCTION)
#undef UDZ_TABLE_FUNCTION
};

} // namespace

uint32_t udzEntry(uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount, const tvx_Function **Funcs)
{
    uint32_t bound = 0;
    try {
        bound = tvkBindSecondInterface();
        if (bound)
            bindTables();
    } catch (...) {
        std::fputs("Fatal: kt51: out of memory while binding \n", stdout);
        bound = 0;
    }
    if (NamesCount)
        *NamesCount = bound ? UDZ_ENTRY_COUNT : 0;
    if (Names)
        *Names = bound ? kNames : nullptr;
    if (FuncsCount)
        *FuncsCount = bound ? UDZ_ENTRY_COUNT : 0;
    if (Funcs)
        *Funcs = bound ? kFunctions : nullptr;
    return bound;
}

extern "C" __attribute__((visibility("default"))) uint32_t Udz_Entry(uint32_t *NamesCount, const char *const **Names,
                                                                     uint32_t *FuncsCount, const tvx_Function **Funcs)
{
    return udzEntry(NamesCount, Names, FuncsCount, Funcs);
}
