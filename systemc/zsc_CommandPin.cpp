/*
 * zsc_CommandPin.cpp - command pins over a command channel.  A pin holds its channel by
 * reference: the channel must outlive it.
 */
#include "zsc_CommandPin.h"

#include <iostream>

ZSC_CommandPinReadOnly::ZSC_CommandPinReadOnly(const std::string &name, int pinId, int requestWord,
                                               ZSC_KuvaCommands &channel)
    : name_(name), pinId_(pinId), requestWord_(requestWord), channel_(channel)
{
}

int ZSC_CommandPinReadOnly::PinReq(bool wait, int &tag) { return channel_.PinReq(requestWord_, pinId_, wait, tag); }

sc_dt::sc_logic ZSC_CommandPinReadOnly::PinRslt(int &result)
{
    // The vector's size of one, not count, sets the room that PinRslt asks for, and its element
    // starts as 'X'. A failed request comes back with count 0, so the message is printed and that
    // untouched 'X' is returned.
    sc_logic_vector value(1);
    int count = 0;
    channel_.PinRslt(pinId_, count, value, result);
    if (count != 1)
        std::cerr << "PinRslt command failed for pin " << name_ << '\n';
    return value[0];
}

ZSC_CommandPin::ZSC_CommandPin(const std::string &name, int pinId, int requestWord, int writeWord,
                               ZSC_KuvaCommands &channel)
    : ZSC_CommandPinReadOnly(name, pinId, requestWord, channel), writeWord_(writeWord)
{
}

ZSC_CommandPin &ZSC_CommandPin::operator=(const sc_dt::sc_logic &value)
{
    int tag = 0;
    // The count of 1 matches the one-element vector, which SetPin checks before posting. The tag
    // stays local: a caller that needs it posts through the channel itself.
    channel_.SetPin(writeWord_, pinId_, 1, sc_logic_vector{value}, tag);
    return *this;
}
