// The command pipe "$vxm_post" on the runtime alone, with function models made of test
// model instances that carry a fake dispatch record: static destinations created by name
// and reused, destinations found by their vxmInstanceId attribute, the local destination,
// the logic values both ways, the counts an HDL caller announces, the reset, the pipe's
// own application and its callbacks, the message drain, the version check, and the ends
// of the run.

#include "fake_function_model.h"
#include "kt51_bench.h"

#include "src/cpipe_hdl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tavre_test::FakeFunctionModel;
using kt51bench::TaskBench;
using kt51bench::bitsOf;
using kt51bench::of;
using kt51bench::str;
using W = std::vector<uint32_t>;

/* The status word before a post: the pipe always writes word 7. */
constexpr uint32_t kUnwritten = 0xABCDu;
// The status word of a post that reached no model. It differs from kUnwritten, so a test can tell
// the pipe's refusal from a word nobody wrote.
constexpr uint32_t kNotDispatched = 0xFFFFFFFFu;

// The tests fill this by position, so the member order matters: Control{1, 4, 2} is destination 1
// with an integer capacity of 4 and a count of 2, and the logic and string members keep their
// defaults.
struct Control {
    uint32_t destination;
    uint32_t intCapacity = 4, intCount = 0;
    uint32_t logicCapacity = 8, logicCount = 0;
    uint32_t stringCapacity = 16, stringLength = 0;

    W words() const
    {
        // The order is the layout of the control record: after a post, index 2 is the integer
        // count, 4 the logic count, 6 the string length and 7 the status.
        return {destination, intCapacity, intCount, logicCapacity, logicCount, stringCapacity, stringLength, kUnwritten};
    }
};

/* What the HDL side holds after a post. */
struct Posted {
    // Read back with wordsOf, so a word with an unknown bit shows up as 0xDEADDEAD and fails the
    // comparison.
    W control;
    W ints;
    std::string logic; /* bits, most significant first */
    std::string text;
    // What was printed since the display was last fetched; post() fetches it, so one post's output
    // does not show up in the next one's.
    std::string display;
};

/* The sizes of the four arguments, in bits. */
struct Sizes {
    // The defaults match Control's default capacities: 128 bits are four integers, 8 bits eight
    // logic values and 128 bits sixteen characters. Tests of bad arguments make one of them
    // smaller than the record claims.
    uint32_t control = 256, ints = 128, logic = 8, text = 128;
};

// Puts words[0] in the lowest 32 bits. Words the net has no room for are dropped, which lets a
// control register of six or seven words be filled from the same eight-word record.
void setWords(QtrNet *net, const W &words)
{
    // Starting from known zeros makes the words a caller leaves out read back as 0 and not as
    // unknown.
    std::vector<QtrVec> v(net->value.size(), QtrVec{0, 0});
    for (size_t i = 0; i < words.size() && i < v.size(); ++i)
        v[i] = QtrVec{0, words[i]};
    qtrNetSet(net, v.data());
}

/* Bits most significant first: 0, 1, z, x. */
void setBits(QtrNet *net, const std::string &bits)
{
    // Bits the text does not reach stay 0, and characters beyond the net's width are dropped.
    std::vector<QtrVec> v(net->value.size(), QtrVec{0, 0});
    for (uint32_t b = 0; b < net->width && b < bits.size(); ++b) {
        // The last character is bit 0. "000x1z10" gives 0, 1, z, 1, x in bits 0 to 4 and zeros in
        // bits 5 to 7.
        const char c = bits[bits.size() - 1 - b];
        // A character other than '1', 'z' or 'x' is stored as 0.
        qtrVecSetBit(v[b / 32], b % 32, c == '1' ? QTR_1 : c == 'z' ? QTR_Z : c == 'x' ? QTR_X : QTR_0);
    }
    qtrNetSet(net, v.data());
}

// Packs the text as Verilog does, with the last character in the lowest byte. For "hello", word 0
// holds 'o', 'l', 'l', 'e' from the low byte up and word 1 holds 'h'; the unused bytes stay zero.
void setText(QtrNet *net, const std::string &s)
{
    std::vector<QtrVec> v(net->value.size(), QtrVec{0, 0});
    // k counts from the end of the text, so a text too long for the register loses its first
    // characters. The cast to unsigned char keeps a character above 127 from spreading sign bits
    // over the neighbouring bytes.
    for (size_t k = 0; k < s.size() && k / 4 < v.size(); ++k)
        v[k / 4].val |= uint32_t(static_cast<unsigned char>(s[s.size() - 1 - k])) << (8 * (k % 4));
    qtrNetSet(net, v.data());
}

// The marker stands in for the value of a partly unknown word, because val alone could look right
// while some of its bits are x or z.
W wordsOf(const QtrNet *net)
{
    W out;
    for (const QtrVec &v : net->value)
        out.push_back(v.unk ? 0xDEADDEADu : v.val);
    return out;
}

// Installs the two function models the static destinations reach in these tests: tessik answers
// destination 1 and cpipe_test destination 4. Their posts are recorded in the two
// FakeFunctionModel members, while creations and live instances are counted in the test models.
class Cpipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        tessik = &bench.addTestModel("tessik", tavre_test::kTestModel3);
        // Links the installed model to its fake: the pipe dispatches through this record, which is
        // how a post ends up in tessikModel.posts.
        tessik->Control().Model.FunctionRecord = tessikModel.record();
        cpipeTest = &bench.addTestModel("cpipe_test", tavre_test::kTestModel4);
        cpipeTest->Control().Model.FunctionRecord = cpipeTestModel.record();
    }

    /* Posts from HDL instance `scope` with the four arguments made afresh; a string
     * argument `literal` takes the place of the string register. */
    Posted post(const Control &c, const W &ints = {}, const std::string &logic = "", const std::string &text = "",
                const char *scope = "top.tb.u7", const Sizes &sizes = Sizes(), const char *literal = nullptr)
    {
        // The number gives the four registers of each post names of their own, so a test can post
        // repeatedly without meeting an earlier post's values.
        const std::string n = std::to_string(++posts);
        QtrNet *control = bench.reg("top.tb.control" + n, sizes.control);
        QtrNet *i = bench.reg("top.tb.ints" + n, sizes.ints);
        QtrNet *l = bench.reg("top.tb.logic" + n, sizes.logic);
        QtrNet *t = bench.reg("top.tb.text" + n, sizes.text);
        setWords(control, c.words());
        setWords(i, ints);
        setBits(l, logic);
        setText(t, text);
        // The task takes control, integers, logic and text in this order. With a literal the text
        // register is still made but not passed, so Posted.text then shows just what setText put
        // there.
        bench.call("$vxm_post", scope, {of(control), of(i), of(l), literal ? str(literal) : of(t)});
        return Posted{wordsOf(control), wordsOf(i), bitsOf(l), kt51bench::textOf(t), bench.display()};
    }

    /* A model of the session created by name, with vxmInstanceId set to `instanceId`. */
    uint32_t create(const char *name, const char *instanceId)
    {
        // Both ids start as "none", so a call that fails without setting them cannot leave a stray
        // number for the next one.
        uint32_t id = TVX_MODEL_NONE, attribute = TVX_ROW_NONE;
        bench.tvx().tvx_Session_CreateModel(name, &id);
        bench.tvx().tvx_Model_GetAttribute(id, "vxmInstanceId", &attribute);
        // The attribute is addressed by the row that the lookup by name returned. The return codes
        // are not looked at; a refusal shows as a session message, which the expectation below
        // catches.
        bench.tvx().tvx_Attribute_SetValue(id, attribute, instanceId);
        EXPECT_EQ(bench.sessionMessages(), "");
        return id;
    }

    TaskBench bench;
    // The two fakes cover both ways of giving a model its accessors: tessik offers a record of its
    // own for the pipe to fill, and cpipe_test has none and is handed the pipe's.
    FakeFunctionModel tessikModel{FakeFunctionModel::Accessors::Own};
    FakeFunctionModel cpipeTestModel{FakeFunctionModel::Accessors::None};
    tavre_test::TestModel *tessik = nullptr, *cpipeTest = nullptr;
    int posts = 0;
};

/* A post's output without the session's notes (the pipe's registration queues one). */
std::string withoutNotes(const std::string &display)
{
    // Goes line by line and remembers whether it is inside a note. A line starting with the note
    // prefix opens one, twelve leading spaces continue whatever came before, and another line
    // closes it. Indented lines of an error are therefore kept.
    std::string out;
    bool inNote = false;
    for (size_t at = 0; at < display.size();) {
        const size_t newline = display.find('\n', at);
        // The newline stays with its line. A last line without one ends at the end of the text,
        // which also ends the loop.
        const size_t end = newline == std::string::npos ? display.size() : newline + 1;
        const std::string line = display.substr(at, end - at);
        // rfind with position 0 looks at the start of the line alone, so it is a prefix test.
        if (line.rfind("Note      : ", 0) == 0)
            inNote = true;
        else if (line.rfind("            ", 0) != 0)
            inNote = false;
        if (!inNote)
            out += line;
        at = end;
    }
    return out;
}

TEST(CpipeConversions, InterfaceAndCommandModelValues)
{
    // Indexed by interface value. The table below repeats it as plain numbers, so a changed
    // numeric value of a constant is noticed as well as a changed mapping.
    const uint32_t fromInterface[] = {TVX_CMDLOGIC_0, TVX_CMDLOGIC_1, TVX_CMDLOGIC_X, TVX_CMDLOGIC_0, TVX_CMDLOGIC_1,
                                      TVX_CMDLOGIC_X, TVX_CMDLOGIC_Z, TVX_CMDLOGIC_U, TVX_CMDLOGIC_X};
    const uint32_t expectedCodes[] = {0, 2, 3, 0, 2, 3, 1, 4, 3};
    // Both tables have nine entries; if TVX_LOGIC_COUNT grows, they must grow with it or this loop
    // reads past them.
    for (uint32_t v = 0; v < TVX_LOGIC_COUNT; ++v) {
        EXPECT_EQ(tvx_FmCmdFromLogic(v), expectedCodes[v]) << "interface value " << v;
        EXPECT_EQ(fromInterface[v], expectedCodes[v]);
    }
    EXPECT_EQ(tvx_FmCmdFromLogic(9), TVX_CMDLOGIC_X) << "an invalid value reads as X";
    // The way back is not an inverse: interface value 3 becomes code 0, and code 0 comes back as
    // interface value 0. The weak values are lost in the round trip.
    const uint32_t toInterface[] = {0, 6, 1, 2, 7}; // '0', 'Z', '1', 'X', 'U'
    for (uint32_t code = 0; code < 5; ++code)
        EXPECT_EQ(tvx_FmLogicFromCmd(code), toInterface[code]) << "command-model code " << code;
    // Code 4 is the last valid one, so 5 is the first that has to fall back to X.
    EXPECT_EQ(tvx_FmLogicFromCmd(5), TVX_LOGIC_X);
}

TEST_F(Cpipe, StaticPostIsEchoedAndTheSecondPostReusesTheModel)
{
    // Logic value i is bit i: '0', '1', 'z', '1', 'x' from the lowest bit.
    const Posted first = post(Control{1, 4, 2, 8, 5, 16, 5}, {5, 6}, "000x1z10", "hello");
    // An assertion and not an expectation, because the next line takes a reference to the first
    // post.
    ASSERT_EQ(tessikModel.posts.size(), 1u) << first.display;
    const FakeFunctionModel::Post &seen = tessikModel.posts[0];
    EXPECT_EQ(seen.object, tessikModel.object()) << "the record's address plus three words";
    EXPECT_EQ(seen.ints, (W{5, 6}));
    EXPECT_EQ(seen.logic, (W{TVX_CMDLOGIC_0, TVX_CMDLOGIC_1, TVX_CMDLOGIC_Z, TVX_CMDLOGIC_1, TVX_CMDLOGIC_X}));
    EXPECT_EQ(seen.text, "hello");
    EXPECT_EQ(seen.intCapacity, 4u);
    EXPECT_EQ(seen.logicCapacity, 8u);
    EXPECT_EQ(seen.stringCapacity, 16u);

    // The fake answers the integers it was sent and one more: two went in, so the count comes back
    // as 3. The added value is 1 on the first post and 2 on the second, which shows that the same
    // model served both.
    EXPECT_EQ(first.control, (W{1, 4, 3, 8, 5, 16, 5, 0})) << "counts and status written back";
    EXPECT_EQ(first.ints, (W{5, 6, 1, 0}));
    EXPECT_EQ(first.logic, "000x1z10");
    EXPECT_EQ(first.text, "hello");
    // The first post registers the pipe's application and so prints a note. The second post's
    // display is compared unfiltered further down, as no note may come again.
    EXPECT_EQ(withoutNotes(first.display), "");

    const Posted second = post(Control{1, 4, 1}, {7});
    EXPECT_EQ(second.control, (W{1, 4, 2, 8, 0, 16, 0, 0}));
    EXPECT_EQ(second.ints, (W{7, 2, 0, 0}));
    EXPECT_EQ(second.display, "");
    EXPECT_EQ(tessik->Entry(TVK_ROW_tvk_Model_Create).Calls, 1u) << "created on the first post only";
    EXPECT_EQ(cpipeTest->Entry(TVK_ROW_tvk_Model_Create).Calls, 0u);

    // tessik answered an accessor record of its own: the pipe filled its six callbacks.
    EXPECT_EQ(tessikModel.givenRecord(), nullptr);
    EXPECT_NE(tessikModel.ownRecord().DisplayMessage, nullptr);
    EXPECT_NE(tessikModel.ownRecord().PackString, nullptr);
    // GetCurrentTime is the seventh callback. A record supplied by the model gets six, so this one
    // must still be null.
    EXPECT_EQ(tessikModel.ownRecord().GetCurrentTime, nullptr);
    // cpipe_test has none: it is handed the pipe's record of seven.
    post(Control{4});
    ASSERT_NE(cpipeTestModel.givenRecord(), nullptr);
    EXPECT_NE(cpipeTestModel.givenRecord()->GetCurrentTime, nullptr);
}

TEST_F(Cpipe, AnsweredLogicValuesBecomeHdlBitsAndUIsWrittenAsX)
{
    // An arbitrary non-zero status; it has to come back unchanged in word 7 of the control record.
    tessikModel.status = 9;
    // Five values answer a post that sent two, so the logic count must grow from 2 to 5, still
    // within the capacity of 8.
    tessikModel.logicAnswer = {TVX_CMDLOGIC_0, TVX_CMDLOGIC_Z, TVX_CMDLOGIC_1, TVX_CMDLOGIC_X, TVX_CMDLOGIC_U};
    // The register is filled with ones so that bits 5 to 7, which the answer does not cover, can
    // be seen to survive.
    const Posted p = post(Control{1, 4, 0, 8, 2}, {}, "11111111");
    ASSERT_EQ(tessikModel.posts.size(), 1u);
    EXPECT_EQ(tessikModel.posts[0].logic, (W{TVX_CMDLOGIC_1, TVX_CMDLOGIC_1}));
    // Read from the right: 0, z, 1, x, then x for U, since an HDL bit has no such state.
    EXPECT_EQ(p.logic, "111xx1z0") << "values 0 to 4 in bits 0 to 4, the others as they were";
    EXPECT_EQ(p.control[4], 5u);
    EXPECT_EQ(p.control[7], 9u) << "the model's status";
}

TEST_F(Cpipe, FunctionModelReachesTheSimulatorThroughThePipesAccessors)
{
    // The fake takes its text as a command. "name" is answered with the instance path of the
    // caller, here the scope handed to post(); its ten characters fit the sixteen of the register.
    EXPECT_EQ(post(Control{4, 4, 0, 8, 0, 32, 4}, {}, "", "name", "top.tb.cpu").text, "top.tb.cpu");
    // The length 13 is the four characters of "say:" and the nine of "two words".
    const Posted say = post(Control{4, 4, 0, 8, 0, 32, 13}, {}, "", "say:two words");
    EXPECT_EQ(say.display, "two words\n");
    const Posted time = post(Control{4, 4, 0, 8, 0, 32, 4}, {}, "", "time");
    EXPECT_EQ(time.text, "no time");
    // The accessor prints the warning itself; the model just learns that there is no time and
    // answers accordingly.
    EXPECT_EQ(time.display, "Warning: GetCurrentTime cannot be called from within a QTR model.\n");
}

TEST_F(Cpipe, LocalDestinationAnswersNothingAndNeedsNoSession)
{
    qtrSetTavreId(3);
    const Posted p = post(Control{6, 4, 2}, {8, 9});
    // Success with nothing added: the integer count stays 2, where a function model would have
    // answered a third integer.
    EXPECT_EQ(p.control, (W{6, 4, 2, 8, 0, 16, 0, 0}));
    EXPECT_EQ(p.ints, (W{8, 9, 0, 0}));
    EXPECT_EQ(p.display, "");
    EXPECT_EQ(vxm_tvx_EP, nullptr) << "the session library was not bound for it";
}

TEST_F(Cpipe, DestinationsThatReachNoModelWriteTheControlWordsBack)
{
    struct Case {
        uint32_t destination;
        std::string display;
    };
    // Bit 16 asks for a model by its vxmInstanceId, given in the low bits: 0x10005 looks for 5.
    // 0x20001 sets a higher bit and must be refused, not cut down to destination 1.
    const Case cases[] = {
        {7, "Cpipe Error: Destination 7 is outside the protocol.\n"},
        {0xFFFF, "Cpipe Error: Destination 65535 is outside the protocol.\n"},
        {0x20001, "Cpipe Error: Destination 131073 is outside the protocol.\n"},
        {0, "Cpipe Error: Unable to create the function model of destination 0.\n"},
        {3, "Cpipe Error: Unable to create the function model of destination 3.\n"},
        {5, "Cpipe Error: Unable to create the function model of destination 5.\n"}, // not installed
        {0x10005, "No model with attribute vxmInstanceId set to 5 was found.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        // The counts are non-zero so that a pipe clearing them on failure would be caught.
        const Posted p = post(Control{c.destination, 4, 2, 8, 3, 16, 2}, {1, 2}, "101", "ab");
        EXPECT_EQ(withoutNotes(p.display), c.display);
        // The record comes back as it was sent except for the last word, which changes from
        // kUnwritten to the refusal status.
        EXPECT_EQ(p.control, (W{c.destination, 4, 2, 8, 3, 16, 2, kNotDispatched}));
        EXPECT_EQ(p.ints, (W{1, 2, 0, 0}));
    }
    EXPECT_TRUE(tessikModel.posts.empty() && cpipeTestModel.posts.empty());
}

TEST_F(Cpipe, SessionMessagesArePrintedWithTheirSeverityAndIndentedLines)
{
    tvxtm_Entry &create = cpipeTest->Entry(TVK_ROW_tvk_Model_Create);
    // The hook makes the model send two messages during its creation, so they reach the display
    // after the registration's note and within the same post.
    create.After = kt51bench::SendTraceAndError;
    create.HookData = cpipeTest;
    // Each message one text: the prefix, the first line, and every further line indented
    // by twelve spaces.  The registration's note comes first.
    EXPECT_EQ(post(Control{4}).display, "Note      : You can use the Browser tool to configure the Kelvane\n"
                                        "            Library and access information about Kelvanes:\n"
                                        "               $KVL_HOME/bin/vx_browser\n"
                                        "            \n"
                                        "            Kelvane product documentation is available here:\n"
                                        "               $KVL_HOME/doc/kelvane/manuals/intro.pdf\n"
                                        "            \n"
                                        "Trace     : Model cpipe_test: traced along\n"
                                        "Error     : Model cpipe_test: went wrong\n");
    EXPECT_EQ(cpipeTestModel.posts.size(), 1u) << "no fatal message: the post goes on";
}

TEST_F(Cpipe, InstanceIdsFindTheirModelPastReleasedOnesAndAfterARelease)
{
    tavre_test::TestModel &plain = bench.addTestModel("tmodel2", tavre_test::kTestModel2);
    FakeFunctionModel dynamic;
    bench.testModel()->Model.ModelType = 0x10000; // tmodel: the dispatch record in the data block
    bench.testModel()->Model.FunctionRecord = dynamic.record();

    // No model of the session declares id 5 yet. The same destination is posted again below, so
    // this failure must not be remembered.
    const Posted missing = post(Control{0x10005, 4, 1}, {4});
    EXPECT_EQ(missing.display, "No model with attribute vxmInstanceId set to 5 was found.\n");
    EXPECT_EQ(missing.control, (W{0x10005, 4, 1, 8, 0, 16, 0, kNotDispatched})) << "counts unchanged";

    create("tmodel2", "5");                   // a model type without a dispatch record: passed over
    const uint32_t gone = create("tmodel", "6");
    const uint32_t target = create("tmodel", "5");
    create("tmodel", "NONE");
    bench.tvx().tvx_Model_Release(gone);       // a released id before the one searched for
    EXPECT_EQ(bench.sessionMessages(), "");

    const Posted found = post(Control{0x10005, 4, 1}, {4});
    EXPECT_EQ(found.display, "");
    EXPECT_EQ(found.control, (W{0x10005, 4, 2, 8, 0, 16, 0, 0}));
    ASSERT_EQ(dynamic.posts.size(), 1u);
    EXPECT_EQ(dynamic.posts[0].object, reinterpret_cast<void *>(uintptr_t(target))) << "an empty object word: the model id";
    // The tmodel2 instance also declares id 5 and was created first, yet it must not receive the
    // post.
    EXPECT_EQ(plain.Entry(TVK_ROW_tvk_Model_PostData).Calls, 0u);

    // The model goes; a new one declares the id: the next post finds that one.
    bench.tvx().tvx_Model_Release(target);
    // Its address is all that matters; it is what the dispatch must pass as the object once the
    // record's object word is filled.
    int objectWord = 0;
    dynamic.setInstanceObject(&objectWord);
    const uint32_t successor = create("tmodel", "5");
    EXPECT_NE(successor, TVX_MODEL_NONE);
    // The pipe has already resolved id 5 to the released model, so this post works only if it
    // notices the release and searches again.
    EXPECT_EQ(post(Control{0x10005, 4, 1}, {4}).display, "");
    ASSERT_EQ(dynamic.posts.size(), 2u);
    EXPECT_EQ(dynamic.posts[1].object, &objectWord) << "the record's own object word";
    EXPECT_EQ(bench.sessionMessages(), "") << "the refused probes of released ids are the pipe's own";
}

TEST_F(Cpipe, ACompiledModelWithoutALocalDispatchIsNeverDispatched)
{
    tavre_test::TestModel &compiled = bench.addTestModel("tmodel2", tavre_test::kTestModel2);
    compiled->Model.ModelType = 0x40000;
    create("tmodel2", "9");
    // The model does declare id 9, so the message that none was found comes from its missing
    // dispatch and not from the id.
    for (uint32_t dispatch : {0u, 3u}) {
        SCOPED_TRACE(dispatch);
        compiled->Model.DispatchFunction = dispatch; // 3 would be another library's own
        EXPECT_EQ(post(Control{0x10009}).display, "No model with attribute vxmInstanceId set to 9 was found.\n");
    }
}

TEST_F(Cpipe, MoreInstanceIdsThanTheSlotTableHoldsAreRefused)
{
    FakeFunctionModel dynamic;
    bench.testModel()->Model.ModelType = 0x10000;
    bench.testModel()->Model.FunctionRecord = dynamic.record();
    constexpr uint32_t kSlots = 118;
    // One model more than there are slots. Creating them takes no slot; a slot is taken when a
    // post first reaches an id, which is why the refusal comes with the 119th post.
    for (uint32_t i = 1; i <= kSlots + 1; ++i)
        create("tmodel", std::to_string(i).c_str());
    for (uint32_t i = 1; i <= kSlots; ++i)
        ASSERT_EQ(post(Control{0x10000 | i}).display, "") << "instance id " << i;
    const Posted refused = post(Control{0x10000 | (kSlots + 1)});
    EXPECT_EQ(refused.display,
              "Cpipe Error: No room for the destination of vxmInstanceId 119: at most 118 instance ids.\n");
    EXPECT_EQ(refused.control[7], kNotDispatched);
    EXPECT_EQ(post(Control{0x10001}).display, "") << "the known ones go on";
    // 118 first posts and the repeated one to id 1 make 119; the refused post adds none.
    EXPECT_EQ(dynamic.posts.size(), kSlots + 1);
}

TEST_F(Cpipe, ResetSendsTheResetRecordsAndReleasesTheStaticModels)
{
    post(Control{1});
    post(Control{4});
    // Set after the ordinary posts, so that the reset record is the first thing cpipe_test answers
    // with a failure.
    cpipeTestModel.status = 2;
    vxm_reset();
    ASSERT_EQ(tessikModel.posts.size(), 2u);
    // The reset record is a post of a single integer, 17 for tessik and 13 for cpipe_test.
    EXPECT_EQ(tessikModel.posts[1].ints, W{17});
    EXPECT_EQ(tessikModel.posts[1].intCapacity, 1u);
    ASSERT_EQ(cpipeTestModel.posts.size(), 2u);
    EXPECT_EQ(cpipeTestModel.posts[1].ints, W{13});
    // The two lines come from cpipe_test's status of 2; tessik answered 0 and is not mentioned.
    EXPECT_EQ(bench.display(), "Cpipe ERROR: ==> vxm_Reset: Dispatch Error \n"
                               "Cpipe ERROR: ==> vxm_Reset: Error during reset for cpipe_test\n");
    // Both models are released, also the one whose reset failed.
    EXPECT_EQ(tessik->Control().Model.LiveInstances, 0u);
    EXPECT_EQ(cpipeTest->Control().Model.LiveInstances, 0u);

    // Forgotten: the next post creates the model again.
    post(Control{1});
    EXPECT_EQ(tessik->Entry(TVK_ROW_tvk_Model_Create).Calls, 2u);

    // A post to any other destination ends what a reset may do.
    post(Control{6});
    vxm_reset();
    EXPECT_EQ(tessik->Control().Model.LiveInstances, 1u);
    // The three are the first post, its reset record and the post after the reset. The second
    // reset sent nothing and left the model alive.
    EXPECT_EQ(tessikModel.posts.size(), 3u);
}

TEST_F(Cpipe, TheHostsEndReleasesThePipesModelsAndTheNextPostCreatesThemAgain)
{
    post(Control{4});
    ASSERT_NE(cpipeSessionId(), 0u);
    bench.tvx().tvx_Session_End();
    EXPECT_EQ(cpipeTest->Control().Model.LiveInstances, 0u) << "the pipe's application holds no session";
    // Drops what the end of the session queued.
    bench.sessionMessages();

    const Posted again = post(Control{4, 4, 1}, {3});
    EXPECT_EQ(again.control, (W{4, 4, 2, 8, 0, 16, 0, 0}));
    // The id the pipe kept from the ended session must not be used again: the post creates the
    // model a second time, and its count of 2 shows an ordinary answer.
    EXPECT_EQ(cpipeTest->Entry(TVK_ROW_tvk_Model_Create).Calls, 2u);
    EXPECT_EQ(cpipeTestModel.posts.size(), 2u);
}

/* A replaced accessor table: this build's, with GetValue answering 'U' and SetValue
 * keeping what it was given. */
uint32_t gSetCode = 99;
int ReplacedAccessors(int count, VxmPliFunctions *table)
{
    // The table is filled first and two entries are then replaced, so the remaining accessors stay
    // this build's. A failed fill is passed on before the table is touched.
    if (!vxm_hdlc_pli_fcns(count, table))
        return 0;
    // The entries are plain function pointers, so the lambdas cannot capture; that is why SetValue
    // leaves its code in the global gSetCode.
    table->GetValue = [](void *, const char *) -> uint32_t { return TVX_CMDLOGIC_U; };
    table->SetValue = [](void *, const char *, uint32_t code) { gSetCode = code; };
    return 1;
}

// The return codes start at 9, which is neither the 1 nor the 0 a callback answers, so one that
// was not called is noticed. The instance name starts non-empty for the same reason, as the
// expected answer is an empty string.
struct CallbackResults {
    tavre_test::TestModel *model;
    uint32_t value = 0, getValue = 9, setLow = 9, time = 9, name = 9, suspend = 9;
    uint32_t codeForL = 99;
    char instance[TVX_INSTANCE_NAME_SIZE] = "unchanged";
};

// Runs inside the model's PostData entry, since the callbacks need the key of a call in progress.
// It records results and leaves the checks to the test.
int CallEveryCallback(void *data, tvxtm_Call *call)
{
    auto &r = *static_cast<CallbackResults *>(data);
    const tavre_test::TestModel &m = *r.model;
    // The number picks the service and the template argument gives its signature; the two must
    // agree, because nothing checks one against the other here.
    r.getValue = m.Service<txvr_Session_CallGetValue_fn>(28)(call->Key, "top.tb.sig", &r.value);
    r.setLow = m.Service<txvr_Session_CallSetValue_fn>(29)(call->Key, "top.tb.sig", TVX_LOGIC_L);
    r.codeForL = gSetCode;
    int32_t unit = 0;
    uint32_t high = 0, low = 0;
    r.time = m.Service<txvr_Session_CallGetCurrentTime_fn>(26)(call->Key, &unit, &high, &low);
    r.name = m.Service<txvr_Session_CallGetInstanceName_fn>(27)(call->Key, r.instance);
    r.suspend = m.Service<txvr_Session_CallSuspendSimulation_fn>(30)(call->Key);
    return 0;
}

TEST_F(Cpipe, ThePipesApplicationAnswersSimulatorCallbacksThroughItsAccessors)
{
    // Comes before the first post, so that the pipe works with the replaced table from the start.
    cpipeSetPliLoader(ReplacedAccessors);
    post(Control{1}); // registers the pipe's application
    const uint32_t session = cpipeSessionId();
    ASSERT_NE(session, 0u);
    bench.display();

    CallbackResults results{&bench.testModel()};
    tvxtm_Entry &entry = bench.testModel().Entry(TVK_ROW_tvk_Model_PostData);
    entry.Before = CallEveryCallback;
    entry.HookData = &results;
    create("tmodel", "7");
    // The words after the destination are zero, so the record announces no integers, logic values
    // or text, and the null arrays below match it.
    uint32_t control[TVX_POST_CONTROL_WORDS] = {0x10007}, out[TVX_POST_CONTROL_WORDS] = {};
    // Posts through the session and not through $vxm_post. No task instance is running then, which
    // is why the instance name comes back empty.
    bench.tvx().tvx_Session_PostData(session, control, nullptr, nullptr, "", out, nullptr, nullptr, nullptr);

    EXPECT_EQ(results.getValue, 1u);
    EXPECT_EQ(results.value, TVX_LOGIC_U) << "'U' from the accessor, as an interface value";
    EXPECT_EQ(results.setLow, 1u);
    EXPECT_EQ(results.codeForL, TVX_CMDLOGIC_0) << "L handed to the accessor as '0'";
    // A failed time prints two lines: the accessor's own warning and then the pipe's error.
    EXPECT_EQ(results.time, 0u);
    EXPECT_EQ(results.suspend, 0u);
    EXPECT_EQ(results.name, 0u) << "no task instance runs: no name";
    EXPECT_STREQ(results.instance, "");
    EXPECT_EQ(bench.display(), "Warning: GetCurrentTime cannot be called from within a QTR model.\n"
                               "Cpipe Error: Problem encountered calling get_current_time.\n"
                               "Cpipe Error: Unable to suspend simulation. Not implemented for this simulator.\n");
}

TEST_F(Cpipe, VersionCheckComparesTheTagWithTheInstalledLink)
{
    namespace fs = std::filesystem;
    const std::string root = bench.tree().Root();
    const std::string lib = root + "/lib/x86_linux.lib";
    // The target is not created here; what counts is the text of the link, from which the version
    // is read.
    fs::create_symlink("vxm_pli01034.o", lib + "/vxm_pli.o");
    // The version is in the digits of the link's first 15 characters, at most five.
    fs::create_symlink("cpipe01034_patch2/vxm_pli_vxl.o", lib + "/vxm_pli_vxl.o");
    const std::string mismatch = "Cpipe Error: Version mismatch.\n"
                                 "Cpipe Error: This simulator executable was last built with vxm version 1035,\n"
                                 "Cpipe Error: but the current vxm version is 1034.\n"
                                 "Cpipe Error: Cannot guarantee simulation results, because\n"
                                 "Cpipe Error: the simulator executable is out of sync with the $KVL_HOME.\n"
                                 "Cpipe Error: Please exit and see installation instructions.\n";
    struct Case {
        const char *tag;
        const char *command;
        std::string display;
    };
    // The digits ending a tag are compared with those in the link. For "cpipe01034_patch2" the
    // first 15 characters stop at "patc", so the final 2 is not taken into the version. A tag of
    // unknown form and one whose link is absent give different messages.
    const Case cases[] = {
        {"qtr_post01034", nullptr, ""},
        {"vxm_pli01034", nullptr, ""},
        {"vxm_pli_static01034", nullptr, ""},
        {"vxm_pli_vxl01034", nullptr, ""},
        {"vxm_pli01035", nullptr, mismatch},
        {"vxm_pli01035", "no_check", ""},
        {"vxm-pli01034", nullptr, "Cpipe: Error - Unable to check versions of cpipe.\n"},
        {"vxm_zyl01034", nullptr,
         "Cpipe: Warning - Unable to check versions of cpipe.\n"
         "Cpipe: Problem reading path to binary. " + lib + "/vxm_zyl.o \n"
         "Cpipe: KVL_HOME maybe corrupt. " + root + " \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // Cleared for cases without a command, so that "no_check" from an earlier row or from the
        // environment cannot hide a mismatch.
        if (c.command)
            setenv("CPIPE_COMMAND", c.command, 1);
        else
            unsetenv("CPIPE_COMMAND");
        cpipeCheckVersion(c.tag);
        EXPECT_EQ(bench.display(), c.display);
    }
}

/* ---- The ends of the run ----------------------------------------------------------------- */

/* Runs a post in a death test with the runtime's output on standard error, where the
 * death test looks. */
#define EXPECT_POST_EXIT(statement, pattern)                                                                     \
    EXPECT_EXIT(                                                                                                  \
        {                                                                                                         \
            qtrSetTextSink(nullptr);                                                                              \
            dup2(2, 1);                                                                                           \
            statement;                                                                                            \
        },                                                                                                        \
        testing::ExitedWithCode(1), pattern)

TEST_F(Cpipe, HostileCountsAndArgumentsThatCannotHoldTheValuesEndTheRun)
{
    // The line is the number the pipe prints in its failure message, so it must follow the pipe
    // when that number changes; it tells which check ended the run.
    struct Case {
        const char *what;
        Control control;
        Sizes sizes;
        int line;
        const char *literal = nullptr;
        uint32_t extraCount = 0;
    };
    // Each case is meant to trip one check. {1, 8, 5} is within its capacity, but 128 bits hold
    // four integers. {1, 8, 4} can be read, yet its answer of five integers does not fit. With 224
    // bits the missing status word is noticed when the results are written back.
    const Case cases[] = {
        {"an integer count above its capacity", Control{1, 4, 5}, Sizes(), 908},
        {"an integer capacity above the maximum", Control{1, 0xFFFFFFFFu, 1}, Sizes(), 908},
        {"more integers than the argument holds", Control{1, 8, 5}, Sizes(), 908},
        {"more logic values than the argument holds", Control{1, 4, 0, 16, 9}, Sizes(), 938},
        {"a logic count above its capacity", Control{1, 4, 0, 2, 3}, Sizes(), 938},
        {"a string length above its capacity", Control{1, 4, 0, 8, 0, 4, 6}, Sizes(), 963},
        {"a string capacity above the maximum", Control{1, 4, 0, 8, 0, 0xFFFFFFF0u, 1}, Sizes(), 963},
        {"a control record of six words", Control{1}, Sizes{192}, 866},
        {"a model answering more integers than the capacity", Control{1, 4, 1}, Sizes(), 1244, nullptr, 4},
        {"more integers answered than the argument holds", Control{1, 8, 4}, Sizes(), 1244},
        {"a string answered into a literal", Control{1, 4, 0, 8, 0, 32, 3}, Sizes(), 1266, "abc"},
        {"a control record of seven words", Control{1}, Sizes{224}, 1279},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, because the fake lives on in the parent process; just one row wants
        // extra integers, answering 1 + 1 + 4 = 6 into a capacity of 4.
        tessikModel.extraCount = c.extraCount;
        const std::string pattern = "CPIPE Failure: file cpipe_hdl\\.cpp, line " + std::to_string(c.line) +
                                    "\nUnrecoverable CPIPE error\n";
        // The post runs in a child process, so ending the run leaves this fixture as it was for
        // the next case.
        EXPECT_POST_EXIT(post(c.control, {1, 2, 3, 4}, "", "", "top.tb.u7", c.sizes, c.literal), pattern);
    }
}

TEST_F(Cpipe, ALogicCodeAboveUCannotBeWrittenAndEndsTheRun)
{
    // Code 5 is one past U. The valid first value shows that the values are checked one by one and
    // not just at the start.
    tessikModel.logicAnswer = {TVX_CMDLOGIC_1, 5};
    EXPECT_POST_EXIT(post(Control{1}), "CPIPE Failure: file cpipe_hdl\\.cpp, line 1255\n");
}

TEST_F(Cpipe, AFatalSessionMessageEndsTheRun)
{
    // A general host: the pipe's logic application cannot join its session.
    bench.tvx().tvx_Session_End();
    // The session is started again with another application type before the pipe's first post,
    // which then tries to join it and gets the fatal message.
    bench.tvx().tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_GENERAL, "general host");
    bench.sessionMessages();
    EXPECT_POST_EXIT(post(Control{1}), "Tavre Fatal Error: TAVRE protocol:\n"
                                       "            Failed to create multi-session TAVRE because the\n"
                                       "            attempted application type \\(.*\\) does not match the\n");
}

TEST_F(Cpipe, BindingFailuresEndTheRun)
{
    unsetenv("KVL_HOME");
    // The pattern is anchored at both ends, so nothing else may be printed before or after the two
    // lines.
    EXPECT_POST_EXIT(post(Control{1}), "^\\*\\*\\*\\*\\* Error: Environment variable KVL_HOME is not set\\.\n"
                                       "             Set it to point to your Tavre installation\\.\n$");
    // With the variable set, the failure moves on to loading the library; the message shows the
    // path built from it.
    setenv("KVL_HOME", "no_such_library", 1);
    EXPECT_POST_EXIT(post(Control{1}), "tvx_provide: Error loading shared library "
                                       "no_such_library/lib/x86_linux\\.lib/libtavre\\.so: ");
}

TEST_F(Cpipe, AnAccessorTableThatCannotBeLoadedEndsTheRun)
{
    cpipeSetPliLoader([](int, VxmPliFunctions *) { return 0; });
    // Destination 6 needs no session library, so the accessor table is the one thing that can fail
    // here.
    EXPECT_POST_EXIT(post(Control{6}), "^MCfatal   : Unable to load simulator-specific functions\n$");
    // This loader reports success but leaves an entry null; that must end the run just like a
    // failed load.
    cpipeSetPliLoader([](int count, VxmPliFunctions *table) {
        vxm_hdlc_pli_fcns(count, table);
        table->InstancePath = nullptr;
        return 1;
    });
    // The table is also checked when the pipe is initialised, without a post.
    EXPECT_POST_EXIT(vxm_vosk_init(), "^MCfatal   : Unable to load simulator-specific functions\n$");
}

} // namespace
