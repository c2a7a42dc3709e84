// XqhMem.cpp - the browser's allocation wrappers over the toolkit allocator, and the
// pool of document parts: parts come in blocks of 170 and go back to a free list, so a
// document of many small tags costs few allocations.

#include "Xqh.h"

#include <X11/Intrinsic.h>

#include <climits>
#include <cstring>

// The toolkit counts sizes in 32 bits; a larger request is refused rather than cut.
void *XqMalloc(size_t size)
{
    if (size > UINT_MAX)
        return nullptr;
    return XtMalloc(static_cast<Cardinal>(size));
}

void *XqRealloc(void *pointer, size_t size)
{
    if (size > UINT_MAX)
        return nullptr;
    return XtRealloc(static_cast<char *>(pointer), static_cast<Cardinal>(size));
}

void XqFree(void *pointer)
{
    XtFree(static_cast<char *>(pointer));
}

char *XqStrndup(const char *text, size_t length)
{
    auto *copy = static_cast<char *>(XqMalloc(length + 1));
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

namespace {

// Parts come from a pool refilled 170 at a time.
XqPool<XqhPart, 170> partPool;

} // namespace

XqhPart *XqhAllocPart(void)
{
    return partPool.take();
}

void XqhFreePart(XqhPart *part)
{
    if (!part)
        return;
    XqFree(part->text);
    part->text = nullptr;
    part->type = nullptr;
    partPool.give(part);
}

void XqhFreeParts(XqhPartList *list)
{
    if (!list)
        return;
    for (XqhPart *part = list->first; part;) {
        XqhPart *next = part->next;
        XqhFreePart(part);
        part = next;
    }
    XqFree(list);
}
