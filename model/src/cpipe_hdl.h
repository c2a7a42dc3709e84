/*
 * cpipe_hdl.h - the command pipe: HDL code posts records of integers, command-model
 * logic values and a string to function models (tvx_fmodel.h) and reads their answers.
 *
 * The task routine pli_vxm_post ("$vxm_post" in the runtime's task table) takes four
 * arguments:
 *   1  the control record, eight 32-bit words (word i in bits 32 i up): 0 destination,
 *      1 integer capacity, 2 integer count, 3 logic capacity, 4 logic count, 5 string
 *      capacity, 6 string length, 7 status; seven are read, eight written back;
 *   2  the integers, word i in bits 32 i up;
 *   3  the logic values, value i in bit i ((value, unknown) bits (0,0) '0', (0,1) 'Z',
 *      (1,0) '1', (1,1) 'X'; 'U' is written as X);
 *   4  the string, eight bits a character, the last one in the lowest byte.
 * Destinations: 0 to 5 the static function models, created by name on first use (the
 * names of TVX_FM_STATIC_NAMES); 6 the local destination, whose dispatch does nothing;
 * bit 0x10000 the model whose vxmInstanceId attribute is the low 16 bits.  A post that
 * reaches no model prints why, writes the control words back as they were and the status
 * -1.  A count above its capacity, a capacity above the sane maximum, and a count or
 * capacity that the argument cannot hold end the process with status 1 ("CPIPE Failure:
 * ..."), as every failed read or write of an argument does.
 *
 * The pipe works through the second client table vxm_tvx_EP and registers an application
 * of its own ("vxm_qtr_post01034", one that does not hold the session at the host's end)
 * with five simulator callbacks.  It reaches the simulator only through its accessor
 * table, which a simulator build may replace.
 */
#ifndef KT51_CPIPE_HDL_H
#define KT51_CPIPE_HDL_H

#include "tvx_fmodel.h"

#include <cstdint>

extern "C" {
/* The task routine, registered in the runtime's task table and exported by the library. */
__attribute__((visibility("default"))) int pli_vxm_post(int data, int reason);
/* While no post went to a destination other than 1 and 4: sends the static models of
 * slots 1 and 4 their reset record and releases them, and forgets every static model and
 * the accessor table.  Exported for the simulator. */
__attribute__((visibility("default"))) void vxm_reset(void);

/* The dispatch record of static slot 0 to 5, its model created (and given the pipe's
 * accessors) when there is none yet; 1 when there is one. */
int vxm_get_tavre_functions(uint32_t slot, tvx_FmRecord **record);
/* Loads the accessor table unless it is loaded; a failure ends the process with status 1. */
void vxm_vosk_init(void);
/* The dispatch of the local destination: answers nothing and leaves the status. */
void vxm_dispatch_local(void *Object, uint32_t IntCapacity, uint32_t *IntCount, uint32_t *Integers,
                        uint32_t LogicCapacity, uint32_t *LogicCount, uint32_t *Logic, uint32_t StringCapacity,
                        uint32_t *StringLength, char *String, int32_t *Status);
}

/* ---- The accessor table ----------------------------------------------------------------- */

/* What the pipe asks of the simulator, in slot order.  Every slot takes the task
 * routine's instance first (null: the current one); `arg` counts the task's arguments
 * from 1.  Results of 1 mean success. */
struct VxmPliFunctions {
    int (*GetInteger)(void *inst, int arg);                                          /*  0 */
    int (*PutInteger)(void *inst, int arg, int value); /* an integer variable only */    /*  1 */
    int (*GetIntegers)(void *inst, int arg, uint32_t count, uint32_t *values);       /*  2 */
    int (*PutIntegers)(void *inst, int arg, uint32_t count, const uint32_t *values); /*  3 */
    int (*GetLogic)(void *inst, int arg, uint32_t count, uint32_t *codes);           /*  4 */
    int (*PutLogic)(void *inst, int arg, uint32_t count, const uint32_t *codes);     /*  5 */
    const char *(*GetString)(void *inst, int arg);                                   /*  6 */
    int (*PutString)(void *inst, int arg, const char *text);                         /*  7 */
    uint32_t (*GetValue)(void *inst, const char *path); /* a command-model value */    /*  8 */
    void (*SetValue)(void *inst, const char *path, uint32_t code);                   /*  9 */
    void (*Print)(void *inst, const char *text);                                     /* 10 */
    const char *(*InstancePath)(void *inst);                                         /* 11 */
    int (*CurrentTime)(void *inst, tvx_FmTime *time);                                /* 12 */
};
constexpr int kVxmPliSlots = 13;

/* Fills the table with this build's accessors over the runtime's tf routines; 1 when
 * count is the table's 13. */
int vxm_hdlc_pli_fcns(int count, VxmPliFunctions *table);

/* Replaces the loader of the accessor table (null: vxm_hdlc_pli_fcns again).  A loader
 * that answers anything but 1, or leaves a slot empty, ends the process at the next load. */
using VxmPliLoader = int (*)(int count, VxmPliFunctions *table);
void cpipeSetPliLoader(VxmPliLoader loader);

/* Accessor 7 of this build: packs `text` into register argument `arg` of `inst` (eight bits
 * a character, the last one in the lowest byte, every other bit 0) and propagates it; 0,
 * with the register left alone, when it is no register or the text does not fit. */
int cpipePutString(void *inst, int arg, const char *text);

/* ---- Shared with the attribute query ------------------------------------------------------ */

/* Binds vxm_tvx_EP unless it is bound; on failure prints "tvx_provide: <text>" on
 * standard error and ends the process with status 1. */
void cpipeProvideOrExit(void);

/* ---- State ------------------------------------------------------------------------------ */

/* The session id of the pipe's application; 0 before its first static model. */
uint32_t cpipeSessionId(void);

/* The version check of the registration tag `tag` (letters, underscores and digits, the
 * version in its trailing digits) against the link "$KVL_HOME/lib/x86_linux.lib/
 * <flavour>.o"; prints through accessor 10.  Skipped when CPIPE_COMMAND is "no_check". */
void cpipeCheckVersion(const char *tag);

#endif /* KT51_CPIPE_HDL_H */
