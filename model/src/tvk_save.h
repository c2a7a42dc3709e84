/*
 * tvk_save.h - saving and restoring a kt51 instance: its attributes and the state of
 * its design, as the save sets the session library embeds in its save blocks.
 */
#ifndef KT51_TVK_SAVE_H
#define KT51_TVK_SAVE_H

#include <cstdint>

/* Model entries: C functions, reached through the entry table. */
extern "C" {
uint32_t tvk_Model_Save(void *ModelData, uint32_t *SaveSetCount, const void *const **SaveSets,
                        const uint32_t **SaveSetSizes);
uint32_t tvk_Model_Restore(uint32_t ModelId, void *TemplateData, uint32_t FirstInstance, uint32_t SaveSetCount,
                           const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData);
}

/* The body of tvk_Model_Restore, which the second interface shares: `second` tells
 * which interface's entry `entry` called, for the mode check. */
uint32_t kt51ModelRestore(bool second, const char *entry, uint32_t ModelId, uint32_t FirstInstance,
                          uint32_t SaveSetCount, const void *const *SaveSets, const uint32_t *SaveSetSizes,
                          void **ModelData);

#endif /* KT51_TVK_SAVE_H */
