// The session flag word: one word per process whose bits switch the library's optional
// behaviour (set and cleared by the session command language).
#ifndef TAVRE_FLAGS_H
#define TAVRE_FLAGS_H

#include <cstdint>

#include "LoopIndex.h"

// The flag word reads as a plain word; every change of it goes through its assignments,
// which choose the index the evaluation loop finds its models through (LoopIndex.h):
// whether the loop may serve a call at once depends on the word.
class SessionFlagWord {
public:
    constexpr SessionFlagWord(uint32_t Word = 0) : Word_(Word) {}
    SessionFlagWord(const SessionFlagWord &) = delete;

    operator uint32_t() const { return Word_; }

    SessionFlagWord &operator=(uint32_t Word)
    {
        if (Word != Word_) {
            Word_ = Word;
            tvxi_Model_SelectLoopIndex();
        }
        return *this;
    }
    SessionFlagWord &operator=(const SessionFlagWord &Other) { return *this = Other.Word_; }
    SessionFlagWord &operator|=(uint32_t Bits) { return *this = Word_ | Bits; }
    SessionFlagWord &operator&=(uint32_t Bits) { return *this = Word_ & Bits; }
    SessionFlagWord &operator^=(uint32_t Bits) { return *this = Word_ ^ Bits; }

private:
    uint32_t Word_;
};

// Hidden, like every internal name of the library; said at the declaration so that the
// evaluation loop's fast paths address it directly rather than through the GOT.
[[gnu::visibility("hidden")]] extern SessionFlagWord tvxi_Session_Flags;

enum SessionFlag : uint32_t {
    kFlagDebug = 0x1,              // debug: protocol checks of the evaluation loop
    kFlagDebugInternal = 0x2,      // debug_internal: checks inside internal queries
    kFlagHeapChecks = 0x4,         // debug_internal: checked-heap bookkeeping
    kFlagModelDebug = 0x8,         // model_debug: entry names and arguments of models
    kFlagStatistics = 0x10,        // statistics
    kFlagTracePath = 0x20,         // TracePath: trace of the model search
    kFlagTraceTimeFileOn = 0x40,   // value of the last TraceTimeFile command
    kFlagTraceTimeFileGiven = 0x80,// a TraceTimeFile command was given
    kFlagTrace = 0x100,            // trace: public functions
    kFlagTraceShared = 0x200,      // trace_shared: internal functions
    kFlagTracePrivate = 0x400,     // trace_private: module-private functions
    kFlagProfile = 0x800,          // profile: public functions
    kFlagProfileShared = 0x1000,   // profile_shared: internal functions
    kFlagProfilePrivate = 0x2000,  // profile_private: module-private functions
    kFlagVerbose = 0x4000,         // Verbose: extra configuration messages
};

// The bits under which the evaluation loop checks, counts or traces its calls.
constexpr uint32_t kFlagsLoopWatch = kFlagDebug | kFlagStatistics | kFlagTrace | kFlagProfile;

constexpr uint32_t kFlagsAllTrace = kFlagTrace | kFlagTraceShared | kFlagTracePrivate;
constexpr uint32_t kFlagsAllProfile = kFlagProfile | kFlagProfileShared | kFlagProfilePrivate;

#endif
