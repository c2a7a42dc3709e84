// Template: the template table, model description files and the registry of loaded model
// libraries.
//
// Owns the template records (one per physical model at one .mdl version), their index
// sorted by "name:version" without regard to letter case, and the registry of loaded
// model libraries, keyed by the entry symbol of their template entry.  Offers the search
// and creation of templates (reading the model's .mdl file and loading its library), the
// registry's use counts, and the creation and release of the template and model tables
// at the start and end of a session.  A model library is opened once per entry symbol
// and never closed: models and other libraries may still hold its code, and a library
// cannot be made to forget its own state safely.  The libraries that models load
// themselves through the loader service are kept beside them, keyed by resolved path and
// symbol, and are never closed either.  Never calls a model.

#include "Template.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "Config.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "ModelIntf.h"
#include "Path.h"
#include "Session.h"
#include "Standards.h"
#include "VxTrace.h"
#include "subs_quote.h"

TemplateTable tvxi_Templates;

namespace {

constexpr uint32_t kTableStep = 100;

// One entry of the index: the name and version texts belong to the configuration reader.
struct IndexEntry {
    const char *Name;
    const char *Version;
    uint32_t Template;
};

// One loaded model library.
struct LoadedLibrary {
    uint32_t ReferenceCount;
    std::string Symbol;
    tvk_TemplateEntry_fn Address;
    std::string Path;
    void *Handle;
};

// One library a model loaded through the loader service.
struct LoaderLibrary {
    std::string Path; // resolved: every name of one file gives the same entry
    std::string Symbol;
    tvx_Function Address;
    uint32_t ReferenceCount;
};

std::vector<IndexEntry> Index;     // sorted by (name, version), letter case ignored
IndexEntry LastFound{nullptr, nullptr, TVX_MODEL_NONE}; // the last successful search
std::vector<LoadedLibrary> Registry; // sorted by Symbol, byte-wise
size_t LastLibrary = 0;              // the entry of the last successful lookup
std::vector<LoaderLibrary> LoaderLibraries; // in the order of their first load

// The .mdl keys the session library reads, in the order the tokenizer is handed them.
constexpr const char *kMdlKeys[] = {"%MOD", "%MLB", "%LLB"};
enum MdlKey : uint32_t { kKeyMod = 0, kKeyMlb = 1, kKeyLlb = 2 };

int Template_KeyCompare(const char *Name, const char *Version, const IndexEntry &Entry)
{
    int byName = tvxi_String_CaseCmp(Name, Entry.Name);
    return byName != 0 ? byName : tvxi_String_CaseCmp(Version, Entry.Version);
}

// The first index entry whose key is not below (Name, Version).
std::vector<IndexEntry>::iterator Template_LowerBound(const char *Name, const char *Version)
{
    return std::lower_bound(Index.begin(), Index.end(), 0, [&](const IndexEntry &Entry, int) {
        return Template_KeyCompare(Name, Version, Entry) > 0;
    });
}

// The registry entry of Symbol, or null.  The entry found last is tried first.
LoadedLibrary *Template_FindLibrary(const char *Symbol)
{
    if (!Symbol)
        return nullptr;
    if (LastLibrary < Registry.size() && Registry[LastLibrary].Symbol == Symbol)
        return &Registry[LastLibrary];
    auto at = std::lower_bound(Registry.begin(), Registry.end(), Symbol,
                               [](const LoadedLibrary &Entry, const char *Key) { return Entry.Symbol < Key; });
    if (at == Registry.end() || at->Symbol != Symbol)
        return nullptr;
    LastLibrary = static_cast<size_t>(at - Registry.begin());
    return &*at;
}

// The letter that marks an application type in the first word of %MLB and %LLB records
// (the min/max type has none).
char Template_AppLetter(uint32_t ApplicationType)
{
    switch (ApplicationType) {
    case TVX_APP_LOGIC: return 'L';
    case TVX_APP_FAULT: return 'F';
    case TVX_APP_GENERAL: return 'G';
    case TVX_APP_TIMING: return 'T';
    default: return '\0';
    }
}

// The letter of an application type in message 123.
char Template_MessageLetter(uint32_t ApplicationType)
{
    switch (ApplicationType) {
    case TVX_APP_FAULT: return 'F';
    case TVX_APP_TIMING: return 'T';
    case TVX_APP_GENERAL: return 'G';
    default: return 'L';
    }
}

// The end of message 124 for a missing %MLB record.
const char *Template_MlbSuffix(uint32_t ApplicationType)
{
    switch (ApplicationType) {
    case TVX_APP_LOGIC: return ", Application Type 'L': Logic simulation not supported for this model";
    case TVX_APP_FAULT: return ", Application Type 'F': Fault simulation not supported for this model";
    case TVX_APP_GENERAL: return ", Application Type 'G': General applications not supported for this model";
    case TVX_APP_TIMING: return ", Application Type 'T': Timing applications not supported for this model";
    default: return ", Application Type '?'";
    }
}

void Template_FreeText(char **Text)
{
    TVX_FREE(*Text);
    *Text = nullptr;
}

// Where Address is defined when that is not the library of Handle itself: dlsym on a
// library's handle searches the libraries it depends on too, so an entry symbol such as
// "abort" would be found in the C library and called as a model entry.  Empty when the
// library defines it.
std::string Template_ForeignDefinition(void *Handle, void *Address)
{
    link_map *own = nullptr;
    link_map *found = nullptr;
    Dl_info info{};
    if (dlinfo(Handle, RTLD_DI_LINKMAP, &own) != 0 || !own ||
        !dladdr1(Address, &info, reinterpret_cast<void **>(&found), RTLD_DL_LINKMAP) || !found)
        return "an unknown library";
    if (found == own)
        return std::string();
    return info.dli_fname && *info.dli_fname ? info.dli_fname : "another library";
}

// Opens the library at OpenPath (named Shown in the messages) with lazy and global binding
// and looks Symbol up in that library's own definitions: its address and the library's
// handle, or null after message 30 or 92 and then 95.  A library whose symbol is missing
// is closed again at once: nothing of it can have been handed out.
tvx_Function Template_OpenLibrary(const std::string &Shown, const std::string &OpenPath, const char *FileName,
                                  const char *Symbol, void **Handle)
{
    const std::string shown = subs_quote(Shown, kSubsQuotePathLimit);
    const std::string symbol = subs_quote(Symbol);
    void *handle = nullptr;
    void *address = nullptr;
    if (std::strchr(FileName, '/')) {
        // A library lies in the directory it was looked up in, nowhere else.
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 30, 0, TVX_MODEL_NONE, shown.c_str(),
                          "a library file name may not contain \"/\"");
    } else if (!(handle = dlopen(OpenPath.c_str(), RTLD_LAZY | RTLD_GLOBAL))) {
        const char *error = dlerror();
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 30, 0, TVX_MODEL_NONE, shown.c_str(),
                          error ? subs_quote(error, kSubsQuotePathLimit).c_str() : "dlopen failed");
    } else {
        dlerror();
        address = dlsym(handle, Symbol);
        std::string reason;
        if (!address) {
            const char *error = dlerror();
            reason = error ? subs_quote(error, kSubsQuotePathLimit) : "dlsym failed";
        } else {
            std::string elsewhere = Template_ForeignDefinition(handle, address);
            if (!elsewhere.empty()) {
                reason = "the symbol is defined in " + subs_quote(elsewhere, kSubsQuotePathLimit) +
                         ", not in this library";
                address = nullptr;
            }
        }
        if (!address) {
            tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 92, 0, TVX_MODEL_NONE, shown.c_str(),
                              symbol.c_str(), reason.c_str());
            dlclose(handle);
            handle = nullptr;
        }
    }
    if (!address)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 95, 0, TVX_MODEL_NONE, "", shown.c_str());
    *Handle = handle;
    return reinterpret_cast<tvx_Function>(address);
}

// A model's library under the real path of Path (Path itself when it cannot be resolved).
std::string Template_ResolvePath(const std::string &Path)
{
    char resolved[PATH_MAX];
    return realpath(Path.c_str(), resolved) ? std::string(resolved) : Path;
}

// A new template record at the end of the table, State unusable until its creation is
// complete, entered into the index.  -2 when the table cannot grow.
uint32_t Template_Init(const char *PhysicalName, const char *Version)
{
    TVX_PRIVATE_ENTER("Template_Init", "('%s', '%s')\n", tvxi_Text(PhysicalName), tvxi_Text(Version));
    TemplateTable &table = tvxi_Templates;
    uint32_t index = TVX_MODEL_NONE;
    bool room = table.Count < table.Capacity;
    if (!room && table.Capacity <= UINT32_MAX - 2 * kTableStep) {
        // The vectors are blocks of their own, so models keep pointing at them when the
        // records move.  A failed growth keeps the table as it is.
        uint32_t capacity = table.Capacity + kTableStep;
        void *grown = TVX_TRY_REALLOC(table.Records, sizeof(TemplateRecord) * capacity);
        if (grown) {
            table.Records = static_cast<TemplateRecord *>(grown);
            table.Capacity = capacity;
            room = true;
        }
    }
    if (room) {
        index = table.Count++;
        TemplateRecord &t = table.Records[index];
        t = TemplateRecord{};
        t.PhysicalName = PhysicalName;
        t.State = kTemplateUnusable;
        t.Index = index;
        t.LastLoggedModel = TVX_MODEL_NONE;
        t.CallVector = static_cast<EntryVector *>(TVX_CALLOC(1, sizeof(EntryVector)));
        t.RawEntries = static_cast<EntryVector *>(TVX_CALLOC(1, sizeof(EntryVector)));
        // Nothing may call through an empty slot, not even before the first binding.
        tvxi_ModelIntf_FillStubs(t.CallVector);
        Index.insert(Template_LowerBound(PhysicalName, Version), IndexEntry{PhysicalName, Version, index});
    }
    TVX_PRIVATE_EXIT("Template_Init", "(XX, XX) %#x\n", index);
    return index;
}

// The texts of the .mdl file that a template keeps.
struct MdlTexts {
    char *LibraryFile = nullptr;
    char *EntrySymbol = nullptr;
    char *LoaderFile = nullptr;
    char *LoaderSymbol = nullptr;

    void Free()
    {
        for (char **text : {&LibraryFile, &EntrySymbol, &LoaderFile, &LoaderSymbol})
            Template_FreeText(text);
    }
};

// Reads the %MOD, %MLB and %LLB records of an open .mdl file for the session's
// application type, one record at a time as the tokenizer reads them.  1 when the whole
// file was read, names a library for the type and has a valid %MOD record; 0 (all
// outputs null) after messages 122 and 124, or after the tokenizer's message about a
// file it could not read to its end.
int Template_ReadMdl(FILE *Stream, const char *MdlFile, uint32_t ApplicationType, MdlTexts *Out)
{
    TVX_PRIVATE_ENTER("Template_ReadMdl", "(%p, '%s', %#x, %p)\n", static_cast<void *>(Stream), tvxi_Text(MdlFile),
                      ApplicationType, static_cast<void *>(Out));
    *Out = MdlTexts{};
    const std::string shown = subs_quote(tvxi_Text(MdlFile), kSubsQuotePathLimit);
    const char letter = Template_AppLetter(ApplicationType);
    bool hasMlb = false;
    bool hasMod = false;
    int whole = 0;
    try {
        whole = tvxi_Config_GetMdlTokens(Stream, MdlFile, 3, kMdlKeys, [&](const ConfigRecord &r) {
            const char *key = kMdlKeys[r.KeyIndex];
            if (r.KeyIndex == kKeyMod) {
                if (r.Args.size() < 2)
                    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 122, 0, TVX_MODEL_NONE, shown.c_str(),
                                      r.Line, key, "Must contain at least 2 arguments");
                else
                    hasMod = true;
                return;
            }
            if (r.Args.size() != 4) {
                tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 122, 0, TVX_MODEL_NONE, shown.c_str(),
                                  r.Line, key, "Must contain exactly 4 arguments");
                return;
            }
            if (!letter || r.Args[0].find(letter) == std::string::npos)
                return;
            char **file = r.KeyIndex == kKeyMlb ? &Out->LibraryFile : &Out->LoaderFile;
            char **symbol = r.KeyIndex == kKeyMlb ? &Out->EntrySymbol : &Out->LoaderSymbol;
            if (r.KeyIndex == kKeyMlb)
                hasMlb = true;
            if (*file) // the first applicable record of each key wins
                return;
            *file = TVX_STRDUP(r.Args[1].c_str());
            *symbol = TVX_STRDUP(r.Args[2].c_str());
        });
    } catch (...) {
        Out->Free();
        throw;
    }
    // A file that could not be read to its end describes no model: its rest may hold the
    // records that matter.
    if (whole && !hasMlb)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 124, 0, TVX_MODEL_NONE, shown.c_str(), "MLB",
                          Template_MlbSuffix(ApplicationType));
    if (whole && !hasMod)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 124, 0, TVX_MODEL_NONE, shown.c_str(), "MOD", "");
    const int result = whole && hasMlb && hasMod ? 1 : 0;
    if (!result)
        Out->Free();
    TVX_PRIVATE_EXIT("Template_ReadMdl", "(XX, XX, XX, XX) %d\n", result);
    return result;
}

// Frees what a template owns; the record stays in the table, unusable.
void Template_Release(uint32_t Template)
{
    // The trace stream may be shared with other templates of the same model name.
    tvxi_VxTrace_ReleaseTemplate(Template);
    TemplateRecord &T = tvxi_Templates.Records[Template];
    for (char **text : {&T.ModelDirectory, &T.PlatformDirectory, &T.MdlFile, &T.LibraryFile, &T.EntrySymbol,
                        &T.LoaderFile, &T.LoaderSymbol, &T.CommandText})
        Template_FreeText(text);
    TVX_FREE(T.CallVector);
    TVX_FREE(T.RawEntries);
    T.CallVector = T.RawEntries = nullptr;
    T.EntryAddress = nullptr;
    T.State = kTemplateUnusable;
}

// Applies the per-template session commands (model_trace) recorded for the template's
// logical or physical name, and opens its trace file when they switch tracing on.
void Template_ApplyCommands(uint32_t Template, const char *LogicalName)
{
    TemplateRecord &t = tvxi_Templates.Records[Template];
    uint32_t flags = t.Flags;
    std::string text;
    tvxi_Command_ExecuteOnTemplate(LogicalName, &flags, &text, t.PhysicalName);
    t.Flags = flags;
    Template_FreeText(&t.CommandText);
    if (!text.empty())
        t.CommandText = TVX_STRDUP(text.c_str());
    if (flags & (kTemplateTraceBootstrap | kTemplateTraced))
        tvxi_VxTrace_CheckFileStatus(Template);
}

// The entry address of the library the .mdl file names: shared with a template that
// loaded it already, else loaded from the model's platform directory or the product
// root's library directory.  Null after message 123 (found in neither) or the loader's
// messages.  *PlatformDir receives the model's platform directory.
tvk_TemplateEntry_fn Template_FindOrLoad(const char *LogicalName, const char *Version, const char *MdlFile,
                                         uint32_t ApplicationType, const char *ModelDirectory, const MdlTexts &Texts,
                                         char **PlatformDir)
{
    tvk_TemplateEntry_fn address = tvxi_Template_IncrReferenceCount(Texts.EntrySymbol);
    *PlatformDir = tvxi_Path_GetModelPlatformDir(ModelDirectory);
    if (address)
        return address;
    // The library file name never leaves these two directories: a name with a "/" is not
    // found.
    if (char *dir = tvxi_Path_GetMlbDir(ModelDirectory, Texts.LibraryFile)) {
        address = tvxi_Template_Load(dir, Texts.LibraryFile, Texts.EntrySymbol);
        TVX_FREE(dir);
        return address;
    }
    const char *kvlFile = nullptr;
    tvxi_Config_AliasGetName(LogicalName, nullptr, nullptr, nullptr, &kvlFile);
    const std::string library = subs_quote(tvxi_Text(Texts.LibraryFile));
    const std::string shownKvl = subs_quote(tvxi_Text(kvlFile), kSubsQuotePathLimit);
    const std::string shownMdl = subs_quote(tvxi_Text(MdlFile), kSubsQuotePathLimit);
    const std::string shownPlatform = subs_quote(tvxi_Text(*PlatformDir), kSubsQuotePathLimit);
    char *libDir = tvxi_Path_GetLibDir();
    const std::string shownLib = subs_quote(tvxi_Text(libDir), kSubsQuotePathLimit);
    TVX_FREE(libDir);
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 123, 0, TVX_MODEL_NONE, shownKvl.c_str(),
                      tvxi_Text(LogicalName), tvxi_Text(Version), shownMdl.c_str(), library.c_str(),
                      Template_MessageLetter(ApplicationType), library.c_str(), shownPlatform.c_str(),
                      shownLib.c_str());
    return nullptr;
}

} // namespace

void tvxi_Template_CreateTable()
{
    TVX_SHARED_ENTER("tvxi_Template_CreateTable", "()\n");
    TemplateTable &table = tvxi_Templates;
    if (!table.Records) {
        table.Records = static_cast<TemplateRecord *>(TVX_CALLOC(kTableStep, sizeof(TemplateRecord)));
        table.Capacity = kTableStep;
        table.Count = 0;
        Index.clear();
        LastFound = IndexEntry{nullptr, nullptr, TVX_MODEL_NONE};
    }
    tvxi_Model_CreateTable();
    TVX_SHARED_EXIT("tvxi_Template_CreateTable", "()\n");
}

void tvxi_Template_ReleaseTable()
{
    TVX_SHARED_ENTER("tvxi_Template_ReleaseTable", "()\n");
    tvxi_Model_ReleaseTable();
    TemplateTable &table = tvxi_Templates;
    for (uint32_t i = 0; i < table.Count; ++i)
        Template_Release(i);
    TVX_FREE(table.Records);
    table = TemplateTable{};
    Index.clear();
    Index.shrink_to_fit();
    LastFound = IndexEntry{nullptr, nullptr, TVX_MODEL_NONE};
    // The libraries stay loaded; only the registry forgets them.
    Registry.clear();
    Registry.shrink_to_fit();
    LastLibrary = 0;
    LoaderLibraries.clear();
    LoaderLibraries.shrink_to_fit();
    TVX_SHARED_EXIT("tvxi_Template_ReleaseTable", "()\n");
}

uint32_t tvxi_Template_SearchTable(const char *PhysicalName, const char *Version)
{
    TVX_SHARED_ENTER("tvxi_Template_SearchTable", "('%s', '%s')\n", tvxi_Text(PhysicalName), tvxi_Text(Version));
    uint32_t result = TVX_MODEL_NONE;
    if (PhysicalName && Version && !Index.empty()) {
        if (LastFound.Name && Template_KeyCompare(PhysicalName, Version, LastFound) == 0) {
            result = LastFound.Template;
        } else {
            auto at = Template_LowerBound(PhysicalName, Version);
            if (at != Index.end() && Template_KeyCompare(PhysicalName, Version, *at) == 0) {
                LastFound = *at;
                result = at->Template;
            }
        }
    }
    TVX_SHARED_EXIT("tvxi_Template_SearchTable", "(XX, XX) %#x\n", result);
    return result;
}

uint32_t tvxi_Template_Create(const char *LogicalName, const char *PhysicalName, const char *Version, FILE *Mdl,
                              char *MdlFile, uint32_t ApplicationType, char *ModelDirectory)
{
    TVX_SHARED_ENTER("tvxi_Template_Create", "('%s', '%s', '%s', %p, '%s', %#x, '%s')\n", tvxi_Text(LogicalName),
                     tvxi_Text(PhysicalName), tvxi_Text(Version), static_cast<void *>(Mdl), tvxi_Text(MdlFile),
                     ApplicationType, tvxi_Text(ModelDirectory));
    MdlTexts texts;
    char *platformDir = nullptr;
    // The texts handed over are the template's, or freed here, also when memory runs out
    // on the way (the public call's guard then reports it).
    const auto freeAll = [&] {
        texts.Free();
        TVX_FREE(platformDir);
        TVX_FREE(MdlFile);
        TVX_FREE(ModelDirectory);
    };
    uint32_t index = TVX_MODEL_NONE;
    tvk_TemplateEntry_fn address = nullptr;
    try {
        index = Template_Init(PhysicalName, Version);
        if (index != TVX_MODEL_NONE && Template_ReadMdl(Mdl, MdlFile, ApplicationType, &texts))
            address = Template_FindOrLoad(LogicalName, Version, MdlFile, ApplicationType, ModelDirectory, texts,
                                          &platformDir);
    } catch (...) {
        freeAll();
        throw;
    }
    if (!address) {
        // Unusable for the rest of the session; the record keeps its place in the index.
        freeAll();
    } else {
        TemplateRecord &t = tvxi_Templates.Records[index];
        t.ModelDirectory = ModelDirectory;
        t.PlatformDirectory = platformDir;
        t.MdlFile = MdlFile;
        t.LibraryFile = texts.LibraryFile;
        t.EntrySymbol = texts.EntrySymbol;
        t.LoaderFile = texts.LoaderFile;
        t.LoaderSymbol = texts.LoaderSymbol;
        t.EntryAddress = address;
        Template_ApplyCommands(index, LogicalName);
        tvxi_Templates.Records[index].State = kTemplateUsable;
    }
    TVX_SHARED_EXIT("tvxi_Template_Create", "(XX, XX, XX, XX, XX, XX, XX) %#x\n", index);
    return index;
}

tvk_TemplateEntry_fn tvxi_Template_Load(const char *Directory, const char *LibraryFile, const char *EntrySymbol)
{
    TVX_SHARED_ENTER("tvxi_Template_Load", "('%s', '%s', '%s')\n", tvxi_Text(Directory), tvxi_Text(LibraryFile),
                     tvxi_Text(EntrySymbol));
    TVX_ASSERT(Directory && LibraryFile && EntrySymbol);
    // Loaded libraries are shared through the registry's count, never opened twice.
    const LoadedLibrary *known = Template_FindLibrary(EntrySymbol);
    TVX_ASSERT(!known || known->ReferenceCount == 0);
    const std::string path = std::string(Directory) + "/" + LibraryFile;
    void *handle = nullptr;
    auto address = reinterpret_cast<tvk_TemplateEntry_fn>(
        Template_OpenLibrary(path, path, LibraryFile, EntrySymbol, &handle));
    if (address) {
        LoadedLibrary *entry = Template_FindLibrary(EntrySymbol);
        if (!entry) {
            auto at = std::lower_bound(Registry.begin(), Registry.end(), EntrySymbol,
                                       [](const LoadedLibrary &Entry, const char *Key) { return Entry.Symbol < Key; });
            at = Registry.insert(at, LoadedLibrary{0, EntrySymbol, nullptr, path, nullptr});
            LastLibrary = static_cast<size_t>(at - Registry.begin());
            entry = &*at;
        }
        entry->ReferenceCount = 1;
        entry->Address = address;
        entry->Path = path;
        entry->Handle = handle;
    }
    TVX_SHARED_EXIT("tvxi_Template_Load", "(XX, XX, XX) %p\n", reinterpret_cast<void *>(address));
    return address;
}

uint32_t tvxi_Template_GetReferenceCount(const char *EntrySymbol)
{
    const LoadedLibrary *entry = Template_FindLibrary(EntrySymbol);
    return entry ? entry->ReferenceCount : 0;
}

tvk_TemplateEntry_fn tvxi_Template_IncrReferenceCount(const char *EntrySymbol)
{
    LoadedLibrary *entry = Template_FindLibrary(EntrySymbol);
    if (!entry || entry->ReferenceCount == 0)
        return nullptr;
    ++entry->ReferenceCount;
    return entry->Address;
}

uint32_t tvxi_Template_Unload(const char *EntrySymbol)
{
    // One use fewer; the library itself stays loaded for the rest of the process.
    LoadedLibrary *entry = Template_FindLibrary(EntrySymbol);
    if (entry && entry->ReferenceCount > 0)
        --entry->ReferenceCount;
    return 1;
}

tvx_Function tvxi_Template_LoaderLoad(const char *Directory, const char *FileName, const char *Symbol,
                                      uint32_t *PrevLoaded)
{
    TVX_SHARED_ENTER("tvxi_Template_LoaderLoad", "('%s', '%s', '%s', %p)\n", tvxi_Text(Directory),
                     tvxi_Text(FileName), tvxi_Text(Symbol), static_cast<void *>(PrevLoaded));
    TVX_ASSERT(Directory && FileName && Symbol && PrevLoaded);
    const std::string path = std::string(Directory) + "/" + FileName;
    const std::string resolved = Template_ResolvePath(path);
    tvx_Function address = nullptr;
    auto known = std::find_if(LoaderLibraries.begin(), LoaderLibraries.end(), [&](const LoaderLibrary &Entry) {
        return Entry.Path == resolved && Entry.Symbol == Symbol;
    });
    if (known != LoaderLibraries.end()) {
        // Still loaded, even when every use was dropped: its state is still there.
        *PrevLoaded = 1;
        ++known->ReferenceCount;
        address = known->Address;
    } else {
        *PrevLoaded = 0;
        void *handle = nullptr;
        address = Template_OpenLibrary(path, resolved, FileName, Symbol, &handle);
        if (address)
            LoaderLibraries.push_back(LoaderLibrary{resolved, Symbol, address, 1});
    }
    TVX_SHARED_EXIT("tvxi_Template_LoaderLoad", "(XX, XX, XX, %u) %p\n", *PrevLoaded,
                    reinterpret_cast<void *>(address));
    return address;
}

uint32_t tvxi_Template_LoaderGetReferenceCount(const char *Symbol)
{
    uint32_t count = 0;
    for (const LoaderLibrary &entry : LoaderLibraries) {
        if (Symbol && entry.Symbol == Symbol)
            count += entry.ReferenceCount;
    }
    return count;
}

void tvxi_Template_LoaderUnload(const char *Symbol)
{
    // The newest library of the symbol that still has a use; it stays loaded.
    for (auto entry = LoaderLibraries.rbegin(); entry != LoaderLibraries.rend(); ++entry) {
        if (Symbol && entry->Symbol == Symbol && entry->ReferenceCount > 0) {
            --entry->ReferenceCount;
            return;
        }
    }
}
