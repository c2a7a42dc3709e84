/*
 * tavre_tasks.cpp - the window monitor, "$tavre_load_file", "$tavre_dump_file",
 * "$tavre_command" and the attribute query.
 *
 * Owns nothing: the instances are the model-instance task's (ruk_tavre.cpp), the tables
 * the client loader's.  Offers the task routines of tavre_tasks.h.  The attribute query
 * works through the second client table vxm_tvx_EP, which its check routine binds; the
 * others through tvx_EP, draining the session's messages after every call as the
 * model-instance task does.
 */
#include "tavre_tasks.h"

#include "cpipe_hdl.h"
#include "ruk_tavre.h"

#include "rt/qtr_rt.h"
#include "rt/qtr_tf.h"
#include "tvk_msg.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNone = TVX_MODEL_NONE;

const tvx_EntryTable *tvx() { return tvx_EP; }

template <typename Fn, typename... Args>
int call(Fn fn, Args... args)
{
    return rukTavreCall(tvx(), fn, args...);
}

std::string text(const char *s) { return s ? s : ""; }

/* Names compared without regard to case; a null name equals only another null. */
bool sameName(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return strcasecmp(a, b) == 0;
}

/* The instance that argument 1 names, relative to the calling HDL instance or as a path
 * of its own; null, with the error, when neither has a model. */
RukInstance *instanceNamed(const char *name)
{
    if (name) {
        const char *scope = qtr_tf_mipname();
        if (scope && *scope)
            if (RukInstance *inst = rukFindInstance((std::string(scope) + "." + name).c_str()))
                return inst;
        if (RukInstance *inst = rukFindInstance(name))
            return inst;
    }
    char line[512];
    std::snprintf(line, sizeof line, "Model not yet loaded for instance %s\n", name ? name : "<NULL>");
    Rt_error(line);
    return nullptr;
}

bool isString(int n) { return qtr_tf_typep(n) == QTR_TF_STRING; }

template <typename Body>
int guarded(const char *task, Body &&body)
{
    try {
        body();
    } catch (...) {
        qtr_tf_error("%s: out of memory", task);
    }
    return 0;
}

/* ---- Window monitor ------------------------------------------------------------------------ */

void monitor(uint32_t on)
{
    const int count = qtr_tf_nump();
    if (count < 1) {
        qtr_tf_warning("tavre_window_monitor needs atleast one argument\n");
        return;
    }
    if (!isString(1)) {
        qtr_tf_warning("Invalid argument for instance\n");
        return;
    }
    RukInstance *inst = instanceNamed(qtr_tf_getcstringp(1));
    if (!inst)
        return;
    const uint32_t id = rukModelId(inst);
    std::vector<uint32_t> windows;
    if (count == 1) {
        uint32_t windowCount = 0;
        call(tvx()->tvx_Model_GetWindowCount, id, &windowCount);
        for (uint32_t w = 0; w < windowCount; ++w)
            windows.push_back(w);
    } else {
        for (int a = 2; a <= count; ++a) {
            if (!isString(a)) {
                qtr_tf_warning("Invalid argument for instance\n");
                return;
            }
            /* An unknown name goes on as -2: the session library reports it. */
            uint32_t w = kNone;
            call(tvx()->tvx_Model_GetWindow, id, qtr_tf_getcstringp(a), &w);
            windows.push_back(w);
        }
    }
    for (uint32_t w : windows) {
        call(tvx()->tvx_Window_SetMonitorMode, id, w, 0u, on);
        if (on)
            rukPropagateWindow(inst, w, 0);
    }
}

/* ---- Load and dump ------------------------------------------------------------------------- */

/* The attributes that name files a model reads when it is initialised. */
constexpr const char *kFileAttributes[] = {"MemoryFile", "JEDECFile", "VRAFile", "BCFFile"};

struct FileKind {
    const char *kind;
    const char *attribute;
};
constexpr FileKind kFileKinds[] = {
    {"MEMORY", "MemoryFile"}, {"BCF", "BCFFile"}, {"JEDEC", "JEDECFile"}, {"VRA", "VRAFile"}};

/* Sets every file attribute to its own value again, so that the model reads the files
 * anew.  The value is copied first: the model may free its old text when it takes the
 * new one. */
void reloadFiles(uint32_t id)
{
    uint32_t count = 0;
    call(tvx()->tvx_Model_GetAttributeCount, id, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = nullptr;
        call(tvx()->tvx_Attribute_GetName, id, i, &name);
        bool file = false;
        for (const char *attribute : kFileAttributes)
            file = file || sameName(name, attribute);
        if (!file)
            continue;
        const char *value = nullptr;
        call(tvx()->tvx_Attribute_GetValue, id, i, &value);
        if (!value)
            continue;
        const std::string copy = value;
        call(tvx()->tvx_Attribute_SetValue, id, i, copy.c_str());
    }
}

void loadFile()
{
    const int count = qtr_tf_nump();
    if (count == 0) {
        qtr_tf_warning("No parameters supplied to $tavre_load_file");
        return;
    }
    if (count != 1 && count != 3) {
        qtr_tf_warning("Incorrect number of parameters supplied to $tavre_load_file");
        return;
    }
    if (!isString(1)) {
        qtr_tf_warning("first argument should be quoted string");
        return;
    }
    RukInstance *inst = instanceNamed(qtr_tf_getcstringp(1));
    if (!inst)
        return;
    const uint32_t id = rukModelId(inst);
    if (count == 1) {
        reloadFiles(id);
    } else {
        const std::string file = text(qtr_tf_getcstringp(2));
        if (file.empty()) {
            qtr_tf_warning("Illegal file name supplied to $tavre_load_file");
            return;
        }
        const char *kind = qtr_tf_getcstringp(3);
        const FileKind *chosen = nullptr;
        for (const FileKind &k : kFileKinds)
            if (sameName(kind, k.kind))
                chosen = &k;
        if (!chosen) {
            qtr_tf_warning("Unknown file type passed to $tavre_load_file");
            return;
        }
        uint32_t index = kNone;
        call(tvx()->tvx_Model_GetAttribute, id, chosen->attribute, &index);
        call(tvx()->tvx_Attribute_SetValue, id, index, file.c_str());
    }
    call(tvx()->tvx_Model_Initialize, id);
    rukRestart(inst);
}

void dumpFile()
{
    const int count = qtr_tf_nump();
    if (count == 0) {
        qtr_tf_warning("No parameters supplied to $tavre_dump_file");
        return;
    }
    if (count != 2 && count != 3) {
        qtr_tf_warning("Incorrect number of parameters supplied to $tavre_dump_file");
        return;
    }
    RukInstance *inst = instanceNamed(qtr_tf_getcstringp(1));
    if (!inst)
        return;
    const std::string file = text(qtr_tf_getcstringp(2));
    if (file.empty()) {
        qtr_tf_warning("Illegal file name supplied to $tavre_dump_file");
        return;
    }
    call(tvx()->tvx_Model_DumpMemory, rukModelId(inst), file.c_str());
}

/* ---- Commands ------------------------------------------------------------------------------ */

void command()
{
    const int count = qtr_tf_nump();
    if (count == 0) {
        qtr_tf_warning("No parameters supplied to $tavre_command");
        return;
    }
    if (count > 2) {
        qtr_tf_warning("Incorrect number of parameters supplied to $tavre_command");
        return;
    }
    if (count == 1) {
        /* A session command needs no model, so the library may not be bound yet. */
        if (rukTavreBind())
            call(tvx()->tvx_Session_Command, qtr_tf_getcstringp(1));
        return;
    }
    if (RukInstance *inst = instanceNamed(qtr_tf_getcstringp(1)))
        call(tvx()->tvx_Model_Command, rukModelId(inst), qtr_tf_getcstringp(2));
}

/* ---- Attribute query ------------------------------------------------------------------------- */

/* Writes a number into register argument n, as far as the register is wide. */
void putNumber(int n, uint64_t value)
{
    QtrExprInfo info{};
    if (!qtr_tf_exprinfo(n, &info) || info.exprType != QTR_TF_READWRITE || info.ngroups < 1)
        return;
    for (int32_t g = 0; g < info.ngroups; ++g)
        info.valuep[g] = QtrVec{0, g == 0 ? uint32_t(value) : g == 1 ? uint32_t(value >> 32) : 0u};
    qtr_tf_propagatep(n);
}

void getAttribute()
{
    const tvx_EntryTable *table = vxm_tvx_EP;
    const char *name = qtr_tf_getcstringp(1);
    const uint32_t id = qtr_tf_gettavreid();
    if (sameName(name, "tavreid")) {
        putNumber(2, id);
        return;
    }
    if (sameName(name, "mlogobject")) {
        const intptr_t handler = tavre_Model_GetInfo(1);
        putNumber(2, handler == -1 ? 0 : uint64_t(handler));
        return;
    }
    std::string value;
    if (table) {
        uint32_t row = kNone;
        rukTavreCall(table, table->tvx_ModelMap_NameGetRow, id, "Attribute", name, &row);
        if (row != kNone) {
            const char *current = nullptr;
            rukTavreCall(table, table->tvx_Attribute_GetValue, id, row, &current);
            value = text(current);
        }
    }
    /* A string longer than the register leaves it as it is. */
    cpipePutString(nullptr, 2, value.c_str());
}

} // namespace

int tavre_window_monitor(int data, int) { return guarded("tavre_window_monitor", [&] { monitor(data ? 1 : 0); }); }

int tavre_load_file_call(int, int) { return guarded("$tavre_load_file", loadFile); }

int tavre_dump_file_call(int, int) { return guarded("$tavre_dump_file", dumpFile); }

int tavre_command_call(int, int) { return guarded("$tavre_command", command); }

int tavre_get_attribute_check(int, int)
{
    cpipeProvideOrExit();
    return 0;
}

int tavre_get_attribute_call(int, int) { return guarded("$tavre_get_attribute", getAttribute); }
