/*
 * A program that supplies its own ZSC_TavreSession: it links with the adaptor library
 * without the library's ready one (a second definition would not link), and the
 * adaptor's modules use the program's.  The session library is a table of two fake
 * entries here; no library tree is needed.
 */
#include "tvx_tavre_option2.h"
#include "zsc_TavreModel.h"
#include "zsc_TavreSession.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Calls {
    std::vector<unsigned> constructed;
    unsigned destroyed = 0;
    std::vector<bool> displays;
    unsigned released = 0;
} calls;

int FakeCreateModel(const char *, uint32_t *id)
{
    *id = 7;
    return 1; /* messages are pending */
}

int FakeRelease(uint32_t id)
{
    EXPECT_EQ(id, 7u);
    ++calls.released;
    return 0;
}

} // namespace

ZSC_TavreSession::ZSC_TavreSession(unsigned kind) { calls.constructed.push_back(kind); }
ZSC_TavreSession::~ZSC_TavreSession() { ++calls.destroyed; }
void ZSC_TavreSession::DisplayMessages(bool pending) { calls.displays.push_back(pending); }

namespace {

TEST(OwnSession, TheAdaptorsModulesUseTheProgramsSessionClass)
{
    tvx_EntryTable table{};
    table.tvx_Session_CreateModel = FakeCreateModel;
    table.tvx_Model_Release = FakeRelease;
    tvx_EP = &table;
    {
        ZSC_TavreModel module("u_model", "any", 1);
        EXPECT_EQ(calls.constructed, std::vector<unsigned>{1});
        EXPECT_EQ(calls.displays, std::vector<bool>{true});
        EXPECT_EQ(calls.destroyed, 0u);
    }
    EXPECT_EQ(calls.released, 1u);
    EXPECT_EQ(calls.destroyed, 1u);
    tvx_EP = nullptr;
}

} // namespace
