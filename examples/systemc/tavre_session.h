/*
 * tavre_session.h - the session class of the example SystemC programs and of the
 * adaptor's tests, supplied as a program that links the adaptor supplies it.
 *
 * The first ZSC_TavreSession constructed binds the session library (tvx_provide, from the
 * library tree that KVL_HOME names) and begins a logic session; the last one destroyed
 * ends it.  DisplayMessages prints every queued message to standard output, one line
 * "Tavre <severity>[ <code>]: <first line>" and its further lines indented by four
 * spaces, and keeps it in a log; a Fatal message stops the simulation.  A failed binding
 * ends the program with status 1.
 */
#ifndef ZSC_EXAMPLE_TAVRE_SESSION_H
#define ZSC_EXAMPLE_TAVRE_SESSION_H

#include "zsc_TavreSession.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ZscDrainedMessage {
    uint32_t severity;
    uint32_t type;
    uint32_t code;
    std::string text; /* the lines, each ended by a newline */
};

/* Every message drained so far, oldest first. */
const std::vector<ZscDrainedMessage> &zsc_session_messages();

/* Where messages are printed; null prints nothing.  Standard output at first. */
void zsc_session_set_output(std::FILE *out);

/* The application name the session begins with. */
extern const char zsc_session_application[];

#endif /* ZSC_EXAMPLE_TAVRE_SESSION_H */
