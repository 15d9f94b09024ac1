// OAM DMA in bulk against full cycles and the forced general PPU path: DMAs
// started at points around vertical blank, with the DMC and the frame IRQ
// busy, each followed by accesses that read what it left (OAM through $2004,
// the flags, the open bus), compared by the machine's hashes, the cycles and
// the CPU's interrupt inputs.
#include <gtest/gtest.h>

#include "hr_stats.h"
#include "speed_harness.h"

namespace
{

enum Mode { FULL, BULK, GENERAL };

struct Outcome {
    std::vector<uint8_t> reads;
    std::vector<uint64_t> frames; // state and memory hash after each frame run
    uint64_t state, memory, cycles, decay_next;
    uint32_t stall;
    uint8_t nmi_line, nmi_edge;
    uint8_t pending;       // the NMI and IRQ the polls after the two DMAs found
    uint64_t dma, dma_oam; // the report's DMA cycles
    bool operator==(const Outcome &o) const
    {
        return reads == o.reads && frames == o.frames && state == o.state && memory == o.memory && cycles == o.cycles &&
               decay_next == o.decay_next && stall == o.stall && nmi_line == o.nmi_line && nmi_edge == o.nmi_edge &&
               pending == o.pending && dma == o.dma && dma_oam == o.dma_oam;
    }
};

const uint32_t FRAME = 262 * 341;

struct Case {
    const char *what;
    uint8_t mask;           // $2001
    uint32_t lead;          // dots before vertical blank's first dot at the $4014 write
    uint8_t page;           // $4014; the second DMA reads the next page
    uint16_t halted_on;     // the read the DMAs halt
    bool dmc;               // a looping sample at the highest rate: a fetch every 432 cycles
    uint16_t irq_ahead;     // 4-step mode, the frame IRQ flag's step this many cycles on; 0: inhibited
    bool bulk;              // some cycles run in bulk
    unsigned frames;        // frames before the stepping to the start
    unsigned mapper = 0;    // 4: MMC3, whose A12 filter keeps the catch-up inside a line
    bool board_irq = false; // the board's IRQ output is up
    uint32_t region = 0;    // 1: PAL
};

const Case cases[] = {
    {"vertical blank, rendering on", 0x18, FRAME - 200, 0x02, 0x0010, false, 0, true, 1},
    {"vertical blank, rendering off", 0x00, FRAME - 200, 0x02, 0x0010, false, 0, true, 1},
    {"page mirror $1F00", 0x18, FRAME - 3000, 0x1F, 0x0010, false, 0, true, 1},
    {"halted on open bus", 0x18, FRAME - 200, 0x02, 0x5000, false, 0, true, 1},
    {"halted on $2002", 0x18, FRAME - 200, 0x02, 0x2002, false, 0, true, 1},
    {"halted on $4016", 0x18, FRAME - 200, 0x02, 0x4016, false, 0, false, 1},
    {"straddling vertical blank and the NMI", 0x18, 700, 0x03, 0x0010, false, 0, true, 1},
    {"straddling vertical blank, rendering off", 0x00, 700, 0x03, 0x0010, false, 0, true, 1},
    {"straddling the pre-render line", 0x18, FRAME - 19 * 341 - 100, 0x02, 0x0010, false, 0, true, 1},
    {"straddling the pre-render line, off", 0x00, FRAME - 19 * 341 - 100, 0x02, 0x0010, false, 0, true, 1},
    {"rendering on mid-frame", 0x18, 120 * 341, 0x02, 0x0010, false, 0, false, 1},
    {"rendering off mid-frame", 0x00, 120 * 341, 0x02, 0x0010, false, 0, false, 1},
    {"page in ROM", 0x18, FRAME - 200, 0xC0, 0x0010, false, 0, false, 1},
    {"page in the I/O range", 0x18, FRAME - 200, 0x40, 0x0010, false, 0, false, 1},
    {"DMC fetch colliding", 0x18, FRAME - 200, 0x02, 0x0010, true, 0, true, 1},
    {"DMC fetch colliding, pre-render line", 0x00, FRAME - 19 * 341 - 100, 0x02, 0x0010, true, 0, true, 1},
    {"frame IRQ inside", 0x18, FRAME - 200, 0x02, 0x0010, false, 300, true, 1},
    {"frame IRQ raised before", 0x18, FRAME - 200, 0x02, 0x0010, false, 2, true, 1},
    {"frame IRQ after", 0x18, FRAME - 200, 0x02, 0x0010, false, 1200, true, 1},
    {"MMC3, vertical blank", 0x18, FRAME - 200, 0x02, 0x0010, false, 0, true, 1, 4},
    {"MMC3, rendering off", 0x00, FRAME - 200, 0x02, 0x0010, false, 0, true, 1, 4},
    {"MMC3, straddling vertical blank", 0x18, 700, 0x03, 0x0010, false, 0, true, 1, 4},
    {"MMC3, straddling the pre-render line", 0x18, FRAME - 19 * 341 - 100, 0x02, 0x0010, false, 0, true, 1, 4},
    {"MMC3, IRQ output up", 0x18, FRAME - 200, 0x02, 0x0010, false, 0, true, 1, 4, true},
    {"MMC3, DMC fetch colliding", 0x18, FRAME - 200, 0x02, 0x0010, true, 0, true, 1, 4},
    {"MMC3, frame IRQ inside", 0x18, FRAME - 200, 0x02, 0x0010, false, 300, true, 1, 4},
};

// Where the first DMA ended: the PPU's position (line * 341 + dot) and the
// cycles since the APU setup.
struct DmaEnd {
    uint32_t pos;
    uint64_t cycles;
};

Outcome run(const Case &c, unsigned align, unsigned parity, Mode mode, int frames = 1, DmaEnd *end = nullptr)
{
    Outcome out{};
    EXPECT_TRUE(speed_boot_before_vertical_blank(align, c.mask, c.lead, c.frames, c.mapper, c.region));
    // Zeros among the bytes stop the open-bus decay clock between writes.
    for (int i = 0; i < 256; i++) {
        cyc_hw.ram[0x200 + i] = (uint8_t)(i % 5 == 1 ? 0 : i * 37 + 11);
        cyc_hw.ram[0x300 + i] = (uint8_t)(i % 7 == 2 ? 0 : i * 23 + 5);
        cyc_hw.ram[0x600 + i] = (uint8_t)(i % 3 == 1 ? 0 : i * 29 + 7);
        cyc_hw.ram[0x700 + i] = (uint8_t)(i * 13 + 1);
    }
    // The DMA starts at an OAM address off a sprite's first byte; the
    // interrupt mask is clear so that the read after it polls the IRQ line.
    cyc_cpu_write_data(0x2000, 0x80, 0);
    cyc_cpu_write_data(0x2003, 0x05, 0);
    cyc_cpu.flag_i = 0;
    if (c.dmc) {
        cyc_cpu_write_data(0x4010, 0x4F, 0);
        cyc_cpu_write_data(0x4012, 0x00, 0);
        cyc_cpu_write_data(0x4013, 0x01, 0);
        cyc_cpu_write_data(0x4015, 0x10, 0);
    }
    if (c.board_irq) {
        cyc_cart.irq_enable = 1;
        cyc_cart.irq_out = 1;
    }
    if (c.irq_ahead) {
        cyc_apu_write_register(0x4017, 0x00);
        cyc_apu.reset_delay = 0xFF;
        cyc_apu.counter = (uint16_t)(29828 - c.irq_ahead);
    }
    const uint64_t setup = cyc_hw.cycles;
    cyc_ppu_force_general = mode == GENERAL;
    if (mode == FULL)
        cyc_bus_sync_leave_fast();
    else
        cyc_bus_update_fast_mode();
    const uint64_t dma = cyc_hr.dma, dma_oam = cyc_hr.dma_oam;
    for (unsigned k = 0; k < parity; k++)
        out.reads.push_back(cyc_cpu_read_data(0x0010, 0));
    // The read the DMA halts; PAL halts the CPU for it only at an opcode
    // fetch, which comes first there. Returns the DMA's stall.
    auto halted_read = [&]() {
        uint32_t stall = 0;
        if (c.region) {
            cyc_bus_cycle_begin(c.halted_on, CYC_KIND_FETCH_INTERP);
            out.reads.push_back(cyc_bus_read(c.halted_on));
            stall = cyc_cpu.dma_stall;
            cyc_bus_cycle_end(0);
        }
        out.reads.push_back(cyc_cpu_read_data(c.halted_on, CYC_ACCESS_LAST));
        return c.region ? stall : cyc_cpu.dma_stall;
    };
    cyc_cpu_write_data(0x4014, c.page, 0);
    out.stall = halted_read();
    out.pending = (uint8_t)(cyc_cpu.nmi_pending | cyc_cpu.irq_pending << 1);
    cyc_cpu.nmi_pending = cyc_cpu.irq_pending = 0;
    if (end)
        *end = {(uint32_t)cyc_ppu.scanline * 341 + cyc_ppu.dot, cyc_hw.cycles - setup};
    cyc_cpu_write_data(0x4014, (uint8_t)(c.page ^ 1), 0);
    out.stall += halted_read() << 16;
    out.pending |= (uint8_t)(cyc_cpu.nmi_pending << 2 | cyc_cpu.irq_pending << 3);
    out.dma = cyc_hr.dma - dma;
    out.dma_oam = cyc_hr.dma_oam - dma_oam;
    cyc_cpu.nmi_pending = cyc_cpu.irq_pending = 0;
    for (int k = 0; k < 24; k++) {
        cyc_cpu_write_data(0x2003, (uint8_t)(k * 11), 0);
        out.reads.push_back(cyc_cpu_read_data(0x2004, 0));
        out.reads.push_back(cyc_cpu_read_data(0x2002, 0));
        for (int j = 0; j < 3 + k % 4; j++) {
            out.reads.push_back(cyc_cpu_read_data((uint16_t)(0x10 + j), 0));
            cyc_cpu_write_data((uint16_t)(0x20 + j), (uint8_t)(k * 7 + j), 0);
        }
    }
    cyc_bus_sync();
    out.decay_next = cyc_ppu.io_decay_next;
    out.nmi_line = cyc_cpu.nmi_line;
    out.nmi_edge = cyc_cpu.nmi_edge;
    // Frames of the program (its NMI taken) on the same path.
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        out.frames.push_back(cyc_diag_state_hash());
        out.frames.push_back(cyc_diag_memory_hash());
    }
    cyc_ppu_force_general = 0;
    out.state = cyc_diag_state_hash();
    out.memory = cyc_diag_memory_hash();
    out.cycles = cyc_hw.cycles;
    cyc_bus_sync_leave_fast();
    return out;
}

// PAL: vertical blank runs to line 264, then the OAM refresh lines turn the
// writes into address steps whatever the mask; 16 dots in 5 cycles move the
// open-bus decay clock by six or seven first half-dots between writes.
const uint32_t PAL_FRAME = 312 * 341;
const Case pal_cases[] = {
    {"PAL, vertical blank, rendering on", 0x18, PAL_FRAME - 200, 0x02, 0x0010, false, 0, true, 1, 0, false, 1},
    {"PAL, vertical blank, rendering off", 0x00, PAL_FRAME - 200, 0x02, 0x0010, false, 0, true, 1, 0, false, 1},
    {"PAL, straddling vertical blank", 0x18, 700, 0x03, 0x0010, false, 0, true, 1, 0, false, 1},
    {"PAL, straddling the refresh lines", 0x18, PAL_FRAME - 23 * 341 - 100, 0x02, 0x0010, false, 0, true, 1, 0,
     false, 1},
    {"PAL, straddling the refresh lines, off", 0x00, PAL_FRAME - 23 * 341 - 100, 0x02, 0x0010, false, 0, true, 1, 0,
     false, 1},
    {"PAL, halted on $2002", 0x18, PAL_FRAME - 200, 0x02, 0x2002, false, 0, true, 1, 0, false, 1},
    {"PAL, DMC fetch colliding", 0x18, PAL_FRAME - 200, 0x02, 0x0010, true, 0, true, 1, 0, false, 1},
    {"PAL, rendering on mid-frame", 0x18, 120 * 341, 0x02, 0x0010, false, 0, false, 1, 0, false, 1},
};

// Every case at every alignment (PAL phase) and both parities of the $4014
// write's cycle: the bulk leaves what full cycles leave on the idle and the
// general PPU path.
void compare_cases(const Case *cases, size_t n)
{
    for (const Case &c : std::vector<Case>(cases, cases + n)) {
        uint64_t bulk = 0;
        for (unsigned align = 0; align < (c.region ? 5u : 4u); align++)
            for (unsigned parity = 0; parity < 2; parity++) {
                SCOPED_TRACE(std::string(c.what) + " align " + std::to_string(align) + " parity " +
                             std::to_string(parity));
                Outcome full = run(c, align, parity, FULL);
                const uint64_t before = cyc_dma_bulk_cycles;
                Outcome fast = run(c, align, parity, BULK);
                bulk += cyc_dma_bulk_cycles - before;
                Outcome general = run(c, align, parity, GENERAL);
                EXPECT_TRUE(full == fast);
                EXPECT_TRUE(full == general);
            }
        SCOPED_TRACE(c.what);
        if (c.bulk) {
            EXPECT_GT(bulk, 0u);
        } else {
            EXPECT_EQ(bulk, 0u);
        }
    }
}

TEST(DmaBulk, OamDmaMatchesFullCyclesAndTheGeneralPath)
{
    compare_cases(cases, std::size(cases));
    compare_cases(pal_cases, std::size(pal_cases));
}

} // namespace

// The bulk's ends at the events themselves: first DMAs whose last cycles
// fall at each dot around the pre-render line's first one (with rendering
// on a write there only steps the OAM address; a DMA ends on a fixed cycle
// parity, so the frames before move its dot) and at each cycle around the
// frame IRQ flag's step (the IRQ line follows one update later).
TEST(DmaBulk, OamDmaEndingAtAnEventMatchesFullCycles)
{
    uint64_t bulk = 0;
    auto compare = [&](const Case &c, unsigned align, unsigned parity) {
        Outcome full = run(c, align, parity, FULL, 0);
        const uint64_t before = cyc_dma_bulk_cycles;
        EXPECT_TRUE(full == run(c, align, parity, BULK, 0));
        bulk += cyc_dma_bulk_cycles - before;
    };
    for (unsigned align = 0; align < 4; align++) {
        Case c = {"vertical blank", 0x18, FRAME - 200, 0x02, 0x0010, false, 0, true, 1};
        DmaEnd end;
        run(c, align, 0, FULL, 0, &end);
        const uint32_t lead = c.lead + end.pos - 261 * 341;
        for (unsigned parity = 0; parity < 2; parity++)
            for (int k = -3; k <= 3; k++) {
                SCOPED_TRACE("frame IRQ align " + std::to_string(align) + " parity " + std::to_string(parity) + " k " +
                             std::to_string(k));
                c.irq_ahead = (uint16_t)(end.cycles + k);
                compare(c, align, parity);
            }
        c.irq_ahead = 0;
        for (unsigned frames = 1; frames <= 4; frames++)
            for (int k = -6; k <= 6; k += 3) {
                SCOPED_TRACE("pre-render line align " + std::to_string(align) + " frames " + std::to_string(frames) +
                             " k " + std::to_string(k));
                c.frames = frames;
                c.lead = (uint32_t)(lead + k);
                compare(c, align, 0);
            }
    }
    EXPECT_GT(bulk, 0u);
}
