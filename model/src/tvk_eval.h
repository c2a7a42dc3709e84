/*
 * tvk_eval.h - evaluation: the model entries of the evaluation loop, and what the runtime
 * and the generated design call on the model side while instances run.
 *
 * The evaluation module owns the library-wide run-time state: the instance that runs
 * now, the delay callbacks (times at which the shared runtime has work), the registered
 * design instances and the non-blocking synchronisation.  It turns the design's outputs
 * and windows into events of the instance they belong to, and keeps the events of an
 * instance other than the one being evaluated until that instance's next evaluation.
 */
#ifndef KT51_TVK_EVAL_H
#define KT51_TVK_EVAL_H

#include "design/kt51_design.h"
#include "rt/qtr_rt.h"

#include <cstdint>

struct Kt51Instance;

/* ---- Model entries ------------------------------------------------------------------ */

/* Model entries: C functions, reached through the entry table. */
extern "C" {
uint32_t tvk_Model_SetPortValues(void *ModelData, uint32_t Count, const uint32_t *Ports, const uint32_t *Values);
uint32_t tvk_Model_DCEvaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                              uint32_t *WakeupCount, uint32_t *WindowCount);
uint32_t tvk_Model_Evaluate(void *ModelData, uint32_t TimeHigh, uint32_t TimeLow, uint32_t *OutputCount,
                            uint32_t *WakeupCount, uint32_t *WindowCount);
uint32_t tvk_Model_SetSimTimeUnit(void *ModelData, int32_t Unit);
}

/* ---- The model side's own use --------------------------------------------------------- */

/* The texts of the time-unit messages. */
extern const char kKt51FinerUnitWarning[];
extern const char kKt51CoarserUnitError[];
extern const char kKt51UnitBeyondError[];

/* Takes logic value `value` for input slot `slot`: a value other than the stored one is
 * stored and the slot listed, once, for the next evaluation. */
void kt51StoreInput(Kt51Instance &inst, uint32_t slot, uint32_t value);

/* The second interface's evaluation (the first one of the instance with dc) at the host's
 * time `time`, running on by itself at most to just before `target` when bounded, with
 * the inputs stored beforehand.  0, and counts 0, when the instance is not ready for
 * it. */
uint32_t kt51UdzEvaluate(Kt51Instance &inst, uint64_t time, uint64_t target, bool bounded, bool dc,
                         uint32_t *outputCount, uint32_t *wakeupCount, uint32_t *windowCount);
/* Moves the design on to the host's time `time`, running what falls due; what it
 * produces is answered by the next evaluation.  1, also for a time the design has passed
 * (it stays where it is, with a warning); 0, with a warning, before the instance's first
 * DC evaluation. */
uint32_t kt51UdzSetTime(Kt51Instance &inst, uint64_t time);
/* The design's time in the host's unit. */
uint64_t kt51UdzTime(const Kt51Instance &inst);

/* Inputs and outputs unknown (7), no pending events, windows unknown with monitoring
 * off. */
void kt51ResetEvaluation(Kt51Instance &inst);

/* The instance that runs now (its evaluation, creation or elaboration), or null. */
Kt51Instance *kt51Current(void);
/* Makes `inst` current for a scope, and the earlier one current again at its end. */
class Kt51CurrentScope {
public:
    explicit Kt51CurrentScope(Kt51Instance *inst);
    ~Kt51CurrentScope();
    Kt51CurrentScope(const Kt51CurrentScope &) = delete;
    Kt51CurrentScope &operator=(const Kt51CurrentScope &) = delete;

private:
    Kt51Instance *saved_;
};

/* Takes a released instance out of the run: its design's events, its registration and
 * its output records no longer reach it. */
void kt51Unregister(Kt51Instance &inst);
/* Forgets all library-wide run-time state (the runtime was torn down). */
void kt51EvalReset(void);

/* Sets up a delay callback for the runtime's next pending time, if any (after a
 * restore put events back). */
void ScheduleWakeup(void);

/* ---- Called by the runtime and the generated design ---------------------------------- */

/* An output port or window of a model instance changed (called by the output handlers;
 * the value's form is given by record->type). */
void prop_outputs(QtrPropRecord *record, const void *value);

/* Registers the design instance `key` (its top record) as belonging to `instance`. */
void qtrAddInstance(void *key, void *instance);

/* The model instance that the runtime context belongs to; the current one for a null
 * context.  Null, with the runtime's error, when there is none. */
Kt51Instance *getTavreInst(QtrContext *context);

/* Display output of the design in the Tavre mode: with bit 0 of `flags` set the text
 * goes to the note buffer of the context's model instance. */
void Tavre_stdout(QtrContext *context, uint32_t flags, const char *text);

/* An error of the design in the Tavre mode: the text goes to the error buffer of the
 * context's model instance, sent at the end of its evaluation; where no instance can
 * take it, to the runtime's error routine. */
void Tavre_stderr(QtrContext *context, const char *text);

/* The path that a file name used by the design instance `key` stands for, or null. */
const char *getNameFromTavre(void *key, const char *name);

/* What the task-routine emulations need to know of a model instance. */
struct TavreInstanceView {
    uint32_t modelId;
    const char *dataDir;       /* the model's data directory */
    const char *timingVersion; /* attribute 1 */
    const char *delayRange;    /* attribute 2 */
    void *commandHandler;      /* null when the model has none */
};

/* Fills `view` for the model instance of `context` (the current instance when context is
 * null); false when there is none. */
bool tavreInstanceView(QtrContext *context, TavreInstanceView *view);

#endif /* KT51_TVK_EVAL_H */
