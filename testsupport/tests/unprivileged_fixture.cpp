// A test program whose one case fails inside an unprivileged body: test_helpers_tests
// runs it to see that such a failure fails the case.

#include "unprivileged.h"

#include <gtest/gtest.h>

TEST(Fixture, FailsInTheBody)
{
    tavre_test::RunUnprivileged([] { ADD_FAILURE() << "failing on purpose in the body"; });
}
