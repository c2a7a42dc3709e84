// trial_budget.cpp - the count of trials of a repeating test, bounded by a time budget.

#include "trial_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavre_test {

namespace {

std::chrono::seconds effective_budget(std::chrono::seconds budget)
{
    if (const char *text = std::getenv("TAVRE_TRIAL_SECONDS"); text && *text) {
        long seconds = std::strtol(text, nullptr, 10);
        if (seconds > 0)
            return std::chrono::seconds(seconds);
    }
#ifdef TAVRE_SANITIZE
    // Every trial runs several times slower under the sanitizers: a longer budget keeps
    // more than the floor of trials in the time.
    budget *= 2;
#endif
    return budget;
}

}  // namespace

TrialBudget::TrialBudget(std::string what, int count, std::chrono::seconds budget, int floor)
    : what_(std::move(what)), count_(std::max(count, 1)), floor_(std::clamp(floor, 1, count_)),
      budget_(effective_budget(budget)), start_(Clock::now())
{
}

bool TrialBudget::next()
{
    if (ran_ >= count_)
        return false;
    if (ran_ >= floor_ && Clock::now() - start_ >= budget_) {
        out_of_time_ = true;
        return false;
    }
    ++ran_;
    return true;
}

TrialBudget::~TrialBudget()
{
    double took = std::chrono::duration<double>(Clock::now() - start_).count();
    ::testing::Test::RecordProperty(what_, ran_);
    std::string why;
    if (out_of_time_)
        why = " (time budget of " + std::to_string(budget_.count()) + " s reached)";
    std::printf("[ trials   ] %d of %d %s in %.1f s%s\n", ran_, count_, what_.c_str(), took, why.c_str());
    std::fflush(stdout);
}

}  // namespace tavre_test
