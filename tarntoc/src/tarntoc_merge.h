// tarntoc_merge.h: merging versions between tables of contents (module tarntoc_merge.cpp).
//
// Tarntoc_merge_version (tarntoc.h) runs the three steps below; the record merges find a
// shared record in the target by its identity or append a copy, and hand back the
// target's record with its index.  A merge never removes anything from the target.
#ifndef TARNTOC_MERGE_H
#define TARNTOC_MERGE_H

#include "tarntoc_records.h"

// The target's model of the source's name, created when absent; takes the source's
// install_name, title and function.
tarntoc_model *Tarntoc_util_merge_model(tarntoc_toc *target, const tarntoc_model *source);
// The target model's record of the source's platform, created when absent.
tarntoc_platform *Tarntoc_util_merge_platform(tarntoc_toc *target, tarntoc_model *model,
                                              const tarntoc_platform *source);
// Adds the source version with its references, unless the platform holds that version.
int Tarntoc_util_merge_version(tarntoc_toc *target, tarntoc_platform *platform, const tarntoc_version *source);

function_data *Tarntoc_util_merge_function_data(tarntoc_toc *target, const function_data *source, int *index);
marketing_data *Tarntoc_util_merge_marketing_data(tarntoc_toc *target, const marketing_data *source, int *index);
vendor_data *Tarntoc_util_merge_vendor_data(tarntoc_toc *target, const vendor_data *source, int *index);
platform_data *Tarntoc_util_merge_platform_data(tarntoc_toc *target, const platform_data *source, int *index);
// The copy keeps the name and version only: it is platform independent.
core_service_data *Tarntoc_util_merge_core_service_data(tarntoc_toc *target, const core_service_data *source,
                                                        int *index);

#endif
