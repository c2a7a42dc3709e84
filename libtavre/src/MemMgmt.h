// MemMgmt: the checked heap of the session library.
#ifndef TAVRE_MEMMGMT_H
#define TAVRE_MEMMGMT_H

#include <cstddef>
#include <cstdint>

// Kinds of heap calls, as the heap report and the internal-error lines name them.
enum MemMgmtKind : uint32_t {
    kMemMalloc = 0,
    kMemCalloc = 1,
    kMemRealloc = 2,
    kMemFree = 3,
    kMemAddressCheck = 4,
};

// The four wrappers of the C allocator.  A size of 0 gives null; a failed allocation ends
// the process with the internal-error line naming the call site.  While heap checks are
// on (flag 0x4), every block is recorded with its call site and every pointer handed back
// is checked, also against the blocks handed out before checks came on.
void *tvxi_MemMgmt_Malloc(size_t Size, const char *Module, int Line);
void *tvxi_MemMgmt_Calloc(size_t Count, size_t Size, const char *Module, int Line);
void *tvxi_MemMgmt_Realloc(void *Block, size_t Size, const char *Module, int Line);
void tvxi_MemMgmt_Free(void *Block, const char *Module, int Line);

// The same for sizes that come from a host or a model: a failed allocation gives null
// (the caller reports it) instead of ending the process.
void *tvxi_MemMgmt_TryCalloc(size_t Count, size_t Size, const char *Module, int Line);
void *tvxi_MemMgmt_TryRealloc(void *Block, size_t Size, const char *Module, int Line);

// While checks are on: Block must be a block in use (else internal error); returns 1.
// Accepts everything while checks are off.
int tvxi_MemMgmt_CheckPointer(const void *Block, const char *Module, int Line, uint32_t Kind);
// While checks are on: Address must lie inside a block in use (else internal error);
// returns 1.  Accepts everything while checks are off.
int tvxi_MemMgmt_CheckAddress(const void *Address, const char *Module, int Line);
// Writes the blocks in use (recorded while checks were on) to the API trace file.
void tvxi_MemMgmt_PrintBlockList();
// Sum of the sizes of the recorded blocks in use (those allocated while checks were on).
size_t tvxi_MemMgmt_GetCurrentMemSize();

// Heap checks are suspended while one of these lives (for memory that a module keeps
// outside the check, and for the bookkeeping of the message queue).
class MemMgmtSuspendChecks {
public:
    MemMgmtSuspendChecks();
    ~MemMgmtSuspendChecks();
    MemMgmtSuspendChecks(const MemMgmtSuspendChecks &) = delete;
    MemMgmtSuspendChecks &operator=(const MemMgmtSuspendChecks &) = delete;

private:
    uint32_t Saved_;
};

// Call-site forms used throughout the library.
#define TVX_MALLOC(size) tvxi_MemMgmt_Malloc((size), __FILE_NAME__, __LINE__)
#define TVX_CALLOC(count, size) tvxi_MemMgmt_Calloc((count), (size), __FILE_NAME__, __LINE__)
#define TVX_REALLOC(block, size) tvxi_MemMgmt_Realloc((block), (size), __FILE_NAME__, __LINE__)
#define TVX_FREE(block) tvxi_MemMgmt_Free((block), __FILE_NAME__, __LINE__)
#define TVX_TRY_CALLOC(count, size) tvxi_MemMgmt_TryCalloc((count), (size), __FILE_NAME__, __LINE__)
#define TVX_TRY_REALLOC(block, size) tvxi_MemMgmt_TryRealloc((block), (size), __FILE_NAME__, __LINE__)
#define TVX_CHECK_ADDRESS(address) tvxi_MemMgmt_CheckAddress((address), __FILE_NAME__, __LINE__)

// A copy of Text on the checked heap (null for null).
char *tvxi_MemMgmt_StrDup(const char *Text, const char *Module, int Line);
#define TVX_STRDUP(text) tvxi_MemMgmt_StrDup((text), __FILE_NAME__, __LINE__)

#endif
