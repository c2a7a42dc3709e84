// Command: the session command language.
//
// Owns the command table, the parser of command lines and the recorded `model_trace`
// commands.  Offers the runners of one line and of a ";"-separated list (KVL_COMMAND),
// and the public tvx_Session_Command and tvx_Model_Command.  Session commands switch
// bits of the session flag word; library model commands call the public model
// functions; unknown keywords of a model command go to the model's own command entry.
// Every refused command is reported with a message; no command ends the session.  A word
// of the command that a message echoes shows its control bytes as '?', so that a line
// from KVL_COMMAND cannot steer the terminal that shows the message.

#include "Command.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Frame.h"
#include "MemMgmt.h"
#include "Session.h"
#include "Standards.h"
#include "Template.h"
#include "VxTrace.h"
#include "subs_quote.h"
#include "tvx.h"

namespace {

constexpr size_t kLineBufferSize = 1024;
constexpr uint32_t kMaxWords = 100;

enum CommandScope : uint8_t {
    kScopeSession = 0,  // a session command
    kScopeModel = 1,    // a model command the library runs itself
    kScopeRecorded = 2, // a session command recorded for later templates
};

enum CountRule : uint8_t {
    kExactly,  // the words after the keyword number exactly the count
    kMoreThan, // more than the count
};

struct CommandRow;
// (row, word count, words, model id for scope 1 else 0); word 0 is the keyword.
using CommandHandler = void (*)(const CommandRow &Row, uint32_t Count, char **Words, uint32_t ModelId);

struct CommandRow {
    const char *Keyword;
    CommandHandler Handler;
    CountRule Rule;
    uint32_t ArgumentCount;
    CommandScope Scope;
    uint32_t Mask; // the flag bits of an on/off switch
};

// One recorded `model_trace` command.
struct TraceCommand {
    bool Used;
    std::string Model; // a model name or "all"
    std::string What;  // "all", "interface" or "bootstrap"
    bool On;
};

std::vector<TraceCommand> TraceCmds;

void Command_Error(uint32_t Code, ...)
{
    va_list args;
    va_start(args, Code);
    tvxi_Message_SendV(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, Code, 0, TVX_MODEL_NONE, args);
    va_end(args);
}

// Flags with Mask set for "on", cleared for "off"; any other word queues message 47 and
// leaves the flags as they are.
uint32_t Cmd_GetOnOffArg(const char *Command, const char *Argument, uint32_t Flags, uint32_t Mask)
{
    if (tvxi_String_CaseCmp(Argument, "on") == 0)
        return Flags | Mask;
    if (tvxi_String_CaseCmp(Argument, "off") == 0)
        return Flags & ~Mask;
    Command_Error(47, Command, subs_quote(Argument).c_str());
    return Flags;
}

void Command_PassToModel(uint32_t ModelId, uint32_t Count, char **Words)
{
    if (!tvxi_Model_InUse(ModelId))
        return;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    TVK_ENTRY(model.CallVector, tvk_Model_Command)(model.ModelData, Count, Words);
}

// ---- Handlers --------------------------------------------------------------------------

// debug, model_debug, statistics, trace, trace_shared, trace_private, trace_path,
// TracePath, Verbose: the row's bit on or off.
void Cmd_Switch(const CommandRow &Row, uint32_t, char **Words, uint32_t)
{
    tvxi_Session_Flags = Cmd_GetOnOffArg(Words[0], Words[1], tvxi_Session_Flags, Row.Mask);
}

// profile, profile_shared, profile_private.
void Cmd_Profile(const CommandRow &Row, uint32_t, char **Words, uint32_t)
{
    tvxi_Profile_SetFlags(Cmd_GetOnOffArg(Words[0], Words[1], tvxi_Session_Flags, Row.Mask));
}

// The word is decoded once per bit, so a bad word is reported twice.
void Cmd_DebugInternal(const CommandRow &, uint32_t, char **Words, uint32_t)
{
    uint32_t flags = Cmd_GetOnOffArg(Words[0], Words[1], tvxi_Session_Flags, kFlagDebugInternal);
    tvxi_Session_Flags = Cmd_GetOnOffArg(Words[0], Words[1], flags, kFlagHeapChecks);
}

void Cmd_DisplayHeap(const CommandRow &, uint32_t, char **, uint32_t)
{
    if (tvxi_Session_Flags & kFlagHeapChecks)
        tvxi_MemMgmt_PrintBlockList();
    else
        Command_Error(0, "Execute 'DEBUG_INTERNAL ON' before starting session and before executing "
                         "'DISPLAY_HEAP'");
}

void Cmd_DumpMemory(const CommandRow &, uint32_t, char **Words, uint32_t ModelId)
{
    tvx_Model_DumpMemory(ModelId, Words[1]);
}

// Word 1 is a decimal number (-1 when it is not one).
void Cmd_Generic(const CommandRow &, uint32_t, char **Words, uint32_t)
{
    char *end = nullptr;
    long number = std::strtol(Words[1], &end, 10);
    if (end == Words[1] || *end != '\0' || number < INT32_MIN || number > INT32_MAX)
        number = -1;
    tvxi_Session_SetGeneric(static_cast<int32_t>(number), Words[2], Words[3]);
}

void Cmd_ModelTrace(const CommandRow &, uint32_t, char **Words, uint32_t)
{
    const bool on = Cmd_GetOnOffArg(Words[0], Words[3], 0, 1) != 0;
    TraceCmds.push_back({false, Words[1], Words[2], on});
}

void Cmd_ReportStatus(const CommandRow &, uint32_t, char **, uint32_t ModelId) { tvx_Model_Report(ModelId); }

// Checking is bit 0x1 of the model's mode for all constraints (-1); the mode is written
// only when it changes.
void Cmd_SetConstraints(const CommandRow &, uint32_t, char **Words, uint32_t ModelId)
{
    constexpr uint32_t kAllConstraints = 0xFFFFFFFFu;
    uint32_t mode = 0;
    tvx_Constraint_GetMode(ModelId, kAllConstraints, &mode);
    const uint32_t wanted = Cmd_GetOnOffArg(Words[0], Words[1], mode, 1);
    if (wanted != mode)
        tvx_Constraint_SetMode(ModelId, kAllConstraints, wanted);
}

// The name holds for the next opening of the log file; the model hears of it too.
void Cmd_SetLogFile(const CommandRow &, uint32_t Count, char **Words, uint32_t ModelId)
{
    tvxi_MLogFileName_Set(Words[1]);
    Command_PassToModel(ModelId, Count, Words);
}

// The model gets "on" or "off" as word 1; a bad word counts as "off".
void Cmd_TraceEvents(const CommandRow &, uint32_t Count, char **Words, uint32_t ModelId)
{
    static char on[] = "on", off[] = "off";
    Words[1] = Cmd_GetOnOffArg(Words[0], Words[1], 0, 1) ? on : off;
    Command_PassToModel(ModelId, Count, Words);
}

// Bit 0x80 records that the command was given at all, whatever its word.
void Cmd_TraceTimeFile(const CommandRow &, uint32_t, char **Words, uint32_t)
{
    tvxi_Session_Flags = Cmd_GetOnOffArg(Words[0], Words[1], tvxi_Session_Flags | kFlagTraceTimeFileGiven,
                                         kFlagTraceTimeFileOn);
}

// In the order of tvxi_String_CaseCmp, which the binary search needs.
constexpr CommandRow CommandTable[] = {
    {"debug", Cmd_Switch, kExactly, 1, kScopeSession, kFlagDebug},
    {"debug_internal", Cmd_DebugInternal, kExactly, 1, kScopeSession, kFlagDebugInternal | kFlagHeapChecks},
    {"display_heap", Cmd_DisplayHeap, kExactly, 0, kScopeSession, 0},
    {"DumpMemory", Cmd_DumpMemory, kExactly, 1, kScopeModel, 0},
    {"generic", Cmd_Generic, kExactly, 3, kScopeSession, 0},
    {"model_debug", Cmd_Switch, kExactly, 1, kScopeSession, kFlagModelDebug},
    {"model_trace", Cmd_ModelTrace, kExactly, 3, kScopeRecorded, 0},
    {"profile", Cmd_Profile, kExactly, 1, kScopeSession, kFlagProfile},
    {"profile_private", Cmd_Profile, kExactly, 1, kScopeSession, kFlagProfilePrivate},
    {"profile_shared", Cmd_Profile, kExactly, 1, kScopeSession, kFlagProfileShared},
    {"reportstatus", Cmd_ReportStatus, kExactly, 0, kScopeModel, 0},
    {"SetConstraints", Cmd_SetConstraints, kExactly, 1, kScopeModel, 0},
    {"SetLogFile", Cmd_SetLogFile, kExactly, 1, kScopeModel, 0},
    {"statistics", Cmd_Switch, kExactly, 1, kScopeSession, kFlagStatistics},
    {"trace", Cmd_Switch, kExactly, 1, kScopeSession, kFlagTrace},
    {"trace_path", Cmd_Switch, kExactly, 1, kScopeSession, kFlagTracePath},
    {"trace_private", Cmd_Switch, kExactly, 1, kScopeSession, kFlagTracePrivate},
    {"trace_shared", Cmd_Switch, kExactly, 1, kScopeSession, kFlagTraceShared},
    {"TraceEvents", Cmd_TraceEvents, kExactly, 1, kScopeModel, 0},
    {"TracePath", Cmd_Switch, kExactly, 1, kScopeSession, kFlagTracePath},
    {"TraceTimeFile", Cmd_TraceTimeFile, kExactly, 1, kScopeSession, 0},
    {"Verbose", Cmd_Switch, kExactly, 1, kScopeSession, kFlagVerbose},
};

constexpr int FoldedCompare(const char *A, const char *B)
{
    for (;; ++A, ++B) {
        char a = (*A >= 'A' && *A <= 'Z') ? static_cast<char>(*A - 'A' + 'a') : *A;
        char b = (*B >= 'A' && *B <= 'Z') ? static_cast<char>(*B - 'A' + 'a') : *B;
        if (a != b || a == '\0')
            return static_cast<unsigned char>(a) - static_cast<unsigned char>(b);
    }
}

constexpr bool CommandTableIsSorted()
{
    for (size_t i = 1; i < std::size(CommandTable); ++i)
        if (FoldedCompare(CommandTable[i - 1].Keyword, CommandTable[i].Keyword) >= 0)
            return false;
    return true;
}

static_assert(std::size(CommandTable) == 22, "the 22 keywords of the command language");
static_assert(CommandTableIsSorted(), "the binary search needs the table in folded order");

int Cmd_Compare(const char *Keyword, const CommandRow &Row) { return tvxi_String_CaseCmp(Keyword, Row.Keyword); }

const CommandRow *Cmd_Lookup(const char *Keyword)
{
    size_t low = 0, high = std::size(CommandTable);
    while (low < high) {
        size_t middle = (low + high) / 2;
        int order = Cmd_Compare(Keyword, CommandTable[middle]);
        if (order == 0)
            return &CommandTable[middle];
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits Buffer in place into words separated by white space.  Every word is counted;
// the first kMaxWords are stored.
uint32_t Cmd_Parse(char *Buffer, char **Words)
{
    uint32_t count = 0;
    char *p = Buffer;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (*p == '\0')
            return count;
        if (count < kMaxWords)
            Words[count] = p;
        ++count;
        while (*p && !IsBlank(*p))
            ++p;
        if (*p)
            *p++ = '\0';
    }
}

// A recorded `model_trace` names a template by "all", by the host's name for the model
// or by the model's own name.
bool Command_NamesTemplate(const char *Model, const char *LogicalName, const char *PhysicalName)
{
    for (const char *name : {"all", LogicalName, PhysicalName}) {
        if (name && tvxi_String_CaseCmp(Model, name) == 0)
            return true;
    }
    return false;
}

// The template trace bits of a `model_trace` part; none for an unknown part.
uint32_t Command_TraceBits(const char *What)
{
    static const struct {
        const char *Word;
        uint32_t Bits;
    } kParts[] = {
        {"all", kTemplateTraceBootstrap | kTemplateTraced},
        {"interface", kTemplateTraced},
        {"bootstrap", kTemplateTraceBootstrap},
    };
    for (const auto &part : kParts) {
        if (tvxi_String_CaseCmp(What, part.Word) == 0)
            return part.Bits;
    }
    return 0;
}

bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

} // namespace

void tvxi_Command_Execute(uint32_t ModelId, const char *Line)
{
    if (!Line)
        return;
    if (std::strlen(Line) >= kLineBufferSize) {
        Command_Error(55);
        return;
    }
    char buffer[kLineBufferSize];
    std::strcpy(buffer, Line);
    char *words[kMaxWords];
    const uint32_t count = Cmd_Parse(buffer, words);
    if (count == 0)
        return;
    const uint32_t stored = count < kMaxWords ? count : kMaxWords;
    const CommandRow *row = Cmd_Lookup(words[0]);
    const bool sessionCommand = ModelId == TVX_MODEL_NONE;
    if (!row) {
        if (sessionCommand)
            Command_Error(3, subs_quote(words[0]).c_str());
        else
            Command_PassToModel(ModelId, stored, words);
        return;
    }
    const uint32_t after = count - 1;
    const bool countOk = row->Rule == kExactly ? after == row->ArgumentCount : after > row->ArgumentCount;
    if (!countOk) {
        Command_Error(46, row->Rule == kExactly ? "exactly" : "greater than", static_cast<int>(row->ArgumentCount),
                      words[0], static_cast<int>(after));
        return;
    }
    if (row->Scope == kScopeModel && sessionCommand) {
        Command_Error(91, words[0]);
        return;
    }
    if (row->Scope != kScopeModel && !sessionCommand) {
        Command_Error(119, words[0]);
        return;
    }
    row->Handler(*row, stored, words, row->Scope == kScopeModel ? ModelId : 0);
}

void tvxi_Command_Loop(const char *Text)
{
    if (!Text)
        return;
    if (std::strlen(Text) >= kLineBufferSize) {
        Command_Error(55);
        return;
    }
    std::string copy = Text;
    size_t start = 0;
    while (start < copy.size()) {
        while (start < copy.size() && copy[start] != ';' && !IsLetterOrDigit(copy[start]))
            ++start;
        size_t end = copy.find(';', start);
        if (end == std::string::npos)
            end = copy.size();
        if (end > start)
            tvxi_Command_Execute(TVX_MODEL_NONE, copy.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void tvxi_Command_ReadEnvVar()
{
    if (const char *commands = std::getenv("KVL_COMMAND"))
        tvxi_Command_Loop(commands);
}

void tvxi_Command_ExecuteOnTemplate(const char *LogicalName, uint32_t *TraceFlags, std::string *CommandText,
                                    const char *PhysicalName)
{
    CommandText->clear();
    for (TraceCommand &command : TraceCmds) {
        if (!Command_NamesTemplate(command.Model.c_str(), LogicalName, PhysicalName))
            continue;
        command.Used = true;
        *CommandText += "model_trace " + command.Model + " " + command.What + (command.On ? " on;" : " off;");
        if (*TraceFlags & kTemplateTraceFailed)
            continue;
        const uint32_t bits = Command_TraceBits(command.What.c_str());
        *TraceFlags = command.On ? (*TraceFlags | bits) : (*TraceFlags & ~bits);
    }
}

void tvxi_Command_VerifyAllUsed()
{
    for (size_t i = 0; i < TraceCmds.size(); ++i) {
        if (TraceCmds[i].Used)
            continue;
        tvxi_Message_Send(TVX_SEVERITY_NOTE, TVX_MSGTYPE_OTHER, 105, 0, TVX_MODEL_NONE,
                          subs_quote(TraceCmds[i].Model).c_str(), "used in simulation");
        for (size_t j = i; j < TraceCmds.size(); ++j)
            if (tvxi_String_CaseCmp(TraceCmds[j].Model.c_str(), TraceCmds[i].Model.c_str()) == 0)
                TraceCmds[j].Used = true;
    }
}

void tvxi_Command_Release() { TraceCmds.clear(); }

// ---- Public command functions ----------------------------------------------------------

int tvx_Session_Command(const char *CommandText)
try {
    // The command runs before the trace lines, so that `trace on` traces its own call and
    // `trace off` does not.
    if (CommandText && (tvxi_Session_IsEnded() || tvxi_Session_IsValidContext(TVX_CONTEXT(tvx_Session_Command))))
        tvxi_Command_Execute(TVX_MODEL_NONE, CommandText);
    TVX_FRAME_ENTER("tvx_Session_Command", "('%s')\n", tvxi_Text(CommandText));
    TVX_FRAME_EXIT("tvx_Session_Command", "(XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_Command(uint32_t ModelId, const char *CommandLine)
try {
    TVX_FRAME_ENTER("tvx_Model_Command", "(%#x, '%s')\n", ModelId, tvxi_Text(CommandLine));
    const Context &context = TVX_CONTEXT(tvx_Model_Command);
    if (tvxi_Model_IsValidContext(ModelId, context)) {
        if (ModelId != TVX_MODEL_ALL)
            tvxi_Command_Execute(ModelId, CommandLine);
        else if (tvxi_Model_AllowAll(context))
            tvxi_Model_ForEachInUse([CommandLine](uint32_t id) { tvx_Model_Command(id, CommandLine); });
    }
    TVX_FRAME_EXIT("tvx_Model_Command", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
