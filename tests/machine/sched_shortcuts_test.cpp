// The PPU's blank, render and idle paths against the general path.
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "credit.h"
#include "speed_harness.h"

namespace
{

// The test driver's switch: every cycle a full one and every PPU half-dot
// on the general path.
struct ForceGeneral {
    explicit ForceGeneral(bool on)
    {
        cyc_machine_set_general_path(on);
    }
    ~ForceGeneral()
    {
        cyc_machine_set_general_path(0);
    }
};

struct CreditAroundInterpreter {
    explicit CreditAroundInterpreter(bool on)
    {
        cyc_bus_credit_interpreter = on;
    }
    ~CreditAroundInterpreter()
    {
        cyc_bus_credit_interpreter = 0;
    }
};

// The frame records of an image's first frames from power-on; none when it
// does not load.
std::vector<SpeedFrameHash> image_frames(const std::vector<uint8_t> &bytes, unsigned align, int frames)
{
    std::vector<SpeedFrameHash> out;
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return out;
    cyc_machine_power_on(align);
    cyc_machine_reset();
    cyc_diag_log_interrupts(1);
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        out.push_back(speed_frame_record());
    }
    cyc_diag_log_interrupts(0);
    return out;
}

// A run on the general path against the same run with every shortcut, on
// full cycles and with the interpreter on credit; the counter shows that
// the shortcut under test ran.
template <class Run> void expect_frames_match_general(Run run, const uint64_t &counter)
{
    std::vector<SpeedFrameHash> general;
    {
        ForceGeneral force(true);
        general = run();
    }
    ASSERT_FALSE(general.empty());
    for (uint8_t credit : {0, 1}) {
        SCOPED_TRACE(credit ? "interpreter on credit" : "full cycles");
        CreditAroundInterpreter on(credit);
        const uint64_t before = counter;
        std::vector<SpeedFrameHash> shortcut = run();
        EXPECT_GT(counter, before);
        EXPECT_EQ(speed_first_difference(general, shortcut), -1);
    }
}

// Whole runs on the general path against runs with every shortcut, frame
// by frame over the whole frame record and the audio: the PPU's states,
// catch-ups, spans and tiles and the held-back PPU on full cycles, then
// also with the interpreter on fast-mode credit as translated code runs.
TEST(SchedShortcuts, EveryFrameMatchesTheGeneralPath)
{
    for (const SpeedCase &c : speed_cases()) {
        SCOPED_TRACE(std::string(c.rom) + " align " + std::to_string(c.align) + " region " +
                     std::to_string(c.in.region) + " extra lines " + std::to_string(c.in.extra_lines) + " Zapper " +
                     std::to_string(c.in.zapper_port));
        std::vector<SpeedFrameHash> general;
        {
            ForceGeneral force(true);
            ASSERT_TRUE(cyc_machine_general_path());
            general = speed_run(c.rom, c.align, c.frames, c.buttons, c.press_frame, c.in);
        }
        ASSERT_FALSE(general.empty());
        for (bool credit : {false, true}) {
            SCOPED_TRACE(credit ? "interpreter on credit" : "full cycles");
            CreditAroundInterpreter on(credit);
            CycPpuStats before = cyc_ppu_stats;
            std::vector<SpeedFrameHash> shortcut = speed_run(c.rom, c.align, c.frames, c.buttons, c.press_frame, c.in);
            EXPECT_EQ(speed_first_difference(general, shortcut), -1);
            // The shortcuts were taken at all.
            EXPECT_GT(cyc_ppu_stats.render + cyc_ppu_stats.blank + cyc_ppu_stats.calls,
                      before.render + before.blank + before.calls);
        }
    }
}

// MMC2 and MMC4 on credit and the held-back PPU: the pattern latches switch
// at the fetches of tiles $FD and $FE, which the spans, tiles, row edges and
// sprite slots deliver at their own dots, at every alignment.
TEST(SchedShortcuts, PatternLatchesMatchTheGeneralPath)
{
    const struct {
        const char *rom;
        unsigned align;
    } cases[] = {{"fixture:mmc2_latch", 0}, {"fixture:mmc2_latch", 1}, {"fixture:mmc2_latch", 3}, {"fixture:board_10", 2}};
    for (const auto &[rom, align] : cases) {
        SCOPED_TRACE(std::string(rom) + " align " + std::to_string(align));
        std::vector<SpeedFrameHash> general;
        {
            ForceGeneral force(true);
            general = speed_run(rom, align, 10);
        }
        ASSERT_FALSE(general.empty());
        CreditAroundInterpreter on(true);
        const CycPpuStats before = cyc_ppu_stats;
        const std::vector<SpeedFrameHash> shortcut = speed_run(rom, align, 10);
        EXPECT_GT(cyc_credit.cycles, 0u);
        EXPECT_GT(cyc_ppu_stats.calls, before.calls);
        EXPECT_EQ(speed_first_difference(general, shortcut), -1);
    }
}

// The MMC5 with the PPU held back inside its rendering rows, their edges,
// the pre-render line and on into line 240: the paths hand its fetch
// tracker every fetch and every low read strobe at their dots, the hold ends
// before a line start that may change its IRQ output (a scanline IRQ at line
// 1 follows the pre-render line's start, in both regions), and its idle
// detector's samples of the strobe come from where the PPU stands once
// caught up, which depends on the alignment (a first half-dot at tick 0 or
// not) and under PAL on the phase (3 or 4 dots between samples, three low
// ones across some rows' wraps, where the hold ends); after line 239 the
// third low one ends the frame. With its timer running the credit runs the
// timer at once and ends before the cycle that raises its IRQ.
TEST(SchedShortcuts, Mmc5RowsBehindThePpuMatchTheGeneralPath)
{
    const struct {
        const char *rom;
        unsigned align;
        uint32_t region;
    } cases[] = {{"fixture:mmc5_split", 0, 0}, {"fixture:mmc5_split", 1, 0},  {"fixture:mmc5_split", 2, 0},
                 {"exram/mmc5exram.nes", 3, 0}, {"fixture:mmc5_timer", 1, 0}, {"fixture:mmc5_split", 0, 1},
                 {"fixture:mmc5_split", 1, 1},  {"exram/mmc5exram.nes", 3, 1}, {"fixture:mmc5_timer", 2, 1},
                 {"fixture:mmc5_irq_top", 1, 0}, {"fixture:mmc5_irq_top", 2, 1}};
    for (const auto &[rom, align, region] : cases) {
        SCOPED_TRACE(std::string(rom) + " align " + std::to_string(align) + " region " + std::to_string(region));
        const SpeedInput in{.region = region};
        std::vector<SpeedFrameHash> general;
        {
            ForceGeneral force(true);
            general = speed_run(rom, align, 8, 0, 0, in);
        }
        ASSERT_FALSE(general.empty());
        for (bool credit : {false, true}) {
            SCOPED_TRACE(credit ? "interpreter on credit" : "full cycles");
            CreditAroundInterpreter on(credit);
            const CycPpuStats before = cyc_ppu_stats;
            const uint64_t credited = cyc_credit.cycles;
            const std::vector<SpeedFrameHash> shortcut = speed_run(rom, align, 8, 0, 0, in);
            EXPECT_GT(cyc_ppu_stats.raster_tiles, before.raster_tiles);
            EXPECT_TRUE(!credit || cyc_credit.cycles > credited);
            EXPECT_EQ(speed_first_difference(general, shortcut), -1);
        }
    }
}

// Runs with the trace hash on (as --hash-out has it), also inside extra
// scanlines: the interpreter's RAM accesses on credit are traced as their
// full cycles are, so every frame and the trace hash (which runs over every
// cycle) match the general path's, and the credit is taken.
TEST(SchedShortcuts, TracedRunsKeepTheCreditAndMatchTheGeneralPath)
{
    struct Traced {
        std::vector<SpeedFrameHash> frames;
        uint64_t trace = 0;
        bool operator==(const Traced &) const = default;
    };
    const struct {
        const char *rom;
        SpeedInput in;
    } cases[] = {{"fixture:ppu_sprites", {}}, {"fixture:mmc3_split", {.extra_lines = 20}}};
    for (const auto &[rom, in] : cases) {
        SCOPED_TRACE(std::string(rom) + " extra lines " + std::to_string(in.extra_lines));
        auto run = [&] {
            Traced t;
            cyc_trace_on = 1;
            t.frames = speed_run(rom, 1, 12, 0, 0, in);
            t.trace = cyc_trace_hash;
            cyc_trace_on = 0;
            return t;
        };
        Traced general;
        {
            ForceGeneral force(true);
            general = run();
        }
        ASSERT_FALSE(general.frames.empty());
        CreditAroundInterpreter on(true);
        const uint64_t credited = cyc_credit.cycles;
        const Traced shortcut = run();
        EXPECT_GT(cyc_credit.cycles, credited);
        EXPECT_EQ(speed_first_difference(general.frames, shortcut.frames), -1);
        EXPECT_EQ(general.trace, shortcut.trace);
    }
}

// GxROM code that switches the CHR bank every half line or so while the
// background renders: the bank writes must reach the PPU at their own dots,
// also where the PPU is held back across the delay loops between them (RAM,
// ROM and joypad reads, RAM writes), with and without credit for the
// interpreter's RAM accesses.
TEST(SchedShortcuts, BankSwitchesBetweenHeldCyclesMatchTheGeneralPath)
{
    FacadeImage img;
    img.mapper = 66;
    img.chr_banks = 2;
    img.program = {
        0x78, 0xA2, 0xFF, 0x9A,                                     // sei; ldx #$FF; txs
        0xAD, 0x02, 0x20, 0x10, 0xFB,                               // wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,                               // twice
        0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, // $2006 := $3F00
        0xA9, 0x0F, 0x8D, 0x07, 0x20, 0xA9, 0x16, 0x8D, 0x07, 0x20, // four colours
        0xA9, 0x27, 0x8D, 0x07, 0x20, 0xA9, 0x30, 0x8D, 0x07, 0x20, //
        0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,             // scroll 0, 0
        0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, // $2006 := $2000
        0xA9, 0x0A, 0x8D, 0x01, 0x20,                               // background on
        0xA0, 0x17,                                                 // $C043: ldy #$17
        0xA5, 0x00, 0xAD, 0x16, 0x40, 0x88, 0xD0, 0xF8,             // lda $00; lda $4016; dey; bne
        0xA9, 0x01, 0x8D, 0x80, 0xC0,                               // CHR bank 1 (the ROM byte there is 1)
        0xA0, 0x0B,                                                 // ldy #$0B
        0x85, 0x01, 0xAD, 0x81, 0xC0, 0x88, 0xD0, 0xF8,             // sta $01; lda $C081; dey; bne
        0xA9, 0x00, 0x8D, 0x81, 0xC0,                               // CHR bank 0
        0x4C, 0x43, 0xC0,                                           // jmp $C043
    };
    ASSERT_EQ(img.program[0x43], 0xA0);
    ASSERT_EQ(img.program.size(), 0x64u);
    img.program.resize(0x80, 0xEA);
    img.program.insert(img.program.end(), {0x01, 0x00}); // $C080
    std::vector<uint8_t> bytes = facade_build(img);
    // The second bank's patterns differ from the first's.
    for (size_t i = 16 + 32768 + 8192; i < bytes.size(); i++)
        bytes[i] ^= 0xA5;
    for (unsigned align = 0; align < 4; align++) {
        SCOPED_TRACE("align " + std::to_string(align));
        // The delay loops held the PPU back.
        expect_frames_match_general([&] { return image_frames(bytes, align, 6); }, cyc_ppu_stats.calls);
    }
}

// $2002 polled all frame long with the background and sprites on: sprite 0
// hits on line 101 and nine sprites on line 51 set the overflow. Reads far
// from those edges and from vertical blank leave the PPU held back; every
// read lands in RAM ($0200-$07FF), so each must see what full cycles see.
// PAL at each phase, and PAL with 8x16 sprites whose Y bytes are 250-255
// (none on a visible line): the refresh lines 265-270 set the overflow.
TEST(SchedShortcuts, StatusReadsBehindThePpuMatchTheGeneralPath)
{
    FacadeImage img;
    img.program = {
        0x78, 0xA2, 0xFF, 0x9A,                               // sei; ldx #$FF; txs
        0xA9, 0x00, 0x8D, 0x03, 0x20,                         // $2003 := 0 (outside PAL's refresh lines)
        0xA2, 0x00, 0xA9, 0xF0, 0x8D, 0x04, 0x20, 0xE8, 0xD0, 0xFA, // OAM := $F0 (attributes $E0)
        0xA2, 0x00, 0xBD, 0x80, 0xC0, 0x8D, 0x04, 0x20,       // sprites 0-9 from $C080
        0xE8, 0xE0, 0x28, 0xD0, 0xF5,                         //
        0xAD, 0x02, 0x20, 0x10, 0xFB,                         // wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,                         // twice
        0xA9, 0x1E, 0x8D, 0x01, 0x20,                         // background and sprites on
        0xA9, 0x00, 0x85, 0x10, 0xA9, 0x02, 0x85, 0x11,       // ($10) := $0200
        0xA0, 0x00,                                           // ldy #0
        0xAD, 0x02, 0x20, 0x91, 0x10, 0xC8, 0xD0, 0xF8,       // $C039: lda $2002; sta ($10),y; iny; bne
        0xE6, 0x11, 0xA5, 0x11, 0xC9, 0x08, 0xD0, 0xF0,       // the next page up to $07FF
        0xA9, 0x02, 0x85, 0x11, 0x4C, 0x39, 0xC0,             // then $0200 again
    };
    ASSERT_EQ(img.program[0x39], 0xAD);
    const std::vector<uint8_t> program = img.program;
    // 8x16: lda #$20; sta $2000 after the waits, OAM filled with $FB,
    // sprites 1-9 at Y 250; four NOPs in the loop make the stored reads
    // span a whole frame, the refresh lines included. The 8x8 variants take
    // the hit before the overflow (sprite 0 at Y 20): nine sprites in range,
    // or eight and the overflow search's misaligned read of sprite 10's tile
    // byte; or show the background alone (no hit, the overflow still set);
    // or hide the sprites' left column only (the hit still taken).
    enum Variant { NINE, EARLY_HIT, EIGHT_AND_SEARCH, SPRITES_HIDDEN, SPRITES_LEFT_HIDDEN };
    auto build = [&](bool tall, Variant variant = NINE) {
        img.program = program;
        if (variant == SPRITES_HIDDEN || variant == SPRITES_LEFT_HIDDEN)
            img.program[43] = variant == SPRITES_HIDDEN ? 0x0A : 0x1A;
        if (variant == EIGHT_AND_SEARCH)
            img.program[29] = 0x2C; // sprites 0-10
        if (tall) {
            img.program[12] = 0xFB;
            img.program[0x40] -= 4; // bne: the loop's body
            img.program[0x48] -= 4; // bne: the next page
            img.program.insert(img.program.begin() + 0x3E, {0xEA, 0xEA, 0xEA, 0xEA});
            img.program[img.program.size() - 2] += 5; // jmp: the loop's start
            img.program.insert(img.program.begin() + 42, {0xA9, 0x20, 0x8D, 0x00, 0x20});
        }
        img.program.resize(0x80, 0xEA);
        img.program.insert(img.program.end(), {(uint8_t)(variant == EARLY_HIT || variant == EIGHT_AND_SEARCH ? 20 : 100),
                                               0, 0, 100}); // sprite 0
        for (uint8_t s = 1; s <= 9; s++)
            img.program.insert(img.program.end(), {(uint8_t)(tall ? 250 : variant == EIGHT_AND_SEARCH && s == 9 ? 240 : 50),
                                                   0, 0, (uint8_t)(8 * s)});
        img.program.insert(img.program.end(), {240, 50, 0, 0}); // sprite 10
        std::vector<uint8_t> bytes = facade_build(img);
        // Every pattern opaque.
        std::fill(bytes.end() - 8192, bytes.end(), 0xFF);
        return bytes;
    };
    const std::vector<uint8_t> images[] = {build(false), build(true), build(false, EARLY_HIT),
                                           build(false, EIGHT_AND_SEARCH), build(false, SPRITES_HIDDEN),
                                           build(false, SPRITES_LEFT_HIDDEN)};
    const struct {
        unsigned region, align, image;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 0, 0}, {1, 2, 0}, {1, 4, 0}, {1, 1, 1}, {1, 3, 1},
                 {0, 0, 2}, {0, 1, 2}, {0, 2, 3}, {0, 3, 3}, {0, 1, 4}, {0, 2, 4}, {0, 0, 5}, {0, 3, 5}};
    for (const auto &[region, align, image] : cases) {
        SCOPED_TRACE(std::string(region ? "PAL phase " : "align ") + std::to_string(align) + " image " +
                     std::to_string(image));
        cyc_machine_set_region((int)region);
        unsigned flags = 0;
        auto run = [&] {
            std::vector<SpeedFrameHash> out = image_frames(images[image], align, 8);
            flags = 0;
            for (uint16_t a = 0x200; a < 0x800; a++) {
                uint8_t v = 0;
                cyc_machine_peek(a, &v);
                flags |= v & 0xE0;
            }
            return out;
        };
        std::vector<SpeedFrameHash> general;
        {
            ForceGeneral force(true);
            general = run();
        }
        ASSERT_FALSE(general.empty());
        // The reads saw the hit and the overflow (vertical blank lies
        // outside the stored reads' stretch).
        EXPECT_EQ(flags & 0x60, image == 4 ? 0x20u : 0x60u);
        for (uint8_t credit : {0, 1}) {
            SCOPED_TRACE(credit ? "interpreter on credit" : "full cycles");
            CreditAroundInterpreter on(credit);
            const uint64_t behind = cyc_ppu_stats.status_behind;
            std::vector<SpeedFrameHash> shortcut = run();
            EXPECT_GT(cyc_ppu_stats.status_behind, behind);
            EXPECT_EQ(speed_first_difference(general, shortcut), -1);
        }
    }
    cyc_machine_set_region(0);
}

// PAL on boards that count A12 rises past a filter: the held-back PPU and the
// credit catch up cycle by cycle, each fetch stamped with its cycle of the
// 16 dots in 5 cycles, so scanline IRQs come where full cycles put them.
TEST(SchedShortcuts, PalA12BoardsMatchTheGeneralPath)
{
    const struct {
        const char *rom;
        unsigned phase;
        int frames;
    } cases[] = {{"fixture:mmc3_split", 1, 12}, {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 3, 20}};
    for (const auto &[rom, phase, frames] : cases) {
        SCOPED_TRACE(std::string(rom) + " phase " + std::to_string(phase));
        expect_frames_match_general([&] { return speed_run(rom, phase, frames, 0, 0, {.region = 1}); },
                                    cyc_ppu_stats.calls);
    }
}

// PAL's OAM refresh lines (265-310) run their sprite clear and evaluation in
// bulk: OAM holds every byte value, so 8x16 sprites fall in range on lines
// 265-270 (those dots go one by one) and never on 8x8. Each frame sets the
// OAM address to a new value before the refresh (the evaluation starts off
// an entry and wraps early), then reads $2004 (the OAM latch) a page long
// after a delay that moves each frame, stopping the catch-up at varying dots.
// With rendering on the pre-render line follows on the edge path; with it
// off the refresh lines still refresh, on credit as well.
TEST(SchedShortcuts, PalRefreshLinesMatchTheGeneralPath)
{
    const struct {
        uint8_t tall, mask;
    } cases[] = {{0x00, 0x1E}, {0x20, 0x1E}, {0x00, 0x00}};
    for (const auto &[tall, mask] : cases) {
        FacadeImage img;
        img.program = {
            0x78, 0xA2, 0xFF, 0x9A,                   // sei; ldx #$FF; txs
            0xAD, 0x02, 0x20, 0x10, 0xFB,             // wait for vertical blank
            0xAD, 0x02, 0x20, 0x10, 0xFB,             // twice
            0xA9, 0x00, 0x8D, 0x03, 0x20,             // $2003 := 0
            0xA2, 0x00, 0x8A, 0x49, 0x5A, 0x8D, 0x04, // OAM[x] := x ^ $5A
            0x20, 0xE8, 0xD0, 0xF7,                   //
            0xA9, mask, 0x8D, 0x01, 0x20,             // background and sprites on (or off)
            0xA9, tall, 0x8D, 0x00, 0x20,             // sprite height
            0xAD, 0x02, 0x20, 0x10, 0xFB,             // $C028: wait for vertical blank
            0xE6, 0x10, 0xA5, 0x10, 0x8D, 0x03, 0x20, // $2003 := the frame count
            0x29, 0x3F, 0xAA, 0xCA, 0xD0, 0xFD,       // a delay of 5 x (count & $3F) cycles
            0xA0, 0x00,                               // ldy #0
            0xAD, 0x04, 0x20, 0x99, 0x00, 0x02,       // $C03C: lda $2004; sta $0200,y
            0xC8, 0xD0, 0xF7,                         // iny; bne
            0x4C, 0x28, 0xC0,                         // jmp $C028
        };
        ASSERT_EQ(img.program[0x28], 0xAD);
        ASSERT_EQ(img.program[0x3C], 0xAD);
        std::vector<uint8_t> bytes = facade_build(img);
        cyc_machine_set_region(1);
        for (unsigned phase : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::string(tall ? "8x16" : "8x8") + (mask ? "" : ", rendering off") + " phase " +
                         std::to_string(phase));
            expect_frames_match_general([&] { return image_frames(bytes, phase, 6); }, cyc_ppu_stats.short_dots);
        }
        cyc_machine_set_region(0);
    }
}

// $2007 written all frame long with rendering off: pattern bytes across
// $1000 (where MMC1 follows A12 and MMC3 counts its rise), palette bytes (the colour the blank path
// shows follows v there), nametable bytes a row apart, and the two writes of
// INC $2007. Writes served behind the PPU must leave everything as full
// cycles do, NTSC and PAL (where the refresh lines leave the blank path). On the MMC3 each counted rise raises the IRQ (latch 0), which
// the CPU takes at once: a rise delivered at another cycle moves the run.
TEST(SchedShortcuts, DataPortWritesBehindThePpuMatchTheGeneralPath)
{
    FacadeImage img;
    img.chr_banks = 0;
    img.program = {
        0x78, 0xA2, 0xFF, 0x9A,                                     // sei; ldx #$FF; txs
        0xAD, 0x02, 0x20, 0x10, 0xFB,                               // wait for vertical blank
        0xAD, 0x02, 0x20, 0x10, 0xFB,                               // twice
        0xA9, 0x0F, 0x8D, 0x06, 0x20, 0xA9, 0xF0, 0x8D, 0x06, 0x20, // $C00E: v := $0FF0
        0xA2, 0x00, 0x8A, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x40, 0xD0, 0xF7, // $2007 := 0..63
        0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, // v := $3F00
        0xA2, 0x00, 0x8A, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x20, 0xD0, 0xF7, // the palette := 0..31
        0xA9, 0x04, 0x8D, 0x00, 0x20,                               // steps of 32
        0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, // v := $2000
        0xA2, 0x00, 0x8E, 0x07, 0x20, 0xE8, 0xE0, 0x1E, 0xD0, 0xF8, // $2007 := 0..29
        0xA9, 0x00, 0x8D, 0x00, 0x20,                               // steps of 1
        0xEE, 0x07, 0x20, 0xEE, 0x07, 0x20,                         // inc $2007 twice
        0x4C, 0x0E, 0xC0,                                           // again
    };
    ASSERT_EQ(img.program[0x5C], 0x4C);
    const std::vector<uint8_t> program = img.program;
    // lda #$40; sta $4017 (no frame IRQ); lda #0; sta $C000; sta $C001; sta $E001; cli
    const uint8_t irq_on[] = {0xA9, 0x40, 0x8D, 0x17, 0x40, 0xA9, 0x00, 0x8D, 0x00, 0xC0,
                              0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0, 0x58};
    // the IRQ at $C100: sta $E000; sta $E001; rti
    const uint8_t irq_handler[] = {0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0, 0x40};
    // The VRAM observer hears every write with the address it lands at, as on
    // the general path, also while earlier writes still wait for the port.
    static std::vector<std::array<int, 4>> told;
    cyc_ppu_set_vram_observer(
        [](int reg, uint16_t address, uint8_t value, int step) { told.push_back({reg, address, value, step}); });
    for (unsigned mapper : {0u, 1u, 4u}) {
        img.mapper = mapper;
        img.program = program;
        if (mapper == 4) {
            img.program.insert(img.program.begin() + 4, std::begin(irq_on), std::end(irq_on));
            img.program[0x5C + sizeof irq_on + 1] += sizeof irq_on; // the loop's start moved
        }
        std::vector<uint8_t> bytes = facade_build(img);
        if (mapper == 4)
            std::copy(std::begin(irq_handler), std::end(irq_handler), bytes.end() - 16384 + 0x100);
        // NTSC at each alignment, PAL at each phase.
        for (unsigned k = 0; k < 9; k++) {
            const unsigned region = k >= 4, align = region ? k - 4 : k;
            SCOPED_TRACE("mapper " + std::to_string(mapper) + (region ? " PAL phase " : " align ") +
                         std::to_string(align));
            cyc_machine_set_region((int)region);
            std::vector<std::vector<std::array<int, 4>>> heard;
            expect_frames_match_general(
                [&] {
                    told.clear();
                    auto frames = image_frames(bytes, align, 6);
                    heard.push_back(told);
                    return frames;
                },
                cyc_ppu_stats.port_behind);
            ASSERT_EQ(heard.size(), 3u);
            EXPECT_GT(heard[0].size(), 300u);
            EXPECT_TRUE(heard[1] == heard[0]);
            EXPECT_TRUE(heard[2] == heard[0]);
        }
    }
    cyc_machine_set_region(0);
    cyc_ppu_set_vram_observer(nullptr);
}

// The MMC3 split fixture's scanline IRQs with its $2000 write patched to each
// arrangement of the pattern tables (background and 8x8 sprites, 8x16
// sprites): the held PPU and credit run into a visible line's edge up to its
// first fetch with A12 high, and the counter and IRQs keep the general
// path's cycles. PAL as well, where vertical blank and the refresh lines run
// unclocked while the bus holds.
TEST(SchedShortcuts, A12EdgeRoomMatchesTheGeneralPathForEveryTableArrangement)
{
    std::vector<uint8_t> image = ppu_test_read_file(speed_rom_path("fixture:mmc3_split"));
    ASSERT_FALSE(image.empty());
    const uint8_t store[] = {0xA9, 0x90, 0x8D, 0x00, 0x20}; // lda #$90; sta $2000
    const auto at = std::search(image.begin(), image.end(), std::begin(store), std::end(store));
    ASSERT_NE(at, image.end());
    for (const int region : {0, 1}) {
        cyc_machine_set_region(region);
        for (const uint8_t ctrl : {0x90, 0x88, 0x80, 0x98, 0xB0}) {
            SCOPED_TRACE("$2000 = " + std::to_string(ctrl) + (region ? " PAL" : " NTSC"));
            at[1] = ctrl;
            expect_frames_match_general([&] { return image_frames(image, 1, 14); }, cyc_ppu_stats.calls);
        }
    }
    cyc_machine_set_region(0);
}

// The interrupt log of the MMC3 split fixture's frames: a frame's NMI, its
// three scanline IRQs with the board's source up, each a few cycles after the
// counter clock that reached 0, the counter clocked on each rendered line;
// nothing while the log is off; and the difference names the first event
// that moved and both cycles.
TEST(SchedShortcuts, InterruptLogHoldsTakesAndCounterClocksAtTheirCycles)
{
    const std::vector<uint8_t> image = ppu_test_read_file(speed_rom_path("fixture:mmc3_split"));
    ASSERT_FALSE(image.empty());
    std::vector<SpeedFrameHash> frames = image_frames(image, 0, 8);
    ASSERT_EQ(frames.size(), 8u);
    const std::vector<CycIrqEvent> &log = frames[7].irq_events;
    unsigned nmis = 0, irqs = 0, clocks = 0;
    uint64_t zero_at = 0;
    for (size_t i = 0; i < log.size(); i++) {
        const CycIrqEvent &e = log[i];
        if (i) {
            EXPECT_LE(log[i - 1].cycle, e.cycle);
        }
        nmis += e.kind == CYC_IRQ_EVENT_NMI;
        clocks += e.kind == CYC_IRQ_EVENT_COUNTER;
        if (e.kind == CYC_IRQ_EVENT_COUNTER && e.sources)
            zero_at = e.cycle;
        if (e.kind == CYC_IRQ_EVENT_IRQ) {
            irqs++;
            EXPECT_EQ(e.sources, CYC_IRQ_FROM_BOARD);
            EXPECT_GT(e.cycle, zero_at);
            EXPECT_LT(e.cycle, zero_at + 20) << "the IRQ taken within an instruction or two of the clock";
        }
    }
    EXPECT_EQ(nmis, 1u);
    EXPECT_EQ(irqs, 3u);
    EXPECT_GE(clocks, 239u);
    EXPECT_LE(clocks, 241u);

    // Off, nothing is logged.
    ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size()));
    cyc_machine_power_on(0);
    cyc_machine_reset();
    cyc_run_frame();
    cyc_run_frame();
    CycFrameRecord off;
    uint32_t n = 99;
    cyc_diag_frame_record(&off, nullptr, &n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(off.interrupts, 0u);

    std::vector<CycIrqEvent> moved = log;
    size_t k = 0;
    while (moved[k].kind != CYC_IRQ_EVENT_IRQ)
        k++;
    moved[k].cycle += 7;
    char text[256];
    cyc_diag_interrupts_difference(log.data(), (uint32_t)log.size(), moved.data(), (uint32_t)moved.size(), text,
                                   sizeof text);
    const std::string at = std::to_string(log[k].cycle), later = std::to_string(log[k].cycle + 7);
    EXPECT_NE(std::string(text).find("event " + std::to_string(k + 1) + " of the frame: general path IRQ at cycle " +
                                     at + ", sources up: board; every shortcut IRQ at cycle " + later),
              std::string::npos)
        << text;
}

} // namespace
