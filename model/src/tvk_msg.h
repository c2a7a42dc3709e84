/*
 * tvk_msg.h - model-side messages and the task-routine emulations of the Tavre mode.
 *
 * Messages go to the host as model messages through the message services the library
 * got at binding; text that the design and the simulator-side tasks produce is
 * collected per instance and sent at the end of each evaluation.
 */
#ifndef KT51_TVK_MSG_H
#define KT51_TVK_MSG_H

#include "design/kt51_design.h"

#include <cstddef>
#include <cstdint>
#include <string>

/* ---- Messages -------------------------------------------------------------------------- */

/* Forgets the codes of an earlier binding: a new binding may be in a new session, where
 * they mean nothing. */
void tavreMessagesReset(void);
/* Registers the vendor and the note message of a successful binding. */
void tavreMessagesBind(uint32_t modelId);

/* Each returns 1 when the message went out.  The text is bound to the "Text" token of a
 * fixed format, so "%" and "#" in it are plain characters. */
int Tavre_Fatal_Message(uint32_t modelId, const char *text);
int Tavre_Error_Message(uint32_t modelId, const char *text);
int Tavre_Warning_Message(uint32_t modelId, const char *text);
int Tavre_Note_Message(uint32_t modelId, const char *text);
/* A fatal message as the first (secondMode 0) or the second interface's mode reports
 * it, whichever mode the library is in: the refusal of a call that came through the
 * other interface goes to the caller that made it. */
int Tavre_Fatal_Message_As(int secondMode, uint32_t modelId, const char *text);
/* "Model Vendor: `<vendor>'." */
int Tavre_Vendor_Message(uint32_t modelId, const char *vendor);
/* Sends one of the session library's predefined model messages that has no tokens. */
int Tavre_Predefined_Message(uint32_t modelId, uint32_t code);

/* Reports the exception an entry caught, from inside its handler: memory that ran out
 * as the predefined fatal "Memory allocation error: %Location" with the entry's name,
 * anything else as a fatal message naming the entry.  Never throws; where even the
 * report fails, a fixed line goes to standard error. */
void Tavre_Exception_Message(uint32_t modelId, const char *entry) noexcept;

/* "This model does not have memory and does not support the Dump Memory operation." */
constexpr uint32_t kTavreDumpMemoryCode = 52;
/* "Memory allocation error: %Location" (fatal). */
constexpr uint32_t kTavreMallocCode = 2;

/* The fixed texts that the model entries send. */
extern const char kTavreStrengthError[];
extern const char kTavreTimeWordCountError[];
extern const char kTavreWritableWindowWarning[];

/* The second interface prints its messages instead of sending them. */
void tavreSetSecondInterface(int on);
int tavreSecondInterface(void);

/* ---- Message buffers ------------------------------------------------------------------- */

enum : uint32_t {
    TAVRE_MSG_FATAL,
    TAVRE_MSG_ERROR,
    TAVRE_MSG_WARNING,
    TAVRE_MSG_NOTE,
    TAVRE_MSG_KINDS
};

/* One buffer: the text, its capacity and the bytes in use (without the terminator).
 * Plain data, so that it can live in a fixed-size instance record. */
struct TavreMsgBuffer {
    char *text;
    uint32_t capacity;
    uint32_t length;
};

/* An instance's four buffers, zeroed when the instance is made. */
struct TavreMsgBuffers {
    TavreMsgBuffer kind[TAVRE_MSG_KINDS];
};

constexpr uint32_t kTavreMsgFirstSize = 8192;
constexpr uint32_t kTavreMsgGrowth = 4096;

/* Appends text to the buffer of `kind`; 1, or 0 for a bad kind or no memory. */
int Tavre_Message_Buff(TavreMsgBuffers *buffers, uint32_t kind, const char *text);
/* Sends each non-empty buffer as one message (note, fatal, error, warning), empties and
 * releases it; 1 when every send succeeded. */
int Tavre_Message_Flush(TavreMsgBuffers *buffers, uint32_t modelId);
/* Frees the four buffers without sending them. */
void Tavre_Message_Release(TavreMsgBuffers *buffers);

/* ---- Task-routine emulations ---------------------------------------------------------- */

int tavre_nump(void);
int tavre_getp(int n);
/* 1: the instance name; 2: the SDF map path; null otherwise or without an instance.  The
 * text stays valid until the next call. */
const char *tavre_strgetp(int n);
const char *tavre_mipname(void);
int tavre_handle_tfarg(int n);
int tavre_scan_plusargs(const char *name);
const char *tavre_fetch_name(void);
/* Asks for the host's non-blocking synchronisation. */
void tavre_isynchronize(void);
void ScheduleNBAWakeup(void);
/* 0: model id, 1: command handler, of the instance of the current runtime context;
 * -1 for anything else. */
intptr_t tavre_Model_GetInfo(int what);

/* The flags the two calls above set, for the evaluation loop. */
int tavreSyncRequested(void);
void tavreClearSyncRequest(void);
int tavreNbaWakeupScheduled(void);
void tavreClearNbaWakeup(void);

/* "top.I" and the model id's decimal digits, least significant first. */
std::string tavreInstanceName(uint32_t modelId);
/* data directory "/" timing version "." delay range, both lower-cased. */
std::string tavreSdfPath(const char *dataDir, const char *timingVersion, const char *delayRange);

/* ---- Second-interface input conversions ------------------------------------------------ */

/* Word pairs to one scalar byte per bit (value bit plus 2 for the unknown bit). */
void tavreConvertWordPairs(const QtrVec *pairs, uint32_t width, uint8_t *out);
/* Nine-valued VHDL logic codes ('U' 'X' '0' '1' 'Z' 'W' 'L' 'H' '-' as 0 to 8) to
 * scalars; a code above 8 reads as X. */
void tavreConvertVhdl(const uint8_t *codes, uint32_t count, uint8_t *out);
/* A strength value for a model that takes none: the error message; 0. */
int tavreConvertStrength(uint32_t modelId);

#endif /* KT51_TVK_MSG_H */
