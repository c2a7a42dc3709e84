// Model: the model table and its records.
#ifndef TAVRE_MODEL_H
#define TAVRE_MODEL_H

#include <cstdint>

#include "tvk.h"
#include "tvx_types.h"

// The 41 entries through which the library calls a model, in model-entry table order.
struct EntryVector {
    tvx_Function Slot[TVK_ENTRY_COUNT];
};

// The typed function in a vector's slot: TVK_ENTRY(vector, tvk_Model_Evaluate)(...).
#define TVK_ENTRY(vector, name) (reinterpret_cast<name##_fn>((vector)->Slot[TVK_ROW_##name]))

struct OutputEventList {
    uint32_t Count;
    uint32_t *Port, *Value, *DelayHigh, *DelayLow, *DelayType;
};
struct WakeupEventList {
    uint32_t Count;
    uint32_t *DelayHigh, *DelayLow;
};
struct WindowEventList {
    uint32_t Count;
    uint32_t *Window, *ArrayIndex;
};

// Model protocol states.
enum ModelState : uint32_t {
    kModelNone = 0,
    kModelCreated = 1,
    kModelInitialized = 2,
    kModelEvaluated = 3,
};

// Service flag word bits.
enum ModelServiceFlag : uint32_t {
    kServiceLogOn = 0x10,      // the model's calls are written to the stimulus log
    kServiceLogFailed = 0x20,  // the stimulus log could not be opened
};

// One model instance; its index in the table is the model id.
struct ModelRecord {
    uint32_t Id;             // own index while in use, TVX_MODEL_NONE while free
    uint32_t Template;
    const char *LogicalName; // owned by the configuration reader
    void *ModelData;         // the model's instance data; first word is the id
    uint32_t Next, Prev;
    uint32_t IsFaultyCopy;
    uint32_t Parent;
    uint32_t FaultId;
    uint32_t FirstChild;
    uint32_t ProtocolState;
    uint32_t Preconditions;
    uint32_t Saved;
    uint32_t RetrievalState;
    uint32_t PendingEvents;
    uint32_t LastTimeHigh, LastTimeLow;
    uint32_t InputsSet;
    uint32_t InputEvents, WakeupEvents, OutputEvents, Evaluations;
    uint32_t ServiceFlags;
    uint32_t TimeWords;
    OutputEventList Outputs;
    WakeupEventList Wakeups;
    WindowEventList Windows;
    EntryVector *CallVector;
    EntryVector *RawEntries;
};

// The model table.
struct ModelTable {
    uint32_t Capacity = 0;
    uint32_t FreeHead = TVX_MODEL_NONE;
    uint32_t UsedHead = TVX_MODEL_NONE;
    uint32_t LinkFrom = 0;
    ModelRecord *Records = nullptr;
};

extern ModelTable tvxi_Models;

// True when Id names a record in use.  Records move when the table grows: never keep a
// record pointer across a call into a model.
inline bool tvxi_Model_InUse(uint32_t Id)
{
    return Id < tvxi_Models.Capacity && tvxi_Models.Records[Id].Id == Id;
}

#endif
