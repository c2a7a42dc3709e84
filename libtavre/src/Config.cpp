// Config: configuration files and model names.
//
// Owns the model list: one entry per logical name, mapping it to a physical model and the
// version of its .mdl file, read once per session from the configuration files (.kvl) and
// extended by names of the form model:version.  Offers the record tokenizer that .kvl and
// .mdl files share, the reading of all configuration files, and the lookups that turn a
// logical name into a template.  Every text of the list stays in place until the list is
// released, because model and template records keep pointers to the names.  Files are
// read line by line and their records taken one at a time, and the list costs a few words
// per name beside the names' own bytes, so that a configuration file of any size takes
// memory in proportion to the names it defines.  Never lets a model name or version that
// could leave its directory reach the paths module.

#include "Config.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Frame.h"
#include "MemMgmt.h"
#include "Message.h"
#include "Path.h"
#include "Session.h"
#include "Standards.h"
#include "Template.h"
#include "subs_kvl.h"
#include "subs_lines.h"
#include "subs_records.h"
#include "subs_quote.h"
#include "tvx_types.h"

namespace {

constexpr size_t kMaxWordLength = kSubsRecordMaxWordLength;

// No configured name is longer (a model:version name is two words and a colon), so a
// longer one is refused at once rather than looked up.
constexpr size_t kMaxNameLength = 2 * kMaxWordLength + 1;

constexpr const char kNoKvlFile[] = "<No '.kvl' file used>";
constexpr const char kNotSet[] = "<Not Set>";

// One logical name, in the order the names were added.
struct ModelEntry {
    const char *Name;
    uint32_t Record;        // index of the record that added it, in the parallel lists
    uint32_t TemplateIndex; // -2 until a template is found or created
};

// The texts of the list, packed one after another in blocks that never move.
class ConfigTexts {
public:
    const char *Keep(const char *Text, size_t Length)
    {
        const size_t size = Length + 1;
        if (size > kBlockSize / 4) {
            Blocks_.push_back(std::make_unique<char[]>(size));
            return Copy(Blocks_.back().get(), Text, Length);
        }
        if (Free_ < size) {
            // The new block goes before the current one, whose free rest stays in use.
            Blocks_.push_back(std::make_unique<char[]>(kBlockSize));
            Next_ = Blocks_.back().get();
            Free_ = kBlockSize;
        }
        const char *kept = Copy(Next_, Text, Length);
        Next_ += size;
        Free_ -= size;
        return kept;
    }

private:
    static constexpr size_t kBlockSize = 16384;

    static const char *Copy(char *To, const char *Text, size_t Length)
    {
        std::memcpy(To, Text, Length);
        To[Length] = '\0';
        return To;
    }

    std::vector<std::unique_ptr<char[]>> Blocks_;
    char *Next_ = nullptr;
    size_t Free_ = 0;
};

struct ConfigState {
    ConfigTexts Texts;
    std::vector<ModelEntry> ModelList;
    // Open addressing over ModelList, keyed by the case-folded name: entry index + 1, 0 for
    // a free slot; never more than half full.  A sorted list made each name added out of
    // order move the ones after it, quadratic in a large unsorted file.
    std::vector<uint32_t> Slots;
    // One (physical name, version, configuration file) per record that added names.
    std::vector<const char *> PhysicalList;
    std::vector<const char *> MdlVersionList;
    std::vector<const char *> KvlNameList;
};

ConfigState Configs;

const char *Config_Keep(const std::string &Text) { return Configs.Texts.Keep(Text.data(), Text.size()); }

int ModelCompare(const char *Name, const ModelEntry &Entry) { return tvxi_String_CaseCmp(Name, Entry.Name); }

// FNV-1a over the name folded as tvxi_String_CaseCmp folds it, so that names equal under
// ModelCompare meet in one chain.
uint32_t Config_Hash(const char *Name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(Name); *c; ++c) {
        hash ^= *c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c;
        hash *= 16777619u;
    }
    return hash;
}

void Config_Place(uint32_t Entry)
{
    const size_t mask = Configs.Slots.size() - 1;
    size_t at = Config_Hash(Configs.ModelList[Entry].Name) & mask;
    while (Configs.Slots[at])
        at = (at + 1) & mask;
    Configs.Slots[at] = Entry + 1;
}

// Appends a name to the list; its place in the slots is made first, so that a failed
// growth leaves the list as it was.
void Config_Insert(const ModelEntry &Entry)
{
    TVX_ASSERT(Configs.ModelList.size() < UINT32_MAX - 1);
    if ((Configs.ModelList.size() + 1) * 2 > Configs.Slots.size()) {
        std::vector<uint32_t> slots(std::max<size_t>(64, Configs.Slots.size() * 2), 0);
        Configs.Slots.swap(slots);
        for (uint32_t e = 0; e < Configs.ModelList.size(); ++e)
            Config_Place(e);
    }
    Configs.ModelList.push_back(Entry);
    Config_Place(static_cast<uint32_t>(Configs.ModelList.size() - 1));
}

// A name's entry with the texts of its record.
struct ModelView {
    const char *Name;
    const char *KvlFile;
    const char *PhysicalName;
    const char *MdlVersion;
    uint32_t TemplateIndex;
};

ModelView Config_View(size_t Entry)
{
    const ModelEntry &e = Configs.ModelList[Entry];
    return {e.Name, Configs.KvlNameList[e.Record], Configs.PhysicalList[e.Record], Configs.MdlVersionList[e.Record],
            e.TemplateIndex};
}

// Counts the releases of the list, so that a lookup that called out (a model's template
// entry may end the session) knows whether its entry still exists.
uint64_t ConfigGeneration = 0;

bool Config_HasControl(const std::string &Name)
{
    for (unsigned char c : Name)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Queues a fault of a configuration or description file in the words that the
// administration tool's check reports too.
void Config_SendFault(const SubsKvlFault &Fault)
{
    tvxi_Message_ModelServiceSend(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, Fault.code, 0, TVX_MODEL_NONE,
                                  Fault.text.c_str());
}

// The entry of a logical name, or SIZE_MAX.
size_t Config_Find(const char *Name)
{
    if (!Name || Configs.Slots.empty())
        return SIZE_MAX;
    const size_t mask = Configs.Slots.size() - 1;
    for (size_t at = Config_Hash(Name) & mask; Configs.Slots[at]; at = (at + 1) & mask) {
        const uint32_t entry = Configs.Slots[at] - 1;
        if (ModelCompare(Name, Configs.ModelList[entry]) == 0)
            return entry;
    }
    return SIZE_MAX;
}

// Appends a (physical name, version, configuration file) record to the parallel lists,
// which keep one length even when memory runs out in the middle.
uint32_t Config_AddRecord(const char *KvlFile, const std::string &Physical, const std::string &Version)
{
    const char *physical = Config_Keep(Physical);
    const char *version = Config_Keep(Version);
    for (std::vector<const char *> *list : {&Configs.PhysicalList, &Configs.MdlVersionList, &Configs.KvlNameList})
        if (list->size() == list->capacity())
            list->reserve(std::max<size_t>(16, list->capacity() * 2));
    Configs.PhysicalList.push_back(physical);
    Configs.MdlVersionList.push_back(version);
    Configs.KvlNameList.push_back(KvlFile);
    return static_cast<uint32_t>(Configs.PhysicalList.size() - 1);
}

// One "%MOD" record: Words are the physical name, the version and the aliases.  The
// physical name and every alias not yet defined become names of that version.  Returns the
// number of names added.
uint32_t AddModel(const char *KvlFile, const std::vector<std::string> &Words)
{
    TVX_ASSERT(Words.size() >= 2);
    TVX_PRIVATE_ENTER("AddModel", "('%s', %zu, '%s')\n", tvxi_Text(KvlFile), Words.size(), Words[0].c_str());
    uint32_t record = TVX_MODEL_NONE;
    uint32_t added = 0;
    for (size_t w = 0; w < Words.size(); w = (w == 0 ? 2 : w + 1)) {
        if (Config_Find(Words[w].c_str()) != SIZE_MAX)
            continue;
        if (record == TVX_MODEL_NONE)
            record = Config_AddRecord(KvlFile, Words[0], Words[1]);
        const char *name = w == 0 ? Configs.PhysicalList[record] : Config_Keep(Words[w]);
        Config_Insert({name, record, TVX_MODEL_NONE});
        ++added;
    }
    TVX_PRIVATE_EXIT("AddModel", "(XX, XX, XX) %u\n", added);
    return added;
}

// Reads one configuration file: 1 when it was opened (*Added names added), else 0.  The
// records are taken as the tokenizer reads them.
int CheckKvl(const char *FileName, uint32_t *Added)
{
    *Added = 0;
    const ConfigFile file(tvxi_Path_OpenForRead(FileName));
    if (!file)
        return 0;
    TVX_PRIVATE_ENTER("CheckKvl", "('%s')\n", FileName);
    const char *kvlFile = nullptr;
    SubsKvlRules rules(FileName, TVX_PLATFORM);
    tvxi_Config_GetMdlTokens(file.get(), FileName, kSubsKvlKeyCount, kSubsKvlKeys, [&](const ConfigRecord &r) {
        const SubsKvlVerdict verdict = rules.judge(r.Line, kSubsKvlKeys[r.KeyIndex], r.Args);
        if (verdict.fault)
            Config_SendFault(*verdict.fault);
        if (!verdict.take)
            return;
        if (!kvlFile)
            kvlFile = Configs.Texts.Keep(FileName, std::strlen(FileName));
        *Added += AddModel(kvlFile, r.Args);
    });
    TVX_PRIVATE_EXIT("CheckKvl", "(XX) %u\n", *Added);
    return 1;
}

// Reads one file of the search; under TracePath each file read is reported with the
// number of names it added.
int Config_ReadFile(const char *FileName)
{
    uint32_t added = 0;
    if (!CheckKvl(FileName, &added))
        return 0;
    if (tvxi_Session_Flags & kFlagTracePath)
        tvxi_Message_Send(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 120, 0, TVX_MODEL_NONE,
                          subs_quote(FileName, kSubsQuotePathLimit).c_str(), added);
    return 1;
}

std::string Config_Join(uint32_t Count, const char *const *List)
{
    std::string joined;
    for (uint32_t i = 0; i < Count && List; ++i)
        joined += (i ? ":" : "") + std::string(tvxi_Text(List[i]));
    return joined;
}

// A name of the form model:version (the first colon splits it) that no file configures:
// the whole name and, when not configured yet, the model part become names of that
// version.  The entry of the whole name, or SIZE_MAX.
size_t OverrideKvl(const char *Name)
{
    const char *colon = std::strchr(Name, ':');
    if (!colon || colon == Name || colon[1] == '\0')
        return SIZE_MAX;
    std::string model(Name, colon);
    std::string version(colon + 1);
    if (model.size() > kMaxWordLength || version.size() > kMaxWordLength || !tvxi_Path_IsSafeName(model.c_str()) ||
        !tvxi_Path_IsSafeName(version.c_str())) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 10, 0, TVX_MODEL_NONE,
                          "that requests a model name", "ModelName", subs_quote(Name).c_str());
        return SIZE_MAX;
    }
    AddModel(kNoKvlFile, {model, version, Name});
    return Config_Find(Name);
}

// The letter of an application type in the messages about model libraries.
char Config_AppLetter(uint32_t ApplicationType)
{
    switch (ApplicationType) {
    case TVX_APP_FAULT: return 'F';
    case TVX_APP_TIMING: return 'T';
    case TVX_APP_GENERAL: return 'G';
    default: return 'L';
    }
}

// Loads the library of a usable template whose library is not loaded; a library that
// cannot be found or loaded makes the template unusable for the rest of the session.
void Config_LoadLibrary(uint32_t Template, const ModelView &Entry, uint32_t ApplicationType)
{
    TemplateRecord &t = tvxi_Templates.Records[Template];
    char *dir = tvxi_Path_GetMlbDir(t.ModelDirectory, t.LibraryFile);
    if (!dir) {
        t.State = kTemplateUnusable;
        char *platformDir = tvxi_Path_GetModelPlatformDir(t.ModelDirectory);
        char *libDir = tvxi_Path_GetLibDir();
        const std::string library = subs_quote(tvxi_Text(t.LibraryFile));
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 123, 0, TVX_MODEL_NONE,
                          subs_quote(Entry.KvlFile, kSubsQuotePathLimit).c_str(), Entry.Name, Entry.MdlVersion,
                          subs_quote(tvxi_Text(t.MdlFile), kSubsQuotePathLimit).c_str(), library.c_str(),
                          Config_AppLetter(ApplicationType), library.c_str(),
                          subs_quote(platformDir, kSubsQuotePathLimit).c_str(),
                          subs_quote(tvxi_Text(libDir), kSubsQuotePathLimit).c_str());
        TVX_FREE(platformDir);
        TVX_FREE(libDir);
        return;
    }
    tvk_TemplateEntry_fn entry = tvxi_Template_Load(dir, t.LibraryFile, t.EntrySymbol);
    TVX_FREE(dir);
    TemplateRecord &loaded = tvxi_Templates.Records[Template]; // the table may have moved
    if (entry)
        loaded.EntryAddress = entry;
    else
        loaded.State = kTemplateUnusable;
}

} // namespace

int tvxi_Config_GetMdlTokens(FILE *Stream, const char *FileName, uint32_t KeyCount, const char *const *Keys,
                             const ConfigVisit &Visit)
{
    TVX_ASSERT(Stream && Keys && KeyCount > 0);
    for (uint32_t k = 0; k < KeyCount; ++k)
        TVX_ASSERT(Keys[k] && std::strlen(Keys[k]) == kSubsRecordKeyLength && Keys[k][0] == '%');
    TVX_SHARED_ENTER("tvxi_Config_GetMdlTokens", "(%p, '%s', %u, %p)\n", static_cast<void *>(Stream),
                     tvxi_Text(FileName), KeyCount, static_cast<const void *>(Keys));
    const std::string name = tvxi_Text(FileName);
    long lineNumber = 0;
    const SubsLineReader::Result read = subs_read_records(
        Stream, KeyCount, Keys, [&](SubsRecord &&r) { Visit(ConfigRecord{r.line, r.key, std::move(r.args)}); },
        [&](uint32_t Line, const char *Key, const std::string &Reason) {
            Config_SendFault({122, subs_record_refusal_text(name, Line, Key, Reason)});
        },
        &lineNumber);
    if (read != SubsLineReader::End)
        Config_SendFault({0, subs_records_unread_text(name, read, lineNumber)});
    const int whole = read == SubsLineReader::End ? 1 : 0;
    TVX_SHARED_EXIT("tvxi_Config_GetMdlTokens", "(XX, XX, XX, XX) %d\n", whole);
    return whole;
}

int tvxi_Config_GetMdlTokens(FILE *Stream, const char *FileName, uint32_t KeyCount, const char *const *Keys,
                             std::vector<ConfigRecord> *Records)
{
    TVX_ASSERT(Records);
    return tvxi_Config_GetMdlTokens(Stream, FileName, KeyCount, Keys,
                                    [Records](const ConfigRecord &r) { Records->push_back(r); });
}

int tvxi_Config_FindKvlFiles(const char *Root, uint32_t Count, char *const *Files)
{
    if (!Configs.ModelList.empty())
        return 1;
    TVX_SHARED_ENTER("tvxi_Config_FindKvlFiles", "('%s', %u, %p)\n", tvxi_Text(Root), Count,
                     static_cast<const void *>(Files));
    const SessionRecord &s = tvxi_Session;
    if (tvxi_Session_Flags & kFlagTracePath) {
        std::string searchPath = Config_Join(s.SearchPathCount, s.SearchPathList);
        std::string kvlConfig = Config_Join(Count, Files);
        tvxi_Message_Send(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 141, 0, TVX_MODEL_NONE, Root ? Root : kNotSet,
                          searchPath.empty() ? kNotSet : searchPath.c_str(),
                          kvlConfig.empty() ? kNotSet : kvlConfig.c_str());
    }
    // A listed file that cannot be read would silently change which models are used.
    for (uint32_t i = 0; i < Count && Files; ++i)
        if (Files[i] && !Config_ReadFile(Files[i]))
            tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_OTHER, 89, 0, TVX_MODEL_NONE,
                              subs_quote(Files[i], kSubsQuotePathLimit).c_str());
    if (Root) {
        std::string rootFile = std::string(Root) + "/data/" TVX_PLATFORM ".kvl";
        if (!Config_ReadFile(rootFile.c_str()))
            tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 89, 0, TVX_MODEL_NONE,
                              subs_quote(rootFile, kSubsQuotePathLimit).c_str());
    }
    int found = Configs.ModelList.empty() ? 0 : 1;
    if (!found)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 121, 0, TVX_MODEL_NONE);
    TVX_SHARED_EXIT("tvxi_Config_FindKvlFiles", "(XX, XX, XX) %d\n", found);
    return found;
}

uint32_t tvxi_Config_AliasGetTemplate(const char *LogicalName, uint32_t ApplicationType)
{
    TVX_SHARED_ENTER("tvxi_Config_AliasGetTemplate", "('%s', %#x)\n", tvxi_Text(LogicalName), ApplicationType);
    // A name that no configuration can hold is refused with its reason, Verbose or not.
    if (LogicalName && (std::strlen(LogicalName) > kMaxNameLength || Config_HasControl(LogicalName))) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 10, 0, TVX_MODEL_NONE,
                          "that requests a model name", "ModelName", subs_quote(LogicalName).c_str());
        TVX_SHARED_EXIT("tvxi_Config_AliasGetTemplate", "(XX, XX) %#x\n", TVX_MODEL_NONE);
        return TVX_MODEL_NONE;
    }
    size_t at = Config_Find(LogicalName);
    if (at == SIZE_MAX && LogicalName)
        at = OverrideKvl(LogicalName);
    if (at == SIZE_MAX) {
        if (tvxi_Session_Flags & kFlagVerbose)
            tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 134, 0, TVX_MODEL_NONE,
                              subs_quote(tvxi_Text(LogicalName)).c_str());
        TVX_SHARED_EXIT("tvxi_Config_AliasGetTemplate", "(XX, XX) %#x\n", TVX_MODEL_NONE);
        return TVX_MODEL_NONE;
    }
    // Entries never move and their texts stay in place until the list is released, which a
    // model's entry called from here might do: after each call out the generation says
    // whether the entry is still there.
    const uint64_t generation = ConfigGeneration;
    const ModelView entry = Config_View(at);
    uint32_t index = entry.TemplateIndex;
    if (index == TVX_MODEL_NONE) {
        index = tvxi_Template_SearchTable(entry.PhysicalName, entry.MdlVersion);
        if (index == TVX_MODEL_NONE) {
            char *mdlPath = nullptr;
            char *modelDir = nullptr;
            const ConfigFile mdl(tvxi_Path_OpenMdl(entry.Name, entry.PhysicalName, entry.MdlVersion, entry.KvlFile,
                                                   &mdlPath, &modelDir));
            if (mdl)
                index = tvxi_Template_Create(entry.Name, entry.PhysicalName, entry.MdlVersion, mdl.get(), mdlPath,
                                             ApplicationType, modelDir);
        }
        if (generation == ConfigGeneration)
            Configs.ModelList[at].TemplateIndex = index;
    }
    uint32_t result = TVX_MODEL_NONE;
    if (index < tvxi_Templates.Count && generation == ConfigGeneration) {
        const TemplateRecord &t = tvxi_Templates.Records[index];
        if (t.State != kTemplateUnusable && !t.EntryAddress)
            Config_LoadLibrary(index, entry, ApplicationType);
        if (tvxi_Templates.Records[index].State == kTemplateUsable)
            result = index;
    }
    TVX_SHARED_EXIT("tvxi_Config_AliasGetTemplate", "(XX, XX) %#x\n", result);
    return result;
}

uint32_t tvxi_Config_AliasGetName(const char *LogicalName, const char **Name, const char **PhysicalName,
                                  const char **Version, const char **KvlFile)
{
    for (const char **out : {Name, PhysicalName, Version, KvlFile})
        if (out)
            *out = nullptr;
    size_t at = Config_Find(LogicalName);
    if (at == SIZE_MAX)
        return TVX_MODEL_NONE;
    const ModelView e = Config_View(at);
    if (Name)
        *Name = e.Name;
    if (PhysicalName)
        *PhysicalName = e.PhysicalName;
    if (Version)
        *Version = e.MdlVersion;
    if (KvlFile)
        *KvlFile = e.KvlFile;
    bool usable = e.TemplateIndex < tvxi_Templates.Count && tvxi_Templates.Records[e.TemplateIndex].State == kTemplateUsable;
    return usable ? e.TemplateIndex : TVX_MODEL_NONE;
}

void tvxi_Config_GetPhysicalNames(uint32_t *Count, const char *const **PhysicalNames, const char *const **Versions)
{
    size_t count = Configs.PhysicalList.size();
    if (Count)
        *Count = static_cast<uint32_t>(count);
    if (PhysicalNames)
        *PhysicalNames = count ? Configs.PhysicalList.data() : nullptr;
    if (Versions)
        *Versions = count ? Configs.MdlVersionList.data() : nullptr;
}

void tvxi_Config_Release()
{
    Configs = ConfigState{};
    ++ConfigGeneration;
}
