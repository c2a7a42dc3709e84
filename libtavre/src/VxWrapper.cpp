// VxWrapper: the tracing wrappers of the model entries.
//
// The argument-checking wrappers that trace and log each call of a model entry are not
// part of this library yet: every lookup answers "no wrapper", so the binding puts the
// model's raw entries (or the missing-function stub) into the call vectors, and a traced
// or logged model is called directly.  Never opens a file.

#include "VxWrapper.h"

tvx_Function tvxi_VxWrapper_Get(uint32_t) { return nullptr; }
tvk_TemplateEntry_fn tvxi_VxWrapper_TemplateEntry(void) { return nullptr; }
