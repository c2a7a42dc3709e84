// Session: the library's one session record, its lifecycle and settings.
#ifndef TAVRE_SESSION_H
#define TAVRE_SESSION_H

#include <cstdint>

#include "Flags.h"
#include "tvx_types.h"

// Session protocol states.
enum SessionState : uint32_t {
    kSessionBegun = 0,
    kSessionInitialized = 1,
    kSessionNone = 2,
};

// One row of the registered-session table: an application of a multi-session host.
struct RegisteredSession {
    uint32_t ApplicationType;
    char *ApplicationName;
    uint32_t VersionMajor, VersionMinor;
    tvx_Function Callbacks[5];
};

// The session record, one per process.
struct SessionRecord {
    uint32_t State = kSessionNone;
    uint32_t BeginCount = 0;
    uint32_t VxmSessionCount = 0;
    uint32_t RegisteredCapacity = 0;
    uint32_t LastSessionId = 0;
    uint32_t CurrentSessionId = 0;
    RegisteredSession *RegisteredSessions = nullptr;
    uint32_t ApplicationType = 0;
    char *ApplicationName = nullptr;
    uint32_t VersionMajor = 0, VersionMinor = 0;
    char *ProductRoot = nullptr;
    char *LibDir = nullptr;
    char *KvlConfig = nullptr;
    uint32_t KvlConfigCount = 0;
    char **KvlConfigList = nullptr;
    char *SearchPath = nullptr;
    uint32_t SearchPathCount = 0;
    char **SearchPathList = nullptr;
    uint32_t Saving = 0, Restoring = 0;
    uint32_t MultiSession = 0;
    uint32_t TessikRequested = 0;
    uint32_t PreserveAtEnd = 0;
    uint32_t FirstDCEvaluateDone = 0;
};

extern SessionRecord tvxi_Session;

// True while no session exists.
inline bool tvxi_Session_IsEnded() { return tvxi_Session.State == kSessionNone; }

// Called by the first model creation: 1 when the session is initialised (reading the
// configuration files and moving from begun to initialised when the product root is
// valid); 0 after Fatal message 7 when no valid product root is set.
uint32_t tvxi_Session_IsInitialized();

// "TVX_APP_LOGIC" ... "TVX_APP_TIMING", or "invalid application type".
const char *tvxi_Session_GetAppTypeName(uint32_t Type);

// The session command `generic`: (1, "Session_End", "Preserve") makes tvx_Session_End
// keep the session; given before a session exists (from KVL_COMMAND), it holds for the
// session that the next Begin creates.  (2, "Session_Begin", ...) is accepted and does
// nothing; anything else is ignored.
void tvxi_Session_SetGeneric(int32_t Number, const char *Name, const char *Value);

#endif
