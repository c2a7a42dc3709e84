// Stream: the command-stream queries.
//
// Owns the twelve public functions that walk a model's command streams, their commands
// and their arguments.  Each runs the public call frame and its protocol check, checks a
// stream index against the model's stream table, then walks down through the tables the
// model joins on demand: the commands of a stream, the arguments of a command.  Command
// and argument indices are the model's to check.  The joined tables are never released
// here: their lifetime is the model's choice.
//
// Reads at the command and argument levels hand the host what the model wrote, whatever
// the entry answers; reads at the stream level copy a value only when the entry succeeds.

#include <cstdint>

#include "Frame.h"
#include "ModelMap.h"
#include "Standards.h"
#include "tvx.h"

namespace {

// Names the table all queries start from: it is the parent in the command join, the table a stream
// index is checked against, and the one searched, counted and read by the stream-level functions.
constexpr char kStreams[] = "OVRAStream";

// The command table of stream StreamIndex, or null.
const char *Stream_Commands(uint32_t ModelId, uint32_t StreamIndex)
{
    // Starts as null, so a join that succeeds without setting a table also reads as "no table" to
    // the callers, which test only the pointer.
    const char *table = nullptr;
    if (!tvxi_ModelMap_Join(ModelId, "OVRACmd", kStreams, StreamIndex, &table))
        return nullptr;
    return table;
}

// The argument table of command CmdIndex of stream StreamIndex: the command table of the
// stream, then the arguments joined on it (the command table's name stands in the field
// place).  No protocol or index checks: the callers have made them.
uint32_t tvxi_OVRAArg_GetTable(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char **ArgTable)
{
    TVX_SHARED_ENTER("tvxi_OVRAArg_GetTable", "(%#x, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                     tvxi_Frame_Ptr(ArgTable));
    // For stream 2 and command 5, this first joins "OVRACmd" on row 2 of the stream table; the
    // next line then joins "OVRAArg" on row 5 of the table that came back.
    const char *commands = Stream_Commands(ModelId, StreamIndex);
    // The && keeps the second join from running without a command table, so a failed first step
    // leaves ArgTable untouched and gives 0.
    const uint32_t ok = commands && tvxi_ModelMap_Join(ModelId, "OVRAArg", commands, CmdIndex, ArgTable) ? 1 : 0;
    // The joined name is read for the trace only when both joins succeeded; otherwise ArgTable may
    // hold nothing meaningful. On success it is dereferenced, so callers must pass a real address.
    TVX_SHARED_EXIT("tvxi_OVRAArg_GetTable", "(XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(ok ? *ArgTable : nullptr),
                    ok);
    return ok;
}

// Runs Read(Table, &Result) on the command table of stream StreamIndex once the stream
// index passed its check; Result starts at Initial and keeps what the model wrote.
template <typename T, typename Reader>
T Stream_AtCommands(const char *Function, uint32_t ModelId, uint32_t StreamIndex, T Initial, Reader Read)
{
    // T is deduced from Initial alone, so callers must give it the exact type their reader's
    // pointer expects: 0u rather than 0, and a cast null pointer for texts.
    T result = Initial;
    // This check comes before the join because Stream_Commands makes none itself. Function is the
    // public function's name, handed on so that the check works under the name the host called.
    if (!tvxi_ModelMap_CheckIndex(Function, ModelId, kStreams, StreamIndex, kStreams))
        return Initial;
    // Without a command table the reader is not run and the caller gets Initial back, the same
    // value as for a refused index.
    if (const char *commands = Stream_Commands(ModelId, StreamIndex))
        Read(commands, &result);
    // The reader has no way to report failure from here: its return value is not used, so Initial
    // must be a value the host can recognise as "no answer".
    return result;
}

// The same on the argument table of command CmdIndex of the stream.
template <typename T, typename Reader>
T Stream_AtArguments(const char *Function, uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, T Initial,
                     Reader Read)
{
    // Follows the same steps as Stream_AtCommands with one more join. CmdIndex goes into that join
    // unchecked, since only the stream index is tested here.
    T result = Initial;
    const char *arguments = nullptr;
    if (!tvxi_ModelMap_CheckIndex(Function, ModelId, kStreams, StreamIndex, kStreams))
        return Initial;
    // The table name is used only after a successful return, because a failure may leave it null.
    if (tvxi_OVRAArg_GetTable(ModelId, StreamIndex, CmdIndex, &arguments))
        Read(arguments, &result);
    return result;
}

uint32_t Stream_CommandCount(uint32_t ModelId, uint32_t StreamIndex)
{
    // The row count of the joined command table is the number of commands. Every failure on the
    // way, be it a bad index, no table or a failed read, ends as 0.
    return Stream_AtCommands("tvx_OVRAStream_GetOVRACmdCount", ModelId, StreamIndex, 0u,
                             [ModelId](const char *Table, uint32_t *Count) {
                                 // The count goes through a local so that a value left behind by a
                                 // failed read is dropped and the result stays 0.
                                 uint32_t rows = 0;
                                 if (tvxi_ModelMap_ReadRowCount(ModelId, Table, &rows))
                                     *Count = rows;
                             });
}

uint32_t Stream_FindCommand(uint32_t ModelId, uint32_t StreamIndex, const char *CmdName)
{
    // One constant serves both the name check and the index check, so the two cannot report
    // different function names.
    static constexpr char kFunction[] = "tvx_OVRAStream_GetOVRACmd";
    // Runs before the stream index is looked at: a null name together with a bad index is reported
    // as the null name alone, and no join is requested from the model.
    if (!tvxi_Standards_CheckName(kFunction, "OVRACmdName", CmdName))
        return TVX_ROW_NONE;
    return Stream_AtCommands(kFunction, ModelId, StreamIndex, TVX_ROW_NONE,
                             [ModelId, CmdName](const char *Table, uint32_t *Index) {
                                 // As with the command count, only a successful read may replace
                                 // the TVX_ROW_NONE held by the result.
                                 uint32_t row = TVX_ROW_NONE;
                                 if (tvxi_ModelMap_ReadRow(ModelId, Table, CmdName, &row))
                                     *Index = row;
                             });
}

uint32_t Stream_FindArgument(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char *ArgName)
{
    static constexpr char kFunction[] = "tvx_OVRACmd_GetOVRAArg";
    // As in Stream_FindCommand, the name is tested first, so neither table is joined for a null
    // name.
    if (!tvxi_Standards_CheckName(kFunction, "OVRAArgName", ArgName))
        return TVX_ROW_NONE;
    return Stream_AtArguments(kFunction, ModelId, StreamIndex, CmdIndex, TVX_ROW_NONE,
                              [ModelId, ArgName](const char *Table, uint32_t *Index) {
                                  // Index points straight at the result and the return value is
                                  // ignored, unlike in Stream_FindCommand. Whatever the read
                                  // leaves there reaches the host, and TVX_ROW_NONE survives only
                                  // if nothing was written.
                                  tvxi_ModelMap_ReadRow(ModelId, Table, ArgName, Index);
                              });
}

const char *Stream_CommandName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex)
{
    // The cast gives T the type const char *; a bare nullptr would deduce its own type and the
    // reader's parameter would not match.
    return Stream_AtCommands("tvx_OVRACmd_GetName", ModelId, StreamIndex, static_cast<const char *>(nullptr),
                             [ModelId, CmdIndex](const char *Table, const char **Name) {
                                 // CmdIndex is the row in the stream's command table and is passed
                                 // on unchecked. The text pointer is handed out as received, with
                                 // no copy made here.
                                 tvxi_ModelMap_ReadString(ModelId, Table, "Name", CmdIndex, Name);
                             });
}

uint32_t Stream_ArgumentCount(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex)
{
    return Stream_AtArguments("tvx_OVRACmd_GetOVRAArgCount", ModelId, StreamIndex, CmdIndex, 0u,
                              [ModelId](const char *Table, uint32_t *Rows) {
                                  // Writes directly into the result, so a count left by a failed
                                  // read is returned as it is; the command count filters this case
                                  // out.
                                  tvxi_ModelMap_ReadRowCount(ModelId, Table, Rows);
                              });
}

const char *Stream_ArgumentName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex)
{
    return Stream_AtArguments("tvx_OVRAArg_GetName", ModelId, StreamIndex, CmdIndex,
                              static_cast<const char *>(nullptr),
                              [ModelId, ArgIndex](const char *Table, const char **Name) {
                                  // Here the row is the argument's position within its command,
                                  // not within the stream: the table was joined for this one
                                  // command.
                                  tvxi_ModelMap_ReadString(ModelId, Table, "Name", ArgIndex, Name);
                              });
}

// One unsigned cell of argument ArgIndex, as the model writes it.
uint32_t Stream_ArgumentNumber(const char *Function, uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex,
                               uint32_t ArgIndex, const char *Field, uint32_t Initial)
{
    // Shared by the direction and window queries, which differ only in Field and Initial. Initial
    // is what the host gets if the walk stops early or the read writes nothing.
    return Stream_AtArguments(Function, ModelId, StreamIndex, CmdIndex, Initial,
                              [ModelId, ArgIndex, Field](const char *Table, uint32_t *Value) {
                                  tvxi_ModelMap_ReadUnsigned(ModelId, Table, Field, ArgIndex, Value);
                              });
}

} // namespace

// The public functions here share one shape: trace the call, set a default, run the query only if
// the context check passes, store through the output pointer if there is one, trace the result and
// return the frame's result. The function-level try takes its handler from TVX_FRAME_GUARD, so the
// body and the macro belong together.
int tvx_Model_GetOVRAStream(uint32_t ModelId, const char *StreamName, uint32_t *StreamIndex)
try {
    TVX_FRAME_ENTER("tvx_Model_GetOVRAStream", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(StreamName),
                    tvxi_Frame_Ptr(StreamIndex));
    // Set before the context check, so a refused call still stores a defined "not found" value for
    // the host.
    uint32_t index = TVX_ROW_NONE;
    // StreamName is not tested for null here. It goes to the lookup together with the argument's
    // label, "OVRAStreamName".
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetOVRAStream)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetOVRAStream", ModelId, kStreams, StreamName, "OVRAStreamName");
    // A null output pointer is accepted: the query still runs and is traced, and only the store is
    // skipped.
    if (StreamIndex)
        *StreamIndex = index;
    // XX stands for inputs already shown by the entry trace. The value comes from the local
    // variable, not through the output pointer, so tracing works for a null pointer too.
    TVX_FRAME_EXIT("tvx_Model_GetOVRAStream", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetOVRAStreamCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetOVRAStreamCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    // Counting the streams needs no index check or join, since the stream table is the starting
    // point of the walk.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetOVRAStreamCount)))
        count = tvxi_ModelMap_Count(ModelId, kStreams);
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetOVRAStreamCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAStream_GetName(uint32_t ModelId, uint32_t StreamIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_OVRAStream_GetName", "(%#x, %u, %p)\n", ModelId, StreamIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    // The function name and the index go to the helper in one call, so no separate index check is
    // made here as there is for commands and arguments.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_OVRAStream_GetName", ModelId, kStreams, StreamIndex, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAStream_GetIntrptName(uint32_t ModelId, uint32_t StreamIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_OVRAStream_GetIntrptName", "(%#x, %u, %p)\n", ModelId, StreamIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetIntrptName)))
        text = tvxi_ModelMap_IndexText("tvx_OVRAStream_GetIntrptName", ModelId, kStreams, StreamIndex, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetIntrptName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAStream_GetOVRACmdCount(uint32_t ModelId, uint32_t StreamIndex, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_OVRAStream_GetOVRACmdCount", "(%#x, %u, %p)\n", ModelId, StreamIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t value = 0;
    // The context check guards the whole walk: when it refuses, no index is checked, no table is
    // joined and the count stays 0.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetOVRACmdCount)))
        value = Stream_CommandCount(ModelId, StreamIndex);
    if (Count)
        *Count = value;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetOVRACmdCount", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAStream_GetOVRACmd(uint32_t ModelId, uint32_t StreamIndex, const char *CmdName, uint32_t *CmdIndex)
try {
    TVX_FRAME_ENTER("tvx_OVRAStream_GetOVRACmd", "(%#x, %u, '%s', %p)\n", ModelId, StreamIndex,
                    tvxi_Text(CmdName), tvxi_Frame_Ptr(CmdIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAStream_GetOVRACmd)))
        index = Stream_FindCommand(ModelId, StreamIndex, CmdName);
    // The index stored is a row of this stream's command table, so it has meaning only together
    // with the same ModelId and StreamIndex in later calls.
    if (CmdIndex)
        *CmdIndex = index;
    TVX_FRAME_EXIT("tvx_OVRAStream_GetOVRACmd", "(XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRACmd_GetName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_OVRACmd_GetName", "(%#x, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRACmd_GetName)))
        text = Stream_CommandName(ModelId, StreamIndex, CmdIndex);
    // Overwrites the host's variable even after a failure, with null in that case, so an earlier
    // name cannot be mistaken for the answer.
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRACmd_GetName", "(XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRACmd_GetOVRAArgCount(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_OVRACmd_GetOVRAArgCount", "(%#x, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    // A count of 0 can mean a command without arguments or a walk that stopped early; the return
    // value is what may tell the two apart.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRACmd_GetOVRAArgCount)))
        count = Stream_ArgumentCount(ModelId, StreamIndex, CmdIndex);
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_OVRACmd_GetOVRAArgCount", "(XX, XX, XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRACmd_GetOVRAArg(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, const char *ArgName,
                           uint32_t *ArgIndex)
try {
    TVX_FRAME_ENTER("tvx_OVRACmd_GetOVRAArg", "(%#x, %u, %u, '%s', %p)\n", ModelId, StreamIndex, CmdIndex,
                    tvxi_Text(ArgName), tvxi_Frame_Ptr(ArgIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRACmd_GetOVRAArg)))
        index = Stream_FindArgument(ModelId, StreamIndex, CmdIndex, ArgName);
    // The index is relative to the one command, so the argument queries below need the same stream
    // and command index along with it.
    if (ArgIndex)
        *ArgIndex = index;
    TVX_FRAME_EXIT("tvx_OVRACmd_GetOVRAArg", "(XX, XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAArg_GetName(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex,
                        const char **Name)
try {
    TVX_FRAME_ENTER("tvx_OVRAArg_GetName", "(%#x, %u, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    ArgIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    // Runs two joins before the name is read, stream to commands and command to arguments, and
    // repeats them on each call because nothing is cached here.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAArg_GetName)))
        text = Stream_ArgumentName(ModelId, StreamIndex, CmdIndex, ArgIndex);
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_OVRAArg_GetName", "(XX, XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAArg_GetDirection(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex,
                             uint32_t *Direction)
try {
    TVX_FRAME_ENTER("tvx_OVRAArg_GetDirection", "(%#x, %u, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    ArgIndex, tvxi_Frame_Ptr(Direction));
    uint32_t value = 0;
    // The number is passed on as the model wrote it, with no range check or translation. Its
    // default of 0 is therefore not distinguishable here from a 0 the model wrote.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAArg_GetDirection)))
        value = Stream_ArgumentNumber("tvx_OVRAArg_GetDirection", ModelId, StreamIndex, CmdIndex, ArgIndex,
                                      "Direction", 0);
    if (Direction)
        *Direction = value;
    TVX_FRAME_EXIT("tvx_OVRAArg_GetDirection", "(XX, XX, XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_OVRAArg_GetWindow(uint32_t ModelId, uint32_t StreamIndex, uint32_t CmdIndex, uint32_t ArgIndex,
                          uint32_t *WindowIndex)
try {
    TVX_FRAME_ENTER("tvx_OVRAArg_GetWindow", "(%#x, %u, %u, %u, %p)\n", ModelId, StreamIndex, CmdIndex,
                    ArgIndex, tvxi_Frame_Ptr(WindowIndex));
    // Starts at TVX_ROW_NONE rather than 0, because the result is an index and 0 could be taken
    // for a real window.
    uint32_t value = TVX_ROW_NONE;
    // The same default is given again as Initial, since the value returned by the walk replaces
    // the local one. Both must stay equal, or a refused context and a failed walk would give
    // different answers.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_OVRAArg_GetWindow)))
        value = Stream_ArgumentNumber("tvx_OVRAArg_GetWindow", ModelId, StreamIndex, CmdIndex, ArgIndex, "Window",
                                      TVX_ROW_NONE);
    if (WindowIndex)
        *WindowIndex = value;
    TVX_FRAME_EXIT("tvx_OVRAArg_GetWindow", "(XX, XX, XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
