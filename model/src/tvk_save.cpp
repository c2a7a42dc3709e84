/*
 * tvk_save.cpp - save sets of kt51 instances.
 *
 * Owns the format of the save sets.  Set 0 is the instance's state written field by
 * field, little-endian and fixed width, never as a memory image: the model side's
 * record, then every record of its design (in the runtime's visiting order) with the
 * events and non-blocking records it has pending.  Sets 1 to ATTRCOUNT are the
 * attribute texts the instance owns (none for an attribute at its default).
 *
 * A restore checks everything it reads (set count, sizes, terminators, counts, every
 * value against its range, the design's shape) and either re-creates the instance with
 * its design exactly where it was, or refuses with a message and leaves nothing behind.
 * A restored design joins the shared runtime only at the time it was saved: the runtime
 * is set to that time when no other instance lives, and must stand there otherwise.
 */
#include "tvk_save.h"

#include "tvk_eval.h"
#include "tvk_instance.h"
#include "tvk_msg.h"
#include "tvk_vx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// readModelSide compares these four bytes before it reads anything else, so a set that starts
// differently is refused before any of it is interpreted.
constexpr uint8_t kMagic[4] = {'K', 'T', '5', '1'};
// The reader accepts exactly this number and has no branch for another one, so a change to the
// order or width of any written field needs a new value here.
constexpr uint32_t kFormat = 1;
/* More pending events or armed records than any design instance has. */
constexpr uint32_t kMaxPending = 1u << 16;
// Bounds the length that Reader::text accepts, so that a damaged length is refused before a string
// is built from it.
constexpr uint32_t kMaxModuleName = 256;

// Appends to a vector that the caller owns. Each append may move the bytes, so the caller must
// take the vector's data pointer only after the last write.
class Writer {
public:
    explicit Writer(std::vector<uint8_t> &out) : out_(out) {}

    void u8(uint8_t v) { out_.push_back(v); }
    // Shifting the value out fixes the byte order whatever the machine's own is: 0x01020304
    // becomes 04 03 02 01.
    void u32(uint32_t v)
    {
        for (unsigned i = 0; i < 4; ++i)
            out_.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v)
    {
        // The low half goes first; Reader::u64 puts the halves together in the same order.
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    // A text is its length without the terminator and then its bytes: "ab" becomes 02 00 00 00 'a'
    // 'b'.
    void text(const char *s)
    {
        const uint32_t n = uint32_t(std::strlen(s));
        u32(n);
        out_.insert(out_.end(), s, s + n);
    }

private:
    std::vector<uint8_t> &out_;
};

/* Reads set 0; once a read runs past the end every later one gives 0 and ok() is false. */
class Reader {
public:
    // Only the pointer is kept, so the bytes must outlive the reader.
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint8_t u8() { return take(1) ? data_[pos_ - 1] : 0; }
    uint32_t u32()
    {
        if (!take(4))
            return 0;
        // take() has already moved the position past the four bytes, so they start four before it.
        const uint8_t *p = data_ + pos_ - 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint64_t u64()
    {
        // The low half is read in a statement of its own because C++ does not fix which operand of
        // "|" is evaluated first.
        const uint64_t low = u32();
        return low | uint64_t(u32()) << 32;
    }
    std::string text(uint32_t limit)
    {
        const uint32_t n = u32();
        // The limit is tested first, and both failures give an empty string with ok() false, so a
        // caller that compares the text with a non-empty name needs no separate check.
        if (n > limit || !take(n)) {
            ok_ = false;
            return std::string();
        }
        return std::string(reinterpret_cast<const char *>(data_ + pos_ - n), n);
    }
    /* A count that must be exactly `expected`. */
    bool count(uint32_t expected) { return u32() == expected && ok_; }
    /* A count of at most `limit`. */
    uint32_t countUpTo(uint32_t limit)
    {
        const uint32_t n = u32();
        if (n > limit)
            ok_ = false;
        // Gives 0 after any failure, so a loop that runs up to the result does nothing on damaged
        // input.
        return ok_ ? n : 0;
    }
    /* A value below `limit`. */
    uint32_t below(uint32_t limit)
    {
        // An out-of-range value is still handed back, so a caller must check ok() before using the
        // result as an index. With a limit of 2, the value 2 comes back as 2 and ok() turns false.
        const uint32_t v = u32();
        if (v >= limit)
            ok_ = false;
        return v;
    }
    void fail() { ok_ = false; }
    bool ok() const { return ok_; }
    // True only when every byte was used and no read failed; bytes left over therefore count as
    // damage.
    bool atEnd() const { return ok_ && pos_ == size_; }

private:
    bool take(size_t n)
    {
        // pos_ never exceeds size_, so the subtraction cannot wrap, whereas pos_ + n could for a
        // huge n. With 10 bytes, a position of 8 and n of 4, 4 > 2 fails and the position stays at
        // 8.
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

/* ---- The model side's record ----------------------------------------------------------- */

struct SavedState {
    // The record is read completely into this copy first, so a damaged one is refused before an
    // instance is created.
    int32_t unit = 0;
    uint32_t scale = 0, constraintMode = 1, phase = KT51_CREATED, sdfRequested = 0, sdfDone = 0;
    // clock is the runtime's time at the save, not a value of the instance: placeRuntime compares
    // or sets it, and readDesign takes it as the earliest time a pending event may have. lastTime
    // goes back into the instance.
    uint64_t lastTime = 0, clock = 0;
    // defPort and defValue are parallel lists, one entry for each deferred output, and so are
    // winCur and winPend.
    std::vector<uint32_t> inValue, outCurrent, outReported, defPort, defValue, winMode, winCur, winPend;
    std::vector<QtrVec> vecValue;
    std::vector<uint8_t> elemDeferred;
    std::vector<uint64_t> deferredWake, owed;
};

// The order of the writes is the format: readModelSide must read the same fields in the same order
// and width. Each list is preceded by its count, which lets the reader notice a set made with
// other port or window counts.
void writeModelSide(Writer &w, const Kt51Instance &inst)
{
    for (uint8_t b : kMagic)
        w.u8(b);
    w.u32(kFormat);
    w.u32(uint32_t(inst.unit));
    w.u32(inst.scale);
    w.u32(inst.constraintMode);
    w.u32(inst.phase);
    w.u64(inst.lastTime);
    w.u64(qtrTime64(qtr_clock));
    w.u32(inst.sdfRequested);
    w.u32(inst.sdfDone);
    w.u32(TAVREINPORTCOUNT);
    for (uint32_t v : inst.inValue)
        w.u32(v);
    w.u32(INVECCOUNT);
    for (const QtrVec &v : inst.vecValue) {
        w.u32(v.unk);
        w.u32(v.val);
    }
    w.u32(TAVREOUTPORTCOUNT);
    for (const Kt51Output &o : inst.out) {
        w.u32(o.current);
        w.u32(o.reported);
    }
    // Only the first defCount entries are in use. Their order is kept, because applyModelSide
    // rebuilds each output's position in the list from it.
    w.u32(inst.defCount);
    for (uint32_t k = 0; k < inst.defCount; ++k) {
        w.u32(inst.defPort[k]);
        w.u32(inst.defValue[k]);
    }
    w.u32(WINDOWCOUNT);
    for (uint32_t m : inst.winMode)
        w.u32(m);
    w.u32(uint32_t(inst.winCur.size()));
    // The current and the pending value of one window position are written side by side, so the
    // single count covers both lists.
    for (size_t k = 0; k < inst.winCur.size(); ++k) {
        w.u8(uint8_t(inst.winCur[k]));
        w.u8(uint8_t(inst.winPend[k]));
    }
    w.u32(uint32_t(inst.elemDeferred.size()));
    for (uint8_t d : inst.elemDeferred)
        w.u8(d);
    w.u32(inst.deferredWakeCount);
    for (uint32_t k = 0; k < inst.deferredWakeCount; ++k)
        w.u64(inst.deferredWake[k]);
    w.u32(inst.owedCount);
    for (uint32_t k = 0; k < inst.owedCount; ++k)
        w.u64(inst.owed[k]);
}

// Accepts 0 to TVX_LOGIC_COUNT - 1. As with below(), the result means something only while the
// reader is still ok.
uint32_t logicBelow(Reader &r) { return r.below(TVX_LOGIC_COUNT); }

// Mirrors writeModelSide step by step. A false result leaves `s` partly filled, and restore then
// drops it. On success the reader stands at the first byte of the design, or at the end for an
// instance that was not yet elaborated.
bool readModelSide(Reader &r, SavedState &s)
{
    for (uint8_t b : kMagic)
        if (r.u8() != b)
            return false;
    if (!r.count(kFormat))
        return false;
    s.unit = int32_t(r.u32());
    s.scale = r.below(10);
    s.constraintMode = r.u32();
    s.phase = r.below(KT51_STARTED + 1);
    s.lastTime = r.u64();
    s.clock = r.u64();
    s.sdfRequested = r.below(2);
    s.sdfDone = r.below(2);
    // The unit must fit the precision of the running simulation: if qtrTavreGetTP() gives -12 and
    // the scale is 3, only -15 passes. fail() does not return by itself; the next count() sees the
    // failure and ends the read.
    if (s.unit != qtrTavreGetTP() - int32_t(s.scale))
        r.fail();
    if (!r.count(TAVREINPORTCOUNT))
        return false;
    for (uint32_t k = 0; k < TAVREINPORTCOUNT; ++k)
        s.inValue.push_back(logicBelow(r));
    if (!r.count(INVECCOUNT))
        return false;
    for (uint32_t k = 0; k < INVECCOUNT; ++k) {
        // unk gets its own statement to keep the written order, unk before val.
        const uint32_t unk = r.u32();
        s.vecValue.push_back(QtrVec{unk, r.u32()});
    }
    if (!r.count(TAVREOUTPORTCOUNT))
        return false;
    for (uint32_t k = 0; k < TAVREOUTPORTCOUNT; ++k) {
        s.outCurrent.push_back(logicBelow(r));
        s.outReported.push_back(logicBelow(r));
    }
    // There can be no more deferred entries than outputs, since each output may appear only once;
    // this also bounds what applyModelSide copies into the instance's list.
    const uint32_t deferred = r.countUpTo(TAVREOUTPORTCOUNT);
    for (uint32_t k = 0; k < deferred; ++k) {
        // The port may be out of range when the reader has failed, which is why r.ok() comes first
        // in the test below, ahead of the lookup in TAVREINDEX2OUTPORT.
        const uint32_t port = r.below(TAVREPORTCOUNT);
        const uint32_t value = logicBelow(r);
        /* Each output at most once: the list's positions are rebuilt from it. */
        if (!r.ok() || TAVREINDEX2OUTPORT[port] == QTR_NONE ||
            std::find(s.defPort.begin(), s.defPort.end(), port) != s.defPort.end())
            return false;
        s.defPort.push_back(port);
        s.defValue.push_back(value);
    }
    if (!r.count(WINDOWCOUNT))
        return false;
    for (uint32_t k = 0; k < WINDOWCOUNT; ++k)
        s.winMode.push_back(r.below(2));
    if (!r.count(kt51WindowValues()))
        return false;
    for (uint32_t k = 0; k < kt51WindowValues(); ++k) {
        // These values are single bytes, so below(), which reads four, does not fit and the range
        // is tested by hand.
        s.winCur.push_back(r.u8());
        s.winPend.push_back(r.u8());
        if (s.winCur.back() >= TVX_LOGIC_COUNT || s.winPend.back() >= TVX_LOGIC_COUNT)
            return false;
    }
    if (!r.count(kt51WindowElements()))
        return false;
    // Any non-zero byte becomes 1, because applyModelSide searches for exactly 1 to find out
    // whether a window is deferred.
    for (uint32_t k = 0; k < kt51WindowElements(); ++k)
        s.elemDeferred.push_back(uint8_t(r.u8() != 0));
    // Both lists have the same form and the same limit, and are read in the order they were
    // written, deferredWake first. The limit bounds the copies that applyModelSide makes into the
    // instance.
    for (std::vector<uint64_t> *times : {&s.deferredWake, &s.owed}) {
        const uint32_t n = r.countUpTo(KT51_MAX_WAKEUPS);
        for (uint32_t k = 0; k < n; ++k)
            times->push_back(r.u64());
    }
    // The owed times reach the instance ascending and without duplicates, whatever the set holds:
    // 50, 20, 50 becomes 20, 50. unique() removes only neighbours that are equal, so the sort has
    // to come first.
    std::sort(s.owed.begin(), s.owed.end());
    s.owed.erase(std::unique(s.owed.begin(), s.owed.end()), s.owed.end());
    return r.ok();
}

// Copies a fully checked record into the instance and tests nothing itself, so it must run only
// after readModelSide has succeeded. The flags deferredOutputs, deferredWindows and
// deferredWakeups are not in the set; they are derived here from the lists, so they cannot
// disagree with them.
void applyModelSide(Kt51Instance &inst, const SavedState &s)
{
    inst.unit = s.unit;
    inst.scale = s.scale;
    inst.constraintMode = s.constraintMode;
    // Elaboration may already have moved the phase on, and the larger value keeps it from being
    // set back.
    inst.phase = std::max(inst.phase, s.phase);
    inst.lastTime = s.lastTime;
    inst.sdfRequested = s.sdfRequested;
    inst.sdfDone = s.sdfDone;
    inst.inValue = s.inValue;
    inst.vecValue = s.vecValue;
    // Resets every output's list position to QTR_NONE. The loop over the deferred list then fills
    // in the positions, so it must come second or they would be lost.
    for (uint32_t k = 0; k < TAVREOUTPORTCOUNT; ++k)
        inst.out[k] = Kt51Output{s.outCurrent[k], s.outReported[k], QTR_NONE, QTR_NONE};
    inst.defCount = uint32_t(s.defPort.size());
    for (uint32_t k = 0; k < inst.defCount; ++k) {
        inst.defPort[k] = s.defPort[k];
        inst.defValue[k] = s.defValue[k];
        inst.out[TAVREINDEX2OUTPORT[s.defPort[k]]].deferredPos = k;
    }
    inst.deferredOutputs = inst.defCount != 0;
    inst.winMode = s.winMode;
    inst.winCur = s.winCur;
    inst.winPend = s.winPend;
    inst.elemDeferred = s.elemDeferred;
    inst.deferredWindows = std::find(s.elemDeferred.begin(), s.elemDeferred.end(), 1) != s.elemDeferred.end();
    inst.deferredWakeCount = uint32_t(s.deferredWake.size());
    std::copy(s.deferredWake.begin(), s.deferredWake.end(), inst.deferredWake);
    inst.deferredWakeups = inst.deferredWakeCount != 0;
    inst.owedCount = uint32_t(s.owed.size());
    std::copy(s.owed.begin(), s.owed.end(), inst.owed);
}

/* ---- The design ------------------------------------------------------------------------ */

constexpr uint32_t fieldStride(uint32_t type)
{
    return type == QTR_FIELD_U8 ? 1 : type == QTR_FIELD_U32 ? 4 : uint32_t(sizeof(QtrVec));
}

/* Where a record's member lies: record index and index of the member in its module's
 * table; false for a member of no record of this design. */
bool locate(const std::vector<QtrContext *> &records, const void *member, bool nba, uint32_t &record,
            uint32_t &index)
{
    for (record = 0; record < records.size(); ++record) {
        const QtrModule *m = records[record]->module;
        const auto *base = reinterpret_cast<const unsigned char *>(records[record]);
        const uint32_t n = nba ? m->nbaCount : m->eventCount;
        for (index = 0; index < n; ++index)
            if (base + (nba ? m->nbas : m->events)[index] == member)
                return true;
    }
    return false;
}

// Walks each record by its module's field table, so a state field that is missing from the table
// is not saved. False means that a pending event or armed record belongs to none of the records,
// and the save then fails as a whole.
bool writeDesign(Writer &w, const Kt51Instance &inst)
{
    auto *top = static_cast<QtrContext *>(inst.setup.design);
    const std::vector<QtrContext *> records = qtrInstanceRecords(top);
    w.u32(uint32_t(records.size()));
    for (QtrContext *rec : records) {
        const QtrModule *m = rec->module;
        w.text(m->name);
        const auto *base = reinterpret_cast<const unsigned char *>(rec);
        for (uint32_t f = 0; f < m->stateCount; ++f) {
            const QtrField &field = m->state[f];
            for (uint32_t k = 0; k < field.count; ++k) {
                // The address is computed from the table's offset, and memcpy moves the wider
                // values without relying on the alignment or type of the bytes there.
                const unsigned char *at = base + field.offset + k * fieldStride(field.type);
                if (field.type == QTR_FIELD_U8) {
                    w.u8(*at);
                } else if (field.type == QTR_FIELD_U32) {
                    uint32_t v;
                    std::memcpy(&v, at, sizeof v);
                    w.u32(v);
                } else {
                    QtrVec v;
                    std::memcpy(&v, at, sizeof v);
                    w.u32(v.unk);
                    w.u32(v.val);
                }
            }
        }
    }
    // The list is written in the order the runtime gives it, and readDesign schedules the events
    // in that same order.
    const std::vector<QtrPendingEvent> pending = qtrPendingEvents(top);
    w.u32(uint32_t(pending.size()));
    for (const QtrPendingEvent &p : pending) {
        uint32_t record = 0, index = 0;
        if (!locate(records, p.ev, false, record, index))
            return false;
        w.u32(record);
        w.u32(index);
        w.u64(p.time);
    }
    const std::vector<QtrNba *> armed = qtrArmedNbas(top);
    w.u32(uint32_t(armed.size()));
    for (const QtrNba *nba : armed) {
        uint32_t record = 0, index = 0;
        if (!locate(records, nba, true, record, index))
            return false;
        w.u32(record);
        w.u32(index);
    }
    return true;
}

/* Reads the design's state into its freshly elaborated records and puts its pending
 * events back on the runtime. */
bool readDesign(Reader &r, Kt51Instance &inst, uint64_t clock)
{
    auto *top = static_cast<QtrContext *>(inst.setup.design);
    const std::vector<QtrContext *> records = qtrInstanceRecords(top);
    // The number of records and each record's module name must match, so that state is never
    // written into a design of another shape.
    if (!r.count(uint32_t(records.size())))
        return false;
    for (QtrContext *rec : records) {
        const QtrModule *m = rec->module;
        if (r.text(kMaxModuleName) != m->name)
            return false;
        auto *base = reinterpret_cast<unsigned char *>(rec);
        for (uint32_t f = 0; f < m->stateCount; ++f) {
            const QtrField &field = m->state[f];
            for (uint32_t k = 0; k < field.count; ++k) {
                unsigned char *at = base + field.offset + k * fieldStride(field.type);
                if (field.type == QTR_FIELD_VEC) {
                    const uint32_t unk = r.u32();
                    const QtrVec v{unk, r.u32()};
                    std::memcpy(at, &v, sizeof v);
                    continue;
                }
                const uint32_t v = field.type == QTR_FIELD_U8 ? r.u8() : r.u32();
                // A limit of 0 means that the field has no bound; otherwise the value must be
                // below it, so a limit of 4 admits 0 to 3.
                if (field.limit && v >= field.limit)
                    return false;
                if (field.type == QTR_FIELD_U8)
                    *at = uint8_t(v);
                else
                    std::memcpy(at, &v, sizeof v);
            }
        }
    }
    struct Pending {
        QtrEvent *ev;
        uint64_t time;
    };
    // Events and armed records are only collected at first. They reach the runtime after the whole
    // set has been read, so a damaged tail puts nothing on it.
    std::vector<Pending> events;
    const uint32_t eventCount = r.countUpTo(kMaxPending);
    for (uint32_t k = 0; k < eventCount && r.ok(); ++k) {
        const uint32_t record = r.below(uint32_t(records.size()));
        // The bound depends on the record, which is known to be valid only after r.ok(), so the
        // index is read unchecked and compared below. An event earlier than the saved clock is
        // refused, as it would lie in the design's past.
        const uint32_t index = r.u32();
        const uint64_t time = r.u64();
        if (!r.ok() || index >= records[record]->module->eventCount || time < clock)
            return false;
        auto *base = reinterpret_cast<unsigned char *>(records[record]);
        events.push_back(Pending{reinterpret_cast<QtrEvent *>(base + records[record]->module->events[index]), time});
    }
    std::vector<QtrNba *> armed;
    const uint32_t nbaCount = r.countUpTo(kMaxPending);
    for (uint32_t k = 0; k < nbaCount && r.ok(); ++k) {
        const uint32_t record = r.below(uint32_t(records.size()));
        const uint32_t index = r.u32();
        if (!r.ok() || index >= records[record]->module->nbaCount)
            return false;
        auto *base = reinterpret_cast<unsigned char *>(records[record]);
        armed.push_back(reinterpret_cast<QtrNba *>(base + records[record]->module->nbas[index]));
    }
    // Bytes after the last armed record mean that the set and the design do not agree, and this is
    // the last point at which nothing has been scheduled.
    if (!r.atEnd())
        return false;
    for (const Pending &p : events)
        if (!qtrScheduleAt(p.ev, p.time))
            return false;
    for (QtrNba *nba : armed)
        NBA_Semiler(nba);
    return true;
}

/* ---- Restore ---------------------------------------------------------------------------- */

void refuse(uint32_t modelId, const char *why)
{
    // snprintf cuts a longer text to the buffer and still terminates it.
    char text[256];
    std::snprintf(text, sizeof text, "kt51: the save set cannot be restored: %s", why);
    Tavre_Error_Message(modelId, text);
}

/* Sets 1 to ATTRCOUNT: empty for a default, else a text ending at its last byte. */
bool checkAttributeSets(uint32_t modelId, const void *const *sets, const uint32_t *sizes)
{
    for (uint32_t i = 1; i <= ATTRCOUNT; ++i) {
        if (sizes[i] == 0)
            continue;
        const char *text = static_cast<const char *>(sets[i]);
        // memchr finds the first zero byte, so one comparison refuses both a text without a
        // terminator and one that ends early. "ab" with size 3 passes; 'a', 0, 'b', 0 with size 4
        // fails, since the first zero is at 1 and not at 3.
        if (!text || std::memchr(text, '\0', sizes[i]) != text + sizes[i] - 1) {
            char why[96];
            // Set 0 is the instance itself, so set i belongs to attribute i - 1.
            std::snprintf(why, sizeof why, "the value of attribute %s is not a terminated text",
                          AttrDefaults[i - 1].name);
            refuse(modelId, why);
            return false;
        }
    }
    return true;
}

/* A started design can join the runtime only at the time it was saved. */
bool placeRuntime(uint32_t modelId, const SavedState &s)
{
    if (s.phase != KT51_STARTED)
        return true;
    const uint64_t now = qtrTime64(qtr_clock);
    // With no other instance the clock is moved to the saved time; otherwise it must already stand
    // there. A set saved at 500 is refused while a live simulation stands at 700, because moving
    // the clock would disturb the instances that use it.
    if (kt51LiveCount() == 0 ? qtrSetClock(s.clock) : now == s.clock)
        return true;
    char why[160];
    std::snprintf(why, sizeof why, "it was saved at design time %llu, the running simulation stands at %llu",
                  static_cast<unsigned long long>(s.clock), static_cast<unsigned long long>(now));
    refuse(modelId, why);
    return false;
}

// The steps go from checks without side effects to those that change something: the sets, the
// model side's record, the clock, and only then the instance. Once the instance exists, each
// failure has to release it.
Kt51Instance *restore(uint32_t modelId, uint32_t firstInstance, uint32_t count, const void *const *sets,
                      const uint32_t *sizes)
{
    if (count != ATTRCOUNT + 1 || !sets || !sizes || !sets[0] || sizes[0] == 0) {
        refuse(modelId, "it does not hold the instance and its attributes");
        return nullptr;
    }
    if (!checkAttributeSets(modelId, sets, sizes))
        return nullptr;
    Reader reader(static_cast<const uint8_t *>(sets[0]), sizes[0]);
    SavedState saved;
    if (!readModelSide(reader, saved)) {
        refuse(modelId, "the instance's state is damaged");
        return nullptr;
    }
    if (!placeRuntime(modelId, saved))
        return nullptr;

    Kt51Instance *inst = kt51CreateInstance(modelId, firstInstance);
    if (!inst) {
        // placeRuntime may have moved the clock for an instance that now does not exist, so it
        // goes back to 0 when nobody else uses it.
        if (kt51LiveCount() == 0)
            qtrSetClock(0);
        return nullptr;
    }
    // The attributes are set before kt51Elaborate, which thus sees the saved values. A set of size
    // 0 is skipped and leaves the attribute as kt51CreateInstance made it.
    for (uint32_t i = 1; i <= ATTRCOUNT; ++i)
        if (sizes[i])
            inst->attr[i - 1] = Kt51Attribute{static_cast<const char *>(sets[i]), true};
    bool ok = true;
    if (saved.phase >= KT51_ELABORATED) {
        // The order matters: readDesign fills the records that kt51Elaborate builds.
        ok = kt51Elaborate(*inst) && readDesign(reader, *inst, saved.clock);
        if (ok && saved.phase == KT51_STARTED)
            qtrMarkInstanceStarted(static_cast<QtrContext *>(inst->setup.design));
    } else {
        // An instance saved before elaboration has no design part, so its set must end right after
        // the model side's record.
        ok = reader.atEnd();
    }
    if (!ok) {
        kt51ReleaseInstance(inst);
        refuse(modelId, "the state of its design is damaged");
        return nullptr;
    }
    // Comes after elaboration, so that the saved values replace whatever elaboration left in these
    // fields.
    applyModelSide(*inst, saved);
    if (saved.phase == KT51_STARTED)
        ScheduleWakeup();
    return inst;
}

} // namespace

uint32_t tvk_Model_Save(void *ModelData, uint32_t *SaveSetCount, const void *const **SaveSets,
                        const uint32_t **SaveSetSizes)
{
    TvkEntryTrace trace(__func__);
    // The results are cleared before any check and filled in only at the very end, so each return
    // of 0 leaves a count of 0 and null pointers, even when the design could be written only in
    // part.
    if (SaveSetCount)
        *SaveSetCount = 0;
    if (SaveSets)
        *SaveSets = nullptr;
    if (SaveSetSizes)
        *SaveSetSizes = nullptr;
    Kt51Instance *inst = kt51Instance(ModelData);
    if (!inst || !SaveSetCount || !SaveSets || !SaveSetSizes)
        return 0;
    return tvkGuard(__func__, inst->modelId, [&]() -> uint32_t {
        /* The sets stay valid until the instance's next save or its release. */
        inst->saveData.clear();
        Writer w(inst->saveData);
        writeModelSide(w, *inst);
        if (inst->phase >= KT51_ELABORATED && !writeDesign(w, *inst))
            return 0;
        // Taken only now, because the vector may have moved its bytes while it grew.
        inst->savePtrs[0] = inst->saveData.data();
        inst->saveSizes[0] = uint32_t(inst->saveData.size());
        for (uint32_t i = 0; i < ATTRCOUNT; ++i) {
            const Kt51Attribute &a = inst->attr[i];
            // Points straight at the instance's own text, without a copy, so the set lasts only as
            // long as that text stays unchanged.
            inst->savePtrs[i + 1] = a.owned ? a.value.c_str() : nullptr;
            // The size includes the terminator, which keeps an owned empty text (size 1) apart
            // from a default (size 0); "abc" gives 4. restore relies on this to decide which
            // attributes to set.
            inst->saveSizes[i + 1] = a.owned ? uint32_t(a.value.size() + 1) : 0;
        }
        *SaveSetCount = ATTRCOUNT + 1;
        *SaveSets = inst->savePtrs;
        *SaveSetSizes = inst->saveSizes;
        return 1;
    });
}

uint32_t tvk_Model_Restore(uint32_t ModelId, void *, uint32_t FirstInstance, uint32_t SaveSetCount,
                           const void *const *SaveSets, const uint32_t *SaveSetSizes, void **ModelData)
{
    TvkEntryTrace trace(__func__);
    // `false` stands for the first interface. __func__ is passed along so that messages name this
    // entry and not the shared function.
    return kt51ModelRestore(false, __func__, ModelId, FirstInstance, SaveSetCount, SaveSets, SaveSetSizes, ModelData);
}

// The common body of a restore for both interfaces: `second` tells which one the call came
// through, and `entry` is the name used in reports.
uint32_t kt51ModelRestore(bool second, const char *entry, uint32_t ModelId, uint32_t FirstInstance,
                          uint32_t SaveSetCount, const void *const *SaveSets, const uint32_t *SaveSetSizes,
                          void **ModelData)
{
    // Cleared before the mode check, so that a refused call also leaves null behind.
    if (ModelData)
        *ModelData = nullptr;
    if (tvkWrongMode(second, ModelId, entry))
        return 0;
    return tvkGuard(entry, ModelId, [&]() -> uint32_t {
        // Without a place for the result the caller could never reach the new instance, so none is
        // created.
        if (!ModelData)
            return 0;
        Kt51Instance *inst = restore(ModelId, FirstInstance, SaveSetCount, SaveSets, SaveSetSizes);
        *ModelData = inst;
        // The returned value and the pointer agree: 1 with an instance, 0 with null.
        return inst ? 1 : 0;
    });
}
