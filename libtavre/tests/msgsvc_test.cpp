// The model message service: composition of predefined and registered messages from
// bound tokens and constants, the renderers with the model's own time unit, the
// registrations and their lifetime, the iteration, the protocol complaints (106 to 114,
// 127), the session-side calls, and the trace lines and log records of the services.

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Flags.h"
#include "VxMessageService.h"
#include "VxTrace.h"
#include "binding_fixture.h"
#include "tvk.h"
#include "vxtrace_fixture.h"

using binding_test::Drain;
using binding_test::Queued;
using binding_test::Tables;
using vxtrace_test::Pointer;
using vxtrace_test::ReadFile;

namespace {

// What the fake model's tvk_Model_GetSimTimeUnit answers, and how often it was asked.
struct UnitEntry {
    // The answer is the power of ten of a second: -12 means picoseconds, so a raw time of 1500 is
    // shown as 1.500 ns.
    int32_t Unit = -12;
    bool Fails = false;
    int Calls = 0;
    std::function<void()> During; // runs inside the entry, as a re-entrant model would
};
// Shared by the whole test program because the entry is a plain function and has no other way to
// reach a test's settings.
UnitEntry Entry;

// Reached through the call vector slot that SetUp fills. A failing answer returns 0 and leaves
// *Unit unwritten, so a test can tell the fallback unit from the configured one.
uint32_t FakeGetSimTimeUnit(void *, int32_t *Unit)
{
    ++Entry.Calls;
    // Runs before the answer is chosen, so whatever the hook sends happens while the caller is
    // still waiting in the middle of rendering a time value.
    if (Entry.During)
        Entry.During();
    if (Entry.Fails)
        return 0;
    *Unit = Entry.Unit;
    return 1;
}

// A text as the queue's reader returns it: every line followed by "\n".
std::string AsRead(std::string Text)
{
    // The emptiness test has to come first, since back() on an empty string is undefined. An empty
    // text stays empty, and one that already ends its last line gains nothing.
    if (!Text.empty() && Text.back() != '\n')
        Text += '\n';
    return Text;
}

// Value comes ready made: a number as decimal and hexadecimal, such as "5 (0x5)", or "<Null
// Pointer>".
std::string BadArgument(const char *Function, const char *Argument, const std::string &Value)
{
    return std::string("Ostrel protocol:\nBad argument found in Ostrel function ") + Function +
           ": argument " + Argument + " = " + Value + ".\n";
}

// Partial is the text rendered so far, up to the first token still open. Its trailing blank
// counts: "Model command not recognized: " keeps it before the line end that AsRead adds.
std::string Interrupted(const char *Function, const std::string &Partial)
{
    return AsRead(std::string("Ostrel protocol:\nUsage of model service function ") + Function +
                  " attempted \nprior to completing previous message. Recovery impossible, partial "
                  "\nmodel message follows:\n" +
                  Partial);
}

// The text of message 112. Expected is the token next in line, or "<no token expected>" when the
// format has none left to bind.
std::string WrongToken(const char *Function, const char *Given, const char *Expected, const std::string &Value)
{
    return std::string("Ostrel protocol:\nUsage of model service function ") + Function +
           "\nto specify message token of type \"" + Given + "\" when token of\ntype \"" + Expected +
           "\" was expected. Discarding token with value: " + Value + ".\n";
}

// The text of message 110, for a token name that was right but came through a binder of another
// kind. Instead names the binder that takes this token.
std::string WrongKind(const char *Function, const char *Given, const char *Instead, const std::string &Value)
{
    return std::string("Ostrel protocol:\nIncorrect usage of model service function ") + Function +
           "\nto specify message token of type \"" + Given + "\". Function " + Instead +
           " should instead be used. Discarding token with value: " + Value + ".\n";
}

// Comparing the whole list checks the order as well, and an extra or a missing message fails the
// test.
std::vector<std::string> Texts(const std::vector<Queued> &Messages)
{
    std::vector<std::string> texts;
    for (const Queued &m : Messages)
        texts.push_back(m.Text);
    return texts;
}

// Models 0 and 1 of template 0, created, with data whose first word is their id and a
// time-unit entry the test controls.
class MessageService : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test to repair what a case broke, so it has to be
    // repeatable: it sets the slot, the data pointers and the states again and does not touch
    // Entry.
    void SetUp() override
    {
        // The vector stores functions of different signatures under one pointer type; the fake
        // must keep the signature of the real entry, because the caller casts the pointer back
        // before the call.
        tables.Template(0).CallVector->Slot[TVK_ROW_tvk_Model_GetSimTimeUnit] =
            reinterpret_cast<tvx_Function>(&FakeGetSimTimeUnit);
        // Two live models sharing one template let the tests tell what belongs to a model, such as
        // the message being composed, from what belongs to the session, such as registrations.
        for (uint32_t id = 0; id < 2; ++id) {
            tables.Use(id);
            data[id] = id;
            tables.Model(id).ModelData = &data[id];
            // In this state messages go out with format 3 and without the "Model ...:" prefix;
            // MessagesOfModelsNotYetCreated covers the other state.
            tables.Model(id).ProtocolState = kModelCreated;
        }
    }

    // Registers under one fixed name, which shows in passing that names need not be unique.
    // Formats with an unknown token also register with result 1, so this helper serves the
    // complaint tests too.
    uint32_t Register(const char *Format, uint32_t Severity = TVX_SEVERITY_WARNING,
                      uint32_t Type = TVX_MSGTYPE_CONFIGURE, uint32_t Key = 0)
    {
        uint32_t code = 0;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // function that has a result.
        EXPECT_EQ(1, txvr_Message_Register(Key, "MY_MESSAGE", Severity, Type, Format, &code)) << Format;
        return code;
    }

    Tables tables;
    uint32_t data[2] = {};
};

} // namespace

// Follows one predefined message from Send to the queue. The format of code 56 has six tokens in
// the order Port, Edge, Port, Edge, SignedTime, SignedTime, and the bindings have to come in that
// order.
TEST_F(MessageService, PredefinedSetupComposedFromTokens)
{
    // Tenths of a nanosecond: the raw values -25 and 15 below become -2.5 ns and 1.5 ns.
    Entry.Unit = -10;
    ASSERT_EQ(1, txvr_Message_Send(0, 56));
    uint32_t count = 0;
    EXPECT_EQ(1, txvr_Message_GetReqTokenCount(0, &count));
    EXPECT_EQ(6u, count);
    const char *type = nullptr, *delim = nullptr;
    // Asking for the next token does not consume it: Port is still the one expected by the first
    // binding.
    EXPECT_EQ(1, txvr_Message_GetNextReqToken(0, &type, &delim));
    EXPECT_STREQ("Port", type);
    EXPECT_STREQ("%", delim);

    // Written in lower case on purpose: token names match without regard to letter case.
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "port", "D"));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Edge", "R"));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Port", "CLK"));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Edge", "rf"));
    // A numeric value travels as two 32-bit halves. For a negative one the high half must carry
    // the sign: 0xFFFFFFFF with the low half of -25 is the 64-bit -25, while a high half of 0
    // would make it 4294967271.
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "SignedTime", 0xFFFFFFFFu, static_cast<uint32_t>(-25)));
    EXPECT_TRUE(Drain().empty()) << "queued only when the last token is bound";
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "SignedTime", 0, 15));

    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("SETUP on D(r) before CLK(rf) was -2.5 ns; 1.5 ns is the specified minimum.\n", queued[0].Text);
    EXPECT_EQ(56u, queued[0].Code);
    EXPECT_EQ(TVX_SEVERITY_ERROR, queued[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_TIMING, queued[0].Type);
    EXPECT_EQ(3u, queued[0].Format);
    EXPECT_EQ(0u, queued[0].Model);
    // Two SignedTime tokens give two questions, so the unit is not remembered between the values
    // of one message.
    EXPECT_EQ(2, Entry.Calls) << "the unit is asked for every time value";
    EXPECT_EQ(1, txvr_Message_GetReqTokenCount(0, &count));
    // Binding the last token ends the composition, and with no message open the count is 0 and not
    // an error.
    EXPECT_EQ(0u, count);
}

// In a registered format "#" marks a constant, bound once to the code, and "%" marks a token,
// bound anew for each send.
TEST_F(MessageService, RegisteredMessageWithConstantAndRenderers)
{
    const uint32_t code = Register("Val #Decimal: %Hexadecimal, %Time, %Frequency");
    // Registered codes start at 0x8000, apart from the predefined ones, and the index of the
    // registration is added to that.
    EXPECT_EQ(0x8000u, code);
    // Bound by model 1 and used in a message of model 0: a constant belongs to the registration
    // and not to the model that bound it.
    EXPECT_EQ(1, txvr_Message_BindSignedConstant(1, code, "Decimal", 7)) << "any model binds";
    ASSERT_EQ(1, txvr_Message_Send(0, code));
    // The halves join as 1 * 2^32 + 2, which is 0x100000002.
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "Hexadecimal", 1, 2));
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "Time", 0, 1500));
    // The value is a period, not a rate: 10000 ps is 10 ns, which gives 100.00 MHz.
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "Frequency", 0, 10000));

    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("Val 7: 0x100000002, 1.500 ns, 100.00 MHz\n", queued[0].Text);
    EXPECT_EQ(0u, queued[0].Code) << "registered messages carry code 0";
    EXPECT_EQ(TVX_SEVERITY_WARNING, queued[0].Severity);
    EXPECT_EQ(TVX_MSGTYPE_CONFIGURE, queued[0].Type);
    EXPECT_EQ(3u, queued[0].Format);
    // Time and Frequency both need the unit; Decimal and Hexadecimal do not ask for it.
    EXPECT_EQ(2, Entry.Calls);
}

// One value per row, each sent through a one-token format of its own. The rows include the limits:
// a unit of 99, a period of 0 that must not be divided by, and -2^63, whose magnitude does not fit
// a signed 64-bit number.
TEST_F(MessageService, RenderersOfEveryKind)
{
    // The kind of a token decides its binder; any other binder is refused with message 110, so a
    // row has to name the right one.
    enum Binder { kSignedValue, kNumericValue, kStringValue };
    struct Case {
        const char *Token;
        Binder How;
        // For the Decimal row High is unused, and Low is cast back to a signed 32-bit number:
        // 4294967291 becomes -5.
        uint32_t High, Low; // the signed value in Low
        const char *Text;
        // The power of ten used by the Time, SignedTime and Frequency rows: 5 at -15 is 0.000005
        // ns, 3 at -6 is 3000 ns, and a period of 3 at -3 is about 333 Hz, which rounds to 0.00
        // MHz.
        int32_t Unit;
        // The text expected between the brackets. For Edge the letters are shown in lower case, a
        // doubled letter once, and "a" alone or doubled as nothing, although "ar" keeps it.
        const char *Shown;
    } cases[] = {
        {"Time", kNumericValue, 0, 1500, nullptr, -12, "1.500 ns"},
        {"Time", kNumericValue, 0, 1500, nullptr, -9, "1500 ns"},
        {"Time", kNumericValue, 0, 5, nullptr, -15, "0.000005 ns"},
        {"Time", kNumericValue, 0, 7, nullptr, 99, "<time unit out of range> ns"},
        {"SignedTime", kNumericValue, 0xFFFFFFFFu, static_cast<uint32_t>(-25), nullptr, -10, "-2.5 ns"},
        {"SignedTime", kNumericValue, 0, 3, nullptr, -6, "3000 ns"},
        // The full 64 bits: 2^32 ps, and minus that.
        {"SignedTime", kNumericValue, 1, 0, nullptr, -12, "4294967.296 ns"},
        {"SignedTime", kNumericValue, 0xFFFFFFFFu, 0, nullptr, -12, "-4294967.296 ns"},
        {"SignedTime", kNumericValue, 0x80000000u, 0, nullptr, -9, "-9223372036854775808 ns"},
        {"Frequency", kNumericValue, 0, 10, nullptr, -9, "100.00 MHz"},
        {"Frequency", kNumericValue, 0, 0, nullptr, -9, "0 Hz"},
        {"Frequency", kNumericValue, 0, 3, nullptr, -3, "0.00 MHz"},
        {"Hexadecimal", kNumericValue, 0, 255, nullptr, 0, "0xff"},
        {"Hexadecimal", kNumericValue, 1, 2, nullptr, 0, "0x100000002"},
        {"Unsigned", kNumericValue, 1, 0, nullptr, 0, "4294967296"},
        {"Decimal", kSignedValue, 0, static_cast<uint32_t>(-5), nullptr, 0, "-5"},
        {"Edge", kStringValue, 0, 0, "R", 0, "(r)"},
        {"Edge", kStringValue, 0, 0, "rf", 0, "(rf)"},
        {"Edge", kStringValue, 0, 0, "FF", 0, "(f)"},
        {"Edge", kStringValue, 0, 0, "ar", 0, "(ar)"},
        {"Edge", kStringValue, 0, 0, "A", 0, ""},
        {"Edge", kStringValue, 0, 0, "aA", 0, ""},
        {"Edge", kStringValue, 0, 0, "", 0, ""},
        {"MinMax", kStringValue, 0, 0, "MAX", 0, "maximum"},
        {"MinMax", kStringValue, 0, 0, "m", 0, "minimum"},
        {"MinMax", kStringValue, 0, 0, "minimum", 0, "minimum"},
        {"Window", kStringValue, 0, 0, "ACC", 0, "ACC"},
    };
    for (const Case &c : cases) {
        // Has to be set before the token is bound, since the unit is asked for during the binding.
        Entry.Unit = c.Unit;
        // The brackets make an empty rendering visible: an Edge of "A" must give "[]" and not a
        // lost message.
        const uint32_t code = Register(("[%" + std::string(c.Token) + "]").c_str());
        ASSERT_EQ(1, txvr_Message_Send(0, code));
        int bound = 0;
        if (c.How == kSignedValue)
            bound = txvr_Message_BindSignedToken(0, c.Token, static_cast<int32_t>(c.Low));
        else if (c.How == kNumericValue)
            bound = txvr_Message_BindNumericToken(0, c.Token, c.High, c.Low);
        else
            bound = txvr_Message_BindStringToken(0, c.Token, c.Text);
        EXPECT_EQ(1, bound) << c.Token << " " << c.Shown;
        // The one token was also the last, so the message is queued by now, and draining here
        // leaves an empty queue for the next row.
        EXPECT_EQ(std::vector<std::string>{"[" + std::string(c.Shown) + "]\n"}, Texts(Drain())) << c.Token;
    }
}

// In four situations the model's answer is not to be had, and the time must be rendered with unit
// -10 while the binding still succeeds.
TEST_F(MessageService, TimeUnitFallsBackWhenTheModelCannotAnswer)
{
    struct Case {
        const char *Title;
        // Breaks one thing just before the message is sent; the end of the loop puts it back.
        std::function<void()> Arrange;
    } cases[] = {
        {"the entry fails", [&] { Entry.Fails = true; }},
        {"the model has no data yet", [&] { tables.Model(0).ModelData = nullptr; }},
        {"the entry is missing",
         [&] { tables.Template(0).CallVector->Slot[TVK_ROW_tvk_Model_GetSimTimeUnit] = nullptr; }},
        {"the key is not live", [&] { tables.Free(0); }},
    };
    // Differs from the fallback on purpose: had the entry's answer been used, 1500 would read
    // 1.500 ns and not 150.0 ns.
    Entry.Unit = -12;
    for (const Case &c : cases) {
        c.Arrange();
        // Also succeeds in the last case, where key 0 no longer names a live model: registering
        // does not need one.
        const uint32_t code = Register("%Time");
        ASSERT_EQ(1, txvr_Message_Send(0, code));
        EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "Time", 0, 1500));
        std::vector<Queued> queued = Drain();
        ASSERT_EQ(1u, queued.size()) << c.Title;
        // Unit -10: 1500 tenths of a nanosecond.
        const std::string expected = tables.Model(0).Id == 0 ? "150.0 ns\n" : "Model <Unknown>: 150.0 ns\n";
        // The Id tells whether slot 0 is still in use. After Free the service has no name for the
        // key, so the text gains the prefix with <Unknown>.
        EXPECT_EQ(expected, queued[0].Text) << c.Title;
        // Brings back the slot, the data pointer and the freed model. Without it the next case
        // could pass because of the damage done by the one before.
        SetUp();
        // SetUp leaves the entry's settings alone, so the failure of the first case has to be
        // cleared here.
        Entry = UnitEntry{};
    }
}

// The two rounds show that constants stay bound to the code after a send, while the token has to
// be given again.
TEST_F(MessageService, ConstantsAppearOnceEachBetweenTheirLiteralText)
{
    const uint32_t code = Register("A #Port b #Pin c %Decimal d");
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "Port", "P1"));
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "pin", "N2"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(1, txvr_Message_Send(0, code));
        // Starts from a value that the call must overwrite, so an unwritten count cannot pass.
        uint32_t count = 9;
        EXPECT_EQ(1, txvr_Message_GetReqTokenCount(0, &count));
        EXPECT_EQ(1u, count) << "the constants are already in the text";
        EXPECT_TRUE(Drain().empty());
        EXPECT_EQ(1, txvr_Message_BindSignedToken(0, "Decimal", round));
        EXPECT_EQ(std::vector<std::string>{"A P1 b N2 c " + std::to_string(round) + " d\n"}, Texts(Drain()));
    }
}

// One of two constants is bound. The send still returns 1, complains once for each of the two
// constants and queues the message with both places empty, so even the bound P1 is left out.
TEST_F(MessageService, SendBeforeAllConstantsAreBound)
{
    const uint32_t code = Register("x #Port y #Pin z");
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "Port", "P1"));
    EXPECT_EQ(1, txvr_Message_Send(0, code));
    std::vector<Queued> queued = Drain();
    const std::string notBound =
        "Ostrel protocol:\nModel fake_logical, format string 'x #Port y #Pin z',\nattempt to send message "
        "before all constant tokens are bound.\n";
    ASSERT_EQ(3u, queued.size());
    EXPECT_EQ(127u, queued[0].Code);
    EXPECT_EQ(notBound, queued[0].Text);
    // Message 127 names the model in its text, yet it is queued with no format flags and under no
    // model.
    EXPECT_EQ(0u, queued[0].Format);
    EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model);
    EXPECT_EQ(notBound, queued[1].Text);
    // The blanks on both sides of a left-out constant remain, which gives the double spaces.
    EXPECT_EQ("x  y  z\n", queued[2].Text) << "still queued, without the constants";
}

// The order is the predefined codes ascending, then the registered ones, then TVX_MODEL_NONE as
// the end mark, after which the walk begins again.
TEST_F(MessageService, IterateAllOrder)
{
    const uint32_t first = Register("one");
    const uint32_t second = Register("two");
    const uint32_t third = Register("three");
    // Releasing the middle one of three shows that the walk steps over a free record and does not
    // stop there.
    EXPECT_EQ(1, txvr_Message_ReleaseRegister(0, second));

    const std::vector<uint32_t> predefined = {2, 12, 40, 46, 47, 52, 54, 56, 60, 64, 68, 72,
                                              73, 75, 77, 79, 80, 81, 82, 84, 85, 86, 93};
    std::vector<uint32_t> expected = predefined;
    expected.insert(expected.end(), {first, third, TVX_MODEL_NONE});
    // Reading two codes past the end mark proves the restart, and leaves the walk in the middle
    // for the null-address check below.
    expected.insert(expected.end(), predefined.begin(), predefined.begin() + 2); // starts over
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < expected.size(); ++i) {
        uint32_t code = 0;
        // Key 7 is no live model, and the call is accepted all the same. The position is shared
        // between keys: key 0 restarts below what key 7 advanced here.
        EXPECT_EQ(1, txvr_Message_IterateAll(7, &code));
        codes.push_back(code);
    }
    EXPECT_EQ(expected, codes);

    EXPECT_EQ(1, txvr_Message_IterateAll(0, nullptr)) << "a null address restarts";
    uint32_t code = 0;
    EXPECT_EQ(1, txvr_Message_IterateAll(0, &code));
    // The loop stopped after code 12, so without the restart the next code would have been 40.
    EXPECT_EQ(2u, code);
    EXPECT_TRUE(Drain().empty());
}

// A refused call returns 0 and reports all of its bad arguments, in parameter order, before it
// gives up; it does not stop at the first.
TEST_F(MessageService, ArgumentRefusals)
{
    // Any value but 0, so that the 0 written by a refused registration can be seen.
    uint32_t code = 77;
    EXPECT_EQ(0, txvr_Message_Register(0, "N", 5, 0, "f", &code));
    EXPECT_EQ(0u, code) << "a refused registration writes code 0";
    EXPECT_EQ(std::vector<std::string>{BadArgument("txvr_Message_Register", "MessageSeverity", "5 (0x5)")},
              Texts(Drain()));
    struct Case {
        const char *Title;
        std::function<int()> Call;
        // The expected complaints in queue order, one for each bad argument.
        std::vector<std::string> Texts;
    } cases[] = {
        {"register with every argument bad",
         [&] { return txvr_Message_Register(0, nullptr, 5, 4, nullptr, nullptr); },
         {BadArgument("txvr_Message_Register", "MessageName", "<Null Pointer>"),
          BadArgument("txvr_Message_Register", "MessageSeverity", "5 (0x5)"),
          BadArgument("txvr_Message_Register", "MessageType", "4 (0x4)"),
          BadArgument("txvr_Message_Register", "MessageFormat", "<Null Pointer>"),
          BadArgument("txvr_Message_Register", "MessageCode", "<Null Pointer>")}},
        {"register with type 4", [&] { return txvr_Message_Register(0, "N", 0, 4, "f", &code); },
         {BadArgument("txvr_Message_Register", "MessageType", "4 (0x4)")}},
        {"send of a code that is no model message", [&] { return txvr_Message_Send(0, 3); },
         {BadArgument("txvr_Message_Send", "MessageCode", "3 (0x3)")}},
        {"send of a code never registered", [&] { return txvr_Message_Send(0, 0x8005); },
         {BadArgument("txvr_Message_Send", "MessageCode", "32773 (0x8005)")}},
        {"release of a predefined code", [&] { return txvr_Message_ReleaseRegister(0, 56); },
         {BadArgument("txvr_Message_ReleaseRegister", "MessageCode", "56 (0x38)")}},
        {"format flags", [&] { return txvr_Message_SetFormatFlags(0, 56, 2, 4); },
         {BadArgument("txvr_Message_SetFormatFlags", "MessageCode", "56 (0x38)"),
          BadArgument("txvr_Message_SetFormatFlags", "Enable", "2 (0x2)"),
          BadArgument("txvr_Message_SetFormatFlags", "FormatFlags", "4 (0x4)")}},
        {"registration of code 94",
         [&] { return txvr_Message_GetRegistration(0, 94, nullptr, nullptr, nullptr, nullptr, nullptr); },
         {BadArgument("txvr_Message_GetRegistration", "MessageCode", "94 (0x5e)")}},
        {"constant of a predefined code", [&] { return txvr_Message_BindStringConstant(0, 12, nullptr, nullptr); },
         {BadArgument("txvr_Message_BindStringConstant", "MessageCode", "12 (0xc)"),
          BadArgument("txvr_Message_BindStringConstant", "TokenType", "<Null Pointer>"),
          BadArgument("txvr_Message_BindStringConstant", "StringValue", "<Null Pointer>")}},
        {"string token without values", [&] { return txvr_Message_BindStringToken(0, nullptr, nullptr); },
         {BadArgument("txvr_Message_BindStringToken", "TokenType", "<Null Pointer>"),
          BadArgument("txvr_Message_BindStringToken", "StringValue", "<Null Pointer>")}},
        {"numeric token without a name", [&] { return txvr_Message_BindNumericToken(0, nullptr, 1, 2); },
         {BadArgument("txvr_Message_BindNumericToken", "TokenType", "<Null Pointer>")}},
        {"token count without a place", [&] { return txvr_Message_GetReqTokenCount(0, nullptr); },
         {BadArgument("txvr_Message_GetReqTokenCount", "TokenCount", "<Null Pointer>")}},
        {"next token without places", [&] { return txvr_Message_GetNextReqToken(0, nullptr, nullptr); },
         {BadArgument("txvr_Message_GetNextReqToken", "TokenType", "<Null Pointer>"),
          BadArgument("txvr_Message_GetNextReqToken", "TokenDelim", "<Null Pointer>")}},
    };
    // Draining inside the loop ties the complaints to their case and keeps one failing case from
    // spoiling the next.
    for (const Case &c : cases) {
        EXPECT_EQ(0, c.Call()) << c.Title;
        std::vector<Queued> queued = Drain();
        EXPECT_EQ(c.Texts, Texts(queued)) << c.Title;
        for (const Queued &m : queued) {
            EXPECT_EQ(107u, m.Code);
            EXPECT_EQ(TVX_SEVERITY_ERROR, m.Severity);
            // Complaints about arguments are queued under the calling model with its usual flags,
            // unlike messages 113 and 127, which belong to no model.
            EXPECT_EQ(3u, m.Format) << "the key names a live model";
            EXPECT_EQ(0u, m.Model);
        }
    }
}

// A refused binding discards its value but neither ends the message nor moves on to the next
// token, so the model can go on with a right binding.
TEST_F(MessageService, ProtocolComplaintsKeepTheMessageComposing)
{
    // 108: a binding without a send.
    EXPECT_EQ(0, txvr_Message_BindStringToken(0, "Port", "CLK"));
    EXPECT_EQ(std::vector<std::string>{"Ostrel protocol:\nUsage of model service function "
                                       "txvr_Message_BindStringToken attempted without prior\ncall to "
                                       "tvxr_Message_Send.\n"},
              Texts(Drain()));
    // 111: asking for a token with no message.
    const char *type = "x", *delim = "x";
    EXPECT_EQ(0, txvr_Message_GetNextReqToken(0, &type, &delim));
    EXPECT_EQ(nullptr, type);
    EXPECT_STREQ("%", delim);
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(111u, queued[0].Code);

    ASSERT_EQ(1, txvr_Message_Send(0, 64)); // "PULSE WIDTH on %Port%Edge was %Time; ..."
    // From here Edge is the token expected, which is why a second Port is refused by name and a
    // numeric Edge by kind.
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Port", "CLK"));
    // 112: the wrong token name; the same binding can then be given right.
    EXPECT_EQ(0, txvr_Message_BindStringToken(0, "Port", "D"));
    // 110: the right name through the wrong binder.
    EXPECT_EQ(0, txvr_Message_BindNumericToken(0, "Edge", 1, 2));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Edge", "r"));
    // The value of a Time token is 64 bits wide and comes in two halves, so the signed 32-bit
    // binder is the wrong kind even though the name is right.
    EXPECT_EQ(0, txvr_Message_BindSignedToken(0, "Time", -3));
    // The queue holds just these three complaints: the accepted Edge binding between them adds
    // nothing, and the message itself is still open. The wording of the value follows the binder
    // that was called.
    EXPECT_EQ((std::vector<std::string>{
                  WrongToken("txvr_Message_BindStringToken", "Port", "Edge", "D"),
                  WrongKind("txvr_Message_BindNumericToken", "Edge", "txvr_Message_BindStringToken",
                            "ValueHigh = 0x1, ValueLow = 0x2"),
                  WrongKind("txvr_Message_BindSignedToken", "Time", "txvr_Message_BindNumericToken", "Value = -3"),
              }),
              Texts(Drain()));
    // With unit -12 the raw 2000 is 2.000 ns. The four refused bindings so far have left no mark
    // on the finished text.
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "Time", 0, 2000));
    EXPECT_EQ(1, txvr_Message_BindNumericToken(0, "Time", 0, 1000));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "MinMax", "min"));
    EXPECT_EQ(std::vector<std::string>{"PULSE WIDTH on CLK(r) was 2.000 ns; 1.000 ns is the specified minimum.\n"},
              Texts(Drain()));
}

// Constants are bound from left to right like tokens, and a refused one leaves the position where
// it was.
TEST_F(MessageService, BindingConstantsInOrder)
{
    const uint32_t code = Register("#Port #Decimal");
    EXPECT_EQ(0, txvr_Message_BindStringConstant(0, code, "Pin", "P"));
    EXPECT_EQ(0, txvr_Message_BindSignedConstant(0, code, "Port", 1));
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "Port", "P"));
    EXPECT_EQ(1, txvr_Message_BindSignedConstant(0, code, "Decimal", 1));
    // Both constants are bound by now. The position is checked before the kind, so the complaint
    // says that no token was expected, although the numeric binder would not suit Decimal either.
    EXPECT_EQ(0, txvr_Message_BindNumericConstant(0, code, "Decimal", 1, 2));
    EXPECT_EQ((std::vector<std::string>{
                  WrongToken("txvr_Message_BindStringConstant", "Pin", "Port", "P"),
                  WrongKind("txvr_Message_BindSignedConstant", "Port", "txvr_Message_BindStringConstant", "Value = 1"),
                  WrongToken("txvr_Message_BindNumericConstant", "Decimal", "<no token expected>",
                             "ValueHigh = 0x1, ValueLow = 0x2"),
              }),
              Texts(Drain()));
}

// The result 0 does not mean that the new send was refused: it reports the loss of the old
// message, while the new one is being composed. A caller that gave up here would leave its own
// message open.
TEST_F(MessageService, InterruptedSendLosesTheOldMessageAndGoesAhead)
{
    ASSERT_EQ(1, txvr_Message_Send(0, 12)); // "Model command not recognized: %Command"
    // One message is composed at a time for the whole session, so a send by model 1 ends the
    // message of model 0.
    EXPECT_EQ(0, txvr_Message_Send(1, 47)) << "the call reports the interruption";
    EXPECT_EQ(std::vector<std::string>{Interrupted("txvr_Message_Send", "Model command not recognized: ")},
              Texts(Drain()));
    // The new message is composing: its tokens bind.
    EXPECT_EQ(1, txvr_Message_BindStringToken(1, "Command", "load"));
    // The last token of code 47; the message is queued under model 1 and shows no trace of the
    // lost text.
    EXPECT_EQ(1, txvr_Message_BindStringToken(1, "CommandArg", "x"));
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("Bad argument to command load: x\n", queued[0].Text);
    EXPECT_EQ(47u, queued[0].Code);
    EXPECT_EQ(1u, queued[0].Model);
}

TEST_F(MessageService, InterruptionsByAnotherModelAndByRelease)
{
    // A binding from another model ends the message.
    ASSERT_EQ(1, txvr_Message_Send(0, 12));
    // The binding does not start anything in place of the message it ended, so one complaint is
    // queued and nothing is left to bind to.
    EXPECT_EQ(0, txvr_Message_BindStringToken(1, "Command", "x"));
    EXPECT_EQ(std::vector<std::string>{Interrupted("txvr_Message_BindStringToken", "Model command not recognized: ")},
              Texts(Drain()));
    EXPECT_EQ(0, txvr_Message_BindStringToken(0, "Command", "x")) << "the message is gone";
    // Throws away message 108 from the binding just refused, so that the next part starts with an
    // empty queue.
    Drain();

    // Releasing the composing model ends it; releasing another model does not.
    ASSERT_EQ(1, txvr_Message_Send(0, 12));
    tvxi_MessageService_ModelRelease(1);
    EXPECT_TRUE(Drain().empty());
    // Called by the session and not by the model, so the complaint names tvk_Model_Release as the
    // call that interrupted the message.
    tvxi_MessageService_ModelRelease(0);
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(109u, queued[0].Code);
    EXPECT_EQ(Interrupted("tvk_Model_Release", "Model command not recognized: "), queued[0].Text);
    // Any value but 0. With no message open the count is answered with 0 and no complaint, whereas
    // a binding would be refused.
    uint32_t count = 5;
    EXPECT_EQ(1, txvr_Message_GetReqTokenCount(0, &count));
    EXPECT_EQ(0u, count);
}

// Continue at the end of a format holds the finished text back for the next send to extend. That
// send must come from the same model and carry a registered code as well; otherwise the held text
// is lost with message 109.
TEST_F(MessageService, ContinueJoinsTheNextSendOfTheSameModelAndKind)
{
    const uint32_t head = Register("Head %Decimal;%Continue");
    const uint32_t tail = Register(" tail %Text");
    ASSERT_EQ(1, txvr_Message_Send(0, head));
    EXPECT_EQ(1, txvr_Message_BindSignedToken(0, "Decimal", 4));
    // Every token of the head is bound, yet nothing is queued: the text "Head 4;" waits for its
    // continuation.
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(1, txvr_Message_Send(0, tail));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Text", "end"));
    EXPECT_EQ(std::vector<std::string>{"Head 4; tail end\n"}, Texts(Drain()));

    // One row breaks the rule on the model, the other the rule on the kind of code.
    struct Case {
        const char *Title;
        uint32_t Key, Code;
    } cases[] = {{"another model", 1, tail}, {"a predefined code", 0, 40}};
    for (const Case &c : cases) {
        ASSERT_EQ(1, txvr_Message_Send(0, head));
        EXPECT_EQ(1, txvr_Message_BindSignedToken(0, "Decimal", 5));
        EXPECT_EQ(0, txvr_Message_Send(c.Key, c.Code)) << c.Title;
        std::vector<Queued> queued = Drain();
        // Code 40 needs no token and is queued right behind the complaint, so the number of
        // messages differs between the rows and just the first is compared.
        ASSERT_FALSE(queued.empty()) << c.Title;
        EXPECT_EQ(Interrupted("txvr_Message_Send", "Head 5;"), queued[0].Text) << c.Title;
        // Completes the tail in the first row, so that no open message reaches the next one. In
        // the second row nothing is open and the binding is refused; the result is therefore
        // ignored, and the drain removes either outcome.
        txvr_Message_BindStringToken(c.Key, "Text", "x");
        Drain();
    }
}

// Faults in a format do not stop its registration or its sends: the message is cut at the fault
// and the rest is used.
TEST_F(MessageService, FormatComplaints)
{
    // 113: characters after Continue.
    const uint32_t code = Register("a%Continue b");
    ASSERT_EQ(1, txvr_Message_Send(0, code));
    std::vector<Queued> queued = Drain();
    // One complaint for the registration and the send together, and the text "a" is held back as
    // after any Continue.
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(113u, queued[0].Code);
    EXPECT_EQ("Ostrel protocol:\nModel fake_logical, format string 'a%Continue b' contains characters after a "
              "'Continue' token.\n",
              queued[0].Text);
    EXPECT_EQ(TVX_MODEL_NONE, queued[0].Model);
    EXPECT_EQ(1, txvr_Message_Send(0, Register("!")));
    // The held "a" joins the "!" of the next format; the " b" after Continue is dropped.
    EXPECT_EQ(std::vector<std::string>{"a!\n"}, Texts(Drain()));

    // 114: an unknown token ends the format, at registration and at every send.
    const uint32_t bad = Register("50%% ##1 #Pin %Bogus #Port");
    const std::string unknown =
        "Ostrel protocol:\nUnknown message token '%Bogus' found in message format string '50%% ##1 #Pin %Bogus "
        "#Port'.\n";
    // Registering already reports the unknown token, although the code is handed out and stays
    // usable.
    EXPECT_EQ(std::vector<std::string>{unknown}, Texts(Drain()));
    // Pin is the one constant to bind: #Port stands after the unknown token and so is no longer
    // part of the format.
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, bad, "Pin", "P"));
    EXPECT_EQ(1, txvr_Message_Send(0, bad));
    // A doubled sign stands for the sign itself, so "50%% ##1" becomes "50% #1". The text ends
    // with the blank before %Bogus.
    EXPECT_EQ((std::vector<std::string>{unknown, "50% #1 P \n"}), Texts(Drain()));

    // A lone "%" or "#" at the end is kept as text; an empty name is unknown.
    const uint32_t lone = Register("100%");
    const uint32_t empty = Register("x% y");
    // This is the one complaint from the two registrations: the sign at the very end of "100%" is
    // plain text, while the one before a blank begins a token without a name.
    EXPECT_EQ(std::vector<std::string>{"Ostrel protocol:\nUnknown message token '%' found in message format "
                                       "string 'x% y'.\n"},
              Texts(Drain()));
    EXPECT_EQ(1, txvr_Message_Send(0, lone));
    EXPECT_EQ(1, txvr_Message_Send(0, empty));
    queued = Drain();
    // The first send gives its text alone, the second a complaint followed by its text, which is
    // cut before the nameless token.
    ASSERT_EQ(3u, queued.size());
    EXPECT_EQ("100%\n", queued[0].Text);
    EXPECT_EQ(114u, queued[1].Code);
    EXPECT_EQ("x\n", queued[2].Text);
}

// Until a model is created its messages name it in a prefix and lose bit 0 of the format flags, so
// 3 becomes 2. A key without a model gets <Unknown> in place of the name.
TEST_F(MessageService, MessagesOfModelsNotYetCreated)
{
    tables.Model(0).ProtocolState = kModelNone; // inside its template entry or tvk_Model_Create
    ASSERT_EQ(1, txvr_Message_Send(0, 80));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "FileName", "mem.hex"));
    // An empty format has no token to wait for, so the message is queued by the send itself, with
    // "NULL Message" standing in for the missing text.
    ASSERT_EQ(1, txvr_Message_Send(0, Register("")));
    ASSERT_EQ(1, txvr_Message_Send(9, 52)); // a key of no model
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(3u, queued.size());
    EXPECT_EQ("Model fake_logical: Cannot open Memory image file 'mem.hex'.\n", queued[0].Text);
    EXPECT_EQ(2u, queued[0].Format) << "bit 0 cleared";
    EXPECT_EQ(80u, queued[0].Code);
    EXPECT_EQ("Model fake_logical: NULL Message\n", queued[1].Text);
    EXPECT_EQ("Model <Unknown>: This model does not have memory and does not support\nthe Dump Memory operation.\n",
              queued[2].Text);
    EXPECT_EQ(TVX_MODEL_NONE, queued[2].Model);

    uint32_t flags = 0;
    // Outputs that are not wanted may be null. The flags depend on the asking model: the same code
    // 80 gives 2 for model 0, which is not yet created, and 3 for model 1.
    EXPECT_EQ(1, txvr_Message_GetRegistration(0, 80, nullptr, nullptr, nullptr, nullptr, &flags));
    EXPECT_EQ(2u, flags);
    EXPECT_EQ(1, txvr_Message_GetRegistration(1, 80, nullptr, nullptr, nullptr, nullptr, &flags));
    EXPECT_EQ(3u, flags);
}

// Everything the service needs later must be its own copy: the name, the format and the constant
// are freed, and their model too, before the message is read back and sent by model 1.
TEST_F(MessageService, RegistrationsKeepTheirOwnTextsAndOutliveTheModel)
{
    // The model's texts live on its heap and are freed: a kept pointer would be caught
    // by the address sanitizer.
    auto heapText = [](const char *Text) { return std::vector<char>(Text, Text + std::strlen(Text) + 1); };
    // Each vector holds exactly the text and its terminating null, so that reading one character
    // too far would be noticed as well.
    std::vector<char> name = heapText("HEAP_NAME"), format = heapText("%Text and #Port"), port = heapText("CLK");
    uint32_t code = 0;
    ASSERT_EQ(1, txvr_Message_Register(0, name.data(), TVX_SEVERITY_NOTE, TVX_MSGTYPE_TIMING, format.data(), &code));
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "Port", port.data()));
    // Disables bit 0 of the default flags 3, which leaves 2.
    EXPECT_EQ(1, txvr_Message_SetFormatFlags(0, code, 0, 1));
    // Swapping with an empty vector gives the memory back at once; clear() would keep it, and a
    // kept pointer would still find the old text.
    std::vector<char>().swap(name);
    std::vector<char>().swap(format);
    std::vector<char>().swap(port);
    tables.Free(0);

    const char *shownName = nullptr, *shownFormat = nullptr;
    uint32_t severity = 9, type = 9, flags = 9;
    EXPECT_EQ(1, txvr_Message_GetRegistration(1, code, &shownName, &severity, &type, &shownFormat, &flags));
    EXPECT_STREQ("HEAP_NAME", shownName);
    EXPECT_STREQ("%Text and #Port", shownFormat);
    EXPECT_EQ(TVX_SEVERITY_NOTE, severity);
    EXPECT_EQ(TVX_MSGTYPE_TIMING, type);
    EXPECT_EQ(2u, flags);
    // The session reads the severity by code alone, without a model, and must still find it after
    // the model that registered it is gone.
    EXPECT_EQ(TVX_SEVERITY_NOTE, tvxi_MessageService_GetSeverity(code));

    ASSERT_EQ(1, txvr_Message_Send(1, code));
    EXPECT_EQ(1, txvr_Message_BindStringToken(1, "Text", "note"));
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ("note and CLK\n", queued[0].Text);
    // The flags 2 come from the registration here. Model 1 is created, so the text has no prefix
    // even though bit 0 is clear.
    EXPECT_EQ(2u, queued[0].Format);
}

// A send takes its own copy of the format and the constants. Without it, releasing and reusing the
// code would change the message in the middle of its composition, here even to constants of
// another kind.
TEST_F(MessageService, ReleasingTheCodeDuringCompositionKeepsTheSnapshot)
{
    const uint32_t code = Register("#Port: %Decimal #Pin");
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "Port", "OLD_PORT"));
    EXPECT_EQ(1, txvr_Message_BindStringConstant(0, code, "Pin", "OLD_PIN"));
    ASSERT_EQ(1, txvr_Message_Send(0, code));
    EXPECT_EQ(1, txvr_Message_ReleaseRegister(0, code));
    EXPECT_EQ(TVX_SEVERITY_FATAL, tvxi_MessageService_GetSeverity(2));
    // Asking for a code that is no longer registered is answered with 1 and not treated as an
    // error.
    EXPECT_EQ(1u, tvxi_MessageService_GetSeverity(code)) << "released";
    // The record is reused by a format of other kinds at the same places.
    EXPECT_EQ(code, Register("#Decimal: %Text #Time"));
    // Other values in the reused record: if the open message read them, the text would show 3 or a
    // time in place of the old names.
    EXPECT_EQ(1, txvr_Message_BindSignedConstant(0, code, "Decimal", 3));
    EXPECT_EQ(1, txvr_Message_BindNumericConstant(0, code, "Time", 0, 1));

    EXPECT_EQ(1, txvr_Message_BindSignedToken(0, "Decimal", 42));
    // OLD_PIN stands behind the token that was still open when the record changed, and it appears
    // all the same.
    EXPECT_EQ(std::vector<std::string>{"OLD_PORT: 42 OLD_PIN\n"}, Texts(Drain()));
}

// Indexes 0 to 0x7FFF give 32768 codes, 0x8000 to 0xFFFF. One more would be 0x10000, which no
// longer fits in 16 bits, and is refused with that number in the complaint.
TEST_F(MessageService, CodesStopAtIndex0x7FFF)
{
    for (uint32_t i = 0; i <= 0x7FFF; ++i) {
        uint32_t code = 0;
        // ASSERT ends the test at the first wrong code, where EXPECT could report thousands of
        // failures.
        ASSERT_EQ(1, txvr_Message_Register(0, "", 1, 0, "x", &code));
        ASSERT_EQ(0x8000u + i, code);
    }
    uint32_t code = 5;
    EXPECT_EQ(0, txvr_Message_Register(0, "", 1, 0, "x", &code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(std::vector<std::string>{BadArgument("txvr_Message_Register", "MessageCode", "65536 (0x10000)")},
              Texts(Drain()));
    // Index 0x123, in the middle of the full table: the next registration has to find this free
    // record and not just look at the end.
    EXPECT_EQ(1, txvr_Message_ReleaseRegister(0, 0x8123));
    EXPECT_EQ(1, txvr_Message_Register(0, "", 1, 0, "x", &code));
    EXPECT_EQ(0x8123u, code) << "a released record is reused";
}

TEST_F(MessageService, UnitQuestionThatSendsAnotherMessage)
{
    // The model's unit entry sends a message of its own while a time token is bound: the
    // message being composed is lost, the new one is complete, and the binding finds no
    // message any more.
    ASSERT_EQ(1, txvr_Message_Send(0, 64));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Port", "CLK"));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Edge", "r"));
    Entry.During = [] {
        // The hook removes itself first, so it sends one message however often the unit is asked
        // for afterwards.
        Entry.During = nullptr;
        txvr_Message_Send(0, 40);
    };
    // Token, kind and value are all right; the binding fails because its message vanished while
    // the unit was being asked for.
    EXPECT_EQ(0, txvr_Message_BindNumericToken(0, "Time", 0, 5));
    std::vector<Queued> queued = Drain();
    // The order shows the nesting: the inner send reports the interruption and queues code 40, and
    // then the outer binding finds no message and complains.
    ASSERT_EQ(3u, queued.size());
    EXPECT_EQ(Interrupted("txvr_Message_Send", "PULSE WIDTH on CLK(r) was "), queued[0].Text);
    EXPECT_EQ(40u, queued[1].Code);
    EXPECT_EQ(108u, queued[2].Code);

    // The same inside a constant's rendering during a send.
    const uint32_t code = Register("#Time then %Text");
    EXPECT_EQ(1, txvr_Message_BindNumericConstant(0, code, "Time", 0, 5));
    // Set after the constant was bound, and still in time: a constant's value is turned into text
    // at the send, not when it is bound.
    Entry.During = [] {
        Entry.During = nullptr;
        txvr_Message_Send(0, 40);
    };
    // The outer send returns 1 although its message was ended by the inner one, so its result does
    // not prove that a message is open; the refused binding at the end shows that none is.
    EXPECT_EQ(1, txvr_Message_Send(0, code));
    queued = Drain();
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ(109u, queued[0].Code);
    EXPECT_EQ(40u, queued[1].Code);
    EXPECT_EQ(0, txvr_Message_BindStringToken(0, "Text", "x"));
}

// Releasing the session drops the open message without a complaint, and the registrations with it,
// so the old code is refused until it is given out again.
TEST_F(MessageService, SessionReleaseForgetsEverything)
{
    const uint32_t code = Register("%Text");
    ASSERT_EQ(1, txvr_Message_Send(0, code));
    tvxi_MessageService_SessionRelease();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(0, txvr_Message_BindStringToken(0, "Text", "x"));
    EXPECT_EQ(0, txvr_Message_Send(0, code));
    std::vector<Queued> queued = Drain();
    ASSERT_EQ(2u, queued.size());
    EXPECT_EQ(108u, queued[0].Code);
    EXPECT_EQ(107u, queued[1].Code);
    // The first code again, although 0x8000 was never released by hand.
    EXPECT_EQ(0x8000u, Register("again")) << "numbering starts over";
}

// Tracing is set per template and logging per model, so a call of model 1 shows in the trace but
// not in the log.
TEST_F(MessageService, TraceLinesAndLogRecords)
{
    FILE *trace = std::fopen("fake.kvt", "w+");
    FILE *log = std::fopen("mlog.log", "w+");
    ASSERT_TRUE(trace && log);
    tables.Template(0).Flags = kTemplateTraced;
    // An open stream is put in place directly, so the lines can be checked without the opening of
    // a trace file coming into play.
    tables.Template(0).TraceFile = trace;
    tvxi_MLogTrace_File = log;
    tables.Model(0).ServiceFlags = kServiceLogOn;

    uint32_t code = 0;
    EXPECT_EQ(1, txvr_Message_Register(0, "N", 2, 3, "%Port", &code));
    EXPECT_EQ(1, txvr_Message_Send(0, code));
    EXPECT_EQ(0, txvr_Message_BindNumericToken(0, "Port", 1, 2));
    EXPECT_EQ(1, txvr_Message_BindStringToken(0, "Port", "CLK"));
    uint32_t iterated = 0;
    EXPECT_EQ(1, txvr_Message_IterateAll(0, &iterated));
    EXPECT_EQ(1, txvr_Message_IterateAll(0, nullptr));
    const char *name = nullptr;
    EXPECT_EQ(1, txvr_Message_GetRegistration(0, 2, &name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, txvr_Message_Send(1, 40)) << "model 1 logs nothing";

    // The files are read back by name while these streams are still open, so what is buffered has
    // to be written out first.
    std::fflush(log);
    std::fflush(trace);
    // A record that ends in "!" belongs to a call that returned 0. A null output is logged as 0 or
    // '<Null Pointer>', and the restart of the iteration as 0xfffffffe.
    EXPECT_EQ("I0\n"
              "SMR 'N',0x2,0x3,'%Port',0x8000\n"
              "SMS 0x8000\n"
              "SMBNT 'Port',1,2!\n"
              "SMBStT 'Port','CLK'\n"
              "SMIA 0x2\n"
              "SMIA 0xfffffffe\n"
              "SMGR 0x2,'OTHER_MALLOC',0,0,'<Null Pointer>',0\n",
              ReadFile("mlog.log"));
    const std::string lines = ReadFile("fake.kvt");
    // The exit line shows XX for the inputs and the value written for an output: the address of
    // code on entry, 0x8000 on exit.
    EXPECT_NE(std::string::npos,
              lines.find("==> txvr_Message_Register (0, 'N', 0x2, 0x3, '%Port', " + Pointer(&code) + ")\n"
                         "<== txvr_Message_Register (XX, XX, XX, XX, XX, 0x8000) 1\n"))
        << lines;
    EXPECT_NE(std::string::npos, lines.find("==> txvr_Message_Send (0, 0x8000)\n<== txvr_Message_Send (XX, XX) 1\n"))
        << lines;
    EXPECT_NE(std::string::npos, lines.find("==> txvr_Message_BindStringToken (0, 'Port', 'CLK')\n"
                                            "<== txvr_Message_BindStringToken (XX, XX, XX) 1\n"))
        << lines;
    // Model 1 uses template 0 and is traced through it. Keys and codes are in hexadecimal: 40 is
    // 0x28, while a key of 0 has no 0x in front.
    EXPECT_NE(std::string::npos, lines.find("==> txvr_Message_Send (0x1, 0x28)\n")) << "same template";
    // Both pointers are taken back before the streams are closed, so that nothing running later,
    // such as the fixture's cleanup, can find a closed stream.
    tvxi_MLogTrace_File = nullptr;
    tables.Template(0).TraceFile = nullptr;
    std::fclose(trace);
    std::fclose(log);
}
