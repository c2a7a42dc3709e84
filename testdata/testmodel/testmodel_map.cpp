// The test model's model map: the fifteen standard tables with small real contents, the
// cells that follow the instance (attribute values) or the control block (model name,
// version and type, dispatch function), tables joined on demand, and the ten model map
// entries.  Names of tables and fields match without regard to case; an unknown table,
// field or row is a success with the neutral answer (0, null or -2), as hosts expect.

#include <strings.h>

#include <optional>
#include <string>
#include <vector>

#include "testmodel_internal.h"

namespace tvxtm {
namespace {

// Plays two parts: the answer for a row or number that was not found, and real table data, since
// the ports outside a bus (Y, Z, IO) hold it in BusIndex and BusOffset.
constexpr uint32_t kNone = TVX_ROW_NONE;

// The code tells only String from the rest: a String field is read from Cell::S, a field of any
// other type from Cell::U. The order must match the name list in TypeName, which the enumerator
// indexes.
enum class Type { String, Index, Count, Boolean, UnsignedInt, Direction, PortPropSet };

// These spellings are what hosts see from GetFieldInfo and must pass to CheckSchema. They are
// literals, so a pointer handed out stays valid.
const char *TypeName(Type T)
{
    static const char *const Names[] = {"TVX_String",      "TVX_Index",     "TVX_Count",      "TVX_Boolean",
                                        "TVX_UnsignedInt", "TVX_Direction", "TVX_PortPropSet"};
    return Names[static_cast<int>(T)];
}

// A field's position in TableDef::Fields is also its column in every row of that table.
struct FieldDef {
    const char *Name;
    Type T;
    const char *Description;
};

// A cell: the text of a string field, the number of any other.
struct Cell {
    // The constructors are implicit so that a table row can mix texts and numbers in one braced
    // list. The int overload is needed beside the unsigned one: without it a literal 0 could
    // equally become a null text or an unsigned number, and the tables would not compile.
    Cell(const char *Text) : S(Text) {}
    Cell(int Value) : U(static_cast<uint32_t>(Value)) {}
    Cell(unsigned Value) : U(Value) {}
    // A number cell keeps a null text and a text cell keeps the number 0. MakeJoin and Same depend
    // on these defaults.
    const char *S = nullptr;
    uint32_t U = 0;
};

// Each row needs one cell per field, in field order, because CellAt indexes Rows[Row][Field]
// directly.
struct TableDef {
    const char *Name;
    std::vector<FieldDef> Fields;
    std::vector<std::vector<Cell>> Rows;
};

// Positions in Tables(), so the order here and there must agree. CellAt picks the live cells by
// these numbers, and GetTableNames reports kTableCount as the length of the name array; a new
// table goes into both lists at the same place.
enum : uint32_t { kPort, kBus, kModel, kAttribute, kWindow, kDevice, kPin, kPackage, kTimingVer,
                  kVendor, kMarketingPkg, kOVRAStream, kOVRACmd, kOVRAArg, kDispatch, kTableCount };

// The tables in the order the model reports them; cells marked "live" are read elsewhere.
const std::vector<TableDef> &Tables()
{
    // Built once, on the first call, and constant afterwards. Row order carries meaning: attribute
    // rows follow the kAttr enumerators, port and window rows follow theirs. An index field named
    // after a table holds a row number of that table, which is what joins rely on: pin D3 has Port
    // 2 and Package 1, so it is port Y in package DUO.
    static const std::vector<TableDef> Defs = {
        {"Port",
         {{"Num", Type::Index, "Port Index"},
          {"Name", Type::String, "Port Name"},
          {"Direction", Type::Direction, "Port Direction"},
          {"Properties", Type::PortPropSet, "Port Properties"},
          {"BusIndex", Type::Index, "Bus Table Index"},
          {"BusOffset", Type::Index, "Offset from Bus LSB"},
          {"Type", Type::Index, "Type of Port"},
          {"UdzType", Type::Index, "Type of Port for Udz"},
          {"UdzSize", Type::Index, "Size of Port"}},
         {{0, "A", kPortDirection[kPortA], 0, 0, 0, 0, 0, 1},
          {1, "B", kPortDirection[kPortB], 0, 0, 1, 0, 0, 1},
          {2, "Y", kPortDirection[kPortY], 0, kNone, kNone, 0, 0, 1},
          {3, "Z", kPortDirection[kPortZ], 0, kNone, kNone, 0, 0, 1},
          {4, "IO", kPortDirection[kPortIO], 0x10, kNone, kNone, 0, 0, 1}}},
        {"Bus",
         {{"Name", Type::String, "Bus name"},
          {"LSB_PortIndex", Type::Index, "Port table index"},
          {"MSB_PortIndex", Type::Index, "Port table index"},
          {"LSB_BitIndex", Type::Index, "Bus bit index"},
          {"MSB_BitIndex", Type::Index, "Bus bit index"}},
         {{"AB", 0, 1, 0, 1}}},
        {"Model",
         {{"Name", Type::String, "Model Name"},
          {"Function", Type::String, "Function"},
          {"MaxTimeWordCount", Type::UnsignedInt, "MaxTimeWordCount"},
          {"SubFunction", Type::String, "SubFunction"},
          {"ModelTitle", Type::String, "ModelTitle"},
          {"Type", Type::String, "Type"},
          {"Version", Type::String, "Model Version"},
          {"HasBusSymbol", Type::UnsignedInt, "Bus Flag"},
          {"DeMorganSymbol", Type::UnsignedInt, "DeMorgan Symbol Flag"},
          {"ModelType", Type::UnsignedInt, "Model Type"},
          {"HasNBA", Type::Boolean, "Model has NBA"}},
         {{"live", "Test", 2, "Undefined", "Configurable test model", "Undefined", "live", 0, 0, 0, 0}}},
        {"Attribute",
         {{"Name", Type::String, "Attribute Name"}, {"Value", Type::String, "Attribute Value"}},
         {{"InstanceName", "live"},
          {"TimingVersion", "live"},
          {"DelayRange", "live"},
          {"vxmInstanceId", "live"},
          {"MemoryFile", "live"}}},
        {"Window",
         {{"Name", Type::String, "Window name"},
          {"Access", Type::Boolean, "Is window writable"},
          {"ArraySize", Type::Count, "Window array size"},
          {"Description", Type::String, "Window description"},
          {"Rank", Type::UnsignedInt, "Window rank bit vector(0) or array(1)"},
          {"Width", Type::UnsignedInt, "Window width"},
          {"UdzType", Type::UnsignedInt, "Type of Window for Udz"}},
         {{"COUNT", 0, 0, "Evaluation counter", 0, kCountWidth, 0},
          {"REG", 1, 0, "Scratch register", 0, kRegWidth, 0},
          {"MEM", 1, kMemSize, "Scratch memory", 1, kRegWidth, 0}}},
        {"Device",
         {{"Name", Type::String, "Device Name"},
          {"TimingVer", Type::Index, "Timing version index"},
          {"Package", Type::Index, "Package"}},
         {{"TM-DEV", 0, 0}}},
        // Beyond the standard fields, each pin names its sub-unit.  DIP5 has one pin per
        // port; in DUO, port A has a pin in each of its two sub-units and Y one in the second.
        {"Pin",
         {{"Name", Type::String, "Pin Name"},
          {"Port", Type::Index, "Port index"},
          {"Package", Type::Index, "Package index"},
          {"Subunit", Type::UnsignedInt, "Pin Subunit"}},
         {{"P1", 0, 0, 0},
          {"P2", 1, 0, 0},
          {"P3", 2, 0, 0},
          {"P4", 3, 0, 0},
          {"P5", 4, 0, 0},
          {"D1", 0, 1, 0},
          {"D2", 0, 1, 1},
          {"D3", 2, 1, 1}}},
        {"Package",
         {{"Name", Type::String, "Package Name"},
          {"PinCount", Type::Count, "Package Pin Count"},
          {"SubUnitCount", Type::Count, "Package SubUnit Count"}},
         {{"DIP5", 5, 1}, {"DUO", 3, 2}}},
        {"TimingVer",
         {{"Name", Type::String, "Timing Ver name"},
          {"Index", Type::Index, "Timing Ver index"},
          {"Vendor", Type::Index, "Timing Ver vendor"},
          {"Technology", Type::String, "Timing Ver technology"},
          {"NonTechBaseNo", Type::UnsignedInt, "Timing Ver non-tech base number"},
          {"SimTimeUnit", Type::UnsignedInt, "Timing Ver Similation time Unit"}},
         {{"TM-TYP", 0, 0, "CMOS", 0, 12}, {"TM-FAST", 1, 0, "CMOS", 0, 12}}},
        {"Vendor",
         {{"Name", Type::String, "Vendor Name"}, {"ShortName", Type::String, "Vendor ShortName"}},
         {{"Tavre Test Models", "TTM"}}},
        {"MarketingPkg",
         {{"Name", Type::String, "MarketingPkg Name"},
          {"Priority", Type::UnsignedInt, "MarketingPkg Priority"},
          {"AppType", Type::String, "MarketingPkg AppType"}},
         {{"TM-DIP5", 1, "LF"}}},
        // One command stream with two commands of two arguments each.
        {"OVRAStream", {{"Name", Type::String, "Stream name"}}, {{"BUS"}}},
        {"OVRACmd",
         {{"Name", Type::String, "Command name"}, {"OVRAStream", Type::Index, "Stream index"}},
         {{"READ", 0}, {"WRITE", 0}}},
        {"OVRAArg",
         {{"Name", Type::String, "Argument name"},
          {"OVRACmd", Type::Index, "Command index"},
          {"Direction", Type::Direction, "Argument direction"},
          {"Window", Type::Index, "Argument window"}},
         {{"ADDR", 0, TVX_DIR_INPUT, kWinReg},
          {"DATA", 0, TVX_DIR_OUTPUT, kWinMem},
          {"ADDR", 1, TVX_DIR_INPUT, kWinReg},
          {"DATA", 1, TVX_DIR_INPUT, kWinMem}}},
        {"Dispatch", {{"Function", Type::UnsignedInt, "Dispatch Function"}}, {{"live"}}},
    };
    return Defs;
}

const char *const *AllTableNames()
{
    // Kept in a static because callers receive the array itself, not a copy. The names come out in
    // the order of Tables().
    static const std::vector<const char *> Names = [] {
        std::vector<const char *> Out;
        for (const TableDef &T : Tables())
            Out.push_back(T.Name);
        return Out;
    }();
    return Names.data();
}

// A null matches nothing, not even another null. Lookups with a null name from the caller
// therefore end as "not found" without checks of their own.
bool Same(const char *A, const char *B) { return A && B && strcasecmp(A, B) == 0; }

// A table as a caller names it: a base table, or a joined one with its rows.
struct View {
    uint32_t Base;
    // Borrowed from a Join in Model::Joins, so a view must not be kept past the release of that
    // join.
    const std::vector<uint32_t> *Rows; // null: every row of the base table
};

// Base tables are searched first, then the instance's own joins, so a joined table is known only
// to the instance that made it. A null or unknown name gives nullopt.
std::optional<View> Resolve(const Model &M, const char *Name)
{
    const auto &Defs = Tables();
    for (uint32_t t = 0; t < Defs.size(); ++t)
        if (Same(Defs[t].Name, Name))
            return View{t, nullptr};
    for (const auto &J : M.Joins)
        if (Same(J->Name.c_str(), Name))
            return View{J->Base, &J->Rows};
    return std::nullopt;
}

uint32_t RowCount(const View &V)
{
    return V.Rows ? static_cast<uint32_t>(V.Rows->size()) : static_cast<uint32_t>(Tables()[V.Base].Rows.size());
}

// The base row behind row Row of a view, or kNone.
uint32_t BaseRow(const View &V, uint32_t Row)
{
    // Callers pass row numbers from the host unchecked; this is the range check for both kinds of
    // view.
    if (Row >= RowCount(V))
        return kNone;
    // The join Pin[Port=0] holds base rows 0, 5 and 6 (P1, D1, D2), so its row 1 is base row 5.
    return V.Rows ? (*V.Rows)[Row] : Row;
}

// Table must be a valid position in Tables(). A joined table has the fields of its base, so
// callers pass View::Base here.
std::optional<uint32_t> FindField(uint32_t Table, const char *Name)
{
    const auto &Fields = Tables()[Table].Fields;
    for (uint32_t f = 0; f < Fields.size(); ++f)
        if (Same(Fields[f].Name, Name))
            return f;
    return std::nullopt;
}

// The cell of a base row, with the live cells filled in.
Cell CellAt(const Model &M, uint32_t Table, uint32_t Row, uint32_t Field)
{
    const tvxtm_ModelControl &C = Ctl().Model;
    // A copy, so that filling in a live value leaves the shared static table untouched.
    Cell Out = Tables()[Table].Rows[Row][Field];
    const char *Name = Tables()[Table].Fields[Field].Name;
    // Row is a base row and indexes the instance's attribute array directly, hence the fixed order
    // of the attribute rows. The text belongs to the instance's string, so the pointer holds only
    // while that string is unchanged. The other live cells are read from the control block at each
    // call, so a change there shows at the next read.
    if (Table == kAttribute && Field == 1)
        Out.S = M.Attributes[Row].c_str();
    else if (Table == kModel && Same(Name, "Name"))
        Out.S = C.ModelName;
    else if (Table == kModel && Same(Name, "Version"))
        Out.S = C.ModelVersion;
    else if (Table == kModel && Same(Name, "ModelType"))
        Out.U = C.ModelType;
    else if (Table == kDispatch)
        Out.U = C.DispatchFunction;
    return Out;
}

// The cell addressed as the model map entries address it; nullopt when there is none.
struct Located {
    // Row is already translated to the base table, so it can go straight to CellAt even when the
    // caller named a joined table.
    uint32_t Table, Row, Field;
    Type T;
};

std::optional<Located> Locate(const Model &M, const char *TableName, const char *FieldName, uint32_t Row)
{
    auto V = Resolve(M, TableName);
    if (!V)
        return std::nullopt;
    uint32_t Base = BaseRow(*V, Row);
    auto F = FindField(V->Base, FieldName);
    // An unknown row and an unknown field end the same way as an unknown table, which lets the
    // cell entries give one neutral answer for all three.
    if (Base == kNone || !F)
        return std::nullopt;
    return Located{V->Base, Base, *F, Tables()[V->Base].Fields[*F].T};
}

// Rows of Table whose field refers to row Row of what Field names: a field of Table
// (an index into the table it is named after), or a table (base or joined) after which
// a field of Table is named.
std::optional<Join> MakeJoin(const Model &M, const char *TableName, const char *FieldName, uint32_t Row)
{
    auto V = Resolve(M, TableName);
    if (!V || !FieldName)
        return std::nullopt;
    // The direct case: Pin, "Port", 0 finds the Port field of Pin and selects the pins whose Port
    // cell is 0, base rows 0, 5 and 6.
    std::optional<uint32_t> Field = FindField(V->Base, FieldName);
    uint32_t Match = Row;
    // FieldName is no field of the table, so it is tried as a table name. With OVRAArg,
    // "Window[Access=1]" and row 0, the target's base is Window, so the field becomes OVRAArg's
    // Window.
    if (!Field) {
        auto Target = Resolve(M, FieldName);
        if (!Target)
            return std::nullopt;
        Field = FindField(V->Base, Tables()[Target->Base].Name);
        // The caller counts rows within the target, while index cells hold base rows.
        // Window[Access=1] holds base rows 1 and 2, so its row 0 is REG, row 1 of Window, and the
        // join selects both ADDR arguments. Without this step, 0 would mean COUNT.
        Match = BaseRow(*Target, Row);
        if (!Field || Match == kNone)
            return std::nullopt;
    }
    // Text cells have the number 0, so comparing them would select every row for a Match of 0.
    if (Tables()[V->Base].Fields[*Field].T == Type::String)
        return std::nullopt;

    // A base table goes into the name in its own spelling, so "pin" and "Pin" lead to the same
    // join.
    const char *Shown = V->Rows ? TableName : Tables()[V->Base].Name;
    // Uses starts at 1 for the caller about to receive the join. The name holds the row as the
    // caller gave it, not the translated Match.
    Join J{std::string(Shown) + "[" + FieldName + "=" + std::to_string(Row) + "]", V->Base, {}, 1};
    // Walking the view rather than the base table makes a join of a join narrow it further. Base
    // rows are stored, so the new join does not depend on the one it came from. No match still
    // gives a table, with 0 rows.
    for (uint32_t r = 0; r < RowCount(*V); ++r) {
        uint32_t Base = BaseRow(*V, r);
        if (CellAt(M, V->Base, Base, *Field).U == Match)
            J.Rows.push_back(Base);
    }
    return J;
}

// The count entries: Count is what CountOf says of the table, 0 for an unknown one.
template <typename Counter>
uint32_t CountEntry(uint32_t Row, void *ModelData, const char *TableName, uint32_t *Count, Counter CountOf)
{
    // Row is the entry's own row for the call frame, not a table row. The body is skipped when the
    // frame ends the call early, and Count is then not written here.
    return RunOn(Row, ModelData, Args(ModelData, TableName, Count), Texts({TableName}),
                 [&](Model &M) -> uint32_t {
                     // The return value reports on the call and the answer travels through the
                     // pointer: an unknown table is a 1 with Count 0, a null Count is a 0.
                     if (!Count)
                         return 0;
                     auto V = Resolve(M, TableName);
                     *Count = V ? CountOf(*V) : 0;
                     return 1;
                 });
}

// The cell entries: Pick turns the located cell (null when there is none) into the
// answer, the neutral one for a missing cell or a field of the other kind.
template <typename T, typename Picker>
uint32_t CellEntry(uint32_t Row, void *ModelData, const char *TableName, const char *FieldName, uint32_t CellRow,
                   T *Value, Picker Pick)
{
    return RunOn(Row, ModelData, Args(ModelData, TableName, FieldName, CellRow, Value),
                 Texts({TableName, FieldName}), [&](Model &M) -> uint32_t {
                     if (!Value)
                         return 0;
                     // Pick is called in both cases and must test its pointer before using the
                     // cell, since a missing cell arrives as null with a placeholder number.
                     auto L = Locate(M, TableName, FieldName, CellRow);
                     *Value = L ? Pick(&*L, CellAt(M, L->Table, L->Row, L->Field)) : Pick(nullptr, Cell(0));
                     return 1;
                 });
}

} // namespace

// Answers a batch of questions: Results[i] becomes 1 when table i has field i with type i,
// otherwise 0. A mismatch does not change the return value, so hosts must read Results.
uint32_t tvk_ModelMap_CheckSchema(void *ModelData, uint32_t Count, const char *const *TableNames,
                                  const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)
{
    return RunOn(TVK_ROW_tvk_ModelMap_CheckSchema, ModelData,
                 Args(ModelData, Count, TableNames, FieldNames, FieldTypes, Results), "",
                 [&](Model &M) -> uint32_t {
                     // With a Count of 0 the arrays are not read and may be null.
                     if (Count && (!TableNames || !FieldNames || !FieldTypes || !Results))
                         return 0;
                     for (uint32_t i = 0; i < Count; ++i) {
                         auto V = Resolve(M, TableNames[i]);
                         auto F = V ? FindField(V->Base, FieldNames[i]) : std::nullopt;
                         // Type names are compared exactly, unlike table and field names: Port,
                         // "num", "TVX_Index" gives 1, but "tvx_index" gives 0. A null type gives
                         // 0.
                         Results[i] = F && FieldTypes[i] &&
                                      std::string(TypeName(Tables()[V->Base].Fields[*F].T)) == FieldTypes[i];
                     }
                     return 1;
                 });
}

uint32_t tvk_ModelMap_GetFieldCount(void *ModelData, const char *TableName, uint32_t *Count)
{
    return CountEntry(TVK_ROW_tvk_ModelMap_GetFieldCount, ModelData, TableName, Count,
                      [](const View &V) { return static_cast<uint32_t>(Tables()[V.Base].Fields.size()); });
}

// Each of the three outputs is optional. An unknown table or a FieldIndex past the last field sets
// those given to null and still returns 1.
uint32_t tvk_ModelMap_GetFieldInfo(void *ModelData, const char *TableName, uint32_t FieldIndex,
                                   const char **FieldName, const char **FieldType, const char **Description)
{
    return RunOn(TVK_ROW_tvk_ModelMap_GetFieldInfo, ModelData,
                 Args(ModelData, TableName, FieldIndex, FieldName, FieldType, Description), Texts({TableName}),
                 [&](Model &M) -> uint32_t {
                     const FieldDef *F = nullptr;
                     if (auto V = Resolve(M, TableName); V && FieldIndex < Tables()[V->Base].Fields.size())
                         F = &Tables()[V->Base].Fields[FieldIndex];
                     if (FieldName)
                         *FieldName = F ? F->Name : nullptr;
                     if (FieldType)
                         *FieldType = F ? TypeName(F->T) : nullptr;
                     if (Description)
                         *Description = F ? F->Description : nullptr;
                     return 1;
                 });
}

uint32_t tvk_ModelMap_GetRowCount(void *ModelData, const char *TableName, uint32_t *Count)
{
    // RowCount serves as the counter itself, so a joined table reports its selected rows, not
    // those of its base.
    return CountEntry(TVK_ROW_tvk_ModelMap_GetRowCount, ModelData, TableName, Count, RowCount);
}

uint32_t tvk_ModelMap_GetStringValue(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                     const char **Value)
{
    // A number field answers null here rather than its value as text. The text is not copied: the
    // caller gets the pointer held by the table, the instance or the control block.
    return CellEntry(TVK_ROW_tvk_ModelMap_GetStringValue, ModelData, TableName, FieldName, Row, Value,
                     [](const Located *L, const Cell &C) { return L && L->T == Type::String ? C.S : nullptr; });
}

uint32_t tvk_ModelMap_GetUnsignedValue(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                       uint32_t *Value)
{
    // The counterpart for numbers: a string field answers kNone, the same as a missing cell.
    return CellEntry(TVK_ROW_tvk_ModelMap_GetUnsignedValue, ModelData, TableName, FieldName, Row, Value,
                     [](const Located *L, const Cell &C) { return L && L->T != Type::String ? C.U : kNone; });
}

// Lists the base tables only; joined ones are known by the name JoinTable returned. The cast only
// fits the entry's signature: the array is shared by all callers and must not be written to.
uint32_t tvk_ModelMap_GetTableNames(void *ModelData, uint32_t *Count, const char ***Names)
{
    return RunOn(TVK_ROW_tvk_ModelMap_GetTableNames, ModelData, Args(ModelData, Count, Names), "",
                 [&](Model &) -> uint32_t {
                     if (!Count || !Names)
                         return 0;
                     *Count = kTableCount;
                     *Names = const_cast<const char **>(AllTableNames());
                     return 1;
                 });
}

uint32_t tvk_ModelMap_NameGetRow(void *ModelData, const char *TableName, const char *Name, uint32_t *Row)
{
    return RunOn(TVK_ROW_tvk_ModelMap_NameGetRow, ModelData, Args(ModelData, TableName, Name, Row),
                 Texts({TableName, Name}), [&](Model &M) -> uint32_t {
                     if (!Row)
                         return 0;
                     *Row = kNone;
                     auto V = Resolve(M, TableName);
                     auto F = V ? FindField(V->Base, "Name") : std::nullopt;
                     // Dispatch is the one table without a Name field; like an unknown table, it
                     // leaves kNone in Row and succeeds.
                     if (!F)
                         return 1;
                     // The answer is a row of the table as named, ready for further calls with the
                     // same TableName: D2 is row 2 of Pin[Port=0] though it is base row 6. The
                     // first match wins, so ADDR in OVRAArg gives 0, not 2.
                     for (uint32_t r = 0; r < RowCount(*V); ++r) {
                         if (Same(CellAt(M, V->Base, BaseRow(*V, r), *F).S, Name)) {
                             *Row = r;
                             break;
                         }
                     }
                     return 1;
                 });
}

// A join asked for again is the same table, used once more.
uint32_t tvk_ModelMap_JoinTable(void *ModelData, const char *TableName, const char *FieldName, uint32_t Row,
                                const char **JoinedTableName)
{
    return RunOn(TVK_ROW_tvk_ModelMap_JoinTable, ModelData,
                 Args(ModelData, TableName, FieldName, Row, JoinedTableName), Texts({TableName, FieldName}),
                 [&](Model &M) -> uint32_t {
                     if (!JoinedTableName)
                         return 0;
                     *JoinedTableName = nullptr;
                     std::optional<Join> Made = MakeJoin(M, TableName, FieldName, Row);
                     // Unlike the lookups, a join that cannot be made is a failure: 0, with the
                     // name already set to null.
                     if (!Made)
                         return 0;
                     for (auto &J : M.Joins) {
                         if (J->Name == Made->Name) {
                             // The join just built is dropped and the existing one handed out
                             // again, so each successful JoinTable call needs its own
                             // ReleaseTable.
                             ++J->Uses;
                             *JoinedTableName = J->Name.c_str();
                             return 1;
                         }
                     }
                     // Joins are held by pointer so that growth of the vector does not move them.
                     // Callers keep the name pointer, which must survive later joins.
                     M.Joins.push_back(std::make_unique<Join>(std::move(*Made)));
                     *JoinedTableName = M.Joins.back()->Name.c_str();
                     return 1;
                 });
}

// Releasing a base table does nothing; a joined one goes when its last use is released.
uint32_t tvk_ModelMap_ReleaseTable(void *ModelData, const char *TableName)
{
    return RunOn(TVK_ROW_tvk_ModelMap_ReleaseTable, ModelData, Args(ModelData, TableName), Texts({TableName}),
                 [&](Model &M) -> uint32_t {
                     for (auto J = M.Joins.begin(); J != M.Joins.end(); ++J) {
                         if (!Same((*J)->Name.c_str(), TableName))
                             continue;
                         // The last release destroys the join and with it the name handed out by
                         // JoinTable. Erasing invalidates the iterator, so the loop must be left
                         // at once.
                         if (--(*J)->Uses == 0)
                             M.Joins.erase(J);
                         return 1;
                     }
                     // Joined names were handled above, so this can only find a base table; an
                     // unknown or null name returns 0.
                     return Resolve(M, TableName) ? 1 : 0;
                 });
}

} // namespace tvxtm
