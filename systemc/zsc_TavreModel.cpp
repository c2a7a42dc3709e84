/*
 * zsc_TavreModel.cpp - the SystemC model module.
 *
 * Owns one model instance (created at construction, released at destruction), the port
 * descriptions bound to it, its wake-up queue and tick, and the class-wide map from
 * instance names to live modules.  Every session-library call goes through tvx_EP and is
 * followed by the session class's message drain (zsc_Call).  Never follows SystemC
 * time: the model's time is the module's tick.
 */
#include "zsc_TavreModel.h"

#include "zsc_Call.h"

#include "tvx_types.h"

#include <algorithm>
#include <iostream>

namespace {

/* Index of every timing check of a model, for tvx_Constraint_SetMode. */
constexpr uint32_t kAllConstraints = 0xFFFFFFFFu;
constexpr uint32_t kChecksOff = 0;

} // namespace

/* ---- Construction ----------------------------------------------------------------------- */

ZSC_TavreModel::ZSC_TavreModel(sc_core::sc_module_name instanceName, const std::string &modelName,
                               unsigned portCount)
    : sc_core::sc_module(instanceName),
      ZSC_TavreSession(1),
      outputSlot_(portCount, ZSC_INVALIDPORT),
      instanceName_(basename()),
      changed_(portCount)
{
    uint32_t id = TVX_MODEL_NONE;
    zsc_Call(*this, &tvx_EntryTable::tvx_Session_CreateModel, modelName.c_str(), &id);
    if (id == TVX_MODEL_NONE) {
        std::cerr << "Could not load model " << modelName << ".\n"
                  << "Try tavrecheck " << modelName << '\n';
        sc_core::sc_stop();
        return;
    }
    id_ = id;
    InstanceMap()[instanceName_].push_back(this);
}

ZSC_TavreModel::~ZSC_TavreModel()
{
    /* The name must not lead to a released model: its id may already belong to another. */
    auto &map = InstanceMap();
    const auto entry = map.find(instanceName_);
    if (entry != map.end()) {
        std::vector<ZSC_TavreModel *> &modules = entry->second;
        modules.erase(std::remove(modules.begin(), modules.end(), this), modules.end());
        if (modules.empty())
            map.erase(entry);
    }
    if (Created())
        zsc_Call(*this, &tvx_EntryTable::tvx_Model_Release, id_);
}

std::map<std::string, std::vector<ZSC_TavreModel *>> &ZSC_TavreModel::InstanceMap()
{
    static std::map<std::string, std::vector<ZSC_TavreModel *>> map;
    return map;
}

ZSC_TavreModel *ZSC_TavreModel::Find(const std::string &instance)
{
    const auto &map = InstanceMap();
    const auto entry = map.find(instance);
    return entry == map.end() ? nullptr : entry->second.back();
}

void ZSC_TavreModel::Initialize()
{
    if (!Created())
        return;
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_Initialize, id_);
    int32_t unit = 0;
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_GetMaxSimTimeUnit, id_, &unit);
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_SetSimTimeUnit, id_, unit);
    zsc_Call(*this, &tvx_EntryTable::tvx_Constraint_SetMode, id_, kAllConstraints, kChecksOff);
}

/* ---- Ports ------------------------------------------------------------------------------ */

unsigned ZSC_TavreModel::GetPortId(const std::string &name)
{
    uint32_t row = TVX_ROW_NONE;
    zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_NameGetRow, id_, "Port", name.c_str(), &row);
    if (row == TVX_ROW_NONE) {
        std::cerr << "Cannot find port " << name << '\n';
        sc_core::sc_stop();
    }
    return row;
}

void ZSC_TavreModel::GetBusInfo(const std::string &name, unsigned &lsbPort, unsigned &msbPort, unsigned &lsbBit,
                                unsigned &msbBit)
{
    uint32_t row = TVX_ROW_NONE;
    zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_NameGetRow, id_, "Bus", name.c_str(), &row);
    if (row == TVX_ROW_NONE) {
        std::cerr << "Cannot find bus " << name << '\n';
        sc_core::sc_stop();
        return;
    }
    struct Field {
        const char *name;
        unsigned &value;
    };
    const Field fields[] = {
        {"LSB_PortIndex", lsbPort}, {"MSB_PortIndex", msbPort}, {"LSB_BitIndex", lsbBit}, {"MSB_BitIndex", msbBit}};
    for (const Field &field : fields) {
        uint32_t value = TVX_ROW_NONE;
        zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_GetUnsignedValue, id_, "Bus", field.name, row, &value);
        field.value = value;
    }
}

void ZSC_TavreModel::AddDescription(std::unique_ptr<ZSC_SCPortToTVXPort> description, unsigned portId, bool input,
                                    bool output)
{
    ZSC_SCPortToTVXPort *added = description.get();
    allPorts_.push_back(std::move(description));
    if (input)
        inputPorts_.push_back(added);
    if (output) {
        /* A port beyond the count the module was given still gets its slot. */
        if (portId >= outputSlot_.size())
            outputSlot_.resize(size_t(portId) + 1, ZSC_INVALIDPORT);
        outputSlot_[portId] = unsigned(outputPorts_.size());
        outputPorts_.push_back(added);
    }
}

/* A port of a model that was never created, or that the model does not have, gets no
 * description: the first was reported at construction, the second by GetPortId. */
void ZSC_TavreModel::InitClockPort(const std::string &name, sc_core::sc_in<bool> *port)
{
    const unsigned portId = Created() ? GetPortId(name) : ZSC_INVALIDPORT;
    if (portId == ZSC_INVALIDPORT)
        return;
    allPorts_.push_back(std::make_unique<ZSC_ClockDescription>(name, port, portId));
    clockPorts_.push_back(allPorts_.back().get());
}

void ZSC_TavreModel::InitInPort(const std::string &name, sc_core::sc_in<sc_dt::sc_logic> *port)
{
    const unsigned portId = Created() ? GetPortId(name) : ZSC_INVALIDPORT;
    if (portId != ZSC_INVALIDPORT)
        AddDescription(std::make_unique<ZSC_InPortDescription>(name, port, portId), portId, true, false);
}

void ZSC_TavreModel::InitOutPort(const std::string &name, sc_core::sc_out<sc_dt::sc_logic> *port)
{
    const unsigned portId = Created() ? GetPortId(name) : ZSC_INVALIDPORT;
    if (portId != ZSC_INVALIDPORT)
        AddDescription(std::make_unique<ZSC_OutPortDescription>(name, port, portId), portId, false, true);
}

void ZSC_TavreModel::InitInOutPort(const std::string &name, sc_core::sc_inout<sc_dt::sc_logic> *port)
{
    const unsigned portId = Created() ? GetPortId(name) : ZSC_INVALIDPORT;
    if (portId != ZSC_INVALIDPORT)
        AddDescription(std::make_unique<ZSC_InOutPortDescription>(name, port, portId), portId, true, true);
}

void ZSC_TavreModel::SetAttribute(unsigned index, const std::string &value)
{
    zsc_Call(*this, &tvx_EntryTable::tvx_Attribute_SetValue, id_, index, value.c_str());
}

/* ---- Commands by instance name ---------------------------------------------------------- */

void ZSC_TavreModel::ModelCommand(const std::string &instance, const std::string &command)
{
    ZSC_TavreModel *module = Find(instance);
    if (!module) {
        std::cerr << "Error: Model command \"" << command << "\" for unknown instance \"" << instance
                  << "\" ignored.\n";
        return;
    }
    zsc_Call(*module, &tvx_EntryTable::tvx_Model_Command, module->id_, command.c_str());
}

/* A report and a memory dump of an unknown instance say the same. */
static void unknownForReport(const std::string &instance)
{
    std::cerr << "Error: StatusReport for unknown instance \"" << instance << "\" ignored.\n";
}

void ZSC_TavreModel::Report(const std::string &instance)
{
    ZSC_TavreModel *module = Find(instance);
    if (!module)
        return unknownForReport(instance);
    zsc_Call(*module, &tvx_EntryTable::tvx_Model_Report, module->id_);
}

void ZSC_TavreModel::DumpMemory(const std::string &instance, const std::string &file)
{
    ZSC_TavreModel *module = Find(instance);
    if (!module)
        return unknownForReport(instance);
    zsc_Call(*module, &tvx_EntryTable::tvx_Model_DumpMemory, module->id_, file.c_str());
}

/* ---- Evaluation ------------------------------------------------------------------------- */

void ZSC_TavreModel::SetWakeupHorizon(unsigned ticks)
{
    bounded_ = true;
    horizon_ = ticks;
}

void ZSC_TavreModel::EvaluateAt(bool dc)
{
    ++evaluations_;
    if (dc)
        zsc_Call(*this, &tvx_EntryTable::tvx_Model_DCEvaluate, id_, tick_.high, tick_.low);
    else
        zsc_Call(*this, &tvx_EntryTable::tvx_Model_Evaluate, id_, tick_.high, tick_.low);
}

void ZSC_TavreModel::Evaluate()
{
    if (!Created())
        return;
    for (ZSC_SCPortToTVXPort *clock : clockPorts_)
        clock->AddChangedInput(changed_);
    for (ZSC_SCPortToTVXPort *input : inputPorts_)
        input->AddChangedInput(changed_);
    if (changed_.Count())
        zsc_Call(*this, &tvx_EntryTable::tvx_Model_SetPortValues, id_, changed_.Count(), changed_.PortIds(),
                 changed_.Values());
    changed_.Reset();

    EvaluateAt(first_);
    first_ = false;
    ProcessEvents();

    /* The wake-ups in time order.  One that an evaluation at its time or later made after
     * it was asked for is covered; the others are evaluated, also one asked for at the
     * very tick of the evaluation that asked.  One beyond the horizon waits for a later
     * activation. */
    const ZSC_ATime limit = tick_ + horizon_;
    unsigned evaluations = 0;
    while (!wakeups_.empty()) {
        const auto [due, askedBy] = *wakeups_.begin();
        if (bounded_ && due > limit)
            break;
        const bool covered = askedBy < evaluations_ && !(due > tick_);
        if (!covered && evaluations == kMaxWakeupEvaluations) {
            if (!warnedUnsettled_)
                std::cerr << "Warning: " << instanceName_ << ": wake-ups still due after " << kMaxWakeupEvaluations
                          << " evaluations in one activation; the rest wait for the next one"
                             " (SetWakeupHorizon bounds an activation).\n";
            warnedUnsettled_ = true;
            break;
        }
        wakeups_.erase(wakeups_.begin());
        if (covered)
            continue;
        tick_ = due;
        EvaluateAt(false);
        ProcessEvents();
        ++evaluations;
    }
    tick_ = tick_ + 1;
}

/* The flags are read once: the readers empty the lists, and reading them again would be
 * a check without an evaluation, which the session library's protocol checks refuse. */
void ZSC_TavreModel::ProcessEvents()
{
    uint32_t flags = 0;
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_CheckEvents, id_, &flags);
    if (flags & TVX_EVENT_OUTPUT)
        GetOutputPorts();
    if (flags & TVX_EVENT_WAKEUP)
        ProcessWakeups();
    if (flags & TVX_EVENT_WINDOW) {
        /* Not used; taken so that the next evaluation finds the lists read. */
        uint32_t count = 0;
        const uint32_t *windows = nullptr, *indexes = nullptr;
        zsc_Call(*this, &tvx_EntryTable::tvx_Model_GetWindowEvents, id_, &count, &windows, &indexes);
    }
}

void ZSC_TavreModel::ProcessWakeups()
{
    uint32_t count = 0;
    const uint32_t *delaysHigh = nullptr, *delaysLow = nullptr;
    /* The high words too: the tick has 64 bits, and a model of two time words may ask
     * for 2^32 ticks or more. */
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_GetWakeupEvents, id_, &count, &delaysHigh, &delaysLow);
    if (!delaysLow)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        ZSC_ATime due = tick_ + delaysLow[i];
        due.high += delaysHigh ? delaysHigh[i] : 0;
        wakeups_[due] = evaluations_;
    }
}

void ZSC_TavreModel::GetOutputPorts()
{
    uint32_t count = 0;
    const uint32_t *ports = nullptr, *values = nullptr, *delaysHigh = nullptr, *delaysLow = nullptr,
                   *delayTypes = nullptr;
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_GetOutputEvents, id_, &count, &ports, &values, &delaysHigh,
             &delaysLow, &delayTypes);
    if (!ports || !values)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t port = ports[i];
        if (port >= outputSlot_.size() || outputSlot_[port] == ZSC_INVALIDPORT) {
            NoteUnbound(port);
            continue;
        }
        outputPorts_[outputSlot_[port]]->DriveOutput(port, values[i]);
    }
    for (ZSC_SCPortToTVXPort *bus : busPorts_)
        bus->DriveBus();
}

/* A port the program left unbound changes as often as the model drives it: one line, at
 * the first change of the port (of any of its bits, for a bus), names it and says that
 * its changes go nowhere.  A port the model's port table lacks is shown by its id alone. */
void ZSC_TavreModel::NoteUnbound(uint32_t port)
{
    if (!unboundSeen_.insert(port).second)
        return;
    uint32_t rows = 0;
    zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_GetRowCount, id_, "Port", &rows);
    const char *name = nullptr;
    if (port < rows) {
        uint32_t bus = TVX_ROW_NONE;
        zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_GetUnsignedValue, id_, "Port", "BusIndex", port, &bus);
        if (bus != TVX_ROW_NONE && !unboundBuses_.insert(bus).second)
            return;
        if (bus != TVX_ROW_NONE)
            zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_GetStringValue, id_, "Bus", "Name", bus, &name);
        else
            zsc_Call(*this, &tvx_EntryTable::tvx_ModelMap_GetStringValue, id_, "Port", "Name", port, &name);
    }
    std::cerr << "Unexpected output port id: " << port;
    if (name && *name)
        std::cerr << " (" << name << ')';
    std::cerr << '\n';
}
