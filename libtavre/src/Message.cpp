// Message: the session message queue and the public message getters.
//
// Owns the first-in first-out ring of session messages (shared by all sessions of the
// process and kept for its whole life), the text buffer and line array that
// tvx_Message_GetText hands out, and the pending-message flag.  Offers the sending calls
// every module uses and the public getters.  Fatal messages are also written to the API
// trace file.  Never drops a message: the ring doubles when full.

#include "Message.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "Frame.h"
#include "MemMgmt.h"
#include "MessageTable.h"
#include "Model.h"
#include "Session.h"
#include "Standards.h"
#include "Trace.h"
#include "tvx.h"

uint32_t tvxi_Message_Pending = 0;

namespace {

constexpr uint32_t kRingStart = 32;
constexpr size_t kTextSize = 1024;
constexpr uint32_t kLineStep = 32;

struct SessionMessage {
    uint32_t InUse;
    uint32_t Severity;
    uint32_t Type;
    uint32_t Code;
    uint32_t Format;
    uint32_t ModelId;
    char *Text;        // the message's own copy, or null
    const char *Fixed; // else a text of the message table, which lives for the process
};

struct MessageQueue {
    SessionMessage *Ring = nullptr;
    uint32_t Capacity = 0;
    uint32_t Head = 0; // oldest message
    uint32_t Tail = 0; // newest message
    char *TextBuffer = nullptr;
    size_t TextSize = 0;
    const char **Lines = nullptr;
    uint32_t LineCapacity = 0;
};

MessageQueue Queue;

bool Message_IsEmpty() { return Queue.Capacity == 0 || (Queue.Tail + 1) % Queue.Capacity == Queue.Head; }

void Message_SetUp()
{
    if (Queue.Capacity)
        return;
    MemMgmtSuspendChecks suspend;
    Queue.Ring = static_cast<SessionMessage *>(TVX_CALLOC(kRingStart, sizeof(SessionMessage)));
    Queue.Capacity = kRingStart;
    Queue.Head = 0;
    Queue.Tail = kRingStart - 1;
    Queue.TextBuffer = static_cast<char *>(TVX_MALLOC(kTextSize));
    Queue.TextSize = kTextSize;
    Queue.Lines = static_cast<const char **>(TVX_CALLOC(128, sizeof(const char *)));
    Queue.LineCapacity = 128;
}

// Makes room for one more message: one slot always stays free.  The ring doubles, so that
// a host that never drains the queue pays a constant share per message for the copies
// (growing by a fixed step copied the whole ring every few messages: quadratic).  The
// 32-record ring still becomes 64 records at the 32nd message.
void Message_Grow()
{
    if ((Queue.Tail + 2) % Queue.Capacity != Queue.Head)
        return;
    MemMgmtSuspendChecks suspend;
    TVX_ASSERT(Queue.Capacity <= UINT32_MAX / 2);
    uint32_t capacity = Queue.Capacity * 2;
    auto *ring = static_cast<SessionMessage *>(TVX_CALLOC(capacity, sizeof(SessionMessage)));
    uint32_t count = 0;
    for (uint32_t i = Queue.Head;; i = (i + 1) % Queue.Capacity) {
        ring[count++] = Queue.Ring[i];
        if (i == Queue.Tail)
            break;
    }
    TVX_FREE(Queue.Ring);
    Queue.Ring = ring;
    Queue.Capacity = capacity;
    Queue.Head = 0;
    Queue.Tail = count - 1;
}

SessionMessage &Message_Newest() { return Queue.Ring[Queue.Tail]; }
SessionMessage &Message_Oldest() { return Queue.Ring[Queue.Head]; }

// The text of a message; null when it has none yet.
const char *Message_Text(const SessionMessage &Message) { return Message.Text ? Message.Text : Message.Fixed; }

const char *Message_SeverityName(uint32_t Severity)
{
    static const char *const names[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    return Severity < 5 ? names[Severity] : "Unknown Message Severity";
}

const char *Message_TypeName(uint32_t Type)
{
    switch (Type) {
    case TVX_MSGTYPE_OTHER: return "Other";
    case TVX_MSGTYPE_TIMING: return "Timing";
    case TVX_MSGTYPE_CONFIGURE: return "Configure";
    case TVX_MSGTYPE_INTERFACE: return "Interface";
    default: return "Unknown Message Type";
    }
}

// The getters' report of an empty queue: a line in the trace file, nothing queued.
void Message_ReportEmpty(const char *Function)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "TAVRE protocol: function '%s' was called but there were no messages to retrieve.\n",
                  Function);
    tvxi_Message_SendTrace(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 0, 0, TVX_MODEL_NONE, text);
}

void Message_StoreText(const char *Text)
{
    SessionMessage &message = Message_Newest();
    TVX_FREE(message.Text);
    message.Text = TVX_STRDUP(Text);
    message.Fixed = nullptr;
}

} // namespace

void tvxi_Message_Begin(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                        uint32_t ModelId)
{
    Message_SetUp();
    Message_Grow();
    Queue.Tail = (Queue.Tail + 1) % Queue.Capacity;
    tvxi_Message_Pending = 1;
    if (!tvxi_Model_InUse(ModelId)) {
        ModelId = TVX_MODEL_NONE;
        Format &= ~TVX_FORMAT_HAS_MODEL;
    }
    SessionMessage &message = Message_Newest();
    message = {1, Severity, Type, Code, Format, ModelId, nullptr, nullptr};
}

void tvxi_Message_MultiLine(const char *Text)
{
    if (Message_IsEmpty())
        return;
    SessionMessage &message = Message_Newest();
    const char *text = tvxi_Text(Text);
    const char *current = Message_Text(message);
    size_t old = current ? std::strlen(current) : 0;
    size_t add = std::strlen(text);
    auto *grown = static_cast<char *>(TVX_REALLOC(message.Text, old + add + 2));
    if (!message.Text && old)
        std::memcpy(grown, current, old);
    std::memcpy(grown + old, text, add);
    grown[old + add] = '\n';
    grown[old + add + 1] = '\0';
    message.Text = grown;
    message.Fixed = nullptr;
}

void tvxi_Message_End()
{
    if (Message_IsEmpty())
        return;
    SessionMessage &message = Message_Newest();
    if (message.Severity != TVX_SEVERITY_FATAL)
        return;
    if (!tvxi_Model_InUse(message.ModelId)) {
        message.ModelId = TVX_MODEL_NONE;
        message.Format &= ~TVX_FORMAT_HAS_MODEL;
    }
    tvxi_Message_SendTrace(message.Severity, message.Type, message.Code, message.Format,
                           message.ModelId, Message_Text(message) ? Message_Text(message) : "");
}

void tvxi_Message_SendV(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                        uint32_t ModelId, va_list Args)
{
    const char *format;
    tvxi_MessageTable_GetFormat(Code, &format);
    // A text without conversions is the message as it stands: the message keeps the
    // table's text instead of a formatted copy (the same text, as long as it fits where a
    // formatted one would have to).
    const char *conversion = strchrnul(format, '%');
    if (*conversion == '\0' && size_t(conversion - format) < kTextSize) {
        tvxi_Message_Begin(Severity, Type, Code, Format, ModelId);
        Message_Newest().Fixed = format;
        tvxi_Message_End();
        return;
    }
    char text[kTextSize];
    std::vsnprintf(text, sizeof text, format, Args);
    tvxi_Message_Begin(Severity, Type, Code, Format, ModelId);
    Message_StoreText(text);
    tvxi_Message_End();
}

void tvxi_Message_Send(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                       uint32_t ModelId, ...)
{
    va_list args;
    va_start(args, ModelId);
    tvxi_Message_SendV(Severity, Type, Code, Format, ModelId, args);
    va_end(args);
}

void tvxi_Message_ModelServiceSend(uint32_t Severity, uint32_t Type, uint32_t Code,
                                   uint32_t Format, uint32_t ModelId, const char *Text)
{
    tvxi_Message_Begin(Severity, Type, Code, Format, ModelId);
    Message_StoreText(tvxi_Text(Text));
    tvxi_Message_End();
}

void tvxi_Message_SendTrace(uint32_t Severity, uint32_t Type, uint32_t Code, uint32_t Format,
                            uint32_t ModelId, const char *Text)
{
    (void)Format;
    std::time_t now = std::time(nullptr);
    tvxi_Trace_Send("\n%s", std::ctime(&now));
    tvxi_Trace_Send("Severity: [%s];    ", Message_SeverityName(Severity));
    tvxi_Trace_Send("Type: [%s];    ", Message_TypeName(Type));
    tvxi_Trace_Send("Code: [%d]    ", static_cast<int>(Code));
    tvxi_Trace_Send("Model: [%u]  \n", ModelId);
    tvxi_Trace_Send("%s\n", tvxi_Text(Text));
}

uint32_t tvxi_Message_Capacity() { return Queue.Capacity; }

void tvxi_Message_ModelReleased(uint32_t ModelId)
{
    if (Message_IsEmpty())
        return;
    for (uint32_t i = Queue.Head;; i = (i + 1) % Queue.Capacity) {
        SessionMessage &message = Queue.Ring[i];
        if (message.InUse && message.ModelId == ModelId) {
            message.ModelId = TVX_MODEL_NONE;
            message.Format &= ~TVX_FORMAT_HAS_MODEL;
        }
        if (i == Queue.Tail)
            break;
    }
}

// ---- Public getters --------------------------------------------------------------------

namespace {

[[gnu::noinline, gnu::cold]] int Message_FramedStatus()
{
    TVX_FRAME_ENTER("tvx_Session_GetMessageStatus", "()\n");
    TVX_FRAME_EXIT("tvx_Session_GetMessageStatus", "() %u\n", tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
}

} // namespace

// Hosts ask once per evaluation: with trace and profile off it reads the flag and no more.
int tvx_Session_GetMessageStatus(void)
try {
    if (__builtin_expect((tvxi_Session_Flags & (kFlagTrace | kFlagProfile)) == 0, 1))
        return static_cast<int>(tvxi_Message_Pending);
    return Message_FramedStatus();
} TVX_FRAME_GUARD

// The getters share one shape: report an empty queue, else read the oldest message.
#define MESSAGE_GETTER(Function, EmptyValue, ExitFormat, Read)                             \
    uint32_t Function(void)                                                                \
    try {                                                                                  \
        TVX_FRAME_ENTER(#Function, "()\n");                                                \
        uint32_t value = EmptyValue;                                                       \
        if (Message_IsEmpty())                                                             \
            Message_ReportEmpty(#Function);                                                \
        else                                                                               \
            value = Read(Message_Oldest());                                                \
        TVX_FRAME_EXIT(#Function, ExitFormat, value);                                      \
        return value;                                                                      \
    }                                                                                      \
    TVX_FRAME_GUARD_RETURN(EmptyValue)

namespace {

uint32_t Message_ReadSeverity(SessionMessage &message) { return message.Severity; }
uint32_t Message_ReadType(SessionMessage &message) { return message.Type; }
uint32_t Message_ReadCode(SessionMessage &message) { return message.Code; }

uint32_t Message_ReadFormat(SessionMessage &message)
{
    if ((message.Format & TVX_FORMAT_HAS_MODEL) &&
        (tvxi_Session_IsEnded() || tvxi_Session.Saving || tvxi_Session.Restoring))
        message.Format &= ~TVX_FORMAT_HAS_MODEL;
    return message.Format;
}

uint32_t Message_ReadModel(SessionMessage &message)
{
    if (!tvxi_Model_InUse(message.ModelId))
        message.ModelId = TVX_MODEL_NONE;
    return message.ModelId;
}

} // namespace

MESSAGE_GETTER(tvx_Message_GetSeverity, 0u, "() %u\n", Message_ReadSeverity)
MESSAGE_GETTER(tvx_Message_GetType, TVX_MSGTYPE_INTERFACE, "() %u\n", Message_ReadType)
MESSAGE_GETTER(tvx_Message_GetCode, 0u, "() %u\n", Message_ReadCode)
MESSAGE_GETTER(tvx_Message_GetFormat, 0u, "() %#x\n", Message_ReadFormat)
MESSAGE_GETTER(tvx_Message_GetModel, TVX_MODEL_NONE, "() %#x\n", Message_ReadModel)

void tvx_Message_GetText(uint32_t *LineCount, const char ***Lines)
try {
    TVX_FRAME_ENTER("tvx_Message_GetText", "(%p, %p)\n", static_cast<void *>(LineCount),
                    static_cast<void *>(Lines));
    uint32_t count = 0;
    const char **lines = nullptr;
    if (Message_IsEmpty()) {
        Message_ReportEmpty("tvx_Message_GetText");
    } else {
        const char *text = Message_Text(Message_Oldest()) ? Message_Text(Message_Oldest()) : "";
        size_t length = std::strlen(text) + 1;
        {
            MemMgmtSuspendChecks suspend;
            if (length > Queue.TextSize) {
                size_t size = length > Queue.TextSize + kTextSize ? length : Queue.TextSize + kTextSize;
                Queue.TextBuffer = static_cast<char *>(TVX_REALLOC(Queue.TextBuffer, size));
                Queue.TextSize = size;
            }
        }
        std::memcpy(Queue.TextBuffer, text, length);
        // Split at every newline; a final newline gives no empty last line.
        char *start = Queue.TextBuffer;
        while (*start) {
            if (count == Queue.LineCapacity) {
                MemMgmtSuspendChecks suspend;
                Queue.LineCapacity += kLineStep;
                Queue.Lines = static_cast<const char **>(
                    TVX_REALLOC(Queue.Lines, Queue.LineCapacity * sizeof(const char *)));
            }
            Queue.Lines[count++] = start;
            char *end = std::strchr(start, '\n');
            if (!end)
                break;
            *end = '\0';
            start = end + 1;
        }
        lines = Queue.Lines;
    }
    if (LineCount)
        *LineCount = count;
    if (Lines)
        *Lines = lines;
    TVX_FRAME_EXIT("tvx_Message_GetText", "(%u, %p)\n", count, static_cast<void *>(lines));
    if (tvxi_Session_Flags & kFlagTrace)
        for (uint32_t i = 0; i < count; ++i)
            tvxi_Trace_Send("    MessageText[%u]: '%s'\n", i, lines[i]);
} TVX_FRAME_GUARD_RETURN()

void tvx_Message_Release(void)
try {
    TVX_FRAME_ENTER("tvx_Message_Release", "()\n");
    if (Message_IsEmpty()) {
        Message_ReportEmpty("tvx_Message_Release");
    } else {
        SessionMessage &message = Message_Oldest();
        message.InUse = 0;
        TVX_FREE(message.Text);
        message.Text = nullptr;
        message.Fixed = nullptr;
        Queue.Head = (Queue.Head + 1) % Queue.Capacity;
        if (Message_IsEmpty())
            tvxi_Message_Pending = 0;
    }
    TVX_FRAME_EXIT("tvx_Message_Release", "()\n");
} TVX_FRAME_GUARD_RETURN()
