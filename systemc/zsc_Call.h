/*
 * zsc_Call.h - the adaptor's one way into the session library.
 *
 * Every call goes through the client table tvx_EP that the linking program filled, and
 * is followed by the session class's message drain with the call's pending-message flag.
 * Without a table nothing is called and the outputs keep the values the caller gave
 * them, so that a program that failed to bind sees its models fail to be created rather
 * than a crash.
 */
#ifndef ZSC_CALL_H
#define ZSC_CALL_H

#include "tvx_tavre_option2.h"
#include "zsc_TavreSession.h"

template <typename Fn, typename... Args>
inline void zsc_Call(ZSC_TavreSession &session, Fn tvx_EntryTable::*slot, Args... args)
{
    const tvx_EntryTable *table = tvx_EP;
    if (!table)
        return;
    const int pending = (table->*slot)(args...);
    session.DisplayMessages(pending != 0);
}

#endif /* ZSC_CALL_H */
