// Session: the library's one session record, its lifecycle and settings.
//
// Owns the session record, the session flag word and the registered-session table.  Offers
// the session family of public functions: Begin and End (with the commands of KVL_COMMAND
// before Begin's frame and the profile report at the outermost End), Register and
// Unregister of the applications of a multi-session host, the product root, search path
// and configuration list with their getters, the template names, `generic`'s
// preserve-at-end switch and the accessors of the record.  Every public function runs the
// public call frame and its protocol check.  A release frees each part of the session once
// and nulls it, so that no mix of applications ending the session frees anything twice.

#include "Session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Callback.h"
#include "Command.h"
#include "Config.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "Path.h"
#include "SaveRestore.h"
#include "Standards.h"
#include "Template.h"
#include "VxIntf.h"
#include "VxMessageService.h"
#include "VxSupport.h"
#include "tvx.h"

SessionFlagWord tvxi_Session_Flags;
SessionRecord tvxi_Session;

namespace {

constexpr InterfaceVersion kLowestVersion{1, 0};
constexpr InterfaceVersion kHighestVersion{2, 9999};

// The registered-session table grows by this many rows.
constexpr uint32_t kRegisteredGrowth = 32;

constexpr const char kProductRootArgument[] = "Session ProductRoot (or KVL_HOME environment variable) directory";
constexpr const char kKvlConfigArgument[] = "Session KvlConfig (or KVL_CONFIG environment variable) file name";
constexpr const char kSearchPathArgument[] = "Session SearchPath (or KVL_PATH environment variable) path list";

// A preserve-at-end request given while no session existed (KVL_COMMAND runs before the
// session is created); the next session takes it over when it is created.
bool PreserveRequested = false;

bool Session_ValidType(uint32_t Type)
{
    return Type == TVX_APP_LOGIC || Type == TVX_APP_FAULT || Type == TVX_APP_GENERAL ||
           Type == TVX_APP_TIMING;
}

// Two or more applications have begun the session.
bool Session_MultiSessionMode() { return tvxi_Session.BeginCount >= 2; }

bool Session_SameText(const char *A, const char *B)
{
    return (!A && !B) || (A && B && std::strcmp(A, B) == 0);
}

template <typename T>
void Session_Free(T *&Block)
{
    TVX_FREE(Block);
    Block = nullptr;
}

// Frees the settings and their lists; each pointer is nulled, so freeing again is harmless.
void Session_FreeSettings()
{
    SessionRecord &s = tvxi_Session;
    Session_Free(s.ProductRoot);
    Session_Free(s.LibDir);
    Session_Free(s.KvlConfig);
    Session_Free(s.KvlConfigList);
    s.KvlConfigCount = 0;
    Session_Free(s.SearchPath);
    Session_Free(s.SearchPathList);
    s.SearchPathCount = 0;
}

// The product root, search path or configuration list changed: what was read or cached for
// the old value is forgotten, so that the next lookup uses the new one.  Once the session is
// initialised (reachable only in multi-session mode, where the checks are skipped) templates
// and models hold texts of the configuration list, which then stays.
void Session_SettingChanged()
{
    tvxi_Path_Release();
    if (tvxi_Session.State != kSessionInitialized)
        tvxi_Config_Release();
}

// A session as Begin creates it: no settings, no models, nothing in progress.
void Session_Create()
{
    SessionRecord &s = tvxi_Session;
    Session_FreeSettings();
    s.Saving = s.Restoring = 0;
    s.TessikRequested = 0;
    s.FirstDCEvaluateDone = 0;
    s.PreserveAtEnd = PreserveRequested ? 1 : 0;
    PreserveRequested = false;
    tvxi_Template_CreateTable();
    s.State = kSessionBegun;
}

// Releases everything the session holds.  Templates and models refer to the configuration
// reader's texts, so the configuration lists go last.
void Session_Release()
{
    SessionRecord &s = tvxi_Session;
    Session_Free(s.ApplicationName);
    Session_FreeSettings();
    tvxi_Command_Release();
    tvxi_Path_Release();
    tvxi_SaveRestore_Reset();
    tvxi_Template_ReleaseTable();
    tvxi_MessageService_SessionRelease();
    tvxi_VxSupport_SessionRelease();
    tvxi_Config_Release();
    s.VxmSessionCount = 0;
}

bool Session_HasValidRoot()
{
    // A root that the paths module rejects has reported each missing directory (140).
    const char *root = tvxi_Session.ProductRoot;
    if (root && tvxi_Path_IsValidProductRoot(root))
        return true;
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 7, 0, TVX_MODEL_NONE);
    return false;
}

// Steps 4 to 7 of Begin: 1 when the version, the protocol, the type and the name allow it,
// else 0 after the first failure's message.
bool Session_BeginAllowed(const char *Version, uint32_t Type, const char *Name, InterfaceVersion *Parsed)
{
    const SessionRecord &s = tvxi_Session;
    if (!tvxi_Standards_CheckName("tvx_Session_Begin", "InterfaceVersion", Version))
        return false;
    if (!tvxi_ConvertVerString(Version, Parsed) || !tvxi_VersionInRange(&kLowestVersion, Parsed, &kHighestVersion)) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 9, 0, TVX_MODEL_NONE, Version,
                          TVX_INTERFACE_VERSION);
        return false;
    }
    if (!tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Begin)))
        return false;
    if (Type == TVX_APP_MINMAX) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 102, 0, TVX_MODEL_NONE, "MinMax");
        return false;
    }
    if (!Session_ValidType(Type)) {
        char value[16];
        std::snprintf(value, sizeof value, "%u", Type);
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, "tvx_Session_Begin",
                          "ApplicationType", value);
        return false;
    }
    if (s.BeginCount > 1 && Type != s.ApplicationType) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 136, 0, TVX_MODEL_NONE,
                          tvxi_Session_GetAppTypeName(Type), tvxi_Session_GetAppTypeName(s.ApplicationType));
        return false;
    }
    return tvxi_Standards_CheckName("tvx_Session_Begin", "ApplicationName", Name);
}

// In multi-session mode the name of every application that joined, joined with colons.
void Session_StoreName(const char *Name)
{
    SessionRecord &s = tvxi_Session;
    if (s.BeginCount == 1 || !s.ApplicationName) {
        Session_Free(s.ApplicationName);
        s.ApplicationName = TVX_STRDUP(Name);
        return;
    }
    std::string joined = std::string(s.ApplicationName) + ":" + Name;
    TVX_FREE(s.ApplicationName);
    s.ApplicationName = TVX_STRDUP(joined.c_str());
}

// Step 11 of Begin: the settings from the environment, each as a full public call.
void Session_ReadEnvironment()
{
    if (const char *config = std::getenv("KVL_CONFIG"))
        tvx_Session_SetKvlConfig(config);
    if (const char *home = std::getenv("KVL_HOME"))
        tvx_Session_SetProductRoot(home);
    const char *path = std::getenv("KVL_PATH");
    if (path && *path)
        tvx_Session_SetSearchPath(path);
}

// ---- The list settings ------------------------------------------------------------

// Element check of the configuration list: a ".kvl" file (letter case ignored) with a name
// before the suffix, and a usable path name.
int Session_CheckKvlFile(const char *File)
{
    const size_t length = std::strlen(File);
    if (length <= 4 || tvxi_String_CaseCmp(File + length - 4, ".kvl") != 0) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 94, 0, TVX_MODEL_NONE, kKvlConfigArgument,
                          "must end with '.kvl' suffix");
        return 0;
    }
    return tvxi_Standards_CheckPathName("tvx_Session_SetKvlConfig", kKvlConfigArgument, File);
}

int Session_CheckSearchDir(const char *Dir)
{
    return tvxi_Standards_CheckPathName("tvx_Session_SetSearchPath", kSearchPathArgument, Dir);
}

// One ":"-separated list setting: the joined text, and the same list split.
struct ListSetting {
    const char *Function;
    const char *Name; // in message 138
    ContextId Context;
    int (*Check)(const char *Element);
    char *SessionRecord::*Joined;
    uint32_t SessionRecord::*Count;
    char **SessionRecord::*List;
};

constexpr ListSetting kKvlConfigSetting{
    "tvx_Session_SetKvlConfig", "KvlConfig", kContext_tvx_Session_SetKvlConfig, Session_CheckKvlFile,
    &SessionRecord::KvlConfig, &SessionRecord::KvlConfigCount, &SessionRecord::KvlConfigList,
};
constexpr ListSetting kSearchPathSetting{
    "tvx_Session_SetSearchPath", "SearchPath", kContext_tvx_Session_SetSearchPath, Session_CheckSearchDir,
    &SessionRecord::SearchPath, &SessionRecord::SearchPathCount, &SessionRecord::SearchPathList,
};

// Keeps the accepted elements of Value; a list without an accepted element clears the
// setting.
void Session_StoreList(const ListSetting &Setting, const char *Value)
{
    SessionRecord &s = tvxi_Session;
    const char *old = s.*Setting.Joined;
    if (Session_MultiSessionMode() && old && std::strcmp(old, tvxi_Text(Value)) != 0)
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_CONFIGURE, 138, 0, TVX_MODEL_NONE, Setting.Name, old,
                          tvxi_Text(Value));
    uint32_t count = 0;
    char **list = nullptr;
    tvxi_Path_ListToArray(Value, Setting.Check, &count, &list);
    std::string joined;
    for (uint32_t i = 0; i < count; ++i)
        joined += (i ? ":" : "") + std::string(list[i]);
    const bool changed = !Session_SameText(old, count ? joined.c_str() : nullptr);
    Session_Free(s.*Setting.Joined);
    Session_Free(s.*Setting.List);
    s.*Setting.Count = count;
    s.*Setting.List = list;
    s.*Setting.Joined = count ? TVX_STRDUP(joined.c_str()) : nullptr;
    if (changed)
        Session_SettingChanged();
}

int Session_SetList(const ListSetting &Setting, const char *Value)
{
    TVX_FRAME_ENTER(Setting.Function, "('%s')\n", tvxi_Text(Value));
    if (tvxi_Session_IsValidContext(tvxi_Contexts[Setting.Context]))
        Session_StoreList(Setting, Value);
    TVX_FRAME_EXIT(Setting.Function, "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

// The stored setting texts of the getters.
int Session_GetSetting(const char *Function, ContextId Id, const char **Out, const char *Stored)
{
    TVX_FRAME_ENTER(Function, "(%p)\n", tvxi_Frame_Ptr(Out));
    const char *value = nullptr;
    if (tvxi_Session_IsValidContext(tvxi_Contexts[Id]))
        value = Stored;
    if (Out)
        *Out = value;
    TVX_FRAME_EXIT(Function, "('%s') %u\n", tvxi_Frame_Text(value), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

// ---- Registered applications ------------------------------------------------------

void Session_FreeRow(RegisteredSession &Row)
{
    Row.ApplicationType = TVX_APP_GENERAL;
    Session_Free(Row.ApplicationName);
    Row.VersionMajor = Row.VersionMinor = 0;
    tvxi_Callback_SetEmpty(Row.Callbacks);
}

bool Session_RowIsFree(const RegisteredSession &Row)
{
    return !Row.ApplicationName && tvxi_Callback_AreEmpty(Row.Callbacks);
}

// Makes row Id exist, growing the table by free rows.
void Session_ReserveRow(uint32_t Id)
{
    SessionRecord &s = tvxi_Session;
    if (s.RegisteredCapacity > Id)
        return;
    const uint32_t capacity = s.RegisteredCapacity + kRegisteredGrowth;
    auto *rows = static_cast<RegisteredSession *>(TVX_REALLOC(s.RegisteredSessions, capacity * sizeof(RegisteredSession)));
    for (uint32_t i = s.RegisteredCapacity; i < capacity; ++i) {
        rows[i].ApplicationName = nullptr;
        Session_FreeRow(rows[i]);
    }
    s.RegisteredSessions = rows;
    s.RegisteredCapacity = capacity;
}

} // namespace

// ---- Internal interface -----------------------------------------------------------

uint32_t tvxi_Session_IsInitialized()
{
    TVX_SHARED_ENTER("tvxi_Session_IsInitialized", "()\n");
    SessionRecord &s = tvxi_Session;
    uint32_t result = 1;
    if (s.State != kSessionInitialized) {
        if (Session_HasValidRoot()) {
            tvxi_Config_FindKvlFiles(s.ProductRoot, s.KvlConfigCount, s.KvlConfigList);
            if (s.State == kSessionBegun)
                s.State = kSessionInitialized;
        } else {
            result = 0;
        }
    }
    TVX_SHARED_EXIT("tvxi_Session_IsInitialized", "() %u\n", result);
    return result;
}

const char *tvxi_Session_GetAppTypeName(uint32_t Type)
{
    switch (Type) {
    case TVX_APP_LOGIC: return "TVX_APP_LOGIC";
    case TVX_APP_FAULT: return "TVX_APP_FAULT";
    case TVX_APP_MINMAX: return "TVX_APP_MINMAX";
    case TVX_APP_GENERAL: return "TVX_APP_GENERAL";
    case TVX_APP_TIMING: return "TVX_APP_TIMING";
    default: return "invalid application type";
    }
}

void tvxi_Session_SetGeneric(int32_t Number, const char *Name, const char *Value)
{
    if (Number != 1 || std::strcmp(tvxi_Text(Name), "Session_End") != 0 ||
        std::strcmp(tvxi_Text(Value), "Preserve") != 0)
        return; // (2, "Session_Begin", ...) and everything else change nothing
    if (tvxi_Session_IsEnded())
        PreserveRequested = true;
    else
        tvxi_Session.PreserveAtEnd = 1;
}

const char *tvxi_Session_GetApplicationName() { return tvxi_Session.ApplicationName; }
uint32_t tvxi_Session_GetApplicationType() { return tvxi_Session.ApplicationType; }
const char *tvxi_Session_GetProductRoot() { return tvxi_Session.ProductRoot; }
const char *tvxi_Session_GetLibDir() { return tvxi_Session.LibDir; }
const char *tvxi_Session_GetKvlConfig() { return tvxi_Session.KvlConfig; }
char *const *tvxi_Session_GetPathList() { return tvxi_Session.SearchPathList; }
uint32_t tvxi_Session_GetPathCount() { return tvxi_Session.SearchPathCount; }

const char *tvxi_Session_GetPath(uint32_t Index)
{
    TVX_ASSERT(Index < tvxi_Session.SearchPathCount);
    return tvxi_Session.SearchPathList[Index];
}

uint32_t tvxi_Session_GetSessionCount() { return tvxi_Session.BeginCount; }
uint32_t tvxi_Session_GetMultiSessionFlag() { return tvxi_Session.MultiSession; }

uint32_t tvxi_Session_GetSaveFlag() { return tvxi_Session_IsEnded() ? 0 : tvxi_Session.Saving; }
void tvxi_Session_SetSaveFlag(uint32_t Flag) { tvxi_Session.Saving = Flag; }
uint32_t tvxi_Session_GetRestoreFlag() { return tvxi_Session_IsEnded() ? 0 : tvxi_Session.Restoring; }
void tvxi_Session_SetRestoreFlag(uint32_t Flag) { tvxi_Session.Restoring = Flag; }
uint32_t tvxi_Session_GetFirstDCEvalFlag() { return tvxi_Session_IsEnded() ? 0 : tvxi_Session.FirstDCEvaluateDone; }
void tvxi_Session_SetFirstDCEvalFlag(uint32_t Flag) { tvxi_Session.FirstDCEvaluateDone = Flag; }

// ---- Public interface -------------------------------------------------------------

int tvx_Session_Begin(const char *Version, uint32_t Type, const char *Name)
try {
    // Before the frame, so that a trace command in KVL_COMMAND traces this call.
    tvxi_Command_ReadEnvVar();
    TVX_FRAME_ENTER("tvx_Session_Begin", "('%s', %#x, '%s')\n", tvxi_Text(Version), Type, tvxi_Text(Name));
    SessionRecord &s = tvxi_Session;
    ++s.BeginCount;
    InterfaceVersion version{};
    if (!Session_BeginAllowed(Version, Type, Name, &version)) {
        --s.BeginCount;
    } else {
        s.VersionMajor = version.Major;
        s.VersionMinor = version.Minor;
        s.ApplicationType = Type;
        Session_StoreName(Name);
        if (Type != TVX_APP_GENERAL)
            tvxi_Message_Send(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 142, 0, TVX_MODEL_NONE);
        if (s.BeginCount == 1) {
            Session_Create();
            s.MultiSession = 0;
        } else {
            s.MultiSession = 1;
        }
        // The applications begun by a model library's simulator-side tasks.
        if (std::strncmp(Name, "vxm_", 4) == 0)
            ++s.VxmSessionCount;
        Session_ReadEnvironment();
    }
    TVX_FRAME_EXIT("tvx_Session_Begin", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_End(void)
try {
    // No profile block of its own: the profile report written here would otherwise see
    // this call as a block left open.
    if (tvxi_Session_Flags & kFlagTrace)
        tvxi_Trace_Enter("tvx_Session_End", "()\n");
    SessionRecord &s = tvxi_Session;
    const bool exists = !tvxi_Session_IsEnded();
    // The applications begun by model libraries ("vxm_") do not hold the session.
    if (exists && !s.PreserveAtEnd && s.BeginCount <= s.VxmSessionCount + 1) {
        tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_End)); // reported; the release goes on
        Session_Release();
        // Another application still holds the session: it goes on in an empty session with
        // the settings of the environment, which reads its configuration afresh.
        if (s.BeginCount > 1) {
            Session_Create();
            Session_ReadEnvironment();
        }
    }
    if (tvxi_Session_Flags & kFlagTrace)
        tvxi_Trace_Exit("tvx_Session_End", "() %u\n", tvxi_Message_Pending);
    if (exists && s.BeginCount > 1) {
        --s.BeginCount;
        return tvxi_Frame_Result();
    }
    if (exists)
        tvxi_Profile_EndService();
    // A preserved session stays in place and usable, its models and templates included.
    if (s.BeginCount < 2 && !s.PreserveAtEnd)
        s.State = kSessionNone;
    if (s.BeginCount > 0)
        --s.BeginCount;
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_Register(const char *Version, uint32_t Type, const char *Name, uint32_t *SessionId)
try {
    tvxi_Command_ReadEnvVar();
    TVX_FRAME_ENTER("tvx_Session_Register", "('%s', %#x, '%s', XX)\n", tvxi_Text(Version), Type,
                    tvxi_Text(Name));
    SessionRecord &s = tvxi_Session;
    const uint32_t before = s.BeginCount;
    tvx_Session_Begin(Version, Type, Name);
    uint32_t id = 0;
    if (s.BeginCount > before) {
        id = s.LastSessionId + 1;
        Session_ReserveRow(id);
        RegisteredSession &row = s.RegisteredSessions[id];
        row.ApplicationType = Type;
        row.ApplicationName = TVX_STRDUP(Name);
        row.VersionMajor = s.VersionMajor;
        row.VersionMinor = s.VersionMinor;
        s.LastSessionId = id;
        if (SessionId)
            *SessionId = id;
    }
    TVX_FRAME_EXIT("tvx_Session_Register", "(XX, XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_Unregister(uint32_t SessionId)
try {
    TVX_FRAME_ENTER("tvx_Session_Unregister", "(%#x)\n", SessionId);
    SessionRecord &s = tvxi_Session;
    if (s.RegisteredSessions && SessionId <= s.LastSessionId) {
        Session_FreeRow(s.RegisteredSessions[SessionId]);
        while (s.LastSessionId > 0 && Session_RowIsFree(s.RegisteredSessions[s.LastSessionId]))
            --s.LastSessionId;
    } else {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 143, 0, TVX_MODEL_NONE,
                          static_cast<int>(SessionId), "tvx_Session_Unregister");
    }
    TVX_FRAME_EXIT("tvx_Session_Unregister", "(XX) %u\n", tvxi_Message_Pending);
    // After this frame is closed, so that End's profile report sees no open block.
    tvx_Session_End();
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_SetProductRoot(const char *Directory)
try {
    TVX_FRAME_ENTER("tvx_Session_SetProductRoot", "('%s')\n", tvxi_Text(Directory));
    SessionRecord &s = tvxi_Session;
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_SetProductRoot)) &&
        tvxi_Standards_CheckPathName("tvx_Session_SetProductRoot", kProductRootArgument, Directory)) {
        std::string root(Directory);
        tvxi_String_CopyInput(root.data(), root.c_str());
        root.resize(std::strlen(root.c_str()));
        if (Session_MultiSessionMode() && s.ProductRoot && root != s.ProductRoot)
            tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_CONFIGURE, 138, 0, TVX_MODEL_NONE, "ProductRoot",
                              s.ProductRoot, root.c_str());
        const bool changed = !Session_SameText(s.ProductRoot, root.c_str());
        Session_Free(s.ProductRoot);
        Session_Free(s.LibDir);
        s.ProductRoot = TVX_STRDUP(root.c_str());
        s.LibDir = tvxi_Path_GetLibDir();
        if (changed)
            Session_SettingChanged();
    }
    TVX_FRAME_EXIT("tvx_Session_SetProductRoot", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_SetSearchPath(const char *PathList)
try {
    return Session_SetList(kSearchPathSetting, PathList);
} TVX_FRAME_GUARD

int tvx_Session_SetKvlConfig(const char *FileList)
try {
    return Session_SetList(kKvlConfigSetting, FileList);
} TVX_FRAME_GUARD

int tvx_Session_GetProductRoot(const char **Directory)
try {
    return Session_GetSetting("tvx_Session_GetProductRoot", kContext_tvx_Session_GetProductRoot, Directory,
                              tvxi_Session.ProductRoot);
} TVX_FRAME_GUARD

int tvx_Session_GetSearchPath(const char **PathList)
try {
    return Session_GetSetting("tvx_Session_GetSearchPath", kContext_tvx_Session_GetSearchPath, PathList,
                              tvxi_Session.SearchPath);
} TVX_FRAME_GUARD

int tvx_Session_GetKvlConfig(const char **FileList)
try {
    return Session_GetSetting("tvx_Session_GetKvlConfig", kContext_tvx_Session_GetKvlConfig, FileList,
                              tvxi_Session.KvlConfig);
} TVX_FRAME_GUARD

int tvx_Session_GetTemplateNames(uint32_t *Count, const char ***Names)
try {
    TVX_FRAME_ENTER("tvx_Session_GetTemplateNames", "(%p, %p)\n", tvxi_Frame_Ptr(Count), tvxi_Frame_Ptr(Names));
    uint32_t count = 0;
    const char **names = nullptr;
    const SessionRecord &s = tvxi_Session;
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_GetTemplateNames)) && Session_HasValidRoot()) {
        tvxi_Config_FindKvlFiles(s.ProductRoot, s.KvlConfigCount, s.KvlConfigList);
        tvxi_Path_GetTemplateNames(&count, &names);
    }
    if (Count)
        *Count = count;
    if (Names)
        *Names = names;
    TVX_FRAME_EXIT("tvx_Session_GetTemplateNames", "(%u, %p) %u\n", count, tvxi_Frame_Ptr(names),
                   tvxi_Message_Pending);
    if (tvxi_Session_Flags & kFlagTrace)
        for (uint32_t i = 0; i < count; ++i)
            tvxi_Trace_Send("    TemplateNames[%u]: '%s'\n", i, tvxi_Text(names[i]));
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
