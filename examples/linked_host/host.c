/* The smallest complete host: it links the installed session library and runs kt51.
 *
 * Built against an installed prefix, with pkg-config or with the CMake package (see
 * CMakeLists.txt beside it), it calls the tvx_ functions directly, in the order every
 * host follows: begin, create, initialise, time unit, first port values, DC evaluation,
 * then the evaluation loop, release, end; and it drains the session messages after each
 * step.  Its bench holds RST high for 20 ns, toggles CLK every 5 ns and offers 0x41 on
 * PIN; it stops when kt51 raises HALT and prints POUT then.
 *     linked_host
 * The library tree is the one KVL_HOME names, or else the one installed with the library
 * (TAVRE_KVL_HOME, given when the host is built).
 */
#include <stdio.h>
#include <stdlib.h>

#include "tavre.h"

#define HALF_PERIOD 5000ull /* ps */
#define RESET_END 20000ull  /* ps */
#define END 1000000ull      /* ps: give up if HALT never comes */

static uint32_t model = TVX_MODEL_NONE;
static unsigned long long wakeups[64]; /* times the model asked to be evaluated at */
static unsigned wakeupCount;

/* Prints and releases every queued message; the number of Fatal and Error ones. */
static int DrainMessages(void)
{
    static const char *const severity[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    int failures = 0;
    while (tvx_Session_GetMessageStatus()) {
        uint32_t level = tvx_Message_GetSeverity(), code = tvx_Message_GetCode(), count = 0, i;
        const char **lines = NULL;
        tvx_Message_GetText(&count, &lines);
        printf("%s %u:", level < 5 ? severity[level] : "?", code);
        for (i = 0; i < count; ++i)
            printf("%s%s\n", i ? "    " : " ", lines[i]);
        failures += level <= TVX_SEVERITY_ERROR;
        tvx_Message_Release();
    }
    return failures;
}

static uint32_t Port(const char *name)
{
    uint32_t row = TVX_ROW_NONE;
    tvx_ModelMap_NameGetRow(model, "Port", name, &row);
    return row;
}

/* Evaluates at `now` (the DC evaluation when dc is set) and reads what the model reports:
 * output values into `value`, wake-up requests, which are delays from `now`, into
 * `wakeups`. */
static void Evaluate(unsigned long long now, int dc, uint32_t *value)
{
    uint32_t flags = 0, count = 0, i;
    if (dc)
        tvx_Model_DCEvaluate(model, (uint32_t)(now >> 32), (uint32_t)now);
    else
        tvx_Model_Evaluate(model, (uint32_t)(now >> 32), (uint32_t)now);
    tvx_Model_CheckEvents(model, &flags);
    if (flags & TVX_EVENT_OUTPUT) {
        const uint32_t *ports, *values, *delaysHigh, *delaysLow, *types;
        tvx_Model_GetOutputEvents(model, &count, &ports, &values, &delaysHigh, &delaysLow, &types);
        for (i = 0; i < count; ++i)
            if (ports[i] < 64)
                value[ports[i]] = values[i];
    }
    if (flags & TVX_EVENT_WAKEUP) {
        const uint32_t *high, *low;
        tvx_Model_GetWakeupEvents(model, &count, &high, &low);
        for (i = 0; i < count && wakeupCount < 64; ++i)
            wakeups[wakeupCount++] = now + (((unsigned long long)high[i] << 32) | low[i]);
    }
    if (flags & TVX_EVENT_WINDOW) {
        const uint32_t *windows, *indexes;
        tvx_Model_GetWindowEvents(model, &count, &windows, &indexes);
    }
}

int main(void)
{
    uint32_t ports[10], values[10], value[64], portCount = 0, b, pout = 0;
    uint32_t clk, rst, halt, pout0;
    unsigned long long now = 0, edge = HALF_PERIOD;

    tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "linked host");
#ifdef TAVRE_KVL_HOME
    if (!getenv("KVL_HOME"))
        tvx_Session_SetProductRoot(TAVRE_KVL_HOME);
#endif
    tvx_Session_CreateModel("kt51", &model);
    if (DrainMessages() || model == TVX_MODEL_NONE)
        return 1;
    tvx_Model_Initialize(model);
    tvx_Model_SetSimTimeUnit(model, -12); /* times and delays in ps (10^-12 s) */

    tvx_ModelMap_GetRowCount(model, "Port", &portCount);
    clk = Port("CLK"), rst = Port("RST"), halt = Port("HALT"), pout0 = Port("POUT[0]");
    if (portCount > 64 || clk >= portCount || rst >= portCount || halt >= portCount || pout0 + 8 > portCount)
        return 1;
    for (b = 0; b < portCount; ++b)
        value[b] = TVX_LOGIC_U;
    ports[0] = clk, values[0] = TVX_LOGIC_0;
    ports[1] = rst, values[1] = TVX_LOGIC_1;
    for (b = 0; b < 8; ++b) {
        char name[8];
        sprintf(name, "PIN[%u]", b);
        ports[2 + b] = Port(name), values[2 + b] = (0x41u >> b) & 1u; /* PIN[0] is bit 0 */
    }
    tvx_Model_SetPortValues(model, 10, ports, values);
    Evaluate(0, 1, value);
    if (DrainMessages())
        return 1;

    while (value[halt] != TVX_LOGIC_1 && now < END) {
        unsigned i;
        now = edge; /* the next clock edge or the earliest wake-up, whichever comes first */
        for (i = 0; i < wakeupCount; ++i)
            now = wakeups[i] < now ? wakeups[i] : now;
        for (i = 0; i < wakeupCount;) /* the wake-ups due now are served by this evaluation */
            if (wakeups[i] <= now)
                wakeups[i] = wakeups[--wakeupCount];
            else
                ++i;
        if (now == edge) {
            ports[0] = clk, values[0] = (uint32_t)(now / HALF_PERIOD % 2);
            ports[1] = rst, values[1] = TVX_LOGIC_0;
            tvx_Model_SetPortValues(model, now == RESET_END ? 2 : 1, ports, values);
            edge += HALF_PERIOD;
        }
        Evaluate(now, 0, value);
        if (DrainMessages())
            return 1;
    }
    for (b = 0; b < 8; ++b)
        pout |= (value[pout0 + b] == TVX_LOGIC_1) << b;
    printf("HALT at %llu ps, POUT=0x%02X\n", now, pout);

    tvx_Model_Release(model);
    tvx_Session_End();
    return DrainMessages() ? 1 : 0;
}
