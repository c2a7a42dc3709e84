// The saved session of the session_restore fuzzer, shared with the program that writes its
// seeds: three instances of the test model (under three names) driven to states of their
// own, saved with tvx_Session_Save, and what each of them reports.
#ifndef TAVRE_FUZZ_SESSION_RESTORE_H
#define TAVRE_FUZZ_SESSION_RESTORE_H

#include "Flags.h"
#include "tmodel_session.h"

namespace session_restore {

using namespace fuzz_tmodel;

constexpr const char *kNames[] = {"tmodel", "other", "third"};
constexpr uint32_t kModels = 3;
constexpr uint32_t kPorts = 5;      // the test model's ports
constexpr uint32_t kAttributes = 5; // and attributes

inline void UseThreeNames() { UseTree("%MOD tmodel 01000 other third\n"); }

// What a model reports: its port values and attributes.
inline std::vector<std::string> Report(uint32_t Id)
{
    std::vector<std::string> report;
    for (uint32_t p = 0; p < kPorts; ++p) {
        uint32_t in = 0xFFFF, out = 0xFFFF;
        tvx_Port_GetInputValue(Id, p, &in);
        tvx_Port_GetOutputValue(Id, p, &out);
        report.push_back(std::to_string(in) + "/" + std::to_string(out));
    }
    for (uint32_t a = 0; a < kAttributes; ++a) {
        const char *value = nullptr;
        tvx_Attribute_GetValue(Id, a, &value);
        report.push_back(value ? value : "<none>");
    }
    Drain();
    return report;
}

// Every block of a session save, in order.
inline std::vector<Block> SaveSession()
{
    std::vector<Block> blocks;
    for (;;) {
        const unsigned char *data = nullptr;
        uint32_t length = 0;
        tvx_Session_Save(&data, &length);
        if (!data)
            break;
        blocks.emplace_back(data, data + length);
        if (blocks.size() > 16)
            std::abort();
    }
    return blocks;
}

struct Saved {
    std::vector<Block> Blocks;
    std::vector<std::vector<std::string>> Reports; // by model id
};

// The three models, each evaluated with inputs and attributes of its own, then saved.
inline Saved MakeSaved()
{
    InTree inTree;
    Begin();
    for (uint32_t m = 0; m < kModels; ++m)
        if (Create(kNames[m]) != m)
            std::abort();
    tvx_Model_Initialize(TVX_MODEL_ALL);
    tvx_Model_SetSimTimeUnit(TVX_MODEL_ALL, -12);
    for (uint32_t m = 0; m < kModels; ++m) {
        tvx_Attribute_SetValue(m, 0, kNames[m]);
        tvx_Attribute_SetValue(m, 3, std::to_string(10 + m).c_str());
        tvx_Model_DCEvaluate(m, 0, 0);
        const uint32_t ports[] = {0, 1, 4};
        const uint32_t values[] = {m & 1, (m >> 1) & 1, 2};
        tvx_Model_SetPortValues(m, 3, ports, values);
        tvx_Model_Evaluate(m, 0, 1000 * (m + 1));
    }
    Drain();
    Saved saved;
    for (uint32_t m = 0; m < kModels; ++m)
        saved.Reports.push_back(Report(m));
    saved.Blocks = SaveSession();
    if (saved.Blocks.size() != kModels || !Drain().empty())
        std::abort();
    End();
    return saved;
}

} // namespace session_restore

#endif
