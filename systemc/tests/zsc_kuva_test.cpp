/*
 * The command channel and the command pins over the session library, with a stub of the
 * function model "kwelm_model" (zsc_fixture.h): the records the channel posts, what it
 * makes of the answers, its waits, its limits and its failures.
 */
#include "zsc_CommandPin.h"
#include "zsc_KuvaCommands.h"

#include "zsc_TavreSession.h"
#include "zsc_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace sc_core;
using sc_dt::sc_logic;
using zsctest::AdaptorLibrary;
using zsctest::KwelmStub;
using Post = tavre_test::FakeFunctionModel::Post;
using Words = std::vector<uint32_t>;

namespace {

// Drives a command channel and its pins against a stubbed function model and compares the posted
// records, the returned values, the simulated time spent and the text printed. ChannelBench
// installs the stub's record and then builds the channel, so the tests start with one handle query
// already logged and clear the log before counting. Cases that stop the simulation or inspect the
// model's callbacks run in child processes and report through their exit code. Cases that wait run
// inside a Driver process, because SystemC allows wait() only in a thread.
constexpr uint32_t kHandle = 7;
constexpr uint32_t kNoHandle = 0xFFFFFFFEu;
constexpr int kMode = zsc_KuvaConstants::KUVA_C_MODE;

/* A library with "kwelm_model" answered by a stub, and a channel to the bus-functional
 * model u1_bfm. */
struct ChannelBench {
    // The stub's record has to be in the model's control block before the channel exists: the
    // channel's constructor already posts command 601 and keeps the handle it gets back.
    explicit ChannelBench(KwelmStub::Accessors accessors = KwelmStub::Accessors::None) : stub(accessors)
    {
        library.kwelm()->Model.FunctionRecord = stub.record();
        channel = std::make_unique<ZSC_KuvaCommands>("channel", "u1", "bfm", kMode);
    }

    // The order of these members matters. The library tree and KVL_HOME come first because the
    // channel needs them, and destruction runs backwards, so the channel goes while the stub and
    // the model's control block are still there.
    AdaptorLibrary library;
    KwelmStub stub;
    std::unique_ptr<ZSC_KuvaCommands> channel;
};

/* A death-test pattern that matches exactly this text on the standard error stream. */
std::string Exactly(const std::string &text)
{
    std::string pattern = "^";
    for (const char c : text) {
        // Escapes the characters a regular expression treats specially: "u1.x" becomes "^u1\.x$",
        // so the dot matches a dot and nothing else.
        if (std::strchr(".[]{}()*+?^$|\\", c))
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

std::string codes(const sc_logic_vector &values)
{
    std::string out;
    for (const sc_logic &v : values)
        out += v.to_char();
    return out;
}

TEST(KuvaChannel, EachOperationPostsItsRecord)
{
    ChannelBench bench;
    // Building the channel posts one record, the query for the instance handle. The channel has no
    // handle yet, so word 1 carries kNoHandle; the answer's word 1 becomes the channel's handle.
    // The name sent is the instance and model names joined by an underscore.
    ASSERT_EQ(bench.stub.posts.size(), 1u);
    const Post &handle = bench.stub.posts[0];
    EXPECT_EQ(handle.ints, (Words{601, kNoHandle, kMode}));
    EXPECT_EQ(handle.text, "u1_bfm");
    EXPECT_EQ(handle.intCapacity, 15u);
    EXPECT_EQ(handle.stringCapacity, 1024u);
    EXPECT_EQ(bench.channel->InstanceHandle(), int(kHandle));

    ZSC_KuvaCommands &channel = *bench.channel;
    int tag = 0, count = 0, result = 0, status = 0;
    bool done = false;
    sc_logic_vector data;
    const int registers[] = {10, 20};
    struct Case {
        const char *what;
        std::function<void()> call;
        Words ints, logic;
        std::string text;
        uint32_t intCapacity, logicCapacity, stringCapacity;
    };
    // Word 0 is the command and word 1 the handle; the kuva_ calls are expected with a literal 1
    // in word 2, the others with kMode. SetReg gets 100 integer words, five for its header and 95
    // for values, and the rest get 15. A call without logic values or text offers no room for
    // them.
    const Case cases[] = {
        {"SetReg", [&] { channel.SetReg(3, 4, 2, registers, tag); }, {101, kHandle, kMode, 3, 4, 10, 20}, {}, "",
         100, 0, 0},
        {"RegReq", [&] { channel.RegReq(5, 6, false, tag); }, {101, kHandle, kMode, 5, 6}, {}, "", 15, 0, 0},
        {"PinReq", [&] { channel.PinReq(8, 9, false, tag); }, {101, kHandle, kMode, 8, 9}, {}, "", 15, 0, 0},
        {"RegRslt",
         [&] {
             // On entry count is the room asked for, which reaches the model as the logic capacity
             // of 4. It is set inside the call because the answer overwrites it.
             count = 4;
             channel.RegRslt(12, count, data, result);
         },
         {102, kHandle, kMode, 1, 0, 0, 12}, {}, "", 15, 4, 0},
        {"SetPin",
         [&] {
             // The values 0, 1, Z, X go out as the codes 0, 2, 1, 3, so Z and 1 do not follow the
             // order of the characters here.
             channel.SetPin(1, 2, 4, sc_logic_vector{sc_logic('0'), sc_logic('1'), sc_logic('Z'), sc_logic('X')},
                            tag);
         },
         {101, kHandle, kMode, 1, 2}, {0, 2, 1, 3}, "", 15, 4, 0},
        {"kuva_synchronize", [&] { channel.kuva_synchronize(1, "sync", 2, status); }, {108, kHandle, 1, 1, 2}, {},
         "sync", 15, 0, 1024},
        {"kuva_print_msg", [&] { channel.kuva_print_msg("hello", status); }, {101, kHandle, 1, 101}, {}, "hello",
         15, 0, 1024},
        {"kuva_get_cmd_status", [&] { channel.kuva_get_cmd_status(12, done, status); }, {111, kHandle, 1, 12}, {},
         "", 15, 0, 0},
        {"kuva_clear_queue", [&] { channel.kuva_clear_queue(2, status); }, {104, kHandle, 1, 2}, {}, "", 15, 0, 0},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that the size check below proves one call posts one record,
        // neither split nor repeated.
        bench.stub.posts.clear();
        c.call();
        ASSERT_EQ(bench.stub.posts.size(), 1u) << c.what;
        const Post &p = bench.stub.posts[0];
        EXPECT_EQ(p.ints, c.ints) << c.what;
        EXPECT_EQ(p.logic, c.logic) << c.what;
        EXPECT_EQ(p.text, c.text) << c.what;
        EXPECT_EQ((Words{p.intCapacity, p.logicCapacity, p.stringCapacity}),
                  (Words{c.intCapacity, c.logicCapacity, c.stringCapacity}))
            << c.what << ": integer, logic and string capacities";
    }
}

TEST(KuvaChannel, AnswersComeBackAsTagsResultsAndLogicValues)
{
    ChannelBench bench;
    ZSC_KuvaCommands &channel = *bench.channel;
    int tag = 0;
    // With a count of 0 the register pointer is null. The tag comes from word 1 of the answer,
    // which the stub counts up from 1, so SetReg and SetPin draw from one sequence.
    EXPECT_EQ(channel.SetReg(1, 2, 0, nullptr, tag), 0);
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(channel.SetPin(1, 2, 1, sc_logic_vector{sc_logic('1')}, tag), 0);
    EXPECT_EQ(tag, 2);

    /* Codes 0 to 4 are '0', 'Z', '1', 'X' and 'U', which reads as 'X'; 9 is no code. */
    bench.stub.resultValues = {0, 1, 2, 3, 4, 9};
    sc_logic_vector data; /* grows to the room asked for */
    // Room for eight is asked for and six values come back. The vector is sized to the eight; code
    // 9 reads as X, and the last two elements, which got no value, show sc_logic's initial X.
    // Hence 0, Z, 1 and five times X.
    int count = 8, result = 0;
    EXPECT_EQ(channel.RegRslt(tag, count, data, result), 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(codes(data), "0Z1XXXXX");

    bool done = true;
    int status = 0;
    // The first query finds the command still running and uses up the count, so done turns false;
    // the second gets a 0 and done turns true.
    bench.stub.commandsPending = 1;
    channel.kuva_get_cmd_status(tag, done, status);
    EXPECT_FALSE(done);
    EXPECT_EQ(status, 1);
    channel.kuva_get_cmd_status(tag, done, status);
    EXPECT_TRUE(done);
}

TEST(KuvaChannel, ADispatchStatusComesBackNegativeAndTouchesNothingElse)
{
    ChannelBench bench;
    ZSC_KuvaCommands &channel = *bench.channel;
    // One positive and one negative status: 5 has to come back as -5, while -3 stays -3. A caller
    // can therefore test for a value below zero whichever sign the model uses.
    for (const int32_t failure : {5, -3}) {
        const int negative = failure > 0 ? -failure : failure;
        // Assigning the map replaces what an earlier pass left in it, so just this command fails.
        bench.stub.failWith = {{101, failure}};
        int tag = 99;
        EXPECT_EQ(channel.SetReg(1, 2, 0, nullptr, tag), negative);
        EXPECT_EQ(tag, 99) << "the tag is left alone";

        // A record filled by hand, as a caller of Dispatch would do it. The stub fails before it
        // writes, so the counts, the values and the result of 42 have to survive unchanged.
        int ints[15] = {101, int(kHandle), kMode, 1, 2};
        int intCount = 5, logicCount = 1, length = 0, status = 0, result = 42;
        sc_logic_vector values{sc_logic('1')};
        char text[8] = "";
        channel.Dispatch(15, intCount, ints, 1, logicCount, &values, 7, length, text, status, result);
        EXPECT_EQ(status, negative);
        EXPECT_EQ(result, 42);
        EXPECT_EQ(codes(values), "1");
        EXPECT_EQ(intCount, 5);

        /* The queries answer -1 for any failure; synchronisation keeps the status. */
        struct Query {
            uint32_t code;
            std::function<int()> call;
            int expected;
        };
        // The first three calls fold a failure into -1, so 5 and -3 look alike to their caller.
        // Synchronisation hands on the status itself, as -5 or -3.
        const Query queries[] = {
            {101,
             [&] {
                 channel.kuva_print_msg("hi", status);
                 return status;
             },
             -1},
            {104,
             [&] {
                 channel.kuva_clear_queue(0, status);
                 return status;
             },
             -1},
            {111,
             [&] {
                 // Starts as true so that the check after the call shows a failed query clearing
                 // it: a command whose state is unknown does not count as finished.
                 bool done = true;
                 channel.kuva_get_cmd_status(1, done, status);
                 EXPECT_FALSE(done);
                 return status;
             },
             -1},
            {108,
             [&] {
                 channel.kuva_synchronize(0, "", 0, status);
                 return status;
             },
             negative},
        };
        for (const Query &q : queries) {
            bench.stub.failWith = {{q.code, failure}};
            EXPECT_EQ(q.call(), q.expected) << "command " << q.code << " failing with " << failure;
        }
    }
}

TEST(KuvaChannel, RecordsThatWouldNotFitAreRefused)
{
    ChannelBench bench;
    ZSC_KuvaCommands &channel = *bench.channel;
    // As long as the largest count tried, so the pointer stays valid for 96 values whether the
    // call is refused or posted.
    const std::vector<int> registers(96, 5);
    int tag = 0, status = 0, count = 0, result = 0;
    struct Case {
        const char *what;
        std::function<int()> call;
        const char *refusal; /* "" when it is posted */
    };
    // Each limit is tried at its last accepted size and one beyond. The 95 register values are
    // what remains of 100 integer words after the five header words; logic values end at 1000 and
    // texts at 1024 characters. A refusal has to name the operation and both numbers.
    const Case cases[] = {
        {"95 register values", [&] { return channel.SetReg(1, 2, 95, registers.data(), tag); }, ""},
        {"96 register values", [&] { return channel.SetReg(1, 2, 96, registers.data(), tag); },
         "SetReg: 96 register values are more than the 95 a command carries; refused.\n"},
        {"1000 pin values", [&] { return channel.SetPin(1, 2, 1000, sc_logic_vector(1000), tag); }, ""},
        {"1001 pin values", [&] { return channel.SetPin(1, 2, 1001, sc_logic_vector(1001), tag); },
         "SetPin: 1001 logic values are more than the 1000 a command carries; refused.\n"},
        {"more pin values than the vector holds", [&] { return channel.SetPin(1, 2, 3, sc_logic_vector(2), tag); },
         "SetPin: 3 logic values from a vector of 2; refused.\n"},
        {"room for 1001 results",
         [&] {
             sc_logic_vector data;
             count = 1001;
             return channel.RegRslt(1, count, data, result);
         },
         "RegRslt: 1001 logic values are more than the 1000 a command carries; refused.\n"},
        {"a text of 1024 characters",
         [&] {
             channel.kuva_print_msg(std::string(1024, 'm'), status);
             // A message that was posted leaves a status of 1, where the other operations return
             // 0; it is mapped to 0 so that one check serves the whole table.
             return status == 1 ? 0 : status;
         },
         ""},
        {"a text of 1025 characters",
         [&] {
             channel.kuva_print_msg(std::string(1025, 'm'), status);
             return status;
         },
         "kuva_print_msg: a text of 1025 characters is longer than the 1024 a command carries; refused.\n"},
        {"a dispatch with 1001 logic values",
         [&] {
             int ints[3] = {101, int(kHandle), kMode}, intCount = 3, logicCount = 1001, length = 0;
             sc_logic_vector values(1001);
             channel.Dispatch(3, intCount, ints, 1001, logicCount, &values, 0, length, nullptr, status, result);
             return status;
         },
         "Dispatch: 1001 logic values are more than the 1000 a command carries; refused.\n"},
        {"a dispatch whose count exceeds its room",
         [&] {
             // Four words are claimed in an array with room for three, so the refusal has to come
             // from comparing the two numbers, before the words are used.
             int ints[3] = {101, int(kHandle), kMode}, intCount = 4, logicCount = 0, length = 0;
             channel.Dispatch(3, intCount, ints, 0, logicCount, nullptr, 0, length, nullptr, status, result);
             return status;
         },
         "Dispatch: the counts do not fit the capacities; refused.\n"},
    };
    for (const Case &c : cases) {
        bench.stub.posts.clear();
        testing::internal::CaptureStderr();
        const int outcome = c.call();
        // Compared in full, so a posted command must print nothing and a refused one exactly its
        // line. A refusal also returns -1 and leaves the stub's log empty: the record is stopped
        // before it reaches the model.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.refusal) << c.what;
        const bool refused = *c.refusal != '\0';
        EXPECT_EQ(outcome, refused ? -1 : 0) << c.what;
        EXPECT_EQ(bench.stub.posts.size(), refused ? 0u : 1u) << c.what;
    }
}

struct ConstructionCase {
    const char *what;
    bool kwelm;
    int32_t handleStatus;
    std::string instance;
    std::string message;
};

/* In a process of its own: builds a channel that fails, uses and destroys it; exits with
 * 0 when it stopped the simulation and asked the session library nothing more once it
 * failed. */
void FailToConstruct(const ConstructionCase &c, const std::string &directory)
{
    AdaptorLibrary::Options options;
    options.kwelm = c.kwelm;
    // Gives the child a tree of its own, so the cases do not write over one another's files.
    options.directory = directory;
    AdaptorLibrary library(options);
    KwelmStub stub;
    // An entry of 0 would still make the stub return early with the record as it came, without a
    // handle. The two cases that use 0 do not get that far: one has no model, and in the other the
    // channel refuses the name before posting.
    stub.failWith = {{601, c.handleStatus}};
    if (c.kwelm)
        library.kwelm()->Model.FunctionRecord = stub.record();
    auto channel = std::make_unique<ZSC_KuvaCommands>("channel", c.instance, "bfm", kMode);
    int tag = 0;
    // Used on purpose after the failure: the call has to return without a crash. It does not ask
    // to wait, so it can run outside a SystemC process.
    channel->RegReq(1, 2, false, tag);
    // Noted after the failed operation and compared at the end, so a session call made by the
    // later accessors or the destructor that logs a message would show.
    const size_t drained = zsc_session_messages().size();
    // A model that is installed is created even if the handle query then fails, so the model's id
    // and the instance handle are checked separately.
    const bool created = channel->ModelId() != kNoHandle;
    const int handle = channel->InstanceHandle();
    // Destroyed by hand because std::exit does not unwind the stack; without this the destructor
    // of a failed channel would go untested.
    channel.reset();
    std::exit(sc_get_status() == SC_STOPPED && created == c.kwelm &&
                      handle == ZSC_KuvaCommands::KUVA_INVALID_INST_HANDLE &&
                      zsc_session_messages().size() == drained
                  ? 0
                  : 1);
}

TEST(KuvaChannel, ConstructionFailuresStopTheSimulation)
{
    // 1021 characters and the four of "_bfm" make 1025, one above the limit of 1024.
    const std::string longName(1021, 'n'); /* with "_bfm", one character too many */
    const ConstructionCase cases[] = {
        {"no kwelm_model", false, 0, "u1", "Could not load kwelm_model.\n"},
        {"a handle query that fails", true, 4, "u1", "kuva_get_inst_handle for u1_bfm returned a status of -4.\n"},
        {"a name too long", true, 0, longName,
         "kuva_get_inst_handle: a name of 1025 characters is longer than the 1024 a command carries; refused.\n"
         "kuva_get_inst_handle for " +
             longName + "_bfm returned a status of -1.\n"},
    };
    // EXPECT_EXIT runs the statement in a child process, so a stopped simulation does not carry
    // over from one case to the next or into the parent. The pattern covers all the child prints,
    // including a single line about the invalid KuvaId after the construction message.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EXIT(FailToConstruct(cases[i], "tree" + std::to_string(i)), testing::ExitedWithCode(0),
                    Exactly(cases[i].message + "WaitForCompletion called with invalid KuvaId.\n"))
            << cases[i].what;
}

TEST(KuvaChannel, EveryChannelUsesItsOwnModel)
{
    AdaptorLibrary library;
    KwelmStub first, second;
    library.kwelm()->Model.FunctionRecord = first.record();
    auto one = std::make_unique<ZSC_KuvaCommands>("channel", "u1", "bfm", kMode);
    // Replacing the record affects channels built from here on. The first one goes on posting to
    // the stub it was built with, as the two pairs of log sizes below show.
    library.kwelm()->Model.FunctionRecord = second.record();
    auto two = std::make_unique<ZSC_KuvaCommands>("channel", "u2", "bfm", kMode);
    EXPECT_EQ(library.kwelm()->Model.LiveInstances, 2u);

    int tag = 0;
    // Drops the handle queries from construction, so the sizes compared afterwards count just the
    // SetReg calls.
    first.posts.clear();
    second.posts.clear();
    one->SetReg(1, 1, 0, nullptr, tag);
    EXPECT_EQ((std::vector<size_t>{first.posts.size(), second.posts.size()}), (std::vector<size_t>{1, 0}));
    two->SetReg(2, 2, 0, nullptr, tag);
    EXPECT_EQ((std::vector<size_t>{first.posts.size(), second.posts.size()}), (std::vector<size_t>{1, 1}));

    one.reset();
    EXPECT_EQ(library.kwelm()->Model.LiveInstances, 1u) << "the channel releases its model";
    two.reset();
    EXPECT_EQ(library.kwelm()->Model.LiveInstances, 0u);
}

/* In a process of its own: a channel to a model with or without an accessor record of
 * its own; exits with 0 when the model got the channel's callbacks and they answer as
 * they should.  What they print goes to the standard error stream. */
void UseCallbacks(KwelmStub::Accessors kind)
{
    ChannelBench bench(kind);
    const tvx_FmAccessors *a = bench.stub.accessors();
    // All six callbacks are checked before one is called, so a null pointer ends in exit code 2
    // and not in a crash that hides the reason.
    bool ok = a && a->DisplayMessage && a->GetInstanceName && a->GetValue && a->SetValue && a->UnpackString &&
              a->PackString;
    /* Only a record of the channel's own has the current time. */
    ok = ok && (kind == KwelmStub::Accessors::Own) == (a->GetCurrentTime == nullptr);
    if (!ok)
        std::exit(2);
    // Advances the simulated time so that the time callback has something other than 0 to report.
    sc_start(10, SC_NS);
    a->DisplayMessage("from the model");
    // Starts non-empty, so an empty string afterwards proves that the callback wrote its
    // terminator even though it returned 0.
    char name[8] = "x", first[8], second[8], third[8], joined[16];
    char *parts[] = {first, second, third};
    const char *const halves[] = {"a", "b"};
    // Unpacking needs the number of parts to match: "a;b" into two parts succeeds with 1, into
    // three returns 0, and that failure accounts for the CPIPE line the test expects. Packing
    // joins the parts with the same semicolon.
    ok = a->GetInstanceName(0, name, sizeof name) == 0 && !*name && a->GetValue("top.x") == TVX_CMDLOGIC_X &&
         a->UnpackString("a;b", 2, parts, 8) == 1 && std::string(first) == "a" && std::string(second) == "b" &&
         a->UnpackString("a;b", 3, parts, 8) == 0 && a->PackString(halves, 2, joined, 16) == 1 &&
         std::string(joined) == "a;b";
    if (a->GetCurrentTime) {
        tvx_FmTime time{};
        // Ten nanoseconds at SystemC's default resolution of one picosecond are 10000 units, which
        // fit in the low word and leave the high word 0.
        ok = ok && a->GetCurrentTime(&time) == 1 && time.Low == 10000 && time.High == 0 &&
             std::string(ZSC_KuvaCommands::time_unit[time.UnitCode]) == "ps";
    }
    std::exit(ok ? 0 : 1);
}

TEST(KuvaChannel, TheModelGetsTheChannelsCallbacks)
{
    const std::string printed = Exactly("from the model\nCPIPE ERROR: vxm_unpack_string\n");
    EXPECT_EXIT(UseCallbacks(KwelmStub::Accessors::Own), testing::ExitedWithCode(0), printed) << "its own record";
    EXPECT_EXIT(UseCallbacks(KwelmStub::Accessors::None), testing::ExitedWithCode(0), printed)
        << "the channel's record";
}

/* A process that runs the test's body once; in a thread with the clock as its static
 * sensitivity, or in a method. */
class Driver : public sc_module {
public:
    sc_in<bool> clk{"clk"};

    SC_HAS_PROCESS(Driver);
    Driver(sc_module_name name, std::function<void()> body, bool thread = true)
        : sc_module(name), body_(std::move(body)), thread_(thread)
    {
        if (thread) {
            SC_THREAD(Run);
        } else {
            SC_METHOD(Run);
        }
        // Applies to the process declared just above, so it has to follow the SC_THREAD or
        // SC_METHOD. With dont_initialize the body starts at a rising edge and not at the start of
        // the simulation, which lets the steps count whole clock periods.
        sensitive << clk.pos();
        dont_initialize();
    }

private:
    void Run()
    {
        // A method process is called again at each rising edge; the flag keeps the body to a
        // single run.
        if (!ran_)
            body_();
        ran_ = true;
        // A thread stays alive to the end of the simulation: SystemC frees the stack of a
        // thread that returns while the sanitizer's record of the current stack can still
        // name it, and the leak check at exit then reads unmapped memory.
        if (thread_)
            for (;;)
                wait();
    }
    std::function<void()> body_;
    bool thread_;
    bool ran_ = false;
};

TEST(KuvaChannel, WaitingOperationsWaitOnTheThreadsSensitivity)
{
    ChannelBench bench;
    ZSC_KuvaCommands &channel = *bench.channel;
    KwelmStub &stub = bench.stub;
    ZSC_CommandPinReadOnly irq("IRQ", 21, 301, channel);
    struct Step {
        const char *what;
        std::function<void()> call;
        int periods; /* clock periods the step lasts */
        size_t statusQueries, resultQueries;
    };
    int tag = 0, result = 0, count = 0;
    sc_logic_vector pin(1);
    sc_logic value;
    // A waiting request waits one period before each status query: two answers of still running
    // and one of finished take three periods and three queries. A failed query ends the loop after
    // the first. A result that is not ready costs two periods before it is asked for again, so two
    // such answers make four periods and three queries.
    const Step steps[] = {
        {"a request that does not wait", [&] { channel.RegReq(1, 2, false, tag); }, 0, 0, 0},
        {"a request that waits for its command",
         [&] {
             stub.commandsPending = 2;
             channel.RegReq(1, 2, true, tag);
         },
         3, 3, 0},
        {"a request whose status query fails",
         [&] {
             stub.commandsPending = 5;
             stub.failWith = {{111, 5}};
             channel.PinReq(1, 2, true, tag);
             // The failing answer did not touch the pending count, so both settings are undone
             // here before the later steps run.
             stub.failWith.clear();
             stub.commandsPending = 0;
         },
         1, 1, 0},
        {"a pin result asked for again after two waits",
         [&] {
             stub.resultsPending = 2;
             stub.resultValues = {2};
             channel.PinRslt(21, count, pin, result);
         },
         4, 0, 3},
        {"a pin read through the pin",
         [&] {
             stub.resultValues = {0};
             value = irq.PinRslt(result);
         },
         0, 0, 1},
    };
    sc_clock clock("clock", 10, SC_NS);
    Driver driver(
        "driver",
        [&] {
            for (const Step &step : steps) {
                // Counts start afresh for each step. The log of the last step is left standing
                // after the loop, and the check of the pin's record at the end of the test reads
                // it.
                stub.posts.clear();
                const sc_time start = sc_time_stamp();
                step.call();
                EXPECT_EQ(sc_time_stamp() - start, step.periods * sc_time(10, SC_NS)) << step.what;
                EXPECT_EQ(stub.postsOf(zsctest::kValidCmdTag).size(), step.statusQueries) << step.what;
                EXPECT_EQ(stub.postsOf(zsctest::kGetResult).size(), step.resultQueries) << step.what;
            }
        });
    driver.clk(clock);
    // Twenty periods, where the steps need eight in all; the results are checked once the
    // simulation has returned.
    sc_start(200, SC_NS);
    EXPECT_EQ(codes(pin), "1");
    EXPECT_EQ((std::vector<int>{count, result}), (std::vector<int>{1, 1}));
    EXPECT_EQ(value, sc_logic('0'));
    EXPECT_EQ(stub.postsOf(zsctest::kGetResult).at(0).ints, (Words{102, kHandle, kMode, 1, 0, 0, 21}))
        << "the pin's id stands where a tag would";
}

TEST(KuvaChannel, WaitingOutsideAThreadIsSystemCsError)
{
    ChannelBench bench;
    int tag = 0;
    sc_clock clock("clock", 10, SC_NS);
    // The last argument makes the driver a method process. The command is not pending, yet the
    // error still comes, because the request waits before its first status query.
    Driver driver("driver", [&] { bench.channel->RegReq(1, 2, true, tag); }, false);
    driver.clk(clock);
    try {
        sc_start(50, SC_NS);
        ADD_FAILURE() << "no error";
    } catch (const sc_report &report) {
        EXPECT_NE(std::string(report.what()).find("wait() is only allowed in SC_THREADs and SC_CTHREADs"),
                  std::string::npos)
            << report.what();
    }
}

TEST(CommandPins, WritesPostOneValueAndFailedReadsSayWhichPin)
{
    ChannelBench bench;
    // 21 is the pin's id, 301 the code it sends with a request and 302 the code it sends with a
    // value; both codes land in word 3, with the id behind them.
    ZSC_CommandPin pin("IRQ", 21, 301, 302, *bench.channel);
    bench.stub.posts.clear();
    // Assigning to the pin is the write: it posts a SetPin record with one logic value.
    pin = sc_dt::SC_LOGIC_1;
    ASSERT_EQ(bench.stub.posts.size(), 1u);
    EXPECT_EQ(bench.stub.posts[0].ints, (Words{101, kHandle, kMode, 302, 21}));
    EXPECT_EQ(bench.stub.posts[0].logic, (Words{2})) << "'1' is code 2";

    int tag = 0;
    bench.stub.posts.clear();
    pin.PinReq(false, tag);
    EXPECT_EQ(bench.stub.posts.at(0).ints, (Words{101, kHandle, kMode, 301, 21}));

    /* The model answers a result without a value. */
    int result = 0;
    testing::internal::CaptureStderr();
    // The stub reports the result as ready but with no values in it. The result of 1 is handed on
    // all the same, so the X and the printed line are what tell the caller that nothing was read.
    const sc_logic read = pin.PinRslt(result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PinRslt command failed for pin IRQ\n");
    EXPECT_EQ(read, sc_logic('X')) << "the vector's initial element";
    EXPECT_EQ(result, 1);
}

} // namespace
