// tarntoc_platform: the administration tool's own platform.
//
// Owns the one setting that every part of the tool reads where it means "the platform
// this tool runs on": the platform records it generates, the configuration files it
// reads without a platform record, and the library directory of its outside programs.
// Offers the getters and a setter (used by tests).  Knows no platform that the Platform
// table does not.

#include "tarntoc_platform.h"

#include <string>

#include "tarntoc_util.h"
#include "tvx_types.h"

namespace {

struct OwnPlatform {
    std::string name = TVX_PLATFORM;
    std::string arch = TVX_PLATFORM;
    std::string lib_dir = TVX_PLATFORM_LIBDIR;
};

OwnPlatform &own()
{
    static OwnPlatform setting;
    return setting;
}

}  // namespace

const char *Tarntoc_own_platform()
{
    return own().name.c_str();
}

const char *Tarntoc_own_platform_arch()
{
    return own().arch.c_str();
}

const char *Tarntoc_own_platform_lib_dir()
{
    return own().lib_dir.c_str();
}

int Tarntoc_set_own_platform(const char *platform)
{
    const char *arch = Get_Platform_Info(platform);
    if (!arch)
        return -1;
    own() = {platform, arch, std::string("lib/") + arch + ".lib"};
    return 0;
}
