/*
 * cpipe_hdl.cpp - the command pipe.
 *
 * Owns the pipe's library-wide state: the accessor table and its loader, the pipe's
 * session id, the static function models (ids, data blocks, dispatch records), the table
 * of 128 dispatch slots (0 to 6 static, 10 up for instance ids), the list of known
 * instance ids, the accessor record handed to function models, and the read buffers,
 * grown to the largest capacity seen.  Offers what cpipe_hdl.h declares.
 *
 * Every session-library call goes through vxm_tvx_EP and is followed by the message
 * drain; a Fatal message ends the run.  A dispatch function is called only when it came
 * from a model that is still in use: a static model's data block and an instance id's
 * model are looked at again before every post, because the host may release them (its
 * tvx_Session_End does) at any time.  Never reads or writes past an argument or a buffer:
 * the counts the HDL announces are checked against the capacities, and the accessors
 * check them against the arguments.
 */
#include "cpipe_hdl.h"

#include "design/kt51_design.h"
#include "rt/qtr_rt.h"
#include "rt/qtr_tf.h"
#include "ruk_tavre.h"
#include "tvk_vx.h"

#include "subs_fmodel.h"
#include "subs_quote.h"
#include "tvx_tavre_option2.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

static_assert(sizeof(VxmPliFunctions) == kVxmPliSlots * sizeof(void (*)()), "thirteen accessor slots");
static_assert(offsetof(tvx_FmRecord, Object) == 1 * sizeof(void *) &&
                  offsetof(tvx_FmRecord, GetAccessors) == 2 * sizeof(void *) &&
                  offsetof(tvx_FmRecord, ModelWords) == TVX_FM_OBJECT_WORD * sizeof(void *) &&
                  offsetof(tvx_FmRecord, SetAccessors) == 14 * sizeof(void *),
              "the dispatch record is pointer-sized words: 0, 1, 2, the object from 3, 14");

namespace {

constexpr uint32_t kNone = TVX_MODEL_NONE;
constexpr char kSource[] = "cpipe_hdl.cpp";
/* The registration tag, whose trailing digits are the pipe's version. */
constexpr char kRegistrationTag[] = "qtr_post01034";
/* The pipe's application: "vxm_" marks an application of a model library, which does not
 * hold the session when the host ends its own. */
constexpr char kApplicationName[] = "vxm_qtr_post01034";

enum : uint32_t {
    kDestination,
    kIntCapacity,
    kIntCount,
    kLogicCapacity,
    kLogicCount,
    kStringCapacity,
    kStringLength,
    kStatus,
    kControlWords
};
constexpr uint32_t kControlRead = 7;

/* The lines that a failed read or write names. */
enum FailedAt : int {
    kReadControl = 866,
    kReadIntegers = 908,
    kReadLogic = 938,
    kReadString = 963,
    kWriteIntegers = 1244,
    kWriteLogic = 1255,
    kWriteString = 1266,
    kWriteControl = 1279,
};

constexpr uint32_t kLocalSlot = 6;
constexpr uint32_t kResetSlots[] = {1, 4};
constexpr uint32_t kFirstInstanceSlot = 10;
constexpr uint32_t kSlotCount = 128;
constexpr uint32_t kInstanceIdMask = 0xFFFFu;
/* The most values of one kind that a post may announce; the buffers grow to it. */
constexpr uint32_t kMaxCapacity = 1u << 20;
/* The status of a post that reached no function model. */
constexpr int32_t kNotDispatched = -1;
/* The interface has no model count: an instance-id search ends after this many ids in a
 * row that name no model. */
constexpr uint32_t kSearchGap = 64;
/* Model types: the dispatch record in the data block, or a local dispatch of the design
 * (a compiled model). */
constexpr uint32_t kTypeDataBlock = 0x10000;
constexpr uint32_t kTypeLocalDispatch = 0xc0000;

constexpr const char *kStaticNames[] = TVX_FM_STATIC_NAMES;

/* Command-model value of an HDL bit (value bit | unknown bit << 1), and back. */
constexpr uint32_t kCodeOfBit[4] = {TVX_CMDLOGIC_0, TVX_CMDLOGIC_1, TVX_CMDLOGIC_Z, TVX_CMDLOGIC_X};
constexpr uint8_t kBitOfCode[5] = {QTR_0, QTR_Z, QTR_1, QTR_X, QTR_X};

struct Dispatch {
    tvx_FmDispatch_fn fn = nullptr;
    void *object = nullptr;
};

struct StaticModel {
    uint32_t id = kNone;
    void *data = nullptr; /* the data block it had when it was created */
    tvx_FmRecord *record = nullptr;
};

struct KnownId {
    uint32_t instanceId;
    uint32_t slot;
    uint32_t modelId;
};

struct Buffers {
    std::vector<uint32_t> ints, logic;
    std::vector<char> text;
};

struct Pipe {
    VxmPliLoader loader = vxm_hdlc_pli_fcns;
    VxmPliFunctions pli{};
    bool pliLoaded = false;
    bool versionChecked = false;
    bool resetFlag = true; /* until a post to a destination other than 1 and 4 */
    uint32_t session = 0;
    StaticModel statics[TVX_FM_STATIC_COUNT];
    Dispatch slots[kSlotCount];
    std::vector<KnownId> known; /* newest first */
    Buffers buffers;
    int depth = 0;          /* posts in progress */
    void *inst = nullptr;   /* the task instance of the post in progress */
    tvx_FmAccessors accessors{};
};

Pipe &pipe()
{
    static Pipe p;
    return p;
}

void *idAsObject(uint32_t id) { return reinterpret_cast<void *>(uintptr_t(id)); }

/* ---- Output and the ends of the run ------------------------------------------------------ */

const VxmPliFunctions &pli();

void *currentInst() { return pipe().inst ? pipe().inst : qtr_tf_getinstance(); }

void print(const std::string &text) { pli().Print(currentInst(), text.c_str()); }

__attribute__((format(printf, 1, 2))) std::string format(const char *fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    return line;
}

[[noreturn]] void failure(FailedAt line)
{
    print(format("CPIPE Failure: file %s, line %d\n", kSource, int(line)));
    print("Unrecoverable CPIPE error\n");
    std::exit(1);
}

[[noreturn]] void outOfMemory()
{
    std::fputs("Fatal Error: Unable to allocate memory\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

void loadPli()
{
    Pipe &p = pipe();
    if (p.pliLoaded)
        return;
    VxmPliFunctions t{};
    const bool complete = p.loader(kVxmPliSlots, &t) == 1 && t.GetInteger && t.PutInteger && t.GetIntegers &&
                          t.PutIntegers && t.GetLogic && t.PutLogic && t.GetString && t.PutString && t.GetValue &&
                          t.SetValue && t.Print && t.InstancePath && t.CurrentTime;
    if (!complete) {
        std::fputs("MCfatal   : Unable to load simulator-specific functions\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    p.pli = t;
    p.pliLoaded = true;
}

const VxmPliFunctions &pli()
{
    loadPli();
    return pipe().pli;
}

/* ---- The session library -------------------------------------------------------------------- */

const tvx_EntryTable &tvx() { return *vxm_tvx_EP; }

void bind()
{
    if (vxm_tvx_EP)
        return;
    const char *home = std::getenv("KVL_HOME");
    if (!home || !*home) {
        std::fputs("***** Error: Environment variable KVL_HOME is not set.\n", stderr);
        std::fputs("             Set it to point to your Tavre installation.\n", stderr);
        std::exit(1);
    }
    cpipeProvideOrExit();
}

/* Prints the queued messages through accessor 10 up to and including the first Fatal
 * one; true when there was one. */
bool drain()
{
    static const char *const kPrefix[] = {"Tavre Fatal Error: ", "Error     : ", "Warning   : ", "Note      : ",
                                          "Trace     : "};
    constexpr uint32_t kPrefixes = sizeof kPrefix / sizeof kPrefix[0];
    bool fatal = false;
    while (!fatal && tvx().tvx_Session_GetMessageStatus()) {
        const uint32_t severity = tvx().tvx_Message_GetSeverity();
        uint32_t lines = 0;
        const char **texts = nullptr;
        tvx().tvx_Message_GetText(&lines, &texts);
        std::string out = kPrefix[severity < kPrefixes ? severity : kPrefixes - 1];
        for (uint32_t i = 0; i < lines && texts; ++i)
            out += (i ? std::string(12, ' ') : std::string()) + (texts[i] ? texts[i] : "") + "\n";
        if (lines == 0)
            out += "\n";
        tvx().tvx_Message_Release();
        print(out);
        fatal = severity == TVX_SEVERITY_FATAL;
    }
    return fatal;
}

[[noreturn]] void endRun()
{
    Pipe &p = pipe();
    if (p.session && tvx().tvx_Session_Unregister(p.session))
        drain();
    std::exit(1);
}

/* Calls a session-library function; the messages its result flags are drained, and a
 * Fatal one ends the run. */
template <typename Fn, typename... Args>
int call(Fn fn, Args... args)
{
    const int pending = fn(args...);
    if (pending && drain())
        endRun();
    return pending;
}

/* Calls a query on a model id that may name no model (any more); false when the session
 * library refused the call (a Fatal protocol message of no model: the id names no model,
 * or no model was created yet).  The refusal answers the pipe's own question and is no
 * news for the user: it is taken off the queue unseen.  What others left queued is drained
 * first, so that the flag speaks of this call alone. */
template <typename Fn, typename... Args>
bool probe(Fn fn, Args... args)
{
    if (tvx().tvx_Session_GetMessageStatus() && drain())
        endRun();
    if (!fn(args...))
        return true;
    bool refused = false;
    if (tvx().tvx_Message_GetSeverity() == TVX_SEVERITY_FATAL && tvx().tvx_Message_GetType() == TVX_MSGTYPE_INTERFACE &&
        tvx().tvx_Message_GetModel() == kNone) {
        tvx().tvx_Message_Release();
        refused = true;
    }
    if (tvx().tvx_Session_GetMessageStatus() && drain())
        endRun();
    return !refused;
}

/* ---- The simulator callbacks of the pipe's application and the function models' accessors -- */

/* The session library and the function models call these through C pointers: nothing may
 * be thrown back at them, and a failure (memory ran out) answers `failed`. */
template <typename R, typename Body>
R shielded(R failed, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

void copyBounded(const char *text, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

uint32_t callbackGetCurrentTime(int32_t *unit, uint32_t *high, uint32_t *low)
{
    return shielded(0u, [&]() -> uint32_t {
        tvx_FmTime time{};
        if (pli().CurrentTime(currentInst(), &time) != 1) {
            print("Cpipe Error: Problem encountered calling get_current_time.\n");
            return 0;
        }
        if (unit)
            *unit = time.UnitCode - 16;
        if (high)
            *high = time.High;
        if (low)
            *low = time.Low;
        return 1;
    });
}

uint32_t callbackGetInstanceName(char *name)
{
    return shielded(0u, [&]() -> uint32_t {
        copyBounded(pli().InstancePath(currentInst()), name, TVX_INSTANCE_NAME_SIZE);
        return name && *name;
    });
}

uint32_t callbackGetValue(const char *path, uint32_t *value)
{
    return shielded(0u, [&]() -> uint32_t {
        const uint32_t logic = tvx_FmLogicFromCmd(pli().GetValue(currentInst(), path));
        if (value)
            *value = logic;
        return 1;
    });
}

uint32_t callbackSetValue(const char *path, uint32_t value)
{
    return shielded(0u, [&]() -> uint32_t {
        pli().SetValue(currentInst(), path, tvx_FmCmdFromLogic(value));
        return 1;
    });
}

uint32_t callbackSuspendSimulation()
{
    return shielded(0u, [] {
        print("Cpipe Error: Unable to suspend simulation. Not implemented for this simulator.\n");
        return 0u;
    });
}

void accessorDisplay(const char *text)
{
    shielded(0, [&] {
        print(std::string(text ? text : "<NULL>") + "\n");
        return 0;
    });
}

uint32_t accessorInstanceName(uint32_t, char *buffer, uint32_t size)
{
    return shielded(0u, [&]() -> uint32_t {
        copyBounded(pli().InstancePath(currentInst()), buffer, size);
        return buffer && size && *buffer;
    });
}

uint32_t accessorGetValue(const char *path)
{
    return shielded(uint32_t(TVX_CMDLOGIC_X), [&] { return pli().GetValue(currentInst(), path); });
}

void accessorSetValue(const char *path, uint32_t code)
{
    shielded(0, [&] {
        pli().SetValue(currentInst(), path, code);
        return 0;
    });
}

uint32_t accessorUnpack(const char *text, uint32_t count, char *const *parts, uint32_t partSize)
{
    return shielded(0u, [&]() -> uint32_t {
        if (subs_fm_unpack(text, count, parts, partSize))
            return 1;
        print("CPIPE ERROR: vxm_unpack_string\n");
        return 0;
    });
}

uint32_t accessorPack(const char *const *parts, uint32_t count, char *buffer, uint32_t size)
{
    return subs_fm_pack(parts, count, buffer, size) ? 1 : 0;
}

uint32_t accessorCurrentTime(tvx_FmTime *time)
{
    return shielded(0u, [&]() -> uint32_t {
        tvx_FmTime ignored{};
        return pli().CurrentTime(currentInst(), time ? time : &ignored) == 1;
    });
}

/* Gives a function model the pipe's callbacks: in the record it has, or in the pipe's. */
void giveAccessors(tvx_FmRecord *record)
{
    tvx_FmAccessors &mine = pipe().accessors;
    mine.DisplayMessage = accessorDisplay;
    mine.GetInstanceName = accessorInstanceName;
    mine.GetValue = accessorGetValue;
    mine.SetValue = accessorSetValue;
    mine.UnpackString = accessorUnpack;
    mine.PackString = accessorPack;
    mine.GetCurrentTime = accessorCurrentTime;
    tvx_FmGiveAccessors(record, &mine);
}

void registerApplication()
{
    Pipe &p = pipe();
    if (p.session)
        return;
    uint32_t session = 0;
    call(tvx().tvx_Session_Register, TVX_INTERFACE_VERSION, TVX_APP_LOGIC, kApplicationName, &session);
    if (!session)
        return;
    p.session = session;
    struct Callback {
        const char *name;
        tvx_Function function;
    };
    const Callback callbacks[] = {
        {"GetCurrentTime", reinterpret_cast<tvx_Function>(&callbackGetCurrentTime)},
        {"GetInstanceName", reinterpret_cast<tvx_Function>(&callbackGetInstanceName)},
        {"GetValue", reinterpret_cast<tvx_Function>(&callbackGetValue)},
        {"SetValue", reinterpret_cast<tvx_Function>(&callbackSetValue)},
        {"SuspendSimulation", reinterpret_cast<tvx_Function>(&callbackSuspendSimulation)},
    };
    for (const Callback &c : callbacks)
        call(tvx().tvx_Session_SetCallbackFunction, session, c.name, c.function);
}

/* ---- Static destinations ------------------------------------------------------------------ */

void forgetStatic(uint32_t slot)
{
    pipe().statics[slot] = StaticModel{};
    pipe().slots[slot] = Dispatch{};
}

/* True while the slot's model is in use with the data block it was created with. */
bool staticAlive(uint32_t slot)
{
    const StaticModel &s = pipe().statics[slot];
    void *templateData = nullptr, *data = nullptr;
    return probe(tvx().tvx_Model_GetDataBlock, s.id, &templateData, &data) && data == s.data;
}

bool createStatic(uint32_t slot)
{
    bind();
    registerApplication();
    const char *name = kStaticNames[slot];
    uint32_t id = kNone;
    call(tvx().tvx_Session_CreateModel, name, &id);
    if (id == kNone)
        return false;
    void *templateData = nullptr, *data = nullptr;
    call(tvx().tvx_Model_GetDataBlock, id, &templateData, &data);
    tvx_FmRecord *record = tvx_FmRecordOf(data);
    if (!record || !record->Dispatch) {
        print(format("Cpipe Error: Model %s has no dispatch function.\n", name));
        call(tvx().tvx_Model_Release, id);
        return false;
    }
    giveAccessors(record);
    pipe().statics[slot] = StaticModel{id, data, record};
    pipe().slots[slot] = Dispatch{record->Dispatch, tvx_FmObjectOf(record)};
    return true;
}

/* ---- Instance ids ----------------------------------------------------------------------- */

enum class Judged { NoModel, Other, Found };

/* A whole decimal number of 32 bits, as the session library's post data reads it. */
bool readDecimal(const char *text, uint32_t &value)
{
    const char *end = text + std::strlen(text);
    if (text == end || !std::isdigit(static_cast<unsigned char>(*text)))
        return false;
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

/* What model `id` is to instance id `instanceId`: no model, another one, or the one,
 * with the dispatch it answers through. */
Judged judge(uint32_t id, uint32_t instanceId, Dispatch &found)
{
    uint32_t row = kNone;
    if (!probe(tvx().tvx_ModelMap_NameGetRow, id, "ATTRIBUTE", "vxminstanceid", &row))
        return Judged::NoModel;
    if (row == kNone)
        return Judged::Other;
    const char *text = nullptr;
    call(tvx().tvx_ModelMap_GetStringValue, id, "ATTRIBUTE", "value", row, &text);
    uint32_t declared = 0;
    if (!text || std::strcmp(text, "NONE") == 0 || !readDecimal(text, declared) || declared != instanceId)
        return Judged::Other;
    uint32_t type = kNone;
    call(tvx().tvx_ModelMap_GetUnsignedValue, id, "MODEL", "ModelType", 0u, &type);
    if (type == kNone)
        return Judged::Other;
    void *templateData = nullptr, *data = nullptr;
    if (type & kTypeDataBlock) {
        call(tvx().tvx_Model_GetDataBlock, id, &templateData, &data);
        tvx_FmRecord *record = tvx_FmRecordOf(data);
        if (!record || !record->Dispatch)
            return Judged::Other;
        found = Dispatch{record->Dispatch, record->Object ? record->Object : idAsObject(id)};
        return Judged::Found;
    }
    if (type & kTypeLocalDispatch) {
        /* The Dispatch value names a local dispatch function of a design; 0 names none,
         * and only a model of this library's own design has its functions. */
        uint32_t value = 0;
        call(tvx().tvx_ModelMap_GetUnsignedValue, id, "DISPATCH", "Function", 0u, &value);
        if (value == 0 || value == kNone)
            return Judged::Other;
        call(tvx().tvx_Model_GetDataBlock, id, &templateData, &data);
        tvx_FmDispatch_fn fn = templateData == tvkTemplateBlock() ? qtrTavreGetDispatchFunction(value) : nullptr;
        if (!fn)
            return Judged::Other;
        found = Dispatch{fn, idAsObject(id)};
        return Judged::Found;
    }
    return Judged::Other;
}

/* The first model in id order that answers for the instance id. */
bool search(uint32_t instanceId, uint32_t &modelId, Dispatch &found)
{
    uint32_t gap = 0;
    for (uint32_t id = 0; gap < kSearchGap && id < kNone; ++id) {
        switch (judge(id, instanceId, found)) {
        case Judged::NoModel: ++gap; break;
        case Judged::Other: gap = 0; break;
        case Judged::Found: modelId = id; return true;
        }
    }
    return false;
}

uint32_t freeInstanceSlot()
{
    const std::vector<KnownId> &known = pipe().known;
    for (uint32_t slot = kFirstInstanceSlot; slot < kSlotCount; ++slot)
        if (std::none_of(known.begin(), known.end(), [&](const KnownId &k) { return k.slot == slot; }))
            return slot;
    return kNone;
}

bool findInstance(uint32_t instanceId, Dispatch &d)
{
    bind();
    Pipe &p = pipe();
    for (auto k = p.known.begin(); k != p.known.end(); ++k) {
        if (k->instanceId != instanceId)
            continue;
        /* The model may have gone, or another one taken its id: asked again every time. */
        if (judge(k->modelId, instanceId, d) == Judged::Found) {
            p.slots[k->slot] = d;
            return true;
        }
        p.slots[k->slot] = Dispatch{};
        p.known.erase(k);
        break;
    }
    uint32_t modelId = kNone;
    if (!search(instanceId, modelId, d)) {
        print(format("No model with attribute vxmInstanceId set to %d was found.\n", int(instanceId)));
        return false;
    }
    const uint32_t slot = freeInstanceSlot();
    if (slot == kNone) {
        print(format("Cpipe Error: No room for the destination of vxmInstanceId %d: at most %u instance ids.\n",
                     int(instanceId), kSlotCount - kFirstInstanceSlot));
        return false;
    }
    p.known.insert(p.known.begin(), KnownId{instanceId, slot, modelId});
    p.slots[slot] = d;
    return true;
}

/* ---- The post ------------------------------------------------------------------------------ */

bool findDestination(uint32_t destination, Dispatch &d)
{
    if (destination & TVX_POST_INSTANCE_BIT)
        return findInstance(destination & kInstanceIdMask, d);
    if (destination == kLocalSlot) {
        pipe().slots[kLocalSlot].fn = vxm_dispatch_local;
        d = Dispatch{vxm_dispatch_local, idAsObject(qtr_tf_gettavreid())};
        return true;
    }
    if (destination < kLocalSlot) {
        tvx_FmRecord *record = nullptr;
        if (vxm_get_tavre_functions(destination, &record)) {
            d = pipe().slots[destination];
            return true;
        }
        print(format("Cpipe Error: Unable to create the function model of destination %u.\n", destination));
        return false;
    }
    print(format("Cpipe Error: Destination %u is outside the protocol.\n", destination));
    return false;
}

/* Sizes a buffer for a capacity announced by the HDL; the values after the count are 0. */
template <typename T>
void prepare(std::vector<T> &buffer, uint32_t capacity, uint32_t count, FailedAt line)
{
    if (capacity > kMaxCapacity || count > capacity)
        failure(line);
    if (buffer.size() < size_t(capacity) + 1)
        buffer.resize(size_t(capacity) + 1);
    std::fill(buffer.begin() + count, buffer.begin() + capacity + 1, T{});
}

void readArguments(void *inst, const uint32_t *control, Buffers &b)
{
    const VxmPliFunctions &f = pli();
    prepare(b.ints, control[kIntCapacity], control[kIntCount], kReadIntegers);
    if (control[kIntCount] > 0 && f.GetIntegers(inst, 2, control[kIntCount], b.ints.data()) != 1)
        failure(kReadIntegers);
    prepare(b.logic, control[kLogicCapacity], control[kLogicCount], kReadLogic);
    if (control[kLogicCount] > 0 && f.GetLogic(inst, 3, control[kLogicCount], b.logic.data()) != 1)
        failure(kReadLogic);
    prepare(b.text, control[kStringCapacity], 0, kReadString);
    if (control[kStringLength] > control[kStringCapacity])
        failure(kReadString);
    if (control[kStringLength] > 0) {
        const char *text = f.GetString(inst, 4);
        if (!text)
            failure(kReadString);
        std::memcpy(b.text.data(), text, strnlen(text, control[kStringLength]));
    }
}

void writeControl(void *inst, const uint32_t *control)
{
    if (pli().PutIntegers(inst, 1, kControlWords, control) != 1)
        failure(kWriteControl);
}

void writeBack(void *inst, uint32_t *control, const Buffers &b, const uint32_t *counts, int32_t status)
{
    const VxmPliFunctions &f = pli();
    if (counts[0] > control[kIntCapacity])
        failure(kWriteIntegers);
    if (counts[1] > control[kLogicCapacity])
        failure(kWriteLogic);
    if (counts[2] > control[kStringCapacity])
        failure(kWriteString);
    control[kIntCount] = counts[0];
    control[kLogicCount] = counts[1];
    control[kStringLength] = counts[2];
    if (counts[0] > 0 && f.PutIntegers(inst, 2, counts[0], b.ints.data()) != 1)
        failure(kWriteIntegers);
    if (counts[1] > 0 && f.PutLogic(inst, 3, counts[1], b.logic.data()) != 1)
        failure(kWriteLogic);
    if (counts[2] > 0) {
        const std::string text(b.text.data(), strnlen(b.text.data(), counts[2]));
        if (f.PutString(inst, 4, text.c_str()) != 1)
            failure(kWriteString);
    }
    control[kStatus] = uint32_t(status);
    writeControl(inst, control);
}

void post(Buffers &b)
{
    Pipe &p = pipe();
    const VxmPliFunctions &f = pli();
    if (!p.versionChecked) {
        p.versionChecked = true;
        cpipeCheckVersion(kRegistrationTag);
    }
    void *inst = p.inst;
    uint32_t control[kControlWords] = {};
    if (f.GetIntegers(inst, 1, kControlRead, control) != 1)
        failure(kReadControl);
    const uint32_t destination = control[kDestination];
    if (p.resetFlag && destination != 1 && destination != 4)
        p.resetFlag = false;
    readArguments(inst, control, b);

    Dispatch d;
    if (!findDestination(destination, d)) {
        control[kStatus] = uint32_t(kNotDispatched);
        writeControl(inst, control);
        return;
    }
    uint32_t counts[3] = {control[kIntCount], control[kLogicCount], control[kStringLength]};
    int32_t status = 0;
    d.fn(d.object, control[kIntCapacity], &counts[0], b.ints.data(), control[kLogicCapacity], &counts[1],
         b.logic.data(), control[kStringCapacity], &counts[2], b.text.data(), &status);
    b.text[control[kStringCapacity]] = '\0';
    writeBack(inst, control, b, counts, status);
}

template <typename Body>
void guarded(Body &&body) noexcept
{
    try {
        body();
    } catch (...) {
        outOfMemory();
    }
}

/* ---- The accessors of this build ----------------------------------------------------------- */

bool exprOf(void *inst, int arg, QtrExprInfo &info, uint64_t bits)
{
    return qtr_tf_iexprinfo(arg, &info, inst) && info.valuep && bits <= uint64_t(info.vecSize > 0 ? info.vecSize : 0);
}

int pliGetInteger(void *inst, int arg) { return qtr_tf_igetp(arg, inst); }

int pliPutInteger(void *inst, int arg, int value)
{
    if (qtr_tf_itypep(arg, inst) != QTR_TF_READWRITE)
        return 0;
    qtr_tf_iputp(arg, value, inst);
    return 1;
}

int pliGetIntegers(void *inst, int arg, uint32_t count, uint32_t *values)
{
    QtrExprInfo info{};
    if (!values || !exprOf(inst, arg, info, uint64_t(count) * 32))
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        values[i] = info.valuep[i].val & ~info.valuep[i].unk;
    return 1;
}

int pliPutIntegers(void *inst, int arg, uint32_t count, const uint32_t *values)
{
    QtrExprInfo info{};
    if (!values || !exprOf(inst, arg, info, uint64_t(count) * 32) || info.exprType != QTR_TF_READWRITE)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        info.valuep[i] = QtrVec{0, values[i]};
    return qtr_tf_ipropagatep(arg, inst);
}

int pliGetLogic(void *inst, int arg, uint32_t count, uint32_t *codes)
{
    QtrExprInfo info{};
    if (!codes || !exprOf(inst, arg, info, count))
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        codes[i] = kCodeOfBit[qtrVecBit(info.valuep[i / 32], i % 32)];
    return 1;
}

int pliPutLogic(void *inst, int arg, uint32_t count, const uint32_t *codes)
{
    QtrExprInfo info{};
    if (!codes || !exprOf(inst, arg, info, count) || info.exprType != QTR_TF_READWRITE)
        return 0;
    bool converted = true;
    for (uint32_t i = 0; i < count; ++i) {
        if (codes[i] >= sizeof kBitOfCode) {
            converted = false;
            continue;
        }
        qtrVecSetBit(info.valuep[i / 32], i % 32, kBitOfCode[codes[i]]);
    }
    return qtr_tf_ipropagatep(arg, inst) && converted;
}

const char *pliGetString(void *inst, int arg)
{
    const int type = qtr_tf_itypep(arg, inst);
    if (type != QTR_TF_STRING && type != QTR_TF_READONLY && type != QTR_TF_READWRITE)
        return nullptr;
    return qtr_tf_igetcstringp(arg, inst);
}

uint32_t pliGetValue(void *, const char *) { return TVX_CMDLOGIC_X; }

void pliSetValue(void *, const char *, uint32_t) {}

void pliPrint(void *, const char *text)
{
    io_printf("%s", text ? text : "<NULL>");
    std::fflush(stdout);
}

const char *pliInstancePath(void *inst) { return qtr_tf_imipname(inst); }

int pliCurrentTime(void *, tvx_FmTime *)
{
    io_printf("Warning: GetCurrentTime cannot be called from within a QTR model.\n");
    return 0;
}

/* ---- The version check --------------------------------------------------------------------- */

struct Flavour {
    const char *tag;
    const char *flavour;
};
constexpr Flavour kFlavours[] = {
    {"vxm_pli_static", "vxm_pli"}, {"vxm_pli", "vxm_pli"},         {"vxm_zyl", "vxm_zyl"},
    {"vxm_pli_vxl", "vxm_pli_vxl"}, {"vxm_pli_2xvxl", "vxm_pli_2xvxl"},
};

/* The number of the first `maxDigits` digits of text, at most 9. */
int digitsOf(const std::string &text, size_t maxDigits)
{
    int value = 0;
    size_t taken = 0;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) && taken < maxDigits && taken < 9) {
            value = value * 10 + (c - '0');
            ++taken;
        }
    return value;
}

} // namespace

/* ---- The interface ----------------------------------------------------------------------- */

int pli_vxm_post(int, int)
{
    guarded([] {
        Pipe &p = pipe();
        loadPli();
        Buffers fresh;
        Buffers &b = p.depth == 0 ? p.buffers : fresh;
        void *const outer = p.inst;
        p.inst = qtr_tf_getinstance();
        ++p.depth;
        post(b);
        --p.depth;
        p.inst = outer;
    });
    return 0;
}

void vxm_reset(void)
{
    guarded([] {
        Pipe &p = pipe();
        if (!p.resetFlag)
            return;
        if (p.pliLoaded) {
            for (uint32_t slot = 0; slot < TVX_FM_STATIC_COUNT; ++slot) {
                if (p.statics[slot].id == kNone)
                    continue;
                if (std::find(std::begin(kResetSlots), std::end(kResetSlots), slot) == std::end(kResetSlots))
                    break;
                if (!staticAlive(slot))
                    continue;
                uint32_t ints[1] = {slot == 1 ? 17u : 13u}, logic[1] = {0}, counts[3] = {1, 0, 0};
                char text[1] = {'\0'};
                int32_t status = 0;
                const Dispatch &d = p.slots[slot];
                d.fn(d.object, 1, &counts[0], ints, 0, &counts[1], logic, 0, &counts[2], text, &status);
                if (status) {
                    print("Cpipe ERROR: ==> vxm_Reset: Dispatch Error \n");
                    print(format("Cpipe ERROR: ==> vxm_Reset: Error during reset for %s\n", kStaticNames[slot]));
                }
                call(tvx().tvx_Model_Release, p.statics[slot].id);
            }
        }
        p.pliLoaded = false;
        p.versionChecked = false;
        for (uint32_t slot = 0; slot < TVX_FM_STATIC_COUNT; ++slot)
            forgetStatic(slot);
    });
}

int vxm_get_tavre_functions(uint32_t slot, tvx_FmRecord **record)
{
    if (slot >= kLocalSlot)
        return 0;
    return shielded(0, [&] {
        Pipe &p = pipe();
        if (p.statics[slot].id != kNone && !staticAlive(slot))
            forgetStatic(slot);
        if (p.statics[slot].id == kNone && !createStatic(slot))
            return 0;
        if (record)
            *record = p.statics[slot].record;
        return 1;
    });
}

void vxm_vosk_init(void) { loadPli(); }

void vxm_dispatch_local(void *, uint32_t, uint32_t *, uint32_t *, uint32_t, uint32_t *, uint32_t *, uint32_t,
                        uint32_t *, char *, int32_t *)
{
}

int vxm_hdlc_pli_fcns(int count, VxmPliFunctions *table)
{
    if (count != kVxmPliSlots || !table)
        return 0;
    *table = VxmPliFunctions{pliGetInteger, pliPutInteger, pliGetIntegers, pliPutIntegers, pliGetLogic,
                             pliPutLogic,   pliGetString,  cpipePutString, pliGetValue,    pliSetValue,
                             pliPrint,      pliInstancePath, pliCurrentTime};
    return 1;
}

void cpipeSetPliLoader(VxmPliLoader loader) { pipe().loader = loader ? loader : vxm_hdlc_pli_fcns; }

int cpipePutString(void *inst, int arg, const char *text)
{
    QtrExprInfo info{};
    const size_t length = text ? std::strlen(text) : 0;
    if (!exprOf(inst, arg, info, uint64_t(length) * 8) || info.exprType != QTR_TF_READWRITE || info.ngroups < 1)
        return 0;
    for (int32_t g = 0; g < info.ngroups; ++g)
        info.valuep[g] = QtrVec{0, 0};
    for (size_t k = 0; k < length; ++k) {
        const uint32_t c = static_cast<unsigned char>(text[length - 1 - k]);
        info.valuep[k / 4].val |= c << (8 * (k % 4));
    }
    return qtr_tf_ipropagatep(arg, inst);
}

void cpipeProvideOrExit(void)
{
    if (vxm_tvx_EP)
        return;
    char *why = nullptr;
    if (vxm_tvx_provide(&why))
        return;
    rukTavreReportProvide(why, "tvx_provide: Failure no function table\n");
    std::exit(1);
}

uint32_t cpipeSessionId(void) { return pipe().session; }

void cpipeCheckVersion(const char *tag)
{
    const char *command = std::getenv("CPIPE_COMMAND");
    if (command && std::strcmp(command, "no_check") == 0)
        return;
    const std::string text = tag ? tag : "";
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            print("Cpipe: Error - Unable to check versions of cpipe.\n");
            return;
        }
    size_t digitsAt = text.size();
    while (digitsAt > 0 && std::isdigit(static_cast<unsigned char>(text[digitsAt - 1])))
        --digitsAt;
    const std::string letters = text.substr(0, digitsAt);
    const Flavour *flavour = nullptr;
    for (const Flavour &f : kFlavours)
        if (letters == f.tag)
            flavour = &f;
    if (!flavour)
        return; /* "other": nothing to compare with */
    const int version = digitsOf(text.substr(digitsAt), std::string::npos);

    const char *home = std::getenv("KVL_HOME");
    const std::string root = home ? home : "";
    const std::string path = root + "/" TVX_PLATFORM_LIBDIR "/" + flavour->flavour + ".o";
    char link[256];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) {
        print("Cpipe: Warning - Unable to check versions of cpipe.\n");
        print(format("Cpipe: Problem reading path to binary. %s \n", subs_quote(path, kSubsQuotePathLimit).c_str()));
        print(format("Cpipe: KVL_HOME maybe corrupt. %s \n", subs_quote(root, kSubsQuotePathLimit).c_str()));
        return;
    }
    const int installed = digitsOf(std::string(link, size_t(n)).substr(0, 15), 5);
    if (installed == version)
        return;
    print("Cpipe Error: Version mismatch.\n");
    print(format("Cpipe Error: This simulator executable was last built with vxm version %d,\n", version));
    print(format("Cpipe Error: but the current vxm version is %d.\n", installed));
    print("Cpipe Error: Cannot guarantee simulation results, because\n");
    print("Cpipe Error: the simulator executable is out of sync with the $KVL_HOME.\n");
    print("Cpipe Error: Please exit and see installation instructions.\n");
}
