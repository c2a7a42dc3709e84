/*
 * zsc_TavreSession.h - the session class of the SystemC adaptor.
 *
 * The adaptor's modules and command channels derive from ZSC_TavreSession, but the
 * adaptor does not define it: the SystemC program that links the adaptor supplies the
 * three members below.  The adaptor relies on nothing else: it constructs the class with
 * 1, destroys it, and after every call into the session library calls
 * DisplayMessages(pending), pending being whether the call's result flagged queued
 * session messages.  How the program binds tvx_EP (tvx_provide), begins the session
 * before the first module is built, drains and shows the messages, and ends the session
 * is the program's choice.
 */
#ifndef ZSC_TAVRESESSION_H
#define ZSC_TAVRESESSION_H

class ZSC_TavreSession {
public:
    explicit ZSC_TavreSession(unsigned kind);
    ~ZSC_TavreSession();
    ZSC_TavreSession(const ZSC_TavreSession &) = delete;
    ZSC_TavreSession &operator=(const ZSC_TavreSession &) = delete;

    /* Drains the session messages and shows them when pending is true. */
    void DisplayMessages(bool pending);
};

#endif /* ZSC_TAVRESESSION_H */
