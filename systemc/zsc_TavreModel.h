/*
 * zsc_TavreModel.h - the SystemC model module: one interface model instance as an
 * sc_module.
 *
 * A program derives its module from ZSC_TavreModel (or ZSC_KuvaModel), passes its
 * sc_module_name, the model's name and its number of ports, binds its SystemC ports to
 * model ports by name (InitClockPort and the others, after Initialize), and calls
 * Evaluate from a SystemC process whenever the model is to advance, typically on each
 * clock edge:
 *
 *     struct Cpu : ZSC_TavreModel {
 *         sc_core::sc_in<bool> clk;
 *         sc_core::sc_out<sc_dt::sc_logic> halt;
 *         SC_HAS_PROCESS(Cpu);
 *         Cpu(sc_core::sc_module_name name) : ZSC_TavreModel(name, "kt51", 23) {
 *             Initialize();
 *             SetWakeupHorizon(4999);
 *             InitClockPort("CLK", &clk);
 *             InitOutPort("HALT", &halt);
 *             SC_METHOD(Evaluate);
 *             sensitive << clk;
 *         }
 *     };
 *
 * The model's time is the module's own tick counter, not SystemC time: every activation
 * evaluates the model at the current tick and adds one to it.  The wake-ups the model
 * asks for are evaluated within the same activation, in time order, the tick moving to
 * each; a wake-up at the tick of the evaluation that asked for it (a delay of 0: the
 * model needs another evaluation at the same time, for its zero-delay events) is
 * evaluated at that tick again.  SetWakeupHorizon bounds how far ahead of its first tick
 * one activation may run, so that a model whose wake-ups never end (a free-running
 * timer) leaves the rest to the activations that follow.  Output events drive their
 * ports at once, whatever their delay.
 *
 * The example sets the horizon that the SystemC example program sets, because kt51's
 * timer never stops asking for wake-ups: without one, every activation would run 10000
 * wake-up evaluations and print a warning, and with 4999 ticks (picoseconds for kt51)
 * an activation on each edge of a 10 ns clock runs the model up to the next edge.
 *
 * Which ports to bind: every model input or clock whose value matters to the model (an
 * input that is not bound is never sent, and the model keeps the value it starts with),
 * and every model output the program reads.  Ports may be left unbound, as all but CLK
 * and HALT are above: a change of an output without a binding is dropped, and its first
 * change prints "Unexpected output port id: <port> (<name>)" once to the standard error
 * stream, naming the model port, or the bus for a bit of a bus (a bus gives one line
 * whichever of its bits changes first); its later changes print nothing.
 *
 * Construction and port-binding failures print to the standard error stream and stop
 * the simulation (sc_stop); the session library's messages are shown by the session
 * class (ZSC_TavreSession::DisplayMessages) after every call.
 */
#ifndef ZSC_TAVREMODEL_H
#define ZSC_TAVREMODEL_H

#include "zsc_PortDescription.h"
#include "zsc_TavreSession.h"

#include <systemc>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/* A tick: 64 bits as two words, compared high word first. */
struct ZSC_ATime {
    uint32_t high = 0;
    uint32_t low = 0;

    /* Adds n to the low word, carrying into the high word. */
    ZSC_ATime operator+(unsigned n) const
    {
        ZSC_ATime sum{high, low + n};
        if (sum.low < low)
            ++sum.high;
        return sum;
    }
    bool operator<(const ZSC_ATime &other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
    bool operator>(const ZSC_ATime &other) const { return other < *this; }
    bool operator==(const ZSC_ATime &other) const { return high == other.high && low == other.low; }
};

class ZSC_TavreModel : public sc_core::sc_module, protected ZSC_TavreSession {
public:
    static constexpr unsigned ZSC_INVALIDPORT = 0xFFFFFFFEu;
    /* How many wake-up evaluations one activation makes at most before it leaves the rest
     * to the next activation, whatever the horizon. */
    static constexpr unsigned kMaxWakeupEvaluations = 10000;

    /* Creates the model instance; on failure prints "Could not load model <name>." and
     * "Try tavrecheck <name>" and stops the simulation. */
    ZSC_TavreModel(sc_core::sc_module_name instanceName, const std::string &modelName, unsigned portCount);
    ~ZSC_TavreModel() override;

    /* Initialises the model at its finest time unit with every timing check off. */
    void Initialize();

    void InitClockPort(const std::string &name, sc_core::sc_in<bool> *port);
    void InitInPort(const std::string &name, sc_core::sc_in<sc_dt::sc_logic> *port);
    void InitOutPort(const std::string &name, sc_core::sc_out<sc_dt::sc_logic> *port);
    void InitInOutPort(const std::string &name, sc_core::sc_inout<sc_dt::sc_logic> *port);

    /* The model port of that name; ZSC_INVALIDPORT (after "Cannot find port <name>" and
     * sc_stop) when the model has none. */
    unsigned GetPortId(const std::string &name);
    /* The ports and bits of a bus; the outputs stay as they were when the model has no
     * such bus ("Cannot find bus <name>" and sc_stop). */
    void GetBusInfo(const std::string &name, unsigned &lsbPort, unsigned &msbPort, unsigned &lsbBit,
                     unsigned &msbBit);
    /* Sets a model attribute; the session library then wants the model initialised again,
     * so a module sets its attributes before Initialize. */
    void SetAttribute(unsigned index, const std::string &value);

    /* The instance name given at construction (the module's base name). */
    const std::string &InstanceName() const { return instanceName_; }
    /* The model id; ZSC_INVALIDPORT (-2) when creation failed. */
    unsigned ModelId() const { return id_; }
    /* The tick of the next activation. */
    ZSC_ATime CurrentTick() const { return tick_; }

    /* Model commands, status reports and memory dumps by instance name, for the newest
     * live module of that name; an unknown instance prints one line to the standard
     * error stream. */
    static void ModelCommand(const std::string &instance, const std::string &command);
    static void Report(const std::string &instance);
    static void DumpMemory(const std::string &instance, const std::string &file);

    /* One activation. */
    void Evaluate();
    void ProcessEvents();
    void ProcessWakeups();
    void GetOutputPorts();

    /* One activation evaluates the wake-ups that fall due at most `ticks` after its own
     * tick; later ones wait for a later activation.  Unbounded until this is called. */
    void SetWakeupHorizon(unsigned ticks);

protected:
    std::vector<ZSC_SCPortToTVXPort *> clockPorts_;
    std::vector<ZSC_SCPortToTVXPort *> inputPorts_;
    std::vector<ZSC_SCPortToTVXPort *> outputPorts_;
    std::vector<ZSC_SCPortToTVXPort *> busPorts_;
    std::vector<std::unique_ptr<ZSC_SCPortToTVXPort>> allPorts_;

private:
    /* Keeps a description and puts it into the input list, the output list (its position
     * there becoming its port's output slot) or both. */
    void AddDescription(std::unique_ptr<ZSC_SCPortToTVXPort> description, unsigned portId, bool input,
                        bool output);
    void EvaluateAt(bool dc);
    bool Created() const { return id_ != ZSC_INVALIDPORT; }
    /* Prints one line for the first change of an output the program left unbound. */
    void NoteUnbound(uint32_t port);

    /* The module of a live instance name, null when there is none. */
    static ZSC_TavreModel *Find(const std::string &instance);

    std::vector<unsigned> outputSlot_;
    const std::string instanceName_;
    unsigned id_ = ZSC_INVALIDPORT;
    /* Wake-up times, earliest first, each with the number of the last evaluation that
     * asked for it: a time asked for again is one wake-up. */
    std::map<ZSC_ATime, uint64_t> wakeups_;
    uint64_t evaluations_ = 0;
    ZSC_ATime tick_;
    ZSC_SetPortClass changed_;
    bool first_ = true;
    bool bounded_ = false;
    unsigned horizon_ = 0;
    bool warnedUnsettled_ = false;
    /* The unbound output ports already seen, and the buses among whose bits one was. */
    std::set<uint32_t> unboundSeen_;
    std::set<uint32_t> unboundBuses_;

    /* Instance name -> the live modules of that name, oldest first; the newest one
     * answers to the name. */
    static std::map<std::string, std::vector<ZSC_TavreModel *>> &InstanceMap();
};

#endif /* ZSC_TAVREMODEL_H */
