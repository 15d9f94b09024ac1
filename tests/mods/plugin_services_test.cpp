// Plugin services on registers, PRG, CHR and nametable memory: what each
// takes, what it refuses (isolated scope, disk adapter, sizes) and the flags
// it leaves for native code; the RTS forwarder; the frame's call list.
#include <gtest/gtest.h>

#include <vector>

#include "../cart/cart_image.h"
#include "apu.h"
#include "event_ring.h"
#include "mods_internal.h"
#include "mods_machine.h"

namespace
{

// Calls the plugin services directly and checks both what they return and what they leave in the
// CPU, cartridge and mod globals. The tests that need a cartridge boot a generated image through
// this helper. An ASSERT failing in here ends the helper only, so the calling test still runs on.
// Several tests set scope, disk or board flags by hand to provoke a refusal and put them back
// afterwards, because those globals outlive the test. The call-list test boots nothing and flushes
// the list first instead.
void load(const TestImage &t)
{
    ASSERT_TRUE(mods_test::boot(t.bytes()));
}

TEST(PluginServices, Registers)
{
    load(TestImage::ines(0, 2, 1));
    CycModRegs r = {0x12, 0x34, 0x56, 0xF0, 0xFF, 0, 0x4321};
    // Kept from before the call, so that the 0x4321 passed in the struct can be seen to have no
    // effect.
    const uint16_t pc = cyc_cpu.pc;
    cyc_mod_set_regs(&r);
    CycModRegs back;
    cyc_mod_get_regs(&back);
    EXPECT_EQ(back.a, 0x12);
    EXPECT_EQ(back.x, 0x34);
    EXPECT_EQ(back.y, 0x56);
    EXPECT_EQ(back.s, 0xF0);
    EXPECT_EQ(back.p, 0xEF) << "bit 5 set, bit 4 clear";
    EXPECT_EQ(back.pc, pc) << "PC is not set";
    // With every status bit given as 0, only the forced bit 5 remains: 0x20. The 0xFF above lost
    // just bit 4 and gave 0xEF.
    r.p = 0x00;
    cyc_mod_set_regs(&r);
    cyc_mod_get_regs(&back);
    EXPECT_EQ(back.p, 0x20);
}

TEST(PluginServices, PrgServices)
{
    load(TestImage::ines(0, 2, 1)); // 32 KB PRG, 8 KB CHR ROM
    // 40960 bytes: the PRG comes first and the CHR ROM follows at 32768, so CHR byte 5 is image
    // byte 32773.
    const size_t total = 32768 + 8192;
    std::vector<uint8_t> image(total);
    // The return value is the size needed, whether or not anything was copied, so a caller can ask
    // with a null buffer and then allocate.
    EXPECT_EQ(cyc_mod_prg_copy(nullptr, 0), total);
    EXPECT_EQ(cyc_mod_prg_copy(image.data(), total - 1), total);
    EXPECT_EQ(image[0], 0) << "too small a buffer gets nothing";
    ASSERT_EQ(cyc_mod_prg_copy(image.data(), total), total);
    EXPECT_EQ(image[0x1000], cyc_cart.prg_data[0x1000]);
    EXPECT_EQ(image[32768 + 5], cyc_cart.chr_data[5]);

    // Sizes other than PRG + CHR ROM are refused; an equal PRG sets nothing.
    EXPECT_FALSE(cyc_mod_prg_replace(image.data(), total - 1));
    EXPECT_FALSE(cyc_mod_prg_reload(image.data(), total + 1));
    EXPECT_FALSE(cyc_mod_prg_replace(nullptr, total));
    // Only a CHR byte differs now, so the PRG compares equal and rom_replaced must stay 0 although
    // the CHR copy still happens.
    image[32768 + 5] ^= 0xFF;
    ASSERT_TRUE(cyc_mod_prg_replace(image.data(), total));
    EXPECT_EQ(cyc_cpu.rom_replaced, 0);
    EXPECT_EQ(cyc_cart.chr_data[5], image[32768 + 5]) << "CHR ROM copied";
    // A PRG byte differs this time. The reload reports it through live_rom, while the replace
    // further down reports the same kind of change through rom_replaced.
    image[7] ^= 0xFF;
    ASSERT_TRUE(cyc_mod_prg_reload(image.data(), total)); // no native code covers it here
    EXPECT_EQ(cyc_cpu.live_rom, 1);
    EXPECT_EQ(cyc_cpu.rom_replaced, 0);
    EXPECT_EQ(cyc_cart.prg_data[7], image[7]);
    image[8] ^= 0xFF;
    ASSERT_TRUE(cyc_mod_prg_replace(image.data(), total));
    EXPECT_EQ(cyc_cpu.rom_replaced, 1);

    // Cleared by hand to show that merely handing out the PRG pointer raises the flag again: the
    // caller can write through it without any further call.
    cyc_cpu.rom_replaced = 0;
    uint32_t size = 1;
    EXPECT_EQ(cyc_mod_prg_rom(&size), cyc_cart.prg_data);
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(cyc_cpu.rom_replaced, 1);

    // Inside an isolated scope, and on the disk adapter, they refuse.
    struct Refusal {
        const char *title;
        uint8_t scope;
        uint8_t disk;
    } refusals[] = {{"isolated scope", 1, 0}, {"disk adapter", 0, 1}};
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.title);
        cyc_mod_scope.in_scope = r.scope;
        cyc_cart.is_disk_system = r.disk;
        // Starts at a value no refusal would leave, so reading 0 proves that the refusal itself
        // wrote the size.
        size = 1;
        EXPECT_EQ(cyc_mod_prg_rom(&size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(cyc_mod_prg_reload(image.data(), total));
        // Replace and copy are checked for refusal on the disk adapter only; for the isolated
        // scope this test makes no claim about them.
        if (r.disk) {
            EXPECT_FALSE(cyc_mod_prg_replace(image.data(), total));
            EXPECT_EQ(cyc_mod_prg_copy(image.data(), total), 0u);
        }
    }
    cyc_mod_scope.in_scope = 0;
    cyc_cart.is_disk_system = 0;
}

TEST(PluginServices, ChrAndNametableWrites)
{
    load(TestImage::ines(0, 2, 0)); // CHR RAM
    ASSERT_TRUE(cyc_mod_chr_write(0x1234, 0x5A));
    EXPECT_EQ(cyc_cart.chr_data[0x1234], 0x5A);
    // Pattern memory is $0000-$1FFF, so $2000 is the first address past it.
    EXPECT_FALSE(cyc_mod_chr_write(0x2000, 1));
    cyc_mod_scope.in_scope = 1;
    EXPECT_FALSE(cyc_mod_chr_write(0x0000, 1));
    cyc_mod_scope.in_scope = 0;
    // A board that maps pattern fetches itself (MMC5) is not served yet.
    cyc_cart.caps |= CYC_BOARD_CHR_MAP;
    EXPECT_FALSE(cyc_mod_chr_write(0x0000, 1));
    cyc_cart.caps &= ~(uint32_t)CYC_BOARD_CHR_MAP;

    load(TestImage::ines(0, 2, 1)); // CHR ROM: no page is writable
    const uint8_t before = cyc_cart.chr_data[0x10];
    // The complement differs from the stored byte whatever that is, so a write that got through
    // could not go unnoticed.
    EXPECT_FALSE(cyc_mod_chr_write(0x0010, (uint8_t)~before));
    EXPECT_EQ(cyc_cart.chr_data[0x10], before);

    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        const char *title;
        uint8_t four_screen;
        // The limit is offset + length against 2048 bytes, or 4096 with four-screen RAM. 2032 + 16
        // = 2048 fits and 2033 + 16 does not. 0xFFFFFFF8 + 16 would wrap to 8 in 32 bits, and
        // SIZE_MAX - 8 + 16 to 7, so a plain sum would let both pass.
        uint32_t offset;
        size_t length;
        bool ok;
    } cases[] = {
        {"start", 0, 0, 16, true},
        {"up to the end", 0, 2048 - 16, 16, true},
        {"one past the end", 0, 2048 - 15, 16, false},
        {"offset past the end", 0, 2049, 0, false},
        {"range wrapping round", 0, 0xFFFFFFF8u, 16, false},
        {"length wrapping round", 0, 16, SIZE_MAX - 8, false},
        {"four-screen RAM", 1, 4096 - 16, 16, true},
        {"past four-screen RAM", 1, 4096 - 8, 16, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        cyc_cart.header.four_screen = c.four_screen;
        uint32_t size = 0;
        uint8_t *ciram = cyc_machine_nametable_ram(&size);
        // Cleared for each case; otherwise bytes left by an earlier case could satisfy the
        // comparison.
        memset(ciram, 0, size);
        EXPECT_EQ(cyc_mod_ciram_write(c.offset, bytes, c.length), c.ok);
        if (c.ok) {
            EXPECT_EQ(memcmp(ciram + c.offset, bytes, c.length), 0);
        }
    }
    cyc_cart.header.four_screen = 0;
    EXPECT_FALSE(cyc_mod_ciram_write(0, nullptr, 1));
    cyc_mod_scope.in_scope = 1;
    EXPECT_FALSE(cyc_mod_ciram_write(0, bytes, 1));
    cyc_mod_scope.in_scope = 0;
}

TEST(PluginServices, PokeIntoDiskRam)
{
    load(TestImage::ines(0, 2, 1));
    cyc_cart.is_disk_system = 1; // the adapter's 32 KB RAM at $6000-$DFFF
    // $DFFF - $6000 = $7FFF, the last byte of the 32 KB. The two refused addresses below lie one
    // past each end.
    EXPECT_TRUE(cyc_mod_poke(0xDFFF, 0x42));
    EXPECT_EQ(cyc_cart.wram[0x7FFF], 0x42);
    EXPECT_TRUE(cyc_mod_poke(0x6000, 0x43));
    EXPECT_EQ(cyc_cart.wram[0], 0x43);
    EXPECT_FALSE(cyc_mod_poke(0xE000, 1));
    EXPECT_FALSE(cyc_mod_poke(0x5FFF, 1));
    cyc_cart.is_disk_system = 0;
}

// At namespace scope so that the hook lambda can count without capturing anything.
int g_forwarded;
TEST(PluginServices, RtsForwarderAndMute)
{
    load(TestImage::ines(0, 2, 1));
    cyc_mod_set_rts_hook([] { g_forwarded += 1; });
    // The CPU slot holds the forwarder and not the plugin's own function, which lets the scope be
    // checked on each call.
    EXPECT_EQ(cyc_cpu.rts_hook, cyc_mod_rts_forwarder);
    struct Case {
        uint8_t in_scope, hooks_allowed;
        int calls;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}};
    // Outside a scope the hook runs even with hooks_allowed at 0; inside one it runs only when
    // hooks_allowed is set.
    for (const Case &c : cases) {
        cyc_mod_scope = {c.in_scope, c.hooks_allowed};
        g_forwarded = 0;
        cyc_cpu.rts_hook();
        EXPECT_EQ(g_forwarded, c.calls) << (int)c.in_scope << (int)c.hooks_allowed;
    }
    cyc_mod_scope = {0, 0};
    cyc_mod_set_rts_hook(nullptr);
    EXPECT_EQ(cyc_cpu.rts_hook, nullptr);

    cyc_mod_audio_mute(0x05);
    EXPECT_EQ(cyc_apu_channel_mask, 0x05);
    cyc_mod_audio_mute(0);
}

// The frame's call list: one "mod.call" event per address with its calls
// and cycles, 64 addresses at most, emptied by the flush.
TEST(PluginServices, FrameCallListFlush)
{
    // Flushes whatever earlier tests left in the list, so the events counted below come from this
    // test alone.
    cyc_mod_end_frame();
    // The ring's running count doubles as the index of the next event, which is why it serves to
    // read the first one back.
    const uint64_t first = cyc_event_ring_count();
    cyc_mod_call_list_add(0x9000, 10);
    cyc_mod_call_list_add(0x9100, 5);
    cyc_mod_call_list_add(0x9000, 7);
    for (uint16_t a = 0; a < 70; a++)
        cyc_mod_call_list_add((uint16_t)(0xA000 + a), 1);
    cyc_mod_end_frame();
    // 72 different addresses were added, so the last 8 are dropped.
    ASSERT_EQ(cyc_event_ring_count() - first, 64u);
    CycEvent e;
    ASSERT_TRUE(cyc_event_ring_read(first, &e));
    EXPECT_EQ(e.kind, CYC_EV_MOD_CALL);
    EXPECT_EQ(e.a, 0x9000);
    EXPECT_EQ(e.b, 2u);
    // The two calls at $9000 share one entry: 10 + 7 = 17 cycles.
    EXPECT_EQ(e.value, 17u);
    ASSERT_TRUE(cyc_event_ring_read(first + 63, &e));
    // Events follow the order of first calls: $9000 is 0, $9100 is 1 and $A000 is 2, so event 63
    // is $A000 + 61.
    EXPECT_EQ(e.a, 0xA000 + 61);
    cyc_mod_end_frame();
    EXPECT_EQ(cyc_event_ring_count() - first, 64u) << "the flush empties the list";
}

} // namespace
