/*
 * tvk_instance.h - the kt51 model instance: the record behind a model's data pointer.
 *
 * The record is made and freed by the model module (tvk_model.cpp), which also keeps the
 * list of live instances.  Evaluation (tvk_eval.cpp), save and restore (tvk_save.cpp) and
 * SDF annotation (tvk_sdf.cpp) read and write it.  Every array is sized once, when the
 * instance is made: the event arrays are registered with the session library by address
 * and must never move, and the evaluation loop must never allocate.
 */
#ifndef KT51_TVK_INSTANCE_H
#define KT51_TVK_INSTANCE_H

#include "design/kt51_design.h"
#include "tvk_msg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/* How far an instance got: made, elaborated (tvk_Model_Initialize), started (its N
 * routines ran at the first DC evaluation). */
enum : uint32_t { KT51_CREATED, KT51_ELABORATED, KT51_STARTED };

/* The wake-up arrays, the deferred wake-up times and the wake-ups the host still owes
 * hold this many entries each. */
constexpr uint32_t KT51_MAX_WAKEUPS = 100;

/* The interface's "unknown" value, which inputs, outputs and windows start with. */
constexpr uint32_t KT51_LOGIC_U = 7;

struct Kt51Output {
    uint32_t current;     /* what the design drives now */
    uint32_t reported;    /* what the host was last told */
    uint32_t pos;         /* position in this evaluation's output list, or QTR_NONE */
    uint32_t deferredPos; /* position in the deferred list, or QTR_NONE */
};

/* How an input's value area, bound through the second interface, is read: the
 * simulator's form of the value (word pairs, nine-valued codes, strength bytes). */
enum : uint32_t { KT51_UDZ_UNBOUND, KT51_UDZ_WORD_PAIRS, KT51_UDZ_VHDL, KT51_UDZ_STRENGTH };

struct Kt51UdzInput {
    const void *area; /* the simulator's */
    uint32_t conversion;
    uint32_t width;
};

struct Kt51Attribute {
    std::string value; /* the instance's own copy, when owned */
    bool owned;        /* false: the attribute holds the shared default */
};

struct Kt51Instance {
    uint32_t modelId; /* the first word of the model data: the service key */
    int32_t unit;     /* simulation time unit of the host */
    uint32_t scale;   /* host time = design time * 10^scale */
    uint32_t constraintMode;
    uint32_t phase;
    uint32_t applicationType;
    std::string dataDir;
    Kt51Attribute attr[ATTRCOUNT];

    /* inputs: value per input slot, changed flags and the changed slots in order */
    std::vector<uint32_t> inValue;
    std::vector<uint8_t> inChanged;
    std::vector<uint32_t> changed;
    uint32_t changedCount;
    std::vector<QtrVec> vecValue; /* one word pair per vector input */
    std::vector<uint8_t> vecChanged;

    /* outputs and the output event list (registered with txvr_Event_DefineOutput) */
    std::vector<Kt51Output> out;
    std::vector<uint32_t> evPort, evValue, evDelayHigh, evDelayLow, evDelayType;
    uint32_t outCount;
    /* outputs produced while another instance was evaluated */
    std::vector<uint32_t> defPort, defValue;
    uint32_t defCount;

    /* wake-up list (registered with txvr_Event_DefineWakeup) */
    uint32_t wakeHigh[KT51_MAX_WAKEUPS];
    uint32_t wakeLow[KT51_MAX_WAKEUPS];
    uint32_t wakeCount;
    /* delay callbacks set up while another instance was evaluated (design time) */
    uint64_t deferredWake[KT51_MAX_WAKEUPS];
    uint32_t deferredWakeCount;
    /* design times at which the host was told to come back and has not come yet,
     * ascending */
    uint64_t owed[KT51_MAX_WAKEUPS];
    uint32_t owedCount;

    /* windows: mode per window; values per element, each Width logic values, as the host
     * was last told (cur) and as the design drives them (pend) */
    std::vector<uint32_t> winMode;
    std::vector<uint32_t> winFirstElem;
    std::vector<uint32_t> elemFirstValue;
    std::vector<uint32_t> winCur, winPend;
    std::vector<uint8_t> elemListed, elemDeferred;
    /* window event list (registered with txvr_Event_DefineWindow) */
    std::vector<uint32_t> evWindow, evArrayIndex;
    uint32_t winCount;

    QtrDesignSetup setup;
    TavreMsgBuffers msgs;

    /* The second interface: the simulator's input areas by port index; the output values
     * as last reported, by output slot (the output place-holders); set while the design
     * ran past the simulator's time and the events found there wait for its next
     * evaluation; the counts of the last answer, for the event getters. */
    std::vector<Kt51UdzInput> udzIn;
    std::vector<uint32_t> udzOut;
    uint32_t udzStepped;
    uint32_t udzOutputs, udzWakeups, udzWindows;

    uint32_t deferredOutputs, deferredWakeups, deferredWindows;
    uint64_t lastTime; /* design time of the last evaluation */
    uint64_t now;      /* design time of the evaluation that runs now */
    uint64_t hostNow;  /* the host's time of that evaluation, in its unit */
    uint32_t sdfRequested, sdfDone;

    /* the last save: set 0 and the pointer and size arrays handed out */
    std::vector<uint8_t> saveData;
    const void *savePtrs[ATTRCOUNT + 1];
    uint32_t saveSizes[ATTRCOUNT + 1];
};

/* Number of window elements (array elements, 1 for a scalar window) and of window
 * values over all windows of the design. */
uint32_t kt51WindowElements(void);
uint32_t kt51WindowValues(void);

/* The element of window `window` that array index `arrayIndex` names: QTR_NONE for a
 * window or array index out of range (the array index of a scalar window is ignored). */
uint32_t kt51WindowElement(uint32_t window, uint32_t arrayIndex);

/* The text of attribute `index` (the default or the instance's copy). */
const char *kt51AttributeValue(const Kt51Instance &inst, uint32_t index);

/* The live instance whose model data is `modelData`, or null. */
Kt51Instance *kt51Instance(void *modelData);
/* How many instances are live. */
size_t kt51LiveCount(void);

/* Makes an instance as tvk_Model_Create does (record, event arrays registered, set-up,
 * vendor message for the first instance); null on a refusal. */
Kt51Instance *kt51CreateInstance(uint32_t modelId, uint32_t firstInstance);
/* Elaborates the design of an instance; one elaborated before starts afresh (its records
 * reset, not registered again) with its current attributes.  False when that fails. */
bool kt51Elaborate(Kt51Instance &inst);
/* Unregisters and frees an instance; the runtime is torn down with the last one. */
void kt51ReleaseInstance(Kt51Instance *inst);

#endif /* KT51_TVK_INSTANCE_H */
