// Two small save sets that a test's hook hands back from the test model's tvk_Model_Save in
// place of the model's own, so that a block is short enough to be written out or walked
// byte by byte.
#ifndef TAVRE_SAVERESTORE_SETS_H
#define TAVRE_SAVERESTORE_SETS_H

#include <cstdint>

#include "testmodel_control.h"

namespace saverestore_test {

inline const unsigned char kSetA[] = {0xDE, 0xAD, 0xBE, 0xEF};
inline const unsigned char kSetB[] = {'a', 'b', 0};
inline const void *const kSets[] = {kSetA, kSetB};
inline const uint32_t kSizes[] = {sizeof kSetA, sizeof kSetB};

// An After hook of tvk_Model_Save.
inline int HandBackSmallSets(void *, tvxtm_Call *Call)
{
    *reinterpret_cast<uint32_t *>(Call->Args[1]) = 2;
    *reinterpret_cast<const void *const **>(Call->Args[2]) = kSets;
    *reinterpret_cast<const uint32_t **>(Call->Args[3]) = kSizes;
    return 0;
}

} // namespace saverestore_test

#endif
