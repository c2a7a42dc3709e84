/*
 * tvk_map.cpp - the model map of kt51.
 *
 * Owns the descriptions of the fifteen standard tables (fields, types, descriptions, in
 * the interface's order) and reads their cells from the generated tables.  Offers the
 * ten model-map entries of tvk_map.h.  Table and field names match without regard to
 * letter case; unknown tables, fields and rows give the neutral answers (0, null, -2)
 * and are no failure.  Every text handed out is static.
 */
#include "tvk_map.h"

#include "design/kt51_design.h"
#include "tvk_vx.h"

#include <strings.h>

#include <cstring>

namespace {

// The type names double as tags: a field counts as text when its type pointer is kString itself,
// while hosts get the same characters as the type's text. New fields must use these constants; a
// literal "TVX_String" in a field list could have another address and be read as a number.
const char kString[] = "TVX_String";
const char kIndex[] = "TVX_Index";
const char kCount[] = "TVX_Count";
const char kBoolean[] = "TVX_Boolean";
const char kUnsigned[] = "TVX_UnsignedInt";
const char kDirection[] = "TVX_Direction";
const char kPropSet[] = "TVX_PortPropSet";
const char kUndefined[] = "Undefined";

/* The Model table's numbers. */
constexpr uint32_t kMaxTimeWordCount = 2;
constexpr uint32_t kModelType = 0x40000;

// One column of a table. Its position in the field array is its index, and the cell readers select
// by that index, so inserting or reordering a column means changing the matching reader too.
struct Field {
    const char *name;
    const char *type;
    const char *description;
};

/* A table: its fields, its rows, and its cells (text for string fields, number for the
 * others), both read by field index and row. */
struct Table {
    const char *name;
    const Field *fields;
    uint32_t fieldCount;
    // A function rather than a constant, because the generated tables' row counts come from the
    // binding and are read at each call.
    uint32_t (*rows)();
    // Neither reader checks its arguments: callers first make sure that the row is below rows()
    // and the field below fieldCount. The field's type decides which of the two is called.
    const char *(*text)(uint32_t field, uint32_t row);
    uint32_t (*number)(uint32_t field, uint32_t row);
};

uint32_t one() { return 1; }
uint32_t none() { return 0; }
const char *noText(uint32_t, uint32_t) { return nullptr; }
// Gives the same answer as a cell that does not exist, so a host cannot tell the two apart.
uint32_t noNumber(uint32_t, uint32_t) { return TVX_ROW_NONE; }
// Together with zero() this fills the one-row placeholder tables: each text cell reads "Undefined"
// and each number cell 0.
const char *undefinedText(uint32_t, uint32_t) { return kUndefined; }
uint32_t zero(uint32_t, uint32_t) { return 0; }

const Field kPortFields[] = {
    {"Num", kIndex, "Port Index"},
    {"Name", kString, "Port Name"},
    {"Direction", kDirection, "Port Direction"},
    {"Properties", kPropSet, "Port Properties"},
    {"BusIndex", kIndex, "Bus Table Index"},
    {"BusOffset", kIndex, "Offset from Bus LSB"},
    {"Type", kIndex, "Type of Port"},
    {"UdzType", kIndex, "Type of Port for Udz"},
    {"UdzSize", kIndex, "Size of Port"},
};

// The array below follows the order of kPortFields, with 0 holding the place of the text column
// Name. Asking for "BusOffset" finds index 5, and values[5] is p.busOffset.
uint32_t portNumber(uint32_t field, uint32_t row)
{
    const TavrePortRow &p = TavrePort[row];
    const uint32_t values[] = {p.num, 0, p.direction, p.properties, p.busIndex, p.busOffset, p.type, p.udzType,
                               p.udzSize};
    return values[field];
}

const Field kBusFields[] = {
    {"Name", kString, "Bus name"},
    {"LSB_PortIndex", kIndex, "Port table index"},
    {"MSB_PortIndex", kIndex, "Port table index"},
    {"LSB_BitIndex", kIndex, "Bus bit index"},
    {"MSB_BitIndex", kIndex, "Bus bit index"},
};

// Same scheme as portNumber: index 0 is the text column, so its 0 is only a place-holder that
// keeps the later indexes aligned.
uint32_t busNumber(uint32_t field, uint32_t row)
{
    const TavreBusRow &b = TavreBus[row];
    const uint32_t values[] = {0, b.lsbPort, b.msbPort, b.lsbBit, b.msbBit};
    return values[field];
}

const Field kModelFields[] = {
    {"Name", kString, "Model Name"},
    {"Function", kString, "Function"},
    {"MaxTimeWordCount", kUnsigned, "MaxTimeWordCount"},
    {"SubFunction", kString, "SubFunction"},
    {"ModelTitle", kString, "ModelTitle"},
    {"Type", kString, "Type"},
    {"Version", kString, "Model Version"},
    {"HasBusSymbol", kUnsigned, "Bus Flag"},
    {"DeMorganSymbol", kUnsigned, "DeMorgan Symbol Flag"},
    {"ModelType", kUnsigned, "Model Type"},
    {"HasNBA", kBoolean, "Model has NBA"},
};

// The row is ignored because the table has a single one. Only Name (0) and Version (6) have a real
// text; Function, SubFunction, ModelTitle and Type fall to the default. The pointers reach into
// the binding's strings, so they hold only while those strings stay unchanged.
const char *modelText(uint32_t field, uint32_t)
{
    switch (field) {
    case 0: return tvkBinding().modelName.c_str();
    case 6: return tvkBinding().modelVersion.c_str();
    default: return kUndefined;
    }
}

// HasBusSymbol (7) and DeMorganSymbol (8) take the default 0. The case numbers are positions in
// kModelFields and must move with them.
uint32_t modelNumber(uint32_t field, uint32_t)
{
    switch (field) {
    case 2: return kMaxTimeWordCount;
    case 9: return kModelType;
    case 10: return tvkBinding().hasNBA;
    default: return 0;
    }
}

const Field kAttributeFields[] = {
    {"Name", kString, "Attribute Name"},
    {"Value", kString, "Attribute Value"},
};

/* The Value column is the default: the map describes the model, not an instance. */
const char *attributeText(uint32_t field, uint32_t row)
{
    return field == 0 ? AttrDefaults[row].name : AttrDefaults[row].value;
}

const Field kWindowFields[] = {
    {"Name", kString, "Window name"},
    {"Access", kBoolean, "Is window writable"},
    {"ArraySize", kCount, "Window array size"},
    {"Description", kString, "Window description"},
    {"Rank", kUnsigned, "Window rank bit vector(0) or array(1)"},
    {"Width", kUnsigned, "Window width"},
    {"UdzType", kUnsigned, "Type of Window for Udz"},
};

// Two columns are text, Name (0) and Description (3), so anything other than 0 can only be the
// description. A third text column would need its own case here.
const char *windowText(uint32_t field, uint32_t row)
{
    return field == 0 ? TavreWindow[row].name : TavreWindow[row].description;
}

// Both text columns, 0 and 3, are padded with 0. For a window's "Rank" the index is 4, which lands
// on w.rank.
uint32_t windowNumber(uint32_t field, uint32_t row)
{
    const TavreWindowRow &w = TavreWindow[row];
    const uint32_t values[] = {0, w.access, w.arraySize, 0, w.rank, w.width, w.udzType};
    return values[field];
}

const Field kDeviceFields[] = {
    {"Name", kString, "Device Name"},
    {"TimingVer", kIndex, "Timing version index"},
    {"Package", kIndex, "Package"},
};

const Field kPinFields[] = {
    {"Name", kString, "Pin Name"},
    {"Port", kIndex, "Port index"},
    {"Package", kIndex, "Package index"},
};

const Field kPackageFields[] = {
    {"Name", kString, "Package Name"},
    {"PinCount", kCount, "Package Pin Count"},
    {"SubUnitCount", kCount, "Package SubUnit Count"},
};

const Field kTimingVerFields[] = {
    {"Name", kString, "Timing Ver name"},
    {"Index", kIndex, "Timing Ver index"},
    {"Vendor", kIndex, "Timing Ver vendor"},
    {"Technology", kString, "Timing Ver technology"},
    {"NonTechBaseNo", kUnsigned, "Timing Ver non-tech base number"},
    {"SimTimeUnit", kUnsigned, "Timing Ver Similation time Unit"},
};

// Name is column 0 and Technology column 3, the only text columns, hence the two-way choice.
const char *timingVerText(uint32_t field, uint32_t row)
{
    return field == 0 ? TavreTimingVer[row].name : TavreTimingVer[row].technology;
}

// Columns 0 and 3 are padded as they are text; "SimTimeUnit", index 5, reads t.simTimeUnit.
uint32_t timingVerNumber(uint32_t field, uint32_t row)
{
    const TavreTimingVerRow &t = TavreTimingVer[row];
    const uint32_t values[] = {0, t.index, t.vendor, 0, t.nonTechBaseNo, t.simTimeUnit};
    return values[field];
}

const Field kVendorFields[] = {
    {"Name", kString, "Vendor Name"},
    {"ShortName", kString, "Vendor ShortName"},
};

const Field kMarketingPkgFields[] = {
    {"Name", kString, "MarketingPkg Name"},
    {"Priority", kUnsigned, "MarketingPkg Priority"},
    {"AppType", kString, "MarketingPkg AppType"},
};

const Field kDispatchFields[] = {
    {"Function", kUnsigned, "Dispatch Function"},
};

// Both arguments can be ignored: the table has one field and one row.
uint32_t dispatchNumber(uint32_t, uint32_t) { return tvkBinding().dispatch; }

uint32_t portRows() { return tvkBinding().portRows; }
uint32_t busRows() { return tvkBinding().busRows; }
uint32_t attributeRows() { return tvkBinding().attributeRows; }
uint32_t windowRows() { return tvkBinding().windowRows; }
uint32_t timingVerRows() { return tvkBinding().timingVerRows; }

// Port and Bus have Name as their only text column, so the field index carries no information,
// although it is 1 for Port and 0 for Bus.
const char *portText(uint32_t, uint32_t row) { return TavrePort[row].name; }
const char *busText(uint32_t, uint32_t row) { return TavreBus[row].name; }

// The count is taken with sizeof, so the argument must be a field array itself and not a pointer
// to one.
#define KT51_FIELDS(f) f, uint32_t(sizeof f / sizeof f[0])
// The order here is the order in which hosts see the table names. The three OVRA tables are known
// by name but have no fields and no rows; their null field pointer is never followed because each
// access is first bounded by a fieldCount of 0.
const Table kTables[] = {
    {"Port", KT51_FIELDS(kPortFields), portRows, portText, portNumber},
    {"Bus", KT51_FIELDS(kBusFields), busRows, busText, busNumber},
    {"Model", KT51_FIELDS(kModelFields), one, modelText, modelNumber},
    {"Attribute", KT51_FIELDS(kAttributeFields), attributeRows, attributeText, noNumber},
    {"Window", KT51_FIELDS(kWindowFields), windowRows, windowText, windowNumber},
    {"Device", KT51_FIELDS(kDeviceFields), one, undefinedText, zero},
    {"Pin", KT51_FIELDS(kPinFields), one, undefinedText, zero},
    {"Package", KT51_FIELDS(kPackageFields), one, undefinedText, zero},
    {"TimingVer", KT51_FIELDS(kTimingVerFields), timingVerRows, timingVerText, timingVerNumber},
    {"Vendor", KT51_FIELDS(kVendorFields), one, undefinedText, zero},
    {"MarketingPkg", KT51_FIELDS(kMarketingPkgFields), one, undefinedText, zero},
    {"OVRAStream", nullptr, 0, none, noText, noNumber},
    {"OVRACmd", nullptr, 0, none, noText, noNumber},
    {"OVRAArg", nullptr, 0, none, noText, noNumber},
    {"Dispatch", KT51_FIELDS(kDispatchFields), one, noText, dispatchNumber},
};
#undef KT51_FIELDS

constexpr uint32_t kTableCount = sizeof kTables / sizeof kTables[0];
// A new table must be added to kTables, to this number and to kTableNames. If the name list were
// left behind, its last entries would be null pointers without any complaint from the compiler.
static_assert(kTableCount == 15, "the model map has the fifteen standard tables");
/* The Attribute table's rows are read by position up to "MemoryFile". */
static_assert(ATTRCOUNT > KT51_ATTR_MEMORYFILE, "the attribute positions the model side reads must exist");

// A separate array of plain pointers, since the host receives a list of names and cannot step
// through Table records.
const char *const kTableNames[kTableCount] = {
    kTables[0].name,  kTables[1].name,  kTables[2].name,  kTables[3].name,  kTables[4].name,
    kTables[5].name,  kTables[6].name,  kTables[7].name,  kTables[8].name,  kTables[9].name,
    kTables[10].name, kTables[11].name, kTables[12].name, kTables[13].name, kTables[14].name,
};

/* Names match without regard to case.  Two ASCII first letters that differ in more than
   case settle it at once, which spares the library's comparison for nearly every table and
   field passed over on the way (the checks of a host's `debug` ask for a window's rank at
   every window event). */
bool sameName(const char *own, const char *asked)
{
    const unsigned char a = static_cast<unsigned char>(*own), b = static_cast<unsigned char>(*asked);
    // Setting bit 0x20 folds ASCII case: 'P' (0x50) and 'p' (0x70) both give 0x70. Some pairs of
    // non-letters fold together too, such as '@' and '`', which is harmless because strcasecmp
    // still decides. Bytes from 0x80 up skip the shortcut, as their case rules depend on the
    // locale.
    if (a < 0x80 && b < 0x80 && (a | 0x20) != (b | 0x20))
        return false;
    return strcasecmp(own, asked) == 0;
}

const Table *findTable(const char *name)
{
    // A null name is an unknown table, so the entries can pass the host's pointer on unchecked.
    if (!name)
        return nullptr;
    for (const Table &t : kTables)
        if (sameName(t.name, name))
            return &t;
    return nullptr;
}

/* The index of a field, or the field count when there is none. */
uint32_t findField(const Table &t, const char *name)
{
    uint32_t i = 0;
    while (name && i < t.fieldCount && !sameName(t.fields[i].name, name))
        ++i;
    // A null name must give the field count here, as the loop above did not run and i is still 0,
    // which would name the first field.
    return name ? i : t.fieldCount;
}

// Compares addresses, not characters, which holds because the text columns all use kString.
bool isText(const Field &f) { return f.type == kString; }

/* The cell's table, field and row, when all three exist. */
struct Cell {
    const Table *table = nullptr;
    uint32_t field = 0;
    uint32_t row = 0;
};

bool findCell(const char *tableName, const char *fieldName, uint32_t row, Cell &cell)
{
    // The table is looked up before anything else since both the row check and the field search
    // need it. On false the cell may be partly filled, and even its table may be null, so callers
    // must test the result before using it.
    cell.table = findTable(tableName);
    if (!cell.table || row >= cell.table->rows())
        return false;
    cell.field = findField(*cell.table, fieldName);
    cell.row = row;
    return cell.field < cell.table->fieldCount;
}

} // namespace

uint32_t tvk_ModelMap_CheckSchema(void *, uint32_t Count, const char *const *TableNames,
                                  const char *const *FieldNames, const char *const *FieldTypes, uint32_t *Results)
{
    TvkEntryTrace trace(__func__);
    // The only failure of this entry: there are questions but nowhere to put the answers. With a
    // count of 0 a null Results is accepted.
    if (Count && !Results)
        return 0;
    for (uint32_t i = 0; i < Count; ++i) {
        // Each answer starts as 0, so a missing array or a null type counts as a mismatch of that
        // item and the rest are still checked.
        Results[i] = 0;
        if (!TableNames || !FieldNames || !FieldTypes || !FieldTypes[i])
            continue;
        const Table *t = findTable(TableNames[i]);
        const uint32_t f = t ? findField(*t, FieldNames[i]) : 0;
        // Table and field names ignore case but the type must match exactly: "port", "num",
        // "TVX_Index" gives 1, while "tvx_index" as the type gives 0.
        if (t && f < t->fieldCount && std::strcmp(t->fields[f].type, FieldTypes[i]) == 0)
            Results[i] = 1;
    }
    return 1;
}

uint32_t tvk_ModelMap_GetTableNames(void *, uint32_t *Count, const char ***Names)
{
    TvkEntryTrace trace(__func__);
    if (Count)
        *Count = kTableCount;
    // The cast only serves the parameter's type. The array is const and shared by all callers, so
    // nobody may write through the pointer or free it.
    if (Names)
        *Names = const_cast<const char **>(kTableNames);
    return 1;
}

uint32_t tvk_ModelMap_GetFieldCount(void *, const char *TableName, uint32_t *Count)
{
    TvkEntryTrace trace(__func__);
    const Table *t = findTable(TableName);
    if (Count)
        *Count = t ? t->fieldCount : 0;
    return 1;
}

uint32_t tvk_ModelMap_GetFieldInfo(void *, const char *TableName, uint32_t FieldIndex, const char **FieldName,
                                   const char **FieldType, const char **Description)
{
    TvkEntryTrace trace(__func__);
    const Table *t = findTable(TableName);
    // One null check covers an unknown table and an index past the last field; all three results
    // below then become null together.
    const Field *f = t && FieldIndex < t->fieldCount ? &t->fields[FieldIndex] : nullptr;
    if (FieldName)
        *FieldName = f ? f->name : nullptr;
    if (FieldType)
        *FieldType = f ? f->type : nullptr;
    if (Description)
        *Description = f ? f->description : nullptr;
    return 1;
}

uint32_t tvk_ModelMap_GetRowCount(void *, const char *TableName, uint32_t *Count)
{
    TvkEntryTrace trace(__func__);
    const Table *t = findTable(TableName);
    if (Count)
        *Count = t ? t->rows() : 0;
    return 1;
}

uint32_t tvk_ModelMap_GetStringValue(void *, const char *TableName, const char *FieldName, uint32_t Row,
                                     const char **Value)
{
    TvkEntryTrace trace(__func__);
    Cell c;
    // The order matters: c.table may only be followed once findCell has succeeded. Asking for a
    // number column as text, such as Port "Num", gives null rather than a converted value.
    const bool found = findCell(TableName, FieldName, Row, c) && isText(c.table->fields[c.field]);
    if (Value)
        *Value = found ? c.table->text(c.field, c.row) : nullptr;
    return 1;
}

uint32_t tvk_ModelMap_GetUnsignedValue(void *, const char *TableName, const char *FieldName, uint32_t Row,
                                       uint32_t *Value)
{
    TvkEntryTrace trace(__func__);
    Cell c;
    // The mirror image of the text entry: a text column such as Port "Name" answers TVX_ROW_NONE,
    // not the 0 that pads its place in the number arrays.
    const bool found = findCell(TableName, FieldName, Row, c) && !isText(c.table->fields[c.field]);
    if (Value)
        *Value = found ? c.table->number(c.field, c.row) : TVX_ROW_NONE;
    return 1;
}

uint32_t tvk_ModelMap_NameGetRow(void *, const char *TableName, const char *Name, uint32_t *Row)
{
    TvkEntryTrace trace(__func__);
    if (!Row)
        return 1;
    *Row = TVX_ROW_NONE;
    const Table *t = findTable(TableName);
    if (!t || !Name)
        return 1;
    // The column is searched by name since its position varies: index 1 in Port, 0 in the other
    // tables that have it. Dispatch and the OVRA tables have none, so the row stays TVX_ROW_NONE.
    const uint32_t field = findField(*t, "Name");
    if (field >= t->fieldCount || !isText(t->fields[field]))
        return 1;
    const uint32_t rows = t->rows();
    // A linear search in which the first match wins when names repeat. In the placeholder tables
    // the name "Undefined" finds row 0.
    for (uint32_t r = 0; r < rows; ++r) {
        const char *text = t->text(field, r);
        if (text && strcasecmp(text, Name) == 0) {
            *Row = r;
            break;
        }
    }
    return 1;
}

uint32_t tvk_ModelMap_JoinTable(void *, const char *, const char *, uint32_t, const char **JoinedTableName)
{
    TvkEntryTrace trace(__func__);
    if (JoinedTableName)
        *JoinedTableName = nullptr;
    // Unlike an unknown table or field, which still returns 1, a join is refused with 0, and the
    // name is cleared so that the host does not read an old pointer.
    return 0;
}

uint32_t tvk_ModelMap_ReleaseTable(void *, const char *)
{
    TvkEntryTrace trace(__func__);
    // Nothing is allocated per table by these entries, so there is nothing to give back, and names
    // already handed out stay usable after this call.
    return 1;
}
