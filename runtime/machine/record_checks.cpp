// Range checks of the records a save state carries: what the machine's own
// code never produces and would index, shift or count with.
#include "record_checks.h"

#include <cstddef>

#include "cpu.h"

static bool all_bits(const uint8_t *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (bytes[i] > 1)
            return false;
    return true;
}

bool cyc_cpu_slice_ok(const uint8_t slice[CYC_CPU_SLICE_SIZE])
{
    // pc (2), a, x, y, s, then 13 bytes that are each 0 or 1, then the
    // reserved byte.
    enum { FLAGS = offsetof(CycCpu, flag_c) - offsetof(CycCpu, pc) };
    static_assert(FLAGS == 6);
    static_assert(offsetof(CycCpu, reset_step) - offsetof(CycCpu, pc) == 18);
    return all_bits(slice + FLAGS, 13);
}

bool cyc_hw_clock_ok(const CycHw *hw, int pal)
{
    return hw->tick <= (pal ? 15 : 11) && hw->align <= 3;
}

bool cyc_ppu_clock_ok(const CycPpu *ppu, int pal)
{
    return ppu->scanline <= (pal ? 311 : 261) && ppu->dot <= 340;
}

bool cyc_ppu_fields_ok(const CycPpu *p)
{
    // Shifts of the background planes and pattern-address selectors.
    if (p->fine_x > 7 || p->bg_table > 1 || p->sprite_table > 1 || p->sprite16 > 1)
        return false;
    // Secondary OAM is 32 bytes; the evaluation step runs 0..3.
    if (p->oam2_addr > 31 || p->oamc_index > 31 || p->eval_tick > 3)
        return false;
    // Picture indices are colour (6 bits) | emphasis (3 bits) << 6.
    if (p->emphasis > 7)
        return false;
    for (uint8_t c : p->color)
        if (c > 0x3F)
            return false;
    for (uint8_t c : p->palette)
        if (c > 0x3F)
            return false;
    return true;
}

bool cyc_ppu_picture_ok(const uint16_t *picture, uint32_t pixels)
{
    uint16_t any = 0;
    for (uint32_t i = 0; i < pixels; i++)
        any |= picture[i];
    return any <= 511;
}

bool cyc_apu_record_ok(const CycApu *a)
{
    // Duty step 0..7 shifts the duty pattern; the envelope volumes (0..15),
    // the triangle output (0..15) and the DMC level (0..127) index the
    // mixer tables.
    const CycApuPulse *pulses[2] = {&a->pulse1, &a->pulse2};
    for (const CycApuPulse *p : pulses)
        if (p->step > 7 || p->env_decay > 15)
            return false;
    if (a->tri_step > 31 || a->tri_output > 15 || a->noise_env_decay > 15)
        return false;
    if (a->dmc_level > 127 || a->dmc_bits > 8 || a->put > 1 || a->noise_lfsr > 0x7FFF)
        return false;
    return true;
}
