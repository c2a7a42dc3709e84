/*
 * fake_getfunction.c - a stand-in session library whose tvx_Session_GetFunction always
 * refuses: it fills nothing and hands back an error text of its own, allocated with
 * malloc as the real library's checked heap does.  The loader's tests place it as
 * "libtavre.so" in a library tree.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef void (*fake_Function)(void);

__attribute__((visibility("default"))) int tvx_Session_GetFunction(const char *InterfaceVersion,
                                                                   uint32_t NamesCount, const char *const *Names,
                                                                   uint32_t FuncsCount, fake_Function *Funcs,
                                                                   char **ErrorText)
{
    static const char text[] = "TAVRE Function tvx_Session_GetFunction: refused by the stand-in library\n";
    (void)InterfaceVersion;
    (void)NamesCount;
    (void)Names;
    (void)FuncsCount;
    (void)Funcs;
    *ErrorText = malloc(sizeof text);
    if (*ErrorText)
        memcpy(*ErrorText, text, sizeof text);
    return 1;
}
