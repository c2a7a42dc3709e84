// SaveRestore: save and restore of the session's models.
//
// Owns the public save and restore functions.  Each runs the public call frame and its
// protocol check and leaves its outputs empty; the save blocks and their checks are built
// with save and restore.

#include "SaveRestore.h"

#include "Frame.h"
#include "Session.h"
#include "Standards.h"
#include "tvx.h"

int tvx_Model_Save(uint32_t ModelId, uint32_t Last, const unsigned char **Buffer, uint32_t *Length)
{
    TVX_FRAME_ENTER("tvx_Model_Save", "(%#x, %u, %p, %p)\n", ModelId, Last, tvxi_Frame_Ptr(Buffer),
                    tvxi_Frame_Ptr(Length));
    const unsigned char *buffer = nullptr;
    uint32_t length = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_Save))) {
        // Writing the save block follows with save and restore (the check is skipped during a save).
    }
    if (Buffer)
        *Buffer = buffer;
    if (Length)
        *Length = length;
    TVX_FRAME_EXIT("tvx_Model_Save", "(XX, XX, %p, %u) %u\n", tvxi_Frame_Ptr(buffer), length,
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_Restore(const unsigned char *Buffer, uint32_t Length, uint32_t *ModelId)
{
    TVX_FRAME_ENTER("tvx_Model_Restore", "(%p, %u, %p)\n", tvxi_Frame_Ptr(Buffer), Length,
                    tvxi_Frame_Ptr(ModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Model_Restore))) {
        // The argument checks and reading the block follow with save and restore.
    }
    if (ModelId)
        *ModelId = id;
    TVX_FRAME_EXIT("tvx_Model_Restore", "(XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_Save(const unsigned char **Buffer, uint32_t *Length)
{
    TVX_FRAME_ENTER("tvx_Session_Save", "(%p, %p)\n", tvxi_Frame_Ptr(Buffer), tvxi_Frame_Ptr(Length));
    const unsigned char *buffer = nullptr;
    uint32_t length = 0;
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Save))) {
        // Saving the next model follows with save and restore.
    }
    if (Buffer)
        *Buffer = buffer;
    if (Length)
        *Length = length;
    TVX_FRAME_EXIT("tvx_Session_Save", "(%p, %u) %u\n", tvxi_Frame_Ptr(buffer), length, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_Restore(const unsigned char *Buffer, uint32_t Length)
{
    TVX_FRAME_ENTER("tvx_Session_Restore", "(%p, %u)\n", tvxi_Frame_Ptr(Buffer), Length);
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Restore))) {
        // Restoring the block follows with save and restore.
    }
    TVX_FRAME_EXIT("tvx_Session_Restore", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

void tvxi_SaveRestore_Reset()
{
    // The save buffer comes with save and restore; until then only the flags exist.
    tvxi_Session_SetSaveFlag(0);
    tvxi_Session_SetRestoreFlag(0);
}
