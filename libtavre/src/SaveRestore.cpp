// SaveRestore: save and restore of the session's models.
//
// Owns the save buffer, the numbering of the blocks of a save and of a restore, the
// iterator of a session save and the layout of a save block.  Offers tvx_Model_Save,
// tvx_Model_Restore, tvx_Session_Save and tvx_Session_Restore, and the reset that the
// session's release calls.
//
// A block is written field by field, little-endian and of fixed width, never as a memory
// image: the model record goes in as its fields in record order, with 0 for every address,
// and a restore rebuilds the addresses and the list links.  A block handed back is read in
// full and checked (checksum, marker, length, number, every length, count, id and text
// against the block's own size and the table's bounds) before anything changes, so that a
// damaged block leaves every model and the free list as they were.  Never reads a byte
// outside the host's block, and never keeps a model or template record across a call into
// a model.

#include "SaveRestore.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Config.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "Model.h"
#include "Session.h"
#include "Standards.h"
#include "Template.h"
#include "VxIntf.h"
#include "tvx.h"

namespace {

// ---- The block layout --------------------------------------------------------------

constexpr unsigned char kMarkerMore = '#';
constexpr unsigned char kMarkerLast = '$';
constexpr uint32_t kLengthOffset = 1;
// Marker, length and block number.
constexpr uint32_t kPrefixBytes = 9;
// The shortest block: the prefix and the checksum.
constexpr uint32_t kMinBlockBytes = kPrefixBytes + 1;

// The largest model table a restore extends to: a block whose header asks for more is
// not one this library wrote.
constexpr uint32_t kMaxCapacity = 1u << 20;

constexpr const char kPlatform[] = TVX_PLATFORM;
constexpr const char kInterfaceVersion[] = TVX_INTERFACE_VERSION;

// The words of the record image, in the order of the model record's fields.  The words
// of addresses (the logical name, the model's data, the event arrays, the entry vectors)
// are always 0: a restore rebuilds them.
enum ImageWord : uint32_t {
    kImgId,
    kImgTemplate,
    kImgLogicalName,
    kImgModelData,
    kImgNext,
    kImgPrev,
    kImgIsFaultyCopy,
    kImgParent,
    kImgFaultId,
    kImgFirstChild,
    kImgProtocolState,
    kImgPreconditions,
    kImgSaved,
    kImgRetrievalState,
    kImgPendingEvents,
    kImgLastTimeHigh,
    kImgLastTimeLow,
    kImgInputsSet,
    kImgInputEvents,
    kImgWakeupEvents,
    kImgOutputEvents,
    kImgEvaluations,
    kImgServiceFlags,
    kImgTimeWords,
    kImgOutputCount,
    kImgOutputPort,
    kImgOutputValue,
    kImgOutputDelayHigh,
    kImgOutputDelayLow,
    kImgOutputDelayType,
    kImgWakeupCount,
    kImgWakeupDelayHigh,
    kImgWakeupDelayLow,
    kImgWindowCount,
    kImgWindowWindow,
    kImgWindowArrayIndex,
    kImgCallVector,
    kImgRawEntries,
    kImgWords
};
constexpr uint32_t kImageBytes = 4 * kImgWords;
static_assert(kImageBytes == 152, "the record image keeps its 152 bytes");

using Image = uint32_t[kImgWords];

// The scalar words that travel with a model and come back on restore.  Id, Template, the
// links, Saved and the service flag word are written but rebuilt or cleared on restore;
// the event counts are written but read back as 0, since the arrays they count are gone.
struct ImageField {
    ImageWord Word;
    uint32_t ModelRecord::*Field;
};
constexpr ImageField kRestoredFields[] = {
    {kImgIsFaultyCopy, &ModelRecord::IsFaultyCopy},
    {kImgFaultId, &ModelRecord::FaultId},
    {kImgProtocolState, &ModelRecord::ProtocolState},
    {kImgPreconditions, &ModelRecord::Preconditions},
    {kImgRetrievalState, &ModelRecord::RetrievalState},
    {kImgPendingEvents, &ModelRecord::PendingEvents},
    {kImgLastTimeHigh, &ModelRecord::LastTimeHigh},
    {kImgLastTimeLow, &ModelRecord::LastTimeLow},
    {kImgInputsSet, &ModelRecord::InputsSet},
    {kImgInputEvents, &ModelRecord::InputEvents},
    {kImgWakeupEvents, &ModelRecord::WakeupEvents},
    {kImgOutputEvents, &ModelRecord::OutputEvents},
    {kImgEvaluations, &ModelRecord::Evaluations},
    {kImgTimeWords, &ModelRecord::TimeWords},
};

void Image_FromRecord(const ModelRecord &Record, Image &Words)
{
    std::fill(std::begin(Words), std::end(Words), 0u);
    Words[kImgId] = Record.Id;
    Words[kImgTemplate] = Record.Template;
    Words[kImgNext] = Record.Next;
    Words[kImgPrev] = Record.Prev;
    Words[kImgParent] = Record.Parent;
    Words[kImgFirstChild] = Record.FirstChild;
    Words[kImgSaved] = Record.Saved;
    Words[kImgServiceFlags] = Record.ServiceFlags;
    Words[kImgOutputCount] = Record.Loop->Counts.Outputs;
    Words[kImgWakeupCount] = Record.Loop->Counts.Wakeups;
    Words[kImgWindowCount] = Record.Loop->Counts.Windows;
    for (const ImageField &field : kRestoredFields)
        Words[field.Word] = Record.*field.Field;
}

// What any record in use satisfies; anything else did not come from a save.
bool Image_IsConsistent(const Image &Words, uint32_t Id)
{
    const bool faulty = Words[kImgIsFaultyCopy] != 0;
    return Words[kImgId] == Id && Words[kImgIsFaultyCopy] <= 1 &&
           (faulty ? Words[kImgParent] != Id : Words[kImgParent] == TVX_MODEL_NONE) &&
           Words[kImgProtocolState] >= kModelCreated && Words[kImgProtocolState] <= kModelEvaluated &&
           Words[kImgPreconditions] <= 3 && Words[kImgRetrievalState] <= 3 &&
           Words[kImgPendingEvents] <= (TVX_EVENT_OUTPUT | TVX_EVENT_WAKEUP | TVX_EVENT_WINDOW) &&
           (Words[kImgTimeWords] == 1 || Words[kImgTimeWords] == 2);
}

void PutInt(unsigned char *Where, uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Where[i] = static_cast<unsigned char>(Value >> (8 * i));
}

uint32_t GetInt(const unsigned char *Where)
{
    return static_cast<uint32_t>(Where[0]) | static_cast<uint32_t>(Where[1]) << 8 |
           static_cast<uint32_t>(Where[2]) << 16 | static_cast<uint32_t>(Where[3]) << 24;
}

unsigned char Checksum(const unsigned char *Data, size_t Length)
{
    unsigned char sum = 0;
    for (size_t i = 0; i < Length; ++i)
        sum ^= Data[i];
    return sum;
}

bool FaultSession() { return (tvxi_Session_GetApplicationType() & TVX_APP_FAULT) != 0; }
bool MultiSession() { return tvxi_Session_GetSessionCount() >= 2; }

// ---- Saving ------------------------------------------------------------------------

// The save buffer: every block starts again at length 0; a block handed to the host stays
// valid until the next save call.  It grows geometrically and only shrinks when freed.
struct SaveBuffer {
    unsigned char *Data = nullptr;
    size_t Size = 0;
    size_t Length = 0;
};
SaveBuffer SaveBuf;
uint32_t SaveCounter = 0;

void Save_FreeBuffer()
{
    TVX_FREE(SaveBuf.Data);
    SaveBuf = SaveBuffer{};
}

// Room for a block of Bytes; false when the memory is not there.
bool Save_Reserve(uint64_t Bytes)
{
    if (Bytes <= SaveBuf.Size)
        return true;
    if (Bytes > SIZE_MAX)
        return false;
    size_t size = std::max(static_cast<size_t>(Bytes), SaveBuf.Size * 2);
    void *grown = TVX_TRY_REALLOC(SaveBuf.Data, size);
    if (!grown && size > Bytes) {
        size = static_cast<size_t>(Bytes);
        grown = TVX_TRY_REALLOC(SaveBuf.Data, size);
    }
    if (!grown)
        return false;
    SaveBuf.Data = static_cast<unsigned char *>(grown);
    SaveBuf.Size = size;
    return true;
}

// The primitives append to the block being written, whose room was reserved beforehand.
void Save_Data(const void *Data, size_t Count)
{
    TVX_ASSERT(tvxi_Session_GetSaveFlag() && SaveBuf.Length + Count <= SaveBuf.Size);
    if (Count)
        std::memcpy(SaveBuf.Data + SaveBuf.Length, Data, Count);
    SaveBuf.Length += Count;
}

void Save_Char(unsigned char Value) { Save_Data(&Value, 1); }

void Save_Int(uint32_t Value)
{
    unsigned char bytes[4];
    PutInt(bytes, Value);
    Save_Data(bytes, sizeof bytes);
}

// Length with the terminator, then the bytes; an absent text is a length of 0.
void Save_String(const char *Text)
{
    if (!Text) {
        Save_Int(0);
        return;
    }
    const size_t length = std::strlen(Text) + 1;
    Save_Int(static_cast<uint32_t>(length));
    Save_Data(Text, length);
}

uint64_t Save_StringBytes(const char *Text) { return 4 + (Text ? std::strlen(Text) + 1 : 0); }

uint64_t Save_HeaderBytes() { return Save_StringBytes(kPlatform) + Save_StringBytes(kInterfaceVersion) + 12; }

// Starts a block; the first block of a save starts the save and carries the session
// header.
void Save_BeginBlock(uint32_t Last)
{
    if (!tvxi_Session_GetSaveFlag()) {
        tvxi_Session_SetSaveFlag(1);
        SaveCounter = 0;
    }
    SaveBuf.Length = 0;
    const uint32_t number = SaveCounter++;
    Save_Char(Last ? kMarkerLast : kMarkerMore);
    Save_Int(0); // the length, once it is known
    Save_Int(number);
    if (number == 0) {
        Save_String(kPlatform);
        Save_String(kInterfaceVersion);
        Save_Int(tvxi_Session_GetApplicationType());
        Save_Int(tvxi_Session_Flags);
        Save_Int(tvxi_Models.Capacity);
    }
}

// Ends the save: every good model in use that was not saved is reported (outside fault
// sessions), and the marks are cleared for the next save.
void Save_End()
{
    tvxi_Session_SetSaveFlag(0);
    if (FaultSession())
        return;
    for (uint32_t id = tvxi_Models.UsedHead; id != TVX_MODEL_NONE; id = tvxi_Models.Records[id].Next) {
        ModelRecord &record = tvxi_Models.Records[id];
        if (!record.Saved && !MultiSession())
            tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 36, 3, id);
        record.Saved = 0;
    }
}

void Save_EndBlock(uint32_t Last)
{
    PutInt(SaveBuf.Data + kLengthOffset, static_cast<uint32_t>(SaveBuf.Length + 1));
    Save_Char(Checksum(SaveBuf.Data, SaveBuf.Length));
    if (Last)
        Save_End();
}

// What one block says about its model.
struct ModelBlock {
    const char *Name = nullptr;
    const char *MdlVersion = nullptr;
    bool HasVersions = false;
    std::string ModelVersion, InterfaceVersion;
    Image Words{};
    uint32_t SetCount = 0;
    const void *const *Sets = nullptr;
    const uint32_t *Sizes = nullptr;
};

uint64_t Save_ModelBytes(const ModelBlock &Block)
{
    uint64_t bytes = Save_StringBytes(Block.Name) + Save_StringBytes(Block.MdlVersion) + 4 + kImageBytes + 4;
    if (Block.HasVersions)
        bytes += Save_StringBytes(Block.ModelVersion.c_str()) + Save_StringBytes(Block.InterfaceVersion.c_str());
    else
        bytes += 8;
    for (uint32_t i = 0; i < Block.SetCount; ++i)
        bytes += 4 + static_cast<uint64_t>(Block.Sizes[i]);
    return bytes;
}

// The model's versions, copied at once: what a model hands out is its own until its next
// call.  Both texts are asked before the save sets, so that the sets stay valid until
// they are copied.
bool Save_AskVersions(uint32_t Id, ModelBlock &Block)
{
    const ModelRecord &record = tvxi_Models.Records[Id];
    const char *modelVersion = nullptr;
    const char *interfaceVersion = nullptr;
    const uint32_t ok = TVK_ENTRY(record.CallVector, tvk_Model_GetVersion)(
        Id, tvxi_Templates.Records[record.Template].TemplateData, &modelVersion, &interfaceVersion);
    if (!ok) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 98, 0, TVX_MODEL_NONE, tvxi_Text(Block.Name),
                          "tvk_Model_GetVersion");
        return false;
    }
    Block.HasVersions = true;
    Block.ModelVersion = tvxi_Text(modelVersion);
    Block.InterfaceVersion = tvxi_Text(interfaceVersion);
    return true;
}

// The model's save sets; false when it declines (or hands back nothing usable).
bool Save_AskSets(uint32_t Id, ModelBlock &Block)
{
    const ModelRecord &record = tvxi_Models.Records[Id];
    uint32_t count = 0;
    const void *const *sets = nullptr;
    const uint32_t *sizes = nullptr;
    const uint32_t ok = TVK_ENTRY(record.CallVector, tvk_Model_Save)(record.ModelData, &count, &sets, &sizes);
    if (!ok || count == 0 || !sets || !sizes || !tvxi_Model_InUse(Id))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (sizes[i] && !sets[i])
            return false;
    Block.SetCount = count;
    Block.Sets = sets;
    Block.Sizes = sizes;
    return true;
}

// Writes the block of model Id.  A model that declines to save still gets its block, with
// no save sets, so that a session save never stops half-way and the numbering of the
// blocks has no gap; the host learns of it from message 90.
void Save_Model(uint32_t Id, uint32_t Last)
{
    ModelBlock block;
    {
        const ModelRecord &record = tvxi_Models.Records[Id];
        block.Name = record.LogicalName;
        Image_FromRecord(record, block.Words);
    }
    tvxi_Config_AliasGetName(block.Name, nullptr, nullptr, &block.MdlVersion, nullptr);
    const bool saved = Save_AskVersions(Id, block) && tvxi_Model_InUse(Id) && Save_AskSets(Id, block);
    if (!saved && block.HasVersions)
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_INTERFACE, 90, 3, Id, tvxi_Text(block.Name));

    const uint64_t fixed = kPrefixBytes + (tvxi_Session_GetSaveFlag() ? 0 : Save_HeaderBytes()) + 1;
    uint64_t bytes = fixed + Save_ModelBytes(block);
    if (bytes > UINT32_MAX || !Save_Reserve(bytes)) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 2, 0, TVX_MODEL_NONE, "save block");
        block.SetCount = 0;
        bytes = fixed + Save_ModelBytes(block);
        if (!Save_Reserve(bytes))
            tvxi_Assert("save buffer", __FILE_NAME__, __LINE__);
    }

    Save_BeginBlock(Last);
    Save_String(block.Name);
    Save_String(block.MdlVersion);
    Save_String(block.HasVersions ? block.ModelVersion.c_str() : nullptr);
    Save_String(block.HasVersions ? block.InterfaceVersion.c_str() : nullptr);
    Save_Int(Id);
    for (uint32_t word : block.Words)
        Save_Int(word);
    Save_Int(block.SetCount);
    for (uint32_t i = 0; i < block.SetCount; ++i) {
        Save_Int(block.Sizes[i]);
        Save_Data(block.Sets[i], block.Sizes[i]);
    }
    if (tvxi_Model_InUse(Id))
        tvxi_Models.Records[Id].Saved = 1;
    Save_EndBlock(Last);
}

// The iterator of tvx_Session_Save: the models of the save in their order, taken when the
// save starts and checked again at every call, since models may be released meanwhile.
struct SessionSaveState {
    std::vector<uint32_t> Order;
    size_t Next = 0;
    bool Active = false;        // a session save is under way
    bool LastDelivered = false; // the previous call returned the last block
};
SessionSaveState SessionSave;

// The good models in use along the used list, each followed in a fault session by its
// faulty copies.
std::vector<uint32_t> Save_Order()
{
    std::vector<uint32_t> order;
    for (uint32_t id = tvxi_Models.UsedHead; id != TVX_MODEL_NONE; id = tvxi_Models.Records[id].Next) {
        order.push_back(id);
        if (!FaultSession())
            continue;
        for (uint32_t copy = tvxi_Models.Records[id].FirstChild; copy != TVX_MODEL_NONE;
             copy = tvxi_Models.Records[copy].Next)
            order.push_back(copy);
    }
    return order;
}

// The position of the next model of the order still in use at or after From, or the
// order's size.
size_t Save_NextInUse(size_t From)
{
    const std::vector<uint32_t> &order = SessionSave.Order;
    while (From < order.size() && !tvxi_Model_InUse(order[From]))
        ++From;
    return From;
}

// ---- Restoring ---------------------------------------------------------------------

uint32_t RestoreCounter = 0;

// Reads the host's block (RestoreBuf) from the front; nothing is read at or beyond Size.
class BlockReader {
public:
    BlockReader(const unsigned char *Data, uint32_t Size) : Data_(Data), Size_(Size) {}

    uint32_t Remaining() const { return Size_ - Position_; }
    bool AtEnd() const { return Position_ == Size_; }

    bool Char(unsigned char &Value)
    {
        if (Remaining() < 1)
            return false;
        Value = Data_[Position_++];
        return true;
    }

    bool Int(uint32_t &Value)
    {
        if (Remaining() < 4)
            return false;
        Value = GetInt(Data_ + Position_);
        Position_ += 4;
        return true;
    }

    bool Bytes(uint32_t Count, const unsigned char *&Where)
    {
        if (Remaining() < Count)
            return false;
        Where = Data_ + Position_;
        Position_ += Count;
        return true;
    }

    // A text field, taken in place: null when absent; refused unless its only NUL is its
    // last byte.
    bool Text(const char *&Value)
    {
        uint32_t length = 0;
        const unsigned char *bytes = nullptr;
        if (!Int(length) || !Bytes(length, bytes))
            return false;
        if (length == 0) {
            Value = nullptr;
            return true;
        }
        if (std::memchr(bytes, 0, length) != bytes + length - 1)
            return false;
        Value = reinterpret_cast<const char *>(bytes);
        return true;
    }

private:
    const unsigned char *Data_;
    uint32_t Size_;
    uint32_t Position_ = 0;
};

// A block as read and checked, its texts and save sets pointing into the host's bytes.
struct RestoreBlock {
    bool Last = false;
    bool HasHeader = false;
    const char *Platform = nullptr;
    const char *Version = nullptr;
    uint32_t ApplicationType = 0;
    uint32_t Flags = 0;
    uint32_t Capacity = 0;
    const char *Name = nullptr;
    const char *MdlVersion = nullptr;
    const char *ModelVersion = nullptr;
    const char *InterfaceVersion = nullptr;
    uint32_t Id = TVX_MODEL_NONE;
    Image Words{};
    uint32_t SetCount = 0;
    const unsigned char *Sets = nullptr; // the first (size, bytes) pair
};

// Reads the whole block and checks its form: false (message 31 for the caller) for
// anything a save of this library cannot have written.
bool Restore_Read(const unsigned char *Data, uint32_t Length, uint32_t Expected, RestoreBlock &Block)
{
    if (Length < kMinBlockBytes || Checksum(Data, Length - 1) != Data[Length - 1])
        return false;
    BlockReader reader(Data, Length - 1);
    unsigned char marker = 0;
    uint32_t length = 0;
    uint32_t number = 0;
    reader.Char(marker);
    reader.Int(length);
    reader.Int(number);
    if ((marker != kMarkerMore && marker != kMarkerLast) || length != Length || number != Expected)
        return false;
    Block.Last = marker == kMarkerLast;
    Block.HasHeader = number == 0;
    if (Block.HasHeader &&
        (!reader.Text(Block.Platform) || !reader.Text(Block.Version) || !reader.Int(Block.ApplicationType) ||
         !reader.Int(Block.Flags) || !reader.Int(Block.Capacity) || Block.Capacity > kMaxCapacity))
        return false;
    if (!reader.Text(Block.Name) || !reader.Text(Block.MdlVersion) || !reader.Text(Block.ModelVersion) ||
        !reader.Text(Block.InterfaceVersion) || !reader.Int(Block.Id) || !Block.Name || !*Block.Name ||
        !Block.MdlVersion)
        return false;
    for (uint32_t &word : Block.Words)
        if (!reader.Int(word))
            return false;
    if (!Image_IsConsistent(Block.Words, Block.Id) || !reader.Int(Block.SetCount) ||
        Block.SetCount > reader.Remaining() / 4)
        return false;
    // A model that saved its sets also reported its versions.
    if (Block.SetCount && (!Block.ModelVersion || !Block.InterfaceVersion))
        return false;
    for (uint32_t i = 0; i < Block.SetCount; ++i) {
        uint32_t size = 0;
        const unsigned char *bytes = nullptr;
        if (!reader.Int(size) || !reader.Bytes(size, bytes))
            return false;
        if (i == 0)
            Block.Sets = bytes - 4;
    }
    return reader.AtEnd();
}

// The save sets of a checked block as the model's restore entry takes them.
class SetList {
public:
    SetList() = default;
    SetList(const SetList &) = delete;
    SetList &operator=(const SetList &) = delete;
    ~SetList()
    {
        TVX_FREE(Sets);
        TVX_FREE(Sizes);
    }

    // False when the memory for the lists is not there.
    bool Take(const RestoreBlock &Block)
    {
        Sets = static_cast<const void **>(TVX_TRY_CALLOC(Block.SetCount, sizeof(void *)));
        Sizes = static_cast<uint32_t *>(TVX_TRY_CALLOC(Block.SetCount, sizeof(uint32_t)));
        if (!Sets || !Sizes)
            return false;
        const unsigned char *at = Block.Sets;
        for (uint32_t i = 0; i < Block.SetCount; ++i) {
            Sizes[i] = GetInt(at);
            Sets[i] = at + 4;
            at += 4 + static_cast<size_t>(Sizes[i]);
        }
        return true;
    }

    const void **Sets = nullptr;
    uint32_t *Sizes = nullptr;
};

// Ends the restore in progress.  Outside fault sessions the free list is rebuilt when the
// table may have changed.
void Restore_End(bool Relink)
{
    tvxi_Session_SetRestoreFlag(0);
    if (Relink && !FaultSession())
        tvxi_Model_LinkFreeList();
}

uint32_t Restore_Fail(bool Relink)
{
    Restore_End(Relink);
    return TVX_MODEL_NONE;
}

void Restore_Error(uint32_t Code, ...)
{
    va_list args;
    va_start(args, Code);
    tvxi_Message_SendV(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, Code, 0, TVX_MODEL_NONE, args);
    va_end(args);
}

void Restore_Corrupted() { tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 31, 0, TVX_MODEL_NONE); }

bool SameText(const char *A, const char *B) { return std::strcmp(tvxi_Text(A), tvxi_Text(B)) == 0; }

// The session header: the platform and the application type must be this session's.
bool Restore_CheckHeader(const RestoreBlock &Block)
{
    if (!SameText(Block.Platform, kPlatform)) {
        Restore_Error(32);
        return false;
    }
    const uint32_t type = tvxi_Session_GetApplicationType();
    if (Block.ApplicationType != type) {
        Restore_Error(33, tvxi_Session_GetAppTypeName(type), tvxi_Session_GetAppTypeName(Block.ApplicationType));
        return false;
    }
    return true;
}

// What the session header changes: the debug settings of the saving session, and the
// model table at least as large as it was.  False when the table cannot grow.
bool Restore_ApplyHeader(const RestoreBlock &Block)
{
    if (!Block.HasHeader)
        return true;
    if (!(Block.Flags & kFlagDebug) && (tvxi_Session_Flags & kFlagDebug)) {
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE,
                          "Executing session command 'DEBUG OFF' to match the debug\nsetting in the session that "
                          "the save was performed.\n");
        tvxi_Session_Flags &= ~kFlagDebug;
    }
    if (!(Block.Flags & kFlagDebugInternal) && (tvxi_Session_Flags & kFlagDebugInternal)) {
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE,
                          "Executing session command 'DEBUG_INTERNAL OFF' to match the\ndebug setting in the "
                          "session that the save was performed.\n");
        tvxi_Session_Flags &= ~(kFlagDebugInternal | kFlagHeapChecks);
    }
    if (tvxi_Model_ExtendTable(Block.Capacity))
        return true;
    Restore_Error(2, "model table");
    return false;
}

// A faulty copy comes back into the list of its good model, which must be in use, of the
// same template and restored before it.
bool Restore_ParentReady(const RestoreBlock &Block, uint32_t Template)
{
    if (!Block.Words[kImgIsFaultyCopy])
        return true;
    const uint32_t parent = Block.Words[kImgParent];
    if (tvxi_Model_InUse(parent) && !tvxi_Models.Records[parent].IsFaultyCopy &&
        tvxi_Models.Records[parent].Template == Template && tvxi_Models.Records[parent].ModelData)
        return true;
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 44, 0, TVX_MODEL_NONE);
    return false;
}

// A model of Template that the version entry may be asked for: Id when it is one, else
// any live model of the template, else Id.
uint32_t Restore_VersionKey(uint32_t Template, uint32_t Id)
{
    auto isLive = [Template](uint32_t id) {
        return tvxi_Model_InUse(id) && tvxi_Models.Records[id].Template == Template &&
               tvxi_Models.Records[id].ModelData;
    };
    if (isLive(Id))
        return Id;
    for (uint32_t id = 0; id < tvxi_Models.Capacity; ++id)
        if (isLive(id))
            return id;
    return Id;
}

// The model's versions now against those of the block (messages 34 and 41).
bool Restore_VersionsMatch(const RestoreBlock &Block, uint32_t Template, uint32_t Key)
{
    const TemplateRecord &tpl = tvxi_Templates.Records[Template];
    const auto getVersion = TVK_ENTRY(tpl.CallVector, tvk_Model_GetVersion);
    const char *modelVersion = nullptr;
    const char *interfaceVersion = nullptr;
    if (!getVersion(Key, tpl.TemplateData, &modelVersion, &interfaceVersion)) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 98, 0, TVX_MODEL_NONE, Block.Name,
                          "tvk_Model_GetVersion");
        return false;
    }
    bool match = true;
    if (!SameText(modelVersion, Block.ModelVersion)) {
        Restore_Error(34, Block.Name, tvxi_Text(modelVersion), "the model function tvk_Model_GetVersion",
                      Block.ModelVersion);
        match = false;
    }
    if (!SameText(interfaceVersion, Block.InterfaceVersion)) {
        Restore_Error(41, Block.Name, tvxi_Text(interfaceVersion), Block.InterfaceVersion);
        match = false;
    }
    return match;
}

// Puts the block's model into record Id (free by now): off the free list, its scalar
// fields from the image, its addresses and links rebuilt, into the list its fields select.
void Restore_TakeRecord(const RestoreBlock &Block, uint32_t Template, const char *LogicalName)
{
    const uint32_t id = Block.Id;
    tvxi_Model_Remove(id);
    ModelRecord restored{};
    // The index keeps its block of event lists; the model defines its arrays again.
    restored.Loop = tvxi_Models.Records[id].Loop;
    *restored.Loop = ModelLoop{};
    for (const ImageField &field : kRestoredFields)
        restored.*field.Field = Block.Words[field.Word];
    restored.Id = id;
    restored.Template = Template;
    restored.LogicalName = LogicalName;
    restored.Next = restored.Prev = restored.FirstChild = TVX_MODEL_NONE;
    restored.Parent = restored.IsFaultyCopy ? Block.Words[kImgParent] : TVX_MODEL_NONE;
    // A faulty copy calls its model through its good model's vectors.
    if (restored.IsFaultyCopy) {
        const ModelRecord &parent = tvxi_Models.Records[restored.Parent];
        restored.CallVector = parent.CallVector;
        restored.RawEntries = parent.RawEntries;
    } else {
        const TemplateRecord &tpl = tvxi_Templates.Records[Template];
        restored.CallVector = tpl.CallVector;
        restored.RawEntries = tpl.RawEntries;
    }
    tvxi_Models.Records[id] = restored;
    tvxi_Model_RenewLoop(id);
    tvxi_Model_Insert(id);
}

// A restored record whose model did not come back is free again (outside fault sessions
// on the free list).
void Restore_FreeRecord(uint32_t Id)
{
    if (!tvxi_Model_InUse(Id))
        return;
    tvxi_Model_Remove(Id);
    ModelRecord &record = tvxi_Models.Records[Id];
    record.Id = TVX_MODEL_NONE;
    record.ModelData = nullptr;
    record.ProtocolState = kModelNone;
    tvxi_Model_RenewLoop(Id);
    if (!FaultSession())
        tvxi_Model_Insert(Id);
}

// Restores one block of the restore in progress: the model's id, or -2.
uint32_t Restore_Block(const unsigned char *Data, uint32_t Length)
{
    if (!tvxi_Session_GetRestoreFlag()) {
        tvxi_Session_SetRestoreFlag(1);
        RestoreCounter = 0;
    }
    RestoreBlock block;
    if (!Restore_Read(Data, Length, RestoreCounter, block)) {
        Restore_Corrupted();
        return Restore_Fail(false);
    }
    ++RestoreCounter;
    if (block.HasHeader && !Restore_CheckHeader(block))
        return Restore_Fail(false);

    // A model that declined to save has nothing to come back: its block is passed over.
    if (block.SetCount == 0) {
        if (!Restore_ApplyHeader(block))
            return Restore_Fail(false);
        tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_INTERFACE, 90, 0, TVX_MODEL_NONE, block.Name);
        if (block.Last)
            Restore_End(true);
        return TVX_MODEL_NONE;
    }

    // Everything that can refuse the block is checked before any model changes.
    const uint32_t id = block.Id;
    const uint32_t capacity = std::max(tvxi_Models.Capacity, block.HasHeader ? block.Capacity : 0u);
    if (id >= capacity) {
        Restore_Error(104, block.Name, capacity ? capacity - 1 : 0u, id);
        return Restore_Fail(false);
    }
    const uint32_t type = tvxi_Session_GetApplicationType();
    if (block.Words[kImgIsFaultyCopy] && !(type & TVX_APP_FAULT)) {
        Restore_Corrupted();
        return Restore_Fail(false);
    }
    const uint32_t templateIndex = tvxi_Config_AliasGetTemplate(block.Name, type);
    if (templateIndex == TVX_MODEL_NONE) {
        Restore_Error(35, block.Name);
        return Restore_Fail(false);
    }
    const char *logicalName = nullptr;
    const char *mdlVersion = nullptr;
    tvxi_Config_AliasGetName(block.Name, &logicalName, nullptr, &mdlVersion, nullptr);
    if (!SameText(mdlVersion, block.MdlVersion)) {
        Restore_Error(34, block.Name, tvxi_Text(mdlVersion), "the model's '.mdl' file", block.MdlVersion);
        return Restore_Fail(false);
    }
    if (!tvxi_ConvertVerString(block.InterfaceVersion, nullptr)) {
        const std::string who = std::string(block.Name) + " saved data (read during restore)";
        Restore_Error(100, who.c_str(), block.InterfaceVersion);
        return Restore_Fail(false);
    }
    if (!Restore_ParentReady(block, templateIndex))
        return Restore_Fail(false);
    SetList sets;
    if (!sets.Take(block)) {
        Restore_Error(2, "tvx_Model_Restore");
        return Restore_Fail(false);
    }
    if (tvxi_Templates.Records[templateIndex].LiveModels > 0 &&
        !Restore_VersionsMatch(block, templateIndex, Restore_VersionKey(templateIndex, id)))
        return Restore_Fail(false);

    // From here on the table changes.
    if (!Restore_ApplyHeader(block))
        return Restore_Fail(false);
    if (tvxi_Model_InUse(id))
        tvx_Model_Release(id);
    // A model whose release is already under way (it asked for this restore from inside its
    // own release) keeps its record.
    if (tvxi_Model_InUse(id)) {
        Restore_Corrupted();
        return Restore_Fail(true);
    }
    if (!Restore_ParentReady(block, templateIndex))
        return Restore_Fail(true);
    Restore_TakeRecord(block, templateIndex, logicalName ? logicalName : block.Name);
    if (tvxi_Templates.Records[templateIndex].LiveModels == 0) {
        // The binding frees the record when it fails.
        if (!tvxi_Template_CallVxModel(id))
            return Restore_Fail(true);
        if (!tvxi_Model_InUse(id) || !Restore_VersionsMatch(block, templateIndex, id)) {
            Restore_FreeRecord(id);
            return Restore_Fail(true);
        }
    }

    const TemplateRecord &tpl = tvxi_Templates.Records[templateIndex];
    const uint32_t firstInstance = tpl.LiveModels == 0 ? 1 : 0;
    void *modelData = nullptr;
    const uint32_t ok = TVK_ENTRY(tvxi_Models.Records[id].CallVector, tvk_Model_Restore)(
        id, tpl.TemplateData, firstInstance, block.SetCount, sets.Sets, sets.Sizes, &modelData);
    if (!ok || !modelData || *static_cast<const uint32_t *>(modelData) != id || !tvxi_Model_InUse(id)) {
        Restore_FreeRecord(id);
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 98, 0, TVX_MODEL_NONE, block.Name,
                          "tvk_Model_Restore");
        return Restore_Fail(true);
    }
    tvxi_Models.Records[id].ModelData = modelData;
    tvxi_Model_RenewLoop(id);
    ++tvxi_Templates.Records[templateIndex].LiveModels;
    if (block.Last)
        Restore_End(true);
    return id;
}

} // namespace

// ---- Public functions --------------------------------------------------------------

int tvx_Model_Save(uint32_t ModelId, uint32_t Last, const unsigned char **Buffer, uint32_t *Length)
try {
    TVX_FRAME_ENTER("tvx_Model_Save", "(%#x, %u, %p, %p)\n", ModelId, Last, tvxi_Frame_Ptr(Buffer),
                    tvxi_Frame_Ptr(Length));
    const unsigned char *buffer = nullptr;
    uint32_t length = 0;
    if (Buffer)
        *Buffer = nullptr;
    if (Length)
        *Length = 0;
    const Context &context = TVX_CONTEXT(tvx_Model_Save);
    bool save = false;
    if (tvxi_Session_GetSaveFlag()) {
        // Within a save the protocol check would refuse the call itself: only the id is
        // checked, and a bad one ends the save.
        save = tvxi_Model_CheckID(ModelId, context);
        if (!save)
            tvxi_Session_SetSaveFlag(0);
    } else {
        save = tvxi_Model_IsValidContext(ModelId, context);
    }
    if (save) {
        Save_Model(ModelId, Last);
        buffer = SaveBuf.Data;
        length = static_cast<uint32_t>(SaveBuf.Length);
    }
    if (Buffer)
        *Buffer = buffer;
    if (Length)
        *Length = length;
    TVX_FRAME_EXIT("tvx_Model_Save", "(XX, XX, %p, %u) %u\n", tvxi_Frame_Ptr(buffer), length,
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_Restore(const unsigned char *Buffer, uint32_t Length, uint32_t *ModelId)
try {
    TVX_FRAME_ENTER("tvx_Model_Restore", "(%p, %u, %p)\n", tvxi_Frame_Ptr(Buffer), Length,
                    tvxi_Frame_Ptr(ModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (ModelId)
        *ModelId = id;
    if (!Buffer || !Length) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, "tvx_Model_Restore",
                          Buffer ? "NumberOfBytes" : "DataBlock", Buffer ? "0" : "NULL");
    } else if (tvxi_Session_GetRestoreFlag() ||
               (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Model_Restore)) && tvxi_Session_IsInitialized())) {
        id = Restore_Block(Buffer, Length);
    }
    if (ModelId)
        *ModelId = id;
    TVX_FRAME_EXIT("tvx_Model_Restore", "(XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_Save(const unsigned char **Buffer, uint32_t *Length)
try {
    TVX_FRAME_ENTER("tvx_Session_Save", "(%p, %p)\n", tvxi_Frame_Ptr(Buffer), tvxi_Frame_Ptr(Length));
    const unsigned char *buffer = nullptr;
    uint32_t length = 0;
    if (Buffer)
        *Buffer = nullptr;
    if (Length)
        *Length = 0;
    SessionSaveState &state = SessionSave;
    if (MultiSession()) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 139, 0, TVX_MODEL_NONE, "tvx_Session_Save");
    } else if (state.LastDelivered) {
        state = SessionSaveState{};
        Save_FreeBuffer();
    } else {
        if (!(state.Active && tvxi_Session_GetSaveFlag())) {
            state = SessionSaveState{};
            if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Save))) {
                state.Order = Save_Order();
                state.Active = true;
            }
        }
        if (state.Active) {
            const size_t at = Save_NextInUse(state.Next);
            if (at == state.Order.size()) {
                // Every model still to be saved was released meanwhile.
                if (tvxi_Session_GetSaveFlag())
                    Save_End();
                state = SessionSaveState{};
            } else {
                state.Next = at + 1;
                const bool last = Save_NextInUse(state.Next) == state.Order.size();
                tvx_Model_Save(state.Order[at], last ? 1 : 0, &buffer, &length);
                if (last) {
                    state.Active = false;
                    state.LastDelivered = buffer != nullptr;
                }
            }
        }
    }
    if (Buffer)
        *Buffer = buffer;
    if (Length)
        *Length = length;
    TVX_FRAME_EXIT("tvx_Session_Save", "(%p, %u) %u\n", tvxi_Frame_Ptr(buffer), length, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_Restore(const unsigned char *Buffer, uint32_t Length)
try {
    TVX_FRAME_ENTER("tvx_Session_Restore", "(%p, %u)\n", tvxi_Frame_Ptr(Buffer), Length);
    if (MultiSession()) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 139, 0, TVX_MODEL_NONE,
                          "tvx_Session_Restore");
    } else if (tvxi_Session_GetRestoreFlag() || tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Restore))) {
        uint32_t id = TVX_MODEL_NONE;
        tvx_Model_Restore(Buffer, Length, &id);
    }
    TVX_FRAME_EXIT("tvx_Session_Restore", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

void tvxi_SaveRestore_Reset()
{
    tvxi_Session_SetSaveFlag(0);
    tvxi_Session_SetRestoreFlag(0);
    Save_FreeBuffer();
    SessionSave = SessionSaveState{};
    SaveCounter = 0;
    RestoreCounter = 0;
}
