/*
 * tvk_msg.cpp - model-side messages, message buffers and the task-routine emulations.
 *
 * Owns the codes of the messages this library registered for the current binding, the
 * second-interface switch, and the synchronisation flags that the emulations set.
 * Offers what tvk_msg.h declares.  Never hands a text to the session library as a
 * message format: texts are always the value of a "Text" token.  Never calls a service
 * that the binding did not get.
 */
#include "tvk_msg.h"

#include "rt/qtr_rt.h"
#include "tvk_eval.h"
#include "tvk_vx.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

const char kTavreStrengthError[] =
    "Simulator is passing strength value to the model which cannot handle strength values";
const char kTavreTimeWordCountError[] = "Model cannot support TimeWordCount other than 1.";
const char kTavreWritableWindowWarning[] = "Writable windows not supported";

namespace {

/* Registered formats are used by reference in the session library: string literals. */
const char kNoName[] = "";
const char kTextFormat[] = "%Text";
const char kNoteFormat[] = "%text";
const char kVendorFormat[] = "Model Vendor: `%Text'.";
const char kTextToken[] = "Text";

/* Codes of this binding; 0 until registered.  One "%Text" message per severity serves
 * every fatal, error and warning text, so the session's table does not grow with each
 * message. */
struct Codes {
    uint32_t bySeverity[TAVRE_MSG_NOTE] = {0, 0, 0};
    uint32_t note = 0;
    uint32_t vendor = 0;
};

struct State {
    Codes codes;
    int secondInterface = 0;
    int syncRequested = 0;
    int nbaWakeupScheduled = 0;
    std::string strgetp; /* the text tavre_strgetp handed out last */
};

State &state()
{
    static State s;
    return s;
}

const char *const kLinePrefix[TAVRE_MSG_KINDS] = {"Fatal", "Error", "Warning", "Note"};

/* How much of a message text its line shows: all of it but a line end at its close,
 * which the line's own " \n" takes the place of (the design's texts end with one). */
size_t lineLength(const char *text)
{
    const size_t length = std::strlen(text);
    return length && text[length - 1] == '\n' ? length - 1 : length;
}

/* The line a message becomes where it is not sent: "Fatal: %s \n" and so on, the text
 * printed as it stands.  Written in parts, so that a line needs no memory: the second
 * mode prints every message, the report that memory ran out among them. */
void printLine(FILE *stream, uint32_t severity, const char *text)
{
    std::fputs(kLinePrefix[severity], stream);
    std::fputs(": ", stream);
    std::fwrite(text, 1, lineLength(text), stream);
    std::fputs(" \n", stream);
}

/* The first `length` bytes of `text` as runtime warnings, through a buffer on the stack. */
void warnPart(const char *text, size_t length)
{
    char part[256];
    while (length > 0) {
        const size_t n = length < sizeof part - 1 ? length : sizeof part - 1;
        std::memcpy(part, text, n);
        part[n] = '\0';
        qtrWarning(part);
        text += n;
        length -= n;
    }
}

/* An error of the second mode, through the runtime's error routine: one line, or, when
 * no memory is left to put it together, the routine's count with the parts after it. */
void printError(const char *text)
{
    const size_t length = lineLength(text);
    try {
        Rt_error((std::string(kLinePrefix[TAVRE_MSG_ERROR]) + ": " + std::string(text, length) + " \n").c_str());
    } catch (...) {
        Rt_error("Error: ");
        warnPart(text, length);
        qtrWarning(" \n");
    }
}

bool haveMessageServices()
{
    const TvkServices &s = tvkBinding().services;
    return s.Message_Register && s.Message_Send && s.Message_BindStringToken;
}

/* Sends `code` and binds its one "Text" token. */
int sendWithText(uint32_t modelId, uint32_t code, const char *text)
{
    const TvkServices &s = tvkBinding().services;
    if (!s.Message_Send(modelId, code))
        return 0;
    return s.Message_BindStringToken(modelId, kTextToken, text) ? 1 : 0;
}

/* Fatal, error and warning texts, as the mode `second` reports them. */
int sendSeverityAs(bool second, uint32_t modelId, uint32_t severity, const char *text)
{
    if (!text)
        text = "<NULL>";
    if (second) {
        if (severity == TAVRE_MSG_ERROR)
            printError(text);
        else
            printLine(stdout, severity, text);
        return 1;
    }
    if (!haveMessageServices()) {
        printLine(stderr, severity, text);
        return 0;
    }
    uint32_t &code = state().codes.bySeverity[severity];
    if (code == 0 &&
        !tvkBinding().services.Message_Register(modelId, kNoName, severity, TVX_MSGTYPE_OTHER, kTextFormat, &code)) {
        code = 0;
        return 0;
    }
    return sendWithText(modelId, code, text);
}

/* The same in the mode the library is in. */
int sendSeverity(uint32_t modelId, uint32_t severity, const char *text)
{
    return sendSeverityAs(state().secondInterface != 0, modelId, severity, text);
}

bool grow(TavreMsgBuffer &b, size_t capacity)
{
    if (capacity > UINT32_MAX)
        return false;
    auto *text = static_cast<char *>(std::realloc(b.text, capacity));
    if (!text)
        return false;
    if (!b.text)
        text[0] = '\0';
    b.text = text;
    b.capacity = uint32_t(capacity);
    return true;
}

void releaseBuffer(TavreMsgBuffer &b)
{
    std::free(b.text);
    b = TavreMsgBuffer{nullptr, 0, 0};
}

std::string lowered(const char *text)
{
    std::string out(text ? text : "");
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

/* ---- Messages -------------------------------------------------------------------------- */

void tavreMessagesReset(void) { state().codes = Codes(); }

void tavreMessagesBind(uint32_t modelId)
{
    Codes &codes = state().codes;
    if (!haveMessageServices())
        return;
    const TvkServices &s = tvkBinding().services;
    if (!s.Message_Register(modelId, kNoName, TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, kVendorFormat, &codes.vendor))
        codes.vendor = 0;
    if (!s.Message_Register(modelId, kNoName, TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, kNoteFormat, &codes.note))
        codes.note = 0;
}

int Tavre_Fatal_Message(uint32_t modelId, const char *text) { return sendSeverity(modelId, TAVRE_MSG_FATAL, text); }
int Tavre_Fatal_Message_As(int secondMode, uint32_t modelId, const char *text)
{
    return sendSeverityAs(secondMode != 0, modelId, TAVRE_MSG_FATAL, text);
}
int Tavre_Error_Message(uint32_t modelId, const char *text) { return sendSeverity(modelId, TAVRE_MSG_ERROR, text); }
int Tavre_Warning_Message(uint32_t modelId, const char *text)
{
    return sendSeverity(modelId, TAVRE_MSG_WARNING, text);
}

int Tavre_Note_Message(uint32_t modelId, const char *text)
{
    if (!text)
        text = "<NULL>";
    if (state().secondInterface) {
        printLine(stdout, TAVRE_MSG_NOTE, text);
        return 1;
    }
    if (!haveMessageServices() || state().codes.note == 0) {
        printLine(stderr, TAVRE_MSG_NOTE, text);
        return 0;
    }
    return sendWithText(modelId, state().codes.note, text);
}

int Tavre_Vendor_Message(uint32_t modelId, const char *vendor)
{
    if (state().secondInterface) {
        const std::string text = std::string("Model Vendor: `") + (vendor ? vendor : "<NULL>") + "'.";
        return Tavre_Note_Message(modelId, text.c_str());
    }
    if (!haveMessageServices() || state().codes.vendor == 0)
        return 0;
    return sendWithText(modelId, state().codes.vendor, vendor ? vendor : "<NULL>");
}

int Tavre_Predefined_Message(uint32_t modelId, uint32_t code)
{
    const TvkServices &s = tvkBinding().services;
    return s.Message_Send && s.Message_Send(modelId, code) ? 1 : 0;
}

void Tavre_Exception_Message(uint32_t modelId, const char *entry) noexcept
{
    if (!entry)
        entry = "<NULL>";
    try {
        try {
            throw;
        } catch (const std::bad_alloc &) {
            const TvkServices &s = tvkBinding().services;
            if (state().secondInterface || !haveMessageServices()) {
                sendSeverity(modelId, TAVRE_MSG_FATAL, (std::string("Memory allocation error: ") + entry).c_str());
                return;
            }
            if (s.Message_Send(modelId, kTavreMallocCode))
                s.Message_BindStringToken(modelId, "Location", entry);
        } catch (const std::exception &e) {
            sendSeverity(modelId, TAVRE_MSG_FATAL,
                         (std::string("kt51: internal error in ") + entry + ": " + e.what()).c_str());
        } catch (...) {
            sendSeverity(modelId, TAVRE_MSG_FATAL, (std::string("kt51: internal error in ") + entry).c_str());
        }
    } catch (...) {
        /* The report itself ran out of memory: a line that needs none. */
        std::fputs("Fatal: kt51: ", stderr);
        std::fputs(entry, stderr);
        std::fputs(" failed \n", stderr);
    }
}

void tavreSetSecondInterface(int on) { state().secondInterface = on; }
int tavreSecondInterface(void) { return state().secondInterface; }

/* ---- Message buffers ------------------------------------------------------------------- */

int Tavre_Message_Buff(TavreMsgBuffers *buffers, uint32_t kind, const char *text)
{
    if (!buffers || kind >= TAVRE_MSG_KINDS)
        return 0;
    if (!text)
        text = "<NULL>";
    TavreMsgBuffer &b = buffers->kind[kind];
    const size_t add = std::strlen(text);
    if (!b.text && !grow(b, kTavreMsgFirstSize))
        return 0;
    /* Grow by steps while fewer than a step's bytes are free, and until the text fits. */
    size_t capacity = b.capacity;
    auto freeBytes = [&] { return capacity - b.length - 1; };
    while (freeBytes() < kTavreMsgGrowth || freeBytes() < add)
        capacity += kTavreMsgGrowth;
    if (capacity != b.capacity && !grow(b, capacity))
        return 0;
    std::memcpy(b.text + b.length, text, add + 1);
    b.length += uint32_t(add);
    return 1;
}

int Tavre_Message_Flush(TavreMsgBuffers *buffers, uint32_t modelId)
{
    if (!buffers)
        return 0;
    /* Each buffer is sent on its own: a failed note must not cost the fatal text. */
    static const uint32_t kOrder[TAVRE_MSG_KINDS] = {TAVRE_MSG_NOTE, TAVRE_MSG_FATAL, TAVRE_MSG_ERROR,
                                                     TAVRE_MSG_WARNING};
    int all = 1;
    for (uint32_t kind : kOrder) {
        TavreMsgBuffer &b = buffers->kind[kind];
        if (b.text && b.length > 0) {
            const int sent = kind == TAVRE_MSG_NOTE ? Tavre_Note_Message(modelId, b.text)
                                                    : sendSeverity(modelId, kind, b.text);
            all = all && sent;
        }
        releaseBuffer(b);
    }
    return all;
}

void Tavre_Message_Release(TavreMsgBuffers *buffers)
{
    if (!buffers)
        return;
    for (TavreMsgBuffer &b : buffers->kind)
        releaseBuffer(b);
}

/* ---- Task-routine emulations ---------------------------------------------------------- */

int tavre_nump(void) { return 2; }

int tavre_getp(int n)
{
    if (qtrTrace())
        std::printf("Trace : tf_getp ( %d )\n", n);
    return 0;
}

std::string tavreInstanceName(uint32_t modelId)
{
    std::string name = "top.I";
    do {
        name += char('0' + modelId % 10);
        modelId /= 10;
    } while (modelId);
    return name;
}

std::string tavreSdfPath(const char *dataDir, const char *timingVersion, const char *delayRange)
{
    return std::string(dataDir ? dataDir : "") + "/" + lowered(timingVersion) + "." + lowered(delayRange);
}

const char *tavre_strgetp(int n)
{
    TavreInstanceView view{};
    if ((n != 1 && n != 2) || !tavreInstanceView(nullptr, &view))
        return nullptr;
    std::string &text = state().strgetp;
    if (n == 1) {
        text = tavreInstanceName(view.modelId);
        if (qtrPrintData())
            std::printf("tavre_strgetp : nparam=%d, return=%s\n", n, text.c_str());
    } else {
        text = tavreSdfPath(view.dataDir, view.timingVersion, view.delayRange);
        if (qtrPrintData())
            std::printf("Path for SDF file = %s\n", text.c_str());
    }
    return text.c_str();
}

const char *tavre_mipname(void)
{
    TavreInstanceView view{};
    if (!tavreInstanceView(nullptr, &view))
        return nullptr;
    std::string &text = state().strgetp;
    text = tavreInstanceName(view.modelId);
    if (qtrPrintData())
        std::printf("tavre_mipname : return=%s\n", text.c_str());
    return text.c_str();
}

int tavre_handle_tfarg(int n)
{
    if (qtrTrace())
        std::fputs("in  acc_handle_tfarg  \n", stdout);
    return n;
}

int tavre_scan_plusargs(const char *) { return 0; }

const char *tavre_fetch_name(void) { return ""; }

void tavre_isynchronize(void)
{
    if (qtrTrace())
        std::fputs(" in tf_isynchronize \n", stdout);
    state().syncRequested = 1;
}

void ScheduleNBAWakeup(void) { state().nbaWakeupScheduled = 1; }

intptr_t tavre_Model_GetInfo(int what)
{
    TavreInstanceView view{};
    if (!tavreInstanceView(qtrCurrentContext(), &view))
        return -1;
    switch (what) {
    case 0: return intptr_t(view.modelId);
    case 1: return reinterpret_cast<intptr_t>(view.commandHandler);
    default: return -1;
    }
}

int tavreSyncRequested(void) { return state().syncRequested; }
void tavreClearSyncRequest(void) { state().syncRequested = 0; }
int tavreNbaWakeupScheduled(void) { return state().nbaWakeupScheduled; }
void tavreClearNbaWakeup(void) { state().nbaWakeupScheduled = 0; }

/* ---- Second-interface input conversions ------------------------------------------------ */

void tavreConvertWordPairs(const QtrVec *pairs, uint32_t width, uint8_t *out)
{
    for (uint32_t bit = 0; bit < width; ++bit)
        out[bit] = qtrVecBit(pairs[bit / 32], bit % 32);
}

void tavreConvertVhdl(const uint8_t *codes, uint32_t count, uint8_t *out)
{
    /* U X 0 1 Z W L H - */
    static const uint8_t kScalar[9] = {QTR_X, QTR_X, QTR_0, QTR_1, QTR_Z, QTR_X, QTR_0, QTR_1, QTR_X};
    for (uint32_t i = 0; i < count; ++i)
        out[i] = codes[i] < 9 ? kScalar[codes[i]] : QTR_X;
}

int tavreConvertStrength(uint32_t modelId)
{
    Tavre_Error_Message(modelId, kTavreStrengthError);
    return 0;
}
