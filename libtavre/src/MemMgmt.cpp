// MemMgmt: the checked heap.
//
// Owns every block the session library allocates for itself.  Offers the four allocator
// wrappers that name their call site, the pointer and address checks, and the heap
// report.  While heap checks are on (flag 0x4) each block is recorded with its call site
// and each pointer handed back is checked; a failed check or a failed allocation ends the
// process through the internal-error line.
//
// Every block in use is kept, checks on or off, in an open-addressing table of addresses
// and sizes that lives for the process: an insertion per allocation and a removal per
// release, a few instructions each.  So the heap always knows exactly which blocks it
// handed out, and checks may come on at any moment (`debug_internal on` in the middle of
// a session): a block allocated before is released without complaint, and a pointer the
// heap never handed out is reported, as it would be had checks been on from the start.
// With checks off nothing is checked: a release hands any pointer to the C allocator.

#include "MemMgmt.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The records, for the heap report and the double-free check.
struct Heap {
    std::vector<BlockRecord> Records;                   // oldest first
    std::unordered_map<uintptr_t, size_t> NewestRecord; // address -> newest record
};

Heap &TheHeap()
{
    static Heap *heap = new Heap; // lives to process exit: blocks may be freed at exit
    return *heap;
}

// A block in use: its address (0 marks an empty slot), size and record (kNoRecord for a
// block allocated while checks were off).
struct LiveSlot {
    uintptr_t Address;
    size_t Size;
    size_t Record;
};

// The blocks in use: linear probing over a power-of-two array at most half full, emptied
// slots closed up by shifting back (no tombstones, so a lookup ends at the first empty
// slot).  Plain data, zero until the first allocation, and kept on the C allocator, so
// it needs no construction and never shows in itself.
struct LiveTable {
    LiveSlot *Slots;
    size_t Mask;  // capacity - 1
    unsigned Shift; // 64 - log2(capacity), for the multiplicative hash
    size_t Count;
};

LiveTable Live;

constexpr size_t kLiveFirstCapacity = 256;

size_t Live_Home(uintptr_t Address)
{
    return static_cast<size_t>((static_cast<uint64_t>(Address) * 0x9E3779B97F4A7C15ull) >> Live.Shift);
}

LiveSlot *Live_Find(uintptr_t Address)
{
    if (!Live.Slots)
        return nullptr;
    for (size_t i = Live_Home(Address);; i = (i + 1) & Live.Mask) {
        LiveSlot &slot = Live.Slots[i];
        if (slot.Address == Address)
            return &slot;
        if (slot.Address == 0)
            return nullptr;
    }
}

[[noreturn]] void MemMgmt_Error(const char *Reason, size_t Size, const char *Module, int Line,
                                uint32_t Kind);

// Puts a block into a table with room for it.  An address that is there already is a
// block that left the heap without a release through it (handed to a caller who freed
// it): its entry is replaced.
void Live_Place(const LiveSlot &Block)
{
    size_t i = Live_Home(Block.Address);
    while (Live.Slots[i].Address != 0 && Live.Slots[i].Address != Block.Address)
        i = (i + 1) & Live.Mask;
    if (Live.Slots[i].Address == 0)
        ++Live.Count;
    Live.Slots[i] = Block;
}

// Doubles the table (or makes the first one); the call site is the allocation's.
void Live_Grow(size_t Size, const char *Module, int Line, uint32_t Kind)
{
    const size_t capacity = Live.Slots ? (Live.Mask + 1) * 2 : kLiveFirstCapacity;
    auto *slots = static_cast<LiveSlot *>(std::calloc(capacity, sizeof(LiveSlot)));
    if (!slots)
        MemMgmt_Error("Failed to allocate block", Size, Module, Line, Kind);
    const LiveTable old = Live;
    Live = {slots, capacity - 1, static_cast<unsigned>(64 - __builtin_ctzll(capacity)), 0};
    for (size_t i = 0; old.Slots && i <= old.Mask; ++i)
        if (old.Slots[i].Address)
            Live_Place(old.Slots[i]);
    std::free(old.Slots);
}

void Live_Insert(const LiveSlot &Block, const char *Module, int Line, uint32_t Kind)
{
    if (__builtin_expect(!Live.Slots || (Live.Count + 1) * 2 > Live.Mask + 1, 0))
        Live_Grow(Block.Size, Module, Line, Kind);
    Live_Place(Block);
}

// Takes a slot out and moves later slots of the same probe run back into the gap.
void Live_Erase(LiveSlot *Slot)
{
    size_t gap = static_cast<size_t>(Slot - Live.Slots);
    for (size_t next = (gap + 1) & Live.Mask; Live.Slots[next].Address != 0; next = (next + 1) & Live.Mask) {
        // A slot may fill the gap when its home does not lie cyclically in (gap, next].
        const size_t home = Live_Home(Live.Slots[next].Address);
        const bool stays = gap <= next ? (gap < home && home <= next) : (gap < home || home <= next);
        if (stays)
            continue;
        Live.Slots[gap] = Live.Slots[next];
        gap = next;
    }
    Live.Slots[gap].Address = 0;
    --Live.Count;
}

const char *const MemMgmt_TypeString[] = {"malloc", "calloc", "realloc", "free"};

bool ChecksOn() { return __builtin_expect((tvxi_Session_Flags & kFlagHeapChecks) != 0, 0); }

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

// Records a block the C allocator handed out (with its call site while checks are on).
void MemMgmt_AddToList(void *Block, size_t Size, const char *Module, int Line, uint32_t Kind)
{
    auto address = reinterpret_cast<uintptr_t>(Block);
    size_t record = kNoRecord;
    if (ChecksOn()) {
        Heap &heap = TheHeap();
        record = heap.Records.size();
        heap.Records.push_back({Module ? Module : "", Line, Size, address, Kind, true});
        heap.NewestRecord[address] = record;
    }
    Live_Insert({address, Size, record}, Module, Line, Kind);
}

// A block returned by the C allocator: a null result is the internal error.
void *MemMgmt_CheckBlock(void *Block, size_t Size, const char *Module, int Line, uint32_t Kind)
{
    if (!Block)
        MemMgmt_Error("Failed to allocate block", Size, Module, Line, Kind);
    MemMgmt_AddToList(Block, Size, Module, Line, Kind);
    return Block;
}

// While checks are on, a pointer that is no block in use is the internal error: one the
// heap handed out and took back already, or one it never handed out.
void MemMgmt_Refuse(uintptr_t Address, const char *Module, int Line, uint32_t Kind)
{
    if (!ChecksOn())
        return;
    if (TheHeap().NewestRecord.count(Address))
        MemMgmt_Error("Pointer to block already freed", 0, Module, Line, Kind);
    MemMgmt_Error("Pointer not an allocated block", 0, Module, Line, Kind);
}

// Checks (while checks are on) that Block is a block in use and takes it out of the
// table.  With checks off a pointer the heap does not know passes unchecked.
void MemMgmt_RemoveBlock(void *Block, const char *Module, int Line, uint32_t Kind)
{
    auto address = reinterpret_cast<uintptr_t>(Block);
    LiveSlot *slot = Live_Find(address);
    if (!slot) {
        MemMgmt_Refuse(address, Module, Line, Kind);
        return;
    }
    if (slot->Record != kNoRecord)
        TheHeap().Records[slot->Record].InUse = false;
    Live_Erase(slot);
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
    MemMgmt_RemoveBlock(Block, Module, Line, kMemRealloc);
    void *grown = std::realloc(Block, Size);
    if (!grown)
        MemMgmt_Error("Failed to allocate block", Size, Module, Line, kMemRealloc);
    MemMgmt_AddToList(grown, Size, Module, Line, kMemRealloc);
    return grown;
}

void tvxi_MemMgmt_Free(void *Block, const char *Module, int Line)
{
    if (!Block)
        return;
    MemMgmt_RemoveBlock(Block, Module, Line, kMemFree);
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
    // The pointer is checked first; the old block leaves the table only once the resize
    // worked, since on failure it stays as it was.
    auto address = reinterpret_cast<uintptr_t>(Block);
    if (!Live_Find(address))
        MemMgmt_Refuse(address, Module, Line, kMemRealloc);
    void *grown = std::realloc(Block, Size);
    if (!grown)
        return nullptr;
    if (LiveSlot *slot = Live_Find(address)) {
        if (slot->Record != kNoRecord)
            TheHeap().Records[slot->Record].InUse = false;
        Live_Erase(slot);
    }
    MemMgmt_AddToList(grown, Size, Module, Line, kMemRealloc);
    return grown;
}

int tvxi_MemMgmt_CheckPointer(const void *Block, const char *Module, int Line, uint32_t Kind)
{
    if (!ChecksOn())
        return 1;
    auto address = reinterpret_cast<uintptr_t>(Block);
    if (!Live_Find(address))
        MemMgmt_Refuse(address, Module, Line, Kind);
    return 1;
}

// The address need not start a block, so the table is searched whole; only the checks,
// a debugging aid, pay for that.
int tvxi_MemMgmt_CheckAddress(const void *Address, const char *Module, int Line)
{
    if (!ChecksOn())
        return 1;
    auto address = reinterpret_cast<uintptr_t>(Address);
    for (size_t i = 0; Live.Slots && i <= Live.Mask; ++i) {
        const LiveSlot &slot = Live.Slots[i];
        if (slot.Address && address - slot.Address < slot.Size)
            return 1;
    }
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
