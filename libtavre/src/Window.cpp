// Window: the windows of a model.
//
// Owns the public window functions: the description queries over the model map, and
// reading, writing and monitoring window values through the model's window entries.
// Each runs the public call frame and its protocol check and leaves its failure result;
// the checks of window and element indices and the work are built with the windows.
// Switching a window's monitoring is built already, with its window and element checks,
// since a host needs it to be told of window changes at all.
// Reading and writing a value have a fast path: with the debug, trace and profile bits
// clear and an id that names a model in use, they go to the model at once.

#include <cstdint>
#include <cstdio>

#include "Frame.h"
#include "Message.h"
#include "Model.h"
#include "Standards.h"
#include "tvx.h"

namespace
{

constexpr uint32_t kValueWatch = kFlagDebug | kFlagTrace | kFlagProfile;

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

// Fatal message 10 for an argument of a window function, its value printed with "%d".
void Window_BadArgument(const char *Function, const char *Argument, uint32_t Value)
{
    char value[16];
    std::snprintf(value, sizeof value, "%d", static_cast<int>(Value));
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, Function, Argument, value);
}

// One unsigned cell of the model's "Window" table; false when the model cannot give it
// (or released itself meanwhile: the record is looked up afresh for every call).
bool Window_MapValue(uint32_t ModelId, const char *Field, uint32_t Window, uint32_t *Value)
{
    if (!tvxi_Model_InUse(ModelId))
        return false;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    return TVK_ENTRY(model.CallVector, tvk_ModelMap_GetUnsignedValue)(model.ModelData, "Window", Field, Window,
                                                                      Value) != 0;
}

// The window check and the element check: the window below the row count of "Window",
// and for an array window the element below its size.  A table the model cannot read
// stops the call silently; an index out of range is message 10.
bool Window_CheckElement(const char *Function, uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
{
    uint32_t rows = 0, rank = 0, size = 0;
    {
        const ModelRecord &model = tvxi_Models.Records[ModelId];
        if (!TVK_ENTRY(model.CallVector, tvk_ModelMap_GetRowCount)(model.ModelData, "Window", &rows))
            return false;
    }
    if (Window >= rows) {
        Window_BadArgument(Function, "Window", Window);
        return false;
    }
    if (!Window_MapValue(ModelId, "Rank", Window, &rank) || !Window_MapValue(ModelId, "ArraySize", Window, &size))
        return false;
    if (rank != 0 && ArrayIndex >= size) {
        Window_BadArgument(Function, "ArrayIndex", ArrayIndex);
        return false;
    }
    return tvxi_Model_InUse(ModelId);
}

} // namespace

int tvx_Window_GetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values)
{
    if ((tvxi_Session_Flags & kValueWatch) == 0 && tvxi_Model_InUse(ModelId)) {
        const uint32_t *values = Window_ModelGetValue(ModelId, Window, ArrayIndex);
        if (Values)
            *Values = values;
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Window_GetValue", "(%#x, %u, %u, %p)\n", ModelId, Window, ArrayIndex,
                    tvxi_Frame_Ptr(Values));
    const uint32_t *values = nullptr;
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Window_GetValue))) {
        // The window and element checks under debug, and the bit lines of the trace,
        // follow with the windows.
        values = Window_ModelGetValue(ModelId, Window, ArrayIndex);
    }
    if (Values)
        *Values = values;
    TVX_FRAME_EXIT("tvx_Window_GetValue", "(XX, XX, XX, %p) %u\n", tvxi_Frame_Ptr(values),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_SetValue(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values)
{
    if ((tvxi_Session_Flags & kValueWatch) == 0 && tvxi_Model_InUse(ModelId)) {
        Window_ModelSetValue(ModelId, Window, ArrayIndex, Values);
        return tvxi_Frame_Result();
    }
    TVX_FRAME_ENTER("tvx_Window_SetValue", "(%#x, %u, %u, %p)\n", ModelId, Window, ArrayIndex,
                    tvxi_Frame_Ptr(Values));
    if (tvxi_Model_IsCallable(ModelId, TVX_CONTEXT(tvx_Window_SetValue))) {
        // The window, element, access and value checks under debug, and the bit lines of
        // the trace, follow with the windows.
        Window_ModelSetValue(ModelId, Window, ArrayIndex, Values);
    }
    TVX_FRAME_EXIT("tvx_Window_SetValue", "(XX, XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetWindow(uint32_t ModelId, const char *WindowName, uint32_t *WindowIndex)
{
    TVX_FRAME_ENTER("tvx_Model_GetWindow", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(WindowName),
                    tvxi_Frame_Ptr(WindowIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetWindow))) {
        // The query follows with the windows.
    }
    if (WindowIndex)
        *WindowIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetWindow", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetWindowCount(uint32_t ModelId, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_Model_GetWindowCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetWindowCount))) {
        // The query follows with the windows.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetWindowCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetName(uint32_t ModelId, uint32_t Window, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Window_GetName", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetName))) {
        // The query follows with the windows.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Window_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetDescription(uint32_t ModelId, uint32_t Window, const char **Description)
{
    TVX_FRAME_ENTER("tvx_Window_GetDescription", "(%#x, %u, %p)\n", ModelId, Window,
                    tvxi_Frame_Ptr(Description));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetDescription))) {
        // The query follows with the windows.
    }
    if (Description)
        *Description = text;
    TVX_FRAME_EXIT("tvx_Window_GetDescription", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetWidth(uint32_t ModelId, uint32_t Window, uint32_t *Width)
{
    TVX_FRAME_ENTER("tvx_Window_GetWidth", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Width));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetWidth))) {
        // The query follows with the windows.
    }
    if (Width)
        *Width = value;
    TVX_FRAME_EXIT("tvx_Window_GetWidth", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetRank(uint32_t ModelId, uint32_t Window, uint32_t *Rank)
{
    TVX_FRAME_ENTER("tvx_Window_GetRank", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Rank));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetRank))) {
        // The query follows with the windows.
    }
    if (Rank)
        *Rank = value;
    TVX_FRAME_EXIT("tvx_Window_GetRank", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetArraySize(uint32_t ModelId, uint32_t Window, uint32_t *Size)
{
    TVX_FRAME_ENTER("tvx_Window_GetArraySize", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Size));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetArraySize))) {
        // The query follows with the windows.
    }
    if (Size)
        *Size = value;
    TVX_FRAME_EXIT("tvx_Window_GetArraySize", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetAccess(uint32_t ModelId, uint32_t Window, uint32_t *Access)
{
    TVX_FRAME_ENTER("tvx_Window_GetAccess", "(%#x, %u, %p)\n", ModelId, Window, tvxi_Frame_Ptr(Access));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetAccess))) {
        // The query follows with the windows.
    }
    if (Access)
        *Access = value;
    TVX_FRAME_EXIT("tvx_Window_GetAccess", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_GetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode)
{
    TVX_FRAME_ENTER("tvx_Window_GetMonitorMode", "(%#x, %u, %u, %p)\n", ModelId, Window, ArrayIndex,
                    tvxi_Frame_Ptr(Mode));
    uint32_t mode = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_GetMonitorMode))) {
        // The query follows with the windows.
    }
    if (Mode)
        *Mode = mode;
    TVX_FRAME_EXIT("tvx_Window_GetMonitorMode", "(XX, XX, XX, %u) %u\n", mode, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_Release(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex)
{
    TVX_FRAME_ENTER("tvx_Window_Release", "(%#x, %u, %u)\n", ModelId, Window, ArrayIndex);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_Release))) {
        // The query follows with the windows.
    }
    TVX_FRAME_EXIT("tvx_Window_Release", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Window_SetMonitorMode(uint32_t ModelId, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode)
{
    TVX_FRAME_ENTER("tvx_Window_SetMonitorMode", "(%#x, %u, %u, %u)\n", ModelId, Window, ArrayIndex, Mode);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Window_SetMonitorMode))) {
        if (Mode > 1) {
            Window_BadArgument("tvx_Window_SetMonitorMode", "MonitorMode", Mode);
        } else if (Window_CheckElement("tvx_Window_SetMonitorMode", ModelId, Window, ArrayIndex)) {
            const ModelRecord &model = tvxi_Models.Records[ModelId];
            TVK_ENTRY(model.CallVector, tvk_Window_SetMonitorMode)(model.ModelData, Window, ArrayIndex, Mode);
        }
    }
    TVX_FRAME_EXIT("tvx_Window_SetMonitorMode", "(XX, XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
