// kt51 run by the stand-in mixed-language simulator through Udz_Entry and by a host of
// the session library through libtavre, in one process, on the same bench: the program
// writes the same POUT values and raises HALT at the same simulated times both ways, as
// the example host's own trace shows them.

#include "kt51_library.h"
#include "udz_simulator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kt51host;

/* The lines of a trace that report POUT or HALT, one value per line. */
std::string poutAndHalt(const std::string &trace)
{
    std::istringstream in(trace);
    std::string out, line;
    while (std::getline(in, line))
        if (line.find(" u0 POUT=") != std::string::npos || line.find(" u0 HALT=") != std::string::npos)
            out += line + "\n";
    return out;
}

/* The same lines from the example host's trace ("   56500  outputs   POUT=03 SYNC=0"). */
std::string poutAndHaltOfTheExampleHost(const std::string &path)
{
    std::ifstream in(path);
    std::string out, line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        unsigned long long time = 0;
        std::string what, value;
        if (!(words >> time >> what) || what != "outputs")
            continue;
        while (words >> value)
            if (value.rfind("POUT=", 0) == 0 || value.rfind("HALT=", 0) == 0) {
                char head[32];
                std::snprintf(head, sizeof head, "%12llu u0 ", time);
                out += head + value + "\n";
            }
    }
    return out;
}

TEST(UdzAndLibtavre, TheProgramWritesTheSamePoutAndHaltAtTheSameTimes)
{
    Kt51Library lib;
    lib.begin();
    std::string viaLibtavre;
    {
        LibraryModel model(lib, -12);
        ASSERT_TRUE(model.ok());
        Host host(-12);
        host.add("u0", model, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(320000);
        viaLibtavre = host.trace();
    }

    /* The simulator binds the very copy of kt51 that the session library loaded: its
     * instance is released, so the library may change hands. */
    udzsim::Simulator sim(lib.modelDir() + "/x86_linux/kt51.so");
    ASSERT_EQ(sim.bound(), 1u);
    ASSERT_EQ(sim.exchangeLogos(UDZ_SIMULATOR_VERILOG), 1u);
    testing::internal::CaptureStdout();
    const bool created = sim.create();
    sim.add(programStimulus(0x41, 320000));
    sim.start();
    sim.runUntil(320000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(created);
    const std::string viaUdz = sim.trace();

    const std::string expected = "           0 u0 POUT=XXXXXXXX\n"
                                 "           0 u0 HALT=X\n"
                                 "        6500 u0 POUT=00\n"
                                 "        6500 u0 HALT=0\n"
                                 "       56500 u0 POUT=03\n"
                                 "      116500 u0 POUT=02\n"
                                 "      176500 u0 POUT=01\n"
                                 "      276500 u0 POUT=42\n"
                                 "      296500 u0 HALT=1\n";
    EXPECT_EQ(poutAndHalt(viaUdz), expected);
    EXPECT_EQ(poutAndHalt(viaLibtavre), expected);
    EXPECT_EQ(poutAndHaltOfTheExampleHost(EXAMPLE_HOST_TRACE), expected);
    /* The simulator needed no zero-delay evaluations: it ran the non-blocking phase in
     * the evaluation that asked for it. */
    EXPECT_LT(sim.evaluations(), 200u);
}

/* A simulator that bound kt51 before the session library did keeps its entries.  While
 * the session's instance lives, the simulator's creation through them is refused with a
 * Fatal line of its own, and the session's model 0 reports its own events, not those of
 * an instance the simulator made under the same id.  Once the session's instance is
 * gone, the simulator's entries work again. */
TEST(UdzAndLibtavre, ASimulatorsCreationIsRefusedWhileTheSessionsInstanceLives)
{
    Kt51Library lib;
    lib.begin();
    udzsim::Simulator sim(lib.modelDir() + "/x86_linux/kt51.so");
    ASSERT_EQ(sim.bound(), 1u);
    ASSERT_EQ(sim.exchangeLogos(UDZ_SIMULATOR_VERILOG), 1u);

    LibraryModel model(lib, -12);
    ASSERT_TRUE(model.ok());
    ASSERT_EQ(model.id(), 0u);
    testing::internal::CaptureStdout();
    const bool created = sim.create();
    sim.release();
    const std::string refused = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(created);
    EXPECT_EQ(refused, "Fatal: kt51 is in use by a session library; Udz_Model_Create cannot run at the same time \n");

    Host host(-12);
    host.add("u0", model, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(320000);
    EXPECT_EQ(host.trace(), libraryGoldenTrace(KT51_GOLDEN_DIR, -12));
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
    model.release();

    testing::internal::CaptureStdout();
    const bool createdLater = sim.create();
    sim.add(programStimulus(0x41, 320000));
    sim.start();
    sim.runUntil(320000);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(createdLater);
    EXPECT_NE(sim.trace().find("296500 u0 HALT=1\n"), std::string::npos) << sim.trace();
}

} // namespace
