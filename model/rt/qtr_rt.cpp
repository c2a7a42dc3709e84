/*
 * qtr_rt.cpp - the HDL simulator runtime of the model library.
 *
 * Owns the value tables, the clock, the event queue (active region, armed non-blocking
 * records, future events keyed by time), the registered instance records and their
 * contexts, the Permalloc arena, the display and error output and the Tavre-mode switch.
 * Offers what qtr_rt.h declares.  Never calls the session library; in the Tavre mode it
 * hands display output, file names and synchronisation requests to the model side.
 */
#include "qtr_rt.h"

#include "qtr_tf.h"

#include "design/kt51_design.h"
#include "src/tvk_eval.h"
#include "src/tvk_msg.h"
#include "subs_open.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

/* ---- Value tables, computed once at compile time from the 4-state rules ---------------- */

constexpr bool known(uint8_t v) { return v <= QTR_1; }

constexpr uint8_t orOf(uint8_t a, uint8_t b)
{
    if (a == QTR_1 || b == QTR_1)
        return QTR_1;
    return (a == QTR_0 && b == QTR_0) ? QTR_0 : QTR_X;
}

constexpr uint8_t andOf(uint8_t a, uint8_t b)
{
    if (a == QTR_0 || b == QTR_0)
        return QTR_0;
    return (a == QTR_1 && b == QTR_1) ? QTR_1 : QTR_X;
}

constexpr uint8_t xorOf(uint8_t a, uint8_t b)
{
    return known(a) && known(b) ? uint8_t(a ^ b) : QTR_X;
}

constexpr uint8_t notOf(uint8_t a) { return known(a) ? uint8_t(a ^ 1u) : QTR_X; }

/* Rising: 0 to 1, Z or X, and Z or X to 1. */
constexpr bool rising(uint8_t from, uint8_t to)
{
    return (from == QTR_0 && to != QTR_0) || (from != QTR_1 && to == QTR_1 && from != to);
}

constexpr bool falling(uint8_t from, uint8_t to)
{
    return (from == QTR_1 && to != QTR_1) || (from != QTR_0 && to == QTR_0 && from != to);
}

struct Table16 {
    uint8_t v[16];
};

template <typename F>
constexpr Table16 makeTable(F f)
{
    Table16 t{};
    for (uint8_t b = 0; b < 4; ++b)
        for (uint8_t a = 0; a < 4; ++a)
            t.v[a + 4 * b] = f(a, b);
    return t;
}

constexpr Table16 kOr = makeTable(orOf);
constexpr Table16 kAnd = makeTable(andOf);
constexpr Table16 kXor = makeTable(xorOf);
constexpr Table16 kNor = makeTable([](uint8_t a, uint8_t b) { return notOf(orOf(a, b)); });
constexpr Table16 kNand = makeTable([](uint8_t a, uint8_t b) { return notOf(andOf(a, b)); });
constexpr Table16 kXnor = makeTable([](uint8_t a, uint8_t b) { return notOf(xorOf(a, b)); });
constexpr Table16 kPos = makeTable([](uint8_t o, uint8_t n) { return uint8_t(rising(o, n)); });
constexpr Table16 kNeg = makeTable([](uint8_t o, uint8_t n) { return uint8_t(falling(o, n)); });

/* The edges the generated code relies on. */
static_assert(kPos.v[QTR_0 + 4 * QTR_1] + kPos.v[QTR_Z + 4 * QTR_1] + kPos.v[QTR_X + 4 * QTR_1] +
                  kPos.v[QTR_0 + 4 * QTR_X] + kPos.v[QTR_0 + 4 * QTR_Z] == 5);
static_assert(kPos.v[QTR_X + 4 * QTR_Z] + kPos.v[QTR_1 + 4 * QTR_1] + kPos.v[QTR_1 + 4 * QTR_0] == 0);
static_assert(kNeg.v[QTR_1 + 4 * QTR_0] + kNeg.v[QTR_Z + 4 * QTR_0] + kNeg.v[QTR_1 + 4 * QTR_Z] == 3);
static_assert(kOr.v[QTR_Z + 4 * QTR_1] == QTR_1 && kAnd.v[QTR_Z + 4 * QTR_0] == QTR_0);

/* Strength bytes: the seven codes of the model side, every other byte read by its two
 * low bits as a weak drive (0 L, 1 H, 2 Z, 3 W). */
constexpr char strengthChar(unsigned code)
{
    switch (code) {
    case QTR_S_0: return '0';
    case QTR_S_1: return '1';
    case 2: return 'Z';
    case QTR_S_X: return 'X';
    case QTR_S_Z: return 'Z';
    case QTR_S_L: return 'L';
    case QTR_S_W: return 'W';
    case QTR_S_H: return 'H';
    default: break;
    }
    constexpr char weak[4] = {'L', 'H', 'Z', 'W'};
    return weak[code & 3u];
}

struct Mvl9 {
    char v[QTR_XMVL9_SIZE];
};

constexpr Mvl9 makeMvl9()
{
    Mvl9 t{};
    for (unsigned i = 0; i < QTR_XMVL9_SIZE; ++i)
        t.v[i] = strengthChar(i);
    return t;
}

constexpr Mvl9 kMvl9 = makeMvl9();

/* ---- Scheduler state ---------------------------------------------------------------- */

struct FutureEvent {
    uint64_t time;
    uint64_t seq; /* keeps scheduling order among events of one time */
    QtrEvent *ev;
};

struct LaterFirst {
    bool operator()(const FutureEvent &a, const FutureEvent &b) const
    {
        return a.time != b.time ? a.time > b.time : a.seq > b.seq;
    }
};

/* A combinational loop would otherwise spin for ever inside one time step. */
constexpr unsigned kMaxDeltas = 100000;

struct Runtime {
    /* The active region: a queue kept in a vector that only grows, so that running
     * events never allocates once it holds a step's worth; `head` is its front. */
    std::vector<QtrEvent *> active;
    size_t head = 0;
    /* Future events, a heap with the earliest at the front.  It may still hold events of
     * released instances (while droppedSinceSweep is not 0): they are taken off where
     * they come to the front, and all of them once enough instances went. */
    std::vector<FutureEvent> future;
    uint64_t seq = 0;
    size_t instances = 0;         /* design instances registered and not released */
    size_t droppedSinceSweep = 0; /* released since the future events were last swept */
    std::vector<QtrNba *> armed;
    std::vector<QtrNba *> nbaBatch; /* the records of the non-blocking phase that runs */
    std::vector<QtrEvent *> endOfStep;

    QtrContext *current = nullptr;
    QtrContext *pendingParent = nullptr;
    QtrContext *firstRec = nullptr;
    QtrContext *lastRec = nullptr;
    /* The records of each design instance in registration order, by its top record, so
     * that starting or releasing one instance never walks the records of all. */
    std::unordered_map<const QtrContext *, std::vector<QtrContext *>> byTop;

    std::vector<std::unique_ptr<unsigned char[]>> arena;

    QtrTextSink sink = nullptr;
    unsigned errors = 0;
    int debugInfo = 0, trace = 0, printData = 0;
    int delaySet = -1;
    int tavreMode = 0;
    QtrResolver resolver = nullptr;
};

// The one runtime, made at its first use and reached afterwards through a plain pointer:
// every step of every evaluation asks for it many times, and the guarded local static
// would cost a call and a check each time.
[[gnu::noinline]] Runtime &makeRuntime()
{
    static Runtime r;
    return r;
}

Runtime *theRuntime = nullptr;

inline Runtime &rt() { return theRuntime ? *theRuntime : *(theRuntime = &makeRuntime()); }

uint64_t now() { return qtrTime64(qtr_clock); }

void emit(int kind, const char *text)
{
    Runtime &r = rt();
    if (r.sink) {
        r.sink(kind, text);
        return;
    }
    std::fputs(text, kind == 0 ? stdout : stderr);
}

/* Makes a context current for a scope.  A routine that throws (memory ran out) leaves
 * the earlier context current, never a record of the routine's instance. */
class ContextScope {
public:
    explicit ContextScope(QtrContext *ctx) : saved_(qtrSetContext(ctx)) {}
    ~ContextScope() { qtrSetContext(saved_); }
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

private:
    QtrContext *saved_;
};

void runEvent(QtrEvent *ev)
{
    ContextScope scope(ev->ctx);
    ev->routine(ev->owner);
}

/* True when `ctx` is `top` or lies below it. */
bool underTop(const QtrContext *ctx, const QtrContext *top)
{
    for (; ctx; ctx = ctx->parent)
        if (ctx == top)
            return true;
    return false;
}

/* True when the record `ctx` belongs to a released design instance. */
bool droppedContext(const QtrContext *ctx)
{
    for (; ctx; ctx = ctx->parent)
        if (ctx->dropped)
            return true;
    return false;
}

/* The top record of the design instance of `rec`: the first record up the parent chain
 * whose parent is a parent context or none. */
const QtrContext *topOf(const QtrContext *rec)
{
    while (rec->parent && rec->parent->module)
        rec = rec->parent;
    return rec;
}

/* The records of the design instance whose top record is `top`, in registration order;
 * null when `top` is no top record. */
std::vector<QtrContext *> *instanceRecords(const QtrContext *top)
{
    auto at = rt().byTop.find(top);
    return at == rt().byTop.end() ? nullptr : &at->second;
}

inline void pushFuture(Runtime &r, uint64_t time, QtrEvent *ev)
{
    r.future.push_back(FutureEvent{time, r.seq++, ev});
    std::push_heap(r.future.begin(), r.future.end(), LaterFirst());
}

inline void popFuture(Runtime &r)
{
    std::pop_heap(r.future.begin(), r.future.end(), LaterFirst());
    r.future.pop_back();
}

/* Takes the events of released instances off the front of the queue. */
void pruneFuture(Runtime &r)
{
    while (!r.future.empty() && droppedContext(r.future.front().ev->ctx))
        popFuture(r);
}

/* The earliest future event of an instance still in use, or null when there is none.
 * Small enough to be inlined where time advances; the pruning is rarely needed. */
inline const FutureEvent *nextFuture(Runtime &r)
{
    if (r.droppedSinceSweep)
        pruneFuture(r);
    return r.future.empty() ? nullptr : &r.future.front();
}

/* Takes the future events of every released instance off the queue at once. */
void sweepFuture()
{
    Runtime &r = rt();
    r.future.erase(std::remove_if(r.future.begin(), r.future.end(),
                                  [](const FutureEvent &f) { return droppedContext(f.ev->ctx); }),
                   r.future.end());
    std::make_heap(r.future.begin(), r.future.end(), LaterFirst());
    r.droppedSinceSweep = 0;
}

/* Future events due at the clock join the active region. */
void activateDue()
{
    Runtime &r = rt();
    const uint64_t clock = now();
    for (const FutureEvent *f = nextFuture(r); f && f->time <= clock; f = nextFuture(r)) {
        QtrEvent *ev = f->ev;
        popFuture(r);
        sched0nc(ev);
    }
}

/* Appends the records below `rec` and then `rec` itself: children before their parent.
 * `records` holds every record that may be below it, in registration order. */
void collectPostOrder(QtrContext *rec, const std::vector<QtrContext *> &records, std::vector<QtrContext *> &out)
{
    for (QtrContext *child : records)
        if (child->parent == rec)
            collectPostOrder(child, records, out);
    out.push_back(rec);
}

std::vector<QtrContext *> allRecords()
{
    std::vector<QtrContext *> records;
    for (QtrContext *rec = rt().firstRec; rec; rec = rec->next)
        records.push_back(rec);
    return records;
}

void startRecord(QtrContext *rec)
{
    if (rec->started)
        return;
    rec->started = 1;
    if (rec->module && rec->module->nroutine) {
        QtrContext *saved = qtrSetContext(rec);
        rec->module->nroutine(rec);
        qtrSetContext(saved);
    }
}

/* Runs the N routine of every record (of `top`'s only, unless it is null) that has not
 * started yet, in registration order.  An N routine may register nothing new, but the
 * walks go by position and by `next` so that it could. */
void startRecords(const QtrContext *top)
{
    if (std::vector<QtrContext *> *records = top ? instanceRecords(top) : nullptr) {
        for (size_t i = 0; i < records->size(); ++i)
            startRecord((*records)[i]);
        return;
    }
    for (QtrContext *rec = rt().firstRec; rec; rec = rec->next)
        if (!top || underTop(rec, top))
            startRecord(rec);
}

/* Takes the events of `top`'s records out of the active region. */
void unqueueActive(const QtrContext *top)
{
    Runtime &r = rt();
    std::vector<QtrEvent *> active;
    for (size_t i = r.head; i < r.active.size(); ++i) {
        QtrEvent *ev = r.active[i];
        if (underTop(ev->ctx, top))
            ev->pending = 0;
        else
            active.push_back(ev);
    }
    r.active.swap(active);
    r.head = 0;
}

/* Takes the end-of-step routines and the armed non-blocking records of `top`'s records
 * off the runtime. */
void unqueueEndOfStep(const QtrContext *top)
{
    Runtime &r = rt();
    std::vector<QtrEvent *> endOfStep;
    for (QtrEvent *ev : r.endOfStep) {
        if (underTop(ev->ctx, top))
            ev->pending = 0;
        else
            endOfStep.push_back(ev);
    }
    r.endOfStep.swap(endOfStep);
    std::vector<QtrNba *> armed;
    for (QtrNba *rec : r.armed) {
        if (underTop(rec->ctx, top))
            rec->armed = 0;
        else
            armed.push_back(rec);
    }
    r.armed.swap(armed);
}

void tooManyDeltas()
{
    char line[128];
    std::snprintf(line, sizeof line, "QTR error, more than %u delta cycles at time %llu\n", kMaxDeltas,
                  static_cast<unsigned long long>(now()));
    Rt_error(line);
}

} // namespace

#define QTR_COPY16(t) {t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5], t.v[6], t.v[7], \
                       t.v[8], t.v[9], t.v[10], t.v[11], t.v[12], t.v[13], t.v[14], t.v[15]}
const uint8_t Xor[16] = QTR_COPY16(kOr);
const uint8_t Xand[16] = QTR_COPY16(kAnd);
const uint8_t Xxor[16] = QTR_COPY16(kXor);
const uint8_t Xnor[16] = QTR_COPY16(kNor);
const uint8_t Xnand[16] = QTR_COPY16(kNand);
const uint8_t Xxnor[16] = QTR_COPY16(kXnor);
const uint8_t Xposedge[16] = QTR_COPY16(kPos);
const uint8_t Xnegedge[16] = QTR_COPY16(kNeg);
#undef QTR_COPY16
const uint8_t Xbitnot[4] = {QTR_1, QTR_0, QTR_X, QTR_X};
const uint8_t Xbuf[4] = {QTR_0, QTR_1, QTR_X, QTR_X};

char Xmvl9[QTR_XMVL9_SIZE];

namespace {
/* Xmvl9 is writable, so it is filled from the constant table before main. */
struct Mvl9Init {
    Mvl9Init() { std::memcpy(Xmvl9, kMvl9.v, sizeof Xmvl9); }
} mvl9Init;
} // namespace

uint32_t qtrStrengthLogic(uint8_t strength)
{
    if (strength >= QTR_XMVL9_SIZE)
        return 2;
    static const char kChars[] = "01XLHWZ";
    const char *at = std::strchr(kChars, Xmvl9[strength]);
    return at && *at ? uint32_t(at - kChars) : 2u;
}

QtrTime qtr_clock = {0, 0};

/* ---- Time --------------------------------------------------------------------------- */

void RukAdvanceTime(const QtrTime *t)
{
    const uint64_t target = qtrTime64(*t);
    if (target <= now()) {
        activateDue();
        return;
    }
    RukProcessEvents();
    Runtime &r = rt();
    for (const FutureEvent *f = nextFuture(r); f && f->time < target; f = nextFuture(r)) {
        qtr_clock = qtrTimePair(f->time);
        activateDue();
        RukProcessEvents();
    }
    qtr_clock = qtrTimePair(target);
    activateDue();
}

int RukGetNextTime(QtrTime *t)
{
    Runtime &r = rt();
    if (r.head < r.active.size() || !r.endOfStep.empty()) {
        *t = qtr_clock;
        return 1;
    }
    const FutureEvent *f = nextFuture(r);
    if (!f)
        return 0;
    *t = qtrTimePair(f->time);
    return 1;
}

void RukProcessDeltaEvents(void)
{
    Runtime &r = rt();
    while (r.head < r.active.size()) {
        QtrEvent *ev = r.active[r.head++];
        ev->pending = 0;
        runEvent(ev);
    }
    r.active.clear();
    r.head = 0;
    if (!r.tavreMode)
        QTR_NBA();
}

void RukProcessEvents(void)
{
    Runtime &r = rt();
    unsigned deltas = 0;
    for (;;) {
        while (!FTimeStepMT()) {
            if (deltas++ == kMaxDeltas) {
                tooManyDeltas();
                return;
            }
            RukProcessDeltaEvents();
        }
        if (r.endOfStep.empty())
            return;
        /* What these routines schedule belongs to the same step. */
        std::vector<QtrEvent *> batch;
        batch.swap(r.endOfStep);
        for (QtrEvent *ev : batch) {
            ev->pending = 0;
            runEvent(ev);
        }
    }
}

int FTimeStepMT(void)
{
    Runtime &r = rt();
    if (r.head < r.active.size())
        return 0;
    /* In the Tavre mode armed records wait for the host's synchronisation. */
    return r.tavreMode || r.armed.empty();
}

/* ---- Instances and contexts --------------------------------------------------------- */

QtrContext *qtrCurrentContext(void) { return rt().current; }

QtrContext *qtrSetContext(QtrContext *ctx)
{
    QtrContext *was = rt().current;
    rt().current = ctx;
    return was;
}

QtrContext *qtrSetupParent(void *data)
{
    auto *ctx = static_cast<QtrContext *>(Permalloc(sizeof(QtrContext)));
    ctx->data = data;
    rt().pendingParent = ctx;
    return ctx;
}

const char *qtrContextPath(const QtrContext *ctx, char *buf, size_t size)
{
    std::string path;
    for (; ctx; ctx = ctx->parent)
        if (ctx->name)
            path = path.empty() ? std::string(ctx->name) : std::string(ctx->name) + "." + path;
    path = "top" + (path.empty() ? std::string() : "." + path);
    std::snprintf(buf, size, "%s", path.c_str());
    return buf;
}

void SinitR(QtrContext *rec, const QtrModule *module, QtrContext *parent, const char *name)
{
    Runtime &r = rt();
    rec->module = module;
    rec->parent = parent;
    rec->name = name;
    rec->started = 0;
    rec->dropped = 0;
    rec->next = nullptr;
    if (r.lastRec)
        r.lastRec->next = rec;
    else
        r.firstRec = rec;
    r.lastRec = rec;
    r.current = rec;
    const QtrContext *top = topOf(rec);
    if (top == rec)
        ++r.instances;
    r.byTop[top].push_back(rec);
}

void SinitXMR(QtrContext *rec)
{
    if (!rec->module)
        Rt_error("QTR error, SinitXMR on an unregistered instance\n");
}

void SinitPCBA(QtrContext *rec)
{
    if (!rec->module)
        Rt_error("QTR error, SinitPCBA on an unregistered instance\n");
}

void DoNRoutines(void) { startRecords(nullptr); }

std::vector<QtrContext *> qtrInstanceRecords(QtrContext *top)
{
    std::vector<QtrContext *> records;
    if (!top)
        return records;
    if (const std::vector<QtrContext *> *mine = instanceRecords(top))
        collectPostOrder(top, *mine, records);
    else
        collectPostOrder(top, allRecords(), records);
    return records;
}

void qtrStartInstance(QtrContext *top) { startRecords(top); }

void qtrMarkInstanceStarted(QtrContext *top)
{
    if (const std::vector<QtrContext *> *records = instanceRecords(top)) {
        for (QtrContext *rec : *records)
            rec->started = 1;
        return;
    }
    for (QtrContext *rec = rt().firstRec; rec; rec = rec->next)
        if (underTop(rec, top))
            rec->started = 1;
}

void qtrDropInstance(QtrContext *top)
{
    Runtime &r = rt();
    if (!top || top->dropped)
        return;
    unqueueActive(top);
    /* The future events stay where they are until they come to the front or the sweep:
     * rebuilding the queue for every released instance would make releasing all of them
     * cost the square of their number.  Sweeping whenever the instances released since
     * the last sweep outnumber half of those still in use keeps the queue within a fixed
     * factor of its live size, at a fixed cost per released instance. */
    top->dropped = 1;
    if (instanceRecords(top) && r.instances)
        --r.instances;
    if (++r.droppedSinceSweep * 2 > r.instances)
        sweepFuture();
    unqueueEndOfStep(top);
    qtrMarkInstanceStarted(top);
}

void qtrResetInstance(QtrContext *top)
{
    Runtime &r = rt();
    if (!top || top->dropped)
        return;
    unqueueActive(top);
    /* Rare (a model initialised again): the queue is rebuilt at once, so that no event of
     * the instance's earlier run comes back. */
    r.future.erase(std::remove_if(r.future.begin(), r.future.end(),
                                  [top](const FutureEvent &f) { return underTop(f.ev->ctx, top); }),
                   r.future.end());
    std::make_heap(r.future.begin(), r.future.end(), LaterFirst());
    unqueueEndOfStep(top);
    const std::vector<QtrContext *> records = qtrInstanceRecords(top);
    for (QtrContext *rec : records) {
        if (rec->module && rec->module->ireset) {
            QtrContext *saved = qtrSetContext(rec);
            rec->module->ireset(rec);
            qtrSetContext(saved);
        }
        rec->started = 0;
    }
}

/* ---- Events ------------------------------------------------------------------------- */

void sched0init(QtrEvent *ev, void *owner, QtrRoutine routine)
{
    ev->routine = routine;
    ev->owner = owner;
    ev->ctx = rt().current;
    ev->pending = 0;
}

void sched0(QtrEvent *ev)
{
    if (ev->pending)
        return;
    sched0nc(ev);
}

void sched0nc(QtrEvent *ev)
{
    ev->pending = 1;
    rt().active.push_back(ev);
}

void schedDelay(QtrEvent *ev, uint32_t delayLow, uint32_t delayHigh)
{
    const uint64_t delay = (uint64_t(delayHigh) << 32) | delayLow;
    if (delay == 0) {
        sched0nc(ev);
        return;
    }
    pushFuture(rt(), now() + delay, ev);
}

void qtrAtEndOfStep(QtrEvent *ev)
{
    if (ev->pending)
        return;
    ev->pending = 1;
    rt().endOfStep.push_back(ev);
}

std::vector<QtrPendingEvent> qtrPendingEvents(QtrContext *top)
{
    std::vector<FutureEvent> mine;
    for (const FutureEvent &f : rt().future)
        if (underTop(f.ev->ctx, top) && !droppedContext(f.ev->ctx))
            mine.push_back(f);
    std::sort(mine.begin(), mine.end(), [](const FutureEvent &a, const FutureEvent &b) { return LaterFirst()(b, a); });
    std::vector<QtrPendingEvent> pending;
    for (const FutureEvent &f : mine)
        pending.push_back(QtrPendingEvent{f.time, f.ev});
    return pending;
}

bool qtrScheduleAt(QtrEvent *ev, uint64_t time)
{
    if (time < now())
        return false;
    if (time == now()) {
        sched0(ev);
        return true;
    }
    pushFuture(rt(), time, ev);
    return true;
}

int qtrIdle(void)
{
    Runtime &r = rt();
    return r.head == r.active.size() && !nextFuture(r) && r.endOfStep.empty() && r.armed.empty();
}

bool qtrSetClock(uint64_t time)
{
    if (!qtrIdle())
        return false;
    qtr_clock = qtrTimePair(time);
    return true;
}

/* ---- Non-blocking assignments -------------------------------------------------------- */

void Sinitnba(QtrNba *rec, void *owner, QtrRoutine routine, uint32_t)
{
    rec->routine = routine;
    rec->owner = owner;
    rec->ctx = rt().current;
    rec->armed = 0;
}

void NBA_Semiler(QtrNba *rec)
{
    if (rec->armed)
        return;
    rec->armed = 1;
    rt().armed.push_back(rec);
    if (rt().tavreMode)
        tavre_isynchronize();
}

void QTR_NBA(void)
{
    /* Routines may arm records again; those wait for the next phase.  The two vectors
     * trade places, so that both keep their room. */
    Runtime &r = rt();
    r.nbaBatch.swap(r.armed);
    for (QtrNba *rec : r.nbaBatch) {
        rec->armed = 0;
        ContextScope scope(rec->ctx);
        rec->routine(rec->owner);
    }
    r.nbaBatch.clear();
}

int qtrNbaPending(void) { return !rt().armed.empty(); }

std::vector<QtrNba *> qtrArmedNbas(QtrContext *top)
{
    std::vector<QtrNba *> armed;
    for (QtrNba *rec : rt().armed)
        if (underTop(rec->ctx, top))
            armed.push_back(rec);
    return armed;
}

/* ---- Set-up, teardown, memory ---------------------------------------------------------- */

void *qtrSimInit(const QtrHandler *handlers)
{
    Runtime &r = rt();
    QtrContext *parent = r.pendingParent;
    r.pendingParent = nullptr;
    QtrContext *saved = qtrSetContext(parent);
    void *top = top_func(parent, handlers, nullptr);
    qtrSetContext(saved);
    return top;
}

void *Permalloc(size_t size)
{
    auto block = std::make_unique<unsigned char[]>(size ? size : 1); /* zeroed */
    void *p = block.get();
    rt().arena.push_back(std::move(block));
    return p;
}

void FinalCleanup(void)
{
    Runtime &r = rt();
    /* Keep the output settings of the process; drop everything of the simulation. */
    QtrTextSink sink = r.sink;
    int debugInfo = r.debugInfo, trace = r.trace, printData = r.printData;
    r = Runtime();
    qtrTfCleanup();
    r.sink = sink;
    r.debugInfo = debugInfo;
    r.trace = trace;
    r.printData = printData;
    qtr_clock = QtrTime{0, 0};
}

/* ---- Output, errors, switches ------------------------------------------------------- */

void io_printf(const char *format, ...)
{
    char small[256];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0)
        return;
    std::string text;
    if (size_t(n) < sizeof small) {
        text.assign(small, size_t(n));
    } else {
        text.resize(size_t(n) + 1);
        va_start(ap, format);
        std::vsnprintf(text.data(), text.size(), format, ap);
        va_end(ap);
        text.resize(size_t(n));
    }
    if (rt().tavreMode) {
        Tavre_stdout(qtrCurrentContext(), 1, text.c_str());
        return;
    }
    emit(0, text.c_str());
}

void Rt_error(const char *text)
{
    ++rt().errors;
    emit(1, text ? text : "<NULL>");
}

void qtrWarning(const char *text) { emit(1, text ? text : "<NULL>"); }

unsigned qtrErrorCount(void) { return rt().errors; }

void qtrSetTextSink(QtrTextSink sink) { rt().sink = sink; }

void setData(int debugInfo, int trace, int printData)
{
    rt().debugInfo = debugInfo;
    rt().trace = trace;
    rt().printData = printData;
}

int qtrDebugInfo(void) { return rt().debugInfo; }
int qtrTrace(void) { return rt().trace; }
int qtrPrintData(void) { return rt().printData; }

void qtrSetDelaySet(int set) { rt().delaySet = set; }
int qtrGetDelaySet(void) { return rt().delaySet; }

int32_t qtrGetTimeUnit(void) { return qtrTavreGetTP(); }

/* ---- Tavre mode --------------------------------------------------------------------- */

void QtrInitTavreMode(QtrResolver resolver)
{
    rt().tavreMode = 1;
    rt().resolver = resolver;
    if (rt().trace)
        emit(0, "Initialized QTR-Tavre Mode\n");
}

int TavreInterface(void) { return rt().tavreMode; }

QtrResolver qtrResolver(void) { return rt().resolver; }

QtrDesignFile rt_open_design_file(const char *name)
{
    QtrDesignFile f;
    if (!name)
        return f;
    if (rt().tavreMode) {
        QtrContext *top = qtrCurrentContext();
        while (top && top->parent && top->parent->module)
            top = top->parent;
        const char *path = getNameFromTavre(top, name);
        f.path = path ? path : "";
    } else {
        if ((name[0] == 'u' || name[0] == 'U' || name[0] == 'h' || name[0] == 'H') && name[1] == ':')
            name += 2;
        f.path = name;
    }
    if (f.path.empty())
        return f;
    // Design files are outside files: a FIFO in their place is refused, never waited on.
    f.file.reset(subs_fopen_regular(f.path.c_str()));
    if (!f.file) {
        f.error = errno;
        if (!rt().tavreMode && f.error == ENOENT)
            f.path.clear();
    }
    return f;
}

void rt_design_error(const char *text)
{
    if (rt().tavreMode) {
        Tavre_stderr(qtrCurrentContext(), text);
        return;
    }
    Rt_error(text);
}
