/*
 * zsc_CommandPin.h - one-bit pins of a command-driven model, used from SystemC code like
 * signals through a command channel.
 *
 * Reading a pin is a pin request (PinReq) and its result (PinRslt); writing one,
 * `pin = sc_dt::SC_LOGIC_1`, posts a pin command with the single value.  PinRslt, and
 * PinReq asked to wait, must run in a thread process.
 */
#ifndef ZSC_COMMANDPIN_H
#define ZSC_COMMANDPIN_H

#include "zsc_KuvaCommands.h"

#include <string>

class ZSC_CommandPinReadOnly {
public:
    /* requestWord is the first argument word of the pin's requests. */
    ZSC_CommandPinReadOnly(const std::string &name, int pinId, int requestWord, ZSC_KuvaCommands &channel);
    ZSC_CommandPinReadOnly(const ZSC_CommandPinReadOnly &) = delete;
    ZSC_CommandPinReadOnly &operator=(const ZSC_CommandPinReadOnly &) = delete;

    /* Posts a request for the pin's value; the channel's status. */
    int PinReq(bool wait, int &tag);
    /* The pin's value from the model; when the model answers no single value, prints
     * "PinRslt command failed for pin <name>" and gives 'X'. */
    sc_dt::sc_logic PinRslt(int &result);

    const std::string &Name() const { return name_; }
    int PinId() const { return pinId_; }

protected:
    std::string name_;
    int pinId_;
    int requestWord_;
    ZSC_KuvaCommands &channel_;
};

class ZSC_CommandPin : public ZSC_CommandPinReadOnly {
public:
    /* writeWord is the first argument word of the pin's writes. */
    ZSC_CommandPin(const std::string &name, int pinId, int requestWord, int writeWord, ZSC_KuvaCommands &channel);

    /* Posts a write of value to the pin. */
    ZSC_CommandPin &operator=(const sc_dt::sc_logic &value);

private:
    int writeWord_;
};

#endif /* ZSC_COMMANDPIN_H */
