/*
 * tvk_map.h - the model map of kt51: the fifteen standard tables over the generated
 * tables, and the ten model-map entries that answer from them.
 */
#ifndef KT51_TVK_MAP_H
#define KT51_TVK_MAP_H

#include <cstdint>

/* Model entries: C functions, reached through the entry table. */
extern "C" {
uint32_t tvk_ModelMap_CheckSchema(void *ModelData, uint32_t Count, const char *const *TableNames,
                                  const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results);
uint32_t tvk_ModelMap_GetFieldCount(void *ModelData, const char *TableName, uint32_t *Count);
uint32_t tvk_ModelMap_GetFieldInfo(void *ModelData, const char *TableName, uint32_t FieldIndex,
                                   const char **FieldName, const char **FieldType, const char **Description);
uint32_t tvk_ModelMap_GetRowCount(void *ModelData, const char *TableName, uint32_t *Count);
uint32_t tvk_ModelMap_GetStringValue(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                     const char **Value);
uint32_t tvk_ModelMap_GetTableNames(void *ModelData, uint32_t *Count, const char ***Names);
uint32_t tvk_ModelMap_GetUnsignedValue(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                       uint32_t *Value);
uint32_t tvk_ModelMap_JoinTable(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                const char **JoinedTableName);
uint32_t tvk_ModelMap_NameGetRow(void *ModelData, const char *TableName, const char *Name, uint32_t *Row);
uint32_t tvk_ModelMap_ReleaseTable(void *ModelData, const char *TableName);
}

#endif /* KT51_TVK_MAP_H */
