// The checked heap: its bookkeeping while checks are on, the internal-error exits, and
// switching checks on and off in the middle of a session.

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Flags.h"
#include "MemMgmt.h"

namespace {

void ChecksOn() { tvxi_Session_Flags |= kFlagHeapChecks; }
void ChecksOff() { tvxi_Session_Flags &= ~kFlagHeapChecks; }

std::string TraceFile()
{
    std::string text;
    if (std::FILE *f = std::fopen("kvl_trace.out", "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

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
    EXPECT_EXIT(tvxi_MemMgmt_Free(block + 32, "Mod.cpp", 7), ::testing::ExitedWithCode(1),
                "^TAVRE internal error: bad call to free: Pointer not an allocated block: Mod.cpp, Line 7\n "
                "File 'Mod.cpp', Line 7\n$");
    EXPECT_EXIT(tvxi_MemMgmt_Realloc(block + 8, 10, "Mod.cpp", 9), ::testing::ExitedWithCode(1),
                "bad call to realloc: Pointer not an allocated block: Size 0, Mod.cpp, Line 9");
    tvxi_MemMgmt_Free(block, "Mod.cpp", 8);
}

TEST(CheckedHeapDeath, FailedAllocationEndsTheProcessWithChecksOnOrOff)
{
    EXPECT_EXIT(tvxi_MemMgmt_Malloc(SIZE_MAX / 2, "Big.cpp", 3), ::testing::ExitedWithCode(1),
                "TAVRE internal error: bad call to malloc: Failed to allocate block: Size [0-9]+, Big.cpp, "
                "Line 3\n File 'Big.cpp', Line 3\n$");
    ChecksOn();
    EXPECT_EXIT(tvxi_MemMgmt_Calloc(SIZE_MAX / 2, 4, "Big.cpp", 4), ::testing::ExitedWithCode(1),
                "bad call to calloc: Failed to allocate block");
}

TEST(CheckedHeap, HostSizedRequestsFailWithoutEndingTheProcess)
{
    ChecksOn();
    EXPECT_EQ(nullptr, tvxi_MemMgmt_TryCalloc(SIZE_MAX / 2, 4, "Big.cpp", 1));
    void *block = tvxi_MemMgmt_TryCalloc(4, 4, "Big.cpp", 2);
    ASSERT_NE(nullptr, block);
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
    EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(static_cast<char *>(older) + 31, "Chk.cpp", 3));
    tvxi_MemMgmt_Free(older, "Old.cpp", 4); // an older block, freed with checks on
    ChecksOff();
    tvxi_MemMgmt_Free(tracked, "New.cpp", 5); // a tracked block, freed with checks off
    ChecksOn();
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
}

// Blocks handed out before checks were first on are unknown to the heap: while any of them
// is live an unknown address may be one of them and passes; once they are released it is
// refused again.
TEST(CheckedHeapDeath, UnknownAddressesPassOnlyWhileOlderBlocksLive)
{
    void *older = tvxi_MemMgmt_Malloc(32, "Old.cpp", 1); // no table yet: nothing kept
    ChecksOn();
    void *tracked = tvxi_MemMgmt_Malloc(16, "New.cpp", 2);
    const char elsewhere = 0;
    EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(&elsewhere, "Chk.cpp", 3));
    tvxi_MemMgmt_Free(older, "Old.cpp", 4);
    EXPECT_EXIT(tvxi_MemMgmt_CheckAddress(&elsewhere, "Chk.cpp", 5), ::testing::ExitedWithCode(1),
                "Pointer not inside block: Chk.cpp, Line 5");
    EXPECT_EQ(16u, tvxi_MemMgmt_GetCurrentMemSize());
    tvxi_MemMgmt_Free(tracked, "New.cpp", 6);
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
}

TEST(CheckedHeap, AddressChecks)
{
    ChecksOn();
    auto *block = static_cast<char *>(tvxi_MemMgmt_Calloc(10, 8, "Mod.cpp", 1));
    EXPECT_EQ(80u, tvxi_MemMgmt_GetCurrentMemSize());
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(1, tvxi_MemMgmt_CheckAddress(block + i, "Mod.cpp", 2));
    EXPECT_EXIT(tvxi_MemMgmt_CheckAddress(block + 80, "Mod.cpp", 3), ::testing::ExitedWithCode(1),
                "^TAVRE internal error: Pointer not inside block: Mod.cpp, Line 3\n File 'Mod.cpp', Line 3\n$");
    ChecksOff();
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
    tvxi_MemMgmt_Free(nullptr, "Mod.cpp", 5);
    EXPECT_EQ(0u, tvxi_MemMgmt_GetCurrentMemSize());
}

TEST(CheckedHeap, ReallocMovesTheRecord)
{
    ChecksOn();
    void *block = tvxi_MemMgmt_Malloc(8, "Mod.cpp", 1);
    block = tvxi_MemMgmt_Realloc(block, 4096, "Mod.cpp", 2);
    EXPECT_EQ(4096u, tvxi_MemMgmt_GetCurrentMemSize());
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
