/*
 * tvk_vx.cpp - the template entry of the kt51 model library and its binding.
 *
 * Owns the library-wide binding state: the debug switches, the service getter and the
 * eight service variables, the application type, the model-map figures of the generated
 * tables, the template block, and the process-wide mark of which copy of kt51 is bound.
 * Offers the exported template entry vx_kt5101000, the exported copy marker, and what
 * tvk_vx.h declares.  Never lets an exception out; never calls a service it did not get.
 */
#include "tvk_vx.h"

#include "design/kt51_design.h"
#include "rt/qtr_rt.h"
#include "tvk_entries.h"
#include "tvk_instance.h"
#include "tvk_msg.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kServiceNames[kTvkServiceCount] = {
    "txvr_Event_DefineOutput",      "txvr_Event_DefineWakeup", "txvr_Event_DefineWindow",
    "txvr_Loader_Load",             "txvr_Message_BindStringToken", "txvr_Message_Register",
    "txvr_Message_Send",            "txvr_Model_GetEnvString",
};
static_assert(tvkSortedNames(kServiceNames, kTvkServiceCount), "the getter merges sorted names only");

const char kAppTypeRefused[] = "Application type not supported";
const char kOtherCopyRefused[] = "Cannot run multiple versions of same model in one simulation session";
const char kNoServices[] = "kt51: the session library did not provide the model services";
#define KT51_HELD_BY_SIMULATOR "kt51 is in use by a mixed-language simulator through Udz_Entry; "
#define KT51_HELD_BY_SESSION "kt51 is in use by a session library; "
const char kHeldBySimulator[] = KT51_HELD_BY_SIMULATOR;
const char kHeldBySession[] = KT51_HELD_BY_SESSION;
const char kInUseBySimulator[] = KT51_HELD_BY_SIMULATOR "it cannot be bound by a session library at the same time";
const char kInUseBySession[] = KT51_HELD_BY_SESSION "it cannot be bound through Udz_Entry at the same time";

/* Logic, fault, general and timing; min/max alone is refused. */
constexpr uint32_t kSupportedTypes = TVX_APP_LOGIC | TVX_APP_FAULT | TVX_APP_GENERAL | TVX_APP_TIMING;

TvkBinding &binding()
{
    static TvkBinding b{};
    return b;
}

/* Its address is the template's data word; nothing reads it back. */
struct TemplateBlock {
    uint32_t reserved;
} templateBlock;

bool envSet(const char *name) { return std::getenv(name) != nullptr; }

uint32_t rows(size_t tableSize, size_t rowSize) { return rowSize ? uint32_t(tableSize / rowSize) : 0; }

void bindTables(TvkBinding &b)
{
    b.portRows = TAVREINPORTCOUNT + TAVREOUTPORTCOUNT != 0 ? rows(qtrTavrePortSize(), qtrTavrePortElemSize()) : 0;
    b.attributeRows = ATTRCOUNT ? rows(qtrTavreAttrSize(), qtrTavreAttrElemSize()) : 0;
    b.windowRows = WINDOWCOUNT ? rows(qtrTavreWindowSize(), qtrTavreWindowElemSize()) : 0;
    b.busRows = BUSCOUNT ? rows(qtrTavreBusSize(), qtrTavreBusElemSize()) : 0;
    b.timingVerRows = rows(qtrTavreTimingVerSize(), qtrTavreTimingVerElemSize());
    b.dispatch = qtrTavreGetDispatch();
    b.modelName.assign(Model_Name, qtrTavreNameSize());
    b.modelVersion.assign(Model_Version, qtrTavreVersionSize());
    b.hasNBA = Model_HasNBA;
}

bool getServices(TvkBinding &b, uint32_t modelId)
{
    b.services = TvkServices{};
    if (!b.getService)
        return false;
    void *const vars[kTvkServiceCount] = {
        &b.services.Event_DefineOutput,      &b.services.Event_DefineWakeup,  &b.services.Event_DefineWindow,
        &b.services.Loader_Load,             &b.services.Message_BindStringToken,
        &b.services.Message_Register,        &b.services.Message_Send,        &b.services.Model_GetEnvString,
    };
    return b.getService(modelId, TVX_SERVICE_VERSION, kTvkServiceCount, kServiceNames, kTvkServiceCount, vars) != 0;
}

} // namespace

/* ---- Exported symbols ------------------------------------------------------------------- */

extern "C" {

/* Which copy of kt51 is bound in this process.  Every copy exports this cell under the
 * same name; the one found through the global scope is the process's, and it holds the
 * identity of the copy that bound first. */
struct Kt51CopyMarker {
    const void *boundBy;
};
__attribute__((visibility("default"))) Kt51CopyMarker kt51_copy_marker = {nullptr};

__attribute__((visibility("default"))) uint32_t vx_kt5101000(uint32_t ModelId, uint32_t ApplicationType,
                                                             txvr_Model_GetService_fn GetService,
                                                             uint32_t *NamesCount, const char *const **Names,
                                                             uint32_t *FuncsCount, const tvx_Function **Funcs,
                                                             void **SessionData, void **TemplateData)
{
    return tvk_vx(ModelId, ApplicationType, GetService, NamesCount, Names, FuncsCount, Funcs, SessionData,
                  TemplateData);
}

} // extern "C"

namespace {

/* This copy's identity.  Hidden, so that its address is this copy's own even where the
 * exported marker's name resolves to another copy's cell. */
const char thisCopy = 0;

/* True when no other copy of kt51 was bound in this process; marks this copy as bound. */
bool claimProcess()
{
    auto *shared = static_cast<Kt51CopyMarker *>(dlsym(RTLD_DEFAULT, "kt51_copy_marker"));
    if (!shared) /* loaded outside the global scope: only this copy's own mark to go by */
        shared = &kt51_copy_marker;
    if (shared->boundBy && shared->boundBy != &thisCopy)
        return false;
    shared->boundBy = &thisCopy;
    return true;
}

void handBack(uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount, const tvx_Function **Funcs,
              void **TemplateData, bool bound)
{
    if (NamesCount)
        *NamesCount = bound ? kTvkEntryCount : 0;
    if (Names)
        *Names = bound ? kTvkEntryNames : nullptr;
    if (FuncsCount)
        *FuncsCount = bound ? kTvkEntryCount : 0;
    if (Funcs)
        *Funcs = bound ? kTvkEntryFunctions : nullptr;
    if (TemplateData)
        *TemplateData = bound ? tvkTemplateBlock() : nullptr;
}

uint32_t bindModel(uint32_t ModelId, uint32_t ApplicationType, txvr_Model_GetService_fn GetService)
{
    setData(envSet("QTR_KVL_DEBUG_INFO"), envSet("QTR_KVL_TRACE_PATH"), envSet("QTR_KVL_PRINT_DATA"));
    TvkEntryTrace trace("tvk_vx");
    if (qtrPrintData())
        std::printf("ServiceKey = %d \n", int(ModelId));

    /* The two interfaces differ in where messages and events go: instances of one may not
     * find themselves in the other. */
    if (tavreSecondInterface() && kt51LiveCount() != 0) {
        Tavre_Fatal_Message(ModelId, kInUseBySimulator);
        return 0;
    }
    tavreSetSecondInterface(0);
    TvkBinding &b = binding();
    b.getService = GetService;
    bindTables(b);
    if (!getServices(b, ModelId)) {
        b.services = TvkServices{};
        std::fprintf(stderr, "Fatal: %s \n", kNoServices);
        return 0;
    }
    tavreMessagesReset();
    b.applicationType = ApplicationType;
    if (!(ApplicationType & kSupportedTypes)) {
        Tavre_Fatal_Message(ModelId, kAppTypeRefused);
        return 0;
    }
    if (!claimProcess()) {
        Tavre_Fatal_Message(ModelId, kOtherCopyRefused);
        return 0;
    }
    tavreMessagesBind(ModelId);
    return 1;
}

/* Puts the library in the second mode: no services, messages printed. */
bool enterSecondMode()
{
    tavreSetSecondInterface(1);
    TvkBinding &b = binding();
    b.getService = nullptr;
    b.services = TvkServices{};
    bindTables(b);
    tavreMessagesReset();
    /* A mixed-language simulator is a logic simulator as far as the model can tell. */
    b.applicationType = TVX_APP_LOGIC;
    if (!claimProcess()) {
        Tavre_Fatal_Message(TVX_MODEL_NONE, kOtherCopyRefused);
        return false;
    }
    return true;
}

} // namespace

uint32_t tvkBindSecondInterface(void)
{
    setData(envSet("QTR_KVL_DEBUG_INFO"), envSet("QTR_KVL_TRACE_PATH"), envSet("QTR_KVL_PRINT_DATA"));
    TvkEntryTrace trace("Udz_Entry");
    if (!tavreSecondInterface() && kt51LiveCount() != 0) {
        std::printf("Fatal: %s \n", kInUseBySession);
        return 0;
    }
    return enterSecondMode() ? 1 : 0;
}

bool tvkModeRefuses(bool second, uint32_t modelId, const char *entry)
{
    /* A simulator that kept the entries of an earlier Udz_Entry may go on with them once
     * the session library's instances are gone.  A session library always binds again
     * after its last instance went, so the first mode is never taken back here: its
     * services went when the second mode came. */
    if (second && kt51LiveCount() == 0)
        return !enterSecondMode();
    const std::string text = std::string(second ? kHeldBySession : kHeldBySimulator) + (entry ? entry : "<NULL>") +
                             " cannot run at the same time";
    Tavre_Fatal_Message_As(second, modelId, text.c_str());
    return true;
}

const char *const kTvkServiceNames[kTvkServiceCount] = {
    kServiceNames[0], kServiceNames[1], kServiceNames[2], kServiceNames[3],
    kServiceNames[4], kServiceNames[5], kServiceNames[6], kServiceNames[7],
};

const TvkBinding &tvkBinding(void) { return binding(); }

void *tvkTemplateBlock(void) { return &templateBlock; }

uint32_t tvk_vx(uint32_t ModelId, uint32_t ApplicationType, txvr_Model_GetService_fn GetService,
                uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount, const tvx_Function **Funcs,
                void **, void **TemplateData)
{
    uint32_t bound = 0;
    try {
        bound = bindModel(ModelId, ApplicationType, GetService);
    } catch (...) {
        std::fprintf(stderr, "Fatal: %s \n", "kt51: out of memory while binding");
        bound = 0;
    }
    handBack(NamesCount, Names, FuncsCount, Funcs, TemplateData, bound != 0);
    return bound;
}

TvkEntryTrace::TvkEntryTrace(const char *name) : name_(name)
{
    if (qtrTrace())
        std::printf("entering %s \n", name_);
}

TvkEntryTrace::~TvkEntryTrace()
{
    if (qtrTrace())
        std::printf("leaving %s \n", name_);
}
