// VxSupport: the model support services.
//
// Owns the environment keys a model may read and the session's shared memory blocks.
// Offers the sixteen support services of the service table: environment texts, the model
// loader (over the template module's registry of loaded libraries), the model's data
// pointers and function references, the call-throughs to the host's simulator callbacks,
// and named memory blocks shared by the models of a session.  Never closes a library,
// never hands out a shared-memory handle twice in one session, never writes past the
// instance-name buffer, and never ends the process: every failure is a queued message
// and a 0 result.

#include "VxSupport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Callback.h"
#include "Config.h"
#include "Message.h"
#include "Model.h"
#include "ModelIntf.h"
#include "Path.h"
#include "Session.h"
#include "Standards.h"
#include "Template.h"
#include "VxIntf.h"
#include "VxServices.h"
#include "VxTrace.h"
#include "tvk.h"

namespace {

// Runs the service calls a loaded model makes back into the library, each in the same frame:
// preset the outputs, check the key, write the enter line, check the arguments, do the work, write
// a log record and then the exit line. All but txvr_Loader_GetReferenceCount, txvr_Loader_Unload
// and txvr_SharedMem_Ctl refuse a dead key before tracing, because the work needs the model's
// record or is done on its behalf. The helpers in the unnamed namespace do the work and queue the
// complaints, while the exported functions handle outputs, trace and log. The shared memory list
// and its handle counter are the state kept here between calls, and they last until
// tvxi_VxSupport_SessionRelease.
const char *const kNullPointer = "<Null Pointer>";

// Log and exit lines pass texts to a "%s" format, where a null pointer is undefined behaviour, so
// a null is shown as a marker instead.
const char *LogText(const char *Text) { return Text ? Text : kNullPointer; }

// Indexes the record table without a check: call it only once the key is known to be live.
ModelRecord &Support_Model(uint32_t ServiceKey) { return tvxi_Models.Records[ServiceKey]; }

// Goes from the model to its template by the index stored in the model's record, so the same
// precondition holds as for Support_Model.
TemplateRecord &Support_Template(uint32_t ServiceKey)
{
    const uint32_t tpl = Support_Model(ServiceKey).Template;
    TVX_ASSERT(tpl < tvxi_Templates.Count);
    return tvxi_Templates.Records[tpl];
}

// ---- Environment texts ----

// What a key's value is read from.
struct EnvContext {
    // Both members are references into the record tables, so a context is built for one look-up
    // and must not be kept.
    const ModelRecord &Model;
    const TemplateRecord &Template;
};

// The kind matters only when a key's value turns out to be null; a value that is present is
// returned in the same way for each kind.
enum class EnvKind {
    Plain,           // any value, none included
    LoaderRecord,    // none: the template has no %LLB record (message 124)
    ApplicationType, // none: the session's type has no name here (a complaint)
};

// Value is a plain function pointer, so a lambda used in the table must not capture anything and
// gets what it needs from the EnvContext.
struct EnvKey {
    const char *Name;
    EnvKind Kind;
    const char *(*Value)(const EnvContext &);
};

// The names of the session's application type, tested bit by bit in this order.
struct ApplicationTypeName {
    uint32_t Bit;
    const char *Name;
};
// The order decides the answer when several bits are set: a session type holding both
// TVX_APP_LOGIC and TVX_APP_TIMING is reported as "TVX_APP_LOGIC".
constexpr ApplicationTypeName ApplicationTypes[] = {
    {TVX_APP_LOGIC, "TVX_APP_LOGIC"},
    {TVX_APP_FAULT, "TVX_APP_FAULT"},
    {TVX_APP_GENERAL, "TVX_APP_GENERAL"},
    {TVX_APP_TIMING, "TVX_APP_TIMING"},
};

// Returns the name of the first table entry whose bit is set in the session's type. Null means
// that no bit matched, which EnvString_Find turns into a refusal of the key.
const char *Env_ApplicationType(const EnvContext &)
{
    for (const ApplicationTypeName &type : ApplicationTypes) {
        if (tvxi_Session_GetApplicationType() & type.Bit)
            return type.Name;
    }
    return nullptr;
}

// Looks the version up by the model's logical name. The pointer starts as null, so when the
// look-up stores nothing the caller gets a null value, which counts as success for a Plain key.
const char *Env_ModelVersion(const EnvContext &C)
{
    const char *version = nullptr;
    tvxi_Config_AliasGetName(C.Model.LogicalName, nullptr, nullptr, &version, nullptr);
    return version;
}

// Searched in this order, letter case ignored.
const EnvKey EnvNames[] = {
    {"ApplicationName", EnvKind::Plain, [](const EnvContext &) { return tvxi_Session_GetApplicationName(); }},
    {"ApplicationType", EnvKind::ApplicationType, Env_ApplicationType},
    {"Commands", EnvKind::Plain, [](const EnvContext &C) -> const char * { return C.Template.CommandText; }},
    {"LibDir", EnvKind::Plain, [](const EnvContext &) { return tvxi_Session_GetLibDir(); }},
    {"KvlConfig", EnvKind::Plain, [](const EnvContext &) { return tvxi_Session_GetKvlConfig(); }},
    {"LoaderLibFileName", EnvKind::LoaderRecord,
     [](const EnvContext &C) -> const char * { return C.Template.LoaderFile; }},
    {"LoaderLibFuncName", EnvKind::LoaderRecord,
     [](const EnvContext &C) -> const char * { return C.Template.LoaderSymbol; }},
    {"MdlFilePath", EnvKind::Plain, [](const EnvContext &C) -> const char * { return C.Template.MdlFile; }},
    {"ModelDir", EnvKind::Plain, [](const EnvContext &C) -> const char * { return C.Template.ModelDirectory; }},
    {"ModelName", EnvKind::Plain, [](const EnvContext &C) { return C.Model.LogicalName; }},
    {"ModelPlatformDir", EnvKind::Plain,
     [](const EnvContext &C) -> const char * { return C.Template.PlatformDirectory; }},
    {"ModelVersion", EnvKind::Plain, Env_ModelVersion},
    {"PhysicalName", EnvKind::Plain, [](const EnvContext &C) { return C.Template.PhysicalName; }},
    {"Platform", EnvKind::Plain, [](const EnvContext &) { return tvxi_Path_GetPlatform(); }},
    {"ProductRoot", EnvKind::Plain, [](const EnvContext &) { return tvxi_Session_GetProductRoot(); }},
    {"SearchPath", EnvKind::Plain, [](const EnvContext &) -> const char * { return tvxi_Session.SearchPath; }},
    {"OstrelVersion", EnvKind::Plain, [](const EnvContext &) { return "v1.0"; }},
};
// Stops the build when a key is added or dropped without changing the number here.
static_assert(sizeof EnvNames / sizeof EnvNames[0] == 17, "seventeen environment keys");

// Shared by the finder, which puts it into complaints, and by the service, which puts it into
// trace lines.
const char *const kGetEnvString = "txvr_Model_GetEnvString";

// Finds EnvName and puts its value into *Value; 1 unless a complaint was made.
int EnvString_Find(uint32_t ServiceKey, const char *EnvName, const char **EnvValue, const char **Value)
{
    int result = 1;
    // Both pointers are tested before returning, so one call with two null arguments queues two
    // messages.
    if (!EnvName)
        result = BadStringArg(ServiceKey, kGetEnvString, "EnvName", nullptr);
    if (!EnvValue)
        result = BadStringArg(ServiceKey, kGetEnvString, "EnvValue", nullptr);
    if (!result)
        return 0;
    // Stays null when no table entry matches, which is how an unknown name is recognised below.
    const EnvKey *key = nullptr;
    for (const EnvKey &candidate : EnvNames) {
        // The first match wins, and because case is ignored "modeldir" and "ModelDir" find the
        // same entry.
        if (tvxi_String_CaseCmp(EnvName, candidate.Name) == 0) {
            key = &candidate;
            break;
        }
    }
    // Here EnvName is not null, so the message can show the name that was not recognised.
    if (!key)
        return BadStringArg(ServiceKey, kGetEnvString, "EnvName", EnvName);
    const TemplateRecord &tpl = Support_Template(ServiceKey);
    *Value = key->Value(EnvContext{Support_Model(ServiceKey), tpl});
    if (*Value)
        return 1;
    if (key->Kind == EnvKind::LoaderRecord)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 124, 0, TVX_MODEL_NONE, tvxi_Text(tpl.MdlFile),
                          "LLB", ": the '.mdl' file is corrupted");
    // The complaint names the key itself, since the value is missing because of the session's type
    // and not because of an argument.
    if (key->Kind == EnvKind::ApplicationType)
        return BadStringArg(ServiceKey, kGetEnvString, "EnvName", EnvName);
    // A Plain key without a value is a success: the model gets 1 and a null text, so it has to
    // test the text before using it.
    return 1;
}

// ---- Function references ----

// Writes one "    name = function" line per given entry after an enter or exit line.
void FunctionRef_TraceEntries(uint32_t NamesCount, const char *const *Names, uint32_t PtrsCount,
                              const tvx_Function *Ptrs)
{
    // txvr_Model_SetFunctionRef traces its entries before the arrays are checked, so null arrays
    // have to be accepted here.
    if (!Names || !Ptrs)
        return;
    // The two counts come from the caller and may differ; only full pairs are printed. With 3
    // names and 2 pointers, two lines are written and the third name is left out.
    const uint32_t count = NamesCount < PtrsCount ? NamesCount : PtrsCount;
    for (uint32_t i = 0; i < count; ++i)
        tvxi_VxTrace_Send("    %s = %p\n", LogText(Names[i]), reinterpret_cast<void *>(Ptrs[i]));
}

// Builds a single log line from several writes, so it must run only after tvxi_VxServices_StartLog
// has started the record. The full name list and the full pointer list are each written with their
// own count.
void FunctionRef_Log(const char *Mnemonic, uint32_t NamesCount, const char *const *Names, uint32_t PtrsCount,
                     const tvx_Function *Ptrs, int Result)
{
    tvxi_MLog_Write("%s ", Mnemonic);
    tvxi_MLog_WriteNameList(NamesCount, Names);
    tvxi_MLog_Write(",");
    tvxi_MLog_WriteVNList(PtrsCount, Ptrs);
    tvxi_MLog_Write("%s\n", tvxi_MLog_Mark(static_cast<uint32_t>(Result)));
}

// A null array with a non-zero count is refused like any null argument; 1 when both are
// usable.
int FunctionRef_CheckArrays(uint32_t ServiceKey, const char *Service, uint32_t NamesCount, const void *Names,
                            uint32_t PtrsCount, const void *Ptrs)
{
    // A null array is accepted when its count is 0. NamesCount 0 with null Names passes, while
    // NamesCount 2 with null Names is refused; both arrays are tested, so both can be reported.
    int result = 1;
    if (NamesCount && !Names)
        result = BadStringArg(ServiceKey, Service, "Names", nullptr);
    if (PtrsCount && !Ptrs)
        result = BadStringArg(ServiceKey, Service, "Ptrs", nullptr);
    return result;
}

// Replaces the model's own entries of the given names and binds the model again for the
// session's type, in vectors of its own.  A failure leaves the model's entries as they
// were, so that what it gets back from txvr_Model_GetFunctionRef is what is called.
int FunctionRef_Replace(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names, uint32_t PtrsCount,
                        const tvx_Function *Ptrs)
{
    // Has to come before the copies below, so that they are taken from the same vectors that the
    // later steps change and a failure restores.
    tvxi_ModelIntf_OwnVectors(ServiceKey);
    // Copies by value, not pointers: the next steps may change the vectors in place, and a saved
    // pointer would then show the changed entries.
    const EntryVector savedRaw = *Support_Model(ServiceKey).RawEntries;
    const EntryVector savedCall = *Support_Model(ServiceKey).CallVector;
    InterfaceVersion version{};
    // Type 0: no entry is required, so none is reported missing.  The model is asked for
    // its version again, and may release itself meanwhile.
    uint32_t ok = tvxi_VxIntf_CopyVxMEPs(ServiceKey, 0, NamesCount, Names, PtrsCount, Ptrs, &version);
    // Once the model has released itself its record must not be touched, so this returns before
    // the binding and also before the restore, which would write through pointers of a record no
    // longer in use.
    if (!tvxi_Model_InUse(ServiceKey))
        return 0;
    // The second step uses the session's real type, unlike the 0 above, so entries required for
    // that type are checked on the merged result and not on the few names passed in.
    if (ok)
        ok = tvxi_ModelIntf_MapMEPs(ServiceKey, tvxi_Session_GetApplicationType(), &version);
    // Reached with a failure of either step. Both vectors go back together, because the call
    // vector is derived from the raw entries and the two must match.
    if (!ok) {
        *Support_Model(ServiceKey).RawEntries = savedRaw;
        *Support_Model(ServiceKey).CallVector = savedCall;
        // The faulty copies made since the model took its own vectors share them, and
        // the binding just refused has renewed their loops from the stubs it left.
        tvxi_Model_RenewLoops();
    }
    return ok ? 1 : 0;
}

// ---- Shared memory ----

constexpr int32_t kNoHandle = -2;
// The only Flag value that txvr_SharedMem_Get and txvr_SharedMem_Attach accept.
constexpr uint32_t kSharedMemFlag = 1;
// The only Command that txvr_SharedMem_Ctl accepts.
constexpr uint32_t kSharedMemRelease = 0;

// Frees a block's data (from calloc or realloc).
struct SharedMemFree {
    void operator()(void *Data) const { std::free(Data); }
};

// One named block.  Its data lies outside the checked heap: the models own what they
// write there, and the library never checks addresses inside it.  The block owns its
// data, so that blocks a host never released go with the list when the process exits.
struct SharedMemBlock {
    // A copy of the caller's key, so the model may free or reuse its text after the call.
    std::string Name;
    // The value of NextHandle when the block was created; it stays the same when the data grows or
    // moves.
    int32_t Handle;
    uint32_t UseCount;    // successful Get calls not yet released
    uint32_t AttachCount; // attachments not yet detached
    // Bytes allocated at Data. It is never 0, because a block is created only for a non-zero size,
    // and afterwards it only grows.
    uint32_t Size;
    std::unique_ptr<void, SharedMemFree> Data;
};

// Adding or erasing a block may move the others, so a pointer returned by the find functions is
// good only until the list next changes.
std::vector<SharedMemBlock> SharedMemList; // in creation order
// Advances only after a block has been added, so a failed creation uses up no handle.
uint32_t NextHandle = 0;                   // never handed out twice in one session

const char *const kSharedMemGet = "txvr_SharedMem_Get";
const char *const kSharedMemCtl = "txvr_SharedMem_Ctl";

// Compares the whole name with case respected, unlike the environment keys. Name must not be null,
// which txvr_SharedMem_Get checks first.
SharedMemBlock *SharedMem_FindByName(const char *Name)
{
    for (SharedMemBlock &block : SharedMemList) {
        if (block.Name == Name)
            return &block;
    }
    return nullptr;
}

// A handle whose block has been freed finds nothing, since later blocks get higher handles.
SharedMemBlock *SharedMem_FindByHandle(int32_t Handle)
{
    for (SharedMemBlock &block : SharedMemList) {
        if (block.Handle == Handle)
            return &block;
    }
    return nullptr;
}

// A block size the allocator cannot give fails the call, whatever the model asked for.
int SharedMem_NoMemory(uint32_t ServiceKey, const char *Service)
{
    // Returns 0 so that a caller can report and fail in one statement, as the other complaint
    // helpers do.
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 2, 0, ServiceKey, Service);
    return 0;
}

// Attached models hold the block's address: it may neither grow nor go.
int SharedMem_StillAttached(uint32_t ServiceKey, const char *Service)
{
    // The key may be dead here, since txvr_SharedMem_Ctl does not refuse one. The message then
    // uses format 0 instead of the format 3 used for a live model.
    const uint32_t format = tvxi_VxServices_IsLiveKey(ServiceKey) ? 3 : 0;
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 132, format, ServiceKey, Service);
    return 0;
}

// Finds, grows or creates the block Key; *Handle gets its handle (it stays -2 when Size
// is 0 and no block exists).
int SharedMem_Get(uint32_t ServiceKey, const char *Key, uint32_t Size, int32_t *Handle)
{
    if (SharedMemBlock *block = SharedMem_FindByName(Key)) {
        // Size is a minimum. Asking for 16 bytes of a 64-byte block, or for 0, returns the block
        // as it is; only a larger size makes it grow.
        if (Size > block->Size) {
            // realloc may move the data, which would leave attached models with a dangling
            // address.
            if (block->AttachCount > 0)
                return SharedMem_StillAttached(ServiceKey, kSharedMemGet);
            // When realloc fails the old data stays valid and still belongs to the block, so the
            // early return leaves the block and its counts as they were.
            void *grown = std::realloc(block->Data.get(), Size);
            if (!grown)
                return SharedMem_NoMemory(ServiceKey, kSharedMemGet);
            // Ownership has to be dropped before reset: otherwise reset would free the old address
            // a second time, or free the grown data itself when realloc kept it in place.
            static_cast<void>(block->Data.release()); // realloc freed or kept it
            block->Data.reset(grown);
            // realloc leaves the added bytes undefined, so they are cleared to match a block fresh
            // from calloc. Growing from 16 to 64 bytes clears 48 bytes from offset 16. This needs
            // the old size, so it comes before Size is updated.
            std::memset(static_cast<char *>(grown) + block->Size, 0, Size - block->Size);
            block->Size = Size;
        }
        // Counted only after any growth has succeeded, so a refused call leaves no use that
        // somebody would have to release.
        ++block->UseCount;
        *Handle = block->Handle;
        return 1;
    }
    // Lets a model ask whether a block exists without creating it. As the result is 1 either way,
    // the caller has to look at the handle to tell.
    if (Size == 0)
        return 1;
    // Zeroed memory, so the first model to attach reads zeros.
    void *data = std::calloc(1, Size);
    if (!data)
        return SharedMem_NoMemory(ServiceKey, kSharedMemGet);
    const auto handle = static_cast<int32_t>(NextHandle);
    // Takes ownership before anything can throw, so the data is freed if copying the name or
    // growing the list fails.
    std::unique_ptr<void, SharedMemFree> owned(data);
    try {
        // A new block starts with one use, for the caller, and no attachment: getting a block and
        // attaching to it are counted separately.
        SharedMemList.push_back(SharedMemBlock{Key, handle, 1, 0, Size, std::move(owned)});
    } catch (const std::bad_alloc &) {
        // The exception must end here, since the caller is a model reached through a C interface;
        // it becomes the same message and 0 as a failed calloc.
        return SharedMem_NoMemory(ServiceKey, kSharedMemGet);
    }
    ++NextHandle;
    *Handle = handle;
    return 1;
}

// Releases one use of the block Handle; the last use frees it.
int SharedMem_Release(uint32_t ServiceKey, int32_t Handle)
{
    // Also catches a second release of a block whose last use is gone, because its handle is no
    // longer in the list.
    SharedMemBlock *block = SharedMem_FindByHandle(Handle);
    if (!block)
        return BadIntArg(ServiceKey, kSharedMemCtl, "Handle", static_cast<uint32_t>(Handle));
    // Tested before the use count, so even a release that would not free the block is refused.
    // With UseCount 2 and AttachCount 1 the call fails and UseCount stays 2.
    if (block->AttachCount > 0)
        return SharedMem_StillAttached(ServiceKey, kSharedMemCtl);
    // A block obtained three times goes 3, 2, 1 on the first two releases, and the third one
    // removes it.
    if (block->UseCount > 1) {
        --block->UseCount;
        return 1;
    }
    // The pointer's distance from the start of the vector gives the element's index. Erasing
    // destroys the block, which frees its data, and moves later blocks down, so the pointer must
    // not be used afterwards.
    SharedMemList.erase(SharedMemList.begin() + (block - SharedMemList.data()));
    return 1;
}

} // namespace

// Frees the blocks whatever their use and attachment counts say, so addresses from
// txvr_SharedMem_Attach end with the session. Handles start again at 0, so a handle kept from an
// earlier session may name a different block in the next one.
void tvxi_VxSupport_SessionRelease()
{
    SharedMemList.clear();
    SharedMemList.shrink_to_fit();
    NextHandle = 0;
}

// ---- Environment texts ----

int txvr_Model_GetEnvString(uint32_t ServiceKey, const char *EnvName, const char **EnvValue)
{
    // Cleared before the key is checked, so the caller finds null and not an old pointer after any
    // refusal.
    if (EnvValue)
        *EnvValue = nullptr;
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kGetEnvString, ServiceKey);
    // Asked once and kept, so that an enter line is matched by an exit line even if the trace
    // state changes during the call.
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kGetEnvString, "(%#x, '%s', %p)\n", ServiceKey, tvxi_Text(EnvName),
                                static_cast<void *>(EnvValue));
    // Held in a local variable so that the log and exit lines can print it even when EnvValue is
    // null.
    const char *value = nullptr;
    const int result = EnvString_Find(ServiceKey, EnvName, EnvValue, &value);
    if (EnvValue)
        *EnvValue = value;
    // Written after the work because the record carries the value and the result; refused
    // arguments are logged too.
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SMGES '%s','%s'%s\n", LogText(EnvName), LogText(value),
                        tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kGetEnvString, "(XX, XX, '%s') %u\n", LogText(value), static_cast<unsigned>(result));
    return result;
}

// ---- Loader ----

int txvr_Loader_GetReferenceCount(uint32_t ServiceKey, const char *Symbol, uint32_t *ReferenceCount)
{
    // The count belongs to the symbol and no model record is read, so a dead key is not refused;
    // it only leaves out the trace and log lines.
    const char *const kName = "txvr_Loader_GetReferenceCount";
    if (ReferenceCount)
        *ReferenceCount = 0;
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, '%s', %p)\n", ServiceKey, tvxi_Text(Symbol),
                                static_cast<void *>(ReferenceCount));
    int result = 1;
    if (!Symbol)
        result = BadStringArg(ServiceKey, kName, "Symbol", nullptr);
    if (!ReferenceCount)
        result = BadStringArg(ServiceKey, kName, "ReferenceCount", nullptr);
    // Asks the registry only when both arguments are usable; otherwise the log and exit lines show
    // 0.
    const uint32_t count = result ? tvxi_Template_LoaderGetReferenceCount(Symbol) : 0;
    if (result)
        *ReferenceCount = count;
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SLGRC '%s',%u%s\n", LogText(Symbol), count, tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, %u) %u\n", count, static_cast<unsigned>(result));
    return result;
}

int txvr_Loader_Load(uint32_t ServiceKey, const char *FileDirPath, const char *FileName, const char *Symbol,
                     uint32_t *PrevLoaded, tvx_Function *LoadedFunction)
{
    const char *const kName = "txvr_Loader_Load";
    // Preset to 1 and the function to null, so these are the values a caller sees when the call is
    // refused or the file is missing.
    if (PrevLoaded)
        *PrevLoaded = 1;
    if (LoadedFunction)
        *LoadedFunction = nullptr;
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, '%s', '%s', '%s', %p, %p)\n", ServiceKey, tvxi_Text(FileDirPath),
                                tvxi_Text(FileName), tvxi_Text(Symbol), static_cast<void *>(PrevLoaded),
                                static_cast<void *>(LoadedFunction));
    int result = 1;
    // Each of the five pointers is tested on its own, so one call can report several faults.
    if (!FileDirPath)
        result = BadStringArg(ServiceKey, kName, "FileDirPath", nullptr);
    if (!FileName)
        result = BadStringArg(ServiceKey, kName, "FileName", nullptr);
    if (!Symbol)
        result = BadStringArg(ServiceKey, kName, "Symbol", nullptr);
    if (!PrevLoaded)
        result = BadStringArg(ServiceKey, kName, "PrevLoaded", nullptr);
    if (!LoadedFunction)
        result = BadStringArg(ServiceKey, kName, "LoadedFunction", nullptr);
    uint32_t prevLoaded = 1;
    tvx_Function address = nullptr;
    // Testing result first keeps null texts away from the file check. A missing file gets its own
    // message with the model, file and directory, and the loader is not called.
    if (result && !tvxi_Path_FileExists(FileDirPath, FileName)) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 96, 0, TVX_MODEL_NONE,
                          tvxi_Text(Support_Model(ServiceKey).LogicalName), FileName, FileDirPath);
        result = 0;
    } else if (result) {
        address = tvxi_Template_LoaderLoad(FileDirPath, FileName, Symbol, &prevLoaded);
        *PrevLoaded = prevLoaded;
        *LoadedFunction = address;
        // A null address from the loader makes the call fail, although both outputs have been
        // stored by then.
        result = address ? 1 : 0;
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SLL '%s','%s','%s',%u,%s%s\n", LogText(FileDirPath), LogText(FileName), LogText(Symbol),
                        prevLoaded, tvxi_MLog_VN(reinterpret_cast<void *>(address)),
                        tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX, XX, %u, %p) %u\n", prevLoaded, reinterpret_cast<void *>(address),
                               static_cast<unsigned>(result));
    return result;
}

int txvr_Loader_Unload(uint32_t ServiceKey, const char *Symbol)
{
    // As with the reference count, the work goes by symbol alone, so a dead key is not refused.
    // Only a null Symbol gives 0; what the loader does with the symbol does not change the result.
    const char *const kName = "txvr_Loader_Unload";
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, '%s')\n", ServiceKey, tvxi_Text(Symbol));
    int result = 1;
    if (!Symbol)
        result = BadStringArg(ServiceKey, kName, "Symbol", nullptr);
    else
        tvxi_Template_LoaderUnload(Symbol);
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SLU '%s'%s\n", LogText(Symbol), tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

// ---- Data pointers and function references ----

int txvr_Model_SetDataPtrs(uint32_t ServiceKey, void *TemplateData, void *ModelData)
{
    const char *const kName = "txvr_Model_SetDataPtrs";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p, %p)\n", ServiceKey, TemplateData, ModelData);
    // Every call into the model and every look-up by its data reads the model id from
    // the first word of its data.
    int result = 1;
    // Only ModelData is required; a null TemplateData is stored as given.
    if (!ModelData) {
        result = BadStringArg(ServiceKey, kName, "ModelData", nullptr);
    } else {
        uint32_t firstWord = 0;
        // Copies the bytes instead of reading through a cast pointer, which avoids alignment and
        // aliasing trouble. The model must have written its key there before the call, and at
        // least four bytes must be readable.
        std::memcpy(&firstWord, ModelData, sizeof firstWord);
        // The complaint shows the word that was found: data starting with 7, passed under key 5,
        // is refused with "7 (0x7)".
        if (firstWord != ServiceKey)
            result = BadIntArg(ServiceKey, kName, "ModelData", firstWord);
    }
    if (result) {
        // This goes into the template's record, which models of the same template share, so the
        // last successful call sets it for all of them.
        Support_Template(ServiceKey).TemplateData = TemplateData;
        Support_Model(ServiceKey).ModelData = ModelData;
        // Comes after both stores, so that the renewal sees the new data pointers.
        tvxi_Model_RenewLoop(ServiceKey);
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SMSDP %s\n", tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

int txvr_Model_SetFunctionRef(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names,
                              uint32_t PtrsCount, const tvx_Function *Ptrs)
{
    const char *const kName = "txvr_Model_SetFunctionRef";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced) {
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %u, %p, %u, %p)\n", ServiceKey, NamesCount,
                                static_cast<const void *>(Names), PtrsCount, static_cast<const void *>(Ptrs));
        // The pointers are inputs here, so they are listed right after the enter line, before the
        // call changes anything.
        FunctionRef_TraceEntries(NamesCount, Names, PtrsCount, Ptrs);
    }
    int result = FunctionRef_CheckArrays(ServiceKey, kName, NamesCount, Names, PtrsCount, Ptrs);
    if (result)
        result = FunctionRef_Replace(ServiceKey, NamesCount, Names, PtrsCount, Ptrs);
    // The model may have released itself during the replacement. Starting the log checks the key
    // again, so no record is written for a dead model.
    if (tvxi_VxServices_StartLog(ServiceKey))
        FunctionRef_Log("SMSFR", NamesCount, Names, PtrsCount, Ptrs, result);
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

int txvr_Model_GetFunctionRef(uint32_t ServiceKey, uint32_t NamesCount, const char *const *Names,
                              uint32_t PtrsCount, tvx_Function *Ptrs)
{
    const char *const kName = "txvr_Model_GetFunctionRef";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %u, %p, %u, %p)\n", ServiceKey, NamesCount,
                                static_cast<const void *>(Names), PtrsCount, static_cast<void *>(Ptrs));
    int result = FunctionRef_CheckArrays(ServiceKey, kName, NamesCount, Names, PtrsCount, Ptrs);
    // Reached only with usable arrays; any non-zero answer is turned into 1.
    if (result)
        result = tvxi_VxIntf_GetVxMEPs(ServiceKey, kName, NamesCount, Names, PtrsCount, Ptrs) ? 1 : 0;
    if (tvxi_VxServices_StartLog(ServiceKey))
        FunctionRef_Log("SMGFR", NamesCount, Names, PtrsCount, Ptrs, result);
    if (traced) {
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX, XX, XX) %u\n", static_cast<unsigned>(result));
        // The pointers are outputs here, so they are listed after the call has had its chance to
        // fill them, unlike in txvr_Model_SetFunctionRef.
        FunctionRef_TraceEntries(NamesCount, Names, PtrsCount, Ptrs);
    }
    return result;
}

// ---- Simulator call-throughs ----

int txvr_Session_CallGetCurrentTime(uint32_t ServiceKey, int32_t *Unit, uint32_t *TimeHigh, uint32_t *TimeLow)
{
    const char *const kName = "txvr_Session_CallGetCurrentTime";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p, %p, %p)\n", ServiceKey, static_cast<void *>(Unit),
                                static_cast<void *>(TimeHigh), static_cast<void *>(TimeLow));
    // The host writes through every address: none may be null.
    int result = 1;
    if (!Unit)
        result = BadStringArg(ServiceKey, kName, "Unit", nullptr);
    if (!TimeHigh)
        result = BadStringArg(ServiceKey, kName, "TimeHigh", nullptr);
    if (!TimeLow)
        result = BadStringArg(ServiceKey, kName, "TimeLow", nullptr);
    // The result is the one the session layer passes back; the host is not called when an address
    // is missing.
    if (result)
        result = static_cast<int>(tvxi_Session_CallGetCurrentTime(Unit, TimeHigh, TimeLow));
    // Read after the call so that the lines show what the host stored. Each address is tested
    // again because a refused call also comes this way.
    const int32_t unit = Unit ? *Unit : 0;
    const uint32_t high = TimeHigh ? *TimeHigh : 0;
    const uint32_t low = TimeLow ? *TimeLow : 0;
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSCGCT %d,%u,%u%s\n", unit, high, low, tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, %d, %u, %u) %u\n", unit, high, low, static_cast<unsigned>(result));
    return result;
}

int txvr_Session_CallGetInstanceName(uint32_t ServiceKey, char *Name)
{
    const char *const kName = "txvr_Session_CallGetInstanceName";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p)\n", ServiceKey, static_cast<void *>(Name));
    int result = 0;
    if (!Name) {
        result = BadStringArg(ServiceKey, kName, "Name", nullptr);
    } else {
        // An empty name unless the host writes one; whatever it writes ends within the
        // buffer of TVX_INSTANCE_NAME_SIZE bytes the model provides.
        Name[0] = '\0';
        // The terminator after this call is set whatever the result, so the log and exit lines can
        // print the buffer even if the host reported a failure.
        result = static_cast<int>(tvxi_Session_CallGetInstanceName(Name));
        Name[TVX_INSTANCE_NAME_SIZE - 1] = '\0';
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSCGIN '%s'%s\n", LogText(Name), tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, '%s') %u\n", LogText(Name), static_cast<unsigned>(result));
    return result;
}

int txvr_Session_CallGetValue(uint32_t ServiceKey, const char *Path, uint32_t *Value)
{
    const char *const kName = "txvr_Session_CallGetValue";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, '%s', %p)\n", ServiceKey, tvxi_Text(Path), static_cast<void *>(Value));
    int result = 1;
    if (!Path)
        result = BadStringArg(ServiceKey, kName, "Path", nullptr);
    if (!Value)
        result = BadStringArg(ServiceKey, kName, "Value", nullptr);
    // Both addresses must have passed, since the path is read and the value is written on the
    // other side of this call.
    if (result)
        result = static_cast<int>(tvxi_Session_CallGetValue(Path, Value));
    const uint32_t value = Value ? *Value : 0;
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSCGV '%s',%u%s\n", LogText(Path), value, tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, %u) %u\n", value, static_cast<unsigned>(result));
    return result;
}

int txvr_Session_CallSetValue(uint32_t ServiceKey, const char *Path, uint32_t Value)
{
    const char *const kName = "txvr_Session_CallSetValue";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, '%s', %u)\n", ServiceKey, tvxi_Text(Path), Value);
    int result = 0;
    // Value is passed as a number, so the path is the only argument that can be refused.
    if (!Path)
        result = BadStringArg(ServiceKey, kName, "Path", nullptr);
    else
        result = static_cast<int>(tvxi_Session_CallSetValue(Path, Value));
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSCSV '%s',%u%s\n", LogText(Path), Value, tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

int txvr_Session_CallSuspendSimulation(uint32_t ServiceKey)
{
    const char *const kName = "txvr_Session_CallSuspendSimulation";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x)\n", ServiceKey);
    // There is no argument to check beyond the key, so the host's answer is the result.
    const auto result = static_cast<int>(tvxi_Session_CallSuspendSimulation());
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSCSS %s\n", tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX) %u\n", static_cast<unsigned>(result));
    return result;
}

// ---- Shared memory ----

int txvr_SharedMem_Get(uint32_t ServiceKey, const char *Key, uint32_t Size, uint32_t Flag, int32_t *Handle)
{
    // Set before the key is checked, so each failing path leaves -2 and not an old handle that
    // might name a real block.
    if (Handle)
        *Handle = kNoHandle;
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kSharedMemGet, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kSharedMemGet, "(%#x, '%s', %u, %#x, %p)\n", ServiceKey, tvxi_Text(Key), Size, Flag,
                                static_cast<void *>(Handle));
    int32_t handle = kNoHandle;
    int result = 0;
    // Tested as a chain, so at most one argument is reported per call, in the order key, flag,
    // handle address.
    if (!Key)
        result = BadStringArg(ServiceKey, kSharedMemGet, "Key", nullptr);
    else if (Flag != kSharedMemFlag)
        result = BadIntArg(ServiceKey, kSharedMemGet, "Flag", Flag);
    else if (!Handle)
        result = BadStringArg(ServiceKey, kSharedMemGet, "Handle", nullptr);
    else
        result = SharedMem_Get(ServiceKey, Key, Size, &handle);
    // Still -2 after a failure, and also after a successful call with Size 0 that found no block.
    if (Handle)
        *Handle = handle;
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSG '%s',%u,%#x,%#x%s\n", LogText(Key), Size, Flag, static_cast<uint32_t>(handle),
                        tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kSharedMemGet, "(XX, XX, XX, XX, %d) %u\n", handle, static_cast<unsigned>(result));
    return result;
}

int txvr_SharedMem_Attach(uint32_t ServiceKey, int32_t Handle, uint32_t Flag, void **Data)
{
    const char *const kName = "txvr_SharedMem_Attach";
    if (Data)
        *Data = nullptr;
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %d, %#x, %p)\n", ServiceKey, Handle, Flag, static_cast<void *>(Data));
    int result = 1;
    if (Flag != kSharedMemFlag)
        result = BadIntArg(ServiceKey, kName, "Flag", Flag);
    if (!Data)
        result = BadStringArg(ServiceKey, kName, "Data", nullptr);
    void *data = nullptr;
    // The attachment is counted only when each argument is good, so a refused call needs no
    // detach.
    if (result) {
        if (SharedMemBlock *block = SharedMem_FindByHandle(Handle)) {
            // From here until the matching detach the block can neither grow nor be released.
            // Attaching does not add a use, so a model still needs its own successful get to keep
            // the block after others release it.
            ++block->AttachCount;
            // The address stays valid while the attachment is counted, unless the session itself
            // is released.
            data = block->Data.get();
            *Data = data;
        } else {
            result = BadIntArg(ServiceKey, kName, "Handle", static_cast<uint32_t>(Handle));
        }
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSA %#x,%#x,%s%s\n", static_cast<uint32_t>(Handle), Flag, tvxi_MLog_VN(data),
                        tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, XX, %p) %u\n", data, static_cast<unsigned>(result));
    return result;
}

int txvr_SharedMem_Detach(uint32_t ServiceKey, int32_t Handle)
{
    const char *const kName = "txvr_SharedMem_Detach";
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %d)\n", ServiceKey, Handle);
    int result = 1;
    if (SharedMemBlock *block = SharedMem_FindByHandle(Handle)) {
        // A detach too many is accepted and changes nothing. Without the test the unsigned count
        // would wrap from 0 to 4294967295 and block growth and release. The count belongs to the
        // block and not to a model, so a detach by one model can cancel the attachment of another.
        if (block->AttachCount > 0)
            --block->AttachCount;
    } else {
        result = BadIntArg(ServiceKey, kName, "Handle", static_cast<uint32_t>(Handle));
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSD %#x%s\n", static_cast<uint32_t>(Handle), tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}

int txvr_SharedMem_Ctl(uint32_t ServiceKey, int32_t Handle, uint32_t Command)
{
    // The key is not checked for refusal, so a block can still be released under a key that is no
    // longer live; such a call leaves no trace or log line.
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kSharedMemCtl, "(%#x, %d, %u)\n", ServiceKey, Handle, Command);
    // Any command other than release is refused before the handle is looked at, so an unknown
    // command with a bad handle reports only the command.
    const int result = Command == kSharedMemRelease ? SharedMem_Release(ServiceKey, Handle)
                                                    : BadIntArg(ServiceKey, kSharedMemCtl, "Command", Command);
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SSC %#x,%#x%s\n", static_cast<uint32_t>(Handle), Command,
                        tvxi_MLog_Mark(static_cast<uint32_t>(result)));
    if (traced)
        tvxi_VxTrace_ModelExit(kSharedMemCtl, "(XX, XX, XX) %u\n", static_cast<unsigned>(result));
    return result;
}
