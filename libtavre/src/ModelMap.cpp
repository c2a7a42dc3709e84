// ModelMap: the model map queries.
//
// Owns the ten public tvx_ModelMap_ functions.  Each runs the public call frame and its
// protocol check and writes its failure result; forwarding to the model's entry of the
// same name is built with the model map queries.

#include <cstdint>

#include "Frame.h"
#include "Standards.h"
#include "tvx.h"

int tvx_ModelMap_CheckSchema(uint32_t ModelId, uint32_t Count, const char *const *TableNames,
                             const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)
{
    TVX_FRAME_ENTER("tvx_ModelMap_CheckSchema", "(%#x, %u, %p, %p, %p, %p)\n", ModelId, Count,
                    tvxi_Frame_Ptr(TableNames), tvxi_Frame_Ptr(FieldNames), tvxi_Frame_Ptr(FieldTypes),
                    tvxi_Frame_Ptr(Results));
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_CheckSchema))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Results)
        for (uint32_t i = 0; i < Count; ++i)
            Results[i] = 0;
    TVX_FRAME_EXIT("tvx_ModelMap_CheckSchema", "(XX, XX, XX, XX, XX, %p) %u\n", tvxi_Frame_Ptr(Results),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_GetFieldCount(uint32_t ModelId, const char *TableName, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_ModelMap_GetFieldCount", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_GetFieldCount))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_ModelMap_GetFieldCount", "(XX, XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_GetFieldInfo(uint32_t ModelId, const char *TableName, uint32_t FieldIndex,
                              const char **FieldName, const char **FieldType, const char **Description)
{
    TVX_FRAME_ENTER("tvx_ModelMap_GetFieldInfo", "(%#x, '%s', %u, %p, %p, %p)\n", ModelId,
                    tvxi_Text(TableName), FieldIndex, tvxi_Frame_Ptr(FieldName), tvxi_Frame_Ptr(FieldType),
                    tvxi_Frame_Ptr(Description));
    const char *fieldName = nullptr;
    const char *fieldType = nullptr;
    const char *description = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_GetFieldInfo))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (FieldName)
        *FieldName = fieldName;
    if (FieldType)
        *FieldType = fieldType;
    if (Description)
        *Description = description;
    TVX_FRAME_EXIT("tvx_ModelMap_GetFieldInfo", "(XX, XX, XX, '%s', '%s', '%s') %u\n",
                   tvxi_Frame_Text(fieldName), tvxi_Frame_Text(fieldType), tvxi_Frame_Text(description),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_GetRowCount(uint32_t ModelId, const char *TableName, uint32_t *Count)
{
    TVX_FRAME_ENTER("tvx_ModelMap_GetRowCount", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_GetRowCount))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_ModelMap_GetRowCount", "(XX, XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_GetStringValue(uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row,
                                const char **Value)
{
    TVX_FRAME_ENTER("tvx_ModelMap_GetStringValue", "(%#x, '%s', '%s', %u, %p)\n", ModelId,
                    tvxi_Text(TableName), tvxi_Text(FieldName), Row, tvxi_Frame_Ptr(Value));
    const char *value = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_GetStringValue))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Value)
        *Value = value;
    TVX_FRAME_EXIT("tvx_ModelMap_GetStringValue", "(XX, XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(value),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_GetTableNames(uint32_t ModelId, uint32_t *Count, const char ***Names)
{
    TVX_FRAME_ENTER("tvx_ModelMap_GetTableNames", "(%#x, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(Names));
    uint32_t count = 0;
    const char **names = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_GetTableNames))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Count)
        *Count = count;
    if (Names)
        *Names = names;
    TVX_FRAME_EXIT("tvx_ModelMap_GetTableNames", "(XX, %u, %p) %u\n", count, tvxi_Frame_Ptr(names),
                   tvxi_Message_Pending);
    if (tvxi_Session_Flags & kFlagTrace)
        for (uint32_t i = 0; i < count; ++i)
            tvxi_Trace_Send("    TableName[%u]: '%s'\n", i, tvxi_Text(names[i]));
    return tvxi_Frame_Result();
}

int tvx_ModelMap_GetUnsignedValue(uint32_t ModelId, const char *TableName, const char *FieldName,
                                  uint32_t Row, uint32_t *Value)
{
    TVX_FRAME_ENTER("tvx_ModelMap_GetUnsignedValue", "(%#x, '%s', '%s', %u, %p)\n", ModelId,
                    tvxi_Text(TableName), tvxi_Text(FieldName), Row, tvxi_Frame_Ptr(Value));
    uint32_t value = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_GetUnsignedValue))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Value)
        *Value = value;
    TVX_FRAME_EXIT("tvx_ModelMap_GetUnsignedValue", "(XX, XX, XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_JoinTable(uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row,
                           const char **JoinedTableName)
{
    TVX_FRAME_ENTER("tvx_ModelMap_JoinTable", "(%#x, '%s', '%s', %u, %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Text(FieldName), Row, tvxi_Frame_Ptr(JoinedTableName));
    const char *joined = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_JoinTable))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (JoinedTableName)
        *JoinedTableName = joined;
    TVX_FRAME_EXIT("tvx_ModelMap_JoinTable", "(XX, XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(joined),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_NameGetRow(uint32_t ModelId, const char *TableName, const char *Name, uint32_t *Row)
{
    TVX_FRAME_ENTER("tvx_ModelMap_NameGetRow", "(%#x, '%s', '%s', %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Text(Name), tvxi_Frame_Ptr(Row));
    uint32_t row = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_NameGetRow))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    if (Row)
        *Row = row;
    TVX_FRAME_EXIT("tvx_ModelMap_NameGetRow", "(XX, XX, XX, %u) %u\n", row, tvxi_Message_Pending);
    return tvxi_Frame_Result();
}

int tvx_ModelMap_ReleaseTable(uint32_t ModelId, const char *TableName)
{
    TVX_FRAME_ENTER("tvx_ModelMap_ReleaseTable", "(%#x, '%s')\n", ModelId, tvxi_Text(TableName));
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_ModelMap_ReleaseTable))) {
        // Forwarding to the model's entry follows with the model map queries.
    }
    TVX_FRAME_EXIT("tvx_ModelMap_ReleaseTable", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
}
