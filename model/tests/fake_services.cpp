/*
 * fake_services.cpp - in-memory services for kt51's tests.
 *
 * Registration and sending keep one message in composition, as the session library
 * does: a send starts it, and binding its one token completes it.  A format without a
 * token completes at the send.
 */
#include "fake_services.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <strings.h>

namespace fake {
namespace {

// The one message between its send and its token. Send fills it from a code and sets active,
// BindStringToken finishes it and moves a copy to services().sent. There is a single instance, so
// a second send replaces a message that is still waiting.
struct Composing {
    bool active = false;
    Sent msg;
    std::string format;
};

Composing &composing()
{
    static Composing c;
    return c;
}

/* Where "%<token>" (any letter case) stands in the format. */
size_t tokenAt(const std::string &format, const char *token)
{
    // The loop bound leaves room for '%' plus the whole token, so a token longer than the format
    // never matches. In "Memory allocation error: %Location" the token "location" is found at
    // index 25, the position of the '%' and not of the name.
    const size_t n = std::strlen(token);
    for (size_t i = 0; i + n + 1 <= format.size(); ++i)
        if (format[i] == '%' && strncasecmp(format.c_str() + i + 1, token, n) == 0)
            return i;
    return std::string::npos;
}

/* Throws what the test asked for when `service` is the one to fail. */
void maybeThrow(const char *service)
{
    Services &s = services();
    // throwIn is empty by default and so equals no service name. The services call this after
    // adding their name to calls, so a call that throws is still on record.
    if (s.throwIn != service)
        return;
    // Cleared before the throw so that the fault strikes once; a later call of the same service,
    // for instance while the caller reports the failure, goes through.
    s.throwIn.clear();
    switch (s.throwKind) {
    case 0: throw std::bad_alloc();
    case 1: throw std::runtime_error("injected fault");
    default: throw 7;
    }
}

/* The predefined messages kt51 sends, as the session library's table has them. */
struct Predefined {
    uint32_t code;
    uint32_t severity;
    const char *format;
};
const Predefined kPredefined[] = {
    {2, TVX_SEVERITY_FATAL, kMallocFormat},
    {52, TVX_SEVERITY_WARNING, kDumpMemoryText},
};

int Register(uint32_t key, const char *name, uint32_t severity, uint32_t type, const char *format, uint32_t *code)
{
    services().calls.push_back("txvr_Message_Register");
    maybeThrow("txvr_Message_Register");
    // Refused arguments return before anything is stored, so *code keeps its old value and no
    // index is used up.
    if (!name || !format || !code || severity > 4 || type > 3)
        return 0;
    // The position in registrations is the message's identity: the first gets code 0x8000, the
    // second 0x8001. Send takes the index back out of the low 15 bits, so entries must not be
    // removed or reordered between the two.
    services().registrations.push_back({key, name, severity, type, format});
    *code = 0x8000u | uint32_t(services().registrations.size() - 1);
    return 1;
}

int Send(uint32_t key, uint32_t code)
{
    services().calls.push_back("txvr_Message_Send");
    maybeThrow("txvr_Message_Send");
    Composing &c = composing();
    const uint32_t index = code & 0x7FFFu;
    const Predefined *predefined = nullptr;
    for (const Predefined &p : kPredefined)
        if (p.code == code)
            predefined = &p;
    // The predefined codes are looked up first because they lack the 0x8000 bit that marks a
    // registered one; code 52 would be refused by the branch below.
    if (predefined) {
        c.msg = Sent{key, code, predefined->severity, ""};
        c.format = predefined->format;
    } else {
        if (!(code & 0x8000u) || index >= services().registrations.size())
            return 0;
        const Registration &r = services().registrations[index];
        c.msg = Sent{key, code, r.severity, ""};
        c.format = r.format;
    }
    // Tested only here because the severity comes from the table or the registration, not from the
    // caller. The default 0xFFFFFFFF lies outside the 0 to 4 that Register accepts.
    if (c.msg.severity == services().failSendOfSeverity)
        return 0;
    c.active = true;
    if (c.format.find('%') == std::string::npos) { /* no token to wait for */
        c.msg.text = c.format;
        services().sent.push_back(c.msg);
        c.active = false;
    }
    return 1;
}

int BindStringToken(uint32_t key, const char *token, const char *value)
{
    services().calls.push_back("txvr_Message_BindStringToken");
    maybeThrow("txvr_Message_BindStringToken");
    Composing &c = composing();
    // The token must come under the same key as the send. After a completed message active is
    // false, so a second binding returns 0 and records nothing.
    if (!c.active || c.msg.key != key || !token || !*token || !value)
        return 0;
    const size_t at = tokenAt(c.format, token);
    if (at == std::string::npos)
        return 0;
    // The cut skips the '%' and the token's length. Binding "Location" to "top.u1" in the malloc
    // format takes 25 characters, adds the value and resumes at 34, the end: "Memory allocation
    // error: top.u1".
    c.msg.text = c.format.substr(0, at) + value + c.format.substr(at + 1 + std::strlen(token));
    services().sent.push_back(c.msg);
    c.active = false;
    return 1;
}

/* The event services keep the addresses, NULL ones included, as the session library
 * does. */
int DefineOutput(uint32_t key, uint32_t *port, uint32_t *value, uint32_t *high, uint32_t *low, uint32_t *type)
{
    services().calls.push_back("txvr_Event_DefineOutput");
    maybeThrow("txvr_Event_DefineOutput");
    // The entry is made on first use and shared with DefineWakeup and DefineWindow, so the three
    // calls under one key fill one EventArrays. The addresses are stored before the result is
    // worked out, and a refused call leaves them there too.
    EventArrays &e = services().events[key];
    e.port = port;
    e.value = value;
    e.delayHigh = high;
    e.delayLow = low;
    e.delayType = type;
    return !services().defineFails && port && value && high && low && type;
}

int DefineWakeup(uint32_t key, uint32_t *high, uint32_t *low)
{
    services().calls.push_back("txvr_Event_DefineWakeup");
    maybeThrow("txvr_Event_DefineWakeup");
    EventArrays &e = services().events[key];
    e.wakeHigh = high;
    e.wakeLow = low;
    return !services().defineFails && high && low;
}

int DefineWindow(uint32_t key, uint32_t *window, uint32_t *arrayIndex)
{
    services().calls.push_back("txvr_Event_DefineWindow");
    maybeThrow("txvr_Event_DefineWindow");
    EventArrays &e = services().events[key];
    e.window = window;
    e.arrayIndex = arrayIndex;
    return !services().defineFails && window && arrayIndex;
}

// Succeeds without recording the call, writing its outputs or consulting maybeThrow, so throwIn
// has no effect on this service.
int LoaderLoad(uint32_t, const char *, const char *, const char *, uint32_t *, tvx_Function *) { return 1; }

// An unknown or null name still returns 1; the null *value tells the caller that nothing is set. A
// found value points into the string held in env, so it lasts only until that entry changes or
// reset() runs.
int GetEnvString(uint32_t, const char *name, const char **value)
{
    services().calls.push_back("txvr_Model_GetEnvString");
    maybeThrow("txvr_Model_GetEnvString");
    *value = nullptr;
    const auto found = services().env.find(name ? name : "");
    if (found != services().env.end())
        *value = found->second.c_str();
    return 1;
}

struct Row {
    const char *name;
    tvx_Function fn;
};

// The static_cast makes the compiler check each fake against the service's declared function type.
// The reinterpret_cast alone would accept a wrong signature.
#define FAKE_ROW(name, fn) {#name, reinterpret_cast<tvx_Function>(static_cast<name##_fn>(fn))}
const Row kRows[] = {
    FAKE_ROW(txvr_Event_DefineOutput, DefineOutput),
    FAKE_ROW(txvr_Event_DefineWakeup, DefineWakeup),
    FAKE_ROW(txvr_Event_DefineWindow, DefineWindow),
    FAKE_ROW(txvr_Loader_Load, LoaderLoad),
    FAKE_ROW(txvr_Message_BindStringToken, BindStringToken),
    FAKE_ROW(txvr_Message_Register, Register),
    FAKE_ROW(txvr_Message_Send, Send),
    FAKE_ROW(txvr_Model_GetEnvString, GetEnvString),
};
#undef FAKE_ROW

} // namespace

const char kMallocFormat[] = "Memory allocation error: %Location";
const char kDumpMemoryText[] = "This model does not have memory and does not support\nthe Dump Memory operation.";

Services &services()
{
    static Services s;
    return s;
}

// Both statics are assigned in place, so a reference from services() stays good, but pointers into
// its containers do not. The composition is cleared too, or a token bound in the next test could
// complete a message from the last one.
void reset()
{
    services() = Services();
    composing() = Composing();
}

int GetService(uint32_t ServiceKey, const char *ServiceVersion, uint32_t ServiceCount,
               const char *const *ServiceNames, uint32_t, void *const *ServiceFuncs)
{
    GetterCall call{ServiceKey, ServiceVersion ? ServiceVersion : "", {}};
    // Set here as well as in the loop so that a failing getter returns 0 even when no services are
    // asked for.
    int result = services().getterFails ? 0 : 1;
    for (uint32_t i = 0; i < ServiceCount; ++i) {
        call.names.push_back(ServiceNames[i]);
        tvx_Function found = nullptr;
        for (const Row &row : kRows)
            if (std::strcmp(row.name, ServiceNames[i]) == 0)
                found = row.fn;
        if (services().getterFails)
            found = nullptr;
        // One unknown name fails the whole request, yet the loop goes on: every slot is written,
        // with null where nothing was found, and every name reaches the record.
        if (!found)
            result = 0;
        *static_cast<tvx_Function *>(ServiceFuncs[i]) = found;
    }
    services().getterCalls.push_back(call);
    return result;
}

std::vector<std::string> sentTexts()
{
    std::vector<std::string> texts;
    for (const Sent &s : services().sent)
        texts.push_back(s.text);
    return texts;
}

} // namespace fake
