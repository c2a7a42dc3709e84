/*
 * kt51_design.cpp - the compiled kt51 design, in the form the model compiler generates.
 *
 * Owns the generated tables, the input set-up, elaboration and the routine families of
 * the three modules kt51 (top), core and tmr: M (make the instance record), I (put a
 * record back into its initial state, for a design instance that starts afresh), N
 * (finish set-up, schedule the initial event), R (evaluation routines; the last one of a module
 * re-arms its edge routines), P (input routines; a middle number other than 0 names the
 * child whose output the routine receives) and F (compiled functions over word pairs).
 * Offers what kt51_design.h declares.  Runs only on the runtime (rt/); reaches the model
 * side only through the output handlers, prop_outputs and qtrAddInstance.
 */
#include "kt51_design.h"

#include "src/tvk_eval.h"
#include "subs_lines.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

/* ---- Identity ------------------------------------------------------------------------ */

const char Model_Name[] = "kt51";
const char Model_Version[] = "01000";
const char Model_Vendor[] = "Kelvane Test Silicon";
const uint32_t Model_HasNBA = 1;

size_t qtrTavreNameSize(void) { return sizeof Model_Name - 1; }
size_t qtrTavreVersionSize(void) { return sizeof Model_Version - 1; }
int32_t qtrTavreGetTP(void) { return -12; }
uint32_t qtrTavreGetDispatch(void) { return 0; }
tvx_FmDispatch_fn qtrTavreGetDispatchFunction(uint32_t) { return nullptr; }
int qtrTavreAllDelaySets(void) { return 1; }
uint32_t qtrTavreDesignChecksum(void) { return 0x4B353101u; }
const char *qtrTavreCompilerVersion(void) { return "qtrc-2.4.1"; }
const char *qtrTavreBuiltinTimingVersion(void) { return "KT51-TYP"; }

/* ---- Tables -------------------------------------------------------------------------- */

namespace {
constexpr uint32_t N = QTR_NONE;
} // namespace

const TavrePortRow TavrePort[TAVREPORTCOUNT] = {
    {0, "CLK", 0, 0, N, N, 1, UDZ_TYPE_BIT, 1},
    {1, "RST", 0, 0, N, N, 1, UDZ_TYPE_BIT, 1},
    {2, "IRQ", 0, 0, N, N, 1, UDZ_TYPE_BIT, 1},
    {3, "PIN[0]", 0, 0, 0, 0, 1, UDZ_TYPE_VECTOR, 8},
    {4, "PIN[1]", 0, 0, 0, 1, 1, UDZ_TYPE_NONE, 0},
    {5, "PIN[2]", 0, 0, 0, 2, 1, UDZ_TYPE_NONE, 0},
    {6, "PIN[3]", 0, 0, 0, 3, 1, UDZ_TYPE_NONE, 0},
    {7, "PIN[4]", 0, 0, 0, 4, 1, UDZ_TYPE_NONE, 0},
    {8, "PIN[5]", 0, 0, 0, 5, 1, UDZ_TYPE_NONE, 0},
    {9, "PIN[6]", 0, 0, 0, 6, 1, UDZ_TYPE_NONE, 0},
    {10, "PIN[7]", 0, 0, 0, 7, 1, UDZ_TYPE_NONE, 0},
    {11, "POUT[0]", 1, 0, 1, 0, 1, UDZ_TYPE_VECTOR, 8},
    {12, "POUT[1]", 1, 0, 1, 1, 1, UDZ_TYPE_NONE, 0},
    {13, "POUT[2]", 1, 0, 1, 2, 1, UDZ_TYPE_NONE, 0},
    {14, "POUT[3]", 1, 0, 1, 3, 1, UDZ_TYPE_NONE, 0},
    {15, "POUT[4]", 1, 0, 1, 4, 1, UDZ_TYPE_NONE, 0},
    {16, "POUT[5]", 1, 0, 1, 5, 1, UDZ_TYPE_NONE, 0},
    {17, "POUT[6]", 1, 0, 1, 6, 1, UDZ_TYPE_NONE, 0},
    {18, "POUT[7]", 1, 0, 1, 7, 1, UDZ_TYPE_NONE, 0},
    {19, "SYNC", 1, 0, N, N, 1, UDZ_TYPE_BIT, 1},
    {20, "TMR", 1, 0, N, N, 1, UDZ_TYPE_BIT, 1},
    {21, "HALT", 1, 0, N, N, 1, UDZ_TYPE_BIT, 1},
    {22, "PIO", 2, 0, N, N, 2, UDZ_TYPE_STRENGTH, 1},
};

const TavreBusRow TavreBus[BUSCOUNT] = {
    {"PIN", 3, 10, 0, 7},
    {"POUT", 11, 18, 0, 7},
};

const AttrDefaultRow AttrDefaults[ATTRCOUNT] = {
    {"InstanceName", ""},
    {"TimingVersion", "KT51-TYP"},
    {"DelayRange", "TYP"},
    {"vxmInstanceId", "NONE"},
    {"MemoryFile", ""},
};

const TavreWindowRow TavreWindow[WINDOWCOUNT] = {
    {"ACC", 0, 1, "Accumulator", 0, 8, UDZ_TYPE_VECTOR},
    {"B", 0, 1, "Operand register", 0, 8, UDZ_TYPE_VECTOR},
    {"PC", 0, 1, "Program counter", 0, 8, UDZ_TYPE_VECTOR},
    {"IR", 0, 1, "Instruction register", 0, 8, UDZ_TYPE_VECTOR},
    {"PSW", 0, 1, "Status: C, Z, IE, IF", 0, 4, UDZ_TYPE_VECTOR},
    {"TIMER", 0, 1, "Timer toggle count", 0, 16, UDZ_TYPE_VECTOR},
    {"RAM", 0, 16, "Program memory", 1, 8, UDZ_TYPE_VECTOR},
};

const TavreTimingVerRow TavreTimingVer[TIMINGVERCOUNT] = {
    {"KT51-TYP", 0, 0, "CMOS", 0, uint32_t(-12)},
    {"KT51-FAST", 1, 0, "CMOS", 0, uint32_t(-12)},
};

const uint32_t TAVREINDEX2INPORT[TAVREPORTCOUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, N, N,
                                                    N, N, N, N, N, N, N, N, N, 11};
const uint32_t TAVREINDEX2OUTPORT[TAVREPORTCOUNT] = {N, N, N, N, N, N, N, N, N, N, N, 0, 1,
                                                     2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

size_t qtrTavrePortSize(void) { return sizeof TavrePort; }
size_t qtrTavrePortElemSize(void) { return sizeof TavrePort[0]; }
size_t qtrTavreBusSize(void) { return sizeof TavreBus; }
size_t qtrTavreBusElemSize(void) { return sizeof TavreBus[0]; }
size_t qtrTavreAttrSize(void) { return sizeof AttrDefaults; }
size_t qtrTavreAttrElemSize(void) { return sizeof AttrDefaults[0]; }
size_t qtrTavreWindowSize(void) { return sizeof TavreWindow; }
size_t qtrTavreWindowElemSize(void) { return sizeof TavreWindow[0]; }
size_t qtrTavreTimingVerSize(void) { return sizeof TavreTimingVer; }
size_t qtrTavreTimingVerElemSize(void) { return sizeof TavreTimingVer[0]; }

namespace {

/* ---- Module core: the processor --------------------------------------------------------- */

/* The core's outputs, in the order of the handler table its parent gives it. */
enum : uint32_t {
    CORE_POUT,
    CORE_SYNC,
    CORE_HALT,
    CORE_PIO,
    CORE_ACC,
    CORE_B,
    CORE_PC,
    CORE_IR,
    CORE_PSW,
    CORE_RAM0,
    CORE_OUT_COUNT = CORE_RAM0 + KT51_MEMORY_SIZE
};

enum : uint8_t { OP_NOP = 0x00, OP_LDI, OP_ADD, OP_SUB, OP_DEC, OP_IN, OP_OUT, OP_JNZ, OP_JMP, OP_HLT = 0x0F };

/* Phase register: 0 the next edge fetches an opcode, 1 it fetches the operand and
 * executes. */
enum : uint8_t { PHASE_FETCH = QTR_0, PHASE_EXEC = QTR_1 };

/* PSW bits. */
enum : unsigned { PSW_C = 0, PSW_Z = 1, PSW_IE = 2, PSW_IF = 3 };

constexpr uint8_t kBuiltinProgram[KT51_MEMORY_SIZE] = {
    OP_LDI, 3,    /* 0: LDI 3 */
    OP_OUT, 0,    /* 2: L: OUT */
    OP_DEC, 0,    /* 4: DEC */
    OP_JNZ, 2,    /* 6: JNZ L */
    OP_IN,  0,    /* 8: IN */
    OP_ADD, 1,    /* A: ADD 1 */
    OP_OUT, 0,    /* C: OUT */
    OP_HLT, 0,    /* E: HLT */
};

/* Clock-to-output delay in ps for the delay sets -1 (typical), 0 (minimum), 1 (maximum). */
constexpr uint32_t kTcoTyp = 1500, kTcoMin = 1000, kTcoMax = 2000;

struct CoreRec {
    QtrContext ctx;
    const QtrHandler *out;
    /* inputs, and the last value each P routine saw */
    uint8_t clk, rst, irq, pio;
    QtrVec pin;
    uint8_t irqLatch; /* a rising IRQ waiting for the next clock edge */
    /* registers: current and scheduled value */
    QtrVec acc, accS, b, bS, pc, pcS, ir, irS, psw, pswS, pout, poutS;
    uint8_t phase, phaseS, sync, syncS, halt, haltS, pioDrv, pioDrvS;
    QtrVec ram[KT51_MEMORY_SIZE];
    /* last propagated value of each output and window */
    QtrVec poutP, winP[CORE_RAM0 - CORE_ACC];
    uint8_t syncP, haltP, pioP;
    uint32_t tco;
    QtrEvent evInit, evClk, evIrq, evOut, evRearm;
    QtrNba nba[2];
    uint8_t armedClk, armedIrq;
};

void Rcore_Cr4nXa_1_1(void *rec);
void Rcore_Cr4nXa_1_2(void *rec);
void Rcore_Cr4nXa_1_3(void *rec);
void Rcore_Cr4nXa_1_4(void *rec);
void Rcore_Cr4nXa_1_5(void *rec);
void Rcore_Cr4nXa_1_6(void *rec);
void Rcore_Cr4nXa_1_7(void *rec);
void Ncore_Cr4nXa_1(void *rec);
void Icore_Cr4nXa_1(void *rec);

/* The non-blocking records and the routine each one runs: the datapath registers, then
 * the output stage. */
const QtrRoutine QinitNBA_core[2] = {Rcore_Cr4nXa_1_4, Rcore_Cr4nXa_1_5};

/* The core's record as the model compiler describes it to the runtime: scalars hold 0,
 * 1, Z or X, strength bytes index Xmvl9, flags are 0 or 1. */
#define KT51_FIELD(rec, member, type, count, limit) QtrField{uint32_t(offsetof(rec, member)), type, count, limit}
#define KT51_SCALAR(rec, member) KT51_FIELD(rec, member, QTR_FIELD_U8, 1, QTR_X + 1)
#define KT51_STRENGTH(rec, member) KT51_FIELD(rec, member, QTR_FIELD_U8, 1, QTR_XMVL9_SIZE)
#define KT51_FLAG(rec, member) KT51_FIELD(rec, member, QTR_FIELD_U8, 1, 2)
#define KT51_VEC(rec, member, count) KT51_FIELD(rec, member, QTR_FIELD_VEC, count, 0)
#define KT51_WORD(rec, member) KT51_FIELD(rec, member, QTR_FIELD_U32, 1, 0)
const QtrField kCoreState[] = {
    KT51_SCALAR(CoreRec, clk),    KT51_SCALAR(CoreRec, rst),     KT51_SCALAR(CoreRec, irq),
    KT51_STRENGTH(CoreRec, pio),  KT51_VEC(CoreRec, pin, 1),     KT51_FLAG(CoreRec, irqLatch),
    KT51_VEC(CoreRec, acc, 1),    KT51_VEC(CoreRec, accS, 1),    KT51_VEC(CoreRec, b, 1),
    KT51_VEC(CoreRec, bS, 1),     KT51_VEC(CoreRec, pc, 1),      KT51_VEC(CoreRec, pcS, 1),
    KT51_VEC(CoreRec, ir, 1),     KT51_VEC(CoreRec, irS, 1),     KT51_VEC(CoreRec, psw, 1),
    KT51_VEC(CoreRec, pswS, 1),   KT51_VEC(CoreRec, pout, 1),    KT51_VEC(CoreRec, poutS, 1),
    KT51_SCALAR(CoreRec, phase),  KT51_SCALAR(CoreRec, phaseS),  KT51_SCALAR(CoreRec, sync),
    KT51_SCALAR(CoreRec, syncS),  KT51_SCALAR(CoreRec, halt),    KT51_SCALAR(CoreRec, haltS),
    KT51_STRENGTH(CoreRec, pioDrv), KT51_STRENGTH(CoreRec, pioDrvS),
    KT51_VEC(CoreRec, ram, KT51_MEMORY_SIZE),
    KT51_VEC(CoreRec, poutP, 1),  KT51_VEC(CoreRec, winP, CORE_RAM0 - CORE_ACC),
    KT51_SCALAR(CoreRec, syncP),  KT51_SCALAR(CoreRec, haltP),   KT51_STRENGTH(CoreRec, pioP),
    KT51_WORD(CoreRec, tco),      KT51_FLAG(CoreRec, armedClk),  KT51_FLAG(CoreRec, armedIrq),
};
const uint32_t kCoreEvents[] = {
    uint32_t(offsetof(CoreRec, evInit)), uint32_t(offsetof(CoreRec, evClk)), uint32_t(offsetof(CoreRec, evIrq)),
    uint32_t(offsetof(CoreRec, evOut)),  uint32_t(offsetof(CoreRec, evRearm)),
};
const uint32_t kCoreNbas[] = {uint32_t(offsetof(CoreRec, nba[0])), uint32_t(offsetof(CoreRec, nba[1]))};
/* The clock-to-output delay is the core's one SDF-annotatable value. */
const QtrField kCoreSdf[] = {KT51_WORD(CoreRec, tco)};

template <size_t N>
constexpr uint32_t countOf(const QtrField (&)[N]) { return N; }
template <size_t N>
constexpr uint32_t countOf(const uint32_t (&)[N]) { return N; }

const QtrModule kCoreModule = {"core", Ncore_Cr4nXa_1, sizeof(CoreRec), kCoreState, countOf(kCoreState),
                               kCoreEvents, countOf(kCoreEvents), kCoreNbas, countOf(kCoreNbas),
                               kCoreSdf, countOf(kCoreSdf), Icore_Cr4nXa_1};

/* Clears the state fields of a record, as Permalloc handed it out. */
template <size_t N>
void clearState(void *rec, const QtrField (&fields)[N])
{
    for (const QtrField &f : fields) {
        const size_t item = f.type == QTR_FIELD_U8 ? 1 : f.type == QTR_FIELD_U32 ? 4 : sizeof(QtrVec);
        std::memset(static_cast<unsigned char *>(rec) + f.offset, 0, item * f.count);
    }
}

bool known(const QtrVec &v) { return v.unk == 0; }

void emitOut(const CoreRec *c, uint32_t slot, const void *value)
{
    c->out[slot].handler(c->out[slot].userData, value);
}

void propagateVec(CoreRec *c, uint32_t slot, const QtrVec &now, QtrVec &last, bool force)
{
    if (!force && qtrVecSame(now, last))
        return;
    last = now;
    emitOut(c, slot, &now);
}

void propagateBit(CoreRec *c, uint32_t slot, uint8_t now, uint8_t &last, bool force)
{
    if (!force && now == last)
        return;
    last = now;
    emitOut(c, slot, &now);
}

/* F routine: the ALU.  inputs[0] + inputs[1] over 8 bits, or inputs[0] - inputs[1] as
 * inputs[0] + ~inputs[1] + 1 when bit 0 of flags is set; result[0] the sum, bit 0 of
 * result[1] the carry out.  Unknown bits spread through the truth tables. */
void Fcore_Cr4nXa_1_1_0(void *, QtrVec *result, const QtrVec *inputs, uint32_t flags)
{
    const bool subtract = flags & 1u;
    uint8_t carry = subtract ? QTR_1 : QTR_0;
    QtrVec sum{0, 0};
    for (unsigned bit = 0; bit < 8; ++bit) {
        const uint8_t a = qtrVecBit(inputs[0], bit);
        uint8_t b = qtrVecBit(inputs[1], bit);
        if (subtract)
            b = Xbitnot[b];
        const uint8_t half = Xxor[a + 4 * b];
        qtrVecSetBit(sum, bit, Xxor[half + 4 * carry]);
        carry = Xor[Xand[a + 4 * b] + 4 * Xand[carry + 4 * half]];
    }
    result[0] = sum;
    result[1] = QtrVec{0, 0};
    qtrVecSetBit(result[1], 0, carry);
}

/* F routine: bit 0 of result[0] is 1 when the 8 bits of inputs[0] are all 0, 0 when one
 * is 1, X otherwise. */
void Fcore_Cr4nXa_1_2_0(void *, QtrVec *result, const QtrVec *inputs, uint32_t)
{
    uint8_t zero = QTR_1;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const uint8_t b = qtrVecBit(inputs[0], bit);
        if (b == QTR_1) {
            zero = QTR_0;
            break;
        }
        if (b != QTR_0)
            zero = QTR_X;
    }
    result[0] = QtrVec{0, 0};
    qtrVecSetBit(result[0], 0, zero);
}

void setFlag(CoreRec *c, unsigned bit, uint8_t value) { qtrVecSetBit(c->pswS, bit, value); }

void setZ(CoreRec *c, const QtrVec &value)
{
    QtrVec z[1];
    Fcore_Cr4nXa_1_2_0(c, z, &value, 0);
    setFlag(c, PSW_Z, qtrVecBit(z[0], 0));
}

void alu(CoreRec *c, const QtrVec &a, const QtrVec &b, bool subtract, bool setCarry)
{
    const QtrVec in[2] = {a, b};
    QtrVec r[2];
    Fcore_Cr4nXa_1_1_0(c, r, in, subtract ? 1u : 0u);
    c->accS = r[0];
    if (setCarry)
        setFlag(c, PSW_C, qtrVecBit(r[1], 0));
    setZ(c, r[0]);
}

/* "0E", or "xx" when a bit is unknown. */
std::string hex2(const QtrVec &v)
{
    if (!known(v))
        return "xx";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v.val & 0xFFu);
    return buf;
}

void coreReset(CoreRec *c)
{
    c->accS = c->bS = c->pcS = c->irS = c->poutS = qtrVecKnown(0, 8);
    c->pswS = qtrVecKnown(0, 4);
    c->phaseS = PHASE_FETCH;
    c->syncS = QTR_0;
    c->haltS = QTR_0;
    c->pioDrvS = QTR_S_H;
    c->irqLatch = 0;
}

/* The state can no longer be told: every register and output becomes X. */
void coreUnknown(CoreRec *c)
{
    c->accS = c->bS = c->pcS = c->irS = c->poutS = qtrVecUnknown(8);
    c->pswS = qtrVecUnknown(4);
    c->phaseS = c->syncS = c->haltS = QTR_X;
    c->pioDrvS = QTR_S_X;
}

void coreExecute(CoreRec *c, uint8_t op, const QtrVec &opr)
{
    switch (op) {
    case OP_LDI:
        c->accS = opr;
        setZ(c, opr);
        break;
    case OP_ADD:
    case OP_SUB:
        c->bS = opr;
        alu(c, c->acc, opr, op == OP_SUB, true);
        break;
    case OP_DEC:
        alu(c, c->acc, qtrVecKnown(1, 8), true, false);
        break;
    case OP_IN:
        c->accS = c->pin;
        setZ(c, c->pin);
        break;
    case OP_OUT:
        c->poutS = c->acc;
        break;
    case OP_JNZ: {
        const uint8_t z = qtrVecBit(c->psw, PSW_Z);
        if (z == QTR_0)
            c->pcS = opr;
        else if (z != QTR_1)
            c->pcS = qtrVecUnknown(8);
        break;
    }
    case OP_JMP:
        c->pcS = opr;
        break;
    case OP_HLT: {
        c->pcS = c->pc;
        c->haltS = QTR_1;
        c->pioDrvS = QTR_S_Z;
        const QtrVec at = qtrVecKnown(c->pc.val - 1u, 8);
        io_printf("kt51: HALT at PC=%s ACC=%s\n", hex2(at).c_str(), hex2(c->acc).c_str());
        break;
    }
    default: /* NOP and the opcodes that mean nothing */
        break;
    }
}

/* The next state at a rising clock edge, into the scheduled values. */
void coreNextState(CoreRec *c)
{
    c->accS = c->acc;
    c->bS = c->b;
    c->pcS = c->pc;
    c->irS = c->ir;
    c->pswS = c->psw;
    c->poutS = c->pout;
    c->phaseS = c->phase;
    c->syncS = c->sync;
    c->haltS = c->halt;
    c->pioDrvS = c->pioDrv;

    if (c->rst == QTR_1) {
        coreReset(c);
        return;
    }
    if (c->rst != QTR_0) {
        coreUnknown(c);
        return;
    }
    if (c->irqLatch) {
        setFlag(c, PSW_IF, QTR_1);
        c->irqLatch = 0;
    }
    if (c->halt == QTR_1)
        return;
    if (c->halt != QTR_0 || c->phase > QTR_1 || !known(c->pc)) {
        coreUnknown(c);
        return;
    }
    const QtrVec &word = c->ram[c->pc.val % KT51_MEMORY_SIZE];
    const QtrVec next = qtrVecKnown(c->pc.val + 1u, 8);
    if (c->phase == PHASE_FETCH) {
        c->irS = word;
        c->pcS = next;
        c->phaseS = PHASE_EXEC;
        c->syncS = QTR_1;
        return;
    }
    c->pcS = next;
    c->phaseS = PHASE_FETCH;
    c->syncS = QTR_0;
    if (!known(c->ir)) {
        coreUnknown(c);
        return;
    }
    coreExecute(c, uint8_t(c->ir.val), word);
}

void coreWindows(CoreRec *c, bool force)
{
    const QtrVec *regs[] = {&c->acc, &c->b, &c->pc, &c->ir, &c->psw};
    for (uint32_t i = 0; i < CORE_RAM0 - CORE_ACC; ++i)
        propagateVec(c, CORE_ACC + i, *regs[i], c->winP[i], force);
}

void coreOutputs(CoreRec *c, bool force)
{
    propagateVec(c, CORE_POUT, c->pout, c->poutP, force);
    propagateBit(c, CORE_SYNC, c->sync, c->syncP, force);
    propagateBit(c, CORE_HALT, c->halt, c->haltP, force);
    propagateBit(c, CORE_PIO, c->pioDrv, c->pioP, force);
}

/* Why a memory file could not be opened. */
std::string openFailure(int error)
{
    switch (error) {
    case EISDIR: return "it is a directory";
    case EINVAL: return "it is not a regular file";
    default: return std::strerror(error);
    }
}

static_assert(KT51_MEMORY_FILE_CAP == kSubsLineCap, "a memory file is capped at one line's worth");

/* Why a memory file is not read on: it holds more than the memory can use. */
std::string tooLarge()
{
    return "larger than " + std::to_string(KT51_MEMORY_FILE_CAP) + " bytes, more than a memory of " +
           std::to_string(KT51_MEMORY_SIZE) + " bytes can use";
}

/* Reads the memory file line by line into `mem`, and stops at the first fault or as soon
 * as the file holds more than the memory can use; false with the reason in `error`. */
bool readMemoryFile(QtrDesignFile &f, uint8_t mem[KT51_MEMORY_SIZE], std::string &error)
{
    if (!f.file) {
        error = openFailure(f.error);
        return false;
    }
    struct stat st;
    if (fstat(fileno(f.file.get()), &st) == 0 && uint64_t(st.st_size) > KT51_MEMORY_FILE_CAP) {
        error = tooLarge();
        return false;
    }
    /* The size said is not trusted further: a file that grows is stopped all the same. */
    SubsLineReader reader(f.file.get(), KT51_MEMORY_FILE_CAP);
    Kt51MemoryParser parser;
    std::string line;
    size_t read = 0;
    for (;;) {
        switch (reader.next(line)) {
        case SubsLineReader::End: parser.copyTo(mem); return true;
        case SubsLineReader::TooLong: error = tooLarge(); return false;
        case SubsLineReader::Error: error = std::strerror(errno); return false;
        case SubsLineReader::Line: break;
        }
        read += line.size();
        if (read > KT51_MEMORY_FILE_CAP) {
            error = tooLarge();
            return false;
        }
        ++read; /* its line break */
        if (!parser.line(line.data(), line.size(), error))
            return false;
    }
}

/* The program: the built-in one when the memory file's name stands for no file, else
 * the memory file.  A memory file that cannot be read or parsed loads nothing: the
 * memory stays unknown and the error names the file and the reason, so that no other
 * program ever runs in its place. */
void coreLoadMemory(CoreRec *c)
{
    QtrDesignFile f = rt_open_design_file("u:prog.hex");
    if (f.path.empty()) {
        for (unsigned i = 0; i < KT51_MEMORY_SIZE; ++i)
            c->ram[i] = qtrVecKnown(kBuiltinProgram[i], 8);
        return;
    }
    std::string error;
    uint8_t mem[KT51_MEMORY_SIZE];
    if (!readMemoryFile(f, mem, error)) {
        rt_design_error(("kt51: memory file \"" + f.path + "\" not loaded: " + error + "\n").c_str());
        for (QtrVec &word : c->ram)
            word = qtrVecUnknown(8);
        return;
    }
    for (unsigned i = 0; i < KT51_MEMORY_SIZE; ++i)
        c->ram[i] = qtrVecKnown(mem[i], 8);
}

/* R 1, the initial event: the program, then every output and window as it stands. */
void Rcore_Cr4nXa_1_1(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    coreLoadMemory(c);
    coreOutputs(c, true);
    coreWindows(c, true);
    for (uint32_t i = 0; i < KT51_MEMORY_SIZE; ++i)
        emitOut(c, CORE_RAM0 + i, &c->ram[i]);
}

/* R 2: always @(posedge CLK). */
void Rcore_Cr4nXa_1_2(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    coreNextState(c);
    NBA_Semiler(&c->nba[0]);
    NBA_Semiler(&c->nba[1]);
    sched0(&c->evRearm);
}

/* R 3: always @(posedge IRQ). */
void Rcore_Cr4nXa_1_3(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    c->irqLatch = 1;
    sched0(&c->evRearm);
}

/* R 4, non-blocking: the datapath registers take their scheduled values. */
void Rcore_Cr4nXa_1_4(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    c->acc = c->accS;
    c->b = c->bS;
    c->pc = c->pcS;
    c->ir = c->irS;
    c->psw = c->pswS;
    c->phase = c->phaseS;
    coreWindows(c, false);
}

/* R 5, non-blocking: the output stage; a change reaches the pins after the
 * clock-to-output delay. */
void Rcore_Cr4nXa_1_5(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    const bool changed = !qtrVecSame(c->pout, c->poutS) || c->sync != c->syncS || c->halt != c->haltS ||
                         c->pioDrv != c->pioDrvS;
    c->pout = c->poutS;
    c->sync = c->syncS;
    c->halt = c->haltS;
    c->pioDrv = c->pioDrvS;
    if (changed)
        schedDelay(&c->evOut, c->tco, 0);
}

/* R 6, delayed: the output pins. */
void Rcore_Cr4nXa_1_6(void *rec) { coreOutputs(static_cast<CoreRec *>(rec), false); }

/* R 7: re-arms the edge routines. */
void Rcore_Cr4nXa_1_7(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    c->armedClk = 1;
    c->armedIrq = 1;
}

/* P routines of the core's inputs: CLK and IRQ are edge-sensitive, RST, PIN and PIO are
 * read at the clock edge. */
void Pcore_Cr4nXa_1_0_0(void *rec, const void *value)
{
    auto *c = static_cast<CoreRec *>(rec);
    const uint8_t v = *static_cast<const uint8_t *>(value);
    if (Xposedge[c->clk + 4 * v] && c->armedClk) {
        c->armedClk = 0;
        sched0nc(&c->evClk);
    }
    c->clk = v;
}

void Pcore_Cr4nXa_1_0_1(void *rec, const void *value)
{
    static_cast<CoreRec *>(rec)->rst = *static_cast<const uint8_t *>(value);
}

void Pcore_Cr4nXa_1_0_2(void *rec, const void *value)
{
    auto *c = static_cast<CoreRec *>(rec);
    const uint8_t v = *static_cast<const uint8_t *>(value);
    if (Xposedge[c->irq + 4 * v] && c->armedIrq) {
        c->armedIrq = 0;
        sched0nc(&c->evIrq);
    }
    c->irq = v;
}

void Pcore_Cr4nXa_1_0_3(void *rec, const void *value)
{
    static_cast<CoreRec *>(rec)->pin = *static_cast<const QtrVec *>(value);
}

void Pcore_Cr4nXa_1_0_4(void *rec, const void *value)
{
    static_cast<CoreRec *>(rec)->pio = *static_cast<const uint8_t *>(value);
}

/* I: the state of a core that was just made, with the delays of the current delay set. */
void Icore_Cr4nXa_1(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    clearState(c, kCoreState);
    c->clk = c->rst = c->irq = c->pio = QTR_X;
    c->pin = qtrVecUnknown(8);
    c->acc = c->b = c->pc = c->ir = c->pout = qtrVecUnknown(8);
    c->psw = qtrVecUnknown(4);
    c->phase = c->sync = c->halt = QTR_X;
    c->pioDrv = QTR_S_X;
    switch (qtrGetDelaySet()) {
    case 0: c->tco = kTcoMin; break;
    case 1: c->tco = kTcoMax; break;
    default: c->tco = kTcoTyp; break;
    }
    c->armedClk = c->armedIrq = 1;
}

CoreRec *Mcore_Cr4nXa_1(QtrContext *parent, const QtrHandler *handlers, const void *)
{
    QtrContext *saved = qtrCurrentContext();
    auto *c = static_cast<CoreRec *>(Permalloc(sizeof(CoreRec)));
    SinitR(&c->ctx, &kCoreModule, parent, "core");
    c->out = handlers;
    Icore_Cr4nXa_1(c);
    sched0init(&c->evInit, c, Rcore_Cr4nXa_1_1);
    sched0init(&c->evClk, c, Rcore_Cr4nXa_1_2);
    sched0init(&c->evIrq, c, Rcore_Cr4nXa_1_3);
    sched0init(&c->evOut, c, Rcore_Cr4nXa_1_6);
    sched0init(&c->evRearm, c, Rcore_Cr4nXa_1_7);
    for (unsigned i = 0; i < 2; ++i)
        Sinitnba(&c->nba[i], c, QinitNBA_core[i], 0);
    qtrSetContext(saved);
    return c;
}

void Ncore_Cr4nXa_1(void *rec)
{
    auto *c = static_cast<CoreRec *>(rec);
    SinitXMR(&c->ctx);
    SinitPCBA(&c->ctx);
    sched0(&c->evInit);
}

/* ---- Module tmr: the free-running timer -------------------------------------------------- */

enum : uint32_t { TMR_TMR, TMR_TIMER, TMR_OUT_COUNT };

constexpr uint32_t kTimerHalfPeriod = 25000; /* ps */

struct TmrRec {
    QtrContext ctx;
    const QtrHandler *out;
    uint8_t tmr, tmrP;
    QtrVec timer, timerP;
    uint32_t halfPeriod; /* ps; SDF-annotatable */
    QtrEvent evInit, evTick;
};

void Ntmr_Tm2bQe_1(void *rec);
void Itmr_Tm2bQe_1(void *rec);

const QtrField kTmrState[] = {
    KT51_SCALAR(TmrRec, tmr),      KT51_SCALAR(TmrRec, tmrP), KT51_VEC(TmrRec, timer, 1),
    KT51_VEC(TmrRec, timerP, 1),   KT51_WORD(TmrRec, halfPeriod),
};
const uint32_t kTmrEvents[] = {uint32_t(offsetof(TmrRec, evInit)), uint32_t(offsetof(TmrRec, evTick))};
const QtrField kTmrSdf[] = {KT51_WORD(TmrRec, halfPeriod)};

const QtrModule kTmrModule = {"tmr", Ntmr_Tm2bQe_1, sizeof(TmrRec), kTmrState, countOf(kTmrState),
                              kTmrEvents, countOf(kTmrEvents), nullptr, 0, kTmrSdf, countOf(kTmrSdf),
                              Itmr_Tm2bQe_1};

void tmrPropagate(TmrRec *t, bool force)
{
    if (force || t->tmr != t->tmrP) {
        t->tmrP = t->tmr;
        t->out[TMR_TMR].handler(t->out[TMR_TMR].userData, &t->tmr);
    }
    if (force || !qtrVecSame(t->timer, t->timerP)) {
        t->timerP = t->timer;
        t->out[TMR_TIMER].handler(t->out[TMR_TIMER].userData, &t->timer);
    }
}

/* An annotated half period of 0 would toggle for ever within one time step. */
uint32_t tickDelay(const TmrRec *t) { return t->halfPeriod ? t->halfPeriod : 1; }

/* R 1, the initial event: TMR low, the count at 0, the first toggle a half period on. */
void Rtmr_Tm2bQe_1_1(void *rec)
{
    auto *t = static_cast<TmrRec *>(rec);
    t->tmr = QTR_0;
    t->timer = qtrVecKnown(0, 16);
    tmrPropagate(t, true);
    schedDelay(&t->evTick, tickDelay(t), 0);
}

/* R 2, every half period. */
void Rtmr_Tm2bQe_1_2(void *rec)
{
    auto *t = static_cast<TmrRec *>(rec);
    t->tmr = Xbitnot[t->tmr];
    t->timer = qtrVecKnown(t->timer.val + 1u, 16);
    tmrPropagate(t, false);
    schedDelay(&t->evTick, tickDelay(t), 0);
}

/* I: the state of a timer that was just made. */
void Itmr_Tm2bQe_1(void *rec)
{
    auto *t = static_cast<TmrRec *>(rec);
    clearState(t, kTmrState);
    t->tmr = QTR_X;
    t->timer = qtrVecUnknown(16);
    t->halfPeriod = kTimerHalfPeriod;
}

TmrRec *Mtmr_Tm2bQe_1(QtrContext *parent, const QtrHandler *handlers, const void *)
{
    QtrContext *saved = qtrCurrentContext();
    auto *t = static_cast<TmrRec *>(Permalloc(sizeof(TmrRec)));
    SinitR(&t->ctx, &kTmrModule, parent, "tmr");
    t->out = handlers;
    Itmr_Tm2bQe_1(t);
    sched0init(&t->evInit, t, Rtmr_Tm2bQe_1_1);
    sched0init(&t->evTick, t, Rtmr_Tm2bQe_1_2);
    qtrSetContext(saved);
    return t;
}

void Ntmr_Tm2bQe_1(void *rec)
{
    auto *t = static_cast<TmrRec *>(rec);
    SinitXMR(&t->ctx);
    SinitPCBA(&t->ctx);
    sched0(&t->evInit);
}

/* ---- Module kt51: the top ------------------------------------------------------------- */

struct TopRec;

/* A child's output as the top receives it: which top slot it goes out on. */
struct ChildLink {
    TopRec *top;
    uint32_t slot;
};

struct TopRec {
    QtrContext ctx;
    const QtrHandler *out;
    CoreRec *core;
    TmrRec *tmr;
    ChildLink coreLinks[CORE_OUT_COUNT];
    ChildLink tmrLinks[TMR_OUT_COUNT];
    QtrHandler coreOut[CORE_OUT_COUNT];
    QtrHandler tmrOut[TMR_OUT_COUNT];
};

void Nkt51_Kv7sTp_1(void *rec);

/* The top holds links and handler tables only: nothing to save or annotate. */
const QtrModule kTopModule = {"kt51", Nkt51_Kv7sTp_1, sizeof(TopRec)};
#undef KT51_FIELD
#undef KT51_SCALAR
#undef KT51_STRENGTH
#undef KT51_FLAG
#undef KT51_VEC
#undef KT51_WORD

constexpr uint32_t kCoreToTop[CORE_OUT_COUNT] = {
    KT51_OUT_POUT, KT51_OUT_SYNC, KT51_OUT_HALT, KT51_OUT_PIO, KT51_WIN_ACC,
    KT51_WIN_B, KT51_WIN_PC, KT51_WIN_IR, KT51_WIN_PSW,
    KT51_WIN_RAM0 + 0, KT51_WIN_RAM0 + 1, KT51_WIN_RAM0 + 2, KT51_WIN_RAM0 + 3,
    KT51_WIN_RAM0 + 4, KT51_WIN_RAM0 + 5, KT51_WIN_RAM0 + 6, KT51_WIN_RAM0 + 7,
    KT51_WIN_RAM0 + 8, KT51_WIN_RAM0 + 9, KT51_WIN_RAM0 + 10, KT51_WIN_RAM0 + 11,
    KT51_WIN_RAM0 + 12, KT51_WIN_RAM0 + 13, KT51_WIN_RAM0 + 14, KT51_WIN_RAM0 + 15,
};
constexpr uint32_t kTmrToTop[TMR_OUT_COUNT] = {KT51_OUT_TMR, KT51_WIN_TIMER};

/* P routines of the children's outputs (core 1, tmr 2): straight out to the top's own
 * handler of that slot. */
void forwardChild(void *link, const void *value)
{
    const auto *l = static_cast<const ChildLink *>(link);
    const QtrHandler &h = l->top->out[l->slot];
    h.handler(h.userData, value);
}

void Pkt51_Kv7sTp_1_1(void *link, const void *value) { forwardChild(link, value); }
void Pkt51_Kv7sTp_1_2(void *link, const void *value) { forwardChild(link, value); }

/* P routines of the top's own inputs: the nets go straight into the core. */
void Pkt51_Kv7sTp_1_0_0(void *rec, const void *v) { Pcore_Cr4nXa_1_0_0(static_cast<TopRec *>(rec)->core, v); }
void Pkt51_Kv7sTp_1_0_1(void *rec, const void *v) { Pcore_Cr4nXa_1_0_1(static_cast<TopRec *>(rec)->core, v); }
void Pkt51_Kv7sTp_1_0_2(void *rec, const void *v) { Pcore_Cr4nXa_1_0_2(static_cast<TopRec *>(rec)->core, v); }
void Pkt51_Kv7sTp_1_0_3(void *rec, const void *v) { Pcore_Cr4nXa_1_0_3(static_cast<TopRec *>(rec)->core, v); }
void Pkt51_Kv7sTp_1_0_4(void *rec, const void *v) { Pcore_Cr4nXa_1_0_4(static_cast<TopRec *>(rec)->core, v); }

TopRec *Mkt51_Kv7sTp_1(QtrContext *parent, const QtrHandler *handlers, const void *)
{
    QtrContext *saved = qtrCurrentContext();
    auto *top = static_cast<TopRec *>(Permalloc(sizeof(TopRec)));
    SinitR(&top->ctx, &kTopModule, parent, "kt51");
    top->out = handlers;
    for (uint32_t i = 0; i < CORE_OUT_COUNT; ++i) {
        top->coreLinks[i] = ChildLink{top, kCoreToTop[i]};
        top->coreOut[i] = QtrHandler{Pkt51_Kv7sTp_1_1, &top->coreLinks[i]};
    }
    for (uint32_t i = 0; i < TMR_OUT_COUNT; ++i) {
        top->tmrLinks[i] = ChildLink{top, kTmrToTop[i]};
        top->tmrOut[i] = QtrHandler{Pkt51_Kv7sTp_1_2, &top->tmrLinks[i]};
    }
    top->core = Mcore_Cr4nXa_1(&top->ctx, top->coreOut, nullptr);
    top->tmr = Mtmr_Tm2bQe_1(&top->ctx, top->tmrOut, nullptr);
    qtrSetContext(saved);
    return top;
}

void Nkt51_Kv7sTp_1(void *rec)
{
    auto *top = static_cast<TopRec *>(rec);
    SinitXMR(&top->ctx);
    SinitPCBA(&top->ctx);
}

/* ---- Generated set-up -------------------------------------------------------------------- */

const QtrInputRec kInputs[TAVREINPORTCOUNT] = {
    {0, Pkt51_Kv7sTp_1_0_0, N, 0, 0},
    {1, Pkt51_Kv7sTp_1_0_1, N, 0, 0},
    {2, Pkt51_Kv7sTp_1_0_2, N, 0, 0},
    {3, nullptr, 0, 0, 0},
    {4, nullptr, 0, 1, 0},
    {5, nullptr, 0, 2, 0},
    {6, nullptr, 0, 3, 0},
    {7, nullptr, 0, 4, 0},
    {8, nullptr, 0, 5, 0},
    {9, nullptr, 0, 6, 0},
    {10, nullptr, 0, 7, 0},
    {22, Pkt51_Kv7sTp_1_0_4, N, 0, 1},
};

const QtrVectorInputRec kVectorInputs[INVECCOUNT] = {
    {3, 8, Pkt51_Kv7sTp_1_0_3},
};

/* One handler serves every output-handler record: the record says what it carries. */
void kt51OutputHandler(void *record, const void *value)
{
    prop_outputs(static_cast<QtrPropRecord *>(record), value);
}

} // namespace

const QtrPropRecord kt51OutputRecords[KT51_HANDLER_COUNT] = {
    {QTR_PROP_VECTOR, 11, 8, 0, N, nullptr},  /* POUT */
    {QTR_PROP_SCALAR, 19, 1, 0, N, nullptr},  /* SYNC */
    {QTR_PROP_SCALAR, 20, 1, 0, N, nullptr},  /* TMR */
    {QTR_PROP_SCALAR, 21, 1, 0, N, nullptr},  /* HALT */
    {QTR_PROP_STRENGTH, 22, 1, 0, N, nullptr}, /* PIO */
    {QTR_PROP_VECTOR, 0, 8, 1, N, nullptr},   /* ACC */
    {QTR_PROP_VECTOR, 1, 8, 1, N, nullptr},   /* B */
    {QTR_PROP_VECTOR, 2, 8, 1, N, nullptr},   /* PC */
    {QTR_PROP_VECTOR, 3, 8, 1, N, nullptr},   /* IR */
    {QTR_PROP_VECTOR, 4, 4, 1, N, nullptr},   /* PSW */
    {QTR_PROP_VECTOR, 5, 16, 1, N, nullptr},  /* TIMER */
    {QTR_PROP_VECTOR, 6, 8, 1, 0, nullptr},   /* RAM[0] ... */
    {QTR_PROP_VECTOR, 6, 8, 1, 1, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 2, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 3, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 4, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 5, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 6, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 7, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 8, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 9, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 10, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 11, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 12, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 13, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 14, nullptr},
    {QTR_PROP_VECTOR, 6, 8, 1, 15, nullptr}, /* ... RAM[15] */
};

void QTR_Setup_Info(QtrDesignSetup *setup)
{
    std::memcpy(setup->inputs, kInputs, sizeof kInputs);
    std::memcpy(setup->vectors, kVectorInputs, sizeof kVectorInputs);
    setup->design = nullptr;
    setup->outputs = nullptr;
    setup->outputCount = 0;
}

void *DoElaboration(QtrDesignSetup *setup, void *instance)
{
    auto *records = static_cast<QtrPropRecord *>(Permalloc(sizeof kt51OutputRecords));
    auto *handlers = static_cast<QtrHandler *>(Permalloc(KT51_HANDLER_COUNT * sizeof(QtrHandler)));
    for (uint32_t i = 0; i < KT51_HANDLER_COUNT; ++i) {
        records[i] = kt51OutputRecords[i];
        records[i].instance = instance;
        handlers[i] = QtrHandler{kt51OutputHandler, &records[i]};
    }
    qtrSetupParent(instance);
    void *design = qtrSimInit(handlers);
    setup->design = design;
    setup->outputs = records;
    setup->outputCount = KT51_HANDLER_COUNT;
    qtrAddInstance(design, instance);
    return design;
}

void *top_func(QtrContext *parent, const QtrHandler *handlers, const void *connections)
{
    return Mkt51_Kv7sTp_1(parent, handlers, connections);
}

size_t kt51CoreTcoOffset(void) { return offsetof(CoreRec, tco); }
size_t kt51TmrHalfPeriodOffset(void) { return offsetof(TmrRec, halfPeriod); }

/* ---- Memory files -------------------------------------------------------------------- */

bool Kt51MemoryParser::line(const char *text, size_t length, std::string &error)
{
    ++line_;
    auto fail = [&](const char *what) {
        error = "line " + std::to_string(line_) + ": " + what;
        return false;
    };
    size_t i = 0;
    while (i < length) {
        const char ch = text[i];
        if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
            continue;
        }
        if (ch == '/' && i + 1 < length && text[i + 1] == '/')
            return true;
        const bool isAddress = ch == '@';
        if (isAddress)
            ++i;
        uint32_t value = 0;
        size_t digits = 0;
        while (i < length && !std::isspace(static_cast<unsigned char>(text[i]))) {
            const char d = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(d)))
                return fail("not a hexadecimal number");
            if (++digits > 8)
                return fail("number too long");
            value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
                                                                                       : std::tolower(d) - 'a' + 10);
            ++i;
        }
        if (digits == 0)
            return fail("address without digits");
        if (isAddress) {
            if (value >= KT51_MEMORY_SIZE)
                return fail("address out of range");
            address_ = value;
            continue;
        }
        if (value > 0xFF)
            return fail("value larger than a byte");
        if (address_ >= KT51_MEMORY_SIZE)
            return fail("more bytes than the memory holds");
        image_[address_++] = uint8_t(value);
    }
    return true;
}

void Kt51MemoryParser::copyTo(uint8_t mem[KT51_MEMORY_SIZE]) const { std::memcpy(mem, image_, sizeof image_); }

bool kt51ParseMemory(const char *text, size_t length, uint8_t mem[KT51_MEMORY_SIZE], std::string &error)
{
    Kt51MemoryParser parser;
    const char *const end = text + length;
    for (const char *at = text; at < end;) {
        const char *eol = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        const char *stop = eol ? eol : end;
        if (!parser.line(at, size_t(stop - at), error))
            return false;
        at = eol ? eol + 1 : end;
    }
    parser.copyTo(mem);
    return true;
}
