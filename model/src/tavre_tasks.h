/*
 * tavre_tasks.h - the simulator-side tasks that act on a model instance that
 * "$ruk_tavre" created: the window monitor, "$tavre_load_file", "$tavre_dump_file",
 * "$tavre_command" and the attribute query "$tavre_get_attribute".
 *
 * Each finds its instance by an HDL path: the calling HDL instance's path, a dot and
 * argument 1 first, then argument 1 alone.  They report their faults as warnings of the
 * runtime and a missing instance through its error routine.
 */
#ifndef KT51_TAVRE_TASKS_H
#define KT51_TAVRE_TASKS_H

/* Task routines, registered in the runtime's task table and exported by the library. */
extern "C" {
/* `data` (the task table's user data) switches monitoring on when non-zero. */
__attribute__((visibility("default"))) int tavre_window_monitor(int data, int reason);
__attribute__((visibility("default"))) int tavre_load_file_call(int data, int reason);
__attribute__((visibility("default"))) int tavre_dump_file_call(int data, int reason);
__attribute__((visibility("default"))) int tavre_command_call(int data, int reason);
/* Binds the second client table vxm_tvx_EP; a failure ends the process with status 1. */
__attribute__((visibility("default"))) int tavre_get_attribute_check(int data, int reason);
__attribute__((visibility("default"))) int tavre_get_attribute_call(int data, int reason);
}

#endif /* KT51_TAVRE_TASKS_H */
