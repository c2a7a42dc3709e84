// Save and restore of kt51 through the session library: a block of tvx_Model_Save (or
// the blocks of tvx_Session_Save) brings a released instance back with its state, and it
// goes on exactly as if it had never stopped.

#include "kt51_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kt51host;

using Block = std::vector<unsigned char>;

std::string golden() { return libraryGoldenTrace(KT51_GOLDEN_DIR, -12); }

const char kVendorNote[] = "Note: Model Vendor: `Kelvane Test Silicon'.";

class Kt51SaveRestore : public ::testing::Test {
protected:
    void SetUp() override { lib.begin(); }

    /* Copies of the blocks, as a host keeps them; the library's buffer is reused. */
    Block copy(const unsigned char *data, uint32_t length) { return data ? Block(data, data + length) : Block(); }

    Block saveModel(uint32_t id)
    {
        const unsigned char *data = nullptr;
        uint32_t length = 0;
        lib.tvx().tvx_Model_Save(id, 1, &data, &length);
        return copy(data, length);
    }

    std::vector<Block> saveSession()
    {
        std::vector<Block> blocks;
        for (;;) {
            const unsigned char *data = nullptr;
            uint32_t length = 0;
            lib.tvx().tvx_Session_Save(&data, &length);
            if (!data)
                return blocks;
            blocks.push_back(copy(data, length));
        }
    }

    Kt51Library lib;
};

TEST_F(Kt51SaveRestore, ARestoredInstanceGoesOnWhereItWasSaved)
{
    Host host(-12);
    auto model = std::make_unique<LibraryModel>(lib, -12, NamedAttributes{{"InstanceName", "cpu0"}});
    ASSERT_TRUE(model->ok());
    host.add("u0", *model, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(100000);
    const uint32_t id = model->id();
    const Block block = saveModel(id);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block[0], '$');

    /* Released, the last instance takes the runtime with it; the restore binds kt51
     * afresh, creates the instance as a creation does (the first of its binding names the
     * vendor) and rebuilds the design with its state. */
    model->release();
    uint32_t restoredId = TVX_MODEL_NONE;
    lib.tvx().tvx_Model_Restore(block.data(), uint32_t(block.size()), &restoredId);
    ASSERT_EQ(restoredId, id) << sessionTexts(lib.takeSessionMessages());
    EXPECT_EQ(lib.messagesOf(id), std::vector<std::string>{kVendorNote});
    LibraryModel restored(lib, restoredId);
    host.replace("u0", restored);
    host.runUntil(320000);
    EXPECT_EQ(host.trace(), golden());
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
}

TEST_F(Kt51SaveRestore, ASessionOfTwoInstancesIsRestoredBlockByBlock)
{
    Host host(-12);
    auto a = std::make_unique<LibraryModel>(lib, -12);
    auto b = std::make_unique<LibraryModel>(lib, -12);
    host.add("u0", *a, programStimulus(0x41, 320000));
    host.add("u1", *b, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(150000);
    const uint32_t ids[] = {a->id(), b->id()};
    const std::vector<Block> blocks = saveSession();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][0], '#');
    EXPECT_EQ(blocks[1][0], '$');

    a->release();
    b->release();
    for (const Block &block : blocks)
        lib.tvx().tvx_Session_Restore(block.data(), uint32_t(block.size()));
    ASSERT_EQ(sessionTexts(lib.takeSessionMessages()), "");
    std::vector<std::string> notes = lib.messagesOf(ids[0]);
    for (std::string &m : lib.messagesOf(ids[1]))
        notes.push_back(m);
    EXPECT_EQ(notes, std::vector<std::string>{kVendorNote});
    LibraryModel ra(lib, ids[0]), rb(lib, ids[1]);
    host.replace("u0", ra);
    host.replace("u1", rb);
    host.runUntil(320000);
    EXPECT_EQ(host.trace("u0"), golden());
    EXPECT_EQ(host.trace("u1"), relabel(withoutLines(golden(), "Model Vendor"), "u1"));
}

} // namespace
