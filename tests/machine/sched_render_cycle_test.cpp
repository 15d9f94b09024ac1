// Full bus cycles on a steady row (the render cycle runs a cycle's half-dots
// in one step) against the forced general path, with sprite slots starting,
// a sprite-0 hit, an open-bus bit expiring and a register write or palette
// change falling at each dot of a cycle, at every alignment.
#include <gtest/gtest.h>

#include <vector>

#include "facade_machine.h"
#include "sched_snapshot.h"

namespace
{

using namespace sched_test;

struct Slot {
    uint8_t x; // X counter; counters above 0 move by the case's offset
    uint8_t lo, hi, attr;
};

enum Between { NOTHING, PALETTE, MASK_WRITE, CTRL_WRITE };

struct RenderCase {
    const char *what;
    unsigned mapper;
    uint8_t ctrl, mask;
    std::vector<Slot> slots;
    bool has_s0;
    bool decay; // open-bus bits expiring a few dots in
};

// A bare cycle whose access writes a PPU register (the write lands between
// the cycle's last tick and tick 0).
void write_cycle(uint16_t address, uint8_t value)
{
    cyc_bus_cycle_begin(address, CYC_KIND_IO_W);
    cyc_bus_write(address, value);
    cyc_bus_cycle_end(0);
}

// Boots the board with a spinning program, tile 1 (pixels 1 1 3 3 2 2 0 0) in
// both pattern tables, palette entry i holding colour i, and steps whole
// cycles into line 100's steady row.
bool boot(const RenderCase &c, unsigned align)
{
    FacadeImage img;
    img.mapper = c.mapper;
    img.program = mmc1_pages_program();
    std::vector<uint8_t> bytes = facade_build(img);
    for (unsigned table : {0x0000u, 0x1000u}) {
        uint8_t *tile = bytes.data() + 16 + 32768 + table + 16;
        std::memset(tile, 0xF0, 8);
        std::memset(tile + 8, 0x3C, 8);
    }
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return false;
    cyc_machine_power_on(align);
    cyc_machine_reset();
    cyc_run_frame();
    for (int i = 0; i < 32; i++)
        cyc_ppu.palette[i] = (uint8_t)i;
    for (int page = 0; page < 2; page++) {
        std::memset(cyc_ppu.nametable + page * 1024, 1, 960);
        std::memset(cyc_ppu.nametable + page * 1024 + 960, 0xE4, 64);
    }
    std::memset(cyc_ppu.oam, 0xF8, sizeof cyc_ppu.oam);
    cyc_ppu_write_register(0x2000, c.ctrl);
    cyc_ppu_write_register(0x2001, c.mask);
    cyc_run_frame();
    for (int i = 0; i < 40000; i++) {
        if (cyc_ppu.scanline == 100 && cyc_ppu.dot >= 9 && cyc_ppu.dot < 20 &&
            cyc_ppu_sched.state == CYC_PPU_SCHED_RENDER)
            return true;
        step_cycle();
    }
    return false;
}

// The slots, sprite 0 and the open-bus deadlines of the case moved by
// `offset` dots.
void set_up(const RenderCase &c, unsigned offset)
{
    CycPpu &p = cyc_ppu;
    for (unsigned s = 0; s < 8; s++) {
        const Slot slot = s < c.slots.size() ? c.slots[s] : Slot{0, 0, 0, 0};
        p.spr_x[s] = (uint8_t)(slot.x ? slot.x + offset : 0);
        p.spr_lo[s] = slot.lo;
        p.spr_hi[s] = slot.hi;
        p.spr_attr[s] = slot.attr;
    }
    p.cur_has_s0 = c.has_s0;
    p.can_s0hit = 1;
    if (c.decay) {
        p.io_bus = 0x05;
        std::memset(p.io_decay_deadline, 0xFF, sizeof p.io_decay_deadline);
        p.io_decay_deadline[0] = p.io_decay_clock + 2 + offset;
        p.io_decay_deadline[2] = p.io_decay_clock + 6 + offset;
        p.io_decay_next = p.io_decay_deadline[0];
    }
}

// n full cycles from `start`, the action after cycle `at`; the state after
// the cycles listed in `marks`.
std::vector<Snapshot> run(const Snapshot &start, bool general, const RenderCase &c, Between between, unsigned at,
                          const std::vector<unsigned> &marks)
{
    restore(start);
    cyc_ppu_force_general = general ? 1 : 0;
    if (general)
        cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
    std::vector<Snapshot> after;
    for (unsigned i = 1; i <= marks.back(); i++) {
        if (i == at + 1 && between == MASK_WRITE)
            write_cycle(0x2001, (uint8_t)(c.mask ^ 0xE1));
        else if (i == at + 1 && between == CTRL_WRITE)
            write_cycle(0x2000, (uint8_t)(c.ctrl ^ 0x10));
        else
            step_cycle();
        if (i == at && between == PALETTE)
            for (int k = 1; k < 32; k++)
                cyc_ppu.palette[k] = (uint8_t)(0x3F - k);
        if (std::find(marks.begin(), marks.end(), i) != marks.end()) {
            after.push_back(take());
            after.back().sched.state = 0;
        }
    }
    cyc_ppu_force_general = 0;
    return after;
}

TEST(SchedRenderCycle, FullCyclesMatchTheGeneralPath)
{
    // Counters of 0 (showing or spent), 1 and 2 (showing inside the first
    // cycle) and 3 or more (waiting past it), moved by 0-2 dots.
    const std::vector<Slot> mixed = {
        {2, 0x81, 0x42, 0x00}, {0, 0x01, 0x00, 0x01}, {0, 0x00, 0x00, 0x02}, {3, 0xFF, 0xFF, 0x23},
        {1, 0x3C, 0xC3, 0x21}, {7, 0xF0, 0x0F, 0x40}, {200, 0xFF, 0xFF, 0x03}, {0, 0x00, 0x00, 0x00},
    };
    const RenderCase cases[] = {
        {"no sprites", 0, 0x00, 0x1E, {}, false, false},
        {"slots showing, spent and waiting", 0, 0x00, 0x1E, mixed, false, false},
        {"sprite-0 hit", 0, 0x00, 0x1E, {{1, 0xFF, 0xFF, 0x00}, {4, 0xFF, 0x00, 0x01}}, true, false},
        {"sprite-0 hit behind the background", 0, 0x00, 0x1E, {{3, 0x0F, 0xF0, 0x20}}, true, false},
        {"greyscale and emphasis", 0, 0x00, 0xFF, mixed, false, false},
        {"sprites hidden, their shifters moving", 0, 0x00, 0x0A, mixed, false, false},
        {"open-bus bits expiring", 0, 0x00, 0x1E, mixed, false, true},
        {"MMC1, background at $1000: its bus watch sees A12 move", 1, 0x10, 0x1E, mixed, true, true},
        {"MMC1, sprites at $1000", 1, 0x08, 0x1E, mixed, true, false},
    };
    const Between betweens[] = {NOTHING, PALETTE, MASK_WRITE, CTRL_WRITE};
    for (const RenderCase &c : cases) {
        for (unsigned align = 0; align < 4; align++) {
            for (unsigned offset = 0; offset < 3; offset++) {
                SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", offset " +
                             std::to_string(offset));
                ASSERT_TRUE(boot(c, align));
                ASSERT_EQ(cyc_cart.mapper, c.mapper);
                set_up(c, offset);
                const Snapshot start = take();
                for (Between between : betweens) {
                    SCOPED_TRACE("between " + std::to_string(between));
                    const unsigned at = 2 + offset;
                    const std::vector<unsigned> marks = {1, at, at + 1, at + 2, 30};
                    const CycPpuStats before = cyc_ppu_stats;
                    const std::vector<Snapshot> fast = run(start, false, c, between, at, marks);
                    EXPECT_GT(cyc_ppu_stats.tail_calls, before.tail_calls);
                    const std::vector<Snapshot> general = run(start, true, c, between, at, marks);
                    for (size_t i = 0; i < marks.size(); i++) {
                        SCOPED_TRACE("after cycle " + std::to_string(marks[i]));
                        expect_same(fast[i], general[i], "general path");
                    }
                    if (c.has_s0) {
                        EXPECT_EQ(fast.back().ppu.can_s0hit, 0);
                    }
                }
            }
        }
    }
}

} // namespace
