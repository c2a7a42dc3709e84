// Fixtures of the white-box tests of the call frame, the profile and the command
// language: session situations set directly in the session record, and a model table of
// fake models whose entries record their calls.
#ifndef TAVRE_SPINE_FIXTURE_H
#define TAVRE_SPINE_FIXTURE_H

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Flags.h"
#include "MemMgmt.h"
#include "binding_fixture.h"
#include "Model.h"
#include "Session.h"
#include "tvx.h"

namespace spine_test {

// The in-process drain of the message queue is the binding tests' one.
using Message = binding_test::Queued;
using binding_test::Drain;
using binding_test::DrainCodes;

inline std::string ReadFile(const std::string &Path)
{
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A session in the given state, as Begin and the first creation leave it.
inline void SetSession(uint32_t State, uint32_t Type = TVX_APP_LOGIC, uint32_t BeginCount = 1)
{
    tvxi_Session.State = State;
    tvxi_Session.ApplicationType = Type;
    tvxi_Session.BeginCount = State == kSessionNone ? 0 : BeginCount;
}

// What the fake models' entries saw.
struct ModelCalls {
    std::vector<uint32_t> Evaluated;           // ids
    std::vector<std::vector<std::string>> Commands; // the words of each tvk_Model_Command
    std::function<void(uint32_t)> DuringEvaluate; // run inside tvk_Model_Evaluate
};

inline ModelCalls &Calls()
{
    static ModelCalls calls;
    return calls;
}

// A model table of Count models, every one in use and in State, bound to one call vector
// whose entries answer 1 (tvk_Model_Evaluate and tvk_Model_Command record their calls).
// The model data of each is its id, as the interface requires.  The records are a block of
// the library's heap, which the library frees when a session ends inside a test.  Every model map table has
// one row, and the output event each evaluation defines is a well-formed one (port 0,
// value 0, no delay), so that the verification of checked evaluations passes.
class FakeModels {
public:
    explicit FakeModels(uint32_t Count, uint32_t State = kModelEvaluated)
        : Records_(static_cast<ModelRecord *>(TVX_CALLOC(Count, sizeof(ModelRecord)))), Events_(Count), Ids_(Count)
    {
        for (auto &slot : Vector_.Slot)
            slot = reinterpret_cast<tvx_Function>(&AnswerOne);
        Vector_.Slot[TVK_ROW_tvk_Model_Evaluate] = reinterpret_cast<tvx_Function>(&Evaluate);
        Vector_.Slot[TVK_ROW_tvk_Model_Command] = reinterpret_cast<tvx_Function>(&Command);
        Vector_.Slot[TVK_ROW_tvk_ModelMap_GetRowCount] = reinterpret_cast<tvx_Function>(&OneRow);
        for (uint32_t id = 0; id < Count; ++id) {
            Ids_[id] = id;
            ModelRecord &r = Records_[id];
            r = ModelRecord{};
            r.Loop = &Events_[id];
            r.Id = id;
            r.ModelData = &Ids_[id];
            r.ProtocolState = State;
            r.CallVector = r.RawEntries = &Vector_;
            r.Parent = r.FirstChild = TVX_MODEL_NONE;
            r.Loop->Outputs = {Event_, Event_, Event_, Event_, Event_};
        }
        tvxi_Models.Capacity = Count;
        tvxi_Models.Records = Records_;
        tvxi_Model_RenewLoops();
    }
    ~FakeModels()
    {
        if (tvxi_Models.Records == Records_)
            TVX_FREE(Records_);
        tvxi_Models = ModelTable{};
        tvxi_Model_RenewLoops();
    }
    FakeModels(const FakeModels &) = delete;
    FakeModels &operator=(const FakeModels &) = delete;

    ModelRecord &operator[](uint32_t Id) { return Records_[Id]; }
    // The record stays, but no longer names a model in use.
    void Release(uint32_t Id)
    {
        Records_[Id].Id = TVX_MODEL_NONE;
        tvxi_Model_RenewLoops();
    }

private:
    static uint32_t AnswerOne() { return 1; }
    static uint32_t Evaluate(void *ModelData, uint32_t, uint32_t, uint32_t *Outputs, uint32_t *, uint32_t *)
    {
        uint32_t id = *static_cast<uint32_t *>(ModelData);
        Calls().Evaluated.push_back(id);
        *Outputs = 1;
        if (Calls().DuringEvaluate)
            Calls().DuringEvaluate(id);
        return 1;
    }
    static uint32_t OneRow(void *, const char *, uint32_t *Count)
    {
        *Count = 1;
        return 1;
    }
    static uint32_t Command(void *, uint32_t Argc, char **Argv)
    {
        Calls().Commands.emplace_back(Argv, Argv + Argc);
        return 1;
    }

    ModelRecord *Records_;
    std::vector<ModelLoop> Events_;
    std::vector<uint32_t> Ids_;
    EntryVector Vector_{};
    uint32_t Event_[1] = {0};
};

} // namespace spine_test

#endif
