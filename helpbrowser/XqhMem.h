/* XqhMem.h - the help browser's allocation wrappers and the pool of document parts.
 * The wrappers forward to the toolkit allocator, as every allocation of the browser
 * does; like it they end the process when memory runs out. */
#ifndef TAVRE_XQHMEM_H
#define TAVRE_XQHMEM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *XqMalloc(size_t size);
void *XqRealloc(void *pointer, size_t size);
void XqFree(void *pointer);
/* A copy of length bytes of text with a terminating NUL. */
char *XqStrndup(const char *text, size_t length);

#ifdef __cplusplus
}
#endif

#endif
