// MemMgmt: the checked heap.
//
// Owns every block the session library allocates for itself.  Offers the four allocator
// wrappers that name their call site, the pointer and address checks, and the heap
// report.  While heap checks are on (flag 0x4) each block is recorded with its call site
// and each pointer handed back is checked; a failed check or a failed allocation ends the
// process through the internal-error line.
//
// Until checks are first switched on, the wrappers add one test of the flag word (and of
// whether the heap keeps its table yet) to the C allocator and keep nothing.  From the first
// allocation with checks on, every live block, checked or not, is kept in a side table of
// addresses and sizes, so that checks can be switched on or off at any time afterwards and
// no check ever reads memory outside a block the heap knows; a pointer the table does not
// know is then never freed.  Blocks handed out before the table was started are unknown
// to it, and only counted: while any of them is live, a pointer the table does not know
// may be one of them, which the checks accept and a release hands to the C allocator.

#include "MemMgmt.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Flags.h"
#include "Standards.h"
#include "Trace.h"

namespace {

constexpr size_t kNoRecord = SIZE_MAX;

// One block allocated while checks were on; kept after the block is freed.
struct BlockRecord {
    std::string File;
    int Line;
    size_t Size;
    uintptr_t Address;
    uint32_t Kind;
    bool InUse;
};

struct LiveBlock {
    size_t Size;
    size_t Record; // index into Records, or kNoRecord for a block allocated without checks
};

struct Heap {
    std::vector<BlockRecord> Records;                  // oldest first
    std::map<uintptr_t, LiveBlock> Live;               // every block in use
    std::unordered_map<uintptr_t, size_t> NewestRecord; // address -> newest record
};

Heap &TheHeap()
{
    static Heap *heap = new Heap; // lives to process exit: blocks may be freed at exit
    return *heap;
}

// Whether the heap keeps its table: from the first allocation with checks on.
bool Keeping = false;
// The blocks handed out before the table was started and not released yet (as far as
// the heap can tell: a release of a pointer it does not know is taken for one of them).
size_t UnknownLive = 0;

// A pointer the table does not know is taken for one of the blocks it never saw, while
// there are any: true, and it is counted as released.
bool MemMgmt_TakeUnknown()
{
    if (UnknownLive == 0)
        return false;
    --UnknownLive;
    return true;
}

const char *const MemMgmt_TypeString[] = {"malloc", "calloc", "realloc", "free"};

bool ChecksOn() { return (tvxi_Session_Flags & kFlagHeapChecks) != 0; }

// Nothing is kept: checks have never been on for an allocation and are off now.
inline bool Unwatched() { return __builtin_expect(!ChecksOn() && !Keeping, 1); }

[[noreturn]] void MemMgmt_Error(const char *Reason, size_t Size, const char *Module, int Line,
                                uint32_t Kind)
{
    std::string text;
    if (Kind < kMemAddressCheck) {
        text += "bad call to ";
        text += MemMgmt_TypeString[Kind];
        text += ": ";
    }
    text += Reason;
    text += ": ";
    char buf[64];
    if (Kind <= kMemRealloc) {
        std::snprintf(buf, sizeof buf, "Size %ld, ", static_cast<long>(Size));
        text += buf;
    }
    text += Module ? Module : "<NULL>";
    std::snprintf(buf, sizeof buf, ", Line %d\n", Line);
    text += buf;
    tvxi_Assert(text.c_str(), Module, Line);
}

void MemMgmt_AddToList(void *Block, size_t Size, const char *Module, int Line, uint32_t Kind)
{
    if (Unwatched()) {
        ++UnknownLive;
        return;
    }
    Keeping = true;
    Heap &heap = TheHeap();
    auto address = reinterpret_cast<uintptr_t>(Block);
    size_t record = kNoRecord;
    if (ChecksOn()) {
        record = heap.Records.size();
        heap.Records.push_back({Module ? Module : "", Line, Size, address, Kind, true});
        heap.NewestRecord[address] = record;
    }
    heap.Live[address] = {Size, record};
}

// A block returned by the C allocator: a null result is the internal error.
void *MemMgmt_CheckBlock(void *Block, size_t Size, const char *Module, int Line, uint32_t Kind)
{
    if (!Block)
        MemMgmt_Error("Failed to allocate block", Size, Module, Line, Kind);
    MemMgmt_AddToList(Block, Size, Module, Line, Kind);
    return Block;
}

// Checks (while checks are on) that Block is a block in use and takes it out of the
// table.  Returns false for a pointer the heap never handed out (checks off).
bool MemMgmt_RemoveBlock(void *Block, const char *Module, int Line, uint32_t Kind)
{
    if (Unwatched()) {
        --UnknownLive;
        return true;
    }
    Heap &heap = TheHeap();
    auto address = reinterpret_cast<uintptr_t>(Block);
    auto live = heap.Live.find(address);
    if (live == heap.Live.end()) {
        if (!ChecksOn())
            return MemMgmt_TakeUnknown();
        // Every block handed out since the table started is in it: a record of the
        // address means that this block was freed already.
        auto newest = heap.NewestRecord.find(address);
        if (newest != heap.NewestRecord.end())
            MemMgmt_Error("Pointer to block already freed", 0, Module, Line, Kind);
        if (MemMgmt_TakeUnknown())
            return true;
        MemMgmt_Error("Pointer not an allocated block", 0, Module, Line, Kind);
    }
    if (live->second.Record != kNoRecord)
        heap.Records[live->second.Record].InUse = false;
    heap.Live.erase(live);
    return true;
}

bool MultiplyOverflows(size_t Count, size_t Size, size_t *Total)
{
    return __builtin_mul_overflow(Count, Size, Total);
}

} // namespace

void *tvxi_MemMgmt_Malloc(size_t Size, const char *Module, int Line)
{
    if (Size == 0)
        return nullptr;
    if (Unwatched()) {
        ++UnknownLive;
        void *block = std::malloc(Size);
        if (!block)
            MemMgmt_Error("Failed to allocate block", Size, Module, Line, kMemMalloc);
        return block;
    }
    return MemMgmt_CheckBlock(std::malloc(Size), Size, Module, Line, kMemMalloc);
}

void *tvxi_MemMgmt_Calloc(size_t Count, size_t Size, const char *Module, int Line)
{
    if (Count == 0 || Size == 0)
        return nullptr;
    size_t total;
    if (MultiplyOverflows(Count, Size, &total))
        MemMgmt_Error("Failed to allocate block", SIZE_MAX, Module, Line, kMemCalloc);
    return MemMgmt_CheckBlock(std::calloc(Count, Size), total, Module, Line, kMemCalloc);
}

void *tvxi_MemMgmt_Realloc(void *Block, size_t Size, const char *Module, int Line)
{
    if (!Block)
        return tvxi_MemMgmt_Malloc(Size, Module, Line);
    if (Size == 0) {
        tvxi_MemMgmt_Free(Block, Module, Line);
        return nullptr;
    }
    if (!MemMgmt_RemoveBlock(Block, Module, Line, kMemRealloc))
        return nullptr;
    void *grown = std::realloc(Block, Size);
    if (!grown)
        MemMgmt_Error("Failed to allocate block", Size, Module, Line, kMemRealloc);
    MemMgmt_AddToList(grown, Size, Module, Line, kMemRealloc);
    return grown;
}

void tvxi_MemMgmt_Free(void *Block, const char *Module, int Line)
{
    if (Unwatched()) {
        if (Block) {
            --UnknownLive;
            std::free(Block);
        }
        return;
    }
    if (!Block)
        return;
    if (MemMgmt_RemoveBlock(Block, Module, Line, kMemFree))
        std::free(Block);
}

void *tvxi_MemMgmt_TryCalloc(size_t Count, size_t Size, const char *Module, int Line)
{
    size_t total;
    if (Count == 0 || Size == 0 || MultiplyOverflows(Count, Size, &total))
        return nullptr;
    void *block = std::calloc(Count, Size);
    if (block)
        MemMgmt_AddToList(block, total, Module, Line, kMemCalloc);
    return block;
}

void *tvxi_MemMgmt_TryRealloc(void *Block, size_t Size, const char *Module, int Line)
{
    if (Size == 0)
        return nullptr;
    if (!Block) {
        void *fresh = std::malloc(Size);
        if (fresh)
            MemMgmt_AddToList(fresh, Size, Module, Line, kMemMalloc);
        return fresh;
    }
    // Resize only a block the heap knows (or may not know); on failure the old block stays
    // as it was.
    if (Unwatched())
        return std::realloc(Block, Size);
    Heap &heap = TheHeap();
    auto live = heap.Live.find(reinterpret_cast<uintptr_t>(Block));
    if (live == heap.Live.end()) {
        // A block the heap never saw, or a bad pointer (reported).
        if (!MemMgmt_RemoveBlock(Block, Module, Line, kMemRealloc))
            return nullptr;
        void *grown = std::realloc(Block, Size);
        if (grown)
            MemMgmt_AddToList(grown, Size, Module, Line, kMemRealloc);
        else
            ++UnknownLive; // the old block is still there
        return grown;
    }
    void *grown = std::realloc(Block, Size);
    if (!grown)
        return nullptr;
    if (live->second.Record != kNoRecord)
        heap.Records[live->second.Record].InUse = false;
    heap.Live.erase(live);
    MemMgmt_AddToList(grown, Size, Module, Line, kMemRealloc);
    return grown;
}

int tvxi_MemMgmt_CheckPointer(const void *Block, const char *Module, int Line, uint32_t Kind)
{
    if (!ChecksOn())
        return 1;
    Heap &heap = TheHeap();
    auto address = reinterpret_cast<uintptr_t>(Block);
    if (heap.Live.count(address))
        return 1;
    if (heap.NewestRecord.count(address))
        MemMgmt_Error("Pointer to block already freed", 0, Module, Line, Kind);
    if (UnknownLive)
        return 1;
    MemMgmt_Error("Pointer not an allocated block", 0, Module, Line, Kind);
}

int tvxi_MemMgmt_CheckAddress(const void *Address, const char *Module, int Line)
{
    if (!ChecksOn())
        return 1;
    Heap &heap = TheHeap();
    auto address = reinterpret_cast<uintptr_t>(Address);
    auto after = heap.Live.upper_bound(address);
    if (after != heap.Live.begin()) {
        auto block = std::prev(after);
        if (address - block->first < block->second.Size)
            return 1;
    }
    if (UnknownLive)
        return 1;
    MemMgmt_Error("Pointer not inside block", 0, Module, Line, kMemAddressCheck);
}

void tvxi_MemMgmt_PrintBlockList()
{
    Heap &heap = TheHeap();
    tvxi_Trace_Send("\nCURRENT HEAP STATUS\n");
    bool any = false;
    for (auto it = heap.Records.rbegin(); it != heap.Records.rend(); ++it) {
        if (!it->InUse)
            continue;
        any = true;
        tvxi_Trace_Send("%s: Address %p, Size %d, File '%s', Line %d\n", MemMgmt_TypeString[it->Kind],
                        reinterpret_cast<void *>(it->Address), static_cast<int>(it->Size),
                        it->File.c_str(), it->Line);
    }
    if (!any)
        tvxi_Trace_Send("No blocks on heap\n");
    tvxi_Trace_Send("\n");
}

size_t tvxi_MemMgmt_GetCurrentMemSize()
{
    size_t total = 0;
    for (const BlockRecord &record : TheHeap().Records)
        if (record.InUse)
            total += record.Size;
    return total;
}

char *tvxi_MemMgmt_StrDup(const char *Text, const char *Module, int Line)
{
    if (!Text)
        return nullptr;
    size_t length = std::strlen(Text) + 1;
    auto *copy = static_cast<char *>(tvxi_MemMgmt_Malloc(length, Module, Line));
    std::memcpy(copy, Text, length);
    return copy;
}

MemMgmtSuspendChecks::MemMgmtSuspendChecks() : Saved_(tvxi_Session_Flags & kFlagHeapChecks)
{
    tvxi_Session_Flags &= ~kFlagHeapChecks;
}

MemMgmtSuspendChecks::~MemMgmtSuspendChecks() { tvxi_Session_Flags |= Saved_; }
