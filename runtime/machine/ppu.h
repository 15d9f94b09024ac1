// The picture processing unit: record, output planes and entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The whole PPU state, saved raw as the "PPU " state section. Field order and
// widths are a file format: see the static_asserts below.
struct CycPpu {
    uint16_t scanline; // 0-261 NTSC, 0-311 PAL; 240 repeats for extra lines
    uint16_t dot;      // 0-340
    uint8_t odd_frame;
    uint8_t skipped_dot;
    uint8_t nmi_enable;
    uint8_t inc32;
    uint8_t sprite16;
    uint8_t sprite_table;
    uint8_t bg_table;
    uint8_t greyscale;
    uint8_t emphasis; // bit 0 red, bit 1 green, bit 2 blue
    uint8_t show_bg8;
    uint8_t show_spr8;
    uint8_t show_bg;
    uint8_t show_spr;
    uint8_t eval_bg;
    uint8_t eval_spr;
    uint8_t instant_bg;
    uint8_t instant_spr;
    uint8_t render_count;
    uint8_t w2001_value;
    uint8_t w2001_delay;
    uint8_t w2001_emph_delay;
    uint8_t w2001_oam_delay;
    uint8_t w2001_was_rendering;
    uint8_t w2005_value;
    uint8_t w2005_delay;
    uint8_t w2006_delay;
    uint8_t copy_v;
    uint8_t spare0;
    uint16_t w2006_value;
    uint16_t w2006_old_v;
    uint16_t v;
    uint16_t t;
    uint8_t fine_x;
    uint8_t addr_latch;
    uint8_t vblank;
    uint8_t s0hit;
    uint8_t s0hit_late;
    uint8_t s0hit_pending1;
    uint8_t s0hit_pending2;
    uint8_t can_s0hit;
    uint8_t overflow;
    uint8_t overflow_late;
    uint8_t vset;
    uint8_t vset_latch1;
    uint8_t vset_latch2;
    uint8_t vblank_pending;
    uint8_t read2002;
    uint8_t io_bus;
    uint64_t io_decay_clock;       // dots counted while io_bus is non-zero
    uint64_t io_decay_deadline[8]; // per io_bus bit
    uint64_t io_decay_next;        // smallest deadline ahead; all-ones when none
    uint8_t read_buffer;
    uint8_t oam_addr;
    uint16_t vbus;
    uint8_t octal_latch;
    uint8_t ale;
    uint8_t rd;
    uint8_t wr;
    uint8_t rd_sr;
    uint8_t wr_sr;
    uint8_t rl[5];
    uint8_t wl[5];
    uint8_t pd_rb;
    uint8_t rd_ale;
    uint8_t wr_ale;
    uint8_t db_par;
    uint8_t tstep_latch;
    uint8_t blnk_latch;
    uint8_t pal_enable;
    uint8_t write_data;
    uint16_t par_chr;
    uint8_t fetch_data;
    uint8_t commit;
    uint8_t lo_plane;
    uint8_t hi_plane;
    uint8_t attribute;
    uint8_t attr_latch;
    uint16_t bg_lo;
    uint16_t bg_hi;
    uint16_t attr_lo;
    uint16_t attr_hi;
    uint8_t oam2[32];
    uint8_t oam2_addr;
    uint8_t oam2_full;
    uint8_t oam2_reset;
    uint8_t eval_tick;
    uint8_t eval_wrapped;
    uint8_t eval_nine;
    uint8_t eval_odd_corrupt;
    uint8_t spare1;
    uint16_t sprite_row;
    uint8_t oam_buffer_in;
    uint8_t oam_buffer;
    uint8_t oam_latch;
    uint8_t spr_lo[8];
    uint8_t spr_hi[8];
    uint8_t spr_attr[8];
    uint8_t spr_x[8];
    uint8_t load_tile;
    uint8_t load_attr;
    uint8_t next_has_s0;
    uint8_t cur_has_s0;
    uint8_t oamc_disabled;
    uint8_t oamc_disabled_now;
    uint8_t oamc_pending;
    uint8_t oamc_index;
    uint8_t oamc_reenabled;
    uint8_t palc_disabled;
    uint8_t palc_v_left;
    uint8_t color[4]; // [0] this dot's colour ... [3] the one output
    uint8_t oam[256];
    uint8_t palette[32];
    uint8_t nametable[4096]; // first 2 KB unless the cartridge has four-screen VRAM
};

static_assert(sizeof(CycPpu) == 4656);
static_assert(offsetof(CycPpu, spare0) == 31);
static_assert(offsetof(CycPpu, w2006_value) == 32);
static_assert(offsetof(CycPpu, io_bus) == 55);
static_assert(offsetof(CycPpu, io_decay_clock) == 56);
static_assert(offsetof(CycPpu, io_decay_next) == 128);
static_assert(offsetof(CycPpu, read_buffer) == 136);
static_assert(offsetof(CycPpu, vbus) == 138);
static_assert(offsetof(CycPpu, par_chr) == 164);
static_assert(offsetof(CycPpu, bg_lo) == 172);
static_assert(offsetof(CycPpu, oam2) == 180);
static_assert(offsetof(CycPpu, spare1) == 219);
static_assert(offsetof(CycPpu, sprite_row) == 220);
static_assert(offsetof(CycPpu, spr_x) == 249);
static_assert(offsetof(CycPpu, color) == 268);
static_assert(offsetof(CycPpu, oam) == 272);
static_assert(offsetof(CycPpu, palette) == 528);
static_assert(offsetof(CycPpu, nametable) == 560);

enum {
    CYC_PPU_SCHED_UNKNOWN = 0,
    CYC_PPU_SCHED_BLANK = 1,
    CYC_PPU_SCHED_GENERAL = 2,
    CYC_PPU_SCHED_RENDER = 3,
    CYC_PPU_SCHED_IDLE = 4,
    CYC_PPU_SCHED_EDGE = 5, // a steady row's edge or the pre-render line on a board that takes credit
};

// Told of CPU writes that reach VRAM: register (6 or 7), 14-bit address,
// value, address step (1 or 32).
typedef void (*CycVramObserver)(int reg, uint16_t address, uint8_t value, int step);

// Beside CycPpu; neither dumped nor saved.
struct CycPpuSched {
    uint8_t state;     // CYC_PPU_SCHED_*
    uint8_t port_idle; // the $2007 chains are at rest and may be skipped
    // Blank-path half-dots until a $2007 write served behind the PPU reaches
    // the port (its seven ticks past the access point); 0 when none waits.
    uint32_t port_request;
    // Further writes served behind while one waits, in order: half-dots from
    // the one before reaching the port, and the byte; the waiting write's
    // byte is in port_data while port_data_waits (the earlier one's store
    // still needs write_data).
    enum { PORT_QUEUE = 8 };
    uint8_t port_queued;
    uint8_t port_data_waits;
    uint8_t port_data;
    uint8_t port_queue_data[PORT_QUEUE];
    uint32_t port_queue_gap[PORT_QUEUE];
    // CPU cycles a catch-up has run past cyc_hw.cycles; the bus owns the
    // cycle count, so a catch-up stamps its fetches with the sum instead.
    uint32_t cycles_ahead;
    CycVramObserver vram_observer;
    // The byte values OAM holds (bit v & 63 of word v >> 6) while
    // oam_values_known; every OAM store clears it.
    uint8_t oam_values_known;
    uint64_t oam_values[4];
};

// One entry of the line log, written at dot 1 of every visible line.
struct CycPpuLine {
    uint16_t v;
    uint16_t scroll; // fine_x bits 0-2, sprite_table bit 11, bg_table bit 12, sprite16 bit 13
    uint8_t mask;    // $2001 shape: greyscale, show_bg8, show_spr8, show_bg, show_spr, emphasis 5-7
    uint8_t zero;
};
static_assert(sizeof(CycPpuLine) == 6);

enum {
    CYC_PPU_WIDTH = 256,
    CYC_PPU_HEIGHT = 240,
    CYC_PPU_PIXELS = CYC_PPU_WIDTH * CYC_PPU_HEIGHT,
};

extern CycPpu cyc_ppu;
extern CycPpuSched cyc_ppu_sched;
// 6-bit colour in bits 0-5, emphasis in bits 6-8 (red, green, blue; red and
// green swapped in PAL timing).
extern uint16_t cyc_ppu_picture[CYC_PPU_PIXELS];
extern uint8_t cyc_ppu_bg_mask[CYC_PPU_PIXELS];
extern CycPpuLine cyc_ppu_lines[CYC_PPU_HEIGHT];
// 0xFFRRGGBB for every picture index (emphasis << 6 | colour).
extern uint32_t cyc_ppu_palette[512];

// Registers, power-on and diagnostics.
uint8_t cyc_ppu_read_register(uint16_t address);
// A $2002 read at the access point of the cycle `behind` cycles past the
// PPU's own position (tick 1 of a cycle of alignment align; PAL: of the
// phase the bus gives for the first held cycle), no frame event up to the
// cycle after it: true when nothing it returns or changes moves from the
// PPU's position to the read's (its seven ticks, PAL nine, past the access
// point included), so the PPU may stay behind over it.
bool cyc_ppu_status_read_steady(uint32_t behind, int align);
// That read, served from the PPU where it stands: the value and the latch,
// the address latch and the open-bus refresh at the read's own decay clock;
// the PPU's half-dots and its scheduler state are left alone.
uint8_t cyc_ppu_read_status_behind(uint32_t behind, int align);
// A $2007 write at the access point of the cycle `behind` cycles past the
// PPU's own position (as for the read): true when the PPU may stay behind
// over it, rendering off with the port at rest, so the blank path takes the
// request at its own half-dot; not where a board watches the PPU bus.
bool cyc_ppu_port_write_steady(uint32_t behind, int align, uint8_t value);
// That write: the observer, the open-bus refresh at the write's own decay
// clock, and the request the blank path hands the port after the write's
// seven ticks (PAL nine).
void cyc_ppu_write_data_behind(uint32_t behind, int align, uint8_t value);
void cyc_ppu_write_register(uint16_t address, uint8_t value);
void cyc_ppu_power_on();
void cyc_ppu_reset_scheduler();
void cyc_ppu_set_vram_observer(CycVramObserver observer);
const CycPpuLine *cyc_ppu_line_log();
const uint8_t *cyc_ppu_bg_opaque_mask();
const char *cyc_ppu_implementation_name();
uint64_t cyc_ppu_hash_fields(uint64_t h);
void cyc_ppu_dump_fields(FILE *file);

// The PPU's NMI output, sampled by the bus once per CPU cycle.
inline bool cyc_ppu_nmi_output()
{
    return cyc_ppu.nmi_enable && cyc_ppu.vblank;
}

// Half-dot steps, called from the master-clock ticks of the bus cycle. They
// pick the path of the scheduler state; the general path handles every case.
void cyc_ppu_half_dot_first();
void cyc_ppu_half_dot_second();
void cyc_ppu_half_dot_first_general();
void cyc_ppu_half_dot_second_general();

// Pieces of the dot pipeline.
void cyc_ppu_background_fetch();
void cyc_ppu_pattern_address();
void cyc_ppu_commit_fetch();
void cyc_ppu_pixel();
void cyc_ppu_sprite_shift();
void cyc_ppu_output_pixel();

// PPU memory bus and data port.
uint8_t cyc_ppu_bus_access();
void cyc_ppu_increment_y();
void cyc_ppu_port_first_half();
void cyc_ppu_port_buffer_load();
void cyc_ppu_port_second_half();

// Sprites.
void cyc_ppu_sprite_step();
void cyc_ppu_sprite_clear(int pre);
void cyc_ppu_sprite_evaluate(int pre);

// Scheduler entry points of the bus and the fast-mode credit.
int cyc_ppu_render_cycle(int align);
// The same for the blank state: 1 when it ran the cycle's half-dots.
int cyc_ppu_blank_cycle(int align);
// PAL: the blank state's cycle from ticks 1-15 at the phase.
int cyc_ppu_pal_blank_cycle(unsigned phase);
// The same for vertical blank with nothing pending.
int cyc_ppu_idle_cycle(int align);
uint32_t cyc_ppu_idle_estimate();
// align: the NTSC alignment; PAL, the phase of the first of the n cycles.
void cyc_ppu_catch_up(uint32_t n, int align);
// OAM DMA in bulk: the cycles from the access point of tick 1 through which
// its $2004 writes land in OAM and nothing the PPU does reads them; and the n
// cycles caught up with the writes of bytes[0..count) made by the accesses of
// every second cycle from the first (count = (n + 1) / 2).
uint32_t cyc_ppu_oam_dma_estimate();
void cyc_ppu_oam_dma_catch_up(uint32_t n, int align, const uint8_t *bytes, uint32_t count);
// Why the scheduler allows no credit now; the statistics report prints them
// as "ppu_" and the name in quotes.
enum {
    CYC_PPU_WAIT_BLANK = 0,    // "blank": the blank path runs
    CYC_PPU_WAIT_GENERAL = 1,  // "general": the general path runs
    CYC_PPU_WAIT_UNKNOWN = 2,  // "unknown": no path chosen yet
    CYC_PPU_WAIT_IDLE_END = 3, // "idle_end": the idle stretch ends within a cycle
    CYC_PPU_WAIT_A12 = 4,      // "mmc3_a12": a background fetch would rise A12 for the board's filter
    CYC_PPU_WAIT_LINE_END = 5, // "line_249": the render row ends within a cycle
    CYC_PPU_WAIT_LIMIT = 6,    // "limit_nonzero": a credit limit was set but none granted
    CYC_PPU_WAITS = 7,
};
int cyc_ppu_sched_reason();
void cyc_ppu_report();

// Scheduler statistics; never saved.
struct CycPpuStats {
    uint64_t unknown, blank, general, render, idle, render_ge253;    // first half-dots per path
    uint64_t tail_calls, tail_dots;                                  // render cycles
    uint64_t calls, idle_bulk, raster_span, sprite_span, short_dots; // catch-up
    uint64_t span_count, span_dots, raster_tiles;
    uint64_t blank_bulk;     // catch-up dots of rendering off run a line stretch at once
    uint64_t sprite_regions; // row edges whose eight sprite slots ran as one step
    uint64_t edge;           // first half-dots of full cycles on the row-edge path
    uint64_t status_behind;  // $2002 reads served with the PPU held behind
    uint64_t port_behind;    // $2007 writes served with the PPU held behind
};
extern CycPpuStats cyc_ppu_stats;
// Test switch: every half-dot takes the general path and the state stays
// general, so no shortcut and no PPU credit is used.
extern uint8_t cyc_ppu_force_general;
// The tile path looks its colours up 16 at a time with SSSE3 shuffles where
// the CPU has them (set at start-up); clear for the plain lookup.
extern uint8_t cyc_ppu_tile_shuffle;

// The 512-entry ARGB palette from the composite-signal model.
void cyc_ppu_build_palette();
