// Machine snapshots: what a save state holds but the picture planes, the
// trace and the host and mod sections, plus the internal state a state image
// leaves to re-derivation (RAM-view statuses and counters, frame-loop flags).
// The compact cartridge copy skips the part of the 128 KiB work-RAM window
// the board does not have, on boards whose state lies wholly outside it.
#include "snapshot.h"

#include <cstdlib>
#include <cstring>

#include "cyc_cart.h"
#include "cyc_fds.h"
#include "cyc_native.h"

// The work-RAM window of CycCart and what lies before and after it.
enum : size_t {
    WINDOW_START = offsetof(CycCart, wram),
    WINDOW_SIZE = sizeof(CycCart::wram),
    WINDOW_END = WINDOW_START + WINDOW_SIZE,
};
static_assert(WINDOW_START == 1990 && WINDOW_SIZE == 131072 && WINDOW_END == 133062);
static_assert(offsetof(CycCart, wram_size) == 1976 && offsetof(CycCart, mapper) == 1984);
static_assert(offsetof(CycCart, wram_enabled) == WINDOW_END);

static uint64_t *const ramview_counters[CYC_SNAPSHOT_RAMVIEW_COUNTERS] = {
    &cyc_stat_ramview_entries, &cyc_stat_ramview_validated, &cyc_stat_ramview_rejected, &cyc_stat_ramview_invalidated,
    &cyc_stat_ramview_exits,   &cyc_stat_interp_ram_insns,  &cyc_stat_ramview_cycles,
};

CycSnapshot *cyc_snapshot_alloc(void)
{
    CycSnapshot *s = (CycSnapshot *)calloc(1, sizeof(CycSnapshot));
    if (!s)
        return nullptr;
    size_t apu_size = 0;
    (void)cyc_apu_state_blob(&apu_size);
    s->chr_ram_size = cyc_cart.chr_data ? cyc_cart.chr_ram_size : 0;
    s->apu_size = (uint32_t)apu_size;
    s->audio_size = (uint32_t)cyc_audio_save_state(nullptr, 0);
    s->drive_size = (uint32_t)cyc_fds_drive_state_size();
    size_t hle_size = 0;
    (void)cyc_fds_hle_state_chunk(&hle_size);
    s->hle_size = (uint32_t)hle_size;
    s->vrc7_size = cyc_vrc7_state_size();
    s->ramview_size = cyc_ramview_state_size();
    struct {
        uint8_t **buffer;
        size_t size;
    } buffers[] = {
        {&s->cart, sizeof(CycCart)}, {&s->chr_ram, s->chr_ram_size}, {&s->apu, s->apu_size},
        {&s->audio, s->audio_size},  {&s->drive, s->drive_size},     {&s->hle, s->hle_size},
        {&s->vrc7, s->vrc7_size},    {&s->ramview, s->ramview_size},
    };
    for (auto &b : buffers) {
        *b.buffer = (uint8_t *)calloc(b.size ? b.size : 1, 1);
        if (!*b.buffer) {
            cyc_snapshot_free(s);
            return nullptr;
        }
    }
    return s;
}

void cyc_snapshot_free(CycSnapshot *s)
{
    if (!s)
        return;
    free(s->cart);
    free(s->chr_ram);
    free(s->apu);
    free(s->audio);
    free(s->drive);
    free(s->hle);
    free(s->vrc7);
    free(s->ramview);
    free(s);
}

// Work-RAM bytes the compact copy keeps, or WINDOW_SIZE for a whole copy.
static uint64_t kept_window(int compact)
{
    const CycCart &c = cyc_cart;
    const bool board = c.mapper == 0 || c.mapper == 1 || c.mapper == 4 || c.mapper == 66;
    if (!compact || !board || c.wram_size > WINDOW_SIZE)
        return WINDOW_SIZE;
    if (!c.wram_enabled)
        return 0;
    if (c.wram_size == 0)
        return WINDOW_SIZE;
    return c.wram_size;
}

void cyc_snapshot_capture(CycSnapshot *s, int compact)
{
    cyc_bus_sync();
    memcpy(s->cpu, &cyc_cpu.pc, sizeof s->cpu);
    s->hw = cyc_hw;
    s->extra = cyc_extra;
    s->zapper = cyc_zapper;
    s->region = cyc_region;

    s->kept_wram = kept_window(compact);
    const uint8_t *cart = (const uint8_t *)&cyc_cart;
    if (s->kept_wram == WINDOW_SIZE) {
        memcpy(s->cart, cart, sizeof(CycCart));
    } else {
        memcpy(s->cart, cart, WINDOW_START + s->kept_wram);
        memcpy(s->cart + WINDOW_END, cart + WINDOW_END, sizeof(CycCart) - WINDOW_END);
    }
    if (s->chr_ram_size)
        memcpy(s->chr_ram, cyc_cart.chr_data + cyc_cart.chr_ram_offset, s->chr_ram_size);

    s->ppu = cyc_ppu;
    size_t apu_size = 0;
    const void *apu = cyc_apu_state_blob(&apu_size);
    memcpy(s->apu, apu, s->apu_size);
    cyc_audio_save_state(s->audio, s->audio_size);
    cyc_fds_drive_state_save(s->drive);
    memcpy(s->hle, cyc_fds_hle_state_chunk(nullptr), s->hle_size);
    if (s->vrc7_size)
        cyc_vrc7_state_save(s->vrc7);
    if (s->ramview_size)
        cyc_ramview_state_save(s->ramview);

    for (int i = 0; i < CYC_SNAPSHOT_RAMVIEW_COUNTERS; i++)
        s->ramview_counters[i] = *ramview_counters[i];
    s->ramview_exit = cyc_ramview_exit_flag;
    s->stop = cyc_cpu.stop;
    s->line_pending = cyc_cpu.line_pending;
    s->frame_done = cyc_cpu.frame_done;
    s->insn_cycle = cyc_cpu.insn_cycle;
}

void cyc_snapshot_capture_full(CycSnapshot *s)
{
    cyc_snapshot_capture(s, 0);
}

void cyc_snapshot_capture_fast(CycSnapshot *s)
{
    cyc_snapshot_capture(s, 1);
}

void cyc_snapshot_restore(const CycSnapshot *s)
{
    cyc_hr_sync();
    cyc_hw = s->hw;
    memcpy(&cyc_cpu.pc, s->cpu, sizeof s->cpu);
    cyc_extra = s->extra;
    cyc_zapper = s->zapper;
    cyc_region = s->region;
    cyc_credit.left = 0;
    cyc_credit.traced_left = 0;
    cyc_credit.spent = 0;
    cyc_credit.on = 0;

    uint8_t *cart = (uint8_t *)&cyc_cart;
    if (s->kept_wram == WINDOW_SIZE) {
        memcpy(cart, s->cart, sizeof(CycCart));
    } else {
        memcpy(cart, s->cart, WINDOW_START + s->kept_wram);
        memcpy(cart + WINDOW_END, s->cart + WINDOW_END, sizeof(CycCart) - WINDOW_END);
    }
    if (s->chr_ram_size)
        memcpy(cyc_cart.chr_data + cyc_cart.chr_ram_offset, s->chr_ram, s->chr_ram_size);

    cyc_ppu = s->ppu;
    size_t apu_size = 0;
    void *apu = cyc_apu_state_blob(&apu_size);
    memcpy(apu, s->apu, s->apu_size);
    cyc_audio_load_state(s->audio, s->audio_size, true);
    cyc_fds_drive_state_load(s->drive);
    // Whole, enables included: unlike a state load, a snapshot belongs to this run.
    memcpy(cyc_fds_hle_state_chunk(nullptr), s->hle, s->hle_size);
    // Refused when the board has no core now; the image holds no addresses,
    // so a core re-created by a power-on in between takes it.
    if (s->vrc7_size)
        (void)cyc_vrc7_state_load(s->vrc7);
    if (s->ramview_size)
        cyc_ramview_state_load(s->ramview);

    for (int i = 0; i < CYC_SNAPSHOT_RAMVIEW_COUNTERS; i++)
        *ramview_counters[i] = s->ramview_counters[i];
    cyc_ramview_exit_flag = s->ramview_exit;
    cyc_cpu.stop = s->stop;
    cyc_cpu.line_pending = s->line_pending;
    cyc_cpu.frame_done = s->frame_done;
    cyc_cpu.insn_cycle = s->insn_cycle;

    cyc_ppu_reset_scheduler();
    cyc_hr_rebase();
}

uint8_t *cyc_snapshot_cpu_ram(CycSnapshot *s)
{
    return s->hw.ram;
}

uint8_t *cyc_snapshot_prg_ram(CycSnapshot *s, size_t *length)
{
    // The record's facts before the window (mapper, work-RAM size) and the
    // present byte after it are in every copy.
    uint16_t mapper;
    uint32_t wram_size;
    memcpy(&mapper, s->cart + offsetof(CycCart, mapper), sizeof mapper);
    memcpy(&wram_size, s->cart + offsetof(CycCart, wram_size), sizeof wram_size);
    const uint8_t present = s->cart[WINDOW_END];
    size_t n = mapper == 20 ? 32768 : present ? wram_size : 0;
    if (n > s->kept_wram)
        n = (size_t)s->kept_wram;
    *length = n;
    return s->cart + WINDOW_START;
}
