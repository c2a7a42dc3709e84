/*
 * kt51_design.h - the generated part of the kt51 model library.
 *
 * What the model compiler generates for the model side: the model's identity, its
 * tables of ports, buses, attributes, windows and timing versions with their counts and
 * maps, the input set-up, elaboration with one output-handler record per output port
 * and window, and the top module's M routine that the runtime calls.
 *
 * The design: an 8-bit accumulator processor (module kt51 with the children core and
 * tmr).  Two-byte instructions from a 16-byte memory, one clock cycle to fetch the
 * opcode and one to fetch the operand and execute:
 *   00 NOP   01 LDI n   02 ADD n   03 SUB n   04 DEC   05 IN   06 OUT   07 JNZ a
 *   08 JMP a   0F HLT   (any other opcode is a NOP)
 * ADD and SUB load the operand into B; C is the adder's carry out (for SUB: no borrow).
 * LDI, ADD, SUB, DEC and IN set Z.  IN reads PIN, OUT writes POUT, HLT stops the core,
 * raises HALT, releases PIO and prints a note.  RST (synchronous, active high) clears
 * every register and drives PIO weakly high.  A rising IRQ sets PSW.IF at the next
 * clock edge.  POUT, SYNC, HALT and PIO change one clock-to-output delay after the clock
 * edge (typical 1500 ps, minimum 1000, maximum 2000, by the delay set); SYNC is high for
 * the cycle that an opcode fetch begins.  TMR toggles every 25000 ps from time 0 on its
 * own, and TIMER counts its toggles.  The program comes from the memory file "u:prog.hex"
 * when that name stands for a file, else the built-in program
 *   LDI 3; L: OUT; DEC; JNZ L; IN; ADD 1; OUT; HLT
 * A memory file that cannot be read or parsed is reported as the design's error and
 * leaves the memory unknown (X).
 */
#ifndef KT51_DESIGN_H
#define KT51_DESIGN_H

#include "rt/qtr_rt.h"
#include "tvx_fmodel.h"
#include "udz.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t QTR_NONE = 0xFFFFFFFEu;

/* ---- Identity ------------------------------------------------------------------------ */

extern const char Model_Name[];
extern const char Model_Version[];
extern const char Model_Vendor[];
extern const uint32_t Model_HasNBA;

/* Lengths of the name and version texts, without the terminator. */
size_t qtrTavreNameSize(void);
size_t qtrTavreVersionSize(void);

/* The design's time precision: -12 (picoseconds). */
int32_t qtrTavreGetTP(void);
/* The Dispatch table's value: 0, no local dispatch; n, the design's local dispatch
 * function n.  The value is an index rather than an address: the table's field is 32 bits
 * wide. */
uint32_t qtrTavreGetDispatch(void);
/* The design's local dispatch function n (from 1), null when there is none (kt51 has
 * none). */
tvx_FmDispatch_fn qtrTavreGetDispatchFunction(uint32_t n);
/* 1: the design was compiled with the minimum, typical and maximum delay sets. */
int qtrTavreAllDelaySets(void);
/* What an SDF map file of this design must carry. */
uint32_t qtrTavreDesignChecksum(void);
const char *qtrTavreCompilerVersion(void);
/* The timing version whose delays are compiled in; the others come from SDF maps. */
const char *qtrTavreBuiltinTimingVersion(void);

/* ---- Tables -------------------------------------------------------------------------- */

struct TavrePortRow {
    uint32_t num;
    const char *name;
    uint32_t direction; /* 0 in, 1 out, 2 inout */
    uint32_t properties;
    uint32_t busIndex;  /* QTR_NONE outside a bus */
    uint32_t busOffset; /* bit within the bus, QTR_NONE outside a bus */
    uint32_t type;      /* 1 one driver, 2 two drivers */
    uint32_t udzType;   /* second interface: UDZ_TYPE_ of udz.h */
    uint32_t udzSize;   /* second interface: bits of the port's value area */
};

struct TavreBusRow {
    const char *name;
    uint32_t lsbPort;
    uint32_t msbPort;
    uint32_t lsbBit;
    uint32_t msbBit;
};

struct AttrDefaultRow {
    const char *name;
    const char *value;
};

struct TavreWindowRow {
    const char *name;
    uint32_t access; /* 0 read only */
    uint32_t arraySize;
    const char *description;
    uint32_t rank; /* 0 bit vector, 1 array */
    uint32_t width;
    uint32_t udzType; /* second interface: UDZ_TYPE_ of udz.h */
};

struct TavreTimingVerRow {
    const char *name;
    uint32_t index;
    uint32_t vendor;
    const char *technology;
    uint32_t nonTechBaseNo;
    uint32_t simTimeUnit; /* the precision exponent as an unsigned word */
};

constexpr uint32_t TAVREPORTCOUNT = 23;
constexpr uint32_t BUSCOUNT = 2;
constexpr uint32_t ATTRCOUNT = 5;
constexpr uint32_t WINDOWCOUNT = 7;
constexpr uint32_t TIMINGVERCOUNT = 2;
constexpr uint32_t INVECCOUNT = 1;
constexpr uint32_t TAVREINPORTCOUNT = 12;
constexpr uint32_t TAVREOUTPORTCOUNT = 12;

extern const TavrePortRow TavrePort[TAVREPORTCOUNT];
extern const TavreBusRow TavreBus[BUSCOUNT];
extern const AttrDefaultRow AttrDefaults[ATTRCOUNT];
extern const TavreWindowRow TavreWindow[WINDOWCOUNT];
extern const TavreTimingVerRow TavreTimingVer[TIMINGVERCOUNT];

/* Port index to input slot and to output slot; QTR_NONE for the other direction. */
extern const uint32_t TAVREINDEX2INPORT[TAVREPORTCOUNT];
extern const uint32_t TAVREINDEX2OUTPORT[TAVREPORTCOUNT];

/* Byte sizes of each table and of one row: rows = size / element size. */
size_t qtrTavrePortSize(void);
size_t qtrTavrePortElemSize(void);
size_t qtrTavreBusSize(void);
size_t qtrTavreBusElemSize(void);
size_t qtrTavreAttrSize(void);
size_t qtrTavreAttrElemSize(void);
size_t qtrTavreWindowSize(void);
size_t qtrTavreWindowElemSize(void);
size_t qtrTavreTimingVerSize(void);
size_t qtrTavreTimingVerElemSize(void);

/* Attribute positions that the model side reads by position. */
constexpr uint32_t KT51_ATTR_INSTANCENAME = 0;
constexpr uint32_t KT51_ATTR_TIMINGVERSION = 1;
constexpr uint32_t KT51_ATTR_DELAYRANGE = 2;
constexpr uint32_t KT51_ATTR_VXMINSTANCEID = 3;
constexpr uint32_t KT51_ATTR_MEMORYFILE = 4;

/* ---- Input set-up -------------------------------------------------------------------- */

/* A design input: routine(design, value) with a const uint8_t * (scalar or strength byte)
 * or a const QtrVec * (vector). */
typedef void (*QtrInputRoutine)(void *design, const void *value);

struct QtrInputRec {
    uint32_t port;
    QtrInputRoutine routine; /* null for a bit of a vector input */
    uint32_t vector;         /* vector input of the bit, QTR_NONE for a scalar */
    uint32_t bit;
    uint32_t strength; /* 1: the routine takes a strength byte */
};

struct QtrVectorInputRec {
    uint32_t firstPort;
    uint32_t width;
    QtrInputRoutine routine;
};

/* The part of a model instance that the generated set-up fills. */
struct QtrPropRecord;

struct QtrDesignSetup {
    QtrInputRec inputs[TAVREINPORTCOUNT];
    QtrVectorInputRec vectors[INVECCOUNT];
    void *design; /* the top instance record, after DoElaboration */
    QtrPropRecord *outputs; /* the output-handler records, after DoElaboration */
    uint32_t outputCount;
};

void QTR_Setup_Info(QtrDesignSetup *setup);

/* ---- Elaboration and outputs ------------------------------------------------------------ */

/* What an output handler hands the model side (prop_outputs). */
enum : uint32_t {
    QTR_PROP_SCALAR = 1,
    QTR_PROP_STRENGTH = 2,
    QTR_PROP_VECTOR = 3,
    QTR_PROP_STRENGTH_VECTOR = 4,
};

struct QtrPropRecord {
    uint32_t type;
    uint32_t index;      /* first port index, or window index */
    uint32_t width;
    uint32_t window;     /* 1 for a window */
    uint32_t arrayIndex; /* element of an array window, QTR_NONE otherwise */
    void *instance;      /* the model instance */
};

/* The top module's handler slots, in the order of qtrSimInit's table. */
enum : uint32_t {
    KT51_OUT_POUT,
    KT51_OUT_SYNC,
    KT51_OUT_TMR,
    KT51_OUT_HALT,
    KT51_OUT_PIO,
    KT51_WIN_ACC,
    KT51_WIN_B,
    KT51_WIN_PC,
    KT51_WIN_IR,
    KT51_WIN_PSW,
    KT51_WIN_TIMER,
    KT51_WIN_RAM0,
    KT51_HANDLER_COUNT = KT51_WIN_RAM0 + 16
};

/* The output-handler record of each slot. */
extern const QtrPropRecord kt51OutputRecords[KT51_HANDLER_COUNT];

/* Elaborates the design for `instance`: output-handler records and their table, a parent
 * context holding the instance, qtrSimInit, then qtrAddInstance.  Stores the top
 * instance record and the output-handler records in `setup`; returns the top record. */
void *DoElaboration(QtrDesignSetup *setup, void *instance);

/* The top module's M routine (parent, handler table, connection block). */
void *top_func(QtrContext *parent, const QtrHandler *handlers, const void *connections);

/* Byte offsets of the SDF-annotatable words: the clock-to-output delay in the core's
 * record and the timer's half period in the tmr record (both in ps). */
size_t kt51CoreTcoOffset(void);
size_t kt51TmrHalfPeriodOffset(void);

/* ---- Memory files -------------------------------------------------------------------- */

constexpr unsigned KT51_MEMORY_SIZE = 16;

/* A memory file larger than this holds more than the memory can use: reading stops
 * there.  It is the shared line cap, so the whole file is never more than one line's
 * worth. */
constexpr size_t KT51_MEMORY_FILE_CAP = size_t(1) << 20;

/* Reads a memory file line by line, as it is read: hexadecimal bytes separated by white
 * space, "@hh" to set the next address, "//" comments to the end of the line.  Unwritten
 * bytes are 0 (NOP).  A fault stops it at the line that holds it. */
class Kt51MemoryParser {
public:
    /* Takes the next line (without its "\n"); false on a fault, with `error` saying what
     * and where. */
    bool line(const char *text, size_t length, std::string &error);
    /* The memory as the lines so far wrote it. */
    void copyTo(uint8_t mem[KT51_MEMORY_SIZE]) const;

private:
    uint8_t image_[KT51_MEMORY_SIZE] = {};
    unsigned line_ = 0;
    unsigned address_ = 0;
};

/* A whole memory file's text through the parser above.  On a fault `mem` is left alone
 * and `error` says what and where. */
bool kt51ParseMemory(const char *text, size_t length, uint8_t mem[KT51_MEMORY_SIZE], std::string &error);

#endif /* KT51_DESIGN_H */
