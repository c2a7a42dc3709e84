// Session: the library's one session record, its lifecycle and settings.
//
// Owns the session record and the session flag word.  Offers tvx_Session_Begin and
// tvx_Session_End.  (Settings, registered applications and the release of templates and
// models come with the modules that own them.)

#include "Session.h"

#include <cstdio>
#include <string>

#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "Standards.h"
#include "VxIntf.h"
#include "tvx.h"

uint32_t tvxi_Session_Flags = 0;
SessionRecord tvxi_Session;

namespace {

constexpr InterfaceVersion kLowestVersion{1, 0};
constexpr InterfaceVersion kHighestVersion{2, 9999};

bool Session_ValidType(uint32_t Type)
{
    return Type == TVX_APP_LOGIC || Type == TVX_APP_FAULT || Type == TVX_APP_GENERAL ||
           Type == TVX_APP_TIMING;
}

void Session_Release()
{
    TVX_FREE(tvxi_Session.ApplicationName);
    tvxi_Session.ApplicationName = nullptr;
}

} // namespace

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

int tvx_Session_Begin(const char *Version, uint32_t Type, const char *Name)
{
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
    } else if (s.BeginCount < 2 && s.State != kSessionNone) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 13, 0, TVX_MODEL_NONE);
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
            s.State = kSessionBegun;
        else
            s.MultiSession = 1;
    }
    TVX_FRAME_EXIT("tvx_Session_Begin", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return static_cast<int>(tvxi_Message_Pending);
}

int tvx_Session_End(void)
{
    TVX_FRAME_ENTER("tvx_Session_End", "()\n");
    SessionRecord &s = tvxi_Session;
    bool exists = s.State != kSessionNone;
    if (exists && s.BeginCount <= 1)
        Session_Release();
    TVX_FRAME_EXIT("tvx_Session_End", "() %u\n", tvxi_Message_Pending);
    if (exists && s.BeginCount > 1) {
        --s.BeginCount;
    } else {
        if (exists)
            tvxi_Profile_EndService();
        s.State = kSessionNone;
        s.MultiSession = 0;
        if (s.BeginCount > 0)
            --s.BeginCount;
    }
    return static_cast<int>(tvxi_Message_Pending);
}
