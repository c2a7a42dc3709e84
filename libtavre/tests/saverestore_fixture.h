// Save blocks of the configurable test model "tmodel" as a host sees them: saving a model or
// the whole session, and editing a block in the host's hands (a field changed, the length
// and the checksum made right again).
#ifndef TAVRE_SAVERESTORE_FIXTURE_H
#define TAVRE_SAVERESTORE_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eval_host_fixture.h"

namespace saverestore_test {

using Block = std::vector<unsigned char>;

// Offsets in the first block of a save of a "tmodel" model (".mdl" version and model
// version "01000", interface version "v1.0"): the session header, then the model data.
constexpr size_t kTypeOffset = 32;     // application type
constexpr size_t kFlagsOffset = 36;    // session flag word
constexpr size_t kCapacityOffset = 40; // model table capacity
constexpr size_t kNameOffset = 44;     // length of the logical name
constexpr size_t kMdlOffset = 55;      // length of the .mdl version
constexpr size_t kIfaceOffset = 75;    // length of the interface version
constexpr size_t kIdOffset = 84;       // model id
constexpr size_t kImageOffset = 88;    // the record image, 38 words
constexpr size_t kSetCountOffset = 240;

inline uint32_t GetWord(const Block &B, size_t Offset)
{
    return static_cast<uint32_t>(B[Offset]) | static_cast<uint32_t>(B[Offset + 1]) << 8 |
           static_cast<uint32_t>(B[Offset + 2]) << 16 | static_cast<uint32_t>(B[Offset + 3]) << 24;
}

inline void PutWord(Block &B, size_t Offset, uint32_t Value)
{
    for (size_t i = 0; i < 4; ++i)
        B[Offset + i] = static_cast<unsigned char>(Value >> (8 * i));
}

// Makes the length field and the checksum fit the block's bytes again.
inline void Reseal(Block &B)
{
    PutWord(B, 1, static_cast<uint32_t>(B.size()));
    unsigned char sum = 0;
    for (size_t i = 0; i + 1 < B.size(); ++i)
        sum ^= B[i];
    B.back() = sum;
}

class SaveHost : public eval_host_test::ModelHost {
protected:
    Block Copy(const unsigned char *Data, uint32_t Length) { return Data ? Block(Data, Data + Length) : Block{}; }

    // One tvx_Model_Save block (empty when the call gave none).
    Block SaveModel(uint32_t Id, uint32_t Last = 1)
    {
        const unsigned char *data = nullptr;
        uint32_t length = 0;
        host->tvx_Model_Save(Id, Last, &data, &length);
        return Copy(data, length);
    }

    // The blocks of tvx_Session_Save, in order, up to the null buffer.
    std::vector<Block> SaveSession()
    {
        std::vector<Block> blocks;
        for (;;) {
            const unsigned char *data = nullptr;
            uint32_t length = 0;
            host->tvx_Session_Save(&data, &length);
            if (!data)
                return blocks;
            blocks.push_back(Copy(data, length));
        }
    }

    // tvx_Model_Restore's id.
    uint32_t Restore(const Block &B)
    {
        uint32_t id = 0x1234;
        host->tvx_Model_Restore(B.data(), static_cast<uint32_t>(B.size()), &id);
        return id;
    }

    // Drives the inputs, evaluates at Time and reads the output events as (port, value).
    std::vector<std::pair<uint32_t, uint32_t>> Step(uint32_t Id, std::vector<uint32_t> Ports,
                                                    std::vector<uint32_t> Values, uint32_t Time)
    {
        if (!Ports.empty())
            host->tvx_Model_SetPortValues(Id, static_cast<uint32_t>(Ports.size()), Ports.data(), Values.data());
        host->tvx_Model_Evaluate(Id, 0, Time);
        uint32_t flags = 0;
        host->tvx_Model_CheckEvents(Id, &flags);
        std::vector<std::pair<uint32_t, uint32_t>> events;
        if (flags & TVX_EVENT_OUTPUT) {
            uint32_t count = 0;
            const uint32_t *ports = nullptr, *values = nullptr;
            host->tvx_Model_GetOutputEvents(Id, &count, &ports, &values, nullptr, nullptr, nullptr);
            for (uint32_t i = 0; i < count; ++i)
                events.emplace_back(ports[i], values[i]);
        }
        return events;
    }

    // The texts of the drained messages, in order.
    std::vector<std::string> DrainTexts()
    {
        std::vector<std::string> texts;
        for (const tavre_test::DrainedMessage &m : host.Drain())
            texts.push_back(m.Text);
        return texts;
    }

    // True when Id names a model in use (no message is left behind).
    bool InUse(uint32_t Id)
    {
        const char *name = nullptr;
        host->tvx_Model_GetTemplateName(Id, &name);
        host.Drain();
        return name != nullptr;
    }
};

} // namespace saverestore_test

#endif
