/*
 * udz_simulator.h - a stand-in for a mixed-language simulator that runs kt51 through the
 * model library's second interface (udz.h), as the tests drive it.
 *
 * The simulator loads kt51.so with dlopen, binds it through Udz_Entry, names itself with
 * Udz_ExchangeLogos, creates one instance and finds its ports in the model map.  It keeps
 * each input's value in its own form and binds that area to the port: the scalar inputs
 * as nine-valued VHDL codes, the PIN bus as word pairs, the PIO inout as a strength byte.
 * It reads outputs from the output place-holders and monitored windows from the window
 * place-holders.  Its event loop evaluates the instance whenever an input changes or a
 * wake-up falls due, with the time of its own next input change as a bounded target;
 * once its own inputs are done it evaluates unbounded.  It writes what it sees as a trace
 * in the form of the tests' host (kt51_host.h), so that the two can be compared line by
 * line:
 *
 *       56500 u0 POUT=03
 *       25000 u0 PC=01
 */
#ifndef KT51_TESTS_UDZ_SIMULATOR_H
#define KT51_TESTS_UDZ_SIMULATOR_H

#include "kt51_host.h"
#include "udz.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace udzsim {

/* The 34 entries, each under its own name, found by name in Udz_Entry's arrays. */
struct Entries {
#define UDZSIM_MEMBER(row, name, params) name##_fn name = nullptr;
    UDZ_ENTRY_LIST(UDZSIM_MEMBER)
#undef UDZSIM_MEMBER
};

/* What one evaluation answered. */
struct Answer {
    uint32_t result = 0;
    uint32_t outputs = 0, wakeups = 0, windows = 0;
    std::vector<std::pair<uint32_t, uint32_t>> events; /* port, value from the port event list */
    std::vector<uint64_t> delays;                      /* wake-up delays */
    std::vector<std::pair<uint32_t, uint32_t>> windowEvents;
};

using NamedAttributes = std::vector<std::pair<std::string, std::string>>;

class Simulator {
public:
    /* Loads the library at `path` and binds it through Udz_Entry. */
    explicit Simulator(const std::string &path);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    /* Udz_Entry's result and what it handed back. */
    uint32_t bound() const { return bound_; }
    uint32_t namesCount() const { return namesCount_; }
    const char *const *names() const { return names_; }
    const tvx_Function *functions() const { return funcs_; }
    const Entries &udz() const { return udz_; }

    /* Udz_ExchangeLogos with `logo`; its result, and the model's answer in modelLogo(). */
    uint32_t exchangeLogos(const char *logo);
    const char *modelLogo() const { return modelLogo_; }

    /* Creates instance `id`, sets `attributes` by name, initialises it, sets the time unit,
     * ends the elaboration, turns monitoring of ACC and PC on and binds every port the
     * second interface reaches.  False when a step failed. */
    bool create(const NamedAttributes &attributes = {}, int32_t unit = -12, uint32_t id = 0);
    void *model() const { return model_; }
    /* Udz_Model_Release now (the destructor does it otherwise). */
    void release();
    /* Saves the instance with Udz_Model_Save, releases it, restores it from copies of the
     * sets with Udz_Model_Restore and binds its ports again.  False when a step failed. */
    bool saveAndRestore();

    /* The bench, as the tests' host takes it, and its run: start() evaluates time 0,
     * runUntil() every time up to and including `ps`. */
    void add(std::vector<kt51host::Stimulus> stimulus);
    void start();
    void runUntil(uint64_t ps);
    /* The trace so far: outputs and monitored windows. */
    std::string trace() const;

    /* One evaluation at host time `time` with the ports changed since the last one. */
    Answer evaluate(uint64_t time, uint64_t target, bool bounded, bool dc = false);
    /* Writes `value` (a logic value) into the input area of `port` and lists its bound
     * port as changed for the next evaluation. */
    void drive(uint32_t port, uint32_t value);
    /* Lists `port` as changed for the next evaluation (its area was written directly). */
    void touch(uint32_t port) { changed_.insert(port); }
    /* The current values of an output's area (UdzSize values). */
    std::vector<uint32_t> output(uint32_t port) const;
    /* How many evaluations answered a step: 0 outputs, 1 wake-up and 0 windows while the
     * model stood past the simulator's time. */
    unsigned steps() const { return steps_; }
    unsigned evaluations() const { return evaluations_; }

private:
    struct Port {
        std::string name;
        uint32_t direction = 0, type = 0, size = 0;
    };

    bool bindPorts();
    void evaluateNow(bool dc);
    void record(const Answer &answer);
    void line(const std::string &text);
    uint64_t hostTime(uint64_t ps) const { return ps * factor_; }

    void *library_ = nullptr;
    uint32_t bound_ = 0, namesCount_ = 0, funcsCount_ = 0;
    const char *const *names_ = nullptr;
    const tvx_Function *funcs_ = nullptr;
    Entries udz_;
    const char *modelLogo_ = nullptr;

    void *model_ = nullptr;
    uint32_t id_ = 0;
    uint64_t factor_ = 1;
    std::vector<Port> ports_;
    /* The simulator's own value areas: VHDL codes, word pairs, strength bytes, by port. */
    std::map<uint32_t, std::vector<uint8_t>> codes_;
    std::map<uint32_t, std::vector<Udz_WordPair>> pairs_;
    std::map<uint32_t, const uint32_t *> outputs_;
    std::set<uint32_t> changed_;

    std::vector<kt51host::Stimulus> stimulus_;
    size_t next_ = 0;
    uint64_t now_ = 0;
    std::set<uint64_t> wakes_;
    std::vector<std::string> lines_;
    unsigned steps_ = 0, evaluations_ = 0;
};

} // namespace udzsim

#endif /* KT51_TESTS_UDZ_SIMULATOR_H */
