/* An example host of the Tavre interface: a small simulator that runs one kt51 processor.
 *
 * It loads the session library from the library tree that KVL_HOME names
 * ($KVL_HOME/lib/x86_linux.lib/libtavre.so), binds the client entry table by name,
 * begins a logic session and creates an instance of the model kt51.  Its bench holds RST
 * high for the first 20 ns, toggles CLK every 5 ns, offers 0x41 on PIN, keeps IRQ low and
 * leaves PIO released.  The host evaluates the model whenever an input changes or a
 * wake-up the model asked for falls due, and prints over time what the model reports:
 * output changes, wake-up requests, the values of the registers (windows) it monitors,
 * and every session message it drained.  Ports and windows are found by name in the
 * model's model map.  Usage:
 *     KVL_HOME=<library tree> tavre_example_host [-model name] [-memory file] [nanoseconds]
 * -model creates another model than kt51 (with kt51's ports), -memory sets kt51's
 * MemoryFile attribute (the program is then read from that file name plus ".hex"), -unit
 * gives the model another time unit than ps (-12; the trace stays in ps), -map prints the
 * model's ports, windows and attributes instead of running it, and the number says how
 * long to run (default 320 ns).  A Fatal message stops the run.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tavre.h"

#define CLOCK_HALF_PERIOD 5000u /* ps */
#define RESET_END 20000u        /* ps */
#define PIN_VALUE 0x41u
#define MAX_WAKEUPS 128
#define MAX_SAME_TIME 1000

static const char *const names[TVX_EP_COUNT] = {TVX_EP_NAMES};
static tvx_EntryTable tvx;
static uint32_t model = TVX_MODEL_NONE;
static int unit = -12;  /* the model's time unit: a power of ten of seconds */
static int fatal;       /* a Fatal message was drained */

/* The model's ports: their count, the last value driven or reported for each, the ports
 * changed since the last trace line, and the ports the host drives. */
static uint32_t portCount;
static uint32_t *portValue;
static unsigned char *portChanged;
static uint32_t clk, rst, irq, pio, pin[8];

/* Wake-up times (ps) the model asked for, not yet reached. */
static unsigned long long wakeups[MAX_WAKEUPS];
static unsigned wakeupCount;

static const char *SeverityName(uint32_t severity)
{
    static const char *const text[] = {"Fatal", "Error", "Warning", "Note", "Trace"};
    return severity < 5 ? text[severity] : "?";
}

/* One trace line: the time, what is reported, and the values. */
static void Line(unsigned long long time, const char *what, const char *values)
{
    size_t length = strlen(values);
    while (length && values[length - 1] == ' ')
        --length;
    printf("%12llu  %-10s%.*s\n", time, what, (int)length, values);
}

/* Prints and releases every queued session message; at a time of the trace, or before
 * the trace starts when time is null.  Registered messages of a model have code 0. */
static void DrainMessages(const unsigned long long *time)
{
    while (tvx.tvx_Session_GetMessageStatus()) {
        uint32_t severity = tvx.tvx_Message_GetSeverity();
        uint32_t code = tvx.tvx_Message_GetCode();
        uint32_t count = 0, i;
        const char **lines = NULL;
        char head[32];
        tvx.tvx_Message_GetText(&count, &lines);
        if (code)
            snprintf(head, sizeof head, "%s %u:", SeverityName(severity), code);
        else
            snprintf(head, sizeof head, "%s:", SeverityName(severity));
        for (i = 0; i < count || i == 0; ++i) {
            const char *text = i < count ? lines[i] : "";
            if (!time)
                printf("  %s %s\n", i ? "   " : head, text);
            else if (i == 0)
                printf("%12llu  %-10s%s %s\n", *time, "message", head, text);
            else
                printf("%24s%s\n", "", text);
        }
        fatal = fatal || severity == TVX_SEVERITY_FATAL;
        tvx.tvx_Message_Release();
    }
}

/* The row of Name in one of the model's tables (TVX_ROW_NONE when it has none). */
static uint32_t Row(const char *table, const char *name)
{
    uint32_t row = TVX_ROW_NONE;
    tvx.tvx_ModelMap_NameGetRow(model, table, name, &row);
    return row;
}

static uint32_t Cell(const char *table, const char *field, uint32_t row)
{
    uint32_t value = TVX_ROW_NONE;
    tvx.tvx_ModelMap_GetUnsignedValue(model, table, field, row, &value);
    return value;
}

static const char *Text(const char *table, const char *field, uint32_t row)
{
    const char *text = NULL;
    tvx.tvx_ModelMap_GetStringValue(model, table, field, row, &text);
    return text ? text : "?";
}

/* Appends a value of `width` logic values (bit 0 first) to `out`: hexadecimal when every
 * bit is 0 or 1, else one character per bit, most significant first. */
static void AppendValue(char *out, size_t size, const uint32_t *bits, uint32_t width)
{
    static const char logic[] = "01XLHWZUD";
    size_t used = strlen(out);
    unsigned long long value = 0;
    uint32_t b;
    int known = width <= 64;
    for (b = 0; b < width; ++b) {
        known = known && bits[b] <= 1;
        if (bits[b] == 1 && b < 64)
            value |= 1ull << b;
    }
    if (known) {
        snprintf(out + used, size - used, "%0*llX", (int)((width + 3) / 4), value);
        return;
    }
    for (b = width; b-- > 0 && used + 1 < size; ++used)
        out[used] = bits[b] < 9 ? logic[bits[b]] : '?';
    out[used] = '\0';
}

/* Appends "NAME=value " for each changed port and clears the marks;
 * the bits of a bus are shown together as the bus's value. */
static void AppendChangedPorts(char *out, size_t size)
{
    uint32_t port, bus, lsb, msb, p, bits[64];
    for (port = 0; port < portCount; ++port) {
        if (!portChanged[port])
            continue;
        bus = Cell("Port", "BusIndex", port);
        lsb = bus == TVX_ROW_NONE ? port : Cell("Bus", "LSB_PortIndex", bus);
        msb = bus == TVX_ROW_NONE ? port : Cell("Bus", "MSB_PortIndex", bus);
        if (lsb > msb || msb >= portCount || msb - lsb >= 64)
            lsb = msb = port, bus = TVX_ROW_NONE;
        for (p = lsb; p <= msb; ++p) {
            bits[p - lsb] = portValue[p];
            portChanged[p] = 0;
        }
        snprintf(out + strlen(out), size - strlen(out), "%s=",
                 bus == TVX_ROW_NONE ? Text("Port", "Name", port) : Text("Bus", "Name", bus));
        AppendValue(out, size, bits, msb - lsb + 1);
        strncat(out, " ", size - strlen(out) - 1);
    }
}

static void AddWakeup(unsigned long long at)
{
    unsigned i;
    for (i = 0; i < wakeupCount; ++i)
        if (wakeups[i] == at)
            return;
    if (wakeupCount < MAX_WAKEUPS)
        wakeups[wakeupCount++] = at;
}

/* Removes the wake-ups due at `now`; 1 when there was one. */
static int TakeWakeup(unsigned long long now)
{
    unsigned i;
    int due = 0;
    for (i = 0; i < wakeupCount;) {
        if (wakeups[i] <= now) {
            wakeups[i] = wakeups[--wakeupCount];
            due = 1;
        } else {
            ++i;
        }
    }
    return due;
}

static unsigned long long NextWakeup(void)
{
    unsigned long long next = ~0ull;
    unsigned i;
    for (i = 0; i < wakeupCount; ++i)
        if (wakeups[i] < next)
            next = wakeups[i];
    return next;
}

/* Times in ps to the model's unit, and back. */
static unsigned long long ToModel(unsigned long long ps)
{
    int e;
    for (e = unit; e < -12; ++e)
        ps *= 10;
    for (e = unit; e > -12; --e)
        ps /= 10;
    return ps;
}

static unsigned long long FromModel(unsigned long long time)
{
    int e;
    for (e = unit; e < -12; ++e)
        time /= 10;
    for (e = unit; e > -12; --e)
        time *= 10;
    return time;
}

/* Evaluates the model at `now` (the DC evaluation at time 0) and prints what it reports. */
static void Evaluate(unsigned long long now, int dc)
{
    uint32_t flags = 0, count = 0, i;
    unsigned long long time = ToModel(now); /* 64 bits, passed as two words: high, low */
    char text[512];
    if (dc)
        tvx.tvx_Model_DCEvaluate(model, (uint32_t)(time >> 32), (uint32_t)time);
    else
        tvx.tvx_Model_Evaluate(model, (uint32_t)(time >> 32), (uint32_t)time);
    tvx.tvx_Model_CheckEvents(model, &flags);

    if (flags & TVX_EVENT_OUTPUT) {
        const uint32_t *ports, *values, *delaysHigh, *delaysLow, *types;
        tvx.tvx_Model_GetOutputEvents(model, &count, &ports, &values, &delaysHigh, &delaysLow, &types);
        for (i = 0; i < count; ++i) {
            if (ports[i] < portCount) {
                portValue[ports[i]] = values[i];
                portChanged[ports[i]] = 1;
            }
        }
        text[0] = '\0';
        AppendChangedPorts(text, sizeof text);
        Line(now, "outputs", text);
    }
    if (flags & TVX_EVENT_WINDOW) {
        const uint32_t *windows, *indexes;
        tvx.tvx_Model_GetWindowEvents(model, &count, &windows, &indexes);
        text[0] = '\0';
        for (i = 0; i < count; ++i) {
            const uint32_t *value = NULL;
            uint32_t width = Cell("Window", "Width", windows[i]);
            tvx.tvx_Window_GetValue(model, windows[i], indexes[i], &value);
            snprintf(text + strlen(text), sizeof text - strlen(text), "%s=", Text("Window", "Name", windows[i]));
            if (value && width <= 64)
                AppendValue(text, sizeof text, value, width);
            strncat(text, " ", sizeof text - strlen(text) - 1);
            tvx.tvx_Window_Release(model, windows[i], indexes[i]);
        }
        Line(now, "registers", text);
    }
    if (flags & TVX_EVENT_WAKEUP) {
        const uint32_t *high, *low;
        tvx.tvx_Model_GetWakeupEvents(model, &count, &high, &low);
        text[0] = '\0';
        for (i = 0; i < count; ++i) {
            /* A wake-up is a delay from the time of this evaluation, in the model's unit. */
            unsigned long long delay = FromModel(((unsigned long long)(high ? high[i] : 0) << 32) | low[i]);
            snprintf(text + strlen(text), sizeof text - strlen(text), "%sat %llu (in %llu)", i ? ", " : "",
                     now + delay, delay);
            AddWakeup(now + delay);
        }
        Line(now, "wake-up", text);
    }
    DrainMessages(&now);
}

/* Sets `count` ports to their values; shows those from index `shown` on. */
static void Drive(unsigned long long now, uint32_t count, const uint32_t *ports, const uint32_t *values,
                  uint32_t shown)
{
    char text[256] = "";
    uint32_t i;
    tvx.tvx_Model_SetPortValues(model, count, ports, values);
    for (i = 0; i < count; ++i) {
        portValue[ports[i]] = values[i];
        portChanged[ports[i]] = i >= shown;
    }
    if (shown >= count)
        return;
    AppendChangedPorts(text, sizeof text);
    Line(now, "inputs", text);
}

static int Bind(const char *home)
{
    int (*getFunction)(const char *, uint32_t, const char *const *, uint32_t, tvx_Function *, char **);
    char *error = NULL;
    char *path = malloc(strlen(home) + sizeof "/" TVX_PLATFORM_LIBDIR "/libtavre.so");
    void *library;
    if (!path)
        return 0;
    sprintf(path, "%s/%s/libtavre.so", home, TVX_PLATFORM_LIBDIR);
    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        free(path);
        return 0;
    }
    *(void **)(&getFunction) = dlsym(library, "tvx_Session_GetFunction");
    if (!getFunction) {
        fprintf(stderr, "%s has no tvx_Session_GetFunction\n", path);
        free(path);
        return 0;
    }
    if (getFunction(TVX_INTERFACE_VERSION, TVX_EP_COUNT, names, TVX_EP_COUNT, (tvx_Function *)&tvx, &error)) {
        fprintf(stderr, "binding failed:\n%s", error ? error : "");
        free(error);
        free(path);
        return 0;
    }
    printf("Bound %u functions of %s by name.\n", (unsigned)TVX_EP_COUNT, path);
    free(path);
    return 1;
}

/* Prints the model's ports, buses, windows and attributes from its model map. */
static void PrintMap(void)
{
    static const char *const direction[] = {"in", "out", "inout"};
    uint32_t count = 0, row, bus;
    tvx.tvx_ModelMap_GetRowCount(model, "Port", &count);
    printf("Ports (index, name, direction, bus):\n");
    for (row = 0; row < count; ++row) {
        uint32_t d = Cell("Port", "Direction", row);
        bus = Cell("Port", "BusIndex", row);
        printf("  %2u  %-8s %-5s %s\n", row, Text("Port", "Name", row), d < 3 ? direction[d] : "?",
               bus == TVX_ROW_NONE ? "" : Text("Bus", "Name", bus));
    }
    tvx.tvx_ModelMap_GetRowCount(model, "Bus", &count);
    printf("Buses (name, ports from the least significant bit to the most):\n");
    for (row = 0; row < count; ++row)
        printf("  %-8s %u..%u\n", Text("Bus", "Name", row), Cell("Bus", "LSB_PortIndex", row),
               Cell("Bus", "MSB_PortIndex", row));
    tvx.tvx_ModelMap_GetRowCount(model, "Window", &count);
    printf("Windows (index, name, width, elements, description):\n");
    for (row = 0; row < count; ++row)
        printf("  %2u  %-6s %2u  %2u  %s\n", row, Text("Window", "Name", row), Cell("Window", "Width", row),
               Cell("Window", "Rank", row) ? Cell("Window", "ArraySize", row) : 1u,
               Text("Window", "Description", row));
    tvx.tvx_ModelMap_GetRowCount(model, "Attribute", &count);
    printf("Attributes (index, name, default):\n");
    for (row = 0; row < count; ++row)
        printf("  %2u  %-14s\"%s\"\n", row, Text("Attribute", "Name", row), Text("Attribute", "Value", row));
}

/* Sets the attribute Name (found by name in the model map) to Value. */
static void SetAttribute(const char *name, const char *value)
{
    uint32_t row = Row("Attribute", name);
    tvx.tvx_Attribute_SetValue(model, row, value);
    printf("Attribute %s (%u) = \"%s\".\n", name, row, value);
}

/* Finds the ports the bench drives and switches on the monitoring of every register
 * (each window that is a single value).  0 when the model lacks a port. */
static int Prepare(void)
{
    uint32_t windows = 0, w, b;
    char name[16];
    char monitored[256] = "";
    tvx.tvx_ModelMap_GetRowCount(model, "Port", &portCount);
    portValue = calloc(portCount ? portCount : 1, sizeof *portValue);
    portChanged = calloc(portCount ? portCount : 1, 1);
    if (!portValue || !portChanged)
        return 0;
    for (w = 0; w < portCount; ++w)
        portValue[w] = TVX_LOGIC_U;
    clk = Row("Port", "CLK");
    rst = Row("Port", "RST");
    irq = Row("Port", "IRQ");
    pio = Row("Port", "PIO");
    for (b = 0; b < 8; ++b) {
        sprintf(name, "PIN[%u]", b);
        pin[b] = Row("Port", name);
        if (pin[b] == TVX_ROW_NONE)
            return 0;
    }
    if (clk == TVX_ROW_NONE || rst == TVX_ROW_NONE || irq == TVX_ROW_NONE || pio == TVX_ROW_NONE)
        return 0;

    tvx.tvx_ModelMap_GetRowCount(model, "Window", &windows);
    for (w = 0; w < windows; ++w) {
        if (Cell("Window", "Rank", w) != 0)
            continue;
        tvx.tvx_Window_SetMonitorMode(model, w, 0, 1);
        strncat(monitored, " ", sizeof monitored - strlen(monitored) - 1);
        strncat(monitored, Text("Window", "Name", w), sizeof monitored - strlen(monitored) - 1);
    }
    printf("Monitoring the registers%s.\n", monitored);
    return 1;
}

int main(int argc, char **argv)
{
    const char *home = getenv("KVL_HOME");
    const char *name = "kt51", *memoryFile = NULL;
    int mapOnly = 0;
    unsigned long long until = 320000, now = 0, nextEdge = CLOCK_HALF_PERIOD;
    unsigned sameTime = 0;
    uint32_t ports[13], values[13], b;
    int a;

    setvbuf(stdout, NULL, _IOLBF, 0); /* the trace and the errors on stderr stay in order */
    for (a = 1; a < argc; ++a) {
        if (strcmp(argv[a], "-model") == 0 && a + 1 < argc)
            name = argv[++a];
        else if (strcmp(argv[a], "-memory") == 0 && a + 1 < argc)
            memoryFile = argv[++a];
        else if (strcmp(argv[a], "-unit") == 0 && a + 1 < argc)
            unit = atoi(argv[++a]);
        else if (strcmp(argv[a], "-map") == 0)
            mapOnly = 1;
        else if (argv[a][0] >= '0' && argv[a][0] <= '9' && a + 1 == argc)
            until = strtoull(argv[a], NULL, 10) * 1000;
        else
            home = NULL;
    }
    if (!home || !*home) {
        fprintf(stderr, "usage: KVL_HOME=<library tree> %s [-model name] [-memory file] [-unit exponent] [-map]\n"
                        "       [nanoseconds to run]\n",
                argv[0]);
        return 2;
    }
    if (!Bind(home))
        return 1;

    printf("tvx_Session_Begin: a logic session of \"example host\"\n");
    tvx.tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "example host");
    DrainMessages(NULL);
    tvx.tvx_Session_CreateModel(name, &model);
    DrainMessages(NULL);
    if (model == TVX_MODEL_NONE) {
        fprintf(stderr, "%s could not be created\n", name);
        tvx.tvx_Session_End();
        DrainMessages(NULL);
        return 1;
    }
    printf("tvx_Session_CreateModel: %s is model %u.\n", name, model);
    if (mapOnly) {
        PrintMap();
        tvx.tvx_Model_Release(model);
        tvx.tvx_Session_End();
        DrainMessages(NULL);
        return 0;
    }
    if (memoryFile)
        SetAttribute("MemoryFile", memoryFile);
    tvx.tvx_Model_Initialize(model);
    tvx.tvx_Model_SetSimTimeUnit(model, unit); /* -12: times and delays in ps */
    if (!Prepare()) {
        fprintf(stderr, "kt51 lacks a port of the bench\n");
        return 1;
    }
    DrainMessages(NULL);
    printf("Bench: CLK toggles every %u ns (edges not shown), RST high until %u ns, PIN = 0x%02X.\n\n",
           CLOCK_HALF_PERIOD / 1000, RESET_END / 1000, PIN_VALUE);
    printf("%12s  %-10s%s\n", "time (ps)", "what", "values");

    ports[0] = clk, values[0] = TVX_LOGIC_0;
    ports[1] = rst, values[1] = TVX_LOGIC_1;
    ports[2] = irq, values[2] = TVX_LOGIC_0;
    ports[3] = pio, values[3] = TVX_LOGIC_Z;
    for (b = 0; b < 8; ++b)
        ports[4 + b] = pin[b], values[4 + b] = (PIN_VALUE >> b) & 1u;
    Drive(0, 12, ports, values, 0);
    Evaluate(0, 1);

    for (;;) {
        unsigned long long wake = NextWakeup(), last = now;
        uint32_t count = 0;
        now = wake < nextEdge ? wake : nextEdge;
        if (now > until)
            break;
        if (fatal) {
            printf("\nStopped by a Fatal message.\n");
            break;
        }
        /* A model that keeps asking to run again at the same time would hold time still. */
        sameTime = now == last ? sameTime + 1 : 0;
        if (sameTime == MAX_SAME_TIME) {
            printf("\nThe model asked for %u evaluations at %llu ps; stopped.\n", MAX_SAME_TIME, now);
            break;
        }
        if (now == nextEdge) {
            ports[0] = clk, values[0] = (uint32_t)((now / CLOCK_HALF_PERIOD) % 2);
            count = 1;
            if (now == RESET_END)
                ports[1] = rst, values[1] = TVX_LOGIC_0, count = 2;
            nextEdge += CLOCK_HALF_PERIOD;
        }
        TakeWakeup(now);
        if (count)
            Drive(now, count, ports, values, 1); /* the clock edges go unprinted */
        Evaluate(now, 0);
    }
    if (now > until)
        printf("\nStopped at %llu ps.\n", until);
    printf("tvx_Model_Release and tvx_Session_End.\n");
    tvx.tvx_Model_Release(model);
    DrainMessages(NULL);
    tvx.tvx_Session_End();
    DrainMessages(NULL);
    free(portValue);
    free(portChanged);
    return fatal ? 1 : 0;
}
