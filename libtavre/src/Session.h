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

// Number of simulator callbacks a registered application may install.
constexpr uint32_t kCallbackCount = 5;

// One row of the registered-session table: an application of a multi-session host.  A
// free row has type TVX_APP_GENERAL, no name and the five empty callbacks.
struct RegisteredSession {
    uint32_t ApplicationType;
    char *ApplicationName;
    uint32_t VersionMajor, VersionMinor;
    tvx_Function Callbacks[kCallbackCount];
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

// ---- Accessors of the session record ----------------------------------------------
// Texts and lists belong to the session until the setting changes or the session ends.

const char *tvxi_Session_GetApplicationName();
uint32_t tvxi_Session_GetApplicationType();
const char *tvxi_Session_GetProductRoot();
// The platform library directory under the product root (null while no root is set).
const char *tvxi_Session_GetLibDir();
// The configuration files joined with ":" (null when none).
const char *tvxi_Session_GetKvlConfig();
// The search-path directories, in order.
char *const *tvxi_Session_GetPathList();
uint32_t tvxi_Session_GetPathCount();
// One search-path directory; an index beyond the count is an internal error.
const char *tvxi_Session_GetPath(uint32_t Index);
// The begin count: 2 or more in multi-session mode.
uint32_t tvxi_Session_GetSessionCount();
uint32_t tvxi_Session_GetMultiSessionFlag();
// The flags of a save or restore in progress and of the session's first DC evaluation;
// each reads 0 while no session exists.
uint32_t tvxi_Session_GetSaveFlag();
void tvxi_Session_SetSaveFlag(uint32_t Flag);
uint32_t tvxi_Session_GetRestoreFlag();
void tvxi_Session_SetRestoreFlag(uint32_t Flag);
uint32_t tvxi_Session_GetFirstDCEvalFlag();
void tvxi_Session_SetFirstDCEvalFlag(uint32_t Flag);

#endif
