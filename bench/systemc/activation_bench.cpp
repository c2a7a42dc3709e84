// The SystemC adaptor's cost per activation: a kt51 module derived from ZSC_TavreModel
// against a hand-written SystemC module that makes the same session-library calls.
//
// An activation is one edge of the module's clock: the module sends the clock and the
// inputs that changed, evaluates kt51 at its tick, reads the events, drives the outputs
// and evaluates the wake-ups that fall due within 4999 ticks (kt51's clock-to-output
// delays and its zero-delay re-evaluations), as the example program does.  RST is held
// high for the first 2 cycles of every 24, so that kt51's program runs again and again.
//
// Adaptor toggles the adaptor module's clock, HandWritten the hand-written module's;
// KernelOnly toggles the clock of a module that does nothing, the share of SystemC's own
// scheduling in both.  The session library runs with debug, statistics, trace and
// profile off.  The kt51 instances of a process share one runtime and SystemC elaborates
// once, so each side runs in a child process with only its own module; the sides
// alternate in rounds (the order turning from round to round), each child warms up
// before it measures ten blocks and reports their median, and a ratio is the median of
// the per-round ratios.  All run in a
// fresh temporary directory, where they lay out the library tree.
//
// Environment: TAVRE_BENCH_ROUNDS (default 9), TAVRE_BENCH_ACTIVATIONS (default 200000).

#include "fresh_dir.h"
#include "kt51_module.h"
#include "library_tree.h"
#include "tvx_tavre_option2.h"
#include "zsc_TavreSession.h"

#include <systemc>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace sc_core;
using sc_dt::sc_logic;

namespace {

constexpr unsigned kHorizon = 4999;
constexpr unsigned kEdgesPerProgram = 48, kResetEdges = 4;

/* The same calls, written out for kt51's ports: no descriptions, no lists, one array. */
class HandWrittenKt51 : public sc_module, public Kt51Ports {
public:
    SC_HAS_PROCESS(HandWrittenKt51);
    explicit HandWrittenKt51(sc_module_name name) : sc_module(name), tvx_(*tvx_EP)
    {
        Check(tvx_.tvx_Session_CreateModel("kt51", &id_));
        Check(tvx_.tvx_Model_Initialize(id_));
        int32_t unit = 0;
        Check(tvx_.tvx_Model_GetMaxSimTimeUnit(id_, &unit));
        Check(tvx_.tvx_Model_SetSimTimeUnit(id_, unit));
        Check(tvx_.tvx_Constraint_SetMode(id_, 0xFFFFFFFFu, 0));
        clk_ = Port("CLK");
        in_[0] = {&RST, Port("RST")};
        in_[1] = {&IRQ, Port("IRQ")};
        for (unsigned b = 0; b < 8; ++b) {
            in_[2 + b] = {&PIN[b], Port("PIN[" + std::to_string(b) + "]")};
            out_[Port("POUT[" + std::to_string(b) + "]")] = &POUT[b];
        }
        out_[Port("SYNC")] = &SYNC;
        out_[Port("TMR")] = &TMR;
        out_[Port("HALT")] = &HALT;
        pio_ = Port("PIO");
        out_[pio_] = &PIO;
        SC_METHOD(Evaluate);
        sensitive << CLK;
        dont_initialize();
    }
    ~HandWrittenKt51() override { Check(tvx_.tvx_Model_Release(id_)); }

    void Evaluate()
    {
        static const uint32_t fromLogic[4] = {TVX_LOGIC_0, TVX_LOGIC_1, TVX_LOGIC_Z, TVX_LOGIC_X};
        uint32_t ports[12], values[12], n = 0;
        ports[n] = clk_;
        values[n++] = CLK.read() ? TVX_LOGIC_1 : TVX_LOGIC_0;
        for (Input &in : in_) {
            const uint32_t v = fromLogic[in.port->read().value() & 3];
            if (v != in.last) {
                ports[n] = in.id;
                values[n++] = in.last = v;
            }
        }
        const uint32_t pio = fromLogic[PIO.read().value() & 3];
        if (pio != pioLast) {
            ports[n] = pio_;
            values[n++] = pioLast = pio;
        }
        Check(tvx_.tvx_Model_SetPortValues(id_, n, ports, values));
        At(first_);
        first_ = false;
        const uint64_t limit = tick_ + kHorizon;
        while (!wakeups_.empty()) {
            const auto [due, askedBy] = *wakeups_.begin();
            if (due > limit)
                break;
            wakeups_.erase(wakeups_.begin());
            if (askedBy < evaluations_ && due <= tick_)
                continue;
            tick_ = due;
            At(false);
        }
        ++tick_;
    }

private:
    struct Input {
        sc_in<sc_logic> *port = nullptr;
        uint32_t id = 0, last = TVX_LOGIC_COUNT;
    };

    void Check(int pending)
    {
        while (pending && tvx_.tvx_Session_GetMessageStatus())
            tvx_.tvx_Message_Release();
    }

    uint32_t Port(const std::string &name)
    {
        uint32_t row = TVX_ROW_NONE;
        Check(tvx_.tvx_ModelMap_NameGetRow(id_, "Port", name.c_str(), &row));
        return row;
    }

    /* One evaluation at the tick and its events. */
    void At(bool dc)
    {
        ++evaluations_;
        const uint32_t high = uint32_t(tick_ >> 32), low = uint32_t(tick_);
        Check(dc ? tvx_.tvx_Model_DCEvaluate(id_, high, low) : tvx_.tvx_Model_Evaluate(id_, high, low));
        uint32_t flags = 0, count = 0;
        Check(tvx_.tvx_Model_CheckEvents(id_, &flags));
        if (flags & TVX_EVENT_OUTPUT) {
            const uint32_t *ports, *values, *high, *low, *types;
            Check(tvx_.tvx_Model_GetOutputEvents(id_, &count, &ports, &values, &high, &low, &types));
            for (uint32_t i = 0; i < count; ++i)
                if (ports[i] < kKt51Ports && out_[ports[i]])
                    out_[ports[i]]->write(ZSC_SCPortToTVXPort::LogicFromModel(values[i]));
        }
        if (flags & TVX_EVENT_WAKEUP) {
            const uint32_t *high = nullptr, *low = nullptr;
            Check(tvx_.tvx_Model_GetWakeupEvents(id_, &count, &high, &low));
            for (uint32_t i = 0; i < count; ++i)
                wakeups_[tick_ + (uint64_t(high[i]) << 32 | low[i])] = evaluations_;
        }
    }

    const tvx_EntryTable &tvx_;
    uint32_t id_ = TVX_MODEL_NONE;
    uint32_t clk_ = 0, pio_ = 0, pioLast = TVX_LOGIC_COUNT;
    Input in_[10];
    sc_inout<sc_logic> *out_[kKt51Ports] = {};
    std::map<uint64_t, uint64_t> wakeups_;
    uint64_t tick_ = 0, evaluations_ = 0;
    bool first_ = true;
};

class Idle : public sc_module {
public:
    sc_in<bool> CLK{"CLK"};
    SC_HAS_PROCESS(Idle);
    explicit Idle(sc_module_name name) : sc_module(name)
    {
        SC_METHOD(Evaluate);
        sensitive << CLK;
        dont_initialize();
    }
    void Evaluate() {}
};

/* The signals of one kt51 module and the bench that drives them. */
struct Bench : Kt51Signals {
    Bench() : clk("bench_clk") {}

    void Connect(Kt51Ports &ports)
    {
        ports.CLK(clk);
        Kt51Signals::Connect(ports);
    }

    /* One edge of the clock, RST high at the start of every program run. */
    void Edge()
    {
        rst.write(sc_logic(edges % kEdgesPerProgram < kResetEdges ? '1' : '0'));
        clk.write(!clk.read());
        ++edges;
        sc_start(1, SC_NS);
    }

    sc_signal<bool> clk;
    uint64_t edges = 0;
};

/* One module of its own in the process: the kt51 instances of a process share one
 * runtime, whose time the instance evaluated last moves on, so a second module would
 * start behind it. */
enum class Module { Adaptor, HandWritten, KernelOnly };

class World {
public:
    explicit World(Module module)
    {
        if (module == Module::KernelOnly) {
            idle_ = std::make_unique<Idle>("idle");
            idle_->CLK(bench_.clk);
        } else {
            LayOutLibrary();
            if (module == Module::Adaptor) {
                adaptor_ = std::make_unique<Kt51Module>("adaptor", "kt51", kHorizon);
                bench_.Connect(*adaptor_);
            } else {
                /* The program's session, which the adaptor's modules begin themselves. */
                session_ = std::make_unique<ZSC_TavreSession>(1);
                handWritten_ = std::make_unique<HandWrittenKt51>("hand_written");
                bench_.Connect(*handWritten_);
            }
        }
        sc_start(SC_ZERO_TIME);
    }

    Bench &bench() { return bench_; }

private:
    static void LayOutLibrary()
    {
        tavre_test::LibraryTree tree;
        tree.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
        tavre_test::MdlFile kt51;
        kt51.LibraryFile = "kt51.so";
        kt51.EntrySymbol = "vx_kt5101000";
        tree.PlaceLibrary(KT51_SO, tree.InstallModel("kt51", "01000", kt51), "kt51.so");
        tree.WriteRootKvl({tavre_test::KvlModLine("kt51", "01000")});
        setenv("KVL_HOME", tree.Root().c_str(), 1);
        zsc_session_set_output(nullptr);
    }

    Bench bench_;
    std::unique_ptr<ZSC_TavreSession> session_;
    std::unique_ptr<Kt51Module> adaptor_;
    std::unique_ptr<HandWrittenKt51> handWritten_;
    std::unique_ptr<Idle> idle_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* Seconds per activation of a module of its own after a warm-up: the median of ten
 * blocks, which a burst of other work on the machine moves least. */
double MeasureInChild(Module module, uint64_t activations)
{
    World world(module);
    Bench &bench = world.bench();
    for (uint64_t i = 0; i < activations / 10 + 100; ++i)
        bench.Edge();
    const uint64_t block = activations / 10 + 1;
    std::vector<double> blocks;
    for (int b = 0; b < 10; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < block; ++i)
            bench.Edge();
        const auto end = std::chrono::steady_clock::now();
        blocks.push_back(std::chrono::duration<double>(end - start).count() / double(block));
    }
    return Median(blocks);
}

uint64_t EnvNumber(const char *name, uint64_t fallback)
{
    const char *text = std::getenv(name);
    const long long value = text ? std::strtoll(text, nullptr, 10) : 0;
    return value > 0 ? uint64_t(value) : fallback;
}

/* Runs one side in a child process; its seconds per activation, or a negative value. */
double RunSide(Module module, uint64_t activations)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        close(fds[0]);
        const double seconds = MeasureInChild(module, activations);
        const bool written = write(fds[1], &seconds, sizeof seconds) == ssize_t(sizeof seconds);
        std::fflush(nullptr);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != ssize_t(sizeof seconds))
        seconds = -1;
    close(fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds;
}

} // namespace

int sc_main(int, char *[]) { return 0; }

int main()
{
    if (!tavre_bench::EnterFreshDirectory("tavre_zsc_bench_"))
        return 1;
    setenv("SYSTEMC_DISABLE_COPYRIGHT_MESSAGE", "1", 1);
    unsetenv("KVL_COMMAND");
    const uint64_t rounds = EnvNumber("TAVRE_BENCH_ROUNDS", 9);
    const uint64_t activations = EnvNumber("TAVRE_BENCH_ACTIVATIONS", 200000);
    const std::pair<const char *, Module> sides[] = {
        {"Adaptor", Module::Adaptor}, {"HandWritten", Module::HandWritten}, {"KernelOnly", Module::KernelOnly}};
    constexpr size_t kSides = sizeof sides / sizeof sides[0];
    std::vector<double> times[kSides];
    for (uint64_t r = 0; r < rounds; ++r)
        for (size_t k = 0; k < kSides; ++k) {
            const size_t i = (k + r) % kSides;
            const double seconds = RunSide(sides[i].second, activations);
            if (seconds <= 0) {
                std::fprintf(stderr, "%s: the child process failed\n", sides[i].first);
                return 1;
            }
            times[i].push_back(seconds);
        }
    std::printf("== bench_zsc_activation: one activation of kt51 in SystemC\n");
    std::printf("  %llu rounds of one process per side (%llu activations after a warm-up), in rotating order;\n"
                "  median time per activation:\n",
                static_cast<unsigned long long>(rounds), static_cast<unsigned long long>(activations));
    for (size_t i = 0; i < kSides; ++i)
        std::printf("  %-30s %10.1f ns\n", sides[i].first, Median(times[i]) * 1e9);
    std::printf("time ratios (median of the per-round ratios):\n");
    const std::pair<size_t, size_t> pairs[] = {{0, 1}, {2, 1}};
    for (const auto &[m, b] : pairs) {
        std::vector<double> ratios;
        for (uint64_t r = 0; r < rounds; ++r)
            ratios.push_back(times[m][r] / times[b][r]);
        std::printf("  %-30s / %-30s %6.3f\n", sides[m].first, sides[b].first, Median(ratios));
    }
    return 0;
}
