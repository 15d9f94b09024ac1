// Runs an image for a number of frames and records the machine's state and
// memory hashes after each one, so that a run with a speed mechanism can be
// compared frame by frame with a run on the full path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "general_path.h"
#include "facade_machine.h"
#include "ppu_test_machine.h"

// What one frame left: the machine's frame record, the audio samples the
// frame produced and its interrupt log.
struct SpeedFrameHash {
    CycFrameRecord record;
    uint64_t audio;
    std::vector<CycIrqEvent> irq_events;
    bool operator==(const SpeedFrameHash &) const = default;
};

inline std::string speed_rom_path(const char *name)
{
    std::string s = name;
    if (s.rfind("fixture:", 0) == 0)
        return std::string(CYC_FIXTURE_DIR) + "/" + s.substr(8) + ".nes";
    return std::string(CYC_TESTROMS) + "/" + s;
}

// What a run adds to the pads: a region, extra scanlines, and a Zapper on a
// port that moves its aim over the picture and pulls its trigger now and
// then.
struct SpeedInput {
    uint32_t region = 0;
    uint32_t extra_lines = 0;
    uint32_t zapper_port = 0;
};

inline SpeedFrameHash speed_frame_record()
{
    SpeedFrameHash h{};
    static CycIrqEvent irq_events[CYC_DIAG_IRQ_EVENTS_MAX];
    uint32_t n = 0;
    cyc_diag_frame_record(&h.record, irq_events, &n);
    h.audio = cyc_diag_audio_hash();
    h.irq_events.assign(irq_events, irq_events + n);
    return h;
}

// Loads, powers on at the alignment and runs; an empty result means the
// image could not be loaded. Joypad 0 holds `buttons` from `press_frame` on.
inline std::vector<SpeedFrameHash> speed_run(const char *rom, unsigned align, int frames, uint8_t buttons = 0,
                                             int press_frame = 0, const SpeedInput &in = {})
{
    std::vector<SpeedFrameHash> out;
    std::vector<uint8_t> image = ppu_test_read_file(speed_rom_path(rom));
    if (image.empty() || !cyc_cart_load_ines(image.data(), image.size()))
        return out;
    cyc_machine_set_region(in.region);
    cyc_machine_power_on(align);
    cyc_machine_reset();
    // The output stage at this region's rate.
    cyc_diag_audio_restart(48000);
    if (in.extra_lines && !cyc_machine_set_extra_scanlines(in.extra_lines))
        return out;
    if (in.zapper_port)
        cyc_zapper_set_port(in.zapper_port);
    cyc_diag_log_interrupts(1);
    for (int f = 0; f < frames; f++) {
        cyc_machine_set_joypad(0, f >= press_frame ? buttons : 0);
        if (in.zapper_port)
            cyc_diag_zapper_sweep((uint64_t)f);
        cyc_run_frame();
        out.push_back(speed_frame_record());
    }
    cyc_diag_log_interrupts(0);
    cyc_zapper_set_port(0);
    cyc_audio_enable(0);
    cyc_machine_set_region(0);
    return out;
}

// Index of the first differing frame, or -1 when the runs agree; what
// differs goes into the test's output.
inline int speed_first_difference(const std::vector<SpeedFrameHash> &a, const std::vector<SpeedFrameHash> &b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i] == b[i])
            continue;
        const char *what = cyc_diag_frame_record_difference(&a[i].record, &b[i].record);
        std::printf("frame %zu: %s differs\n", i, what ? what : "audio");
        if (a[i].irq_events != b[i].irq_events) {
            char text[256];
            cyc_diag_interrupts_difference(a[i].irq_events.data(), (uint32_t)a[i].irq_events.size(), b[i].irq_events.data(),
                                           (uint32_t)b[i].irq_events.size(), text, sizeof text);
            std::printf("frame %zu: %s\n", i, text);
        }
        return (int)i;
    }
    return -1;
}

struct SpeedCase {
    const char *rom;
    unsigned align;
    int frames;
    uint8_t buttons;
    int press_frame;
    SpeedInput in = {};
};

// The images every speed mechanism is checked on: the instruction exerciser
// (MMC1, rendering on), AccuracyCoin with Start held, three MMC3 counter
// ROMs (the A12 filter on credit and catch-up), the PPU fixtures at
// several alignments, and the board fixtures (GxROM's bank switches on
// credit; the VRC, Bandai, SS88006, H3001 and Namco 163 counters,
// BA-JUMP2's fetch-driven PRG half, the Namco 163's pattern pages in
// nametable RAM and its nametables in CHR ROM, the MMC5's fetch tracker,
// split screen and extended attributes), the $2001 timing fixture at
// every alignment (rendering switched on and off at many dots); then runs
// with a Zapper aimed and fired (the pad-echo fixture reads its bits, the
// sprite fixture lights it), in PAL timing, and with extra scanlines on
// MMC1, UxROM and MMC3.
// A build without the public test ROMs has the fixtures alone. With
// SPEED_CASES=i/n in the environment only every n-th case from the i-th
// runs, so a slow run (valgrind) can be split across processes.
inline bool speed_cases_shard(unsigned &index, unsigned &count)
{
    const char *shard = std::getenv("SPEED_CASES");
    return shard && std::sscanf(shard, "%u/%u", &index, &count) == 2 && count > 1 && index < count;
}

inline std::vector<SpeedCase> speed_cases_in_shard(std::vector<SpeedCase> all)
{
    unsigned index = 0, count = 0;
    if (!speed_cases_shard(index, count))
        return all;
    std::vector<SpeedCase> some;
    for (size_t i = index; i < all.size(); i += count)
        some.push_back(all[i]);
    return some;
}

inline const std::vector<SpeedCase> &speed_cases()
{
    static const std::vector<SpeedCase> cases = speed_cases_in_shard({
#if CYC_HAVE_TESTROMS
        {"instr_test-v5/all_instrs.nes", 0, 150, 0, 0},
        {"AccuracyCoin/AccuracyCoin.nes", 1, 150, 0x10, 30},
        {"mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 60, 0, 0},
        {"mmc3_test_2/rom_singles/5-MMC3.nes", 2, 40, 0, 0},
        {"mmc3_test_2/rom_singles/2-details.nes", 0, 25, 0, 0},
        {"mmc3_test_2/rom_singles/3-A12_clocking.nes", 3, 40, 0, 0},
        {"instr_test-v5/all_instrs.nes", 2, 40, 0, 0, {.region = 1}},
        {"instr_test-v5/all_instrs.nes", 1, 40, 0, 0, {.extra_lines = 30}},
#endif
        {"fixture:ppu_scroll", 0, 30, 0, 0},
        {"fixture:ppu_scroll", 3, 30, 0, 0},
        {"fixture:ppu_sprites", 1, 30, 0, 0},
        {"fixture:ppu_sprites", 2, 30, 0, 0},
        {"fixture:dump_frames", 3, 30, 0, 0},
        {"fixture:mmc3_split", 1, 30, 0, 0},
        {"fixture:rambo1_modes", 2, 30, 0, 0},
        {"fixture:discrete_gxrom", 1, 30, 0, 0},
        {"fixture:mmc2_latch", 2, 30, 0, 0},
        {"fixture:tc0690_split", 3, 30, 0, 0},
        {"fixture:sunsoft4_nt", 0, 30, 0, 0},
        {"fixture:irq_fme7", 1, 30, 0, 0},
        {"fixture:vrc4_split", 2, 30, 0, 0},
        {"fixture:vrc6_split", 3, 30, 0, 0},
        {"fixture:bandai_eeprom", 1, 30, 0, 0},
        {"fixture:ba_jump2", 0, 30, 0, 0},
        {"fixture:ss88006_split", 1, 30, 0, 0},
        {"fixture:h3001_split", 2, 30, 0, 0},
        {"fixture:n163_ciram", 3, 30, 0, 0},
        {"fixture:mmc5_all", 1, 30, 0, 0},
        {"fixture:ppu_mask_timing", 0, 240, 0, 0},
        {"fixture:ppu_mask_timing", 1, 240, 0, 0},
        {"fixture:ppu_mask_timing", 2, 240, 0, 0},
        {"fixture:ppu_mask_timing", 3, 240, 0, 0},
        {"fixture:pad_echo", 0, 30, 0x81, 5, {.zapper_port = 2}},
        {"fixture:ppu_sprites", 3, 30, 0, 0, {.zapper_port = 1}},
        {"fixture:mmc3_split", 2, 30, 0, 0, {.zapper_port = 2}},
        {"fixture:ppu_scroll", 1, 30, 0, 0, {.region = 1}},
        {"fixture:mmc3_split", 4, 30, 0, 0, {.region = 1}},
        {"fixture:mmc3_split", 0, 30, 0, 0, {.extra_lines = 20}},
        {"fixture:discrete_uxrom", 3, 30, 0, 0, {.extra_lines = 262}},
    });
    return cases;
}

// A small NROM machine in vertical blank with rendering on and the frame IRQ
// inhibited, fast mode on: the PPU is idle and the APU quiet, so the credit
// grants whole intervals. False when the image does not boot.
inline bool speed_boot_idle_machine(unsigned mapper = 0)
{
    FacadeImage img;
    img.mapper = mapper;
    if (!facade_boot(img))
        return false;
    cyc_run_frame();
    cyc_apu_write_register(0x4017, 0x40);
    cyc_ppu_write_register(0x2001, 0x18);
    // Whole cycles until the PPU settles into its idle state.
    for (int i = 0; i < 400 && !cyc_ppu_idle_estimate(); i++) {
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        cyc_bus_read(0x0000);
        cyc_bus_cycle_end(0);
    }
    cyc_bus_update_fast_mode();
    return true;
}

// A small NROM (or `mapper`) machine on full cycles with the frame IRQ inhibited and
// $2001 = mask, stepped to the first cycle that starts `lead` dots (or up to
// two dots less, PAL three) before vertical blank's first dot, counted back
// across the frame's start. Frames past the first run with the mask: with rendering on
// every other one is a dot shorter, which moves the dot of a cycle's access.
// False when the image does not load.
inline bool speed_boot_before_vertical_blank(unsigned align, uint8_t mask, uint32_t lead, unsigned frames = 1,
                                             unsigned mapper = 0, uint32_t region = 0)
{
    FacadeImage img;
    img.mapper = mapper;
    std::vector<uint8_t> bytes = facade_build(img);
    if (!cyc_cart_load_ines(bytes.data(), bytes.size()))
        return false;
    cyc_machine_set_region(region);
    cyc_machine_power_on(align);
    cyc_machine_reset();
    cyc_run_frame();
    cyc_apu_write_register(0x4017, 0x40);
    cyc_ppu_write_register(0x2001, mask);
    for (unsigned f = 1; f < frames; f++)
        cyc_run_frame();
    const uint32_t frame = (region ? 312 : 262) * 341;
    const uint32_t step = region ? 4 : 3; // dots a cycle, rounded up
    const uint32_t target = (241 * 341 + 1 + frame - lead) % frame;
    for (int i = 0; i < 40000 && (uint32_t)cyc_ppu.scanline * 341 + cyc_ppu.dot != target &&
                    !((uint32_t)cyc_ppu.scanline * 341 + cyc_ppu.dot > target &&
                      (uint32_t)cyc_ppu.scanline * 341 + cyc_ppu.dot < target + step);
         i++) {
        cyc_bus_cycle_begin(0x0000, CYC_KIND_RAM_R);
        cyc_bus_read(0x0000);
        cyc_bus_cycle_end(0);
    }
    return true;
}
