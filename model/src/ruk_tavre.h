/*
 * ruk_tavre.h - the model-instance task "$ruk_tavre": HDL code that runs on the
 * library's runtime creates an interface model (any model the session library can
 * create) through the client table tvx_EP, binds HDL nets to its ports and windows, and
 * from then on the task forwards input changes and simulation time to the model and its
 * output, wake-up and window events back to the nets.
 *
 * The task uses the session that exists; it never begins one.  The other simulator-side
 * tasks (tavre_tasks.h) find the instances it created by their HDL path and act on them
 * through what this header offers.
 */
#ifndef KT51_RUK_TAVRE_H
#define KT51_RUK_TAVRE_H

#include "tvx_tavre_option2.h"

#include <cstdint>

/* The task routines, registered in the runtime's task table and exported by the
 * library.  ruk_tavre_init builds the logic-value map of the runtime's strength
 * characters; ruk_tavre_call creates and binds one model instance per task call;
 * ruk_tavre_misc hears argument changes (7), synchronisation (8) and reactivation (10). */
extern "C" {
__attribute__((visibility("default"))) int ruk_tavre_init(int data, int reason);
__attribute__((visibility("default"))) int ruk_tavre_call(int data, int reason);
__attribute__((visibility("default"))) int ruk_tavre_misc(int data, int reason, int paramvc);
}

/* ---- Binding ------------------------------------------------------------------------------- */

/* Binds the session library into tvx_EP unless it is bound already (by a host of the
 * same process, say).  A failure prints "tvx_provide: <text>" on standard error, reports
 * "Incompatible TAVRE version, ..." through the runtime's error routine and is false. */
bool rukTavreBind(void);
/* Prints a failed binding's text on standard error as "tvx_provide: <text>" on a line of
 * its own, or `fallback` when there is no text; frees the text. */
void rukTavreReportProvide(char *why, const char *fallback);

/* ---- Session messages ------------------------------------------------------------------ */

/* Takes every queued session message off `table`'s session.  Inside a model instance of
 * this library (the Tavre mode) each goes into that instance's message buffer of its
 * severity (a Trace message into the note buffer) and travels with the instance's next
 * flush; outside, the runtime prints it ("Error: ..." through its error routine,
 * "Warning: ..." as a warning, "Fatal: ..." as an error, notes as display output).  The
 * session's queue has one head: the messages of other models queued at that moment are
 * taken as well, rather than left to block the queue. */
void rukTavreDrain(const tvx_EntryTable *table);

/* Calls a session-library function and drains the messages its result flags. */
template <typename Fn, typename... Args>
int rukTavreCall(const tvx_EntryTable *table, Fn fn, Args... args)
{
    const int pending = fn(args...);
    if (pending)
        rukTavreDrain(table);
    return pending;
}

/* ---- Instances for the other tasks -------------------------------------------------------- */

/* One model instance that a "$ruk_tavre" call created. */
struct RukInstance;

/* The instance created by the task call in the HDL instance `path`; the latest one when
 * several were; null when there is none. */
RukInstance *rukFindInstance(const char *path);
uint32_t rukModelId(const RukInstance *inst);

/* Evaluates the instance again from the start at the current time (tvx_Model_DCEvaluate)
 * and applies its events, as its own task instance. */
void rukRestart(RukInstance *inst);
/* Drives the window's net with the window's current value (element `arrayIndex` of an
 * array window); nothing for a window that no "window" group binds. */
void rukPropagateWindow(RukInstance *inst, uint32_t window, uint32_t arrayIndex);

/* Forgets every instance (the runtime was torn down). */
void rukTavreReset(void);

#endif /* KT51_RUK_TAVRE_H */
