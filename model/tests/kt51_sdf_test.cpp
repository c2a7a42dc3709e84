// SDF map files annotating kt51's delays: a sound map changes them, a damaged or foreign
// one is refused whole with its message, and the delays stay as compiled.

#include "design/kt51_design.h"
#include "fake_services.h"
#include "kt51_entry_model.h"
#include "kt51_host.h"
#include "kt51_sdf_map.h"
#include "src/tvk_sdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kt51host;

using Record = SdfRecord;
using Map = SdfMap;

// Writes SDF maps, runs the program on an instance that names one, and reads from the trace which
// delay was used. The output changes 1500 ps after a clock edge as compiled and 800 ps after it
// with the fast map, so for the edge at 55000 a line at 55800 means the map was applied and one at
// 56500 that it was not. Refusals are checked by their message together with the 56500 line, which
// shows that the run went on with the compiled delay.
const uint32_t kTco = sdfCoreTcoOffset();
const uint32_t kHalfPeriod = sdfTmrHalfPeriodOffset();
// The timing version in lower case with ".typ" added, under the directory SetUp gives as ModelDir:
// "KT51-FAST" leads to this path.
const char kMapPath[] = "maps/kt51-fast.typ";

std::vector<uint8_t> build(const Map &m) { return buildSdfMap(m); }
Map fastCore() { return sdfFastCore(); }
void writeMap(const std::vector<uint8_t> &bytes) { writeSdfMap(kMapPath, bytes); }

class Sdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        // Must name the directory in kMapPath, or the instances would look for the map elsewhere.
        fake::services().env["ModelDir"] = "maps";
        ASSERT_TRUE(bindKt51(e));
    }

    /* Runs the program on an instance of `timingVersion` up to 60 ns; the trace. */
    std::string run(const char *timingVersion = "KT51-FAST")
    {
        // Attribute 1 is the timing version, which selects the map.
        EntryModel model(e, 1, true, -12, {{1, timingVersion}});
        Host host(-12);
        host.add("u0", model, programStimulus(0x41, 60000));
        host.start();
        host.runUntil(60000);
        return host.trace();
    }

    Kt51Entries e;
};

// A plain substring search over the whole trace; the text of a line may go on after the part
// given.
bool has(const std::string &trace, const std::string &line) { return trace.find(line) != std::string::npos; }

TEST_F(Sdf, MapChangesTheClockToOutputDelay)
{
    /* Kind 1 and 2 store counted words (2 into every second word, from 4 bytes on),
     * kinds 3 and 5 one word. */
    const std::vector<Record> records[] = {
        {{1, 1, kTco, {800}}},
        {{2, 1, kTco - 4, {800}}},
        {{3, 0, kTco, {800}}},
        {{5, 0, kTco, {800}}},
    };
    for (const std::vector<Record> &core : records) {
        Map m;
        m.blocks[0] = core;
        writeMap(build(m));
        const std::string trace = run();
        // The edge at 5000 plus 800.
        EXPECT_TRUE(has(trace, "5800 u0 POUT=00")) << "kind " << core[0].kind << "\n" << trace;
        EXPECT_TRUE(has(trace, "55800 u0 POUT=03")) << "kind " << core[0].kind;
        EXPECT_FALSE(has(trace, "QTR-Error")) << trace;
    }
}

TEST_F(Sdf, TheCompiledTimingVersionNeedsNoMap)
{
    // This version is the one compiled in, so no file is looked for and the output keeps its 1500
    // ps: 55000 + 1500 = 56500.
    const std::string trace = run("kt51-typ");
    EXPECT_TRUE(has(trace, "56500 u0 POUT=03")) << trace;
    EXPECT_FALSE(has(trace, "QTR-Error")) << trace;
}

TEST_F(Sdf, AMissingMapIsReported)
{
    // No map is written first. The error comes at time 0 and the run still completes.
    const std::string trace = run();
    EXPECT_TRUE(has(trace, "0 u0 Error: QTR-Error: SDF Map file maps/kt51-fast.typ can not be opened")) << trace;
    EXPECT_TRUE(has(trace, "56500 u0 POUT=03")) << trace;
}

TEST_F(Sdf, AFifoInPlaceOfTheMapIsRefusedAtOnce)
{
    std::filesystem::create_directories("maps");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(0, mkfifo(kMapPath, 0600));
    alarm(30); // a read that waits on the FIFO ends the test here
    const std::string trace = run();
    // Cancels the alarm, which would otherwise end the process during a later test.
    alarm(0);
    EXPECT_TRUE(has(trace, "0 u0 Error: QTR-Error: SDF Map file maps/kt51-fast.typ can not be opened")) << trace;
    EXPECT_TRUE(has(trace, "56500 u0 POUT=03")) << trace;
}

/* A map holds the design's few records: one larger than any map can use is refused
 * before it is read, named in the instance's error, and the delays stay as compiled. */
TEST_F(Sdf, AMapLargerThanAnyMapCanUseIsRefusedUnread)
{
    struct Case {
        const char *what;
        uintmax_t size;
        bool used;
    };
    const Case cases[] = {
        {"at the limit", kSdfMapLimit, true},
        {"a byte more", kSdfMapLimit + 1, false},
        {"a gigabyte", uintmax_t{1} << 30, false},
    };
    for (const Case &c : cases) {
        // Written afresh for each case, because the resize below changes the file.
        writeMap(build(fastCore()));
        // Growing the file adds zeros after the map's own data. The case at the limit must still
        // be applied, so such a tail is no reason to refuse a map.
        std::filesystem::resize_file(kMapPath, c.size); /* sparse: costs no disk */
        const std::string trace = run();
        EXPECT_EQ(has(trace, "55800 u0 POUT=03"), c.used) << c.what << "\n" << trace;
        // The error must appear exactly when the map is not used. The doubled backslash matches a
        // backslash and an "n" in the trace, where a message of several lines is kept on one.
        EXPECT_EQ(has(trace, "0 u0 Error: QTR-Error: SDF Map file maps/kt51-fast.typ is larger than 16777216 bytes, "
                             "more than a map can use\\n"
                             "           Skipping SDF Annotation for this instance of QTR model kt51"),
                  !c.used)
            << c.what << "\n" << trace;
    }
}

TEST_F(Sdf, ATimingVersionThatIsNoFileNameIsRefused)
{
    // Would give "../fast.typ", a path that leads out of the map directory.
    const std::string trace = run("../fast");
    EXPECT_TRUE(has(trace, "Error: QTR-Error: SDF Map file name ../fast.typ is not allowed\\n"
                           "           Skipping SDF Annotation for this instance of QTR model kt51"))
        << trace;
}

TEST_F(Sdf, DamagedOrForeignMapsAreRefusedWhole)
{
    struct Case {
        const char *what;
        // The letter in the message tells which check refused the map: Q the checksum, M the model
        // name, V the version, F the records and the layout.
        char letter;
        Map map;
        size_t cut; /* bytes to drop from the end */
    };
    // Applies one change to a sound map, so each case is wrong in one respect and its letter can
    // be pinned to that.
    auto with = [](void (*change)(Map &)) {
        Map m = fastCore();
        change(m);
        return m;
    };
    // The bad record after a good one has a sound core block and then a misaligned offset in the
    // timer's. As the delay must stay at 1500, nothing may be stored until the whole map has been
    // checked. Dropping four bytes leaves the last, empty block with one of its two words. The
    // count of 60000 comes with a single value, so it reaches far past the end of the file.
    const Case cases[] = {
        {"another design", 'Q', with([](Map &m) { m.checksum = 1; }), 0},
        {"another model", 'M', with([](Map &m) { m.name = "kt52"; }), 0},
        {"another model name length", 'M', with([](Map &m) { m.name = "kt5"; }), 0},
        {"another compiler", 'V', with([](Map &m) { m.version = "qtrc-2.4.0"; }), 0},
        {"a pointer of the record", 'F', with([](Map &m) { m.blocks[0] = {{1, 1, 8, {800}}}; }), 0},
        {"past the record", 'F', with([](Map &m) { m.blocks[0] = {{5, 0, 0x7FFFFFF0u, {800}}}; }), 0},
        {"a word across the delay", 'F', with([](Map &m) { m.blocks[0] = {{1, 2, kTco, {800, 800}}}; }), 0},
        {"more words than the file", 'F', with([](Map &m) { m.blocks[0] = {{1, 60000, kTco, {800}}}; }), 0},
        {"an address", 'F', with([](Map &m) { m.blocks[0] = {{4, 0, kTco, {0}}}; }), 0},
        {"an unknown kind", 'F', with([](Map &m) { m.blocks[0] = {{7, 0, kTco, {800}}}; }), 0},
        {"a bad record after a good one", 'F',
         with([](Map &m) { m.blocks[1] = {{5, 0, kHalfPeriod + 2, {800}}}; }), 0},
        {"the last block cut off", 'F', fastCore(), 4},
        {"a cross-reference past the end", 'F',
         with([](Map &m) { m.crossReferenceCount = 2, m.crossReferences = {0, 0, 0}; }), 0},
        {"a cross-reference link", 'F',
         with([](Map &m) { m.crossReferenceCount = 1, m.crossReferences = {0, kTco, 1, 1, 0, 0}; }), 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = build(c.map);
        bytes.resize(bytes.size() - c.cut);
        writeMap(bytes);
        const std::string trace = run();
        const std::string message = std::string("Error: QTR-Error(") + c.letter +
                                    "): File \"maps/kt51-fast.typ\" is not a valid SDF memory map for QTR model "
                                    "kt51\\n           Skipping SDF annotattion for this instance";
        EXPECT_TRUE(has(trace, message)) << c.what << "\n" << trace;
        // Checked beside the message, since a map could be reported and still have changed the
        // delay.
        EXPECT_TRUE(has(trace, "56500 u0 POUT=03")) << c.what;
    }
    /* Cut anywhere, a map is refused without a read past its end. */
    const std::vector<uint8_t> whole = build(fastCore());
    // Starts at 0, so an empty file is tried too. The whole map is left out because it would be
    // applied.
    for (size_t n = 0; n < whole.size(); ++n) {
        writeMap(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
        EXPECT_TRUE(has(run(), "56500 u0 POUT=03")) << "cut to " << n;
    }
}

TEST_F(Sdf, InstancesWithTheSameMapReadItOnce)
{
    writeMap(build(fastCore()));
    // Both instances name the same timing version and so the same file.
    EntryModel a(e, 1, true, -12, {{1, "KT51-FAST"}}), b(e, 2, false, -12, {{1, "KT51-FAST"}});
    Host host(-12);
    host.add("u0", a, programStimulus(0x41, 60000));
    host.add("u1", b, programStimulus(0x41, 60000));
    host.start();
    // Removed once both have started, so nothing later in the run can depend on opening it again.
    std::filesystem::remove(kMapPath);
    host.runUntil(60000);
    EXPECT_TRUE(has(host.trace("u0"), "55800 u0 POUT=03"));
    EXPECT_TRUE(has(host.trace("u1"), "55800 u1 POUT=03"));
}

TEST_F(Sdf, DelaysBeyondThirtyTwoBitsAreReportedInSteps)
{
    /* The timer's half period set to 5 us: at a unit of fs, 5e9 does not fit a word. */
    Map m;
    // 5000000 ps are 5000000000 fs, above the 32-bit maximum of 4294967295.
    m.blocks[1] = {{5, 0, kHalfPeriod, {5000000}}};
    writeMap(build(m));
    EntryModel model(e, 1, true, -15, {{1, "KT51-FAST"}});
    // CLK is never changed after this, which leaves the timer as the source of the wake-ups below.
    model.setPorts({{CLK, 0}, {RST, 1}});
    // The longest wait that fits a word is asked for first.
    EXPECT_EQ(model.evaluate(0, true).wakeups, std::vector<uint64_t>{0xFFFFFFFFu});
    const Reported early = model.evaluate(0xFFFFFFFFu, false);
    EXPECT_TRUE(early.outputs.empty());
    // The remainder, 5000000000 - 4294967295 = 705032705. The early wake-up must not toggle the
    // output.
    EXPECT_EQ(early.wakeups, std::vector<uint64_t>{5000000000u - 0xFFFFFFFFu});
    const Reported due = model.evaluate(5000000000u, false);
    EXPECT_EQ(due.outputs, (std::vector<std::pair<uint32_t, uint32_t>>{{TMR, 1}}));
    // The next half period is just as long, so it begins with a full step again.
    EXPECT_EQ(due.wakeups, std::vector<uint64_t>{0xFFFFFFFFu});
}

} // namespace
