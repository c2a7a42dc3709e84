/*
 * testmodel_control.h - the control block of the configurable test model library.
 *
 * The test model library (tvxtestmodel.so and its copies, built from the same sources
 * with other template entry symbols) is a model library like any other: its template
 * entry hands back all 41 model entries, asks the session library for its services,
 * reports its versions and registers its event arrays.  Unlike a real model library it
 * exports one more symbol, the function tvxtestmodel_control, which returns the address
 * of this block.  A test opens the same library file that the session library loads
 * (the dynamic loader then hands both the one loaded copy), finds the block with dlsym
 * and uses it to choose what the entries do and to read what they were called with.
 * Each loaded copy has a block of its own.
 *
 * Fields marked "test" are read by the fixture at every call and may be changed at any
 * time, also from inside a hook; fields marked "fixture" are written by the fixture.
 * Every field starts at the default written beside it (0 or null where none is named).
 */
#ifndef TVXTESTMODEL_CONTROL_H
#define TVXTESTMODEL_CONTROL_H

#include <stdint.h>

#include "tvk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Layout version of this block; a test refuses a block of another version. */
#define TVXTM_CONTROL_VERSION 2u

/* The exported name of the function that hands out the block. */
#define TVXTM_CONTROL_SYMBOL "tvxtestmodel_control"

/* Rows of the entry array: 0 to 40 are the model entries in the order of tvk.h
 * (TVK_ROW_tvk_Model_Create and so on), row 41 is the template entry. */
#define TVXTM_ROW_TEMPLATE TVK_ENTRY_COUNT
#define TVXTM_ROW_COUNT (TVK_ENTRY_COUNT + 1u)

/* FailOnCall: every call fails. */
#define TVXTM_ALWAYS 0xFFFFFFFFu

#define TVXTM_LOG_SIZE 1024u   /* calls kept in the log */
#define TVXTM_TEXT_SIZE 96u    /* bytes of a logged call's text, terminator included */
#define TVXTM_MAX_REQUESTS 64u /* names one service request may ask for */
#define TVXTM_EVENT_SLOTS 16u  /* entries of each event array of an instance */
#define TVXTM_POST_TEXT_SIZE 256u /* the most tvk_Model_PostData writes into OutString */

/* Model.ReturnedData: what tvk_Model_Create, tvk_Model_Restore and
 * tvk_Model_DivergeFault hand back on success. */
#define TVXTM_DATA_NORMAL 0u    /* the new instance, its first word the model id */
#define TVXTM_DATA_NULL 1u      /* a null pointer, with result 1 */
#define TVXTM_DATA_WRONG_KEY 2u /* an instance whose first word is the model id + 0x100 */

/* One call of an entry.  Args holds the entry's arguments in their order: integers
 * zero-extended (a signed unit reads back with (int32_t)), pointers as addresses.
 * Text holds the entry's text arguments joined by "|" (a null text as "<NULL>"), the
 * words of tvk_Model_Command joined by " ", cut to fit. */
typedef struct tvxtm_Call {
    uint32_t Row;     /* entry row, TVXTM_ROW_TEMPLATE for the template entry */
    uint32_t Key;     /* model id: the ModelId argument, or the first word of a live
                         instance's ModelData (0xFFFFFFFE when it names none) */
    uint32_t Number;  /* the n-th call of this entry, from 1 */
    uint32_t Result;  /* the result handed back (in the log: once the call returned) */
    uint32_t Depth;   /* 0 for a call from outside, 1 for a call made inside another
                         entry of this library (from a hook), and so on */
    uintptr_t Args[9];
    char Text[TVXTM_TEXT_SIZE];
} tvxtm_Call;

/* A hook of the test.  Before runs before the entry does anything: returning non-zero
 * ends the entry at once with Call->Result.  After runs once the entry's work is done:
 * it may change Call->Result and, through Call->Args, what the entry handed back.
 * Hooks may call back into the session library. */
typedef int (*tvxtm_Hook)(void *HookData, tvxtm_Call *Call);

typedef struct tvxtm_Entry {
    uint32_t Omit;       /* test: the template entry leaves this name out */
    uint32_t NullFunc;   /* test: the template entry hands the name over with a null
                            function */
    uint32_t FailOnCall; /* test: 0 never, n the n-th call, TVXTM_ALWAYS every call
                            returns 0 without doing anything */
    tvxtm_Hook Before;   /* test */
    tvxtm_Hook After;    /* test */
    void *HookData;      /* test: handed to both hooks */
    uint32_t Calls;      /* fixture: calls so far */
    uint32_t Failures;   /* fixture: calls that returned 0 */
} tvxtm_Entry;

/* What the template entry does. */
typedef struct tvxtm_TemplateControl {
    uint32_t AcceptedTypes;     /* test: application types it binds; TVX_APP_ALL */
    const char *ServiceVersion; /* test: version text for the getter; "v1.0" */
    uint32_t SkipServices;      /* test: do not call the getter */
    uint32_t IgnoreServiceResult; /* test: bind even when the getter returns 0 */
    uint32_t ServiceCount;      /* test: with ServiceNames, the names asked for ... */
    const char *const *ServiceNames; /* ... instead of all 35 services in table order */
    int32_t ServiceFuncsCountDelta;  /* test: added to the count of variables */
    uint32_t NullServiceNames;  /* test: hand the getter a null name array */
    uint32_t NullServiceFuncs;  /* test: hand the getter a null variable array */
    uint32_t SwapNames;         /* test: n > 0 exchanges names n-1 and n (with their
                                   functions), so that the list is not sorted */
    const char *ExtraName;      /* test: a further name, put at its sorted place, whose
                                   function returns 1 */
    int32_t FuncsCountDelta;    /* test: added to the FuncsCount handed back */
    uint32_t UseLists;          /* test: hand back the four values below as they are */
    uint32_t NamesCount;
    const char *const *Names;
    uint32_t FuncsCount;
    const tvx_Function *Funcs;

    txvr_Model_GetService_fn GetService; /* fixture: the getter of the last call */
    uint32_t ServiceKey;        /* fixture: the model id of the last call */
    int ServiceResult;          /* fixture: the getter's last result (-1: not called) */
    tvx_Function ServiceGot[TVXTM_MAX_REQUESTS]; /* fixture: the variables the getter
                                   wrote, one per name asked for */
    uintptr_t SessionDataSeen;  /* fixture: *SessionData as the last call found it; the
                                   entry stores it again plus 1 */
    void *TemplateData;         /* fixture: what it wrote into *TemplateData */
    const char *const *DefaultNames;   /* fixture: the 41 entry names, sorted */
    const tvx_Function *DefaultFuncs;  /* fixture: their functions */
} tvxtm_TemplateControl;

/* An event added to the lists of every evaluation when Enable is set. */
typedef struct tvxtm_OutputEvent {
    uint32_t Enable, Port, Value, DelayHigh, DelayLow, DelayType;
} tvxtm_OutputEvent;
typedef struct tvxtm_WakeupEvent {
    uint32_t Enable, DelayHigh, DelayLow;
} tvxtm_WakeupEvent;
typedef struct tvxtm_WindowEvent {
    uint32_t Enable, Window, ArrayIndex;
} tvxtm_WindowEvent;

/* What the model entries do. */
typedef struct tvxtm_ModelControl {
    const char *ModelVersion;     /* test: tvk_Model_GetVersion's model version and the
                                     Model table's Version; "01000" */
    const char *InterfaceVersion; /* test: its interface version; "v1.0" */
    const char *ModelName;        /* test: the Model table's Name; "tmodel" */
    uint32_t ModelType;           /* test: the Model table's ModelType; 1 */
    uint32_t DispatchFunction;    /* test: the Dispatch table's Function */
    void *FunctionRecord;         /* test: word 12 of the data block of new instances, the
                                     dispatch record of a function model (tvx_fmodel.h) */
    uint32_t WindowsEnabled;      /* test: tvk_Model_GetPortCount for kind
                                     TVK_PORTCOUNT_WINDOWS answers 2 when set, else 0; 1 */
    uint32_t ReturnedData;        /* test: TVXTM_DATA_...; TVXTM_DATA_NORMAL */
    uint32_t DefineEvents;        /* test: new instances (created, restored, diverged)
                                     register their event arrays; 1 */
    uint32_t TimeWords;           /* test: time word count of a new instance; 1 */
    int32_t MaxSimTimeUnit;       /* test: the finest unit accepted; -15 */
    uint32_t OutputDelay;         /* test: low delay word of output events; 1 */
    uint32_t WakeupDelay;         /* test: non-zero: one wake-up with this low delay
                                     word at every evaluation */
    tvxtm_OutputEvent ExtraOutput; /* test */
    tvxtm_WakeupEvent ExtraWakeup; /* test */
    tvxtm_WindowEvent ExtraWindow; /* test */

    uint32_t LiveInstances;       /* fixture: instances created and not released */
    uint32_t BadModelData;        /* fixture: calls whose ModelData named no live
                                     instance (answered 0, nothing touched) */
} tvxtm_ModelControl;

typedef struct tvxtm_Control {
    uint32_t Version;            /* fixture: TVXTM_CONTROL_VERSION */
    uint32_t Size;               /* fixture: sizeof(tvxtm_Control) */
    const char *EntrySymbol;     /* fixture: this copy's template entry symbol */
    tvxtm_Entry Entries[TVXTM_ROW_COUNT];
    tvxtm_TemplateControl Template;
    tvxtm_ModelControl Model;
    /* fixture: the services the last getter call found, by service table index
     * (txvr_Event_DefineOutput is 0, as in TXVR_SERVICE_LIST); null where none. */
    tvx_Function Services[TXVR_SERVICE_COUNT];
    uint32_t Depth;              /* fixture: entries of this library running now */
    uint32_t LogCount;           /* fixture: calls in Log, oldest first; a test may set
                                    it to 0 to start afresh */
    uint32_t LogDropped;         /* fixture: calls not kept because Log was full */
    tvxtm_Call Log[TVXTM_LOG_SIZE];
} tvxtm_Control;

typedef tvxtm_Control *(*tvxtm_ControlFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* TVXTESTMODEL_CONTROL_H */
