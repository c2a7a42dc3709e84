/*
 * tvx_tavre_option2.h - binding the session library at run time: the client loader.
 *
 * A client of libtavre never links against it.  tvx_provide loads the library from the
 * library tree that KVL_HOME names ("$KVL_HOME/lib/x86_linux.lib/libtavre.so"), asks
 * tvx_Session_GetFunction for the 124 functions of the client order (tvx_ep.h) under
 * the interface version "v1.2", and publishes the filled table through tvx_EP; every
 * later call goes through that table.  vxm_tvx_provide is a second, independent copy of
 * the same loader with a table of its own, vxm_tvx_EP, for a client (the command pipe of
 * a model library) that must not depend on who else bound the library in the process.
 *
 * The library stays loaded for the rest of the process; calling a loader again binds
 * again (the dynamic loader only counts the library once more).  Not thread-safe, like
 * the session library itself.
 */
#ifndef TVX_TAVRE_OPTION2_H
#define TVX_TAVRE_OPTION2_H

/* Installed, this header lies in <prefix>/include/tavre/systemc and the session
 * library's headers one directory up, where -I<prefix>/include alone finds them through
 * the relative name; in the source tree they are on the include path. */
#if defined(__has_include)
#if __has_include("../tvx_ep.h")
#include "../tvx_ep.h"
#else
#include "tvx_ep.h"
#endif
#else
#include "tvx_ep.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The table of the last successful tvx_provide; null before one and after a failed one.
 * A slot whose name is empty in the client order holds the session library's stub for
 * unknown names, which queues a Fatal message when called. */
extern tvx_EntryTable *tvx_EP;

/* Binds the session library into tvx_EP and returns it, or returns null.  *ErrorText
 * (when ErrorText is not null) receives null on success, else a text that the caller
 * owns and frees with free().  Both the loader's own texts and the session library's
 * (which it allocates with the C library's malloc) are freed that way. */
tvx_EntryTable *tvx_provide(char **ErrorText);

/* The second copy: the same binding into vxm_tvx_EP. */
extern tvx_EntryTable *vxm_tvx_EP;
tvx_EntryTable *vxm_tvx_provide(char **ErrorText);

#ifdef __cplusplus
}
#endif

#endif /* TVX_TAVRE_OPTION2_H */
