/*
 * tvk_eval.cpp - evaluation, port propagation and the runtime's hooks into the model side.
 *
 * Owns nothing yet: this is the stand-in that keeps the library whole until model
 * evaluation is built.  Outputs are dropped, no design instance is registered, display
 * output goes to standard output and no file name resolves.  Never calls a service.
 */
#include "tvk_eval.h"

#include <cstdio>

/* Stand-in: evaluation does not collect events yet. */
void prop_outputs(QtrPropRecord *, const void *) {}

/* Stand-in: evaluation keeps no instance list yet. */
void qtrAddInstance(void *, void *) {}

/* Stand-in: without instances the text cannot reach a note buffer, so it is printed
 * rather than lost. */
void Tavre_stdout(QtrContext *, uint32_t, const char *text)
{
    std::fputs(text, stdout);
}

/* Stand-in: no resolver yet, so the design keeps its built-in program. */
const char *getNameFromTavre(void *, const char *) { return nullptr; }

/* Stand-in: no instance is known yet. */
bool tavreInstanceView(QtrContext *, TavreInstanceView *) { return false; }
