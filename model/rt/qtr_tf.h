/*
 * qtr_tf.h - the runtime's system-task facility: the task table, HDL nets and registers
 * that task arguments name, task instances, and the IEEE 1364 tf-style routines
 * (qtr_tf_, with i forms that name the task instance) that task routines call.
 *
 * A task instance is made once, at elaboration (checktf, sizetf, then calltf); misctf
 * then hears of argument changes (7, after qtr_tf_asynchon), synchronisation at the end
 * of a time step (8, after qtr_tf_synchronize), reactivation after a delay (10, after
 * qtr_tf_setlongdelay) and the end of the simulation (9).
 */
#ifndef KT51_QTR_TF_H
#define KT51_QTR_TF_H

#include "qtr_rt.h"

#include <cstdint>
#include <string>
#include <vector>

/* Argument types, as tf_typep answers them. */
constexpr int32_t QTR_TF_NULLPARAM = 0;
constexpr int32_t QTR_TF_STRING = 1;
constexpr int32_t QTR_TF_READONLY = 10;  /* a net or a constant expression */
constexpr int32_t QTR_TF_READWRITE = 11; /* a register or an integer variable */

/* misctf reasons. */
constexpr int QTR_REASON_CHECKTF = 1;
constexpr int QTR_REASON_SIZETF = 2;
constexpr int QTR_REASON_CALLTF = 3;
constexpr int QTR_REASON_PARAMVC = 7;
constexpr int QTR_REASON_SYNCH = 8;
constexpr int QTR_REASON_FINISH = 9;
constexpr int QTR_REASON_REACTIVATE = 10;

struct QtrTask {
    const char *name; /* "$ruk_tavre" */
    int (*checktf)(int data, int reason);
    int (*calltf)(int data, int reason);
    int (*misctf)(int data, int reason, int paramvc);
    int (*sizetf)(int data, int reason);
    int data; /* user data handed to every routine */
};

/* The table starts with the model library's own tasks: "$ruk_tavre" (the model-instance
 * task), "$tavre_window_monitor_on" and "$tavre_window_monitor_off", "$tavre_load_file",
 * "$tavre_dump_file", "$tavre_command", "$tavre_get_attribute" and the command pipe
 * "$vxm_post".  Adds tasks to the table; a later entry of the same name replaces the
 * earlier one. */
void qtrRegisterTasks(const QtrTask *tasks, size_t count);
const QtrTask *qtrFindTask(const char *name);

struct QtrTaskInst;

/* A register or net of the HDL side: width bits in word pairs. */
struct QtrNet {
    std::string path;
    uint32_t width;
    bool reg; /* a register (tf_readwrite), else a net (tf_readonly) */
    std::vector<QtrVec> value;
    std::vector<std::pair<QtrTaskInst *, int>> watchers; /* argument n of a task instance */
};

/* A net or register of `width` bits, X at first.  Lives until FinalCleanup. */
QtrNet *qtrNewNet(const char *path, uint32_t width, bool reg);
/* Gives the net a new value and tells the task instances that watch it. */
void qtrNetSet(QtrNet *net, const QtrVec *value);
void qtrNetSetScalar(QtrNet *net, uint8_t scalar);

/* One argument of a task call. */
struct QtrTaskArg {
    int32_t type;
    std::string text; /* string literal */
    QtrNet *net;      /* register, integer variable or net */
    int32_t constant; /* constant expression */

    static QtrTaskArg str(const char *s) { return QtrTaskArg{QTR_TF_STRING, s, nullptr, 0}; }
    static QtrTaskArg of(QtrNet *n) { return QtrTaskArg{n->reg ? QTR_TF_READWRITE : QTR_TF_READONLY, "", n, 0}; }
    static QtrTaskArg constantOf(int32_t v) { return QtrTaskArg{QTR_TF_READONLY, "", nullptr, v}; }
};

/* Elaborates one call of the task `name` in the HDL instance `scope` (a path such as
 * "top.tb.u1"); null, with an error, when there is no such task.  Lives until
 * FinalCleanup. */
QtrTaskInst *qtrTaskCall(const char *name, const char *scope, const std::vector<QtrTaskArg> &args);
/* Makes `inst` the current task instance (the one the plain tf forms act on) and returns
 * the one that was current; for a routine that the runtime runs outside the task's own
 * routines, such as a non-blocking callback. */
QtrTaskInst *qtrSetCurrentTask(QtrTaskInst *inst);
/* misctf with reason 9 for every task instance. */
void qtrFinish(void);
/* Drops every net, task instance and pending write (FinalCleanup); the task table stays. */
void qtrTfCleanup(void);

/* The model id that qtr_tf_gettavreid answers outside the Tavre mode (inside it, the id of
 * the model instance whose design runs now). */
void qtrSetTavreId(uint32_t id);
/* The simulation's plus-arguments ("+name" or "+name=value"), for mc_scan_plusargs. */
void qtrSetPlusArgs(const std::vector<std::string> &args);

/* What qtr_tf_exprinfo and qtr_tf_nodeinfo fill. */
struct QtrExprInfo {
    int32_t exprType;
    int32_t ngroups; /* word pairs of the value */
    QtrVec *valuep;  /* the instance's own copy; qtr_tf_propagatep writes it back */
    int32_t vecSize;
    int32_t sign;
};

struct QtrNodeInfo {
    int32_t nodeType;
    int32_t vecSize;
    const QtrVec *valuep;
    const char *symbol;
};

/* ---- tf-style routines; the plain forms act on the current task instance ------------------ */

int qtr_tf_nump(void);
int qtr_tf_inump(void *inst);
int qtr_tf_typep(int n);
int qtr_tf_itypep(int n, void *inst);
int qtr_tf_getp(int n);
int qtr_tf_igetp(int n, void *inst);
void qtr_tf_putp(int n, int value);
void qtr_tf_iputp(int n, int value, void *inst);
const char *qtr_tf_getcstringp(int n);
const char *qtr_tf_igetcstringp(int n, void *inst);
/* The value in binary ('b'), hexadecimal ('h'), octal ('o') or decimal ('d'). */
const char *qtr_tf_strgetp(int n, int format);
const char *qtr_tf_istrgetp(int n, int format, void *inst);
/* A one-bit argument's scalar code, or -1. */
int qtr_tf_getscalarp(int n);
int qtr_tf_igetscalarp(int n, void *inst);
QtrExprInfo *qtr_tf_exprinfo(int n, QtrExprInfo *info);
QtrExprInfo *qtr_tf_iexprinfo(int n, QtrExprInfo *info, void *inst);
QtrNodeInfo *qtr_tf_nodeinfo(int n, QtrNodeInfo *info);
QtrNodeInfo *qtr_tf_inodeinfo(int n, QtrNodeInfo *info, void *inst);
int qtr_tf_propagatep(int n);
int qtr_tf_ipropagatep(int n, void *inst);
/* Writes the binary text `value` to argument n after the delay; 0 when it cannot. */
int qtr_tf_strdelputp(int n, int bitLength, int format, const char *value, uint32_t delayLow, uint32_t delayHigh);
int qtr_tf_istrdelputp(int n, int bitLength, int format, const char *value, uint32_t delayLow,
                       uint32_t delayHigh, void *inst);
int qtr_tf_setlongdelay(uint32_t low, uint32_t high);
int qtr_tf_isetlongdelay(uint32_t low, uint32_t high, void *inst);
uint32_t qtr_tf_getlongtime(uint32_t *high);
uint32_t qtr_tf_gettime(void);
int qtr_tf_gettimeunit(void);
void *qtr_tf_getworkarea(void);
void *qtr_tf_igetworkarea(void *inst);
void qtr_tf_setworkarea(void *area);
void qtr_tf_isetworkarea(void *area, void *inst);
int qtr_tf_synchronize(void);
int qtr_tf_isynchronize(void *inst);
int qtr_tf_asynchon(void);
int qtr_tf_iasynchon(void *inst);
const char *qtr_tf_mipname(void);
const char *qtr_tf_imipname(void *inst);
void *qtr_tf_getinstance(void);
/* A warning or error of a task, on a line of its own (a missing newline is added). */
void qtr_tf_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void qtr_tf_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
uint32_t qtr_tf_gettavreid(void);

/* The rest of a plus-argument "+name..." after the name, or null. */
const char *mc_scan_plusargs(const char *name);

/* Drive argument n of a task instance at once and read it back. */
void rukTavre_propagate_scalar(void *inst, int n, uint8_t code);
void rukTavre_propagate(void *inst, int n, const QtrVec *value);
const QtrVec *rukTavre_get_pval(void *inst, int n);
/* 1 when argument n carries strength bytes; this runtime's nets never do. */
int rukTavre_isStrengthVector(void *inst, int n);

#endif /* KT51_QTR_TF_H */
