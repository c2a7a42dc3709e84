/*
 * tvk_eval.h - what the runtime and the generated design call on the model side while a
 * model instance runs inside the session library's evaluation loop.
 *
 * The evaluation module owns the model instances' run-time state: it registers design
 * instances, collects their outputs and windows as events, finds the model instance of a
 * runtime context and resolves the design's file names for it.
 */
#ifndef KT51_TVK_EVAL_H
#define KT51_TVK_EVAL_H

#include "design/kt51_design.h"
#include "rt/qtr_rt.h"

#include <cstdint>

/* An output port or window of a model instance changed (called by the output handlers;
 * the value's form is given by record->type). */
void prop_outputs(QtrPropRecord *record, const void *value);

/* Registers the design instance `key` (its top record) as belonging to `instance`. */
void qtrAddInstance(void *key, void *instance);

/* Display output of the design in the Tavre mode: with bit 0 of `flags` set the text
 * goes to the note buffer of the context's model instance. */
void Tavre_stdout(QtrContext *context, uint32_t flags, const char *text);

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
