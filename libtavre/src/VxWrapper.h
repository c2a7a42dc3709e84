// VxWrapper: the argument-checking wrappers of the model entries and of the template entry.
#ifndef TAVRE_VXWRAPPER_H
#define TAVRE_VXWRAPPER_H

#include <cstdint>

#include "tvk.h"

// The wrapper of model-entry row Row (tvxw_ + class + verb): it writes the per-model trace
// lines and the stimulus-log record of each call, calls the raw entry of its slot for the
// instance the call's model data names, and checks what the model gave back.  Null for a
// row outside the table.
tvx_Function tvxi_VxWrapper_Get(uint32_t Row);

// The wrapper through which a traced template's entry is called (tvxw_vx_Model).
tvk_TemplateEntry_fn tvxi_VxWrapper_TemplateEntry(void);

#endif
