// The 6502 interpreter: one instruction per call, every cycle after the
// opcode fetch through the data-access primitives, so that its bus cycles,
// access kinds and poll points equal those of translated code.
#include "bus.h"
#include "cpu.h"
#include "cpu_ops.h"
#include "hr_stats.h"
#include "opcode_table.h"
#include "trace.h"

// Executes a single 6502 instruction, or the interrupt that takes its place, on the shared CPU
// state. cyc_cpu_interpret_one fetches the opcode, gives way to a pending interrupt, and otherwise
// switches to a case mostly generated by the macros below. Those cases call templates that issue
// one rd or wr for each bus cycle, in hardware order, including reads whose value is thrown away.
// The flag given with each access marks the last cycle and where interrupts are polled, so
// reordering accesses or changing a flag shifts interrupt timing. The cases here set the PC only
// after their accesses.
#define C cyc_cpu

// Flags of the cycle tables: plain, poll, last without poll, last with its
// poll, last with a poll that keeps a pending IRQ.
enum : CycAccessFlags {
    PLAIN = CYC_ACCESS_PLAIN,
    POLL = CYC_ACCESS_POLL,
    LAST_NOPOLL = CYC_ACCESS_LAST_NO_POLL,
    LAST = CYC_ACCESS_LAST,
    // Used only by a taken branch that crosses a page: its last poll must not cancel an IRQ that
    // the poll at the operand fetch already found.
    LAST_KEEP = CYC_ACCESS_LAST_KEEP_IRQ,
};

// Each call is a bus cycle even where the result is ignored. Dropping a dummy read would shorten
// the instruction and lose the side effect of reading an I/O register.
static inline uint8_t rd(uint16_t a, CycAccessFlags f)
{
    return cyc_op_read_lean(a, f);
}

static inline void wr(uint16_t a, uint8_t v, CycAccessFlags f)
{
    cyc_cpu_write_data(a, v, f);
}

// Opcode plus operand bytes, used to step the PC. The indexed-indirect and zero-page modes fall
// into the default of 2, as does immediate.
static constexpr uint16_t mode_length(CycAddrMode m)
{
    return (m == CYC_AM_IMP || m == CYC_AM_ACC)                                         ? 1
           : (m == CYC_AM_ABS || m == CYC_AM_ABX || m == CYC_AM_ABY || m == CYC_AM_IND) ? 3
                                                                                        : 2;
}

// Indexed absolute: the read of the unfixed address happens on a page cross
// for reads and always for stores and read-modify-writes.
template <bool ALWAYS_DUMMY> static inline uint16_t index_base(uint16_t base, uint8_t index)
{
    uint16_t ea = (uint16_t)(base + index);
    // The address before the carry reaches the high byte: base $20F0 with index $20 gives ea $2110
    // and unfixed $2010. With base $2000 the two are equal, and a plain read saves the cycle.
    uint16_t unfixed = (uint16_t)((base & 0xFF00) | (ea & 0xFF));
    if (ALWAYS_DUMMY || unfixed != ea)
        rd(unfixed, PLAIN);
    return ea;
}

// Effective address of a memory operand, with every cycle before the final
// access. pc is the address of the opcode.
template <CycAddrMode M, bool ALWAYS_DUMMY> static inline uint16_t effective(uint16_t pc)
{
    if constexpr (M == CYC_AM_ZP) {
        return rd((uint16_t)(pc + 1), PLAIN);
    } else if constexpr (M == CYC_AM_ZPX || M == CYC_AM_ZPY) {
        uint8_t z = rd((uint16_t)(pc + 1), PLAIN);
        // The CPU reads the unindexed zero-page address while it adds the index; the value is
        // discarded.
        rd(z, PLAIN);
        // The cast keeps the sum in page zero: $F0 + $20 gives $10, not $110.
        return (uint8_t)(z + (M == CYC_AM_ZPX ? C.x : C.y));
    } else if constexpr (M == CYC_AM_ABS) {
        uint8_t lo = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t hi = rd((uint16_t)(pc + 2), PLAIN);
        return (uint16_t)(hi << 8 | lo);
    } else if constexpr (M == CYC_AM_ABX || M == CYC_AM_ABY) {
        uint8_t lo = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t hi = rd((uint16_t)(pc + 2), PLAIN);
        return index_base<ALWAYS_DUMMY>((uint16_t)(hi << 8 | lo), M == CYC_AM_ABX ? C.x : C.y);
    } else if constexpr (M == CYC_AM_IZX) {
        uint8_t z = rd((uint16_t)(pc + 1), PLAIN);
        rd(z, PLAIN);
        uint8_t p = (uint8_t)(z + C.x);
        uint8_t lo = rd(p, PLAIN);
        // The pointer wraps inside page zero as well: with p at $FF the high byte comes from $00.
        uint8_t hi = rd((uint8_t)(p + 1), PLAIN);
        return (uint16_t)(hi << 8 | lo);
    } else if constexpr (M == CYC_AM_IZY) {
        uint8_t z = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t lo = rd(z, PLAIN);
        // Y is added after the pointer is read, so only the pointer fetch wraps in page zero; the
        // indexed result can cross into the next page.
        uint8_t hi = rd((uint8_t)(z + 1), PLAIN);
        return index_base<ALWAYS_DUMMY>((uint16_t)(hi << 8 | lo), C.y);
    } else {
        // The condition is false for each mode that gets here, and because it depends on M it
        // stops the build only when such a mode is instantiated.
        static_assert(M == CYC_AM_ZP, "no memory operand");
        return 0;
    }
}

// Operand of a read-class instruction; memory reads below $2000 go through
// the RAM-read hook when one is installed.
template <CycAddrMode M> static inline uint8_t load(uint16_t pc)
{
    // An immediate operand is part of the instruction stream, so it bypasses the hook and its
    // fetch is the last cycle.
    if constexpr (M == CYC_AM_IMM) {
        return rd((uint16_t)(pc + 1), LAST);
    } else {
        uint16_t ea = effective<M, false>(pc);
        uint8_t v = rd(ea, LAST);
        // The hook is called after the bus cycle is done and its return value replaces the one
        // read, so it can change the data without changing the timing. It gets the opcode's
        // address because C.pc has not moved yet.
        if (C.read_hook && ea < 0x2000)
            v = cyc_cpu_call_read_hook(pc, ea, v);
        return v;
    }
}

// Always takes the dummy read of an indexed mode: a real store cannot go ahead until the high byte
// is fixed, so STA abs,X takes 5 cycles with or without a page cross.
template <CycAddrMode M> static inline void store(uint16_t pc, uint8_t v)
{
    wr(effective<M, true>(pc), v, LAST);
}

// Read-modify-write: the old value is written back before the new one.
template <CycAddrMode M, typename Op> static inline void modify(uint16_t pc, Op op)
{
    uint16_t ea = effective<M, true>(pc);
    uint8_t old = rd(ea, PLAIN);
    // The hardware really performs this write, so a register that reacts to writes sees two in a
    // row. It must not be folded into the next one.
    wr(ea, old, PLAIN);
    wr(ea, op(old), LAST);
}

// Two cycles when not taken, three when taken within the page and four across a page, counting the
// opcode fetch.
static inline void branch(uint16_t pc, bool taken)
{
    if (!taken) {
        rd((uint16_t)(pc + 1), LAST);
        C.pc = (uint16_t)(pc + 2);
        return;
    }
    // A taken branch polls at its operand fetch.
    int8_t off = (int8_t)rd((uint16_t)(pc + 1), POLL);
    uint16_t next = (uint16_t)(pc + 2);
    // The offset is signed and counts from the next instruction: a branch at $80F0 with offset $20
    // has next $80F2 and target $8112.
    uint16_t target = (uint16_t)(next + off);
    if (((next ^ target) & 0xFF00) == 0) {
        // No poll in this cycle: an interrupt that arrives after the operand fetch waits until the
        // instruction at the target has run.
        rd(next, LAST_NOPOLL);
    } else {
        rd(next, PLAIN);
        // The read before the high byte is fixed: in the example with target $8112 it goes to
        // $8012.
        rd((uint16_t)((next & 0xFF00) | (target & 0xFF)), LAST_KEEP);
    }
    C.pc = target;
}

// SHA, TAS, SHX, SHY: the cycles up to the dummy read, then the write of
// cyc_op_store_high's value at its address.
template <CycAddrMode M> static inline void store_high(uint16_t pc, uint8_t value, uint8_t r)
{
    uint16_t base;
    uint8_t index;
    if constexpr (M == CYC_AM_IZY) {
        uint8_t z = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t lo = rd(z, PLAIN);
        uint8_t hi = rd((uint8_t)(z + 1), PLAIN);
        base = (uint16_t)(hi << 8 | lo);
        index = C.y;
    } else {
        uint8_t lo = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t hi = rd((uint16_t)(pc + 2), PLAIN);
        base = (uint16_t)(hi << 8 | lo);
        index = M == CYC_AM_ABX ? C.x : C.y;
    }
    uint16_t ea = index_base<true>(base, index);
    // The helper gets the base before indexing and may change ea through the pointer, so the write
    // has to use ea as it stands after this call.
    value = cyc_op_store_high(base, &ea, value, r);
    wr(ea, value, LAST);
}

// Shorthand for the case macros, where M is the addressing mode of the opcode.
#define LEN(M) mode_length(M)

// Read class: OP is a statement using the operand byte m.
#define R(code, M, OP)                                                                                                 \
    case code: {                                                                                                       \
        uint8_t m = load<M>(pc);                                                                                       \
        (void)m;                                                                                                       \
        OP;                                                                                                            \
        C.pc = (uint16_t)(pc + LEN(M));                                                                                \
        break;                                                                                                         \
    }
// VALUE is evaluated as an argument, so it is taken from the registers before the operand cycles
// run.
#define W(code, M, VALUE)                                                                                              \
    case code:                                                                                                         \
        store<M>(pc, (VALUE));                                                                                         \
        C.pc = (uint16_t)(pc + LEN(M));                                                                                \
        break;
// Read-modify-write: FN maps the old byte to the new one.
#define M_(code, M, FN)                                                                                                \
    case code:                                                                                                         \
        modify<M>(pc, [](uint8_t v) -> uint8_t { return FN; });                                                        \
        C.pc = (uint16_t)(pc + LEN(M));                                                                                \
        break;
// A one-byte instruction still takes a second cycle, which reads the byte after the opcode and
// discards it. OP comes after that read and so cannot affect its poll.
#define IMPL(code, OP)                                                                                                 \
    case code:                                                                                                         \
        rd((uint16_t)(pc + 1), LAST);                                                                                  \
        OP;                                                                                                            \
        C.pc = (uint16_t)(pc + 1);                                                                                     \
        break;

// The eight operand modes of the ORA/AND/EOR/ADC/LDA/CMP/SBC columns.
#define READ_GROUP(b, OP)                                                                                              \
    R(b + 0x01, CYC_AM_IZX, OP)                                                                                        \
    R(b + 0x05, CYC_AM_ZP, OP)                                                                                         \
    R(b + 0x09, CYC_AM_IMM, OP)                                                                                        \
    R(b + 0x0D, CYC_AM_ABS, OP)                                                                                        \
    R(b + 0x11, CYC_AM_IZY, OP)                                                                                        \
    R(b + 0x15, CYC_AM_ZPX, OP)                                                                                        \
    R(b + 0x19, CYC_AM_ABY, OP)                                                                                        \
    R(b + 0x1D, CYC_AM_ABX, OP)
// Documented read-modify-writes: zp, A, abs, zp,X, abs,X.
#define RMW_GROUP(b, FN)                                                                                               \
    M_(b + 0x06, CYC_AM_ZP, FN(v))                                                                                     \
    IMPL(b + 0x0A, C.a = FN(C.a))                                                                                      \
    M_(b + 0x0E, CYC_AM_ABS, FN(v))                                                                                    \
    M_(b + 0x16, CYC_AM_ZPX, FN(v))                                                                                    \
    M_(b + 0x1E, CYC_AM_ABX, FN(v))
// Undocumented read-modify-writes in the seven modes of column 3.
#define RMW_COMBO(b, FN)                                                                                               \
    M_(b + 0x03, CYC_AM_IZX, FN(v))                                                                                    \
    M_(b + 0x07, CYC_AM_ZP, FN(v))                                                                                     \
    M_(b + 0x0F, CYC_AM_ABS, FN(v))                                                                                    \
    M_(b + 0x13, CYC_AM_IZY, FN(v))                                                                                    \
    M_(b + 0x17, CYC_AM_ZPX, FN(v))                                                                                    \
    M_(b + 0x1B, CYC_AM_ABY, FN(v))                                                                                    \
    M_(b + 0x1F, CYC_AM_ABX, FN(v))

void cyc_cpu_interpret_one(void)
{
    // C.pc keeps pointing at the opcode until the instruction's end; the helpers work from this
    // copy.
    uint16_t pc = C.pc;
    // Counted before the fetch, so the fetch cycle is charged to this PC. A start whose opcode is
    // then dropped for an interrupt is counted too.
    if (C.profiling)
        cyc_hr_count_pc(pc);

    // The opcode fetch is always a full cycle without a poll.
    cyc_bus_cycle_begin(pc, CYC_KIND_FETCH_INTERP);
    // Logs the registers as they are before the instruction takes effect.
    if (cyc_trace_on)
        cyc_trace_insn(pc, C.a, C.x, C.y, C.s, cyc_op_status_flags());
    // The read has to sit between the begin and end calls, which frame it as one bus cycle.
    uint8_t op = cyc_bus_read(pc);
    cyc_bus_cycle_end(0);

    // A pending interrupt drops the fetched opcode; its PC is pushed.
    if (C.nmi_pending | C.irq_pending | C.reset_pending) {
        // The argument 0 marks a hardware interrupt, as against 1 for BRK. C.pc still points at
        // the dropped opcode, so it is fetched again when the handler returns.
        cyc_cpu_interrupt(0);
        return;
    }

    switch (op) {
        // A group adds its column to the base: 0x60 + 0x1D = 0x7D is ADC abs,X. The base itself
        // stays free, so READ_GROUP(0xE0) starts at 0xE1 and leaves 0xE0 for CPX. A label used
        // twice would not compile.
        READ_GROUP(0x00, cyc_op_ora(m))
        READ_GROUP(0x20, cyc_op_and(m))
        READ_GROUP(0x40, cyc_op_eor(m))
        READ_GROUP(0x60, cyc_op_adc(m))
        READ_GROUP(0xA0, cyc_op_lda(m))
        READ_GROUP(0xC0, cyc_op_cmp(C.a, m))
        READ_GROUP(0xE0, cyc_op_sbc(m))
        R(0xEB, CYC_AM_IMM, cyc_op_sbc(m))

        W(0x81, CYC_AM_IZX, C.a)
        W(0x85, CYC_AM_ZP, C.a)
        W(0x8D, CYC_AM_ABS, C.a)
        W(0x91, CYC_AM_IZY, C.a)
        W(0x95, CYC_AM_ZPX, C.a)
        W(0x99, CYC_AM_ABY, C.a)
        W(0x9D, CYC_AM_ABX, C.a)
        W(0x86, CYC_AM_ZP, C.x)
        W(0x8E, CYC_AM_ABS, C.x)
        W(0x96, CYC_AM_ZPY, C.x)
        W(0x84, CYC_AM_ZP, C.y)
        W(0x8C, CYC_AM_ABS, C.y)
        W(0x94, CYC_AM_ZPX, C.y)
        W(0x83, CYC_AM_IZX, C.a & C.x)
        W(0x87, CYC_AM_ZP, C.a & C.x)
        W(0x8F, CYC_AM_ABS, C.a & C.x)
        W(0x97, CYC_AM_ZPY, C.a & C.x)

    case 0x93:
        // Since 0xF5 has only bits 1 and 3 clear, X can mask just those bits of A here: A = $FF
        // with X = $00 gives $F5. X is also passed on its own for the high-byte step.
        store_high<CYC_AM_IZY>(pc, C.a & (C.x | 0xF5), C.x);
        // The indirect form has one operand byte; the absolute forms below have two and step the
        // PC by 3.
        C.pc = (uint16_t)(pc + 2);
        break;
    case 0x9F:
        store_high<CYC_AM_ABY>(pc, C.a & (C.x | 0xF5), C.x);
        C.pc = (uint16_t)(pc + 3);
        break;
    case 0x9B:
        // S takes A & X whatever value the store below ends up writing.
        C.s = C.a & C.x;
        store_high<CYC_AM_ABY>(pc, C.a & (C.x | 0xF5), C.x);
        C.pc = (uint16_t)(pc + 3);
        break;
    case 0x9E:
        // X is both the value and the register for the high-byte step, while the index is Y. The
        // next case is the mirror image, storing Y with X as index.
        store_high<CYC_AM_ABY>(pc, C.x, C.x);
        C.pc = (uint16_t)(pc + 3);
        break;
    case 0x9C:
        store_high<CYC_AM_ABX>(pc, C.y, C.y);
        C.pc = (uint16_t)(pc + 3);
        break;

        // The loads of X are indexed by Y, unlike most zero-page indexing; a ZPX here would read
        // the wrong address.
        R(0xA2, CYC_AM_IMM, cyc_op_ldx(m))
        R(0xA6, CYC_AM_ZP, cyc_op_ldx(m))
        R(0xAE, CYC_AM_ABS, cyc_op_ldx(m))
        R(0xB6, CYC_AM_ZPY, cyc_op_ldx(m))
        R(0xBE, CYC_AM_ABY, cyc_op_ldx(m))
        R(0xA0, CYC_AM_IMM, cyc_op_ldy(m))
        R(0xA4, CYC_AM_ZP, cyc_op_ldy(m))
        R(0xAC, CYC_AM_ABS, cyc_op_ldy(m))
        R(0xB4, CYC_AM_ZPX, cyc_op_ldy(m))
        R(0xBC, CYC_AM_ABX, cyc_op_ldy(m))
        R(0xA3, CYC_AM_IZX, cyc_op_lax(m))
        R(0xA7, CYC_AM_ZP, cyc_op_lax(m))
        R(0xAF, CYC_AM_ABS, cyc_op_lax(m))
        R(0xB3, CYC_AM_IZY, cyc_op_lax(m))
        R(0xB7, CYC_AM_ZPY, cyc_op_lax(m))
        R(0xBF, CYC_AM_ABY, cyc_op_lax(m))
        R(0xBB, CYC_AM_ABY, cyc_op_las(m))
        R(0xE0, CYC_AM_IMM, cyc_op_cmp(C.x, m))
        R(0xE4, CYC_AM_ZP, cyc_op_cmp(C.x, m))
        R(0xEC, CYC_AM_ABS, cyc_op_cmp(C.x, m))
        R(0xC0, CYC_AM_IMM, cyc_op_cmp(C.y, m))
        R(0xC4, CYC_AM_ZP, cyc_op_cmp(C.y, m))
        R(0xCC, CYC_AM_ABS, cyc_op_cmp(C.y, m))
        R(0x24, CYC_AM_ZP, cyc_op_bit(m))
        R(0x2C, CYC_AM_ABS, cyc_op_bit(m))

        R(0x0B, CYC_AM_IMM, cyc_op_anc(m))
        R(0x2B, CYC_AM_IMM, cyc_op_anc(m))
        R(0x4B, CYC_AM_IMM, cyc_op_alr(m))
        R(0x6B, CYC_AM_IMM, cyc_op_arr(m))
        R(0x8B, CYC_AM_IMM, cyc_op_ane(m))
        R(0xAB, CYC_AM_IMM, cyc_op_lxa(m))
        R(0xCB, CYC_AM_IMM, cyc_op_sbx(m))

        // NOPs with an operand read it (and pass it to the read hook).
        R(0x80, CYC_AM_IMM, (void)0)
        R(0x82, CYC_AM_IMM, (void)0)
        R(0x89, CYC_AM_IMM, (void)0)
        R(0xC2, CYC_AM_IMM, (void)0)
        R(0xE2, CYC_AM_IMM, (void)0)
        R(0x04, CYC_AM_ZP, (void)0)
        R(0x44, CYC_AM_ZP, (void)0)
        R(0x64, CYC_AM_ZP, (void)0)
        R(0x0C, CYC_AM_ABS, (void)0)
        R(0x14, CYC_AM_ZPX, (void)0)
        R(0x34, CYC_AM_ZPX, (void)0)
        R(0x54, CYC_AM_ZPX, (void)0)
        R(0x74, CYC_AM_ZPX, (void)0)
        R(0xD4, CYC_AM_ZPX, (void)0)
        R(0xF4, CYC_AM_ZPX, (void)0)
        R(0x1C, CYC_AM_ABX, (void)0)
        R(0x3C, CYC_AM_ABX, (void)0)
        R(0x5C, CYC_AM_ABX, (void)0)
        R(0x7C, CYC_AM_ABX, (void)0)
        R(0xDC, CYC_AM_ABX, (void)0)
        R(0xFC, CYC_AM_ABX, (void)0)

        RMW_GROUP(0x00, cyc_op_asl)
        RMW_GROUP(0x20, cyc_op_rol)
        RMW_GROUP(0x40, cyc_op_lsr)
        RMW_GROUP(0x60, cyc_op_ror)
        M_(0xC6, CYC_AM_ZP, cyc_op_dec(v))
        M_(0xCE, CYC_AM_ABS, cyc_op_dec(v))
        M_(0xD6, CYC_AM_ZPX, cyc_op_dec(v))
        M_(0xDE, CYC_AM_ABX, cyc_op_dec(v))
        M_(0xE6, CYC_AM_ZP, cyc_op_inc(v))
        M_(0xEE, CYC_AM_ABS, cyc_op_inc(v))
        M_(0xF6, CYC_AM_ZPX, cyc_op_inc(v))
        M_(0xFE, CYC_AM_ABX, cyc_op_inc(v))
        RMW_COMBO(0x00, cyc_op_slo)
        RMW_COMBO(0x20, cyc_op_rla)
        RMW_COMBO(0x40, cyc_op_sre)
        RMW_COMBO(0x60, cyc_op_rra)
        RMW_COMBO(0xC0, cyc_op_dcp)
        RMW_COMBO(0xE0, cyc_op_isc)

        // Flags change after the poll of the last cycle.
        IMPL(0x18, C.flag_c = 0)
        IMPL(0x38, C.flag_c = 1)
        IMPL(0x58, cyc_op_cli())
        IMPL(0x78, C.flag_i = 1)
        IMPL(0xB8, C.flag_v = 0)
        IMPL(0xD8, C.flag_d = 0)
        IMPL(0xF8, C.flag_d = 1)
        IMPL(0xAA, C.x = C.a; cyc_op_nz(C.x))
        IMPL(0x8A, C.a = C.x; cyc_op_nz(C.a))
        IMPL(0xA8, C.y = C.a; cyc_op_nz(C.y))
        IMPL(0x98, C.a = C.y; cyc_op_nz(C.a))
        IMPL(0xBA, C.x = C.s; cyc_op_nz(C.x))
        IMPL(0x9A, C.s = C.x)
        IMPL(0xCA, C.x = cyc_op_dec(C.x))
        IMPL(0xE8, C.x = cyc_op_inc(C.x))
        IMPL(0x88, C.y = cyc_op_dec(C.y))
        IMPL(0xC8, C.y = cyc_op_inc(C.y))
        IMPL(0x1A, (void)0)
        IMPL(0x3A, (void)0)
        IMPL(0x5A, (void)0)
        IMPL(0x7A, (void)0)
        IMPL(0xDA, (void)0)
        IMPL(0xEA, (void)0)
        IMPL(0xFA, (void)0)

    case 0x48: // PHA
        rd((uint16_t)(pc + 1), PLAIN);
        // Writes first, then decrements: S = $FD stores at $01FD and leaves $FC. S always names
        // the next free byte.
        wr(0x0100 | C.s, C.a, LAST);
        C.s -= 1;
        C.pc = (uint16_t)(pc + 1);
        break;
    case 0x08: // PHP pushes B and bit 5 set
        rd((uint16_t)(pc + 1), PLAIN);
        // The argument 1 is what sets B in the pushed byte.
        wr(0x0100 | C.s, cyc_op_pack_status(1), LAST);
        C.s -= 1;
        C.pc = (uint16_t)(pc + 1);
        break;
    case 0x68: { // PLA
        rd((uint16_t)(pc + 1), PLAIN);
        // A discarded read at the old S, in the cycle in which the CPU increments it; the byte
        // wanted is one higher.
        rd(0x0100 | C.s, PLAIN);
        C.s += 1;
        // Goes through the LDA operation, so N and Z follow the pulled value.
        cyc_op_lda(rd(0x0100 | C.s, LAST));
        C.pc = (uint16_t)(pc + 1);
        break;
    }
    case 0x28: { // PLP: the flags change after the last cycle's poll
        rd((uint16_t)(pc + 1), PLAIN);
        rd(0x0100 | C.s, PLAIN);
        C.s += 1;
        uint8_t p = rd(0x0100 | C.s, LAST);
        cyc_op_unpack_status(p);
        C.pc = (uint16_t)(pc + 1);
        break;
    }
    case 0x20: { // JSR abs
        uint8_t lo = rd((uint16_t)(pc + 1), PLAIN);
        rd(0x0100 | C.s, PLAIN);
        // The address of the JSR's last byte, not of the next instruction: a JSR at $8000 pushes
        // $80 and then $02, and RTS adds the missing one.
        uint16_t ret = (uint16_t)(pc + 2);
        wr(0x0100 | C.s, (uint8_t)(ret >> 8), PLAIN);
        C.s -= 1;
        wr(0x0100 | C.s, (uint8_t)ret, PLAIN);
        C.s -= 1;
        // The high byte is fetched only after both pushes. Code running in the stack page can
        // overwrite its own operand, so this read must not move up beside the low byte.
        uint8_t hi = rd((uint16_t)(pc + 2), LAST);
        C.pc = (uint16_t)(hi << 8 | lo);
        break;
    }
    case 0x60: { // RTS
        rd((uint16_t)(pc + 1), PLAIN);
        rd(0x0100 | C.s, PLAIN);
        C.s += 1;
        uint8_t lo = rd(0x0100 | C.s, PLAIN);
        C.s += 1;
        uint8_t hi = rd(0x0100 | C.s, PLAIN);
        uint16_t ret = (uint16_t)(hi << 8 | lo);
        // The last cycle reads at the pulled address before it is incremented, so a return to
        // $8003 first reads $8002.
        rd(ret, LAST);
        C.pc = (uint16_t)(ret + 1);
        // Called after the PC is set, so the hook already finds the return address there.
        if (C.rts_hook)
            C.rts_hook();
        break;
    }
    case 0x40: { // RTI: P is restored before the last cycle's poll
        rd((uint16_t)(pc + 1), PLAIN);
        rd(0x0100 | C.s, PLAIN);
        C.s += 1;
        cyc_op_unpack_status(rd(0x0100 | C.s, PLAIN));
        C.s += 1;
        uint8_t lo = rd(0x0100 | C.s, PLAIN);
        C.s += 1;
        uint8_t hi = rd(0x0100 | C.s, LAST);
        // Unlike RTS, the pulled address is used as it is, because an interrupt pushes the address
        // of the instruction to resume.
        C.pc = (uint16_t)(hi << 8 | lo);
        // Comes after the last cycle, so that the whole RTI is charged to the handler's context.
        cyc_hr_leave_interrupt();
        break;
    }
    case 0x4C: { // JMP abs
        uint8_t lo = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t hi = rd((uint16_t)(pc + 2), LAST);
        C.pc = (uint16_t)(hi << 8 | lo);
        break;
    }
    case 0x6C: { // JMP (abs): the pointer's high byte never comes from the next page
        uint8_t lo = rd((uint16_t)(pc + 1), PLAIN);
        uint8_t hi = rd((uint16_t)(pc + 2), PLAIN);
        uint16_t p = (uint16_t)(hi << 8 | lo);
        uint8_t tl = rd(p, PLAIN);
        // Only the low byte of the pointer is incremented: JMP ($02FF) takes its low byte from
        // $02FF and its high byte from $0200.
        uint8_t th = rd((uint16_t)((p & 0xFF00) | ((p + 1) & 0xFF)), LAST);
        C.pc = (uint16_t)(th << 8 | tl);
        break;
    }
    case 0x00: // BRK
        // The opcode fetch has already run as a cycle of its own; the rest of the sequence and the
        // new PC are left to the call.
        cyc_cpu_interrupt(1);
        break;

    // Opcodes in pairs, each testing a flag clear and then set, in the order N, V, C, Z.
    case 0x10: branch(pc, !C.flag_n); break;
    case 0x30: branch(pc, C.flag_n); break;
    case 0x50: branch(pc, !C.flag_v); break;
    case 0x70: branch(pc, C.flag_v); break;
    case 0x90: branch(pc, !C.flag_c); break;
    case 0xB0: branch(pc, C.flag_c); break;
    case 0xD0: branch(pc, !C.flag_z); break;
    case 0xF0: branch(pc, C.flag_z); break;

    // These opcodes lock up a real 6502. No operand is read and the PC is not advanced here.
    case 0x02:
    case 0x12:
    case 0x22:
    case 0x32:
    case 0x42:
    case 0x52:
    case 0x62:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2: cyc_cpu_jam(); break;
    }
}
