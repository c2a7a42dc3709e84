// Save and restore of kt51 instances through tvk_Model_Save and tvk_Model_Restore: a
// restored instance goes on exactly where it was saved; damaged save sets are refused.

#include "fake_services.h"
#include "kt51_entry_model.h"
#include "kt51_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using namespace kt51host;

// Runs kt51 instances in a test host, saves them, releases them and checks that restored ones
// carry on, or that bad save sets are refused. The fixture's entry table `e` serves the models,
// save() and restore() alike. A save set is a list of byte vectors that outlives its instance, so
// a test can save, destroy the model, restore and hand the result to the host with replace(). The
// host keeps its trace across that swap, which lets a split run be compared with the golden trace
// of an unbroken one. Times are in ps, since the hosts run at unit exponent -12.
std::string golden() { return goldenTrace(KT51_GOLDEN_DIR, -12); }

class SaveRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        // A fatal failure in SetUp keeps the test body from running, so no test calls through
        // unbound entries.
        ASSERT_TRUE(bindKt51(e));
    }

    SaveSets save(const EntryModel &model)
    {
        SaveSets saved = saveSetsOf(e, model.data());
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function.
        EXPECT_FALSE(saved.data.empty());
        return saved;
    }

    /* Restores under `id`; null when refused. */
    std::unique_ptr<EntryModel> restore(const SaveSets &sets, uint32_t id, bool first)
    {
        const std::vector<const void *> pointers = sets.pointers();
        const std::vector<uint32_t> sizes = sets.sizes();
        // Starts as a non-null junk pointer so that the check after the call proves a refusal
        // writes null. Starting from null, an untouched output would pass unnoticed.
        void *data = reinterpret_cast<void *>(1);
        const uint32_t result =
            e.tvk_Model_Restore(id, e.templateData, first ? 1 : 0, sets.count(), pointers.data(), sizes.data(), &data);
        EXPECT_EQ(result != 0, data != nullptr);
        return data ? std::make_unique<EntryModel>(e, id, data) : nullptr;
    }

    /* u0, named "cpu0", on the program's bench up to 100 ns: its save sets; the instance
     * is released, the host waits for the restored one. */
    SaveSets savedAt100ns(Host &host)
    {
        // Attribute 0 is given a value of its own, so its save set has something to carry.
        EntryModel model(e, 1, true, -12, Attributes{{0, "cpu0"}});
        // The stimulus is built for the full 320000 although this run stops at 100000: the tests
        // take the same host on to the end with the restored instance.
        host.add("u0", model, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(100000);
        return save(model);
    }

    std::vector<std::string> sent(uint32_t key)
    {
        // Starts at 0 on each call, so messages already seen come back too. A test that wants only
        // new ones clears the log first or looks at the last entry.
        size_t from = 0;
        return messagesOf(key, from);
    }

    Kt51Entries e;
};

TEST_F(SaveRestore, RestoredInstanceGoesOnWhereItWasSaved)
{
    Host host(-12);
    const SaveSets saved = savedAt100ns(host);
    // Set 0 holds the instance and the sets after it the attributes, attribute 0 being in set 1.
    ASSERT_EQ(saved.count(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(saved.data[1].data())), "cpu0");
    // Four letters and the terminating zero, which is saved too.
    EXPECT_EQ(saved.data[1].size(), 5u);
    EXPECT_FALSE(saved.present[2]) << "an attribute at its default is not saved";

    // Restored under id 4 although it was saved under id 1: the sets don't tie an instance to its
    // old id.
    std::unique_ptr<EntryModel> restored = restore(saved, 4, true);
    ASSERT_NE(restored, nullptr);
    const char *name = nullptr;
    ASSERT_EQ(e.tvk_Attribute_GetValue(restored->data(), 0, &name), 1u);
    EXPECT_STREQ(name, "cpu0");
    host.replace("u0", *restored);
    host.runUntil(320000);
    // The trace spans both halves of the run, so an event lost or repeated at 100000 would show up
    // here.
    EXPECT_EQ(host.trace(), golden());
}

TEST_F(SaveRestore, TwoInstancesGoOnTogether)
{
    auto a = std::make_unique<EntryModel>(e, 1, true, -12);
    auto b = std::make_unique<EntryModel>(e, 2, false, -12);
    Host host(-12);
    host.add("u0", *a, programStimulus(0x41, 320000));
    host.add("u1", *b, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(150000);
    // Both are saved at the same time, 150000, before either is released.
    const SaveSets savedA = save(*a), savedB = save(*b);
    // Both go before the first restore, so the pair is rebuilt with neither original left to lean
    // on.
    a.reset();
    b.reset();
    auto ra = restore(savedA, 1, true);
    auto rb = restore(savedB, 2, false);
    ASSERT_TRUE(ra && rb);
    host.replace("u0", *ra);
    host.replace("u1", *rb);
    host.runUntil(320000);
    EXPECT_EQ(host.trace("u0"), golden());
    // The second instance doesn't print the "Model Vendor" lines, so they are taken out of the
    // golden trace before it is relabelled.
    EXPECT_EQ(host.trace("u1"), relabel(withoutLines(golden(), "Model Vendor"), "u1"));
}

TEST_F(SaveRestore, SaveBetweenTheEdgeAndTheNonBlockingPhaseKeepsItPending)
{
    auto model = std::make_unique<EntryModel>(e, 1, true, -12);
    model->setPorts({{CLK, 0}, {RST, 1}});
    model->evaluate(0, true);
    model->setPorts({{CLK, 1}});
    // The clock edge at 5000 asks for a wake-up after 0, a second evaluation at the same time.
    // Saving now catches the instance with that phase still to come.
    ASSERT_EQ(model->evaluate(5000, false).wakeups, std::vector<uint64_t>{0});
    const SaveSets saved = save(*model);
    model.reset();
    std::unique_ptr<EntryModel> restored = restore(saved, 1, true);
    ASSERT_NE(restored, nullptr);
    // Evaluated at 5000 again with no port change, so whatever it reports can only come from the
    // pending phase that was saved.
    const Reported phase = restored->evaluate(5000, false);
    EXPECT_EQ(phase.windows, (std::vector<std::pair<uint32_t, uint32_t>>{{WIN_ACC, 0}, {WIN_PC, 0}}));
    // The output is due 1500 after the edge, at 6500.
    EXPECT_EQ(phase.wakeups, std::vector<uint64_t>{1500});
    EXPECT_EQ(restored->window(WIN_PC, 0), std::vector<uint32_t>(8, 0));
}

TEST_F(SaveRestore, AnInstanceSavedBeforeInitialisationIsRestoredAsCreated)
{
    void *data = nullptr;
    // Created through the bare entry, without the initialisation call, which comes only after the
    // restore.
    ASSERT_EQ(e.tvk_Model_Create(1, e.templateData, 1, &data), 1u);
    auto model = std::make_unique<EntryModel>(e, 1, data);
    const SaveSets saved = save(*model);
    model.reset();
    std::unique_ptr<EntryModel> restored = restore(saved, 1, true);
    ASSERT_NE(restored, nullptr);
    // Initialisation must still be accepted, as it is for an instance just created.
    ASSERT_EQ(e.tvk_Model_Initialize(restored->data()), 1u);
    restored->setPorts({{CLK, 0}});
    const Reported dc = restored->evaluate(0, true);
    // The first evaluation at time 0 drives outputs and asks for its first wake-up 25000 later, so
    // the start-up work was not skipped.
    EXPECT_EQ(dc.wakeups, std::vector<uint64_t>{25000});
    EXPECT_FALSE(dc.outputs.empty());
}

TEST_F(SaveRestore, DamagedSaveSetsAreRefusedAndLeaveNothingBehind)
{
    Host host(-12);
    const SaveSets good = savedAt100ns(host);

    const std::string prefix = "Error: kt51: the save set cannot be restored: ";
    const std::string shape = prefix + "it does not hold the instance and its attributes";
    const std::string state = prefix + "the instance's state is damaged";
    const std::string design = prefix + "the state of its design is damaged";
    const std::string text = prefix + "the value of attribute InstanceName is not a terminated text";
    /* The core's record follows its name; its first byte is the CLK value. */
    const std::vector<uint8_t> &set0 = good.data[0];
    // A name is stored as a four-byte length, low byte first, and then its letters.
    const uint8_t coreName[] = {4, 0, 0, 0, 'c', 'o', 'r', 'e'};
    // Searched for rather than given as a fixed offset, so the CLK case still hits its byte if the
    // data ahead of the core changes size.
    const auto core = std::search(set0.begin(), set0.end(), coreName, coreName + sizeof coreName);
    ASSERT_NE(core, set0.end());
    const size_t clkAt = size_t(core - set0.begin()) + sizeof coreName;

    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas can't capture; the CLK offset is passed to each
        // of them and most ignore it.
        void (*damage)(SaveSets &, size_t);
        std::string message;
    };
    // Each case does one kind of damage and names the check that must catch it. The inner NUL
    // turns "cpu0" into "cp", a zero and "0": the set still ends in a zero, but the text would
    // stop early. The extra byte is reported against the design, whose state is the last to be
    // read.
    const Case cases[] = {
        {"one set short", [](SaveSets &s, size_t) { s.data.pop_back(), s.present.pop_back(); }, shape},
        {"set 0 empty", [](SaveSets &s, size_t) { s.data[0].clear(); }, shape},
        {"set 0 missing", [](SaveSets &s, size_t) { s.present[0] = false; }, shape},
        {"attribute unterminated", [](SaveSets &s, size_t) { s.data[1].pop_back(); }, text},
        {"attribute with an inner NUL", [](SaveSets &s, size_t) { s.data[1][2] = 0; }, text},
        {"magic", [](SaveSets &s, size_t) { s.data[0][0] = 'X'; }, state},
        {"input value 9", [](SaveSets &s, size_t) { s.data[0][52] = 9; }, state},
        {"CLK value outside its table", [](SaveSets &s, size_t at) { s.data[0][at] = 200; }, design},
        {"a byte more", [](SaveSets &s, size_t) { s.data[0].push_back(0); }, design},
    };
    for (const Case &c : cases) {
        SaveSets bad = good;
        c.damage(bad, clkAt);
        // Cleared for each case, so the last message can't be one left by the case before.
        fake::services().sent.clear();
        EXPECT_EQ(restore(bad, 3, true), nullptr) << c.what;
        const std::vector<std::string> messages = sent(3);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(messages.empty()) << c.what;
        EXPECT_EQ(messages.back(), c.message) << c.what;
    }
    /* Every shorter set 0 is refused, without reading past its end. */
    for (size_t n = 1; n < set0.size(); ++n) {
        SaveSets bad = good;
        bad.data[0].resize(n);
        EXPECT_EQ(restore(bad, 3, true), nullptr) << "set 0 cut to " << n << " bytes";
    }
    /* The good set still restores and goes on. */
    std::unique_ptr<EntryModel> restored = restore(good, 3, true);
    ASSERT_NE(restored, nullptr);
    host.replace("u0", *restored);
    host.runUntil(320000);
    EXPECT_EQ(host.trace(), golden());
}

TEST_F(SaveRestore, ADesignJoinsTheRunningSimulationOnlyAtItsOwnTime)
{
    EntryModel a(e, 1, true, -12);
    auto b = std::make_unique<EntryModel>(e, 2, false, -12);
    Host host(-12);
    host.add("u0", a, programStimulus(0x41, 320000));
    host.add("u1", *b, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(100000);
    // Saved at 100000, while u0 keeps the simulation running on to 150000.
    const SaveSets saved = save(*b);
    host.runUntil(150000);
    b.reset();
    // The host must drop u1 before it runs again, since its model is already destroyed.
    host.remove("u1");
    EXPECT_EQ(restore(saved, 2, false), nullptr);
    EXPECT_EQ(sent(2).back(), "Error: kt51: the save set cannot be restored: it was saved at design time 100000, "
                              "the running simulation stands at 150000");
    host.runUntil(320000);
    // The refusal must not disturb the instance that was running all along.
    EXPECT_EQ(host.trace("u0"), golden());
}

} // namespace
