// Entries: the entry tables through which hosts bind the library.
#ifndef TAVRE_ENTRIES_H
#define TAVRE_ENTRIES_H

#include "tvx_types.h"

// The stub in every slot a by-name host asked for with an unknown or empty name.
int Entries_Stub(void);
// The stub in slots 103 to 152 of the version-1 vector.
int BadProvide_Stub(void);

// Slots of the version-1 vector.
constexpr unsigned kVersion1Slots = 153;

#endif
