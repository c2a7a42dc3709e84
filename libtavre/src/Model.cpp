// Model: the model table and its records.
//
// Owns the model table (one record per model instance; the index is the model id).
// Offers the public functions that work on a model as a whole (release, status report,
// memory dump, data block and name queries, the minimum id of a fault session) and the
// creation of models.  Each runs the public call frame and its protocol check; the work
// behind the checks is built with the model table and model creation.

#include "Model.h"

#include "Frame.h"
#include "Standards.h"
#include "tvx.h"

ModelTable tvxi_Models;

int tvx_Model_Release(uint32_t ModelId)
{
    TVX_FRAME_ENTER("tvx_Model_Release", "(%#x)\n", ModelId);
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_Release))) {
        // Releasing the model (and, for TVX_MODEL_ALL after tvxi_Model_AllowAll, the head of the list of
        // models in use until it is empty) follows with the model table.
    }
    TVX_FRAME_EXIT("tvx_Model_Release", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_Report(uint32_t ModelId)
{
    TVX_FRAME_ENTER("tvx_Model_Report", "(%#x)\n", ModelId);
    const Context &context = TVX_CONTEXT(tvx_Model_Report);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL) {
            // The status report follows with the model table.
        } else if (tvxi_Model_AllowAll(context)) {
            tvxi_Model_ForEachInUse([](uint32_t id) { tvx_Model_Report(id); });
        }
    }
    TVX_FRAME_EXIT("tvx_Model_Report", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_DumpMemory(uint32_t ModelId, const char *FileName)
{
    TVX_FRAME_ENTER("tvx_Model_DumpMemory", "(%#x, '%s')\n", ModelId, tvxi_Text(FileName));
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_DumpMemory))) {
        // The memory dump follows with the model table.
    }
    TVX_FRAME_EXIT("tvx_Model_DumpMemory", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetDataBlock(uint32_t ModelId, void **TemplateData, void **ModelData)
{
    TVX_FRAME_ENTER("tvx_Model_GetDataBlock", "(%#x, %p, %p)\n", ModelId, tvxi_Frame_Ptr(TemplateData),
                    tvxi_Frame_Ptr(ModelData));
    void *templateData = nullptr;
    void *modelData = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetDataBlock))) {
        // Reading the data words follows with the model table.
    }
    if (TemplateData)
        *TemplateData = templateData;
    if (ModelData)
        *ModelData = modelData;
    TVX_FRAME_EXIT("tvx_Model_GetDataBlock", "(XX, %p, %p) %u\n", templateData, modelData,
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetFunctionName(uint32_t ModelId, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Model_GetFunctionName", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Name));
    const char *name = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetFunctionName))) {
        // The name query follows with the model table.
    }
    if (Name)
        *Name = name;
    TVX_FRAME_EXIT("tvx_Model_GetFunctionName", "(XX, '%s') %u\n", tvxi_Frame_Text(name),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetSubfunctionName(uint32_t ModelId, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Model_GetSubfunctionName", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Name));
    const char *name = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetSubfunctionName))) {
        // The name query follows with the model table.
    }
    if (Name)
        *Name = name;
    TVX_FRAME_EXIT("tvx_Model_GetSubfunctionName", "(XX, '%s') %u\n", tvxi_Frame_Text(name),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Model_GetTemplateName(uint32_t ModelId, const char **Name)
{
    TVX_FRAME_ENTER("tvx_Model_GetTemplateName", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Name));
    const char *name = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetTemplateName))) {
        // The name query follows with the model table.
    }
    if (Name)
        *Name = name;
    TVX_FRAME_EXIT("tvx_Model_GetTemplateName", "(XX, '%s') %u\n", tvxi_Frame_Text(name),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_SetMinimumModel(uint32_t MinimumId)
{
    TVX_FRAME_ENTER("tvx_Session_SetMinimumModel", "('%x')\n", MinimumId);
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_SetMinimumModel))) {
        // Reserving the ids up to MinimumId follows with the model table.  Its argument is not a model id: no
        // id check.
    }
    TVX_FRAME_EXIT("tvx_Session_SetMinimumModel", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_CreateModel(const char *ModelName, uint32_t *ModelId)
{
    TVX_FRAME_ENTER("tvx_Session_CreateModel", "('%s', %p)\n", tvxi_Text(ModelName), tvxi_Frame_Ptr(ModelId));
    uint32_t id = TVX_MODEL_NONE;
    if (tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_CreateModel))) {
        // The name check, the configuration and the creation follow with model creation.
    }
    if (ModelId)
        *ModelId = id;
    TVX_FRAME_EXIT("tvx_Session_CreateModel", "(XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_Session_RegisterModel(uint32_t SessionId, const char *ModelName, uint32_t *ModelId)
{
    TVX_FRAME_ENTER("tvx_Session_RegisterModel", "(%#x, '%s', %p)\n", SessionId, tvxi_Text(ModelName),
                    tvxi_Frame_Ptr(ModelId));
    uint32_t id = TVX_MODEL_NONE;
    // The session id check and the creation (through tvx_Session_CreateModel) follow with model creation.
    if (ModelId)
        *ModelId = id;
    TVX_FRAME_EXIT("tvx_Session_RegisterModel", "(XX, XX, %#x) %u\n", id, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
