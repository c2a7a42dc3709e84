/*
 * ruk_tavre.cpp - the model-instance task "$ruk_tavre".
 *
 * Owns the logic-value map of the runtime's strength characters, the work area of every
 * task call (the model it created, the descriptors of the ports and windows its groups
 * bind, the changed lists, the two non-blocking records) and the instance list that the
 * other simulator-side tasks search.  Offers the task routines, the session-message
 * drain and the instance functions of ruk_tavre.h.
 *
 * Task arguments: 1 the model name; 2 "1" for a log file named by 3; 4 to 8 the control
 * arguments (model-command switch, session-command switch, command text, memory-dump
 * switch, dump file name); then, from the first argument that is the string "attr",
 * groups opened by a keyword: "attr" name value, "in" net, "out" net driver [driver2],
 * "io" net driver [driver2], "window" net.  The second driver is there when the port's
 * model-map Type is not 1.  Ports and windows are found by the name of the net.
 *
 * Never begins a session, and never calls the session library for a task call whose
 * binding or model creation failed: such a call reports once and stays dead.  Works
 * through the tf routines of the runtime only, so that it runs the same inside a kt51
 * instance (the Tavre mode) and on the runtime alone.
 */
#include "ruk_tavre.h"

#include "rt/qtr_rt.h"
#include "rt/qtr_tf.h"
#include "tvk_eval.h"
#include "tvk_instance.h"
#include "tvk_msg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNone = TVX_MODEL_NONE;
/* A bit no value was sent for yet. */
constexpr uint32_t kNeverSent = 0xFFFFFFFFu;

enum class GroupKind { Attr, In, Out, Io, Window };

struct Keyword {
    const char *text;
    GroupKind kind;
    int args; /* arguments after the keyword, before a second driver */
};
constexpr Keyword kKeywords[] = {
    {"attr", GroupKind::Attr, 2}, {"in", GroupKind::In, 1},         {"out", GroupKind::Out, 2},
    {"io", GroupKind::Io, 2},     {"window", GroupKind::Window, 1},
};

struct Group {
    GroupKind kind;
    int arg;     /* the keyword's argument */
    int drivers; /* out and io: 1 or 2 */
};

/* A port or bus that a group binds; bit i of the net is model port firstPort + step * i. */
struct PortDesc {
    GroupKind kind;
    int netArg;
    int driverArg[2]; /* 0: none */
    uint32_t firstPort;
    int32_t step;
    uint32_t width;
    std::vector<uint32_t> sent;   /* per bit: the value last sent to the model */
    std::vector<uint32_t> driven; /* per bit: the model's last output value */
    bool listed;                  /* in the changed list */
};

struct WindowDesc {
    int netArg;
    uint32_t window;
    uint32_t width, rank, access;
    bool updated; /* lastUpdate holds the time of the last propagation */
    uint64_t lastUpdate;
    bool listed;
};

/* Logic value (0-8) to the drivers' text and runtime codes.  A two-driver port drives
 * strong values through the first driver and weak ones through the second; a port with
 * one driver drives L, H and W as 0, 1 and X, which is what they resolve to on a net of
 * one driver. */
constexpr char kTwoDriverText[TVX_LOGIC_COUNT][2] = {
    {'0', 'z'}, {'1', 'z'}, {'x', 'z'}, {'z', '0'}, {'z', '1'}, {'z', 'x'}, {'z', 'z'}, {'x', 'z'}, {'x', 'z'},
};
constexpr char kOneDriverText[TVX_LOGIC_COUNT] = {'0', '1', 'x', '0', '1', 'x', 'z', 'x', 'x'};
constexpr uint8_t kTwoDriverCode[TVX_LOGIC_COUNT][2] = {
    {QTR_0, QTR_Z}, {QTR_1, QTR_Z}, {QTR_X, QTR_Z}, {QTR_Z, QTR_0}, {QTR_Z, QTR_1},
    {QTR_Z, QTR_X}, {QTR_Z, QTR_Z}, {QTR_X, QTR_Z}, {QTR_X, QTR_Z},
};
constexpr uint8_t kOneDriverCode[TVX_LOGIC_COUNT] = {QTR_0, QTR_1, QTR_X, QTR_0, QTR_1, QTR_X, QTR_Z, QTR_X, QTR_X};
/* Runtime scalar (0, 1, Z, X) to logic value. */
constexpr uint32_t kScalarLogic[4] = {TVX_LOGIC_0, TVX_LOGIC_1, TVX_LOGIC_Z, TVX_LOGIC_X};

} // namespace

struct RukInstance {
    QtrTaskInst *task = nullptr;
    std::string path;
    std::string modelName;
    uint32_t id = kNone;
    bool dead = false;
    bool listed = false; /* in the instance list (initialised) */
    int firstGroupArg = 0;
    std::vector<Group> groups;
    std::vector<PortDesc> ports;
    std::vector<WindowDesc> windows;
    std::vector<int> argPort, argWindow;          /* per task argument: descriptor or -1 */
    std::vector<std::pair<int, uint32_t>> portBit; /* per model port: descriptor and bit */
    std::vector<int> windowDesc;                   /* per model window: descriptor or -1 */
    std::vector<int> changedPorts, changedWindows;
    QtrNba nba[2];
    int armedNba = -1; /* -1: the model has no non-blocking assignments */
};

namespace {

struct RukState {
    uint32_t valueMap[QTR_XMVL9_SIZE];
    bool mapBuilt = false;
    /* Every work area, in the order of the task calls; they live until the runtime is
     * torn down, as the task instances do. */
    std::vector<std::unique_ptr<RukInstance>> instances;
};

RukState &state()
{
    static RukState s;
    return s;
}

const tvx_EntryTable *tvx() { return tvx_EP; }

template <typename Fn, typename... Args>
int call(Fn fn, Args... args)
{
    return rukTavreCall(tvx(), fn, args...);
}

void buildValueMap()
{
    static const char kChars[] = "01XLHWZ";
    RukState &s = state();
    for (unsigned i = 0; i < QTR_XMVL9_SIZE; ++i) {
        const char c = Xmvl9[i];
        const char *at = c ? std::strchr(kChars, c) : nullptr;
        if (!at) {
            char line[64];
            std::snprintf(line, sizeof line, "Mayday: no Xmvl9[] mapping: %u\n", i);
            Rt_error(line);
            s.valueMap[i] = TVX_LOGIC_X;
            continue;
        }
        s.valueMap[i] = uint32_t(at - kChars);
    }
    s.mapBuilt = true;
}

uint64_t now()
{
    uint32_t high = 0;
    const uint32_t low = qtr_tf_getlongtime(&high);
    return (uint64_t(high) << 32) | low;
}

uint32_t hi(uint64_t t) { return uint32_t(t >> 32); }
uint32_t lo(uint64_t t) { return uint32_t(t); }

std::string text(const char *s) { return s ? s : ""; }

void error(const char *format, const std::string &a, const std::string &b = "")
{
    char line[512];
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str());
    Rt_error(line);
}

void argumentError(int arg, int type)
{
    char line[96];
    std::snprintf(line, sizeof line, "Invalid argument: %d (T:%d)\n", arg, type);
    Rt_error(line);
}

/* The name of a net argument: its last path component. */
std::string netName(QtrTaskInst *task, int arg)
{
    QtrNodeInfo info{};
    if (!qtr_tf_inodeinfo(arg, &info, task) || !info.symbol)
        return "";
    const char *dot = std::strrchr(info.symbol, '.');
    return dot ? dot + 1 : info.symbol;
}

uint32_t netWidth(QtrTaskInst *task, int arg)
{
    QtrNodeInfo info{};
    return qtr_tf_inodeinfo(arg, &info, task) ? uint32_t(info.vecSize) : 0;
}

/* ---- Set-up ------------------------------------------------------------------------------- */

void setAttribute(const RukInstance &r, const char *name, const char *value)
{
    uint32_t index = kNone;
    call(tvx()->tvx_Model_GetAttribute, r.id, name, &index);
    call(tvx()->tvx_Attribute_SetValue, r.id, index, value);
}

/* A port or bus of the model by name. */
struct PortRef {
    bool found;
    uint32_t lsb, msb;
};

PortRef findPort(const RukInstance &r, const std::string &name)
{
    uint32_t port = kNone;
    call(tvx()->tvx_Model_GetPort, r.id, name.c_str(), &port);
    if (port != kNone)
        return PortRef{true, port, port};
    uint32_t row = kNone;
    call(tvx()->tvx_ModelMap_NameGetRow, r.id, "BUS", name.c_str(), &row);
    if (row == kNone)
        return PortRef{false, 0, 0};
    uint32_t lsb = kNone, msb = kNone;
    call(tvx()->tvx_ModelMap_GetUnsignedValue, r.id, "BUS", "LSB_PortIndex", row, &lsb);
    call(tvx()->tvx_ModelMap_GetUnsignedValue, r.id, "BUS", "MSB_PortIndex", row, &msb);
    return PortRef{lsb != kNone && msb != kNone, lsb, msb};
}

/* Drivers of an out or io group: two unless the port's model-map Type is 1. */
int driversOf(const RukInstance &r, int netArg)
{
    const PortRef ref = findPort(r, netName(r.task, netArg));
    if (!ref.found)
        return 1;
    uint32_t type = kNone;
    call(tvx()->tvx_ModelMap_GetUnsignedValue, r.id, "Port", "Type", ref.lsb, &type);
    return type == 1 ? 1 : 2;
}

/* The groups from the first "attr" on.  A fault ends the list where it is. */
void parseGroups(RukInstance &r)
{
    QtrTaskInst *t = r.task;
    const int count = qtr_tf_inump(t);
    for (int a = 1; a <= count && !r.firstGroupArg; ++a)
        if (qtr_tf_itypep(a, t) == QTR_TF_STRING && text(qtr_tf_igetcstringp(a, t)) == "attr")
            r.firstGroupArg = a;
    if (!r.firstGroupArg)
        return;
    for (int a = r.firstGroupArg; a <= count;) {
        const int type = qtr_tf_itypep(a, t);
        if (type != QTR_TF_STRING) {
            argumentError(a, type);
            return;
        }
        const std::string word = text(qtr_tf_igetcstringp(a, t));
        const Keyword *kw = nullptr;
        for (const Keyword &k : kKeywords)
            if (word == k.text)
                kw = &k;
        if (!kw) {
            char line[160];
            std::snprintf(line, sizeof line, "Invalid argument: %d (S:%.100s)\n", a, word.c_str());
            Rt_error(line);
            return;
        }
        if (a + kw->args > count) {
            argumentError(count + 1, QTR_TF_NULLPARAM);
            return;
        }
        Group g{kw->kind, a, 0};
        int args = kw->args;
        if (kw->kind == GroupKind::Out || kw->kind == GroupKind::Io) {
            g.drivers = driversOf(r, a + 1);
            args += g.drivers - 1;
            if (a + args > count) {
                argumentError(count + 1, QTR_TF_NULLPARAM);
                return;
            }
        }
        r.groups.push_back(g);
        a += args + 1;
    }
}

void applyAttributes(const RukInstance &r)
{
    for (const Group &g : r.groups)
        if (g.kind == GroupKind::Attr)
            setAttribute(r, qtr_tf_igetcstringp(g.arg + 1, r.task), qtr_tf_igetcstringp(g.arg + 2, r.task));
}

/* The delay-range plus-arguments set the range when one is given with
 * +override_model_delays (the last of max, min, typ wins); the runtime's own delay
 * selection (typical unless the runtime was told otherwise) is set after them and so
 * has the last word. */
void applyDelayRange(const RukInstance &r)
{
    if (mc_scan_plusargs("override_model_delays")) {
        const char *range = nullptr;
        if (mc_scan_plusargs("maxdelays"))
            range = "MAX";
        if (mc_scan_plusargs("mindelays"))
            range = "MIN";
        if (mc_scan_plusargs("typdelays"))
            range = "TYP";
        if (range)
            setAttribute(r, "DelayRange", range);
    }
    switch (qtrGetDelaySet()) {
    case 1: setAttribute(r, "DelayRange", "MAX"); break;
    case 0: setAttribute(r, "DelayRange", "MIN"); break;
    default: setAttribute(r, "DelayRange", "TYP"); break;
    }
}

void bindWindow(RukInstance &r, const Group &g)
{
    const int netArg = g.arg + 1;
    const std::string name = netName(r.task, netArg);
    uint32_t window = kNone;
    call(tvx()->tvx_Model_GetWindow, r.id, name.c_str(), &window);
    if (window == kNone || window >= r.windowDesc.size()) {
        error("Could not get window \"%s\" for                           instance of model type %s\n", name,
              r.modelName);
        return;
    }
    WindowDesc w{netArg, window, 0, 0, 0, false, 0, false};
    call(tvx()->tvx_Window_GetWidth, r.id, window, &w.width);
    call(tvx()->tvx_Window_GetRank, r.id, window, &w.rank);
    call(tvx()->tvx_Window_GetAccess, r.id, window, &w.access);
    r.windowDesc[window] = int(r.windows.size());
    r.argWindow[size_t(netArg)] = int(r.windows.size());
    r.windows.push_back(w);
}

void bindPort(RukInstance &r, const Group &g)
{
    const int netArg = g.arg + 1;
    const PortRef ref = findPort(r, netName(r.task, netArg));
    if (!ref.found) {
        Rt_error("ruk_tavre has a port name that                               does not exist in the model \n");
        return;
    }
    const uint32_t width = (ref.lsb <= ref.msb ? ref.msb - ref.lsb : ref.lsb - ref.msb) + 1;
    if (width != netWidth(r.task, netArg)) {
        Rt_error("width of vector in template and model                                   dont match \n");
        return;
    }
    PortDesc d{};
    d.kind = g.kind;
    d.netArg = netArg;
    if (g.kind != GroupKind::In) {
        d.driverArg[0] = g.arg + 2;
        d.driverArg[1] = g.drivers == 2 ? g.arg + 3 : 0;
    }
    d.firstPort = ref.lsb;
    d.step = ref.lsb <= ref.msb ? 1 : -1;
    d.width = width;
    d.sent.assign(width, kNeverSent);
    d.driven.assign(width, TVX_LOGIC_X);
    const int index = int(r.ports.size());
    for (uint32_t bit = 0; bit < width; ++bit) {
        const uint32_t port = d.firstPort + uint32_t(d.step * int32_t(bit));
        if (port < r.portBit.size())
            r.portBit[port] = {index, bit};
    }
    if (g.kind != GroupKind::Out)
        r.argPort[size_t(netArg)] = index;
    r.ports.push_back(std::move(d));
}

/* ---- Values ------------------------------------------------------------------------------ */

/* The logic values of a port's net, bit 0 first. */
std::vector<uint32_t> readNet(const RukInstance &r, const PortDesc &d)
{
    std::vector<uint32_t> values(d.width, TVX_LOGIC_X);
    const QtrVec *pv = rukTavre_get_pval(r.task, d.netArg);
    if (!pv)
        return values;
    const bool strength = rukTavre_isStrengthVector(r.task, d.netArg) != 0;
    for (uint32_t bit = 0; bit < d.width; ++bit) {
        if (strength) {
            const uint8_t s = reinterpret_cast<const uint8_t *>(pv)[bit];
            values[bit] = s < QTR_XMVL9_SIZE ? state().valueMap[s] : TVX_LOGIC_X;
        } else {
            values[bit] = kScalarLogic[qtrVecBit(pv[bit / 32], bit % 32)];
        }
    }
    return values;
}

uint32_t portOf(const PortDesc &d, uint32_t bit) { return d.firstPort + uint32_t(d.step * int32_t(bit)); }

/* Sends every bit of the input and bidirectional ports, one by one. */
void sendAllInputs(RukInstance &r)
{
    for (PortDesc &d : r.ports) {
        if (d.kind == GroupKind::Out)
            continue;
        const std::vector<uint32_t> values = readNet(r, d);
        for (uint32_t bit = 0; bit < d.width; ++bit) {
            const uint32_t port = portOf(d, bit);
            call(tvx()->tvx_Model_SetPortValues, r.id, 1u, &port, &values[bit]);
            d.sent[bit] = values[bit];
        }
    }
}

/* A window text (most significant bit first) as window values, bit 0 first: a short
 * text leaves the upper bits 0, a long one is cut, and anything but 0, 1, x and z reads
 * as X. */
std::vector<uint32_t> windowValues(const char *bits, uint32_t width)
{
    std::vector<uint32_t> values(width, TVX_LOGIC_0);
    const size_t len = bits ? std::strlen(bits) : 0;
    for (uint32_t i = 0; i < width && i < len; ++i) {
        switch (bits[len - 1 - i]) {
        case '0': values[i] = TVX_LOGIC_0; break;
        case '1': values[i] = TVX_LOGIC_1; break;
        case 'z': case 'Z': values[i] = TVX_LOGIC_Z; break;
        default: values[i] = TVX_LOGIC_X; break;
        }
    }
    return values;
}

/* ---- Events ------------------------------------------------------------------------------ */

void nbaCallback(void *owner);

void propagateWindow(RukInstance &r, WindowDesc &w, uint32_t arrayIndex)
{
    const uint32_t index = w.rank ? arrayIndex : 0;
    const uint32_t *values = nullptr;
    call(tvx()->tvx_Window_GetValue, r.id, w.window, index, &values);
    if (values) {
        if (w.width == 1) {
            const uint32_t v = values[0];
            const uint8_t code = v == TVX_LOGIC_0 ? QTR_0 : v == TVX_LOGIC_1 ? QTR_1 : (v >= TVX_LOGIC_L && v <= TVX_LOGIC_Z) ? QTR_Z : QTR_X;
            rukTavre_propagate_scalar(r.task, w.netArg, code);
        } else {
            const uint32_t width = netWidth(r.task, w.netArg);
            std::vector<QtrVec> vec((width + 31) / 32, QtrVec{0, 0});
            for (uint32_t bit = 0; bit < width && bit < w.width; ++bit) {
                const uint32_t v = values[bit];
                const uint32_t mask = 1u << (bit % 32);
                if (v != TVX_LOGIC_0 && !(v >= TVX_LOGIC_L && v <= TVX_LOGIC_Z))
                    vec[bit / 32].val |= mask;
                if (v != TVX_LOGIC_0 && v != TVX_LOGIC_1)
                    vec[bit / 32].unk |= mask;
            }
            if (!vec.empty())
                rukTavre_propagate(r.task, w.netArg, vec.data());
        }
    }
    call(tvx()->tvx_Window_Release, r.id, w.window, index);
    w.updated = true;
    w.lastUpdate = now();
}

void applyWakeups(RukInstance &r)
{
    uint32_t count = 0;
    const uint32_t *high = nullptr, *low = nullptr;
    call(tvx()->tvx_Model_GetWakeupEvents, r.id, &count, &high, &low);
    for (uint32_t i = 0; i < count && low; ++i) {
        const uint32_t h = high ? high[i] : 0;
        if (h || low[i]) {
            qtr_tf_isetlongdelay(low[i], h, r.task);
        } else if (r.armedNba < 0) {
            qtr_tf_isetlongdelay(0, 0, r.task);
        } else if (!r.nba[r.armedNba].armed) {
            r.armedNba = 1 - r.armedNba;
            NBA_Semiler(&r.nba[r.armedNba]);
        }
    }
}

void driveVector(const RukInstance &r, const PortDesc &d)
{
    for (int k = 0; k < 2; ++k) {
        if (!d.driverArg[k])
            continue;
        std::vector<QtrVec> vec((d.width + 31) / 32, QtrVec{0, 0});
        for (uint32_t bit = 0; bit < d.width; ++bit) {
            const uint32_t v = d.driven[bit];
            qtrVecSetBit(vec[bit / 32], bit % 32, d.driverArg[1] ? kTwoDriverCode[v][k] : kOneDriverCode[v]);
        }
        rukTavre_propagate(r.task, d.driverArg[k], vec.data());
    }
}

void applyOutputs(RukInstance &r)
{
    uint32_t count = 0;
    const uint32_t *ports = nullptr, *values = nullptr, *high = nullptr, *low = nullptr, *types = nullptr;
    call(tvx()->tvx_Model_GetOutputEvents, r.id, &count, &ports, &values, &high, &low, &types);
    if (!ports || !values)
        return;
    std::vector<int> atOnce; /* vectors driven once after the loop */
    for (uint32_t i = 0; i < count; ++i) {
        /* A port that no group binds has nowhere to go. */
        if (ports[i] >= r.portBit.size() || r.portBit[ports[i]].first < 0)
            continue;
        const auto [index, bit] = r.portBit[ports[i]];
        PortDesc &d = r.ports[size_t(index)];
        if (!d.driverArg[0])
            continue;
        const uint32_t v = values[i] < TVX_LOGIC_COUNT ? values[i] : TVX_LOGIC_X;
        d.driven[bit] = v;
        const uint32_t dh = high ? high[i] : 0, dl = low ? low[i] : 0;
        if (dh || dl) {
            for (int k = 0; k < 2; ++k) {
                if (!d.driverArg[k])
                    continue;
                std::string bits;
                for (uint32_t b = d.width; b-- > 0;)
                    bits += d.driverArg[1] ? kTwoDriverText[d.driven[b]][k] : kOneDriverText[d.driven[b]];
                qtr_tf_istrdelputp(d.driverArg[k], int(d.width), 'b', bits.c_str(), dl, dh, r.task);
            }
        } else if (d.width == 1) {
            for (int k = 0; k < 2; ++k)
                if (d.driverArg[k])
                    rukTavre_propagate_scalar(r.task, d.driverArg[k],
                                              d.driverArg[1] ? kTwoDriverCode[v][k] : kOneDriverCode[v]);
        } else {
            bool listed = false;
            for (int j : atOnce)
                listed = listed || j == index;
            if (!listed)
                atOnce.push_back(index);
        }
    }
    for (int j : atOnce)
        driveVector(r, r.ports[size_t(j)]);
}

void applyWindows(RukInstance &r)
{
    uint32_t count = 0;
    const uint32_t *windows = nullptr, *indexes = nullptr;
    call(tvx()->tvx_Model_GetWindowEvents, r.id, &count, &windows, &indexes);
    if (!windows)
        return;
    /* Copied: propagating a window calls the session library, which may reuse its lists. */
    const std::vector<uint32_t> listed(windows, windows + count);
    const std::vector<uint32_t> elements = indexes ? std::vector<uint32_t>(indexes, indexes + count)
                                                   : std::vector<uint32_t>(count, 0);
    const uint64_t t = now();
    for (uint32_t i = 0; i < count; ++i) {
        if (listed[i] >= r.windowDesc.size() || r.windowDesc[listed[i]] < 0)
            continue;
        WindowDesc &w = r.windows[size_t(r.windowDesc[listed[i]])];
        if (w.updated && w.lastUpdate == t)
            continue;
        propagateWindow(r, w, elements[i]);
    }
}

void processEvents(RukInstance &r)
{
    uint32_t flags = 0;
    call(tvx()->tvx_Model_CheckEvents, r.id, &flags);
    if (flags & TVX_EVENT_WAKEUP)
        applyWakeups(r);
    if (flags & TVX_EVENT_OUTPUT)
        applyOutputs(r);
    if (flags & TVX_EVENT_WINDOW)
        applyWindows(r);
}

void evaluateNow(RukInstance &r)
{
    const uint64_t t = now();
    call(tvx()->tvx_Model_Evaluate, r.id, hi(t), lo(t));
    processEvents(r);
}

void nbaCallback(void *owner)
{
    auto *r = static_cast<RukInstance *>(owner);
    if (!r->task) {
        Rt_error("internal: no inst info for tavre_NBA callback\n");
        return;
    }
    if (r->dead)
        return;
    QtrTaskInst *saved = qtrSetCurrentTask(r->task);
    try {
        evaluateNow(*r);
    } catch (const std::bad_alloc &) {
        Rt_error("ruk_tavre: out of memory\n");
    }
    qtrSetCurrentTask(saved);
}

/* ---- The task call ------------------------------------------------------------------------ */

void createInstance()
{
    RukState &s = state();
    if (!s.mapBuilt)
        buildValueMap();
    s.instances.push_back(std::make_unique<RukInstance>());
    RukInstance &r = *s.instances.back();
    r.task = static_cast<QtrTaskInst *>(qtr_tf_getinstance());
    r.path = text(qtr_tf_mipname());
    qtr_tf_setworkarea(&r);
    Sinitnba(&r.nba[0], &r, nbaCallback, 0);
    Sinitnba(&r.nba[1], &r, nbaCallback, 0);
    if (!rukTavreBind()) {
        r.dead = true;
        return;
    }

    r.modelName = text(qtr_tf_getcstringp(1));
    call(tvx()->tvx_Session_CreateModel, r.modelName.c_str(), &r.id);
    if (r.id == kNone) {
        error("Could not create instance of model type %s\n", r.modelName);
        r.dead = true;
        return;
    }
    uint32_t hasNba = kNone;
    call(tvx()->tvx_ModelMap_GetUnsignedValue, r.id, "MODEL", "HasNBA", 0u, &hasNba);
    r.armedNba = hasNba == 0 || hasNba == kNone ? -1 : 0;
    setAttribute(r, "InstanceName", r.path.c_str());
    if (qtr_tf_typep(2) == QTR_TF_STRING && text(qtr_tf_getcstringp(2)) == "1") {
        const std::string command = "SetLogFile " + text(qtr_tf_getcstringp(3));
        call(tvx()->tvx_Model_Command, r.id, command.c_str());
    }

    uint32_t portCount = 0;
    call(tvx()->tvx_Model_GetPortCount, r.id, &portCount);
    r.portBit.assign(portCount, {-1, 0u});
    r.argPort.assign(size_t(qtr_tf_nump()) + 1, -1);
    r.argWindow.assign(size_t(qtr_tf_nump()) + 1, -1);
    parseGroups(r);
    applyAttributes(r);
    applyDelayRange(r);

    call(tvx()->tvx_Model_Initialize, r.id);
    uint32_t windowCount = 0;
    call(tvx()->tvx_Model_GetWindowCount, r.id, &windowCount);
    r.windowDesc.assign(windowCount, -1);
    r.listed = true;

    for (const Group &g : r.groups) {
        if (g.kind == GroupKind::Window)
            bindWindow(r, g);
        else if (g.kind != GroupKind::Attr)
            bindPort(r, g);
    }
    call(tvx()->tvx_Model_SetSimTimeUnit, r.id, int32_t(qtr_tf_gettimeunit()));
    sendAllInputs(r);

    qtr_tf_asynchon();
    const uint64_t t = now();
    call(tvx()->tvx_Model_DCEvaluate, r.id, hi(t), lo(t));
    processEvents(r);
}

/* ---- misctf ------------------------------------------------------------------------------ */

bool isControlArgument(const RukInstance &r, int n)
{
    return n <= qtr_tf_nump() && (!r.firstGroupArg || n < r.firstGroupArg);
}

/* The text of a command switch: argument 6, or RUK_TAVRE_CMD when there is none. */
std::string commandText(const RukInstance &r)
{
    if (isControlArgument(r, 6) && qtr_tf_typep(6) != QTR_TF_NULLPARAM)
        return text(qtr_tf_getcstringp(6));
    const std::string env = text(std::getenv("RUK_TAVRE_CMD"));
    io_printf("env-var RUK_TAVRE_CMD: %s\n", env.c_str());
    return env;
}

bool switchOn(const RukInstance &r, int n) { return isControlArgument(r, n) && qtr_tf_getp(n) == 1; }

void controlChanged(RukInstance &r)
{
    if (switchOn(r, 4)) {
        const std::string command = commandText(r);
        if (!command.empty())
            call(tvx()->tvx_Model_Command, r.id, command.c_str());
        qtr_tf_putp(4, 0);
    }
    if (switchOn(r, 5)) {
        const std::string command = commandText(r);
        if (!command.empty())
            call(tvx()->tvx_Session_Command, command.c_str());
        qtr_tf_putp(5, 0);
    }
    if (switchOn(r, 7)) {
        const std::string file = isControlArgument(r, 8) ? text(qtr_tf_getcstringp(8)) : "";
        if (file.empty())
            qtr_tf_warning("  mem$dump$file invalid, do$mem$dump ignored");
        else
            call(tvx()->tvx_Model_DumpMemory, r.id, file.c_str());
        qtr_tf_putp(7, 0);
    }
}

void argumentChanged(RukInstance &r, int n)
{
    if (n > 0 && size_t(n) < r.argPort.size() && r.argPort[size_t(n)] >= 0) {
        PortDesc &d = r.ports[size_t(r.argPort[size_t(n)])];
        if (!d.listed) {
            d.listed = true;
            r.changedPorts.push_back(r.argPort[size_t(n)]);
        }
    } else if (n > 0 && size_t(n) < r.argWindow.size() && r.argWindow[size_t(n)] >= 0) {
        WindowDesc &w = r.windows[size_t(r.argWindow[size_t(n)])];
        if (!w.listed) {
            w.listed = true;
            r.changedWindows.push_back(r.argWindow[size_t(n)]);
        }
    } else {
        controlChanged(r);
    }
    qtr_tf_synchronize();
}

/* The end of a time step: window deposits, then the changed input bits in one call. */
void synchronise(RukInstance &r)
{
    const uint64_t t = now();
    std::vector<int> windows;
    windows.swap(r.changedWindows);
    for (int i : windows) {
        WindowDesc &w = r.windows[size_t(i)];
        w.listed = false;
        /* A change this task made itself by propagating the window goes nowhere. */
        if (w.updated && w.lastUpdate == t)
            continue;
        const std::vector<uint32_t> values = windowValues(qtr_tf_strgetp(w.netArg, 'b'), w.width);
        if (w.access && !values.empty())
            call(tvx()->tvx_Window_SetValue, r.id, w.window, 0u, values.data());
    }
    std::vector<int> changed;
    changed.swap(r.changedPorts);
    std::vector<uint32_t> ports, values;
    for (int i : changed) {
        PortDesc &d = r.ports[size_t(i)];
        d.listed = false;
        const std::vector<uint32_t> current = readNet(r, d);
        for (uint32_t bit = 0; bit < d.width; ++bit) {
            if (current[bit] == d.sent[bit])
                continue;
            d.sent[bit] = current[bit];
            ports.push_back(portOf(d, bit));
            values.push_back(current[bit]);
        }
    }
    if (ports.empty())
        return;
    call(tvx()->tvx_Model_SetPortValues, r.id, uint32_t(ports.size()), ports.data(), values.data());
    evaluateNow(r);
}

template <typename Body>
int guarded(Body &&body)
{
    try {
        body();
    } catch (...) {
        Rt_error("ruk_tavre: out of memory\n");
    }
    return 0;
}

} // namespace

/* ---- Session messages ------------------------------------------------------------------ */

void rukTavreDrain(const tvx_EntryTable *table)
{
    if (!table)
        return;
    static const char *const kPrefix[TAVRE_MSG_KINDS] = {"Fatal: ", "Error: ", "Warning: ", "Note: "};
    while (table->tvx_Session_GetMessageStatus()) {
        const uint32_t severity = table->tvx_Message_GetSeverity();
        uint32_t lines = 0;
        const char **texts = nullptr;
        table->tvx_Message_GetText(&lines, &texts);
        std::string body;
        for (uint32_t i = 0; i < lines && texts; ++i)
            body += text(texts[i]) + "\n";
        table->tvx_Message_Release();
        /* Trace has no buffer of its own: it travels as a note. */
        const uint32_t kind = severity < TAVRE_MSG_KINDS ? severity : TAVRE_MSG_NOTE;
        if (TavreInterface())
            if (Kt51Instance *inst = getTavreInst(qtrCurrentContext()))
                if (Tavre_Message_Buff(&inst->msgs, kind, body.c_str()))
                    continue;
        const std::string line = kPrefix[kind] + body;
        if (kind <= TAVRE_MSG_ERROR)
            Rt_error(line.c_str());
        else if (kind == TAVRE_MSG_WARNING)
            qtrWarning(line.c_str());
        else
            io_printf("%s", line.c_str());
    }
}

/* ---- Binding ------------------------------------------------------------------------------- */

void rukTavreReportProvide(char *why, const char *fallback)
{
    if (why) {
        const size_t n = std::strlen(why);
        std::fprintf(stderr, "tvx_provide: %s%s", why, n && why[n - 1] == '\n' ? "" : "\n");
        std::free(why);
    } else {
        std::fputs(fallback, stderr);
    }
}

bool rukTavreBind(void)
{
    if (tvx_EP)
        return true;
    char *why = nullptr;
    if (tvx_provide(&why))
        return true;
    rukTavreReportProvide(why, "tvx_provide:Failure No memory\n");
    Rt_error("Incompatible TAVRE version, Model needs a higher version of libtavre to run\n");
    return false;
}

/* ---- Instances for the other tasks -------------------------------------------------------- */

RukInstance *rukFindInstance(const char *path)
{
    if (!path)
        return nullptr;
    std::vector<std::unique_ptr<RukInstance>> &all = state().instances;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->listed && !(*it)->dead && (*it)->path == path)
            return it->get();
    return nullptr;
}

uint32_t rukModelId(const RukInstance *inst) { return inst ? inst->id : kNone; }

void rukRestart(RukInstance *inst)
{
    if (!inst || inst->dead)
        return;
    QtrTaskInst *saved = qtrSetCurrentTask(inst->task);
    guarded([&] {
        /* The model starts again with its inputs unknown: give it what the nets hold. */
        sendAllInputs(*inst);
        const uint64_t t = now();
        call(tvx()->tvx_Model_DCEvaluate, inst->id, hi(t), lo(t));
        processEvents(*inst);
    });
    qtrSetCurrentTask(saved);
}

void rukPropagateWindow(RukInstance *inst, uint32_t window, uint32_t arrayIndex)
{
    if (!inst || inst->dead || window >= inst->windowDesc.size() || inst->windowDesc[window] < 0)
        return;
    guarded([&] { propagateWindow(*inst, inst->windows[size_t(inst->windowDesc[window])], arrayIndex); });
}

void rukTavreReset(void) { state().instances.clear(); }

/* ---- Task routines ------------------------------------------------------------------------ */

int ruk_tavre_init(int, int) { return guarded(buildValueMap); }

int ruk_tavre_call(int, int) { return guarded(createInstance); }

int ruk_tavre_misc(int, int reason, int paramvc)
{
    auto *r = static_cast<RukInstance *>(qtr_tf_getworkarea());
    if (!r || r->dead || r->id == kNone)
        return 0;
    return guarded([&] {
        switch (reason) {
        case QTR_REASON_PARAMVC: argumentChanged(*r, paramvc); break;
        case QTR_REASON_SYNCH: synchronise(*r); break;
        case QTR_REASON_REACTIVATE: evaluateNow(*r); break;
        default: break; /* finish and the rest: nothing */
        }
    });
}
