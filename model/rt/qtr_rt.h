/*
 * qtr_rt.h - the HDL simulator runtime that the compiled kt51 design runs on.
 *
 * What the generated design (design/) and the model side (src/) may call: 4-state values
 * and their truth tables, the clock pair, the event queue with its active and
 * non-blocking regions and delayed scheduling, instance contexts, set-up and teardown,
 * display output and errors, and the Tavre-mode switch with its file-name resolver.
 * Everything here is hidden inside the model library.
 *
 * Single-threaded.  All instances of one model library share this one runtime.
 */
#ifndef KT51_QTR_RT_H
#define KT51_QTR_RT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/* ---- Values ------------------------------------------------------------------------- */

/* A scalar is one byte: 0, 1, 2 (Z) or 3 (X). */
constexpr uint8_t QTR_0 = 0, QTR_1 = 1, QTR_Z = 2, QTR_X = 3;

/* 32 bits of a vector: the unknown word first, the value word second.  A bit reads
 * value + 2 * unknown, so (0,0) is 0, (0,1) 1, (1,0) Z and (1,1) X. */
struct QtrVec {
    uint32_t unk;
    uint32_t val;
};

inline uint8_t qtrVecBit(const QtrVec &v, unsigned bit)
{
    return uint8_t(((v.val >> bit) & 1u) | (((v.unk >> bit) & 1u) << 1));
}

inline void qtrVecSetBit(QtrVec &v, unsigned bit, uint8_t scalar)
{
    const uint32_t mask = 1u << bit;
    v.val = (scalar & 1u) ? (v.val | mask) : (v.val & ~mask);
    v.unk = (scalar & 2u) ? (v.unk | mask) : (v.unk & ~mask);
}

/* A known vector of the low `width` bits of `value`. */
inline QtrVec qtrVecKnown(uint32_t value, unsigned width)
{
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    return QtrVec{0u, value & mask};
}

/* Every bit of the low `width` bits X. */
inline QtrVec qtrVecUnknown(unsigned width)
{
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    return QtrVec{mask, mask};
}

inline bool qtrVecSame(const QtrVec &a, const QtrVec &b)
{
    return a.unk == b.unk && a.val == b.val;
}

/* Two-operand tables indexed a + 4 b, one-operand tables indexed a, edge tables indexed
 * old + 4 new. */
extern const uint8_t Xor[16];
extern const uint8_t Xand[16];
extern const uint8_t Xxor[16];
extern const uint8_t Xnor[16];
extern const uint8_t Xnand[16];
extern const uint8_t Xxnor[16];
extern const uint8_t Xbitnot[4];
extern const uint8_t Xbuf[4];
extern const uint8_t Xposedge[16];
extern const uint8_t Xnegedge[16];

/* Strength bytes: a drive with its strength, as inouts and strength ports carry it.  The
 * codes the model side uses are 0 strong 0, 1 strong 1, 3 strong X, 36 weak 0 (L), 119
 * weak 1 (H), 46 weak X (W) and 8 high impedance (Z). */
constexpr uint8_t QTR_S_0 = 0, QTR_S_1 = 1, QTR_S_X = 3, QTR_S_Z = 8, QTR_S_L = 36, QTR_S_W = 46, QTR_S_H = 119;

/* State character of every strength byte below 124: one of '0', '1', 'X', 'L', 'H', 'W',
 * 'Z'.  Writable, as a compiled runtime's table is; tests overwrite an entry to check
 * what readers do with a character outside that set. */
constexpr unsigned QTR_XMVL9_SIZE = 124;
extern char Xmvl9[QTR_XMVL9_SIZE];

/* The interface logic value (0 '0', 1 '1', 2 'X', 3 'L', 4 'H', 5 'W', 6 'Z') of a
 * strength byte, read through Xmvl9; 2 (X) for a byte outside the table or a character
 * outside the set. */
uint32_t qtrStrengthLogic(uint8_t strength);

/* ---- Time --------------------------------------------------------------------------- */

/* Simulation time in design ticks, kept as (low, high). */
struct QtrTime {
    uint32_t low;
    uint32_t high;
};

inline uint64_t qtrTime64(const QtrTime &t) { return (uint64_t(t.high) << 32) | t.low; }
inline QtrTime qtrTimePair(uint64_t t) { return QtrTime{uint32_t(t), uint32_t(t >> 32)}; }

/* The clock pair: the time the runtime stands at. */
extern QtrTime qtr_clock;

/* Moves the clock to *t.  Events pending before *t run first, time step by time step, so
 * that nothing is skipped; events due exactly at *t become active but do not run yet.  A
 * time before the clock leaves the clock where it is. */
void RukAdvanceTime(const QtrTime *t);
/* 1 and the earliest time that holds a pending event (the clock itself while the current
 * step has active events), 0 when nothing is pending. */
int RukGetNextTime(QtrTime *t);
/* Runs delta cycles until the current time step is empty. */
void RukProcessEvents(void);
/* Runs one delta cycle: the active region until it is empty, then (outside the Tavre
 * mode) the armed non-blocking records.  Events that the non-blocking routines schedule
 * belong to the next delta. */
void RukProcessDeltaEvents(void);
/* 1 when the current time step has nothing left to run. */
int FTimeStepMT(void);

/* ---- Instances and contexts --------------------------------------------------------- */

typedef void (*QtrRoutine)(void *record);

/* One field of a module's instance record that the runtime may read or write for the
 * model side: `count` items of `type` from byte `offset` on, each below `limit` (0: any
 * value), since the generated code indexes its tables with them. */
enum : uint32_t { QTR_FIELD_U8, QTR_FIELD_U32, QTR_FIELD_VEC };
struct QtrField {
    uint32_t offset;
    uint32_t type;
    uint32_t count;
    uint32_t limit;
};

/* What the runtime knows of a generated module.  Besides its name and N routine, the
 * compiler describes the record's layout: the value state that a save carries (state),
 * the event and non-blocking records inside it (byte offsets), and the 32-bit delay
 * words that an SDF map may write (sdf, QTR_FIELD_U32 only).  A module without layout
 * information can neither be saved nor annotated. */
struct QtrModule {
    const char *name;
    QtrRoutine nroutine; /* finishes set-up once every M routine ran; may be null */
    uint32_t recordSize = 0;
    const QtrField *state = nullptr;
    uint32_t stateCount = 0;
    const uint32_t *events = nullptr;
    uint32_t eventCount = 0;
    const uint32_t *nbas = nullptr;
    uint32_t nbaCount = 0;
    const QtrField *sdf = nullptr;
    uint32_t sdfCount = 0;
    /* I routine: puts a record back into the state its M routine left it in (values, the
     * delays of the current delay set, armed flags), allocating and registering nothing;
     * null for a record that holds no state of its own. */
    QtrRoutine ireset = nullptr;
};

/* The head of every instance record, and of the parent context that qtrSetupParent
 * makes for a model instance.  The parent chain ends at a context without a parent. */
struct QtrContext {
    const QtrModule *module; /* null for a parent context */
    QtrContext *parent;
    void *data;       /* a parent context's word (the model instance); null in records */
    const char *name; /* instance name within the parent */
    uint32_t started; /* the N routine ran */
    uint32_t dropped; /* a top record whose design instance was released */
    QtrContext *next; /* registration order */
};

/* The context of the routine that runs now (or of the record an M routine builds). */
QtrContext *qtrCurrentContext(void);
/* Makes `ctx` current and returns the context that was current. */
QtrContext *qtrSetContext(QtrContext *ctx);
/* A zeroed parent context holding `data`; the next qtrSimInit hangs its top instance
 * below it.  Lives until FinalCleanup. */
QtrContext *qtrSetupParent(void *data);
/* "top.kt51.core" style path of a context, for messages. */
const char *qtrContextPath(const QtrContext *ctx, char *buf, size_t size);

/* Registers an instance record (its head is `rec`) and makes it current. */
void SinitR(QtrContext *rec, const QtrModule *module, QtrContext *parent, const char *name);
/* Cross-module references and port-connection blocks: this design has none of either,
 * so both only check that the record was registered. */
void SinitXMR(QtrContext *rec);
void SinitPCBA(QtrContext *rec);
/* Runs the N routine of every registered instance that has not started yet, in
 * registration order, so that instances elaborated later start without restarting the
 * older ones. */
void DoNRoutines(void);

/* The records of the design instance whose top record is `top`: children before their
 * parent, siblings in registration order (the order SDF maps and saves visit them). */
std::vector<QtrContext *> qtrInstanceRecords(QtrContext *top);
/* Runs the N routines of the records of `top` that have not started yet. */
void qtrStartInstance(QtrContext *top);
/* Marks the records of `top` started without running their N routines: a restored
 * instance gets its events from the save instead. */
void qtrMarkInstanceStarted(QtrContext *top);
/* Takes every queued event and armed non-blocking record of `top`'s records off the
 * runtime, so that nothing of a released instance runs again; its records stay until
 * FinalCleanup.  The cost does not grow with the number of other instances: the future
 * events of released instances are skipped where they come up and swept out together
 * once enough instances went. */
void qtrDropInstance(QtrContext *top);
/* Starts the design instance whose top record is `top` afresh, as if it had just been
 * elaborated: its queued events and armed non-blocking records are taken off the
 * runtime, every record runs its I routine, and the N routines run again at the next
 * start.  The records stay registered as they are. */
void qtrResetInstance(QtrContext *top);

/* ---- Events ------------------------------------------------------------------------- */

/* An event record: a routine and the record it runs on.  It belongs to an instance
 * record; the queue only points to it. */
struct QtrEvent {
    QtrRoutine routine;
    void *owner;
    QtrContext *ctx;  /* made current while the routine runs */
    uint32_t pending; /* queued in the active region */
};

void sched0init(QtrEvent *ev, void *owner, QtrRoutine routine);
/* Active region of the current step; nothing when the record is already queued there. */
void sched0(QtrEvent *ev);
/* Active region of the current step, without the queued check: the caller's armed flags
 * already keep it from running twice. */
void sched0nc(QtrEvent *ev);
/* The record's routine runs at clock + delay.  A zero delay is sched0nc.  The same record
 * may wait for several future times. */
void schedDelay(QtrEvent *ev, uint32_t delayLow, uint32_t delayHigh);

/* Runs the record's routine once the current time step has nothing else left (the
 * synchronisation point of the simulator-side tasks); once per record until it ran. */
void qtrAtEndOfStep(QtrEvent *ev);

/* An event waiting for a later time. */
struct QtrPendingEvent {
    uint64_t time;
    QtrEvent *ev;
};
/* The future events of `top`'s records, in the order they would run. */
std::vector<QtrPendingEvent> qtrPendingEvents(QtrContext *top);
/* Schedules the record's routine at the absolute time `time` (at the clock itself: in
 * the active region); false, and nothing scheduled, for a time before the clock. */
bool qtrScheduleAt(QtrEvent *ev, uint64_t time);
/* 1 when nothing at all is queued or armed. */
int qtrIdle(void);
/* Moves the clock to `time` without running anything; only while the runtime is idle
 * (false otherwise). */
bool qtrSetClock(uint64_t time);

/* ---- Non-blocking assignments -------------------------------------------------------- */

struct QtrNba {
    QtrRoutine routine;
    void *owner;
    QtrContext *ctx;
    uint32_t armed;
};

/* Binds a non-blocking record to its routine and owner; `flags` is reserved (0). */
void Sinitnba(QtrNba *rec, void *owner, QtrRoutine routine, uint32_t flags);
/* Arms the record for the non-blocking phase (once until it ran).  In the Tavre mode the
 * phase waits for the host's synchronisation, which is requested here. */
void NBA_Semiler(QtrNba *rec);
/* Runs the non-blocking phase now: every armed record's routine, in arming order. */
void QTR_NBA(void);
/* 1 while a record is armed. */
int qtrNbaPending(void);
/* The armed records of `top`'s records, in arming order. */
std::vector<QtrNba *> qtrArmedNbas(QtrContext *top);

/* ---- Set-up, teardown, memory ---------------------------------------------------------- */

/* The runtime's side of an output port or window: the design calls handler(userData,
 * value) with a const uint8_t * (scalar or strength byte) or a const QtrVec * (vector). */
typedef void (*QtrOutputHandler)(void *userData, const void *value);
struct QtrHandler {
    QtrOutputHandler handler;
    void *userData;
};

/* Elaborates one design instance: the generated top M routine with `handlers` for its
 * outputs, below the parent context of the last qtrSetupParent (none when there was
 * none).  Returns the top instance record, the runtime key of that design instance. */
void *qtrSimInit(const QtrHandler *handlers);

/* Zeroed memory that lives until FinalCleanup. */
void *Permalloc(size_t size);
/* Tears the runtime down: the queue, the instances, every Permalloc block, the clock and
 * the Tavre mode.  Only when no design instance is in use any more; the runtime can be
 * used again afterwards.  Calling it twice does nothing more. */
void FinalCleanup(void);

/* ---- Output, errors, switches ------------------------------------------------------- */

/* Display output of the design.  In the Tavre mode it goes to the model side
 * (Tavre_stdout with flag 1); otherwise to standard output. */
void io_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The runtime's error routine: the text on standard error, counted. */
void Rt_error(const char *text);
/* A warning of the runtime: written where errors go, not counted. */
void qtrWarning(const char *text);
unsigned qtrErrorCount(void);

/* Where io_printf and Rt_error write outside the Tavre mode; null restores standard
 * output and standard error.  kind is 0 for display output, 1 for errors. */
typedef void (*QtrTextSink)(int kind, const char *text);
void qtrSetTextSink(QtrTextSink sink);

/* The model side's debug switches, which also control the runtime's own tracing. */
void setData(int debugInfo, int trace, int printData);
int qtrDebugInfo(void);
int qtrTrace(void);
int qtrPrintData(void);

/* Delay set chosen for elaboration: 0 minimum, 1 maximum, -1 typical (the default). */
void qtrSetDelaySet(int set);
int qtrGetDelaySet(void);

/* The design's time precision (a power-of-ten exponent of seconds). */
int32_t qtrGetTimeUnit(void);

/* ---- Tavre mode --------------------------------------------------------------------- */

/* Maps a file name used by the design to a path, for the model instance `instance`;
 * null when there is none.  The text belongs to the resolver until its next call. */
typedef const char *(*QtrResolver)(void *instance, const char *name);

/* Turns the Tavre mode on and keeps the resolver. */
void QtrInitTavreMode(QtrResolver resolver);
/* 1 while the Tavre mode is on. */
int TavreInterface(void);
QtrResolver qtrResolver(void);

/* A data file of the design opened for reading. */
struct QtrDesignFile {
    std::unique_ptr<FILE, int (*)(FILE *)> file{nullptr, std::fclose}; /* null: not opened */
    std::string path; /* what the name stands for; empty when it stands for no file */
    int error = 0;    /* why a path could not be opened (an errno value) */
};

/* Opens a data file of the design for reading.  In the Tavre mode the name goes through
 * the model side (getNameFromTavre with the top record of the current context), which
 * may map it to no file; otherwise a "u:" or "h:" prefix is dropped and the rest is
 * looked up as it stands, a name with no file of that name standing for no file.  Only
 * regular files are opened: a directory fails with EISDIR, a FIFO or device with
 * EINVAL. */
QtrDesignFile rt_open_design_file(const char *name);

/* An error of the design about its own data (a file it cannot use).  In the Tavre mode it
 * goes to the model side (Tavre_stderr) for the instance of the current context, to
 * reach the host as that instance's message; otherwise to the runtime's error routine. */
void rt_design_error(const char *text);

#endif /* KT51_QTR_RT_H */
