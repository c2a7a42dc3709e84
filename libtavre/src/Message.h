// Message: the session message queue.
#ifndef TAVRE_MESSAGE_H
#define TAVRE_MESSAGE_H

#include <cstdarg>
#include <cstdint>

#include "tvx_types.h"

// 1 from the first queued message until the queue is empty again.  Every public function
// returns it.  Hidden at the declaration, for the fast paths (see tvxi_Session_Flags).
[[gnu::visibility("hidden")]] extern uint32_t tvxi_Message_Pending;

// Queues a message whose text is the table's format for Code filled with the trailing
// arguments (texts must not be null: pass tvxi_Text(x)).  A ModelId that names no model
// in use is stored as -2 with bit 0 of Format cleared.
void tvxi_Message_Send(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                       uint32_t ModelId, ...);
void tvxi_Message_SendV(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                        uint32_t ModelId, va_list Args);
// Queues a ready text (copied); used by the model message service and for the faults of
// configuration files, whose words are shared with the administration tool.
void tvxi_Message_ModelServiceSend(uint32_t Severity, uint32_t Type, uint32_t Code,
                                   uint32_t Format, uint32_t ModelId, const char *Text);

// One message of many lines: Begin, then MultiLine once per line, then End.
void tvxi_Message_Begin(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                        uint32_t ModelId);
void tvxi_Message_MultiLine(const char *Text);
void tvxi_Message_End();

// Writes a message to the API trace file only.
void tvxi_Message_SendTrace(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                            uint32_t ModelId, const char *Text);

// The ring's capacity in records: 0 before the first message, then 32, doubling whenever
// it is full (for the tests of its growth).
uint32_t tvxi_Message_Capacity();

// A model went away: its queued messages name no model any more (id -2, bit 0 cleared),
// so that a later model that reuses the id does not inherit them.
void tvxi_Message_ModelReleased(uint32_t ModelId);

#endif
