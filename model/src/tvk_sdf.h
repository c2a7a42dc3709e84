/*
 * tvk_sdf.h - back-annotation of delays from SDF map files.
 *
 * An SDF map file is the compiled form of an SDF file for one design: a header that
 * names the design, then one block of records per design instance record (children
 * before their parent), each record writing delay words at byte offsets of that record.
 * The map is outside data: sdfReadMap checks every offset and length against the file
 * and against the words the compiled design declares annotatable, and a map that fails
 * is refused as a whole, so an instance is either annotated completely or not at all.
 */
#ifndef KT51_TVK_SDF_H
#define KT51_TVK_SDF_H

#include "rt/qtr_rt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* ---- Annotation, as the model side and the runtime call it ------------------------------- */

/* Requests annotation for the instance being set up (at its first evaluation). */
void qtrTavreDoSdf(void);
/* Registers a design instance under the name of the current model instance. */
void qtrSdfInit(void *design);
/* Forgets a design instance (its model instance is released). */
void qtrSdfRemove(void *design);
/* Forgets every instance and every map read (the runtime was torn down). */
void qtrSdfReset(void);
/* Annotates the current model instance from its map file (tavre_strgetp(1) and (2));
 * what goes wrong is reported in the instance's error buffer and annotation is skipped. */
void qtr_sdf_annotate(void);

/* ---- The map reader ----------------------------------------------------------------------- */

struct SdfRecordLayout {
    uint32_t size;          /* bytes of the instance record */
    const QtrField *fields; /* the 32-bit words an SDF map may write */
    uint32_t fieldCount;
};

/* What a map must match, and the records it may write, in the order it visits them. */
struct SdfDesign {
    uint32_t checksum;
    std::string modelName;
    std::string compilerVersion;
    std::vector<SdfRecordLayout> records;
};

/* One word to store: at byte `offset` of record `record`. */
struct SdfWrite {
    uint32_t record;
    uint32_t offset;
    uint32_t value;
};

/* The outcome of reading a map; each refusal has the letter its message shows. */
enum class SdfCheck : char {
    Ok = 0,
    Checksum = 'Q',  /* made for another design */
    ModelName = 'M', /* made for another model */
    Version = 'V',   /* made by another compiler version */
    Format = 'F',    /* damaged: a length, offset, kind or count that does not fit */
};

/* Reads a map file of `size` bytes into the words it stores; `writes` is empty unless the
 * result is SdfCheck::Ok. */
SdfCheck sdfReadMap(const uint8_t *data, size_t size, const SdfDesign &design, std::vector<SdfWrite> &writes);

/* The layout of the elaborated design instance whose top record is `design`. */
SdfDesign sdfDesignOf(void *design);

/* Maps larger than this are refused unread. */
constexpr size_t kSdfMapLimit = size_t(16) << 20;

#endif /* KT51_TVK_SDF_H */
