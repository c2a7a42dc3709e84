/*
 * zsc_PortDescription.cpp - the port descriptions and the changed-input set.
 *
 * Owns the logic-value tables between the interface and sc_logic.  A description holds a
 * pointer to a SystemC port that its module owns; it never binds, creates or frees a
 * port, and reads or writes it only when the module evaluates.
 */
#include "zsc_PortDescription.h"

#include "tvx_types.h"

using sc_dt::sc_logic;

/* Nothing sent yet: the first evaluation always sends an input. */
static constexpr unsigned kNothingSent = TVX_LOGIC_COUNT;

/* ---- The changed-input set ------------------------------------------------------------- */

ZSC_SetPortClass::ZSC_SetPortClass(unsigned capacity)
{
    portIds_.reserve(capacity);
    values_.reserve(capacity);
}

ZSC_SetPortClass::~ZSC_SetPortClass() = default;

void ZSC_SetPortClass::AddChangedValue(unsigned portId, unsigned value)
{
    portIds_.push_back(portId);
    values_.push_back(value);
}

void ZSC_SetPortClass::Reset()
{
    portIds_.clear();
    values_.clear();
}

/* ---- The base and its tables ------------------------------------------------------------ */

const unsigned ZSC_SCPortToTVXPort::LogicValFromBool[2] = {TVX_LOGIC_0, TVX_LOGIC_1};

const unsigned ZSC_SCPortToTVXPort::MapLVBitToLogic9[4] = {TVX_LOGIC_0, TVX_LOGIC_1, TVX_LOGIC_Z, TVX_LOGIC_X};

const sc_dt::sc_logic_value_t ZSC_SCPortToTVXPort::MapLogic9to4[9] = {
    sc_dt::Log_0, sc_dt::Log_1, sc_dt::Log_X, /* L */ sc_dt::Log_0, /* H */ sc_dt::Log_1,
    /* W */ sc_dt::Log_X, sc_dt::Log_Z, sc_dt::Log_X, sc_dt::Log_X};

ZSC_SCPortToTVXPort::ZSC_SCPortToTVXPort(const std::string &name, unsigned kind) : name_(name), kind_(kind) {}

ZSC_SCPortToTVXPort::~ZSC_SCPortToTVXPort() = default;

void ZSC_SCPortToTVXPort::AddChangedInput(ZSC_SetPortClass &) {}
void ZSC_SCPortToTVXPort::DriveOutput(unsigned, unsigned) {}
void ZSC_SCPortToTVXPort::DriveBus() {}
bool ZSC_SCPortToTVXPort::IsBusPort() const { return false; }

sc_logic ZSC_SCPortToTVXPort::LogicFromModel(unsigned value)
{
    return sc_logic(value < TVX_LOGIC_COUNT ? MapLogic9to4[value] : sc_dt::Log_X);
}

/* The interface value of an sc_logic. */
static unsigned modelValueOf(const sc_logic &value)
{
    return ZSC_SCPortToTVXPort::MapLVBitToLogic9[value.value() & 3];
}

/* Adds value to the set unless it is the one last sent. */
static void addWhenChanged(ZSC_SetPortClass &changed, unsigned portId, unsigned value, unsigned &lastSent)
{
    if (value == lastSent)
        return;
    changed.AddChangedValue(portId, value);
    lastSent = value;
}

/* ---- Clock ------------------------------------------------------------------------------ */

ZSC_ClockDescription::ZSC_ClockDescription(const std::string &name, sc_core::sc_in<bool> *port, unsigned portId)
    : ZSC_SCPortToTVXPort(name, 0), portId_(portId), port_(port)
{
}

void ZSC_ClockDescription::AddChangedInput(ZSC_SetPortClass &changed)
{
    changed.AddChangedValue(portId_, LogicValFromBool[port_->read() ? 1 : 0]);
}

/* ---- Input ------------------------------------------------------------------------------ */

ZSC_InPortDescription::ZSC_InPortDescription(const std::string &name, sc_core::sc_in<sc_logic> *port,
                                             unsigned portId)
    : ZSC_SCPortToTVXPort(name, 0), portId_(portId), port_(port), lastSent_(kNothingSent)
{
}

void ZSC_InPortDescription::AddChangedInput(ZSC_SetPortClass &changed)
{
    addWhenChanged(changed, portId_, modelValueOf(port_->read()), lastSent_);
}

/* ---- Output ----------------------------------------------------------------------------- */

ZSC_OutPortDescription::ZSC_OutPortDescription(const std::string &name, sc_core::sc_out<sc_logic> *port,
                                               unsigned portId)
    : ZSC_SCPortToTVXPort(name, 0), portId_(portId), port_(port)
{
}

void ZSC_OutPortDescription::DriveOutput(unsigned, unsigned value) { port_->write(LogicFromModel(value)); }

/* ---- Bidirectional ---------------------------------------------------------------------- */

ZSC_InOutPortDescription::ZSC_InOutPortDescription(const std::string &name, sc_core::sc_inout<sc_logic> *port,
                                                   unsigned portId)
    : ZSC_SCPortToTVXPort(name, 2), portId_(portId), port_(port), lastSent_(kNothingSent)
{
}

void ZSC_InOutPortDescription::AddChangedInput(ZSC_SetPortClass &changed)
{
    addWhenChanged(changed, portId_, modelValueOf(port_->read()), lastSent_);
}

void ZSC_InOutPortDescription::DriveOutput(unsigned, unsigned value) { port_->write(LogicFromModel(value)); }

