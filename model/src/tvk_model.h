/*
 * tvk_model.h - the model entries over one kt51 instance outside the evaluation loop:
 * creation, elaboration and release, attributes, constraint mode, model commands, port
 * values, windows and the time unit.
 */
#ifndef KT51_TVK_MODEL_H
#define KT51_TVK_MODEL_H

#include <cstdint>

/* Model entries: C functions, reached through the entry table. */
extern "C" {
uint32_t tvk_Model_Create(uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, void **ModelData);
uint32_t tvk_Model_Initialize(void *ModelData);
uint32_t tvk_Model_Release(void *ModelData, uint32_t Flag);
uint32_t tvk_Model_GetSimTimeUnit(void *ModelData, int32_t *Unit);
uint32_t tvk_Model_Command(void *ModelData, uint32_t Argc, char **Argv);

uint32_t tvk_Attribute_GetValue(void *ModelData, uint32_t AttributeIndex, const char **Value);
uint32_t tvk_Attribute_SetValue(void *ModelData, uint32_t AttributeIndex, const char *Value);
uint32_t tvk_Constraint_GetMode(void *ModelData, uint32_t ConstraintIndex, uint32_t *Mode);
uint32_t tvk_Constraint_SetMode(void *ModelData, uint32_t ConstraintIndex, uint32_t Mode);

uint32_t tvk_Port_GetInputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value);
uint32_t tvk_Port_GetOutputValue(void *ModelData, uint32_t PortIndex, uint32_t *Value);

uint32_t tvk_Window_GetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t *Mode);
uint32_t tvk_Window_SetMonitorMode(void *ModelData, uint32_t Window, uint32_t ArrayIndex, uint32_t Mode);
uint32_t tvk_Window_GetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t **Values);
uint32_t tvk_Window_SetValue(void *ModelData, uint32_t Window, uint32_t ArrayIndex, const uint32_t *Values);
uint32_t tvk_Window_Release(void *ModelData, uint32_t Window, uint32_t ArrayIndex);
}

/* The bodies of tvk_Model_Create and tvk_Model_Initialize, which the second interface
 * shares: `second` tells which interface's entry `entry` called, for the mode check. */
uint32_t kt51ModelCreate(bool second, const char *entry, uint32_t ModelId, uint32_t FirstInstance, void **ModelData);
uint32_t kt51ModelInitialize(bool second, const char *entry, void *ModelData);

/* The text of the warning for a design file "u:..." without a MemoryFile attribute. */
extern const char kKt51MemoryFileNotSet[];

#endif /* KT51_TVK_MODEL_H */
