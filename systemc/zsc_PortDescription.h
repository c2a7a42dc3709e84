/*
 * zsc_PortDescription.h - how the SystemC model module binds a SystemC port to a model
 * port: the port descriptions, and the set of changed inputs that the module hands to
 * tvx_Model_SetPortValues.
 *
 * A description knows one SystemC port and the model port id that the model map gave
 * for its name.  Clock and input descriptions add their port's value to the changed-input
 * set (a clock at every evaluation, an input only when its value changed since it was
 * last sent); output descriptions write a model output value to their port.  The
 * interface's logic values are 0 '0', 1 '1', 2 'X', 3 'L', 4 'H', 5 'W', 6 'Z', 7 and 8;
 * an sc_logic has '0', '1', 'Z' and 'X'.
 */
#ifndef ZSC_PORTDESCRIPTION_H
#define ZSC_PORTDESCRIPTION_H

#include <systemc>

#include <cstdint>
#include <string>
#include <vector>

/* The changed inputs of one evaluation: parallel arrays of model port ids and logic
 * values.  It grows as needed: the capacity given is only what it reserves. */
class ZSC_SetPortClass {
public:
    explicit ZSC_SetPortClass(unsigned capacity);
    virtual ~ZSC_SetPortClass();

    void AddChangedValue(unsigned portId, unsigned value);
    void Reset();

    unsigned Count() const { return unsigned(portIds_.size()); }
    const uint32_t *PortIds() const { return portIds_.data(); }
    const uint32_t *Values() const { return values_.data(); }

private:
    std::vector<uint32_t> portIds_;
    std::vector<uint32_t> values_;
};

/* The base of every port description.  A description inherits, for each operation it
 * has no use for, one that does nothing; none of them is a bus. */
class ZSC_SCPortToTVXPort {
public:
    virtual ~ZSC_SCPortToTVXPort();
    ZSC_SCPortToTVXPort(const ZSC_SCPortToTVXPort &) = delete;
    ZSC_SCPortToTVXPort &operator=(const ZSC_SCPortToTVXPort &) = delete;

    /* Adds this port's value to the set when it is to be sent. */
    virtual void AddChangedInput(ZSC_SetPortClass &changed);
    /* Writes a model output value to the SystemC port. */
    virtual void DriveOutput(unsigned portId, unsigned value);
    /* Drives a bus port from the values collected for it. */
    virtual void DriveBus();
    virtual bool IsBusPort() const;

    const std::string &Name() const { return name_; }
    unsigned Kind() const { return kind_; }

    /* bool -> interface logic value. */
    static const unsigned LogicValFromBool[2];
    /* sc_logic value ('0', '1', 'Z', 'X') -> interface logic value. */
    static const unsigned MapLVBitToLogic9[4];
    /* Interface logic value 0-8 -> sc_logic value; a constant table of the SystemC
     * enumeration, so that nothing depends on the order of static initialisation. */
    static const sc_dt::sc_logic_value_t MapLogic9to4[9];

    /* What an output port shows for a model value: anything from 9 on reads as 'X'. */
    static sc_dt::sc_logic LogicFromModel(unsigned value);

protected:
    /* The kind word: 0 for clock, input and output descriptions, 2 for bidirectional
     * ones. */
    ZSC_SCPortToTVXPort(const std::string &name, unsigned kind);

private:
    std::string name_;
    unsigned kind_;
};

/* A clock input: sent at every evaluation, changed or not. */
class ZSC_ClockDescription : public virtual ZSC_SCPortToTVXPort {
public:
    ZSC_ClockDescription(const std::string &name, sc_core::sc_in<bool> *port, unsigned portId);
    void AddChangedInput(ZSC_SetPortClass &changed) override;
    unsigned PortId() const { return portId_; }

private:
    unsigned portId_;
    sc_core::sc_in<bool> *port_;
};

/* An input: sent when its value differs from the one last sent. */
class ZSC_InPortDescription : public virtual ZSC_SCPortToTVXPort {
public:
    ZSC_InPortDescription(const std::string &name, sc_core::sc_in<sc_dt::sc_logic> *port, unsigned portId);
    void AddChangedInput(ZSC_SetPortClass &changed) override;
    unsigned PortId() const { return portId_; }

private:
    unsigned portId_;
    sc_core::sc_in<sc_dt::sc_logic> *port_;
    unsigned lastSent_;
};

/* An output: written with every output event of its port. */
class ZSC_OutPortDescription : public virtual ZSC_SCPortToTVXPort {
public:
    ZSC_OutPortDescription(const std::string &name, sc_core::sc_out<sc_dt::sc_logic> *port, unsigned portId);
    void DriveOutput(unsigned portId, unsigned value) override;
    unsigned PortId() const { return portId_; }

private:
    unsigned portId_;
    sc_core::sc_out<sc_dt::sc_logic> *port_;
};

/* A bidirectional port: an input and an output at once. */
class ZSC_InOutPortDescription : public virtual ZSC_SCPortToTVXPort {
public:
    ZSC_InOutPortDescription(const std::string &name, sc_core::sc_inout<sc_dt::sc_logic> *port, unsigned portId);
    void AddChangedInput(ZSC_SetPortClass &changed) override;
    void DriveOutput(unsigned portId, unsigned value) override;
    unsigned PortId() const { return portId_; }

private:
    unsigned portId_;
    sc_core::sc_inout<sc_dt::sc_logic> *port_;
    unsigned lastSent_;
};

#endif /* ZSC_PORTDESCRIPTION_H */
