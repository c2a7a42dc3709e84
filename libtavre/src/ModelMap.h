// ModelMap: the model map queries, and the reads of a model's map that the port, pin,
// package, attribute, device, timing-version, command-stream and window queries share.
#ifndef TAVRE_MODELMAP_H
#define TAVRE_MODELMAP_H

#include <cstdint>

// ---- Reads of the model map ---------------------------------------------------------
// Each calls one model map entry of model ModelId through its call vector with the
// model's data, handing the model the caller's result address as it is (so what the
// model writes there stands, also when it fails).  The record is looked up afresh for
// every call: a model may create or release models inside any entry.  True when the
// entry succeeded and the model is still in use afterwards.  No protocol check, no trace
// line: the public function around the call has done both.

bool tvxi_ModelMap_ReadRowCount(uint32_t ModelId, const char *Table, uint32_t *Count);
bool tvxi_ModelMap_ReadUnsigned(uint32_t ModelId, const char *Table, const char *Field, uint32_t Row,
                                uint32_t *Value);
bool tvxi_ModelMap_ReadString(uint32_t ModelId, const char *Table, const char *Field, uint32_t Row,
                              const char **Value);
bool tvxi_ModelMap_ReadRow(uint32_t ModelId, const char *Table, const char *Name, uint32_t *Row);
bool tvxi_ModelMap_Join(uint32_t ModelId, const char *Table, const char *Field, uint32_t Row, const char **Joined);
void tvxi_ModelMap_Release(uint32_t ModelId, const char *Table);

// ---- The query pattern --------------------------------------------------------------
// The shapes of the queries over the model map, run after the public function's protocol
// check passed.  Function names the public function in the messages.

// Fatal message 10 (type Interface, no model) for a numeric argument of Function (an
// index, a mode), its value printed with "%d".
void tvxi_ModelMap_BadNumber(const char *Function, const char *Argument, uint32_t Value);

// The index check: the row count of Table read from the model (a failed read ends the
// query silently) and Index below it, else message 10 with (Function, Word, Index).
bool tvxi_ModelMap_CheckIndex(const char *Function, uint32_t ModelId, const char *Table, uint32_t Index,
                              const char *Word);

// Name lookup: Name not null (else message 10 with Word and "NULL"), then the row of Table
// whose "Name" it is; -2 for none or when the model fails.
uint32_t tvxi_ModelMap_LookUp(const char *Function, uint32_t ModelId, const char *Table, const char *Name,
                              const char *Word);
// Count: the row count of Table, 0 when the model fails.
uint32_t tvxi_ModelMap_Count(uint32_t ModelId, const char *Table);
// Index to text and index to number: the index check against Table (the argument word is
// the table's name), then the cell of Field in row Index, copied only when the model
// gives it; else null or Initial.
const char *tvxi_ModelMap_IndexText(const char *Function, uint32_t ModelId, const char *Table, uint32_t Index,
                                    const char *Field);
uint32_t tvxi_ModelMap_IndexNumber(const char *Function, uint32_t ModelId, const char *Table, uint32_t Index,
                                   const char *Field, uint32_t Initial);

#endif
