// Rendering off in the fast-mode catch-up: stretches caught up in bulk against
// the general path and against whole bus cycles, from many dots of the frame,
// at every alignment, on NROM and on MMC1 (whose bus watch follows A12).
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "facade_machine.h"
#include "mod_runtime.h"
#include "sched_snapshot.h"
#include "zapper.h"

namespace
{

using namespace sched_test;

// Boots the board with a program that sets MMC1's 4 KB CHR pages 1 and 4
// (harmless writes to ROM on NROM) and spins, palette entry i holding colour
// i, rendering off.
bool boot_blank(unsigned mapper, unsigned align, int region = 0)
{
    FacadeImage img;
    img.mapper = mapper;
    img.program = mmc1_pages_program();
    std::vector<uint8_t> bytes = facade_build(img);
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return false;
    cyc_machine_set_region(region);
    cyc_machine_power_on(align);
    cyc_machine_reset();
    cyc_run_frame();
    for (int i = 0; i < 32; i++)
        cyc_ppu.palette[i] = (uint8_t)(i + 0x20);
    cyc_ppu_write_register(0x2001, 0x00);
    return true;
}

// Whole cycles until the dot counters reach the position (frame order).
bool step_to(unsigned line, unsigned dot)
{
    const unsigned target = line * 341 + dot, dots = cyc_machine_region() ? 4 : 3;
    for (int i = 0; i < 40000; i++) {
        const unsigned pos = cyc_ppu.scanline * 341u + cyc_ppu.dot;
        if (pos >= target && pos < target + dots)
            return true;
        step_cycle();
    }
    return false;
}

enum Variant {
    PLAIN,         // backdrop, v in the nametables
    PALETTE_LAYER, // v in the palette range, the background layer on, emphasis and greyscale, a mixed pipeline,
                   // a stale mask, oam2 reset and open-bus decay under way
    A12_SPRITES,   // the bus already at a v with A12 set, sprite counters, OAM address and buffer
    ZAPPER,        // the light gun aimed at the picture, v on a bright palette entry, the bus already at v
    VARIANTS
};

void set_up(Variant variant)
{
    CycPpu &p = cyc_ppu;
    switch (variant) {
    case PLAIN: p.v = 0x2345; break;
    case PALETTE_LAYER:
        p.v = 0x3F17;
        p.emphasis = 5;
        p.greyscale = 1;
        for (int i = 0; i < 4; i++) {
            p.color[i] = (uint8_t)(0x11 + i);
            cyc_bg_layer_history[i] = (uint8_t)(0x21 + i);
        }
        cyc_mod_runtime.bg_layer_on = 1;
        cyc_mod_runtime.bg_layer_put = record_layer_put;
        std::memset(cyc_ppu_bg_mask, 1, CYC_PPU_PIXELS);
        p.oam2_reset = 2;
        p.oam2_addr = 9;
        p.io_bus = 0xA5;
        for (int k = 0; k < 8; k++)
            p.io_decay_deadline[k] = p.io_decay_clock + 40 * k + 7;
        p.io_decay_next = p.io_decay_clock + 7;
        break;
    case A12_SPRITES: {
        p.v = 0x1ABC;
        const uint8_t xs[8] = {0, 1, 5, 40, 200, 255, 3, 9};
        for (int s = 0; s < 8; s++) {
            p.spr_x[s] = xs[s];
            p.spr_lo[s] = (uint8_t)(0x81 * (s & 1));
            p.spr_hi[s] = (uint8_t)(s * 17);
        }
        p.next_has_s0 = 1;
        p.cur_has_s0 = 0;
        p.oam_addr = 0x37;
        p.oam[0x37] = 0x5A;
        p.oam_buffer = 0x11;
        p.vbus = p.v;
        break;
    }
    default:
        p.v = 0x3F00;
        p.vbus = p.v;
        p.palette[0] = 0x30;
        cyc_zapper_set_port(1);
        cyc_zapper_set(120, 20, 0);
        break;
    }
}

void tear_down()
{
    cyc_mod_runtime.bg_layer_on = 0;
    cyc_mod_runtime.bg_layer_put = nullptr;
    cyc_zapper_set_port(0);
}

// Bulk stretches start at dot 2 and end by dot 338 of a line; starts at the
// line's first dots, across lines 239/240, into vertical blank, on and off
// the pre-render line (its sprite dots, the odd-frame toggle) and across the
// frame wrap, with catch-ups from one cycle to several lines.
TEST(SchedBlank, BulkMatchesTheGeneralPathAndFullCycles)
{
    struct Start {
        unsigned line, dot;
    };
    const Start starts[] = {{0, 0},     {5, 1},     {17, 2},    {100, 250}, {100, 262}, {100, 337},
                            {200, 338}, {239, 300}, {240, 335}, {241, 10},  {260, 330}, {261, 0},
                            {261, 250}, {261, 290}, {261, 336}, {261, 339}};
    const uint32_t lengths[] = {1, 37, 400};
    for (unsigned mapper : {0u, 1u}) {
        for (unsigned align = 0; align < 4; align++) {
            ASSERT_TRUE(boot_blank(mapper, align));
            if (mapper == 1) {
                ASSERT_EQ(cyc_cart.ctrl & 0x10, 0x10);
            }
            for (const Start &at : starts) {
                ASSERT_TRUE(step_to(at.line, at.dot));
                ASSERT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_BLANK);
                const Snapshot position = take();
                for (int v = 0; v < VARIANTS; v++) {
                    for (uint32_t n : lengths) {
                        SCOPED_TRACE("mapper " + std::to_string(mapper) + ", align " + std::to_string(align) +
                                     ", line " + std::to_string(at.line) + " dot " + std::to_string(at.dot) +
                                     ", variant " + std::to_string(v) + ", cycles " + std::to_string(n));
                        restore(position);
                        set_up((Variant)v);
                        const Snapshot start = take();
                        const uint8_t history[4] = {cyc_bg_layer_history[0], cyc_bg_layer_history[1],
                                                    cyc_bg_layer_history[2], cyc_bg_layer_history[3]};
                        struct Result {
                            Snapshot s;
                            std::vector<LayerPut> puts;
                            uint8_t history[4];
                            CycZapper zapper;
                        };
                        auto run = [&](int how) {
                            restore(start);
                            std::memcpy(cyc_bg_layer_history, history, 4);
                            layer_puts.clear();
                            const CycZapper zapper = cyc_zapper;
                            if (how == 0) {
                                // Two catch-ups: the second starts inside the first's stretch.
                                cyc_ppu_catch_up(n / 3 + 1, (int)align);
                                if (n > 1)
                                    cyc_ppu_catch_up(n - n / 3 - 1, (int)align);
                            } else if (how == 1) {
                                cyc_ppu_force_general = 1;
                                cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
                                cyc_ppu_catch_up(n, (int)align);
                                cyc_ppu_force_general = 0;
                            } else {
                                for (uint32_t i = 0; i < n; i++)
                                    step_cycle();
                                cyc_hw.cycles -= n;
                            }
                            Result r{take(), layer_puts, {}, cyc_zapper};
                            std::memcpy(r.history, cyc_bg_layer_history, 4);
                            cyc_zapper = zapper;
                            return r;
                        };
                        const uint64_t bulk = cyc_ppu_stats.blank_bulk;
                        const Result fast = run(0);
                        if (n == 400) {
                            EXPECT_GT(cyc_ppu_stats.blank_bulk, bulk);
                        }
                        for (int how : {1, 2}) {
                            const Result other = run(how);
                            expect_same(fast.s, other.s, how == 1 ? "general path" : "full cycles");
                            EXPECT_TRUE(fast.puts == other.puts);
                            EXPECT_EQ(std::memcmp(fast.history, other.history, 4), 0);
                            EXPECT_EQ(std::memcmp(&fast.zapper, &other.zapper, sizeof fast.zapper), 0);
                        }
                        if (v == PALETTE_LAYER && n == 400 && at.line < 230) {
                            EXPECT_GT(fast.puts.size(), 100u);
                        }
                        tear_down();
                    }
                }
                restore(position);
            }
        }
    }
}

// PAL's OAM refresh lines (265-310) evaluate sprites whatever the switches,
// with secondary OAM full: the overflow search's first byte in range sets the
// overflow (8x16 sprites reach lines 265-270), and the ninth sprite's bytes
// move the address on. Catch-ups of one cycle to most of a line from the
// clear, the first evaluation dots and the middle, on OAM contents whose
// hit falls on an entry's first byte, a misaligned byte whose fourth byte
// is in range too, the last byte before the wrap and a ninth sprite across
// it, and on none, against the general path and full cycles.
TEST(SchedBlank, PalRefreshEvaluationMatchesTheGeneralPath)
{
    struct Oam {
        const char *what;
        uint8_t addr; // the OAM address at the start
        void (*fill)(uint8_t *oam);
    };
    const Oam oams[] = {
        {"every byte $FF", 0, [](uint8_t *o) { std::memset(o, 0xFF, 256); }},
        {"x ^ $5A", 1,
         [](uint8_t *o) {
             for (int i = 0; i < 256; i++)
                 o[i] = (uint8_t)(i ^ 0x5A);
         }},
        {"x ^ $5A off an entry", 0x9E,
         [](uint8_t *o) {
             for (int i = 0; i < 256; i++)
                 o[i] = (uint8_t)(i ^ 0x5A);
         }},
        {"the last byte", 0,
         [](uint8_t *o) {
             std::memset(o, 0, 256);
             o[255] = 0xFF;
         }},
        {"a ninth sprite across the wrap", 0,
         [](uint8_t *o) {
             std::memset(o, 0, 256);
             o[0xFA] = 0xFF;
             o[0xFD] = 0xFE;
             o[0x00] = 0xFC;
         }},
        {"none in range", 3, [](uint8_t *o) { std::memset(o, 0xF0, 256); }},
        {"scattered", 0x41,
         [](uint8_t *o) {
             uint32_t x = 12345;
             for (int i = 0; i < 256; i++) {
                 x = x * 1103515245u + 12345u;
                 o[i] = (uint8_t)((x >> 16) % 4 ? x >> 20 : 0xF8 | (x >> 24 & 7));
             }
         }},
    };
    struct Start {
        unsigned line, dot;
    };
    const Start starts[] = {{264, 300}, {265, 1},  {265, 60}, {265, 64},  {265, 66}, {265, 130},
                            {266, 200}, {268, 62}, {270, 65}, {270, 251}, {271, 61}};
    const uint32_t lengths[] = {1, 6, 31, 90};
    // With rendering on, the pre-render line's tiles too (the evaluation's
    // sprite row from line 311's low byte).
    const Start rendering[] = {{311, 0}, {311, 60}, {311, 101}, {311, 200}};
    const struct {
        uint8_t tall, mask;
        unsigned phase;
    } modes[] = {{0x20, 0x00, 0}, {0x20, 0x00, 3}, {0x00, 0x00, 1}, {0x20, 0x1E, 2}};
    for (const auto &[tall, mask, phase] : modes) {
        ASSERT_TRUE(boot_blank(0, phase, 1));
        cyc_ppu_write_register(0x2000, tall);
        cyc_ppu_write_register(0x2001, mask);
        for (const Start &at : mask ? std::span<const Start>(rendering) : std::span<const Start>(starts)) {
            ASSERT_TRUE(step_to(at.line, at.dot));
            const Snapshot position = take();
            for (const Oam &o : oams) {
                for (uint32_t n : lengths) {
                    SCOPED_TRACE(std::string(tall ? "8x16" : "8x8") + (mask ? ", rendering" : "") + ", phase " +
                                 std::to_string(phase) + ", line " + std::to_string(at.line) + " dot " +
                                 std::to_string(at.dot) + ", " + o.what + ", cycles " + std::to_string(n));
                    restore(position);
                    o.fill(cyc_ppu.oam);
                    cyc_ppu.oam_addr = o.addr;
                    cyc_ppu_sched.oam_values_known = 0;
                    const Snapshot start = take();
                    // Each cycle moves the phase on by one.
                    const unsigned at_phase = cyc_region.phase;
                    auto run = [&](int how) {
                        restore(start);
                        if (how == 0) {
                            cyc_ppu_catch_up(n / 3 + 1, (int)at_phase);
                            if (n > 1)
                                cyc_ppu_catch_up(n - n / 3 - 1, (int)((at_phase + n / 3 + 1) % 5));
                        } else if (how == 1) {
                            cyc_ppu_force_general = 1;
                            cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
                            cyc_ppu_catch_up(n, (int)at_phase);
                            cyc_ppu_force_general = 0;
                        } else {
                            for (uint32_t i = 0; i < n; i++)
                                step_cycle();
                            cyc_hw.cycles -= n;
                        }
                        cyc_region.phase = (uint8_t)at_phase;
                        return take();
                    };
                    const uint64_t dots = cyc_ppu_stats.short_dots;
                    const Snapshot fast = run(0);
                    if (n == 90) {
                        EXPECT_GT(cyc_ppu_stats.short_dots, dots);
                    }
                    expect_same(fast, run(1), "general path");
                    expect_same(fast, run(2), "full cycles");
                }
            }
            restore(position);
        }
    }
    cyc_machine_set_region(0);
}

} // namespace
