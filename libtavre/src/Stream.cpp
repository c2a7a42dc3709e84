// Stream: the command-stream queries.
//
// Owns the twelve public functions that walk a model's command streams, their commands
// and their arguments.  Each runs the public call frame and its protocol check and
// leaves its initial result; the walk over the joined model map tables is built with
// these queries.

#include "Frame.h"
#include "Standards.h"
#include "tvx.h"

int tvx_Model_GetOVRAStream(uint32_t ModelId, const char *StreamName, uint32_t *StreamIndex)
{
    TVX_FRAME_ENTER("tvx_Model_GetOVRAStream", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(StreamName),
                    tvxi_Frame_Ptr(StreamIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetOVRAStream))) {
        // The query follows with the command-stream queries.
    }
    if (StreamIndex)
        *StreamIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetOVRAStream", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetOVRAStreamCount(uint32_t ModelId, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_Model_GetOVRAStreamCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetOVRAStreamCount))) {
        // The query follows with the command-stream queries.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetOVRAStreamCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAStream_GetName(uint32_t ModelId, uint32_t StreamIndex, const char **Name)
{
    TVX_FRAME_ENTER("tvx_OVRAStream_GetName", "(%#x, %u, %p)\n", ModelId, StreamIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetName))) {
        // The query follows with the command-stream queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAStream_GetIntrptName(uint32_t ModelId, uint32_t StreamIndex, const char **Name)
{
    TVX_FRAME_ENTER("tvx_OVRAStream_GetIntrptName", "(%#x, %u, %p)\n", ModelId, StreamIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetIntrptName))) {
        // The query follows with the command-stream queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetIntrptName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAStream_GetOVRACmdCount(uint32_t ModelId, uint32_t StreamIndex, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_OVRAStream_GetOVRACmdCount", "(%#x, %u, %p)\n", ModelId, StreamIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetOVRACmdCount))) {
        // The query follows with the command-stream queries.
    }
    if (Count)
        *Count = value;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetOVRACmdCount", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAStream_GetOVRACmd(uint32_t ModelId, uint32_t StreamIndex, const char *CmdName, uint32_t *CmdIndex)
{
    TVX_FRAME_ENTER("tvx_OVRAStream_GetOVRACmd", "(%#x, %u, '%s', %p)\n", ModelId, StreamIndex,
                    tvxi_Text(CmdName), tvxi_Frame_Ptr(CmdIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetOVRACmd))) {
        // The query follows with the command-stream queries.
    }
    if (CmdIndex)
        *CmdIndex = index;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetOVRACmd", "(XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRACmd_GetName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char **Name)
{
    TVX_FRAME_ENTER("tvx_OVRACmd_GetName", "(%#x, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRACmd_GetName))) {
        // The query follows with the command-stream queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRACmd_GetName", "(XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRACmd_GetOVRAArgCount(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_OVRACmd_GetOVRAArgCount", "(%#x, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRACmd_GetOVRAArgCount))) {
        // The query follows with the command-stream queries.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_OVRACmd_GetOVRAArgCount", "(XX, XX, XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRACmd_GetOVRAArg(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char *ArgName,
                           uint32_t *ArgIndex)
{
    TVX_FRAME_ENTER("tvx_OVRACmd_GetOVRAArg", "(%#x, %u, %u, '%s', %p)\n", ModelId, StreamIndex, CmdIndex,
                    tvxi_Text(ArgName), tvxi_Frame_Ptr(ArgIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRACmd_GetOVRAArg))) {
        // The query follows with the command-stream queries.
    }
    if (ArgIndex)
        *ArgIndex = index;
    TVX_FRAME_EXIT("tvx_OVRACmd_GetOVRAArg", "(XX, XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAArg_GetName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex,
                        const char **Name)
{
    TVX_FRAME_ENTER("tvx_OVRAArg_GetName", "(%#x, %u, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    ArgIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAArg_GetName))) {
        // The query follows with the command-stream queries.
    }
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRAArg_GetName", "(XX, XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAArg_GetDirection(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex,
                             uint32_t *Direction)
{
    TVX_FRAME_ENTER("tvx_OVRAArg_GetDirection", "(%#x, %u, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    ArgIndex, tvxi_Frame_Ptr(Direction));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAArg_GetDirection))) {
        // The query follows with the command-stream queries.
    }
    if (Direction)
        *Direction = value;
    TVX_FRAME_EXIT("tvx_OVRAArg_GetDirection", "(XX, XX, XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_OVRAArg_GetWindow(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex,
                          uint32_t *WindowIndex)
{
    TVX_FRAME_ENTER("tvx_OVRAArg_GetWindow", "(%#x, %u, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    ArgIndex, tvxi_Frame_Ptr(WindowIndex));
    uint32_t value = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAArg_GetWindow))) {
        // The query follows with the command-stream queries.
    }
    if (WindowIndex)
        *WindowIndex = value;
    TVX_FRAME_EXIT("tvx_OVRAArg_GetWindow", "(XX, XX, XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
