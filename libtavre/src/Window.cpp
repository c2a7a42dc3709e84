// Window: the windows of a model.
//
// Owns the public window functions: the description queries over the model map (table
// "Window"), reading, writing and monitoring window values through the model's window
// entries, and the windows section of the model status report.
//
// Reading and writing a value have a fast path: with the debug, trace and profile bits
// clear and an id that names a model in use, they go to the model at once, and the model
// checks the window itself.  Outside it, a window's "Width" is used only after the window
// was found below the row count, and only when it is a width a model can mean: a failed
// read, -2 or anything above kWindowMaxWidth counts as no width.  Bit lines of the trace are
// written only for a value the model handed out.
//
// A value the model hands out stays the model's; the library keeps no copy.

#include "Window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Evaluate.h"
#include "Frame.h"
#include "Message.h"
#include "Model.h"
#include "ModelMap.h"
#include "Session.h"
#include "Standards.h"
#include "tvx.h"

namespace {

constexpr uint32_t kValueWatch = kFlagDebug | kFlagTrace | kFlagProfile;
// The longest line of the report; the hexadecimal digits of a wider window are cut.
constexpr size_t kReportLineMax = 1023;
// The host that sees every window as a single value.
constexpr char kScalarHost[] = "HalcyTavre";

const uint32_t *Window_ModelGetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    const uint32_t *values = nullptr;
    if (!TVK_ENTRY(model.CallVector, tvk_Window_GetValue)(model.ModelData, Window, ArrayIndex, &values))
        return nullptr;
    return values;
}

void Window_ModelSetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)
{
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVK_ENTRY(model.CallVector, tvk_Window_SetValue)(model.ModelData, Window, ArrayIndex, Values);
}

// The width of window Window when it can be used, else 0; silent.
uint32_t Window_Width(uint32_t ModelId, uint32_t Window)
{
    uint32_t rows = 0, width = 0;
    if (!tvxi_ModelMap_ReadRowCount(ModelId, "Window", &rows) || Window >= rows ||
        !tvxi_ModelMap_ReadUnsigned(ModelId, "Window", "Width", Window, &width) || width > kWindowMaxWidth)
        return 0;
    return width;
}

// The trace lines of a value, one per bit.
void Window_TraceBits(const uint32_t *Values, uint32_t Width)
{
    if (!Values)
        return;
    for (uint32_t i = 0; i < Width; ++i)
        tvxi_Trace_Send("    Bit %u = %u\n", i, Values[i]);
}

bool Window_CheckWindow(const char *Function, uint32_t ModelId, uint32_t Window)
{
    return tvxi_ModelMap_CheckIndex(Function, ModelId, "Window", Window, "Window");
}

// The window check, then the element check: for an array window the element below its
// size.  A rank or size the model cannot give stops the call silently.
bool Window_CheckElement(const char *Function, uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
{
    uint32_t rank = 0, size = 0;
    if (!Window_CheckWindow(Function, ModelId, Window) ||
        !tvxi_ModelMap_ReadUnsigned(ModelId, "Window", "Rank", Window, &rank) ||
        !tvxi_ModelMap_ReadUnsigned(ModelId, "Window", "ArraySize", Window, &size))
        return false;
    if (rank != 0 && ArrayIndex >= size) {
        tvxi_ModelMap_BadNumber(Function, "ArrayIndex", ArrayIndex);
        return false;
    }
    return true;
}

// Reading or writing a window with `debug` on counts as stimulus: an idle model moves to
// the state that new inputs give it.
void Window_Stimulus(uint32_t ModelId)
{
    ModelRecord &model = tvxi_Models.Records[ModelId];
    if (model.RetrievalState == kRetrievalIdle)
        model.RetrievalState = kRetrievalInputsSet;
}

[[gnu::noinline, gnu::cold]] int Window_CheckedGetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex,
                                                         const uint32_t **Values)
{
    static constexpr char kFunction[] = "tvx_Window_GetValue";
    TVX_FRAME_ENTER(kFunction, "(%#x, %u, %u, %p)\n", ModelId, Window, ArrayIndex, tvxi_Frame_Ptr(Values));
    const Context &context = TVX_CONTEXT(tvx_Window_GetValue);
    const bool callable = (tvxi_Session_Flags & kFlagDebug)
                              ? tvxi_Model_IsValidContext(ModelId, context) &&
                                    Window_CheckElement(kFunction, ModelId, Window, ArrayIndex)
                              : tvxi_Model_CheckID(ModelId, context) != 0;
    const uint32_t *values = callable ? Window_ModelGetValue(ModelId, Window, ArrayIndex) : nullptr;
    if (Values)
        *Values = values;
    const uint32_t width = (tvxi_Session_Flags & kFlagTrace) && values ? Window_Width(ModelId, Window) : 0;
    TVX_FRAME_EXIT(kFunction, "(XX, XX, XX, %p) %u\n", tvxi_Frame_Ptr(values), tvxi_Message_Pending);
    if (tvxi_Session_Flags & kFlagTrace)
        Window_TraceBits(values, width);
    return tvxi_Frame_Result();
}

// The checks of a deposit with `debug` on, in order: the protocol, the window and the
// element, writable access, and every one of the Width values a valid logic value.  The
// bit lines of the trace come after the window check.  True when the model may be called.
bool Window_WriteAccepted(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)
{
    static constexpr char kFunction[] = "tvx_Window_SetValue";
    if (!tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_SetValue)) ||
        !Window_CheckElement(kFunction, ModelId, Window, ArrayIndex))
        return false;
    const uint32_t width = Window_Width(ModelId, Window);
    if (tvxi_Session_Flags & kFlagTrace)
        Window_TraceBits(Values, width);
    uint32_t access = 1;
    if (tvxi_ModelMap_ReadUnsigned(ModelId, "Window", "Access", Window, &access) && access == 0) {
        const char *name = nullptr;
        if (!tvxi_ModelMap_ReadString(ModelId, "Window", "Name", Window, &name) || !name)
            name = "Unknown window name";
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 54, 3, ModelId, name);
        return false;
    }
    if (width && !Values) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, kFunction, "WindowValue",
                          "NULL");
        return false;
    }
    for (uint32_t i = 0; i < width; ++i) {
        if (tvxi_Logic_IsValidValue(Values[i]))
            continue;
        char argument[32], value[16];
        std::snprintf(argument, sizeof argument, "WindowValue[%d]", static_cast<int>(i));
        std::snprintf(value, sizeof value, "%u", Values[i]);
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, kFunction, argument,
                          value);
        return false;
    }
    if (!tvxi_Model_InUse(ModelId))
        return false;
    Window_Stimulus(ModelId);
    return true;
}

[[gnu::noinline, gnu::cold]] int Window_CheckedSetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex,
                                                         const uint32_t *Values)
{
    TVX_FRAME_ENTER("tvx_Window_SetValue", "(%#x, %u, %u, %p)\n", ModelId, Window, ArrayIndex,
                    tvxi_Frame_Ptr(Values));
    if (tvxi_Session_Flags & kFlagDebug) {
        if (Window_WriteAccepted(ModelId, Window, ArrayIndex, Values))
            Window_ModelSetValue(ModelId, Window, ArrayIndex, Values);
    } else if (tvxi_Model_CheckID(ModelId, TVX_CONTEXT(tvx_Window_SetValue))) {
        if (tvxi_Session_Flags & kFlagTrace)
            Window_TraceBits(Values, Window_Width(ModelId, Window));
        if (tvxi_Model_InUse(ModelId))
            Window_ModelSetValue(ModelId, Window, ArrayIndex, Values);
    }
    TVX_FRAME_EXIT("tvx_Window_SetValue", "(XX, XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

uint32_t Window_GetArraySize(uint32_t ModelId, uint32_t Window)
{
    static constexpr char kFunction[] = "tvx_Window_GetArraySize";
    if (!Window_CheckWindow(kFunction, ModelId, Window))
        return 0;
    uint32_t rank = 0, size = 0;
    tvx_Window_GetRank(ModelId, Window, &rank);
    if (rank == 0) {
        tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 53, 3, ModelId);
        return 0;
    }
    if (!tvxi_ModelMap_ReadUnsigned(ModelId, "Window", "ArraySize", Window, &size))
        return 0;
    return size;
}

uint32_t Window_GetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
{
    if (!Window_CheckElement("tvx_Window_GetMonitorMode", ModelId, Window, ArrayIndex))
        return 0;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    uint32_t mode = 0;
    if (!TVK_ENTRY(model.CallVector, tvk_Window_GetMonitorMode)(model.ModelData, Window, ArrayIndex, &mode))
        return 0;
    return mode;
}

void Window_Release(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
{
    if (!Window_CheckElement("tvx_Window_Release", ModelId, Window, ArrayIndex))
        return;
    if (tvxi_Session_Flags & kFlagDebug)
        Window_Stimulus(ModelId);
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVK_ENTRY(model.CallVector, tvk_Window_Release)(model.ModelData, Window, ArrayIndex);
}

// ---- The windows section of the status report ------------------------------------------

// A text of the "Window" table, copied at once: the model may reuse it at its next call.
std::string Window_ReportText(uint32_t ModelId, const char *Field, uint32_t Window, const char *Missing)
{
    const char *text = nullptr;
    if (!tvxi_ModelMap_ReadString(ModelId, "Window", Field, Window, &text) || !text)
        return Missing;
    return text;
}

uint32_t Window_ReportNumber(uint32_t ModelId, const char *Field, uint32_t Window)
{
    uint32_t value = 0;
    return tvxi_ModelMap_ReadUnsigned(ModelId, "Window", Field, Window, &value) ? value : 0;
}

// ": 0x" and the digits of element 0 of a scalar window, or nothing when the model gives
// no width or no value.  The value is handed back to the model once it is rendered.
std::string Window_ReportValue(uint32_t ModelId, uint32_t Window)
{
    const uint32_t width = Window_Width(ModelId, Window);
    if (width == 0 || !tvxi_Model_InUse(ModelId))
        return "";
    const uint32_t *values = Window_ModelGetValue(ModelId, Window, 0);
    if (!values || !tvxi_Model_InUse(ModelId))
        return "";
    std::string digits = ": 0x" + tvxi_Window_LogicValToStr(values, width);
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVK_ENTRY(model.CallVector, tvk_Window_Release)(model.ModelData, Window, 0);
    return digits;
}

std::string Window_ReportLine(uint32_t ModelId, uint32_t Window, bool Status)
{
    const std::string name = Window_ReportText(ModelId, "Name", Window, "Window name not available");
    const std::string description =
        Window_ReportText(ModelId, "Description", Window, "Window description not available");
    const uint32_t access = Window_ReportNumber(ModelId, "Access", Window);
    const uint32_t rank = Window_ReportNumber(ModelId, "Rank", Window);
    std::string line = "    " + name;
    if (rank == 0) {
        line += " \"" + description + (access == 0 ? " (Read Only)" : "") + "\"";
        if (Status)
            line += Window_ReportValue(ModelId, Window);
    } else {
        line += "[" + std::to_string(Window_ReportNumber(ModelId, "ArraySize", Window)) + "] \"" + description +
                "\": <array of values not displayed>";
    }
    if (line.size() > kReportLineMax)
        line.resize(kReportLineMax);
    return line;
}

void Window_Report(uint32_t ModelId, std::vector<std::string> &Lines)
{
    uint32_t enabled = 0, windows = 0;
    if (!tvxi_Model_InUse(ModelId))
        return;
    {
        const ModelRecord &model = tvxi_Models.Records[ModelId];
        if (!TVK_ENTRY(model.CallVector, tvk_Model_GetPortCount)(model.ModelData, TVK_PORTCOUNT_WINDOWS, &enabled))
            return;
    }
    if (!tvxi_ModelMap_ReadRowCount(ModelId, "Window", &windows) || windows == 0)
        return;
    // The model answers 2 when it reports window values.
    const bool status = enabled == 2;
    Lines.push_back(status ? "Kelvane Windows Status:" : "Kelvane Windows Description:");
    for (uint32_t w = 0; w < windows && tvxi_Model_InUse(ModelId); ++w)
        Lines.push_back(Window_ReportLine(ModelId, w, status));
    if (!status)
        Lines.push_back("Kelvane Windows not enabled for this model.");
}

} // namespace

void tvxi_Window_Report(uint32_t ModelId, std::vector<std::string> &Lines)
{
    TVX_SHARED_ENTER("tvxi_Window_Report", "(%#x)\n", ModelId);
    Window_Report(ModelId, Lines);
    TVX_SHARED_EXIT("tvxi_Window_Report", "(XX)\n");
}

std::string tvxi_Window_LogicValToStr(const uint32_t *Values, uint32_t Width)
{
    // Each logic value is a bit (0 for codes 0 and 3, 1 for 1 and 4), high impedance
    // (code 6) or unknown (every other code).
    enum Kind { kBit0, kBit1, kZ, kX };
    auto kindOf = [](uint32_t Value) {
        switch (Value) {
        case TVX_LOGIC_0:
        case TVX_LOGIC_L:
            return kBit0;
        case TVX_LOGIC_1:
        case TVX_LOGIC_H:
            return kBit1;
        case TVX_LOGIC_Z:
            return kZ;
        default:
            return kX;
        }
    };
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint32_t digits = (Width + 3) / 4;
    std::string text;
    text.reserve(digits);
    for (uint32_t d = digits; d-- > 0;) {
        const uint32_t first = 4 * d, end = first + 4 < Width ? first + 4 : Width;
        uint32_t bits = 0, zs = 0;
        bool unknown = false;
        for (uint32_t i = first; i < end; ++i) {
            switch (kindOf(Values[i])) {
            case kBit1:
                bits |= 1u << (i - first);
                break;
            case kZ:
                ++zs;
                break;
            case kX:
                unknown = true;
                break;
            case kBit0:
                break;
            }
        }
        if (unknown || (zs && zs != end - first))
            text += 'X';
        else if (zs)
            text += 'Z';
        else
            text += kHex[bits];
    }
    return text;
}

int tvx_Window_GetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)
try {
    if ((tvxi_Session_Flags & kValueWatch) == 0 && tvxi_Model_InUse(ModelId)) {
        const uint32_t *values = Window_ModelGetValue(ModelId, Window, ArrayIndex);
        if (Values)
            *Values = values;
        return tvxi_Frame_Result();
    }
    return Window_CheckedGetValue(ModelId, Window, ArrayIndex, Values);
} TVX_FRAME_GUARD

int tvx_Window_SetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)
try {
    if ((tvxi_Session_Flags & kValueWatch) == 0 && tvxi_Model_InUse(ModelId)) {
        Window_ModelSetValue(ModelId, Window, ArrayIndex, Values);
        return tvxi_Frame_Result();
    }
    return Window_CheckedSetValue(ModelId, Window, ArrayIndex, Values);
} TVX_FRAME_GUARD

int tvx_Model_GetWindow(uint32_t ModelId, const char *WindowName, uint32_t *WindowIndex)
try {
    TVX_FRAME_ENTER("tvx_Model_GetWindow", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(WindowName),
                    tvxi_Frame_Ptr(WindowIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetWindow)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetWindow", ModelId, "Window", WindowName, "WindowName");
    if (WindowIndex)
        *WindowIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetWindow", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetWindowCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetWindowCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetWindowCount)))
        count = tvxi_ModelMap_Count(ModelId, "Window");
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetWindowCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetName(uint32_t ModelId, uint32_t Window, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Window_GetName", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_Window_GetName", ModelId, "Window", Window, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Window_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetDescription(uint32_t ModelId, uint32_t Window, const char **Description)
try {
    TVX_FRAME_ENTER("tvx_Window_GetDescription", "(%#x, %u, %p)\n", ModelId, Window,
                    tvxi_Frame_Ptr(Description));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetDescription)))
        text = tvxi_ModelMap_IndexText("tvx_Window_GetDescription", ModelId, "Window", Window, "Description");
    if (Description)
        *Description = text;
    TVX_FRAME_EXIT("tvx_Window_GetDescription", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetWidth(uint32_t ModelId, uint32_t Window, uint32_t *Width)
try {
    TVX_FRAME_ENTER("tvx_Window_GetWidth", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Width));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetWidth)))
        value = tvxi_ModelMap_IndexNumber("tvx_Window_GetWidth", ModelId, "Window", Window, "Width", 0);
    if (Width)
        *Width = value;
    TVX_FRAME_EXIT("tvx_Window_GetWidth", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetRank(uint32_t ModelId, uint32_t Window, uint32_t *Rank)
try {
    TVX_FRAME_ENTER("tvx_Window_GetRank", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Rank));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetRank))) {
        value = tvxi_ModelMap_IndexNumber("tvx_Window_GetRank", ModelId, "Window", Window, "Rank", 0);
        // That host sees every window as a single value.
        const char *host = tvxi_Session_GetApplicationName();
        if (host && std::strcmp(host, kScalarHost) == 0)
            value = 0;
    }
    if (Rank)
        *Rank = value;
    TVX_FRAME_EXIT("tvx_Window_GetRank", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetArraySize(uint32_t ModelId, uint32_t Window, uint32_t *Size)
try {
    TVX_FRAME_ENTER("tvx_Window_GetArraySize", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Size));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetArraySize)))
        value = Window_GetArraySize(ModelId, Window);
    if (Size)
        *Size = value;
    TVX_FRAME_EXIT("tvx_Window_GetArraySize", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetAccess(uint32_t ModelId, uint32_t Window, uint32_t *Access)
try {
    TVX_FRAME_ENTER("tvx_Window_GetAccess", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Access));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetAccess)))
        value = tvxi_ModelMap_IndexNumber("tvx_Window_GetAccess", ModelId, "Window", Window, "Access", 0);
    if (Access)
        *Access = value;
    TVX_FRAME_EXIT("tvx_Window_GetAccess", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_GetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)
try {
    TVX_FRAME_ENTER("tvx_Window_GetMonitorMode", "(%#x, %u, %u, %p)\n", ModelId, Window, ArrayIndex,
                    tvxi_Frame_Ptr(Mode));
    uint32_t mode = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetMonitorMode)))
        mode = Window_GetMonitorMode(ModelId, Window, ArrayIndex);
    if (Mode)
        *Mode = mode;
    TVX_FRAME_EXIT("tvx_Window_GetMonitorMode", "(XX, XX, XX, %u) %u\n", mode, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_Release(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
try {
    TVX_FRAME_ENTER("tvx_Window_Release", "(%#x, %u, %u)\n", ModelId, Window, ArrayIndex);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_Release)))
        Window_Release(ModelId, Window, ArrayIndex);
    TVX_FRAME_EXIT("tvx_Window_Release", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Window_SetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)
try {
    TVX_FRAME_ENTER("tvx_Window_SetMonitorMode", "(%#x, %u, %u, %u)\n", ModelId, Window, ArrayIndex, Mode);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_SetMonitorMode))) {
        if (Mode > 1) {
            tvxi_ModelMap_BadNumber("tvx_Window_SetMonitorMode", "MonitorMode", Mode);
        } else if (Window_CheckElement("tvx_Window_SetMonitorMode", ModelId, Window, ArrayIndex)) {
            const ModelRecord &model = tvxi_Models.Records[ModelId];
            TVK_ENTRY(model.CallVector, tvk_Window_SetMonitorMode)(model.ModelData, Window, ArrayIndex, Mode);
        }
    }
    TVX_FRAME_EXIT("tvx_Window_SetMonitorMode", "(XX, XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
