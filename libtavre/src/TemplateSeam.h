// TemplateSeam: the calls of the template module that the configuration reader makes.
//
// Declared here until the template module is built; it then declares them in Template.h
// and this header goes away.
#ifndef TAVRE_TEMPLATESEAM_H
#define TAVRE_TEMPLATESEAM_H

#include <cstdint>
#include <cstdio>

#include "Template.h"

// The template of (PhysicalName, Version), or -2.
uint32_t tvxi_Template_SearchTable(const char *PhysicalName, const char *Version);
// A new template read from the open .mdl stream (the caller closes it); takes MdlFile and
// ModelDirectory.  Its index (unusable when reading or loading failed), or -2.
uint32_t tvxi_Template_Create(const char *LogicalName, const char *PhysicalName, const char *Version,
                              FILE *Mdl, char *MdlFile, uint32_t ApplicationType, char *ModelDirectory);
// Loads a model library and returns its template entry, or null after messages 30/92/95.
tvk_TemplateEntry_fn tvxi_Template_Load(const char *Directory, const char *LibraryFile, const char *EntrySymbol);

#endif
