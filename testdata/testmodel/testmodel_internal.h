// Inside the test model library: the instance records, the call frame that every entry
// runs in, and what the library's modules share.  Nothing declared here is exported.
#ifndef TVXTESTMODEL_INTERNAL_H
#define TVXTESTMODEL_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "testmodel_control.h"
#include "tvx_fmodel.h"

namespace tvxtm {

// The ports, in Port table order: Y = A and B, Z = not A, IO echoes what is driven on it.
enum : uint32_t { kPortA, kPortB, kPortY, kPortZ, kPortIO, kPortCount };
// Port directions as the model map gives them: 0 input, 1 output, 2 both.
constexpr uint32_t kPortDirection[kPortCount] = {TVX_DIR_INPUT, TVX_DIR_INPUT, TVX_DIR_OUTPUT,
                                                 TVX_DIR_OUTPUT, TVX_DIR_INOUT};
// The windows, in Window table order: COUNT (read-only, counts evaluations), REG, MEM.
enum : uint32_t { kWinCount, kWinReg, kWinMem, kWindowCount };
constexpr uint32_t kCountWidth = 8;
constexpr uint32_t kRegWidth = 4;
constexpr uint32_t kMemSize = 4;
// Monitor and write flags: COUNT, REG, then the elements of MEM.
constexpr uint32_t kWindowElements = 2 + kMemSize;
// Attributes, in Attribute table order.
enum : uint32_t { kAttrInstanceName, kAttrTimingVersion, kAttrDelayRange, kAttrInstanceId,
                  kAttrMemoryFile, kAttributeCount };

// What ModelData points to.  Plain data with the model id first: the session library
// reads that word as the instance's service key, and the whole record is the instance's
// first save set.
struct Instance {
    uint32_t Key;
    uint32_t FaultId;
    uint32_t IsFaultyCopy;
    int32_t SimTimeUnit;
    uint32_t TimeWords;
    uint32_t ConstraintMode;
    uint32_t Evaluations;
    uint32_t LastTimeHigh, LastTimeLow;
    uint32_t Inputs[kPortCount];  // last values driven on the input and inout ports
    uint32_t Outputs[kPortCount]; // last values reported on the output and inout ports
    uint32_t Unused[5];
    // Word 12 of the data block: where a function model keeps its dispatch record.
    void *FunctionRecord;
    uint32_t Count[kCountWidth];  // window COUNT, bit 0 first
    uint32_t Reg[kRegWidth];      // window REG
    uint32_t Mem[kMemSize][kRegWidth];
    uint32_t Monitor[kWindowElements];
    uint32_t Written[kWindowElements]; // written since the last evaluation
    // The event arrays registered with the session library.
    uint32_t OutPort[TVXTM_EVENT_SLOTS], OutValue[TVXTM_EVENT_SLOTS];
    uint32_t OutDelayHigh[TVXTM_EVENT_SLOTS], OutDelayLow[TVXTM_EVENT_SLOTS];
    uint32_t OutDelayType[TVXTM_EVENT_SLOTS];
    uint32_t WakeDelayHigh[TVXTM_EVENT_SLOTS], WakeDelayLow[TVXTM_EVENT_SLOTS];
    uint32_t WinIndex[TVXTM_EVENT_SLOTS], WinArrayIndex[TVXTM_EVENT_SLOTS];
};
static_assert(std::is_standard_layout_v<Instance> && std::is_trivially_copyable_v<Instance>,
              "an instance must stay plain data with the model id first");
static_assert(offsetof(Instance, FunctionRecord) == TVX_FM_RECORD_WORD * sizeof(void *),
              "a function model's dispatch record is word 12 of its data block");

// A table joined on demand (tvk_ModelMap_JoinTable): some rows of a base table.
struct Join {
    std::string Name;
    uint32_t Base;              // index of the base table
    std::vector<uint32_t> Rows; // base rows, in order
    uint32_t Uses;              // joins not yet released
};

// One live instance with what does not fit into plain data.
struct Model {
    Instance Data{};
    std::array<std::string, kAttributeCount> Attributes;
    std::vector<std::unique_ptr<Join>> Joins;
    std::vector<unsigned char> SavedAttributes;
    std::array<const void *, 2> SaveSets{};
    std::array<uint32_t, 2> SaveSizes{};
};

// The library's control block.
tvxtm_Control &Ctl();

// Live instances.
Model *Find(const void *ModelData);
uint32_t KeyOf(const void *ModelData);
Model &Adopt(std::unique_ptr<Model> M);
void Discard(Model *M);

// The call frame: every entry records its call, runs the test's hooks and failure
// switch, and only then does its work.
using ArgList = std::array<uintptr_t, 9>;

template <typename T>
uintptr_t Arg(T Value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(Value);
    else
        return static_cast<uintptr_t>(static_cast<uint32_t>(Value));
}

template <typename... T>
ArgList Args(T... Values)
{
    return ArgList{{Arg(Values)...}};
}

// Texts joined by "|", a null one as "<NULL>".
std::string Texts(std::initializer_list<const char *> List);

class Frame {
public:
    Frame(uint32_t Row, uint32_t Key, const ArgList &Arguments, const std::string &Text);
    // Runs the Before hook and the failure switch; true when the entry must return
    // Preset() without doing its work.
    bool Preempted();
    uint32_t Preset() const { return Call_.Result; }
    // Runs the After hook (unless Before ended the call) and completes the log entry.
    uint32_t Finish(uint32_t Result);

private:
    tvxtm_Call Call_{};
    uint32_t Slot_;
    bool EndedByHook_ = false;
};

template <typename Work>
uint32_t Run(uint32_t Row, uint32_t Key, const ArgList &Arguments, const std::string &Text,
             Work &&Body)
{
    Frame F(Row, Key, Arguments, Text);
    if (F.Preempted())
        return F.Finish(F.Preset());
    return F.Finish(Body());
}

// An entry on a live instance: a ModelData that names none is counted and answered 0.
template <typename Work>
uint32_t RunOn(uint32_t Row, const void *ModelData, const ArgList &Arguments,
               const std::string &Text, Work &&Body)
{
    return Run(Row, KeyOf(ModelData), Arguments, Text, [&]() -> uint32_t {
        Model *M = Find(ModelData);
        if (!M) {
            ++Ctl().Model.BadModelData;
            return 0;
        }
        return Body(*M);
    });
}

// Registers an instance's event arrays through the services the template entry obtained
// (a service it did not obtain is skipped); false when a service refused.
bool DefineEvents(Instance &I);

// Attribute defaults, in table order.
extern const std::array<const char *, kAttributeCount> kAttributeDefaults;

// The model entries, named as the session library names them.
#define TVXTM_DECLARE_(row, name, params) uint32_t name params;
TVK_ENTRY_LIST(TVXTM_DECLARE_)
#undef TVXTM_DECLARE_

// The template entry behind this copy's exported symbol.
uint32_t TemplateEntry(uint32_t ModelId, uint32_t ApplicationType,
                       txvr_Model_GetService_fn GetService, uint32_t *NamesCount,
                       const char *const **Names, uint32_t *FuncsCount,
                       const tvx_Function **Funcs, void **SessionData, void **TemplateData);

} // namespace tvxtm

// This copy's template entry symbol, defined beside the exported entry.
extern const char *const tvxtm_EntrySymbolName;

#endif
