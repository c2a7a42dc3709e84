// Fault: faulty-circuit copies and timing constraints.
#ifndef TAVRE_FAULT_H
#define TAVRE_FAULT_H

#include <cstdint>

// 1 when ModelId is a faulty-circuit copy.  While `debug_internal` is on the session and
// id checks run first (0 on refusal).
uint32_t tvxi_Model_IsFault(uint32_t ModelId);
// The good model a faulty copy came from; -2 for a good model (and on refusal).
uint32_t tvxi_Model_GetParent(uint32_t ModelId);

#endif
