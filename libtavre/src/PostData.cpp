// PostData: post data to models.
//
// Owns the public post-data functions: tvx_Model_PostData for a model named by its id,
// and tvx_Session_PostData for a model named by a function-model slot or an instance id.
// Each runs the public call frame (tvx_Session_PostData without a context check); the
// dispatch to the model's post-data entry is built with post data.

#include "Frame.h"
#include "Standards.h"
#include "tvx.h"

int tvx_Model_PostData(uint32_t ModelId, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic,
                       const char *InString, uint32_t *OutControl, uint32_t *OutIntegers,
                       uint32_t *OutStdLogic, char * /* OutString */)
{
    TVX_FRAME_ENTER("tvx_Model_PostData", "(%#x, %p, %p, %p, '%s', XX, XX, XX, XX)\n", ModelId,
                    tvxi_Frame_Ptr(InControl), tvxi_Frame_Ptr(InIntegers), tvxi_Frame_Ptr(InStdLogic),
                    tvxi_Text(InString));
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_PostData))) {
        // The model's post-data call and the record lines follow with post data; the exit line shows
        // OutString once the model has written it.
    }
    TVX_FRAME_EXIT("tvx_Model_PostData", "(XX, XX, XX, XX, %p, %p, %p, '%s') %u\n",
                   tvxi_Frame_Ptr(OutControl), tvxi_Frame_Ptr(OutIntegers), tvxi_Frame_Ptr(OutStdLogic),
                   tvxi_Frame_Text(nullptr), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_PostData(uint32_t SessionId, uint32_t *InControl, uint32_t *InIntegers, uint32_t *InStdLogic,
                         const char *InString, uint32_t *OutControl, uint32_t *OutIntegers,
                         uint32_t *OutStdLogic, char * /* OutString */)
{
    TVX_FRAME_ENTER("tvx_Session_PostData", "(%#x, %p, %p, %p, '%s', XX, XX, XX, XX)\n", SessionId,
                    tvxi_Frame_Ptr(InControl), tvxi_Frame_Ptr(InIntegers), tvxi_Frame_Ptr(InStdLogic),
                    tvxi_Text(InString));
    // The destination lookup and the model's post-data call follow with post data (no context check); the
    // exit line shows OutString once a model has written it.
    TVX_FRAME_EXIT("tvx_Session_PostData", "(XX, XX, XX, XX, XX, %p, %p, %p, '%s') %u\n",
                   tvxi_Frame_Ptr(OutControl), tvxi_Frame_Ptr(OutIntegers), tvxi_Frame_Ptr(OutStdLogic),
                   tvxi_Frame_Text(nullptr), tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
