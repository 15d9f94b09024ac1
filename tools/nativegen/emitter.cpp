// Emission: every compiled instruction as a block of C++ that makes the
// interpreter's bus cycles in the interpreter's order, with addresses, poll
// flags, access kinds and read-hook tests decided here wherever the address
// decides them. One unit per 4 KB PRG page, one function per 1 KB chunk and
// window, instantiated as the plain and the profiled variant.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "cpu.h"
#include "native_gen.h"
#include "opcode_table.h"

namespace
{

// The access flags by the names cpu.h gives them.
static const char *access_name(CycAccessFlags flags)
{
    switch (flags) {
    case CYC_ACCESS_PLAIN: return "CYC_ACCESS_PLAIN";
    case CYC_ACCESS_POLL: return "CYC_ACCESS_POLL";
    case CYC_ACCESS_LAST_NO_POLL: return "CYC_ACCESS_LAST_NO_POLL";
    case CYC_ACCESS_LAST: return "CYC_ACCESS_LAST";
    default: return "CYC_ACCESS_LAST_KEEP_IRQ";
    }
}

struct Out {
    std::string s;
    void f(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        s += buf;
    }
};

// One chunk function being written.
struct Fn {
    std::set<uint16_t> jumpable; // starts a goto may reach (not straddling ones)
    bool has_next = false;       // a block follows the current one
    uint16_t next_block = 0;
};

struct Ctx {
    const NgRom &rom;
    const NgInsn &in;
    Fn &fn;
    Out &o;
    // The compiled byte at an address of the instruction stream (the
    // instruction's window, or page + 1 in the next window).
    uint8_t byte(uint16_t a) const
    {
        unsigned wbase = in.pc & 0xF000;
        unsigned rel = (uint16_t)(a - wbase);
        if (rel < 0x1000)
            return rom.prg[(size_t)in.page * 0x1000 + rel];
        return rom.prg[(size_t)(in.page + 1) * 0x1000 + (rel - 0x1000)];
    }
    uint16_t pc() const
    {
        return in.pc;
    }
    uint16_t next() const
    {
        return (uint16_t)(in.pc + in.len);
    }
    void fetch(uint16_t a, CycAccessFlags flags)
    {
        o.f("FB(0x%04X, 0x%02X, %s);", a, byte(a), access_name(flags));
    }
    // Continue at target: fall into the next block, jump inside the
    // function, or leave it.
    void cont(uint16_t target, bool may_fall)
    {
        if (fn.jumpable.count(target)) {
            if (may_fall && fn.has_next && fn.next_block == target)
                return;
            o.f(" goto L%04X;", target);
        } else {
            o.f(" X(0x%04X);", target);
        }
    }
};

// Range of the possible effective addresses: decides the read-hook test and
// the bank-change exit at build time where it can.
struct Ea {
    bool constant;
    unsigned lo, hi;
};

// The cycles before the final access of a memory operand; leaves the address
// in `ea` (a constant for zp and absolute operands).
static Ea address(Ctx &c, bool always_dummy, char *ea, size_t ea_size)
{
    const CycOpcodeInfo &info = cyc_opcode_table[c.in.op];
    uint16_t pc = c.pc();
    uint8_t b1 = c.in.bytes[1];
    uint16_t abs = (uint16_t)(c.in.bytes[1] | c.in.bytes[2] << 8);
    switch (info.mode) {
    case CYC_AM_ZP:
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        snprintf(ea, ea_size, "0x%04X", b1);
        return {true, b1, b1};
    case CYC_AM_ZPX:
    case CYC_AM_ZPY:
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        c.o.f(" RD(0x%04X, CYC_ACCESS_PLAIN); uint16_t ea = (uint8_t)(0x%02X + C.%c);", b1, b1,
              info.mode == CYC_AM_ZPX ? 'x' : 'y');
        snprintf(ea, ea_size, "ea");
        return {false, 0, 0xFF};
    case CYC_AM_ABS:
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        c.fetch(pc + 2, CYC_ACCESS_PLAIN);
        snprintf(ea, ea_size, "0x%04X", abs);
        return {true, abs, abs};
    case CYC_AM_ABX:
    case CYC_AM_ABY: {
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        c.fetch(pc + 2, CYC_ACCESS_PLAIN);
        c.o.f(" uint16_t ea = (uint16_t)(0x%04X + C.%c);", abs, info.mode == CYC_AM_ABX ? 'x' : 'y');
        unsigned high = abs & 0xFF00;
        // The read of the unfixed address: always for stores and
        // read-modify-writes, on a page cross for reads (never when the
        // base's low byte is 0).
        if (always_dummy)
            c.o.f(" RD(0x%04X | (ea & 0xFF), CYC_ACCESS_PLAIN);", high);
        else if (abs & 0xFF)
            c.o.f(" if ((ea & 0xFF00) != 0x%04X) RD(0x%04X | (ea & 0xFF), CYC_ACCESS_PLAIN);", high, high);
        snprintf(ea, ea_size, "ea");
        if (abs + 0xFFu > 0xFFFF)
            return {false, 0, 0xFFFF};
        return {false, abs, abs + 0xFFu};
    }
    case CYC_AM_IZX:
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        c.o.f(
            " RD(0x%04X, CYC_ACCESS_PLAIN); uint8_t p = (uint8_t)(0x%02X + C.x); uint16_t ea = RD(p, CYC_ACCESS_PLAIN);"
            " ea |= (uint16_t)(RD((uint8_t)(p + 1), CYC_ACCESS_PLAIN) << 8);",
            b1, b1);
        snprintf(ea, ea_size, "ea");
        return {false, 0, 0xFFFF};
    case CYC_AM_IZY:
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        c.o.f(" uint16_t base = RD(0x%04X, CYC_ACCESS_PLAIN); base |= (uint16_t)(RD(0x%04X, CYC_ACCESS_PLAIN) << 8);"
              " uint16_t ea = (uint16_t)(base + C.y);",
              b1, (uint8_t)(b1 + 1));
        if (always_dummy)
            c.o.f(" RD((base & 0xFF00) | (ea & 0xFF), CYC_ACCESS_PLAIN);");
        else
            c.o.f(" if ((ea ^ base) & 0xFF00) RD((base & 0xFF00) | (ea & 0xFF), CYC_ACCESS_PLAIN);");
        snprintf(ea, ea_size, "ea");
        return {false, 0, 0xFFFF};
    default: snprintf(ea, ea_size, "0"); return {true, 0, 0};
    }
}

// After a write that may reach $8000 and up (a board register that may
// switch the PRG banks) the function hands back for a new page lookup; on a
// board with such registers below $8000 a write that may reach them does
// too. Returns true when the exit is unconditional.
static bool write_exit(Ctx &c, const Ea &r, const char *ea)
{
    const NgRom &rom = c.rom;
    const bool low = rom.low_reg_hi != 0 && r.lo <= rom.low_reg_hi && r.hi >= rom.low_reg_lo;
    if (r.lo >= 0x8000 || (low && r.lo >= rom.low_reg_lo && r.hi <= rom.low_reg_hi)) {
        c.o.f(" X(0x%04X);", c.next());
        return true;
    }
    if (low && r.hi >= 0x8000)
        c.o.f(" if (%s >= 0x8000 || (%s >= 0x%04X && %s <= 0x%04X)) X(0x%04X);", ea, ea, rom.low_reg_lo, ea,
              rom.low_reg_hi, c.next());
    else if (low)
        c.o.f(" if (%s >= 0x%04X && %s <= 0x%04X) X(0x%04X);", ea, rom.low_reg_lo, ea, rom.low_reg_hi, c.next());
    else if (r.hi >= 0x8000)
        c.o.f(" if (%s >= 0x8000) X(0x%04X);", ea, c.next());
    return false;
}

static const char *read_op(const char *m)
{
    static const struct {
        const char *mn, *code;
    } ops[] = {
        {"ORA", "cyc_op_ora(m);"},      {"AND", "cyc_op_and(m);"},      {"EOR", "cyc_op_eor(m);"},
        {"ADC", "cyc_op_adc(m);"},      {"SBC", "cyc_op_sbc(m);"},      {"CMP", "cyc_op_cmp(C.a, m);"},
        {"CPX", "cyc_op_cmp(C.x, m);"}, {"CPY", "cyc_op_cmp(C.y, m);"}, {"BIT", "cyc_op_bit(m);"},
        {"LDA", "cyc_op_lda(m);"},      {"LDX", "cyc_op_ldx(m);"},      {"LDY", "cyc_op_ldy(m);"},
        {"LAX", "cyc_op_lax(m);"},      {"LAS", "cyc_op_las(m);"},      {"NOP", "(void)m;"},
        {"ANC", "cyc_op_anc(m);"},      {"ALR", "cyc_op_alr(m);"},      {"ARR", "cyc_op_arr(m);"},
        {"ANE", "cyc_op_ane(m);"},      {"LXA", "cyc_op_lxa(m);"},      {"SBX", "cyc_op_sbx(m);"},
    };
    for (const auto &o : ops)
        if (!strcmp(o.mn, m))
            return o.code;
    return nullptr;
}

static const char *implied_op(const char *m)
{
    static const struct {
        const char *mn, *code;
    } ops[] = {
        {"CLC", "C.flag_c = 0;"},
        {"SEC", "C.flag_c = 1;"},
        {"CLI", "cyc_op_cli();"},
        {"SEI", "C.flag_i = 1;"},
        {"CLV", "C.flag_v = 0;"},
        {"CLD", "C.flag_d = 0;"},
        {"SED", "C.flag_d = 1;"},
        {"TAX", "C.x = C.a; cyc_op_nz(C.x);"},
        {"TXA", "C.a = C.x; cyc_op_nz(C.a);"},
        {"TAY", "C.y = C.a; cyc_op_nz(C.y);"},
        {"TYA", "C.a = C.y; cyc_op_nz(C.a);"},
        {"TSX", "C.x = C.s; cyc_op_nz(C.x);"},
        {"TXS", "C.s = C.x;"},
        {"DEX", "C.x = cyc_op_dec(C.x);"},
        {"INX", "C.x = cyc_op_inc(C.x);"},
        {"DEY", "C.y = cyc_op_dec(C.y);"},
        {"INY", "C.y = cyc_op_inc(C.y);"},
        {"NOP", ""},
        {"ASL", "C.a = cyc_op_asl(C.a);"},
        {"LSR", "C.a = cyc_op_lsr(C.a);"},
        {"ROL", "C.a = cyc_op_rol(C.a);"},
        {"ROR", "C.a = cyc_op_ror(C.a);"},
    };
    for (const auto &o : ops)
        if (!strcmp(o.mn, m))
            return o.code;
    return nullptr;
}

static const char *branch_cond(uint8_t op)
{
    switch (op) {
    case 0x10: return "!C.flag_n";
    case 0x30: return "C.flag_n";
    case 0x50: return "!C.flag_v";
    case 0x70: return "C.flag_v";
    case 0x90: return "!C.flag_c";
    case 0xB0: return "C.flag_c";
    case 0xD0: return "!C.flag_z";
    default: return "C.flag_z";
    }
}

static int emit_insn(Ctx &c, char *err, size_t err_size)
{
    const NgInsn &in = c.in;
    const CycOpcodeInfo &info = cyc_opcode_table[in.op];
    const char *mn = info.mnemonic;
    uint16_t pc = in.pc;
    uint16_t abs = (uint16_t)(in.bytes[1] | in.bytes[2] << 8);
    Out &o = c.o;
    o.f("L%04X:\n    CYC_I(0x%04X, 0x%02X) {", pc, pc, in.op);
    char ea[8];
    switch (info.access) {
    case CYC_AC_IMPLIED:
        c.fetch(pc + 1, CYC_ACCESS_LAST);
        o.f(" %s }", implied_op(mn));
        c.cont(c.next(), true);
        break;
    case CYC_AC_READ: {
        const char *code = read_op(mn);
        if (info.mode == CYC_AM_IMM) {
            o.f(" uint8_t m = FB(0x%04X, 0x%02X, CYC_ACCESS_LAST); %s }", (uint16_t)(pc + 1), in.bytes[1], code);
        } else {
            Ea r = address(c, false, ea, sizeof ea);
            o.f(" uint8_t m = RD(%s, CYC_ACCESS_LAST);", ea);
            if (info.read_hooked && r.lo < 0x2000) {
                if (r.hi < 0x2000)
                    o.f(" if (C.read_hook) m = cyc_op_call_read_hook(0x%04X, %s, m);", pc, ea);
                else
                    o.f(" if (C.read_hook && %s < 0x2000) m = cyc_op_call_read_hook(0x%04X, %s, m);", ea, pc, ea);
            }
            o.f(" %s }", code);
        }
        c.cont(c.next(), true);
        break;
    }
    case CYC_AC_WRITE: {
        if (!strcmp(mn, "SHA") || !strcmp(mn, "SHX") || !strcmp(mn, "SHY") || !strcmp(mn, "TAS")) {
            if (!strcmp(mn, "TAS"))
                o.f(" C.s = C.a & C.x;");
            const char *value = mn[2] == 'X' ? "C.x" : mn[2] == 'Y' ? "C.y" : "(uint8_t)(C.a & (C.x | 0xF5))";
            const char *r = mn[2] == 'Y' ? "C.y" : "C.x";
            o.f(" uint8_t v = %s; uint8_t r = %s;", value, r);
            c.fetch(pc + 1, CYC_ACCESS_PLAIN);
            if (info.mode == CYC_AM_IZY) {
                o.f(" uint16_t base = RD(0x%04X, CYC_ACCESS_PLAIN); base |= (uint16_t)(RD(0x%04X, CYC_ACCESS_PLAIN) << "
                    "8);",
                    in.bytes[1], (uint8_t)(in.bytes[1] + 1));
            } else {
                c.fetch(pc + 2, CYC_ACCESS_PLAIN);
                o.f(" uint16_t base = 0x%04X;", abs);
            }
            o.f(" uint16_t ea = (uint16_t)(base + C.%c); RD((base & 0xFF00) | (ea & 0xFF), CYC_ACCESS_PLAIN);"
                " ea = cyc_gen_store_high(base, ea, v, r);",
                info.mode == CYC_AM_ABX ? 'x' : 'y');
            write_exit(c, {false, 0, 0xFFFF}, "ea");
            o.f(" }");
            c.cont(c.next(), true);
            break;
        }
        const char *value = !strcmp(mn, "STA")   ? "C.a"
                            : !strcmp(mn, "STX") ? "C.x"
                            : !strcmp(mn, "STY") ? "C.y"
                                                 : "C.a & C.x";
        Ea r = address(c, true, ea, sizeof ea);
        o.f(" WR(%s, %s, CYC_ACCESS_LAST);", ea, value);
        bool gone = write_exit(c, r, ea);
        o.f(" }");
        if (!gone)
            c.cont(c.next(), true);
        break;
    }
    case CYC_AC_RMW: {
        char lower[4] = {(char)(mn[0] | 0x20), (char)(mn[1] | 0x20), (char)(mn[2] | 0x20), 0};
        Ea r = address(c, true, ea, sizeof ea);
        o.f(" uint8_t v = RD(%s, CYC_ACCESS_PLAIN); WR(%s, v, CYC_ACCESS_PLAIN); v = cyc_op_%s(v); WR(%s, v, "
            "CYC_ACCESS_LAST);",
            ea, ea, lower, ea);
        bool gone = write_exit(c, r, ea);
        o.f(" }");
        if (!gone)
            c.cont(c.next(), true);
        break;
    }
    case CYC_AC_STACK:
        c.fetch(pc + 1, CYC_ACCESS_PLAIN);
        if (in.op == 0x48)
            o.f(" WR(0x0100 | C.s, C.a, CYC_ACCESS_LAST); C.s -= 1; }");
        else if (in.op == 0x08)
            o.f(" WR(0x0100 | C.s, cyc_op_pack_status(1), CYC_ACCESS_LAST); C.s -= 1; }");
        else if (in.op == 0x68)
            o.f(" RD(0x0100 | C.s, CYC_ACCESS_PLAIN); C.s += 1; C.a = RD(0x0100 | C.s, CYC_ACCESS_LAST); "
                "cyc_op_nz(C.a); }");
        else // PLP: the flags change after the last cycle's poll
            o.f(" RD(0x0100 | C.s, CYC_ACCESS_PLAIN); C.s += 1; cyc_op_unpack_status(RD(0x0100 | C.s, "
                "CYC_ACCESS_LAST)); }");
        c.cont(c.next(), true);
        break;
    case CYC_AC_BRANCH: {
        uint16_t next = c.next();
        uint16_t target = (uint16_t)(next + (int8_t)in.bytes[1]);
        o.f(" if (%s) {", branch_cond(in.op));
        c.fetch(pc + 1, CYC_ACCESS_POLL);
        if (((next ^ target) & 0xFF00) == 0) {
            c.fetch(next, CYC_ACCESS_LAST_NO_POLL);
        } else {
            c.fetch(next, CYC_ACCESS_PLAIN);
            c.fetch((uint16_t)((next & 0xFF00) | (target & 0xFF)), CYC_ACCESS_LAST_KEEP_IRQ);
        }
        c.cont(target, false);
        o.f(" } ");
        c.fetch(pc + 1, CYC_ACCESS_LAST);
        o.f(" }");
        c.cont(next, true);
        break;
    }
    case CYC_AC_CONTROL:
        switch (in.op) {
        case 0x00: // BRK: its cycles and the vector are the interrupt sequence's
            o.f(" C.pc = 0x%04X; cyc_cpu_interrupt(1); return; }", pc);
            break;
        case 0x20: { // JSR pushes the address of its last byte
            uint16_t ret = (uint16_t)(pc + 2);
            c.fetch(pc + 1, CYC_ACCESS_PLAIN);
            o.f(" RD(0x0100 | C.s, CYC_ACCESS_PLAIN); WR(0x0100 | C.s, 0x%02X, CYC_ACCESS_PLAIN); C.s -= 1; WR(0x0100 "
                "| C.s, 0x%02X, CYC_ACCESS_PLAIN); C.s -= 1;",
                ret >> 8, ret & 0xFF);
            c.fetch(pc + 2, CYC_ACCESS_LAST);
            o.f(" }");
            c.cont(abs, true);
            break;
        }
        case 0x60:
            c.fetch(pc + 1, CYC_ACCESS_PLAIN);
            o.f(" RD(0x0100 | C.s, CYC_ACCESS_PLAIN); C.s += 1; uint16_t ret = RD(0x0100 | C.s, CYC_ACCESS_PLAIN); C.s "
                "+= 1;"
                " ret |= (uint16_t)(RD(0x0100 | C.s, CYC_ACCESS_PLAIN) << 8); RD(ret, CYC_ACCESS_LAST); C.pc = "
                "(uint16_t)(ret + 1);"
                " if (C.rts_hook) C.rts_hook(); return; }");
            break;
        case 0x40: // RTI: P is restored before the last cycle's poll
            c.fetch(pc + 1, CYC_ACCESS_PLAIN);
            o.f(" RD(0x0100 | C.s, CYC_ACCESS_PLAIN); C.s += 1; cyc_op_unpack_status(RD(0x0100 | C.s, "
                "CYC_ACCESS_PLAIN)); C.s += 1;"
                " uint16_t t = RD(0x0100 | C.s, CYC_ACCESS_PLAIN); C.s += 1; t |= (uint16_t)(RD(0x0100 | C.s, "
                "CYC_ACCESS_LAST) << 8);"
                " cyc_hr_leave_interrupt(); C.pc = t; return; }");
            break;
        case 0x4C:
            c.fetch(pc + 1, CYC_ACCESS_PLAIN);
            c.fetch(pc + 2, CYC_ACCESS_LAST);
            o.f(" }");
            c.cont(abs, true);
            break;
        case 0x6C: // the pointer's high byte never comes from the next page
            c.fetch(pc + 1, CYC_ACCESS_PLAIN);
            c.fetch(pc + 2, CYC_ACCESS_PLAIN);
            o.f(" uint16_t t = RD(0x%04X, CYC_ACCESS_PLAIN); t |= (uint16_t)(RD(0x%04X, CYC_ACCESS_LAST) << 8); C.pc = "
                "t; return; }",
                abs, (uint16_t)((abs & 0xFF00) | ((abs + 1) & 0xFF)));
            break;
        default: snprintf(err, err_size, "opcode $%02X has no control form", in.op); return 0;
        }
        break;
    case CYC_AC_JAM: o.f(" C.pc = 0x%04X; cyc_cpu_jam(); return; }", pc); break;
    default: snprintf(err, err_size, "opcode $%02X has no access class", in.op); return 0;
    }
    o.f("\n");
    return 1;
}

static void hex_bytes(Out &o, const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        o.f("%s0x%02X,%s", i % 16 ? " " : "    ", p[i], i % 16 == 15 || i + 1 == n ? "\n" : "");
}

} // namespace

int ng_emit_block(const NgRom &rom, const NgInsn &insn, const std::set<uint16_t> &jumpable, int next, std::string *out,
                  char *err, size_t err_size)
{
    Fn fn;
    fn.jumpable = jumpable;
    fn.has_next = next >= 0;
    fn.next_block = (uint16_t)(next >= 0 ? next : 0);
    Out o;
    Ctx c{rom, insn, fn, o};
    if (!emit_insn(c, err, err_size))
        return 0;
    *out += o.s;
    return 1;
}

int ng_emit(const NgRom &rom, const NgProgram &prog, NgOutput *out, char *err, size_t err_size)
{
    out->tables.clear();
    // Pages past the page tables run on the interpreter and get no unit.
    const uint32_t units = rom.pages < (uint32_t)NG_MAX_PAGES ? rom.pages : (uint32_t)NG_MAX_PAGES;
    out->pages.assign(units, std::string());
    std::vector<uint8_t> coverage(32768, 0);
    struct Record {
        uint32_t index;
        uint8_t bitmap[512];
        bool chunk[4];
        std::set<uint16_t> cases; // switch cases as written
    };
    std::vector<Record> used;

    for (uint32_t page = 0; page < units; page++) {
        Out o;
        o.f("// Generated by cyc-nativegen from %s: PRG page %u. Do not edit.\n", rom.name.c_str(), page);
        bool any = false;
        for (unsigned w = 0; w < 8 && page < NG_MAX_PAGES; w++) {
            auto it = prog.records.find(page * 8 + w);
            if (it == prog.records.end() || it->second.empty())
                continue;
            if (!any)
                o.f("#include \"chunk_support.h\"\n");
            any = true;
            Record rec{};
            rec.index = page * 8 + w;
            const auto &insns = it->second;
            for (unsigned k = 0; k < 4; k++) {
                uint16_t lo = (uint16_t)(0x8000 + w * 0x1000 + k * 0x400), hi = (uint16_t)(lo + 0x3FF);
                auto b = insns.lower_bound(lo), e = insns.upper_bound(hi);
                if (b == e)
                    continue;
                rec.chunk[k] = true;
                Fn fn;
                for (auto i = b; i != e; ++i)
                    if (!i->second.tail)
                        fn.jumpable.insert(i->first);
                o.f("\ntemplate <int PROF> static void c%u_%u_%u(void)\n{\n    switch (C.pc) {\n", page, w, k);
                for (auto i = b; i != e; ++i) {
                    o.f("    case 0x%04X: goto L%04X;\n", i->first, i->first);
                    rec.cases.insert(i->first);
                }
                o.f("    default: return;\n    }\n");
                for (auto i = b; i != e; ++i) {
                    auto nx = std::next(i);
                    fn.has_next = nx != e;
                    fn.next_block = fn.has_next ? nx->first : 0;
                    Ctx c{rom, i->second, fn, o};
                    if (!emit_insn(c, err, err_size))
                        return 0;
                    const NgInsn &in = i->second;
                    unsigned off = in.pc & 0xFFF;
                    rec.bitmap[off >> 3] |= (uint8_t)(1u << (off & 7));
                    for (unsigned j = 0; j < in.len; j++) {
                        uint32_t at = in.page * 0x1000 + off + j; // runs on into page + 1
                        if (at < 0x40000)
                            coverage[at >> 3] |= (uint8_t)(1u << (at & 7));
                    }
                }
                o.f("}\n");
            }
            for (int v = 0; v < 2; v++) {
                o.f("\nextern const CycChunkFn cyc_gen_chunks_%u_%u_%s[4] = {", page, w, v ? "prof" : "plain");
                for (unsigned k = 0; k < 4; k++) {
                    if (rec.chunk[k])
                        o.f("%sc%u_%u_%u<%d>", k ? ", " : "", page, w, k, v);
                    else
                        o.f("%snullptr", k ? ", " : "");
                }
                o.f("};\n");
            }
            used.push_back(rec);
        }
        out->pages[page] = o.s;
    }

    // The invariants the run loop relies on: a set entry bit lies in a chunk
    // whose pointer is set and whose switch has exactly that case; every
    // case has its bit; every compiled start is an entry.
    for (const Record &rec : used) {
        for (unsigned off = 0; off < 0x1000; off++) {
            bool bit = (rec.bitmap[off >> 3] >> (off & 7)) & 1;
            uint16_t pc = (uint16_t)(0x8000 + (rec.index & 7) * 0x1000 + off);
            bool has_case = rec.cases.count(pc) != 0;
            if (bit != has_case || (bit && !rec.chunk[off >> 10])) {
                snprintf(err, err_size, "page %u window %u: entry $%04X and its chunk disagree", rec.index / 8,
                         rec.index & 7, pc);
                return 0;
            }
        }
        const auto &insns = prog.records.at(rec.index);
        if (insns.size() != rec.cases.size()) {
            snprintf(err, err_size, "page %u window %u: %zu instructions but %zu entries", rec.index / 8, rec.index & 7,
                     insns.size(), rec.cases.size());
            return 0;
        }
    }

    Out t;
    t.f("// Generated by cyc-nativegen from %s: native page tables. Do not edit.\n", rom.name.c_str());
    t.f("#include \"cyc_native.h\"\n\n");
    for (const Record &rec : used)
        t.f("extern const CycChunkFn cyc_gen_chunks_%u_%u_plain[4], cyc_gen_chunks_%u_%u_prof[4];\n", rec.index / 8,
            rec.index & 7, rec.index / 8, rec.index & 7);
    t.f("\nconst uint8_t cyc_native_entry_bitmaps[%zu][512] = {\n", used.empty() ? (size_t)1 : used.size());
    for (const Record &rec : used) {
        t.f("  { // page %u window %u\n", rec.index / 8, rec.index & 7);
        hex_bytes(t, rec.bitmap, 512);
        t.f("  },\n");
    }
    t.f("};\n");
    for (int v = 0; v < 2; v++) {
        t.f("\nconst CycNativePage cyc_native_pages_%s[CYC_NATIVE_PAGES] = {\n", v ? "profiled" : "plain");
        size_t u = 0;
        for (uint32_t i = 0; i < 512; i++) {
            if (u < used.size() && used[u].index == i) {
                t.f("    {cyc_native_entry_bitmaps[%zu], cyc_gen_chunks_%u_%u_%s},\n", u, i / 8, i & 7,
                    v ? "prof" : "plain");
                u++;
            } else {
                t.f("    {nullptr, nullptr},\n");
            }
        }
        t.f("};\n");
    }
    t.f("\nconst CycNativeStraddle cyc_native_straddle_table[CYC_NATIVE_PAGES][2] = {\n");
    for (uint32_t i = 0; i < 512; i++) {
        t.f("    {");
        for (unsigned s = 0; s < 2; s++) {
            uint16_t pc = (uint16_t)(0x8000 + (i & 7) * 0x1000 + 0xFFE + s);
            auto r = prog.records.find(i);
            const NgInsn *in = nullptr;
            if (r != prog.records.end()) {
                auto f = r->second.find(pc);
                if (f != r->second.end() && f->second.tail)
                    in = &f->second;
            }
            if (in)
                t.f("{0x%04X, 3, %u, 1, {0x%02X, 0x%02X}}", (uint16_t)((pc & 0xF000) + 0x1000), in->tail,
                    in->bytes[in->len - in->tail], in->tail > 1 ? in->bytes[in->len - 1] : 0);
            else
                t.f("{}");
            t.f(s ? "},\n" : ", ");
        }
    }
    t.f("};\n\nconst uint8_t cyc_native_coverage_bitmap[32768] = {\n");
    hex_bytes(t, coverage.data(), coverage.size());
    t.f("};\n");
    out->tables = t.s;
    return 1;
}
