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

#include <cstring>

// A free list of records refilled Block at a time from the browser's allocator; records
// given back are reused, never freed.  T is a plain record with a `next` pointer, which
// the pool uses while the record is free.
template <typename T, int Block> class XqPool {
public:
    // A zeroed record, or NULL when memory runs out.
    T *take()
    {
        if (!free_) {
            auto *block = static_cast<T *>(XqMalloc(sizeof(T) * Block));
            if (!block)
                return nullptr;
            for (int i = 0; i < Block; ++i) {
                block[i].next = free_;
                free_ = &block[i];
            }
        }
        T *record = free_;
        free_ = record->next;
        std::memset(static_cast<void *>(record), 0, sizeof(T));
        return record;
    }
    void give(T *record)
    {
        record->next = free_;
        free_ = record;
    }

private:
    T *free_ = nullptr;
};
#endif

#endif
