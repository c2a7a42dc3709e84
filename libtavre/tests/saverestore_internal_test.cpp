// Save and restore inside the library: a damaged block changes nothing anywhere in the model
// table, a restored record gets its addresses and links rebuilt and leaves the free list,
// a faulty copy returns into its good model's list, and the session header brings the
// saving session's debug settings and table size along.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "SaveRestore.h"
#include "creation_fixture.h"
#include "saverestore_sets.h"

namespace {

using namespace creation_test;
using namespace saverestore_test;
using Block = std::vector<unsigned char>;

constexpr uint32_t kNone = TVX_MODEL_NONE;

Block SaveModel(uint32_t Id, uint32_t Last = 1)
{
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    tvx_Model_Save(Id, Last, &data, &length);
    return data ? Block(data, data + length) : Block{};
}

uint32_t Restore(const unsigned char *Data, size_t Length)
{
    uint32_t id = 0x1234;
    tvx_Model_Restore(Data, static_cast<uint32_t>(Length), &id);
    return id;
}

uint32_t Restore(const Block &B) { return Restore(B.data(), B.size()); }

// The ids of the list that starts at Head, in order.
std::vector<uint32_t> List(uint32_t Head)
{
    std::vector<uint32_t> ids;
    for (uint32_t id = Head; id != kNone && ids.size() <= tvxi_Models.Capacity; id = tvxi_Models.Records[id].Next)
        ids.push_back(id);
    return ids;
}

// Everything a restore could change: the model table byte for byte, the templates' use
// counts and states, the session's flags and what the model library was asked.
struct Snapshot {
    ModelTable Table;
    std::vector<unsigned char> Records;
    std::vector<uint32_t> Templates;
    uint32_t Saving, Restoring, Flags;
    std::vector<uint32_t> ModelCalls;

    static Snapshot Take(const TestModel &Model)
    {
        Snapshot s{tvxi_Models, {}, {}, tvxi_Session.Saving, tvxi_Session.Restoring, tvxi_Session_Flags, {}};
        const auto *bytes = reinterpret_cast<const unsigned char *>(tvxi_Models.Records);
        s.Records.assign(bytes, bytes + sizeof(ModelRecord) * tvxi_Models.Capacity);
        for (uint32_t t = 0; t < tvxi_Templates.Count; ++t) {
            s.Templates.push_back(tvxi_Templates.Records[t].LiveModels);
            s.Templates.push_back(tvxi_Templates.Records[t].State);
        }
        for (uint32_t row = 0; row < TVXTM_ROW_COUNT; ++row)
            s.ModelCalls.push_back(Model.Entry(row).Calls);
        s.ModelCalls.push_back(Model->Model.LiveInstances);
        return s;
    }

    bool operator==(const Snapshot &O) const
    {
        return std::memcmp(&Table, &O.Table, sizeof Table) == 0 && Records == O.Records && Templates == O.Templates &&
               Saving == O.Saving && Restoring == O.Restoring && Flags == O.Flags && ModelCalls == O.ModelCalls;
    }
};

// The code of the one message queued, or -1 when there were none or several.
int64_t OnlyCode()
{
    int64_t code = tvx_Session_GetMessageStatus() ? static_cast<int64_t>(tvx_Message_GetCode()) : -1;
    tvx_Message_Release();
    if (tvx_Session_GetMessageStatus()) {
        DrainCodes();
        return -1;
    }
    return code;
}

class SaveRestore : public Creation {
protected:
    // A logic session of three models of which the middle one was released again, so that
    // the free list starts with id 1 (ids 0 and 2 in use).
    void ThreeModelsOneReleased()
    {
        Install();
        Begin();
        for (uint32_t expected : {0u, 1u, 2u})
            ASSERT_EQ(expected, Create());
        tvx_Model_Release(1);
        ASSERT_EQ(1u, tvxi_Models.FreeHead);
        DrainCodes();
    }
};

} // namespace

TEST_F(SaveRestore, EveryChangedByteAndEveryShorterLengthIsRefusedAndChangesNothing)
{
    ThreeModelsOneReleased();
    tvx_Model_Initialize(2);
    Model().Entry(TVK_ROW_tvk_Model_Save).After = HandBackSmallSets;
    Block block = SaveModel(2);
    ASSERT_EQ(260u, block.size());
    EXPECT_EQ(std::vector<uint32_t>{36}, DrainCodes()) << "model 0 was not saved";
    const Snapshot before = Snapshot::Take(Model());

    for (size_t at = 0; at < block.size(); ++at) {
        const unsigned char original = block[at];
        for (unsigned value = 0; value < 256; ++value) {
            if (value == original)
                continue;
            block[at] = static_cast<unsigned char>(value);
            const uint32_t id = Restore(block);
            const int64_t code = OnlyCode();
            if (id != kNone || code != 31)
                FAIL() << "byte " << at << " changed to " << value << ": id " << id << ", message " << code;
        }
        block[at] = original;
        ASSERT_TRUE(before == Snapshot::Take(Model())) << "byte " << at;
    }
    for (size_t length = 1; length < block.size(); ++length) {
        const uint32_t id = Restore(block.data(), length);
        const int64_t code = OnlyCode();
        if (id != kNone || code != 31)
            FAIL() << "length " << length << ": id " << id << ", message " << code;
    }
    EXPECT_EQ(kNone, Restore(block.data(), 0));
    EXPECT_EQ(10, OnlyCode());
    EXPECT_TRUE(before == Snapshot::Take(Model()));

    // The same block unchanged passes every check: model 2 makes room for it, and the
    // model's restore gets the two sets (which it refuses, since it did not write them).
    std::vector<Block> sets;
    Model().Entry(TVK_ROW_tvk_Model_Restore).HookData = &sets;
    Model().Entry(TVK_ROW_tvk_Model_Restore).Before = [](void *Sets, tvxtm_Call *Call) {
        const auto *data = reinterpret_cast<const void *const *>(Call->Args[4]);
        const auto *sizes = reinterpret_cast<const uint32_t *>(Call->Args[5]);
        for (uint32_t i = 0; i < Call->Args[3]; ++i) {
            const auto *bytes = static_cast<const unsigned char *>(data[i]);
            static_cast<std::vector<Block> *>(Sets)->emplace_back(bytes, bytes + sizes[i]);
        }
        return 0;
    };
    EXPECT_EQ(kNone, Restore(block));
    EXPECT_EQ(std::vector<uint32_t>{98}, DrainCodes());
    EXPECT_EQ((std::vector<Block>{Block(std::begin(kSetA), std::end(kSetA)), Block(std::begin(kSetB), std::end(kSetB))}),
              sets);
    EXPECT_EQ(2u, Model().Calls(TVK_ROW_tvk_Model_Restore).back().Key);
    EXPECT_EQ(2u, Entry(TVK_ROW_tvk_Model_Release).Calls) << "models 1 and 2";
    EXPECT_FALSE(tvxi_Model_InUse(2));
}

TEST_F(SaveRestore, ARestoredRecordIsRebuiltAndLeavesTheFreeList)
{
    ThreeModelsOneReleased();
    tvx_Model_Initialize(0);
    tvx_Model_SetSimTimeUnit(0, -12);
    tvx_Model_DCEvaluate(0, 0, 0);
    Record(0).InputEvents = 5; // as statistics would have counted
    const Block block = SaveModel(0);
    DrainCodes();
    tvx_Model_Release(0);
    const std::vector<uint32_t> freed = List(tvxi_Models.FreeHead);
    ASSERT_EQ((std::vector<uint32_t>{0, 1, 3}), std::vector<uint32_t>(freed.begin(), freed.begin() + 3));

    ASSERT_EQ(0u, Restore(block));
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    const ModelRecord &record = Record(0);
    EXPECT_EQ(0u, record.Id);
    ASSERT_NE(nullptr, record.ModelData);
    EXPECT_EQ(0u, *static_cast<const uint32_t *>(record.ModelData));
    EXPECT_EQ(Record(2).LogicalName, record.LogicalName) << "the configuration's copy of the name";
    EXPECT_EQ(TemplateOf(2).CallVector, record.CallVector);
    EXPECT_EQ(TemplateOf(2).RawEntries, record.RawEntries);
    EXPECT_EQ(static_cast<uint32_t>(kModelEvaluated), record.ProtocolState);
    EXPECT_EQ(5u, record.InputEvents);
    EXPECT_EQ(0u, record.Loop->Counts.Outputs) << "the events of the saving session are gone";
    EXPECT_NE(nullptr, record.Loop->Outputs.Port) << "registered again by the model's restore";
    EXPECT_EQ(0u, record.Saved);
    EXPECT_EQ(kNone, record.FirstChild);
    EXPECT_EQ(2u, TemplateOf(2).LiveModels);

    // The record is in the used list once and on the free list no more.
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), List(tvxi_Models.UsedHead));
    const std::vector<uint32_t> free = List(tvxi_Models.FreeHead);
    EXPECT_EQ(std::vector<uint32_t>(free.begin(), free.begin() + 2), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(1u, Create());
    EXPECT_EQ(3u, Create());
}

TEST_F(SaveRestore, AFaultyCopyComesBackIntoItsGoodModelsList)
{
    Install();
    Begin(TVX_APP_FAULT);
    ASSERT_EQ(0u, Create());
    tvx_Model_Initialize(0);
    uint32_t copy = kNone;
    tvx_Model_DivergeFault(0, 0x21, &copy);
    ASSERT_EQ(1u, copy);
    std::vector<Block> blocks;
    for (;;) {
        const unsigned char *data = nullptr;
        uint32_t length = 0;
        tvx_Session_Save(&data, &length);
        if (!data)
            break;
        blocks.emplace_back(data, data + length);
    }
    ASSERT_EQ(2u, blocks.size());
    const Block alone = SaveModel(1);
    DrainCodes();

    tvx_Model_Release(0); // and its copy with it
    ASSERT_FALSE(tvxi_Model_InUse(1));
    EXPECT_EQ(kNone, Restore(alone));
    std::vector<Queued> messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("TAVRE protocol:\nThe parent good circuit model must be saved before\nthe faulty circuit model.\n",
              messages[0].Text);

    EXPECT_EQ(0u, Restore(blocks[0]));
    EXPECT_EQ(1u, Restore(blocks[1]));
    EXPECT_EQ(std::vector<uint32_t>{}, DrainCodes());
    EXPECT_EQ(std::vector<uint32_t>{0}, List(tvxi_Models.UsedHead));
    EXPECT_EQ(std::vector<uint32_t>{1}, List(Record(0).FirstChild));
    EXPECT_EQ(1u, Record(1).IsFaultyCopy);
    EXPECT_EQ(0u, Record(1).Parent);
    EXPECT_EQ(0x21u, Record(1).FaultId);
    EXPECT_EQ(Record(0).CallVector, Record(1).CallVector);
    const tvxtm_Call restored = Model().Calls(TVK_ROW_tvk_Model_Restore).back();
    EXPECT_EQ(1u, restored.Key);

    // Releasing the good model takes the restored copy with it.
    tvx_Model_Release(0);
    EXPECT_FALSE(tvxi_Model_InUse(1));
    EXPECT_EQ(0u, Model()->Model.LiveInstances);
}

TEST_F(SaveRestore, TheSessionHeaderBringsTheSavingSessionsDebugSettingsAndTableSize)
{
    ThreeModelsOneReleased();
    Block block = SaveModel(2);
    DrainCodes();
    // The table of the saving session held 300 records.
    const size_t capacityOffset = 40;
    for (size_t i = 0; i < 4; ++i)
        block[capacityOffset + i] = static_cast<unsigned char>(300u >> (8 * i));
    block.back() = 0;
    for (size_t i = 0; i + 1 < block.size(); ++i)
        block.back() ^= block[i];

    tvxi_Session_Flags |= kFlagDebug | kFlagDebugInternal | kFlagHeapChecks | kFlagStatistics;
    EXPECT_EQ(2u, Restore(block));
    const std::vector<Queued> messages = Drain();
    ASSERT_EQ(2u, messages.size());
    for (const Queued &m : messages) {
        EXPECT_EQ(0u, m.Code);
        EXPECT_EQ(TVX_SEVERITY_WARNING, m.Severity);
        EXPECT_EQ(TVX_MSGTYPE_OTHER, m.Type);
    }
    EXPECT_EQ("Executing session command 'DEBUG OFF' to match the debug\nsetting in the session that the save was "
              "performed.\n",
              messages[0].Text);
    EXPECT_EQ("Executing session command 'DEBUG_INTERNAL OFF' to match the\ndebug setting in the session that the "
              "save was performed.\n",
              messages[1].Text);
    EXPECT_EQ(static_cast<uint32_t>(kFlagStatistics), tvxi_Session_Flags);
    EXPECT_EQ(300u, tvxi_Models.Capacity);
    EXPECT_EQ(1u, tvxi_Models.FreeHead);
    EXPECT_EQ(tvxi_Models.Capacity - 2, tvxi_Model_GetListLength(tvxi_Models.FreeHead));
}
