// Tests that pass only when each runs in a process and a working directory of its own:
// each one leaves a file and a process-wide mark behind and fails when it finds either.
// TESTMAIN_FIXTURE_FAIL names a test that fails on purpose.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool Marked = false;

void LeaveTraces(const std::string &Name)
{
    EXPECT_FALSE(Marked) << "another test ran in this process";
    EXPECT_FALSE(std::ifstream("left-behind").good()) << "another test ran in this directory";
    Marked = true;
    std::ofstream("left-behind") << Name;
    const char *fail = std::getenv("TESTMAIN_FIXTURE_FAIL");
    EXPECT_NE(Name, fail ? fail : "") << "failing on purpose: " << Name;
}

TEST(Fixture, First) { LeaveTraces("Fixture.First"); }
TEST(Fixture, Second) { LeaveTraces("Fixture.Second"); }
TEST(Other, Third) { LeaveTraces("Other.Third"); }
TEST(Other, DISABLED_Never) { FAIL() << "a disabled test ran"; }

} // namespace
