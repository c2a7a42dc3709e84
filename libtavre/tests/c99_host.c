/* A plain C99 host: binds the session library by name through the client entry table,
 * begins and ends a session and drains the messages.  Built with -pedantic -Werror so
 * that the public headers stay clean C. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "tavre.h"

static const char *const names[TVX_EP_COUNT] = {TVX_EP_NAMES};

int main(int argc, char **argv)
{
    void *library;
    int (*getFunction)(const char *, uint32_t, const char *const *, uint32_t, tvx_Function *, char **);
    tvx_EntryTable ep;
    char *error = NULL;
    uint32_t drained = 0;

    if (argc < 2)
        return 2;
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return 3;
    *(void **)(&getFunction) = dlsym(library, "tvx_Session_GetFunction");
    if (!getFunction)
        return 4;
    if (getFunction(TVX_INTERFACE_VERSION, TVX_EP_COUNT, names, TVX_EP_COUNT, (tvx_Function *)&ep, &error) != 0) {
        fprintf(stderr, "%s", error ? error : "binding failed\n");
        free(error);
        return 5;
    }
    ep.tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "c99 host");
    ep.tvx_Session_End();
    while (ep.tvx_Session_GetMessageStatus()) {
        ep.tvx_Message_Release();
        ++drained;
    }
    /* The Begin of a logic session leaves its documentation note. */
    return drained == 1 ? 0 : 6;
}
