// VxWrapper: the tracing wrappers of the model entries and of the template entry.
#ifndef TAVRE_VXWRAPPER_H
#define TAVRE_VXWRAPPER_H

#include <cstdint>

#include "tvk.h"

// The wrapper of model-entry row Row (tvxw_ + class + verb), or null when the row has
// none: the binding then calls the raw entry.
tvx_Function tvxi_VxWrapper_Get(uint32_t Row);

// The wrapper through which a traced template's entry is called (tvxw_vx_Model), or
// null when there is none: the binding then calls the entry itself.
tvk_TemplateEntry_fn tvxi_VxWrapper_TemplateEntry(void);

#endif
