// Frame timing, vertical-blank race, delayed register effects and the
// $2007 data-port timelines, driven half-dot by half-dot.
#include <gtest/gtest.h>

#include "ppu_test_machine.h"

namespace
{

// A register access as the bus makes it: the access point sits at tick 0.
uint8_t reg_read(uint16_t address)
{
    cyc_hw.tick = 0;
    uint8_t v = cyc_ppu_read_register(address);
    cyc_hw.data_bus = v;
    return v;
}
void power_on(unsigned align = 0, unsigned pal = 0)
{
    ASSERT_TRUE(ppu_test_load_fixture("smoke"));
    ppu_test_power_on(align, pal);
}
void set_rendering(bool on)
{
    CycPpu &p = cyc_ppu;
    p.show_bg = p.instant_bg = p.eval_bg = on;
    p.show_bg8 = on;
    cyc_ppu_reset_scheduler(); // the record changed from outside
}
// Dots from one frame end (scanline 241 dot 1) to the next.
long frame_length()
{
    long dots = 0;
    cyc_cpu.frame_done = 0;
    while (!cyc_cpu.frame_done && dots < 200000) {
        ppu_test_step_dot();
        dots++;
    }
    return dots;
}

} // namespace

TEST(PpuTiming, FrameLengths)
{
    struct Case {
        unsigned pal;
        bool rendering;
        unsigned extra;
        long first, second;
    } cases[] = {
        {0, false, 0, 89342, 89342},
        {0, true, 0, 89342, 89341}, // even frame first, then the odd frame skips a dot
        {1, true, 0, 106392, 106392},
        {0, false, 3, 89342 + 3 * 341, 89342 + 3 * 341},
    };
    for (const Case &c : cases) {
        power_on(0, c.pal);
        set_rendering(c.rendering);
        cyc_extra.scanlines = (uint16_t)c.extra;
        frame_length(); // to the first frame end
        EXPECT_EQ(frame_length(), c.first) << "pal " << c.pal << " rendering " << c.rendering << " extra " << c.extra;
        EXPECT_EQ(frame_length(), c.second) << "pal " << c.pal << " rendering " << c.rendering;
    }
}

TEST(PpuTiming, OddFrameSkipsDotZeroOfLineZero)
{
    power_on();
    set_rendering(true);
    frame_length();
    for (int frame = 0; frame < 2; frame++) {
        ppu_test_run_to(261, 340);
        bool odd = cyc_ppu.odd_frame;
        ppu_test_step_dot();
        EXPECT_EQ(cyc_ppu.scanline, 0);
        EXPECT_EQ(cyc_ppu.dot, odd ? 1 : 0);
        EXPECT_EQ(cyc_ppu.skipped_dot, odd ? 1 : 0);
        ppu_test_run_to(0, 3);
        EXPECT_EQ(cyc_ppu.skipped_dot, 0);
    }
}

// The odd-frame skip follows the $2001 write as it lands. A write lands
// after dot `dot` of the pre-render line (342 and 343: dots 1 and 2 of line
// 0, after the skip): on an odd frame the frame is one dot short exactly when
// a write that switches rendering on lands by dot 337, or one that switches
// it off after it, at every alignment.
TEST(PpuTiming, OddFrameSkipFollowsTheWriteAtDot337)
{
    const unsigned last_on = 337; // last write dot that counts as on
    for (unsigned align = 0; align < 4; align++) {
        for (int turn_on = 0; turn_on < 2; turn_on++) {
            for (int odd = 0; odd < 2; odd++) {
                for (unsigned dot = 330; dot <= 343; dot += dot == 340 ? 2 : 1) {
                    power_on(align);
                    set_rendering(!turn_on);
                    frame_length();
                    // odd_frame toggles just before the pre-render line.
                    if (cyc_ppu.odd_frame == odd)
                        frame_length();
                    long dots = 0;
                    cyc_cpu.frame_done = 0;
                    const unsigned line = dot <= 340 ? 261 : 0;
                    while (!(cyc_ppu.scanline == line && cyc_ppu.dot == dot % 341)) {
                        ppu_test_step_dot();
                        dots++;
                    }
                    ppu_test_reg_write(0x2001, turn_on ? 0x08 : 0x00);
                    dots += frame_length();
                    const bool on_at_339 = turn_on ? dot <= last_on : dot > last_on;
                    EXPECT_EQ(dots, odd && on_at_339 ? 89341 : 89342) << "align " << align << (turn_on ? " on" : " off")
                                                                      << (odd ? " odd" : " even") << " dot " << dot;
                }
            }
        }
    }
}

TEST(PpuTiming, ExtraScanlinesRepeatLine240WithoutTheLineCallback)
{
    power_on();
    cyc_extra.scanlines = 2;
    cyc_line_callback_scanline = 240;
    frame_length();
    ppu_test_run_to(239, 340);
    int callbacks = 0, lines_at_240 = 0, active_lines = 0;
    while (!(cyc_ppu.scanline == 241 && cyc_ppu.dot == 0)) {
        cyc_cpu.line_pending = 0;
        ppu_test_step_dot();
        if (cyc_cpu.line_pending)
            callbacks++;
        if (cyc_ppu.dot == 0 && cyc_ppu.scanline == 240) {
            lines_at_240++;
            active_lines += cyc_extra.active;
        }
    }
    cyc_line_callback_scanline = -1;
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(lines_at_240, 3);
    EXPECT_EQ(active_lines, 2);
    EXPECT_EQ(cyc_extra.active, 0);
}

// A $2002 read begun with the PPU at (240, start_dot) or (241, start_dot):
// align 0 runs first half-dots at ticks 0 and 4 of the read.
TEST(PpuTiming, VblankReadRace)
{
    struct Case {
        unsigned scanline, dot; // last dot completed before the read
        uint8_t bit7;
        uint8_t vblank_after; // after the frame has moved on a few dots
    } cases[] = {
        {240, 339, 0x00, 1}, // the read ends before the flag rises
        {240, 340, 0x00, 1}, // rises at the read's second first half: read misses it, flag stays (NMI follows)
        {241, 0, 0x00, 0},   // rises at the read's first first half: cleared again, no NMI this frame
        {241, 1, 0x80, 0},   // already set: read sees it and clears it
        {241, 2, 0x80, 0},
    };
    for (const Case &c : cases) {
        power_on();
        cyc_ppu.nmi_enable = 1;
        frame_length();
        ppu_test_run_to(260, 0); // through the pre-render line into the next frame
        ppu_test_run_to(c.scanline, c.dot);
        uint8_t status = reg_read(0x2002);
        for (int i = 0; i < 6; i++)
            ppu_test_step_dot();
        EXPECT_EQ(status & 0x80, c.bit7) << c.scanline << "," << c.dot;
        EXPECT_EQ(cyc_ppu.vblank, c.vblank_after) << c.scanline << "," << c.dot;
        EXPECT_EQ(cyc_ppu_nmi_output(), c.vblank_after != 0) << c.scanline << "," << c.dot;
    }
}

TEST(PpuTiming, SecondStatusReadSeesLatchResetAndFlagClear)
{
    power_on();
    frame_length();
    ppu_test_run_to(241, 5);
    ppu_test_reg_write(0x2006, 0x21);
    EXPECT_EQ(cyc_ppu.addr_latch, 1);
    EXPECT_EQ(reg_read(0x2002) & 0x80, 0x80);
    EXPECT_EQ(cyc_ppu.addr_latch, 0);
    EXPECT_EQ(reg_read(0x2002) & 0x80, 0);
}

TEST(PpuTiming, Mask2001DelaysPerAlignment)
{
    struct Case {
        unsigned align, pal;
        int show_after;     // first half-dots until the switches take the value
        uint8_t stale_grey; // greyscale right after the write (stale bus bit 0)
        uint8_t stale_emph; // emphasis right after the write
    } cases[] = {
        {0, 0, 2, 1, 4}, {1, 0, 2, 0, 0}, {2, 0, 2, 0, 0}, {3, 0, 2, 1, 4}, {1, 1, 2, 0, 0},
    };
    for (const Case &c : cases) {
        power_on(c.align, c.pal);
        ppu_test_run_to(100, 10);
        cyc_hw.data_bus = 0x81; // previous bus byte: greyscale and blue bits
        cyc_hw.tick = 0;
        cyc_ppu_write_register(0x2001, 0x1E);
        EXPECT_EQ(cyc_ppu.greyscale, c.stale_grey) << "align " << c.align;
        EXPECT_EQ(cyc_ppu.emphasis, c.stale_emph) << "align " << c.align;
        int firsts = 0;
        while (!cyc_ppu.show_bg && firsts < 10) {
            cyc_ppu_half_dot_first();
            firsts++;
            if (!cyc_ppu.show_bg)
                cyc_ppu_half_dot_second();
        }
        EXPECT_EQ(firsts, c.show_after) << "align " << c.align << " pal " << c.pal;
        EXPECT_EQ(cyc_ppu.show_spr, 1);
        cyc_ppu_half_dot_second();
        ppu_test_step_dot();
        EXPECT_EQ(cyc_ppu.greyscale, 0);
        EXPECT_EQ(cyc_ppu.emphasis, 0);
    }
}

TEST(PpuTiming, SecondAddressWriteMovesVAfterItsDelay)
{
    for (unsigned align : {0u, 1u, 2u, 3u}) {
        power_on(align);
        ppu_test_run_to(250, 10);
        ppu_test_reg_write(0x2006, 0x23);
        ppu_test_reg_write(0x2006, 0x45);
        EXPECT_EQ(cyc_ppu.t, 0x2345);
        EXPECT_NE(cyc_ppu.v, 0x2345);
        int firsts = 0;
        while (cyc_ppu.v != 0x2345 && firsts < 10) {
            cyc_ppu_half_dot_first();
            cyc_ppu_half_dot_second();
            firsts++;
        }
        EXPECT_EQ(firsts, align == 2 ? 5 : 4) << "align " << align;
    }
}

// Half-dot numbers from the end of the CPU access: 1 = first H1, 2 = first H2 ...
struct PortTrace {
    int buffer_loaded = 0, v_stepped = 0, stored = 0;
};

static PortTrace trace_port(uint8_t expect_buffer, uint16_t v_before, int store_index)
{
    PortTrace tr;
    for (int h = 1; h <= 12; h++) {
        if (h & 1)
            cyc_ppu_half_dot_first();
        else
            cyc_ppu_half_dot_second();
        if (!tr.buffer_loaded && cyc_ppu.read_buffer == expect_buffer)
            tr.buffer_loaded = h;
        if (!tr.v_stepped && cyc_ppu.v != v_before)
            tr.v_stepped = h;
        if (store_index >= 0 && !tr.stored && cyc_ppu.nametable[store_index] == 0x5A)
            tr.stored = h;
    }
    return tr;
}

TEST(PpuTiming, DataPortReadAndWriteTimelines)
{
    power_on();
    ppu_test_run_to(250, 10);
    ppu_test_reg_write(0x2006, 0x21);
    ppu_test_reg_write(0x2006, 0x08);
    for (int i = 0; i < 6; i++)
        ppu_test_step_dot();
    ASSERT_EQ(cyc_ppu.v, 0x2108);
    cyc_ppu.nametable[0x108] = 0xAB;
    cyc_ppu.read_buffer = 0x00;

    reg_read(0x2007);
    PortTrace read = trace_port(0xAB, 0x2108, -1);
    EXPECT_EQ(read.buffer_loaded, 7); // H1 4
    EXPECT_EQ(read.v_stepped, 8);     // H2 4
    EXPECT_EQ(cyc_ppu.v, 0x2109);
    EXPECT_EQ(cyc_ppu.read_buffer, 0xAB);

    ppu_test_reg_write(0x2007, 0x5A);
    PortTrace write = trace_port(0xFF, 0x2109, 0x109);
    EXPECT_EQ(write.stored, 6);    // H2 3
    EXPECT_EQ(write.v_stepped, 8); // H2 4
    EXPECT_EQ(cyc_ppu.v, 0x210A);

    // +32 steps with $2000 bit 2.
    ppu_test_reg_write(0x2000, 0x04);
    reg_read(0x2007);
    trace_port(0, 0, -1);
    EXPECT_EQ(cyc_ppu.v, 0x212A);
}

TEST(PpuTiming, DataPortWriteDuringRenderingStepsFineY)
{
    power_on();
    ppu_test_run_to(100, 20);
    set_rendering(true);
    cyc_ppu.render_count = 5;
    cyc_ppu.v = 0x0000;
    ppu_test_reg_write(0x2007, 0x5A);
    for (int i = 0; i < 6; i++)
        ppu_test_step_dot();
    EXPECT_EQ((cyc_ppu.v >> 12) & 7, 1);
}

// The frame ends in the half-dot that raises the flag (scanline 241 dot 1);
// the NMI of that vertical blank runs at the start of the next frame.
TEST(PpuTiming, FrameEndsAtVblankAndItsNmiRunsInTheNextFrame)
{
    ASSERT_TRUE(ppu_test_load_fixture("ppu_scroll"));
    ppu_test_power_on(0);
    ppu_test_run_frames(6);
    for (int frame = 0; frame < 3; frame++) {
        ppu_test_run_frames(1);
        EXPECT_EQ(cyc_ppu.scanline, 241);
        EXPECT_GE(cyc_ppu.dot, 1);
        EXPECT_LE(cyc_ppu.dot, 22); // the rest of the instruction under way
        EXPECT_EQ(cyc_ppu.vblank, 1);
        EXPECT_TRUE(cyc_ppu_nmi_output());
        uint8_t scroll_x = cyc_hw.ram[0]; // the handler adds 3 per frame
        uint8_t s = cyc_cpu.s;
        // Early in the next frame: the line is sampled, the instruction ends,
        // then the interrupt sequence pushes three bytes.
        int steps = 0;
        while (cyc_cpu.s == s && steps < 4) {
            cyc_cpu_step();
            steps++;
        }
        EXPECT_EQ(cyc_cpu.s, (uint8_t)(s - 3));
        EXPECT_LE(steps, 2);
        cyc_cpu.frame_done = 0;
        ppu_test_run_frames(1);
        EXPECT_EQ(cyc_hw.ram[0], (uint8_t)(scroll_x + 3));
    }
}
