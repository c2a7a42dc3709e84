// Post data as a host sees it through the shared library, on the configurable test model:
// by session id to the function-model slots (created by name on first use), by model id,
// and by the instance id a model declares, with the cache of found instances.

#include <cstdint>
#include <string>
#include <vector>

#include "eval_host_fixture.h"

using eval_host_test::ModelHost;

namespace {

class PostHost : public ModelHost {
protected:
    // Registers the host's application and returns its session id.
    uint32_t Register()
    {
        uint32_t session = 0;
        host->tvx_Session_Register("v1.2", TVX_APP_LOGIC, "host", &session);
        EXPECT_EQ(std::vector<uint32_t>{142}, host.DrainCodes());
        return session;
    }

    // Posts two integers and a text to Destination as application Session.
    int Post(uint32_t Session, uint32_t Destination)
    {
        uint32_t in[TVX_POST_CONTROL_WORDS] = {Destination, 0, 2}, integers[2] = {10, 20};
        std::fill(std::begin(out), std::end(out), 0u);
        std::fill(std::begin(outIntegers), std::end(outIntegers), 0u);
        outText[0] = '\0';
        return host->tvx_Session_PostData(Session, in, integers, nullptr, "hello", out, outIntegers, nullptr, outText);
    }

    // The model that answered the last post.
    uint32_t LastPosted() const { return model.Calls(TVK_ROW_tvk_Model_PostData).back().Key; }

    // Gives model Id the instance id Text, through the model's own entry.
    void DeclareInstance(uint32_t Id, const char *Text)
    {
        auto setValue = Entry<tvk_Attribute_SetValue_fn>("tvk_Attribute_SetValue");
        ASSERT_EQ(1u, setValue(ModelData(Id), 3, Text));
    }

    uint32_t out[TVX_POST_CONTROL_WORDS] = {}, outIntegers[2] = {};
    char outText[TVXTM_POST_TEXT_SIZE] = {};
};

std::string NotFound(int Destination)
{
    return "'vxminstanceid' attribute '" + std::to_string(Destination) +
           "' not found on any instance.\nUnable to execute function tvx_Session_PostData.\n";
}

} // namespace

TEST_F(PostHost, AFunctionModelIsCreatedByNameOnTheFirstPostOnly)
{
    const uint32_t session = Register();
    EXPECT_EQ(1u, session);
    EXPECT_EQ(0, Post(session, 2));
    EXPECT_EQ(0, Post(session, 2));
    EXPECT_EQ(1u, Calls(TVK_ROW_tvk_Model_Create));
    EXPECT_EQ(2u, Calls(TVK_ROW_tvk_Model_PostData));
    const char *name = nullptr;
    host->tvx_Model_GetTemplateName(LastPosted(), &name);
    EXPECT_STREQ("kwelm_model", name);
    // The model's answer reaches the host.
    EXPECT_EQ(2u, out[0]);
    EXPECT_EQ(21u, outIntegers[1]);
    EXPECT_STREQ("hello", outText);

    // Another slot gets a model of its own.
    EXPECT_EQ(0, Post(session, 4));
    EXPECT_EQ(1u, LastPosted());
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(PostHost, ASlotWhoseIdWasHandedOnGetsANewModel)
{
    const uint32_t session = Register();
    Post(session, 2);
    host->tvx_Model_Release(0);
    uint32_t id = TVX_MODEL_NONE;
    host->tvx_Session_CreateModel("tmodel", &id);
    ASSERT_EQ(0u, id); // the slot's old id, now another model's
    Post(session, 2);
    EXPECT_EQ(1u, LastPosted());
    const char *name = nullptr;
    host->tvx_Model_GetTemplateName(1, &name);
    EXPECT_STREQ("kwelm_model", name);
    EXPECT_EQ(std::vector<uint32_t>{}, host.DrainCodes());
}

TEST_F(PostHost, PostsWithoutADestinationOrApplication)
{
    const uint32_t session = Register();
    for (uint32_t destination : {0u, 3u, 7u})
        EXPECT_EQ(1, Post(session, destination));
    EXPECT_EQ(1, Post(session + 1, 2));
    EXPECT_EQ(0u, Calls(TVK_ROW_tvk_Model_PostData));
    auto messages = host.Drain();
    ASSERT_EQ(4u, messages.size());
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(147u, messages[i].Code);
        EXPECT_EQ(TVX_SEVERITY_ERROR, messages[i].Severity);
    }
    EXPECT_EQ(NotFound(0), messages[0].Text);
    EXPECT_EQ(NotFound(7), messages[2].Text);
    EXPECT_EQ("TAVRE protocol:\nSessionID 2 not recognized. Unable to execute function tvx_Session_PostData.\n",
              messages[3].Text);
}

TEST_F(PostHost, APostByModelIdReachesThatModel)
{
    Begin(TVX_APP_LOGIC, 2);
    uint32_t in[TVX_POST_CONTROL_WORDS] = {0, 0, 1}, integers[1] = {41};
    EXPECT_EQ(0, host->tvx_Model_PostData(1, in, integers, nullptr, "x", out, outIntegers, nullptr, outText));
    EXPECT_EQ(1u, LastPosted());
    EXPECT_EQ(42u, outIntegers[0]);
    EXPECT_EQ(1, host->tvx_Model_PostData(TVX_MODEL_ALL, in, integers, nullptr, "x", out, outIntegers, nullptr,
                                          outText));
    EXPECT_EQ(std::vector<uint32_t>{10}, host.DrainCodes());
}

TEST_F(PostHost, AnInstanceIdIsLookedUpOnceAndCheckedAtEveryPost)
{
    const uint32_t session = Register();
    Create(3);
    DeclareInstance(1, "5");
    EXPECT_EQ(0, Post(session, 0x10005));
    EXPECT_EQ(1u, LastPosted());
    EXPECT_EQ(2u, Calls(TVK_ROW_tvk_ModelMap_NameGetRow));
    EXPECT_EQ(0, Post(session, 0x10005));
    EXPECT_EQ(1u, LastPosted());
    EXPECT_EQ(3u, Calls(TVK_ROW_tvk_ModelMap_NameGetRow)) << "the cached model alone is asked";

    // The cached model gives the id up; another model declares it.
    DeclareInstance(1, "NONE");
    DeclareInstance(2, "5");
    EXPECT_EQ(0, Post(session, 0x10005));
    EXPECT_EQ(2u, LastPosted());

    // A model whose type takes no posts ends the lookup.
    model->Model.ModelType = 2;
    DeclareInstance(0, "6");
    DeclareInstance(2, "6");
    EXPECT_EQ(1, Post(session, 0x10006));
    EXPECT_EQ(2u, LastPosted());
    auto messages = host.Drain();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(NotFound(6), messages[0].Text);
}
