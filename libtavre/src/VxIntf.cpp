// VxIntf: the session library's side of a model library's template entry.
//
// Owns the model-entry table VxContext (the 41 entry names and the application types
// that require each), the process-wide SessionData word that every template entry may
// keep a value in, the interface-version parser, and the first half of binding: calling
// a template entry, copying the entries it returns into the model's raw vector and asking
// the model for its interface version.  The second half (the call vector) is ModelIntf's.
// Never keeps a template or model record across a call into a model: the tables may grow
// while the model runs.

#include "VxIntf.h"

#include <cstring>

#include "Flags.h"
#include "Frame.h"
#include "Message.h"
#include "Model.h"
#include "ModelIntf.h"
#include "Standards.h"
#include "Template.h"
#include "VxServices.h"
#include "VxWrapper.h"
#include "tvk.h"

namespace {

struct VxContextRow {
    uint32_t Flags; // application types that require the entry; kEntryOptional
    const char *Name;
};

constexpr uint32_t kF = TVX_APP_FAULT;
constexpr uint32_t kLF = TVX_APP_LOGIC | TVX_APP_FAULT;
constexpr uint32_t kLFM = TVX_APP_LOGIC | TVX_APP_FAULT | TVX_APP_MINMAX;
constexpr uint32_t kAll = TVX_APP_ALL;

// A fault session requires the divergence and convergence entries: a model without them
// cannot be bound for fault simulation, and the binding says so (116, "not present").
constexpr VxContextRow VxContext[] = {
    {kAll, "tvk_Attribute_GetValue"},
    {kLFM, "tvk_Attribute_SetValue"},
    {kLFM, "tvk_Constraint_GetMode"},
    {kLFM, "tvk_Constraint_SetMode"},
    {kAll, "tvk_ModelMap_CheckSchema"},
    {kAll, "tvk_ModelMap_GetFieldCount"},
    {kAll, "tvk_ModelMap_GetFieldInfo"},
    {kAll, "tvk_ModelMap_GetRowCount"},
    {kAll, "tvk_ModelMap_GetStringValue"},
    {kAll, "tvk_ModelMap_GetTableNames"},
    {kAll, "tvk_ModelMap_GetUnsignedValue"},
    {kAll, "tvk_ModelMap_JoinTable"},
    {kAll, "tvk_ModelMap_NameGetRow"},
    {kAll, "tvk_ModelMap_ReleaseTable"},
    {kAll, "tvk_Model_Command"},
    {kF, "tvk_Model_ConvergeFault"},
    {kAll, "tvk_Model_Create"},
    {kLFM, "tvk_Model_DCEvaluate"},
    {kF, "tvk_Model_DivergeFault"},
    {kLFM, "tvk_Model_Evaluate"},
    {kLFM, "tvk_Model_GetMaxSimTimeUnit"},
    {kLFM, "tvk_Model_GetPortCount"},
    {kLFM, "tvk_Model_GetSimTimeUnit"},
    {kLFM, "tvk_Model_GetTimeWordCount"},
    {kAll, "tvk_Model_GetVersion"},
    {kLFM, "tvk_Model_Initialize"},
    {kLFM | kEntryOptional, "tvk_Model_PostData"},
    {kAll, "tvk_Model_Release"},
    {kLFM, "tvk_Model_Restore"},
    {kLFM, "tvk_Model_Save"},
    {kLF, "tvk_Model_SetPortValues"},
    {kLFM, "tvk_Model_SetSimTimeUnit"},
    {kLFM, "tvk_Model_SetTimeWordCount"},
    {kAll, "tvk_Model_Unload"},
    {kLFM, "tvk_Port_GetInputValue"},
    {kLFM, "tvk_Port_GetOutputValue"},
    {kLFM, "tvk_Window_GetMonitorMode"},
    {kLFM, "tvk_Window_GetValue"},
    {kLFM, "tvk_Window_Release"},
    {kLFM, "tvk_Window_SetMonitorMode"},
    {kLFM, "tvk_Window_SetValue"},
};
constexpr uint32_t kRows = sizeof VxContext / sizeof VxContext[0];
static_assert(kRows == TVK_ENTRY_COUNT, "one row per model entry");

constexpr const char *kEntryNames[] = {
#define VXINTF_NAME_(row, name, params) #name,
    TVK_ENTRY_LIST(VXINTF_NAME_)
#undef VXINTF_NAME_
};

constexpr bool VxIntf_TableMatchesInterface()
{
    for (uint32_t row = 0; row < kRows; ++row) {
        if (tvxi_String_ConstCompare(VxContext[row].Name, kEntryNames[row]) != 0)
            return false;
        if (row > 0 && tvxi_String_ConstCompare(VxContext[row - 1].Name, VxContext[row].Name) >= 0)
            return false;
    }
    return true;
}
static_assert(VxIntf_TableMatchesInterface(), "rows in the interface's order, sorted byte-wise");

// One word for the process, handed to every template entry call.
void *SessionData = nullptr;

const char *const kOstrelInterface = "Ostrel interface";

// Reads 1 to 8 decimal digits at *Text; advances past them.
bool VxIntf_ReadNumber(const char **Text, uint32_t *Value)
{
    const char *p = *Text;
    uint32_t value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 8)
            return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (digits == 0)
        return false;
    *Text = p;
    *Value = value;
    return true;
}

const TemplateRecord &VxIntf_TemplateOf(uint32_t ModelId)
{
    TVX_ASSERT(tvxi_Model_InUse(ModelId));
    uint32_t tpl = tvxi_Models.Records[ModelId].Template;
    TVX_ASSERT(tpl < tvxi_Templates.Count);
    return tvxi_Templates.Records[tpl];
}

// Warning 116 about one entry name of the model ModelId, under the call CallName.
void VxIntf_Complain(uint32_t ModelId, const char *CallName, const char *Name, const char *Verdict)
{
    tvxi_Message_Send(TVX_SEVERITY_WARNING, TVX_MSGTYPE_OTHER, 116, 0, TVX_MODEL_NONE,
                      tvxi_Text(CallName), tvxi_Text(VxIntf_TemplateOf(ModelId).PhysicalName),
                      kOstrelInterface, Name, Verdict);
}

bool VxIntf_Required(uint32_t Row, uint32_t Type)
{
    return (VxContext[Row].Flags & Type) && !(VxContext[Row].Flags & kEntryOptional);
}

// Asks the model for its interface version through slot 24 of its call vector (the
// wrapper while the template is traced) and parses it.  1 on success.
uint32_t VxIntf_AskVersion(uint32_t ModelId, InterfaceVersion *Version)
{
    constexpr uint32_t kRow = TVK_ROW_tvk_Model_GetVersion;
    const TemplateRecord &tpl = VxIntf_TemplateOf(ModelId);
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    // The name belongs to the configuration reader and outlives the call into the model.
    const char *physicalName = tvxi_Text(tpl.PhysicalName);
    tvx_Function entry = model.RawEntries->Slot[kRow];
    if (!entry) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 99, 0, TVX_MODEL_NONE,
                          physicalName, "tvk_Model_GetVersion");
        return 0;
    }
    if (tpl.Flags & kTemplateTraced) {
        if (tvx_Function wrapper = tvxi_VxWrapper_Get(kRow))
            entry = wrapper;
    }
    model.CallVector->Slot[kRow] = entry;
    const char *libraryVersion = nullptr;
    const char *interfaceVersion = nullptr;
    uint32_t ok = reinterpret_cast<tvk_Model_GetVersion_fn>(entry)(ModelId, tpl.TemplateData,
                                                                  &libraryVersion, &interfaceVersion);
    if (!ok)
        return 0;
    if (tvxi_ConvertVerString(interfaceVersion, Version))
        return 1;
    tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 100, 0, TVX_MODEL_NONE,
                      physicalName, tvxi_Text(interfaceVersion));
    return 0;
}

} // namespace

uint32_t tvxi_ConvertVerString(const char *Text, InterfaceVersion *Version)
{
    TVX_SHARED_ENTER("tvxi_ConvertVerString", "(%s, %p)\n", Text ? Text : "<NULL pointer>",
                     static_cast<void *>(Version));
    uint32_t result = 0;
    InterfaceVersion parsed{};
    const char *p = Text;
    if (p && *p == 'v') {
        ++p;
        if (VxIntf_ReadNumber(&p, &parsed.Major) && *p == '.') {
            ++p;
            if (VxIntf_ReadNumber(&p, &parsed.Minor) && (*p == '\0' || *p == '.'))
                result = 1;
        }
    }
    if (result && Version)
        *Version = parsed;
    TVX_SHARED_EXIT("tvxi_ConvertVerString", "(XX, XX) %u\n", result);
    return result;
}

uint32_t tvxi_VersionInRange(const InterfaceVersion *Lowest, const InterfaceVersion *Version,
                             const InterfaceVersion *Highest)
{
    auto notAbove = [](const InterfaceVersion &a, const InterfaceVersion &b) {
        return a.Major < b.Major || (a.Major == b.Major && a.Minor <= b.Minor);
    };
    return notAbove(*Lowest, *Version) && notAbove(*Version, *Highest) ? 1 : 0;
}

uint32_t DoVxModelCall(uint32_t ModelId, uint32_t ApplicationType, uint32_t Template,
                       InterfaceVersion *Version)
{
    TVX_ASSERT(Template < tvxi_Templates.Count && tvxi_Model_InUse(ModelId));
    // The model's own code may call the public interface for this model while its
    // template entry runs: no slot may be empty by then.
    tvxi_ModelIntf_FillStubs(tvxi_Models.Records[ModelId].CallVector);
    const TemplateRecord &tpl = tvxi_Templates.Records[Template];
    tvk_TemplateEntry_fn entry = tpl.EntryAddress;
    if (!entry) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 99, 0, TVX_MODEL_NONE,
                          tvxi_Text(tpl.PhysicalName), "vx_<Model>");
        return 0;
    }
    if (tpl.Flags & kTemplateTraced) {
        if (tvk_TemplateEntry_fn wrapper = tvxi_VxWrapper_TemplateEntry())
            entry = wrapper;
    }
    void *const templateDataBefore = tpl.TemplateData;
    void *templateData = templateDataBefore;
    uint32_t namesCount = 0;
    uint32_t funcsCount = 0;
    const char *const *names = nullptr;
    const tvx_Function *funcs = nullptr;
    uint32_t ok = entry(ModelId, ApplicationType, &txvr_Model_GetService, &namesCount, &names,
                        &funcsCount, &funcs, &SessionData, &templateData);
    // The template table may have grown while the entry ran; the data-pointer service may
    // have set the word already, so only a value the entry wrote itself replaces it.
    if (templateData != templateDataBefore)
        tvxi_Templates.Records[Template].TemplateData = templateData;
    // A model released from inside its own template entry is not bound.
    if (!ok || !tvxi_Model_InUse(ModelId))
        return 0;
    return tvxi_VxIntf_CopyVxMEPs(ModelId, ApplicationType, namesCount, names, funcsCount, funcs,
                                  Version);
}

uint32_t tvxi_VxIntf_CopyVxMEPs(uint32_t ModelId, uint32_t ApplicationType, uint32_t NamesCount,
                                const char *const *Names, uint32_t FuncsCount,
                                const tvx_Function *Funcs, InterfaceVersion *Version)
{
    TVX_SHARED_ENTER("tvxi_VxIntf_CopyVxMEPs", "(%#x, %#x, %u, %p, %u, %p, %p)\n", ModelId,
                     ApplicationType, NamesCount, static_cast<const void *>(Names), FuncsCount,
                     static_cast<const void *>(Funcs), static_cast<void *>(Version));
    uint32_t result = 1;
    if (NamesCount == 0 || NamesCount != FuncsCount || !Names || !Funcs) {
        result = 0;
    } else {
        const char *symbol = VxIntf_TemplateOf(ModelId).EntrySymbol;
        EntryVector &raw = *tvxi_Models.Records[ModelId].RawEntries;
        const bool modelDebug = tvxi_Session_Flags & kFlagModelDebug;
        uint32_t row = 0;
        for (uint32_t i = 0; i < NamesCount; ++i) {
            const char *name = Names[i];
            if (!name) {
                if (modelDebug)
                    VxIntf_Complain(ModelId, symbol, "<Null function name pointer>", "found");
                continue;
            }
            for (; row < kRows && std::strcmp(VxContext[row].Name, name) < 0; ++row) {
                if (VxIntf_Required(row, ApplicationType)) {
                    VxIntf_Complain(ModelId, symbol, VxContext[row].Name, "not present");
                    result = 0;
                }
            }
            if (row == kRows)
                continue;
            if (std::strcmp(VxContext[row].Name, name) == 0) {
                raw.Slot[row] = Funcs[i];
                if (!Funcs[i] && (VxContext[row].Flags & ApplicationType)) {
                    VxIntf_Complain(ModelId, symbol, "<Null function pointer>", "found");
                    result = 0;
                }
                ++row;
            } else if (modelDebug) {
                VxIntf_Complain(ModelId, symbol, name, "is unknown");
            }
        }
        for (; row < kRows; ++row) {
            if (VxIntf_Required(row, ApplicationType)) {
                VxIntf_Complain(ModelId, symbol, VxContext[row].Name, "not present");
                result = 0;
            }
        }
        if (result)
            result = VxIntf_AskVersion(ModelId, Version);
    }
    TVX_SHARED_EXIT("tvxi_VxIntf_CopyVxMEPs", "(XX, XX, XX, XX, XX, XX, %u.%u), %u\n",
                    Version ? Version->Major : 0, Version ? Version->Minor : 0, result);
    return result;
}

uint32_t tvxi_VxIntf_GetVxMEPs(uint32_t ModelId, const char *CallName, uint32_t NamesCount,
                               const char *const *Names, uint32_t FuncsCount, tvx_Function *Funcs)
{
    TVX_SHARED_ENTER("tvxi_VxIntf_GetVxMEPs", "(%#x, %u, %p, %u, %p)\n", ModelId, NamesCount,
                     static_cast<const void *>(Names), FuncsCount, static_cast<void *>(Funcs));
    uint32_t result = 1;
    if (NamesCount == 0 || NamesCount != FuncsCount || !Names || !Funcs) {
        result = 0;
    } else {
        TVX_ASSERT(tvxi_Model_InUse(ModelId));
        const EntryVector &raw = *tvxi_Models.Records[ModelId].RawEntries;
        uint32_t row = 0;
        for (uint32_t i = 0; i < NamesCount; ++i) {
            const char *name = Names[i];
            if (!name) {
                VxIntf_Complain(ModelId, CallName, "<Null function name pointer>", "found");
                continue;
            }
            while (row < kRows && std::strcmp(VxContext[row].Name, name) < 0)
                ++row;
            if (row < kRows && std::strcmp(VxContext[row].Name, name) == 0)
                Funcs[i] = raw.Slot[row++];
            else
                VxIntf_Complain(ModelId, CallName, name, "is unknown");
        }
    }
    TVX_SHARED_EXIT("tvxi_VxIntf_GetVxMEPs", "(XX, XX, XX, XX, XX), %u\n", result);
    return result;
}
