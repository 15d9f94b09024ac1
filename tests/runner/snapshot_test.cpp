// Machine snapshots: a restored machine runs on exactly as the captured one
// did, with either cartridge copy; the compact copy keeps the work RAM the
// board has on the boards it applies to.
#include <gtest/gtest.h>

#include "cyc_fds.h"

#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_native.h"
#include "snapshot.h"
#include "state_machine.h"

namespace
{

// Per frame: the memory and state hashes, cycles and registers (the trace
// is not part of a snapshot).
std::vector<std::string> run_hashed(int frames)
{
    // One text line per frame makes a failed comparison show the first frame that differs and
    // which of its values do.
    std::vector<std::string> lines;
    for (int i = 0; i < frames; i++) {
        cyc_run_frame();
        char line[160];
        snprintf(line, sizeof line, "%016llX %016llX %llu %04X %02X", (unsigned long long)cyc_diag_memory_hash(),
                 (unsigned long long)cyc_diag_state_hash(), (unsigned long long)cyc_machine_cycles(), cyc_cpu.pc,
                 cyc_cpu.a);
        lines.push_back(line);
    }
    return lines;
}

TEST(Snapshot, RestoredMachineRunsTheSameFrames)
{
    ASSERT_TRUE(state_demo_boot());
    state_run_frames(100);
    CycSnapshot *s = cyc_snapshot_alloc();
    ASSERT_NE(nullptr, s);
    // The restore at the end of each pass brings the machine back to the captured point, so the
    // whole and the compact copy are both tested from the same frame.
    for (int compact = 0; compact < 2; compact++) {
        SCOPED_TRACE(compact ? "compact copy" : "whole copy");
        cyc_snapshot_capture(s, compact);
        const std::vector<std::string> first = run_hashed(50);
        cyc_snapshot_restore(s);
        EXPECT_EQ(first, run_hashed(50));
        cyc_snapshot_restore(s);
    }
    cyc_snapshot_free(s);
}

TEST(Snapshot, RestoreUndoesChangesToEveryPart)
{
    ASSERT_TRUE(state_demo_boot());
    state_run_frames(30);
    CycSnapshot *s = cyc_snapshot_alloc();
    ASSERT_NE(nullptr, s);
    cyc_snapshot_capture_fast(s);
    const std::vector<uint8_t> before = state_image();
    // These values, and the disk structures below, are also compared one by one, so the test does
    // not depend on the state image covering them.
    const uint8_t flags[3] = {cyc_cpu.line_pending, cyc_cpu.frame_done, cyc_ramview_exit_flag};
    const int32_t insn_cycle = cyc_cpu.insn_cycle;
    cyc_cpu.insn_cycle = insn_cycle + 3;
    const CycFdsDisk drive = cyc_fds_disk;
    const CycFdsHle hle = cyc_fds_hle;
    // Flipping bits with a nonzero mask changes a value whatever it was, so a field the restore
    // left out cannot match by chance.
    cyc_fds_disk.write_at ^= 1;
    cyc_fds_hle.auto_swaps += 5;
    cyc_cpu.line_pending ^= 1;
    cyc_cpu.frame_done ^= 1;
    cyc_ramview_exit_flag ^= 1;
    cyc_hw.ram[0x123] ^= 0xFF;
    cyc_cpu.a ^= 0xFF;
    cyc_cart.wram[0x1FFF] ^= 0xFF;
    cyc_cart.prg_off[2] = 0;
    uint32_t chr_size = 0;
    cyc_machine_chr_ram(&chr_size)[5] ^= 0xFF;
    cyc_ppu.oam[7] ^= 0xFF;
    cyc_apu.dmc_level = 3;
    cyc_zapper.port = 2;
    cyc_extra.scanlines = 9;
    cyc_snapshot_restore(s);
    EXPECT_EQ(before, state_image());
    EXPECT_EQ(flags[0], cyc_cpu.line_pending);
    EXPECT_EQ(flags[1], cyc_cpu.frame_done);
    EXPECT_EQ(flags[2], cyc_ramview_exit_flag);
    EXPECT_EQ(insn_cycle, cyc_cpu.insn_cycle);
    EXPECT_EQ(0, memcmp(&drive, &cyc_fds_disk, sizeof drive));
    EXPECT_EQ(0, memcmp(&hle, &cyc_fds_hle, sizeof hle));
    // The snapshot's own view of the CPU RAM must agree with the live RAM once the restore has put
    // it back.
    EXPECT_EQ(0, memcmp(cyc_snapshot_cpu_ram(s), cyc_hw.ram, 2048));
    cyc_snapshot_free(s);
}

TEST(Snapshot, CompactCopyKeepsTheBoardsWorkRam)
{
    // NES 2.0 images: mapper, PRG-RAM shift (64 << n bytes, 0 none).
    auto image = [](unsigned mapper, uint8_t prg_ram_shift) {
        // The 16-byte header is followed by two 16 KB PRG banks, which is the 2 in byte 4. The
        // mapper number is split over two bytes: 155 is 0x9B, so byte 6 gets 0xB0 and byte 7 gets
        // 0x98, where the 8 marks NES 2.0. A shift of 7 means 64 << 7 = 8192 bytes, 9 means 32768.
        std::vector<uint8_t> b(16 + 32768 + 0, 0);
        memcpy(b.data(), "NES\x1A", 4);
        b[4] = 2;
        b[6] = (uint8_t)((mapper & 0x0F) << 4);
        b[7] = (uint8_t)((mapper & 0xF0) | 0x08);
        b[10] = prg_ram_shift;
        b[11] = 7; // 8 KB CHR RAM
        return b;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> rom;
        int compact;
        int close_work_ram; // clear the work-RAM-present byte after loading
        // The kept size is what the snapshot copies, the other the work RAM it reports for the
        // board. They differ for a whole copy, which takes the full window of 131072 bytes
        // although the board has 8192.
        uint64_t kept;
        size_t prg_ram;
    } cases[] = {
        {"MMC1, 8 KiB work RAM", image(1, 7), 1, 0, 8192, 8192},
        {"MMC1, 32 KiB work RAM", image(1, 9), 1, 0, 32768, 32768},
        {"MMC1, no work RAM", image(1, 0), 1, 0, 0, 0},
        {"MMC1, work RAM not present", image(1, 7), 1, 1, 0, 0},
        {"MMC1, whole copy asked", image(1, 7), 0, 0, 131072, 8192},
        {"NROM, 8 KiB work RAM", image(0, 7), 1, 0, 8192, 8192},
        {"MMC1A: a mapper outside the list", image(155, 7), 1, 0, 131072, 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, cyc_cart_load_ines(c.rom.data(), c.rom.size()));
        cyc_machine_power_on(0);
        cyc_machine_reset();
        // The flag is cleared after loading, power-on and reset, so none of them can set it again
        // before the capture.
        if (c.close_work_ram)
            cyc_cart.wram_enabled = 0;
        cyc_cart.wram[0] = 0x11;
        CycSnapshot *s = cyc_snapshot_alloc();
        ASSERT_NE(nullptr, s);
        cyc_snapshot_capture(s, c.compact);
        EXPECT_EQ(c.kept, s->kept_wram);
        // The odd start value shows that the call itself sets the length to 0 on a board without
        // work RAM; the pointer is not read then.
        size_t length = 99;
        const uint8_t *ram = cyc_snapshot_prg_ram(s, &length);
        EXPECT_EQ(c.prg_ram, length);
        if (length) {
            EXPECT_EQ(0x11, ram[0]);
        }
        // Bytes of the window beyond the kept ones stay as they are live.
        cyc_cart.wram[0] = 0x33;
        // The last byte of the window lies outside each compact copy here. It keeps 0x44 after
        // those restores, and goes back to the captured 0 after a copy of the whole window.
        cyc_cart.wram[131071] = 0x44;
        cyc_snapshot_restore(s);
        EXPECT_EQ(c.kept ? 0x11 : 0x33, cyc_cart.wram[0]);
        EXPECT_EQ(c.kept == 131072 ? 0 : 0x44, cyc_cart.wram[131071]);
        cyc_snapshot_free(s);
    }
    // The demo is booted again so that the last of the made-up images does not stay loaded after
    // this test.
    ASSERT_TRUE(state_demo_boot());
}

} // namespace
