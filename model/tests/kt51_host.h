/*
 * kt51_host.h - a host simulator for kt51 instances, as the tests drive them.
 *
 * The host gives each instance its stimulus, evaluates it whenever its inputs change or
 * one of its wake-ups falls due (again at the same time for a wake-up of delay 0),
 * follows the wake-ups, and writes what the instances report as a text trace, one line
 * per reported item:
 *
 *       56500 u0 POUT=03        output ports (a bus as one value, hexadecimal when known)
 *       25000 u0 PC=01          a monitored window (RAM[i] for an element of RAM)
 *        5000 u0 wake +1500     a wake-up and its delay
 *      295000 u0 Note: kt51: HALT at PC=0E ACC=42     a message of the instance
 *
 * Times and delays are in the host's unit.  The host reaches an instance only through
 * Kt51Model, so that the same host and the same golden traces serve whether the
 * instance is reached through the kt51 entries directly or through the session library.
 */
#ifndef KT51_TESTS_KT51_HOST_H
#define KT51_TESTS_KT51_HOST_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kt51host {

/* kt51's ports and windows, as the bench wires them. */
enum : uint32_t { CLK = 0, RST = 1, IRQ = 2, PIN0 = 3, POUT0 = 11, SYNC = 19, TMR = 20, HALT = 21, PIO = 22 };
enum : uint32_t { WIN_ACC = 0, WIN_B, WIN_PC, WIN_IR, WIN_PSW, WIN_TIMER, WIN_RAM };

/* What one evaluation reported. */
struct Reported {
    std::vector<std::pair<uint32_t, uint32_t>> outputs; /* port, logic value */
    std::vector<uint64_t> wakeups;                      /* delays */
    std::vector<std::pair<uint32_t, uint32_t>> windows; /* window, array index */
};

/* One model instance as the host sees it. */
class Kt51Model {
public:
    virtual ~Kt51Model() = default;
    virtual void setPorts(const std::vector<std::pair<uint32_t, uint32_t>> &changes) = 0;
    virtual Reported evaluate(uint64_t time, bool dc) = 0;
    /* The window's current value: Width logic values, bit 0 first. */
    virtual std::vector<uint32_t> window(uint32_t window, uint32_t arrayIndex) = 0;
    /* The instance's messages since the last call, as "Severity: text". */
    virtual std::vector<std::string> messages() = 0;
};

/* An input change at a time in ps. */
struct Stimulus {
    uint64_t ps;
    uint32_t port;
    uint32_t value;
};

/* The bench of the kt51 program: CLK low at 0 and toggling every 5 ns, RST high until
 * 20 ns, IRQ low, PIN = pin, PIO released (Z), up to `untilPs`. */
std::vector<Stimulus> programStimulus(uint32_t pin, uint64_t untilPs);

class Host {
public:
    /* unit: the host's time unit, -12 (ps) or finer. */
    explicit Host(int32_t unit);

    void add(const std::string &label, Kt51Model &model, std::vector<Stimulus> stimulus);
    /* Applies the inputs of time 0 and DC-evaluates every instance, in the order added. */
    void start();
    /* Runs every time step up to and including `ps`. */
    void runUntil(uint64_t ps);
    /* The instance of `label` is reached through `model` from now on (after a restore). */
    void replace(const std::string &label, Kt51Model &model);
    /* The instance of `label` is no longer evaluated (it was released). */
    void remove(const std::string &label);
    /* Lines for what happened outside an evaluation (creation messages, say). */
    void note(const std::string &label, const std::vector<std::string> &messages);

    /* The trace so far; with a label, the lines of that instance only. */
    std::string trace(const std::string &label = std::string()) const;
    /* Host time of `ps`. */
    uint64_t hostTime(uint64_t ps) const { return ps * factor_; }

private:
    struct Instance {
        std::string label;
        Kt51Model *model;
        std::vector<Stimulus> stimulus;
        size_t next = 0;
        std::set<uint64_t> wakes; /* host times */
        std::map<uint32_t, uint32_t> outputs;
    };

    void evaluate(Instance &inst, bool dc);
    void line(const Instance &inst, const std::string &text);
    Instance &find(const std::string &label);

    uint64_t factor_;
    uint64_t now_ = 0;
    std::vector<Instance> instances_;
    std::vector<std::pair<std::string, std::string>> lines_; /* label, line */
};

/* A value of logic values (bit 0 first) as the trace shows it: hexadecimal when every bit
 * is 0 or 1, else one character per bit; most significant first either way. */
std::string valueText(const std::vector<uint32_t> &bits);
/* A window as the trace names it: "ACC", or "RAM[3]" for an element of RAM. */
std::string windowLabel(uint32_t window, uint32_t arrayIndex);

/* A message on one line: trailing line ends and blanks dropped, inner line ends shown
 * as "\n". */
std::string oneLine(std::string text);
/* The lines of `trace` without those that contain `text`. */
std::string withoutLines(const std::string &trace, const std::string &text);
/* The lines of `trace` up to and including time `until` (each line starts with its time). */
std::string linesUntil(const std::string &trace, uint64_t until);
/* The lines of instance u0 in `trace` shown as those of `label`. */
std::string relabel(std::string trace, const std::string &label);
/* A golden trace of the kt51 program ("host_unit-12.trace" and so on in `dir`); empty
 * when there is none. */
std::string goldenTrace(const std::string &dir, int32_t unit);

} // namespace kt51host

#endif /* KT51_TESTS_KT51_HOST_H */
