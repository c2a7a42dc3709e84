// The trial budget of repeating tests and the unprivileged runner of cases about refused
// access.

#include "run_program.h"
#include "trial_budget.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ---- TrialBudget -------------------------------------------------------------------

int trials_run(int count, std::chrono::seconds budget, int floor)
{
    int ran = 0;
    // next() counts the trial before it returns true, so index() is already 0 in the first pass
    // and equals ran until the increment. The budget lives as long as the loop; its destructor
    // then prints the report.
    for (tavre_test::TrialBudget trials("trials", count, budget, floor); trials.next();) {
        EXPECT_EQ(trials.index(), ran);
        ++ran;
    }
    return ran;
}

// An environment variable set for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        // The old value is copied, because setenv may overwrite or free the text that getenv
        // points at.
        if (const char *old = std::getenv(name))
            old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    // A variable that was not set before is removed again rather than left set to nothing.
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    // Not a copy: the name must outlive the object, as the string literals used here do.
    const char *name_;
    std::string old_;
    bool had_ = false;
};

TEST(TrialBudget, RunsTheCountOrTheFloorWhenTheTimeIsSpent)
{
    // Pins the variable so that a value from outside cannot replace the budgets in the table.
    ScopedEnv none("TAVRE_TRIAL_SECONDS", "");
    // Second row: three trials pass on the floor without a look at the clock, and the fourth call
    // finds 0 s already spent. Third row: the floor of 3 is clamped to the count of 2. Last row: a
    // count of 0 is raised to 1.
    struct Case {
        const char *name;
        int count;
        long budget;
        int floor;
        int ran;
    } cases[] = {
        {"time to spare: the whole count", 7, 3600, 3, 7},
        {"no time: the floor", 7, 0, 3, 3},
        {"a floor above the count: the count", 2, 0, 3, 2},
        {"a count of none still runs one", 0, 3600, 3, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trials_run(c.count, std::chrono::seconds(c.budget), c.floor), c.ran) << c.name;
}

TEST(TrialBudget, TheEnvironmentReplacesTheBudget)
{
    {
        ScopedEnv hour("TAVRE_TRIAL_SECONDS", "3600");
        // With its own budget of 0 s this would stop at the floor of 3; all 9 run because of the
        // 3600.
        EXPECT_EQ(trials_run(9, std::chrono::seconds(0), 3), 9);
    }
    tavre_test::TrialBudget trials("trials", 1, std::chrono::seconds(10));
#ifdef TAVRE_SANITIZE
    EXPECT_EQ(trials.budget(), std::chrono::seconds(20));
#else
    EXPECT_EQ(trials.budget(), std::chrono::seconds(10));
#endif
}

// ---- RunUnprivileged ---------------------------------------------------------------

// As root the body runs as uid and gid 65534 and may write in the test's directory, but
// access bits bind it; as anyone else it runs as that user.
TEST(RunUnprivileged, TheBodyRunsAsAnOrdinaryUserInTheTestsDirectory)
{
    const bool root = geteuid() == 0;
    const uid_t uid = root ? tavre_test::kUnprivilegedId : geteuid();
    fs::create_directory("sub");
    std::ofstream("sub/locked") << "secret\n";
    // Mode 0 refuses the owner too, so the file stays closed after the child's user has been given
    // it.
    ASSERT_EQ(chmod("sub/locked", 0), 0);
    bool ran = false;
    EXPECT_TRUE(tavre_test::RunUnprivileged([&] {
        ran = true;
        EXPECT_EQ(geteuid(), uid);
        EXPECT_EQ(getuid(), uid);
        EXPECT_EQ(getegid(), root ? tavre_test::kUnprivilegedId : getegid());
        EXPECT_EQ(open("sub/locked", O_RDONLY), -1);
        // errno must be read right after the failed open, before another call can change it.
        EXPECT_EQ(errno, EACCES);
        std::ofstream("sub/made") << "by the body\n";
    }));
    // The child sets its own copy of ran, so as root the parent still sees false; otherwise the
    // body ran in this process and set it.
    EXPECT_NE(ran, root) << "as root only the child runs the body";
    EXPECT_TRUE(fs::exists("sub/made")) << "written where the test's user may write";
}

TEST(RunUnprivileged, AFailureInTheBodyFailsTheTest)
{
    // Run as a separate program, since the failure wanted here would otherwise count against this
    // test.
    tavre_test::ProgramResult run =
        tavre_test::RunProgram({UNPRIVILEGED_FIXTURE, "--gtest_filter=Fixture.FailsInTheBody"});
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_NE(run.Output.find("failing on purpose in the body"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("[  FAILED  ] Fixture.FailsInTheBody"), std::string::npos) << run.Output;
}

}  // namespace
