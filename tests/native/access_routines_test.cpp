// The per-unit access routines as generated units get them: credited and
// full-cycle paths, poll flags, watched bytes, status packing and the
// arithmetic without decimal mode.
#include <gtest/gtest.h>

#include "native_harness.h"
// After the harness: the routines' header defines short macros.
#include "chunk_support.h"

namespace
{

void grant(uint32_t credit)
{
    cyc_credit.ram = cyc_hw.ram;
    cyc_credit.on = 1;
    cyc_credit.left = credit;
    cyc_credit.spent = 0;
}

TEST(AccessRoutines, CreditedAccessesTouchNoBus)
{
    nh::boot();
    cyc_hw.ram[0x000] = 0x42;
    const uint64_t cycles = cyc_hw.cycles;
    grant(4);
    EXPECT_EQ(cyc_gen_read(0x1800, 5), 0x42) << "$1800 mirrors RAM offset $000";
    EXPECT_EQ(cyc_credit.last_addr, 0x1800);
    EXPECT_EQ(cyc_credit.last_type, 1);
    EXPECT_FALSE(cyc_gen_fetch_opcode(0x8000, 0xEA)) << "a credited fetch reports no interrupt";
    EXPECT_EQ(cyc_credit.last_type, 3);
    cyc_gen_write(0x0012, 0x99, 5);
    EXPECT_EQ(cyc_hw.ram[0x12], 0x99);
    EXPECT_EQ(cyc_credit.last_type, 2);
    EXPECT_EQ(cyc_gen_fetch_operand(0x8001, 0x77, 0), 0x77);
    EXPECT_EQ(cyc_hw.cycles, cycles) << "no bus cycle while credit lasts";
    EXPECT_EQ(cyc_credit.left, 0u);
    EXPECT_EQ(cyc_credit.spent, 0x10004u) << "four cycles, one of them an opcode fetch";

    // Out of credit, with the next grant refused (as after a plugin reloaded
    // the ROM; rendering off would grant more): the close catches the four
    // credited cycles up, then a full cycle runs.
    cyc_cpu.live_rom = 1;
    EXPECT_EQ(cyc_gen_read(0x1800, 0), 0x42);
    cyc_cpu.live_rom = 0;
    EXPECT_EQ(cyc_hw.cycles, cycles + 5);
}

TEST(AccessRoutines, IoAndWatchedBytesAlwaysTakeFullCycles)
{
    nh::boot();
    grant(10);
    const uint64_t cycles = cyc_hw.cycles;
    cyc_gen_read(0x4015, 0);
    EXPECT_EQ(cyc_hw.cycles, cycles + 1);
    C.watched[0x10] = 1;
    nh::recording(true);
    cyc_gen_write(0x0810, 0x55, 0); // mirror of the watched $0010
    nh::recording(false);
    EXPECT_EQ(cyc_hw.cycles, cycles + 2);
    EXPECT_EQ(cyc_credit.left, 10u) << "credit untouched by full cycles";
    EXPECT_EQ(cyc_hw.ram[0x10], 0x55);
}

// Poll flags of the write and the operand fetch: which leave a pending IRQ
// alone, which decide it afresh.
TEST(AccessRoutines, PollFlags)
{
    struct Case {
        const char *name;
        bool fetch; // operand fetch, else write
        CycAccessFlags flags;
        uint8_t line, pending_before, want;
    } cases[] = {
        {"write 4 does not poll", false, 4, 1, 0, 0},
        {"write 4 keeps a pending IRQ", false, 4, 0, 1, 1},
        {"write 5 decides afresh: line low clears", false, 5, 0, 1, 0},
        {"write 5 decides afresh: line high sets", false, 5, 1, 0, 1},
        {"fetch 6 keeps a pending IRQ with the line low", true, 6, 0, 1, 1},
        {"fetch 6 sets it with the line high", true, 6, 1, 0, 1},
        {"fetch 5 clears it with the line low", true, 5, 0, 1, 0},
        {"fetch 0 does not poll", true, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nh::boot();
        C.flag_i = 0;
        C.irq_pending = c.pending_before;
        cyc_cart.irq_out = c.line;
        cyc_hw.irq_line = c.line;
        nh::recording(true);
        if (c.fetch)
            cyc_gen_fetch_operand(0x8001, 0xEA, c.flags);
        else
            cyc_gen_write(0x0300, 1, c.flags);
        std::vector<nh::Cycle> cycles = nh::rec().cycles;
        nh::recording(false);
        cyc_cart.irq_out = 0;
        EXPECT_EQ(C.irq_pending, c.want);
        ASSERT_EQ(cycles.size(), 1u);
        EXPECT_EQ(cycles[0].last, (c.flags >> 2) & 1);
    }
}

TEST(AccessRoutines, StatusPackAndArithmetic)
{
    nh::boot();
    C.flag_n = C.flag_v = C.flag_d = C.flag_i = C.flag_z = C.flag_c = 0;
    EXPECT_EQ(cyc_op_pack_status(0), 0x20);
    C.flag_n = C.flag_v = C.flag_d = C.flag_i = C.flag_z = C.flag_c = 1;
    EXPECT_EQ(cyc_op_pack_status(1), 0xFF);

    struct Case {
        bool sbc;
        uint8_t a, v, c, d;
        uint8_t want_a, n, vf, z, cf;
    } cases[] = {
        {false, 0x50, 0x50, 0, 0, 0xA0, 1, 1, 0, 0}, {true, 0x00, 0x01, 1, 0, 0xFF, 1, 0, 0, 0},
        {false, 0x09, 0x01, 0, 1, 0x0A, 0, 0, 0, 0}, // no decimal adjust
        {true, 0x80, 0x01, 1, 0, 0x7F, 0, 1, 0, 1},  {false, 0xFF, 0x01, 0, 0, 0x00, 0, 0, 1, 1},
    };
    for (const Case &k : cases) {
        C.a = k.a;
        C.flag_c = k.c;
        C.flag_d = k.d;
        if (k.sbc)
            cyc_op_sbc(k.v);
        else
            cyc_op_adc(k.v);
        EXPECT_EQ(C.a, k.want_a) << (k.sbc ? "SBC " : "ADC ") << (int)k.a << ", " << (int)k.v;
        EXPECT_EQ(C.flag_n, k.n);
        EXPECT_EQ(C.flag_v, k.vf);
        EXPECT_EQ(C.flag_z, k.z);
        EXPECT_EQ(C.flag_c, k.cf);
    }
}

} // namespace
