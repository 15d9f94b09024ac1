// Machine facade: power-on, region and extra scanlines, memory views, the
// PRG hash, the RGB picture, joypads, clocks and the audio forwarders.
#include "machine.h"

#include <cstring>

#include "apu.h"
#include "audio_out.h"
#include "bus.h"
#include "cpu.h"
#include "cyc_cart.h"
#include "cyc_fds.h"
#include "dma.h"
#include "event_ring.h"
#include "general_path.h"
#include "ppu.h"
#include "trace.h"
#include "zapper.h"

// Sits as a thin layer over the global machine records: most functions return a pointer or value
// from them, or forward to the bus, APU and audio output. The statics hold what lasts across
// power-ons: the requested region, the cached PRG hash and the built-palette flag. Setting a
// region only stores a request, and power-on copies it into cyc_region, which the clock and
// frame-time getters read. Extra scanlines instead go straight into a live record that power-on
// clears.
static uint32_t next_region;
static uint32_t prg_hash_value;
static uint8_t prg_hash_valid;
static uint8_t palette_built;
static uint32_t picture_rgb[CYC_PPU_PIXELS];

// ---------------------------------------------------------------------------
// Memory views

uint8_t *cyc_machine_cpu_ram(void)
{
    return cyc_hw.ram;
}

// size is written unconditionally, so it must not be null.
uint8_t *cyc_machine_nametable_ram(uint32_t *size)
{
    *size = cyc_cart.header.four_screen ? 4096 : 2048;
    return cyc_ppu.nametable;
}

uint8_t *cyc_machine_palette_ram(void)
{
    return cyc_ppu.palette;
}

uint8_t *cyc_machine_oam(void)
{
    return cyc_ppu.oam;
}

uint8_t *cyc_machine_chr_ram(uint32_t *size)
{
    if (cyc_cart.chr_ram_size == 0 || !cyc_cart.chr_data) {
        *size = 0;
        return nullptr;
    }
    *size = cyc_cart.chr_ram_size;
    // CHR RAM is a slice of the buffer behind chr_data, starting at chr_ram_offset.
    return cyc_cart.chr_data + cyc_cart.chr_ram_offset;
}

uint8_t *cyc_machine_wram(uint32_t *size)
{
    if (!cyc_cart.wram_enabled) {
        *size = 0;
        return nullptr;
    }
    *size = cyc_cart.wram_size;
    return cyc_cart.wram;
}

uint16_t *cyc_machine_picture_indices(void)
{
    return cyc_ppu_picture;
}

const uint32_t *cyc_machine_picture_rgb(void)
{
    // The mask keeps the index inside the 512 entries: 0x1C1 selects colour 1 with all three
    // emphasis bits set.
    for (int i = 0; i < CYC_PPU_PIXELS; i++)
        picture_rgb[i] = cyc_ppu_palette[cyc_ppu_picture[i] & 0x1FF];
    return picture_rgb;
}

// ---------------------------------------------------------------------------
// Power-on

void cyc_machine_power_on(uint32_t align)
{
    if (!palette_built) {
        cyc_ppu_build_palette();
        palette_built = 1;
    }
    // This wipes the whole record, so align, the RAM fill and tick have to be set after it.
    memset(&cyc_hw, 0, sizeof cyc_hw);
    cyc_cpu_power_on();
    cyc_credit = CycCredit{};
    cyc_extra = CycExtra{};
    cyc_region.pal = (uint8_t)next_region;
    // PAL has five phases, so align 7 gives phase 2; NTSC leaves phase at 0 and uses cyc_hw.align,
    // where 7 gives 3.
    cyc_region.phase = next_region ? (uint8_t)((align & 0xFF) % 5) : 0;
    cyc_zapper_reset();
    cyc_hw.align = (uint8_t)(align & 3);
    cyc_trace_reset();
    cyc_event_ring_reset();
    // RAM fill: 1 zeros, 2 ones, else the pattern F0 F0 0F 0F x4, 0F 0F F0 F0 x4.
    for (int i = 0; i < 2048; i++) {
        // In the default pattern bit 1 of the address picks the byte and bit 4 inverts the choice:
        // addresses 0 and 18 get F0, 2 and 16 get 0F.
        if (cyc_cpu.ram_init == 1)
            cyc_hw.ram[i] = 0x00;
        else if (cyc_cpu.ram_init == 2)
            cyc_hw.ram[i] = 0xFF;
        else
            cyc_hw.ram[i] = (((i & 2) == 0) != ((i & 16) != 0)) ? 0xF0 : 0x0F;
    }
    cyc_cart_power_on();
    cyc_ppu_power_on();
    cyc_apu_reset();
    // Cleared after the cartridge, PPU and APU start, so nothing they leave in these two fields
    // survives power-on.
    cyc_cpu.stop = 0;
    cyc_cpu.dma_stall = 0;
    if ((cyc_region.pal ? cyc_region.phase : cyc_hw.align) == 2)
        cyc_ppu_half_dot_second();
    cyc_apu_step_cycle();
    cyc_hw.tick = 1;
}

int cyc_machine_set_region(uint32_t region)
{
    if (region > 1)
        return 0;
    // A refused request leaves the earlier next_region in place.
    if (region == 1 && cyc_fds_is_disk_system())
        return 0;
    next_region = region;
    return 1;
}

uint32_t cyc_machine_region(void)
{
    return cyc_region.pal;
}

int cyc_machine_header_pal(void)
{
    return cyc_cart.header.nes2 && cyc_cart.header.timing == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// PRG hash

static uint32_t fnv1a32(const uint8_t *bytes, size_t size)
{
    // With size 0 the loop never reads bytes, so a null PRG pointer hashes to this starting value.
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; i++)
        h = (h ^ bytes[i]) * 0x01000193u;
    return h;
}

uint32_t cyc_machine_prg_hash(void)
{
    const uint8_t *prg = cyc_cart.prg_data;
    size_t size = prg ? cyc_cart.prg_size : 0;
    // A plugin may rewrite live ROM: follow the bytes and keep the cache.
    if (cyc_cpu.rom_replaced || cyc_cpu.live_rom)
        return fnv1a32(prg, size);
    // The cache is not tied to the image, so a new image needs an invalidate or the old hash comes
    // back.
    if (!prg_hash_valid) {
        prg_hash_value = fnv1a32(prg, size);
        prg_hash_valid = 1;
    }
    return prg_hash_value;
}

void cyc_machine_prg_hash_invalidate(void)
{
    prg_hash_valid = 0;
}

const char *cyc_machine_log_prefix(void)
{
    return "korvane";
}

double cyc_machine_cpu_hz(void)
{
    return cyc_region.pal ? 1662607.03125 : 1789772.6666666667;
}

double cyc_machine_frame_seconds(void)
{
    // The PAL value is 33247.5 CPU cycles: 312 lines of 341 dots at 3.2 dots per cycle. NTSC is 1
    // / 60.0988. Extra scanlines do not change either.
    return cyc_region.pal ? 0.019997208826311463 : 0.016639267339780495;
}

// ---------------------------------------------------------------------------
// Extra scanlines

bool cyc_machine_extra_scanlines_supported(void)
{
    return (cyc_cart.caps & CYC_BOARD_EXTRA_LINES) != 0;
}

int cyc_machine_set_extra_scanlines(uint32_t n)
{
    if (n > 262)
        return 0;
    // Zero is accepted on every board, so the count can always be cleared.
    if (n != 0 && !cyc_machine_extra_scanlines_supported())
        return 0;
    cyc_extra.scanlines = (uint16_t)n;
    return 1;
}

uint32_t cyc_machine_extra_scanlines(void)
{
    return cyc_extra.scanlines;
}

// ---------------------------------------------------------------------------
// Test driver: the general path

void cyc_machine_set_general_path(int on)
{
    // Credit spent and cycles held back so far run now, before the switch
    // changes the rules; the general path is right in every state.
    cyc_bus_sync();
    if (on)
        cyc_ppu_sched.state = CYC_PPU_SCHED_UNKNOWN;
    // Both flags are set before cyc_bus_update_fast_mode runs, and cyc_machine_general_path
    // reports 1 only while both are set.
    cyc_ppu_force_general = on ? 1 : 0;
    cyc_bus_credit_off = on ? 1 : 0;
    cyc_bus_update_fast_mode();
}

int cyc_machine_general_path(void)
{
    return cyc_ppu_force_general && cyc_bus_credit_off;
}

// ---------------------------------------------------------------------------
// Input

void cyc_machine_set_joypad(uint32_t port, uint8_t buttons)
{
    // Only the low bit counts, so port 2 reaches pad 0.
    cyc_apu_set_joypad((int)(port & 1), buttons);
}

// ---------------------------------------------------------------------------
// Audio output controls

bool cyc_audio_enable(int32_t rate)
{
    cyc_audio_configure(rate > 0, rate);
    // The result reflects the requested rate alone, not the outcome of the configure call.
    return rate > 0;
}

size_t cyc_audio_read(int16_t *buffer, size_t count)
{
    return cyc_audio_take_samples(buffer, count);
}

void cyc_audio_set_synthesis(int32_t mode)
{
    cyc_audio_out_set_synthesis(mode);
}

int32_t cyc_audio_synthesis(void)
{
    return cyc_audio_out_synthesis();
}

void cyc_audio_set_console(int32_t kind)
{
    cyc_audio_out_set_console(kind);
}

int32_t cyc_audio_console(void)
{
    return cyc_audio_out_console();
}

const char *cyc_audio_console_name(int32_t kind)
{
    if (kind == 1)
        return "nes";
    if (kind == 2)
        return "famicom";
    return "default";
}
