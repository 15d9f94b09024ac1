// MMC5: a table of register and banking cases (PRG modes, RAM and ROM
// banks, the protect pair, ExRAM by mode and frame state, $5204, the
// multiplier, the timer, the CHR sets of 8x16 sprites), the frame tracker
// driven by synthetic fetch sequences, the nametable sources, the
// saved-record checks, the pulses and the PCM against their formulas, and
// the power-on dumps.
#include "board_test_util.h"
#include "cart_internal.h"
#include "machine.h"
#include "ppu.h"

#include <cstring>

namespace
{

// NES 2.0, 128 KB PRG, 128 KB CHR ROM, 64 KB of work RAM.
TestImage mmc5_image()
{
    TestImage t = TestImage::nes2(5, 0, 8, 16);
    t.header[10] = 0x0A;
    return t;
}

int32_t wram_entry(uint32_t offset)
{
    return CYC_PAGE_WRAM | (int32_t)offset;
}

int32_t rom_entry(uint32_t page4k)
{
    return (int32_t)(page4k << 12);
}

// One PPU fetch as the chip sees it: the tracker, then the read strobe falls.
void fetch(uint16_t a)
{
    cyc_cart_mmc5_trace(a);
    cart_mmc5_fetch_done();
}

// A scanline mark (three identical nametable fetches) and the fetch after it.
void line_mark()
{
    fetch(0x2000);
    fetch(0x2000);
    fetch(0x2000);
    fetch(0x0000);
}

} // namespace

TEST(Mmc5, RegistersAndBanking)
{
    struct Case {
        const char *what;
        std::function<void()> body;
    } cases[] = {
        {"power-on: mode 3, banks 0, 1, 2 and the last, writes locked",
         [] {
             EXPECT_EQ(cyc_cart.mmc5_prg_mode, 3);
             const int32_t want[8] = {rom_entry(0), rom_entry(1), rom_entry(2),  rom_entry(3),
                                      rom_entry(4), rom_entry(5), rom_entry(30), rom_entry(31)};
             for (int n = 0; n < 8; n++)
                 EXPECT_EQ(cyc_cart.prg_off[n], want[n]) << n;
             board_write(0x6000, 0x11);
             EXPECT_EQ(cyc_cart.wram[0], 0);
         }},
        {"mode 3: $5114 = 0x05 is RAM bank 5, 0x85 ROM bank 5",
         [] {
             board_write(0x5114, 0x05);
             EXPECT_EQ(cyc_cart.prg_off[0], wram_entry(5 * 8192));
             EXPECT_EQ(cyc_cart.prg_off[1], wram_entry(5 * 8192 + 0x1000));
             board_write(0x5102, 2);
             board_write(0x5103, 1);
             board_write(0x8123, 0x5A);
             EXPECT_EQ(cyc_cart.wram[5 * 8192 + 0x123], 0x5A);
             board_write(0x5114, 0x85);
             EXPECT_EQ(cyc_cart.prg_off[0], rom_entry(10));
             EXPECT_EQ(cyc_cart.prg_off[1], rom_entry(11));
             board_write(0x8123, 0x77); // ROM ignores it
             EXPECT_EQ(cyc_cart.wram[5 * 8192 + 0x123], 0x5A);
         }},
        {"mode 0: 32 KB from $5117 AND 0x7C",
         [] {
             board_write(0x5117, 0x0F);
             board_write(0x5100, 0);
             for (int n = 0; n < 8; n++)
                 EXPECT_EQ(cyc_cart.prg_off[n], rom_entry(24 + n)) << n;
         }},
        {"mode 1: 16 KB from $5115 (ROM or RAM) and $5117",
         [] {
             board_write(0x5100, 1);
             board_write(0x5115, 0x85);
             board_write(0x5117, 0x87);
             const int32_t want[8] = {rom_entry(8),  rom_entry(9),  rom_entry(10), rom_entry(11),
                                      rom_entry(12), rom_entry(13), rom_entry(14), rom_entry(15)};
             for (int n = 0; n < 8; n++)
                 EXPECT_EQ(cyc_cart.prg_off[n], want[n]) << n;
             board_write(0x5115, 0x03);
             EXPECT_EQ(cyc_cart.prg_off[0], wram_entry(2 * 8192));
             EXPECT_EQ(cyc_cart.prg_off[2], wram_entry(3 * 8192));
         }},
        {"mode 2: 16 KB at $8000, 8 KB RAM or ROM at $C000, ROM at $E000",
         [] {
             board_write(0x5100, 2);
             board_write(0x5115, 0x02);
             board_write(0x5116, 0x86);
             board_write(0x5117, 0x0F);
             EXPECT_EQ(cyc_cart.prg_off[0], wram_entry(2 * 8192));
             EXPECT_EQ(cyc_cart.prg_off[3], wram_entry(3 * 8192 + 0x1000));
             EXPECT_EQ(cyc_cart.prg_off[4], rom_entry(12));
             EXPECT_EQ(cyc_cart.prg_off[6], rom_entry(30)); // bit 7 of $5117 does not matter
             board_write(0x5116, 0x01);
             EXPECT_EQ(cyc_cart.prg_off[4], wram_entry(8192));
         }},
        {"the protect pair: only 2, 1 unlocks",
         [] {
             const uint8_t pairs[][3] = {{2, 1, 1}, {1, 2, 0}, {2, 2, 0}, {3, 1, 0}, {2, 0, 0}, {0x06, 0x05, 1}};
             uint8_t v = 1;
             for (const auto &p : pairs) {
                 board_write(0x5102, p[0]);
                 board_write(0x5103, p[1]);
                 board_write(0x7000, v);
                 EXPECT_EQ(cyc_cart.wram[0x1000] == v, p[2] == 1) << int(p[0]) << "," << int(p[1]);
                 v++;
             }
             board_write(0x5113, 0x03); // $6000 window: RAM bank 3
             EXPECT_EQ(board_read(0x7000), cyc_cart.wram[3 * 8192 + 0x1000]);
         }},
        {"ExRAM by mode and frame state",
         [] {
             struct W {
                 uint8_t mode, in_frame, want;
                 int read; // -1: open bus
             } ws[] = {{0, 0, 0x00, -1}, {0, 1, 0x42, -1},   {1, 0, 0x00, -1},
                       {1, 1, 0x42, -1}, {2, 0, 0x42, 0x42}, {3, 1, 0x99, 0x99}};
             for (const W &w : ws) {
                 cyc_cart.exram[0x10] = 0x99;
                 board_write(0x5104, w.mode);
                 cyc_cart.in_frame = w.in_frame;
                 board_write(0x5C10, 0x42);
                 EXPECT_EQ(cyc_cart.exram[0x10], w.want) << "mode " << int(w.mode) << " frame " << int(w.in_frame);
                 EXPECT_EQ(board_read(0x5C10), w.read) << "mode " << int(w.mode);
             }
         }},
        {"$5204: the read clears the IRQ flag, not the in-frame bit",
         [] {
             board_write(0x5204, 0x80);
             cyc_cart.irq_pending = 1;
             cyc_cart.in_frame = 1;
             EXPECT_EQ(cyc_cart_irq_line(), 1);
             EXPECT_EQ(board_read(0x5204), 0xC0);
             EXPECT_EQ(board_read(0x5204), 0x40);
             EXPECT_EQ(cyc_cart_irq_line(), 0);
         }},
        {"multiplier 0xFF x 0xFF, and the $5208 formula",
         [] {
             board_write(0x5205, 0xFF);
             board_write(0x5206, 0xFF);
             EXPECT_EQ(board_read(0x5205), 0x01);
             EXPECT_EQ(board_read(0x5206), 0xFE);
             EXPECT_EQ(board_read(0x5208, 0xFF), 0x3F); // $5207 = 0xC0 from power-on
             board_write(0x5207, 0x40);
             board_write(0x5208, 0xC0);
             EXPECT_EQ(board_read(0x5208, 0x25), 0xA5);
             EXPECT_EQ(board_read(0x5207), -1);
         }},
        {"timer: $520A alone does not start it; reading $5209 clears its flag",
         [] {
             board_write(0x520A, 0x01);
             board_cycle(400);
             EXPECT_EQ(cyc_cart.timer_running, 0);
             EXPECT_EQ(cyc_cart.timer_irq, 0);
             board_write(0x5209, 0x10); // 0x0110, counted from the next cycle
             board_cycle(0x110);
             EXPECT_EQ(cyc_cart.timer_irq, 0);
             board_cycle(1);
             EXPECT_EQ(cyc_cart.timer_irq, 1);
             EXPECT_EQ(cyc_cart.timer_running, 0);
             EXPECT_EQ(cyc_cart_irq_line(), 1);
             board_cycle(1000);
             EXPECT_EQ(cyc_cart.timer_irq, 1);
             EXPECT_EQ(board_read(0x5209), 0x80);
             EXPECT_EQ(board_read(0x5209), 0x00);
             EXPECT_EQ(cyc_cart_irq_line(), 0);
         }},
        {"CHR: banks become 1 KB pages at the mode of the write",
         [] {
             board_write(0x5101, 0);
             board_write(0x5127, 1); // 8 KB bank 1
             EXPECT_EQ(cyc_cart_chr_address(0x0C05), 11u * 1024 + 5);
             board_write(0x5101, 3); // not converted again
             EXPECT_EQ(cyc_cart.mmc5_chr[7], 9);
             EXPECT_EQ(cyc_cart_chr_address(0x1C00), 9u * 1024);
             board_write(0x5130, 1);
             board_write(0x5123, 0x05);
             EXPECT_EQ(cyc_cart_chr_address(0x0C00), (0x105u & 127) * 1024);
         }},
        {"CHR: 8x16 sprites, rendering off: the set written last",
         [] {
             board_write(0x5101, 3);
             for (int i = 0; i < 8; i++)
                 board_write((uint16_t)(0x5120 + i), (uint8_t)(0x10 + i));
             for (int i = 0; i < 4; i++)
                 board_write((uint16_t)(0x5128 + i), (uint8_t)(0x20 + i));
             EXPECT_EQ(cyc_cart_chr_address(0x0400), 0x11u * 1024); // 8x8 sprites: sprite set
             board_write(0x2000, 0x20);
             EXPECT_EQ(cyc_cart_chr_address(0x0400), 0x21u * 1024);
             EXPECT_EQ(cyc_cart_chr_address(0x1400), 0x21u * 1024);
             board_write(0x5127, 0x17);
             EXPECT_EQ(cyc_cart_chr_address(0x0400), 0x11u * 1024);
             EXPECT_EQ(cyc_cart_chr_address(0x1C00), 0x17u * 1024);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(board_load(mmc5_image()));
        c.body();
    }
}

TEST(Mmc5, FrameTracker)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    board_write(0x2001, 0x18);
    // Three identical nametable fetches mark a line; the next fetch starts
    // the frame at line 0, each later mark a new line.
    fetch(0x2000);
    fetch(0x2000);
    EXPECT_EQ(cyc_cart.in_frame, 0);
    fetch(0x2000);
    EXPECT_EQ(cyc_cart.repeats, 3);
    fetch(0x0000);
    EXPECT_EQ(cyc_cart.in_frame, 1);
    EXPECT_EQ(cyc_cart.line, 0);
    line_mark();
    EXPECT_EQ(cyc_cart.line, 1);
    // Two equal fetches split by another address are no mark.
    fetch(0x2001);
    fetch(0x2001);
    fetch(0x2002);
    fetch(0x2001);
    fetch(0x0000);
    EXPECT_EQ(cyc_cart.line, 1);

    // The NMI vector read ends the frame.
    cyc_cart_read_hook(0xFFFA, 0);
    EXPECT_EQ(cyc_cart.in_frame, 0);
    line_mark();
    EXPECT_EQ(cyc_cart.in_frame, 1);
    cyc_cart_read_hook(0xFFFC, 0);
    EXPECT_EQ(cyc_cart.in_frame, 1);

    // Three CPU cycles without a PPU read end it too; a read in between
    // starts the count again.
    cyc_ppu.rd = 0;
    board_cycle(2);
    cyc_ppu.rd = 1;
    board_cycle(1);
    cyc_ppu.rd = 0;
    board_cycle(2);
    EXPECT_EQ(cyc_cart.in_frame, 1);
    board_cycle(1);
    EXPECT_EQ(cyc_cart.in_frame, 0);
    cyc_ppu.rd = 0;
}

TEST(Mmc5, ScanlineIrqCompare)
{
    for (uint8_t compare : {10, 0}) {
        SCOPED_TRACE(int(compare));
        ASSERT_TRUE(board_load(mmc5_image()));
        board_write(0x5203, compare);
        board_write(0x5204, 0x80);
        board_write(0x2001, 0x18);
        line_mark(); // line 0
        int fired_at = -1;
        for (int line = 1; line < 240 && fired_at < 0; line++) {
            line_mark();
            if (cyc_cart_irq_line())
                fired_at = cyc_cart.line;
        }
        EXPECT_EQ(fired_at, compare ? 10 : -1);
    }
}

TEST(Mmc5, NametableSources)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    board_write(0x5105, 0xE4); // quarters: page 0, page 1, ExRAM, fill
    board_write(0x5106, 0x33);
    board_write(0x5107, 0x02);
    cyc_ppu.nametable[0x005] = 0x10;
    cyc_ppu.nametable[0x405] = 0x11;
    cyc_cart.exram[0x005] = 0x12;
    struct Read {
        uint16_t addr;
        uint8_t exram_mode, want;
    } reads[] = {
        {0x2005, 0, 0x10}, {0x2405, 0, 0x11}, {0x2805, 0, 0x12},
        {0x2805, 2, 0x00}, {0x2C05, 0, 0x33}, {0x2FC5, 0, 0xAA},
    };
    for (const Read &r : reads) {
        board_write(0x5104, r.exram_mode);
        uint8_t v = 0xEE;
        EXPECT_EQ(cyc_cart_ppu_fetch_hook(r.addr, 1, &v), 1);
        cart_mmc5_fetch_done();
        EXPECT_EQ(v, r.want) << std::hex << r.addr;
    }
    // Writes: nametable pages directly, ExRAM below mode 2, fill dropped.
    board_write(0x5104, 1);
    EXPECT_EQ(cyc_cart_nametable_write(0x2406, 0x21), 1);
    EXPECT_EQ(cyc_cart_nametable_write(0x2806, 0x22), 1);
    EXPECT_EQ(cyc_cart_nametable_write(0x2C06, 0x23), 1);
    EXPECT_EQ(cyc_ppu.nametable[0x406], 0x21);
    EXPECT_EQ(cyc_cart.exram[0x006], 0x22);
    board_write(0x5104, 2);
    EXPECT_EQ(cyc_cart_nametable_write(0x2806, 0x24), 1);
    EXPECT_EQ(cyc_cart.exram[0x006], 0x22);
}

TEST(Mmc5, SavedRecordChecks)
{
    const DamagedRecord cases[] = {
        {"PRG mode", mmc5_image(), [](CycCart &c) { c.mmc5_prg_mode = 4; }},
        {"CHR register past 10 bits", mmc5_image(), [](CycCart &c) { c.mmc5_chr[3] = 0x400; }},
        {"split tile index past ExRAM", mmc5_image(), [](CycCart &c) { c.split_nt = 0x400; }},
        {"ExRAM mode", mmc5_image(), [](CycCart &c) { c.exram_mode = 4; }},
        {"pulse duty step", mmc5_image(), [](CycCart &c) { c.mmc5_pulse[1].duty_step = 8; }},
        {"idle count", mmc5_image(), [](CycCart &c) { c.idle_cycles = 4; }},
        {"frame divider past 7456", mmc5_image(), [](CycCart &c) { c.mmc5_frame_divider = 7457; }},
    };
    expect_damaged_records_refused(cases);
}

namespace
{

const double kPcmUnit = 0.004420049150665695;

// The level with the PCM at its power-on value and pulse volumes v1 + v2.
double pulse_level(unsigned volumes, uint8_t pcm = 0xFF)
{
    return -(0.00992 * volumes + kPcmUnit * pcm);
}

// One pulse started: enabled, constant volume or envelope, period, length
// index; the duty step restarts at the $5003 write.
void start_pulse(unsigned ch, uint8_t control, unsigned period, uint8_t length_index)
{
    const uint16_t base = (uint16_t)(0x5000 + 4 * ch);
    board_write(0x5015, (uint8_t)(cyc_cart.mmc5_pulse_enable | (1u << ch)));
    board_write(base, control);
    board_write((uint16_t)(base + 2), (uint8_t)(period & 0xFF));
    board_write((uint16_t)(base + 3), (uint8_t)((length_index << 3) | (period >> 8)));
}

} // namespace

// Duty patterns over the timer: a step every 2(P + 1) cycles, high where the
// duty's mask has the step's bit; both pulses add.
TEST(Mmc5Sound, DutyMasksOverTheTimer)
{
    const uint8_t masks[4] = {0x02, 0x06, 0x1E, 0xF9};
    for (unsigned duty = 0; duty < 4; duty++)
        for (unsigned period : {0u, 3u, 0x123u}) {
            SCOPED_TRACE(testing::Message() << "duty " << duty << " period " << period);
            ASSERT_TRUE(board_load(mmc5_image()));
            start_pulse(0, (uint8_t)(duty << 6 | 0x10 | 9), period, 1);
            const unsigned step_cycles = 2 * (period + 1);
            unsigned highs = 0;
            // The write leaves step 0; the first clock reloads the timer and
            // moves to step 1, each later reload one step on.
            for (unsigned k = 1; k <= 16 * step_cycles; k++) {
                board_cycle();
                const unsigned step = ((k - 1) / step_cycles + 1) & 7;
                const bool high = (masks[duty] >> step) & 1;
                highs += high;
                if (cyc_cart_audio_sample() != pulse_level(high ? 9 : 0)) {
                    ADD_FAILURE() << "cycle " << k << " step " << step;
                    break;
                }
            }
            EXPECT_EQ(highs, 2 * step_cycles * __builtin_popcount(masks[duty]));
        }
    // Two pulses at duty 3 with volumes 4 and 7 sum while both are high.
    ASSERT_TRUE(board_load(mmc5_image()));
    start_pulse(0, 0xD4, 0, 1);
    start_pulse(1, 0xD7, 0, 1);
    board_cycle(7); // step 4: bit 4 of 0xF9 is set
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(11));
}

// Length counters and envelopes run on the quarter frame, one every 7457
// CPU cycles from power-on.
TEST(Mmc5Sound, LengthCounterAndEnvelopeOnTheQuarterFrame)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    start_pulse(0, 0x10 | 5, 0x100, 3); // length index 3: 2
    start_pulse(1, 0x30 | 5, 0x100, 3); // halted
    EXPECT_EQ(board_read(0x5015), 0x03);
    board_cycle(7456);
    EXPECT_EQ(cyc_cart.mmc5_pulse[0].length, 2);
    board_cycle(1);
    EXPECT_EQ(cyc_cart.mmc5_pulse[0].length, 1);
    board_cycle(7457);
    EXPECT_EQ(cyc_cart.mmc5_pulse[0].length, 0);
    EXPECT_EQ(cyc_cart.mmc5_pulse[1].length, 2);
    EXPECT_EQ(board_read(0x5015), 0x02);
    for (int i = 0; i < 64; i++) { // silent at every step
        board_cycle(37);
        EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(((0x02 >> cyc_cart.mmc5_pulse[1].duty_step) & 1) * 5));
    }

    // Envelope period 2: the start flag gives 15, then one step every third
    // quarter frame; with loop (bit 5) 0 wraps to 15, without it stays.
    for (uint8_t loop : {0x00, 0x20}) {
        SCOPED_TRACE(int(loop));
        ASSERT_TRUE(board_load(mmc5_image()));
        start_pulse(0, (uint8_t)(0x80 | loop | 2), 0x10, 1);
        std::vector<int> decay;
        for (int q = 0; q < 50; q++) {
            board_cycle(7457);
            decay.push_back(cyc_cart.mmc5_pulse[0].env_decay);
        }
        EXPECT_EQ(decay[0], 15);
        EXPECT_EQ(decay[2], 15);
        EXPECT_EQ(decay[3], 14);
        EXPECT_EQ(decay[6], 13);
        EXPECT_EQ(decay[45], 0);
        EXPECT_EQ(decay[48], loop ? 15 : 0);
        // The level is the decay while the duty is high.
        while (!((0x1E >> cyc_cart.mmc5_pulse[0].duty_step) & 1))
            board_cycle(1);
        EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(cyc_cart.mmc5_pulse[0].env_decay));
    }
}

// $5015: a disabled pulse loses its length at once and a $5003 write does
// not load it; $5001 and $5005 (the sweeps) change nothing.
TEST(Mmc5Sound, EnableAndIgnoredSweep)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    start_pulse(0, 0xD0 | 6, 0x20, 1);
    board_cycle(1);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0)); // step 1 of 0xF9 is low
    board_cycle(2 * 2 * 0x21); // step 3
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(6));
    CycMmc5Pulse before[2];
    memcpy(before, cyc_cart.mmc5_pulse, sizeof before);
    board_write(0x5001, 0xFF);
    board_write(0x5005, 0x87);
    EXPECT_EQ(memcmp(before, cyc_cart.mmc5_pulse, sizeof before), 0);
    board_write(0x5015, 0x00);
    EXPECT_EQ(cyc_cart.mmc5_pulse[0].length, 0);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0));
    board_write(0x5003, 0x08);
    EXPECT_EQ(cyc_cart.mmc5_pulse[0].length, 0);
    EXPECT_EQ(board_read(0x5015), 0x00);
    EXPECT_EQ(cyc_cart_has_audio(), 0);
}

// The PCM level: $5011 in write mode, the CPU's reads of $8000-$BFFF in read
// mode; a 0 leaves the level and raises the PCM IRQ flag, which reaches the
// IRQ line only with $5010 bit 7 and is cleared by reading $5010.
TEST(Mmc5Sound, PcmWritesReadModeAndIrq)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, 0xFF));
    board_write(0x5011, 0x40);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, 0x40));
    EXPECT_EQ(board_read(0x5010), 0x01);
    board_write(0x5011, 0x00);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, 0x40));
    EXPECT_EQ(cyc_cart.mmc5_pcm_irq, 1);
    EXPECT_EQ(cyc_cart_irq_line(), 0);
    board_write(0x5010, 0x80);
    EXPECT_EQ(cyc_cart_irq_line(), 1);
    EXPECT_EQ(board_read(0x5010), 0x81);
    EXPECT_EQ(cyc_cart_irq_line(), 0);
    EXPECT_EQ(board_read(0x5010), 0x01);
    // A non-zero value clears the flag again.
    board_write(0x5011, 0x00);
    board_write(0x5011, 0x31);
    EXPECT_EQ(cyc_cart_irq_line(), 0);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, 0x31));

    // Read mode: $5011 is ignored, reads of $8000-$BFFF feed the level.
    board_write(0x5010, 0x81);
    board_write(0x5011, 0x22);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, 0x31));
    struct Read {
        uint16_t addr;
        uint8_t value, level, irq;
    } reads[] = {
        {0x8000, 0x55, 0x55, 0}, {0xBFFF, 0x66, 0x66, 0}, {0xC000, 0x77, 0x66, 0},
        {0xFFFC, 0x78, 0x66, 0}, {0x9000, 0x00, 0x66, 1}, {0xA000, 0x12, 0x12, 0},
    };
    for (const Read &r : reads) {
        cyc_cart_read_hook(r.addr, r.value);
        EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, r.level)) << std::hex << r.addr;
        EXPECT_EQ(cyc_cart_irq_line(), r.irq) << std::hex << r.addr;
    }
    board_write(0x5010, 0x80); // write mode again: reads no longer count
    cyc_cart_read_hook(0x8000, 0x99);
    EXPECT_DOUBLE_EQ(cyc_cart_audio_sample(), pulse_level(0, 0x12));
}

// The cart lines of the state dump and the ExRAM lines of the memory dump
// after power-on.
TEST(Mmc5, PowerOnDumps)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    cyc_machine_power_on(0);
    board_expect_golden("mmc5_state_cart.txt", board_dump_text());
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    ASSERT_NE(f, nullptr);
    cyc_diag_dump_memory(f);
    fclose(f);
    std::string exram;
    for (const char *line = buf; *line;) {
        const char *end = strchr(line, '\n');
        const size_t n = end ? (size_t)(end - line + 1) : strlen(line);
        if (strncmp(line, "exram ", 6) == 0)
            exram.append(line, n);
        line += n;
    }
    free(buf);
    board_expect_golden("mmc5_mem_exram.txt", exram);
}

// The model translated code is compiled under: 8 KB banks in the power-on
// mode 3, the last bank at $E000 kept, RAM-mapped windows never compiled;
// writes to $5100-$5117 (the PRG mode and banks) end a compiled chunk.
TEST(Mmc5, TranslatedCodeBankModel)
{
    ASSERT_TRUE(board_load(mmc5_image()));
    CycCartBankModel m{};
    ASSERT_EQ(cyc_cart_bank_model(&m), 1);
    const int32_t want[8] = {0, 1, 2, 3, 4, 5, 30, 31};
    for (int n = 0; n < 8; n++)
        EXPECT_EQ(m.power_on[n], want[n]) << n;
    EXPECT_EQ(m.unit_pages, 2);
    EXPECT_EQ(m.span_pages, 2);
    EXPECT_EQ(m.fixed_windows, 0xC0);
    board_write(0x5114, 0x05); // RAM bank 5 at $8000
    EXPECT_EQ(cyc_cart_addr_in_rom(0x8000), 0);
    EXPECT_EQ(cyc_cart_addr_in_rom(0xA000), 1);
    ASSERT_EQ(cyc_cart_bank_model(&m), 1);
    EXPECT_EQ(m.power_on[0], -1);
    uint16_t lo = 0, hi = 0;
    ASSERT_EQ(cyc_board_low_bank_registers(5, &lo, &hi), 1);
    EXPECT_EQ(lo, 0x5100);
    EXPECT_EQ(hi, 0x5117);
}

// The per-cycle clock run n cycles at once (the PPU's read strobe low) leaves
// what n single cycles leave: the idle count and its frame reset, the timer
// (the write's own cycle not counted, 0 counting 65536) and its IRQ, the
// pulses' timers and duty steps across reloads, and the quarter frame.
TEST(Mmc5, ClockInBulkMatchesCycleByCycle)
{
    struct Setup {
        const char *what;
        void (*set)();
    } setups[] = {
        {"idle count 0, in a frame",
         [] {
             cyc_cart.idle_cycles = 0;
             cyc_cart.in_frame = 1;
             cyc_cart.repeats = 2;
         }},
        {"idle count 2", [] { cyc_cart.idle_cycles = 2; }},
        {"timer 5 just written", [] { board_write(0x5209, 5); }},
        {"timer 1 a cycle after its write",
         [] {
             board_write(0x5209, 1);
             cyc_hw.cycles++;
         }},
        {"timer $0100 running",
         [] {
             board_write(0x520A, 1);
             board_write(0x5209, 0);
         }},
        {"timer at 0 while running (65536)",
         [] {
             board_write(0x5209, 3);
             board_write(0x520A, 0);
             cyc_cart.timer = 0;
         }},
        {"pulses at periods 0 and $7FF, the quarter frame close",
         [] {
             start_pulse(0, 0x85, 0, 1);
             start_pulse(1, 0x4A, 0x7FF, 3);
             cyc_cart.mmc5_frame_divider = 7450;
         }},
        {"pulse period $123 midway, counter above its period",
         [] {
             start_pulse(0, 0xC3, 0x123, 0);
             cyc_cart.mmc5_pulse[0].timer_count = 900;
             cyc_cart.mmc5_frame_divider = 7456;
         }},
    };
    cyc_ppu.rd = 0;
    for (const Setup &s : setups)
        for (uint32_t n : {1u, 2u, 3u, 7u, 586u, 7457u, 20000u, 70000u}) {
            SCOPED_TRACE(testing::Message() << s.what << ", " << n << " cycles");
            ASSERT_TRUE(board_load(mmc5_image()));
            cyc_hw.cycles = 1000;
            s.set();
            const uint64_t first = cyc_hw.cycles;
            const CycCart before = cyc_cart;
            board_cycle((int)n);
            const CycCart single = cyc_cart;
            cyc_cart = before;
            cyc_hw.cycles = first;
            cyc_cart_clock_cycles(n, first);
            EXPECT_EQ(cyc_cart_state_hash(0), [&] {
                const CycCart bulk = cyc_cart;
                cyc_cart = single;
                const uint64_t h = cyc_cart_state_hash(0);
                cyc_cart = bulk;
                return h;
            }());
            EXPECT_EQ(cyc_cart.idle_cycles, single.idle_cycles);
            EXPECT_EQ(cyc_cart.in_frame, single.in_frame);
            EXPECT_EQ(cyc_cart.timer, single.timer);
            EXPECT_EQ(cyc_cart.timer_running, single.timer_running);
            EXPECT_EQ(cyc_cart.timer_irq, single.timer_irq);
            EXPECT_EQ(cyc_cart.mmc5_frame_divider, single.mmc5_frame_divider);
            for (int i = 0; i < 2; i++) {
                EXPECT_EQ(cyc_cart.mmc5_pulse[i].timer_count, single.mmc5_pulse[i].timer_count) << i;
                EXPECT_EQ(cyc_cart.mmc5_pulse[i].duty_step, single.mmc5_pulse[i].duty_step) << i;
                EXPECT_EQ(cyc_cart.mmc5_pulse[i].length, single.mmc5_pulse[i].length) << i;
                EXPECT_EQ(cyc_cart.mmc5_pulse[i].env_decay, single.mmc5_pulse[i].env_decay) << i;
            }
        }
}

// The room the bulk clock may take from here (the credit's bound): the
// timer's IRQ stays down over it and comes at the cycle after, or one later
// where the count's own cycle (which does not count) is still ahead.
TEST(Mmc5, ClockRoomEndsBeforeTheTimerIrq)
{
    const struct {
        const char *what;
        void (*set)();
        uint32_t room, irq_after;
    } cases[] = {
        {"timer 5 just written", [] { board_write(0x5209, 5); }, 4, 6},
        {"timer 1 a cycle after its write",
         [] {
             board_write(0x5209, 1);
             cyc_hw.cycles++;
         },
         0, 1},
        {"timer $0100 a cycle after its write",
         [] {
             board_write(0x520A, 1);
             board_write(0x5209, 0);
             cyc_hw.cycles++;
         },
         255, 256},
        {"timer at 0 while running (65536)",
         [] {
             board_write(0x5209, 3);
             board_write(0x520A, 0);
             cyc_cart.timer = 0;
             cyc_hw.cycles++;
         },
         65535, 65536},
        {"timer stopped", [] {}, 100000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(board_load(mmc5_image()));
        cyc_hw.cycles = 1000;
        c.set();
        EXPECT_EQ(cyc_cart_clock_room(100000), c.room);
        EXPECT_EQ(cyc_cart_clock_room(3), c.room < 3 ? c.room : 3u);
        const uint64_t first = cyc_hw.cycles;
        cyc_cart_clock_cycles(c.room, first);
        EXPECT_EQ(cyc_cart_irq_line(), 0);
        if (!c.irq_after)
            continue;
        cyc_hw.cycles = first + c.room;
        board_cycle((int)(c.irq_after - c.room - 1));
        EXPECT_EQ(cyc_cart_irq_line(), 0);
        board_cycle(1);
        EXPECT_EQ(cyc_cart_irq_line(), 1);
    }
}
