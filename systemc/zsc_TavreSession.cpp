/*
 * zsc_TavreSession.cpp - the library's ready ZSC_TavreSession, in a file of its own so
 * that a program that defines its own links none of it.
 *
 * Keeps the count of live session objects, whether this program began the session, the
 * log of drained messages and the stream they are printed to.
 */
#include "zsc_TavreSession.h"

#include "tvx_tavre_option2.h"

#include <systemc>

#include <cstdlib>

// Keeps one library session open for as long as at least one ZSC_TavreSession exists. A user count
// in the shared State decides this: the constructor that raises it from 0 runs begin, and the
// destructor that brings it back to 0 ends the session. Both then call drain, as does
// DisplayMessages, to empty the library's message queue onto the output stream and into the log.
const char zsc_session_application[] = "zsc_session";

namespace {

struct State {
    unsigned users = 0;
    bool begun = false;
    std::FILE *out = stdout;
    std::vector<ZscDrainedMessage> log;
};

// The static is built on first use, so a session object or zsc_session_set_output used during
// static initialisation of another source finds it ready.
State &state()
{
    static State s;
    return s;
}

const char *severityName(uint32_t severity)
{
    static const char *const names[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    // Indexes 0 to 4 have a name; a severity of 5 or more prints as "Message".
    return severity < 5 ? names[severity] : "Message";
}

void drain()
{
    const tvx_EntryTable *tvx = tvx_EP;
    bool fatal = false;
    while (tvx && tvx->tvx_Session_GetMessageStatus()) {
        ZscDrainedMessage message{tvx->tvx_Message_GetSeverity(), tvx->tvx_Message_GetType(),
                                  tvx->tvx_Message_GetCode(), ""};
        uint32_t count = 0;
        const char **lines = nullptr;
        tvx->tvx_Message_GetText(&count, &lines);
        for (uint32_t i = 0; i < count && lines; ++i)
            message.text += std::string(lines[i] ? lines[i] : "") + "\n";
        tvx->tvx_Message_Release();
        if (std::FILE *out = state().out) {
            std::fprintf(out, "Tavre %s", severityName(message.severity));
            if (message.code)
                std::fprintf(out, " %u", message.code);
            std::fputs(":", out);
            for (uint32_t i = 0; i < count && lines; ++i)
                std::fprintf(out, "%s%s\n", i ? "    " : " ", lines[i] ? lines[i] : "");
            if (!count)
                std::fputs("\n", out);
            std::fflush(out);
        }
        // Only remembered here, so that the messages queued behind a fatal one are still printed
        // and logged before the simulation stops.
        fatal = fatal || message.severity == TVX_SEVERITY_FATAL;
        state().log.push_back(std::move(message));
    }
    if (fatal && sc_core::sc_get_status() != sc_core::SC_STOPPED)
        sc_core::sc_stop();
}

void begin()
{
    // A program that has already bound tvx_EP keeps its binding.
    if (!tvx_EP) {
        char *error = nullptr;
        if (!tvx_provide(&error)) {
            std::fprintf(stderr, "tvx_provide: %s\n", error ? error : "no function table");
            std::free(error);
            std::exit(1);
        }
    }
    state().begun = true;
    tvx_EP->tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, zsc_session_application);
    drain();
}

} // namespace

ZSC_TavreSession::ZSC_TavreSession(unsigned)
{
    // The old count is tested: the first object sees 0 and begins, a second sees 1 and does not.
    if (state().users++ == 0)
        begin();
}

ZSC_TavreSession::~ZSC_TavreSession()
{
    if (--state().users > 0 || !state().begun)
        return;
    state().begun = false;
    tvx_EP->tvx_Session_End();
    drain();
}

void ZSC_TavreSession::DisplayMessages(bool pending)
{
    if (pending)
        drain();
}

const std::vector<ZscDrainedMessage> &zsc_session_messages() { return state().log; }

void zsc_session_set_output(std::FILE *out) { state().out = out; }
