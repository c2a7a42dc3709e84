/*
 * tvk_vx.h - the template entry's binding, as the rest of the model side sees it.
 *
 * The services the library asked for, the application type of the binding, the
 * model-map figures taken from the generated tables, and the entry trace of the debug
 * switches.
 */
#ifndef KT51_TVK_VX_H
#define KT51_TVK_VX_H

#include "tvk.h"
#include "tvk_msg.h"

#include <cstddef>
#include <cstdint>
#include <string>

/* True when the names ascend strictly in byte order, as the session library's forward
 * merges need them. */
constexpr bool tvkSortedNames(const char *const *names, size_t count)
{
    for (size_t i = 1; i < count; ++i) {
        const char *a = names[i - 1];
        const char *b = names[i];
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b))
            return false;
    }
    return true;
}

/* The eight services, each in its own variable; null until a binding got it. */
struct TvkServices {
    txvr_Event_DefineOutput_fn Event_DefineOutput;
    txvr_Event_DefineWakeup_fn Event_DefineWakeup;
    txvr_Event_DefineWindow_fn Event_DefineWindow;
    txvr_Loader_Load_fn Loader_Load;
    txvr_Message_BindStringToken_fn Message_BindStringToken;
    txvr_Message_Register_fn Message_Register;
    txvr_Message_Send_fn Message_Send;
    txvr_Model_GetEnvString_fn Model_GetEnvString;
};

constexpr uint32_t kTvkServiceCount = 8;
/* The names, in the order they are asked for (byte order). */
extern const char *const kTvkServiceNames[kTvkServiceCount];

/* What the last binding set up. */
struct TvkBinding {
    txvr_Model_GetService_fn getService;
    TvkServices services;
    uint32_t applicationType;
    /* model-map rows taken from the generated tables */
    uint32_t portRows, busRows, attributeRows, windowRows, timingVerRows;
    uint32_t dispatch;
    std::string modelName, modelVersion;
    uint32_t hasNBA;
};

const TvkBinding &tvkBinding(void);

/* The template block whose address the binding hands back as the template's data. */
void *tvkTemplateBlock(void);

/* The template entry behind vx_kt5101000. */
uint32_t tvk_vx(uint32_t ModelId, uint32_t ApplicationType, txvr_Model_GetService_fn GetService,
                uint32_t *NamesCount, const char *const **Names, uint32_t *FuncsCount,
                const tvx_Function **Funcs, void **SessionData, void **TemplateData);

/* The binding behind Udz_Entry: the generated tables as tvk_vx binds them, no services,
 * and the library in its second-interface mode (messages printed, no event services).
 * 1 bound; 0 refused (with the fatal line printed) while a session library's instances
 * live or another copy of kt51 is bound in the process. */
uint32_t tvkBindSecondInterface(void);

/* For an entry of the first (second false) or the second interface that creates,
 * restores, elaborates or evaluates: false when the library is in that interface's mode
 * and the entry may go on.  The two modes differ in where messages and events go, so an
 * entry of the other mode would register its instance's event arrays with a session
 * that never made it, or print what a session library should be told.  While the other
 * mode's instances live the entry is refused with a Fatal line through its own
 * interface's messages, and nothing changes; with none live, the second interface takes
 * the library back. */
bool tvkModeRefuses(bool second, uint32_t modelId, const char *entry);
inline bool tvkWrongMode(bool second, uint32_t modelId, const char *entry)
{
    return (tavreSecondInterface() != 0) != second && tvkModeRefuses(second, modelId, entry);
}

/* Runs the body of the entry `entry` of model `modelId`: an exception (memory ran out)
 * must not cross the C interface, so it is reported to the host and becomes the failure
 * result 0. */
template <typename Body>
uint32_t tvkGuard(const char *entry, uint32_t modelId, Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        Tavre_Exception_Message(modelId, entry);
        return 0;
    }
}

/* Prints "entering <name> \n" now and "leaving <name> \n" at the end of the scope while
 * entry tracing (QTR_KVL_TRACE_PATH) is on. */
class TvkEntryTrace {
public:
    explicit TvkEntryTrace(const char *name);
    ~TvkEntryTrace();
    TvkEntryTrace(const TvkEntryTrace &) = delete;
    TvkEntryTrace &operator=(const TvkEntryTrace &) = delete;

private:
    const char *name_;
};

#endif /* KT51_TVK_VX_H */
