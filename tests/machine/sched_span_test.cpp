// The sprite span of the fast-mode catch-up against short catch-ups of at
// most 7 cycles and against the general path, from one steady-row state with
// the sprite slots set up directly.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "facade_machine.h"
#include "mod_runtime.h"
#include "sched_snapshot.h"

namespace
{

using namespace sched_test;

struct Slot {
    uint8_t x; // X counter at the start of the span; 0xFE: the span length, 0xFD: 3 dots before its end
    uint8_t lo, hi, attr;
};

struct SpanCase {
    const char *what;
    unsigned mapper;
    uint8_t ctrl; // $2000
    uint8_t mask; // $2001
    std::vector<Slot> slots;
    uint8_t has_s0;
    int s0_hit;                    // 1: the span must raise the hit, 0: it must not, -1: either
    std::vector<uint8_t> oam = {}; // the first OAM bytes (the rest hold $F8)
    uint8_t oam_addr = 0;          // $2003 at the span's start
    unsigned chr_banks = 1;        // 8 KB CHR ROM banks, 0 for CHR RAM
};

enum : uint8_t { AT_SPAN_END = 0xFE, NEAR_SPAN_END = 0xFD };

// Boots the case's board with a program that spins on one jump, a striped
// background tile, palette entry i
// holding colour i, and steps whole cycles into the steady row of line 100.
bool boot_steady_row(const SpanCase &c, unsigned align)
{
    FacadeImage img;
    img.mapper = c.mapper;
    img.prg_banks = 2;
    img.chr_banks = c.chr_banks;
    img.program = mmc1_pages_program();
    std::vector<uint8_t> bytes = facade_build(img);
    // Tile 1 in both pattern tables: pixels 1 1 3 3 2 2 0 0 on every row;
    // in a second bank pixels 2 0 1 3 2 0 1 3.
    auto put_tile = [](uint8_t *chr, unsigned bank) {
        for (unsigned table : {0x0000u, 0x1000u}) {
            uint8_t *tile = chr + bank * 8192 + table + 16;
            std::memset(tile, bank ? 0x33 : 0xF0, 8);
            std::memset(tile + 8, bank ? 0x99 : 0x3C, 8);
        }
    };
    for (unsigned bank = 0; bank < c.chr_banks; bank++)
        put_tile(bytes.data() + 16 + 32768, bank);
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return false;
    cyc_machine_power_on(align);
    cyc_machine_reset();
    if (!c.chr_banks)
        put_tile(cyc_cart.chr_data + cyc_cart.chr_ram_offset, 0);
    cyc_run_frame();
    for (int i = 0; i < 32; i++)
        cyc_ppu.palette[i] = (uint8_t)i;
    for (int page = 0; page < 2; page++) {
        std::memset(cyc_ppu.nametable + page * 1024, 1, 960);
        std::memset(cyc_ppu.nametable + page * 1024 + 960, 0xE4, 64);
    }
    std::memset(cyc_ppu.oam, 0xF8, sizeof cyc_ppu.oam);
    std::copy(c.oam.begin(), c.oam.end(), cyc_ppu.oam);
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

// A steady row booted, its sprites moved into range of the row after line,
// and the machine stepped to dots 322-330 of line; OAM's address is the
// case's from there to dot 65 of the next row. False when any step fails.
bool boot_row_edge(const SpanCase &c, unsigned align, unsigned line)
{
    if (!boot_steady_row(c, align))
        return false;
    CycPpu &p = cyc_ppu;
    for (size_t i = 0; i < c.oam.size(); i += 4)
        p.oam[i] = (uint8_t)(p.oam[i] + line + 1 - 100);
    while (p.scanline != line || p.dot < 322)
        step_cycle();
    p.oam_addr = c.oam_addr;
    return p.dot <= 330;
}

// OAM entries (Y, tile, attribute, X) of sprites whose rows r fall on line
// 101: line 100 evaluates and fetches them. One sprite per entry of rows.
std::vector<uint8_t> sprites_on_line_101(std::initializer_list<unsigned> rows, bool odd_tiles)
{
    std::vector<uint8_t> oam;
    unsigned i = 0;
    for (unsigned r : rows) {
        const uint8_t attr[] = {0x00, 0x41, 0x82, 0xC3, 0x20, 0x61};
        oam.insert(oam.end(),
                   {(uint8_t)(100 - r), (uint8_t)((odd_tiles ? 1 : 0) | (i << 2)), attr[i % 6], (uint8_t)(i * 23 + 5)});
        i++;
    }
    return oam;
}

// The rest of OAM (up to 64 entries) out of line 100's range, each with its
// own Y, tile, attribute and X.
std::vector<uint8_t> distinct_rest(std::vector<uint8_t> oam)
{
    for (unsigned i = (unsigned)oam.size() / 4; i < 64; i++)
        oam.insert(oam.end(), {(uint8_t)(130 + i), (uint8_t)(i * 3), (uint8_t)(i & 0xE3), (uint8_t)(i * 5)});
    return oam;
}

TEST(SchedSpan, SpanMatchesShortCatchUpsAndTheGeneralPath)
{
    const std::vector<Slot> eight = {
        {0, 0xA0, 0x60, 0x00},   {3, 0xFF, 0x00, 0x01},   {20, 0x0F, 0xF0, 0x22},  {21, 0xFF, 0xFF, 0x03},
        {100, 0x81, 0x42, 0x40}, {101, 0x7E, 0x7E, 0x21}, {200, 0xC3, 0x3C, 0x02}, {NEAR_SPAN_END, 0xFF, 0xAA, 0x00},
    };
    const SpanCase cases[] = {
        {"no sprites", 0, 0x00, 0x1E, {}, 0, 0},
        {"overlapping slots: the lowest opaque slot wins",
         0,
         0x00,
         0x1E,
         {{40, 0xF0, 0x00, 0x00}, {40, 0x0F, 0xFF, 0x01}, {44, 0xFF, 0xFF, 0x02}},
         0,
         0},
        {"slots inside, ending past and beyond the span",
         0,
         0x00,
         0x1E,
         {{100, 0xFF, 0x0F, 0x00},
          {NEAR_SPAN_END, 0xFF, 0xF0, 0x01},
          {AT_SPAN_END, 0xFF, 0xFF, 0x02},
          {250, 0xFF, 0xFF, 0x03}},
         0,
         0},
        {"sprite-0 hit inside the span", 0, 0x00, 0x1E, {{60, 0xFF, 0x00, 0x00}}, 1, 1},
        {"sprite 0 without the hit flag of the line", 0, 0x00, 0x1E, {{60, 0xFF, 0x00, 0x00}}, 0, 0},
        {"background-priority sprites",
         0,
         0x00,
         0x1E,
         {{30, 0xFF, 0xFF, 0x20}, {31, 0xFF, 0x00, 0x01}, {80, 0x3C, 0xC3, 0x23}},
         1,
         1},
        {"eight slots on the line", 0, 0x00, 0x1E, eight, 1, 1},
        {"sprites switched off: shifters still move", 0, 0x00, 0x0A, eight, 1, 0},
        {"background switched off", 0, 0x00, 0x14, eight, 1, 0},
        {"MMC3: the tile path stamps each fetch with its cycle for the A12 counter", 4, 0x10, 0x1E, eight, 1, 1},
        {"MMC1 4 KB CHR pages, background at $1000", 1, 0x10, 0x1E, eight, 1, 1},
        {"MMC1 4 KB CHR pages, sprites at $1000", 1, 0x08, 0x1E, eight, 1, 1},
        // The evaluation of line 100 inside the span.
        {"ten sprites in range: the overflow search", 0, 0x00, 0x1E, eight, 1, 1,
         sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 1, 5}, false)},
        {"8x16 sprites in range", 0, 0x20, 0x1E, {}, 0, 0, sprites_on_line_101({0, 15, 8, 3, 12, 7, 9, 1, 2}, true)},
        {"evaluation from a misaligned OAM address",
         0,
         0x00,
         0x1E,
         {},
         0,
         0,
         sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 1, 5, 6}, false),
         0x05},
        {"evaluation wrapping past the end of OAM",
         0,
         0x00,
         0x1E,
         {},
         0,
         0,
         sprites_on_line_101({0, 1, 2, 3, 4, 5}, false),
         0xF2},
        {"evaluation past the end of an OAM of distinct entries",
         0,
         0x00,
         0x1E,
         {},
         0,
         0,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5}, false)),
         0xF2},
        {"three sprites in range among distinct entries",
         0,
         0x00,
         0x1E,
         {},
         0,
         0,
         distinct_rest(sprites_on_line_101({0, 3, 5}, false))},
        {"overflow search among distinct entries",
         0,
         0x00,
         0x1E,
         {},
         0,
         0,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 1, 5}, false))},
    };
    for (const SpanCase &c : cases) {
        for (unsigned align = 0; align < 4; align++) {
            SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align));
            ASSERT_TRUE(boot_steady_row(c, align));
            const uint32_t n = (249u - cyc_ppu.dot) / 3;
            const unsigned d = 3 * n;
            ASSERT_GT(n, 7u);
            if (c.mapper == 1) {
                ASSERT_EQ(cyc_cart.ctrl & 0x10, 0x10);
            }
            ASSERT_EQ(cyc_cart.mapper, c.mapper);
            for (size_t s = 0; s < c.slots.size(); s++) {
                Slot slot = c.slots[s];
                if (slot.x == AT_SPAN_END)
                    slot.x = (uint8_t)d;
                if (slot.x == NEAR_SPAN_END)
                    slot.x = (uint8_t)(d - 3);
                cyc_ppu.spr_x[s] = slot.x;
                cyc_ppu.spr_lo[s] = slot.lo;
                cyc_ppu.spr_hi[s] = slot.hi;
                cyc_ppu.spr_attr[s] = slot.attr;
            }
            for (size_t s = c.slots.size(); s < 8; s++)
                cyc_ppu.spr_x[s] = cyc_ppu.spr_lo[s] = cyc_ppu.spr_hi[s] = 0;
            cyc_ppu.cur_has_s0 = c.has_s0;
            cyc_ppu.can_s0hit = 1;
            if (c.oam_addr)
                cyc_ppu.oam_addr = c.oam_addr;
            const Snapshot start = take();

            // The bus counts the caught-up cycles after each catch-up; MMC3's
            // A12 filter stamps fetches from that count.
            auto catch_up = [&](uint32_t k) {
                cyc_ppu_catch_up(k, (int)align);
                cyc_hw.cycles += k;
            };
            const CycPpuStats before = cyc_ppu_stats;
            catch_up(n);
            EXPECT_EQ(cyc_ppu_stats.span_count, before.span_count + 1);
            EXPECT_EQ(cyc_ppu_stats.span_dots, before.span_dots + d);
            EXPECT_EQ(cyc_ppu_stats.raster_span + cyc_ppu_stats.sprite_span,
                      before.raster_span + before.sprite_span + d);
            if (c.s0_hit >= 0) {
                EXPECT_EQ(cyc_ppu.can_s0hit == 0, c.s0_hit == 1);
            }
            if (c.mapper == 0 || c.mapper == 4) {
                EXPECT_GT(cyc_ppu_stats.raster_tiles, before.raster_tiles);
            }
            const Snapshot span = take();

            restore(start);
            for (uint32_t left = n; left;) {
                uint32_t k = left < 7 ? left : 7;
                catch_up(k);
                left -= k;
            }
            EXPECT_EQ(cyc_ppu_stats.span_count, before.span_count + 1);
            expect_same(span, take(), "short catch-ups");

            // Two spans meeting inside the evaluation, at points where it is
            // scanning, copying, searching past eight or past the end of
            // OAM; the first span's end against short catch-ups.
            for (uint32_t first : {n / 2, n / 3, n / 4 + 1, 2 * n / 3, 3 * n / 4, n - 9}) {
                SCOPED_TRACE("two spans, the first " + std::to_string(first) + " cycles");
                restore(start);
                catch_up(first);
                const Snapshot one = take();
                catch_up(n - first);
                expect_same(span, take(), "two spans");
                restore(start);
                for (uint32_t left = first; left;) {
                    uint32_t k = left < 7 ? left : 7;
                    catch_up(k);
                    left -= k;
                }
                expect_same(one, take(), "the first span");
            }

            restore(start);
            cyc_ppu_force_general = 1;
            cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
            catch_up(n);
            cyc_ppu_force_general = 0;
            Snapshot general = take();
            general.sched = span.sched;
            expect_same(span, general, "general path");
        }
    }
}

// Spans that start and end at every fetch step, and a $2001 write, a
// sprite-0 hit and a palette change between two catch-ups in the middle of a
// tile: the tile path runs whole tiles only and steps aside for the dots
// around them, and the results match the general path. The same on MMC1 (its
// bus watch sees every fetch) with the background layer on: the layer's
// pixels and history match too.
TEST(SchedSpan, TilesStepAsideInsideATile)
{
    for (bool mmc1_layer : {false, true}) {
        const SpanCase c = {"tiles", mmc1_layer ? 1u : 0u, 0x00, 0x1E, {}, 1, -1};
        cyc_mod_runtime.bg_layer_on = mmc1_layer ? 1 : 0;
        cyc_mod_runtime.bg_layer_put = mmc1_layer ? record_layer_put : nullptr;
        enum Between { NOTHING, MASK_WRITE, PALETTE, HIT };
        for (unsigned align = 0; align < 4; align += 1) {
            for (unsigned lead = 0; lead < 8; lead++) {
                for (Between between : {NOTHING, MASK_WRITE, PALETTE, HIT}) {
                    SCOPED_TRACE("align " + std::to_string(align) + ", lead " + std::to_string(lead) + ", case " +
                                 std::to_string(between));
                    ASSERT_TRUE(boot_steady_row(c, align));
                    for (unsigned i = 0; i < lead; i++)
                        step_cycle();
                    ASSERT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_RENDER);
                    const uint32_t first = 9 + lead % 3;
                    // Sprite 0 opaque over the second catch-up's first tiles.
                    cyc_ppu.spr_x[0] = (uint8_t)(3 * first + 5);
                    cyc_ppu.spr_lo[0] = 0xFF;
                    cyc_ppu.spr_hi[0] = between == HIT ? 0x00 : 0x0F;
                    cyc_ppu.spr_attr[0] = 0x00;
                    cyc_ppu.cur_has_s0 = 1;
                    cyc_ppu.can_s0hit = 1;
                    const Snapshot start = take();

                    uint8_t history[4];
                    std::memcpy(history, cyc_bg_layer_history, 4);
                    std::vector<LayerPut> puts[2];
                    uint8_t history_after[2][4];
                    auto run = [&](bool general) {
                        restore(start);
                        std::memcpy(cyc_bg_layer_history, history, 4);
                        layer_puts.clear();
                        cyc_ppu_force_general = general ? 1 : 0;
                        if (general)
                            cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
                        cyc_ppu_catch_up(first, (int)align);
                        if (between == MASK_WRITE)
                            cyc_ppu.greyscale ^= 1;
                        if (between == PALETTE)
                            cyc_ppu.palette[1] = 0x2A;
                        uint32_t second = (249u - cyc_ppu.dot) / 3;
                        if (second > 7)
                            cyc_ppu_catch_up(second, (int)align);
                        cyc_ppu_force_general = 0;
                        Snapshot s = take();
                        s.sched.state = 0;
                        puts[general] = layer_puts;
                        std::memcpy(history_after[general], cyc_bg_layer_history, 4);
                        return s;
                    };
                    const uint64_t tiles = cyc_ppu_stats.raster_tiles;
                    Snapshot fast = run(false);
                    EXPECT_GT(cyc_ppu_stats.raster_tiles, tiles);
                    expect_same(fast, run(true), "general path");
                    EXPECT_TRUE(puts[0] == puts[1]);
                    EXPECT_EQ(std::memcmp(history_after[0], history_after[1], 4), 0);
                    if (mmc1_layer) {
                        EXPECT_GT(puts[0].size(), 100u);
                    }
                }
            }
        }
    }
    cyc_mod_runtime.bg_layer_on = 0;
    cyc_mod_runtime.bg_layer_put = nullptr;
}

enum Run { FAST, GENERAL, FULL };

// The state after each catch-up of a chain from `start`, through the
// catch-up, the forced general path or full cycles; `after` runs after each
// catch-up, given its index.
std::vector<Snapshot> run_chain_each(const Snapshot &start, unsigned align, const std::vector<uint32_t> &chain, Run how,
                                     const std::function<void(size_t)> &after)
{
    restore(start);
    cyc_ppu_force_general = how == GENERAL ? 1 : 0;
    if (how == GENERAL)
        cyc_ppu_sched.state = CYC_PPU_SCHED_GENERAL;
    std::vector<Snapshot> states;
    for (uint32_t n : chain) {
        if (how != FULL) {
            cyc_ppu_catch_up(n, (int)align);
        } else {
            for (uint32_t i = 0; i < n; i++)
                step_cycle();
            cyc_hw.cycles -= n;
        }
        states.push_back(take());
        states.back().sched.state = 0;
        if (after)
            after(states.size() - 1);
    }
    cyc_ppu_force_general = 0;
    return states;
}

// The same with `after_first` between the first two catch-ups only.
std::vector<Snapshot> run_chain(const Snapshot &start, unsigned align, const std::vector<uint32_t> &chain, Run how,
                                const std::function<void()> &after_first)
{
    return run_chain_each(start, align, chain, how, [&](size_t i) {
        if (i == 0 && after_first)
            after_first();
    });
}

// The catch-up's chain against the general path's and full cycles' after
// every catch-up; returns the catch-up's states.
std::vector<Snapshot> expect_chain_agrees_each(const Snapshot &start, unsigned align,
                                               const std::vector<uint32_t> &chain,
                                               const std::function<void(size_t)> &after)
{
    const std::vector<Snapshot> fast = run_chain_each(start, align, chain, FAST, after);
    const std::vector<Snapshot> general = run_chain_each(start, align, chain, GENERAL, after);
    const std::vector<Snapshot> full = run_chain_each(start, align, chain, FULL, after);
    for (size_t i = 0; i < fast.size(); i++) {
        SCOPED_TRACE("after catch-up " + std::to_string(i));
        expect_same(fast[i], general[i], "general path");
        expect_same(fast[i], full[i], "full cycles");
    }
    return fast;
}

std::vector<Snapshot> expect_chain_agrees(const Snapshot &start, unsigned align, const std::vector<uint32_t> &chain,
                                          const std::function<void()> &after_first = {})
{
    return expect_chain_agrees_each(start, align, chain, [&](size_t i) {
        if (i == 0 && after_first)
            after_first();
    });
}

// The row edge (the last pixels, the sprite fetches, the next row's first
// tiles) caught up from dots between 249 and 340 across the next row's start,
// the first catch-up ending at varying dots (inside a sprite slot too), with
// sprite 0 hit at the row's end, a $2001 write or a $2006 write between two
// catch-ups: the same as the general path and as full cycles. With sprites on
// the next line: more than eight (the overflow search), 8x16 sprites, and
// sprites fetched from the other pattern table on MMC1 (its bus watch
// switches CHR pages on A12). On line 239 too, whose edge runs into the
// post-render line, and on line 0, whose edge follows the pre-render line's
// on full cycles.
TEST(SchedSpan, RowEdgeMatchesTheGeneralPath)
{
    const SpanCase cases[] = {
        {"no sprites", 0, 0x00, 0x1E, {}, 1, -1},
        {"ten sprites on the next line",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 0, 3}, false)},
        {"8x16 sprites", 0, 0x20, 0x1E, {}, 1, -1, sprites_on_line_101({0, 7, 8, 15, 3, 12, 9}, true)},
        {"8x16 sprites, even tiles", 0, 0x20, 0x1E, {}, 1, -1, sprites_on_line_101({1, 10, 14, 6}, false)},
        {"MMC1, sprites at $1000", 1, 0x08, 0x1E, {}, 1, -1, sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 2}, false)},
        {"MMC1, 8x16 sprites", 1, 0x20, 0x1E, {}, 1, -1, sprites_on_line_101({0, 9, 15, 4, 11}, true)},
    };
    enum Between { NOTHING, MASK_WRITE, ADDRESS_WRITE, HIT };
    for (const SpanCase &c : cases) {
        for (unsigned align = 0; align < 4; align++) {
            for (unsigned start_dot = 249; start_dot <= 340; start_dot += 13) {
                for (Between between : {NOTHING, MASK_WRITE, ADDRESS_WRITE, HIT}) {
                    // Lines 100, 239 (into the post-render line) and 0 (whose
                    // edge is a row's, not the pre-render line's) by turns.
                    const unsigned lines[] = {100, 239, 0};
                    const unsigned line = lines[(start_dot / 13 + between + align) % 3];
                    SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", dot " +
                                 std::to_string(start_dot) + ", case " + std::to_string(between) + ", line " +
                                 std::to_string(line));
                    ASSERT_TRUE(boot_steady_row(c, align));
                    if (line != 100) {
                        for (size_t i = 0; i < c.oam.size(); i += 4)
                            cyc_ppu.oam[i] = (uint8_t)(cyc_ppu.oam[i] + line - 100);
                        while (cyc_ppu.scanline != line)
                            step_cycle();
                    }
                    // Line 239's last start stays on the line.
                    while (cyc_ppu.dot < start_dot && (line == 100 || cyc_ppu.dot + 3 <= 340))
                        step_cycle();
                    cyc_ppu.spr_x[0] = 0;
                    cyc_ppu.spr_lo[0] = between == HIT ? 0xFF : 0x00;
                    cyc_ppu.spr_hi[0] = 0x00;
                    cyc_ppu.cur_has_s0 = 1;
                    cyc_ppu.can_s0hit = 1;
                    const Snapshot start = take();
                    const uint32_t first = 1 + (start_dot / 13 + between) % 6;
                    // The chain ends at varying dots, at a sprite slot's or a
                    // tile's end too.
                    const std::vector<Snapshot> fast = expect_chain_agrees(start, align, {first, 11, 3, 8, 13, 5}, [&] {
                        if (between == MASK_WRITE)
                            cyc_ppu_write_register(0x2001, 0x1F);
                        if (between == ADDRESS_WRITE)
                            cyc_ppu_write_register(0x2006, 0x21);
                    });
                    EXPECT_EQ(fast.back().ppu.scanline, line + 1);
                    if (c.oam.size() >= 8 && line == 100) {
                        // The second sprite on the line was fetched into slot 1.
                        EXPECT_EQ(fast.back().ppu.spr_attr[1], c.oam[6]);
                    }
                }
            }
        }
    }
}

// The pre-render line caught up from dots across the whole line into the
// next frame's first row, on even and odd frames (the skipped dot), with
// sprites the line fetches (the row of line 261's low byte) and on MMC1 with
// 8x16 sprites: the state after each catch-up of a chain is the general
// path's and full cycles'. Rendering is switched off between the first two
// catch-ups on some starts, and on others switched off mid-frame and back on
// there.
TEST(SchedSpan, PreRenderLineMatchesTheGeneralPath)
{
    const SpanCase cases[] = {
        {"no sprites", 0, 0x00, 0x1E, {}, 1, -1},
        {"ten sprites", 0, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 0, 3}, false)},
        {"MMC1, 8x16 sprites", 1, 0x28, 0x1E, {}, 1, -1, sprites_on_line_101({0, 9, 15, 4, 11}, true)},
    };
    for (const SpanCase &c : cases) {
        for (unsigned align = 0; align < 4; align++) {
            for (unsigned frames = 0; frames < 2; frames++) {
                for (unsigned start_dot = 0; start_dot <= 337; start_dot += 37) {
                    enum Toggle { KEEP, OFF, OFF_THEN_ON };
                    const Toggle toggle = (Toggle)((start_dot / 37 + frames + align) % 3);
                    SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", frames " +
                                 std::to_string(frames) + ", dot " + std::to_string(start_dot) + ", toggle " +
                                 std::to_string(toggle));
                    ASSERT_TRUE(boot_steady_row(c, align));
                    // Sprites with Y up to 5 are in range of line 261's fetches.
                    for (size_t i = 0; i < c.oam.size(); i += 4)
                        cyc_ppu.oam[i] = (uint8_t)(cyc_ppu.oam[i] - 95);
                    for (unsigned f = 0; f <= frames; f++) {
                        if (toggle == OFF_THEN_ON && f == frames) {
                            while (cyc_ppu.scanline != 180)
                                step_cycle();
                            cyc_ppu_write_register(0x2001, 0x00);
                        }
                        while (cyc_ppu.scanline != 261)
                            step_cycle();
                        if (f < frames) {
                            while (cyc_ppu.scanline == 261)
                                step_cycle();
                        }
                    }
                    while (cyc_ppu.dot < start_dot)
                        step_cycle();
                    ASSERT_EQ(cyc_ppu.scanline, 261);
                    const Snapshot start = take();
                    // Through the wrap to dot 30 or so of line 0.
                    std::vector<uint32_t> chain;
                    for (uint32_t left = (341 + 30 - cyc_ppu.dot) / 3, i = 0; left;) {
                        const uint32_t parts[] = {1 + start_dot % 5, 11, 3, 30, 8, 13, 5};
                        uint32_t n = parts[i++ % 7];
                        n = n < left ? n : left;
                        chain.push_back(n);
                        left -= n;
                    }
                    const std::vector<Snapshot> fast = expect_chain_agrees(start, align, chain, [&] {
                        if (toggle != KEEP)
                            cyc_ppu_write_register(0x2001, toggle == OFF ? 0x00 : 0x1E);
                    });
                    EXPECT_EQ(fast.back().ppu.scanline, 0);
                }
            }
        }
    }
}

// The row edge's stretches that run in bulk, caught up with a first
// catch-up ending at every dot of the stretch (each start phase, both frame
// parities), then a $2003, $2005 or $2001 write, then catch-ups on: the
// pre-render line's whole tiles (dots 1-256), where line 239 evaluated
// sprite 0 and more than eight sprites, so that the flags' clear at dot 1,
// the evaluation's restart at dots 65 and 66 and the shifts of the slots
// fetched for line 240 show; and a row's line end into the next row's start
// (dots 320 to 20), with sprites on the next row and on MMC1 the background
// at $1000 (A12 rises at dot 0); and the sprite slots (dots 250 to 330),
// with sprites flipped and more than eight on the next row, and on MMC1 8x16
// sprites of which some fetch odd tiles (A12 rises in their slots only).
// Against the general path and full cycles.
TEST(SchedSpan, EdgeStretchesEndingAtEveryDotMatchTheGeneralPath)
{
    std::vector<uint8_t> line_239;
    for (unsigned i = 0; i < 10; i++)
        line_239.insert(line_239.end(), {(uint8_t)(236 - i % 4), (uint8_t)(i * 5), (uint8_t)(i * 0x41), (uint8_t)(i * 7)});
    const std::vector<uint8_t> line_101 = sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 0, 3}, false);
    // Slots 2 and 5 fetch odd tiles: MMC1's watch sees A12 rise there only.
    std::vector<uint8_t> slots_8x16 = sprites_on_line_101({0, 9, 15, 4, 11, 6, 13}, false);
    slots_8x16[4 * 2 + 1] |= 1;
    slots_8x16[4 * 5 + 1] |= 1;
    struct Stretch {
        SpanCase c;
        unsigned line, first_dot; // where the first catch-up starts
        unsigned end_dots;        // the first catch-up's end dots from there
    };
    const Stretch stretches[] = {
        {{"pre-render line", 0, 0x00, 0x1E, {}, 1, -1, line_239}, 261, 0, 258},
        {{"pre-render line, MMC1, 8x16 sprites", 1, 0x28, 0x1E, {}, 1, -1, line_239}, 261, 0, 258},
        {{"line end", 0, 0x00, 0x1E, {}, 1, -1, line_101}, 100, 320, 42},
        {{"line end, MMC1, background at $1000", 1, 0x30, 0x1E, {}, 1, -1, line_101}, 100, 320, 42},
        {{"sprite slots", 0, 0x00, 0x1E, {}, 1, -1, line_101}, 100, 250, 78},
        {{"sprite slots, MMC1, 8x16 sprites with odd and even tiles", 1, 0x20, 0x1E, {}, 1, -1, slots_8x16}, 100, 250, 78},
    };
    for (const Stretch &st : stretches) {
        const SpanCase &c = st.c;
        bool phases[3] = {};
        for (unsigned align = 0; align < 4; align++) {
            // Both frame parities; a frame whose parity is flipped ahead of it
            // is a dot longer or shorter, which gives the third start phase.
            for (unsigned run = 0; run < 4; run++) {
                const unsigned frames = run == 3 ? 1 : run & 1;
                ASSERT_TRUE(boot_steady_row(c, align));
                if (run >= 2)
                    cyc_ppu.odd_frame ^= 1;
                for (unsigned f = 0; f <= frames; f++) {
                    while (cyc_ppu.scanline != st.line || cyc_ppu.dot < st.first_dot)
                        step_cycle();
                    if (f < frames) {
                        while (cyc_ppu.scanline == st.line)
                            step_cycle();
                    }
                }
                const unsigned offset = cyc_ppu.dot - st.first_dot;
                ASSERT_LE(offset, 2u);
                phases[offset] = true;
                const Snapshot start = take();
                for (uint32_t n = 1; offset + 3 * n <= st.end_dots; n++) {
                    SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", run " +
                                 std::to_string(run) + ", first catch-up to dot " +
                                 std::to_string(st.first_dot + offset + 3 * n));
                    const std::vector<Snapshot> fast = expect_chain_agrees(start, align, {n, 5, 30}, [&] {
                        if (n % 3 == 0)
                            cyc_ppu_write_register(0x2003, 0x41);
                        else if (n % 3 == 1)
                            cyc_ppu_write_register(0x2005, 0x13);
                        else
                            cyc_ppu_write_register(0x2001, c.mask);
                    });
                    if (st.line == 261) {
                        EXPECT_EQ(fast[0].ppu.overflow, 0);
                    }
                }
            }
        }
        for (unsigned d = 0; d < 3; d++)
            EXPECT_TRUE(phases[d]) << c.what << ": no start at dot " << st.first_dot + d;
    }
}

// Vertical blank with rendering on caught up from the post-render line into
// the pre-render line: the idle path runs across the line starts, stops
// before vertical blank's first dot and before the odd-frame toggle, and
// passes the line the frame runner waits for. The first catch-up ends at
// each dot around line 240's end; a $2002 read or a $2007 write between the
// first two catch-ups. The same as the general path and full cycles.
TEST(SchedSpan, VerticalBlankAcrossLineStartsMatchesTheGeneralPath)
{
    enum Between { NOTHING, STATUS_READ, DATA_WRITE };
    const SpanCase c = {"vertical blank", 0, 0x00, 0x1E, {}, 1, -1};
    for (unsigned align = 0; align < 4; align++) {
        for (unsigned frames = 0; frames < 2; frames++) {
            for (unsigned end = 330; end <= 349; end++) {
                const Between between = (Between)((end + align) % 3);
                const int32_t wait_line = end % 2 ? 250 : -1;
                SCOPED_TRACE("align " + std::to_string(align) + ", frames " + std::to_string(frames) +
                             ", first ending near line 240 dot " + std::to_string(end) + ", case " +
                             std::to_string(between) + ", wait line " + std::to_string(wait_line));
                ASSERT_TRUE(boot_steady_row(c, align));
                for (unsigned f = 0; f < frames; f++) {
                    while (cyc_ppu.scanline != 0)
                        step_cycle();
                    while (cyc_ppu.scanline == 0)
                        step_cycle();
                }
                while (cyc_ppu.scanline != 240 || cyc_ppu.dot < 20)
                    step_cycle();
                ASSERT_EQ(cyc_ppu_sched.state, CYC_PPU_SCHED_IDLE);
                // The first catch-up's last first half-dot lands on `end`
                // or up to two dots before it.
                const uint32_t first = (end - cyc_ppu.dot) / 3;
                const uint32_t rest = (21u * 341 + 20 - (cyc_ppu.dot + 3 * first)) / 3;
                const std::vector<uint32_t> chain = {first, 2, 1, 700, 3, rest - 706};
                cyc_line_callback_scanline = wait_line;
                const Snapshot start = take();
                bool reached[2];
                for (bool general : {false, true}) {
                    cyc_cpu.line_pending = 0;
                    run_chain(start, align, chain, general ? GENERAL : FAST, {});
                    reached[general] = cyc_cpu.line_pending != 0;
                }
                EXPECT_EQ(reached[0], wait_line >= 0);
                EXPECT_EQ(reached[1], reached[0]);
                const std::vector<Snapshot> fast = expect_chain_agrees(start, align, chain, [&] {
                    // Both accesses clock the PPU inside their cycle and move
                    // the next one's access point; a cycle more puts it back.
                    if (between == STATUS_READ)
                        cyc_cpu_read_data(0x2002, 0);
                    if (between == DATA_WRITE)
                        cyc_cpu_write_data(0x2007, 0x5A, 0);
                    if (between != NOTHING)
                        step_cycle();
                });
                cyc_line_callback_scanline = -1;
                EXPECT_EQ(fast.back().ppu.scanline, 261);
                EXPECT_EQ(fast.back().ppu.odd_frame, start.ppu.odd_frame ^ 1);
            }
        }
    }
}

// Steady rows end to end (the span from dot 0 to dot 256, the edge between)
// from line 100 into line 102, the first catch-up ending next to the edge:
// sprites at X 0-7 and 248-255 on line 101 with the left-column switches on
// and off, sprite 0 hitting in the first or the last tile or showing only at
// dot 256 (no hit there), and the mask, the scroll or the address written
// between the first two catch-ups: the same as the general path and as full
// cycles, the line log too.
TEST(SchedSpan, RowsEndToEndMatchTheGeneralPath)
{
    struct RowCase {
        const char *what;
        uint8_t mask;
        uint8_t fine_x;
        uint8_t s0_x;
        int s0_hit; // on line 101 without a write: 1 hit, 0 none
    };
    const RowCase cases[] = {
        {"left column on, sprite 0 in the first tile", 0x1E, 0, 2, 1},
        {"left column off, sprite 0 from X 4: the hit at X 8", 0x18, 0, 4, 1},
        {"background left column only, sprite 0 at X 0", 0x1A, 0, 0, 0},
        {"sprite left column only, sprite 0 at X 1", 0x1C, 3, 1, 0},
        {"sprite 0 in the last tile", 0x1E, 0, 250, 1},
        {"sprite 0 only at dot 256: no hit", 0x1E, 2, 255, 0},
    };
    enum Between { NOTHING, LEFT_SWITCH, OFF, SCROLL, ADDRESS };
    for (const RowCase &rc : cases) {
        // Sprite 0 and sprites at X 0-7 and 248-255, all on line 101.
        std::vector<uint8_t> oam = {100, 1, 0x00, rc.s0_x};
        const uint8_t xs[] = {0, 5, 7, 248, 252, 255};
        const uint8_t attrs[] = {0x01, 0x20, 0x42, 0x23, 0x80, 0x61};
        for (unsigned i = 0; i < 6; i++)
            oam.insert(oam.end(), {100, 1, attrs[i], xs[i]});
        const SpanCase c = {rc.what, 0, 0x00, rc.mask, {}, 1, -1, oam};
        for (unsigned align = 0; align < 4; align++) {
            for (unsigned target : {244u, 251u, 256u, 262u, 343u, 349u}) {
                for (Between between : {NOTHING, LEFT_SWITCH, OFF, SCROLL, ADDRESS}) {
                    if (between != NOTHING && (target + between + align) % 3)
                        continue;
                    SCOPED_TRACE(std::string(rc.what) + ", align " + std::to_string(align) + ", to dot " +
                                 std::to_string(target) + ", case " + std::to_string(between));
                    ASSERT_TRUE(boot_steady_row(c, align));
                    cyc_ppu.fine_x = rc.fine_x;
                    const Snapshot start = take();
                    const uint32_t first = (target - cyc_ppu.dot) / 3;
                    const uint64_t spans = cyc_ppu_stats.span_count;
                    const std::vector<Snapshot> fast =
                        expect_chain_agrees(start, align, {first, 1, 2, 95, 17, 90}, [&] {
                            if (between == LEFT_SWITCH)
                                cyc_ppu_write_register(0x2001, rc.mask ^ 0x06);
                            if (between == OFF)
                                cyc_ppu_write_register(0x2001, 0x00);
                            if (between == SCROLL) {
                                cyc_ppu_write_register(0x2005, 0x0D);
                                cyc_ppu_write_register(0x2005, 0x00);
                            }
                            if (between == ADDRESS)
                                cyc_ppu_write_register(0x2006, 0x21);
                        });
                    EXPECT_EQ(fast.back().ppu.scanline, 102);
                    if (between == NOTHING) {
                        EXPECT_GT(cyc_ppu_stats.span_count, spans);
                        EXPECT_EQ(fast.back().ppu.s0hit, rc.s0_hit);
                    }
                }
            }
        }
    }
}

// The eight sprite slots of a row edge caught up in one catch-up from dots
// 249-256 into the next row: the same as the general path and full cycles,
// with 0 to 8 sprites and the overflow search on the next line, flips, 8x16
// sprites, a board whose fetches go through the bus access, MMC1 whose bus
// watch stays quiet (sprites at $0000) or switches CHR pages on A12 (sprites
// at $1000, 8x16 tiles with bit 0 set) or the next row's tiles (the
// background at $1000), a Zapper that sees the row's last pixels, on lines
// 100 and 239 and the pre-render line. Two starts set secondary OAM's
// address at dot 256 to the middle of it, and to full.
TEST(SchedSpan, SpriteRegionMatchesTheGeneralPath)
{
    struct RegionCase {
        SpanCase c;
        bool whole;          // the slots run as one step
        bool zapper = false; // a Zapper aimed at the row's last pixels
    };
    const RegionCase cases[] = {
        {{"no sprites", 0, 0x00, 0x1E, {}, 1, -1}, true},
        {{"one sprite", 0, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({3}, false)}, true},
        {{"four sprites, flipped", 0, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({0, 7, 2, 5}, true)}, true},
        {{"eight sprites, at $1000", 0, 0x08, 0x1E, {}, 1, -1, sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7}, false)},
         true},
        {{"ten sprites: the overflow",
          0,
          0x00,
          0x1E,
          {},
          1,
          -1,
          distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 0, 3}, false))},
         true},
        {{"8x16 sprites", 0, 0x20, 0x1E, {}, 1, -1, sprites_on_line_101({0, 7, 8, 15, 3, 12, 9}, true)}, true},
        {{"GxROM: banked CHR read as plain memory", 66, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({0, 4, 6}, true)},
         true},
        {{"MMC1, quiet watch", 1, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({0, 1, 2, 3, 4, 5}, true)}, true},
        {{"MMC1, 8x16 even tiles, empty slots fetch tile $FF",
          1,
          0x20,
          0x1E,
          {},
          1,
          -1,
          sprites_on_line_101({1, 10, 14, 6}, false)},
         false},
        {{"MMC1, sprites at $1000", 1, 0x08, 0x1E, {}, 1, -1, sprites_on_line_101({0, 2, 4}, false)}, false},
        {{"MMC1, 8x16 odd tiles", 1, 0x20, 0x1E, {}, 1, -1, sprites_on_line_101({0, 9, 15}, true)}, false},
        {{"MMC1, background at $1000: the next row's tiles watched",
          1,
          0x10,
          0x1E,
          {},
          1,
          -1,
          sprites_on_line_101({0, 3, 6}, true)},
         false},
        {{"a Zapper", 0, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({0, 7, 2}, true)}, true, true},
    };
    enum Start { LINE_100, LINE_239, PRE_RENDER, OAM2_MIDDLE, OAM2_FULL };
    for (const RegionCase &rc : cases) {
        const SpanCase &c = rc.c;
        for (unsigned align = 0; align < 4; align++) {
            for (Start start : {LINE_100, LINE_239, PRE_RENDER, OAM2_MIDDLE, OAM2_FULL}) {
                SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", start " +
                             std::to_string(start));
                ASSERT_TRUE(boot_steady_row(c, align));
                CycPpu &p = cyc_ppu;
                // The row whose edge runs, and the sprites moved to its next line.
                unsigned line = start == LINE_239 ? 239 : start == PRE_RENDER ? 261 : 100;
                const bool poke = start == OAM2_MIDDLE || start == OAM2_FULL;
                for (;;) {
                    while (p.scanline != line || p.dot < 240)
                        step_cycle();
                    // The poking starts need a catch-up ending at dot 256.
                    if (!poke || (256 - p.dot) % 3 == 0)
                        break;
                    line++;
                }
                const int shift = line == 261 ? -95 : (int)line - 100;
                for (size_t i = 0; i < c.oam.size(); i += 4)
                    p.oam[i] = (uint8_t)(p.oam[i] + shift);
                // Sprite 0 of the row about to show its last pixels.
                p.spr_x[0] = (uint8_t)(p.dot < 250 ? 250 - p.dot : 0);
                p.spr_lo[0] = 0xFF;
                p.cur_has_s0 = 1;
                p.can_s0hit = 1;
                if (rc.zapper) {
                    // Slot 0 shows palette 1 in front of the background on
                    // every line (line 239's row would hold an empty slot:
                    // attribute $FF, behind the background, colour $1D, too
                    // dark for the Zapper).
                    p.spr_hi[0] = 0x00;
                    p.spr_attr[0] = 0x01;
                    cyc_zapper_set_port(1);
                    cyc_zapper_set(254, line, 0);
                }
                const Snapshot from = take();
                const std::vector<uint32_t> chain = {poke ? (256u - p.dot) / 3 : 1u, 33, 5, 8};
                const auto at_256 = [&] {
                    if (!poke)
                        return;
                    ASSERT_EQ(p.dot, 256);
                    p.oam2_reset = 0;
                    p.oam2_addr = start == OAM2_MIDDLE ? 5 : 6;
                    p.oam2_full = start == OAM2_FULL;
                    p.oam2[0] = 0x03; // an odd tile for reads past the end
                };
                const uint64_t regions = cyc_ppu_stats.sprite_regions;
                run_chain(from, align, chain, FAST, at_256);
                EXPECT_EQ(cyc_ppu_stats.sprite_regions - regions, rc.whole ? 1u : 0u);
                const std::vector<Snapshot> fast = expect_chain_agrees(from, align, chain, at_256);
                EXPECT_EQ(fast.back().ppu.scanline, line == 261 ? 0 : line + 1);
                if (rc.zapper) {
                    // Light from the row's last pixels on a visible line;
                    // the pre-render line shows no picture.
                    if (line < 240)
                        EXPECT_GT(fast.back().zapper.light_deadline, fast.back().zapper.light_clock);
                    else
                        EXPECT_EQ(fast.back().zapper.light_deadline, 0u);
                }
                cyc_zapper_set_port(0);
            }
        }
    }
}

// The sprite side of a steady row run ahead of its span (the clear and the
// evaluation as whole dot pairs, with the restarts of dots 1, 63, 65 and 255
// inside them) caught up from the row before's edge in short catch-ups that
// end at every dot of dots 0-40 and 240-262, in catch-ups of 24-30 dots
// across dots 63-66, and in one catch-up over the whole next row start: the
// same as the general path and full cycles, with 0, 1, 8 and 10 sprites in
// range, 8x16 sprites, and OAM's address at dot 65 misaligned or near OAM's
// end (the evaluation wraps past it).
TEST(SchedSpan, RowSpriteStepsMatchTheGeneralPath)
{
    const SpanCase cases[] = {
        {"no sprites", 0, 0x00, 0x1E, {}, 1, -1},
        {"one sprite", 0, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({3}, false)},
        {"eight sprites", 0, 0x00, 0x1E, {}, 1, -1, sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7}, false)},
        {"ten sprites: the overflow",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 0, 3}, false))},
        {"8x16 sprites", 0, 0x20, 0x1E, {}, 1, -1, sprites_on_line_101({0, 7, 8, 15, 3, 12, 9, 1, 14}, true)},
        {"OAM address $05 at dot 65",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 1, 5, 6}, false),
         0x05},
        {"OAM address $F2 at dot 65: the evaluation wraps",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5}, false)),
         0xF2},
    };
    for (const SpanCase &c : cases) {
        for (unsigned align = 0; align < 4; align++) {
            // Three rows: each starts the chain at another dot residue.
            for (unsigned line = 100; line < 103; line++) {
                SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", line " +
                             std::to_string(line));
                ASSERT_TRUE(boot_row_edge(c, align, line));
                CycPpu &p = cyc_ppu;
                const Snapshot start = take();
                // Catch-ups of 1-3 cycles to dot 40 or so of the next row,
                // three of 8-10 across dots 63-66, one to dot 240 or so, 1-3
                // again to dot 262 or so, then one into the row after.
                std::vector<uint32_t> chain;
                int dot = (int)p.dot - 341;
                const uint32_t small[] = {1, 2, 1, 3, 1, 1, 2};
                for (unsigned i = 0; dot < 40; i++) {
                    chain.push_back(small[i % 7]);
                    dot += 3 * (int)chain.back();
                }
                for (uint32_t n : {8u, 10u, 9u}) {
                    chain.push_back(n);
                    dot += 3 * (int)n;
                }
                chain.push_back((uint32_t)(240 - dot) / 3);
                dot += 3 * (int)chain.back();
                for (unsigned i = 0; dot < 262; i++) {
                    chain.push_back(small[(i + 3) % 7]);
                    dot += 3 * (int)chain.back();
                }
                chain.push_back((341 + 80 - (uint32_t)dot) / 3);
                const std::vector<Snapshot> fast = expect_chain_agrees(start, align, chain);
                EXPECT_EQ(fast.back().ppu.scanline, line + 2);
                if (c.oam.size() >= 40 && !c.oam_addr) {
                    EXPECT_EQ(fast.back().ppu.overflow, 1);
                }
                if (c.oam.size() >= 8 && !c.oam_addr) {
                    // The second sprite in range was fetched into slot 1.
                    EXPECT_EQ(fast.back().ppu.spr_attr[1], c.oam[6]);
                }
            }
        }
    }
}

// OAM with entry i replaced.
std::vector<uint8_t> with_entry(std::vector<uint8_t> oam, unsigned i, std::initializer_list<uint8_t> entry)
{
    std::copy(entry.begin(), entry.end(), oam.begin() + 4 * i);
    return oam;
}

// A row's whole sprite side (dots 1-256) run ahead in one step, from the
// catch-up over the row start: the same as the general path and full cycles
// with every OAM entry distinct, 0-7 sprites in range (the clear, the copies
// and the wrapped pairs in closed form), 8 and 10 (the overflow search with
// its diagonal steps), 8x16 sprites, entry 63 in range, OAM's address at dot
// 65 aligned past entry 0, near the end, or misaligned; the row after starts
// in a catch-up ending mid-row. Rendering is also switched off and back on
// just before the row (OAM corruption pending at its start) and during the
// row before's evaluation.
TEST(SchedSpan, WholeRowSpriteStepsMatchTheGeneralPath)
{
    const SpanCase cases[] = {
        {"no sprites", 0, 0x00, 0x1E, {}, 1, -1, distinct_rest({})},
        {"one sprite", 0, 0x00, 0x1E, {}, 1, -1, distinct_rest(sprites_on_line_101({3}, false))},
        {"seven sprites", 0, 0x00, 0x1E, {}, 1, -1, distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6}, false))},
        {"eight sprites",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7}, false))},
        {"ten sprites: the overflow",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 0, 3}, false))},
        {"seven 8x16 sprites",
         0,
         0x20,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 7, 8, 15, 3, 12, 9}, true))},
        {"entry 63 in range",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         with_entry(distinct_rest(sprites_on_line_101({2, 5}, false)), 63, {96, 0x11, 0x22, 0x33})},
        {"OAM address $14 at dot 65",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 1, 2, 3, 4, 5, 6, 7, 1, 5}, false)),
         0x14},
        {"OAM address $F8 at dot 65, entry 63 in range",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         with_entry(distinct_rest(sprites_on_line_101({1, 2}, false)), 63, {99, 0x44, 0x01, 0x55}),
         0xF8},
        {"OAM address $07 at dot 65",
         0,
         0x00,
         0x1E,
         {},
         1,
         -1,
         distinct_rest(sprites_on_line_101({0, 1, 2, 6}, false)),
         0x07},
    };
    enum Toggle { KEEP, OFF_BEFORE_ROW, OFF_IN_EVALUATION };
    for (const SpanCase &c : cases) {
        for (unsigned align = 0; align < 4; align++) {
            for (unsigned line = 100; line < 103; line++) {
                for (Toggle toggle : {KEEP, OFF_BEFORE_ROW, OFF_IN_EVALUATION}) {
                    SCOPED_TRACE(std::string(c.what) + ", align " + std::to_string(align) + ", line " +
                                 std::to_string(line) + ", toggle " + std::to_string(toggle));
                    ASSERT_TRUE(boot_row_edge(c, align, line));
                    CycPpu &p = cyc_ppu;
                    const Snapshot start = take();
                    const int dot = (int)p.dot - 341;
                    // One catch-up over the next row's start to dot 254-256
                    // (the rows start at three dot residues), one to dot 262
                    // or so, then one to dot 215 or so of the row after
                    // (from its dot 0), one into the next.
                    std::vector<uint32_t> chain = {(uint32_t)(256 - dot) / 3, 2, 100, 60};
                    std::function<void(size_t)> after;
                    if (toggle == OFF_BEFORE_ROW) {
                        // Off at dot 325 or so, on again 3-9 dots later.
                        chain = {1, 1 + line % 3, (uint32_t)(256 - dot - 3 * (2 + line % 3)) / 3, 2, 100, 60};
                        after = [](size_t i) {
                            if (i < 2)
                                cyc_ppu_write_register(0x2001, i == 0 ? 0x00 : 0x1E);
                        };
                    } else if (toggle == OFF_IN_EVALUATION) {
                        // Off at dot 150 or so of the next row, on 6 dots
                        // later; the row after whole.
                        chain = {(uint32_t)(150 - dot) / 3, 2, 100, 100, 60};
                        after = [](size_t i) {
                            if (i < 2)
                                cyc_ppu_write_register(0x2001, i == 0 ? 0x00 : 0x1E);
                        };
                    }
                    // Nine entries in range from entry 0 raise the overflow.
                    unsigned leading = 0;
                    while (leading < 64 && (uint8_t)(line + 1 - p.oam[4 * leading]) < 8)
                        leading++;
                    const std::vector<Snapshot> fast = expect_chain_agrees_each(start, align, chain, after);
                    if (leading >= 9 && !c.oam_addr && toggle == KEEP) {
                        EXPECT_EQ(fast[0].ppu.overflow, 1);
                    }
                }
            }
        }
    }
}

} // namespace

namespace
{

// Whole tiles of a span and of the next row's start against the general path
// and full cycles, from dot 9-19 of a row into the next, the catch-ups ending
// where a tile ends: at every fine X, with slots in front of and behind the
// background (sprite 0 behind it, its hit in the last pixels of a tile), with
// the open-bus decay expiring inside a span tile and inside one of the next
// row's tiles, on boards whose fetches go through the bus access or feed a
// bus watch, and with the background layer on: its pixels and history match
// too. The shifters start from mixed bits, so that the first whole tile's
// attribute bits differ from pixel to pixel, and the palette is scrambled;
// every fine X runs with the colours looked up by SSSE3 shuffles (where the
// CPU has them) and by the plain lookup. Rows of runs of one tile and of a
// blank tile, of every length and phase, broken by single tiles, show that
// the planes a run shares with the tile before and the pixels it repeats or
// leaves transparent are those of its own tiles.
TEST(SchedSpan, WholeTilesMatchTheGeneralPath)
{
    enum Content {
        UNIFORM, // tile 1 everywhere
        VARIED,  // every tile its own pattern and attribute, coarse X wrapping inside the run
        RUNS,    // as VARIED, the names in runs of one tile or of blank tile 0 (1-19 tiles long)
    };
    struct TileCase {
        const char *what;
        unsigned mapper;
        uint8_t ctrl, mask;
        bool layer;
        Content content = UNIFORM;
    };
    const TileCase cases[] = {
        {"NROM", 0, 0x00, 0x1E, false},
        {"greyscale and emphasis", 0, 0x00, 0xBF, false},
        {"GxROM: fetches through the bus access", 66, 0x00, 0x1E, false},
        {"MMC1, background at $1000, the background layer", 1, 0x10, 0x1E, true},
        {"NROM, varied tiles across the page wrap", 0, 0x00, 0x1E, false, VARIED},
        {"MMC1, background at $1000, varied tiles across the page wrap", 1, 0x10, 0x1E, false, VARIED},
        {"NROM, runs of one tile and of a blank tile", 0, 0x00, 0x1E, false, RUNS},
        {"MMC1, sprites at $1000, runs of one tile and of a blank tile", 1, 0x08, 0x1E, false, RUNS},
        {"NROM, runs of tiles, the background off, greyscale and emphasis", 0, 0x00, 0xF7, false, RUNS},
    };
    const uint8_t has_shuffle = cyc_ppu_tile_shuffle;
    for (const TileCase &tc : cases) {
        const SpanCase c = {tc.what, tc.mapper, tc.ctrl, tc.mask, {}, 1, -1};
        cyc_mod_runtime.bg_layer_on = tc.layer ? 1 : 0;
        cyc_mod_runtime.bg_layer_put = tc.layer ? record_layer_put : nullptr;
        // Runs 0-7 with the shuffles, 8-15 with the plain lookup.
        for (unsigned run = 0; run < 16; run++) {
            const unsigned fine_x = run % 8;
            cyc_ppu_tile_shuffle = run < 8 ? has_shuffle : 0;
            for (unsigned align = 0; align < 4; align++) {
                SCOPED_TRACE(std::string(tc.what) + (cyc_ppu_tile_shuffle ? ", shuffles" : ", plain lookup") +
                             ", fine X " + std::to_string(fine_x) + ", align " + std::to_string(align));
                ASSERT_TRUE(boot_steady_row(c, align));
                // A row whose start dot takes residue fine_x % 3: the catch-ups
                // then end at other tile ends.
                CycPpu &p = cyc_ppu;
                while (p.dot % 3 != fine_x % 3) {
                    const unsigned line = p.scanline;
                    while (p.scanline == line || p.dot < 9 || cyc_ppu_sched.state != CYC_PPU_SCHED_RENDER)
                        step_cycle();
                    ASSERT_LT(p.dot, 20);
                }
                p.fine_x = (uint8_t)fine_x;
                // The first catch-up ends with the whole dots of the tile
                // ending at dot `tile_end`, the second where one of the next
                // row's first tiles ends, where the dot's residue allows.
                const unsigned lead = align <= 1 ? 1 : 0;
                const unsigned dot = p.dot;
                const unsigned r = (dot + 3 - lead) % 3;
                unsigned tile_end = 248;
                while (tile_end % 3 != r)
                    tile_end -= 8;
                const unsigned next_end = r == 0 ? 336 : r == 1 ? 328 : 0;
                const std::vector<uint32_t> chain = {(tile_end + lead - dot) / 3,
                                                     next_end ? (next_end - tile_end) / 3 : 34, 40};
                const unsigned row = p.scanline;
                // Sprite 0 behind the background from the last tile's sixth
                // pixel: the hit at its pixel 5, 6 or 7 (fine X 1 and 2).
                const Slot slots[] = {
                    {(uint8_t)(tile_end - 3 - dot), 0xFF, 0x00, 0x20},
                    {21, 0x0F, 0xF0, 0x21},
                    {60, 0xAA, 0x55, 0x02},
                    {61, 0xFF, 0xFF, 0x23},
                    {90, 0x3C, 0xC3, 0x20},
                    {(uint8_t)(130 + fine_x), 0x81, 0x7E, 0x01},
                    {200, 0xFF, 0x00, 0x22},
                    {235, 0x00, 0xFF, 0x03},
                };
                for (unsigned s = 0; s < 8; s++) {
                    p.spr_x[s] = slots[s].x;
                    p.spr_lo[s] = slots[s].lo;
                    p.spr_hi[s] = slots[s].hi;
                    p.spr_attr[s] = slots[s].attr;
                }
                p.cur_has_s0 = 1;
                p.can_s0hit = 1;
                // Palette entries whose colours share no pattern with their
                // index.
                for (unsigned i = 0; i < 32; i++)
                    p.palette[i] = (uint8_t)((i * 41 + 7) & 0x3F);
                p.bg_lo = (uint16_t)(0x5A3C ^ (fine_x * 0x1111));
                p.bg_hi = (uint16_t)(0xC396 + fine_x * 0x0707);
                p.attr_lo = (uint16_t)(0x69A5 ^ (align << 5));
                p.attr_hi = (uint16_t)(0x3C5A + fine_x * 0x0B0B);
                if (tc.content != UNIFORM) {
                    // Both pattern tables, both nametable pages and their
                    // attributes from one mixing sequence; the run starts at
                    // coarse X 19 of the second page and wraps into the first,
                    // on a coarse Y in the attributes' upper or lower half.
                    uint32_t mix = 0x9E3779B9u * (fine_x + 1) + align + (tc.content == RUNS ? 0x51ED27u : 0);
                    const auto next = [&mix] {
                        mix = mix * 1664525u + 1013904223u;
                        return (uint8_t)(mix >> 24);
                    };
                    uint8_t *chr = cyc_cart.chr_data;
                    for (unsigned i = 0; i < 8192; i++)
                        chr[i] = next();
                    for (unsigned i = 0; i < 2048; i++)
                        cyc_ppu.nametable[i] = next();
                    if (tc.content == RUNS) {
                        // Tile 0 blank in both tables, tile 2 with its low
                        // plane only; the names from tiles 0-3, so that a run
                        // often follows a tile of its own number.
                        for (unsigned table : {0x0000u, 0x1000u}) {
                            std::memset(chr + table, 0, 16);
                            std::memset(chr + table + 0x28, 0, 8);
                        }
                        for (unsigned page = 0; page < 2; page++) {
                            for (unsigned i = 0; i < 960;) {
                                const uint8_t tile = next() % 3 ? next() & 3 : 0;
                                const unsigned length = 1 + next() % (tile ? 9 : 19);
                                for (unsigned k = 0; k < length && i < 960; k++)
                                    cyc_ppu.nametable[page * 1024 + i++] = tile;
                            }
                        }
                    }
                    const unsigned coarse_y = fine_x & 1 ? 14 : 13;
                    p.v = (uint16_t)((p.v & 0x7000) | coarse_y << 5 | 0x0400 | 19);
                }
                // Bit 0 expires inside the span, bit 7 inside dots 321-336.
                p.io_bus = 0x81;
                p.io_decay_deadline[0] = p.io_decay_clock + 40 + 5 * fine_x + align;
                p.io_decay_deadline[7] = p.io_decay_clock + (321 - dot) + (2 * fine_x + align) % 16;
                p.io_decay_next = p.io_decay_deadline[0];
                const Snapshot start = take();
                const uint8_t history[4] = {1, 2, 3, 4};

                std::vector<Snapshot> after[3];
                std::vector<LayerPut> puts[3];
                uint8_t history_after[3][4];
                const uint64_t tiles = cyc_ppu_stats.raster_tiles;
                for (auto how : {FAST, GENERAL, FULL}) {
                    std::memcpy(cyc_bg_layer_history, history, 4);
                    layer_puts.clear();
                    after[how] = run_chain(start, align, chain, how, {});
                    puts[how] = layer_puts;
                    std::memcpy(history_after[how], cyc_bg_layer_history, 4);
                    if (how == FAST) {
                        EXPECT_GT(cyc_ppu_stats.raster_tiles, tiles);
                    }
                }
                for (auto how : {GENERAL, FULL}) {
                    SCOPED_TRACE(how == GENERAL ? "general path" : "full cycles");
                    for (size_t i = 0; i < chain.size(); i++)
                        expect_same(after[FAST][i], after[how][i], "after a catch-up");
                    EXPECT_TRUE(puts[FAST] == puts[how]);
                    EXPECT_EQ(std::memcmp(history_after[FAST], history_after[how], 4), 0);
                }
                EXPECT_EQ(after[FAST][0].ppu.dot, tile_end + lead);
                if (tc.content == UNIFORM) {
                    EXPECT_EQ(after[FAST][0].ppu.can_s0hit, 0);
                }
                if (next_end) {
                    EXPECT_EQ(after[FAST][1].ppu.dot, next_end + lead);
                }
                EXPECT_EQ(after[FAST].back().ppu.scanline, row + 1);
                EXPECT_EQ(after[FAST].back().ppu.io_bus, 0);
                EXPECT_EQ(after[FAST][0].ppu.io_bus, 0x80);
                if (tc.layer) {
                    EXPECT_GT(puts[FAST].size(), 200u);
                }
            }
        }
    }
    cyc_ppu_tile_shuffle = has_shuffle;
    cyc_mod_runtime.bg_layer_on = 0;
    cyc_mod_runtime.bg_layer_put = nullptr;
}

// A run of whole tiles reads the palette, the nametable pages and the pattern
// pages once (the pages kept from run to run while the mapping stays): a CHR
// bank switch (CNROM), a one-screen page switch (AxROM) or
// a palette write between two catch-ups shows from the next tile on, as on
// the general path and with full cycles, at every alignment; the switch
// changes the picture.
TEST(SchedSpan, WholeTilesFollowSwitchesBetweenCatchUps)
{
    struct SwitchCase {
        const char *what;
        unsigned mapper, chr_banks;
        std::function<void()> change;
    };
    const SwitchCase cases[] = {
        {"CNROM: CHR bank 1", 3, 2, [] { cyc_cart_write(0x8000, 1); }},
        {"AxROM: the second nametable page", 7, 0, [] { cyc_cart_write(0x8000, 0x10); }},
        {"a palette write", 0, 1, [] { cyc_ppu.palette[3] = 0x21; }},
    };
    for (const SwitchCase &sc : cases) {
        SpanCase c = {sc.what, sc.mapper, 0x00, 0x1E, {}, 1, -1};
        c.chr_banks = sc.chr_banks;
        for (unsigned align = 0; align < 4; align++) {
            SCOPED_TRACE(std::string(sc.what) + ", align " + std::to_string(align));
            ASSERT_TRUE(boot_steady_row(c, align));
            if (sc.mapper != 0)
                cyc_cart_write(0x8000, 0);
            // The second nametable page: tile 0 (blank) with other attributes.
            std::memset(cyc_ppu.nametable + 1024, 0, 960);
            std::memset(cyc_ppu.nametable + 1024 + 960, 0x1B, 64);
            for (unsigned s = 0; s < 8; s++)
                cyc_ppu.spr_x[s] = 0xFF;
            const Snapshot start = take();
            const std::vector<uint32_t> chain = {20, 40};
            const uint64_t tiles = cyc_ppu_stats.raster_tiles;
            const std::vector<Snapshot> fast = expect_chain_agrees(start, align, chain, sc.change);
            EXPECT_GT(cyc_ppu_stats.raster_tiles, tiles);
            const std::vector<Snapshot> unchanged = run_chain(start, align, chain, FAST, {});
            EXPECT_FALSE(fast.back().picture == unchanged.back().picture);
            EXPECT_LT(fast.back().ppu.dot, 250);
        }
    }
}
} // namespace
