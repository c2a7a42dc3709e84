// ServiceSeams: the parts of the model interface that the service table and the binding
// reach but that are not built yet.
//
// Holds the wrapper lookups (no wrappers exist yet, so the binding calls the raw
// entries).  They move to their own module (VxWrapper) when that module is built, and
// this file goes away.  Never opens a file.

#include <cstdarg>
#include <cstdio>

#include "Model.h"
#include "Template.h"
#include "VxMessageService.h"
#include "VxServices.h"
#include "VxTrace.h"
#include "VxWrapper.h"

// ---- Wrappers ----

tvx_Function tvxi_VxWrapper_Get(uint32_t) { return nullptr; }
tvk_TemplateEntry_fn tvxi_VxWrapper_TemplateEntry(void) { return nullptr; }
