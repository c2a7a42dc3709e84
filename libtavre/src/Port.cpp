// Port: the port, pin and package queries.
//
// Owns the sixteen public functions that describe a model's ports, packages and pins and
// read its port values.  Each runs the public call frame and its protocol check, then the
// query over the model map: indices are checked against row counts the model gives,
// cells are read through the model's model map entries and handed to the host as the
// model's own.  A refused call or a failing entry leaves the initial result; only the
// argument checks queue messages.
//
// The pins of a package are a table the model joins on demand.  Only tvx_Port_GetPin
// releases what it joins; the other pin queries leave their joins to the model, since the
// texts they hand out may live in them.

#include <cstdint>
#include <type_traits>

#include "Frame.h"
#include "Model.h"
#include "ModelMap.h"
#include "Standards.h"
#include "tvx.h"

namespace {

// Port_Value casts the slot of either row to tvk_Port_GetInputValue_fn. If the two entry types
// ever differed, the output read would call through a pointer of the wrong type, so the build
// stops here instead.
static_assert(std::is_same_v<tvk_Port_GetInputValue_fn, tvk_Port_GetOutputValue_fn>, "one shape for both reads");

// The value of a port through entry Row (tvk_Port_GetInputValue or tvk_Port_GetOutputValue),
// refused for a port whose direction is only Refused.  X when anything fails.
uint32_t Port_Value(const char *Function, uint32_t ModelId, uint32_t PortIndex, uint32_t Row, uint32_t Refused)
{
    // Holds a usable direction only after the read below succeeds. The initial 0 is never
    // compared, because a failed read returns X first.
    uint32_t direction = 0;
    // The index check must come first: the Direction cell is read at row PortIndex, and the short
    // circuit keeps an unchecked index away from the model.
    if (!tvxi_ModelMap_CheckIndex(Function, ModelId, "Port", PortIndex, "Port") ||
        !tvxi_ModelMap_ReadUnsigned(ModelId, "Port", "Direction", PortIndex, &direction))
        return TVX_LOGIC_X;
    // Only an exact match is refused. An output read passes TVX_DIR_INPUT here, so a pure input
    // port stops, while a port with any other direction value goes on to the model's entry.
    if (direction == Refused) {
        tvxi_ModelMap_BadNumber(Function, "Port", PortIndex);
        return TVX_LOGIC_X;
    }
    // Indexing the records without a check relies on the public caller, which runs
    // tvxi_Model_IsValidContext before it comes here.
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    uint32_t value = TVX_LOGIC_X;
    // The slot is chosen by row number at run time, so its type has to be restored by the cast. A
    // zero result counts as failure, and whatever the entry wrote to value is then dropped in
    // favour of X.
    if (!reinterpret_cast<tvk_Port_GetInputValue_fn>(model.CallVector->Slot[Row])(model.ModelData, PortIndex, &value))
        return TVX_LOGIC_X;
    return value;
}

// The pin table of package PackageIndex (after its index check) and the checked index of
// one of its pins: null when a check or the model refuses.
const char *Port_PinTable(const char *Function, uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex)
{
    // The limit is the package's own PinCount cell, not the row count of a joined table, so a bad
    // pin index is refused before any join is made.
    uint32_t pins = 0;
    const char *table = nullptr;
    if (!tvxi_ModelMap_CheckIndex(Function, ModelId, "Package", PackageIndex, "Package") ||
        !tvxi_ModelMap_ReadUnsigned(ModelId, "Package", "PinCount", PackageIndex, &pins))
        return nullptr;
    // With a PinCount of 14, indices 0 to 13 pass and 14 is refused; a package with 0 pins refuses
    // every index.
    if (PinIndex >= pins) {
        tvxi_ModelMap_BadNumber(Function, "Pin", PinIndex);
        return nullptr;
    }
    // The join comes last, so no refused argument leaves a joined table behind. On success the
    // table stays joined when this function returns, and the callers read their cell from it by
    // name.
    if (!tvxi_ModelMap_Join(ModelId, "Pin", "Package", PackageIndex, &table))
        return nullptr;
    return table;
}

// The row, in the package's pin table PinTable, of the pin of port PortIndex that belongs
// to sub-unit SubunitIndex; -2 when there is none.  Releases what it joins.
uint32_t Port_FindPin(uint32_t ModelId, const char *PinTable, uint32_t PortIndex, uint32_t SubunitIndex)
{
    // Narrows the package's pins further to those of one port. From here on this function owns the
    // release of PinTable, which Port_GetPin joined, and every way out has to honour that.
    const char *portPins = nullptr;
    // When this second join is refused there is no port table to give back, so only PinTable is
    // released.
    if (!tvxi_ModelMap_Join(ModelId, PinTable, "Port", PortIndex, &portPins)) {
        tvxi_ModelMap_Release(ModelId, PinTable);
        return TVX_ROW_NONE;
    }
    // Stays -2 unless a row of the sub-unit is found, its name can be read and that name is found
    // in PinTable.
    uint32_t pin = TVX_ROW_NONE;
    uint32_t rows = 0;
    if (tvxi_ModelMap_ReadRowCount(ModelId, portPins, &rows)) {
        for (uint32_t i = 0; i < rows; ++i) {
            // Set anew for each row, so a value from the previous row can't be taken for this one.
            uint32_t subunit = TVX_ROW_NONE;
            // A row whose Subunit cell can't be read is passed over like one of another sub-unit;
            // it doesn't end the search.
            if (!tvxi_ModelMap_ReadUnsigned(ModelId, portPins, "Subunit", i, &subunit) || subunit != SubunitIndex)
                continue;
            // Row i counts within the port's own small table and means nothing to the host, so the
            // pin's name carries the result back to the package table. If row 0 here is named "A7"
            // and "A7" is row 6 of PinTable, the answer is 6, not 0.
            const char *name = nullptr;
            if (tvxi_ModelMap_ReadString(ModelId, portPins, "Name", i, &name))
                tvxi_ModelMap_ReadRow(ModelId, PinTable, name, &pin);
            // The first row of the sub-unit decides. If its name can't be read or found, the
            // answer stays -2 and later rows aren't tried.
            break;
        }
    }
    // Both releases wait until the name lookup is done, since name may point into the port's
    // table. The table derived from PinTable goes first, then PinTable itself.
    tvxi_ModelMap_Release(ModelId, portPins);
    tvxi_ModelMap_Release(ModelId, PinTable);
    return pin;
}

// Checks all three indices before it joins anything, then leaves the search and the clean-up to
// Port_FindPin. Each early return therefore has nothing to release.
uint32_t Port_GetPin(uint32_t ModelId, uint32_t PortIndex, uint32_t PackageIndex, uint32_t SubunitIndex)
{
    static constexpr char kFunction[] = "tvx_Port_GetPin";
    uint32_t ports = 0, packages = 0, subunits = 0;
    // Both counts are read before either index is judged, so a model that can't give one of them
    // yields -2 without a complaint about the host's indices.
    if (!tvxi_ModelMap_ReadRowCount(ModelId, "Port", &ports) ||
        !tvxi_ModelMap_ReadRowCount(ModelId, "Package", &packages))
        return TVX_ROW_NONE;
    // The checks run in argument order and stop at the first bad one: with port and package both
    // out of range, only the port is reported.
    if (PortIndex >= ports) {
        tvxi_ModelMap_BadNumber(kFunction, "Port", PortIndex);
        return TVX_ROW_NONE;
    }
    if (PackageIndex >= packages) {
        tvxi_ModelMap_BadNumber(kFunction, "Package", PackageIndex);
        return TVX_ROW_NONE;
    }
    // SubunitCount is a cell of the package's row, so PackageIndex must have passed its check
    // before this read.
    if (!tvxi_ModelMap_ReadUnsigned(ModelId, "Package", "SubunitCount", PackageIndex, &subunits))
        return TVX_ROW_NONE;
    // A package with a SubunitCount of 4 accepts sub-units 0 to 3. A count of 0 refuses every
    // index, so such a package never gives a pin here.
    if (SubunitIndex >= subunits) {
        tvxi_ModelMap_BadNumber(kFunction, "Subunit", SubunitIndex);
        return TVX_ROW_NONE;
    }
    const char *pinTable = nullptr;
    if (!tvxi_ModelMap_Join(ModelId, "Pin", "Package", PackageIndex, &pinTable))
        return TVX_ROW_NONE;
    // Port_FindPin releases pinTable, so the name must not be used or released again after this
    // call.
    return Port_FindPin(ModelId, pinTable, PortIndex, SubunitIndex);
}

// The row of pin PinName in the pin table of package PackageIndex; -2 for none.
uint32_t Package_GetPin(uint32_t ModelId, uint32_t PackageIndex, const char *PinName)
{
    static constexpr char kFunction[] = "tvx_Package_GetPin";
    const char *table = nullptr;
    uint32_t row = TVX_ROW_NONE;
    // The order matters: the name and the index are checked before the join, and the join must
    // fill table before the row lookup uses it. A failure at any step returns -2, whatever row
    // holds by then.
    if (!tvxi_Standards_CheckName(kFunction, "PinName", PinName) ||
        !tvxi_ModelMap_CheckIndex(kFunction, ModelId, "Package", PackageIndex, "Package") ||
        !tvxi_ModelMap_Join(ModelId, "Pin", "Package", PackageIndex, &table) ||
        !tvxi_ModelMap_ReadRow(ModelId, table, PinName, &row))
        return TVX_ROW_NONE;
    return row;
}

// Finds the table through Port_PinTable and reads the Name cell at the same index. The text is
// returned without a copy and the table is left joined, because releasing it could take the text
// away from the host.
const char *Pin_GetName(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex)
{
    const char *table = Port_PinTable("tvx_Pin_GetName", ModelId, PackageIndex, PinIndex);
    const char *name = nullptr;
    if (!table || !tvxi_ModelMap_ReadString(ModelId, table, "Name", PinIndex, &name))
        return nullptr;
    return name;
}

// Takes the same path as Pin_GetName but reads the Port cell. The number is passed on as the model
// gives it, without a check against the model's port count.
uint32_t Pin_GetPort(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex)
{
    const char *table = Port_PinTable("tvx_Pin_GetPort", ModelId, PackageIndex, PinIndex);
    uint32_t port = TVX_ROW_NONE;
    if (!table || !tvxi_ModelMap_ReadUnsigned(ModelId, table, "Port", PinIndex, &port))
        return TVX_ROW_NONE;
    return port;
}

} // namespace

// Sets the pattern for the public functions below. The result is built in a local, stored only
// when the host gave a pointer, and traced either way. The body is a function try block whose
// handler comes from TVX_FRAME_GUARD; an exception thrown before the store leaves the host's
// variable untouched.
int tvx_Model_GetPort(uint32_t ModelId, const char *PortName, uint32_t *PortIndex)
try {
    TVX_FRAME_ENTER("tvx_Model_GetPort", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(PortName),
                    tvxi_Frame_Ptr(PortIndex));
    uint32_t index = TVX_ROW_NONE;
    // Nothing is asked of the model until this check passes; a refused id leaves index at -2.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPort)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetPort", ModelId, "Port", PortName, "PortName");
    // The store happens after a refusal too, so the host sees -2 rather than an old value. A null
    // pointer only skips the store.
    if (PortIndex)
        *PortIndex = index;
    // XX keeps the place of an argument already shown on the enter line, so only the output value
    // is printed here.
    TVX_FRAME_EXIT("tvx_Model_GetPort", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetPortCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetPortCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    // A refused call reports 0, so a host loop that runs up to the count does nothing.
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPortCount)))
        count = tvxi_ModelMap_Count(ModelId, "Port");
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetPortCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Port_GetName(uint32_t ModelId, uint32_t PortIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Port_GetName", "(%#x, %u, %p)\n", ModelId, PortIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_Port_GetName", ModelId, "Port", PortIndex, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Port_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Port_GetDirection(uint32_t ModelId, uint32_t PortIndex, uint32_t *Direction)
try {
    TVX_FRAME_ENTER("tvx_Port_GetDirection", "(%#x, %u, %p)\n", ModelId, PortIndex,
                    tvxi_Frame_Ptr(Direction));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetDirection)))
        value = tvxi_ModelMap_IndexNumber("tvx_Port_GetDirection", ModelId, "Port", PortIndex, "Direction", 0);
    if (Direction)
        *Direction = value;
    TVX_FRAME_EXIT("tvx_Port_GetDirection", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Port_GetProperties(uint32_t ModelId, uint32_t PortIndex, uint32_t *Properties)
try {
    TVX_FRAME_ENTER("tvx_Port_GetProperties", "(%#x, %u, %p)\n", ModelId, PortIndex,
                    tvxi_Frame_Ptr(Properties));
    uint32_t value = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetProperties)))
        value = tvxi_ModelMap_IndexNumber("tvx_Port_GetProperties", ModelId, "Port", PortIndex, "Properties",
                                          0);
    if (Properties)
        *Properties = value;
    // Printed in hexadecimal, unlike the direction: a value of 18 shows as 0x12.
    TVX_FRAME_EXIT("tvx_Port_GetProperties", "(XX, XX, %#x) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Port_GetInputValue(uint32_t ModelId, uint32_t PortIndex, uint32_t *Value)
try {
    TVX_FRAME_ENTER("tvx_Port_GetInputValue", "(%#x, %u, %p)\n", ModelId, PortIndex, tvxi_Frame_Ptr(Value));
    uint32_t value = TVX_LOGIC_X;
    // Passing TVX_DIR_OUTPUT makes Port_Value refuse a port that is only an output, before the
    // model's input entry is called.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetInputValue)))
        value = Port_Value("tvx_Port_GetInputValue", ModelId, PortIndex, TVK_ROW_tvk_Port_GetInputValue,
                           TVX_DIR_OUTPUT);
    if (Value)
        *Value = value;
    TVX_FRAME_EXIT("tvx_Port_GetInputValue", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Port_GetOutputValue(uint32_t ModelId, uint32_t PortIndex, uint32_t *Value)
try {
    TVX_FRAME_ENTER("tvx_Port_GetOutputValue", "(%#x, %u, %p)\n", ModelId, PortIndex, tvxi_Frame_Ptr(Value));
    uint32_t value = TVX_LOGIC_X;
    // The mirror of the input read. Row and refused direction must change together, or a port
    // would be tested for one direction and read through the entry of the other.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetOutputValue)))
        value = Port_Value("tvx_Port_GetOutputValue", ModelId, PortIndex, TVK_ROW_tvk_Port_GetOutputValue,
                           TVX_DIR_INPUT);
    if (Value)
        *Value = value;
    TVX_FRAME_EXIT("tvx_Port_GetOutputValue", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Port_GetPin(uint32_t ModelId, uint32_t PortIndex, uint32_t PackageIndex, uint32_t SubunitIndex,
                    uint32_t *PinIndex)
try {
    TVX_FRAME_ENTER("tvx_Port_GetPin", "(%#x, %u, %u, %u, %p)\n", ModelId, PortIndex, PackageIndex,
                    SubunitIndex, tvxi_Frame_Ptr(PinIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Port_GetPin)))
        index = Port_GetPin(ModelId, PortIndex, PackageIndex, SubunitIndex);
    if (PinIndex)
        *PinIndex = index;
    TVX_FRAME_EXIT("tvx_Port_GetPin", "(XX, XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetPackage(uint32_t ModelId, const char *PackageName, uint32_t *PackageIndex)
try {
    TVX_FRAME_ENTER("tvx_Model_GetPackage", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(PackageName),
                    tvxi_Frame_Ptr(PackageIndex));
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPackage)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetPackage", ModelId, "Package", PackageName,
                                     "PackageName");
    if (PackageIndex)
        *PackageIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetPackage", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetPackageCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetPackageCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetPackageCount)))
        count = tvxi_ModelMap_Count(ModelId, "Package");
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetPackageCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Package_GetName(uint32_t ModelId, uint32_t PackageIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Package_GetName", "(%#x, %u, %p)\n", ModelId, PackageIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_Package_GetName", ModelId, "Package", PackageIndex, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Package_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Package_GetPinCount(uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Package_GetPinCount", "(%#x, %u, %p)\n", ModelId, PackageIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t value = 0;
    // This is the cell that Port_PinTable uses as its limit, so 0 up to the count less one are the
    // pin indices that tvx_Pin_GetName and tvx_Pin_GetPort accept for this package.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetPinCount)))
        value = tvxi_ModelMap_IndexNumber("tvx_Package_GetPinCount", ModelId, "Package", PackageIndex,
                                          "PinCount", 0);
    if (Count)
        *Count = value;
    TVX_FRAME_EXIT("tvx_Package_GetPinCount", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Package_GetSubunitCount(uint32_t ModelId, uint32_t PackageIndex, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Package_GetSubunitCount", "(%#x, %u, %p)\n", ModelId, PackageIndex,
                    tvxi_Frame_Ptr(Count));
    uint32_t value = 0;
    // Port_GetPin checks its sub-unit index against this same cell, so the count gives the valid
    // range for SubunitIndex in tvx_Port_GetPin.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetSubunitCount)))
        value = tvxi_ModelMap_IndexNumber("tvx_Package_GetSubunitCount", ModelId, "Package", PackageIndex,
                                          "SubunitCount", 0);
    if (Count)
        *Count = value;
    TVX_FRAME_EXIT("tvx_Package_GetSubunitCount", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Package_GetPin(uint32_t ModelId, uint32_t PackageIndex, const char *PinName, uint32_t *PinIndex)
try {
    TVX_FRAME_ENTER("tvx_Package_GetPin", "(%#x, %u, '%s', %p)\n", ModelId, PackageIndex, tvxi_Text(PinName),
                    tvxi_Frame_Ptr(PinIndex));
    uint32_t index = TVX_ROW_NONE;
    // The row comes from the same join of Pin with this package that the pin queries use, so the
    // host can pass it on to tvx_Pin_GetName or tvx_Pin_GetPort with the same PackageIndex.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Package_GetPin)))
        index = Package_GetPin(ModelId, PackageIndex, PinName);
    if (PinIndex)
        *PinIndex = index;
    TVX_FRAME_EXIT("tvx_Package_GetPin", "(XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Pin_GetName(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Pin_GetName", "(%#x, %u, %u, %p)\n", ModelId, PackageIndex, PinIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Pin_GetName)))
        text = Pin_GetName(ModelId, PackageIndex, PinIndex);
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Pin_GetName", "(XX, XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Pin_GetPort(uint32_t ModelId, uint32_t PackageIndex, uint32_t PinIndex, uint32_t *PortIndex)
try {
    TVX_FRAME_ENTER("tvx_Pin_GetPort", "(%#x, %u, %u, %p)\n", ModelId, PackageIndex, PinIndex,
                    tvxi_Frame_Ptr(PortIndex));
    uint32_t index = TVX_ROW_NONE;
    // Goes the opposite way to tvx_Port_GetPin and needs no sub-unit, since a row of the package's
    // pin table already stands for one pin.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Pin_GetPort)))
        index = Pin_GetPort(ModelId, PackageIndex, PinIndex);
    if (PortIndex)
        *PortIndex = index;
    TVX_FRAME_EXIT("tvx_Pin_GetPort", "(XX, XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
