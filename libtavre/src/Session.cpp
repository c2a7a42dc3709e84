// Session: the library's one session record, its lifecycle and settings.
//
// Owns the session record and the session flag word.  Offers the session family of
// public functions: Begin and End (with the commands of KVL_COMMAND before Begin's frame
// and the profile report at the outermost End), the settings and registered
// applications, and `generic`'s preserve-at-end switch.  Every function runs the public
// call frame and its protocol check.

#include "Session.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"
#include "Config.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "Path.h"
#include "Standards.h"
#include "VxIntf.h"
#include "tvx.h"

uint32_t tvxi_Session_Flags = 0;
SessionRecord tvxi_Session;

namespace {

constexpr InterfaceVersion kLowestVersion{1, 0};
constexpr InterfaceVersion kHighestVersion{2, 9999};

// A preserve-at-end request given while no session existed (KVL_COMMAND runs before the
// session is created); the next session takes it over when it is created.
bool PreserveRequested = false;

bool Session_ValidType(uint32_t Type)
{
    return Type == TVX_APP_LOGIC || Type == TVX_APP_FAULT || Type == TVX_APP_GENERAL ||
           Type == TVX_APP_TIMING;
}

void Session_Create()
{
    SessionRecord &s = tvxi_Session;
    s.Saving = s.Restoring = 0;
    s.MultiSession = 0;
    s.FirstDCEvaluateDone = 0;
    s.PreserveAtEnd = PreserveRequested ? 1 : 0;
    PreserveRequested = false;
    s.State = kSessionBegun;
}

void Session_Release()
{
    TVX_FREE(tvxi_Session.ApplicationName);
    tvxi_Session.ApplicationName = nullptr;
    tvxi_Command_Release();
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

// The setters of the model search settings.
int Session_SetSetting(const char *Function, ContextId Id, const char *Value)
{
    TVX_FRAME_ENTER(Function, "('%s')\n", tvxi_Text(Value));
    if (tvxi_Session_IsValidContext(tvxi_Contexts[Id])) {
        // Storing and checking the setting follows with the library paths.
    }
    TVX_FRAME_EXIT(Function, "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

} // namespace

uint32_t tvxi_Session_IsInitialized()
{
    TVX_SHARED_ENTER("tvxi_Session_IsInitialized", "()\n");
    SessionRecord &s = tvxi_Session;
    uint32_t result = 1;
    if (s.State != kSessionInitialized) {
        // A root that the paths module rejects has reported each missing directory (140).
        if (s.ProductRoot && tvxi_Path_IsValidProductRoot(s.ProductRoot)) {
            tvxi_Config_FindKvlFiles(s.ProductRoot, s.KvlConfigCount, s.KvlConfigList);
            if (s.State == kSessionBegun)
                s.State = kSessionInitialized;
        } else {
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 7, 0, TVX_MODEL_NONE);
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

int tvx_Session_Begin(const char *Version, uint32_t Type, const char *Name)
{
    // Before the frame, so that a trace command in KVL_COMMAND traces this call.
    tvxi_Command_ReadEnvVar();
    TVX_FRAME_ENTER("tvx_Session_Begin", "('%s', %#x, '%s')\n", tvxi_Text(Version), Type, tvxi_Text(Name));
    SessionRecord &s = tvxi_Session;
    ++s.BeginCount;
    bool ok = false;
    InterfaceVersion version{};
    if (!tvxi_Standards_CheckName("tvx_Session_Begin", "InterfaceVersion", Version)) {
        // the name check queued its message
    } else if (!tvxi_ConvertVerString(Version, &version) ||
               !tvxi_VersionInRange(&kLowestVersion, &version, &kHighestVersion)) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 9, 0, TVX_MODEL_NONE, Version,
                          TVX_INTERFACE_VERSION);
    } else if (!tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Begin))) {
        // the context check queued its message
    } else if (Type == TVX_APP_MINMAX) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 102, 0, TVX_MODEL_NONE, "MinMax");
    } else if (!Session_ValidType(Type)) {
        char value[16];
        std::snprintf(value, sizeof value, "%u", Type);
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE,
                          "tvx_Session_Begin", "ApplicationType", value);
    } else if (s.BeginCount > 1 && Type != s.ApplicationType) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 136, 0, TVX_MODEL_NONE,
                          tvxi_Session_GetAppTypeName(Type), tvxi_Session_GetAppTypeName(s.ApplicationType));
    } else if (tvxi_Standards_CheckName("tvx_Session_Begin", "ApplicationName", Name)) {
        ok = true;
    }
    if (!ok) {
        --s.BeginCount;
    } else {
        s.VersionMajor = version.Major;
        s.VersionMinor = version.Minor;
        s.ApplicationType = Type;
        if (s.BeginCount == 1) {
            s.ApplicationName = TVX_STRDUP(Name);
        } else {
            std::string joined = std::string(s.ApplicationName ? s.ApplicationName : "") + ":" + Name;
            TVX_FREE(s.ApplicationName);
            s.ApplicationName = TVX_STRDUP(joined.c_str());
        }
        if (Type != TVX_APP_GENERAL)
            tvxi_Message_Send(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 142, 0, TVX_MODEL_NONE);
        if (s.BeginCount == 1)
            Session_Create();
        else
            s.MultiSession = 1;
        if (std::strncmp(Name, "vxm_", 4) == 0)
            ++s.VxmSessionCount;
        // The settings from KVL_CONFIG, KVL_HOME and KVL_PATH follow with the library paths.
    }
    TVX_FRAME_EXIT("tvx_Session_Begin", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_End(void)
{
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
    }
    if (tvxi_Session_Flags & kFlagTrace)
        tvxi_Trace_Exit("tvx_Session_End", "() %u\n", tvxi_Message_Pending);
    if (exists && s.BeginCount > 1) {
        --s.BeginCount;
        return tvxi_Frame_Result();
    }
    if (exists)
        tvxi_Profile_EndService();
    if (s.BeginCount < 2)
        s.State = kSessionNone;
    if (s.BeginCount > 0)
        --s.BeginCount;
    return tvxi_Frame_Result();
}

int tvx_Session_Register(const char *Version, uint32_t Type, const char *Name, uint32_t *SessionId)
{
    tvxi_Command_ReadEnvVar();
    TVX_FRAME_ENTER("tvx_Session_Register", "('%s', %#x, '%s', XX)\n", tvxi_Text(Version), Type,
                    tvxi_Text(Name));
    uint32_t id = 0;
    // Beginning the session and filling the registered-session row follow with the
    // session lifecycle; SessionId is written only when the Begin succeeded.
    TVX_FRAME_EXIT("tvx_Session_Register", "(XX, XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_Unregister(uint32_t SessionId)
{
    TVX_FRAME_ENTER("tvx_Session_Unregister", "(%#x)\n", SessionId);
    // Freeing the row follows with the session lifecycle; tvx_Session_End is then called
    // after this frame is closed, so that its profile report sees no open block.
    TVX_FRAME_EXIT("tvx_Session_Unregister", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_SetProductRoot(const char *Directory)
{
    return Session_SetSetting("tvx_Session_SetProductRoot", kContext_tvx_Session_SetProductRoot, Directory);
}

int tvx_Session_SetSearchPath(const char *PathList)
{
    return Session_SetSetting("tvx_Session_SetSearchPath", kContext_tvx_Session_SetSearchPath, PathList);
}

int tvx_Session_SetKvlConfig(const char *FileList)
{
    return Session_SetSetting("tvx_Session_SetKvlConfig", kContext_tvx_Session_SetKvlConfig, FileList);
}

int tvx_Session_GetProductRoot(const char **Directory)
{
    return Session_GetSetting("tvx_Session_GetProductRoot", kContext_tvx_Session_GetProductRoot, Directory,
                              tvxi_Session.ProductRoot);
}

int tvx_Session_GetSearchPath(const char **PathList)
{
    return Session_GetSetting("tvx_Session_GetSearchPath", kContext_tvx_Session_GetSearchPath, PathList,
                              tvxi_Session.SearchPath);
}

int tvx_Session_GetKvlConfig(const char **FileList)
{
    return Session_GetSetting("tvx_Session_GetKvlConfig", kContext_tvx_Session_GetKvlConfig, FileList,
                              tvxi_Session.KvlConfig);
}

int tvx_Session_GetTemplateNames(uint32_t *Count, const char ***Names)
{
    TVX_FRAME_ENTER("tvx_Session_GetTemplateNames", "(%p, %p)\n", tvxi_Frame_Ptr(Count), tvxi_Frame_Ptr(Names));
    uint32_t count = 0;
    const char **names = nullptr;
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_GetTemplateNames))) {
        // Reading the configuration files for the template names follows with them.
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
}

int tvx_Session_SetCallbackFunction(uint32_t SessionId, const char *Name, tvx_Function Function)
{
    TVX_FRAME_ENTER("tvx_Session_SetCallbackFunction", "(%#x, '%s', %p)\n", SessionId, tvxi_Text(Name),
                    reinterpret_cast<void *>(Function));
    // Installing the callback follows with the simulator callbacks (no context check).
    TVX_FRAME_EXIT("tvx_Session_SetCallbackFunction", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
