/*
 * fake_services.h - a service getter for tests that implements, in memory, the services
 * kt51 asks for, and records every call.
 */
#ifndef KT51_TESTS_FAKE_SERVICES_H
#define KT51_TESTS_FAKE_SERVICES_H

#include "tvk.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct Registration {
    uint32_t key;
    std::string name;
    uint32_t severity;
    uint32_t type;
    std::string format;
};

/* A message as the session library would compose it: the format with each "%Text" (any
 * letter case) replaced by the bound text. */
struct Sent {
    uint32_t key;
    uint32_t code;
    uint32_t severity;
    std::string text;
};

struct GetterCall {
    uint32_t key;
    std::string version;
    std::vector<std::string> names;
};

/* The event arrays a model registered under its key, as the session library keeps them. */
struct EventArrays {
    uint32_t *port = nullptr, *value = nullptr, *delayHigh = nullptr, *delayLow = nullptr, *delayType = nullptr;
    uint32_t *wakeHigh = nullptr, *wakeLow = nullptr;
    uint32_t *window = nullptr, *arrayIndex = nullptr;
};

struct Services {
    /* set by the test */
    bool getterFails = false;
    bool defineFails = false;                  /* the three event services refuse */
    uint32_t failSendOfSeverity = 0xFFFFFFFFu; /* Send of a code of this severity returns 0 */
    std::map<std::string, std::string> env;    /* txvr_Model_GetEnvString's keys */
    /* The next call of the service of this name throws `throwKind` (the setting then
     * clears): 0 std::bad_alloc, 1 std::runtime_error("injected fault"), 2 an int. */
    std::string throwIn;
    int throwKind = 0;
    /* recorded */
    std::vector<GetterCall> getterCalls;
    std::vector<Registration> registrations;
    std::vector<Sent> sent;
    std::vector<std::string> calls; /* service names in call order */
    std::map<uint32_t, EventArrays> events;
};

Services &services();
/* Forgets everything recorded and every setting. */
void reset();

/* The getter to hand to the template entry. */
int GetService(uint32_t ServiceKey, const char *ServiceVersion, uint32_t ServiceCount,
               const char *const *ServiceNames, uint32_t ServiceFuncsCount, void *const *ServiceFuncs);

/* The texts of the messages sent, in order. */
std::vector<std::string> sentTexts();

/* The text of the predefined message that kt51 sends for a memory dump. */
extern const char kDumpMemoryText[];
/* The format of the predefined "Memory allocation error" message (code 2, fatal). */
extern const char kMallocFormat[];

} // namespace fake

#endif /* KT51_TESTS_FAKE_SERVICES_H */
