// Evaluate: the evaluation protocol.
#ifndef TAVRE_EVALUATE_H
#define TAVRE_EVALUATE_H

#include <cstdint>

#include "tvx_types.h"

// Where a model stands in its evaluation cycle; kept in its record while `debug` is on.
enum RetrievalState : uint32_t {
    kRetrievalIdle = 0,      // nothing to read
    kRetrievalInputsSet = 1, // stimulus applied since the last evaluation
    kRetrievalEvaluated = 2, // evaluated, tvx_Model_CheckEvents not called yet
    kRetrievalPending = 3,   // events reported by tvx_Model_CheckEvents and not all read
};

// A logic value code the interface accepts.
inline bool tvxi_Logic_IsValidValue(uint32_t Value) { return Value < TVX_LOGIC_COUNT; }

#endif
