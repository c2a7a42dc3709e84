// Attribute: the attribute, device and timing-version queries.
//
// Owns the thirteen public functions over a model's attributes, devices and timing
// versions.  Each runs the public call frame and its protocol check, then its query over
// the model map (the shapes the port queries use).  An attribute's value is no map cell:
// it lives in the model instance, so reading and writing it go to the model's attribute
// entries, and the library keeps no copy.  A value the model takes sends the model back
// to created, so that it is initialised and DC-evaluated again with that value.

#include <cstdint>

#include "Frame.h"
#include "Model.h"
#include "ModelMap.h"
#include "Standards.h"
#include "tvx.h"

namespace {

// The public function's name, which Attribute_Set passes to both of its checks because they run on
// that function's behalf.
constexpr char kSetValue[] = "tvx_Attribute_SetValue";

// The current value of an attribute, as the model gives it.
const char *Attribute_Get(uint32_t ModelId, uint32_t AttributeIndex)
{
    // The index is checked before it reaches the model, so the model's entry is not called with an
    // index that the map refuses.
    if (!tvxi_ModelMap_CheckIndex("tvx_Attribute_GetValue", ModelId, "Attribute", AttributeIndex, "Attribute"))
        return nullptr;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    const char *value = nullptr;
    // A zero result means that the model gave no value; null is returned then, whatever the entry
    // may have stored in value.
    if (!TVK_ENTRY(model.CallVector, tvk_Attribute_GetValue)(model.ModelData, AttributeIndex, &value))
        return nullptr;
    // The model's own pointer is passed on without a copy, so how long the text stays valid is up
    // to the model.
    return value;
}

// The model copies the new value.  The record is looked up afresh after every call into
// the model.
void Attribute_Set(uint32_t ModelId, uint32_t AttributeIndex, const char *Value)
{
    // The value is checked first, and a refused value ends the call before the index is looked at.
    // Either refusal leaves the model and its protocol state untouched.
    if (!tvxi_Standards_CheckName(kSetValue, "AttributeValue", Value) ||
        !tvxi_ModelMap_CheckIndex(kSetValue, ModelId, "Attribute", AttributeIndex, "Attribute"))
        return;
    const ModelRecord &model = tvxi_Models.Records[ModelId];
    // Two outcomes stop here. A zero result means that the value was not taken, so the model keeps
    // its state. If the value was taken but the model is no longer in use after the call, its
    // record must not be written. The order matters: the use check has to follow the call into the
    // model.
    if (!TVK_ENTRY(model.CallVector, tvk_Attribute_SetValue)(model.ModelData, AttributeIndex, Value) ||
        !tvxi_Model_InUse(ModelId))
        return;
    // The model is initialised again before it is used; its tables may differ then.
    ModelRecord &changed = tvxi_Models.Records[ModelId];
    // Reached just when the model took the value, so a refused value does not cost the caller a
    // new initialisation.
    changed.ProtocolState = kModelCreated;
    tvxi_Model_ForgetRowCounts(changed);
}

} // namespace

// The body is a function try block whose handler comes from TVX_FRAME_GUARD, so an exception
// thrown in a query ends there instead of passing straight to the caller. The other public
// functions here are built the same way: enter the frame, set a default, check the protocol,
// query, store, trace, return.
int tvx_Model_GetAttribute(uint32_t ModelId, const char *AttributeName, uint32_t *AttributeIndex)
try {
    // The arguments are traced before anything has checked them, so the name and the pointer go
    // through helpers and not directly into the format.
    TVX_FRAME_ENTER("tvx_Model_GetAttribute", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(AttributeName),
                    tvxi_Frame_Ptr(AttributeIndex));
    // The default stands for "no such row" and is what the caller receives when the protocol check
    // refuses the call.
    uint32_t index = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetAttribute)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetAttribute", ModelId, "Attribute", AttributeName,
                                     "AttributeName");
    // A null result pointer is skipped without ending the call; the look-up has run by then and
    // its index is still traced.
    if (AttributeIndex)
        *AttributeIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetAttribute", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    // The return value comes from the frame and not from the index, which reaches the caller
    // through AttributeIndex alone.
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetAttributeCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetAttributeCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    // A refused call and a model without attributes both store 0, so the count by itself does not
    // tell them apart.
    uint32_t count = 0;
    // The function's name appears both as a string and as the token in TVX_CONTEXT; a function
    // copied from this one needs both changed, or it is checked under another call's context.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetAttributeCount)))
        count = tvxi_ModelMap_Count(ModelId, "Attribute");
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetAttributeCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Attribute_GetName(uint32_t ModelId, uint32_t AttributeIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Attribute_GetName", "(%#x, %u, %p)\n", ModelId, AttributeIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Attribute_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_Attribute_GetName", ModelId, "Attribute", AttributeIndex, "Name");
    // Null is stored when the check refuses the call, so a pointer left in the caller's variable
    // by an earlier query does not survive.
    if (Name)
        *Name = text;
    // text may be null here, which %s cannot take, so it goes through tvxi_Frame_Text.
    TVX_FRAME_EXIT("tvx_Attribute_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Attribute_GetValue(uint32_t ModelId, uint32_t AttributeIndex, const char **Value)
try {
    TVX_FRAME_ENTER("tvx_Attribute_GetValue", "(%#x, %u, %p)\n", ModelId, AttributeIndex,
                    tvxi_Frame_Ptr(Value));
    const char *text = nullptr;
    // Unlike the name, which is a cell of the model map, the value is asked of the model itself.
    // Attribute_Get returns null for a bad index as well as for a model that gives no value.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Attribute_GetValue)))
        text = Attribute_Get(ModelId, AttributeIndex);
    if (Value)
        *Value = text;
    TVX_FRAME_EXIT("tvx_Attribute_GetValue", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Attribute_SetValue(uint32_t ModelId, uint32_t AttributeIndex, const char *Value)
try {
    TVX_FRAME_ENTER("tvx_Attribute_SetValue", "(%#x, %u, '%s')\n", ModelId, AttributeIndex, tvxi_Text(Value));
    // Attribute_Set returns nothing, so a refusal inside it does not show in this function's own
    // flow; the result is left to tvxi_Frame_Result. A value that is taken resets the model to
    // created, and calls that need a later state must wait until it is initialised again.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Attribute_SetValue)))
        Attribute_Set(ModelId, AttributeIndex, Value);
    TVX_FRAME_EXIT("tvx_Attribute_SetValue", "(XX, XX, XX) %u\n", tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetDevice(uint32_t ModelId, const char *DeviceName, uint32_t *DeviceIndex)
try {
    TVX_FRAME_ENTER("tvx_Model_GetDevice", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(DeviceName),
                    tvxi_Frame_Ptr(DeviceIndex));
    uint32_t index = TVX_ROW_NONE;
    // "Device" selects the table to search, while the last argument is the name of the parameter
    // that holds the text looked for.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetDevice)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetDevice", ModelId, "Device", DeviceName, "DeviceName");
    if (DeviceIndex)
        *DeviceIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetDevice", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetDeviceCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetDeviceCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    // Set before the protocol check, so a refused call stores 0 and not an undefined number.
    uint32_t count = 0;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetDeviceCount)))
        count = tvxi_ModelMap_Count(ModelId, "Device");
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetDeviceCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Device_GetName(uint32_t ModelId, uint32_t DeviceIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_Device_GetName", "(%#x, %u, %p)\n", ModelId, DeviceIndex, tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    // The reverse of tvx_Model_GetDevice: that call turns a name into an index, this one turns the
    // index into the name.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Device_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_Device_GetName", ModelId, "Device", DeviceIndex, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_Device_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text), tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Device_GetPackage(uint32_t ModelId, uint32_t DeviceIndex, uint32_t *PackageIndex)
try {
    TVX_FRAME_ENTER("tvx_Device_GetPackage", "(%#x, %u, %p)\n", ModelId, DeviceIndex,
                    tvxi_Frame_Ptr(PackageIndex));
    // TVX_ROW_NONE serves twice: here for a call refused by the protocol check, and below as the
    // default handed to the query.
    uint32_t value = TVX_ROW_NONE;
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Device_GetPackage)))
        value = tvxi_ModelMap_IndexNumber("tvx_Device_GetPackage", ModelId, "Device", DeviceIndex, "Package",
                                          TVX_ROW_NONE);
    // The caller has to compare the number with TVX_ROW_NONE before using it as a package index.
    if (PackageIndex)
        *PackageIndex = value;
    TVX_FRAME_EXIT("tvx_Device_GetPackage", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Device_GetTimingVer(uint32_t ModelId, uint32_t DeviceIndex, uint32_t *TimingVerIndex)
try {
    TVX_FRAME_ENTER("tvx_Device_GetTimingVer", "(%#x, %u, %p)\n", ModelId, DeviceIndex,
                    tvxi_Frame_Ptr(TimingVerIndex));
    uint32_t value = TVX_ROW_NONE;
    // The cell links two tables: if device 2 has 5 in its TimingVer cell, 5 is stored in
    // TimingVerIndex and can be passed to tvx_TimingVer_GetName.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Device_GetTimingVer)))
        value = tvxi_ModelMap_IndexNumber("tvx_Device_GetTimingVer", ModelId, "Device", DeviceIndex, "TimingVer",
                                          TVX_ROW_NONE);
    if (TimingVerIndex)
        *TimingVerIndex = value;
    TVX_FRAME_EXIT("tvx_Device_GetTimingVer", "(XX, XX, %u) %u\n", value, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetTimingVer(uint32_t ModelId, const char *TimingVerName, uint32_t *TimingVerIndex)
try {
    TVX_FRAME_ENTER("tvx_Model_GetTimingVer", "(%#x, '%s', %p)\n", ModelId, tvxi_Text(TimingVerName),
                    tvxi_Frame_Ptr(TimingVerIndex));
    uint32_t index = TVX_ROW_NONE;
    // Gives the same kind of index as tvx_Device_GetTimingVer, but finds it by name instead of
    // through a device.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetTimingVer)))
        index = tvxi_ModelMap_LookUp("tvx_Model_GetTimingVer", ModelId, "TimingVer", TimingVerName,
                                     "TimingVerName");
    if (TimingVerIndex)
        *TimingVerIndex = index;
    TVX_FRAME_EXIT("tvx_Model_GetTimingVer", "(XX, XX, %u) %u\n", index, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_Model_GetTimingVerCount(uint32_t ModelId, uint32_t *Count)
try {
    TVX_FRAME_ENTER("tvx_Model_GetTimingVerCount", "(%#x, %p)\n", ModelId, tvxi_Frame_Ptr(Count));
    uint32_t count = 0;
    // Counts the rows of the model's TimingVer table, whether or not a device refers to them.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_Model_GetTimingVerCount)))
        count = tvxi_ModelMap_Count(ModelId, "TimingVer");
    if (Count)
        *Count = count;
    TVX_FRAME_EXIT("tvx_Model_GetTimingVerCount", "(XX, %u) %u\n", count, tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD

int tvx_TimingVer_GetName(uint32_t ModelId, uint32_t TimingVerIndex, const char **Name)
try {
    TVX_FRAME_ENTER("tvx_TimingVer_GetName", "(%#x, %u, %p)\n", ModelId, TimingVerIndex,
                    tvxi_Frame_Ptr(Name));
    const char *text = nullptr;
    // An index taken from tvx_Device_GetTimingVer may be TVX_ROW_NONE, so the caller should test
    // for that before asking for a name.
    if (tvxi_Model_IsValidContext(ModelId, TVX_CONTEXT(tvx_TimingVer_GetName)))
        text = tvxi_ModelMap_IndexText("tvx_TimingVer_GetName", ModelId, "TimingVer", TimingVerIndex, "Name");
    if (Name)
        *Name = text;
    TVX_FRAME_EXIT("tvx_TimingVer_GetName", "(XX, XX, '%s') %u\n", tvxi_Frame_Text(text),
                   tvxi_Message_Pending);
    return tvxi_Frame_Result();
} TVX_FRAME_GUARD
