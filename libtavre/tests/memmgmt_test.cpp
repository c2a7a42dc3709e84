// The checked heap: its bookkeeping while checks are on, the internal-error exits, and
// switching checks on and off in the middle of a session.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Flags.h"
#include "MemMgmt.h"

namespace {

// Sets the one bit and leaves the other session flags as they are. No test clears it at its end,
// so a test that allocates before calling this counts on starting with the checks off.
void ChecksOn() { tvxi_Session_Flags |= kFlagHeapChecks; }
void ChecksOff() { tvxi_Session_Flags &= ~kFlagHeapChecks; }

// An unopenable file gives an empty string, so a missing trace shows up as a failed search in the
// caller rather than as a crash here.
std::string TraceFile()
{
    std::string text;
    if (std::FILE *f = std::fopen("kvl_trace.out", "r")) {
        char buf[4096];
        size_t n;
        // skip
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

// EXPECT_EXIT runs its statement in a child process and matches the regular expression against
// what that child wrote to stderr. The exit therefore never ends the test itself, and nothing the
// child does to the heap is seen by the lines that follow.
TEST(CheckedHeapDeath, DoubleFreeNamesTheSecondCall)
{
    ChecksOn();
    void *block = tvxi_MemMgmt_Malloc(16, "First.cpp", 10);
    tvxi_MemMgmt_Free(block, "First.cpp", 11);
    EXPECT_EXIT(tvxi_MemMgmt_Free(block, "Second.cpp", 42), ::testing::ExitedWithCode(1),
                "^TAVRE internal error: bad call to free: Pointer to block already freed: "
                "Second.cpp, Line 42\n File 'Second.cpp', Line 42\n$");
}

TEST(CheckedHeapDeath, PointerInsideABlockIsNotABlock)
{
    ChecksOn();
    auto *block = static_cast<char *>(tvxi_MemMgmt_Malloc(64, "Mod.cpp", 1));
    // Offset 32 lies within the 64 bytes, yet a release accepts only the address the allocation
    // returned.
    EXPECT_EXIT(tvxi_MemMgmt_Free(block + 32, "Mod.cpp", 7), ::testing::ExitedWithCode(1),
                "^TAVRE internal error: bad call to free: Pointer not an allocated block: Mod.cpp, Line 7\n "
                "File 'Mod.cpp', Line 7\n$");
    // The report says Size 0 although 10 bytes were requested.
    EXPECT_EXIT(tvxi_MemMgmt_Realloc(block + 8, 10, "Mod.cpp", 9), ::testing::ExitedWithCode(1),
                "bad call to realloc: Pointer not an allocated block: Size 0, Mod.cpp, Line 9");
    // The refused calls ran in child processes, so the block is still allocated here and has to be
    // released.
    tvxi_MemMgmt_Free(block, "Mod.cpp", 8);
}

TEST(CheckedHeapDeath, FailedAllocationEndsTheProcessWithChecksOnOrOff)
{
    // The checks have not been switched on yet, so this covers the exit without them. The size is
    // matched as digits because SIZE_MAX depends on the platform.
    EXPECT_EXIT(tvxi_MemMgmt_Malloc(SIZE_MAX / 2, "Big.cpp", 3), ::testing::ExitedWithCode(1),
                "TAVRE internal error: bad call to malloc: Failed to allocate block: Size [0-9]+, Big.cpp, "
                "Line 3\n File 'Big.cpp', Line 3\n$");
    ChecksOn();
    // The product does not fit in size_t. Even wrapped around it would be SIZE_MAX - 3, which no
    // allocator can supply, so the call has to end in the failure exit.
    EXPECT_EXIT(tvxi_MemMgmt_Calloc(SIZE_MAX / 2, 4, "Big.cpp", 4), ::testing::ExitedWithCode(1),
                "bad call to calloc: Failed to allocate block");
}

TEST(CheckedHeap, HostSizedRequestsFailWithoutEndingTheProcess)
{
    ChecksOn();
    // The same request that ends the process through tvxi_MemMgmt_Calloc returns null here,
    // leaving the caller to deal with the failure.
    EXPECT_EQ(nullptr, tvxi_MemMgmt_TryCalloc(SIZE_MAX / 2, 4, "Big.cpp", 1));
    void *block = tvxi_MemMgmt_TryCalloc(4, 4, "Big.cpp", 2);
    ASSERT_NE(nullptr, block);
    // The null result is compared and not assigned to block, because the caller still owns the old
    // block after a failed resize and would otherwise lose its only pointer to it.
    EXPECT_EQ(nullptr, tvxi_MemMgmt_TryRealloc(block, SIZE_MAX / 2, "Big.cpp", 3));
    // The old block is still valid and still known.
    EXPECT_EQ(16u, tvxi_MemMgmt_GetCurrentMemSize());
    tvxi_MemMgmt_Free(block, "Big.cpp", 4);
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
}

TEST(CheckedHeap, ChecksCanBeSwitchedAtAnyTime)
{
    void *older = tvxi_MemMgmt_Malloc(32, "Old.cpp", 1); // allocated without checks
    ChecksOn();
    void *tracked = tvxi_MemMgmt_Malloc(48, "New.cpp", 2);
    // Offset 31 is the last byte of the 32-byte block. It is found although the block was
    // allocated before the checks were on.
    EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(static_cast<char *>(older) + 31, "Chk.cpp", 3));
    tvxi_MemMgmt_Free(older, "Old.cpp", 4); // an older block, freed with checks on
    ChecksOff();
    tvxi_MemMgmt_Free(tracked, "New.cpp", 5); // a tracked block, freed with checks off
    ChecksOn();
    // The release made with checks off must also have removed the record of the tracked block, or
    // its 48 bytes would still be counted here.
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
}

// Checks switched on in the middle of a session, as `debug_internal on` does: the heap
// still refuses every pointer it never handed out, and takes back without complaint the
// blocks it handed out before.
TEST(CheckedHeapDeath, ChecksSwitchedOnLateRefuseForeignPointers)
{
    auto *older = static_cast<char *>(tvxi_MemMgmt_Malloc(32, "Old.cpp", 1));
    auto *resized = static_cast<char *>(tvxi_MemMgmt_Malloc(8, "Old.cpp", 2));
    ChecksOn();
    void *tracked = tvxi_MemMgmt_Malloc(16, "New.cpp", 3);
    char onStack[16] = {};
    void *foreignHeap = std::malloc(16); // the C allocator's, never the checked heap's

    // The call is wrapped in a function so that building the table runs nothing; it runs only
    // inside EXPECT_EXIT. The member line holds the regular expression for the expected report,
    // and what names the case when it fails.
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *line;
    };
    const Case cases[] = {
        {"free of a stack address", [&] { tvxi_MemMgmt_Free(onStack, "Host.cpp", 10); },
         "^TAVRE internal error: bad call to free: Pointer not an allocated block: Host.cpp, Line 10\n "
         "File 'Host.cpp', Line 10\n$"},
        {"free of a block of the C allocator", [&] { tvxi_MemMgmt_Free(foreignHeap, "Host.cpp", 11); },
         "^TAVRE internal error: bad call to free: Pointer not an allocated block: Host.cpp, Line 11\n"},
        {"realloc of a stack address", [&] { tvxi_MemMgmt_Realloc(onStack, 64, "Host.cpp", 12); },
         "^TAVRE internal error: bad call to realloc: Pointer not an allocated block: Size 0, Host.cpp, "
         "Line 12\n File 'Host.cpp', Line 12\n$"},
        {"address check of a stack address", [&] { tvxi_MemMgmt_CheckAddress(onStack, "Host.cpp", 13); },
         "^TAVRE internal error: Pointer not inside block: Host.cpp, Line 13\n File 'Host.cpp', Line 13\n$"},
    };
    // Each case exits in its own child process, so none of them disturbs the heap seen by the next
    // case or by the checks below.
    for (const Case &c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), c.line) << c.what;

    EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(older + 31, "Chk.cpp", 4));
    tvxi_MemMgmt_Free(older, "Old.cpp", 5);
    resized = static_cast<char *>(tvxi_MemMgmt_Realloc(resized, 4096, "Old.cpp", 6));
    // Only recorded blocks count: the 16 bytes of tracked and the 4096 of the resized block. Its
    // first 8 bytes were allocated without checks and never entered the sum.
    EXPECT_EQ(4096u + 16u, tvxi_MemMgmt_GetCurrentMemSize()) << "the resized block is recorded from now on";
    tvxi_MemMgmt_Free(resized, "Old.cpp", 7);
    tvxi_MemMgmt_Free(tracked, "New.cpp", 8);
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
    // This block was allocated before the checks were on, so its second release is reported as not
    // an allocated block, where a block allocated under checks is reported as already freed.
    EXPECT_EXIT(tvxi_MemMgmt_Free(older, "Old.cpp", 9), ::testing::ExitedWithCode(1),
                "bad call to free: Pointer not an allocated block: Old.cpp, Line 9");
    std::free(foreignHeap);
}

// With checks off a release passes any pointer to the C allocator unchecked; that leaves
// nothing behind that would let a foreign pointer pass once checks are on.
TEST(CheckedHeapDeath, ForeignReleasesWithChecksOffLeaveTheChecksIntact)
{
    void *older = tvxi_MemMgmt_Malloc(32, "Old.cpp", 1);
    tvxi_MemMgmt_Free(older, "Old.cpp", 2);
    for (int i = 0; i < 3; ++i)
        tvxi_MemMgmt_Free(std::malloc(8), "Host.cpp", 3);
    // The resize also takes a pointer the checked heap never handed out, and its result goes
    // straight back, so a foreign pointer passes through both calls.
    tvxi_MemMgmt_Free(tvxi_MemMgmt_Realloc(std::malloc(8), 16, "Host.cpp", 4), "Host.cpp", 5);
    ChecksOn();
    const char onStack = 0;
    EXPECT_EXIT(tvxi_MemMgmt_CheckAddress(&onStack, "Chk.cpp", 6), ::testing::ExitedWithCode(1),
                "Pointer not inside block: Chk.cpp, Line 6");
    // CheckPointer only asks whether the pointer could be released. The kMemFree argument makes
    // the report name free although no release is attempted.
    EXPECT_EXIT(tvxi_MemMgmt_CheckPointer(&onStack, "Chk.cpp", 7, kMemFree), ::testing::ExitedWithCode(1),
                "bad call to free: Pointer not an allocated block: Chk.cpp, Line 7");
}

// The table of blocks in use grows and shrinks through many blocks without losing one.
TEST(CheckedHeap, ManyBlocksStayKnownThroughGrowthAndRemoval)
{
    std::vector<char *> blocks;
    // The sizes cycle from 1 to 7 bytes, so neighbouring entries differ in length.
    for (int i = 0; i < 5000; ++i)
        blocks.push_back(static_cast<char *>(tvxi_MemMgmt_Malloc(static_cast<size_t>(i % 7 + 1), "Mod.cpp", 1)));
    // Every second block goes while the checks are still off, which leaves 2500 survivors
    // scattered among the removed entries.
    for (size_t i = 0; i < blocks.size(); i += 2)
        tvxi_MemMgmt_Free(blocks[i], "Mod.cpp", 2);
    ChecksOn();
    for (size_t i = 1; i < blocks.size(); i += 2) {
        ASSERT_EQ(1, tvxi_MemMgmt_CheckPointer(blocks[i], "Mod.cpp", 3, kMemFree)) << i;
        // The offset i % 7 is the last byte of a block of i % 7 + 1 bytes: block 13 has 7 bytes
        // and is probed at offset 6.
        ASSERT_EQ(1, tvxi_MemMgmt_CheckAddress(blocks[i] + i % 7, "Mod.cpp", 4)) << i;
        tvxi_MemMgmt_Free(blocks[i], "Mod.cpp", 5);
    }
    EXPECT_EXIT(tvxi_MemMgmt_Free(blocks[1], "Mod.cpp", 6), ::testing::ExitedWithCode(1),
                "Pointer not an allocated block: Mod.cpp, Line 6");
}

TEST(CheckedHeap, AddressChecks)
{
    ChecksOn();
    auto *block = static_cast<char *>(tvxi_MemMgmt_Calloc(10, 8, "Mod.cpp", 1));
    EXPECT_EQ(80u, tvxi_MemMgmt_GetCurrentMemSize());
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(block + i, "Mod.cpp", 2));
    // Offset 80 is one past the end. C++ allows forming that pointer, but it is not inside the
    // block.
    EXPECT_EXIT(tvxi_MemMgmt_CheckAddress(block + 80, "Mod.cpp", 3), ::testing::ExitedWithCode(1),
                "^TAVRE internal error: Pointer not inside block: Mod.cpp, Line 3\n File 'Mod.cpp', Line 3\n$");
    ChecksOff();
    // The address refused just above now passes, because with checks off the call answers 1
    // without refusing anything.
    EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(block + 80, "Mod.cpp", 4));
    tvxi_MemMgmt_Free(block, "Mod.cpp", 5);
}

TEST(CheckedHeap, ZeroSizesGiveNull)
{
    ChecksOn();
    EXPECT_EQ(nullptr, tvxi_MemMgmt_Malloc(0, "Mod.cpp", 1));
    EXPECT_EQ(nullptr, tvxi_MemMgmt_Calloc(0, 8, "Mod.cpp", 2));
    EXPECT_EQ(nullptr, tvxi_MemMgmt_Calloc(8, 0, "Mod.cpp", 3));
    EXPECT_EQ(nullptr, tvxi_MemMgmt_Realloc(nullptr, 0, "Mod.cpp", 4));
    // Releasing null is accepted even with checks on, so the null results above can be handed back
    // like any other block.
    tvxi_MemMgmt_Free(nullptr, "Mod.cpp", 5);
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
}

TEST(CheckedHeap, ReallocMovesTheRecord)
{
    ChecksOn();
    void *block = tvxi_MemMgmt_Malloc(8, "Mod.cpp", 1);
    block = tvxi_MemMgmt_Realloc(block, 4096, "Mod.cpp", 2);
    // The sum is 4096 and not 4104: the record of the 8-byte block is replaced, not joined by a
    // second one.
    EXPECT_EQ(4096u, tvxi_MemMgmt_GetCurrentMemSize());
    // The list is printed once with the block in use and once after its release. Both printouts
    // stay in the trace file, so a single read can find the two of them.
    tvxi_MemMgmt_PrintBlockList();
    tvxi_MemMgmt_Free(block, "Mod.cpp", 3);
    tvxi_MemMgmt_PrintBlockList();
    const std::string trace = TraceFile();
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "\nCURRENT HEAP STATUS\nrealloc: Address %p, Size 4096, File 'Mod.cpp', Line 2\n\n", block);
    EXPECT_NE(std::string::npos, trace.find(expected));
    EXPECT_NE(std::string::npos, trace.find("\nCURRENT HEAP STATUS\nNo blocks on heap\n\n"));
}
