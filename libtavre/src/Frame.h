// Frame: the trace and profile bookkeeping around every function of the library.
//
// A public function writes its enter line and starts its profile block on entry, and
// closes both on exit; internal (tvxi_) functions do the same under the shared-layer
// bits and module-private functions under the private-layer bits.  With a layer's bits
// clear, the frame costs one test of the flag word.
#ifndef TAVRE_FRAME_H
#define TAVRE_FRAME_H

#include "Flags.h"
#include "Profile.h"
#include "Trace.h"

#define TVX_LAYER_ENTER(traceBit, profileBit, name, ...)                                   \
    do {                                                                                   \
        const uint32_t frameFlags_ = tvxi_Session_Flags;                                   \
        if (frameFlags_ & (traceBit))                                                      \
            tvxi_Trace_Enter(name, __VA_ARGS__);                                           \
        if (frameFlags_ & (profileBit))                                                    \
            tvxi_Profile_Enter(name);                                                      \
    } while (0)

#define TVX_LAYER_EXIT(traceBit, profileBit, name, ...)                                    \
    do {                                                                                   \
        const uint32_t frameFlags_ = tvxi_Session_Flags;                                   \
        if (frameFlags_ & (profileBit))                                                    \
            tvxi_Profile_Exit(name);                                                       \
        if (frameFlags_ & (traceBit))                                                      \
            tvxi_Trace_Exit(name, __VA_ARGS__);                                            \
    } while (0)

// Public functions (tvx_).
#define TVX_FRAME_ENTER(name, ...) TVX_LAYER_ENTER(kFlagTrace, kFlagProfile, name, __VA_ARGS__)
#define TVX_FRAME_EXIT(name, ...) TVX_LAYER_EXIT(kFlagTrace, kFlagProfile, name, __VA_ARGS__)
// Internal functions shared between modules (tvxi_).
#define TVX_SHARED_ENTER(name, ...)                                                        \
    TVX_LAYER_ENTER(kFlagTraceShared, kFlagProfileShared, name, __VA_ARGS__)
#define TVX_SHARED_EXIT(name, ...)                                                         \
    TVX_LAYER_EXIT(kFlagTraceShared, kFlagProfileShared, name, __VA_ARGS__)
// Module-private functions.
#define TVX_PRIVATE_ENTER(name, ...)                                                       \
    TVX_LAYER_ENTER(kFlagTracePrivate, kFlagProfilePrivate, name, __VA_ARGS__)
#define TVX_PRIVATE_EXIT(name, ...)                                                        \
    TVX_LAYER_EXIT(kFlagTracePrivate, kFlagProfilePrivate, name, __VA_ARGS__)

#endif
