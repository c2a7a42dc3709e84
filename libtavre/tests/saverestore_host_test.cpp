// Save and restore as a host sees them through the shared library, on the configurable
// test model: the exact bytes of a block, the blocks of a session save, a round trip that
// keeps the models' behaviour, models that decline to save or fail to restore, and every
// way a block is refused without touching the live models.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "saverestore_fixture.h"
#include "saverestore_sets.h"

using namespace saverestore_test;

namespace {

constexpr uint32_t kNone = TVX_MODEL_NONE;

std::string Hex(const Block &B)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < B.size(); ++i) {
        text += digits[B[i] >> 4];
        text += digits[B[i] & 15];
        text += (i % 16 == 15) ? '\n' : ' ';
    }
    return text;
}

} // namespace

TEST_F(SaveHost, AOneModelSaveIsOneCompleteBlockByteForByte)
{
    Begin();
    model.Entry(TVK_ROW_tvk_Model_Save).After = HandBackSmallSets;
    const Block block = SaveModel(0, 1);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());

    const Block expected = {
        '$', 0x04, 0x01, 0x00, 0x00,                                    // last block, 260 bytes
        0x00, 0x00, 0x00, 0x00,                                         // block 0
        0x0a, 0x00, 0x00, 0x00, 'x', '8', '6', '_', 'l', 'i', 'n', 'u', 'x', 0x00, // platform
        0x05, 0x00, 0x00, 0x00, 'v', '1', '.', '2', 0x00,               // interface version
        0x01, 0x00, 0x00, 0x00,                                         // TVX_APP_LOGIC
        0x00, 0x00, 0x00, 0x00,                                         // session flags
        0x64, 0x00, 0x00, 0x00,                                         // table capacity 100
        0x07, 0x00, 0x00, 0x00, 't', 'm', 'o', 'd', 'e', 'l', 0x00,     // logical name
        0x06, 0x00, 0x00, 0x00, '0', '1', '0', '0', '0', 0x00,          // .mdl version
        0x06, 0x00, 0x00, 0x00, '0', '1', '0', '0', '0', 0x00,          // model version
        0x05, 0x00, 0x00, 0x00, 'v', '1', '.', '0', 0x00,               // model's interface version
        0x00, 0x00, 0x00, 0x00,                                         // model id 0
        // The record image: Id, Template, LogicalName (address), ModelData (address),
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // Next, Prev, IsFaultyCopy, Parent,
        0xfe, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff,
        // FaultId, FirstChild, ProtocolState (created), Preconditions,
        0x00, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        // Saved, RetrievalState, PendingEvents, LastTimeHigh, LastTimeLow, InputsSet,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // InputEvents, WakeupEvents, OutputEvents, Evaluations, service flag word,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        // TimeWords,
        0x01, 0x00, 0x00, 0x00,
        // the output list (count, five addresses), the wake-up list (count, two
        // addresses), the window list (count, two addresses), CallVector, RawEntries.
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x00,                                         // two save sets
        0x04, 0x00, 0x00, 0x00, 0xde, 0xad, 0xbe, 0xef,                 // the first
        0x03, 0x00, 0x00, 0x00, 'a', 'b', 0x00,                         // the second
        0x38,                                                           // exclusive-or of the rest
    };
    ASSERT_EQ(260u, expected.size());
    EXPECT_EQ(Hex(expected), Hex(block));
}

TEST_F(SaveHost, ASessionSaveGivesOneBlockPerModelThenANullBuffer)
{
    host->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host");
    host.Drain();
    const unsigned char *data = reinterpret_cast<const unsigned char *>(&data);
    uint32_t length = 7;
    host->tvx_Session_Save(&data, &length);
    EXPECT_EQ(nullptr, data) << "no models: nothing to save";
    EXPECT_EQ(0u, length);
    Create(2);

    const std::vector<Block> blocks = SaveSession();
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ('#', blocks[0][0]);
    EXPECT_EQ('$', blocks[1][0]);
    EXPECT_EQ(0u, GetWord(blocks[0], 5));
    EXPECT_EQ(1u, GetWord(blocks[1], 5));
    // The list of models in use starts with the model created last; only block 0 carries
    // the session header.
    EXPECT_EQ(1u, GetWord(blocks[0], kIdOffset));
    EXPECT_EQ(0u, GetWord(blocks[1], 9 + kIdOffset - kNameOffset));
    for (const Block &b : blocks)
        EXPECT_EQ(b.size(), GetWord(b, 1));

    // The null buffer ended the save; the next call starts a new one.
    EXPECT_EQ(2u, SaveSession().size());
}

TEST_F(SaveHost, AModelSavedAloneMissesTheOthersAndTheSaveEndsWithItsLastBlock)
{
    Begin(TVX_APP_LOGIC, 2);
    SaveModel(0, 1);
    const std::vector<tavre_test::DrainedMessage> messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(36u, messages[0].Code);
    EXPECT_EQ(TVX_SEVERITY_FATAL, messages[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_INTERFACE, messages[0].Type);
    EXPECT_EQ(1u, messages[0].Model);
    EXPECT_EQ("TAVRE protocol:\nApplication must also save this model with tvx_Model_Save.\n", messages[0].Text);

    // Between the blocks of a save, only the id is checked; a bad one ends the save.
    SaveModel(0, 0);
    EXPECT_TRUE(SaveModel(9, 0).empty());
    EXPECT_EQ(std::vector<uint32_t>{10}, host.DrainCodes());
    uint32_t created = kNone;
    host->tvx_Session_CreateModel("tmodel", &created);
    EXPECT_NE(kNone, created) << "the save is over";
}

TEST_F(SaveHost, ARoundTripBringsBackTheSameBehaviour)
{
    Begin(TVX_APP_LOGIC, 2);
    for (uint32_t id : {0u, 1u}) {
        Ready(id);
        Step(id, {}, {}, 0);
    }
    Step(0, {0, 1}, {TVX_LOGIC_1, TVX_LOGIC_1}, 10);
    Step(1, {0}, {TVX_LOGIC_0}, 10);
    // The instance name lives in the model's second save set.
    auto setAttribute = Entry<tvk_Attribute_SetValue_fn>("tvk_Attribute_SetValue");
    ASSERT_EQ(1u, setAttribute(ModelData(1), 0, "U7"));
    const std::vector<Block> blocks = SaveSession();
    ASSERT_EQ(2u, blocks.size());

    // What the models do next, before and after the restore.
    auto next = [this] {
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> events;
        events.push_back(Step(0, {1}, {TVX_LOGIC_0}, 20));
        events.push_back(Step(1, {0, 1}, {TVX_LOGIC_1, TVX_LOGIC_1}, 20));
        events.push_back(Step(1, {0}, {TVX_LOGIC_X}, 30));
        const char *value = nullptr;
        Entry<tvk_Attribute_GetValue_fn>("tvk_Attribute_GetValue")(ModelData(1), 0, &value);
        events.push_back({{0, value && value[0] ? static_cast<uint32_t>(value[1]) : 0u}});
        return events;
    };
    const auto before = next();
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    ASSERT_FALSE(before[0].empty());

    // A new session: the models come back under their ids from the blocks alone.
    host->tvx_Session_End();
    host->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "host");
    host.Drain();
    for (const Block &b : blocks)
        host->tvx_Session_Restore(b.data(), static_cast<uint32_t>(b.size()));
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    EXPECT_TRUE(InUse(0));
    EXPECT_TRUE(InUse(1));
    const std::vector<tvxtm_Call> restores = model.Calls(TVK_ROW_tvk_Model_Restore);
    ASSERT_EQ(2u, restores.size());
    EXPECT_EQ(1u, restores[0].Args[2]) << "the first instance of a freshly bound template";
    EXPECT_EQ(0u, restores[1].Args[2]);
    EXPECT_EQ(2u, restores[0].Args[3]) << "both save sets";
    EXPECT_EQ(before, next());
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());

    // The restore is over: the models are a host's to use and to save again.
    uint32_t id = kNone;
    host->tvx_Session_CreateModel("tmodel", &id);
    EXPECT_EQ(2u, id);
    EXPECT_EQ(3u, SaveSession().size());
}

TEST_F(SaveHost, AModelReleasedDuringASessionSaveIsPassedOver)
{
    Begin(TVX_APP_LOGIC, 3); // saved in the order 2, 1, 0
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    host->tvx_Session_Save(&data, &length);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(2u, GetWord(Copy(data, length), kIdOffset));
    host->tvx_Model_Release(0); // allowed during a save
    host->tvx_Session_Save(&data, &length);
    ASSERT_NE(nullptr, data);
    const Block last = Copy(data, length);
    EXPECT_EQ('$', last[0]) << "no model in use follows model 1 any more";
    EXPECT_EQ(1u, GetWord(last, 9 + kIdOffset - kNameOffset));
    host->tvx_Session_Save(&data, &length);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(SaveHost, AModelThatDeclinesStillGetsItsBlockAndTheSaveGoesOn)
{
    struct Decline {
        const char *Label;
        uint32_t Row;  // the entry that fails for model 1, saved first
        uint32_t Code; // what the save says
        std::string Text;
    };
    const Decline declines[] = {
        {"the model does not save", TVK_ROW_tvk_Model_Save, 90,
         "Failed to save a model because the model tmodel\nsoftware implementation does not support the save "
         "operation.\n"},
        {"the model does not report its versions", TVK_ROW_tvk_Model_GetVersion, 98,
         "Model tmodel reported fatal error upon return of \"tvk_Model_GetVersion\" function.\n"},
    };
    for (const Decline &decline : declines) {
        SCOPED_TRACE(decline.Label);
        Begin(TVX_APP_LOGIC, 2);
        model.Entry(decline.Row).FailOnCall = model.Entry(decline.Row).Calls + 1;
        const std::vector<Block> blocks = SaveSession();
        ASSERT_EQ(2u, blocks.size());
        EXPECT_EQ('#', blocks[0][0]);
        // The block ends with the id, the record image, no save sets and the checksum.
        EXPECT_EQ(1u, GetWord(blocks[0], blocks[0].size() - 1 - 4 - 152 - 4));
        EXPECT_EQ(0u, GetWord(blocks[0], blocks[0].size() - 1 - 4));
        EXPECT_EQ('$', blocks[1][0]);
        const std::vector<tavre_test::DrainedMessage> messages = host.Drain();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(decline.Code, messages[0].Code);
        EXPECT_EQ(decline.Text, messages[0].Text);

        // On restore the declined model is passed over and the set goes on.
        host->tvx_Model_Release(TVX_MODEL_ALL);
        EXPECT_EQ(kNone, Restore(blocks[0]));
        EXPECT_EQ(std::vector<uint32_t>{90}, host.DrainCodes());
        EXPECT_EQ(0u, Restore(blocks[1]));
        EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
        EXPECT_FALSE(InUse(1));
        EXPECT_TRUE(InUse(0));
        host->tvx_Session_End();
    }
}

TEST_F(SaveHost, RestoreAcceptsTheInterfaceVersionThatSaveWrote)
{
    model->Model.InterfaceVersion = "v1.7";
    Begin();
    const Block block = SaveModel(0);
    host->tvx_Model_Release(0);
    EXPECT_EQ(0u, Restore(block));
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(SaveHost, AFailedModelRestoreLeavesNoHalfRestoredRecord)
{
    Begin();
    const Block block = SaveModel(0);
    host->tvx_Model_Release(0);
    model.Entry(TVK_ROW_tvk_Model_Restore).FailOnCall = TVXTM_ALWAYS;
    EXPECT_EQ(kNone, Restore(block));
    std::vector<tavre_test::DrainedMessage> messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(98u, messages[0].Code);
    EXPECT_EQ("Model tmodel reported fatal error upon return of \"tvk_Model_Restore\" function.\n",
              messages[0].Text);
    EXPECT_FALSE(InUse(0));

    // The record and the template are usable again.
    model.Entry(TVK_ROW_tvk_Model_Restore).FailOnCall = 0;
    model->Model.ReturnedData = TVXTM_DATA_WRONG_KEY;
    EXPECT_EQ(kNone, Restore(block));
    EXPECT_EQ(std::vector<uint32_t>{98}, host.DrainCodes());
    model->Model.ReturnedData = TVXTM_DATA_NORMAL;
    uint32_t id = kNone;
    host->tvx_Session_CreateModel("tmodel", &id);
    EXPECT_EQ(0u, id);
}

namespace {

// One way a block can be refused, with a live model at its id that must survive it.
struct Refusal {
    const char *Label;
    std::function<void(Block &, tvxtm_Control &)> Change;
    uint32_t Code;
    std::string Text; // "" when the code alone is checked
};

std::string Corrupted() { return "Failed to restore the corrupted TAVRE save set.\n(try resaving the simulation)\n"; }

void Replace(Block &B, size_t Offset, const char *Bytes)
{
    for (size_t i = 0; Bytes[i]; ++i)
        B[Offset + i] = static_cast<unsigned char>(Bytes[i]);
}

} // namespace

TEST_F(SaveHost, ARefusedBlockLeavesTheLiveModelAsItWas)
{
    const Refusal refusals[] = {
        {"another platform", [](Block &b, tvxtm_Control &) { Replace(b, 13, "sparc_sol"); Reseal(b); }, 32,
         "Failed to restore the TAVRE save set because it was saved\non a different platform\n"},
        {"another application type", [](Block &b, tvxtm_Control &) { PutWord(b, kTypeOffset, 2); Reseal(b); }, 33,
         "Failed to restore the TAVRE save set because the current\napplication type (TVX_APP_LOGIC) does not "
         "match the\nsave set application type (TVX_APP_FAULT).\n"},
        {"an id beyond the table",
         [](Block &b, tvxtm_Control &) {
             PutWord(b, kIdOffset, 100);
             PutWord(b, kImageOffset, 100);
             Reseal(b);
         },
         104,
         "Failed to restore the corrupted TAVRE save set for model tmodel\nbecause maximum allowable ID is 99, but "
         "found model Id 100.\n"},
        {"a model no configuration names", [](Block &b, tvxtm_Control &) { Replace(b, kNameOffset + 4, "tmodex"); Reseal(b); },
         35,
         "Failed to restore the TAVRE save set because the model\ntmodex is not available.  Check KVL_HOME and "
         "KVL_PATH\nenvironment variables to ensure model can be found.\n"},
        {"another .mdl version", [](Block &b, tvxtm_Control &) { Replace(b, kMdlOffset + 4, "01001"); Reseal(b); }, 34,
         "Failed to restore the TAVRE save set for model tmodel\nbecause the model version (01000) reported by "
         "the model's '.mdl' file\ndoes not match the save set model version (01001).\n(Try resaving the "
         "simulation)\n"},
        {"an interface version that is no version", [](Block &b, tvxtm_Control &) { Replace(b, kIfaceOffset + 4, "x1.0"); Reseal(b); },
         100, "Model tmodel saved data (read during restore) Ostrel Interface Version string \"x1.0\" is invalid.\n"},
        {"the model reports another version", [](Block &, tvxtm_Control &c) { c.Model.ModelVersion = "01002"; }, 34,
         "Failed to restore the TAVRE save set for model tmodel\nbecause the model version (01002) reported by "
         "the model function tvk_Model_GetVersion\ndoes not match the save set model version (01000).\n(Try "
         "resaving the simulation)\n"},
        {"the model reports another interface version",
         [](Block &, tvxtm_Control &c) { c.Model.InterfaceVersion = "v1.1"; }, 41,
         "Failed to restore the TAVRE save set for model tmodel\nbecause the Ostrel interface version (v1.1) does "
         "not\nmatch the save set Ostrel interface version (v1.0).\n(Try resaving the simulation)\n"},
        {"a capacity beyond any table", [](Block &b, tvxtm_Control &) { PutWord(b, kCapacityOffset, 0x7fffffff); Reseal(b); },
         31, Corrupted()},
        {"a text without its terminator", [](Block &b, tvxtm_Control &) { b[kNameOffset + 10] = 'x'; Reseal(b); }, 31,
         Corrupted()},
        {"a text longer than the block", [](Block &b, tvxtm_Control &) { PutWord(b, kNameOffset, 0xfffffff0); Reseal(b); },
         31, Corrupted()},
        {"more save sets than the block holds",
         [](Block &b, tvxtm_Control &) { PutWord(b, kSetCountOffset, 0x40000000); Reseal(b); }, 31, Corrupted()},
        {"a record image of no model in use",
         [](Block &b, tvxtm_Control &) { PutWord(b, kImageOffset + 4 * 10, 0); Reseal(b); }, 31, Corrupted()},
        {"bytes after the last save set", [](Block &b, tvxtm_Control &) { b.push_back(0); Reseal(b); }, 31,
         Corrupted()},
        {"a second block first", [](Block &b, tvxtm_Control &) { PutWord(b, 5, 1); Reseal(b); }, 31, Corrupted()},
        {"an unknown marker", [](Block &b, tvxtm_Control &) { b[0] = '%'; Reseal(b); }, 31, Corrupted()},
    };
    Begin();
    Ready(0);
    const Block saved = SaveModel(0);
    ASSERT_FALSE(saved.empty());
    host.Drain();
    const tvxtm_ModelControl defaults = model->Model;
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.Label);
        Block block = saved;
        refusal.Change(block, model.Control());
        EXPECT_EQ(kNone, Restore(block));
        const std::vector<tavre_test::DrainedMessage> messages = host.Drain();
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(refusal.Code, messages[0].Code);
        if (!refusal.Text.empty()) {
            EXPECT_EQ(refusal.Text, messages[0].Text);
        }
        EXPECT_EQ(kNone, messages[0].Model);
        model->Model = defaults;
        EXPECT_TRUE(InUse(0));
        EXPECT_EQ(0u, Calls(TVK_ROW_tvk_Model_Release));
        EXPECT_EQ(0u, Calls(TVK_ROW_tvk_Model_Restore));
        // The restore is over: the model goes on as before.
        Step(0, {0}, {TVX_LOGIC_1}, 100 + Calls(TVK_ROW_tvk_Model_Evaluate));
        EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    }

    // The unchanged block replaces the live model with the saved one.
    EXPECT_EQ(0u, Restore(saved));
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_Release));
}

TEST_F(SaveHost, ArgumentsAndOrderOfTheRestoreCalls)
{
    Begin(TVX_APP_LOGIC, 2);
    const std::vector<Block> blocks = SaveSession();
    ASSERT_EQ(2u, blocks.size());
    host.Drain();

    uint32_t id = 7;
    host->tvx_Model_Restore(nullptr, 10, &id);
    EXPECT_EQ(kNone, id);
    host->tvx_Model_Restore(blocks[0].data(), 0, &id);
    EXPECT_EQ((std::vector<std::string>{
                  "TAVRE protocol:\nBad argument to TAVRE function tvx_Model_Restore: argument DataBlock = NULL\n",
                  "TAVRE protocol:\nBad argument to TAVRE function tvx_Model_Restore: argument NumberOfBytes = 0\n"}),
              DrainTexts());

    // The second block of a set cannot begin a restore; a restore in progress refuses the
    // session's other calls until its last block.
    host->tvx_Session_Restore(blocks[1].data(), static_cast<uint32_t>(blocks[1].size()));
    EXPECT_EQ(std::vector<uint32_t>{31}, host.DrainCodes());
    host->tvx_Session_Restore(blocks[0].data(), static_cast<uint32_t>(blocks[0].size()));
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    host->tvx_Session_CreateModel("tmodel", &id);
    EXPECT_EQ(std::vector<uint32_t>{38}, host.DrainCodes());
    host->tvx_Session_Restore(blocks[1].data(), static_cast<uint32_t>(blocks[1].size()));
    host->tvx_Session_CreateModel("tmodel", &id);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
    EXPECT_EQ(2u, id);
}

TEST_F(SaveHost, SessionSaveAndRestoreRefuseMultiSessionMode)
{
    Begin();
    host->tvx_Session_Begin("v1.2", TVX_APP_LOGIC, "tool");
    host.Drain();
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    host->tvx_Session_Save(&data, &length);
    const unsigned char byte = '$';
    host->tvx_Session_Restore(&byte, 1);
    EXPECT_EQ((std::vector<std::string>{
                  "TAVRE protocol:\nCall to tvx_Session_Save is not supported in multi-session mode.\n",
                  "TAVRE protocol:\nCall to tvx_Session_Restore is not supported in multi-session mode.\n"}),
              DrainTexts());
    EXPECT_EQ(nullptr, data);
}
