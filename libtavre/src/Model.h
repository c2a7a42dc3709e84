// Model: the model table and its records.
#ifndef TAVRE_MODEL_H
#define TAVRE_MODEL_H

#include <cstddef>
#include <cstdint>

#include "LoopIndex.h"
#include "tvk.h"
#include "tvx_types.h"

// The 41 entries through which the library calls a model, in model-entry table order.
struct EntryVector {
    tvx_Function Slot[TVK_ENTRY_COUNT];
};

// The typed function in a vector's slot: TVK_ENTRY(vector, tvk_Model_Evaluate)(...).
#define TVK_ENTRY(vector, name) (reinterpret_cast<name##_fn>((vector)->Slot[TVK_ROW_##name]))

// The arrays of the three event lists, where the model registered them through the event
// services; the counts are kept apart (EventCounts).
struct OutputEventList {
    uint32_t *Port, *Value, *DelayHigh, *DelayLow, *DelayType;
};
struct WakeupEventList {
    uint32_t *DelayHigh, *DelayLow;
};
struct WindowEventList {
    uint32_t *Window, *ArrayIndex;
};

// The counts of the three event lists, which the model's evaluation entries write, side by
// side in the order of the event flags (output 1, wake-up 2, window 4), so that CheckEvents
// compares them with 0 at once.  The fourth word is never written: it stays 0.
struct alignas(16) EventCounts {
    uint32_t Outputs, Wakeups, Windows;
    uint32_t Unused;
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

// A row count of the model's map, kept as the model answered it since its last
// initialisation: the model cannot change its tables without being initialised again.
struct CachedRowCount {
    uint32_t Count;
    bool Known;
};

// What the evaluation loop touches at every step: the id check (Key, see LoopIndex.h),
// the instance data and the two entries it calls, copied from the record and its call
// vector, the three event lists (the counts the model's evaluation entries write, the
// arrays the host reads) and the row counts the checks of `debug` compare with.  Every
// record index has one such block for the life of the process, which never moves or goes
// away, so that the model writes its counts straight into it even when the table grows,
// or models (itself included) are released, while it runs.  The copies, the counts and the
// wake-up list lie in the block's first cache line: an evaluation reads and writes one
// line, CheckEvents reads one.
//
// Whatever changes what a record's loop calls reach (its id, instance data, call vector or
// the entries in it) renews the copies (tvxi_Model_RenewLoop, tvxi_Model_RenewLoops).
struct alignas(64) ModelLoop {
    uint32_t Key;                             // the id while served; see LoopIndex.h
    void *ModelData;
    tvk_Model_SetPortValues_fn SetPortValues; // as the record's call vector holds them
    tvk_Model_Evaluate_fn Evaluate;
    EventCounts Counts;
    WakeupEventList Wakeups;
    WindowEventList Windows;
    OutputEventList Outputs;
    CachedRowCount PortRows, WindowRows;
};
static_assert(offsetof(ModelLoop, Wakeups) + sizeof(WakeupEventList) <= 64, "one cache line for the loop");

// One model instance; its index in the table is the model id.  The fields every call of
// the evaluation loop reads come first, so that they share one cache line.
struct ModelRecord {
    uint32_t Id;             // own index while in use, TVX_MODEL_NONE while free
    uint32_t Template;
    void *ModelData;         // the model's instance data; first word is the id
    EntryVector *CallVector;
    ModelLoop *Loop;         // the index's own block (see ModelLoop); never null in the table
    const char *LogicalName; // owned by the configuration reader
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

// Hidden at the declaration, for the fast paths (see tvxi_Session_Flags).
[[gnu::visibility("hidden")]] extern ModelTable tvxi_Models;

// What a faulty copy takes from its parent when its record is made (fault divergence).
struct ModelParentInfo {
    uint32_t IsFaultyCopy; // 1
    uint32_t Parent;
    uint32_t FaultId;
    uint32_t FirstChild;   // -2
};

// The table with 100 free records (session start; the template table makes it).  In a
// fault session it is made by the same extension as later growth, so that no relinking of
// the free list ever reaches a record that was handed out before.
void tvxi_Model_CreateTable();
// Grows the table to NewCapacity records (nothing when it holds that many already) and
// relinks the free list in rising index order.  0 when the memory is not there (the table
// stays as it was) or NewCapacity would reach the reserved ids -2 and -1.
uint32_t tvxi_Model_ExtendTable(uint32_t NewCapacity);
// Rebuilds the free list from the free records at and above LinkFrom, lowest index first.
void tvxi_Model_LinkFreeList();
// Takes a free record (growing the table by 100 when none is left) for a model of
// Template named Name, or a faulty copy when Parent is given, and puts it into its list.
// Its id, or -2 when the table cannot grow.
uint32_t tvxi_Model_Init(const char *Name, uint32_t Template, const ModelParentInfo *Parent);
// Pushes the record on the front of the list its fields select; takes it out of that list.
void tvxi_Model_Insert(uint32_t Id);
void tvxi_Model_Remove(uint32_t Id);
// The process-wide cursor over the models in use: the next one at or after the cursor, or
// -2 (and the cursor back at 0) when none is left.  Loops that may call a model use
// tvxi_Model_ForEachInUse instead, whose index is their own.
uint32_t tvxi_Model_IterateAll();
// The number of records in the list that starts at Head.
uint32_t tvxi_Model_GetListLength(uint32_t Head);
// Session release: releases every model, frees the records, capacity 0.  The records'
// Loop blocks stay for the next session.
void tvxi_Model_ReleaseTable();
// Reserves the ids 0 to MinimumId (fault sessions, before the first creation).  0 when the
// table cannot grow that far.
uint32_t tvxi_Session_SetMin(uint32_t MinimumId);

// Binds the template of the model ModelId, calling its template entry for this model: 1
// when bound; 0 with the template unusable and the record free again.
uint32_t tvxi_Template_CallVxModel(uint32_t ModelId);
// Asks the model library to create the instance of record ModelId.  ModelId, or -2 with
// the template unusable and the record free (spent in a fault session).
uint32_t tvxi_Model_Create(uint32_t ModelId);

// Forgets the row counts kept for the model's checks: its next check asks the model.
inline void tvxi_Model_ForgetRowCounts(const ModelRecord &Record)
{
    Record.Loop->PortRows.Known = false;
    Record.Loop->WindowRows.Known = false;
}

// Copies what the loop calls for record Index from the record (or marks its block as
// serving no id when the record is free), and points the index at the record's block.
void tvxi_Model_RenewLoop(uint32_t Index);
// The same for every record: after a change of an entry vector that records may share,
// or of the table as a whole.
void tvxi_Model_RenewLoops();

// True when Id names a record in use.  Records move when the table grows: never keep a
// record pointer across a call into a model (its Loop block stays where it is).
inline bool tvxi_Model_InUse(uint32_t Id)
{
    return Id < tvxi_Models.Capacity && tvxi_Models.Records[Id].Id == Id;
}

#endif
