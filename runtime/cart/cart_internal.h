// Helpers shared by the cartridge files; not part of the public interface.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bus.h"

struct CycCart;

// 1 for the mappers whose banking this program implements; the others are
// refused at load.
int cart_board_built(uint32_t mapper);

// The CPU cycle counter of the mainboard (incremented at tick 0).
static inline uint64_t cart_cpu_cycles(void)
{
    return cyc_hw.cycles;
}

// A new image replaced the PRG ROM: the CPU's live-ROM and ROM-replaced
// flags and the cached PRG hash are stale.
void cart_machine_image_changed(void);

// The file that implements a board: power-on, writes and the save-state
// check dispatch on this, so a new board is one row here.
enum CartFamily {
    CART_FAMILY_NONE, // default layout, no registers; states refused
    CART_FAMILY_NROM,
    CART_FAMILY_MMC1,
    CART_FAMILY_MMC3,
    CART_FAMILY_DISCRETE,
    CART_FAMILY_MMC5,
    CART_FAMILY_VRC,
    CART_FAMILY_BANDAI,
    CART_FAMILY_NAMCO_JALECO_IREM,
    CART_FAMILY_TAITO_SUNSOFT,
    CART_FAMILY_DISK,
};

static inline CartFamily cart_family(uint32_t mapper)
{
    switch (mapper) {
    case 0: return CART_FAMILY_NROM;
    case 1:
    case 155: return CART_FAMILY_MMC1;
    case 4:
    case 118:
    case 119:
    case 88:
    case 95:
    case 154:
    case 206:
    case 76:
    case 64:
    case 158: return CART_FAMILY_MMC3;
    case 2:
    case 3:
    case 7:
    case 9:
    case 10:
    case 11:
    case 13:
    case 31:
    case 34:
    case 40:
    case 41:
    case 66:
    case 71:
    case 72:
    case 77:
    case 78:
    case 79:
    case 86:
    case 87:
    case 92:
    case 94:
    case 97:
    case 101:
    case 113:
    case 140:
    case 144:
    case 146:
    case 148:
    case 180:
    case 185:
    case 228:
    case 232: return CART_FAMILY_DISCRETE;
    case 5: return CART_FAMILY_MMC5;
    case 75:
    case 21:
    case 22:
    case 23:
    case 25:
    case 73:
    case 24:
    case 26:
    case 85: return CART_FAMILY_VRC;
    case 16:
    case 159:
    case 157:
    case 153:
    case 70:
    case 152:
    case 96: return CART_FAMILY_BANDAI;
    case 19:
    case 210:
    case 18:
    case 32:
    case 65: return CART_FAMILY_NAMCO_JALECO_IREM;
    case 33:
    case 48:
    case 80:
    case 207:
    case 82:
    case 552:
    case 184:
    case 89:
    case 93:
    case 67:
    case 68:
    case 69: return CART_FAMILY_TAITO_SUNSOFT;
    case 20: return CART_FAMILY_DISK;
    default: return CART_FAMILY_NONE;
    }
}

// MMC1 family (mappers 1 and 155).
void cart_mmc1_power_on(void);
void cart_mmc1_write(uint16_t addr, uint8_t value);
void cart_mmc1_bus_watch(uint16_t addr);
// The MMC1 registers of a saved record: 5-bit registers, a shift count
// below 5, the A12 level 0 or 1.
bool cart_mmc1_state_ok(const CycCart *saved);

// MMC3 family (4, 118, 119, 88, 95, 154, 206, 76) and RAMBO-1 (64, 158).
void cart_mmc3_power_on(void);
void cart_mmc3_write(uint16_t addr, uint8_t value);
// A12 edges of the PPU bus (also TC0690's, mapper 48); cycle is the
// fetch's CPU cycle stamp.
void cart_mmc3_bus_watch(uint16_t addr, uint64_t cycle);
uint32_t cart_mmc3_rises_before_irq(void);
bool cart_mmc3_access_leaves_ppu(uint16_t addr, int value);
void cart_rambo1_clock_cycle(void);
uint16_t cart_mmc3_nametable_map(uint16_t addr);
// Folds the first 27 bytes of the RAMBO-1 block.
uint64_t cart_rambo1_hash(uint64_t h);
// The family's registers of a saved record: indices, banks, steps and flags
// within what the writes can store.
bool cart_mmc3_state_ok(const CycCart *saved);

// The byte the CPU would read at addr through its page entry, ANDed into
// the written value: the bus conflict of boards whose register sits on ROM.
uint8_t cart_bus_conflict(uint16_t addr, uint8_t value);

// MMC2 / MMC4 and the discrete boards (the mappers of CART_FAMILY_DISCRETE).
void cart_discrete_power_on(void);
// Writes of $8000 and up (any generic bus conflict already applied).
void cart_discrete_write(uint16_t addr, uint8_t value);
// Registers below $8000: 1 when the board took the write whole (no work-RAM
// store follows), 0 when the generic rules go on.
int cart_discrete_low_write(uint16_t addr, uint8_t value);
// NINA-001 registers at $7FFD-$7FFF, after the work-RAM store.
void cart_nina001_write(uint16_t addr, uint8_t value);
// Reads below $8000: -1 when the generic rule answers, else as cyc_cart_read.
int cart_discrete_read(uint16_t addr, uint8_t *value);
// MMC2 / MMC4: a pattern fetch (recorded while no trigger is pending) and
// the latch switch that follows it.
void cart_mmc2_chr_fetch(uint16_t addr);
void cart_mmc2_latch_update(int rd);
void cart_ntdec_clock_cycle(void);
bool cart_discrete_state_ok(const CycCart *saved);

// Taito and Sunsoft boards (CART_FAMILY_TAITO_SUNSOFT).
void cart_taito_sunsoft_power_on(void);
void cart_taito_sunsoft_write(uint16_t addr, uint8_t value);
int cart_taito_sunsoft_low_write(uint16_t addr, uint8_t value);
int cart_taito_sunsoft_read(uint16_t addr, uint8_t *value);
bool cart_taito_sunsoft_state_ok(const CycCart *saved);
void cart_tc0690_clock_cycle(void);
void cart_sunsoft3_clock_cycle(void);
void cart_fme7_clock_cycle(void);
// Sunsoft 5B: the volume table (filled at the first power-on), one CPU
// cycle (one 5B step every 16), and the level.
void cart_s5b_sound_power_on(void);
const double *cart_s5b_volume_table(void);
void cart_s5b_sound_clock(void);
double cart_s5b_sound_level(void);
uint16_t cart_taito_sunsoft_nametable_map(uint16_t addr);
int cart_sunsoft4_fetch(uint16_t addr, int rd, uint8_t *out);
// Folds the FME-7 block and the 5B block; the FME-7 and 5B dump lines.
uint64_t cart_fme7_hash(uint64_t h);
void cart_fme7_dump_text(FILE *f);

// Konami VRC boards (CART_FAMILY_VRC): VRC1, VRC2 / VRC4, VRC3, VRC6 and
// VRC7; cart_vrc_built names them.
int cart_vrc_built(uint32_t mapper);
void cart_vrc_power_on(void);
void cart_vrc_write(uint16_t addr, uint8_t value);
int cart_vrc_low_write(uint16_t addr, uint8_t value);
int cart_vrc_read(uint16_t addr, uint8_t *value);
void cart_vrc_clock_cycle(void);
void cart_vrc3_clock_cycle(void);
uint16_t cart_vrc6_nametable_map(uint16_t addr);
int cart_vrc6_fetch(uint16_t addr, int rd, uint8_t *out);
int cart_vrc6_nametable_write(uint16_t addr, uint8_t value);
uint64_t cart_vrc6_hash(uint64_t h);
void cart_vrc6_dump_text(FILE *f);
bool cart_vrc_state_ok(const CycCart *saved);
// VRC6 channels: one CPU cycle, and the level (negative polarity).
void cart_vrc6_sound_clock(void);
double cart_vrc6_sound_level(void);
// VRC7: the registers the board passes to its FM core, the data port, the
// core's pacing and level, and the board's hash fold and dump lines.
int cart_vrc7_register_valid(uint8_t r);
void cart_vrc7_data_write(uint8_t value);
void cart_vrc7_sound_clock(void);
double cart_vrc7_sound_level(void);
uint64_t cart_vrc7_hash(uint64_t h);
void cart_vrc7_dump_text(FILE *f);

// Bandai boards (CART_FAMILY_BANDAI): 16, 153, 157, 159, 70, 152, 96.
void cart_bandai_power_on(void);
void cart_bandai_write(uint16_t addr, uint8_t value);
int cart_bandai_low_write(uint16_t addr, uint8_t value);
int cart_bandai_read(uint16_t addr, uint8_t *value);
void cart_bandai_clock_cycle(void);
void cart_bandai_bus_watch(uint16_t addr);
bool cart_bandai_state_ok(const CycCart *saved);

// Namco 163 / 175 / 340, Jaleco SS88006, Irem G-101 / H3001
// (CART_FAMILY_NAMCO_JALECO_IREM).
void cart_namco_jaleco_irem_power_on(void);
void cart_namco_jaleco_irem_write(uint16_t addr, uint8_t value);
int cart_namco_jaleco_irem_low_write(uint16_t addr, uint8_t value);
int cart_namco_jaleco_irem_read(uint16_t addr, uint8_t *value);
void cart_n163_clock_cycle(void);
// Namco 163 channels: one CPU cycle (one channel every 15), and the level.
void cart_n163_sound_clock(void);
double cart_n163_sound_level(void);
void cart_ss88006_clock_cycle(void);
void cart_h3001_clock_cycle(void);
uint16_t cart_n163_nametable_map(uint16_t addr);
int cart_n163_fetch(uint16_t addr, int rd, uint8_t *out);
int cart_n163_nametable_write(uint16_t addr);
bool cart_namco_jaleco_irem_state_ok(const CycCart *saved);
// Every output of 19 / 210, 18, 32 and 65 from the registers.
void cyc_cart_namco_update(void);
void cyc_cart_ss88006_update(void);
void cyc_cart_g101_update(void);
void cyc_cart_h3001_update(void);

// MMC5 (5): every CPU write (those at or below $401F too), the register and
// ExRAM reads, the per-cycle idle count and timer, the IRQ line, the vector
// read that ends a frame, the fetch tracker's end of a fetch, pattern
// addresses and reads, and the nametable fetch and write.
// The PRG slots from the mode and the PRG registers; the frame and split
// tracker, run once per PPU fetch.
void cyc_cart_mmc5_update(void);
void cyc_cart_mmc5_trace(uint16_t addr);
void cart_mmc5_power_on(void);
void cart_mmc5_write(uint16_t addr, uint8_t value);
int cart_mmc5_read(uint16_t addr, uint8_t *value);
void cart_mmc5_clock_cycle(void);
void cart_mmc5_clock_cycles(uint32_t n, uint64_t first);
uint32_t cart_mmc5_clock_room(uint32_t room);
void cart_mmc5_clock_cycle_behind(void);
void cart_mmc5_strobe_caught_up(bool first, unsigned gap, unsigned gap_before);
int cart_mmc5_irq_line(void);
uint32_t cart_mmc5_line_starts_before_irq(void);
void cart_mmc5_read_hook(uint16_t addr, uint8_t value);
double cart_mmc5_audio_sample(void);
void cart_mmc5_fetch_done(void);
uint32_t cart_mmc5_chr_address(uint16_t addr);
uint8_t cart_mmc5_chr_read(uint16_t addr);
int cart_mmc5_fetch(uint16_t addr, int rd, uint8_t *out);
unsigned cart_mmc5_tile_fetches(unsigned v, unsigned bg_table, unsigned tiles, struct CycTileBytes *out);
int cart_mmc5_sprite_fetches(unsigned first, unsigned second, unsigned pattern, struct CycTileBytes *out);
int cart_mmc5_nametable_write(uint16_t addr, uint8_t value);
bool cart_mmc5_state_ok(const CycCart *saved);
