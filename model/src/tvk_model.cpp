/*
 * tvk_model.cpp - kt51 model instances: creation, elaboration, release, and the entries
 * that read and set an instance's attributes, constraint mode, ports and windows.
 *
 * Owns the list of live instances (the only owner of their records) and the file-name
 * resolver that the runtime uses in the Tavre mode.  Offers what tvk_model.h declares
 * and the instance functions of tvk_instance.h.  Tears the runtime down when the last
 * live instance goes, never before.  Never lets an exception out of an entry.
 */
#include "tvk_model.h"

#include "tvk_eval.h"
#include "tvk_instance.h"
#include "tvk_msg.h"
#include "tvk_sdf.h"
#include "tvk_vx.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

const char kKt51MemoryFileNotSet[] = "MemoryFile attribute not set!";

namespace {

/* The live instances by their model data pointer: every entry checks the pointer it is
 * given, and a search through all instances would make each call cost as much as there
 * are instances.  `last` is the instance found last, which the next call of a host that
 * drives one instance at a time asks for again. */
struct Models {
    std::unordered_map<const void *, std::unique_ptr<Kt51Instance>> live;
    Kt51Instance *last = nullptr;
    std::string resolved; /* the resolver's last answer */
};

Models &models()
{
    static Models m;
    return m;
}

constexpr uint32_t elementsOf(const TavreWindowRow &w) { return w.rank && w.arraySize ? w.arraySize : 1; }

bool prefixed(const char *name, char letter)
{
    return (name[0] == letter || name[0] == letter - 'a' + 'A') && name[1] == ':';
}

/* The design's file names: "u:name.ext" is the MemoryFile attribute with the extension
 * of the given name; any other name is looked for in the model's data directory, by its
 * last path component only, so that a name can never lead outside that directory. */
const char *resolveName(void *instance, const char *name)
{
    auto *inst = static_cast<Kt51Instance *>(instance);
    if (!inst || !name)
        return nullptr;
    const bool print = qtrPrintData() != 0;
    if (print)
        std::printf(" filename = %s\n", name);
    const char *base = std::strrchr(name, '/');
    base = base ? base + 1 : name;
    if (prefixed(base, 'u') || prefixed(base, 'h'))
        base += 2;
    const char *dot = std::strrchr(base, '.');
    const std::string ext = dot ? dot : "";
    std::string &path = models().resolved;
    if (prefixed(name, 'u')) {
        const char *memoryFile = kt51AttributeValue(*inst, KT51_ATTR_MEMORYFILE);
        if (!*memoryFile) {
            Tavre_Warning_Message(inst->modelId, kKt51MemoryFileNotSet);
            return nullptr;
        }
        path = std::string(memoryFile) + ext;
    } else {
        path = inst->dataDir + "/" + base;
    }
    if (print) {
        std::printf(" path = %s\n", inst->dataDir.c_str());
        std::printf(" name = %s\n", base);
        std::printf(" ext = %s\n", ext.c_str());
        std::printf(" returning path = %s\n", path.c_str());
    }
    return path.c_str();
}

/* The model's data directory: from the session library's description of the model, or,
 * for a mixed-language simulator, under MIXEDHDL_PATH.  An empty MIXEDHDL_PATH counts as
 * unset: it would put the directory at the root of the file system. */
std::string dataDirectory(uint32_t modelId)
{
    if (tavreSecondInterface()) {
        const char *root = std::getenv("MIXEDHDL_PATH");
        return std::string(root && *root ? root : "./mixedhdlobjs") + "/" + tvkBinding().modelName + "/Misc";
    }
    const TvkServices &s = tvkBinding().services;
    const char *dir = nullptr;
    if (s.Model_GetEnvString && s.Model_GetEnvString(modelId, "ModelDir", &dir) && dir && *dir)
        return dir;
    return ".";
}

bool registerEvents(Kt51Instance &inst)
{
    const TvkServices &s = tvkBinding().services;
    if (TAVREOUTPORTCOUNT &&
        (!s.Event_DefineOutput || !s.Event_DefineOutput(inst.modelId, inst.evPort.data(), inst.evValue.data(),
                                                        inst.evDelayHigh.data(), inst.evDelayLow.data(),
                                                        inst.evDelayType.data())))
        return false;
    if (!s.Event_DefineWakeup || !s.Event_DefineWakeup(inst.modelId, inst.wakeHigh, inst.wakeLow))
        return false;
    if (WINDOWCOUNT &&
        (!s.Event_DefineWindow || !s.Event_DefineWindow(inst.modelId, inst.evWindow.data(), inst.evArrayIndex.data())))
        return false;
    return true;
}

void sizeArrays(Kt51Instance &inst)
{
    inst.inValue.assign(TAVREINPORTCOUNT, KT51_LOGIC_U);
    inst.inChanged.assign(TAVREINPORTCOUNT, 0);
    inst.changed.assign(TAVREINPORTCOUNT, 0);
    inst.vecValue.assign(INVECCOUNT, QtrVec{0, 0});
    inst.vecChanged.assign(INVECCOUNT, 0);
    inst.out.assign(TAVREOUTPORTCOUNT, Kt51Output{});
    for (std::vector<uint32_t> *a : {&inst.evPort, &inst.evValue, &inst.evDelayHigh, &inst.evDelayLow,
                                     &inst.evDelayType, &inst.defPort, &inst.defValue})
        a->assign(TAVREOUTPORTCOUNT, 0);
    inst.winMode.assign(WINDOWCOUNT, 0);
    inst.winFirstElem.assign(WINDOWCOUNT, 0);
    inst.elemFirstValue.assign(kt51WindowElements(), 0);
    uint32_t elem = 0, value = 0;
    for (uint32_t w = 0; w < WINDOWCOUNT; ++w) {
        inst.winFirstElem[w] = elem;
        for (uint32_t e = 0; e < elementsOf(TavreWindow[w]); ++e, ++elem) {
            inst.elemFirstValue[elem] = value;
            value += TavreWindow[w].width;
        }
    }
    inst.udzIn.assign(TAVREPORTCOUNT, Kt51UdzInput{nullptr, KT51_UDZ_UNBOUND, 0});
    inst.udzOut.assign(TAVREOUTPORTCOUNT, KT51_LOGIC_U);
    inst.winCur.assign(kt51WindowValues(), KT51_LOGIC_U);
    inst.winPend.assign(kt51WindowValues(), KT51_LOGIC_U);
    inst.elemListed.assign(kt51WindowElements(), 0);
    inst.elemDeferred.assign(kt51WindowElements(), 0);
    inst.evWindow.assign(kt51WindowElements(), 0);
    inst.evArrayIndex.assign(kt51WindowElements(), 0);
}

/* The runtime's delay set for the "DelayRange" attribute: "min" 0, "max" 1, anything
 * else (the typical "typ" among them) -1. */
int delaySetFor(const char *range)
{
    if (!qtrTavreAllDelaySets())
        return -1;
    if (strcasecmp(range, "min") == 0)
        return 0;
    if (strcasecmp(range, "max") == 0)
        return 1;
    return -1;
}

} // namespace

/* ---- Instances ---------------------------------------------------------------------------- */

uint32_t kt51WindowElements(void)
{
    uint32_t n = 0;
    for (const TavreWindowRow &w : TavreWindow)
        n += elementsOf(w);
    return n;
}

uint32_t kt51WindowValues(void)
{
    uint32_t n = 0;
    for (const TavreWindowRow &w : TavreWindow)
        n += elementsOf(w) * w.width;
    return n;
}

uint32_t kt51WindowElement(uint32_t window, uint32_t arrayIndex)
{
    if (window >= WINDOWCOUNT)
        return QTR_NONE;
    const TavreWindowRow &w = TavreWindow[window];
    if (!w.rank)
        arrayIndex = 0;
    if (arrayIndex >= elementsOf(w))
        return QTR_NONE;
    uint32_t first = 0;
    for (uint32_t i = 0; i < window; ++i)
        first += elementsOf(TavreWindow[i]);
    return first + arrayIndex;
}

const char *kt51AttributeValue(const Kt51Instance &inst, uint32_t index)
{
    if (index >= ATTRCOUNT)
        return nullptr;
    return inst.attr[index].owned ? inst.attr[index].value.c_str() : AttrDefaults[index].value;
}

Kt51Instance *kt51Instance(void *modelData)
{
    Models &m = models();
    if (!modelData)
        return nullptr;
    if (modelData == m.last)
        return m.last;
    const auto found = m.live.find(modelData);
    if (found == m.live.end())
        return nullptr;
    m.last = found->second.get();
    return m.last;
}

size_t kt51LiveCount(void) { return models().live.size(); }

Kt51Instance *kt51CreateInstance(uint32_t modelId, uint32_t firstInstance)
{
    auto inst = std::make_unique<Kt51Instance>();
    if (!TavreInterface())
        QtrInitTavreMode(resolveName);
    inst->modelId = modelId;
    inst->constraintMode = 1;
    inst->applicationType = tvkBinding().applicationType;
    inst->dataDir = dataDirectory(modelId);
    sizeArrays(*inst);
    /* A mixed-language simulator has no event services: it reads the lists through the
     * second interface's getters. */
    if (!tavreSecondInterface() && !registerEvents(*inst))
        return nullptr;
    Kt51Instance *raw = inst.get();
    models().live.emplace(raw, std::move(inst));

    Kt51CurrentScope current(raw);
    QTR_Setup_Info(&raw->setup);
    raw->unit = qtrTavreGetTP();
    raw->scale = 0;
    kt51ResetEvaluation(*raw);
    if (firstInstance && Model_Vendor[0])
        Tavre_Vendor_Message(modelId, Model_Vendor);
    return raw;
}

bool kt51Elaborate(Kt51Instance &inst)
{
    Kt51CurrentScope current(&inst);
    qtrSetDelaySet(delaySetFor(kt51AttributeValue(inst, KT51_ATTR_DELAYRANGE)));
    if (inst.phase == KT51_CREATED) {
        if (!DoElaboration(&inst.setup, &inst))
            return false;
        qtrSdfInit(inst.setup.design);
    } else {
        /* Initialised again, with the attributes it has now (a new memory file or delay
         * range): the design instance starts afresh where it is registered, and reads
         * its files again when it starts. */
        qtrResetInstance(static_cast<QtrContext *>(inst.setup.design));
        inst.sdfRequested = inst.sdfDone = 0;
    }
    inst.phase = KT51_ELABORATED;
    /* The typical timing version's delays are compiled in; any other needs its map. */
    if (strcasecmp(kt51AttributeValue(inst, KT51_ATTR_TIMINGVERSION), qtrTavreBuiltinTimingVersion()) != 0)
        qtrTavreDoSdf();
    return true;
}

void kt51ReleaseInstance(Kt51Instance *inst)
{
    if (!inst)
        return;
    kt51Unregister(*inst);
    if (inst->setup.design)
        qtrSdfRemove(inst->setup.design);
    Tavre_Message_Release(&inst->msgs);
    Models &m = models();
    if (m.last == inst)
        m.last = nullptr;
    m.live.erase(inst);
    if (!m.live.empty())
        return;
    /* The runtime is shared by every instance of the library: only the last one may take
     * it down, and the next creation starts it again. */
    FinalCleanup();
    kt51EvalReset();
    qtrSdfReset();
}

/* ---- Entries ------------------------------------------------------------------------------- */

uint32_t kt51ModelCreate(bool second, const char *entry, uint32_t ModelId, uint32_t FirstInstance, void **ModelData)
{
    if (ModelData)
        *ModelData = nullptr;
    if (tvkWrongMode(second, ModelId, entry))
        return 0;
    return tvkGuard(entry, ModelId, [&]() -> uint32_t {
        if (!ModelData)
            return 0;
        Kt51Instance *inst = kt51CreateInstance(ModelId, FirstInstance);
        *ModelData = inst;
        return inst ? 1 : 0;
    });
}

uint32_t kt51ModelInitialize(bool second, const char *entry, void *ModelData)
{
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || tvkWrongMode(second, inst->modelId, entry))
        return 0;
    return tvkGuard(entry, inst->modelId, [&]() -> uint32_t {
        kt51ResetEvaluation(*inst);
        return kt51Elaborate(*inst) ? 1 : 0;
    });
}

uint32_t tvk_Model_Create(uint32_t ModelId, void *, uint32_t FirstInstance, void **ModelData)
{
    TvkEntryTrace trace(__func__);
    return kt51ModelCreate(false, __func__, ModelId, FirstInstance, ModelData);
}

uint32_t tvk_Model_Initialize(void *ModelData)
{
    TvkEntryTrace trace(__func__);
    return kt51ModelInitialize(false, __func__, ModelData);
}

uint32_t tvk_Model_Release(void *ModelData, uint32_t)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst)
        return 0;
    return tvkGuard(__func__, inst->modelId, [&]() -> uint32_t {
        kt51ReleaseInstance(inst);
        return 1;
    });
}

uint32_t tvk_Model_GetSimTimeUnit(void *ModelData, int32_t *Unit)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Unit)
        return 0;
    *Unit = inst->unit;
    return 1;
}

uint32_t tvk_Model_Command(void *ModelData, uint32_t Argc, char **Argv)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || Argc < 1 || !Argv || !Argv[0])
        return 0;
    /* kt51 has no command handler: its commands are accepted and ignored, but a memory
     * dump, which a caller waits for, is answered as the interface says a model without
     * one must. */
    if (strcasecmp(Argv[0], "DumpMemory") == 0)
        Tavre_Predefined_Message(inst->modelId, kTavreDumpMemoryCode);
    return 1;
}

uint32_t tvk_Attribute_GetValue(void *ModelData, uint32_t AttributeIndex, const char **Value)
{
    TvkEntryTrace trace(__func__);
    if (Value)
        *Value = nullptr;
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Value || AttributeIndex >= ATTRCOUNT)
        return 0;
    *Value = kt51AttributeValue(*inst, AttributeIndex);
    return 1;
}

uint32_t tvk_Attribute_SetValue(void *ModelData, uint32_t AttributeIndex, const char *Value)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Value || AttributeIndex >= ATTRCOUNT)
        return 0;
    return tvkGuard(__func__, inst->modelId, [&]() -> uint32_t {
        /* Copy before the old value goes: the text may be the instance's own value. */
        std::string copy(Value);
        inst->attr[AttributeIndex].value = std::move(copy);
        inst->attr[AttributeIndex].owned = true;
        return 1;
    });
}

uint32_t tvk_Constraint_GetMode(void *ModelData, uint32_t, uint32_t *Mode)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Mode)
        return 0;
    *Mode = inst->constraintMode;
    return 1;
}

uint32_t tvk_Constraint_SetMode(void *ModelData, uint32_t, uint32_t Mode)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst)
        return 0;
    inst->constraintMode = Mode;
    return 1;
}

uint32_t tvk_Port_GetInputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Value || PortIndex >= TAVREPORTCOUNT || TAVREINDEX2INPORT[PortIndex] == QTR_NONE)
        return 0;
    *Value = inst->inValue[TAVREINDEX2INPORT[PortIndex]];
    return 1;
}

uint32_t tvk_Port_GetOutputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Value || PortIndex >= TAVREPORTCOUNT || TAVREINDEX2OUTPORT[PortIndex] == QTR_NONE)
        return 0;
    *Value = inst->out[TAVREINDEX2OUTPORT[PortIndex]].reported;
    return 1;
}

uint32_t tvk_Window_GetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !Mode || kt51WindowElement(Window, ArrayIndex) == QTR_NONE)
        return 0;
    *Mode = inst->winMode[Window];
    return 1;
}

uint32_t tvk_Window_SetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)
{
    TvkEntryTrace trace(__func__);
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || Mode > 1 || kt51WindowElement(Window, ArrayIndex) == QTR_NONE)
        return 0;
    inst->winMode[Window] = Mode;
    return 1;
}

uint32_t tvk_Window_GetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)
{
    TvkEntryTrace trace(__func__);
    if (Values)
        *Values = nullptr;
    const Kt51Instance *inst = kt51Instance(ModelData);
    const uint32_t elem = kt51WindowElement(Window, ArrayIndex);
    if (!inst || !Values || elem == QTR_NONE)
        return 0;
    *Values = &inst->winCur[inst->elemFirstValue[elem]];
    return 1;
}

uint32_t tvk_Window_SetValue(void *ModelData, uint32_t, uint32_t, const uint32_t *)
{
    TvkEntryTrace trace(__func__);
    const Kt51Instance *inst = kt51Instance(ModelData);
    if (inst)
        Tavre_Warning_Message(inst->modelId, kTavreWritableWindowWarning);
    return 0;
}

uint32_t tvk_Window_Release(void *, uint32_t, uint32_t)
{
    TvkEntryTrace trace(__func__);
    return 1;
}
