// Port: the port, pin and package queries.
//
// Owns the sixteen public functions that describe a model's ports, packages and pins and
// read its port values.  Each runs the public call frame and its protocol check and
// leaves its initial result; the queries over the model map are built with the port,
// pin and package queries.

#include "Frame.h"
#include "Standards.h"
#include "tvx.h"

int tvx_Model_GetPort(uint32_t ModelId, const char *PortName, uint32_t *PortIndex)
{
    TVX_FRAME_ENTER("tvx_Model_GetPort", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(PortName),
                    tvxi_Frame_Ptr(PortIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPort))) {
        // The query follows with the port, pin and package queries.
    }
    if (PortIndex)
        *PortIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetPort", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetPortCount(uint32_t ModelId, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_Model_GetPortCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPortCount))) {
        // The query follows with the port, pin and package queries.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetPortCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Port_GetName(uint32_t ModelId, uint32_t PortIndex, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Port_GetName", "(%#x, %u, %p)\n", ModelId, PortIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetName))) {
        // The query follows with the port, pin and package queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Port_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Port_GetDirection(uint32_t ModelId, uint32_t PortIndex, uint32_t *Direction)
{
    TVX_FRAME_ENTER("tvx_Port_GetDirection", "(%#x, %u, %p)\n", ModelId, PortIndex,
                    tvxi_Frame_Ptr(Direction));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetDirection))) {
        // The query follows with the port, pin and package queries.
    }
    if (Direction)
        *Direction = value;
    TVX_FRAME_EXIT("tvx_Port_GetDirection", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Port_GetProperties(uint32_t ModelId, uint32_t PortIndex, uint32_t *Properties)
{
    TVX_FRAME_ENTER("tvx_Port_GetProperties", "(%#x, %u, %p)\n", ModelId, PortIndex,
                    tvxi_Frame_Ptr(Properties));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetProperties))) {
        // The query follows with the port, pin and package queries.
    }
    if (Properties)
        *Properties = value;
    TVX_FRAME_EXIT("tvx_Port_GetProperties", "(XX, XX, %#x) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Port_GetInputValue(uint32_t ModelId, uint32_t PortIndex, uint32_t *Value)
{
    TVX_FRAME_ENTER("tvx_Port_GetInputValue", "(%#x, %u, %p)\n", ModelId, PortIndex, tvxi_Frame_Ptr(Value));
    uint32_t value = TVX_LOGIC_X;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetInputValue))) {
        // The query follows with the port, pin and package queries.
    }
    if (Value)
        *Value = value;
    TVX_FRAME_EXIT("tvx_Port_GetInputValue", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Port_GetOutputValue(uint32_t ModelId, uint32_t PortIndex, uint32_t *Value)
{
    TVX_FRAME_ENTER("tvx_Port_GetOutputValue", "(%#x, %u, %p)\n", ModelId, PortIndex, tvxi_Frame_Ptr(Value));
    uint32_t value = TVX_LOGIC_X;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetOutputValue))) {
        // The query follows with the port, pin and package queries.
    }
    if (Value)
        *Value = value;
    TVX_FRAME_EXIT("tvx_Port_GetOutputValue", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Port_GetPin(uint32_t ModelId, uint32_t PortIndex, uint32_t PackageIndex, uint32_t SubunitIndex,
                    uint32_t *PinIndex)
{
    TVX_FRAME_ENTER("tvx_Port_GetPin", "(%#x, %u, %u, %u, %p)\n", ModelId, PortIndex, PackageIndex,
                    SubunitIndex, tvxi_Frame_Ptr(PinIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetPin))) {
        // The query follows with the port, pin and package queries.
    }
    if (PinIndex)
        *PinIndex = index;
    TVX_FRAME_EXIT("tvx_Port_GetPin", "(XX, XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetPackage(uint32_t ModelId, const char *PackageName, uint32_t *PackageIndex)
{
    TVX_FRAME_ENTER("tvx_Model_GetPackage", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(PackageName),
                    tvxi_Frame_Ptr(PackageIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPackage))) {
        // The query follows with the port, pin and package queries.
    }
    if (PackageIndex)
        *PackageIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetPackage", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetPackageCount(uint32_t ModelId, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_Model_GetPackageCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPackageCount))) {
        // The query follows with the port, pin and package queries.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetPackageCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Package_GetName(uint32_t ModelId, uint32_t PackageIndex, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Package_GetName", "(%#x, %u, %p)\n", ModelId, PackageIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetName))) {
        // The query follows with the port, pin and package queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Package_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Package_GetPinCount(uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_Package_GetPinCount", "(%#x, %u, %p)\n", ModelId, PackageIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetPinCount))) {
        // The query follows with the port, pin and package queries.
    }
    if (Count)
        *Count = value;
    TVX_FRAME_EXIT("tvx_Package_GetPinCount", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Package_GetSubunitCount(uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_Package_GetSubunitCount", "(%#x, %u, %p)\n", ModelId, PackageIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetSubunitCount))) {
        // The query follows with the port, pin and package queries.
    }
    if (Count)
        *Count = value;
    TVX_FRAME_EXIT("tvx_Package_GetSubunitCount", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Package_GetPin(uint32_t ModelId, uint32_t PackageIndex, const char *PinName, uint32_t *PinIndex)
{
    TVX_FRAME_ENTER("tvx_Package_GetPin", "(%#x, %u, '%s', %p)\n", ModelId, PackageIndex, tvxi_Text(PinName),
                    tvxi_Frame_Ptr(PinIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetPin))) {
        // The query follows with the port, pin and package queries.
    }
    if (PinIndex)
        *PinIndex = index;
    TVX_FRAME_EXIT("tvx_Package_GetPin", "(XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Pin_GetName(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Pin_GetName", "(%#x, %u, %u, %p)\n", ModelId, PackageIndex, PinIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Pin_GetName))) {
        // The query follows with the port, pin and package queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Pin_GetName", "(XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Pin_GetPort(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex, uint32_t *PortIndex)
{
    TVX_FRAME_ENTER("tvx_Pin_GetPort", "(%#x, %u, %u, %p)\n", ModelId, PackageIndex, PinIndex,
                    tvxi_Frame_Ptr(PortIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Pin_GetPort))) {
        // The query follows with the port, pin and package queries.
    }
    if (PortIndex)
        *PortIndex = index;
    TVX_FRAME_EXIT("tvx_Pin_GetPort", "(XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
