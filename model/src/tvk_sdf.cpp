/*
 * tvk_sdf.cpp - SDF annotation of kt51 design instances.
 *
 * Owns the table of annotatable design instances (by instance name) and the maps read
 * so far (by path, so that instances sharing a map read it once).  Offers what
 * tvk_sdf.h declares.  Writes into a design record only words that the compiled design
 * declares annotatable, and only after the whole map was read and found sound.  Never
 * builds a path from a timing version or delay range that could leave the data
 * directory.
 */
#include "tvk_sdf.h"

#include "design/kt51_design.h"
#include "tvk_eval.h"
#include "tvk_instance.h"
#include "tvk_msg.h"
#include "subs_open.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>

namespace {

struct Registration {
    std::string name;
    void *design;
};

struct MapFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

using Registrations = std::list<Registration>;

/* The latest registration of a name, and how many registrations have that name. */
struct NameIndex {
    Registrations::iterator latest;
    size_t count;
};

/* The instances in registration order, and indexes into that list by design and by
 * name, so that neither registering, forgetting nor finding one walks all of them. */
struct SdfState {
    Registrations instances;
    std::unordered_map<const void *, Registrations::iterator> byDesign;
    std::unordered_map<std::string, NameIndex> byName;
    std::vector<MapFile> maps;
};

SdfState &sdf()
{
    static SdfState s;
    return s;
}

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t le16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

/* Reads a map from a position on, refusing to step past its end. */
class MapCursor {
public:
    MapCursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool at(uint64_t pos)
    {
        if (pos > size_)
            return false;
        pos_ = size_t(pos);
        return true;
    }
    bool has(uint64_t bytes) const { return bytes <= size_ - pos_; }
    bool word(uint32_t &value) { return take(4, value, le32); }
    bool half(uint32_t &value) { return take(2, value, le16); }
    bool skip(uint64_t bytes)
    {
        if (!has(bytes))
            return false;
        pos_ += size_t(bytes);
        return true;
    }
    size_t pos() const { return pos_; }

private:
    bool take(size_t n, uint32_t &value, uint32_t (*read)(const uint8_t *))
    {
        if (!has(n))
            return false;
        value = read(data_ + pos_);
        pos_ += n;
        return true;
    }

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

/* True when a word at `offset` lies wholly inside one annotatable field of the record. */
bool annotatable(const SdfRecordLayout &rec, uint64_t offset)
{
    if (offset + 4 > rec.size)
        return false;
    for (uint32_t i = 0; i < rec.fieldCount; ++i) {
        const QtrField &f = rec.fields[i];
        if (f.type != QTR_FIELD_U32 || offset < f.offset)
            continue;
        const uint64_t into = offset - f.offset;
        if (into % 4 == 0 && into / 4 < f.count)
            return true;
    }
    return false;
}

/* Reads the records of one block into `writes`. */
bool readBlock(MapCursor &in, uint32_t record, const SdfRecordLayout &layout, std::vector<SdfWrite> &writes)
{
    uint32_t header = 0;
    if (!in.word(header))
        return false;
    if (header == 0)
        return in.skip(4); /* an empty block takes 8 bytes */
    const uint32_t count = header >> 16;
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t kind = 0, n = 0, offset = 0;
        if (!in.half(kind) || !in.half(n) || !in.word(offset))
            return false;
        /* Kind 1 stores n words one after another, kind 2 into every second word from 4
         * bytes on; kinds 3 and 5 store one word (kt51 has no transport or pulse routine
         * for kind 3 to choose).  Kinds 4 and 6 store addresses and second-record words,
         * which this design has none of. */
        uint64_t first = offset, stride = 4;
        uint32_t words = n;
        switch (kind) {
        case 1: break;
        case 2: first = uint64_t(offset) + 4; stride = 8; break;
        case 3:
        case 5: words = 1; break;
        default: return false;
        }
        if (!in.has(uint64_t(words) * 4))
            return false;
        for (uint32_t i = 0; i < words; ++i) {
            const uint64_t at = first + stride * i;
            uint32_t value = 0;
            if (!annotatable(layout, at) || !in.word(value))
                return false;
            writes.push_back(SdfWrite{record, uint32_t(at), value});
        }
    }
    return true;
}

/* The cross-reference section links the records of instances to each other; kt51's
 * design has no such links, so only entries that link nothing are accepted. */
bool readCrossReferences(const uint8_t *data, size_t size, uint32_t offset, uint32_t count, uint32_t length,
                         size_t records)
{
    if (count == 0 && length == 0)
        return true;
    if (uint64_t(offset) + length > size)
        return false;
    MapCursor in(data, size_t(offset) + length);
    if (!in.at(offset))
        return false;
    for (uint32_t e = 0; e < count; ++e) {
        uint32_t instance = 0, at = 0, links = 0;
        if (!in.word(instance) || !in.word(at) || !in.word(links))
            return false;
        if (instance >= records || links != 0)
            return false;
    }
    return true;
}

SdfCheck readMap(const uint8_t *data, size_t size, const SdfDesign &design, std::vector<SdfWrite> &writes)
{
    constexpr size_t kHeader = 32;
    if (!data || size < kHeader)
        return SdfCheck::Format;
    uint32_t w[8];
    for (unsigned i = 0; i < 8; ++i)
        w[i] = le32(data + 4 * i);
    if (w[4] != design.checksum)
        return SdfCheck::Checksum;
    const uint64_t nameEnd = kHeader + uint64_t(w[5]);
    if (w[5] != design.modelName.size() || nameEnd > size ||
        std::memcmp(data + kHeader, design.modelName.data(), w[5]) != 0)
        return SdfCheck::ModelName;
    const uint64_t versionAt = nameEnd + w[6];
    const uint64_t versionEnd = versionAt + w[7];
    if (versionEnd > size)
        return SdfCheck::Format;
    if (w[7] != design.compilerVersion.size() ||
        std::memcmp(data + versionAt, design.compilerVersion.data(), w[7]) != 0)
        return SdfCheck::Version;

    MapCursor in(data, size);
    if (!in.at((versionEnd & ~uint64_t(3)) + 4))
        return SdfCheck::Format;
    for (uint32_t r = 0; r < design.records.size(); ++r)
        if (!readBlock(in, r, design.records[r], writes))
            return SdfCheck::Format;
    if (!readCrossReferences(data, size, w[1], w[2], w[3], design.records.size()))
        return SdfCheck::Format;
    return SdfCheck::Ok;
}

/* Every problem goes to the error buffer of the instance being annotated. */
void report(const std::string &text)
{
    if (Kt51Instance *inst = kt51Current())
        Tavre_Message_Buff(&inst->msgs, TAVRE_MSG_ERROR, text.c_str());
    else
        Rt_error(text.c_str());
}

/* A message text: `fmt` with up to three "%s" filled in. */
std::string format(const char *fmt, const std::string &a, const std::string &b = std::string(),
                   const std::string &c = std::string())
{
    const int n = std::snprintf(nullptr, 0, fmt, a.c_str(), b.c_str(), c.c_str());
    if (n < 0)
        return fmt;
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt, a.c_str(), b.c_str(), c.c_str());
    text.resize(size_t(n));
    return text;
}

/* A timing version and delay range become a file name in the data directory: nothing
 * that could make it a path elsewhere or an unreadable name. */
bool safeFileName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

void reportTooLarge(const std::string &path)
{
    report(format("QTR-Error: SDF Map file %s is larger than %s bytes, more than a map can use\n"
                  "           Skipping SDF Annotation for this instance of QTR model %s\n",
                  path, std::to_string(kSdfMapLimit), Model_Name));
}

/* The map at `path`, read once per runtime; null after reporting why not. */
const MapFile *loadMap(const std::string &path)
{
    for (const MapFile &m : sdf().maps)
        if (m.path == path)
            return &m;
    /* A FIFO or device in the map's place is refused at once, never waited on; a map
     * larger than any map can use is refused before it is read, and one that grows
     * while it is read is stopped at the limit. */
    std::unique_ptr<FILE, int (*)(FILE *)> f(subs_fopen_regular(path.c_str(), SubsLinks::Follow, kSdfMapLimit),
                                             std::fclose);
    if (!f && errno == EFBIG) {
        reportTooLarge(path);
        return nullptr;
    }
    if (!f) {
        report(format("QTR-Error: SDF Map file %s can not be opened\n", path));
        return nullptr;
    }
    MapFile map{path, {}};
    uint8_t buf[65536];
    size_t n = 0;
    while (map.bytes.size() <= kSdfMapLimit && (n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        map.bytes.insert(map.bytes.end(), buf, buf + n);
    if (map.bytes.size() > kSdfMapLimit) {
        reportTooLarge(path);
        return nullptr;
    }
    if (std::ferror(f.get())) {
        report(format("QTR-Error: Could not open the file %s successfully\n"
                      "           Skipping SDF Annotation for this instance of QTR model %s\n",
                      path, Model_Name));
        return nullptr;
    }
    sdf().maps.push_back(std::move(map));
    return &sdf().maps.back();
}

} // namespace

SdfCheck sdfReadMap(const uint8_t *data, size_t size, const SdfDesign &design, std::vector<SdfWrite> &writes)
{
    writes.clear();
    const SdfCheck check = readMap(data, size, design, writes);
    if (check != SdfCheck::Ok)
        writes.clear();
    return check;
}

SdfDesign sdfDesignOf(void *design)
{
    SdfDesign d{qtrTavreDesignChecksum(), Model_Name, qtrTavreCompilerVersion(), {}};
    for (QtrContext *rec : qtrInstanceRecords(static_cast<QtrContext *>(design))) {
        const QtrModule *m = rec->module;
        d.records.push_back(m ? SdfRecordLayout{m->recordSize, m->sdf, m->sdfCount} : SdfRecordLayout{0, nullptr, 0});
    }
    return d;
}

void qtrTavreDoSdf(void)
{
    if (Kt51Instance *inst = kt51Current())
        inst->sdfRequested = 1;
}

void qtrSdfInit(void *design)
{
    const char *name = tavre_mipname();
    if (!design || !name)
        return;
    qtrSdfRemove(design);
    SdfState &s = sdf();
    const Registrations::iterator added = s.instances.insert(s.instances.end(), Registration{name, design});
    s.byDesign[design] = added;
    NameIndex &named = s.byName.try_emplace(added->name, NameIndex{added, 0}).first->second;
    named.latest = added;
    ++named.count;
}

void qtrSdfRemove(void *design)
{
    SdfState &s = sdf();
    const auto found = s.byDesign.find(design);
    if (found == s.byDesign.end())
        return;
    const Registrations::iterator gone = found->second;
    s.byDesign.erase(found);
    /* A name registered more than once stands for its latest registration still there. */
    const auto named = s.byName.find(gone->name);
    if (named != s.byName.end() && --named->second.count == 0) {
        s.byName.erase(named);
    } else if (named != s.byName.end() && named->second.latest == gone) {
        auto earlier = std::make_reverse_iterator(gone);
        while (earlier->name != gone->name)
            ++earlier;
        named->second.latest = std::prev(earlier.base());
    }
    s.instances.erase(gone);
}

void qtrSdfReset(void) { sdf() = SdfState(); }

void qtr_sdf_annotate(void)
{
    const char *nameText = tavre_strgetp(1);
    const std::string name = nameText ? nameText : "";
    const SdfState &s = sdf();
    const Registrations &all = s.instances;
    const Registration *target = nullptr;
    if (name.empty()) {
        if (all.size() >= 2) {
            report(format("QTR-Error: Instance Name has to be specified, if more than one instance of QTR model\n"
                          "           Skipping SDF Annotation for all instances of QTR model %s\n",
                          Model_Name));
            return;
        }
        target = all.empty() ? nullptr : &all.front();
    } else {
        const auto named = s.byName.find(name);
        target = named == s.byName.end() ? nullptr : &*named->second.latest;
    }
    if (!target) {
        report(format("QTR-Error: Could not find the given QTR model instance  - %s\n"
                      "           Skipping SDF Annotation\n",
                      name));
        return;
    }

    TavreInstanceView view{};
    if (!tavreInstanceView(nullptr, &view))
        return;
    const std::string file = tavreSdfPath("", view.timingVersion, view.delayRange).substr(1);
    if (!safeFileName(file)) {
        report(format("QTR-Error: SDF Map file name %s is not allowed\n"
                      "           Skipping SDF Annotation for this instance of QTR model %s\n",
                      file, Model_Name));
        return;
    }
    const char *pathText = tavre_strgetp(2);
    const std::string path = pathText ? pathText : "";
    const MapFile *map = loadMap(path);
    if (!map)
        return;

    void *design = target->design;
    const SdfDesign layout = sdfDesignOf(design);
    std::vector<SdfWrite> writes;
    const SdfCheck check = sdfReadMap(map->bytes.data(), map->bytes.size(), layout, writes);
    if (check != SdfCheck::Ok) {
        report(format("QTR-Error(%s): File \"%s\" is not a valid SDF memory map for QTR model %s\n"
                      "           Skipping SDF annotattion for this instance\n",
                      std::string(1, char(check)), path, Model_Name));
        return;
    }
    const std::vector<QtrContext *> records = qtrInstanceRecords(static_cast<QtrContext *>(design));
    for (const SdfWrite &w : writes)
        std::memcpy(reinterpret_cast<unsigned char *>(records[w.record]) + w.offset, &w.value, sizeof w.value);
    if (!TavreInterface())
        std::printf("QTR-Message: SDF Annotation done\n");
}
