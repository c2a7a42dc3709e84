// TemplateSeam: a stand-in for the template table's search, creation and library load.
//
// Owns the template records it creates.  Offers the three calls of the configuration
// reader: a search by (physical name, version) without regard to letter case; a creation
// that reads nothing of the .mdl file and marks the template usable with a stand-in entry
// that refuses every binding; and a library load that succeeds when the library file
// exists.  Never opens a model library.  The template module replaces this file.

#include "TemplateSeam.h"

#include <vector>

#include "Path.h"
#include "Standards.h"

// Weak: the table is defined once by whichever module owns it, and here only until then.
__attribute__((weak)) TemplateTable tvxi_Templates;

namespace {

std::vector<TemplateRecord> Records;
std::vector<const char *> Versions; // shared with the configuration reader

uint32_t Seam_Entry(uint32_t, uint32_t, txvr_Model_GetService_fn, uint32_t *, const char *const **, uint32_t *,
                    const tvx_Function **, void **, void **)
{
    return 0;
}

} // namespace

uint32_t tvxi_Template_SearchTable(const char *PhysicalName, const char *Version)
{
    for (uint32_t i = 0; i < Records.size(); ++i)
        if (tvxi_String_CaseCmp(Records[i].PhysicalName, PhysicalName) == 0 &&
            tvxi_String_CaseCmp(Versions[i], Version) == 0)
            return i;
    return TVX_MODEL_NONE;
}

uint32_t tvxi_Template_Create(const char *, const char *PhysicalName, const char *Version, FILE *, char *MdlFile,
                              uint32_t, char *ModelDirectory)
{
    TemplateRecord t{};
    t.Index = static_cast<uint32_t>(Records.size());
    t.PhysicalName = PhysicalName;
    t.MdlFile = MdlFile;
    t.ModelDirectory = ModelDirectory;
    t.PlatformDirectory = tvxi_Path_GetModelPlatformDir(ModelDirectory);
    t.LastLoggedModel = TVX_MODEL_NONE;
    t.EntryAddress = Seam_Entry;
    t.State = kTemplateUsable;
    Records.push_back(t);
    Versions.push_back(Version);
    tvxi_Templates.Records = Records.data();
    tvxi_Templates.Count = tvxi_Templates.Capacity = static_cast<uint32_t>(Records.size());
    return t.Index;
}

tvk_TemplateEntry_fn tvxi_Template_Load(const char *Directory, const char *LibraryFile, const char *)
{
    return tvxi_Path_FileExists(Directory, LibraryFile) ? Seam_Entry : nullptr;
}

// Stand-ins for the table's set-up and release and the registry, until the template
// module is built.
void tvxi_Template_CreateTable() {}
void tvxi_Template_ReleaseTable() {}
uint32_t tvxi_Template_GetReferenceCount(const char *) { return 0; }
tvk_TemplateEntry_fn tvxi_Template_IncrReferenceCount(const char *) { return nullptr; }
uint32_t tvxi_Template_Unload(const char *) { return 1; }
