/*
 * zsc_TavreSession.h - the session class of the SystemC adaptor.
 *
 * The adaptor's modules and command channels derive from ZSC_TavreSession.  They rely on
 * nothing but the three members below: they construct the class with 1, destroy it, and
 * after every call into the session library call DisplayMessages(pending), pending being
 * whether the call's result flagged queued session messages.
 *
 * The library carries a ready one (zsc_TavreSession.cpp).  The first ZSC_TavreSession
 * constructed binds the session library (tvx_provide, from the library tree that
 * KVL_HOME names) and begins a logic session; the last one destroyed ends it.
 * DisplayMessages prints every queued message to standard output, one line
 * "Tavre <severity>[ <code>]: <first line>" and its further lines indented by four
 * spaces, and keeps it in a log; a Fatal message stops the simulation.  A failed binding
 * ends the program with status 1.
 *
 * A program may supply its own instead: it defines the constructor, the destructor and
 * DisplayMessages itself, binds tvx_EP (tvx_provide, tvx_tavre_option2.h) and begins the
 * session before the first module is built, and ends it when it likes.  Linked with the
 * static library, the ready one then stays out of the program; the functions declared
 * after the class belong to the ready one and are not to be called then.
 */
#ifndef ZSC_TAVRESESSION_H
#define ZSC_TAVRESESSION_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ZSC_TavreSession {
public:
    explicit ZSC_TavreSession(unsigned kind);
    ~ZSC_TavreSession();
    ZSC_TavreSession(const ZSC_TavreSession &) = delete;
    ZSC_TavreSession &operator=(const ZSC_TavreSession &) = delete;

    /* Drains the session messages and shows them when pending is true. */
    void DisplayMessages(bool pending);
};

/* What the ready session keeps of a drained message. */
struct ZscDrainedMessage {
    uint32_t severity;
    uint32_t type;
    uint32_t code;
    std::string text; /* the lines, each ended by a newline */
};

/* Every message the ready session drained so far, oldest first. */
const std::vector<ZscDrainedMessage> &zsc_session_messages();

/* Where the ready session prints messages; null prints nothing.  Standard output at
 * first. */
void zsc_session_set_output(std::FILE *out);

/* The application name the ready session begins with. */
extern const char zsc_session_application[];

#endif /* ZSC_TAVRESESSION_H */
