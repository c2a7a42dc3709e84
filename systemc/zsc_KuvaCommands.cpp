/*
 * zsc_KuvaCommands.cpp - the command channel to command-driven models.
 *
 * Owns each channel's "kwelm_model" instance (created with the channel, released with
 * it) and its dispatch function and object, the accessor record the channels hand to
 * models that have none of their own (it lives for the process, as the model keeps it),
 * and the class-wide message counters.  Builds every command record in buffers of its
 * own with room for what the model may answer, and never hands a model more than the
 * capacities it announces.
 */
#include "zsc_KuvaCommands.h"

#include "zsc_Call.h"

#include "subs_fmodel.h"
#include "tvx_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iostream>

namespace {

/* Command codes of the dispatcher interface.  The channel sends 101, 102, 104, 108, 111
 * and 601; the others belong to the models' own traffic. */
enum KuvaCommand : int {
    KUVA_NULL_CMD = 0,
    kuva_newBFM = 1,
    kuva_getNextCmd = 2,
    kuva_getCmdByTag = 3,
    kuva_postResult = 4,
    kuva_postException = 5,
    kuva_postCmd = 101,
    kuva_getResult = 102,
    kuva_getException = 103,
    kuva_clearBfm = 104,
    kuva_switchCmdSrc = 105,
    kuva_exceptionCmdSrc = 106,
    kuva_listBfmIds = 107,
    kuva_synchBfm = 108,
    kuva_validCmdTag = 111,
    kuva_beginIntr = 501,
    kuva_endIntr = 502,
    kuva_reportException = 503,
    kuva_defineIntrSignal = 504,
    kuva_getIntrPriority = 505,
    kuva_getInstHandle = 601,
};

/* The commands that a kuva_postCmd record carries in word 3. */
enum KuvaPosted : int {
    // These numbers overlap those of KuvaCommand and only their place tells them apart: 101 in
    // word 0 is kuva_postCmd, 101 in word 3 asks for a printed message.
    KUVA_PRINT_MSG_CMD = 101,
    KUVA_SYNCHRONIZE_CMD = 102,
    KUVA_SWITCH_CMD_SRC_CMD = 103,
    KUVA_CHECK_CMD_TAG_VALID_CMD = 104,
    KUVA_CLEAR_BFM_CMD = 105,
};

enum : int {
    C_MODE_FAILURE = -1,
    C_MODE_WARNING = -2,
    KUVA_MAX_NUM_ID = 1024,
    KUVA_INTMAXCNT = 15,
    KUVA_VXMAXCNT = 256,
    KUVA_CHARMAXCNT = 256,
    KUVA_APP_TYPE_ID_VELDRAN = 2,
    KUVA_APP_TYPE_ID_TIMING_CORE = 5,
    KUVA_GENERIC = 1,
};

/* The room of a SetReg record: five words of head and the register values. */
constexpr int kSetRegCapacity = 100;
/* Mode word of the queries and messages, whatever the channel's mode. */
constexpr int kQueryMode = 1;

const char kFunctionModel[] = "kwelm_model";

/* sc_logic value ('0', '1', 'Z', 'X') -> command-model code. */
constexpr uint32_t MapLogicLVToVXM[4] = {TVX_CMDLOGIC_0, TVX_CMDLOGIC_1, TVX_CMDLOGIC_Z, TVX_CMDLOGIC_X};
/* Command-model code -> sc_logic value; 'U' reads as 'X'. */
constexpr sc_dt::sc_logic_value_t MapLogicVXMToLV[5] = {sc_dt::Log_0, sc_dt::Log_Z, sc_dt::Log_1, sc_dt::Log_X,
                                                        sc_dt::Log_X};

// One set for the process, shared by the channels: after one incr_errors() for each of two
// channels, errors() gives 2 whichever channel asks.
struct Counters {
    int errors = 0, warnings = 0, notes = 0;
};

Counters &counters()
{
    static Counters c;
    return c;
}

/* Refuses a record with a line on the standard error stream. */
int refuse(const char *operation, const std::string &why)
{
    std::cerr << operation << ": " << why << "; refused.\n";
    return C_MODE_FAILURE;
}

/* "<what> of N characters is longer than the 1024 a command carries" or "". */
std::string tooLong(const char *what, const std::string &text)
{
    // A text of exactly 1024 characters still passes. Callers take an empty return as permission
    // to post and otherwise pass the words on to refuse().
    if (text.size() <= size_t(ZSC_KuvaCommands::KUVA_MAX_STRING_SIZE))
        return "";
    return std::string(what) + " of " + std::to_string(text.size()) + " characters is longer than the " +
           std::to_string(ZSC_KuvaCommands::KUVA_MAX_STRING_SIZE) + " a command carries";
}

/* ---- The callbacks a model may use ------------------------------------------------------ */

void displayMessage(const char *text) { std::cerr << (text ? text : "") << '\n'; }

/* The channel has no HDL instance: the name is empty. */
uint32_t getInstanceName(uint32_t, char *buffer, uint32_t size)
{
    // A buffer of size 0 has no room even for the terminator, so it is left alone. The returned
    // length is 0 either way.
    if (buffer && size)
        buffer[0] = '\0';
    return 0;
}

// With no HDL signals behind the channel, a read gives the unknown code and setValue drops what it
// is given.
uint32_t getValue(const char *) { return TVX_CMDLOGIC_X; }

void setValue(const char *, uint32_t) {}

uint32_t unpackString(const char *text, uint32_t count, char *const *parts, uint32_t partSize)
{
    // The model sees 1 for success and 0 for failure, as in packString; only the unpacking failure
    // also prints a line.
    if (subs_fm_unpack(text, count, parts, partSize))
        return 1;
    std::cerr << "CPIPE ERROR: vxm_unpack_string\n";
    return 0;
}

uint32_t packString(const char *const *parts, uint32_t count, char *buffer, uint32_t size)
{
    return subs_fm_pack(parts, count, buffer, size) ? 1 : 0;
}

/* SystemC's time, in its resolution, whose code is the power of ten of femtoseconds. */
uint32_t getCurrentTime(tvx_FmTime *time)
{
    if (!time)
        return 1;
    // The tick count is 64 bits wide and is split over two 32-bit words. At a resolution of 1 ps,
    // a time of 5 ns is 5000 ticks: Low 5000, High 0.
    const uint64_t now = sc_core::sc_time_stamp().value();
    const double femtoseconds = sc_core::sc_get_time_resolution().to_seconds() * 1e15;
    time->Low = uint32_t(now);
    time->High = uint32_t(now >> 32);
    // Rounding is needed because the logarithm of a floating-point product may fall just under the
    // whole number, and a plain cast would then cut it to the unit below. A resolution of 1 ps is
    // 1000 fs, which gives code 3.
    time->UnitCode = int32_t(std::lround(std::log10(femtoseconds)));
    return 1;
}

/* The record handed to models that have none: the model keeps it for the process. */
tvx_FmAccessors *CPipeFunctions()
{
    static tvx_FmAccessors record = {displayMessage, getInstanceName, getValue, setValue,
                                     unpackString,   packString,      getCurrentTime};
    return &record;
}

} // namespace

// Up to index 17 the index is the power of ten of femtoseconds, the same code that getCurrentTime
// reports: 0 is "fs", 3 "ps", 15 "s". From 18 on the entries no longer follow that rule, so their
// places must not shift. The null pointer ends the list.
const char *const ZSC_KuvaCommands::time_unit[] = {
    "fs",  "10fs",  "100fs", "ps",  "10ps", "100ps",      "ns",         "10ns", "100ns",  "us",      "10us",
    "100us", "ms",  "10ms",  "100ms", "s",  "10s",        "100s",       "min",  "don't care", "don't care", "hr",
    "cycles", "unknown", nullptr};

/* ---- Records ---------------------------------------------------------------------------- */

struct ZSC_KuvaCommands::Record {
    // The head must not be longer than the capacity, as the copy does not check it. The words
    // behind the head start at 0, and intCount covers the head alone until a caller appends more,
    // as SetReg does.
    Record(int capacity, std::initializer_list<int> head) : ints(size_t(capacity), 0), intCount(int(head.size()))
    {
        std::copy(head.begin(), head.end(), ints.begin());
    }

    std::vector<int> ints;
    int intCount;
    int logicCapacity = 0;
    int logicCount = 0;
    sc_logic_vector *logic = nullptr;
    std::string text;
    int stringCapacity = 0;
    int result = 0;
};

// Sends a record through Dispatch and returns the status: 0 for success, negative otherwise. The
// answered counts and result word land in the record, and logic values go straight into the vector
// it points to. An answered text is dropped with the local buffer.
int ZSC_KuvaCommands::Post(Record &record)
{
    // The extra byte is for the terminator that Dispatch writes at text[stringLength], where the
    // length may equal the capacity. A record without text has capacity 0 and still gets this one
    // byte.
    std::vector<char> text(size_t(record.stringCapacity) + 1, '\0');
    std::memcpy(text.data(), record.text.data(), std::min<size_t>(record.text.size(), record.stringCapacity));
    int length = int(std::min<size_t>(record.text.size(), record.stringCapacity));
    int status = 0;
    Dispatch(int(record.ints.size()), record.intCount, record.ints.data(), record.logicCapacity, record.logicCount,
             record.logic, record.stringCapacity, length, text.data(), status, record.result);
    return status;
}

/* ---- Construction ----------------------------------------------------------------------- */

ZSC_KuvaCommands::ZSC_KuvaCommands(const char *, const std::string &instanceName, const std::string &suffix,
                                   int mode)
    : ZSC_TavreSession(1), instanceName_(instanceName), id_(TVX_MODEL_NONE), mode_(mode)
{
    // Without a client table zsc_Call does nothing, so the id must start as TVX_MODEL_NONE for the
    // test below to catch that case as well as a failed creation.
    uint32_t id = TVX_MODEL_NONE;
    zsc_Call(*this, &tvx_EntryTable::tvx_Session_CreateModel, kFunctionModel, &id);
    if (id == TVX_MODEL_NONE) {
        std::cerr << "Could not load " << kFunctionModel << ".\n";
        sc_core::sc_stop();
        return;
    }
    // Stored before the later checks: they return rather than throw, so the destructor still runs
    // and releases the model when it has no dispatch function or gives no handle.
    id_ = id;
    void *templateData = nullptr, *data = nullptr;
    zsc_Call(*this, &tvx_EntryTable::tvx_Model_GetDataBlock, id_, &templateData, &data);
    tvx_FmRecord *record = tvx_FmRecordOf(data);
    if (!record || !record->Dispatch) {
        std::cerr << kFunctionModel << " has no dispatch function.\n";
        sc_core::sc_stop();
        return;
    }
    dispatch_ = record->Dispatch;
    object_ = tvx_FmObjectOf(record);
    // The accessors have to be in place before kuva_get_inst_handle sends the first command, since
    // the model may call them while it handles one.
    tvx_FmGiveAccessors(record, CPipeFunctions());

    const std::string name = instanceName_ + "_" + suffix;
    int status = 0;
    kuva_get_inst_handle(name, handle_, status);
    if (status != 0) {
        // WaitForCompletion tests for this value, so a channel without an instance reports the
        // fault instead of waiting for a command.
        handle_ = KUVA_INVALID_INST_HANDLE;
        std::cerr << "kuva_get_inst_handle for " << name << " returned a status of " << status << ".\n";
        sc_core::sc_stop();
    }
}

ZSC_KuvaCommands::~ZSC_KuvaCommands()
{
    // The release runs here, while the base session still exists, because zsc_Call drains the
    // model's last messages through it.
    if (id_ != TVX_MODEL_NONE)
        zsc_Call(*this, &tvx_EntryTable::tvx_Model_Release, id_);
    id_ = TVX_MODEL_NONE;
}

/* ---- Dispatch --------------------------------------------------------------------------- */

void ZSC_KuvaCommands::Dispatch(int intCapacity, int &intCount, int *integers, int logicCapacity, int &logicCount,
                                sc_logic_vector *values, int stringCapacity, int &stringLength, char *text,
                                int &status, int &result)
{
    // Set first so that each early return below reports failure. On those returns the caller's
    // counts, values and result stay as they were.
    status = C_MODE_FAILURE;
    if (!dispatch_)
        return;
    if (logicCapacity > kMaxLogicValues || logicCount > kMaxLogicValues) {
        refuse("Dispatch", std::to_string(std::max(logicCapacity, logicCount)) + " logic values are more than the " +
                               std::to_string(kMaxLogicValues) + " a command carries");
        return;
    }
    // Negative counts must be stopped here, as the casts to unsigned below would turn them into
    // huge ones. Each capacity above 0 also needs its buffer: 16 words in a record with room for
    // 15 are refused, while a null vector with logic capacity 0 passes.
    const bool fits = intCapacity >= 0 && intCount >= 0 && intCount <= intCapacity &&
                      (integers || !intCapacity) && logicCapacity >= 0 && logicCount >= 0 &&
                      logicCount <= logicCapacity && (values || !logicCapacity) &&
                      (!values || size_t(logicCount) <= values->size()) && stringCapacity >= 0 &&
                      stringLength >= 0 && stringLength <= stringCapacity && (text || !stringCapacity);
    if (!fits) {
        refuse("Dispatch", "the counts do not fit the capacities");
        return;
    }

    // One element more than the capacity keeps data() a real buffer when no logic values are
    // carried. Places beyond those sent start as unknown, so a value the model counts but does not
    // write reads 'X'.
    std::vector<uint32_t> codes(size_t(logicCapacity) + 1, TVX_CMDLOGIC_X);
    for (int i = 0; i < logicCount; ++i)
        codes[size_t(i)] = MapLogicLVToVXM[(*values)[size_t(i)].value() & 3];
    // The model works on copies of the counts, so a failed command leaves the caller's counts
    // unchanged.
    uint32_t ints = uint32_t(intCount), logic = uint32_t(logicCount), length = uint32_t(stringLength);
    int32_t answer = 0;
    dispatch_(object_, uint32_t(intCapacity), &ints, reinterpret_cast<uint32_t *>(integers), uint32_t(logicCapacity),
              &logic, codes.data(), uint32_t(stringCapacity), &length, text, &answer);
    // Failure is made negative whatever sign the model uses: an answer of 3 or of -3 gives status
    // -3. Callers rely on 0 and below being the only outcomes.
    if (answer != 0) {
        status = answer > 0 ? -answer : answer;
        return;
    }

    /* A model that answers more than the room it had is taken at the room. */
    status = 0;
    // The comparison is made unsigned, before the cast, so that even a count above the int range
    // ends at the capacity: 20 words answered into room for 15 count as 15.
    intCount = int(std::min<uint32_t>(ints, uint32_t(intCapacity)));
    logicCount = int(std::min<uint32_t>(logic, uint32_t(logicCapacity)));
    stringLength = int(std::min<uint32_t>(length, uint32_t(stringCapacity)));
    if (text)
        text[stringLength] = '\0';
    // Word 1 carries the handle on the way out in the channel's own records and is read as the
    // result on the way back; for a posted command that result is the tag.
    result = intCapacity > 1 ? integers[1] : 0;
    // The vector grows when the answer needs it but is never shrunk, so logicCount, not the size,
    // tells how many elements are fresh.
    if (values && values->size() < size_t(logicCount))
        values->resize(size_t(logicCount));
    for (int i = 0; i < logicCount; ++i) {
        const uint32_t code = codes[size_t(i)];
        (*values)[size_t(i)] = sc_dt::sc_logic(code < 5 ? MapLogicVXMToLV[code] : sc_dt::Log_X);
    }
}

/* ---- Register and pin commands ---------------------------------------------------------- */

int ZSC_KuvaCommands::SetReg(int a, int b, int count, const int *values, int &tag)
{
    if (count < 0 || count > kMaxRegisterValues)
        return refuse("SetReg", std::to_string(count) + " register values are more than the " +
                                    std::to_string(kMaxRegisterValues) + " a command carries");
    if (count && !values)
        return refuse("SetReg", "no register values");
    Record record(kSetRegCapacity, {kuva_postCmd, handle_, mode_, a, b});
    // The head takes 5 of the 100 words, so kMaxRegisterValues must not exceed 95 or this copy
    // would run past the record. With 3 values intCount becomes 8, which is how the model learns
    // their number.
    std::copy(values, values + count, record.ints.begin() + record.intCount);
    record.intCount += count;
    const int status = Post(record);
    if (status == 0)
        tag = record.result;
    return status;
}

int ZSC_KuvaCommands::RegReq(int a, int b, bool wait, int &tag)
{
    Record record(KUVA_INTMAXCNT, {kuva_postCmd, handle_, mode_, a, b});
    const int status = Post(record);
    if (status == 0)
        tag = record.result;
    // Called even when no wait is wanted, because it also reports an invalid handle. After a
    // failed post it returns at once, as tag then holds no new command.
    WaitForCompletion(wait, status, tag);
    return status;
}

/* A pin request is a register request whose first word names the pin's request. */
int ZSC_KuvaCommands::PinReq(int a, int b, bool wait, int &tag) { return RegReq(a, b, wait, tag); }

int ZSC_KuvaCommands::RegRslt(int tag, int &count, sc_logic_vector &data, int &result)
{
    if (count < 0 || count > kMaxLogicValues)
        return refuse("RegRslt", std::to_string(count) + " logic values are more than the " +
                                     std::to_string(kMaxLogicValues) + " a command carries");
    // On input count is the room offered to the model, and on return the number of values it gave,
    // or 0 after a failure. A refused count is left as it was.
    if (data.size() < size_t(count))
        data.resize(size_t(count));
    Record record(KUVA_INTMAXCNT, {kuva_getResult, handle_, mode_, 1, 0, 0, tag});
    record.logicCapacity = count;
    record.logic = &data;
    const int status = Post(record);
    count = status == 0 ? record.logicCount : 0;
    if (status == 0)
        result = record.result;
    return status;
}

// The vector is taken by value because Dispatch writes the model's answer back into it; the
// caller's values are not touched.
int ZSC_KuvaCommands::SetPin(int a, int b, int count, sc_logic_vector values, int &tag)
{
    if (count < 0 || count > kMaxLogicValues)
        return refuse("SetPin", std::to_string(count) + " logic values are more than the " +
                                    std::to_string(kMaxLogicValues) + " a command carries");
    if (size_t(count) > values.size())
        return refuse("SetPin", std::to_string(count) + " logic values from a vector of " +
                                    std::to_string(values.size()));
    Record record(KUVA_INTMAXCNT, {kuva_postCmd, handle_, mode_, a, b});
    record.logicCapacity = record.logicCount = count;
    record.logic = &values;
    const int status = Post(record);
    if (status == 0)
        tag = record.result;
    return status;
}

int ZSC_KuvaCommands::PinRslt(int tag, int &count, sc_logic_vector &data, int &result)
{
    // The room comes from the vector's size, and the count passed in is ignored. The cap of one
    // above the limit keeps the size within an int yet still lets RegRslt refuse an oversized
    // vector.
    const int room = int(std::min<size_t>(data.size(), size_t(kMaxLogicValues) + 1));
    for (;;) {
        // Both are set anew in each round: RegRslt overwrites count, so after an empty answer the
        // next round would otherwise ask for no values. A result of 0 with status 0 means no
        // answer yet, and the process waits twice before asking again.
        count = room;
        result = 0;
        const int status = RegRslt(tag, count, data, result);
        if (status != 0 || result != 0)
            return status;
        sc_core::wait();
        sc_core::wait();
    }
}

void ZSC_KuvaCommands::WaitForCompletion(bool wait, int status, int tag)
{
    if (handle_ == KUVA_INVALID_INST_HANDLE) {
        std::cerr << "WaitForCompletion called with invalid KuvaId.\n";
        return;
    }
    if (!wait || status != 0)
        return;
    bool done = false;
    int query = 1;
    // Waits once before the first query, so the model can run in between. The loop goes on only
    // while the command is unfinished and the query status is 1; any other status ends it.
    do {
        sc_core::wait();
        kuva_get_cmd_status(tag, done, query);
    } while (!done && query == 1);
}

/* ---- Queries and messages --------------------------------------------------------------- */

void ZSC_KuvaCommands::kuva_get_inst_handle(const std::string &name, int &handle, int &status)
{
    const std::string longName = tooLong("a name", name);
    if (!longName.empty()) {
        status = refuse("kuva_get_inst_handle", longName);
        return;
    }
    Record record(KUVA_INTMAXCNT, {kuva_getInstHandle, handle_, mode_});
    record.text = name;
    record.stringCapacity = KUVA_MAX_STRING_SIZE;
    // Here 0 is success, unlike kuva_synchronize, and the handle is written only then.
    status = Post(record);
    if (status == 0)
        handle = record.result;
}

void ZSC_KuvaCommands::kuva_synchronize(int a, const std::string &text, int b, int &status)
{
    const std::string longText = tooLong("a text", text);
    if (!longText.empty()) {
        status = refuse("kuva_synchronize", longText);
        return;
    }
    Record record(KUVA_INTMAXCNT, {kuva_synchBfm, handle_, kQueryMode, a, b});
    record.text = text;
    record.stringCapacity = KUVA_MAX_STRING_SIZE;
    const int posted = Post(record);
    // Post gives 0 or a negative status, so success becomes 1 and a failure such as -3 is passed
    // on unchanged.
    status = posted < 0 ? posted : 1;
}

void ZSC_KuvaCommands::kuva_print_msg(const std::string &text, int &status)
{
    const std::string longText = tooLong("a text", text);
    if (!longText.empty()) {
        status = refuse("kuva_print_msg", longText);
        return;
    }
    // The print command travels inside kuva_postCmd, with its own code in word 3, whereas the
    // synchronize, status and clear calls have codes of their own in word 0.
    Record record(KUVA_INTMAXCNT, {kuva_postCmd, handle_, kQueryMode, KUVA_PRINT_MSG_CMD});
    record.text = text;
    record.stringCapacity = KUVA_MAX_STRING_SIZE;
    status = QueryStatus(Post(record));
}

void ZSC_KuvaCommands::kuva_get_cmd_status(int tag, bool &done, int &status)
{
    Record record(KUVA_INTMAXCNT, {kuva_validCmdTag, handle_, kQueryMode, tag});
    const int posted = Post(record);
    status = QueryStatus(posted);
    // A result word of 0 means the tag is no longer outstanding. The posted test is needed too,
    // because a failed query leaves the record's result at its initial 0, which would otherwise
    // read as done.
    done = posted == 0 && record.result == 0;
}

void ZSC_KuvaCommands::kuva_clear_queue(int queue, int &status)
{
    Record record(KUVA_INTMAXCNT, {kuva_clearBfm, handle_, kQueryMode, queue});
    status = QueryStatus(Post(record));
}

/* ---- Counters --------------------------------------------------------------------------- */

int ZSC_KuvaCommands::errors() { return counters().errors; }
int ZSC_KuvaCommands::warnings() { return counters().warnings; }
int ZSC_KuvaCommands::notes() { return counters().notes; }
void ZSC_KuvaCommands::incr_errors() { ++counters().errors; }
void ZSC_KuvaCommands::incr_warnings() { ++counters().warnings; }
void ZSC_KuvaCommands::incr_notes() { ++counters().notes; }
