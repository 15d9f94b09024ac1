// The machine facade: power-on fill and phases, peek without side effects,
// memory views, extra scanlines, region, PRG hash cache and the small
// converters.
#include <gtest/gtest.h>

#include "facade_machine.h"

namespace
{

// Boots small cartridges and checks what the facade reports against the machine's own global
// records, often after setting those records by hand. The fixture clears the RAM fill mode and the
// two ROM flags on both sides of a test, since they are globals that would leak into the next one.
// A region choice waits for the next power-on, and booting an image includes one, so a choice made
// before a boot takes effect in it. Tests that check refusals first store a telling value, then
// confirm that it is still there. The audio test at the end runs without the fixture.
struct FacadeTest : ::testing::Test {
    void SetUp() override
    {
        cyc_cpu.ram_init = 0;
        cyc_cpu.live_rom = 0;
        cyc_cpu.rom_replaced = 0;
    }
    void TearDown() override
    {
        cyc_cpu.ram_init = 0;
        cyc_cpu.live_rom = 0;
        cyc_cpu.rom_replaced = 0;
        // The choice outlives power-ons, so a test that left PAL selected would hand it to the
        // next boot.
        cyc_machine_set_region(0);
    }
};

TEST_F(FacadeTest, PowerOnFillsRamByTheInitMode)
{
    // The second 16 bytes are the first 16 inverted. The 32 bytes repeat 64 times over the 2 KB.
    const uint8_t pattern[32] = {0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F,
                                 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F,
                                 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0xF0};
    ASSERT_TRUE(facade_boot({}));
    // Fetched once and used after later power-ons too, so the RAM has to stay at the same address.
    const uint8_t *ram = cyc_machine_cpu_ram();
    for (int i = 0; i < 2048; i++)
        ASSERT_EQ(pattern[i % 32], ram[i]) << "byte " << i;

    const struct {
        uint32_t mode;
        uint8_t fill;
    } fills[] = {{1, 0x00}, {2, 0xFF}};
    for (const auto &f : fills) {
        // The mode is read at power-on, so it's set before the call.
        cyc_cpu.ram_init = f.mode;
        cyc_machine_power_on(0);
        for (int i = 0; i < 2048; i++)
            ASSERT_EQ(f.fill, ram[i]) << "mode " << f.mode << " byte " << i;
    }
}

TEST_F(FacadeTest, PowerOnClearsPerRunSettingsAndKeepsTheNextRegion)
{
    // Mapper 1 because extra scanlines are refused on mapper 0. Everything set up to the cycle
    // count is there to be cleared by the power-on.
    ASSERT_TRUE(facade_boot({.mapper = 1}));
    ASSERT_TRUE(cyc_machine_set_extra_scanlines(20));
    ASSERT_TRUE(cyc_zapper_set_port(2));
    cyc_event_log(CYC_EV_VIDEO, 1, 2);
    cyc_trace_hash = 5;
    cyc_hw.cycles = 1234;

    ASSERT_TRUE(cyc_machine_set_region(1));
    EXPECT_EQ(0u, cyc_machine_region()); // only at the next power-on
    cyc_machine_power_on(7);
    EXPECT_EQ(1u, cyc_machine_region());
    EXPECT_EQ(2u, cyc_region.phase); // 7 mod 5
    EXPECT_EQ(3u, cyc_hw.align);     // 7 & 3
    EXPECT_EQ(0u, cyc_machine_extra_scanlines());
    EXPECT_EQ(0u, cyc_zapper.port);
    EXPECT_EQ(-1, cyc_zapper.x);
    EXPECT_EQ(0u, cyc_event_ring_count());
    EXPECT_EQ(0u, cyc_trace_hash);
    EXPECT_EQ(0u, cyc_hw.cycles);
    EXPECT_EQ(1u, cyc_hw.tick);
    // PAL: 26601712.5 Hz / 16. A frame is 312 lines * 341 dots / 3.2 = 33247.5 CPU cycles, or
    // about 20.0 ms.
    EXPECT_DOUBLE_EQ(1662607.03125, cyc_machine_cpu_hz());
    EXPECT_DOUBLE_EQ(0.019997208826311463, cyc_machine_frame_seconds());

    // The next region survives power-ons until it is set again.
    cyc_machine_power_on(0);
    EXPECT_EQ(1u, cyc_machine_region());
    // Refused as no known region, and the pending choice has to be set to 0 explicitly afterwards.
    EXPECT_FALSE(cyc_machine_set_region(2));
    ASSERT_TRUE(cyc_machine_set_region(0));
    cyc_machine_power_on(0);
    EXPECT_EQ(0u, cyc_machine_region());
    EXPECT_DOUBLE_EQ(1789772.6666666667, cyc_machine_cpu_hz());
    // NTSC: 262 * 341 = 89342 dots, less half a dot because every other frame is one dot shorter.
    // 89341.5 / 3 = 29780.5 CPU cycles at 1789772.67 Hz.
    EXPECT_DOUBLE_EQ(0.016639267339780495, cyc_machine_frame_seconds());
}

TEST_F(FacadeTest, PalIsRefusedOnTheDiskSystem)
{
    ASSERT_TRUE(facade_boot({}));
    const uint16_t mapper = cyc_cart.mapper;
    cyc_cart.mapper = 20; // the RAM Adapter
    EXPECT_FALSE(cyc_machine_set_region(1));
    // The disk system refuses only PAL; asking for region 0 still succeeds.
    EXPECT_TRUE(cyc_machine_set_region(0));
    cyc_cart.mapper = mapper;
}

TEST_F(FacadeTest, PeekReadsMemoryWithoutSideEffects)
{
    ASSERT_TRUE(facade_boot({.program = {0xA9, 0x42}}));
    cyc_hw.ram[0] = 0x5A;
    // State that real reads of $2002 and $4016 would change; the checks after the loop show that
    // it didn't.
    cyc_ppu.vblank = 1;
    cyc_apu.shift[0] = 0xA5;
    const struct {
        uint16_t addr;
        int readable;
        uint8_t value;
    } cases[] = {
        {0x0800, 1, 0x5A},                 // RAM mirror
        {0x1800, 1, 0x5A}, {0x2002, 0, 0}, // PPU status: a read would clear vblank
        {0x4016, 0, 0},                    // joypad: a read would shift
        {0x5FFF, 0, 0},    {0x6000, 0, 0}, // no work RAM on this board
        {0xC000, 1, 0xA9}, {0xC001, 1, 0x42}, {0xFFFD, 1, 0xC0},
    };
    for (const auto &c : cases) {
        // A refused peek must leave the output byte alone, so 0x77 has to survive it. No readable
        // case expects that value.
        uint8_t v = 0x77;
        EXPECT_EQ(c.readable, cyc_machine_peek(c.addr, &v)) << std::hex << c.addr;
        EXPECT_EQ(c.readable ? c.value : 0x77, v) << std::hex << c.addr;
    }
    EXPECT_EQ(1u, cyc_ppu.vblank);
    EXPECT_EQ(0xA5u, cyc_apu.shift[0]);

    // Open-bus pages and work-RAM pages of the page table.
    cyc_cart.prg_off[0] = CYC_PAGE_OPEN;
    uint8_t v = 0x77;
    EXPECT_EQ(0, cyc_machine_peek(0x8000, &v));
    cyc_cart.wram[0x2345] = 0x99;
    // The top bit marks a work-RAM page and the rest is the offset in wram: $8345 reads 0x2000 +
    // 0x345 = 0x2345.
    cyc_cart.prg_off[0] = (int32_t)(0x80000000u | 0x2000);
    EXPECT_EQ(1, cyc_machine_peek(0x8345, &v));
    EXPECT_EQ(0x99, v);
}

TEST_F(FacadeTest, WorkRamPeekAndViewFollowTheEnableSwitch)
{
    // MMC1 with 8 KB work RAM (NES 2.0: 64 << 7).
    ASSERT_TRUE(facade_boot({.mapper = 1, .nes2 = true, .prg_ram_shift = 0x07}));
    cyc_cart.wram_enabled = 1;
    // Work RAM starts at $6000, so $7234 reads offset 0x1234.
    cyc_cart.wram[0x1234] = 0xC3;
    uint8_t v = 0;
    EXPECT_EQ(1, cyc_machine_peek(0x7234, &v));
    EXPECT_EQ(0xC3, v);
    uint32_t size = 0;
    EXPECT_EQ(cyc_cart.wram, cyc_machine_wram(&size));
    EXPECT_EQ(8192u, size);

    cyc_cart.wram_enabled = 0;
    EXPECT_EQ(0, cyc_machine_peek(0x7234, &v));
    // A stale size shows that the call writes 0 along with the null pointer instead of leaving the
    // argument alone.
    size = 99;
    EXPECT_EQ(nullptr, cyc_machine_wram(&size));
    EXPECT_EQ(0u, size);
}

TEST_F(FacadeTest, MemoryViewsPointIntoTheMachineRecords)
{
    ASSERT_TRUE(facade_boot({}));
    uint32_t size = 0;
    EXPECT_EQ(cyc_ppu.nametable, cyc_machine_nametable_ram(&size));
    EXPECT_EQ(2048u, size);
    EXPECT_EQ(cyc_ppu.palette, cyc_machine_palette_ram());
    EXPECT_EQ(cyc_ppu.oam, cyc_machine_oam());
    EXPECT_EQ(cyc_ppu_picture, cyc_machine_picture_indices());
    size = 99;
    // With CHR ROM there is no CHR RAM to show, so the view is null with size 0.
    EXPECT_EQ(nullptr, cyc_machine_chr_ram(&size)); // CHR ROM board
    EXPECT_EQ(0u, size);

    ASSERT_TRUE(facade_boot({.chr_banks = 0, .flags6 = 0x08})); // CHR RAM, four-screen
    cyc_machine_nametable_ram(&size);
    // Four-screen boards have four 1 KB nametables; the default board has two.
    EXPECT_EQ(4096u, size);
    uint8_t *chr = cyc_machine_chr_ram(&size);
    EXPECT_EQ(cyc_cart.chr_data + cyc_cart.chr_ram_offset, chr);
    EXPECT_EQ(8192u, size);
}

TEST_F(FacadeTest, PictureRgbGoesThroughThePaletteByNineBits)
{
    ASSERT_TRUE(facade_boot({}));
    cyc_ppu_picture[0] = 0x1C5;
    // 0xFE21 & 0x1FF = 0x021. Masking with 8 bits would pass here but fail on pixel 0, where 0x1C5
    // would become 0xC5.
    cyc_ppu_picture[1] = 0xFE21; // bits above 8 are not part of the index
    cyc_ppu_picture[CYC_PPU_PIXELS - 1] = 0x030;
    const uint32_t *rgb = cyc_machine_picture_rgb();
    EXPECT_EQ(cyc_ppu_palette[0x1C5], rgb[0]);
    EXPECT_EQ(cyc_ppu_palette[0x021], rgb[1]);
    EXPECT_EQ(cyc_ppu_palette[0x030], rgb[CYC_PPU_PIXELS - 1]);
    // The top byte is opaque alpha.
    EXPECT_EQ(0xFF000000u, rgb[0] & 0xFF000000u);
}

TEST_F(FacadeTest, ExtraScanlinesOnlyOnBoardsThatTolerateThem)
{
    const struct {
        unsigned mapper;
        uint32_t n;
        int accepted;
    } cases[] = {
        {0, 0, 1}, {0, 1, 0}, {0, 263, 0}, {1, 262, 1}, {1, 263, 0}, {1, 0, 1},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(facade_boot({.mapper = c.mapper}));
        EXPECT_EQ(c.mapper == 1, cyc_machine_extra_scanlines_supported());
        // Leaves 7 in place on mapper 1 so that a refused 263 can be seen to keep it. Mapper 0
        // refuses the 7 and stays at 0, yet accepts a request for 0.
        ASSERT_TRUE(cyc_machine_set_extra_scanlines(7) == (c.mapper == 1));
        uint32_t before = cyc_machine_extra_scanlines();
        EXPECT_EQ(c.accepted, cyc_machine_set_extra_scanlines(c.n)) << c.mapper << " " << c.n;
        EXPECT_EQ(c.accepted ? c.n : before, cyc_machine_extra_scanlines());
    }
}

uint32_t fnv1a(const uint8_t *p, size_t n)
{
    // 32-bit FNV-1a with its standard start value and prime: xor first, then multiply, wrapping
    // modulo 2^32. Written out here so the facade's hash is compared with an independent one.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

TEST_F(FacadeTest, PrgHashIsCachedUntilTheNextImageUnlessTheRomIsLive)
{
    ASSERT_TRUE(facade_boot({.program = {1, 2, 3}}));
    // This first call fills the cache that the later checks read.
    const uint32_t first = cyc_machine_prg_hash();
    EXPECT_EQ(fnv1a(cyc_cart.prg_data, cyc_cart.prg_size), first);

    // Cached: a changed byte is not seen while the ROM is not live.
    cyc_cart.prg_data[0] ^= 0xFF;
    EXPECT_EQ(first, cyc_machine_prg_hash());
    // Live ROM: every call follows the bytes, and the cache stays.
    cyc_cpu.live_rom = 1;
    EXPECT_EQ(fnv1a(cyc_cart.prg_data, cyc_cart.prg_size), cyc_machine_prg_hash());
    EXPECT_NE(first, cyc_machine_prg_hash());
    cyc_cpu.live_rom = 0;
    // A replaced ROM bypasses the cache just as a live one does.
    cyc_cpu.rom_replaced = 1;
    EXPECT_NE(first, cyc_machine_prg_hash());
    cyc_cpu.rom_replaced = 0;
    // The first image's hash comes back although byte 0 is still inverted: the calls made under
    // either flag didn't store their result.
    EXPECT_EQ(first, cyc_machine_prg_hash());

    // A new image drops the cache.
    ASSERT_TRUE(facade_boot({.program = {9, 9, 9}}));
    // The cache must be dropped by the load itself, as neither flag is set here.
    EXPECT_EQ(fnv1a(cyc_cart.prg_data, cyc_cart.prg_size), cyc_machine_prg_hash());
    EXPECT_NE(first, cyc_machine_prg_hash());
}

TEST_F(FacadeTest, SmallQueries)
{
    ASSERT_TRUE(facade_boot({}));
    EXPECT_STREQ("korvane", cyc_machine_log_prefix());
    EXPECT_STREQ("default", cyc_audio_console_name(0));
    EXPECT_STREQ("nes", cyc_audio_console_name(1));
    EXPECT_STREQ("famicom", cyc_audio_console_name(2));
    // Numbers outside the table fall back to the default name.
    EXPECT_STREQ("default", cyc_audio_console_name(-1));
    EXPECT_EQ(0, cyc_machine_header_pal());
    // Timing 1 means PAL, but it counts only once the NES 2.0 flag is set below.
    cyc_cart.header.timing = 1;
    EXPECT_EQ(0, cyc_machine_header_pal()); // iNES headers carry no timing
    cyc_cart.header.nes2 = 1;
    EXPECT_EQ(1, cyc_machine_header_pal());

    // 3 & 1 = 1, so this reaches the second pad.
    cyc_machine_set_joypad(3, 0x81); // port & 1
    EXPECT_EQ(0x81, cyc_apu.buttons[1]);
    cyc_machine_set_joypad(0, 0x10);
    EXPECT_EQ(0x10, cyc_apu.buttons[0]);
}

} // namespace

namespace
{

TEST(FacadeAudio, ForwardersReachTheOutputStage)
{
    ASSERT_TRUE(facade_boot({}));
    // Zero and negative rates return false and leave the output off.
    EXPECT_FALSE(cyc_audio_enable(0));
    EXPECT_FALSE(cyc_audio_enable(-8000));
    EXPECT_FALSE(cyc_audio_out.on);
    // While off the query answers the requested synthesis; a configure applies it.
    cyc_audio_set_synthesis(7);
    // 7 isn't a known synthesis, so the query answers 0.
    EXPECT_EQ(0, cyc_audio_synthesis());
    cyc_audio_set_synthesis(1);
    EXPECT_EQ(1, cyc_audio_synthesis());
    ASSERT_TRUE(cyc_audio_enable(48000));
    EXPECT_EQ(1, cyc_audio_synthesis());
    EXPECT_TRUE(cyc_audio_out.on);

    cyc_audio_set_console(0);
    EXPECT_EQ(1, cyc_audio_console()); // no expansion audio on this board: nes
    cyc_audio_set_console(2);
    // A console named explicitly is reported as it is, while 0 is resolved from the board.
    EXPECT_EQ(2, cyc_audio_console());
    cyc_audio_set_console(0);

    cyc_run_frame();
    int16_t buffer[4096];
    // One frame gives 48000 * 0.01664, or about 799 samples. The buffer has room for all of them,
    // so the second read finds nothing.
    size_t got = cyc_audio_read(buffer, 4096);
    EXPECT_GT(got, 700u); // about 800 samples per frame at 48 kHz
    EXPECT_LT(got, 900u);
    EXPECT_EQ(0u, cyc_audio_read(buffer, 4096));
    // Turns the global output off again for later tests; the call returns false here too.
    EXPECT_FALSE(cyc_audio_enable(0));
}

} // namespace
