// MessageTable: the numbered texts of session messages.
#ifndef TAVRE_MESSAGETABLE_H
#define TAVRE_MESSAGETABLE_H

#include <cstdint>

// Rows of the table: codes 0 to 148 and the row for unknown codes.
constexpr uint32_t kMessageTableRows = 150;

// Sets *Format to the printf format of Code; 1 when Code is below 149, else 0 (the
// format is then the text for unknown codes).
uint32_t tvxi_MessageTable_GetFormat(uint32_t Code, const char **Format);

#endif
