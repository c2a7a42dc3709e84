/*
 * tvx_fmodel.h - function models: the data block through which a caller reaches a
 * function model's dispatch function directly, and the command-model logic values.
 *
 * A function model is a model like any other, created by name through the session
 * library; what makes it one is its data block (the ModelData that
 * tvx_Model_GetDataBlock hands out).  Its pointer-sized word TVX_FM_RECORD_WORD (12)
 * holds the address of the model's dispatch record, an array of pointer-sized words laid
 * out as tvx_FmRecord:
 *
 *   word 0   the dispatch function
 *   word 1   the object handed to it for posts by instance id (null: the model id)
 *   word 2   the accessor query
 *   3 - 13   the model's own; their address, &record[TVX_FM_OBJECT_WORD], is the object
 *            that a caller who created the model by name hands to every entry
 *   word 14  the accessor setter
 *
 * Two callers use it: the command pipe of a model library (pli_vxm_post, HDL code posting
 * to the static destinations and to models found by their vxmInstanceId attribute) and
 * the SystemC command channel (the model "kwelm_model").  Both create the model, take the
 * record from word 12, ask entry 2 for the model's accessor record and either fill the
 * six callbacks of the record they get or hand a record of their own (seven callbacks)
 * to entry 14, and then call entry 0 with the object and their buffers.
 *
 * Plain C99; nothing here allocates or links.
 */
#ifndef TVX_FMODEL_H
#define TVX_FMODEL_H

#include <stdint.h>

#include "tvx_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The static destinations 0 to 6 of post data and of the command pipe: the names of
 * their function models, "" where a slot has none. */
#define TVX_FM_STATIC_COUNT 7u
#define TVX_FM_STATIC_NAMES                                                                  \
    { "", "tessik", "kwelm_model", "", "cpipe_test", "kwelm_timing_model", "dynamic_dispatch" }

/* Word of the data block that holds the dispatch record, and the record's first word of
 * the object for callers that created the model by name. */
#define TVX_FM_RECORD_WORD 12u
#define TVX_FM_OBJECT_WORD 3u

/* The simulation time of the accessor record's GetCurrentTime: the unit is the caller's
 * own code (the command channel names them "fs", "10fs", ... "s", ...). */
typedef struct tvx_FmTime {
    uint32_t Low;
    uint32_t High;
    int32_t UnitCode;
} tvx_FmTime;

/* What a function model may call back.  Every text handed in is the model's, every
 * buffer the model's with the size it gives; nothing is kept after the call. */
typedef struct tvx_FmAccessors {
    /* Shows Text as one line of the caller's output. */
    void (*DisplayMessage)(const char *Text);
    /* Writes the HDL path of the caller's instance into Buffer (Size bytes, terminated,
     * cut to fit); 1 when it is not empty. */
    uint32_t (*GetInstanceName)(uint32_t ModelId, char *Buffer, uint32_t Size);
    /* The command-model value of the simulator object at Path. */
    uint32_t (*GetValue)(const char *Path);
    /* Gives the simulator object at Path a command-model value. */
    void (*SetValue)(const char *Path, uint32_t Value);
    /* Splits Text at ";" into Count parts, each into a buffer of PartSize bytes (cut to
     * fit); a Count of 1 copies the whole text.  0 when Text has another number of parts
     * (the parts it has are still copied, at most Count of them). */
    uint32_t (*UnpackString)(const char *Text, uint32_t Count, char *const *Parts, uint32_t PartSize);
    /* Joins Count parts with ";" into Buffer (Size bytes, terminated); 0 when the text
     * had to be cut. */
    uint32_t (*PackString)(const char *const *Parts, uint32_t Count, char *Buffer, uint32_t Size);
    /* The current time; 1 when there is one.  Only in a record that the caller made: a
     * record the model answered through its accessor query gets the first six. */
    uint32_t (*GetCurrentTime)(tvx_FmTime *Time);
} tvx_FmAccessors;

/* The dispatch function.  Integers, Logic (command-model values, TVX_CMDLOGIC_) and
 * String hold *IntCount, *LogicCount and *StringLength values on entry; the model answers
 * in the same buffers, at most the capacities (String has StringCapacity bytes and a
 * terminator more), and sets the counts and *Status (0 success, any other value the
 * model's failure). */
typedef void (*tvx_FmDispatch_fn)(void *Object, uint32_t IntCapacity, uint32_t *IntCount, uint32_t *Integers,
                                  uint32_t LogicCapacity, uint32_t *LogicCount, uint32_t *Logic,
                                  uint32_t StringCapacity, uint32_t *StringLength, char *String, int32_t *Status);
/* Entry 2: the model's own accessor record, or null when it has none. */
typedef void (*tvx_FmGetAccessors_fn)(void *Object, tvx_FmAccessors **Accessors);
/* Entry 14: a record the caller made; it stays valid for the rest of the process. */
typedef void (*tvx_FmSetAccessors_fn)(void *Object, tvx_FmAccessors *Accessors);

/* The dispatch record.  A model may make it longer; the words after 14 are its own. */
typedef struct tvx_FmRecord {
    tvx_FmDispatch_fn Dispatch;         /* word 0 */
    void *Object;                       /* word 1 */
    tvx_FmGetAccessors_fn GetAccessors; /* word 2 */
    uintptr_t ModelWords[11];           /* words 3 to 13 */
    tvx_FmSetAccessors_fn SetAccessors; /* word 14 */
} tvx_FmRecord;

/* The dispatch record in a function model's data block (null for a null block). */
static inline tvx_FmRecord *tvx_FmRecordOf(void *ModelData)
{
    return ModelData ? ((tvx_FmRecord *const *)ModelData)[TVX_FM_RECORD_WORD] : (tvx_FmRecord *)0;
}

/* The object of a model created by name: &record[TVX_FM_OBJECT_WORD]. */
static inline void *tvx_FmObjectOf(tvx_FmRecord *Record)
{
    return Record ? (void *)&Record->ModelWords[0] : (void *)0;
}

/* Gives a function model the caller's callbacks, as every caller does: when entry 2
 * answers a record of the model's own, its six callbacks are set from Mine; otherwise
 * Mine itself (all seven set) goes to entry 14, so it must stay valid for the rest of the
 * process. */
static inline void tvx_FmGiveAccessors(tvx_FmRecord *Record, tvx_FmAccessors *Mine)
{
    void *Object = tvx_FmObjectOf(Record);
    tvx_FmAccessors *Own = (tvx_FmAccessors *)0;
    if (!Record || !Mine)
        return;
    if (Record->GetAccessors)
        Record->GetAccessors(Object, &Own);
    if (Own) {
        Own->DisplayMessage = Mine->DisplayMessage;
        Own->GetInstanceName = Mine->GetInstanceName;
        Own->GetValue = Mine->GetValue;
        Own->SetValue = Mine->SetValue;
        Own->UnpackString = Mine->UnpackString;
        Own->PackString = Mine->PackString;
        return;
    }
    if (Record->SetAccessors)
        Record->SetAccessors(Object, Mine);
}

/* An interface logic value (0 to 8) as a command-model value: L reads '0', H '1', W 'X',
 * Z 'Z', 7 'U', 8 and anything invalid 'X'. */
static inline uint32_t tvx_FmCmdFromLogic(uint32_t Value)
{
    static const uint8_t Map[TVX_LOGIC_COUNT] = {TVX_CMDLOGIC_0, TVX_CMDLOGIC_1, TVX_CMDLOGIC_X,
                                                 TVX_CMDLOGIC_0, TVX_CMDLOGIC_1, TVX_CMDLOGIC_X,
                                                 TVX_CMDLOGIC_Z, TVX_CMDLOGIC_U, TVX_CMDLOGIC_X};
    return Value < TVX_LOGIC_COUNT ? Map[Value] : TVX_CMDLOGIC_X;
}

/* A command-model value as an interface logic value: '0' 0, 'Z' 6, '1' 1, 'X' 2, 'U' 7;
 * an unknown code reads as X. */
static inline uint32_t tvx_FmLogicFromCmd(uint32_t Code)
{
    static const uint8_t Map[5] = {TVX_LOGIC_0, TVX_LOGIC_Z, TVX_LOGIC_1, TVX_LOGIC_X, TVX_LOGIC_U};
    return Code < 5 ? Map[Code] : TVX_LOGIC_X;
}

#ifdef __cplusplus
}
#endif

#endif /* TVX_FMODEL_H */
