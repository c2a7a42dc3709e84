// trial_budget.h - how many trials a test that repeats them runs.
//
// Tests that kill, interrupt or race a program at random moments repeat their trial
// many times to catch a rare fault.  On a loaded machine (or under the sanitizers) each
// trial takes many times longer, and a fixed count would turn into a time-out.  A
// TrialBudget runs trials until the count or the time budget is reached, whichever
// comes first, but never fewer than a floor of trials, so the test always tests
// something; it reports how many it ran (a test property and a line on standard
// output).
//
// The sanitizer build doubles every time budget.  TAVRE_TRIAL_SECONDS in the
// environment replaces every budget (a long soak: TAVRE_TRIAL_SECONDS=3600 with a large
// count).
#ifndef TAVRE_TRIAL_BUDGET_H
#define TAVRE_TRIAL_BUDGET_H

#include <chrono>
#include <string>

namespace tavre_test {

class TrialBudget {
public:
    using Clock = std::chrono::steady_clock;

    // `what` names the trials in the report ("kills", "rounds"); it is also the name of
    // the test property that records the count.
    TrialBudget(std::string what, int count, std::chrono::seconds budget, int floor = 3);
    ~TrialBudget();
    TrialBudget(const TrialBudget &) = delete;
    TrialBudget &operator=(const TrialBudget &) = delete;

    // Whether another trial runs; counts it when it does.  for (TrialBudget t(...); t.next();)
    bool next();
    // The number of the trial now running, from 0.
    int index() const { return ran_ - 1; }
    int ran() const { return ran_; }
    // The time budget in force (after the sanitizer build's and the environment's changes).
    std::chrono::seconds budget() const { return budget_; }

private:
    std::string what_;
    int count_;
    int floor_;
    std::chrono::seconds budget_;
    Clock::time_point start_;
    int ran_ = 0;
    bool out_of_time_ = false;
};

}  // namespace tavre_test

#endif
