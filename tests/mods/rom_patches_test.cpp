// ROM byte patches: the operations' refusals and updates, and the fixture's
// loop copying ROM bytes to RAM through the bus while patches apply.
#include <gtest/gtest.h>

#include "mods_machine.h"

namespace
{

// The fixture's table: ROM $8010-$8013 (PRG offsets $10-$13) = 11 22 33 44,
// copied to RAM $0200-$0203 on every turn of its loop.
TEST(RomPatches, Operations)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("hook_site")));
    cyc_mod_patches_clear();
    // The bounds cases are built from the real size: prg - 1 is the last valid offset and prg the
    // first invalid one.
    const uint32_t prg = cyc_cart.prg_size;
    enum Op { CPU, PRG, UNPATCH };
    struct Step {
        const char *title;
        Op op;
        uint32_t where; // CPU address or PRG offset
        // Used by PRG steps only; the CPU and unpatch calls are not given it.
        uint8_t compare;
        uint8_t value;
        bool ok;
        uint32_t count; // patches afterwards
    } steps[] = {
        {"CPU patch at $7FFF", CPU, 0x7FFF, 0, 1, false, 0},
        {"CPU patch at $8000", CPU, 0x8000, 0, 1, true, 1},
        {"same address updated in place", CPU, 0x8000, 0, 2, true, 1},
        {"PRG patch with the wrong compare byte", PRG, 0x12, 0x34, 0xBB, false, 1},
        {"PRG patch while the byte matches", PRG, 0x12, 0x33, 0xBB, true, 2},
        {"same offset updated in place", PRG, 0x12, 0x33, 0xBC, true, 2},
        {"offset at the PRG size", PRG, prg, 0xFF, 0, false, 2},
        {"offset past the PRG size", PRG, 0xFFFFFFFF, 0xFF, 0, false, 2},
        {"last PRG byte", PRG, prg - 1, cyc_cart.prg_data[prg - 1], 7, true, 3},
        {"unpatch at the PRG size", UNPATCH, prg, 0, 0, false, 3},
        {"unpatch an offset without a patch", UNPATCH, 0x13, 0, 0, false, 3},
        {"unpatch the last byte", UNPATCH, prg - 1, 0, 0, true, 2},
    };
    // The steps share one patch table and must run in order, as each expected count builds on the
    // steps before it.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.title);
        bool ok = false;
        switch (s.op) {
        case CPU: ok = cyc_mod_patch_cpu((uint16_t)s.where, s.value); break;
        case PRG: ok = cyc_mod_patch_prg(s.where, s.compare, s.value); break;
        case UNPATCH: ok = cyc_mod_unpatch_prg(s.where); break;
        }
        EXPECT_EQ(ok, s.ok);
        EXPECT_EQ(cyc_mod_rom_patch_count(), s.count);
    }
    ASSERT_NE(cyc_mod_runtime.rom_patches, nullptr);
    // After the steps two entries remain in the order they were added: CPU $8000 with its updated
    // value, then PRG offset $12. The patch on the last byte has been removed again.
    EXPECT_EQ(cyc_mod_runtime.rom_patches[0].value, 2);
    EXPECT_EQ(cyc_mod_runtime.rom_patches[1].value, 0xBC);

    // 64 at most; a removal closes the gap.
    for (uint32_t a = 0x8001; cyc_mod_rom_patch_count() < CYC_MOD_MAX_ROM_PATCHES; a++)
        ASSERT_TRUE(cyc_mod_patch_cpu((uint16_t)a, 0));
    // The loop stopped at $803E, so $F000 is a new address and would need a slot of its own.
    EXPECT_FALSE(cyc_mod_patch_cpu(0xF000, 0)) << "the 65th";
    // 0x11 is the byte really at offset $10, so the compare passes and only the full table can be
    // the reason for the refusal.
    EXPECT_FALSE(cyc_mod_patch_prg(0x10, 0x11, 0));
    EXPECT_TRUE(cyc_mod_patch_cpu(0x8000, 3)) << "an update needs no room";
    EXPECT_TRUE(cyc_mod_unpatch_prg(0x12));
    // Index 1 held the patch just removed; the next entry, $8001, has moved down into it.
    EXPECT_EQ(cyc_mod_runtime.rom_patches[1].cpu_addr, 0x8001);
    EXPECT_TRUE(cyc_mod_patch_cpu(0xF000, 0));
    cyc_mod_patches_clear();
    EXPECT_EQ(cyc_mod_rom_patch_count(), 0u);
    EXPECT_EQ(cyc_mod_runtime.rom_patches, nullptr);
}

TEST(RomPatches, ProgramCopyingRomSeesPatchedBytes)
{
    ASSERT_TRUE(mods_test::boot(mods_test::fixture("hook_site")));
    cyc_mod_patches_clear();
    // $8011 is PRG offset $11, so this patch and the next cover neighbouring bytes of the table,
    // one by each kind of patch. The outer two bytes stay as they are and show that a patch
    // reaches one byte only.
    ASSERT_TRUE(cyc_mod_patch_cpu(0x8011, 0xAA));
    ASSERT_TRUE(cyc_mod_patch_prg(0x12, 0x33, 0xBB));
    mods_test::run_frames(1);
    EXPECT_EQ(cyc_hw.ram[0x200], 0x11);
    EXPECT_EQ(cyc_hw.ram[0x201], 0xAA);
    EXPECT_EQ(cyc_hw.ram[0x202], 0xBB);
    EXPECT_EQ(cyc_hw.ram[0x203], 0x44);

    // A PRG patch applies only while the ROM byte holds its compare value.
    uint32_t size = 0;
    uint8_t *rom = cyc_mod_prg_rom(&size);
    ASSERT_NE(rom, nullptr);
    // 0x55 is not the compare byte 0x33, so the patch steps aside and the program copies 0x55
    // instead of 0xBB.
    rom[0x12] = 0x55;
    mods_test::run_frames(1);
    EXPECT_EQ(cyc_hw.ram[0x202], 0x55);
    // Puts the original byte back, since the last check expects 0x33 once no patch is left.
    rom[0x12] = 0x33;

    ASSERT_TRUE(cyc_mod_unpatch_prg(0x12));
    cyc_mod_patches_clear();
    mods_test::run_frames(1);
    EXPECT_EQ(cyc_hw.ram[0x201], 0x22);
    EXPECT_EQ(cyc_hw.ram[0x202], 0x33);
}

} // namespace
