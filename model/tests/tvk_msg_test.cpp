// Model-side messages, message buffers and the task-routine emulations, over the fake
// services.

#include "fake_services.h"
#include "rt/qtr_rt.h"
#include "src/tvk_msg.h"
#include "src/tvk_vx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kId = 3;

class Messages : public ::testing::Test {
protected:
    // Binding through tvk_vx gives the message functions the fake services. Only the sent messages
    // and the call list are cleared afterwards; the registrations stay, and the first test counts
    // them. The variable count is passed for both counts because neither value is used.
    void SetUp() override
    {
        fake::reset();
        uint32_t count = 0;
        const char *const *names = nullptr;
        const tvx_Function *funcs = nullptr;
        void *session = nullptr, *templ = nullptr;
        ASSERT_EQ(tvk_vx(kId, TVX_APP_LOGIC, fake::GetService, &count, &names, &count, &funcs, &session, &templ), 1u);
        fake::services().sent.clear();
        fake::services().calls.clear();
    }

    // This also runs when a test has used no buffer or has already flushed them, so releasing must
    // cope with a null text and a capacity of 0.
    void TearDown() override { Tavre_Message_Release(&buffers); }

    // The empty braces zero every buffer, which is the state that the first append and the release
    // start from.
    TavreMsgBuffers buffers{};
};

TEST_F(Messages, TextsAreTokenValuesNeverFormats)
{
    EXPECT_EQ(Tavre_Error_Message(kId, "100% of %Port at #1"), 1);
    EXPECT_EQ(Tavre_Error_Message(kId, "again"), 1);
    EXPECT_EQ(Tavre_Fatal_Message(kId, "stop"), 1);
    EXPECT_EQ(Tavre_Warning_Message(kId, "careful"), 1);
    EXPECT_EQ(Tavre_Note_Message(kId, "50%"), 1);
    EXPECT_EQ(fake::sentTexts(), (std::vector<std::string>{"100% of %Port at #1", "again", "stop", "careful", "50%"}));
    // The numbers follow the order of the calls above: two errors are 1, the fatal message 0, the
    // warning 2 and the note 3.
    const std::vector<uint32_t> severities = {1, 1, 0, 2, 3};
    for (size_t i = 0; i < severities.size(); ++i)
        EXPECT_EQ(fake::services().sent[i].severity, severities[i]) << i;
    /* One "%Text" registration per severity, besides the vendor and note messages. */
    const auto &regs = fake::services().registrations;
    // Five calls were made, yet the second error adds no registration. The two entries skipped by
    // the loop plus one each for error, fatal and warning make five.
    ASSERT_EQ(regs.size(), 5u);
    for (size_t i = 2; i < regs.size(); ++i)
        EXPECT_EQ(regs[i].format, "%Text");
}

TEST_F(Messages, VendorMessageNamesTheVendor)
{
    EXPECT_EQ(Tavre_Vendor_Message(kId, Model_Vendor), 1);
    EXPECT_EQ(fake::sentTexts(), std::vector<std::string>{"Model Vendor: `Kelvane Test Silicon'."});
}

// In this mode fatal, warning and note texts go to standard output, while errors go through the
// runtime and reach the text sink as kind 1. That is why two strings are compared, and why nothing
// may arrive at the services.
TEST_F(Messages, SecondInterfacePrintsInstead)
{
    tavreSetSecondInterface(1);
    // The sink is a plain function pointer, so its lambda cannot capture. The string has to be
    // static to be reachable from it.
    static std::string errors;
    qtrSetTextSink([](int kind, const char *text) {
        if (kind == 1)
            errors += text;
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(Tavre_Fatal_Message(kId, "f"), 1);
    EXPECT_EQ(Tavre_Error_Message(kId, "e"), 1);
    EXPECT_EQ(Tavre_Warning_Message(kId, "w"), 1);
    EXPECT_EQ(Tavre_Note_Message(kId, "n"), 1);
    /* The text is printed as it stands, never used as a format. */
    EXPECT_EQ(Tavre_Warning_Message(kId, "100% of %s and %n"), 1);
    EXPECT_EQ(Tavre_Error_Message(kId, "%d%%"), 1);
    /* A text closed by a line end, as the design's are, is one line all the same: the
     * line's own end takes the text's place. */
    EXPECT_EQ(Tavre_Note_Message(kId, "two\nlines\n"), 1);
    EXPECT_EQ(Tavre_Error_Message(kId, "ended\n"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Fatal: f \nWarning: w \nNote: n \nWarning: 100% of %s and %n \nNote: two\nlines \n");
    EXPECT_EQ(errors, "Error: e \nError: %d%% \nError: ended \n");
    EXPECT_TRUE(fake::services().sent.empty());
    // The sink is taken out again so that errors raised by later tests do not end up in this
    // test's string.
    qtrSetTextSink(nullptr);
}

/* Memory runs out: the second mode prints its lines all the same, an error through the
 * runtime's error routine, counted once. */
bool failAllocations = false;

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// A replacement for operator new must stand in the global namespace, so the unnamed one is closed
// around it. It serves the whole test program and behaves normally while failAllocations is false.
void *operator new(size_t size)
{
    if (failAllocations)
        throw std::bad_alloc();
    // malloc may return null for a size of 0, but operator new must return a pointer, so one byte
    // is requested instead.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
#endif

namespace {

TEST_F(Messages, SecondInterfacePrintsWithoutMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "operator new belongs to the sanitizer";
#endif
    tavreSetSecondInterface(1);
    static std::string errors;
    errors.reserve(1024); /* the sink itself must not need memory */
    qtrSetTextSink([](int kind, const char *text) {
        if (kind == 1)
            errors += text;
    });
    /* Texts too long to be kept inside a string object; the second longer than the
     * error printer's parts, and closed by a line end as the design's texts are. */
    const std::string plain = "a text longer than any string keeps without memory";
    const std::string texts[] = {plain, plain + std::string(300, '.') + "\n"};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.size());
        // The expected line is prepared while memory is still available. A closing line end is
        // dropped from it, because the printer writes a space and its own line end in that place.
        const std::string shown = text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
        // Clearing keeps the reserved room. The longest line is 50 + 300 characters of text plus
        // "Error: ", a space and a line end, 359 in all, well below 1024.
        errors.clear();
        const unsigned counted = qtrErrorCount();
        testing::internal::CaptureStdout();
        // The switch goes on only after the capture has started and the strings exist, as both
        // need memory. The results are kept in a plain array and checked later, because a test
        // assertion may allocate too.
        failAllocations = true;
        int results[4] = {};
        try {
            results[0] = Tavre_Fatal_Message(kId, text.c_str());
            results[1] = Tavre_Error_Message(kId, text.c_str());
            results[2] = Tavre_Warning_Message(kId, text.c_str());
            results[3] = Tavre_Note_Message(kId, text.c_str());
        } catch (...) {
            // Allocation must work again before the failure is recorded, since recording it builds
            // strings.
            failAllocations = false;
            ADD_FAILURE() << "a printer needed memory";
        }
        failAllocations = false;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Fatal: " + shown + " \nWarning: " + shown + " \nNote: " + shown + " \n");
        EXPECT_EQ(errors, "Error: " + shown + " \n");
        // The long text is printed in parts but must count as one error, and the fatal, warning
        // and note lines must not count at all.
        EXPECT_EQ(qtrErrorCount(), counted + 1);
        for (int r : results)
            EXPECT_EQ(r, 1);
    }
    qtrSetTextSink(nullptr);
}

// This test does without the fixture, so tvk_vx is not called after the reset and no services are
// bound. The functions answer 0 because nothing was sent, although the text is still printed.
TEST(MessagesUnbound, WithoutServicesTheTextGoesToStandardError)
{
    fake::reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Tavre_Fatal_Message(1, "lost?"), 0);
    EXPECT_EQ(Tavre_Note_Message(1, "noted"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal: lost? \nNote: noted \n");
    EXPECT_TRUE(fake::services().calls.empty());
}

TEST_F(Messages, BufferStartsAt8192AndGrowsBy4096)
{
    // This is a reference into buffers, so the checks below see each change of text, length and
    // capacity.
    const TavreMsgBuffer &b = buffers.kind[TAVRE_MSG_NOTE];
    EXPECT_EQ(Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, "a"), 1);
    EXPECT_EQ(b.capacity, 8192u);
    EXPECT_STREQ(b.text, "a");
    /* 8192 - 1 - 4095 - 1 leaves 4095 free: the next append grows one step. */
    Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, std::string(4095, 'b').c_str());
    EXPECT_EQ(b.capacity, 8192u);
    // The single character would fit in the 4095 free bytes. The buffer grows all the same,
    // because it keeps a whole step of 4096 free before an append: 8192 + 4096 = 12288.
    Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, "c");
    EXPECT_EQ(b.capacity, 12288u);
    EXPECT_EQ(b.length, 4097u);
    /* A text longer than one step is kept whole. */
    const std::string big(10000, 'd');
    // The buffer holds 4097 characters, so 12288 - 4097 - 1 = 8190 are free, too few for 10000.
    // One more step gives 16384, enough for 14097 characters and the terminator.
    EXPECT_EQ(Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, big.c_str()), 1);
    EXPECT_EQ(b.length, 14097u);
    EXPECT_EQ(b.capacity, 16384u);
    EXPECT_EQ(std::string(b.text + 4097), big);
    // Kind 4 lies outside the range of valid kinds and is refused with 0 instead of being used as
    // an index.
    EXPECT_EQ(Tavre_Message_Buff(&buffers, 4, "x"), 0);
}

// The sending order is fixed and does not depend on the order of the appends: the warning was
// added first and goes out last. Texts of one kind are joined into a single message, as n1 and n2
// show.
TEST_F(Messages, FlushSendsNoteFatalErrorWarningAndReleases)
{
    Tavre_Message_Buff(&buffers, TAVRE_MSG_WARNING, "w1\n");
    Tavre_Message_Buff(&buffers, TAVRE_MSG_ERROR, "e1\n");
    Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, "n1\n");
    Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, "n2\n");
    Tavre_Message_Buff(&buffers, TAVRE_MSG_FATAL, "f1\n");
    EXPECT_EQ(Tavre_Message_Flush(&buffers, kId), 1);
    EXPECT_EQ(fake::sentTexts(), (std::vector<std::string>{"n1\nn2\n", "f1\n", "e1\n", "w1\n"}));
    for (const TavreMsgBuffer &b : buffers.kind) {
        EXPECT_EQ(b.text, nullptr);
        EXPECT_EQ(b.capacity, 0u);
    }
    fake::services().sent.clear();
    EXPECT_EQ(Tavre_Message_Flush(&buffers, kId), 1); /* nothing to send */
    EXPECT_TRUE(fake::services().sent.empty());
}

// One failed send turns the result of the whole flush to 0, but the remaining kinds are still
// sent. The failed note is dropped along with the rest, so a second flush would not send it again.
TEST_F(Messages, FailedNoteSendDoesNotCostTheOtherBuffers)
{
    fake::services().failSendOfSeverity = TVX_SEVERITY_NOTE;
    Tavre_Message_Buff(&buffers, TAVRE_MSG_NOTE, "note");
    Tavre_Message_Buff(&buffers, TAVRE_MSG_FATAL, "fatal");
    Tavre_Message_Buff(&buffers, TAVRE_MSG_WARNING, "warning");
    EXPECT_EQ(Tavre_Message_Flush(&buffers, kId), 0);
    EXPECT_EQ(fake::sentTexts(), (std::vector<std::string>{"fatal", "warning"}));
    for (const TavreMsgBuffer &b : buffers.kind)
        EXPECT_EQ(b.length, 0u);
}

TEST(TaskEmulations, AnswerAsTheCompiledDesignExpects)
{
    EXPECT_EQ(tavre_nump(), 2);
    EXPECT_EQ(tavre_handle_tfarg(5), 5);
    EXPECT_EQ(tavre_scan_plusargs("maxdelays"), 0);
    EXPECT_STREQ(tavre_fetch_name(), "");
    setData(0, 1, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(tavre_getp(3), 0);
    tavre_handle_tfarg(1);
    // The call prints its trace line and also leaves a request that stays set until
    // tavreClearSyncRequest takes it back.
    tavre_isynchronize();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Trace : tf_getp ( 3 )\nin  acc_handle_tfarg  \n in tf_isynchronize \n");
    EXPECT_EQ(tavreSyncRequested(), 1);
    tavreClearSyncRequest();
    EXPECT_EQ(tavreSyncRequested(), 0);
    ScheduleNBAWakeup();
    EXPECT_EQ(tavreNbaWakeupScheduled(), 1);
    /* Without a model instance there is no name, path or id. */
    EXPECT_EQ(tavre_strgetp(1), nullptr);
    EXPECT_EQ(tavre_mipname(), nullptr);
    EXPECT_EQ(tavre_Model_GetInfo(0), -1);
}

// The instance number is written with its decimal digits reversed, lowest first: 123 becomes 321.
// Trailing zeros are kept as leading ones, so 4000000000 gives 0000000004. In the SDF path the
// last two parts are put in lower case and joined by a dot.
TEST(TaskEmulations, InstanceNameAndSdfPath)
{
    EXPECT_EQ(tavreInstanceName(0), "top.I0");
    EXPECT_EQ(tavreInstanceName(123), "top.I321");
    EXPECT_EQ(tavreInstanceName(4000000000u), "top.I0000000004");
    EXPECT_EQ(tavreSdfPath("data/kt51", "KT51-TYP", "Max"), "data/kt51/kt51-typ.max");
}

TEST(SecondInterfaceConversions, WordPairsVhdlCodesAndStrength)
{
    // Each bit is read from the same position in both words of a pair. For bit 0 the words hold 0
    // and 1, giving 1; for bit 1 they hold 1 and 0, giving Z; 0 and 0 give 0, and 1 and 1 give X.
    // Bit 32 is bit 0 of the second pair.
    const QtrVec pairs[2] = {{0x2u, 0x5u}, {0x1u, 0x1u}}; /* bits 0..2: 1, Z, 1; bit 32: X */
    uint8_t out[33];
    tavreConvertWordPairs(pairs, 33, out);
    EXPECT_EQ(out[0], QTR_1);
    EXPECT_EQ(out[1], QTR_Z);
    EXPECT_EQ(out[2], QTR_1);
    EXPECT_EQ(out[3], QTR_0);
    EXPECT_EQ(out[32], QTR_X);
    const uint8_t codes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t scalars[10];
    tavreConvertVhdl(codes, 10, scalars);
    // Codes 0 to 8 follow the order of VHDL's std_ulogic: U, X, 0, 1, Z, W, L, H and don't care.
    // The weak L and H become plain 0 and 1, and U, W and don't care become X. Code 9 is past the
    // end and also gives X.
    const uint8_t expected[10] = {QTR_X, QTR_X, QTR_0, QTR_1, QTR_Z, QTR_X, QTR_0, QTR_1, QTR_X, QTR_X};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(scalars[i], expected[i]) << i;
}

TEST_F(Messages, StrengthForAPlainModelIsAnError)
{
    // The refusal shows twice: the result is 0, and one error message goes out through the
    // services under the model's id.
    EXPECT_EQ(tavreConvertStrength(kId), 0);
    ASSERT_EQ(fake::services().sent.size(), 1u);
    EXPECT_EQ(fake::services().sent[0].text,
              "Simulator is passing strength value to the model which cannot handle strength values");
    EXPECT_EQ(fake::services().sent[0].severity, TVX_SEVERITY_ERROR);
}

} // namespace
