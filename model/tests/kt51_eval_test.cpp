// kt51 instances run by the tests' host through the model entries: the program's trace
// against its golden text, several instances on the one runtime, wake-ups.

#include "fake_services.h"
#include "kt51_entry_model.h"
#include "kt51_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace kt51host;

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string golden(int32_t unit) { return readFile(std::string(KT51_GOLDEN_DIR) + "/host_unit" + std::to_string(unit) + ".trace"); }

class Eval : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        ASSERT_TRUE(bindKt51(entries));
    }

    Kt51Entries entries;
};

TEST_F(Eval, ProgramMatchesGoldenTraceAtEachUnit)
{
    for (int32_t unit : {-12, -15}) {
        EntryModel model(entries, 1, true, unit);
        ASSERT_TRUE(model.ok());
        Host host(unit);
        host.add("u0", model, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(320000);
        EXPECT_TRUE(model.ok());
        if (std::getenv("KT51_PRINT_TRACE"))
            std::fputs(host.trace().c_str(), stdout);
        const std::string expected = golden(unit);
        ASSERT_FALSE(expected.empty()) << "golden trace missing for unit " << unit;
        EXPECT_EQ(host.trace(), expected) << "unit " << unit;
    }
}

} // namespace
