// Path: where the session library finds things on disk.
//
// Owns the model-directory cache (every directory entry of the search-path directories,
// then of root/models and root/foundry, merged by name without regard to letter case),
// the session's list of template names and the scratch path text.  Offers the product-root
// check, the platform directory names, the .mdl lookup, the library-file lookup, the
// template-name list and the splitting of ":"-separated settings.  The cache lives in the
// library's own containers, outside the checked heap, so none of it shows in the heap
// report; every text handed to a caller is a fresh copy on the checked heap.  Never pastes a
// model name or version that could leave its directory ("/", "..", control characters)
// into a path.

#include "Path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Config.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "Session.h"
#include "Standards.h"
#include "subs_open.h"
#include "subs_quote.h"
#include "tvx_types.h"

namespace {

// The directories that make a product root complete, in the order they are checked.
constexpr const char *kRootDirs[] = {
    "/bin", "/data", "/doc", "/lib", "/models", "/lib/" TVX_PLATFORM ".lib", "/lib/bin",
};

constexpr const char kOpened[] = "successfully opened";
constexpr const char kNotOpened[] = "cannot open for read";

// One place where a model directory was found: its name as it stands on disk and the
// search directory (shared by every record found there).
struct DirRecord {
    std::string DirName;
    std::shared_ptr<const std::string> SearchDir;

    std::string ModelDir() const { return *SearchDir + "/" + DirName; }
};

// One model directory name (letter case ignored) and its candidate directories, earlier
// search directories first.
struct CacheEntry {
    std::vector<DirRecord> Dirs;

    const char *Name() const { return Dirs.front().DirName.c_str(); }
};

struct PathState {
    bool Built = false;             // the cache was built this session
    std::vector<CacheEntry> Cache;  // sorted by name under tvxi_String_CaseCmp
    size_t Index = 0;               // the entry found last
    bool NamesBuilt = false;
    std::vector<std::string> NameTexts;
    std::vector<const char *> Names;
    std::string TmpStr;             // the path being tried
};

PathState Paths;

// Path of the .mdl file of Physical at Version in a candidate directory.
const std::string &Path_MdlPath(const DirRecord &Dir, const char *Physical, const char *Version)
{
    Paths.TmpStr = Dir.ModelDir() + "/" TVX_PLATFORM "/" + Physical + (Version ? Version : "") + ".mdl";
    return Paths.TmpStr;
}

bool Path_IsDirectory(const std::string &Path)
{
    DIR *dir = opendir(Path.c_str());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

// Index of the first entry whose name does not sort before Key.
size_t Path_LowerBound(const char *Key)
{
    auto at = std::lower_bound(Paths.Cache.begin(), Paths.Cache.end(), Key,
                               [](const CacheEntry &e, const char *k) { return tvxi_String_CaseCmp(e.Name(), k) < 0; });
    return static_cast<size_t>(at - Paths.Cache.begin());
}

// A directory entry of a search directory, as the cache build collects them: its name, the
// name with A-Z folded to a-z (tvxi_String_CaseCmp orders names as their folded texts
// compare) and the search directory's place in the search order.
struct FoundDir {
    std::string Folded;
    std::string Name;
    size_t Search;
};

// Collects the entries of one search directory; a directory that does not open gives none.
void Path_CacheDir(const std::string &SearchDir, size_t Search, std::vector<FoundDir> &Found)
{
    TVX_PRIVATE_ENTER("Path_CacheDir", "('%s')\n", SearchDir.c_str());
    if (DIR *dir = opendir(SearchDir.c_str())) {
        while (const dirent *e = readdir(dir)) {
            if (e->d_ino == 0 || e->d_name[0] == '.')
                continue;
            FoundDir found{e->d_name, e->d_name, Search};
            for (char &c : found.Folded)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            Found.push_back(std::move(found));
        }
        closedir(dir);
    }
    TVX_PRIVATE_EXIT("Path_CacheDir", "(XX)\n");
}

// Builds the cache when it was not built yet (again when no directory gave an entry).
// Every name of every search directory is read first and sorted once: by folded name, so
// that names differing only in case form one entry; within an entry by search order, and
// by byte order among the names of one search directory.  A search directory listed
// twice would add nothing the second time, so it is read only at its first place: a
// search path that repeats one directory thousands of times costs what naming it once
// does.
void Path_CacheAll()
{
    if (Paths.Built)
        return;
    std::vector<std::shared_ptr<const std::string>> searchDirs;
    std::unordered_set<std::string_view> seen; // views of the texts in searchDirs
    auto addSearchDir = [&](std::string_view path) {
        if (seen.count(path))
            return;
        searchDirs.push_back(std::make_shared<const std::string>(path));
        seen.insert(*searchDirs.back());
    };
    const SessionRecord &s = tvxi_Session;
    for (uint32_t i = 0; i < s.SearchPathCount && s.SearchPathList; ++i)
        if (s.SearchPathList[i])
            addSearchDir(s.SearchPathList[i]);
    if (s.ProductRoot) {
        addSearchDir(std::string(s.ProductRoot) + "/models");
        addSearchDir(std::string(s.ProductRoot) + "/foundry");
    }
    std::vector<FoundDir> found;
    for (size_t i = 0; i < searchDirs.size(); ++i)
        Path_CacheDir(*searchDirs[i], i, found);
    std::sort(found.begin(), found.end(), [](const FoundDir &a, const FoundDir &b) {
        if (int order = a.Folded.compare(b.Folded))
            return order < 0;
        return a.Search != b.Search ? a.Search < b.Search : a.Name < b.Name;
    });

    Paths.Cache.clear();
    for (size_t i = 0; i < found.size(); ++i) {
        if (i == 0 || found[i].Folded != found[i - 1].Folded)
            Paths.Cache.emplace_back();
        std::vector<DirRecord> &dirs = Paths.Cache.back().Dirs;
        const std::shared_ptr<const std::string> &searchDir = searchDirs[found[i].Search];
        bool listed = false;
        for (const DirRecord &d : dirs)
            listed = listed || (*d.SearchDir == *searchDir && d.DirName == found[i].Name);
        if (!listed)
            dirs.push_back({std::move(found[i].Name), searchDir});
    }
    Paths.Built = !Paths.Cache.empty();
    Paths.Index = 0;
}

// The entry of a model directory name, or -1 (SIZE_MAX).
size_t Path_FindEntry(const char *Name)
{
    if (Paths.Index < Paths.Cache.size() && tvxi_String_CaseCmp(Paths.Cache[Paths.Index].Name(), Name) == 0)
        return Paths.Index;
    size_t at = Path_LowerBound(Name);
    if (at < Paths.Cache.size() && tvxi_String_CaseCmp(Paths.Cache[at].Name(), Name) == 0)
        return at;
    return SIZE_MAX;
}

// Keeps only the dir record Keep of an entry (none for SIZE_MAX).
void Path_DeleteCacheDirs(CacheEntry &Entry, size_t Keep)
{
    if (Keep < Entry.Dirs.size()) {
        DirRecord kept = std::move(Entry.Dirs[Keep]);
        Entry.Dirs.clear();
        Entry.Dirs.push_back(std::move(kept));
    } else {
        Entry.Dirs.clear();
    }
}

// Removes every emptied entry; the remembered index may no longer name the same entry.
void Path_AdjustCacheFiles()
{
    Paths.Cache.erase(std::remove_if(Paths.Cache.begin(), Paths.Cache.end(),
                                     [](const CacheEntry &e) { return e.Dirs.empty(); }),
                      Paths.Cache.end());
    Paths.Index = 0;
}

// The template name of one installed model: 1 with *Name set (or left empty when the file
// names none), 0 when the file cannot be read, has a bad "%MOD" record or names a template
// that is not offered as one.
int Path_GetKelvaneName(const DirRecord &Dir, const char *Physical, const char *Version, std::string *Name)
{
    Name->clear();
    if (!tvxi_Path_IsSafeName(Physical) || !tvxi_Path_IsSafeName(Version ? Version : ""))
        return 0;
    const std::string path = Path_MdlPath(Dir, Physical, Version);
    const ConfigFile file(tvxi_Path_OpenForRead(path.c_str()));
    if (!file)
        return 0;
    static const char *const keys[] = {"%MOD"};
    int result = 1;
    bool taken = false;
    const int whole = tvxi_Config_GetMdlTokens(file.get(), path.c_str(), 1, keys, [&](const ConfigRecord &r) {
        if (r.Args.size() < 2) {
            tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 122, 0, TVX_MODEL_NONE,
                              subs_quote(path, kSubsQuotePathLimit).c_str(), r.Line, "%MOD",
                              "Must contain at least 2 arguments");
            result = 0;
            return;
        }
        if (taken || r.Args.size() < 3)
            return;
        taken = true;
        const std::string &name = r.Args[2];
        bool refused = name == "tessik" || name == "veldran" ||
                       (name.size() >= 3 && name.compare(name.size() - 3, 3, "_ts") == 0);
        if (refused)
            result = 0;
        else
            *Name = name;
    });
    if (!whole)
        result = 0;
    if (result == 0)
        Name->clear();
    return result;
}

void Path_BuildTemplateNames()
{
    Path_CacheAll();
    uint32_t count = 0;
    const char *const *physical = nullptr;
    const char *const *versions = nullptr;
    tvxi_Config_GetPhysicalNames(&count, &physical, &versions);
    std::vector<std::pair<const char *, const char *>> pairs;
    for (uint32_t i = 0; i < count; ++i)
        pairs.emplace_back(physical[i], versions[i]);
    // Stable, so that of two records of one physical name the earlier one is used.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return tvxi_String_CaseCmp(a.first, b.first) < 0; });

    size_t p = 0;
    size_t e = 0;
    while (p < pairs.size() && e < Paths.Cache.size()) {
        CacheEntry &entry = Paths.Cache[e];
        int order = tvxi_String_CaseCmp(entry.Name(), pairs[p].first);
        if (order < 0) {
            entry.Dirs.clear();
            ++e;
            continue;
        }
        if (order > 0) {
            ++p;
            continue;
        }
        size_t keep = SIZE_MAX;
        std::string name;
        for (size_t d = 0; d < entry.Dirs.size() && keep == SIZE_MAX; ++d)
            if (Path_GetKelvaneName(entry.Dirs[d], pairs[p].first, pairs[p].second, &name) == 1)
                keep = d;
        if (keep != SIZE_MAX && !name.empty())
            Paths.NameTexts.push_back(name);
        Path_DeleteCacheDirs(entry, keep);
        ++p;
        ++e;
    }
    for (; e < Paths.Cache.size(); ++e)
        Paths.Cache[e].Dirs.clear();
    Path_AdjustCacheFiles();

    for (const std::string &n : Paths.NameTexts)
        Paths.Names.push_back(n.c_str());
    Paths.NamesBuilt = true;
}

} // namespace

const char *tvxi_Path_GetPlatform() { return TVX_PLATFORM; }

int tvxi_Path_IsValidProductRoot(const char *Root)
{
    TVX_SHARED_ENTER("tvxi_Path_IsValidProductRoot", "('%s')\n", tvxi_Text(Root));
    int valid = Root ? 1 : 0;
    for (const char *suffix : kRootDirs) {
        if (!Root)
            break;
        std::string dir = std::string(Root) + suffix;
        if (Path_IsDirectory(dir))
            continue;
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 140, 0, TVX_MODEL_NONE,
                          subs_quote(Root, kSubsQuotePathLimit).c_str(), subs_quote(dir, kSubsQuotePathLimit).c_str());
        valid = 0;
    }
    TVX_SHARED_EXIT("tvxi_Path_IsValidProductRoot", "(XX) %d\n", valid);
    return valid;
}

char *tvxi_Path_GetLibDir()
{
    if (!tvxi_Session.ProductRoot)
        return nullptr;
    return TVX_STRDUP((std::string(tvxi_Session.ProductRoot) + "/lib/" TVX_PLATFORM ".lib").c_str());
}

char *tvxi_Path_GetModelPlatformDir(const char *ModelDir)
{
    return TVX_STRDUP((std::string(tvxi_Text(ModelDir)) + "/" TVX_PLATFORM).c_str());
}

char *tvxi_Path_GetMlbDir(const char *ModelDir, const char *LibraryFile)
{
    if (!LibraryFile || !*LibraryFile || !tvxi_Path_IsSafeName(LibraryFile))
        return nullptr;
    if (ModelDir) {
        std::string platformDir = std::string(ModelDir) + "/" TVX_PLATFORM;
        if (tvxi_Path_FileExists(platformDir.c_str(), LibraryFile))
            return TVX_STRDUP(platformDir.c_str());
    }
    char *libDir = tvxi_Path_GetLibDir();
    if (libDir && tvxi_Path_FileExists(libDir, LibraryFile))
        return libDir;
    TVX_FREE(libDir);
    return nullptr;
}

FILE *tvxi_Path_OpenForRead(const char *Path)
{
    // A FIFO or a device where a file is expected is refused at once, never waited on.
    return Path ? subs_fopen_regular(Path) : nullptr;
}

int tvxi_Path_FileExists(const char *Dir, const char *File)
{
    std::string path = std::string(tvxi_Text(Dir)) + "/" + tvxi_Text(File);
    FILE *file = tvxi_Path_OpenForRead(path.c_str());
    if (!file)
        return 0;
    std::fclose(file);
    return 1;
}

int tvxi_Path_IsSafeName(const char *Name)
{
    if (!Name || std::strcmp(Name, "..") == 0)
        return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(Name); *p; ++p)
        if (*p == '/' || *p < 0x20 || *p == 0x7f)
            return 0;
    return 1;
}

void tvxi_Path_ListToArray(const char *List, int (*Check)(const char *Element), uint32_t *Count,
                           char ***Array)
{
    *Count = 0;
    *Array = nullptr;
    if (!List)
        return;
    while (*List == ':' || std::isspace(static_cast<unsigned char>(*List)))
        ++List;
    std::vector<std::string> accepted;
    size_t textSize = 0;
    std::string copy(List);
    size_t start = 0;
    while (start <= copy.size() && !copy.empty()) {
        size_t end = copy.find(':', start);
        if (end == std::string::npos)
            end = copy.size();
        std::string element = copy.substr(start, end - start);
        tvxi_String_CopyInput(element.data(), element.c_str());
        element.resize(std::strlen(element.c_str()));
        if (!element.empty() && (!Check || Check(element.c_str()))) {
            textSize += element.size() + 1;
            accepted.push_back(std::move(element));
        }
        start = end + 1;
    }
    if (accepted.empty())
        return;
    // The pointers first, then the texts they point to: one block that the caller frees.
    size_t pointers = accepted.size() * sizeof(char *);
    char **array = static_cast<char **>(TVX_MALLOC(pointers + textSize));
    char *text = reinterpret_cast<char *>(array) + pointers;
    for (size_t i = 0; i < accepted.size(); ++i) {
        std::memcpy(text, accepted[i].c_str(), accepted[i].size() + 1);
        array[i] = text;
        text += accepted[i].size() + 1;
    }
    *Count = static_cast<uint32_t>(accepted.size());
    *Array = array;
}

FILE *tvxi_Path_OpenMdl(const char *LogicalName, const char *PhysicalName, const char *Version,
                        const char *KvlFile, char **MdlPath, char **ModelDir)
{
    TVX_SHARED_ENTER("tvxi_Path_OpenMdl", "('%s', '%s', '%s', '%s', %p, %p)\n", tvxi_Text(LogicalName),
                     tvxi_Text(PhysicalName), tvxi_Text(Version), tvxi_Text(KvlFile),
                     static_cast<void *>(MdlPath), static_cast<void *>(ModelDir));
    if (MdlPath)
        *MdlPath = nullptr;
    if (ModelDir)
        *ModelDir = nullptr;
    const char *version = Version ? Version : "";
    FILE *file = nullptr;
    Path_CacheAll();
    // A name or version that would leave the model directory is never found.
    size_t at = Paths.Built && PhysicalName && tvxi_Path_IsSafeName(PhysicalName) && tvxi_Path_IsSafeName(version)
                    ? Path_FindEntry(PhysicalName)
                    : SIZE_MAX;
    if (at != SIZE_MAX) {
        CacheEntry &entry = Paths.Cache[at];
        size_t opened = SIZE_MAX;
        for (size_t d = 0; d < entry.Dirs.size() && !file; ++d) {
            const std::string &path = Path_MdlPath(entry.Dirs[d], PhysicalName, version);
            file = tvxi_Path_OpenForRead(path.c_str());
            if (file)
                opened = d;
            if (tvxi_Session_Flags & kFlagTracePath)
                tvxi_Message_Send(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 129, 0, TVX_MODEL_NONE,
                                  tvxi_Text(LogicalName), PhysicalName, version,
                                  subs_quote(path, kSubsQuotePathLimit).c_str(), file ? kOpened : kNotOpened);
        }
        if (!file) {
            for (const DirRecord &d : entry.Dirs)
                tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 128, 0, TVX_MODEL_NONE,
                                  subs_quote(tvxi_Text(KvlFile), kSubsQuotePathLimit).c_str(), tvxi_Text(LogicalName),
                                  *version ? version : "<no version>",
                                  subs_quote(Path_MdlPath(d, PhysicalName, version), kSubsQuotePathLimit).c_str());
        }
        Path_DeleteCacheDirs(entry, opened);
        if (file) {
            if (MdlPath)
                *MdlPath = TVX_STRDUP(Path_MdlPath(entry.Dirs[0], PhysicalName, version).c_str());
            if (ModelDir)
                *ModelDir = TVX_STRDUP(entry.Dirs[0].ModelDir().c_str());
            Paths.Index = at;
        } else {
            Path_AdjustCacheFiles();
        }
    }
    if (!file && (tvxi_Session_Flags & kFlagVerbose))
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 135, 0, TVX_MODEL_NONE,
                          subs_quote(tvxi_Text(PhysicalName)).c_str());
    TVX_SHARED_EXIT("tvxi_Path_OpenMdl", "(XX, XX, XX, XX, '%s', '%s') %p\n",
                    tvxi_Text(MdlPath ? *MdlPath : nullptr), tvxi_Text(ModelDir ? *ModelDir : nullptr),
                    static_cast<void *>(file));
    return file;
}

void tvxi_Path_GetTemplateNames(uint32_t *Count, const char ***Names)
{
    TVX_SHARED_ENTER("tvxi_Path_GetTemplateNames", "(%p, %p)\n", static_cast<void *>(Count),
                     static_cast<void *>(Names));
    if (!Paths.NamesBuilt)
        Path_BuildTemplateNames();
    uint32_t count = static_cast<uint32_t>(Paths.Names.size());
    if (Count)
        *Count = count;
    if (Names)
        *Names = count ? Paths.Names.data() : nullptr;
    TVX_SHARED_EXIT("tvxi_Path_GetTemplateNames", "(%u, XX)\n", count);
}

void tvxi_Path_Release()
{
    Paths = PathState{};
}
