// Model: the model table, its records and the creation of models.
//
// Owns the model table (one record per model instance; the index is the model id) with
// its free list, its list of good models in use and, per good model, the list of its
// faulty copies.  Offers the creation of models (the template's binding the first time a
// template gets a live model, then the model library's own creation), their release, and
// the public functions that work on a model as a whole: status report, memory dump, data
// block, the name queries and the minimum id of a fault session.
//
// A model entry may call back into the library and create models, so the records may
// move during any call into a model: no record or template pointer is kept across such a
// call, each is looked up again by its index afterwards.  Never opens a model library.

#include "Model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Config.h"
#include "Frame.h"
#include "MemMgmt.h"
#include "ModelIntf.h"
#include "Session.h"
#include "Standards.h"
#include "Template.h"
#include "VxIntf.h"
#include "VxMessageService.h"
#include "Window.h"
#include "tvx.h"

ModelTable tvxi_Models;

namespace {

constexpr uint32_t kTableStep = 100;
// Ids -2 and -1 are reserved, so the table never holds more records than this.
constexpr uint32_t kMaxCapacity = TVX_MODEL_NONE;

// The process-wide cursor of tvxi_Model_IterateAll.
uint32_t Cursor = 0;

// The Loop blocks of the records, index by index, in chunks that are made as the table
// grows and kept for the life of the process (outside the checked heap): a model may be
// writing its event counts into one while the table grows or the session ends.
constexpr uint32_t kLoopChunk = 256;
std::vector<std::unique_ptr<ModelLoop[]>> LoopChunks;

ModelLoop *Model_LoopOf(uint32_t Index) { return &LoopChunks[Index / kLoopChunk][Index % kLoopChunk]; }

// The Key of a block whose record is not served: an id that reaches slot Index of an
// index of two or more slots has the lowest bit of Index, this Key the other.
constexpr uint32_t Model_IdleKey(uint32_t Index) { return Index ^ 1u; }

// Leaves block Index serving no id: the checked path answers every call for it.
void Model_ClearLoop(ModelLoop &Loop, uint32_t Index)
{
    Loop.Key = Model_IdleKey(Index);
    Loop.ModelData = nullptr;
    Loop.SetPortValues = nullptr;
    Loop.Evaluate = nullptr;
}

// The index of two slots that serves no id: an even id reaches the block whose Key is
// odd, an odd id the one whose Key is even.
constexpr ModelLoop Model_IdleLoop(uint32_t Key)
{
    ModelLoop loop{};
    loop.Key = Key;
    return loop;
}
ModelLoop IdleLoops[2] = {Model_IdleLoop(1), Model_IdleLoop(0)};
ModelLoop *const IdleSlots[2] = {&IdleLoops[0], &IdleLoops[1]};

// The index of the blocks: one slot per block, up to a power of two with the idle blocks.
std::vector<ModelLoop *> LoopSlots;

// Points slot Index at the block the loop uses for it: the record's own block while the
// table holds the record, else the index's block.
void Model_PointSlot(uint32_t Index)
{
    if (Index >= LoopSlots.size())
        return;
    const bool held = Index < tvxi_Models.Capacity && tvxi_Models.Records[Index].Loop;
    LoopSlots[Index] = held ? tvxi_Models.Records[Index].Loop : Model_LoopOf(Index);
}

// Makes sure the blocks of the indexes below Count exist, each serving no id, and that the
// index has a slot for each; false when the memory is not there.
bool Model_ProvideLoops(uint32_t Count)
{
    try {
        const size_t before = LoopChunks.size() * kLoopChunk;
        while (LoopChunks.size() * kLoopChunk < Count) {
            std::unique_ptr<ModelLoop[]> chunk(new (std::nothrow) ModelLoop[kLoopChunk]);
            if (!chunk)
                return false;
            const uint32_t first = static_cast<uint32_t>(LoopChunks.size() * kLoopChunk);
            for (uint32_t i = 0; i < kLoopChunk; ++i)
                chunk[i].Key = Model_IdleKey(first + i);
            LoopChunks.push_back(std::move(chunk));
        }
        const size_t blocks = LoopChunks.size() * kLoopChunk;
        if (blocks != before || LoopSlots.empty()) {
            size_t slots = 2;
            while (slots < blocks)
                slots *= 2;
            std::vector<ModelLoop *> index(slots);
            for (size_t i = 0; i < slots; ++i)
                index[i] = i < blocks ? Model_LoopOf(static_cast<uint32_t>(i)) : IdleSlots[i & 1];
            LoopSlots.swap(index);
            for (uint32_t i = 0; i < blocks; ++i)
                Model_PointSlot(i);
            tvxi_Model_SelectLoopIndex();
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
// The models whose release is under way: a model that asks for its own release while it
// is being released is left to the release that runs.
std::vector<uint32_t> Releasing;

ModelRecord &Model_Record(uint32_t Id) { return tvxi_Models.Records[Id]; }

TemplateRecord &Model_Template(uint32_t Id) { return tvxi_Templates.Records[Model_Record(Id).Template]; }

bool Model_FaultSession() { return (tvxi_Session.ApplicationType & TVX_APP_FAULT) != 0; }

// The head of the list that the record's own fields select.
uint32_t &Model_ListHead(const ModelRecord &Record)
{
    if (Record.Id == TVX_MODEL_NONE)
        return tvxi_Models.FreeHead;
    if (Record.IsFaultyCopy)
        return Model_Record(Record.Parent).FirstChild;
    return tvxi_Models.UsedHead;
}

bool Model_IsReleasing(uint32_t Id) { return std::find(Releasing.begin(), Releasing.end(), Id) != Releasing.end(); }

// Takes the record out of its list and, outside fault sessions, puts it on the free list;
// in a fault session its id is spent.
void Model_Discard(uint32_t Id, bool Reuse)
{
    tvxi_Model_Remove(Id);
    ModelRecord &record = Model_Record(Id);
    record.Id = TVX_MODEL_NONE;
    record.ModelData = nullptr;
    tvxi_Model_RenewLoop(Id);
    record.ProtocolState = kModelNone;
    if (Reuse)
        tvxi_Model_Insert(Id);
}

// Marks the records From to To - 1 free, linked to nothing yet, each with its own Loop
// block emptied.
void Model_MarkFree(uint32_t From, uint32_t To)
{
    for (uint32_t i = From; i < To; ++i) {
        ModelRecord &record = Model_Record(i);
        record = ModelRecord{};
        record.Loop = Model_LoopOf(i);
        *record.Loop = ModelLoop{};
        record.Id = TVX_MODEL_NONE;
        record.Next = record.Prev = TVX_MODEL_NONE;
        record.Parent = record.FirstChild = TVX_MODEL_NONE;
        tvxi_Model_RenewLoop(i);
    }
}

// Grows the records to Capacity without touching the free list.
bool Model_Grow(uint32_t Capacity)
{
    ModelTable &table = tvxi_Models;
    if (Capacity <= table.Capacity)
        return true;
    if (Capacity > kMaxCapacity || !Model_ProvideLoops(Capacity))
        return false;
    void *grown = TVX_TRY_REALLOC(table.Records, sizeof(ModelRecord) * static_cast<size_t>(Capacity));
    if (!grown)
        return false;
    table.Records = static_cast<ModelRecord *>(grown);
    const uint32_t old = table.Capacity;
    table.Capacity = Capacity;
    Model_MarkFree(old, Capacity);
    return true;
}

// Takes every record with an index up to Last off the free list.
void Model_ReserveUpTo(uint32_t Last)
{
    uint32_t id = tvxi_Models.FreeHead;
    while (id != TVX_MODEL_NONE) {
        const uint32_t next = Model_Record(id).Next;
        if (id <= Last)
            tvxi_Model_Remove(id);
        id = next;
    }
}

// Releases one model (and, in a fault session, its faulty copies first).
void Model_Release(uint32_t Id)
{
    if (!tvxi_Model_InUse(Id) || Model_IsReleasing(Id))
        return;
    Releasing.push_back(Id);
    if (Model_FaultSession() && !Model_Record(Id).IsFaultyCopy) {
        for (uint32_t child = Model_Record(Id).FirstChild; child != TVX_MODEL_NONE && !Model_IsReleasing(child);
             child = Model_Record(Id).FirstChild)
            Model_Release(child);
    }
    if (tvxi_Session_Flags & kFlagStatistics) {
        const ModelRecord &record = Model_Record(Id);
        tvxi_Trace_Send("\n\nStatistics for %s (id = %p):\n\n", tvxi_Text(record.LogicalName),
                        reinterpret_cast<void *>(static_cast<uintptr_t>(Id)));
        tvxi_Trace_Send("    Input  events :  %u\n    Output events :  %u\n    Wakeup events :  %u\n"
                        "    Evaluations   :  %u\n",
                        record.InputEvents, record.OutputEvents, record.WakeupEvents, record.Evaluations);
    }
    tvxi_MessageService_ModelRelease(Id);

    // A record whose creation never succeeded holds no instance of the model and was
    // never counted.
    ModelRecord &record = Model_Record(Id);
    const uint32_t templateIndex = record.Template;
    void *const modelData = record.ModelData;
    EntryVector *const vector = record.CallVector;
    record.ProtocolState = kModelNone;
    if (modelData) {
        TemplateRecord &tpl = tvxi_Templates.Records[templateIndex];
        if (tpl.LiveModels > 0)
            --tpl.LiveModels;
        const uint32_t last = tpl.LiveModels == 0 ? 1 : 0;
        TVK_ENTRY(vector, tvk_Model_Release)(modelData, last);
        const TemplateRecord &after = tvxi_Templates.Records[templateIndex];
        // Only the release of the last model unloads (a release nested in this one may
        // have been the last meanwhile), and only when no other template shares the
        // library and still needs what it keeps.
        if (last && after.LiveModels == 0 && tvxi_Template_GetReferenceCount(after.EntrySymbol) == 1)
            TVK_ENTRY(vector, tvk_Model_Unload)(Id, after.TemplateData);
    }
    tvxi_ModelIntf_FreeOwnVectors(Id);
    Model_Discard(Id, !Model_FaultSession());
    Releasing.erase(std::find(Releasing.begin(), Releasing.end(), Id));
    // Queued messages no longer name the model, so a later model with its id does not
    // inherit them.
    tvxi_Message_ModelReleased(Id);
}

// The first model of the used list that no release is working on, or -2.
uint32_t Model_NextToRelease()
{
    uint32_t id = tvxi_Models.UsedHead;
    while (id != TVX_MODEL_NONE && Model_IsReleasing(id))
        id = Model_Record(id).Next;
    return id;
}

// A text of the report, or the "not available" form for a missing or empty one.
std::string Report_Text(uint32_t Ok, const char *Text, const char *Missing)
{
    return Ok && Text && *Text ? Text : Missing;
}

// The lines of the status report of model Id.  The lines are gathered first and queued
// as one message afterwards, because the model may queue messages of its own meanwhile.
std::vector<std::string> Model_ReportLines(uint32_t Id)
{
    std::vector<std::string> lines;
    auto add = [&lines](const char *Label, const std::string &Value) { lines.push_back(Label + Value); };
    const ModelRecord &record = Model_Record(Id);
    const TemplateRecord &tpl = Model_Template(Id);
    const char *physical = nullptr;
    const char *version = nullptr;
    const char *kvlFile = nullptr;
    tvxi_Config_AliasGetName(record.LogicalName, nullptr, &physical, &version, &kvlFile);
    lines.push_back("<<Status Report>>");
    add("Model Logical Name: ", tvxi_Text(record.LogicalName));
    add("Model Physical Name: ", tvxi_Text(tpl.PhysicalName));
    add("Model '.mdl' Version: ", tvxi_Text(version));
    add("Model Directory: ", tvxi_Text(tpl.ModelDirectory));
    add("Model '.kvl' Name: ",
        std::string(tvxi_Text(physical)) + " " + tvxi_Text(version) + " (" + tvxi_Text(kvlFile) + ")");

    const char *libraryVersion = nullptr;
    const char *interfaceVersion = nullptr;
    uint32_t ok = TVK_ENTRY(record.CallVector, tvk_Model_GetVersion)(Id, tpl.TemplateData, &libraryVersion,
                                                                     &interfaceVersion);
    add("Model-reported Version of Main Shared Library: ", Report_Text(ok, libraryVersion, "not available"));
    add("Model-reported Version of Ostrel Interface: ", Report_Text(ok, interfaceVersion, "not available"));

    uint32_t count = 0;
    if (!tvxi_Model_InUse(Id))
        return lines;
    if (TVK_ENTRY(Model_Record(Id).CallVector, tvk_ModelMap_GetRowCount)(Model_Record(Id).ModelData, "Attribute",
                                                                         &count)) {
        for (uint32_t row = 0; row < count && tvxi_Model_InUse(Id); ++row) {
            const char *name = nullptr;
            const char *value = nullptr;
            ok = TVK_ENTRY(Model_Record(Id).CallVector, tvk_ModelMap_GetStringValue)(
                Model_Record(Id).ModelData, "Attribute", "Name", row, &name);
            std::string nameText = Report_Text(ok, name, "Attribute name not available");
            if (!tvxi_Model_InUse(Id))
                break;
            ok = TVK_ENTRY(Model_Record(Id).CallVector, tvk_Attribute_GetValue)(Model_Record(Id).ModelData, row,
                                                                               &value);
            lines.push_back(nameText + ": " + Report_Text(ok, value, "Attribute value not available"));
        }
    }
    if (!tvxi_Model_InUse(Id))
        return lines;
    uint32_t mode = 0;
    if (TVK_ENTRY(Model_Record(Id).CallVector, tvk_Constraint_GetMode)(Model_Record(Id).ModelData, TVX_MODEL_ALL,
                                                                       &mode))
        add("Timing Constraints: ", mode == 1 ? "On" : "Off");
    else
        add("Timing Constraints: ", "not available");
    tvxi_Window_Report(Id, lines);
    return lines;
}

// One text of the model map: tvk_ModelMap_GetStringValue(ModelData, Table, Field, 0).
const char *Model_MapText(uint32_t Id, const char *Table, const char *Field)
{
    const ModelRecord &record = Model_Record(Id);
    const char *value = nullptr;
    if (!TVK_ENTRY(record.CallVector, tvk_ModelMap_GetStringValue)(record.ModelData, Table, Field, 0, &value))
        return nullptr;
    return value;
}

// The frame of GetFunctionName and GetSubfunctionName.
int Model_NameQuery(const char *Function, ContextId Id, uint32_t ModelId, const char *Field, const char **Name)
{
    TVX_FRAME_ENTER(Function, "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Name));
    const char *name = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, tvxi_Contexts[Id]))
        name = Model_MapText(ModelId, "Model", Field);
    if (Name)
        *Name = name;
    TVX_FRAME_EXIT(Function, "(XX, '%s') %u\n", tvxi_Frame_Text(name), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

} // namespace

// ---- The table ---------------------------------------------------------------------

void tvxi_Model_CreateTable()
{
    TVX_SHARED_ENTER("tvxi_Model_CreateTable", "()\n");
    if (!tvxi_Models.Records) {
        tvxi_Models = ModelTable{};
        Cursor = 0;
        // Made like later growth, so that a fault session's LinkFrom starts above these
        // records and released ones are never linked again.
        if (!tvxi_Model_ExtendTable(kTableStep))
            tvxi_Assert("model table", __FILE_NAME__, __LINE__);
    }
    TVX_SHARED_EXIT("tvxi_Model_CreateTable", "()\n");
}

uint32_t tvxi_Model_ExtendTable(uint32_t NewCapacity)
{
    TVX_SHARED_ENTER("tvxi_Model_ExtendTable", "(%u)\n", NewCapacity);
    uint32_t result = 1;
    if (NewCapacity > tvxi_Models.Capacity) {
        if (!Model_Grow(NewCapacity)) {
            result = 0;
        } else {
            tvxi_Model_LinkFreeList();
            if (Model_FaultSession())
                tvxi_Models.LinkFrom = NewCapacity;
        }
    }
    TVX_SHARED_EXIT("tvxi_Model_ExtendTable", "(XX) %u\n", result);
    return result;
}

void tvxi_Model_LinkFreeList()
{
    ModelTable &table = tvxi_Models;
    // Records still on the list below LinkFrom leave it: in a fault session they are spent.
    for (uint32_t id = table.FreeHead; id != TVX_MODEL_NONE;) {
        ModelRecord &record = Model_Record(id);
        id = record.Next;
        record.Next = record.Prev = TVX_MODEL_NONE;
    }
    table.FreeHead = TVX_MODEL_NONE;
    for (uint32_t i = table.Capacity; i > table.LinkFrom; --i)
        if (Model_Record(i - 1).Id == TVX_MODEL_NONE)
            tvxi_Model_Insert(i - 1);
}

uint32_t tvxi_Model_Init(const char *Name, uint32_t Template, const ModelParentInfo *Parent)
{
    TVX_SHARED_ENTER("tvxi_Model_Init", "('%s', %#x, %p)\n", tvxi_Text(Name), Template,
                     static_cast<const void *>(Parent));
    ModelTable &table = tvxi_Models;
    uint32_t id = TVX_MODEL_NONE;
    if (table.FreeHead != TVX_MODEL_NONE ||
        (table.Capacity <= kMaxCapacity - kTableStep && tvxi_Model_ExtendTable(table.Capacity + kTableStep)))
        id = table.FreeHead;
    if (id != TVX_MODEL_NONE) {
        tvxi_Model_Remove(id);
        ModelRecord &record = Model_Record(id);
        ModelLoop *const loop = record.Loop;
        if (Parent) {
            TVX_ASSERT(tvxi_Model_InUse(Parent->Parent));
            const ModelRecord &parent = Model_Record(Parent->Parent);
            record = parent; // the fields from ProtocolState on are the parent's
            *loop = *parent.Loop;
            record.LogicalName = parent.LogicalName;
            record.IsFaultyCopy = Parent->IsFaultyCopy;
            record.Parent = Parent->Parent;
            record.FaultId = Parent->FaultId;
            record.FirstChild = Parent->FirstChild;
        } else {
            const char *logical = nullptr;
            tvxi_Config_AliasGetName(Name, &logical, nullptr, nullptr, nullptr);
            const TemplateRecord &tpl = tvxi_Templates.Records[Template];
            record = ModelRecord{};
            *loop = ModelLoop{};
            record.LogicalName = logical ? logical : Name;
            record.Parent = record.FirstChild = TVX_MODEL_NONE;
            record.Preconditions = 3;
            record.TimeWords = 1;
            record.CallVector = tpl.CallVector;
            record.RawEntries = tpl.RawEntries;
        }
        record.Id = id;
        record.Loop = loop;
        record.Template = Template;
        record.ModelData = nullptr;
        record.Next = record.Prev = TVX_MODEL_NONE;
        tvxi_Model_RenewLoop(id);
        tvxi_Model_Insert(id);
    }
    TVX_SHARED_EXIT("tvxi_Model_Init", "(XX, XX, XX) %#x\n", id);
    return id;
}

LoopIndex tvxi_LoopIndex = {IdleSlots, 1};

void tvxi_Model_SelectLoopIndex()
{
    if ((tvxi_Session_Flags & kFlagsLoopWatch) == 0 && !LoopSlots.empty())
        tvxi_LoopIndex = {LoopSlots.data(), static_cast<uint32_t>(LoopSlots.size() - 1)};
    else
        tvxi_LoopIndex = {IdleSlots, 1};
}

void tvxi_Model_RenewLoop(uint32_t Index)
{
    if (Index >= tvxi_Models.Capacity)
        return;
    const ModelRecord &record = tvxi_Models.Records[Index];
    ModelLoop *const loop = record.Loop;
    if (!loop)
        return;
    Model_PointSlot(Index);
    if (record.Id == Index && record.CallVector) {
        loop->ModelData = record.ModelData;
        loop->SetPortValues = TVK_ENTRY(record.CallVector, tvk_Model_SetPortValues);
        loop->Evaluate = TVK_ENTRY(record.CallVector, tvk_Model_Evaluate);
        loop->Key = Index;
    } else {
        Model_ClearLoop(*loop, Index);
    }
}

void tvxi_Model_RenewLoops()
{
    // The index's own blocks first: a record that is gone leaves its slot to them.
    for (size_t i = 0; i < LoopChunks.size() * kLoopChunk; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        if (index >= tvxi_Models.Capacity)
            Model_ClearLoop(*Model_LoopOf(index), index);
        Model_PointSlot(index);
    }
    for (uint32_t i = 0; i < tvxi_Models.Capacity; ++i)
        tvxi_Model_RenewLoop(i);
}

void tvxi_Model_Insert(uint32_t Id)
{
    ModelRecord &record = Model_Record(Id);
    uint32_t &head = Model_ListHead(record);
    record.Prev = TVX_MODEL_NONE;
    record.Next = head;
    if (head != TVX_MODEL_NONE)
        Model_Record(head).Prev = Id;
    head = Id;
}

void tvxi_Model_Remove(uint32_t Id)
{
    ModelRecord &record = Model_Record(Id);
    uint32_t &head = Model_ListHead(record);
    if (record.Prev != TVX_MODEL_NONE)
        Model_Record(record.Prev).Next = record.Next;
    else if (head == Id)
        head = record.Next;
    if (record.Next != TVX_MODEL_NONE)
        Model_Record(record.Next).Prev = record.Prev;
    record.Next = record.Prev = TVX_MODEL_NONE;
}

uint32_t tvxi_Model_IterateAll()
{
    for (; Cursor < tvxi_Models.Capacity; ++Cursor)
        if (tvxi_Model_InUse(Cursor))
            return Cursor++;
    Cursor = 0;
    return TVX_MODEL_NONE;
}

uint32_t tvxi_Model_GetListLength(uint32_t Head)
{
    uint32_t count = 0;
    for (uint32_t id = Head; id != TVX_MODEL_NONE && id < tvxi_Models.Capacity; id = Model_Record(id).Next)
        ++count;
    return count;
}

void tvxi_Model_ReleaseTable()
{
    TVX_SHARED_ENTER("tvxi_Model_ReleaseTable", "()\n");
    for (uint32_t id = Model_NextToRelease(); id != TVX_MODEL_NONE; id = Model_NextToRelease())
        Model_Release(id);
    TVX_FREE(tvxi_Models.Records);
    tvxi_Models = ModelTable{};
    tvxi_Model_RenewLoops();
    Cursor = 0;
    TVX_SHARED_EXIT("tvxi_Model_ReleaseTable", "()\n");
}

uint32_t tvxi_Session_SetMin(uint32_t MinimumId)
{
    TVX_SHARED_ENTER("tvxi_Session_SetMin", "(%#x)\n", MinimumId);
    uint32_t result = 1;
    if (MinimumId >= tvxi_Models.Capacity) {
        // The records that exist now are all reserved; only the new ones are linked.
        if (MinimumId > kMaxCapacity - kTableStep || !Model_Grow(MinimumId + kTableStep)) {
            result = 0;
        } else {
            Model_ReserveUpTo(TVX_MODEL_ALL);
            tvxi_Model_LinkFreeList();
            if (Model_FaultSession())
                tvxi_Models.LinkFrom = tvxi_Models.Capacity;
        }
    }
    if (result)
        Model_ReserveUpTo(MinimumId);
    TVX_SHARED_EXIT("tvxi_Session_SetMin", "(XX) %u\n", result);
    return result;
}

// ---- Creation ----------------------------------------------------------------------

uint32_t tvxi_Template_CallVxModel(uint32_t ModelId)
{
    TVX_SHARED_ENTER("tvxi_Template_CallVxModel", "(%#x)\n", ModelId);
    TVX_ASSERT(tvxi_Model_InUse(ModelId));
    const uint32_t templateIndex = Model_Record(ModelId).Template;
    const uint32_t type = tvxi_Session.ApplicationType;
    InterfaceVersion version{};
    uint32_t result = DoVxModelCall(ModelId, type, templateIndex, &version);
    // The model may have released its own record while it was asked for its version.
    if (result && tvxi_Model_InUse(ModelId))
        result = tvxi_ModelIntf_MapMEPs(ModelId, type, &version);
    else
        result = 0;
    if (!result) {
        tvxi_Templates.Records[templateIndex].State = kTemplateUnusable;
        // Only a failed binding gives its record back, in a fault session too.
        if (tvxi_Model_InUse(ModelId))
            Model_Discard(ModelId, true);
    }
    TVX_SHARED_EXIT("tvxi_Template_CallVxModel", "(XX, XX) %u\n", result);
    return result;
}

uint32_t tvxi_Model_Create(uint32_t ModelId)
{
    TVX_SHARED_ENTER("tvxi_Model_Create", "(%#x)\n", ModelId);
    TVX_ASSERT(tvxi_Model_InUse(ModelId));
    const ModelRecord &record = Model_Record(ModelId);
    const uint32_t templateIndex = record.Template;
    const TemplateRecord &tpl = tvxi_Templates.Records[templateIndex];
    const uint32_t firstInstance = tpl.LiveModels == 0 ? 1 : 0;
    void *modelData = nullptr;
    const uint32_t ok =
        TVK_ENTRY(record.CallVector, tvk_Model_Create)(ModelId, tpl.TemplateData, firstInstance, &modelData);
    uint32_t result = TVX_MODEL_NONE;
    if (tvxi_Model_InUse(ModelId)) {
        if (ok && modelData && *static_cast<const uint32_t *>(modelData) == ModelId) {
            ModelRecord &created = Model_Record(ModelId);
            created.ModelData = modelData;
            tvxi_Model_RenewLoop(ModelId);
            created.ProtocolState = kModelCreated;
            ++tvxi_Templates.Records[templateIndex].LiveModels;
            result = ModelId;
        } else {
            // The model reports its own failure; nothing is queued here.
            tvxi_Templates.Records[templateIndex].State = kTemplateUnusable;
            Model_Discard(ModelId, !Model_FaultSession());
        }
    }
    TVX_SHARED_EXIT("tvxi_Model_Create", "(XX) %#x\n", result);
    return result;
}

// ---- Public functions --------------------------------------------------------------

int tvx_Session_CreateModel(const char *ModelName, uint32_t *ModelId)
try {
    TVX_FRAME_ENTER("tvx_Session_CreateModel", "('%s', %p)\n", tvxi_Text(ModelName), tvxi_Frame_Ptr(ModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (ModelId)
        *ModelId = id;
    SessionRecord &s = tvxi_Session;
    if (ModelName && std::strcmp(ModelName, "tessik") == 0) {
        s.TessikRequested = 1;
        if (s.MultiSession)
            s.PreserveAtEnd = 1;
    }
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_CreateModel)) &&
        tvxi_Standards_CheckName("tvx_Session_CreateModel", "ModelName", ModelName) &&
        tvxi_Session_IsInitialized()) {
        const uint32_t templateIndex = tvxi_Config_AliasGetTemplate(ModelName, s.ApplicationType);
        const uint32_t record =
            templateIndex == TVX_MODEL_NONE ? TVX_MODEL_NONE : tvxi_Model_Init(ModelName, templateIndex, nullptr);
        if (record != TVX_MODEL_NONE) {
            // A template is bound when it gets its first live model.
            if (tvxi_Templates.Records[templateIndex].LiveModels > 0 || tvxi_Template_CallVxModel(record))
                id = tvxi_Model_Create(record);
        }
    }
    if (ModelId)
        *ModelId = id;
    TVX_FRAME_EXIT("tvx_Session_CreateModel", "(XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_RegisterModel(uint32_t SessionId, const char *ModelName, uint32_t *ModelId)
try {
    TVX_FRAME_ENTER("tvx_Session_RegisterModel", "(%#x, '%s', %p)\n", SessionId, tvxi_Text(ModelName),
                    tvxi_Frame_Ptr(ModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (SessionId > tvxi_Session.LastSessionId)
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_INTERFACE, 143, 0, TVX_MODEL_NONE,
                          static_cast<int>(SessionId), "tvx_Session_RegisterModel");
    else
        tvx_Session_CreateModel(ModelName, &id);
    if (ModelId)
        *ModelId = id;
    TVX_FRAME_EXIT("tvx_Session_RegisterModel", "(XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_Release(uint32_t ModelId)
try {
    TVX_FRAME_ENTER("tvx_Model_Release", "(%#x)\n", ModelId);
    const Context &context = TVX_CONTEXT(tvx_Model_Release);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL) {
            Model_Release(ModelId);
        } else if (tvxi_Model_AllowAll(context)) {
            // The head of the list until it is empty: each release may change the list.
            for (uint32_t id = Model_NextToRelease(); id != TVX_MODEL_NONE; id = Model_NextToRelease())
                tvx_Model_Release(id);
        }
    }
    TVX_FRAME_EXIT("tvx_Model_Release", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_Report(uint32_t ModelId)
try {
    TVX_FRAME_ENTER("tvx_Model_Report", "(%#x)\n", ModelId);
    const Context &context = TVX_CONTEXT(tvx_Model_Report);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL) {
            const std::vector<std::string> lines = Model_ReportLines(ModelId);
            tvxi_Message_Begin(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 0, 3, ModelId);
            for (const std::string &line : lines)
                tvxi_Message_MultiLine(line.c_str());
            tvxi_Message_End();
        } else if (tvxi_Model_AllowAll(context)) {
            tvxi_Model_ForEachInUse([](uint32_t id) { tvx_Model_Report(id); });
        }
    }
    TVX_FRAME_EXIT("tvx_Model_Report", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_DumpMemory(uint32_t ModelId, const char *FileName)
try {
    TVX_FRAME_ENTER("tvx_Model_DumpMemory", "(%#x, '%s')\n", ModelId, tvxi_Text(FileName));
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_DumpMemory)) &&
        tvxi_Standards_CheckName("tvx_Model_DumpMemory", "MemoryFileName", FileName)) {
        // Straight to the model's command entry: the command language's DumpMemory
        // comes back here.
        std::string keyword = "DumpMemory";
        std::string file = FileName;
        char *words[] = {keyword.data(), file.data()};
        const ModelRecord &record = Model_Record(ModelId);
        TVK_ENTRY(record.CallVector, tvk_Model_Command)(record.ModelData, 2, words);
    }
    TVX_FRAME_EXIT("tvx_Model_DumpMemory", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetDataBlock(uint32_t ModelId, void **TemplateData, void **ModelData)
try {
    TVX_FRAME_ENTER("tvx_Model_GetDataBlock", "(%#x, %p, %p)\n", ModelId, tvxi_Frame_Ptr(TemplateData),
                    tvxi_Frame_Ptr(ModelData));
    void *templateData = nullptr;
    void *modelData = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetDataBlock))) {
        templateData = Model_Template(ModelId).TemplateData;
        modelData = Model_Record(ModelId).ModelData;
    }
    if (TemplateData)
        *TemplateData = templateData;
    if (ModelData)
        *ModelData = modelData;
    TVX_FRAME_EXIT("tvx_Model_GetDataBlock", "(XX, %p, %p) %u\n", templateData, modelData,
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetFunctionName(uint32_t ModelId, const char **Name)
try {
    return Model_NameQuery("tvx_Model_GetFunctionName", kContext_tvx_Model_GetFunctionName, ModelId, "Function",
                           Name);
} TVX_FRAME_GUARD

int tvx_Model_GetSubfunctionName(uint32_t ModelId, const char **Name)
try {
    return Model_NameQuery("tvx_Model_GetSubfunctionName", kContext_tvx_Model_GetSubfunctionName, ModelId,
                           "SubFunction", Name);
} TVX_FRAME_GUARD

int tvx_Model_GetTemplateName(uint32_t ModelId, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Model_GetTemplateName", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Name));
    const char *name = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetTemplateName)))
        name = Model_Record(ModelId).LogicalName;
    if (Name)
        *Name = name;
    TVX_FRAME_EXIT("tvx_Model_GetTemplateName", "(XX, '%s') %u\n", tvxi_Frame_Text(name),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Session_SetMinimumModel(uint32_t MinimumId)
try {
    TVX_FRAME_ENTER("tvx_Session_SetMinimumModel", "('%x')\n", MinimumId);
    // Its argument is not a model id: no id check.
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_SetMinimumModel)) && !tvxi_Session_SetMin(MinimumId)) {
        char value[16];
        std::snprintf(value, sizeof value, "%#x", MinimumId);
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE,
                          "tvx_Session_SetMinimumModel", "MinimumModel", value);
    }
    TVX_FRAME_EXIT("tvx_Session_SetMinimumModel", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
