/*
 * udz_entries.h - the second interface of the kt51 model library (udz.h), as the rest
 * of the library sees it.
 */
#ifndef KT51_UDZ_ENTRIES_H
#define KT51_UDZ_ENTRIES_H

#include "udz.h"

#include <cstdint>

/* The texts of the second interface's own refusals. */
extern const char kUdzUnknownSimulator[];
extern const char kUdzNoConversion[];

/* What the exported Udz_Entry does. */
uint32_t udzEntry(uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount, const tvx_Function **Funcs);

#endif /* KT51_UDZ_ENTRIES_H */
