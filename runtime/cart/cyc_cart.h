// Cartridge side of the machine: the cartridge record, image loading, the
// board table and the hooks through which the CPU bus and the PPU reach the
// board. Every board is plain functions switching on CycCart.mapper; what the
// machine must do for a board is data in its table row (CYC_BOARD_*), so the
// machine reads flags and never a mapper number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cyc_fds.h"

// ---------------------------------------------------------------------------
// Image header

// The header as repaired and accepted (48 bytes, saved inside CycCart).
struct CycInesHeader {
    uint32_t prg_size;       // PRG-ROM bytes
    uint32_t chr_size;       // CHR-ROM bytes (0: CHR RAM)
    uint32_t prg_ram_size;   // volatile work RAM bytes
    uint32_t prg_nvram_size; // battery-backed work RAM (or EEPROM) bytes
    uint32_t chr_ram_size;   // volatile CHR RAM bytes
    uint32_t chr_nvram_size; // battery-backed CHR RAM bytes
    uint16_t mapper;
    uint8_t submapper;
    uint8_t nes2;
    uint8_t four_screen;
    uint8_t vertical; // 1 vertical mirroring, 0 horizontal
    uint8_t battery;
    uint8_t trainer;
    uint8_t timing; // 0 NTSC, 1 PAL, 2 multiple, 3 Dendy
    uint8_t console_type;
    uint8_t reserved[6];
    uint64_t data_offset; // file offset of the PRG data: 16, or 528 with a trainer
};
static_assert(sizeof(CycInesHeader) == 48);
static_assert(offsetof(CycInesHeader, mapper) == 24);
static_assert(offsetof(CycInesHeader, timing) == 32);
static_assert(offsetof(CycInesHeader, console_type) == 33);
static_assert(offsetof(CycInesHeader, data_offset) == 40);

// The runner's name for the same record: one parser serves the loader, the
// runner and the build tools.
typedef CycInesHeader CycCartHeader;

// One row of the built-in cartridge database (28 bytes).
struct CycRomDbEntry {
    uint32_t crc32;         // CRC-32 of PRG data followed by CHR data
    uint16_t mapper;        // mapper to use
    uint16_t header_mapper; // mapper seen in headers of this image
    uint8_t submapper;
    uint8_t mirroring; // 0 keep, 1 horizontal, 2 vertical
    uint8_t has_ram;   // 1: the two RAM sizes replace the header's
    uint8_t reserved0;
    uint16_t prg_ram;
    uint16_t prg_nvram;
    uint8_t four_screen;
    uint8_t reserved1[3];
    uint32_t prg_size;
    uint32_t chr_size;
};
static_assert(sizeof(CycRomDbEntry) == 28);
static_assert(offsetof(CycRomDbEntry, prg_ram) == 12);
static_assert(offsetof(CycRomDbEntry, four_screen) == 16);
static_assert(offsetof(CycRomDbEntry, prg_size) == 20);

extern const CycRomDbEntry cyc_rom_db[];
extern const uint32_t cyc_rom_db_count;

// Parses the 16-byte header, repairs an understated CHR size and applies the
// database fix-ups. Pure function of the buffer (no machine state). Returns 1
// when understood; on 0 writes the reason into err (may be null).
int cyc_ines_parse(const uint8_t *bytes, size_t size, CycInesHeader *out, char *err, size_t err_size);
int cyc_ines_parse_header(const uint8_t *bytes, size_t size, CycCartHeader *out);
// An iNES 1.0 header (byte 7 does not say NES 2.0) whose bytes 12-15 are not
// all zero: old dumps carry text there, so the parser reads bytes 7-15 as zero.
bool cyc_ines_old_tail(const uint8_t *bytes, size_t size);
// The one line that says so (with its newline) into line; 0 when the rule
// does not apply.
int cyc_ines_old_tail_notice(const uint8_t *bytes, size_t size, char *line, size_t line_size);

// CRC-32, reflected polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF. crc is the running value (0 to start).
uint32_t cyc_ines_crc32(uint32_t crc, const uint8_t *bytes, size_t size);

// First database row with this CRC whose mapper or header mapper is mapper;
// null when none.
const CycRomDbEntry *cyc_rom_db_find(uint32_t crc, uint16_t mapper);

// ---------------------------------------------------------------------------
// Cartridge record

// Serial EEPROM (24C01 / 24C02), 288 bytes.
struct CycEeprom {
    uint8_t data[256];
    uint16_t size; // 0 absent, 128 or 256
    uint8_t scl;
    uint8_t sda;
    uint8_t out;
    uint8_t state;
    uint8_t next_state;
    uint8_t bits;
    uint8_t shifter;
    uint8_t address;
    uint8_t page[4];
    uint8_t page_mask;
    uint8_t page_base;
    uint8_t ack_step;
    uint8_t reserved[7];
    uint64_t write_done; // CPU cycle at which the buffered page commits (0: none)
};
static_assert(sizeof(CycEeprom) == 288);
static_assert(offsetof(CycEeprom, size) == 256);
static_assert(offsetof(CycEeprom, ack_step) == 272);
static_assert(offsetof(CycEeprom, write_done) == 280);

// Page entries (prg_off, chr_off): >= 0 byte offset into the PRG or CHR
// buffer; bit 31 work RAM (low 17 bits the offset); bit 30 open bus.
// Bit 30 is tested before bit 31.
enum : int32_t {
    CYC_PAGE_OPEN = 0x40000000,
    CYC_PAGE_WRAM = (int32_t)0x80000000u,
};

// One MMC5 pulse channel (12 bytes).
struct CycMmc5Pulse {
    uint8_t control; // $5000/$5004: duty, halt, constant volume, volume or period
    uint8_t zero;    // $5001/$5005 are ignored
    uint8_t timer_lo;
    uint8_t timer_hi; // period bits 8-10, length index
    uint8_t length;
    uint8_t duty_step;
    uint8_t env_decay;
    uint8_t env_divider;
    uint8_t env_start;
    uint8_t reserved;
    uint16_t timer_count;
};
static_assert(sizeof(CycMmc5Pulse) == 12);
static_assert(offsetof(CycMmc5Pulse, timer_count) == 10);

// The one cartridge record, saved whole as the "CART" state section with the
// two buffer pointers written as zero: the layout is a file format.
struct CycCart {
    uint8_t *prg_data;  // PRG buffer (owned)
    uint32_t prg_size;  // PRG bytes from the header
    uint32_t prg_pages; // 4 KB pages in the power-of-two PRG buffer
    uint8_t *chr_data;  // CHR buffer (owned)
    uint32_t chr_size;  // CHR-ROM bytes, or CHR RAM + NVRAM bytes
    uint32_t chr_pages; // 1 KB pages in the power-of-two part of the CHR buffer
    uint8_t chr_is_ram;
    uint8_t reserved0[3];
    uint32_t chr_ram_offset; // CHR RAM start in the CHR buffer
    uint32_t chr_ram_size;   // CHR RAM bytes kept in save states
    uint8_t chr_page_ram[8]; // per 1 KB pattern page: writes go to RAM
    uint8_t chr_ciram_mask;  // Namco 163: pattern page n from nametable RAM
    uint8_t reserved1[3];
    int32_t prg_off[8]; // CPU pages $8000 ... $F000
    int32_t chr_off[8]; // pattern pages $0000 ... $1C00
    CycInesHeader header;
    CycEeprom eeprom;
    CycEeprom eeprom2;
    uint8_t barcode_bits[192];
    uint32_t barcode_count;
    uint32_t barcode_cycles;
    uint64_t barcode_start;
    uint8_t exram[1024];
    uint32_t wram_size;   // PRG RAM + PRG NVRAM bytes
    uint32_t wram_offset; // work-RAM offset of the window at $6000
    uint16_t mapper;
    uint8_t mirroring; // 0 horizontal, 1 vertical, 2 one-screen low, 3 one-screen high
    uint8_t watches_ppu_bus;
    uint8_t clocks_per_cycle;
    uint8_t is_disk_system;
    uint8_t wram[131072]; // volatile part first, battery-backed part after it
    uint8_t wram_enabled;
    uint8_t wram_readable;
    uint8_t wram_writable;
    uint8_t reserved2[3];
    uint32_t caps; // CYC_BOARD_* of the board's row, set at power-on

    // Board registers (648 bytes, cleared at every board power-on).
    uint8_t shift; // MMC1 shift register
    uint8_t shift_count;
    uint8_t ctrl;
    uint8_t chr0;
    uint8_t chr1;
    uint8_t prg;
    uint8_t reserved3[2];
    uint64_t write_cycle; // CPU cycle stamp of the last MMC1 serial write / counter start
    uint8_t bank_select;
    uint8_t reg[8];
    uint8_t mirror_reg;
    uint8_t ram_protect;
    uint8_t irq_latch;
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t irq_enable;
    uint8_t irq_out;
    uint8_t a12;
    uint8_t reserved4[7];
    uint64_t a12_cycle;
    uint8_t latch;
    uint8_t ppudata_reads;
    uint8_t pattern_pending;
    uint8_t reserved5;
    uint16_t pattern_addr;
    uint16_t vrc_chr[8];
    uint16_t irq_latch16;
    uint16_t irq_counter16;
    int16_t irq_prescaler;
    uint8_t irq_mode;
    uint8_t reserved6[3];
    // Family blocks, each used by one family's file.
    // MMC5 block (mapper 5).
    uint8_t mmc5_prg[5]; // $5113-$5117
    uint8_t mmc5_reserved0;
    uint16_t mmc5_chr[12]; // $5120-$512B
    uint8_t mmc5_prg_mode;
    uint8_t mmc5_chr_mode;
    uint8_t mmc5_ram_protect[2];
    uint8_t exram_mode;
    uint8_t nt_mapping;
    uint8_t fill_tile;
    uint8_t fill_attr;
    uint8_t chr_upper;
    uint8_t chr_bg_last;
    uint8_t ppu_ctrl;
    uint8_t ppu_mask;
    uint8_t split_ctrl;
    uint8_t split_scroll;
    uint8_t split_bank;
    uint8_t split_y;
    uint8_t split_tile;
    uint8_t in_split;
    uint8_t mul_a, mul_b;
    uint8_t irq_compare;
    uint8_t irq_enabled;
    uint8_t irq_pending;
    uint8_t in_frame;
    uint8_t line;
    uint8_t in_fetch;
    uint8_t idle_cycles;
    uint8_t repeats;
    uint8_t fetch;
    uint8_t exattr;
    uint8_t bg_fetch;
    uint8_t mmc5_reserved1;
    uint16_t last_addr;
    uint16_t split_nt;
    uint8_t reg_5207, reg_5208;
    uint8_t timer_running;
    uint8_t timer_irq;
    uint16_t timer;
    uint64_t timer_start;
    CycMmc5Pulse mmc5_pulse[2];
    uint16_t mmc5_frame_divider;
    uint8_t mmc5_pulse_enable;
    uint8_t mmc5_pcm_ctrl;
    uint8_t mmc5_pcm_irq;
    uint8_t mmc5_pcm_out;
    uint8_t reserved7[2];
    CycFdsRegs fds; // RAM Adapter: 218 bytes, then 2 reserved
    // VRC6 sound block (mappers 24 and 26).
    uint8_t vrc6_reg[9];
    uint8_t vrc6_control;
    uint8_t vrc6_step[3];
    uint8_t vrc6_accumulator;
    uint16_t vrc6_timer[3];
    // Namco 163 / 175 / 340 block (mappers 19 and 210).
    uint8_t nm_reg[16];
    uint8_t nm_ram_enable;
    uint8_t sound_addr;
    uint8_t sound_autoinc;
    uint8_t nm_sound_timer;
    uint8_t nm_sound_channel;
    uint8_t nm_reserved;
    uint16_t nm_irq_counter; // bit 15 enable, bits 0-14 count
    int16_t nm_sound_output;
    // Jaleco SS88006 block (mapper 18).
    uint8_t ss_prg[3];
    uint8_t ss_chr[8];
    uint8_t ss_ram;
    uint8_t ss_irq_reload[4];
    uint8_t ss_irq_ctrl;
    uint8_t ss_mirror;
    uint16_t ss_irq_counter;
    // RAMBO-1 block (mappers 64 and 158).
    uint8_t rambo_reg[16];    // R0-R15
    uint8_t rambo_cycle_mode; // 1: the IRQ counter counts CPU cycles, 0: PPU A12 rises
    uint8_t rambo_prescaler;  // cycle-mode prescaler, 0-3
    uint8_t rambo_irq_delay;  // CPU cycles until the IRQ output rises (0: none)
    uint8_t chr_a17[8];       // per pattern page: bit 7 of its CHR bank (158's nametables)
    uint8_t rambo_reserved;
    // Sunsoft FME-7 block (mapper 69).
    uint8_t fme7_command;
    uint8_t fme7_chr[8];
    uint8_t fme7_prg[4];
    uint8_t fme7_mirror;
    uint8_t fme7_irq_ctrl;
    uint8_t fme7_reserved;
    uint16_t fme7_counter;
    // Sunsoft 5B sound block (mapper 69).
    uint8_t s5b_reg[16];
    uint8_t s5b_address;
    uint8_t s5b_prescaler;
    uint8_t s5b_noise_half;
    uint8_t s5b_noise_count;
    uint8_t s5b_tone_out;
    uint8_t s5b_env;
    uint8_t s5b_up;
    uint8_t s5b_hold;
    uint16_t s5b_tone_count[3];
    uint16_t s5b_count;
    uint32_t s5b_lfsr;
    // VRC7 block (mapper 85).
    uint8_t vrc7_reg[64];
    uint8_t vrc7_address;
    uint8_t vrc7_reserved0[7];
    uint64_t vrc7_phase;
    int16_t vrc7_output;
    uint8_t vrc7_reserved1[6];
};
static_assert(sizeof(CycCart) == 133720);
static_assert(offsetof(CycCart, prg_pages) == 12);
static_assert(offsetof(CycCart, chr_data) == 16);
static_assert(offsetof(CycCart, chr_is_ram) == 32);
static_assert(offsetof(CycCart, chr_ram_offset) == 36);
static_assert(offsetof(CycCart, chr_page_ram) == 44);
static_assert(offsetof(CycCart, chr_ciram_mask) == 52);
static_assert(offsetof(CycCart, prg_off) == 56);
static_assert(offsetof(CycCart, chr_off) == 88);
static_assert(offsetof(CycCart, header) == 120);
static_assert(offsetof(CycCart, eeprom) == 168);
static_assert(offsetof(CycCart, eeprom2) == 456);
static_assert(offsetof(CycCart, barcode_bits) == 744);
static_assert(offsetof(CycCart, barcode_count) == 936);
static_assert(offsetof(CycCart, barcode_start) == 944);
static_assert(offsetof(CycCart, exram) == 952);
static_assert(offsetof(CycCart, wram_size) == 1976);
static_assert(offsetof(CycCart, mapper) == 1984);
static_assert(offsetof(CycCart, mirroring) == 1986);
static_assert(offsetof(CycCart, is_disk_system) == 1989);
static_assert(offsetof(CycCart, wram) == 1990);
static_assert(offsetof(CycCart, wram_enabled) == 133062);
static_assert(offsetof(CycCart, wram_writable) == 133064);
static_assert(offsetof(CycCart, caps) == 133068);
static_assert(offsetof(CycCart, shift) == 133072);
static_assert(offsetof(CycCart, prg) == 133077);
static_assert(offsetof(CycCart, write_cycle) == 133080);
static_assert(offsetof(CycCart, bank_select) == 133088);
static_assert(offsetof(CycCart, reg) == 133089);
static_assert(offsetof(CycCart, mirror_reg) == 133097);
static_assert(offsetof(CycCart, irq_out) == 133103);
static_assert(offsetof(CycCart, a12) == 133104);
static_assert(offsetof(CycCart, a12_cycle) == 133112);
static_assert(offsetof(CycCart, latch) == 133120);
static_assert(offsetof(CycCart, pattern_addr) == 133124);
static_assert(offsetof(CycCart, vrc_chr) == 133126);
static_assert(offsetof(CycCart, irq_latch16) == 133142);
static_assert(offsetof(CycCart, irq_prescaler) == 133146);
static_assert(offsetof(CycCart, irq_mode) == 133148);
// MMC5 block
static_assert(offsetof(CycCart, mmc5_prg) == 133152);
static_assert(offsetof(CycCart, mmc5_chr) == 133158);
static_assert(offsetof(CycCart, mmc5_prg_mode) == 133182);
static_assert(offsetof(CycCart, mmc5_chr_mode) == 133183);
static_assert(offsetof(CycCart, mmc5_ram_protect) == 133184);
static_assert(offsetof(CycCart, exram_mode) == 133186);
static_assert(offsetof(CycCart, nt_mapping) == 133187);
static_assert(offsetof(CycCart, fill_tile) == 133188);
static_assert(offsetof(CycCart, fill_attr) == 133189);
static_assert(offsetof(CycCart, chr_upper) == 133190);
static_assert(offsetof(CycCart, chr_bg_last) == 133191);
static_assert(offsetof(CycCart, ppu_ctrl) == 133192);
static_assert(offsetof(CycCart, ppu_mask) == 133193);
static_assert(offsetof(CycCart, split_ctrl) == 133194);
static_assert(offsetof(CycCart, split_scroll) == 133195);
static_assert(offsetof(CycCart, split_bank) == 133196);
static_assert(offsetof(CycCart, split_y) == 133197);
static_assert(offsetof(CycCart, split_tile) == 133198);
static_assert(offsetof(CycCart, in_split) == 133199);
static_assert(offsetof(CycCart, mul_a) == 133200);
static_assert(offsetof(CycCart, mul_b) == 133201);
static_assert(offsetof(CycCart, irq_compare) == 133202);
static_assert(offsetof(CycCart, irq_enabled) == 133203);
static_assert(offsetof(CycCart, irq_pending) == 133204);
static_assert(offsetof(CycCart, in_frame) == 133205);
static_assert(offsetof(CycCart, line) == 133206);
static_assert(offsetof(CycCart, in_fetch) == 133207);
static_assert(offsetof(CycCart, idle_cycles) == 133208);
static_assert(offsetof(CycCart, repeats) == 133209);
static_assert(offsetof(CycCart, fetch) == 133210);
static_assert(offsetof(CycCart, exattr) == 133211);
static_assert(offsetof(CycCart, bg_fetch) == 133212);
static_assert(offsetof(CycCart, last_addr) == 133214);
static_assert(offsetof(CycCart, split_nt) == 133216);
static_assert(offsetof(CycCart, reg_5207) == 133218);
static_assert(offsetof(CycCart, reg_5208) == 133219);
static_assert(offsetof(CycCart, timer_running) == 133220);
static_assert(offsetof(CycCart, timer_irq) == 133221);
static_assert(offsetof(CycCart, timer) == 133222);
static_assert(offsetof(CycCart, timer_start) == 133224);
static_assert(offsetof(CycCart, mmc5_pulse) == 133232);
static_assert(offsetof(CycCart, mmc5_pulse) + sizeof(CycMmc5Pulse) == 133244);
static_assert(offsetof(CycCart, mmc5_frame_divider) == 133256);
static_assert(offsetof(CycCart, mmc5_pulse_enable) == 133258);
static_assert(offsetof(CycCart, mmc5_pcm_ctrl) == 133259);
static_assert(offsetof(CycCart, mmc5_pcm_irq) == 133260);
static_assert(offsetof(CycCart, mmc5_pcm_out) == 133261);
static_assert(offsetof(CycCart, fds) == 133264);
// VRC6 sound block
static_assert(offsetof(CycCart, vrc6_reg) == 133484);
static_assert(offsetof(CycCart, vrc6_control) == 133493);
static_assert(offsetof(CycCart, vrc6_step) == 133494);
static_assert(offsetof(CycCart, vrc6_accumulator) == 133497);
static_assert(offsetof(CycCart, vrc6_timer) == 133498);
// Namco block
static_assert(offsetof(CycCart, nm_reg) == 133504);
static_assert(offsetof(CycCart, nm_ram_enable) == 133520);
static_assert(offsetof(CycCart, sound_addr) == 133521);
static_assert(offsetof(CycCart, sound_autoinc) == 133522);
static_assert(offsetof(CycCart, nm_sound_timer) == 133523);
static_assert(offsetof(CycCart, nm_sound_channel) == 133524);
static_assert(offsetof(CycCart, nm_irq_counter) == 133526);
static_assert(offsetof(CycCart, nm_sound_output) == 133528);
// Jaleco SS88006 block
static_assert(offsetof(CycCart, ss_prg) == 133530);
static_assert(offsetof(CycCart, ss_chr) == 133533);
static_assert(offsetof(CycCart, ss_ram) == 133541);
static_assert(offsetof(CycCart, ss_irq_reload) == 133542);
static_assert(offsetof(CycCart, ss_irq_ctrl) == 133546);
static_assert(offsetof(CycCart, ss_mirror) == 133547);
static_assert(offsetof(CycCart, ss_irq_counter) == 133548);
static_assert(offsetof(CycCart, rambo_reg) == 133550);
static_assert(offsetof(CycCart, rambo_cycle_mode) == 133566);
static_assert(offsetof(CycCart, rambo_prescaler) == 133567);
static_assert(offsetof(CycCart, rambo_irq_delay) == 133568);
static_assert(offsetof(CycCart, chr_a17) == 133569);
static_assert(offsetof(CycCart, rambo_reserved) == 133577);
// FME-7 block
static_assert(offsetof(CycCart, fme7_command) == 133578);
static_assert(offsetof(CycCart, fme7_chr) == 133579);
static_assert(offsetof(CycCart, fme7_prg) == 133587);
static_assert(offsetof(CycCart, fme7_mirror) == 133591);
static_assert(offsetof(CycCart, fme7_irq_ctrl) == 133592);
static_assert(offsetof(CycCart, fme7_counter) == 133594);
// 5B sound block
static_assert(offsetof(CycCart, s5b_reg) == 133596);
static_assert(offsetof(CycCart, s5b_address) == 133612);
static_assert(offsetof(CycCart, s5b_prescaler) == 133613);
static_assert(offsetof(CycCart, s5b_noise_half) == 133614);
static_assert(offsetof(CycCart, s5b_noise_count) == 133615);
static_assert(offsetof(CycCart, s5b_tone_out) == 133616);
static_assert(offsetof(CycCart, s5b_env) == 133617);
static_assert(offsetof(CycCart, s5b_up) == 133618);
static_assert(offsetof(CycCart, s5b_hold) == 133619);
static_assert(offsetof(CycCart, s5b_tone_count) == 133620);
static_assert(offsetof(CycCart, s5b_count) == 133626);
static_assert(offsetof(CycCart, s5b_lfsr) == 133628);
// VRC7 block
static_assert(offsetof(CycCart, vrc7_reg) == 133632);
static_assert(offsetof(CycCart, vrc7_address) == 133696);
static_assert(offsetof(CycCart, vrc7_phase) == 133704);
static_assert(offsetof(CycCart, vrc7_output) == 133712);

enum : size_t {
    CYC_CART_BOARD_REGS_OFFSET = 133072,
    CYC_CART_BOARD_REGS_SIZE = 648,
};

extern CycCart cyc_cart;

// ---------------------------------------------------------------------------
// Loading

// 1 when the image was accepted, loaded and the board powered on; 0 when it
// was refused (the previous cartridge stays as it was). Prints nothing.
int cyc_cart_load_ines(const uint8_t *bytes, size_t size);
// The same, writing the reason of a refusal into err (may be null).
int cyc_cart_load_ines_ex(const uint8_t *bytes, size_t size, char *err, size_t err_size);

// Page entry for 8 KB work-RAM bank k.
int32_t cyc_cart_wram_page(uint32_t bank);

// 1 when a cartridge record from a save state may replace the live one:
// the same image and board, every page entry inside the loaded buffers or
// the work RAM, and registers the board's family accepts (0 for a family
// without a checker).
int cyc_cart_state_check(const CycCart *saved);

// ---------------------------------------------------------------------------
// Board table

// Board capabilities: what the machine must do for a board.
enum : uint32_t {
    CYC_BOARD_CREDIT = 1u << 0,        // may run on fast-mode credit
    CYC_BOARD_IRQ = 1u << 1,           // drives the CPU's IRQ input through irq_out
    CYC_BOARD_IO_WRITES = 1u << 2,     // sees CPU writes to $2000-$401F too
    CYC_BOARD_PORT_WATCH = 1u << 3,    // sees the PPU's pattern port at every half-dot
    CYC_BOARD_CHR_MAP = 1u << 4,       // maps pattern addresses itself (cyc_cart_chr_address)
    CYC_BOARD_NAMETABLE_MAP = 1u << 5, // maps nametables itself (cyc_cart_nametable_map)
    CYC_BOARD_A12_FILTER = 1u << 6,    // counts PPU A12 rises after CYC_A12_FILTER_CYCLES low (a12_cycle)
    CYC_BOARD_AUDIO = 1u << 7,         // has expansion audio
    CYC_BOARD_EXTRA_LINES = 1u << 8,   // takes extra post-render scanlines
    CYC_BOARD_BARCODE = 1u << 9,       // has the Datach barcode reader
    CYC_BOARD_A12_LEVEL = 1u << 10,    // its PPU-bus watch follows A12's level alone
    CYC_BOARD_TILE_FETCH = 1u << 11,   // resolves background tiles and sprite slots' fetches itself (cyc_cart_tile_fetches)
};

// An A12-filter board counts a rise of A12 only after the line was low for
// this many CPU cycles or more (from the fall's cycle, a12_cycle).
enum { CYC_A12_FILTER_CYCLES = 3 };

// What a battery (or an EEPROM) keeps: the layout of the battery slots.
enum : uint8_t {
    CYC_BATTERY_RAM = 0,           // slot 0: work-RAM NVRAM, then CHR NVRAM
    CYC_BATTERY_RAM_EXRAM,         // the same, then exram (cyc_board_battery_exram bytes)
    CYC_BATTERY_EEPROM,            // slot 0: the EEPROM
    CYC_BATTERY_EEPROM_AND_SHARED, // slot 0: the board's EEPROM (eeprom2), slot 1: the shared one
};

// One row of the board table (24 bytes).
struct CycBoardInfo {
    uint32_t mapper;
    uint32_t caps; // CYC_BOARD_*
    const char *name;
    uint8_t watches_ppu_bus; // the PPU reports every pattern-bus address change
    uint8_t has_wram;        // 8 KB work RAM when no image says otherwise
    uint8_t battery;         // CYC_BATTERY_*
    uint8_t reserved0;
    uint16_t exram_size; // exram bytes the memory hash and the dumps show
    uint8_t reserved1[2];
};
static_assert(sizeof(CycBoardInfo) == 24);
static_assert(offsetof(CycBoardInfo, battery) == 18);
static_assert(offsetof(CycBoardInfo, exram_size) == 20);

enum { CYC_BOARD_COUNT = 80 };
extern const CycBoardInfo cyc_board_table[CYC_BOARD_COUNT];

int cyc_board_supported(uint32_t mapper);
const char *cyc_board_name(uint32_t mapper);
// The row of a mapper; null when the table has none.
const CycBoardInfo *cyc_board_info(uint32_t mapper);
// Exram bytes a battery keeps after the work RAM for an image header; 0 when
// none.
uint32_t cyc_board_battery_exram(const CycInesHeader *h);
// The row of the cartridge's mapper; an empty row (no capability) when the
// table has none.
const CycBoardInfo *cyc_cart_board(void);
// Test seam: labels the cartridge with another board's number and
// capabilities without a power-on (for boards that cannot be loaded yet).
void cyc_cart_use_board(uint32_t mapper);

// ---------------------------------------------------------------------------
// Power-on, CPU side and PPU side

void cyc_cart_power_on(void);
void cyc_cart_write(uint16_t addr, uint8_t value);
// value holds the data-bus byte on entry; 1 when the board drove the bus.
int cyc_cart_read(uint16_t addr, uint8_t *value);
void cyc_cart_read_hook(uint16_t addr, uint8_t value);
// 1 while the board's cyc_cart_read_hook sees CPU reads (the disk system,
// MMC5); set at power-on and by cyc_cart_use_board.
extern uint8_t cyc_cart_reads_hooked;
inline bool cyc_cart_has_read_hook()
{
    return cyc_cart_reads_hooked;
}
// cyc_cart.clocks_per_cycle as one flag the bus tests at every tick 0: set
// at power-on, cleared with a new image.
extern uint8_t cyc_cart_clocked;

uint32_t cyc_cart_chr_address(uint16_t addr);
uint8_t cyc_cart_chr_read(uint16_t addr);
// The boards cyc_cart_chr_read and cyc_cart_chr_address have cases of their
// own for; every other board reads chr_data through chr_off.
inline bool cyc_cart_chr_read_special(uint16_t mapper)
{
    switch (mapper) {
    case 5:
    case 9:
    case 10:
    case 93:
    case 185: return true;
    default: return false;
    }
}
void cyc_cart_count_ppudata_read(void);
void cyc_cart_chr_latch_update(int rd);

// A pattern fetch address a board latches on: (address & mask) == match.
struct CycPatternWatch {
    uint16_t mask, match;
};
// The pattern fetches whose reads switch the board's pattern banks right
// after them (the MMC2 and MMC4 latches; count 0 on every other board).
// Every other pattern read of such a board is plain memory through chr_off.
struct CycPatternWatches {
    uint32_t count;
    CycPatternWatch at[4];
};
const CycPatternWatches &cyc_cart_pattern_watches(void);
// The entry of watches that address hits, or -1.
inline int cyc_cart_pattern_watched(const CycPatternWatches &watches, unsigned address)
{
    for (uint32_t i = 0; i < watches.count; i++)
        if ((address & watches.at[i].mask) == watches.at[i].match)
            return (int)i;
    return -1;
}
// A latching board's pattern read of address, its switch left for the next
// first half-dot with rd low (as cyc_cart_chr_read leaves it).
void cyc_cart_pattern_fetched(uint16_t address);

// 1 while the board's pattern fetches would switch CPU-side banks (PRG or
// work RAM), so that no fast-mode credit may skip them.
int cyc_cart_pattern_fetch_switches_banks(void);

// The bank model the translator compiles under, from the loaded and powered
// cartridge: the 4 KB PRG page each CPU window maps after power-on (-1 for
// work RAM or open bus), the pages one bank register switches (unit), the
// pages over which code may run on from window to window (span, at least
// unit), and the windows whose power-on page stays put (bit n: window n).
// 0 when the board has no model.
struct CycCartBankModel {
    int32_t power_on[8];
    uint8_t unit_pages;
    uint8_t span_pages;
    uint8_t fixed_windows;
    uint8_t reserved;
};
int cyc_cart_bank_model(CycCartBankModel *out);

// Boards that switch PRG banks through registers below $8000: the address
// range a write must reach to be followed by a new page lookup in compiled
// code. 0 for the boards whose bank registers all sit at $8000 and above.
int cyc_board_low_bank_registers(uint32_t mapper, uint16_t *lo, uint16_t *hi);

int cyc_cart_native_mmc1_supported(void);
int cyc_cart_native_mmc1_bank_plain(void);
int cyc_cart_native_bank_plain(void);
int cyc_cart_addr_in_rom(uint16_t addr);

// Bank setters shared by the board families (bank numbers wrap by size).
void cyc_cart_set_prg32(uint32_t bank);
void cyc_cart_set_prg16_low(uint32_t bank);
void cyc_cart_set_prg16_high(uint32_t bank);
void cyc_cart_default_banks(void);

// MMC1 / MMC1A: rebuilds every output from the registers.
void cyc_cart_mmc1_update(void);
// MMC3 and the Namco 108 class (4, 118, 119, 88, 95, 154, 206), and
// RAMBO-1 (64, 158): rebuild the page entries from the registers.
void cyc_cart_mmc3_update(void);
void cyc_cart_rambo1_update(void);
// VRC2 / VRC4 (21, 22, 23, 25): rebuilds PRG, CHR, mirroring and the
// work-RAM switches from the registers.
void cyc_cart_vrc24_update(void);
// VRC6 (24, 26): PRG, CHR and the work-RAM switch from the registers; the
// CHR bank behind nametable t (0-3).
void cyc_cart_vrc6_update(void);
uint16_t cyc_cart_vrc6_nt_bank(unsigned t);
// VRC7 (85): PRG, CHR, mirroring and the work-RAM switch from the
// registers. Its FM core: made (create = 1, freed first; only on mapper 85)
// or re-initialised in place (0) and configured for the board; the size of
// its in-memory image (3640, or 0 without a core), the image copied out and
// back (1 when taken; refused without a core), and the rebuild from the
// register file after a state load.
void cyc_cart_vrc7_update(void);
void cyc_vrc7_core_reset(int create);
uint32_t cyc_vrc7_state_size(void);
void cyc_vrc7_state_save(uint8_t *buffer);
int cyc_vrc7_state_load(const uint8_t *buffer);
void cyc_vrc7_reload_registers(void);
// Bandai 16, 153, 157, 159: PRG, CHR, mirroring and (153) the work-RAM
// switches from the registers. The serial EEPROMs: one settle of both chips
// at the lines the registers drive now. Oeka Kids (96): its two CHR pages.
void cyc_cart_bandai_update(void);
void cyc_cart_eeprom_step(void);
void cyc_cart_oeka_chr_update(void);

// ---------------------------------------------------------------------------
// Clocks, IRQ and PPU-bus hooks

void cyc_cart_clock_cycle(void);
// True where the board's per-cycle clock may run cycles at once
// (cyc_cart_clock_cycles) while the PPU's read strobe stays low and every
// read the board sees is a full cycle's or a credited one's that it ignores;
// false for every board whose clock must run cycle by cycle. MMC5: not in
// PCM read mode, whose ROM reads a credited fetch, or a ROM read translated
// code folds into one, would not hand it.
inline bool cyc_cart_clock_bulk()
{
    return cyc_cart.mapper == 5 && !(cyc_cart.mmc5_pcm_ctrl & 1);
}
// At most room, the cycles from the next one on that the bulk clock may run
// with the board's IRQ output unchanged: the cycle that raises it runs on its
// own, so the IRQ reaches the CPU at the cycle it does cycle by cycle. The
// MMC5's timer: one less than its count.
uint32_t cyc_cart_clock_room(uint32_t room);
// n cycles of the per-cycle clock at once, the cycle counter reading
// first + 1 to first + n at their tick 0, with the PPU's read strobe low.
void cyc_cart_clock_cycles(uint32_t n, uint64_t first);
// The per-cycle clock of a cycle whose PPU half-dots are held back.
void cyc_cart_clock_cycle_behind(void);
// The board's per-cycle clock may run at held cycles where its bulk form may
// not (cyc_cart_clock_cycle_behind keeps its samples of the PPU).
bool cyc_cart_clock_runs_behind(void);
// Set while the PPU is held back or credited inside steady rows and their
// edges, where the read strobe is up at every even dot, on into line 240,
// where it stays low: the MMC5's idle detector samples it at each tick 0, 3
// dots apart (PAL: 3 or 4), and counts three low in a row only there (the
// PPU's room ends before a PAL wrap's sample that would). The clocks of
// those cycles leave the samples out (cyc_cart_strobe_owed) and
// cyc_cart_strobe_caught_up takes the last ones from where the PPU stands
// once it is caught up to tick 0 of the current cycle: first, whether that
// tick 0 ran a first half-dot (after the sample); gap and gap_before, the
// dots between that sample and the one before, and between that one and the
// one before it.
extern uint8_t cyc_cart_strobe_behind;
extern uint8_t cyc_cart_strobe_owed;
void cyc_cart_strobe_caught_up(bool first, unsigned gap, unsigned gap_before);
// The strobe's samples may be owed from here on: the MMC5's idle detector
// below three low ones, so that three low at the catch-up are a run begun
// while it was behind, which ends the frame there.
inline bool cyc_cart_strobe_may_owe()
{
    return cyc_cart.idle_cycles < 3;
}
// The port watch (CYC_BOARD_PORT_WATCH) has nothing to tell while the read
// strobe stays low: the fetch it marked has ended.
inline bool cyc_cart_port_watch_rests()
{
    return cyc_cart.in_fetch == 0;
}
void cyc_cart_fds_clock(void);
int cyc_cart_irq_line(void);
// The board's expansion-sound level to add to the APU mix (0 without sound);
// 1 for the boards whose sound makes the Famicom the default console.
double cyc_cart_audio_sample(void);
int cyc_cart_has_audio(void);
// A change of the PPU's pattern-bus address; cycle is the CPU cycle of the
// fetch (what cyc_hw.cycles reads at that tick when the cycles run one by one).
void cyc_cart_ppu_bus_watch(uint16_t addr, uint64_t cycle);
// An A12-filter board: the counted A12 rises its IRQ output stays low for
// (the rise after them may raise it); UINT32_MAX while no rise can.
uint32_t cyc_cart_a12_rises_before_irq(void);
// A board that sees the PPU's pattern port (CYC_BOARD_PORT_WATCH): the line
// starts its fetch tracker may still count (the first fetch after three
// reads of one nametable address, at dot 3 of a steady row) with its IRQ
// output as it is (the start after them may change it); UINT32_MAX while
// no start can.
uint32_t cyc_cart_line_starts_before_irq(void);
// A CPU access of addr ($6000 and up; value: a write's byte, -1 for a read)
// that changes nothing the PPU's dots read or clock on this board (work
// RAM, a PRG bank), nor its IRQ: the PPU may stay held back over it, and
// the access may go on fast-mode credit.
bool cyc_cart_access_leaves_ppu(uint16_t addr, int value);
uint16_t cyc_cart_nametable_map(uint16_t addr);
int cyc_cart_ppu_fetch_hook(uint16_t addr, int rd, uint8_t *out);
// The boards cyc_cart_ppu_fetch_hook answers for.
inline bool cyc_cart_has_fetch_hook(uint16_t mapper)
{
    switch (mapper) {
    case 5:
    case 19:
    case 24:
    case 26:
    case 68: return true;
    default: return false;
    }
}
int cyc_cart_nametable_write(uint16_t addr, uint8_t value);
// A background tile's four fetches as read: the nametable byte, the
// attribute byte and the two pattern planes.
struct CycTileBytes {
    uint8_t tile, attr, lo, hi;
};
// A board with CYC_BOARD_TILE_FETCH: up to tiles background tiles from v
// (each tile's coarse X step between), read with the strobes of a rendered
// row (the read strobe low before each fetch, wr low) and the pattern table
// at bg_table, as one fetch after the other through the hooks would, with
// the state they leave. Stops before a tile whose fetches may change more
// than their bytes and the board's per-fetch counts (a line start); returns
// the tiles done, their bytes in out.
unsigned cyc_cart_tile_fetches(unsigned v, unsigned bg_table, unsigned tiles, CycTileBytes *out);
// The same for a sprite slot's four fetches: the garbage nametable fetches
// at first and second, the pattern planes at pattern and pattern | 8 (out:
// tile and attr the two nametable bytes). 0 where they must go one by one.
int cyc_cart_sprite_fetches(unsigned first, unsigned second, unsigned pattern, CycTileBytes *out);
// The board's pattern and nametable reads are plain memory through chr_off
// and the mirroring: no fetch hook, latch or protection on them.
inline bool cyc_cart_plain_reads(uint16_t mapper)
{
    return !cyc_cart_has_fetch_hook(mapper) && !cyc_cart_chr_read_special(mapper);
}
uint64_t cyc_cart_state_hash(uint64_t hash);
void cyc_cart_dump_text(FILE *file);

// ---------------------------------------------------------------------------
// Disk-action model: one model per run, over the drive's operations (each
// may be null). Its timing travels in save states as the host section.

struct CycDiskOps {
    void *user_data;
    int32_t (*current_side)(void *user);
    uint32_t (*side_count)(void *user);
    bool (*eject)(void *user);
    bool (*insert)(void *user, int32_t side);
    bool (*motor_on)(void *user);
    bool (*write_pending)(void *user);
    const char *(*save_text)(void *user);
};

struct CycDiskSwapper {
    CycDiskOps ops;
    uint32_t press_window_ms; // 3000
    int32_t insert_delay;     // frames, 30
    uint64_t window_end_ms;
    uint8_t shown;      // the drive status was shown at least once
    int32_t target;     // side to insert, -1 none
    uint8_t waiting;    // an eject waits for the disk write to end
    int64_t insert_due; // frame number
    int32_t last_side;  // side in the drive at the last swap or insert
    uint32_t presses, peeks, swaps, inserts;
};

void cyc_disk_swapper_init(CycDiskSwapper *model, const CycDiskOps *ops);
CycDiskSwapper *cyc_disk_swapper_get(void);
// The side last inserted, ejected or selected by a host action (-1 none).
int32_t cyc_disk_last_side(void);

enum { CYC_DISK_HOST_STATE_SIZE = 40 };
// The host section pair: saving returns 40 and writes only into a buffer of
// at least 40 bytes; loading refuses a size other than 40, a version other
// than 1 or a negative frame, and takes the fields over when apply is set.
int cyc_disk_host_state_save(uint8_t *out, size_t size);
bool cyc_disk_host_state_load(const uint8_t *bytes, size_t size, bool apply);
// Frame number of the last host section applied (-1 none): scheduled disk
// events before it are skipped.
int64_t cyc_disk_host_state_frame(void);
