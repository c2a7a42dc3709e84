// VxMessageService: the model message service.
//
// Owns the token table, the 23 predefined model messages, the session's registered
// messages and the one composition record through which a model composes a coded message
// token by token.  Offers the fourteen txvr_Message_ services and the session-side calls
// (model release, session release, severity of a code).  Renders every bound value itself
// (times in the model's unit, frequencies, edges, ...) and queues the finished text as a
// session message.  Never keeps a pointer into a model's memory: a registration copies
// its texts, and a message being composed works on a snapshot of its format and
// constants, so releasing a model or a code cannot break it.  Never ends the process:
// every failure is a queued message and a 0 result.

#include "VxMessageService.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "Frame.h"
#include "Message.h"
#include "Model.h"
#include "Standards.h"
#include "VxServices.h"
#include "VxTrace.h"
#include "tvk.h"

namespace {

// ---- Tokens ----

enum TokenKind : uint32_t { kSigned = 0, kNumeric = 1, kString = 2, kContinue = 3 };

// How a bound value turns into text. This is separate from the token's kind: Hexadecimal,
// Unsigned, Time, SignedTime and Frequency all take the same pair of 32-bit words and differ just
// in what Render makes of them.
enum class Rendering { Text, Edge, MinMax, Decimal, Hexadecimal, Unsigned, Time, SignedTime, Frequency, Nothing };

// One row per token name. Kind decides which bind service is accepted for the token, How decides
// the text that Render makes of the value.
struct TokenSpec {
    const char *Name;
    TokenKind Kind;
    Rendering How;
};

// Sorted case-insensitively: searched with a binary search.
constexpr TokenSpec FormatSpec[] = {
    {"Attribute", kString, Rendering::Text},
    {"Command", kString, Rendering::Text},
    {"CommandArg", kString, Rendering::Text},
    {"Continue", kContinue, Rendering::Nothing},
    {"Decimal", kSigned, Rendering::Decimal},
    {"Device", kString, Rendering::Text},
    {"DirectoryName", kString, Rendering::Text},
    {"Edge", kString, Rendering::Edge},
    {"FileName", kString, Rendering::Text},
    {"Frequency", kNumeric, Rendering::Frequency},
    {"Hexadecimal", kNumeric, Rendering::Hexadecimal},
    {"Location", kString, Rendering::Text},
    {"LogicValue", kString, Rendering::Text},
    {"MinMax", kString, Rendering::MinMax},
    {"ModelName", kString, Rendering::Text},
    {"Package", kString, Rendering::Text},
    {"Pin", kString, Rendering::Text},
    {"Port", kString, Rendering::Text},
    {"SignedTime", kNumeric, Rendering::SignedTime},
    {"Text", kString, Rendering::Text},
    {"Time", kNumeric, Rendering::Time},
    {"TimingVer", kString, Rendering::Text},
    {"Unsigned", kNumeric, Rendering::Unsigned},
    {"Window", kString, Rendering::Text},
};
constexpr size_t kTokenCount = sizeof FormatSpec / sizeof FormatSpec[0];
// A token added to or taken from the table has to change this number too, or the build stops here.
static_assert(kTokenCount == 24, "one row per token");

// Folds ASCII letters and nothing else, and so does not depend on the locale. It can run at
// compile time for the table check and is used again at run time for edges and MinMax.
constexpr char ConstFold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Negative, zero or positive, like strcmp. The loop stops at the end of A or at the first
// difference; when B ends first, its terminating zero is that difference. "Command" against
// "CommandArg" compares 0 with 'a' and gives -97, so the shorter name sorts first.
constexpr int ConstCaseCompare(const char *A, const char *B)
{
    while (*A && ConstFold(*A) == ConstFold(*B)) {
        ++A;
        ++B;
    }
    return static_cast<unsigned char>(ConstFold(*A)) - static_cast<unsigned char>(ConstFold(*B));
}
constexpr bool TokensSorted()
{
    // Equal neighbours fail as well, so the same name in two spellings of case cannot be in the
    // table twice.
    for (size_t i = 1; i < kTokenCount; ++i)
        if (ConstCaseCompare(FormatSpec[i - 1].Name, FormatSpec[i].Name) >= 0)
            return false;
    return true;
}
static_assert(TokensSorted(), "the token search needs the names sorted case-insensitively");

// The services that bind a value of each kind, in kind order.
constexpr const char *BindTokenFuncs[] = {"txvr_Message_BindSignedToken", "txvr_Message_BindNumericToken",
                                          "txvr_Message_BindStringToken", "txvr_Message_Send"};
// Indexed by TokenKind like the table above. Complaint 110 takes from here the name of the service
// that fits the token.
constexpr const char *BindConstFuncs[] = {"txvr_Message_BindSignedConstant",
                                          "txvr_Message_BindNumericConstant",
                                          "txvr_Message_BindStringConstant", "txvr_Message_Send"};

// Finds the row for a name in any mix of case, or null. The half-open range [low, high) shrinks
// until it is empty. For "Edge" the rows tried are 12 (LogicValue), 6 (DirectoryName), 9
// (Frequency), 8 (FileName) and 7, which matches.
const TokenSpec *Token_Find(const std::string &Name)
{
    size_t low = 0, high = kTokenCount;
    while (low < high) {
        size_t middle = (low + high) / 2;
        // This comparison has to order the names the same way as ConstCaseCompare, which proved
        // the table sorted; if the two disagreed, the search could miss a name that is there.
        int order = tvxi_String_CaseCmp(Name.c_str(), FormatSpec[middle].Name);
        if (order == 0)
            return &FormatSpec[middle];
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

// Tells the callers when they have to ask the model for its time unit first. That question runs
// model code, which can change the message being composed, so it is asked just for these
// renderings.
bool Token_NeedsUnit(const TokenSpec &Spec)
{
    return Spec.How == Rendering::Time || Spec.How == Rendering::SignedTime ||
           Spec.How == Rendering::Frequency;
}

// ---- Predefined model messages ----

struct PredefinedMsg {
    // Has to be below kCodeMapSize and larger than the code of the row before; both are enforced
    // while compiling.
    uint32_t Code;
    const char *Name;
    uint32_t Severity;
    uint32_t Type;
    // Holds "%" tokens but no "#" constants. Message_Start gives a predefined message an empty
    // constant list, so a "#" token in one of these formats would render as nothing.
    const char *Format;
};

constexpr uint32_t kFatal = TVX_SEVERITY_FATAL, kError = TVX_SEVERITY_ERROR,
                   kWarning = TVX_SEVERITY_WARNING;
constexpr uint32_t kOther = TVX_MSGTYPE_OTHER, kTiming = TVX_MSGTYPE_TIMING,
                   kConfigure = TVX_MSGTYPE_CONFIGURE;

// In ascending code order: the iteration hands them out in this order.
constexpr PredefinedMsg kPredefined[] = {
    {2, "OTHER_MALLOC", kFatal, kOther, "Memory allocation error: %Location"},
    {12, "OTHER_COMMAND", kError, kOther, "Model command not recognized: %Command"},
    {40, "OTHER_TIMEOVERFLOW", kFatal, kOther,
     "Simulation time has advanced past 32 bits\nand model does not support 64-bit time.\n"},
    {46, "OTHER_COMMANDARGEXP", kError, kOther,
     "Expected %Decimal argument(s) to command %Command, not %Decimal."},
    {47, "OTHER_COMMANDARGBAD", kError, kOther, "Bad argument to command %Command: %CommandArg"},
    {52, "OTHER_DUMPMEM", kWarning, kOther,
     "This model does not have memory and does not support\nthe Dump Memory operation."},
    {54, "OTHER_WINDOWWRITE", kError, kOther,
     "Can't write to window %Window because it only has read access."},
    {56, "TIMING_SETUP", kError, kTiming,
     "SETUP on %Port%Edge before %Port%Edge was %SignedTime; %SignedTime is the specified minimum."},
    {60, "TIMING_HOLD", kError, kTiming,
     "HOLD on %Port%Edge after %Port%Edge was %SignedTime; %SignedTime is the specified minimum."},
    {64, "TIMING_PULSE", kError, kTiming,
     "PULSE WIDTH on %Port%Edge was %Time; %Time is the specified %MinMax."},
    {68, "TIMING_RECOVERY", kError, kTiming,
     "RECOVERY on %Port%Edge before %Port%Edge was %SignedTime; %SignedTime is the specified minimum."},
    {72, "TIMING_FREQ", kError, kTiming,
     "FREQUENCY of %Port%Edge was %Frequency; %Frequency is the specified %MinMax."},
    {73, "TIMING_FREQ_INFINITE", kError, kTiming,
     "FREQUENCY of %Port%Edge was infinite; %Frequency is the specified %MinMax."},
    {75, "TIMING_PERIOD", kError, kTiming, "PERIOD of %Port%Edge was %Time; %Time is the specified %MinMax."},
    {77, "TIMING_SKEW", kError, kTiming,
     "SKEW from %Port%Edge to %Port%Edge was %SignedTime; %SignedTime is the specified %MinMax."},
    {79, "CONFIG_JEDEC_OPENFAIL", kError, kConfigure, "Cannot open JEDEC file '%FileName'."},
    {80, "CONFIG_MEM_OPENFAIL", kWarning, kConfigure, "Cannot open Memory image file '%FileName'."},
    {81, "CONFIG_VRA_OPENFAIL", kError, kConfigure, "Cannot open VRA program file '%FileName'."},
    {82, "CONFIG_MCF_OPENFAIL", kError, kConfigure,
     "Cannot open Sarvel Model Command File (MCF) '%FileName'."},
    {84, "CONFIG_NOTIMEFILES", kError, kConfigure,
     "No TimeFiles were found for model %ModelName.\nThe model must successfully load its timing "
     "data to ensure proper\noperation: simulation responses for this model are unpredictable."},
    {85, "CONFIG_NOTIMINGVERSION", kError, kConfigure,
     "Opened TimeFile '%FileName',\nbut failed to find timing.\nThe model must successfully load "
     "its timing data to ensure proper\noperation: simulation responses for this model are "
     "unpredictable.\n"},
    {86, "OTHER_MLOG_OPENFAIL", kError, kOther,
     "Cannot open Model Logging file '%FileName'.\nLogging of stimulus and responses will not occur."},
    {93, "OTHER_TRACE_OPENFAIL", kError, kOther,
     "Cannot open Ostrel model trace output file '%FileName'.\nTracing disabled; output will not be "
     "produced."},
};
constexpr uint32_t kPredefinedCount = sizeof kPredefined / sizeof kPredefined[0];
static_assert(kPredefinedCount == 23, "one row per predefined message");

// Code (0 to 93) to row of kPredefined, or kNoRow.
constexpr uint32_t kCodeMapSize = 94;
// Negative, so it cannot be mistaken for a row index.
constexpr int32_t kNoRow = -2;
// The array sits in a struct because a function cannot return a plain array, and MakeCodeMap has
// to return the whole map.
struct CodeMap {
    int32_t Row[kCodeMapSize];
};
// Builds the map while compiling. Code 56, for example, stands in the eighth row, so Row[56]
// becomes 7.
constexpr CodeMap MakeCodeMap()
{
    CodeMap map{};
    // The empty entries need their own mark first: a zero left by the initialisation would point
    // to row 0.
    for (int32_t &row : map.Row)
        row = kNoRow;
    for (uint32_t r = 0; r < kPredefinedCount; ++r)
        map.Row[kPredefined[r].Code] = static_cast<int32_t>(r);
    return map;
}
constexpr CodeMap kCodeMap = MakeCodeMap();

// Checks the map in both directions: each mapped code leads to a row with that very code, and the
// number of mapped codes equals the number of rows, so no row was overwritten by another with the
// same code. The second loop checks the ascending order that the iteration relies on.
constexpr bool CodeMapConsistent()
{
    uint32_t mapped = 0;
    for (uint32_t code = 0; code < kCodeMapSize; ++code) {
        int32_t row = kCodeMap.Row[code];
        if (row == kNoRow)
            continue;
        if (kPredefined[row].Code != code)
            return false;
        ++mapped;
    }
    for (uint32_t r = 1; r < kPredefinedCount; ++r)
        if (kPredefined[r - 1].Code >= kPredefined[r].Code)
            return false;
    return mapped == kPredefinedCount;
}
static_assert(CodeMapConsistent(), "every predefined row is mapped from its own code, in code order");

// The row of a predefined code, or null. The range test comes first and keeps the map index in
// bounds; a registered code has bit 0x8000 set and so fails it at once.
const PredefinedMsg *Predefined_Find(uint32_t Code)
{
    if (Code >= kCodeMapSize || kCodeMap.Row[Code] == kNoRow)
        return nullptr;
    return &kPredefined[kCodeMap.Row[Code]];
}

// ---- Registered messages ----

constexpr uint32_t kRegisteredBit = 0x8000;
// Codes never wrap: index 0x8000 would give code 0x8000 of index 0 again.
constexpr uint32_t kLastRegisteredIndex = 0x7FFF;
// Both low bits set. MessageService_SetFormatFlags accepts a change only if it names at least one
// of these two bits.
constexpr uint32_t kInitialFormatFlags = 3;

// A bound value: the signed value, the high and low words, or the text, as the token's
// kind says.
struct Cell {
    // One cell serves the three value kinds. Just the member that matches the kind is filled, the
    // others keep their defaults.
    int32_t Signed = 0;
    uint32_t High = 0, Low = 0;
    std::string Text;
};

// A message that a model registered. Its code is its index in the registry with bit 0x8000 added.
// It does not record which model made it, so it outlives that model until it is released or the
// session ends.
struct Registration {
    bool InUse = false; // false: released, the record waits for reuse
    std::string Name;
    std::string Format;
    uint32_t Severity = 0, Type = 0;
    uint32_t FormatFlags = kInitialFormatFlags;
    // Also the ordinal of the constant that the next bind fills: constants are bound strictly in
    // the order of the format. With Bound equal to ConstCount the message is ready to be sent with
    // its constants.
    uint32_t Bound = 0;      // constants bound so far
    uint32_t ConstCount = 0; // "#" tokens of the format
    // Sized to ConstCount at registration; the first Bound cells hold values.
    std::vector<Cell> Constants;
};

// A deque keeps every record in place as it grows: the texts that GetRegistration hands
// out stay where they are.
struct Registry {
    std::deque<Registration> Records;
    uint32_t Unused = 0; // released records waiting for reuse
};

// Shared by the whole session: a code registered under one key can be found under another.
Registry Registered;

// Turns a code back into its record: 0x8003 gives index 3. Bits above 0x8000 stay in the index, so
// 0x18000 becomes 0x10000, which lies beyond the largest possible registry and gives null.
// Released records give null too.
Registration *Registered_Find(uint32_t Code)
{
    if (!(Code & kRegisteredBit))
        return nullptr;
    uint32_t index = Code & ~kRegisteredBit;
    if (index >= Registered.Records.size() || !Registered.Records[index].InUse)
        return nullptr;
    return &Registered.Records[index];
}

// The two code ranges do not overlap, since predefined codes end at 93 and registered ones start
// at 0x8000, so at most one of the lookups succeeds.
bool Code_Valid(uint32_t Code) { return Predefined_Find(Code) || Registered_Find(Code); }

// The next code of IterateAll: a position in the sequence of predefined rows and then
// registered records.
uint32_t IterateCursor = 0;

// ---- Composition record ----

enum ComposeState : uint32_t { kIdle = 0, kComposing = 1, kContinued = 2 };

// The message in progress. There is a single record for all models, so one message can be open at
// a time. Idle means none; composing means that it waits for a "%" token to be bound; continued
// means that its text so far waits for another send.
struct Composition {
    uint32_t State = kIdle;
    // The model that sent the message. Another key that binds to it makes the message lost.
    uint32_t ModelId = TVX_MODEL_NONE;
    uint32_t Code = 0;
    // Taken from the code of the latest send, so a message built over a Continue is queued with
    // the values of its last part.
    uint32_t Severity = 0, Type = 0, FormatFlags = 0;
    std::string Format;  // a snapshot of the code's format, taken at the send
    size_t Position = 0; // next unparsed character of Format
    std::string Text;    // composed so far; kept over a Continue
    bool ConstantsBound = true;  // the registration had all its constants bound at the send
    std::vector<Cell> Constants; // a snapshot of them
    // The next cell of Constants to render; it starts at 0 again with every send.
    uint32_t ConstIndex = 0;
    // Changes with every step.  A time-unit question calls into the model, which may send
    // or bind in between: a caller that finds it changed afterwards acts on the new state.
    uint64_t Generation = 0;
};

Composition Msg;

// Position is changed through this function so that Generation moves with it; a direct assignment
// would hide the step from a caller that is waiting for the model's time unit.
void Msg_Advance(size_t Next)
{
    Msg.Position = Next;
    ++Msg.Generation;
}

// Sets the state, and also serves to start composing. Text is left alone on purpose: a continued
// message needs it for its next part, and after a finished or lost one the next send clears it.
void Msg_Stop(uint32_t State)
{
    Msg.State = State;
    ++Msg.Generation;
}

// The pointer leads into Msg.Text and holds only until that text changes, so it is passed on at
// once and not kept.
const char *Msg_PartialText() { return Msg.Text.empty() ? "NULL" : Msg.Text.c_str(); }

// Message 109: the message being composed is lost.
void Msg_Interrupt(uint32_t ServiceKey, const char *ServiceName)
{
    tvxi_Message_Send(kError, kOther, 109, 3, ServiceKey, ServiceName, Msg_PartialText());
    // The composed text stays behind in the record, but an idle state makes the next send clear
    // it.
    Msg_Stop(kIdle);
}

// A continued message counts as owned as well, though no token can be bound to it at that moment.
bool Msg_OwnedBy(uint32_t ServiceKey) { return Msg.State != kIdle && Msg.ModelId == ServiceKey; }

// ---- Format parsing ----

// One part of a format: a stretch of literal text, a token, or the end.
struct Segment {
    // What starts as kEnd, so the early returns of Format_Next report the end without setting it.
    enum Kind { kLiteral, kToken, kEnd } What = kEnd;
    size_t Next = 0;              // the position after the part
    std::string Literal;          // "%%" and "##" already undone
    // Set for a token and null for the other parts. It points into FormatSpec and stays usable
    // even when the format that was parsed is replaced.
    const TokenSpec *Spec = nullptr;
    char Delim = '%';             // '%' bound at send time, '#' a constant
};

// The cast matters: isalnum is undefined for a negative char, which text outside ASCII can hold.
// The underscore belongs to the name, so "%Pin_2" asks for a token "Pin_2", which the table does
// not have, and not for "Pin" followed by "_2".
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The record is read only after the key is known to be in use; other keys get a fixed text, which
// lets complaints be written for them too.
const char *ModelName(uint32_t ServiceKey)
{
    return tvxi_Model_InUse(ServiceKey) ? tvxi_Text(tvxi_Models.Records[ServiceKey].LogicalName)
                                        : "<Unknown>";
}

// The part of Format at Position.  An unknown or empty token name ends the parse there
// (message 114): the rest of the format is ignored.  A "%" or "#" that is the last
// character is kept as literal text.
Segment Format_Next(uint32_t ServiceKey, const std::string &Format, size_t Position)
{
    Segment segment;
    const size_t length = Format.size();
    size_t p = Position;
    // Gathers literal text up to the next real token. In "5%% of %Pin" from position 0, the
    // doubled sign adds one "%", and the loop stops at position 7 with "5% of " gathered.
    while (p < length) {
        const char c = Format[p];
        // A marker followed by anything but itself starts a token. With no character after it the
        // test fails, and the marker falls through to the literal text.
        if ((c == '%' || c == '#') && p + 1 < length) {
            if (Format[p + 1] != c)
                break;
            ++p;
        }
        segment.Literal += c;
        ++p;
    }
    // The loop moved, so there is literal text to hand out first. The token behind it is found by
    // the next call, which starts exactly on its marker.
    if (p > Position) {
        segment.What = Segment::kLiteral;
        segment.Next = p;
        return segment;
    }
    // Set ahead of both end returns, so that an unknown token also moves the reader to the end of
    // the format.
    segment.Next = length;
    if (p >= length)
        return segment;
    size_t end = p + 1;
    while (end < length && IsNameChar(Format[end]))
        ++end;
    // The name between the marker and the first character that cannot belong to it. For
    // "%Port%Edge" the second "%" ends "Port". For "% " the name is empty and the search gives
    // null.
    segment.Spec = Token_Find(Format.substr(p + 1, end - p - 1));
    if (!segment.Spec) {
        // Each parse that reaches this spot queues the message again. Registering such a format
        // still succeeds, with the constants counted up to here.
        tvxi_Message_Send(kError, kOther, 114, 3, ServiceKey, Format.substr(p, end - p).c_str(),
                          Format.c_str());
        return segment;
    }
    segment.What = Segment::kToken;
    segment.Delim = Format[p];
    segment.Next = end;
    return segment;
}

// The next token at or after Position, literal text skipped; null at the end.
Segment Format_NextToken(uint32_t ServiceKey, const std::string &Format, size_t Position)
{
    Segment segment = Format_Next(ServiceKey, Format, Position);
    // One further step is enough: literal text runs up to a token or the end, so two literal parts
    // never follow each other.
    if (segment.What == Segment::kLiteral)
        segment = Format_Next(ServiceKey, Format, segment.Next);
    return segment;
}

// ---- Rendering ----

// The model's simulation time unit, asked through its call vector (traced and logged like
// any entry call), or -10 when it cannot be asked or fails.
int32_t MessageService_TimeUnit(uint32_t ServiceKey)
{
    constexpr int32_t kFallbackUnit = -10;
    // Checked before the record is touched, because the key comes from the caller and is used as
    // an index.
    if (!tvxi_Model_InUse(ServiceKey))
        return kFallbackUnit;
    void *modelData = tvxi_Models.Records[ServiceKey].ModelData;
    EntryVector *vector = tvxi_Models.Records[ServiceKey].CallVector;
    if (!modelData || !vector || !vector->Slot[TVK_ROW_tvk_Model_GetSimTimeUnit])
        return kFallbackUnit;
    int32_t unit = kFallbackUnit;
    // This runs the model's own code, which may call back into these services and change Msg.
    // Callers therefore compare Generation before and after. When the call reports failure,
    // whatever it wrote to unit is dropped and the fallback is returned.
    if (!TVK_ENTRY(vector, tvk_Model_GetSimTimeUnit)(modelData, &unit))
        return kFallbackUnit;
    return unit;
}

// The cast has to come before the shift: shifting a 32-bit value by 32 is undefined. High 1 and
// Low 2 give 0x100000002.
uint64_t Join(uint32_t High, uint32_t Low) { return (static_cast<uint64_t>(High) << 32) | Low; }

// Looks at the first two characters only, in lower case. "R" and "RR" both give "(r)", and "LH"
// gives "(lh)".
std::string Render_Edge(const std::string &Text)
{
    const char first = Text.empty() ? '\0' : ConstFold(Text[0]);
    const char second = Text.size() < 2 ? '\0' : ConstFold(Text[1]);
    // No text, "A" and "AA" show no edge at all, so the port name in the message stands alone.
    if (first == '\0' || (first == 'a' && (second == '\0' || second == 'a')))
        return "";
    if (second == '\0' || second == first)
        return std::string("(") + first + ")";
    return std::string("(") + first + second + ")";
}

// The whole signed 64-bit value of the two words, in nanoseconds.
std::string Render_SignedTime(uint32_t High, uint32_t Low, int32_t Unit)
{
    const int64_t value = static_cast<int64_t>(Join(High, Low));
    // Negated as an unsigned number, because the most negative 64-bit value has no positive
    // counterpart and negating it as signed would overflow. High 0xFFFFFFFF with Low 0xFFFFFFFB is
    // -5 and gives magnitude 5.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const std::string text = tvxi_String_Time2Str(static_cast<uint32_t>(magnitude >> 32),
                                                  static_cast<uint32_t>(magnitude), Unit, " ns");
    // The magnitude is rendered without a sign, so the minus is put in front here, but only for a
    // unit within the rendered range.
    const bool rendered = Unit >= kLowestRenderedUnit && Unit <= kHighestRenderedUnit;
    return value < 0 && rendered ? "-" + text : text;
}

// Unit matters just for the renderings that Token_NeedsUnit names; for the others callers pass 0.
std::string Render(const TokenSpec &Spec, const Cell &Value, int32_t Unit)
{
    // Large enough for the longest number written below: 20 digits for an unsigned 64-bit value,
    // 18 characters for a hexadecimal one.
    char number[40];
    switch (Spec.How) {
    case Rendering::Text:
        return Value.Text;
    case Rendering::Edge:
        return Render_Edge(Value.Text);
    case Rendering::MinMax:
        // Text that starts with "ma" in any case is "maximum"; everything else, empty text
        // included, is "minimum".
        return Value.Text.size() >= 2 && ConstFold(Value.Text[0]) == 'm' && ConstFold(Value.Text[1]) == 'a'
                   ? "maximum"
                   : "minimum";
    case Rendering::Decimal:
        std::snprintf(number, sizeof number, "%d", Value.Signed);
        return number;
    case Rendering::Hexadecimal:
        // With a high word the low word is padded to eight digits, or its leading zeros would be
        // lost: High 1 and Low 0xab give "0x1000000ab". A value of zero prints as "0" without the
        // prefix, as "%#x" does.
        if (Value.High == 0)
            std::snprintf(number, sizeof number, "%#x", Value.Low);
        else
            std::snprintf(number, sizeof number, "%#x%08x", Value.High, Value.Low);
        return number;
    case Rendering::Unsigned:
        std::snprintf(number, sizeof number, "%llu",
                      static_cast<unsigned long long>(Join(Value.High, Value.Low)));
        return number;
    case Rendering::Time:
        return tvxi_String_Time2Str(Value.High, Value.Low, Unit, " ns");
    case Rendering::SignedTime:
        return Render_SignedTime(Value.High, Value.Low, Unit);
    case Rendering::Frequency:
        return tvxi_String_Time2FreqStr(Value.High, Value.Low, Unit);
    // Reached by a "#Continue" constant; it adds no text. A "%Continue" token is handled in
    // Message_Compose and does not come here.
    case Rendering::Nothing:
        break;
    }
    return "";
}

// The value as complaints show it.
std::string ValueText(TokenKind Kind, const Cell &Value)
{
    // The longest text written here is the numeric one with 45 characters. String values are
    // returned directly and are not cut to this size.
    char text[64];
    if (Kind == kSigned)
        std::snprintf(text, sizeof text, "Value = %d", Value.Signed);
    else if (Kind == kNumeric)
        std::snprintf(text, sizeof text, "ValueHigh = %#x, ValueLow = %#x", Value.High, Value.Low);
    else
        return Value.Text;
    return text;
}

// ---- Composition ----

// Queues the composed message.  A model that has not finished its creation (or a key
// that names no model) gets its name in front of the text, and the message does not
// claim a valid model.
void Message_End(uint32_t ServiceKey)
{
    TVX_PRIVATE_ENTER("MessageService::Message_End", "(%#x)\n", ServiceKey);
    // Both conditions are needed: a key can name a live record whose model is still being created.
    const bool created = tvxi_Model_InUse(ServiceKey) &&
                         tvxi_Models.Records[ServiceKey].ProtocolState != kModelNone;
    // A registered code such as 0x8003 is queued as 0; predefined codes go through unchanged.
    const uint32_t code = Msg.Code & kRegisteredBit ? 0 : Msg.Code;
    if (created) {
        tvxi_Message_ModelServiceSend(Msg.Severity, Msg.Type, code, Msg.FormatFlags, ServiceKey,
                                      Msg.Text.c_str());
    } else {
        // The name goes into the text because the model flag is taken away below, even if the
        // registration had it set.
        const std::string text = std::string("Model ") + ModelName(ServiceKey) + ": " +
                                 (Msg.Text.empty() ? "NULL Message" : Msg.Text);
        tvxi_Message_ModelServiceSend(Msg.Severity, Msg.Type, code,
                                      Msg.FormatFlags & ~TVX_FORMAT_HAS_MODEL, ServiceKey,
                                      text.c_str());
    }
    // Leaves the record idle and moves Generation, so a caller that was waiting further up sees
    // that this message is finished.
    Msg_Stop(kIdle);
    TVX_PRIVATE_EXIT("MessageService::Message_End", "(XX)\n");
}

// One constant token: its bound value rendered, or nothing.
void Message_Constant(uint32_t ServiceKey, const Segment &Token)
{
    // The complaint comes once for each "#" token reached. The token is left out of the text, and
    // composing goes on with the rest.
    if (!Msg.ConstantsBound) {
        tvxi_Message_Send(kError, kOther, 127, 0, TVX_MODEL_NONE, ModelName(ServiceKey), Msg.Format.c_str());
        return;
    }
    if (Msg.ConstIndex >= Msg.Constants.size())
        return;
    // Counted up before the model is asked: should the model bind a token during the question,
    // composing resumes inside that call and has to take the following constant, not this one
    // again.
    const uint32_t index = Msg.ConstIndex++;
    int32_t unit = 0;
    if (Token_NeedsUnit(*Token.Spec)) {
        const uint64_t generation = Msg.Generation;
        unit = MessageService_TimeUnit(ServiceKey);
        // The model moved the message on or replaced it. Adding the text now would put it in the
        // wrong place, so this constant is dropped.
        if (Msg.Generation != generation)
            return;
    }
    Msg.Text += Render(*Token.Spec, Msg.Constants[index], unit);
}

// Composes from Position while the message is composing: literal text and constants go
// into the text; the end queues the message; a "%" token waits for the model to bind it;
// "%Continue" leaves the message open for the next send.
void Message_Compose(uint32_t ServiceKey)
{
    TVX_PRIVATE_ENTER("MessageService::Message_Compose", "(%#x)\n", ServiceKey);
    // Runs until the message ends, continues or needs a value from the model. A format without "%"
    // tokens is queued in the same call that sent it.
    while (Msg.State == kComposing) {
        const Segment segment = Format_Next(ServiceKey, Msg.Format, Msg.Position);
        if (segment.What == Segment::kEnd) {
            Message_End(ServiceKey);
            break;
        }
        if (segment.What == Segment::kLiteral) {
            Msg.Text += segment.Literal;
            Msg_Advance(segment.Next);
            continue;
        }
        if (segment.Delim == '#') {
            // The position moves past the constant before it is rendered, so a call coming back
            // from the model does not meet it a second time.
            Msg_Advance(segment.Next);
            // Taken after the step above; taken before it, that step itself would look like a
            // change made by the model.
            const uint64_t generation = Msg.Generation;
            Message_Constant(ServiceKey, segment);
            if (Msg.Generation != generation)
                break; // the model took the record over while it was asked its unit
            continue;
        }
        if (segment.Spec->Kind == kContinue) {
            // The position is moved behind the token first, then the state changes; the composed
            // text stays in the record for the next send.
            Msg_Advance(segment.Next);
            Msg_Stop(kContinued);
            // Whatever follows "%Continue" in the format is not composed, and message 113 says so.
            if (segment.Next < Msg.Format.size())
                tvxi_Message_Send(kError, kOther, 113, 0, TVX_MODEL_NONE, ModelName(ServiceKey),
                                  Msg.Format.c_str());
        }
        // For the other "%" tokens the state stays composing and Position still points at the
        // token, which is where MessageService_BindToken starts to read.
        break;
    }
    TVX_PRIVATE_EXIT("MessageService::Message_Compose", "(XX)\n");
}

// Starts composing Code for the model: a snapshot of the code's format and constants.
void Message_Start(uint32_t ServiceKey, uint32_t Code)
{
    // Replaces everything that belongs to the code but leaves Msg.Text alone: the caller has
    // already cleared it, or kept it for a message being continued.
    Msg.ModelId = ServiceKey;
    Msg.Code = Code;
    if (const PredefinedMsg *row = Predefined_Find(Code)) {
        Msg.Severity = row->Severity;
        Msg.Type = row->Type;
        Msg.FormatFlags = kInitialFormatFlags;
        Msg.Format = row->Format;
        Msg.ConstantsBound = true;
        Msg.Constants.clear();
    } else {
        // The lookup is used without a null test, so the code has to be valid here.
        // MessageService_Send checks that before it gets this far.
        const Registration &reg = *Registered_Find(Code);
        Msg.Severity = reg.Severity;
        Msg.Type = reg.Type;
        Msg.FormatFlags = reg.FormatFlags;
        Msg.Format = reg.Format;
        // Also true for a format without constants, where both counts are 0.
        Msg.ConstantsBound = reg.Bound == reg.ConstCount;
        Msg.Constants = reg.Constants;
    }
    Msg.ConstIndex = 0;
    // Both calls move Generation, so a send made from within a time-unit question is noticed by
    // the caller waiting for the answer.
    Msg_Advance(0);
    Msg_Stop(kComposing);
}

// ---- Service bodies ----

const char *const kRegister = "txvr_Message_Register";
const char *const kReleaseRegister = "txvr_Message_ReleaseRegister";
const char *const kSetFormatFlags = "txvr_Message_SetFormatFlags";
const char *const kGetRegistration = "txvr_Message_GetRegistration";
const char *const kIterateAll = "txvr_Message_IterateAll";
const char *const kSend = "txvr_Message_Send";
const char *const kGetReqTokenCount = "txvr_Message_GetReqTokenCount";
const char *const kGetNextReqToken = "txvr_Message_GetNextReqToken";
const char *const kMessageCode = "MessageCode";
const char *const kTokenType = "TokenType";
const char *const kNullPointer = "<Null Pointer>";

// Lets a log record tell a null pointer from an empty text.
const char *LogText(const char *Text) { return Text ? Text : kNullPointer; }

// The frame of every message service: the internal-layer trace and profile under the
// service's internal name; the per-model trace lines when the key is live and its
// template is traced; the body; the stimulus-log record after the work.  Arguments and
// Results make the texts of the enter and exit lines (only when a line is written); Log
// writes the record.  An allocation the heap cannot give fails the call with message 2
// instead of leaving the library as an exception.
template <typename ArgumentsText, typename Body, typename Log, typename ResultsText>
int MessageService_Call(uint32_t ServiceKey, const char *Service, const char *Internal,
                        ArgumentsText &&Arguments, Body &&body, Log &&log, ResultsText &&Results)
{
    try {
        // The finished text goes through "%s" because it holds strings from the model, in which a
        // "%" would otherwise be read as a conversion.
        TVX_SHARED_ENTER(Internal, "%s", Arguments().c_str());
        // Remembered from before the body runs, so that an exit is handled only where an enter
        // line was written.
        const bool traced = tvxi_VxServices_Traced(ServiceKey);
        if (traced)
            tvxi_VxTrace_ModelEnter(Service, "%s", Arguments().c_str());
        // The body runs before the log record and the exit lines are made, which lets those show
        // the outputs it filled in.
        const int result = body();
        if (tvxi_VxServices_StartLog(ServiceKey))
            log(result);
        // The model may have been released, or its template's trace ended, meanwhile.
        if (traced && tvxi_VxServices_Traced(ServiceKey))
            tvxi_VxTrace_ModelExit(Service, "%s", Results(result).c_str());
        else if (traced)
            tvxi_VxTrace_ModelExitUnwritten();
        TVX_SHARED_EXIT(Internal, "%s", Results(result).c_str());
        return result;
    } catch (const std::exception &) {
        // Other standard exceptions thrown in the block end here too and give the same message and
        // a 0 result.
        tvxi_Message_Send(kError, kOther, 2, 0, ServiceKey, Service);
        return 0;
    }
}

// Stores the texts as copies, counts the constants of the format and hands out the code. All
// arguments are checked before giving up, so one call can report several bad ones.
int MessageService_Register(uint32_t ServiceKey, const char *MessageName, uint32_t MessageSeverity,
                            uint32_t MessageType, const char *MessageFormat, uint32_t *MessageCode)
{
    int result = 1;
    if (!MessageName)
        result = BadStringArg(ServiceKey, kRegister, "MessageName", nullptr);
    if (MessageSeverity > TVX_SEVERITY_TRACE)
        result = BadIntArg(ServiceKey, kRegister, "MessageSeverity", MessageSeverity);
    if (MessageType > TVX_MSGTYPE_CONFIGURE)
        result = BadIntArg(ServiceKey, kRegister, "MessageType", MessageType);
    if (!MessageFormat)
        result = BadStringArg(ServiceKey, kRegister, "MessageFormat", nullptr);
    // The output is set to 0 even when another argument was refused, so the caller does not read
    // an old code after a failure.
    if (!MessageCode)
        result = BadStringArg(ServiceKey, kRegister, kMessageCode, nullptr);
    else
        *MessageCode = 0;
    if (!result)
        return 0;

    // The first released record is reused; otherwise one is appended.
    uint32_t index = static_cast<uint32_t>(Registered.Records.size());
    // The search for a gap is skipped while no record is released. If the count promises one but
    // none is found, it is set back to 0 and a record is appended.
    if (Registered.Unused > 0) {
        uint32_t i = 0;
        while (i < index && Registered.Records[i].InUse)
            ++i;
        if (i < index)
            index = i;
        else
            Registered.Unused = 0;
    }
    // Index 0x7FFF gives the last code, 0xFFFF. The next index, 0x8000, is refused and reported as
    // 0x10000.
    if (index > kLastRegisteredIndex)
        return BadIntArg(ServiceKey, kRegister, kMessageCode, index + kRegisteredBit);
    if (index == Registered.Records.size())
        Registered.Records.emplace_back();
    else
        --Registered.Unused;

    Registration &reg = Registered.Records[index];
    // Starts from the defaults: nothing bound, no constants counted and the initial format flags.
    reg = Registration{};
    reg.InUse = true;
    reg.Name = MessageName;
    reg.Format = MessageFormat;
    reg.Severity = MessageSeverity;
    reg.Type = MessageType;
    // Counts the "#" tokens over the whole format. "Bad #Pin on %Port" has one constant; the "%"
    // token is left for the time of sending.
    for (size_t p = 0;;) {
        const Segment segment = Format_Next(ServiceKey, reg.Format, p);
        if (segment.What == Segment::kEnd)
            break;
        if (segment.What == Segment::kToken && segment.Delim == '#')
            ++reg.ConstCount;
        p = segment.Next;
    }
    // The cells exist from the start, so a bind just fills the one at index Bound.
    reg.Constants.resize(reg.ConstCount);
    *MessageCode = index | kRegisteredBit;
    return 1;
}

// Frees the code for reuse: the next registration takes the first free record and may return the
// same number. Name and format pointers that GetRegistration gave out for it must not be used
// after this.
int MessageService_ReleaseRegister(uint32_t ServiceKey, uint32_t MessageCode)
{
    Registration *reg = Registered_Find(MessageCode);
    if (!reg)
        return BadIntArg(ServiceKey, kReleaseRegister, kMessageCode, MessageCode);
    // A message being composed from it works on its own snapshot.
    *reg = Registration{};
    ++Registered.Unused;
    return 1;
}

// Works on registered messages only; the lookup refuses predefined codes. From flags 3, disabling
// 1 leaves 2. A message already being composed keeps the flags it copied when it was sent.
int MessageService_SetFormatFlags(uint32_t ServiceKey, uint32_t MessageCode, uint32_t Enable,
                                  uint32_t FormatFlags)
{
    Registration *reg = Registered_Find(MessageCode);
    int result = 1;
    if (!reg)
        result = BadIntArg(ServiceKey, kSetFormatFlags, kMessageCode, MessageCode);
    if (Enable > 1)
        result = BadIntArg(ServiceKey, kSetFormatFlags, "Enable", Enable);
    // At least one of the two low bits has to be named, so 0 and 4 are refused.
    if (!(FormatFlags & 3))
        result = BadIntArg(ServiceKey, kSetFormatFlags, "FormatFlags", FormatFlags);
    if (!result)
        return 0;
    if (Enable)
        reg->FormatFlags |= FormatFlags;
    else
        reg->FormatFlags &= ~FormatFlags;
    return 1;
}

// What GetRegistration hands out.
struct RegistrationView {
    // Both texts are pointers, not copies: into the constant table for a predefined message, into
    // the registry record for a registered one. The latter end when the code or the session is
    // released.
    const char *Name = nullptr;
    uint32_t Severity = 0, Type = 0;
    const char *Format = nullptr;
    uint32_t FormatFlags = 0;
};

int MessageService_GetRegistration(uint32_t ServiceKey, uint32_t MessageCode, RegistrationView &View)
{
    if (const PredefinedMsg *row = Predefined_Find(MessageCode)) {
        View = {row->Name, row->Severity, row->Type, row->Format, kInitialFormatFlags};
    } else if (const Registration *reg = Registered_Find(MessageCode)) {
        View = {reg->Name.c_str(), reg->Severity, reg->Type, reg->Format.c_str(), reg->FormatFlags};
    } else {
        return BadIntArg(ServiceKey, kGetRegistration, kMessageCode, MessageCode);
    }
    // Shows the flags as Message_End would use them for a model still being created. Only the view
    // changes; the stored flags stay as they are.
    if (tvxi_Model_InUse(ServiceKey) && tvxi_Models.Records[ServiceKey].ProtocolState == kModelNone)
        View.FormatFlags &= ~TVX_FORMAT_HAS_MODEL;
    return 1;
}

// Gives the next code and moves the cursor. Positions 0 to 22 are the predefined rows and 23 + i
// is record i, so after code 93 at position 22 the next candidate is record 0 with code 0x8000.
// The cursor is shared by all models, so two iterations at once would take codes from each other.
uint32_t MessageService_IterateNext()
{
    if (IterateCursor < kPredefinedCount)
        return kPredefined[IterateCursor++].Code;
    // The subtraction cannot wrap, because the test above has already dealt with cursors below 23.
    // Released records are passed over.
    for (size_t i = IterateCursor - kPredefinedCount; i < Registered.Records.size(); ++i) {
        if (Registered.Records[i].InUse) {
            IterateCursor = static_cast<uint32_t>(kPredefinedCount + i + 1);
            return static_cast<uint32_t>(i) | kRegisteredBit;
        }
    }
    // Back to the start, so the call after the end mark begins a new round.
    IterateCursor = 0;
    return TVX_MODEL_NONE;
}

// Opens a message or continues one. With code 47 the text "Bad argument to command " is composed
// here and waits; binding Command adds the value and ": ", and binding CommandArg adds the last
// value and queues the message.
int MessageService_Send(uint32_t ServiceKey, uint32_t MessageCode)
{
    // Checked before anything changes, so an unknown code leaves an open message as it was.
    if (!Code_Valid(MessageCode))
        return BadIntArg(ServiceKey, kSend, kMessageCode, MessageCode);
    int result = 1;
    // True when one code is predefined and the other registered. Code 12 can be continued by 56,
    // but not by 0x8001.
    const bool otherKind = (Msg.Code ^ MessageCode) & kRegisteredBit;
    // A message still waiting for a token is lost even to a send by the same model. A continued
    // one survives if the same model goes on with a code of the same kind.
    if (Msg.State == kComposing || (Msg.State == kContinued && (Msg.ModelId != ServiceKey || otherKind))) {
        // The old message is lost; the new one still goes ahead.
        Msg_Interrupt(ServiceKey, kSend);
        // The 0 stands for the lost message; the one being sent is composed and can be bound as
        // usual.
        result = 0;
    }
    // After an interruption the state is idle, so the lost text goes as well. A message being
    // continued keeps its text, and the new part is added behind it.
    if (Msg.State != kContinued)
        Msg.Text.clear();
    Message_Start(ServiceKey, MessageCode);
    Message_Compose(ServiceKey);
    return result;
}

// Binds Value to the next token of the message being composed.
int MessageService_BindToken(uint32_t ServiceKey, const char *ServiceName, TokenKind Kind,
                             const char *TokenType, const Cell &Value)
{
    // The unit is asked for once at most, and haveUnit remembers that over a second pass.
    int32_t unit = 0;
    bool haveUnit = false;
    // Repeats only after a unit question that changed the message. With the unit then known there
    // is no further question, so there are at most two passes.
    for (;;) {
        if (Msg.State != kComposing) {
            tvxi_Message_Send(kError, kOther, 108, 3, ServiceKey, ServiceName);
            return 0;
        }
        // A bind under another key does not just fail: the open message of the other model is
        // reported as lost and dropped.
        if (Msg.ModelId != ServiceKey) {
            Msg_Interrupt(ServiceKey, ServiceName);
            return 0;
        }
        Segment segment = Format_Next(ServiceKey, Msg.Format, Msg.Position);
        if (segment.What == Segment::kLiteral) {
            Msg.Text += segment.Literal;
            Msg_Advance(segment.Next);
            segment = Format_Next(ServiceKey, Msg.Format, Msg.Position);
        }
        const std::string shown = ValueText(Kind, Value);
        // Nothing is left to bind. The value is refused, but the message itself is still finished
        // and queued by Message_Compose.
        if (segment.What == Segment::kEnd) {
            tvxi_Message_Send(kError, kOther, 112, 3, ServiceKey, ServiceName, TokenType,
                              "<no token expected>", shown.c_str());
            Message_Compose(ServiceKey);
            return 0;
        }
        const TokenSpec &spec = *segment.Spec;
        if (spec.Kind == kContinue) {
            tvxi_Message_Send(kError, kOther, 110, 3, ServiceKey, ServiceName, spec.Name,
                              BindTokenFuncs[kContinue], shown.c_str());
            return 0;
        }
        // The position has not moved past the token, so after this refusal, or the next, the model
        // can bind again with the right name or service.
        if (tvxi_String_CaseCmp(spec.Name, TokenType) != 0) {
            tvxi_Message_Send(kError, kOther, 112, 3, ServiceKey, ServiceName, TokenType, spec.Name,
                              shown.c_str());
            return 0;
        }
        // The right name through the wrong service: for a "Time" value given as signed, the
        // complaint names txvr_Message_BindNumericToken.
        if (spec.Kind != Kind) {
            tvxi_Message_Send(kError, kOther, 110, 3, ServiceKey, ServiceName, TokenType,
                              BindTokenFuncs[spec.Kind], shown.c_str());
            return 0;
        }
        if (Token_NeedsUnit(spec) && !haveUnit) {
            const uint64_t generation = Msg.Generation;
            unit = MessageService_TimeUnit(ServiceKey);
            haveUnit = true;
            if (Msg.Generation != generation)
                continue; // the model changed the message meanwhile: check again
        }
        // The token is passed before composing goes on. spec refers to the constant table, so it
        // remains valid whatever happens to the format.
        Msg_Advance(segment.Next);
        Msg.Text += Render(spec, Value, unit);
        // Carries on to the next token that needs a value, or queues the message if this was the
        // last one.
        Message_Compose(ServiceKey);
        return 1;
    }
}

// Binds Value to the next unbound constant token of a registration.  A null Value is a
// missing string value.
int MessageService_BindConstant(uint32_t ServiceKey, const char *ServiceName, TokenKind Kind,
                                uint32_t MessageCode, const char *TokenType, const Cell *Value)
{
    // A constant belongs to the registration, not to the open message, so it can be bound while
    // another message is being composed. Predefined codes are refused here.
    Registration *reg = Registered_Find(MessageCode);
    int result = 1;
    if (!reg)
        result = BadIntArg(ServiceKey, ServiceName, kMessageCode, MessageCode);
    if (!TokenType)
        result = BadStringArg(ServiceKey, ServiceName, kTokenType, nullptr);
    if (!Value)
        result = BadStringArg(ServiceKey, ServiceName, "StringValue", nullptr);
    if (!result)
        return 0;

    const TokenSpec *spec = nullptr;
    uint32_t ordinal = 0;
    for (size_t p = 0; !spec;) {
        const Segment segment = Format_Next(ServiceKey, reg->Format, p);
        if (segment.What == Segment::kEnd)
            break;
        // The order of the tests counts: ordinal goes up for "#" tokens only. In "#Pin at #Port"
        // with one constant bound, Pin compares 0 with 1 and Port 1 with 1, so Port is the next to
        // bind.
        if (segment.What == Segment::kToken && segment.Delim == '#' && ordinal++ == reg->Bound)
            spec = segment.Spec;
        p = segment.Next;
    }
    const std::string shown = ValueText(Kind, *Value);
    // Reached when all constants are bound already or the format has none. A bound constant cannot
    // be changed; the message has to be released and registered anew.
    if (!spec || reg->Bound >= reg->Constants.size()) {
        tvxi_Message_Send(kError, kOther, 112, 3, ServiceKey, ServiceName, TokenType,
                          "<no token expected>", shown.c_str());
        return 0;
    }
    // The kind is tested before the name, the other way round than for tokens. A bind that is
    // wrong in both gets message 110 here and 112 there.
    if (spec->Kind != Kind) {
        tvxi_Message_Send(kError, kOther, 110, 3, ServiceKey, ServiceName, TokenType,
                          BindConstFuncs[spec->Kind], shown.c_str());
        return 0;
    }
    if (tvxi_String_CaseCmp(spec->Name, TokenType) != 0) {
        tvxi_Message_Send(kError, kOther, 112, 3, ServiceKey, ServiceName, TokenType, spec->Name,
                          shown.c_str());
        return 0;
    }
    // Copies the value and moves on to the next constant. Messages already being composed keep
    // their own copy of the list and do not see it.
    reg->Constants[reg->Bound++] = *Value;
    return 1;
}

int MessageService_GetReqTokenCount(uint32_t ServiceKey, uint32_t *TokenCount)
{
    if (!TokenCount)
        return BadStringArg(ServiceKey, kGetReqTokenCount, "TokenCount", nullptr);
    *TokenCount = 0;
    // A key that owns no open message gets a count of 0 and success, not a complaint.
    if (!Msg_OwnedBy(ServiceKey))
        return 1;
    // Counts from the current position with a local index, so the message does not move. Code 72
    // gives 5 right after the send and 4 after the first bind. "#" constants and Continue tokens
    // still ahead are counted too.
    for (size_t p = Msg.Position;;) {
        const Segment segment = Format_Next(ServiceKey, Msg.Format, p);
        if (segment.What == Segment::kEnd)
            break;
        if (segment.What == Segment::kToken)
            ++*TokenCount;
        p = segment.Next;
    }
    return 1;
}

int MessageService_GetNextReqToken(uint32_t ServiceKey, const char **TokenType, const char **TokenDelim)
{
    // Both outputs get defaults before the checks, so after a failure the caller finds a null name
    // and "%".
    if (TokenType)
        *TokenType = nullptr;
    if (TokenDelim)
        *TokenDelim = "%";
    int result = 1;
    if (!TokenType)
        result = BadStringArg(ServiceKey, kGetNextReqToken, kTokenType, nullptr);
    if (!TokenDelim)
        result = BadStringArg(ServiceKey, kGetNextReqToken, "TokenDelim", nullptr);
    if (!result)
        return 0;
    if (Msg_OwnedBy(ServiceKey)) {
        // Looks ahead without moving the message, so asking again gives the same token.
        const Segment token = Format_NextToken(ServiceKey, Msg.Format, Msg.Position);
        if (token.What == Segment::kToken) {
            *TokenType = token.Spec->Name;
            *TokenDelim = token.Delim == '#' ? "#" : "%";
            return 1;
        }
    }
    // The same complaint covers a message that is not the caller's, no open message and a format
    // with no token left.
    tvxi_Message_Send(kError, kOther, 111, 3, ServiceKey);
    return 0;
}

Cell SignedCell(int32_t Value)
{
    Cell cell;
    cell.Signed = Value;
    return cell;
}

Cell NumericCell(uint32_t High, uint32_t Low)
{
    Cell cell;
    cell.High = High;
    cell.Low = Low;
    return cell;
}

Cell StringCell(const char *Text)
{
    Cell cell;
    // A std::string cannot be made from a null pointer, so null becomes an empty text. Where the
    // difference matters, the callers test the pointer themselves.
    if (Text)
        cell.Text = Text;
    return cell;
}

} // namespace

// ---- Session side ----

void tvxi_MessageService_ModelRelease(uint32_t ModelId)
{
    TVX_SHARED_ENTER("tvxi_MessageService_ModelRelease", "(%#x)\n", ModelId);
    // A message left open by Continue is reported as lost too. Messages the model registered stay,
    // since the registry does not know their owner.
    if (Msg_OwnedBy(ModelId))
        Msg_Interrupt(ModelId, "tvk_Model_Release");
    TVX_SHARED_EXIT("tvxi_MessageService_ModelRelease", "(XX)\n");
}

void tvxi_MessageService_SessionRelease()
{
    TVX_SHARED_ENTER("tvxi_MessageService_SessionRelease", "()\n");
    // Drops all registrations, and with them the texts that GetRegistration handed out for them.
    Registered = Registry{};
    // The count goes on over the reset. Starting from 0 again could bring back a number that a
    // caller waiting for a time unit still holds, and the reset would go unnoticed.
    const uint64_t generation = Msg.Generation + 1;
    // An open message is dropped without message 109, unlike at the release of a model.
    Msg = Composition{};
    Msg.Generation = generation;
    IterateCursor = 0;
    TVX_SHARED_EXIT("tvxi_MessageService_SessionRelease", "()\n");
}

// An unknown or released code counts as an error, so the caller gets a usable severity in each
// case.
uint32_t tvxi_MessageService_GetSeverity(uint32_t MessageCode)
{
    if (const PredefinedMsg *row = Predefined_Find(MessageCode))
        return row->Severity;
    if (const Registration *reg = Registered_Find(MessageCode))
        return reg->Severity;
    return TVX_SEVERITY_ERROR;
}

// ---- Services ----

int txvr_Message_Register(uint32_t ServiceKey, const char *MessageName, uint32_t MessageSeverity,
                          uint32_t MessageType, const char *MessageFormat, uint32_t *MessageCode)
{
    return MessageService_Call(
        ServiceKey, kRegister, "tvxi_MessageService_Register",
        [&] {
            return tvxi_String_Printf("(%#x, '%s', %#x, %#x, '%s', %p)\n", ServiceKey, tvxi_Text(MessageName),
                           MessageSeverity, MessageType, tvxi_Text(MessageFormat), static_cast<void *>(MessageCode));
        },
        [&] {
            return MessageService_Register(ServiceKey, MessageName, MessageSeverity, MessageType, MessageFormat,
                                           MessageCode);
        },
        [&](int Result) {
            // The lambdas capture by reference and this one runs after the body, so the record
            // holds the new code, or 0 when the call was refused.
            tvxi_MLog_Write("SMR '%s',%#x,%#x,'%s',%#x%s\n", LogText(MessageName), MessageSeverity, MessageType,
                            LogText(MessageFormat), MessageCode ? *MessageCode : 0, tvxi_MLog_Mark(Result));
        },
        [&](int Result) {
            // "XX" stands in for the plain inputs, which the enter line has already shown; the
            // outputs and the result appear with their values.
            return tvxi_String_Printf("(XX, XX, XX, XX, XX, %#x) %u\n", MessageCode ? *MessageCode : 0, unsigned(Result));
        });
}

int txvr_Message_ReleaseRegister(uint32_t ServiceKey, uint32_t MessageCode)
{
    return MessageService_Call(
        ServiceKey, kReleaseRegister, "tvxi_MessageService_ReleaseRegister",
        [&] { return tvxi_String_Printf("(%#x, %#x)\n", ServiceKey, MessageCode); },
        [&] { return MessageService_ReleaseRegister(ServiceKey, MessageCode); },
        [&](int Result) { tvxi_MLog_Write("SMRR %#x%s\n", MessageCode, tvxi_MLog_Mark(Result)); },
        [&](int Result) { return tvxi_String_Printf("(XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_SetFormatFlags(uint32_t ServiceKey, uint32_t MessageCode, uint32_t Enable,
                                uint32_t FormatFlags)
{
    return MessageService_Call(
        ServiceKey, kSetFormatFlags, "tvxi_MessageService_SetFormatFlags",
        [&] { return tvxi_String_Printf("(%#x, %#x, %u, %#x)\n", ServiceKey, MessageCode, Enable, FormatFlags); },
        [&] { return MessageService_SetFormatFlags(ServiceKey, MessageCode, Enable, FormatFlags); },
        [&](int Result) { tvxi_MLog_Write("SMSFF %#x,%u,%#x%s\n", MessageCode, Enable, FormatFlags, tvxi_MLog_Mark(Result)); },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_GetRegistration(uint32_t ServiceKey, uint32_t MessageCode, const char **MessageName,
                                 uint32_t *MessageSeverity, uint32_t *MessageType,
                                 const char **MessageFormat, uint32_t *FormatFlags)
{
    // What was handed out: outputs not asked for show as none.
    RegistrationView shown;
    return MessageService_Call(
        ServiceKey, kGetRegistration, "tvxi_MessageService_GetRegistration",
        [&] {
            return tvxi_String_Printf("(%#x, %#x, %p, %p, %p, %p, %p)\n", ServiceKey, MessageCode,
                           static_cast<void *>(MessageName), static_cast<void *>(MessageSeverity),
                           static_cast<void *>(MessageType), static_cast<void *>(MessageFormat),
                           static_cast<void *>(FormatFlags));
        },
        [&] {
            // A local view is filled first, so for an unknown code the caller's outputs remain
            // untouched.
            RegistrationView view;
            if (!MessageService_GetRegistration(ServiceKey, MessageCode, view))
                return 0;
            // Each output may be null and is then skipped. The chained assignment also fills
            // shown, from which the log and the exit line are written.
            if (MessageName)
                *MessageName = shown.Name = view.Name;
            if (MessageSeverity)
                *MessageSeverity = shown.Severity = view.Severity;
            if (MessageType)
                *MessageType = shown.Type = view.Type;
            if (MessageFormat)
                *MessageFormat = shown.Format = view.Format;
            if (FormatFlags)
                *FormatFlags = shown.FormatFlags = view.FormatFlags;
            return 1;
        },
        [&](int Result) {
            tvxi_MLog_Write("SMGR %#x,'%s',%#x,%#x,'%s',%#x%s\n", MessageCode, LogText(shown.Name), shown.Severity,
                            shown.Type, LogText(shown.Format), shown.FormatFlags, tvxi_MLog_Mark(Result));
        },
        [&](int Result) {
            return tvxi_String_Printf("(XX, XX, '%s', %#x, %#x, '%s', %#x) %u\n", tvxi_Text(shown.Name), shown.Severity,
                           shown.Type, tvxi_Text(shown.Format), shown.FormatFlags, unsigned(Result));
        });
}

int txvr_Message_IterateAll(uint32_t ServiceKey, uint32_t *MessageCode)
{
    uint32_t code = TVX_MODEL_NONE;
    return MessageService_Call(
        ServiceKey, kIterateAll, "tvxi_MessageService_IterateAll",
        [&] { return tvxi_String_Printf("(%#x, %p)\n", ServiceKey, static_cast<void *>(MessageCode)); },
        [&] {
            // A null pointer does not fail: it sets the iteration back to the start, and code
            // keeps its end mark for the log.
            if (MessageCode)
                *MessageCode = code = MessageService_IterateNext();
            else
                IterateCursor = 0;
            return 1;
        },
        [&](int) { tvxi_MLog_Write("SMIA %#x\n", code); },
        [&](int Result) { return tvxi_String_Printf("(XX, %#x) %u\n", code, unsigned(Result)); });
}

int txvr_Message_Send(uint32_t ServiceKey, uint32_t MessageCode)
{
    return MessageService_Call(
        ServiceKey, kSend, "tvxi_MessageService_Send",
        [&] { return tvxi_String_Printf("(%#x, %#x)\n", ServiceKey, MessageCode); },
        [&] { return MessageService_Send(ServiceKey, MessageCode); },
        [&](int Result) { tvxi_MLog_Write("SMS %#x%s\n", MessageCode, tvxi_MLog_Mark(Result)); },
        [&](int Result) { return tvxi_String_Printf("(XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_GetReqTokenCount(uint32_t ServiceKey, uint32_t *TokenCount)
{
    // Read after the body has set the count. A null pointer shows as 0 in the log and the exit
    // line.
    auto count = [&] { return TokenCount ? *TokenCount : 0; };
    return MessageService_Call(
        ServiceKey, kGetReqTokenCount, "tvxi_MessageService_GetReqTokenCount",
        [&] { return tvxi_String_Printf("(%#x, %p)\n", ServiceKey, static_cast<void *>(TokenCount)); },
        [&] { return MessageService_GetReqTokenCount(ServiceKey, TokenCount); },
        [&](int Result) { tvxi_MLog_Write("SMGRTC %u%s\n", count(), tvxi_MLog_Mark(Result)); },
        [&](int Result) { return tvxi_String_Printf("(XX, %u) %u\n", count(), unsigned(Result)); });
}

int txvr_Message_GetNextReqToken(uint32_t ServiceKey, const char **TokenType, const char **TokenDelim)
{
    auto name = [&] { return TokenType ? *TokenType : nullptr; };
    // Used after the body only, which has by then stored a delimiter if the pointer is not null;
    // the log can therefore take its first character.
    auto delim = [&] { return TokenDelim ? *TokenDelim : "%"; };
    return MessageService_Call(
        ServiceKey, kGetNextReqToken, "tvxi_MessageService_GetNextReqToken",
        [&] {
            return tvxi_String_Printf("(%#x, %p, %p)\n", ServiceKey, static_cast<void *>(TokenType),
                           static_cast<void *>(TokenDelim));
        },
        [&] { return MessageService_GetNextReqToken(ServiceKey, TokenType, TokenDelim); },
        [&](int Result) { tvxi_MLog_Write("SMGNRT '%s',%c%s\n", LogText(name()), delim()[0], tvxi_MLog_Mark(Result)); },
        [&](int Result) { return tvxi_String_Printf("(XX, '%s', '%s') %u\n", tvxi_Text(name()), delim(), unsigned(Result)); });
}

int txvr_Message_BindSignedConstant(uint32_t ServiceKey, uint32_t MessageCode, const char *TokenType,
                                    int32_t Value)
{
    const char *const kName = "txvr_Message_BindSignedConstant";
    return MessageService_Call(
        ServiceKey, kName, "tvxi_MessageService_BindSignedConstant",
        [&] { return tvxi_String_Printf("(%#x, %#x, '%s', %d)\n", ServiceKey, MessageCode, tvxi_Text(TokenType), Value); },
        [&] {
            const Cell cell = SignedCell(Value);
            // The token name is not tested here, because MessageService_BindConstant reports a
            // null name together with the other bad arguments.
            return MessageService_BindConstant(ServiceKey, kName, kSigned, MessageCode, TokenType, &cell);
        },
        [&](int Result) {
            tvxi_MLog_Write("SMBSiC %#x,'%s',%d%s\n", MessageCode, LogText(TokenType), Value, tvxi_MLog_Mark(Result));
        },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_BindNumericConstant(uint32_t ServiceKey, uint32_t MessageCode, const char *TokenType,
                                     uint32_t ValueHigh, uint32_t ValueLow)
{
    const char *const kName = "txvr_Message_BindNumericConstant";
    return MessageService_Call(
        ServiceKey, kName, "tvxi_MessageService_BindNumericConstant",
        [&] {
            return tvxi_String_Printf("(%#x, %#x, '%s', %u, %u)\n", ServiceKey, MessageCode, tvxi_Text(TokenType), ValueHigh,
                           ValueLow);
        },
        [&] {
            // The two words are kept apart and are joined, if needed, when the value is rendered.
            const Cell cell = NumericCell(ValueHigh, ValueLow);
            return MessageService_BindConstant(ServiceKey, kName, kNumeric, MessageCode, TokenType, &cell);
        },
        [&](int Result) {
            tvxi_MLog_Write("SMBNC %#x,'%s',%u,%u%s\n", MessageCode, LogText(TokenType), ValueHigh, ValueLow,
                            tvxi_MLog_Mark(Result));
        },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX, XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_BindStringConstant(uint32_t ServiceKey, uint32_t MessageCode, const char *TokenType,
                                    const char *StringValue)
{
    const char *const kName = "txvr_Message_BindStringConstant";
    return MessageService_Call(
        ServiceKey, kName, "tvxi_MessageService_BindStringConstant",
        [&] {
            return tvxi_String_Printf("(%#x, %#x, '%s', '%s')\n", ServiceKey, MessageCode, tvxi_Text(TokenType),
                           tvxi_Text(StringValue));
        },
        [&] {
            const Cell cell = StringCell(StringValue);
            // The null pointer is passed on as a missing value, while an empty string is a valid
            // value and binds as empty text.
            return MessageService_BindConstant(ServiceKey, kName, kString, MessageCode, TokenType,
                                               StringValue ? &cell : nullptr);
        },
        [&](int Result) {
            tvxi_MLog_Write("SMBStC %#x,'%s','%s'%s\n", MessageCode, LogText(TokenType), LogText(StringValue),
                            tvxi_MLog_Mark(Result));
        },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_BindSignedToken(uint32_t ServiceKey, const char *TokenType, int32_t Value)
{
    const char *const kName = "txvr_Message_BindSignedToken";
    return MessageService_Call(
        ServiceKey, kName, "tvxi_MessageService_BindSignedToken",
        [&] { return tvxi_String_Printf("(%#x, '%s', %d)\n", ServiceKey, tvxi_Text(TokenType), Value); },
        [&] {
            // Tested here because MessageService_BindToken compares the name without a null test
            // of its own. A refused name leaves the open message as it was.
            if (!TokenType)
                return BadStringArg(ServiceKey, kName, kTokenType, nullptr);
            return MessageService_BindToken(ServiceKey, kName, kSigned, TokenType, SignedCell(Value));
        },
        [&](int Result) { tvxi_MLog_Write("SMBSiT '%s',%d%s\n", LogText(TokenType), Value, tvxi_MLog_Mark(Result)); },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_BindNumericToken(uint32_t ServiceKey, const char *TokenType, uint32_t ValueHigh,
                                  uint32_t ValueLow)
{
    const char *const kName = "txvr_Message_BindNumericToken";
    return MessageService_Call(
        ServiceKey, kName, "tvxi_MessageService_BindNumericToken",
        [&] { return tvxi_String_Printf("(%#x, '%s', %u, %u)\n", ServiceKey, tvxi_Text(TokenType), ValueHigh, ValueLow); },
        [&] {
            if (!TokenType)
                return BadStringArg(ServiceKey, kName, kTokenType, nullptr);
            // Both words travel in one cell; whether they mean a time, a frequency or a plain
            // number follows from the token and not from this call.
            return MessageService_BindToken(ServiceKey, kName, kNumeric, TokenType, NumericCell(ValueHigh, ValueLow));
        },
        [&](int Result) {
            tvxi_MLog_Write("SMBNT '%s',%u,%u%s\n", LogText(TokenType), ValueHigh, ValueLow, tvxi_MLog_Mark(Result));
        },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX, XX) %u\n", unsigned(Result)); });
}

int txvr_Message_BindStringToken(uint32_t ServiceKey, const char *TokenType, const char *StringValue)
{
    const char *const kName = "txvr_Message_BindStringToken";
    return MessageService_Call(
        ServiceKey, kName, "tvxi_MessageService_BindStringToken",
        [&] { return tvxi_String_Printf("(%#x, '%s', '%s')\n", ServiceKey, tvxi_Text(TokenType), tvxi_Text(StringValue)); },
        [&] {
            // Both pointers are tested before returning, so a call with two null pointers reports
            // both.
            int result = 1;
            if (!TokenType)
                result = BadStringArg(ServiceKey, kName, kTokenType, nullptr);
            if (!StringValue)
                result = BadStringArg(ServiceKey, kName, "StringValue", nullptr);
            if (!result)
                return 0;
            return MessageService_BindToken(ServiceKey, kName, kString, TokenType, StringCell(StringValue));
        },
        [&](int Result) {
            tvxi_MLog_Write("SMBStT '%s','%s'%s\n", LogText(TokenType), LogText(StringValue), tvxi_MLog_Mark(Result));
        },
        [&](int Result) { return tvxi_String_Printf("(XX, XX, XX) %u\n", unsigned(Result)); });
}
