// The machine's two summary hashes: the memory hash over every memory the
// game can change and the state hash over latches, timing and registers.
#include "apu.h"
#include "audio_out.h"
#include "bus.h"
#include "cyc_cart.h"
#include "general_path.h"
#include "machine.h"
#include "ppu.h"
#include "zapper.h"

#include <cstring>

// acc = acc * 131 + byte over the bytes in order.
static uint64_t acc(uint64_t a, const uint8_t *bytes, size_t size)
{
    for (size_t i = 0; i < size; i++)
        a = a * 131 + bytes[i];
    return a;
}

uint64_t cyc_diag_hash_memories(uint64_t seed, const uint8_t *ram, const uint8_t *ciram, uint32_t ciram_size,
                                const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram,
                                uint32_t chr_ram_size, const uint8_t *wram, uint32_t wram_size, const uint16_t *picture)
{
    uint64_t h = seed;
    h = cyc_hash_mix(h, acc(0, ram, 2048));
    h = cyc_hash_mix(h, acc(0, ciram, ciram_size));
    // OAM and palette share one accumulator; palette bytes are 6-bit.
    uint64_t a = acc(0, oam, 256);
    for (int i = 0; i < 32; i++)
        a = a * 131 + (palette[i] & 0x3F);
    h = cyc_hash_mix(h, a);
    if (chr_ram)
        h = cyc_hash_mix(h, acc(0, chr_ram, chr_ram_size));
    if (wram)
        h = cyc_hash_mix(h, acc(0, wram, wram_size));
    uint64_t p = 0;
    for (int i = 0; i < CYC_PPU_PIXELS; i++)
        p = p * 131 + picture[i];
    return cyc_hash_mix(h, p);
}

uint64_t cyc_diag_memory_hash(void)
{
    uint32_t ciram_size, chr_size, wram_size;
    uint8_t *ciram = cyc_machine_nametable_ram(&ciram_size);
    uint8_t *chr = cyc_machine_chr_ram(&chr_size);
    uint8_t *wram = cyc_machine_wram(&wram_size);
    uint64_t h = cyc_diag_hash_memories(cyc_hw.cycles, cyc_hw.ram, ciram, ciram_size, cyc_ppu.oam, cyc_ppu.palette, chr,
                                        chr_size, wram, cyc_cart.wram_size, cyc_ppu_picture);
    const CycCart &c = cyc_cart;
    const CycEeprom *eeproms[2] = {&c.eeprom, &c.eeprom2};
    for (const CycEeprom *e : eeproms)
        for (unsigned i = 0; i < e->size && i < sizeof e->data; i++)
            h = cyc_hash_mix(h, e->data[i]);
    unsigned exram = cyc_cart_board()->exram_size;
    for (unsigned i = 0; i < exram; i++)
        h = cyc_hash_mix(h, c.exram[i]);
    if (cyc_fds_is_disk_system())
        h = cyc_fds_hash_mix(h);
    return h;
}

uint64_t cyc_diag_state_hash(void)
{
    const CycHw &hw = cyc_hw;
    uint64_t h =
        (uint64_t)cyc_ppu.scanline | (uint64_t)cyc_ppu.dot << 16 | (uint64_t)hw.tick << 32 | (uint64_t)hw.align << 40;
    uint64_t v = hw.cpu_addr;
    v = v * 131 + hw.cpu_reading;
    v = v * 131 + hw.data_bus;
    v = v * 131 + hw.internal_bus;
    v = v * 131 + hw.data_driven;
    v = v * 131 + hw.irq_line;
    h = cyc_hash_mix(h, v);
    if (cyc_extra.scanlines || cyc_extra.active)
        h = cyc_hash_mix(h, (uint64_t)cyc_extra.scanlines | (uint64_t)cyc_extra.line << 16 |
                                (uint64_t)cyc_extra.active << 32);
    const CycZapper &z = cyc_zapper;
    if (z.port) {
        h = cyc_hash_mix(h, z.light_clock);
        h = cyc_hash_mix(h, z.light_deadline);
        h = cyc_hash_mix(h, (uint64_t)(uint16_t)z.x | (uint64_t)(uint16_t)z.y << 16 | (uint64_t)z.port << 32 |
                                (uint64_t)z.trigger << 40);
    }
    if (cyc_region.pal)
        h = cyc_hash_mix(h, (uint64_t)cyc_region.phase << 8 | 1);
    h = cyc_cart_state_hash(h);
    h = cyc_ppu_hash_fields(h);
    return cyc_apu_hash_fields(h);
}

void cyc_diag_frame_record(CycFrameRecord *out)
{
    out->state = cyc_diag_state_hash();
    out->memory = cyc_diag_memory_hash();
    out->ppu = acc(0, (const uint8_t *)&cyc_ppu, sizeof cyc_ppu);
    out->mask = acc(0, cyc_ppu_bg_mask, sizeof cyc_ppu_bg_mask);
    out->lines = acc(0, (const uint8_t *)cyc_ppu_lines, sizeof cyc_ppu_lines);
    out->zapper = acc(0, (const uint8_t *)&cyc_zapper, sizeof cyc_zapper);
}

const char *cyc_diag_frame_record_difference(const CycFrameRecord *a, const CycFrameRecord *b)
{
    if (a->state != b->state)
        return "state hash";
    if (a->memory != b->memory)
        return "memory hash";
    if (a->ppu != b->ppu)
        return "PPU record";
    if (a->mask != b->mask)
        return "opaque mask";
    if (a->lines != b->lines)
        return "line log";
    if (a->zapper != b->zapper)
        return "Zapper record";
    return nullptr;
}

void cyc_diag_audio_restart(int32_t rate)
{
    memset(&cyc_audio_out, 0, sizeof cyc_audio_out);
    cyc_audio_enable(rate);
}

uint64_t cyc_diag_audio_hash(void)
{
    int16_t samples[4096];
    uint64_t a = 0;
    size_t n;
    while ((n = cyc_audio_read(samples, 4096)) > 0)
        for (size_t i = 0; i < n; i++)
            a = a * 131 + (uint16_t)samples[i];
    return a;
}

void cyc_diag_zapper_sweep(uint64_t f)
{
    cyc_zapper_set((uint32_t)((f * 37 + 64) % 256), (uint32_t)((f * 53 + 100) % 240), (uint8_t)(f % 10 >= 6));
}
