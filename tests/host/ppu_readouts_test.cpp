// PPU read-outs on the scroll and sprite fixtures, the CHR and nametable
// mappings, the two drawers, and a picture rebuilt from the read-outs alone
// that equals the PPU's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../machine/ppu_test_machine.h"
#include "ppu_readouts.h"

namespace
{

bool boot_fixture(const char *name)
{
    if (!ppu_test_load_fixture(name))
        return false;
    ppu_test_power_on(0);
    return true;
}

TEST(PpuReadouts, ScrollFixtureLinesReportTheProgramsScroll)
{
    ASSERT_TRUE(boot_fixture("ppu_scroll"));
    ppu_test_run_frames(4);
    int wrapped_lines = 0;
    for (int frame = 0; frame < 30; frame++) {
        ppu_test_run_frames(1);
        // The NMI of this frame has not run yet: RAM holds the scroll the
        // picture was drawn with, in the second nametable ($81).
        const uint8_t *ram = cyc_machine_cpu_ram();
        const int sx = ram[0], sy = ram[1];
        for (int line = 0; line < 240; line++) {
            int fine = -1;
            ASSERT_EQ(256 + sx, cyc_ppu_line_scroll_x(line, &fine)) << "frame " << frame << " line " << line;
            ASSERT_EQ(sx & 7, fine);
            ASSERT_EQ(sy + line, cyc_ppu_line_scroll_y(line)) << "frame " << frame << " line " << line;
            wrapped_lines += sy + line >= 240;
            ASSERT_EQ(0, cyc_ppu_line_bg_table(line));
            ASSERT_EQ(0, cyc_ppu_line_sprite_table(line));
            ASSERT_EQ(0, cyc_ppu_line_tall_sprites(line));
            ASSERT_EQ(0x0A, cyc_ppu_line_mask(line));
        }
    }
    EXPECT_GT(wrapped_lines, 0) << "no line crossed into the lower nametable";
}

TEST(PpuReadouts, SpriteFixtureLinesReportTablesAndMask)
{
    ASSERT_TRUE(boot_fixture("ppu_sprites"));
    ppu_test_run_frames(8);
    bool seen[2][2] = {};
    for (int frame = 0; frame < 40; frame++) {
        ppu_test_run_frames(1);
        const uint8_t *ram = cyc_machine_cpu_ram();
        const int counter = ram[0], sx = ram[1];
        const int tall = (counter & 8) != 0, mask = (counter & 0x10) ? 0x18 : 0x1E;
        seen[tall][mask == 0x18] = true;
        for (int line : {0, 100, 239}) {
            ASSERT_EQ(tall, cyc_ppu_line_tall_sprites(line)) << frame;
            ASSERT_EQ(mask, cyc_ppu_line_mask(line)) << frame;
            ASSERT_EQ(sx, cyc_ppu_line_scroll_x(line, nullptr)) << frame;
            ASSERT_EQ(line, cyc_ppu_line_scroll_y(line)) << frame;
        }
    }
    EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

TEST(PpuReadouts, LineRecordsAndClamping)
{
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(1)));
    ppu_test_power_on(0);
    // v = fine Y 5, vertical nametable, coarse Y 3, coarse X 2; fine X 3.
    cyc_ppu_lines[0] = {(uint16_t)(5 << 12 | 1 << 11 | 3 << 5 | 2), (uint16_t)(3 | 1 << 12), 0x1E, 0};
    cyc_ppu_lines[239] = {(uint16_t)(1 << 10), (uint16_t)(7 | 1 << 11 | 1 << 13), 0xE4, 0};
    const struct {
        int line;
        int x, fine, y, bg, spr, tall, mask;
    } cases[] = {
        {0, 3, 3, 3 * 8 + 5 + 240, 0x1000, 0, 0, 0x1E},
        {-5, 3, 3, 3 * 8 + 5 + 240, 0x1000, 0, 0, 0x1E},
        {239, 496 + 7 - 256, 7, 0, 0, 0x1000, 1, 0xE4},
        {300, 496 + 7 - 256, 7, 0, 0, 0x1000, 1, 0xE4},
    };
    for (const auto &c : cases) {
        int fine = -1;
        EXPECT_EQ(c.x, cyc_ppu_line_scroll_x(c.line, &fine)) << c.line;
        EXPECT_EQ(c.fine, fine);
        EXPECT_EQ(c.y, cyc_ppu_line_scroll_y(c.line));
        EXPECT_EQ(c.bg, cyc_ppu_line_bg_table(c.line));
        EXPECT_EQ(c.spr, cyc_ppu_line_sprite_table(c.line));
        EXPECT_EQ(c.tall, cyc_ppu_line_tall_sprites(c.line));
        EXPECT_EQ(c.mask, cyc_ppu_line_mask(c.line));
    }
    // Coarse X 0 in the left nametable: the prefetch started 16 pixels left.
    cyc_ppu_lines[10] = {0, 2, 0, 0};
    EXPECT_EQ(498, cyc_ppu_line_scroll_x(10, nullptr));
}

TEST(PpuReadouts, ChrAndNametableMapping)
{
    // CHR ROM: an offset past the end reads 0.
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(1)));
    ppu_test_power_on(0);
    EXPECT_EQ(cyc_cart.chr_data[0x1C05], cyc_ppu_chr_read(0x1C05));
    cyc_cart.chr_off[7] = 8192;
    EXPECT_EQ(0, cyc_ppu_chr_read(0x1C05));
    // CHR RAM: the same offset wraps.
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(0)));
    ppu_test_power_on(0);
    uint32_t size = 0;
    uint8_t *chr = cyc_machine_chr_ram(&size);
    ASSERT_EQ(8192u, size);
    for (uint32_t i = 0; i < size; i++)
        chr[i] = (uint8_t)(i * 3 + 1);
    cyc_cart.chr_off[7] = 8192;
    EXPECT_EQ(chr[5], cyc_ppu_chr_read(0x1C05));
    EXPECT_EQ(chr[0x0405], cyc_ppu_chr_read(0x0405));

    uint8_t *nt = cyc_machine_nametable_ram(&size);
    ASSERT_EQ(2048u, size);
    nt[0x005] = 0xA0;
    nt[0x405] = 0xB1;
    const struct {
        uint8_t mirroring;
        uint8_t at2000, at2400, at2800, at2C00;
    } mirrors[] = {{0, 0xA0, 0xA0, 0xB1, 0xB1},
                   {1, 0xA0, 0xB1, 0xA0, 0xB1},
                   {2, 0xA0, 0xA0, 0xA0, 0xA0},
                   {3, 0xB1, 0xB1, 0xB1, 0xB1}};
    for (const auto &m : mirrors) {
        cyc_cart.mirroring = m.mirroring;
        EXPECT_EQ(m.at2000, cyc_ppu_nametable_read(0x2005)) << (int)m.mirroring;
        EXPECT_EQ(m.at2400, cyc_ppu_nametable_read(0x2405));
        EXPECT_EQ(m.at2800, cyc_ppu_nametable_read(0x2805));
        EXPECT_EQ(m.at2C00, cyc_ppu_nametable_read(0x2C05));
    }
    // Four-screen RAM: 12 bits index all four pages.
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(1, 0x08)));
    ppu_test_power_on(0);
    nt = cyc_machine_nametable_ram(&size);
    ASSERT_EQ(4096u, size);
    nt[0xC05] = 0x5C;
    EXPECT_EQ(0x5C, cyc_ppu_nametable_read(0x2C05));
    EXPECT_EQ(0x5C, cyc_ppu_nametable_read(0x3C05));

    // Palette entries and colours under the emphasis in force.
    uint8_t *pal = cyc_machine_palette_ram();
    pal[5] = 0x16;
    EXPECT_EQ(0x16, cyc_ppu_palette_entry(37));
    cyc_ppu.emphasis = 5;
    EXPECT_EQ(cyc_ppu_palette[5 * 64 + 0x16], cyc_ppu_palette_argb(5));
    EXPECT_EQ(cyc_ppu_palette[5 * 64 + 0x21], cyc_ppu_colour_argb(0x61));
    cyc_ppu.emphasis = 0;
}

// Boards that map pattern addresses or nametables themselves, after some
// frames of their fixtures: every read-out byte is the one the PPU reads
// through its data port (rendering off, the board's banks as they stand).
TEST(PpuReadouts, BoardMappedChrAndNametablesAreThePpusOwnBytes)
{
    // TxSROM: each nametable quarter follows bit 7 of a CHR bank; below the
    // fixture's split the upper quarters show page 1, which the header's
    // vertical mirroring would not give for $2000.
    ASSERT_TRUE(boot_fixture("txsrom_chr"));
    ppu_test_run_frames(12);
    std::vector<uint8_t> read_out(0x1000);
    for (uint16_t a = 0; a < 0x1000; a++)
        read_out[a] = cyc_ppu_nametable_read((uint16_t)(0x2000 + a));
    uint32_t size = 0;
    const uint8_t *nt = cyc_machine_nametable_ram(&size);
    int unlike_mirroring = 0;
    for (uint16_t a = 0; a < 0x1000; a++)
        unlike_mirroring += read_out[a] != nt[(a & 0x400) | (a & 0x3FF)];
    EXPECT_GT(unlike_mirroring, 0);
    ppu_test_port_write(0x2001, 0);
    for (uint16_t a = 0; a < 0x1000; a++)
        ASSERT_EQ(ppu_test_vram_read((uint16_t)(0x2000 + a)), read_out[a]) << std::hex << 0x2000 + a;

    // MMC5 with 8 x 16 sprites: outside the frame, pattern reads use the
    // set written last (sprite set $5120-$5127 or background set
    // $5128-$512B).
    ASSERT_TRUE(boot_fixture("mmc5_sprites"));
    ppu_test_run_frames(12);
    ppu_test_port_write(0x2001, 0);
    std::vector<uint8_t> sets[2];
    for (uint8_t bg_last : {0, 1}) {
        cyc_cart.chr_bg_last = bg_last;
        for (uint16_t a = 0; a < 0x2000; a++)
            sets[bg_last].push_back(cyc_ppu_chr_read(a));
        for (uint16_t a = 0; a < 0x2000; a++)
            ASSERT_EQ(ppu_test_vram_read(a), sets[bg_last][a]) << std::hex << a << " bg_last " << (int)bg_last;
    }
    EXPECT_NE(sets[0], sets[1]);
}

// An 8 KB CHR RAM machine whose every line shows sprites and backgrounds.
void boot_drawing_machine()
{
    ASSERT_TRUE(ppu_test_load(ppu_test_nrom_image(0)));
    ppu_test_power_on(0);
    for (CycPpuLine &l : cyc_ppu_lines)
        l = {0, 0, 0x1E, 0};
    uint8_t *pal = cyc_machine_palette_ram();
    for (int i = 0; i < 32; i++)
        pal[i] = (uint8_t)(0x11 + i % 12);
    uint8_t *oam = cyc_machine_oam();
    memset(oam, 0xFF, 256);
}

void set_tile(uint16_t address, uint8_t plane0, uint8_t plane1)
{
    uint32_t size;
    uint8_t *chr = cyc_machine_chr_ram(&size);
    for (int r = 0; r < 8; r++) {
        chr[address + r] = plane0;
        chr[address + r + 8] = plane1;
    }
}

uint32_t colour(int entry)
{
    return cyc_ppu_palette[0x11 + entry % 12];
}

// The lines and columns of a picture that are not 0.
struct Drawn {
    int first_line = 999, last_line = -1, first_x = 999, last_x = -1, count = 0;
};
Drawn drawn(const std::vector<uint32_t> &p)
{
    Drawn d;
    for (int i = 0; i < 256 * 240; i++)
        if (p[i]) {
            d.first_line = std::min(d.first_line, i / 256);
            d.last_line = std::max(d.last_line, i / 256);
            d.first_x = std::min(d.first_x, i % 256);
            d.last_x = std::max(d.last_x, i % 256);
            d.count++;
        }
    return d;
}

TEST(PpuReadouts, SpriteDrawing)
{
    boot_drawing_machine();
    set_tile(0x0010, 0xFF, 0x00); // tile 1: value 1 everywhere
    set_tile(0x1020, 0xFF, 0x00); // 8 x 16 tile 3: value 1 on top
    set_tile(0x1030, 0x00, 0xFF); // and value 2 below
    set_tile(0x0020, 0xF0, 0x00); // tile 2: left half only
    uint8_t *oam = cyc_machine_oam();
    std::vector<uint32_t> p(256 * 240);
    auto draw = [&](const uint8_t *bg = nullptr, CycSpriteFilter filter = nullptr, void *user = nullptr) {
        std::fill(p.begin(), p.end(), 0);
        cyc_ppu_draw_sprites(p.data(), 256, 240, 0, bg, filter, user);
        return drawn(p);
    };

    // Y 238 draws its first row on line 239 only; Y 239 is not drawn.
    const uint8_t low[8] = {238, 1, 0, 10, 239, 1, 0, 40};
    memcpy(oam, low, 8);
    Drawn d = draw();
    EXPECT_EQ(239, d.first_line);
    EXPECT_EQ(239, d.last_line);
    EXPECT_EQ(10, d.first_x);
    EXPECT_EQ(17, d.last_x);
    EXPECT_EQ(colour(17), p[239 * 256 + 10]);

    // 8 x 16, tile 3: $1020 on top, $1030 below; flipped vertically the
    // other way round.
    memset(oam, 0xFF, 256);
    for (CycPpuLine &l : cyc_ppu_lines)
        l.scroll = 1 << 13;
    const uint8_t tall[8] = {49, 3, 0x01, 100, 49, 3, 0x81, 120};
    memcpy(oam, tall, 8);
    d = draw();
    EXPECT_EQ(50, d.first_line);
    EXPECT_EQ(65, d.last_line);
    EXPECT_EQ(colour(21), p[50 * 256 + 100]); // value 1, palette 1: entry 21
    EXPECT_EQ(colour(22), p[65 * 256 + 100]);
    EXPECT_EQ(colour(22), p[50 * 256 + 120]);
    EXPECT_EQ(colour(21), p[65 * 256 + 120]);

    // The left column follows each line's mask bit 2, and sprites are off
    // on a line whose mask bit 4 is clear.
    for (CycPpuLine &l : cyc_ppu_lines)
        l.scroll = 0;
    memset(oam, 0xFF, 256);
    const uint8_t left[8] = {9, 1, 0, 4, 99, 2, 0x40, 0};
    memcpy(oam, left, 8);
    cyc_ppu_lines[12].mask = 0x1A;
    cyc_ppu_lines[100].mask = 0x0E;
    draw();
    EXPECT_EQ(colour(17), p[10 * 256 + 4]);
    EXPECT_EQ(0u, p[12 * 256 + 7]);
    EXPECT_EQ(colour(17), p[12 * 256 + 8]);
    EXPECT_EQ(0, std::count_if(p.begin() + 100 * 256, p.begin() + 108 * 256, [](uint32_t c) { return c != 0; }));

    // Horizontal flip, priority behind an opaque background, lower index on
    // top, and a filter that skips or moves sprites.
    cyc_ppu_lines[12].mask = cyc_ppu_lines[100].mask = 0x1E;
    memset(oam, 0xFF, 256);
    const uint8_t order[12] = {19, 2, 0x41, 50, 19, 1, 0x22, 48, 59, 1, 0, 0};
    memcpy(oam, order, 12);
    std::vector<uint8_t> bg(256 * 240, 0);
    bg[20 * 256 + 49] = 1;
    bg[20 * 256 + 54] = 1;
    draw(bg.data());
    EXPECT_EQ(colour(25), p[20 * 256 + 48]); // sprite 1 alone
    EXPECT_EQ(0u, p[20 * 256 + 49]);         // sprite 1 behind the background
    EXPECT_EQ(colour(25), p[20 * 256 + 53]); // sprite 1 where sprite 0 is clear
    EXPECT_EQ(colour(21), p[20 * 256 + 54]); // sprite 0 (flipped) over sprite 1 and the background
    auto filter = [](int index, int x, int first_line, int *dst_x, void *user) {
        ((std::vector<int> *)user)->push_back(index * 1000 + x * 10 + first_line % 10);
        *dst_x += 100;
        return index != 1 ? 1 : 0;
    };
    std::vector<int> calls;
    d = draw(nullptr, filter, &calls);
    EXPECT_EQ((std::vector<int>{2 * 1000 + 0 + 0, 1 * 1000 + 480 + 0, 0 * 1000 + 500 + 0}), calls);
    EXPECT_EQ(0u, p[20 * 256 + 48]);
    EXPECT_EQ(colour(21), p[20 * 256 + 154]);
    EXPECT_EQ(colour(17), p[60 * 256 + 100]);
}

TEST(PpuReadouts, TileDrawing)
{
    boot_drawing_machine();
    uint32_t size;
    uint8_t *chr = cyc_machine_chr_ram(&size);
    // Tile 5 at $1050: row r has plane 0 = bit (7 - r), plane 1 = $01.
    for (int r = 0; r < 8; r++) {
        chr[0x1050 + r] = (uint8_t)(0x80 >> r);
        chr[0x1058 + r] = 0x01;
    }
    std::vector<uint32_t> p(16 * 16, 0);
    std::vector<uint8_t> skip(16 * 16, 0), mask(16 * 16, 0);
    skip[0 * 16 + 7] = 1;
    cyc_ppu_draw_tile(p.data(), 16, 16, 0, 0, 0x1050, 2, 0, nullptr, mask.data());
    EXPECT_EQ(colour(9), p[0 * 16 + 0]); // value 1, palette 2
    EXPECT_EQ(colour(10), p[0 * 16 + 7]);
    EXPECT_EQ(colour(11), p[7 * 16 + 7]);
    EXPECT_EQ(0u, p[0 * 16 + 1]);
    EXPECT_EQ(1, mask[0 * 16 + 0]);
    EXPECT_EQ(0, mask[0 * 16 + 1]);
    EXPECT_EQ(15, std::count(mask.begin(), mask.end(), 1));

    // Both flips and the skip mask.
    std::fill(p.begin(), p.end(), 0);
    skip[0] = 1;
    cyc_ppu_draw_tile(p.data(), 16, 16, 0, 0, 0x1050, 0, CYC_TILE_FLIP_H | CYC_TILE_FLIP_V | CYC_TILE_SKIP_MASK,
                      skip.data(), nullptr);
    EXPECT_EQ(0u, p[0]);                 // row 7 flipped has value 3 here: skipped
    EXPECT_EQ(colour(1), p[1 * 16 + 1]); // row 6 flipped: plane 0 bit 1
    EXPECT_EQ(colour(2), p[7 * 16 + 0]); // row 0 flipped: plane 1 at the left
    EXPECT_EQ(colour(1), p[7 * 16 + 7]); // and plane 0 bit 7 at the right
    // Without the flag the skip mask is not looked at.
    cyc_ppu_draw_tile(p.data(), 16, 16, 0, 0, 0x1050, 0, CYC_TILE_FLIP_H | CYC_TILE_FLIP_V, skip.data(), nullptr);
    EXPECT_EQ(colour(3), p[0]);
    // A tile hanging over the bottom right corner keeps to the picture.
    std::fill(p.begin(), p.end(), 0);
    cyc_ppu_draw_tile(p.data(), 16, 16, 12, 10, 0x1050, 0, 0, nullptr, nullptr);
    EXPECT_EQ(colour(1), p[13 * 16 + 15]);
    EXPECT_EQ(4, std::count_if(p.begin(), p.end(), [](uint32_t c) { return c != 0; }));
    // A background tile is drawn in the left column whatever the mask says.
    cyc_ppu_lines[0].mask = 0;
    std::fill(p.begin(), p.end(), 0);
    cyc_ppu_draw_tile(p.data(), 16, 16, 0, 0, 0x1050, 0, 0, nullptr, nullptr);
    EXPECT_NE(0u, p[0]);
}

// The picture of the last frame made from the read-outs alone: the
// backdrop, the background tiles at the line-0 scroll, the left column as
// each line's mask says, then the sprites over the drawn mask.
std::vector<uint32_t> rebuild(std::vector<uint8_t> *opaque)
{
    std::vector<uint32_t> p(256 * 240, cyc_ppu_palette_argb(0));
    opaque->assign(256 * 240, 0);
    const int sx = cyc_ppu_line_scroll_x(0, nullptr), sy = cyc_ppu_line_scroll_y(0);
    const int table = cyc_ppu_line_bg_table(0);
    for (int ty = 0; ty <= 30; ty++) {
        for (int tx = 0; tx <= 32; tx++) {
            const int wx = ((sx & ~7) + tx * 8) & 511, wy = ((sy & ~7) + ty * 8) % 480;
            const int nt = wx / 256 + 2 * (wy / 240), col = wx % 256 / 8, row = wy % 240 / 8;
            const uint16_t base = (uint16_t)(0x2000 + nt * 0x400);
            const uint8_t name = cyc_ppu_nametable_read((uint16_t)(base + row * 32 + col));
            const uint8_t attr = cyc_ppu_nametable_read((uint16_t)(base + 0x3C0 + row / 4 * 8 + col / 4));
            const int palette = attr >> (((row & 2) << 1) | (col & 2)) & 3;
            cyc_ppu_draw_tile(p.data(), 256, 240, tx * 8 - (sx & 7), ty * 8 - (sy & 7), (uint16_t)(table + name * 16),
                              palette, 0, nullptr, opaque->data());
        }
    }
    for (int line = 0; line < 240; line++) {
        if (cyc_ppu_line_mask(line) & 0x02)
            continue;
        for (int x = 0; x < 8; x++) {
            p[line * 256 + x] = cyc_ppu_palette_argb(0);
            (*opaque)[line * 256 + x] = 0;
        }
    }
    cyc_ppu_draw_sprites(p.data(), 256, 240, 0, opaque->data(), nullptr, nullptr);
    return p;
}

TEST(PpuReadouts, PictureRebuiltFromTheReadoutsEqualsThePpus)
{
    ASSERT_TRUE(boot_fixture("ppu_sprites"));
    // The fixture puts ten sprites on some lines; moving two of them off
    // screen leaves at most eight on every line, as the drawer assumes. The
    // PPU lets a sprite behind the background hide higher-numbered sprites
    // in front of it, which the drawer does not model, so only the last
    // sprite of the band goes behind the background.
    uint8_t *sprites = cyc_machine_cpu_ram() + 0x200;
    ppu_test_run_frames(6);
    sprites[8 * 4] = sprites[9 * 4] = 0xF0;
    sprites[3 * 4 + 2] &= (uint8_t)~0x20;
    sprites[5 * 4 + 2] &= (uint8_t)~0x20;
    sprites[7 * 4 + 2] |= 0x20;
    ppu_test_run_frames(2);
    int frames_checked = 0;
    bool saw_tall = false, saw_clipped = false;
    for (int frame = 0; frame < 48; frame++) {
        ppu_test_run_frames(1);
        for (int line = 1; line < 240; line++) {
            ASSERT_EQ(cyc_ppu_line_scroll_x(0, nullptr), cyc_ppu_line_scroll_x(line, nullptr));
        }
        saw_tall = saw_tall || cyc_ppu_line_tall_sprites(0);
        saw_clipped = saw_clipped || !(cyc_ppu_line_mask(0) & 0x02);
        // Read-outs and drawers leave the machine as it was.
        const uint64_t state = cyc_diag_state_hash(), memory = cyc_diag_memory_hash();
        std::vector<uint8_t> opaque;
        const std::vector<uint32_t> picture = rebuild(&opaque);
        ASSERT_EQ(state, cyc_diag_state_hash());
        ASSERT_EQ(memory, cyc_diag_memory_hash());

        const uint32_t *ppu = cyc_machine_picture_rgb();
        int differing = 0;
        for (int i = 0; i < 256 * 240; i++)
            differing += picture[i] != ppu[i];
        EXPECT_EQ(0, differing) << "frame " << frame;
        EXPECT_EQ(0, memcmp(opaque.data(), cyc_ppu_bg_opaque_mask(), opaque.size())) << "frame " << frame;
        frames_checked++;
        if (differing)
            break;
    }
    EXPECT_EQ(48, frames_checked);
    EXPECT_TRUE(saw_tall && saw_clipped);
}

} // namespace
