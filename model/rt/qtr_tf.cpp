/*
 * qtr_tf.cpp - the runtime's system-task facility.
 *
 * Owns the task table, the nets and registers that task arguments name, the task
 * instances with their work areas and argument copies, and the delayed writes of
 * qtr_tf_strdelputp.  Offers what qtr_tf.h declares.  In the Tavre mode, a tf call made
 * outside any task instance (by the compiled design itself) is answered by the model
 * side's emulations.  Everything here lives until FinalCleanup.
 */
#include "qtr_tf.h"

#include "src/cpipe_hdl.h"
#include "src/ruk_tavre.h"
#include "src/tavre_tasks.h"
#include "src/tvk_msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

// Records each call of a system task and runs the task's routines with that record as the current
// instance. The plain tf forms pass null, which inst() turns into the current instance, while the
// i forms name one. Once a net exists, its value changes through qtrNetSet, which calls misctf for
// the instances that watch it. Scheduler events come back through onSync, onDelay and
// onDelayedPut. All of them share the one TfState behind tf(), and an instance's events must be
// initialised before its routines run, since those may schedule them.
struct QtrTaskInst {
    const QtrTask *task;
    std::string path;
    std::vector<QtrTaskArg> args;       /* index 0 unused: arguments count from 1 */
    // One slot for each entry of args, empty until qtr_tf_iexprinfo fills it; qtr_tf_ipropagatep
    // tells an unfilled slot by its size.
    std::vector<std::vector<QtrVec>> expr; /* qtr_tf_exprinfo's copies */
    void *workarea = nullptr;
    bool asynch = false;
    QtrEvent evSync{};
    QtrEvent evDelay{};
    // Pointers handed out from here hold until the next text request that builds a string for the
    // same instance.
    std::string text; /* the text handed out last */
};

namespace {

/* A write waiting for its delay; reused once done. */
struct DelayedPut {
    // The scheduler is given this event's address, so a record must stay where it was allocated.
    QtrEvent ev{};
    QtrNet *net = nullptr;
    std::vector<QtrVec> value;
    bool done = true;
};

/* The model library's simulator-side tasks: name, check, call, misc and size routines,
 * user data. */
const QtrTask kLibraryTasks[] = {
    {"$ruk_tavre", ruk_tavre_init, ruk_tavre_call, ruk_tavre_misc, nullptr, 0},
    {"$tavre_window_monitor_on", nullptr, tavre_window_monitor, nullptr, nullptr, 1},
    {"$tavre_window_monitor_off", nullptr, tavre_window_monitor, nullptr, nullptr, 0},
    {"$tavre_load_file", nullptr, tavre_load_file_call, nullptr, nullptr, 0},
    {"$tavre_dump_file", nullptr, tavre_dump_file_call, nullptr, nullptr, 0},
    {"$tavre_command", nullptr, tavre_command_call, nullptr, nullptr, 0},
    {"$tavre_get_attribute", tavre_get_attribute_check, tavre_get_attribute_call, nullptr, nullptr, 0},
    {"$vxm_post", nullptr, pli_vxm_post, nullptr, nullptr, 0},
};

struct TfState {
    std::vector<QtrTask> tasks{std::begin(kLibraryTasks), std::end(kLibraryTasks)};
    // Nets, instances and delayed writes are held by pointer, so their addresses stay valid while
    // these vectors grow.
    std::vector<std::unique_ptr<QtrNet>> nets;
    std::vector<std::unique_ptr<QtrTaskInst>> instances;
    std::vector<std::unique_ptr<DelayedPut>> puts;
    std::vector<std::string> plusArgs;
    QtrTaskInst *current = nullptr;
    uint32_t tavreId = 0xFFFFFFFEu;
};

// Built on first use, so a call made during static initialisation already finds the library's
// tasks in the table.
TfState &tf()
{
    static TfState s;
    return s;
}

// Rounds up to whole pairs: 32 bits need 1 pair, 33 bits need 2.
uint32_t pairsFor(uint32_t width) { return (width + 31) / 32; }

/* Runs a task routine with `inst` as the current task instance. */
class AsCurrent {
public:
    // Runs can nest: a routine that writes a net may set off another instance's misctf. The saved
    // pointer brings the outer instance back afterwards.
    explicit AsCurrent(QtrTaskInst *inst) : saved_(tf().current) { tf().current = inst; }
    ~AsCurrent() { tf().current = saved_; }
    AsCurrent(const AsCurrent &) = delete;
    AsCurrent &operator=(const AsCurrent &) = delete;

private:
    QtrTaskInst *saved_;
};

void misc(QtrTaskInst *inst, int reason, int paramvc)
{
    // A task without a misctf ignores every reason, so callers need not check for one.
    if (!inst->task->misctf)
        return;
    AsCurrent as(inst);
    inst->task->misctf(inst->task->data, reason, paramvc);
}

void onSync(void *inst) { misc(static_cast<QtrTaskInst *>(inst), QTR_REASON_SYNCH, 0); }
void onDelay(void *inst) { misc(static_cast<QtrTaskInst *>(inst), QTR_REASON_REACTIVATE, 0); }

void onDelayedPut(void *p)
{
    auto *put = static_cast<DelayedPut *>(p);
    // Freed before the write, so a misctf that the write sets off can take this record for a new
    // delayed write. That does not disturb this one, because qtrNetSet has finished reading the
    // value before it calls a watcher.
    put->done = true;
    qtrNetSet(put->net, put->value.data());
}

QtrTaskInst *inst(void *p) { return p ? static_cast<QtrTaskInst *>(p) : tf().current; }

const QtrTaskArg *arg(QtrTaskInst *in, int n)
{
    // With three arguments args holds four entries, so 1 to 3 pass; 0, negative and larger numbers
    // give null.
    if (!in || n < 1 || size_t(n) >= in->args.size())
        return nullptr;
    return &in->args[size_t(n)];
}

QtrNet *netArg(QtrTaskInst *in, int n)
{
    const QtrTaskArg *a = arg(in, n);
    return a ? a->net : nullptr;
}

/* True when a tf call comes from the compiled design itself inside the Tavre mode. */
bool emulated(void *p) { return !p && !tf().current && TavreInterface(); }

std::string bitsText(const QtrNet &net)
{
    std::string out;
    // Highest bit first, so a 4-bit net holding 5 reads "0101". The scalar code indexes the
    // string: 2 is z and 3 is x.
    for (uint32_t b = net.width; b-- > 0;)
        out += "01zx"[qtrVecBit(net.value[b / 32], b % 32)];
    return out;
}

std::string hexText(const QtrNet &net)
{
    std::string out;
    // Rounds up to whole digits: a 5-bit net gives two, and with all bits set reads "1f".
    for (uint32_t nib = (net.width + 3) / 4; nib-- > 0;) {
        uint32_t digit = 0;
        bool unknown = false;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t b = nib * 4 + k;
            // The top digit may be partial; in a 5-bit net it has one bit, and the loop stops at
            // bit 5.
            if (b >= net.width)
                break;
            const uint8_t v = qtrVecBit(net.value[b / 32], b % 32);
            // One z or x bit is enough to turn the whole digit into 'x'.
            unknown = unknown || v > QTR_1;
            digit |= uint32_t(v & 1u) << k;
        }
        out += unknown ? 'x' : "0123456789abcdef"[digit];
    }
    return out;
}

void vwarn(bool error, const char *format, va_list ap)
{
    char buf[1024];
    // Longer messages are cut to 1023 characters; the newline is added to the string afterwards,
    // so a cut message still ends its line.
    std::vsnprintf(buf, sizeof buf, format, ap);
    std::string line = buf;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    if (error)
        Rt_error(line.c_str());
    else
        qtrWarning(line.c_str());
}

} // namespace

/* ---- Task table, nets, task instances -------------------------------------------------- */

void qtrRegisterTasks(const QtrTask *tasks, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        bool replaced = false;
        for (QtrTask &t : tf().tasks)
            if (std::strcmp(t.name, tasks[i].name) == 0) {
                // Overwritten in place, so instances that already point at this entry use the new
                // routines from then on.
                t = tasks[i];
                replaced = true;
            }
        if (!replaced)
            tf().tasks.push_back(tasks[i]);
    }
}

// The result points into the table's vector and holds until a registration adds an entry, so
// register new tasks before elaborating calls.
const QtrTask *qtrFindTask(const char *name)
{
    for (const QtrTask &t : tf().tasks)
        if (name && std::strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

QtrNet *qtrNewNet(const char *path, uint32_t width, bool reg)
{
    auto net = std::make_unique<QtrNet>();
    net->path = path ? path : "";
    // At least one bit, hence at least one pair: the readers of value[0] rely on this.
    net->width = width ? width : 1;
    net->reg = reg;
    net->value.assign(pairsFor(net->width), QtrVec{0, 0});
    // Only the bits within the width become X; the unused high bits of the last pair stay zero.
    for (uint32_t b = 0; b < net->width; ++b)
        qtrVecSetBit(net->value[b / 32], b % 32, QTR_X);
    tf().nets.push_back(std::move(net));
    return tf().nets.back().get();
}

void qtrNetSet(QtrNet *net, const QtrVec *value)
{
    bool changed = false;
    // The caller must supply as many pairs as the net has. Bits above the width are neither
    // compared nor stored.
    for (uint32_t b = 0; b < net->width; ++b) {
        const uint8_t v = qtrVecBit(value[b / 32], b % 32);
        if (qtrVecBit(net->value[b / 32], b % 32) != v) {
            qtrVecSetBit(net->value[b / 32], b % 32, v);
            changed = true;
        }
    }
    // Writing the same value again calls no misctf, so a watcher that rewrites its own net with an
    // unchanged value does not recurse.
    if (!changed)
        return;
    /* A watcher may add watchers; walk by index. */
    for (size_t i = 0; i < net->watchers.size(); ++i) {
        QtrTaskInst *in = net->watchers[i].first;
        if (in->asynch)
            misc(in, QTR_REASON_PARAMVC, net->watchers[i].second);
    }
}

void qtrNetSetScalar(QtrNet *net, uint8_t scalar)
{
    // The scalar goes to bit 0 and the other bits become 0: x on a 4-bit net gives 000x.
    std::vector<QtrVec> v(net->value.size(), QtrVec{0, 0});
    for (uint32_t b = 0; b < net->width; ++b)
        qtrVecSetBit(v[b / 32], b % 32, b == 0 ? scalar : QTR_0);
    qtrNetSet(net, v.data());
}

QtrTaskInst *qtrTaskCall(const char *name, const char *scope, const std::vector<QtrTaskArg> &args)
{
    const QtrTask *task = qtrFindTask(name);
    if (!task) {
        Rt_error(("QTR error, unknown system task " + std::string(name ? name : "<NULL>") + "\n").c_str());
        return nullptr;
    }
    auto made = std::make_unique<QtrTaskInst>();
    QtrTaskInst *in = made.get();
    in->task = task;
    in->path = scope ? scope : "top";
    // A placeholder that lets argument n sit at args[n]; qtr_tf_inump takes it off the count.
    in->args.push_back(QtrTaskArg{QTR_TF_NULLPARAM, "", nullptr, 0});
    in->args.insert(in->args.end(), args.begin(), args.end());
    in->expr.resize(in->args.size());
    // Both events are set up before the routines below, which may already ask for a delay or a
    // synchronisation.
    sched0init(&in->evSync, in, onSync);
    sched0init(&in->evDelay, in, onDelay);
    tf().instances.push_back(std::move(made));
    AsCurrent as(in);
    // The results of the three routines are not looked at, so what checktf returns does not stop
    // calltf.
    if (task->checktf)
        task->checktf(task->data, QTR_REASON_CHECKTF);
    if (task->sizetf)
        task->sizetf(task->data, QTR_REASON_SIZETF);
    if (task->calltf)
        task->calltf(task->data, QTR_REASON_CALLTF);
    return in;
}

// Nothing restores the earlier instance by itself: the caller must pass the returned pointer back
// when done. Null leaves no instance current.
QtrTaskInst *qtrSetCurrentTask(QtrTaskInst *inst)
{
    QtrTaskInst *was = tf().current;
    tf().current = inst;
    return was;
}

void qtrFinish(void)
{
    // The size is read again on each turn, so an instance that a misctf creates here hears of the
    // end too.
    for (size_t i = 0; i < tf().instances.size(); ++i)
        misc(tf().instances[i].get(), QTR_REASON_FINISH, 0);
}

void qtrSetTavreId(uint32_t id) { tf().tavreId = id; }

void qtrSetPlusArgs(const std::vector<std::string> &args) { tf().plusArgs = args; }

void qtrTfCleanup(void)
{
    TfState &s = tf();
    // Set aside because the reset below would rebuild the table from the library's own entries and
    // lose the registered ones. The current instance, the model id and the plus-arguments do go
    // back to their defaults.
    std::vector<QtrTask> tasks;
    tasks.swap(s.tasks); /* the task table belongs to the library, not to a simulation */
    s = TfState();
    s.tasks.swap(tasks);
}

/* ---- tf-style routines ----------------------------------------------------------------- */

int qtr_tf_inump(void *p)
{
    if (emulated(p))
        return tavre_nump();
    QtrTaskInst *in = inst(p);
    return in ? int(in->args.size() - 1) : 0;
}
int qtr_tf_nump(void) { return qtr_tf_inump(nullptr); }

int qtr_tf_itypep(int n, void *p)
{
    const QtrTaskArg *a = arg(inst(p), n);
    return a ? a->type : QTR_TF_NULLPARAM;
}
int qtr_tf_typep(int n) { return qtr_tf_itypep(n, nullptr); }

int qtr_tf_igetp(int n, void *p)
{
    if (emulated(p))
        return tavre_getp(n);
    const QtrTaskArg *a = arg(inst(p), n);
    if (!a)
        return 0;
    // String arguments come through here as well and give 0 when made by QtrTaskArg::str.
    if (!a->net)
        return a->constant;
    // Reads the lowest 32 bits, and one unknown bit among them gives 0. There is no sign
    // extension: an 8-bit 0xFF gives 255, a 32-bit 0xFFFFFFFF gives -1.
    const QtrVec &v = a->net->value[0];
    return v.unk ? 0 : int(v.val);
}
int qtr_tf_getp(int n) { return qtr_tf_igetp(n, nullptr); }

void qtr_tf_iputp(int n, int value, void *p)
{
    const QtrTaskArg *a = arg(inst(p), n);
    // Nets and constants are left alone without an error; only a register can be written this way.
    if (!a || a->type != QTR_TF_READWRITE || !a->net)
        return;
    // Pairs past the first stay zero, so a negative value is not sign-extended into a register
    // wider than 32 bits.
    std::vector<QtrVec> v(a->net->value.size(), QtrVec{0, 0});
    v[0] = qtrVecKnown(uint32_t(value), a->net->width);
    qtrNetSet(a->net, v.data());
}
void qtr_tf_putp(int n, int value) { qtr_tf_iputp(n, value, nullptr); }

const char *qtr_tf_igetcstringp(int n, void *p)
{
    QtrTaskInst *in = inst(p);
    const QtrTaskArg *a = arg(in, n);
    if (!a)
        return nullptr;
    // A literal is returned from the argument itself, so later text requests do not disturb it.
    if (a->type == QTR_TF_STRING)
        return a->text.c_str();
    if (!a->net)
        return nullptr;
    /* Eight bits a character, the last character in the lowest byte. */
    std::string text;
    // A 16-bit value 0x4142 gives "AB". Zero bytes are skipped, so the same text in a 32-bit
    // register comes out without its padding.
    for (uint32_t byte = (a->net->width + 7) / 8; byte-- > 0;) {
        const QtrVec &w = a->net->value[byte / 4];
        const char c = char((w.val >> (8 * (byte % 4))) & 0xFFu);
        if (c)
            text += c;
    }
    in->text = text;
    return in->text.c_str();
}
const char *qtr_tf_getcstringp(int n) { return qtr_tf_igetcstringp(n, nullptr); }

const char *qtr_tf_istrgetp(int n, int format, void *p)
{
    if (emulated(p))
        return tavre_strgetp(n);
    QtrTaskInst *in = inst(p);
    QtrNet *net = netArg(in, n);
    if (!net)
        return nullptr;
    switch (format) {
    case 'b': case 'B': in->text = bitsText(*net); break;
    case 'h': case 'H': in->text = hexText(*net); break;
    case 'd': case 'D':
        // Covers the lowest 32 bits, unsigned: with all of them set it prints 4294967295.
        in->text = net->value[0].unk ? "x" : std::to_string(net->value[0].val);
        break;
    default: return nullptr;
    }
    return in->text.c_str();
}
const char *qtr_tf_strgetp(int n, int format) { return qtr_tf_istrgetp(n, format, nullptr); }

int qtr_tf_igetscalarp(int n, void *p)
{
    QtrNet *net = netArg(inst(p), n);
    return net && net->width == 1 ? qtrVecBit(net->value[0], 0) : -1;
}
int qtr_tf_getscalarp(int n) { return qtr_tf_igetscalarp(n, nullptr); }

QtrExprInfo *qtr_tf_iexprinfo(int n, QtrExprInfo *info, void *p)
{
    QtrTaskInst *in = inst(p);
    const QtrTaskArg *a = arg(in, n);
    if (!a || !info)
        return nullptr;
    // valuep will point into this slot, so the caller's edits reach the net only through
    // qtr_tf_propagatep, and another call for the same argument overwrites them.
    std::vector<QtrVec> &copy = in->expr[size_t(n)];
    if (a->net)
        copy = a->net->value;
    else
        copy.assign(1, qtrVecKnown(uint32_t(a->constant), 32));
    info->exprType = a->type;
    info->ngroups = int32_t(copy.size());
    info->valuep = copy.data();
    info->vecSize = a->net ? int32_t(a->net->width) : 32;
    // Constants are signed 32-bit integers; net values count as unsigned.
    info->sign = a->net ? 0 : 1;
    return info;
}
QtrExprInfo *qtr_tf_exprinfo(int n, QtrExprInfo *info) { return qtr_tf_iexprinfo(n, info, nullptr); }

QtrNodeInfo *qtr_tf_inodeinfo(int n, QtrNodeInfo *info, void *p)
{
    QtrNet *net = netArg(inst(p), n);
    if (!net || !info)
        return nullptr;
    info->nodeType = net->reg ? QTR_TF_READWRITE : QTR_TF_READONLY;
    info->vecSize = int32_t(net->width);
    // The net's live storage, not a copy as in qtr_tf_iexprinfo, so it follows later writes.
    info->valuep = net->value.data();
    info->symbol = net->path.c_str();
    return info;
}
QtrNodeInfo *qtr_tf_nodeinfo(int n, QtrNodeInfo *info) { return qtr_tf_inodeinfo(n, info, nullptr); }

int qtr_tf_ipropagatep(int n, void *p)
{
    QtrTaskInst *in = inst(p);
    QtrNet *net = netArg(in, n);
    // Refuses when qtr_tf_iexprinfo has not filled the slot: a 40-bit net has 2 pairs, an unfilled
    // slot has 0.
    if (!net || in->expr[size_t(n)].size() != net->value.size())
        return 0;
    qtrNetSet(net, in->expr[size_t(n)].data());
    return 1;
}
int qtr_tf_propagatep(int n) { return qtr_tf_ipropagatep(n, nullptr); }

int qtr_tf_istrdelputp(int n, int bitLength, int format, const char *value, uint32_t delayLow, uint32_t delayHigh,
                       void *p)
{
    QtrNet *net = netArg(inst(p), n);
    if (!net || !value || (format != 'b' && format != 'B') || bitLength < 0)
        return 0;
    std::vector<QtrVec> v(net->value.size(), QtrVec{0, 0});
    const size_t len = std::strlen(value);
    // The last character is bit 0, and bits the text does not reach are 0: "1x" on a 4-bit net
    // gives 001x. Characters beyond bitLength or the net's width are dropped unchecked.
    for (size_t i = 0; i < len && i < size_t(bitLength) && i < net->width; ++i) {
        const char c = value[len - 1 - i];
        const char *codes = "01zx";
        const char *at = std::strchr(codes, c == 'Z' ? 'z' : c == 'X' ? 'x' : c);
        // Returns before a record is taken, so a bad character leaves nothing pending.
        if (!at || !*at)
            return 0;
        qtrVecSetBit(v[i / 32], uint32_t(i % 32), uint8_t(at - codes));
    }
    DelayedPut *put = nullptr;
    // A pending record is never picked, so several delayed writes can wait at once, even for the
    // same net.
    for (auto &candidate : tf().puts)
        if (candidate->done) {
            put = candidate.get();
            break;
        }
    if (!put) {
        tf().puts.push_back(std::make_unique<DelayedPut>());
        put = tf().puts.back().get();
        // Done once for each record; a reused one keeps its initialised event.
        sched0init(&put->ev, put, onDelayedPut);
    }
    put->done = false;
    put->net = net;
    put->value = std::move(v);
    schedDelay(&put->ev, delayLow, delayHigh);
    return 1;
}
int qtr_tf_strdelputp(int n, int bitLength, int format, const char *value, uint32_t delayLow, uint32_t delayHigh)
{
    return qtr_tf_istrdelputp(n, bitLength, format, value, delayLow, delayHigh, nullptr);
}

int qtr_tf_isetlongdelay(uint32_t low, uint32_t high, void *p)
{
    QtrTaskInst *in = inst(p);
    if (!in)
        return 0;
    schedDelay(&in->evDelay, low, high);
    return 1;
}
int qtr_tf_setlongdelay(uint32_t low, uint32_t high) { return qtr_tf_isetlongdelay(low, high, nullptr); }

uint32_t qtr_tf_getlongtime(uint32_t *high)
{
    if (high)
        *high = qtr_clock.high;
    return qtr_clock.low;
}
// The low half alone, which wraps after 2^32 time units; qtr_tf_getlongtime gives both halves.
uint32_t qtr_tf_gettime(void) { return qtr_clock.low; }
int qtr_tf_gettimeunit(void) { return qtrGetTimeUnit(); }

void *qtr_tf_igetworkarea(void *p)
{
    QtrTaskInst *in = inst(p);
    return in ? in->workarea : nullptr;
}
void *qtr_tf_getworkarea(void) { return qtr_tf_igetworkarea(nullptr); }

// Only the pointer is kept: the area stays the task's to free, and qtrTfCleanup does not release
// it.
void qtr_tf_isetworkarea(void *area, void *p)
{
    if (QtrTaskInst *in = inst(p))
        in->workarea = area;
}
void qtr_tf_setworkarea(void *area) { qtr_tf_isetworkarea(area, nullptr); }

int qtr_tf_isynchronize(void *p)
{
    if (emulated(p)) {
        tavre_isynchronize();
        return 1;
    }
    QtrTaskInst *in = inst(p);
    if (!in)
        return 0;
    qtrAtEndOfStep(&in->evSync);
    return 1;
}
int qtr_tf_synchronize(void) { return qtr_tf_isynchronize(nullptr); }

int qtr_tf_iasynchon(void *p)
{
    QtrTaskInst *in = inst(p);
    if (!in)
        return 0;
    // Skipped on a second call, which would otherwise enter each watcher twice. A net named by two
    // arguments gets two entries, and misctf hears of each number.
    if (!in->asynch)
        for (size_t n = 1; n < in->args.size(); ++n)
            if (in->args[n].net)
                in->args[n].net->watchers.emplace_back(in, int(n));
    in->asynch = true;
    return 1;
}
int qtr_tf_asynchon(void) { return qtr_tf_iasynchon(nullptr); }

const char *qtr_tf_imipname(void *p)
{
    if (emulated(p))
        return tavre_mipname();
    QtrTaskInst *in = inst(p);
    return in ? in->path.c_str() : nullptr;
}
const char *qtr_tf_mipname(void) { return qtr_tf_imipname(nullptr); }

// The value to pass as the instance of the i forms later on; null outside any task.
void *qtr_tf_getinstance(void) { return tf().current; }

void qtr_tf_warning(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vwarn(false, format, ap);
    va_end(ap);
}

void qtr_tf_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vwarn(true, format, ap);
    va_end(ap);
}

uint32_t qtr_tf_gettavreid(void)
{
    if (TavreInterface()) {
        const intptr_t id = tavre_Model_GetInfo(0);
        // An answer of -1 falls through to the id set by qtrSetTavreId.
        if (id != -1)
            return uint32_t(id);
    }
    return tf().tavreId;
}

const char *mc_scan_plusargs(const char *name)
{
    if (!name)
        return nullptr;
    // The emulation only says whether the argument exists, so a hit gives an empty string even for
    // "+name=value".
    if (!tf().current && TavreInterface())
        return tavre_scan_plusargs(name) ? "" : nullptr;
    const size_t len = std::strlen(name);
    // The first match wins, and a prefix is enough: with "+trace=3", "trace" gives "=3" and "tra"
    // gives "ce=3". The result points into the stored list and holds until that is replaced or
    // cleaned up.
    for (const std::string &a : tf().plusArgs)
        if (a.size() > len && a[0] == '+' && a.compare(1, len, name) == 0)
            return a.c_str() + 1 + len;
    return nullptr;
}

// Unlike qtr_tf_iputp this drives nets as well as registers; an argument without a net is ignored.
void rukTavre_propagate_scalar(void *p, int n, uint8_t code)
{
    if (QtrNet *net = netArg(inst(p), n))
        qtrNetSetScalar(net, code);
}

void rukTavre_propagate(void *p, int n, const QtrVec *value)
{
    // value must hold as many pairs as the net, since qtrNetSet reads up to the net's width.
    if (QtrNet *net = netArg(inst(p), n); net && value)
        qtrNetSet(net, value);
}

const QtrVec *rukTavre_get_pval(void *p, int n)
{
    QtrNet *net = netArg(inst(p), n);
    // Points at the live value, so a later write shows through it.
    return net ? net->value.data() : nullptr;
}

int rukTavre_isStrengthVector(void *, int) { return 0; }
