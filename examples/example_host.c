/* An example host of the Tavre interface.
 *
 * Loads the session library at run time, binds the client entry table by name, begins a
 * session, ends it, and prints every session message it drained.  Usage:
 *     tavre_example_host <path of libtavre.so>
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include "tavre.h"

static const char *const names[TVX_EP_COUNT] = {TVX_EP_NAMES};
static tvx_EntryTable ep;

static const char *SeverityName(uint32_t severity)
{
    static const char *const text[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    return severity < 5 ? text[severity] : "?";
}

/* Prints and releases every queued session message. */
static void DrainMessages(void)
{
    while (ep.tvx_Session_GetMessageStatus()) {
        uint32_t severity = ep.tvx_Message_GetSeverity();
        uint32_t code = ep.tvx_Message_GetCode();
        uint32_t count = 0, i;
        const char **lines = NULL;
        ep.tvx_Message_GetText(&count, &lines);
        printf("  [%s %u]\n", SeverityName(severity), code);
        for (i = 0; i < count; ++i)
            printf("    %s\n", lines[i]);
        ep.tvx_Message_Release();
    }
}

int main(int argc, char **argv)
{
    int (*getFunction)(const char *, uint32_t, const char *const *, uint32_t, tvx_Function *, char **);
    char *error = NULL;
    void *library;

    if (argc < 2) {
        fprintf(stderr, "usage: %s <path of libtavre.so>\n", argv[0]);
        return 2;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    *(void **)(&getFunction) = dlsym(library, "tvx_Session_GetFunction");
    if (!getFunction) {
        fprintf(stderr, "%s has no tvx_Session_GetFunction\n", argv[1]);
        return 1;
    }
    if (getFunction(TVX_INTERFACE_VERSION, TVX_EP_COUNT, names, TVX_EP_COUNT, (tvx_Function *)&ep, &error)) {
        fprintf(stderr, "binding failed:\n%s", error ? error : "");
        free(error);
        return 1;
    }
    printf("Bound %u functions of libtavre by name.\n", (unsigned)TVX_EP_COUNT);

    printf("tvx_Session_Begin(\"%s\", TVX_APP_LOGIC, \"example host\")\n", TVX_INTERFACE_VERSION);
    ep.tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "example host");
    DrainMessages();

    printf("tvx_Session_End()\n");
    ep.tvx_Session_End();
    DrainMessages();
    return 0;
}
