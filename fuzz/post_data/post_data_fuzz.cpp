// Fuzzes post data as hosts send it: each run begins a session over a library tree whose
// test model is also configured under the function-model names, creates two instances
// and gives them instance ids (their vxmInstanceId attributes) taken from the input, then
// sends a series of posts, by model id or by session and destination, with trace on or
// off.  The test model answers a post by echoing the input record (control words as they
// are, each integer plus one, the logic values, the text cut to its buffer).
//
// The records are built from the input and keep the host's side of the contract: the
// arrays hold as many values as control words 2 and 4 say, and the output arrays have
// room for what the model writes.
//
// What must hold: a post reaches exactly the model its address names (by id, by slot
// name, or a model that declares the instance id, when its model type accepts posts), and
// that model's echo is what the host reads; a post that reaches no model leaves the output
// record as it was and says why (10, 130, 143 or 147).

#include <algorithm>
#include <cstring>

#include "Flags.h"
#include "tmodel_session.h"

using namespace fuzz_tmodel;

namespace {

constexpr uint32_t kMaxValues = 64;
constexpr uint32_t kSentinel = 0xA5A5A5A5u;
constexpr uint32_t kAttributeInstanceId = 3; // the test model's vxmInstanceId attribute

const char *const kInstanceIds[] = {"5", "7", "NONE", "05", "4294967296", "", "x5", "65535"};

struct Records {
    uint32_t InControl[TVX_POST_CONTROL_WORDS] = {};
    uint32_t InIntegers[kMaxValues] = {};
    uint32_t InStdLogic[kMaxValues] = {};
    std::string InString;
    bool NullString = false;
    uint32_t OutControl[TVX_POST_CONTROL_WORDS];
    uint32_t OutIntegers[kMaxValues];
    uint32_t OutStdLogic[kMaxValues];
    char OutString[TVXTM_POST_TEXT_SIZE];

    Records()
    {
        std::fill(std::begin(OutControl), std::end(OutControl), kSentinel);
        OutControl[2] = OutControl[4] = 0;
        std::fill(std::begin(OutIntegers), std::end(OutIntegers), kSentinel);
        std::fill(std::begin(OutStdLogic), std::end(OutStdLogic), kSentinel);
        std::memset(OutString, 'S', sizeof OutString);
    }

    const char *Text() const { return NullString ? nullptr : InString.c_str(); }

    bool Untouched() const
    {
        for (uint32_t i = 0; i < TVX_POST_CONTROL_WORDS; ++i)
            if (OutControl[i] != (i == 2 || i == 4 ? 0 : kSentinel))
                return false;
        for (uint32_t i = 0; i < kMaxValues; ++i)
            if (OutIntegers[i] != kSentinel || OutStdLogic[i] != kSentinel)
                return false;
        for (char c : OutString)
            if (c != 'S')
                return false;
        return true;
    }

    bool Echoed() const
    {
        if (!std::equal(std::begin(InControl), std::end(InControl), OutControl))
            return false;
        for (uint32_t i = 0; i < InControl[2]; ++i)
            if (OutIntegers[i] != InIntegers[i] + 1)
                return false;
        if (!std::equal(InStdLogic, InStdLogic + InControl[4], OutStdLogic))
            return false;
        // The host's text ends at its first NUL byte.
        const std::string text = NullString ? "" : std::string(InString.c_str()).substr(0, TVXTM_POST_TEXT_SIZE - 1);
        return text == OutString;
    }
};

Records MakeRecords(Bytes &In, uint32_t Destination)
{
    Records r;
    for (uint32_t &word : r.InControl)
        word = In.Word();
    r.InControl[0] = Destination;
    r.InControl[2] = In.Byte() % (kMaxValues + 1);
    r.InControl[4] = In.Byte() % (kMaxValues + 1);
    for (uint32_t i = 0; i < r.InControl[2]; ++i)
        r.InIntegers[i] = In.Word();
    for (uint32_t i = 0; i < r.InControl[4]; ++i)
        r.InStdLogic[i] = In.Byte() % 10;
    const uint8_t text = In.Byte();
    r.NullString = text == 0xFF;
    r.InString = In.Line(text < 0x80 ? 40 : 400);
    return r;
}

// A whole decimal number that fits 32 bits.
bool Decimal(const std::string &Text, uint32_t *Value)
{
    if (Text.empty() || Text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    *Value = uint32_t(value);
    return true;
}

// The model id of the last post the test model answered, or -2 when none was logged.
uint32_t LastPosted()
{
    const tvxtm_Control &c = Control();
    for (uint32_t i = c.LogCount; i > 0 && i <= TVXTM_LOG_SIZE; --i)
        if (c.Log[i - 1].Row == TVK_ROW_tvk_Model_PostData)
            return c.Log[i - 1].Key;
    return TVX_MODEL_NONE;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseTree("%MOD tmodel 01000 tessik kwelm_model cpipe_test kwelm_timing_model dynamic_dispatch\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    Bytes in(Data, Size);
    InTree inTree;
    tvxi_Session_Flags = 0;
    tvxtm_Control &control = Control();
    static const uint32_t kTypes[] = {1, 2, 4, 8, 0};
    control.Model.ModelType = kTypes[in.Byte() % 5];
    const bool postable = (control.Model.ModelType & 0xD) != 0;
    Begin();
    Require(Create() == 0 && Create() == 1);
    std::string ids[2];
    for (uint32_t m = 0; m < 2; ++m) {
        ids[m] = kInstanceIds[in.Byte() % (sizeof kInstanceIds / sizeof kInstanceIds[0])];
        tvx_Attribute_SetValue(m, kAttributeInstanceId, ids[m].c_str());
    }
    if (in.Byte() & 1)
        tvx_Session_Command("trace on");
    Drain();

    for (int posts = 0; !in.Empty() && posts < 8; ++posts) {
        const uint8_t how = in.Byte();
        control.LogCount = 0;
        if (how & 1) {
            static const uint32_t kIds[] = {0, 1, TVX_MODEL_ALL, TVX_MODEL_NONE, 9};
            const uint32_t id = kIds[(how >> 1) % 5];
            Records r = MakeRecords(in, in.Word());
            tvx_Model_PostData(id, r.InControl, r.InIntegers, r.InStdLogic, r.Text(), r.OutControl, r.OutIntegers,
                               r.OutStdLogic, r.OutString);
            const std::vector<Message> messages = Drain();
            if (id < 2)
                Require(LastPosted() == id && r.Echoed());
            else
                Require(r.Untouched() && messages.size() == 1 && (messages[0].Code == 10 || messages[0].Code == 130));
            continue;
        }
        const uint32_t session = (how >> 1) % 3;
        const uint8_t pick = in.Byte();
        uint32_t destination = pick % 8;
        if (pick >= 0x80)
            destination = TVX_POST_INSTANCE_BIT | (pick & 0x40 ? in.Word() & 0xFFFF : pick % 8);
        else if (pick >= 0x40)
            destination = in.Word();
        Records r = MakeRecords(in, destination);
        // Where the post must go: a slot's model is created by name; an instance id goes
        // to an instance that declares it (the first in index order, or the one an earlier
        // post found while it still declares it; the slots' models declare none).
        std::vector<uint32_t> declaring;
        bool reached = false;
        if (session == 0 && (destination & TVX_POST_INSTANCE_BIT)) {
            for (uint32_t m = 0; m < 2; ++m) {
                uint32_t declared = 0;
                if (ids[m] != "NONE" && Decimal(ids[m], &declared) && declared == (destination & 0xFFFF))
                    declaring.push_back(m);
            }
            reached = postable && !declaring.empty();
        } else if (session == 0 && destination < 7) {
            reached = destination != 0 && destination != 3;
        }
        tvx_Session_PostData(session, r.InControl, r.InIntegers, r.InStdLogic, r.Text(), r.OutControl,
                             r.OutIntegers, r.OutStdLogic, r.OutString);
        const std::vector<Message> messages = Drain();
        if (reached) {
            Require(r.Echoed());
            const uint32_t posted = LastPosted();
            Require(declaring.empty() ? posted >= 2 && posted != TVX_MODEL_NONE
                                      : std::find(declaring.begin(), declaring.end(), posted) != declaring.end());
        } else {
            Require(r.Untouched() && LastPosted() == TVX_MODEL_NONE);
            bool said = false;
            for (const Message &m : messages)
                said = said || m.Code == (session == 0 ? 147u : 143u);
            Require(said);
        }
    }
    End();
    tvxi_Session_Flags = 0;
    return 0;
}
