// LoopIndex: how the evaluation loop finds the Loop block of a model id.
//
// The index is a power-of-two array of block addresses: the id, masked, selects a slot,
// and the block there serves the call when its Key equals the id.  A block's Key is its
// own index while its record is in use and a value that no id reaching its slot can equal
// while it is free, so that one load of the slot and one comparison check the id on every
// call; an id beyond the table masks to a slot whose Key differs and takes the checked
// path.  While debug, statistics, trace or profile is on, the loop uses an index of two
// slots whose blocks match no id at all, so that every call takes the checked path
// without a test of the flag word.
#ifndef TAVRE_LOOPINDEX_H
#define TAVRE_LOOPINDEX_H

#include <cstdint>

struct ModelLoop;

struct LoopIndex {
    ModelLoop *const *Slots;
    uint32_t Mask; // slot count - 1
};

// Hidden at the declaration, for the fast paths (see tvxi_Session_Flags).
[[gnu::visibility("hidden")]] extern LoopIndex tvxi_LoopIndex;

// Points the loop at the index of the blocks, or at the one that serves no id while the
// flag word watches the loop.  Called whenever the flag word or the index changes.
void tvxi_Model_SelectLoopIndex();

#endif
