// ModelMap: the model map queries.
//
// Owns the ten public tvx_ModelMap_ functions.  Each runs the public call frame and its
// protocol check, then forwards to the model's entry of the same name with the model's
// data in place of its id; when the check refuses or the entry fails it hands the host
// the failure result.  Stores nothing and checks no names or numbers of its own: the
// tables, their names and every text handed back belong to the model.
//
// The model writes its answers into locals that are copied to the host's addresses, so
// that a null output address is skipped whatever the model does with its own.
//
// Also owns the reads of a model's map that the other query families share, and the shapes
// of those queries (name lookup, count, index to text, index to number), with the index
// checks and their messages.

#include "ModelMap.h"

#include <cstdint>
#include <cstdio>

#include "Frame.h"
#include "Message.h"
#include "Model.h"
#include "Standards.h"
#include "tvx.h"

namespace {

// Entry Row of model ModelId's call vector with the model's data and Arguments; true when
// it succeeded and the model is still there.
template <typename Entry, typename... Args>
bool ModelMap_Call(uint32_t ModelId, uint32_t Row, Args... Arguments)
{
    // The id must pass this test before it indexes Records. When it fails no entry runs, so the
    // caller's result variable keeps whatever it was set to beforehand.
    if (!tvxi_Model_InUse(ModelId))
        return false;
    // The reference is good only up to the call below: the entry may create or release models, so
    // afterwards the model is asked for by id again and this record is not touched.
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    // A slot carries no signature of its own, so the cast to Entry must match the row. Arguments
    // convert to the entry's parameter types as in an ordinary call, and any nonzero return counts
    // as success.
    const bool ok = reinterpret_cast<Entry>(model.CallVector->Slot[Row])(model.ModelData, Arguments...) != 0;
    // A model can report success and yet be gone, having been released during its own entry. That
    // counts as failure here, so callers do not go on to use a text pointer whose owner has
    // disappeared.
    return ok && tvxi_Model_InUse(ModelId);
}

// Entry type and row number are both built from the one name, which keeps the cast and the slot in
// step. The expansion picks up a variable called ModelId from the surrounding function, so each
// user must have one in scope.
#define MODELMAP_CALL(name, ...)                                                                                 \
    ModelMap_Call<tvk_ModelMap_##name##_fn>(ModelId, TVK_ROW_tvk_ModelMap_##name, __VA_ARGS__)

// The check of the call, then entry Row of the model's call vector with the model's data
// and Arguments; true when both succeeded.
template <typename Entry, typename... Args>
bool ModelMap_Forward(uint32_t ModelId, const Context &C, uint32_t Row, Args... Arguments)
{
    // The check comes first because the record is indexed by the id right after it. On refusal the
    // model is not called and the public function falls back to its failure values.
    if (!tvxi_Model_IsValidContext(ModelId, C))
        return false;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    return reinterpret_cast<Entry>(model.CallVector->Slot[Row])(model.ModelData, Arguments...) != 0;
}

// MODELMAP_FORWARD(GetRowCount, TableName, &count) forwards tvx_ModelMap_GetRowCount.
#define MODELMAP_FORWARD(name, ...)                                                                              \
    ModelMap_Forward<tvk_ModelMap_##name##_fn>(ModelId, TVX_CONTEXT(tvx_ModelMap_##name),                       \
                                               TVK_ROW_tvk_ModelMap_##name, __VA_ARGS__)

// T is deduced from both parameters and the two must agree exactly. For example, a const char **
// address needs a const char * variable; a bare nullptr or a signed literal as Value would not
// compile.
template <typename T>
void ModelMap_Put(T *Out, T Value)
{
    if (Out)
        *Out = Value;
}

} // namespace

// ---- Reads of the model map ---------------------------------------------------------

bool tvxi_ModelMap_ReadRowCount(uint32_t ModelId, const char *Table, uint32_t *Count)
{
    // Count is left untouched when the id is not in use, so callers set it before the call; the
    // helpers below start from 0.
    return MODELMAP_CALL(GetRowCount, Table, Count);
}

bool tvxi_ModelMap_ReadUnsigned(uint32_t ModelId, const char *Table, const char *Field, uint32_t Row,
                                uint32_t *Value)
{
    return MODELMAP_CALL(GetUnsignedValue, Table, Field, Row, Value);
}

bool tvxi_ModelMap_ReadString(uint32_t ModelId, const char *Table, const char *Field, uint32_t Row,
                              const char **Value)
{
    return MODELMAP_CALL(GetStringValue, Table, Field, Row, Value);
}

bool tvxi_ModelMap_ReadRow(uint32_t ModelId, const char *Table, const char *Name, uint32_t *Row)
{
    return MODELMAP_CALL(NameGetRow, Table, Name, Row);
}

bool tvxi_ModelMap_Join(uint32_t ModelId, const char *Table, const char *Field, uint32_t Row, const char **Joined)
{
    return MODELMAP_CALL(JoinTable, Table, Field, Row, Joined);
}

// The outcome is dropped. For an id no longer in use the call does nothing, so it can also follow
// a read during which the model went away.
void tvxi_ModelMap_Release(uint32_t ModelId, const char *Table) { MODELMAP_CALL(ReleaseTable, Table); }

// ---- The query pattern --------------------------------------------------------------

void tvxi_ModelMap_BadNumber(const char *Function, const char *Argument, uint32_t Value)
{
    // The longest text "%d" can give here is "-2147483648", 11 characters and the terminator, so
    // 16 bytes hold every value.
    char value[16];
    // The cast makes large unsigned values read as the negative numbers a host may have passed:
    // 4294967295 is shown as "-1" and 4294967294 as "-2".
    std::snprintf(value, sizeof value, "%d", static_cast<int>(Value));
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE, Function, Argument, value);
}

bool tvxi_ModelMap_CheckIndex(const char *Function, uint32_t ModelId, const char *Table, uint32_t Index,
                              const char *Word)
{
    uint32_t rows = 0;
    // A false return therefore has two meanings, a failed read or a bad index, and only the second
    // sends message 10 from here.
    if (!tvxi_ModelMap_ReadRowCount(ModelId, Table, &rows))
        return false;
    // With 3 rows the indexes 0 to 2 pass and 3 is reported; an empty table refuses every index.
    // Index is unsigned, so a negative argument arrives as a huge number and is caught by this one
    // comparison.
    if (Index >= rows) {
        tvxi_ModelMap_BadNumber(Function, Word, Index);
        return false;
    }
    return true;
}

uint32_t tvxi_ModelMap_LookUp(const char *Function, uint32_t ModelId, const char *Table, const char *Name,
                              const char *Word)
{
    // Starting from TVX_ROW_NONE covers a model that reports success without writing a row.
    uint32_t row = TVX_ROW_NONE;
    // The name check stands first so that a refused name does not reach the model. The failure
    // path returns the constant and not row, because the model may have written to row before
    // failing.
    if (!tvxi_Standards_CheckName(Function, Word, Name) || !tvxi_ModelMap_ReadRow(ModelId, Table, Name, &row))
        return TVX_ROW_NONE;
    return row;
}

uint32_t tvxi_ModelMap_Count(uint32_t ModelId, const char *Table)
{
    uint32_t count = 0;
    // The condition is fully evaluated before count is read, so the value returned is the one the
    // model has just written. A failed read gives 0 even if the model wrote something else.
    return tvxi_ModelMap_ReadRowCount(ModelId, Table, &count) ? count : 0;
}

const char *tvxi_ModelMap_IndexText(const char *Function, uint32_t ModelId, const char *Table, uint32_t Index,
                                    const char *Field)
{
    const char *text = nullptr;
    // Table is passed twice: once as the table to measure and once as the argument word of the
    // message. The cell is read only after the index has passed, so the model is not asked for a
    // row beyond its own count.
    if (!tvxi_ModelMap_CheckIndex(Function, ModelId, Table, Index, Table) ||
        !tvxi_ModelMap_ReadString(ModelId, Table, Field, Index, &text))
        return nullptr;
    // The pointer is handed on as the model gave it, without a copy, and can still be null if the
    // model succeeded without setting it.
    return text;
}

uint32_t tvxi_ModelMap_IndexNumber(const char *Function, uint32_t ModelId, const char *Table, uint32_t Index,
                                   const char *Field, uint32_t Initial)
{
    uint32_t value = Initial;
    // Either failure returns Initial and not value. With Initial 7, a model that writes 9 and then
    // fails still yields 7; one that succeeds without writing also yields 7.
    if (!tvxi_ModelMap_CheckIndex(Function, ModelId, Table, Index, Table) ||
        !tvxi_ModelMap_ReadUnsigned(ModelId, Table, Field, Index, &value))
        return Initial;
    return value;
}

int tvx_ModelMap_CheckSchema(uint32_t ModelId, uint32_t Count, const char *const *TableNames,
                             const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_CheckSchema", "(%#x, %u, %p, %p, %p, %p)\n", ModelId, Count,
                    tvxi_Frame_Ptr(TableNames), tvxi_Frame_Ptr(FieldNames), tvxi_Frame_Ptr(FieldTypes),
                    tvxi_Frame_Ptr(Results));
    // Results goes to the model directly, since it is an array of Count elements and not a single
    // answer. The entry runs even when Results is null; that test only guards the clearing. On
    // failure all Count elements become 0, including any the model had already filled in.
    if (!MODELMAP_FORWARD(CheckSchema, Count, TableNames, FieldNames, FieldTypes, Results) && Results)
        for (uint32_t i = 0; i < Count; ++i)
            Results[i] = 0;
    TVX_FRAME_EXIT("tvx_ModelMap_CheckSchema", "(XX, XX, XX, XX, XX, %p) %u\n", tvxi_Frame_Ptr(Results),
                   tvxi_Message_Pending);
    // What the host gets back comes from the frame, not from the success of the forward, which
    // only decides the output values.
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_GetFieldCount(uint32_t ModelId, const char *TableName, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_GetFieldCount", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    // The reset matters when a model writes before failing: if it stores 5 and returns 0, the host
    // still sees a count of 0.
    if (!MODELMAP_FORWARD(GetFieldCount, TableName, &count))
        count = 0;
    ModelMap_Put(Count, count);
    TVX_FRAME_EXIT("tvx_ModelMap_GetFieldCount", "(XX, XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_GetFieldInfo(uint32_t ModelId, const char *TableName, uint32_t FieldIndex,
                              const char **FieldName, const char **FieldType, const char **Description)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_GetFieldInfo", "(%#x, '%s', %u, %p, %p, %p)\n", ModelId,
                    tvxi_Text(TableName), FieldIndex, tvxi_Frame_Ptr(FieldName), tvxi_Frame_Ptr(FieldType),
                    tvxi_Frame_Ptr(Description));
    const char *fieldName = nullptr;
    const char *fieldType = nullptr;
    const char *description = nullptr;
    // The model receives three valid addresses even if the host wanted only one of the texts. On
    // failure all three are cleared together, so the host does not get a partial answer.
    if (!MODELMAP_FORWARD(GetFieldInfo, TableName, FieldIndex, &fieldName, &fieldType, &description))
        fieldName = fieldType = description = nullptr;
    ModelMap_Put(FieldName, fieldName);
    ModelMap_Put(FieldType, fieldType);
    ModelMap_Put(Description, description);
    // The trace prints the locals, because the host's addresses may be null and cannot be read
    // back.
    TVX_FRAME_EXIT("tvx_ModelMap_GetFieldInfo", "(XX, XX, XX, '%s', '%s', '%s') %u\n",
                   tvxi_Frame_Text(fieldName), tvxi_Frame_Text(fieldType), tvxi_Frame_Text(description),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_GetRowCount(uint32_t ModelId, const char *TableName, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_GetRowCount", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (!MODELMAP_FORWARD(GetRowCount, TableName, &count))
        count = 0;
    ModelMap_Put(Count, count);
    TVX_FRAME_EXIT("tvx_ModelMap_GetRowCount", "(XX, XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_GetStringValue(uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row,
                                const char **Value)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_GetStringValue", "(%#x, '%s', '%s', %u, %p)\n", ModelId,
                    tvxi_Text(TableName), tvxi_Text(FieldName), Row, tvxi_Frame_Ptr(Value));
    const char *value = nullptr;
    // A null value is the failure result; the text itself is not copied, only its pointer.
    if (!MODELMAP_FORWARD(GetStringValue, TableName, FieldName, Row, &value))
        value = nullptr;
    ModelMap_Put(Value, value);
    TVX_FRAME_EXIT("tvx_ModelMap_GetStringValue", "(XX, XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(value),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_GetTableNames(uint32_t ModelId, uint32_t *Count, const char ***Names)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_GetTableNames", "(%#x, %p, %p)\n", ModelId, tvxi_Frame_Ptr(Count),
                    tvxi_Frame_Ptr(Names));
    uint32_t count = 0;
    const char **names = nullptr;
    // Count and array are reset as a pair, so a failed call cannot leave a count beside a null
    // array or the reverse.
    if (!MODELMAP_FORWARD(GetTableNames, &count, &names)) {
        count = 0;
        names = nullptr;
    }
    ModelMap_Put(Count, count);
    ModelMap_Put(Names, names);
    TVX_FRAME_EXIT("tvx_ModelMap_GetTableNames", "(XX, %u, %p) %u\n", count, tvxi_Frame_Ptr(names),
                   tvxi_Message_Pending);
    // The names are listed after the exit line and only while tracing. The test of names covers a
    // model that succeeds with a count but gives no array.
    if ((tvxi_Session_Flags & kFlagTrace) && names)
        for (uint32_t i = 0; i < count; ++i)
            tvxi_Trace_Send("    TableName[%u]: '%s'\n", i, tvxi_Text(names[i]));
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_GetUnsignedValue(uint32_t ModelId, const char *TableName, const char *FieldName,
                                  uint32_t Row, uint32_t *Value)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_GetUnsignedValue", "(%#x, '%s', '%s', %u, %p)\n", ModelId,
                    tvxi_Text(TableName), tvxi_Text(FieldName), Row, tvxi_Frame_Ptr(Value));
    // Failure is TVX_ROW_NONE here and not 0, which an ordinary cell may hold. A cell that really
    // contains that number looks the same in Value as a failed read.
    uint32_t value = TVX_ROW_NONE;
    if (!MODELMAP_FORWARD(GetUnsignedValue, TableName, FieldName, Row, &value))
        value = TVX_ROW_NONE;
    ModelMap_Put(Value, value);
    TVX_FRAME_EXIT("tvx_ModelMap_GetUnsignedValue", "(XX, XX, XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_JoinTable(uint32_t ModelId, const char *TableName, const char *FieldName, uint32_t Row,
                           const char **JoinedTableName)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_JoinTable", "(%#x, '%s', '%s', %u, %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Text(FieldName), Row, tvxi_Frame_Ptr(JoinedTableName));
    const char *joined = nullptr;
    if (!MODELMAP_FORWARD(JoinTable, TableName, FieldName, Row, &joined))
        joined = nullptr;
    ModelMap_Put(JoinedTableName, joined);
    TVX_FRAME_EXIT("tvx_ModelMap_JoinTable", "(XX, XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(joined),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_NameGetRow(uint32_t ModelId, const char *TableName, const char *Name, uint32_t *Row)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_NameGetRow", "(%#x, '%s', '%s', %p)\n", ModelId, tvxi_Text(TableName),
                    tvxi_Text(Name), tvxi_Frame_Ptr(Row));
    // Row 0 is a real row, so a name that was not found needs a value outside the usual indexes.
    uint32_t row = TVX_ROW_NONE;
    if (!MODELMAP_FORWARD(NameGetRow, TableName, Name, &row))
        row = TVX_ROW_NONE;
    ModelMap_Put(Row, row);
    TVX_FRAME_EXIT("tvx_ModelMap_NameGetRow", "(XX, XX, XX, %u) %u\n", row, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_ModelMap_ReleaseTable(uint32_t ModelId, const char *TableName)
try {
    TVX_FRAME_ENTER("tvx_ModelMap_ReleaseTable", "(%#x, '%s')\n", ModelId, tvxi_Text(TableName));
    // There is no output to reset, so the result of the forward is not looked at.
    MODELMAP_FORWARD(ReleaseTable, TableName);
    TVX_FRAME_EXIT("tvx_ModelMap_ReleaseTable", "(XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
