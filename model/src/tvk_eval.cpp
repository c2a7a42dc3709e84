/*
 * tvk_eval.cpp - evaluation, port propagation, delay callbacks and wake-ups.
 *
 * Owns the library-wide run-time state: the instance being evaluated, the delay
 * callbacks (design times at which the shared runtime has work, earliest last), the
 * registered design instances, and the non-blocking propagation flags.  Offers what
 * tvk_eval.h declares.
 *
 * All instances share one runtime and one event queue.  Whatever the design does for
 * an instance other than the one being evaluated (outputs, window changes, new delay
 * callbacks) is kept on that instance's deferred lists and reported by its next
 * evaluation.  Every wake-up the host is given is remembered until the host comes back,
 * so that an evaluation that leaves work pending without a wake-up on its way reports
 * the time to the next callback: a host that follows its wake-ups never leaves the model
 * stalled.  Delays are computed in 64 bits and only the reported word is clamped to 32.
 *
 * The evaluation loop allocates nothing once the callback list has grown to the
 * design's needs; no entry lets an exception out.
 */
#include "tvk_eval.h"

#include "tvk_instance.h"
#include "tvk_msg.h"
#include "tvk_sdf.h"
#include "tvk_vx.h"

#include <stdio_ext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>

const char kKt51FinerUnitWarning[] = "Model is being requested to run at a finer resolution than necessary.";
const char kKt51CoarserUnitError[] = "Model is being requested to run at a coarser resolution than desired.";
const char kKt51UnitBeyondError[] =
    "Model is being requested to run at a resolution more than 10^9 times finer than its own.";

namespace {

/* Host time = design time * 10^scale; the scale is at most 9. */
constexpr uint64_t kPow10[10] = {1u,      10u,      100u,      1000u,      10000u,
                                 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
constexpr uint32_t kMaxScale = 9;

/* Logic value (0-8) to the runtime's input value: scalar (0, 1, Z 2, X 3), strength byte,
 * and the value and unknown bits of a vector bit. */
constexpr uint8_t kScalarIn[TVX_LOGIC_COUNT] = {0, 1, 3, 0, 1, 3, 2, 3, 3};
constexpr uint8_t kStrengthIn[TVX_LOGIC_COUNT] = {0, 1, 3, 36, 119, 46, 8, 3, 3};
constexpr uint8_t kVectorValue[TVX_LOGIC_COUNT] = {0, 1, 1, 0, 1, 1, 0, 1, 1};
constexpr uint8_t kVectorUnknown[TVX_LOGIC_COUNT] = {0, 0, 1, 0, 0, 1, 1, 1, 1};
/* Runtime scalar (0, 1, Z, X) to logic value. */
constexpr uint32_t kScalarOut[4] = {TVX_LOGIC_0, TVX_LOGIC_1, TVX_LOGIC_Z, TVX_LOGIC_X};

struct Registered {
    void *key;
    Kt51Instance *inst;
};

struct EvalState {
    EvalState() { callbacks.reserve(64); }

    Kt51Instance *current = nullptr;
    uint64_t prevSimTime = 0;    /* the time prop_inputs last gave the runtime */
    bool nbaPropPending = false; /* the non-blocking phase ran, its effects not yet */
    std::vector<uint64_t> callbacks; /* descending, no two alike: the earliest is last */
    /* The design instances in no particular order, and the place of each by its key, so
     * that finding or forgetting one never walks all of them. */
    std::vector<Registered> registered;
    std::unordered_map<const void *, size_t> registeredAt;
};

// Made at its first use and reached afterwards through a plain pointer, as the runtime
// is: every evaluation asks for it many times.
[[gnu::noinline]] EvalState &makeState()
{
    static EvalState s;
    return s;
}

EvalState *theState = nullptr;

inline EvalState &state() { return theState ? *theState : *(theState = &makeState()); }

Kt51Instance *registeredInstance(const void *key)
{
    const EvalState &s = state();
    const auto at = s.registeredAt.find(key);
    return at == s.registeredAt.end() ? nullptr : s.registered[at->second].inst;
}

uint64_t runtimeNow() { return qtrTime64(qtr_clock); }

void advanceRuntime(uint64_t time)
{
    const QtrTime t = qtrTimePair(time);
    RukAdvanceTime(&t);
}

/* ---- Wake-ups ---------------------------------------------------------------------------- */

/* The host of `inst` will come back at design time `at`. */
void owe(Kt51Instance &inst, uint64_t at)
{
    uint64_t *end = inst.owed + inst.owedCount;
    uint64_t *pos = std::lower_bound(inst.owed, end, at);
    if (pos != end && *pos == at)
        return;
    if (inst.owedCount == KT51_MAX_WAKEUPS) {
        /* Forget the latest: at worst it is reported once more. */
        if (pos == end)
            return;
        --inst.owedCount;
        --end;
    }
    std::copy_backward(pos, end, end + 1);
    *pos = at;
    ++inst.owedCount;
}

void dropOwedUpTo(Kt51Instance &inst, uint64_t time)
{
    uint64_t *end = inst.owed + inst.owedCount;
    uint64_t *keep = std::upper_bound(inst.owed, end, time);
    std::copy(keep, end, inst.owed);
    inst.owedCount -= uint32_t(keep - inst.owed);
}

bool owedWithin(const Kt51Instance &inst, uint64_t from, uint64_t to)
{
    const uint64_t *first = std::lower_bound(inst.owed, inst.owed + inst.owedCount, from);
    return first != inst.owed + inst.owedCount && *first <= to;
}

void appendWakeup(Kt51Instance &inst, uint32_t delay)
{
    inst.wakeHigh[inst.wakeCount] = 0;
    inst.wakeLow[inst.wakeCount] = delay;
    ++inst.wakeCount;
}

/* Asks the host of `inst` to evaluate again at design time `target`, unless it comes
 * back by then anyway: that evaluation tells it what is next.  The delay is counted from
 * the host's own time, so that no fraction of a design tick is lost; a delay beyond 32
 * bits is clamped, the host then comes back early and is given the rest. */
void wakeAt(Kt51Instance &inst, uint64_t target)
{
    if (target <= inst.now || owedWithin(inst, inst.now, target) || inst.wakeCount == KT51_MAX_WAKEUPS)
        return;
    const uint64_t power = kPow10[inst.scale];
    /* The host and the runtime agree on the time, unless other instances moved the
     * runtime past what the host asked for. */
    const bool agreed = inst.hostNow / power == inst.now;
    const uint64_t ticks = agreed ? target : target - inst.now;
    uint64_t delay = ticks > UINT64_MAX / power ? UINT64_MAX : ticks * power;
    if (agreed && delay != UINT64_MAX)
        delay -= inst.hostNow;
    const uint32_t word = delay > UINT32_MAX ? UINT32_MAX : uint32_t(delay);
    appendWakeup(inst, word);
    owe(inst, agreed ? (inst.hostNow + word) / power : inst.now + word / power);
}

/* Asks the host of `inst` to evaluate again at this very time. */
void wakeNow(Kt51Instance &inst)
{
    if (std::binary_search(inst.owed, inst.owed + inst.owedCount, inst.now) || inst.wakeCount == KT51_MAX_WAKEUPS)
        return;
    appendWakeup(inst, 0);
    owe(inst, inst.now);
}

/* Keeps a callback time for an instance that is not being evaluated. */
void deferWakeup(Kt51Instance &inst, uint64_t time)
{
    uint64_t *end = inst.deferredWake + inst.deferredWakeCount;
    if (std::find(inst.deferredWake, end, time) != end)
        return;
    if (inst.deferredWakeCount == KT51_MAX_WAKEUPS) {
        const uint64_t now = runtimeNow();
        end = std::remove_if(inst.deferredWake, end, [now](uint64_t t) { return t < now; });
        inst.deferredWakeCount = std::min(uint32_t(end - inst.deferredWake), KT51_MAX_WAKEUPS - 1);
    }
    inst.deferredWake[inst.deferredWakeCount++] = time;
    inst.deferredWakeups = 1;
}

/* The runtime has work at design time `time`: keep a callback for it, tell the
 * instance being evaluated and, for a new callback, every other instance. */
void qtr_SetupDelayCallback(uint64_t time)
{
    EvalState &s = state();
    auto at = std::lower_bound(s.callbacks.begin(), s.callbacks.end(), time, std::greater<uint64_t>());
    const bool added = at == s.callbacks.end() || *at != time;
    if (added)
        s.callbacks.insert(at, time);
    if (s.current)
        wakeAt(*s.current, time);
    if (!added)
        return;
    for (const Registered &r : s.registered)
        if (r.inst != s.current)
            deferWakeup(*r.inst, time);
}

/* Every callback that is due by design time `until`, in time order. */
void runDueCallbacks(uint64_t until)
{
    std::vector<uint64_t> &callbacks = state().callbacks;
    while (!callbacks.empty() && callbacks.back() <= until) {
        const uint64_t time = callbacks.back();
        if (time > runtimeNow())
            advanceRuntime(time);
        callbacks.pop_back();
        RukProcessEvents();
        ScheduleWakeup();
    }
}

/* An evaluation ends with work pending: unless the host already owes a visit by the
 * next callback, tell it when that is. */
void keepHostComing(Kt51Instance &inst)
{
    const std::vector<uint64_t> &callbacks = state().callbacks;
    if (callbacks.empty())
        return;
    if (callbacks.back() <= inst.now)
        wakeNow(inst);
    else
        wakeAt(inst, callbacks.back());
}

/* ---- Non-blocking propagation ------------------------------------------------------------- */

void setup_prop_nba()
{
    if (!tavreNbaWakeupScheduled())
        ScheduleNBAWakeup();
    state().nbaPropPending = true;
}

void prop_nba()
{
    tavreClearNbaWakeup();
    if (!state().nbaPropPending)
        return;
    state().nbaPropPending = false;
    RukProcessEvents();
    ScheduleWakeup();
}

void runPendingPropagation()
{
    if (!state().nbaPropPending)
        return;
    state().nbaPropPending = false;
    RukProcessEvents();
}

/* The non-blocking phase that the design asked for, run now. */
void runNonBlockingPhase()
{
    tavreClearSyncRequest();
    runPendingPropagation();
    QTR_NBA();
    setup_prop_nba();
    if (tavreNbaWakeupScheduled())
        prop_nba();
}

/* The design asked for the host's synchronisation (its non-blocking phase).  It runs in
 * an evaluation that repeats the time without new inputs; until then the host is asked
 * to come back at once. */
void synchronise(Kt51Instance &inst, bool inputsChanged, bool sameTime)
{
    if (tavreSyncRequested() && !inputsChanged && sameTime)
        runNonBlockingPhase();
    if (tavreSyncRequested())
        wakeNow(inst);
}

/* ---- Outputs and windows ----------------------------------------------------------------- */

uint32_t logicOf(uint32_t type, const void *value, uint32_t bit)
{
    switch (type) {
    case QTR_PROP_SCALAR:
        return kScalarOut[*static_cast<const uint8_t *>(value) & 3u];
    case QTR_PROP_STRENGTH:
        return qtrStrengthLogic(*static_cast<const uint8_t *>(value));
    case QTR_PROP_VECTOR:
        return kScalarOut[qtrVecBit(static_cast<const QtrVec *>(value)[bit / 32], bit % 32)];
    default: /* QTR_PROP_STRENGTH_VECTOR */
        return qtrStrengthLogic(static_cast<const uint8_t *>(value)[bit]);
    }
}

/* One event per output in an evaluation: a later change overwrites the value. */
void listOutput(Kt51Instance &inst, uint32_t port, uint32_t value)
{
    Kt51Output &o = inst.out[TAVREINDEX2OUTPORT[port]];
    if (o.pos == QTR_NONE) {
        o.pos = inst.outCount++;
        inst.evPort[o.pos] = port;
        inst.evDelayHigh[o.pos] = 0;
        inst.evDelayLow[o.pos] = 0;
        inst.evDelayType[o.pos] = 0;
    }
    inst.evValue[o.pos] = value;
}

void deferOutput(Kt51Instance &inst, uint32_t port, uint32_t value)
{
    Kt51Output &o = inst.out[TAVREINDEX2OUTPORT[port]];
    if (o.deferredPos == QTR_NONE) {
        o.deferredPos = inst.defCount++;
        inst.defPort[o.deferredPos] = port;
    }
    inst.defValue[o.deferredPos] = value;
    inst.deferredOutputs = 1;
}

void listWindow(Kt51Instance &inst, uint32_t window, uint32_t arrayIndex, uint32_t elem)
{
    if (!inst.winMode[window] || inst.elemListed[elem])
        return;
    inst.elemListed[elem] = 1;
    inst.evWindow[inst.winCount] = window;
    inst.evArrayIndex[inst.winCount] = TavreWindow[window].rank ? arrayIndex : 0;
    ++inst.winCount;
}

void windowChanged(Kt51Instance &inst, const QtrPropRecord &rec, const void *value, bool evaluated)
{
    const uint32_t arrayIndex = rec.arrayIndex == QTR_NONE ? 0 : rec.arrayIndex;
    const uint32_t elem = kt51WindowElement(rec.index, arrayIndex);
    if (elem == QTR_NONE)
        return;
    const uint32_t first = inst.elemFirstValue[elem];
    const uint32_t width = std::min(rec.width, TavreWindow[rec.index].width);
    bool changed = false;
    for (uint32_t bit = 0; bit < width; ++bit) {
        const uint32_t v = logicOf(rec.type, value, bit);
        if (inst.winPend[first + bit] == v)
            continue;
        inst.winPend[first + bit] = v;
        if (evaluated)
            inst.winCur[first + bit] = v;
        changed = true;
    }
    if (!changed)
        return;
    if (evaluated) {
        listWindow(inst, rec.index, arrayIndex, elem);
    } else {
        inst.elemDeferred[elem] = 1;
        inst.deferredWindows = 1;
    }
}

/* Step 2 of an evaluation: what the design did for this instance meanwhile. */
void deliverDeferred(Kt51Instance &inst)
{
    if (inst.deferredOutputs) {
        for (uint32_t k = 0; k < inst.defCount; ++k) {
            Kt51Output &o = inst.out[TAVREINDEX2OUTPORT[inst.defPort[k]]];
            o.deferredPos = QTR_NONE;
            o.reported = o.current;
            listOutput(inst, inst.defPort[k], inst.defValue[k]);
        }
        inst.defCount = 0;
        inst.deferredOutputs = 0;
    }
    if (inst.deferredWakeups) {
        for (uint32_t k = 0; k < inst.deferredWakeCount; ++k)
            wakeAt(inst, inst.deferredWake[k]);
        inst.deferredWakeCount = 0;
        inst.deferredWakeups = 0;
    }
    if (inst.deferredWindows) {
        for (uint32_t w = 0; w < WINDOWCOUNT; ++w) {
            const uint32_t elements = TavreWindow[w].rank ? TavreWindow[w].arraySize : 1;
            for (uint32_t a = 0; a < elements; ++a) {
                const uint32_t elem = inst.winFirstElem[w] + a;
                if (!inst.elemDeferred[elem])
                    continue;
                inst.elemDeferred[elem] = 0;
                const uint32_t first = inst.elemFirstValue[elem];
                std::copy(&inst.winPend[first], &inst.winPend[first] + TavreWindow[w].width, &inst.winCur[first]);
                listWindow(inst, w, a, elem);
            }
        }
        inst.deferredWindows = 0;
    }
}

/* ---- Inputs ---------------------------------------------------------------------------------- */

void prop_inputs(void *design, QtrInputRoutine routine, const void *value, uint64_t time)
{
    EvalState &s = state();
    if (s.nbaPropPending) {
        s.nbaPropPending = false;
        RukProcessDeltaEvents();
    }
    if (time != s.prevSimTime) {
        s.prevSimTime = time;
        if (time > runtimeNow())
            advanceRuntime(time);
    }
    routine(design, value);
}

/* Step 5: the changed inputs in the order they changed; the bits of a vector input are
 * gathered first and the vector goes in once. */
void propagateInputs(Kt51Instance &inst)
{
    for (uint32_t i = 0; i < inst.changedCount; ++i) {
        const uint32_t slot = inst.changed[i];
        inst.inChanged[slot] = 0;
        const QtrInputRec &rec = inst.setup.inputs[slot];
        const uint32_t v = inst.inValue[slot];
        if (rec.vector != QTR_NONE) {
            if (rec.vector >= INVECCOUNT || rec.bit >= 32)
                continue;
            QtrVec &word = inst.vecValue[rec.vector];
            const uint32_t mask = 1u << rec.bit;
            word.val = kVectorValue[v] ? word.val | mask : word.val & ~mask;
            word.unk = kVectorUnknown[v] ? word.unk | mask : word.unk & ~mask;
            inst.vecChanged[rec.vector] = 1;
        } else if (rec.routine) {
            const uint8_t in = rec.strength ? kStrengthIn[v] : kScalarIn[v];
            prop_inputs(inst.setup.design, rec.routine, &in, inst.now);
        }
    }
    inst.changedCount = 0;
    for (uint32_t j = 0; j < INVECCOUNT; ++j) {
        if (!inst.vecChanged[j])
            continue;
        inst.vecChanged[j] = 0;
        prop_inputs(inst.setup.design, inst.setup.vectors[j].routine, &inst.vecValue[j], inst.now);
    }
}

/* ---- Evaluation ------------------------------------------------------------------------------ */

/* What the first evaluation of an instance adds: its design starts, its delays are
 * annotated, and the first callback is set up. */
void init_tavreqtr(Kt51Instance &inst)
{
    if (std::getenv("QTR_USEOLD"))
        std::printf("QTR using old delay callback mechanism, incorrect timing could result\n");
    if (inst.phase == KT51_ELABORATED) {
        qtrStartInstance(static_cast<QtrContext *>(inst.setup.design));
        inst.phase = KT51_STARTED;
    }
    if (inst.sdfRequested && !inst.sdfDone) {
        inst.sdfDone = 1;
        qtr_sdf_annotate();
    }
    RukProcessEvents();
    ScheduleWakeup();
}

/* Both interfaces' evaluations up to the instance's time: what was deferred and what
 * falls due runs, the runtime moves on to the time, and the inputs the host changed go
 * into the design.  True when there were such inputs. */
bool runToNow(Kt51Instance &inst, bool dc)
{
    deliverDeferred(inst);
    runPendingPropagation();
    if (dc)
        init_tavreqtr(inst);
    runDueCallbacks(inst.now);
    if (inst.now > runtimeNow())
        advanceRuntime(inst.now);
    if (!FTimeStepMT()) {
        RukProcessEvents();
        ScheduleWakeup();
    }
    if (inst.changedCount == 0)
        return false;
    propagateInputs(inst);
    RukProcessEvents();
    ScheduleWakeup();
    return true;
}

void evaluate(Kt51Instance &inst, uint32_t timeHigh, uint32_t timeLow, bool dc)
{
    Kt51CurrentScope current(&inst);
    inst.hostNow = (uint64_t(timeHigh) << 32) | timeLow;
    uint64_t time = inst.hostNow;
    if (inst.scale)
        time /= kPow10[inst.scale];
    const bool sameTime = dc || time == inst.lastTime;
    inst.lastTime = time;
    /* A runtime that other instances moved on is where this evaluation happens. */
    inst.now = std::max(time, runtimeNow());
    dropOwedUpTo(inst, inst.now);

    const bool inputsChanged = runToNow(inst, dc);
    synchronise(inst, inputsChanged, sameTime);
    keepHostComing(inst);
}

/* ---- The second interface's evaluation ------------------------------------------------------ */

/* An unbounded evaluation runs on to the design's next output or window change; a design
 * that keeps working without producing one must still give the simulator its turn. */
constexpr uint32_t kMaxRunAhead = 10000;

/* Design ticks of `hostTime`, rounded up: a design time t lies before the host's time T
 * exactly when t is below this. */
uint64_t ticksUpTo(uint64_t hostTime, uint64_t power)
{
    return hostTime / power + (hostTime % power != 0);
}

/* Nothing to report at the simulator's time: the design runs on by itself, event time by
 * event time, until it produces an output or window change or asks for the non-blocking
 * phase; a bounded run stops before the simulator's target.  Only an instance that has
 * the runtime to itself runs on: the runtime is shared, and running on for one would
 * carry the others past times at which their simulators have yet to give them inputs;
 * with others registered the answer is the usual wake-up. */
void runAhead(Kt51Instance &inst, uint64_t hostTarget, bool bounded)
{
    if (state().registered.size() > 1)
        return;
    const uint64_t target = ticksUpTo(hostTarget, kPow10[inst.scale]);
    for (uint32_t step = 0; step < kMaxRunAhead; ++step) {
        if (tavreSyncRequested() || inst.outCount != 0 || inst.winCount != 0)
            return;
        QtrTime next{};
        if (!RukGetNextTime(&next))
            return;
        const uint64_t at = qtrTime64(next);
        if (bounded && at >= target)
            return;
        runDueCallbacks(at);
        if (at > runtimeNow())
            advanceRuntime(at);
        if (!FTimeStepMT()) {
            RukProcessEvents();
            ScheduleWakeup();
        }
    }
}

/* The design ran past the simulator's time: the answer is one wake-up, at the time the
 * design stands at, and what it found there waits for the evaluation at that time.  The
 * wake-ups gathered on the way are not handed out, so the host owes only the visits it
 * was told of before and this one. */
void answerStep(Kt51Instance &inst, const uint64_t *owedBefore, uint32_t owedCountBefore)
{
    std::copy(owedBefore, owedBefore + owedCountBefore, inst.owed);
    inst.owedCount = owedCountBefore;
    const uint64_t stepTime = runtimeNow();
    const uint64_t power = kPow10[inst.scale];
    const uint64_t delay = stepTime > UINT64_MAX / power ? UINT64_MAX - inst.hostNow : stepTime * power - inst.hostNow;
    inst.wakeHigh[0] = uint32_t(delay >> 32);
    inst.wakeLow[0] = uint32_t(delay);
    inst.wakeCount = 1;
    owe(inst, stepTime);
    inst.udzStepped = 1;
}

void evaluateUdz(Kt51Instance &inst, uint64_t hostTime, uint64_t hostTarget, bool bounded, bool dc)
{
    Kt51CurrentScope current(&inst);
    inst.hostNow = hostTime;
    const uint64_t time = hostTime / kPow10[inst.scale];
    inst.lastTime = time;
    inst.now = std::max(time, runtimeNow());
    dropOwedUpTo(inst, inst.now);
    /* What an earlier step found is answered now, with whatever this time adds. */
    inst.udzStepped = 0;
    uint64_t owedBefore[KT51_MAX_WAKEUPS];
    const uint32_t owedCountBefore = inst.owedCount;
    std::copy(inst.owed, inst.owed + inst.owedCount, owedBefore);

    runToNow(inst, dc);
    runAhead(inst, hostTarget, bounded);
    /* A mixed-language simulator has no synchronisation call of its own: the phase runs
     * at once, where the design stands. */
    if (tavreSyncRequested())
        runNonBlockingPhase();
    if (runtimeNow() > inst.now) {
        answerStep(inst, owedBefore, owedCountBefore);
        return;
    }
    if (tavreSyncRequested())
        wakeNow(inst);
    keepHostComing(inst);
}

/* What the model printed during an evaluation reaches the terminal or file before the host
 * goes on.  Only a stream that holds unwritten output is flushed: fflush takes the
 * stream's lock and costs a noticeable part of an evaluation even when there is nothing
 * to write. */
void flushWritten()
{
    for (FILE *stream : {stdout, stderr})
        if (__fpending(stream) != 0)
            std::fflush(stream);
}

/* Step 7: hand the counts over and make the instance ready for the next evaluation; the
 * arrays keep their contents for the host until then. */
void finishEvaluation(Kt51Instance &inst, uint32_t *outputCount, uint32_t *wakeupCount, uint32_t *windowCount)
{
    if (outputCount)
        *outputCount = inst.outCount;
    if (wakeupCount)
        *wakeupCount = inst.wakeCount;
    if (windowCount)
        *windowCount = inst.winCount;
    for (uint32_t k = 0; k < inst.outCount; ++k)
        inst.out[TAVREINDEX2OUTPORT[inst.evPort[k]]].pos = QTR_NONE;
    for (uint32_t k = 0; k < inst.winCount; ++k)
        inst.elemListed[kt51WindowElement(inst.evWindow[k], inst.evArrayIndex[k])] = 0;
    inst.outCount = 0;
    inst.wakeCount = 0;
    inst.winCount = 0;
    flushWritten();
    Tavre_Message_Flush(&inst.msgs, inst.modelId);
}

/* The second interface's answer: the counts, the output place-holders brought up to
 * date with the outputs listed, and the lists kept for the getters until the next
 * evaluation.  A step answers its one wake-up and keeps what it found for the next
 * evaluation. */
void finishUdzEvaluation(Kt51Instance &inst, uint32_t *outputCount, uint32_t *wakeupCount, uint32_t *windowCount)
{
    if (inst.udzStepped) {
        inst.udzOutputs = 0;
        inst.udzWakeups = inst.wakeCount;
        inst.udzWindows = 0;
        inst.wakeCount = 0;
        if (wakeupCount)
            *wakeupCount = inst.udzWakeups;
        flushWritten();
        Tavre_Message_Flush(&inst.msgs, inst.modelId);
        return;
    }
    for (uint32_t k = 0; k < inst.outCount; ++k)
        inst.udzOut[TAVREINDEX2OUTPORT[inst.evPort[k]]] = inst.evValue[k];
    inst.udzOutputs = inst.outCount;
    inst.udzWakeups = inst.wakeCount;
    inst.udzWindows = inst.winCount;
    finishEvaluation(inst, outputCount, wakeupCount, windowCount);
}

uint32_t evaluateEntry(void *modelData, uint32_t timeHigh, uint32_t timeLow, uint32_t *outputCount,
                       uint32_t *wakeupCount, uint32_t *windowCount, bool dc)
{
    for (uint32_t *count : {outputCount, wakeupCount, windowCount})
        if (count)
            *count = 0;
    Kt51Instance *inst = kt51Instance(modelData);
    const char *entry = dc ? "tvk_Model_DCEvaluate" : "tvk_Model_Evaluate";
    /* The design must exist, and must have started before a plain evaluation. */
    if (!inst || inst->phase < (dc ? KT51_ELABORATED : KT51_STARTED) || tvkWrongMode(false, inst->modelId, entry))
        return 0;
    return tvkGuard(entry, inst->modelId, [&]() -> uint32_t {
        evaluate(*inst, timeHigh, timeLow, dc);
        finishEvaluation(*inst, outputCount, wakeupCount, windowCount);
        return 1;
    });
}

/* A second-interface call at a host time before the time the design stands at, which a
 * simulator never goes back to: what happens instead is `outcome`. */
void warnBehind(const Kt51Instance &inst, const char *call, uint64_t time, const char *outcome)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s: time %llu is before the model's time %llu; %s", call,
                  static_cast<unsigned long long>(time), static_cast<unsigned long long>(kt51UdzTime(inst)), outcome);
    Tavre_Warning_Message(inst.modelId, text);
}

/* The messages of tvk_Model_SetPortValues: one per bad pair. */
void complainNoArrays(uint32_t modelId, uint32_t count)
{
    char text[96];
    std::snprintf(text, sizeof text, "SetPortValues: %u port values without a port or value array", count);
    Tavre_Error_Message(modelId, text);
}

void complainNoPort(uint32_t modelId, uint32_t port)
{
    char text[96];
    std::snprintf(text, sizeof text, "SetPortValues: port %u does not exist; its value is ignored", port);
    Tavre_Error_Message(modelId, text);
}

void complainOutput(uint32_t modelId, uint32_t port)
{
    char text[128];
    std::snprintf(text, sizeof text, "SetPortValues: port %u (%s) is an output; its value is ignored", port,
                  TavrePort[port].name);
    Tavre_Error_Message(modelId, text);
}

void complainValue(uint32_t modelId, uint32_t port, uint32_t value)
{
    char text[160];
    std::snprintf(text, sizeof text, "SetPortValues: value %u for port %u (%s) is not a logic value; it is read as X",
                  value, port, TavrePort[port].name);
    Tavre_Warning_Message(modelId, text);
}

} // namespace

/* ---- Entries --------------------------------------------------------------------------------- */

uint32_t tvk_Model_SetPortValues(void *ModelData, uint32_t Count, const uint32_t *Ports, const uint32_t *Values)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst)
        return 0;
    if (Count && (!Ports || !Values)) {
        complainNoArrays(inst->modelId, Count);
        return 0;
    }
    if (qtrPrintData())
        std::printf(" InChangeCount = %d \n", int(Count));
    if (Count > TAVREINPORTCOUNT)
        std::fputs(" Trying to set port values beyond array limits \n", stdout);
    for (uint32_t i = 0; i < Count; ++i) {
        const uint32_t port = Ports[i];
        uint32_t value = Values[i];
        if (port >= TAVREPORTCOUNT) {
            complainNoPort(inst->modelId, port);
            continue;
        }
        const uint32_t slot = TAVREINDEX2INPORT[port];
        if (slot == QTR_NONE) {
            complainOutput(inst->modelId, port);
            continue;
        }
        if (value >= TVX_LOGIC_COUNT) {
            complainValue(inst->modelId, port, value);
            value = TVX_LOGIC_X;
        }
        kt51StoreInput(*inst, slot, value);
    }
    return 1;
}

uint32_t tvk_Model_DCEvaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                              uint32_t *WakeupCount, uint32_t *WindowCount)
{
    TvkEntryTrace trace(__func__);
    return evaluateEntry(ModelData, TimeHigh, TimeLow, OutputCount, WakeupCount, WindowCount, true);
}

uint32_t tvk_Model_Evaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                            uint32_t *WakeupCount, uint32_t *WindowCount)
{
    TvkEntryTrace trace(__func__);
    return evaluateEntry(ModelData, TimeHigh, TimeLow, OutputCount, WakeupCount, WindowCount, false);
}

uint32_t tvk_Model_SetSimTimeUnit(void *ModelData, int32_t Unit)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst)
        return 0;
    /* Measured from the design's own precision, so that the same unit always gives the
     * same scale whatever was asked before. */
    const int64_t scale = int64_t(qtrTavreGetTP()) - int64_t(Unit);
    if (scale < 0) {
        Tavre_Error_Message(inst->modelId, kKt51CoarserUnitError);
        return 0;
    }
    if (scale > kMaxScale) {
        Tavre_Error_Message(inst->modelId, kKt51UnitBeyondError);
        return 0;
    }
    if (scale > 0)
        Tavre_Warning_Message(inst->modelId, kKt51FinerUnitWarning);
    inst->unit = Unit;
    inst->scale = uint32_t(scale);
    return 1;
}

/* ---- The model side's own use ------------------------------------------------------------------ */

void kt51StoreInput(Kt51Instance &inst, uint32_t slot, uint32_t value)
{
    if (value == inst.inValue[slot])
        return;
    inst.inValue[slot] = value;
    if (!inst.inChanged[slot]) {
        inst.inChanged[slot] = 1;
        inst.changed[inst.changedCount++] = slot;
    }
}

uint32_t kt51UdzEvaluate(Kt51Instance &inst, uint64_t time, uint64_t target, bool bounded, bool dc,
                         uint32_t *outputCount, uint32_t *wakeupCount, uint32_t *windowCount)
{
    for (uint32_t *count : {outputCount, wakeupCount, windowCount})
        if (count)
            *count = 0;
    if (inst.phase < (dc ? KT51_ELABORATED : KT51_STARTED))
        return 0;
    if (time / kPow10[inst.scale] < runtimeNow())
        warnBehind(inst, dc ? "DCEvaluate" : "Evaluate", time, "the model evaluates at its own time");
    evaluateUdz(inst, time, target, bounded, dc);
    finishUdzEvaluation(inst, outputCount, wakeupCount, windowCount);
    return 1;
}

uint32_t kt51UdzSetTime(Kt51Instance &inst, uint64_t time)
{
    if (inst.phase < KT51_STARTED) {
        Tavre_Warning_Message(inst.modelId, "SetTime: the model has had no DC evaluation yet; its time is not set");
        return 0;
    }
    /* No instance is evaluated meanwhile: what the design does for this one is kept as
     * its deferred events, and its next evaluation reports them, wake-ups counted from
     * that evaluation's time. */
    Kt51CurrentScope current(nullptr);
    const uint64_t ticks = time / kPow10[inst.scale];
    if (ticks < runtimeNow())
        warnBehind(inst, "SetTime", time, "the model's time stays");
    if (ticks <= runtimeNow())
        return 1;
    runDueCallbacks(ticks);
    if (ticks > runtimeNow())
        advanceRuntime(ticks);
    return 1;
}

uint64_t kt51UdzTime(const Kt51Instance &inst)
{
    const uint64_t power = kPow10[inst.scale];
    const uint64_t now = runtimeNow();
    return now > UINT64_MAX / power ? UINT64_MAX : now * power;
}

void kt51ResetEvaluation(Kt51Instance &inst)
{
    std::fill(inst.inValue.begin(), inst.inValue.end(), KT51_LOGIC_U);
    std::fill(inst.inChanged.begin(), inst.inChanged.end(), 0);
    inst.changedCount = 0;
    for (uint32_t j = 0; j < INVECCOUNT; ++j)
        inst.vecValue[j] = qtrVecUnknown(inst.setup.vectors[j].width);
    std::fill(inst.vecChanged.begin(), inst.vecChanged.end(), 0);
    std::fill(inst.out.begin(), inst.out.end(), Kt51Output{KT51_LOGIC_U, KT51_LOGIC_U, QTR_NONE, QTR_NONE});
    inst.outCount = 0;
    inst.defCount = 0;
    inst.wakeCount = 0;
    inst.deferredWakeCount = 0;
    inst.owedCount = 0;
    std::fill(inst.winMode.begin(), inst.winMode.end(), 0);
    std::fill(inst.winCur.begin(), inst.winCur.end(), KT51_LOGIC_U);
    std::fill(inst.winPend.begin(), inst.winPend.end(), KT51_LOGIC_U);
    std::fill(inst.elemListed.begin(), inst.elemListed.end(), 0);
    std::fill(inst.elemDeferred.begin(), inst.elemDeferred.end(), 0);
    inst.winCount = 0;
    inst.deferredOutputs = inst.deferredWakeups = inst.deferredWindows = 0;
}

Kt51Instance *kt51Current(void) { return state().current; }

Kt51CurrentScope::Kt51CurrentScope(Kt51Instance *inst) : saved_(state().current) { state().current = inst; }

Kt51CurrentScope::~Kt51CurrentScope() { state().current = saved_; }

void kt51Unregister(Kt51Instance &inst)
{
    EvalState &s = state();
    const auto at = s.registeredAt.find(inst.setup.design);
    if (at != s.registeredAt.end() && s.registered[at->second].inst == &inst) {
        const size_t pos = at->second;
        s.registeredAt.erase(at);
        if (pos + 1 != s.registered.size()) {
            s.registered[pos] = s.registered.back();
            s.registeredAt[s.registered[pos].key] = pos;
        }
        s.registered.pop_back();
    }
    if (s.current == &inst)
        s.current = nullptr;
    if (!inst.setup.design)
        return;
    for (uint32_t i = 0; i < inst.setup.outputCount; ++i)
        inst.setup.outputs[i].instance = nullptr;
    auto *top = static_cast<QtrContext *>(inst.setup.design);
    if (top->parent && !top->parent->module)
        top->parent->data = nullptr;
    qtrDropInstance(top);
}

void kt51EvalReset(void)
{
    state() = EvalState();
    tavreClearSyncRequest();
    tavreClearNbaWakeup();
}

void ScheduleWakeup(void)
{
    QtrTime next{};
    if (RukGetNextTime(&next))
        qtr_SetupDelayCallback(qtrTime64(next));
}

/* ---- Called by the runtime and the generated design ---------------------------------------- */

void prop_outputs(QtrPropRecord *record, const void *value)
{
    if (!record || !value || !record->instance)
        return; /* an instance that was released */
    if (record->type < QTR_PROP_SCALAR || record->type > QTR_PROP_STRENGTH_VECTOR) {
        std::printf("qtr unknown prop_output type %d", int(record->type));
        return;
    }
    Kt51Instance &inst = *static_cast<Kt51Instance *>(record->instance);
    const bool evaluated = &inst == state().current;
    if (record->window) {
        windowChanged(inst, *record, value, evaluated);
        return;
    }
    for (uint32_t bit = 0; bit < record->width && record->index + bit < TAVREPORTCOUNT; ++bit) {
        const uint32_t port = record->index + bit;
        const uint32_t slot = TAVREINDEX2OUTPORT[port];
        if (slot == QTR_NONE)
            continue;
        const uint32_t v = logicOf(record->type, value, bit);
        Kt51Output &o = inst.out[slot];
        if (v == o.current)
            continue;
        o.current = v;
        if (evaluated) {
            o.reported = v;
            listOutput(inst, port, v);
        } else {
            deferOutput(inst, port, v);
        }
    }
}

void qtrAddInstance(void *key, void *instance)
{
    EvalState &s = state();
    if (!s.registeredAt.emplace(key, s.registered.size()).second)
        return; /* the key stands for the instance registered first */
    s.registered.push_back(Registered{key, static_cast<Kt51Instance *>(instance)});
}

Kt51Instance *getTavreInst(QtrContext *context)
{
    EvalState &s = state();
    if (!context)
        return s.current;
    QtrContext *top = context;
    while (top->parent && top->parent->module)
        top = top->parent;
    if (Kt51Instance *inst = registeredInstance(top))
        return inst;
    char path[256], line[320];
    std::snprintf(line, sizeof line, "QTR error, could not find instance %s\n",
                  qtrContextPath(context, path, sizeof path));
    Rt_error(line);
    return nullptr;
}

void Tavre_stdout(QtrContext *context, uint32_t flags, const char *text)
{
    if (flags & 1u) {
        Kt51Instance *inst = getTavreInst(context);
        if (inst && Tavre_Message_Buff(&inst->msgs, TAVRE_MSG_NOTE, text))
            return;
    }
    /* Not lost: printed where no instance can take it. */
    std::fputs(text ? text : "<NULL>", stdout);
}

void Tavre_stderr(QtrContext *context, const char *text)
{
    Kt51Instance *inst = getTavreInst(context);
    if (inst && Tavre_Message_Buff(&inst->msgs, TAVRE_MSG_ERROR, text))
        return;
    Rt_error(text ? text : "<NULL>");
}

const char *getNameFromTavre(void *key, const char *name)
{
    QtrResolver resolver = qtrResolver();
    Kt51Instance *inst = registeredInstance(key);
    return resolver && inst ? resolver(inst, name) : nullptr;
}

bool tavreInstanceView(QtrContext *context, TavreInstanceView *view)
{
    Kt51Instance *inst = getTavreInst(context);
    if (!inst || !view)
        return false;
    view->modelId = inst->modelId;
    view->dataDir = inst->dataDir.c_str();
    view->timingVersion = kt51AttributeValue(*inst, KT51_ATTR_TIMINGVERSION);
    view->delayRange = kt51AttributeValue(*inst, KT51_ATTR_DELAYRANGE);
    view->commandHandler = nullptr;
    return true;
}
