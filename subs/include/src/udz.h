/*
 * udz.h - the second interface of a model library, for mixed-language simulators.
 *
 * A simulator that runs Verilog and VHDL together binds a model library without the
 * session library: it looks up the library's one exported symbol Udz_Entry, which hands
 * back the names of the library's 34 second-interface entries with their functions,
 * identifies itself through Udz_ExchangeLogos, and then creates, elaborates and
 * evaluates model instances itself.  Values do not cross as (port, value) pairs: the
 * simulator binds its own value area to each input port (Udz_Port_SetInputPlaceHolder)
 * and lists the ports whose areas changed in every evaluation; it reads outputs and
 * windows from the areas the model hands out (Udz_Port_GetOutputPlaceHolder,
 * Udz_Window_GetOutputPlaceHolder).  The model prints its messages on standard output
 * ("Fatal: text \n", "Warning: ...", "Note: ...") and standard error ("Error: ...")
 * instead of queueing them, and finds its data files under $MIXEDHDL_PATH/<model>/Misc
 * ("./mixedhdlobjs/<model>/Misc" when MIXEDHDL_PATH is unset or empty).
 *
 * UDZ_ENTRY_LIST is the one place where the entry names, their order and their
 * signatures are written down.  Entries 0 to 18 are the very functions of the model's
 * first interface (tvk.h); see there for what they do.  Every entry returns a uint32_t,
 * non-zero for success; ModelData is the instance pointer Udz_Model_Create hands out.
 * Texts and arrays the model hands out stay the model's.
 */
#ifndef UDZ_H
#define UDZ_H

#include "tvk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Binding ------------------------------------------------------------------------ */

/* The exported symbol.  Writes the 34 entry names (in UDZ_ENTRY_LIST order) and the
 * parallel function array, and switches the library into its second-interface mode.
 * Non-zero for success; on a refusal the counts are 0 and the arrays NULL. */
#define UDZ_ENTRY_SYMBOL "Udz_Entry"
typedef uint32_t (*Udz_Entry_fn)(uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount,
                                 const tvx_Function **Funcs);

/* The simulators a model library knows, as they name themselves to Udz_ExchangeLogos:
 * a simulator whose top level is Verilog, and one whose top level is VHDL.  Any other
 * name is refused with "Unknown Simulator Type. Model will not run \n" on standard
 * output. */
#define UDZ_SIMULATOR_VERILOG "Udz Mixed-HDL Simulator (Verilog top) 1.0"
#define UDZ_SIMULATOR_VHDL "Udz Mixed-HDL Simulator (VHDL top) 1.0"

/* What Udz_Model_GetVersion answers as the interface version. */
#define UDZ_INTERFACE_VERSION "Udz Version 1.0"

/* ---- Types of ports and windows --------------------------------------------------------- */

/* A model port's or window's second-interface type: the model map's "UdzType" field of
 * the "Port" and "Window" tables.  The "Port" table's "UdzSize" says how many bits the
 * port's value area holds. */
#define UDZ_TYPE_NONE 0u     /* not reached on its own: a bit of a bus after the first */
#define UDZ_TYPE_BIT 1u      /* one 4-state bit */
#define UDZ_TYPE_VECTOR 2u   /* UdzSize bits: this port and the UdzSize-1 ports after it */
#define UDZ_TYPE_STRENGTH 3u /* one bit that takes a strength (an inout) */

/* How the simulator keeps an input's value in the area it binds. */
#define UDZ_SIM_WORD_PAIRS 1u  /* Udz_WordPair per 32 bits, bit 0 in the first pair's bit 0 */
#define UDZ_SIM_VHDL_LOGIC 2u  /* one byte per bit, bit 0 first: 0 'U', 1 'X', 2 '0', 3 '1',
                                  4 'Z', 5 'W', 6 'L', 7 'H', 8 '-' */
#define UDZ_SIM_STRENGTH 3u    /* one strength byte per bit, bit 0 first: 0 strong 0,
                                  1 strong 1, 3 strong X, 8 Z, 36 weak 0, 119 weak 1,
                                  46 weak X */

/* 32 bits of a 4-state vector: a bit reads value + 2 * unknown, so (0,0) is 0, (0,1) 1,
 * (1,0) Z and (1,1) X. */
typedef struct {
    uint32_t Unknown;
    uint32_t Value;
} Udz_WordPair;

/* Output and window value areas hold one interface logic value (0 to 8, as
 * tvx_types.h counts them) per bit, bit 0 first. */

/* ---- Entries ------------------------------------------------------------------------- */

#define UDZ_ENTRY_COUNT 34u

/* X(row, name, parameter list).
 *
 * Udz_Model_DCEvaluate (the first evaluation, at time 0) and Udz_Model_Evaluate: the
 * ports in ChangedPorts (each bound with Udz_Port_SetInputPlaceHolder) are read from
 * their areas at Time; an area is read only by an evaluation that lists its port, so the
 * DC evaluation lists every input whose value the simulator knows.  With nothing to
 * report at Time, a model instance that is its library's only one runs on by itself to
 * its next events; with Bounded set it stops before reaching Target.  When it ran past
 * Time it answers 0 outputs, 1 wake-up (the time it stopped at) and 0 windows, and the
 * evaluation at that time answers what it found there.  The event lists of the answer
 * are read with Udz_Model_Get*Events until the next evaluation.
 *
 * Udz_ExchangeLogos: 1 for a simulator named above, 0 otherwise; either way *ModelLogo
 * is the model compiler's identification.  Udz_ExchangeInfo and
 * Udz_Window_SetInputPlaceHolder accept anything and answer 1 (windows are read only).
 * Udz_Model_EndElaboration answers 1.  Udz_Model_GetTime writes the model's time in
 * the instance's unit; Udz_Model_SetTime moves the model's time on to Time, running what
 * falls due on the way (the events found are answered by the next evaluation).
 *
 * Udz_Port_SetInputPlaceHolder binds Width bits of the simulator's area Values, kept as
 * SimulatorType says, to the input PortIndex; Width must be the port's UdzSize.  It
 * fails with "Could not determine value conversion function" when no conversion leads
 * from the simulator's type to the port's, and for a strength value on a port that takes
 * none with "Simulator is passing strength value to the model which cannot handle
 * strength values".  Udz_Port_GetOutputPlaceHolder and Udz_Window_GetOutputPlaceHolder
 * hand out the value area of an output port (UdzSize values) or a window (Width
 * values); the model updates it when it reports the port or window changed. */
#define UDZ_ENTRY_LIST(X) \
    X(0, Udz_Attribute_GetValue, (void *ModelData, uint32_t AttributeIndex, const char **Value)) \
    X(1, Udz_Attribute_SetValue, (void *ModelData, uint32_t AttributeIndex, const char *Value)) \
    X(2, Udz_ModelMap_GetFieldCount, (void *ModelData, const char *TableName, uint32_t *Count)) \
    X(3, Udz_ModelMap_GetRowCount, (void *ModelData, const char *TableName, uint32_t *Count)) \
    X(4, Udz_ModelMap_GetStringValue, (void *ModelData, const char *TableName, const char *FieldName, uint32_t Row, const char **Value)) \
    X(5, Udz_ModelMap_GetUnsignedValue, (void *ModelData, const char *TableName, const char *FieldName, uint32_t Row, uint32_t *Value)) \
    X(6, Udz_ModelMap_NameGetRow, (void *ModelData, const char *TableName, const char *Name, uint32_t *Row)) \
    X(7, Udz_Model_Create, (uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, void **ModelData)) \
    X(8, Udz_Model_GetSimTimeUnit, (void *ModelData, int32_t *Unit)) \
    X(9, Udz_Model_Initialize, (void *ModelData)) \
    X(10, Udz_Model_Release, (void *ModelData, uint32_t Flag)) \
    X(11, Udz_Model_Restore, (uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, uint32_t SaveSetCount, const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData)) \
    X(12, Udz_Model_Save, (void *ModelData, uint32_t *SaveSetCount, const void *const **SaveSets, const uint32_t **SaveSetSizes)) \
    X(13, Udz_Model_SetSimTimeUnit, (void *ModelData, int32_t Unit)) \
    X(14, Udz_Window_GetMonitorMode, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)) \
    X(15, Udz_Window_GetValue, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)) \
    X(16, Udz_Window_Release, (void *ModelData, uint32_t Window, uint32_t ArrayIndex)) \
    X(17, Udz_Window_SetMonitorMode, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)) \
    X(18, Udz_Window_SetValue, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)) \
    X(19, Udz_Model_DCEvaluate, (void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t TargetHigh, uint32_t TargetLow, uint32_t Bounded, uint32_t ChangedCount, const uint32_t *ChangedPorts, uint32_t *OutputCount, uint32_t *WakeupCount, uint32_t *WindowCount)) \
    X(20, Udz_Model_Evaluate, (void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t TargetHigh, uint32_t TargetLow, uint32_t Bounded, uint32_t ChangedCount, const uint32_t *ChangedPorts, uint32_t *OutputCount, uint32_t *WakeupCount, uint32_t *WindowCount)) \
    X(21, Udz_ExchangeLogos, (const char *SimulatorLogo, const char **ModelLogo)) \
    X(22, Udz_ExchangeInfo, (const char *SimulatorInfo)) \
    X(23, Udz_Model_EndElaboration, (void *ModelData)) \
    X(24, Udz_Model_GetTime, (void *ModelData, uint32_t *TimeHigh, uint32_t *TimeLow)) \
    X(25, Udz_Model_GetPortEvents, (void *ModelData, uint32_t *Count, const uint32_t **Ports, const uint32_t **Values)) \
    X(26, Udz_Model_GetWakeupEvents, (void *ModelData, uint32_t *Count, const uint32_t **DelayHigh, const uint32_t **DelayLow)) \
    X(27, Udz_Model_GetWindowEvents, (void *ModelData, uint32_t *Count, const uint32_t **Windows, const uint32_t **ArrayIndexes)) \
    X(28, Udz_Model_GetVersion, (uint32_t ModelId, void *TemplateData, const char **ModelVersion, const char **InterfaceVersion)) \
    X(29, Udz_Model_SetTime, (void *ModelData, uint32_t TimeHigh, uint32_t TimeLow)) \
    X(30, Udz_Port_GetOutputPlaceHolder, (void *ModelData, uint32_t PortIndex, const uint32_t **Values)) \
    X(31, Udz_Window_GetOutputPlaceHolder, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)) \
    X(32, Udz_Port_SetInputPlaceHolder, (void *ModelData, uint32_t PortIndex, uint32_t SimulatorType, uint32_t Width, const void *Values)) \
    X(33, Udz_Window_SetInputPlaceHolder, (void *ModelData, uint32_t Window, uint32_t ArrayIndex, const void *Values))

/* Function types: Udz_Model_Evaluate_fn and so on. */
#define UDZ_ENTRY_TYPEDEF_(row, name, params) typedef uint32_t (*name##_fn) params;
UDZ_ENTRY_LIST(UDZ_ENTRY_TYPEDEF_)
#undef UDZ_ENTRY_TYPEDEF_

/* Rows: UDZ_ROW_Udz_Model_Evaluate is 20. */
enum {
#define UDZ_ENTRY_ROW_(row, name, params) UDZ_ROW_##name = row,
    UDZ_ENTRY_LIST(UDZ_ENTRY_ROW_)
#undef UDZ_ENTRY_ROW_
    UDZ_ROW_END_
};

#ifdef __cplusplus
}
#endif

#endif /* UDZ_H */
