// The model support services inside the library, where a host cannot reach: a session
// whose application type has no name among the environment texts.

#include <gtest/gtest.h>

#include "VxSupport.h"
#include "creation_fixture.h"

namespace creation_test {
namespace {

using SupportInternal = Creation;

// A host cannot begin a min/max session, but the environment key must not hand out a
// name for a type it does not know.
TEST_F(SupportInternal, AnApplicationTypeWithoutANameGivesNoValue)
{
    Install();
    Begin();
    ASSERT_EQ(0u, Create());
    Drain();
    tvxi_Session.ApplicationType = TVX_APP_MINMAX;
    const char *value = "unchanged";
    EXPECT_EQ(0, txvr_Model_GetEnvString(0, "ApplicationType", &value));
    EXPECT_EQ(nullptr, value);
    const std::vector<Queued> messages = Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Ostrel protocol:\nBad argument found in Ostrel function txvr_Model_GetEnvString: argument "
              "EnvName = 'ApplicationType'.\n",
              messages[0].Text);
    EXPECT_EQ(3u, messages[0].Format);
    EXPECT_EQ(0u, messages[0].Model);
}

} // namespace
} // namespace creation_test
