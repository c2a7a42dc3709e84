// SDF annotation of kt51 through the session library: the model finds its map in its
// own model directory, which the session library names; a sound map changes the
// clock-to-output delay, a corrupt one is refused whole without a memory error.

#include "kt51_library.h"
#include "kt51_sdf_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kt51host;

/* SDF map files lie in the model's directory under the name of the timing version and
 * delay range. */
class Kt51Sdf : public ::testing::Test {
protected:
    void SetUp() override { lib.begin(); }

    std::string mapPath() const { return lib.modelDir() + "/kt51-fast.typ"; }

    /* The program up to 60 ns on an instance of timing version KT51-FAST. */
    std::string runFast()
    {
        LibraryModel model(lib, -12, {{"TimingVersion", "KT51-FAST"}});
        Host host(-12);
        host.add("u0", model, programStimulus(0x41, 60000));
        host.start();
        host.runUntil(60000);
        return host.trace();
    }

    Kt51Library lib;
};

bool has(const std::string &trace, const std::string &line) { return trace.find(line) != std::string::npos; }

TEST_F(Kt51Sdf, AMapChangesTheClockToOutputDelay)
{
    writeSdfMap(mapPath(), buildSdfMap(sdfFastCore()));
    const std::string trace = runFast();
    EXPECT_TRUE(has(trace, "5800 u0 POUT=00")) << trace;
    EXPECT_TRUE(has(trace, "55800 u0 POUT=03")) << trace;
    EXPECT_FALSE(has(trace, "QTR-Error")) << trace;
}

TEST_F(Kt51Sdf, ACorruptMapIsRefusedAndTheDelaysStay)
{
    /* A word past the core's record, and the map cut short inside its last block: each
     * refused whole, with the model's message, before anything is written. */
    SdfMap pastRecord;
    pastRecord.blocks[0] = {{1, 4, 0x7FFFFFF0u, {800, 800, 800, 800}}};
    std::vector<uint8_t> cut = buildSdfMap(sdfFastCore());
    cut.resize(cut.size() - 4);
    for (const std::vector<uint8_t> &bytes : {buildSdfMap(pastRecord), cut}) {
        writeSdfMap(mapPath(), bytes);
        const std::string trace = runFast();
        EXPECT_TRUE(has(trace, "0 u0 Error: QTR-Error(F): File \"" + mapPath() +
                                   "\" is not a valid SDF memory map for QTR model kt51\\n"
                                   "           Skipping SDF annotattion for this instance"))
            << trace;
        EXPECT_TRUE(has(trace, "56500 u0 POUT=03")) << trace;
    }
}

} // namespace
